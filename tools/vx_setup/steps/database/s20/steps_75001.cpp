// The DATABASE steps from 75001 on: HL7 event columns, measure flags, the
// minimal dose of goods, archive flags of the finance and planning
// dictionaries, the issuer of a contract's invoices, the first debt texts
// of patients and private persons, user roles, the receipt line of a lot,
// the archive flag of programmes in place of their state, referrals denied
// to branches, price categories with their base category and right, the
// replication module's version 4, the custom error messages module, the
// HL7 error journal, reference values of tests, release forms and measures
// of packings and active substances, web names of the schedule, the cache
// of old drugs with the drugs' new measure columns, goods and substitutes,
// and doctor information.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_75001_cpp {

// ------------------------------------------------------------ helpers

// The custom line of every archive flag.
const QStringList ArchiveLines{QStringLiteral("ArchiveValues=1")};

// A procedure of dbo dropped when it is there, made from its resource and
// granted to every login, through RIns and without a transaction.  The
// test and the drop stand on one line.
void createProcedure(TdmMedicine &dm, const QString &name, int version)
{
    // The bracketed, schema-qualified name serves twice below: as text inside object_id(...) and
    // as the target of the drop. Both come from one value, so the object tested is the object
    // dropped.
    const QString object = QStringLiteral("[dbo].") + SqlBracketedName(name);
    // The test makes the step repeatable: a first run finds nothing to drop, and a run after a
    // failure drops what the earlier one made. IsProcedure keeps an object of another kind under
    // the same name from being dropped. As no transaction spans the three calls, a failure after
    // this one leaves the procedure absent until the step runs again.
    RunThroughRIns(dm, QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(%1) and "
                                      "OBJECTPROPERTY(id, N'IsProcedure') = 1)  drop procedure %2")
                           .arg(SqlNStr(object), object));
    // The resource is named db_, the name in lower case and the version: GetPatientPatDebtStr with
    // 75013 reads db_getpatientpatdebtstr_75013. It goes in a call of its own because SQL Server
    // wants CREATE PROCEDURE first in its batch.
    RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_%1_%2").arg(name.toLower(), QString::number(version))));
    // This must come last: dropping a procedure in SQL Server also drops its permissions, so the
    // grant has to be given again after each creation.
    RunThroughRIns(dm, QStringLiteral("grant all on %1 to public ").arg(SqlName(name)));
}

// The text as one batch through RIns in a transaction of the step access;
// rolled back and raised again on failure.
void runInTransaction(TdmMedicine &dm, const QString &text)
{
    // The text goes over in one piece, which the cursor script of 75016 needs: T-SQL variables and
    // its local cursor do not outlive their batch. An error leaves through this call, so a
    // caller's later statements are not reached after a failure.
    dm.StepAccess()->InTransaction([&] { RunThroughRIns(dm, text); });
}

// ------------------------------------------------------------ the steps

// ---- HL7 events, measures, goods

void SetVersion75001(TdmMedicine &) {}

// The event table and its log get the same two definitions from one loop, so a width changed here
// changes in both.
void SetVersion75002(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"HL7_EVENTS", "HL7_EVENTS_LOG"})
        b.AlterTable(QLatin1String(table))
            .AlterField("REC_TYPE", st::String(20), "", "Тип записи")
            .AlterField("ACTION_TYPE", st::String(20), "", "Тип события");
}

// The two flags are independent columns, so a measure may serve goods, prescribed doses, both or
// neither. 75004 gives them their first values.
void SetVersion75003(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_MEASURE")
        .AddField("IS_GOODS", st::Logical, "", "Товарная")
        .AddField("IS_PATDIREC", st::Logical, "", "Доза назначения");
}

// Needs the columns of 75003. There is no where clause, so each measure present is allowed for
// both uses; running it again would also set flags that users had cleared in between.
void SetVersion75004(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DM_MEASURE"), QStringLiteral("update DM_MEASURE set IS_GOODS = 1, IS_PATDIREC = 1"));
}

void SetVersion75005(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DS_RESTESTS").AddField("ITEM", st::Integer, "", "Номер значения");
}

void SetVersion75006(TdmMedicine &dm)
{
    // The unique index is now over the pair, so a department code may repeat between main
    // organisations but not within one: (A, 1) and (A, 2) stand together, a second (A, 1) is
    // refused. Existing rows must already satisfy this, or the index cannot be built.
    TTableBuilder(dm).AlterTable("FM_DEP").DropIdx("idxAKCode").Idx("idxCODE_MAIN_ORG", "CODE,MAIN_ORG_ID", "U");
}

void SetVersion75007(TdmMedicine &dm)
{
    // The amount and its unit belong together: MIN_DOZE means something only in the measure that
    // MIN_MEASURE_ID names. The column is added before its link because a foreign key needs an
    // existing column. Numeric(20, 6) leaves fourteen digits before the point and six after, and
    // daRestrict keeps a measure in use from being deleted.
    TTableBuilder(dm)
        .AlterTable("DM_MEDS")
        .AddField("MIN_MEASURE_ID", st::Integer, "", "Минимальная единица расхода по назначению")
        .AddField("MIN_DOZE", st::Numeric(20, 6), "", "Минимальное количество расхода по назначению")
        .Link("MIN_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Ед. измерения");
}

void SetVersion75008(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_MEDS_MEASURES")
        .AddField("MEDS_MEASURE_FACTOR", st::Numeric(20, 6), "", "Альтернативный коэффициент пересчета");
}

// Needs the column of 75008. A factor of 1 is the neutral one, since multiplying or dividing by it
// changes no quantity, so existing rows start without an effect of their own.
void SetVersion75009(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DM_MEDS_MEASURES"),
                    QStringLiteral("update DM_MEDS_MEASURES set MEDS_MEASURE_FACTOR = 1"));
}

// ---- archive flags

// An archive flag with its caption on each table, one table after another.
void addArchiveFlags(TdmMedicine &dm, std::initializer_list<std::pair<const char *, const char *>> tables)
{
    // One builder walks through the tables, AlterTable moving it to the next. The captions are
    // Cyrillic and must be read as UTF-8, as Latin-1 would garble them; the table names are plain
    // ASCII, for which Latin-1 is enough.
    TTableBuilder b(dm);
    for (const auto &[table, caption] : tables)
        b.AlterTable(QLatin1String(table)).AddField("ARCHIVE", st::Logical, "", QString::fromUtf8(caption), ArchiveLines);
}

void SetVersion75010(TdmMedicine &dm)
{
    // Each caption is written out in full because the Russian adjective agrees with its noun
    // (Архивное, Архивный, Архивная), so a common prefix would not fit.
    addArchiveFlags(dm, {{"FM_DEP_BASE", "Архивное базовое отделение"},
                         {"FM_DEP_PROF", "Архивный профиль отделений"},
                         {"FM_PAY_SECTION", "Архивная секция оплаты"},
                         {"FM_PATIENTSTYPE", "Архивная категория пациентов"},
                         {"FM_DEVISE", "Архивная валюта"},
                         {"FM_COURS_TYPE", "Архивный тип курсов валют"},
                         {"FM_DISCOUNT", "Архивная скидка/надбавка"},
                         {"FM_RISK_TYPE", "Архивный тип рисков"},
                         {"FM_ORG", "Архивная организация"},
                         {"FM_SERVGRP", "Архивная группа услуг"},
                         {"FM_ORGGRP", "Архивная группа организаций"}});
}

void SetVersion75011(TdmMedicine &dm)
{
    addArchiveFlags(dm, {{"FM_SOURCE_FIN", "Архивный источник финансирования"},
                         {"EXPORT_MODULE", "Архивный код экспорта"},
                         {"FM_ADR", "Архивный адрес"},
                         {"PL_EX_GR", "Архивная группа назначений"},
                         {"PL_EXAM", "Архивный тип назначений"},
                         {"DIR_STATUS", "Архивный статус направлений"},
                         {"MOTCONSU_EVENT_TYPES", "Архивный тип событий"},
                         {"PR_TEMPLATES_GROUPS", "Архивная группа шаблонов назначения"},
                         {"PR_TEMPLATES", "Архивный шаблон назначений"},
                         {"PR_INTAKE_METHODS", "Архивный способ введения"},
                         {"PLAN_PHASE", "Архивная фаза заболевания"},
                         {"PLAN_STAGE", "Архивная стадия заболевания"}});
}

// ---- contracts, debts, roles

void SetVersion75012(TdmMedicine &dm)
{
    // The issuer's column is not called FM_ORG_ID, so the last argument of the link names the key
    // it points at. The issuer may stay empty, and an organisation that is one cannot be deleted
    // while a contract names it.
    TTableBuilder(dm)
        .AlterTable("FM_CONTR", "Договоры")
        .AddField("EXPOSE_IN_ORG", st::Logical, "", "Выставлять счет по месту оказания")
        .AddField("FM_ORGEXPOSE_ID", st::Integer, "", "Выставитель счета")
        .Link("FM_ORGEXPOSE_ID", "FM_ORG", daRestrict, "", "Выставитель счета", "FM_ORG_ID");
}

// The unpaid invoiced sums of a patient, and of the organisations that
// stand for him as a private person, per contract and currency as text.
void SetVersion75013(TdmMedicine &dm)
{
    // 75047 makes both procedures again from resources of its own, so a change to these texts does
    // not last beyond that step. The two are dropped, made and granted one after the other, so a
    // failure in the second leaves the first complete.
    createProcedure(dm, QStringLiteral("GetPatientPatDebtStr"), 75013);
    createProcedure(dm, QStringLiteral("GetPatientFizDebtStr"), 75013);
}

void SetVersion75014(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Values and captions are paired by position: 0 is Врач, 1 Стационарный пост, 2 Группа
    // пациентов and 3 Типовая роль пользователя. Reordering one list without the other would
    // relabel stored rows.
    b.AlterTable("MEDECINS")
        .AlterField("TYPE", st::Integer, "", "Тип записи",
                    LookupLines("0,1,2,3", "Врач, Стационарный пост, Группа пациентов, Типовая роль пользователя"))
        .AlterField("OVERRIDE_PROFILE_RIGHTS", st::Logical, "", "Перекрывать права типовой роли");
    // A role is itself a row of MEDECINS, the one with TYPE 3 above, which is why this column
    // links back to that table. The foreign key checks that the row exists, not its TYPE.
    b.AlterTable("MEDDEP")
        .AlterField("MEDECINS_PROFILE_ID", st::Integer, "", "Типовая роль пользователя")
        .AlterLink("MEDECINS_PROFILE_ID", "MEDECINS", daRestrict, "", "Типовая роль пользователя");
}

// ---- the receipt line of a lot

void SetVersion75015(TdmMedicine &dm)
{
    // Lots and transfer lines now refer to each other, since DM_TRANSFERS carries DM_LOTS_ID as
    // well. 75016 fills the column, and 75028 takes the link away again while keeping the column.
    TTableBuilder(dm)
        .AlterTable("DM_LOTS")
        .AddField("DM_CREATE_TRANSFERS_ID", st::Integer, "", "Позиция приходного документа")
        .Link("DM_CREATE_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Позиция приходного документа");
}

// Each lot's line that made it: the first line of a receipt (by document
// key), else the first repricing line, else the first inventory line.
void SetVersion75016(TdmMedicine &dm)
{
    // Builds one select with the given condition in place of %1. In T-SQL a select that finds no
    // row leaves the variable it assigns unchanged, so @TransferID keeps its 0 and the next rule
    // can be tried. The result must stay a single statement, because the "if" lines in front of it
    // below have no begin and end and so govern just the one statement after them. Sorting by
    // document key makes the earliest document win; lines of the same document are not ranked
    // further.
    const auto firstLine = [](const char *condition) {
        return QStringLiteral("    select top 1 @TransferID = T.DM_TRANSFERS_ID\r\n"
                              "      from DM_TRANSFERS T\r\n"
                              "      inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID\r\n"
                              "     where T.DM_LOTS_ID = @LotID and %1\r\n"
                              "     order by T.DM_DOC_ID\r\n")
            .arg(QLatin1String(condition));
    };
    runInTransaction(dm, QStringLiteral("declare @LotID int, @TransferID int\r\n"
                                        "declare LotsCur cursor local fast_forward for\r\n"
                                        "  select DM_LOTS_ID from DM_LOTS\r\n"
                                        "open LotsCur\r\n"
                                        "fetch next from LotsCur into @LotID\r\n"
                                        "while @@FETCH_STATUS = 0\r\n"
                                        "begin\r\n"
                                        "  set @TransferID = 0\r\n") +
                             firstLine("D.DM_DOC_TYPE_ID = 1") + QStringLiteral("  if @TransferID = 0\r\n") +
                             firstLine("ISNULL(T.DM_REPRICE_LOTS_ID,0) > 0") +
                             QStringLiteral("  if @TransferID = 0\r\n") + firstLine("D.DM_DOC_TYPE_ID = 3") +
                             QStringLiteral("  if @TransferID > 0\r\n"
                                            "    update DM_LOTS set DM_CREATE_TRANSFERS_ID = @TransferID\r\n"
                                            "     where DM_LOTS_ID = @LotID\r\n"
                                            "  fetch next from LotsCur into @LotID\r\n"
                                            "end\r\n"
                                            "close LotsCur\r\n"
                                            "deallocate LotsCur"));
}

// ---- planning, replication, programmes

void SetVersion75017(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING_USER_EXT").AddField("STATUS", st::String(100), "", "Статус");
}

// The 4 is the version of the replication module itself, counted apart from the step numbers.
void SetVersion75018(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 4); }

void SetVersion75019(TdmMedicine &dm)
{
    // Comes before 75020, which derives this flag from STATE and then drops STATE.
    TTableBuilder(dm).AlterTable("FM_PROG").AddField("ARCHIVE", st::Logical, "", "Архив", ArchiveLines);
}

// A programme of state 'H' is archived, every other one is not; then the
// state goes.  Nothing when the state is gone already.
void SetVersion75020(TdmMedicine &dm)
{
    // Makes the step repeatable: once STATE is dropped, the update below would name a column that
    // no longer exists and fail. The flags were already set before the drop, so leaving here loses
    // nothing.
    if (!FieldExistsInDatabase(QStringLiteral("FM_PROG"), QStringLiteral("STATE"), dm.StepAccess()))
        return;
    // A programme whose STATE is null gets 0: comparing null with 'H' is not true, so the case
    // falls to its else branch.
    runInTransaction(dm, QStringLiteral("update FM_PROG set ARCHIVE = case when STATE = 'H' then 1 else 0 end"));
    // Reached only when the update has gone through, since runInTransaction raises its failure
    // again. STATE therefore stays available for another run until its meaning is held in ARCHIVE.
    TTableBuilder(dm).AlterTable("FM_PROG").DropField("STATE");
}

void SetVersion75021(TdmMedicine &dm)
{
    // A denial is the presence of a row, so a referral without rows here is denied to no branch.
    // The unique pair keeps one row per referral and branch: (5, 2) and (5, 3) stand together, a
    // second (5, 2) is refused. Both links cascade, so deleting the referral or the branch removes
    // its denials too.
    TTableBuilder(dm)
        .CreateTable("PL_EXAM_DENIED_ORG", "Запрещенные филиалы направлений")
        .AddField("PL_EXAM_DENIED_ORG_ID", st::Autoinc, "R")
        .Pk("PL_EXAM_DENIED_ORG_ID")
        .AddField("PL_EXAM_ID", st::Integer, "R", "Направление")
        .Link("PL_EXAM_ID", "PL_EXAM", daCascade, "", "Направление")
        .AddField("FM_ORG_ID", st::Integer, "R", "Филиал")
        .Link("FM_ORG_ID", "FM_ORG", daCascade, "", "Филиал")
        .Idx("idxOrg", "PL_EXAM_ID,FM_ORG_ID", "U");
}

void SetVersion75022(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HL7_EVENTS").AddField("COMMENT", st::Memo, "", "Комментарий");
}

// ---- price categories

void SetVersion75023(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The category table is made first because the three links below refer to it. CODE is required
    // and unique, which lets 75024 find its category by code alone and expect at most one row.
    b.CreateTable("FM_PRICE_CATEGORY", "Категория цен")
        .AddField("FM_PRICE_CATEGORY_ID", st::Autoinc, "R")
        .Pk("FM_PRICE_CATEGORY_ID")
        .AddField("CODE", st::String(20), "R", "Код категории цен")
        .AddField("LABEL", st::String(100), "R", "Наименование категории цен")
        .AddField("ARCHIVE", st::Logical, "", "Архив", ArchiveLines)
        .Idx("idxAKCode", "CODE", "U", "idxAKCode");
    // The column is optional here because existing rows have no category until 75024 assigns one.
    // daRestrict keeps a category from being deleted while an organisation, a price or a bill line
    // uses it.
    for (const char *table : {"FM_ORG", "FM_SERVPRICE", "FM_BILLDET"})
        b.AlterTable(QLatin1String(table))
            .AddField("FM_PRICE_CATEGORY_ID", st::Integer, "", "Категория цен")
            .Link("FM_PRICE_CATEGORY_ID", "FM_PRICE_CATEGORY", daRestrict, "", "Категория цен",
                  "FM_PRICE_CATEGORY_ID");
}

// The base category, on the organisations of types 'I' and 'E', on every
// price and every bill line; every profile's right on price categories
// takes the value of its right on price lists.  A run that failed after
// the category was made finds it and goes on with its key.
void SetVersion75024(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Serves as the code searched for, the code inserted and the label. Its 17 characters fit the
    // 20 of CODE. With another text, a repeated run would not find the category made before and
    // would insert a second one.
    const QString base = QStringLiteral("Базовая категория");
    const TStepRows found =
        OpenRows(dm, QStringLiteral("select FM_PRICE_CATEGORY_ID from FM_PRICE_CATEGORY where CODE = %1").arg(SqlStr(base)));
    int key = 0;
    if (!found.IsEmpty()) {
        key = found.Value(0, QStringLiteral("FM_PRICE_CATEGORY_ID")).toInt();
    } else {
        // The key is taken before the insert because the same number goes into the new row and
        // then into the three updates below.
        key = access->GetID(QStringLiteral("FM_PRICE_CATEGORY"));
        // The transaction covers the insert alone. The category is thus committed before the
        // updates begin, and a failure in one of them leaves it to be found by the lookup above.
        access->InTransaction([&] {
            RunThroughRIns(dm, QStringList{QStringLiteral("INSERT INTO FM_PRICE_CATEGORY (FM_PRICE_CATEGORY_ID, CODE, "
                                                          "LABEL)                                   "),
                                           QStringLiteral("VALUES ( ") + QString::number(key) + QStringLiteral(",  ") +
                                               SqlStr(base) + QStringLiteral(", ") + SqlStr(base) +
                                               QStringLiteral(");")});
        });
    }
    // The key is an integer turned into digits, so it can stand in the statements without quoting.
    const QString k = QString::number(key);
    // The update runs over ranges of FM_ORG_ID, whose bounds fill :FIRST_VALUE and :LAST_VALUE;
    // BETWEEN includes both. The parentheses around the two types matter because AND binds tighter
    // than OR: without them, a range of 1 to 1000 would also update an 'E' organisation with key
    // 5000. Organisations of other types keep their category as it is. The value written is
    // constant, so repeating a range changes nothing.
    dm.RunBatchedUpdate(QStringLiteral("FM_ORG"), QStringLiteral("FM_ORG_ID"),
                        QStringLiteral("UPDATE FM_ORG SET FM_PRICE_CATEGORY_ID = ") + k +
                            QStringLiteral("\r\nWHERE FM_ORG_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE \r\n"
                                           "AND (ORG_TYPE = 'I' or ORG_TYPE = 'E')"));
    // Prices have no condition beyond the key range, so each one gets the base category whatever
    // its price type. 75045 later puts this column into the index of the prices.
    dm.RunBatchedUpdate(QStringLiteral("FM_SERVPRICE"), QStringLiteral("FM_SERVPRICE_ID"),
                        QStringLiteral("UPDATE FM_SERVPRICE SET FM_PRICE_CATEGORY_ID = ") + k +
                            QStringLiteral("\r\nWHERE FM_SERVPRICE_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE"));
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID"),
                        QStringLiteral("UPDATE FM_BILLDET SET FM_PRICE_CATEGORY_ID = ") + k +
                            QStringLiteral("\r\nWHERE FM_BILLDET_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE"));
    const QString from = QStringLiteral("fmDictPrice"), to = QStringLiteral("fmDictPriceCategory");
    // The callback is given the profiles of users and of roles alike and has no use for its second
    // argument, so both kinds are treated the same. The returned counts feed the log line below.
    const TProfilesRewritten done = RewriteEveryRightsProfile(dm, [&](TRTProfile &profile, bool) {
        // The price list right is only read; the category right is overwritten whatever it held.
        // Both names must be known to the profile, because the results of GetValue are used at
        // once.
        profile.GetValue(to)->SetAsEnum(profile.GetValue(from)->AsEnum());
    });
    // Log may be unset, in which case the counts are simply not reported.
    if (dm.Log)
        dm.Log(QStringLiteral("Price category right copied in %1 user and %2 role profiles.")
                   .arg(QString::number(done.Users), QString::number(done.Roles)));
}

// ---- custom error messages, HL7 errors, test norms

void SetVersion75025(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TdmKrnCustomErrMsgSetup>(dm.StepAccess(), 1); }

void SetVersion75026(TdmMedicine &dm)
{
    // The message type lists its values in the order 1, 0, and the captions follow by position: 1
    // is Входящий and 0 is Исходящий. Everything except the key is optional, so an error without a
    // code or without a message text can still be recorded.
    TTableBuilder(dm)
        .CreateTable("HL7_EVENTS_ERR", "Журнал HL7 ошибок")
        .AddField("HL7_EVENTS_ERR_ID", st::Autoinc, "R")
        .Pk("HL7_EVENTS_ERR_ID")
        .AddField("HL7_MESSAGE_TYPE", st::Integer, "", "Тип сообщения", LookupLines("1,0", "\"Входящий\",\"Исходящий\""))
        .AddField("HL7_MESSAGE", st::Memo, "", "HL7 сообщение")
        .AddField("ERROR_CODE", st::Integer, "", "Код ошибки")
        .AddField("ERROR_MESSAGE", st::Memo, "", "Текст ошибки");
}

void SetVersion75027(TdmMedicine &dm)
{
    // Two pairs of bounds are kept, the reference range and the wider term of limit values, each
    // bound optional so that a range may be open on one side. Numeric(24, 10) leaves fourteen
    // digits before the point and ten after. NORM_STATE pairs by position: 0 Норма, 1 Патология, 2
    // Критическая патология, 3 Не определено.
    TTableBuilder(dm)
        .AlterTable("DS_RESTESTS")
        .AddField("NORM_MIN_REC", st::Numeric(24, 10), "", "Минимальное референсное значение")
        .AddField("NORM_MAX_REC", st::Numeric(24, 10), "", "Максимальное референсное значение")
        .AddField("NORM_MIN_LIM", st::Numeric(24, 10), "", "Минимальное предельное значение")
        .AddField("NORM_MAX_LIM", st::Numeric(24, 10), "", "Максимальное предельное значение")
        .AddField("NORM_TEXT_REC", st::String(150), "", "Текстовое представление референсных значений")
        .AddField("NORM_STATE", st::Integer, "", "Статус измерения (нормативы)",
                  LookupLines("0,1,2,3", "\"Норма\",\"Патология\",\"Критическая патология\",\"Не определено\""));
}

// The link of a lot's receipt line goes; the column and its values stay.
void SetVersion75028(TdmMedicine &dm)
{
    // This step's entry holds the same number, 72209, as that of 75015, which made the link. Where
    // that number makes the one be passed over, it does so for the other, so the drop does not
    // look for a link that was never made.
    TTableBuilder(dm).AlterTable("DM_LOTS").DropLink("DM_CREATE_TRANSFERS_ID", "DM_TRANSFERS");
}

// ---- release forms and measures

void SetVersion75029(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("DM_PACK_RELEASE", "Форма выпуска")
        .AddField("DM_PACK_RELEASE_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(100), "", "Наименование")
        .Pk("DM_PACK_RELEASE_ID");
    // Both tables have the same shape, a release form paired with a measure, and differ only in
    // name, caption and key.
    const struct
    {
        const char *table, *caption, *key;
    } measures[] = {{"DM_MEASURE_PACKING", "Единица измерения фасовки", "DM_MEASURE_PACKING_ID"},
                    {"DM_MEASURE_ACTIVE", "Единица измерения активного вещества", "DM_MEASURE_ACTIVE_ID"}};
    // Only columns and indexes are made here; the links to release forms and measures follow in
    // 75030. The two tables can share index names because SQL Server needs them unique only within
    // a table.
    for (const auto &m : measures)
        b.CreateTable(QLatin1String(m.table), QString::fromUtf8(m.caption))
            .AddField(QLatin1String(m.key), st::Autoinc, "R")
            .AddField("DM_PACK_RELEASE_ID", st::Integer, "", "Форма выпуска")
            .AddField("DM_MEASURE_ID", st::Integer, "", "Единица измерения")
            .Pk(QLatin1String(m.key))
            .Idx("idxDM_PACK_RELEASE_ID", "DM_PACK_RELEASE_ID")
            .Idx("idxDM_MEASURE_ID", "DM_MEASURE_ID");
}

void SetVersion75030(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Rows already in these tables must point at existing release forms and measures, or be empty,
    // for the links to hold. After that, neither a release form nor a measure can be deleted while
    // a pairing uses it.
    for (const char *table : {"DM_MEASURE_PACKING", "DM_MEASURE_ACTIVE"})
        b.AlterTable(QLatin1String(table))
            .Link("DM_PACK_RELEASE_ID", "DM_PACK_RELEASE", daRestrict, "", "Форма выпуска")
            .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Единица измерения");
}

void SetVersion75031(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // 75051 later turns WEB_NAME into a language string of the same length in the same three
    // tables, so the two lists of tables have to agree.
    for (const char *table : {"PL_PARAM", "PL_SUBJ", "PL_EXAM"})
        b.AlterTable(QLatin1String(table))
            .AddField("WEB_NAME", st::String(100), "", "Внешнее название")
            .AddField("WEB_ACCESS", st::Logical, "", "Разрешен WEB-доступ");
}

// ---- the old drugs and the drugs' new measures

void SetVersion75032(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // 75033 drops measure and packing columns of PR_DRUGS, and SQL Server refuses to drop a column
    // that an index still uses, so this index goes beforehand.
    b.AlterTable("PR_DRUGS").DropIdx("idxNameMeasPacking");
    // The cache has indexes but no links, so a cached row stays when the measure, form or goods it
    // names is deleted, and it does not block that deletion.
    b.CreateTable("OLD_PR_DRUGS", "Кэш старых медикаментов Тессарон")
        .AddField("OLD_PR_DRUGS_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(60), "R", "Код медикамента")
        .AddField("FULL_NAME", st::String(250), "R", "Полное название медикамента")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Единицы измерения")
        .AddField("DM_PACK_MEAS_ID", st::Integer, "", "Форма выпуска")
        .AddField("DM_MEDS_ID", st::Integer, "", "Медикамент в аптеке")
        .Pk("OLD_PR_DRUGS_ID")
        .Idx("idxCode", "CODE")
        .Idx("idxDM_MEASURE_ID", "DM_MEASURE_ID")
        .Idx("idxDM_PACK_MEAS_ID", "DM_PACK_MEAS_ID")
        .Idx("idxMeds", "DM_MEDS_ID");
}

// Every drug is kept in the cache under its key before its measure columns
// go; a drug cached by a run that failed afterwards is not copied again.
void SetVersion75033(TdmMedicine &dm)
{
    {
        // The inner block ends the progress before the tables are altered; it is released on
        // leaving the block, also when the copy fails.
        std::unique_ptr<TStepProgress> progress =
            dm.StartProgress(QStringLiteral("Copy data from PR_DRUGS to OLD_PR_DRUGS..."), 1);
        // Must run before the columns are dropped below, as it reads two of them. The test goes by
        // key: if drug 12 is already cached and drug 13 is not, only 13 is inserted. The old key
        // becomes the cache's key, so a drug's former measures can still be found by joining
        // OLD_PR_DRUGS_ID to PR_DRUGS_ID.
        RunOnLightQuery(dm, QStringLiteral("insert OLD_PR_DRUGS\r\n"
                                           "(OLD_PR_DRUGS_ID, CODE, FULL_NAME, DM_MEASURE_ID, DM_PACK_MEAS_ID, "
                                           "DM_MEDS_ID)\r\n"
                                           "  select D.PR_DRUGS_ID, D.CODE, D.FULL_NAME, D.DM_MEASURE_ID, "
                                           "D.DM_PACK_MEAS_ID, D.DM_MEDS_ID\r\n"
                                           "  from PR_DRUGS D\r\n"
                                           "  where not exists (select * from OLD_PR_DRUGS O where O.OLD_PR_DRUGS_ID "
                                           "= D.PR_DRUGS_ID)"));
        progress->Step();
    }
    TTableBuilder b(dm);
    // The single packing number gives way to pairs of quantity and unit: PACKING_QUANTITY with the
    // packing measure, ACTIVE_QUANTITY with the active one. Each column is added before the link
    // and the index that need it. The two measure columns point at the pairing tables of 75029
    // only until 75034 replaces them; the quantities stay.
    b.AlterTable("PR_DRUGS")
        .DropField("DM_MEASURE_ID", st::Integer)
        .DropField("DM_PACK_MEAS_ID", st::Integer)
        .DropField("PACKING", st::Integer)
        .AddField("IS_COMBINED", st::Logical, "", "Несколько активных веществ")
        .AddField("DM_PACK_RELEASE_ID", st::Integer, "", "Форма выпуска")
        .Link("DM_PACK_RELEASE_ID", "DM_PACK_RELEASE", daRestrict, "", "Форма выпуска")
        .Idx("idxDM_PACK_RELEASE_ID", "DM_PACK_RELEASE_ID")
        .AddField("DM_MEASURE_PACKING_ID", st::Integer, "", "Единица измерения фасовки")
        .Link("DM_MEASURE_PACKING_ID", "DM_MEASURE_PACKING", daRestrict, "", "Единица измерения фасовки")
        .Idx("idxDM_MEASURE_PACKING_ID", "DM_MEASURE_PACKING_ID")
        .AddField("PACKING_QUANTITY", st::Numeric(20, 6), "", "Кол-во единиц измерения фасовки")
        .AddField("DM_MEASURE_ACTIVE_ID", st::Integer, "", "Единица измерения активного вещества")
        .Link("DM_MEASURE_ACTIVE_ID", "DM_MEASURE_ACTIVE", daRestrict, "", "Единица измерения активного вещества")
        .Idx("idxDM_MEASURE_ACTIVE_ID", "DM_MEASURE_ACTIVE_ID")
        .AddField("ACTIVE_QUANTITY", st::Numeric(20, 6), "", "Кол-во единиц измерения активного вещества");
    // Lets one drug have several goods and one article serve several drugs, each row with its own
    // required measure and an optional factor. The indexes are not unique, so the same drug and
    // goods may occur again, for instance in another measure. PR_DRUGS keeps its own DM_MEDS_ID,
    // which this step does not drop.
    b.CreateTable("PR_DRUGS_MEDS", "Аптечные товары медикамента")
        .AddField("PR_DRUGS_MEDS_ID", st::Autoinc, "R")
        .Pk("PR_DRUGS_MEDS_ID")
        .AddField("PR_DRUGS_ID", st::Integer, "R", "Медикамент")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Медикамент")
        .Idx("idxPR_DRUGS_ID", "PR_DRUGS_ID")
        .AddField("DM_MEDS_ID", st::Integer, "R", "Товар")
        .Link("DM_MEDS_ID", "DM_MEDS", daCascade, "", "Товар")
        .Idx("idxDM_MEDS_ID", "DM_MEDS_ID")
        .AddField("DM_MEASURE_ID", st::Integer, "R", "Единица измерения")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Единица измерения")
        .Idx("idxDM_MEASURE_ID", "DM_MEASURE_ID")
        .AddField("MEASURE_FACTOR", st::Numeric(20, 6), "", "Коэффициент пересчета");
    // Both columns point at PR_DRUGS, so a row has a direction: it names a substitute for the drug
    // in PR_DRUGS_ID. The row (1, 2) says nothing of 1 replacing 2; that takes a row (2, 1).
    b.CreateTable("PR_DRUGS_SUBSTITUTES", "Медикаменты - заменители")
        .AddField("PR_DRUGS_SUBSTITUTES_ID", st::Autoinc, "R")
        .Pk("PR_DRUGS_SUBSTITUTES_ID")
        .AddField("PR_DRUGS_ID", st::Integer, "R", "Медикамент")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Медикамент")
        .Idx("idxPR_DRUGS_ID", "PR_DRUGS_ID")
        .AddField("SUBSTITUTE_DRUGS_ID", st::Integer, "R", "Заменитель")
        .Link("SUBSTITUTE_DRUGS_ID", "PR_DRUGS", daCascade, "", "Заменитель")
        .Idx("idxSUBSTITUTE_DRUGS_ID", "SUBSTITUTE_DRUGS_ID");
    // 75037 drops this column again and adds one of the same name and type to DIR_ANSW.
    // Numeric(10, 6) leaves four digits before the point, so the largest value is 9999.999999.
    b.AlterTable("PATDIREC_DRUGS_DET")
        .AddField("PACK_MEASURE_DOSE", st::Numeric(10, 6), "", "Кол-во в единицах фасовки медикамента");
}

// The packing and active measures link to the measures themselves: their
// indexes go first, then the columns, then the new columns come.
void SetVersion75034(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The indexes are dropped first for the same reason as in 75032: SQL Server does not drop a
    // column that an index still covers.
    b.AlterTable("PR_DRUGS").DropIdx("idxDM_MEASURE_PACKING_ID").DropIdx("idxDM_MEASURE_ACTIVE_ID");
    b.AlterTable("PR_DRUGS")
        .DropField("DM_MEASURE_PACKING_ID", st::Integer)
        .DropField("DM_MEASURE_ACTIVE_ID", st::Integer);
    // The columns get new names along with a new meaning: they hold keys of DM_MEASURE, whereas
    // the old ones held keys of the pairing tables, so an old number would name the wrong measure
    // here.
    b.AlterTable("PR_DRUGS")
        .AddField("PACKING_MEASURE_ID", st::Integer, "", "Единица измерения фасовки")
        .Link("PACKING_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Единица измерения фасовки")
        .Idx("idxPACKING_MEASURE_ID", "PACKING_MEASURE_ID")
        .AddField("ACTIVE_MEASURE_ID", st::Integer, "", "Единица измерения активного вещества")
        .Link("ACTIVE_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Единица измерения активного вещества")
        .Idx("idxACTIVE_MEASURE_ID", "ACTIVE_MEASURE_ID");
}

// ---- doctors

void SetVersion75035(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The index on MEDECINS_ID is not unique, so the table itself does not hold a doctor to one
    // row; the cascade removes the information along with the doctor. 75036, 75050 and 75057
    // change the photo and text columns further, and their entries share the number 72200 with
    // this one, so that number passes over all four together.
    b.CreateTable("MEDECINS_INFO", "Информация о враче")
        .AddField("MEDECINS_INFO_ID", st::Autoinc, "R")
        .AddField("Photo", st::Graphic, "", "Фото врача")
        .AddField("Education", st::Memo, "", "Образование")
        .AddField("Degree", st::Memo, "", "Ученая степень")
        .AddField("Specialization", st::Memo, "", "Приоритетные направления в работе")
        .AddField("Experience", st::Memo, "", "Опыт работы (стаж)")
        .AddField("Conferences", st::Memo, "", "Участие в конференциях")
        .AddField("Hobbies", st::Memo, "", "Хобби")
        .AddField("Description", st::Memo, "", "Краткое резюме")
        .AddField("MEDECINS_ID", st::Integer, "R", "Врач")
        .Pk("MEDECINS_INFO_ID")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID")
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач");
    b.AlterTable("MEDECINS")
        .AddField("PATMSG_MODERATION", st::Logical, "", "Модерация сообщений пациентов")
        .AddField("PATMSG_CAN_SEND", st::Logical, "", "Отправка сообщений пациенту");
}

// Each entry gives a step's name, its function and, where there are any, the numbers under which
// another series did the same work. One of them found in CACHESYS is enough to pass the step over:
// for 75005, either 71261 or 72158. A wrong number would therefore skip a needed step or repeat
// one already done. The name is plain text that the compiler does not compare with the function,
// so the two must be kept in agreement by hand.
const TStepEntry Entries[] = {
    {"SetVersion75001", &SetVersion75001},
    {"SetVersion75002", &SetVersion75002, {71219}},
    {"SetVersion75003", &SetVersion75003, {72183}},
    {"SetVersion75004", &SetVersion75004, {72184}},
    {"SetVersion75005", &SetVersion75005, {71261, 72158}},
    {"SetVersion75006", &SetVersion75006, {71220, 72159}},
    {"SetVersion75007", &SetVersion75007, {72185}},
    {"SetVersion75008", &SetVersion75008, {72186}},
    {"SetVersion75009", &SetVersion75009, {72187}},
    {"SetVersion75010", &SetVersion75010, {71226, 72164}},
    {"SetVersion75011", &SetVersion75011, {71227, 72165}},
    {"SetVersion75012", &SetVersion75012, {71238, 72172}},
    {"SetVersion75013", &SetVersion75013, {71228, 72167}},
    {"SetVersion75014", &SetVersion75014, {72161}},
    {"SetVersion75015", &SetVersion75015, {72209}},
    {"SetVersion75016", &SetVersion75016, {72210}},
    {"SetVersion75017", &SetVersion75017, {72166}},
    {"SetVersion75018", &SetVersion75018, {71221, 72160}},
    {"SetVersion75019", &SetVersion75019, {72170}},
    {"SetVersion75020", &SetVersion75020, {72171}},
    {"SetVersion75021", &SetVersion75021, {72177}},
    {"SetVersion75022", &SetVersion75022, {71223, 72162}},
    {"SetVersion75023", &SetVersion75023, {72174}},
    {"SetVersion75024", &SetVersion75024, {72175}},
    {"SetVersion75025", &SetVersion75025, {72211}},
    {"SetVersion75026", &SetVersion75026, {71225, 72163}},
    {"SetVersion75027", &SetVersion75027, {72318}},
    {"SetVersion75028", &SetVersion75028, {72209}},
    {"SetVersion75029", &SetVersion75029, {72188}},
    {"SetVersion75030", &SetVersion75030, {72189}},
    {"SetVersion75031", &SetVersion75031, {72181}},
    {"SetVersion75032", &SetVersion75032, {72192}},
    {"SetVersion75033", &SetVersion75033, {72193}},
    {"SetVersion75034", &SetVersion75034, {72194}},
    {"SetVersion75035", &SetVersion75035, {72200}},
};

} // namespace steps_75001_cpp

// A const object at namespace scope is local to its source file in C++; extern gives this one
// external linkage so that other sources can refer to it. Entries needs no such thing and stays
// private to this source.
extern const TStepTable Steps75001 = StepTable("steps_75001.cpp", steps_75001_cpp::Entries);
