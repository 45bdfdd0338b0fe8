// The DATABASE steps from 72131 on, the last of the chapter: the batch
// link of transfers made restrictive, the replication module's version 3,
// the standard instalment schemes filled from template contracts, the
// language-dependent model name, HL7 event priority, Exchange users and
// start and end times of the schedule with the exchange tables and their
// triggers, the empty head movements removed, the third debt text of
// private persons, repeated custom properties removed from the metadata,
// additional document properties, the resources module's version 7,
// up_get_counter_value with its row lock, user profiles, the web-planning
// objects re-created twice, measure links, course types, dose precision of
// treatment standards and the merge tasks of patients' records.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/modules/webplan.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_72131_cpp {

// ------------------------------------------------------------ helpers

// The test of a trigger of dbo and its removal, as one text.
QString dropTriggerText(const QString &name)
{
    return QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[%1]') and "
                          "OBJECTPROPERTY(id, N'IsTrigger') = 1)\r\n  drop trigger [dbo].[%1]")
        .arg(name);
}

// Stand-alone triggers beside the kernel's generated ones, each dropped
// when it is there and made from its resource, without a transaction and
// whatever the server.
void createTriggers(TdmMedicine &dm, std::initializer_list<const char *> names, int version)
{
    for (const char *name : names) {
        const QString n = QLatin1String(name);
        RunThroughRIns(dm, dropTriggerText(n));
        RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_%1_%2").arg(n.toLower(), QString::number(version))));
    }
}

// A procedure dropped when it is there, made from its resource and granted
// to every login through RIns, without a transaction.
void createProcedure(TdmMedicine &dm, const QString &name, int version)
{
    RunThroughRIns(dm, DropProcedureText(name));
    RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_%1_%2").arg(name.toLower(), QString::number(version))));
    RunThroughRIns(dm, QStringLiteral("grant all on %1 to public ").arg(name));
}

// The web-planning objects from the drop script and the create scripts 1
// to Last, in one transaction on SQL Server, then the metadata caches are
// marked changed.  The server type is asked first, as RunMssqlInTransaction
// does: another server gets neither a transaction, where an empty one would
// change nothing, nor a change mark, as its objects stay.
void recreateWebPlan(TdmMedicine &dm, int last)
{
    if (!OnMssql(dm))
        return;
    TDBAccess *access = dm.StepAccess();
    QStringList names{QStringLiteral("lqWebPlanDrop")};
    for (int i = 1; i <= last; ++i)
        names << QStringLiteral("lqWebPlanCreate%1").arg(i);
    access->InTransaction([&] {
        TdmWebPlan *web = dmWebPlan();
        web->Access = access;
        web->RunComponents(names);
    });
    dm.InvalidateMetadataCache();
}

// A cached data set on a request of its own over the connection of DBR;
// each posted row is written at once.  Its rows are loaded as a key range
// of their table (Low to High on the leading key fields, in the order of
// all of them), so that the data set knows the table it writes.
struct TOpenSet
{
    TDBRequest request;
    std::unique_ptr<TDBCache> cache;

    explicit TOpenSet(TdmMedicine &dm)
    {
        request.SetDBAccess(dm.DBR()->DBAccess());
        cache = TStepHelpers::NewWriteThroughCache(&request);
    }
    TDBCache &Load(const char *table, const char *keys, const QVariantList &low, const QVariantList &high)
    {
        TStepHelpers::LoadWholeRange(cache.get(), QLatin1String(table), QLatin1String(keys), low, high);
        return *cache;
    }
    // The rows whose Field is Value, in key order.
    TDBCache &LoadOf(const char *table, const char *field, int value)
    {
        const QString keys = QStringLiteral("%1,%2_ID").arg(QLatin1String(field), QLatin1String(table));
        const QByteArray k = keys.toLatin1();
        return Load(table, k.constData(), {value}, {value});
    }
};

void setField(TDBCache &cache, const char *field, const QVariant &value)
{
    cache.FieldByName(QLatin1String(field))->SetValue(value);
}

QVariant fieldValue(TDBCache &cache, const char *field) { return cache.FieldByName(QLatin1String(field))->Value(); }

// Months and percentage of every period row, in the order read.
QString periodSignature(TDBCache &periods)
{
    QString s;
    for (periods.First(); !periods.Eof(); periods.Next())
        s += periods.FieldByName(QStringLiteral("MONTHS"))->AsString() + QLatin1Char(' ') +
             periods.FieldByName(QStringLiteral("PERCENTAGE"))->AsString() + QLatin1Char(';');
    return s;
}

// A custom text without the repeated names: walked from the last line to
// the first, a nameless line is dropped, a line whose name a later line
// has is dropped and counts as a change.  Empty when nothing changed.
QString withoutRepeatedNames(const QString &custom)
{
    const QStringList lines = TextLines(custom);
    QStringList kept, names;
    bool changed = false;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).toUpper();
        if (name.trimmed().isEmpty())
            continue;
        if (names.contains(name, Qt::CaseInsensitive)) {
            changed = true;
            continue;
        }
        names << name;
        kept.prepend(line);
    }
    return changed ? kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") : QString();
}

// ------------------------------------------------------------ the steps

// ---- transfers, replication, instalment schemes

void SetVersion72131(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("DM_TRANSFERS").DropLink("DM_LOTS_ID", "DM_LOTS"); }

void SetVersion72132(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_TRANSFERS").Link("DM_LOTS_ID", "DM_LOTS", daRestrict, "", "Партия");
}

void SetVersion72133(TdmMedicine &) {}

void SetVersion72134(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 3); }

void SetVersion72135(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("FM_PRE_PAY_SCHEMA", "Типовые схемы оплаты")
        .AddField("FM_PRE_PAY_SCHEMA_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(20), "R", "Код схемы оплаты")
        .AddField("LABEL", st::String(100), "R", "Наименование схемы оплаты")
        .AddField("PAY_INSTALLMENTS", st::String(255), "", "Схема рассрочки оплат")
        .Pk("FM_PRE_PAY_SCHEMA_ID")
        .Idx("idxAKCode", "CODE", "U");
    b.CreateTable("FM_PPSLINK_PERIODS", "Минимальные сроки прикрепления")
        .AddField("FM_PPSLINK_PERIODS_ID", st::Autoinc, "R")
        .AddField("FM_PRE_PAY_SCHEMA_ID", st::Integer, "R")
        .AddField("MONTHS", st::Integer, "", "Количество месяцев в периоде")
        .AddField("PERCENTAGE", st::Numeric(5, 2), "", "Процент выплаты от годовой суммы")
        .Link("FM_PRE_PAY_SCHEMA_ID", "FM_PRE_PAY_SCHEMA", daCascade, "", "Типовая схема оплаты")
        .Pk("FM_PPSLINK_PERIODS_ID");
    b.CreateTable("FM_CONTR_PRE_PAY_SCHEMA", "Типовые схемы рассрочек")
        .AddField("FM_CONTR_PRE_PAY_SCHEMA_ID", st::Autoinc, "R")
        .AddField("FM_CONTR_ID", st::Integer, "R")
        .AddField("FM_PRE_PAY_SCHEMA_ID", st::Integer, "R")
        .AddField("IS_DEFAULT", st::Logical, "", "Выбран по умолчанию")
        .Link("FM_CONTR_ID", "FM_CONTR", daCascade, "", "Договор")
        .Link("FM_PRE_PAY_SCHEMA_ID", "FM_PRE_PAY_SCHEMA", daCascade, "", "Типовая схема оплаты")
        .Pk("FM_CONTR_PRE_PAY_SCHEMA_ID")
        .Idx("idxMain", "FM_CONTR_PRE_PAY_SCHEMA_ID", "U");
}

// The instalment text and periods of every template contract with
// instalment payment move to a standard scheme: the first scheme with the
// same text and the same periods in the same order, else a new one.
void SetVersion72136(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    TOpenSet schemes(dm), contracts(dm), periods(dm), links(dm), schemePeriods(dm);
    TDBCache &s = schemes.Load("FM_PRE_PAY_SCHEMA", "FM_PRE_PAY_SCHEMA_ID", {0}, {2147483647});
    TDBCache &c = contracts.Load("FM_CONTR", "IS_TEMPLATE,PAYMENT_TYPE,FM_CONTR_ID", {1, QStringLiteral("I")},
                                 {1, QStringLiteral("I")});
    for (c.First(); !c.Eof(); c.Next()) {
        const int contract = fieldValue(c, "FM_CONTR_ID").toInt();
        const QString text = c.FieldByName(QStringLiteral("PAY_INSTALLMENTS"))->AsString();
        TDBCache &p = periods.LoadOf("FM_CLINK_PERIODS", "FM_CONTR_ID", contract);
        TDBCache &l = links.LoadOf("FM_CONTR_PRE_PAY_SCHEMA", "FM_CONTR_ID", contract);
        const QString signature = periodSignature(p);
        QVariant scheme;
        for (s.First(); !s.Eof() && scheme.isNull(); s.Next()) {
            if (s.FieldByName(QStringLiteral("PAY_INSTALLMENTS"))->AsString() != text)
                continue;
            const int key = fieldValue(s, "FM_PRE_PAY_SCHEMA_ID").toInt();
            if (periodSignature(schemePeriods.LoadOf("FM_PPSLINK_PERIODS", "FM_PRE_PAY_SCHEMA_ID", key)) == signature)
                scheme = fieldValue(s, "FM_PRE_PAY_SCHEMA_ID");
        }
        if (scheme.isNull()) {
            const int key = access->GetID(QStringLiteral("FM_PRE_PAY_SCHEMA"));
            s.Append();
            setField(s, "FM_PRE_PAY_SCHEMA_ID", key);
            setField(s, "CODE", QString::number(key));
            setField(s, "LABEL", text);
            setField(s, "PAY_INSTALLMENTS", text);
            s.Post();
            TDBCache &sp = schemePeriods.LoadOf("FM_PPSLINK_PERIODS", "FM_PRE_PAY_SCHEMA_ID", key);
            for (p.First(); !p.Eof(); p.Next()) {
                sp.Append();
                setField(sp, "FM_PPSLINK_PERIODS_ID", access->GetID(QStringLiteral("FM_PPSLINK_PERIODS")));
                setField(sp, "FM_PRE_PAY_SCHEMA_ID", key);
                setField(sp, "MONTHS", fieldValue(p, "MONTHS"));
                setField(sp, "PERCENTAGE", fieldValue(p, "PERCENTAGE"));
                sp.Post();
            }
            scheme = key;
        }
        p.First();
        while (!p.IsEmpty())
            p.Delete();
        l.Append();
        setField(l, "FM_CONTR_ID", fieldValue(c, "FM_CONTR_ID"));
        setField(l, "FM_PRE_PAY_SCHEMA_ID", scheme);
        l.Post();
        c.Edit();
        setField(c, "PAY_INSTALLMENTS", QVariant());
        c.Post();
    }
}

// ---- models, HL7, the schedule, laboratory methods

void SetVersion72137(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AlterField("ModeleName", st::LangString(100), "", "Название модели");
}

void SetVersion72138(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("HL7_EVENTS").AddField("PRIORITY", st::Integer); }

void SetVersion72139(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PL_SUBJ").AddField("EXCHANGE_CODE", st::String(100), "", "Пользователь Exchange");
    b.AlterTable("PLANNING")
        .AddField("DATE_START", st::DateTime, "", "Дата и время начала записи на прием")
        .AddField("DATE_END", st::DateTime, "", "Дата и время окончания записи на прием");
    b.AlterTable("PL_EXCL")
        .AddField("DATE_START", st::DateTime, "", "Дата и время начала события")
        .AddField("DATE_END", st::DateTime, "", "Дата и время окончания события");
}

void SetVersion72140(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_METHODS")
        .AlterField("DATATYPE", st::Integer, "", "Тип данного", LookupLines("0,1", "\"Общий\",\"Выборка\""));
}

// ---- empty head movements

// A head movement without parent and departments hands its records to its
// child and goes; a head with several children is handled on its first
// row, its further rows find nothing left.  No transaction of its own.
void SetVersion72141(TdmMedicine &dm)
{
    const TStepRows rows = OpenRows(
        dm, QStringLiteral("select DT.DATA_TRANSFERS_ID, DTC.DATA_TRANSFERS_ID NEW_TRANSFERS_ID\r\n"
                           "  from DATA_TRANSFERS DT\r\n"
                           "  inner join DATA_TRANSFERS DTC on DTC.PARENT_TRANSFERS_ID = DT.DATA_TRANSFERS_ID\r\n"
                           " where DT.PARENT_TRANSFERS_ID is null\r\n"
                           "   and DT.ARRIVE_DEP_ID is null\r\n"
                           "   and DT.MAIN_DEP_ID is null"));
    if (rows.IsEmpty())
        return;
    std::unique_ptr<TStepProgress> progress =
        dm.StartProgress(QStringLiteral("Processing table DATA_TRANSFERS..."), rows.Count());
    for (int i = 0; i < rows.Count(); ++i) {
        const QString oldKey = QString::number(rows.Value(i, QStringLiteral("DATA_TRANSFERS_ID")).toInt());
        const QString newKey = QString::number(rows.Value(i, QStringLiteral("NEW_TRANSFERS_ID")).toInt());
        RunThroughRIns(dm, QStringList{QStringLiteral("update MOTCONSU set DATA_TRANSFERS_ID = ") + newKey,
                                       QStringLiteral("where DATA_TRANSFERS_ID = ") + oldKey,
                                       QStringLiteral("update DATA_TRANSFERS set PARENT_TRANSFERS_ID = NULL"),
                                       QStringLiteral("where PARENT_TRANSFERS_ID = ") + oldKey,
                                       QStringLiteral("update DATA_TRANSFERS set MAIN_RECORD_ID = NULL"),
                                       QStringLiteral("where MAIN_RECORD_ID = ") + oldKey,
                                       QStringLiteral("delete from DATA_TRANSFERS where DATA_TRANSFERS_ID = ") +
                                           oldKey});
        progress->Step();
    }
}

// ---- the exchange with Exchange

void SetVersion72142(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("PLANNING_EXCHANGE_LINKS")
        .AddField("RECORD_ID", st::Integer, "R", "Запись Тессарон")
        .AddField("REC_TYPE", st::String(1), "R", "Тип записи")
        .AddField("EXCHANGE_APP_ID", st::String(255), "", "ID записи в Excahnge")
        .Pk("RECORD_ID,REC_TYPE");
    b.CreateTable("PLANNING_EXCHANGE_EVENTS")
        .AddField("PLANNING_EXCHANGE_EVENTS_ID", st::Autoinc, "R")
        .AddField("RECORD_ID", st::Integer, "R", "Запись в расписании")
        .AddField("REC_TYPE", st::String(1), "", "Тип записи")
        .AddField("CREATION_DATE", st::DateTime, "", "Дата создания")
        .Pk("PLANNING_EXCHANGE_EVENTS_ID");
}

void SetVersion72143(TdmMedicine &dm) { createTriggers(dm, {"PLANNING_EXCHANGE", "PL_EXCL_EXCHANGE"}, 72143); }

void SetVersion72144(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING_EXCHANGE_EVENTS").AddField("ACTION_TYPE", st::String(1), "", "Тип действия");
}

// The appointment's event tells a deletion, a cancellation or a change;
// deleted schedule events are recorded too.
void SetVersion72145(TdmMedicine &dm)
{
    createTriggers(dm, {"PLANNING_EXCHANGE", "PL_EXCL_EXCHANGE", "PL_EXCL_EXCHANGE_DEL"}, 72145);
}

// ---- debts, the metadata, document properties, resources

// The billed sum counts every line, rendered or not.
void SetVersion72146(TdmMedicine &dm) { createProcedure(dm, QStringLiteral("GetPatientFizDebtStr"), 72146); }

// Of each custom name repeated in a table's or a field's custom text the
// last line stays; the metadata is reloaded after.
void SetVersion72147(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    TLightQuery tables, fields, update;
    for (TLightQuery *q : {&tables, &fields, &update}) {
        q->SetAccess(access);
        q->MacroCheck = false;
    }
    tables.SetSQL(QStringLiteral("select table_name, custom from metatable"));
    fields.SetSQL(QStringLiteral("select table_name, field_name, custom from metafield where table_name = :table_name"));
    tables.Open();
    QList<QPair<QString, QString>> tableNames;
    for (tables.First(); !tables.Eof(); tables.Next())
        tableNames << qMakePair(tables.FieldByName(QStringLiteral("TABLE_NAME"))->AsString(),
                                tables.FieldByName(QStringLiteral("CUSTOM"))->AsString());
    tables.Close();
    for (const auto &[table, custom] : std::as_const(tableNames)) {
        const QString cleaned = withoutRepeatedNames(custom);
        if (!cleaned.isEmpty()) {
            update.SetSQL(QStringLiteral("update metatable set custom = :custom where table_name = :table_name"));
            update.ParamByName(QStringLiteral("custom"))->SetAsString(cleaned);
            update.ParamByName(QStringLiteral("table_name"))->SetAsString(table);
            update.ExecSQL();
        }
        fields.ParamByName(QStringLiteral("table_name"))->SetAsString(table);
        fields.Open();
        QList<QPair<QString, QString>> changed;
        for (fields.First(); !fields.Eof(); fields.Next()) {
            const QString c = withoutRepeatedNames(fields.FieldByName(QStringLiteral("CUSTOM"))->AsString());
            if (!c.isEmpty())
                changed << qMakePair(fields.FieldByName(QStringLiteral("FIELD_NAME"))->AsString(), c);
        }
        fields.Close();
        for (const auto &[field, c] : std::as_const(changed)) {
            update.SetSQL(QStringLiteral(
                "update metafield set custom = :custom where table_name = :table_name and field_name = :field_name"));
            update.ParamByName(QStringLiteral("custom"))->SetAsString(c);
            update.ParamByName(QStringLiteral("table_name"))->SetAsString(table);
            update.ParamByName(QStringLiteral("field_name"))->SetAsString(field);
            update.ExecSQL();
        }
    }
    access->InvalidateMetadataCache();
    access->LoadMetadata();
}

void SetVersion72148(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("DM_DOC_INT_PROPS", "Дополнительные свойства документа")
        .AddField("DM_DOC_INT_PROPS_ID", st::Autoinc, "R")
        .AddField("DM_DOC_ID", st::Integer, "R", "Документ")
        .AddField("EXTERNAL_ID", st::Integer, "R", "Внешняя ссылка")
        .AddField("TYPE_CODE", st::String(50), "R", "Тип")
        .Link("DM_DOC_ID", "DM_DOC", daCascade, "", "Документ")
        .Pk("DM_DOC_INT_PROPS_ID")
        .Idx("idxDM_DOC_ID", "DM_DOC_ID")
        .Idx("idxEXTERNAL_ID", "EXTERNAL_ID")
        .Idx("idxTYPE_CODE", "TYPE_CODE");
}

void SetVersion72149(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TResourcesSetup>(dm.StepAccess(), 7); }

// ---- counters, users, the web planning

// The counter's row is read under an update lock held to the commit, so
// two callers never receive the same value.
void SetVersion72150(TdmMedicine &dm)
{
    const int server = dm.StepAccess()->GetServerType();
    if (server == 2)
        RaiseDBKernelError(QStringLiteral("SetVersion72150 is supported only for Microsoft SQL Server."));
    if (server != 1)
        return;
    createProcedure(dm, QStringLiteral("up_get_counter_value"), 72150);
}

void SetVersion72151(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MEDECINS")
        .AlterField("TYPE", st::Integer, "", "Тип записи",
                    LookupLines("0,1,2,3", "Врач, Стационарный пост, Группа пациентов, Профиль пользователя"))
        .AddField("OVERRIDE_PROFILE_RIGHTS", st::Logical, "", "Перекрывать права профиля");
    b.AlterTable("MEDDEP")
        .AddField("MEDECINS_PROFILE_ID", st::Integer, "", "Профиль пользователя")
        .Link("MEDECINS_PROFILE_ID", "MEDECINS", daRestrict, "", "Профиль пользователя");
}

void SetVersion72152(TdmMedicine &dm) { recreateWebPlan(dm, 18); }

void SetVersion72153(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"DM_MEDS", "DM_COSTS", "DM_MEDS_MEASURES"})
        b.AlterTable(QLatin1String(table)).AlterLink("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед. измерения");
}

void SetVersion72154(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_CONTR")
        .AlterField("FM_COURS_TYPE_ID", st::Integer, "R", "Тип курса")
        .AlterLink("FM_COURS_TYPE_ID", "FM_COURS_TYPE", daRestrict, "", "Тип курса");
    b.AlterTable("FM_COURS_TYPE")
        .AlterField("CODE", st::String(20), "R", "Код типа курса")
        .AlterField("LABEL", st::String(100), "R", "Тип курса");
}

void SetVersion72155(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("CP_STANDART_MNN")
        .AlterField("DAY_DOZE", st::Numeric(20, 6), "", "ОДД")
        .AlterField("COURSE_DOZE", st::Numeric(20, 6), "", "ЭКД");
}

void SetVersion72156(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PATIENTS_MERGE_TASKS", "Задания на объединение ЭМК пациентов")
        .AddField("PATIENTS_MERGE_TASKS_ID", st::Autoinc, "R")
        .AddField("PATIENTS1_ID", st::Integer, "R", "Пациент №1")
        .AddField("PATIENTS2_ID", st::Integer, "R", "Пациент №2")
        .AddField("DEFAULT_PATIENTS_ID", st::Integer, "", "Пациент, который останется")
        .Pk("PATIENTS_MERGE_TASKS_ID")
        .Idx("idxPATIENTS1_ID", "PATIENTS1_ID")
        .Idx("idxPATIENTS2_ID", "PATIENTS2_ID");
}

void SetVersion72157(TdmMedicine &dm) { recreateWebPlan(dm, 20); }

const TStepEntry Entries[] = {
    {"SetVersion72131", &SetVersion72131, {71204}},        {"SetVersion72132", &SetVersion72132, {71204}},
    {"SetVersion72133", &SetVersion72133},                 {"SetVersion72134", &SetVersion72134, {71201}},
    {"SetVersion72135", &SetVersion72135},                 {"SetVersion72136", &SetVersion72136},
    {"SetVersion72137", &SetVersion72137},                 {"SetVersion72138", &SetVersion72138, {71219}},
    {"SetVersion72139", &SetVersion72139},                 {"SetVersion72140", &SetVersion72140, {71209}},
    {"SetVersion72141", &SetVersion72141, {71214}},        {"SetVersion72142", &SetVersion72142},
    {"SetVersion72143", &SetVersion72143},                 {"SetVersion72144", &SetVersion72144},
    {"SetVersion72145", &SetVersion72145},                 {"SetVersion72146", &SetVersion72146, {71213, 71228}},
    {"SetVersion72147", &SetVersion72147, {71217}},        {"SetVersion72148", &SetVersion72148},
    {"SetVersion72149", &SetVersion72149},                 {"SetVersion72150", &SetVersion72150, {71211, 70356}},
    {"SetVersion72151", &SetVersion72151},                 {"SetVersion72152", &SetVersion72152},
    {"SetVersion72153", &SetVersion72153},                 {"SetVersion72154", &SetVersion72154},
    {"SetVersion72155", &SetVersion72155, {71218}},        {"SetVersion72156", &SetVersion72156, {71222}},
    {"SetVersion72157", &SetVersion72157},
};

} // namespace steps_72131_cpp

extern const TStepTable Steps72131 = CarryingStepTable("steps_72131.cpp", steps_72131_cpp::Entries);
