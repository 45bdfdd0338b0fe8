// The DATABASE steps from 60045 on: clustered primary keys and the search
// indexes of the patient tables (made unique when the rows allow it), the
// folders of the medical record, account transactions and payments, stock
// prices with six decimals, and the organisation model: branches, the
// default organisation, departments, bills and programmes moved into it.
#include "tools/vx_setup/steps/engine/steps.h"
#include "tools/vx_setup/steps/database/s06/steps_60045.h"

#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "tools/vx_setup/support/resloader.h"

namespace steps_60045_cpp {

// ------------------------------------------------------------ helpers

// A cached data set of a whole table on the form's request DBR that writes
// each posted row at once (the key range from 0 on).
std::unique_ptr<TDBCache> loadTable(TdmMedicine &dm, const QString &table)
{
    return LoadAll(dm, table, QStringLiteral("*"));
}

// ------------------------------------------------------------ patient tables

// A table of the index steps with the fields it has: P PATIENTS_ID,
// D DATE_CONSULTATION, M MOTCONSU_ID, N N_LINE.
struct TPatientTable
{
    // Spelled as in the metadata. The name tests compare an upper-cased copy, while this spelling
    // goes into the SQL text and the builder calls.
    QString Name;
    // Set on an exact, case-sensitive match of the field name, so a field spelled Patients_Id
    // leaves P false.
    bool P = false, D = false, M = false, N = false;
    // True whenever D is true, and also for a spelling such as Date_Consultation. Only
    // SetVersion60048 reads it; the index steps go by D.
    bool DateUpper = false; // DATE_CONSULTATION in any letter case
};

// The tables of the metadata in list order that are neither views nor
// tables on a base table and whose name is MOTCONSU (or, for the key step,
// ANTECED) or begins with DATA.
QList<TPatientTable> patientTables(TdmMedicine &dm, const char *besidesData)
{
    QList<TPatientTable> tables;
    for (const TTableProps *t : OwnTables(dm)) {
        // Upper-cased for the comparison only, so a table named Data12 is taken like DATA12. The
        // prefix test is loose: anything that begins with DATA passes, whatever follows.
        const QString upper = t->TableName.toUpper();
        if (upper != QLatin1String(besidesData) && !upper.startsWith(QLatin1String("DATA")))
            continue;
        TPatientTable table;
        table.Name = t->TableName;
        // The flags are collected over all fields of the table, so a field that does not match
        // must not clear a flag set by an earlier one; hence the "or" with the old value.
        for (int f = 0; f < t->GetFieldCount(); ++f) {
            const QString name = t->GetField(f)->FieldName;
            table.P = table.P || name == QLatin1String("PATIENTS_ID");
            table.D = table.D || name == QLatin1String("DATE_CONSULTATION");
            table.M = table.M || name == QLatin1String("MOTCONSU_ID");
            table.N = table.N || name == QLatin1String("N_LINE");
            table.DateUpper = table.DateUpper || name.toUpper() == QLatin1String("DATE_CONSULTATION");
        }
        tables << table;
    }
    return tables;
}

// ------------------------------------------------------------ keys and indexes

// The primary key constraint of the table as a clustered key named
// PK_<table> on <table>_ID: a key that is not clustered is dropped, then
// another clustered index, then the key is added unless a clustered one
// is there.  One transaction per table; SQL Server only.
void EnsureClusteredPrimaryKey(TdmMedicine &dm, const QString &table)
{
    if (!OnMssql(dm))
        return;
    // The table name is needed in two forms: as a quoted literal for comparing with the
    // catalogue's name column, and as an identifier (SqlName, SqlBracketedName) inside the alter
    // and drop statements.
    const QString name = SqlStr(table);
    // One template serves two questions. With "<>16" it finds a key that is not clustered, with
    // "=16" one that is. %1 takes the comparison and %2 the table literal.
    const QString keyQuery = QStringLiteral("select op.name as TableName, o.name as KeyName, o.status from sysobjects o, "
                                            "sysobjects op where op.id=o.parent_obj and o.xtype='PK' and o.status%1 "
                                            "and ( op.name = %2 )");
    dm.StepAccess()->InTransaction([&] {
        // The order matters because SQL Server allows one clustered index per table: whatever
        // stands in the way has to go before the new key is added. A table with a plain key loses
        // it here and gets the clustered one below; a table whose key is already clustered finds
        // no row here and keeps it.
        const TStepRows key = OpenRows(dm, keyQuery.arg(QStringLiteral("<>16"), name));
        if (!key.IsEmpty() && !key.Value(0, QStringLiteral("KeyName")).toString().isEmpty())
            RunThroughRIns(dm, QStringLiteral("alter table %1 drop constraint %2")
                                   .arg(SqlName(table), SqlName(key.Value(0, QStringLiteral("KeyName")).toString())));
        // The clustered index has indid 1 in sysindexes, so at most one row comes back and reading
        // row 0 is enough. The name filter leaves out indexes named like a primary key, because an
        // index behind a key constraint cannot be removed with drop index.
        const TStepRows clustered = OpenRows(
            dm, QStringLiteral("select o.name as TableName, si.name as ClusterIndexName from sysindexes si, sysobjects o "
                               "where o.id=si.id and si.indid = 1 and o.name = %1and si.name not like '%PK_%'")
                    .arg(name));
        if (!clustered.IsEmpty())
            RunThroughRIns(dm, QStringLiteral("drop index %1.%2")
                                   .arg(SqlName(table),
                                        SqlName(clustered.Value(0, QStringLiteral("ClusterIndexName")).toString())));
        // Asked again instead of reusing the first answer, because that one cannot tell "already
        // clustered" from "no key at all": both give no rows. Here a clustered key gives a row and
        // nothing is added, while a table without a key, or one whose key was just dropped, gets
        // the new one.
        if (OpenRows(dm, keyQuery.arg(QStringLiteral("=16"), name)).IsEmpty())
            RunThroughRIns(dm, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY CLUSTERED ( %3 ) ON [PRIMARY]")
                                   .arg(SqlBracketedName(table), SqlBracketedName(QStringLiteral("PK_") + table),
                                        SqlBracketedName(table + QStringLiteral("_ID"))));
    });
}

// The indexes of the user table whose keys hold every one of the columns,
// in the catalogue's order (with the unique flag when asked).
TStepRows indexesHolding(TdmMedicine &dm, const QString &table, const QStringList &columns, bool withUnique)
{
    QStringList lines;
    // Bit 2 of sysindexes.status marks a unique index, so uniq is 2 or 0, never 1. Both texts use
    // %1 for the table literal, which lets one arg call follow the choice.
    lines << (withUnique ? QStringLiteral("select si.name, (si.status & 2) as uniq from sysobjects so, sysindexes si "
                                          "where so.xtype='U' and so.name=%1")
                         : QStringLiteral("select si.name from sysobjects so, sysindexes si where so.xtype='U' and "
                                          "so.name=%1"))
                 .arg(SqlStr(table));
    lines << QStringLiteral("and si.id=so.id");
    // One exists condition per column means the index must hold them all but may hold more. Asked
    // for PATIENTS_ID alone, the query also returns an index on PATIENTS_ID and N_LINE, so callers
    // that need an exact match go on to keysAreExactly.
    for (const QString &c : columns)
        lines << QStringLiteral("and exists ( select * from syscolumns sc, sysindexkeys sk  where sc.name=%1 and "
                                "sc.id=so.id and sk.id=so.id and sk.indid=si.indid and sk.colid=sc.colid)")
                     .arg(SqlStr(c));
    return OpenRows(dm, lines.join(QLatin1String("\r\n")));
}

// Whether the index's key columns are exactly the columns (any order).
bool keysAreExactly(TdmMedicine &dm, const QString &table, const QString &index, const QStringList &columns)
{
    // Expects an index that came from indexesHolding, which has already shown that every wanted
    // column is among the keys. What is left to settle here is whether the index has keys beyond
    // them.
    const TStepRows keys = OpenRows(
        dm, QStringList{QStringLiteral("select sc.name from sysobjects so, sysindexes si, sysindexkeys sk, syscolumns sc where"),
                        QStringLiteral("so.xtype='U' and so.name=%1 and").arg(SqlStr(table)),
                        QStringLiteral("si.id=so.id and sk.indid=si.indid and sk.id=si.id and sc.colid=sk.colid and "
                                       "sc.id=sk.id and"),
                        QStringLiteral("si.name=%1").arg(SqlStr(index))}
                .join(QLatin1String("\r\n")));
    QStringList names;
    for (int r = 0; r < keys.Count(); ++r)
        names << keys.Values[r][0].toString().toUpper();
    // Strikes the wanted columns from the index's keys; anything left is an extra key. Keys
    // PATIENTS_ID and N_LINE against the single column PATIENTS_ID leave N_LINE, so the answer is
    // no. Both sides are upper-cased, so letter case does not count.
    for (const QString &c : columns)
        names.removeOne(c.toUpper());
    return names.isEmpty();
}

// Whether the table has an index on exactly these key columns.
bool ExactIndexExists(TdmMedicine &dm, const QString &table, const QStringList &columns)
{
    // Neither key order nor uniqueness is looked at: an index on N_LINE, PATIENTS_ID satisfies a
    // request for PATIENTS_ID, N_LINE, and so does one that is not unique.
    const TStepRows indexes = indexesHolding(dm, table, columns, false);
    for (int r = 0; r < indexes.Count(); ++r)
        if (keysAreExactly(dm, table, indexes.Values[r][0].toString(), columns))
            return true;
    return false;
}

// Whether no two rows of the table with different keys have equal values
// in every column, NULL counting as 0.
bool KeyValuesUnique(TdmMedicine &dm, const QString &table, const QStringList &columns)
{
    // Relies on the naming rule that the key column is the table name plus _ID, the same rule
    // EnsureClusteredPrimaryKey builds on. The table is joined to itself, and a single pair of
    // different keys with equal values is enough for a no. An empty table gives no pair and counts
    // as unique.
    const QString t = SqlName(table), key = SqlName(table + QStringLiteral("_ID"));
    QStringList equal;
    // IsNull is needed because NULL=NULL is not true in SQL, whereas a unique index on SQL Server
    // accepts equal NULLs only once. Without it, two rows with a NULL patient would pass this test
    // and the unique index would then fail to build. The price is that a NULL and a real 0 also
    // count as equal.
    for (const QString &c : columns)
        equal << QStringLiteral("IsNull(a.%1, 0)=IsNull(b.%1, 0)").arg(SqlName(c));
    return OpenRows(dm, QStringLiteral("select a.%1 from %2 a, %2 b where %3 and a.%1<> b.%1")
                            .arg(key, t, equal.join(QLatin1String(" and "))))
        .IsEmpty();
}

// Whether the table's OLE DB index rowset lists the index (names compared
// upper-cased).
bool IsRowsetIndex(TdmMedicine &dm, const QString &table, const QString &index)
{
    const TStepRows rows = OpenRows(dm, QStringLiteral("exec sp_indexes_rowset %1").arg(SqlStr(table)));
    for (int r = 0; r < rows.Count(); ++r)
        if (rows.Value(r, QStringLiteral("INDEX_NAME")).toString().toUpper() == index.toUpper())
            return true;
    return false;
}

// Whether the table has a unique index on exactly these key columns; an
// index list whose first entry the index rowset lists answers no at once.
bool FindKeyIndex(TdmMedicine &dm, const QString &table, const QStringList &columns)
{
    const TStepRows indexes = indexesHolding(dm, table, columns, true);
    if (indexes.IsEmpty())
        return false;
    if (IsRowsetIndex(dm, table, indexes.Values[0][0].toString()))
        return false;
    for (int r = 0; r < indexes.Count(); ++r)
        if (keysAreExactly(dm, table, indexes.Values[r][0].toString(), columns))
            return indexes.Values[r][1].toInt() == 2;
    return false;
}

// Whether the primary key constraint of MOTCONSU bears the name (letter
// case ignored).
bool IsPrimaryMotconsuKey(TdmMedicine &dm, const QString &indexName)
{
    // On SQL Server the index behind a primary key carries the name of its constraint, so
    // comparing an index name with the constraint names tells whether that index is the key.
    const TStepRows keys = OpenRows(dm, QStringList{QStringLiteral("select op.name as TableName, o.name as KeyName, o.status "
                                                               "from sysobjects o, sysobjects op"),
                                                QStringLiteral("where op.id=o.parent_obj and o.xtype='PK'"),
                                                QStringLiteral("and op.name = 'MOTCONSU'")}
                                        .join(QLatin1String("\r\n")));
    for (int r = 0; r < keys.Count(); ++r)
        if (keys.Value(r, QStringLiteral("KeyName")).toString().toUpper() == indexName.toUpper())
            return true;
    return false;
}

// The lists serve two purposes. The lookups treat them as sets, but joined with commas they become
// the column text of a new index, where the order counts: the patient or record comes first and
// the line number second.
const QStringList PatientLine = {QStringLiteral("PATIENTS_ID"), QStringLiteral("N_LINE")};
const QStringList Patient = {QStringLiteral("PATIENTS_ID")};
const QStringList Record = {QStringLiteral("MOTCONSU_ID")};
const QStringList RecordLine = {QStringLiteral("MOTCONSU_ID"), QStringLiteral("N_LINE")};

// ------------------------------------------------------------ the organisation model

// The rows of the department-organisation pairs: department, organisation
// and the organisation's code.
struct TDepartmentPair
{
    int Department;
    int Organisation;
    // Used only when a department is copied, as the suffix of the copy's CODE and LABEL.
    QString OrganisationCode;
};

// The departments each get the organisation of a pair: a department
// without one takes it, a department of another organisation is copied
// for it ("<code> - <organisation code>").
void AssignDepartmentOrganisations(TdmMedicine &dm, TDBCache &departments, const QList<TDepartmentPair> &pairs)
{
    // Works through the cache's single cursor, and each posted row is visible to the pairs after
    // it, so the order of the pairs decides the result. With department 5, code X and no
    // organisation, the pairs (5, 1, A) and (5, 2, B) give row 5 organisation 1 and then append a
    // row "X - B" with organisation 2.
    const QString id = QStringLiteral("FM_DEP_ID"), main = QStringLiteral("MAIN_ORG_ID");
    for (const TDepartmentPair &pair : pairs) {
        bool held = false;
        // Looks for a row that already has this department and organisation, which makes a
        // repeated pair harmless. The loop steps once more after a match, so the cursor does not
        // stand on the row found and the search below starts from the first row again. IsNull is
        // asked first so that an unset organisation is not compared as a number.
        for (departments.First(); !departments.Eof() && !held; departments.Next())
            held = departments.FieldByName(id)->AsInteger() == pair.Department &&
                   !departments.FieldByName(main)->IsNull() &&
                   departments.FieldByName(main)->AsInteger() == pair.Organisation;
        if (held)
            continue;
        bool found = false;
        // Unlike the loop above, this one leaves by break, before Next runs. The cursor therefore
        // stays on the department, and the Edit and the field reads below depend on that.
        for (departments.First(); !departments.Eof(); departments.Next())
            if (departments.FieldByName(id)->AsInteger() == pair.Department) {
                found = true;
                break;
            }
        // A pair may name a department that is not in the table; it is passed over.
        if (!found)
            continue;
        // The first pair to reach a department without an organisation fills the existing row, so
        // its id and everything that refers to it stay as they are. Only later pairs lead to
        // copies.
        if (departments.FieldByName(main)->IsNull()) {
            departments.Edit();
            departments.FieldByName(main)->SetValue(pair.Organisation);
            departments.Post();
            continue;
        }
        // Everything the copy needs is read into locals first, because Append moves the cursor to
        // the new row and the source's fields can no longer be read from it.
        const QString code = departments.FieldByName(QStringLiteral("CODE"))->AsString();
        const QString label = departments.FieldByName(QStringLiteral("LABEL"))->AsString();
        const QVariant external = departments.FieldByName(QStringLiteral("EXTERNAL"))->Value();
        const int type = departments.FieldByName(QStringLiteral("DM_DEP_TYPES_ID"))->AsInteger();
        const int organisation = departments.FieldByName(QStringLiteral("FM_ORG_ID"))->AsInteger();
        departments.Append();
        // The copy gets an id of its own, so the searches above, which go by the pair's department
        // id, keep finding the source row and not the copy.
        departments.FieldByName(id)->SetValue(dm.StepAccess()->GetID(QStringLiteral("FM_DEP")));
        // The joined texts must fit the columns, which SetVersion60066 declares with 30 characters
        // for CODE and 160 for LABEL.
        departments.FieldByName(QStringLiteral("CODE"))->SetValue(code + QStringLiteral(" - ") + pair.OrganisationCode);
        departments.FieldByName(QStringLiteral("LABEL"))->SetValue(label + QStringLiteral(" - ") + pair.OrganisationCode);
        departments.FieldByName(QStringLiteral("EXTERNAL"))->SetValue(external);
        // Written only when positive, so that 0 is never stored as a reference to another row. The
        // same holds for FM_ORG_ID below.
        if (type > 0)
            departments.FieldByName(QStringLiteral("DM_DEP_TYPES_ID"))->SetValue(type);
        if (organisation > 0)
            departments.FieldByName(QStringLiteral("FM_ORG_ID"))->SetValue(organisation);
        // FM_ORG_ID above is carried over from the source department; MAIN_ORG_ID is the branch
        // and comes from the pair. The two must not be mixed up.
        departments.FieldByName(main)->SetValue(pair.Organisation);
        departments.Post();
    }
}

} // namespace steps_60045_cpp

void AppendProgramCodes(QString &Text, const QString &Mark, const QStringList &Codes)
{
    // An empty list adds nothing at all, not even its mark, so a programme with only cancelled
    // codes starts directly with their group.
    if (Codes.isEmpty())
        return;
    // Called once per group on the same text. Starting empty, mark + with codes A and B gives "(+)
    // A;B"; a second call with mark - and code C makes it "(+) A;B; (-) C".
    if (!Text.isEmpty())
        Text += QStringLiteral("; ");
    Text += QLatin1Char('(') + Mark + QStringLiteral(") ");
    for (const QString &code : Codes) {
        // The blank after the mark shows that no code of this group has been written yet, so the
        // first code gets no separator and the following ones do.
        if (!Text.endsWith(QLatin1Char(' ')))
            Text += QLatin1Char(';');
        Text += code;
    }
}

namespace steps_60045_cpp {

// ------------------------------------------------------------ the steps

void SetVersion60045(TdmMedicine &dm)
{
    // MOTCONSU has to be named here because the list below covers only ANTECED and the DATA
    // tables; the later index steps pass MOTCONSU to patientTables instead.
    for (const char *t : {"PATIENTS", "MEDECINS", "MOTCONSU"})
        EnsureClusteredPrimaryKey(dm, QLatin1String(t));
    for (const TPatientTable &t : patientTables(dm, "ANTECED"))
        EnsureClusteredPrimaryKey(dm, t.Name);
    // The keys were changed with plain SQL and not through a TTableBuilder, so the cached metadata
    // is dropped for the steps that follow.
    dm.InvalidateMetadataCache();
}

// The fields of a table decide its indexes. Without a consultation date it gets one index, on the
// patient, or on patient and line if it has lines. With a date it gets a patient index plus, if it
// refers to a record, one on the record or on record and line. A table with all four fields thus
// ends up with idxPatients_ID and idxMotconsu_ID_N_line. An exact index that exists under any name
// is left alone.
void SetVersion60046(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Uniqueness depends on the data found at this installation: the same index can be unique in
    // one database and plain in another, so later code cannot take it for granted.
    const auto index = [&](const QString &table, const char *name, const QStringList &columns) {
        b.AlterTable(table).Idx(QLatin1String(name), columns.join(u','),
                                KeyValuesUnique(dm, table, columns) ? "U" : "");
    };
    for (const TPatientTable &t : patientTables(dm, "MOTCONSU")) {
        // Without a patient field nothing is declared, even if the table has a record field.
        if (!t.P)
            continue;
        if (!t.D) {
            const QStringList &columns = t.N ? PatientLine : Patient;
            if (!ExactIndexExists(dm, t.Name, columns))
                index(t.Name, t.N ? "idxPatients_ID_N_Line" : "idxPatients_ID", columns);
            continue;
        }
        // Declared plain, without testing the rows, because a table with a consultation date can
        // hold several rows for one patient.
        if (!ExactIndexExists(dm, t.Name, Patient))
            b.AlterTable(t.Name).Idx(QStringLiteral("idxPatients_ID"), QStringLiteral("PATIENTS_ID"));
        // MOTCONSU is left out because MOTCONSU_ID is its own primary key, which SetVersion60045
        // has already given an index. The name is upper-cased since patientTables accepts any
        // letter case. This test and the next exclude each other through N, so a table gets at
        // most one of the two record indexes.
        if (t.M && !t.N && t.Name.toUpper() != QLatin1String("MOTCONSU") && !ExactIndexExists(dm, t.Name, Record))
            index(t.Name, "idxMotconsu_ID", Record);
        if (t.M && t.N && !ExactIndexExists(dm, t.Name, RecordLine))
            index(t.Name, "idxMotconsu_ID_N_line", RecordLine);
    }
}

void SetVersion60047(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("DEVERSDOCS", "Коды экспорта").AlterField("DOC_ID", st::String(50), "R", "Ид.документа");
}

// Installations with the language code FRA or ESP return before any table is touched; the caption
// set here is Russian text. Elsewhere the field is found in any letter case but declared under its
// upper-case name.
void SetVersion60048(TdmMedicine &dm)
{
    if (dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")}))
        return;
    TTableBuilder b(dm);
    for (const TPatientTable &t : patientTables(dm, "MOTCONSU"))
        if (t.DateUpper)
            b.AlterTable(t.Name).AlterField(QStringLiteral("DATE_CONSULTATION"), st::DateTime, "", "Дата записи");
}

// A payment line counts only its payments of that kind; a line without any
// leaves the service unpaid.
void SetVersion60049(TdmMedicine &dm)
{
    dm.RunMssqlInTransaction({ResourceProcedureText("db_renderserv_60049")}, TOnOracle::NotSupported);
    dm.InvalidateMetadataCache();
}

// The head declares the variable for the trigger body that is loaded from the resource, so the
// name and type here and the resource text have to be changed together.
void SetVersion60050(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PAYMENTS")
        .TriggerLines(tpUpdateHead, {QStringLiteral("@BillDetID int")})
        .TriggerSql(tpUpdateBody, "db_payments_60050_update_body");
}

// Numeric fields without a scale take the column's scale.  The update
// writes FPREC alone, of any table: within a run the next metadata load
// reads again only the tables whose precision it changed.
void SetVersion60051(TdmMedicine &dm)
{
    // May be null, so it is tested before the call below.
    TRunCache *cache = dm.StepAccess()->RunCache();
    {
        // The guard covers the update and nothing more: the inner block ends its life before the
        // cache is told which column was written.
        const TRunCache::TOwnWrite own(cache);
        // A column created as numeric(14, 6) whose METAFIELD row says 0 gets 6; one with a real
        // scale of 0 keeps 0. Metadata rows whose table or column is not in the database join to
        // nothing and stay unchanged.
        dm.RunMssqlInTransaction({QStringLiteral("update METAFIELD set FPREC = sc.scale from METAFIELD F ,syscolumns sc "
                                                 "where F.DATATYPE = 8 and F.FPREC = 0 and      sc.name = F.FIELD_NAME and "
                                                 "sc.id = object_id(F.TABLE_NAME)")},
                                 TOnOracle::NotSupported);
    }
    if (cache)
        cache->FieldColumnsWrittenOfAllTables({QStringLiteral("FPREC")});
    dm.InvalidateMetadataCache();
}

void SetVersion60052(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("FM_ACCOUNT_TRAN").AddField("ACC_OPERATION", st::Integer, "", "Номер операции с ЛС");
}

// Two of these indexes use ACC_OPERATION, the column SetVersion60052 adds, so this step has to
// come after it.
void SetVersion60053(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_ACCOUNT_TRAN")
        .Idx("idxACCOUNT", "FM_ACCOUNT_ID")
        .Idx("idxACC_OPERATION", "ACC_OPERATION")
        .Idx("idxMED_ACC_OP", "MEDECINS_ID,ACC_OPERATION");
}

// The head lines are pieces of one declaration list, which is why each but the last ends with a
// comma. A further variable needs a comma after Money.
void SetVersion60054(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_PAYMENTS")
        .TriggerLines(tpInsertHead, {QStringLiteral("@BILLDETID int,"), QStringLiteral("@MAINPAYMENTSID int,"),
                                     QStringLiteral("@TRANAMOUNT Money")})
        .TriggerSql(tpInsertBody, "db_payments_60054_insert_body");
}

void SetVersion60055(TdmMedicine &dm)
{
    // Fourteen digits in all with six after the point leave eight before it, so the largest price
    // is 99999999.999999. One constant serves all the columns, which keeps prices equally precise
    // as they pass between these tables.
    const TColumnType price = st::Numeric(14, 6);
    TTableBuilder b(dm);
    b.AlterTable("DM_DEM_GOODS").AlterField("PRICE", price, "", "Цена за ед.");
    b.AlterTable("DM_LOTS").AlterField("DEV_PRICE", price, "R", "Цена учета").AlterField("PRICE", price, "R", "Цена за ед.");
    b.AlterTable("DM_SERV_MEDS").AlterField("PRICE", price, "R", "Цена");
    b.AlterTable("DM_TRANSFERS")
        .AlterField("PRICE", price, "", "Цена списания")
        .AlterField("SUM_NDS", price, "", "Цена с НДС")
        .AlterField("NDS_IN_MONEY", price, "", "Цена НДС")
        .AlterField("SUM_WOUT_NDS", price, "", "Цена без НДС")
        .AlterField("SALE_SUM", price, "", "Цена реализации");
}

// The link points back into the same table: a row names the head row of its group. With daSetNull,
// deleting the head clears the reference in the other rows and does not delete them.
void SetVersion60056(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("HO_RESDET")
        .AddField("HO_MAIN_DET_ID", st::Integer)
        .Link("HO_MAIN_DET_ID", "HO_RESDET", daSetNull, "", "Старший группы");
}

// The indexes of 60046 again, declared once more where the unique key the
// table should have is missing: altered to unique when the rows allow it,
// else added without options.
void SetVersion60057(TdmMedicine &dm)
{
    // Follows the same choice of tables, columns and index names as SetVersion60046 but asks
    // FindKeyIndex, for which an index that is not unique does not count. The names have to match
    // that step's, because AlterIdx refers to an index by its name.
    TTableBuilder b(dm);
    const auto index = [&](const QString &table, const char *name, const QStringList &columns) {
        b.AlterTable(table);
        if (KeyValuesUnique(dm, table, columns))
            b.AlterIdx(QLatin1String(name), columns.join(u','), "U");
        else
            b.Idx(QLatin1String(name), columns.join(u','));
    };
    for (const TPatientTable &t : patientTables(dm, "MOTCONSU")) {
        if (!t.P)
            continue;
        if (!t.D) {
            const QStringList &columns = t.N ? PatientLine : Patient;
            if (!FindKeyIndex(dm, t.Name, columns))
                index(t.Name, t.N ? "idxPatients_ID_N_Line" : "idxPatients_ID", columns);
            continue;
        }
        // As in SetVersion60046, the patient index of a table with dates is declared plain,
        // without looking at the rows.
        if (!FindKeyIndex(dm, t.Name, Patient))
            b.AlterTable(t.Name).Idx(QStringLiteral("idxPatients_ID"), QStringLiteral("PATIENTS_ID"));
        if (t.M && !t.N && t.Name.toUpper() != QLatin1String("MOTCONSU") && !FindKeyIndex(dm, t.Name, Record))
            index(t.Name, "idxMotconsu_ID", Record);
        if (t.M && t.N && !FindKeyIndex(dm, t.Name, RecordLine))
            index(t.Name, "idxMotconsu_ID_N_line", RecordLine);
    }
}

// The tables are declared in the order of their links: types, then folders, which refer to a type,
// then the records of a folder. Deleting a patient or a folder's main record removes the folder,
// and deleting a folder removes its entries. A folder type in use cannot be deleted.
void SetVersion60058(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable("MOTCONSU_FLDR_TYPES", "Типы папок ЭМК")
        .AddField("MOTCONSU_FLDR_TYPES_ID", st::Autoinc, "R")
        .AddField("LABEL", st::String(30), "R", "Тип папки")
        .AddField("ARCHIVE", st::Logical, "", "Архивный")
        .Pk("MOTCONSU_FLDR_TYPES_ID");
    b.CreateTable("MOTCONSU_FLDRS", "Папки ЭМК")
        .AddField("MOTCONSU_FLDRS_ID", st::Autoinc, "R")
        .AddField("PATIENTS_ID", st::Integer, "R")
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент")
        .AddField("MOTCONSU_MAIN_ID", st::Integer, "R")
        .Link("MOTCONSU_MAIN_ID", "MOTCONSU", daCascade, "", "Основная запись ЭМК")
        .AddField("MOTCONSU_FLDR_TYPES_ID", st::Integer, "R")
        .Link("MOTCONSU_FLDR_TYPES_ID", "MOTCONSU_FLDR_TYPES", daRestrict, "", "Тип папки")
        .Pk("MOTCONSU_FLDRS_ID")
        .Idx("idxPatients_ID", "PATIENTS_ID")
        .Idx("idxMotconsu_Main_ID", "MOTCONSU_MAIN_ID");
    // Each entry joins a folder to a record of MOTCONSU and goes when either of them is deleted.
    // The patient is stored here as well, with its own link and index, so entries can be found by
    // patient without going through the folder.
    b.CreateTable("MOTCONSU_FLDR_RECORDS", "Записи папок ЭМК")
        .AddField("MOTCONSU_FLDR_RECORDS_ID", st::Autoinc, "R")
        .AddField("PATIENTS_ID", st::Integer, "R")
        .Link("PATIENTS_ID", "PATIENTS", daCascade, "", "Пациент")
        .AddField("MOTCONSU_FLDRS_ID", st::Integer, "R")
        .Link("MOTCONSU_FLDRS_ID", "MOTCONSU_FLDRS", daCascade, "", "Папка ЭМК")
        .AddField("MOTCONSU_LINK_ID", st::Integer, "R")
        .Link("MOTCONSU_LINK_ID", "MOTCONSU", daCascade, "", "Запись ЭМК")
        .Pk("MOTCONSU_FLDR_RECORDS_ID")
        .Idx("idxPatients_ID", "PATIENTS_ID")
        .Idx("idxMotconsu_Fldrs_ID", "MOTCONSU_FLDRS_ID")
        .Idx("idxMotconsu_Link_ID", "MOTCONSU_LINK_ID");
}

void SetVersion60059(TdmMedicine &dm)
{
    // Only the caption depends on the language; the column is the same everywhere.
    const bool latin = dm.LangCodeIn({QStringLiteral("FRA"), QStringLiteral("ESP")});
    TTableBuilder(dm)
        .AlterTable("MOTCONSU_FLDR_RECORDS")
        .AddField("ORDINDEX", st::Integer, "", latin ? QStringLiteral("N°") : QStringLiteral("№"));
}

void SetVersion60060(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU_FLDRS").AddField("LABEL", st::String(60), "", "Папка");
}

void SetVersion60061(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    // Here the existing MEDECINS_ID is declared as the user who created the transaction, and the
    // user who changed it gets a new column. All the user links are daRestrict, so a user named in
    // any of them cannot be deleted.
    b.AlterTable("FM_ACCOUNT_TRAN")
        .AlterField("MEDECINS_ID", st::Integer, "", "Пользователь, создавший транзакцию")
        .AlterLink("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь, создавший транзакцию")
        .AddField("DATE_CREATE", st::DateTime, "", "Дата создания транзакции")
        .AddField("MEDECINS_MODIFY_ID", st::Integer, "", "Пользователь, изменивший транзакцию")
        .Link("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Пользователь, изменивший транзакцию")
        .AddField("DATE_MODIFY", st::DateTime, "", "Дата последнего изменения транзакции");
    // The other way round from FM_ACCOUNT_TRAN: the existing MEDECINS_ID and DT_MODIFY stand for
    // the last change, and the creator and creation date are the new columns. Code that reads
    // MEDECINS_ID must know which table it is in.
    b.AlterTable("FM_CLINK_PATIENTS")
        .AlterField("MEDECINS_ID", st::Integer, "", "Пользователь, изменивший прикрепление")
        .AlterLink("MEDECINS_ID", "MEDECINS", daRestrict, "", "Пользователь, изменивший прикрепление")
        .AlterField("DT_MODIFY", st::DateTime, "", "Дата последнего изменения прикрепления")
        .AddField("MEDECINS_CREATE_ID", st::Integer, "", "Пользователь, создавший прикрепление")
        .Link("MEDECINS_CREATE_ID", "MEDECINS", daRestrict, "", "Пользователь, создавший прикрепление")
        .AddField("DATE_CREATE", st::DateTime, "", "Дата создания прикрепления");
    // The column for the changing user is not added here, only its link is declared anew; the
    // creation date is the new field.
    b.AlterTable("FM_INVOICE")
        .AddField("DATE_CREATE", st::DateTime, "", "Дата создания счета")
        .AlterLink("MEDECINS_MODIFY_ID", "MEDECINS", daRestrict, "", "Пользователь, изменивший счет");
}

// The index on patient and date goes unless it is the table's primary key.
void SetVersion60062(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.AlterTable("MOTCONSU");
    // SQL Server refuses to drop an index that belongs to a primary key constraint, so in that
    // case the step leaves the table as it is.
    if (!IsPrimaryMotconsuKey(dm, QStringLiteral("idxIE_MOTCONSU")))
        b.DropIdx("idxIE_MOTCONSU");
}

// Runs the same check and drop under a second number, so a change to SetVersion60062 changes both
// steps.
void SetVersion60063(TdmMedicine &dm) { SetVersion60062(dm); }

// The index begins with PATIENTS_ID, so it also serves lookups by patient alone. That is what lets
// SetVersion60065 drop idxPatients_ID, and why this step has to come first.
void SetVersion60064(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable("MOTCONSU").Idx("idxPatients_ID_Date_Cons", "PATIENTS_ID,DATE_CONSULTATION");
}

void SetVersion60065(TdmMedicine &dm) { TTableBuilder(dm).AlterTable("MOTCONSU").DropIdx("idxPatients_ID"); }

// A default organisation first (an internal institution "Org" when there
// is no organisation at all), then branches on departments, bills and
// programmes, base departments and risk types.
void SetVersion60066(TdmMedicine &dm)
{
    // Used only as the label of the organisation inserted below, never for one that exists.
    const QString caption = dm.LangCode().toUpper() == QLatin1String("FRA") ? QStringLiteral("Organisation")
                                                                            : QStringLiteral("Организация");
    const QString defOrg = QStringLiteral("select * from FM_PARAMS where PRM_NAME='DEF_ORG'");
    // Reads the table on each call, so the check after the inserts sees a value written just
    // before. No row and a row with a NULL value give the same null answer.
    const auto defaultOrganisation = [&] {
        const TStepRows rows = OpenRows(dm, defOrg);
        return rows.IsEmpty() ? QVariant() : rows.Value(0, QStringLiteral("PRM_VALUE"));
    };
    // The fixed id 1 cannot collide because the table is empty, and it is the value DEF_ORG then
    // points to. With at least one organisation present nothing is inserted: the step does not
    // choose a default among existing ones, and without DEF_ORG it ends in the error below.
    if (OpenRows(dm, QStringLiteral("select * from FM_ORG")).IsEmpty()) {
        RunThroughRIns(dm, QStringLiteral("insert into FM_ORG (FM_ORG_ID,CODE,LABEL,ORG_TYPE) values (1,'Org',%1,'I')")
                               .arg(SqlStr(caption)));
        if (defaultOrganisation().isNull())
            RunThroughRIns(dm, QStringLiteral("insert into FM_PARAMS (PRM_NAME,PRM_VALUE) values ('DEF_ORG',1)"));
    }
    // Raised before any table is declared, so the branch columns are not introduced without an
    // organisation to fill them with.
    if (defaultOrganisation().isNull())
        RaiseDBKernelError(QStringLiteral("Organization must be defined!"));

    TTableBuilder b(dm);
    // MAIN_ORG_ID, like FM_ORG_ID on FM_BILL, is added without the R option because the existing
    // rows have no value yet. SetVersion60067 fills both columns and SetVersion60068 then declares
    // them with R.
    b.AlterTable("FM_DEP")
        .AddField("MAIN_ORG_ID", st::Integer)
        .Link("MAIN_ORG_ID", "FM_ORG", daRestrict, "", "Филиал")
        .AlterField("CODE", st::String(30), "R", "Код отделения")
        .AlterField("LABEL", st::String(160), "R", "Отделение")
        .AddField("MEDECINS_ID", st::Integer)
        .Link("MEDECINS_ID", "MEDECINS", daRestrict, "", "Заведующий");
    b.CreateTable("FM_DEP_BASE", "Базовые отделения")
        .AddField("FM_DEP_BASE_ID", st::Autoinc, "R")
        .Pk("FM_DEP_BASE_ID")
        .AddField("CODE", st::String(30), "R", "Код базового отделения")
        .AddField("LABEL", st::String(160), "R", "Базовое отделение")
        .Idx("idxAKCode", "CODE", "U", "idxAKCode");
    b.AlterTable("FM_BILL").AddField("FM_ORG_ID", st::Integer).Link("FM_ORG_ID", "FM_ORG", daRestrict, "", "Филиал");
    // ORGS and PROGS are text summaries of rows kept in other tables; SetVersion60067 writes them
    // for the existing programmes.
    b.AlterTable("FM_CLINK")
        .AddField("ORGS", st::String(250), "", "Список филиалов")
        .AddField("EXTORGS", st::String(500), "", "Внешние мед. учреждения")
        .AddField("PROGS", st::String(250), "", "Коды наборов");
    // The unique pair lets a branch be attached to a programme only once. Deleting the programme
    // removes its attachments, while an organisation that is still attached cannot be deleted.
    b.CreateTable("FM_CLINK_ORG", "Прикрепленные филиалы")
        .AddField("FM_CLINK_ORG_ID", st::Autoinc, "R")
        .Pk("FM_CLINK_ORG_ID")
        .AddField("FM_CLINK_ID", st::Integer, "R")
        .Link("FM_CLINK_ID", "FM_CLINK", daCascade, "", "Мед. программа")
        .AddField("FM_ORG_ID", st::Integer, "R")
        .Link("FM_ORG_ID", "FM_ORG", daRestrict, "", "Филиал")
        .Idx("idxCLINK_ORG", "FM_CLINK_ID,FM_ORG_ID", "U");
    b.CreateTable("FM_RISK_TYPE", "Типы рисков")
        .AddField("FM_RISK_TYPE_ID", st::Autoinc, "R")
        .Pk("FM_RISK_TYPE_ID")
        .AddField("CODE", st::String(20), "R", "Код риска")
        .AddField("LABEL", st::String(100), "R", "Наименование риска")
        .Idx("idxAKCode", "CODE", "U", "idxAKCode");
    // Here the unique key leaves out the risk type, so an institution can appear once per
    // programme whatever the risk; SetVersion60069 widens it.
    b.CreateTable("FM_CLINK_EXTORG", "Прикрепленные внешние мед. учреждения")
        .AddField("FM_CLINK_EXTORG_ID", st::Autoinc, "R")
        .Pk("FM_CLINK_EXTORG_ID")
        .AddField("FM_CLINK_ID", st::Integer, "R")
        .Link("FM_CLINK_ID", "FM_CLINK", daCascade, "", "Мед. программа")
        .AddField("FM_ORG_ID", st::Integer, "R")
        .Link("FM_ORG_ID", "FM_ORG", daRestrict, "", "Внешнее мед. учреждение")
        .AddField("FM_RISK_TYPE_ID", st::Integer, "R")
        .Link("FM_RISK_TYPE_ID", "FM_RISK_TYPE", daRestrict, "", "Тип риска")
        .Idx("idxCLINK_ORG", "FM_CLINK_ID,FM_ORG_ID", "U");
}

// Departments, bills and programmes move into the organisation model: the
// department-organisation pairs (the default organisation's first) give
// each department its branch, bills and departments without one take the
// default organisation, and each programme is attached to it with its
// summaries of branches and programme codes.
void SetVersion60067(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    access->InTransaction([&] { TdmKernel::RebuildTraceIndex(access); });
    // Loaded before the caches are opened, since the code below asks them for columns that
    // SetVersion60066 has just added, such as MAIN_ORG_ID.
    access->LoadMetadata();
    // The order by makes the result repeatable, because the first pair of a department takes the
    // existing row and the others make copies. The join drops pairs whose organisation does not
    // exist.
    const TStepRows pairRows = OpenRows(
        dm, QStringLiteral("select FM_ORG_DEP.FM_DEP_ID, FM_ORG_DEP.FM_ORG_ID, FM_ORG.CODE from FM_ORG_DEP JOIN FM_ORG "
                           "on FM_ORG.FM_ORG_ID = FM_ORG_DEP.FM_ORG_ID order by FM_ORG_DEP.FM_ORG_DEP_ID"));
    const TStepRows defRow =
        OpenRows(dm, QStringLiteral("select PRM_VALUE from FM_PARAMS where PRM_NAME = 'DEF_ORG'"));
    // Zero stands for "no default organisation"; a value that is not a number also becomes 0.
    const int def = defRow.IsEmpty() ? 0 : defRow.Values[0][0].toInt();
    // Splitting keeps the order within each list and lets the default organisation claim the
    // existing department rows. With default 1 and the pairs (5, 2), (5, 1), department 5 itself
    // goes to organisation 1 and a copy is made for 2. Without a default every pair lands in the
    // second list.
    QList<TDepartmentPair> ofDefault, ofOthers;
    for (int r = 0; r < pairRows.Count(); ++r) {
        const TDepartmentPair pair{pairRows.Values[r][0].toInt(), pairRows.Values[r][1].toInt(),
                                   pairRows.Values[r][2].toString()};
        (pair.Organisation == def ? ofDefault : ofOthers) << pair;
    }
    access->InTransaction([&] {
        std::unique_ptr<TDBCache> departments = loadTable(dm, QStringLiteral("FM_DEP"));
        AssignDepartmentOrganisations(dm, *departments, ofDefault);
        AssignDepartmentOrganisations(dm, *departments, ofOthers);
        // The return leaves only the transaction's function: the department work above stands,
        // while bills, remaining departments and programmes are left alone.
        if (def <= 0)
            return;
        // Has no condition, so every bill gets the default organisation.
        RunThroughRIns(dm, QStringLiteral("update FM_BILL set FM_ORG_ID = %1").arg(def));
        // Has to follow the pairs. Run earlier, it would give every department an organisation,
        // and each pair for another one would then make a copy instead of filling the empty field.
        // It goes past the departments cache, which is not used again after this point.
        RunThroughRIns(dm, QStringLiteral("update FM_DEP set MAIN_ORG_ID = %1 where MAIN_ORG_ID is null").arg(def));
        std::unique_ptr<TDBCache> attached = loadTable(dm, QStringLiteral("FM_CLINK_ORG"));
        // A single existing attachment skips the whole programme part, including the PROGS and
        // ORGS summaries.
        attached->First();
        if (!attached->Eof())
            return;
        const TStepRows branch = OpenRows(dm, QStringLiteral("select CODE from FM_ORG where FM_ORG_ID = %1").arg(def));
        const QString branches = branch.IsEmpty() ? QString() : branch.Values[0][0].toString();
        std::unique_ptr<TDBCache> programmes = loadTable(dm, QStringLiteral("FM_CLINK"));
        for (programmes->First(); !programmes->Eof(); programmes->Next()) {
            const int programme = programmes->FieldByName(QStringLiteral("FM_CLINK_ID"))->AsInteger();
            attached->Append();
            // The key is set explicitly from GetID although the column is declared Autoinc,
            // because the row is posted through the cache.
            attached->FieldByName(QStringLiteral("FM_CLINK_ORG_ID"))->SetValue(access->GetID(QStringLiteral("FM_CLINK_ORG")));
            attached->FieldByName(QStringLiteral("FM_CLINK_ID"))->SetValue(programme);
            attached->FieldByName(QStringLiteral("FM_ORG_ID"))->SetValue(def);
            attached->Post();
            const TStepRows codes = OpenRows(
                dm, QStringList{QStringLiteral("select FM_PROG.CODE,FM_CLINK_PROG.CANCEL from FM_PROG FM_PROG"),
                                QStringLiteral("  join FM_CLINK_PROG FM_CLINK_PROG on FM_CLINK_PROG.FM_PROG_ID = "
                                               "FM_PROG.FM_PROG_ID"),
                                QStringLiteral("where FM_CLINK_PROG.FM_CLINK_ID = %1").arg(programme)}
                        .join(QLatin1String("\r\n")));
            QStringList active, cancelled;
            for (int r = 0; r < codes.Count(); ++r) {
                const QVariant cancel = codes.Values[r][1];
                // A code whose CANCEL is NULL appears in neither group. With A at 0, B at 1 and C
                // at NULL, the summary reads "(+) A; (-) B".
                if (cancel.isNull())
                    continue;
                (cancel.toInt() == 0 ? active : cancelled) << codes.Values[r][0].toString();
            }
            QString summary;
            AppendProgramCodes(summary, QStringLiteral("+"), active);
            AppendProgramCodes(summary, QStringLiteral("-"), cancelled);
            // The programmes cursor has not moved since the top of the loop, so the edit applies
            // to the programme whose codes were just read. One without codes still gets an empty
            // PROGS, and every programme gets the same ORGS, the default organisation's code.
            programmes->Edit();
            programmes->FieldByName(QStringLiteral("PROGS"))->SetValue(summary);
            programmes->FieldByName(QStringLiteral("ORGS"))->SetValue(branches);
            programmes->Post();
        }
    });
}

// Must not run before SetVersion60067: that step reads the pairs from FM_ORG_DEP, which is dropped
// here, and fills the two columns that now take the R option.
void SetVersion60068(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.DropTable("FM_ORG_DEP");
    b.AlterTable("FM_BILL").AlterField("FM_ORG_ID", st::Integer, "R");
    b.AlterTable("FM_DEP").AlterField("MAIN_ORG_ID", st::Integer, "R");
}

// With the risk type in the key, programme 3 can list institution 7 once for risk 1 and once for
// risk 2; under the former key the second row was refused.
void SetVersion60069(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CLINK_EXTORG")
        .AlterIdx("idxCLINK_ORG", "FM_CLINK_ID,FM_ORG_ID,FM_RISK_TYPE_ID", "U", "idxCLINK_ORG_RISK");
}

// Added without the R option, as existing referrals have no branch; SetVersion60072 fills it.
void SetVersion60070(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("PATDIREC")
        .AddField("FM_INTORG_ID", st::Integer, "", "Филиал")
        .Link("FM_INTORG_ID", "FM_ORG", daRestrict, "", "Филиал");
}

// Declares the three fields with the same types, lengths and captions as SetVersion60066, so a
// length changed in one place has to be changed in the other.
void SetVersion60071(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .AlterTable("FM_CLINK")
        .AlterField("ORGS", st::String(250), "", "Список филиалов")
        .AlterField("EXTORGS", st::String(500), "", "Внешние мед. учреждения")
        .AlterField("PROGS", st::String(250), "", "Коды наборов");
}

// Every referral belongs to the default branch.
void SetVersion60072(TdmMedicine &dm)
{
    // Without a default organisation the referrals simply stay as they are; SetVersion60066 raises
    // an error in the same situation.
    const TStepRows rows = OpenRows(dm, QStringLiteral("select * from FM_PARAMS where PRM_NAME='DEF_ORG'"));
    if (rows.IsEmpty() || rows.Value(0, QStringLiteral("PRM_VALUE")).isNull())
        return;
    // Overwrites the branch of every row, including one already set. The toInt call means only a
    // number can get into the statement text.
    dm.ExecTableSQLInTransaction(QStringLiteral("PATDIREC"),
                                 QStringLiteral("update PATDIREC set FM_INTORG_ID = %1")
                                     .arg(rows.Value(0, QStringLiteral("PRM_VALUE")).toInt()));
}

// Ties each step's name to its function; the two are written separately, so they have to be kept
// in agreement by hand. A new step function also needs a row here, or this table does not offer
// it. Only 60052 and 60053 give a third value; the others leave it at its default.
const TStepEntry Entries[] = {
    {"SetVersion60045", &SetVersion60045}, {"SetVersion60046", &SetVersion60046},
    {"SetVersion60047", &SetVersion60047}, {"SetVersion60048", &SetVersion60048},
    {"SetVersion60049", &SetVersion60049}, {"SetVersion60050", &SetVersion60050},
    {"SetVersion60051", &SetVersion60051}, {"SetVersion60052", &SetVersion60052, {54544}},
    {"SetVersion60053", &SetVersion60053, {54545}}, {"SetVersion60054", &SetVersion60054},
    {"SetVersion60055", &SetVersion60055}, {"SetVersion60056", &SetVersion60056},
    {"SetVersion60057", &SetVersion60057}, {"SetVersion60058", &SetVersion60058},
    {"SetVersion60059", &SetVersion60059}, {"SetVersion60060", &SetVersion60060},
    {"SetVersion60061", &SetVersion60061}, {"SetVersion60062", &SetVersion60062},
    {"SetVersion60063", &SetVersion60063}, {"SetVersion60064", &SetVersion60064},
    {"SetVersion60065", &SetVersion60065}, {"SetVersion60066", &SetVersion60066},
    {"SetVersion60067", &SetVersion60067}, {"SetVersion60068", &SetVersion60068},
    {"SetVersion60069", &SetVersion60069}, {"SetVersion60070", &SetVersion60070},
    {"SetVersion60071", &SetVersion60071}, {"SetVersion60072", &SetVersion60072},
};

} // namespace steps_60045_cpp

// The extern is needed: a const object at namespace scope is otherwise visible only inside its own
// source file, and other files could not link to the table.
extern const TStepTable Steps60045 = StepTable("steps_60045.cpp", steps_60045_cpp::Entries);
