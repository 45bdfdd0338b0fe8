/*
 * Wraps the messaging library's rich editors behind the interfaces of the forms below, so that
 * those forms need not know their classes. Two factories return owned adapters: one pairs a
 * toolbar with a data-aware editor, the other shows each text either as RTF or as plain text. A
 * set of hook functions recognises data-aware editors by a cast and reads or sets their data
 * source. The adapters keep plain pointers to widgets created for the given frame or parent.
 */
#include "orv_lib/messaging/ui/richtexthooks.h"

#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/grid/gridmemo.h"
#include "orv_lib/proto/ui/panels/datacontrols.h"

namespace richtexthooks_cpp {

class TRichFmtMemo : public TFmtMemoEditor
{
public:
    explicit TRichFmtMemo(QWidget *Frame)
        : bar_(new TRVToolBar(nullptr, true, true)), edit_(new TDBRichEdit2(Frame))
    {
        edit_->setObjectName(QStringLiteral("RichEdit"));
        bar_->SetEdit(edit_);
        bar_->setParent(Frame);
    }
    QWidget *ToolBar() const override { return bar_; }
    QWidget *Editor() const override { return edit_; }
    void SetDataSource(TDataSource *Source) override { edit_->SetDataSource(Source); }
    void SetDataField(const QString &Name) override { edit_->SetDataField(Name); }
    void SetReadOnly(bool Value) override
    {
        edit_->SetReadOnly(Value);
        // Detached and attached again after the change, so that the toolbar takes up the editor in
        // its new state.
        bar_->SetEdit(nullptr);
        bar_->SetEdit(edit_);
    }

private:
    TRVToolBar *bar_;
    TDBRichEdit2 *edit_;
};

class TRichMemoViewer : public IMemoRichViewer
{
public:
    explicit TRichMemoViewer(QWidget *Parent) : view_(new TRichEdit2(Parent))
    {
        view_->setObjectName(QStringLiteral("RichViewer"));
        view_->setReadOnly(true);
    }
    QWidget *Widget() const override { return view_; }
    // A text that is not RTF, or RTF that cannot be read, shows as it is.
    void LoadMessageBody(const QString &Text) override
    {
        // Leading white space is ignored for the test only; the text is passed on untrimmed.
        if (!Text.trimmed().startsWith(QLatin1String("{\\rtf"))) {
            view_->setPlainText(Text);
            return;
        }
        try {
            ::LoadMessageBody(view_, Text);
        } catch (const Exception &) {
            // A failed load leaves the viewer cleared, so the text has to be set anew.
            view_->setPlainText(Text);
        }
    }

private:
    TRichEdit2 *view_;
};

} // namespace richtexthooks_cpp

std::unique_ptr<TFmtMemoEditor> MakeFmtMemoEditor(QWidget *Frame)
{
    return std::make_unique<richtexthooks_cpp::TRichFmtMemo>(Frame);
}

std::unique_ptr<IMemoRichViewer> MakeMemoRichViewer(QWidget *Parent)
{
    return std::make_unique<richtexthooks_cpp::TRichMemoViewer>(Parent);
}

TEditorRichTextHooks RichTextEditorHooks()
{
    TEditorRichTextHooks h;
    h.IsRichText = [](QWidget *w) { return qobject_cast<TDBRichEdit2 *>(w) != nullptr; };
    h.DataSource = [](QWidget *w) {
        // For another kind of widget the cast gives null: reading then returns null and setting
        // does nothing.
        auto *e = qobject_cast<TDBRichEdit2 *>(w);
        return e ? e->DataSource() : nullptr;
    };
    h.SetDataSource = [](QWidget *w, TDataSource *Source) {
        if (auto *e = qobject_cast<TDBRichEdit2 *>(w))
            e->SetDataSource(Source);
    };
    return h;
}
