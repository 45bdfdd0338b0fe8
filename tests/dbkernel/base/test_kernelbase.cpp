// SQL quoting helpers and the kernel's small routines.
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/permissions.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

// Checks free functions that turn text, numbers and type codes into SQL or kernel values. Most
// cases pass an input and compare the exact result; bad input is expected to throw rather than
// give a default. The tests share no fixture and can run in any order. The one piece of shared
// state they change is the decimal separator in FormatSettings, which is put back. The last test
// compares UpperCaseSqlVariables with a regular expression instead of with fixed strings.
TEST(SqlText, LiteralsAndNames)
{
    EXPECT_EQ(SqlStr(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // A null QString becomes an empty literal, not the keyword NULL, so a caller who wants NULL
    // has to write it.
    EXPECT_EQ(SqlStr(QString()), QStringLiteral("''"));
    EXPECT_EQ(SqlNStr(QStringLiteral("a'")), QStringLiteral("N'a'''"));
    // A plain identifier stays bare. A space, a bracket, a reserved word in either case, a leading
    // digit or a semicolon brings brackets, and a closing bracket inside is doubled: a]b becomes
    // [a]]b]. The doubling keeps the text from ending the name early.
    const struct {
        const char *in, *out;
    } names[] = {{"PATIENTS", "PATIENTS"}, {"my table", "[my table]"}, {"a]b", "[a]]b]"},
                 {"ORDER", "[ORDER]"},     {"user", "[user]"},         {"1abc", "[1abc]"},
                 {"#tmp", "#tmp"},         {"x;drop table y--", "[x;drop table y--]"}};
    for (const auto &n : names)
        EXPECT_EQ(SqlName(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;
    // The name is split at the dot and each part is quoted by itself. Quoting the whole text would
    // give one name containing a dot.
    EXPECT_EQ(SqlQualifiedName(QStringLiteral("dbo.my tab")), QStringLiteral("dbo.[my tab]"));
    EXPECT_THROW(SqlName(QString()), EInvalidArgument);
    // Unlike SqlName, this form puts brackets around plain names too.
    EXPECT_EQ(SqlBracketedName(QStringLiteral("PATIENTS")), QStringLiteral("[PATIENTS]"));
    EXPECT_EQ(SqlBracketedName(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
    EXPECT_THROW(SqlBracketedName(QString()), EInvalidArgument);
}

TEST(NameList, SplitsByTheCallersRulesForSeparatorsAndEmpties)
{
    using S = TNameSeparators;
    using E = TNameEmpties;
    // Blank text gives no names even with Keep, but once there is a separator Keep returns the
    // empties, including the one after a trailing comma: "A,,B," gives four entries. Parts are
    // trimmed first, so the blank in "A; ;B" counts as empty.
    const struct {
        const char *text;
        S separators;
        E empties;
        QStringList names;
    } cases[] = {
        {"", S::CommaOrSemicolon, E::Keep, {}},
        {"  ", S::Comma, E::Keep, {}},
        {" ID , Name ", S::CommaOrSemicolon, E::Drop, {"ID", "Name"}},
        {"A;B, C", S::CommaOrSemicolon, E::Drop, {"A", "B", "C"}},
        {"A;B, C", S::Comma, E::Drop, {"A;B", "C"}},
        {"A,,B,", S::CommaOrSemicolon, E::Drop, {"A", "B"}},
        {"A,,B,", S::Comma, E::Keep, {"A", "", "B", ""}},
        {"A; ;B", S::CommaOrSemicolon, E::Keep, {"A", "", "B"}},
        {",", S::Comma, E::Drop, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitNameList(QString::fromUtf8(c.text), c.separators, c.empties), c.names) << c.text;
}

TEST(NameList, ListsCompareNameByNameInOrderIgnoringCase)
{
    // Without further arguments both separators split and empties are dropped, so spacing, case
    // and the choice of comma or semicolon make no difference.
    EXPECT_TRUE(SameNameList(QStringLiteral("ID, Name"), QStringLiteral("id;NAME")));
    EXPECT_TRUE(SameNameList(QStringLiteral("ПАЦИЕНТ_ID"), QStringLiteral("пациент_id ")));
    EXPECT_FALSE(SameNameList(QStringLiteral("ID, NAME"), QStringLiteral("NAME, ID")));
    EXPECT_FALSE(SameNameList(QStringLiteral("ID"), QStringLiteral("ID, NAME")));
    // Empties count only where the caller keeps them.
    EXPECT_TRUE(SameNameList(QStringLiteral("A,,B"), QStringLiteral("A,B")));
    // With Keep the left side has three entries, A, an empty one and B, against two on the right.
    EXPECT_FALSE(SameNameList(QStringLiteral("A,,B"), QStringLiteral("A,B"), TNameSeparators::Comma, TNameEmpties::Keep));
    // With commas only, ";" is part of a name.
    EXPECT_FALSE(SameNameList(QStringLiteral("A;B"), QStringLiteral("A,B"), TNameSeparators::Comma));
}

TEST(KrnUtils, NumbersAndTexts)
{
    // FormatSettings is global state, so the old separator is kept and put back before the test
    // ends.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    EXPECT_DOUBLE_EQ(KrnStrToFloat(QStringLiteral("1,5"), QLatin1Char('.')), 1.5);
    EXPECT_DOUBLE_EQ(KrnStrToFloat(QStringLiteral("1.5"), QLatin1Char('.')), 1.5);
    // Comma and point are both accepted, whichever separator is passed in.
    EXPECT_DOUBLE_EQ(KrnStrToFloat(QStringLiteral("1.5"), QLatin1Char(',')), 1.5);
    EXPECT_THROW(KrnStrToFloat(QStringLiteral("abc"), QLatin1Char('.')), EConvertError);
    // The fraction is padded to three digits and a 1 is put after them: 2.5 becomes 2.500 and then
    // 2.5001. Text without a separator, as in the next case, comes back unchanged.
    EXPECT_EQ(AppendRoundingDigit(QStringLiteral("2.5"), 3), QStringLiteral("2.5001"));
    EXPECT_EQ(AppendRoundingDigit(QStringLiteral("25"), 3), QStringLiteral("25"));
    FormatSettings().DecimalSeparator = saved;
    // The double nearest to 2.675 lies slightly below it, so rounding the stored value exactly
    // would give 2.67. The helper has to make up for that, and it rounds halves away from zero on
    // both sides.
    EXPECT_DOUBLE_EQ(RoundTo2Decimals(2.675), 2.68);
    EXPECT_DOUBLE_EQ(RoundTo2Decimals(-2.675), -2.68);
    // "." is escaped too, so a name with a dot matches only itself.
    EXPECT_EQ(EscapeRegExpr(QStringLiteral("a.b*(c)$")), QStringLiteral("a\\.b\\*\\(c\\)\\$"));
    TStringList list;
    SplitToList(QStringLiteral(" a , b,,c "), &list);
    // Parts are trimmed, but the empty one between the two commas is kept.
    EXPECT_EQ(list.ToStringList(), QStringList({"a", "b", "", "c"}));
    EXPECT_EQ(KrnIncludeTrailingBackslash(QString()), QStringLiteral("\\"));
    EXPECT_EQ(DoubleAmpersands(QStringLiteral("a&b&")), QStringLiteral("a&&b&&"));
    QString name;
    EXPECT_TRUE(ExtractPercentName(QStringLiteral("x %NAME% y"), name));
    EXPECT_EQ(name, QStringLiteral("NAME"));
    EXPECT_EQ(UpperCaseSqlVariables(QStringLiteral("set @abc = @d1;")), QStringLiteral("set @ABC = @D1;"));
    EXPECT_EQ(ContrastTextColor(0xFFFFFF), 0u);
    EXPECT_EQ(ContrastTextColor(0x000000), 0xFFFFFFu);
}

TEST(KrnUtils, OdbcLiteralsAndPermissions)
{
    // 45 milliseconds must come out as .045; without zero padding the text would read as 450.
    const TDateTime t = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
    EXPECT_EQ(DateTimeToOdbcTs(true, t), QStringLiteral("{ts '2024-03-05 07:08:09.045'}"));
    EXPECT_EQ(DateTimeToOdbcTs(false, t), QStringLiteral("{ts '2024-03-05 07:08:09'}"));
    EXPECT_EQ(DateToOdbcLiteral(t), QStringLiteral("{ d '2024-03-05' }"));

    QString st;
    // The fifth argument picks the SQL dialect and the sixth grants at 1 or takes away at -1.
    // Taking away is DENY ... to in dialect 1 but REVOKE ... from in dialect 2, and dialect 2
    // quotes the user even when the name is plain.
    BuildPermissionStatement(QStringLiteral("PATIENTS"), QStringLiteral("clerk"), QStringLiteral("select"), st, 1, 1);
    EXPECT_EQ(st, QStringLiteral("GRANT  SELECT on PATIENTS to clerk"));
    BuildPermissionStatement(QStringLiteral("PATIENTS"), QStringLiteral("bad]user"), QStringLiteral("D"), st, 1, -1);
    EXPECT_EQ(st, QStringLiteral("DENY  DELETE on PATIENTS to [bad]]user]"));
    BuildPermissionStatement(QStringLiteral("PATIENTS"), QStringLiteral("clerk"), QStringLiteral("update"), st, 2, -1);
    EXPECT_EQ(st, QStringLiteral("REVOKE UPDATE on PATIENTS from \"clerk\""));
    // Oracle quotes names with double quotes, not brackets.
    BuildPermissionStatement(QStringLiteral("dbo.my \"t\""), QStringLiteral("clerk"), QStringLiteral("S"), st, 2, 1);
    EXPECT_EQ(st, QStringLiteral("GRANT  SELECT on dbo.\"my \"\"t\"\"\" to \"clerk\""));
    EXPECT_THROW(ParsePermissionKind(QString()), EDBKernelError);
    try {
        ParsePermissionKind(QStringLiteral("xyz"));
        FAIL();
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("xyz is invalid permission kind"));
    }
    EXPECT_THROW(KrnGetServerDateTime(nullptr), EDBKernelError);
}

TEST(KrnUtils, TypeMappingAndAuditFields)
{
    // The two mappings are not inverses: several field types share one data type, and a code
    // without a counterpart gives the unknown value instead of an error.
    EXPECT_EQ(FieldTypeToDataType(ftFixedChar), dtString);
    EXPECT_EQ(FieldTypeToDataType(ftLargeint), dtUnknown);
    EXPECT_EQ(DataTypeToFieldType(dtDurationMinutes), ftInteger);
    EXPECT_EQ(DataTypeToFieldType(99), ftUnknown);
    EXPECT_TRUE(IsKernelAuditField(QStringLiteral("krn_guid")));
    // The KRN_ prefix alone does not make an audit field; the whole name is compared, ignoring
    // case.
    EXPECT_FALSE(IsKernelAuditField(QStringLiteral("KRN_ID")));
    TParam p;
    SetParamFromVarRec(&p, QVariant(5));
    EXPECT_EQ(p.DataType, ftInteger);
    EXPECT_THROW(SetParamFromVarRec(&p, QVariant(QDate(2020, 1, 1))), EDBKernelError);
}

// Variables are upper-cased where the pattern "@[A-Za-z0-9_]+\W" matches,
// searched from the end of the last match, as a regular expression does it.
TEST(KrnUtils, SqlVariablesAreUpperCasedWhereThePatternMatches)
{
    // Without the Unicode option \W also matches letters outside ASCII, so in "@vж" the ж ends the
    // name and belongs to the match.
    static const QRegularExpression re(QStringLiteral("@[A-Za-z0-9_]+\\W"));
    // Copies the text between matches as it is and upper-cases each match with its closing
    // character. In "@a@b @c" the first match is "@a@", so the search goes on at b, which no
    // longer has an "@" before it, and the result is "@A@b @c".
    const auto byPattern = [](const QString &text) {
        QString out;
        qsizetype last = 0;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(last, m.capturedStart() - last);
            out += AnsiUpperCase(m.captured());
            last = m.capturedEnd();
        }
        // With no match last is still 0, so the whole text is returned unchanged.
        return out + text.mid(last);
    };
    const QStringList texts{
        QString(),
        QStringLiteral("select 1"),
        QStringLiteral("set @abc = @d1;"),
        QStringLiteral("if @@rowcount = 0\r\n  return"),
        QStringLiteral("declare @numrows int,\r\n@x_1 int\r\nset @x_1=@numrows"),
        QStringLiteral("@a@b @c"),                 // the match takes the "@" after a
        QStringLiteral("select @last"),            // a name at the end stays
        QStringLiteral("@ @_ @9x)"),
        QStringLiteral("mail to a@host.org now"),
        QString::fromUtf8("set @имя = 1, @vж = 2, @w\xF0\x9F\x98\x80 = 3"),
        QString::fromUtf8("set @a = 1, @bж = 2, @c = 3"), // upper-cased in place, then copied
        QStringLiteral("'@inquote' -- @comment\n"),
    };
    for (const QString &t : texts)
        EXPECT_EQ(UpperCaseSqlVariables(t), byPattern(t)) << qPrintable(t);
}
