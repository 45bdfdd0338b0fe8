/*
 * Keeps a rich-text toolbar in step with the editor bound to it. SetEdit puts the toolbar's
 * handlers into the editor's callbacks and keeps the previous ones; the style at the caret then
 * reaches the boxes and check marks through UpdateFromCaret, while choices made in the boxes go
 * back to the editor through style conversion or the data module. The Updating flag marks changes
 * the code makes itself, so that they are not taken for commands. The controls are built once,
 * after construction, and the caret handlers do nothing before that. The delegates paint the
 * entries of the drop-down lists.
 */
#include "orv_lib/messaging/ui/rvtoolbar.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/controls/orvframe.h"
#include "orv_lib/common/ui/sys/windowredraw.h"
#include "orv_lib/dbkernel/ui/krncontrols.h"
#include "orv_lib/messaging/letters/letterfields.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/cfgcheckdlg.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/hyperlinkedit.h"
#include "orv_lib/messaging/ui/linkhandlers.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvdmtoolbar.h"
#include "orv_lib/messaging/ui/styleeditor.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/config/cfgtree.h"

#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QIntValidator>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <memory>

// The toolbar's pictures live in this static library: registered on first
// use, outside any namespace as the resource compiler asks.
static void initRvToolbarResources()
{
    // The linker may drop the resource object of a static library that nothing refers to; without
    // this call the icon paths would then find no picture.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(rvimages);
        done = true;
    }
}

namespace rvtoolbar_cpp {

QIcon icon(const char *Name)
{
    return QIcon(QStringLiteral(":/messaging/rvtoolbar/%1.png").arg(QString::fromLatin1(Name)));
}

// The style list's command entry of an index, 0 for a style.
int command(const QModelIndex &Index)
{
    // AddStyleListCommands is what attaches data to an entry, so a plain style name has an invalid
    // variant here and gives 0. A command's number must therefore differ from 0.
    const QVariant v = Index.data(Qt::UserRole);
    return v.isValid() ? v.toInt() : 0;
}

// Whether the caret's paragraph is in a bullet (not numbered) list.
bool inBulletList(const QTextCursor &Cursor)
{
    const QTextList *list = Cursor.currentList();
    if (!list)
        return false;
    const QTextListFormat::Style s = list->format().style();
    return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle || s == QTextListFormat::ListSquare;
}

// Goes by the Jump flag of the editor's current text style, not by the link data stored with the
// text. A caret in link-styled text without link data also counts.
bool isLinkStyle(const TRichViewEdit *Editor)
{
    return Editor->Style().TextStyle(Editor->CurTextStyleNo()).Jump;
}

} // namespace rvtoolbar_cpp

// Turns the text of the size box into points and falls back to 8 for anything that is not a
// positive number. " 10.5 " gives 10.5, while "", "abc", "0" and "-3" give 8. The conversion uses
// the C locale, so "10,5" gives 8 as well.
double FontSizeFromText(const QString &Text)
{
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok && v > 0 ? v : 8;
}

// Sets up what needs no controls: the data module, icons, connections, timers and context menu.
// The boxes and buttons come later from buildControls, so the handlers connected here must cope
// with a toolbar that has none yet.
TRVToolBar::TRVToolBar(QWidget *Owner, bool AVisible, bool AManageState) : QToolBar(Owner), manageState_(AManageState)
{
    initRvToolbarResources();
    setObjectName(QStringLiteral("RVToolBar"));
    if (!AVisible)
        setVisible(false);
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    module_ = CreateDataModule<TRVdmToolBar>(this);
    TRVdmToolBar *m = module_;
    // The icons go to the actions, not to the buttons, so the buttons and the context menu show
    // the same picture from one place.
    const struct {
        QAction *action;
        const char *image;
    } images[] = {{m->actPrint, "document-print"},
                  {m->actLinkCenter, "insert-link"},
                  {m->actCut, "edit-cut"},
                  {m->actCopy, "edit-copy"},
                  {m->actPaste, "edit-paste"},
                  {m->actEditStyles, "document-edit"},
                  {m->actBold, "format-text-bold"},
                  {m->actItalic, "format-text-italic"},
                  {m->actUnderline, "format-text-underline"},
                  {m->actAlignLeft, "format-justify-left"},
                  {m->actAlignCenter, "format-justify-center"},
                  {m->actAlignRight, "format-justify-right"},
                  {m->actParaBullets, "view-list-bullet"},
                  {m->actFontColor, "color-select"},
                  {m->actFontBackColor, "preferences-color"},
                  {m->rvActionInsertTable, "view-grid"},
                  {m->rvActionTableDeleteRows, "list-remove"},
                  {m->rvActionTableDeleteCols, "edit-delete"}};
    for (const auto &i : images)
        i.action->setIcon(rvtoolbar_cpp::icon(i.image));

    connect(m->actParaBullets, &QAction::triggered, this, &TRVToolBar::ToggleBullets);
    connect(m->actEditStyles, &QAction::triggered, this, [this] {
        if (!cmbStyles)
            return;
        // The style box itself is one pixel wide; its list is opened through the style button, and
        // without a minimum width the popup could follow the width of the box.
        cmbStyles->view()->setMinimumWidth(200);
        cmbStyles->showPopup();
    });
    connect(m->actLinkCenter, &QAction::triggered, this, &TRVToolBar::linkCenterExecute);
    connect(m->actEditCommonStyles, &QAction::triggered, this, [this] {
        EditCommonStyles(window());
        // The dialog may have added, renamed or removed styles. The refresh also drops the cached
        // style names, which could otherwise point to entries that have gone.
        RefreshStyleList();
    });
    connect(m->actEditPrivateStyles, &QAction::triggered, this, [this] {
        EditPrivateStyles(window());
        RefreshStyleList();
    });
    // CanModify is asked at each update, so the states follow the dataset and the editor as they
    // are at that moment.
    m->OnUpdate = [this] { UpdateActionsEnabled(CanModify()); };
    // The actions' update runs once the events of a change are handled, as
    // an idle update does, not once per caret move.
    idle_ = new QTimer(this);
    // Starting a pending timer again just restarts it, so ten caret moves handled in one go lead
    // to one ActionListUpdate.
    idle_->setSingleShot(true);
    idle_->setInterval(0);
    connect(idle_, &QTimer::timeout, module_, &TRVdmToolBar::ActionListUpdate);
    sizeTimer_ = new QTimer(this);
    sizeTimer_->setSingleShot(true);
    sizeTimer_->setInterval(0);
    connect(sizeTimer_, &QTimer::timeout, this, [this] {
        // The editor may have been unbound or destroyed between the start of the timer and this
        // call, so the conditions are tested again.
        if (cmbFontSize && manageState_ && edit_) {
            // The old value is put back instead of false, so a caller that has already set the
            // flag does not lose it. While it is set, ApplyFontSizeBox ignores the change.
            const bool was = Updating;
            Updating = true;
            setFontSizeText(pendingSize_);
            Updating = was;
        }
    });

    // The menu holds the same action objects as the buttons, so check marks and enabled states
    // appear in both without extra code. SetEdit hands it to the editor.
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu"));
    popup_->addAction(m->actPrint);
    popup_->addAction(m->actLinkCenter);
    popup_->addSeparator();
    popup_->addAction(m->actCut);
    popup_->addAction(m->actCopy);
    popup_->addAction(m->actPaste);
    popup_->addSeparator();
    for (QAction *a : {m->actAlignLeft, m->actAlignCenter, m->actAlignRight, m->actParaBullets, m->actBold,
                       m->actItalic, m->actUnderline})
        popup_->addAction(a);
    popup_->addSeparator();
    popup_->addAction(m->actEditCommonStyles);
    popup_->addAction(m->actEditPrivateStyles);
    miCut = m->actCut;
    miCopy = m->actCopy;
}

TRVToolBar::~TRVToolBar()
{
    // The callbacks installed in the editor capture this toolbar. If the editor lives longer, they
    // must be taken out here or its next caret move would call into a deleted object.
    SetEdit(nullptr);
}

bool TRVToolBar::event(QEvent *Event)
{
    // An event sent while the base constructor runs does not reach this override, so a parent
    // passed at construction is noticed at Polish, which comes before the first show. ParentChange
    // covers a toolbar that gets its parent later.
    if ((Event->type() == QEvent::ParentChange || Event->type() == QEvent::Polish) && parentWidget() && !built_)
        buildControls();
    return QToolBar::event(Event);
}

// ------------------------------------------------------------ building

void TRVToolBar::placeWidget(QWidget *Widget, bool Visible)
{
    // A widget in a QToolBar is shown and hidden through the action addWidget returns; calling
    // setVisible on the widget itself has no lasting effect.
    QAction *a = addWidget(Widget);
    a->setVisible(Visible);
    lastPlaced_ = Widget;
}

// Makes a button that mirrors Action: as the default action it supplies icon, check mark and
// enabled state, and a click triggers it. The object name swaps the first three characters, so an
// action named actBold gives btnBold.
QToolButton *TRVToolBar::addButton(QAction *Action, bool Visible)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QStringLiteral("btn") + Action->objectName().mid(3));
    b->setDefaultAction(Action);
    b->setAutoRaise(true);
    // Without this a click would take the focus from the editor, and the user would have to click
    // back into the text to go on typing.
    b->setFocusPolicy(Qt::NoFocus);
    placeWidget(b, Visible);
    return b;
}

void TRVToolBar::buildControls()
{
    if (built_)
        return;
    // Paired with UnlockRedraw near the end of the method. A return added in between would leave
    // the toolbar locked.
    LockRedraw(this);
    TRVdmToolBar *m = module_;
    // 1. the style list
    cmbStyles = new QComboBox(this);
    cmbStyles->setObjectName(QStringLiteral("cmbStyles"));
    cmbStyles->setItemDelegate(new TRVStyleListDelegate(this));
    cmbStyles->setMaxVisibleItems(10);
    cmbStyles->setToolTip(m->actStyle->toolTip());
    // Kept as the owner of the popup list rather than as a visible box: actEditStyles opens the
    // list, and the current entry still records the style at the caret.
    cmbStyles->setFixedWidth(1);
    cmbStyles->setFixedHeight(16);
    cmbStyles->setFocusPolicy(Qt::NoFocus);
    cmbStyles->view()->setMinimumWidth(200);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so showing the
    // caret's style does not apply it again.
    connect(cmbStyles, qOverload<int>(&QComboBox::activated), this, &TRVToolBar::StyleListChosen);
    placeWidget(cmbStyles);
    // 2. print, link, clipboard, style button, custom buttons
    btnPrint = addButton(m->actPrint);
    btnLink = addButton(m->actLinkCenter);
    btnCut = addButton(m->actCut);
    btnCopy = addButton(m->actCopy);
    btnPaste = addButton(m->actPaste);
    btnStyle = addButton(m->actEditStyles);
    AddCustomButtons();
    // 3. the table buttons
    addSeparator();
    btnInsertTable = addButton(m->rvActionInsertTable);
    btnInsertTable->setToolTip(m->LC->GetConstByName(QStringLiteral("InsertTable")));
    btnDeleteRows = addButton(m->rvActionTableDeleteRows);
    btnDeleteRows->setToolTip(m->LC->GetConstByName(QStringLiteral("DeleteRows")));
    btnDeleteCols = addButton(m->rvActionTableDeleteCols);
    btnDeleteCols->setToolTip(m->LC->GetConstByName(QStringLiteral("DeleteCols")));
    // 4. the font name box
    cmbFont = new QComboBox(this);
    cmbFont->setObjectName(QStringLiteral("cmbFont"));
    cmbFont->setItemDelegate(new TRVFontListDelegate(cmbFont));
    cmbFont->addItems(QFontDatabase::families());
    // Runs from the end so that, of names equal in lower case, the first entry's index is inserted
    // last and wins. UpdateFromCaret looks fonts up here instead of searching the box on each
    // caret event.
    for (int i = cmbFont->count() - 1; i >= 0; --i)
        fontIndexes_.insert(cmbFont->itemText(i).toLower(), i);
    cmbFont->setToolTip(m->actFontName->toolTip());
    cmbFont->setMaxVisibleItems(15);
    cmbFont->setFixedWidth(180);
    cmbFont->setFocusPolicy(Qt::NoFocus);
    connect(cmbFont, qOverload<int>(&QComboBox::activated), this, &TRVToolBar::ApplyFontNameBox);
    placeWidget(cmbFont, FontControlsVisible);
    // 5. the font size box
    cmbFontSize = new QComboBox(this);
    cmbFontSize->setObjectName(QStringLiteral("cmbFontSize"));
    cmbFontSize->setEditable(true);
    // With a completer, typing 1 could be filled up to a listed size such as 10. NoInsert below
    // keeps typed sizes out of the list, whose positions sizeIndexes_ records.
    cmbFontSize->setCompleter(nullptr);
    cmbFontSize->setInsertPolicy(QComboBox::NoInsert);
    cmbFontSize->lineEdit()->setValidator(new QIntValidator(0, 999, cmbFontSize));
    cmbFontSize->setToolTip(m->actFontSize->toolTip());
    cmbFontSize->setMaxVisibleItems(10);
    cmbFontSize->setFixedWidth(50);
    // The one box that takes the keyboard focus, since sizes can be typed into it;
    // ApplyFontSizeBox gives the focus back to the editor.
    cmbFontSize->setFocusPolicy(Qt::StrongFocus);
    connect(cmbFontSize, qOverload<int>(&QComboBox::activated), this, &TRVToolBar::ApplyFontSizeBox);
    connect(cmbFontSize->lineEdit(), &QLineEdit::returnPressed, this, &TRVToolBar::ApplyFontSizeBox);
    placeWidget(cmbFontSize, FontControlsVisible);
    // 6. text and paragraph buttons
    btnBold = addButton(m->actBold, FontControlsVisible);
    btnItalic = addButton(m->actItalic, FontControlsVisible);
    btnUnderline = addButton(m->actUnderline, FontControlsVisible);
    btnAlignLeft = addButton(m->actAlignLeft);
    btnAlignCenter = addButton(m->actAlignCenter);
    btnAlignRight = addButton(m->actAlignRight);
    btnBullets = addButton(m->actParaBullets);
    btnFontBackColor = addButton(m->actFontBackColor);
    btnFontColor = addButton(m->actFontColor, FontControlsVisible);
    // 7.
    DefaultTextStyleNo = -1;
    // Must be set before the calls below: UpdateFromCaret, updateLetterFieldButton and
    // UpdateActionsEnabled do nothing useful while it is false. An editor bound before the
    // controls existed gets its state shown here.
    built_ = true;
    RefreshStyleList();
    updateLetterFieldButton();
    UnlockRedraw(this);
    module_->ActionListUpdate();
}

// ------------------------------------------------------------- binding

void TRVToolBar::unbind()
{
    if (!edit_)
        return;
    // Undoes SetEdit on the old editor, so edit_ must still point to it; the caller replaces the
    // pointer afterwards. For a destroyed editor edit_ is already null and nothing has to be put
    // back.
    TRichViewEdit *e = edit_;
    e->OnCaretMove = savedCaretMove_;
    e->OnCurTextStyleChanged = savedTextStyle_;
    e->OnCurParaStyleChanged = savedParaStyle_;
    e->OnStyleConversion = savedStyleConv_;
    e->OnParaStyleConversion = savedParaConv_;
    // The menu is put back only if it is still the toolbar's own, so one that was set in the
    // meantime stays.
    if (e->PopupMenu == popup_)
        e->PopupMenu = savedPopup_;
    disconnect(editGone_);
    // Drops the remaining connections from the editor to the toolbar, such as the one for
    // selectionChanged.
    disconnect(e, nullptr, this, nullptr);
    for (QAction *a : module_->Actions())
        e->removeAction(a);
    // The saved handlers may hold objects of the old editor's owner, and they must not be called
    // for the next editor.
    savedCaretMove_ = savedTextStyle_ = savedParaStyle_ = nullptr;
    savedStyleConv_ = savedParaConv_ = nullptr;
    savedPopup_ = nullptr;
}

void TRVToolBar::SetEdit(TRichViewEdit *Editor)
{
    if (Editor == edit_)
        return;
    // Has to come before edit_ changes, because unbind restores the callbacks of the editor edit_
    // still names.
    unbind();
    edit_ = Editor;
    updateLetterFieldButton();
    module_->SetEditor(Editor);
    if (!Editor)
        return;
    // When the editor dies while bound, only the toolbar's own state needs care: the pointer is
    // cleared and the letter field button, which depends on the editor's class, is taken away.
    editGone_ = connect(Editor, &QObject::destroyed, this, [this] {
        edit_ = nullptr;
        updateLetterFieldButton();
    });
    RefreshStyleList();
    // Saved before they are overwritten. The toolbar's caret handlers call these first and then do
    // their own work, so the owner of the editor still gets its notices.
    savedCaretMove_ = Editor->OnCaretMove;
    savedTextStyle_ = Editor->OnCurTextStyleChanged;
    savedParaStyle_ = Editor->OnCurParaStyleChanged;
    Editor->OnCaretMove = [this](QObject *s) { caretMove(s); };
    Editor->OnCurTextStyleChanged = [this](QObject *s) { textStyleChanged(s); };
    Editor->OnCurParaStyleChanged = [this](QObject *s) { paraStyleChanged(s); };
    savedPopup_ = Editor->PopupMenu;
    Editor->PopupMenu = popup_;
    // Unlike the caret handlers, the saved converters are not called while the toolbar is bound:
    // its own ones replace them, and unbind puts them back.
    savedStyleConv_ = Editor->OnStyleConversion;
    savedParaConv_ = Editor->OnParaStyleConversion;
    Editor->OnStyleConversion = [this](QObject *, int no, int data, int &out) { styleConversion(no, data, out); };
    Editor->OnParaStyleConversion = [this](QObject *, int no, int data, int &out) {
        paraStyleConversion(no, data, out);
    };
    // Cut and Copy depend on whether there is a selection, so a change of it schedules the update
    // of the enabled states too.
    connect(Editor, &QTextEdit::selectionChanged, this, [this] { idle_->start(); });
    // The actions' shortcuts work while the editor has the focus.
    for (QAction *a : module_->Actions())
        if (!a->shortcut().isEmpty()) {
            // With the default window-wide context, two toolbars in one window would claim the
            // same keys, and Qt treats an ambiguous shortcut as belonging to neither.
            a->setShortcutContext(Qt::WidgetShortcut);
            Editor->addAction(a);
        }
    module_->ActionListUpdate();
}

// ------------------------------------------------------- caret handlers

void TRVToolBar::textStyleChanged(QObject *) { UpdateFromCaret(); }

// Shows the style at the caret in the style, font and size boxes and in the bold, italic and
// underline marks. It serves as the text style handler and is also called directly after the list
// or the text has changed.
void TRVToolBar::UpdateFromCaret()
{
    if (!built_ || !manageState_ || !edit_)
        return;
    // Comes before the Updating test, so the editor's own handler is told even when the toolbar is
    // making the change itself.
    if (savedTextStyle_)
        savedTextStyle_(edit_);
    if (!cmbStyles || Updating)
        return;
    // Setting the current style below can lead back into this method; the nested call then stops
    // at the test above.
    Updating = true;
    TRichViewEdit *e = edit_;
    int no = e->CurTextStyleNo();
    // An empty document has no text that carries a style, so the default from ApplyDefaultFont is
    // made current again, for example after all text was deleted.
    if (DefaultTextStyleNo >= 0 && e->document()->isEmpty()) {
        no = DefaultTextStyleNo;
        if (e->CurTextStyleNo() != no)
            e->SetCurTextStyleNo(no);
    }
    const TTextStyleInfo style = e->Style().TextStyle(no);
    // The style name of a text and paragraph style pair, found again only
    // when the configuration or the editor's sheet changed.
    const int para = e->CurParaStyleNo();
    const quint64 revision = CfgTreeRevision();
    const qsizetype sheetSize = e->Style().TextStyles.size() + e->Style().ParaStyles.size();
    // The number of styles stands in for the state of the sheet: it catches an added style but not
    // one edited in place. Code that edits a style in place must clear styleNames_ itself, as
    // ApplyDefaultFont does.
    if (revision != namesRevision_ || sheetSize != namesSheetSize_) {
        styleNames_.clear();
        namesRevision_ = revision;
        namesSheetSize_ = sheetSize;
    }
    // Text style in the upper 32 bits, paragraph style in the lower: 2 and 5 give 2 * 4294967296 +
    // 5 = 8589934597. The casts to quint32 keep a negative number from spreading its sign into the
    // other half.
    const quint64 key = (quint64(quint32(no)) << 32) | quint32(para);
    auto found = styleNames_.constFind(key);
    // An empty name is stored as well, so a pair that matches no named style is not searched for
    // again on each move.
    if (found == styleNames_.cend())
        found = styleNames_.insert(key, StylesCenter()->FindStyleFor(StylePropsOf(style, e->Style().ParaStyle(para))));
    const QString &name = found.value();
    const int styleIndex = name.isEmpty() ? -1 : styleIndexes_.value(name, -1);
    if (cmbStyles->currentIndex() != styleIndex)
        cmbStyles->setCurrentIndex(styleIndex);
    // A font that is not installed gives -1, which leaves the box without a current entry rather
    // than showing a wrong name.
    if (cmbFont->currentText() != style.FontName)
        cmbFont->setCurrentIndex(fontIndexes_.value(style.FontName.toLower(), -1));
    // Filling the size list is slow compared with a caret move, so it is done again only when the
    // font differs from the one the list was made for.
    if (sizesFont_ != style.FontName)
        loadFontSizes(style.FontName);
    // The size box's text is laid out anew on every change: it follows
    // once the caret's events are handled, not on every single move.
    pendingSize_ = style.Size;
    sizeTimer_->start();
    module_->actBold->setChecked(style.Bold);
    module_->actItalic->setChecked(style.Italic);
    module_->actUnderline->setChecked(style.Underline);
    Updating = false;
}

void TRVToolBar::caretMove(QObject *Sender)
{
    if (!built_ || !manageState_ || !edit_)
        return;
    if (savedCaretMove_)
        savedCaretMove_(Sender);
    // Checked on each move, because entering or leaving a list need not change the text style and
    // so may not reach UpdateFromCaret.
    if (!Updating)
        module_->actParaBullets->setChecked(rvtoolbar_cpp::inBulletList(edit_->textCursor()));
    // Whether the caret is in a table decides about some table commands; that update waits for the
    // timer, so fast typing is not slowed by it.
    idle_->start();
}

void TRVToolBar::paraStyleChanged(QObject *Sender)
{
    if (!built_ || !manageState_ || !edit_)
        return;
    if (savedParaStyle_)
        savedParaStyle_(Sender);
    if (Updating)
        return;
    // Read from the paragraph itself and not from its style number. Justified text matches none of
    // the three tests and leaves all the buttons unchecked.
    const Qt::Alignment a = edit_->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    module_->actAlignLeft->setChecked(a == Qt::AlignLeft || a == Qt::AlignLeading);
    module_->actAlignCenter->setChecked(a == Qt::AlignHCenter);
    module_->actAlignRight->setChecked(a == Qt::AlignRight || a == Qt::AlignTrailing);
}

// --------------------------------------------------------- enabled state

bool TRVToolBar::CanModify() const
{
    if (!edit_)
        return false;
    // A data-bound editor counts as changeable when its source starts editing by itself or its
    // dataset is already in edit or insert state; otherwise its own read-only flag decides.
    // Without a data source it is treated like a plain editor.
    if (auto *db = qobject_cast<TDBRichEdit2 *>(edit_.data()); db && db->DataSource()) {
        TDataSource *src = db->DataSource();
        const TDataSet *ds = src->DataSet();
        if (src->AutoEdit || (ds && (ds->State() == dsEdit || ds->State() == dsInsert)))
            return true;
        return !db->ReadOnly();
    }
    return !edit_->isReadOnly();
}

void TRVToolBar::UpdateActionsEnabled(bool CanModify)
{
    if (!built_ || !manageState_)
        return;
    TRVdmToolBar *m = module_;
    // Copy needs just a selection, so it also works in a read-only editor; Cut needs the right to
    // change the text as well.
    const bool selected = edit_ && edit_->textCursor().hasSelection();
    cmbStyles->setEnabled(CanModify);
    cmbFont->setEnabled(CanModify);
    cmbFontSize->setEnabled(CanModify);
    m->actCut->setEnabled(CanModify && selected);
    m->actCopy->setEnabled(selected);
    m->actPaste->setEnabled(CanModify);
    for (QAction *a : {m->actBold, m->actItalic, m->actUnderline, m->actFontBackColor, m->actFontColor,
                       m->actLinkCenter, m->actAlignLeft, m->actAlignCenter, m->actAlignRight, m->actParaBullets,
                       m->actEditCommonStyles, m->actEditPrivateStyles, m->actEditStyles, m->rvActionInsertTable,
                       m->rvActionTableDeleteRows, m->rvActionTableDeleteCols})
        a->setEnabled(true);
}

// ----------------------------------------------------------- style list

void TRVToolBar::RefreshStyleList()
{
    if (!cmbStyles)
        return;
    // Clearing and filling the box changes its current entry; the flag marks that as the toolbar's
    // own doing. The previous value is restored, so the method can run inside another update.
    const bool was = Updating;
    Updating = true;
    cmbStyles->clear();
    if (edit_) {
        QStringList names;
        StylesCenter()->GetStyleNames(names);
        cmbStyles->addItems(names);
        AddStyleListCommands();
    }
    styleNames_.clear();
    styleIndexes_.clear();
    // Command entries carry data and are left out, so a style with the same text as a command
    // cannot resolve to it. Running backwards lets the first of several equal names win.
    for (int i = cmbStyles->count() - 1; i >= 0; --i)
        if (!cmbStyles->itemData(i).isValid())
            styleIndexes_.insert(cmbStyles->itemText(i), i);
    if (edit_) {
    }
    Updating = was;
    // The refill lost the current entry, and this finds the caret's style again. It must follow
    // the reset of Updating, since the method returns early while the flag is set.
    if (edit_)
        UpdateFromCaret();
}

void TRVToolBar::AddStyleListCommands()
{
    const TLC *lc = module_->LC;
    // The commands stand after the style names, and their number is stored as the entry's data,
    // which is how StyleListChosen and the delegate tell them from styles.
    if (StylesCenter()->CanEditCommonStyles())
        cmbStyles->addItem(lc->GetConstByName(QStringLiteral("EditCommonStyles")) + QStringLiteral("..."),
                           StyleListEditCommon);
    cmbStyles->addItem(lc->GetConstByName(QStringLiteral("EditPrivateStyles")) + QStringLiteral("..."),
                       StyleListEditPrivate);
}

// Sorts out what the chosen entry means. The order matters: commands first, then link styles,
// which open the link dialog, then a plain style chosen while the caret is in a link, which would
// remove the link and so asks first, and last the ordinary styles.
void TRVToolBar::StyleListChosen(int Index)
{
    if (!edit_ || Index < 0 || Index >= cmbStyles->count())
        return;
    TStylesCenter *center = StylesCenter();
    const int command = cmbStyles->itemData(Index, Qt::UserRole).isValid() ? cmbStyles->itemData(Index).toInt() : 0;
    const QString caption = cmbStyles->itemText(Index);
    if (command == StyleListEditCommon) {
        // The right is asked again, as it may have changed since the list was filled. If it is
        // gone, the box goes back to the caret's style instead of staying on the command.
        if (center->CanEditCommonStyles())
            module_->actEditCommonStyles->trigger();
        else
            UpdateFromCaret();
    } else if (command == StyleListEditPrivate) {
        module_->actEditPrivateStyles->trigger();
    } else if (center->IsLinkStyle(caption)) {
        InsertOrEditLink(caption);
    } else if (rvtoolbar_cpp::isLinkStyle(edit_)) {
        QString resource;
        if (const std::unique_ptr<THyperLink> link = HyperLinkAtCaret(edit_))
            resource = link->GetResourceCaption();
        const QString question = module_->LC->GetConstByName(QStringLiteral("RemoveLinkTo")) + QLatin1Char('"') +
                                 resource + QStringLiteral("\"?");
        if (OrvMessageDlgBtns(question, mtWarning, {mbOK, mbCancel}, 0) == MsgDlgBtnModalResult(mbOK)) {
            // Confirmed: the link's text takes the style as plain text.
            removingLink_ = true;
            // Resets the flag however the block is left, so later style changes do not strip
            // links. styleConversion reads it while ApplyStyleByName runs.
            const auto reset = OnScopeExit([this] { removingLink_ = false; });
            ApplyStyleByName(caption);
        } else {
            // The click has already made the chosen style current in the box, so after a refusal
            // the box is set back to the style the text still has.
            const QString current = GetCurrentStyleName(edit_, edit_->Style());
            cmbStyles->setCurrentIndex(current.isEmpty() ? -1 : cmbStyles->findText(current, Qt::MatchExactly));
        }
    } else {
        ApplyStyleByName(caption);
    }
    // Tested again because the dialogs above run their own event loop, during which the editor may
    // have been closed.
    if (edit_)
        SetFocusSafe(edit_);
}

void TRVToolBar::ApplyStyleByName(const QString &Caption)
{
    if (!edit_ || !cmbStyles)
        return;
    const int position = cmbStyles->findText(Caption, Qt::MatchExactly);
    if (position < 0)
        return;
    // Silences the toolbar's handlers during the two passes; the result is shown once at the end
    // by UpdateFromCaret.
    Updating = true;
    TRichViewEdit *e = edit_;
    // The position in the list travels as the user data of the conversion. The two conversion
    // handlers turn it back into a style name, so the list must not be refilled in between.
    e->ApplyStyleConversion(position);
    const int remembered = e->CurTextStyleNo();
    e->ApplyParaStyleConversion(position);
    // Without a selection the current text style is what the next typed characters get, so the one
    // just chosen is set again after the paragraph pass.
    if (!e->textCursor().hasSelection())
        e->SetCurTextStyleNo(remembered);
    Updating = false;
    UpdateFromCaret();
}

// Answers the editor's question which style replaces StyleNo when a named style is applied. For a
// position outside the list NewStyleNo keeps the value the editor passed in.
void TRVToolBar::styleConversion(int StyleNo, int UserData, int &NewStyleNo)
{
    if (!edit_ || !cmbStyles || UserData < 0 || UserData >= cmbStyles->count())
        return;
    TCfgNode *node = StylesCenter()->FindStyleNode(cmbStyles->itemText(UserData));
    NewStyleNo = MakeTextStyle(edit_->Style(), node, StyleNo);
    // When a link is being removed, the result must not be a link style again. The flag is cleared
    // on a copy and an equal style is looked up or added, since changing the entry in place would
    // alter other text that uses it.
    if (removingLink_ && edit_->Style().TextStyle(NewStyleNo).Jump) {
        TTextStyleInfo plain = edit_->Style().TextStyle(NewStyleNo);
        plain.Jump = false;
        NewStyleNo = edit_->Style().FindOrAddTextStyle(plain);
    }
}

void TRVToolBar::paraStyleConversion(int StyleNo, int UserData, int &NewStyleNo)
{
    if (!edit_ || !cmbStyles || UserData < 0 || UserData >= cmbStyles->count())
        return;
    TCfgNode *node = StylesCenter()->FindStyleNode(cmbStyles->itemText(UserData));
    // The paragraph counterpart of styleConversion: the same list position gives the same named
    // style, here used for its paragraph properties.
    NewStyleNo = MakeParaStyle(edit_->Style(), node, StyleNo);
}

// ---------------------------------------------------------------- links

void TRVToolBar::linkCenterExecute()
{
    TStylesCenter *center = StylesCenter();
    bool changed = false;
    // A link needs a link style to be shown in. The lambda states that condition; if it is not met
    // in the end, the command stops before the link dialog.
    if (!EnsureConfigured(module_->LC->GetConstByName(QStringLiteral("NoLinkStylesEdit")), CommonConfig(), changed,
                          [center](TCfgNode *, const QVariant &) { return center->HasLinkStyle(); }))
        return;
    if (changed)
        RefreshStyleList();
    InsertOrEditLink(center->GetLinkStyleName());
}

// Edits the link at the caret or makes a new one from the selected text, then writes it as a
// single change. The style that was current before is restored afterwards, so typing goes on as it
// was.
void TRVToolBar::InsertOrEditLink(const QString &StyleCaption)
{
    if (!edit_)
        return;
    // The dialog and the callbacks run while the editor could be destroyed; the guarded pointer
    // turns null then, and the test after Execute stops the method.
    QPointer<TRichViewEdit> e = edit_.data();
    const int remembered = e->CurTextStyleNo();
    std::unique_ptr<THyperLink> link;
    bool isNew = false;
    int styleNo = remembered;
    if (rvtoolbar_cpp::isLinkStyle(e))
        link = HyperLinkAtCaret(e);
    // Reached when the caret's style is no link style, and also when it is one but no link data
    // was found; both cases start a new link with the given style.
    if (!link) {
        styleNo = ApplyStyle(e, e->Style(), StyleCaption);
        link = std::make_unique<THyperLink>(e, LinkCenter()->DefaultTarget(), e->textCursor().selectedText(),
                                            QString());
        isNew = true;
    }
    QWidget *options = nullptr;
    if (OnCreateLinkOptions)
        OnCreateLinkOptions(this, options);
    // Holds the widget until the method ends, because OnApplyLinkOptions gets it after the dialog
    // has closed, and frees it on the early returns too.
    const std::unique_ptr<QWidget> ownedOptions(options);
    if (!THyperLinkEditForm::Execute(link.get(), isNew, options) || !e)
        return;
    if (OnApplyLinkOptions)
        OnApplyLinkOptions(this, options);
    if (isNew && link->LinkType && link->LinkType->Prefix == QStringLiteral("file")) {
        TRichEdit2Helper *helper = nullptr;
        if (auto *r = qobject_cast<TRichEdit2 *>(e.data()))
            helper = r->Helper();
        else if (auto *d = qobject_cast<TDBRichEdit2 *>(e.data()))
            helper = d->Helper();
        // For a new file link the owner of the editor has a say: it may insert the link itself and
        // report it as handled, or change the resource and the text and let the method go on.
        if (helper && helper->OnInsertFileLink) {
            QString resource = link->Resource, text = link->Text;
            const QString typeCaption = link->GetResourceCaption();
            bool handled = false;
            helper->OnInsertFileLink(resource, text, handled);
            if (handled)
                return;
            // The text follows the new resource only if it was the automatic caption. A text the
            // user typed is kept. The caption had to be taken before the resource changed.
            const bool textWasCaption = link->Text == typeCaption;
            link->Resource = resource;
            if (textWasCaption)
                link->Text = text;
        }
    }
    QTextCursor c = e->textCursor();
    // Removing the selection, inserting the link and adding the space form one undo step.
    c.beginEditBlock();
    if (c.hasSelection())
        c.removeSelectedText();
    c.insertText(link->Text, LinkCharFormat(e->Style(), styleNo, link->GetTarget(), link->Hint));
    const QTextCharFormat back = e->Style().TextStyle(remembered).CharFormat(remembered);
    c.setCharFormat(back);
    // The space in the former style ends a new link, so that text typed next stays outside it. An
    // edited link gets none, or each edit would add another space.
    if (isNew)
        c.insertText(QStringLiteral(" "), back);
    c.endEditBlock();
    e->setTextCursor(c);
    e->SetCurTextStyleNo(remembered);
}

// -------------------------------------------------------------- fonts

void TRVToolBar::loadFontSizes(const QString &Family)
{
    sizesFont_ = Family;
    QList<int> sizes = QFontDatabase::pointSizes(Family);
    // A family that reports no sizes gets the standard ones, so the list is not left empty.
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    // clear and the first addItem both change the text of an editable box; it is kept here and put
    // back after the list is filled.
    const QString text = cmbFontSize->currentText();
    cmbFontSize->clear();
    sizeIndexes_.clear();
    for (int s : sizes) {
        sizeIndexes_.insert(QString::number(s), cmbFontSize->count());
        cmbFontSize->addItem(QString::number(s));
    }
    cmbFontSize->setEditText(text);
}

void TRVToolBar::setFontSizeText(double Points)
{
    // Whole sizes are written without a fraction, so 12.0 becomes "12" and matches a key of
    // sizeIndexes_. A size such as 10.5 has no entry and goes into the box as plain text.
    const QString text = QString::number(Points);
    if (cmbFontSize->currentText() == text)
        return;
    const int i = sizeIndexes_.value(text, -1);
    if (i >= 0 && cmbFontSize->currentIndex() != i)
        cmbFontSize->setCurrentIndex(i); // the box shows the entry's text
    // Needed when no entry exists, and also when the right entry is already current but its text
    // was typed over.
    if (cmbFontSize->currentText() != text)
        cmbFontSize->setEditText(text);
}

void TRVToolBar::focusEditor()
{
    if (edit_)
        SetFocusSafe(edit_);
}

void TRVToolBar::ApplyFontNameBox()
{
    if (Updating || !cmbFont)
        return;
    const QString name = cmbFont->currentIndex() >= 0 ? cmbFont->itemText(cmbFont->currentIndex())
                                                      : cmbFont->currentText();
    module_->ApplyFontName(name);
    focusEditor();
}

void TRVToolBar::ApplyFontSizeBox()
{
    if (Updating || !cmbFontSize)
        return;
    // Shows the 8 that FontSizeFromText would use for empty text, so the box agrees with the size
    // applied.
    if (cmbFontSize->currentText().isEmpty())
        cmbFontSize->setEditText(QStringLiteral("8"));
    module_->ApplyFontSize(FontSizeFromText(cmbFontSize->currentText()));
    focusEditor();
}

bool TRVToolBar::ApplyDefaultFont(const QFont &Font, const QColor &Color)
{
    if (!edit_ || !built_)
        return true;
    TRichViewEdit *e = edit_;
    // The style is found by its reserved name and then overwritten in place, so its number stays
    // the same and text that already uses it takes the new font.
    DefaultTextStyleNo = ApplyStyle(e, e->Style(), QStringLiteral("DEFAULT_FROM_INI"));
    TTextStyleInfo &s = e->Style().TextStyles[DefaultTextStyleNo];
    s.FontName = Font.family();
    // pointSizeF is -1 for a font whose size was given in pixels; such a font gets 8 points.
    s.Size = Font.pointSizeF() > 0 ? Font.pointSizeF() : 8;
    s.Bold = Font.bold();
    s.Italic = Font.italic();
    s.Underline = Font.underline();
    s.StrikeOut = Font.strikeOut();
    if (Color.isValid())
        s.Color = Color;
    // The in-place edit leaves the number of styles as it was, so UpdateFromCaret would not notice
    // it and could show an outdated name.
    styleNames_.clear();
    e->SetCurTextStyleNo(DefaultTextStyleNo);
    Updating = true;
    cmbFont->setCurrentIndex(cmbFont->findText(s.FontName, Qt::MatchFixedString));
    loadFontSizes(s.FontName);
    // A size still waiting from an earlier caret event would otherwise replace the one set here as
    // soon as the timer fires.
    sizeTimer_->stop();
    setFontSizeText(s.Size);
    module_->actBold->setChecked(s.Bold);
    module_->actItalic->setChecked(s.Italic);
    module_->actUnderline->setChecked(s.Underline);
    Updating = false;
    return true;
}

// -------------------------------------------------------------- bullets

void TRVToolBar::ToggleBullets()
{
    // Takes the selected paragraphs out of their lists if the cursor is in a bullet list, and puts
    // them into a new one otherwise. The edit block makes this one undo step.
    if (!edit_)
        return;
    TRichViewEdit *e = edit_;
    QTextCursor c = e->textCursor();
    c.beginEditBlock();
    if (rvtoolbar_cpp::inBulletList(c)) {
        // Without a selection start and end are equal, so the loop handles just the caret's
        // paragraph. The last block is processed before the loop stops.
        const QTextBlock last = e->document()->findBlock(c.selectionEnd());
        for (QTextBlock b = e->document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
            if (QTextList *l = b.textList()) {
                l->remove(b);
                QTextCursor at(b);
                // Read after remove, which adds the list's indent to the paragraph to keep its
                // look. Clearing the indent and taking the left margin from the paragraph style
                // undoes that shift.
                QTextBlockFormat f = b.blockFormat();
                f.setIndent(0);
                f.setLeftMargin(e->Style().ParaStyle(f.intProperty(rvpParaStyleNo)).LeftIndent);
                at.setBlockFormat(f);
            }
            if (b == last)
                break;
        }
    } else {
        TListStyleInfo style; // a one-level bullet list: Symbol 12, first indent 0, left 24
        const int no = e->Style().FindOrAddListStyle(style);
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDisc);
        lf.setIndent(1);
        // Ties the list to its entry in the editor's style sheet, which the list's own Qt format
        // does not name.
        lf.setProperty(rvpListStyleNo, no);
        c.createList(lf);
    }
    c.endEditBlock();
    module_->actParaBullets->setChecked(rvtoolbar_cpp::inBulletList(e->textCursor()));
}

// -------------------------------------------------------- letter fields

void TRVToolBar::updateLetterFieldButton()
{
    // Called from buildControls and on each change of editor, so it must work in any order: the
    // button exists exactly while the controls are built, the editor is of the right class and
    // there are field workers.
    const bool offered = built_ && qobject_cast<TRichEdit2 *>(edit_.data()) && LetterFieldWorkers().Count() > 0;
    if (!offered) {
        if (btnLetterField) {
            // The placement leaves the toolbar before its button is deleted. The menu is kept and
            // used again for the next button.
            removeAction(letterPlacement_);
            delete btnLetterField;
            btnLetterField = nullptr;
            letterPlacement_ = nullptr;
        }
        return;
    }
    if (btnLetterField)
        return;
    btnLetterField = new QToolButton(this);
    btnLetterField->setObjectName(QStringLiteral("btnLetterField"));
    btnLetterField->setAutoRaise(true);
    btnLetterField->setFocusPolicy(Qt::NoFocus);
    btnLetterField->setIcon(rvtoolbar_cpp::icon("insert-text"));
    btnLetterField->setPopupMode(QToolButton::MenuButtonPopup);
    if (!letterMenu_) {
        letterMenu_ = new QMenu(this);
        letterMenu_->setObjectName(QStringLiteral("LetterFieldMenu"));
        connect(letterMenu_, &QMenu::aboutToShow, this, &TRVToolBar::FillLetterFieldMenu);
    }
    btnLetterField->setMenu(letterMenu_);
    connect(btnLetterField, &QToolButton::clicked, this, &TRVToolBar::LetterFieldClick);
    // Right after the link button.
    QAction *before = nullptr;
    const QList<QAction *> all = actions();
    // If the link button is the last one, before stays null and insertWidget appends at the end.
    for (int i = 0; i < all.size(); ++i)
        if (widgetForAction(all.at(i)) == btnLink && i + 1 < all.size())
            before = all.at(i + 1);
    letterPlacement_ = insertWidget(before, btnLetterField);
}

void TRVToolBar::LetterFieldClick()
{
    auto *e = qobject_cast<TRichEdit2 *>(edit_.data());
    if (!e)
        return;
    // A click on the button edits the field at the caret; elsewhere it opens the same menu as the
    // arrow beside it.
    if (e->IsFieldAtCaret())
        e->EditFieldAtCaret();
    else if (btnLetterField)
        PopupMenuUnderButton(btnLetterField, letterMenu_);
}

void TRVToolBar::FillLetterFieldMenu()
{
    // Filled anew each time it opens, so it reflects the current workers and caret. On an existing
    // field it stays empty, since a click edits that field instead.
    letterMenu_->clear();
    auto *e = qobject_cast<TRichEdit2 *>(edit_.data());
    if (!e || e->IsFieldAtCaret())
        return;
    TLetterFieldWork &work = LetterFieldWorkers();
    for (int i = 0; i < work.Count(); ++i) {
        TLetterFieldWorker *worker = work.Items(i);
        QAction *a = letterMenu_->addAction(worker->GetCaption());
        connect(a, &QAction::triggered, this, [this, worker] {
            // The editor is looked up when the entry is chosen, not captured when the menu is
            // filled. Nothing is inserted if the worker's Edit returns false.
            auto *editor = qobject_cast<TRichEdit2 *>(edit_.data());
            TStringList data;
            if (editor && worker->Edit(data))
                editor->InsertField(worker, data);
        });
    }
}

// ------------------------------------------------------------ drawing

TRVStyleListDelegate::TRVStyleListDelegate(TRVToolBar *ToolBar) : QStyledItemDelegate(ToolBar), bar_(ToolBar) {}

// Finds how a named style looks in the bound editor's sheet, with fallbacks for unset values: 10
// points, black on white. It returns false without an editor, and the callers then use the list's
// own font.
bool TRVStyleListDelegate::StyleLook(const QString &Caption, QFont &Font, QColor &Color, QColor &Back) const
{
    TRichViewEdit *e = bar_->Edit();
    if (!e)
        return false;
    const int no = ApplyStyle(e, e->Style(), Caption);
    const TTextStyleInfo &s = e->Style().TextStyle(no);
    Font = QFont(s.FontName);
    Font.setPointSizeF(s.Size > 0 ? s.Size : 10);
    Font.setBold(s.Bold);
    Font.setItalic(s.Italic);
    Font.setUnderline(s.Underline);
    Font.setStrikeOut(s.StrikeOut);
    Color = s.Color.isValid() ? s.Color : QColor(Qt::black);
    Back = s.BackColor.isValid() ? s.BackColor : QColor(Qt::white);
    return true;
}

void TRVStyleListDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option,
                                 const QModelIndex &Index) const
{
    const QRect r = Option.rect;
    const QString text = Index.data(Qt::DisplayRole).toString();
    Painter->save();
    // Command entries are drawn in the plain list font, so that they stand apart from the styles,
    // which appear in their own font and colours.
    if (rvtoolbar_cpp::command(Index)) {
        Painter->fillRect(r, Qt::white);
        Painter->setPen(Qt::black);
        Painter->setFont(Option.font);
        Painter->drawText(r.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    } else {
        QFont font;
        QColor color, back;
        if (!StyleLook(text, font, color, back)) {
            font = Option.font;
            color = Qt::black;
            back = Qt::white;
        }
        Painter->fillRect(r, back);
        Painter->setFont(font);
        Painter->setPen(color);
        Painter->drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        Painter->setPen(QPen(Qt::gray, 1));
        Painter->setBrush(Qt::NoBrush);
        Painter->drawRect(r.adjusted(1, 1, -2, -2));
        // Selection is shown by a blue frame rather than by a highlight fill, which would hide the
        // background colour of the style.
        if (Option.state & QStyle::State_Selected) {
            Painter->setPen(QPen(Qt::blue, 3));
            Painter->drawRect(r.adjusted(2, 2, -2, -2));
        }
    }
    Painter->restore();
}

QSize TRVStyleListDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    if (rvtoolbar_cpp::command(Index))
        return QSize(Option.rect.width(), 20);
    QFont font;
    QColor color, back;
    if (!StyleLook(Index.data(Qt::DisplayRole).toString(), font, color, back))
        font = Option.font;
    // Twice the font's height plus 3 pixels for the frame: a font 16 pixels high gives a row of
    // 35. The font must be the one paint uses, or the text would not fit.
    return QSize(Option.rect.width(), 2 * QFontMetrics(font).height() + 3);
}

void TRVFontListDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const QRect r = Option.rect;
    const bool selected = Option.state & QStyle::State_Selected;
    Painter->save();
    Painter->fillRect(r, selected ? Option.palette.highlight() : QBrush(Qt::white));
    // Each name is drawn in its own typeface but at a fixed 12 points, so it fits the constant row
    // height of sizeHint.
    QFont font(Index.data(Qt::DisplayRole).toString());
    font.setPointSize(12);
    Painter->setFont(font);
    Painter->setPen(selected ? Option.palette.highlightedText().color() : QColor(Qt::black));
    Painter->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, Index.data(Qt::DisplayRole).toString());
    Painter->restore();
}

QSize TRVFontListDelegate::sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &) const
{
    // A constant height means that no font has to be loaded merely to measure the list, which
    // matters with many installed families.
    return QSize(Option.rect.width(), 25);
}
