// The DATABASE steps from 61001 on: the user's branch on schedule subjects
// and parameters, record model switches, export modules, the discount model
// of billing (link tables, applied discounts, amounts on bill lines,
// payments and invoices), branches of programme attachments, unique
// indexes of the patient data tables, the colour directory, branches of
// referrals, programme code summaries and the rights of the record card.
// Most steps are guarded by the number under which a parallel series made
// the same change.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_60045.h"
#include "tools/vx_setup/steps/database/s06/steps_61001.h"

#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/rights/rtdomainschema.h"
#include "orv_lib/rights/rtprofile.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QVariant>

#include <memory>
#include <optional>

namespace steps_61001_cpp {

// A zero or an empty number field is not the same as NULL here: a CANCEL of 0 counts as set, and
// the steps that call this treat only an absent value as missing.
bool isNull(const QVariant &v) { return v.isNull() || !v.isValid(); }

// A number as SQL text: integers as they are, fractions with "." and no
// exponent.
QString numberText(const QVariant &v)
{
    // The whole-number reading is taken only if it prints the same as the value itself. For 12.5
    // the conversion to an integer may succeed after rounding, but its text differs from "12.5",
    // so the value goes on to the fraction branch.
    bool ok = false;
    const qlonglong whole = v.toLongLong(&ok);
    if (ok && v.toString() == QString::number(whole))
        return QString::number(whole);
    // The 'f' format keeps exponents out of the SQL and uses "." whatever the locale. Six decimals
    // are kept; anything finer is rounded away.
    QString text = QString::number(v.toDouble(), 'f', 6);
    // Trailing zeros go first, then the point itself. The test for "." ends the loop once the
    // point is gone, so the zeros of the whole part survive: 12.5 gives "12.500000" and then
    // "12.5", while "10.00" gives "10.000000", "10." and then "10".
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text;
}

// ------------------------------------------------------------ tables

// A table of the reloaded metadata with the four columns the index steps
// look at (names compared exactly).
struct TPatientTable
{
    // The name keeps the spelling of the metadata, because the steps hand it on to the builder and
    // to the catalogue queries. It is a copy, so the list does not depend on the metadata objects
    // it was read from.
    QString name;
    bool patient = false, date = false, visit = false, line = false;
};

// The tables of their own (not derived, not views) whose upper-cased name is
// MOTCONSU (unless DataOnly) or begins with DATA, in metadata order.
QList<TPatientTable> patientDataTables(TdmMedicine &dm, bool dataOnly)
{
    // The result is a plain list built before a step declares changes, so the steps can walk it
    // while they alter the same tables.
    QList<TPatientTable> out;
    for (const TTableProps *t : OwnTables(dm)) {
        const QString upper = t->TableName.toUpper();
        // A name that begins with DATA passes in both modes; MOTCONSU passes only when dataOnly is
        // false. So 61002 and 61024 look at MOTCONSU too, and 61034 leaves it alone.
        if (!upper.startsWith(QLatin1String("DATA")) && (dataOnly || upper != QLatin1String("MOTCONSU")))
            continue;
        TPatientTable p{t->TableName};
        for (int f = 0; f < t->GetFieldCount(); ++f) {
            const QString &name = t->GetField(f)->FieldName;
            // Each flag is gathered with "or" over all fields, so the order of the fields does not
            // matter and a column that is missing leaves its flag false.
            p.patient |= name == QLatin1String("PATIENTS_ID");
            p.date |= name == QLatin1String("DATE_CONSULTATION");
            p.visit |= name == QLatin1String("MOTCONSU_ID");
            p.line |= name == QLatin1String("N_LINE");
        }
        out << p;
    }
    return out;
}

// A field of a table as the reloaded metadata describes it (names compared
// upper-cased).
struct TFoundField
{
    QString table, field;
    // Type and required flag are carried along so that a step that only wants a new caption can
    // declare the field again with the properties it already has.
    TColumnType type;
    bool required = false;
};

// The fields named Field of the tables of their own (not derived, not
// views); only the table Only when one is given.
QList<TFoundField> metadataFields(TdmMedicine &dm, const QString &only, const QStringList &fieldNames)
{
    QList<TFoundField> out;
    for (const TTableProps *t : OwnTables(dm)) {
        // The comparison upper-cases only the metadata side, so the caller must pass the table
        // name in upper case; a name in mixed case would match nothing. The same holds for the
        // field names below.
        if (!only.isEmpty() && t->TableName.toUpper() != only)
            continue;
        // The wanted names form the outer loop, so the fields of one table come out in the order
        // the caller asked for them, not in the order of the table. A name the table lacks is
        // passed over.
        for (const QString &wanted : fieldNames)
            for (int f = 0; f < t->GetFieldCount(); ++f) {
                const TFieldProps *field = t->GetField(f);
                if (field->FieldName.toUpper() != wanted)
                    continue;
                out << TFoundField{t->TableName, field->FieldName,
                                   TColumnType{field->DataType, field->Size, field->Precision}, field->Required};
                // One match per wanted name is enough; the search goes on with the next name.
                break;
            }
    }
    return out;
}

// An index declared with its fields (the builder's DropIdx names none).
void declareIndex(TTableBuilder &b, const QString &name, const QString &fields, TIndexStructOptions options,
                  TUpgradeAction action)
{
    // The item goes to the table the builder currently stands on, so AlterTable or CreateTable
    // must have been called for the right table first.
    tablebuilder::AddIndexItem(b.Table(), name, QString(), fields, options, action, false);
}

// ------------------------------------------------------------ statements

// "select * from FM_PARAMS where PRM_NAME='DEF_ORG'": the default branch,
// when its value is set.
std::optional<int> defaultBranch(TdmMedicine &dm)
{
    // The value is a text parameter, so it is trimmed and converted below. Text that is no number
    // converts to 0, whereas a missing row or a NULL gives no branch at all.
    const QList<QVariantList> rows = TStepHelpers::QueryRows(dm.StepAccess(), QStringLiteral("select PRM_VALUE from FM_PARAMS where PRM_NAME='DEF_ORG'"));
    if (rows.isEmpty() || isNull(rows.first().value(0)))
        return std::nullopt;
    return rows.first().value(0).toString().trimmed().toInt();
}

// The branch of every row of the table becomes the default one.
void setDefaultBranch(TdmMedicine &dm, const char *table)
{
    // Without a default branch the table is left as it is. The column was added as optional by
    // 61004, so rows can still hold NULL at this point.
    const std::optional<int> branch = defaultBranch(dm);
    if (!branch)
        return;
    dm.ExecTableSQLInTransaction(QLatin1String(table), QStringLiteral("update %1 set FM_INTORG_ID=%2")
                                                           .arg(QLatin1String(table), QString::number(*branch)));
}

// The error of a patient data table whose key values repeat.
[[noreturn]] void notUnique(const QString &table, const char *middle)
{
    // The middle part starts with its own full stop, so the pieces read as one message, for
    // example "The unique index cannot be created for the table DATA1. Key field is not unique:
    // PATIENTS_ID. Check up the data."
    RaiseDBKernelError(QStringLiteral("The unique index cannot be created for the table ") + table +
                       QLatin1String(middle) + QStringLiteral(". Check up the data."));
}

// The caption of PATIENTS_ID in every table that has one; required as its
// metadata says.
void patientKeyCaptions(TdmMedicine &dm, const QString &caption)
{
    // The type and the required flag come from the metadata and are declared again unchanged, so
    // tables where the patient is optional stay that way and only the caption differs.
    const QList<TFoundField> fields = metadataFields(dm, QString(), {QStringLiteral("PATIENTS_ID")});
    TTableBuilder b(dm);
    for (const TFoundField &f : fields)
        b.AlterTable(f.table).AlterField(f.field, f.type, f.required ? "R" : "", caption);
    // The captions are part of the metadata, so a cached copy would still show the old ones to
    // later steps.
    dm.InvalidateMetadataCache();
}

// The captions of the patient's homonym number and key.
void patientCaptions(TdmMedicine &dm, const QString &homonym, const QString &key)
{
    // Since only PATIENTS is searched, every field found belongs to one table, and the first entry
    // can name it for the builder below.
    const QList<TFoundField> fields =
        metadataFields(dm, QStringLiteral("PATIENTS"), {QStringLiteral("N_OMON"), QStringLiteral("PATIENTS_ID")});
    // An empty list has no first entry to take the table from, so the builder is used only when at
    // least one of the two fields exists.
    if (!fields.isEmpty()) {
        TTableBuilder b(dm);
        b.AlterTable(fields.first().table);
        // The homonym number is declared as optional and the key as required, whatever the
        // metadata said; only the types are taken over from it.
        for (const TFoundField &f : fields)
            if (f.field.toUpper() == QLatin1String("N_OMON"))
                b.AlterField(f.field, f.type, "", homonym);
            else
                b.AlterField(f.field, f.type, "R", key);
    }
    dm.InvalidateMetadataCache();
}

// ------------------------------------------------------------ the steps

void SetVersion61001(TdmMedicine &) {}

// The patient data tables with a record lose their indexes on the patient
// (and date); 61024 and 61034 make the ones they need.
void SetVersion61002(TdmMedicine &dm)
{
    const QList<TPatientTable> tables = patientDataTables(dm, false);
    TTableBuilder b(dm);
    for (const TPatientTable &t : tables) {
        // Patient, date and MOTCONSU_ID must all be present. A DATA table with a patient but no
        // date keeps its indexes here; 61024 decides about it by itself.
        if (!t.patient || !t.date || !t.visit)
            continue;
        b.AlterTable(t.name);
        declareIndex(b, QStringLiteral("idxPatients_ID"), QStringLiteral("PATIENTS_ID"), {}, uaDrop);
        declareIndex(b, QStringLiteral("idxPatients_ID_Date_Cons"), QStringLiteral("PATIENTS_ID,DATE_CONSULTATION"),
                     {}, uaDrop);
    }
}

void SetVersion61003(TdmMedicine &dm)
{
    // The field is optional, so existing models need no form. The link cascades: deleting a form
    // in EXAMENS takes the models that name it as their default with it.
    TTableBuilder(dm)
        .AlterTable("MODELS")
        .AddField("Examens_ID", st::Integer)
        .Link("Examens_ID", "EXAMENS", daCascade, "", "Форма ввода (по умолчанию)");
}

void SetVersion61004(TdmMedicine &dm)
{
    // First of three stages for PL_SUBJ: the field arrives as optional, 61005 fills it and 61006
    // makes it required. Adding it as required at once would leave existing rows without a value.
    // The last argument of the link names the key of FM_ORG, because the field here is called
    // differently.
    TTableBuilder b(dm);
    for (const char *t : {"PL_SUBJ", "PL_PARAM"})
        b.AlterTable(QLatin1String(t))
            .AddField("FM_INTORG_ID", st::Integer, "", "Филиал пользователя")
            .Link("FM_INTORG_ID", "FM_ORG", daRestrict, "", "Филиал пользователя", "FM_ORG_ID");
}

void SetVersion61005(TdmMedicine &dm)
{
    // This has to run between 61004, which adds the column, and 61006, which no longer accepts
    // NULL in it.
    setDefaultBranch(dm, "PL_SUBJ");
}

void SetVersion61006(TdmMedicine &dm)
{
    // The rows have received their branch in 61005; from here on a schedule subject cannot be
    // stored without one.
    TTableBuilder(dm).AlterTable("PL_SUBJ").AlterField("FM_INTORG_ID", st::Integer, "R", "Филиал пользователя");
}

void SetVersion61007(TdmMedicine &dm)
{
    // The flag is optional, so models already stored need no value for it.
    TTableBuilder(dm).AlterTable("MODELS").AddField("ANT_HideEmptyForms", st::Logical, "",
                                                    "Прятать незаполненные формы");
}

void SetVersion61008(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("FixedProfileExamens", st::Logical, "",
                                                    "Зафиксировать формы профиля");
}

void SetVersion61009(TdmMedicine &dm)
{
    // The modules move from a code held in DEVERS to a table of their own. The new reference is
    // optional because the exports get their module only in 61010; the restrict link then keeps a
    // module from being deleted while an export names it.
    TTableBuilder b(dm);
    b.CreateTable("EXPORT_MODULE", "#fra#Export modules#rus#Коды экспорта#eng#Export modules")
        .AddField("EXPORT_MODULE_ID", st::Autoinc, "R")
        .AddField("MODULE", st::String(20), "R", "#fra#Module#rus#Код#eng#Module")
        .AddField("LIB", st::String(30), "R", "#fra#Libellй#rus#Название#eng#Libellй")
        .Pk("EXPORT_MODULE_ID");
    b.AlterTable("DEVERS")
        .AddField("EXPORT_MODULE_ID", st::Integer)
        .Link("EXPORT_MODULE_ID", "EXPORT_MODULE", daRestrict, "", "Module");
}

// One export module per module code of the exports; the exports name it.
// The inserts and updates run in one transaction, so that a run after a
// failure does not make the modules twice.
void SetVersion61010(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // The distinct codes are read before anything is written. With three exports coded DM_DOC,
    // DM_DOC and FM_INVOICE the list has two entries, so two modules are made and the first two
    // exports share one key.
    const QList<QVariantList> modules = TStepHelpers::QueryRows(access, QStringLiteral("select distinct MODULE from DEVERS"));
    access->InTransaction([&] {
        TLightQuery insert, update;
        // Both statements are set up once and run again for every module with new parameter
        // values, so the codes go in as parameters and need no quoting.
        for (TLightQuery *q : {&insert, &update}) {
            q->SetAccess(access);
            q->MacroCheck = false;
        }
        insert.SetSQL(QStringLiteral("insert into EXPORT_MODULE (EXPORT_MODULE_ID, MODULE, LIB) values "
                                     "(:EXPORT_MODULE_ID, :MODULE, :LIB)"));
        update.SetSQL(QStringLiteral("update DEVERS set EXPORT_MODULE_ID = :EXPORT_MODULE_ID where MODULE = :MODULE"));
        for (const QVariantList &row : modules) {
            const QVariant module = row.value(0);
            // The key is drawn first because two statements need it: the insert that makes the
            // module and the update that points the exports to it.
            const int id = access->GetID(QStringLiteral("EXPORT_MODULE"));
            insert.ParamByName(QStringLiteral("EXPORT_MODULE_ID"))->SetAsInteger(id);
            insert.ParamByName(QStringLiteral("MODULE"))->SetValue(module);
            // A code that ExportModuleLabel does not know yields an empty label, while the code
            // itself is still stored.
            insert.ParamByName(QStringLiteral("LIB"))->SetAsString(steps61001::ExportModuleLabel(module.toString()));
            insert.ExecSQL();
            update.ParamByName(QStringLiteral("EXPORT_MODULE_ID"))->SetAsInteger(id);
            update.ParamByName(QStringLiteral("MODULE"))->SetValue(module);
            update.ExecSQL();
        }
    });
    // The old column comes last: the query and the updates above both read DEVERS.MODULE, and once
    // it is gone the exports can no longer be matched to their modules by code.
    TTableBuilder(dm).AlterTable("DEVERS").DropField("MODULE", st::String(3));
}

void SetVersion61011(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU").AlterField("REC_NAME", st::String(100), "", "Расширенный тип записи",
                                                        {"MdGloss=F", "System=T", "IsVisible=T"});
}

void SetVersion61012(TdmMedicine &dm)
{
    // Fourteen digits with six of them after the point leave eight before it, so the largest price
    // is 99999999.999999.
    TTableBuilder(dm).AlterTable("DM_LOTS").AlterField("DEV_PRICE", st::Numeric(14, 6), "R", "Цена учета");
}

// Deleting an answer to a referral frees the record that answered it.
void SetVersion61013(TdmMedicine &dm)
{
    // In a trigger, "deleted" holds every row the statement removed, so one update covers the
    // deletion of several answers at once. The link is cleared on the record named by
    // MOTCONSU_RESP_ID; an answer without such a record matches nothing and changes nothing.
    TTableBuilder(dm).AlterTable("DIR_ANSW").TriggerLines(
        tpDeleteBody,
        {"  update MOTCONSU set MOTCONSU_EV_ID=null ", "    from ",
         "      ( select deleted.MOTCONSU_RESP_ID,MOTCONSU.MOTCONSU_EV_ID ",
         "         from deleted left outer join PATDIREC on deleted.PATDIREC_ID=PATDIREC.PATDIREC_ID ",
         "                      left outer join MOTCONSU on PATDIREC.MOTCONSU_ID=MOTCONSU.MOTCONSU_ID ",
         "      ) as t1 ", "    where MOTCONSU.MOTCONSU_ID=t1.MOTCONSU_RESP_ID "});
}

void SetVersion61014(TdmMedicine &dm)
{
    // The two links act differently on deletion: a diagnosis takes its standards with it, whereas
    // an entry of PL_EXAM cannot be deleted while a standard names it. The two fields added to
    // PATDIREC are optional, so existing referrals stay as they are.
    TTableBuilder b(dm);
    b.CreateTable("CURE_STANDART", "Стандарты лечения")
        .AddField("CURE_STANDART_ID", st::Autoinc, "R")
        .Pk("CURE_STANDART_ID")
        .AddField("PL_EXAM_ID", st::Integer, "R")
        .Link("PL_EXAM_ID", "PL_EXAM", daRestrict, "", "Направления")
        .AddField("CIM10_ID", st::Integer, "R")
        .Link("CIM10_ID", "CIM10", daCascade, "", "Диагнозы");
    b.AlterTable("PATDIREC")
        .AddField("STANDARTED", st::Logical, "", "По стандарту лечения")
        .AddField("CANCELED_NOTE", st::Memo, "", "Примечание отмены");
}

// A link table of discounts: its key, the owner (cascade), the discount
// (restrict), one row per pair.
void discountLinkTable(TTableBuilder &b, const char *table, const char *caption, const char *owner,
                       const char *ownerTable, const char *ownerCaption)
{
    // The key is named after the table, so FM_SERV_DISCOUNT gets FM_SERV_DISCOUNT_ID. The builder
    // is left standing on the new table, and the caller adds its index and further fields right
    // after the call; the unique index on the pair is the caller's part.
    const QString t = QLatin1String(table);
    b.CreateTable(t, QString::fromUtf8(caption))
        .AddField(t + QStringLiteral("_ID"), st::Autoinc, "R")
        .Pk(t + QStringLiteral("_ID"))
        .AddField(QLatin1String(owner), st::Integer, "R")
        .Link(QLatin1String(owner), QLatin1String(ownerTable), daCascade, "", QString::fromUtf8(ownerCaption))
        .AddField("FM_DISCOUNT_ID", st::Integer, "R")
        .Link("FM_DISCOUNT_ID", "FM_DISCOUNT", daRestrict, "", "Скидка / Надбавка");
}

void SetVersion61015(TdmMedicine &dm)
{
    // The new columns of FM_DISCOUNT are optional at first because the table already has rows;
    // 61016 gives them values and 61017 makes three of them required. MACRO stays optional.
    TTableBuilder b(dm);
    b.AlterTable("FM_DISCOUNT")
        .AddField("RANG", st::Integer, "", "Ранг")
        .AddField("AUTOUSE", st::Logical, "", "Безусловная")
        .AddField("CALCULATED", st::Logical, "", "Вычисляемая")
        .AddField("MACRO", st::String(60), "", "Макрос");
    discountLinkTable(b, "FM_SERV_DISCOUNT", "Скидки / Надбавки на услуги", "FM_SERV_ID", "FM_SERV", "Услуга");
    // The same index name serves three tables here. SQL Server asks for unique index names only
    // within one table, so they do not collide.
    b.Idx("idxAKSERV", "FM_SERV_ID,FM_DISCOUNT_ID", "U");
    discountLinkTable(b, "PATIENTS_DISCOUNT", "Скидки / Надбавки пациента", "PATIENTS_ID", "PATIENTS", "Пациент");
    b.Idx("idxAKSERV", "PATIENTS_ID,FM_DISCOUNT_ID", "U");
    discountLinkTable(b, "FM_CLINK_DISCOUNT", "Скидки / Надбавки по медицинской программе", "FM_CLINK_ID",
                      "FM_CLINK", "Мед. программа");
    b.Idx("idxAKSERV", "FM_CLINK_ID,FM_DISCOUNT_ID", "U");
    // Unlike the three tables before it, this one gets no unique index on its pair. Each row also
    // records the percent and rank that were applied to the line, so a later change of the
    // discount does not alter what was charged.
    discountLinkTable(b, "FM_BILLDET_DISCOUNT", "Скидки / Надбавки по оказанной услуге", "FM_BILLDET_ID",
                      "FM_BILLDET", "Оказанная услуга");
    // Both fields can be required from the start, since the table is new and has no rows yet.
    b.AddField("PERC", st::Numeric(5, 2), "R", "Процент cкидки / надбавки").AddField("RANG", st::Integer, "R", "Ранг");
    // The next step filters bill lines on DISCOUNT in three statements.
    b.AlterTable("FM_BILLDET").Idx("idxDISCOUNT", "DISCOUNT");
}

// Every discount or surcharge of a bill line becomes a row of
// FM_BILLDET_DISCOUNT; a line without its discount row shares one of the two
// anonymous ones.
void SetVersion61016(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // All of the conversion runs in one transaction: a failure half way would otherwise leave some
    // bill lines with discount rows and others without, and a new run would add the first ones
    // again.
    access->InTransaction([&] {
        // The order of the first two updates matters. A discount of 0 becomes NULL, and only then
        // do lines without a discount lose their FM_DISCOUNT_ID, so a line with 0 and a named
        // discount loses both and is not picked up by the query below.
        dm.ExecTableSQL(QStringLiteral("FM_BILLDET"), QStringLiteral("update FM_BILLDET set DISCOUNT = NULL where DISCOUNT = 0"));
        dm.ExecTableSQL(QStringLiteral("FM_BILLDET"),
                        QStringLiteral("update FM_BILLDET set FM_DISCOUNT_ID = NULL where DISCOUNT is NULL"));
        // Existing discounts get the values that 61017 will demand. The anonymous ones made
        // further down bring theirs with them.
        dm.ExecTableSQL(QStringLiteral("FM_DISCOUNT"),
                        QStringLiteral("update FM_DISCOUNT set RANG = 1, AUTOUSE = 0, CALCULATED = 0"));
        const QList<QVariantList> lines = TStepHelpers::QueryRows(
            access, QStringLiteral("select FM_BILLDET_ID,FM_DISCOUNT_ID,DISCOUNT from FM_BILLDET where DISCOUNT is not NULL"));
        // The two anonymous discounts are made on first use, so a database that does not need them
        // gets none.
        std::optional<int> surcharge, discount;
        // Take the lines (named 7, -10), (none, 5), (none, -3) and (none, 5.5). The first keeps
        // discount 7, the second creates the anonymous surcharge, the third creates the anonymous
        // discount, and the fourth uses the surcharge of the second again.
        for (const QVariantList &line : lines) {
            int discountId = 0;
            if (!isNull(line.value(1))) {
                // A named discount wins whatever the sign of the percent; the sign decides only
                // for lines without one. Positive means a surcharge, and zero cannot occur here
                // because it was turned into NULL above.
                discountId = line.value(1).toInt();
            } else if (line.value(2).toDouble() > 0) {
                if (!surcharge)
                    surcharge = steps61001::AddAnonymousDiscount(dm, QStringLiteral("Анонимная надбавка"));
                discountId = *surcharge;
            } else {
                if (!discount)
                    discount = steps61001::AddAnonymousDiscount(dm, QStringLiteral("Анонимная скидка"));
                discountId = *discount;
            }
            // The percent of the line itself goes into PERC, not the one stored with the discount,
            // and each line gets one row of rank 1. numberText is needed because a locale comma or
            // an exponent would break the statement.
            const int id = access->GetID(QStringLiteral("FM_BILLDET_DISCOUNT"));
            dm.ExecTableSQL(QStringLiteral("FM_BILLDET_DISCOUNT"),
                            QStringLiteral("insert into FM_BILLDET_DISCOUNT (FM_BILLDET_DISCOUNT_ID, FM_BILLDET_ID, "
                                           "FM_DISCOUNT_ID, PERC, RANG) values (%1, %2, %3, %4, 1)")
                                .arg(QString::number(id), QString::number(line.value(0).toInt()),
                                     QString::number(discountId), numberText(line.value(2))));
        }
    });
}

void SetVersion61017(TdmMedicine &dm)
{
    // The columns can be made required now, because 61016 gave every existing discount a value and
    // the anonymous ones were inserted with theirs.
    TTableBuilder b(dm);
    b.AlterTable("FM_DISCOUNT")
        .AlterField("RANG", st::Integer, "R", "Ранг")
        .AlterField("AUTOUSE", st::Logical, "R", "Безусловная")
        .AlterField("CALCULATED", st::Logical, "R", "Вычисляемая");
    b.AlterTable("FM_BILLDET");
    // The link is dropped before its field: SQL Server refuses to drop a column that a foreign key
    // still uses. The discount of a line is found through FM_BILLDET_DISCOUNT from here on, while
    // the total percent stays in FM_BILLDET.DISCOUNT for 61026 and 61036.
    tablebuilder::AddLinkItem(b.Table(), QStringLiteral("FM_DISCOUNT"), QStringLiteral("FM_DISCOUNT_ID"), QString(),
                              daSetNull, uaDrop, QStringLiteral("Скидка / Надбавка"));
    b.DropField("FM_DISCOUNT_ID", st::Integer);
}

void SetVersion61018(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("CheckDublicateNewRecord", st::Logical, "",
                                                    "Предупреждать при создании повторной записи");
}

void SetVersion61019(TdmMedicine &dm)
{
    // The column comes from 61004. For PL_PARAM it stays optional: unlike PL_SUBJ, no step of this
    // series makes it required.
    setDefaultBranch(dm, "PL_PARAM");
}

void SetVersion61020(TdmMedicine &dm)
{
    // An attachment gets its own lists of branches and outside institutions. The rows belong to
    // the attachment and go with it, while an organisation cannot be deleted as long as one of
    // them names it.
    TTableBuilder b(dm);
    b.CreateTable("FM_CLINK_PATIENTS_ORG", "Прикрепленные филиалы к прикреплению")
        .AddField("FM_CLINK_PATIENTS_ORG_ID", st::Autoinc, "R")
        .Pk("FM_CLINK_PATIENTS_ORG_ID")
        .AddField("FM_CLINK_PATIENTS_ID", st::Integer, "R")
        .Link("FM_CLINK_PATIENTS_ID", "FM_CLINK_PATIENTS", daCascade, "", "Прикрепление пациента")
        .AddField("FM_ORG_ID", st::Integer, "R")
        .Link("FM_ORG_ID", "FM_ORG", daRestrict, "", "Филиал")
        .Idx("idxCLINK_PATIENTS_ORG", "FM_CLINK_PATIENTS_ID,FM_ORG_ID", "U");
    // The risk type is part of the unique key, so the same institution may be attached once for
    // each risk type but not twice for the same one.
    b.CreateTable("FM_CLINK_PATIENTS_EXTORG", "Прикрепленные внешние мед. учреждения к прикреплению")
        .AddField("FM_CLINK_PATIENTS_EXTORG_ID", st::Autoinc, "R")
        .Pk("FM_CLINK_PATIENTS_EXTORG_ID")
        .AddField("FM_CLINK_PATIENTS_ID", st::Integer, "R")
        .Link("FM_CLINK_PATIENTS_ID", "FM_CLINK_PATIENTS", daCascade, "", "Прикрепление пациента")
        .AddField("FM_ORG_ID", st::Integer, "R")
        .Link("FM_ORG_ID", "FM_ORG", daRestrict, "", "Внешнее мед. учреждение")
        .AddField("FM_RISK_TYPE_ID", st::Integer, "R")
        .Link("FM_RISK_TYPE_ID", "FM_RISK_TYPE", daRestrict, "", "Тип риска")
        .Idx("idxCLINK_PATIENTS_ORG_RISK", "FM_CLINK_PATIENTS_ID,FM_ORG_ID,FM_RISK_TYPE_ID", "U");
    // ORGS and EXTORGS hold the lists as text beside the rows of the two tables above, so both
    // forms have to be kept in step. The two FORCED fields stay optional until 61021 has filled
    // them and 61022 can make them required.
    b.AlterTable("FM_CLINK_PATIENTS")
        .AddField("ORGS", st::String(250), "", "Список филиалов")
        .AddField("EXTORGS", st::String(500), "", "Внешние мед. учреждения")
        .AddField("FORCED_ORGS", st::Logical, "", "Индивидуальные филиалы")
        .AddField("FORCED_EXTORGS", st::Logical, "", "Индивидуальные внешние мед. учреждения");
}

// A text of a programme row as a literal, NULL as NULL.
QString textOrNull(const QVariant &v) { return isNull(v) ? QStringLiteral("NULL") : SqlStr(v.toString()); }

// The attachments take the branches and outside institutions of their
// programme.
void SetVersion61021(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    // One transaction covers the texts and the rows, since the unique indexes of 61020 would
    // refuse the same rows if a run were repeated after half of them had been stored.
    access->InTransaction([&] {
        const QString attachments = QStringLiteral("FM_CLINK_PATIENTS");
        // Existing attachments start as not individual, which matches the lists they are about to
        // take from their programme. It also removes the NULLs that 61022 would not accept.
        dm.ExecTableSQL(attachments, QStringLiteral("update FM_CLINK_PATIENTS set FORCED_ORGS = 0, FORCED_EXTORGS = 0"));
        // The texts are copied programme by programme, so one update serves all attachments of a
        // programme. The three values are put in by a single arg call: if a list of branches
        // contained "%3", chained calls would replace that as well.
        for (const QVariantList &p : TStepHelpers::QueryRows(access, QStringLiteral("select FM_CLINK_ID,ORGS,EXTORGS from FM_CLINK")))
            dm.ExecTableSQL(attachments,
                            QStringLiteral("update FM_CLINK_PATIENTS set ORGS = %1, EXTORGS = %2 where FM_CLINK_ID = %3")
                                .arg(textOrNull(p.value(1)), textOrNull(p.value(2)), QString::number(p.value(0).toInt())));
        // The join gives one row for each attachment and each branch of its programme: three
        // attachments to a programme with two branches give six rows. An attachment whose
        // programme has no branches gives none.
        const QString branches =
            QStringLiteral("select FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID FM_CLINK_PATIENTS_ID, FM_CLINK_ORG.FM_ORG_ID "
                           "FM_ORG_ID from FM_CLINK_PATIENTS\r\n"
                           "  join FM_CLINK FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_CLINK_PATIENTS.FM_CLINK_ID\r\n"
                           "  join FM_CLINK_ORG FM_CLINK_ORG on FM_CLINK_ORG.FM_CLINK_ID = FM_CLINK.FM_CLINK_ID");
        for (const QVariantList &r : TStepHelpers::QueryRows(access, branches))
            dm.ExecTableSQL(QStringLiteral("FM_CLINK_PATIENTS_ORG"),
                            QStringLiteral("insert into FM_CLINK_PATIENTS_ORG (FM_CLINK_PATIENTS_ORG_ID, "
                                           "FM_CLINK_PATIENTS_ID, FM_ORG_ID)\r\n  values (%1, %2, %3)")
                                .arg(QString::number(access->GetID(QStringLiteral("FM_CLINK_PATIENTS_ORG"))),
                                     QString::number(r.value(0).toInt()), QString::number(r.value(1).toInt())));
        // This works like the branches above, with the risk type carried along, because it is part
        // of the unique key of the target table.
        const QString outside =
            QStringLiteral("select FM_CLINK_PATIENTS.FM_CLINK_PATIENTS_ID FM_CLINK_PATIENTS_ID, FM_CLINK_EXTORG.FM_ORG_ID "
                           "FM_ORG_ID, FM_CLINK_EXTORG.FM_RISK_TYPE_ID FM_RISK_TYPE_ID from FM_CLINK_PATIENTS\r\n"
                           "  join FM_CLINK FM_CLINK on FM_CLINK.FM_CLINK_ID = FM_CLINK_PATIENTS.FM_CLINK_ID\r\n"
                           "  join FM_CLINK_EXTORG FM_CLINK_EXTORG on FM_CLINK_EXTORG.FM_CLINK_ID = FM_CLINK.FM_CLINK_ID");
        for (const QVariantList &r : TStepHelpers::QueryRows(access, outside))
            dm.ExecTableSQL(QStringLiteral("FM_CLINK_PATIENTS_EXTORG"),
                            QStringLiteral("insert into FM_CLINK_PATIENTS_EXTORG (FM_CLINK_PATIENTS_EXTORG_ID, "
                                           "FM_CLINK_PATIENTS_ID, FM_ORG_ID, FM_RISK_TYPE_ID)\r\n  values (%1, %2, %3, %4)")
                                .arg(QString::number(access->GetID(QStringLiteral("FM_CLINK_PATIENTS_EXTORG"))),
                                     QString::number(r.value(0).toInt()), QString::number(r.value(1).toInt()),
                                     QString::number(r.value(2).toInt())));
    });
}

void SetVersion61022(TdmMedicine &dm)
{
    // 61021 has set both flags to 0 in every row, so no NULL stands in the way.
    TTableBuilder(dm)
        .AlterTable("FM_CLINK_PATIENTS")
        .AlterField("FORCED_ORGS", st::Logical, "R", "Индивидуальные филиалы")
        .AlterField("FORCED_EXTORGS", st::Logical, "R", "Индивидуальные внешние мед. учреждения");
}

void SetVersion61023(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MODELS").AddField("HideExamenForms", st::Logical, "",
                                                    "Скрывать формы наблюдений и анализов");
}

// The unique index on a key of a patient data table, when no such index is
// there: refused when the key values repeat.
void uniqueKeyIndex(TdmMedicine &dm, TTableBuilder &b, const QString &table, const QStringList &keys,
                    const QString &index, const char *middle)
{
    TDBAccess *access = dm.StepAccess();
    // The flag is only there because FindKeyIndex asks for it; this routine goes by the return
    // value.
    bool unique = false;
    if (steps61001::FindKeyIndex(access, table, keys, unique))
        return;
    b.AlterTable(table);
    // The values are checked before the index is declared, so the user reads which table and key
    // are at fault and not a bare server error. The call does not return.
    if (!steps61001::KeyValuesUnique(access, table, keys))
        notUnique(table, middle);
    // The same list of keys serves the search, the check and the declaration; joined it reads, for
    // example, "PATIENTS_ID,N_LINE".
    declareIndex(b, index, keys.join(u','), TIndexStructOptions{idxUnique}, uaAlter);
}

// Each patient data table gets the unique index its key columns call for.
void SetVersion61024(TdmMedicine &dm)
{
    const QList<TPatientTable> tables = patientDataTables(dm, false);
    TDBAccess *access = dm.StepAccess();
    TTableBuilder b(dm);
    const QString patient = QStringLiteral("PATIENTS_ID"), line = QStringLiteral("N_LINE"),
                  visit = QStringLiteral("MOTCONSU_ID");
    for (const TPatientTable &t : tables) {
        // A table without a patient column gets no index from this step, even when it has
        // MOTCONSU_ID.
        if (!t.patient)
            continue;
        // Without a date the table holds patient data that is not tied to a visit: one row per
        // patient, or one per patient and line number when there is an N_LINE. The unique index
        // follows that, and the table is finished.
        if (!t.date) {
            if (t.line)
                uniqueKeyIndex(dm, b, t.name, {patient, line}, QStringLiteral("idxPatients_ID_N_Line"),
                               ". Key fields is not unique: PATIENTS_ID,N_LINE");
            else
                uniqueKeyIndex(dm, b, t.name, {patient}, QStringLiteral("idxPatients_ID"),
                               ". Key field is not unique: PATIENTS_ID");
            continue;
        }
        bool unique = false;
        // With a date the same patient may come back many times, so the index on the patient is a
        // plain one and no values are checked. Uniqueness is asked of the visit further down.
        if (!steps61001::FindKeyIndex(access, t.name, {patient}, unique)) {
            b.AlterTable(t.name);
            declareIndex(b, QStringLiteral("idxPatients_ID"), patient, {}, uaCreate);
        }
        // One row per visit is expected where there is no line number. MOTCONSU itself is left
        // out, because there MOTCONSU_ID is the key of the record and not a reference to a visit.
        if (t.visit && !t.line && t.name.toUpper() != QLatin1String("MOTCONSU"))
            uniqueKeyIndex(dm, b, t.name, {visit}, QStringLiteral("idxMotconsu_ID"),
                           ". Key field is not unique: MOTCONSU_ID");
        if (t.visit && t.line)
            uniqueKeyIndex(dm, b, t.name, {visit, line}, QStringLiteral("idxMotconsu_ID_N_line"),
                           ". Key fields is not unique: MOTCONSU_ID,N_LINE");
    }
}

void SetVersion61025(TdmMedicine &dm)
{
    // All amounts start as optional and are computed in 61026. After that 61027 makes the invoice
    // total and the three fields of applied discounts required; the amounts on bill lines and
    // payments stay NULL where there is no discount.
    TTableBuilder b(dm);
    b.AlterTable("FM_BILLDET").AddField("DISCOUNT_AMOUNT", st::Money, "", "Сумма скидки");
    b.AlterTable("FM_BILLDET_PAY").AddField("DISCOUNT_AMOUNT", st::Money, "", "Сумма скидки");
    b.AlterTable("FM_INVOICE").AddField("TOTAL_DISCOUNT_AMOUNT", st::Money, "", "Сумма скидок");
    b.AlterTable("FM_BILLDET_DISCOUNT")
        .AddField("BASE", st::Money, "", "База для скидки")
        .AddField("AMOUNT", st::Money, "", "Сумма скидки")
        .AddField("NET", st::Money, "", "Итог действия скидки");
}

// The discount amounts, rounded to two decimals, of payment lines, bill
// lines, applied discounts and invoices.
void SetVersion61026(TdmMedicine &dm)
{
    dm.StepAccess()->InTransaction([&] {
        // The percent sits on the bill line and the base is the part that was invoiced: an
        // INVOICE_AMOUNT of 350 with a DISCOUNT of -10 gives -35.00. This has to come before the
        // invoice totals below, which add up these amounts.
        dm.ExecTableSQL(QStringLiteral("FM_BILLDET_PAY"),
                        QStringLiteral("update FM_BILLDET_PAY set DISCOUNT_AMOUNT = Round(FM_BILLDET_PAY.INVOICE_AMOUNT "
                                       "* FM_BILLDET.DISCOUNT / 100, 2)\r\n"
                                       "  from FM_BILLDET_PAY join FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = "
                                       "FM_BILLDET_PAY.FM_BILLDET_ID\r\n"
                                       " where FM_BILLDET.DISCOUNT is not null"));
        // Here the base is the full price of the line, so the amount can differ from that of its
        // payment lines when only a part was invoiced.
        dm.ExecTableSQL(QStringLiteral("FM_BILLDET"),
                        QStringLiteral("update FM_BILLDET set DISCOUNT_AMOUNT = Round(TOTAL_PRICE * DISCOUNT / 100, 2) "
                                       "where DISCOUNT is not null"));
        // For a TOTAL_PRICE of 199.99 and a PERC of -15 the base is 199.99, the amount -30.00
        // (from -29.9985) and the net 169.99. NET adds the two rounded figures, so the three
        // always agree. A line without a price gives 0 in all three, as 61027 accepts no NULL.
        dm.ExecTableSQL(
            QStringLiteral("FM_BILLDET_DISCOUNT"),
            QStringLiteral("update FM_BILLDET_DISCOUNT set\r\n"
                           "  BASE = Coalesce(Round(FM_BILLDET.TOTAL_PRICE, 2), 0),\r\n"
                           "  AMOUNT = Coalesce(Round(FM_BILLDET.TOTAL_PRICE * FM_BILLDET_DISCOUNT.PERC / 100, 2), 0),\r\n"
                           "  NET = Coalesce(Round(FM_BILLDET.TOTAL_PRICE, 2) + Round(FM_BILLDET.TOTAL_PRICE * "
                           "FM_BILLDET_DISCOUNT.PERC / 100, 2), 0)\r\n"
                           "  from FM_BILLDET_DISCOUNT join FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = "
                           "FM_BILLDET_DISCOUNT.FM_BILLDET_ID"));
        // Sum over no rows is NULL in SQL, so an invoice without discounted payments would end up
        // without a total; Coalesce turns that into 0, which 61027 needs.
        dm.ExecTableSQL(QStringLiteral("FM_INVOICE"),
                        QStringLiteral("update FM_INVOICE set TOTAL_DISCOUNT_AMOUNT = Coalesce((select "
                                       "Sum(FM_BILLDET_PAY.DISCOUNT_AMOUNT) from FM_BILLDET_PAY\r\n"
                                       "  where FM_BILLDET_PAY.FM_INVOICE_ID = FM_INVOICE.FM_INVOICE_ID and "
                                       "FM_BILLDET_PAY.DISCOUNT_AMOUNT is not null), 0)"));
    });
    dm.InvalidateMetadataCache();
}

void SetVersion61027(TdmMedicine &dm)
{
    // Only the columns that 61026 fills in every row, with Coalesce as the fallback, become
    // required.
    TTableBuilder b(dm);
    b.AlterTable("FM_INVOICE").AlterField("TOTAL_DISCOUNT_AMOUNT", st::Money, "R", "Сумма скидок");
    b.AlterTable("FM_BILLDET_DISCOUNT")
        .AlterField("BASE", st::Money, "R", "База для скидки")
        .AlterField("AMOUNT", st::Money, "R", "Сумма скидки")
        .AlterField("NET", st::Money, "R", "Итог действия скидки");
}

void SetVersion61028(TdmMedicine &dm)
{
    // These captions carry a text for each of three languages behind marks such as "#rus#"; 61043
    // later replaces them with plain ones.
    patientCaptions(dm, QStringLiteral("#fra#N° homonyme#rus#Номер ЭМК#eng#DAZ number"),
                    QStringLiteral("#fra#N° dossier#rus#ID Пациента#eng#Patient's ID"));
}

void SetVersion61029(TdmMedicine &dm)
{
    // The four fields record who made and last changed a row and when. The lines mark them as
    // visible but not open to editing.
    const QStringList lines = {"System=T", "CanModify=F", "IsVisible=T"};
    // The user links are set to NULL on deletion, so a row of PL_DAY outlives the user who made
    // it; for that the two user fields must stay optional. Both links name MEDECINS_ID because the
    // fields are called differently from the key.
    TTableBuilder(dm)
        .AlterTable("PL_DAY")
        .AddField("CREATE_DATE_TIME", st::DateTime, "", "Дата создания записи", lines)
        .AddField("MODIFY_DATE_TIME", st::DateTime, "", "Дата последнего изменения записи", lines)
        .AddField("MEDECINS_CREATE_ID", st::Integer, "", "Пользователь, создавший запись", lines)
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, последний изменивший запись", lines)
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daSetNull, "", "Пользователь, создавший запись", "MEDECINS_ID")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daSetNull, "", "Пользователь, последний изменивший запись",
              "MEDECINS_ID");
}

void SetVersion61030(TdmMedicine &dm)
{
    // A missing mark is taken as "not excluded". The step has to precede 61031, which makes the
    // field required, and it also matters to 61046, which skips rows whose CANCEL is NULL.
    dm.ExecTableSQLInTransaction(QStringLiteral("FM_CLINK_PROG"),
                                 QStringLiteral("update FM_CLINK_PROG set CANCEL=0 where CANCEL is null"));
    dm.InvalidateMetadataCache();
}

void SetVersion61031(TdmMedicine &dm)
{
    // This relies on 61030 having replaced every NULL.
    TTableBuilder(dm).AlterTable("FM_CLINK_PROG").AlterField("CANCEL", st::Logical, "R", "Исключать");
}

// The database has received every step up to this one: the alias of each
// of their numbers goes into CACHESYS, so that a step guarded by one of
// them passes over.  Numbers above this step have not run and get none.
void SetVersion61032(TdmMedicine &dm)
{
    // An alias is the module name, "#" and the number, so this step itself gives "<module>#61032".
    const QString module = dm.GetMainVersion()->ModuleName;
    QStringList aliases;
    for (const auto &step : dm.Catalog().NumberedSteps(QStringLiteral("SetVersion")))
        if (step.first >= 50003 && step.first <= 61032)
            aliases << module + QLatin1Char('#') + QString::number(step.first);
    // The aliases go in as one comma-separated list, and nothing is written when the catalogue has
    // no step in the range.
    if (!aliases.isEmpty())
        dm.StepAccess()->IncCacheVersion(aliases.join(u','));
}

void SetVersion61033(TdmMedicine &dm)
{
    // The unique index makes the code the name by which a colour is known, so two colours may
    // share a label or a value but not a code.
    TTableBuilder(dm)
        .CreateTable("FM_COLOR", "Справочник цветов")
        .AddField("FM_COLOR_ID", st::Autoinc, "R")
        .Pk("FM_COLOR_ID")
        .AddField("CODE", st::String(20), "R", "Код")
        .AddField("LABEL", st::String(100), "", "Наименование")
        .AddField("COLOR", st::Integer, "R", "Цвет")
        .Idx("idxAKCode", "CODE", "U", "idxAKCode");
}

// The DATA tables lose their unique index on patient and date and get a
// plain one, as the database stands before this step.
void SetVersion61034(TdmMedicine &dm)
{
    // Here only patient and date are asked for; unlike in 61002, a table without MOTCONSU_ID is
    // taken too.
    const QList<TPatientTable> tables = patientDataTables(dm, true);
    TDBAccess *access = dm.StepAccess();
    const QString fields = QStringLiteral("PATIENTS_ID,DATE_CONSULTATION"),
                  plain = QStringLiteral("idxPatients_ID_Date_Cons");
    TTableBuilder b(dm);
    for (const TPatientTable &t : tables) {
        if (!t.patient || !t.date)
            continue;
        QString found;
        // The index to drop is found by its columns and its unique flag, not by a fixed name,
        // because it may be called differently from one database to another. The name found is
        // what the drop is declared with.
        if (steps61001::FindUniquePatientDateIndex(access, t.name, found)) {
            b.AlterTable(t.name);
            declareIndex(b, found, fields, TIndexStructOptions{idxUnique}, uaDrop);
        }
        // The plain index is looked for by name, so a table that already has it is left alone and
        // the step can meet tables in either state.
        if (!steps61001::PatientDateIndexExists(access, t.name, plain)) {
            b.AlterTable(t.name);
            declareIndex(b, plain, fields, {}, uaCreate);
        }
    }
}

void SetVersion61035(TdmMedicine &dm)
{
    // A payment line now has two discount figures: PRICE_DISCOUNT is taken from its price, and
    // DISCOUNT_AMOUNT from the amount on the invoice, which is what its new caption says.
    TTableBuilder(dm)
        .AlterTable("FM_BILLDET_PAY")
        .AddField("PRICE_DISCOUNT", st::Money, "", "Сумма скидки")
        .AlterField("DISCOUNT_AMOUNT", st::Money, "", "Сумма скидки в счете");
}

void SetVersion61036(TdmMedicine &dm)
{
    // The rule is that of 61026 with PRICE as the base: a price of 80 with a DISCOUNT of 5 gives
    // 4.00. Lines without a discount keep NULL, which the optional field allows.
    dm.ExecTableSQLInTransaction(
        QStringLiteral("FM_BILLDET_PAY"),
        QStringLiteral("update FM_BILLDET_PAY set PRICE_DISCOUNT = Round(FM_BILLDET_PAY.PRICE * FM_BILLDET.DISCOUNT / "
                       "100, 2)\r\n"
                       "  from FM_BILLDET_PAY join FM_BILLDET on FM_BILLDET.FM_BILLDET_ID = FM_BILLDET_PAY.FM_BILLDET_ID\r\n"
                       " where FM_BILLDET.DISCOUNT is not null"));
    dm.InvalidateMetadataCache();
}

void SetVersion61037(TdmMedicine &dm)
{
    // All three links now refuse the deletion of a MEDECINS row that a patient still names, so the
    // author of a record cannot vanish from it. PL_DAY does the opposite in 61029 and clears its
    // reference.
    TTableBuilder(dm)
        .AlterTable("PATIENTS")
        .AlterLink("MEDECINS_CREATE_ID", "MEDECINS", daRestrict, "", "Пользователь, создавший запись", "MEDECINS_ID")
        .AlterLink("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Пользователь, последний изменивший запись",
                   "MEDECINS_ID")
        .AlterLink("MEDECINS_ID", "MEDECINS", daRestrict, "", "Группа пациентов", "MEDECINS_ID");
}

// The caption goes to every table with a patient key, PATIENTS included, so it also replaces the
// one 61028 gave there. 61044 later puts a plain caption in its place.
void SetVersion61038(TdmMedicine &dm) { patientKeyCaptions(dm, QStringLiteral("#fra#N° dossier#rus#Пациент#eng#Patient's ID")); }

void SetVersion61039(TdmMedicine &dm)
{
    // A role that either table still refers to cannot be deleted after this.
    TTableBuilder b(dm);
    for (const char *t : {"PL_SUROL", "PL_EXROL"})
        b.AlterTable(QLatin1String(t)).AlterLink("PL_ROLE_ID", "PL_ROLE", daRestrict, "", QString(), "PL_ROLE_ID");
}

// The patient's discounts as a detail of the patient in the client: their
// fields, and the client files that show them.  The files stay written when
// the version then fails.
void SetVersion61040(TdmMedicine &dm)
{
    // The number sign follows the language of the database. It is used twice, as the caption of
    // N_LINE in the metadata and as its name in the client file, so both show the same text.
    const QString number = dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}) ? QStringLiteral("N°")
                                                                                           : QStringLiteral("№");
    const QStringList hidden = {"System=T", "IsVisible=F", "CanModify=F", "MdGloss=F"};
    TTableBuilder b(dm);
    b.AlterTable("PATIENTS_DISCOUNT")
        .AlterField("PATIENTS_ID", st::Integer, "R", "PATIENTS_ID", hidden)
        .AlterField("FM_DISCOUNT_ID", st::Integer, "", "Скидка",
                    {"System=T", "IsVisible=T", "CanModify=F", "MdGloss=F", "VxType=$V16"})
        .AlterField("MEDECINS_ID", st::Integer, "R", QString(), hidden)
        .AlterField("MODIFY_DATE_TIME", st::DateTime, "", "MODIFY_DATE_TIME", hidden)
        .AlterField("N_LINE", st::Integer, "R", number, hidden);
    // The line number tells the rows of one patient apart, as in the other detail tables with
    // N_LINE.
    declareIndex(b, QStringLiteral("idxPatients_ID_N_Line"), QStringLiteral("PATIENTS_ID,N_LINE"), TIndexStructOptions{idxUnique}, uaCreate);
    // The index on patient and discount keeps its fields but loses the unique option it had from
    // 61015. FM_DISCOUNT_ID is optional from this step on, and a unique index of SQL Server would
    // let in only one row without a discount per patient.
    declareIndex(b, QStringLiteral("idxAKSERV"), QStringLiteral("PATIENTS_ID,FM_DISCOUNT_ID"), {}, uaAlter);

    // Where no file can be opened, its entries are skipped and the step goes on; the same holds
    // for the field file below.
    if (std::unique_ptr<TIniFileFake> editor = dm.OpenClientIni(QStringLiteral("EDITOR.INI")))
        editor->WriteString(QStringLiteral("DataBases"), QStringLiteral("PATIENTS_DISCOUNT"),
                            QStringLiteral(",128,Скидки пациентов"));
    if (std::unique_ptr<TIniFileFake> fld = dm.OpenClientIni(QStringLiteral("PATIENTS_DISCOUNT.FLD"))) {
        // The entries describe the discount field as a lookup: the client finds the row of
        // FM_DISCOUNT by FM_DISCOUNT_ID and shows its CODE. The section name is the field name, so
        // it has to match the one declared above.
        const QString field = QStringLiteral("FM_DISCOUNT_ID");
        fld->WriteString(QStringLiteral("Flags"), field, QStringLiteral("0"));
        fld->WriteString(QStringLiteral("Fields"), QStringLiteral("N_LINE"), number);
        fld->WriteString(QStringLiteral("Fields"), field, QStringLiteral("Скидка"));
        fld->WriteString(field, QStringLiteral("SearchTable"), QStringLiteral("FM_DISCOUNT"));
        fld->WriteString(field, QStringLiteral("SearchKey"), QStringLiteral("FM_DISCOUNT_ID"));
        fld->WriteString(field, QStringLiteral("SearchCodes"), QStringLiteral("CODE"));
        fld->WriteString(field, QStringLiteral("LabelFields"), QString());
        fld->WriteString(field, QStringLiteral("Mode"), QStringLiteral("Table"));
        fld->WriteInteger(field, QStringLiteral("CodeWidth"), 60);
    }
}

void SetVersion61041(TdmMedicine &dm)
{
    // The parent is a row of the same table. The field is optional, so a group can stand at the
    // top without one.
    TTableBuilder(dm)
        .AlterTable("FM_ORGGRP")
        .AddField("MAIN_ORGGRP_ID", st::Integer)
        .Link("MAIN_ORGGRP_ID", "FM_ORGGRP", daCascade, "", "Родительская группа");
}

void SetVersion61042(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MEDECINS").AddField("ALL_ORGS", st::Logical, "", "Работа во всех филиалах");
}

void SetVersion61043(TdmMedicine &dm)
{
    // The language marks of 61028 are gone from these captions, so every client shows the same
    // text.
    patientCaptions(dm, QStringLiteral("Номер ЭМК"), QStringLiteral("ID Пациента"));
}

// PATIENTS.PATIENTS_ID is among the fields found, so the caption 61043 has just set for it is
// replaced as well; the order of the two steps decides what remains.
void SetVersion61044(TdmMedicine &dm) { patientKeyCaptions(dm, QStringLiteral("Пациент")); }

void SetVersion61045(TdmMedicine &dm)
{
    // The unique index covers the referral and the branch it comes from but not the target, so
    // from one branch a referral leads to at most one other. From branch 1 it may go to 3 and from
    // branch 2 also to 3, but not from 1 to both 3 and 4.
    TTableBuilder(dm)
        .CreateTable("PL_EXAM_ORG", "Филиалы направлений")
        .AddField("PL_EXAM_ORG_ID", st::Autoinc, "R")
        .Pk("PL_EXAM_ORG_ID")
        .AddField("PL_EXAM_ID", st::Integer, "R")
        .Link("PL_EXAM_ID", "PL_EXAM", daCascade, "", "Направление")
        .AddField("FM_INTORG_ID", st::Integer, "R")
        .Link("FM_INTORG_ID", "FM_ORG", daCascade, "", "Филиал (исходный)")
        .AddField("FM_EXTORG_ID", st::Integer, "R")
        .Link("FM_EXTORG_ID", "FM_ORG", daRestrict, "", "Филиал (куда направлять)")
        .Idx("idxMain", "PL_EXAM_ID,FM_INTORG_ID", "U");
}

// Each medical programme keeps the codes of its programmes in force and
// of those it excludes: "(+) A;B; (-) C".
void SetVersion61046(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    access->InTransaction([&] {
        // The whole table is loaded and every programme is rewritten, including those without
        // codes, whose summary becomes empty; what PROGS held before does not survive.
        std::unique_ptr<TDBCache> programmes =
                LoadAll(dm, QStringLiteral("FM_CLINK"), QStringLiteral("FM_CLINK_ID,PROGS"));
        TField *key = programmes->FieldByName(QStringLiteral("FM_CLINK_ID"));
        TField *progs = programmes->FieldByName(QStringLiteral("PROGS"));
        for (programmes->First(); !programmes->Eof(); programmes->Next()) {
            // Only the programmes with CANCEL_AN = 0 are listed. The statement names no order, so
            // the codes stand in the summary as the server returns them.
            const QList<QVariantList> codes = TStepHelpers::QueryRows(
                access, QStringLiteral("select FM_PROG.CODE,FM_CLINK_PROG.CANCEL from FM_PROG FM_PROG\r\n"
                                       "  join FM_CLINK_PROG FM_CLINK_PROG on FM_CLINK_PROG.FM_PROG_ID = FM_PROG.FM_PROG_ID\r\n"
                                       "where CANCEL_AN = 0 and FM_CLINK_PROG.FM_CLINK_ID = ") +
                            QString::number(key->AsInteger()));
            QStringList inForce, excluded;
            for (const QVariantList &c : codes) {
                // A row without a mark belongs to neither list. 61030 and 61031 have ruled such
                // rows out, so this matters only if they were not applied.
                if (isNull(c.value(1)))
                    continue;
                (c.value(1).toInt() == 0 ? inForce : excluded) << c.value(0).toString();
            }
            QString text;
            // The order of the two calls gives the order in the text, and an empty list adds
            // nothing: a programme with exclusions only reads "(-) C", with no leading separator.
            AppendProgramCodes(text, QStringLiteral("+"), inForce);
            AppendProgramCodes(text, QStringLiteral("-"), excluded);
            programmes->Edit();
            progs->SetValue(text);
            programmes->Post();
        }
    });
}

void SetVersion61047(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU").Idx("idxMotconsu_Ev_ID", "MOTCONSU_EV_ID");
}

// The three editing rights of the record card go one level up for every
// role and for the values users hold themselves.
void SetVersion61048(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->LoadMetadata();
    // The rights are addressed by name below, so their schema is registered before the first
    // profile is loaded.
    RegisterDomainRightsSchema();
    const QStringList rights = {QStringLiteral("emkEdit"), QStringLiteral("emkEditFiz"), QStringLiteral("emkEditOrg")};
    // Counts the profiles written back, users and roles together, for the log line at the end.
    int changed = 0;
    // The change is not repeatable: each run would raise the levels once more. One transaction
    // keeps a failure from leaving some profiles raised and others not.
    access->InTransaction([&] {
        std::unique_ptr<TDBCache> roles = LoadAll(dm, QStringLiteral("RT_ROLE"), QStringLiteral("RT_ROLE_ID,DATA"));
        // The role data is kept as it was before any change. Users are handled first and are
        // loaded over these old values, so what they inherit is still seen at its old level.
        QHash<int, QByteArray> roleData;
        for (roles->First(); !roles->Eof(); roles->Next())
            roleData.insert(roles->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger(),
                            roles->FieldByName(QStringLiteral("DATA"))->Value().toByteArray());

        std::unique_ptr<TDBCache> users =
                LoadAll(dm, QStringLiteral("RT_USER"), QStringLiteral("RT_USER_ID,RT_ROLE_ID,DATA"));
        // The walk follows the key, which the edits do not touch, so writing DATA cannot move a
        // row and make the loop skip or repeat it.
        users->SetIndexFieldNames(QStringLiteral("RT_USER_ID"));
        for (users->First(); !users->Eof(); users->Next()) {
            const int user = users->FieldByName(QStringLiteral("RT_USER_ID"))->AsInteger();
            const int role = users->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger();
            // A user whose role does not exist cannot be loaded over it. The message names the
            // role, the user is left unchanged and the step carries on.
            if (!roleData.contains(role)) {
                ShowInfoMessage(QStringLiteral("Роль [") + QString::number(role) +
                                QStringLiteral("] пользователя не найдена"));
                continue;
            }
            // The user's own data lies over that of the role. Suppose the role has level 1: a user
            // who only inherits it is not touched and sees 2 once the role is raised, while a user
            // with a 1 of their own gets a 2 of their own. Raising inherited values too would turn
            // them into personal ones.
            TRTUserProfile profile(QStringLiteral("RT_ROLE"));
            profile.SetId(user);
            profile.SetRoleId(role);
            profile.LoadFromText(users->FieldByName(QStringLiteral("DATA"))->Value().toByteArray(), roleData.value(role));
            for (const QString &r : rights)
                steps61001::RaiseRightLevel(profile.GetValue(r), true);
            const QByteArray text = profile.SaveToText();
            // Profiles whose text comes out the same are not written, so untouched users keep
            // their rows and are not counted.
            if (text == users->FieldByName(QStringLiteral("DATA"))->Value().toByteArray())
                continue;
            users->Edit();
            users->FieldByName(QStringLiteral("DATA"))->SetValue(text);
            users->Post();
            ++changed;
        }

        roles->SetIndexFieldNames(QStringLiteral("RT_ROLE_ID"));
        // Now the roles themselves, read again from the same cache. A role stands on nothing else,
        // so its values are raised without asking whether they are its own.
        for (roles->First(); !roles->Eof(); roles->Next()) {
            TRTProfile profile(QStringLiteral("RT_ROLE"));
            profile.SetId(roles->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger());
            profile.LoadFromText(roles->FieldByName(QStringLiteral("DATA"))->Value().toByteArray());
            for (const QString &r : rights)
                steps61001::RaiseRightLevel(profile.GetValue(r), false);
            const QByteArray text = profile.SaveToText();
            if (text == roles->FieldByName(QStringLiteral("DATA"))->Value().toByteArray())
                continue;
            roles->Edit();
            roles->FieldByName(QStringLiteral("DATA"))->SetValue(text);
            roles->Post();
            ++changed;
        }
    });
    dm.InvalidateMetadataCache();
    if (dm.Log)
        dm.Log(QStringLiteral("Record card editing rights raised in %1 profiles.").arg(changed));
}

// Each entry gives the name of the step, its routine and, where there is one, the number that
// guards it. 61028 and 61043 share the guard 60095, so they pass over together. Steps without a
// number have no counterpart to stand in for them.
const TStepEntry Entries[] = {
    {"SetVersion61001", &SetVersion61001}, {"SetVersion61002", &SetVersion61002, {60076}},
    {"SetVersion61003", &SetVersion61003, {60073}}, {"SetVersion61004", &SetVersion61004, {60080}},
    {"SetVersion61005", &SetVersion61005, {60081}}, {"SetVersion61006", &SetVersion61006, {60082}},
    {"SetVersion61007", &SetVersion61007, {60074}}, {"SetVersion61008", &SetVersion61008, {60075}},
    {"SetVersion61009", &SetVersion61009, {60093}}, {"SetVersion61010", &SetVersion61010, {60094}},
    {"SetVersion61011", &SetVersion61011, {60078}}, {"SetVersion61012", &SetVersion61012, {60077}},
    {"SetVersion61013", &SetVersion61013, {60079}}, {"SetVersion61014", &SetVersion61014},
    {"SetVersion61015", &SetVersion61015}, {"SetVersion61016", &SetVersion61016},
    {"SetVersion61017", &SetVersion61017}, {"SetVersion61018", &SetVersion61018, {60084}},
    {"SetVersion61019", &SetVersion61019, {60083}}, {"SetVersion61020", &SetVersion61020, {60086}},
    {"SetVersion61021", &SetVersion61021, {60087}}, {"SetVersion61022", &SetVersion61022, {60088}},
    {"SetVersion61023", &SetVersion61023, {60085}}, {"SetVersion61024", &SetVersion61024},
    {"SetVersion61025", &SetVersion61025}, {"SetVersion61026", &SetVersion61026},
    {"SetVersion61027", &SetVersion61027}, {"SetVersion61028", &SetVersion61028, {60095}},
    {"SetVersion61029", &SetVersion61029, {60092}}, {"SetVersion61030", &SetVersion61030, {60089}},
    {"SetVersion61031", &SetVersion61031, {60090}}, {"SetVersion61032", &SetVersion61032, {60091}},
    {"SetVersion61033", &SetVersion61033, {60097}}, {"SetVersion61034", &SetVersion61034, {60096}},
    {"SetVersion61035", &SetVersion61035}, {"SetVersion61036", &SetVersion61036},
    {"SetVersion61037", &SetVersion61037}, {"SetVersion61038", &SetVersion61038},
    {"SetVersion61039", &SetVersion61039, {60098}}, {"SetVersion61040", &SetVersion61040},
    {"SetVersion61041", &SetVersion61041}, {"SetVersion61042", &SetVersion61042, {60100}},
    {"SetVersion61043", &SetVersion61043, {60095}}, {"SetVersion61044", &SetVersion61044},
    {"SetVersion61045", &SetVersion61045, {60099}}, {"SetVersion61046", &SetVersion61046},
    {"SetVersion61047", &SetVersion61047, {60101}}, {"SetVersion61048", &SetVersion61048},
};

} // namespace steps_61001_cpp

// ------------------------------------------------------------ the routines

namespace steps61001 {

QString ExportModuleLabel(const QString &Module)
{
    // The codes are compared without regard to case, so "dm_doc" also gives "Medical supplies
    // transactions". A code outside the list gives an empty string, and 61010 stores the module
    // with that.
    static const struct
    {
        const char *module, *label;
    } labels[] = {{"FM_ACCOUNT_TRAN", "Account transactions"},
                  {"FM_INVOICE", "Invoice transactions"},
                  {"DM_DOC", "Medical supplies transactions"},
                  {"FM_BILLDET_PAY", "Rendered services transactions"}};
    for (const auto &l : labels)
        if (Module.compare(QLatin1String(l.module), Qt::CaseInsensitive) == 0)
            return QLatin1String(l.label);
    return QString();
}

int AddAnonymousDiscount(TdmMedicine &dm, const QString &Name)
{
    // The routine opens no transaction of its own; 61016 calls it inside one, so the discount
    // disappears again if the conversion fails.
    const int id = dm.StepAccess()->GetID(QStringLiteral("FM_DISCOUNT"));
    // The name serves as both code and label. The percent is 0 because each bill line keeps its
    // own in FM_BILLDET_DISCOUNT, and RANG, AUTOUSE and CALCULATED are filled so that 61017 can
    // make them required.
    dm.ExecTableSQL(QStringLiteral("FM_DISCOUNT"),
                    QStringLiteral("insert into FM_DISCOUNT (FM_DISCOUNT_ID, CODE, LABEL, PERC, RANG, AUTOUSE, "
                                   "CALCULATED, MACRO) values (%1, %2, %2, 0, 1, 0, 0, NULL)")
                        .arg(QString::number(id), SqlStr(Name)));
    return id;
}

bool IsRowsetIndex(TDBAccess *Access, const QString &Table, const QString &IndexName)
{
    // The names are compared upper-cased. If the result has no INDEX_NAME column, the loop does
    // not start and the answer is false.
    std::unique_ptr<TLightQuery> q = OpenQuery(Access, QStringLiteral("exec sp_indexes_rowset ") + SqlStr(Table));
    const QString wanted = IndexName.toUpper();
    TField *name = q->FindField(QStringLiteral("INDEX_NAME"));
    for (q->First(); name && !q->Eof(); q->Next())
        if (name->AsString().toUpper() == wanted)
            return true;
    return false;
}

} // namespace steps61001

namespace steps_61001_cpp {

// The line of a catalogue query that asks for a key column in the index.
QString keyColumnLine(const QString &column)
{
    // The text is no statement by itself: it refers to the aliases "so" and "si", so the query it
    // is added to must use them for sysobjects and sysindexes. One line asks for one column, and
    // several lines together ask for all of them, but none rules out further columns in the index;
    // that is left to onlyKeys.
    return QStringLiteral("and exists ( select * from syscolumns sc, sysindexkeys sk  where sc.name=") + SqlStr(column) +
           QStringLiteral(" and sc.id=so.id and sk.id=so.id and sk.indid=si.indid and sk.colid=sc.colid)");
}

// The key columns of an index of a user table, upper-cased.
QStringList indexColumns(TDBAccess *access, const QString &table, const QString &index)
{
    // The columns come in no particular order, which is enough for onlyKeys, as it looks at the
    // set and not at the sequence.
    QStringList out;
    for (const QVariantList &r : TStepHelpers::QueryRows(
             access, QStringLiteral("select sc.name from sysobjects so, sysindexes si, sysindexkeys sk, syscolumns sc where\r\n"
                                    "so.xtype='U' and so.name=") +
                         SqlStr(table) +
                         QStringLiteral(" and\r\nsi.id=so.id and sk.indid=si.indid and sk.id=si.id and sc.colid=sk.colid "
                                        "and sc.id=sk.id and\r\nsi.name=") +
                         SqlStr(index)))
        out << r.value(0).toString().toUpper();
    return out;
}

// Whether the columns are exactly the key columns (each taken once).
bool onlyKeys(QStringList columns, const QStringList &keys)
{
    // The columns PATIENTS_ID and N_LINE against the key PATIENTS_ID leave N_LINE over, so the
    // answer is no. A key that is missing from the columns goes unnoticed here: the callers have
    // already asked for every key with keyColumnLine, and the check is complete only together with
    // that. The list is taken by value, so the caller's copy stays whole.
    for (const QString &k : keys)
        columns.removeOne(k.toUpper());
    return columns.isEmpty();
}

} // namespace steps_61001_cpp

namespace steps61001 {

using steps_61001_cpp::indexColumns;
using steps_61001_cpp::keyColumnLine;
using steps_61001_cpp::onlyKeys;

bool FindKeyIndex(TDBAccess *Access, const QString &Table, const QStringList &KeyColumns, bool &Unique)
{
    // In sysindexes the bit 2 of status marks a unique index, so "uniq" is either 2 or 0.
    QString sql = QStringLiteral("select si.name, (si.status & 2) as uniq from sysobjects so, sysindexes si where "
                                 "so.xtype='U' and so.name=") +
                  SqlStr(Table) + QStringLiteral("\r\nand si.id=so.id");
    // With these lines only indexes that contain every wanted column remain; they may still have
    // more columns, which the loop below sorts out.
    for (const QString &k : KeyColumns)
        sql += QStringLiteral("\r\n") + keyColumnLine(k);
    const QList<QVariantList> entries = TStepHelpers::QueryRows(Access, sql);
    if (entries.isEmpty())
        return false;
    if (IsRowsetIndex(Access, Table, entries.first().value(0).toString()))
        return false;
    for (const QVariantList &e : entries)
        if (onlyKeys(indexColumns(Access, Table, e.value(0).toString()), KeyColumns)) {
            // The first index with exactly these key columns decides. The result is true only if
            // it is unique; for a plain one both the flag and the result are false, so a caller
            // cannot tell it from no index at all.
            Unique = e.value(1).toInt() == 2;
            return Unique;
        }
    Unique = false;
    return false;
}

bool KeyValuesUnique(TDBAccess *Access, const QString &Table, const QStringList &KeyColumns)
{
    // Rows are told apart by a key named after the table, such as MOTCONSU_ID in MOTCONSU, so the
    // check needs a table that follows this naming.
    const QString key = SqlName(Table + QStringLiteral("_ID"));
    // The table is joined to itself to find two different rows with equal key values; one hit
    // settles it, hence "top 1". An empty table has no such pair and counts as unique.
    QString sql = QStringLiteral("select top 1 a.%1 from %2 a, %2 b where a.%1 <> b.%1").arg(key, SqlName(Table));
    // NULL never equals NULL in SQL, yet a unique index of SQL Server accepts it only once, so
    // NULL is compared as 0. Patient 15 with line NULL in two rows is thus a repeat, and so is
    // patient 15 with line NULL in one and 0 in the other.
    for (const QString &k : KeyColumns)
        sql += QStringLiteral(" and IsNull(a.%1, 0) = IsNull(b.%1, 0)").arg(SqlName(k));
    return TStepHelpers::QueryRows(Access, sql).isEmpty();
}

bool FindUniquePatientDateIndex(TDBAccess *Access, const QString &Table, QString &IndexName)
{
    const QStringList keys = {QStringLiteral("PATIENTS_ID"), QStringLiteral("DATE_CONSULTATION")};
    // The unique bit is asked for in the statement itself, so plain indexes on the same two
    // columns do not come back. An index with a third column does, and is turned down by onlyKeys.
    QString sql = QStringLiteral("select so.name as TName, si.name as IName, (si.status & 2) as uniq from sysobjects "
                                 "so, sysindexes si where so.xtype='U' and si.id=so.id");
    for (const QString &k : keys)
        sql += QStringLiteral("\r\n") + keyColumnLine(k);
    sql += QStringLiteral("\r\nand (si.status & 2)=2 and so.name=") + SqlStr(Table);
    for (const QVariantList &e : TStepHelpers::QueryRows(Access, sql))
        if (onlyKeys(indexColumns(Access, Table, e.value(1).toString()), keys)) {
            // The name is handed out only on success; otherwise the caller's string stays as it
            // was.
            IndexName = e.value(1).toString();
            return true;
        }
    return false;
}

bool PatientDateIndexExists(TDBAccess *Access, const QString &Table, const QString &IndexName)
{
    // The index must have the given name and contain both columns. Whether it is unique or has
    // further columns is not looked at, so only a table without such an index gets a new one from
    // 61034.
    QString sql = QStringLiteral("select si.name from sysobjects so, sysindexes si where so.xtype='U' and so.name=") +
                  SqlStr(Table) + QStringLiteral("\r\nand si.id=so.id and si.name=") + SqlStr(IndexName);
    for (const char *k : {"PATIENTS_ID", "DATE_CONSULTATION"})
        sql += QStringLiteral("\r\n") + keyColumnLine(QLatin1String(k));
    return !TStepHelpers::QueryRows(Access, sql).isEmpty();
}

void RaiseRightLevel(const IRTValuePtr &Value, bool OwnOnly)
{
    // A right that the profile does not know or that has no value is left alone, so no value is
    // created where there was none.
    if (!Value || Value->IsNull())
        return;
    // For users, a value that comes from the role is passed over, because it rises with the role.
    if (OwnOnly && !Value->IsOwn())
        return;
    const int level = Value->AsEnum();
    const int greatest = Value->ValueClass() ? Value->ValueClass()->MaxValue() : 0;
    // Level 0 stays 0, so nobody gains a right they did not have, and the greatest level stays
    // where it is. With a maximum of 3 the levels 0, 1, 2, 3 become 0, 2, 3, 3. Without a value
    // class the maximum is 0 and nothing changes.
    if (level > 0 && level < greatest)
        Value->SetAsEnum(quint8(level + 1));
}

} // namespace steps61001

// A const object at namespace scope is local to its file by default in C++; "extern" makes the
// table reachable from the code that collects the steps.
extern const TStepTable Steps61001 = StepTable("steps_61001.cpp", steps_61001_cpp::Entries);
