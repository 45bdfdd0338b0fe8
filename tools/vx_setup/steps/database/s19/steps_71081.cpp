// The DATABASE steps from 71081 on: the debit amount of invoices, the
// floors of the stock functions on a date, prepaid tickets and service
// lines with the procedure that moves the cancellation date of a
// programme attachment along its paid prepaid periods, the update
// triggers of service lines and attachments, the glossary marks of the
// record forms, the outer laboratory dictionaries with the ancestor rows
// of their elements kept by triggers, ParamInPrmGroup, VIEW_GRPPRM and the
// dictionary "Custom", the result query and record number files of the
// client, the debt functions at a check date and RenderServ, MEDDPEP_VIEW,
// the resources module's version 1, financing sources and units of
// measure, the copy of planned answers between prescriptions.
#include "tools/vx_setup/steps/database/s19/steps_71081.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "tools/vx_setup/modules/ressetup.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_71081_cpp {

// ------------------------------------------------------------ helpers

// The texts one after the other through RIns in one transaction, then the
// grant line given.
void createInTransaction(TdmMedicine &dm, const QStringList &texts, const QString &grants)
{
    dm.StepAccess()->InTransaction([&] {
        for (const QString &text : texts)
            RunThroughRIns(dm, text);
        if (!grants.isEmpty())
            RunThroughRIns(dm, grants);
    });
}

// The prepaid-service key of FM_PARAMS as an integer: 0 without the row,
// when it is empty or no number.
int prepaidService(TdmMedicine &dm)
{
    const TStepRows r = OpenRows(dm, QStringLiteral("select prm_value from fm_params where prm_name = 'PREPAID_SERV_ID'"));
    if (r.IsEmpty())
        return 0;
    bool ok = false;
    const int key = r.Values.first().value(0).toString().trimmed().toInt(&ok);
    return ok ? key : 0;
}

QString renderPrepaiedBilldetText(bool alter)
{
    QString text = ResourceProcedureText(QStringLiteral("db_renderprepaiedbilldet_71086"));
    if (alter)
        text.replace(0, int(qstrlen("CREATE")), QStringLiteral("ALTER"));
    return text;
}

// ------------------------------------------------------------ VIEW_GRPPRM

namespace {

TFromItem *addFrom(TDBRequest &request, const char *table, const char *alias, const char *master = nullptr,
                   const char *masterFields = nullptr, const char *join = nullptr)
{
    TFromItem *f = request.From().Add();
    f->SetTableName(QLatin1String(table));
    if (alias)
        f->SetAlias(QLatin1String(alias));
    if (master) {
        f->SetMasterTable(QLatin1String(master));
        f->SetMasterFields(QLatin1String(masterFields));
    }
    if (join)
        f->SetJoinOperator(QLatin1String(join));
    return f;
}

} // namespace

void DeclareRGrpPrmView(TDBRequest &request)
{
    request.ViewName = QStringLiteral("VIEW_GRPPRM");
    request.ViewTitle = QStringLiteral("VIEW Внешние справочники");
    addFrom(request, "DS_OUTER_DICTPARAMS", "DP")->SetUpdates(true);
    addFrom(request, "DS_OUTER_PARAMS", nullptr, "DP", "DS_OUTER_PARAMS_ID");
    addFrom(request, "DS_OUTER_DICT", nullptr, "DP", "DS_OUTER_DICT_ID");
    addFrom(request, "DS_OUTER_RELATIONS", "REL", "DP", "CHILD_ID");
    addFrom(request, "DS_OUTER_DICTPARAMS", "DPGRP", "REL", "PARENT_ID", "LEFT OUTER JOIN");
    addFrom(request, "DS_PARAMS", nullptr, "DS_OUTER_PARAMS", "DS_OUTER_PARAMS_ID");
    const struct
    {
        const char *origin, *column, *alias, *title;
    } columns[] = {
        {"DPGRP", "DS_OUTER_DICTPARAMS_ID", "GRPPRM_ID", nullptr},
        {"DPGRP", "LABEL", "GRPLABEL", "Вид исследования"},
        {"DPGRP", "SHOWINRESUME", nullptr, nullptr},
        {"DPGRP", "IS_TOPLEVEL", nullptr, nullptr},
        {"REL", "IS_PRIMARY", nullptr, nullptr},
        {"DP", "DS_OUTER_DICTPARAMS_ID", "DICTPRM_ID", nullptr},
        {"DP", "LABEL", "LABEL", "Внешний параметр справочника"},
        {"REL", "REL_LEVEL", nullptr, nullptr},
        {"DS_OUTER_DICT", "DS_OUTER_DICT_ID", nullptr, nullptr},
        {"DS_PARAMS", "DS_PARAMS_ID", nullptr, nullptr},
        {"DS_OUTER_PARAMS", "LABEL", "PRMLABEL", "Внешний параметр"},
        {"DS_OUTER_PARAMS", "DS_OUTER_PARAMS_ID", nullptr, nullptr},
        {"DP", "DS_OUTER_DICTPARAMS_ID", "DS_OUTER_DICTPARAMS_ID", nullptr},
        {"DPGRP", "NUM", "GRPNUM", nullptr},
    };
    for (const auto &c : columns) {
        TSelectItem *s = request.Select().Add();
        s->SetText(QLatin1String(c.column));
        s->SetOrigin(QLatin1String(c.origin));
        if (c.alias)
            s->SetAlias(QLatin1String(c.alias));
        if (c.title)
            s->Title = QString::fromUtf8(c.title);
    }
    request.Where().Add()->SetText(QStringLiteral("DS_OUTER_DICT.CURRENTDICT = 1"));
}

// ------------------------------------------------------------ the steps

// ---- invoices and stock functions

void SetVersion71081(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("FM_INVOICE"), QStringLiteral("FM_INVOICE_ID"),
                        QStringLiteral("update FM_INVOICE set DEBT_AMOUNT = TOTAL_AMOUNT where "
                                       "FM_INVOICE.FM_INVOICE_ID between :FIRST_VALUE and :LAST_VALUE"));
}

// The quantity of a batch and of a product on a date is never below 0.
void SetVersion71082(TdmMedicine &dm)
{
    createInTransaction(dm,
                        {ResourceProcedureText(QStringLiteral("db_dmgetlotquantityondate_71082")),
                         ResourceProcedureText(QStringLiteral("db_dmgetquantityondate_71082"))},
                        QString());
}

// ---- prepaid tickets and service lines

void SetVersion71083(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_BILL").NoBooleanFill().AddField("IS_PREPAID", st::Logical, "", "Предоплатный талон");
    b.AlterTable("FM_BILLDET").NoBooleanFill().AddField("IS_PREPAID", st::Logical, "", "Предоплатная услуга");
}

// The lines of the prepaid service are prepaid, and so is a ticket with
// such a line; nothing changes without that service.  A ticket is marked
// from all its lines at once.
void SetVersion71084(TdmMedicine &dm)
{
    const int service = prepaidService(dm);
    if (service == 0)
        return;
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID"),
                        QStringLiteral("update FM_BILLDET set IS_PREPAID = case when FM_SERV_ID = %1 then 1 else 0 end "
                                       "\r\nwhere FM_BILLDET_ID between :FIRST_VALUE and :LAST_VALUE")
                            .arg(service));
    dm.RunBatchedUpdate(QStringLiteral("FM_BILL"), QStringLiteral("FM_BILL_ID"),
                        ResourceText(QStringLiteral("db_fm_bill_71084_prepaid")), QStringLiteral("1"));
}

// ---- glossary marks of the record forms

// The three pages of every model take its glossary marks.
void SetVersion71085(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    std::unique_ptr<TDBCache> exams = LoadAll(dm, QStringLiteral("EXAMENS"), QStringLiteral("*"));
    exams->SetIndexFieldNames(QStringLiteral("MODELS_ID;EXAMEN_NUMBER"));
    std::unique_ptr<TDBCache> models = LoadAll(dm, QStringLiteral("MODELS"), QStringLiteral("*"));
    models->SetIndexFieldNames(QStringLiteral("MODELS_ID"));
    static const struct
    {
        int page;
        const char *mark;
    } pages[] = {{-1, "ANT_GLOSSAIRE"}, {-2, "FP_GLOSSAIRE"}, {-3, "DM_GLOSSAIRE"}};
    for (models->First(); !models->Eof(); models->Next()) {
        const int model = models->FieldByName(QStringLiteral("MODELS_ID"))->AsInteger();
        for (const auto &p : pages) {
            if (!exams->FindKey({model, p.page}))
                continue;
            exams->Edit();
            exams->FieldByName(QStringLiteral("GLOSSAIRE"))->SetValue(models->FieldByName(QLatin1String(p.mark))->Value());
            exams->Post();
        }
    }
}

// ---- the prepaid periods of programme attachments

void SetVersion71086(TdmMedicine &dm)
{
    createInTransaction(dm, {renderPrepaiedBilldetText(false)}, QStringLiteral("GRANT ALL ON RenderPrepaiedBilldet TO public"));
}

// A paid or unpaid prepaid line moves its attachment's end.
void SetVersion71087(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET").TriggerSql(tpUpdateBody, "db_fm_billdet_71087_update_body");
}

void SetVersion71088(TdmMedicine &dm)
{
    createInTransaction(dm, {renderPrepaiedBilldetText(true)}, QStringLiteral("GRANT ALL ON RenderPrepaiedBilldet TO public"));
}

// A changed cancellation date marks the attachment changed only where the
// contract does not move it on payment.
void SetVersion71089(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK_PATIENTS").TriggerSql(tpUpdateBody, "db_fm_clink_patients_71089_update_body");
}

// ---- the outer laboratory dictionaries

void SetVersion71090(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("DS_OUTER_DICT", "Справочники лабораторных исследований")
        .AddField("DS_OUTER_DICT_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(150), "R", "Наименование")
        .AddField("SHORT_LABEL", st::String(100), "R", "Краткое наименование")
        .AddField("DICT_CODE", st::String(50), "", "Код справочника")
        .AddField("IS_SYSTEM", st::Logical, "", "Системный")
        .AddField("CURRENTDICT", st::Logical, "", "Текущий справочник")
        .Pk("DS_OUTER_DICT_ID");
    b.CreateTable("DS_OUTER_PARAMS", "Внешние параметры")
        .AddField("DS_OUTER_PARAMS_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(150), "R", "Наименование")
        .AddField("CODE", st::String(100), "R", "Код параметра")
        .Pk("DS_OUTER_PARAMS_ID")
        .Idx("idxCodeUniq", "CODE", "U");
    b.CreateTable("DS_OUTER_DICTPARAMS", "Параметры внешнего справочника")
        .AddField("DS_OUTER_DICTPARAMS_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(150), "R", "Наименование")
        .AddField("NUM", st::String(30), "", "Номер")
        .AddField("DS_OUTER_DICT_ID", st::Integer, "R", "Справочник исследований")
        .AddField("DS_OUTER_PARAMS_ID", st::Integer, "", "Внешний параметр")
        .AddField("IS_TOPLEVEL", st::Logical, "", "Корневой элемент")
        .AddField("SHOWINRESUME", st::Logical, "", "Отображать в резюме")
        .Pk("DS_OUTER_DICTPARAMS_ID")
        .Link("DS_OUTER_PARAMS_ID", "DS_OUTER_PARAMS", daRestrict, "", "Внешний параметр")
        .Link("DS_OUTER_DICT_ID", "DS_OUTER_DICT", daRestrict, "", "Справочник");
    b.CreateTable("DS_OUTER_RELATIONS", "Структура внешнего справочника")
        .AddField("DS_OUTER_RELATIONS_ID", st::Autoinc, "R")
        .AddField("PARENT_ID", st::Integer, "", "Родительский элемент")
        .AddField("CHILD_ID", st::Integer, "", "Дочерний элемент")
        .AddField("REL_LEVEL", st::Integer, "", "Уровень связи")
        .AddField("IS_PRIMARY", st::Logical, "", "Основное исследование")
        .Pk("DS_OUTER_RELATIONS_ID")
        .Idx("idxChild", "CHILD_ID")
        .Link("PARENT_ID", "DS_OUTER_DICTPARAMS", daRestrict, "", "Родительский элемент",
              QStringLiteral("DS_OUTER_DICTPARAMS_ID"))
        .Link("CHILD_ID", "DS_OUTER_DICTPARAMS", daCascade, "", "Дочерний элемент",
              QStringLiteral("DS_OUTER_DICTPARAMS_ID"));
    b.AlterTable("DS_PARAMS")
        .AddField("DS_OUTER_PARAMS_ID", st::Integer, "", "Внешний параметр")
        .Idx("idxOuterPrm", "DS_OUTER_PARAMS_ID")
        .Link("DS_OUTER_PARAMS_ID", "DS_OUTER_PARAMS", daRestrict, "", "Внешний параметр");
}

// Every element has one relation row per ancestor above its direct
// parent, kept by the triggers firing themselves one level at a time; a
// statement on several rows is taken row by row, each as a single one.
// The function and the view are made before the declarations apply: the
// view is described from the tables 71090 made.
void SetVersion71091(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DS_OUTER_RELATIONS")
        .TriggerLines(tpInsertHead, {QStringLiteral("@ParentId int, @Id int")})
        .TriggerSql(tpInsertBody, "db_ds_outer_relations_71091_insert_body")
        .TriggerLines(tpDeleteHead, {QStringLiteral("@ParentId int")})
        .TriggerSql(tpDeleteBody, "db_ds_outer_relations_71091_delete_body")
        .TriggerSql(tpUpdateBody, "db_ds_outer_relations_71091_update_body");
    RunThroughRIns(dm, DropFunctionText(QStringLiteral("ParamInPrmGroup")));
    RunThroughRIns(dm, ResourceProcedureText(QStringLiteral("db_paraminprmgroup_71091")));
    RunThroughRIns(dm, QStringLiteral("GRANT  EXECUTE  ON [dbo].[ParamInPrmGroup]  TO [public]"));
    dm.StepAccess()->LoadMetadata();
    dm.RGrpPrmView->SetDBAccess(dm.StepAccess());
    dm.RGrpPrmView->CreateView();
}

// ---- results of the laboratory and their query file

void SetVersion71092(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("VALEURS")
        .AddField("DS_PARAMS_ID", st::Integer, "", "Параметр")
        .Idx("idxParamsId", "DS_PARAMS_ID")
        .Link("DS_PARAMS_ID", "DS_PARAMS", daRestrict, "", "Параметр");
}

// The values take their parameter by the dynamic structure's column and
// row, then, still without one, by table and field.
void SetVersion71093(TdmMedicine &dm)
{
    RunThroughRIns(dm, ResourceText(QStringLiteral("db_valeurs_71093_by_col_row")));
    RunThroughRIns(dm, ResourceText(QStringLiteral("db_valeurs_71093_by_field")));
}

// The result query of the client: its entry in EDITOR.INI and its field
// file.
void SetVersion71094(TdmMedicine &dm)
{
    if (std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI")))
        editor->WriteString(QStringLiteral("DataBases"), QStringLiteral("RESTESTSQUERY"),
                            QStringLiteral(",8224,Результаты измерений"));
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("RESTESTSQUERY.FLD"))) {
        static const char *const values[][3] = {
            {"Fields", "DS_RESTESTS_ID", "DS_RESTESTS_ID"},
            {"Fields", "METHODS_LABEL", "Методика"},
            {"Fields", "DICTPARAMS_LABEL", "Параметр"},
            {"Fields", "RESTESTS_VALS", "Значение"},
            {"Fields", "PATIENTS_ID", "Пациент"},
            {"Fields", "DATE_CONSULTATION", "Дата записи"},
            {"Fields", "MOTCONSU_ID", "MOTCONSU_ID"},
            {"Fields", "DS_PARAMS_ID", "DS_PARAMS_ID"},
            {"Fields", "LAB_METHODS_ID", "LAB_METHODS_ID"},
            {"Fields", "GRP_ORD", "Порядковый номер параметра в группе"},
            {"Fields", "NORM_STR", "Норма"},
            {"Fields", "GRPPRM_ID", "DS_OUTER_DICTPARAMS_ID"},
            {"Fields", "SHOWINRESUME", "Отображать в резюме"},
            {"Fields", "IS_PRIMARY", "Основное исследование"},
            {"Flags", "DS_RESTESTS_ID", "1"},
            {"Flags", "METHODS_LABEL", "1"},
            {"Flags", "RESTESTS_VALS", "0"},
            {"Flags", "DS_PRMGRP_ID", "1"},
            {"Flags", "PATIENTS_ID", "1"},
            {"Flags", "DATE_CONSULTATION", "1"},
            {"Flags", "MOTCONSU_ID", "1"},
            {"Flags", "DS_PARAMS_ID", "1"},
            {"Flags", "LAB_METHODS_ID", "1"},
            {"Flags", "GRP_ORD", "1"},
            {"Flags", "NORM_STR", "0"},
            {"Flags", "DICTPARAM_LABEL", "0"},
            {"Flags", "GRPPRM_ID", "1"},
            {"Flags", "SHOWINRESUME", "1"},
            {"Flags", "SECONDARYPRMGRP", "1"},
            {"Flags", "DICTPARAMS_LABEL", "0"},
            {"Flags", "IS_PRIMARY", "1"},
            {"general", "ReqFile", "labrestests.ini"},
            {"general", "ReqTypeRefresh", "3"},
            {"general", "SuspendedRefresh", "1"},
            {"general", "SortFields", "MOTCONSU_ID"},
            {"general", "AttachType", "3"},
        };
        for (const auto &v : values)
            fld->WriteString(QLatin1String(v[0]), QLatin1String(v[1]), QString::fromUtf8(v[2]));
    }
    TTableBuilder(dm)
        .AlterTable("DS_RESTESTS")
        .Idx("idxMotconsuId", "MOTCONSU_ID")
        .Idx("idxImpdataId", "IMPDATA_ID");
}

// ---- debts, pharmacy, resources, patients

// The private person's debt in loop joins from the patient's
// organisations.
void SetVersion71095(TdmMedicine &dm)
{
    createInTransaction(dm,
                        {DropFunctionText(QStringLiteral("GetPatientFizDebt")),
                         ResourceProcedureText(QStringLiteral("db_getpatientfizdebt_71095"))},
                        QStringLiteral("GRANT ALL ON GetPatientFizDebt TO public"));
}

void SetVersion71096(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"DM_DOC", "DM_LOTS", "DM_MEDS"})
        b.AlterTable(QLatin1String(table)).AddField("CODE_AN", st::String(30), "", "Аналитический код");
}

void SetVersion71097(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RES_LIST").AlterField("RESOURCE_TYPE", st::String(10), "", "Тип ресурса");
}

void SetVersion71098(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_LOTS")
        .AddField("DM_MANUF_ID", st::Integer, "", "Производитель")
        .Link("DM_MANUF_ID", "DM_MANUF", daRestrict, "", "Производитель");
}

// Every batch takes the manufacturer of its product.
void SetVersion71099(TdmMedicine &dm)
{
    RunThroughRIns(dm, QStringLiteral("update DM_LOTS set DM_MANUF_ID = DM_MEDS.DM_MANUF_ID\r\n"
                                      "  from DM_LOTS\r\n"
                                      "  inner join DM_MEDS on DM_MEDS.DM_MEDS_ID = DM_LOTS.DM_MEDS_ID"));
}

// The medical record number and the client's formula that makes it.
void SetVersion71100(TdmMedicine &dm)
{
    BuildFieldCustomFlags(*dm.StepCustom, 17, 0);
    TTableBuilder(dm)
        .AlterTable("PATIENTS")
        .SharedCustom(*dm.StepCustom)
        .AlterField("N_OMON", st::String(25), "", "Номер ЭМК")
        .EndSharedCustom()
        .Idx("idxN_Omon", "N_OMON");
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("PATIENTS.FLD"))) {
        fld->WriteString(QStringLiteral("Formulas"), QStringLiteral("N_OMON"),
                         QStringLiteral("\"SUBSTR({PATIENTS.NOM}, 1, 1) + NUMSTR({PATIENTS.PATIENTS_ID})\""));
        fld->WriteInteger(QStringLiteral("FormulaOptions"), QStringLiteral("N_OMON"), 3);
    }
}

void SetVersion71101(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("CP_ITEM")
        .AlterField("ITEM_TYPE", st::Integer, "", "Тип элемента",
                    LookupLines("0,1,2", "\"Тип направления\",\"Раздел\",\"Медикамент\""))
        .AddField("CP_MNN_ID", st::Integer, "", "Медикамент")
        .AddField("TEMPLATE_PATDIREC_ID", st::Integer, "", "Типовое назначение")
        .Idx("idxMNN", "CP_MNN_ID")
        .Idx("idxTEMPLATE_PATDIREC", "TEMPLATE_PATDIREC_ID")
        .Link("CP_MNN_ID", "CP_MNN", daRestrict, "", "Медикамент плана лечения")
        .Link("TEMPLATE_PATDIREC_ID", "PATDIREC", daRestrict, "", "Типовое назначение плана лечения",
              QStringLiteral("PATDIREC_ID"));
}

void SetVersion71102(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CONTR")
        .AddField("DURATION", st::Integer, "", "Длительность")
        .AddField("DURATION_MEASURE", st::Integer, "", "Ед. изм. длительности",
                  LookupLines("0,1", "\"Дни\",\"Месяцы\""));
}

// The module's version 1 declares the three resource tables 71034 made:
// empty ones are made again, ones that hold rows are refused.
void SetVersion71103(TdmMedicine &dm) { TModuleSetup::UpgradeModule<TResourcesSetup>(dm.StepAccess(), 1); }

void SetVersion71104(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CONTR")
        .AlterField("DATE_FROM", st::DateTime, "", "Дата начала")
        .AlterField("PAYMENT_TYPE", st::String(1), "R", "Способ оплаты",
                    LookupLines("F,P,I", "\"Оплата по факту, с выставлением счета\",\"Предоплата, без выставления "
                                         "счета\",\"Предоплата, с рассрочкой оплаты\""))
        .AddField("PAY_INSTALLMENTS", st::String(255), "", "Схема рассрочки оплат");
}

void SetVersion71105(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("LAB_QC_CMTYPE")
        .AlterField("CMRANGE", st::String(1), "", "Диапазон значений",
                    LookupLines("N,P", "\"Нормальный\",\"Патологический\""));
    b.AlterTable("LAB_QC_CM").AlterField("LAB_QC_CMTYPE_ID", st::Integer, "", "Тип контрольного материала");
}

// ---- debts at a check date and the rendered mark

// The debts leave out prepaid lines of periods after the check date; the
// rendered mark counts every payment line of a patient, and a forced line
// is rendered.
void SetVersion71106(TdmMedicine &dm)
{
    QStringList texts;
    for (const char *function : {"GetPatientDebt", "GetPatientPatDebt", "GetPatientFizDebt"})
        texts << DropFunctionText(QLatin1String(function));
    texts << DropProcedureText(QStringLiteral("GetPatientDebts")) << DropProcedureText(QStringLiteral("RenderServ"));
    for (const char *object : {"getpatientpatdebt", "getpatientfizdebt", "getpatientdebts", "getpatientdebt", "renderserv"})
        texts << ResourceProcedureText(QStringLiteral("db_%1_71106").arg(QLatin1String(object)));
    QStringList grants;
    for (const char *object : {"GetPatientPatDebt", "GetPatientFizDebt", "GetPatientDebt", "GetPatientDebts", "RenderServ"})
        grants << QStringLiteral("GRANT ALL ON %1 TO public").arg(QLatin1String(object));
    createInTransaction(dm, texts, grants.join(QStringLiteral("\r\n")));
}

void SetVersion71107(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_CONTS").AlterLink("PATIENTS_ID", "PATIENTS", daSetNull, "", "Пациент");
}

// Every department post with its department and speciality as one label.
void SetVersion71108(TdmMedicine &dm)
{
    createInTransaction(dm,
                        {QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[MEDDPEP_VIEW]') "
                                        "and OBJECTPROPERTY(id, N'IsView') = 1)\r\n  drop view [dbo].[MEDDPEP_VIEW]"),
                         ResourceText(QStringLiteral("db_meddpep_view_71108"))},
                        QStringLiteral("grant all on meddpep_view to public"));
}

void SetVersion71109(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("MEDDEP")
        .AlterIdx("idxMEDDEPSPEC", "MEDECINS_ID,FM_DEP_ID,SPECIALISATION_ID")
        .Idx("idxSPEC", "SPECIALISATION_ID");
}

// After 71107 in the same run the containers of a deleted patient go with
// him.
void SetVersion71110(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_CONTS").AlterLink("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент");
}

// ---- the dictionary "Custom"

namespace {

QVariant fieldValue(TDBCache &cache, const char *field) { return cache.FieldByName(QLatin1String(field))->Value(); }

void setField(TDBCache &cache, const char *field, const QVariant &value)
{
    cache.FieldByName(QLatin1String(field))->SetValue(value);
}

// A new row of the table under a key of the pool, stored at once; its key.
int appendRow(TDBAccess *access, TDBCache &cache, const char *table,
              const std::initializer_list<std::pair<const char *, QVariant>> &values)
{
    const int key = access->GetID(QLatin1String(table));
    cache.Append();
    setField(cache, (QByteArray(table) + "_ID").constData(), key);
    for (const auto &[field, value] : values)
        setField(cache, field, value);
    cache.Post();
    return key;
}

// A key column as an integer, -1 for null.
int keyOf(TDBCache &cache, const char *field)
{
    const QVariant v = fieldValue(cache, field);
    return v.isNull() ? -1 : v.toInt();
}

} // namespace

// Every labelled parameter group becomes a top element of "Custom" and
// its labelled parameters with codes not yet there its elements below it;
// the ancestor rows of the elements come from the relation triggers.  A
// "Custom" already there is reused, its groups added again.
void SetVersion71111(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    const QString custom = QStringLiteral("Custom");
    std::unique_ptr<TDBCache> dicts = LoadAll(dm, QStringLiteral("DS_OUTER_DICT"), QStringLiteral("*"));
    dicts->SetIndexFieldNames(QStringLiteral("DICT_CODE"));
    const int dict = dicts->FindKey({custom}) ? keyOf(*dicts, "DS_OUTER_DICT_ID")
                                              : appendRow(access, *dicts, "DS_OUTER_DICT",
                                                          {{"LABEL", custom},
                                                           {"SHORT_LABEL", custom},
                                                           {"DICT_CODE", custom},
                                                           {"CURRENTDICT", true}});
    std::unique_ptr<TDBCache> groups = LoadAll(dm, QStringLiteral("DS_PRMGRP"), QStringLiteral("*"));
    groups->SetIndexFieldNames(QStringLiteral("DS_PRMGRP_ID"));
    std::unique_ptr<TDBCache> elements = LoadAll(dm, QStringLiteral("DS_OUTER_DICTPARAMS"), QStringLiteral("*"));
    std::unique_ptr<TDBCache> relations = LoadAll(dm, QStringLiteral("DS_OUTER_RELATIONS"), QStringLiteral("*"));
    std::unique_ptr<TDBCache> outer = LoadAll(dm, QStringLiteral("DS_OUTER_PARAMS"), QStringLiteral("*"));
    outer->SetIndexFieldNames(QStringLiteral("CODE"));
    // The parameters by group, in their order within it: the groups and
    // their parameters are walked side by side.
    std::unique_ptr<TDBCache> params = LoadAll(dm, QStringLiteral("DS_PARAMS"), QStringLiteral("*"));
    params->SetIndexFieldNames(QStringLiteral("DS_PRMGRP_ID;GRP_ORD;DS_PARAMS_ID"));
    params->First();
    for (groups->First(); !groups->Eof(); groups->Next()) {
        const int group = keyOf(*groups, "DS_PRMGRP_ID");
        while (!params->Eof() && keyOf(*params, "DS_PRMGRP_ID") < group)
            params->Next();
        const QString groupLabel = fieldValue(*groups, "LABEL").toString();
        if (groupLabel.trimmed().isEmpty())
            continue;
        const int top = appendRow(access, *elements, "DS_OUTER_DICTPARAMS",
                                  {{"LABEL", groupLabel},
                                   {"NUM", QString::number(group)},
                                   {"DS_OUTER_DICT_ID", dict},
                                   {"SHOWINRESUME", true}});
        appendRow(access, *relations, "DS_OUTER_RELATIONS",
                  {{"PARENT_ID", QVariant()}, {"CHILD_ID", top}, {"REL_LEVEL", 0}, {"IS_PRIMARY", true}});
        for (; !params->Eof() && keyOf(*params, "DS_PRMGRP_ID") == group; params->Next()) {
            const QString label = fieldValue(*params, "LABEL").toString();
            const QString code = QStringLiteral("P%1").arg(keyOf(*params, "DS_PARAMS_ID"));
            if (label.trimmed().isEmpty() || outer->FindKey({code}))
                continue;
            const int outerParam = appendRow(access, *outer, "DS_OUTER_PARAMS", {{"LABEL", label}, {"CODE", code}});
            if (fieldValue(*params, "DS_OUTER_PARAMS_ID").isNull()) {
                params->Edit();
                setField(*params, "DS_OUTER_PARAMS_ID", outerParam);
                params->Post();
            }
            const QVariant order = fieldValue(*params, "GRP_ORD");
            const int element = appendRow(access, *elements, "DS_OUTER_DICTPARAMS",
                                          {{"LABEL", label},
                                           {"NUM", order.isNull() ? QVariant() : QVariant(order.toString())},
                                           {"DS_OUTER_DICT_ID", dict},
                                           {"DS_OUTER_PARAMS_ID", outerParam}});
            appendRow(access, *relations, "DS_OUTER_RELATIONS",
                      {{"PARENT_ID", top}, {"CHILD_ID", element}, {"REL_LEVEL", 0}, {"IS_PRIMARY", true}});
        }
    }
}

// ---- pharmacy, departments, financing sources, units of measure

void SetVersion71112(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_PAYMENTS").AlterField("DISCOUNT_PERC", st::Numeric(10, 6), "", "Процент скидки");
}

// The key generators of the drug classifiers take their tables' highest
// keys (null for an empty table, which the key pool then seeds from the
// table).
void SetVersion71113(TdmMedicine &dm)
{
    static const char *const tables[][2] = {
        {"cp_mnn", "cp_mnn_id"}, {"CP_PHARMGROUP", "CP_PHARMGROUP_ID"}, {"CP_ATXGROUP", "CP_ATXGROUP_ID"}};
    QStringList texts;
    for (const auto &t : tables)
        texts << QStringLiteral("update ID_VALUES set last_value = (select max(%1) from %2) where key_name = %3")
                     .arg(SqlName(QLatin1String(t[1])), SqlName(QLatin1String(t[0])), SqlStr(QLatin1String(t[0])));
    createInTransaction(dm, texts, QString());
}

void SetVersion71114(TdmMedicine &dm)
{
    const QStringList closed = {QStringLiteral("ClosedPeriodDate=1")};
    TTableBuilder b(dm);
    b.AlterTable("DM_DEMANDS").AlterField("ACCEPT_DATE", st::DateTime, "", "Дата подтверждения", closed);
    b.AlterTable("DM_RESERVE").AlterField("CREATION_DATE", st::DateTime, "", "Дата создания", closed);
}

// The indexes come with 71133; until then the engine passes over them.
void SetVersion71115(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PR_DRUG_EXTCODES").AlterIdx("idxDrugCipExtsys", "PR_DRUGS_ID,CIP,EXTSYSTEMTYPE", "U");
    b.AlterTable("PR_DRUG_MNNS").AlterIdx("idxDrugMnn", "PR_DRUGS_ID,CP_MNN_ID", "U");
}

void SetVersion71116(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS").AddField("TO_EXPIRE", st::Integer, "", "До истечения срока годности");
}

void SetVersion71117(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_DEP").RenameField("EXTERNAL", "EXTERNAL_ORG", st::Logical, "",
                                                       "Указывать внешнюю организацию");
}

void SetVersion71118(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("FM_SOURCE_FIN", "Источники финансирования")
        .AddField("FM_SOURCE_FIN_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(30), "R", "Код источника финансирования")
        .AddField("LABEL", st::String(160), "", "Название источника финансирования")
        .Pk("FM_SOURCE_FIN_ID")
        .Idx("idxCODE", "CODE", "U");
    for (const char *table : {"FM_CONTR", "DM_LOTS"})
        b.AlterTable(QLatin1String(table))
            .AddField("FM_SOURCE_FIN_ID", st::Integer, "", "Источник финансирования")
            .Link("FM_SOURCE_FIN_ID", "FM_SOURCE_FIN", daRestrict, "", "Источник финансирования")
            .Idx("idxFM_SOURCE_FIN", "FM_SOURCE_FIN_ID");
    b.CreateTable("DM_MEDS_MEASURES", "Единицы измерения товара")
        .AddField("DM_MEDS_MEASURES_ID", st::Autoinc, "R")
        .AddField("DM_MEDS_ID", st::Integer, "", "Товар")
        .Link("DM_MEDS_ID", "DM_MEDS", daCascade, "", "Товар")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Единица измерения")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daCascade, "", "Единица измерения")
        .AddField("MEASURE_FACTOR", st::Numeric(20, 6), "", "Коэффициент пересчета")
        .AddField("IS_DEFAULT", st::Logical, "", "По умолчанию")
        .Pk("DM_MEDS_MEASURES_ID")
        .Idx("idxDM_MEDS", "DM_MEDS_ID")
        .Idx("idxDM_MEASURE", "DM_MEASURE_ID");
    b.AlterTable("DM_TRANSFERS")
        .AddField("DM_MEASURE_ID", st::Integer, "", "Единица измерения")
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Единица измерения")
        .Idx("idxDM_MEASURE", "DM_MEASURE_ID")
        .AddField("MEASURE_FACTOR", st::Numeric(20, 6), "", "Коэффициент пересчета");
}

// ---- planned answers and the units of transfers

// The planned answers of one prescription copied to another, moved by the
// days between their starts; one before the target's start goes on by the
// source's length.
void SetVersion71119(TdmMedicine &dm)
{
    createInTransaction(dm,
                        {DropProcedureText(QStringLiteral("CopyPatdirecDirAnsws")),
                         ResourceProcedureText(QStringLiteral("db_copypatdirecdiransws_71119"))},
                        QStringLiteral("grant all on CopyPatdirecDirAnsws to public "));
}

void SetVersion71120(TdmMedicine &dm)
{
    dm.RunBatchedUpdate(QStringLiteral("DM_TRANSFERS"), QStringLiteral("DM_TRANSFERS_ID"),
                        ResourceText(QStringLiteral("db_dm_transfers_71120_measure")));
}

const TStepEntry Entries[] = {
    {"SetVersion71081", &SetVersion71081},          {"SetVersion71082", &SetVersion71082, {70333}},
    {"SetVersion71083", &SetVersion71083},          {"SetVersion71084", &SetVersion71084},
    {"SetVersion71085", &SetVersion71085},          {"SetVersion71086", &SetVersion71086},
    {"SetVersion71087", &SetVersion71087},          {"SetVersion71088", &SetVersion71088},
    {"SetVersion71089", &SetVersion71089},          {"SetVersion71090", &SetVersion71090},
    {"SetVersion71091", &SetVersion71091},          {"SetVersion71092", &SetVersion71092, {70357}},
    {"SetVersion71093", &SetVersion71093},          {"SetVersion71094", &SetVersion71094},
    {"SetVersion71095", &SetVersion71095},          {"SetVersion71096", &SetVersion71096, {70334}},
    {"SetVersion71097", &SetVersion71097},          {"SetVersion71098", &SetVersion71098},
    {"SetVersion71099", &SetVersion71099},          {"SetVersion71100", &SetVersion71100},
    {"SetVersion71101", &SetVersion71101},          {"SetVersion71102", &SetVersion71102},
    {"SetVersion71103", &SetVersion71103},          {"SetVersion71104", &SetVersion71104},
    {"SetVersion71105", &SetVersion71105},          {"SetVersion71106", &SetVersion71106},
    {"SetVersion71107", &SetVersion71107, {70332}}, {"SetVersion71108", &SetVersion71108},
    {"SetVersion71109", &SetVersion71109},          {"SetVersion71110", &SetVersion71110, {70332}},
    {"SetVersion71111", &SetVersion71111},          {"SetVersion71112", &SetVersion71112},
    {"SetVersion71113", &SetVersion71113},          {"SetVersion71114", &SetVersion71114},
    {"SetVersion71115", &SetVersion71115},          {"SetVersion71116", &SetVersion71116, {70335}},
    {"SetVersion71117", &SetVersion71117},          {"SetVersion71118", &SetVersion71118},
    {"SetVersion71119", &SetVersion71119},          {"SetVersion71120", &SetVersion71120},
};

} // namespace steps_71081_cpp

extern const TStepTable Steps71081 = CarryingStepTable("steps_71081.cpp", steps_71081_cpp::Entries);
