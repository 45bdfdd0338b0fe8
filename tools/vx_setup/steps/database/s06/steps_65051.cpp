// The DATABASE steps from 65051 on: the schedule report tables, the
// write-off of stock by rendered services, the replication query
// templates, the protected patient files, the HTML export settings moved
// into per-language settings files and print configurations, the link of
// the record-lock tables and the cancel and block marks of service lines.
#include "tools/vx_setup/steps/database/s06/steps_65051.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"

#include <memory>

namespace steps_65051_cpp {

// ------------------------------------------------------------ helpers

// "next table": the current table is filed and a new empty one begun.
void nextTable(TdmMedicine &dm) { dm.DbStruct->NextTable(); }

// The ids go into the IN list as plain text, so one call can name several rows: "10, 12" gives "IN
// (10, 12)". Nothing is quoted or checked here, so callers pass literal numbers. The write-off
// steps run this ahead of insertDocType, so that the insert finds no row with the same id, also
// when a step is repeated.
QString deleteDocType(const char *ids)
{
    return QStringLiteral("DELETE DM_DOC_TYPE WHERE DM_DOC_TYPE_ID IN (%1) ").arg(QLatin1String(ids));
}

// Both values go into one arg call, which fills %1 and %2 together: a "%1" inside a label would
// stay as it is. The pattern has no quotes around %2, so they have to come from SqlStr.
QString insertDocType(int id, const QString &label)
{
    return QStringLiteral("INSERT DM_DOC_TYPE (DM_DOC_TYPE_ID, LABEL) VALUES(%1, %2) ").arg(QString::number(id), SqlStr(label));
}

// The two labels change their ids over three steps. After 65058, 10 is the personal write-off and
// 11 the mass one. After 65060, 11 is personal, 12 is mass and 10 is gone. After 65061, 10 is mass
// and 11 is still personal. A query on DM_DOC_TYPE_ID must therefore count on the ids of the last
// step.
const QString MassWriteOff = QStringLiteral("Массовое списание на основании оказанных услуг");
const QString PersonalWriteOff = QStringLiteral("Персонифицированное списание на основании оказанных услуг");

// ------------------------------------------------------------ routines

QStringList MarksUpdateLines(const QString &where)
{
    // The caller's condition becomes the last line of the statement and alone decides which
    // service lines are recomputed. The marks are worked out afresh from the payment lines, so
    // running the statement twice over the same lines gives the same result.
    QStringList lines = {QStringLiteral("update FM_BILLDET"), QStringLiteral("       set CANCEL = case when")};
    // The same name serves as the mark set in FM_BILLDET and as the column tested in
    // fm_billdet_pay, so both tables have to keep these names equal.
    for (const char *column : {"CANCEL", "BLOCKED"}) {
        // The head "set CANCEL = case when" is already in the starting list, so the second column
        // alone needs a head of its own, with the comma that parts the two assignments.
        if (QLatin1String(column) == QLatin1String("BLOCKED"))
            lines << QStringLiteral("       ,BLOCKED = case when");
        // One payment line with the mark at 1 is enough. With payment lines marked 0, 1 and 0 the
        // service line gets 1; with 0 and null, or with no payment line, exists finds nothing and
        // the line gets 0, not null.
        lines << QStringLiteral("         exists(select fm_billdet_pay_id from fm_billdet_pay")
              << QStringLiteral("                where  fm_billdet_pay.fm_billdet_id = FM_BILLDET.FM_BILLDET_ID and")
              << QStringLiteral("                       fm_billdet_pay.%1 = 1)").arg(QLatin1String(column))
              << QStringLiteral("       then 1 else 0 end");
    }
    lines << QStringLiteral("from FM_BILLDET") << where;
    return lines;
}

QString MarksBatchedUpdateSQL()
{
    // The lines are joined by line breaks, which keeps the words at the line ends apart; joined
    // with nothing between them, "case when" would run into the next line's text wherever that had
    // no leading blanks.
    return MarksUpdateLines(QStringLiteral("where FM_BILLDET.FM_BILLDET_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE"))
        .join(QStringLiteral("\r\n"));
}

// ------------------------------------------------------------ the steps

void SetVersion65051(TdmMedicine &dm)
{
    // Keys and values of a lookup are matched by position: 0 leaves the layouts ungrouped, 1
    // groups them by patient and 2 groups them all. A new choice has to be added to both lists at
    // the same place.
    TTableBuilder(dm).AlterTable("GP_CONFIGURATIONS")
        .AddField("PAGEBREAKS", st::Integer, "", "Группировка макетов",
                  {"LookupKeys=0,1,2", "LookupValues=\"Не группировать\", \"Сгруппировать макеты по пациентам\", "
                                       "\"Сгруппировать все макеты\""});
}

void SetVersion65052(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // 62108 is also the number given with 65069 and 65070 in Entries, which drop and remake
    // idx_PLANNING_DATE_SUBJ. When the cache holds it, both PLANNING indexes are left out here.
    if (!dm.CacheHolds({62108})) {
        b.AlterTable("PLANNING")
            .Idx("idx_PLANNING_DATE_SUBJ", "DATE_CONS,PL_SUBJ_ID")
            .Idx("idx_PLANNING_PAT_DATE", "PATIENTS_ID,DATE_CONS");
        // PLANNING is filed before the builder turns to PL_GRID_REPORT. The call sits inside the
        // branch because without it no table has been begun here.
        nextTable(dm);
    }
    b.AlterTable("PL_GRID_REPORT").Idx("idx_PL_GR_REPORT_MEDID", "MEDECINS_ID");
}

void SetVersion65053(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_SERV_MEDS").Idx("idx_DM_SERV_MEDS_NORM_ID", "DM_SERV_MEDS_NORM_ID");
}

void SetVersion65054(TdmMedicine &dm)
{
    // Whatever table is current gets filed first, so that the new definition starts from an empty
    // one.
    nextTable(dm);
    // The last argument of Link names the field in the target table when the two names differ:
    // GRID_PLANNING_ID points to PLANNING_ID of PLANNING, while PL_SUBJ_ID and MEDECINS_ID need no
    // such name. PATIENTS_ID is a plain number without a link, so the database does not tie these
    // rows to a patient.
    TTableBuilder(dm)
        .CreateTable("PL_CONFL_REPORT", "Таблица для построения отчета по конфликтам в расписании")
        .AddField("PL_CONFL_REPORT_ID", st::Autoinc, "R")
        .Pk("PL_CONFL_REPORT_ID")
        .AddField("PL_SUBJ_ID", st::Integer, "R")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("GRID_PLANNING_ID", st::Integer)
        .Link("GRID_PLANNING_ID", "PLANNING", daCascade, "", "Запись в расписании", "PLANNING_ID")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач")
        .AddField("PATIENTS_ID", st::Integer)
        .AddField("GRID_DATE_TIME", st::DateTime)
        .AddField("DECLINE_PAT", st::String(255))
        .AddField("DECLINE_MED", st::String(255))
        .AddField("MED_NAME", st::String(100))
        .AddField("NOM", st::String(100))
        .AddField("PRENOM", st::String(100))
        .AddField("PATRONYME", st::String(100))
        .AddField("MOTIF", st::String(100))
        .AddField("EXAM_NAME", st::String(100));
}

void SetVersion65055(TdmMedicine &dm)
{
    // 65054 made these columns without indexes; they are added here to the table as it then
    // stands, so the creating step stays unchanged.
    TTableBuilder(dm)
        .AlterTable("PL_CONFL_REPORT")
        .Idx("idx_PL_CO_REPORT_MEDID", "MEDECINS_ID")
        .Idx("idx_PL_CO_REPORT_DATE", "GRID_DATE_TIME");
}

// The reference books of the external-identifier registry show the name
// field of their table's gloss, unless they show something already.
void SetVersion65056(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // The metadata has to be loaded before the loop, which takes its tables from
    // access->TablePropsList.
    access->LoadMetadata();
    // The request is declared before the cache loaded through it, so on an early exit by an
    // exception the cache is destroyed first.
    auto request = std::make_unique<TDBRequest>();
    request->SetDBAccess(access);
    // EXT_GUIDS is read once as a whole; the loop below then looks up its tables in this cache.
    std::unique_ptr<TDBCache> guids =
            TStepHelpers::LoadWholeTable(request.get(), QStringLiteral("EXT_GUIDS"), QStringLiteral("*"));
    int filled = 0;
    // Without a table list the condition fails at once, the loop makes no pass and the log reports
    // 0.
    for (int i = 0; access->TablePropsList && i < access->TablePropsList->Count(); ++i) {
        const TTableProps *t = access->TablePropsList->GetItem(i);
        // Views and entries that name a base table are passed over, so the display field is filled
        // for tables that stand on their own.
        if (!t || !t->BaseTable.trimmed().isEmpty() || t->IsView)
            continue;
        // GlossTable serves as a condition and its value is not stored; GlossNameField is what
        // goes into DISPLAY_FIELDS. A table with one property but not the other is skipped.
        const QString nameField = t->GetCustomProp(QStringLiteral("GlossNameField"));
        if (t->GetCustomProp(QStringLiteral("GlossTable")).isEmpty() || nameField.isEmpty())
            continue;
        // Locate also moves the cache to the row it finds, and the field reads and the edit below
        // work on that row. A table unknown to EXT_GUIDS is skipped: the step adds no rows.
        if (!guids->Locate(QStringLiteral("TABLE_NAME"), t->TableName, TLocateOptions()))
            continue;
        // A value that is there stays, which also means that a second run changes nothing the
        // first one filled.
        if (!guids->FieldByName(QStringLiteral("DISPLAY_FIELDS"))->AsString().isEmpty())
            continue;
        // The change has to stand between Edit and Post, and the counter rises after Post, so a
        // row that fails to post is not counted.
        guids->Edit();
        guids->FieldByName(QStringLiteral("DISPLAY_FIELDS"))->SetValue(nameField);
        guids->Post();
        ++filled;
    }
    // The cache is let go here, while the request it was loaded through still exists.
    guids.reset();
    if (dm.Log)
        dm.Log(QStringLiteral("EXT_GUIDS: %1 display fields filled").arg(filled));
}

void SetVersion65057(TdmMedicine &dm)
{
    // Both links lead to DM_MEASURE, so each names the target field DM_MEASURE_ID. The factor
    // belongs to a direction, from source to target. Numeric(10, 4) leaves six digits before the
    // point and four after it, so the largest factor is 999999.9999.
    TTableBuilder(dm)
        .CreateTable("DM_MEASURES_INTERACTION", "Пересчет единиц измерения")
        .AddField("DM_MEASURES_INTERACTION_ID", st::Autoinc, "R")
        .Pk("DM_MEASURES_INTERACTION_ID")
        .AddField("SOURCE_MEASURE_ID", st::Integer, "R", "Исходная единица измерения")
        .Link("SOURCE_MEASURE_ID", "DM_MEASURE", daCascade, "", "Исходная единица измерения", "DM_MEASURE_ID")
        .AddField("TARGET_MEASURE_ID", st::Integer, "R", "Конечная единица измерения")
        .Link("TARGET_MEASURE_ID", "DM_MEASURE", daCascade, "", "Конечная единица измерения", "DM_MEASURE_ID")
        .AddField("FACTOR", st::Numeric(10, 4), "R");
    // The label given to type 10 here lasts for one step: 65058 deletes the row and inserts it
    // with the label of the personal write-off.
    RunThroughRIns(dm, {deleteDocType("10"),
                        insertDocType(10, QStringLiteral("Списание на основании оказанных услуг"))});
}

void SetVersion65058(TdmMedicine &dm)
{
    // A write-off row starts out with everything about the write-off in itself: service, cost,
    // medicine, quantities and document. 65060 and 65061 add the lot and the stock movement. 65074
    // then drops most of these columns, leaving the key, FM_BILLDET_ID and DM_SERV_MEDS_ID, so
    // later code must not look for the others here.
    TTableBuilder(dm)
        .CreateTable("DM_MEDS_WRITEOFF")
        .AddField("DM_MEDS_WRITEOFF_ID", st::Autoinc, "R")
        .Pk("DM_MEDS_WRITEOFF_ID")
        .AddField("FM_BILLDET_ID", st::Integer)
        .Link("FM_BILLDET_ID", "FM_BILLDET", daCascade, "", "Деталировка в талоне")
        .AddField("FM_SERV_ID", st::Integer)
        .Link("FM_SERV_ID", "FM_SERV", daCascade, "", "Услуга")
        .AddField("DM_SERVPRICE_ID", st::Integer)
        .Link("DM_SERVPRICE_ID", "DM_SERVPRICE", daCascade, "", "Состав услуги")
        .AddField("DM_SERV_MEDS_ID", st::Integer)
        .Link("DM_SERV_MEDS_ID", "DM_SERV_MEDS", daCascade, "", "Затраты в составах")
        .AddField("DM_COSTS_ID", st::Integer)
        .Link("DM_COSTS_ID", "DM_COSTS", daCascade, "", "Затрата")
        .AddField("DM_MEDS_ID", st::Integer)
        .Link("DM_MEDS_ID", "DM_MEDS", daCascade, "", "Медикамент")
        .AddField("COSTS_QUANTITY", st::Numeric(14, 6), "", "Количество затраты")
        .AddField("MEDS_QUANTITY", st::Numeric(14, 6), "", "Количество медикамента")
        .AddField("DM_DOC_ID", st::Integer)
        .Link("DM_DOC_ID", "DM_DOC", daCascade, "", "Документ, по которому будет списан товар");
    // Type 10 gets a new meaning and type 11 comes in for the mass write-off. In both calls the
    // delete stands before the insert of the same id.
    RunThroughRIns(dm, {deleteDocType("10"), insertDocType(10, PersonalWriteOff)});
    RunThroughRIns(dm, {deleteDocType("11"), insertDocType(11, MassWriteOff)});
}

// The settings of the HTML export of medical records go, per language,
// into HtmlTemplates\<code>\Settings.INI of the database folder (section
// Daz2Html) and into one print configuration "Export to HTML (<code>)"
// with the language's record types and templates.  Every code gets its
// folder, "???" included: only the folders of real codes are read.
void SetVersion65059(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Three queries are needed because they overlap: select stays open on the record types while
    // templates reads the templates of one of them and insert writes the new rows.
    TLightQuery select, templates, insert;
    for (TLightQuery *q : {&select, &templates, &insert})
        q->SetAccess(access);
    for (const char *code : LanguageCodes) {
        // The code is put in capitals to match Upper(LANG) in the queries, so rows are found
        // whatever the case of their LANG. The folder and the configuration get the capital form
        // too.
        const QString lang = QString::fromLatin1(code).toUpper();
        // The file is opened before it is known whether the language has any settings; that is
        // what gives every code its folder.
        std::unique_ptr<TIniFileFake> ini =
            dm.OpenClientIni(QStringLiteral("HtmlTemplates\\") + lang + QStringLiteral("\\Settings.INI"));

        // The query object serves two statements in each pass, so it is closed before its text is
        // replaced.
        select.Close();
        select.SetSQL(QStringLiteral("Select ANAMNEZ_TEMPLATE_ID, TIT_LIST_ID, RECOMMEND_TEMPLATE_ID from "
                                     "EXP_HTML_SETUP where Upper(LANG)=:Lang"));
        select.ParamByName(QStringLiteral("Lang"))->SetAsString(lang);
        select.Open();
        // Without a file the settings are skipped, but the print configuration below is still
        // made. Of several setup rows for one language the first alone is used, and the query sets
        // no order among them.
        if (!select.IsEmpty() && ini) {
            select.First();
            // The same three names are columns of EXP_HTML_SETUP and keys of the INI section, so
            // renaming one side breaks the copy.
            for (const char *key : {"ANAMNEZ_TEMPLATE_ID", "TIT_LIST_ID", "RECOMMEND_TEMPLATE_ID"})
                ini->WriteInteger(QStringLiteral("Daz2Html"), QLatin1String(key),
                                  select.FieldByName(QLatin1String(key))->AsInteger());
        }
        select.Close();

        // "distinct" makes this one row for each record type. A type with three templates would
        // otherwise come three times and give three GP_MODELS rows; so it gives one, with three
        // GP_TEMPLATES rows below it.
        select.SetSQL(QStringLiteral("Select distinct MODELS_ID from MODEL_TEMPLATES where Upper(LANG)=:Lang"));
        select.ParamByName(QStringLiteral("Lang"))->SetAsString(lang);
        select.Open();
        // A language without templates gets no configuration, so no empty "Export to HTML" entry
        // appears.
        if (!select.IsEmpty()) {
            // The id is taken before the insert because the GP_MODELS rows below refer to the
            // configuration by it.
            const int configuration = access->GetID(QStringLiteral("GP_CONFIGURATIONS"));
            insert.SetSQL(QStringLiteral("Insert into GP_CONFIGURATIONS (GP_CONFIGURATIONS_ID, NAME) values "
                                         "(:GP_CONFIGURATIONS_ID, :NAME)"));
            insert.ParamByName(QStringLiteral("GP_CONFIGURATIONS_ID"))->SetAsInteger(configuration);
            // For the language FRA the name becomes "Export to HTML (FRA)".
            insert.ParamByName(QStringLiteral("NAME"))
                ->SetAsString(QStringLiteral("Export to HTML (") + lang + QStringLiteral(")"));
            insert.ExecSQL();
            for (select.First(); !select.Eof(); select.Next()) {
                const int modelsId = select.FieldByName(QStringLiteral("MODELS_ID"))->AsInteger();
                // Kept in a variable for the same reason as the configuration's id: the
                // GP_TEMPLATES rows of this record type point to it.
                const int model = access->GetID(QStringLiteral("GP_MODELS"));
                // The text is set again in every pass because the inner loop leaves the
                // GP_TEMPLATES statement in the same query object.
                insert.SetSQL(QStringLiteral("Insert into GP_MODELS (GP_MODELS_ID, GP_CONFIGURATIONS_ID, MODELS_ID) "
                                             "values (:GP_MODELS_ID, :GP_CONFIGURATIONS_ID, :MODELS_ID)"));
                insert.ParamByName(QStringLiteral("GP_MODELS_ID"))->SetAsInteger(model);
                insert.ParamByName(QStringLiteral("GP_CONFIGURATIONS_ID"))->SetAsInteger(configuration);
                insert.ParamByName(QStringLiteral("MODELS_ID"))->SetAsInteger(modelsId);
                insert.ExecSQL();

                templates.Close();
                // The language condition is the same as in the query of the record types, so
                // templates of the same record type in another language stay out of this
                // configuration.
                templates.SetSQL(QStringLiteral("Select TEMPLATE_ID, FORMULE from MODEL_TEMPLATES where "
                                                "Upper(LANG)=:Lang and MODELS_ID=:MODELS_ID"));
                templates.ParamByName(QStringLiteral("Lang"))->SetAsString(lang);
                templates.ParamByName(QStringLiteral("MODELS_ID"))->SetAsInteger(modelsId);
                templates.Open();
                for (templates.First(); !templates.Eof(); templates.Next()) {
                    // The rows form a chain of three levels: configuration, record type, template.
                    // They are written from the top down, so the parent row is there when its
                    // child is inserted.
                    insert.SetSQL(QStringLiteral("Insert into GP_TEMPLATES (GP_TEMPLATES_ID, TEMPLATE_ID, FORMULE, "
                                                 "GP_MODELS_ID) values (:GP_TEMPLATES_ID, :TEMPLATE_ID, :FORMULE, "
                                                 ":GP_MODELS_ID)"));
                    // The new row gets an id of its own; TEMPLATE_ID and FORMULE are carried over
                    // from MODEL_TEMPLATES, whose rows stay as they are.
                    insert.ParamByName(QStringLiteral("GP_TEMPLATES_ID"))
                        ->SetAsInteger(access->GetID(QStringLiteral("GP_TEMPLATES")));
                    insert.ParamByName(QStringLiteral("TEMPLATE_ID"))
                        ->SetAsInteger(templates.FieldByName(QStringLiteral("TEMPLATE_ID"))->AsInteger());
                    insert.ParamByName(QStringLiteral("FORMULE"))
                        ->SetAsString(templates.FieldByName(QStringLiteral("FORMULE"))->AsString());
                    insert.ParamByName(QStringLiteral("GP_MODELS_ID"))->SetAsInteger(model);
                    insert.ExecSQL();
                }
                // Closed before the next record type sets the text and parameters again.
                templates.Close();
            }
        }
        // Closes the list of record types, whether or not it had rows, before the next language
        // reuses the query.
        select.Close();
    }
}

void SetVersion65060(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_MEDS_WRITEOFF")
        .AddField("DM_LOTS_ID", st::Integer)
        .Link("DM_LOTS_ID", "DM_LOTS", daCascade, "", "Партия товара");
    // Both ids are cleared before 11 comes back with the personal label; 10 stays free until
    // 65061. These statements touch DM_DOC_TYPE alone.
    RunThroughRIns(dm, {deleteDocType("10"), deleteDocType("11"), insertDocType(11, PersonalWriteOff)});
    // The mass write-off moves from 11 to 12. The delete makes room for it should the id be taken.
    RunThroughRIns(dm, {deleteDocType("12"), insertDocType(12, MassWriteOff)});
}

void SetVersion65061(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("DM_MEDS_WRITEOFF")
        .AddField("DM_TRANSFERS_ID", st::Integer)
        .Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Движение товара в документе");
    // After 65060 type 10 should be absent, but it is named along with 12 so that the insert below
    // finds the id free. Type 11 is left alone and keeps the personal label.
    RunThroughRIns(dm, {deleteDocType("10, 12")});
    RunThroughRIns(dm, {insertDocType(10, MassWriteOff)});
}

void SetVersion65062(TdmMedicine &dm)
{
    // The type keys are not consecutive and pair with the names by position: 1 is ftString, 3
    // ftInteger, 5 ftBoolean, 6 ftFloat and 11 ftDateTime. The parameters belong to a scheme here,
    // by a plain number without a link; 65066 puts them under a query template instead.
    TTableBuilder(dm)
        .CreateTable("RM_QUERIES_PARAMS", "Параметры запросов репликации")
        .AddField("RM_QUERIES_PARAMS_ID", st::Autoinc, "R")
        .Pk("RM_QUERIES_PARAMS_ID")
        .AddField("RM_SCHEMES_ID", st::Integer, "R", "Репликационная схема")
        .AddField("PARAM_NAME", st::String(30), "R", "Имя параметра")
        .Idx("idxPARAM_NAME", "RM_SCHEMES_ID,PARAM_NAME", "U")
        .AddField("PARAM_TYPE", st::Integer, "R", "Тип параметра",
                  {"LookupKeys=1,3,5,6,11",
                   "LookupValues=\"ftString\",\"ftInteger\",\"ftBoolean\",\"ftFloat\",\"ftDateTime\""})
        .AddField("PARAM_VALUE", st::String(255), "R", "SQL выражение")
        .AddField("PARAM_REQUIRED", st::Logical, "R", "Обязательный");
}

void SetVersion65063(TdmMedicine &dm)
{
    // The type, flag and label are given again as they were; the name alone changes. Later steps
    // must use the new one, as 65077 does with PARAM_TEXT.
    TTableBuilder(dm)
        .AlterTable("RM_QUERIES_PARAMS")
        .RenameField("PARAM_VALUE", "PARAM_TEXT", st::String(255), "R", "SQL выражение");
}

void SetVersion65064(TdmMedicine &dm)
{
    // This is the default mark that the triggers of 65067 keep to one attachment of a patient, so
    // the column has to be there before them.
    TTableBuilder(dm)
        .AlterTable("FM_CLINK_PATIENTS")
        .AddField("DEF_CP", st::Logical, "R", "Прикрепление по-умолчанию");
}

void SetVersion65065(TdmMedicine &dm)
{
    // The index marked "U" pairs the scheme with the template name, so the same name can serve in
    // two schemes. The table has to exist before 65066, which links the query parameters to it.
    TTableBuilder(dm)
        .CreateTable("RM_QUERIES_TEMPLATES", "Шаблоны репликационных запросов")
        .AddField("RM_QUERIES_TEMPLATES_ID", st::Autoinc, "R")
        .Pk("RM_QUERIES_TEMPLATES_ID")
        .AddField("RM_SCHEMES_ID", st::Integer, "R", "Репликационная схема")
        .Link("RM_SCHEMES_ID", "RM_SCHEMES", daCascade)
        .AddField("TEMPLATE_NAME", st::String(30), "R", "Имя шаблона")
        .AddField("ENTITY_NAME", st::String(30), "R", "Имя сущности")
        .Idx("idxTEMPLATE_NAME", "RM_SCHEMES_ID,TEMPLATE_NAME", "U")
        .AddField("PRIORITY", st::Integer, "R", "Приоритет")
        .AddField("ALL_RECORDS", st::Logical, "R", "Все записи");
}

void SetVersion65066(TdmMedicine &dm)
{
    // A parameter now hangs on a template and reaches its scheme through the template's own
    // RM_SCHEMES_ID. The "U" index moves along: it paired scheme and name and now pairs template
    // and name, so two templates of one scheme can both have a parameter of the same name.
    TTableBuilder(dm)
        .AlterTable("RM_QUERIES_PARAMS")
        .DropField("RM_SCHEMES_ID")
        .DropIdx("idxPARAM_NAME")
        .AddField("RM_QUERIES_TEMPLATES_ID", st::Integer, "R", "Шаблон репликационного запроса")
        .Link("RM_QUERIES_TEMPLATES_ID", "RM_QUERIES_TEMPLATES", daCascade)
        .Idx("idxQUERIES_PARAM_NAME", "RM_QUERIES_TEMPLATES_ID,PARAM_NAME", "U");
}

// A new attachment marks itself changed; a default attachment (new or
// made so) clears the default mark of the patient's other attachments.
void SetVersion65067(TdmMedicine &dm)
{
    // Both bodies are needed because an attachment can become the default either when it is added
    // or by a later change. They are given by name, and the name carries the step number.
    TTableBuilder(dm)
        .AlterTable("FM_CLINK_PATIENTS")
        .TriggerSql(tpInsertBody, "db_clink_patients_65067_insert_body")
        .TriggerSql(tpUpdateBody, "db_clink_patients_65067_update_body");
}

void SetVersion65068(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // This link leads from RM_SCHEMES back to itself: the mirror of a scheme is another row of the
    // same table.
    b.AlterTable("RM_SCHEMES").Link("RM_MIRROR_SCHEMES_ID", "RM_SCHEMES", daCascade);
    nextTable(dm);
    b.AlterTable("RM_FILTER_PARAMS").Link("RM_SCHEMES_ID", "RM_SCHEMES", daCascade);
}

void SetVersion65069(TdmMedicine &dm)
{
    // AlterTable makes PLANNING the current table of dm.DbStruct, and AddIndex, called there
    // directly, works on that table. With uaDrop the call removes the index instead of adding one.
    TTableBuilder(dm).AlterTable("PLANNING");
    dm.DbStruct->AddIndex(QStringLiteral("idx_PLANNING_DATE_SUBJ"), QString(), QStringLiteral("DATE_CONS"), {},
                          uaDrop, false);
    // The drop is filed on its own before 65070 makes an index of the same name; in one definition
    // the two would clash over that name.
    nextTable(dm);
}

void SetVersion65070(TdmMedicine &dm)
{
    // The index dropped by 65069 comes back on two columns, the same as 65052 gives it, so
    // databases that came either way end with the same index.
    TTableBuilder(dm).AlterTable("PLANNING").Idx("idx_PLANNING_DATE_SUBJ", "DATE_CONS,PL_SUBJ_ID");
    nextTable(dm);
}

void SetVersion65071(TdmMedicine &dm)
{
    // The field and its data stay; the link to RUBRICS alone is changed, to daCascade.
    TTableBuilder(dm)
        .AlterTable("MEDRUBR", "Права пользователей на группы документов")
        .AlterLink("RUBRICS_ID", "RUBRICS", daCascade, "", "Рубрика");
}

// The columns of the French installations' exchanges go to every database
// whose interface language is not French: the test reads as it was
// shipped, and databases may rely on it.  (The French letters are the
// code page's bytes as the program stores them.)
void SetVersion65072(TdmMedicine &dm)
{
    if (dm.LangCodeIn({QStringLiteral("FRA")}))
        return;
    TTableBuilder b(dm);
    b.AlterTable("MEDECINS")
        .AddField("NOEMIE", st::Logical, "H", "Activer la gestion des retours Noйmie")
        .AddField("SECTEUR2", st::Logical, "H", "Secteur 2");
    // The doctors' table is filed before the patients' table is begun, as the builder holds one
    // current table at a time.
    nextTable(dm);
    b.AlterTable("PATIENTS")
        .AddField("ALSAC", st::Logical, "H", "Alsace/Moselle")
        .AddField("MEDECIN_REFERENT", st::Logical, "H", "Mйdecin rйfйrent");
}

void SetVersion65073(TdmMedicine &dm)
{
    nextTable(dm);
    TTableBuilder(dm).AlterTable("DM_RESERVE").AlterField("PAT_NAME", st::String(250), "", "ФИО пациента");
}

// The write-off rows keep the quantity to write off and the quantity the
// stock movements of DM_MEDS_WRITEOFF_TRANSFERS provide.
void SetVersion65074(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_MEDS_WRITEOFF");
    // The details of the stock movement leave the write-off row, since one row may need several
    // movements; the table made below holds them. Their values are not copied over in this step.
    for (const char *f : {"FM_SERV_ID", "DM_SERVPRICE_ID", "DM_COSTS_ID", "DM_MEDS_ID", "COSTS_QUANTITY",
                          "MEDS_QUANTITY", "DM_DOC_ID", "DM_LOTS_ID", "DM_TRANSFERS_ID"})
        b.DropField(QLatin1String(f));
    // The drops are filed before the same table is opened again for the new columns, so the two
    // changes go as separate definitions.
    nextTable(dm);
    // The two quantities show how far a row is covered. With a total of 10 and movements of 6 and
    // 3, the provided quantity is 9 and 1 is still to be found.
    b.AlterTable("DM_MEDS_WRITEOFF")
        .AddField("QUANTITY_TOTAL", st::Numeric(10, 4), "R", "Общее количество")
        .AddField("QUANTITY_PROVIDED", st::Numeric(10, 4), "R", "Обеспеченное количество");
    nextTable(dm);
    // One row for each stock movement that serves a write-off row, with the part of the quantity
    // it gives. Both links are daCascade, so a row depends on the write-off row as well as on the
    // movement.
    b.CreateTable("DM_MEDS_WRITEOFF_TRANSFERS")
        .AddField("DM_MEDS_WRITEOFF_TRANSFERS_ID", st::Autoinc, "R")
        .Pk("DM_MEDS_WRITEOFF_TRANSFERS_ID")
        .AddField("DM_MEDS_WRITEOFF_ID", st::Integer)
        .Link("DM_MEDS_WRITEOFF_ID", "DM_MEDS_WRITEOFF", daCascade, "", "Ссылка на списываемую затрату")
        .AddField("DM_TRANSFERS_ID", st::Integer)
        .Link("DM_TRANSFERS_ID", "DM_TRANSFERS", daCascade, "", "Движение по складу")
        .AddField("QUANTITY", st::Numeric(10, 4));
    // The table has to be filed as new before it is opened again to receive its triggers.
    nextTable(dm);
    // Adding, changing and removing a movement each alter the provided quantity, hence three
    // bodies. The delete body is replaced by 65098; the other two stay.
    b.AlterTable("DM_MEDS_WRITEOFF_TRANSFERS")
        .TriggerSql(tpInsertBody, "db_meds_writeoff_transfers_65074_insert_body")
        .TriggerSql(tpUpdateBody, "db_meds_writeoff_transfers_65074_update_body")
        .TriggerSql(tpDeleteBody, "db_meds_writeoff_transfers_65074_delete_body");
}

// A setting with three states: 0 follows the group, 1 is on and 2 is off. That is why
// REQUIRED_LOG_NOTE is an Integer in the rules and accesses but a Logical in VIP_GROUPS. With a
// group that demands a note, a rule at 0 demands one too and a rule at 2 does not.
const QStringList RequiredLogNote = {"LookupKeys=0,1,2",
                                     "LookupValues=\"Определено в группе\",\"Включено\",\"Отключено\""};

// The access flags of a rule by referral and of a personal access.
void shareFlags(TTableBuilder &b)
{
    // The fields go to the table the builder has open, so call this after CreateTable and before
    // the next nextTable. 65093 later takes SHARE_DIR and SHARE_ANSW out of VIP_PAT_ACCESS again.
    // Changing this list would change the tables 65075 makes, so a new flag belongs in a step of
    // its own.
    b.AddField("SHARE_ALL", st::Logical, "", "Доступны все записи досье")
        .AddField("SHARE_EV", st::Logical, "", "Доступны все записи текущего события")
        .AddField("SHARE_DEP", st::Logical, "", "Доступны все записи отделения врача")
        .AddField("SHARE_SPEC", st::Logical, "", "Доступны все записи специальности врача")
        .AddField("SHARE_DIR", st::Logical, "", "Доступна только направившая запись")
        .AddField("SHARE_ANSW", st::Logical, "", "Доступна направившая запись и все ответы на ее направления");
}

// The protected patient files.
void SetVersion65075(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The tables follow in the order of their links: a table is created after those it points to.
    // Moving one up would leave a link to a table that is not there yet. Between them nextTable
    // files the finished one.
    nextTable(dm);
    b.CreateTable("VIP_DENY_MODELS", "Наборы недоступных записей VIP досье")
        .AddField("VIP_DENY_MODELS_ID", st::Autoinc, "R")
        .Pk("VIP_DENY_MODELS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Наименование");
    nextTable(dm);
    // One row for each record type in a denied set. Rules and accesses point to the set as a
    // whole, so changing its rows changes what is denied wherever the set is used.
    b.CreateTable("VIP_DENY_MODELS_DET", "Типы недоступных записей VIP досье")
        .AddField("VIP_DENY_MODELS_DET_ID", st::Autoinc, "R")
        .Pk("VIP_DENY_MODELS_DET_ID")
        .AddField("VIP_DENY_MODELS_ID", st::Integer, "R")
        .Link("VIP_DENY_MODELS_ID", "VIP_DENY_MODELS", daCascade, "", "Набор недоступных записей")
        .AddField("MODELS_ID", st::Integer, "R")
        .Link("MODELS_ID", "MODELS", daCascade, "", "Тип недоступной записи")
        .Idx("idx_VIP_DENY_MODELS_MODELS", "VIP_DENY_MODELS_ID,MODELS_ID");
    nextTable(dm);
    // MODELS_ID is marked "R" here, loses the mark in 65078, and its link turns from daCascade to
    // daRestrict in 65094.
    b.CreateTable("VIP_GROUPS", "Группы VIP")
        .AddField("VIP_GROUPS_ID", st::Autoinc, "R")
        .Pk("VIP_GROUPS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Наименование")
        .AddField("REQUIRED_LOG", st::Logical, "", "Фиксировать доступ к досье")
        .AddField("REQUIRED_LOG_NOTE", st::Logical, "", "Обязательный ввод основания для доступа к досье")
        .AddField("MODELS_ID", st::Integer, "R")
        .Link("MODELS_ID", "MODELS", daCascade, "", "Профиль врача")
        .AddField("NOTE", st::Memo, "", "Примечание");
    nextTable(dm);
    // The three rights of a supervisor are separate marks: someone may be allowed to add patients
    // without being allowed to take them out or to change the rules.
    b.CreateTable("VIP_GR_ADMINS", "Супервизоры VIP группы")
        .AddField("VIP_GR_ADMINS_ID", st::Autoinc, "R")
        .Pk("VIP_GR_ADMINS_ID")
        .AddField("VIP_GROUPS_ID", st::Integer, "R")
        .Link("VIP_GROUPS_ID", "VIP_GROUPS", daCascade, "", "VIP Группа")
        .AddField("MEDECINS_ID", st::Integer, "R")
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач")
        .AddField("CHANGE_GR_RULES", st::Logical, "", "Изменение политики доступа к группе")
        .AddField("ADD_PATIENTS", st::Logical, "", "Добавление пациентов")
        .AddField("DEL_PATIENTS", st::Logical, "", "Исключение пациентов")
        .Idx("idx_VIP_GROUPS_MEDECINS", "VIP_GROUPS_ID,MEDECINS_ID");
    nextTable(dm);
    // Doctor and department are both without "R", so a rule can name either. The rule has a
    // daCascade link to its group but a daRestrict link to the denied set, which several rules may
    // share.
    b.CreateTable("VIP_GR_DIR_RULES", "Политика доступа к VIP досье по направлению")
        .AddField("VIP_GR_DIR_RULES_ID", st::Autoinc, "R")
        .Pk("VIP_GR_DIR_RULES_ID")
        .AddField("VIP_GROUPS_ID", st::Integer, "R")
        .Link("VIP_GROUPS_ID", "VIP_GROUPS", daCascade, "", "VIP Группа")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Врач")
        .AddField("FM_DEP_ID", st::Integer)
        .Link("FM_DEP_ID", "FM_DEP", daCascade, "", "Отделение")
        .AddField("VIP_DENY_MODELS_ID", st::Integer)
        .Link("VIP_DENY_MODELS_ID", "VIP_DENY_MODELS", daRestrict, "", "Набор недоступных записей");
    shareFlags(b);
    // The two periods have different units: ACTIVE_FROM_DIR counts days from the referral,
    // ACTIVE_FROM_ANSW hours from the answer. Three days are 3 in the first and 72 in the second.
    b.AddField("ACTIVE_FROM_DIR", st::Integer, "", "Период доступа (в днях) с момента создания направления")
        .AddField("ACTIVE_FROM_ANSW", st::Integer, "", "Период доступа (в часах) с момента ответа на направление")
        .AddField("REQUIRED_LOG_NOTE", st::Integer, "", "Обязательный ввод основания для доступа к досье",
                  RequiredLogNote)
        .Idx("idx_VIP_GROUPS_MEDECINS", "VIP_GROUPS_ID,MEDECINS_ID")
        .Idx("idx_VIP_GROUPS_FM_DEP", "VIP_GROUPS_ID,FM_DEP_ID")
        .Idx("idx_VIP_DENY_MODELS", "VIP_DENY_MODELS_ID");
    nextTable(dm);
    // The links of the creating and changing doctor both lead to MEDECINS and name the target
    // field MEDECINS_ID. The index on patient and group is made without "U" here; 65093 adds it.
    b.CreateTable("VIP_PATIENTS", "VIP пациенты")
        .AddField("VIP_PATIENTS_ID", st::Autoinc, "R")
        .Pk("VIP_PATIENTS_ID")
        .AddField("PATIENTS_ID", st::Integer, "R")
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент")
        .AddField("VIP_GROUPS_ID", st::Integer, "R")
        .Link("VIP_GROUPS_ID", "VIP_GROUPS", daRestrict, "", "VIP Группа")
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания")
        .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата последнего изменения")
        .AddField("MEDECINS_CREATE_ID", st::Integer)
        .AddField("MEDECINS_MODIFY_ID", st::Integer)
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daRestrict, "", "Врач, создавший запись", "MEDECINS_ID")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Врач, последним изменивший запись", "MEDECINS_ID")
        .AddField("NOTE", st::Memo, "", "Примечание")
        .Idx("idx_PATIENTS_VIP_GROUPS", "PATIENTS_ID,VIP_GROUPS_ID");
    nextTable(dm);
    // An access given to a doctor for one protected patient. It hangs on VIP_PATIENTS, not on
    // PATIENTS, so it belongs to the patient's place in a group and not to the patient at large.
    b.CreateTable("VIP_PAT_ACCESS", "Персонифицированный доступ к VIP досье")
        .AddField("VIP_PAT_ACCESS_ID", st::Autoinc, "R")
        .Pk("VIP_PAT_ACCESS_ID")
        .AddField("VIP_PATIENTS_ID", st::Integer, "R")
        .Link("VIP_PATIENTS_ID", "VIP_PATIENTS", daCascade, "", "VIP Пациент")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Врач")
        .AddField("VIP_DENY_MODELS_ID", st::Integer)
        .Link("VIP_DENY_MODELS_ID", "VIP_DENY_MODELS", daRestrict, "", "Набор недоступных записей");
    shareFlags(b);
    // An access is cancelled by a mark, with its date and doctor beside it, so the row can stay as
    // a record of what was granted. Code that looks for a valid access has to check CANCELED as
    // well as the dates.
    b.AddField("FROM_DATE_TIME", st::DateTime, "", "Дата начала доступа")
        .AddField("END_DATE_TIME", st::DateTime, "", "Дата окончания доступа")
        .AddField("PERIOD", st::Integer, "", "Количество дней")
        .AddField("REQUIRED_LOG_NOTE", st::Integer, "", "Обязательный ввод основания для доступа к досье",
                  RequiredLogNote)
        .AddField("CANCELED", st::Logical, "", "Доступ отменен")
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата выдачи доступа")
        .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата последнего изменения")
        .AddField("CANCEL_DATE_TIME", st::DateTime, "", "Дата отмены доступа")
        .AddField("MEDECINS_CREATE_ID", st::Integer)
        .AddField("MEDECINS_MODIFY_ID", st::Integer)
        .AddField("MEDECINS_CANCEL_ID", st::Integer)
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daRestrict, "", "Врач, выдавший доступ", "MEDECINS_ID")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Врач, последним изменивший доступ", "MEDECINS_ID")
        .Link("MEDECINS_CANCEL_ID", "MEDECINS", daRestrict, "", "Врач, отменивший доступ", "MEDECINS_ID")
        .AddField("NOTE", st::Memo, "", "Примечание")
        .Idx("idx_VIP_PATIENTS", "VIP_PATIENTS_ID")
        .Idx("idx_VIP_PATIENTS_MEDECINS", "VIP_PATIENTS_ID,MEDECINS_ID")
        .Idx("idx_VIP_PATIENTS_FROM_DT_END_DT", "VIP_PATIENTS_ID,FROM_DATE_TIME,END_DATE_TIME")
        .Idx("idx_VIP_DENIED_MODELS", "VIP_DENY_MODELS_ID");
    nextTable(dm);
    // The log distinguishes opening a file (0), creating an answer (1) and an attempt to open a
    // file (2), so a row does not by itself mean that the file was seen. The note is marked "R": a
    // writer has to supply one for every action.
    b.CreateTable("VIP_ACCESS_LOG", "Лог доступа к VIP досье")
        .AddField("VIP_ACCESS_LOG_ID", st::Autoinc, "R")
        .Pk("VIP_ACCESS_LOG_ID")
        .AddField("VIP_PATIENTS_ID", st::Integer, "R")
        .Link("VIP_PATIENTS_ID", "VIP_PATIENTS", daCascade, "", "VIP Пациент")
        .AddField("MEDECINS_ID", st::Integer, "R")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Врач")
        .AddField("ACTION_DATE_TIME", st::DateTime, "R", "Дата действия")
        .AddField("ACTION", st::Integer, "R", "Действие",
                  {"LookupKeys=0,1,2",
                   "LookupValues=\"Открытие досье\",\"Создание ответной записи\",\"Попытка открытия досье\""})
        .AddField("NOTE", st::Memo, "R", "Примечание");
    nextTable(dm);
    // This comes last because it links to VIP_PAT_ACCESS, made above. The column does not last:
    // 65092 replaces it with a link to the group.
    b.AlterTable("PATDIREC", "Направления")
        .AddField("VIP_PAT_ACCESS_ID", st::Integer)
        .Link("VIP_PAT_ACCESS_ID", "VIP_PAT_ACCESS", daRestrict, "", "Направление по доступу");
}

void SetVersion65076(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_GRID_REPORT", "Таблица для построения отчета по сетке расписания")
        .AddField("CELL_COLOR", st::Integer)
        .AddField("FONT_COLOR", st::Integer)
        .AlterField("GRID_HEURE_TEXT", st::String(32));
}

void SetVersion65077(TdmMedicine &dm)
{
    // Both texts change from their earlier type to Memo. The second is named PARAM_TEXT, the name
    // 65063 gave it, so this step has to follow that one; its former limit was 255 characters.
    TTableBuilder b(dm);
    b.AlterTable("RM_FILTER_PARAMS").AlterField("PARAM_VALUE", st::Memo, "R");
    nextTable(dm);
    b.AlterTable("RM_QUERIES_PARAMS").AlterField("PARAM_TEXT", st::Memo, "R");
}

void SetVersion65078(TdmMedicine &dm)
{
    // The field is given again without "R", so a group can be kept without a profile.
    TTableBuilder(dm).AlterTable("VIP_GROUPS", "Группы VIP").AlterField("MODELS_ID", st::Integer);
}

void SetVersion65079(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_SCHEMES").AlterField("RPL_IMPL_VERSION", st::Integer);
}

// The lock parameters go with their lock: the link of the two lock tables
// is made anew with a cascading delete.  Every lock there is goes first.
void SetVersion65080(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Both tables must be there, as the statements below name both. Otherwise the step ends
    // without doing anything.
    if (!TableExistsInDatabase(QStringLiteral("BLOCK"), access) ||
        !TableExistsInDatabase(QStringLiteral("BLOCK_PARAMS"), access))
        return;
    // The statements are written in the dialect of SQL Server, with [dbo] and ON [PRIMARY]. With
    // another server type the transaction stays empty, and the cached metadata is still discarded.
    const bool mssql = access->GetServerType() == 1;
    access->InTransaction([&] {
        if (!mssql)
            return;
        // The order matters. The parameters go before their locks, since the old link could refuse
        // the deletion of a lock still in use by them. The old constraint goes before the new one
        // of the same name. With both tables empty the new constraint meets no orphan row. The
        // index comes last and helps the cascade find the parameters of a deleted lock.
        for (const QString &statement :
             {QStringLiteral("DELETE FROM BLOCK_PARAMS"), QStringLiteral("DELETE FROM BLOCK"),
              QStringLiteral("ALTER TABLE [dbo].[BLOCK_PARAMS] DROP CONSTRAINT [FK_BLOCK_PARAMS_BLOCK]"),
              QStringLiteral("ALTER TABLE [dbo].[BLOCK_PARAMS] ADD         CONSTRAINT [FK_BLOCK_PARAMS_BLOCK] FOREIGN "
                             "KEY         (                 [BLOCK_ID]         ) REFERENCES [dbo].[BLOCK] (       "
                             "          [BLOCK_ID]         ) ON DELETE CASCADE"),
              QStringLiteral("CREATE  INDEX [IDX_BLOCK_ID] ON [dbo].[BLOCK_PARAMS]([BLOCK_ID]) ON [PRIMARY]")})
            RunThroughRIns(dm, {statement});
    });
    // The link and the index were changed by plain SQL, past the table builder, so the cached
    // metadata no longer matches the database.
    dm.InvalidateMetadataCache();
}

void SetVersion65081(TdmMedicine &dm)
{
    // RM_QUERY_PARAMS is not RM_QUERIES_PARAMS, the table made in 65062: the names differ by a few
    // letters, and this step changes VALUE in the former.
    TTableBuilder(dm).AlterTable("RM_QUERY_PARAMS").AlterField("VALUE", st::Memo);
}

void SetVersion65082(TdmMedicine &dm)
{
    // The names of templates and parameters go from 30 to 60 characters. Both stand in a "U"
    // index, which still pairs the same columns.
    TTableBuilder b(dm);
    nextTable(dm);
    b.AlterTable("RM_QUERIES_TEMPLATES").AlterField("TEMPLATE_NAME", st::String(60), "R", "Имя шаблона");
    nextTable(dm);
    b.AlterTable("RM_QUERIES_PARAMS").AlterField("PARAM_NAME", st::String(60), "R", "Имя параметра");
    nextTable(dm);
    b.AlterTable("RM_FILTER_PARAMS").AddField("LABEL", st::String(60), "", "Описание параметра");
}

void SetVersion65083(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET").Idx("idxDIR_SERV_ID", "DIR_SERV_ID");
    nextTable(dm);
    b.AlterTable("EXT_BILL").Idx("idxPATDIREC_ID", "PATDIREC_ID");
}

void SetVersion65084(TdmMedicine &dm)
{
    // The new OWNER_ID definitions carry no "R", so the field can be empty. They are filed here,
    // one step before 65085 writes nulls into it; the other way round the nulls could be refused.
    TTableBuilder b(dm);
    b.AlterTable("PL_EXCL")
        .Idx("idx_PL_EXCL_OWNER_ID_TYPE", "OWNER_ID,OWNER_TYPE")
        .Idx("idx_PL_EXCL_FROM_DATE", "FROM_DATE")
        .Idx("idx_PL_EXCL_TO_DATE", "TO_DATE");
    nextTable(dm);
    b.AlterTable("PL_EXAM").Idx("idx_PL_EXAM_GR_ID", "PL_EX_GR_ID");
    nextTable(dm);
    b.AlterTable("PL_SUBJ").AlterField("OWNER_ID", st::Integer, "", "Код объекта привязки");
    nextTable(dm);
    b.AlterTable("PL_EXCL").AlterField("OWNER_ID", st::Integer, "", "Код объекта подчинения");
    nextTable(dm);
    // The pending definition is filed before this statement runs. Numbers of 0 and below stand for
    // no schedule and become null: 0 and -1 are cleared, 7 stays, and a null is not matched by the
    // comparison.
    dm.ExecTableSQLInTransaction(QStringLiteral("pl_day"),
                                 QStringLiteral("update pl_day set pl_subj_id=null where pl_subj_id<=0"));
}

void SetVersion65085(TdmMedicine &dm)
{
    // The same clearing as for pl_day in the step before, now for the owners of schedules and
    // exclusions. It relies on 65084 having made both fields optional.
    dm.ExecTableSQLInTransaction(QStringLiteral("PL_SUBJ"),
                                 QStringLiteral("update PL_SUBJ set OWNER_ID=null where OWNER_ID<=0 "));
    dm.ExecTableSQLInTransaction(QStringLiteral("PL_EXCL"),
                                 QStringLiteral("update PL_EXCL set OWNER_ID=null where OWNER_ID<=0 "));
}

void SetVersion65086(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The mark tells a group template from a single one. Its members are listed in the table
    // below.
    b.AlterTable("RM_QUERIES_TEMPLATES").AddField("IS_GROUP", st::Logical, "", "Признак группового запроса");
    nextTable(dm);
    // Master and detail are both rows of RM_QUERIES_TEMPLATES, so this table joins templates to
    // templates. A template can be a member of several groups, and neither index nor key here
    // forbids naming a pair twice.
    b.CreateTable("RM_QUERIES_TEMPLATES_GROUPS", "Шаблоны групповых репликационных запросов")
        .AddField("RM_QUERIES_TEMPLATES_GROUPS_ID", st::Autoinc, "R")
        .Pk("RM_QUERIES_TEMPLATES_GROUPS_ID")
        .AddField("RM_QUERIES_TEMPLATES_MASTER_ID", st::Integer, "R", "Групповой шаблон")
        .Link("RM_QUERIES_TEMPLATES_MASTER_ID", "RM_QUERIES_TEMPLATES", daCascade)
        .AddField("RM_QUERIES_TEMPLATES_DETAIL_ID", st::Integer, "R", "Шаблон запроса")
        .Link("RM_QUERIES_TEMPLATES_DETAIL_ID", "RM_QUERIES_TEMPLATES", daCascade);
}

void SetVersion65087(TdmMedicine &dm)
{
    // A packet that went wrong and one that was dealt with get separate folders, set for each
    // scheme.
    TTableBuilder(dm)
        .AlterTable("RM_SCHEMES")
        .AddField("OUT_ERROR_DIR", st::String(255), "", "Каталог для ошибочных исходящих пакетов")
        .AddField("OUT_PROCESSED_DIR", st::String(255), "", "Каталог для обработанных исходящих пакетов");
}

void SetVersion65088(TdmMedicine &dm)
{
    // The log gets indexes by protected patient and by time, the two columns it had none for when
    // 65075 created it.
    TTableBuilder(dm)
        .AlterTable("VIP_ACCESS_LOG")
        .Idx("idx_VIP_PATIENTS_ID", "VIP_PATIENTS_ID")
        .Idx("idx_ACTION_DATE_TIME", "ACTION_DATE_TIME");
}

void SetVersion65089(TdmMedicine &dm)
{
    // Short-lived: 65091 drops this index and 65092 its column.
    TTableBuilder(dm).AlterTable("PATDIREC").Idx("idx_VIP_PAT_ACCESS_ID", "VIP_PAT_ACCESS_ID");
}

void SetVersion65090(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_GRID_REPORT", "Таблица для построения отчета по сетке расписания")
        .AlterField("PL_SUBJ_ID", st::Integer)
        .AddField("PL_SUBJ_ID_OR_PATIENT", st::Integer);
}

// The index has to go a step before its column, because SQL Server refuses to drop a column that
// an index still uses.
void SetVersion65091(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("PATDIREC").DropIdx("idx_VIP_PAT_ACCESS_ID"); }

void SetVersion65092(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    nextTable(dm);
    // The link is dropped before the field for the same reason: a column under a foreign key
    // cannot be removed. The accesses that referrals pointed to are not carried over to the new
    // column.
    b.AlterTable("PATDIREC").DropLink("VIP_PAT_ACCESS_ID", "VIP_PAT_ACCESS").DropField("VIP_PAT_ACCESS_ID");
    // Filing here keeps the removal apart from the new column and link, though both concern
    // PATDIREC.
    nextTable(dm);
    b.AlterTable("PATDIREC")
        .AddField("VIP_GROUPS_ID", st::Integer)
        .Link("VIP_GROUPS_ID", "VIP_GROUPS", daRestrict, "", "VIP Группа")
        .Idx("idx_VIP_GROUPS_ID", "VIP_GROUPS_ID");
}

void SetVersion65093(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    nextTable(dm);
    // The columns stay the same and the flag "U" is new, which pairs a patient with a group.
    b.AlterTable("VIP_PATIENTS", "VIP пациенты").AlterIdx("idx_PATIENTS_VIP_GROUPS", "PATIENTS_ID,VIP_GROUPS_ID", "U");
    nextTable(dm);
    // A personal access now has a profile of its own. The two marks that go both speak of a
    // referral, which a personal access does not need; VIP_GR_DIR_RULES, the rules by referral,
    // keeps them.
    b.AlterTable("VIP_PAT_ACCESS", "Персонифицированный доступ к VIP досье")
        .AddField("MODELS_ID", st::Integer)
        .Link("MODELS_ID", "MODELS", daRestrict, "", "Профиль врача")
        .DropField("SHARE_DIR")
        .DropField("SHARE_ANSW");
    nextTable(dm);
    b.AlterTable("VIP_GR_DIR_RULES", "Политика доступа к VIP досье по направлению")
        .AddField("MODELS_ID", st::Integer)
        .Link("MODELS_ID", "MODELS", daRestrict, "", "Профиль врача");
}

void SetVersion65094(TdmMedicine &dm)
{
    // A group has two profiles from here on: MODELS_ID, relabelled for personal access, and
    // DIR_MODELS_ID for access by referral. The existing link turns to daRestrict, like the links
    // to MODELS that 65093 added.
    TTableBuilder(dm)
        .AlterTable("VIP_GROUPS", "Группы VIP")
        .AlterLink("MODELS_ID", "MODELS", daRestrict, "", "Профиль для персонифицированного доступа")
        .AddField("DIR_MODELS_ID", st::Integer)
        .Link("DIR_MODELS_ID", "MODELS", daRestrict, "", "Профиль для доступа по направлениям");
}

void SetVersion65095(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_SERV")
        .AlterField("LABEL", st::String(255), "R", "Название услуги")
        .AlterField("SHORT_LABEL", st::String(255), "", "Сокращенное наименование");
}

// A service line is cancelled (blocked) when one of its payment lines is.
// The payment lines' insert and update keep the marks; their delete does
// not touch them.
void SetVersion65096(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET")
        .AddField("CANCEL", st::Logical, "", "Отменена")
        .AddField("BLOCKED", st::Logical, "", "Заблокирована");
    // The columns are filed before the triggers that write to them are installed on the payment
    // lines.
    nextTable(dm);
    // These bodies act on payment lines written from now on. The service lines that are already
    // there get their marks from 65097.
    b.AlterTable("FM_BILLDET_PAY")
        .TriggerSql(tpUpdateBody, "db_billdet_pay_65096_update_body")
        .TriggerSql(tpInsertBody, "db_billdet_pay_65096_insert_body");
}

// The marks of every service line there is, in resumable key ranges.
void SetVersion65097(TdmMedicine &dm)
{
    // The key named here has to be the column in the BETWEEN condition of the statement, as the
    // ranges are cut by it. A range that runs twice does no harm: the marks are computed from the
    // payment lines, not from their former value.
    dm.RunBatchedUpdate(QStringLiteral("FM_BILLDET"), QStringLiteral("FM_BILLDET_ID"), MarksBatchedUpdateSQL());
}

// Deleting transfers lowers the provided quantity by what they provided.
void SetVersion65098(TdmMedicine &dm)
{
    // This puts a new delete body in the place of the one from 65074. The insert and update bodies
    // stay, so all three must keep to the same way of counting the provided quantity.
    TTableBuilder(dm)
        .AlterTable("DM_MEDS_WRITEOFF_TRANSFERS")
        .TriggerSql(tpDeleteBody, "db_meds_writeoff_transfers_65098_delete_body");
}

// A step is reached through this table, so a new function needs a row here, with its name spelled
// as in the code. The numbers in the third place go with some steps; 62108 is also the one that
// 65052 asks the cache about, so the two places have to agree.
const TStepEntry Entries[] = {
    {"SetVersion65051", &SetVersion65051}, {"SetVersion65052", &SetVersion65052},
    {"SetVersion65053", &SetVersion65053}, {"SetVersion65054", &SetVersion65054},
    {"SetVersion65055", &SetVersion65055}, {"SetVersion65056", &SetVersion65056},
    {"SetVersion65057", &SetVersion65057}, {"SetVersion65058", &SetVersion65058},
    {"SetVersion65059", &SetVersion65059}, {"SetVersion65060", &SetVersion65060},
    {"SetVersion65061", &SetVersion65061}, {"SetVersion65062", &SetVersion65062, {62093}},
    {"SetVersion65063", &SetVersion65063, {62094}}, {"SetVersion65064", &SetVersion65064},
    {"SetVersion65065", &SetVersion65065, {62097}}, {"SetVersion65066", &SetVersion65066, {62098}},
    {"SetVersion65067", &SetVersion65067}, {"SetVersion65068", &SetVersion65068, {62099}},
    {"SetVersion65069", &SetVersion65069, {62108}}, {"SetVersion65070", &SetVersion65070, {62108}},
    {"SetVersion65071", &SetVersion65071, {62096}}, {"SetVersion65072", &SetVersion65072},
    {"SetVersion65073", &SetVersion65073}, {"SetVersion65074", &SetVersion65074},
    {"SetVersion65075", &SetVersion65075}, {"SetVersion65076", &SetVersion65076},
    {"SetVersion65077", &SetVersion65077, {62100}}, {"SetVersion65078", &SetVersion65078},
    {"SetVersion65079", &SetVersion65079, {62101}}, {"SetVersion65080", &SetVersion65080},
    {"SetVersion65081", &SetVersion65081, {62102}}, {"SetVersion65082", &SetVersion65082, {62103}},
    {"SetVersion65083", &SetVersion65083}, {"SetVersion65084", &SetVersion65084, {62106}},
    {"SetVersion65085", &SetVersion65085, {62107}}, {"SetVersion65086", &SetVersion65086, {62109}},
    {"SetVersion65087", &SetVersion65087, {62110}}, {"SetVersion65088", &SetVersion65088},
    {"SetVersion65089", &SetVersion65089}, {"SetVersion65090", &SetVersion65090},
    {"SetVersion65091", &SetVersion65091}, {"SetVersion65092", &SetVersion65092},
    {"SetVersion65093", &SetVersion65093}, {"SetVersion65094", &SetVersion65094},
    {"SetVersion65095", &SetVersion65095}, {"SetVersion65096", &SetVersion65096},
    {"SetVersion65097", &SetVersion65097}, {"SetVersion65098", &SetVersion65098},
};

} // namespace steps_65051_cpp

// A const object at namespace level is private to its source file in C++; "extern" gives the table
// external linkage so that it can be used from others. It stands outside the namespace, under its
// plain name.
extern const TStepTable Steps65051 = StepTable("steps_65051.cpp", steps_65051_cpp::Entries);
