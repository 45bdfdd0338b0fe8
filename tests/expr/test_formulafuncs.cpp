// The built-in formula functions through the executor.
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/formulafuncs.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "tests/dbkernel/patient_fixture.h"
#include "orv_lib/platform/data/dbclient.h"

#include "tests/support/qt_printers.h"
#include "tests/support/recording_dialog.h"

#include <gtest/gtest.h>

#include <limits>

namespace test_formulafuncs_cpp {

class Funcs : public ::testing::Test
{
protected:
    // The date is a leap day and its parts all differ, so a function that returns the wrong part
    // of it cannot pass by chance.
    void SetUp() override
    {
        cache.FieldDefs().Add(QStringLiteral("N"), ftFloat);
        cache.FieldDefs().Add(QStringLiteral("D"), ftDateTime);
        cache.CreateDataSet();
        cache.AppendRecord({7.0, EncodeDateTime(2024, 2, 29, 13, 45, 59, 0)});
        exec.Datasets().Add(&cache, QStringLiteral("Cache"));
    }
    // These three are process-wide settings that tests of this fixture change; a test mode left on
    // would silence dialogs and message errors in later tests.
    void TearDown() override
    {
        FormulaFunctionFactory() = nullptr;
        FormulaTestMode() = false;
        CurrentEditorState() = 0;
    }
    QVariant eval(const QString &text)
    {
        QVariant v;
        exec.Evaluate(text, v);
        return v;
    }
    // Class name and message in one text, empty when the formula raises nothing. Errors from
    // parsing and from evaluation both end up here.
    QString error(const QString &text)
    {
        try {
            eval(text);
        } catch (const Exception &e) {
            return e.ClassName() + QStringLiteral(": ") + e.Message();
        }
        return QString();
    }
    // Declared before exec, which is given its address, and so destroyed after it.
    TClientDataSet cache;
    TExprExecutor exec;
};

TEST(FormulaFunctionTable, IdsAndClasses)
{
    const QStringList &names = FormulaFunctionNameList();
    ASSERT_EQ(names.size(), FormulaFunctionCount);
    // Fixed points in the table. An entry inserted or removed between two of them shifts the later
    // ids and shows up here.
    const struct {
        int id;
        const char *name;
    } anchors[] = {{0, "IF"}, {19, "NUMTEXT"}, {56, "CURRENT_DATE_TIME"}, {92, "CDSToText"}, {113, "EXEC"},
                   {121, "SetValue"}, {138, "Return"}, {140, "LikeRegExpr"}, {141, "DeclareVars"},
                   {162, "RTPARAMExtFld"}, {167, "COALESCE"}, {180, "LC"}, {188, "CREATE_INVOICE_SQL"}};
    for (const auto &a : anchors) {
        EXPECT_EQ(names[a.id], QString::fromLatin1(a.name));
        // The id is the zero-based position in the list, and the lookup ignores case.
        EXPECT_EQ(FormulaFunctionId(QString::fromLatin1(a.name).toLower()), a.id);
    }
    QSet<QString> unique;
    for (const QString &n : names)
        unique.insert(n.toUpper());
    // As the lookup ignores case, two names that differ in case alone would hide one another.
    EXPECT_EQ(unique.size(), FormulaFunctionCount);
    EXPECT_EQ(FormulaFunctionId(QStringLiteral("NOSUCH")), -1);
    int dataSet = 0;
    // IsDataSetFunctionId counts from 1, unlike FormulaFunctionId. So 122 in the check below means
    // SetValue, which has id 121, and 142 means DeclareVars with id 141.
    for (int p = 1; p <= FormulaFunctionCount; ++p)
        dataSet += IsDataSetFunctionId(p);
    EXPECT_EQ(dataSet, 19);
    EXPECT_TRUE(IsDataSetFunctionId(122) && IsDataSetFunctionId(142) && !IsDataSetFunctionId(141));
    EXPECT_TRUE(IsClassFormulaFunction(QStringLiteral("substr")));
    // DATESTR is in the name table but has no class behind it; its node has to come from the
    // host's factory.
    EXPECT_FALSE(IsClassFormulaFunction(QStringLiteral("DATESTR")));
    EXPECT_EQ(FormulaFunctionNames().Count(), FormulaFunctionCount);
}

// The type of result also selects the comparison: texts and nulls exactly, the rest as numbers.
struct Case {
    const char *formula;
    QVariant result;
};

TEST_F(Funcs, ValuesByGroup)
{
    // A negative start in SUBSTR counts from the end, so -2 in 'abcdef' begins at "e"; -10 in
    // 'abc' is moved to the first character, and 0 gives an empty text. Rounding goes away from
    // zero at a half: 2.5 gives 3 and -2.5 gives -3. Values out of range give a neutral result
    // instead of an error: TRUNC(1e300) is 0, SQRT(-1) is 0, CHAR(-1) is empty. ASNUM and STRNUM
    // accept a decimal comma.
    const Case cases[] = {
        // IF: the chosen branch only; text constants adapt to a field's kind.
        {"IF(1 = 1, 'a', 2)", QStringLiteral("a")},
        {"IF(1 = 2, 'a', 2)", 2.0},
        {"IF(1 = 2, '5', [Cache.N])", 7.0},
        // dates and times
        {"YEAR([Cache.D])", 2024},
        {"MONTH([Cache.D])", 2},
        {"DAY([Cache.D])", 29},
        {"HOUR([Cache.D])", 13},
        {"MINUTE([Cache.D])", 45},
        {"SECOND([Cache.D])", 59},
        // texts
        {"SUBSTR('abcdef', -2, 2)", QStringLiteral("ef")},
        {"SUBSTR('abc', 0, 1)", QString()},
        {"SUBSTR('abc', 2, 10)", QStringLiteral("bc")},
        {"SUBSTR('abc', -10, 2)", QStringLiteral("ab")},
        {"UPPER('абв Abc')", QStringLiteral("АБВ ABC")},
        {"LOWER('ЁЖИК X')", QStringLiteral("ёжик x")},
        {"LEN('абвг')", 4},
        {"POS('c', 'abcabc')", 3},
        {"POS('z', 'abc')", 0},
        {"INSSTR('XY', 'abc', 2)", QStringLiteral("aXYbc")},
        {"INSSTR('XY', 'abc', 99)", QStringLiteral("abcXY")},
        {"NUMSTR(2.5)", QStringLiteral("2.5")},
        {"CHAR(65)", QStringLiteral("A")},
        {"CHAR(-1)", QString()},
        // numbers
        {"ROUND(2.5)", 3.0},
        {"ROUND(-2.5)", -3.0},
        {"ROUND(2.4)", 2.0},
        {"TRUNC(-2.7)", qint64(-2)},
        {"TRUNC(1e300)", 0},
        {"SQRT(9)", 3.0},
        {"SQRT(-1)", 0.0},
        {"DEGREE(2, 10)", 1024.0},
        {"DEGREE(0, 2)", 0.0},
        // nulls and conversions
        {"ISNULL('')", true},
        {"ISNULL(NULL)", true},
        {"ISNULL(0)", false},
        {"COALESCE(NULL, '', 'x')", QStringLiteral("x")},
        {"COALESCE(NULL)", QVariant()},
        {"ASSTRING(12)", QStringLiteral("12")},
        {"ASNUM('3,5')", 3.5},
        {"ASNUM('zz', 4)", 4.0},
        {"ASNUM('')", QVariant()},
        {"STRNUM('1,25')", 1.25},
        {"STRNUM('')", QVariant()},
        {"STRNUM('x1')", QVariant()},
        {"LikeRegExpr('Иванов', '^иван')", true},
        {"LikeRegExpr('abc', '(')", false},
        // host names without a class
        {"DATESTR(1)", 0.0},
    };
    for (const Case &c : cases) {
        QVariant v;
        // Caught for each case, so one failing formula is reported by its text and the others
        // still run.
        try {
            v = eval(QString::fromUtf8(c.formula));
        } catch (const Exception &e) {
            ADD_FAILURE() << c.formula << ": " << e.Message().toStdString();
            continue;
        }
        // An exact comparison keeps null and the empty text apart: ASNUM('') must be null, while
        // SUBSTR('abc', 0, 1) must be an empty text.
        if (c.result.typeId() == QMetaType::QString || !c.result.isValid())
            EXPECT_EQ(v, c.result) << c.formula;
        else
            EXPECT_DOUBLE_EQ(VariantToFloat(v), VariantToFloat(c.result)) << c.formula;
    }
}

TEST_F(Funcs, ArgumentErrorsAtParseTime)
{
    // Each function family raises its own exception class, and the text before the common message
    // is normally the function's name; the DEGREE case has none. Both a wrong number of arguments
    // and a wrong kind are covered, such as IF with a number as its condition.
    const struct {
        const char *formula;
        const char *error;
    } cases[] = {
        {"IF(1, 2, 3)", "ECJException: IF: "},
        {"IF(1 = 1, 2)", "ECJException: IF: "},
        {"YEAR('x')", "EDATEFuncException: YEAR: "},
        {"HOUR(1, 2)", "ETIMEFuncexception: HOUR: "},
        {"SUBSTR('a', 1)", "ESTRFuncException: SUBSTR: "},
        {"LEN(1)", "ESTRFuncException: LEN: "},
        {"DEGREE('a', 1)", "ESTRFuncException: "},
        {"COALESCE()", "ESTRFuncException: COALESCE: "},
        {"EDITORSTATE(1)", "ESTRFuncException: EDITORSTATE: "},
    };
    for (const auto &c : cases) {
        const QString e = error(QString::fromLatin1(c.formula));
        // Message 26 is the common ending, taken from the lookup so that the test does not depend
        // on its wording.
        EXPECT_EQ(e, QString::fromLatin1(c.error) + GetExprMessage(26)) << c.formula;
    }
}

TEST(FormulaFunctionLength, ConstantCountsOutsideAnIntAndTheirSums)
{
    // Through the parser alone, as the function classes see constants.
    TExprParser p;
    TStringList names;
    names.Add(QStringLiteral("SUBSTR"));
    p.UserFunctions = &names;
    // Builds the class node straight from the parsed arguments, without the executor and its
    // conversion of references, so that the constants arrive unchanged.
    p.OnUserFunction = [](TExprParser *ps, const QString &name) -> TExprNode * {
        TExprNodeList args;
        ps->ParseArguments(args);
        return CreateClassFormulaFunctionNode(ps, name, args);
    };
    // A field stands for the constant it names.
    p.OnField = [](TExprParser *ps, const QString &t) -> TExprNode * { return new TConstNode(ps, t.toDouble()); };
    // Length is the longest text the call can give, taken from a constant count. 2147483648 is one
    // more than an int holds and is capped at the largest int; 1e300 and a count that is no
    // constant give 256. Sums are held within the same bounds: two capped lengths stay at the
    // largest int, and two negative ones give 0.
    const struct {
        const char *formula;
        int length;
    } cases[] = {
        {"SUBSTR('abc', 1, 2)", 2},
        {"SUBSTR('abc', 1, 0)", 0},
        {"SUBSTR('abc', 1, -3)", 256}, // a negated constant is no constant
        {"SUBSTR('abc', 1, 2147483648)", std::numeric_limits<int>::max()},
        {"SUBSTR('abc', 1, 1e300)", 256},
        {"SUBSTR('abc', 1, 2147483648) + SUBSTR('abc', 1, 4294967295)", std::numeric_limits<int>::max()},
        {"SUBSTR('abc', 1, 2) + 'de'", 4},
        {"SUBSTR('abc', 1, [-2147483648]) + SUBSTR('abc', 1, [-2147483648])", 0},
    };
    for (const auto &c : cases) {
        TExprNode *root = p.Parse(QString::fromLatin1(c.formula));
        ASSERT_NE(root, nullptr) << c.formula;
        EXPECT_EQ(root->Length, c.length) << c.formula;
    }
    // A count beyond the end takes the rest of the text: "abc" from position 1 and "bc" from
    // position 2.
    EXPECT_EQ(p.Parse(QStringLiteral("SUBSTR('abc', 1, 2147483648) + SUBSTR('abc', 2, 2147483648)"))->Eval(),
              QVariant(QStringLiteral("abcbc")));
}

TEST_F(Funcs, HostNameGivesZeroThenTheFactorysNode)
{
    // AGE is a known name without a class, and no factory is set yet, so the call counts as 0.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("AGE([Cache.D]) + 1"))), 1);
    FormulaFunctionFactory() = [](TExprParser *p, const QString &name, const QString &, const TExprNodeList &args) {
        // The factory returns null for names it does not handle. For AGE the value is 40 + 1
        // argument, and with the + 1 of the formula 42.
        return name.compare(QLatin1String("AGE"), Qt::CaseInsensitive) == 0 ? new TConstNode(p, 40.0 + args.Count())
                                                                            : nullptr;
    };
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("AGE([Cache.D]) + 1"))), 42);
    // A built-in class comes before the host's factory.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("LEN('abc')"))), 3);
}

TEST_F(Funcs, EditorStateAndMessageError)
{
    // Indexed by the state number; 0 and 4 lie outside the three named states and give an empty
    // text.
    const char *states[] = {"", "dsBrowse", "dsEdit", "dsInsert", ""};
    for (int s = 0; s <= 4; ++s) {
        CurrentEditorState() = s;
        EXPECT_EQ(eval(QStringLiteral("EDITORSTATE()")), QString::fromLatin1(states[s]));
    }
    EXPECT_EQ(error(QStringLiteral("MSGERROR('stop')")), QStringLiteral("EDBKernelUserAbort: stop"));
    // In test mode the same call raises nothing, so error() returns an empty text.
    FormulaTestMode() = true;
    EXPECT_EQ(error(QStringLiteral("MSGERROR('stop')")), QString());
}

TEST(NumberText, RussianWords)
{
    // Thousands are feminine in Russian, hence "одна" and "две" there but "один" with a million;
    // 11 and 12 take the plural form in spite of their last digit. A fraction is rounded to the
    // nearest whole number with halves going to the even one: 2.5 reads as two and 3.5 as four.
    // 1e18 is beyond the range and gives an empty text.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0, "ноль"},
        {-5, "минус пять"},
        {1234, "одна тысяча двести тридцать четыре"},
        {21000, "двадцать одна тысяча"},
        {2000, "две тысячи"},
        {11000, "одиннадцать тысяч"},
        {112000, "сто двенадцать тысяч"},
        {1002003, "один миллион две тысячи три"},
        {2.5, "два"},
        {3.5, "четыре"},
        {1e12, "один триллион"},
        {5e15, "пять квадриллионов"},
        {1e18, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NumberToRussianText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST_F(Funcs, MessageDialogsThroughTheFactory)
{
    // Every dialog is recorded and answered with the set position (of a
    // standard button or of a caption).
    int answer = 0;
    auto dialog = std::make_shared<test_support::RecordingDialog>();
    dialog->recordAll = true;
    // Captures the plain pointer: the dialog owns this function, so capturing the shared pointer
    // would keep the dialog alive for ever. answer is taken by reference, so the test can change
    // it between calls.
    dialog->answer = [&answer, d = dialog.get()](int) {
        const TAppDialogRequest &r = d->requests.back();
        // With standard buttons the position is turned into the modal result of that button; with
        // captions the position itself is the answer.
        return r.StandardButtons() ? MsgDlgBtnToModalResult(r.Buttons, answer) : answer;
    };
    // The factory is a single shared instance, so the dialog set here has to be taken out again at
    // the end of the test.
    TOrvAppComponentFactory::Instance().SetDialog(dialog);
    // What each dialog was asked: its text and type, its captions and default.
    const auto asked = [&] {
        // The two kinds of request give different texts: one with standard buttons ends in "btns",
        // the other lists its captions and the default position.
        QStringList out;
        for (const TAppDialogRequest &r : dialog->requests)
            out << (r.StandardButtons() ? QStringLiteral("%1|%2|btns").arg(r.Msg, QString::number(int(r.DlgType)))
                                        : QStringLiteral("%1|%2|%3|%4").arg(r.Msg, QString::number(int(r.DlgType)),
                                                                            r.Captions.join(u'/'),
                                                                            QString::number(r.DefaultIndex)));
        return out;
    };
    answer = 1;
    // Captions split at commas and at blanks outside double quotes.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("MSGDLG('Q', 3, 'Yes,\"No way\" Later', 2)"))), 1);
    // Position 0 is the OK button, whose modal result is 1, so the expected value below is not the
    // position.
    answer = 0;
    // An unknown type is information; with one or two arguments an OK dialog gives its modal result.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("MSGDLG('R', 9)"))), 1);
    EXPECT_EQ(eval(QStringLiteral("MSGWARN('go on?')")), QString());
    // Position 1 is the second caption, which breaks off the formula with an EMsgAbort that has no
    // text; position 0 let it go on with an empty text.
    answer = 1;
    EXPECT_EQ(error(QStringLiteral("MSGWARN('go on?')")), QStringLiteral("EMsgAbort: "));
    // One entry for each call so far, in order. The blank inside the double quotes did not split
    // "No way", and the unknown type 9 was shown as type 2.
    const QStringList expected = {QStringLiteral("Q|3|Yes/No way/Later|2"), QStringLiteral("R|2|btns"),
                                  QStringLiteral("go on?|3|Продолжить/Прервать|1"),
                                  QStringLiteral("go on?|3|Продолжить/Прервать|1")};
    EXPECT_EQ(asked(), expected);
    // While the formula editor tests a formula they ask nothing.
    FormulaTestMode() = true;
    EXPECT_EQ(eval(QStringLiteral("MSGWARN('x')")), QString());
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("MSGDLG('x')"))), 0);
    // Still the four requests from before: the two calls in test mode opened no dialog.
    EXPECT_EQ(dialog->requests.size(), 4);
    TOrvAppComponentFactory::Instance().SetDialog(nullptr);
}

TEST_F(Funcs, FormatsNeverReadMissingArguments)
{
    // Each placeholder is checked against the arguments present. Too few arguments, a kind that
    // does not fit such as %d with a text, a position like %9: that does not exist, or an
    // unfinished % gives an empty text. LC uses its second argument as the text when the name is
    // unknown, and a null argument is written as nothing.
    const struct {
        const char *formula;
        const char *result;
    } cases[] = {
        {"FORMAT('%.2f', 2.5)", "2.50"},
        {"FORMAT('<%s>', 'ab')", "<ab>"},
        {"FORMAT('%s %s %s %d', 'ab')", ""},
        {"FORMAT('%d', 'ab')", ""},
        {"FORMAT('%*.*f', 3)", ""},
        {"FORMAT('%9:s', 'a')", ""},
        {"FORMAT('%s', 1 = 1)", ""},
        {"FORMAT('%', 1)", ""},
        {"LC('NOSUCH', 'x=%s y=%.1f', 'a', 2)", "x=a y=2.0"},
        {"LC('NOSUCH', 'dflt')", "dflt"},
        {"LC('NOSUCH', '%s%s%s%n', 'a')", ""},
        {"LC('NOSUCH', '[%s]', NULL)", "[]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(QString::fromLatin1(c.formula)), QString::fromUtf8(c.result)) << c.formula;
}

TEST_F(Funcs, DatesFromTexts)
{
    // Texts in the locale's own date format.
    const TFormatSettings saved = FormatSettings();
    // Default settings for both directions: the texts below are made with them and the formulas
    // read them back with the same ones.
    FormatSettings() = TFormatSettings();
    const double day = EncodeDate(2024, 2, 29);
    // A date is a number of days, so the added 0.5 is noon.
    const QString date = DateToStr(day), stamp = DateTimeToStr(day + 0.5);
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("STRDATE('%1')").arg(date))), day);
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("STRDATETIME('%1')").arg(stamp))), day + 0.5);
    // Replacing the day makes it 31 February, which does not exist; such a text gives 0 and no
    // error, as does the 'x' below.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("STRDATE('%1')").arg(QString(date).replace(QStringLiteral("29"), QStringLiteral("31"))))), 0);
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("STRDATETIME('x')"))), 0);
    // Puts back the settings for the tests that follow in this process.
    FormatSettings() = saved;
}

// EXEC and the server clock on the stand-in.
class FuncsDb : public patientfixture::LinksDb
{
protected:
    void SetUp() override
    {
        // The base sets up the connection first. Registering it as the default afterwards lets
        // EXEC and the clock functions find it, since their formulas name no connection.
        LinksDb::SetUp();
        TDBAccess::RegisterDefaultDBAccess(&access);
    }
    void TearDown() override
    {
        // In the reverse order of SetUp: the connection must no longer be the default when the
        // base takes it down.
        TDBAccess::UnregisterDefaultDBAccess(&access);
        FormulaTestMode() = false;
        LinksDb::TearDown();
    }
    QVariant eval(const QString &text)
    {
        QVariant v;
        exec.Evaluate(text, v);
        return v;
    }
    TExprExecutor exec;
};

TEST_F(FuncsDb, ExecAndServerTime)
{
    // Quotes are doubled inside the formula's text constant, so the statement that reaches the
    // database compares NOM with 'Z'.
    const char *count = "EXEC('select count(*) from PATIENTS where NOM = ''Z''')";
    EXPECT_EQ(eval(QStringLiteral("EXEC('select NOM from PATIENTS where PATIENTS_ID = 2')")), QStringLiteral("P2"));
    // A statement that fails gives an empty text instead of an exception, and so does a query
    // without rows below. A caller cannot tell the two apart by the value.
    EXPECT_EQ(eval(QStringLiteral("EXEC('select 1/0')")), QString());
    EXPECT_EQ(eval(QStringLiteral("EXEC('select * from NO_TABLE')")), QString());
    EXPECT_EQ(eval(QStringLiteral("EXEC('select NOM from PATIENTS where 1 = 0')")), QString());
    // In test mode EXEC sends nothing to the database. The count taken afterwards proves it: no
    // row has had its NOM set to Z.
    FormulaTestMode() = true;
    EXPECT_EQ(eval(QStringLiteral("EXEC('update PATIENTS set NOM = ''Z''')")), QString());
    FormulaTestMode() = false;
    // EXEC returns the first value as a text, so the count is "0" and not the number 0.
    EXPECT_EQ(eval(QString::fromLatin1(count)), QStringLiteral("0"));

    const double server = KrnGetServerDateTime(&access);
    const double now = VariantToFloat(eval(QStringLiteral("CURRENT_DATE_TIME()")));
    // Times are fractions of a day, so 5.0 / 86400 allows five seconds between the two readings.
    EXPECT_NEAR(now, server, 5.0 / 86400);
    // The date is the whole part of the server time, and the time below is the fraction, from 0 up
    // to but not including 1.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("CURRENT_DATE()"))), std::trunc(now));
    const double t = VariantToFloat(eval(QStringLiteral("CURRENT_TIME()")));
    EXPECT_TRUE(t >= 0 && t < 1) << t;
}

// A parameter store of two values: TEXTP (a text) and NUMP.COL (a number).
class FakeLoader : public TPrmDataLoader
{
public:
    // The caller receives a new object, or null when the code and column are not known. Kind is
    // set to 1 for the text and left at its initial value for the number.
    TCustomRtVal *LoadValue(const QString &code, const QString &column) override
    {
        auto *v = new TRtVal();
        // The column has to match as well: TEXTP is found without a column and NUMP just with COL.
        if (code == QLatin1String("TEXTP") && column.isEmpty()) {
            v->Kind = 1;
            v->Value = QStringLiteral("abc");
        } else if (code == QLatin1String("NUMP") && column == QLatin1String("COL")) {
            v->Value = 12.5;
        } else {
            delete v;
            return nullptr;
        }
        return v;
    }
    // The remaining methods are there because the base class requires them; reading a parameter in
    // the test below needs LoadValue.
    int GetLevelId(const QString &) override { return 0; }
    int SaveValue(const QString &, const QString &, int, bool, const QVariant &, int, const QString &) override
    {
        return 0;
    }
    void SetExpressionText(int, const QString &) override {}
};

TEST_F(Funcs, RunTimeParameterFetchedAtParseTime)
{
    // Takes a function that makes a loader, not a loader, so each call of it gives a new object.
    SetRtParamLoader([] { return new FakeLoader(); }, nullptr);
    EXPECT_EQ(eval(QStringLiteral("RTPARAMExtFld('TEXTP') + 'd'")), QStringLiteral("abcd"));
    // Blanks around the column name are removed before the lookup, otherwise the loader would not
    // recognise COL; 12.5 * 2 = 25.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("RTPARAMExtFld('NUMP', ' COL ') * 2"))), 25);
    // The null returned by the loader becomes a null value and raises no error.
    EXPECT_EQ(eval(QStringLiteral("RTPARAMExtFld('NONE')")), QVariant());
    EXPECT_EQ(error(QStringLiteral("RTPARAMExtFld()")), QStringLiteral("ESTRFuncException: RTPARAMEXTFLD: ") +
                                                           GetExprMessage(26));
    // The loader is registered for the whole process, so it is removed for the tests that follow.
    SetRtParamLoader({}, nullptr);
}

TEST(FormulaFunctionTable, TheImplementedClasses)
{
    // Zero-based ids in ascending order, because the loop below collects them that way and the
    // lists are compared in order. Adding a class for a function means adding its id here.
    const int ids[] = {0,  1,  2,  3,  4,   5,   6,   7,   8,   9,   13,  14,  15,  16,  17,  18,  19,  20,  21, 22,
                       23, 24, 25, 26, 27, 28, 31, 32, 56, 94, 112, 113, 117, 118, 140, 144, 162, 167, 180};
    QList<int> have;
    for (int id = 0; id < FormulaFunctionCount; ++id)
        if (HasFormulaFunctionClass(id))
            have << id;
    EXPECT_EQ(have, QList<int>(std::begin(ids), std::end(ids)));
}

TEST(FormulaFunctionTable, CallTemplatesForTheEditor)
{
    TLC *lc = GetEvalExprComFunc()->LCFunc;
    // The key of a function is 100 plus its id: IF has id 0 and key 100, YEAR has id 1 and key
    // 101, LC has id 180 and key 280.
    EXPECT_EQ(lc->GetConstByName(QStringLiteral("100")), QStringLiteral("IF(<Condition>,<Valeur_Si_Oui>,<Valeur_Si_Non>)"));
    EXPECT_EQ(FindFunctionDescriptionKey(QStringLiteral("year"), lc), QStringLiteral("101"));
    // SUBSTR( is not taken for a name that only starts it.
    EXPECT_EQ(FindFunctionDescriptionKey(QStringLiteral("SUB"), lc), QString());
    EXPECT_EQ(FindFunctionDescriptionKey(QStringLiteral("LC"), lc), QStringLiteral("280"));
    // LC belongs to the first table, so a lookup in the second one gives an empty key.
    EXPECT_EQ(FindFunctionDescriptionKey(QStringLiteral("LC"), GetEvalExprComFunc()->LCFuncEx), QString());
}

// Every name up to id 187 has its template, found by the editor's lookup.
TEST(FormulaFunctionTable, CallTemplatesCoverTheNames)
{
    TLC *lc = GetEvalExprComFunc()->LCFunc;
    const QStringList &names = FormulaFunctionNameList();
    // One template for each of the ids 0 to 187, which are the ones the loop goes through.
    EXPECT_EQ(lc->Consts()->Count(), 188);
    for (int id = 0; id < 188; ++id) {
        // Adds the function's name to a failure inside the loop, where the expected texts alone
        // would not show it.
        SCOPED_TRACE(names[id].toStdString());
        const QString key = FindFunctionDescriptionKey(names[id].toLower(), lc);
        // The data set functions are keyed by their own name and the others by 100 plus the id.
        // The test for a data set function counts from 1, hence id + 1.
        EXPECT_EQ(key, IsDataSetFunctionId(id + 1) ? names[id] : QString::number(100 + id));
        const QString text = lc->GetConstByName(key);
        EXPECT_TRUE(text.startsWith(names[id] + u'(')) << text.toStdString();
        // A single opening bracket, the one after the name, with the closing one at the end: a
        // template is one call with no call nested in it.
        EXPECT_EQ(text.count(u'('), 1);
        EXPECT_TRUE(text.endsWith(u')'));
    }
    EXPECT_EQ(lc->GetConstByName(QStringLiteral("DSPost")), QStringLiteral("DSPost(<Ensemble>)"));
    TLC *ex = GetEvalExprComFunc()->LCFuncEx;
    EXPECT_EQ(ex->Consts()->Count(), 2);
    // FIND is also the beginning of FINDNEAREST, so each of the two must be found by its full
    // name.
    EXPECT_EQ(FindFunctionDescriptionKey(QStringLiteral("FIND"), ex), QStringLiteral("FIND"));
    EXPECT_EQ(FindFunctionDescriptionKey(QStringLiteral("FINDNEAREST"), ex), QStringLiteral("FINDNEAREST"));
}

} // namespace test_formulafuncs_cpp
