/*
 * The form copies a multi-language value into an in-memory data set with one record per language,
 * shows each record as a label and an editor, and joins the records again on OK. The order is
 * fixed: LoadValues fills the records, BuildRows makes the editors from them, PlaceNear sizes and
 * positions the window; on the way back StoreEdits must run before BuildValue, which reads the
 * records and not the editors. Execute runs this over a control and writes through its Container,
 * while EditMultiLangValue runs it modally on a string. The modal_ flag decides whether the
 * buttons act themselves or only set ModalResult.
 */
#include "orv_lib/proto/ui/controls/langfieldedit.h"

#include "orv_lib/common/lang/langnames.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/controls/multilang.h"

#include <QtWidgets/QApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QTextCursor>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace langfieldedit_cpp {

constexpr int LabelWidth = 100;
// Leaves room after the label for the one-pixel separator at 100 and one free pixel at 101.
constexpr int EditorLeft = 102;
constexpr int MemoRowHeight = 68;
constexpr int LineRowHeight = 17;
// Dynamic property that ties an editor to its record; StoreEdits locates the record by it.
const char *const LangIdProperty = "LangID";

// Raises instead of returning null, so LoadValues and BuildValue use the result unchecked.
TDBAccess *access()
{
    TDBAccess *a = MultiLangAccess();
    if (!a)
        RaiseDBKernelError(QStringLiteral("Multi-language values need a database access."));
    return a;
}

QString editorText(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    return QString();
}

// The memo keeps at most max characters: what goes past it before the
// cursor is taken out again.
void limitMemo(QPlainTextEdit *memo, int max)
{
    // With max 10, 12 characters and the cursor at 7, the excess is 2 and characters 5 and 6 go.
    // The removal fires textChanged and enters this function again, where the excess is now 0 and
    // the recursion ends. With the cursor nearer the start than the excess, only what stands
    // before it is removed.
    const int excess = int(memo->toPlainText().size()) - max;
    if (max <= 0 || excess <= 0)
        return;
    QTextCursor c = memo->textCursor();
    const int end = c.position();
    c.setPosition(qMax(0, end - excess));
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

bool isMemoControl(QWidget *control)
{
    // A cross-cast from the widget to the TorvExtControl side of the same object; it gives null
    // for other controls, which then get line editors.
    auto *ext = dynamic_cast<TorvExtControl *>(control);
    return ext && qobject_cast<QPlainTextEdit *>(ext->Editor());
}

// The width the editor's rows follow: the run button's edit, the whole
// block of a side-button edit, else the control.
int controlWidth(QWidget *control)
{
    if (auto *run = qobject_cast<TRunLangEditButton *>(control))
        return run->Edit() ? run->Edit()->width() : control->width();
    if (auto *ext = dynamic_cast<TorvExtControl *>(control))
        return ext->Width();
    return control->width();
}

} // namespace langfieldedit_cpp

TLangFieldEditFormORV::TLangFieldEditFormORV(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("LangFieldEditFormORV"));
    setWindowFlag(Qt::Tool);
    LC1 = new TLC(this);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("1=Перевод")});
    setWindowTitle(QStringLiteral("Перевод"));
    resize(400, 120);
    // Placed by its caller every time; no stored placement.
    AutoSettings = false;
    KeepPlacement = true;

    CDSValues = new TClientDataSet(this);
    CDSValues->setObjectName(QStringLiteral("CDSValues"));
    DSValues = new TDataSource(this);
    DSValues->setObjectName(QStringLiteral("DSValues"));
    DSValues->SetDataSet(CDSValues);

    DataPanel = new QFrame(this);
    DataPanel->setObjectName(QStringLiteral("DataPanel"));
    DataPanel->setFrameShape(QFrame::Box);
    DataPanel->setFrameShadow(QFrame::Plain);
    DataPanel->setLineWidth(1);
    DataPanel->setAutoFillBackground(true);
    // The filter lays the rows out again whenever the panel is resized, since they have no layout
    // of their own.
    DataPanel->installEventFilter(this);

    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    LangButton = new QToolButton(pBottom);
    LangButton->setObjectName(QStringLiteral("LangButton"));
    LangButton->setAutoRaise(true);
    LangButton->setIcon(QIcon(MultiLangButtonGlyph()));
    LangButton->hide();
    btnOk = new QPushButton(QStringLiteral("&OK"), pBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), pBottom);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto *buttons = new QHBoxLayout(pBottom);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addWidget(LangButton);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(bCancel);

    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(DataPanel);
    all->addWidget(pBottom);

    // In modal mode only the result is set; EditMultiLangValue stores the rows after ShowModal
    // returns. Otherwise errors are caught here because an exception must not leave a slot into
    // Qt's event loop. btnOkClick closes the window as its last step, so after an error it stays
    // open with the typed texts.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (modal_) {
            ModalResult = 1;
            return;
        }
        try {
            btnOkClick();
        } catch (const EDBKernelUserAbort &) {
        } catch (const Exception &e) {
            ShowErrorMessage(e.Message());
        }
    });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        if (modal_)
            ModalResult = 2;
        else
            close();
    });
}

TLangFieldEditFormORV::~TLangFieldEditFormORV() = default;

void TLangFieldEditFormORV::Execute(QWidget *Control)
{
    // The cast of a null Control is null too, so one test covers both a missing and an unsuitable
    // control.
    Container = dynamic_cast<ILangValueContainer *>(Control);
    if (!Control || !Container)
        RaiseDBKernelUserAbort(QStringLiteral("Sender object not supports ILangValueContainer interface"));
    // Set only on this path: in EditMultiLangValue a unique_ptr owns the form, and deletion on
    // close would free it twice.
    setAttribute(Qt::WA_DeleteOnClose);
    // A control that goes takes the window with it.
    control_ = Control;
    // Container is a plain pointer into the control, so it is cleared before closing; btnOkClick
    // then cannot write to a destroyed object.
    connect(Control, &QObject::destroyed, this, [this] {
        Container = nullptr;
        close();
    });
    const QPoint anchor = Control->mapToGlobal(QPoint(Control->width(), 0));
    const bool memo = langfieldedit_cpp::isMemoControl(Control);
    // In a memo Enter has to insert a line break. The event filter turns Enter into OK only while
    // btnOk is the default button.
    btnOk->setDefault(!memo);
    QString caption;
    Container->GetLangCaption(caption);
    QString title = LC1->GetConst(1);
    if (!caption.isEmpty())
        title += QStringLiteral(":  ") + caption;
    setWindowTitle(title);
    // Must precede BuildRows, which takes the disabled button as the sign that the editors are
    // read-only.
    btnOk->setEnabled(!Container->IsLangReadOnly());
    QString value;
    Container->GetLangValue(value);
    LoadValues(value);
    // The extra 100 makes up for the label column, so the text column comes out close to the
    // control's own width.
    setClientWidth(langfieldedit_cpp::controlWidth(Control) + 100);
    BuildRows(memo);
    PlaceNear(anchor);
}

void TLangFieldEditFormORV::LoadValues(const QString &Value)
{
    TDBAccess *a = langfieldedit_cpp::access();
    // The field definitions are cleared and built anew, so the method can be called again on the
    // same form.
    CDSValues->Close();
    CDSValues->FieldDefs().Clear();
    CDSValues->FieldDefs().Add(QStringLiteral("LangID"), ftInteger);
    CDSValues->FieldDefs().Add(QStringLiteral("LangName"), ftString, 15);
    CDSValues->FieldDefs().Add(QStringLiteral("LangValue"), ftMemo, 255);
    CDSValues->CreateDataSet();
    CDSValues->FieldByName(QStringLiteral("LangID"))->SetVisible(false);
    const int dataLang = a->GetDataLanguage();
    // With data language 2 and database languages 1, 2, 3 the rows come out as 2, 1, 3.
    QList<int> langs{dataLang};
    for (int lang : DatabaseLanguages())
        if (lang != dataLang)
            langs << lang;
    const TInternationalLang names = NamesLanguageOfSession(a->Language);
    // The name is cut to 15 characters to fit the size of the LangName field.
    for (int lang : langs)
        CDSValues->AppendRecord({lang, LanguageName(names, lang).left(15), a->GetLangTextStrict(Value, lang)});
    CDSValues->First();
}

void TLangFieldEditFormORV::setClientWidth(int Width) { resize(Width, height()); }

void TLangFieldEditFormORV::BuildRows(bool Memo)
{
    using namespace langfieldedit_cpp;
    // The three lists run in parallel, one entry per record at the same index. They are emptied
    // right after the deletion so that layRows and the event filter find no dangling widgets in
    // the new set.
    qDeleteAll(rowLabels_);
    qDeleteAll(separators_);
    qDeleteAll(Editors);
    rowLabels_.clear();
    separators_.clear();
    Editors.clear();
    rowHeight_ = Memo ? MemoRowHeight : LineRowHeight;
    const bool readOnly = !btnOk->isEnabled();
    // Without a Container, as in modal editing, the length is -1, which means no limit in the code
    // below.
    const int maxLength = Container ? Container->GetLangMaxLength() : -1;
    QFont labelFont = font();
    QPalette labelPalette = palette();
    labelPalette.setColor(QPalette::Window, QColor(0xE3, 0xE3, 0xE3));
    labelPalette.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    for (CDSValues->First(); !CDSValues->Eof(); CDSValues->Next()) {
        const int lang = CDSValues->FieldByName(QStringLiteral("LangID"))->AsInteger();
        auto *label = new QLabel(QLatin1Char(' ') + CDSValues->FieldByName(QStringLiteral("LangName"))->AsString(),
                                 DataPanel);
        label->setObjectName(QStringLiteral("lbLang%1").arg(lang));
        label->setAutoFillBackground(true);
        label->setPalette(labelPalette);
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        rowLabels_ << label;
        auto *separator = new QWidget(DataPanel);
        separator->setAutoFillBackground(true);
        separator->setBackgroundRole(QPalette::Base);
        separators_ << separator;
        QWidget *editor;
        const QString text = CDSValues->FieldByName(QStringLiteral("LangValue"))->AsString();
        if (Memo) {
            auto *m = new QPlainTextEdit(DataPanel);
            m->setFrameShape(QFrame::NoFrame);
            m->setTabChangesFocus(true);
            // The text is set before textChanged is connected, so loading it does not trigger
            // limitMemo; only later changes do.
            m->setPlainText(text);
            m->setReadOnly(readOnly);
            if (maxLength > 0)
                connect(m, &QPlainTextEdit::textChanged, m, [m, maxLength] { limitMemo(m, maxLength); });
            editor = m;
        } else {
            auto *e = new QLineEdit(DataPanel);
            e->setFrame(false);
            e->setTextMargins(2, 0, 0, 0);
            // 32767 is QLineEdit's own default, so a missing limit leaves the usual one.
            e->setMaxLength(maxLength > 0 ? maxLength : 32767);
            e->setText(text);
            // Long texts show their beginning; setText leaves the cursor at the end.
            e->setCursorPosition(0);
            e->setReadOnly(readOnly);
            editor = e;
        }
        editor->setObjectName(QStringLiteral("edLang%1").arg(lang));
        editor->setProperty(LangIdProperty, lang);
        editor->installEventFilter(this);
        Editors << editor;
    }
    CDSValues->First();
    rowCount_ = int(Editors.size());
    layRows();
    // Children added to a parent that is already visible stay hidden until shown explicitly.
    for (QWidget *w : rowLabels_ + separators_ + Editors)
        w->show();
    if (!Editors.isEmpty())
        Editors.first()->setFocus();
}

// Rows from the top: the label at -1 (the first one pixel higher), the
// separator at 100, the editor from 102 to the right edge.
void TLangFieldEditFormORV::layRows()
{
    using namespace langfieldedit_cpp;
    const QRect client = DataPanel->contentsRect();
    int y = 0;
    for (int i = 0; i < rowCount_; ++i) {
        const int top = client.top() + y;
        if (i == 0)
            rowLabels_[i]->setGeometry(client.left() - 1, top - 1, LabelWidth, rowHeight_ + 3);
        else
            rowLabels_[i]->setGeometry(client.left() - 1, top, LabelWidth, rowHeight_ + 2);
        separators_[i]->setGeometry(client.left() + LabelWidth, top, 1, rowHeight_ + 2);
        Editors[i]->setGeometry(client.left() + EditorLeft, top + 1, qMax(0, client.width() - EditorLeft),
                                rowHeight_);
        // Rows advance by their height plus one pixel. Line rows of 17 start at 0, 18 and 36;
        // after three rows y is 54.
        y += 1 + rowHeight_;
    }
    const int frame = DataPanel->frameWidth();
    // For those three rows with a frame of 1 the height is 54 + 1 + 2 = 57. A changed height sends
    // a Resize, which brings the filter back to layRows; the second pass computes the same height,
    // so it stops there.
    DataPanel->setFixedHeight(y + 1 + 2 * frame);
}

void TLangFieldEditFormORV::PlaceNear(const QPoint &Point)
{
    // The rows' panel and the buttons' panel, as the polished layout
    // stacks them.
    ensurePolished();
    // The layout has to take in the panel's new fixed height before its size hint is read.
    layout()->activate();
    const int h = qMax(layout()->sizeHint().height(), layout()->minimumSize().height());
    resize(width(), h);
    anchor_ = Point;
    // Lets showEvent repeat the placement with the stored anchor once the window is shown.
    placed_ = true;
    placeWindow();
    // A modal form is left hidden here; ShowModal is called after the placement.
    if (!modal_) {
        show();
        raise();
        activateWindow();
    }
}

// The window (with its frame, once it has one) cut to the work area's
// height, its right end at the anchor, moved inside the work area.
void TLangFieldEditFormORV::placeWindow()
{
    // The anchor can lie outside every screen, for example when the control is partly off the
    // desktop; then the primary screen counts, and with no screen at all a 65536-pixel square that
    // hardly limits anything.
    QScreen *screen = QGuiApplication::screenAt(anchor_);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const QRect frame = frameGeometry(), client = geometry();
    // Before the window is visible its frame size is not known, so zero is used and the client
    // size alone counts.
    const int extraW = isVisible() ? frame.width() - client.width() : 0;
    const int extraH = isVisible() ? frame.height() - client.height() : 0;
    if (height() + extraH > area.height())
        resize(width(), area.height() - extraH);
    const int w = width() + extraW, h = height() + extraH;
    // The window extends to the left of the anchor: with the anchor at 900 and a width of 300 it
    // starts at 600.
    int left = qMax(anchor_.x() - w, area.left());
    if (left + w > area.right() + 1)
        left = area.right() + 1 - w;
    int top = qMax(anchor_.y(), area.top());
    // QRect::bottom() is the last row inside the area, hence the + 1. In an area of rows 0 to
    // 1079, an anchor at 1000 and a height of 200 give a top of 880. The height was cut to the
    // area first, so this cannot push the top above it.
    if (top + h > area.bottom() + 1)
        top = area.bottom() + 1 - h;
    move(left, top);
}

void TLangFieldEditFormORV::showEvent(QShowEvent *event)
{
    TorvCustomForm::showEvent(event);
    // Placed again now that the frame is known.
    if (placed_)
        placeWindow();
}

void TLangFieldEditFormORV::StoreEdits()
{
    for (QWidget *editor : Editors) {
        const int lang = editor->property(langfieldedit_cpp::LangIdProperty).toInt();
        // Locate also makes the record current, and the edit below applies to that record.
        if (!CDSValues->Locate(QStringLiteral("LangID"), lang, {}))
            continue;
        TField *value = CDSValues->FieldByName(QStringLiteral("LangValue"));
        const QString text = langfieldedit_cpp::editorText(editor);
        // Unchanged records are not put into edit state.
        if (text == value->AsString())
            continue;
        CDSValues->Edit();
        value->SetAsString(text);
        CDSValues->Post();
    }
}

QString TLangFieldEditFormORV::BuildValue()
{
    TDBAccess *a = langfieldedit_cpp::access();
    // Five slots indexed by the language number, 0 to 4. A language without a record keeps an
    // empty text, and a number outside the range is left out rather than indexing past the list.
    QStringList texts{QString(), QString(), QString(), QString(), QString()};
    for (CDSValues->First(); !CDSValues->Eof(); CDSValues->Next()) {
        const int lang = CDSValues->FieldByName(QStringLiteral("LangID"))->AsInteger();
        if (lang >= 0 && lang <= 4)
            texts[lang] = CDSValues->FieldByName(QStringLiteral("LangValue"))->AsString();
    }
    return a->BuildLangString(texts);
}

void TLangFieldEditFormORV::btnOkClick()
{
    StoreEdits();
    const QString value = BuildValue();
    // control_ is a QPointer and turns null with the control, so both it and the interface pointer
    // must still be set before the value is written.
    if (Container && control_)
        Container->SetLangValue(value);
    close();
}

bool TLangFieldEditFormORV::event(QEvent *event)
{
    // The window goes when the user turns to another one (not to a message
    // shown over it).
    if (event->type() == QEvent::WindowDeactivate && !modal_ && isVisible()) {
        QWidget *modal = QApplication::activeModalWidget();
        // Queued, because closing deletes the form when WA_DeleteOnClose is set, and that must not
        // happen while this event is still being handled. Another modal window, such as the error
        // message from OK, keeps the form open.
        if (!modal || modal == this)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return TorvCustomForm::event(event);
}

bool TLangFieldEditFormORV::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DataPanel && event->type() == QEvent::Resize) {
        layRows();
        // The panel still has to process its own resize.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *editor = qobject_cast<QWidget *>(watched);
        // Gives -1 for anything but a row editor, so key presses on other watched objects pass
        // through.
        const int index = int(Editors.indexOf(editor));
        if (index >= 0) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool line = qobject_cast<QLineEdit *>(editor) != nullptr;
            // Only line editors give up Up and Down; a memo needs them for its cursor. At the
            // first or last row the key is swallowed and the focus stays.
            if (line && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
                const int next = index + (key->key() == Qt::Key_Up ? -1 : 1);
                if (next >= 0 && next < Editors.size())
                    Editors[next]->setFocus(Qt::TabFocusReason);
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && btnOk->isDefault()) {
                // With a read-only value OK is disabled, and Enter is swallowed without effect.
                if (btnOk->isEnabled())
                    btnOk->click();
                return true;
            }
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                bCancel->click();
                return true;
            }
        }
    }
    return TorvCustomForm::eventFilter(watched, event);
}

bool EditMultiLangValue(const TLangEditFormMaker &Form, QString &Value, const QPoint &Point)
{
    TLangFieldEditFormORV *form = Form ? Form() : CreateForm<TLangFieldEditFormORV>();
    // Frees the form on each way out, including an exception from loading or from the dialog.
    const std::unique_ptr<TLangFieldEditFormORV> owner(form);
    // Must be set before PlaceNear, which would otherwise show the form non-modally.
    form->modal_ = true;
    form->setWindowTitle(form->LC1->GetConst(1));
    form->LoadValues(Value);
    form->BuildRows(false);
    // PlaceNear expects the right end, so the width is added: for Point.x 200 and a width of 400
    // the anchor is 600 and the left edge lands on 200 again, if the work area allows.
    form->PlaceNear(QPoint(Point.x() + form->width(), Point.y()));
    // 1 is the result set by OK; with any other result Value is left untouched.
    if (form->ShowModal() != 1)
        return false;
    form->StoreEdits();
    Value = form->BuildValue();
    return true;
}

bool EditMultiLangValue(QString &Value, const QPoint &Point) { return EditMultiLangValue(nullptr, Value, Point); }

void InstallLangFieldEditor() { RegisterFormClass<TLangFieldEditFormORV>(); }
