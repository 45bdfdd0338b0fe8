// The trigger texts of the drug-stock tables (DM_DOC, DM_TRANSFERS,
// DM_LOTS, DM_WAREHOUSE, DM_DEM_GOODS) in the order the steps declare them:
// the locks of accepted and verified documents, the reserve of expense
// documents not yet accepted, the sum checks of new rows, the receipt
// totals of the stock rows and the demand states.  A case opens the
// database at the step of the version it tests: the chain's own step that
// declares it, or, for a version no step of the chain declares yet, a step
// of this file above the chain's last step that declares it through the
// builder, so the generated triggers carry the engine's frame and error
// exit.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "tools/vx_setup/support/stephelpers.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace test_stock_triggers_cpp {

// ------------------------------------------------------------ the steps

// The columns the texts read that the chain's last step may not have yet,
// declared only where missing.
void DeclareMissingColumns(TdmMedicine &dm)
{
    TDBAccess *access = dm.StepAccess();
    TTableBuilder b(dm);
    const auto add = [&](const char *table, std::initializer_list<const char *> fields, const TColumnType &type) {
        for (const char *f : fields)
            if (!FieldExistsInDatabase(QLatin1String(table), QLatin1String(f), access))
                b.AlterTable(QLatin1String(table)).AddField(QLatin1String(f), type);
    };
    add("DM_WAREHOUSE",
        {"UNCONFIRMED_EXPENSE", "INCOME_CNT", "INCOME_SUM", "INCOME_NDS", "ROUND_DIFF_SUM", "ROUND_DIFF_NDS"},
        st::Numeric(20, 10));
    add("DM_TRANSFERS", {"TRANSFERS_SUM", "TRANSFERS_NDS", "TRANSFERS_R_SUM", "TRANSFERS_R_NDS"}, st::Numeric(20, 10));
    add("DM_LOTS", {"INCOME_SUM", "INCOME_NDS", "INCOME_QUANTITY", "INCOME_PRICE", "INCOME_MF"}, st::Numeric(20, 10));
    add("DM_DOC", {"VERIFIED"}, st::Logical);
    add("DM_DEM_GOODS", {"DEM_GOOD_USER_STATE"}, st::Integer);
    add("DM_DEM_GOODS", {"DEM_GOOD_STATE"}, st::String(1));
    add("DM_DEMANDS", {"DEMAND_USER_STATE"}, st::Integer);
}

// A table's declared parts, each from the text of a step.
struct TParts
{
    const char *table;
    std::initializer_list<std::pair<TTriggerPart, const char *>> parts;
};

void declare(TdmMedicine &dm, std::initializer_list<TParts> tables)
{
    TTableBuilder b(dm);
    static const char *const names[] = {"insert_head", "insert_body", "update_head",
                                        "update_body", "delete_head", "delete_body"};
    for (const TParts &t : tables) {
        b.AlterTable(QLatin1String(t.table));
        for (const auto &[part, step] : t.parts)
            b.TriggerSql(part, QStringLiteral("db_%1_%2_%3")
                                   .arg(QString::fromLatin1(t.table).toLower(), QLatin1String(step),
                                        QLatin1String(names[part])));
    }
}

void Declare75246(TdmMedicine &dm)
{
    declare(dm, {{"DM_DOC", {{tpUpdateHead, "75246"}, {tpUpdateBody, "75246"}, {tpDeleteBody, "75246"}}},
                 {"DM_TRANSFERS", {{tpInsertBody, "75246"}, {tpUpdateBody, "75246"}, {tpDeleteBody, "75246"}}},
                 {"DM_WAREHOUSE", {{tpInsertBody, "75246"}, {tpUpdateBody, "75246"}}}});
}
void Declare75247(TdmMedicine &dm) { declare(dm, {{"DM_LOTS", {{tpInsertBody, "75247"}}}}); }
void Declare75253(TdmMedicine &dm)
{
    declare(dm, {{"DM_LOTS", {{tpInsertBody, "75253"}}}, {"DM_TRANSFERS", {{tpInsertBody, "75253"}}}});
}
// 75257 declares the summed texts again: those of 75246 and 75253.
void Declare75258(TdmMedicine &dm) { declare(dm, {{"DM_WAREHOUSE", {{tpUpdateBody, "75258"}}}}); }
void Declare75263(TdmMedicine &dm)
{
    TStepHelpers(dm.StepAccess()).ExecResourceScript(QStringLiteral("dbo_SetDemandStatusByDemId_75263"));
    TStepHelpers(dm.StepAccess()).ExecResourceScript(QStringLiteral("dbo_SetDemandStatus_75263"));
    declare(dm, {{"DM_TRANSFERS",
                  {{tpInsertHead, "75263"}, {tpInsertBody, "75263"}, {tpUpdateHead, "75263"}, {tpUpdateBody, "75263"},
                   {tpDeleteHead, "75263"}, {tpDeleteBody, "75263"}}}});
}
void Declare75277(TdmMedicine &dm)
{
    TStepHelpers(dm.StepAccess()).ExecResourceScript(QStringLiteral("dbo_SetDemandUserStatusByDemId_75277"));
    declare(dm, {{"DM_DEM_GOODS",
                  {{tpInsertHead, "75277"}, {tpInsertBody, "75277"}, {tpUpdateHead, "75277"}, {tpUpdateBody, "75277"},
                   {tpDeleteHead, "75277"}, {tpDeleteBody, "75277"}}}});
}
void Declare75286(TdmMedicine &dm)
{
    declare(dm, {{"DM_DOC", {{tpUpdateBody, "75286"}, {tpDeleteBody, "75286"}}},
                 {"DM_TRANSFERS", {{tpInsertBody, "75286"}, {tpUpdateBody, "75286"}, {tpDeleteBody, "75286"}}}});
}
void Declare75288(TdmMedicine &dm)
{
    declare(dm, {{"DM_DOC", {{tpUpdateBody, "75288"}}},
                 {"DM_TRANSFERS", {{tpInsertBody, "75288"}, {tpUpdateBody, "75288"}, {tpDeleteBody, "75288"}}}});
}
void Declare75309(TdmMedicine &dm)
{
    declare(dm, {{"DM_DOC", {{tpUpdateHead, "75309"}, {tpUpdateBody, "75309"}}}});
}

// The versions in step order.
const std::vector<std::pair<const char *, TStepProc>> Versions = {
    {"75246", &Declare75246}, {"75247", &Declare75247}, {"75253", &Declare75253},
    {"75258", &Declare75258}, {"75263", &Declare75263}, {"75277", &Declare75277},
    {"75286", &Declare75286}, {"75288", &Declare75288}, {"75309", &Declare75309}};

int LastChainStep() { return ProgramStepCatalog().HighestNumber(QStringLiteral("SetVersion")); }

// Whether a step of the chain declares the version.
bool InChain(const char *version)
{
    return ProgramStepCatalog().FindNumbered(QStringLiteral("SetVersion"), std::stoi(version)) != nullptr;
}

// The versions no step of the chain declares yet, in step order; the test
// step of each is the chain's last step + 2 + its place here (+ 1 declares
// the columns).
std::vector<std::pair<const char *, TStepProc>> TestVersions()
{
    std::vector<std::pair<const char *, TStepProc>> later;
    for (const auto &v : Versions)
        if (!InChain(v.first))
            later.push_back(v);
    return later;
}

// The step at which the texts of the version are declared.
int StepOf(const char *version)
{
    if (InChain(version))
        return std::stoi(version);
    const auto later = TestVersions();
    for (size_t i = 0; i < later.size(); ++i)
        if (std::string(later[i].first) == version)
            return LastChainStep() + 2 + int(i);
    ADD_FAILURE() << version;
    return 0;
}

QList<const TStepTable *> chainTables()
{
    static std::vector<std::string> names;
    static std::vector<TStepEntry> entries;
    QList<const TStepTable *> tables = ProgramStepTables();
    const auto later = TestVersions();
    if (later.empty())
        return tables;
    if (names.empty()) {
        for (size_t i = 0; i <= later.size(); ++i)
            names.push_back("SetVersion" + std::to_string(LastChainStep() + 1 + int(i)));
        entries.emplace_back(names[0].c_str(), &DeclareMissingColumns);
        for (size_t i = 0; i < later.size(); ++i)
            entries.emplace_back(names[i + 1].c_str(), later[i].second);
    }
    static const TStepTable table{"test_stock_triggers.cpp", entries.data(), int(entries.size())};
    tables << &table;
    return tables;
}

stepdb::TStepSnapshots &snapshots()
{
    static stepdb::TStepSnapshots s(chainTables(), QStringLiteral(ORV_STEPDB_FOLDER));
    return s;
}

// ------------------------------------------------------------ the fixture

class StockTriggers : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepRows::SetUp();
    }
    // The database with the texts of the version declared; every text
    // created and run.
    void open(const char *version)
    {
        OpenAt(StepOf(version));
        // The columns of later steps that the rows name, put in by plain
        // statements where the step's database has them not yet (the
        // version's texts read none of them).
        for (const char *column : {"DM_DOC VERIFIED bit", "DM_WAREHOUSE INCOME_CNT numeric(20,10)",
                                   "DM_WAREHOUSE INCOME_SUM numeric(20,10)", "DM_WAREHOUSE INCOME_NDS numeric(20,10)",
                                   "DM_WAREHOUSE ROUND_DIFF_SUM numeric(20,10)",
                                   "DM_WAREHOUSE ROUND_DIFF_NDS numeric(20,10)", "DM_DEMANDS DEMAND_USER_STATE int",
                                   "DM_DEM_GOODS DEM_GOOD_USER_STATE int", "DM_DEM_GOODS DEM_GOOD_STATE varchar(1)"}) {
            const QStringList parts = QString::fromLatin1(column).split(u' ');
            access.ExecSQL(QStringLiteral("if col_length('%1', '%2') is null alter table %1 add %2 %3")
                               .arg(parts[0], parts[1], parts[2]));
        }
        // A warehouse, lots 10 and 11 with stock rows in it (reserve 0),
        // and the stock rows of a second warehouse.
        fixtures({"insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (1, 'a')",
                  "insert DM_WAREHOUSES(DM_WAREHOUSES_ID, LABEL) values (2, 'b')",
                  "insert DM_MEDS(DM_MEDS_ID) values (1)", "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (10, 1)",
                  "insert DM_LOTS(DM_LOTS_ID, DM_MEDS_ID) values (11, 1)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (1, 1, 10, 0)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (2, 1, 11, 0)",
                  "insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, UNCONFIRMED_EXPENSE) values (3, 2, 10, 0)"});
    }
    std::string value(const QString &sql) { return rows(sql).toStdString(); }
    std::string value(const char *sql) { return value(QString::fromUtf8(sql)); }
    // What the statement raises: "" when it runs; else the number of its
    // first error and the message: the one expected when the error's text
    // holds it ("50002 Attemp to ..."), else the whole text.
    template <typename Run> std::string refusal(Run run, const char *expected)
    {
        const qsizetype mark = db->Journal().size();
        try {
            run();
        } catch (const Exception &e) {
            const QList<TSqlJournalEntry> journal = db->Journal();
            int number = 0;
            for (qsizetype i = mark; i < journal.size() && !number; ++i)
                number = journal[i].Error;
            const QString text = e.Message().trimmed();
            return std::to_string(number) + ' ' +
                   (*expected && text.contains(QLatin1String(expected)) ? std::string(expected) : text.toStdString());
        }
        return std::string();
    }
    std::string refusal(const char *sql, const char *expected = "")
    {
        return refusal([&] { access.ExecSQL(QString::fromUtf8(sql)); }, expected);
    }
    // A new row with every other required column 0, the triggers on.
    std::string newRow(const char *table, const char *columns, const char *values, const char *expected = "")
    {
        return refusal(
            [&] {
                insertLive(QLatin1String(table), QString::fromLatin1(columns).remove(u' '),
                           QString::fromUtf8(values).replace(QStringLiteral(", "), QStringLiteral(",")));
            },
            expected);
    }
    // A document line with every sum column (0 where not given), the
    // triggers on.
    static std::string line(const char *columns, const char *values)
    {
        return std::string("insert DM_TRANSFERS(") + columns +
               ", TRANSFERS_SUM, TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS) values (" + values + ", 0, 0, 0, 0)";
    }
    // The reserve of lot 10 and of lot 11 in warehouse 1, and of lot 10 in
    // warehouse 2.
    std::string reserve()
    {
        return value("select cast(UNCONFIRMED_EXPENSE as float) from DM_WAREHOUSE where DM_WAREHOUSE_ID in (1, 2, 3) "
                     "order by DM_WAREHOUSE_ID");
    }
    void doc(int id, int type, int accepted, int verified = 0)
    {
        fixture(QStringLiteral("insert DM_DOC(DM_DOC_ID, DM_DOC_TYPE_ID, DM_WAREHOUSES_ID, DM_SOURCE_WH_ID, ACCEPTED, "
                               "VERIFIED, DOC_NUM) values (%1, %2, 1, 2, %3, %4, 'n')")
                    .arg(id)
                    .arg(type)
                    .arg(accepted)
                    .arg(verified)
                    .toUtf8()
                    .constData());
    }
    // Lines of documents, the triggers off: key, document, lot, quantity.
    void lines(std::initializer_list<const char *> values)
    {
        for (const char *v : values)
            insert(QStringLiteral("DM_TRANSFERS"),
                   QStringLiteral("DM_TRANSFERS_ID,DM_DOC_ID,DM_LOTS_ID,QUANTITY,MEASURE_FACTOR,TRANSFERS_SUM,"
                                  "TRANSFERS_NDS,TRANSFERS_R_SUM,TRANSFERS_R_NDS"),
                   QString::fromLatin1(v));
    }
};

// ------------------------------------------------------------ the locks

// A locked document's heading and lines: each listed column of the heading
// and of a line refused, an unlisted one, a retail document's lines and a
// document in the other state let through; the refused change is not made.
TEST_F(StockTriggers, AcceptedAndVerifiedDocumentsAreLocked)
{
    struct Case
    {
        const char *name, *version;
        int accepted, verified, type;
        const char *sql, *refused; // "" lets it through
    };
    static const char accepted[] = "Attemp to modify of accepted document.";
    const Case cases[] = {
        {"heading, listed column", "75253", 1, 0, 2, "update DM_DOC set DOC_NUM = 'x'", accepted},
        {"heading, last listed column", "75253", 1, 0, 2, "update DM_DOC set FM_SOURCE_FIN_ID = 5", accepted},
        {"heading, unlisted column", "75253", 1, 0, 2, "update DM_DOC set ACCEPT_DATE = '2021-01-01'", ""},
        {"heading, not accepted", "75253", 0, 0, 2, "update DM_DOC set DOC_NUM = 'x'", ""},
        {"heading, verified before its check", "75253", 0, 1, 2, "update DM_DOC set DOC_NUM = 'x'", ""},
        {"delete", "75253", 1, 0, 2, "delete DM_DOC", "Attemp to delete of accepted document."},
        {"line added", "75253", 1, 0, 2, "+", "Attemp to modify of accepted document (Add detail position)."},
        {"line edited", "75253", 1, 0, 2, "update DM_TRANSFERS set PRICE = 3",
         "Attemp to modify of accepted document (Edit detail position)."},
        {"line, unlisted column", "75253", 1, 0, 2, "update DM_TRANSFERS set TRANSFERS_SUM = 3", ""},
        {"line deleted", "75253", 1, 0, 2, "delete DM_TRANSFERS",
         "Attemp to modify of accepted document (Delete detail position)."},
        {"retail, line added", "75253", 1, 0, 8, "+", ""},
        {"retail, line edited", "75253", 1, 0, 8, "update DM_TRANSFERS set PRICE = 3", ""},
        {"retail, line deleted", "75253", 1, 0, 8, "delete DM_TRANSFERS", ""},
        {"verified heading", "75288", 0, 1, 2, "update DM_DOC set DOC_NUM = 'x'", "Attemp to modify of verified document."},
        {"verified and accepted heading", "75288", 1, 1, 2, "update DM_DOC set DOC_NUM = 'x'", accepted},
        {"verified, delete", "75288", 0, 1, 2, "delete DM_DOC", "Attemp to delete of verified document."},
        {"accepted, delete", "75288", 1, 1, 2, "delete DM_DOC", "Attemp to delete of accepted document."},
        {"verified, line added", "75288", 0, 1, 2, "+", "Attemp to modify of verified document (Add detail position)."},
        {"verified, line edited", "75288", 0, 1, 2, "update DM_TRANSFERS set QUANTITY = 3",
         "Attemp to modify of verified document (Edit detail position)."},
        {"verified, line deleted", "75288", 0, 1, 2, "delete DM_TRANSFERS",
         "Attemp to modify of verified document (Delete detail position)."},
        {"verified retail, line edited", "75288", 0, 1, 8, "update DM_TRANSFERS set QUANTITY = 3", ""},
        {"verified, unlisted column", "75288", 0, 1, 2, "update DM_DOC set ACCEPT_DATE = '2021-01-01'", ""},
        {"verified at 75309", "75309", 0, 1, 2, "update DM_DOC set DOC_NUM = 'x'", "Attemp to modify of verified document."},
    };
    const char *opened = "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(opened) != c.version)
            open(opened = c.version);
        exec("alter table DM_TRANSFERS disable trigger all delete DM_TRANSFERS alter table DM_TRANSFERS enable trigger all "
             "alter table DM_DOC disable trigger all delete DM_DOC alter table DM_DOC enable trigger all");
        doc(1, c.type, c.accepted, c.verified);
        lines({"1, 1, 10, 2, 1, 0, 0, 0, 0"});
        const std::string before = value("select count(*) from DM_DOC where DOC_NUM = 'n'") + '/' +
                                   value("select count(*) from DM_TRANSFERS where QUANTITY = 2 and isnull(PRICE, 0) = 0");
        const std::string sql = std::string(c.sql) == "+" ? line("DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, "
                                                                 "MEASURE_FACTOR", "2, 1, 10, 1, 1")
                                                          : c.sql;
        const std::string got = refusal(sql.c_str(), c.refused);
        EXPECT_EQ(got, *c.refused ? std::string("50002 ") + c.refused : std::string());
        if (*c.refused) {
            EXPECT_EQ(value("select count(*) from DM_DOC where DOC_NUM = 'n'") + '/' +
                          value("select count(*) from DM_TRANSFERS where QUANTITY = 2 and isnull(PRICE, 0) = 0"),
                      before);
            EXPECT_EQ(value("select count(*) from DM_TRANSFERS"), "1");
        }
    }
}

// ------------------------------------------------------------ the reserve

// An expense document not yet accepted holds its lines in stock units at
// its warehouse, two lines of one lot by their total, each statement once:
// added lines, an edited quantity and factor, acceptance and its reversal,
// deleted lines and a deleted document; a receipt holds nothing.
TEST_F(StockTriggers, TheReserveFollowsExpenseDocumentsNotYetAccepted)
{
    open("75253");
    doc(1, 2, 0);
    doc(2, 1, 0);
    const struct
    {
        const char *name, *sql, *reserve; // lots 10, 11 in warehouse 1; lot 10 in warehouse 2
    } steps[] = {
        {"two lines of lot 10 and one of 11 added",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
         "TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS) select 1, 1, 10, 2, 1, 0, 0, 0, 0 union all select 2, 1, "
         "10, 3, 2, 0, 0, 0, 0 union all select 3, 1, 11, 1, 1, 0, 0, 0, 0",
         "8;1;0"},
        {"a receipt line", "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, "
                           "TRANSFERS_SUM, TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS) values (4, 2, 10, 50, 1, 0, "
                           "0, 0, 0)",
         "8;1;0"},
        {"quantities of both lines", "update DM_TRANSFERS set QUANTITY = QUANTITY + 1 where DM_TRANSFERS_ID in (1, 2)",
         "11;1;0"},
        {"a factor", "update DM_TRANSFERS set MEASURE_FACTOR = 4 where DM_TRANSFERS_ID = 3", "11;4;0"},
        {"a line moved to another lot", "update DM_TRANSFERS set DM_LOTS_ID = 11 where DM_TRANSFERS_ID = 1", "8;7;0"},
        {"an unrelated column", "update DM_TRANSFERS set PRICE = 1", "8;7;0"},
        {"accepted", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 1", "0;0;0"},
        {"accepted again", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 1", "0;0;0"},
        {"acceptance taken back", "update DM_DOC set ACCEPTED = 0 where DM_DOC_ID = 1", "8;7;0"},
        {"a heading column", "update DM_DOC set DOC_NUM = 'y'", "8;7;0"},
        {"a line deleted", "delete DM_TRANSFERS where DM_TRANSFERS_ID = 2", "0;7;0"},
        {"the document deleted", "delete DM_DOC where DM_DOC_ID = 1", "0;0;0"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(refusal(s.sql), "");
        EXPECT_EQ(reserve(), s.reserve);
    }
    EXPECT_EQ(value("select count(*) from DM_TRANSFERS"), "1");
}

// From the verified texts on the reserve is held by a verified document
// not yet accepted: verifying holds it, accepting or removing the
// verification releases it, lines of an unverified document hold none.
TEST_F(StockTriggers, FromTheVerifiedTextsTheReserveFollowsVerifiedDocuments)
{
    open("75288");
    doc(1, 2, 0);
    const struct
    {
        const char *name, *sql, *reserve;
    } steps[] = {
        {"lines of an unverified document",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
         "TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS) select 1, 1, 10, 2, 1, 0, 0, 0, 0 union all select 2, 1, "
         "10, 3, 2, 0, 0, 0, 0",
         "0;0;0"},
        {"verified", "update DM_DOC set VERIFIED = 1", "8;0;0"},
        {"accepted", "update DM_DOC set ACCEPTED = 1", "0;0;0"},
        {"acceptance taken back", "update DM_DOC set ACCEPTED = 0", "8;0;0"},
        {"verification removed", "update DM_DOC set VERIFIED = 0", "0;0;0"},
        {"verified and accepted at once", "update DM_DOC set VERIFIED = 1, ACCEPTED = 1", "0;0;0"},
        {"both taken back at once", "update DM_DOC set VERIFIED = 0, ACCEPTED = 0", "0;0;0"},
        {"the unverified document deleted", "delete DM_DOC", "0;0;0"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(refusal(s.sql), "");
        EXPECT_EQ(reserve(), s.reserve);
    }
}

// A stock row without a reserve gets 0 from its insert and, until the
// update body is emptied, from its update.
TEST_F(StockTriggers, AStockRowWithoutAReserveHoldsNone)
{
    for (const auto &[version, afterUpdate] : {std::pair{"75246", "0"}, std::pair{"75258", "-"}}) {
        SCOPED_TRACE(version);
        open(version);
        exec("insert DM_WAREHOUSE(DM_WAREHOUSE_ID, DM_WAREHOUSES_ID, DM_LOTS_ID, QUANTITY) values (9, 2, 11, 1)");
        EXPECT_EQ(value("select isnull(cast(cast(UNCONFIRMED_EXPENSE as int) as varchar), '-') from DM_WAREHOUSE "
                        "where DM_WAREHOUSE_ID = 9"),
                  "0");
        exec("update DM_WAREHOUSE set UNCONFIRMED_EXPENSE = null where DM_WAREHOUSE_ID = 9");
        EXPECT_EQ(value("select isnull(cast(cast(UNCONFIRMED_EXPENSE as int) as varchar), '-') from DM_WAREHOUSE "
                        "where DM_WAREHOUSE_ID = 9"),
                  afterUpdate);
    }
}

// ------------------------------------------------------------ new rows

// A new line or lot leaving out a sum column or giving it NULL is refused;
// one with all of them goes in.  A new lot is recalled or not and carries
// its series without special characters.
TEST_F(StockTriggers, NewLinesAndLotsCarryEverySum)
{
    open("75253");
    doc(1, 2, 0);
    static const char lineError[] = "50002 [DM_TRANSFERS]:Cannot add NULL in Income sum fields!";
    static const char lotError[] = "50002 [DM_LOTS]:Cannot add NULL in Income sum fields!";
    const struct
    {
        const char *name, *sql, *refused;
    } cases[] = {
        {"a line with every sum",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
         "TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS) values (1, 1, 10, 1, 1, 1, 0, 1, 0)",
         ""},
        {"a line without TRANSFERS_R_NDS",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
         "TRANSFERS_NDS, TRANSFERS_R_SUM) values (2, 1, 10, 1, 1, 1, 0, 1)",
         lineError},
        {"a line with NULL in TRANSFERS_NDS",
         "insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, QUANTITY, MEASURE_FACTOR, TRANSFERS_SUM, "
         "TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS) values (3, 1, 10, 1, 1, 1, null, 1, 0)",
         lineError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.sql, *c.refused ? c.refused + 6 : ""), c.refused);
    }
    const struct
    {
        const char *name, *columns, *values, *refused;
    } lots[] = {
        {"a lot with every receipt column",
         "DM_LOTS_ID, DM_MEDS_ID, SERIES, INCOME_SUM, INCOME_NDS, INCOME_QUANTITY, INCOME_PRICE, INCOME_MF, "
         "DM_CREATE_TRANSFERS_ID",
         "20, 1, 'ab-1/2', 1, 0, 1, 1, 1, 1", ""},
        {"a lot without DM_CREATE_TRANSFERS_ID",
         "DM_LOTS_ID, DM_MEDS_ID, INCOME_SUM, INCOME_NDS, INCOME_QUANTITY, INCOME_PRICE, INCOME_MF",
         "21, 1, 1, 0, 1, 1, 1", lotError},
        {"a lot with NULL in INCOME_MF",
         "DM_LOTS_ID, DM_MEDS_ID, INCOME_SUM, INCOME_NDS, INCOME_QUANTITY, INCOME_PRICE, INCOME_MF, "
         "DM_CREATE_TRANSFERS_ID",
         "22, 1, 1, 0, 1, 1, null, 1", lotError},
    };
    for (const auto &c : lots) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(newRow("DM_LOTS", c.columns, c.values, *c.refused ? c.refused + 6 : ""), c.refused);
    }
    EXPECT_EQ(value("select DM_TRANSFERS_ID from DM_TRANSFERS"), "1");
    EXPECT_EQ(value("select DM_LOTS_ID, cast(IS_RECALLED as int), SERIES_CLEAN from DM_LOTS where DM_LOTS_ID >= 20"),
              value("select 20, 0, dbo.dmGetSeriesClean('ab-1/2')"));
    EXPECT_NE(value("select dbo.dmGetSeriesClean('ab-1/2')"), "ab-1/2");
}

// Before the sum checks a new lot only gets its recall flag (0 for none)
// and clean series; a recalled one stays recalled.
TEST_F(StockTriggers, BeforeTheSumChecksANewLotGetsItsFlagAndSeries)
{
    open("75247");
    for (const char *values : {"20, 1, 'x 1', null", "21, 1, 'y-2', 0", "22, 1, 'z', 1"})
        EXPECT_EQ(newRow("DM_LOTS", "DM_LOTS_ID, DM_MEDS_ID, SERIES, IS_RECALLED", values), "");
    EXPECT_EQ(value("select DM_LOTS_ID, cast(IS_RECALLED as int), SERIES_CLEAN from DM_LOTS where DM_LOTS_ID >= 20 "
                    "order by 1"),
              value("select 20, 0, dbo.dmGetSeriesClean('x 1') union all select 21, 0, dbo.dmGetSeriesClean('y-2') "
                    "union all select 22, 1, dbo.dmGetSeriesClean('z') order by 1"));
    EXPECT_NE(value("select dbo.dmGetSeriesClean('y-2')"), "y-2");
}

// ------------------------------------------------------------ the totals

// Accepting a receipt (types 1 and 12) adds its lines' stock units, sums
// and VAT at its warehouse, a move at its receiving warehouse; an accepted
// expense adds its rounding differences; taking the acceptance back takes
// them off.  A NULL total counts 0.
TEST_F(StockTriggers, AcceptedReceiptsAndExpensesKeepTheStockTotals)
{
    open("75309");
    exec("update DM_WAREHOUSE set INCOME_CNT = null, INCOME_SUM = 1, INCOME_NDS = null, ROUND_DIFF_SUM = null, "
         "ROUND_DIFF_NDS = 0");
    doc(1, 1, 0);
    doc(2, 12, 0);
    doc(3, 4, 0);
    doc(4, 2, 0);
    // key, document, lot, quantity, factor, sum, VAT, rounded sum, rounded VAT
    lines({"1, 1, 10, 2, 5, 100, 10, 100, 10", "2, 1, 10, 1, 1, 20, 2, 20, 2", "3, 2, 11, 4, 1, 40, 4, 40, 4",
           "4, 3, 10, 3, 1, 30, 3, 31, 3.5", "5, 4, 10, 1, 1, 10.25, 1.5, 10, 1.25",
           "6, 4, 10, 1, 1, 10.25, 1.5, 10, 1.5"});
    const auto totals = [this] {
        return value("select DM_WAREHOUSE_ID, cast(INCOME_CNT as float), cast(INCOME_SUM as float), "
                     "cast(INCOME_NDS as float), cast(ROUND_DIFF_SUM as float), cast(ROUND_DIFF_NDS as float) from "
                     "DM_WAREHOUSE where DM_WAREHOUSE_ID in (1, 2, 3) order by 1");
    };
    const struct
    {
        const char *name, *sql, *totals; // stock rows 1 (w1, lot 10), 2 (w1, lot 11), 3 (w2, lot 10)
    } steps[] = {
        {"the receipt of type 1", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 1",
         "1|11|121|12|NULL|0;2|NULL|1|NULL|NULL|0;3|NULL|1|NULL|NULL|0"},
        {"the receipt of type 12", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 2",
         "1|11|121|12|NULL|0;2|4|41|4|NULL|0;3|NULL|1|NULL|NULL|0"},
        {"the move: receipt at 2, rounding at 1", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 3",
         "1|11|121|12|1|0.5;2|4|41|4|NULL|0;3|3|31|3|NULL|0"},
        {"the expense", "update DM_DOC set ACCEPTED = 1 where DM_DOC_ID = 4",
         "1|11|121|12|0.5|0.25;2|4|41|4|NULL|0;3|3|31|3|NULL|0"},
        {"an unlisted heading column", "update DM_DOC set ACCEPT_DATE = getdate() where DM_DOC_ID = 1",
         "1|11|121|12|0.5|0.25;2|4|41|4|NULL|0;3|3|31|3|NULL|0"},
        {"all taken back at once", "update DM_DOC set ACCEPTED = 0", "1|0|1|0|0|0;2|0|1|0|NULL|0;3|0|1|0|NULL|0"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(refusal(s.sql), "");
        EXPECT_EQ(totals(), s.totals);
    }
}

// ------------------------------------------------------------ the demands

// After the demand loop a document serving two demands sets the state of
// each when its lines go in and out.
TEST_F(StockTriggers, TheLinesOfADocumentSetTheStatesOfTheDemandsTheyServe)
{
    open("75263");
    exec("insert FM_PARAMS(PRM_NAME, PRM_VALUE) values ('USE_UNCONFIRMED_EXPENSE_AS_RES', '1')");
    fixtures({"insert DM_DEMANDS(DM_DEMANDS_ID) values (1)", "insert DM_DEMANDS(DM_DEMANDS_ID) values (2)",
              "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (1, 1, 5, 1)",
              "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, QUANTITY, MEASURE_FACTOR) values (2, 2, 5, 1)"});
    doc(1, 4, 0);
    const auto states = [this] {
        return value("select isnull(DEMAND_STATE, '-') from DM_DEMANDS where DM_DEMANDS_ID in (1, 2) order by DM_DEMANDS_ID");
    };
    EXPECT_EQ(refusal("insert DM_TRANSFERS(DM_TRANSFERS_ID, DM_DOC_ID, DM_LOTS_ID, DM_DEM_GOODS_ID, QUANTITY, "
                      "MEASURE_FACTOR, TRANSFERS_SUM, TRANSFERS_NDS, TRANSFERS_R_SUM, TRANSFERS_R_NDS) select 1, 1, "
                      "10, 1, 5, 1, 0, 0, 0, 0 union all select 2, 1, 10, 2, 2, 1, 0, 0, 0, 0"),
              "");
    EXPECT_EQ(states(), "S;P");
    EXPECT_EQ(refusal("update DM_TRANSFERS set QUANTITY = 5 where DM_TRANSFERS_ID = 2"), "");
    EXPECT_EQ(states(), "S;S");
    EXPECT_EQ(refusal("delete DM_TRANSFERS"), "");
    EXPECT_EQ(states(), "N;N");
}

// A demand's user state follows its lines' user states when lines go in or
// out and when their user state changes, not when other columns change.
TEST_F(StockTriggers, TheUserStateOfADemandFollowsItsLines)
{
    open("75277");
    fixtures({"insert DM_DEMANDS(DM_DEMANDS_ID) values (1)", "insert DM_DEMANDS(DM_DEMANDS_ID) values (2)"});
    const auto states = [this] {
        return value("select isnull(cast(DEMAND_USER_STATE as varchar), '-') from DM_DEMANDS order by DM_DEMANDS_ID");
    };
    const struct
    {
        const char *name, *sql, *states;
    } steps[] = {
        {"lines of two demands",
         "insert DM_DEM_GOODS(DM_DEM_GOODS_ID, DM_DEMANDS_ID, DM_MEDS_ID, QUANTITY, DEM_GOOD_USER_STATE) select 1, 1, 1, "
         "1, 2 union all select 2, 1, 1, 1, 2 union all select 3, 2, 1, 1, 3",
         "2;3"},
        {"another column, the state made stale by hand",
         "alter table DM_DEMANDS disable trigger all update DM_DEMANDS set DEMAND_USER_STATE = 9 alter table "
         "DM_DEMANDS enable trigger all update DM_DEM_GOODS set QUANTITY = 4",
         "9;9"},
        {"one line's user state", "update DM_DEM_GOODS set DEM_GOOD_USER_STATE = 0 where DM_DEM_GOODS_ID = 2", "1;9"},
        {"a line deleted", "delete DM_DEM_GOODS where DM_DEM_GOODS_ID = 1", "0;9"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(refusal(s.sql), "");
        EXPECT_EQ(states(), s.states);
    }
}

// ------------------------------------------------------------ the texts

// Every version's generated triggers are created, none stored without
// running (those of the chain's steps the whole chain's run checks); the
// declared parts stand in the triggers, those not declared keep what was
// stored before.
TEST_F(StockTriggers, EveryVersionIsCreatedWithItsPartsInTheTriggers)
{
    for (const auto &[version, step] : TestVersions()) {
        SCOPED_TRACE(version);
        (void)step;
        OpenAt(StepOf(version));
        // The steps ran from the chain's last snapshot on this database.
        int triggers = 0;
        for (const TSqlJournalEntry &e : db->Journal())
            triggers += e.Statement.contains(QLatin1String("tU_DM_DOC on DM_DOC"), Qt::CaseInsensitive);
        EXPECT_GT(triggers, 0);
        expectEveryObjectRan(0);
    }
    OpenAt(StepOf("75309"));
    const auto text = [this](const char *trigger) {
        return value(QStringLiteral("select OBJECT_DEFINITION(OBJECT_ID('%1'))").arg(QLatin1String(trigger)));
    };
    // The heads of 75309 and 75263, the delete body of 75286 kept by 75288.
    EXPECT_NE(text("tU_DM_DOC").find("@DOCTYPEID int"), std::string::npos);
    EXPECT_EQ(text("tU_DM_DOC").find("@DOCTYPEID int "), std::string::npos);
    EXPECT_NE(text("tD_DM_DOC").find("Attemp to delete of verified document."), std::string::npos);
    EXPECT_EQ(text("tD_DM_DOC").find("UNCONFIRMED_EXPENSE"), std::string::npos);
    EXPECT_NE(text("tI_DM_TRANSFERS").find("@DEMID int"), std::string::npos);
    EXPECT_EQ(text("tI_DM_TRANSFERS").find("SetDemandStatusByDemId"), std::string::npos);
    EXPECT_EQ(text("tU_DM_WAREHOUSE").find("UNCONFIRMED_EXPENSE"), std::string::npos);
    EXPECT_NE(text("tI_DM_WAREHOUSE").find("UNCONFIRMED_EXPENSE"), std::string::npos);
}

} // namespace test_stock_triggers_cpp
