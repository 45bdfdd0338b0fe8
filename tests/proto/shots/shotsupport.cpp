/*
 * Builds the surroundings a screenshot program needs and takes them down again, then offers
 * helpers to fill tables, lists and grids and to grab the display. A program makes a TShotProgram
 * first and a TShotDatabase after it, so the database is gone before the application and its
 * folders. Tables are then created, described and loaded as metadata, and requests made by
 * SelectAll read them through the connected access. Several settings made here are global to the
 * process, so one program object at a time is assumed.
 */
#include "tests/proto/shots/shotsupport.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtGui/QScreen>

namespace shotsupport {

// App is the first member, so QApplication has already taken its own options out of argc and argv
// when the folder is read: with "-platform xcb out" the first argument left is "out". Reordering
// the members would break this.
TShotProgram::TShotProgram(int &argc, char **argv, int flags, const QString &programName)
    : App(argc, argv), Folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()), Out(stdout)
{
    QDir().mkpath(Folder);
    if (flags & TempForms)
        Forms.emplace();
    // ProgramFolder is 2 | 1 = 3, so the whole mask is compared: TempForms alone gives 1 & 3 = 1,
    // which is not zero but not a match either. A match also proves that Forms was made just
    // above.
    if ((flags & ProgramFolder) == ProgramFolder) {
        QDir().mkpath(Forms->Root() + QStringLiteral("prog"));
        SetProgramFileName(Forms->Root() + QStringLiteral("prog/") + programName);
        KrnEnv().UserProfilePath = Forms->Root() + QStringLiteral("profile/");
    }
    // DottedDates is 32 | 4 = 36, and ListWindows, 31, shares only the 4 with it, so it needs the
    // full comparison too. The format is set before the mask date unit is initialised below.
    if ((flags & DottedDates) == DottedDates) {
        FormatSettings().DateSeparator = QLatin1Char('.');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    }
    if (flags & MaskDate)
        InitMaskDateUnit();
    if (flags & GridOperator)
        RegisterGridOperatorModule();
    InsertRequestDebugInfoEnabled() = false;
    if (flags & ListMainForm) {
        // The global setting now points at a member of this object; OwnsMainForm remembers that
        // the destructor has to clear it.
        SetListMainForm(&Main);
        OwnsMainForm = true;
    }
}

TShotProgram::~TShotProgram()
{
    // Runs while Main is still alive, as members are destroyed after this body. A main form set by
    // someone else is left alone.
    if (OwnsMainForm)
        SetListMainForm(nullptr);
}

TShotDatabase::TShotDatabase(const QString &name, const std::function<void(TDBAccess &)> &beforeConnect)
    : Name(name), Db(TSqlServerStandin::Open(QStringLiteral(":memory:"))), Acc(std::make_unique<TDBAccess>())
{
    // The database must be known by name before the access is pointed at it and connects. The
    // callback runs between those two, so it can still change what PointAtStandin has set.
    RegisterStandinDatabase(Name, Db);
    kernel_db::PointAtStandin(*Acc, Name, Db->DatabaseName());
    if (beforeConnect)
        beforeConnect(*Acc);
    Acc->Connect(7);
}

TShotDatabase::~TShotDatabase()
{
    // The reverse of the constructor: the access disconnects and is destroyed while the name is
    // still registered. Db is released last, with the members.
    Acc->Disconnect(false, false);
    Acc.reset();
    UnregisterStandinDatabase(Name);
}

// Meant to run once on an empty database, before any DescribeTable; the statements are plain
// creates and don't look for existing tables.
void CreateMetaTables(TDBAccess &access)
{
    for (const char *sql :
         {"create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
          "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))",
          "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
          "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, "
          "FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)",
          "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
          "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))",
          "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)"})
        access.ExecSQL(QString::fromUtf8(sql));
}

void DescribeTable(TDBAccess &access, const QString &table, const QList<TFieldType> &fields, const QString &custom,
                   int size)
{
    // The key name is derived, so RT_ROLE must have the key RT_ROLE_ID; a table with another key
    // can't be described through this helper.
    kernel_db::DescribeTable(access, table, table + QStringLiteral("_ID"), fields, custom, size);
}

void AddPatients(TDBAccess &access, int count, const QStringList &columns, const QString &custom)
{
    // The value function turns a row number into SQL text ready for the insert, so strings come
    // back already quoted by SqlStr.
    struct TColumnDef {
        const char *name, *sqlType;
        int type;
        std::function<QString(int)> value;
    };
    const char *names[] = {"Anna Berg", "Boris Lind", "Clara Holm", "David Ek", "Eva Strand", "Filip Nord"};
    const char *cities[] = {"Lund", "Visby", "Ystad", "Kiruna"};
    // Row 6 gives names[0] and so "Anna Berg 6", the age 20 + 42 % 60 = 62 and cities[2], "Ystad".
    // The same count thus gives the same rows on every run.
    const TColumnDef known[] = {
        {"NAME", "varchar(30)", dtString,
         [&](int i) { return SqlStr(QString::fromUtf8(names[i % 6]) + QLatin1Char(' ') + QString::number(i)); }},
        {"AGE", "int", dtInteger, [](int i) { return QString::number(20 + (i * 7) % 60); }},
        {"CITY", "varchar(30)", dtString, [&](int i) { return SqlStr(QString::fromUtf8(cities[i % 4])); }}};
    // The outer loop is over the caller's names, which keeps their order. A name not in the table
    // above is dropped silently, and one given twice is chosen twice, so the names must be
    // distinct.
    QList<const TColumnDef *> chosen;
    for (const QString &c : columns)
        for (const TColumnDef &k : known)
            if (c == QLatin1String(k.name))
                chosen << &k;
    QStringList defs{QStringLiteral("PATIENTS_ID int not null primary key")};
    QList<TFieldType> fields{{"PATIENTS_ID", dtInteger}};
    for (const TColumnDef *k : chosen) {
        defs << QLatin1String(k->name) + QLatin1Char(' ') + QLatin1String(k->sqlType);
        fields << TFieldType(QLatin1String(k->name), k->type);
    }
    access.ExecSQL(QStringLiteral("create table PATIENTS(%1)").arg(defs.join(QStringLiteral(", "))));
    // The insert names no columns, so the values must follow the order of the create statement;
    // both are built from chosen. A count of 0 leaves the table empty.
    for (int i = 1; i <= count; ++i) {
        QStringList values{QString::number(i)};
        for (const TColumnDef *k : chosen)
            values << k->value(i);
        access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1)").arg(values.join(QStringLiteral(", "))));
    }
    DescribeTable(access, QStringLiteral("PATIENTS"), fields, custom);
}

TDBRequest *SelectAll(TDBRequest *r, TDBAccess &access, const QString &table, bool updates)
{
    // Adds to whatever the request already selects and clears nothing, so it expects a fresh
    // request.
    r->SetDBAccess(&access);
    TFromItem *from = r->From().Add();
    from->SetTableName(table);
    if (updates)
        from->SetUpdates(true);
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(table);
    return r;
}

TDBData *TableData(TDBListForm *owner, TDBAccess &access, const QString &table,
                   const std::function<void(TDBRequest *)> &tune)
{
    // The request and the cache are both created with m as their owner, and m with the list
    // window, so the caller deletes none of them.
    auto *m = new TDBData(owner);
    TDBRequest *r = SelectAll(new TDBRequest(m), access, table);
    r->Order().Add()->SetText(table + QStringLiteral("_ID"));
    if (tune)
        tune(r);
    auto *c = new TDBCache(m);
    c->SetRequest(r);
    return m;
}

void SetColumns(TPowerDBGrid *grid, const QList<QPair<const char *, const char *>> &columns, int width,
                int nameWidth)
{
    grid->Columns()->Clear();
    for (const auto &c : columns) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        // Only the exact field name NAME gets the wider column.
        col->SetWidth(c.first == QLatin1String("NAME") ? nameWidth : width);
    }
}

bool GrabScreen(const QString &file)
{
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

void GrabArea(const QRect &area, const QString &file)
{
    // Neither handles pending events nor reports a failed save, unlike GrabScreen; callers let the
    // window paint first.
    QGuiApplication::primaryScreen()->grabWindow(0).copy(area).save(file);
}

void GrabFrame(const QWidget *window, const QString &file)
{
    // The frame includes the title bar and borders. A frame of 900 by 550 at (20, 20) is saved as
    // 920 by 570 from (10, 10), so windows are best placed at least 10 pixels off the screen's
    // edge.
    GrabArea(window->frameGeometry().adjusted(-10, -10, 10, 10), file);
}

} // namespace shotsupport
