// The DATABASE steps 54001 to 54039: the replication queue of one patient
// (tables of the kernel's extra versions, procedures that queue queries and
// commands), service compositions picked by the bills, the transaction
// types of patient accounts, stock reservations, audit columns of the
// medical record, the alignment of every patient data table with the
// record of the same patient and date, and unique user logins.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "tools/vx_setup/modules/rtsetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_54001_cpp {

// The texts in one transaction through RIns on SQL Server; on Oracle the
// step's "for Oracle not supported." error, elsewhere nothing.
void runAtOnce(TdmMedicine &dm, const QStringList &texts) { dm.RunMssqlInTransaction(texts, TOnOracle::NotSupported); }

// The same, then the metadata cache is forgotten.
void runAtOnceAndForget(TdmMedicine &dm, const QStringList &texts)
{
    // RunMssqlInTransaction gets the whole list in one call, so the texts stand or fall together,
    // and a drop listed before its new text is undone if a later text fails.
    runAtOnce(dm, texts);
    dm.InvalidateMetadataCache();
}

// ---- account transaction types

struct TTranType
{
    // The key is the single character kept in TRAN_TYPE. The caption is UTF-8 text, and a null
    // caption marks the type whose wording depends on the step.
    const char *key, *caption;
    // The steps whose list holds the type: 0 all, 1 only 54024, 2 54024
    // and 54028.
    int since;
};

// The types in list order; W is captioned per step below.
const TTranType TranTypes[] = {
    {"X", "Внесение аванса", 0},
    {"Y", "Зачисление аванса", 0},
    {"Z", "Списание аванса", 0},
    {"A", "Внесение суммы на ЛС", 0},
    {"B", "Возврат суммы", 0},
    {"P", "Оплата оказанных услуг", 0},
    {"U", "Отмена оплаты услуг", 0},
    {"I", "Перевод  с другого ЛС", 0},
    {"O", "Перевод на другой ЛС", 0},
    {"Q", "Внесение по розничной аптеке", 0},
    {"R", "Оплата по розничной аптеке", 0},
    {"S", "Отмена оплаты по розничной аптеке", 0},
    {"T", "Возврат по розничной аптеке", 0},
    {"J", "Оплата услуг с использованием аванса", 2},
    {"K", "Отмена оплаты услуг с использованием аванса", 2},
    {"V", "Возврат зачисления аванса", 1},
    {"W", nullptr, 2},
};

// The lookup lines of TRAN_TYPE as step 54015/54018 (13 keys), 54024 (17)
// or 54028 (16) declares them.
QStringList tranTypeLookup(int step)
{
    // Parallel lists: the caption at a position belongs to the key at the same position, so each
    // type that passes the filters must add to both.
    QStringList keys, values;
    for (const TTranType &t : TranTypes) {
        // Steps 54015 and 54018 stop here for J, K, V and W, which leaves 13 of the 17 types.
        if (t.since != 0 && step < 54024)
            continue;
        // Only V has the value 1. It passes at 54024, giving 17 types, and is left out at 54028,
        // giving 16.
        if (t.since == 1 && step != 54024)
            continue;
        keys << QLatin1String(t.key);
        // W is the one type with no caption in the table, so it is named here: one wording at
        // 54024, another for any other step that gets this far, which is 54028.
        const QString caption = t.caption ? QString::fromUtf8(t.caption)
                                          : step == 54024 ? QStringLiteral("Возврат списания аванса")
                                                          : QStringLiteral("Возврат аванса");
        // Each caption is wrapped in double quotes before the commas join them. Nothing is
        // escaped, so a new caption must not contain a double quote itself.
        values << QLatin1Char('"') + caption + QLatin1Char('"');
    }
    return {QStringLiteral("LookupKeys=") + keys.join(u','), QStringLiteral("LookupValues=") + values.join(u',')};
}

// Declares TRAN_TYPE again with the lookup lines of the given step. The builder is left on
// FM_ACCOUNT_TRAN, and step 54015 relies on that when it adds DM_DOC_ID straight afterwards.
void alterTranType(TTableBuilder &b, int step)
{
    b.AlterTable("FM_ACCOUNT_TRAN", "Транзакции")
        .AlterField("TRAN_TYPE", st::String(1), "", "Тип транзакции", tranTypeLookup(step));
}

// ---- patient data tables

struct TPatientTable
{
    QString name;
    // Set when the table has N_LINE, meaning one record may hold several numbered rows. The
    // deletion of midnight repeats then compares the line as well.
    bool hasLine = false;
};

// The tables of the metadata, in list order, that carry MOTCONSU_ID,
// DATE_CONSULTATION and PATIENTS_ID (names compared exactly), are neither
// views nor derived tables, and are not MOTCONSU itself.
QList<TPatientTable> patientTables(TdmMedicine &dm)
{
    // The names are copied into the result, so callers can run statements on the tables without
    // holding on to the metadata objects read here.
    QList<TPatientTable> out;
    for (const TTableProps *t : OwnTables(dm)) {
        // MOTCONSU is the source of the keys and dates the other tables are aligned with; left in
        // the list, it would have its own key rewritten. Unlike the field names below, this name
        // is compared without regard to case.
        if (t->TableName.toUpper() == QLatin1String("MOTCONSU"))
            continue;
        // The flags start afresh for each table and are only ever switched on in the field loop,
        // so the order of the fields does not matter.
        bool visit = false, date = false, patient = false, line = false;
        for (int f = 0; f < t->GetFieldCount(); ++f) {
            const QString &name = t->GetField(f)->FieldName;
            visit |= name == QLatin1String("MOTCONSU_ID");
            date |= name == QLatin1String("DATE_CONSULTATION");
            patient |= name == QLatin1String("PATIENTS_ID");
            line |= name == QLatin1String("N_LINE");
        }
        // N_LINE is not a condition for being listed; it is only passed on with the table.
        if (visit && date && patient)
            out << TPatientTable{t->TableName, line};
    }
    return out;
}

// Each row gets the latest record of its patient and date, where one is.
QString alignToVisitText(const QString &table)
{
    const QString t = SqlName(table);
    // The subquery is left open after its last "and": each use below adds the patient condition
    // and the closing bracket. Dates are compared in full, time of day included. "Latest" means
    // the highest key: if records 10 and 12 have the same patient and date, the row gets 12.
    const QString subquery = QStringLiteral("(select max(MOTCONSU.MOTCONSU_ID) from MOTCONSU where\r\n"
                                            "MOTCONSU.DATE_CONSULTATION=%1.DATE_CONSULTATION and\r\n")
                                 .arg(t);
    // The subquery appears twice, once as the new value and once as the filter. max over no rows
    // gives null, so without the filter a row with no matching record would lose the MOTCONSU_ID
    // it has. Running the statement again gives the same result.
    return QStringLiteral("update %1 set MOTCONSU_ID= \r\n").arg(t) + subquery +
           QStringLiteral("MOTCONSU.PATIENTS_ID=%1.patients_id)\r\nwhere\r\n").arg(t) + subquery +
           QStringLiteral("MOTCONSU.PATIENTS_ID=%1.PATIENTS_ID) is not null").arg(t);
}

// Of rows at midnight that repeat another row of the same record, patient
// (and line), those go that have a row with a time of day beside them or a
// midnight twin with a lower key: one row of each group stays.
QString deleteMidnightDuplicatesText(const TPatientTable &t)
{
    // The key column is taken to be the table name followed by _id, so a table in the list must
    // follow that naming for the statement to work.
    const QString key = SqlName(t.name + QStringLiteral("_id"));
    // Style 101 writes the date as mm/dd/yyyy, so the round trip through varchar(10) drops the
    // time: 14:30 comes back as 00:00 and differs, while a midnight value equals itself. Only
    // midnight rows can therefore be deleted. Rows with a null MOTCONSU_ID or patient match
    // nothing in the equalities and stay.
    QString text = QStringLiteral("delete o from %1 o\r\n"
                                  "where convert(datetime, convert(varchar(10), date_consultation, 101), 101)="
                                  "date_consultation and\r\n"
                                  "exists(select * from %1 a where a.%2<>o.%2 and\r\n"
                                  "a.MOTCONSU_ID=o.MOTCONSU_ID and\r\n"
                                  "a.patients_id=o.patients_id and\r\n")
                       .arg(SqlName(t.name), key);
    if (t.hasLine)
        text += QStringLiteral("a.N_LINE=o.N_LINE and\r\n");
    // In this piece %1 is the key column, not the table. With midnight rows 7 and 9 and row 11 at
    // 14:30, both 7 and 9 go because of 11. With only 7 and 9, row 9 goes because 7 is lower, and
    // 7 stays because nothing is below it. The last bracket closes the exists opened above.
    text += QStringLiteral("(convert(datetime, convert(varchar(10), a.date_consultation, 101), 101)<>"
                           "a.date_consultation or a.%1<o.%1))")
                .arg(key);
    return text;
}

// Copies the record's date into rows that point to it, using the join form of update in SQL
// Server. The patient must match too, so a row tied to another patient's record keeps its date.
// Records without a date are skipped, and rows that already agree are not written.
QString dateFromVisitText(const QString &table)
{
    const QString t = SqlName(table);
    return QStringLiteral("update %1 set DATE_CONSULTATION=MOTCONSU.DATE_CONSULTATION\r\n"
                          "from %1, MOTCONSU\r\n"
                          "where MOTCONSU.MOTCONSU_ID=%1.MOTCONSU_ID and MOTCONSU.PATIENTS_ID=%1.PATIENTS_ID and\r\n"
                          "MOTCONSU.DATE_CONSULTATION is not null and MOTCONSU.DATE_CONSULTATION<>%1.DATE_CONSULTATION")
        .arg(t);
}

// Rows that name a record that is gone; rows without a record stay.
QString deleteOrphansText(const QString &table)
{
    const QString t = SqlName(table);
    // The null test is needed: for a row without a record the inner select finds nothing, so "not
    // exists" alone would be true and the row would be deleted.
    return QStringLiteral("delete from %1\r\n where %1.MOTCONSU_ID is not null and "
                          "not exists(select MOTCONSU_id from MOTCONSU where\r\nMOTCONSU.MOTCONSU_ID=%1.MOTCONSU_id )")
        .arg(t);
}

// ------------------------------------------------------------ the steps

void SetVersion54001(TdmMedicine &dm) { TKrnUpgrade::RunDBVer1(dm.StepAccess()); }

// Gives database 1 to users that have none. Unlike the steps that go through runAtOnce, this one
// passes RunNothing, so Oracle gets no statement and no error. Step 54033 later puts
// RM_DATABASES_ID in the login index.
void SetVersion54002(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({QStringLiteral("update medecins set RM_DATABASES_ID =1 where RM_DATABASES_ID IS NULL")},
                             TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

void SetVersion54003(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PATIENTS").AddField("EMK_SINHRO", st::Logical, "",
                                                     "Синхронизировать изменения в досье");
    dm.InvalidateMetadataCache();
}

// Switches off every trigger on PATIENTS. It is one half of a pair: StructAfterExecute54003_1 has
// to follow, or changes to patients go on without their triggers. The bool argument is left as it
// came.
void StructBeforeExecute54003_1(TdmMedicine &dm, bool &)
{
    RunThroughRIns(dm, QStringLiteral("ALTER TABLE PATIENTS DISABLE TRIGGER ALL"));
}

void StructAfterExecute54003_1(TdmMedicine &dm, bool &)
{
    RunThroughRIns(dm, QStringLiteral("ALTER TABLE PATIENTS ENABLE TRIGGER ALL"));
}

void SetVersion54004(TdmMedicine &dm) { TKrnUpgrade::RunDBVer2(dm.StepAccess()); }

// Each drop stands directly before the text that creates the same procedure, and that order has to
// be kept within the list.
void SetVersion54005(TdmMedicine &dm)
{
    runAtOnceAndForget(dm, {DropProcedureText(QStringLiteral("spSendPatientEMKQuery")),
                            ResourceProcedureText("db_spsendpatientemkquery_54005"),
                            DropProcedureText(QStringLiteral("spSendPatientQuery")),
                            ResourceProcedureText("db_spsendpatientquery_54005")});
}

void SetVersion54006(TdmMedicine &dm)
{
    runAtOnceAndForget(dm, {DropProcedureText(QStringLiteral("spPatientOutgoingQueryGen")),
                            ResourceProcedureText("db_sppatientoutgoingquerygen_54006"),
                            ResourceProcedureText("db_spsendpatientemkquery_54006"),
                            ResourceProcedureText("db_spsendpatientquery_54006")});
}

void SetVersion54007(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_MEDS", "Товары").AlterLink("DM_COSTS_ID", "DM_COSTS", daSetNull, "", "Затрата");
    runAtOnce(dm, {ResourceProcedureText("db_recalccomposition_54007")});
    // The table links to itself: a composition may point to the normative composition it belongs
    // to. daSetNull empties the pointer when the normative one is deleted, instead of deleting the
    // dependent rows. Step 54009 does the same for the elements.
    b.AlterTable("DM_SERVPRICE", "Заголовок состава услуг")
        .AlterLink("DM_SERVPRICE_NORM_ID", "DM_SERVPRICE", daSetNull, "", "Нормативный состав");
    dm.InvalidateMetadataCache();
}

void SetVersion54008(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The two directions differ. Deleting a composition only empties the link in the service line,
    // by daSetNull, while deleting a service line is handled by the trigger text, which looks at
    // IS_FACT before it removes the composition.
    b.AlterTable("FM_BILLDET", "Оказанные услуги")
        .AlterLink("DM_SERVPRICE_ID", "DM_SERVPRICE", daSetNull, "", "Состав услуги")
        .TriggerLines(tpDeleteBody,
                      {"IF ((SELECT TOP 1 DM_SERVPRICE.IS_FACT FROM DM_SERVPRICE, deleted ",
                       "     WHERE DM_SERVPRICE.DM_SERVPRICE_ID = deleted.DM_SERVPRICE_ID) = 'F')",
                       "  DELETE DM_SERVPRICE FROM DM_SERVPRICE, deleted WHERE DM_SERVPRICE.DM_SERVPRICE_ID =  "
                       "deleted.DM_SERVPRICE_ID"});
    // The head carries the variable declaration and the body comes from a resource; the two must
    // agree on names. Step 54029 sets both parts again.
    b.AlterTable("DM_SERVPRICE", "Заголовок состава услуг")
        .TriggerLines(tpDeleteHead, {"@ServPrId int "})
        .TriggerSql(tpDeleteBody, "db_servprice_54008_delete_body");
}

void SetVersion54009(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_SERV_MEDS", "Элементы состава")
        .AlterLink("DM_SERV_MEDS_NORM_ID", "DM_SERV_MEDS", daSetNull, "", "Нормативный элемент");
    b.AlterTable("FM_BILLDET", "Оказанные услуги")
        .AlterLink("DM_SERVPRICE_ID", "DM_SERVPRICE", daSetNull, "", "Фактический состав");
    // No field or link follows, so this call brings only the new caption of the table.
    b.AlterTable("DM_SERVPRICE", "Нормативный состав");
}

void SetVersion54010(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_TRANSFERS", "Перемещения").AddSameNameField("FM_PAYMODE_ID", st::Integer);
    // The link uses the field added by the line above and names no table itself, so the two lines
    // must stay together in this order.
    TTableBuilder(dm).Link("FM_PAYMODE_ID", "FM_PAYMODE", daRestrict, "", "Способ оплаты");
}

void SetVersion54011(TdmMedicine &dm) { TKrnUpgrade::RunDBVer3(dm.StepAccess()); }

void SetVersion54012(TdmMedicine &dm)
{
    // Each table has its own transaction, so a failure leaves the tables before it aligned.
    // Starting again is harmless, since aligned rows get the same key once more. Step 54034
    // repeats this alignment with further clean-up.
    for (const TPatientTable &t : patientTables(dm))
        dm.ExecTableSQLInTransaction(t.name, alignToVisitText(t.name));
    dm.InvalidateMetadataCache();
}

void SetVersion54013(TdmMedicine &dm)
{
    // The three audit columns share these attributes. Both user columns point to MEDECINS, so
    // their links name the key field MEDECINS_ID explicitly, and daSetNull lets a user be deleted
    // while the record stays.
    const QStringList audit = {"System=T", "CanModify=F", "IsVisible=T"};
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .AddField("MEDECINS_CREATE_ID", st::Integer, "", "Пользователь, создавший запись", audit)
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, последний изменивший запись", audit)
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи", audit)
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daSetNull, "", "Пользователь, создавший запись", "MEDECINS_ID")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daSetNull, "", "Пользователь, последний изменивший запись",
              "MEDECINS_ID");
}

void SetVersion54014(TdmMedicine &dm)
{
    // Fills the columns added by 54013 for the records already present, taking the consultation
    // date as creation date and the record's user as both creator and last editor. There is no
    // where clause, so a repeated run would overwrite audit values gathered since.
    dm.ExecTableSQLInTransaction(QStringLiteral("MOTCONSU"),
                                 QStringLiteral("update MOTCONSU set CREATE_DATE_TIME=DATE_CONSULTATION, "
                                                "MEDECINS_CREATE_ID=MEDECINS_ID, MEDECINS_MODIFY_ID=MEDECINS_ID"));
    dm.InvalidateMetadataCache();
}

void SetVersion54015(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    alterTranType(b, 54015);
    // Goes to FM_ACCOUNT_TRAN, the table alterTranType left selected. With daCascade, deleting a
    // retail document takes its account transactions along.
    b.AddField("DM_DOC_ID", st::Integer).Link("DM_DOC_ID", "DM_DOC", daCascade, "", "Документ розничной аптеки");
    b.AlterTable("DM_SERV_MEDS", "Элементы состава")
        .AlterLink("DM_SERVPRICE_ID", "DM_SERVPRICE", daCascade, "", "Состав затрат");
    // Here daRestrict keeps a transfer from being deleted while a payment refers to it.
    // FM_BILLDET_PAY_ID is added as a plain number, without a link.
    b.AlterTable("FM_PAYMENTS", "Оплата по задолженностям за услуги")
        .AddField("DM_TRANSFERS_ID", st::Integer)
        .Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daRestrict, "", "Элемент чека в розничной аптеке")
        .AddField("FM_BILLDET_PAY_ID", st::Integer);
}

// Recursive triggers on before the version runs.
void VersionBeforeExecute54016(TdmMedicine &dm, TDBVersion *version)
{
    // With this SQL Server option on, a trigger that changes its own table fires again for that
    // change. Trigger bodies on such tables therefore need a condition that ends the chain.
    dm.SetDatabaseOption(version, QStringLiteral("recursive triggers"), QStringLiteral("TRUE"));
}

void SetVersion54016(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LOC_REQ", "Локальные запросы")
        .DropField("CODE", st::String(20))
        .DropField("TEMPLATE_ID", st::Integer);
}

void SetVersion54017(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ACCOUNT_TRAN", "Транзакции")
        .TriggerSql(tpDeleteBody, "db_account_tran_54017_delete_body");
}

void SetVersion54018(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Gives the same 13 types as step 54015, since the filter only separates steps before 54024
    // from later ones. The next AlterTable moves the builder on to the warehouses.
    alterTranType(b, 54018);
    b.AlterTable("DM_WAREHOUSES", "Склады")
        .AddField("FM_ACCOUNT_ID", st::Integer)
        .Link("FM_ACCOUNT_ID", "FM_ACCOUNT", daSetNull, "", "Лицевой счет");
}

void SetVersion54019(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PAYMENTS", "Оплата по задолженностям за услуги")
        .AlterField("FM_BILLDET_PAY_ID", st::Integer);
}

void SetVersion54020(TdmMedicine &dm) { TKrnUpgrade::RunDBVer4(dm.StepAccess()); }

void SetVersion54021(TdmMedicine &dm)
{
    // The trailing % also takes key names that continue after FM_PROBLEM_LOG, so all the counters
    // with that beginning go.
    runAtOnceAndForget(dm, {QStringLiteral("delete ID_VALUES where KEY_NAME like 'FM_PROBLEM_LOG%'")});
}

void SetVersion54022(TdmMedicine &dm)
{
    // Most of these indexes serve the link columns added by earlier steps, which are searched
    // whenever a parent row is deleted and its dependents must be found. In the two longer
    // DM_SERVPRICE indexes the service comes first, so a search by service alone can use them too.
    TTableBuilder b(dm);
    b.AlterTable("DM_COSTS", "Затраты").Idx(QString(), "DM_COST_GROUPS_ID");
    b.AlterTable("DM_SERVPRICE", "Нормативный состав")
        .Idx(QString(), "FM_SERV_ID,IS_FACT,MEDECINS_ID")
        .Idx(QString(), "FM_SERV_ID,CREATION_DATE")
        .Idx(QString(), "DM_SERVPRICE_NORM_ID");
    b.AlterTable("DM_SERV_MEDS", "Элементы состава")
        .Idx(QString(), "DM_SERVPRICE_ID")
        .Idx(QString(), "DM_COSTS_ID")
        .Idx(QString(), "DM_SERV_MEDS_NORM_ID");
    b.AlterTable("DM_MEDS", "Товары").Idx(QString(), "DM_COSTS_ID");
    b.AlterTable("FM_BILLDET", "Оказанные услуги").Idx(QString(), "DM_SERVPRICE_ID");
    b.AlterTable("FM_PAYMENTS", "Оплата по задолженностям за услуги").Idx(QString(), "DM_TRANSFERS_ID");
    b.AlterTable("FM_ACCOUNT_TRAN", "Транзакции").Idx(QString(), "DM_DOC_ID");
}

// The delete body of FM_BILLDET from 54023 on: an actual composition goes
// with its service.
const QStringList BillDetDeleteBody = {"DELETE DM_SERVPRICE FROM DM_SERVPRICE, deleted ",
                                       "WHERE DM_SERVPRICE.DM_SERVPRICE_ID = deleted.DM_SERVPRICE_ID AND ",
                                       "      DM_SERVPRICE.IS_FACT = 'F'"};

void SetVersion54023(TdmMedicine &dm)
{
    // The old GetComposition is dropped and the new one created in one transaction, before the
    // trigger changes below.
    runAtOnce(dm, {DropProcedureText(QStringLiteral("GetComposition")), ResourceProcedureText("db_getcomposition_54023")});
    TTableBuilder b(dm);
    // The shared delete body tests IS_FACT in the join itself, so when one statement deletes
    // several service lines each composition is judged on its own: those marked 'F' go and the
    // others stay.
    b.AlterTable("FM_BILLDET", "Оказанные услуги")
        .TriggerLines(tpDeleteBody, BillDetDeleteBody)
        .TriggerLines(tpInsertHead, {"@ServPrId int, ", "@ServId int, ", "@BillDate datetime, ", "@MedecinId int "})
        .TriggerSql(tpInsertBody, "db_billdet_54023_insert_body");
    // The head lines together form one list of declarations, so every line but the last ends with
    // a comma. Step 54031 adds @IsFact and for that reason puts a comma after @BillDetId.
    b.AlterTable("FM_BILL", "Талоны")
        .TriggerLines(tpUpdateHead, {"@ServId int, ", "@ServPrId int, ", "@SelPrId int, ", "@MedecId int, ",
                                     "@BillDate datetime, ", "@BillDetId int"})
        .TriggerSql(tpUpdateBody, "db_bill_54023_update_body");
}

void SetVersion54024(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The first step to offer J, K, V and W, with the earlier 13 types unchanged.
    alterTranType(b, 54024);
}

void SetVersion54025(TdmMedicine &dm)
{
    // Sets the same delete body as 54023. The constant is shared, so an edit to it changes both
    // steps.
    TTableBuilder(dm).AlterTable("FM_BILLDET", "Оказанные услуги").TriggerLines(tpDeleteBody, BillDetDeleteBody);
}

// The clients call these procedures with their own logins.
void SetVersion54026(TdmMedicine &dm)
{
    // Every procedure named here must exist by now, because a grant on an unknown name fails. SQL
    // Server discards the grants along with a dropped procedure, so a step that drops one of these
    // has to grant again.
    const char *names[] = {"CopyComposition",       "GetComposition",     "GetMiddleCostPrice",
                           "IsExistsProcID",        "NeedRecalcComposition", "ProcessCostPrices",
                           "RecalcComposition",     "RecalcCompositions", "RecalculateCosts",
                           "RenderServ",            "spPatientOutgoingQueryGen", "spSendPatientEMKQuery",
                           "spSendPatientQuery"};
    QStringList lines;
    for (const char *name : names)
        lines << QStringLiteral("grant all on %1 to public ").arg(QLatin1String(name));
    // The grants are joined into a single text, one per line, and sent as one item of the list.
    runAtOnce(dm, {lines.join(QStringLiteral("\r\n"))});
}

void SetVersion54027(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("RUBRICS", "Рубрики документов и изображений пациента")
        .AlterField("NAME", st::String(20), "", "Название");
}

void SetVersion54028(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Withdraws V from the lookup and gives W its other caption. No statement here converts
    // transactions already stored with V.
    alterTranType(b, 54028);
}

void SetVersion54029(TdmMedicine &dm)
{
    runAtOnce(dm, {ResourceProcedureText("db_recalccompositions_54029")});
    TTableBuilder b(dm);
    // Replaces the head and body that step 54008 gave the delete trigger of this table.
    b.AlterTable("DM_SERVPRICE").TriggerLines(tpDeleteHead, {""}).TriggerLines(tpDeleteBody, {""});
    // Deleting a warehouse takes its reservations along, while a user who made one cannot be
    // deleted. A deleted patient only empties PATIENTS_ID; PAT_NAME is a required copy, so the
    // reservation still says whom it was for.
    b.CreateTable("DM_RESERVE", "Документы резервирования")
        .AddField("DM_RESERVE_ID", st::Autoinc, "R")
        .Pk("DM_RESERVE_ID")
        .AddField("CREATION_DATE", st::DateTime, "R", "Дата создания")
        .AddField("DATE_TO", st::DateTime, "R", "Дата окончания действия резервирования")
        .AddField("DM_WAREHOUSES_ID", st::Integer, "R")
        .Link("DM_WAREHOUSES_ID", "DM_WAREHOUSES", daCascade, "", "Склад")
        .AddField("MEDECINS_ID", st::Integer, "R")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Зарезервировал")
        .AddField("PATIENTS_ID", st::Integer)
        .Link("PATIENTS_ID", "PATIENTS", daSetNull, "", "Пациент")
        .AddField("PAT_NAME", st::String(250), "R", "ФИО пациента");
    // Created after DM_RESERVE because it links to it. The cascade continues the one above:
    // warehouse, reservation, reserved goods. In SQL terms the quantity has 10 digits with 6 after
    // the point, so it stays below 10000.
    b.CreateTable("DM_RESERVE_MEDS", "Зарезервированные товары")
        .AddField("DM_RESERVE_MEDS_ID", st::Autoinc, "R")
        .Pk("DM_RESERVE_MEDS_ID")
        .AddField("DM_RESERVE_ID", st::Integer, "R")
        .Link("DM_RESERVE_ID", "DM_RESERVE", daCascade, "", "Документ резервирования")
        .AddField("DM_MEDS_ID", st::Integer, "R")
        .Link("DM_MEDS_ID", "DM_MEDS", daCascade, "", "Товар")
        .AddField("QUANTITY", st::Numeric(10, 6), "R", "Количество");
}

void SetVersion54030(TdmMedicine &dm)
{
    // Added as an optional field, so users already present may have null here; step 54038 fills
    // those in and makes the field required.
    TTableBuilder(dm).AlterTable("MEDECINS").AddField("ARCHIVE", st::Logical, "", "Архивный");
}

void SetVersion54031(TdmMedicine &dm)
{
    // The procedure is renewed before the FM_BILL trigger whose declarations and body change with
    // it.
    runAtOnce(dm, {ResourceProcedureText("db_getcomposition_54031")});
    TTableBuilder(dm)
        .AlterTable("FM_BILL", "Талоны")
        .TriggerLines(tpUpdateHead, {"@ServId int, ", "@ServPrId int, ", "@SelPrId int, ", "@MedecId int, ",
                                     "@BillDate datetime, ", "@BillDetId int,", "@IsFact varchar(1)"})
        .TriggerSql(tpUpdateBody, "db_bill_54031_update_body");
}

void SetVersion54032(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder(dm)
        .AlterTable("TEMPLATE")
        .Custom(QStringLiteral("Label="))
        .AddField("LOC_REQ_ID", st::Integer, "", "Локальный запрос")
        .Link("LOC_REQ_ID", "LOC_REQ", daRestrict, "", "Локальный запрос");
}

void SetVersion54033(TdmMedicine &dm)
{
    // The insert and update triggers take their body from the same resource, so one rule covers
    // new users and changed logins, and an edit to that text reaches both. The index is rebuilt
    // over both logins and the database.
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AlterIdx("LoginLogin2DatabaseID", "LOGIN, LOGIN2, RM_DATABASES_ID")
        .TriggerSql(tpInsertBody, "db_medecins_54033_insert_body")
        .TriggerSql(tpUpdateBody, "db_medecins_54033_insert_body");
}

// Every patient data table follows the records: rows take the record of
// their patient and date, midnight repeats go, dates follow the record,
// rows of a record that is gone go.  One transaction per table; a failing
// table is named to the user before the error passes on.
void SetVersion54034(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    for (const TPatientTable &t : patientTables(dm)) {
        // Tested before any statement runs and outside the try, so on Oracle the error appears
        // without the table message. Being inside the loop, it is raised only if there is at least
        // one table to align.
        if (access->GetServerType() == 2)
            RaiseDBKernelError(QStringLiteral("SetVersion54034 for Oracle not supported."));
        try {
            access->InTransaction([&] {
                // Alignment comes first because it can bring rows together under one record, which
                // the next statement then recognises as repeats. It also gives rows of a vanished
                // record the chance to move to an existing one before the last statement deletes
                // what is left.
                dm.ExecTableSQL(t.name, alignToVisitText(t.name));
                dm.ExecTableSQL(t.name, deleteMidnightDuplicatesText(t));
                // This must follow the removal of repeats. Take row 7 at midnight and row 9 at
                // 14:30, both on a record of 14:30: row 7 has just been deleted. Had the dates
                // been copied first, both rows would show 14:30 and neither would be recognised as
                // a midnight repeat.
                dm.ExecTableSQL(t.name, dateFromVisitText(t.name));
                dm.ExecTableSQL(t.name, deleteOrphansText(t.name));
            });
        } catch (...) {
            // The message shows only the table name; the bare throw then passes on the original
            // error unchanged. Tables handled earlier keep their changes, and the cache call after
            // the loop is not reached.
            OrvMessageDlgBtns(t.name, mtError, {mbOK}, 0);
            throw;
        }
    }
    dm.InvalidateMetadataCache();
}

void SetVersion54035(TdmMedicine &dm) { runAtOnceAndForget(dm, {ResourceProcedureText("db_spsendpatientemkquery_54035")}); }

void SetVersion54036(TdmMedicine &dm) { RunRightsUpgradeStep2(dm.StepAccess()); }

void SetVersion54037(TdmMedicine &dm)
{
    // Empties bill references that lead nowhere and keeps the records. "not in" would match no row
    // at all if the inner select returned a null, so this depends on fm_bill_id always being
    // filled in fm_bill. Records without a bill are not touched.
    dm.ExecTableSQLInTransaction(
        QStringLiteral("motconsu"),
        QStringLiteral("update motconsu set fm_bill_id= NULL where fm_bill_id not in (select fm_bill_id from fm_bill)"));
    dm.InvalidateMetadataCache();
}

void SetVersion54038(TdmMedicine &dm)
{
    // The nulls left from 54030 have to become 0 before the field is declared required below; the
    // other order would meet rows that break the new rule.
    dm.ExecTableSQLInTransaction(QStringLiteral("MEDECINS"),
                                 QStringLiteral("update MEDECINS set ARCHIVE = 0 where ARCHIVE is NULL"));
    TTableBuilder(dm).AlterTable("MEDECINS").AlterField("ARCHIVE", st::Logical, "R", "Архивный");
}

void SetVersion54039(TdmMedicine &dm) { RunRightsUpgradeStep3(dm.StepAccess()); }

// Pairs each name with its function, including the three hooks that are not SetVersion steps and
// take an extra argument. A new step needs a row here, with the text spelled like the function, or
// the table does not offer it.
const TStepEntry Entries[] = {
    {"SetVersion54001", &SetVersion54001}, {"SetVersion54002", &SetVersion54002},
    {"SetVersion54003", &SetVersion54003}, {"StructBeforeExecute54003_1", &StructBeforeExecute54003_1},
    {"StructAfterExecute54003_1", &StructAfterExecute54003_1}, {"SetVersion54004", &SetVersion54004},
    {"SetVersion54005", &SetVersion54005}, {"SetVersion54006", &SetVersion54006},
    {"SetVersion54007", &SetVersion54007}, {"SetVersion54008", &SetVersion54008},
    {"SetVersion54009", &SetVersion54009}, {"SetVersion54010", &SetVersion54010},
    {"SetVersion54011", &SetVersion54011}, {"SetVersion54012", &SetVersion54012},
    {"SetVersion54013", &SetVersion54013}, {"SetVersion54014", &SetVersion54014},
    {"SetVersion54015", &SetVersion54015}, {"VersionBeforeExecute54016", &VersionBeforeExecute54016},
    {"SetVersion54016", &SetVersion54016}, {"SetVersion54017", &SetVersion54017},
    {"SetVersion54018", &SetVersion54018}, {"SetVersion54019", &SetVersion54019},
    {"SetVersion54020", &SetVersion54020}, {"SetVersion54021", &SetVersion54021},
    {"SetVersion54022", &SetVersion54022}, {"SetVersion54023", &SetVersion54023},
    {"SetVersion54024", &SetVersion54024}, {"SetVersion54025", &SetVersion54025},
    {"SetVersion54026", &SetVersion54026}, {"SetVersion54027", &SetVersion54027},
    {"SetVersion54028", &SetVersion54028}, {"SetVersion54029", &SetVersion54029},
    {"SetVersion54030", &SetVersion54030}, {"SetVersion54031", &SetVersion54031},
    {"SetVersion54032", &SetVersion54032}, {"SetVersion54033", &SetVersion54033},
    {"SetVersion54034", &SetVersion54034}, {"SetVersion54035", &SetVersion54035},
    {"SetVersion54036", &SetVersion54036}, {"SetVersion54037", &SetVersion54037},
    {"SetVersion54038", &SetVersion54038}, {"SetVersion54039", &SetVersion54039},
};

} // namespace steps_54001_cpp

// A const object at namespace scope is private to its source file by default; extern makes this
// one visible to the others. Entries is defined earlier in the same file, so it is ready when the
// table is built from it.
extern const TStepTable Steps54001 = StepTable("steps_54001.cpp", steps_54001_cpp::Entries);
