// Function nodes and the totals accumulator, driven as the report
// generator drives them: compile, build, accumulate rows per group, read.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/expr/accumulator.h"
#include "orv_lib/expr/funcnodes.h"
#include "orv_lib/expr/rptgenintf.h"
#include "orv_lib/platform/data/dbclient.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_accumulator_cpp {

// Groups 1 and 2 under the whole report (-1); group 3 under group 1.
class TFakeGenerator : public IRptGenerator
{
public:
    // Returning false declines every request, and the counter lets TotalsPerGroup check that the
    // accumulator asked at all.
    bool GetFieldValue(TDataSet *, TField *, QVariant &) override
    {
        ++fieldValueCalls;
        return false;
    }
    // Climbs one parent for each step of a negative level: from group 3, level -1 gives 1 and
    // level -2 gives -1. A group without an entry maps to -1, so climbing past the top stays at
    // the whole report. A level of zero or above skips the loop and returns the group unchanged.
    int GetAncestorGroupId(int groupId, int level) override
    {
        for (int i = 0; i < -level; ++i)
            groupId = parents.value(groupId, -1);
        return groupId;
    }
    QMap<int, int> parents{{1, -1}, {2, -1}, {3, 1}};
    int fieldValueCalls = 0;
};

// The value of a source field in the current row.
class TRowFieldNode : public TExprNode
{
public:
    TRowFieldNode(TExprParser *owner, TField *f) : TExprNode(owner), field(f)
    {
        // Any type other than ftString counts as numeric, the integer GRP included. Length matters
        // for text alone, so numbers get 0.
        Kind = f->DataType() == ftString ? ekString : ekNumeric;
        Length = f->DataType() == ftString ? f->Size() : 0;
    }
    QString GetText() const override { return field->FieldName(); }
    // Reads whatever row the data set is on at the time of the call, so the result changes as
    // run() moves the cursor.
    QVariant Eval() override { return field->Value(); }
    TField *field;
};

// A report run over rows (group, X, K, N); report expressions compiled the
// way the report generator compiles them.
class TRun
{
public:
    TRun()
    {
        // The order of these definitions is the order in which row() passes its values to
        // AppendRecord.
        src.FieldDefs().Add(QStringLiteral("GRP"), ftInteger);
        src.FieldDefs().Add(QStringLiteral("X"), ftFloat);
        src.FieldDefs().Add(QStringLiteral("K"), ftString, 10);
        src.FieldDefs().Add(QStringLiteral("N"), ftString, 10);
        src.CreateDataSet();
    }
    ~TRun()
    {
        exprs.clear(); // the calls go before their accumulator
    }
    // An invalid QVariant for x leaves X null in that row, which fill() uses to tell null from
    // zero.
    void row(int grp, const QVariant &x, const QString &k, const QString &n)
    {
        src.AppendRecord({grp, x, k, n});
    }
    // Compiles a report expression; its index.
    int compile(const QString &formula)
    {
        // The expression lives on the heap because the callbacks below keep the address of its
        // field list. Moving the unique_ptr into exprs, or growing that vector, leaves the address
        // valid.
        auto e = std::make_unique<TExpr>();
        TExprParser &p = e->parser;
        TAccFieldList *fields = &e->fields;
        p.OnFunction = [this](TExprParser *ps, const QString &name) -> TExprNode * {
            // The aggregate is pushed before its arguments are parsed, because ParseArguments
            // calls OnField and OnNumber, which look at the top of this stack to see whose
            // argument they are building. It is popped afterwards so that a field following the
            // call is again an ordinary row field.
            const int agg = AggregateIndexOf(name);
            aggregates.append(agg);
            TExprNodeList args;
            ps->ParseArguments(args);
            aggregates.removeLast();
            return new TAccFunc(ps, args, agg, &acc);
        };
        p.OnField = [this, fields](TExprParser *ps, const QString &name) -> TExprNode * {
            // The lookup ignores case, so [x] and [X] give the same TField and can share one
            // accumulator item. In SUM([X], 0, [K]) the field X arrives with no separator counted
            // and is accumulated, while K arrives after two and becomes a plain row node serving
            // as a key.
            TField *f = src.FieldByName(name);
            // Only the first argument of an aggregate is accumulated.
            if (aggregates.isEmpty() || ps->ArgSeparators > 0)
                return new TRowFieldNode(ps, f);
            // COUNT takes its result from the number of rows, not from the field, so its argument
            // is registered as a MAX merely to have a valid accumulated node. That is why
            // COUNT([X]) gives 3 for group 1 although one X there is null.
            int agg = aggregates.last();
            if (agg == agCount)
                agg = agMax;
            TAccField *a = agg == agAvg ? new TAVGAccField(ps, nullptr, f, &acc)
                                        : new TAccField(ps, agg, nullptr, f, &acc);
            // The node has two roles: it is part of the expression tree, and through this list it
            // is fed with each row by AccumulateAll.
            fields->Add(a);
            return a;
        };
        // A number as first argument is accumulated per row: SUM(2.5) over six rows is 15. Later
        // numbers, such as the level in SUM([X], 1), and numbers outside an aggregate stay plain
        // constants.
        p.OnNumber = [this](TExprParser *ps, const QString &text) -> TExprNode * {
            if (!aggregates.isEmpty() && ps->ArgSeparators == 0)
                return new TAccConst(ps, StrToFloat(text), &acc);
            return new TConstNode(ps, StrToFloat(text));
        };
        // If Parse throws, the expression is destroyed here and exprs is unchanged, so indexes
        // handed out earlier still hold.
        e->root = p.Parse(formula);
        exprs.push_back(std::move(e));
        return int(exprs.size()) - 1;
    }
    void run()
    {
        // The table's columns follow from the aggregates registered while compiling, so every
        // formula must be compiled before this call.
        acc.BuildTable();
        acc.SetAccumulating(true);
        for (src.First(); !src.Eof(); src.Next()) {
            // Each row is added twice, to the whole report and to its own group. Nothing is passed
            // up to a parent group: the 5.0 of group 3 is in the total of 39 but not in the 4.0 of
            // group 1.
            for (int group : {-1, src.FieldByName(QStringLiteral("GRP"))->AsInteger()}) {
                // Selects the record that the following AccumulateAll adds to. While accumulating
                // is on, a group seen for the first time gets a new record; once it is off, an
                // unknown group raises an exception.
                acc.SelectRecord(group);
                for (auto &e : exprs)
                    e->fields.AccumulateAll();
            }
        }
        acc.SetAccumulating(false);
    }
    QVariant value(int expr, int group)
    {
        // Evaluation reads the accumulator's current record, so the group has to be selected
        // first.
        acc.SelectRecord(group);
        return exprs[size_t(expr)]->root->Eval();
    }

    // The tree under root is not deleted here, since the parser keeps the nodes it has built.
    struct TExpr
    {
        TExprParser parser;
        TExprNode *root = nullptr;
        TAccFieldList fields;
    };
    // The order of declaration matters for destruction, which runs in reverse: the expressions
    // refer to src and acc, and acc refers to gen, so each must outlive what is declared after it.
    TFakeGenerator gen;
    TAccumulator acc{&gen};
    TClientDataSet src;
    std::vector<std::unique_ptr<TExpr>> exprs;
    // Indexes of the aggregates whose arguments are being parsed, innermost last; empty outside
    // any call.
    QList<int> aggregates;
};

void fill(TRun &r)
{
    r.row(1, 1.0, QStringLiteral("a"), QStringLiteral("b"));
    // The null X is left out of the average, (1 + 3) / 2 = 2, yet counts as a row in COUNT and as
    // 0 in MIN.
    r.row(1, QVariant(), QStringLiteral("a"), QStringLiteral("a"));
    r.row(1, 3.0, QStringLiteral("b"), QStringLiteral("b"));
    // Both rows of group 2 have key a, so a sum keyed on K takes just the first, 10. Over the
    // whole report the first rows of a, b and c give 1 + 3 + 5 = 9.
    r.row(2, 10.0, QStringLiteral("a"), QStringLiteral("z"));
    r.row(2, 20.0, QStringLiteral("a"), QStringLiteral("z"));
    // The empty N adds nothing to a STRSUM list, not even a separator.
    r.row(3, 5.0, QStringLiteral("c"), QString());
}

} // namespace test_accumulator_cpp

TEST(Accumulator, TotalsPerGroup)
{
    test_accumulator_cpp::TRun r;
    test_accumulator_cpp::fill(r);
    struct Case
    {
        const char *formula;
        // The type held by each expected value selects the comparison below: double, int or text.
        QVariant total, g1, g2, g3; // whole report (-1), groups 1, 2, 3
    };
    // The formulas share one accumulator and one run, so this also checks that they do not disturb
    // each other. STRSUM lists come out sorted whatever the row order; a third argument of true
    // drops duplicates, and '#13#10' as separator becomes a line break.
    const Case cases[] = {
        {"SUM([X])", 39.0, 4.0, 30.0, 5.0},
        {"AVG([X])", 7.8, 2.0, 15.0, 5.0},
        {"MIN([X])", 0.0, 0.0, 10.0, 5.0},
        {"MAX([X])", 20.0, 3.0, 20.0, 5.0},
        {"COUNT([X])", 6, 3, 2, 1},
        {"COUNT()", 6, 3, 2, 1},
        {"SUM(1)", 6.0, 3.0, 2.0, 1.0},
        {"SUM(2.5)", 15.0, 7.5, 5.0, 2.5},
        {"SUM([X], 0, [K])", 9.0, 4.0, 10.0, 5.0},
        {"SUM([X], 1)", 39.0, 39.0, 39.0, 39.0},
        {"SUM([X], -1)", QVariant(), 39.0, 39.0, 4.0},
        {"SUM([X]) + SUM([X])", 78.0, 8.0, 60.0, 10.0},
        {"STRSUM([N], '#13#10', true)", QStringLiteral("a\r\nb\r\nz"), QStringLiteral("a\r\nb"), QStringLiteral("z"),
         QString()},
        {"STRSUM([N], ', ', false)", QStringLiteral("a, b, b, z, z"), QStringLiteral("a, b, b"),
         QStringLiteral("z, z"), QString()},
    };
    for (const Case &c : cases)
        r.compile(QString::fromLatin1(c.formula));
    r.run();
    int i = 0;
    for (const Case &c : cases) {
        const QVariant expected[] = {c.total, c.g1, c.g2, c.g3};
        const int groups[] = {-1, 1, 2, 3};
        for (int g = 0; g < 4; ++g) {
            // An invalid QVariant marks a combination that is not tested, here the parent level
            // read from the whole report. QVariant(QString()) is valid, so the empty lists of
            // group 3 are compared.
            if (!expected[g].isValid())
                continue;
            const QVariant v = r.value(i, groups[g]);
            if (expected[g].typeId() == QMetaType::Double)
                EXPECT_NEAR(VariantToFloat(v), expected[g].toDouble(), 1e-9) << c.formula << " group " << groups[g];
            else if (expected[g].typeId() == QMetaType::Int)
                EXPECT_EQ(VariantToInt(v), expected[g].toInt()) << c.formula << " group " << groups[g];
            else
                EXPECT_EQ(v, expected[g]) << c.formula << " group " << groups[g];
        }
        ++i;
    }
    // Reading a group that was never accumulated.
    try {
        r.acc.SelectRecord(99);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not found accum item # 99"));
    }
    // The evaluation of a level comes back to the record it started on.
    r.acc.SelectRecord(2);
    // Index 9 is SUM([X], 1), which has to visit the whole report's record to answer 39 while
    // group 2 is selected.
    r.value(9, 2);
    EXPECT_EQ(r.acc.CurrentParentId(), 2);
    EXPECT_GT(r.gen.fieldValueCalls, 0);
}

// Totals read while the rows are being accumulated, and a second pass of
// rows adding to records the first pass made (as the "others" line does).
TEST(Accumulator, ReadWhileAccumulatingAndSecondPass)
{
    test_accumulator_cpp::TRun r;
    test_accumulator_cpp::fill(r);
    const int sum = r.compile(QStringLiteral("SUM([X])"));
    const int avg = r.compile(QStringLiteral("AVG([X])"));
    const int min = r.compile(QStringLiteral("MIN([X])"));
    const int list = r.compile(QStringLiteral("STRSUM([N], ', ', false)"));
    const int whole = r.compile(QStringLiteral("SUM([X], 1)"));
    r.acc.BuildTable();
    r.acc.SetAccumulating(true);
    // Rewrites the last row and accumulates it for the given group alone. GRP in that row stays 3,
    // which shows that the selected record, not the row, decides where values go. No record for -1
    // is made, unlike in run().
    auto add = [&r](int group, double x, const QString &n) {
        r.src.Last();
        r.src.Edit();
        r.src.FieldByName(QStringLiteral("X"))->SetAsFloat(x);
        r.src.FieldByName(QStringLiteral("N"))->SetAsString(n);
        r.src.Post();
        r.acc.SelectRecord(group);
        for (auto &e : r.exprs)
            e->fields.AccumulateAll();
    };
    add(1, 4.0, QStringLiteral("p"));
    add(2, 6.0, QStringLiteral("q"));
    add(1, 2.0, QStringLiteral("r"));
    // The current record as it stands.
    EXPECT_EQ(r.acc.CurrentParentId(), 1);
    EXPECT_EQ(r.acc.CurrentCount(), 2);
    // The roots are evaluated directly because value() would select a record again, and the point
    // is to read the one still being filled: 4 + 2 = 6, average 3, minimum 2.
    EXPECT_NEAR(VariantToFloat(r.exprs[size_t(sum)]->root->Eval()), 6.0, 1e-9);
    EXPECT_NEAR(VariantToFloat(r.exprs[size_t(avg)]->root->Eval()), 3.0, 1e-9);
    EXPECT_NEAR(VariantToFloat(r.exprs[size_t(min)]->root->Eval()), 2.0, 1e-9);
    EXPECT_EQ(r.exprs[size_t(list)]->root->Eval(), QVariant(QStringLiteral("p, r")));
    r.acc.SetAccumulating(false);
    EXPECT_EQ(r.acc.CurrentParentId(), 1); // the table is on the last record
    // A second pass: group 2 grows, group 3 is new.
    r.acc.SetAccumulating(true);
    // Group 2 continues from its earlier 6: the sum becomes 7, the count 2, the average 3.5 and
    // the minimum 1. BuildTable is not called again between the passes.
    add(2, 1.0, QStringLiteral("s"));
    add(3, 7.0, QStringLiteral("t"));
    r.acc.SetAccumulating(false);
    struct Case
    {
        int group, count;
        double sum, avg, min;
        const char *list;
    };
    for (const Case &c : {Case{1, 2, 6.0, 3.0, 2.0, "p, r"}, Case{2, 2, 7.0, 3.5, 1.0, "q, s"},
                          Case{3, 1, 7.0, 7.0, 7.0, "t"}}) {
        EXPECT_NEAR(VariantToFloat(r.value(sum, c.group)), c.sum, 1e-9) << c.group;
        // CurrentCount refers to the group that value() selected on the line before, so this check
        // must follow it.
        EXPECT_EQ(r.acc.CurrentCount(), c.count) << c.group;
        EXPECT_NEAR(VariantToFloat(r.value(avg, c.group)), c.avg, 1e-9) << c.group;
        EXPECT_NEAR(VariantToFloat(r.value(min, c.group)), c.min, 1e-9) << c.group;
        EXPECT_EQ(r.value(list, c.group), QVariant(QString::fromLatin1(c.list))) << c.group;
    }
    // No record for the whole report was accumulated.
    EXPECT_THROW(r.value(whole, 2), Exception);
    // One record for each of groups 1, 2 and 3; the failed read of the whole report has not added
    // another.
    EXPECT_EQ(r.acc.Table()->RecordCount(), 3);
}

TEST(Accumulator, ItemsKeysAndArgumentErrors)
{
    test_accumulator_cpp::TRun r;
    test_accumulator_cpp::fill(r);
    r.compile(QStringLiteral("SUM([X]) + MAX([x]) + AVG([X], 0, [K], [N])"));
    // One item for X shared by SUM and MAX, one of its own for the keyed
    // AVG; one key storage per keyed call.
    ASSERT_EQ(r.acc.Items().size(), 2u);
    // Used is a bit mask with one bit per aggregate index, so one item can serve several
    // aggregates of the same field.
    EXPECT_EQ(r.acc.Items()[0]->Used, (1 << agSum) | (1 << agMax));
    EXPECT_EQ(r.acc.Items()[1]->Used, 1 << agAvg);
    ASSERT_EQ(r.acc.KeyStorages.Count(), 1);
    EXPECT_EQ(r.acc.KeyStorages.Items(0)->GetDisplayName(), QStringLiteral("KN"));
    r.run();
    // A column is named by the item's number followed by the aggregate. Columns exist just for the
    // aggregates in Used, so this item has SUM but neither AVG nor MIN.
    const QString n = QString::number(r.acc.Items()[0]->Number);
    EXPECT_TRUE(r.acc.Table()->FindField(n + QStringLiteral("SUM")));
    EXPECT_FALSE(r.acc.Table()->FindField(n + QStringLiteral("AVG")));
    EXPECT_FALSE(r.acc.Table()->FindField(n + QStringLiteral("MIN")));

    // SUM and AVG need an argument, unlike COUNT, and STRSUM needs its third one. The lower-case
    // avg shows that the message gives the name in capitals.
    for (const char *f : {"SUM()", "STRSUM([N], ',')", "avg()"}) {
        TExprParser p;
        p.OnFunction = [&](TExprParser *ps, const QString &name) -> TExprNode * {
            TExprNodeList args;
            ps->ParseArguments(args);
            return new TAccFunc(ps, args, AggregateIndexOf(name), &r.acc);
        };
        // Fields become constants, so these formulas need no data set and create no accumulated
        // field.
        p.OnField = [](TExprParser *ps, const QString &) -> TExprNode * { return new TConstNode(ps, 1.0); };
        try {
            p.Parse(QString::fromLatin1(f));
            ADD_FAILURE() << f;
        } catch (const EParseException &e) {
            const QString name = QString::fromLatin1(f).section(u'(', 0, 0).toUpper();
            EXPECT_EQ(e.Message(), QStringLiteral("Manque de paramètres. Fonction ") + name + QLatin1Char('.'));
        }
    }
    // The compiled expression still exists at this point and is destroyed later by ~TRun, after
    // its items are gone.
    r.acc.ClearTable();
    EXPECT_TRUE(r.acc.Items().empty());
    EXPECT_FALSE(r.acc.Table()->Active());
}

TEST(FunctionNodes, ArgumentsCheckedAtParseTime)
{
    // A function taking a text and a number.
    class TPadFunc : public TExUserFuncNode
    {
    public:
        using TExUserFuncNode::TExUserFuncNode;
        void Initialize() override
        {
            CheckArguments({ekString, ekNumeric});
            Kind = ekString;
            // The declared length is the text's own plus 10: 2 + 10 = 12 for 'ab', and joining 'x'
            // makes the 13 expected below.
            Length = Arg(0)->Length + 10;
        }
        QVariant Eval() override
        {
            TExUserFuncNode::Eval();
            // Value() counts arguments from 1, whereas Arg() above counts from 0. leftJustified
            // pads 'ab' to "ab.." for width 4 and would return a longer text uncut.
            return VariantToStr(Value(1)).leftJustified(int(VariantToFloat(Value(2))), u'.');
        }
    };
    TExprParser p;
    TStringList funcs;
    funcs.Add(QStringLiteral("PAD"));
    funcs.Add(QStringLiteral("EXT"));
    p.UserFunctions = &funcs;
    p.OnUserFunction = [](TExprParser *ps, const QString &name) -> TExprNode * {
        if (name.compare(QLatin1String("EXT"), Qt::CaseInsensitive) == 0) {
            QString text;
            // EXT takes the text between its parentheses raw, so "a, b c" need not be a valid
            // expression. The callback adds the 3 characters of the name to the 6 of the text.
            ps->ReadParenText(false, text);
            return new TCommonFuncNode(ps, name, text, [](const QString &n, const QString &a, double &v) {
                v = double(n.size() + a.size());
            });
        }
        TExprNodeList args;
        ps->ParseArguments(args);
        // The node is made through Create instead of a plain new, because a base constructor
        // cannot reach TPadFunc's override of the virtual Initialize.
        return TExUserFuncNode::Create<TPadFunc>(ps, name.toUpper(), args);
    };
    TExprNode *root = p.Parse(QStringLiteral("PAD('ab', 1 + 3) + 'x'"));
    EXPECT_EQ(root->Eval(), QVariant(QStringLiteral("ab..x")));
    EXPECT_EQ(root->Kind, ekString);
    EXPECT_EQ(root->Length, 13);
    // GetText rebuilds the text from the nodes, without the quotes and spaces of the source.
    EXPECT_EQ(root->GetText(), QStringLiteral("PAD(ab,1+3)+x"));
    root = p.Parse(QStringLiteral("EXT(a, b c)"));
    EXPECT_EQ(root->GetText(), QStringLiteral("EXT(a, b c)"));
    EXPECT_EQ(VariantToFloat(root->Eval()), 3 + 6);
    // In turn: wrong kind for the first argument, too few arguments, too many.
    for (const char *bad : {"PAD(1, 2)", "PAD('a')", "PAD('a', 1, 2)"}) {
        try {
            p.Parse(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const EParseException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("PAD: Incorrect parameters list")) << bad;
        }
    }
    // Seven nodes come from the PAD formula ('ab', 1, 3, their sum, PAD, 'x' and the outer +) and
    // one from EXT. A new parse keeps the nodes of earlier ones, and a failed parse leaves none
    // behind.
    EXPECT_EQ(p.NodeCount(), 8); // the nodes of the two good parses
}
