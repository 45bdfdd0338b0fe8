// The classifier correction (CorrectClassifiers) in a step of its own after
// the program's chain: fixture classifiers declared by a step before it,
// listed in CBTABLES, then the rows and the catalogue the step leaves.
#include "tests/tools/vx_setup/steps/steprows.h"

#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/platform/sqlserver/sqlserver.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace test_classifiers_cpp {

constexpr int FixtureStep = 69000, CorrectionStep = 69001;

// A classifier with its key, CODE, DESCRIPTION, PARENT and the level
// columns up to `levels`, each level column linked to the table, the
// description indexed as idxDESC.
void declareClassifier(TTableBuilder &b, const QString &name, int levels)
{
    b.CreateTable(name, QStringLiteral("Классификатор ") + name)
        .Custom(QStringLiteral("ItemDisplayFields=CODE"))
        .Custom(QStringLiteral("UseDropDownLookup=1"))
        .AddField(name + QStringLiteral("_ID"), st::Autoinc, "R")
        .Pk(name + QStringLiteral("_ID"))
        .AddField(QStringLiteral("CODE"), st::String(20), "", QStringLiteral("Код"))
        .AddField(QStringLiteral("DESCRIPTION"), st::String(100), "", QStringLiteral("Наименование"))
        .AddField(QStringLiteral("PARENT"), st::Integer)
        .Idx(QStringLiteral("idxDESC"), QStringLiteral("DESCRIPTION"));
    for (int k = 1; k <= levels; ++k)
        b.AddField(QStringLiteral("LEVEL%1").arg(k), st::Integer)
            .Link(QStringLiteral("LEVEL%1").arg(k), name);
}

void SetVersion69000(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    declareClassifier(b, QStringLiteral("CL_ONE"), 8);
    declareClassifier(b, QStringLiteral("CL_TWO"), 8);
    declareClassifier(b, QStringLiteral("CL_SHORT"), 7);
}

// The step's own table goes before the classifiers.
void SetVersion69001(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable(QStringLiteral("CBTABLES")).AddField(QStringLiteral("NOTE"), st::String(40));
    CorrectClassifiers(dm);
}

const TStepEntry Fixture[] = {{"SetVersion69000", &SetVersion69000}};
const TStepEntry Correction[] = {{"SetVersion69001", &SetVersion69001}};

stepdb::TStepSnapshots &snapshots()
{
    static const TStepTable fixture = StepTable("test_classifiers.cpp#fixture", Fixture);
    static const TStepTable correction = StepTable("test_classifiers.cpp", Correction);
    static stepdb::TStepSnapshots s(
        [] {
            QList<const TStepTable *> tables = ProgramStepTables();
            tables.insert(tables.size() - 1, &fixture);
            tables.insert(tables.size() - 1, &correction);
            return tables;
        }(),
        QStringLiteral(ORV_STEPDB_FOLDER));
    return s;
}

class Classifiers : public stepdb::StepRows
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepRows::SetUp();
        OpenBefore(CorrectionStep);
    }
    void list(const QStringList &names)
    {
        int id = 0;
        for (const QString &n : names)
            access.ExecSQL(QStringLiteral("insert CBTABLES(CBTABLES_ID, NAME) values(%1, %2)")
                               .arg(QString::number(++id), SqlStr(n)));
    }
    // A row with its parent ("NULL" or a key) and its stored levels from
    // LEVEL1 on ("a,b,..."), the table's triggers off.
    void add(const QString &table, int id, const char *parent, const char *levels = "")
    {
        QString columns, values;
        int k = 0;
        for (const QString &v : QString::fromLatin1(levels).split(u',', Qt::SkipEmptyParts)) {
            columns += QStringLiteral(",LEVEL") + QString::number(++k);
            values += u',' + v;
        }
        insert(table, QStringLiteral("%1_ID,CODE,DESCRIPTION,PARENT").arg(table) + columns,
               QStringLiteral("%1,'C%1','D%1',").arg(id) + QLatin1String(parent) + values);
    }

    // The levels of a row as "a,b,...", NULL as "-", trailing NULLs left off.
    QString levels(const QString &table, int id)
    {
        QString columns;
        for (int k = 1; k <= 8; ++k)
            columns += QStringLiteral("%1isnull(str(LEVEL%2), '-')").arg(k > 1 ? QStringLiteral(" + ',' + ") : QString(),
                                                                       QString::number(k));
        if (table == QLatin1String("CL_SHORT"))
            columns.replace(QStringLiteral("isnull(str(LEVEL8), '-')"), QStringLiteral("'-'"));
        QString out = test_support::Value(access, QStringLiteral("select %1 from %2 where %2_ID = %3")
                                                      .arg(columns, table, QString::number(id)))
                          .toString();
        out.remove(u' ');
        while (out.endsWith(QLatin1String(",-")))
            out.chop(2);
        return out == QLatin1String("-") ? QString() : out;
    }
    // The statements of the journal from `from` on that match.
    QStringList sent(qsizetype from, const QString &pattern)
    {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        QStringList out;
        const QList<TSqlJournalEntry> journal = db->Journal();
        for (qsizetype i = from; i < journal.size(); ++i)
            if (re.match(journal[i].Statement).hasMatch())
                out << journal[i].Statement;
        return out;
    }
    qsizetype mark() { return db->Journal().size(); }
};

// ------------------------------------------------------------ the rows

// Two classifiers, one listed twice, and a name that is no table: every
// reachable row carries its ancestors from the root, each table is read
// and filled once, and a row whose levels are right is not written.
TEST_F(Classifiers, EveryListedClassifierGetsItsLevelsFromTheParentChainOnce)
{
    list({QStringLiteral("CL_ONE"), QStringLiteral("NO_SUCH_TABLE"), QStringLiteral("CL_TWO"),
          QStringLiteral("CL_ONE")});
    add(QStringLiteral("CL_ONE"), 1, "0", "3");    // a root with parent 0 and a stale level
    add(QStringLiteral("CL_ONE"), 2, "NULL");      // a root with parent NULL
    add(QStringLiteral("CL_ONE"), 3, "1");
    add(QStringLiteral("CL_ONE"), 4, "3", "1,3"); // two levels down, already right
    add(QStringLiteral("CL_ONE"), 5, "2", "2,2,2");
    add(QStringLiteral("CL_TWO"), 10, "NULL");
    add(QStringLiteral("CL_TWO"), 11, "10");
    add(QStringLiteral("CL_TWO"), 12, "11", "12");
    const qsizetype from = mark();
    runTo(CorrectionStep);

    const struct
    {
        const char *table;
        int id;
        const char *levels;
    } expected[] = {{"CL_ONE", 1, ""},  {"CL_ONE", 2, ""},    {"CL_ONE", 3, "1"},     {"CL_ONE", 4, "1,3"},
                    {"CL_ONE", 5, "2"}, {"CL_TWO", 10, ""},   {"CL_TWO", 11, "10"},   {"CL_TWO", 12, "10,11"}};
    for (const auto &e : expected)
        EXPECT_EQ(levels(QLatin1String(e.table), e.id), QLatin1String(e.levels)) << e.table << " " << e.id;
    EXPECT_EQ(sent(from, QStringLiteral("^update CL_ONE set")).size(), 3);
    EXPECT_EQ(sent(from, QStringLiteral("^update CL_TWO set")).size(), 2);
    EXPECT_EQ(sent(from, QStringLiteral("^select \\* from CL_ONE$")).size(), 1);
    EXPECT_EQ(sent(from, QStringLiteral("NO_SUCH_TABLE")).size(), 1); // the list's own row only
}

// The cases around the list: nothing listed, a tree already right, a
// classifier without LEVEL8 after one with rows.
TEST_F(Classifiers, AnEmptyListOrARightTreeSendsNoUpdate)
{
    const struct
    {
        const char *name;
        QStringList listed;
    } cases[] = {{"nothing listed", {}}, {"a right tree", {QStringLiteral("CL_ONE")}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(CorrectionStep);
        list(c.listed);
        add(QStringLiteral("CL_ONE"), 1, "NULL");
        add(QStringLiteral("CL_ONE"), 2, "1", "1");
        add(QStringLiteral("CL_ONE"), 3, "2", "1,2");
        const QStringList before = stepdb::SchemaDump(access, {QStringLiteral("CL_ONE")});
        const qsizetype from = mark();
        runTo(CorrectionStep);
        EXPECT_TRUE(sent(from, QStringLiteral("^update CL_ONE")).isEmpty());
        EXPECT_EQ(levels(QStringLiteral("CL_ONE"), 3), QStringLiteral("1,2"));
        EXPECT_EQ(stepdb::SchemaDump(access, {QStringLiteral("CL_ONE")}) == before, c.listed.isEmpty());
    }
}

// A listed classifier without LEVEL8 fails the step: its version is not
// recorded and nothing is declared, while the levels written before stay.
TEST_F(Classifiers, AClassifierWithoutALevelColumnFailsTheStep)
{
    list({QStringLiteral("CL_ONE"), QStringLiteral("CL_SHORT")});
    add(QStringLiteral("CL_ONE"), 1, "NULL");
    add(QStringLiteral("CL_ONE"), 2, "1");
    add(QStringLiteral("CL_SHORT"), 1, "NULL");
    add(QStringLiteral("CL_SHORT"), 2, "1");
    const QStringList before = stepdb::SchemaDump(access, {QStringLiteral("CL_ONE"), QStringLiteral("CBTABLES")});
    const stepdb::TChainRun run = RunTo(CorrectionStep);
    EXPECT_FALSE(run.Ok);
    EXPECT_TRUE(run.Error.contains(QLatin1String("LEVEL8"))) << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), FixtureStep);
    EXPECT_EQ(stepdb::SchemaDump(access, {QStringLiteral("CL_ONE"), QStringLiteral("CBTABLES")}), before);
    EXPECT_EQ(levels(QStringLiteral("CL_ONE"), 2), QStringLiteral("1"));
    EXPECT_EQ(levels(QStringLiteral("CL_SHORT"), 2), QString());
}

// ------------------------------------------------------------ the catalogue

// Both classifiers in the common form: hidden integer levels without links,
// the standard indexes without idxDESC, the cascading folder-tree parent
// link, CODE,DESCRIPTION shown; the step's own table declared too.
TEST_F(Classifiers, TheListedClassifiersAreDeclaredInTheCommonTreeForm)
{
    list({QStringLiteral("CL_ONE"), QStringLiteral("CL_TWO")});
    add(QStringLiteral("CL_ONE"), 1, "0");
    add(QStringLiteral("CL_ONE"), 2, "1");
    runTo(CorrectionStep);
    const QStringList dump = stepdb::SchemaDump(access, {QStringLiteral("CL_ONE"), QStringLiteral("CL_TWO")});
    stepdb::ExpectReviewedText(dump.join(u'\n') + u'\n', QStringLiteral("classifiers_schema.txt"));
    EXPECT_FALSE(test_support::Value(access, QStringLiteral("select col_length('CBTABLES', 'NOTE')")).isNull());
    EXPECT_EQ(levels(QStringLiteral("CL_ONE"), 2), QStringLiteral("1"));
    const stepdb::TChainRun again = RunTo(CorrectionStep);
    ASSERT_TRUE(again.Ok) << again.Error.toStdString();
    EXPECT_TRUE(again.Log.contains(QStringLiteral("Database no need restructure."))) << again.Log.toStdString();
}

} // namespace test_classifiers_cpp
