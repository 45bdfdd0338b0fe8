/*
 * Lets controls show and edit one language's part of a text that holds several. The unbound edit
 * and memo keep the whole text in value_ and merge the typed part in when it is read; the bound
 * controls and the side button work on their field instead. A button click runs the translation
 * form, which reaches the control through ILangValueContainer. The default database access does
 * the splitting and merging, so without one the shown text is the whole value.
 */
#include "orv_lib/proto/ui/controls/multilang.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/controls/langfieldedit.h"

#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace multilang_cpp {

QList<int> &databaseLanguages()
{
    static QList<int> langs{1, 2, 3, 4};
    return langs;
}

QString langText(const QString &value)
{
    TDBAccess *a = MultiLangAccess();
    return a ? a->GetLangText(value) : value;
}

QString mergeLangText(const QString &value, const QString &text)
{
    TDBAccess *a = MultiLangAccess();
    if (!a)
        return text;
    QString result = value;
    a->MergeLangText(result, text);
    return result;
}

// Turns a control's length limit into the editor's, where -1 means none: 50 stays 50, while 0,
// negative lengths and 32767 or more become -1.
int editMaxLength(int maxLength) { return maxLength <= 0 || maxLength >= 32767 ? -1 : maxLength; }

// The whole value of a field: the record first takes what its controls
// hold when it is being edited.
QString fieldValue(TField *field)
{
    if (!field)
        return QString();
    TDataSet *ds = field->DataSet();
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->UpdateRecord();
    return field->AsString();
}

// Stores the whole value as it is: the field's text handler (which would
// merge it as one language's text) is set aside meanwhile.
void setFieldValue(TField *field, const QString &value)
{
    if (!field)
        return;
    // Edit comes before the handler is taken off, so if it throws the field still has its handler.
    if (TDataSet *ds = field->DataSet())
        ds->Edit();
    TFieldSetTextEvent handler = field->OnSetText;
    field->OnSetText = nullptr;
    // The handler returns even when SetAsString throws; otherwise the field would go on storing
    // typed text without merging it.
    const auto restore = OnScopeExit([&] { field->OnSetText = handler; });
    field->SetAsString(value);
}

void runEditor(QWidget *control)
{
    auto *form = CreateForm<TLangFieldEditFormORV>();
    try {
        form->Execute(control);
    } catch (...) {
        delete form;
        throw;
    }
}

// The editor of a button click: errors end in a message (an abort is
// silent).
void runEditorFromClick(QWidget *control)
{
    // The abort is a kind of Exception, so its empty handler has to stand first or it would be
    // shown as a message.
    try {
        runEditor(control);
    } catch (const EDBKernelUserAbort &) {
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

void setGlyph(TorvExtEditButton *button) { button->SetGlyph(QIcon(MultiLangButtonGlyph())); }


// Stores V in an unbound edit or memo and shows its current-language part;
// OnChange runs once when only the stored value changed.
template <class TControl>
void setMultiLangValue(TControl *control, QString &value, const QString &V)
{
    const QString t = langText(V);
    // If only another language's part differs, the shown text stays the same and SetText is not
    // called, so OnChange is called by hand. The stored value is assigned last: a handler that
    // runs here and reads it still gets the old one.
    if (t != control->Text())
        control->SetText(t);
    else if (control->OnChange && V != value)
        control->OnChange(control);
    value = V;
}

} // namespace multilang_cpp

TDBAccess *MultiLangAccess() { return TDBAccess::GetDefaultDBAccess(); }

QList<int> DatabaseLanguages() { return multilang_cpp::databaseLanguages(); }

void SetDatabaseLanguages(const QList<int> &Languages)
{
    // Walking 1 to 4 sorts the list and drops duplicates and unknown numbers: 4, 2, 2, 9 becomes
    // 2, 4. An empty list stays empty.
    QList<int> langs;
    for (int lang = 1; lang <= 4; ++lang)
        if (Languages.contains(lang))
            langs << lang;
    multilang_cpp::databaseLanguages() = langs;
}

QString FindFocusLabelCaption(QWidget *Control)
{
    if (!Control || !Control->parentWidget())
        return QString();
    for (QObject *o : Control->parentWidget()->children()) {
        auto *label = qobject_cast<QLabel *>(o);
        // A label may name either the control or the inner widget that takes its focus. The buddy
        // is tested for null first, since focusProxy() may be null too and a label without a buddy
        // would then match.
        if (!label || (label->buddy() != Control && (!label->buddy() || label->buddy() != Control->focusProxy())))
            continue;
        QString caption = label->text();
        // Mnemonic marks: "&&" stands for "&", a single "&" goes.
        caption.replace(QLatin1String("&&"), QString(QChar(0x1)));
        // By now each "&&" is held as character 1, so this removes single marks only: "R&&D
        // &code:" ends as "R&D code:" after the next step.
        caption.remove(QLatin1Char('&'));
        caption.replace(QChar(0x1), QLatin1Char('&'));
        const qsizetype colon = caption.indexOf(QLatin1Char(':'));
        // "Name:" becomes "Name", but "From 10:30:" keeps its last colon because an earlier one is
        // found first.
        if (colon >= 0 && colon == caption.size() - 1)
            caption.chop(1);
        return caption;
    }
    return QString();
}

int LangFieldMaxLength(TField *Field)
{
    if (!Field)
        return -1;
    // The cache's own description wins over the field size. Without a data set the cast gives null
    // and the rules below apply.
    if (auto *cache = dynamic_cast<TDBCache *>(Field->DataSet()))
        if (TFieldProps *props = TDBCache::FindCacheFieldProps(cache, Field->FieldName()))
            return props->Size;
    // Whole-number division: a Size of 220 gives 200 / 4 = 50, and so does 222.
    if (Field->DataType() == ftString || Field->DataType() == ftWideString)
        return (Field->Size() - 20) / 4;
    return -1;
}

QPixmap MultiLangButtonGlyph()
{
    // Drawn at the first call, which must come after the application object exists, as QPixmap
    // needs it. Later calls return the same picture.
    static const QPixmap glyph = [] {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(10);
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(QColor(0, 0, 128));
        painter.drawText(QRect(0, 0, 10, 11), Qt::AlignCenter, QStringLiteral("A"));
        painter.setPen(QColor(128, 0, 0));
        painter.drawText(QRect(6, 5, 10, 11), Qt::AlignCenter, QString(QChar(0x042F)));
        return p;
    }();
    return glyph;
}

// ---------------------------------------------------------------- TorvMultiLangEdit

TorvMultiLangEdit::TorvMultiLangEdit(QWidget *Parent) : TorvExtEdit(Parent) { SetButtonWhenReadOnly(true); }

void TorvMultiLangEdit::SetMultiLangValue(const QString &V) { multilang_cpp::setMultiLangValue(this, value_, V); }

// Merges on each call and leaves value_ alone, so Value() does not show what was typed until a
// value is set again.
QString TorvMultiLangEdit::GetMultiLangValue() const { return multilang_cpp::mergeLangText(value_, Text()); }

int TorvMultiLangEdit::GetLangMaxLength() { return multilang_cpp::editMaxLength(MaxLength()); }

bool TorvMultiLangEdit::IsLangReadOnly() { return !isEnabled() || ReadOnly(); }

void TorvMultiLangEdit::LoadButtonGlyph(TorvExtEditButton *Button) { multilang_cpp::setGlyph(Button); }

void TorvMultiLangEdit::ButtonClick() { multilang_cpp::runEditorFromClick(this); }

// ---------------------------------------------------------------- TorvMultiLangMemo

TorvMultiLangMemo::TorvMultiLangMemo(QWidget *Parent) : TorvExtMemo(Parent) { SetButtonWhenReadOnly(true); }

void TorvMultiLangMemo::SetMultiLangValue(const QString &V) { multilang_cpp::setMultiLangValue(this, value_, V); }

QString TorvMultiLangMemo::GetMultiLangValue() const { return multilang_cpp::mergeLangText(value_, Text()); }

int TorvMultiLangMemo::GetLangMaxLength() { return multilang_cpp::editMaxLength(MaxLength()); }

bool TorvMultiLangMemo::IsLangReadOnly() { return !isEnabled() || ReadOnly(); }

void TorvMultiLangMemo::LoadButtonGlyph(TorvExtEditButton *Button) { multilang_cpp::setGlyph(Button); }

void TorvMultiLangMemo::ButtonClick() { multilang_cpp::runEditorFromClick(this); }

// ---------------------------------------------------------------- TorvMultiLangDBEdit

TorvMultiLangDBEdit::TorvMultiLangDBEdit(QWidget *Parent) : TorvExtDBEdit(Parent) { SetButtonWhenReadOnly(true); }

void TorvMultiLangDBEdit::SetLangValue(const QString &Value) { multilang_cpp::setFieldValue(Field(), Value); }

void TorvMultiLangDBEdit::GetLangValue(QString &Value) { Value = multilang_cpp::fieldValue(Field()); }

void TorvMultiLangDBEdit::GetLangCaption(QString &Caption)
{
    Caption = Field() ? Field()->DisplayLabel() : QString();
}

bool TorvMultiLangDBEdit::IsLangReadOnly() { return !Field() || ReadOnly() || !isEnabled(); }

void TorvMultiLangDBEdit::LoadButtonGlyph(TorvExtEditButton *Button) { multilang_cpp::setGlyph(Button); }

void TorvMultiLangDBEdit::ButtonClick() { multilang_cpp::runEditorFromClick(this); }

bool TorvMultiLangDBEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The limit is taken anew each time the inner editor gets the focus, since it depends on the
    // field bound at that moment.
    if (watched == Editor() && event->type() == QEvent::FocusIn)
        SetMaxLength(GetLangMaxLength());
    return TorvExtDBEdit::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TorvMultiLangDBMemo

TorvMultiLangDBMemo::TorvMultiLangDBMemo(QWidget *Parent) : TorvExtDBMemo(Parent) { SetButtonWhenReadOnly(true); }

void TorvMultiLangDBMemo::SetLangValue(const QString &Value) { multilang_cpp::setFieldValue(Field(), Value); }

void TorvMultiLangDBMemo::GetLangValue(QString &Value) { Value = multilang_cpp::fieldValue(Field()); }

void TorvMultiLangDBMemo::GetLangCaption(QString &Caption)
{
    Caption = Field() ? Field()->DisplayLabel() : QString();
}

bool TorvMultiLangDBMemo::IsLangReadOnly() { return !Field() || ReadOnly() || !isEnabled(); }

void TorvMultiLangDBMemo::LoadButtonGlyph(TorvExtEditButton *Button) { multilang_cpp::setGlyph(Button); }

void TorvMultiLangDBMemo::ButtonClick() { multilang_cpp::runEditorFromClick(this); }

bool TorvMultiLangDBMemo::eventFilter(QObject *watched, QEvent *event)
{
    // LangFieldMaxLength gives -1 for a field without a limit; qMax hands the memo 0 instead, and
    // a limit of 50 goes through unchanged.
    if (watched == Editor() && event->type() == QEvent::FocusIn)
        SetMaxLength(qMax(0, GetLangMaxLength()));
    return TorvExtDBMemo::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TRunLangEditButton

TRunLangEditButton *TRunLangEditButton::Create(QObject *Owner)
{
    auto *edit = qobject_cast<TDBEdit *>(Owner);
    if (!edit)
        RaiseDBKernelError(QStringLiteral("TRunLangEditButton error: must be created with owner TDBEdit."));
    auto *button = new TRunLangEditButton(edit);
    button->Attach(edit);
    return button;
}

TRunLangEditButton::TRunLangEditButton(TDBEdit *Edit) : QToolButton(Edit->parentWidget()), edit_(Edit)
{
    // Without focus of its own, a click on the button leaves the focus in the edit.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] { runEditor(); });
}

QPixmap TRunLangEditButton::GetGlyph()
{
    static const QPixmap copy = MultiLangButtonGlyph().copy();
    return copy;
}

void TRunLangEditButton::Attach(TDBEdit *Edit)
{
    edit_ = Edit;
    setParent(Edit->parentWidget());
    setAutoRaise(true);
    setIcon(QIcon(GetGlyph()));
    // An edit at (10, 20), 200 by 22, gives h = 24 and a new width of 174; the button lands at
    // (186, 18) and ends at 210, where the edit used to end. Each call takes the width off again,
    // so attaching the same edit twice narrows it twice.
    const int h = Edit->height() + 2;
    const int editWidth = Edit->width() - h - 2;
    Edit->resize(editWidth, Edit->height());
    setGeometry(Edit->x() + editWidth + 2, Edit->y() - 2, h, h);
    // Setting the parent hides a widget in Qt, so it has to be shown again.
    show();
}

void TRunLangEditButton::runEditor()
{
    // The edit's pending text goes into the record first; if that fails, the message is shown and
    // the editor does not open.
    try {
        if (TField *f = edit_ ? edit_->Field() : nullptr) {
            TDataSet *ds = f->DataSet();
            if (ds && (ds->State() == dsEdit || ds->State() == dsInsert))
                ds->UpdateRecord();
        }
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
        return;
    }
    multilang_cpp::runEditorFromClick(this);
}

void TRunLangEditButton::SetLangValue(const QString &Value)
{
    multilang_cpp::setFieldValue(edit_ ? edit_->Field() : nullptr, Value);
}

void TRunLangEditButton::GetLangValue(QString &Value)
{
    Value = multilang_cpp::fieldValue(edit_ ? edit_->Field() : nullptr);
}

void TRunLangEditButton::GetLangCaption(QString &Caption)
{
    Caption = edit_ && edit_->Field() ? edit_->Field()->DisplayLabel() : QString();
}

int TRunLangEditButton::GetLangMaxLength() { return LangFieldMaxLength(edit_ ? edit_->Field() : nullptr); }

bool TRunLangEditButton::IsLangReadOnly() { return !edit_ || edit_->ReadOnly(); }
