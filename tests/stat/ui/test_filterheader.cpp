// The filter header of a report: description lines filled into lines of
// the header's width in its font.
#include "orv_lib/stat/params/filterrows.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>

#include <gtest/gtest.h>

namespace test_filterheader_cpp {

TEST(FilterHeader, FillsLinesToTheWidthWithoutEmptyLines)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF m(font);
    const double ppcm = 40;
    auto cm = [&](const QString &s) { return m.horizontalAdvance(s) / ppcm; };
    const QString head = QStringLiteral("Query parametres: ");

    EXPECT_EQ(BuildFilterHeaderText({}, font, ppcm, 10), QString());
    // Everything fits: one line.
    EXPECT_EQ(BuildFilterHeaderText({QStringLiteral("a b"), QStringLiteral("c; ")}, font, ppcm, 100),
              head + QStringLiteral("a b c; "));
    // The width of the head and the first atom: the second atom wraps.
    const QString first = QStringLiteral("Name contains Ivan");
    const double w = cm(head + first + QLatin1Char(' ')) + 0.01;
    EXPECT_EQ(BuildFilterHeaderText({first, QStringLiteral("Date from 01/02/2024")}, font, ppcm, w),
              head + first + QStringLiteral(" \r\nDate from 01/02/2024 "));
    // The head alone is wider than the header: it stands on its own line,
    // the next atoms fill the second one, and no line is empty.
    const QString text = BuildFilterHeaderText({QStringLiteral("x"), QStringLiteral("y")}, font, ppcm, cm(QStringLiteral("Query")));
    EXPECT_EQ(text, head + QStringLiteral("\r\nx y "));
    // No line is longer than 255 characters.
    const QString longAtom(200, QLatin1Char('z'));
    const QStringList lines = BuildFilterHeaderText({longAtom, longAtom}, font, ppcm, 1e6).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_LE(lines[0].size(), 255);
}

struct DescribingFrame : IStatRunParameterFrame {
    void AddDescriptionLines(QStringList &lines) override { lines << QStringLiteral("Currency EUR"); }
};

TEST(FilterHeader, TheFramesLinesComeBeforeTheRowsAndAWidthIsNeeded)
{
    TStatFilterRows rows;
    rows.DescriptionLines = {QStringLiteral("num equal 5")};
    DescribingFrame frame;
    rows.Frame = &frame;
    const QFont font;
    EXPECT_EQ(rows.BuildFilterHeaderText(font, 40, {}), QString());
    EXPECT_EQ(rows.BuildFilterHeaderText(font, 40, [] { return 100.0; }),
              QStringLiteral("Query parametres: Currency EUR num equal 5 "));
}

} // namespace test_filterheader_cpp
