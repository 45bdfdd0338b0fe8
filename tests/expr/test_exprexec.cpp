// The formula text scanner and the executor over named data sets.
#include "orv_lib/expr/exprexec.h"
#include "orv_lib/expr/funcnodes.h"
#include "orv_lib/platform/data/dbclient.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace test_exprexec_cpp {

// Evaluating this node throws instead of giving a value. FunctionsOfTheHost uses it to check that
// an EMsgError thrown inside a node reaches the caller of Evaluate as EDBKernelUserAbort, with the
// text "refused" unchanged.
class TMsgNode : public TExprNode
{
public:
    using TExprNode::TExprNode;
    QString GetText() const override { return QStringLiteral("MSG"); }
    QVariant Eval() override { throw EMsgError(QStringLiteral("refused")); }
};

// A form's data: Cache (a person), Empty (closed), Nil (no data set).
class Exec : public ::testing::Test
{
protected:
    // Builds the open data set first and then gives the three names to the executor. The formulas
    // in the tests refer to data sets by these names, not by the C++ variables.
    void SetUp() override
    {
        cache.FieldDefs().Add(QStringLiteral("FIO"), ftString, 30);
        cache.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        cache.FieldDefs().Add(QStringLiteral("AGE"), ftInteger);
        cache.FieldDefs().Add(QStringLiteral("SUM"), ftFloat);
        cache.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        cache.CreateDataSet();
        // The values go by position, in the order of the field definitions above. SUM is left null
        // so that tests can see a null operand adapt, and CODE holds digits as text so that it can
        // be read both as a number and as a text.
        cache.AppendRecord({QStringLiteral("Ivanov"), QStringLiteral("Ivan"), 30, QVariant(), QStringLiteral("12")});
        exec.Datasets().Add(&cache, QStringLiteral("Cache"));
        // CreateDataSet is not called for this one, so the name is known but there are no open
        // fields to check a reference against.
        exec.Datasets().Add(&closed, QStringLiteral("Closed"));
        // A registered name with a null pointer has its own message, "Nil dataset = nil", apart
        // from the one for a name that was not registered.
        exec.Datasets().Add(nullptr, QStringLiteral("Nil"));
    }
    // The factory and the list of function names are shared by the whole process. Without this
    // reset HOSTFN and a lambda that refers to a finished test's locals would stay in force for
    // later tests.
    void TearDown() override
    {
        FormulaFunctionFactory() = nullptr;
        RestoreFormulaFunctionNames(FormulaFunctionNames());
    }
    QVariant eval(const QString &text)
    {
        QVariant v;
        exec.Evaluate(text, v);
        return v;
    }
    // Gives the class name and the message as one text, so a single comparison checks both. An
    // empty result means that the formula was evaluated without an Exception.
    QString error(const QString &text)
    {
        try {
            eval(text);
        } catch (const Exception &e) {
            return e.ClassName() + QStringLiteral(": ") + e.Message();
        }
        return QString();
    }
    // Declared before exec and therefore destroyed after it, because exec is given their addresses
    // in SetUp.
    TClientDataSet cache, closed;
    TExprExecutor exec;
};

} // namespace test_exprexec_cpp

using test_exprexec_cpp::Exec;

TEST(EditorUtils, UnquoteCommentsAndValNames)
{
    // Blanks both outside and inside the brackets go; the opening character is returned so that
    // the caller knows which kind of quoting was removed.
    QString t = QStringLiteral(" [ abc ] ");
    EXPECT_EQ(TEditorUtils::Unquote(t), QChar(u'['));
    EXPECT_EQ(t, QStringLiteral("abc"));
    // With no closing quote the result is a null character and the text stays as it was.
    t = QStringLiteral("'x");
    EXPECT_EQ(TEditorUtils::Unquote(t), QChar());
    EXPECT_EQ(t, QStringLiteral("'x"));
    t = QStringLiteral("'y'");
    EXPECT_EQ(TEditorUtils::Unquote(t), QChar(u'\''));
    EXPECT_EQ(TEditorUtils::PairChar(u'{'), QChar(u'}'));
    EXPECT_EQ(TEditorUtils::PairChar(u'x'), QChar(u'x'));

    struct Case
    {
        const char *text, *result, *error;
    };
    // Exactly one of result and error is set. An error case that fails to throw is still caught:
    // its null result becomes an empty text, which differs from the unstripped input.
    const Case cases[] = {
        {"a /* b */ c", "a  c", nullptr},
        {"'/* kept */' /* gone */", "'/* kept */' ", nullptr},
        {"no comment */", nullptr, "cmtbeg"},
        {"/* one /* two */", nullptr, "cmtbeg2"},
        {"a /* open", nullptr, "cmtend"},
    };
    for (const Case &c : cases) {
        QString s = QString::fromLatin1(c.text);
        try {
            TEditorUtils::StripComments(s);
            EXPECT_EQ(s, QString::fromLatin1(c.result)) << c.text;
        } catch (const EExprError &e) {
            // Stops the test when a case that should succeed throws, before the null error name is
            // used to look up a message.
            ASSERT_TRUE(c.error) << c.text;
            EXPECT_EQ(e.Message(), TEditorUtils::ParseErrTextByName(QString::fromLatin1(c.error)));
        }
    }
    EXPECT_EQ(TEditorUtils::ParseErrTextByName(QStringLiteral("cmtend")),
              QStringLiteral("Нет закрывающей строки комментария */"));
    EXPECT_EQ(TEditorUtils::ValName(3), QStringLiteral("val3"));
    // Outer blanks are ignored, but the prefix is case-sensitive and must be followed by digits;
    // whatever else was tried below gives -1.
    EXPECT_EQ(TEditorUtils::ValIndex(QStringLiteral(" val12 ")), 12);
    EXPECT_EQ(TEditorUtils::ValIndex(QStringLiteral("Val1")), -1);
    EXPECT_EQ(TEditorUtils::ValIndex(QStringLiteral("val")), -1);
    EXPECT_EQ(TEditorUtils::ValIndex(QStringLiteral("value")), -1);
}

TEST(EditorUtils, Tokenize)
{
    QStringList tokens;
    QList<int> kinds;
    TEditorUtils::Tokenize(QStringLiteral("IF({T.F} > 'it''s', 1, [a{b}])"), QStringLiteral("{["),
                           QStringLiteral("'"), tokens, [&](QString &, int, int kind) {
                               kinds << kind;
                               return true;
                           });
    // Joined together the tokens give the source text again. The doubled quote stays doubled
    // inside its token, and {b} within [a{b}] starts no token of its own.
    EXPECT_EQ(tokens, (QStringList{QStringLiteral("IF"), QStringLiteral("("), QStringLiteral("{T.F}"),
                                   QStringLiteral(" "), QStringLiteral(">"), QStringLiteral(" "),
                                   QStringLiteral("'it''s'"), QStringLiteral(","), QStringLiteral(" "),
                                   QStringLiteral("1"), QStringLiteral(","), QStringLiteral(" "),
                                   QStringLiteral("[a{b}]"), QStringLiteral(")")}));
    // One kind for each token, in the same order: 0 for the quoted text, 1 for a bracketed
    // reference, 2 for blanks, operators, commas and round brackets, 3 for the rest, here IF and
    // 1.
    EXPECT_EQ(kinds, (QList<int>{3, 2, 1, 2, 2, 2, 0, 2, 2, 3, 2, 2, 1, 2}));
    for (const char *bad : {"x + {T.F", "x + 'abc"}) {
        tokens.clear();
        try {
            TEditorUtils::Tokenize(QString::fromLatin1(bad), QStringLiteral("{["), QStringLiteral("'"), tokens, {});
            ADD_FAILURE() << bad;
        } catch (const EExprError &e) {
            // Both texts have their unclosed opening character at index 4, so that character
            // selects the expected message, and Start must point at it.
            EXPECT_EQ(e.Message(), TEditorUtils::ParseErrText(bad[4] == '{' ? 116 : 117));
            EXPECT_EQ(e.Start, 4);
        }
    }
    tokens.clear();
    // The quiet form does not throw at the unclosed bracket: it keeps the tokens found before it
    // and drops the unfinished one.
    TEditorUtils::TokenizeQuiet(QStringLiteral("a {b"), QStringLiteral("{"), QString(), tokens, {});
    EXPECT_EQ(tokens, (QStringList{QStringLiteral("a"), QStringLiteral(" ")}));
}

TEST_F(Exec, ReferencesTakeTheKindTheirOperatorNeeds)
{
    struct Case
    {
        const char *formula;
        QVariant expected;
    };
    // A reference is converted for the operand beside it: the null SUM is 0 next to a number and
    // empty next to a text, and CODE "12" gives 13 with 1 but "121" with '1'. The quoted val0
    // takes the value of the formula's first reference, so 30 + 30 = 60. With the colon,
    // {=:AF_NONE} counts as 0 where the form without it is an error.
    const Case cases[] = {
        {"[Cache.FIO] + ' ' + [Cache.NAME]", QStringLiteral("Ivanov Ivan")},
        {"[Cache.AGE] + 1", 31.0},
        {"{Cache.AGE} > 18", true},
        {"[Cache.SUM] + 'x'", QStringLiteral("x")},
        {"{ Cache.SUM } + 1", 1.0},
        {"[Cache.CODE] + 1", 13.0},
        {"[Cache.CODE] + '1'", QStringLiteral("121")},
        {"'NULL'", QVariant()},
        {"{Cache.AGE} + 'val0'", 60.0},
        {"1 /* two */ + 2", 3.0},
        {"1 +\r\n2", 3.0},
        {"{=:AF_NONE} + 1", 1.0},
        {"SUM([Cache.AGE])", 0.0},
        {"", QVariant()},
    };
    for (const Case &c : cases) {
        const QVariant v = eval(QString::fromLatin1(c.formula));
        // Numbers are compared as doubles whatever numeric type the result has; texts, booleans
        // and nulls must match as variants.
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(VariantToFloat(v), c.expected.toDouble()) << c.formula;
        else
            EXPECT_EQ(v, c.expected) << c.formula;
    }
}

TEST_F(Exec, ConversionErrorsAndThePrefix)
{
    struct Case
    {
        const char *formula, *error;
    };
    // The first four come from resolving a reference and the last three from scanning the text,
    // which is why the exception class differs.
    const Case cases[] = {
        {"[Cache.NOPE] + 1", "EExprExecConv: NOPE field not found"},
        {"[Other.X]", "EExprExecConv: Other table not found"},
        {"[Nil.X]", "EExprExecConv: Nil dataset = nil"},
        {"{=AF_NONE}", "EExprExecConv: activefilter \"{=AF_NONE}\" not found"},
        {"[Cache.AGE", "EExprError: Описание поля не завершено"},
        {"'abc", "EExprError: Строка не завершена"},
        {"1 */", "EExprError: Нет открывающей строки комментария /*"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(error(QString::fromLatin1(c.formula)), QString::fromUtf8(c.error)) << c.formula;
    // A closed data set takes any field name.
    EXPECT_EQ(error(QStringLiteral("[Closed.ANY] + 1")), QString());
    // A name set on the executor is put before the message, for parse errors as well as for
    // conversion errors.
    exec.Name = QStringLiteral("Form1");
    // The formula ends where an operand is expected, so the quoted token in the message is empty.
    EXPECT_EQ(error(QStringLiteral("1 +")), QStringLiteral("EParseException: Form1: Formule incorrecte ''."));
    EXPECT_EQ(error(QStringLiteral("[Cache.NOPE]")), QStringLiteral("EExprExecConv: Form1: NOPE field not found"));
}

TEST_F(Exec, FunctionsOfTheHost)
{
    FormulaFunctionNames().Add(QStringLiteral("HOSTFN"));
    // The name is registered but no factory is set: the call still parses and counts as 0, so the
    // sum is 1.
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("HOSTFN(1, 'a,b') + 1"))), 1);
    QString seenRaw;
    FormulaFunctionFactory() = [&](TExprParser *p, const QString &name, const QString &raw,
                                   const TExprNodeList &args) -> TExprNode * {
        seenRaw = raw;
        // The value shows how many arguments arrived: the comma inside the quotes does not split,
        // so 40 + 2 arguments + 1 = 43.
        if (name == QLatin1String("HOSTFN"))
            return new TConstNode(p, 40.0 + args.Count());
        return new test_exprexec_cpp::TMsgNode(p);
    };
    EXPECT_DOUBLE_EQ(VariantToFloat(eval(QStringLiteral("HOSTFN(1, 'a,b') + 1"))), 43);
    EXPECT_EQ(seenRaw, QStringLiteral("1, 'a,b'"));
    FormulaFunctionNames().Add(QStringLiteral("MSGERR"));
    EXPECT_EQ(error(QStringLiteral("MSGERR(1)")), QStringLiteral("EDBKernelUserAbort: refused"));
}

TEST(EventKinds, CaptionsAndNeeds)
{
    TStringList kinds;
    FillEventKinds(kinds);
    ASSERT_EQ(kinds.Count(), 6);
    EXPECT_EQ(kinds.Get(2), QStringLiteral("4=Доступность поля"));
    const int needs[] = {0, 0, 2, 2, 2, 1};
    // The object slot of each entry carries a small number instead of a pointer, so it must be
    // cast and not dereferenced.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(qintptr(kinds.GetObject(i)), needs[i]) << i;
    EXPECT_EQ(EventKindCaption(8), QStringLiteral("Контроль изменения "));
}

TEST_F(Exec, CompiledFormulaReadsEachRow)
{
    cache.AppendRecord({QStringLiteral("Petrov"), QStringLiteral("Petr"), 40, 2.5, QString()});
    std::unique_ptr<TCompiledFormula> f = exec.Compile(QStringLiteral("[Cache.AGE] * 2 + [Cache.SUM]"));
    // AppendRecord was the last thing to touch the cursor, so the test moves to the first row
    // itself: 30 * 2 + 0 for the null SUM is 60, and the next row gives 40 * 2 + 2.5 = 82.5.
    cache.First();
    EXPECT_DOUBLE_EQ(VariantToFloat(f->Eval()), 60);
    cache.Next();
    EXPECT_DOUBLE_EQ(VariantToFloat(f->Eval()), 82.5);
    // Reopened with other fields: the references find them again.
    cache.Close();
    // The two fields come back in the other order, so a reference that kept its old position or
    // field would read the wrong value; the right one is 10 * 2 + 1 = 21.
    cache.FieldDefs().Clear();
    cache.FieldDefs().Add(QStringLiteral("SUM"), ftFloat);
    cache.FieldDefs().Add(QStringLiteral("AGE"), ftInteger);
    cache.CreateDataSet();
    cache.AppendRecord({1.0, 10});
    EXPECT_DOUBLE_EQ(VariantToFloat(f->Eval()), 21);
}
