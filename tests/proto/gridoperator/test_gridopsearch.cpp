// The list engine's conditions: the SQL of each field kind and operator,
// the local filter giving the same rows as the server, the choice between
// the two, marked rows kept in a searched list, and sorting on the server
// and on the client.
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/common/data/dbevents.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/grid/searchcond.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"

#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/meta_tables.h"
#include "tests/support/manual_delay_clock.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <set>

namespace test_gridopsearch_cpp {

// Dates typed as day.month.year.
void typeDotDates()
{
    // FormatSettings is shared by the whole process, so both callers save it first and put it back
    // afterwards: the narrowing test on leaving its scope, the fixture in TearDown.
    FormatSettings().DateSeparator = QLatin1Char('.');
    FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
}

// ------------------------------------------------------------ SQL texts

struct SqlCase {
    TFieldType type;
    bool linked;
    // Position in the operator list, whose meaning depends on the kind of field. Text: starts,
    // contains, ends, equal, empty, filled. Numbers: equal, less, greater, empty, filled. Links:
    // equal, not equal, filled, empty, so the last two come the other way round. Dates: equal, not
    // equal, after, before, empty, filled.
    int code;
    const char *text;
    // Set in the rows for the emptiness operators, which need no value. Without it an empty text
    // means that the user asks for nothing, and the field adds no condition.
    bool readOnly;
    // The date as already parsed; the SQL is built from it and not from the text. The text still
    // tells two zero dates apart: "31.02.2024" gives a condition no row meets, an empty text gives
    // no condition.
    double date;
    // Separator handed to the number conversion. "1,5" is accepted under a point and "1.5" under a
    // comma, and both must come out as 1.5.
    QChar decimal;
    // An empty string means the field adds nothing to the search. " 0 = 1 " means the value could
    // not be read, so a mistyped number finds no rows instead of showing the whole list.
    const char *sql;
};

// Calls SearchFieldSql on hand-made states, with "F" in place of a column name, so neither a
// database nor a search panel is needed.
TEST(SearchFieldSql, TextsPerKindAndOperator)
{
    // The first date row passes this value plus 0.5, which is noon, and still expects the plain
    // literal 2024-01-31.
    const double jan31 = EncodeDate(2024, 1, 31);
    // In the LIKE rows a typed special character gets a backslash and the engine's own wildcards
    // stay bare: "50%" under contains becomes %50\%%, where only the first and last percent signs
    // are wildcards. A quote in the text is doubled, so it can't end the SQL string early.
    const SqlCase cases[] = {
        // texts
        {ftString, false, 0, "Iv", false, 0, u'.', "F like 'Iv%' escape '\\'"},
        {ftString, false, 1, "50%", false, 0, u'.', "F like '%50\\%%' escape '\\'"},
        {ftString, false, 1, "a_b", false, 0, u'.', "F like '%a\\_b%' escape '\\'"},
        {ftString, false, 1, "[x].", false, 0, u'.', "F like '%\\[x\\]\\.%' escape '\\'"},
        {ftString, false, 2, "x'", false, 0, u'.', "F like '%x''' escape '\\'"},
        {ftMemo, false, 3, "O'Brien", false, 0, u'.', "F = 'O''Brien'"},
        {ftWideString, false, 4, "", true, 0, u'.',
         "((F is null) or (rtrim(ltrim(cast(F as varchar))) = ''))"},
        {ftString, false, 5, "", true, 0, u'.',
         "((not F is null) and (rtrim(ltrim(cast(F as varchar))) <> ''))"},
        {ftString, false, 1, "", false, 0, u'.', ""},
        {ftString, false, -1, "x", false, 0, u'.', ""},
        // numbers: the converted value, "." always
        {ftFloat, false, 0, "1,5", false, 0, u'.', "F = 1.5"},
        {ftFloat, false, 0, "1.5", false, 0, u',', "F = 1.5"},
        {ftCurrency, false, 0, "1,5", false, 0, u',', "F = 1.5"},
        {ftInteger, false, 0, "007", false, 0, u'.', "F = 7"},
        {ftInteger, false, 0, "5 or 1=1", false, 0, u'.', " 0 = 1 "},
        {ftInteger, false, 0, "abc", false, 0, u'.', " 0 = 1 "},
        {ftFloat, false, 0, "inf", false, 0, u'.', " 0 = 1 "},
        {ftInteger, false, 1, "5", false, 0, u'.', "%coalesce(F,0) < 5"},
        {ftInteger, false, 2, "-5", false, 0, u'.', "F > -5"},
        {ftInteger, false, 3, "", true, 0, u'.', "isnull(F, 0) = 0"},
        {ftFloat, false, 4, "", true, 0, u'.', "isnull(F, 0) <> 0"},
        {ftInteger, false, 1, "", false, 0, u'.', ""},
        // links
        {ftInteger, true, 0, "3", false, 0, u'.', "F = 3"},
        {ftInteger, true, 1, "3", false, 0, u'.', "(F <> 3 or F is null)"},
        {ftAutoInc, true, 2, "", true, 0, u'.', "isnull(F, 0) <> 0"},
        {ftInteger, true, 3, "", true, 0, u'.', "isnull(F, 0) = 0"},
        // dates: ODBC literals, the time of day dropped
        {ftDateTime, false, 0, "31.01.2024", false, jan31 + 0.5, u'.', "F = { d '2024-01-31' }"},
        {ftDateTime, false, 1, "31.01.2024", false, jan31, u'.', "F <> { d '2024-01-31' }"},
        {ftDateTime, false, 2, "31.01.2024", false, jan31, u'.', "F > { d '2024-01-31' }"},
        {ftDateTime, false, 3, "31.01.2024", false, jan31, u'.', "F < { d '2024-01-31' }"},
        {ftDateTime, false, 4, "", true, 0, u'.', "isnull(F, 0) = 0"},
        {ftDateTime, false, 5, "", true, 0, u'.', "isnull(F, 0) <> 0"},
        {ftDateTime, false, 0, "31.02.2024", false, 0, u'.', " 0 = 1 "},
        {ftDateTime, false, 0, "", false, 0, u'.', ""},
        // other types add nothing
        {ftBoolean, false, 0, "1", false, 0, u'.', ""},
        {ftBlob, false, 1, "x", false, 0, u'.', ""},
    };
    for (const SqlCase &c : cases) {
        // A new state for each row, so nothing is carried over from the row before. ValueList
        // stays at its default here; the next test covers it.
        TSearchFieldState s;
        s.Type = c.type;
        s.Linked = c.linked;
        s.Code = c.code;
        s.Text = QString::fromUtf8(c.text);
        s.ReadOnly = c.readOnly;
        s.Date = c.date;
        // The separator goes in as an argument, so a row can choose one without touching the
        // process's format settings.
        EXPECT_EQ(SearchFieldSql(s, QStringLiteral("F"), c.decimal), QString::fromUtf8(c.sql))
            << c.type << " " << c.code << " " << c.text;
    }
}

TEST(SearchFieldSql, ValueListsAreEquality)
{
    TSearchFieldState s;
    s.ValueList = true;
    // Code 1 would mean contains for a text and less for an integer. With ValueList set it is
    // ignored, and both kinds compare for equality.
    s.Code = 1;
    s.Type = ftString;
    s.Text = QStringLiteral("a'b");
    EXPECT_EQ(SearchFieldSql(s, QStringLiteral("F")), QStringLiteral("F = 'a''b'"));
    s.Type = ftInteger;
    s.Text = QStringLiteral("7");
    EXPECT_EQ(SearchFieldSql(s, QStringLiteral("F")), QStringLiteral("F = 7"));
    // The text as a whole has to be an integer. The leading 7 is not picked out of it, and nothing
    // of the text reaches the SQL.
    s.Text = QStringLiteral("7) or (1=1");
    EXPECT_EQ(SearchFieldSql(s, QStringLiteral("F")), QStringLiteral(" 0 = 1 "));
    // A value list on a float field gives no condition at all, even though "7" is a readable
    // number.
    s.Type = ftFloat;
    s.Text = QStringLiteral("7");
    EXPECT_EQ(SearchFieldSql(s, QStringLiteral("F")), QString());
}

TEST(SearchFieldSql, MarkedKeysOnlyAsValidKeys)
{
    // The result begins with " or " because it is meant to be put after a finished condition. The
    // last argument says the keys are integers: they are trimmed (" 15" becomes 15) and written
    // without quotes.
    EXPECT_EQ(MarkedKeysCondition(QStringLiteral("P.ID"), {QStringLiteral("2"), QStringLiteral(" 15")}, true),
              QStringLiteral(" or P.ID = 2 or P.ID = 15"));
    // With the flag off the keys are texts: quoted, with inner quotes doubled, and not checked for
    // being numbers.
    EXPECT_EQ(MarkedKeysCondition(QStringLiteral("P.CODE"), {QStringLiteral("a'1")}, false),
              QStringLiteral(" or P.CODE = 'a''1'"));
    EXPECT_EQ(JoinRefreshKeys({QStringLiteral("2"), QStringLiteral("3")}), QStringLiteral("2, 3"));
    // Three ways of not being an integer: a number with more text after it, nothing at all, and a
    // fraction.
    for (const QString &bad : {QStringLiteral("2 or 1=1"), QStringLiteral(""), QStringLiteral("1.5")}) {
        try {
            // The bad key stands after a good one, so checking just the first key of the list
            // would not be enough.
            MarkedKeysCondition(QStringLiteral("P.ID"), {QStringLiteral("1"), bad}, true);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const EInvalidArgument &e) {
            // The message has to quote the refused key, which is why the exception is caught here
            // by hand; for the empty key this looks for a pair of quotes with nothing between
            // them.
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + bad + QLatin1Char('"'))) << e.Message().toStdString();
        }
        EXPECT_THROW(JoinRefreshKeys({bad}), EInvalidArgument);
    }
}

// ------------------------------------------------------------ narrowing

struct NarrowCase {
    TFieldType type;
    bool linked;
    int code;
    // The text that the loaded rows were selected with; the next field is the text typed after it.
    const char *old;
    const char *now;
    // True when the new value can only drop rows from the loaded ones, so no request is needed.
    // Starting with "an" implies starting with "a", and less than 5 implies less than 10; the
    // opposite steps need rows that may not be loaded.
    bool narrows;
};

TEST(SearchValueNarrows, PerKindAndOperator)
{
    // For contains and ends it is the new text that must contain, or end with, the old one: "n" to
    // "ann" and "na" to "ana" narrow. Equality narrows only to the same text, ignoring case, as
    // with "Anna" and "anna". Emptying the value removes the condition, so 5 to "" does not
    // narrow.
    const NarrowCase cases[] = {
        {ftString, false, 0, "a", "an", true},   {ftString, false, 0, "an", "a", false},
        {ftString, false, 0, "", "zz", true},    {ftString, false, 1, "n", "ann", true},
        {ftString, false, 1, "x", "ann", false}, {ftString, false, 2, "a", "na", true},
        {ftString, false, 2, "a", "a", true},    {ftString, false, 2, "na", "ana", true},
        {ftString, false, 3, "Anna", "anna", true}, {ftString, false, 3, "Anna", "Ann", false},
        {ftString, false, 5, "x", "y", true},    {ftString, false, 4, "x", "y", false},
        {ftInteger, true, 0, "3", "4", false},   {ftInteger, true, 1, "3", "4", false},
        {ftInteger, false, 0, "3", "4", false},  {ftInteger, false, 1, "10", "5", true},
        {ftInteger, false, 1, "5", "10", false}, {ftInteger, false, 2, "5", "10", true},
        {ftInteger, false, 2, "10", "5", false}, {ftFloat, false, 1, "1,5", "1.25", true},
        {ftFloat, false, 1, "x", "3", true},     {ftInteger, false, 1, "5", "", false},
        {ftBoolean, false, 0, "1", "0", false},
    };
    for (const NarrowCase &c : cases) {
        TSearchFieldState s;
        s.Type = c.type;
        s.Linked = c.linked;
        s.Code = c.code;
        // The state carries the new value; the old one is passed separately, as the text that was
        // applied before.
        s.Text = QString::fromUtf8(c.now);
        EXPECT_EQ(SearchValueNarrows(s, QString::fromUtf8(c.old), SearchDateEditMask()), c.narrows)
            << c.type << " " << c.code << " " << c.old << " -> " << c.now;
    }
    // Dates: the old text read under the mask.
    const auto dots = OnScopeExit([saved = FormatSettings()] { FormatSettings() = saved; });
    // The settings were saved just above and come back on leaving the scope, also when the ASSERT
    // below ends the test early.
    typeDotDates();
    // Mask and separator are taken after the formats are changed, so that both fit the old text
    // put together from them.
    const QString mask = SearchDateEditMask();
    const QString sep = QString(FormatSettings().DateSeparator);
    const QString old = QStringLiteral("01") + sep + QStringLiteral("03") + sep + QStringLiteral("1986");
    const TDateTime oldDate = SearchDateOf(old, mask);
    // A zero would mean that the old text was not read, and the shifted dates below would then be
    // counted from nothing.
    ASSERT_GT(oldDate, 0);
    TSearchFieldState d;
    d.Type = ftDateTime;
    // Not a date on purpose: the new value comes from the Date field, and this text only has to be
    // non-empty.
    d.Text = QStringLiteral("later");
    // Each tuple is operator, shift in days from the old date, and the answer. Equality narrows
    // only to the same day, after only to a later day, before only to an earlier one.
    for (const auto &[code, shift, narrows] : {std::tuple{0, 0, true}, std::tuple{0, 1, false},
                                               std::tuple{2, 1, true}, std::tuple{2, -1, false},
                                               std::tuple{3, -1, true}, std::tuple{3, 1, false}}) {
        d.Code = code;
        d.Date = oldDate + shift;
        EXPECT_EQ(SearchValueNarrows(d, old, mask), narrows) << code << " " << shift;
    }
}

// ------------------------------------------------------- on the stand-in

class TTestOperator : public TGridOperator
{
public:
    using TGridOperator::GetSortState;
    using TGridOperator::SortRequest;
    using TGridOperator::TGridOperator;
};

// PERSONS: NAME (text), AGE (integer), WEIGHT (float), BORN (date-time)
// and DOCTORS_ID (linked to DOCTORS), eight rows with nulls, zeros and
// the characters LIKE and regular expressions treat specially.
class GridOpSearch : public kernel_db::StandinAccessTest
{
protected:
    GridOpSearch() : StandinAccessTest(QStringLiteral("gridopsearch")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // Has to come before typeDotDates, or TearDown would put back the test's formats in place
        // of the process's own.
        formats = FormatSettings();
        typeDotDates();
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        table("DOCTORS", "DOCTORS_ID", {{"DOCTORS_ID", dtInteger}, {"NAME", dtString}});
        table("PERSONS", "PERSONS_ID",
              {{"PERSONS_ID", dtInteger},
               {"NAME", dtString},
               {"AGE", dtInteger},
               {"WEIGHT", dtNumeric},
               {"BORN", dtDateTime},
               {"DOCTORS_ID", dtInteger},
               {"TITLE", dtLangString}});
        // Makes PERSONS.DOCTORS_ID a link to DOCTORS. Without this row the search would treat the
        // column as a plain number, with other operators at the same positions.
        access.ExecSQL("insert into TABLELINK values ('DOCTORS', 'PERSONS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', '', 'R')");
        access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, NAME varchar(30))");
        access.ExecSQL("create table PERSONS(PERSONS_ID int not null primary key, NAME varchar(30), AGE int, "
                       "WEIGHT float, BORN datetime, DOCTORS_ID int, TITLE varchar(100))");
        // Row 6 has a null name and row 7 one of blanks only; the search takes both for empty. AGE
        // is 0 in row 3 and null in row 4. Rows 1 and 5 share the birth day, but row 5 also has a
        // time, 08:00, which decides the equality cases on BORN.
        for (const char *row : {"1, 'Anna', 40, 61.5, '1986-03-01', 3", "2, 'Boris', 52, null, '1974-07-12 10:30', null",
                                "3, 'O''Hara', 0, 0, null, 4", "4, '50% off', null, 80.25, '2001-01-31', 3",
                                "5, 'a_b.c', 7, 7, '1986-03-01 08:00', 0", "6, null, 15, 1.5, '1990-05-05', 4",
                                "7, '  ', 3, 2, '2024-01-31', null",
                                "8, 'Иван', 25, 70, '1960-02-29', 3"})
            access.ExecSQL(QStringLiteral("insert into PERSONS values (%1, null)").arg(QString::fromUtf8(row)));
        // A multi-language title in two rows.
        access.ExecSQL(QStringLiteral("update PERSONS set TITLE = %1 where PERSONS_ID = 1")
                           .arg(SqlStr(access.BuildLangString({QStringLiteral("Врач"), QStringLiteral("Doctor")}))));
        // In both titles the text of language 0 comes first and that of language 1 second, so
        // "doc" can find row 1 in language 1 only.
        access.ExecSQL(QStringLiteral("update PERSONS set TITLE = %1 where PERSONS_ID = 2")
                           .arg(SqlStr(access.BuildLangString({QStringLiteral("Сестра"), QStringLiteral("Nurse")}))));
        // Reads what the table calls and the link row above have written, so any new table has to
        // be described before this point.
        access.LoadMetadata();
        // The dialect macros (%coalesce and the rest).
        access.ExecSQL("create table META_MACRO(CODE varchar(30), MACRO varchar(200))");
        access.LoadMacros();
        request.SetDBAccess(&access);
        request.From().Add()->SetTableName("PERSONS");
        TSelectItem *all = request.Select().Add();
        all->SetText("*");
        all->SetOrigin("PERSONS");
        cache.SetName("Persons");
        cache.SetRequest(&request);
        cache.ParentPacketRecords = false;
        // All rows are loaded at once. Tests that need a partly loaded list set a small packet
        // size and apply the search again.
        cache.PacketRecords = -1;
        cache.Open();
        source.SetDataSet(&cache);
        grid = new TPowerDBGrid(&window);
        grid->SetDataSource(&source);
        panel = new QWidget(&window);
        // No test here moves this clock. Where SearchChanged is called, Immediate is set first, so
        // the search does not wait for the typing delay.
        op = new TTestOperator(&window, std::make_unique<test_support::ManualDelayClock>());
        op->SetPowerDbGrid(grid);
        op->SetSearchPanel(panel);
        op->SetCursor(&cache);
        // The order fixes the field positions used by the tests: 0 NAME, 1 AGE, 2 WEIGHT, 3 BORN,
        // 4 DOCTORS_ID.
        op->BuildSearchPanel(QStringLiteral("NAME,AGE,WEIGHT,BORN,DOCTORS_ID"));
        opens.SetDBCache(&cache);
        // Counts the openings of the cache since SetUp. An unchanged count is how a test shows
        // that the rows were filtered or sorted without a request.
        opens.AfterOpen = [this](TDataSet *) { ++requests; };
    }
    // Takes things down from the top: the event hook, then the operator while its grid, panel and
    // cache still exist, then the links from grid to source and from cache to request. The grid
    // and the panel belong to the window and go with it.
    void TearDown() override
    {
        opens.SetDBCache(nullptr);
        delete op;
        grid->SetDataSource(nullptr);
        cache.SetRequest(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        FormatSettings() = formats;
        StandinAccessTest::TearDown();
    }
    void table(const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields)
    {
        kernel_db::DescribeTable(access, name, keys, fields);
    }
    // Walks the cache from the first row to the end, so it sees what the local filter lets
    // through, and leaves the cursor at the end. The set drops the order; orderedRows keeps it.
    std::set<int> rows()
    {
        std::set<int> out;
        for (cache.First(); !cache.Eof(); cache.Next())
            out.insert(cache.FieldByName(QStringLiteral("PERSONS_ID"))->AsInteger());
        return out;
    }
    std::vector<int> orderedRows()
    {
        std::vector<int> out;
        for (cache.First(); !cache.Eof(); cache.Next())
            out.push_back(cache.FieldByName(QStringLiteral("PERSONS_ID"))->AsInteger());
        return out;
    }
    void clearPanel()
    {
        // Operator 0 with no text adds no condition for any of the field kinds on the panel.
        for (int i = 0; i < op->GetSearchFieldCount(); ++i)
            op->SetSearchCondition(i, {0, QString()});
    }
    // The search as the server answers it, then as the local filter does.
    void serverThenLocal(std::set<int> &server, std::set<int> &local)
    {
        QString condition, values;
        // The first argument is false, so keys of marked rows are not joined to the condition.
        op->BuildSearchCondition(false, condition, values);
        op->SearchCondition = condition;
        // A local filter left on would hide rows of the server's answer and could cover up a wrong
        // condition.
        cache.SetFiltered(false);
        op->ApplySearch(true);
        server = rows();
        // The second reload runs without a condition, so the local filter starts from all eight
        // rows. Filtering the server's own answer again would prove nothing about rows it left
        // out.
        op->SearchCondition.clear();
        op->ApplySearch(true);
        EXPECT_EQ(rows().size(), 8u);
        // With false nothing is read again: the rows already loaded are filtered by what the panel
        // holds.
        op->ApplySearch(false);
        local = rows();
        cache.SetFiltered(false);
    }
    QString date(int d, int m, int y) const
    {
        // Uses the separator in force, with day and month padded to two digits: date(1, 3, 1986)
        // gives 01.03.1986.
        const QString sep(FormatSettings().DateSeparator);
        return QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')) + sep +
               QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + sep + QString::number(y);
    }

    TFormatSettings formats; // the process's, put back after the test
    test_support::FormsFolders forms;
    TDBRequest request;
    TDBCache cache;
    TDataSource source;
    // Members are destroyed in reverse order, so the window and the grid in it go before the
    // source, cache and request declared above.
    QWidget window;
    TPowerDBGrid *grid = nullptr;
    QWidget *panel = nullptr;
    TTestOperator *op = nullptr;
    TDbEvents opens;
    int requests = 0;
};

TEST_F(GridOpSearch, LocalFilterGivesTheServersRows)
{
    // Must stay in the order of the fields given to BuildSearchPanel, since the values are used as
    // panel positions.
    enum { NAME, AGE, WEIGHT, BORN, DOCTOR };
    struct Case {
        int field, code;
        QString text;
        std::set<int> expected;
    };
    // Nulls count differently by kind. AGE less than 10 takes in row 4, whose null is read as 0.
    // "Not doctor 3" takes in rows 2 and 7, which have no doctor. "Not born on 1 March 1986"
    // leaves out row 3, which has no date, but takes in row 5, because its 08:00 makes it differ
    // from midnight.
    const Case cases[] = {
        {NAME, 0, QStringLiteral("a"), {1, 5}},
        {NAME, 1, QStringLiteral("%"), {4}},
        {NAME, 1, QStringLiteral("_"), {5}},
        {NAME, 1, QStringLiteral("."), {5}},
        {NAME, 1, QStringLiteral("'"), {3}},
        {NAME, 1, QStringLiteral("ИВ"), {8}},
        {NAME, 2, QStringLiteral("A"), {1, 3}},
        {NAME, 3, QStringLiteral("anna"), {1}},
        {NAME, 4, QString(), {6, 7}},
        {NAME, 5, QString(), {1, 2, 3, 4, 5, 8}},
        {AGE, 0, QStringLiteral("7"), {5}},
        {AGE, 1, QStringLiteral("10"), {3, 4, 5, 7}},
        {AGE, 2, QStringLiteral("30"), {1, 2}},
        {AGE, 3, QString(), {3, 4}},
        {AGE, 4, QString(), {1, 2, 5, 6, 7, 8}},
        {AGE, 0, QStringLiteral("x"), {}},
        {WEIGHT, 0, QStringLiteral("1,5"), {6}},
        {WEIGHT, 1, QStringLiteral("2"), {2, 3, 6}},
        {WEIGHT, 2, QStringLiteral("61.5"), {4, 8}},
        {DOCTOR, 0, QStringLiteral("3"), {1, 4, 8}},
        {DOCTOR, 1, QStringLiteral("3"), {2, 3, 5, 6, 7}},
        {DOCTOR, 2, QString(), {1, 3, 4, 6, 8}},
        {DOCTOR, 3, QString(), {2, 5, 7}},
        {BORN, 0, date(1, 3, 1986), {1}},
        {BORN, 1, date(1, 3, 1986), {2, 4, 5, 6, 7, 8}},
        {BORN, 2, date(1, 1, 2000), {4, 7}},
        {BORN, 3, date(1, 1, 1980), {2, 8}},
        {BORN, 4, QString(), {3}},
        {BORN, 5, QString(), {1, 2, 4, 5, 6, 7, 8}},
    };
    // The local filter has two ways of matching texts, and both have to agree with the server on
    // every case.
    for (bool regExp : {true, false}) {
        op->RegExpLocalMatch = regExp;
        for (const Case &c : cases) {
            // The conditions of several fields are joined with "and", so the field of the previous
            // case has to be emptied first.
            clearPanel();
            op->SetSearchCondition(c.field, {c.code, c.text});
            std::set<int> server, local;
            serverThenLocal(server, local);
            const std::string what = QStringLiteral("%1 %2 '%3' %4")
                                         .arg(op->SearchFields()[c.field])
                                         .arg(c.code)
                                         .arg(c.text)
                                         .arg(regExp)
                                         .toStdString();
            EXPECT_EQ(server, c.expected) << what;
            EXPECT_EQ(local, c.expected) << what;
        }
    }
}

TEST_F(GridOpSearch, MultiLanguageFieldsSearchTheSessionLanguage)
{
    // Replaces the five-field panel, so TITLE is now at position 0.
    op->BuildSearchPanel(QStringLiteral("TITLE"));
    struct Case {
        int language;
        QString text;
        std::set<int> expected;
    };
    const Case cases[] = {
        {1, QStringLiteral("doc"), {1}},
        {1, QStringLiteral("Вр"), {}},
        {0, QStringLiteral("doc"), {}},
        {0, QStringLiteral("сест"), {2}},
    };
    for (const Case &c : cases) {
        // The language is set before the condition is built and the rows are read, since both the
        // SQL and the local match depend on it.
        access.SetLanguage(c.language);
        op->SetSearchCondition(0, {1, c.text});
        std::set<int> server, local;
        serverThenLocal(server, local);
        EXPECT_EQ(server, c.expected) << c.language << " " << c.text.toStdString();
        EXPECT_EQ(local, c.expected) << c.language << " " << c.text.toStdString();
    }
    access.SetLanguage(0);
}

TEST_F(GridOpSearch, MarkerColumnWaitsForTheNextOpen)
{
    cache.Close();
    // With the cache closed there is no column to return, but the wish is remembered: the Open
    // below sets the marker key with no further call.
    EXPECT_EQ(op->EnsureMarkerColumn(QStringLiteral("PERSONS_ID")), nullptr);
    cache.Open();
    EXPECT_NE(grid->GetMarkerKeyField(), nullptr);
    EXPECT_NE(op->EnsureMarkerColumn(QStringLiteral("PERSONS_ID")), nullptr);
}

TEST_F(GridOpSearch, ConditionLivesForOneOpenAndJoinsFields)
{
    op->SetSearchCondition(0, {0, QStringLiteral("a")});
    op->SetSearchCondition(1, {2, QStringLiteral("5")});
    QString condition, values;
    op->BuildSearchCondition(false, condition, values);
    EXPECT_EQ(condition, QStringLiteral("(PERSONS.NAME like 'a%' escape '\\' and PERSONS.AGE > 5)"));
    // One carriage return before the text of each panel field, in panel order: "a", "5" and three
    // empty ones. The operators are not part of it.
    EXPECT_EQ(values, QStringLiteral("\ra\r5\r\r\r"));
    op->SearchCondition = condition;
    // Taken before the search, to show later that the condition was put into the request for one
    // opening and removed again.
    const int whereItems = request.Where().Count();
    const qsizetype from = mark();
    op->ApplySearch(true);
    EXPECT_EQ(rows(), std::set<int>({1, 5}));
    // The condition behind the rows on screen stays readable here after it has left the request.
    EXPECT_EQ(op->AppliedSearchCondition, condition);
    EXPECT_EQ(request.Where().Count(), whereItems);
    EXPECT_EQ(journalCount(QStringLiteral("like 'a%' escape"), from), 1);
    // The reload condition, once.
    op->ReloadCondition = QStringLiteral("PERSONS.PERSONS_ID = 2");
    // Row 2 is Boris, whom the earlier "a" search excludes, so the reload condition replaces the
    // search and is not joined to it.
    op->ReloadWithExtraCondition();
    EXPECT_EQ(rows(), std::set<int>({2}));
    EXPECT_EQ(request.Where().Count(), whereItems);
    op->ReloadCondition.clear();
    op->ReloadWithExtraCondition();
    EXPECT_EQ(rows().size(), 8u);
}

TEST_F(GridOpSearch, MarkedRowsStayInTheList)
{
    ASSERT_TRUE(grid->EnsureMarkerColumn(QStringLiteral("PERSONS_ID")));
    // Rows 2 and 8 do not start with "a", so they can be in the list only because they are marked.
    grid->SetKeyMarked(QStringLiteral("2"), true);
    grid->SetKeyMarked(QStringLiteral("8"), true);
    op->SetSearchCondition(0, {0, QStringLiteral("a")});
    // Without KeepMarkedRows the keys join the condition.
    QString condition, values;
    op->BuildSearchCondition(true, condition, values);
    // The search is kept in parentheses and the keys follow outside, so a marked row is found
    // whatever the panel fields say.
    EXPECT_EQ(condition, QStringLiteral("(PERSONS.NAME like 'a%' escape '\\') or PERSONS.PERSONS_ID = 2 or "
                                        "PERSONS.PERSONS_ID = 8"));
    op->SearchCondition = condition;
    op->ApplySearch(true);
    EXPECT_EQ(rows(), std::set<int>({1, 2, 5, 8}));
    // With it (packets), the marked rows the condition drops are read again.
    cache.PacketRecords = 5;
    // Built without the keys this time, so rows 2 and 8 cannot come from the condition itself.
    op->BuildSearchCondition(false, condition, values);
    op->SearchCondition = condition;
    op->ApplySearch(true);
    EXPECT_EQ(rows(), std::set<int>({1, 2, 5, 8}));
    // Locally too.
    op->SearchCondition.clear();
    op->ApplySearch(true);
    op->ApplySearch(false);
    EXPECT_EQ(rows(), std::set<int>({1, 2, 5, 8}));
    cache.SetFiltered(false);
    // A key that is no integer never reaches SQL.
    grid->SetKeyMarked(QStringLiteral("1) or (1=1"), true);
    op->SearchCondition = condition;
    const qsizetype from = mark();
    EXPECT_THROW(op->BuildSearchCondition(true, condition, values), EInvalidArgument);
    // ApplySearch fails as well, although its condition holds no keys, because it has to read the
    // marked rows again by key. The empty journal below shows that the keys are checked before any
    // select is sent.
    EXPECT_THROW(op->ApplySearch(true), EInvalidArgument);
    EXPECT_EQ(selects(from).size(), 0);
}

TEST_F(GridOpSearch, LocalOrServer)
{
    // The edit and the combo are passed as the sender, which tells CanFilterLocally whether the
    // text or the operator was changed.
    QLineEdit *name = qobject_cast<QLineEdit *>(op->GetSearchItem(0).Edit);
    QComboBox *combo = qobject_cast<QComboBox *>(op->GetSearchItem(0).Combo);
    QString values;
    // Every row loaded (PacketRecords -1): always local.
    op->SetSearchCondition(0, {0, QStringLiteral("a")});
    EXPECT_TRUE(op->CanFilterLocally(name, values));
    EXPECT_TRUE(op->CanFilterLocally(combo, values));
    // An extra condition exists only as SQL, so it can't be tested on loaded rows and forces a
    // request even with every row loaded.
    op->ExtraCondition = QStringLiteral("1 = 1");
    EXPECT_FALSE(op->CanFilterLocally(name, values));
    op->ExtraCondition.clear();

    // Packets of three: a full packet came, then "a" answered with two rows.
    cache.PacketRecords = 3;
    op->ApplySearch(true);
    ASSERT_TRUE(cache.ReloadOnOrderChange());
    // Set again before each SearchChanged call in this test, so that each one acts at once.
    op->Immediate = true;
    op->SearchChanged(name);
    // Two rows in a packet of three mean that the server has no more to give, which is what lets
    // the steps below be answered locally.
    EXPECT_EQ(rows(), std::set<int>({1, 5}));
    EXPECT_EQ(op->AppliedValues, QStringLiteral("\ra\r\r\r\r"));
    struct Step {
        int code;
        const char *text;
        QObject *sender;
        bool local;
    };
    // CanFilterLocally only answers and applies nothing, so every step is compared with the "a"
    // that the server answered and not with the step before it.
    const Step steps[] = {
        {0, "an", name, true},   // narrower
        {0, "", name, false},    // emptied: wider
        {0, "b", name, false},   // another text
        {1, "a", combo, false},  // a changed operator
        {0, "a", name, true},    // the same text
    };
    for (const Step &s : steps) {
        op->SetSearchCondition(0, {s.code, QString::fromUtf8(s.text)});
        EXPECT_EQ(op->CanFilterLocally(s.sender, values), s.local) << s.text;
    }
    // A full packet: the server may hold more.
    op->SetSearchCondition(0, {0, QString()});
    op->Immediate = true;
    op->SearchChanged(name);
    EXPECT_EQ(rows().size(), 3u);
    op->SetSearchCondition(0, {0, QStringLiteral("a")});
    // The same change from "" to "a" narrows as a text, but the last answer filled its packet of
    // three, so matching rows may still be on the server.
    EXPECT_FALSE(op->CanFilterLocally(name, values));
    // Typing a second letter after a server answer filters locally.
    op->Immediate = true;
    op->SearchChanged(name);
    const int before = requests;
    op->SetSearchCondition(0, {0, QStringLiteral("an")});
    op->Immediate = true;
    op->SearchChanged(name);
    EXPECT_EQ(requests, before);
    EXPECT_EQ(rows(), std::set<int>({1}));
    // Still "a" and not "an": these are the values of the last server answer, and a local filter
    // leaves them alone. Later texts are therefore compared with what is really loaded.
    EXPECT_EQ(op->AppliedValues, QStringLiteral("\ra\r\r\r\r"));
    // The server again while the local filter is on: the reopened cache's
    // new fields are tested.
    op->SetSearchCondition(0, {0, QStringLiteral("b")});
    op->Immediate = true;
    op->SearchChanged(name);
    EXPECT_EQ(requests, before + 1);
    EXPECT_TRUE(cache.Filtered());
    EXPECT_EQ(rows(), std::set<int>({2}));
    // A cache that filters locally by its settings.
    op->SetSearchCondition(0, {1, QStringLiteral("b")});
    EXPECT_FALSE(op->CanFilterLocally(combo, values));
    cache.Options |= CacheOption(coLocalFilter);
    // The sender and the operator are the same as in the refused call above; the cache option
    // alone turns the answer round.
    EXPECT_TRUE(op->CanFilterLocally(combo, values));
}

TEST_F(GridOpSearch, SortingOnTheServerAndOnTheClient)
{
    QString result, fields;
    bool ascending = true;
    // All rows loaded: the loaded rows are ordered, no request.
    int before = requests;
    // The last argument is the direction, false for descending, so row 2 with AGE 52 comes first.
    op->SortRequest(grid, QStringLiteral("AGE"), result, false);
    EXPECT_EQ(requests, before);
    EXPECT_EQ(result, QStringLiteral("AGE"));
    EXPECT_EQ(orderedRows().front(), 2);
    op->GetSortState(grid, fields, ascending);
    EXPECT_EQ(fields, QStringLiteral("AGE"));
    EXPECT_FALSE(ascending);
    // Memo and blob fields never sort; fixed order fields lead.
    op->FixedOrderFields = QStringLiteral("DOCTORS_ID");
    op->SortRequest(grid, QStringLiteral("NAME,AGE"), result, true);
    EXPECT_EQ(result, QStringLiteral("DOCTORS_ID,NAME,AGE"));
    EXPECT_EQ(op->SortFields, result);
    // Left set, the fixed field would lead the order of the server sort below as well.
    op->FixedOrderFields.clear();

    // Part of the rows loaded: the server orders them.
    cache.PacketRecords = 3;
    op->SearchCondition.clear();
    op->ApplySearch(true);
    ASSERT_TRUE(cache.ReloadOnOrderChange());
    before = requests;
    const qsizetype from = mark();
    op->SortRequest(grid, QStringLiteral("WEIGHT"), result, false);
    EXPECT_EQ(requests, before + 1);
    EXPECT_EQ(journalCount(QStringLiteral("PERSONS.WEIGHT DESC"), from), 1) << journal(from).join("\n").toStdString();
    // The three heaviest of all eight rows: 80.25, 70 and 61.5. Ordering only the packet loaded
    // before could not promise that.
    EXPECT_EQ(orderedRows(), std::vector<int>({4, 8, 1}));

    // The setting switches the titles' sorting off.
    EXPECT_TRUE(op->CanSortColumn(QStringLiteral("AGE")));
    op->DisableManualSort = true;
    EXPECT_FALSE(op->CanSortColumn(QStringLiteral("AGE")));
}

} // namespace test_gridopsearch_cpp
