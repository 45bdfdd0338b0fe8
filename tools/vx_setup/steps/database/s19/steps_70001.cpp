// The DATABASE steps 70001 to 70050: the prescription templates renamed
// (PR_PRESCRIPTIONS* to PR_TEMPLATES*) and reduced to a text and an XML
// form, the drug prescriptions of a patient with their planned intakes,
// the specimen containers and biological materials of the laboratory, the
// forms of the record templates moved from EDITOR.INI into EXAMENS and the
// glossary INI cleaned, the insurance kind of services, contracts, bills,
// programmes and examinations (duplicate service codes made unique first),
// the messaging module to its version 10 and the jobs module to 4 with the
// referral-expiry job moved from the Agent into the jobs module, the
// replication keys split into one table per remote database, and the
// record type and workstations of doctors.
//
// The steps of this file carry the Boolean fill of their last table to the
// next step (CarryingStepTable, steps.h): 70003 and 70015 switch it off.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tools/vx_setup/modules/jobsetup.h"
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/modules/rmkeys.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <memory>

namespace steps_70001_cpp {

// ------------------------------------------------------------ helpers

const QStringList insuranceKinds = {"LookupKeys=D,O", "LookupValues=ДМС,ОМС"};
// Codes and captions pair by position: 0 is taken by the patient alone, 1 is given by a nurse.
// 70037 and 70050 both use this list, so a prescription and a template share the same codes; a new
// code belongs in both halves at the same position.
const QStringList receptionKinds = {"LookupKeys=0,1", "LookupValues=\"Самостоятельно\",\"Медсестра\""};

// The messaging module up to a version, on the users of MEDECINS.
void messagingTo(TdmMedicine &dm, int version)
{
    // The user table is named before the upgrade because the module is set up on the users of that
    // table. The steps raise the version in order: 70009 to 2, 70012 to 3, 70013 to 4, 70014 to 5,
    // 70023 to 6, 70024 to 7, 70030 to 8 and 9, 70045 to 10.
    TDBAccess *access = dm.StepAccess();
    access->SetUserTableName(QStringLiteral("MEDECINS"));
    TModuleSetup::UpgradeModule<TMessagingSetup>(access, version);
}

// ---- the forms of the record templates

// The form file of an EXAMENS row: the three pages of a template by their
// numbers -1 to -3, any other form by its number.
QString formFileName(int model, int number)
{
    // For model 12 the pages are ANT12.FRM, PAT12.FRM and MED12.FRM, and form 4 is E12-4.FRM.
    // 70007 uses these names as keys in EDITOR.INI and as FRM_NAME, so a change of spelling here
    // would break both the lookup of a form's tables and the search for its parent.
    switch (number) {
    case -1:
        return QStringLiteral("ANT%1.FRM").arg(model);
    case -2:
        return QStringLiteral("PAT%1.FRM").arg(model);
    case -3:
        return QStringLiteral("MED%1.FRM").arg(model);
    default:
        return QStringLiteral("E%1-%2.FRM").arg(QString::number(model), QString::number(number));
    }
}

// The tables on a form, from its value in section Forms of EDITOR.INI:
// "(<tables>)DEF_FORM"; a value of 10 characters or fewer names none.
QString formTables(const QString &value)
{
    // The bare value "()DEF_FORM" is exactly 10 characters long, so an empty list of tables ends
    // here.
    if (value.length() <= 10)
        return QString();
    // Drops the opening bracket. "(PATIENTS)DEF_FORM" becomes "PATIENTS)DEF_FORM", the marker is
    // found at position 8 and the result is "PATIENTS". When the marker is missing, everything
    // after the first character counts as the list.
    const QString rest = value.mid(1);
    const qsizetype end = rest.indexOf(QLatin1String(")DEF_FORM"));
    return end < 0 ? rest : rest.left(end);
}

// EDITOR.INI copied over BackupEditor.ini beside it; a copy that fails
// stops the step before anything changed.  Without EDITOR.INI there is
// nothing to keep.
void backUpEditorIni(TdmMedicine &dm)
{
    const QString editor = QStringLiteral("EDITOR.INI");
    const QString source = orvwin::LocalPath(dm.ClientFileName(editor));
    // A missing file is logged and is no error, so the step goes on without a copy. Log may be
    // unset and is tested before it is called.
    if (!QFileInfo(source).isFile()) {
        if (dm.Log)
            dm.Log(QStringLiteral("%1 not found: no backup copy made.").arg(dm.ClientFileName(editor)));
        return;
    }
    QFile in(source);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed copy
    // leaves an earlier BackupEditor.ini as it was.
    QSaveFile out(orvwin::LocalPath(dm.ClientFileName(QStringLiteral("BackupEditor.ini"))));
    QString error;
    // The conditions run in order and stop at the first failure: open the source, open the target,
    // write, commit. An empty error text afterwards means that the copy is in place.
    if (!in.open(QIODevice::ReadOnly))
        error = in.errorString();
    else if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
        error = out.errorString();
    // Throwing here, before 70007 touches EXAMENS or EDITOR.INI, means that the form sections are
    // not erased without a copy of them.
    if (!error.isEmpty())
        throw Exception(QStringLiteral("Copy backup file \"EDITOR.INI\" failed.\nCheck access rights on file %1%2\n%3")
                            .arg(dm.DatabaseFolder(), editor, error));
}

// ---- service codes

// The services of an organisation (none: those without one) that are not
// of insurance kind "O", with parameters CODE, FM_ORG_ID and NO_ORG.
const char *servicesOfOrg = "from FM_SERV where CODE = :CODE and (FM_ORG_ID = :FM_ORG_ID or FM_ORG_ID is null and "
                            ":NO_ORG = 1) and isnull(INSURANCE_TYPE, '-') <> 'O'";

// Binds the three parameters of servicesOfOrg. With an organisation, NO_ORG is 0 and the null
// branch is off. Without one, FM_ORG_ID is bound as null, which equals nothing in SQL, and NO_ORG
// = 1 lets the rows with a null organisation through instead.
void bindOrg(TLightQuery &q, const QVariant &org, const QString &code)
{
    q.ParamByName(QStringLiteral("CODE"))->SetAsString(code);
    q.ParamByName(QStringLiteral("FM_ORG_ID"))->SetValue(org.isNull() ? QVariant() : org);
    q.ParamByName(QStringLiteral("NO_ORG"))->SetAsInteger(org.isNull() ? 1 : 0);
}

// Service codes made unique per organisation among the services that are
// not of insurance kind "O": of each duplicated code the service of kind
// "D" keeps it (else the first one read), the others get it followed by
// one "!" more each, and more while another service of the organisation
// has that code.  The values go in as parameters.
void makeServiceCodesUnique(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // "group by" puts the services without an organisation into one group per code, which matches
    // the null branch of servicesOfOrg. A null insurance kind is read as '-' and so counts as not
    // "O". The three conditions on the kind must stay alike, or a pair found here would not match
    // the services read for it.
    const TStepRows pairs = OpenRows(dm, QStringLiteral("select FM_ORG_ID, CODE from FM_SERV where "
                                                        "isnull(INSURANCE_TYPE, '-') <> 'O' group by FM_ORG_ID, CODE "
                                                        "having count(*) > 1"));
    if (pairs.IsEmpty())
        return;
    TLightQuery services, taken, update;
    for (TLightQuery *q : {&services, &taken, &update}) {
        q->SetAccess(access);
        q->MacroCheck = false;
    }
    services.SetSQL(QStringLiteral("select FM_SERV_ID, INSURANCE_TYPE ") + QLatin1String(servicesOfOrg) +
                    QStringLiteral(" order by FM_SERV_ID"));
    // Counts the services of the same organisation, again without kind "O", that hold a proposed
    // code. A code held by an "O" service does not block it, as the kind is part of the unique key
    // that 70032 builds.
    taken.SetSQL(QStringLiteral("select count(*) N ") + QLatin1String(servicesOfOrg));
    update.SetSQL(QStringLiteral("update FM_SERV set CODE = :CODE where FM_SERV_ID = :FM_SERV_ID"));
    for (int p = 0; p < pairs.Count(); ++p) {
        const QVariant org = pairs.Value(p, QStringLiteral("FM_ORG_ID"));
        const QString code = pairs.Value(p, QStringLiteral("CODE")).toString();
        // The keys are collected first and the query is closed before any update, so the recoding
        // does not change rows that are still being read.
        QList<int> keys;
        int kept = -1;
        bindOrg(services, org, code);
        services.Open();
        for (services.First(); !services.Eof(); services.Next()) {
            const int key = services.FieldByName(QStringLiteral("FM_SERV_ID"))->AsInteger();
            keys << key;
            // The first service of kind "D" in key order wins; blanks around the kind and its case
            // are ignored. Once kept is set, later "D" services are treated as duplicates like the
            // others.
            if (kept < 0 && services.FieldByName(QStringLiteral("INSURANCE_TYPE"))
                                    ->AsString()
                                    .trimmed()
                                    .compare(QLatin1String("D"), Qt::CaseInsensitive) == 0)
                kept = key;
        }
        services.Close();
        // No service of kind "D" was found, so the lowest key keeps the code, since the rows come
        // ordered by FM_SERV_ID.
        if (kept < 0 && !keys.isEmpty())
            kept = keys.first();
        int recoded = 0;
        for (int key : keys) {
            if (key == kept)
                continue;
            // Take code "A1" on services 5 (no kind), 7 ("D") and 9 (no kind): 7 keeps "A1", 5
            // gets "A1!" and 9 gets "A1!!".
            QString next = code + QString(recoded + 1, QLatin1Char('!'));
            // Tries codes until one is free, one "!" longer each time. If another service already
            // holds "A1!", service 5 gets "A1!!"; service 9 then starts at "A1!!", finds it used
            // and ends at "A1!!!".
            for (;;) {
                bindOrg(taken, org, next);
                taken.Open();
                const bool used = taken.FieldByName(QStringLiteral("N"))->AsInteger() > 0;
                taken.Close();
                if (!used)
                    break;
                next += QLatin1Char('!');
            }
            update.ParamByName(QStringLiteral("CODE"))->SetAsString(next);
            update.ParamByName(QStringLiteral("FM_SERV_ID"))->SetAsInteger(key);
            // Runs before the next key is handled, because the count for that key has to see the
            // code just given away.
            update.ExecSQL();
            ++recoded;
        }
    }
}

// ------------------------------------------------------------ the steps

void SetVersion70001(TdmMedicine &) {}

// The template tables take the prefix PR_TEMPLATES; their rows stay.
void SetVersion70002(TdmMedicine &dm)
{
    // Besides giving the templates their new names, this frees the name PR_PRESCRIPTIONS, which
    // 70037 uses for a new table with the prescriptions of patients. The renames therefore have to
    // come before that step.
    TTableBuilder b(dm);
    b.AlterTable("PR_PRESCRIPTIONS_GROUPS")
        .RenameTo("PR_TEMPLATES_GROUPS")
        .RenameField("PR_PRESCRIPTIONS_GROUPS_ID", "PR_TEMPLATES_GROUPS_ID", st::Autoinc, "R");
    // The text column changes its name twice: TEMPLATE_LINE becomes LINE here, and 70036 turns
    // LINE into TEMPLATE_TEXT. INTERVAL_TYPE, renamed here, is dropped again in 70036.
    b.AlterTable("PR_PRESCRIPTIONS")
        .RenameTo("PR_TEMPLATES")
        .RenameField("PR_PRESCRIPTIONS_ID", "PR_TEMPLATES_ID", st::Autoinc, "R")
        .RenameField("PR_PRESCRIPTIONS_GROUPS_ID", "PR_TEMPLATES_GROUPS_ID", st::Integer, "R")
        .RenameField("TEMPLATE_NAME", "NAME", st::String(255), "R")
        .RenameField("PRESCRIPTIONS_TYPE", "INTERVAL_TYPE", st::Integer, "R")
        .RenameField("TEMPLATE_TYPE", "TYPE", st::Integer, "R")
        .RenameField("TEMPLATE_LINE", "LINE", st::String(255), "R");
    for (const char *part : {"DETAIL", "DRUGS", "EXAMS", "EX_GR"}) {
        // Each part table follows the same pattern. For DRUGS, PR_PRESCRIPTIONS_DRUGS becomes
        // PR_TEMPLATES_DRUGS, its key PR_PRESCRIPTIONS_DRUGS_ID becomes PR_TEMPLATES_DRUGS_ID, and
        // its reference to the template becomes PR_TEMPLATES_ID.
        const QString oldName = QStringLiteral("PR_PRESCRIPTIONS_") + QLatin1String(part);
        const QString newName = QStringLiteral("PR_TEMPLATES_") + QLatin1String(part);
        b.AlterTable(oldName)
            .RenameTo(newName)
            .RenameField(oldName + QStringLiteral("_ID"), newName + QStringLiteral("_ID"), st::Autoinc, "R")
            .RenameField("PR_PRESCRIPTIONS_ID", "PR_TEMPLATES_ID", st::Integer, "R");
    }
}

// AUTOSERV marks a bill line that was added automatically. The flag is optional and the fill is
// off, so the bill lines already there keep it empty instead of getting a value.
void SetVersion70003(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET").NoBooleanFill().AddField("AUTOSERV", st::Logical, "",
                                                                        "Услуга добавлена автоматически");
}

// Containers and biological materials are created first because LAB_METHODBIO links to both.
// Deleting a method takes its LAB_METHODBIO rows with it, while a parameter, material or container
// still named in such a row cannot be deleted. PAT_SEX is optional: 0 is male, 1 is female.
void SetVersion70004(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("LAB_CONTTYPE", "Типы контейнеров биоматериала")
        .AddField("LAB_CONTTYPE_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(30), "", "Код")
        .AddField("LABEL", st::String(150), "", "Название")
        .AddField("DESCR", st::Memo, "", "Описание")
        .Pk("LAB_CONTTYPE_ID");
    b.CreateTable("LAB_BIOTYPE", "Типы биоматериала")
        .AddField("LAB_BIOTYPE_ID", st::Autoinc, "R")
        .AddField("CODE", st::String(30), "", "Код")
        .AddField("LABEL", st::String(150), "", "Название")
        .AddField("LOCALIZATIONS", st::Memo, "", "Локализация")
        .Pk("LAB_BIOTYPE_ID");
    b.CreateTable("LAB_METHODBIO", "Биоматериалы для методик")
        .AddField("LAB_METHODBIO_ID", st::Autoinc, "R")
        .AddField("LAB_METHODS_ID", st::Integer, "R", "Методика")
        .AddField("DS_PARAMS_ID", st::Integer, "", "Параметр")
        .AddField("LAB_BIOTYPE_ID", st::Integer, "", "Тип биоматериала")
        .AddField("LAB_CONTTYPE_ID", st::Integer, "", "Тип контейнера")
        .AddField("LOCALIZATION", st::String(50), "", "Локализация")
        .AddField("PAT_SEX", st::Integer, "", "Пол пациента", {"LookupKeys=0,1", "LookupValues=мужской,женский"})
        .Pk("LAB_METHODBIO_ID")
        .Link("LAB_METHODS_ID", "LAB_METHODS", daCascade, "", "Методика")
        .Link("DS_PARAMS_ID", "DS_PARAMS", daRestrict, "", "Параметр")
        .Link("LAB_BIOTYPE_ID", "LAB_BIOTYPE", daRestrict, "", "Тип биоматериала")
        .Link("LAB_CONTTYPE_ID", "LAB_CONTTYPE", daRestrict, "", "Тип контейнера");
}

// The column for the comma-free result of formTables, which 70007 writes; it has to exist before
// that step runs.
void SetVersion70005(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("EXAMENS").AddField("TABLE_NAMES", st::String(255), "", "Список таблиц на форме");
}

// Holds the result of formFileName, filled by 70007. The fixed parts of "E12-4.FRM" take 6 of the
// 20 characters, which leaves 14 digits for the model and form numbers together.
void SetVersion70006(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("EXAMENS").AddField("FRM_NAME", st::String(20), "", "Имя файла с формой");
}

// The forms of the record templates move from EDITOR.INI into EXAMENS:
// every template gets its three pages, every form its file name and the
// tables on it, the forms listed in a template's title page their parent;
// the form sections leave EDITOR.INI, whose copy stays in
// BackupEditor.ini.
void SetVersion70007(TdmMedicine &dm)
{
    // The copy comes first, while EDITOR.INI still has its form sections. Without a database
    // folder no copy is attempted and the step goes on.
    if (!dm.DatabaseFolder().isEmpty())
        backUpEditorIni(dm);
    // The metadata is read again before EXAMENS is loaded, as 70005 and 70006 have just added the
    // columns written below.
    dm.StepAccess()->LoadMetadata();
    std::unique_ptr<TDBCache> exams = LoadAll(dm, QStringLiteral("EXAMENS"), QStringLiteral("*"));
    // FindKey searches by the fields of the current index, so the keys in the loop below are given
    // as model, then number.
    exams->SetIndexFieldNames(QStringLiteral("MODELS_ID;EXAMEN_NUMBER"));
    const TStepRows models = OpenRows(dm, QStringLiteral("select MODELS_ID from MODELS"));
    // May give no object; the code below then falls back to a form without tables and leaves the
    // parents alone.
    std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI"));
    const auto field = [&exams](const char *name) { return exams->FieldByName(QLatin1String(name)); };

    for (int m = 0; m < models.Count(); ++m) {
        const int model = models.Value(m, QStringLiteral("MODELS_ID")).toInt();
        // Pages that exist are left as they are, so running the step again adds no second set.
        for (int page : {-1, -2, -3}) {
            if (exams->FindKey({model, page}))
                continue;
            // The page number picks the caption: -1 gives text 21, -2 text 22 and -3 text 23. It
            // serves as both the short and the full name of the page.
            const QString text = dm.FormText(20 - page);
            exams->Append();
            field("MODELS_ID")->SetAsInteger(model);
            field("EXAMEN_NUMBER")->SetAsInteger(page);
            field("NUMBER")->SetAsInteger(page);
            field("SHORT_NAME")->SetAsString(text);
            field("EXAMEN")->SetAsString(text);
            field("GLOSSAIRE")->SetValue(true);
            field("ENABLED")->SetValue(true);
            field("TABLE_NAMES")->Clear();
            exams->Post();
        }
    }

    // Runs after the missing pages were added, so that they get a file name too. The loop writes
    // FRM_NAME and TABLE_NAMES, which are not part of the current index, so the rows keep their
    // places while the loop walks over them.
    for (exams->First(); !exams->Eof(); exams->Next()) {
        const QString form = formFileName(field("MODELS_ID")->AsInteger(), field("EXAMEN_NUMBER")->AsInteger());
        // A form without an entry, like a missing EDITOR.INI, yields the default "()DEF_FORM",
        // which formTables turns into no tables.
        const QString tables = formTables(
            editor ? editor->ReadString(QStringLiteral("Forms"), form, QStringLiteral("()DEF_FORM"))
                   : QStringLiteral("()DEF_FORM"));
        exams->Edit();
        field("FRM_NAME")->SetAsString(form);
        // No tables is stored as null, the same as in the pages added above, and not as an empty
        // text.
        if (tables.isEmpty())
            field("TABLE_NAMES")->Clear();
        else
            field("TABLE_NAMES")->SetAsString(tables);
        exams->Post();
    }
    // File names are set by now. The parents and the clean-up that follow both need the INI, so
    // the step ends here without it.
    if (!editor)
        return;

    // The search goes by file name from here on, which works because the loop above has filled
    // FRM_NAME in every row.
    exams->SetIndexFieldNames(QStringLiteral("FRM_NAME"));
    for (int m = 0; m < models.Count(); ++m) {
        // The title page is number -1, so model 12 is looked up as ANT12.FRM. The section of that
        // same name in EDITOR.INI lists the forms belonging to the template.
        const QString title = formFileName(models.Value(m, QStringLiteral("MODELS_ID")).toInt(), -1);
        if (!exams->FindKey({title}))
            continue;
        // Read before the inner loop, whose FindKey calls move the current row away from the title
        // page.
        const int parent = field("EXAMENS_ID")->AsInteger();
        TStringList children;
        editor->ReadSection(title, &children);
        for (int i = children.Count() - 1; i >= 0; --i) {
            const QString child = children[i].trimmed();
            // Blank entries and names without a row in EXAMENS are passed over; they do not stop
            // the step.
            if (child.isEmpty() || !exams->FindKey({child}))
                continue;
            exams->Edit();
            field("PARENT_EXAMENS_ID")->SetAsInteger(parent);
            exams->Post();
        }
    }

    // Section Forms may go only now, after its values have been stored in TABLE_NAMES.
    editor->EraseSection(QStringLiteral("Forms"));
    TStringList sections;
    editor->ReadSections(&sections);
    // The section names were gathered beforehand, so erasing does not disturb the loop. The test
    // uses the trimmed name and looks for ".FRM" in capitals, while the erase call gets the name
    // just as it was read.
    for (const QString &section : sections.ToStringList()) {
        const QString name = section.trimmed();
        if (!name.isEmpty() && name.contains(QLatin1String(".FRM")))
            editor->EraseSection(section);
    }
}

// When no INI object is returned, the step does nothing. Otherwise the object lives until the end
// of the if statement and is released there.
void SetVersion70008(TdmMedicine &dm)
{
    if (std::unique_ptr<TIniFileFake> gloss = dm.OpenClientIni(QStringLiteral("GLOSS.INI")))
        gloss->DeleteEmptySections(true);
}

void SetVersion70009(TdmMedicine &dm) { messagingTo(dm, 2); }

// Three optional flags of a contract: whether it works on a deposit, whether the deposit may not
// go below zero, and whether the limit per patient may not be exceeded.
void SetVersion70010(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CONTR")
        .AlterField("DEPOSIT", st::Logical, "", "Депозитный")
        .AlterField("DENY_MINUS_DEP", st::Logical, "", "Запретить уходить в минус по депозиту")
        .AlterField("DENY_MINUS_PAT", st::Logical, "", "Запретить превышать ограничение на пациента");
}

// Sets the titles of two tables and declares no columns. The title given to
// DM_MEDS_WRITEOFF_TRANSFERS here is replaced in 70022.
void SetVersion70011(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_MEDS_WRITEOFF", "Списание затрат по талонам");
    b.AlterTable("DM_MEDS_WRITEOFF_TRANSFERS", "Связь списания затрат с трансферами");
}

void SetVersion70012(TdmMedicine &dm) { messagingTo(dm, 3); }
void SetVersion70013(TdmMedicine &dm) { messagingTo(dm, 4); }
void SetVersion70014(TdmMedicine &dm) { messagingTo(dm, 5); }

// Outside French and Spanish installations the doctors' French flags,
// left empty in the rows there; in those the link of the accounting
// settings to the act table, where the database has both.
void SetVersion70015(TdmMedicine &dm)
{
    // The two branches exclude each other: an installation gets either the two flags of MEDECINS
    // or the link of CPGEST, depending on its language.
    if (!dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")})) {
        TTableBuilder(dm)
            .AlterTable("MEDECINS")
            .NoBooleanFill()
            .AlterField("NOEMIE", st::Logical, "H", "Активизировать управление возвратами в бухгалтерии (франц)")
            .AlterField("SECTEUR2", st::Logical, "H", "Сектор 2 (франц)");
        return;
    }
    // The presence of the tables is looked up in the metadata, so it is loaded first. A missing
    // table is logged and ends the step without an error, as a link needs both sides.
    dm.StepAccess()->LoadMetadata();
    for (const char *table : {"CPGEST", "CPMAIN"})
        if (!dm.StepAccess()->FindTableProps(QLatin1String(table))) {
            if (dm.Log)
                dm.Log(QStringLiteral("CPGEST not linked to CPMAIN: the database has no table %1.")
                           .arg(QLatin1String(table)));
            return;
        }
    // With the cascade, deleting a CPMAIN row also deletes the CPGEST rows that refer to it.
    TTableBuilder(dm).AlterTable("CPGEST").Link("CPMAIN_ID", "CPMAIN", daCascade, "", "Compta");
}

// Declared on the table that 70015 leaves (its Boolean fill); the flag is
// required, so the rows there get false all the same.
void SetVersion70016(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_SERV").AddField("PRICE_FOR_CHANGE", st::Logical, "R", "Изменяемая цена");
}

// The jobs module rises one version at a time: 1 here, 2 in 70018, 3 in 70021 and 4 in 70041.
// 70045 asks for 4 once more before it registers a job.
void SetVersion70017(TdmMedicine &dm) { UpgradeJobSetup(dm.StepAccess(), 1); }
void SetVersion70018(TdmMedicine &dm) { UpgradeJobSetup(dm.StepAccess(), 2); }

// With the contract in front, the index serves a search by contract alone as well as one by
// contract and code. It is declared without "U", so a code may repeat within a contract.
void SetVersion70019(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_CLINK").Idx("idxCONTRCODE", "FM_CONTR_ID,CODE");
}

// The first two indexes can share a name because SQL Server keeps index names per table.
void SetVersion70020(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_CLINK_ORG").Idx("idxFM_CLINK_ID", "FM_CLINK_ID");
    b.AlterTable("FM_CLINK_EXTORG").Idx("idxFM_CLINK_ID", "FM_CLINK_ID");
    b.AlterTable("FM_CLINK_PATIENTS").Idx("idxPATCLINKPOLICE", "PATIENTS_ID,FM_CLINK_ID,POLICE");
}

void SetVersion70021(TdmMedicine &dm) { UpgradeJobSetup(dm.StepAccess(), 3); }

// ROUND_DM_DOCS is a setting per currency: whether the selling price is rounded to a whole number
// in outgoing documents.
void SetVersion70022(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("DM_MEDS_WRITEOFF_TRANSFERS", "Списание затрат по оказанным услугам");
    b.AlterTable("FM_DEVISE").AddField("ROUND_DM_DOCS", st::Logical, "",
                                       "Округлять цену реализации до целого в расходных документах");
}

void SetVersion70023(TdmMedicine &dm) { messagingTo(dm, 6); }
void SetVersion70024(TdmMedicine &dm) { messagingTo(dm, 7); }

// Warehouses that take incoming documents take outgoing ones; those that
// take the document kinds "d" or "4" take "p".
void SetVersion70025(TdmMedicine &dm)
{
    const QString table = QStringLiteral("DM_WAREHOUSES");
    // DOC_TYPES is a string of one-character codes, so a kind is added by appending its letter.
    // The "not like" part keeps the letter from being added twice: "id" becomes "ido", and a
    // second run leaves it alone.
    dm.ExecTableSQL(table, QStringLiteral("update DM_WAREHOUSES set DOC_TYPES = DOC_TYPES + 'o' where DOC_TYPES like "
                                          "'%i%' and DOC_TYPES not like '%o%'"));
    // Works on the result of the first update: "ido" contains "d" and becomes "idop". A null
    // DOC_TYPES satisfies neither update and stays null.
    dm.ExecTableSQL(table, QStringLiteral("update DM_WAREHOUSES set DOC_TYPES = DOC_TYPES + 'p' where (DOC_TYPES "
                                          "like '%d%' or DOC_TYPES like '%4%') and DOC_TYPES not like '%p%'"));
}

// Tells the two kinds of MEDECINS rows apart: 0 is a doctor, 1 an inpatient station. The field is
// optional, and 70027 fills it for the rows already there.
void SetVersion70026(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDECINS").AddField("TYPE", st::Integer, "", "Тип записи",
                                                      {"LookupKeys=0,1", "LookupValues=Врач, Стационарный пост"});
}

// Without a condition, this makes every existing row a doctor. It belongs directly after 70026:
// run later, it would also reset the rows marked as stations by then.
void SetVersion70027(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("MEDECINS"), QStringLiteral("update MEDECINS set TYPE = 0"));
}

// Ties a workstation to a station kept in MEDECINS; the link may be empty, and deleting the
// station deletes its computers. COMPUTER_NAME is created as a number here, and 70029 changes it
// to a text of 100 characters, so the two steps belong together.
void SetVersion70028(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("COMPUTERS", "Компьютеры")
        .AddField("COMPUTERS_ID", st::Autoinc, "R")
        .AddField("MEDECINS_ID", st::Integer, "", "Пост")
        .AddField("COMPUTER_NAME", st::Integer, "R", "Имя компьютера")
        .Pk("COMPUTERS_ID")
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Пост");
}

void SetVersion70029(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("COMPUTERS").AlterField("COMPUTER_NAME", st::String(100), "R", "Имя компьютера");
}

void SetVersion70030(TdmMedicine &dm)
{
    messagingTo(dm, 8);
    messagingTo(dm, 9);
}

// Apart from its key the table has one memo, so all details of an imported file are kept as text
// in PARAMS.
void SetVersion70031(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("IMG_INFO", "Информация об импортируемых файлах")
        .AddField("IMG_INFO_ID", st::Autoinc, "R")
        .Pk("IMG_INFO_ID")
        .AddField("PARAMS", st::Memo, "", "Параметры импортируемого файла");
}

// The service codes are made unique whatever the guard says; then the
// insurance kind of services (part of their unique key), contracts, bills
// and programmes (part of theirs).
void SetVersion70032(TdmMedicine &dm)
{
    // 70033 turns every kind other than "O" into "D". Two services "A1" of one organisation, one
    // without a kind and one of kind "D", would then both be "A1" with "D" and violate the unique
    // index. A "D" and an "O" service may still share a code.
    makeServiceCodesUnique(dm);
    // The guard is tested here and not in the step's entry, where it would skip the recoding above
    // as well.
    if (dm.CacheHolds({67060}))
        return;
    TTableBuilder b(dm);
    b.AlterTable("FM_SERV")
        .AlterField("INSURANCE_TYPE", st::String(1), "R", "Прейскурант", insuranceKinds)
        .AlterIdx("idxAKCode", "FM_ORG_ID,CODE,INSURANCE_TYPE", "U");
    // Optional for now, since the existing contracts and bills have no kind yet. 70033 fills the
    // field and 70034 makes it required.
    for (const char *table : {"FM_CONTR", "FM_BILL"})
        b.AlterTable(QLatin1String(table)).AddField("INSURANCE_TYPE", st::String(1), "", "Прейскурант", insuranceKinds);
    // A programme code may now occur once per insurance kind. Unlike in FM_SERV, the organisation
    // is not part of this key.
    b.AlterTable("FM_PROG")
        .AddField("INSURANCE_TYPE", st::String(1), "", "Прейскурант", insuranceKinds)
        .AlterIdx("idxAKCODE", "CODE,INSURANCE_TYPE", "U");
}

// Every insurance kind is "D" or "O", in one transaction.
void SetVersion70033(TdmMedicine &dm)
{
    // One transaction covers all four tables, so a failure leaves none of them half converted.
    dm.StepAccess()->InTransaction([&dm] {
        // Null needs its own test because "not in" is not true for a null value. A null or an "X"
        // becomes "D", while "D" and "O" stay.
        for (const char *table : {"FM_CONTR", "FM_BILL", "FM_PROG"})
            dm.ExecTableSQL(QLatin1String(table), QStringLiteral("update %1 set INSURANCE_TYPE = 'D' where "
                                                                 "INSURANCE_TYPE is null or INSURANCE_TYPE not in "
                                                                 "('D', 'O')")
                                                      .arg(QLatin1String(table)));
        dm.ExecTableSQL(QStringLiteral("FM_SERV"), QStringLiteral("update FM_SERV set INSURANCE_TYPE = 'D' where "
                                                                  "INSURANCE_TYPE is null or INSURANCE_TYPE <> 'O'"));
    });
}

// Can follow only after 70033, as a required column cannot hold the nulls that 70032 left in the
// rows. FM_SERV is absent from the list because 70032 already declares its field as required.
void SetVersion70034(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"FM_CONTR", "FM_BILL", "FM_PROG"})
        b.AlterTable(QLatin1String(table))
            .AlterField("INSURANCE_TYPE", st::String(1), "R", "Прейскурант", insuranceKinds);
}

void SetVersion70035(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_DIR_SERV").AddField("CROSS_CHECK", st::Logical, "", "Контроль повторения");
}

// A template is a text and its XML form; the schedule table goes.
void SetVersion70036(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The interval, duration and quantity fields go together with their contents; nothing here
    // carries them over into TEMPLATE_XML, which starts out empty.
    b.AlterTable("PR_TEMPLATES")
        .DropField("INTERVAL_TYPE", st::Integer)
        .DropField("QUANTITY_IN_INTERVAL", st::Integer)
        .DropField("INTERVAL", st::Numeric(10, 6))
        .DropField("INTERVAL_MEASURE", st::Integer)
        .DropField("TOTAL_DURATION", st::Integer)
        .DropField("TOTAL_QUANTITY", st::Integer)
        .DropField("OWNER_TYPE_ID", st::Integer)
        .DropField("FIRST_TIME", st::DateTime)
        .DropField("LAST_TIME", st::DateTime)
        .AddField("TEMPLATE_XML", st::Memo, "", "XML шаблона")
        .RenameField("LINE", "TEMPLATE_TEXT", st::String(255), "R");
    b.DropTable("PR_TEMPLATES_DETAIL");
    // Created in this step because 70037 links each prescription to a group and needs the table in
    // place.
    b.CreateTable("PR_GROUPS", "Группы назначения")
        .AddField("PR_GROUPS_ID", st::Autoinc, "R")
        .Pk("PR_GROUPS_ID")
        .AddField("CODE", st::String(60), "R", "Код")
        .AddField("LABEL", st::String(255), "", "Название");
}

// Takes the name that 70002 freed. PR_STATE runs 0 planned, 1 confirmed, 2 done, 3 cancelled. A
// prescription needs a patient, a group and the record that created it, and none of these can be
// deleted while it refers to them.
void SetVersion70037(TdmMedicine &dm)
{
    // Three fields refer to MOTCONSU, for creation, approval and cancelling. Their names differ
    // from the key of that table, so each link names MOTCONSU_ID as its last argument. Approval
    // and cancelling may be empty.
    TTableBuilder(dm)
        .CreateTable("PR_PRESCRIPTIONS", "Назначения медикаментов")
        .AddField("PR_PRESCRIPTIONS_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_ID")
        .AddField("PATIENTS_ID", st::Integer, "R")
        .Link("PATIENTS_ID", "PATIENTS", daRestrict, "", "Пациент")
        .AddField("PR_GROUPS_ID", st::Integer, "R")
        .Link("PR_GROUPS_ID", "PR_GROUPS", daRestrict, "", "Группа назначения")
        .AddField("PR_STATE", st::Integer, "R", "Статус назначения",
                  {"LookupKeys=0,1,2,3", "LookupValues=\"Плановое\",\"Подтвержденное\",\"Выполнено\",\"Отменено\""})
        .AddField("QUANTITY", st::Integer, "", "Общее количество приемов")
        .AddField("QUANTITY_DONE", st::Integer, "", "Кол-во выполненных приемов")
        .AddField("DESCRIPTION", st::String(255), "R", "Текстовое описание")
        .AddField("COMMENT", st::Memo, "", "Примечания врача")
        .AddField("MOTCONSU_CREATE_ID", st::Integer, "R")
        .Link("MOTCONSU_CREATE_ID", "MOTCONSU", daRestrict, "", "Запись создания назначения", "MOTCONSU_ID")
        .AddField("MOTCONSU_APPROVE_ID", st::Integer)
        .Link("MOTCONSU_APPROVE_ID", "MOTCONSU", daRestrict, "", "Запись подтверждения назначения", "MOTCONSU_ID")
        .AddField("MOTCONSU_CANCEL_ID", st::Integer)
        .Link("MOTCONSU_CANCEL_ID", "MOTCONSU", daRestrict, "", "Запись отмены назначения", "MOTCONSU_ID")
        .AddField("CANCELED_NOTE", st::Memo, "", "Примечания назначения")
        .AddField("PRESCRIPTION_TEXT", st::Memo, "", "Схема приема медикамента")
        .AddField("OWN_DRUGS", st::Logical, "", "Собственные медикаменты")
        .AddField("TYPE_RECEPTION", st::Integer, "", "Способ приема", receptionKinds)
        .AddField("FOODLINK", st::Integer, "", "Связь с приемом пищи",
                  {"LookupKeys=0,1,2,3", "LookupValues=\"До еды\",\"После еды\", \"Во время еды\", \"Не связано\""})
        .AddField("DM_MEDS_ID", st::Integer, "", "Медикамент")
        .Link("DM_MEDS_ID", "DM_MEDS", daRestrict)
        .AddField("DM_MEASURE_ID", st::Integer)
        .Link("DM_MEASURE_ID", "DM_MEASURE", daRestrict, "", "Дозировка")
        .AddField("DM_MEDS_COST", st::Money, "", "Стоимость медикамента")
        .AddField("BEGIN_DATE_TIME", st::DateTime, "", "Дата начала действия")
        .AddField("END_DATE_TIME", st::DateTime, "", "Дата окончания действия")
        // Declared with the new name TEMPLATE_TEXT, which only an alter
        // applies: the table is made with the column LINE.
        .AddField("LINE", st::String(255), "R", "Текст шаблона")
        .AddField("TEMPLATE_XML", st::Memo, "", "XML шаблона");
}

// Holds the planned intakes of a prescription and is deleted along with it. STATE has its own
// codes, 0 active, 1 done, 2 cancelled, so 2 means cancelled here but done in PR_STATE of the
// prescription. DOSE is required and holds up to four digits before the point and six after it.
void SetVersion70038(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PR_PRESCRIPTIONS_PLAN", "План назначений ")
        .AddField("PR_PRESCRIPTIONS_PLAN_ID", st::Autoinc, "R")
        .Pk("PR_PRESCRIPTIONS_PLAN_ID")
        .AddField("PR_PRESCRIPTIONS_ID", st::Integer, "R")
        .Link("PR_PRESCRIPTIONS_ID", "PR_PRESCRIPTIONS", daCascade, "", "Назначение")
        .AddField("PLAN_DATE_TIME", st::DateTime, "", "Время приема медикамента")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Исполнитель")
        .AddField("MOTCONSU_COMPLETE_ID", st::Integer)
        .Link("MOTCONSU_COMPLETE_ID", "MOTCONSU", daRestrict, "", "Запись исполнителя", "MOTCONSU_ID")
        .AddField("MOTCONSU_CANCEL_ID", st::Integer)
        .Link("MOTCONSU_CANCEL_ID", "MOTCONSU", daRestrict, "", "Отменившая запись", "MOTCONSU_ID")
        .AddField("STATE", st::Integer, "", "Статус",
                  {"LookupKeys=0,1,2", "LookupValues=\"Активно\",\"Выполнено\", \"Отменено\""})
        .AddField("DOSE", st::Numeric(10, 6), "R", "Кол-во доз в единицу приема");
}

void SetVersion70039(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_SCHEMES").AddField("MIRROR_TRANSPORT", st::Logical, "",
                                                        "Использовать транспорт основной схемы");
}

// Switches on the check of the database version in incoming packets. The text shown when the
// versions differ is added in 70042.
void SetVersion70040(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_SCHEMES").AddField("CHECK_DBVER", st::Logical, "",
                                                        "Контроль версии БД входящих пакетов");
}

void SetVersion70041(TdmMedicine &dm) { UpgradeJobSetup(dm.StepAccess(), 4); }

void SetVersion70042(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("RM_SCHEMES").AddField("WRONG_DBVER_MSG", st::String(255), "",
                                                        "Текст сообщения при несовпадении версий БД");
}

// The keys of each remote database move from RM_KEYS into a table of its
// own, one database per transaction: a failure keeps the databases moved
// before it and stops the step.  Every replicating client works with its
// own login, so the new tables are granted to public.
void SetVersion70043(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const TStepRows databases =
        OpenRows(dm, QStringLiteral("select RM_DATABASES_ID, DBNAME from RM_DATABASES order by RM_DATABASES_ID"));
    // Without remote databases there are no keys to split, and no progress display is started.
    if (databases.IsEmpty())
        return;
    const std::unique_ptr<TStepProgress> progress =
        dm.StartProgress(QStringLiteral("Replication mapping ..."), databases.Count());
    for (int i = 0; i < databases.Count(); ++i) {
        const int id = databases.Value(i, QStringLiteral("RM_DATABASES_ID")).toInt();
        progress->SetText(QStringLiteral("Database: ") + databases.Value(i, QStringLiteral("DBNAME")).toString());
        // The table for database 7 is RM_KEYS_7. It has to exist before the transaction starts,
        // since the copy writes into it; if it cannot be made, the keys stay where they are in
        // RM_KEYS.
        if (!EnsureRmKeysTable(access, QString::number(id), true))
            RaiseDBKernelError(QStringLiteral("The replication key table RM_KEYS_%1 cannot be created.").arg(id));
        // Copy first, then delete, in one transaction: if either fails, the keys of this database
        // remain in RM_KEYS.
        access->InTransaction([access, id] {
            access->ExecSQL(GetRmKeysCopySQL(id));
            access->ExecSQL(GetRmKeysDeleteSQL(id));
        });
        progress->Step();
    }
}

// Connects a drug with its code in an external system. A drug can have several rows, one for each
// system type for example, and they are deleted with the drug.
void SetVersion70044(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("PR_DRUG_EXTCODES", "Связь таблицы Медикаменты и внешних систем")
        .AddField("PR_DRUG_EXTCODES_ID", st::Autoinc, "R")
        .Pk("PR_DRUG_EXTCODES_ID")
        .AddField("PR_DRUGS_ID", st::Integer, "R")
        .Link("PR_DRUGS_ID", "PR_DRUGS", daCascade, "", "Медикамент")
        .AddField("CIP", st::String(50), "R", "Код внешнего справочника")
        .AddField("EXTSYSTEMTYPE", st::Integer, "R", "Тип внешней системы");
}

// The referral-expiry job moves from the Agent into the jobs module.
void SetVersion70045(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Registering the job below needs the jobs module, so it is brought to its version first.
    UpgradeJobSetup(access, 4);
    messagingTo(dm, 10);
    // The database name is part of the job name, so for a database MED1 this is
    // JOB_CANCELING_EXCEED_PATDIR_MED1, and the jobs of other databases on the server stay.
    // Removing it before the registration keeps the same work from being scheduled in both places.
    DeleteAgentJob(access, QStringLiteral("JOB_CANCELING_EXCEED_PATDIR_") + access->GetDatabaseName(), true);
    RegisterJob(access, QStringLiteral("CancelExceedPatdir"), QStringLiteral("Отмена просроченных направлений"), 0, 1,
                QStringLiteral("exec sp_CancelExceedPatdir"));
}

void SetVersion70046(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILLDET").AddField("COMMENT", st::String(255), "", "Примечание");
}

// Lets the rows of FM_DIR_SERV be found by examination or by service without reading the whole
// table.
void SetVersion70047(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_DIR_SERV")
        .Idx("idxPL_EXAM_ID", "PL_EXAM_ID")
        .Idx("idxFM_SERV_ID", "FM_SERV_ID");
}

// Uses the same two kinds as services and contracts. The field is optional and this series leaves
// it so; 70049 only fills the rows already there.
void SetVersion70048(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AddField("INSURANCE_TYPE", st::String(1), "", "Прейскурант",
                                                     insuranceKinds);
}

// Has no condition, so it overwrites whatever the field holds. It is meant to come straight after
// 70048, while the new column is still empty.
void SetVersion70049(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("PL_EXAM"), QStringLiteral("update PL_EXAM set INSURANCE_TYPE = 'D'"));
}

// TEMPLATE_TEXT was declared as required in 70036 and is declared here without "R". TYPE_RECEPTION
// gets the same codes as the field of that name in PR_PRESCRIPTIONS.
void SetVersion70050(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PR_TEMPLATES")
        .AlterField("TEMPLATE_TEXT", st::String(255))
        .AddField("TYPE_RECEPTION", st::Integer, "", "Способ приема", receptionKinds);
}

// The messaging and jobs steps run only where the other series' 67068 did
// not bring both modules up already.
const TStepEntry Entries[] = {
    {"SetVersion70001", &SetVersion70001}, {"SetVersion70002", &SetVersion70002},
    {"SetVersion70003", &SetVersion70003, {67051}}, {"SetVersion70004", &SetVersion70004, {65161, 67052}},
    {"SetVersion70005", &SetVersion70005}, {"SetVersion70006", &SetVersion70006},
    {"SetVersion70007", &SetVersion70007}, {"SetVersion70008", &SetVersion70008},
    {"SetVersion70009", &SetVersion70009, {67068}}, {"SetVersion70010", &SetVersion70010, {65163, 67053}},
    {"SetVersion70011", &SetVersion70011, {67104}}, {"SetVersion70012", &SetVersion70012, {67068}},
    {"SetVersion70013", &SetVersion70013, {67068}}, {"SetVersion70014", &SetVersion70014, {67068}},
    {"SetVersion70015", &SetVersion70015}, {"SetVersion70016", &SetVersion70016, {67063}},
    {"SetVersion70017", &SetVersion70017, {67068}}, {"SetVersion70018", &SetVersion70018, {67068}},
    {"SetVersion70019", &SetVersion70019, {67516}}, {"SetVersion70020", &SetVersion70020, {67517}},
    {"SetVersion70021", &SetVersion70021, {67068}}, {"SetVersion70022", &SetVersion70022},
    {"SetVersion70023", &SetVersion70023, {67068}}, {"SetVersion70024", &SetVersion70024, {67068}},
    {"SetVersion70025", &SetVersion70025}, {"SetVersion70026", &SetVersion70026, {67069}},
    {"SetVersion70027", &SetVersion70027, {67070}}, {"SetVersion70028", &SetVersion70028, {67070}},
    {"SetVersion70029", &SetVersion70029, {67070}}, {"SetVersion70030", &SetVersion70030, {67068}},
    {"SetVersion70031", &SetVersion70031, {65164, 67054}}, {"SetVersion70032", &SetVersion70032},
    {"SetVersion70033", &SetVersion70033}, {"SetVersion70034", &SetVersion70034},
    {"SetVersion70035", &SetVersion70035, {65169, 67059}}, {"SetVersion70036", &SetVersion70036},
    {"SetVersion70037", &SetVersion70037}, {"SetVersion70038", &SetVersion70038},
    {"SetVersion70039", &SetVersion70039, {65165, 67055}}, {"SetVersion70040", &SetVersion70040, {65166, 67056}},
    {"SetVersion70041", &SetVersion70041, {67068}}, {"SetVersion70042", &SetVersion70042, {65167, 67057}},
    {"SetVersion70043", &SetVersion70043, {65179, 67088}}, {"SetVersion70044", &SetVersion70044},
    {"SetVersion70045", &SetVersion70045, {67068}}, {"SetVersion70046", &SetVersion70046, {65170, 67072}},
    {"SetVersion70047", &SetVersion70047}, {"SetVersion70048", &SetVersion70048, {67529}},
    {"SetVersion70049", &SetVersion70049, {67530}}, {"SetVersion70050", &SetVersion70050},
};

} // namespace steps_70001_cpp

// A const object at namespace scope is local to its source file in C++; "extern" makes this table
// visible to the code that runs the steps.
extern const TStepTable Steps70001 = CarryingStepTable("steps_70001.cpp", steps_70001_cpp::Entries);
