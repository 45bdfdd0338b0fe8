// The finance module: its declared tables against the version list, a run
// from nothing to its last version on the fixture database (schema in the
// catalog and the metadata, seed rows, the default object, a second run),
// the payment triggers, the interface language without seed rows, a
// failing version, and the conversion hook of version 50.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "tests/common/lang/lang_fixture.h"
#include "tests/support/query_rows.h"
#include "tests/tools/vx_setup/finance/finance_fixture.h"
#include "tools/vx_setup/finance/findecl.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <map>

namespace test_finance_cpp {

// All descriptions of both modules (and the private one of CIM10) by
// version, each version's in component order.
std::map<int, QList<TTableStruct *>> byVersion(const finance_fixture::TFinanceModules &m)
{
    // Keys come out in ascending order because std::map sorts them, and replay relies on that to
    // apply the versions one after another. Within a version, the lists run through ver1 first and
    // dm1 second. The tests pick descriptions by position, such as tables.at(1)[4], so moving a
    // declaration shifts those positions.
    std::map<int, QList<TTableStruct *>> out;
    // Key 0 holds the one description that hangs on its own version object, DBV, whose module name
    // is DATABASE. The table of expected counts starts at 1 and so leaves it out, while replay
    // does include it.
    out[0] << m.ver1->TS;
    for (TFinanceModuleBase *dm : {static_cast<TFinanceModuleBase *>(m.ver1.get()),
                                   static_cast<TFinanceModuleBase *>(m.dm1.get())})
        for (TTableStruct *ts : dm->Tables())
            out[ts->DBVersion()->Version] << ts;
    return out;
}

TEST(FinanceTables, EveryVersionDeclaresItsTablesFieldsIndexesAndLinks)
{
    // version, descriptions, field items, index items, link items, as the
    // module's version list counts them.
    const int expected[][5] = {
        {1, 35, 239, 47, 79}, {2, 1, 1, 0, 0}, {3, 2, 4, 0, 0}, {4, 15, 51, 6, 16}, {5, 2, 4, 0, 2},
        {6, 1, 0, 1, 0}, {7, 4, 3, 0, 2}, {8, 1, 1, 0, 0}, {9, 1, 1, 0, 0}, {10, 2, 2, 0, 1},
        {11, 1, 1, 0, 0}, {12, 2, 0, 0, 4}, {13, 2, 4, 2, 1}, {14, 1, 2, 0, 0}, {15, 1, 1, 0, 0},
        {16, 5, 9, 2, 5}, {17, 1, 0, 0, 2}, {18, 1, 0, 2, 0}, {19, 2, 4, 0, 1}, {20, 2, 2, 0, 0},
        {21, 1, 4, 0, 0}, {22, 2, 6, 1, 1}, {23, 2, 2, 0, 2}, {24, 1, 1, 0, 0}, {25, 1, 1, 0, 0},
        {26, 5, 11, 1, 2}, {27, 11, 0, 0, 24}, {28, 1, 0, 1, 0}, {29, 5, 9, 0, 2}, {30, 8, 1, 10, 2},
        {31, 2, 0, 1, 0}, {32, 1, 2, 0, 0}, {33, 2, 2, 0, 0}, {34, 1, 0, 0, 0}, {35, 10, 0, 20, 0},
        {36, 2, 0, 3, 0}, {37, 6, 0, 6, 0}, {38, 0, 0, 0, 0}, {39, 3, 58, 0, 1}, {40, 0, 0, 0, 0},
        {41, 4, 58, 1, 2}, {42, 1, 16, 0, 0}, {43, 1, 13, 0, 0}, {44, 2, 29, 1, 0}, {45, 1, 8, 0, 0},
        {46, 3, 37, 2, 4}, {47, 1, 9, 0, 1}, {48, 19, 142, 50, 43}, {49, 1, 26, 0, 2}, {50, 3, 19, 0, 1},
        {51, 2, 14, 0, 1}, {52, 1, 4, 0, 1}, {53, 2, 24, 1, 0}, {54, 1, 15, 0, 0}, {55, 1, 16, 0, 1},
        {56, 1, 15, 0, 1},
    };
    finance_fixture::TFinanceModules m;
    const auto tables = byVersion(m);
    for (const auto &e : expected) {
        // Versions such as 38 and 40 expect no descriptions and may have no key at all, where at()
        // would throw. An absent key therefore counts as an empty list, which gives 0, 0, 0, 0.
        const QList<TTableStruct *> list = tables.count(e[0]) ? tables.at(e[0]) : QList<TTableStruct *>();
        int fields = 0, indexes = 0, links = 0;
        for (TTableStruct *ts : list) {
            fields += ts->Fields->Count();
            indexes += ts->Indexes->Count();
            links += ts->Links->Count();
        }
        // Comparing the four numbers as one vector makes a failure print all of them side by side.
        // The order is descriptions, fields, indexes, links, the same as in the rows above.
        EXPECT_EQ((std::vector<int>{int(list.size()), fields, indexes, links}),
                  (std::vector<int>{e[1], e[2], e[3], e[4]}))
            << "version " << e[0];
    }
    // Every version of the module is a component of one of the two modules,
    // version 48 and 54 to 56 of the drug-stock one.
    for (int v = 1; v <= finmodules::LastVersion; ++v) {
        // Each number must be found in one module and be absent from the other. For 48, dm1 has
        // the component and ver1 returns null; for 53 it is the other way round. A version added
        // later needs its owner reflected in this condition.
        const bool stock = v == 48 || v >= 54;
        EXPECT_EQ(m.ver1->Version(v) != nullptr, !stock) << v;
        EXPECT_EQ(m.dm1->Version(v) != nullptr, stock) << v;
    }
    // Component names follow no single pattern: 12 is called ver12 but 48 is called DBVersion1.
    // Look a version up by its number, not by a name built from it.
    EXPECT_EQ(m.ver1->Version(12)->Name(), QStringLiteral("ver12"));
    EXPECT_EQ(m.dm1->Version(48)->Name(), QStringLiteral("DBVersion1"));
    EXPECT_EQ(m.ver1->TS->TableName, QStringLiteral("CIM10"));
    EXPECT_EQ(m.ver1->TS->DBVersion(), m.ver1->DBV);
    EXPECT_EQ(m.ver1->DBV->ModuleName, QStringLiteral("DATABASE"));
}

TEST(FinanceTables, DescriptionsCarryTypesOptionsCaptionsAndRenames)
{
    finance_fixture::TFinanceModules m;
    const auto tables = byVersion(m);
    // The description is taken by its place among those of version 1. The ASSERT on the table name
    // stops the test here if the order has changed, before the field and link checks run against
    // the wrong table.
    TTableStruct *cours = tables.at(1)[4];
    ASSERT_EQ(cours->TableName, QStringLiteral("FM_DEVISE_COURS"));
    EXPECT_EQ(cours->Custom->Text(), QStringLiteral("Label=Курсы валют\r\n"));
    TFieldItem *f = cours->Fields->GetItem(3);
    EXPECT_EQ(f->FieldName, QStringLiteral("COURS"));
    EXPECT_EQ(f->DataType, dtNumeric);
    EXPECT_EQ(std::pair(f->Size, f->Precision), std::pair(20, 6));
    EXPECT_TRUE(f->Options.Contains(foRequired));
    EXPECT_EQ(f->Custom->Values(QStringLiteral("Label")), QStringLiteral("Курс к основной валюте"));
    TIndexItem *pk = cours->Indexes->GetItem(0);
    EXPECT_EQ(pk->Name, QStringLiteral("PRIMARY KEY"));
    EXPECT_EQ(pk->Options, (TIndexStructOptions{idxPrimary, idxUnique, idxClastered}));
    ASSERT_EQ(cours->Links->Count(), 2);
    TLinkItem *l = cours->Links->GetItem(1);
    EXPECT_EQ(std::tuple(l->MasterFields, l->MasterTable, l->DeleteAction, l->Required),
              std::tuple(QStringLiteral("FM_COURS_TYPE_ID"), QStringLiteral("FM_COURS_TYPE"), daCascade, false));
    EXPECT_EQ(l->Custom->Values(QStringLiteral("Label")), QStringLiteral("Тип курса"));

    TTableStruct *orgint = tables.at(3)[1];
    ASSERT_EQ(orgint->TableName, QStringLiteral("FM_ORGINT"));
    EXPECT_EQ(orgint->UpgradeAction, uaAlter);
    // For an altered field, FieldName is the name the column has before the version and NewName
    // the one it has afterwards. Type and size are those of the result, here a string of 100
    // characters under the name FONCTION.
    f = orgint->Fields->GetItem(0);
    EXPECT_EQ(std::tuple(f->UpgradeAction, f->FieldName, f->NewName, f->DataType, f->Size),
              std::tuple(uaAlter, QStringLiteral("FUNCTION"), QStringLiteral("FONCTION"), dtString, 100));
    f = orgint->Fields->GetItem(1);
    EXPECT_EQ(std::tuple(f->UpgradeAction, f->FieldName, f->DataType), std::tuple(uaCreate, QStringLiteral("PRICE_FORCED"), dtBoolean));

    // Lookup lists, a hidden field, a renamed index, an item dropped, a
    // table dropped, trigger parts, a custom line with its leading blank.
    TTableStruct *taxe = tables.at(1)[5];
    // Keys and values pair up by position: V goes with the first value and S with the second. The
    // second value contains blanks and stands in quotes, which must survive in the stored text.
    EXPECT_EQ(taxe->Fields->GetItem(3)->Custom->Text(),
              QStringLiteral("Label=Тип налога\r\nLookupKeys=V,S\r\nLookupValues=НДС,\"Налог с продаж\"\r\n"));
    TTableStruct *lots = tables.at(48)[11];
    ASSERT_EQ(lots->TableName, QStringLiteral("DM_LOTS"));
    EXPECT_EQ(lots->Fields->GetItem(0)->Options, (TFieldOptions{foRequired, foHidden}));
    TTableStruct *contr = tables.at(30)[0];
    EXPECT_EQ(std::tuple(contr->Indexes->GetItem(0)->UpgradeAction, contr->Indexes->GetItem(0)->NewName),
              std::tuple(uaAlter, QStringLiteral("idxAN")));
    EXPECT_EQ(tables.at(4)[8]->Links->GetItem(0)->UpgradeAction, uaDrop);
    EXPECT_EQ(tables.at(7)[2]->UpgradeAction, uaDrop);
    EXPECT_EQ(tables.at(7)[2]->TableName, QStringLiteral("FM_TRAN_TYPE"));
    // These versions describe the FM_PAYMENTS triggers again, so each one has to carry complete
    // bodies. Insert and update take their rows from the pseudo-table inserted and delete takes
    // them from deleted, since a removed row is found nowhere else. The delete part also declares
    // @BillDetID in its head.
    for (int v : {34, 35, 41, 45, 47})
        for (TTableStruct *ts : tables.at(v))
            if (ts->TableName == QLatin1String("FM_PAYMENTS")) {
                EXPECT_TRUE(ts->InsertBody->Text().contains(QLatin1String("exec RenderServ @BillDetID"))) << v;
                EXPECT_TRUE(ts->UpdateBody->Text().contains(QLatin1String("inserted"))) << v;
                EXPECT_TRUE(ts->DeleteBody->Text().contains(QLatin1String("deleted"))) << v;
                EXPECT_EQ(ts->DeleteHead->Text(), QStringLiteral("@BillDetID int\r\n")) << v;
            }
    EXPECT_TRUE(tables.at(51)[1]->DeleteBody->Text().contains(QLatin1String("DIR_ANSW")));
    EXPECT_EQ(tables.at(46)[1]->Links->GetItem(0)->Custom->Text(), QStringLiteral(" Label=Проводка\r\n"));
    EXPECT_EQ(tables.at(46)[1]->Links->GetItem(0)->DeleteAction, daNoDelete);
}

TEST(FinanceTables, EveryHandlerIsBoundAndEveryBoundNameIsAHandler)
{
    finance_fixture::TFinanceModules m;
    // Names are gathered from two places: those the declaration text binds to tables, and the six
    // bound to whole versions, which are added by hand below. A new handler on a version must be
    // added to that list too.
    QSet<QString> bound;
    for (const QString &name : findecl::HandlerNames(findecl::DeclarationText()))
        bound << name;
    for (int v : {6, 34, 38, 43})
        EXPECT_TRUE(m.ver1->Version(v)->AfterExecute) << v;
    for (int v : {7, 50})
        EXPECT_TRUE(m.ver1->Version(v)->BeforeExecute) << v;
    bound << QStringLiteral("Ver6AfterExecute") << QStringLiteral("Ver7BeforeExecute") << QStringLiteral("Ver34AfterExecute")
          << QStringLiteral("Ver38AfterExecute") << QStringLiteral("Ver43AfterExecute") << QStringLiteral("Ver50BeforeExecute");
    QSet<QString> handlers;
    for (const auto &h : TdmVer1::Handlers())
        handlers << QLatin1String(h.name);
    for (const auto &h : TDataModule1::Handlers())
        handlers << QLatin1String(h.name);
    // Equality of the sets checks both directions. A bound name without an entry in Handlers()
    // fails, and so does an entry that nothing binds.
    EXPECT_EQ(bound, handlers);
}

TEST(FinanceTables, AnUnreadableLineIsRefusedWithItsNumber)
{
    // This lookup answers every name with an empty event, which Declare has to treat as an unknown
    // handler. The NoSuchHandler case depends on it.
    const auto none = [](const QString &) { return TExecuteNotifyEvent(); };
    const struct
    {
        // Line numbers in the messages count from 1. The cases also fix how far a line is read
        // before it is refused: after a capital R and a caption the complaint is about "extra", so
        // both were accepted, while a small r is itself unexpected.
        const char *text, *message;
    } cases[] = {
        {"table 1 create T\n  field A Sometype", "line 2: unknown field type \"Sometype\""},
        {"table 1 create T\n  field A String 2x", "line 2: bad size \"2x\""},
        {"table 1 create T\n  link A FM_X (cascade)", "line 2: \"to\" expected"},
        {"table 1 create T\n  link A to FM_X (sometimes)", "line 2: unknown delete action \"sometimes\""},
        {"table 1 create T\n  index \"I\" (A", "line 2: unclosed ("},
        {"table 1 create T\n  after NoSuchHandler", "line 2: unknown handler NoSuchHandler"},
        {"table 1 create T\n  triggers nothing", "line 2: no trigger parts \"nothing\""},
        {"field A Integer", "line 1: \"field\" outside a table"},
        {"table one create T", "line 1: bad version"},
        {"table 1 rename T", "line 1: create, alter or drop expected"},
        {"table 1 create T\n  field A Integer R \"caption\" extra", "line 2: unexpected \"extra\""},
        {"table 1 create T\n  field A Integer r", "line 2: unexpected \"r\""},
        {"table 1 create T\n  audit KRN", "line 2: unexpected \"KRN\""},
    };
    for (const auto &c : cases) {
        TComponent owner;
        // Only version 1 is known to each case, and its object belongs to the owner declared just
        // above, which frees it at the end of the pass. A fresh pair for each case keeps half-made
        // declarations from reaching the next one.
        const QHash<int, TDBVersion *> versions{{1, new TDBVersion(&owner)}};
        try {
            findecl::Declare(QString::fromUtf8(c.text), versions, none);
            ADD_FAILURE() << c.text;
        } catch (const EDBKernelError &e) {
            // The expected text only has to occur within the message, so Declare may put more
            // words around it. Line number and reason must still match exactly.
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
        }
    }
}

// ------------------------------------------------------------ on a database

class FinanceDb : public setupmods_fixture::SetupModsDb
{
protected:
    FinanceDb() : SetupModsDb(QStringLiteral("finance")) {}
    void SetUp() override
    {
        SetupModsDb::SetUp();
        // The finance versions alter and link to tables they do not create themselves, such as
        // MEDECINS and PL_EXAM. These must be there before any run, and the base SetUp has to come
        // first because it prepares the access used here.
        finance_fixture::CreateClinicalTables(access);
    }
    void TearDown() override
    {
        // The conversion hook is static and outlives a test. The last test installs a lambda that
        // refers to its local variables, so leaving it in place would let a later run call into
        // variables that are gone.
        TdmVer1::SetLegacyConversion({});
        SetupModsDb::TearDown();
    }
    QStringList column(const QString &sql)
    {
        // Cells are trimmed and put in upper case so that names compare equal however the catalog
        // or the metadata spells them. Expected values must therefore be written in upper case,
        // seed labels included.
        QStringList out;
        for (const QString &cell : test_support::Column(access, sql))
            out << cell.trimmed().toUpper();
        return out;
    }
    QSet<QString> set(const QString &sql)
    {
        const QStringList l = column(sql);
        return QSet<QString>(l.begin(), l.end());
    }
};

// What the descriptions leave of each table, replayed item by item.
struct TModelTable
{
    // Stays false for a table the module merely alters. The columns listed are then just those the
    // module touches, not the whole table, and the comparison with the database has to be looser.
    bool created = false;
    QStringList columns;
    QSet<QString> indexes; // other than the primary one
    QSet<QString> links;   // "<fields> -> <master>"
};

std::map<QString, TModelTable> replay(const finance_fixture::TFinanceModules &m)
{
    std::map<QString, TModelTable> model;
    for (const auto &[version, list] : byVersion(m))
        for (TTableStruct *ts : list) {
            const QString name = ts->GetTableName();
            // A dropped table leaves the model altogether, so nothing is later expected of it. If
            // a later version creates it again, it starts from an empty entry.
            if (ts->UpgradeAction == uaDrop) {
                model.erase(name);
                continue;
            }
            TModelTable &t = model[name];
            if (ts->UpgradeAction == uaCreate)
                t = TModelTable{true, {}, {}, {}};
            for (int i = 0; i < ts->Fields->Count(); ++i) {
                // A drop removes the name. A rename replaces the old name in its place, so
                // FUNCTION becomes FONCTION; if the old name is not in the model, as with a column
                // made elsewhere, the new name is added instead. A field described again under its
                // own name changes nothing, so no column is listed twice.
                TFieldItem *f = ts->Fields->GetItem(i);
                const QString n = f->FieldName.toUpper();
                if (f->UpgradeAction == uaDrop)
                    t.columns.removeAll(n);
                else if (!f->NewName.isEmpty() && t.columns.contains(n))
                    t.columns.replace(t.columns.indexOf(n), f->NewName.toUpper());
                else if (!f->NewName.isEmpty() && !t.columns.contains(f->NewName.toUpper()))
                    t.columns << f->NewName.toUpper();
                else if (f->NewName.isEmpty() && !t.columns.contains(n))
                    t.columns << n;
            }
            for (int i = 0; i < ts->Indexes->Count(); ++i) {
                TIndexItem *x = ts->Indexes->GetItem(i);
                if (x->Options.Contains(idxPrimary))
                    continue;
                // Taking the old name out first lets one path serve every action. A new index is
                // added, an altered one returns under its name, a renamed one returns under
                // NewName (idxAN is kept as IDXAN), and a dropped one stays out.
                t.indexes.remove(x->Name.toUpper());
                if (x->UpgradeAction != uaDrop)
                    t.indexes << (x->NewName.isEmpty() ? x->Name : x->NewName).toUpper();
            }
            for (int i = 0; i < ts->Links->Count(); ++i) {
                TLinkItem *l = ts->Links->GetItem(i);
                // The key must have the same form as the string the TABLELINK query builds from
                // REF_FIELDS and PARENT, blanks around the arrow included. Otherwise the sets
                // could never match.
                const QString key = l->MasterFields.toUpper() + QStringLiteral(" -> ") + l->MasterTable.toUpper();
                if (l->UpgradeAction == uaDrop)
                    t.links.remove(key);
                else
                    t.links << key;
            }
        }
    return model;
}

TEST_F(FinanceDb, ReachesTheLastVersionInOrderWithTheDeclaredSchemaSeedRowsAndDefaultOnce)
{
    finance_fixture::TFinanceModules m;
    TStringList log;
    const QList<TDBVersion *> order = m.Run(access, &log);
    EXPECT_EQ(stored(finmodules::ModuleName()), 56) << log.Text().toStdString();
    // Versions 1 to 56 in order, 48 of the drug-stock module between 47 and
    // 49; one alias each, also for version 40, which has no tables.
    ASSERT_EQ(order.size(), 56);
    for (int v = 1; v <= 56; ++v) {
        EXPECT_EQ(order[v - 1]->Version, v);
        EXPECT_EQ(value(QStringLiteral("select count(*) from CACHESYS where ALIAS = 'TESSAFIN#%1'").arg(v)), 1) << v;
    }
    // Positions count from 0, so order[47] is version 48. Its owner shows that the run merges the
    // components of both modules by number instead of finishing one module first.
    EXPECT_EQ(order[47]->Owner(), m.dm1.get());
    for (TTableStruct *ts : m.ver1->Tables())
        EXPECT_NE(ts->DBVersion()->Version, 40) << ts->TableName.toStdString();

    for (const auto &[table, t] : replay(m)) {
        SCOPED_TRACE(table.toStdString());
        QSet<QString> columns;
        // The kernel's audit columns are not in the descriptions, so they are left out here.
        // Without this the exact comparison for created tables would fail.
        for (const QString &c : column(QStringLiteral("select name from syscolumns where id = object_id('%1')").arg(table)))
            if (!IsKernelAuditField(c))
                columns << c;
        const QSet<QString> declared(t.columns.begin(), t.columns.end());
        const QSet<QString> meta = set(QStringLiteral("select FIELD_NAME from METAFIELD where TABLE_NAME = '%1'").arg(table));
        // A table created by the module must have exactly the declared columns and one metadata
        // row. A table that was only altered also has columns from its creator, so the declared
        // ones need only be among them.
        if (t.created) {
            EXPECT_EQ(columns, declared);
            EXPECT_EQ(value(QStringLiteral("select count(*) from METATABLE where TABLE_NAME = '%1'").arg(table)), 1);
        } else {
            EXPECT_TRUE(columns.contains(declared)) << (declared - columns).values().join(u' ').toStdString();
        }
        EXPECT_TRUE(meta.contains(declared)) << (declared - meta).values().join(u' ').toStdString();
        // In SQL Server, sysindexes also lists the primary key's index and entries for statistics.
        // The declared names are therefore checked as a subset and not for equality.
        const QSet<QString> indexes =
            set(QStringLiteral("select name from sysindexes where id = object_id('%1')").arg(table));
        EXPECT_TRUE(indexes.contains(t.indexes)) << (t.indexes - indexes).values().join(u' ').toStdString();
        const QSet<QString> links = set(
            QStringLiteral("select REF_FIELDS + ' -> ' + PARENT from TABLELINK where CHILD = '%1'").arg(table));
        EXPECT_TRUE(links.contains(t.links)) << (t.links - links).values().join(u' ').toStdString();
    }
    EXPECT_FALSE(TableExistsInDatabase(QStringLiteral("FM_TRAN_TYPE"), &access));
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("FM_ORGINT"), QStringLiteral("FONCTION"), &access));
    EXPECT_FALSE(FieldExistsInDatabase(QStringLiteral("FM_ORGINT"), QStringLiteral("FUNCTION"), &access));

    // Seed rows and the default object, once each.
    for (const auto &[table, rows] : {std::pair{"FM_DEVISE", 1}, {"DM_GROUPS", 10}, {"DM_MEASURE", 10},
                                      {"DM_PACK_MEAS", 9}, {"DM_DOC_TYPE", 7}, {"DM_DEP_TYPES", 1}})
        EXPECT_EQ(value(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), rows) << table;
    EXPECT_EQ(column(QStringLiteral("select CODE + LABEL + ABBRNAME from FM_DEVISE where FM_DEVISE_ID = -1")),
              QStringList{QStringLiteral("%%%")});
    EXPECT_EQ(column(QStringLiteral("select LABEL from DM_GROUPS where PARENT_ID = 1 and SPECIAL = 1 order by 1")),
              (QStringList{QStringLiteral("НАРКОТИЧЕСКИЕ СРЕДСТВА"), QStringLiteral("СИЛЬНОДЕЙСТВУЮЩИЕ СРЕДСТВА"),
                           QStringLiteral("ЯДЫ")}));
    EXPECT_EQ(value(QStringLiteral("select count(*) from sysobjects where name = 'DEPARTMENT_OF_TESSAFIN' and type = 'D'")), 1);
    // The insert leaves DM_DEP_TYPES_ID out, so the 1 read back can only come from the column's
    // default. This shows that the default is in force and not merely present in sysobjects.
    access.ExecSQL(QStringLiteral("insert FM_DEP(FM_DEP_ID, CODE, LABEL) values(5, 'D5', 'Dep')"));
    EXPECT_EQ(value(QStringLiteral("select DM_DEP_TYPES_ID from FM_DEP where FM_DEP_ID = 5")), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from sysobjects where name = 'RenderServ' and type = 'P'")), 1);

    // The department default's handler again, and a second run: nothing.
    qsizetype before = mark();
    bool go = true;
    m.dm1->FM_DEP1AfterExecute(go);
    EXPECT_TRUE(writes(before).isEmpty()) << writes(before).join(u'\n').toStdString();
    before = mark();
    m.Run(access);
    EXPECT_TRUE(writes(before).isEmpty()) << writes(before).join(u'\n').toStdString();
}

TEST_F(FinanceDb, PaymentTriggersRenderTheServiceLine)
{
    finance_fixture::TFinanceModules m;
    m.Run(access);
    ASSERT_EQ(stored(finmodules::ModuleName()), 56);
    // Rows are inserted parents first, because later ones refer to earlier ones. Currency -1 is
    // not inserted here: it is the seed row of FM_DEVISE. The line starts with RENDERED 0 and an
    // invoiced amount of 100, the figure the payments are measured against.
    for (const char *sql : {
             "insert PATIENTS(PATIENTS_ID, NOM) values(1, 'Patient')",
             "insert FM_ORG(FM_ORG_ID, CODE, LABEL, ORG_TYPE) values(1, 'O', 'Org', 'I')",
             "insert FM_SERV(FM_SERV_ID, CODE, LABEL, INSURANCE_TYPE, STATE, SEX) values(1, 'S', 'Serv', '0', 'A', 'A')",
             "insert FM_BILLDET(FM_BILLDET_ID, FM_SERV_ID, MEDECINS_ID, MEDECINS_MODIFY_ID, DATE_MODIFY, FM_DEVISE_ID, "
             "FM_ORG_ID, RENDERED) values(1, 1, 1, 1, '20260101', -1, 1, 0)",
             "insert FM_INVOICE(FM_INVOICE_ID, INVOICE_DATE, FM_DEVISE_ID, FM_ORGPAY_ID) values(1, '20260101', -1, 1)",
             "insert FM_BILLDET_PAY(FM_BILLDET_PAY_ID, FM_BILLDET_ID, PATIENTS_ID, INVOICE_AMOUNT, FM_INVOICE_ID) "
             "values(1, 1, 1, 100, 1)",
             "insert FM_PAYMODE(FM_PAYMODE_ID, CODE, LABEL) values(1, 'C', 'Cash')",
             "insert FM_ACCOUNT(FM_ACCOUNT_ID, PATIENTS_ID, FM_DEVISE_ID) values(1, 1, -1)",
             "insert FM_ACCOUNT_TRAN(FM_ACCOUNT_TRAN_ID, FM_ACCOUNT_ID, TRAN_DATE, MEDECINS_ID, TRAN_SUM, TRAN_SUM_DEV, "
             "FM_DEVISE_ID, FM_PAYMODE_ID) values(1, 1, '20260101', 1, 100, 100, -1, 1)",
         })
        access.ExecSQL(QString::fromUtf8(sql));
    const auto rendered = [&] { return value(QStringLiteral("select RENDERED from FM_BILLDET where FM_BILLDET_ID = 1")); };
    // Paid less tax than invoiced: not rendered; the rest: rendered; the
    // payment taken back: not rendered again.
    access.ExecSQL(QStringLiteral("insert FM_PAYMENTS(FM_PAYMENTS_ID, FM_BILLDET_PAY_ID, FM_ACCOUNT_TRAN_ID, TRAN_AMOUNT, "
                                  "TAXE_PERC, TAXE_AMOUNT) values(1, 1, 1, 60, 0, 10)"));
    // 60 paid less 10 tax is 50, below the invoiced 100. This step goes through the insert
    // trigger.
    EXPECT_EQ(rendered(), 0);
    access.ExecSQL(QStringLiteral("update FM_PAYMENTS set TRAN_AMOUNT = 110 where FM_PAYMENTS_ID = 1"));
    // 110 less 10 tax is exactly 100, so reaching the invoiced amount is enough. This step goes
    // through the update trigger, and the delete below through the third one.
    EXPECT_EQ(rendered(), 1);
    access.ExecSQL(QStringLiteral("delete FM_PAYMENTS where FM_PAYMENTS_ID = 1"));
    EXPECT_EQ(rendered(), 0);
}

TEST_F(FinanceDb, DeletingABillDeletesItsUnansweredDirectionAnswersOnly)
{
    finance_fixture::TFinanceModules m;
    m.Run(access);
    // The four answers cover the possible cases: 1 is unanswered on the deleted bill, 2 is
    // answered on it (MOTCONSU_RESP_ID 7), 3 is unanswered on another bill, and 4 has no bill.
    for (const char *sql : {"insert PATIENTS(PATIENTS_ID, NOM) values(1, 'Patient')",
                            "insert FM_BILL(FM_BILL_ID, BILL_DATE, PATIENTS_ID, MEDECINS1_ID) values(1, '20260101', 1, 1)",
                            "insert FM_BILL(FM_BILL_ID, BILL_DATE, PATIENTS_ID, MEDECINS1_ID) values(2, '20260101', 1, 1)",
                            "insert DIR_ANSW(DIR_ANSW_ID, FM_BILL_ID, MOTCONSU_RESP_ID) values(1, 1, null)",
                            "insert DIR_ANSW(DIR_ANSW_ID, FM_BILL_ID, MOTCONSU_RESP_ID) values(2, 1, 7)",
                            "insert DIR_ANSW(DIR_ANSW_ID, FM_BILL_ID, MOTCONSU_RESP_ID) values(3, 2, null)",
                            "insert DIR_ANSW(DIR_ANSW_ID, FM_BILL_ID, MOTCONSU_RESP_ID) values(4, null, null)"})
        access.ExecSQL(QLatin1String(sql));
    access.ExecSQL(QStringLiteral("delete FM_BILL where FM_BILL_ID = 1"));
    // Answer 1 is gone, and answer 2 stays but loses its bill, shown as "2/-". Answers 3 and 4 are
    // untouched. str() pads numbers on the left, hence ltrim, and isnull keeps a null bill from
    // turning the whole string into null.
    EXPECT_EQ(column(QStringLiteral("select ltrim(str(DIR_ANSW_ID)) + '/' + isnull(ltrim(str(FM_BILL_ID)), '-') from DIR_ANSW order by DIR_ANSW_ID")),
              (QStringList{QStringLiteral("2/-"), QStringLiteral("3/2"), QStringLiteral("4/-")}));
}

TEST_F(FinanceDb, UnderTheFrenchInterfaceNoSeedRowsAreMade)
{
    // The language must be switched before the modules are built and run, and env has to live
    // until the end of the test. The ASSERT below makes sure the switch took effect, since
    // otherwise the zero counts would be tested under the wrong language.
    LangTestEnv env({QStringLiteral("lang=fra")});
    env.write(QStringLiteral("prog.FRA"), {QStringLiteral("[Main]")});
    ASSERT_EQ(GetCurrentLangCode(), QStringLiteral("FRA"));
    finance_fixture::TFinanceModules m;
    m.Run(access);
    ASSERT_EQ(stored(finmodules::ModuleName()), 56);
    for (const char *table : {"FM_DEVISE", "DM_GROUPS", "DM_MEASURE", "DM_PACK_MEAS", "DM_DOC_TYPE"})
        EXPECT_EQ(value(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 0) << table;
    // The department types are no seed rows of the language.
    EXPECT_EQ(value(QStringLiteral("select count(*) from DM_DEP_TYPES")), 1);
}

TEST_F(FinanceDb, AFailingVersionRollsBackAndNamesItsTable)
{
    // Without PL_EXAM the link of FM_SERV_PLAN in version 1 cannot be made.
    access.ExecSQL(QStringLiteral("drop table PL_EXAM"));
    // The metadata row goes together with the table, so that neither the catalog nor METATABLE
    // still knows PL_EXAM when the link is made.
    access.ExecSQL(QStringLiteral("delete METATABLE where TABLE_NAME = 'PL_EXAM'"));
    finance_fixture::TFinanceModules m;
    TStringList log;
    try {
        m.Run(access, &log);
        FAIL() << "no error";
    } catch (const EDBKernelError &e) {
        // The error names the module and the table, the run's log the version.
        EXPECT_TRUE(e.Message().contains(QLatin1String("FM_SERV_PLAN"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String("TESSAFIN"))) << e.Message().toStdString();
        // IndexOf looks for a whole log line and gives a negative number when there is none. Ver1
        // must have been logged and Ver2 not, so the run stopped at the failing version.
        EXPECT_GE(log.IndexOf(QStringLiteral("Module: TESSAFIN, DBVersion: Ver1")), 0) << log.Text().toStdString();
        EXPECT_LT(log.IndexOf(QStringLiteral("Module: TESSAFIN, DBVersion: Ver2")), 0);
    }
    EXPECT_EQ(stored(finmodules::ModuleName()), -1);
    for (const char *table : {"FM_DEP", "FM_SERV", "FM_SERV_PLAN"})
        EXPECT_FALSE(TableExistsInDatabase(QLatin1String(table), &access)) << table;
    // The underscore is a wildcard in LIKE, and the brackets make it a plain character.
    // FM_DIR_SERV is left out of the count because its row does not depend on the version that was
    // rolled back.
    EXPECT_EQ(value(QStringLiteral("select count(*) from METATABLE where TABLE_NAME like 'FM[_]%' and TABLE_NAME <> 'FM_DIR_SERV'")), 0);
    // The rollback must also cover columns added to tables that were there before the run, not
    // just the new tables.
    EXPECT_FALSE(FieldExistsInDatabase(QStringLiteral("MEDECINS"), QStringLiteral("FM_DEP_ID"), &access));
}

TEST_F(FinanceDb, AnOldDatabaseIsConvertedBeforeVersion50AltersItsTables)
{
    access.ExecSQL(QStringLiteral("insert VERSION(MODULE, VERSION) values('DATABASE', 438)"));
    finance_fixture::TFinanceModules m;
    // Without a conversion the run stops at version 50.
    EXPECT_THROW(m.Run(access), EDBKernelError);
    EXPECT_EQ(stored(finmodules::ModuleName()), 49);

    QList<int> seen;
    // Starts as true so that the later check for false also fails if the hook is never called.
    bool billLinkYet = true;
    TdmVer1::SetLegacyConversion([&](TDBAccess *a, int version) {
        seen << version;
        // The column is looked up inside the hook, at the moment of the call. It must still be
        // missing there and present after the run, which proves that the conversion comes before
        // the alterations of version 50.
        billLinkYet = FieldExistsInDatabase(QStringLiteral("DIR_ANSW"), QStringLiteral("FM_BILL_ID"), a);
        // The hook records the new DATABASE version itself, moving it from 438 to 439, the version
        // from which no conversion is needed.
        a->ExecSQL(QStringLiteral("update VERSION set VERSION = 439 where MODULE = 'DATABASE'"));
    });
    m.Run(access);
    // One entry means the hook ran once, and its value is the version read from the database
    // before the hook changed it.
    EXPECT_EQ(seen, QList<int>{438});
    EXPECT_FALSE(billLinkYet);
    EXPECT_EQ(stored(finmodules::ModuleName()), 56);
    EXPECT_TRUE(FieldExistsInDatabase(QStringLiteral("DIR_ANSW"), QStringLiteral("FM_BILL_ID"), &access));
}

} // namespace test_finance_cpp
