// Keywords as the parser tells them: a plain word of the batch equals a
// keyword in any letter case and nothing longer, shorter or delimited does;
// a word with letters past ASCII is compared by folding its case; a trigger's
// body is checked over its own tokens up to a GO line or the batch's end.
#include "orv_lib/platform/sqlserver/tsql_parser.h"
#include "orv_lib/platform/sqlserver/tsql_parser_impl.h"

#include <gtest/gtest.h>

namespace test_sqlserver_words_cpp {

TSql::Token FirstToken(const QString &text)
{
    const std::vector<TSql::Token> tokens = TSql::Tokenize(text);
    return tokens.front();
}

TEST(StandinWords, AWordEqualsAKeywordInAnyCaseAndNothingElse)
{
    const struct
    {
        const char16_t *text;
        TSql::Word word;
        bool same;
    } cases[] = {
        {u"select", "select", true},
        {u"SeLeCt", "select", true},
        {u"selects", "select", false},
        {u"selec", "select", false},
        {u"on", "on", true},
        {u"o", "on", false},
        {u"TRANSACTION", "transaction", true},   // past eight letters: the rest compared too
        {u"transactions", "transaction", false},
        {u"transactiom", "transaction", false},
        {u"transact", "transaction", false},
        {u"readcommittedlock", "readcommitted", false},
        {u"readcommitted", "readcommittedlock", false},
        {u"[select]", "select", false},            // delimited: a name
        {u"\"select\"", "select", false},
        {u"@select", "select", false},
        {u"s\u00e9lect", "select", false},         // past ASCII, and another word
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(FirstToken(text).isWord(c.word), c.same) << text.toStdString() << " / " << c.word.text;
    }

    // A word past ASCII is the keyword its case folds to, as Qt folds it.
    const QString longS = QStringLiteral("\u017Felect");
    EXPECT_EQ(FirstToken(longS).isWord("select"), longS.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0);
    // A token made by hand, with no key, is compared by its text.
    TSql::Token byHand;
    byHand.kind = TSql::TokKind::Ident;
    byHand.text = QStringLiteral("Transaction");
    EXPECT_TRUE(byHand.isWord("transaction"));
    EXPECT_FALSE(byHand.isWord("tran"));
}

TEST(StandinWords, ReservedWordsAreKnownByTheirWholeText)
{
    const struct
    {
        const char16_t *text;
        bool reserved;
    } cases[] = {
        {u"SELECT", true},   {u"from", true},        {u"go", true},         {u"DEALLOCATE", true},
        {u"updatetext", true}, {u"updatetexts", false}, {u"updatetex", false}, {u"raiserror", true},
        {u"readtext", true}, {u"name", false},       {u"selectx", false},   {u"[select]", false},
        {u"s\u00e9lect", false},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TSql::IsReservedWord(FirstToken(text)), c.reserved) << text.toStdString();
    }
}

TEST(StandinWords, ATriggersBodyIsCheckedUpToAGoLineOrTheBatchsEnd)
{
    const struct
    {
        const char *text;
        int bodyError;
        size_t statements;
    } cases[] = {
        {"create trigger tr on T for insert as\nselect 1\nGO\nselect 2", 0, 2},
        {"create trigger tr on T for insert as\nselect (\nGO\nselect 2", 102, 2},
        {"create trigger tr on T for insert as\nselect 1 from", 102, 1},
        {"create trigger tr on T for insert as\nbegin\n  if 1 = 1 select 1\nend\n  go  \nprint 'x'", 0, 2},
        {"create trigger tr on T for insert as\nbegin\n  select 1\n", 102, 1},
    };
    for (const auto &c : cases) {
        const TSql::Batch b = TSql::ParseBatch(QString::fromLatin1(c.text), true);
        ASSERT_EQ(b.statements.size(), c.statements) << c.text;
        EXPECT_EQ(b.statements.front()->bodyError, c.bodyError) << c.text;
    }
}

} // namespace test_sqlserver_words_cpp
