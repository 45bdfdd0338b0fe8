// Report expressions, their functions and calc procedures, compiled and run
// the way the report generator does it (a fake generator here).
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/expr/rptfuncs.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_rptexpr_cpp {

// Rows (GRP, X, K, N "Patient name", D, B): groups 1 and 2 under the whole
// report (-1).
void makeSource(TClientDataSet &src)
{
    src.FieldDefs().Add(QStringLiteral("GRP"), ftInteger);
    src.FieldDefs().Add(QStringLiteral("X"), ftFloat);
    src.FieldDefs().Add(QStringLiteral("K"), ftString, 10);
    // The size 20 shows up later as a compiled length: LOWERCASE([Patient name]) has length 20,
    // and adding '!' makes it 21.
    src.FieldDefs().Add(QStringLiteral("N"), ftString, 20);
    src.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
    src.FieldDefs().Add(QStringLiteral("B"), ftBoolean);
    src.CreateDataSet();
    // Expressions name this column [Patient name], because the generator below looks fields up by
    // display name, while GetFieldValue and the field-text hook still see the field name N.
    src.FieldByName(QStringLiteral("N"))->SetDisplayLabel(QStringLiteral("Patient name"));
    // A leap day with six different parts, so a date or time function that picks the wrong part
    // cannot give the expected number by chance.
    const double d = EncodeDateTime(2024, 2, 29, 13, 45, 59, 0);
    // X adds up to 4 in group 1 and 10 in group 2, 14 in all. K repeats inside group 1, which is
    // what lets a keyed sum be told from a plain one.
    src.AppendRecord({1, 1.5, QStringLiteral("a"), QStringLiteral("Smith"), d, true});
    src.AppendRecord({1, 2.5, QStringLiteral("a"), QStringLiteral("Jones"), d, false});
    src.AppendRecord({2, 10.0, QStringLiteral("b"), QStringLiteral("Brown"), d, true});
    // Appending moves the cursor, so go back to Smith's row: tests that evaluate without a run
    // read this row (X = 1.5, K = a).
    src.First();
}

// Answers the questions an expression asks of the report, with canned values, and notes the calls
// so that a test can check them. It keeps a plain pointer to the source and does not own it, so
// the data set must outlive it.
class TFakeGenerator : public IRptGenerator
{
public:
    explicit TFakeGenerator(TClientDataSet *source) : src(source)
    {
        // A name has to be in one of these two lists to be taken as a report function. MYFUNC and
        // RAWF are in different lists, yet both end up in GetFunctionValue.
        userFunctions.Add(QStringLiteral("MYFUNC"));
        rawFunctions.Add(QStringLiteral("RAWF"));
    }
    bool GetFieldValue(TDataSet *, TField *f, QVariant &value) override
    {
        // overriddenField starts out empty and so matches no named field. Returning false sends
        // the expression on to its next way of reading the field.
        if (f->FieldName() != overriddenField)
            return false;
        value = QStringLiteral("from the event");
        return true;
    }
    // Whatever the group, the ancestor is -1, the id under which TRun::run accumulates the whole
    // report.
    int GetAncestorGroupId(int, int) override { return -1; }
    TDataSet *SourceDataSet() const override { return src; }
    TField *FindSourceField(const QString &name) override { return FindFieldByDisplayName(src, name); }
    bool FindVirtualField(const QString &name, TVirtualFieldInfo &info) override
    {
        if (name.compare(QLatin1String("Double X"), Qt::CaseInsensitive) != 0)
            return false;
        // The getter reads the row that is current when it is called, not the one at lookup, so
        // MAX([Double X]) follows the cursor: 2 * 2.5 = 5 in group 1 and 20 in group 2. It
        // captures this, so the generator must outlive the compiled expression.
        info.Getter = [this] { return src->FieldByName(QStringLiteral("X"))->AsFloat() * 2; };
        info.Kind = ekNumeric;
        info.DisplayName = QStringLiteral("Double X");
        return true;
    }
    bool GetFunctionValue(TDataSet *ds, const QString &name, double &result, const QString &argText) override
    {
        // The suffix appears when the call comes with another data set. A test that finds the
        // exact entry "MYFUNC|a, 2" has therefore checked the data set as well.
        functionCalls << name + u'|' + argText + (ds == src ? QString() : QStringLiteral("|other data set"));
        // A constant makes totals count calls: three rows give 21 for the report, 14 for group 1
        // and 7 for group 2.
        result = 7;
        return true;
    }
    bool GetMacroValue(const QString &name, QString &text) override
    {
        // Keys of macros must be in upper case, as the name is raised before the lookup. An
        // unknown name still returns true, with an empty text, and that is the case MacroNotFound
        // gets reported for.
        text = macros.value(name.toUpper());
        return true;
    }
    void MacroNotFound(const QString &name) override { notFound << name; }
    const TStrings *UserFunction() const override { return &userFunctions; }
    const TStrings *UserFunction2() const override { return &rawFunctions; }

    TClientDataSet *src;
    QString overriddenField;
    QMap<QString, QString> macros;
    QStringList notFound, functionCalls;
    TStringList userFunctions, rawFunctions;
};

// A report run: expressions compiled over the source, accumulated per group.
class TRun
{
public:
    TRun() { makeSource(src); }
    TRptExpr *compile(const QString &text, bool subtotalOnly = false)
    {
        // The settings go in before SetText because SetText does the compiling and needs the data
        // set, the usage list and the subtotal rule at that point.
        auto e = std::make_unique<TRptExpr>(&acc);
        e->SubtotalOnly = subtotalOnly;
        e->UsedFields = &used;
        e->SetDataSet(&src);
        // Stored before SetText, so that an expression whose compile throws stays reachable
        // through exprs.back() and its leftovers can be checked. The returned pointer stays good
        // when the vector grows, since the objects live on the heap.
        exprs.push_back(std::move(e));
        exprs.back()->SetText(text);
        return exprs.back().get();
    }
    void run()
    {
        // The aggregates in use are gathered and the table is built from them before any row is
        // read, so expressions with aggregates must be compiled before run().
        acc.UpdateUsedAggregates();
        acc.BuildTable();
        acc.SetAccumulating(true);
        for (src.First(); !src.Eof(); src.Next()) {
            // A row is accumulated twice, once for the whole report and once for its own group.
            // The row with X = 2.5 thus adds to both the 14 of group -1 and the 4 of group 1.
            for (int group : {-1, src.FieldByName(QStringLiteral("GRP"))->AsInteger()}) {
                acc.SelectRecord(group);
                for (auto &e : exprs)
                    e->AccFields().AccumulateAll();
            }
        }
        // From here on, evaluating reads totals instead of adding to them. The source is left at
        // its end, so a test that wants a current row must call First() again.
        acc.SetAccumulating(false);
    }
    QVariant value(TRptExpr *e, int group)
    {
        // The accumulator holds one selected group at a time; without this step the expression
        // would give the totals of whichever group was selected last.
        acc.SelectRecord(group);
        return e->Evaluate();
    }
    int flagsOf(const QString &name) const
    {
        int i = 0;
        // Names are looked up in upper case. -1 means the field was not recorded at all, which no
        // combination of usage flags gives.
        return used.Find(name.toUpper(), i) ? used.GetFlags(i) : -1;
    }

    // The order of these members matters: gen takes the address of src, and acc that of gen, so
    // they are built in this order and destroyed in reverse.
    TClientDataSet src;
    TFakeGenerator gen{&src};
    TAccumulator acc{&gen};
    TUsedFieldList used;
    std::vector<std::unique_ptr<TRptExpr>> exprs; // freed before the accumulator
};

// Runs f and gives "Class: message" for an Exception, or an empty text when nothing was thrown.
// Having the class in the text lets one comparison check both type and wording. Exceptions of
// other types pass through and fail the test.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    return QString();
}

// Keeps the locale's separators of a test: the clean-up returned puts
// them back.
auto keepSeparators()
{
    // The lambda holds a copy of the settings taken now. The caller must keep the returned object
    // in a local variable: if it is dropped, the settings are put back at once, before the test
    // has changed them.
    return OnScopeExit([saved = FormatSettings()] { FormatSettings() = saved; });
}

TEST(ReportFunctions, ValuesKindsAndLengths)
{
    const auto keep = keepSeparators();
    // Fixed separators keep expected texts such as 3.14 and 29.02.2024 independent of the
    // machine's locale.
    FormatSettings().DecimalSeparator = u'.';
    FormatSettings().DateSeparator = u'.';
    TClientDataSet src;
    makeSource(src);
    const struct {
        const char *text;
        // A start below 1 in SUBSTR counts as 1 without shortening the result: (0, 2) and (-3, 2)
        // both give "ab". STRTOINT trims blanks but gives 0 for '12a' instead of the leading 12.
        // DATESTR drops the time, so 13:45 prints as 00:00, and a format that is not text falls
        // back to the default one.
        QVariant value;
        // The length is the room a result may need, not its actual size. IF takes its longer
        // branch, so 'a' against 'bcd' gives 3 even when 'a' is returned. SUBSTR takes a literal
        // count as it stands (10 for a two-letter result) and 256 when the count comes from a
        // field. Numeric results have 0.
        int kind, length;
    } cases[] = {
        {"IF(X > 1, 'a', 'bcd')", QStringLiteral("a"), ekString, 3},
        {"IF(X > 2, 1, 2)", 2.0, ekNumeric, 0},
        {"IF(B, 'yes', 'no')", QStringLiteral("yes"), ekString, 3},
        {"YEAR(D)", 2024, ekNumeric, 0},
        {"MONTH(D)", 2, ekNumeric, 0},
        {"DAY(D)", 29, ekNumeric, 0},
        {"HOUR(D)", 13, ekNumeric, 0},
        {"MINUTE(D)", 45, ekNumeric, 0},
        {"SECOND(D)", 59, ekNumeric, 0},
        {"YEAR(1E300)", 0, ekNumeric, 0},
        {"SUBSTR('abcdef', 2, 3)", QStringLiteral("bcd"), ekString, 3},
        {"SUBSTR('abcdef', 0, 2)", QStringLiteral("ab"), ekString, 2},
        {"SUBSTR('abcdef', -3, 2)", QStringLiteral("ab"), ekString, 2},
        {"SUBSTR('abc', 2, 10)", QStringLiteral("bc"), ekString, 10},
        {"SUBSTR('abc', 5, 1)", QString(), ekString, 1},
        {"SUBSTR([Patient name], 1, X)", QStringLiteral("Sm"), ekString, 256},
        {"UPPERCASE('Щука b')", QStringLiteral("ЩУКА B"), ekString, 6},
        {"LOWERCASE([Patient name])", QStringLiteral("smith"), ekString, 20},
        {"INTTOSTR(42)", QStringLiteral("42"), ekString, 30},
        {"INTTOSTR(-7, 'extra')", QStringLiteral("-7"), ekString, 30},
        {"STRTOINT('12a')", 0, ekNumeric, 0},
        {"STRTOINT(' -12 ')", -12, ekNumeric, 0},
        {"FLOATTOSTR(3.14159)", QStringLiteral("3.14"), ekString, 30},
        {"FLOATTOSTR(3.14159, '0.000')", QStringLiteral("3.142"), ekString, 30},
        {"DATESTR(D)", QStringLiteral("29.02.2024"), ekString, 30},
        {"DATESTR(D, 'yyyy-mm-dd hh:nn')", QStringLiteral("2024-02-29 00:00"), ekString, 30},
        {"DATESTR(D, 5)", QStringLiteral("29.02.2024"), ekString, 30},
        {"NUMERICNULL()", QVariant(), ekNumeric, 0},
        {"NUMERICNULL(1, 'a')", QVariant(), ekNumeric, 0},
        {"[Patient name] + '!'", QStringLiteral("Smith!"), ekString, 21},
        {"1.5 * 2", 3.0, ekNumeric, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TRptExpr e;
        e.SetDataSet(&src);
        e.SetText(QString::fromUtf8(c.text));
        const QVariant v = e.Evaluate();
        // NUMERICNULL lands here. The empty SUBSTR result does not: in Qt 6 a variant holding a
        // null QString is not itself null, so that row is compared as text.
        if (c.value.isNull())
            EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
        else if (c.value.typeId() == QMetaType::QString)
            EXPECT_EQ(v.toString(), c.value.toString());
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), c.value.toDouble());
        // Kind and length belong to the expression and not to the value: NUMERICNULL() gives null
        // and is still numeric.
        EXPECT_EQ(e.GetKind(), c.kind);
        EXPECT_EQ(e.GetLength(), c.length);
    }
}

TEST(ReportFunctions, LocaleDecimalSeparator)
{
    const auto keep = keepSeparators();
    FormatSettings().DecimalSeparator = u',';
    TRptExpr e;
    // Numbers inside an expression keep the point whatever the locale; the comma appears in the
    // formatted result alone. The sum is 3.14159, cut to the default two decimals.
    e.SetText(QStringLiteral("FLOATTOSTR(1.5 + 1.64159)"));
    EXPECT_EQ(e.Evaluate().toString(), QStringLiteral("3,14"));
    // Both the point and the comma are read as decimal separators, whichever of them the locale
    // uses, and a text that is no number gives 0 instead of an error.
    EXPECT_DOUBLE_EQ(StrToFloatLenient(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatLenient(QStringLiteral("1,5")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatLenient(QStringLiteral("x")), 0);
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(StrToFloatLenient(QStringLiteral("2,25")), 2.25);
}

// Argument errors: the function's class with message 26 alone; a call that
// does not parse: message 24 made a heading with the expression.
TEST(ReportFunctions, ArgumentAndCompileErrors)
{
    const QString m26 = GetExprMessage(26);
    // The rows cover wrong counts and wrong kinds. IF needs a logical condition, so the number 1
    // is refused, and both its branches must be of one kind.
    const struct {
        const char *text, *error;
    } cases[] = {
        {"IF(1 = 1, 'a', 2)", "ECJException"},
        {"IF(1, 2, 3)", "ECJException"},
        {"IF(1 = 1, 2)", "ECJException"},
        {"YEAR('x')", "EDATEFuncException"},
        {"DAY(1, 2)", "EDATEFuncException"},
        {"SECOND()", "ETIMEFuncexception"},
        {"SUBSTR('a', 1)", "ESTRFuncException"},
        {"UPPERCASE(1)", "ESTRFuncException"},
        {"INTTOSTR('a')", "ESTRFuncException"},
        {"STRTOINT(1)", "ESTRFuncException"},
        {"FLOATTOSTR()", "ESTRFuncException"},
        {"DATESTR(1, 'a', 'b')", "ESTRFuncException"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TRptExpr e;
        // The error comes out of SetText, so a bad argument list is refused at compile time,
        // before any row is evaluated.
        EXPECT_EQ(errorOf([&] { e.SetText(QString::fromLatin1(c.text)); }),
                  QString::fromLatin1(c.error) + QStringLiteral(": ") + m26);
    }
    TRptExpr e;
    EXPECT_EQ(errorOf([&] { e.SetText(QStringLiteral("1 + * 2")); }),
              QStringLiteral("EParseException: Expression manquante ou incorrecte: \"1 + * 2\".\n"
                             "Formule incorrecte '*'."));
    // An empty expression is null.
    e.SetText(QString());
    // The same object has just failed to compile "1 + * 2", so this also shows that a failure does
    // not stick to the next text.
    EXPECT_TRUE(e.Evaluate().isNull());
    EXPECT_EQ(e.GetKind(), ekNumeric);
    EXPECT_EQ(e.State(), TRptExpr::esEmpty);
}

TEST(ReportExpressions, TotalsPerGroupAndFieldReads)
{
    TRun r;
    const struct {
        const char *text;
        // Expected values for groups -1, 1 and 2. The third argument of SUM is a key whose repeats
        // are skipped: in group 1 the second 'a' row is left out, giving 1.5, and the report gets
        // 1.5 + 10 = 11.5. The report's AVG is taken over rows, 14 / 3, and not over the group
        // averages 2 and 10.
        QVariant total, g1, g2;
    } cases[] = {
        {"SUM(X)", 14.0, 4.0, 10.0},
        {"AVG(X)", 14.0 / 3, 2.0, 10.0},
        {"SUM(1)", 3.0, 2.0, 1.0},
        {"SUM(X + 1)", 17.0, 6.0, 11.0},
        {"SUM(X, 0, K)", 11.5, 1.5, 10.0},
        {"SUM(COUNT(X))", 3.0, 2.0, 1.0},
        {"MAX([Double X])", 20.0, 5.0, 20.0},
        {"SUM(STRTOINT('5'))", 15.0, 10.0, 5.0},
        {"SUM(X) / COUNT()", 14.0 / 3, 2.0, 10.0},
        {"%TOTAL% * 2", 28.0, 8.0, 20.0},
        {"SUM(MYFUNC(a, 2))", 21.0, 14.0, 7.0},
    };
    // Has to be there before the compile, which expands the macro: %TOTAL% * 2 becomes an
    // aggregate expression worth 28 for the report.
    r.gen.macros.insert(QStringLiteral("TOTAL"), QStringLiteral("SUM(X)"));
    std::vector<TRptExpr *> exprs;
    for (const auto &c : cases)
        exprs.push_back(r.compile(QString::fromUtf8(c.text)));
    // One pass over the source serves all the expressions, so this also checks that their
    // accumulated values do not mix.
    r.run();
    for (size_t i = 0; i < exprs.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(exprs[i]->State(), TRptExpr::esAggregate);
        EXPECT_NEAR(r.value(exprs[i], -1).toDouble(), c.total.toDouble(), 1e-9);
        EXPECT_NEAR(r.value(exprs[i], 1).toDouble(), c.g1.toDouble(), 1e-9);
        EXPECT_NEAR(r.value(exprs[i], 2).toDouble(), c.g2.toDouble(), 1e-9);
    }
    // The function gets its argument text as written: a is no field of the source, and it is
    // neither looked up nor refused.
    EXPECT_TRUE(r.gen.functionCalls.contains(QStringLiteral("MYFUNC|a, 2")));

    // Detail cells read the current row: through the generator's event, the
    // field-text hook, else the field.
    r.src.First();
    // These two are compiled after the run, which works because they hold no aggregates and need
    // nothing accumulated.
    TRptExpr *k = r.compile(QStringLiteral("K + [Patient name]"));
    TRptExpr *raw = r.compile(QStringLiteral("RAWF(some text) + MYFUNC(1, 2)"));
    EXPECT_EQ(k->Evaluate().toString(), QStringLiteral("aSmith"));
    EXPECT_EQ(raw->Evaluate().toDouble(), 14.0);
    r.gen.overriddenField = QStringLiteral("K");
    EXPECT_EQ(k->Evaluate().toString(), QStringLiteral("from the eventSmith"));
    // For K the hook would give an empty text, but the result below still has "from the event" in
    // it: the event is asked first, and the hook only where the event declines.
    GeneratorFieldTextHook() = [](TDataSet *, TField *f, QString &text) {
        text = f->FieldName() == QLatin1String("N") ? QStringLiteral("(hidden)") : QString();
        return true;
    };
    EXPECT_EQ(k->Evaluate().toString(), QStringLiteral("from the event(hidden)"));
    // The hook is global and would otherwise change how fields read in the tests that follow.
    GeneratorFieldTextHook() = nullptr;
}

TEST(ReportExpressions, UsageFlags)
{
    const struct {
        const char *text;
        // The name as the expression writes it, so the column N is recorded as "Patient name".
        const char *field;
        int flags;
    } cases[] = {
        {"SUM(X)", "X", fuAggregated},
        {"SUM(X, 0, K)", "K", fuKey},
        {"UPPERCASE(K)", "K", fuInFunction},
        {"X", "X", fuDirect},
        {"X + SUM(X)", "X", fuDirect | fuAggregated},
        {"IF(B, [Patient name], '')", "Patient name", fuInFunction},
        {"IF(B, 1, 2)", "B", fuInFunction},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A new run for each case, because the usage list is shared by the expressions of a run
        // and would carry flags over from earlier cases.
        TRun r;
        TRptExpr *e = r.compile(QString::fromUtf8(c.text));
        EXPECT_EQ(r.flagsOf(QString::fromUtf8(c.field)), c.flags);
        int nodeFlags = 0;
        for (int i = 0; i < e->FieldNodes().Count(); ++i)
            nodeFlags |= e->FieldNodes().Flags(i);
        // A field inside an aggregate adds no flag to the field nodes. X + SUM(X) is recorded as
        // direct and aggregated, but its nodes show the direct use alone.
        EXPECT_EQ(nodeFlags, c.flags & ~fuAggregated) << "field nodes";
    }
    // A plain field of an expression with an aggregate is bound later, by
    // the flags the generator asks for.
    TRun r;
    TRptExpr *e = r.compile(QStringLiteral("X + SUM(X)"));
    // The one node is the plain X. This has to be an ASSERT, since the lines below read item 0.
    ASSERT_EQ(e->FieldNodes().Count(), 1);
    EXPECT_EQ(e->FieldNodes().Items(0)->Field, nullptr);
    // The flag passed matches the node's own use, fuDirect, and so this node gets its field.
    e->FieldNodes().BindFieldNodes(&r.src, fuDirect);
    EXPECT_EQ(e->FieldNodes().Items(0)->Field, r.src.FieldByName(QStringLiteral("X")));
}

TEST(ReportExpressions, AggregateRulesAndMacros)
{
    const auto m = [](int n, const QVariantList &args = {}) {
        return QStringLiteral("EParseException: ") + FormatExprMessage(n, args);
    };
    // Message 21 refuses an aggregate inside SUM or MAX, also when buried in arithmetic. 22 names
    // what could not be used as a number or found as a field. 23 applies when subtotal is set: a
    // plain field, real or virtual, is refused next to or without an aggregate, while a field
    // inside a function such as UPPERCASE(K) is accepted.
    const struct {
        const char *text;
        bool subtotal;
        QString error;
    } cases[] = {
        {"SUM(SUM(X))", false, m(21)},
        {"MAX(1 + AVG(X))", false, m(21)},
        {"SUM('a')", false, m(22, {QStringLiteral("a")})},
        {"SUM(abc)", false, m(22, {QStringLiteral("abc")})},
        {"[No such field]", false, m(22, {QStringLiteral("No such field")})},
        {"X", true, m(23)},
        {"[Double X] + SUM(X)", true, m(23)},
        {"SUM(X) + 1", true, QString()},
        {"UPPERCASE(K)", true, QString()},
        {"%LOOP%", false, QStringLiteral("EParseException: The macro %LOOP% refers to itself")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TRun r;
        // Harmless to the other cases, as a macro's text matters once an expression names it.
        // Expansion must notice the loop, or it would never end.
        r.gen.macros.insert(QStringLiteral("LOOP"), QStringLiteral("1 + %LOOP%"));
        EXPECT_EQ(errorOf([&] { r.compile(QString::fromUtf8(c.text), c.subtotal); }), c.error);
        // A failed compile leaves no nodes behind.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(r.exprs.back()->AccFields().Count(), 0);
            EXPECT_EQ(r.exprs.back()->FieldNodes().Count(), 0);
            EXPECT_EQ(r.exprs.back()->Parser().NodeCount(), 0);
        }
    }
    // A macro without text leaves no node and is reported.
    TRun r;
    TRptExpr *e = r.compile(QStringLiteral("%MISSING%"));
    EXPECT_TRUE(e->Evaluate().isNull());
    // Comparing the whole list checks that the name is reported exactly once, without its percent
    // signs.
    EXPECT_EQ(r.gen.notFound, QStringList{QStringLiteral("MISSING")});
}

// Calc procedures live in a registry that outlasts a test, so the fixture clears the names its
// tests use. It also owns the list that the registered procedures write to.
class CalcProcedures : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Not every test registers all three names, so unregistering an unknown one has to be
        // harmless.
        for (const char *n : {"CALC", "CALC2", "FAIL"})
            UnregisterCalcProcedure(QString::fromLatin1(n));
    }
    // A procedure that records its parameters and answers "name:params".
    static TCalcProcedure recorder(const QString &name, QStringList *seen)
    {
        // The name is copied but seen is a bare pointer, so the procedure must be unregistered
        // before the list goes away; TearDown sees to that.
        return [name, seen](TFunctionParams &p, const QString &, QString &result, QVariant &value) {
            QStringList args;
            for (int i = 0; i < p.Params->Count(); ++i)
                args << p.Params->Get(i);
            // With Flags at 1, as in a call from a report expression, the arguments come through
            // ArgGetter. Otherwise they are the split texts in Params.
            if (p.Flags == 1) {
                // Asks for three arguments however many were given. For a call with two, the third
                // stays empty and null and is recorded as "=null".
                for (int i = 0; i < 3; ++i) {
                    QString text;
                    QVariant v;
                    p.ArgGetter(i, text, v);
                    args << text + u'=' + (v.isNull() ? QStringLiteral("null") : v.toString());
                }
            }
            *seen << name + u':' + args.join(u'|');
            result = seen->last();
            value = result;
            return true;
        };
    }
    QStringList seen;
    // Does nothing, but has to be present: a call with an empty getter is answered with an error
    // text, as the end of the first test shows.
    const TCalcArgGetter getter = [](int, QString &, QVariant &) {};
};

TEST_F(CalcProcedures, FoundByExactNameSplitAndErrors)
{
    EXPECT_FALSE(IsCalcProcedureName(QStringLiteral("CALC")));
    QString call = QStringLiteral("CALC(1)"), result;
    QVariant value;
    EXPECT_FALSE(RunCalcProcedure(call, result, value, 0, getter, nullptr));

    RegisterCalcProcedure(QStringLiteral("CALC"), recorder(QStringLiteral("CALC"), &seen));
    RegisterCalcProcedure(QStringLiteral("CALC2"), recorder(QStringLiteral("CALC2"), &seen));
    // Two kinds of failure: an ECalcProcedureError becomes the text of the result, while any other
    // exception, such as the EConvertError here, must reach the caller.
    RegisterCalcProcedure(QStringLiteral("FAIL"), [](TFunctionParams &p, const QString &, QString &, QVariant &) -> bool {
        if (p.Params->Count() == 0)
            throw EConvertError(QStringLiteral("not handled"));
        throw ECalcProcedureError(QStringLiteral("boom"));
    });
    EXPECT_TRUE(IsCalcProcedureName(QStringLiteral("calc2")));
    // Names are compared without regard to case, so "calc" clashes with CALC and its empty
    // procedure is not stored.
    EXPECT_EQ(errorOf([&] { RegisterCalcProcedure(QStringLiteral("calc"), {}); }),
              QStringLiteral("ECalcProcedureError: функция \"calc\" уже была зарегистрирована"));

    const struct {
        const char *call;
        bool handled;
        // Both ; and blanks separate parameters. Quotes protect a blank and are removed;
        // parentheses do not protect a ;, so (1;2) becomes "(1" and "2)". The call ends at the
        // matching bracket, so " tail" is ignored. A known name with a malformed call counts as
        // handled and gives an error text.
        const char *result;
    } cases[] = {
        {"CALC(a;b c)", true, "CALC:a|b|c"},
        {"calc2(Mixed;\"x y\";(1;2))", true, "CALC2:Mixed|x y|(1|2)"},
        {" CALC ( f(g(1)) ; 2 ) tail", true, "CALC:f(g(1))|2"},
        {"CALCX(1)", false, ""},
        {"CAL(1)", false, ""},
        {"CALC", true, "[CALC]: \"неверное выражение\""},
        {"CALC(1", true, "[CALC(1]: \"неверное выражение\""},
        {"FAIL(1)", true, "[FAIL(1)]: \"boom\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        QString text = QString::fromUtf8(c.call), out;
        QVariant v;
        EXPECT_EQ(RunCalcProcedure(text, out, v, 0, getter, nullptr), c.handled);
        EXPECT_EQ(out, QString::fromUtf8(c.result));
        if (c.handled) {
            // The text and the variant must agree for error texts as well as for normal answers.
            EXPECT_EQ(v.toString(), out);
        }
    }
    call = QStringLiteral("CALC(1)");
    EXPECT_TRUE(RunCalcProcedure(call, result, value, 0, {}, nullptr));
    EXPECT_EQ(result, QStringLiteral("[CALC(1)]: \"Not assigned default calc procedure\""));
    call = QStringLiteral("FAIL()");
    EXPECT_THROW(RunCalcProcedure(call, result, value, 0, getter, nullptr), EConvertError);
}

TEST_F(CalcProcedures, CalledFromReportExpressions)
{
    TClientDataSet src;
    makeSource(src);
    TRptExpr e;
    e.SetDataSet(&src);
    // Not registered: CALC(...) is no call.
    EXPECT_FALSE(errorOf([&] { e.SetText(QStringLiteral("CALC(X, 'b')")); }).isEmpty());

    RegisterCalcProcedure(QStringLiteral("Calc"), recorder(QStringLiteral("CALC"), &seen));
    TRptExpr e2;
    e2.SetDataSet(&src);
    e2.SetText(QStringLiteral("CALC(X, 'b')"));
    // Read before the first Evaluate, so kind and length do not depend on what the procedure
    // answers.
    EXPECT_EQ(e2.GetKind(), ekString);
    EXPECT_EQ(e2.GetLength(), 255);
    // A field argument arrives as its name with its value from the current row, X=1.5, and a
    // literal as its text without the quotes.
    EXPECT_EQ(e2.Evaluate().toString(), QStringLiteral("CALC:X=1.5|b=b|=null"));
    // Registered as "Calc" and removed as "calc". The compiled expression does not hold on to the
    // procedure, so its next evaluation gives null.
    UnregisterCalcProcedure(QStringLiteral("calc"));
    EXPECT_TRUE(e2.Evaluate().isNull()); // no longer handled
}

} // namespace test_rptexpr_cpp

namespace test_rptexpr_cpp {

// Format texts come from report definitions: odd ones give a text (or the
// empty text on an error), never a crash or a read past the value.
TEST(ReportFunctions, OddFormatTexts)
{
    // Taken literally, the first format asks for 309 integer digits of 1E308, 102 separators, the
    // point and 400 decimals: 812 characters.
    const QString zeros(400, u'0');
    const struct {
        QString text;
        // Percent sequences are plain text here and come out as written. Values out of range give
        // the empty text from DATESTR and INTTOSTR, but 0 from STRTOINT.
        const char *value; // none: any text
    } cases[] = {
        {QStringLiteral("FLOATTOSTR(1E308, '#,##0.") + zeros + QStringLiteral("')"), nullptr},
        {QStringLiteral("FLOATTOSTR(-1E-308, '") + zeros + QStringLiteral("E+00')"), nullptr},
        {QStringLiteral("FLOATTOSTR(12.5, '%s%d%n;;;\"')"), "%s%d%n"},
        {QStringLiteral("FLOATTOSTR(0, '')"), "0"},
        {QStringLiteral("DATESTR(1E300, 'yyyy')"), ""},
        {QStringLiteral("DATESTR(45000, '%s %d \"") + zeros + QStringLiteral("')"), nullptr},
        {QStringLiteral("DATESTR(-1E20)"), ""},
        {QStringLiteral("INTTOSTR(1E300)"), ""},
        {QStringLiteral("STRTOINT('99999999999999999999999')"), "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        TRptExpr e;
        // Odd formats must still compile; what they lead to is decided in Evaluate, where no
        // exception may escape.
        e.SetText(c.text);
        QVariant v;
        EXPECT_NO_THROW(v = e.Evaluate());
        if (c.value) {
            EXPECT_EQ(v.toString(), QString::fromLatin1(c.value));
        }
    }
}

} // namespace test_rptexpr_cpp
