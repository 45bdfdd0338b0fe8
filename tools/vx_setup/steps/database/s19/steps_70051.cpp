// The DATABASE steps 70051 to 70100: the stock arithmetic functions
// (dmCalc_*) and the average cost price, the warehouses of a user, the
// work lists, quality control and analytes of the laboratory, the
// schedules bound to examinations and models through link tables instead
// of owner fields and id lists, the modality codes of examinations, the
// bed readiness kept by triggers, the archive flags of the accommodation,
// the list of patient tables of the medical record with the procedure
// that tells which of them hold a patient's data, the doctors'
// specialisations, and the per-database key tables of the replication
// named by the database.
//
// The steps of this file carry the Boolean fill of their last table to the
// next step (CarryingStepTable, steps.h): 70069 switches it off.
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "tools/vx_setup/modules/rmkeys.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QSet>

#include <functional>
#include <memory>

namespace steps_70051_cpp {

// ------------------------------------------------------------ helpers

const QStringList archiveFlag = {"ArchiveValues=1"};

// A stored trigger part of the table, then an empty line and the lines of
// a text resource.
QStringList storedPartWith(TdmMedicine &dm, const QString &table, const char *column, const char *resource)
{
    // The part is read back as the database holds it now and the resource is added below, so lines
    // an installation already has in its trigger stay in front. Nothing looks for the resource in
    // the old text: running the calling step a second time would append the same lines again.
    QStringList body = TextLines(dm.GetMetaData(table, QLatin1String(column)));
    body << QString() << TextLines(ResourceText(QLatin1String(resource)));
    return body;
}

// The keys of a table (all keys from -1 up).
QSet<int> tableKeys(TdmMedicine &dm, const QString &table)
{
    // The key column is built as the table's name plus _ID, so the helper serves tables that
    // follow this naming. Both names go through SqlName because they are pasted into the text and
    // cannot be parameters. The bound of -1 is the one rowsFromMinusOne uses, so both helpers see
    // the same rows.
    const TStepRows r = OpenRows(dm, QStringLiteral("select %1 from %2 where %1 >= -1")
                                         .arg(SqlName(table + QStringLiteral("_ID")), SqlName(table)));
    QSet<int> keys;
    for (int i = 0; i < r.Count(); ++i)
        keys.insert(r.Value(i, table + QStringLiteral("_ID")).toInt());
    return keys;
}

// A cached data set on the form's request holding no row of the table yet
// (an empty key range), to append rows to.
std::unique_ptr<TDBCache> emptyCache(TdmMedicine &dm, const QString &table, const QString &fields)
{
    // The range runs from 1 to 0, and no key is at least 1 and at most 0 at once. The cache thus
    // opens with the wanted fields and no rows, whatever the table already holds, and the callers
    // need only Append and Post.
    std::unique_ptr<TDBCache> cache = NewCache(dm);
    cache->LoadRange(table, table + QStringLiteral("_ID"), {1}, {0}, fields);
    return cache;
}

// Every row of a table keyed from -1 up.
std::unique_ptr<TDBCache> rowsFromMinusOne(TdmMedicine &dm, const QString &table, const QString &fields)
{
    // The upper bound 2147483647 is the largest signed 32-bit integer, so with the lower bound -1
    // the range takes in 0 and every positive integer key. Rows keyed below -1 are left out, and
    // the steps that walk a table through this helper do not touch them.
    std::unique_ptr<TDBCache> cache = NewCache(dm);
    TStepHelpers::LoadWholeRange(cache.get(), table, table + QStringLiteral("_ID"), {-1}, {2147483647}, fields);
    return cache;
}

// ---- the stock arithmetic functions, in the order they are created

const char *const calcFunctions[] = {"dmCalc_GetPrecision",   "dmCalc_GetCourse",     "dmCalc_ConvertByCourses",
                                     "dmCalc_ConvertByDates", "dmCalc_ConvertByDocument", "dmCalc_GetLotSaleSum",
                                     "dmCalc_IncomeNDSSum",   "dmCalc_SumWithNDS",    "dmCalc_SumWoutNDS"};

// ---- the analytes

struct TAnalyte
{
    // Id goes into the primary key LAB_PARAMS_ID as it stands, so an entry keeps its number even
    // if the array is reordered.
    int Id;
    // The last four members are decimal numbers kept as text. 70090 pastes them into the insert
    // without quotes, so 3.4 reaches the server exactly as written here, with a point and no
    // rounding. They must therefore stay valid SQL numbers, while the label, short label and code
    // go through SqlStr.
    const char *Label, *ShortLabel, *Code, *Cv10, *Cv20, *B10, *B20;
};

// The ids run from 1 to 27 without a gap or a repeat. The labels are converted with fromUtf8 when
// the insert is built, so this source has to stay in UTF-8.
const TAnalyte analytes[] = {
    {1, "Исследование уровня аланин-трансаминазы в крови", "Аланин-трансаминаза (кровь)", "09.05.042", "17", "16", "15", "15"},
    {2, "Исследование уровня альбумина в крови", "Альбумин (кровь)", "09.05.011", "5", "4", "4", "4"},
    {3, "Исследование уровня амилазы в крови", "Амилаза (кровь)", "09.05.045", "16", "11", "15", "10"},
    {4, "Исследование уровня Аспартат-трансаминазы в крови", "Аспартат-трансаминаза (кровь)", "09.05.041", "11", "11", "10", "10"},
    {5, "Исследование уровня общего белка в крови", "Общий белок (кровь)", "09.05.010", "5", "3", "5", "3"},
    {6, "Исследование уровня общего билирубина в крови", "Общий билирубин (кровь)", "09.05.021", "17", "16", "15", "15"},
    {7, "Исследование уровня Гамма-глутаминтрансферазы в крови", "Гамма-глутаминтрансфераза (кровь)", "09.05.044", "16", "11", "15", "10"},
    {8, "Исследование уровня глюкозы в крови", "Глюкоза (кровь)", "09.05.023", "6", "5", "5", "5"},
    {9, "Исследование уровня железа в крови", "Железо (кровь)", "09.05.007", "12", "17", "10", "16"},
    {10, "Исследование уровня калия в крови", "Калий (кровь)", "09.05.031", "5", "4", "4", "4"},
    {11, "Исследование уровня кальция в крови", "Кальций (кровь)", "09.05.032", "3.4", "3.3", "3.0", "3.0"},
    {12, "Исследование уровня креатинина в крови", "Креатинина (кровь)", "09.05.020", "11", "8", "10", "7"},
    {13, "Исследование уровня креатинкиназы в крови", "Креатинкиназ (кровь)", "09.05.043", "23", "22", "20", "20"},
    {14, "Исследование уровня лактатдегидрогеназы и ее изоферментов в крови", "Лактатдегидрогеназа и ее изоферменты (кровь)", "09.05.039", "11", "11", "10", "10"},
    {15, "Исследование уровня магния в крови", "Магний (кровь)", "09.05.132", "7", "7", "6", "6"},
    {16, "Исследование уровня мочевой кислоты в крови", "Мочевая кислота (кровь)", "09.05.018", "11", "8", "10", "7"},
    {17, "Исследование уровня мочевины в крови", "Мочевина (кровь)", "09.05.017", "11", "11", "10", "10"},
    {18, "Исследование уровня натрия в крови", "Натрий (кровь)", "09.05.030", "1.8", "2.2", "1.5", "2.0"},
    {19, "Исследование уровня нейтральных жиров и триглицеридов плазмы крови", "Нейтральные жиры и триглицериды плазмы крови", "09.05.025", "17", "16", "15", "15"},
    {20, "Исследование уровня фосфатов (неорганических) в крови", "Фосфаты (неорганические) (кровь)", "09.05.033", "8", "8", "7", "7"},
    {21, "Исследование уровня хлоридов в крови", "Хлориды (кровь)", "09.05.034", "3.4", "3.3", "3.0", "3.0"},
    {22, "Исследование уровня холестерина в крови", "Холестерин (кровь)", "09.05.026", "9", "8", "8", "7"},
    {23, "Исследование уровня щелочной фосфатазы в крови", "Щелочная фосфатаза (кровь)", "09.05.046", "16", "11", "15", "10"},
    {24, "Определение белка в моче", "Белок (моча)", "09.28.003", "24", "27", "20", "25"},
    {25, "Исследование уровня глюкозы в моче", "Глюкоза (моча)", "09.28.011", "22", "16", "20", "15"},
    {26, "Исследование уровня общего гемоглобина в крови", "Общийго гемоглобина (кровь)", "09.05.003", "5", "4", "4", "4"},
    {27, "Исследование уровня эритроцитов в крови", "Эритроциты (кровь)", "08.05.003", "7", "4", "6", "4"},
};

// ---- the modality codes

const char *const modalities[][2] = {
    {"CR", "Computed Radiography"},
    {"CT", "Computed Tomography"},
    {"DS", "Digital Subtraction Angiography"},
    {"MR", "Magnetic Resonance"},
    {"NM", "Nuclear Medicine"},
    {"US", "Ultrasound"},
    {"OT", "Other"},
    {"AS", "Angioscopy"},
    {"BI", "Biomagnetic imaging"},
    {"CD", "Color flow Doppler"},
    {"CF", "Cinefluorography"},
    {"CP", "Culposcopy"},
    {"CS", "Cystoscopy"},
    {"DD", "Duplex Doppler"},
    {"DF", "Digital fluoroscopy"},
    {"DG", "Diaphanography"},
    {"DM", "Digital microscopy"},
    {"EC", "Echocardiography"},
    {"ES", "Endoscopy"},
    {"FA", "Fluorescein angiography"},
    {"FS", "Fundoscopy"},
    {"LP", "Laparoscopy"},
    {"LS", "Laser surface scan"},
    {"MA", "Magnetic resonance angiography"},
    {"MS", "Magnetic resonance spectroscopy"},
    {"PT", "Positron emission tomography (PET)"},
    {"RG", "Radiographic imaging (conventional film/screen)"},
    {"ST", "Single-photon emission computed tomography (SPECT)"},
    {"TG", "Thermography"},
    {"VF", "Videofluorography"},
};

// ---- the scheduling links

// Every row of a table (keys from -1 up), set and posted one by one under
// the wait window "Processing table <table>...".
void eachRowPosted(TdmMedicine &dm, const QString &table, const QString &fields,
                   const std::function<void(TDBCache &)> &set)
{
    // The key field is put in front of the caller's list, so callers name only the fields they
    // read or set. A caller's field list must hold each field its callback touches, since the
    // cache loads nothing else.
    std::unique_ptr<TDBCache> rows = rowsFromMinusOne(dm, table, table + QStringLiteral("_ID,") + fields);
    const std::unique_ptr<TStepProgress> progress =
        dm.StartProgress(QStringLiteral("Processing table %1...").arg(table), rows->RecordCount());
    for (rows->First(); !rows->Eof(); rows->Next()) {
        // The row is already in edit state when the callback gets it, so the callback only sets
        // fields and must neither post nor move to another row. A row it leaves alone is posted
        // all the same. An exception from the callback or from Post is not caught here and ends
        // the whole pass, unlike in linkFromIdLists.
        rows->Edit();
        set(*rows);
        rows->Post();
        progress->Step();
    }
}

// One line of an id list per link row: the examination's or model's id
// lists become rows of the link table, S the schedule of a line that reads
// as an integer; Order (when named) the 1-based line number, every line
// counted.  A row whose posting fails (a dangling schedule, a duplicate
// the server refuses) is cancelled and passed over.
void linkFromIdLists(TdmMedicine &dm, const QString &owner, const QString &listField, const QString &linkTable,
                     const QString &orderField)
{
    TDBAccess *access = dm.StepAccess();
    const QString ownerKey = owner + QStringLiteral("_ID");
    // The owners are only read in this function. Their id lists stay as they are until 70078 drops
    // the two fields, so the link tables must be filled before that step.
    std::unique_ptr<TDBCache> owners = rowsFromMinusOne(dm, owner, ownerKey + u',' + listField);
    QStringList fields = {linkTable + QStringLiteral("_ID"), QStringLiteral("PL_SUBJ_ID"), ownerKey};
    if (!orderField.isEmpty())
        fields << orderField;
    // One cache serves all owners: it starts empty and takes each link row as it is posted. The
    // order field joins the list only when it is named, because PL_SUBJ_EXAM is created without
    // such a column.
    std::unique_ptr<TDBCache> links = emptyCache(dm, linkTable, fields.join(u','));
    const std::unique_ptr<TStepProgress> progress =
        dm.StartProgress(QStringLiteral("Processing table %1...").arg(owner), owners->RecordCount());
    for (owners->First(); !owners->Eof(); owners->Next()) {
        const int id = owners->FieldByName(ownerKey)->AsInteger();
        const QStringList lines = TextLines(owners->FieldByName(listField)->AsString());
        // The loop counts lines and not accepted ids, so the order shows a schedule's place in the
        // original list. For the lines "12", "abc" and "7" the second is skipped, and schedules 12
        // and 7 get the orders 1 and 3.
        for (qsizetype n = 0; n < lines.size(); ++n) {
            bool ok = false;
            // toInt sets ok to false for an empty line, for text and for a number beyond the int
            // range, and each of these is skipped without an error. Trimming comes first, so
            // blanks around an id do no harm.
            const int subject = lines[n].trimmed().toInt(&ok);
            if (!ok)
                continue;
            // The try block covers a single row, so one refused link costs neither the other lines
            // of the same list nor the remaining owners. Nothing is reported about a refused row;
            // its only trace is that the link is absent.
            try {
                links->Append();
                links->FieldByName(linkTable + QStringLiteral("_ID"))->SetValue(access->GetID(linkTable));
                links->FieldByName(QStringLiteral("PL_SUBJ_ID"))->SetValue(subject);
                links->FieldByName(ownerKey)->SetValue(id);
                if (!orderField.isEmpty())
                    links->FieldByName(orderField)->SetValue(int(n + 1));
                links->Post();
            } catch (const Exception &) {
                // Cancel drops the unfinished row, so the Append for the next line starts anew
                // instead of meeting the refused values.
                links->Cancel();
            }
        }
        progress->Step();
    }
}

// ------------------------------------------------------------ the steps

// The default organisation of a French or Spanish installation gets a
// department "Service" when it has none, and every doctor a link to it.
void SetVersion70051(TdmMedicine &dm)
{
    if (!dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}))
        return;
    TDBAccess *access = dm.StepAccess();
    const TStepRows param = OpenRows(dm, QStringLiteral("select PRM_VALUE from FM_PARAMS where PRM_NAME = 'DEF_ORG'"));
    // The parameter is kept as text. A missing row, an empty value or one that is not a number all
    // end as 0, which the next check takes as no default organisation; " 15 " with blanks still
    // gives 15.
    const int organisation = param.IsEmpty() ? 0 : param.Value(0, QStringLiteral("PRM_VALUE")).toString().trimmed().toInt();
    if (organisation == 0)
        return;
    // The metadata is loaded only after the early exits, and before the first data cache and the
    // first GetID of the step.
    access->LoadMetadata();
    // An aggregate without grouping returns one row even when nothing matches, and that row then
    // holds null. This is why the test below looks at isNull as well as at IsEmpty. With
    // departments 4 and 9 the lowest key, 4, is taken and no new department is made.
    const TStepRows first = OpenRows(dm, QStringLiteral("select min(FM_DEP_ID) FM_DEP_ID from FM_DEP where "
                                                        "MAIN_ORG_ID = %1")
                                             .arg(organisation));
    int department = first.IsEmpty() ? 0 : first.Value(0, QStringLiteral("FM_DEP_ID")).toInt();
    if (first.IsEmpty() || first.Value(0, QStringLiteral("FM_DEP_ID")).isNull()) {
        std::unique_ptr<TDBCache> departments =
            emptyCache(dm, QStringLiteral("FM_DEP"), QStringLiteral("FM_DEP_ID,CODE,LABEL,EXTERNAL,MAIN_ORG_ID"));
        // The new key is kept in the variable because the doctors' links below refer to it. From
        // here on it makes no difference whether the department was found or has just been
        // created.
        department = access->GetID(QStringLiteral("FM_DEP"));
        departments->Append();
        departments->FieldByName(QStringLiteral("FM_DEP_ID"))->SetValue(department);
        departments->FieldByName(QStringLiteral("CODE"))->SetValue(QStringLiteral("Service"));
        departments->FieldByName(QStringLiteral("LABEL"))->SetValue(QStringLiteral("Service"));
        departments->FieldByName(QStringLiteral("EXTERNAL"))->SetValue(0);
        departments->FieldByName(QStringLiteral("MAIN_ORG_ID"))->SetValue(organisation);
        departments->Post();
    }
    // Only links to this one department count. A doctor already linked to it is left out, so no
    // second link is made, while a doctor who belongs only to another department is still selected
    // and gets an additional link here.
    const TStepRows doctors = OpenRows(dm, QStringLiteral("select medecins_id from medecins where medecins_id not in "
                                                          "(select medecins_id from meddep where fm_dep_id=%1)")
                                               .arg(department));
    if (doctors.IsEmpty())
        return;
    std::unique_ptr<TDBCache> links =
        emptyCache(dm, QStringLiteral("MEDDEP"), QStringLiteral("MEDDEP_ID,MEDECINS_ID,FM_DEP_ID"));
    for (int i = 0; i < doctors.Count(); ++i) {
        links->Append();
        links->FieldByName(QStringLiteral("MEDDEP_ID"))->SetValue(access->GetID(QStringLiteral("MEDDEP")));
        links->FieldByName(QStringLiteral("MEDECINS_ID"))->SetValue(doctors.Value(i, QStringLiteral("MEDECINS_ID")));
        links->FieldByName(QStringLiteral("FM_DEP_ID"))->SetValue(department);
        links->Post();
    }
}

// The measure is replaced by the packing measure as the source of the dosage. Nothing carries the
// values of DM_MEASURE_ID over, so existing prescriptions have no DM_PACK_MEAS_ID after the step.
// The link is restricting: a DM_PACK_MEAS row in use by a prescription cannot be deleted.
void SetVersion70052(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PR_PRESCRIPTIONS", "Назначения медикаментов")
        .DropField("DM_MEASURE_ID", st::Integer)
        .AddField("DM_PACK_MEAS_ID", st::Integer)
        .Link("DM_PACK_MEAS_ID", "DM_PACK_MEAS", daRestrict, "", "Дозировка");
}

// The examinations numbered 1, 2, 3 ... in the order of their numbers
// (equal numbers in the order of their keys).  The keys are read in that
// order first, so that a changed number does not move a row under the
// loop.
void SetVersion70053(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    std::unique_ptr<TDBCache> exams = rowsFromMinusOne(dm, QStringLiteral("PL_EXAM"),
                                                       QStringLiteral("PL_EXAM_ID,EXAM_ORDER"));
    // The key as second sort field settles equal numbers. Keys 10, 11 and 12 with the orders 5, 2
    // and 5 are read as 11, 10, 12 and so become 1, 2 and 3 in that sequence.
    exams->SetIndexFieldNames(QStringLiteral("EXAM_ORDER;PL_EXAM_ID"));
    QList<int> keys;
    for (exams->First(); !exams->Eof(); exams->Next())
        keys << exams->FieldByName(QStringLiteral("PL_EXAM_ID"))->AsInteger();
    // FindKey looks its value up in the current index, so the index must change from the order to
    // the key before the second loop. Staying on EXAM_ORDER would make the search compare keys
    // with order numbers, and the rows would also shift while they are renumbered.
    exams->SetIndexFieldNames(QStringLiteral("PL_EXAM_ID"));
    int order = 0;
    for (int key : keys) {
        // A key that is no longer found is passed over before the counter is raised, so it leaves
        // no gap in the new numbers.
        if (!exams->FindKey({key}))
            continue;
        exams->Edit();
        exams->FieldByName(QStringLiteral("EXAM_ORDER"))->SetValue(++order);
        exams->Post();
    }
}

void SetVersion70054(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PL_EXAM").Idx("idxINSURANCE_TYPE", "INSURANCE_TYPE");
    b.AlterTable("CURE_STANDART").Idx("idxPL_EXAM", "PL_EXAM").Idx("idxCIM10_ID", "CIM10_ID");
    b.AlterTable("CIM10").Idx("idxPARENT", "PARENT");
    // Idx applies to the table named last, which is CIM10 here. The loop adds idxLEVEL1 to
    // idxLEVEL8 on the columns LEVEL1 to LEVEL8 to that description; another AlterTable placed
    // between would take these eight indexes to itself.
    for (int level = 1; level <= 8; ++level)
        b.Idx(QStringLiteral("idxLEVEL%1").arg(level), QStringLiteral("LEVEL%1").arg(level));
}

// This is the first of three steps that together bring in a required field. It is added here
// without the R flag, 70056 gives every existing group a value, and 70057 sets the flag. The
// sequence matters because existing rows have no order when the column appears.
void SetVersion70055(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_EX_GR")
        .AddField("EXAMGROUP_ORDER", st::Integer, "", "Порядок")
        .Idx("idxORDER", "EXAMGROUP_ORDER");
}

// The step's message on Oracle names the number of the other series, as
// the clients' installations have always shown it.
void SetVersion70056(TdmMedicine &dm)
{
    // Server type 2 is Oracle. The check stands before the update, so on that server the step
    // fails with nothing changed.
    if (dm.StepAccess()->GetServerType() == 2)
        RaiseDBKernelError(QStringLiteral("SetVersion67066 for Oracle not supported."));
    // Each group takes its own key as its order, so group 7 gets 7. Existing groups thus start in
    // the order of their keys, with no two equal and none left null before 70057 makes the field
    // required.
    dm.RunMssqlInTransaction({QStringLiteral("update PL_EX_GR set EXAMGROUP_ORDER=PL_EX_GR_ID")}, TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

void SetVersion70057(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EX_GR").AlterField("EXAMGROUP_ORDER", st::Integer, "R", "Порядок");
}

// The field is optional, so no fill step follows it. The shared archiveFlag line goes into the
// description of each ARCHIVE field declared in this file (here, in 70064 and in 70086); changing
// the constant changes all of them.
void SetVersion70058(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    for (const char *table : {"HO_ROOMCLASS", "HO_BED_TYPE"})
        b.AlterTable(QLatin1String(table)).AddField("ARCHIVE", st::Logical, "", "Архивный", archiveFlag);
}

// Only the link is declared, so TEMPLATE_ID must already be a field of PL_EXAM. Once the link
// stands, a template used by an examination cannot be deleted.
void SetVersion70059(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").Link("TEMPLATE_ID", "TEMPLATE", daRestrict, "", "Макет");
}

// The two flags come in over three steps in the same way as the group order: optional here, nulls
// set to 0 in 70061, required in 70062.
void SetVersion70060(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PAYMODE")
        .AddField("NEED_ECR_NUM", st::Logical, "", "Требуется ввод номера кассового аппарата")
        .AddField("NEED_CHECK_NUM", st::Logical, "", "Требуется ввод номера чека");
}

// Both updates share one transaction, so either both flags are filled or neither is. The condition
// on null keeps any value entered since the fields appeared, and a second run finds nothing left
// to change.
void SetVersion70061(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&dm] {
        for (const char *field : {"NEED_ECR_NUM", "NEED_CHECK_NUM"})
            dm.ExecTableSQL(QStringLiteral("FM_PAYMODE"),
                            QStringLiteral("update FM_PAYMODE set %1 = 0 where %1 is null").arg(QLatin1String(field)));
    });
}

// This step depends on 70061: a column can be made required only when no row holds null in it any
// more.
void SetVersion70062(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PAYMODE")
        .AlterField("NEED_ECR_NUM", st::Logical, "R", "Требуется ввод номера кассового аппарата")
        .AlterField("NEED_CHECK_NUM", st::Logical, "R", "Требуется ввод номера чека");
}

// The key table of each remote database takes the database's name instead
// of its number, where it exists; both names go to sp_rename as string
// literals.
void SetVersion70063(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    const TStepRows databases =
        OpenRows(dm, QStringLiteral("select RM_DATABASES_ID, DBNAME from RM_DATABASES order by RM_DATABASES_ID"));
    for (int i = 0; i < databases.Count(); ++i) {
        const int id = databases.Value(i, QStringLiteral("RM_DATABASES_ID")).toInt();
        // The table is looked for under the database's number, which is its name before this step.
        // When the call returns false the database is passed over and the loop goes on, so one
        // without a key table does not stop the renaming for the others.
        if (!EnsureRmKeysTable(access, QString::number(id), false))
            continue;
        access->ExecSQL(GetRmKeysRenameSQL(id, databases.Value(i, QStringLiteral("DBNAME")).toString()));
    }
}

// AlterField presumes that both tables already have ARCHIVE. The field is declared anew as an
// optional logical one with the archive line, which gives rooms and beds the same description as
// the classes and types of 70058.
void SetVersion70064(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("HO_ROOM").AlterField("ARCHIVE", st::Logical, "", "Архивный", archiveFlag);
    b.AlterTable("HO_BED").AlterField("ARCHIVE", st::Logical, "", "Архивное", archiveFlag);
}

// The table joins users and warehouses many to many. Both links cascade, so deleting a user or a
// warehouse removes its rows here and leaves the other side alone. MEDECINS_GROUP_ID is a plain
// optional integer that this step binds to no table.
void SetVersion70065(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("MEDWAREHOUSE", "Склады, привязанные к пользователю")
        .AddField("MEDWAREHOUSE_ID", st::Autoinc, "R")
        .Pk("MEDWAREHOUSE_ID")
        .AddField("MEDECINS_ID", st::Integer, "R")
        .Idx("idxMEDECINS_ID", "MEDECINS_ID")
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Пользователь")
        .AddField("DM_WAREHOUSES_ID", st::Integer, "R")
        .Idx("idxDM_WAREHOUSES_ID", "DM_WAREHOUSES_ID")
        .Link("DM_WAREHOUSES_ID", "DM_WAREHOUSES", daCascade, "", "Склад")
        .AddField("MEDECINS_GROUP_ID", st::Integer);
}

// DOC_TYPES is a string in which a single character marks one type. A warehouse that has 9 also
// gets o: "129" becomes "129o", while "12" and "o9" stay as they are. The second condition
// prevents a double o, so running the update again changes nothing. A null DOC_TYPES meets neither
// condition and stays null.
void SetVersion70066(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("DM_WAREHOUSES"),
                    QStringLiteral("update DM_WAREHOUSES set DOC_TYPES = DOC_TYPES + 'o' where DOC_TYPES like '%9%' and "
                                   "DOC_TYPES not like '%o%'"));
}

// The list table comes before its data because LAB_WLDATA links to it. Both links cascade, so
// deleting a device removes its work lists and, through them, their lines. DIR_SERV_ID and
// LAB_METHODBIO_ID are declared without a link, so this step makes the database check neither of
// them.
void SetVersion70067(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("LAB_WORKLISTS", "Рабочие листы")
        .AddField("LAB_WORKLISTS_ID", st::Autoinc, "R")
        .AddField("LAB_DEVS_ID", st::Integer, "", "Прибор")
        .AddField("WDATE", st::DateTime, "", "Дата открытия рабочего листа")
        .AddField("FDATE", st::DateTime, "", "Дата закрытия рабочего листа")
        .Link("LAB_DEVS_ID", "LAB_DEVS", daCascade)
        .Pk("LAB_WORKLISTS_ID");
    b.CreateTable("LAB_WLDATA", "Данные рабочих листов")
        .AddField("LAB_WLDATA_ID", st::Autoinc, "R")
        .AddField("LAB_WORKLISTS_ID", st::Integer, "R", "Рабочий лист")
        .AddField("NUM", st::Integer, "", "Номер пробы")
        .AddField("BIO_NUM", st::String(15), "", "Код биоматериала")
        .AddField("CAR_POS", st::Integer, "", "Номер штатива")
        .AddField("CAR_NUM", st::Integer, "", "Позиция пробы в штативе")
        .AddField("DIR_SERV_ID", st::Integer, "", "Услуга в рамках направления")
        .AddField("LAB_METHODBIO_ID", st::Integer, "R", "Методика")
        .Link("LAB_WORKLISTS_ID", "LAB_WORKLISTS", daCascade)
        .Pk("LAB_WLDATA_ID");
}

// The average cost price of a cost over the stock of its batches, without
// a course; a stock of no quantity gives the cost's price as no stock
// does.  Another server than SQL Server has nothing to alter.
void SetVersion70068(TdmMedicine &dm)
{
    if (!OnMssql(dm))
        return;
    dm.RunMssqlInTransaction({ResourceProcedureText("db_getmiddlecostprice_70068")}, TOnOracle::RunNothing);
    dm.InvalidateMetadataCache();
}

// With the fill switched off, the new flag is left without a value on existing users. 70070 then
// writes the value they are meant to have, which is 1 and not a default.
void SetVersion70069(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDECINS").NoBooleanFill().AddField(
        "USE_ALL_WAREHOUSES", st::Logical, "", "Использовать все склады для списания товаров");
}

// There is no condition, so every existing user may use all warehouses after the step, and a value
// set in between is overwritten. Users added later are not covered.
void SetVersion70070(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("MEDECINS"), QStringLiteral("UPDATE MEDECINS SET USE_ALL_WAREHOUSES = 1 "));
}

// PL_MODALITY is declared first because the link of PL_EXAM points to it. Deleting a modality
// clears the field on its examinations and keeps the examinations. CODE holds two characters, the
// length of each code that 70072 enters.
void SetVersion70071(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("PL_MODALITY", "Справочник типов медицинского оборудования")
        .AddField("PL_MODALITY_ID", st::Autoinc, "R")
        .Pk("PL_MODALITY_ID")
        .AddField("CODE", st::String(2), "", "Код")
        .AddField("DESCR", st::String(100), "", "Описание");
    b.AlterTable("PL_EXAM")
        .AddField("PL_MODALITY_ID", st::Integer, "", "Тип оборудования")
        .Idx("idxPL_MODALITY_ID", "PL_MODALITY_ID")
        .Link("PL_MODALITY_ID", "PL_MODALITY", daSetNull);
}

void SetVersion70072(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    // All columns are asked for, yet the loop sets only CODE and DESCR. The Autoinc key
    // PL_MODALITY_ID is not given a number here, unlike the rows of 70051 and linkFromIdLists,
    // which take theirs from GetID. Existing codes are not looked up, so each run of the loop adds
    // the full set of modalities.
    std::unique_ptr<TDBCache> rows = emptyCache(dm, QStringLiteral("PL_MODALITY"), QStringLiteral("*"));
    for (const auto &m : modalities) {
        rows->Append();
        rows->FieldByName(QStringLiteral("CODE"))->SetValue(QLatin1String(m[0]));
        rows->FieldByName(QStringLiteral("DESCR"))->SetValue(QLatin1String(m[1]));
        rows->Post();
    }
}

// The stock arithmetic functions made anew in one transaction; the clients
// call them with their own logins.
void SetVersion70073(TdmMedicine &dm)
{
    QStringList texts, grants;
    // All nine drops go ahead of the first creation, so while the functions are being made none of
    // the old ones is left beside a new one.
    for (const char *name : calcFunctions)
        texts << DropFunctionText(QLatin1String(name));
    for (const char *name : calcFunctions) {
        // The resource name is the function's name in lower case between a prefix and the step's
        // number: dmCalc_GetCourse is read from db_dmcalc_getcourse_70073. A function added to
        // calcFunctions needs a resource named in this way.
        texts << ResourceProcedureText(QStringLiteral("db_%1_70073").arg(QString::fromLatin1(name).toLower()));
        grants << QStringLiteral("GRANT ALL ON %1 TO public").arg(QLatin1String(name));
    }
    // The grants form a single last text, since a right can be given only on a function that
    // exists. That makes nineteen texts in all: nine drops, nine creations and the grants.
    texts << grants.join(QStringLiteral("\r\n"));
    // The texts run one by one, because SQL Server wants CREATE FUNCTION at the start of its own
    // batch. The transaction around them keeps a failing text from leaving the database with its
    // functions dropped and only some made again.
    dm.StepAccess()->InTransaction([&dm, &texts] {
        for (const QString &text : texts)
            RunThroughRIns(dm, text);
    });
}

// The profile table has to come before the field of FM_DEP that links to it. Deleting a profile
// only clears FM_DEP_PROF_ID on its departments. Existing departments start without a profile, as
// the field is optional and nothing fills it here.
void SetVersion70074(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("FM_DEP_PROF", "Профили отделений")
        .AddField("FM_DEP_PROF_ID", st::Autoinc, "R")
        .Pk("FM_DEP_PROF_ID")
        .AddField("CODE", st::String(20), "R", "Код профиля отделения")
        .AddField("LABEL", st::String(100), "R", "Профиль отделения");
    b.AlterTable("FM_DEP")
        .AddField("FM_DEP_PROF_ID", st::Integer)
        .Link("FM_DEP_PROF_ID", "FM_DEP_PROF", daSetNull, "", "Профиль отделения");
}

// The link that 70059 added is declared once more with the same target, delete rule and caption,
// this time as a change of an existing link.
void SetVersion70075(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AlterLink("TEMPLATE_ID", "TEMPLATE", daRestrict, "", "Макет");
}

// The step only makes the places that 70077 fills. The two link tables replace id lists, and the
// fields added to PL_EXCL and PL_SUBJ replace an owner id whose meaning depended on OWNER_TYPE.
// Those fields are optional because a row has one kind of owner and leaves the other field empty.
// All links cascade, so deleting a schedule also deletes its link rows and exclusions.
void SetVersion70076(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("PL_SUBJ_EXAM", "Связь таблиц Виды приема и Расписания")
        .AddField("PL_SUBJ_EXAM_ID", st::Autoinc, "R")
        .Pk("PL_SUBJ_EXAM_ID")
        .AddField("PL_SUBJ_ID", st::Integer, "R")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("PL_EXAM_ID", st::Integer, "R")
        .Link("PL_EXAM_ID", "PL_EXAM", daCascade, "", "Вид приема");
    b.CreateTable("PL_SUBJ_PARAM", "Связь таблиц Модели и Расписания")
        .AddField("PL_SUBJ_PARAM_ID", st::Autoinc, "R")
        .Pk("PL_SUBJ_PARAM_ID")
        .AddField("PL_SUBJ_ID", st::Integer, "R")
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("PL_PARAM_ID", st::Integer, "R")
        .Link("PL_PARAM_ID", "PL_PARAM", daCascade, "", "Вид приема")
        .AddField("SUBJ_ORDER", st::Integer, "R", "Порядковый номер");
    b.AlterTable("PL_EXCL")
        .AddField("PL_SUBJ_ID", st::Integer)
        .Link("PL_SUBJ_ID", "PL_SUBJ", daCascade, "", "Расписание")
        .AddField("PL_PATGR_ID", st::Integer)
        .Link("PL_PATGR_ID", "PL_PATGR", daCascade, "", "Группа пациентов");
    b.AlterTable("PL_SUBJ")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daCascade, "", "Пользователь")
        .AddField("PL_SALLE_ID", st::Integer)
        .Link("PL_SALLE_ID", "PL_SALLE", daCascade, "", "Место групповых занятий");
}

// The new scheduling links filled from the owner fields and the id lists,
// one pass per table.
void SetVersion70077(TdmMedicine &dm)
{
    // The metadata is loaded first because the passes below open caches on tables and fields that
    // 70076 has only just made.
    dm.StepAccess()->LoadMetadata();
    // The existing keys are gathered before any row is written. The new fields carry foreign keys,
    // and an old owner id may point to a row that is gone; eachRowPosted catches no error, so one
    // such id would otherwise stop the step.
    const QSet<int> groups = tableKeys(dm, QStringLiteral("PL_PATGR"));
    const QSet<int> subjects = tableKeys(dm, QStringLiteral("PL_SUBJ"));
    const QSet<int> rooms = tableKeys(dm, QStringLiteral("PL_SALLE"));
    const QSet<int> doctors = tableKeys(dm, QStringLiteral("MEDECINS"));
    // The null test must come first: a null read as an integer would look like an ordinary number,
    // and the sets may hold 0 because they start at -1.
    const auto owner = [](TDBCache &c, const char *field, const QSet<int> &keys) {
        TField *f = c.FieldByName(QLatin1String(field));
        return !f->IsNull() && keys.contains(f->AsInteger());
    };
    eachRowPosted(dm, QStringLiteral("PL_EXCL"), QStringLiteral("OWNER_ID,OWNER_TYPE,PL_PATGR_ID,PL_SUBJ_ID"),
                  [&](TDBCache &c) {
                      const QVariant id = c.FieldByName(QStringLiteral("OWNER_ID"))->Value();
                      // In PL_EXCL an OWNER_TYPE of 1 means a patient group and any other value a
                      // schedule. A row with type 1 and owner 5 gets PL_PATGR_ID 5 if group 5
                      // exists; if it does not, both new fields stay empty, and schedule 5 is not
                      // tried instead.
                      const bool group = c.FieldByName(QStringLiteral("OWNER_TYPE"))->AsInteger() == 1;
                      if (group && owner(c, "OWNER_ID", groups))
                          c.FieldByName(QStringLiteral("PL_PATGR_ID"))->SetValue(id);
                      else if (!group && owner(c, "OWNER_ID", subjects))
                          c.FieldByName(QStringLiteral("PL_SUBJ_ID"))->SetValue(id);
                  });
    eachRowPosted(dm, QStringLiteral("PL_SUBJ"), QStringLiteral("OWNER_ID,OWNER_TYPE,MEDECINS_ID,PL_SALLE_ID"),
                  [&](TDBCache &c) {
                      const QVariant id = c.FieldByName(QStringLiteral("OWNER_ID"))->Value();
                      // PL_SUBJ uses its own type numbers: 2 stands for a user and 3 for a
                      // PL_SALLE row. A schedule of any other type, or one whose owner no longer
                      // exists, keeps both new fields empty.
                      const int type = c.FieldByName(QStringLiteral("OWNER_TYPE"))->AsInteger();
                      if (type == 2 && owner(c, "OWNER_ID", doctors))
                          c.FieldByName(QStringLiteral("MEDECINS_ID"))->SetValue(id);
                      else if (type == 3 && owner(c, "OWNER_ID", rooms))
                          c.FieldByName(QStringLiteral("PL_SALLE_ID"))->SetValue(id);
                  });
    // An empty order field turns the numbering off for examinations, whose link table has no such
    // column. For models the order is required: PL_SUBJ_PARAM declares SUBJ_ORDER with the R flag.
    linkFromIdLists(dm, QStringLiteral("PL_EXAM"), QStringLiteral("MEDSEL_IDS"), QStringLiteral("PL_SUBJ_EXAM"),
                    QString());
    linkFromIdLists(dm, QStringLiteral("PL_PARAM"), QStringLiteral("MEDECIN_IDS"), QStringLiteral("PL_SUBJ_PARAM"),
                    QStringLiteral("SUBJ_ORDER"));
}

// This step destroys what 70077 reads, so it may run only after that step has succeeded;
// afterwards the links cannot be derived again. OWNER_TYPE of PL_SUBJ is not dropped, and PL_EXCL
// loses only an index here.
void SetVersion70078(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("PL_EXAM").DropField("MEDSEL_IDS", st::Memo);
    b.AlterTable("PL_PARAM").DropField("MEDECIN_IDS", st::Memo);
    b.AlterTable("PL_SUBJ").DropField("OWNER_ID");
    b.AlterTable("PL_EXCL").DropIdx("idx_PL_EXCL_OWNER_ID_TYPE");
}

// The removal of a field OWNER_ID is declared without a table; a
// description without a table name is passed over, so the step records its
// number and changes nothing (PL_EXCL.OWNER_ID stays).
void SetVersion70079(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    TTableBuilder(dm).AlterTable(QString()).DropField("OWNER_ID");
}

void SetVersion70080(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PL_DAY")
        .AddField("INTERVAL_WORK", st::Integer, "", "Дней работает")
        .AddField("INTERVAL_OFF", st::Integer, "", "Дней отдыхает")
        .AddField("INTERVAL_STARTFROM", st::DateTime, "", "Отсчет с даты");
}

// The field's name differs from the key it refers to, so the link names FM_ORG_ID as its last
// argument; the other links of this file join fields named like the key of their target. Deleting
// the organisation clears the field and keeps the invoice.
void SetVersion70081(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_INVOICE")
        .AddField("FM_ORG_CREATE_ID", st::Integer, "", "Организация, в которой создали счет")
        .Link("FM_ORG_CREATE_ID", "FM_ORG", daSetNull, "", QString(), "FM_ORG_ID");
}

// LookupLines pairs codes and captions by position, so Y reads as a made-up bed and N as one that
// is not. The field is optional, and existing beds get their value from 70083.
void SetVersion70082(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_BED", "Койки")
        .AddField("READY", st::String(1), "", "Койка убрана", LookupLines("Y,N", "\"Койка убрана\",\"Койка не убрана\""));
}

// Every bed starts as ready, whether or not it is occupied. The update has no condition, so it
// belongs before 70084, whose triggers begin to change the readiness; run later, it would
// overwrite what they had recorded.
void SetVersion70083(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({QStringLiteral("update HO_BED set READY = 'Y'")}, TOnOracle::MssqlOnly);
}

// A reservation that becomes current takes the readiness from the beds of
// its places.
void SetVersion70084(TdmMedicine &dm)
{
    const QString table = QStringLiteral("HO_RESERV");
    TTableBuilder(dm)
        .AlterTable(table)
        .TriggerLines(tpInsertBody, storedPartWith(dm, table, "INSERT_BODY", "db_ho_reserv_70084_body"))
        .TriggerLines(tpUpdateBody, storedPartWith(dm, table, "UPDATE_BODY", "db_ho_reserv_70084_body"));
}

// A new reserved place takes its bed's room class and place type.
void SetVersion70085(TdmMedicine &dm)
{
    // Only the insert part is extended. A place that already exists, or one changed later, is not
    // touched by the added lines.
    const QString table = QStringLiteral("HO_RESDET_BEDS");
    TTableBuilder(dm).AlterTable(table).TriggerLines(
        tpInsertBody, storedPartWith(dm, table, "INSERT_BODY", "db_ho_resdet_beds_70085_insert_body"));
}

void SetVersion70086(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_COMING_PERIODS").AddField("ARCHIVE", st::Logical, "", "Архивный", archiveFlag);
}

void SetVersion70087(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DM_MEDS_WRITEOFF_TEMP").AddField("SP_ID", st::Integer, "", "ID процесса");
}

// The quality control of the laboratory.
void SetVersion70088(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Here and in the other lookups of this step, codes and captions are matched by position: D is
    // the ordered state, B the collected material, and so on to C, the finished one. A code added
    // to one list needs its caption at the same place in the other.
    b.AlterTable("PATDIREC").AlterField(
        "STATE", st::String(1), "", "Состояние направления",
        LookupLines("D,B,L,A,R,C", "\"Заказано\",\"Биоматериал забран\",\"Доставлено в лабораторию\",\"Загружено в "
                              "анализатор\",\"Получено от анализатора\",\"Завершено\""));
    b.AlterTable("IMPDATA").AddField("MSG_TYPE", st::String(1), "", "Тип сообщения",
                                     LookupLines("D,C,S", "\"Данные\",\"Контроль\",\"Справочник\""));
    b.AlterTable("DS_RESTESTS").AddField("RES_TYPE", st::String(1), "", "Тип данного",
                                         LookupLines("D,C", "\"Данные\",\"Контроль\""));
    // From here the tables stand in the order of their links, each after the tables it refers to:
    // material type, material, certified values, then measurements and series. The links between
    // them are restricting, so rows must be deleted the other way round, a series' values before
    // the series.
    b.CreateTable("LAB_QC_CMTYPE", "Типы контрольных материалов")
        .AddField("LAB_QC_CMTYPE_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(150), "R", "Наименование типа контрольного материала")
        .AddField("CMRANGE", st::String(1), "R", "Диапазон значений",
                  LookupLines("N,P", "\"Нормальный\",\"Патологический\""))
        .Pk("LAB_QC_CMTYPE_ID");
    b.CreateTable("LAB_QC_CM", "Контрольные материалы")
        .AddField("LAB_QC_CM_ID", st::Autoinc, "R")
        .AddField("LAB_QC_CMTYPE_ID", st::Integer, "R", "Тип контрольного материала")
        .AddField("LABEL", st::String(150), "R", "Название контрольного материала (маркировка производителя)")
        .AddField("CMTYPE", st::Integer, "", "Тип материала")
        .AddField("DM_MANUF_ID", st::Integer, "", "Производитель")
        .AddField("LOTNUM", st::Integer, "R", "Номер партии")
        .AddField("EXP_DATE", st::DateTime, "R", "Срок годности")
        .AddField("KEYCODE", st::String(50), "", "Код контрольного материала")
        .Pk("LAB_QC_CM_ID")
        .Link("LAB_QC_CMTYPE_ID", "LAB_QC_CMTYPE", daRestrict)
        .Link("DM_MANUF_ID", "DM_MANUF", daRestrict);
    b.CreateTable("LAB_QC_CMMETHODS", "Аттестованные значения контрольных материалов")
        .AddField("LAB_QC_CMMETHODS_ID", st::Autoinc, "R")
        .AddField("LAB_QC_CM_ID", st::Integer, "R", "Тип контрольного материала")
        .AddField("LAB_METHODS_ID", st::Integer, "R", "Методика")
        .AddField("CODE", st::String(20), "R", "Код биоматериала для контрольного материала")
        .AddField("Xa", st::Numeric(8, 3), "", "Среднее отклонение (Xa)")
        .AddField("Sa", st::Numeric(8, 3), "", "Среднеквадратичное отклонение (Sa)")
        .Pk("LAB_QC_CMMETHODS_ID")
        .Link("LAB_QC_CM_ID", "LAB_QC_CM", daRestrict)
        .Link("LAB_METHODS_ID", "LAB_METHODS", daRestrict);
    // LAB_MRES stands between the raw results in DS_RESTESTS and the quality control. The three
    // value tables LAB_QC_MSVALS, LAB_QC_ISVALS and LAB_QC_CSVALS refer to its rows and not to
    // DS_RESTESTS, and DELETED lets a row be marked while they still point to it.
    b.CreateTable("LAB_MRES", "Результаты методик")
        .AddField("LAB_MRES_ID", st::Autoinc, "R")
        .AddField("DS_RESTESTS_ID", st::Integer, "R", "Результат измерения")
        .AddField("DELETED", st::Logical, "", "Признак удаления")
        .AddField("SHORT_COMMENT", st::String(255), "", "Комментарий")
        .Pk("LAB_MRES_ID")
        .Link("DS_RESTESTS_ID", "DS_RESTESTS", daRestrict, "", "Результат методики");
    // One caption serves the user link of three tables: the assessment series here and the two
    // series tables made in the loop below.
    const char *assessor = "Пользователь, выполняющий оценку сходимости методики";
    b.CreateTable("LAB_QC_MSERIES", "Оценочные серии (Стадия 1, Оценка сходимости методики)")
        .AddField("LAB_QC_MSERIES_ID", st::Autoinc, "R")
        .AddField("LAB_METHODS_ID", st::Integer, "R", "Методика")
        .AddField("LAB_QC_CM_ID", st::Integer, "R", "Контрольный материал")
        .AddField("MEDECINS_ID", st::Integer, "R", "Исполнитель")
        .AddField("SDATE", st::Date, "", "Дата проведения оценки методики")
        .AddField("CV", st::Numeric(10, 5), "", "Коэффициент вариации")
        .AddField("STATE", st::Integer, "R", "Состояние оценки сходимости методики",
                  LookupLines("0,1,2,3,4,5,6,7",
                         "\"Рабочая серия (НОРМА)\",\"Серия завершена (НЕ НОРМА)\",\"Рабочая серия (НОРМА)\",\"Серия "
                         "завершена (НЕ НОРМА)\",\"Архив: рабочая серия (методика не в норме)\",\"Архив: серия "
                         "завершена (меметодка не в норме)\",\"Архив: рабочая серия (методика в норме)\",\"Архив: "
                         "серия завершена (методика в норме)\""))
        .Pk("LAB_QC_MSERIES_ID")
        .Link("LAB_METHODS_ID", "LAB_METHODS", daRestrict)
        .Link("LAB_QC_CM_ID", "LAB_QC_CM", daRestrict)
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", QString::fromUtf8(assessor));
    b.CreateTable("LAB_QC_MSVALS", "Данные оценочных серий")
        .AddField("LAB_QC_MSVALS_ID", st::Autoinc, "R")
        .AddField("LAB_QC_MSERIES_ID", st::Integer, "R", "Оценочная серия")
        .AddField("LAB_MRES_ID", st::Integer, "R", "Измерения")
        .Pk("LAB_QC_MSVALS_ID")
        .Link("LAB_QC_MSERIES_ID", "LAB_QC_MSERIES", daRestrict)
        .Link("LAB_MRES_ID", "LAB_MRES", daRestrict);
    // Control and setup series have the same columns, so one declaration makes both tables, with
    // the key named after the table. A change in the loop affects both; a column needed by only
    // one of them must be added outside it.
    const struct
    {
        const char *table, *caption;
    } series[] = {{"LAB_QC_CSERIES", "Контрольные серии"}, {"LAB_QC_ISERIES", "Установочные серии"}};
    for (const auto &s : series)
        b.CreateTable(QLatin1String(s.table), QString::fromUtf8(s.caption))
            .AddField(QLatin1String(s.table) + QStringLiteral("_ID"), st::Autoinc, "R")
            .AddField("LAB_METHODS_ID", st::Integer, "R", "Методика")
            .AddField("SDATE", st::DateTime, "R", "Дата начала контрольной серии")
            .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь, контролирующий методику")
            .AddField("CSTYPE", st::String(1), "R", "Тип контрольной серии",
                      LookupLines("2", "\"По двум контрольным материалам (приказ МЗ РФ №220)\""))
            .AddField("STATE", st::Integer, "R", "Статус серии",
                      LookupLines("0,1,2,3,4,5,6,7",
                             "\"Рабочая серия (НЕ НОРМА)\",\"Серия завершена (НЕ НОРМА)\",\"Рабочая серия "
                             "(НОРМА)\",\"Серия завершена (НОРМА)\",\"Архив: рабочая серия (НЕ НОРМА)\",\"Архив: "
                             "серия завершена (НЕ НОРМА)\",\"Архив: рабочая серия (НОРМА)\",\"Архив: серия "
                             "завершена (НОРМА)\""))
            .Pk(QLatin1String(s.table) + QStringLiteral("_ID"))
            .Link("LAB_METHODS_ID", "LAB_METHODS", daRestrict)
            .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", QString::fromUtf8(assessor));
    // Each row puts one control material into a series. Both series fields are optional, so a row
    // can belong to a control series, to a setup series or to both. The values of either kind hang
    // on this row and not on the series: LAB_QC_ISVALS and LAB_QC_CSVALS both reach their series
    // through LAB_QC_CMSERIES_ID.
    b.CreateTable("LAB_QC_CMSERIES", "Контрольные материалы в контрольных сериях")
        .AddField("LAB_QC_CMSERIES_ID", st::Autoinc, "R")
        .AddField("LAB_QC_CSERIES_ID", st::Integer, "", "Контрольная серия")
        .AddField("LAB_QC_ISERIES_ID", st::Integer, "", "Установочная серия")
        .AddField("LAB_QC_CM_ID", st::Integer, "R", "Контрольная материал")
        .AddField("CMNUM", st::Integer, "R", "Номер контрольного материала")
        .AddField("I_STATE", st::Integer, "", "Статус установочной серии")
        .AddField("STATE", st::String(1), "R", "Статус контрольного материала",
                  LookupLines("I,C,N,A", "\"Установочная серия\",\"Текущий контроль\",\"Вводимый контрольный "
                                    "материал\",\"Архивный контрольный материал\""))
        .Pk("LAB_QC_CMSERIES_ID")
        .Link("LAB_QC_CSERIES_ID", "LAB_QC_CSERIES", daRestrict)
        .Link("LAB_QC_ISERIES_ID", "LAB_QC_ISERIES", daRestrict)
        .Link("LAB_QC_CM_ID", "LAB_QC_CM", daRestrict, "", "Контрольный материал");
    b.CreateTable("LAB_QC_ISVALS", "Данные установочных серий")
        .AddField("LAB_QC_ISVALS_ID", st::Autoinc, "R")
        .AddField("LAB_QC_CMSERIES_ID", st::Integer, "R", "Контрольный материал в установочной серии")
        .AddField("LAB_MRES_ID", st::Integer, "R", "Измерения")
        .Pk("LAB_QC_ISVALS_ID")
        .Link("LAB_QC_CMSERIES_ID", "LAB_QC_CMSERIES", daRestrict)
        .Link("LAB_MRES_ID", "LAB_MRES", daRestrict);
    b.CreateTable("LAB_QC_CSVALS", "Данные оперативного контроля")
        .AddField("LAB_QC_CSVALS_ID", st::Autoinc, "R")
        .AddField("LAB_QC_CMSERIES_ID", st::Integer, "R", "Оценочная серия")
        .AddField("LAB_MRES_ID", st::Integer, "R", "Измерения")
        .AddField("SER_NO", st::Integer, "", "Номер серии")
        .AddField("CONTROL_RULE", st::String(7), "", "Контрольное правило")
        .Pk("LAB_QC_CSVALS_ID")
        .Link("LAB_QC_CMSERIES_ID", "LAB_QC_CMSERIES", daRestrict, "", "Контрольный материал в контрольной серии")
        .Link("LAB_MRES_ID", "LAB_MRES", daRestrict);
}

// The quality-control tables take the method of a biological material in
// place of the method: for each, the old field goes in one declaration and
// the new one comes in the next.
void SetVersion70089(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("LAB_METHODBIO")
        .AddField("LAB_PARAMS_ID", st::Integer, "", "Аналит")
        .Link("LAB_PARAMS_ID", "LAB_PARAMS", daRestrict);
    // The lambda adds the same required field and link to whichever table it is given, and it
    // works on the builder b of this step.
    const auto methodBio = [&b](const char *table) {
        b.AlterTable(QLatin1String(table))
            .AddField("LAB_METHODBIO_ID", st::Integer, "R", "Методика для биоматериалов")
            .Link("LAB_METHODBIO_ID", "LAB_METHODBIO", daRestrict);
    };
    // These are the four tables that 70088 created with LAB_METHODS_ID. Nothing is copied from the
    // old field to the new one, so a link to a method made before this step is not carried over.
    for (const char *table : {"LAB_QC_CMMETHODS", "LAB_QC_CSERIES", "LAB_QC_ISERIES", "LAB_QC_MSERIES"}) {
        b.AlterTable(QLatin1String(table)).DropField("LAB_METHODS_ID", st::Integer);
        methodBio(table);
    }
    // LAB_MRES had no method field until now, so it only gains the new one and has nothing to
    // drop.
    methodBio("LAB_MRES");
}

// The 27 analytes with their fixed keys, in one batch: a key already taken
// fails the batch and the step.
void SetVersion70090(TdmMedicine &dm)
{
    QStringList lines;
    for (const TAnalyte &a : analytes)
        lines << QStringLiteral("insert into LAB_PARAMS (LAB_PARAMS_ID, ATYPE, LABEL, SHORT_LABEL, CODE, CV10, CV20, "
                                "B10, B20) values (%1, 1, %2, %3, %4, %5, %6, %7, %8)")
                     .arg(QString::number(a.Id), SqlStr(QString::fromUtf8(a.Label)),
                          SqlStr(QString::fromUtf8(a.ShortLabel)), SqlStr(QLatin1String(a.Code)),
                          QLatin1String(a.Cv10), QLatin1String(a.Cv20), QLatin1String(a.B10), QLatin1String(a.B20));
    dm.StepAccess()->InTransaction([&dm, &lines] { RunThroughRIns(dm, lines.join(QStringLiteral("\r\n"))); });
}

void SetVersion70091(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("LAB_METHODS")
        .AddField("STATUS", st::Integer, "", "Статус методики", LookupLines("0,1", "\"Не активна\",\"Активна\""))
        .AddField("SCALE", st::Numeric(20, 6), "", "Коэффициент пересчета");
}

// The descriptions name only a table and its caption, with no field, index or link, so the step
// concerns the captions of the four tables alone.
void SetVersion70092(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("HO_BED", "Койки");
    b.AlterTable("HO_ROOM", "Палаты");
    b.AlterTable("HO_BED_TYPE", "Профили коек");
    b.AlterTable("HO_BEDS_SERV", "Стоимость пребывания");
}

// Unlike the profile link of 70074, this one restricts: a department named by a reservation cannot
// be deleted. The field is optional, and reservations made earlier stay without a department.
void SetVersion70093(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_RESERV")
        .AddField("FM_DEP_ID", st::Integer)
        .Link("FM_DEP_ID", "FM_DEP", daRestrict, "", "Отделение");
}

// The table starts empty and is filled by 70095, which writes the names trimmed and in upper case.
// They must fit the 60 characters of TABLE_NAME.
void SetVersion70094(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("EDITOR_TABLES", "Таблицы ЭМК")
        .AddField("EDITOR_TABLES_ID", st::Autoinc, "R")
        .Pk("EDITOR_TABLES_ID")
        .AddField("TABLE_NAME", st::String(60), "R", "Имя таблицы")
        .Idx("idx_TABLE_NAME", "TABLE_NAME");
}

// The procedure that tells which patient tables hold a patient's rows, and
// the list of patient tables from the DataBases section of EDITOR.INI:
// the tables that open and have PATIENTS_ID, the patient and record tables
// aside.  The clients call the procedure with their own logins.
void SetVersion70095(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // Drop, creation and grant go out as three separate texts: SQL Server requires CREATE
    // PROCEDURE to be the first statement of its batch, and dropping the procedure takes its
    // earlier rights with it, so they are granted again.
    RunThroughRIns(dm, DropProcedureText(QStringLiteral("GetFilledPatientTables")));
    RunThroughRIns(dm, ResourceProcedureText("db_getfilledpatienttables_70095"));
    RunThroughRIns(dm, QStringLiteral("grant all on GetFilledPatientTables to public"));
    // The list is built from nothing on each run, so names that have left EDITOR.INI do not linger
    // and no name is entered twice by a repeat.
    access->ExecSQL(QStringLiteral("delete from EDITOR_TABLES"));
    std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI"));
    // Without the file the step still succeeds. The procedure is in place by then, but the list
    // has been emptied and stays empty.
    if (!editor)
        return;
    TStringList keys;
    // ReadSection returns the names of the keys and not their values, so the table names are what
    // stands to the left of the equals signs.
    editor->ReadSection(QStringLiteral("DataBases"), &keys);
    TLightQuery insert;
    insert.SetAccess(access);
    insert.MacroCheck = false;
    insert.SetSQL(QStringLiteral("insert into EDITOR_TABLES (EDITOR_TABLES_ID, TABLE_NAME) values (:ID, :NAME)"));
    QSet<QString> listed;
    for (const QString &key : keys.ToStringList()) {
        // Names are compared after trimming and in upper case, so "patdirec" and " PATDIREC" count
        // as one table and give one row.
        const QString name = key.trimmed().toUpper();
        if (name.isEmpty() || name == QLatin1String("PATIENTS") || name == QLatin1String("MOTCONSU") ||
            listed.contains(name))
            continue;
        bool patientTable = false;
        try {
            // The condition 1 = 0 selects no rows, so the probe costs little on a large table and
            // still returns its columns. An entry that names no readable table makes the open
            // fail; it is then skipped and the loop goes on with the next key.
            std::unique_ptr<TLightQuery> probe =
                OpenQuery(access, QStringLiteral("select * from %1 where 1 = 0").arg(SqlName(name)));
            patientTable = probe->FindField(QStringLiteral("PATIENTS_ID")) != nullptr;
        } catch (const Exception &) {
            continue;
        }
        if (!patientTable)
            continue;
        // A key is taken from GetID only once the table has passed all tests, so skipped entries
        // use up no numbers.
        insert.ParamByName(QStringLiteral("ID"))->SetAsInteger(access->GetID(QStringLiteral("EDITOR_TABLES")));
        insert.ParamByName(QStringLiteral("NAME"))->SetAsString(name);
        insert.ExecSQL();
        // The name is remembered only after its insert has succeeded, so the set holds exactly the
        // tables entered in this run.
        listed.insert(name);
    }
}

void SetVersion70096(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("EXAMENS").AddField("ExamenControlExpr", st::Memo, "",
                                                     "Контроль сохранения данных на форме");
}

void SetVersion70097(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("LAB_METHODS").AddField("EXT_SERV_CODE", st::String(30), "", "Код внешней услуги");
}

void SetVersion70098(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_BED_TYPE").AddField("DEF_DAYCOUNT", st::Integer, "",
                                                         "Длительность брони по умолчанию");
}

// The table is created empty and 70100 fills it from the doctors' own texts. CODE is declared
// shorter than NAME, 64 characters against 255, though that step writes the same text to both.
void SetVersion70099(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("SPECIALISATION")
        .AddField("SPECIALISATION_ID", st::Autoinc, "R")
        .Pk("SPECIALISATION_ID")
        .AddField("CODE", st::String(64), "", "Код специальности")
        .AddField("NAME", st::String(255), "", "Наименование специальности");
}

// One specialisation per distinct value of the doctors' (trimmed, lower
// case), the values as parameters.
void SetVersion70100(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    // Trimming and lower case are applied before distinct, so " Surgeon" and "surgeon" give one
    // row, stored as "surgeon". Null and blank values are left out. The doctors' rows are only
    // read: they keep their text, and the step sets no reference from them to the new table.
    const TStepRows values =
        OpenRows(dm, QStringLiteral("select distinct Lower(RTrim(LTrim(SPECIALISATION))) spec from medecins where "
                                    "SPECIALISATION is not null and RTrim(LTrim(SPECIALISATION))<>''"));
    if (values.IsEmpty())
        return;
    TLightQuery insert;
    insert.SetAccess(access);
    insert.MacroCheck = false;
    insert.SetSQL(QStringLiteral("insert into SPECIALISATION (SPECIALISATION_ID, CODE, NAME) values (:ID, :CODE, "
                                 ":NAME)"));
    // The one prepared insert is used for all values, with its three parameters set afresh in each
    // round. Binding the value means that an apostrophe in a specialisation needs no escaping.
    for (int i = 0; i < values.Count(); ++i) {
        const QString value = values.Value(i, QStringLiteral("SPEC")).toString();
        insert.ParamByName(QStringLiteral("ID"))->SetAsInteger(access->GetID(QStringLiteral("SPECIALISATION")));
        insert.ParamByName(QStringLiteral("CODE"))->SetAsString(value);
        insert.ParamByName(QStringLiteral("NAME"))->SetAsString(value);
        insert.ExecSQL();
    }
}

// 70095 runs only where the other series' 67086 did not make the list.
const TStepEntry Entries[] = {
    {"SetVersion70051", &SetVersion70051}, {"SetVersion70052", &SetVersion70052},
    {"SetVersion70053", &SetVersion70053, {67064}}, {"SetVersion70054", &SetVersion70054},
    {"SetVersion70055", &SetVersion70055, {67065}}, {"SetVersion70056", &SetVersion70056, {67066}},
    {"SetVersion70057", &SetVersion70057, {67067}}, {"SetVersion70058", &SetVersion70058, {67076}},
    {"SetVersion70059", &SetVersion70059}, {"SetVersion70060", &SetVersion70060, {67518}},
    {"SetVersion70061", &SetVersion70061, {67519}}, {"SetVersion70062", &SetVersion70062, {67520}},
    {"SetVersion70063", &SetVersion70063, {65180, 67089}}, {"SetVersion70064", &SetVersion70064, {67077}},
    {"SetVersion70065", &SetVersion70065}, {"SetVersion70066", &SetVersion70066},
    {"SetVersion70067", &SetVersion70067, {65183}}, {"SetVersion70068", &SetVersion70068, {65181, 67091}},
    {"SetVersion70069", &SetVersion70069}, {"SetVersion70070", &SetVersion70070},
    {"SetVersion70071", &SetVersion70071, {65171, 67073}}, {"SetVersion70072", &SetVersion70072, {65172, 67074}},
    {"SetVersion70073", &SetVersion70073}, {"SetVersion70074", &SetVersion70074, {67071}},
    {"SetVersion70075", &SetVersion70075}, {"SetVersion70076", &SetVersion70076},
    {"SetVersion70077", &SetVersion70077}, {"SetVersion70078", &SetVersion70078},
    {"SetVersion70079", &SetVersion70079}, {"SetVersion70080", &SetVersion70080, {67075}},
    {"SetVersion70081", &SetVersion70081, {67521}}, {"SetVersion70082", &SetVersion70082, {67078}},
    {"SetVersion70083", &SetVersion70083, {67079}}, {"SetVersion70084", &SetVersion70084, {67080}},
    {"SetVersion70085", &SetVersion70085}, {"SetVersion70086", &SetVersion70086, {67081}},
    {"SetVersion70087", &SetVersion70087, {67104}}, {"SetVersion70088", &SetVersion70088, {65175, 67082}},
    {"SetVersion70089", &SetVersion70089, {65176, 67083}}, {"SetVersion70090", &SetVersion70090, {65177, 67084}},
    {"SetVersion70091", &SetVersion70091, {65174, 67561}}, {"SetVersion70092", &SetVersion70092, {67539}},
    {"SetVersion70093", &SetVersion70093, {67093}}, {"SetVersion70094", &SetVersion70094, {67085}},
    {"SetVersion70095", &SetVersion70095, {67086}}, {"SetVersion70096", &SetVersion70096},
    {"SetVersion70097", &SetVersion70097, {65178, 67087}}, {"SetVersion70098", &SetVersion70098, {67094}},
    {"SetVersion70099", &SetVersion70099}, {"SetVersion70100", &SetVersion70100},
};

} // namespace steps_70051_cpp

// A const object at file scope is visible only inside its own source file in C++; extern makes
// this table reachable from other files. It is the only name defined outside the namespace here,
// so a new step takes effect only through an entry in Entries.
extern const TStepTable Steps70051 = CarryingStepTable("steps_70051.cpp", steps_70051_cpp::Entries);
