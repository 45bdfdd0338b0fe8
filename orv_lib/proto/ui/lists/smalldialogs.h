#pragma once
// Small dialogs and helpers shared by the list and editor forms: a
// validated input box, colour and font pickers, the folder picker, a
// check-list chooser, the tree of named values to drag from, the drag
// source of named values, the plain text of a rich-text document, text
// insertion into memos and the about box.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <utility>

class QLabel;
class QListWidget;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QTextDocument;
class QTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSet;

// ------------------------------------------------------------ input box

// Asks whether a value may be taken; may change the value shown again.
using TInputValidator = std::function<bool(QString &Value)>;
// The input box: Cancel gives false; OK gives true when there is no
// validator or it accepts the value, else the box shows again with the
// value as the validator left it.
bool InputQueryValidated(const QString &Caption, const QString &Prompt, QString &Value,
                         const TInputValidator &Validator = nullptr, QWidget *Parent = nullptr);

// ------------------------------------------------------------ colour, font

// The colour dialog starting at Color ($00BBGGRR); the chosen colour, or
// Color when cancelled.
quint32 PickColor(quint32 Color, QWidget *Parent = nullptr);
// The font dialog starting from a copy of Font; on OK the choice is copied
// back (true).
bool PickFont(QFont &Font, QWidget *Parent = nullptr);

// ------------------------------------------------------------ folder picker

enum TBFFOption {
    bfffBrowseForComputer, bfffBrowseForPrinter, bfffDontGoBelowDomain, bfffReturnFSAncestors,
    bfffReturnOnlyFSDirs, bfffStatusText, bfffEditBox, bfffBrowseIncludeFiles
};
using TBFFOptions = quint32;
constexpr TBFFOptions BffOpt(TBFFOption o) { return TBFFOptions(1u) << o; }

// Folders the picker may start in; every special folder but bffsCustom is
// a standard location where the platform has one (else the home folder).
enum TBFFFolder {
    bffsDesktop, bffsInternet, bffsPrograms, bffsControls, bffsPrinters, bffsPersonal, bffsFavorites, bffsStartup,
    bffsRecent, bffsSendTo, bffsBitBucket, bffsStartMenu, bffsDesktopDirectory, bffsDrives, bffsNetwork,
    bffsNethood, bffsFonts, bffsTemplates, bffsCommonStartMenu, bffsCommonPrograms, bffsCommonStartup,
    bffsCommonDesktopDirectory, bffsAppData, bffsPrinthood, bffsAltStartup, bffsCommonFavorites,
    bffsInternetCache, bffsCookies, bffsHistory, bffsCommonAppData, bffsCustom
};
enum TBFFPosition { bffpDesigned, bffpCenter, bffpDefault };

// The shell's numbers of the special folders and browse flags (kept for
// stored settings that carry them).
int BffFolderShellNumber(TBFFFolder Folder);
quint32 BffOptionsShellFlags(TBFFOptions Options);

class TBrowseForFolderDialog : public QObject
{
    Q_OBJECT
public:
    explicit TBrowseForFolderDialog(QObject *owner = nullptr);

    QString Title;
    // Shown under the title when bfffStatusText is on.
    QString StatusText;
    TBFFOptions Options = BffOpt(bfffReturnOnlyFSDirs);
    TBFFPosition Position = bffpCenter;
    int PositionX = 0, PositionY = 0;
    bool EnableOK = true;
    // On every change of the chosen folder: its path, the OK state and the
    // status text, both changeable.
    std::function<void(TBrowseForFolderDialog *Sender, const QString &Path, bool &EnableOK, QString &StatusText)>
        OnChange;

    TBFFFolder RootFolder() const { return rootFolder_; }
    void SetRootFolder(TBFFFolder value);
    QString RootPath() const { return rootPath_; }
    void SetRootPath(const QString &value);
    TBFFFolder CurrentFolder() const { return currentFolder_; }
    void SetCurrentFolder(TBFFFolder value);
    QString CurrentPath() const { return currentPath_; }
    void SetCurrentPath(const QString &value);
    // After a run: the chosen folder's name.  ImageIndex stays -1 (no
    // shell image list here).
    QString DisplayName;
    int ImageIndex = -1;

    // The folder a special folder stands for.
    static QString SpecialFolderPath(TBFFFolder Folder);
    // The folder shown first (current, else root).
    QString StartPath() const;

    bool Execute(QWidget *Parent = nullptr);

private:
    TBFFFolder rootFolder_ = bffsDesktop, currentFolder_ = bffsDesktop;
    QString rootPath_, currentPath_;
};

// ------------------------------------------------------------ check list

class TfAddList : public QDialog
{
    Q_OBJECT
public:
    explicit TfAddList(QWidget *parent = nullptr);

    QListWidget *CheckList;
    QPushButton *bApply, *bCancel;
    QMenu *PopupMenu;
    QAction *mInvCheckAll, *mInvUnCheckAll;

    void CheckAll(bool Checked);

    // Lines with their objects; on OK Items holds the checked lines in
    // order (true), else it is emptied (false).
    static bool SelectItems(QList<std::pair<QString, QVariant>> &Items, bool AllChecked, QWidget *Parent = nullptr);
    // The same over plain strings, pre-checking those in the comma list.
    static bool SelectStrings(QStringList &Strings, const QString &Checked, QWidget *Parent = nullptr);
};

// ------------------------------------------------------------ tree of named values

class TfmTreeSelectDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TfmTreeSelectDlg(QWidget *parent = nullptr);

    QTreeWidget *TreeView;
    QToolButton *btnSelect;
    QPlainTextEdit *SQLMemo;
    // name=value lines.
    QStringList Values;
    std::function<void(TfmTreeSelectDlg *Sender)> OnSelect;

    // The lines from all rows (a later equal name overwrites).
    void LoadValues(TDataSet *DataSet, const QString &NameColumn, const QString &ValueColumn);
    QString GetSelectedName() const;
    // One root node per name when the tree is empty.
    void BuildTree();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void select();
};

// ------------------------------------------------------------ drag source

// The drag source of named values: one process-wide instance.  A drag
// carries the names as text (one a line) and the name=value lines under
// IDListMimeType.
class TIDListManager
{
public:
    static TIDListManager &Instance();
    static inline const QString IDListMimeType = QStringLiteral("application/x-orv-idlist");
    QMimeData *MakeMimeData(const QStringList &NameValueLines) const;
    // Starts a copy drag from Source; the drop action taken.
    Qt::DropAction StartDrag(QWidget *Source, const QStringList &NameValueLines) const;
};

// ------------------------------------------------------------ rich text

// A rich-text document as a list of items: text items and others that may
// or may not give a text form.  The rich-text editor fills it.
class IRichDocument
{
public:
    virtual ~IRichDocument() = default;
    virtual int ItemCount() const = 0;
    virtual bool IsTextItem(int Index) const = 0;
    virtual QString ItemText(int Index) const = 0;
    // Whether the item starts a new line (a paragraph start or a break).
    virtual bool StartsNewLine(int Index) const = 0;
    // The text form of a non-text item, false when it has none.
    virtual bool ItemTextForm(int Index, QString &Text) const = 0;
};

// The data-aware rich editor as these helpers see it: its document, or
// else its content as RTF.
class IRichTextEdit
{
public:
    virtual ~IRichTextEdit() = default;
    virtual IRichDocument *RichDocument() const = 0;
    virtual QString RtfText() const = 0;
};

// A document over a QTextDocument: one text item per block fragment, the
// first fragment of each block starting a new line.
class TTextDocumentItems : public IRichDocument
{
public:
    explicit TTextDocumentItems(const QTextDocument *Doc);
    int ItemCount() const override { return int(items_.size()); }
    bool IsTextItem(int Index) const override;
    QString ItemText(int Index) const override;
    bool StartsNewLine(int Index) const override;
    bool ItemTextForm(int Index, QString &Text) const override;

private:
    struct Item {
        QString text;
        bool newLine;
        bool isText;
    };
    QList<Item> items_;
};

QString RichDocumentPlainText(const IRichDocument *Doc);
// The document's text, or the plain text of the editor's RTF.
QString RichTextEditPlainText(const IRichTextEdit *Edit);

// Inserts Text at the caret (a caret at 0: at the end); nothing selected
// afterwards, the caret after the text.
void InsertTextAtCaret(QPlainTextEdit *Memo, const QString &Text);
void InsertTextAtCaret(QTextEdit *Memo, const QString &Text);

// ------------------------------------------------------------ about box

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    QLabel *ProgramIcon, *ProductName, *Version;
    QList<QLabel *> Contacts;
    QPushButton *OKButton;
};

// The text of the running program's version.
QString ProgramVersionText();
void ShowAboutBox(const QString &Caption, QWidget *Parent = nullptr);
