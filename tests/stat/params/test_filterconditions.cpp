// The conditions the filter rows add to a report's request, run on the
// stand-in over a small table, their description lines and resolving the
// request's parameters from the rows.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/cache/activefilters.h"
#include "tests/stat/params/filters_fixture.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace test_filterconditions_cpp {

using filters_fixture::At;
using filters_fixture::TValues;
using FilterConditionsTest = filters_fixture::FiltersTest;

// Checks the generated text and also the ids it selects, so a condition that reads well but picks
// the wrong rows still fails. Operator is an index into the list of that column and kind, so one
// number has several meanings: 2 is "begins with" for S, "not contains" for MEMO and "equal" for
// NUM.
TEST_F(FilterConditionsTest, EachOperatorOfEachListGivesItsTextAndRows)
{
    // An invalid QVariant in Low or High is a bound the user left empty. The bound that remains
    // keeps its own parameter name: NUM with no low value and 10 as high gives "K.NUM <= :F2", not
    // ":F1".
    struct Case {
        const char *Column, *Kind;
        int Operator;
        QVariant Low, High;
        const char *Text;
        QStringList Ids;
    };
    const QVariant none;
    const QString quote = QStringLiteral("O'Brien"), cyr = QStringLiteral("Иван");
    // The id lists also pin down how NULL behaves. S is NULL in row 3, so "K.S <> :F1" returns 2
    // and 4 without it, while "not contains" returns it through its added "is null". On dates the
    // "+ 1" decides: 10 March to 10 March finds rows 1 and 2, but a high bound of 12:00 that day
    // finds row 1 and loses the one at 14:30.
    const Case cases[] = {
        // string, single values: the typed text inside the LIKE pattern,
        // its apostrophe doubled; "Not contains" keeps the NULL rows.
        {"S", "V", 2, quote, none, "K.S like 'O''Brien%'", {"1"}},
        {"S", "V", 3, cyr, none, "K.S like '%Иван%'", {"2"}},
        {"S", "V", 4, cyr, none, "K.S not like '%Иван%' or K.S is null", {"1", "3", "4"}},
        {"S", "V", 5, QStringLiteral("ova"), none, "K.S like '%ova'", {"4"}},
        {"S", "V", 6, quote, none, "K.S = :F1", {"1"}},
        {"S", "V", 7, quote, none, "K.S <> :F1", {"2", "4"}},
        {"S", "V", 8, none, none, "K.S is not null", {"1", "2", "4"}},
        {"S", "V", 9, none, none, "K.S is null", {"3"}},
        // string interval
        {"S", "I", 0, QStringLiteral("I"), QStringLiteral("J"), "K.S between :F1 and :F2", {"4"}},
        {"S", "I", 1, QStringLiteral("I"), QStringLiteral("J"), "not (K.S between :F1 and :F2)", {"1", "2"}},
        // memo: LIKE only, "%" typed stays a wildcard
        {"MEMO", "V", 0, QStringLiteral("Ёлка"), none, "K.MEMO like 'Ёлка%'", {"1"}},
        {"MEMO", "V", 1, QStringLiteral("50%"), none, "K.MEMO like '%50%%'", {"3"}},
        {"MEMO", "V", 2, QStringLiteral("o'c"), none, "K.MEMO not like '%o''c%' or K.MEMO is null", {"1", "2", "3"}},
        {"MEMO", "V", 3, QStringLiteral("off"), none, "K.MEMO like '%off'", {"3"}},
        {"MEMO", "V", 4, QStringLiteral("o'clock"), none, "K.MEMO like 'o''clock'", {"4"}},
        {"MEMO", "V", 5, QStringLiteral("o'clock"), none, "K.MEMO not like 'o''clock' or K.MEMO is null",
         {"1", "2", "3"}},
        {"MEMO", "V", 6, none, none, "K.MEMO is not null", {"1", "3", "4"}},
        {"MEMO", "V", 7, none, none, "K.MEMO is null", {"2"}},
        // numbers
        {"NUM", "V", 2, 10, none, "K.NUM = :F1", {"2"}},
        {"NUM", "V", 3, 10, none, "K.NUM <> :F1", {"1", "4"}},
        {"NUM", "V", 4, none, none, "K.NUM is not null", {"1", "2", "4"}},
        {"NUM", "V", 5, none, none, "K.NUM is null", {"3"}},
        {"NUM", "I", 0, 5, 10, "K.NUM between :F1 and :F2", {"1", "2"}},
        {"NUM", "I", 1, 5, 10, "not (K.NUM between :F1 and :F2)", {"4"}},
        {"NUM", "I", 0, 10, none, "K.NUM >= :F1", {"2", "4"}},
        {"NUM", "I", 0, none, 10, "K.NUM <= :F2", {"1", "2"}},
        // dates: a value without a time means its whole day
        {"DT", "V", 2, At(2024, 3, 10), none, "K.DT >= :F1 AND K.DT < :F1 + 1", {"1", "2"}},
        {"DT", "V", 3, At(2024, 3, 10), none, "NOT (K.DT >= :F1 AND K.DT < :F1 + 1)", {"3"}},
        {"DT", "V", 2, At(2024, 3, 10, 14, 30), none, "K.DT = :F1", {"2"}},
        {"DT", "V", 3, At(2024, 3, 10, 14, 30), none, "K.DT <> :F1", {"1", "3"}},
        {"DT", "I", 0, At(2024, 3, 10), At(2024, 3, 10), "K.DT >= :F1 and K.DT < :F2 + 1", {"1", "2"}},
        {"DT", "I", 0, At(2024, 3, 10), At(2024, 3, 10, 12, 0), "K.DT between :F1 and :F2", {"1"}},
        {"DT", "I", 0, none, At(2024, 3, 10), "K.DT < :F2 + 1", {"1", "2"}},
        {"DT", "I", 0, none, At(2024, 3, 10, 12, 0), "K.DT <= :F2", {"1"}},
        {"DT", "I", 1, At(2024, 3, 11), none, "not (K.DT >= :F1)", {"1", "2"}},
        // boolean: NULL reads as "no"
        {"FLAG", "V", 1, true, none, "%coalesce(K.FLAG, 0) = :F1", {"1", "4"}},
        {"FLAG", "V", 2, false, none, "%coalesce(K.FLAG, 0) = :F1", {"2", "3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Column) + " " + c.Kind + " " + std::to_string(c.Operator));
        // Each case expects one condition whose parameters start at F1, so nothing of the previous
        // case may remain in the rows or the request.
        Reset();
        const int id = Field(c.Column, c.Kind);
        // The order matters: rows are added with Field first, then the value record is created,
        // and only then are operators and values set. The record has fields named after row ids,
        // such as SPLIT plus the id, so it can't be built before the rows are known.
        rows->CreateValueRecord();
        rows->SetOperator(id, c.Operator);
        Set(id, c.Low, c.High);
        const bool filtered = rows->BuildFilterConditions(request);
        // The literals hold Cyrillic text in UTF-8, so fromLatin1, which is enough for the ASCII
        // texts of later tests, would break the comparison here.
        EXPECT_EQ(Where(), QString::fromUtf8(c.Text));
        // The return value tells the caller whether the rows added a condition, so it has to agree
        // with the request's own list.
        EXPECT_EQ(filtered, !Where().isEmpty());
        // Running the condition can throw when the text doesn't compile. Catching it here reports
        // the full compiled text and lets the remaining cases run.
        try {
            EXPECT_EQ(Ids(), c.Ids);
        } catch (const Exception &e) {
            ADD_FAILURE() << e.Message().toStdString() << "\n" << request->GetCompiledText().toStdString();
        }
    }
}

// In split mode the dates and the times of day become separate conditions. A time bound needs two
// branches: with a low bound of 09:30, 10:05 fails the minute test (5 >= 30) and is let in by the
// branch for the next hour, "hour >= 10". The high side mirrors this with the hour before.
TEST_F(FilterConditionsTest, SplitDateAndTimeFiltersEachBoundsTimeOfDay)
{
    const int id = Field("DT", "I", {{"USE_TIME", true}});
    rows->CreateValueRecord();
    rows->Values()->Edit();
    // The split switch is a field of the value record and belongs to one row, so it is set per id
    // and must be posted before the conditions are built.
    rows->Values()->FieldByName(QStringLiteral("SPLIT") + QString::number(id))->SetAsBoolean(true);
    rows->Values()->Post();
    // From 10 March 09:00 to 11 March 10:00, every day only 09:00 to 10:00
    // of the day: 14:30 on the 10th is out, 09:15 on the 11th in.
    Set(id, At(2024, 3, 10, 9, 0), At(2024, 3, 11, 10, 0));
    rows->BuildFilterConditions(request);
    EXPECT_EQ(Where(), QStringLiteral("K.DT >= :F1 and K.DT < :F2 + 1"
                                      " and ( (DatePart(hh,K.DT) >= 9 and DatePart(mi,K.DT) >= 0) or (DatePart(hh,K.DT) >= 10) )"
                                      " and ( (DatePart(hh,K.DT) <= 10 and DatePart(mi,K.DT) <= 0) or (DatePart(hh,K.DT) <= 9) )"));
    TWhereItem *w = request->Where().GetItem(0);
    // The bounds lose their times, 09:00 and 10:00, and become midnight. That lets "< :F2 + 1"
    // cover the whole of 11 March and leaves the hours to the time conditions alone.
    EXPECT_EQ(w->Params.FindParam(QStringLiteral("F1"))->AsDateTime(), At(2024, 3, 10));
    EXPECT_EQ(w->Params.FindParam(QStringLiteral("F2"))->AsDateTime(), At(2024, 3, 11));
    // Row 3, at 09:15 on the 11th, fails the first branch of the high side because 15 <= 0 is
    // false, and passes through the second, hour <= 9.
    EXPECT_EQ(Ids(), QStringList{"3"});
    // The dates apart from the times of day; a low bound alone keeps its own.
    const QString sep(FormatSettings().DateSeparator);
    EXPECT_EQ(rows->DescriptionLines,
              QStringList{QStringLiteral("dt  с 10") + sep + "03" + sep + "2024 по 11" + sep + "03" + sep + "2024 (с 09:00 по 10:00)"});
    Reset();
    const int alone = Field("DT", "I", {{"USE_TIME", true}});
    rows->CreateValueRecord();
    rows->Values()->Edit();
    rows->Values()->FieldByName(QStringLiteral("SPLIT") + QString::number(alone))->SetAsBoolean(true);
    rows->Values()->Post();
    Set(alone, At(2024, 3, 10, 14, 0));
    rows->BuildFilterConditions(request);
    EXPECT_EQ(rows->DescriptionLines, QStringList{QStringLiteral("dt  с 10") + sep + "03" + sep + "2024 (с 14:00)"});
    // Row 3 lies after the low bound by date, but its 09:15 is before 14:00 and the time test
    // holds for each day, so only the 14:30 of row 2 remains.
    EXPECT_EQ(Ids(), QStringList{"2"});
}

// The two kinds of list pass their keys differently. A check list binds one numbered parameter per
// checked value (:STATE1, :STATE2), while a lookup writes its keys into the text itself, trimmed,
// so " 3" becomes 3. With nothing checked there is no condition, and all four rows come back.
TEST_F(FilterConditionsTest, CheckListsAndLookupsIncludeAndExclude)
{
    struct Case {
        bool Lookup;
        int Operator;
        QStringList Keys;
        const char *Text;
        QStringList Ids;
    };
    // Excluding doesn't bring in NULL: row 4 has no STATE and no REF, so it is absent from both
    // "not ... in" results and appears only under "is null" or with no condition at all.
    const Case cases[] = {
        {false, 0, {"1", "3"}, "K.STATE in (:STATE1,:STATE2)", {"1", "3"}},
        {false, 1, {"1", "3"}, "not K.STATE in (:STATE1,:STATE2)", {"2"}},
        {false, 0, {}, "", {"1", "2", "3", "4"}},
        {true, 0, {"2", " 3"}, "K.REF in (2,3)", {"2", "3"}},
        {true, 1, {"2"}, "not K.REF in (2)", {"1", "3"}},
        {true, 2, {}, "K.REF is not null", {"1", "2", "3"}},
        {true, 3, {}, "K.REF is null", {"4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        Reset();
        const int id = c.Lookup ? Field("REF", "V",
                                        {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "REF"}})
                                : Field("STATE", "V");
        rows->CreateValueRecord();
        rows->SetOperator(id, c.Operator);
        TStatFilterRowState *st = rows->State(id);
        if (c.Lookup)
            st->LookupKeys = c.Keys;
        else
            for (st->CheckList->First(); !st->CheckList->Eof(); st->CheckList->Next()) {
                st->CheckList->Edit();
                // ACTIVE is written for every entry, false as well as true, so the outcome doesn't
                // depend on what the list had checked at the start.
                st->CheckList->FieldByName(QStringLiteral("ACTIVE"))
                    ->SetAsBoolean(c.Keys.contains(st->CheckList->FieldByName(QStringLiteral("KEY"))->AsString()));
                st->CheckList->Post();
            }
        // An empty expected text means that the row adds nothing, and the call must then return
        // false.
        EXPECT_EQ(rows->BuildFilterConditions(request), *c.Text != 0);
        EXPECT_EQ(Where(), QString::fromLatin1(c.Text));
        EXPECT_EQ(Ids(), c.Ids);
    }
    // The null test is described by its operator, a check list by its
    // checked values.
    EXPECT_EQ(rows->DescriptionLines, QStringList{"ref is null"});
    Reset();
    const int id = Field("STATE", "V");
    rows->CreateValueRecord();
    TOrvClientDataSet *list = rows->State(id)->CheckList;
    for (list->First(); !list->Eof(); list->Next()) {
        list->Edit();
        // Everything but key 2 is checked, so the description lists the captions of the two
        // others, joined by a comma without a blank.
        list->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(list->FieldByName(QStringLiteral("KEY"))->AsInteger() != 2);
        list->Post();
    }
    rows->BuildFilterConditions(request);
    EXPECT_EQ(rows->DescriptionLines, QStringList{"state New,Closed"});
}

// Lookup keys go into the IN list as text, not as parameters, so each has to be a number. The
// first key here is valid and the second isn't: the whole row must be refused, with a message
// naming the row's title and the offending key, and no partial condition may stay in the request.
TEST_F(FilterConditionsTest, AKeyThatIsNotANumberIsRefused)
{
    const int id = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "REF"}});
    rows->CreateValueRecord();
    rows->State(id)->LookupKeys = {QStringLiteral("1"), QStringLiteral("1) or (1=1")};
    try {
        rows->BuildFilterConditions(request);
        ADD_FAILURE() << "no error";
    } catch (const EStatFilterError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"ref\""))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("1) or (1=1"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Where(), QString());
}

// An expression row finds its operand through the alias of a select item. No item is called NOPE
// and the row has no EXPR either, so there is nothing to compare the value with.
TEST_F(FilterConditionsTest, AnExpressionRowWithoutAnOperandIsRefused)
{
    Field("X", "V", {{"TYPE", "E"}, {"IN_TYPE", "E"}, {"FTYPE", "N"}, {"ALIAS", "NOPE"}, {"TABLE_ALIAS", ""}});
    rows->CreateValueRecord();
    // A value is given so that the row has a condition to build. The literal 1 relies on the first
    // row added getting that id.
    Set(1, 3);
    EXPECT_THROW(rows->BuildFilterConditions(request), EStatFilterError);
}

TEST_F(FilterConditionsTest, RowsOfOneRequestAreAndedAndDescribed)
{
    const int s = Field("S", "V");
    const int n = Field("NUM", "I");
    rows->CreateValueRecord();
    rows->SetOperator(s, 3);
    Set(s, QStringLiteral("Iv"));
    Set(n, 10, 20);
    EXPECT_TRUE(rows->BuildFilterConditions(request));
    // NUM from 10 to 20 holds for rows 2 and 4, and only row 4 also contains "Iv", so the result
    // shows that both conditions apply together.
    EXPECT_EQ(Ids(), QStringList{"4"});
    EXPECT_EQ(rows->DescriptionLines, (QStringList{"s contains Iv", "num  от 10 до 20"}));
    EXPECT_EQ(rows->DescriptionTitles, (QStringList{"s", "num"}));
    // Lines are joined by one blank, but a line that already ends in a blank, like "a; ", gets no
    // second one.
    EXPECT_EQ(FillDescriptionText(rows->DescriptionLines), QStringLiteral("s contains Iv num  от 10 до 20"));
    EXPECT_EQ(FillDescriptionText({QStringLiteral("a; "), QStringLiteral("b")}), QStringLiteral("a; b"));
}

// Composed lines replace the row's single value with several conditions. Each starts with its
// operator index and the interval flag. The third member is true on the two or-ed lines and false
// on the and-ed one, and the last two are the low and high values as text.
TEST_F(FilterConditionsTest, ComposedLinesJoinTheRowsOrGroupOrStandAlone)
{
    const int n = Field("NUM", "V");
    const int r = Field("REF", "V");
    rows->CreateValueRecord();
    rows->SetOperator(r, 3);
    Set(r, 3);
    // (NUM = 5 or NUM = 15) and NUM between 1 and 12, and REF <> 3.
    rows->ComposedLines[n] = {{2, false, true, false, QStringLiteral("5"), QString()},
                              {2, false, true, false, QStringLiteral("15"), QString()},
                              {0, true, false, false, QStringLiteral("1"), QStringLiteral("12")}};
    EXPECT_TRUE(rows->BuildFilterConditions(request));
    // The suffix C plus the line's number keeps the parameters of one row's lines apart; without
    // it 5 and 15 would compete for :F1. The bars only separate the where items in the fixture's
    // listing and are not part of the SQL.
    EXPECT_EQ(Where(), QStringLiteral("K.NUM = :F1C1 | K.NUM = :F1C2 | K.NUM between :F1C3 and :F2C3 | K.REF <> :F3"));
    QList<int> groups;
    for (int i = 0; i < request->Where().Count(); ++i)
        groups << request->Where().GetItem(i)->Group();
    // Items with the same group number are or-ed, and different groups are and-ed. The negative id
    // sets the third line apart from its row's or group: 15 is in the group but outside 1 to 12,
    // and 10 is in the range but not in the group, which leaves NUM 5 in row 1.
    EXPECT_EQ(groups, (QList<int>{n, n, -n, r}));
    EXPECT_EQ(Ids(), QStringList{"1"});
    // Only the first line of a row carries its title; the following ones begin with a blank and
    // their joining word.
    EXPECT_EQ(rows->DescriptionLines, (QStringList{"num equal 5", " or equal 15", " и от 1 до 12;", "ref not equal 3"}));
}

// A parameter is matched without regard to case, either by the ALIAS of a parameter row or by the
// PRM_NAME of a field row. The suffix _1 asks for the high value, so AMOUNT_1 gives 12 while plain
// Amount looks at the empty low one.
TEST_F(FilterConditionsTest, ParametersTakeRowValuesHighSuffixAndNullRule)
{
    const int p = Field("P", "I", {{"TYPE", "P"}, {"IN_TYPE", "P"}, {"FTYPE", "I"}, {"ALIAS", "Limit"}});
    const int f = Field("NUM", "I", {{"PRM_NAME", "Amount"}});
    rows->CreateValueRecord();
    struct Case {
        const char *Name;
        bool NotWhere;
        bool Found;
        QVariant Value;
    };
    Set(p, 7);
    Set(f, QVariant(), 12);
    const Case cases[] = {
        {"LIMIT", false, true, 7},
        {"AMOUNT_1", false, true, 12},
        // The low value of the field row is empty: a WHERE item's parameter
        // is left unresolved, any other becomes NULL.
        {"Amount", false, false, QVariant()},
        {"Amount", true, true, QVariant()},
        {"Other", true, false, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.NotWhere ? " not where" : ""));
        TParam param;
        param.Name = QString::fromLatin1(c.Name);
        EXPECT_EQ(rows->ResolveParam(param, c.NotWhere), c.Found);
        // A null parameter has two meanings here: with Found false it was left as it was created,
        // and with Found true it was resolved to NULL on purpose. That is why both are checked.
        EXPECT_EQ(param.IsNull(), !c.Value.isValid());
        if (c.Value.isValid()) {
            EXPECT_EQ(param.AsInteger(), c.Value.toInt());
        }
    }
}

// The source of active filters: one record of a number, a key list and an
// empty text.
struct Sources {
    // The fields that operator[] hands out belong to this dataset, so a Sources object has to live
    // for as long as anything still reads them.
    TOrvClientDataSet ds;
    Sources(double num, const QString &keys)
    {
        ds.FieldDefs().Add(QStringLiteral("NUM"), ftFloat, 0);
        ds.FieldDefs().Add(QStringLiteral("KEYS"), ftString, 40);
        // NONE gets no value in the constructor, which makes it the empty source in the tests
        // below.
        ds.FieldDefs().Add(QStringLiteral("NONE"), ftString, 40);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("NUM"))->SetAsFloat(num);
        ds.FieldByName(QStringLiteral("KEYS"))->SetAsString(keys);
        ds.Post();
    }
    TField *operator[](const char *name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

// A row names an active filter in ActiveFilter1, and BuildFilterConditions copies that filter's
// value into the row before making its condition. The row for S points at an empty source, so it
// adds no condition.
TEST_F(FilterConditionsTest, ActiveFiltersGiveRowsTheirValuesBeforeTheConditions)
{
    Sources src(10, QStringLiteral("1, 3"));
    rows->AddActiveFilter(src["NUM"], QStringLiteral("AF NUM"), QString(), QStringLiteral("Number"), ftFloat);
    rows->AddActiveFilter(src["NUM"], QStringLiteral("AF NUM"), QString(), QStringLiteral("Number"), ftFloat);
    rows->AddActiveFilter(src["KEYS"], QStringLiteral("AF_CLIENTS"), QStringLiteral("CLIENTS"), QStringLiteral("Clients"),
                          ftString);
    rows->AddActiveFilter(src["NONE"], QStringLiteral("AF_NONE"), QString(), QStringLiteral("Nothing"), ftString);
    // Two filters of one name and title are told apart by a number.
    TOrvClientDataSet *atf = rows->ActiveFilters();
    QStringList entries;
    for (atf->First(); !atf->Eof(); atf->Next())
        entries << atf->FieldByName(QStringLiteral("ALIAS"))->AsString() + QLatin1Char('/') +
                       atf->FieldByName(QStringLiteral("TITLE"))->AsString() + QLatin1Char('/') +
                       atf->FieldByName(QStringLiteral("PrmAlias"))->AsString();
    // The third part is the name a report's parameter can use. Blanks become underscores, and the
    // number added to a repeated name is carried over: "AF NUM 1" gives AF_NUM_1.
    EXPECT_EQ(entries, (QStringList{"AF NUM/Number/AF_NUM", "AF NUM 1/Number 1/AF_NUM_1", "AF_CLIENTS/Clients/AF_CLIENTS",
                                    "AF_NONE/Nothing/AF_NONE"}));

    const int num = Field("NUM", "V", {{"AF_EXISTS", true}});
    const int ref = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "REF"},
                                       {"AF_EXISTS", true}});
    const int none = Field("S", "V", {{"AF_EXISTS", true}});
    rows->CreateValueRecord();
    rows->SetOperator(num, 3);
    rows->State(num)->ActiveFilter1 = QStringLiteral("Number 1");
    rows->State(ref)->ActiveFilter1 = QStringLiteral("AF_CLIENTS"); // by name as well
    rows->State(none)->ActiveFilter1 = QStringLiteral("Nothing");
    EXPECT_TRUE(rows->BuildFilterConditions(request));
    EXPECT_EQ(Where(), QStringLiteral("K.NUM <> :F1 | K.REF in (1,3)"));
    // NUM <> 10 leaves rows 1 and 4, REF in (1,3) leaves 1 and 3, and row 1 is in both.
    EXPECT_EQ(Ids(), QStringList{"1"});
    // The source's text "1, 3" was split at the comma and trimmed, and it ends up in the same key
    // list that a user's own choice would fill.
    EXPECT_EQ(rows->State(ref)->LookupKeys, (QStringList{"1", "3"}));

    // A title no entry has, or an empty source, leaves the target alone.
    TField *low = Value(none, "F1");
    EXPECT_FALSE(rows->ApplyActiveFilterValue(QStringLiteral("Gone"), low));
    EXPECT_FALSE(rows->ApplyActiveFilterValue(QStringLiteral("Nothing"), low));
    EXPECT_TRUE(low->IsNull());

    // A field's text is no key list: refused, naming the row.
    src.ds.Edit();
    src["KEYS"]->SetAsString(QStringLiteral("2) or (1=1"));
    src.ds.Post();
    Reset();
    const int again = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "REF"},
                                         {"AF_EXISTS", true}});
    // The row below asks for the title "Clients", so this entry must keep it unnumbered. That
    // works because Reset has dropped the earlier entry of the same name.
    rows->AddActiveFilter(src["KEYS"], QStringLiteral("AF_CLIENTS"), QStringLiteral("CLIENTS"), QStringLiteral("Clients"),
                          ftString);
    rows->CreateValueRecord();
    rows->State(again)->ActiveFilter1 = QStringLiteral("Clients");
    EXPECT_THROW(rows->BuildFilterConditions(request), EStatFilterError);
    EXPECT_EQ(Where(), QString());
}

// Supplies the output currency rate to ResolveParam through the rows' Frame pointer. A rate of 0
// counts as not given and resolves to 1.
struct RateFrame : IStatRunParameterFrame {
    double Rate = 0;
    double GetRate() override { return Rate; }
};

// Parameters that no row supplies can still be found in the frame's rate, in the rows' own active
// filters or in those of the batch report. Blanks don't fit in a parameter name, so "Cur num" is
// reached as Cur_num and the title "Current number" as Current_number.
TEST_F(FilterConditionsTest, ParametersFromTheRateActiveFiltersAndTheBatchReport)
{
    Sources src(10, QString());
    rows->AddActiveFilter(src["NUM"], QStringLiteral("Cur num"), QString(), QStringLiteral("Current number"), ftFloat);
    rows->AddActiveFilter(src["NONE"], QStringLiteral("AF_NONE"), QString(), QStringLiteral("Nothing"), ftString);
    TStatFilterRows batch;
    batch.AddActiveFilter(src["NUM"], QStringLiteral("AF_BATCH"), QString(), QStringLiteral("Batch"), ftFloat);
    // Only the address is handed over, here and for the frame below, so both objects have to live
    // until the last ResolveParam call.
    rows->BatchRows = &batch;
    Field("NUM", "V");
    rows->CreateValueRecord();
    RateFrame frame;
    struct Case {
        const char *Name;
        double Rate;
        bool Found;
        double Value;
    };
    const Case cases[] = {
        {"SYS_OUT_CURRENCY_COURS", -1, true, 1}, // without a frame
        {"sys_out_currency_cours", 0, true, 1},
        {"SYS_OUT_CURRENCY_COURS", 2.5, true, 2.5},
        {"Cur_num", -1, true, 10},               // by PrmAlias
        {"<Cur_num>", -1, true, 10},             // in angle brackets
        {"Cur num", -1, true, 10},               // the title of the entry so named
        {"Current_number", -1, true, 10},        // by PrmTitle
        {"AF_NONE", -1, false, 0},               // an empty source
        {"AF_BATCH", -1, true, 10},              // the batch report's form
        {"UNKNOWN", -1, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        frame.Rate = c.Rate;
        // A negative Rate in the table isn't a rate but asks for no frame at all, which keeps that
        // case apart from a frame whose rate is 0.
        rows->Frame = c.Rate < 0 ? nullptr : &frame;
        TParam param;
        param.Name = QString::fromLatin1(c.Name);
        EXPECT_EQ(rows->ResolveParam(param, false), c.Found);
        // Value is just a filler in the cases that aren't found, so it is compared only after
        // success.
        if (c.Found) {
            EXPECT_DOUBLE_EQ(param.AsFloat(), c.Value);
        }
    }
}

// The pass stops in two steps: the user gets a message naming the row, then EAbort ends the build
// with the request still empty. The recording dialog takes the place of the real one, so the
// message can be checked and no window waits for an answer.
TEST_F(FilterConditionsTest, ARequiredRowWithoutAValueStopsThePass)
{
    auto dialogs = std::make_shared<test_support::RecordingDialog>();
    dialogs->recordAll = true;
    TOrvAppComponentFactory::Instance().SetDialog(dialogs);
    struct Case {
        const char *Column;
        TValues More;
        bool Given;
    };
    const Case cases[] = {
        {"S", {}, false},
        {"REF", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "REF"}}, false},
        {"STATE", {}, false},
        {"FLAG", {}, true}, // a boolean row always holds Yes or No
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Column);
        Reset();
        TValues more = c.More;
        more.append({"REQUIRED", true});
        Field(c.Column, "V", more);
        rows->CreateValueRecord();
        rows->ApplyDefaultValues();
        // Cleared just before the build, so that the comparison sees only the messages of this
        // call and none from earlier cases or the setup.
        dialogs->messages.clear();
        if (c.Given) {
            EXPECT_TRUE(rows->BuildFilterConditions(request));
            EXPECT_TRUE(dialogs->messages.isEmpty());
        } else {
            EXPECT_THROW(rows->BuildFilterConditions(request), EAbort);
            EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Поле %1 должно быть заполнено.")
                                                         .arg(QString::fromLatin1(c.Column).toLower())});
            EXPECT_EQ(request->Where().Count(), 0);
        }
    }
    // A composed line is a value of the row.
    Reset();
    const int id = Field("NUM", "V", {{"REQUIRED", true}});
    rows->CreateValueRecord();
    rows->ComposedLines[id] = {{2, false, true, false, QStringLiteral("5"), QString()}};
    EXPECT_TRUE(rows->BuildFilterConditions(request));
    // The factory is shared by the whole process, so the recorder is taken out again before other
    // tests run.
    TOrvAppComponentFactory::Instance().SetDialog(nullptr);
}

TEST_F(FilterConditionsTest, LookupDescriptionsAndJoinMarks)
{
    // Has to be set before the build, since it is BuildFilterConditions that puts the marks on the
    // request and its tables.
    request->JoinOptimization = true;
    const int ref = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "REF"},
                                       {"BASE_FILTER", true}});
    rows->CreateValueRecord();
    rows->SetOperator(ref, 1);
    rows->State(ref)->LookupKeys = {QStringLiteral("1"), QStringLiteral("2")};
    rows->State(ref)->LookupText = QStringLiteral("O'Brien, Иванов");
    // The names come from LookupText, not from the keys, and are split at the comma. The last one
    // ends in "; " to set the row off from the next.
    rows->BuildFilterConditions(request);
    // One line per item, so that a header wraps between them.
    EXPECT_EQ(rows->DescriptionLines, (QStringList{"ref (excluding) O'Brien, ", "Иванов; "}));
    // A continuation line gets an empty title, which keeps the two lists the same length and index
    // for index in step.
    EXPECT_EQ(rows->DescriptionTitles, (QStringList{"ref", ""}));
    // FilterApplied comes from BASE_FILTER on this row. The rows in the loop below lack it, and
    // there the table is marked Filtered while FilterApplied stays false.
    EXPECT_TRUE(request->FilterApplied);
    EXPECT_TRUE(request->From().GetItem(0)->Filtered);
    EXPECT_EQ(Ids(), (QStringList{"3"}));

    // "Is Null" of the table's key keeps its outer join; of another column
    // it does not.
    struct Case {
        const char *Column;
        bool KeepsOuter;
    };
    // An outer join yields a NULL key where no matching record exists. "Is Null" on the key looks
    // for just those rows, and an inner join would remove them.
    for (const Case &c : {Case{"KINDS_ID", true}, Case{"NUM", false}}) {
        SCOPED_TRACE(c.Column);
        Reset();
        request->JoinOptimization = true;
        const int id = Field(c.Column, "V");
        rows->CreateValueRecord();
        rows->SetOperator(id, 5);
        rows->BuildFilterConditions(request);
        EXPECT_FALSE(request->FilterApplied);
        EXPECT_TRUE(request->From().GetItem(0)->Filtered);
        EXPECT_EQ(request->From().GetItem(0)->KeepOuterJoin, c.KeepsOuter);
    }
}

// The expression row takes its operand from the select item with the same alias, and the :FACTOR
// inside that text is filled from the parameter row. NUM * 2 = 20 means NUM 10, which is row 2,
// and REF = 2 and STATE = 2 hold for the same row.
TEST_F(FilterConditionsTest, ExpressionAndHiddenRowsTakeTheirParameters)
{
    TSelectItem *scaled = request->Select().Add();
    scaled->SetText(QStringLiteral("K.NUM * :FACTOR"));
    scaled->SetAlias(QStringLiteral("SCALED"));
    const int factor = Field("P", "V", {{"TYPE", "P"}, {"IN_TYPE", "P"}, {"FTYPE", "I"}, {"ALIAS", "FACTOR"}});
    const int expr = Field("X", "V", {{"TYPE", "E"}, {"IN_TYPE", "E"}, {"FTYPE", "N"}, {"ALIAS", "SCALED"}});
    // A hidden row reads a global row's input and filters by itself.
    const int global = Field("STATE", "V", {{"GLOBAL", true}, {"NAME", "REF"}});
    const int hidden = Field("X", "V", {{"TYPE", "E"}, {"IN_TYPE", "E"}, {"FTYPE", "I"}, {"EXPR", "K.STATE"},
                                        {"HIDDEN", true}, {"GLOBAL_ID", global}});
    // Called once all rows exist and before the value record is created, so that the hidden row is
    // already tied to the global row's input when values are set.
    rows->ShareGlobalRowControls();
    rows->CreateValueRecord();
    Set(factor, 2);
    Set(expr, 20);
    Set(global, 2);
    (void)hidden;
    EXPECT_TRUE(rows->BuildFilterConditions(request));
    // Both the global and the hidden row use :F4: one input, set once, filters K.REF and K.STATE.
    EXPECT_EQ(Where(), QStringLiteral("K.NUM * :FACTOR = :F2 | K.REF = :F4 | K.STATE = :F4"));
    EXPECT_EQ(request->Where().GetItem(0)->Params.FindParam(QStringLiteral("FACTOR"))->AsInteger(), 2);
    EXPECT_EQ(Ids(), QStringList{"2"});
}

TEST_F(FilterConditionsTest, TheFieldMenuOffersTheTablesOfTheRequest)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("REP.ini"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The root by its alias, a child without alias of its own by its table;
    // a table the request lacks, one without metadata and a short line are
    // passed over.
    out.write("[TABLES]\r\nRoots=0\r\nROOT=KINDS,,K,\"Kinds here\",1\r\nK1=CARDS,CLIENTS_ID,CARDS,,0\r\n"
              "K2=CLIENTS,CLIENTS_ID,C,,0\r\nK3=NOPE,,N,,0\r\nK4=CLIENTS,,K,\r\n");
    // Closing writes the buffered text to disk, so that BuildFieldMenu reads the whole file.
    out.close();
    request->From().Add()->SetTableName(QStringLiteral("CARDS"));
    const QList<TStatFieldMenuTable> menu = BuildFieldMenu(file, request, &access);
    QStringList shown;
    // QList::value gives an empty default when there is no second field, so a menu that is too
    // short shows up as a failed comparison and not as a crash.
    for (const TStatFieldMenuTable &t : menu)
        shown << t.Caption + QLatin1Char(':') + t.Fields.value(1).Caption + QLatin1Char('=') + t.Fields.value(1).Insert;
    // CLIENTS is missing twice for different reasons: alias C isn't in the request, and K4 uses
    // the known alias K but has four parts where the accepted lines have five.
    EXPECT_EQ(shown, (QStringList{"Kinds here:S=K.S ", "Cards:CLIENTS_ID=CARDS.CLIENTS_ID "}));
    EXPECT_EQ(menu.value(0).Fields.size(), 8);
}

// The row's REQUEST value 1 matches the number given to CreateSubRequest, so its condition belongs
// there. The main request embeds the sub-request through :EMB_DBREQ1 and is narrowed only by the
// keys it returns.
TEST_F(FilterConditionsTest, ARowOfASubRequestFiltersThatSubRequest)
{
    TDBRequest *sub = request->CreateSubRequest(1);
    TFromItem *from = sub->From().Add();
    from->SetTableName(QStringLiteral("KINDS"));
    from->SetAlias(QStringLiteral("S"));
    TSelectItem *key = sub->Select().Add();
    key->SetText(QStringLiteral("KINDS_ID"));
    key->SetOrigin(QStringLiteral("S"));
    request->Where().Add()->SetText(QStringLiteral("K.KINDS_ID in (:EMB_DBREQ1)"));
    const int id = Field("NUM", "I", {{"TABLE_ALIAS", "S"}, {"REQUEST", 1}});
    rows->CreateValueRecord();
    Set(id, 5, 10);
    EXPECT_TRUE(rows->BuildFilterConditions(request));
    ASSERT_EQ(sub->Where().Count(), 1);
    EXPECT_EQ(sub->Where().GetItem(0)->GetText(), QStringLiteral("S.NUM between :F1 and :F2"));
    // The one item is the condition added by hand above; the row must not have added a second one
    // here.
    EXPECT_EQ(request->Where().Count(), 1);
    EXPECT_EQ(Ids(), (QStringList{"1", "2"}));
}

// Only the texts and parameters are compared; the Oracle forms aren't run. The low bound 09:30
// gives hour >= 9 with minute >= 30, or hour >= 10. Booleans are the letters 'T' and 'F' here, so
// the default for NULL and the bound value change together from 0 and 1.
TEST_F(FilterConditionsTest, OracleFormsOfTheTimeOfDayAndBooleanTests)
{
    rows->Oracle = true;
    const int dt = Field("DT", "I", {{"USE_TIME", true}});
    const int flag = Field("FLAG", "V");
    rows->CreateValueRecord();
    rows->Values()->Edit();
    rows->Values()->FieldByName(QStringLiteral("SPLIT") + QString::number(dt))->SetAsBoolean(true);
    rows->Values()->Post();
    Set(dt, At(2024, 3, 10, 9, 30));
    rows->SetOperator(flag, 1);
    rows->BuildFilterConditions(request);
    EXPECT_EQ(Where(), QStringLiteral("K.DT >= :F1 and ( (to_char(K.DT,'HH24') >= 9 and to_char(K.DT,'MI') >= 30) or "
                                      "(to_char(K.DT,'HH24') >= 10) ) | %coalesce(K.FLAG, 'F') = :F3"));
    EXPECT_EQ(request->Where().GetItem(1)->Params.FindParam(QStringLiteral("F3"))->AsString(), QStringLiteral("T"));
}

TEST_F(FilterConditionsTest, RefreshingTheActiveFiltersOffersEachRowItsCandidates)
{
    TCustomConstAF *constants = GetConstActiveFilters();
    TOrvClientDataSet *consts = constants->GetCache(QStringLiteral("FILTER_CONSTS"));
    consts->FieldDefs().Add(QStringLiteral("AF_LIMIT"), ftInteger);
    consts->FieldDefs().Add(QStringLiteral("AF_NONE"), ftInteger);
    SetConstActiveFilter(consts, QStringLiteral("AF_LIMIT"), 10, QStringLiteral("Limit value"));
    SetConstActiveFilter(consts, QStringLiteral("AF_NONE"), QVariant(), QStringLiteral("No value"));
    const int limit = Field("P", "V", {{"TYPE", "P"}, {"IN_TYPE", "P"}, {"FTYPE", "I"}, {"ALIAS", "LIMIT"}});
    const int num = Field("NUM", "V");
    const int ref = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "REF"}});
    const int other = Field("REF", "V", {{"TYPE", "L"}, {"IN_TYPE", "L"}, {"TABLE_NAME", "ITEMS"}, {"REFERENCE", "REF"},
                                         {"EXPR", "LOCKED=1"}});
    rows->CreateValueRecord();
    // The keys are filled in for any table, and the return value alone says whether a list is
    // open. So the row on ITEMS must be offered nothing, although it was handed "1,2" as well.
    rows->CurrentSelection = [](const QString &table, QString &keys) {
        keys = QStringLiteral("1,2");
        return table == QLatin1String("CLIENTS");
    };
    // One choice is still on offer and one no longer is, to show that a refresh keeps the first
    // and empties the second.
    rows->State(limit)->ActiveFilter1 = QStringLiteral("Limit value");
    rows->State(limit)->ActiveFilter2 = QStringLiteral("Gone");
    rows->RefreshActiveFilters();
    // The candidates are those of the current filter record, so the row has to be located before
    // they are read.
    auto offered = [&](int id) {
        filters->Locate(QStringLiteral("FILTER_ID"), id, {});
        return std::make_pair(filters->FieldByName(QStringLiteral("AF_EXISTS"))->AsBoolean(),
                              rows->ActiveFilterCandidates());
    };
    EXPECT_EQ(offered(limit), std::make_pair(true, QStringList{"Limit value"}));
    EXPECT_EQ(offered(num), std::make_pair(false, QStringList()));
    // The current selection of an open list is the lookup row's own.
    const auto selection = offered(ref);
    EXPECT_TRUE(selection.first);
    ASSERT_EQ(selection.second.size(), 1);
    EXPECT_TRUE(selection.second[0].endsWith(QStringLiteral(".Текущая выборка"))) << selection.second[0].toStdString();
    EXPECT_EQ(rows->FindAliasByTitle(selection.second[0]), QStringLiteral("CLIENTS.$CURRENT_SELECTION$"));
    EXPECT_EQ(offered(other), std::make_pair(false, QStringList()));
    EXPECT_TRUE(rows->AnyActiveFilter);
    EXPECT_EQ(rows->State(limit)->ActiveFilter1, QStringLiteral("Limit value"));
    EXPECT_EQ(rows->State(limit)->ActiveFilter2, QString());

    // The chosen entries give the rows their values.
    rows->State(ref)->ActiveFilter1 = selection.second[0];
    EXPECT_TRUE(rows->BuildFilterConditions(request));
    // The limit row is a parameter row and adds no condition. Its chosen filter shows up only when
    // the parameter LIMIT is resolved below.
    EXPECT_EQ(Where(), QStringLiteral("K.REF in (1,2)"));
    TParam param;
    param.Name = QStringLiteral("LIMIT");
    EXPECT_TRUE(rows->ResolveParam(param, false));
    EXPECT_EQ(param.AsInteger(), 10);

    // In drill-down mode a filter without a value is offered too.
    rows->DrillDown = true;
    rows->RefreshActiveFilters();
    EXPECT_EQ(rows->FindTitleByAlias(QStringLiteral("AF_NONE")), QStringLiteral("No value"));
    // The filter set and the constants cache outlive this test, so what it added is removed from
    // both to keep it out of other tests.
    GetActiveFiltersSet()->RemoveByName(QStringLiteral("AF_LIMIT"));
    GetActiveFiltersSet()->RemoveByName(QStringLiteral("AF_NONE"));
    constants->Remove(QStringLiteral("FILTER_CONSTS"));
}

} // namespace test_filterconditions_cpp
