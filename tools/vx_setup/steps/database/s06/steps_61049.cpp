// The DATABASE steps from 61049 on: the schedule entry types a user may
// book, editors of attached documents, indexes of the medical record,
// direction and bill tables, the branch and period of an invoice, the
// standard colours, the trace index of the kernel, hospital beds, rooms and
// reservations, image identifiers, the keys and main indexes of the patient
// data tables, four schedule rights, the captions of the audit columns and
// the page parameters of templates.
#include "tools/vx_setup/steps/database/s06/steps_61049.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rtvalues.h"
#include "orv_lib/rights/rtdomainschema.h"

#include <memory>

namespace steps_61049_cpp {

// ------------------------------------------------------------ helpers

// Every row of a table (keys 0 to 2147483647), ordered by its key.
std::unique_ptr<TDBCache> loadAll(TdmMedicine &dm, const QString &table, const QString &fields)
{
    // The caller owns the cache. The rows are a snapshot taken now, so rows that other code adds
    // later do not show in it.
    std::unique_ptr<TDBCache> cache = TStepHelpers::LoadWholeTable(dm.DBR(), table, fields);
    // Rows come in key order, and 61071 relies on this single-column index when it looks up a
    // role, or the row just posted, with FindKey and one id.
    cache->SetIndexFieldNames(table + QStringLiteral("_ID"));
    return cache;
}

// The patient data tables of the reloaded metadata, in its order: neither
// derived nor views, the upper-cased name beginning with "DATA" (and
// MOTCONSU when asked).
QList<const TTableProps *> patientDataTables(TdmMedicine &dm, bool withMotconsu)
{
    // The list holds pointers into the metadata, not copies, so a caller must finish with it
    // before the metadata is loaded again.
    QList<const TTableProps *> tables;
    for (const TTableProps *t : OwnTables(dm)) {
        // Only the comparison uses upper case: a table "Data_Lab" passes as "DATA_LAB", but the
        // list hands on the properties with the name as stored.
        const QString name = t->TableName.toUpper();
        if (name.startsWith(QLatin1String("DATA")) || (withMotconsu && name == QLatin1String("MOTCONSU")))
            tables << t;
    }
    return tables;
}

bool hasField(const TTableProps *t, const char *field) { return t->FindField(QLatin1String(field)) != nullptr; }

// ------------------------------------------------------------ routines

// A colour of the directory FM_COLOR under its code, unless the code is
// there already.
void AddColor(TdmMedicine &dm, const QString &code, const QString &caption, int colour)
{
    std::unique_ptr<TDBCache> colours = NewCache(dm);
    // The load is restricted to rows with this code, so an empty cache means the code is free. The
    // same cache then takes the new row.
    colours->LoadKey(QStringLiteral("FM_COLOR"), QStringLiteral("CODE"), {code},
                     QStringLiteral("FM_COLOR_ID,CODE,LABEL,COLOR"));
    // An existing row keeps its caption and colour even where they differ from the arguments. This
    // makes the step repeatable: after a run that stopped halfway, the codes already stored are
    // skipped and the rest are added.
    if (!colours->IsEmpty())
        return;
    colours->Append();
    // The key is drawn only after the check, so a code that is already present uses up no number.
    colours->FieldByName(QStringLiteral("FM_COLOR_ID"))->SetValue(dm.StepAccess()->GetID(QStringLiteral("FM_COLOR")));
    colours->FieldByName(QStringLiteral("CODE"))->SetValue(code);
    colours->FieldByName(QStringLiteral("LABEL"))->SetValue(caption);
    colours->FieldByName(QStringLiteral("COLOR"))->SetValue(colour);
    colours->Post();
}

// TInd anew with the indexes of a table: the primary key constraint's first
// (named "PRIMARY KEY"), then the other indexes in their order, statistics
// left out.
void LoadTableIndexes(TdmMedicine &dm, const QString &table)
{
    TDBAccess *access = dm.StepAccess();
    // TInd belongs to the data module and is shared: each call discards the rows of the table
    // before. A caller must therefore finish with one table's indexes before it loads the next.
    dm.ResetTInd();
    TOrvClientDataSet *ind = dm.TInd;
    struct TEntry
    {
        int indid, keycnt, status;
        QString name;
    };
    // The catalogue rows are copied into a list first, so that the query on sysindexes is closed
    // before keyColumns sends its own queries over the same connection.
    QList<TEntry> entries;
    {
        TLightQuery q;
        q.SetAccess(access);
        // In SQL Server's sysindexes, indid 0 stands for a table without a clustered index and 255
        // for its text and image data. Neither is an index, hence the bounds on both sides.
        q.SetSQL(QStringLiteral("select indid, name, keycnt,status from sysindexes where id = object_id(%1) and "
                                "indid > 0 and indid < 255 order by indid")
                     .arg(SqlStr(table)));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            entries << TEntry{q.FieldByName(QStringLiteral("indid"))->AsInteger(),
                              q.FieldByName(QStringLiteral("keycnt"))->AsInteger(),
                              q.FieldByName(QStringLiteral("status"))->AsInteger(),
                              q.FieldByName(QStringLiteral("name"))->AsString().trimmed()};
        q.Close();
    }
    // Joins the key columns in index order with bare commas, for example "MOTCONSU_ID,N_LINE".
    // normalizeKeys compares this text as a whole, so a blank after the comma or another column
    // order would make an index count as a different one.
    const auto keyColumns = [&](const TEntry &e) {
        QStringList columns;
        TLightQuery q;
        q.SetAccess(access);
        // index_col counts key positions from 1. It gives NULL where the index has no column at
        // that position, and the list ends there even if keycnt is larger.
        for (int n = 1; n <= e.keycnt; ++n) {
            q.SetSQL(QStringLiteral("select index_col(%1, %2, %3) col_name")
                         .arg(SqlStr(table), QString::number(e.indid), QString::number(n)));
            q.Open();
            const QString column = q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("col_name"))->AsString().trimmed();
            q.Close();
            if (column.isEmpty())
                break;
            columns << column;
        }
        return columns.join(QLatin1Char(','));
    };
    // Fills and posts the row that the caller has just inserted or appended; it does not open one
    // itself.
    const auto fill = [&](const TEntry &e, bool primary) {
        ind->FieldByName(QStringLiteral("NAME"))->SetValue(primary ? QStringLiteral("PRIMARY KEY") : e.name);
        // Bit 2 of the status marks a unique index and bit 2048 the one behind the primary key. A
        // status of 2050 (2048 + 2) thus gives UNIQUE true and lands in the first of the two loops
        // below. The clustered index is the one with indid 1.
        ind->FieldByName(QStringLiteral("UNIQUE"))->SetValue((e.status & 2) != 0);
        ind->FieldByName(QStringLiteral("CLASTERED"))->SetValue(e.indid == 1);
        ind->FieldByName(QStringLiteral("FIELDS"))->SetValue(keyColumns(e));
        ind->FieldByName(QStringLiteral("PK"))->SetValue(primary);
        // NEW_NAME keeps the real name for the primary key too, whose NAME is replaced by "PRIMARY
        // KEY". normalizeKeys needs it to drop the constraint.
        ind->FieldByName(QStringLiteral("NEW_NAME"))->SetValue(e.name);
        ind->Post();
    };
    for (const TEntry &e : entries)
        if (e.status & 2048) {
            // Insert puts the row before the current one, so going to the first row beforehand
            // places the primary key at the top.
            ind->First();
            ind->Insert();
            fill(e, true);
        }
    // SQL Server lists its automatic column statistics in sysindexes as well, under names with
    // _WA_Sys_. They are not indexes, and dropping them as such would fail, so they must not reach
    // TInd.
    for (const TEntry &e : entries)
        if (!(e.status & 2048) && !e.name.contains(QLatin1String("_WA_Sys_"))) {
            ind->Append();
            fill(e, false);
        }
    ind->First();
}

// Whether the current TInd row's columns touch the key columns of a patient
// data table.
bool IndexTouchesKeyColumns(TdmMedicine &dm, const QString &table)
{
    // Works on whatever row TInd stands on, so the caller must have loaded this very table and be
    // positioned on the index in question. One matching column is enough: an index on
    // "FM_BILL_ID,PATIENTS_ID" counts, one on "FM_BILL_ID" alone does not.
    const QString fields = dm.TInd->FieldByName(QStringLiteral("FIELDS"))->AsString();
    for (const QString &column : {table + QStringLiteral("_ID"), QStringLiteral("PATIENTS_ID"),
                                  QStringLiteral("MOTCONSU_ID"), QStringLiteral("DATE_CONSULTATION"),
                                  QStringLiteral("N_LINE")})
        if (fields.contains(column))
            return true;
    return false;
}

// An enumeration right one level lower (2 and above); a right unknown to
// the schema, and with ownOnly a value inherited from the role, stay.
void LowerRightLevel(const IRTValuePtr &value, bool ownOnly)
{
    // GetValue's result is passed in unchecked, so a missing value has to be caught here before
    // any call on it.
    if (!value || value->IsNull())
        return;
    // An inherited value follows the role, whose own profile is lowered separately. Setting it
    // here as well would write a level into the user's profile that was never stored there.
    if (ownOnly && !value->IsOwn())
        return;
    // Level 3 becomes 2 and 2 becomes 1, while 1 and 0 stay. The lowest level above 0 is therefore
    // kept, and no right is switched off by this routine.
    const quint8 level = value->AsEnum();
    if (level >= 2)
        value->SetAsEnum(quint8(level - 1));
}

// The custom lines of the audit columns, in the data module's list.
void FillAuditCustomLines(TdmMedicine &dm)
{
    // The list is shared by the data module, so it is emptied first; otherwise each call would
    // append the same three lines again.
    dm.StepCustom->Clear();
    dm.StepCustom->Add(QStringLiteral("System=T"));
    dm.StepCustom->Add(QStringLiteral("CanModify=F"));
    dm.StepCustom->Add(QStringLiteral("IsVisible=F"));
}

// The link of the table's metadata from field to master (letter case
// ignored), or none.
const TLinkInfo *FindTableLink(const TTableProps *table, const QString &field, const QString &master)
{
    // Both lists are searched with the same test on child, parent and field, so it does not matter
    // which of them holds the link. RefFields is compared as a whole: a link over several columns
    // does not match a single field.
    for (const TLinksList *list : {&table->ParentLinks, &table->ChildLinks})
        for (const TLinkInfo *l : list->Items())
            if (l->Child.compare(table->TableName, Qt::CaseInsensitive) == 0 &&
                l->Parent.compare(master, Qt::CaseInsensitive) == 0 &&
                l->RefFields.compare(field, Qt::CaseInsensitive) == 0)
                return l;
    return nullptr;
}

// The metadata of a field of the table the step works on, or none.
const TFieldProps *FindStepTableField(const TTableProps *table, const QString &field)
{
    return table->FindField(field);
}

// ------------------------------------------------------------ the steps

void SetVersion61049(TdmMedicine &dm)
{
    // Each row pairs one user with one entry type. 61050 fills the table, so it has to exist
    // before that step runs.
    TTableBuilder(dm)
        .CreateTable("MEDEXAM", "Доступные для записи виды приема в расписании")
        .AddField("MEDEXAM_ID", st::Autoinc, "R")
        .Pk("MEDEXAM_ID")
        .AddField("MEDECINS_ID", st::Integer, "R", "Пользователь")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь")
        .AddField("PL_EXAM_ID", st::Integer, "R", "Вид приема")
        .Link("PL_EXAM_ID", "PL_EXAM", daRestrict, "", "Вид приема");
}

// Every user may book every schedule entry type.  The rows go in one
// transaction, so that a failure leaves none of them.
void SetVersion61050(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // MEDEXAM was created only by the step before, so the metadata is read again before the table
    // is loaded and written through it.
    access->LoadMetadata();
    std::unique_ptr<TDBCache> booked = loadAll(dm, QStringLiteral("MEDEXAM"), QStringLiteral("*"));
    std::unique_ptr<TDBCache> users = loadAll(dm, QStringLiteral("MEDECINS"), QStringLiteral("MEDECINS_ID"));
    std::unique_ptr<TDBCache> types = loadAll(dm, QStringLiteral("PL_EXAM"), QStringLiteral("PL_EXAM_ID"));
    int added = 0;
    access->InTransaction([&] {
        // The full product of both lists: 10 users and 5 entry types give 50 rows. If either list
        // is empty, nothing is added.
        for (users->First(); !users->Eof(); users->Next())
            for (types->First(); !types->Eof(); types->Next()) {
                booked->Append();
                booked->FieldByName(QStringLiteral("MEDEXAM_ID"))->SetValue(access->GetID(QStringLiteral("MEDEXAM")));
                booked->FieldByName(QStringLiteral("MEDECINS_ID"))
                    ->SetValue(users->FieldByName(QStringLiteral("MEDECINS_ID"))->AsInteger());
                booked->FieldByName(QStringLiteral("PL_EXAM_ID"))
                    ->SetValue(types->FieldByName(QStringLiteral("PL_EXAM_ID"))->AsInteger());
                booked->Post();
                ++added;
            }
    });
    // Logging is optional, so the callback is tested first. It is called after the transaction, so
    // the count is reported only when the rows went in without an exception.
    if (dm.Log)
        dm.Log(QStringLiteral("MEDEXAM: %1 rows added (every user may book every entry type)").arg(added));
}

void SetVersion61051(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable("EDITORS", "Настройка редакторов прикрепленных документов")
        .AddField("EDITORS_ID", st::Autoinc, "R")
        .Pk("EDITORS_ID")
        .AddField("MEDECINS_ID", st::Integer, "", "Пользователь")
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь")
        .AddField("FM_DEP_ID", st::Integer, "", "Отделение")
        .Link("FM_DEP_ID", "FM_DEP", daRestrict, "", "Отделение")
        .AddField("FILE_TYPE", st::String(5), "R", "Тип файла")
        .Idx("IX_EDITORS", "MEDECINS_ID,FM_DEP_ID,FILE_TYPE", "U")
        .AddField("EDITOR_TYPE", st::String(1), "R", "Тип редактора",
                  {QStringLiteral("LookupKeys=I,E"), QStringLiteral("LookupValues=\"Внутренний\",\"Внешний\"")});
}

void SetVersion61052(TdmMedicine &dm)
{
    // One builder collects the changes of several tables. Idx and the other calls apply to the
    // table named by the latest AlterTable, so moving a line can move its index to another table.
    TTableBuilder b(dm);
    b.AlterTable("MOTCONSU").Idx("idxMEDECINS_ID", "MEDECINS_ID").Idx("idxDEP_ID", "FM_DEP_ID");
    b.AlterTable("PATDIREC")
        .Idx("idxMOTCONSU_ID", "MOTCONSU_ID")
        .Idx("idxMOTCONSU_CANCEL_ID", "MOTCONSU_CANCEL_ID")
        .Idx("idxEXAM_ID", "PL_EXAM_ID");
    b.AlterTable("DIR_ANSW").Idx("idxMOTCONSU_RESP_ID", "MOTCONSU_RESP_ID");
    // The name idxPATDIREC_ID is used again for DIR_PROF below. This works because SQL Server
    // requires index names to be unique only within one table.
    b.AlterTable("DIR_SERV").Idx("idxPATDIREC_ID", "PATDIREC_ID").Idx("idxPATIENTS_ID", "PATIENTS_ID");
    b.AlterTable("DIR_PROF").Idx("idxPATDIREC_ID", "PATDIREC_ID");
}

void SetVersion61053(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_BILL").AlterField("FM_ORG_ID", st::Integer, "R", "Филиал");
}

void SetVersion61054(TdmMedicine &dm)
{
    // The two dates are added without the R flag because existing invoices have no period yet.
    // 61055 computes it and 61056 then sets the flag, so the three steps depend on this order.
    TTableBuilder(dm)
        .AlterTable("FM_INVOICE")
        .AddField("FM_ORG_FILIAL_ID", st::Integer, "", "Филиал")
        .Link("FM_ORG_FILIAL_ID", "FM_ORG", daRestrict, "", "Филиал")
        .AddField("DATE_FROM", st::DateTime, "", "Начало периода")
        .AddField("DATE_TO", st::DateTime, "", "Окончание периода");
}

// The period of an invoice: the dates of the first and the last bill its
// payment lines pay; 0 (1900-01-01) for an invoice without any.
void SetVersion61055(TdmMedicine &dm)
{
    // A subquery correlated with the invoice being updated, going from payment lines through bill
    // lines to the bills. %1 takes the aggregate, so the same text serves both ends of the period:
    // bills of the 3rd, 10th and 21st give the 3rd through Min and the 21st through Max.
    const QString bills = QStringLiteral("(SELECT %1(B.BILL_DATE) FROM FM_BILL B\r\n"
                                         "   JOIN FM_BILLDET D ON D.FM_BILL_ID = B.FM_BILL_ID\r\n"
                                         "   JOIN FM_BILLDET_PAY P ON P.FM_BILLDET_ID = D.FM_BILLDET_ID\r\n"
                                         "  WHERE P.FM_INVOICE_ID = FM_INVOICE.FM_INVOICE_ID)");
    // Without matching bills Min and Max return NULL. Coalesce turns that into 0, so no row keeps
    // an empty date that would stand in the way of the R flag in 61056.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_INVOICE"),
                                 QStringLiteral("UPDATE FM_INVOICE SET\r\n  DATE_FROM = Coalesce(%1, 0),\r\n"
                                                "  DATE_TO = Coalesce(%2, 0)")
                                     .arg(bills.arg(QLatin1String("Min")), bills.arg(QLatin1String("Max"))));
    dm.InvalidateMetadataCache();
}

void SetVersion61056(TdmMedicine &dm)
{
    // Relies on 61055 having given every invoice both dates; a column that still holds NULL cannot
    // be made NOT NULL.
    TTableBuilder(dm)
        .AlterTable("FM_INVOICE")
        .AlterField("DATE_FROM", st::DateTime, "R", "Начало периода")
        .AlterField("DATE_TO", st::DateTime, "R", "Окончание периода");
}

void SetVersion61057(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("PL_EXAM").AlterLink("PL_EX_GR_ID", "PL_EX_GR", daRestrict, "", "Группа направлений");
}

// The standard colours (Windows colour references, 0x00BBGGRR).
const struct
{
    // The code is the identity that AddColor looks up; the caption is only for display. Both are
    // UTF-8 text and have to pass through fromUtf8, or the Cyrillic captions would be garbled.
    const char *code, *caption;
    // Red is the lowest byte and blue the third: 128 is 0x000080, a half-strength red, while
    // 8388608 is 0x800000, a half-strength blue. Two entries may share a value, as Gray_item and
    // Dark Gray_item do with 8421504; both are stored, since only codes are compared.
    int colour;
} StandardColours[] = {
    {"Black_item", "Чёрный", 0},
    {"Maroon_item", "Коричневый", 128},
    {"Green_item", "Зеленый", 32768},
    {"Olive_item", "Оливковый", 32896},
    {"Navy_item", "Темно-синий", 8388608},
    {"Purple_item", "Багровый", 8388736},
    {"Teal_item", "Морская волна", 8421376},
    {"Gray_item", "Серый", 8421504},
    {"Red_item", "Красный", 255},
    {"Lime green_item", "Ярко-зелёный", 65280},
    {"Yellow_item", "Жёлтый", 65535},
    {"Blue_item", "Голубой", 16711680},
    {"Fuchsia_item", "Малиновый", 16711935},
    {"Aqua_item", "Аквамарин", 16776960},
    {"Light Gray_item", "Светло-серый", 12632256},
    {"White_item", "Белый", 16777215},
    {"Dark Gray_item", "Темно-серый", 8421504},
    {"Silver_item", "Серебристый", 12632256},
};

void SetVersion61058(TdmMedicine &dm)
{
    dm.StepAccess()->LoadMetadata();
    for (const auto &c : StandardColours)
        AddColor(dm, QString::fromUtf8(c.code), QString::fromUtf8(c.caption), c.colour);
}

void SetVersion61059(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // The rebuild runs as one transaction, so a failure midway does not leave the index half
    // rebuilt.
    access->InTransaction([&] { TdmKernel::RebuildTraceIndex(access); });
}

void SetVersion61060(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Only tables tied to a patient but not to a MOTCONSU row get the two columns. They are added
    // bare here; their captions, user links and custom lines come later from auditCaptions.
    for (const TTableProps *t : patientDataTables(dm, false))
        if (!hasField(t, "MOTCONSU_ID") && hasField(t, "PATIENTS_ID"))
            b.AlterTable(t->TableName)
                .AddField("MEDECINS_CREATE_ID", st::Integer)
                .AddField("CREATE_DATE_TIME", st::DateTime);
}

void SetVersion61061(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("FM_PATIENTS").Idx("idxFM_BILL_ID", "FM_BILL_ID");
    b.AlterTable("FM_BILL").Idx("idxBILL", "BILL_DATE");
    b.AlterTable("DIR_ANSW").Idx("idxFM_BILL_ID", "FM_BILL_ID");
}

void SetVersion61062(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Differs from the neighbouring steps in using daCascade rather than daRestrict for the link.
    // The two calls below name no field and only restate the table captions.
    b.AlterTable("HO_BED", "Места").AlterLink("HO_BED_TYPE_ID", "HO_BED_TYPE", daCascade, "", "Тип места");
    b.AlterTable("HO_RESDET_BEDS", "Забронированные места");
    b.AlterTable("HO_RESDET", "Пациенты в брони");
}

void SetVersion61063(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("IMAGES")
        .AddField("DICOM_STUDY_UID", st::String(64), "", "Идентификатор исследования")
        .Idx("StudyUID_ind", "DICOM_STUDY_UID", "", QStringLiteral("StudyUID_ind"));
}

void SetVersion61064(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU").Idx("idxDateCons", "DATE_CONSULTATION");
}

// Changes nothing, but the version keeps its entry in the table of steps.
void SetVersion61065(TdmMedicine &) {}

void SetVersion61066(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("HO_BED").AddField("ARCHIVE", st::Logical, "", "Архивное");
    b.AlterTable("HO_ROOM").AddField("ARCHIVE", st::Logical, "", "Архивное");
}

// The primary key constraints 61067 replaces, dropped by the handler of its
// first table: inside the version's transaction, before any declaration is
// applied, so that a version that fails leaves every table its old key.
QStringList PendingKeyDrops;

// The walk of one table's indexes: the primary key must be the clustered
// one on the table's key column; one main index (and for tables of a
// record one patient index) is kept, every other index on the key columns
// goes.
void normalizeKeys(TdmMedicine &dm, TTableBuilder &b, const TTableProps *t, bool hasMotconsu, bool hasLine)
{
    // Reads the indexes as they are in the database now and only declares changes through b.
    // Dropping a wrong primary key is the exception: that statement is queued in PendingKeyDrops
    // for the handler. The table must have PATIENTS_ID, which 61067 checks before calling.
    const QString table = t->TableName;
    const QString key = table + QStringLiteral("_ID");
    LoadTableIndexes(dm, table);
    TOrvClientDataSet *ind = dm.TInd;
    // The leading column is MOTCONSU_ID where the table has it, else PATIENTS_ID, and N_LINE
    // follows if present. A table with MOTCONSU_ID and N_LINE thus expects "MOTCONSU_ID,N_LINE",
    // one with neither expects "PATIENTS_ID".
    const QString main = hasMotconsu ? (hasLine ? QStringLiteral("MOTCONSU_ID,N_LINE") : QStringLiteral("MOTCONSU_ID"))
                                     : (hasLine ? QStringLiteral("PATIENTS_ID,N_LINE") : QStringLiteral("PATIENTS_ID"));
    const QString patient = QStringLiteral("PATIENTS_ID,DATE_CONSULTATION");
    bool pkSeen = false, mainKept = false, patientKept = false;
    QString dropConstraint;
    // Names are only collected during the walk; the builder gets them afterwards, when it is known
    // what is kept.
    QStringList drops;
    for (ind->First(); !ind->Eof(); ind->Next()) {
        // Upper case, because main and patient are upper-case literals and the comparison is
        // exact.
        const QString fields = ind->FieldByName(QStringLiteral("FIELDS"))->AsString().toUpper();
        const bool unique = ind->FieldByName(QStringLiteral("UNIQUE"))->AsBoolean();
        if (ind->FieldByName(QStringLiteral("PK"))->AsBoolean()) {
            pkSeen = true;
            // The key is accepted only if both conditions hold. For a table DATA1, a clustered key
            // on "DATA1_ID" stays, while a nonclustered one, or one on "DATA1_ID,N_LINE", is
            // marked for replacement.
            if (!(fields == key.toUpper() && ind->FieldByName(QStringLiteral("CLASTERED"))->AsBoolean()))
                dropConstraint = ind->FieldByName(QStringLiteral("NEW_NAME"))->AsString();
            // The primary key must leave the loop here: it usually contains the key column, so the
            // test at the end would list it for DropIdx under the name "PRIMARY KEY".
            continue;
        }
        // Only the first match is kept. A second index on the same columns, or one that is not
        // unique, falls through to the last test and is dropped; in the latter case a unique one
        // is declared below.
        if (!mainKept && unique && fields == main) {
            mainKept = true;
            continue;
        }
        // The patient index must not be unique, since a patient may have several rows with the
        // same consultation date. A unique index on these columns is dropped and replaced by a
        // plain one. In a table without MOTCONSU_ID it is not kept at all.
        if (hasMotconsu && !patientKept && !unique && fields == patient) {
            patientKept = true;
            continue;
        }
        // An index that touches none of the key columns stays as it is.
        if (IndexTouchesKeyColumns(dm, table))
            drops << ind->FieldByName(QStringLiteral("NAME"))->AsString();
    }
    if (!dropConstraint.isEmpty()) {
        // A table can have only one primary key, so the old constraint has to be gone before the
        // one declared by b.Pk is created. The statement is queued here and run by
        // StructBeforeExecute61067_1.
        PendingKeyDrops << QStringLiteral("alter table %1 drop constraint %2").arg(SqlName(table), SqlName(dropConstraint));
        b.Pk(key);
    } else if (!pkSeen) {
        // No primary key at all: nothing to drop, the declaration is enough.
        b.Pk(key);
    }
    // An index to be dropped may bear the name of one added below, for example an idxMotconsu_ID
    // that is not unique, so the drops are declared first.
    for (const QString &name : drops)
        b.DropIdx(name);
    if (!mainKept) {
        if (hasMotconsu)
            b.Idx(hasLine ? QStringLiteral("idxMotconsu_ID_N_Line") : QStringLiteral("idxMotconsu_ID"), main, "U");
        else
            b.Idx(hasLine ? QStringLiteral("idxPatients_ID_N_Line") : QStringLiteral("idxPatients_ID"), main, "U");
    }
    if (hasMotconsu && !patientKept)
        b.Idx(QStringLiteral("idxPatients_ID_Date_Cons"), patient);
}

void SetVersion61067(TdmMedicine &dm)
{
    // The list outlives a run. Statements left over from an attempt that failed before the handler
    // ran would otherwise be executed again.
    PendingKeyDrops.clear();
    TTableBuilder b(dm);
    for (const TTableProps *t : patientDataTables(dm, false)) {
        const bool patients = hasField(t, "PATIENTS_ID"), motconsu = hasField(t, "MOTCONSU_ID"),
                   line = hasField(t, "N_LINE");
        // Every patient data table is declared, including those without PATIENTS_ID, whose keys
        // and indexes are left alone. The call must precede normalizeKeys, whose declarations go
        // to the table named last.
        b.AlterTable(t->TableName);
        if (patients)
            normalizeKeys(dm, b, t, motconsu, line);
    }
}

void StructBeforeExecute61067_1(TdmMedicine &dm, bool &)
{
    // The list is copied and emptied before the first statement runs, so an exception in the loop
    // leaves nothing behind for a later call to repeat.
    const QStringList drops = PendingKeyDrops;
    PendingKeyDrops.clear();
    for (const QString &sql : drops)
        RunThroughRIns(dm, sql);
}

void SetVersion61068(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // The index goes before its column, because SQL Server refuses to drop a column that an index
    // still uses.
    b.AlterTable("IMAGES").DropIdx("StudyUID_ind");
    b.AlterTable("IMAGES")
        .DropField("DICOM_STUDY_UID", st::String(64))
        .AddField("EXT_DATA1", st::String(255))
        .AddField("EXT_DATA2", st::String(255))
        .AddField("EXT_DATA3", st::String(255))
        .AddField("EXT_DATA4", st::String(255));
}

void SetVersion61069(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("IMAGES").AddField("EXT_DATA_IDX", st::String(100)).Idx("idxExtData", "EXT_DATA_IDX");
}

void SetVersion61070(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("HO_RESERV_TYPE").AddField("NEED_PAYMENT", st::Logical, "", "Требует оплаты");
}

// Four rights of the schedule one level lower in every user's and every
// role's profile.
void SetVersion61071(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    // The rights are looked up by name further down. Without the registered schema the names would
    // be unknown and the step would lower nothing.
    RegisterDomainRightsSchema();
    static const char *const rights[] = {"planModifyPlan", "planDeletePlan", "planModifyExcl", "planDeleteExcl"};
    std::unique_ptr<TDBCache> roles = loadAll(dm, QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,DATA"));
    std::unique_ptr<TDBCache> users = loadAll(dm, QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,RT_ROLE_ID,DATA"));
    // Applies the four names to one profile in memory; nothing reaches the database until store is
    // called.
    const auto lower = [](TRTProfile &profile, bool ownOnly) {
        for (const char *r : rights)
            LowerRightLevel(profile.GetValue(QLatin1String(r)), ownOnly);
    };
    // The row's new DATA posted; the data set then stands on that row again.
    const auto store = [](TDBCache &rows, const char *keyField, TRTProfile &profile) {
        const QString key = QLatin1String(keyField);
        // The id is taken before the row is edited, so that FindKey can return to it after Post.
        // The caller's loop goes on with Next from there; from another position it could skip or
        // repeat rows.
        const int id = rows.FieldByName(key)->AsInteger();
        rows.Edit();
        rows.FieldByName(QStringLiteral("DATA"))->SetValue(profile.SaveToText());
        rows.Post();
        rows.FindKey({id});
    };
    // Users and roles change in one transaction, so no user is left lowered beside a role that is
    // not. Users go first, so that their profiles are still read against the roles' old DATA.
    access->InTransaction([&] {
        for (users->First(); !users->Eof(); users->Next()) {
            const int roleId = users->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger();
            // A user whose role is missing cannot be resolved. The user is reported and skipped
            // with DATA unchanged, and the step continues with the others.
            if (!roles->FindKey({roleId})) {
                ShowInfoMessage(QStringLiteral("Роль [") + QString::number(roleId) +
                                QStringLiteral("] пользователя не найдена"));
                continue;
            }
            TRTUserProfile profile(QStringLiteral("RT_ROLE"));
            profile.SetUserId(users->FieldByName(QStringLiteral("RT_USER_ID"))->AsInteger());
            profile.SetRoleId(roleId);
            // Both texts are needed: the user's own and the role's, since the profile has to tell
            // own values from inherited ones.
            profile.LoadFromText(users->FieldByName(QStringLiteral("DATA"))->AsBytes(),
                                 roles->FieldByName(QStringLiteral("DATA"))->AsBytes());
            // With a role at level 3, a user's own level 2 becomes 1, while a user without an own
            // value is left alone and follows the role to 2 once the loop below has run.
            lower(profile, true);
            store(*users, "RT_USER_ID", profile);
        }
        for (roles->First(); !roles->Eof(); roles->Next()) {
            TRTProfile profile(QStringLiteral("RT_ROLE"));
            profile.SetId(roles->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger());
            profile.LoadFromText(roles->FieldByName(QStringLiteral("DATA"))->AsBytes());
            // A role has no profile above it here, so its values are lowered without asking
            // whether they are its own.
            lower(profile, false);
            store(*roles, "RT_ROLE_ID", profile);
        }
    });
    dm.InvalidateMetadataCache();
}

// The audit columns of the patient data tables and of MOTCONSU: captions,
// links to the users and the system's custom lines.
void auditCaptions(TdmMedicine &dm)
{
    // Ends before anything is declared, so on this path neither captions nor links nor the
    // additional date column are touched.
    if (dm.CacheHolds({60118}))
        return;
    const QString created = QStringLiteral("Пользователь, создавший запись");
    const QString modified = QStringLiteral("Пользователь, изменивший запись");
    const QString medecins = QStringLiteral("MEDECINS");
    const QString medecinsId = QStringLiteral("MEDECINS_ID");
    TTableBuilder b(dm);
    for (const TTableProps *t : patientDataTables(dm, true)) {
        b.AlterTable(t->TableName.toUpper());
        // The caller has already found the field, so it is altered, never added. Only the link may
        // be missing, and alter chooses between changing and creating it. The custom lines are set
        // afresh for the field and again for the link.
        const auto userLink = [&](const QString &field, const QString &caption, bool alter) {
            FillAuditCustomLines(dm);
            b.AlterField(field, st::Integer, "", caption, dm.StepCustom->ToStringList());
            FillAuditCustomLines(dm);
            if (alter)
                b.AlterLink(field, medecins, daRestrict, "", caption, medecinsId, dm.StepCustom->ToStringList());
            else
                b.Link(field, medecins, daRestrict, "", caption, medecinsId, dm.StepCustom->ToStringList());
        };
        // Here alter decides about the field itself: false adds a column that the table does not
        // have yet.
        const auto dateField = [&](const QString &field, const QString &caption, bool alter) {
            FillAuditCustomLines(dm);
            if (alter)
                b.AlterField(field, st::DateTime, "", caption, dm.StepCustom->ToStringList());
            else
                b.AddField(field, st::DateTime, "", caption, dm.StepCustom->ToStringList());
        };
        // Decides what MEDECINS_ID means further down: beside MEDECINS_CREATE_ID it is captioned
        // as the user who changed the record, alone as the one who created it.
        const bool hasCreator = FindStepTableField(t, QStringLiteral("MEDECINS_CREATE_ID"));
        if (hasCreator)
            userLink(QStringLiteral("MEDECINS_CREATE_ID"), created,
                     FindTableLink(t, QStringLiteral("MEDECINS_CREATE_ID"), medecins));
        // Unlike the other two user columns, the link is not looked up: the one from MEDECINS_ID
        // is altered as an existing link.
        if (FindStepTableField(t, medecinsId))
            userLink(medecinsId, hasCreator ? modified : created, true);
        if (FindStepTableField(t, QStringLiteral("MEDECINS_MODIFY_ID")))
            userLink(QStringLiteral("MEDECINS_MODIFY_ID"), modified,
                     FindTableLink(t, QStringLiteral("MEDECINS_MODIFY_ID"), medecins));
        if (FindStepTableField(t, QStringLiteral("CREATE_DATE_TIME")))
            dateField(QStringLiteral("CREATE_DATE_TIME"), QStringLiteral("Дата создания записи"), true);
        // A missing MODIFY_DATE_TIME is added only to tables without MOTCONSU_ID; tables that have
        // that column stay without it.
        if (FindStepTableField(t, QStringLiteral("MODIFY_DATE_TIME")))
            dateField(QStringLiteral("MODIFY_DATE_TIME"), QStringLiteral("Дата изменения записи"), true);
        else if (!FindStepTableField(t, QStringLiteral("MOTCONSU_ID")))
            dateField(QStringLiteral("MODIFY_DATE_TIME"), QStringLiteral("Дата изменения записи"), false);
    }
    // The list is shared, so the audit lines are removed to keep them from reaching a later step's
    // fields.
    dm.StepCustom->Clear();
}

void SetVersion61073(TdmMedicine &dm) { auditCaptions(dm); }

void SetVersion61074(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("TEMPLATE").AddField("PAGEPRM", st::Memo, "", "Параметры страницы");
}

// Repeats the work of 61073. A column or link that is there by now is found in the metadata and
// altered instead of added, so a second pass creates no duplicates.
void SetVersion61075(TdmMedicine &dm) { auditCaptions(dm); }

// Ties each name to its routine. The table handler of 61067 has an entry of its own, next to its
// step, because its drops have to run for the new primary keys to be created. There is no step
// 61072.
const TStepEntry Entries[] = {
    {"SetVersion61049", &SetVersion61049, {60105}}, {"SetVersion61050", &SetVersion61050, {60106}},
    {"SetVersion61051", &SetVersion61051}, {"SetVersion61052", &SetVersion61052, {60102}},
    {"SetVersion61053", &SetVersion61053, {60103}}, {"SetVersion61054", &SetVersion61054},
    {"SetVersion61055", &SetVersion61055}, {"SetVersion61056", &SetVersion61056},
    {"SetVersion61057", &SetVersion61057, {60104}}, {"SetVersion61058", &SetVersion61058, {60122}},
    {"SetVersion61059", &SetVersion61059, {60107}}, {"SetVersion61060", &SetVersion61060, {60112}},
    {"SetVersion61061", &SetVersion61061, {60110}}, {"SetVersion61062", &SetVersion61062},
    {"SetVersion61063", &SetVersion61063, {60113}}, {"SetVersion61064", &SetVersion61064, {60108}},
    {"SetVersion61065", &SetVersion61065}, {"SetVersion61066", &SetVersion61066},
    {"SetVersion61067", &SetVersion61067, {60111}}, {"StructBeforeExecute61067_1", &StructBeforeExecute61067_1},
    {"SetVersion61068", &SetVersion61068, {60114}},
    {"SetVersion61069", &SetVersion61069, {60115}}, {"SetVersion61070", &SetVersion61070},
    {"SetVersion61071", &SetVersion61071, {60121}}, {"SetVersion61073", &SetVersion61073},
    {"SetVersion61074", &SetVersion61074, {60117}}, {"SetVersion61075", &SetVersion61075},
};

} // namespace steps_61049_cpp

// A const object at namespace scope is local to its source file by default; extern makes the table
// visible to the rest of the program.
extern const TStepTable Steps61049 = StepTable("steps_61049.cpp", steps_61049_cpp::Entries);
