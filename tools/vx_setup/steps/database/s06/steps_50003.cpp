// The DATABASE steps 50003 to 50040: the composition of services and its
// costs, the import of attachments and the contracts behind them, external
// bills and systems, the record-lock tables and their procedure, external
// connections, the html export settings, local requests, audit fields and
// labels of the schedule tables, and two runs of the rights upgrade.
#include "tools/vx_setup/steps/engine/steps.h"

#include "tools/vx_setup/modules/rtsetup.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QRegularExpression>

namespace steps_50003_cpp {

// The batches of a text resource, cut at the lines that hold only "GO".
QStringList batchesOf(const QString &resourceName)
{
    // The pattern is tried on one line at a time, so ^ and $ mean the ends of that line. "go" and
    // "  GO  " cut the text; "GO 5" or "GO -- next" do not match and would stay in the batch. GO
    // is a separator of the client tools and not a statement of the server, so a batch must not
    // carry it along.
    static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QStringList current;
    // For the text "a", "GO", "GO", "b" the list becomes {"a", "b"}: the first GO closes "a", the
    // second finds nothing collected and adds no batch, and "b" is added after the loop. A line
    // with GO alone cuts even inside an SQL comment or a string, since the lines are not parsed.
    for (const QString &line : ResourceText(resourceName).split(QLatin1Char('\n'))) {
        QString l = line;
        // A resource with CRLF line ends leaves a \r on each line after the split at \n. It goes
        // here because the lines are joined with \r\n again below; kept, it would be doubled.
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (go.match(l).hasMatch()) {
            // A batch of blank lines only is dropped, so no empty statement reaches the server.
            // The test joins and trims a copy; the batch itself keeps its own blank lines and
            // indentation.
            if (!current.join(QString()).trimmed().isEmpty())
                out << current.join(QStringLiteral("\r\n"));
            // Cleared after a dropped batch as well, so that its blank lines do not open the next
            // one.
            current.clear();
        } else {
            current << l;
        }
    }
    // The last batch needs no closing GO. A resource that is empty or holds only GO lines gives an
    // empty list.
    if (!current.join(QString()).trimmed().isEmpty())
        out << current.join(QStringLiteral("\r\n"));
    return out;
}

// The first rights upgrade step: its view reads the metadata of MEDECINS,
// which a run that starts at these steps has not loaded yet.
void runRightsUpgradeStep1(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Loads the metadata only where the lookup finds none, and before the upgrade step that reads
    // it. Both callers, 50008 and 50011, go through here, so either can be the first step of a
    // run.
    if (!access->FindTableProps(QStringLiteral("MEDECINS")))
        access->ReloadTableMetadata(QStringLiteral("MEDECINS"), false);
    RunRightsUpgradeStep1(access);
}

// The lines of the audit columns these steps add.
const QStringList AuditCustom = {QStringLiteral("System=T"), QStringLiteral("CanModify=F"),
                                 QStringLiteral("IsVisible=T")};

// The declarations of the payment triggers' parts.
QStringList paymentsHead()
{
    // The lines form one comma-separated list of SQL variables. The last one has no comma, so a
    // variable added after it needs a comma put here first. The insert and the delete trigger of
    // 50005 share this list, and their body texts must use these names.
    return {QStringLiteral("@BillDetID int,"), QStringLiteral("@MainPaymentsID int,"), QStringLiteral("@TranAmount Money")};
}

// ------------------------------------------------------------ the steps

void SetVersion50003(TdmMedicine &dm)
{
    // The header table is declared before DM_SERV_MEDS links to it. A composition line then
    // belongs to a service through its header: deleting the service deletes its headers, and each
    // header takes its lines along.
    TTableBuilder b(dm);
    b.CreateTable("DM_SERVPRICE", "Заголовок состава услуг")
        .AddField("DM_SERVPRICE_ID", st::Autoinc, "R")
        .Pk("DM_SERVPRICE_ID")
        .AddField("FM_SERV_ID", st::Integer, "R")
        .Link("FM_SERV_ID", "FM_SERV", daCascade, "", "Услуга")
        .AddField("CREATION_DATE", st::DateTime, "R", "Дата создания")
        .AddField("PRICE", st::Money, "R", "Цена услуги");
    // The lines lose their direct column to the service in a call of their own, ahead of the call
    // that adds the new columns.
    b.AlterTable("DM_SERV_MEDS", "Состав услуг").DropField("FM_SERV_ID");
    // DM_SERVPRICE_ID, PRICE, QUANTITY and PRICE_TYPE are required and get no default here, which
    // a table with rows would not accept; StructBeforeExecute50003_2 empties it first. Numeric(10,
    // 4) holds up to 999999.9999 and Numeric(10, 6) up to 9999.999999. The lookup lists pair up by
    // position: M is an amount of money, P a percentage.
    b.AlterTable("DM_SERV_MEDS", "Состав услуг")
        .AddField("DM_SERVPRICE_ID", st::Integer, "R")
        .Link("DM_SERVPRICE_ID", "DM_SERVPRICE", daCascade, "", "Заголовок состава услуг")
        .AddField("PRICE", st::Numeric(10, 4), "R", "Цена")
        .AddField("QUANTITY", st::Numeric(10, 6), "R", "Количество")
        .AddField("DM_GROUPS_ID", st::Integer)
        .Link("DM_GROUPS_ID", "DM_GROUPS", daCascade, "", "Группы товаров")
        .AlterField("DM_MEDS_ID", st::Integer, "", "Товар")
        .AddField("PRICE_TYPE", st::String(1), "R", "Тип цены",
                  {"LookupKeys=M,P", "LookupValues=\"Денежное выражение\",\"Процентное выражение\""});
}

// Does nothing and leaves the flag as it came. The table at the end of the file takes its address,
// so the function and its entry can only go together.
void StructBeforeExecute50003_1(TdmMedicine &, bool &) {}

// The old composition lines go before their column does.
void StructBeforeExecute50003_2(TdmMedicine &dm, bool &) { RunThroughRIns(dm, {QStringLiteral("DELETE DM_SERV_MEDS")}); }

void SetVersion50004(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS", "Товары").AddField("IS_MIXTURE", st::Logical, "", "Пропись");
}

// Returns lower the returned amount of the payment they return; their
// deletion gives it back.
void SetVersion50005(TdmMedicine &dm)
{
    // The trigger parts come in pairs: the head declares the variables and the body, a text
    // resource, works with them. Insert and delete have separate bodies because one takes the
    // returned amount off and the other puts it back; a change to the calculation in one needs its
    // mirror image in the other.
    TTableBuilder b(dm);
    b.AlterTable("MODELS")
        .AlterField("MinButtonWidth", st::Integer)
        .AddField("SERV_EXPR", st::Memo, "", "Выражение для определения оказанных услуг");
    b.AlterTable("MOTCONSU").Link("MODELS_ID", "MODELS", daRestrict, "", "Тип записи");
    b.AlterTable("FM_PAYMENTS")
        .TriggerLines(tpInsertHead, paymentsHead())
        .TriggerSql(tpInsertBody, "db_payments_50005_insert_body")
        .TriggerLines(tpDeleteHead, paymentsHead())
        .TriggerSql(tpDeleteBody, "db_payments_50005_delete_body");
}

// One flat row holds the person, the attachment, the contract and both organisations. All columns
// but the key are optional and none is a link, so a row is stored even when its codes match
// nothing in the database. The percentages are Numeric(5, 2), which holds 100.00 and at most
// 999.99.
void SetVersion50006(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("FM_CLINK_IMPORT", "Данные импорта прикреплений пациентов")
        .AddField("FM_CLINK_IMPORT_ID", st::Autoinc, "R")
        .Pk("FM_CLINK_IMPORT_ID")
        .AddField("SURNAME", st::String(50), "", "Фамилия")
        .AddField("FIRST_NAME", st::String(50), "", "Имя")
        .AddField("SEC_NAME", st::String(50), "", "Отчество")
        .AddField("DATE_BIRTH", st::Date, "", "Дата рождения")
        .AddField("YEAR", st::Integer, "", "Год рождения")
        .AddField("SEX", st::Integer, "", "Пол")
        .AddField("POLICY", st::String(50), "", "Номер полиса")
        .AddField("DATE_FRM", st::DateTime, "", "Дата начала действия прикрепления")
        .AddField("DATE_TO", st::DateTime, "", "Дата окончания действия прикрепления")
        .AddField("DATE_CNCL", st::DateTime, "", "Дата отмены действия прикрепления")
        .AddField("CLINK_CODE", st::String(20), "", "Код медицинской программы")
        .AddField("CONTR_CODE", st::String(20), "", "Код договора")
        .AddField("PAY_TYPE", st::String(1), "", "Способ оплаты")
        .AddField("PAY_TIME", st::String(1), "", "Момент расчетов")
        .AddField("C_DATE_FRM", st::DateTime, "", "Дата начала действия договора")
        .AddField("C_DATE_TO", st::DateTime, "", "Дата окончания действия договора")
        .AddField("ORG1_CODE", st::String(20), "", "Код 1-ой организации")
        .AddField("ORG2_CODE", st::String(20), "", "Код 2-ой организации")
        .AddField("ORG1_LABEL", st::String(150), "", "Название 1-ой организации")
        .AddField("ORG2_LABEL", st::String(150), "", "Название 2-ой организации")
        .AddField("ORG1_PERC", st::Numeric(5, 2), "", "Процент 1-ой организации")
        .AddField("ORG2_PERC", st::Numeric(5, 2), "", "Процент 2-ой организации")
        .AddField("ADDRESS", st::Memo, "", "Адрес")
        .AddField("HOME_PHONE", st::String(100), "", "Домашний телефон")
        .AddField("WORK_PHONE", st::String(100), "", "Рабочий телефон")
        .AddField("MOB_PHONE", st::String(100), "", "Мобильный телефон")
        .AddField("WORK_PLACE", st::String(100), "", "Место работы")
        .AddField("COMMENT", st::Memo, "", "Примечание")
        .AddField("PASSPORT", st::String(100), "", "Номер паспорта");
}

void SetVersion50008(TdmMedicine &dm)
{
    // The rights upgrade is called directly from the step, ahead of the table declaration, and not
    // from one of the handlers below. The PL_PATGR call only carries the table's label and changes
    // no column.
    runRightsUpgradeStep1(dm);
    TTableBuilder(dm).AlterTable("PL_PATGR", "Группы пациентов в расписании");
}

// This handler and the two below it do nothing and leave the flag unchanged; the entries of 50008
// refer to them by address.
void VersionAfterExecute50008(TdmMedicine &, bool &) {}
void StructBeforeExecute50008_1(TdmMedicine &, bool &) {}
void StructAfterExecute50008_1(TdmMedicine &, bool &) {}

void SetVersion50010(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The tables of this step stand in the order of their links: EXT_BILL before EXT_SERV, EXT_SYS
    // before the two tables that name a system, and PL_EXAM_PROF before DIR_PROF and FM_PROF_SERV.
    // A new table has to follow the ones it links to.
    b.AlterTable("PATDIREC", "Направления пациента").AddField("EXT_ORDER", st::String(15), "", "Внешний номер заказа");
    // A bill may stand without a referral, but one that has a referral is deleted with it, and its
    // EXT_SERV rows follow. Patients, departments and doctors cannot be deleted while a bill names
    // them. Deleting a diagnosis only empties CIM10_ID, which is why that column must stay
    // optional. The first doctor is required, the other four are not.
    b.CreateTable("EXT_BILL", "Внешние талоны")
        .AddField("EXT_BILL_ID", st::Autoinc, "R")
        .Pk("EXT_BILL_ID")
        .AddField("PATDIREC_ID", st::Integer)
        .Link("PATDIREC_ID", "PATDIREC", daCascade, "", "Направление")
        .AddField("EXT_NUM", st::String(20), "", "Внешний номер")
        .AddField("BILL_DATE", st::Date, "R", "Дата талона")
        .AddField("PATIENTS_ID", st::Integer, "R")
        .Link("PATIENTS_ID", "PATIENTS", daRestrict, "", "Пациент")
        .AddField("FM_DEP_ID", st::Integer)
        .Link("FM_DEP_ID", "FM_DEP", daRestrict, "", "Отделение")
        .AddField("MEDECINS1_ID", st::Integer, "R")
        .Link("MEDECINS1_ID", "MEDECINS", daRestrict, "", "1-й врач")
        .AddField("MEDECINS2_ID", st::Integer)
        .Link("MEDECINS2_ID", "MEDECINS", daRestrict, "", "2-й врач")
        .AddField("MEDECINS3_ID", st::Integer)
        .Link("MEDECINS3_ID", "MEDECINS", daRestrict, "", "3-й врач")
        .AddField("MEDECINS4_ID", st::Integer)
        .Link("MEDECINS4_ID", "MEDECINS", daRestrict, "", "4-й врач")
        .AddField("MEDECINS5_ID", st::Integer)
        .Link("MEDECINS5_ID", "MEDECINS", daRestrict, "", "5-й врач")
        .AddField("CIM10_ID", st::Integer)
        .Link("CIM10_ID", "CIM10", daSetNull, "", "Диагноз");
    // A service line lives and dies with its bill, while a service of the price list cannot be
    // deleted as long as a line uses it. CNT has six decimals, so parts of a unit can be counted.
    b.CreateTable("EXT_SERV", "Внешние услуги")
        .AddField("EXT_SERV_ID", st::Autoinc, "R")
        .Pk("EXT_SERV_ID")
        .AddField("EXT_BILL_ID", st::Integer, "R")
        .Link("EXT_BILL_ID", "EXT_BILL", daCascade, "", "Внешний талон")
        .AddField("FM_SERV_ID", st::Integer, "R")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга")
        .AddField("CNT", st::Numeric(20, 6), "R", "Количество");
    // Declares the same link as 50005, with the same target and the same delete rule. If the rule
    // changes, both steps have to say the same, or the result depends on the step a database
    // starts from.
    b.AlterTable("MOTCONSU", "История заболевания").Link("MODELS_ID", "MODELS", daRestrict, "", "Тип записи");
    // The new column is optional, so letters already stored stay valid with no record behind them.
    // Once a letter names a record, daRestrict keeps that record from being deleted; the images
    // below get the same rule.
    b.AlterTable("LETTERS", "Письма и выписки пациента")
        .AddField("MOTCONSU_ID", st::Integer)
        .Link("MOTCONSU_ID", "MOTCONSU", daRestrict, "", "История заболевания");
    b.AlterTable("IMAGES", "Документы и изображения пациента")
        .AddField("MOTCONSU_ID", st::Integer)
        .Link("MOTCONSU_ID", "MOTCONSU", daRestrict, "", "История заболевания");
    b.CreateTable("EXT_SYS", "Внешние системы")
        .AddField("EXT_SYS_ID", st::Autoinc, "R")
        .Pk("EXT_SYS_ID")
        .AddField("SYS_TYPE", st::Integer, "R", "Тип внешней системы")
        .AddField("LABEL", st::String(100), "", "Название внешней системы")
        .AddField("SHORT_LABEL", st::String(20), "", "Краткое название внешней системы")
        .AddField("PARAMS", st::Memo, "", "Параметры внешней системы");
    // The system is optional for a referral type, and a system in use here or in PL_EXAM_PROF
    // cannot be deleted.
    b.AlterTable("PL_EXAM", "Типы направлений")
        .AddField("EXT_SYS_ID", st::Integer)
        .Link("EXT_SYS_ID", "EXT_SYS", daRestrict, "", "Внешняя система");
    // Profiles go with their referral type, yet not unconditionally: a profile already assigned in
    // DIR_PROF is held by a restricting link, so deleting its referral type is refused as well.
    b.CreateTable("PL_EXAM_PROF", "Типы профилей направлений")
        .AddField("PL_EXAM_PROF_ID", st::Autoinc, "R")
        .Pk("PL_EXAM_PROF_ID")
        .AddField("PL_EXAM_ID", st::Integer, "R")
        .Link("PL_EXAM_ID", "PL_EXAM", daCascade, "", "Тип направления")
        .AddField("CODE", st::String(20), "R", "Код профиля")
        .AddField("LABEL", st::String(100), "R", "Название профиля")
        .AddField("EXT_SYS_ID", st::Integer)
        .Link("EXT_SYS_ID", "EXT_SYS", daRestrict, "", "Внешняя система");
    // Joins a referral to the profiles chosen for it. Deleting the referral removes the
    // assignments and leaves the profiles themselves alone.
    b.CreateTable("DIR_PROF", "Назначенные профили")
        .AddField("DIR_PROF_ID", st::Autoinc, "R")
        .Pk("DIR_PROF_ID")
        .AddField("PATDIREC_ID", st::Integer, "R")
        .Link("PATDIREC_ID", "PATDIREC", daCascade, "", "Направление")
        .AddField("PL_EXAM_PROF_ID", st::Integer, "R")
        .Link("PL_EXAM_PROF_ID", "PL_EXAM_PROF", daRestrict, "", "Тип профиля направления");
    // The services a profile stands for, each with a count of the same type as EXT_SERV.CNT. ORD
    // is required, so whoever inserts a row must supply a position.
    b.CreateTable("FM_PROF_SERV", "Услуги профиля направления")
        .AddField("FM_PROF_SERV_ID", st::Autoinc, "R")
        .Pk("FM_PROF_SERV_ID")
        .AddField("PL_EXAM_PROF_ID", st::Integer, "R")
        .Link("PL_EXAM_PROF_ID", "PL_EXAM_PROF", daCascade, "", "Тип профиля направления")
        .AddField("FM_SERV_ID", st::Integer, "R")
        .Link("FM_SERV_ID", "FM_SERV", daRestrict, "", "Услуга")
        .AddField("CNT", st::Numeric(20, 6), "R", "Количество")
        .AddField("ORD", st::Integer, "R");
}

// The rights step again, whether or not 50008 ran it.
void SetVersion50011(TdmMedicine &dm) { runRightsUpgradeStep1(dm); }

void SetVersion50012(TdmMedicine &dm)
{
    // Both columns change from optional to required, which the server accepts only when no row
    // holds a null; StructBeforeExecute50012_1 fills them first.
    TTableBuilder(dm)
        .AlterTable("FM_CLINK", "Прикрепления")
        .AlterField("FM_DEVISE_AMOUNT_ID", st::Integer, "R")
        .AlterField("FM_DEVISE_MAX_ID", st::Integer, "R");
}

// The attachments take their contract's currency before the two columns
// become required.
void StructBeforeExecute50012_1(TdmMedicine &dm, bool &)
{
    // One update runs per column, with the column name put into both the "set" and the "where"
    // line. Only nulls are filled, so a currency already chosen for an attachment stays, and a
    // repeated run changes nothing more. The value comes from the attachment's own contract, so
    // that contract must have FM_DEVISE_ID set for the null to go.
    for (const char *column : {"FM_DEVISE_AMOUNT_ID", "FM_DEVISE_MAX_ID"})
        RunThroughRIns(dm, {QStringLiteral("update FM_CLINK set %1 =").arg(QLatin1String(column)),
                            QStringLiteral("  (select FM_CONTR.FM_DEVISE_ID from FM_CONTR"),
                            QStringLiteral("  where FM_CONTR.FM_CONTR_ID = FM_CLINK.FM_CONTR_ID)"),
                            QStringLiteral("where %1 is null").arg(QLatin1String(column))});
}

void SetVersion50013(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATIENTS")
        .AddField("MEDECINS_CREATE_ID", st::Autoinc, "", "Пользователь, создавший запись", AuditCustom)
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daSetNull, "", "Пользователь, создавший запись", "MEDECINS_ID")
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи", AuditCustom);
}

// Two tables that only get a label.
void SetVersion50014(TdmMedicine &dm)
{
    dm.DbStruct->ResetTable();
    TTableBuilder b(dm);
    b.AlterTable("RT_GLOB", "Глобальные права");
    b.AlterTable("RT_ROLE", "Роли пользователей");
}

void SetVersion50015(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CONTR", "Договоры")
        .AddField("CONTR_SUM", st::Money, "", "Сумма договора")
        .AddField("DATE_SIGN", st::Date, "", "Дата подписания договора");
}

void SetVersion50017(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // CODE gets 100 characters here and in the two tables below, so contract, attachment and
    // organisation codes keep one common length. Both organisations are optional, and each altered
    // column has its link declared again after it; an organisation named by a contract cannot be
    // deleted.
    b.AlterTable("FM_CONTR", "Договоры")
        .AlterField("CODE", st::String(100), "R", "Код договора")
        .AlterField("FM_ORG1_ID", st::Integer, "", "Организация 1")
        .AlterLink("FM_ORG1_ID", "FM_ORG", daRestrict, "", "Организация 1", "FM_ORG_ID")
        .AlterField("FM_ORG2_ID", st::Integer, "", "Организация 2")
        .AlterLink("FM_ORG2_ID", "FM_ORG", daRestrict, "", "Организация 2", "FM_ORG_ID");
    b.AlterTable("FM_CLINK", "Прикрепления").AlterField("CODE", st::String(100), "R", "Код медицинской программы");
    b.AlterTable("FM_ORG", "Организации").AlterField("CODE", st::String(100), "R", "Код организации");
}

void SetVersion50018(TdmMedicine &dm)
{
    // One list serves all three login columns, so they are marked as system columns and hidden
    // alike. The empty QString() in the calls stands in the place of the label.
    const QStringList hidden = {QStringLiteral("System=T"), QStringLiteral("IsVisible=F")};
    TTableBuilder(dm)
        .AlterTable("MEDECINS", "Врачи и пользователи")
        .AlterField("LOGIN", st::String(80), "H", QString(), hidden)
        .AlterField("LOGIN_ACTION", st::Integer, "H", QString(), hidden)
        .AlterField("LOGIN2", st::String(32), "H", QString(), hidden);
}

void SetVersion50019(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET", "Оказанные услуги").AddField("CANCEL", st::Logical, "", "Отменена");
}

// The record-lock tables and the procedure that tells whether a lock's
// session still exists, made by SQL where neither table is there yet.
void SetVersion50020(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // One of the two tables is enough to skip the whole text, so existing lock tables are left
    // untouched. The procedure is then not made either, which is the case 50028 tests for.
    if (TableExistsInDatabase(QStringLiteral("BLOCK"), access) ||
        TableExistsInDatabase(QStringLiteral("BLOCK_PARAMS"), access))
        return;
    dm.RunMssqlInTransaction(batchesOf(QStringLiteral("db_block_tables_50020")), TOnOracle::RunNothing);
    // The tables were made by plain SQL and not through the table builder, so metadata read
    // earlier does not know them; it is dropped once the SQL has run.
    dm.InvalidateMetadataCache();
}

void SetVersion50021(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // PAYMENT_TIME holds one of two keys: S takes the rate of the day the service is rendered, F
    // that of the day the bill is issued.
    b.AlterTable("FM_CONTR", "Договоры")
        .AlterField("PAYMENT_TIME", st::String(1), "R", "Курс при расчете",
                    {"LookupKeys=S,F", "LookupValues=\"В день оказания услуги\",\"В день выставления счета\""});
    // The price type is optional for an attached service but required for a price in FM_SERVPRICE
    // below. The restricting links keep a price type that either table uses from being deleted.
    b.AlterTable("FM_PROG_SERV", "Прикрепленные услуги")
        .AlterField("FM_PRICETYPE_ID", st::Integer, "", "Тип цены")
        .AlterLink("FM_PRICETYPE_ID", "FM_PRICETYPE", daRestrict, "", "Тип цены");
    b.AlterTable("FM_SERVPRICE", "Цены на услуги")
        .AlterField("FM_PRICETYPE_ID", st::Integer, "R", "Тип цены")
        .AlterLink("FM_PRICETYPE_ID", "FM_PRICETYPE", daRestrict, "", "Тип цены");
    // A comment is bound to one payment of a rendered service and is deleted along with it.
    b.AlterTable("FM_BILLDET_PROBLEM", "Комментарии по оказанным услугам")
        .AlterField("FM_BILLDET_PAY_ID", st::Integer, "R", "Оплата по оказанной услуге")
        .AlterLink("FM_BILLDET_PAY_ID", "FM_BILLDET_PAY", daCascade, "", "Оплата по оказанной услуге");
}

// Contract codes made unique before their index becomes unique (50023).
void SetVersion50022(TdmMedicine &dm)
{
    // The codes are changed by SQL from a resource, outside the table builder, so the cached
    // metadata is dropped afterwards. This must keep a lower number than the step that makes the
    // index unique.
    dm.RunMssqlInTransaction(batchesOf(QStringLiteral("db_tmp_contr_code_50022")), TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

void SetVersion50023(TdmMedicine &dm)
{
    // From here on the server itself refuses a second contract with the same CODE, so code that
    // copies a contract has to give the copy a new code.
    TTableBuilder(dm).AlterTable("FM_CONTR", "Договоры").AlterIdx("idxCODE", "CODE", "U");
}

void SetVersion50024(TdmMedicine &dm)
{
    // Deleting a user empties the two user columns and keeps the event, which works only while
    // they stay optional. 50033 later replaces the labels of both.
    TTableBuilder(dm)
        .AlterTable("PL_EXCL")
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи", AuditCustom)
        .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата последнего изменения записи", AuditCustom)
        .AddField("MEDECINS_CREATE_ID", st::Integer, "", "Пользователь, создавший запись", AuditCustom)
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daSetNull, "", "Пользователь, создавший запись", "MEDECINS_ID")
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, последний изменивший запись", AuditCustom)
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daSetNull, "", "Пользователь, последний изменивший запись",
              "MEDECINS_ID");
}

void SetVersion50025(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PAYMODE", "Способы оплаты")
        .AddField("USE_ECR", st::Logical, "", "Работать через кассовый аппарат");
}

// Three keys for the date that decides the price: S the day of the service, P the start of the
// patient's attachment, F a fixed date. 50026 and 50027 share the list so that altering the column
// does not change its choices; a new key goes at the same position in both lines.
const QStringList ServPriceLookup = {
    QStringLiteral("LookupKeys=S,P,F"),
    QStringLiteral("LookupValues=\"На дату оказания\",\"На дату начала прикрепления пациента\",\"На фиксированную дату\"")};

void SetVersion50026(TdmMedicine &dm)
{
    // SERV_PRICE starts out optional because the attachments already stored have no value for it.
    // 50027 fills it and only then makes it required.
    TTableBuilder(dm)
        .AlterTable("FM_CLINK", "Прикрепления")
        .AddField("SERV_PRICE", st::String(1), "", "Вычислять цены на услуги", ServPriceLookup)
        .AddField("SERV_PRICE_DATE", st::DateTime, "", "Дата вычисления стоимости услуги");
}

void SetVersion50027(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CLINK", "Прикрепления")
        .AlterField("SERV_PRICE", st::String(1), "R", "Вычислять цены на услуги", ServPriceLookup);
}

// Bill dates lose their time of day; every attachment gets the price mode
// "S" before the column becomes required.  The second text repeats the
// first update (which then changes nothing).
void StructBeforeExecute50027_1(TdmMedicine &dm, bool &)
{
    // As a float, a datetime is a count of days with the time as its fraction, and the third
    // argument 1 makes Round cut instead of round. 39000.75, six in the evening, becomes 39000,
    // midnight of the same day; plain rounding would give 39001, the next day. The "where" leaves
    // out rows that are already at midnight, so they are not written again.
    QStringList text = {QStringLiteral("update FM_BILL set BILL_DATE = Cast(Round(Cast(BILL_DATE as Float),0,1) as DateTime)"),
                        QStringLiteral("where BILL_DATE <> Cast(Round(Cast(BILL_DATE as Float), 0, 1) as DateTime)")};
    RunThroughRIns(dm, text);
    // The new line is added after the "where" of the bill update but starts a statement of its
    // own. It has no condition, so it sets each row of FM_CLINK.
    text << QStringLiteral("update FM_CLINK set SERV_PRICE ='S'");
    RunThroughRIns(dm, text);
}

// The lock procedure also checks the database of the session.  50020
// makes it only where neither lock table was there: where it is missing,
// its text creates it in place of altering it.
void SetVersion50028(TdmMedicine &dm)
{
    QStringList texts = batchesOf(QStringLiteral("db_isexistsprocid_50028"));
    // The server type is tested first, so the query on sysobjects, a catalogue of SQL Server, is
    // not sent to another server. A count of 0 means that dbo has no procedure of this name, and
    // altering it would fail.
    if (OnMssql(dm) &&
        dm.StepAccess()
                ->SelectValue(QStringLiteral("select count(*) from dbo.sysobjects where id = "
                                             "object_id(N'[dbo].[IsExistsProcID]') and "
                                             "OBJECTPROPERTY(id, N'IsProcedure') = 1"))
                .toInt() == 0) {
        // Without the multiline option ^ matches only at the start of the batch, so an ALTER
        // PROCEDURE further down stays as it is. For the same reason the procedure must open the
        // first batch, with nothing but white space before it; a leading comment would prevent the
        // replacement.
        static const QRegularExpression alter(QStringLiteral("^\\s*ALTER\\s+PROCEDURE\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
        // Changes the list element in place, and only the first one: the resource must hold at
        // least one batch, and later batches run as written in both cases.
        texts.first().replace(alter, QStringLiteral("CREATE PROCEDURE"));
    }
    dm.RunMssqlInTransaction(texts, TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

void SetVersion50029(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    TTableBuilder b(dm);
    b.CreateTable("DB_CONNECTORS", "Внешние соединения")
        .AddField("DB_CONNECTORS_ID", st::Autoinc, "R")
        .Pk("DB_CONNECTORS_ID")
        .AddField("CONNECTOR_NAME", st::String(80), "R", "Имя соединения с внешней БД")
        .AddField("CONNECTOR_CODE", st::String(80), "R", "Идентификатор соединения")
        .Idx("idxCODE", "CONNECTOR_CODE", "U", "idxCODE")
        .AddField("RM_DATABASES_ID", st::Integer, "R", "Внешняя БД")
        .Link("RM_DATABASES_ID", "RM_DATABASES", daCascade, "", "Внешняя БД")
        .AddField("RT_ROLE_ID", st::Integer, "", "Роль внешнего пользователя")
        .Link("RT_ROLE_ID", "RT_ROLE", daCascade, "", "Роль внешнего пользователя")
        .AddField("DB_USER", st::String(80), "R", "Пользователь внешней БД")
        .AddField("IN_OUT_TYPE", st::String(1), "R", "Тип соединения (Входящий/Исходящий)",
                  {"LookupKeys=I,O", "LookupValues=\"Входящий\",\"Исходящий\""});
    // Pairs roles with connections, so a role can have several connections and a connection
    // several roles. Both columns are required, and a pair disappears with either side. It follows
    // DB_CONNECTORS because it links to it.
    b.CreateTable("DB_ROLE_CONNECTORS", "Удаленные соединения роли")
        .AddField("DB_ROLE_CONNECTORS_ID", st::Autoinc, "R")
        .Pk("DB_ROLE_CONNECTORS_ID")
        .AddField("RT_ROLE_ID", st::Integer, "R", "Роль")
        .Link("RT_ROLE_ID", "RT_ROLE", daCascade, "", "Роль")
        .AddField("DB_CONNECTORS_ID", st::Integer, "R", "Внешнее соединение")
        .Link("DB_CONNECTORS_ID", "DB_CONNECTORS", daCascade, "", "Внешнее соединение");
    // The column is added before the two unique indexes take it in. The same NOM and PRENOM may
    // then occur once for database 1 and once for database 2, and again with no database. On SQL
    // Server nulls count as equal in a unique index, so two users without a database still cannot
    // share a name or a login pair. Deleting an external database deletes the users tied to it.
    b.AlterTable("MEDECINS", "Врачи и пользователи")
        .AddField("RM_DATABASES_ID", st::Integer, "", "Внешняя база данных")
        .Link("RM_DATABASES_ID", "RM_DATABASES", daCascade, "", "Внешняя база данных")
        .AlterIdx("NomPrenom", "NOM,PRENOM,RM_DATABASES_ID", "U", "NomPrenomDatabaseID")
        .AlterIdx("LoginLogin2", "LOGIN,LOGIN2,RM_DATABASES_ID", "U", "LoginLogin2DatabaseID");
}

void SetVersion50030(TdmMedicine &dm)
{
    // Ties a record type to a template together with a formula. Both links cascade, so deleting
    // either the type or the template removes the setting.
    TTableBuilder(dm)
        .CreateTable("MODEL_TEMPLATES", "Настройки экспорта ЭМК в html")
        .AddField("MODEL_TEMPLATES_ID", st::Autoinc, "R")
        .Pk("MODEL_TEMPLATES_ID")
        .AddField("MODELS_ID", st::Integer, "R")
        .Link("MODELS_ID", "MODELS", daCascade, "", "Тип записи")
        .AddField("TEMPLATE_ID", st::Integer, "R")
        .Link("TEMPLATE_ID", "TEMPLATE", daCascade, "", "Макет")
        .AddField("FORMULE", st::Memo, "", "Формула");
}

void SetVersion50031(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Only the label changes: the old wording passes to EXP_HTML_SETUP below, and this one now
    // speaks of the templates for records.
    b.AlterTable("MODEL_TEMPLATES", "Настройки макетов для экспорта ЭМК в html (записи)");
    // Both template columns are optional, but their links cascade: deleting a template deletes the
    // whole setup row that names it, not just the reference.
    b.CreateTable("EXP_HTML_SETUP", "Настройки экспорта ЭМК в html")
        .AddField("EXP_HTML_SETUP_ID", st::Autoinc, "R")
        .Pk("EXP_HTML_SETUP_ID")
        .AddField("ANAMNEZ_TEMPLATE_ID", st::Integer)
        .Link("ANAMNEZ_TEMPLATE_ID", "TEMPLATE", daCascade, "", "Макет")
        .AddField("TIT_LIST_ID", st::Integer)
        .Link("TIT_LIST_ID", "TEMPLATE", daCascade, "", "Макет")
        .AddField("EMAIL", st::String(80), "", "Email клиники");
}

void SetVersion50032(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MODEL_TEMPLATES", "Настройки макетов для экспорта ЭМК в html (записи)")
        .AddField("LANG", st::String(80), "", "Язык экспорта");
    // EMAIL was added by 50031, so a database that runs both steps gains the column and loses it
    // again along with its values. 50031 must still declare it for this step to have something to
    // drop.
    b.AlterTable("EXP_HTML_SETUP", "Настройки экспорта ЭМК в html")
        .DropField("EMAIL")
        .AddField("LANG", st::String(80), "", "Язык экспорта");
}

// New labels on columns of the schedule tables.
void SetVersion50033(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // AlterField takes the type and the required mark along with the label, and the same call
    // makes columns required in 50012 and 50027. Each line therefore has to repeat the column's
    // real type and "R" or "": copying a line with the wrong mark would change the column and not
    // just its text.
    b.AlterTable("PL_DAY")
        .AlterField("PL_AGEND_ID", st::Integer, "R", "Модель расписания")
        .AlterField("PL_SUBJ_ID", st::Integer, "", "Расписание");
    // EXT_SYS_ID exists only since 50010, so this step depends on that one having run.
    b.AlterTable("PL_EXAM")
        .AlterField("MODELS_ID", st::Integer, "", "Профиль/тип записи")
        .AlterField("PL_EX_GR_ID", st::Integer, "", "Группа")
        .AlterField("TEMPLATE_ID", st::Integer, "", "Шаблон")
        .AlterField("EXT_SYS_ID", st::Integer, "", "Внешняя система");
    // The two user columns come from 50024, and these labels, which speak of the doctor and the
    // event, take the place of the ones given there.
    b.AlterTable("PL_EXCL")
        .AlterField("PL_LEG_ID", st::Integer, "", "Тип события")
        .AlterField("MEDECINS_CREATE_ID", st::Integer, "", "Врач, создавший событие")
        .AlterField("MEDECINS_MODIFY_ID", st::Integer, "", "Врач, изменивший событие");
    b.AlterTable("PL_INT")
        .AlterField("PL_LEG_ID", st::Integer, "R", "Тип события")
        .AlterField("PL_DAY_ID", st::Integer, "R", "День расписания");
    b.AlterTable("PL_PATGR").AlterField("PL_AGEND_ID", st::Integer, "", "Модель расписания");
    // Up to four schedule models can be set for one schedule, the later ones labelled as its
    // second, third and fourth week. All are optional, so a schedule may use fewer.
    b.AlterTable("PL_SUBJ")
        .AlterField("PL_EXAM_ID", st::Integer, "", "Тип направления")
        .AlterField("PL_AGEND_ID1", st::Integer, "", "Модель расписания")
        .AlterField("PL_AGEND_ID2", st::Integer, "", "Модель расписания вторая неделя")
        .AlterField("PL_AGEND_ID3", st::Integer, "", "Модель расписания третья неделя")
        .AlterField("PL_AGEND_ID4", st::Integer, "", "Модель расписания четвертая неделя");
    b.AlterTable("PLANNING")
        .AlterField("PL_SUBJ_ID", st::Integer, "R", "Расписание")
        .AlterField("PATIENTS_ID", st::Integer, "", "Пациент")
        .AlterField("PL_GENER_ID", st::Integer, "", "Автоматическое распределение пациентов")
        .AlterField("MEDECINS_CREATOR_ID", st::Integer, "", "Врач, создавший запись");
}

void SetVersion50034(TdmMedicine &dm)
{
    dm.DbStruct->NextTable();
    // No column but the key is required, so a request can be saved before it has a name, a code or
    // a text. One that names a template is deleted with it.
    TTableBuilder(dm)
        .CreateTable("LOC_REQ", "Локальные запросы")
        .AddField("LOC_REQ_ID", st::Autoinc, "R")
        .Pk("LOC_REQ_ID")
        .AddField("LABEL", st::String(100), "", "Наименование")
        .AddField("CODE", st::String(20), "", "Код")
        .AddField("TEMPLATE_ID", st::Integer, "", "Шаблон документа")
        .Link("TEMPLATE_ID", "TEMPLATE", daCascade, "", "Шаблон документа")
        .AddField("CONTENT", st::Memo, "", "Локальный запрос")
        .AddField("ORD", st::Integer, "", "Порядковый номер");
}

// Every client takes and releases record locks with its own login.
void SetVersion50035(TdmMedicine &dm)
{
    // Two grants go out as one text, which SQL Server accepts without a separator. Both tables
    // have to exist by then, so this comes after 50020; on other servers the step does nothing.
    if (OnMssql(dm))
        RunThroughRIns(dm, {QStringLiteral("grant all on block to public grant all on block_params to public")});
}

void SetVersion50036(TdmMedicine &dm)
{
    // Takes back the "R" that 50029 gave the column: a connection may now be saved without an
    // external user, so readers of DB_USER must expect a null.
    TTableBuilder(dm)
        .AlterTable("DB_CONNECTORS", "Внешние соединения")
        .AlterField("DB_USER", st::String(80), "", "Пользователь внешней БД");
}

void SetVersion50037(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Groups, folders and costs are declared in this order because each links to the ones before
    // it. COST_GROUP_TYPE is M for material costs and N for the others.
    b.CreateTable("DM_COST_GROUPS", "Группы затрат")
        .AddField("DM_COST_GROUPS_ID", st::Autoinc, "R")
        .Pk("DM_COST_GROUPS_ID")
        .AddField("LABEL", st::String(80), "R", "Наименование группы")
        .AddField("COST_GROUP_TYPE", st::String(1), "R", "Тип группы",
                  {"LookupKeys=N,M", "LookupValues=\"Прочие затраты\",\"Материальные затраты\""})
        .AddField("SORT_ORDER", st::Integer, "", "Порядок отображения");
    // PARENT_ID makes the folders a tree but is declared without a link, unlike the group column.
    // Nothing in this declaration checks that the parent exists or deletes the children with it.
    b.CreateTable("DM_COST_FOLDERS", "Разделы затрат")
        .AddField("DM_COST_FOLDERS_ID", st::Autoinc, "R")
        .Pk("DM_COST_FOLDERS_ID")
        .AddField("LABEL", st::String(80), "R", "Раздел затраты")
        .AddField("PARENT_ID", st::Integer, "", "Предок")
        .AddField("DM_COST_GROUPS_ID", st::Integer, "R")
        .Link("DM_COST_GROUPS_ID", "DM_COST_GROUPS", daCascade, "", "Группа затраты");
    // A cost is deleted with its group, its folder or its unit of measure, since all three links
    // cascade. PRICE and QUANTITY are optional. PRICE_TYPE uses the same keys as DM_SERV_MEDS: M
    // for money, P for per cent.
    b.CreateTable("DM_COSTS", "Затраты")
        .AddField("DM_COSTS_ID", st::Autoinc, "R")
        .Pk("DM_COSTS_ID")
        .AddField("DM_COST_GROUPS_ID", st::Integer, "R")
        .Link("DM_COST_GROUPS_ID", "DM_COST_GROUPS", daCascade, "", "Группа затраты")
        .AddField("DM_COST_FOLDERS_ID", st::Integer, "R")
        .Link("DM_COST_FOLDERS_ID", "DM_COST_FOLDERS", daCascade, "", "Раздел затраты")
        .AddField("LABEL", st::String(80), "R", "Название затраты")
        .AddField("DM_MEASURE_ID", st::Integer, "R")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daCascade, "", "Ед. изм. затраты")
        .AddField("PRICE", st::Money, "", "Средняя цена")
        .AddField("PRICE_TYPE", st::String(1), "R", "Тип цены",
                  {"LookupKeys=M,P", "LookupValues=\"В деньгах\",\"В процентах\""})
        .AddField("QUANTITY", st::Numeric(12, 6), "", "Кол-во по умолчанию");
    // PRICE was required in 50003 and becomes optional here, so code that reads it must allow for
    // a null. IS_FACT tells the two kinds of composition apart: N is the planned one, F the actual
    // one.
    b.AlterTable("DM_SERVPRICE", "Заголовок состава услуг")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач")
        .AlterField("PRICE", st::Money)
        .AddField("PRIME_COST", st::Money, "", "Расчитанная себестоимость")
        .AddField("IS_FACT", st::String(1), "R", "Тип состава",
                  {"LookupKeys=N,F", "LookupValues=Нормативный,Фактический"});
    // Composition lines stop naming goods or groups of goods; the second of these columns only
    // came with 50003. From here on they name a cost, and goods are reached through
    // DM_MEDS.DM_COSTS_ID.
    b.AlterTable("DM_SERV_MEDS", "Состав услуг").DropField("DM_MEDS_ID");
    b.AlterTable("DM_SERV_MEDS", "Состав услуг").DropField("DM_GROUPS_ID");
    b.AlterTable("DM_SERV_MEDS", "Состав услуг")
        .AddField("DM_COSTS_ID", st::Integer, "R")
        .Link("DM_COSTS_ID", "DM_COSTS", daCascade, "", "Затрата")
        .AddField("NOTE", st::String(255), "", "Примечание");
    // Several goods can share one cost, and COST_PACK is the factor that converts a good to the
    // cost's unit, up to 999999.999999. Both columns are optional for goods that belong to no
    // cost. The link cascades, so deleting a cost also deletes the goods tied to it.
    b.AlterTable("DM_MEDS", "Товары")
        .AddField("DM_COSTS_ID", st::Integer)
        .Link("DM_COSTS_ID", "DM_COSTS", daCascade, "", "Затрата")
        .AddField("COST_PACK", st::Numeric(12, 6), "", "Коэф. пересчета к затрате");
    // The second link names DM_SERVPRICE_ID as well (the link of
    // DM_FACT_SPRICE_ID comes later).
    b.AlterTable("FM_BILLDET", "Оказанные услуги")
        .AddField("DM_SERVPRICE_ID", st::Integer)
        .Link("DM_SERVPRICE_ID", "DM_SERVPRICE", daCascade, "", "Нормативный состав")
        .AddField("DM_FACT_SPRICE_ID", st::Integer)
        .Link("DM_SERVPRICE_ID", "DM_SERVPRICE", daCascade, "", "Фактический состав");
}

void SetVersion50038(TdmMedicine &dm)
{
    // Deleting a patient category empties the column and keeps the appointment, so the column must
    // stay optional.
    TTableBuilder(dm)
        .AlterTable("PLANNING", "Записи в расписании")
        .AddField("FM_PATIENTSTYPE_ID", st::Integer)
        .Link("FM_PATIENTSTYPE_ID", "FM_PATIENTSTYPE", daSetNull, "", "Категория пациента");
}

void SetVersion50039(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_PATIENTSTYPE", "Категории пациентов").AddField("Couleur", st::Integer);
}

void SetVersion50040(TdmMedicine &dm)
{
    // Adds only the time of creation and the last user to change the row: PLANNING already has
    // MEDECINS_CREATOR_ID, which 50033 labels as the doctor who made the entry. Deleting a user
    // empties the new column and leaves the appointment.
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи", AuditCustom)
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, последний изменивший запись", AuditCustom)
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daSetNull, "", "Пользователь, последний изменивший запись",
              "MEDECINS_ID");
}

// Pairs each function with its name as text. The compiler does not compare the two, so a copied
// row with only one half changed still builds and ties a name to the wrong function. Version
// numbers may have gaps: 50006 is followed by 50008.
const TStepEntry Entries[] = {
    {"SetVersion50003", &SetVersion50003},
    {"StructBeforeExecute50003_1", &StructBeforeExecute50003_1},
    {"StructBeforeExecute50003_2", &StructBeforeExecute50003_2},
    {"SetVersion50004", &SetVersion50004},
    {"SetVersion50005", &SetVersion50005, {45323}},
    {"SetVersion50006", &SetVersion50006},
    {"SetVersion50008", &SetVersion50008, {45325}},
    {"VersionAfterExecute50008", &VersionAfterExecute50008},
    {"StructBeforeExecute50008_1", &StructBeforeExecute50008_1},
    {"StructAfterExecute50008_1", &StructAfterExecute50008_1},
    {"SetVersion50010", &SetVersion50010},
    {"SetVersion50011", &SetVersion50011},
    {"SetVersion50012", &SetVersion50012, {45326}},
    {"StructBeforeExecute50012_1", &StructBeforeExecute50012_1},
    {"SetVersion50013", &SetVersion50013, {45328}},
    {"SetVersion50014", &SetVersion50014, {45329}},
    {"SetVersion50015", &SetVersion50015, {45330}},
    {"SetVersion50017", &SetVersion50017},
    {"SetVersion50018", &SetVersion50018},
    {"SetVersion50019", &SetVersion50019},
    {"SetVersion50020", &SetVersion50020},
    {"SetVersion50021", &SetVersion50021},
    {"SetVersion50022", &SetVersion50022},
    {"SetVersion50023", &SetVersion50023},
    {"SetVersion50024", &SetVersion50024},
    {"SetVersion50025", &SetVersion50025},
    {"SetVersion50026", &SetVersion50026},
    {"SetVersion50027", &SetVersion50027},
    {"StructBeforeExecute50027_1", &StructBeforeExecute50027_1},
    {"SetVersion50028", &SetVersion50028},
    {"SetVersion50029", &SetVersion50029},
    {"SetVersion50030", &SetVersion50030},
    {"SetVersion50031", &SetVersion50031},
    {"SetVersion50032", &SetVersion50032},
    {"SetVersion50033", &SetVersion50033},
    {"SetVersion50034", &SetVersion50034},
    {"SetVersion50035", &SetVersion50035},
    {"SetVersion50036", &SetVersion50036},
    {"SetVersion50037", &SetVersion50037},
    {"SetVersion50038", &SetVersion50038},
    {"SetVersion50039", &SetVersion50039},
    {"SetVersion50040", &SetVersion50040},
};

} // namespace steps_50003_cpp

// A const object at namespace scope is private to its source file by default; extern makes this
// one visible to the code that collects the step tables. It stands after Entries because objects
// of one source file are initialised from top to bottom, so the entries are ready when StepTable
// receives them.
extern const TStepTable Steps50003 = StepTable("steps_50003.cpp", steps_50003_cpp::Entries);
