// The formula parser: precedence, kinds, evaluation, hooks, messages.
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_exprparser_cpp {

// Evaluates a formula with no hooks.
QVariant eval(const QString &formula, TExprKind *kind = nullptr, int *length = nullptr)
{
    // The nodes are created with this parser as their owner, so the root is evaluated while p is
    // still in scope and just the resulting value leaves the function.
    TExprParser p;
    TExprNode *root = p.Parse(formula);
    // An empty bracket pair parses to no node at all. The marker keeps that apart from a formula
    // whose value is null.
    if (!root)
        return QVariant(QStringLiteral("<none>"));
    if (kind)
        *kind = root->Kind;
    if (length)
        *length = root->Length;
    return root->Eval();
}

// The message text a formula raises (empty when it parses).
QString parseError(TExprParser &p, const QString &formula)
{
    // Other exceptions pass through to the test, among them the EConvertError of a malformed
    // number.
    try {
        p.Parse(formula);
    } catch (const EParseException &e) {
        return e.Message();
    }
    return QString();
}

// For formulas that need no hooks; the overload above serves a parser that the test has set up
// itself.
QString parseError(const QString &formula)
{
    TExprParser p;
    return parseError(p, formula);
}

// Sets the decimal separator; the clean-up returned puts it back.
auto decimalSeparator(QChar c)
{
    // The old value is copied into the clean-up. The caller must keep the returned object in a
    // named variable, since a discarded temporary would restore the separator at once.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = c;
    return OnScopeExit([saved] { FormatSettings().DecimalSeparator = saved; });
}

// A node whose value and kind a test sets; evaluating it can be made to fail.
class TTestNode : public TExprNode
{
public:
    // Kind is given apart from the value, so a null can be declared a number or a text and the
    // parser checks it as such.
    TTestNode(TExprParser *owner, const QVariant &v, TExprKind kind, bool fail = false)
        : TExprNode(owner), value(v), fail_(fail)
    {
        Kind = kind;
    }
    QString GetText() const override { return QStringLiteral("T"); }
    QVariant Eval() override
    {
        // Failing on evaluation makes it visible whether an operator evaluated this operand or
        // skipped it.
        if (fail_)
            throw Exception(QStringLiteral("evaluated"));
        return value;
    }
    QVariant value;

private:
    bool fail_;
};

} // namespace test_exprparser_cpp

TEST(ExprParser, PrecedenceKindsAndValues)
{
    using test_exprparser_cpp::eval;
    struct Case
    {
        const char *formula;
        TExprKind kind;
        QVariant expected;
    };
    // Operators of one level group from the left: 10 - 4 - 3 is 3, not 9. AND and OR share a level
    // too, so 1 = 1 OR 2 = 3 AND 3 = 4 is (true OR false) AND false, hence false, and the
    // bracketed form gives true. Division by zero yields 0, an empty bracket before a minus leaves
    // a plain sign, text comparison ignores case, and a name without a hook stands for its own
    // text.
    const Case cases[] = {
        {"1 + 2 * 3", ekNumeric, 7.0},
        {"10 - 4 - 3", ekNumeric, 3.0},
        {"8 / 4 / 2", ekNumeric, 1.0},
        {"5 / 0", ekNumeric, 0.0},
        {"(1 + 2) * -3", ekNumeric, -9.0},
        {"-2 * 3", ekNumeric, -6.0},
        {"1.5E1 + 1E-1 + 2e+2", ekNumeric, 215.1},
        {"() - 1", ekNumeric, -1.0},
        {"1 = 1 OR 2 = 3 AND 3 = 4", ekBool, false},
        {"1 = 1 or (2 = 3 and 3 = 4)", ekBool, true},
        {"NOT 2 < 1 AND 1 <> 2", ekBool, true},
        {"2 >= 2", ekBool, true},
        {"2 <= 1", ekBool, false},
        {"'abc' = 'ABC'", ekBool, true},
        {"'абв' = 'АБВ'", ekBool, true},
        {"'a' < 'B'", ekBool, true},
        {"'ab' + 'cd'", ekString, QStringLiteral("abcd")},
        {"'it''s'", ekString, QStringLiteral("it's")},
        {"Имя", ekString, QStringLiteral("Имя")},
        {"a.b_1", ekString, QStringLiteral("a.b_1")},
        {"(1 = 1) = (2 = 2)", ekBool, true},
    };
    for (const Case &c : cases) {
        const QString f = QString::fromUtf8(c.formula);
        TExprKind kind = ekNumeric;
        const QVariant v = eval(f, &kind);
        EXPECT_EQ(kind, c.kind) << c.formula;
        // Sums such as 15 + 0.1 + 200 are not exact in binary, so doubles are compared with a
        // tolerance.
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(VariantToFloat(v), c.expected.toDouble()) << c.formula;
        else
            EXPECT_EQ(v, c.expected) << c.formula;
    }
    // The length of a sum of texts is known from the parse, as the sum of the operands' lengths: 2
    // + 2 = 4.
    int length = 0;
    eval(QStringLiteral("'ab' + 'cd'"), nullptr, &length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(eval(QStringLiteral("()")), QVariant(QStringLiteral("<none>")));
}

TEST(ExprParser, ErrorsCarryTheirMessages)
{
    using test_exprparser_cpp::parseError;
    struct Case
    {
        const char *formula;
        int message;
        const char *arg; // nullptr: the message has no argument
    };
    // The argument is the token or operator that the message names. An empty argument differs from
    // a null one: it is still formatted in, giving '' where the formula ended too early. Note that
    // a leading minus is accepted but a leading plus is not, and that comparisons do not chain
    // without brackets.
    const Case cases[] = {
        {"1 < 2 < 3", 13, nullptr},
        {"1 2", 13, nullptr},
        {"(1 + 2", 14, nullptr},
        {"'abc", 16, nullptr},
        {"[abc", 16, nullptr},
        {"1 ; 2", 17, ";"},
        {"!", 17, "!"},
        {"-()", 18, nullptr},
        {"1 + ()", 19, "+"},
        {"() AND 1 = 1", 19, "AND"},
        {"", 20, ""},
        {"+1", 20, "+"},
        {"1 +", 20, ""},
        {"NOT NOT 1 = 1", 20, "NOT"},
        {"'x' - 'y'", 25, nullptr},
        {"NOT 1", 25, nullptr},
        {"1 + 'a'", 25, nullptr},
        {"-'a'", 25, nullptr},
        {"1 AND 2", 25, nullptr},
        {"'a' * 2", 25, nullptr},
    };
    for (const Case &c : cases) {
        QString expected = DefaultExprMessage(c.message);
        if (c.arg)
            expected = Format(expected, QString::fromLatin1(c.arg));
        EXPECT_EQ(parseError(QString::fromLatin1(c.formula)), expected) << c.formula;
    }
    EXPECT_EQ(parseError(QStringLiteral("")), QStringLiteral("Formule incorrecte ''."));
    // Numbers that do not convert.
    TExprParser p;
    // These fail in the number conversion, outside the parser's own exception class.
    EXPECT_THROW(p.Parse(QStringLiteral("1.2.3")), EConvertError);
    EXPECT_THROW(p.Parse(QStringLiteral("1E")), EConvertError);
    // A failed parse leaves no nodes behind in the parser.
    EXPECT_EQ(p.NodeCount(), 0);
}

TEST(ExprParser, MessagesFromTheProviderOrTheirDefaults)
{
    // 10 to 27 is the range of message numbers checked for a default text.
    for (int n = 10; n <= 27; ++n)
        EXPECT_FALSE(GetExprMessage(n).isEmpty()) << n;
    EXPECT_EQ(FormatExprMessage(10, {QStringLiteral("X")}), QStringLiteral("Champ X non trouvé."));
    EXPECT_EQ(FormatExprMessage(27, {QStringLiteral("F")}), QStringLiteral("Erreur : formule récursive - champ [F]"));
    // Answers for number 13 alone. The empty text it returns for other numbers makes the lookup
    // fall back to the default, as the check of 14 shows.
    struct TProvider : IExprMessageProvider
    {
        QString ExprMessage(int n) override { return n == 13 ? QStringLiteral("Bad end") : QString(); }
    } provider;
    SetExprMessageProvider(&provider);
    EXPECT_EQ(test_exprparser_cpp::parseError(QStringLiteral("1 2")), QStringLiteral("Bad end"));
    EXPECT_EQ(GetExprMessage(14), DefaultExprMessage(14));
    // The provider is a local object registered by address, so it must be withdrawn before it goes
    // out of scope.
    SetExprMessageProvider(nullptr);
}

TEST(ExprParser, NumbersInBothLocales)
{
    for (QChar sep : {QChar(u'.'), QChar(u',')}) {
        // The variable is not read, but it keeps the separator changed until the end of the loop
        // pass. Formulas write a point in both settings.
        const auto s = test_exprparser_cpp::decimalSeparator(sep);
        EXPECT_DOUBLE_EQ(VariantToFloat(test_exprparser_cpp::eval(QStringLiteral("1.5 + 1"))), 2.5) << int(sep.unicode());
        EXPECT_DOUBLE_EQ(VariantToFloat(test_exprparser_cpp::eval(QStringLiteral("2.5E-1"))), 0.25);
    }
}

TEST(ExprParser, HooksDecideWhatNamesMean)
{
    using test_exprparser_cpp::TTestNode;
    TExprParser p;
    QStringList seen;
    TStringList vars;
    // Variable names match without regard to case: the formulas below reach this entry as rate and
    // as [Rate].
    vars.Add(QStringLiteral("Rate"));
    p.SetVariables(vars);
    TStringList funcs;
    funcs.Add(QStringLiteral("f"));
    // Held by pointer, so the list has to stay in place for all the parses that follow.
    p.UserFunctions = &funcs;
    TStringList raw;
    raw.Add(QStringLiteral("RAW"));
    p.SetRawFunctionNames(raw);
    // Receives the bracketed text without its brackets. A bracketed name that is in the variable
    // list goes to OnVariable instead.
    p.OnField = [&](TExprParser *ps, const QString &t) -> TExprNode * {
        seen << QStringLiteral("field:") + t;
        // Null with a declared kind: as a number it adds 0, as a text it adds nothing.
        if (t == QLatin1String("null num"))
            return new TTestNode(ps, QVariant(), ekNumeric);
        if (t == QLatin1String("null text"))
            return new TTestNode(ps, QVariant(), ekString);
        if (t == QLatin1String("boom"))
            return new TTestNode(ps, QVariant(), ekBool, true);
        return new TTestNode(ps, 10.0, ekNumeric);
    };
    p.OnVariable = [&](TExprParser *ps, const QString &t) -> TExprNode * {
        seen << QStringLiteral("var:") + t;
        return new TTestNode(ps, 2.0, ekNumeric);
    };
    p.OnConstant = [&](TExprParser *ps, const QString &t) -> TExprNode * {
        // Bare names are logged and quoted texts are not, which is why the 'q' case expects an
        // empty log.
        if (ps->Token() == etIdent)
            seen << QStringLiteral("const:") + t;
        // The node offers two alternatives and the other operand selects one: nul + 'a' is "a" and
        // nul + 1 is 1. Neither is a boolean, so nul AND 1 = 1 is refused with message 25 further
        // down.
        if (t == QLatin1String("nul")) // null or the empty text
            return new TConstNode(ps, QVariantList{QVariant(), QString()});
        return new TConstNode(ps, t);
    };
    p.OnUserFunction = [&](TExprParser *ps, const QString &t) -> TExprNode * {
        TExprNodeList args;
        // The hook has to consume the argument list itself. The raw form takes everything up to
        // the first closing bracket as a single text constant, so raw(a, (b) has one argument, "a,
        // (b", and with + 1 gives 2.
        if (ps->FindRawFunctionName(t))
            ps->ParseRawArguments(args);
        else
            ps->ParseArguments(args);
        QStringList texts;
        for (TExprNode *a : args.Nodes())
            texts << a->GetText();
        seen << t + QLatin1Char('(') + texts.join(u';') + QLatin1Char(')');
        // The value is the number of arguments. In f(1, 2+3, ) + F(f(1)) the trailing comma adds
        // none, so 2 + 1 = 3; the inner call is logged before the outer one because its argument
        // is parsed first.
        return new TTestNode(ps, double(args.Count()), ekNumeric);
    };
    p.OnFunction = [&](TExprParser *ps, const QString &t) -> TExprNode * {
        QString text;
        // Takes the bracket's content as plain text without parsing it, so no field:x entry
        // appears for Sum([x] * 2).
        ps->ReadParenText(false, text);
        seen << QStringLiteral("agg:") + t + QLatin1Char('|') + text;
        return new TTestNode(ps, 1.0, ekNumeric);
    };
    p.OnMacro = [&](TExprParser *ps, const QString &t) -> TExprNode * {
        seen << QStringLiteral("macro:") + t;
        return new TConstNode(ps, QStringLiteral("M"));
    };

    struct Case
    {
        const char *formula;
        QVariant expected;
        const char *seen;
    };
    // The log follows the order in which the hooks are called. In the two boom cases the field is
    // logged at parse time, yet the result comes out without an error because the left side
    // already decides the AND or OR.
    const Case cases[] = {
        {"[Field Name] + rate", 12.0, "field:Field Name,var:rate"},
        {"[Rate]", 2.0, "var:Rate"},
        {"f(1, 2+3, ) + F(f(1))", 3.0, "f(1;2+3),f(1),F(T)"},
        {"f()", 0.0, "f()"},
        {"f + 'x'", QStringLiteral("fx"), "const:f"},
        {"raw(a, (b) + 1", 2.0, "const:a, (b,raw(a, (b)"},
        {"Sum([x] * 2) + sum", QVariant(), "agg:Sum|[x] * 2"},
        {"%Name% + 'x'", QStringLiteral("Mx"), "macro:Name"},
        {"'q'", QStringLiteral("q"), ""},
        {"[null num] + 1", 1.0, "field:null num"},
        {"[null text] + 'x'", QStringLiteral("x"), "field:null text"},
        {"nul + 'a'", QStringLiteral("a"), "const:nul"},
        {"nul + 1", 1.0, "const:nul"},
        {"1 = 2 AND [boom]", false, "field:boom"},
        {"1 = 1 OR [boom]", true, "field:boom"},
    };
    for (const Case &c : cases) {
        seen.clear();
        QVariant v;
        try {
            TExprNode *root = p.Parse(QString::fromUtf8(c.formula));
            v = root->Eval();
        } catch (const Exception &e) {
            // A failure is turned into a value so that the comparison prints its message and the
            // remaining cases still run.
            v = QStringLiteral("error: ") + e.Message();
        }
        // An invalid expected value means that just the log is checked, as for the Sum case.
        if (c.expected.isValid()) {
            if (c.expected.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(VariantToFloat(v), c.expected.toDouble()) << c.formula;
            else
                EXPECT_EQ(v, c.expected) << c.formula;
        }
        // "sum" with no bracket is no aggregate call.
        if (QByteArray(c.formula).startsWith("Sum"))
            seen.removeAll(QStringLiteral("const:sum"));
        EXPECT_EQ(seen.join(u','), QString::fromUtf8(c.seen)) << c.formula;
    }
    // A constant without a BOOL alternative meets a BOOL operand.
    EXPECT_EQ(test_exprparser_cpp::parseError(p, QStringLiteral("nul AND 1 = 1")), DefaultExprMessage(25));
    // Without a comma the second number stands where the closing bracket is expected.
    EXPECT_EQ(test_exprparser_cpp::parseError(p, QStringLiteral("f(1 2)")), DefaultExprMessage(14));
    // A hook that expects an argument list where there is none.
    p.OnVariable = [](TExprParser *ps, const QString &) -> TExprNode * {
        TExprNodeList args;
        ps->ParseArguments(args);
        return nullptr;
    };
    EXPECT_EQ(test_exprparser_cpp::parseError(p, QStringLiteral("rate 1")), DefaultExprMessage(15));
    // Null cannot be a boolean.
    TExprNode *root = p.Parse(QStringLiteral("[boom] OR 1 = 1"));
    // Here boom is the left operand, so it is evaluated before the true right side could decide
    // the result.
    EXPECT_THROW(root->Eval(), Exception);
}

TEST(ExprParser, CheckSyntaxTextsAndUsedFields)
{
    TExprParser p;
    QString message;
    // CheckSyntax works on the Text property and takes no formula of its own.
    p.Text = QStringLiteral("1");
    EXPECT_TRUE(p.CheckSyntax(message));
    p.Text = QStringLiteral("'x' - 'y' + (1)");
    EXPECT_TRUE(p.CheckSyntax(message)) << message.toStdString(); // kinds are not checked
    p.Text = QStringLiteral("(1 +");
    EXPECT_FALSE(p.CheckSyntax(message));
    // The open bracket is not what gets reported: the missing operand after the plus is met first,
    // with an empty token.
    EXPECT_EQ(message, Format(DefaultExprMessage(20), QString()));
    EXPECT_EQ(p.NodeCount(), 0);

    TExprNode *root = p.Parse(QStringLiteral("1 + 2 * -3 > 0 AND 'a' <> 'b'"));
    // The text is put together without blanks and without quotes, so it cannot be parsed back into
    // the same formula.
    EXPECT_EQ(root->GetText(), QStringLiteral("1+2*-3>0ANDa<>b"));
    root->SetTag(7);
    // The root is the AND, an operator node, so the cast holds; the tag set on it has also reached
    // its left child.
    EXPECT_EQ(static_cast<TOpNode *>(root)->Left()->Tag, 7);

    TUsedFieldList used;
    // Names are stored in upper case and kept sorted, and AddField returns the position. AGE moves
    // in front of NAME, and the second "Name" merges its flag into the first: 1 or 2 gives 3.
    EXPECT_EQ(used.AddField(QStringLiteral("name"), 1), 0);
    used.AddField(QStringLiteral("AGE"), 4);
    used.AddField(QStringLiteral("Name"), 2);
    ASSERT_EQ(used.Count(), 2);
    EXPECT_EQ(used.Get(1), QStringLiteral("NAME"));
    EXPECT_EQ(used.GetFlags(1), 3);
    EXPECT_EQ(used.GetFlags(0), 4);
    EXPECT_EQ(MinFloat(1, 2), 1);
    EXPECT_EQ(MaxFloat(1, 2), 2);
}

TEST(ExprParser, DeepFormulasAreRefused)
{
    using test_exprparser_cpp::parseError;
    // Brackets nested deeper than the parser takes, and a chain whose tree
    // would be too deep to evaluate.
    const QString brackets = QString(300, u'(') + QStringLiteral("1") + QString(300, u')');
    EXPECT_TRUE(parseError(brackets).contains(QStringLiteral("nested too deeply")));
    QString chain = QStringLiteral("1");
    for (int i = 0; i < 1200; ++i)
        chain += QStringLiteral("+1");
    // A chain groups from the left, so each further term makes the tree one level deeper even
    // though there is no bracket in it.
    EXPECT_TRUE(parseError(chain).contains(QStringLiteral("nested too deeply")));
    // Within the bounds the same shapes parse and evaluate.
    QString shorter = QStringLiteral("1");
    // 900 additions pass and 1200 do not; for brackets 150 pass and 300 do not. The value 1 + 900
    // = 901 shows that the whole chain was evaluated.
    for (int i = 0; i < 900; ++i)
        shorter += QStringLiteral("+1");
    EXPECT_DOUBLE_EQ(VariantToFloat(test_exprparser_cpp::eval(shorter)), 901);
    EXPECT_DOUBLE_EQ(
        VariantToFloat(test_exprparser_cpp::eval(QString(150, u'(') + QStringLiteral("2") + QString(150, u')'))), 2);
}

TEST(ExprParser, RichTextJoin)
{
    const QString formula = QStringLiteral("'  {\\rtf1 a\\par}' + '{\\rtf1 b\\par}'");
    // Both texts are rich text and no joiner is set, so the plus fails when it is evaluated.
    EXPECT_THROW(test_exprparser_cpp::eval(formula), ERichTextJoinError);
    // A text counts as rich text if it begins with the RTF header, leading blanks aside. This one
    // starts with a letter, so it is joined as plain text.
    EXPECT_EQ(test_exprparser_cpp::eval(QStringLiteral("'a{\\rtf1' + 'b'")), QVariant(QStringLiteral("a{\\rtf1b")));
    struct TJoiner : IRichTextJoiner
    {
        QString JoinRichTexts(const QString &l, const QString &r) override { return l + QLatin1Char('|') + r; }
    } joiner;
    SetRichTextJoiner(&joiner);
    // The last \par of each operand is removed before the joiner sees it, while the leading blanks
    // are kept.
    EXPECT_EQ(test_exprparser_cpp::eval(formula), QVariant(QStringLiteral("  {\\rtf1 a}|{\\rtf1 b}")));
    // The joiner is a local object registered by address and must not stay set after the test.
    SetRichTextJoiner(nullptr);
    EXPECT_TRUE(IsRtfText(QStringLiteral(" \r\n{\\rtf1\\ansi}")));
    EXPECT_FALSE(IsRtfText(QStringLiteral("x{\\rtf1")));
}
