// Long texts of generated records continued over band rows (measuring
// the wrapped lines needs fonts).
#include "tests/rgen_lib/cascade/cascadefixture.h"

// A text longer than its cell goes over several rows of the detail band
// (the band name followed by x, xx ..., xxx) with the other columns blank
// in the continuation rows; a short one is one row; a band without
// continuation rows prints the record whole.
TEST(RgenCascade, LongTextsContinuedOverRows)
{
    using cascadefixture_h::TFixture;
    QString longText;
    for (int i = 0; i < 100; ++i)
        longText += QStringLiteral("word%1 ").arg(i % 10);
    longText = longText.trimmed(); // about 600 characters
    struct Case {
        const char *name;
        QString note;
        bool wrap, continuation;
        double margin;
    };
    const Case cases[] = {
        {"long, by characters", longText, true, true, 0},
        {"long, by lines", longText, true, true, 0.5},
        {"short", QStringLiteral("Oslo"), true, true, 0},
        {"long, no continuation rows", longText, true, false, 0},
        {"long, cell does not wrap", longText, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f({{"", "", 2024, 1, 1, 5}});
        f.src.First();
        f.src.Edit();
        f.src.FieldByName(QStringLiteral("NOTE"))->SetAsString(c.note);
        f.src.Post();
        f.run.RightMargins.insert(QStringLiteral("NOTE"), c.margin);
        f.run.FindTextCell = [&c](const QString &, const QString &field, TLongTextCell &cell) {
            if (field != QLatin1String("NOTE"))
                return false;
            cell.Width = 150;
            cell.Wrap = c.wrap;
            return true;
        };
        QStringList bands, texts, amounts;
        f.run.Emit = [&](const QString &band) {
            if (!band.startsWith(QLatin1String("RepDETAIL.")))
                return true;
            const QString suffix = band.mid(int(qstrlen("RepDETAIL.DET")));
            if ((!suffix.isEmpty() && suffix.back().isDigit()) || (!c.continuation && !suffix.isEmpty()))
                return false;
            bands << suffix;
            TDataSet *det = f.dataSet(QStringLiteral("DET"));
            texts << det->FieldByName(QStringLiteral("NOTE"))->AsString();
            amounts << det->FieldByName(QStringLiteral("AMOUNT"))->AsString();
            EXPECT_EQ(f.run.BlankedColumns.contains(QStringLiteral("AMOUNT")), amounts.last().isEmpty());
            return true;
        };
        TFixture::AddSum(f.reportTotals); // not a detail band
        f.Run({QStringLiteral("NOTE"), QStringLiteral("AMOUNT")});
        const bool split = c.wrap && c.continuation && c.note.size() > 255;
        if (!split) {
            EXPECT_EQ(bands, QStringList({QString()}));
            EXPECT_EQ(texts, QStringList({c.wrap || c.continuation == false ? c.note : c.note.left(255)}));
            EXPECT_EQ(amounts, QStringList({QStringLiteral("5")}));
            continue;
        }
        ASSERT_GE(bands.size(), 3);
        EXPECT_EQ(bands.front(), QStringLiteral("x"));
        EXPECT_EQ(bands.back(), QStringLiteral("xxx"));
        for (qsizetype i = 1; i + 1 < bands.size(); ++i)
            EXPECT_EQ(bands[i], QStringLiteral("xx"));
        QString joined;
        for (const QString &t : texts) {
            EXPECT_LE(t.size(), 255);
            joined += t + u' ';
        }
        joined.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        EXPECT_EQ(joined.simplified(), c.note);
        EXPECT_EQ(amounts.front(), QStringLiteral("5"));
        for (qsizetype i = 1; i < amounts.size(); ++i)
            EXPECT_EQ(amounts[i], QString());
        // The row's changes are gone after the band.
        EXPECT_EQ(f.dataSet(QStringLiteral("DET"))->FieldByName(QStringLiteral("NOTE"))->AsString(), c.note);
    }
}

