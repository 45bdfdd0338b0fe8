/*
 * Builds a test database from compact text descriptions of its tables. For each table, Prepare
 * splits the column text, creates the table, and writes matching rows to METATABLE and METAFIELD;
 * the links, the key generator and a few seed rows follow. LoadMetadata comes last, since it has
 * to find the finished descriptions. METATABLE, METAFIELD and TABLELINK must exist beforehand, and
 * Prepare can run only once on a database because it creates tables unconditionally.
 */
#pragma once
// The database of the entity editor's tests and screenshots: the RM_
// tables of one scheme (10) and a small description of two tables to map,
// with their links:
//   PATIENTS (out): PATIENTS_ID key, NAME required, BIRTH, DOCTORS_ID ->
//     DOCTORS, CIM10_ID -> CIM10, PARENT_ID -> PATIENTS (itself);
//   VISITS: VISITS_ID, PATIENTS_ID -> PATIENTS (a sub-table);
//   IN_PATIENTS (in): IN_ID key, FIO required (label "NAME"), CODE required,
//     SEX with a value list, NOTE memo, ACTIVE logical, DOCTOR -> DOCTORS;
//   DOCTORS and CIM10 with a key and a name.
// New keys come from up_get_id over ID_VALUES.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metatypes.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace rtable_fixture {

// The first column is always the key: it becomes the primary key in SQL and the KEY_FIELDS value
// in METATABLE.
struct TTableDef {
    const char *name;
    // "FIELD type" items; "!" after the type: required; ":Label" last.
    const char *columns;
};

// Items are split on a comma followed by a space, so neither a type nor a label may contain that
// pair. Adjacent literals are joined by the compiler, so a piece that continues on the next line
// has to end with the separator, or two columns would merge into one.
inline const TTableDef Tables[] = {
    {"RM_SCHEMES", "RM_SCHEMES_ID int, SCHEME_NAME varchar(50)"},
    {"RM_TABLES",
     "RM_TABLES_ID int, RM_SCHEMES_ID int, TABLE_NAME varchar(30), TITLE varchar(100), KEY_FIELDS varchar(100), "
     "IN_TABLE_NAME varchar(30), IN_TITLE varchar(100), IN_KEY_FIELDS varchar(100), IS_MAIN bit, "
     "USE_LOGICAL_NAMES bit, IS_VIEW bit, IS_KEY_SYNCHRO bit, IN_ALLOW_ADD bit, IN_ALLOW_MODIFY bit, "
     "IN_ALLOW_DELETE bit, FILTER text, LOCAL_CREATE_FLT bit, LOCAL_MODIFY_FLT bit, AUTO_FILTER text, "
     "LOCAL_CREATE_AUTOFLT bit, LOCAL_MODIFY_AUTOFLT bit, USE_TOP_ROWS int, CHANGE_FILTER text, "
     "PARENT_CHANGE_FILTER bit, SYSTEM_CHANGE_FILTER bit, LOCAL_CREATE_CHANGEFLT bit, LOCAL_MODIFY_CHANGEFLT bit, "
     "LOG_FIELDS varchar(500), LOG_RECORDS int, SQL_SCRIPT text, SQL_SCRIPT_DELETE text"},
    {"RM_FIELDS", "RM_FIELDS_ID int, RM_TABLES_ID int, NAME varchar(30), TITLE varchar(100), IN_NAME varchar(30), "
                  "IN_TITLE varchar(100), ORD int, DATATYPE int, IS_REQUIRED bit, CONST_VALUE varchar(200), "
                  "USE_CONST_ADD int, USE_CONST_UPDATE int, USE_CONST_SEARCH int, USE_FIELD int, SQL_SCRIPT text"},
    {"RM_LINKS", "RM_LINKS_ID int, RM_TABLES_ID int, MASTER_TABLE_ID int, KEY_FIELDS varchar(100), "
                 "IS_MASTER_DETAIL bit"},
    {"RM_SEARCH_KEYS", "RM_SEARCH_KEYS_ID int, RM_TABLES_ID int, RANG int, SEARCH_KEYS varchar(500)"},
    {"RM_FILTER_PARAMS", "RM_FILTER_PARAMS_ID int, RM_SCHEMES_ID int, PARAM_NAME varchar(50), "
                         "PARAM_VALUE varchar(200), LABEL varchar(100), EDITABLE bit"},
    {"PATIENTS", "PATIENTS_ID int:Код, NAME varchar(50)!:Имя, BIRTH datetime:Дата рождения, DOCTORS_ID int:Врач, "
                 "CIM10_ID int:Диагноз, PARENT_ID int:Родитель"},
    {"VISITS", "VISITS_ID int, PATIENTS_ID int:Пациент, NOTE text"},
    {"DOCTORS", "DOCTORS_ID int, NAME varchar(50)"},
    {"CIM10", "CIM10_ID int, CODE varchar(10)"},
    {"IN_PATIENTS", "IN_ID int, FIO varchar(50)!:Имя, CODE varchar(10)!:Код пациента, SEX int:Пол, "
                    "NOTE text:Примечание, ACTIVE bit:Активен, DOCTOR int:Врач, BIRTH datetime:Дата рождения"},
};

// Types are compared as whole words, and whatever is not listed becomes a string: varchar(50)
// gives dtString, and so would a new type such as float until it gets a branch here.
inline int dataType(const QString &type, const QString &field)
{
    // ACTIVE is declared as bit like the flags of the RM_ tables, which map to dtBit; only its
    // name sets it apart as logical.
    if (field == QLatin1String("ACTIVE"))
        return dtBoolean;
    return type == QLatin1String("int")        ? dtInteger
           : type == QLatin1String("bit")      ? dtBit
           : type == QLatin1String("text")     ? dtMemo
           : type == QLatin1String("datetime") ? dtDateTime
                                               : dtString;
}

inline void Prepare(TDBAccess &access)
{
    for (const TTableDef &t : Tables) {
        const QString name = QLatin1String(t.name);
        // Two views of the same columns: sqlColumns holds text ready for create table, fields
        // holds the parts needed for the metadata rows.
        QStringList sqlColumns;
        QList<QStringList> fields; // name, type, required, label
        for (const QString &item : QString::fromUtf8(t.columns).split(QStringLiteral(", "))) {
            // For example, "NAME varchar(50)!:Имя" gives the definition "NAME varchar(50)!" and
            // the label "Имя"; the definition then splits into field NAME and type "varchar(50)!".
            // Without a colon the label is empty.
            const QString def = item.section(QLatin1Char(':'), 0, 0);
            const QString label = item.section(QLatin1Char(':'), 1);
            QString type = def.section(QLatin1Char(' '), 1);
            // The mark has to be cut off before the type is used, as it is not SQL. It reaches
            // only the REQUIRED column of METAFIELD; the database column itself is not declared
            // not null.
            const bool required = type.endsWith(QLatin1Char('!'));
            if (required)
                type.chop(1);
            const QString field = def.section(QLatin1Char(' '), 0, 0);
            sqlColumns << field + QLatin1Char(' ') + type;
            fields.append({field, type, required ? QStringLiteral("T") : QStringLiteral("F"), label});
        }
        // A table needs at least two columns, because the text after the key always starts with a
        // comma.
        access.ExecSQL(QStringLiteral("create table %1(%2 not null primary key, %3)")
                           .arg(SqlName(name), sqlColumns.first(), sqlColumns.mid(1).join(QStringLiteral(", "))));
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values (%1, %2, %3, 'T')")
                           .arg(SqlStr(name), SqlStr(fields.first().first()),
                                SqlStr(name == QLatin1String("PATIENTS")      ? QString::fromUtf8("Label=Пациенты")
                                       : name == QLatin1String("IN_PATIENTS") ? QString::fromUtf8("Label=Пациенты (вход)")
                                                                              : QString())));
        // Starts at 0 so that the key can be recognised as the first field; the increment inside
        // the insert then stores positions from 1.
        int ord = 0;
        for (const QStringList &f : fields) {
            QString custom;
            if (!f[3].isEmpty())
                custom = QStringLiteral("Label=") + f[3];
            // CUSTOM holds one property per line. The leading line break relies on SEX having a
            // label, which gives the Label line before it. The two lists run in parallel: 1 with
            // Мужской, 2 with Женский.
            if (name == QLatin1String("IN_PATIENTS") && f[0] == QLatin1String("SEX"))
                custom += QString::fromUtf8("\r\nLookupKeys=1,2\r\nLookupValues=Мужской,Женский");
            // The keys of the RM_ tables are drawn on insert.
            const bool drawn = ord == 0 && name.startsWith(QLatin1String("RM_"));
            // The key of an RM_ table is described as dtAutoinc although its column is a plain
            // int: RM_TABLES_ID is autoincrement here, PATIENTS_ID stays dtInteger.
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, %5, 'T', 100, %6)")
                               .arg(SqlStr(name), SqlStr(f[0]), QString::number(++ord),
                                    QString::number(drawn ? int(dtAutoinc) : dataType(f[1], f[0])), SqlStr(f[2]),
                                    SqlStr(custom)));
        }
    }
    // The third argument is the column in the parent and the fourth the column in the child, which
    // may differ, as with DOCTORS_ID and DOCTOR. The insert names no columns, so the values depend
    // on the column order of TABLELINK.
    auto link = [&access](const char *parent, const char *child, const char *key, const char *ref) {
        access.ExecSQL(QStringLiteral("insert into TABLELINK values (%1, %2, %3, %4, 'N', '', 'R')")
                           .arg(SqlStr(QLatin1String(parent)), SqlStr(QLatin1String(child)),
                                SqlStr(QLatin1String(key)), SqlStr(QLatin1String(ref))));
    };
    link("DOCTORS", "PATIENTS", "DOCTORS_ID", "DOCTORS_ID");
    link("CIM10", "PATIENTS", "CIM10_ID", "CIM10_ID");
    // Parent and child are the same table here: PARENT_ID of one row refers to PATIENTS_ID of
    // another.
    link("PATIENTS", "PATIENTS", "PATIENTS_ID", "PARENT_ID");
    link("PATIENTS", "VISITS", "PATIENTS_ID", "PATIENTS_ID");
    link("DOCTORS", "IN_PATIENTS", "DOCTORS_ID", "DOCTOR");
    access.ExecSQL(QStringLiteral("create table ID_VALUES(KEY_NAME varchar(30) not null primary key, LAST_VALUE int)"));
    // Returns the first key of a block of @Shift keys. A new name starts at 10000, so a first call
    // with shift 1 gives 10001; a following call with shift 3 moves LAST_VALUE to 10004 and
    // returns 10002, reserving 10002 to 10004. Generated keys thus stay clear of the small ones
    // inserted below.
    access.ExecSQL(QStringLiteral(
        "create procedure up_get_id @KeyName varchar(30), @Shift integer, @ID integer output as\r\n"
        "begin\r\n"
        "  if not exists (select * from ID_VALUES where KEY_NAME = @KeyName)\r\n"
        "    insert into ID_VALUES(KEY_NAME, LAST_VALUE) values (@KeyName, 10000)\r\n"
        "  update ID_VALUES set LAST_VALUE = LAST_VALUE + @Shift where KEY_NAME = @KeyName\r\n"
        "  select @ID = LAST_VALUE - @Shift + 1 from ID_VALUES where KEY_NAME = @KeyName\r\n"
        "end"));
    access.ExecSQL(QStringLiteral("insert into RM_SCHEMES values (10, 'ToCentre')"));
    // Three cases of ownership: a parameter of scheme 10, one with no scheme, and one of scheme
    // 11, which has no row in RM_SCHEMES and is accepted because no foreign keys are declared. The
    // getdate expression is stored as text, not evaluated on insert.
    access.ExecSQL(QStringLiteral("insert into RM_FILTER_PARAMS values (1, 10, 'DATE_FROM', 'getdate() - 30', "
                                  "'From', 1)"));
    access.ExecSQL(QStringLiteral("insert into RM_FILTER_PARAMS values (2, NULL, 'ORG', '1', 'Org', 0)"));
    access.ExecSQL(QStringLiteral("insert into RM_FILTER_PARAMS values (3, 11, 'OTHER', '2', 'Other', 0)"));
    access.LoadMetadata();
}

} // namespace rtable_fixture
