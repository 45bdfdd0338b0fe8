#pragma once
// What the windows of the lists, the record editors and the documents ask
// of the program they run in, in one place: the main form as they see it
// (IListMainForm, which the main form registers) and the hook sets the
// main form and the client program fill.  The windows read them; the
// classes of the windows are only named here.

#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/proto/ui/panels/reportviewer.h"

#include <QtCore/QString>

#include <exception>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;
class TDataSet;
class TDBCache;
class TDBData;
class TDBDocForm;
class TDBListForm;
class TField;
class TLC;
class TfProtoMain;

// ------------------------------------------------------------ main form

// What a list window asks of the program's main form; the main form
// registers itself with SetListMainForm.  Rights operations: 0 view,
// 1 edit, 2 insert, 3 delete.
class IListMainForm
{
public:
    virtual ~IListMainForm() = default;
    // The document data module being opened by the main form (taken by a
    // list created without a data-module factory); nullptr when none.
    virtual TDBData *PendingDataModule() = 0;
    // The main menu the window button drops down (nullptr: none).
    virtual QMenu *MainMenu() = 0;
    // The window button's click.
    virtual void WindowButtonClick(TDBListForm *List) = 0;
    virtual bool CheckTableRight(TDBCache *Cache, int Operation, TDBListForm *List) = 0;
    // The main window is shown.
    virtual bool IsVisible() const = 0;
    // The linked-report callbacks a list's report viewer gets when the list
    // is shown (by default the report links' own).
    virtual TAddLinkedReportItems LinkedReportItems();
    virtual TLinkReportsDialog LinkReportsDialog();
    // The record editor class for one opening from the list (mode 1 view,
    // 2 edit, 3 new; no table, key 0); nullptr: the usual one.
    virtual TOrvClass GetLookupEditorClass(TDBCache *, int, const QString &, qint64) { return nullptr; }
    // The user is an administrator (by default the default connection's
    // flag).
    virtual bool IsAdministrator();
    // The report links' file (by default left as given: the file beside
    // the settings).
    virtual void GetLinkVTSIniName(QString &) {}
    // Text becomes the user's message for E (by default the exception's
    // own message).
    virtual void GetErrorText(QObject *Sender, const std::exception &E, QString &Text);
};
void SetListMainForm(IListMainForm *MainForm);
// nullptr when the program has no main form.
IListMainForm *ListMainForm();
// The main form's report-menu texts (its RepLC; none without a main form).
// A report viewer captions its link entries with texts 3 and 4 when the
// table holds more than three.
void SetReportMenuTexts(TLC *Texts);
TLC *ReportMenuTexts();
// The main form's answer when there is one, else the default connection's
// flag.
bool IsAdministrator();
// The user's message for an exception: the main form's GetErrorText, or
// the exception's own message without a main form.
QString ProtoMainErrorText(QObject *Sender, const std::exception &E);

// ------------------------------------------------------------ main form's hooks

// What the host program supplies; each empty by default.
struct TProtoMainHostHooks {
    // The rights callback of CheckTableRight: the set of allowed operations
    // on the data set's table (bit N allows operation N, N 0 to 7).
    std::function<quint8(TDataSet *DataSet, QObject *Form)> TableRights;
    // A message for the client program's main window (6024 open a linked
    // record, 6053 open a schedule entry) with its two numbers; answers
    // whether a window took it.
    std::function<bool(int Message, qint64 WParam, qint64 LParam)> PostToClientMain;
    // The system's settings changed (the printers list is refreshed before).
    std::function<void()> SettingsChanged;
    // Opens a help file (or a document) through the desktop; answers the
    // shell's result code (above 32: success).  Empty: the shell-open helper.
    std::function<int(const QString &FileName)> OpenHelpFile;
    // The statistic report list window (Batches: the query batches), made
    // for the main form; nullptr: none.
    std::function<QWidget *(bool Batches, TfProtoMain *Main)> CreateReportList;
    // Runs a default report or batch entry of the statistics menu
    // ("caption;flag;file").
    std::function<void(const QString &Entry)> RunReportLink;
    std::function<void(const QString &Entry)> RunBatchLink;
    // Shift+Scroll Lock: the language store editor for the current language
    // (empty: the localization's editor, ShowLangStoreEditor).
    std::function<void()> EditLanguageStore;
    // The text of the main form's localized constant 74 (a statistic report
    // refused); empty: none.
    QString StatReportRefusedText;
};
TProtoMainHostHooks &ProtoMainHostHooks();

// ------------------------------------------------------------ record editors

// The process-wide switches and hooks of the record editors; the program
// fills them, nothing in the framework does.
struct TDBEditFormHooks {
    // Receives the access-denied message; empty: raise EDBKernelError.
    std::function<void(const QString &Message)> AccessDenied;
    // Table rights (operation 0 view, 1 edit, 2 insert); empty: allowed.
    std::function<bool(TDBCache *Cache, int Operation, QWidget *Form)> CheckTableRight;
    // Answers whether the record (DataSet) may take a master's value through
    // a pair of links to the same table; each link named TABLE.FIELD by the
    // table holding its field (the master's, the record's); empty: no.
    std::function<bool(const QString &MasterLink, const QString &DetailLink, TDataSet *DataSet, TDataSet *Master)>
        FieldRight;
    bool ForbidNewAndEdit = false;
    // Saves first check that the session is still registered.
    bool CheckSessionBeforeSave = false;
};
TDBEditFormHooks &DBEditFormHooks();

// What the main form answers about records (each empty: no answer, the
// record may be opened).
struct TRecordEditorMainHooks {
    // An editor class for the table in this context (nullptr: none).
    std::function<TOrvClass(const QString &TableName, QObject *Context)> GetEditorClassFor;
    // Operation 0 view, 1 edit of record Id (0 new, below 0 viewed).
    std::function<bool(const QString &TableName, int Operation, int Id, QObject *Form)> CanOpenRecord;
    // The editor class for a lookup's record (nullptr: the usual one).
    std::function<TOrvClass(const QString &TableName, qint64 Key)> GetLookupEditorClass;
};
TRecordEditorMainHooks &RecordEditorMainHooks();

// ------------------------------------------------------------ document lists

// What the client program adds to the document lists; each empty by
// default.
struct TDocFormHostHooks {
    // Creates a treatment plan for a patient (key, activate at once).
    std::function<void(int PatientKey, bool AutoActivate)> CreatePlan;
    // Plans can be made for the rows of the list (given PATIENTS_ID).
    std::function<bool(TField *PatientField)> PlanAvailable;
    // Before a new record of the list.
    std::function<void(TDBDocForm *List)> NewRecord;
    // A group-update field of the list's cache changed.
    std::function<void(TDBCache *Cache, const QString &FieldName)> FieldChanged;
    // Sets up the patient-info button (it may replace Button); PatientKey
    // answers the current row's patient key.
    std::function<void(TDBDocForm *List, QAction *&Button, const std::function<int()> &PatientKey,
                       const std::function<int()> &Unused)>
        PatientInfoButton;
    // The document rights of a table (bit 0: may open).
    std::function<int(const QString &TableName)> DocumentRights;
    // Double click opens the patient record instead of the record.
    std::function<bool(TDBDocForm *List)> DoubleClickOpensPatient;
    // The names of the linked-record key fields (0 patient, 1 a second key,
    // 4 the schedule key); registered by the report library.
    std::function<bool(int Index, QString &Name)> LinkedKeyFieldName;
    // Opens a document list of kind 2 as the chooser (the main form's
    // OpenListOfKind; unset: the list is made here).
    std::function<TDBDocForm *(TDBData *Module, TOrvClass FormClass, const QString &Caption, int Flags)>
        OpenChooserList;
};
TDocFormHostHooks &DocFormHostHooks();
