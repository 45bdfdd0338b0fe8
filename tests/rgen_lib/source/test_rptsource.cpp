// The report data description and its result model file: columns, groups,
// totals and settings written by the file's rules and read back, lenient
// loading, the file byte for byte.
#include "orv_lib/rgen_lib/source/rptsource.h"

#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"

#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_rptsource_cpp {

// Warnings of the model reader, for one scope.
class TWarnings
{
public:
    // The list is static, so it still holds what an earlier scope left and is emptied before the
    // handler goes in. The handler has to be a plain function pointer, so the lambda captures
    // nothing and reaches the list through lines(). While it is installed, messages of other kinds
    // or categories are dropped, not passed on to the previous handler.
    TWarnings()
    {
        lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
            if (type == QtWarningMsg && QByteArray(ctx.category) == "orv.rgen.model")
                lines() << msg;
        });
    }
    // Puts back the handler found at construction, so scopes must nest. The collected lines stay
    // readable until the next TWarnings is created.
    ~TWarnings() { qInstallMessageHandler(previous_); }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler previous_;
};

// Columns Patient, Amount and the calculated Calc, one group on Patient
// with a subtotal of Amount, a grand total of Amount.
void fillModel(TRptSource &src)
{
    // Has to come before AddField: while the fields are internal AddField returns null, as
    // ColumnsGroupsAndLinks checks, and the pointers below are used without a test.
    src.SetInternalFields(false);
    TDataFieldInfo *patient = src.AddField(QStringLiteral("Patient"), QString(), ftString);
    TDataFieldInfo *amount = src.AddField(QStringLiteral("Amount"), QString(), ftFloat);
    // The expression makes this column calculated. ModelFileByteForByte expects it back without
    // the spaces at its two ends.
    TDataFieldInfo *calc = src.AddField(QStringLiteral("Calc"), QStringLiteral(" IF([Patient] = 'A', 1, 0) "), 0);
    // The first argument picks an order list and the second the position in it. List 0 is the one
    // stored under "Detail order".
    patient->SetOrder(0, 0);
    amount->SetOrder(0, 1);
    calc->SetOrder(0, 2);
    patient->SetOrder(1, 0);
    patient->Title = QString::fromUtf8("Пациент");
    amount->Title = QStringLiteral("Sum|Amount");
    amount->Width = 2.5;
    amount->Picture = QStringLiteral("0.00");
    amount->DetailHAlign = 2;
    amount->AutoST = true;
    TConditionFormat *c = amount->ConditionFormats.Add();
    c->Expression = QStringLiteral("[Amount] > 100");
    c->FontColor = 255;
    c->CellColor = 65535;
    calc->DetailFont.Style = fsBold;
    TRptGroupInfo *g = src.Groups().Add();
    // The group must exist before a column can become its key. Patient becomes key 0 of group 0
    // and keeps the position it was given in list 0.
    src.Groups().MoveField(patient, 0, 0);
    patient->DisplayValue = true;
    g->Text = QStringLiteral("By patient");
    g->SubTotals.GetOrCreate(0, amount);
    src.GenerationInfo().GlobalSubTotals.GetOrCreate(0, amount);
    src.GenerationInfo().TitleStyle.Text = QStringLiteral("Report");
}

// A source with the data columns of another (for loading).
void sameDataColumns(const TRptSource &from, TRptSource &to)
{
    // Copies just the columns that data would supply. Calculated ones are left out, so after a
    // load their presence proves that the loader made them from the file. The const_cast serves to
    // call Columns(), and the source is not changed through it.
    to.SetInternalFields(false);
    TRptSource &f = const_cast<TRptSource &>(from);
    for (int i = 0; i < f.Columns().Count(); ++i)
        if (!f.Columns().GetItem(i)->IsVirtual)
            to.AddField(f.Columns().GetItem(i)->Name(), QString(), f.Columns().GetItem(i)->DataType);
}

QByteArray imageOf(TRptSource &src)
{
    // The text is copied out inside the operation, where the ini object is at hand. Two sources
    // with equal images agree in everything SaveToIni writes; a property it doesn't write would go
    // unnoticed by such a comparison.
    QByteArray out;
    RunIniOperations({[&](TIniFileFake *ini) {
        src.SaveToIni(ini);
        out = ini->GetIFile()->GetText();
    }});
    return out;
}

void loadImage(TRptSource &src, const QByteArray &text)
{
    // Replaces the ini's content with the text and reads the model from it, with no file on disk.
    // The source needs its data columns beforehand, since a named column that is neither present
    // nor calculated is skipped.
    RunIniOperations({[&](TIniFileFake *ini) {
        ini->GetIFile()->Parse(text);
        src.LoadFromIni(ini);
    }});
}

QByteArray lines(const char *text)
{
    // Model text has CRLF line ends. The input must use bare \n, because an existing \r\n would
    // turn into \r\r\n.
    QByteArray b(text);
    b.replace("\n", "\r\n");
    return b;
}

} // namespace test_rptsource_cpp

TEST(RgenRptSource, ModelFileByteForByte)
{
    using namespace test_rptsource_cpp;
    rgentest::TLocaleGuard guard;
    // Fixed, so that the machine's own separator can play no part in the comparison with the
    // fixture, where fractions such as the width 2.5 occur.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("model.rpt"));
    // Declared after dir and therefore run before the directory is removed, also when an ASSERT
    // leaves the test early.
    const auto forget = OnScopeExit([&] { IniFileForget(file); });
    TRptSource src;
    fillModel(src);
    src.SaveToFile(file);
    IniFileForget(file);
    const QByteArray expected = rgentest::FileBytes(QStringLiteral(ORV_TEST_FIXTURES "/../rgen_lib/source/model_fixture.rpt"));
    // Without this an empty fixture and an empty saved file would compare as equal.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(rgentest::FileBytes(file).toStdString(), expected.toStdString());

    // Read back into a source with the same data columns: the same model.
    TRptSource back;
    // Gives back Patient and Amount. The third column counted below, Calc, can come only from the
    // file.
    sameDataColumns(src, back);
    {
        // The inner block limits the capture to the load, and the list is checked while the
        // capture is still active.
        TWarnings warnings;
        back.LoadFromFile(file);
        EXPECT_EQ(TWarnings::lines(), QStringList()); // a file by the rules reads without a word
    }
    IniFileForget(file);
    ASSERT_EQ(back.Columns().Count(), 3);
    // The lookup ignores case: "calc" finds the column saved as Calc.
    TDataFieldInfo *calc = back.Columns().FindByName(QStringLiteral("calc"));
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(calc->IsVirtual);
    EXPECT_EQ(calc->Expression(), QStringLiteral("IF([Patient] = 'A', 1, 0)"));
    EXPECT_EQ(back.Columns().GetOrderList(0).Items(2), calc);
    ASSERT_EQ(back.Groups().Count(), 1);
    EXPECT_EQ(back.Groups().Items(0)->GetOrderFieldsText(true), QStringLiteral("Patient"));
    EXPECT_EQ(back.GenerationInfo().ReportTitle(), QStringLiteral("Report"));
    // Saving both models again and comparing the texts covers every stored setting, beyond the few
    // read one by one above.
    EXPECT_EQ(imageOf(back), imageOf(src));
}

// Each case changes one option, or a few related ones, of a lone column X. The saved text must
// differ from that of an untouched column, and a fresh source that loads it must save the same
// text again.
TEST(RgenRptSource, ColumnOptionsRoundTrip)
{
    using namespace test_rptsource_cpp;
    rgentest::TLocaleGuard guard;
    // With a comma as the local separator, fractions such as 2.75 and 0.5 show whether writing and
    // reading agree on the number format.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    using TChange = std::function<void(TDataFieldInfo *)>;
    // A new case must move at least one option off its default, or the comparison with the default
    // text fails.
    const std::pair<const char *, TChange> cases[] = {
        {"title", [](TDataFieldInfo *f) { f->Title = QStringLiteral(" Top|Sub "); }},
        {"title cell", [](TDataFieldInfo *f) { f->TitleColor = 0x123456, f->TitleVAlign = 0, f->TitleHAlign = 2; }},
        {"title font", [](TDataFieldInfo *f) { f->TitleFont.Size = 12, f->TitleFont.Name = QStringLiteral("Courier"); }},
        {"detail cell", [](TDataFieldInfo *f) { f->DetailColor = 0, f->DetailVAlign = 2, f->DetailHAlign = 0; }},
        {"detail font", [](TDataFieldInfo *f) { f->DetailFont.Style = fsItalic | fsUnderline, f->DetailFont.Color = 7; }},
        {"positions", [](TDataFieldInfo *f) { f->SetOrder(0, 0), f->SetOrder(1, 0); }},
        {"display value", [](TDataFieldInfo *f) { f->DisplayValue = true; }},
        {"widths", [](TDataFieldInfo *f) { f->Width = 2.75, f->RightMarginOffset = 0.5; }},
        {"formats", [](TDataFieldInfo *f) { f->Picture = QStringLiteral(" #,##0.00 "), f->Transform = QStringLiteral("yyyy"); }},
        {"auto totals", [](TDataFieldInfo *f) { f->AutoST = true, f->STExpression = QStringLiteral("AVG([X])"); }},
        {"grand totals", [](TDataFieldInfo *f) { f->GlobalAutoST = true, f->GlobalSTExpression = QStringLiteral("MAX([X])"); }},
        {"wrap", [](TDataFieldInfo *f) { f->WrapText = true; }},
        {"null text", [](TDataFieldInfo *f) { f->ShowNullAsActive = true, f->ShowNullAsText = QStringLiteral(" - "); }},
        {"iteration", [](TDataFieldInfo *f) { f->ItExpression = QStringLiteral("[Year]"); }},
        {"rtf", [](TDataFieldInfo *f) { f->RtfToTxt = true; }},
        {"conditions", [](TDataFieldInfo *f) {
             // The loop goes over pointers because the three lists are members of the column. Each
             // gets its own condition, so a list saved under another's section would show up.
             for (TConditionFormatList *l : {&f->ConditionFormats, &f->SubTotalsConditionFormats,
                                             &f->GrandTotalsConditionFormats}) {
                 TConditionFormat *c = l->Add();
                 c->Expression = QStringLiteral("[X] < 0");
                 c->FontColor = 255;
             }
         }},
        {"numbering", [](TDataFieldInfo *f) {
             // The title matters here: once read, a numbering column takes its name from it, so X
             // comes back as No.
             f->Title = QStringLiteral("No");
             f->Enum = std::make_unique<TEnumInfo>();
             // The level count is set before a level is written to.
             f->Enum->SetLevelCount(2);
             f->Enum->Level(1).Separator = QStringLiteral("-");
         }},
    };
    TRptSource plain;
    plain.SetInternalFields(false);
    plain.AddField(QStringLiteral("X"), QString(), ftFloat);
    // The text of an untouched column, against which each case is compared.
    const QByteArray defaults = imageOf(plain);
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        TRptSource src;
        src.SetInternalFields(false);
        change(src.AddField(QStringLiteral("X"), QString(), ftFloat));
        const QByteArray saved = imageOf(src);
        EXPECT_NE(saved, defaults); // the option is stored
        TRptSource back;
        back.SetInternalFields(false);
        // The reader gets the same data column first. X is not calculated, so the loader would
        // otherwise skip its section.
        back.AddField(QStringLiteral("X"), QString(), ftFloat);
        loadImage(back, saved);
        TDataFieldInfo *f = back.Columns().GetItem(0);
        // Numbering columns are checked by value. Their name changes from X to No on reading, so a
        // second save would use other section names and the texts could not match.
        if (f->Enum) {
            // A numbering column is named after its title once read.
            EXPECT_EQ(f->Name(), QStringLiteral("No"));
            EXPECT_EQ(f->Enum->LevelCount(), 2);
            EXPECT_EQ(f->Enum->Level(1).Separator, QStringLiteral("-"));
            continue;
        }
        EXPECT_EQ(imageOf(back), saved);
    }
}

// Every case starts from the same model, one group keyed on A with a total of B, and changes one
// part of it. The test then asks for a changed text that survives loading and saving.
TEST(RgenRptSource, GroupAndTotalOptionsRoundTrip)
{
    using namespace test_rptsource_cpp;
    using TChange = std::function<void(TRptSource &, TRptGroupInfo *, TRptSubTotalInfo *)>;
    const std::pair<const char *, TChange> cases[] = {
        {"group flags", [](TRptSource &, TRptGroupInfo *g, TRptSubTotalInfo *) {
             g->PageBreak = g->EntireGroup = g->Descending = g->ShowValues = true;
             g->HorAlignment = 2, g->Color = 0x00FF00, g->SelectNumber = 3;
         }},
        {"group texts", [](TRptSource &, TRptGroupInfo *g, TRptSubTotalInfo *) {
             g->Text = QStringLiteral(" Group "), g->SortRules = QStringLiteral("SUM([B]);[A]");
             g->OtherTitle = QStringLiteral("Rest"), g->OtherTitleTotal = QStringLiteral("Rest total");
         }},
        {"group fonts", [](TRptSource &, TRptGroupInfo *g, TRptSubTotalInfo *) {
             g->Font.Size = 14, g->OtherFont.Style = fsBold;
         }},
        {"second key", [](TRptSource &s, TRptGroupInfo *, TRptSubTotalInfo *) {
             // Position 0 puts B ahead of A, so the order of the keys has to be kept as well as
             // their number.
             s.Groups().MoveField(s.Columns().FindByName(QStringLiteral("B")), 0, 0);
         }},
        {"subtotal list", [](TRptSource &, TRptGroupInfo *g, TRptSubTotalInfo *t) {
             // SortRule points at a total of this same list. The model text names that total by
             // its column, so loading has to turn the name back into a pointer.
             g->SubTotals.Text = QString(), g->SubTotals.Color = 1, g->SubTotals.ShowValues = false;
             g->SubTotals.SeparateCaption = g->SubTotals.StartNewPage = true, g->SubTotals.SortRule = t;
             g->SubTotals.Font.Size = 9, g->SubTotals.OtherFont.Name = QStringLiteral("Times");
         }},
        {"total", [](TRptSource &, TRptGroupInfo *, TRptSubTotalInfo *t) {
             t->Expression = QStringLiteral("COUNT([B])"), t->NewLine = true, t->NewLineFormat = QStringLiteral("%s");
             t->Picture = QString(), t->Color = 5, t->VerAlignment = 0, t->HorAlignment = 0, t->Font.Size = 6;
             t->ConditionFormats.Add()->Expression = QStringLiteral("[B] > 1");
         }},
        {"two totals", [](TRptSource &s, TRptGroupInfo *g, TRptSubTotalInfo *) {
             g->SubTotals.GetOrCreate(0, s.Columns().FindByName(QStringLiteral("C")));
         }},
        {"report settings", [](TRptSource &s, TRptGroupInfo *, TRptSubTotalInfo *) {
             TReportGenerationInfo &r = s.GenerationInfo();
             r.ShowDetail = false, r.MaxDetailRowHeight = 1.25;
             r.GlobalSubTotals.ShowValues = true, r.GlobalSubTotals.GetOrCreate(0, s.Columns().FindByName(QStringLiteral("C")));
             r.DataFooterStyle.Text = QStringLiteral("End"), r.DataFooterStyle.HorAlignment = 1;
             r.ParamsStyle.Color = 0, r.ParamsStyle.Font.Size = 9;
             // Page settings belong to PageInfo and not to the generation info, but are saved in
             // the same model.
             s.PageInfo().SetLandscape(true);
         }},
    };
    // Used for the source and for the reader alike: keys and totals in the text refer to columns
    // by name and are dropped when the column is absent.
    auto make = [](TRptSource &s) {
        s.SetInternalFields(false);
        for (const char *n : {"A", "B", "C"})
            s.AddField(QString::fromLatin1(n), QString(), ftInteger);
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        TRptSource src;
        make(src);
        TRptGroupInfo *g = src.Groups().Add();
        src.Groups().MoveField(src.Columns().FindByName(QStringLiteral("A")), 0, 0);
        TRptSubTotalInfo *t = g->SubTotals.GetOrCreate(0, src.Columns().FindByName(QStringLiteral("B")));
        // Taken with the group and total already in place, so a difference afterwards comes from
        // the case's change alone.
        const QByteArray before = imageOf(src);
        change(src, g, t);
        const QByteArray saved = imageOf(src);
        EXPECT_NE(saved, before);
        TRptSource back;
        make(back);
        loadImage(back, saved);
        EXPECT_EQ(imageOf(back), saved);
    }
}

TEST(RgenRptSource, ApostrophesAndDecimalSeparators)
{
    using namespace test_rptsource_cpp;
    rgentest::TLocaleGuard guard;
    TRptSource src;
    src.SetInternalFields(false);
    // Mixes both kinds of quotes, because only the apostrophes are replaced in the stored text.
    src.AddField(QStringLiteral("Calc"), QStringLiteral("'a' + \"b\" + 'c'"), 0);
    RunIniOperations({[&](TIniFileFake *ini) {
        src.SaveToIni(ini);
        // Reads the raw stored value: each apostrophe has become <!quot!>, while the double quotes
        // stay as they are.
        EXPECT_EQ(ini->ReadString(QStringLiteral("Fields Info\\Calc"), QStringLiteral("Expression"), QString()),
                  QStringLiteral("<!quot!>a<!quot!> + \"b\" + <!quot!>c<!quot!>"));
    }});
    TRptSource back;
    // No column is added beforehand. Calc is calculated, so the file alone is enough to create it.
    loadImage(back, imageOf(src));
    ASSERT_EQ(back.Columns().Count(), 1);
    EXPECT_EQ(back.Columns().GetItem(0)->Expression(), QStringLiteral("'a' + \"b\" + 'c'"));

    // Either separator reads the same whatever the locale's.
    for (QChar locale : {QLatin1Char('.'), QLatin1Char(',')}) {
        FormatSettings().DecimalSeparator = locale;
        for (const char *text : {"2.5", "2,5"}) {
            SCOPED_TRACE(std::string(text) + " locale " + QString(locale).toStdString());
            TRptSource s;
            s.SetInternalFields(false);
            s.AddField(QStringLiteral("X"), QString(), ftFloat);
            // One arg() call fills all three %1 places, so a column width, a column offset and a
            // report length are read from the same text. The temporary behind constData() lives
            // until the whole statement ends, which is long enough for lines() to copy it.
            loadImage(s, lines(QStringLiteral("[Fields Info]\nItems=X\n[Fields Info\\X]\nWidth=%1\nRightMarginOffset=%1\n"
                                              "[Report info]\nMaxDetailRowHeight=%1\n")
                                   .arg(QLatin1String(text))
                                   .toLatin1()
                                   .constData()));
            EXPECT_DOUBLE_EQ(s.Columns().GetItem(0)->Width, 2.5);
            EXPECT_DOUBLE_EQ(s.Columns().GetItem(0)->RightMarginOffset, 2.5);
            EXPECT_DOUBLE_EQ(s.GenerationInfo().MaxDetailRowHeight, 2.5);
        }
    }
}

TEST(RgenRptSource, LoadingSkipsUnknownColumnsAndDropsEmptyGroups)
{
    using namespace test_rptsource_cpp;
    TRptSource s;
    s.SetInternalFields(false);
    s.AddField(QStringLiteral("A"), QString(), ftInteger);
    // Ghost has a section but no IsVirtual and no data column, so it is skipped wherever it is
    // named. V is marked as calculated and is created. Group0 loses both its keys and disappears,
    // Group1 keeps V, and its total list keeps A.
    loadImage(s, lines("[Fields Info]\nItems=A,Ghost,V\n"
                       "[Fields Info\\Ghost]\nDetail order=1\n"
                       "[Fields Info\\V]\nIsVirtual=1\nExpression=[A] * 2\nDetail order=0\n"
                       "[Fields Info\\A]\nDetail order=1\n"
                       "[Groups info]\nItems=Group0,Group1,Group2\n"
                       "[Groups info\\Group0]\nOrder fields=Ghost;Nobody\n"
                       "[Groups info\\Group1]\nOrder fields=V;Ghost\n"
                       "[Groups info\\Group1\\Total info]\nItems=A,Ghost\nSort rule=a\n"
                       "[Groups info\\Group2]\nOrder fields=A\nShow values=0\n"));
    ASSERT_EQ(s.Columns().Count(), 2); // Ghost is neither a column nor calculated
    TDataFieldInfo *v = s.Columns().FindByName(QStringLiteral("V"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Expression(), QStringLiteral("[A] * 2"));
    // V is listed last under Items, but its "Detail order" of 0 puts it first: the position comes
    // from that key and not from the listing.
    EXPECT_EQ(s.Columns().GetOrderList(0).Items(0), v);
    ASSERT_EQ(s.Groups().Count(), 2); // Group0 names no column
    // Indexes close up after the dropped group: the file's Group1 is now item 0 and Group2 item 1.
    TRptGroupInfo *g = s.Groups().Items(0);
    EXPECT_EQ(g->GetOrderFieldsText(true), QStringLiteral("V"));
    EXPECT_TRUE(g->ShowValues); // absent key: on, although a new group starts off
    EXPECT_FALSE(TRptGroupInfo(&s).ShowValues);
    EXPECT_FALSE(s.Groups().Items(1)->ShowValues);
    ASSERT_EQ(g->SubTotals.Count(), 1);
    // The text says "a" and the column is A, so the sort rule is resolved without regard to case.
    EXPECT_EQ(g->SubTotals.SortRule, g->SubTotals.Items(0));
    // The text has no key for this title, so the default is seen here.
    EXPECT_EQ(g->OtherTitle, QStringLiteral("Autres"));
}

TEST(RgenRptSource, BadFileLoadsWithDefaultsWarnsAndStaysUntouched)
{
    using namespace test_rptsource_cpp;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("bad.rpt"));
    const auto forget = OnScopeExit([&] { IniFileForget(file); });
    // Nine entries are wrong. Surprise and "Unknown key" are keys the reader doesn't know; the
    // other seven have values that can't be read, such as the 0x without digits or the number 1..2
    // with two points. "Left margin=1.5" is valid and must still be applied.
    const QByteArray text = lines("[Fields Info]\nItems=X\nSurprise=1\n"
                                  "[Fields Info\\X]\nWidth=wide\nDetail order=first\nColor=0x\nUnknown key=5\n"
                                  "[Fields Info\\X\\ConditionFormats]\nConditionCount=many\n"
                                  "[Report info]\nLeft margin=1.5\nRight margin=lots\nMaxDetailRowHeight=1..2\n"
                                  "Show detail=maybe\n");
    rgentest::WriteFileBytes(file, text);
    // Taken before loading, to compare with the time stamp at the end: reading must not write the
    // file back, even after replacing values by defaults.
    const QDateTime stamp = QFileInfo(file).lastModified();
    TWarnings warnings;
    TRptSource s;
    s.SetInternalFields(false);
    s.AddField(QStringLiteral("X"), QString(), ftFloat);
    s.LoadFromFile(file);
    IniFileForget(file);
    const TDataFieldInfo *x = s.Columns().GetItem(0);
    // An unreadable value leaves the default and doesn't stop the load. The -1 means that the
    // column has no position in the list.
    EXPECT_EQ(x->Width, 0);
    EXPECT_EQ(x->Order(0), -1);
    EXPECT_EQ(x->DetailColor, clRptWhite);
    EXPECT_EQ(x->ConditionFormats.Count(), 0);
    EXPECT_EQ(s.GenerationInfo().MaxDetailRowHeight, 0);
    EXPECT_TRUE(s.GenerationInfo().ShowDetail);
    EXPECT_DOUBLE_EQ(s.PageInfo().LeftMargin(), 1.5); // read before the bad one
    const QStringList w = TWarnings::lines();
    for (const char *key : {"Width", "Detail order", "Color", "ConditionCount", "Right margin", "MaxDetailRowHeight",
                            "Show detail", "Surprise", "Unknown key"}) {
        SCOPED_TRACE(key);
        // filter() finds the text anywhere in a message and minds the case. A size of 1 therefore
        // fails both for a missing warning and for a repeated one, and also if another message
        // happens to contain the same words.
        EXPECT_EQ(w.filter(QLatin1String(key)).size(), 1) << w.join(u'\n').toStdString();
    }
    // The path at the start tells which model file a warning is about.
    for (const QString &line : w)
        EXPECT_TRUE(line.startsWith(file)) << line.toStdString();
    EXPECT_EQ(rgentest::FileBytes(file), text);
    EXPECT_EQ(QFileInfo(file).lastModified(), stamp);
}

TEST(RgenRptSource, MissingMarginKeysKeepTheSourceDefaults)
{
    // A result model that names only some lengths: the others stay at the
    // source's 1 cm, while lengths written as 0 stay 0.
    using namespace test_rptsource_cpp;
    // isDefault holds just for the empty section. A key that is no length, such as "Foot text", is
    // enough to end it although the five lengths keep their 1 cm.
    const struct {
        const char *reportInfo;
        double left, right, top, bottom, offset;
        bool isDefault;
    } cases[] = {
        {"", 1, 1, 1, 1, 1, true},
        {"Foot text=x\n", 1, 1, 1, 1, 1, false},
        {"Left margin=2,5\nFooter offset=0\n", 2.5, 1, 1, 1, 0, false},
        {"Left margin=0\nRight margin=0\nTop margin=0\nBottom margin=0\nFooter offset=0\n", 0, 0, 0, 0, 0,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reportInfo);
        TRptSource s;
        // The section header is always there, so the first case tests an empty section and not an
        // empty text. No columns are needed, as page settings don't depend on them.
        loadImage(s, lines((QByteArray("[Report info]\n") + c.reportInfo).constData()));
        const TReportPageInfo &p = s.PageInfo();
        EXPECT_DOUBLE_EQ(p.LeftMargin(), c.left);
        EXPECT_DOUBLE_EQ(p.RightMargin(), c.right);
        EXPECT_DOUBLE_EQ(p.TopMargin(), c.top);
        EXPECT_DOUBLE_EQ(p.BottomMargin(), c.bottom);
        EXPECT_DOUBLE_EQ(p.FooterOffset(), c.offset);
        EXPECT_EQ(p.IsDefault(), c.isDefault);
    }
}

TEST(RgenRptSource, ResetValuesPersist)
{
    using namespace test_rptsource_cpp;
    TRptSource s;
    s.SetInternalFields(false);
    TDataFieldInfo *x = s.AddField(QStringLiteral("X"), QString(), ftFloat);
    // Both saves go to the same ini object, so the second one meets the keys and sections that the
    // first has written.
    RunIniOperations({[&](TIniFileFake *ini) {
        const QString sec = QStringLiteral("Fields Info\\X");
        x->Width = 3;
        x->Title = QStringLiteral("Other");
        x->WrapText = true;
        x->Enum = std::make_unique<TEnumInfo>();
        x->ConditionFormats.Add()->Expression = QStringLiteral("1 = 1");
        x->ConditionFormats.Add()->Expression = QStringLiteral("2 = 2");
        s.SaveToIni(ini);
        EXPECT_TRUE(ini->ValueExists(sec, QStringLiteral("Width")));
        x->Width = 0;
        // A title equal to the column's name counts as the default and is not stored.
        x->Title = x->Name();
        x->WrapText = false;
        x->Enum.reset();
        x->ConditionFormats.Clear();
        // Values back at their defaults must have their old keys removed. Merely not writing them
        // would leave Width=3 and the title Other in place, and the next load would bring them
        // back.
        s.SaveToIni(ini);
        for (const char *key : {"Width", "WrapText"})
            EXPECT_FALSE(ini->ValueExists(sec, QLatin1String(key))) << key;
        EXPECT_FALSE(ini->ValueExists(sec + QStringLiteral("\\TITLE"), QStringLiteral("Text")));
        EXPECT_FALSE(ini->SectionExists(sec + QStringLiteral("\\Enum")));
        // After the two conditions are cleared just the count remains; the entries of the former
        // conditions must be gone too.
        EXPECT_EQ(rgentest::SectionLines(ini, sec + QStringLiteral("\\ConditionFormats")),
                  QStringList({"ConditionCount=0"}));
        // Loads from the ini that was saved twice: a leftover title or numbering section would
        // show in this column.
        TRptSource back;
        back.SetInternalFields(false);
        back.AddField(QStringLiteral("X"), QString(), ftFloat);
        back.LoadFromIni(ini);
        EXPECT_EQ(back.Columns().GetItem(0)->Title, QStringLiteral("X"));
        EXPECT_EQ(back.Columns().GetItem(0)->Enum, nullptr);
    }});
}

TEST(RgenRptSource, ColumnsGroupsAndLinks)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("PAT"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("SUM_"), ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("HIDDEN"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("DT"), ftDateTime);
    ds.CreateDataSet();
    // The display label becomes the column's name, which is why the field PAT is looked up as
    // "patient" below, while GetFieldName() still gives PAT.
    ds.FieldByName(QStringLiteral("PAT"))->SetDisplayLabel(QStringLiteral("Patient"));
    // An invisible field gets no column: of the four fields, three are counted.
    ds.FieldByName(QStringLiteral("HIDDEN"))->SetVisible(false);
    TRptSource s;
    QStringList heard;
    QObject control;
    // A link needs a control, and a null one is refused in the constructor.
    EXPECT_THROW(TRptDataLink(nullptr), Exception);
    // Writes each notice down as name, kind and index, with "-" when it concerns no single column.
    // heard is captured by reference and declared before link, so it outlives the callback.
    TRptDataLink link(&control, [&](TRptSource *, TDataFieldInfo *f, int kind, int index) {
        heard << QStringLiteral("%1 %2 %3").arg(f ? f->Name() : QStringLiteral("-")).arg(kind).arg(index);
    });
    link.SetSource(&s);
    s.SetDataSet(&ds);
    ASSERT_EQ(s.Columns().Count(), 3); // visible fields
    EXPECT_EQ(heard, QStringList({"- -1 -1", "- -1 -1"}));
    EXPECT_EQ(s.AddField(QStringLiteral("Y"), QString(), 0), nullptr); // internal fields
    TDataFieldInfo *pat = s.Columns().FindByName(QStringLiteral("patient"));
    TDataFieldInfo *sum = s.Columns().FindByName(QStringLiteral("SUM_"));
    TDataFieldInfo *dt = s.Columns().FindByName(QStringLiteral("DT"));
    EXPECT_EQ(pat->GetFieldName(), QStringLiteral("PAT"));
    EXPECT_EQ(pat->GetDataType(), int(ftString));
    EXPECT_TRUE(sum->IsNumeric());
    EXPECT_TRUE(dt->IsDateTime());
    EXPECT_FALSE(dt->IsNumeric());

    heard.clear();
    sum->SetOrder(0, 0);
    pat->SetOrder(0, 0); // inserted before Sum
    pat->SetOrder(0, -1);
    // The kind is not the order list given to SetOrder: 0 comes with a column put in and 1 with a
    // column taken out, followed by the position. Patient goes in at 0 and later leaves from 0.
    // SUM_ is pushed to 1 and returns to 0 without a notice of its own.
    EXPECT_EQ(heard, QStringList({"SUM_ 0 0", "Patient 0 0", "Patient 1 0"}));
    EXPECT_EQ(sum->Order(0), 0);
    s.BeginUpdate();
    s.EndUpdate();
    s.EndUpdate(); // never below 0
    EXPECT_EQ(s.UpdateCount(), 0);

    // Groups: texts of the keys, moving the last key out of a group.
    TRptGroupInfo *g0 = s.Groups().Add();
    s.Groups().Add();
    s.Groups().MoveField(pat, 0, 0);
    s.Groups().MoveField(dt, 0, 1);
    pat->Transform = QStringLiteral("upper");
    pat->DisplayValue = true;
    // With true the text has the column names. With false it has field names, each followed by its
    // transform; DT has none, hence the semicolon at the end of "PAT;upper;DT;".
    EXPECT_EQ(g0->GetOrderFieldsText(true), QStringLiteral("Patient;DT"));
    EXPECT_EQ(g0->GetOrderFieldsText(false), QStringLiteral("PAT;upper;DT;"));
    // DT is absent because DisplayValue is set for Patient alone.
    EXPECT_EQ(g0->GetDisplayFieldsText(false, QStringLiteral(", ")), QStringLiteral("PAT, "));
    s.Groups().MoveField(sum, 1, 0);
    bool allow = false;
    // allow is captured by reference, so one handler first refuses and, after the variable
    // changes, agrees.
    s.OnGroupDelete = [&](TRptGroupInfo *, bool &accept) { accept = allow; };
    // SUM_ is the only key of group 1, so moving it away would delete that group and the handler
    // is asked. On refusal the move returns false and both groups stay as they were.
    EXPECT_FALSE(s.Groups().MoveField(sum, 0, 0)); // group 1 would go: refused
    EXPECT_EQ(s.Groups().GroupOf(sum), s.Groups().Items(1));
    EXPECT_EQ(s.Groups().Count(), 2);
    allow = true;
    EXPECT_TRUE(s.Groups().MoveField(sum, 0, 0));
    EXPECT_EQ(s.Groups().Count(), 1);
    // SUM_ enters at position 0 and pushes the other keys on, so Patient is now at 1 and DT at 2.
    EXPECT_EQ(g0->GetOrderFieldsText(true), QStringLiteral("SUM_;Patient;DT"));
    EXPECT_EQ(sum->Order(TDataFieldInfo::GroupOrder), 0);
    EXPECT_EQ(dt->Order(TDataFieldInfo::GroupOrder), 2);

    // Totals follow their column out.
    g0->SubTotals.GetOrCreate(0, sum);
    s.GenerationInfo().GlobalSubTotals.GetOrCreate(0, sum);
    // Taking the column out of the groups also removes its totals, in the group and in the
    // report's grand totals. Patient and DT remain as keys.
    s.Groups().RemoveField(sum);
    EXPECT_EQ(g0->SubTotals.Count(), 0);
    EXPECT_EQ(s.GenerationInfo().GlobalSubTotals.Count(), 0);
    EXPECT_EQ(g0->OrderFields.Count(), 2);

    // The data set goes: the columns go with it.
    link.SetSource(nullptr);
    s.SetDataSet(nullptr);
    EXPECT_EQ(s.Columns().Count(), 0);
    // A column can't exist without an owner: a null one fails an assertion, which arrives as an
    // exception.
    EXPECT_THROW(TDataFieldInfo(nullptr, QStringLiteral("x")), EAssertionFailed);
}
