// The report generator without a run: its names, its cell handlers and
// what it answers the report expressions.
#include "orv_lib/expr/funcnodes.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/rgen_lib/data/datacharger.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"

#include <gtest/gtest.h>

TEST(RgenGenerator, MergedFileNameEncodesEachSpecialCharacter)
{
    const struct {
        const char *Name, *File;
    } cases[] = {
        {"Tarifs 2026", "Tarifs 2026.vts"},
        {"a\"b", "a%22b.vts"},
        {"10%", "10%25.vts"},
        {"a*b", "a%2Ab.vts"},
        {"a/b", "a%2Fb.vts"},
        {"Bilan: mars?", "Bilan%3A mars%3F.vts"},
        {"<x>", "%3Cx%3E.vts"},
        {"a\\b|c", "a%5Cb%7Cc.vts"},
        {"Журнал", "Журнал.vts"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RptMergedFileName(QString::fromUtf8(c.Name)), QString::fromUtf8(c.File)) << c.Name;
}

TEST(RgenGenerator, ProgramCellHandlerAndBatchBar)
{
    const struct {
        const char *Program;
        int Handler;
    } programs[] = {{"/opt/clinic/quillon4.EXE", 1}, {"/opt/clinic/Quillon4", 1}, {"C:\\Tools\\CREWDESK.exe", 2},
                    {"/usr/bin/crewdesk", 2},         {"/usr/bin/quillon", 0},     {"Crewdesk.exe.bak", 0},
                    {"/opt/Quillon4.bin", 1}};
    for (const auto &p : programs)
        EXPECT_EQ(RptProgramCellHandler(QString::fromUtf8(p.Program)), p.Handler) << p.Program;

    const struct {
        int Step, Count, Bar;
    } bars[] = {{0, 1, 100}, {0, 3, 0}, {1, 3, 50}, {2, 3, 100}, {1, 4, 33}, {2, 4, 67}};
    for (const auto &b : bars)
        EXPECT_EQ(RptBatchBarPosition(b.Step, b.Count), b.Bar) << b.Step << " of " << b.Count;
}

namespace test_rptgen_cpp {

TGetCellParamsData cell(const QString &text, int fill = 0, int font = 0)
{
    TGetCellParamsData d;
    d.Text = text;
    d.FillColor = fill;
    d.FontColor = font;
    return d;
}

} // namespace test_rptgen_cpp

// Markers at the front of a text, in their order, each removed.
TEST(RgenGenerator, TextMarkers)
{
    const struct {
        const char *Text, *Out;
        int Fill, Font;
    } cases[] = {
        {"&B&Bleu", "Bleu", 14408631, 0},         {"&G&Vert", "Vert", 12639424, 0},
        {"&C&Texte", "Texte", 0, 8388608},        {"&B&&C&Les deux", "Les deux", 14408631, 8388608},
        {"&C&&B&Ordre", "&B&Ordre", 0, 8388608}, {"&b&minuscule", "&b&minuscule", 0, 0},
        {"x&B&", "x&B&", 0, 0},
    };
    TRptGen gen;
    for (const auto &c : cases) {
        TGetCellParamsData d = test_rptgen_cpp::cell(QString::fromUtf8(c.Text));
        gen.TextMarkerCellParams(QStringLiteral("F"), rtDetail, 0, nullptr, d);
        EXPECT_EQ(d.Text, QString::fromUtf8(c.Out)) << c.Text;
        EXPECT_EQ(d.FillColor, c.Fill) << c.Text;
        EXPECT_EQ(d.FontColor, c.Font) << c.Text;
    }
}

// A bar starts at a cell with text on the third totals level and goes on
// over the cells without text while its length lasts.
TEST(RgenGenerator, DurationBars)
{
    TClientDataSet row;
    row.FieldDefs().Add(QStringLiteral("DUREE"), ftFloat);
    row.CreateDataSet();
    row.AppendRecord({14.4});
    TRptGen gen;
    TRptGen::DurationBarCounter() = 0;
    const QString week = QStringLiteral("КОЛ-ВО|1");
    auto paint = [&](const QString &field, const QString &text, int level = 3, TDataSet *ds = nullptr) {
        TGetCellParamsData d = test_rptgen_cpp::cell(text);
        gen.DurationBarCellParams(field, rtTotal, level, ds ? ds : &row, d);
        return d;
    };
    // DUREE prints nothing; D = 14 gives a bar of 2 cells.
    EXPECT_EQ(paint(QStringLiteral("duree"), QStringLiteral("14")).Text, QString());
    EXPECT_EQ(paint(week, QStringLiteral("x")).FillColor, 14408631);
    EXPECT_EQ(paint(week, QString()).FillColor, 14408631);
    EXPECT_EQ(paint(week, QString()).FillColor, 0);
    // Another level or a field without the mark: no bar.
    EXPECT_EQ(paint(week, QStringLiteral("x"), 2).FillColor, 0);
    EXPECT_EQ(paint(QStringLiteral("AUTRE"), QStringLiteral("x")).FillColor, 0);
    // D = 30 makes 4 cells.
    row.Edit();
    row.FieldByName(QStringLiteral("DUREE"))->SetAsFloat(30);
    row.Post();
    int painted = 0;
    painted += paint(week, QStringLiteral("x")).FillColor != 0;
    for (int i = 0; i < 5; ++i)
        painted += paint(week, QString()).FillColor != 0;
    EXPECT_EQ(painted, 4);
    // Without the field D is 0.
    TClientDataSet other;
    other.FieldDefs().Add(QStringLiteral("X"), ftInteger);
    other.CreateDataSet();
    EXPECT_EQ(paint(week, QStringLiteral("x"), 3, &other).FillColor, 0);
    TRptGen::DurationBarCounter() = 0;
}

// The generator's cell hook: indent of detail items, the handler, colours
// below 0 raised; the conditional handler by row kind and totals level.
TEST(RgenGenerator, CellParamsByRowKind)
{
    TClientDataSet det;
    det.FieldDefs().Add(QStringLiteral("AMOUNT"), ftInteger);
    det.CreateDataSet();
    det.AppendRecord({70});
    TRptGen gen;
    TDetailItem *amount = gen.DetailItems().Add();
    amount->FieldName = QStringLiteral("AMOUNT");
    amount->RightMarginOffset = 0.5;
    TConditionFormat *c = amount->ConditionFormats.Add();
    c->Expression = QStringLiteral("[AMOUNT] > 50");
    c->CellColor = 0x0000FF;
    c->FontColor = 0x00FF00;
    amount->ConditionFormats.CompileAll(&det);
    // A total of the outermost group and of the report, each with a
    // condition that holds.
    auto condition = [](TTotalDefs &totals, int color) {
        TTotalDef *t = totals.Add();
        t->FieldName = QStringLiteral("S");
        TConditionFormat *c = t->ConditionFormats.Add();
        c->Expression = QStringLiteral("1 = 1");
        c->CellColor = color;
        c->FontColor = -5;
        t->ConditionFormats.CompileAll(nullptr);
    };
    condition(gen.GroupItems().Add()->Totals, 0x111111);
    condition(gen.Totals(), 0x222222);
    EXPECT_TRUE(gen.HasConditionFormats());
    gen.SetOnGetCellParams([&gen](const QString &f, TRowType t, int l, TDataSet *ds, TGetCellParamsData &d) {
        gen.ConditionalCellParams(f, t, l, ds, d);
    });
    const struct {
        const char *Field;
        TRowType Type;
        int Level, Fill, Font;
        double Indent;
    } cases[] = {
        {"AMOUNT", rtDetail, 0, 0x0000FF, 0x00FF00, 0.5},
        {"S", rtTotal, 0, 0x222222, 0, 0},
        {"S", rtTotal, 1, 0x111111, 0, 0},
        {"S", rtTotal, 2, -1, -1, 0}, // no such level
        {"AMOUNT", rtGroupHeader, 0, -1, -1, 0},
        {"AMOUNT", rtTitle, 0, -1, -1, 0},
    };
    for (const auto &k : cases) {
        TGetCellParamsData d = test_rptgen_cpp::cell(QStringLiteral("70"), -1, -1);
        gen.GetCellParams(QString::fromLatin1(k.Field), k.Type, k.Level, &det, d);
        // Colours below 0 come out as 0.
        EXPECT_EQ(d.FillColor, std::max(k.Fill, 0)) << k.Field << k.Type << k.Level;
        EXPECT_EQ(d.FontColor, std::max(k.Font, 0)) << k.Field << k.Type << k.Level;
        EXPECT_DOUBLE_EQ(d.Indent, k.Indent) << k.Field << k.Type;
        EXPECT_EQ(d.Text, QStringLiteral("70"));
    }
    // The condition fails for a small amount: the colours stay.
    det.Edit();
    det.FieldByName(QStringLiteral("AMOUNT"))->SetAsInteger(10);
    det.Post();
    TGetCellParamsData d = test_rptgen_cpp::cell(QStringLiteral("10"), 7, 8);
    gen.GetCellParams(QStringLiteral("amount"), rtDetail, 0, &det, d);
    EXPECT_EQ(d.FillColor, 7);
    EXPECT_EQ(d.FontColor, 8);
}

namespace test_rptgen_cpp {

// A generator over a small source whose PRICE column shows as "Prix".
struct TSourceFixture {
    TSourceFixture()
    {
        src.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        src.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        src.CreateDataSet();
        src.FieldByName(QStringLiteral("PRICE"))->SetDisplayLabel(QStringLiteral("Prix"));
        src.AppendRecord({12.5, QStringLiteral("Bilan")});
        gen.SetSourceDataSet(&src);
    }
    QVariant eval(const QString &text)
    {
        TRptExpr e(&gen.Accumulator());
        e.SetDataSet(&src);
        e.SetText(text);
        return e.Evaluate();
    }
    TClientDataSet src;
    TRptGen gen;
};

} // namespace test_rptgen_cpp

// Fields by display name, calculated fields, macros, user functions and
// the field-value event, as report expressions over the generator see them.
TEST(RgenGenerator, AnswersReportExpressions)
{
    test_rptgen_cpp::TSourceFixture f;
    TRptGen &gen = f.gen;
    EXPECT_EQ(gen.FindSourceField(QStringLiteral("prix")), f.src.FieldByName(QStringLiteral("PRICE")));
    EXPECT_EQ(gen.FindSourceField(QStringLiteral("PRICE")), nullptr); // display names only
    gen.VirtualFields().AddField(QStringLiteral("Double"))->SetExpression(QStringLiteral("[Prix] * 2"));
    TVirtualFieldInfo info;
    ASSERT_TRUE(gen.FindVirtualField(QStringLiteral("double"), info));
    EXPECT_EQ(info.DisplayName, QStringLiteral("Double"));
    EXPECT_FALSE(gen.FindVirtualField(QStringLiteral("Triple"), info));
    EXPECT_DOUBLE_EQ(f.eval(QStringLiteral("[Double] + 1")).toDouble(), 26);

    // Macros and user functions through the events.
    gen.OnGetMacroValue = [](const QString &name, QString &value) {
        if (name.compare(QLatin1String("TAUX"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral("[Prix] / 10");
    };
    EXPECT_DOUBLE_EQ(f.eval(QStringLiteral("%TAUX% * 4")).toDouble(), 5);
    gen.UserFunctionList.Add(QStringLiteral("REMISE"));
    QStringList calls;
    gen.OnGetFunctionValue = [&](TDataSet *ds, const QString &fn, const QString &param, double &value) {
        EXPECT_EQ(ds, &f.src);
        calls << fn + u':' + param;
        value = 3;
    };
    EXPECT_DOUBLE_EQ(f.eval(QStringLiteral("REMISE(7) + 1")).toDouble(), 4);
    EXPECT_EQ(calls, QStringList({"REMISE:7"}));
    // A node of the generator's own replaces the call.
    gen.OnGetFunctionNode = [](const QString &fn, const QString &, const TExprNodeList &, TExprParser *parser,
                               TExprNode *&node) {
        node = new TCommonFuncNode(parser, fn, QString(),
                                   [](const QString &, const QString &, double &value) { value = 40; });
    };
    EXPECT_DOUBLE_EQ(f.eval(QStringLiteral("REMISE(7) + 1")).toDouble(), 41);
    EXPECT_EQ(calls.size(), 1);

    // The field-value event changes what a source field reads.
    gen.OnGetFieldValue = [](TDataSet *, TField *field, QVariant &value) {
        if (field->FieldName() == QLatin1String("PRICE"))
            value = value.toDouble() + 100;
    };
    EXPECT_DOUBLE_EQ(f.eval(QStringLiteral("[Prix]")).toDouble(), 112.5);

    // Buffer columns: a source field, a calculated field, anything else an
    // error naming it.
    std::unique_ptr<TDataSourcer> field(gen.CreateDataSourcer(QStringLiteral("NAME")));
    EXPECT_EQ(field->SourceField(), f.src.FieldByName(QStringLiteral("NAME")));
    std::unique_ptr<TDataSourcer> calc(gen.CreateDataSourcer(QStringLiteral("double")));
    EXPECT_EQ(calc->SourceField(), nullptr);
    EXPECT_EQ(calc->Name(), QStringLiteral("Double"));
    try {
        delete gen.CreateDataSourcer(QStringLiteral("Inconnu"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Champ Inconnu non trouvé."));
    }
    EXPECT_EQ(gen.GetAncestorGroupId(5, -1), -1); // no run
    EXPECT_EQ(gen.SourceVirtualFields(), (QList<QPair<QString, QString>>{{"Double", "[Prix] * 2"}}));
}
