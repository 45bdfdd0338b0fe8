#pragma once
// The record editors of the replication settings document: a database
// (RM_DATABASES), a scheme (RM_SCHEMES), a transport (RM_TRANSPORTS), a
// start-up parameter (RM_CMD_STARTUP), a filter parameter
// (RM_FILTER_PARAMS), a query template (RM_QUERIES_TEMPLATES) and a query
// parameter (RM_QUERIES_PARAMS).  Each is a TDBEditForm over its table;
// InstallReplicationEditors registers them by class name, and the document
// finds the first four by table name (RegisterReplicationEditors); the last
// three are registered as their tables' editors (RegisterTableEditor).
//
// A transport keeps its settings in PARAMS as Name=Value lines that the
// outside replication service reads.  The password is kept there as the
// ScrambleToHex text under PassCode because that service reads it so: this
// is a reversible scrambling, not protection.  The password edit shows
// "*", and the decoded text is never logged.

#include "orv_lib/proto/ui/editors/editform.h"

#include <QtCore/QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBrowseForFolderDialog;
class TDBAccess;
class TDBCheckBox;
class TDBEdit;
class TDBLookup;
class TDBLookupComboBox;
class TDBValuesComboBox;
class QToolButton;
class TLC;
class TOrvDBMemo;

// The database of this installation (-1: not known).
int &LocalDatabaseId();

// ------------------------------------------------------------ database

class TfDBEditor : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfDBEditor, TDBEditForm)
public:
    explicit TfDBEditor(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBEdit *fDBName, *edWebService;
    TDBCheckBox *cbIsCentral, *DBCheckBox1;
    TDBLookup *lkFmOrg;
    TOrvDBMemo *fCParams;
    QLabel *lLocal;
    TLC *LC1;

    void EditorAfterScroll();
    void EditCacheNewRecord();
    void EditorAcceptRecord(bool &Accept);
};

// ------------------------------------------------------------ scheme

class TfScheme : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfScheme, TDBEditForm)
public:
    explicit TfScheme(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBEdit *fSchemeName;
    TDBCheckBox *fSchemeEnable;
    QWidget *pMirrorScheme, *pMainScheme, *pParams;
    TDBLookup *fMirrorScheme, *fOutDB, *fInDB, *lScheme;
    TDBCheckBox *fMirrorTransport, *fMirrorFolders, *fCheckDBVersion, *cbUseBroadcastQuery;
    QGroupBox *gbOut, *gbIn;
    TDBEdit *fOutDir, *fOutProcessedDir, *fOutErrorDir, *fInDir, *fInProcessedDir, *fInErrorDir;
    TDBEdit *fBackSchemeName, *fWrongDBVerMsg;
    QPushButton *bOutDir, *bOutProcessedDir, *bOutErrorDir, *bInDir, *bInProcessedDir, *bInErrorDir,
        *bBackSchemeName;
    TBrowseForFolderDialog *OFD;
    TLC *LC1;
    // 0 outgoing, 1 incoming, 2 import-export.
    int SchemeKind = 0;
    // The folder picker (the dialog's Execute unless set): true with the
    // chosen path.
    std::function<bool(QString &Path)> PickFolder;

    void EditorAfterScroll();
    void EditorSetMode(TDataSetState NewMode);
    void EditCacheNewRecord();
    void EditorAcceptRecord(bool &Accept);
    // Puts the chosen folder into the column (edit mode first).
    void SelectSchemeFolder(const QString &Column);
    void SetBackSchemeName(const QString &Name);
    // Passes when the edit's folder is empty, exists, was created on "Да"
    // or the user answered "Нет".
    bool EnsureDirectoryExists(TDBEdit *Edit);

private:
    bool mainHidden_ = false, mirrorHidden_ = false;
};

// ------------------------------------------------------------ transport

// The parameter panels of a transport, in their PARAMS order.
enum TTransportPanel {
    tpSrcName,
    tpInterval,
    tpMask,
    tpFrom,
    tpPort,
    tpHostName,
    tpDestName,
    tpUserName,
    tpPassword,
    tpMoveFiles,
    tpMoveDirectory,
    tpCount
};

// What a transport kind (TRANSPORT_TYPE, DAEMON_TYPE) shows: the hidden
// panels, the panels cleared and each panel's hint (the form's text
// number, 0: unchanged).  Known is false for a pair of no kind (all shown).
struct TTransportKindLayout {
    bool Known = false;
    bool Hidden[tpCount] = {};
    bool Cleared[tpCount] = {};
    int Hint[tpCount] = {};
};
TTransportKindLayout TransportKindLayout(const QString &TransportType, const QString &DaemonType);

class TfRTransport : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfRTransport, TDBEditForm)
public:
    explicit TfRTransport(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBEdit *fLabel;
    TDBLookup *fOrg2;
    QComboBox *fTransportType, *fDaemonType;
    QWidget *Panels[tpCount];
    QLineEdit *eSrcName, *eInterval, *eMask, *eFrom, *ePort, *eHostName, *eDestName, *eUserName, *ePassword,
        *eMoveDirectory;
    QCheckBox *chbMoveFiles;
    TLC *LC1;
    // The PARAMS lines as loaded or last saved.
    QStringList Params;

    void LoadTransportParams();
    void LayoutTransportParams();
    void SaveTransportParams();
    void EditorSetMode(TDataSetState NewMode);
    void EditCacheNewRecord();
    QLineEdit *PanelEdit(TTransportPanel Panel) const;

private:
    void fillTypeList(QComboBox *Box, const QString &Field, TDBAccess *Access);
    void typeChosen(QComboBox *Box, const QString &Field);
    void showTypes();
    bool loading_ = false;
};

// ------------------------------------------------------------ start-up

class TfCmdStartup : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfCmdStartup, TDBEditForm)
public:
    explicit TfCmdStartup(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBLookup *fOrg2;
    TDBEdit *fH, *fM;
    QComboBox *fParams;
    QLabel *lTime;
    TLC *LC1;

    void EditorAcceptRecord(bool &Accept);
};

// ------------------------------------------------------------ filter parameter

class TfFilterParamsEditor : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfFilterParamsEditor, TDBEditForm)
public:
    explicit TfFilterParamsEditor(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBEdit *edParamName, *edParamLabel;
    TDBCheckBox *cbEditable;
    TOrvDBMemo *edParamValue;
    TLC *LC1;

    // Refuses (EDBKernelUserAbort with LC1 text 0) a name holding anything
    // but Latin letters, digits and "_".
    void EditorAcceptRecord(bool &Accept);
};

// Whether a replication parameter name holds only Latin letters, digits
// and "_" (an empty name does).
bool IsValidReplParamName(const QString &Name);

// ------------------------------------------------------------ query template

class TfQueriesTemplatesEditor : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfQueriesTemplatesEditor, TDBEditForm)
public:
    explicit TfQueriesTemplatesEditor(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBEdit *edEntityName, *edPriority, *edTemplateName, *edTemplateName2;
    QToolButton *bEntityName;
    TDBCheckBox *cbAllRecords;
    TDBValuesComboBox *edTemplateCode;
    TOrvDBMemo *edParamValue;
    QWidget *gpHidden;
    // The table picker (TFindTableDlg::SelectTable on the editor's access
    // unless set): true with the chosen table.
    std::function<bool(QString &Table)> PickTable;

    void SetMode(TDataSetState NewMode) override;
    void bEntityNameClick();
    void EditorAcceptRecord(bool &Accept);
};

// ------------------------------------------------------------ query parameter

class TfQueriesParamsEditor : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfQueriesParamsEditor, TDBEditForm)
public:
    explicit TfQueriesParamsEditor(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBLookupComboBox *edParamType;
    TDBEdit *edParamName, *edParamLabel, *edEmptyValue;
    TDBCheckBox *cbParamRequired;
};

// Registers the editors and the entity editor (rtable.h) with the class
// registry, and the filter parameter, query template and query parameter
// editors as the editors of their tables (start-up).
void InstallReplicationEditors();
