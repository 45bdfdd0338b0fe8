/*
 * Checks how the codes of a page header or footer are split into left, centre and right parts.
 * ParseHeaderFooter fills in page numbers, names, date and time from a context and cuts each part
 * into runs of one look; dump() turns the result into a single string, so a whole parse is
 * compared at once.
 */
#include "orv_lib/platform/sheet/headerfooter.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace {

// The parts as "L[...]C[...]R[...]", each run as its text with its look:
// {text|font,size,BIUS}.
QString dump(const TF1HeaderFooterParts &p)
{
    auto runs = [](const std::vector<TF1HeaderFooterRun> &part) {
        QString s;
        for (const TF1HeaderFooterRun &r : part) {
            QString flags;
            if (r.Bold)
                flags += QLatin1Char('B');
            if (r.Italic)
                flags += QLatin1Char('I');
            if (r.Underline)
                flags += QLatin1Char('U');
            if (r.Strikeout)
                flags += QLatin1Char('S');
            s += QLatin1Char('{') + r.Text;
            // A look is added only when something is set, so size 12 alone gives {text|,12,}.
            if (!r.FontName.isEmpty() || r.FontSize || !flags.isEmpty())
                s += QLatin1Char('|') + r.FontName + QLatin1Char(',') + QString::number(r.FontSize)
                     + QLatin1Char(',') + flags;
            s += QLatin1Char('}');
        }
        return s;
    };
    return QStringLiteral("L[") + runs(p.Left) + QStringLiteral("]C[") + runs(p.Center) + QStringLiteral("]R[")
           + runs(p.Right) + QLatin1Char(']');
}

} // namespace

TEST(HeaderFooter, Codes)
{
    TF1HeaderFooterContext ctx;
    ctx.Page = 3;
    ctx.Pages = 12;
    ctx.SheetName = QStringLiteral("Итоги");
    ctx.FileName = QStringLiteral("report.xls");
    // Text before a position code goes to the centre. Style codes switch on and off: in
    // "&B&Ix&I&Uy" the x is BI and the y BU. One blank after a size is swallowed, so "&12 12"
    // shows 12 at size 12.
    struct Case {
        const char *codes, *parts;
    } cases[] = {
        {"", "L[]C[]R[]"},
        {"plain", "L[]C[{plain}]R[]"},
        {"&LLeft&CPage &P/&N&RRight", "L[{Left}]C[{Page 3/12}]R[{Right}]"},
        // the footer of a page setup: font prefix, then the text
        {"&L &\"Times New Roman\"&9 &BNote&C &\"Arial\"&10 Page &P/&N",
         "L[{ }{Note|Times New Roman,9,B}]C[{ }{Page 3/12|Arial,10,}]R[]"},
        {"&A &F a&&b", "L[]C[{Итоги report.xls a&b}]R[]"},
        {"&B&Ix&I&Uy&U&Sz", "L[]C[{x|,0,BI}{y|,0,BU}{z|,0,BS}]R[]"},
        {"&12 12 &X &", "L[]C[{12 &X &|,12,}]R[]"}, // unknown codes stand for themselves
        {"&\"Unclosed", "L[]C[]R[]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dump(ParseHeaderFooter(QString::fromUtf8(c.codes), ctx)), QString::fromUtf8(c.parts)) << c.codes;
}

TEST(HeaderFooter, DateAndTimeInTheLocaleFormats)
{
    TF1HeaderFooterContext ctx;
    ctx.Now = QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7));
    const TF1HeaderFooterParts p = ParseHeaderFooter(QStringLiteral("&R&D &T"), ctx);
    // Date, blank and time have the same look and so must form one run.
    ASSERT_EQ(p.Right.size(), 1u);
    EXPECT_EQ(p.Right[0].Text, QLocale().toString(ctx.Now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                                   + QLocale().toString(ctx.Now.time(), QLocale::LongFormat));
}
