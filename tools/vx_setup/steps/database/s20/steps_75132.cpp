// The DATABASE steps from 75132 on: the logout and bill-link actions of the
// action trace with their links and descriptions, the cancelled and
// blocked lines of bills with their sub-lines, the paid-in-full flags of
// payment rows and the written-off flags of transactions with their fill
// and trigger sections, the web planning re-created in four revisions and
// by its routine, the replication module's versions 8 to 11 and the
// external-rights module's version 2, deleted messages with the fourth
// SendMessage, the active-substance factor of drugs, the HL7 trigger of
// appointments, the indexes of the web-planning tables, the descriptions
// of profiles and forms, and the merges of patients' contract links.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "tools/vx_setup/modules/replsetup.h"
#include "tools/vx_setup/modules/rtsetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_75132_cpp {

// ------------------------------------------------------------ helpers

// The lines of a text resource between two empty lines.
QStringList blockLines(const char *resource)
{
    // The list starts as one empty string, not as an empty list, so the block is set off from
    // whatever text stands before it as well as after it. With an empty resource the two
    // separating lines still remain.
    return QStringList{QString()} << TextLines(ResourceText(QLatin1String(resource))) << QString();
}

// A section as the table has it, followed by an empty line and a block.
QStringList appendedSection(TdmMedicine &dm, const char *table, const char *column, const char *resource)
{
    // The section is read from the metadata at the moment of the call, and the result is a whole
    // new section for TriggerLines. What the table had stays in front unchanged. Nothing checks
    // whether the block is there already, so a second run over the same table would add it a
    // second time.
    return TextLines(dm.GetMetaData(QLatin1String(table), QLatin1String(column))) << QString()
           << TextLines(ResourceText(QLatin1String(resource))) << QString();
}

// Each of the triggers dropped when it is there, in one batch.
void dropTriggers(TdmMedicine &dm, std::initializer_list<const char *> names)
{
    // The statements are gathered first and handed over in a single call at the end. Two names
    // give five lines: an if and a drop for the first, an empty line, then an if and a drop for
    // the second.
    QStringList lines;
    for (const char *name : names) {
        // The separating line goes before each pair but the first, so the batch neither begins nor
        // ends with an empty line.
        if (!lines.isEmpty())
            lines << QString();
        const QString n = QLatin1String(name);
        // object_id finds an object of whatever kind by its name, so IsTrigger is asked as well.
        // Each if line governs just the drop on the line after it, and the two must stay next to
        // each other and in this order.
        lines << QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[%1]') and "
                                "OBJECTPROPERTY(id, N'IsTrigger') = 1)")
                     .arg(n)
              << QStringLiteral("   drop trigger [dbo].[%1]").arg(n);
    }
    RunThroughRIns(dm, lines);
}

// Steps 75158, 75162 and 75174 all call this. Since each drop is guarded by its own existence
// test, a repeated call does nothing for a trigger that is already gone.
void dropRetailTriggers(TdmMedicine &dm) { dropTriggers(dm, {"FM_ACCOUNT_TRAN_INSDEL", "FM_PAYMENTS_INSDEL"}); }

// The names with each revision put in place of the one it revises.
QStringList revised(QStringList names, std::initializer_list<std::pair<const char *, const char *>> revisions)
{
    // A revision takes over the position of the name it replaces, so the order of the components
    // is kept. The name being revised has to be in the list, because indexOf gives -1 for a
    // missing one and that is no valid index for replace. The pairs are applied one after the
    // other, each to the result of the one before.
    for (const auto &[from, to] : revisions)
        names.replace(names.indexOf(QLatin1String(from)), QLatin1String(to));
    return names;
}

// The web-planning components of the first rebuild here: every object
// created, the cancellation with its reason and the models' medics.
QStringList webPlan75141()
{
    // This list is the base of the three that follow: each later function takes the list of the
    // one before and exchanges a few names. A change made here therefore reaches the rebuilds of
    // steps 75142, 75143 and 75148 too.
    QStringList names = WebPlanCreateComponents(20);
    names.replace(names.indexOf(QStringLiteral("lqWebPlanCreate6")), QStringLiteral("lqWebPlanCreate6_1"));
    names.replace(names.indexOf(QStringLiteral("lqWebPlanCreate11")), QStringLiteral("lqWebPlanCreate11_1"));
    return names;
}

// The names on the left must be those the previous list ends with. The eleventh component is
// already lqWebPlanCreate11_1 when it gets here, so it is looked up under that name and becomes
// lqWebPlanCreate11_2; the plain lqWebPlanCreate11 would no longer be found.
QStringList webPlan75142()
{
    return revised(webPlan75141(), {{"lqWebPlanCreate8", "lqWebPlanCreate8_1"},
                                    {"lqWebPlanCreate9", "lqWebPlanCreate9_1"},
                                    {"lqWebPlanCreate10", "lqWebPlanCreate10_1"},
                                    {"lqWebPlanCreate11_1", "lqWebPlanCreate11_2"},
                                    {"lqWebPlanCreate13", "lqWebPlanCreate13_1"}});
}

// The ninth component is revised for the second time: lqWebPlanCreate9 became lqWebPlanCreate9_1
// in webPlan75142 and becomes lqWebPlanCreate9_2 here. The rest of the list is passed on as it
// was.
QStringList webPlan75143() { return revised(webPlan75142(), {{"lqWebPlanCreate9_1", "lqWebPlanCreate9_2"}}); }

// The end of the chain. By now the list holds the revised names 6_1, 8_1, 9_2, 10_1, 11_2, 13_1,
// 19_1 and 20_1, each in the place of its first version, and the other components under their
// plain names.
QStringList webPlan75148()
{
    return revised(webPlan75143(),
                   {{"lqWebPlanCreate19", "lqWebPlanCreate19_1"}, {"lqWebPlanCreate20", "lqWebPlanCreate20_1"}});
}

// The description of an action: its lines joined by CR LF.
QString description(std::initializer_list<const char *> lines)
{
    // The texts are UTF-8 literals with Cyrillic in them, hence fromUtf8 and not a Latin-1
    // conversion. The separator goes between the lines only: the two lines for a login give one CR
    // LF in the middle and none at the end.
    QStringList l;
    for (const char *line : lines)
        l << QString::fromUtf8(line);
    return l.join(QStringLiteral("\r\n"));
}

// ------------------------------------------------------------ the steps

// ---- the action trace, bills, periods, invoices

void SetVersion75132(TdmMedicine &dm) { AppendSysActions(dm, {{"LOGOUT", "Выход из системы/смена пользователя"}}); }

// A line is cancelled or blocked with one of its payment rows; its
// sub-lines follow it.
void SetVersion75133(TdmMedicine &dm)
{
    // The block is given alone. Unlike the sections of step 75174, it is not joined to the text
    // the table had, which is not read here.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET_PAY")
        .TriggerLines(tpUpdateBody, blockLines("db_fm_billdet_pay_75133_update_body"));
}

void SetVersion75134(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("LAB_WLCARTIMETABLE")
        .AddField("LAB_WLCARTIMETABLE_ID", st::Autoinc, "R")
        .AddField("LAB_WLCARTYPES_ID", st::Integer, "R")
        .AddField("DayOfWeek", st::Integer, "R")
        .Pk("LAB_WLCARTIMETABLE_ID");
}

void SetVersion75135(TdmMedicine &dm)
{
    // Of the fifteen digits twelve stand after the point, which leaves three before it: 100
    // percent fits, and a third of the yearly sum can be held as 33.333333333333.
    TTableBuilder(dm)
        .AlterTable("FM_PAY_PERIODS")
        .AlterField("PERCENTAGE", st::Numeric(15, 12), "", "Процент выплаты от годовой суммы");
}

void SetVersion75136(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_INVOICE").AlterField("TOTAL_DISCOUNT_AMOUNT", st::Money, "", "Сумма скидок");
}

// The replication module climbs one version at a time across the steps: 7 in step 75127, 8 here,
// then 9, 10 and 11 in steps 75145, 75147 and 75164. The numbers have to keep rising with the step
// numbers.
void SetVersion75137(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 8); }

// ---- hotel, stock documents

void SetVersion75138(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("HO_BEDS_SERV").AddField("CHILD", st::Logical, "", "Ребенок");
    b.AlterTable("HO_RESDET").AddField("CHILD", st::Logical, "", "Ребенок");
}

void SetVersion75139(TdmMedicine &dm)
{
    // The column is added without being required, so the documents already there have no value in
    // it until step 75140 marks some of them.
    TTableBuilder(dm).AlterTable("DM_DOC").AddField("USE_ECR", st::Logical, "", "Использован ККМ");
}

void SetVersion75140(TdmMedicine &dm)
{
    // isnull turns a missing number into an empty string, so a single comparison leaves out both
    // NULL and empty ones. SQL Server ignores trailing spaces when it compares, so a number made
    // of spaces is left out as well. The rows not matched keep the USE_ECR they have. The column
    // comes from step 75139, which must have run before.
    dm.ExecTableSQL(QStringLiteral("DM_DOC"),
                    QStringLiteral("update DM_DOC set USE_ECR = 1 where DM_DOC_TYPE_ID = 8 and isnull(ECR_NUM, '') <> ''"));
}

// ---- web planning, descriptions of profiles and forms

void SetVersion75141(TdmMedicine &dm) { RebuildWebPlan(dm, webPlan75141()); }

// The lists of exams, medics and models with web access.
void SetVersion75142(TdmMedicine &dm) { RebuildWebPlan(dm, webPlan75142()); }

// The medic's grid with the cancelled appointments on demand.
void SetVersion75143(TdmMedicine &dm) { RebuildWebPlan(dm, webPlan75143()); }

// The three tables form a chain and are created from the top down, since each links to the one
// before: profile, form, field of a form. The links cascade, so deleting a row of MODELS takes its
// description along, then the forms of that description and then their fields.
void SetVersion75144(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("INFO_MODELS", "Описания профилей")
        .AddField("INFO_MODELS_ID", st::Autoinc, "R")
        .AddField("MODELS_ID", st::Integer, "R")
        .AddField("CODE", st::String(100), "", "Код профиля")
        .AddField("ModeleName", st::LangString(100), "", "Название профиля")
        .AddField("CONTROL_APPROVING", st::String(255), "", "Формула контроля на подтверждение")
        .AddField("DIAG_APPROVING", st::String(255), "", "Формула вычсления диагноза")
        .AddField("AUTO_PUBLIC", st::Logical, "", "Автопубликация")
        .AddField("NEED_APPROVING", st::Logical, "", "Требует подписи")
        .Pk("INFO_MODELS_ID")
        .Link("MODELS_ID", "MODELS", daCascade, "", "Профиль");
    // A form's description hangs on two parents, the profile's description and the form itself in
    // EXAMENS, and goes when either of them is deleted. Both columns are required, so it cannot
    // exist without one of them.
    b.CreateTable("INFO_EXAMENS", "Описания форм")
        .AddField("INFO_EXAMENS_ID", st::Autoinc, "R")
        .AddField("INFO_MODELS_ID", st::Integer, "R", "Профиль")
        .AddField("EXAMENS_ID", st::Integer, "R", "Examens")
        .AddField("Examen", st::LangString(100), "", "Название формы")
        .AddField("Short_Name", st::LangString(100), "", "Краткое название")
        .AddField("ExamEnableExpr", st::String(255), "", "Формула доступности ввода")
        .AddField("ExamVisibleExpr", st::String(255), "", "Формула видимости")
        .AddField("ExamenControlExpr", st::String(255), "", "Формула контроля сохранения")
        .AddField("FRM_NAME", st::String(255), "", "Имя файла с формой")
        .Pk("INFO_EXAMENS_ID")
        .Link("INFO_MODELS_ID", "INFO_MODELS", daCascade, "", "Профиль")
        .Link("EXAMENS_ID", "EXAMENS", daCascade, "", "Форма");
    // The name differs from the table above by its last letter only: INFO_EXAMENS holds forms,
    // INFO_EXAMEN the fields on them. The lookups pair values and texts by position, so TABLE_TYPE
    // 2 reads as the third text, and a value added to one list needs its text at the same place in
    // the other.
    b.CreateTable("INFO_EXAMEN", "Описание полей формы")
        .AddField("INFO_EXAMEN_ID", st::Autoinc, "R")
        .AddField("INFO_EXAMENS_ID", st::Integer, "R")
        .AddField("TABLE_NAME", st::String(100), "", "Имя таблицы")
        .AddField("TABLE_TYPE", st::Integer, "", "Тип таблицы",
                  LookupLines("0,1,2,3", "\"нет\",\"таблица\",\"подключаемый запрос\",\"локальный запрос\""))
        .AddField("TABLE_LABEL", st::LangString(100), "", "Название таблицы")
        .AddField("FIELD_NAME", st::String(100), "", "Имя поля")
        .AddField("FIELD_TYPE", st::String(100), "", "Тип поля")
        .AddField("FIELD_LOOKUP_VALUES", st::LangString(255), "", "Список значений лукапа")
        .AddField("CONTROL_LABEL", st::LangString(100), "", "Заголовок контрола")
        .AddField("CONTROL_TYPE", st::String(100), "", "Тип контрола")
        .AddField("CONTOL_EXPR", st::String(255), "", "Формула контроля")
        .AddField("VISIBLE_EXPR", st::String(255), "", "Формула видимости")
        .AddField("ENABLE_EXPR", st::String(255), "", "Формула доступности")
        .AddField("EDIT_TYPE", st::Integer, "", "Доступность ввода",
                  LookupLines("0,1,2", "\"ввод разрешен\",\"только выбор из справочника\",\"только для чтения\""))
        .Pk("INFO_EXAMEN_ID")
        .Link("INFO_EXAMENS_ID", "INFO_EXAMENS", daCascade, "", "Описание формы");
}

void SetVersion75145(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 9); }

void SetVersion75146(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("INFO_EXAMEN").AddField("TABLE_LINK", st::String(60), "", "Ссылка на таблицу");
}

void SetVersion75147(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 10); }

// The medic's grid function with the cancelled appointments on demand, the
// visit-time search revised.
void SetVersion75148(TdmMedicine &dm) { RebuildWebPlan(dm, webPlan75148()); }

// ---- messages, drugs

void SetVersion75149(TdmMedicine &dm)
{
    // The column starts out optional because the messages already stored have no value for it;
    // step 75150 fills them and then makes it required.
    TTableBuilder(dm).AlterTable("MSG_MESSAGES").AddField("DELETED", st::Bit, "", "Удалено");
}

// The rows there are filled before the column becomes required; a message
// from an outside sender counts as deleted by it.
void SetVersion75150(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("MSG_MESSAGES"), QStringLiteral("UPDATE MSG_MESSAGES SET DELETED = 0"));
    // Both scripts run while the column still accepts NULL. Only after the old rows are filled and
    // the two procedures are replaced does the last statement close the column to missing values.
    dm.ExecResourceScript(QStringLiteral("dbo_SendMessage_75150"));
    dm.ExecResourceScript(QStringLiteral("dbo_SendRPL_message_75150"));
    TTableBuilder(dm).AlterTable("MSG_MESSAGES").AlterField("DELETED", st::Bit, "R", "Удалено");
}

void SetVersion75151(TdmMedicine &dm)
{
    // There is no where clause: the column is emptied in every row of the table, and its former
    // content is not kept anywhere here. A repeated run leaves the same result.
    dm.ExecTableSQLInTransaction(QStringLiteral("MOTCONSU_XML"),
                                 QStringLiteral("update MOTCONSU_XML set FILLED_TABLES = NULL"));
}

// The ratio of the active quantities of a drug and its substitute.
void SetVersion75152(TdmMedicine &dm)
{
    // The order matters. The old function has to go before one of the same name can be created,
    // and the grant comes last because SQL Server drops an object's permissions together with the
    // object. They are separate calls, since a create function must be the first statement of its
    // batch.
    RunThroughRIns(dm, DropFunctionText(QStringLiteral("dmCalcActiveMeasureFactor")));
    RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_dmcalcactivemeasurefactor_75152")));
    RunThroughRIns(dm, QStringLiteral("grant all on [dbo].dmCalcActiveMeasureFactor to public"));
}

void SetVersion75153(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_SUBJ")
        .AddField("MAXCONSPERDAY", st::Integer, "", "Максимальное количество приемов в день одного пациента")
        .AddField("MAXCONSAWAIT", st::Integer, "", "Максимальное количество предварительных приемов для одного пациента");
}

// The external-rights module, on the users of MEDECINS, unless it is at
// its version 2 already.
void SetVersion75154(TdmMedicine &dm)
{
    // At version 2 already the step ends here, before the user table's name is touched.
    if (dm.CheckAlter(QStringLiteral("RT_EXT"), QStringLiteral("2")))
        return;
    TDBAccess *access = dm.StepAccess();
    // The name is set on the same access object that the upgrade receives, so it must be set
    // before that call. It is not set back afterwards in this step.
    access->SetUserTableName(QStringLiteral("MEDECINS"));
    TModuleSetup::UpgradeModule<TdmRTEXTSetup>(access, 2);
}

void SetVersion75155(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDECINS")
        .AddField("EXT_N_OMON_FIELD", st::String(100), "", "Поле, используемое как альтернативный № ЭМК")
        .AddField("EXT_N_OMON_FIND", st::Logical, "", "Поиск пациентов по внутреннему № ЭМК");
}

// ---- the links of the action trace, paid-in-full and written-off flags

void SetVersion75156(TdmMedicine &dm)
{
    // Five integer links and five text codes are added to the trace, each named by its number,
    // LINK1 to LINK5 and CODE1 to CODE5, with the name serving as its description too. What a slot
    // means depends on the action and is written down by step 75165.
    TTableBuilder b(dm);
    b.AlterTable("KRN_SYS_ACTION_TRACE");
    for (int i = 1; i <= 5; ++i) {
        const QByteArray name = QByteArrayLiteral("LINK") + QByteArray::number(i);
        b.AddField(name.constData(), st::Integer, "", name.constData());
    }
    // A loop of its own, so that all the links are declared before the first code.
    for (int i = 1; i <= 5; ++i) {
        const QByteArray name = QByteArrayLiteral("CODE") + QByteArray::number(i);
        b.AddField(name.constData(), st::String(100), "", name.constData());
    }
    // The indexes follow once all ten columns are declared, one for each, from idxLINK1 to
    // idxCODE5.
    for (const char *kind : {"LINK", "CODE"})
        for (int i = 1; i <= 5; ++i) {
            const QByteArray field = QByteArray(kind) + QByteArray::number(i);
            // The joined name is a temporary that lives until the end of this statement, so its
            // constData is valid during the call but must not be kept in a pointer beyond it.
            b.Idx(("idx" + field).constData(), field.constData());
        }
    b.AlterTable("KRN_SYS_ACTION").AddField("DESCR", st::Memo, "", "Примечание");
}

void SetVersion75157(TdmMedicine &dm)
{
    // The two strings make up one conditional statement: the drop runs only if the index is found.
    // After that the index can be created without a clash of names, and it ends up on
    // FM_BILLDET_PAY_ID alone whatever columns it had before.
    RunThroughRIns(dm, QStringList{QStringLiteral(" if exists (select * from sysindexes where id = "
                                                  "object_id('fm_payments') and name = 'idxFM_BILLDET_PAY_ID')"),
                                   QStringLiteral("drop index idxFM_BILLDET_PAY_ID on fm_payments")});
    RunThroughRIns(dm, QStringLiteral("create index idxFM_BILLDET_PAY_ID on fm_payments(FM_BILLDET_PAY_ID)"));
    TTableBuilder b(dm);
    // The flag is added before the indexes that name it. It goes second in them, so a search by
    // invoice or by organisation alone can still use the index, and one that also asks for the
    // flag is narrowed further. The flag has no value in existing rows until step 75174 fills it.
    b.AlterTable("FM_BILLDET_PAY")
        .AddField("IS_PAY_FULL", st::Integer, "", "Оплачено")
        .AlterIdx("idxINVOICE", "FM_INVOICE_ID,IS_PAY_FULL")
        .AlterIdx("idxORG", "FM_ORG_ID,IS_PAY_FULL");
    // Built in the same way: the account leads the index and the new flag follows, to be filled by
    // step 75174.
    b.AlterTable("FM_ACCOUNT_TRAN")
        .AddField("WRITTEN_OFF", st::Integer, "", "Списана")
        .AlterIdx("idxACCOUNT", "FM_ACCOUNT_ID,WRITTEN_OFF");
}

void SetVersion75158(TdmMedicine &dm) { dropRetailTriggers(dm); }

void SetVersion75159(TdmMedicine &dm)
{
    // The event table and its log get the same width, so a record type that fits into one fits
    // into the other.
    TTableBuilder b(dm);
    b.AlterTable("HL7_EVENTS").AlterField("REC_TYPE", st::String(60), "", "Тип записи");
    b.AlterTable("HL7_EVENTS_LOG").AlterField("REC_TYPE", st::String(60), "", "Тип записи");
}

// Here the rebuild is given a single name in place of the component list the earlier rebuilds
// pass, and none of the webPlan functions above is involved.
void SetVersion75160(TdmMedicine &dm) { RebuildWebPlan(dm, {QStringLiteral("RecreateWebPlanProcedures1")}); }

void SetVersion75161(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HL7_EVENTS").AddField("EXT_CODE3", st::String(100));
}

void SetVersion75162(TdmMedicine &dm) { dropRetailTriggers(dm); }

void SetVersion75163(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("TEMPLATE").AddField("LETTER_LOCK_EDIT", st::Logical, "", "Запрет редактирования письма");
}

void SetVersion75164(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TReplicationSetup>(dm.StepAccess(), 11); }

// The bill-link action, then the meaning of the links and codes of the
// traced actions.
void SetVersion75165(TdmMedicine &dm)
{
    // The action is added first because the updates at the end change only rows that exist:
    // without its row, the description of LinkMotconsuBill would be lost without an error.
    AppendSysActions(dm, {{"LinkMotconsuBill", "Привязка талона к записи ЭМК"}});
    // LinkN and CodeN stand for the columns LINKN and CODEN that step 75156 added to the trace. A
    // slot with nothing after its dash has no meaning recorded for that action.
    const QString linkDescription = description({"Link1 - FM_MEDDEP_ID; ", "Link2 - PATIENTS_ID; ",
                                                 "Link3 - MOTCONSU_ID; ", "Link4 - MODELS_ID; ", "Link5 - ; "});
    const QString session = description({"Link1 - FM_MEDDEP_ID; ", "Link2 - SESSION_ID"});
    const QString printed = description({"Link1 - FM_MEDDEP_ID; ", "Link2 - PATIENTS_ID; ", "Link3 - MOTCONSU_ID; ",
                                         "Link4 - MODELS_ID; ", "Link5 - TEMPLATE_ID; ", "Code1 - ",
                                         "Code2 - Название кнопки"});
    // Equal to the text for a single template but for the fifth link, which holds
    // GP_CONFIGURATIONS_ID where the other has TEMPLATE_ID.
    const QString printedGroup = description({"Link1 - FM_MEDDEP_ID; ", "Link2 - PATIENTS_ID; ",
                                              "Link3 - MOTCONSU_ID; ", "Link4 - MODELS_ID; ",
                                              "Link5 - GP_CONFIGURATIONS_ID; ", "Code1 - ", "Code2 - Название кнопки"});
    const QString report = description({"Link1 - FM_MEDDEP_ID; ", "Link2 - ", "Link3 - ", "Link4 - ", "Link5 - ",
                                        "Code1 - Имя файла стат.запроса; "});
    // Codes whose slots mean the same share one text, as LOGIN and LOGOUT do. A code without a row
    // in KRN_SYS_ACTION simply updates nothing, as the number of changed rows is not looked at.
    const QList<std::pair<const char *, QString>> descriptions{
        {"LinkMotconsuBill", linkDescription},
        {"LOGIN", session},
        {"LOGOUT", session},
        {"OPEN_PATIENT", description({"Link1 - FM_MEDDEP_ID; ", "Link2 - PATIENTS_ID"})},
        {"PrintHETemplate", printed},
        {"PrintHETemplatesGr", printedGroup},
        {"PrintVTSTemplate",
         description({"Link1 - FM_MEDDEP_ID; ", "Link2 - PATIENTS_ID; ", "Link3 - MOTCONSU_ID; ",
                      "Link4 - MODELS_ID; ", "Link5 - ", "Code1 - Имя файла стат.запроса; ",
                      "Code2 - Название кнопки"})},
        {"OpenReport", report},
        {"OpenBatchReport", report},
        {"OpenVTSReport", description({"Link1 - FM_MEDDEP_ID; ", "Link2 - ", "Link3 - ", "Link4 - ", "Link5 - ",
                                       "Code1 - Имя файла VTS шаблона; "})},
    };
    TDBRequest *request = dm.RIns;
    // The request belongs to dm and is used by others after this step, so its SQL is cleared on
    // the way out, also when one of the updates throws.
    const auto clear = OnScopeExit([request] { request->SQL().Clear(); });
    for (const auto &[code, text] : descriptions) {
        request->SQL().SetText(
            QStringLiteral("update KRN_SYS_ACTION set DESCR = :DESCR where ACTION_CODE = :ACTION_CODE"));
        // The text travels as a parameter and not inside the statement, so quotes and line breaks
        // in it need no escaping.
        request->ParamByName(QStringLiteral("DESCR"))->SetValue(text);
        request->ParamByName(QStringLiteral("ACTION_CODE"))->SetValue(QString::fromLatin1(code));
        request->ExecSQL();
    }
}

// ---- letters, appointments and their HL7 events, web-planning indexes

void SetVersion75166(TdmMedicine &dm)
{
    // Deleting a template keeps the letters made from it and only empties their TEMPLATE_ID, which
    // is why the column must stay optional.
    TTableBuilder(dm)
        .AlterTable("LETTERS")
        .AddField("TEMPLATE_ID", st::Integer, "", "Макет")
        .Link("TEMPLATE_ID", "TEMPLATE", daSetNull, "", "Макет");
}

// The HL7 events of appointments come from their own trigger; the custom
// sections of PLANNING are emptied.
void SetVersion75167(TdmMedicine &dm)
{
    // The old trigger is removed first, so that the one from the resource does not meet another of
    // the same name.
    dropTriggers(dm, {"PLANNING_HL7"});
    RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_planning_hl7_75167")));
    // A section is emptied by giving it a single comment line, not an empty list. The text the
    // three sections had is replaced and not saved, and this happens only after the new trigger is
    // in place.
    const QStringList empty{QStringLiteral("/* Custom trigger is empty */")};
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .TriggerLines(tpInsertBody, empty)
        .TriggerLines(tpUpdateBody, empty)
        .TriggerLines(tpDeleteBody, empty);
}

void SetVersion75168(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_SUBJ_PARAM")
        .Idx("idxPL_SUBJ_ID", "PL_SUBJ_ID")
        .Idx("idxPL_PARAM_ID", "PL_PARAM_ID");
}

void SetVersion75169(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PLANNING").AddField("ARRIVE_DATE", st::DateTime, "", "Дата прихода пациента");
}

// Declared as it was, PL_DAY and PL_LINK twice.
void SetVersion75170(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // An index name has to be unique only within its table on SQL Server, so names such as
    // idxPL_EXAM_ID can return on several tables below.
    b.AlterTable("PL_LINK")
        .Idx("idxPL_EXT_ID", "PL_EXT_ID")
        .Idx("idxPL_ROLE_ID", "PL_ROLE_ID")
        .Idx("idxPLANNING_ID", "PLANNING_ID");
    b.AlterTable("PL_AGEND").Idx("idxOWNER_TYPE", "OWNER_TYPE,ARCHIVE");
    b.AlterTable("PL_DAY").Idx("idxPERIOD_FROM", "PERIOD_FROM,PERIOD_TO");
    b.AlterTable("PL_DAY").Idx("idxPERIOD_FROM", "PERIOD_FROM,PERIOD_TO");
    b.AlterTable("PL_EX_GR").Idx("idxPL_EXAM_ID", "PL_EXAM_ID");
    b.AlterTable("PL_EXAM").Idx("idxTEMPLATE_ID", "TEMPLATE_ID");
    b.AlterTable("PL_EXAM_PROF").Idx("idxPL_EXAM_ID", "PL_EXAM_ID");
    // One index over both dates, idxFROM_DATE, is declared before the two separate ones for
    // FROM_DATE and TO_DATE are dropped.
    b.AlterTable("PL_EXCL")
        .Idx("idxPL_LEG_ID", "PL_LEG_ID")
        .Idx("idxPL_SUBJ_ID", "PL_SUBJ_ID")
        .Idx("idxPL_PATGR_ID", "PL_PATGR_ID")
        .Idx("idxDATE_START", "DATE_START,DATE_END")
        .Idx("idxFROM_DATE", "FROM_DATE,TO_DATE")
        .DropIdx("idx_PL_EXCL_FROM_DATE")
        .DropIdx("idx_PL_EXCL_TO_DATE");
    b.AlterTable("PL_EXROL").Idx("idxPL_ROLE_ID", "PL_ROLE_ID").Idx("idxPL_EXAM_ID", "PL_EXAM_ID");
    b.AlterTable("PL_EXT").Idx("idxPL_EXAM_ID", "PL_EXAM_ID");
    b.AlterTable("PL_GENER").Idx("idxGENER_DATE", "GENER_DATE");
    b.AlterTable("PL_INT").Idx("idxPL_LEG_ID", "PL_LEG_ID").Idx("idxPL_DAY_ID", "PL_DAY_ID");
    b.AlterTable("PL_LINK")
        .Idx("idxPL_EXT_ID", "PL_EXT_ID")
        .Idx("idxPLANNING_ID", "PLANNING_ID")
        .Idx("idxPL_ROLE_ID", "PL_ROLE_ID");
    b.AlterTable("PL_PATGR").Idx("idxPL_AGEND_ID", "PL_AGEND_ID");
    // SPECIALISATION_ID is a column that step 75119 adds, so this index depends on that step or on
    // the column having been made elsewhere.
    b.AlterTable("PL_SUBJ")
        .Idx("idxPL_EXAM_ID", "PL_EXAM_ID")
        .Idx("idxPL_AGEND_ID1", "PL_AGEND_ID1")
        .Idx("idxPL_AGEND_ID2", "PL_AGEND_ID2")
        .Idx("idxPL_AGEND_ID3", "PL_AGEND_ID3")
        .Idx("idxPL_AGEND_ID4", "PL_AGEND_ID4")
        .Idx("idxFM_INTORG_ID", "FM_INTORG_ID")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID")
        .Idx("idxPL_SALLE_ID", "PL_SALLE_ID")
        .Idx("idxSPECIALISATION_ID", "SPECIALISATION_ID");
    b.AlterTable("PL_SUBJ_EXAM").Idx("idxPL_SUBJ_ID", "PL_SUBJ_ID").Idx("idxPL_EXAM_ID", "PL_EXAM_ID");
    b.AlterTable("PL_SUROL").Idx("idxPL_ROLE_ID", "PL_ROLE_ID").Idx("idxPL_SUBJ_ID", "PL_SUBJ_ID");
}

void SetVersion75171(TdmMedicine &dm)
{
    // In the indexes over several columns the order counts: idxNOM helps a search by NOM, or by
    // NOM and PRENOM, but not one by PRENOM alone.
    TTableBuilder(dm)
        .AlterTable("PLANNING")
        .Idx("idxDATE_CONS", "DATE_CONS")
        .Idx("idxPATIENTS_ID", "PATIENTS_ID")
        .Idx("idxNOM", "NOM,PRENOM,PATRONYME")
        .Idx("idxPL_GENER_ID", "PL_GENER_ID")
        .Idx("idxPL_EXAM_ID", "PL_EXAM_ID")
        .Idx("idxCALLS_ID", "CALLS_ID")
        .Idx("idxSOURCE_PLANNING_ID", "SOURCE_PLANNING_ID")
        .Idx("idxDATE_START", "DATE_START,DATE_END");
}

void SetVersion75172(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET").Idx("idxMAIN_BILLDET", "MAIN_BILLDET_ID");
}

void SetVersion75173(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"CP_PLAN", "FM_BILLDET_DISCOUNT", "FM_CLINK_PATIENTS"})
        b.AlterTable(table).Idx("idxFM_BILLDET_ID", "FM_BILLDET_ID");
}

// The written-off and paid-in-full flags filled in key ranges, then kept
// by the insert and delete sections.
void SetVersion75174(TdmMedicine &dm)
{
    // The two older triggers are removed before anything else, so that they are not at work beside
    // the sections set further down.
    dropRetailTriggers(dm);
    // The fill covers the rows that exist now, and the sections set afterwards look after those
    // that are inserted or deleted later. Both halves are needed for the flags to hold for the
    // whole table.
    RunBatchedResource(dm, "FM_ACCOUNT_TRAN", "db_fm_account_tran_75174_written_off");
    RunBatchedResource(dm, "FM_BILLDET_PAY", "db_fm_billdet_pay_75174_pay_full");
    TTableBuilder b(dm);
    b.AlterTable("FM_ACCOUNT_TRAN")
        .TriggerLines(tpInsertBody,
                      appendedSection(dm, "FM_ACCOUNT_TRAN", "INSERT_BODY", "db_fm_account_tran_75174_insert_body"))
        .TriggerLines(tpDeleteBody,
                      appendedSection(dm, "FM_ACCOUNT_TRAN", "DELETE_BODY", "db_fm_account_tran_75174_delete_body"));
    // The new block goes behind the existing text, whereas step 75120 put its blocks in front.
    // Where that step has run, the delete section of FM_PAYMENTS now reads: stock return, retail
    // cancellation, the older text, then this block.
    b.AlterTable("FM_PAYMENTS")
        .TriggerLines(tpInsertBody, appendedSection(dm, "FM_PAYMENTS", "INSERT_BODY", "db_fm_payments_75174_insert_body"))
        .TriggerLines(tpDeleteBody, appendedSection(dm, "FM_PAYMENTS", "DELETE_BODY", "db_fm_payments_75174_delete_body"));
}

void SetVersion75175(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CONTR").AddField("CONTROL_PAYMENTS", st::Logical, "", "Контроль оплаты");
}

// ---- the merges of patients' contract links

void SetVersion75176(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Thirty-six characters are the length of a GUID written out, 32 hexadecimal digits and four
    // hyphens, without braces.
    b.AlterTable("PATIENTS_MERGE").AddField("DELETED_PATIENT_GUID", st::String(36), "H", "KRN_GUID удаляемого пациента");
    // The two contract-link numbers are indexed but are no foreign keys: the deleted link no
    // longer exists, so a key to it could not hold. Its GUID is stored beside the number for the
    // same reason. The history goes when its PATIENTS_MERGE row is deleted.
    b.CreateTable("PATIENTS_CLINK_MERGE", "История объединения прикреплений")
        .AddField("PATIENTS_CLINK_MERGE_ID", st::Autoinc, "R")
        .AddField("PATIENTS_MERGE_ID", st::Integer, "R", "ID операции объединения пациентов")
        .AddField("UPDATED_CLINK_PATIENTS_ID", st::Integer, "R", "ID прикрепления, которое осталось")
        .AddField("DELETED_CLINK_PATIENTS_ID", st::Integer, "R", "ID прикрепления, которое было удалено")
        .AddField("DELETED_CLINK_PATIENTS_GUID", st::String(36), "H", "KRN_GUID удаляемого прикрепления")
        .Link("PATIENTS_MERGE_ID", "PATIENTS_MERGE", daCascade, "", "ID операции объединения пациентов")
        .Pk("PATIENTS_CLINK_MERGE_ID")
        .Idx("idxPATIENTS_MERGE_ID", "PATIENTS_MERGE_ID")
        .Idx("idxUPDATED_CLINK_PATIENTS_ID", "UPDATED_CLINK_PATIENTS_ID")
        .Idx("idxDELETED_CLINK_PATIENTS_ID", "DELETED_CLINK_PATIENTS_ID");
    // The counterpart for merges still to be done, with the same layout: it hangs on the patients'
    // merge task and is deleted with it, and the links to keep and to delete are plain indexed
    // numbers.
    b.CreateTable("PATIENTS_CLINK_MERGE_TASKS", "Задания на объединение прикреплений")
        .AddField("PATIENTS_CLINK_MERGE_TASKS_ID", st::Autoinc, "R")
        .AddField("PATIENTS_MERGE_TASKS_ID", st::Integer, "R", "ID задания на объединение пациентов")
        .AddField("DEFAULT_CLINK_PATIENTS_ID", st::Integer, "R", "ID прикрепления, которое должно остаться")
        .AddField("DELETED_CLINK_PATIENTS_ID", st::Integer, "R", "ID прикрепления, которое должно удалиться")
        .Link("PATIENTS_MERGE_TASKS_ID", "PATIENTS_MERGE_TASKS", daCascade, "", "ID задания на объединение пациентов")
        .Pk("PATIENTS_CLINK_MERGE_TASKS_ID")
        .Idx("idxPATIENTS_MERGE_TASKS_ID", "PATIENTS_MERGE_TASKS_ID")
        .Idx("idxDEFAULT_CLINK_PATIENTS_ID", "DEFAULT_CLINK_PATIENTS_ID")
        .Idx("idxDELETED_CLINK_PATIENTS_ID", "DELETED_CLINK_PATIENTS_ID");
}

// Each step is listed with its name as text and its function, and nothing ties the two together,
// so both must be changed alike. The entries run in rising order without a gap from 75132 to
// 75176; a new step has to be added here to become part of the table below.
const TStepEntry Entries[] = {
    {"SetVersion75132", &SetVersion75132, {72253}}, {"SetVersion75133", &SetVersion75133, {72260}},
    {"SetVersion75134", &SetVersion75134},          {"SetVersion75135", &SetVersion75135, {72248}},
    {"SetVersion75136", &SetVersion75136, {72322}}, {"SetVersion75137", &SetVersion75137, {72252}},
    {"SetVersion75138", &SetVersion75138, {72254}}, {"SetVersion75139", &SetVersion75139, {72386}},
    {"SetVersion75140", &SetVersion75140, {72387}}, {"SetVersion75141", &SetVersion75141, {72259}},
    {"SetVersion75142", &SetVersion75142, {72259}}, {"SetVersion75143", &SetVersion75143, {72259}},
    {"SetVersion75144", &SetVersion75144, {72274}}, {"SetVersion75145", &SetVersion75145},
    {"SetVersion75146", &SetVersion75146, {72274}}, {"SetVersion75147", &SetVersion75147},
    {"SetVersion75148", &SetVersion75148, {72259}}, {"SetVersion75149", &SetVersion75149, {72307, 72308, 72309}},
    {"SetVersion75150", &SetVersion75150, {72307, 72308, 72309}}, {"SetVersion75151", &SetVersion75151, {72255}},
    {"SetVersion75152", &SetVersion75152, {72256}}, {"SetVersion75153", &SetVersion75153, {71247, 72271}},
    {"SetVersion75154", &SetVersion75154},          {"SetVersion75155", &SetVersion75155, {72277}},
    {"SetVersion75156", &SetVersion75156, {72310}}, {"SetVersion75157", &SetVersion75157, {72322}},
    {"SetVersion75158", &SetVersion75158, {72322}}, {"SetVersion75159", &SetVersion75159, {72262}},
    {"SetVersion75160", &SetVersion75160},          {"SetVersion75161", &SetVersion75161, {72273}},
    {"SetVersion75162", &SetVersion75162},          {"SetVersion75163", &SetVersion75163, {72264}},
    {"SetVersion75164", &SetVersion75164},          {"SetVersion75165", &SetVersion75165},
    {"SetVersion75166", &SetVersion75166, {72264}}, {"SetVersion75167", &SetVersion75167, {71248, 72272}},
    {"SetVersion75168", &SetVersion75168, {71245, 72269}}, {"SetVersion75169", &SetVersion75169, {71246, 72270}},
    {"SetVersion75170", &SetVersion75170, {71243, 72267}}, {"SetVersion75171", &SetVersion75171, {71244, 72268}},
    {"SetVersion75172", &SetVersion75172, {71241, 72265}}, {"SetVersion75173", &SetVersion75173, {71242, 72266}},
    {"SetVersion75174", &SetVersion75174, {72322}}, {"SetVersion75175", &SetVersion75175, {72359}},
    {"SetVersion75176", &SetVersion75176},
};

} // namespace steps_75132_cpp

// A const object at namespace scope is visible only in its own source file by default; extern
// gives it external linkage, so that other sources can refer to the table.
extern const TStepTable Steps75132 = StepTable("steps_75132.cpp", steps_75132_cpp::Entries);
