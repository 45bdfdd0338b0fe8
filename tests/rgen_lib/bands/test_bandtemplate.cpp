/*
 * Exercises the band template reader from the bottom up: first the free functions that split band
 * names, quoted fields and file names, then whole templates. TBandTemplate is filled from a
 * folder, a list of lines, decoded text, raw bytes or the user settings folder, and is then
 * inspected through Bands and Find. A band holds its lines and one flat list of fields, and both
 * lines and united cells refer to those fields by index. Files are written to temporary folders,
 * but the settings path is shared state that its test has to put back.
 */
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/rgen_lib/bands/bandtemplate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ORV_TEST_FIXTURES must be a string literal, because it is joined to the rest of the path at
// compile time.
QString fixturePath() { return QStringLiteral(ORV_TEST_FIXTURES "/../rgen_lib/bands/bands_fixture.rep"); }

// A failed ASSERT returns from this helper alone, so the calling test records the failure but
// carries on. The file is opened without text mode to keep CR and LF bytes as given, and it is
// closed when f goes out of scope, so the caller can read it straight away.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

QStringList fieldNames(const TBand &band)
{
    QStringList out;
    for (const TFieldSum &f : band.Fields)
        out << f.Name;
    return out;
}

} // namespace

TEST(RgenBandTemplate, BandNames)
{
    struct Case {
        const char *text;
        const char *band;
        const char *alias;
        bool limit, fixed;
        double height;
    };
    // The part after the last "!" is a height if it is numeric, with comma or point, and an alias
    // otherwise: "B!2,5" gives height 2.5, "B!DS7" gives alias DS7. One "!" before the height sets
    // Limit, and a doubled one sets Fixed too, even with no number after it. Without any "!" the
    // whole text is the name, so "12,5" stays a name.
    const Case cases[] = {
        {"RepGROUPS.1", "RepGROUPS.1", "", false, false, 0},
        {"RPT.RepDETAIL!DS!0,6", "RPT.RepDETAIL", "DS", true, false, 0.6},
        {"RPT.RepDETAIL!DS!0.6", "RPT.RepDETAIL", "DS", true, false, 0.6},
        {"RPT.RepTOTAL!!1", "RPT.RepTOTAL", "", true, true, 1},
        {"B!DS", "B", "DS", false, false, 0},
        {"B!2,5", "B", "", true, false, 2.5},
        {"B!", "B", "", true, false, 0},
        {"B!!", "B", "", true, true, 0},
        {"B!DS!!3", "B", "DS", true, true, 3},
        {"A!B!C", "A!B", "C", false, false, 0},
        {"B!DS7", "B", "DS7", false, false, 0},
        {"12,5", "12,5", "", false, false, 0},
        {"!5", "", "", true, false, 5},
        {"", "", "", false, false, 0},
    };
    for (const Case &c : cases) {
        TExtractBandNameResult r;
        // A leftover alias must be cleared: the cases that expect an empty one would fail if the
        // function wrote Alias only when it found one.
        r.Alias = QStringLiteral("stale");
        ExtractBandName(QString::fromUtf8(c.text), r);
        EXPECT_EQ(r.BandName, QString::fromUtf8(c.band)) << c.text;
        EXPECT_EQ(r.Alias, QString::fromUtf8(c.alias)) << c.text;
        EXPECT_EQ(r.Limit, c.limit) << c.text;
        EXPECT_EQ(r.Fixed, c.fixed) << c.text;
        EXPECT_DOUBLE_EQ(r.Height, c.height) << c.text;
    }
    TExtractBandNameResult r;
    // Digits and points make this a height, not an alias, so a malformed number throws instead of
    // ending up as the name of a data set.
    EXPECT_THROW(ExtractBandName(QStringLiteral("B!1.2.3"), r), EConvertError);
    // The twips are cut to a whole number before the division by 20: 340 / 20 = 17 and 566 / 20 =
    // 28.3. Rounding up to 567 would give 28.35.
    EXPECT_DOUBLE_EQ(BandHeightToPoints(0.6), 17);   // 340.02 twips cut
    EXPECT_DOUBLE_EQ(BandHeightToPoints(1), 28.3);   // 566 twips
    EXPECT_DOUBLE_EQ(BandHeightToPoints(0), 0);
}

TEST(RgenBandTemplate, QuotedFields)
{
    struct Case {
        const char *in;
        const char *field;
        const char *rest;
    };
    // A backslash code is three decimal digits, so \013\010 is CR LF. With fewer digits only the
    // backslash is dropped, as in \01 giving 01. Text between the closing quote and the next
    // semicolon is skipped, while a field with no closing quote yields nothing and uses up the
    // rest of the text.
    const Case cases[] = {
        {"\"abc\";\"def\"", "abc", "\"def\""},
        {"\"a\\\"b\";x", "a\"b", "x"},
        {"\"a\\\\b\"", "a\\b", ""},
        {"\"x\\013\\010y\"", "x\r\ny", ""},
        {"\"\\0ab\"", "0ab", ""},
        {"\"\\01\"", "01", ""},
        {"\"q\"junk;next", "q", "next"},
        {"\"unterminated;more", "", ""},
        {"\"ends in backslash\\", "", ""},
        {"plain;rest;more", "plain", "rest;more"},
        {"plain", "plain", ""},
        {";x", "", "x"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // The text is passed by reference and shortened by the call, so it needs a fresh copy per
        // case, and the rest can be compared only after the field.
        QString text = QString::fromUtf8(c.in);
        EXPECT_EQ(ExtractQuotedField(text), QString::fromUtf8(c.field)) << c.in;
        EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.in;
    }
}

TEST(RgenBandTemplate, FileNameEncoding)
{
    // The percent sign is encoded as well, as %25, which keeps a literal "%2F" in a name from
    // being decoded into a slash.
    EXPECT_EQ(EncodeTemplateFileName(QStringLiteral("A/B")), QStringLiteral("A%2FB"));
    EXPECT_EQ(DecodeTemplateFileName(QStringLiteral("A%2FB.rep")), QStringLiteral("A/B"));
    EXPECT_EQ(EncodeTemplateFileName(QStringLiteral("\"%*/:<>?\\|")),
              QStringLiteral("%22%25%2A%2F%3A%3C%3E%3F%5C%7C"));
    // A code that is not hexadecimal, or is cut short by the end of the name, becomes a zero
    // character and its characters are consumed; decoding does not fail.
    EXPECT_EQ(DecodeTemplateFileName(QStringLiteral("a%zzb.rep")), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    EXPECT_EQ(DecodeTemplateFileName(QStringLiteral("a%4")), QStringLiteral("a") + QChar(0));
    // The extension goes whatever its case, while the folder part and its dots stay.
    EXPECT_EQ(DecodeTemplateFileName(QStringLiteral("/tmp/x.y/Sheet1.REP")), QStringLiteral("/tmp/x.y/Sheet1"));
    // Every special character alone and among others, Cyrillic and control
    // characters kept, comes back.
    const QString specials = QStringLiteral("\"%*/:<>?\\|");
    for (QChar c : specials) {
        // The dot inside the name checks that only the final ".rep" is removed.
        const QString name = QStringLiteral("Лист ") + c + QStringLiteral(" 1.") + QChar(9);
        const QString encoded = EncodeTemplateFileName(name);
        EXPECT_FALSE(encoded.contains(QLatin1Char('/')) || encoded.contains(QLatin1Char('\\')));
        EXPECT_EQ(DecodeTemplateFileName(encoded + QStringLiteral(".rep")), name) << qPrintable(encoded);
    }
}

// The fixture: a title row, an empty row, band D over rows 3 to 6 (one row
// in lower case) with a page break at row 5, a silent band with a fixed
// height, an END row and a row after it.
TEST(RgenBandTemplate, FixtureBands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile fixture(fixturePath());
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The copy is named in another case than the name asked for below, so the lookup has to ignore
    // case even where the file system does not.
    writeBytes(dir.filePath(QStringLiteral("Bands.REP")), fixture.readAll());

    TBandTemplate t;
    ASSERT_TRUE(t.LoadFromFolder(dir.path(), QStringLiteral("bands")));
    QStringList names;
    for (const auto &b : t.Bands)
        names << b->Name;
    // The page break at row 5 splits D into parts named after their first rows, D3 and D5, which
    // follow their parent in the list. The empty row gives a band with an empty name, and reading
    // stops at the END row.
    EXPECT_EQ(names, (QStringList{QStringLiteral("TITLE"), QString(), QStringLiteral("D"), QStringLiteral("D3"),
                                  QStringLiteral("D5"), QStringLiteral("RPT.HIDDEN")}));
    EXPECT_EQ(t.Find(QStringLiteral("AFTER")), nullptr);
    EXPECT_EQ(t.Find(QStringLiteral("End")), nullptr);

    const TBand *title = t.Find(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->Fields.empty()); // static text only
    ASSERT_EQ(title->Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(title->Lines[0].TemplateHeight, 15);

    const TBand *d = t.Find(QStringLiteral("D"));
    ASSERT_NE(d, nullptr);
    // A split band is only a container: its lines and fields live in the parts listed in SubBands.
    EXPECT_TRUE(d->Lines.empty());
    EXPECT_TRUE(d->Fields.empty());
    EXPECT_EQ(d->SubBands, (QStringList{QStringLiteral("D3"), QStringLiteral("D5")}));
    EXPECT_EQ(d->PageBreaks, std::vector<int>{5});

    const TBand *d3 = t.Find(QStringLiteral("D3"));
    ASSERT_NE(d3, nullptr);
    EXPECT_EQ(d3->Alias, QStringLiteral("DS"));
    // FirstLine and LastLine are template row numbers, both inclusive, whereas LineIndex in a
    // field counts from 0 within its band.
    EXPECT_EQ(d3->FirstLine, 3);
    EXPECT_EQ(d3->LastLine, 4);
    ASSERT_EQ(d3->Lines.size(), 2u);
    EXPECT_TRUE(d3->Lines[0].Limit);
    EXPECT_FALSE(d3->Lines[0].Fixed);
    // This is the 0.6 height limit after conversion to points, as worked out in BandNames.
    EXPECT_DOUBLE_EQ(d3->Lines[0].HeightPoints(), 17);
    EXPECT_DOUBLE_EQ(d3->Lines[1].TemplateHeight, 12.75);
    EXPECT_EQ(fieldNames(*d3), (QStringList{QStringLiteral("DS.NAME"), QStringLiteral("DS.NOTE"),
                                            QStringLiteral("DS.A"), QStringLiteral("DS.B")}));
    const TFieldSum &nameField = d3->Fields[0];
    EXPECT_EQ(nameField.CellIndex, 1);
    EXPECT_DOUBLE_EQ(nameField.Width, 48);
    EXPECT_TRUE(nameField.Font.Italic);
    EXPECT_FALSE(nameField.Font.Bold);
    EXPECT_EQ(nameField.Font.Size, 10);
    // UnitedCell is an index into the UnitedCells of the field's line, and -1 means the field
    // belongs to no unit.
    EXPECT_EQ(nameField.UnitedCell, -1);
    // The wrap unit: cells 2 and 3, widths 60 + 30.
    const TFieldSum &note = d3->Fields[1];
    EXPECT_EQ(note.CellIndex, 2);
    EXPECT_TRUE(note.WordWrap);
    EXPECT_EQ(note.Prefix, QStringLiteral("<!#ww"));
    EXPECT_EQ(note.Font.Name, QStringLiteral("Times"));
    EXPECT_TRUE(note.Font.Underline);
    EXPECT_EQ(note.UnitedCell, 0);
    EXPECT_DOUBLE_EQ(note.Width, 90);
    ASSERT_EQ(d3->Lines[0].UnitedCells.size(), 1u);
    EXPECT_DOUBLE_EQ(d3->Lines[0].UnitedCells[0].Width, 90);
    // The numbers are positions in the band's Fields, not in the line: 1 is the note field. The
    // second line therefore starts at 2.
    EXPECT_EQ(d3->Lines[0].UnitedCells[0].Fields, std::vector<int>{1});
    EXPECT_TRUE(d3->Lines[0].HasWordWrap);
    EXPECT_TRUE(d3->Lines[0].HasUnitedCell);
    EXPECT_EQ(d3->Lines[0].Fields, (std::vector<int>{0, 1}));
    // Two fields in one cell: the first continued without its suffix.
    const TFieldSum &a = d3->Fields[2], &b = d3->Fields[3];
    EXPECT_EQ(a.LineIndex, 1);
    EXPECT_EQ(a.Prefix, QStringLiteral("No "));
    EXPECT_TRUE(a.Suffix.isEmpty());
    EXPECT_TRUE(a.Continued);
    // Text between two fields of a cell goes to the later one as its prefix, so it is held once.
    EXPECT_EQ(b.Prefix, QStringLiteral(", "));
    EXPECT_EQ(b.Suffix, QStringLiteral(" pcs"));
    EXPECT_FALSE(b.Continued);
    EXPECT_EQ(d3->Lines[1].Fields, (std::vector<int>{2, 3}));

    const TBand *d5 = t.Find(QStringLiteral("d5"));
    ASSERT_NE(d5, nullptr);
    EXPECT_EQ(d5->FirstLine, 5);
    EXPECT_EQ(d5->LastLine, 6);
    EXPECT_EQ(d5->Alias, QStringLiteral("DS"));
    EXPECT_FALSE(d5->Lines[0].Limit);
    EXPECT_DOUBLE_EQ(d5->Lines[0].TemplateHeight, 20);
    struct Sum {
        const char *name, *prefix, *suffix;
        bool sum, sumT, cnt, cntT, continued;
        int line, cell;
    };
    // The total flags come on top of the plain ones and leave no trace in Name: SUM.X has both,
    // SUM.DS.PRICE only the plain one.
    const Sum sums[] = {
        {"SUM.DS.PRICE", "Total: ", " EUR", true, false, false, false, false, 0, 1},
        {"CNT.DS.ID", "", "", false, false, true, true, false, 0, 2},
        {"SUM.X", "", "", true, true, false, false, true, 1, 1},
        {"CNT.Y", " / ", "", false, false, true, false, false, 1, 1},
    };
    // Stops the test on a different count, since the loop indexes both arrays together.
    ASSERT_EQ(d5->Fields.size(), std::size(sums));
    for (size_t i = 0; i < std::size(sums); ++i) {
        const TFieldSum &f = d5->Fields[i];
        const Sum &s = sums[i];
        EXPECT_EQ(f.Name, QString::fromUtf8(s.name)) << i;
        EXPECT_EQ(f.Prefix, QString::fromUtf8(s.prefix)) << i;
        EXPECT_EQ(f.Suffix, QString::fromUtf8(s.suffix)) << i;
        EXPECT_EQ(f.Sum, s.sum) << i;
        EXPECT_EQ(f.SumTotal, s.sumT) << i;
        EXPECT_EQ(f.Count, s.cnt) << i;
        EXPECT_EQ(f.CountTotal, s.cntT) << i;
        EXPECT_EQ(f.Continued, s.continued) << i;
        EXPECT_EQ(f.LineIndex, s.line) << i;
        EXPECT_EQ(f.CellIndex, s.cell) << i;
    }
    EXPECT_EQ(d5->Lines[1].Fields, (std::vector<int>{2, 3}));

    const TBand *hidden = t.Find(QStringLiteral("RPT.HIDDEN"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->Silent);
    EXPECT_TRUE(hidden->Lines[0].Fixed);
    EXPECT_DOUBLE_EQ(hidden->Lines[0].Height, 1);
    // Brackets may nest inside a field, so the index in B[1] does not end it early.
    EXPECT_EQ(fieldNames(*hidden), (QStringList{QStringLiteral("A"), QStringLiteral("B[1]"), QStringLiteral("N")}));
    EXPECT_TRUE(hidden->Fields[0].Continued);
    // "["]" reaches the processor as " || "; Cyrillic texts as they were.
    EXPECT_EQ(hidden->Fields[2].Prefix, QStringLiteral("Сказал  || hi ||  "));
    EXPECT_EQ(hidden->Fields[2].Font.Name, QStringLiteral("Ариал"));
    EXPECT_EQ(hidden->Fields[2].CellIndex, 2);
}

TEST(RgenBandTemplate, MissingAndBadFiles)
{
    QTemporaryDir dir;
    TBandTemplate t;
    // A missing file is reported by the return value, not by an exception.
    EXPECT_FALSE(t.LoadFromFolder(dir.path(), QStringLiteral("nothing")));
    EXPECT_TRUE(t.Bands.empty());

    // A bad number names the file and the line.
    const QString path = dir.filePath(QStringLiteral("bad.rep"));
    writeBytes(path, "\"\"RN : 1,00;TEXT : \\\"A\\\"\"\"\r\n\"\"RN : 2,00;RH : 1.2.3;TEXT : \\\"A\\\"\"\"\r\n");
    try {
        t.LoadFromFolder(dir.path(), QStringLiteral("bad"));
        // Reached only if loading did not throw. The catch block is used so that the message can
        // be examined.
        ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(path)) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 2"))) << qPrintable(e.Message());
    }

    // Lines without their outer quotes, unterminated fields, empty lines:
    // what can be read is read, nothing past a line.
    const QStringList lines = {
        QStringLiteral("RN : 1,00;TEXT : X"),
        QStringLiteral("\"\"RN : 2,00;TEXT : \\\"B\\\"\";\"CW : 5,00;TEXT : \\\"[F1]\\\"\";\"TEXT : \\\"[F2]"),
        QString(),
        QStringLiteral("\""),
        QStringLiteral("\"\"TEXT : \\\"B\\\"\";\"TEXT : \\\"[F3] [unclosed\\\"\"\""),
    };
    // The same object is used again after the failed load, and the exact list of names below shows
    // that no earlier band is left in it.
    t.ParseTemplateBands(lines);
    QStringList names;
    for (const auto &b : t.Bands)
        names << b->Name;
    // The two B rows stay separate bands because unnamed rows lie between them; adjacent rows of
    // one name are joined, as D is in the fixture. Find returns the first B, so the second is
    // taken from the end of the list.
    EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("B"), QString(), QStringLiteral("B")}));
    const TBand *b = t.Find(QStringLiteral("B"));
    ASSERT_NE(b, nullptr);
    // F2 is lost because its quoted field is never closed.
    EXPECT_EQ(fieldNames(*b), QStringList{QStringLiteral("F1")});
    const TBand *last = t.Bands.back().get();
    ASSERT_EQ(last->Fields.size(), 1u);
    // A bracket without its partner is plain text and joins the suffix of the field before it.
    EXPECT_EQ(last->Fields[0].Suffix, QStringLiteral(" [unclosed"));
}

// Lines end at CR LF, CR or LF, in text and in file bytes alike.
TEST(RgenBandTemplate, LineEnds)
{
    // The four rows end in CR, LF, CR LF and nothing. Byte C0 is the Cyrillic letter А in code
    // page 1251, so the last row also checks the decoding.
    const QByteArray bytes = "\"\"TEXT : \\\"A\\\"\"\"\r\"\"TEXT : \\\"B\\\"\"\"\n\"\"TEXT : \\\"C\\\";PB : \\\"1\\\"\"\"\r\n"
                             "\"\"TEXT : \\\"\xc0\\\"\"\"";
    TBandTemplate fromText, fromBytes;
    fromText.ParseTemplateText(Cp1251::decode(bytes));
    fromBytes.ParseTemplateFile(bytes);
    for (TBandTemplate *t : {&fromText, &fromBytes}) {
        QStringList names;
        for (const auto &b : t->Bands)
            names << b->Name + QLatin1Char('@') + QString::number(b->FirstLine);
        // CR LF must count as one line end, or the last band would not be at row 4. A break on the
        // first row of C still gives a parent and one part, both at row 3. The last name is
        // Cyrillic and differs from the Latin A of the first.
        EXPECT_EQ(names, (QStringList{QStringLiteral("A@1"), QStringLiteral("B@2"), QStringLiteral("C@3"),
                                      QStringLiteral("C3@3"), QStringLiteral("А@4")}));
    }
}

// A processor's template comes from the current user's settings folder.
TEST(RgenBandTemplate, LoadFromUserSettingsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = GetUserSettingsPath();
    SetUserSettingsPath(dir.path() + QLatin1Char('/'));
    // The slash in the processor name is stored as %2F, and the different case must not keep the
    // file from being found.
    writeBytes(dir.filePath(QStringLiteral("RPT%2FMAIN.rep")), "\"\"TEXT : \\\"HEAD\\\"\";\"TEXT : \\\"[X]\\\"\"\"\r\n");
    TBandTemplate t;
    const bool loaded = t.Load(QStringLiteral("rpt/main"));
    // The path is restored before the first check of the result, because a failed ASSERT leaves
    // the test at once and later tests would then run with the temporary folder.
    SetUserSettingsPath(saved);
    ASSERT_TRUE(loaded);
    ASSERT_NE(t.Find(QStringLiteral("HEAD")), nullptr);
    EXPECT_EQ(t.Find(QStringLiteral("HEAD"))->Fields.size(), 1u);
}
