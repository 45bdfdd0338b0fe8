// Catalog views beyond the core ones (sysdatabases, sysindexkeys, the
// INFORMATION_SCHEMA views, sys.procedures, sys.views, the constraint views
// ...) and the catalog's system procedures (sp_pkeys, sp_indexes_rowset,
// sp_refreshview), read from the stand-in's catalog tables.
#include "tsql_engine.h"

#include "tsql_parser.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <new>

namespace tsql_catalog_views_cpp {

using namespace TSql;

// The columns every object view starts with (sys.objects') and their values from O, a row of __orv_objects.
TSqlColumn viewColumn(const char *name, const char *type, int length = 0)
{
    // Builds the description of one column of a result set made here in C++; runCatalogRoutine
    // uses it for sp_pkeys and sp_indexes_rowset. The catalog views don't pass through it, as they
    // declare their columns as text. A length of 0 is what the types without a length of their own
    // are given, such as int or bit.
    TSqlColumn c;
    c.Name = QString::fromLatin1(name);
    c.TypeName = QString::fromLatin1(type);
    c.Length = length;
    return c;
}

// The object's own name in 'dbo.name', '[dbo].[name]'.
QString LastNamePart(const QString &text)
{
    // Outer blanks go first, since the bracket tests below look at the very first and last
    // character.
    QString s = text.trimmed();
    const qsizetype dot = s.lastIndexOf(QLatin1String("].["));
    // In '[dbo].[name]' the separator is found at 4, and skipping two characters leaves '[name]'
    // with its brackets, which the last step takes off. Searching for the whole '].[' keeps a dot
    // inside a bracketed name from being taken for a separator: '[a.b]' comes out as 'a.b'.
    if (dot >= 0)
        s = s.mid(dot + 2);
    else if (!s.startsWith(u'[') && s.contains(u'.'))
        s = s.section(u'.', -1);
    // Brackets are removed only as a pair, and only then is the doubled ']' undone, because the
    // doubling has a meaning inside brackets alone: '[a]]b]' gives 'a]b'.
    if (s.startsWith(u'[') && s.endsWith(u']'))
        s = s.mid(1, s.size() - 2).replace(QLatin1String("]]"), QLatin1String("]"));
    return s;
}

// A comma list of name:type entries, to be followed by a view's own columns. TSQL_CV_OBJ_SEL has
// to give one value for each entry in this same order, so a column added here needs its value
// there and in sys.key_constraints, which writes the values out by hand because its type_desc
// differs from row to row.
#define TSQL_CV_OBJ_COLS                                                                                               \
    "name:sysname,object_id:int,principal_id:int,schema_id:int,parent_object_id:int,type:char(2),"                     \
    "type_desc:nvarchar(60),create_date:datetime,modify_date:datetime,is_ms_shipped:bit,is_published:bit,"            \
    "is_schema_published:bit"
// desc is joined to its neighbours as adjacent string literals, so it must be a literal and not a
// variable. The SELECT that uses this must call its __orv_objects row O. Creation time serves for
// modify_date too, and every object is given schema 1.
#define TSQL_CV_OBJ_SEL(desc) "O.name, O.id, NULL, 1, O.parent_obj, O.xtype, '" desc "', O.crdate, O.crdate, 0, 0, 0"
// This database's name.
#define TSQL_CV_DB "(SELECT name FROM temp.__orv_databases WHERE database_id = 5)"
// The first name of a comma list and the rest (NULL after the last).
#define TSQL_CV_HEAD(x) "CASE WHEN instr(" x ", ',') > 0 THEN substr(" x ", 1, instr(" x ", ',') - 1) ELSE " x " END"
// HEAD and TAIL together drive the recursive queries. 'Id,Name' first gives 'Id' with the rest
// 'Name', then 'Name' with the rest NULL, and the recursion stops on that NULL. A blank after a
// comma would stay in the next name and keep it from matching the column's name, so the lists must
// be stored without blanks.
#define TSQL_CV_TAIL(x) "CASE WHEN instr(" x ", ',') > 0 THEN substr(" x ", instr(" x ", ',') + 1) END"
// The number and name of a foreign key's action, from the actions its
// catalog row keeps ("ON DELETE CASCADE ON UPDATE SET NULL"; none: NO ACTION).
#define TSQL_CV_FK_ACTION(event)                                                                                       \
    "CASE WHEN instr(coalesce(K.expr, ''), 'ON " event " CASCADE') > 0 THEN 1 WHEN instr(coalesce(K.expr, ''), "       \
    "'ON " event " SET NULL') > 0 THEN 2 WHEN instr(coalesce(K.expr, ''), 'ON " event " SET DEFAULT') > 0 THEN 3 "     \
    "ELSE 0 END, CASE WHEN instr(coalesce(K.expr, ''), 'ON " event " CASCADE') > 0 THEN 'CASCADE' WHEN "               \
    "instr(coalesce(K.expr, ''), 'ON " event " SET NULL') > 0 THEN 'SET_NULL' WHEN instr(coalesce(K.expr, ''), "       \
    "'ON " event " SET DEFAULT') > 0 THEN 'SET_DEFAULT' ELSE 'NO_ACTION' END"
// K(id, indid, n, col, rest, descending): the key columns of every index, n from 1.
#define TSQL_CV_KEYS                                                                                                   \
    "WITH RECURSIVE K(id, indid, n, col, rest, descending) AS (SELECT id, indid, 1, " TSQL_CV_HEAD("keys") ", "      \
    TSQL_CV_TAIL("keys") ", descending FROM main.__orv_indexes WHERE keys <> '' UNION ALL SELECT id, indid, n + 1, "  \
    TSQL_CV_HEAD("rest") ", " TSQL_CV_TAIL("rest") ", descending FROM K WHERE rest IS NOT NULL) "
// A default's definition as the server keeps it: in parentheses, a number in two.
#define TSQL_CV_INNER(x)                                                                                               \
    "CASE WHEN substr(trim(" x "), 1, 1) = '(' AND substr(trim(" x "), -1, 1) = ')' THEN trim(substr(trim(" x "), 2, " \
    "length(trim(" x ")) - 2)) ELSE trim(" x ") END"
// INNER takes off at most one outer pair of parentheses, then the pair or pairs are put on again:
// 0 and (0) both become ((0)), while getdate() becomes (getdate()). A text that is already ((0))
// loses one pair, no longer looks like a number because of the parentheses left, and gets the one
// pair back. The second GLOB asks for at least one digit, so a lone sign or dot isn't taken for a
// number. A NULL text gives NULL.
#define TSQL_CV_DEFINITION(x)                                                                                          \
    "CASE WHEN " TSQL_CV_INNER(x) " NOT GLOB '*[^0-9.+-]*' AND " TSQL_CV_INNER(x) " GLOB '*[0-9]*' THEN '((' || "     \
    TSQL_CV_INNER(x) " || '))' ELSE '(' || " TSQL_CV_INNER(x) " || ')' END"

// t_text_parts(text): a module's text in the parts syscomments shows, one
// row per 4000 characters (colid from 1; an empty text is one empty part),
// as a table function of the row that names the text, so that a read of
// some objects splits their texts alone.
struct TextParts
{
    // Must stay the first member: SQLite is given a pointer to base and hands the same pointer
    // back, and textPartsDisconnect casts it to the whole struct to delete it.
    sqlite3_vtab base{};
};
struct TextPartsCursor
{
    // First member for the same reason as in TextParts: each cursor callback casts the pointer it
    // gets from SQLite back to TextPartsCursor.
    sqlite3_vtab_cursor base{};
    // The whole text stays here for as long as the scan runs; at and end are byte offsets into it,
    // so a part is cut out only when its column is asked for.
    QByteArray text;        // UTF-8
    qsizetype at = 0;       // the part's first byte
    qsizetype end = 0;      // the byte after it
    // Number of the current part, which serves as the rowid as well.
    int colid = 0;
    // A cursor counts as finished until textPartsFilter has given it a text.
    bool done = true;
};
// Counted in characters, not bytes: a full part of two-byte Cyrillic letters takes 8000 bytes of
// UTF-8.
constexpr int kTextPartChars = 4000;

// The end of the part that starts at `from`: kTextPartChars characters on,
// counted as SQLite's substr counts them (a byte from 0xC0 up with the
// continuation bytes after it, any other byte alone).
qsizetype partEnd(const QByteArray &t, qsizetype from)
{
    // i moves over one whole character in each turn: the lead byte by the i++ in the condition,
    // its continuation bytes by the inner loop. A part therefore never ends in the middle of a
    // character. Both loops test the size, so a short remainder, an empty text or a sequence cut
    // off at the end stops at t.size().
    qsizetype i = from;
    for (int n = 0; i < t.size() && n < kTextPartChars; ++n)
        if (uchar(t.at(i++)) >= 0xC0)
            while (i < t.size() && (uchar(t.at(i)) & 0xC0) == 0x80)
                ++i;
    return i;
}

int textPartsConnect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **out, char **)
{
    // The order fixes the column numbers used elsewhere: textPartsBestIndex looks for column 2 and
    // textPartsColumn answers 0, 1 and 2. HIDDEN is what makes text the argument in
    // t_text_parts(x), which SQLite turns into the condition text = x, and keeps it out of SELECT
    // *.
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(colid INTEGER, part TEXT, text HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    // The plain new would throw on lack of memory, and an exception must not pass through SQLite's
    // C code; the nothrow form lets the failure go back as SQLITE_NOMEM.
    auto *t = new (std::nothrow) TextParts;
    if (!t)
        return SQLITE_NOMEM;
    *out = &t->base;
    return SQLITE_OK;
}

int textPartsDisconnect(sqlite3_vtab *t)
{
    // The object was made with new in textPartsConnect, so it is deleted through its real type and
    // not as a bare sqlite3_vtab.
    delete reinterpret_cast<TextParts *>(t);
    return SQLITE_OK;
}

// The text is the function's argument: a plan without it cannot run.
int textPartsBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    // Looks for the one condition this table can work with, equality on the hidden text column;
    // other conditions are passed over and left for SQLite to test.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn != 2 || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        // The argument comes from a table that this join order reads later. SQLITE_CONSTRAINT
        // rejects this order alone, and the planner goes on to try one where the row with the text
        // is read first.
        if (!c.usable)
            return SQLITE_CONSTRAINT;
        // argvIndex counts from 1, so the text arrives as argv[0] in textPartsFilter.
        info->aConstraintUsage[i].argvIndex = 1;
        // SQLite need not compare the text again for each part, which would make textPartsColumn
        // hand over the whole text every time.
        info->aConstraintUsage[i].omit = 1;
        // Rough figures for the planner only: a cheap scan that gives few rows, as most plans
        // would put it inside the loop over the objects. They have no effect on the result.
        info->estimatedCost = 10;
        info->estimatedRows = 2;
        return SQLITE_OK;
    }
    // No condition on text was offered at all, so a query that names the table without an argument
    // fails when it is prepared.
    return SQLITE_CONSTRAINT;
}

int textPartsOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    // The cursor starts with done set and no text; SQLite calls textPartsFilter before it reads
    // any row.
    auto *c = new (std::nothrow) TextPartsCursor;
    if (!c)
        return SQLITE_NOMEM;
    *out = &c->base;
    return SQLITE_OK;
}

int textPartsClose(sqlite3_vtab_cursor *c)
{
    delete reinterpret_cast<TextPartsCursor *>(c);
    return SQLITE_OK;
}

int textPartsFilter(sqlite3_vtab_cursor *cur, int, const char *, int argc, sqlite3_value **argv)
{
    auto *c = reinterpret_cast<TextPartsCursor *>(cur);
    // A NULL text gives no rows, whereas an empty one goes on below and gives one part of zero
    // bytes. In a join the same cursor is filtered again for each outer row, so everything the
    // scan uses is set anew here.
    c->done = argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL;
    if (c->done)
        return SQLITE_OK;
    // This conversion has to come before sqlite3_value_bytes, which then gives the length of the
    // UTF-8 form.
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    // NULL was dealt with above, so a null pointer here means that the conversion ran out of
    // memory.
    if (!t)
        return SQLITE_NOMEM;
    // A copy is needed, since the argument's value is valid only during this call while
    // textPartsNext and textPartsColumn still read the bytes later.
    c->text = QByteArray(t, sqlite3_value_bytes(argv[0]));
    c->at = 0;
    c->end = partEnd(c->text, 0);
    c->colid = 1;
    return SQLITE_OK;
}

int textPartsNext(sqlite3_vtab_cursor *cur)
{
    auto *c = reinterpret_cast<TextPartsCursor *>(cur);
    // The current part reached the end of the text, so there is no further one. With 9000 ASCII
    // characters the parts are bytes 0 to 4000, 4000 to 8000 and 8000 to 9000, with colid 1 to 3.
    // With exactly 8000 there are two, and no empty third.
    if (c->end >= c->text.size()) {
        c->done = true;
        return SQLITE_OK;
    }
    // Parts adjoin: the next starts at the byte where the last one ended, so joined in colid order
    // they give the text back unchanged.
    c->at = c->end;
    c->end = partEnd(c->text, c->at);
    ++c->colid;
    return SQLITE_OK;
}

int textPartsEof(sqlite3_vtab_cursor *cur) { return reinterpret_cast<TextPartsCursor *>(cur)->done; }

int textPartsColumn(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int column)
{
    const auto *c = reinterpret_cast<TextPartsCursor *>(cur);
    // SQLITE_TRANSIENT in the branches below makes SQLite copy the bytes at once, as the cursor's
    // text is replaced on the next textPartsFilter and freed with the cursor.
    if (column == 0)
        sqlite3_result_int(ctx, c->colid);
    else if (column == 1)
        sqlite3_result_text(ctx, c->text.constData() + c->at, int(c->end - c->at), SQLITE_TRANSIENT);
    else
        sqlite3_result_text(ctx, c->text.constData(), int(c->text.size()), SQLITE_TRANSIENT);
    return SQLITE_OK;
}

int textPartsRowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *rowid)
{
    *rowid = reinterpret_cast<const TextPartsCursor *>(cur)->colid;
    return SQLITE_OK;
}

// SQLite keeps the pointer it is given and not a copy, so the module is a constant of the whole
// program and outlives every connection that registers it. The callbacks not set here stay null,
// which makes the table read-only.
const sqlite3_module kTextPartsModule = [] {
    sqlite3_module m{};   // eponymous only: no xCreate
    m.xConnect = textPartsConnect;
    m.xBestIndex = textPartsBestIndex;
    m.xDisconnect = textPartsDisconnect;
    m.xOpen = textPartsOpen;
    m.xClose = textPartsClose;
    m.xFilter = textPartsFilter;
    m.xNext = textPartsNext;
    m.xEof = textPartsEof;
    m.xColumn = textPartsColumn;
    m.xRowid = textPartsRowid;
    return m;
}();

} // namespace tsql_catalog_views_cpp

namespace TSql {

using namespace tsql_catalog_views_cpp;

// Each entry holds the view's name, its columns as name:type text and the SQLite SELECT that
// produces the rows. The SELECTs give their values mostly without names, so values and columns are
// matched by position, and a change to one list needs the same change in the other. Stored type
// codes are compared through rtrim, because a one-letter code may be padded to two characters. In
// the LIKE patterns for system-made names the underscores are escaped, since a bare one would
// match any character.
const std::vector<CatalogView> &CatalogViews()
{
    // How sys.index_columns numbers its rows, for keys 'A,B', included 'C' and descending '0,1': A
    // and B get 1 and 2 as both index_column_id and key_ordinal. The flag of key n is the
    // character at 2n - 1, so B reads the third one and is descending. nkeys is the number of
    // commas plus one, here 2, so C gets 2 + 1 = 3 with key_ordinal 0. An index without keys has
    // nkeys 0, as counting commas alone would wrongly give 1.
    static const std::vector<CatalogView> list = {
        // The server's databases: this one is database 5; 'single user' (sp_dboption) is status bit 4096.
        {"sysdatabases",
         "name:sysname,dbid:smallint,sid:varbinary(85),mode:smallint,status:int,status2:int,crdate:datetime,"
         "reserved:datetime,category:int,cmptlevel:tinyint,filename:nvarchar(260),version:smallint",
         "SELECT D.name, D.database_id, x'01', 0, CASE WHEN D.database_id = 5 THEN 65536 | CASE WHEN coalesce((SELECT "
         "value FROM main.__orv_dboptions WHERE name = 'single user'), 0) THEN 4096 ELSE 0 END WHEN D.database_id = 3 "
         "THEN 65536 ELSE 65544 END, 1090519040, coalesce(CASE WHEN D.database_id = 5 THEN (SELECT min(crdate) FROM "
         "main.__orv_objects) END, '2003-04-08 09:13:36.390'), '1900-01-01 00:00:00.000', 0, CASE WHEN "
         "D.database_id = 5 THEN (SELECT value FROM main.__orv_dboptions WHERE name = 'compatibility level') ELSE 100 "
         "END, D.name || '.mdf', 655 FROM temp.__orv_databases D"},
        // One row per key column of an index (keyno from 1).
        {"sysindexkeys", "id:int,indid:smallint,colid:smallint,keyno:smallint",
         TSQL_CV_KEYS "SELECT K.id, K.indid, C.colid, K.n FROM K JOIN main.__orv_columns C ON C.id = K.id AND "
                      "C.name = K.col"},
        {"sys.index_columns",
         "object_id:int,index_id:int,index_column_id:int,column_id:int,key_ordinal:tinyint,partition_ordinal:tinyint,"
         "is_descending_key:bit,is_included_column:bit",
         // Included columns follow the keys, numbered after them, key_ordinal 0.
         TSQL_CV_KEYS ", N(id, indid, n, col, rest, nkeys) AS (SELECT id, indid, 1, " TSQL_CV_HEAD("included") ", "
                      TSQL_CV_TAIL("included") ", CASE WHEN keys <> '' THEN length(keys) - length(replace(keys, ',', "
                      "'')) + 1 ELSE 0 END FROM main.__orv_indexes WHERE coalesce(included, '') <> '' UNION ALL "
                      "SELECT id, indid, n + 1, " TSQL_CV_HEAD("rest") ", " TSQL_CV_TAIL("rest") ", nkeys FROM N "
                      "WHERE rest IS NOT NULL) "
                      "SELECT K.id, K.indid, K.n, C.colid, K.n, 0, coalesce(substr(K.descending, 2 * K.n - 1, 1) = '1', "
                      "0), 0 FROM K JOIN main.__orv_columns C ON C.id = K.id AND C.name = K.col UNION ALL SELECT N.id, "
                      "N.indid, N.nkeys + N.n, C.colid, 0, 0, 0, 1 FROM N JOIN main.__orv_columns C ON C.id = N.id AND "
                      "C.name = N.col"},
        {"sys.procedures",
         TSQL_CV_OBJ_COLS ",is_auto_executed:bit,is_execution_replicated:bit,is_repl_serializable_only:bit,"
                          "skips_repl_constraints:bit",
         "SELECT " TSQL_CV_OBJ_SEL("SQL_STORED_PROCEDURE") ", 0, 0, 0, 0 FROM main.__orv_objects O "
         "WHERE rtrim(O.xtype) = 'P'"},
        {"sys.views",
         TSQL_CV_OBJ_COLS ",is_replicated:bit,has_replication_filter:bit,has_opaque_metadata:bit,"
                          "has_unchecked_assembly_data:bit,with_check_option:bit,is_date_correlation_view:bit",
         "SELECT " TSQL_CV_OBJ_SEL("VIEW") ", 0, 0, 0, 0, 0, 0 FROM main.__orv_objects O WHERE rtrim(O.xtype) = 'V'"},
        {"sys.triggers",
         "name:sysname,object_id:int,parent_class:tinyint,parent_class_desc:nvarchar(60),parent_id:int,type:char(2),"
         "type_desc:nvarchar(60),create_date:datetime,modify_date:datetime,is_ms_shipped:bit,is_disabled:bit,"
         "is_not_for_replication:bit,is_instead_of_trigger:bit",
         "SELECT O.name, O.id, 1, 'OBJECT_OR_COLUMN', O.parent_obj, 'TR', 'SQL_TRIGGER', O.crdate, O.crdate, 0, "
         "(O.status & 1) <> 0, 0, 0 FROM main.__orv_objects O WHERE rtrim(O.xtype) = 'TR'"},
        {"sys.default_constraints",
         TSQL_CV_OBJ_COLS ",parent_column_id:int,definition:nvarchar(-1),is_system_named:bit",
         "SELECT " TSQL_CV_OBJ_SEL("DEFAULT_CONSTRAINT") ", C.colid, " TSQL_CV_DEFINITION("C.default_text") ", "
         "O.name LIKE 'DF\\_\\_%' ESCAPE '\\' FROM main.__orv_objects O JOIN main.__orv_columns C ON "
         "C.id = O.parent_obj AND C.cdefault = O.id WHERE rtrim(O.xtype) = 'D' AND O.parent_obj <> 0"},
        {"sys.check_constraints",
         TSQL_CV_OBJ_COLS ",is_disabled:bit,is_not_for_replication:bit,is_not_trusted:bit,parent_column_id:int,"
                          "definition:nvarchar(-1),uses_database_collation:bit,is_system_named:bit",
         "SELECT " TSQL_CV_OBJ_SEL("CHECK_CONSTRAINT") ", K.disabled, 0, K.disabled OR K.not_trusted, CASE WHEN "
         "K.column_level THEN coalesce((SELECT C.colid FROM main.__orv_columns C WHERE C.id = K.table_id AND C.name = "
         "K.cols), 0) ELSE 0 END, '(' || K.expr || ')', 1, O.name LIKE 'CK\\_\\_%' ESCAPE '\\' FROM "
         "main.__orv_objects O JOIN main.__orv_constraints K ON K.id = O.id WHERE K.kind = 'C'"},
        {"sys.key_constraints",
         TSQL_CV_OBJ_COLS ",unique_index_id:int,is_system_named:bit",
         "SELECT O.name, O.id, NULL, 1, O.parent_obj, O.xtype, CASE rtrim(O.xtype) WHEN 'PK' THEN "
         "'PRIMARY_KEY_CONSTRAINT' ELSE 'UNIQUE_CONSTRAINT' END, O.crdate, O.crdate, 0, 0, 0, I.indid, "
         "O.name LIKE 'PK\\_\\_%' ESCAPE '\\' OR O.name LIKE 'UQ\\_\\_%' ESCAPE '\\' FROM main.__orv_objects O "
         "JOIN main.__orv_indexes I ON I.id = O.parent_obj AND I.name = O.name WHERE rtrim(O.xtype) IN ('PK', 'UQ')"},
        {"sys.foreign_keys",
         TSQL_CV_OBJ_COLS ",referenced_object_id:int,key_index_id:int,is_disabled:bit,is_not_for_replication:bit,"
                          "is_not_trusted:bit,delete_referential_action:tinyint,"
                          "delete_referential_action_desc:nvarchar(60),update_referential_action:tinyint,"
                          "update_referential_action_desc:nvarchar(60),is_system_named:bit",
         "SELECT " TSQL_CV_OBJ_SEL("FOREIGN_KEY_CONSTRAINT") ", K.ref_id, coalesce((SELECT I.indid FROM "
         "main.__orv_indexes I WHERE I.id = K.ref_id AND I.keys = K.ref_cols AND (I.status & 2) <> 0 ORDER BY I.indid "
         "LIMIT 1), (SELECT I.indid FROM main.__orv_indexes I WHERE I.id = K.ref_id AND (I.status & 2048) <> 0)), "
         "K.disabled, 0, K.disabled OR K.not_trusted, " TSQL_CV_FK_ACTION("DELETE") ", " TSQL_CV_FK_ACTION("UPDATE") ", "
         "O.name LIKE 'FK\\_\\_%' "
         "ESCAPE '\\' FROM main.__orv_objects O JOIN main.__orv_constraints K ON K.id = O.id WHERE K.kind = 'F'"},
        {"sys.foreign_key_columns",
         "constraint_object_id:int,constraint_column_id:int,parent_object_id:int,parent_column_id:int,"
         "referenced_object_id:int,referenced_column_id:int",
         "WITH RECURSIVE K(id, table_id, ref_id, n, col, rest, rcol, rrest) AS (SELECT id, table_id, ref_id, 1, "
         TSQL_CV_HEAD("cols") ", " TSQL_CV_TAIL("cols") ", " TSQL_CV_HEAD("ref_cols") ", " TSQL_CV_TAIL("ref_cols")
         " FROM main.__orv_constraints WHERE kind = 'F' UNION ALL SELECT id, table_id, ref_id, n + 1, "
         TSQL_CV_HEAD("rest") ", " TSQL_CV_TAIL("rest") ", " TSQL_CV_HEAD("rrest") ", " TSQL_CV_TAIL("rrest")
         " FROM K WHERE rest IS NOT NULL) SELECT K.id, K.n, K.table_id, C.colid, K.ref_id, R.colid FROM K JOIN "
         "main.__orv_columns C ON C.id = K.table_id AND C.name = K.col JOIN main.__orv_columns R ON R.id = K.ref_id "
         "AND R.name = K.rcol"},
        {"information_schema.tables",
         "TABLE_CATALOG:nvarchar(128),TABLE_SCHEMA:nvarchar(128),TABLE_NAME:sysname,TABLE_TYPE:varchar(10)",
         "SELECT " TSQL_CV_DB ", 'dbo', O.name, CASE rtrim(O.xtype) WHEN 'U' THEN 'BASE TABLE' ELSE 'VIEW' END FROM "
         "main.__orv_objects O WHERE rtrim(O.xtype) IN ('U', 'V') AND substr(O.name, 1, 1) <> '#'"},
        {"information_schema.views",
         "TABLE_CATALOG:nvarchar(128),TABLE_SCHEMA:nvarchar(128),TABLE_NAME:sysname,VIEW_DEFINITION:nvarchar(4000),"
         "CHECK_OPTION:varchar(7),IS_UPDATABLE:varchar(2)",
         "SELECT " TSQL_CV_DB ", 'dbo', O.name, substr(O.text, 1, 4000), 'NONE', 'NO' FROM main.__orv_objects O "
         "WHERE rtrim(O.xtype) = 'V'"},
        {"information_schema.routines",
         "SPECIFIC_CATALOG:nvarchar(128),SPECIFIC_SCHEMA:nvarchar(128),SPECIFIC_NAME:sysname,"
         "ROUTINE_CATALOG:nvarchar(128),ROUTINE_SCHEMA:nvarchar(128),ROUTINE_NAME:sysname,ROUTINE_TYPE:nvarchar(20),"
         "DATA_TYPE:sysname,ROUTINE_BODY:nvarchar(30),ROUTINE_DEFINITION:nvarchar(4000),IS_DETERMINISTIC:nvarchar(10),"
         "SQL_DATA_ACCESS:nvarchar(30),CREATED:datetime,LAST_ALTERED:datetime",
         "SELECT " TSQL_CV_DB ", 'dbo', O.name, " TSQL_CV_DB ", 'dbo', O.name, CASE rtrim(O.xtype) WHEN 'P' THEN "
         "'PROCEDURE' ELSE 'FUNCTION' END, CASE WHEN rtrim(O.xtype) IN ('IF', 'TF') THEN 'TABLE' WHEN rtrim(O.xtype) = "
         "'FN' THEN t_routine_type(O.text) END, 'SQL', substr(O.text, 1, 4000), 'NO', CASE rtrim(O.xtype) WHEN 'P' "
         "THEN 'MODIFIES' ELSE 'READS' END, O.crdate, O.crdate FROM main.__orv_objects O "
         "WHERE rtrim(O.xtype) IN ('P', 'FN', 'IF', 'TF')"},
        // DATA_TYPE is the base type's name (a user type is the column's domain); lengths in characters and bytes.
        {"information_schema.columns",
         "TABLE_CATALOG:nvarchar(128),TABLE_SCHEMA:nvarchar(128),TABLE_NAME:sysname,COLUMN_NAME:sysname,"
         "ORDINAL_POSITION:int,COLUMN_DEFAULT:nvarchar(4000),IS_NULLABLE:varchar(3),DATA_TYPE:nvarchar(128),"
         "CHARACTER_MAXIMUM_LENGTH:int,CHARACTER_OCTET_LENGTH:int,NUMERIC_PRECISION:tinyint,"
         "NUMERIC_PRECISION_RADIX:smallint,NUMERIC_SCALE:int,DATETIME_PRECISION:smallint,"
         "CHARACTER_SET_CATALOG:sysname,CHARACTER_SET_SCHEMA:sysname,CHARACTER_SET_NAME:sysname,"
         "COLLATION_CATALOG:sysname,COLLATION_SCHEMA:sysname,COLLATION_NAME:sysname,DOMAIN_CATALOG:sysname,"
         "DOMAIN_SCHEMA:sysname,DOMAIN_NAME:sysname",
         "SELECT " TSQL_CV_DB ", 'dbo', O.name, C.name, C.colid, CASE WHEN C.default_text IS NOT NULL THEN "
         TSQL_CV_DEFINITION("C.default_text") " END, CASE WHEN C.isnullable THEN 'YES' ELSE 'NO' END, C.b, "
         "CASE WHEN C.b IN ('char', 'varchar', 'binary', 'varbinary') THEN C.length WHEN C.b IN ('nchar', 'nvarchar') "
         "THEN CASE WHEN C.length < 0 THEN -1 ELSE C.length / 2 END WHEN C.b IN ('text', 'image') THEN 2147483647 "
         "WHEN C.b = 'ntext' THEN 1073741823 WHEN C.b = 'xml' THEN -1 END, CASE WHEN C.b IN ('char', 'varchar', 'binary', "
         "'varbinary', 'nchar', 'nvarchar') THEN C.length WHEN C.b IN ('text', 'image', 'ntext') THEN 2147483647 WHEN "
         "C.b = 'xml' THEN -1 END, CASE WHEN C.b IN "
         "('tinyint', 'smallint', 'int', 'bigint', 'real', 'float', 'money', 'smallmoney', 'decimal', 'numeric') THEN "
         "C.prec END, CASE WHEN C.b IN ('real', 'float') THEN 2 WHEN C.b IN ('tinyint', 'smallint', 'int', 'bigint', "
         "'money', 'smallmoney', 'decimal', 'numeric') THEN 10 END, CASE WHEN C.b IN ('tinyint', 'smallint', 'int', "
         "'bigint') THEN 0 WHEN C.b IN ('money', 'smallmoney') THEN 4 WHEN C.b IN ('decimal', 'numeric') THEN C.scale "
         "END, CASE C.b WHEN 'datetime' THEN 3 WHEN 'smalldatetime' THEN 0 END, NULL, NULL, CASE WHEN C.b IN ('char', "
         "'varchar', 'text') THEN 'cp1251' WHEN C.b IN ('nchar', 'nvarchar', 'ntext') THEN 'UNICODE' END, NULL, NULL, "
         "CASE WHEN C.b IN ('char', 'varchar', 'text', 'nchar', 'nvarchar', 'ntext') THEN 'Cyrillic_General_CI_AS' "
         "END, CASE WHEN C.usertype <> 0 THEN " TSQL_CV_DB " END, CASE WHEN C.usertype <> 0 THEN 'dbo' END, "
         "(SELECT U.name FROM main.__orv_usertypes U WHERE U.xusertype = C.usertype) FROM main.__orv_objects O JOIN "
         "(SELECT *, CASE type WHEN 'sysname' THEN 'nvarchar' ELSE type END AS b FROM main.__orv_columns) C ON "
         "C.id = O.id WHERE rtrim(O.xtype) IN ('U', 'V') AND substr(O.name, 1, 1) <> '#'"},
        {"information_schema.table_constraints",
         "CONSTRAINT_CATALOG:nvarchar(128),CONSTRAINT_SCHEMA:nvarchar(128),CONSTRAINT_NAME:sysname,"
         "TABLE_CATALOG:nvarchar(128),TABLE_SCHEMA:nvarchar(128),TABLE_NAME:sysname,CONSTRAINT_TYPE:varchar(11),"
         "IS_DEFERRABLE:varchar(2),INITIALLY_DEFERRED:varchar(2)",
         "SELECT " TSQL_CV_DB ", 'dbo', O.name, " TSQL_CV_DB ", 'dbo', T.name, CASE rtrim(O.xtype) WHEN 'PK' THEN "
         "'PRIMARY KEY' WHEN 'UQ' THEN 'UNIQUE' WHEN 'F' THEN 'FOREIGN KEY' ELSE 'CHECK' END, 'NO', 'NO' FROM "
         "main.__orv_objects O JOIN main.__orv_objects T ON T.id = O.parent_obj WHERE rtrim(O.xtype) IN ('PK', 'UQ', "
         "'F', 'C') AND rtrim(T.xtype) = 'U'"},
        {"information_schema.key_column_usage",
         "CONSTRAINT_CATALOG:nvarchar(128),CONSTRAINT_SCHEMA:nvarchar(128),CONSTRAINT_NAME:sysname,"
         "TABLE_CATALOG:nvarchar(128),TABLE_SCHEMA:nvarchar(128),TABLE_NAME:sysname,COLUMN_NAME:sysname,"
         "ORDINAL_POSITION:int",
         "WITH RECURSIVE K(id, n, col, rest) AS (SELECT O.id, 1, " TSQL_CV_HEAD("cols") ", " TSQL_CV_TAIL("cols")
         " FROM (SELECT O.id, I.keys AS cols FROM main.__orv_objects O JOIN main.__orv_indexes I ON I.id = "
         "O.parent_obj AND I.name = O.name WHERE rtrim(O.xtype) IN ('PK', 'UQ') UNION ALL SELECT id, cols FROM "
         "main.__orv_constraints WHERE kind = 'F') O UNION ALL SELECT id, n + 1, " TSQL_CV_HEAD("rest") ", "
         TSQL_CV_TAIL("rest") " FROM K WHERE rest IS NOT NULL) SELECT " TSQL_CV_DB ", 'dbo', O.name, " TSQL_CV_DB
         ", 'dbo', T.name, C.name, K.n FROM K JOIN main.__orv_objects O ON O.id = K.id JOIN main.__orv_objects T ON "
         "T.id = O.parent_obj JOIN main.__orv_columns C ON C.id = T.id AND C.name = K.col"},
    };
    // The list is built on the first call and lives until the program ends, so the reference may
    // be kept.
    return list;
}

// The procedures that runCatalogRoutine carries out, with their parameters. The order of the
// parameters matters, as the arguments are read there by index: the owner is the second for
// sp_pkeys, the schema the third for sp_indexes_rowset. A name added here needs a branch of its
// own there, because any name not tested for is answered as sp_indexes_rowset.
const std::vector<RoutineDef> &CatalogRoutines()
{
    static const std::vector<RoutineDef> list = {
        {"sp_pkeys", {{"@table_name", false, true}, {"@table_owner", false, false}, {"@table_qualifier", false, false}}},
        {"sp_indexes_rowset",
         {{"@table_name", false, true}, {"@index_name", false, false}, {"@table_schema", false, false}}},
        {"sp_refreshview", {{"@viewname", false, true}}},
        // Refused: the XML documents of OPENXML.
        {"sp_xml_preparedocument",
         {{"@hdoc", true, false}, {"@xmltext", false, false}, {"@xpath_namespaces", false, false}}},
        {"sp_xml_removedocument", {{"@hdoc", false, false}}},
    };
    return list;
}

void Engine::registerCatalogViews()
{
    // Modules and functions belong to a single SQLite connection, so this has to run for db before
    // a statement that uses them is prepared; information_schema.routines, for one, calls
    // t_routine_type.
    sqlite3_create_module_v2(db, "t_text_parts", &kTextPartsModule, nullptr, nullptr);
    registerContextInfo();
    registerXml();
    // The type a scalar function's text declares after RETURNS, as INFORMATION_SCHEMA.ROUTINES names it.
    sqlite3_create_function_v2(
        db, "t_routine_type", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context *ctx, int, sqlite3_value **v) {
            // A NULL argument comes as a null pointer; it is read as an empty text below, which
            // doesn't match and so gives NULL.
            const char *text = reinterpret_cast<const char *>(sqlite3_value_text(v[0]));
            // Compiled once and shared by later calls. The optional group skips the variable of a
            // table function and the optional bracket a quoted type name: 'RETURNS @t TABLE' gives
            // table, 'returns [decimal](10, 2)' gives decimal without its arguments.
            static const QRegularExpression re(QStringLiteral("\\breturns\\s+(?:@\\w+\\s+)?\\[?(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = re.match(QString::fromUtf8(text ? text : ""));
            if (!m.hasMatch()) {
                sqlite3_result_null(ctx);
                return;
            }
            // Lower case, so that 'RETURNS VarChar(20)' is shown as varchar. The bytes belong to
            // this local, hence the copying SQLITE_TRANSIENT below.
            const QByteArray name = m.captured(1).toLower().toUtf8();
            sqlite3_result_text(ctx, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        },
        nullptr, nullptr, nullptr);
}

void Engine::runCatalogRoutine(const RoutineDef &r, std::vector<QVariant> &a, ExecState &st)
{
    // The arguments in a stand in the order of the parameters in CatalogRoutines and are read
    // without a test of a's size, so the caller must supply an entry for each parameter; one not
    // given counts as an empty string. The steps after each check rely on RaiseError not
    // returning.
    const QString routine = QString::fromLatin1(r.name);
    const QString db = databaseName();
    if (routine.startsWith(QLatin1String("sp_xml_")))
        RaiseError(kUnsupportedError, QStringLiteral("The SQL Server stand-in does not support %1 and OPENXML; use "
                                                     "the xml type's nodes() and value().").arg(routine));
    if (routine == QLatin1String("sp_refreshview")) {
        // The lookup takes the bare name, while the error for a missing view repeats the name as
        // the caller wrote it.
        const QString name = LastNamePart(a[0].toString());
        const std::optional<int> id = findObject(name, "'V'");
        if (!id)
            RaiseError(15165, QStringLiteral("Could not find object '%1' or you do not have permission.")
                                  .arg(a[0].toString()));
        // The view is made again from its text: its columns follow the tables it reads.
        const TableInfo &t = requireTable({name});
        // Text and setting are copied out first, so that nothing after execCreateView depends on
        // t, a reference to the description of the very view being made again.
        const QString text = t.viewText;
        const bool qi = t.viewQi;
        // Parsed under the QUOTED_IDENTIFIER setting kept with the view, not the session's: "a" is
        // a name with the setting on and a string with it off, so the wrong one could change what
        // the view means.
        Batch b = ParseBatch(text, qi);
        if (b.statements.empty() || b.statements[0]->kind != SK::CreateView)
            RaiseError(4413, QStringLiteral("Could not use view or function '%1' because of binding errors.").arg(name));
        // The stored text says CREATE, but the view exists, as findObject has just shown; the flag
        // makes the statement an ALTER of it.
        b.statements[0]->alter = true;
        b.statements[0]->text = text;
        // The view's setting has to hold during execCreateView as well as during the parse. The
        // session's own comes back when the scope is left, also when execCreateView throws.
        const bool savedQi = opts.QuotedIdentifier;
        opts.QuotedIdentifier = qi;
        auto restore = OnScopeExit([&] { opts.QuotedIdentifier = savedQi; });
        execCreateView(*b.statements[0]);
        return;
    }
    // From here on only sp_pkeys and sp_indexes_rowset are left, and they keep the owner at
    // different positions.
    const QString owner = a[routine == QLatin1String("sp_pkeys") ? 1 : 2].toString();
    if (routine == QLatin1String("sp_pkeys") && !a[2].toString().isEmpty() && !SameName(a[2].toString(), db))
        RaiseError(15250, QStringLiteral("The database name component of the object qualifier must be the name of "
                                         "the current database."));
    // The rows below name dbo as the owner throughout, so another owner can't match. That isn't an
    // error: the caller gets the usual columns with no rows, as for a table that doesn't exist.
    const bool otherOwner = !owner.isEmpty() && !SameName(owner, QStringLiteral("dbo"));
    TSqlResult res;
    res.Kind = TSqlResult::ResultSet;
    const int nameLen = 256;
    if (routine == QLatin1String("sp_pkeys")) {
        // The key columns of the table's primary key, in key order.
        res.Columns = {viewColumn("TABLE_QUALIFIER", "nvarchar", nameLen),
                       viewColumn("TABLE_OWNER", "nvarchar", nameLen), viewColumn("TABLE_NAME", "nvarchar", nameLen),
                       viewColumn("COLUMN_NAME", "nvarchar", nameLen), viewColumn("KEY_SEQ", "smallint"),
                       viewColumn("PK_NAME", "nvarchar", nameLen)};
        // A missing table, a view and a temporary table all give no rows. For a primary key on (A,
        // B) there are two, A with KEY_SEQ 1 and B with KEY_SEQ 2.
        const TableInfo *t = otherOwner ? nullptr : findTable({a[0].toString()});
        if (t && t->xtype == QLatin1String("U") && !t->temp)
            for (const IndexInfo &ix : indexesOf(*t))
                if (ix.primary())
                    for (int i = 0; i < ix.keys.size(); ++i)
                        res.Rows.append(QVariantList{db, QStringLiteral("dbo"), t->name, ix.keys[i], i + 1, ix.name});
    } else {
        // The OLE DB INDEXES rowset: one row per key column of each index of the table.
        res.Columns = {viewColumn("TABLE_CATALOG", "nvarchar", nameLen),
                       viewColumn("TABLE_SCHEMA", "nvarchar", nameLen),
                       viewColumn("TABLE_NAME", "nvarchar", nameLen),
                       viewColumn("INDEX_CATALOG", "nvarchar", nameLen),
                       viewColumn("INDEX_SCHEMA", "nvarchar", nameLen),
                       viewColumn("INDEX_NAME", "nvarchar", nameLen), viewColumn("PRIMARY_KEY", "bit"),
                       viewColumn("UNIQUE", "bit"), viewColumn("CLUSTERED", "bit"), viewColumn("TYPE", "smallint"),
                       viewColumn("FILL_FACTOR", "int"), viewColumn("INITIAL_SIZE", "int"),
                       viewColumn("NULLS", "int"), viewColumn("SORT_BOOKMARKS", "bit"),
                       viewColumn("AUTO_UPDATE", "bit"), viewColumn("NULL_COLLATION", "int"),
                       viewColumn("ORDINAL_POSITION", "int"), viewColumn("COLUMN_NAME", "nvarchar", nameLen),
                       viewColumn("COLUMN_GUID", "uniqueidentifier"), viewColumn("COLUMN_PROPID", "int"),
                       viewColumn("COLLATION", "smallint"), viewColumn("CARDINALITY", "int"),
                       viewColumn("PAGES", "int"), viewColumn("FILTER_CONDITION", "nvarchar", 2),
                       viewColumn("INTEGRATED", "bit")};
        const TableInfo *t = otherOwner ? nullptr : findTable({a[0].toString()});
        if (t && t->xtype == QLatin1String("U") && !t->temp) {
            // Sorted in a copy of the engine's order. Names are compared in upper case by the
            // cp1251 rules, so that case makes no difference for Cyrillic letters either, and the
            // stable sort leaves names that are equal this way in the order they had.
            std::vector<IndexInfo> list = indexesOf(*t);
            std::stable_sort(list.begin(), list.end(), [](const IndexInfo &x, const IndexInfo &y) {
                return Cp1251::upper(x.name) < Cp1251::upper(y.name);
            });
            // An empty index name means all indexes of the table.
            const QString only = a[1].toString();
            for (const IndexInfo &ix : list) {
                if (!only.isEmpty() && !SameName(only, ix.name))
                    continue;
                // This one bit fills two columns of the row, CLUSTERED and the last one,
                // INTEGRATED.
                const bool clustered = ix.status & 16;
                for (int i = 0; i < ix.keys.size(); ++i) {
                    // The list of flags may be shorter than the list of keys; a key without a flag
                    // is ascending.
                    const bool desc = size_t(i) < ix.descending.size() && ix.descending[size_t(i)];
                    // The values follow res.Columns position by position, so the two lists must be
                    // changed together. An empty QVariant stands for NULL, ORDINAL_POSITION counts
                    // from 1, and COLLATION is 1 for an ascending key and 2 for a descending one.
                    res.Rows.append(QVariantList{db, QStringLiteral("dbo"), t->name, db, QStringLiteral("dbo"), ix.name,
                                                 ix.primary(), (ix.status & 2) != 0, clustered, 1, 0, QVariant(),
                                                 QVariant(), false, true, 4, i + 1, ix.keys[i], QVariant(), QVariant(),
                                                 desc ? 2 : 1, QVariant(), QVariant(), QVariant(), clustered});
                }
            }
        }
    }
    // Both result-set procedures end here, with a count of 0 when nothing was found.
    // sp_refreshview has returned earlier, so it adds no result set and doesn't set the count
    // here.
    rowcount_ = res.Rows.size();
    st.result.Results.append(res);
}

// CONTEXT_INFO, OBJECT_DEFINITION and COLUMNPROPERTY: nullopt for other names.
std::optional<SqlExpr> Engine::txCatalogFunc(const QString &f, const std::vector<SqlExpr> &a)
{
    // The result is SQLite text with its T-SQL type, built around the arguments' own SQL and not
    // run here. The number of arguments isn't tested, so object_definition needs one and
    // columnproperty three by the time they get here.
    SqlExpr r;
    if (f == QLatin1String("context_info")) {
        r.type = MakeType("varbinary", 128);
        r.sql = QStringLiteral("t_context_info(NULL)");
        return r;
    }
    if (f == QLatin1String("object_definition")) {
        r.type = MakeType("nvarchar", -1);
        // As a scalar subquery this gives NULL when no object has the id, and also for an object
        // that has no text.
        r.sql = QStringLiteral("(SELECT text FROM main.__orv_objects WHERE id = %1)").arg(a[0].sql);
        return r;
    }
    if (f == QLatin1String("columnproperty")) {
        r.type = MakeType("int");
        // A property that isn't listed falls through the CASE and gives NULL, as does an unknown
        // table or column. For an nvarchar(50) column, stored with length 100, 'precision' gives
        // 50, and a negative length gives -1. The UNION names its columns one by one because it
        // pairs them by position. The single arg() call with three strings fills the markers in
        // one pass, so a '%1' inside an argument's SQL is left alone, which chained calls would
        // replace.
        r.sql = QStringLiteral(
                    "(SELECT CASE lower(%3) WHEN 'allowsnull' THEN C.isnullable WHEN 'columnid' THEN C.colid WHEN "
                    "'isidentity' THEN C.isidentity WHEN 'iscomputed' THEN 0 WHEN 'isrowguidcol' THEN 0 WHEN "
                    "'isidnotforrepl' THEN 0 WHEN 'isfulltextindexed' THEN 0 WHEN 'isoutparam' THEN 0 WHEN "
                    "'usesansitrim' THEN 1 WHEN 'isdeterministic' THEN 1 WHEN 'isprecise' THEN C.type NOT IN ('float', "
                    "'real') WHEN 'precision' THEN CASE WHEN C.type IN ('char', 'varchar', 'binary', 'varbinary') THEN "
                    "C.length WHEN C.type IN ('nchar', 'nvarchar', 'sysname') THEN CASE WHEN C.length < 0 THEN -1 ELSE "
                    "C.length / 2 END WHEN C.type IN ('text', 'image') THEN 2147483647 WHEN C.type = 'ntext' THEN "
                    "1073741823 WHEN C.type = 'datetime' THEN 23 WHEN C.type = 'smalldatetime' THEN 16 WHEN C.type = "
                    "'uniqueidentifier' THEN 36 ELSE C.prec END WHEN 'scale' THEN CASE WHEN C.type IN ('tinyint', "
                    "'smallint', 'int', 'bigint', 'bit', 'decimal', 'numeric') THEN C.scale WHEN C.type IN ('money', "
                    "'smallmoney') THEN 4 WHEN C.type = 'datetime' THEN 3 WHEN C.type = 'smalldatetime' THEN 0 END END "
                    "FROM (SELECT id, colid, name, type, length, prec, scale, isnullable, isidentity FROM "
                    "main.__orv_columns UNION ALL SELECT id, colid, name, type, length, prec, scale, isnullable, "
                    "isidentity FROM temp.__orv_tcolumns) C WHERE C.id = %1 AND C.name = %2 COLLATE TSQL)")
                    .arg(a[0].sql, a[1].sql, a[2].sql);
        return r;
    }
    // Tells the caller that the name isn't one of these three, so it must be resolved elsewhere.
    return std::nullopt;
}

} // namespace TSql

#undef TSQL_CV_OBJ_COLS
#undef TSQL_CV_OBJ_SEL
#undef TSQL_CV_DB
#undef TSQL_CV_HEAD
#undef TSQL_CV_TAIL
#undef TSQL_CV_KEYS
#undef TSQL_CV_DEFINITION
#undef TSQL_CV_INNER
