#pragma once
// The step engine of the clinical schema.  The modules DATABASE and
// RELEASE_VERSION are not declared as one TDBVersion per version: each
// number is a step function (stepcatalog.h).  The step data module
// TdmMedicine holds one TDBVersion per module (MainVersion, ReleaseVersion)
// that the upgrade run collects like any other; their before-handlers hand
// over to RunVersionSteps, which calls every step above the module's stored
// version, lets it declare tables into the buffer TDbStruct, binds its
// handlers by name, executes the declarations as version N of the module and
// checks that the stored version moved to N.  A step whose table entry
// names the numbers of another series that made the same change is passed
// over when CACHESYS holds one of them (TStepEntry::HeldBy), and recorded
// all the same.  A step may guard itself by a GUID kept in CACHESYS.VER_GUID
// (CheckAndRegisterVersion).

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "tools/vx_setup/modules/tablebuilder.h"
#include "tools/vx_setup/support/stephelpers.h"
#include "tools/vx_setup/steps/engine/stepcatalog.h"
#include "tools/vx_setup/steps/engine/stepcontext.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

class TDBAccess;
class TDBRequest;
class TdmMedicine;
class TIniFileFake;
class TOrvClientDataSet;
class TStringList;

// The version of the module whose steps run, as far as the engine knows it:
// the stored version when a module's run starts, then each executed step's
// number.  The setup form writes it into the version file after a run.
inline int CurrentStepVersion = 0;

// What the engine needs of the setup form.
class IStepHost
{
public:
    virtual ~IStepHost() = default;
    // The setup connection; every step's SQL runs on it.
    virtual TDBAccess *StepAccess() = 0;
    // The form's statement runner (RIns), on StepAccess.
    virtual TDBRequest *StepRequest() = 0;
    // The module's stored version (0 without a VERSION row), read afresh.
    virtual int GetModuleVersion(const QString &Module) = 0;
    // A step's version is about to run: its header is logged, the pending
    // before-handler called (the first time the number is logged) and the
    // version's outputs bound to the form's progress bar and log.
    virtual void VersionStart(TDBVersion *Version) = 0;
    // The before-handler of every step version (the queued log lines go to
    // the log); Continue is left as it is.
    virtual void StepVersionBeforeExecute(TDBVersion *Version, bool &Continue) = 0;
    // The per-step before-handler that VersionStart calls; empty unbinds.
    virtual void SetPendingVersionBefore(std::function<void(TDBVersion *)> Handler) = 0;
    // Closes the form's query of VERSION (so it is read afresh).
    virtual void CloseVersionQuery() = 0;

    // ---- the step context
    // The run form's CheckAlter: whether CACHESYS holds one of the aliases
    // <Module>#<n> of the comma list Versions (CheckAlterVersions).
    virtual bool CheckAlter(const QString &Module, const QString &Versions) = 0;
    // The folder of the database being upgraded, a Windows path ending
    // with "\", or empty when none is known.
    virtual QString DatabaseFolder() = 0;
    // The form's request DBR on StepAccess, the request of cached data sets
    // that load other tables (TDBCache::LoadRange, LoadKey).
    virtual TDBRequest *DataRequest() = 0;
    // The interface language code ("RUS", "FRA" ...).
    virtual QString LangCode() = 0;
    // Text N of the setup form's localized texts LC2 (the run form's, then
    // StepFormTexts).
    virtual QString FormText(int N) = 0;
    // Text N of the setup form's localized texts LC1 (the connection
    // texts, then StepConnectionTexts).
    virtual QString ConnectionText(int N) = 0;
    // The conversion of an old database from its stored DATABASE version
    // (410 to 45001) to 45002; true when it ran.  A host that has no
    // conversion answers false.
    virtual bool ConvertLegacyDatabase(int StoredVersion) = 0;
};

// The declaration buffer of one module's run.  Its version and tables are
// components of the step data module, bound to StepVersion, so that the
// version finds them in declaration order.
class TDbStruct final : public ITableDeclarations
{
public:
    // Reads the module's stored version into SavedVersion and
    // CurrentStepVersion.
    TDbStruct(TdmMedicine *Owner, IStepHost *Host, const QString &ModuleName);
    ~TDbStruct();
    TDbStruct(const TDbStruct &) = delete;
    TDbStruct &operator=(const TDbStruct &) = delete;

    TDBVersion *StepVersion;
    // The table the step declares now.
    TTableStruct *Table;
    // The tables the step filed, in declaration order.
    QList<TTableStruct *> Tables;
    int SavedVersion = 0;

    TTableStruct *CurrentTable() override { return Table; }
    // Files Table and starts a new empty one.
    void NextTable() override;
    // Money becomes Numeric(19,4).  CustomList's lines move into the
    // field's Custom.  A caption (not for uaDrop) becomes the "Label"
    // value; an altered field with an empty Custom first takes the custom
    // lines the metadata holds for it.
    TFieldItem *AddField(const QString &FieldName, const QString &NewName, TDataType DataType, int Size,
                         int Precision, TFieldOptions Options, TUpgradeAction UpgradeAction,
                         const QString &Caption = QString(), TStrings *CustomList = nullptr) override;
    // Primary: the name "PRIMARY KEY" with all three options.
    TIndexItem *AddIndex(const QString &Name, const QString &NewName, const QString &IndexFields,
                         TIndexStructOptions Options, TUpgradeAction UpgradeAction, bool Primary) override;
    TLinkItem *AddLink(const QString &MasterTable, const QString &MasterFields, const QString &NewMasterFields,
                       TDeleteAction DeleteAction, TUpgradeAction UpgradeAction, const QString &Caption = QString(),
                       TStrings *CustomList = nullptr) override;
    // "Label=<caption>" as the first line of Table's Custom.
    void SetLabel(const QString &Caption) override;
    void ClearTables();
    // Frees the filed tables without a name, last to first.
    void DropUnnamedTables();
    // Executes the declarations as version Number when the stored version
    // is below it; true, or raises EDBKernelError (CurrentStepVersion back
    // to its value before the step).
    bool ExecuteVersion(int Number);
    // Table emptied to its defaults, without handlers.
    void ResetTable();
    // Before a step: no filed tables and a fresh Table, whose Boolean fill
    // is that of the last step's last table when CarryFill, else on.
    void StartStep(bool CarryFill);
    // The Boolean fill of the last executed step's last table (on before
    // the module's first step).
    bool CarriedFill = true;

private:
    TTableStruct *newTable();
    TdmMedicine *owner_;
    IStepHost *host_;
    QString module_;
};

// The texts of the setup form's LC2 that steps ask for (FormText) beyond
// the run form's: 21 to 23, the names of a record template's three pages;
// 24 to 26, the lines of the refusal of a database that lacks a column.
QStringList StepFormTexts();
// The texts of the setup form's LC1 that steps ask for (ConnectionText)
// beyond the connection texts 2 to 9: 17 and 18, the lines of the refusal
// of a run when the GUID filler is missing beside the program; 29 to 31
// and 40 to 44, the caption, closing warning and refusals of the
// conversion of products to their smallest unit.
QStringList StepConnectionTexts();

// The data module of the early steps and the step helpers.
class TdmMedicine710 : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmMedicine710, TDataModule)
public:
    explicit TdmMedicine710(QObject *owner = nullptr) : TDataModule(owner) { createContextComponents(); }
    // The TDBVersion of the module DATABASE.
    virtual TDBVersion *GetMainVersion() = 0;

    // Custom-property lines a step fills for AddField; exists while a
    // module's steps run (not cleared between steps).
    std::unique_ptr<TStringList> StepCustom;
    // The declaration buffer of the running module.
    std::unique_ptr<TDbStruct> DbStruct;
    // The index list of one table: NAME String(30), UNIQUE Boolean,
    // CLASTERED Boolean, FIELDS String(100), PK Boolean, UA String(1)
    // (display label " *"), NEW_NAME String(30), in this order; closed
    // until a step makes it anew (ResetTInd) and fills it.  Owned.
    TOrvClientDataSet *TInd;
    // Opens TInd anew, empty.
    void ResetTInd();

protected:
    // The data module's components (constructors only).
    void createContextComponents();
};

// The step data module of the program.  The step helpers (table SQL,
// batched updates, resource scripts, upgraders) work on the setup form's
// access and request, taken from the host when the steps run.
class TdmMedicine : public TdmMedicine710, public TStepHelpers
{
    ORV_COMPONENT_CLASS(TdmMedicine, TdmMedicine710)
public:
    explicit TdmMedicine(QObject *owner = nullptr);
    ~TdmMedicine() override;

    // Module DATABASE, its Version the highest DATABASE step; module
    // RELEASE_VERSION, its Version the highest release step.  A module
    // without steps has version 0 and is not among the module's
    // components, so the upgrade run never finds it pending.
    TDBVersion *MainVersion;
    TDBVersion *ReleaseVersion;
    TDBVersion *GetMainVersion() override { return MainVersion; }
    // The form versions 45201 to 50002 of module DATABASE (formversions.txt),
    // components in the data module's order, each with its tables.
    QList<TDBVersion *> FormVersions;
    // The form version component of the name (nullptr when none).
    TDBVersion *FormVersion(const QString &Name) const;
    // The requests later steps create views from (empty until those steps
    // fill them); the request of every MEDECINS row and its cached data set
    // (closed, key order, cached updates) of the user-login handler of
    // 45314.  Owned.
    TDBRequest *RInvPayDetail;
    TDBRequest *RMeddpep_view;
    TDBRequest *RTranPayments_view;
    TDBRequest *rMed2;
    class TDBCache *cMed2;

    // The form versions' handlers (formversions.cpp).
    void dbv45201BeforeExecute(TObject *Sender, bool &Continue);
    void dbv45201AfterExecute(TObject *Sender, bool &Continue);
    void dbv45301BeforeExecute(TObject *Sender, bool &Continue);
    void dbv45301AfterExecute(TObject *Sender, bool &Continue);
    void dbv45302AfterExecute(TObject *Sender, bool &Continue);
    void dbv45303AfterExecute(TObject *Sender, bool &Continue);
    void dbv45304AfterExecute(TObject *Sender, bool &Continue);
    void dbv45310BeforeExecute(TObject *Sender, bool &Continue);
    void dbv45310AfterExecute(TObject *Sender, bool &Continue);
    void dbv45312BeforeExecute(TObject *Sender, bool &Continue);
    void dbv45313BeforeExecute(TObject *Sender, bool &Continue);
    void dbv45314BeforeExecute(TObject *Sender, bool &Continue);
    void dbv45319AfterExecute(TObject *Sender, bool &Continue);

    QString PendingStepGuid;
    bool ReleaseResetDone = false;
    bool VerGuidColumnChecked = false;

    // The steps and handlers (by default the program's); a new catalogue
    // sets the two versions again.  Not owned.
    void SetCatalog(const TStepCatalog *Catalog);
    const TStepCatalog &Catalog() const { return *catalog_; }
    // The setup form's side; not owned.
    void SetHost(IStepHost *Host);
    IStepHost *Host() const { return host_; }
    TDBAccess *StepAccess() const;

    using TStepDone = std::function<void()>;
    // Runs the steps MethodPrefix<N> of the module from its stored version
    // + 1 to TargetVersion; the first failure ends the run (the steps
    // before it stay committed).
    void RunVersionSteps(const QString &ModuleName, const QString &MethodPrefix, const TStepDone &StepDone,
                         int TargetVersion, const QString &BeforePrefix, const QString &AfterPrefix);
    // Binds StructBeforeExecute<N>_<Position> and StructAfterExecute<N>_<Position>.
    void BindStructEvents(TTableStruct *Table, int Number, int Position);
    void MainVersionBeforeExecute(bool &Continue);
    void ReleaseVersionBeforeExecute(bool &Continue);
    // The step guard: true when the step's GUID is not recorded yet.  A
    // text without the 32 hexadecimal digits of a GUID is refused.
    bool CheckAndRegisterVersion(const QString &Guid, bool Single);
    // The access's hook after a CACHESYS alias was written.
    void WriteStepGuid(const QString &Alias);
    // The access's alias hook while the release steps run:
    // "RELEASE_VERSION#<DATABASE version>.<N>".
    void FormatReleaseAlias(const QString &ModuleName, int Number, QString &Alias);
    // After every DATABASE step: the first time, RELEASE_VERSION goes back
    // to 0, so that every release step is looked at again.
    void ResetReleaseVersion();
    void FillMissingGUIDs();
    void EnsureVerGuidColumn();

    // The GUID as the guard keeps it: upper-cased hexadecimal digits only.
    static QString NormalizeStepGuid(const QString &Guid);

    // ---- the step context (stepcontext.cpp): the host's services as the
    // steps call them.
    // The running step's method name ("SetVersion54005"; empty outside a
    // step).
    QString RunningStep;
    // The guard "unless CACHESYS holds DATABASE#n": whether CACHESYS holds
    // the alias of the module of MainVersion and one of the numbers (one
    // question for all: CacheHolds({62111, 65099})).  A step guarded by
    // nothing else names the numbers in its table entry instead.
    bool CacheHolds(std::initializer_list<int> Numbers);
    bool CacheHolds(const int *Numbers, int Count);
    // The run form's CheckAlter itself.
    bool CheckAlter(const QString &Module, const QString &Versions);
    // The database folder (ending with "\") or empty.
    QString DatabaseFolder() const;
    // A client file of the database folder as a Windows path (folder +
    // RelativeName, "\" between parts); empty without a folder.
    QString ClientFileName(const QString &RelativeName) const;
    // An INI file of the database folder (EDITOR.INI, <TABLE>.FLD,
    // HtmlTemplates\<code>\Settings.INI) to read and write; its folder is
    // made first when missing.  Without a database folder, or when the file
    // or a folder on its way, links followed, lies outside the database
    // folder: nullptr, and one warning line naming the file goes to the log
    // (nothing is written beside the process or outside the folder).  The
    // file is written when the object goes.
    std::unique_ptr<TIniFileFake> OpenClientIni(const QString &RelativeName);
    // The request DBR for cached data sets.
    TDBRequest *DBR() const;
    // The interface language code, and whether it is one of Codes (letter
    // case ignored).
    QString LangCode() const;
    bool LangCodeIn(const QStringList &Codes) const;
    // Text N of the setup form's LC2 (12: exclusive use of the database;
    // 21 to 23: the pages of a record template).
    QString FormText(int N) const;
    // Text N of the setup form's LC1 (17 and 18: the missing GUID filler;
    // 29 to 31, 40 to 44: the conversion to the smallest unit).
    QString ConnectionText(int N) const;
    // Whether the table has an index of that name, as sysindexes lists it:
    // "select id from sysindexes where name = N'<index>' and id =
    // object_id(N'<table>')" on the step access gives a row.  The table's
    // name may carry its schema ("dbo.DM_TRANSFERS").
    bool IndexExists(const QString &Index, const QString &Table);
    // A numbering counter under its key name, unless a row of COUNTERS has
    // that key name: a key of COUNTERS is drawn on every call, an empty
    // template stands for "%VALUE%".  At once through RIns, in the caller's
    // transaction.
    void CreateCounter(const QString &Name, const QString &KeyName, const QString &Template, bool IsSystem);
    // "MSSQL, in a transaction": in a transaction of the step access, each
    // text as one batch through RIns when the server is SQL Server; Oracle
    // as OnOracle says; another server runs nothing.  Committed; on an
    // error rolled back and raised again.
    void RunMssqlInTransaction(const QStringList &Texts, TOnOracle OnOracle = TOnOracle::NotSupported);
    // "then invalidates the metadata cache" (of the step access).
    void InvalidateMetadataCache();
    // The progress window of a long data step, at 0 of Maximum; with
    // CanStop its Stop button is shown (not in silent mode).
    std::unique_ptr<TStepProgress> StartProgress(const QString &Caption, int Maximum, bool CanStop = false);
    // The stored text of the METATABLE column Column of a table (its
    // trigger parts: INSERT_BODY, UPDATE_BODY ...), empty when null.  Steps
    // call it while they run, so it reads what the versions before them
    // stored; after version 75252 it is refused.
    QString GetMetaData(const QString &Table, const QString &Column);

    // ---- the drug units from the old drug cache (drugmigration.cpp)
    // The packing and active-substance units, the placeholder release
    // form and the goods links of the drugs, taken from OLD_PR_DRUGS row
    // by row, each statement at once on a light query of the step access.
    // Log is emptied first and gets every problem met.  Raises on a fatal
    // error (the placeholder, the lists, the checks of the old release
    // form and unit, a unit that cannot be added), on No to "Хотите
    // продолжить?" after a failed insert or update, and on Stop in the
    // wait window ("Операция прервана пользователем"); each logged first.
    void MigrateDrugsFromOldDrugsCache(TStringList &Log);
    // What the step of the migration runs: nothing when the reloaded
    // metadata do not describe OLD_PR_DRUGS; else the log file
    // "UpgradeDrugsMeds (dd.mm.yyyy hh-nn-ss).log" (the server's time) of
    // the database folder saved empty at once (without a database folder:
    // one warning line naming the file in the run's log, and no file), the
    // migration, and, when the log has lines, the log saved again and the
    // offer to open it, also when the migration raised (its error then
    // goes on).
    void UpgradeDrugsMeds();

    // The request of the French and Spanish act view CMP_VIEW, and the
    // after-handler of the version that creates it (steps_65001.cpp).
    TDBRequest *RequestCreateCPM;
    void dbv65016AfterExecute(TObject *Sender, bool &Continue);
    // The request of the French and Spanish view RECETTES_TP_VIEW, and the
    // after-handler of the version that creates it (steps_67001.cpp).
    TDBRequest *RequestCreateTPVIEW;
    void dbv67039AfterExecute(TObject *Sender, bool &Continue);
    // The request of the view VIEW_GRPPRM over the outer laboratory
    // dictionaries (steps_71081.cpp).
    TDBRequest *RGrpPrmView;

protected:
    void FormCreate() override;

    // The upgraders' declarations go into the running declaration buffer.
    TTableStruct *UpgraderNewTable(TDBVersion *Version) override;
    void UpgraderAddField(TTableStruct *Table, const QString &FieldName, const QString &NewName, TDataType DataType,
                          int Size, int Precision, TFieldOptions Options, TUpgradeAction UpgradeAction,
                          const QString &Caption, TStrings *CustomLines) override;
    void UpgraderAddIndex(TTableStruct *Table, const QString &Name, const QString &NewName,
                          const QString &IndexFields, TIndexStructOptions Options, TUpgradeAction UpgradeAction,
                          bool Primary) override;
    void UpgraderAddLink(TTableStruct *Table, const QString &MasterTable, const QString &MasterFields,
                         const QString &NewMasterFields, const QString &MasterKeyFields, TDeleteAction DeleteAction,
                         TUpgradeAction UpgradeAction, const QString &Caption, TStrings *CustomLines) override;

private:
    void applyProgramVersions();
    std::function<void(const QString &)> savedAliasWritten_;
    const TStepCatalog *catalog_;
    IStepHost *host_ = nullptr;
};

// The process-wide step data module (set while one exists).
TdmMedicine *StepDataModule();

// The program's DATABASE version and release-step count: the highest step
// numbers of the program's catalogue (the DATABASE version at least the
// highest form version).
int ProgramDatabaseVersion();
int ProgramReleaseVersion();

// For the setup form's AdjustVersionList: when DATABASE is pending and
// RELEASE_VERSION is not, the step data module's ReleaseVersion is appended
// (the release steps run again after the DATABASE steps).
void AdjustStepVersionList(TStringList &PendingVersions, TdmMedicine *Steps);

// Runs the DATABASE steps, then the release steps, of the step data module
// outside the upgrade run form (each module only when it is behind).
void RunDomainSteps(TdmMedicine *Steps);
