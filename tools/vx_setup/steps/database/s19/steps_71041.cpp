// The DATABASE steps from 71041 on: the document-number counters of the
// pharmacy and accounting documents, discounts of payment modes and
// payments, the update trigger of the tickets (FM_BILL) in two versions,
// the virtual disks of letters and templates, modified and source
// schedule entries and their status, the invoice parameter of private
// persons, the batch stock functions, the patient-debt functions, the
// resource relations rebuilt, the user's department on records and
// tickets, the insurance type of price lists, the sale service and price
// type of medical programmes, doctors' password ageing, the version 1 of
// the replication module, multi-language titles, the names of the
// contract counters and their switches, archived departments, debit and
// credit amounts of invoices.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_71041_cpp {


// ------------------------------------------------------------ helpers

// The virtual disk of a rubric type as the integer the update takes (0
// when it holds none), or empty when the row is missing.
QString rubricVirtualDisk(TdmMedicine &dm, int rubricType)
{
    const TStepRows r =
        OpenRows(dm, QStringLiteral("select VIRTUAL_DISKS_ID from RUBRIC_TYPES where RUBRIC_TYPES_ID = %1").arg(rubricType));
    if (r.IsEmpty())
        return QString();
    return QString::number(r.Value(0, QStringLiteral("VIRTUAL_DISKS_ID")).toLongLong());
}

// The rows of a table without a virtual disk take the one of a rubric
// type, when that type's row is there.
void fillVirtualDisks(TdmMedicine &dm, int rubricType, const QString &table)
{
    const QString disk = rubricVirtualDisk(dm, rubricType);
    if (disk.isEmpty())
        return;
    dm.ExecTableSQL(table, QStringLiteral("update %1 set VIRTUAL_DISKS_ID = %2 where VIRTUAL_DISKS_ID IS NULL")
                               .arg(SqlName(table), disk));
}

// The SQL texts of the debt functions, one resource each.
QString debtText(const char *object) { return ResourceProcedureText(QStringLiteral("db_%1_71051").arg(QLatin1String(object))); }

// The choice list of the price lists' insurance type (captions without
// quotes, as the clients read them).
QStringList insuranceTypeLookup()
{
    return {QStringLiteral("LookupKeys=A,D,O"), QStringLiteral("LookupValues=Все,ДМС,ОМС")};
}

// ------------------------------------------------------------ the steps

// ---- counters and transaction types

void SetVersion71041(TdmMedicine &dm)
{
    static const char *const counters[] = {"PatientInvoiceDocNum", "IncomeOrderDocNum", "RepriceDocNum",
                                           "TransferDocNum",       "InventDocNum",      "SupReturnDocNum",
                                           "ActDocNum",            "ServActDocNum",     "SupDemandDocNum",
                                           "DepDemandDocNum",      "ReserveDocNum",     "AccountNum",
                                           "BillExtNum"};
    dm.StepAccess()->InTransaction([&] {
        for (const char *counter : counters)
            dm.CreateCounter(QLatin1String(counter), QLatin1String(counter), QString(), true);
    });
}

void SetVersion71042(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_ACCOUNT_TRAN").AlterField(
        "TRAN_TYPE", st::String(1), "", "Тип транзакции",
        LookupLines("X,Y,Z,A,B,P,U,I,O,Q,R,S,T,J,K,W,D,N",
                    "\"Внесение аванса\",\"Зачисление аванса\",\"Списание аванса\",\"Внесение суммы на ЛС\","
                    "\"Возврат суммы\",\"Оплата оказанных услуг\",\"Отмена оплаты услуг\",\"Перевод  с другого ЛС\","
                    "\"Перевод на другой ЛС\",\"Внесение по розничной аптеке\",\"Оплата по розничной аптеке\","
                    "\"Отмена оплаты по розничной аптеке\",\"Возврат по розничной аптеке\","
                    "\"Оплата услуг с использованием аванса\",\"Отмена оплаты услуг с использованием аванса\","
                    "\"Возврат аванса\",\"Кредиторская задолженность\",\"Списание кредиторской задолженности\""));
}

// ---- resources

// The relations get a key of their own; their rows go with the old table
// (the resources module writes them again), and the log says how many.
void SetVersion71043(TdmMedicine &dm)
{
    const TStepRows count = OpenRows(dm, QStringLiteral("select count(*) as N from RS_CONTAINS"));
    dm.Log(QStringLiteral("RS_CONTAINS created again: %1 resource relations dropped.")
               .arg(count.Value(0, QStringLiteral("N")).toLongLong()));
    TTableBuilder b(dm);
    b.DropTable("RS_CONTAINS");
    b.CreateTable("RS_CONTAINS", "Взаимосвязи ресурсов")
        .AddField("RS_CONTAINS_ID", st::Integer, "R", "PK")
        .AddField("RS_RESOURCES_ID", st::Integer, "R", "Ресурс")
        .AddField("CONTAIN_ID", st::Integer, "R", "Связанный ресурс")
        .AddField("WHERE_ID", st::Integer, "R", "Тип связи")
        .Pk("RS_CONTAINS_ID")
        .Idx("idxResource", "RS_RESOURCES_ID,CONTAIN_ID")
        .Idx("idxContain", "CONTAIN_ID")
        .Link("RS_RESOURCES_ID", "RS_RESOURCES", daNone)
        .Link("CONTAIN_ID", "RS_RESOURCES", daNone, "", "", QStringLiteral("RS_RESOURCES_ID"));
}

// ---- discounts

void SetVersion71044(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_PAYMODE")
        .AddField("FM_DISCOUNT_ID", st::Integer, "", "Скидка")
        .Idx("idxDiscount", "FM_DISCOUNT_ID")
        .Link("FM_DISCOUNT_ID", "FM_DISCOUNT", daRestrict);
    b.AlterTable("FM_PAYMENTS")
        .AddField("FM_DISCOUNT_ID", st::Integer, "", "Скидка")
        .AddField("DISCOUNT_PERC", st::Numeric(5, 2), "", "Процент скидки")
        .AddField("DISCOUNT_AMOUNT", st::Money, "", "Сумма скидки")
        .Idx("idxDiscount", "FM_DISCOUNT_ID")
        .Link("FM_DISCOUNT_ID", "FM_DISCOUNT", daRestrict);
}

// ---- the tickets' update trigger

// Compositions by the ticket's doctor and date, the lines' patient, the
// ticket's event and, from its record, its doctor and the lines' done
// mark; the head that declares the body's variables stays.
void SetVersion71045(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, "db_fm_bill_71045_update_body");
}

// ---- warehouses, letters and templates, the schedule

void SetVersion71046(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DM_WAREHOUSES"),
                    QStringLiteral("update DM_WAREHOUSES set DOC_TYPES = DOC_TYPES + 'q' where (DOC_TYPES like '%g%' or "
                                   "DOC_TYPES like '%l%' or DOC_TYPES like '%7%' or DOC_TYPES like '%8%') and "
                                   "DOC_TYPES not like '%q%'"));
}

void SetVersion71047(TdmMedicine &dm) { fillVirtualDisks(dm, 2, QStringLiteral("LETTERS")); }

void SetVersion71048(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .NoBooleanFill()
        .AddField("MODIFIED", st::Logical, "", "Запись изменена")
        .AddField("SOURCE_PLANNING_ID", st::Integer, "", "Ссылка на исходную запись")
        .Link("SOURCE_PLANNING_ID", "PLANNING", daCascade, "", "Ссылка на исходную запись",
              QStringLiteral("PLANNING_ID"));
}

// ---- the invoice parameter of private persons

// FIZINVOICE takes the first character of an ORGINVOICE row (null
// without one): updated when there, else inserted.
void SetVersion71049(TdmMedicine &dm)
{
    const QString fiz = SqlStr(QStringLiteral("FIZINVOICE"));
    dm.ExecTableSQLInTransaction(
        QStringLiteral("FM_PARAMS"),
        QStringLiteral("declare @Value varchar(1)\r\n"
                       "set @Value = (select top 1 Left(PRM_VALUE, 1) from FM_PARAMS where PRM_NAME = %1)\r\n"
                       "if exists (select * from FM_PARAMS where PRM_NAME = %2)\r\n"
                       "  update FM_PARAMS set PRM_VALUE = @Value where PRM_NAME = %2\r\n"
                       "else\r\n"
                       "  insert into FM_PARAMS (PRM_NAME, PRM_VALUE) values (%2, @Value)")
            .arg(SqlStr(QStringLiteral("ORGINVOICE")), fiz));
}

// ---- the batch stock functions

// The quantity of a batch in a warehouse, at present and on a date.  The
// moves after the date count a type 3 shortage with a plus sign, where the
// product's functions subtract it.
void SetVersion71050(TdmMedicine &dm)
{
    static const char *const functions[] = {"dmGetCurrentLotQuantity", "dmGetLotTransfers", "dmGetLotQuantityOnDate"};
    dm.StepAccess()->InTransaction([&] {
        for (int i = 2; i >= 0; --i)
            RunThroughRIns(dm, DropFunctionText(QLatin1String(functions[i])));
        QStringList grants;
        for (const char *function : functions) {
            RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_%1_71050").arg(QString::fromLatin1(function).toLower())));
            grants << QStringLiteral("GRANT ALL ON %1 TO public").arg(QLatin1String(function));
        }
        RunThroughRIns(dm, grants.join(QStringLiteral("\r\n")));
    });
}

// ---- the patient debts

// The patient's own debt and the debt of the patient as a private
// person, each never below 0, their sum, and the procedure that gives
// all three.
void SetVersion71051(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&] {
        for (const char *function : {"GetPatientDebt", "GetPatientPatDebt", "GetPatientFizDebt"})
            RunThroughRIns(dm, DropFunctionText(QLatin1String(function)));
        RunThroughRIns(dm, DropProcedureText(QStringLiteral("GetPatientDebts")));
        for (const char *object : {"getpatientpatdebt", "getpatientfizdebt", "getpatientdebt", "getpatientdebts"})
            RunThroughRIns(dm, debtText(object));
    });
}

void SetVersion71052(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("RES_ALIAS").AlterLink("RESOURCE_ID", "RES_LIST", daCascade, "", "Ресурс");
    b.AlterTable("RES_LINKS")
        .AlterLink("RESOURCE_ID", "RES_LIST", daCascade, "", "Ресурс")
        .AlterLink("LINK_RESOURCE_ID", "RES_LIST", daCascade, "", "Ссылка на ресурс", QStringLiteral("RESOURCE_ID"));
}

// The private person's debt again, and the rights on the four objects.
void SetVersion71053(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&] {
        RunThroughRIns(dm, DropFunctionText(QStringLiteral("GetPatientFizDebt")));
        RunThroughRIns(dm, debtText("getpatientfizdebt"));
        QStringList grants;
        for (const char *object : {"GetPatientPatDebt", "GetPatientFizDebt", "GetPatientDebt", "GetPatientDebts"})
            grants << QStringLiteral("GRANT ALL ON %1 TO public").arg(QLatin1String(object));
        RunThroughRIns(dm, grants.join(QStringLiteral("\r\n")));
    });
}

void SetVersion71054(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_INVOICE")
        .AlterField("FM_ORGPAY_ID", st::Integer, "R", "Предоставитель счета")
        .AlterLink("FM_ORGPAY_ID", "FM_ORG", daRestrict, "", "Организация, Предоставитель счета",
                   QStringLiteral("FM_ORG_ID"));
}

// ---- schedule entries

void SetVersion71055(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").NoBooleanFill().DropField("MODIFIED", st::Logical);
}

void SetVersion71056(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").AddField(
        "STATUS", st::Integer, "", "Статус записи",
        LookupLines("0,1,2", "\"Действующая запись\",\"Удалена\",\"Изменена\""));
}

void SetVersion71057(TdmMedicine &dm) { fillVirtualDisks(dm, 3, QStringLiteral("TEMPLATE")); }

// ---- contracts and medical programmes

// FM_CONTR is declared on the description 71055 and 71056 passed on: after
// 71055 in the same run its new Boolean stays empty.
void SetVersion71058(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_CONTR").AddField("IS_TEMPLATE", st::Logical, "", "Типовой договор");
    b.AlterTable("FM_CLINK")
        .AddField("FM_SERV_ID", st::Integer, "", "Услуга для продажи медпрограммы")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга для продажи медпрограммы");
}

// ---- the user's department

void SetVersion71059(TdmMedicine &dm)
{
    BuildFieldCustomFlags(*dm.StepCustom, 25, 7);
    TTableBuilder(dm)
        .AlterTable("MOTCONSU")
        .SharedCustom(*dm.StepCustom)
        .AddField("MEDDEP_ID", st::Integer, "", "Отделение, привязанное к пользователю")
        .EndSharedCustom()
        .Link("MEDDEP_ID", "MEDDEP", daRestrict, "", "Отделение, привязанное к пользователю");
}

void SetVersion71060(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_SUBJ").NoBooleanFill().AddField(
        "ALLOW_SIMULT", st::Logical, "", "Разрешить запись нескольких пациентов на одно время");
}

void SetVersion71061(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDDEP").NoBooleanFill().AddField("ARCHIVE", st::Logical, "", "Архивная запись",
                                                                    {QStringLiteral("ArchiveValues=1")});
}

void SetVersion71062(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MOTCONSU").Idx("idxMEDDEP", "MEDDEP_ID");
    b.AlterTable("FM_BILL")
        .AddField("MEDDEP_ID", st::Integer, "", "Отделение, привязанное к пользователю")
        .Link("MEDDEP_ID", "MEDDEP", daRestrict, "", "Отделение, привязанное к пользователю")
        .Idx("idxMEDDEP", "MEDDEP_ID");
}

// 71045's body, a ticket without doctor also taking the record's
// department of the user.
void SetVersion71063(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").TriggerSql(tpUpdateBody, "db_fm_bill_71063_update_body");
}

// ---- price lists

void SetVersion71064(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_PRICETYPE").AddField("INSURANCE_TYPE", st::String(1), "", "Прейскурант",
                                                          insuranceTypeLookup());
}

// Every price type is 'A' before the field becomes required.
void SetVersion71065(TdmMedicine &dm)
{
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_PRICETYPE"),
                                 QStringLiteral("update FM_PRICETYPE set INSURANCE_TYPE = 'A'"));
    TTableBuilder(dm).AlterTable("FM_PRICETYPE").AlterField("INSURANCE_TYPE", st::String(1), "R", "Прейскурант",
                                                            insuranceTypeLookup());
}

void SetVersion71066(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_PATDIRECCONTS").AlterLink("PATDIREC_ID", "PATDIREC", daCascade, "", "Направление");
}

void SetVersion71068(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_CONTR").AddField("UPDATE_CLINK_DATES_ON_PAY", st::Logical, "",
                                      "Контролировать срок прикрепления по оплате");
    b.AlterTable("FM_CLINK")
        .AddField("FM_PRICETYPE_ID", st::Integer, "", "Тип цены для медпрограммы")
        .Link("FM_PRICETYPE_ID", "FM_PRICETYPE", daRestrict, "", "Тип цены для медпрограммы");
}

void SetVersion71069(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("RES_LIST").DropField("OWNER_CODE", st::String(5));
    b.AlterTable("RES_LINKS").RenameField("LINK_RESOURCE_ID", "MASTER_RESOURCE_ID", st::Integer, "R",
                                          "Ссылка на ресурс");
}

// ---- users and laboratory work lists

void SetVersion71070(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AddField("MAIN_PASSWORD_AGING", st::Integer, "", "Срок действия основного пароля (дней)")
        .AddField("MAIN_PASSWORD_DATE", st::DateTime, "", "Дата изменения основного пароля");
}

// The label replaces the table's custom lines.
void SetVersion71071(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("LAB_WORKLISTS", "Загрузочные листы")
        .AlterField("WDATE", st::DateTime, "", "Дата открытия загрузочного листа")
        .AlterField("FDATE", st::DateTime, "", "Дата закрытия загрузочного листа");
    b.AlterTable("LAB_WLDATA").AlterField("LAB_WORKLISTS_ID", st::Integer, "", "Загрузочный лист");
}

// A new database has the module at 1 already; its version is recorded
// again.
void SetVersion71072(TdmMedicine &dm) { TReplicationSetup::MarkVersion1(dm.StepAccess()); }

void SetVersion71073(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MODELS").AlterField("ANTTitle", st::LangString(100));
    b.AlterTable("EXAMENS")
        .AlterField("Examen", st::LangString(100), "", "Название формы")
        .AlterField("Short_Name", st::LangString(30), "", "Название кнопки");
}

void SetVersion71074(TdmMedicine &) {}

void SetVersion71075(TdmMedicine &) {}

// ---- the contract counters

// Counters left named 'RIns' get the names and template prefixes of their
// keys.
void SetVersion71076(TdmMedicine &dm)
{
    static const char *const counters[][3] = {{"FM_CONTR.CODE", "Contr code", "CONTR "},
                                              {"FM_CLINK.CODE", "Link code", "LINK "},
                                              {"FM_CLINK_PATIENTS.POLICE", "Patients police", "POLICE "}};
    QStringList statements;
    for (const auto &c : counters)
        statements << QStringLiteral("update COUNTERS set NAME = %1, TEMPLATE = %2 + TEMPLATE where NAME like %3 and "
                                     "KEY_NAME like %4")
                          .arg(SqlStr(QLatin1String(c[1])), SqlStr(QLatin1String(c[2])),
                               SqlStr(QStringLiteral("RIns")), SqlStr(QLatin1String(c[0])));
    RunOnLightQuery(dm, statements.join(QStringLiteral("\r\n")));
}

void SetVersion71077(TdmMedicine &dm)
{
    dm.CreateCounter(QStringLiteral("GarantLetterNum"), QStringLiteral("GarantLetterNum"), QString(), true);
}

void SetVersion71078(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_DEP").AddField("ARCHIVE", st::Logical, "", "Архивное отделение",
                                                    {QStringLiteral("ArchiveValues=1")});
}

// The counter switches of contracts, programmes and attached patients.
void SetVersion71079(TdmMedicine &dm)
{
    QStringList statements;
    for (const char *name : {"USE_COUNTER_Contr", "USE_COUNTER_CLinks", "USE_COUNTER_LinkPatients"}) {
        const QString n = SqlStr(QLatin1String(name));
        statements << QStringLiteral("if exists (select * from FM_PARAMS where PRM_NAME like %1)\r\n"
                                     "  update FM_PARAMS set PRM_VALUE = '1' where PRM_NAME like %1\r\n"
                                     "else\r\n"
                                     "  insert into FM_PARAMS (PRM_NAME, PRM_VALUE) values (%1, '1')")
                          .arg(n);
    }
    RunOnLightQuery(dm, statements.join(QStringLiteral("\r\n")));
}

void SetVersion71080(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_INVOICE")
        .AddField("DEBT_AMOUNT", st::Money, "", "Сумма деб.задолжности")
        .AddField("CRED_AMOUNT", st::Money, "", "Сумма кред.задолжности");
}

const TStepEntry Entries[] = {
    {"SetVersion71041", &SetVersion71041, {70325}}, {"SetVersion71042", &SetVersion71042},
    {"SetVersion71043", &SetVersion71043, {70322}}, {"SetVersion71044", &SetVersion71044},
    {"SetVersion71045", &SetVersion71045, {70323}}, {"SetVersion71046", &SetVersion71046, {70324}},
    {"SetVersion71047", &SetVersion71047},          {"SetVersion71048", &SetVersion71048},
    {"SetVersion71049", &SetVersion71049},          {"SetVersion71050", &SetVersion71050, {70328}},
    {"SetVersion71051", &SetVersion71051},          {"SetVersion71052", &SetVersion71052},
    {"SetVersion71053", &SetVersion71053},          {"SetVersion71054", &SetVersion71054, {70326}},
    {"SetVersion71055", &SetVersion71055},          {"SetVersion71056", &SetVersion71056},
    {"SetVersion71057", &SetVersion71057},          {"SetVersion71058", &SetVersion71058},
    {"SetVersion71059", &SetVersion71059},          {"SetVersion71060", &SetVersion71060},
    {"SetVersion71061", &SetVersion71061},          {"SetVersion71062", &SetVersion71062},
    {"SetVersion71063", &SetVersion71063},          {"SetVersion71064", &SetVersion71064},
    {"SetVersion71065", &SetVersion71065},          {"SetVersion71066", &SetVersion71066, {70329}},
    {"SetVersion71068", &SetVersion71068},          {"SetVersion71069", &SetVersion71069},
    {"SetVersion71070", &SetVersion71070},          {"SetVersion71071", &SetVersion71071},
    {"SetVersion71072", &SetVersion71072},          {"SetVersion71073", &SetVersion71073},
    {"SetVersion71074", &SetVersion71074},          {"SetVersion71075", &SetVersion71075},
    {"SetVersion71076", &SetVersion71076},          {"SetVersion71077", &SetVersion71077},
    {"SetVersion71078", &SetVersion71078},          {"SetVersion71079", &SetVersion71079},
    {"SetVersion71080", &SetVersion71080},
};

} // namespace steps_71041_cpp

extern const TStepTable Steps71041 = CarryingStepTable("steps_71041.cpp", steps_71041_cpp::Entries);
