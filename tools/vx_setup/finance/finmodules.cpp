// The finance module's versions, descriptions and handlers.
#include "tools/vx_setup/finance/finmodules.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/finance/findecl.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QStringList>

namespace finmodules_cpp {

// One hook serves the whole program, not one module object. As a local static it is built on first
// use, so it can be set at any point of the start-up.
TdmVer1::TLegacyConversion &legacyConversion()
{
    static TdmVer1::TLegacyConversion hook;
    return hook;
}

// The versions of each data module (48 and 54 to 56 are the drug-stock
// module's).
bool isStockVersion(int v) { return v == 48 || v >= 54; }

// Turns a handler's name, as text, into an event bound to dm, by way of the class's own Handlers
// table. The events hold a bare pointer to dm, so they must not be run after the module is gone.
template <class Module>
std::function<TExecuteNotifyEvent(const QString &)> handlerLookup(Module *dm)
{
    return [dm](const QString &name) -> TExecuteNotifyEvent {
        for (const auto &h : Module::Handlers())
            if (name.compare(QLatin1String(h.name), Qt::CaseInsensitive) == 0) {
                auto run = h.run;
                return [dm, run](TObject *, bool &Continue) { (dm->*run)(Continue); };
            }
        // A name that is not in the table gives an empty event and no error, so a misspelled name
        // goes unnoticed here.
        return {};
    };
}

// "insert <table> (<columns>) values (...)" for each row, as one batch.
QString insertRows(const char *table, const char *columns, const QList<QStringList> &rows)
{
    // The cells are joined as they stand, so each must already be SQL text: a number, NULL or a
    // string that went through s. The three-argument form of arg fills all the markers in one
    // pass, so a percent sign inside a row is not taken for another marker.
    QStringList out;
    for (const QStringList &row : rows)
        out << QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(QLatin1String(table), QLatin1String(columns), row.join(QStringLiteral(", ")));
    return out.join(QStringLiteral("\r\n"));
}

QString s(const char *utf8) { return SqlStr(QString::fromUtf8(utf8)); }

// id, label, code, full name.
QString unitRows(const char *table, const QList<std::array<const char *, 3>> &units)
{
    // Ids count from 1 in the order of the list, so putting a unit in the middle shifts the ids of
    // all that follow. The same unit can differ between tables: the kilogram is 3 in dm_measure
    // and 6 in dm_pack_meas.
    QList<QStringList> rows;
    int id = 0;
    for (const auto &u : units)
        rows << QStringList{QString::number(++id), s(u[0]), s(u[1]), s(u[2])};
    // The key column is made from the table's name: dm_measure gives "dm_measure_id, label, code,
    // full_name". The temporary byte array lives until the end of the whole call, so the pointer
    // taken from it stays good inside insertRows.
    return insertRows(table,
                      QByteArray(table).toLower().append("_id, label, code, full_name").constData(), rows);
}

} // namespace finmodules_cpp

namespace finmodules {

QString ModuleName() { return QStringLiteral("TESSAFIN"); }

bool SeedRowsWanted()
{
    // The seed rows are mostly Russian texts, so they are held back for these two languages; any
    // other code, an empty one too, gets them.
    const QString code = GetCurrentLangCode();
    return code.compare(QLatin1String("FRA"), Qt::CaseInsensitive) != 0 &&
           code.compare(QLatin1String("ESP"), Qt::CaseInsensitive) != 0;
}

} // namespace finmodules

// ------------------------------------------------------------ the base

TFinanceModuleBase::TFinanceModuleBase(QObject *owner) : TDataModule(owner)
{
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    RIns = new TLightQuery(this);
    RIns->SetName(QStringLiteral("RIns"));
    // exec sends whole scripts and rows with literal '%' values through this query, so its text is
    // to be taken as written, without a search for parameters or macros.
    RIns->ParamCheck = false;
    RIns->MacroCheck = false;
    QDump = new TLightQuery(this);
    QDump->SetName(QStringLiteral("QDump"));
}

// The component is owned by the module, and versions_ only lists it. Numbers must be unique within
// a module: with a repeated one Version would find the first component while the map in
// declareTables would keep the last.
TDBVersion *TFinanceModuleBase::addVersion(int number, const QString &name)
{
    auto *v = new TDBVersion(this);
    v->SetName(name);
    v->Version = number;
    v->ModuleName = finmodules::ModuleName();
    versions_ << v;
    return v;
}

// Gives nullptr for a number this module did not add, such as 48 in TdmVer1. Loaded and the
// version handlers use the result unchecked, so they may ask only for numbers added by their own
// constructor. DBV is not in the list and cannot be found here.
TDBVersion *TFinanceModuleBase::Version(int number) const
{
    for (TDBVersion *v : versions_)
        if (v->Version == number)
            return v;
    return nullptr;
}

// Goes by what the module owns at the moment of the call, so the list has the declared tables only
// after Loaded has run.
QList<TTableStruct *> TFinanceModuleBase::Tables() const
{
    QList<TTableStruct *> out;
    for (TComponent *c : OwnedComponents(this))
        if (auto *ts = qobject_cast<TTableStruct *>(c))
            out << ts;
    return out;
}

void TFinanceModuleBase::declareTables(const std::function<TExecuteNotifyEvent(const QString &)> &handlers)
{
    // The whole declaration text is read by either module; what differs is this map, which holds
    // just the versions of the module at hand.
    QHash<int, TDBVersion *> byNumber;
    for (TDBVersion *v : versions_)
        byNumber.insert(v->Version, v);
    // Number 0 stands for the private version, which is missing from versions_ and so has to be
    // added by hand. The cast works because this runs from Loaded; during the base constructor the
    // object would not yet be a TdmVer1.
    if (auto *dm = dynamic_cast<TdmVer1 *>(this))
        byNumber.insert(0, dm->DBV);
    for (TTableStruct *ts : findecl::Declare(findecl::DeclarationText(), byNumber, handlers)) {
        // The module's tables are system tables without replication or
        // triggers to drop (the defaults of a description).
        ts->System = true;
        ts->Replication = false;
    }
}

// The first version that has a connection supplies it for the whole module. With none the error is
// raised here, before any statement is sent.
TDBAccess *TFinanceModuleBase::access() const
{
    for (TDBVersion *v : versions_)
        if (v->Access())
            return v->Access();
    throw EDBKernelError(QStringLiteral("DBVersion %1: not assigned DBAccess.").arg(Name()));
}

void TFinanceModuleBase::exec(const QString &sql)
{
    // The query is shared by the handlers, so it is closed and given its connection and text anew
    // for each statement. A failure of ExecSQL is not caught here and reaches whoever ran the
    // handler.
    RIns->Close();
    RIns->SetAccess(access());
    RIns->SetSQL(sql);
    RIns->ExecSQL();
}

// ------------------------------------------------------------ TdmVer1

TdmVer1::TdmVer1(QObject *owner) : TFinanceModuleBase(owner)
{
    SetName(QStringLiteral("dmVer1"));
    // Number 48 is skipped because TDataModule1 adds it. The component of version 12 is the one
    // whose name starts with a small letter.
    for (int v = 1; v <= 53; ++v)
        if (v != 48)
            addVersion(v, v == 12 ? QStringLiteral("ver12") : QStringLiteral("Ver%1").arg(v));
    // The private version lives in a holder the upgrade run does not visit.
    auto *holder = new TComponent(this);
    holder->SetName(QStringLiteral("PrivateDatabaseVersion"));
    // Owned by the holder and kept out of versions_, so Version and access never see it; it has no
    // connection until Ver7BeforeExecute gives it one.
    DBV = new TDBVersion(holder);
    DBV->SetName(QStringLiteral("DBV"));
    DBV->ModuleName = QStringLiteral("DATABASE");
    DBV->Version = 0;
}

const QList<TdmVer1::THandler> &TdmVer1::Handlers()
{
    // A new handler must be entered here, or the lookup gives an empty event for its name. The
    // names starting with Ver are bound in Loaded; the two FM_ entries can be reached only through
    // the declaration text.
    static const QList<THandler> list = {
        {"FM_DEVISEAfterExecute", &TdmVer1::FM_DEVISEAfterExecute},
        {"Ver6AfterExecute", &TdmVer1::Ver6AfterExecute},
        {"Ver7BeforeExecute", &TdmVer1::Ver7BeforeExecute},
        {"Ver34AfterExecute", &TdmVer1::Ver34AfterExecute},
        {"Ver38AfterExecute", &TdmVer1::Ver38AfterExecute},
        {"Ver43AfterExecute", &TdmVer1::Ver43AfterExecute},
        {"Ver50BeforeExecute", &TdmVer1::Ver50BeforeExecute},
        {"FM_DIR_SERV50AfterExecute", &TdmVer1::FM_DIR_SERV50AfterExecute},
    };
    return list;
}

void TdmVer1::Loaded()
{
    TFinanceModuleBase::Loaded();
    const auto lookup = finmodules_cpp::handlerLookup(this);
    declareTables(lookup);
    // Must follow declareTables, which creates the table descriptions. If the holder owns several,
    // the last one found stays in TS.
    for (TComponent *c : OwnedComponents(DBV->Owner()))
        if (auto *ts = qobject_cast<TTableStruct *>(c))
            TS = ts;
    // The version handlers.
    const auto bind = [&](int number, bool before, const char *name) {
        (before ? Version(number)->BeforeExecute : Version(number)->AfterExecute) = lookup(QLatin1String(name));
    };
    // Each number must be one the constructor added, since bind uses the result of Version
    // unchecked, and each name must match an entry of Handlers, or the event is silently left
    // empty.
    bind(6, false, "Ver6AfterExecute");
    bind(7, true, "Ver7BeforeExecute");
    bind(34, false, "Ver34AfterExecute");
    bind(38, false, "Ver38AfterExecute");
    bind(43, false, "Ver43AfterExecute");
    bind(50, true, "Ver50BeforeExecute");
}

// Replaces the hook for all TdmVer1 objects. It has to be installed before version 50 is run on an
// old database, or Ver50BeforeExecute throws.
void TdmVer1::SetLegacyConversion(const TLegacyConversion &hook) { finmodules_cpp::legacyConversion() = hook; }

TdmVer1::TLegacyConversion TdmVer1::LegacyConversion() { return finmodules_cpp::legacyConversion(); }

void TdmVer1::FM_DEVISEAfterExecute(bool &)
{
    if (finmodules::SeedRowsWanted())
        // The columns named: the table also carries the kernel's system
        // columns, which a plain VALUES list would have to fill.
        exec(QStringLiteral("insert into FM_DEVISE(FM_DEVISE_ID,CODE,LABEL,ABBRNAME) values(-1,'%','%','%');"));
}

void TdmVer1::Ver6AfterExecute(bool &)
{
    if (finmodules::SeedRowsWanted())
        exec(QString::fromUtf8(
            "insert into FM_TRAN_TYPE(FM_TRAN_TYPE_ID,CODE,LABEL) values(-1,'Услуги','Снятие средств за услуги');"));
}

void TdmVer1::Ver7BeforeExecute(bool &)
{
    // A CIM10 table that the connection already knows is left alone. Otherwise the private version
    // is lent version 7's connection and executed by hand, since the upgrade run does not reach
    // it.
    TDBAccess *a = Version(7)->Access();
    if (a && a->FindTableProps(QStringLiteral("CIM10")))
        return;
    DBV->SetAccess(a);
    DBV->Execute();
}

void TdmVer1::Ver34AfterExecute(bool &) { exec(ResourceText(QStringLiteral("fin_renderserv_34"))); }

void TdmVer1::Ver38AfterExecute(bool &)
{
    // Brings the stored counter up to the highest id in use: rows 1, 2 and 7 give LAST_VALUE 7.
    exec(QStringLiteral("update ID_VALUES set LAST_VALUE=(select Max(FM_CLINK_PROG_ID) from FM_CLINK_PROG) "
                        "where KEY_NAME='FM_CLINK_PROG'"));
}

void TdmVer1::Ver43AfterExecute(bool &) { exec(ResourceText(QStringLiteral("fin_renderserv_43"))); }

void TdmVer1::Ver50BeforeExecute(bool &)
{
    TDBAccess *a = Version(50)->Access();
    if (!a)
        return;
    // The number read is that of module DATABASE, not of the finance module whose version 50 is
    // about to run.
    const QVariant stored =
        a->SelectValue(QStringLiteral("select max(VERSION) from VERSION where upper(MODULE) = 'DATABASE'"));
    // No row for DATABASE gives null, which counts as nothing to convert, as does a version equal
    // to LegacyBelowVersion or above it.
    if (stored.isNull() || stored.toInt() >= LegacyBelowVersion)
        return;
    const TLegacyConversion hook = finmodules_cpp::legacyConversion();
    // Throwing here, ahead of the version's own work, keeps version 50 from being applied to a
    // database that was not converted.
    if (!hook)
        throw EDBKernelError(QStringLiteral("The database (version %1 of module DATABASE) must be converted before "
                                            "version 50 of module %2, and no conversion is installed.")
                                 .arg(QString::number(stored.toInt()), finmodules::ModuleName()));
    hook(a, stored.toInt());
}

void TdmVer1::FM_DIR_SERV50AfterExecute(bool &)
{
    // Each row without an order number takes its own id. Rows that have one are not touched, so a
    // second run changes nothing.
    exec(QStringLiteral("update FM_DIR_SERV set ORD=FM_DIR_SERV_ID where ORD is null"));
}

// ------------------------------------------------------------ TDataModule1

TDataModule1::TDataModule1(QObject *owner) : TFinanceModuleBase(owner)
{
    SetName(QStringLiteral("DataModule1"));
    // These four numbers are the ones TdmVer1 leaves out; the two modules must not claim the same
    // version.
    addVersion(48, QStringLiteral("DBVersion1"));
    for (int v = 54; v <= 56; ++v)
        addVersion(v, QStringLiteral("Ver%1").arg(v));
}

const QList<TDataModule1::THandler> &TDataModule1::Handlers()
{
    // Loaded binds none of these itself, so a handler runs only if the declaration text names it.
    static const QList<THandler> list = {
        {"DM_GROUPSBeforeExecute", &TDataModule1::DM_GROUPSBeforeExecute},
        {"FM_DEP1AfterExecute", &TDataModule1::FM_DEP1AfterExecute},
        {"DM_WAREHOUSEBeforeExecute", &TDataModule1::DM_WAREHOUSEBeforeExecute},
        {"DM_MEASUREAfterExecute", &TDataModule1::DM_MEASUREAfterExecute},
        {"DM_PACK_MEASAfterExecute", &TDataModule1::DM_PACK_MEASAfterExecute},
        {"DM_DOC_TYPEAfterExecute", &TDataModule1::DM_DOC_TYPEAfterExecute},
    };
    return list;
}

void TDataModule1::Loaded()
{
    TFinanceModuleBase::Loaded();
    declareTables(finmodules_cpp::handlerLookup(this));
}

// Does nothing, but its entry in Handlers lets a declaration that names it find a handler.
void TDataModule1::DM_GROUPSBeforeExecute(bool &) {}

void TDataModule1::FM_DEP1AfterExecute(bool &)
{
    // The default serves as the mark that this step was done before: when it exists, the type row
    // is not inserted again and CREATE DEFAULT is not repeated.
    QDump->Close();
    QDump->SetAccess(access());
    QDump->SetSQL(QStringLiteral("select name from sysobjects where type = 'D' and name = 'DEPARTMENT_OF_TESSAFIN'"));
    QDump->Open();
    const bool exists = !QDump->IsEmpty();
    QDump->Close();
    if (exists)
        return;
    // SQL Server wants CREATE DEFAULT alone in its batch, so each statement is sent by itself. The
    // order matters: type 1 exists before the default that points to it, and the default is bound
    // before the UPDATE that relies on it. The language is not asked, as the default needs its row
    // everywhere.
    for (const char *sql :
         {"INSERT DM_DEP_TYPES (DM_DEP_TYPES_ID, LABEL) VALUES( 1, 'Отделение медицинского центра')",
          "CREATE DEFAULT DEPARTMENT_OF_TESSAFIN AS 1",
          "EXEC sp_bindefault 'DEPARTMENT_OF_TESSAFIN','FM_DEP.DM_DEP_TYPES_ID'",
          "UPDATE FM_DEP SET DM_DEP_TYPES_ID = DEFAULT WHERE DM_DEP_TYPES_ID IS NULL"})
        exec(QString::fromUtf8(sql));
}

void TDataModule1::DM_WAREHOUSEBeforeExecute(bool &)
{
    if (!finmodules::SeedRowsWanted())
        return;
    using finmodules_cpp::s;
    // Despite the handler's name the rows go into dm_groups. The columns are id, label, parent and
    // special mark.
    QList<QStringList> rows;
    int id = 0;
    for (const char *label : {"Медикаменты", "Спирт", "Спирт технический", "Перевязочные материалы",
                              "Расходные материалы", "Оборудование", "Тара"})
        rows << QStringList{QString::number(++id), s(label), QStringLiteral("NULL"), QStringLiteral("0")};
    // The count goes on, so these three get ids 8 to 10. Their parent 1 is the first label of the
    // list above, which must therefore stay first.
    for (const char *label : {"Наркотические средства", "Сильнодействующие средства", "Яды"})
        rows << QStringList{QString::number(++id), s(label), QStringLiteral("1"), QStringLiteral("1")};
    exec(finmodules_cpp::insertRows("dm_groups", "dm_groups_id, label, parent_id, special", rows));
}

void TDataModule1::DM_MEASUREAfterExecute(bool &)
{
    if (!finmodules::SeedRowsWanted())
        return;
    exec(finmodules_cpp::unitRows("dm_measure", {{"шт.", "796", "штука"},
                                                 {"уп.", "778", "упаковка"},
                                                 {"кг.", "166", "килограмм"},
                                                 {"л.", "112", "литр"},
                                                 {"г.", "163", "грамм"},
                                                 {"мг.", "161", "миллиграмм"},
                                                 {"мл.", "111", "миллилитр"},
                                                 {"флак.", "872", "флакон"},
                                                 {"ящ.", "812", "ящик"},
                                                 {"бут.", "868", "бутылка"}}));
}

void TDataModule1::DM_PACK_MEASAfterExecute(bool &)
{
    if (!finmodules::SeedRowsWanted())
        return;
    // Units without a numeric code carry "_" in the code column.
    exec(finmodules_cpp::unitRows("dm_pack_meas", {{"шт.", "796", "штука"},
                                                   {"ампул.", "870", "ампула"},
                                                   {"таб.", "_", "таблетка"},
                                                   {"г.", "163", "грамм"},
                                                   {"мл.", "111", "миллилитр"},
                                                   {"кг.", "166", "килограмм"},
                                                   {"л.", "112", "литр"},
                                                   {"мг.", "161", "миллиграмм"},
                                                   {"нет", "_", "нет формы выпуска"}}));
}

void TDataModule1::DM_DOC_TYPEAfterExecute(bool &)
{
    if (!finmodules::SeedRowsWanted())
        return;
    using finmodules_cpp::s;
    // The ids 1 to 7 follow the order of the labels, so a new type belongs at the end.
    QList<QStringList> rows;
    int id = 0;
    for (const char *label : {"Приход от поставщика", "Расход по акту списания", "Инвентаризация",
                              "Перемещение между подразделениями", "Приход о созданию прописи", "Возврат поставщику",
                              "Персонифицированная расходная накладная"})
        rows << QStringList{QString::number(++id), s(label)};
    exec(finmodules_cpp::insertRows("dm_doc_type", "dm_doc_type_id, label", rows));
}
