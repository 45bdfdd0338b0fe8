// Small dialogs and helpers shared by the list and editor forms.
#include "orv_lib/proto/ui/lists/smalldialogs.h"

#include "orv_lib/common/core/buildinfo.h"
#include "orv_lib/common/ui/controls/tcolor.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtf/rtfclasses.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

// ------------------------------------------------------------ input box

bool InputQueryValidated(const QString &Caption, const QString &Prompt, QString &Value,
                         const TInputValidator &Validator, QWidget *Parent)
{
    // A fresh box is built for each round and Value alone carries text between rounds, so whatever
    // the validator wrote there becomes the next round's starting text.
    for (;;) {
        QInputDialog box(Parent);
        box.setObjectName(QStringLiteral("InputQueryValidated"));
        box.setWindowTitle(Caption);
        box.setLabelText(Prompt);
        box.setTextValue(Value);
        if (box.exec() != QDialog::Accepted)
            return false;
        // Value is overwritten before the validator runs, since the validator works on it in
        // place. Cancelling a later round therefore returns false with Value still holding the
        // refused text; callers should use Value only on true.
        Value = box.textValue();
        if (!Validator || Validator(Value))
            return true;
    }
}

// ------------------------------------------------------------ colour, font

namespace smalldialogs_cpp {
// The low byte is red, the third byte blue: 0x00FF8000 gives red 0, green 128, blue 255. The top
// byte is ignored, so a system colour must go through TColorToQColor instead.
QColor plainColor(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
// The inverse of plainColor. Alpha is dropped and the top byte stays 0, so the result is a plain
// colour and not a system one.
quint32 toTColor(const QColor &c) { return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16; }
} // namespace smalldialogs_cpp

// Cancelling hands back Color untouched, system-colour marker included. Accepting turns a system
// colour into the fixed RGB value chosen, which no longer follows the system palette.
quint32 PickColor(quint32 Color, QWidget *Parent)
{
    // A system colour starts from the colour it paints with.
    const QColor start = (Color & 0xFF000000u) ? TColorToQColor(Color) : smalldialogs_cpp::plainColor(Color);
    QColorDialog dlg(start, Parent);
    dlg.setObjectName(QStringLiteral("PickColor"));
    if (dlg.exec() != QDialog::Accepted)
        return Color;
    return smalldialogs_cpp::toTColor(dlg.selectedColor());
}

bool PickFont(QFont &Font, QWidget *Parent)
{
    QFontDialog dlg(QFont(Font), Parent);
    dlg.setObjectName(QStringLiteral("PickFont"));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Font is written only here, after acceptance, so a cancelled dialog leaves the caller's font
    // as it was.
    Font = dlg.selectedFont();
    return true;
}

// ------------------------------------------------------------ folder picker

int BffFolderShellNumber(TBFFFolder Folder)
{
    // 0..11, 16..27, 29..34 in declaration order.
    const int i = int(Folder);
    // The result depends on the enumerators' order, so inserting or moving one in TBFFFolder
    // shifts the numbers of those after it.
    if (i <= 11)
        return i;
    // Skips the unused numbers 12 to 15: bffsDesktopDirectory is 12 in the enum and gives 16,
    // bffsPrinthood is 23 and gives 27.
    if (i <= 23)
        return i + 4;
    if (i <= 29)
        return i + 5;
    // Reached by bffsCustom (30), which stands for a path and has no shell number.
    return -1;
}

quint32 BffOptionsShellFlags(TBFFOptions Options)
{
    // Indexed by TBFFOption, so the entries must stay in the enum's order. The dialog's default
    // option bfffReturnOnlyFSDirs is bit 4 and maps to 0x1.
    static const quint32 flags[] = {0x1000, 0x2000, 0x2, 0x8, 0x1, 0x4, 0x10, 0x4000};
    quint32 r = 0;
    for (int i = 0; i < 8; ++i)
        if (Options & (1u << i))
            r |= flags[i];
    // The edit box sets a second flag besides its table entry: bfffEditBox alone gives 0x10 | 0x20
    // = 0x30.
    if (Options & BffOpt(bfffEditBox))
        r |= 0x20;
    return r;
}

TBrowseForFolderDialog::TBrowseForFolderDialog(QObject *owner) : QObject(owner) {}

// Folder and path form a pair in which the path counts only while the folder is bffsCustom.
// Choosing a special folder drops the old path; passing bffsCustom keeps it.
void TBrowseForFolderDialog::SetRootFolder(TBFFFolder value)
{
    rootFolder_ = value;
    if (value != bffsCustom)
        rootPath_.clear();
}

// Giving a path switches the folder to bffsCustom, otherwise StartPath would go on using the
// special folder and ignore the path.
void TBrowseForFolderDialog::SetRootPath(const QString &value)
{
    rootPath_ = value;
    rootFolder_ = bffsCustom;
}

// Keeps the same pairing as SetRootFolder. Execute relies on the clearing order when it records a
// special folder together with its path.
void TBrowseForFolderDialog::SetCurrentFolder(TBFFFolder value)
{
    currentFolder_ = value;
    if (value != bffsCustom)
        currentPath_.clear();
}

void TBrowseForFolderDialog::SetCurrentPath(const QString &value)
{
    currentPath_ = value;
    currentFolder_ = bffsCustom;
}

// Several enumerators share one location, so the mapping cannot be reversed uniquely. Execute,
// which searches it backwards, takes the first match in enum order.
QString TBrowseForFolderDialog::SpecialFolderPath(TBFFFolder Folder)
{
    QStandardPaths::StandardLocation loc;
    switch (Folder) {
    case bffsDesktop:
    case bffsDesktopDirectory:
    case bffsCommonDesktopDirectory:
        loc = QStandardPaths::DesktopLocation;
        break;
    case bffsPersonal:
        loc = QStandardPaths::DocumentsLocation;
        break;
    case bffsFonts:
        loc = QStandardPaths::FontsLocation;
        break;
    case bffsPrograms:
    case bffsCommonPrograms:
    case bffsStartMenu:
    case bffsCommonStartMenu:
        loc = QStandardPaths::ApplicationsLocation;
        break;
    case bffsAppData:
    case bffsCommonAppData:
        loc = QStandardPaths::GenericDataLocation;
        break;
    case bffsInternetCache:
        loc = QStandardPaths::GenericCacheLocation;
        break;
    case bffsTemplates:
        loc = QStandardPaths::GenericConfigLocation;
        break;
    // These have no directory of their own, so the file system root stands in for them. Execute
    // leaves them out when it matches the chosen path, or choosing the root would be reported as
    // one of them.
    case bffsDrives:
    case bffsNetwork:
    case bffsControls:
        return QDir::rootPath();
    // Takes in the folders without a counterpart in QStandardPaths, and bffsCustom too, whose real
    // path is held by the instance and is unknown to this static method.
    default:
        loc = QStandardPaths::HomeLocation;
        break;
    }
    const QString p = QStandardPaths::writableLocation(loc);
    // QStandardPaths gives an empty string when it cannot determine a location; the home folder
    // keeps the result usable as a start directory.
    return p.isEmpty() ? QDir::homePath() : p;
}

// Tries the current path, then a current special folder, then the root. With CurrentFolder at
// bffsPersonal and RootPath at "/data", the documents folder wins.
QString TBrowseForFolderDialog::StartPath() const
{
    if (currentFolder_ == bffsCustom && !currentPath_.isEmpty())
        return currentPath_;
    // bffsDesktop is the initial value of currentFolder_ and is read as "nothing chosen", which
    // lets the root decide.
    if (currentFolder_ != bffsCustom && currentFolder_ != bffsDesktop)
        return SpecialFolderPath(currentFolder_);
    return rootFolder_ == bffsCustom ? rootPath_ : SpecialFolderPath(rootFolder_);
}

// Sets up the dialog, lets OnChange steer the OK button and status while it is open, then stores
// the choice in the current folder and path. A later run can thus start where this one ended. On
// cancel the current folder, path and DisplayName stay as they were, though EnableOK and
// StatusText keep what OnChange last set.
bool TBrowseForFolderDialog::Execute(QWidget *Parent)
{
    QFileDialog dlg(Parent);
    dlg.setObjectName(QStringLiteral("BrowseForFolder"));
    dlg.setFileMode((Options & BffOpt(bfffBrowseIncludeFiles)) ? QFileDialog::ExistingFile
                                                                : QFileDialog::Directory);
    if (!(Options & BffOpt(bfffBrowseIncludeFiles)))
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
    // The platform dialog cannot take a status text or OK state.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setWindowTitle(Title.isEmpty() ? QApplication::applicationDisplayName() : Title);
    // The caption of the "look in" field doubles as the status line, as QFileDialog has no
    // separate place for one.
    if (Options & BffOpt(bfffStatusText))
        dlg.setLabelText(QFileDialog::LookIn, StatusText);
    dlg.setDirectory(StartPath());
    // Only a root given as a path is compared with the start directory. A special root folder
    // serves merely as the fallback in StartPath.
    const QString root = rootFolder_ == bffsCustom ? rootPath_ : QString();
    if (!root.isEmpty()) {
        // The root bounds the history and the start.
        if (!QDir::cleanPath(dlg.directory().absolutePath()).startsWith(QDir::cleanPath(root)))
            dlg.setDirectory(root);
    }
    // Searching the child widgets works because the non-native dialog is in use; a native one has
    // no QPushButton children. The result may be null, so callers test it.
    auto okButton = [&dlg]() -> QPushButton * {
        for (QPushButton *b : dlg.findChildren<QPushButton *>())
            if (b->isDefault())
                return b;
        return nullptr;
    };
    // Runs on selecting an entry and on entering a directory. Without an OnChange handler the OK
    // state and status text stay as first set.
    const auto changed = [&](const QString &path) {
        if (!OnChange)
            return;
        const QFileInfo fi(path);
        // The handler gets references to these copies, and they are written back to the fields
        // afterwards. A handler must change its arguments: a value it assigns to Sender->EnableOK
        // is overwritten by ok.
        bool ok = EnableOK;
        QString status = StatusText;
        // A path that does not exist is passed as an empty string, so a handler must expect one.
        OnChange(this, fi.exists() ? fi.absoluteFilePath() : QString(), ok, status);
        EnableOK = ok;
        if (QPushButton *b = okButton())
            b->setEnabled(ok);
        // The handler's status text is kept only while bfffStatusText is on; otherwise StatusText
        // stays unchanged.
        if (Options & BffOpt(bfffStatusText)) {
            StatusText = status;
            dlg.setLabelText(QFileDialog::LookIn, status);
        }
    };
    connect(&dlg, &QFileDialog::currentChanged, &dlg, changed);
    connect(&dlg, &QFileDialog::directoryEntered, &dlg, changed);
    // Applies the caller's initial EnableOK, since the handler has not yet had a change to react
    // to.
    if (QPushButton *b = okButton())
        b->setEnabled(EnableOK);
    // The size must be settled before centring, because the position below is worked out from the
    // dialog's rectangle.
    dlg.adjustSize();
    if (Position == bffpCenter) {
        const QRect area = (Parent ? Parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        // Subtracts half the dialog's size from the middle of the screen. An area of 1920 by 1080
        // at the origin has its centre at (959, 539); a 600 by 400 dialog has (299, 199), so it
        // moves to (660, 340). bffpDefault skips both moves and leaves placement to Qt.
        dlg.move(area.center() - dlg.rect().center());
    } else if (Position == bffpDesigned) {
        dlg.move(PositionX, PositionY);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    // cleanPath gives the path the same form as those compared below and removes a trailing slash,
    // with which fileName() would be empty. For the root "/" the name is still empty, so the path
    // itself becomes DisplayName.
    const QString chosen = QDir::cleanPath(dlg.selectedFiles().constFirst());
    DisplayName = QFileInfo(chosen).fileName();
    if (DisplayName.isEmpty())
        DisplayName = chosen;
    // A special folder when the path is one, else the path.
    for (int f = 0; f < int(bffsCustom); ++f)
        if (QDir::cleanPath(SpecialFolderPath(TBFFFolder(f))) == chosen && f != bffsDrives && f != bffsNetwork &&
            f != bffsControls) {
            // SetCurrentFolder clears currentPath_, so the path has to be assigned after it.
            // CurrentPath() then gives the chosen path whether or not a special folder matched.
            SetCurrentFolder(TBFFFolder(f));
            currentPath_ = chosen;
            return true;
        }
    SetCurrentPath(chosen);
    return true;
}

// ------------------------------------------------------------ check list

TfAddList::TfAddList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fAddList"));
    setWindowTitle(QString());
    // SelectItems and SelectStrings create the dialog on the stack and read CheckList after it
    // closes; deletion on close would destroy it under them.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *l = new QVBoxLayout(this);
    CheckList = new QListWidget(this);
    CheckList->setObjectName(QStringLiteral("CheckList"));
    QFont mono(QStringLiteral("Courier New"));
    // If Courier New is not installed, the hint makes Qt look for another fixed-width font.
    mono.setStyleHint(QFont::Monospace);
    CheckList->setFont(mono);
    CheckList->setContextMenuPolicy(Qt::CustomContextMenu);
    l->addWidget(CheckList, 1);
    auto *bl = new QHBoxLayout;
    bl->addStretch(1);
    bApply = new QPushButton(QStringLiteral("Применить"), this);
    bApply->setObjectName(QStringLiteral("bApply"));
    bApply->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bl->addWidget(bApply);
    bl->addWidget(bCancel);
    l->addLayout(bl);
    connect(bApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    PopupMenu = new QMenu(this);
    mInvCheckAll = PopupMenu->addAction(QStringLiteral("Выбрать все"));
    mInvCheckAll->setObjectName(QStringLiteral("mInvCheckAll"));
    mInvCheckAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    mInvUnCheckAll = PopupMenu->addAction(QStringLiteral("Очистить"));
    mInvUnCheckAll->setObjectName(QStringLiteral("mInvUnCheckAll"));
    mInvUnCheckAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    for (QAction *a : {mInvCheckAll, mInvUnCheckAll})
        a->setShortcutContext(Qt::WindowShortcut);
    // The actions are added to the dialog as well as the menu so that Ctrl+A and Ctrl+U work
    // across the window while the menu is closed.
    addAction(mInvCheckAll);
    addAction(mInvUnCheckAll);
    connect(mInvCheckAll, &QAction::triggered, this, [this] { CheckAll(true); });
    connect(mInvUnCheckAll, &QAction::triggered, this, [this] { CheckAll(false); });
    // The position arrives in viewport coordinates, as the list is a scroll area, hence the
    // mapping from the viewport and not from the list itself.
    connect(CheckList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu->popup(CheckList->viewport()->mapToGlobal(p)); });
    resize(360, 400);
}

void TfAddList::CheckAll(bool Checked)
{
    for (int i = 0; i < CheckList->count(); ++i)
        CheckList->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

// Items is both input and output. The QVariant beside each text travels in the list item's
// UserRole and comes back with it, so equal texts keep their own data.
bool TfAddList::SelectItems(QList<std::pair<QString, QVariant>> &Items, bool AllChecked, QWidget *Parent)
{
    TfAddList dlg(Parent);
    for (const auto &it : Items) {
        // Passing the list as parent appends the item and makes the list its owner, so nothing is
        // deleted by hand.
        auto *item = new QListWidgetItem(it.first, dlg.CheckList);
        item->setData(Qt::UserRole, it.second);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(AllChecked ? Qt::Checked : Qt::Unchecked);
    }
    const bool ok = dlg.exec() == QDialog::Accepted;
    QList<std::pair<QString, QVariant>> out;
    if (ok)
        for (int i = 0; i < dlg.CheckList->count(); ++i) {
            QListWidgetItem *item = dlg.CheckList->item(i);
            if (item->checkState() == Qt::Checked)
                out.append({item->text(), item->data(Qt::UserRole)});
        }
    // Also runs after a cancel, when out is empty. A caller that still needs the original lines
    // must keep a copy.
    Items = out;
    return ok;
}

bool TfAddList::SelectStrings(QStringList &Strings, const QString &Checked, QWidget *Parent)
{
    TfAddList dlg(Parent);
    // The parts are compared whole, with case and without trimming: "a,b" pre-checks a and b,
    // while "a, b" pre-checks a and looks for " b".
    const QStringList pre = Checked.split(QLatin1Char(','));
    for (const QString &s : Strings) {
        auto *item = new QListWidgetItem(s, dlg.CheckList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(pre.contains(s) ? Qt::Checked : Qt::Unchecked);
    }
    const bool ok = dlg.exec() == QDialog::Accepted;
    QStringList out;
    if (ok)
        for (int i = 0; i < dlg.CheckList->count(); ++i)
            if (dlg.CheckList->item(i)->checkState() == Qt::Checked)
                out << dlg.CheckList->item(i)->text();
    Strings = out;
    return ok;
}

// ------------------------------------------------------------ tree of named values

TfmTreeSelectDlg::TfmTreeSelectDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmTreeSelectDlg"));
    setWindowTitle(QStringLiteral("Перетащите выбранный элемент в окно редактора"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *l = new QVBoxLayout(this);
    btnSelect = new QToolButton(this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setText(QStringLiteral("Выбрать элемент"));
    btnSelect->setToolButtonStyle(Qt::ToolButtonTextOnly);
    l->addWidget(btnSelect);
    auto *split = new QSplitter(Qt::Vertical, this);
    TreeView = new QTreeWidget(split);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting makes the order of the nodes differ from that of Values, which is why BuildTree
    // stores each line's index in its node.
    TreeView->setSortingEnabled(true);
    TreeView->sortByColumn(0, Qt::AscendingOrder);
    TreeView->setDragEnabled(true);
    TreeView->setDragDropMode(QAbstractItemView::DragOnly);
    SQLMemo = new QPlainTextEdit(split);
    SQLMemo->setObjectName(QStringLiteral("SQLMemo"));
    SQLMemo->setReadOnly(true);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    l->addWidget(split, 1);
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) {
        // There is no current item once the tree is emptied, so the memo is cleared too.
        if (!n) {
            SQLMemo->clear();
            return;
        }
        const int i = n->data(0, Qt::UserRole).toInt();
        const QString line = Values.value(i);
        // Cuts at the first "=" only, so "A=x=y" shows "x=y". A line without "=" is shown whole,
        // because indexOf gives -1 and mid starts at 0.
        SQLMemo->setPlainText(line.mid(line.indexOf(QLatin1Char('=')) + 1));
    });
    connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { select(); });
    connect(btnSelect, &QToolButton::clicked, this, [this] { select(); });
    resize(360, 420);
}

// Refills Values but does not touch the tree. BuildTree skips a tree that has nodes, so load
// before the first show, or clear TreeView before building again. The data set's cursor is moved
// to the end.
void TfmTreeSelectDlg::LoadValues(TDataSet *DataSet, const QString &NameColumn, const QString &ValueColumn)
{
    Values.clear();
    if (!DataSet)
        return;
    // Maps a name to its index in Values, so a repeated name replaces its line in place: rows
    // (A,1), (B,2), (A,3) give "A=3", "B=2".
    QHash<QString, int> at;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        const QString name = DataSet->FieldByName(NameColumn)->AsString();
        // The name is later read back as the text before the first "=", so it must not contain
        // that character itself.
        const QString line = name + QLatin1Char('=') + DataSet->FieldByName(ValueColumn)->AsString();
        const auto it = at.constFind(name);
        if (it != at.constEnd()) {
            Values[*it] = line;
        } else {
            at.insert(name, int(Values.size()));
            Values << line;
        }
    }
}

// Reads the current node and not the selection; empty when there is none.
QString TfmTreeSelectDlg::GetSelectedName() const
{
    QTreeWidgetItem *n = TreeView->currentItem();
    return n ? n->text(0) : QString();
}

void TfmTreeSelectDlg::BuildTree()
{
    // showEvent calls this on each show, and without the check every reopening would add the nodes
    // again.
    if (TreeView->topLevelItemCount() > 0)
        return;
    for (int i = 0; i < Values.size(); ++i) {
        auto *n = new QTreeWidgetItem(TreeView);
        n->setText(0, Values.at(i).section(QLatin1Char('='), 0, 0));
        // The index points into Values, so Values must not be reordered or shortened while the
        // nodes exist.
        n->setData(0, Qt::UserRole, i);
        n->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    }
}

void TfmTreeSelectDlg::showEvent(QShowEvent *e)
{
    BuildTree();
    QDialog::showEvent(e);
}

// Shared by the button and the double click. The dialog stays open and nothing checks that a node
// is current, so a handler asking GetSelectedName must allow for an empty name.
void TfmTreeSelectDlg::select()
{
    if (OnSelect)
        OnSelect(this);
}

// ------------------------------------------------------------ drag source

TIDListManager &TIDListManager::Instance()
{
    // Created on the first call and shared by later ones; the language makes this initialisation
    // thread-safe.
    static TIDListManager m;
    return m;
}

// The caller owns the returned object until it is handed on, as StartDrag does with QDrag. Lines
// "A=1" and "B=2" give the text "A\nB" and, under IDListMimeType, "A=1\nB=2" in UTF-8.
QMimeData *TIDListManager::MakeMimeData(const QStringList &NameValueLines) const
{
    auto *d = new QMimeData;
    QStringList names;
    for (const QString &l : NameValueLines)
        names << l.section(QLatin1Char('='), 0, 0);
    d->setText(names.join(QLatin1Char('\n')));
    d->setData(IDListMimeType, NameValueLines.join(QLatin1Char('\n')).toUtf8());
    return d;
}

Qt::DropAction TIDListManager::StartDrag(QWidget *Source, const QStringList &NameValueLines) const
{
    // QDrag has to live on the heap, as Qt deletes it once the drag is over.
    auto *drag = new QDrag(Source);
    drag->setMimeData(MakeMimeData(NameValueLines));
    // Blocks until the drop or a cancel; a cancelled drag gives Qt::IgnoreAction.
    return drag->exec(Qt::CopyAction);
}

// ------------------------------------------------------------ rich text

TTextDocumentItems::TTextDocumentItems(const QTextDocument *Doc)
{
    if (!Doc)
        return;
    // Takes a snapshot: later edits of the document do not show in the items, and the document
    // need not outlive the constructor.
    for (QTextBlock b = Doc->begin(); b.isValid(); b = b.next()) {
        // True until the block yields its first item. If still true after the fragments, the block
        // was empty and gets one empty text item, which preserves the blank line in the plain
        // text.
        bool first = true;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            // Line breaks inside a paragraph start new items on a new line.
            const QStringList parts = f.text().split(QChar::LineSeparator);
            for (int i = 0; i < parts.size(); ++i) {
                // Qt puts this character where an embedded object such as an image stands. Such a
                // part becomes a non-text item with empty text.
                const bool object = parts.at(i) == QString(QChar::ObjectReplacementCharacter);
                // Parts after the first follow a line separator and so start a line. A paragraph
                // with "a", separator, "b" in one fragment gives "a" and "b", both on new lines; a
                // second fragment "c" then continues the line of "b".
                items_.append({object ? QString() : parts.at(i), first || i > 0, !object});
                first = false;
            }
        }
        if (first) // an empty paragraph
            items_.append({QString(), true, true});
    }
}

// Like the two accessors below, needs an Index from 0 to ItemCount() - 1, since at() does not
// accept others.
bool TTextDocumentItems::IsTextItem(int Index) const { return items_.at(Index).isText; }
QString TTextDocumentItems::ItemText(int Index) const { return items_.at(Index).text; }
bool TTextDocumentItems::StartsNewLine(int Index) const { return items_.at(Index).newLine; }
// Embedded objects have no text form here, so RichDocumentPlainText adds nothing for them.
bool TTextDocumentItems::ItemTextForm(int, QString &) const { return false; }

QString RichDocumentPlainText(const IRichDocument *Doc)
{
    if (!Doc || Doc->ItemCount() == 0)
        return QString();
    const auto itemText = [Doc](int i) {
        if (Doc->IsTextItem(i))
            return Doc->ItemText(i);
        QString t;
        return Doc->ItemTextForm(i, t) ? t : QString();
    };
    // The first item is added outside the loop so that its new-line flag is ignored; otherwise the
    // text would begin with a line break. Items "a" (new line), "b", "c" (new line) give
    // "ab\r\nc".
    QString out = itemText(0);
    for (int i = 1; i < Doc->ItemCount(); ++i) {
        // The break depends on the flag alone, so an empty item or an object without text still
        // ends the previous line.
        if (Doc->StartsNewLine(i))
            out += QStringLiteral("\r\n");
        out += itemText(i);
    }
    return out;
}

QString RichTextEditPlainText(const IRichTextEdit *Edit)
{
    if (!Edit)
        return QString();
    // An existing document wins even when it is empty; the RTF is read only when the editor has no
    // document.
    if (const IRichDocument *d = Edit->RichDocument())
        return RichDocumentPlainText(d);
    const QString rtf = Edit->RtfText();
    return rtf.isEmpty() ? QString() : RtfToPlainText(rtf);
}

namespace smalldialogs_cpp {
// A template because QPlainTextEdit and QTextEdit have no common base offering textCursor().
template <class Edit>
void insertAtCaret(Edit *memo, const QString &text)
{
    if (!memo)
        return;
    QTextCursor c = memo->textCursor();
    // A caret at 0 without a selection is taken as a memo not yet clicked into, so the text is
    // appended. In "abc", inserting "X" gives "abcX" from position 0 but "aXbc" from position 1.
    if (c.position() == 0 && !c.hasSelection())
        c.movePosition(QTextCursor::End);
    // Replaces the selection, if there is one.
    c.insertText(text);
    c.clearSelection();
    // textCursor() returns a copy, so the widget's own caret moves only when the cursor is set
    // back.
    memo->setTextCursor(c);
}
} // namespace smalldialogs_cpp

void InsertTextAtCaret(QPlainTextEdit *Memo, const QString &Text) { smalldialogs_cpp::insertAtCaret(Memo, Text); }
void InsertTextAtCaret(QTextEdit *Memo, const QString &Text) { smalldialogs_cpp::insertAtCaret(Memo, Text); }

// ------------------------------------------------------------ about box

QString ProgramVersionText()
{
    // A version text set in the environment takes precedence over the numbers compiled in.
    const QString t = KrnEnv().VersionText;
    if (!t.isEmpty())
        return t;
    quint32 ma = 0, mi = 0, re = 0, bu = 0;
    GetCompiledVersion(ma, mi, re, bu);
    // Numbers 2, 5, 1 and 130 give "Version 2.5.1 (B130)".
    return QStringLiteral("Version %1.%2.%3 (B%4)")
        .arg(QString::number(ma), QString::number(mi), QString::number(re), QString::number(bu));
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    auto *l = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // Falls back to a standard icon so the label is not blank when the application has set none.
    const QIcon icon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                           : QApplication::windowIcon();
    ProgramIcon->setPixmap(icon.pixmap(48, 48));
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    ProductName = new QLabel(this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    const QString title = KrnEnv().ApplicationTitle;
    ProductName->setText(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    QFont f = ProductName->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    ProductName->setFont(f);
    Version = new QLabel(ProgramVersionText(), this);
    Version->setObjectName(QStringLiteral("Version"));
    texts->addWidget(ProductName);
    texts->addWidget(Version);
    texts->addSpacing(8);
    const QStringList contacts{QStringLiteral("Служба поддержки"), QStringLiteral("Телефон: +7 (000) 000-00-00"),
                               QStringLiteral("Эл. почта: support@example.org"),
                               QStringLiteral("Сайт: https://www.example.org")};
    for (const QString &c : contacts) {
        auto *lab = new QLabel(c, this);
        // Lets the user select and copy a contact line, which a plain label does not allow.
        lab->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Contacts << lab;
        texts->addWidget(lab);
    }
    top->addLayout(texts, 1);
    l->addLayout(top);
    auto *bl = new QHBoxLayout;
    bl->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    bl->addWidget(OKButton);
    bl->addStretch(1);
    l->addLayout(bl);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowAboutBox(const QString &Caption, QWidget *Parent)
{
    // Without a parent the active window is used, so that the modal box belongs to the window the
    // user is in.
    TAboutBox box(Parent ? Parent : QApplication::activeWindow());
    box.setWindowTitle(Caption);
    box.exec();
}
