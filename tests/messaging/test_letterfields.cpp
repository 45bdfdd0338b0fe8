// Letter-field tags: parsing, building, the worker registry and the
// parser's answers with and without a registered worker.
#include "tests/messaging/letter_worker.h"

#include <gtest/gtest.h>

namespace test_letterfields {

using letter_worker_h::TTestWorker;

// The registry of workers is shared by the whole process, so each test adds its own worker and
// empties the registry afterwards.
class LetterFields : public ::testing::Test
{
protected:
    void SetUp() override { LetterFieldWorkers().Add(std::make_unique<TTestWorker>()); }
    void TearDown() override { LetterFieldWorkers().Clear(); }
};

TEST_F(LetterFields, TagsParseIntoWorkerNameAndParameters)
{
    // The parameters follow comma-text rules: quotes protect a comma, and a doubled quote stands
    // for one. A tag without the Data part still names its worker, but the markers are
    // case-sensitive, so "##field##" is no tag.
    const struct {
        const char *tag, *name;
        QStringList data;
    } cases[] = {
        {"##Field##::Patient##Data##::a,b", "Patient", {"a", "b"}},
        {"##Field##::Patient##Data##::", "Patient", {}},
        {"##Field##::Patient##Data##::\"x, y\",\"say \"\"hi\"\"\"", "Patient", {"x, y", "say \"hi\""}},
        {"##Field##::Patient", "Patient", {}},
        {"##field##::Patient##Data##::a", "", {}},
        {"plain", "", {}},
    };
    for (const auto &c : cases) {
        TLetterFieldParser p(0, QString::fromLatin1(c.tag));
        EXPECT_EQ(p.WorkerName, QString::fromLatin1(c.name)) << c.tag;
        QStringList data;
        for (int i = 0; i < p.Data.Count(); ++i)
            data << p.Data.Strings(i);
        EXPECT_EQ(data, c.data) << c.tag;
        // An empty expected name stands for text that is not a tag, so one column serves both
        // checks.
        EXPECT_EQ(IsLetterFieldTag(QString::fromLatin1(c.tag)), *c.name != 0) << c.tag;
    }
}

TEST_F(LetterFields, BuiltTagsParseBack)
{
    // Covers no values at all, an empty value between others, and values with a space, a quote or
    // a comma, which need quoting to survive the round trip.
    for (const QStringList &values :
         {QStringList{}, QStringList{QStringLiteral("one")}, QStringList{QStringLiteral("a b"), QStringLiteral(""),
                                                                          QStringLiteral("q\"uote"), QStringLiteral("c,d")}}) {
        TStringList data;
        for (const QString &v : values)
            data.Add(v);
        const QString tag = BuildLetterFieldTag(QStringLiteral("Patient"), data);
        TLetterFieldParser p(0, tag);
        EXPECT_EQ(p.WorkerName, QStringLiteral("Patient"));
        EXPECT_EQ(p.Data.CommaText(), data.CommaText());
        EXPECT_EQ(p.BuildTag(), tag);
    }
}

TEST_F(LetterFields, ParserAsksTheWorkerFoundIgnoringCase)
{
    EXPECT_NE(FindLetterFieldWorker(QStringLiteral("PATIENT")), nullptr);
    EXPECT_EQ(FindLetterFieldWorker(QStringLiteral("Doctor")), nullptr);
    // The 7 given to the parser comes back in the worker's value, "7:a".
    TLetterFieldParser p(7, QStringLiteral("##Field##::patient##Data##::a"));
    EXPECT_EQ(p.GetDisplayText(), QStringLiteral("{Patient a}"));
    EXPECT_EQ(p.GetValue(), QStringLiteral("7:a"));
    EXPECT_TRUE(p.Edit());
    // Edit changed the parser's own data, so the rebuilt tag has the added parameter. The name
    // keeps the tag's spelling, "patient", although the worker displays itself as "Patient".
    EXPECT_EQ(p.BuildTag(), QStringLiteral("##Field##::patient##Data##::a,added"));

    // No worker: the tag in braces, nothing edited.
    TLetterFieldParser missing(0, QStringLiteral("##Field##::Doctor##Data##::x"));
    // Without a worker Edit returns false, and both texts fall back to the tag itself, so the
    // field stays recognisable.
    EXPECT_FALSE(missing.Edit());
    EXPECT_EQ(missing.GetDisplayText(), QStringLiteral("{##Field##::Doctor##Data##::x}"));
    EXPECT_EQ(missing.GetValue(), QStringLiteral("{##Field##::Doctor##Data##::x}"));
}

} // namespace test_letterfields
