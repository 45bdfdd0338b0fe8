// The kernel upgrade module: its components, the step table and the step
// routines 7 to 26 with their handlers.
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/schema/table/triggergen.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <memory>

// Q_INIT_RESOURCE may not be used inside a namespace, so this helper stays at file scope, above
// the namespace whose function calls it. The static flag makes later calls do nothing, which lets
// every entry point that reads a resource call it first without tracking who came before.
static void initKrnUpgradeResources()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(krnupgrade);
        done = true;
    }
}

namespace krnupgrade_cpp {

// The kernel's script folders join the SQL resources.
void registerKernelSqlResources()
{
    // The resource data has to be initialised before its folders are registered. KernelSqlResource
    // comes through here on each call, so the two registrations are repeated with the same paths
    // during one run of the program.
    initKrnUpgradeResources();
    RegisterSqlResourceFolder(QStringLiteral(":/dbkernel/upgrade"));
    RegisterSqlResourceFolder(QStringLiteral(":/dbkernel/sql"));
}

// Lines of the form number=text, handed to LC1 and looked up by that number through Text and
// FormatConst. The number is the key, not the position: 6 is absent and the rest keep their
// values. Number 4 holds a %d, so FormatConst(4, 17) in step 17 puts 17 there.
const char *const kTexts[] = {
    "3=Обновление триггеров ...",
    "4=Обновления ядра до версии  %d...",
    "5=Создание ссылок на таблицу \"Базы данных\"...",
    "7=Обновление версии ядра невозможно! Не найден файл %s",
    "8=Обновление версии ядра невозможно! Необходимо подключить функцию dbo.orv_guid() из модуля clr_orv.dll. "
    "Используйте для установки clr_orv_install.sql",
};

} // namespace krnupgrade_cpp

// ---------------------------------------------------------------- module

TKrnUpgrade::TKrnUpgrade(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("KrnUpgrade"));
    // Slot 7 points at the same object as KrnVer7Fake, so running either one runs the same
    // version.
    KrnVer7Fake = version("KrnVer7Fake", 7, "DBKernel");
    KrnDBVer[7] = KrnVer7Fake;
    for (int n = 8; n <= 26; ++n) {
        // Number 11 gets no version object, and the handler list and Steps() leave it out as well.
        // A new step needs its entry in all the places that apply: this loop's upper bound, a
        // handler if it has one, an UpgradeKernelTo routine and a row in Steps().
        if (n == 11)
            continue;
        const QByteArray name = "KrnDBVer" + QByteArray::number(n);
        KrnDBVer[n] = version(name.constData(), n);
    }
    // These five carry number 0 and do not appear in Steps(). They are work units for the
    // handlers: step 9, for instance, executes DBVCreateDeleteLog from its BeforeExecute. The
    // first four each get an alter structure below, while the last does its work in an
    // AfterExecute handler.
    DBV = version("DBV", 0, "");
    VRebuildTrigg = version("VRebuildTrigg", 0, "");
    VDropUserLink = version("VDropUserLink", 0, "");
    VDeleteUserTrigger = version("VDeleteUserTrigger", 0, "");
    DBVCreateDeleteLog = version("DBVCreateDeleteLog", 0, "");

    // Makes an alter structure owned by the module and attached to the given version. No table
    // name is set, because these structures are not tied to one fixed table the way
    // REASSIGN_QUERIES is.
    const auto alterOf = [this](const char *name, TDBVersion *v) {
        auto *ts = new TTableStruct(this);
        ts->SetName(QLatin1String(name));
        ts->UpgradeAction = uaAlter;
        ts->SetDBVersion(v);
        return ts;
    };
    TS = alterOf("TS", DBV);
    TSRebuildTrigg = alterOf("TSRebuildTrigg", VRebuildTrigg);
    TSDropUserLink = alterOf("TSDropUserLink", VDropUserLink);
    TSDeleteUserTrigger = alterOf("TSDeleteUserTrigger", VDeleteUserTrigger);
    // The same table is described twice because a structure is attached to one version, and steps
    // 23 and 25 both create it. Each of these versions first drops an existing table in its
    // BeforeExecute handler, and nothing there keeps the old rows.
    REASSIGN_QUERIES = reassignQueries("REASSIGN_QUERIES", KrnDBVer[23]);
    REASSIGN_QUERIES_VER25 = reassignQueries("REASSIGN_QUERIES_VER25", KrnDBVer[25]);

    // The handlers.
    const auto before = [this](int n, void (TKrnUpgrade::*handler)(TObject *, bool &)) {
        KrnDBVer[n]->BeforeExecute = [this, handler](TObject *s, bool &c) { (this->*handler)(s, c); };
    };
    before(9, &TKrnUpgrade::KrnDBVer9BeforeExecute);
    before(10, &TKrnUpgrade::KrnDBVer10BeforeExecute);
    before(12, &TKrnUpgrade::KrnDBVer12BeforeExecute);
    before(13, &TKrnUpgrade::KrnDBVer13BeforeExecute);
    before(14, &TKrnUpgrade::KrnDBVer14BeforeExecute);
    before(16, &TKrnUpgrade::KrnDBVer16BeforeExecute);
    before(17, &TKrnUpgrade::KrnDBVer17BeforeExecute);
    before(18, &TKrnUpgrade::KrnDBVer18BeforeExecute);
    before(19, &TKrnUpgrade::KrnDBVer19BeforeExecute);
    before(20, &TKrnUpgrade::KrnDBVer20BeforeExecute);
    before(21, &TKrnUpgrade::KrnDBVer21BeforeExecute);
    before(22, &TKrnUpgrade::KrnDBVer22BeforeExecute);
    before(23, &TKrnUpgrade::KrnDBVer23BeforeExecute);
    before(24, &TKrnUpgrade::KrnDBVer24BeforeExecute);
    before(25, &TKrnUpgrade::KrnDBVer25BeforeExecute);
    KrnDBVer[26]->AfterExecute = [this](TObject *s, bool &c) { KrnDBVer26AfterExecute(s, c); };
    DBVCreateDeleteLog->AfterExecute = [this](TObject *s, bool &c) { DBVCreateDeleteLogAfterExecute(s, c); };
    TSRebuildTrigg->AfterExecute = [this](TObject *s, bool &c) { TSRebuildTriggAfterExecute(s, c); };
    TSDropUserLink->BeforeExecute = [this](TObject *s, bool &c) { TSDropUserLinkBeforeExecute(s, c); };
    TSDeleteUserTrigger->BeforeExecute = [this](TObject *s, bool &c) { TSDeleteUserTriggerBeforeExecute(s, c); };

    // The queries.
    QCreateKrnSysSessionsTable = query(
        "QCreateKrnSysSessionsTable",
        QStringLiteral("if object_id('KRN_SYS_SESSIONS') is not null\r\n  drop table KRN_SYS_SESSIONS\r\n"
                       "create table KRN_SYS_SESSIONS(\r\n"
                       "  SESSION_ID int not null default @@SPID primary key,\r\n"
                       "  USER_ID int not null,\r\n"
                       "  START_DATE DateTime not null default GetDate())\r\n"
                       "grant all on KRN_SYS_SESSIONS to PUBLIC"));
    // query() switches parameter checking off, and this text has named parameters such as :PARENT,
    // so it is switched back on for this query. QGUIDInd below needs the same.
    QDropLinks = query("QDropLinks", QStringLiteral("delete from TABLELINK where PARENT = :PARENT and CHILD = :CHILD "
                                                    "and REF_FIELDS in (:REF1, :REF2)"));
    QDropLinks->ParamCheck = true;
    QKrnVersion = query("QKrnVersion", QStringLiteral("select VERSION from VERSION where MODULE = 'DBKERNEL'"));
    QGUIDInd = query("QGUIDInd", QStringLiteral("select status from sysindexes where id = object_id(:TABLE_NAME) "
                                                "and NAME = :IND_NAME"));
    QGUIDInd->ParamCheck = true;
    QExtPerm = query("QExtPerm", QStringLiteral("grant update, insert, delete on METATABLE to PUBLIC\r\n"
                                                "grant update, insert, delete on METAFIELD to PUBLIC\r\n"
                                                "grant update, insert, delete on TABLELINK to PUBLIC\r\n"
                                                "grant update, insert, delete on ROLEPERM to PUBLIC\r\n"
                                                "grant select, update, insert, delete on REC_VERSION to PUBLIC"));
    // A grant cannot take its table name from a variable, hence the text built and executed for
    // each row. quotename brackets the name, so one with a space or a reserved word still works.
    // The object_id test leaves out METATABLE rows with no real user table, on which the grant
    // would fail. The static cursor walks a snapshot of the list.
    QGrantAlter = query("QGrantAlter",
                        QStringLiteral("declare @name varchar(30), @sql nvarchar(200)\r\n"
                                       "declare grant_cursor cursor local static for\r\n"
                                       "  select TABLE_NAME from METATABLE\r\n"
                                       "  where OBJECT_KIND = 'T' and object_id(TABLE_NAME, 'U') is not null\r\n"
                                       "open grant_cursor\r\n"
                                       "fetch next from grant_cursor into @name\r\n"
                                       "while @@fetch_status = 0\r\n"
                                       "begin\r\n"
                                       "  set @sql = 'grant alter on ' + quotename(@name) + ' to PUBLIC'\r\n"
                                       "  exec(@sql)\r\n"
                                       "  fetch next from grant_cursor into @name\r\n"
                                       "end\r\n"
                                       "close grant_cursor\r\n"
                                       "deallocate grant_cursor"));
    // Stops tracing for tables whose key is not one field of data type 1 or 2. KEY_FIELDS is
    // compared with FIELD_NAME as a whole, so a composite key such as "A,B" matches no field and
    // its table goes to 'F'. tableList(2) selects by the same condition; change the two together.
    QCheckTraceKey = query("QCheckTraceKey",
                           QStringLiteral("update METATABLE set TRACE_LOG = 'F'\r\n"
                                          "where TRACE_LOG = 'T' and not exists(select * from METAFIELD\r\n"
                                          "  where METAFIELD.TABLE_NAME = METATABLE.TABLE_NAME\r\n"
                                          "    and METAFIELD.FIELD_NAME = METATABLE.KEY_FIELDS\r\n"
                                          "    and METAFIELD.DATATYPE in (1, 2))"));
    // The script text is read here, when the module is built, not when the query runs. A resource
    // that cannot be found yields an empty text and does not stop the construction, and the same
    // holds for the two queries that follow.
    QSqlServer2012RaiseErrorPatch =
        query("QSqlServer2012RaiseErrorPatch", KernelSqlResource(QStringLiteral("krnupg_raiseerror_patch")));
    QRemapSysErrorsMessages =
        query("QRemapSysErrorsMessages", KernelSqlResource(QStringLiteral("krnupg_remap_messages")));
    QRebindDefaults = query("QRebindDefaults", KernelSqlResource(QStringLiteral("krnupg_rebind_defaults_22")));

    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    QStringList lines;
    for (const char *t : krnupgrade_cpp::kTexts)
        lines << QString::fromUtf8(t);
    LC1->SetConsts(lines);
}

TKrnUpgrade::~TKrnUpgrade() = default;

// The module owns the query, and that is how Bind finds it later; until Bind it has no access.
// Both checks are turned off before the text is set, so colons and macro characters in a script
// are not taken for placeholders. A query with real parameters must turn ParamCheck on itself.
TLightQuery *TKrnUpgrade::query(const char *name, const QString &sql)
{
    auto *q = new TLightQuery(this);
    q->setObjectName(QLatin1String(name));
    q->ParamCheck = false;
    q->MacroCheck = false;
    q->SetSQL(sql);
    return q;
}

// Owned by the module for the same reason as the queries: Bind reaches it through the list of
// owned components.
TDBVersion *TKrnUpgrade::version(const char *name, int number, const char *module)
{
    auto *v = new TDBVersion(this);
    v->SetName(QLatin1String(name));
    v->Version = number;
    v->ModuleName = QLatin1String(module);
    return v;
}

// Builds the create structure of REASSIGN_QUERIES in code and attaches it to the given version, so
// that executing the version makes the table. A column added to the array below shows up in both
// step 23 and step 25, since the two structures come from here.
TTableStruct *TKrnUpgrade::reassignQueries(const char *name, TDBVersion *v)
{
    auto *ts = new TTableStruct(this);
    ts->SetName(QLatin1String(name));
    ts->TableName = QStringLiteral("REASSIGN_QUERIES");
    ts->UpgradeAction = uaCreate;
    ts->SetDBVersion(v);
    ts->Custom->SetText(QStringLiteral("Label=Переназначение запросов"));
    struct Field
    {
        const char *name;
        TDataType type;
        int size;
        bool required;
        const char *label;
    };
    const Field fields[] = {{"REASSIGN_QUERIES_ID", dtAutoinc, 0, true, "Код"},
                            {"FILE_NAME", dtString, 255, true, "Файл"},
                            {"CLASS_NAME", dtString, 32, true, "Класс"},
                            {"REASSIGN_NAME", dtString, 255, true, "Назначение"},
                            {"COMMENT", dtString, 2000, false, "Комментарий"}};
    for (const Field &f : fields) {
        TFieldItem *item = ts->Fields->Add();
        item->FieldName = QLatin1String(f.name);
        item->DataType = f.type;
        item->Size = f.size;
        // COMMENT is the one column without foRequired; the others must have a value in each row.
        if (f.required)
            item->Options = {foRequired};
        item->Custom->SetText(QStringLiteral("Label=") + QString::fromUtf8(f.label));
    }
    TIndexItem *pk = ts->Indexes->Add();
    pk->Name = QStringLiteral("PK_REASSIGN_QUERIES");
    pk->IndexFields = QStringLiteral("REASSIGN_QUERIES_ID");
    pk->Options = {idxPrimary, idxUnique, idxClastered};
    // Allows one assignment for each pair of file and class: the same class name may occur again
    // under another file, but a second row for the same pair is refused by the server.
    TIndexItem *unique = ts->Indexes->Add();
    unique->Name = QStringLiteral("idxFILE_NAME_CLASS_NAME");
    unique->IndexFields = QStringLiteral("FILE_NAME,CLASS_NAME");
    unique->Options = {idxUnique};
    return ts;
}

QString TKrnUpgrade::Text(int number) const { return LC1->GetConst(number); }

// Has to run before any version or query of the module is executed. It covers the components that
// exist at this moment; one created later must be given its access by hand, as dropReassignQueries
// does. Table structures are passed over, as they are attached to a version and this loop sets
// access on versions and queries.
void TKrnUpgrade::Bind(TDBAccess *access)
{
    access_ = access;
    for (TComponent *c : OwnedComponents(this)) {
        if (auto *v = qobject_cast<TDBVersion *>(c))
            v->SetAccess(access);
        else if (auto *q = qobject_cast<TLightQuery *>(c))
            q->SetAccess(access);
    }
}

// Does no range check: the number must be one for which the constructor made a version, so not 11.
void TKrnUpgrade::executeVersion(int number) { KrnDBVer[number]->Execute(); }

// The modes narrow the list step by step. 0 gives all tables of kind 'T', 1 those with tracing on,
// and 2 the traced ones whose key is not a single field of data type 1 or 2. For a traced table
// with the key "A,B", modes 0, 1 and 2 all return it; with a key of type 1, mode 2 drops it.
QStringList TKrnUpgrade::tableList(int mode)
{
    QString sql = QStringLiteral("select TABLE_NAME from METATABLE where OBJECT_KIND = 'T'");
    if (mode >= 1)
        sql += QStringLiteral(" and TRACE_LOG = 'T'");
    if (mode == 2)
        sql += QStringLiteral(" and not exists(select * from METAFIELD where TABLE_NAME = METATABLE.TABLE_NAME and "
                              "FIELD_NAME = METATABLE.KEY_FIELDS  and DATATYPE in (1,2))");
    TLightQuery q;
    q.SetAccess(access_);
    q.MacroCheck = false;
    q.ParamCheck = false;
    q.SetSQL(sql);
    q.Open();
    QStringList out;
    // Names are trimmed because a fixed-width column would bring trailing blanks, and these would
    // spoil later comparisons.
    for (q.First(); !q.Eof(); q.Next())
        out << q.FieldByName(QStringLiteral("TABLE_NAME"))->AsString().trimmed();
    q.Close();
    return out;
}

// ---------------------------------------------------------------- steps

namespace krnupgrade_cpp {

// Makes the module, binds it, runs what the step needs and frees it.
bool runStep(TDBAccess *access, const std::function<void(TKrnUpgrade *)> &body)
{
    // The unique_ptr frees the module even when the body throws. The result is true whenever this
    // returns at all; a failed step shows itself by an exception, not by false.
    std::unique_ptr<TKrnUpgrade> module(CreateDataModule<TKrnUpgrade>());
    module->Bind(access);
    body(module.get());
    return true;
}

bool runVersion(TDBAccess *access, int number)
{
    return runStep(access, [number](TKrnUpgrade *m) { m->KrnDBVer[number]->Execute(); });
}

} // namespace krnupgrade_cpp

bool TKrnUpgrade::UpgradeKernelTo7(TDBAccess *access)
{
    return krnupgrade_cpp::runStep(access, [](TKrnUpgrade *m) { m->KrnVer7Fake->Execute(); });
}

bool TKrnUpgrade::UpgradeKernelTo8(TDBAccess *access)
{
    // The order counts: the kernel tables are repaired and the session table is dropped and made
    // anew before version 8 itself runs. Rows in KRN_SYS_SESSIONS do not survive this step.
    return krnupgrade_cpp::runStep(access, [](TKrnUpgrade *m) {
        RepairKernelTables(m->Access());
        m->QCreateKrnSysSessionsTable->ExecSQL();
        m->KrnDBVer[8]->Execute();
    });
}

bool TKrnUpgrade::UpgradeKernelTo9(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 9); }
bool TKrnUpgrade::UpgradeKernelTo10(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 10); }
bool TKrnUpgrade::UpgradeKernelTo12(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 12); }
bool TKrnUpgrade::UpgradeKernelTo13(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 13); }
bool TKrnUpgrade::UpgradeKernelTo14(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 14); }
bool TKrnUpgrade::UpgradeKernelTo15(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 15); }

bool TKrnUpgrade::UpgradeKernelTo16(TDBAccess *access)
{
    // The patch runs after version 16 has been executed, so an exception in the version means the
    // patch is not applied.
    return krnupgrade_cpp::runStep(access, [](TKrnUpgrade *m) {
        m->KrnDBVer[16]->Execute();
        RunKrnSysPatch(m->Access(), 1);
    });
}

bool TKrnUpgrade::UpgradeKernelTo17(TDBAccess *access)
{
    // The index name is set once here, while AddGuidIndexIfUnique changes the table name for each
    // table. That method fills in the same name when it finds the parameter empty, so the two
    // literals must stay equal.
    return krnupgrade_cpp::runStep(access, [](TKrnUpgrade *m) {
        m->QGUIDInd->ParamByName(QStringLiteral("IND_NAME"))->SetAsString(QStringLiteral("idxSYS_AUTOGENERATED_KRN_GUID"));
        m->KrnDBVer[17]->Execute();
    });
}

bool TKrnUpgrade::UpgradeKernelTo18(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 18); }
bool TKrnUpgrade::UpgradeKernelTo19(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 19); }
bool TKrnUpgrade::UpgradeKernelTo20(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 20); }
bool TKrnUpgrade::UpgradeKernelTo21(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 21); }
bool TKrnUpgrade::UpgradeKernelTo22(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 22); }
// A database without the replication module (no user table yet) has no
// RM_DATABASES for the database-id links of REASSIGN_QUERIES, and the
// kernel's TABLELINK trigger refuses links to a table it does not know: the
// table is made without them (AddDatabaseLinksToAllTables adds them once
// the module is there).
bool TKrnUpgrade::reassignQueriesVersion(TDBAccess *access, int number)
{
    // The flag is shared by the whole process, so it is raised for this one run and put back on
    // scope exit, also when the step throws. The "or" keeps a value the caller had already set:
    // with the flag true and RM_DATABASES present it stays true, and afterwards it is true again.
    const bool without = !TableExistsInDatabase(QStringLiteral("RM_DATABASES"), access);
    bool &flag = TTableStruct::WithoutDatabaseIdLinks();
    const bool before = flag;
    flag = flag || without;
    const auto restore = OnScopeExit([&] { flag = before; });
    return krnupgrade_cpp::runVersion(access, number);
}

bool TKrnUpgrade::UpgradeKernelTo23(TDBAccess *access) { return reassignQueriesVersion(access, 23); }
bool TKrnUpgrade::UpgradeKernelTo24(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 24); }
bool TKrnUpgrade::UpgradeKernelTo25(TDBAccess *access) { return reassignQueriesVersion(access, 25); }
bool TKrnUpgrade::UpgradeKernelTo26(TDBAccess *access) { return krnupgrade_cpp::runVersion(access, 26); }

// The table RunStep searches, built on first use. The versions are in ascending order with 11 left
// out.
const QList<TKrnUpgrade::TStep> &TKrnUpgrade::Steps()
{
    static const QList<TStep> steps = {
        {7, &UpgradeKernelTo7},   {8, &UpgradeKernelTo8},   {9, &UpgradeKernelTo9},   {10, &UpgradeKernelTo10},
        {12, &UpgradeKernelTo12}, {13, &UpgradeKernelTo13}, {14, &UpgradeKernelTo14}, {15, &UpgradeKernelTo15},
        {16, &UpgradeKernelTo16}, {17, &UpgradeKernelTo17}, {18, &UpgradeKernelTo18}, {19, &UpgradeKernelTo19},
        {20, &UpgradeKernelTo20}, {21, &UpgradeKernelTo21}, {22, &UpgradeKernelTo22}, {23, &UpgradeKernelTo23},
        {24, &UpgradeKernelTo24}, {25, &UpgradeKernelTo25}, {26, &UpgradeKernelTo26},
    };
    return steps;
}

// A version not in the table, 11 for example, runs nothing and ends in the error below. On a match
// the step's own result is passed on.
bool TKrnUpgrade::RunStep(TDBAccess *access, int version)
{
    for (const TStep &s : Steps())
        if (s.Version == version)
            return s.Run(access);
    RaiseDBKernelError(QStringLiteral("Kernel upgrade step %1 is not available.").arg(version));
}

// Connects the kernel upgrade to TDBAccess through a replaceable function, so the access class
// need not know TKrnUpgrade. It must be called before an upgrade is asked for through that
// function. The folders are registered first because the steps load their scripts by name.
void InstallKernelUpgrade()
{
    krnupgrade_cpp::registerKernelSqlResources();
    TDBAccess::DefaultKernelSchemaStep() = [](TDBAccess *access, int step) {
        return TKrnUpgrade::RunStep(access, step);
    };
}

// ---------------------------------------------------------------- handlers

void TKrnUpgrade::KrnDBVer9BeforeExecute(TObject *, bool &) { DBVCreateDeleteLog->Execute(); }

// Second half of step 9: that step's BeforeExecute executes DBVCreateDeleteLog, and the trace is
// created once this auxiliary version has run.
void TKrnUpgrade::DBVCreateDeleteLogAfterExecute(TObject *, bool &) { CreateDeleteTrace(access_); }

void TKrnUpgrade::KrnDBVer10BeforeExecute(TObject *, bool &)
{
    // Testing for the column lets the step be run again after a failure further down. The column
    // is added outside the transaction that follows, so it stays even if the key change is rolled
    // back, and the next run then skips it.
    if (access_->GetServerType() == 1 &&
        !FieldExistsInDatabase(QStringLiteral("KRN_SYS_DELETE_TRACE"), QStringLiteral("HOST_NAME"), access_))
        access_->ExecSQL(QStringLiteral("alter table KRN_SYS_DELETE_TRACE add HOST_NAME varchar(100) NULL default "
                                        "HOST_NAME()"));
    // The key goes and comes back together: a failure leaves the old one.
    access_->InTransaction([&] {
        access_->ExecSQL(QStringLiteral("alter table KRN_SYS_DELETE_TRACE drop constraint PK_KRN_SYS_DELETE_TRACE"));
        // Rows are stored by table and then by date, so the deletions of one table from a given
        // date on lie side by side. REC_ID comes last to tell apart records of one table deleted
        // at the same moment.
        access_->ExecSQL(QStringLiteral("alter table KRN_SYS_DELETE_TRACE add constraint PK_KRN_SYS_DELETE_TRACE "
                                        "primary key clustered (TABLE_NAME, DATE_DELETE, REC_ID)"));
    });
}

void TKrnUpgrade::KrnDBVer12BeforeExecute(TObject *, bool &)
{
    // Server type 2 is refused before AddTraceColumns, so that database is left unchanged by this
    // handler.
    if (access_->GetServerType() == 2)
        RaiseDBKernelError(QStringLiteral("Oracle not supported !"));
    AddTraceColumns(access_);
}

// Tracing is first turned off for tables whose key does not suit it, and the kernel tables are
// repaired after that.
void TKrnUpgrade::KrnDBVer13BeforeExecute(TObject *, bool &)
{
    QCheckTraceKey->ExecSQL();
    RepairKernelTables(access_);
}

void TKrnUpgrade::KrnDBVer14BeforeExecute(TObject *, bool &) { RepairKernelTables(access_); }

void TKrnUpgrade::KrnDBVer16BeforeExecute(TObject *, bool &)
{
    RepairKernelTables(access_);
    // Each index is made only when it is absent, since creating one under an existing name is an
    // error on the server. That lets the step be repeated after it stopped halfway.
    if (!IndexExistsInDatabase(QStringLiteral("KRN_SYS_DELETE_TRACE"), QStringLiteral("idxDATE_DELETE"), access_))
        access_->ExecSQL(QStringLiteral("CREATE INDEX idxDATE_DELETE ON [dbo].[KRN_SYS_DELETE_TRACE] (DATE_DELETE ASC)"));
    if (!IndexExistsInDatabase(QStringLiteral("KRN_SYS_DELETE_TRACE"), QStringLiteral("idxTABLE_NAME_KRN_GUID"),
                               access_))
        access_->ExecSQL(QStringLiteral("CREATE INDEX idxTABLE_NAME_KRN_GUID ON [dbo].[KRN_SYS_DELETE_TRACE] "
                                        "(TABLE_NAME ASC, KRN_GUID ASC)"));
}

void TKrnUpgrade::KrnDBVer17BeforeExecute(TObject *, bool &)
{
    // Three cases when RM_DATABASES is missing. With no user table name, or no such table in the
    // database, replication setup is skipped and the step goes on. With users and a setup hook,
    // the hook is run. With users and no hook, the step stops with an error before any table is
    // altered. The earlier hook is optional and runs in all three.
    if (!TableExistsInDatabase(QStringLiteral("RM_DATABASES"), access_)) {
        if (KrnBeforeReplicationSetup())
            KrnBeforeReplicationSetup()(KrnDBVer[17]);
        const QString users = access_->UserTableName;
        if (!users.isEmpty() && TableExistsInDatabase(users, access_)) {
            if (!ReplicationSetupHook())
                RaiseDBKernelError(QStringLiteral("Kernel upgrade to version 17 needs the replication module: the "
                                                  "table RM_DATABASES is missing and no replication setup is "
                                                  "installed in this program."));
            ReplicationSetupHook()(access_, 1);
        }
    }
    // The callback is called with a module and a table name and adds the index item to that
    // module's TS, not necessarily to the one of this handler.
    AlterAllTables(access_, LC1->FormatConst(4, 17),
                   [](TKrnUpgrade *m, const QString &table) { m->AddGuidIndexIfUnique(table); });
    // Comes after the tables are altered, so the triggers are generated against the changed
    // tables.
    RebuildAllTriggers(access_, 4, 0);
}

// Despite its name, it adds the index item in two cases: the table has no index of that name, or
// the index has the bit of value 2 in its status. A status of 2 or 6 therefore adds the item,
// while 0 or 4 leaves the table as it is.
void TKrnUpgrade::AddGuidIndexIfUnique(const QString &table)
{
    QGUIDInd->Close();
    QGUIDInd->ParamByName(QStringLiteral("TABLE_NAME"))->SetAsString(table);
    if (QGUIDInd->ParamByName(QStringLiteral("IND_NAME"))->AsString().isEmpty())
        QGUIDInd->ParamByName(QStringLiteral("IND_NAME"))->SetAsString(QStringLiteral("idxSYS_AUTOGENERATED_KRN_GUID"));
    QGUIDInd->Open();
    // Both values are read before the query is closed, because the row is gone afterwards. A
    // missing index has no row to read, hence the fixed 0.
    const bool missing = QGUIDInd->IsEmpty();
    const int status = missing ? 0 : QGUIDInd->FieldByName(QStringLiteral("status"))->AsInteger();
    QGUIDInd->Close();
    if (missing || (status & 2)) {
        TIndexItem *item = TS->Indexes->Add();
        item->Name = QStringLiteral("idxSYS_AUTOGENERATED_KRN_GUID");
    }
}

// The trigger rebuild stands last, so it works on repaired kernel tables with the GUID defaults
// already in place.
void TKrnUpgrade::KrnDBVer18BeforeExecute(TObject *, bool &)
{
    RepairKernelTables(access_);
    CreateMissingGuidDefaults(access_);
    RebuildTracedTriggers(access_);
}

void TKrnUpgrade::KrnDBVer19BeforeExecute(TObject *, bool &) { PatchRaiseErrorSyntax(access_); }

void TKrnUpgrade::KrnDBVer20BeforeExecute(TObject *, bool &)
{
    // The session script runs before the triggers are rebuilt; an exception in it leaves the
    // triggers untouched.
    ExecSql(QStringLiteral("krnupg_sessions_20"), {}, access_);
    RebuildAllTriggers(access_, 7, 0);
}

// The second argument is a set of bits: 1 | 4 is 5, while step 20 passes 7, which also has the bit
// 2, and step 17 passes 4 alone.
void TKrnUpgrade::KrnDBVer21BeforeExecute(TObject *, bool &) { RebuildAllTriggers(access_, 1 | 4, 0); }

void TKrnUpgrade::KrnDBVer23BeforeExecute(TObject *, bool &) { dropReassignQueries(); }
void TKrnUpgrade::KrnDBVer25BeforeExecute(TObject *, bool &) { dropReassignQueries(); }

void TKrnUpgrade::dropReassignQueries()
{
    // A database that never had the table has nothing to drop, and the version goes straight on to
    // create it.
    if (!TableExistsInDatabase(QStringLiteral("REASSIGN_QUERIES"), access_))
        return;
    // A separate version is used for the drop. This runs inside the BeforeExecute of version 23 or
    // 25, and executing that same version again would enter this handler once more. The local
    // owner frees both objects on return, and the access is set by hand because Bind knows only
    // the module's own components.
    TComponent owner;
    auto *v = new TDBVersion(&owner);
    v->SetAccess(access_);
    auto *ts = new TTableStruct(&owner);
    ts->TableName = QStringLiteral("REASSIGN_QUERIES");
    ts->UpgradeAction = uaDrop;
    ts->SetDBVersion(v);
    v->Execute();
}

void TKrnUpgrade::KrnDBVer26AfterExecute(TObject *, bool &) { access_->AddTableLinkKind(); }

// ---------------------------------------------------------------- process-wide

QString &TKrnUpgrade::KrnUpgradeFolder()
{
    static QString folder;
    return folder;
}

// Empty until a program assigns it, so callers test it before the call, as step 17 does.
std::function<void(TDBVersion *)> &TKrnUpgrade::KrnBeforeReplicationSetup()
{
    static std::function<void(TDBVersion *)> hook;
    return hook;
}

// Also empty by default, but step 17 raises an error without it when RM_DATABASES is missing and
// the database has its user table. A program that upgrades such databases has to assign it
// beforehand.
std::function<void(TDBAccess *, int)> &TKrnUpgrade::ReplicationSetupHook()
{
    static std::function<void(TDBAccess *, int)> hook;
    return hook;
}

// Initialises the resources itself, so it works before InstallKernelUpgrade. A resource that does
// not open gives an empty array and no exception; the caller has to check for that.
QByteArray TKrnUpgrade::CarriedAssembly()
{
    initKrnUpgradeResources();
    QFile f(QStringLiteral(":/dbkernel/upgrade/CLR_ORV"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---------------------------------------------------------------- SQL helpers

QString KernelSqlResource(const QString &name)
{
    // Registering here lets scripts be loaded even if InstallKernelUpgrade was not called. The
    // lookup on the next line turns an unknown name into an empty string before any load is tried.
    krnupgrade_cpp::registerKernelSqlResources();
    return FindSqlResource(name).isEmpty() ? QString() : LoadTextFromResource(name);
}

// Cuts a script at lines holding just "go" and sends each piece as its own command. "go" is a
// separator of client tools, not a statement the server knows, and statements such as create
// procedure must open a batch. No transaction is opened here, so if the third batch fails, the
// first two have already been executed.
void RunKernelScript(const QString &script, TDBAccess *access)
{
    QString batch;
    const auto run = [&] {
        // Blank pieces are not sent, for instance between two "go" lines in a row or after a final
        // one.
        if (!batch.trimmed().isEmpty()) {
            TLightQuery q;
            q.SetAccess(access);
            q.ParamCheck = false;
            q.MacroCheck = false;
            q.SetSQL(batch);
            q.ExecSQL();
        }
        batch.clear();
    };
    for (QString line : script.split(QLatin1Char('\n'))) {
        // Takes off the carriage return left by splitting at the line feed, so files with either
        // line ending give the same batches and the ending added below is not doubled.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Case and surrounding blanks do not matter, so " GO " separates too, but the line must
        // hold nothing else: "go 5" stays part of the batch. The test knows nothing of strings or
        // comments, so a lone "go" line inside one also cuts the script.
        if (line.trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0)
            run();
        else
            batch += line + QStringLiteral("\r\n");
    }
    // Sends what follows the last separator; a script without any "go" is run here as a single
    // batch.
    run();
}
