// The filter rows of the parameter form without its window: kinds,
// operator lists and defaults, the value record's fields, default values,
// global rows, clearing and the input order.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/durationdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/params/filterrows.h"
#include "tests/stat/design/design_fixture.h"

namespace test_filterrows_cpp {

using design_fixture::DesignTest;
using TValues = QList<std::pair<const char *, QVariant>>;

// The rows under test live in a client dataset and most calls work on its current record, so a
// test appends rows with Row, moves to one with At and then calls rows. PlaceRow writes the names
// of a row's value fields into its F1 and F2 columns, CreateValueRecord builds one record with
// those fields for all placed rows, and State gives the operators and choices of a row by its
// FILTER_ID.
class FilterRowsTest : public DesignTest
{
protected:
    void describe() override
    {
        DesignTest::describe();
        // KINDS has a column for each value kind the cases need, so an F row picks its kind just
        // by naming a column. DT serves both the date and the date and time cases, which differ in
        // USE_TIME.
        kernel_db::DescribeTable(access, QStringLiteral("KINDS"), QStringLiteral("KINDS_ID"),
                                 {{QStringLiteral("KINDS_ID"), dtInteger},
                                  {QStringLiteral("S"), dtString},
                                  {QStringLiteral("MEMO"), dtMemo},
                                  {QStringLiteral("NUM"), dtNumeric},
                                  {QStringLiteral("MONEY"), dtMoney},
                                  {QStringLiteral("DT"), dtDateTime},
                                  {QStringLiteral("TM"), dtTime},
                                  {QStringLiteral("FLAG"), dtBoolean},
                                  {QStringLiteral("REF"), dtInteger},
                                  {QStringLiteral("STATE"), dtInteger},
                                  {QStringLiteral("MINUTES"), dtDurationMinutes}},
                                 QString(), 20);
        // The CUSTOM text holds two lines, split by char(13) and char(10). It turns the integer
        // column STATE into a check list with the keys 1, 2 and 3, which the tests below count and
        // tick.
        access.ExecSQL("update METAFIELD set CUSTOM = 'LookupKeys=1,2,3' + char(13) + char(10) + "
                       "'LookupValues=New,Open,Closed' where TABLE_NAME = 'KINDS' and FIELD_NAME = 'STATE'");
    }
    void SetUp() override
    {
        // The base set-up goes first, and Bind comes last because it takes the dataset and the
        // header made in the lines before it.
        DesignTest::SetUp();
        filters = Holder().TFilters;
        header = CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0);
        rows.Bind(filters, header.get(), &access);
    }
    // Appends a filter row of the given kind with the next FILTER_ID.
    int Row(const QString &type, const TValues &values = {})
    {
        filters->Append();
        // Ids start at 1 and rise by one with each row. PlaceAll loops from 1 to lastId on that
        // ground, and the table tests take a case's position as its id.
        filters->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(++lastId);
        filters->FieldByName(QStringLiteral("TYPE"))->SetAsString(type);
        filters->FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(type);
        filters->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(lastId);
        if (type == QLatin1String("F"))
            filters->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(QStringLiteral("KINDS"));
        // The caller's values are written last, so they can replace the columns preset above,
        // TABLE_NAME among them.
        for (const auto &[name, v] : values)
            filters->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
        filters->Post();
        return lastId;
    }
    // A failed ASSERT_TRUE returns from At alone. The test is marked as failed, but the caller
    // goes on with whatever record is then current.
    void At(int id) { ASSERT_TRUE(filters->Locate(QStringLiteral("FILTER_ID"), id, {})); }
    QString Col(int id, const char *name)
    {
        // Reading a column moves the dataset to that row and leaves it there, so a test that needs
        // another current row must call At again.
        At(id);
        return filters->FieldByName(QString::fromLatin1(name))->AsString();
    }
    // Places every row in FILTER_ID order and makes the value record.
    void PlaceAll()
    {
        filters->SetIndexName(QString());
        for (int id = 1; id <= lastId; ++id) {
            // PlaceRow takes no id and works on the current record, so each turn locates its row
            // first. Placement order decides the numbers in the value field names.
            At(id);
            rows.PlaceRow();
        }
        // These steps build on each other. Hidden rows take over the field names of their global
        // row once all rows are placed, the value record is then made from the names, and the
        // defaults need its fields to be written to.
        rows.ShareGlobalRowControls();
        rows.CreateValueRecord();
        rows.ApplyDefaultValues();
    }
    TField *Value(int id, const char *column = "F1")
    {
        // The column holds the name of a field, not a value. In the numbering test the fourth row
        // has F5 in its F1 column, so Value(4) returns field F5 of the value record. The result is
        // null for a row without such a field and while there is no value record.
        const QString name = Col(id, column);
        return name.isEmpty() || !rows.Values() ? nullptr : rows.Values()->FindField(name);
    }

    // Borrowed from the holder in SetUp, not owned by the test.
    TOrvClientDataSet *filters = nullptr;
    // Bind gets a raw pointer to this header. Members are destroyed in reverse order, so declaring
    // it before rows keeps it alive until rows is gone.
    std::unique_ptr<TStatReport> header;
    TStatFilterRows rows;
    int lastId = 0;
};

// The tests compare operators by their index in these lists, so the order of the entries is part
// of what is checked.
const QStringList kLookupOps{"Including", "Excluding", "Is not Null", "Is Null"};
// Index 0 sets no condition, 1 is yes and 2 is no. A required row drops the first entry, which
// moves yes to 0 and no to 1.
const QStringList kBooleanOps{"All values", "Да", "Нет"};
// This is the string list without its two range entries, so "Begins with" is index 0 here and
// index 2 for strings. That is why the memo case expects 0 where the string V case expects 2.
const QStringList kMemoOps{"Begins with", "Contains", "Not contains", "Заканчивается на", "Equal", "Not equal",
                           "Is not Null", "Is Null"};
const QStringList kStringOps{"In a range", "Out of range", "Begins with", "Contains", "Not contains",
                             "Заканчивается на", "Equal", "Not equal", "Is not Null", "Is Null"};
// "Equal" is index 2 and "Is Null" is index 5, the numbers used for number, date and integer rows
// below.
const QStringList kValueOps{"In a range", "Out of range", "Equal", "Not equal", "Is not Null", "Is Null"};

TEST_F(FilterRowsTest, KindsOperatorsAndValueFieldsOfEachRow)
{
    struct Case {
        const char *Name;
        const char *Type;
        TValues Values;
        TFieldType Kind;
        QStringList Operators;
        int Opening, Default;
        // The value fields' types (none, one or two), and the input kind.
        QList<TFieldType> Fields;
        // The IN_TYPE expected after placement. It stays equal to the row's type except for the
        // check list, which goes in as F and comes out as G.
        const char *InType;
    };
    const QList<TFieldType> none, one{ftString};
    // The second loop of this test counts ids along this table, so each case must add exactly one
    // row.
    const Case cases[] = {
        {"string V", "F", {{"NAME", "S"}, {"FILTER_KIND", "V"}, {"DEF_FILTER_KIND", "V"}}, ftString, kStringOps, 2, 2,
         {ftString, ftString}, "F"},
        {"string I", "F", {{"NAME", "S"}, {"FILTER_KIND", "I"}, {"DEF_FILTER_KIND", "I"}}, ftString, kStringOps, 0, 0,
         {ftString, ftString}, "F"},
        {"memo V", "F", {{"NAME", "MEMO"}, {"FILTER_KIND", "V"}, {"DEF_FILTER_KIND", "V"}}, ftMemo, kMemoOps, 0, 0,
         {ftString}, "F"},
        {"number", "F", {{"NAME", "NUM"}, {"FILTER_KIND", "V"}}, ftFloat, kValueOps, 2, 2, {ftFloat, ftFloat}, "F"},
        {"money", "F", {{"NAME", "MONEY"}, {"FILTER_KIND", "I"}, {"DEF_FILTER_KIND", "I"}}, ftCurrency, kValueOps, 0, 0,
         {ftCurrency, ftCurrency}, "F"},
        {"date and time", "F", {{"NAME", "DT"}, {"USE_TIME", true}}, ftDateTime, kValueOps, 2, 2,
         {ftDateTime, ftDateTime}, "F"},
        {"date", "F", {{"NAME", "DT"}, {"DEF_FILTER_KIND", "I"}}, ftDateTime, kValueOps, 2, 0,
         {ftDateTime, ftDateTime}, "F"},
        {"time", "F", {{"NAME", "TM"}}, ftTime, kValueOps, 2, 2, {ftDateTime, ftDateTime}, "F"},
        {"reference column", "F", {{"NAME", "REF"}, {"FILTER_KIND", "I"}}, ftInteger, kValueOps, 0, 2,
         {ftInteger, ftInteger}, "F"},
        {"boolean", "F", {{"NAME", "FLAG"}}, ftBoolean, kBooleanOps, 0, 0, {ftBoolean}, "F"},
        {"boolean required", "F", {{"NAME", "FLAG"}, {"REQUIRED", true}}, ftBoolean, {"Да", "Нет"}, 0, 0,
         {ftBoolean}, "F"},
        {"required number", "F", {{"NAME", "NUM"}, {"REQUIRED", true}}, ftFloat, kValueOps.mid(0, 4), 2, 2,
         {ftFloat, ftFloat}, "F"},
        {"duration", "F", {{"NAME", "MINUTES"}}, ftInteger, kValueOps, 2, 2, {ftInteger, ftInteger}, "F"},
        {"check list", "F", {{"NAME", "STATE"}}, ftInteger, kLookupOps, 0, 0, none, "G"},
        {"lookup", "L", {{"TABLE_NAME", "CLIENTS"}, {"FILTER_KIND", "V"}}, ftString, kLookupOps, 0, 0, none, "L"},
        {"expression", "E", {{"FTYPE", "N"}, {"FILTER_KIND", "V"}}, ftFloat, kValueOps, 2, 2, {ftFloat, ftFloat}, "E"},
        {"boolean expression", "E", {{"FTYPE", "L"}}, ftBoolean, kBooleanOps, 0, 0, {ftBoolean}, "E"},
        {"expression of an unknown letter", "E", {{"FTYPE", "Q"}}, ftString, kStringOps, 2, 2,
         {ftString, ftString}, "E"},
        {"parameter S", "P", {{"FTYPE", "S"}}, ftString, {}, 0, 0, {ftString}, "P"},
        {"parameter D", "P", {{"FTYPE", "D"}}, ftDateTime, {}, 0, 0, {ftDateTime}, "P"},
        {"parameter T", "P", {{"FTYPE", "T"}}, ftTime, {}, 0, 0, {ftDateTime}, "P"},
        {"parameter I", "P", {{"FTYPE", "I"}}, ftInteger, {}, 0, 0, {ftInteger}, "P"},
        {"parameter N", "P", {{"FTYPE", "N"}}, ftFloat, {}, 0, 0, {ftFloat}, "P"},
        {"parameter C", "P", {{"FTYPE", "C"}}, ftCurrency, {}, 0, 0, {ftCurrency}, "P"},
        {"parameter L", "P", {{"FTYPE", "L"}}, ftBoolean, kBooleanOps, 0, 0, {ftBoolean}, "P"},
        {"parameter R", "P", {{"FTYPE", "R"}}, ftInteger, {}, 0, 0, {ftInteger}, "P"},
        {"parameter M", "P", {{"FTYPE", "M"}}, ftInteger, {}, 0, 0, {ftInteger}, "P"},
        {"parameter F", "P", {{"FTYPE", "F"}}, ftMemo, {}, 0, 0, {ftString}, "P"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TValues values = c.Values;
        // Text values are turned into QString before they reach the dataset, while booleans such
        // as USE_TIME pass through unchanged.
        for (auto &[name, v] : values)
            if (v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QString)
                v = QString::fromUtf8(v.toByteArray());
        const int id = Row(QString::fromLatin1(c.Type), values);
        At(id);
        // The kind is asked for before PlaceRow, so it must follow from the row's own columns and
        // the table description.
        EXPECT_EQ(rows.GetValueKind(), c.Kind);
        // The check list shares its operators with lookups but does not count as one. Parameter R
        // does count, although it has an integer value field and no operators.
        EXPECT_EQ(rows.IsLookupFilterRow(), std::string(c.Name) == "lookup" || std::string(c.Name) == "parameter R");
        rows.PlaceRow();
        // The two operator calls below read the current record, so the row is located again
        // whatever position PlaceRow left.
        At(id);
        EXPECT_EQ(rows.GetDefaultOperator(), c.Default);
        EXPECT_EQ(rows.OpeningOperator(), c.Opening);
        const TStatFilterRowState *st = rows.State(id);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->Operators, c.Operators);
        EXPECT_EQ(st->Operator, c.Opening);
        EXPECT_EQ(Col(id, "IN_TYPE"), QString::fromLatin1(c.InType));
        // The names are already in the row at this point, before any value record exists. A lookup
        // or check list has none, a parameter or boolean has F1 alone, and the other kinds have a
        // pair for the two ends of a range.
        EXPECT_EQ(!Col(id, "F1").isEmpty(), c.Fields.size() >= 1);
        EXPECT_EQ(!Col(id, "F2").isEmpty(), c.Fields.size() == 2);
        if (std::string(c.Name) == "check list") {
            ASSERT_TRUE(st->CheckList);
            // One record for each key in the LookupKeys line of the STATE column.
            EXPECT_EQ(st->CheckList->RecordCount(), 3);
        }
    }
    // Called once after all rows are placed, since a single record carries the fields of every
    // case.
    rows.CreateValueRecord();
    // Each value field has its case's type.
    int id = 0;
    for (const Case &c : cases) {
        ++id;
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < c.Fields.size(); ++i) {
            TField *f = Value(id, i == 0 ? "F1" : "F2");
            ASSERT_TRUE(f);
            EXPECT_EQ(f->DataType(), c.Fields[i]);
            // Minutes are shown and typed as days, hours and minutes.
            if (std::string(c.Name) == "duration" || std::string(c.Name) == "parameter M") {
                // 545 minutes are 9 hours and 5 minutes. The text goes in through SetText and must
                // come back as the same number and the same text. Edit is needed before the field
                // can be written, and Cancel below drops the change so that it does not reach the
                // next case.
                rows.Values()->Edit();
                f->SetText(dmDurationData()->MinutesToText(545, true));
                EXPECT_EQ(f->AsInteger(), 545);
                EXPECT_EQ(f->DisplayText(), dmDurationData()->MinutesToText(545, true));
                EXPECT_EQ(f->EditMask(), dmDurationData()->DurationMask());
                rows.Values()->Cancel();
            }
        }
    }
}

TEST_F(FilterRowsTest, ValueFieldsAreNumberedOverThePlacedRows)
{
    // The mask is tied to the alias WHEN, so it ends up on F7, the field of the parameter with
    // that alias.
    header->EditMasks << QStringLiteral("WHEN=!99.99.9999");
    const int a = Row(QStringLiteral("F"), {{"NAME", "S"}, {"TITLE", QStringLiteral("Name")}});
    // A lookup takes no value field and so uses up no number, which is why the next row starts at
    // F3.
    const int lookup = Row(QStringLiteral("L"), {{"TABLE_NAME", "CLIENTS"}});
    const int b = Row(QStringLiteral("F"), {{"NAME", "DT"}, {"USE_TIME", true}, {"YEAR4", true}, {"TITLE", "Visit"}});
    const int e = Row(QStringLiteral("E"), {{"FTYPE", "S"}, {"ALIAS", "X"}});
    const int p = Row(QStringLiteral("P"), {{"FTYPE", "D"}, {"ALIAS", "WHEN"}, {"USE_TIME", true}, {"TITLE", "When"}});
    PlaceAll();
    EXPECT_EQ(Col(a, "F1") + Col(a, "F2"), QStringLiteral("F1F2"));
    EXPECT_EQ(Col(lookup, "F1") + Col(lookup, "F2"), QString());
    EXPECT_EQ(Col(b, "F1") + Col(b, "F2"), QStringLiteral("F3F4"));
    EXPECT_EQ(Col(e, "F1") + Col(e, "F2"), QStringLiteral("F5F6"));
    EXPECT_EQ(Col(p, "F1") + Col(p, "F2"), QStringLiteral("F7"));
    TOrvClientDataSet *v = rows.Values();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->RecordCount(), 1);
    QStringList names;
    for (int i = 0; i < v->FieldCount(); ++i)
        names << v->Fields().Fields(i)->FieldName();
    // The split field of a row with time; a parameter row has none.
    EXPECT_EQ(names, (QStringList{"F1", "F2", "F3", "F4", "SPLIT3", "F5", "F6", "F7"}));
    EXPECT_EQ(v->FieldByName("F1")->Size(), 20);
    EXPECT_EQ(v->FieldByName("F1")->DisplayLabel(), QStringLiteral("Name"));
    EXPECT_EQ(v->FieldByName("F5")->Size(), 30);
    EXPECT_EQ(v->FieldByName("F3")->EditMask(), MakeDateEditMask(true, true));
    EXPECT_EQ(v->FieldByName("F7")->EditMask(), QStringLiteral("!99.99.9999"));
    EXPECT_EQ(v->FieldByName("SPLIT3")->DataType(), ftBoolean);
    // The alias is matched without regard to case. The index in the next check counts from zero,
    // so 1 means the second field of X, which is F6.
    EXPECT_EQ(rows.GetParamField(QStringLiteral("when")), v->FieldByName("F7"));
    EXPECT_EQ(rows.GetParamValueField(QStringLiteral("X"), 1), v->FieldByName("F6"));
    EXPECT_EQ(rows.GetParamField(QStringLiteral("NONE")), nullptr);

    // A row placed earlier renumbers every later field.
    rows.ClearRows();
    // Numbering starts again after ClearRows. Only the lookup and the expression are placed now,
    // and the lookup takes no number, so the expression moves from F5 and F6 to F1 and F2.
    filters->SetIndexName(QString());
    At(lookup);
    rows.PlaceRow();
    At(e);
    rows.PlaceRow();
    EXPECT_EQ(Col(e, "F1") + Col(e, "F2"), QStringLiteral("F1F2"));
}

TEST_F(FilterRowsTest, DefaultValuesNeverRaise)
{
    struct Case {
        const char *Type, *Letter, *Default;
        // An invalid variant stands for a field that must stay null, either because the default
        // text cannot be read as the given type or because it is empty.
        QVariant Value;
        bool Required = false;
    };
    const TFormatSettings saved = FormatSettings();
    // The format settings are shared by the whole process, so they are put back on every way out,
    // including a failed ASSERT. The guard is declared after the saved copy and is therefore
    // destroyed first, while the copy still exists.
    const auto restore = OnScopeExit([&] { FormatSettings() = saved; });
    // With this separator and format the default "02.03.2024" reads as 2 March 2024.
    FormatSettings().DateSeparator = QLatin1Char('.');
    FormatSettings().ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    const Case cases[] = {
        {"P", "I", "42", 42},
        {"P", "I", "x", QVariant()},
        {"P", "N", "1.5", 1.5},
        {"P", "N", "many", QVariant()},
        {"P", "S", "text", QStringLiteral("text")},
        {"P", "D", "02.03.2024", QVariant(double(EncodeDate(2024, 3, 2)))},
        {"P", "D", "not a date", QVariant()},
        {"P", "L", "T", true},
        {"P", "L", "F", false},
        {"P", "L", "F", false, true},
        {"P", "L", "", QVariant()},
        {"F", "", "", true, true},
    };
    int i = 0;
    for (const Case &c : cases) {
        TValues values{{"FTYPE", QString::fromLatin1(c.Letter)}, {"DEF_VALUE", QString::fromLatin1(c.Default)},
                       {"REQUIRED", c.Required}};
        // An F row gets its kind from a column, so it needs a NAME. This case has no default text,
        // yet a required boolean still starts as true.
        if (std::string(c.Type) == "F")
            values << std::pair<const char *, QVariant>{"NAME", QStringLiteral("FLAG")};
        Row(QString::fromLatin1(c.Type), values);
    }
    PlaceAll();
    for (const Case &c : cases) {
        // Counted up before use, so that i equals the FILTER_ID of the case's row.
        ++i;
        SCOPED_TRACE(std::to_string(i) + c.Letter + c.Default);
        TField *f = Value(i);
        ASSERT_TRUE(f);
        if (!c.Value.isValid()) {
            EXPECT_TRUE(f->IsNull());
        } else if (c.Value.typeId() == QMetaType::Double) {
            // Dates come through here too, as the expected date was stored as its day number in a
            // double.
            EXPECT_DOUBLE_EQ(f->AsFloat(), c.Value.toDouble());
        } else {
            EXPECT_EQ(f->Value(), c.Value);
        }
    }
    // The boolean parameters' operator boxes follow their defaults.
    EXPECT_EQ(rows.State(8)->Operator, 1);
    EXPECT_EQ(rows.State(9)->Operator, 2);
    // Row 10 is required and has no "All values" entry, so false is index 1, while it is index 2
    // in row 9. For the same reason true is index 0 in row 12 and index 1 in row 8.
    EXPECT_EQ(rows.State(10)->Operator, 1);
    EXPECT_EQ(rows.State(12)->Operator, 0);
}

// Records what clearing asks of the window.
struct ControlsLog : IStatFilterRowControls {
    QStringList calls;
    // The id comes first and the operator index second, so "op 7=2" means that row 7 was set to
    // operator 2. The checks below compare these texts exactly.
    void OperatorChanged(int id, int index) override { calls << QStringLiteral("op %1=%2").arg(QString::number(id), QString::number(index)); }
    void LookupKeysChanged(int id) override { calls << QStringLiteral("lookup %1").arg(id); }
    void CheckListChanged(int id) override { calls << QStringLiteral("checks %1").arg(id); }
    void ActiveFilterReleased(int) override {}
    void ClearComposedFilter() override { calls << QStringLiteral("composed"); }
    void ClearManualFilter() override { calls << QStringLiteral("manual"); }
    void ClearRunParameters() override { calls << QStringLiteral("run parameters"); }
};

TEST_F(FilterRowsTest, GlobalRowsShareOneInputAndClearingResetsEveryRow)
{
    const int global = Row(QStringLiteral("F"), {{"NAME", "NUM"}, {"GLOBAL", true}, {"PRM_NAME", "G"}, {"FILTER_KIND", "V"}});
    // GLOBAL_ID needs the id of the global row, so that row has to be appended first.
    const int shared = Row(QStringLiteral("E"), {{"FTYPE", "N"}, {"HIDDEN", true}, {"GLOBAL_ID", global}});
    // This default ticks the first and third entries of the check list and leaves key 2 unticked.
    const int checks = Row(QStringLiteral("F"), {{"NAME", "STATE"}, {"EXPR", QStringLiteral("DEF_VALUE=1,3")}});
    // EXPR holds one setting per line. DEF_VALUE gives a lookup its keys, DEF_CODE in the next row
    // gives codes instead, and LOCKED protects the keys from clearing.
    const int lookup = Row(QStringLiteral("L"), {{"TABLE_NAME", "CLIENTS"}, {"EXPR", QStringLiteral("DEF_VALUE=7\r\nLOCKED=1")}});
    const int free = Row(QStringLiteral("L"), {{"TABLE_NAME", "CLIENTS"}, {"EXPR", QStringLiteral("DEF_CODE=A1")}});
    const int flag = Row(QStringLiteral("F"), {{"NAME", "FLAG"}});
    const int text = Row(QStringLiteral("F"), {{"NAME", "S"}, {"FILTER_KIND", "V"}, {"DEF_FILTER_KIND", "V"}});
    const int ref = Row(QStringLiteral("P"), {{"FTYPE", "R"}, {"ALIAS", "WHO"}});
    PlaceAll();
    // The hidden row reads the global row's value field and state.
    EXPECT_EQ(Col(shared, "F1"), Col(global, "F1"));
    EXPECT_EQ(Col(shared, "F2"), Col(global, "F2"));
    EXPECT_EQ(Col(shared, "IN_TYPE"), QStringLiteral("F"));
    // Both ids lead to the same state object, so a change made through one row is seen through the
    // other.
    EXPECT_EQ(rows.State(shared), rows.State(global));
    // Defaults of the check list and the lookups.
    const auto checked = [&] {
        // Ticked entries are those with ACTIVE set. The walk leaves the list at its end, so each
        // call starts again from First.
        QStringList keys;
        TOrvClientDataSet *l = rows.State(checks)->CheckList;
        for (l->First(); !l->Eof(); l->Next())
            if (l->FieldByName("ACTIVE")->AsBoolean())
                keys << l->FieldByName("KEY")->AsString();
        return keys;
    };
    EXPECT_EQ(checked(), (QStringList{"1", "3"}));
    EXPECT_EQ(rows.State(lookup)->LookupKeys, QStringList{"7"});
    EXPECT_TRUE(rows.State(lookup)->LookupLocked);
    EXPECT_EQ(rows.State(free)->LookupCodes, QStringList{"A1"});

    // The user's choices.
    rows.Values()->Edit();
    Value(global)->SetAsFloat(5);
    rows.Values()->Post();
    // Index 5 is "Is Null" for a number, just as index 9 is for the string row below. Both give
    // clearing a null test to undo.
    rows.SetOperator(global, 5);
    // Choosing yes also writes true into the row's value field, as the next line checks.
    rows.SetOperator(flag, 1);
    EXPECT_TRUE(Value(flag)->AsBoolean());
    rows.SetOperator(text, 9);
    rows.State(checks)->CheckList->First();
    rows.State(free)->LookupKeys = {QStringLiteral("3")};
    rows.State(ref)->LookupKeys = {QStringLiteral("4")};
    rows.State(text)->ActiveFilterDown = true;

    ControlsLog log;
    rows.Controls = &log;
    // The second pass works on rows the first has already cleared. The order matters for the check
    // list, which must still have its defaults after the first pass and lose them in the second.
    for (bool applyingSet : {false, true}) {
        SCOPED_TRACE(applyingSet);
        // Emptied so that each pass is judged by its own calls alone.
        log.calls.clear();
        rows.ClearFilterRows(applyingSet);
        EXPECT_TRUE(Value(global)->IsNull());
        EXPECT_TRUE(Value(flag)->IsNull());
        // Null tests go back to the default operator, booleans to All values.
        EXPECT_EQ(rows.State(global)->Operator, 2);
        EXPECT_EQ(rows.State(flag)->Operator, 0);
        EXPECT_EQ(rows.State(text)->Operator, 2);
        EXPECT_FALSE(rows.State(text)->ActiveFilterDown);
        // A plain clear brings back the default ticks 1 and 3, while clearing in order to apply a
        // set leaves nothing ticked.
        EXPECT_EQ(checked(), applyingSet ? QStringList() : (QStringList{"1", "3"}));
        // A locked lookup keeps its default keys; the others are emptied.
        EXPECT_EQ(rows.State(lookup)->LookupKeys, QStringList{"7"});
        EXPECT_TRUE(rows.State(free)->LookupKeys.isEmpty());
        EXPECT_TRUE(rows.State(ref)->LookupKeys.isEmpty());
        EXPECT_TRUE(log.calls.contains(QStringLiteral("op %1=2").arg(text)));
        EXPECT_TRUE(log.calls.contains(QStringLiteral("checks %1").arg(checks)));
        EXPECT_TRUE(log.calls.contains(QStringLiteral("lookup %1").arg(free)));
        // These three calls concern the form as a whole and must come last, in this order, after
        // the calls for single rows.
        EXPECT_EQ(log.calls.mid(log.calls.size() - 3), (QStringList{"composed", "manual", "run parameters"}));
        // The hidden row has no operator of its own to reset.
        EXPECT_FALSE(log.calls.contains(QStringLiteral("op %1=2").arg(shared)));
    }
    // The log is a local of this test while rows belongs to the fixture and outlives it, so the
    // pointer is dropped before the log goes away.
    rows.Controls = nullptr;
}

TEST_F(FilterRowsTest, TheInputOrderAndTheDescriptionRule)
{
    QTemporaryDir dir;
    TIniFileFake ini(dir.path() + QStringLiteral("/REP.cfg"));
    ini.WriteInteger(QStringLiteral("APPEARANCE"), QStringLiteral("GROUPS"), 1);
    // The part of the key up to the underscore is removed, so "0_12" with the value 1 is returned
    // as "12=1". The entries keep the order in which they were written.
    ini.WriteString(QStringLiteral("INPUTORDER"), QStringLiteral("0_12"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("INPUTORDER"), QStringLiteral("1_7"), QStringLiteral("0"));
    // The file has no entry for columns, so this value must survive the reading, whereas GROUPS=1
    // switches ShowGroups on.
    header->RunOptions.ShowColumns = true;
    EXPECT_EQ(rows.ReadInputOrder(ini), (QStringList{"12=1", "7=0"}));
    EXPECT_TRUE(header->RunOptions.ShowGroups);
    EXPECT_TRUE(header->RunOptions.ShowColumns);
    // Only the first prefix of a name is cut, so A_B_C becomes B_C. An underscore in the value, as
    // in X=a_b, is left alone.
    EXPECT_EQ(StripNamePrefixes({"A_B_C=1", "PLAIN=2", "X=a_b"}), (QStringList{"B_C=1", "PLAIN=2", "X=a_b"}));

    const int shown = Row(QStringLiteral("F"), {{"NAME", "S"}, {"SHOW", true}});
    const int quiet = Row(QStringLiteral("F"), {{"NAME", "S"}});
    At(shown);
    EXPECT_TRUE(rows.ShowsInDescription());
    // The quiet row stays current to the end of the test, so the later checks show what makes a
    // row without SHOW appear all the same.
    At(quiet);
    EXPECT_FALSE(rows.ShowsInDescription());
    header->RunContext = 2;
    EXPECT_TRUE(rows.ShowsInDescription());
    // Set back to 0 so that the last check depends on PreparingDisplay alone.
    header->RunContext = 0;
    rows.PreparingDisplay = true;
    EXPECT_TRUE(rows.ShowsInDescription());
}

} // namespace test_filterrows_cpp
