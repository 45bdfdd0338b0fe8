#pragma once
// TfProtoMain: the base of a program's main window.  It owns the hooks the
// list windows, record editors, lookups and document data modules reach
// through the one process-wide main form (ProtoMain()):
//   - opening lists of tables and documents, finding an open one again and
//     bringing it to the front (CreateListForm, ActivateOpenList);
//   - the record editor class of a table and whether a record may be opened
//     (GetEditorClassFor, GetLookupEditorClass, CanOpenRecord);
//   - whether an operation is allowed on a table (CheckTableRight);
//   - how database errors become user messages (GetErrorText);
//   - context help, the window menu and the main menu.
// A host program derives its main form from TfProtoMain and overrides the
// hooks; every hook has a default.  Programs without a main form leave
// ProtoMain() empty.
//
// Messages meant for the client program's main window go through the host
// hooks (ProtoMainHostHooks); without a host they are not sent.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <exception>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QPoint;
class TDataSet;
class TDBAccess;
class TDBCache;
class TDBRequest;
class TField;
class TLC;

// ------------------------------------------------------------ flags, kinds

// The flags of the list-opening hooks (a 16-bit set).
using TOpenListFlags = quint16;
namespace OpenListFlag {
// Create the list but do not show it.
constexpr TOpenListFlags NoShow = 0x0001;
// The list's second creation flag (a document list hides its query and
// template menus under it).
constexpr TOpenListFlags Second = 0x0002;
// Always a new list (no reuse of an open one).
constexpr TOpenListFlags AlwaysNew = 0x0004;
// A document may ask to be shown modally (its parameters say SHOW_MODAL).
constexpr TOpenListFlags MayBeModal = 0x0008;
// No owner: the list hides instead of freeing itself on close.
constexpr TOpenListFlags NoOwner = 0x0010;
// Every rights question of the list answers yes.
constexpr TOpenListFlags NoRightsCheck = 0x0020;
// Registered in, and looked up from, the open-list registry under the
// current document key.
constexpr TOpenListFlags Registered = 0x0040;
// Rows are loaded in one go, not in packets.
constexpr TOpenListFlags LoadWhole = 0x0080;
// Set by the lookup chooser; no default operation tests it.
constexpr TOpenListFlags Chooser = 0x0100;
// Shown modally.
constexpr TOpenListFlags Modal = 0x0200;
} // namespace OpenListFlag

// List kinds: 1 tree list, 2 document list, any other value the plain list.
namespace ListKind {
constexpr int Plain = 0;
constexpr int Tree = 1;
constexpr int Document = 2;
} // namespace ListKind

// Rights operations of CheckTableRight (bit numbers of the rights set).
namespace TableRight {
constexpr int View = 0;
constexpr int Edit = 1;
constexpr int Insert = 2;
constexpr int Delete = 3;
} // namespace TableRight


// The parameters a statistic report's drill-down gives a document: its
// option lines (a line "SHOW_MODAL" after the first asks for a modal list)
// and its values, kept on the document data module as "OpenParams".
struct TDocumentOpenParams {
    QStringList Options;
    QVariantMap Values;
};

// The drill-down handler of grid reports: an operation of the host's main
// form (OpenDocumentByName's arguments) bound to that form.  The main-form
// base sets it when it is created and clears it when it goes; the
// statistic reports read it.  Empty in a program without such a main form.
struct TGridReportDrilldownHandler {
    QPointer<QObject> Object;
    std::function<void(const QString &Name, const QString &BaseTable, const QString &Title, bool Shared,
                       const TDocumentOpenParams *Params)>
        Code;
};
TGridReportDrilldownHandler &GridReportDrilldownHandler();

// ------------------------------------------------------------ data module

// The data module of a list over one table (OpenTableList): one cache on a
// request "from <TableName>" over the default access.
class TSingleTableDataModule : public TDBData
{
    ORV_COMPONENT_CLASS(TSingleTableDataModule, TDBData)
public:
    explicit TSingleTableDataModule(QObject *Owner = nullptr);
    QString TableName;
    // The document name "<module's document name>_<TableName>".
    QString GetDocumentName(const QString &Name = QString()) const override;

protected:
    void FormCreate() override;
};

// ------------------------------------------------------------ main form

// Made through the form factory (CreateForm), whose FormCreate makes it the
// main form and installs its hooks; destroying it removes them.
class TfProtoMain : public TForm, public IListMainForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfProtoMain, TForm)
public:
    explicit TfProtoMain(QWidget *Owner = nullptr);
    ~TfProtoMain() override;

    // ---- virtual operations (the hooks)
    virtual int TranslateValue(int Value) { return Value; }
    // OpenDocument(Name + ".ini", FindNamedListFormClass(ListFormClassName),
    // Caption, 0x0008 without Params, else 0x020C, Params).
    virtual TDBListForm *OpenDocumentByName(const QString &Name, const QString &ListFormClassName,
                                            const QString &Caption, bool Shared,
                                            const TDocumentOpenParams *Params);
    // Form loses its frame and becomes a child of Parent at Rect; returns
    // its previous parent.
    virtual QWidget *EmbedForm(QWidget *Form, QWidget *Parent, const QRect &Rect);
    // The server's reference, duplicate-key and custom-message errors made
    // readable; true when E carried one of them.
    virtual bool HandleOleError(const std::exception &E, QString &Text);
    virtual void ShowConstraintError(QString &Text);
    virtual void HandleDBError(const std::exception &E, int ErrorNumber, QString &Text);
    // Opens the help file of the active window (its property "HelpFile",
    // else the application's property "HelpFile"), beside the program.
    virtual bool ShowContextHelp(quint16 Command, int Data, bool &CallHelp);
    void GetLinkVTSIniName(QString &FileName) override;
    bool IsAdministrator() override;
    virtual void ReassignDocumentName(const QString &Name, TOrvClass ListFormClass, QString &NewName);
    virtual TDBListForm *OpenDocument(const QString &Name, TOrvClass ListFormClass, const QString &Caption,
                                      TOpenListFlags Flags, const TDocumentOpenParams *Params = nullptr);
    virtual TDBListForm *OpenTreeList(TOrvClass DataModuleClass, TOrvClass ListFormClass, const QString &Caption,
                                      TOpenListFlags Flags);
    virtual TDBListForm *OpenListFor(QWidget *Parent, const QString &Name, TDBRequest *Request,
                                     TOrvClass ListFormClass, TOpenListFlags Flags);
    // A document list embedded in Parent (by document Name, else over a
    // copy of Request).
    virtual TDBListForm *OpenListForm(QWidget *Parent, const QString &Name, TDBRequest *Request,
                                      TOrvClass ListFormClass, const QString &ListName, TOpenListFlags Flags);
    virtual TDBListForm *OpenListOfKind(TOrvClass DataModuleClass, TOrvClass ListFormClass, int Kind,
                                        const QString &Caption, TOpenListFlags Flags);
    // Brings an open list of DataModuleClass to the front and answers
    // nullptr (unless AlwaysNew), else creates the list (the kind's class
    // when ListFormClass is nullptr) and shows it as Flags say.
    virtual TDBListForm *CreateListForm(TOrvClass DataModuleClass, TOrvClass ListFormClass, int Kind,
                                        const QString &Caption, const QString &ListName, TOpenListFlags Flags);
    virtual TDBListForm *OpenTableList(const QString &TableName, TOrvClass ListFormClass, const QString &Caption,
                                       TOpenListFlags Flags);
    virtual void GetFieldDisplayValue(TDBCache *Cache, TDataSet *Source, const QString &FieldName, QString &Text);
    // Operation 0 view, 1 edit, 2 insert, 3 delete on the data set's table.
    virtual bool CheckTableRight(TDataSet *DataSet, int Operation, QObject *Form);
    // Mode 0 view, 1 edit of record Key; Requester is the editor being
    // opened or the lookup whose record is opened.
    virtual bool CanOpenRecord(const QString &TableName, int Mode, int Key, QObject *Requester);
    // An editor class for one opening (nullptr: the registry's).  From a
    // list: its cache, mode 1 view, 2 edit, 3 new, no table, key 0; from a
    // lookup: no cache, mode 1, the search table and the key.
    TOrvClass GetLookupEditorClass(TDBCache *Cache, int Mode, const QString &TableName, qint64 Key) override;
    virtual TOrvClass GetEditorClassFor(const QString &TableName, QObject *Context);
    virtual void FreeOpenListRegistry();

    // ---- other operations
    // Text becomes the user's message for E (see HandleOleError; a key
    // violation of a grid's client data set names the duplicated values).
    void GetErrorText(QObject *Sender, const std::exception &E, QString &Text) override;
    // Shows the error dialog with GetErrorText.
    void ApplicationException(QObject *Sender, const std::exception &E);
    // The window list (list windows, record editors and report windows
    // other than the active one, numbered from 1) into Menu; answers the
    // number of items.
    int BuildWindowMenu(QMenu *Menu);
    // The visible enabled part of the main menu, with "Minimize" on top.
    void CopyMainMenu(QMenu *Menu);
    void PopupWindowMenu(const QPoint &Point);
    // The window menu under the button's window (34 pixels below its
    // client area's top-left corner).
    void ShowWindowMenuAtButton(QObject *Sender);
    // The combined menu: the window list, a separator, the main menu.
    void RebuildCombinedMenu();
    void BuildReportMenu();
    void RebuildReportMenu();
    // The statistic report list (Batches: the query batches) brought to
    // the front or created.
    void ShowReportList(bool Batches);
    // The report-link entries of the statistics menu (caption;flag;file).
    QStringList ReportEntries() const { return reportEntries_; }

    // ---- IListMainForm
    TDBData *PendingDataModule() override;
    QMenu *MainMenu() override { return mMain; }
    void WindowButtonClick(TDBListForm *List) override;
    bool CheckTableRight(TDBCache *Cache, int Operation, TDBListForm *List) override;
    bool IsVisible() const override { return isVisible(); }

    // ---- components
    QMenuBar *MainMenuBar;
    QMenu *mmBase, *mStat, *mmHelp;
    QAction *NL, *mRepl, *NL1, *Exit1, *mStatList, *mQueryBatches, *mmAbout;
    // The window list, the copy of the main menu, both together.
    QMenu *mWind, *mMain, *mComb;
    TLC *LC1, *RepLC, *lcDBErrors;

    // ---- handlers
    void mCombPopup() { RebuildCombinedMenu(); }
    void mmCloseClick() { close(); }
    void Exit1Click() { close(); }
    void mmAboutClick(QAction *Item);
    void mStatListClick() { ShowReportList(false); }
    void mQueryBatchesClick() { ShowReportList(true); }
    void mReplClick();

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // Every other window that can refuse closing is asked; the first that
    // refuses comes to the front.
    virtual bool FormCloseQuery();

private:
    void keyViolationText(QObject *Sender, QString &Text);
    void referenceErrorText(QString &Text);
    QStringList reportEntries_;
    int defaultReportCount_ = 0;
    bool reportsLoaded_ = false;
    QList<QPointer<QAction>> reportItems_;
    QPointer<QWidget> reportList_, batchList_;
    TDBAccess *iconsAccess_ = nullptr;
};

// The main form (nullptr when the program has none).
TfProtoMain *ProtoMain();

// ------------------------------------------------------------ free operations

// 1 the tree list, 2 the document list, else the plain list (the classes
// as registered with the form factory; nullptr when not registered).
TOrvClass GetDefaultListFormClass(int Kind);
// The first top-level list window (no parent, with a data module, not
// exclusive) whose data module is of exactly DataModuleClass, or, with no
// class, whose document file is the current document key; a disabled or
// hidden one gives way to its topmost record editor.  Brought to the front:
// true.
bool ActivateOpenList(TOrvClass DataModuleClass);
// Restored if minimized, shown, raised and focused.
void ShowAndFocusForm(QWidget *Form);
// The named list-form classes the host program registers.
void RegisterNamedListFormClass(const QString &Name, TOrvClass ListFormClass);
TOrvClass FindNamedListFormClass(const QString &Name);
// The report window classes the window menu lists besides list windows and
// record editors (filled by the host).
void RegisterReportWindowClass(TOrvClass FormClass);
bool IsReportWindowClass(TOrvClass FormClass);
// A lookup-list field of a cache, or a boolean field.
bool IsChoiceField(TField *Field);
// The shared documents folder followed by the document last opened by name.
QString &CurrentDocumentKey();
// Registers the main form's classes with the form factory (start-up).
void InstallProtoMain();
// The whole registration of the main form's hooks with the list windows,
// the editor registry and the document data modules (FormCreate runs it;
// ProtoMain() nullptr removes them).
void InstallProtoMainHooks(TfProtoMain *Main);
