// Script cases of the stand-in: every block of tests/platform/sqlserver/cases/*.test
// is one test on a fresh in-memory database.  The format is in docs/standin.md.
#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <gtest/gtest.h>

namespace test_sqlserver_scripts_cpp {

// One batch and what it must give.
struct Step
{
    enum Kind { Ok, Rows, Error, Journal };
    QString sql;
    int line = 0;           // line of the batch in the file
    Kind kind = Ok;
    int error = 0;          // Error: the native number of the first error
    QString errorText;      // Error: its text, when given
    QStringList expected;   // Rows: one line per row; Journal: expected entries in order
};

struct Block
{
    QString file, title, testName;
    int line = 0;
    std::vector<Step> steps;
    QStringList problems;   // faults of the file found while reading it
};

void PrintTo(const Block &b, std::ostream *os)
{
    *os << b.file.toStdString() << ".test:" << b.line << " " << b.title.toStdString();
}

QString identifier(const QString &text)
{
    QString out;
    for (QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) ? c : u'_';
    out.replace(QRegularExpression(QStringLiteral("_+")), QStringLiteral("_"));
    while (out.endsWith(u'_'))
        out.chop(1);
    while (out.startsWith(u'_'))
        out.remove(0, 1);
    return out;
}

// Reads one file into blocks.  Lines: "=== title" starts a block; "-->" lines
// state what the SQL lines above them must give; the rest is SQL.
std::vector<Block> parseFile(const QString &path)
{
    std::vector<Block> blocks;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Block b;
        b.file = b.title = b.testName = QFileInfo(path).completeBaseName();
        b.problems << QStringLiteral("cannot read %1").arg(path);
        blocks.push_back(b);
        return blocks;
    }
    const QString base = QFileInfo(path).completeBaseName();
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    QStringList sql;
    int sqlLine = 0;
    Step *listing = nullptr;   // a step whose row or journal lines are being read
    auto block = [&]() -> Block & {
        if (blocks.empty()) {
            Block b;
            b.file = base;
            b.title = base;
            b.line = 1;
            blocks.push_back(b);
        }
        return blocks.back();
    };
    auto flush = [&](Step::Kind kind, int error) -> Step * {
        Step st;
        st.sql = sql.join(u'\n');
        st.line = sqlLine;
        st.kind = kind;
        st.error = error;
        sql.clear();
        if (st.sql.trimmed().isEmpty() && kind == Step::Ok)
            return nullptr;
        if (st.sql.trimmed().isEmpty())
            block().problems << QStringLiteral("line %1: an expectation without SQL above it").arg(sqlLine);
        block().steps.push_back(st);
        return &block().steps.back();
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (listing) {
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("-->")) ||
                line.startsWith(QLatin1String("==="))) {
                listing = nullptr;
            } else {
                listing->expected << line.trimmed();
                continue;
            }
        }
        if (line.startsWith(QLatin1String("==="))) {
            flush(Step::Ok, 0);
            Block b;
            b.file = base;
            b.title = line.mid(3).trimmed();
            b.line = i + 1;
            blocks.push_back(b);
            continue;
        }
        if (line.startsWith(QLatin1String("-->"))) {
            const QStringList words = line.mid(3).trimmed().split(u' ', Qt::SkipEmptyParts);
            const QString what = words.value(0).toLower();
            if (what == QLatin1String("ok")) {
                flush(Step::Ok, 0);
            } else if (what == QLatin1String("rows")) {
                listing = flush(Step::Rows, 0);
            } else if (what == QLatin1String("error")) {
                bool good = false;
                const int n = words.value(1).toInt(&good);
                if (!good)
                    block().problems << QStringLiteral("line %1: error without a number").arg(i + 1);
                if (Step *st = flush(Step::Error, n))
                    st->errorText = line.mid(3).trimmed().section(u' ', 2).trimmed();
            } else if (what == QLatin1String("journal")) {
                listing = flush(Step::Journal, 0);
            } else {
                block().problems << QStringLiteral("line %1: unknown expectation '%2'").arg(i + 1).arg(what);
            }
            continue;
        }
        if (sql.isEmpty()) {
            if (line.trimmed().isEmpty())
                continue;
            sqlLine = i + 1;
        }
        sql << line;
    }
    flush(Step::Ok, 0);
    QStringList names;
    for (Block &b : blocks) {
        QString name = identifier(b.file) + u'_' + identifier(b.title);
        if (b.title == b.file)
            name = identifier(b.file);
        for (int k = 2; names.contains(name); ++k)
            name = identifier(b.file) + u'_' + identifier(b.title) + u'_' + QString::number(k);
        names << name;
        b.testName = name;
    }
    return blocks;
}

std::vector<Block> allBlocks()
{
    std::vector<Block> all;
    QDir dir(QStringLiteral(ORV_SQL_CASES_DIR));
    const QStringList files = dir.entryList({QStringLiteral("*.test")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        for (Block &b : parseFile(dir.filePath(f)))
            all.push_back(std::move(b));
    return all;
}

// A value as the row lines write it: NULL, numbers, text ('...' when it has
// blanks at either end or is empty), 0x... for bytes, yyyy-MM-dd HH:mm:ss.zzz
// for date-times.
QString cellText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default: {
        // Texts with blanks at either end (or none at all) are quoted.
        const QString s = v.toString();
        if (s.isEmpty() || s.front().isSpace() || s.back().isSpace())
            return u'\'' + s + u'\'';
        return s;
    }
    }
}

QString rowText(const QVariantList &row)
{
    QStringList cells;
    for (const QVariant &v : row)
        cells << cellText(v);
    return cells.join(QStringLiteral(" | "));
}

QString normalRow(const QString &line)
{
    QStringList cells = line.split(u'|');
    for (QString &c : cells)
        c = c.trimmed();
    return cells.join(QStringLiteral(" | "));
}

QString journalText(const TSqlJournalEntry &e)
{
    if (e.NotRun)
        return QStringLiteral("not run: ") + e.Statement;
    return e.Error ? QStringLiteral("error %1: %2").arg(e.Error).arg(e.Statement) : e.Statement;
}

class ScriptCase : public ::testing::TestWithParam<Block>
{
};

TEST_P(ScriptCase, Runs)
{
    const Block &b = GetParam();
    ASSERT_TRUE(b.problems.isEmpty()) << b.problems.join(u'\n').toStdString();
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    auto session = db->Connect();
    for (const Step &st : b.steps) {
        const std::string where = QStringLiteral("%1.test:%2").arg(b.file).arg(st.line).toStdString();
        SCOPED_TRACE(where);
        const int journalBefore = int(db->Journal().size());
        TSqlBatchResult result;
        int error = 0;
        QString errorText;
        try {
            result = session->Execute(st.sql);
        } catch (const ESqlServerError &e) {
            error = e.Number();
            errorText = e.Errors().isEmpty() ? e.Message() : e.Errors().first().Text;
            result = e.Partial();
        }
        if (st.kind == Step::Error) {
            EXPECT_EQ(error, st.error) << errorText.toStdString();
            if (!st.errorText.isEmpty()) {
                EXPECT_EQ(errorText.toStdString(), st.errorText.toStdString());
            }
            continue;
        }
        ASSERT_EQ(error, 0) << errorText.toStdString();
        if (st.kind == Step::Rows) {
            QStringList got, want;
            const QList<TSqlResult> sets = result.ResultSets();
            if (!sets.isEmpty())
                for (const QVariantList &row : sets.last().Rows)
                    got << rowText(row);
            for (const QString &line : st.expected)
                want << normalRow(line);
            EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString());
        } else if (st.kind == Step::Journal) {
            const QList<TSqlJournalEntry> j = db->Journal();
            QStringList got;
            for (int i = journalBefore; i < j.size(); ++i)
                got << journalText(j[i]);
            // The expected entries appear in this order; others may come between.
            int at = 0;
            for (const QString &want : st.expected) {
                while (at < got.size() && got[at].simplified() != want.simplified())
                    ++at;
                EXPECT_LT(at, got.size()) << "journal lacks: " << want.toStdString() << "\njournal:\n"
                                          << got.join(u'\n').toStdString();
                if (at < got.size())
                    ++at;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, ::testing::ValuesIn(allBlocks()),
                         [](const ::testing::TestParamInfo<Block> &info) {
                             return info.param.testName.toStdString();
                         });

} // namespace test_sqlserver_scripts_cpp
