// Long texts: wrapping to a width, spreading the long fields of a record
// over parallel rows, and texts of a workbook turned into numbers.
#include "orv_lib/rgen_lib/longtext/longfields.h"

#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/sheet/workbook.h"

#include <QtGui/QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

namespace test_longfields_cpp {

QFont testFont()
{
    return QFont(QStringLiteral("Arial"), 10);
}

// A width in which s just fits (the wrap keeps 4 pixels free).
int fitting(const QString &s)
{
    // Rounds the measured width up and adds 5: the 4 pixels the wrap keeps free and 1 to spare. A
    // text 50.3 pixels wide gives 51 + 5 = 56, which leaves 52 for the line.
    return int(std::ceil(QFontMetricsF(testFont()).horizontalAdvance(s))) + 5;
}

QStringList texts(const TWrappedLines &lines)
{
    QStringList out;
    for (const TWrappedLine &l : lines)
        out << l.Text;
    return out;
}

QList<int> offsets(const TWrappedLines &lines)
{
    QList<int> out;
    for (const TWrappedLine &l : lines)
        out << l.Offset;
    return out;
}

TEST(WrapTextToWidth, LinesAndOffsetsAsATable)
{
    const QString x300(300, QLatin1Char('x'));
    struct Case {
        const char *name;
        QString text;
        int width;
        bool wrap;
        QStringList lines;
        QList<int> offsets;
    };
    // Offsets count characters after a mark has become CR LF, two characters in place of six:
    // "ab<#WW#>cd<#ww#>ef" puts cd at 4 and ef at 8. Blanks passed over at a break still count, so
    // in "aaaa    bbbb" the second line starts at 8. Without wrap a mark stays inside the one line
    // as CR LF.
    const Case cases[] = {
        {"without wrap one line", QStringLiteral("aaaa bbbb cccc"), 10, false, {"aaaa bbbb cccc"}, {0}},
        {"empty text one empty line", QString(), 100, true, {""}, {0}},
        {"marks break even when it fits", QStringLiteral("ab<#WW#>cd<#ww#>ef"), 1000, true, {"ab", "cd", "ef"},
         {0, 4, 8}},
        {"marks break without wrap too", QStringLiteral("ab<#ww#>cd"), 1000, false, {"ab\r\ncd"}, {0}},
        {"CR LF and LF CR are one break each", QStringLiteral("a\r\nb\n\rc\n\nd"), 1000, true, {"a", "b", "c", "", "d"},
         {0, 3, 6, 8, 9}},
        {"at blanks", QStringLiteral("aaaa bbbb cccc"), fitting(QStringLiteral("aaaa bbbb")), true,
         {"aaaa bbbb", "cccc"}, {0, 10}},
        {"blanks at the break passed over", QStringLiteral("aaaa    bbbb"), fitting(QStringLiteral("aaaa")), true,
         {"aaaa", "bbbb"}, {0, 8}},
        {"back to the last blank", QStringLiteral("aa bb ccccc"), fitting(QStringLiteral("aa bb ccc")), true,
         {"aa bb", "ccccc"}, {0, 6}},
        {"leading blanks kept first and after a break", QStringLiteral("  ab\n  cd"), 1000, true, {"  ab", "  cd"},
         {0, 5}},
        {"a long word is cut", QStringLiteral("abcdefgh"), fitting(QStringLiteral("abcd")), true, {"abcd", "efgh"},
         {0, 4}},
        {"at most 255 characters a line", x300, 100000, true, {QString(255, 'x'), QString(45, 'x')}, {0, 255}},
    };
    for (const Case &c : cases) {
        // Starts with a leftover line, which the call has to replace: had it appended, the lists
        // would begin with old and 7.
        TWrappedLines lines{{QStringLiteral("old"), 7}};
        WrapTextToWidth(testFont(), c.width, c.wrap, lines, c.text);
        EXPECT_EQ(texts(lines), c.lines) << c.name;
        EXPECT_EQ(offsets(lines), c.offsets) << c.name;
        EXPECT_EQ(CountWrappedLines(testFont(), c.width, c.wrap, c.text), c.lines.size()) << c.name;
    }
}

// Whatever the width, the lines keep every word in order, none is wider
// than the width unless it is a single character, and each offset points at
// its line in the text.
TEST(WrapTextToWidth, LinesKeepTheWordsAndFitTheWidth)
{
    // Holds no marks and no line breaks, so an offset from the wrap indexes this string directly
    // and mid() below can look the line up.
    const QString text = QStringLiteral("Le patient présente une douleur abdominale aiguë depuis trois jours, "
                                        "sans fièvre; examen: abdomen souple, sensible en fosse iliaque droite.");
    const QFontMetricsF fm(testFont());
    for (int width : {30, 60, 90, 150, 400}) {
        TWrappedLines lines;
        WrapTextToWidth(testFont(), width, true, lines, text);
        // Blanks are taken out on both sides because the wrap drops those at a break, while
        // joining the lines puts one into a word that was cut.
        EXPECT_EQ(texts(lines).join(QLatin1Char(' ')).simplified().remove(QLatin1Char(' ')),
                  QString(text).remove(QLatin1Char(' ')))
            << width;
        for (const TWrappedLine &l : lines) {
            EXPECT_EQ(text.mid(l.Offset, l.Text.size()), l.Text) << width;
            // A single character is exempt since a line has to take at least one, however narrow
            // the width. For the others the limit is the width less the 4 free pixels, with 1
            // pixel of tolerance: 27 at width 30.
            if (l.Text.size() > 1) {
                EXPECT_LE(fm.horizontalAdvance(l.Text), width - 4 + 1) << width << " " << l.Text.toStdString();
            }
        }
    }
    EXPECT_GT(GetFontTextHeight(testFont()), 8);
}

// A record's memo fields: NOTE (600 characters) and INFO (100), and CODE.
class LongFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add(QStringLiteral("CODE"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
        ds.FieldDefs().Add(QStringLiteral("INFO"), ftMemo);
        ds.CreateDataSet();
        QStringList words;
        // A word and its blank take five characters, so 120 words join to 599 and the loop stops
        // at 121 words and 604. Cutting at 600 leaves a trailing blank, and trimming gives 599
        // characters that end on a whole word; info becomes 20 words in 99 characters the same
        // way.
        for (int i = 0; words.join(QLatin1Char(' ')).size() < 600; ++i)
            words << QStringLiteral("mot%1").arg(i % 10);
        note = words.join(QLatin1Char(' ')).left(600).trimmed();
        info = note.left(100).trimmed();
        ds.AppendRecord({1, note, info});
    }
    TClientDataSet ds;
    QString note, info;
};

TEST_F(LongFields, ParallelFieldsAdvanceTogetherUntilTheLongerIsUsedUp)
{
    const int width = fitting(QStringLiteral("mot1 mot2 mot3"));
    TMultipleParallelLongFieldsResolver resolver;
    auto *n = resolver.AddField(QStringLiteral("NOTE"), &ds, testFont(), width);
    auto *i = resolver.AddField(QStringLiteral("info"), &ds, testFont(), width);
    EXPECT_EQ(resolver.FindField(QStringLiteral("Note")), n);
    EXPECT_EQ(resolver.FindField(QStringLiteral("x")), nullptr);
    EXPECT_TRUE(n->ByLines);
    EXPECT_EQ(n->Text, note);
    const int noteLines = int(n->Lines.size()), infoLines = int(i->Lines.size());
    ASSERT_GT(noteLines, infoLines);
    QStringList noteRows, infoRows;
    int rows = 0;
    bool infoDone = false;
    while (!resolver.IsDone()) {
        // Resolve takes lines out of Lines, so the size before less the size after is the number
        // of lines this row used.
        const int noteBefore = int(n->Lines.size()), infoBefore = int(i->Lines.size());
        resolver.Resolve();
        ++rows;
        ASSERT_LT(rows, 100);
        EXPECT_LE(n->Chunk.size(), 255);
        EXPECT_LE(i->Chunk.size(), 255);
        const int noteTaken = noteBefore - int(n->Lines.size()), infoTaken = infoBefore - int(i->Lines.size());
        EXPECT_GT(noteTaken, 0);
        // Equal counts are asked for while both fields still have lines left after the row. In the
        // row where one runs out it may take fewer than the other.
        if (infoBefore > 0 && n->Lines.size() > 0 && i->Lines.size() > 0) {
            EXPECT_EQ(noteTaken, infoTaken) << "row " << rows;
        }
        // Checked before the flag is set below, so the row that takes the last lines of INFO may
        // still have text, and the rows after it must not repeat it.
        if (infoDone) {
            EXPECT_TRUE(i->Chunk.isEmpty()) << "row " << rows;
        }
        if (i->Lines.isEmpty())
            infoDone = true;
        noteRows << n->Chunk;
        infoRows << i->Chunk;
    }
    EXPECT_GT(rows, 2);
    EXPECT_EQ(noteRows.last().isEmpty(), false);
    // A chunk joins its lines with CR LF. Turning these into blanks and simplifying gives back the
    // field's own text, and the empty INFO rows at the end disappear.
    const auto words = [](QStringList rows) {
        return rows.join(QLatin1Char(' ')).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified();
    };
    EXPECT_EQ(words(noteRows), note);
    EXPECT_EQ(words(infoRows), info);
}

TEST_F(LongFields, ARecordWithoutLongFieldsIsOneRow)
{
    TMultipleParallelLongFieldsResolver resolver;
    EXPECT_TRUE(resolver.IsDone());
    resolver.Resolve();
    EXPECT_TRUE(resolver.IsDone());

    // An empty text gives one empty row.
    ds.Edit();
    ds.FieldByName(QStringLiteral("NOTE"))->SetAsString(QString());
    ds.Post();
    // AddField loads the field's text at once, so the record is changed and posted before. The
    // empty text wraps to one empty line, which is why a row is still due here.
    resolver.AddField(QStringLiteral("NOTE"), &ds, testFont(), 50);
    EXPECT_FALSE(resolver.IsDone());
    resolver.Resolve();
    EXPECT_TRUE(resolver.IsDone());
    EXPECT_EQ(resolver.Items(0)->Chunk, QString());
}

// Items by characters (lines that record the end of the text they cover):
// a chunk is a piece of the text.  And a row always makes progress, also
// when the line left over from the row before fills the whole budget.
TEST_F(LongFields, ByCharactersAndEveryRowTakesALine)
{
    TMultipleParallelLongFieldsResolver resolver;
    auto chars = std::make_unique<TMultipleParallelLongFieldsResolverItem>();
    chars->FieldName = QStringLiteral("A");
    chars->Text = QStringLiteral("  first part second part  ");
    // The offsets here are ends, not starts. Two blanks, ten characters and the blank after them
    // make 13 for the first line; the second ends at 26, the whole text with its trailing blanks.
    // The chunk is trimmed to 22 characters, yet Consumed has to reach 26.
    chars->Lines = {{QStringLiteral("first part"), 13}, {QStringLiteral("second part"), int(chars->Text.size())}};
    auto *a = resolver.AddItem(std::move(chars));
    resolver.Resolve();
    EXPECT_EQ(a->Chunk, QStringLiteral("first part second part"));
    EXPECT_EQ(a->Consumed, a->Text.size());
    EXPECT_TRUE(resolver.IsDone());

    TMultipleParallelLongFieldsResolver big;
    auto lines = std::make_unique<TMultipleParallelLongFieldsResolverItem>();
    lines->ByLines = true;
    lines->FieldName = QStringLiteral("B");
    lines->Text = QString(255, QLatin1Char('x')) + QStringLiteral(" yy zz");
    lines->Lines = {{QString(255, QLatin1Char('x')), 0}, {QStringLiteral("yy"), 256}, {QStringLiteral("zz"), 259}};
    auto *b = big.AddItem(std::move(lines));
    QStringList rows;
    // The guard ends the loop after five rows, so a Resolve that makes no progress shows as a
    // wrong list instead of a hang.
    for (int guard = 0; !big.IsDone() && guard < 5; ++guard) {
        big.Resolve();
        rows << b->Chunk;
    }
    EXPECT_EQ(rows, (QStringList{QString(255, QLatin1Char('x')), QStringLiteral("yy"), QStringLiteral("zz")}));

    // Ten short lines and a long last one: measured by the starts of the
    // lines they would all fit, but joined they would outgrow a cell (and
    // be cut); the long line goes to a row of its own.
    TMultipleParallelLongFieldsResolver mixed;
    auto item = std::make_unique<TMultipleParallelLongFieldsResolverItem>();
    item->ByLines = true;
    QStringList parts;
    for (int k = 0; k < 10; ++k) {
        parts << QString(20, QLatin1Char('a' + k));
        // Twenty letters and the blank that joins them in Text make a step of 21, so the long line
        // starts at 210. Ten lines joined with CR LF take 10 x 20 + 9 x 2 = 218 characters, within
        // 255; the long one would make it 420.
        item->Lines.append({parts.last(), k * 21});
    }
    parts << QString(200, QLatin1Char('z'));
    item->Lines.append({parts.last(), 210});
    item->Text = parts.join(QLatin1Char(' '));
    auto *m = mixed.AddItem(std::move(item));
    mixed.Resolve();
    EXPECT_EQ(m->Chunk, parts.mid(0, 10).join(QStringLiteral("\r\n")));
    mixed.Resolve();
    EXPECT_EQ(m->Chunk, parts.last());
    EXPECT_TRUE(mixed.IsDone());
}

TEST(ConvertBookTextToNumbers, TextsThatReadAsNumbers)
{
    TFormatSettings comma;
    comma.DecimalSeparator = QLatin1Char(',');
    TFormatSettings point;
    struct Case {
        QString text;
        const TFormatSettings *settings;
        bool number;
        double value;
    };
    // Blanks and no-break spaces may group digits, and a sign may lead. Exponents, currency signs,
    // hex and a decimal separator other than that of the settings are refused. So are nineteen
    // digits: a double holds whole numbers exactly up to 2^53, about 16 digits, and the last ones
    // would be lost.
    const Case cases[] = {
        {QStringLiteral("1 234"), &comma, true, 1234},
        {QString::fromUtf8("1\u00A0234\u00A0567"), &comma, true, 1234567},
        {QStringLiteral("-42"), &comma, true, -42},
        {QStringLiteral("+7"), &comma, true, 7},
        {QStringLiteral("007"), &comma, true, 7},
        {QStringLiteral("12 345,67"), &comma, true, 12345.67},
        {QStringLiteral("-0,5"), &comma, true, -0.5},
        {QStringLiteral("3.5"), &comma, false, 0},
        {QStringLiteral("3.5"), &point, true, 3.5},
        {QStringLiteral("12345678901"), &comma, true, 12345678901.0},
        {QStringLiteral("1234567890123456789"), &comma, false, 0},
        {QStringLiteral("-1234567890123456789"), &comma, false, 0},
        {QStringLiteral("1e5"), &point, false, 0},
        {QStringLiteral("2E3"), &point, false, 0},
        {QStringLiteral("$10"), &point, false, 0},
        {QStringLiteral("0x10"), &point, false, 0},
        {QStringLiteral("12-34"), &point, false, 0},
        {QStringLiteral("abc"), &point, false, 0},
        {QStringLiteral("   "), &point, false, 0},
    };
    TF1BookNew book;
    book.InsertSheets(2, 1);
    book.SetSheet(2);
    int row = 0;
    for (const Case &c : cases) {
        ++row;
        double v = -1;
        EXPECT_EQ(BookTextToNumber(c.text, v, *c.settings), c.number) << c.text.toStdString();
        if (c.number) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text.toStdString();
        }
        // The row counts all cases but the book gets those with a comma, so a sheet row equals the
        // case's position: row 6 is 12 345,67, row 8 is 3.5, and row 9 stays empty.
        if (c.settings == &comma)
            book.SetEntry(row, 2, c.text);
    }
    // The book: every sheet, texts only; the current sheet is kept.
    book.SetSheet(1);
    book.SetEntry(1, 1, QStringLiteral("5"));
    book.SetFormula(2, 1, QStringLiteral("1+1"));
    book.SetNumber(3, 1, 2.5);
    book.SetSheet(2);
    ConvertBookTextToNumbers(book, comma);
    EXPECT_EQ(book.Sheet(), 2);
    EXPECT_EQ(book.CellType(1, 2), F1TypeNumber);
    EXPECT_EQ(book.Number(1, 2), 1234);
    EXPECT_EQ(book.CellType(6, 2), F1TypeNumber);
    EXPECT_DOUBLE_EQ(book.Number(6, 2), 12345.67);
    EXPECT_EQ(book.CellType(8, 2), F1TypeText);
    EXPECT_EQ(book.Entry(11, 2), QStringLiteral("1234567890123456789"));
    EXPECT_EQ(book.CellType(1, 1), F1TypeEmpty); // an empty cell stays empty
    // Sheet 1 was not the current one during the call, so its number shows that the other sheets
    // are visited as well. The formula and the number already there must come through unchanged.
    book.SetSheet(1);
    EXPECT_EQ(book.CellType(1, 1), F1TypeNumber);
    EXPECT_EQ(book.Formula(2, 1), QStringLiteral("1+1"));
    EXPECT_EQ(book.Number(3, 1), 2.5);
}

} // namespace test_longfields_cpp
