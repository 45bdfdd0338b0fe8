// The search panel's conditions: any typed value and any marked key, for
// every field kind and operator, gives a condition that parses as a T-SQL
// search condition, and each text literal in it reads back as the value
// that went in (LIKE patterns after their escapes are undone).  A marked
// key that is no integer for an integer key is refused, never written.
//
// Input: byte 0 picks the field kind (bits 0-2), the operator (bits 3-5)
// and the database's decimal character (bit 6); byte 1 bit 0 a value list,
// bit 1 a text key; the rest is the typed text, then after a NUL byte the
// marked keys separated by NUL bytes.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/platform/sqlserver/tsql_lexer.h"
#include "orv_lib/platform/sqlserver/tsql_parser.h"
#include "orv_lib/proto/grid/searchcond.h"

#include <QtCore/QList>
#include <QtCore/QRegularExpression>

namespace fuzz_searchcond_cpp {

void fail(const char *what, const QString &sql)
{
    std::fprintf(stderr, "%s: %s\n", what, sql.toUtf8().constData());
    std::abort();
}

// The condition's text literals in order.
QStringList literals(const QString &sql)
{
    QStringList out;
    for (const TSql::Token &t : TSql::Tokenize(sql))
        if (t.kind == TSql::TokKind::String || t.kind == TSql::TokKind::NString)
            out << t.text;
    return out;
}

QString unescapeLike(const QString &p)
{
    QString out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] == QLatin1Char('\\') && i + 1 < p.size())
            ++i;
        else if (p[i] == QLatin1Char('%') || p[i] == QLatin1Char('_') || p[i] == QLatin1Char('['))
            return QString(); // an unescaped wildcard: never the typed text
        out += p[i];
    }
    return out;
}

void parses(const QString &condition)
{
    QString sql = condition;
    sql.replace(QStringLiteral("%coalesce("), QStringLiteral("coalesce("));
    try {
        TSql::ParseBatch(QStringLiteral("select 1 from T where ") + sql, true);
    } catch (const ESqlServerError &) {
        fail("does not parse", sql);
    }
}

} // namespace fuzz_searchcond_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzz_searchcond_cpp;
    if (size < 2)
        return 0;
    static const TFieldType types[] = {ftString, ftMemo, ftInteger, ftFloat, ftCurrency, ftDateTime, ftInteger,
                                       ftBoolean};
    const int kind = data[0] & 7;
    TSearchFieldState s;
    s.Type = types[kind];
    s.Linked = kind == 6;
    s.Code = (data[0] >> 3) & 7;
    s.ValueList = data[1] & 1;
    const QChar decimal = data[0] & 64 ? QChar(u',') : QChar(u'.');
    const QList<QByteArray> parts = fuzz_support::bytes(data + 2, size - 2).split('\0');
    s.Text = QString::fromUtf8(parts.value(0));
    s.ReadOnly = s.Text.isEmpty();
    if (s.Type == ftDateTime && !s.Text.isEmpty())
        s.Date = double(s.Text.size() * 1000 + s.Code);

    const QString sql = SearchFieldSql(s, QStringLiteral("T.F"), decimal);
    if (!sql.isEmpty()) {
        parses(sql);
        const QStringList lits = literals(sql);
        const bool text = s.Type == ftString || s.Type == ftMemo;
        if (text && s.ValueList) {
            if (lits != QStringList{s.Text})
                fail("value-list literal differs", sql);
        } else if (text && s.Code <= 2) {
            if (lits.size() != 2 || lits[1] != QStringLiteral("\\"))
                fail("LIKE literals", sql);
            QString p = lits[0];
            if (s.Code >= 1) {
                if (!p.startsWith(QLatin1Char('%')))
                    fail("no leading %", sql);
                p.remove(0, 1);
            }
            if (s.Code <= 1) {
                if (!p.endsWith(QLatin1Char('%')))
                    fail("no trailing %", sql);
                p.chop(1);
            }
            if (unescapeLike(p) != s.Text)
                fail("LIKE pattern does not read back", sql);
        } else if (text && s.Code == 3) {
            if (lits != QStringList{s.Text})
                fail("equality literal differs", sql);
        } else if (text && (s.Code == 4 || s.Code == 5)) {
            if (lits != QStringList{QString()})
                fail("emptiness literal", sql);
        } else if (s.Type == ftDateTime) {
            // Only the ODBC literal's date.
            static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
            for (const QString &l : lits)
                if (!iso.match(l).hasMatch())
                    fail("a date literal that is no date", sql);
        } else if (!lits.isEmpty()) {
            fail("a literal in a condition without text", sql);
        }
    }

    // Marked keys.
    QStringList keys;
    for (qsizetype i = 1; i < parts.size(); ++i)
        keys << QString::fromUtf8(parts[i]);
    if (!keys.isEmpty()) {
        const bool integerKey = !(data[1] & 2);
        QString marks;
        try {
            marks = MarkedKeysCondition(QStringLiteral("T.ID"), keys, integerKey);
        } catch (const EInvalidArgument &) {
            if (!integerKey)
                fail("a text key refused", keys.join(QLatin1Char('|')));
            return 0;
        }
        parses(QStringLiteral("(1 = 1)") + marks);
        const QStringList lits = literals(marks);
        if (integerKey ? !lits.isEmpty() : lits != keys)
            fail("key literals differ", marks);
    }
    return 0;
}
