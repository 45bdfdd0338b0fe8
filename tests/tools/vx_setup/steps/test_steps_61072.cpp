// The DATABASE step 61072 on databases made by the program's own run: the
// diagnosis classification read from CIM10.DB of the database folder, parents
// first, codes normalized, codes the database holds left alone, and every
// failure leaving the table as it was.
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"

#include "orv_lib/platform/data/paradoxtable.h"
#include "tests/support/query_rows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>

namespace test_steps_61072_cpp {

struct TPdxRow
{
    int id;
    const char *code;
    const char *description;
    int parent;
};

class Steps61072 : public stepdb::StepDatabase
{
protected:
    QString cim10()
    {
        return test_support::RowsText(
            access, QStringLiteral("select CODE, DESCRIPTION, LEVEL1, LEVEL2, LEVEL8 from CIM10 order by CIM10_ID"));
    }
    void writeFile(const QList<TPdxRow> &rows, const QString &name = QStringLiteral("CIM10.DB"), int blockKb = 2)
    {
        for (const QString &f : QDir(DatabaseFolder()).entryList({QStringLiteral("*.db")}, QDir::Files))
            QFile::remove(QDir(DatabaseFolder()).filePath(f));
        TParadoxWriter w = TParadoxWriter::ClassificationTable();
        w.BlockSizeKB = blockKb;
        for (const TPdxRow &r : rows)
            w.Rows.append({r.id, QString::fromUtf8(r.code),
                           r.description ? QVariant(QString::fromUtf8(r.description)) : QVariant(), r.parent});
        w.Write(QDir(DatabaseFolder()).filePath(name));
    }
};

// A table of files: what the database table holds afterwards, or the error
// that leaves it as it was.  The database starts with the code X99 (levels
// 5, 0 and 7), which a row of the file may name as its own or as a parent.
TEST_F(Steps61072, TheClassificationIsImportedParentsFirst)
{
    const QString before = QStringLiteral("X99|Прежний|5|0|7");
    const struct
    {
        const char *name;
        QList<TPdxRow> rows;
        const char *after; // the rows added after X99, or the error
        bool fails;
    } cases[] = {
        {"an empty file", {}, "", false},
        {"a root", {{1, "A00", "Холера", 0}}, "A00|Холера|NULL|NULL|NULL", false},
        {"a child before its parent in the file (ID order)",
         {{1, "A00.1", "Холера Эль-Тор", 3}, {3, "A00", "Холера", -1}, {2, "A01", nullptr, 0}},
         "A00|Холера|NULL|NULL|NULL;A00.1|Холера Эль-Тор|NULL|NULL|NULL;A01|NULL|NULL|NULL|NULL", false},
        {"a grandchild pulls in two generations",
         {{1, "B01.1", "Внук", 2}, {2, "B01", "Сын", 3}, {3, "B00-B09", "Дед", 0}},
         "B00-B09|Дед|NULL|NULL|NULL;B01|Сын|NULL|NULL|NULL;B01.1|Внук|NULL|NULL|NULL", false},
        {"a code already present is left unchanged; its children take its levels above 0",
         {{1, " x99 ", "Новый", 0}, {2, "X99.1", "Ребёнок", 1}}, "X99.1|Ребёнок|5|NULL|7", false},
        {"codes are normalized",
         {{1, "A01.1", "Как есть", 0}, {2, " a02.1 ", "Без пробелов", 0}, {3, "A03-A03.9", "Двойной", 0},
          {4, "a04-a04x", "Двойной строчными", 0}, {5, "A05-A06", "Диапазон", 0}},
         "A01.1|Как есть|NULL|NULL|NULL;A02.1|Без пробелов|NULL|NULL|NULL;A03|Двойной|NULL|NULL|NULL;"
         "A04|Двойной строчными|NULL|NULL|NULL;A05-A06|Диапазон|NULL|NULL|NULL",
         false},
        {"a missing parent ID", {{1, "A00", "Холера", 0}, {2, "A00.1", "Сирота", 7}},
         "ParadoxTable CIM10.DB, Parent record not found by ParentID", true},
        {"a loop of parents", {{1, "A00", "Холера", 0}, {2, "C01", "Первый", 3}, {3, "C02", "Второй", 2}},
         "ParadoxTable CIM10.DB, Parent record not found by ParentID (a loop of parents at ID 3)", true},
        {"a row that is its own parent", {{4, "C04", "Сам себе", 4}},
         "ParadoxTable CIM10.DB, Parent record not found by ParentID (a loop of parents at ID 4)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenBefore(61072);
        const int was = StoredVersion(QStringLiteral("DATABASE"));
        access.ExecSQL(QStringLiteral(
            "insert CIM10(CIM10_ID, CODE, DESCRIPTION, LEVEL1, LEVEL2, LEVEL8) values(0, 'X99', 'Прежний', 5, 0, 7)"));
        writeFile(c.rows, QStringLiteral("CIM10.DB"), 1);
        const stepdb::TChainRun run = RunTo(61072);
        if (c.fails) {
            EXPECT_FALSE(run.Ok);
            EXPECT_TRUE(run.Error.contains(QString::fromUtf8(c.after))) << run.Error.toStdString();
            EXPECT_EQ(cim10(), before);
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), was);
        } else {
            ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
            const QString after = QString::fromUtf8(c.after);
            EXPECT_EQ(cim10(), after.isEmpty() ? before : before + u';' + after);
            EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 61072);
        }
    }
}

// The file is found in any letter case over several blocks; without it, or
// damaged, the step stops with the reader's error and imports nothing; the
// guard passes over the whole step.
TEST_F(Steps61072, TheFileIsFoundIgnoringCaseAndItsFailuresStopTheStep)
{
    OpenBefore(61072);
    QList<TPdxRow> many;
    for (int i = 1; i <= 40; ++i)
        many.append({i, "", "", i > 1 ? 1 : 0});
    QList<QByteArray> codes;
    for (int i = 1; i <= 40; ++i)
        codes.append(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
    for (int i = 0; i < 40; ++i)
        many[i].code = codes[i].constData();
    writeFile(many, QStringLiteral("cim10.db"), 1);
    stepdb::TChainRun run = RunTo(61072);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_EQ(test_support::Value(access, QStringLiteral("select count(*) from CIM10 where CODE like 'K%'")).toInt(), 40);

    const struct
    {
        const char *name;
        std::function<void(const QString &)> prepare;
        const char *error;
    } failures[] = {
        {"no file", [](const QString &file) { QFile::remove(file); },
         "PdxTable CIM10.DB not found in DataBase directory"},
        {"a damaged file",
         [](const QString &file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() - 100);
         },
         "CIM10.DB: the header counts 1 blocks, the file holds 0"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        OpenBefore(61072);
        const int was = StoredVersion(QStringLiteral("DATABASE"));
        writeFile({{1, "A00", "Холера", 0}});
        c.prepare(QDir(DatabaseFolder()).filePath(QStringLiteral("CIM10.DB")));
        run = RunTo(61072);
        EXPECT_FALSE(run.Ok);
        EXPECT_TRUE(run.Error.contains(QLatin1String(c.error))) << run.Error.toStdString();
        EXPECT_EQ(test_support::Value(access, QStringLiteral("select count(*) from CIM10")).toInt(), 0);
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), was);
    }

    // The guard: nothing is read, not even a missing file.
    OpenBefore(61072);
    QFile::remove(QDir(DatabaseFolder()).filePath(QStringLiteral("CIM10.DB")));
    access.ExecSQL(QStringLiteral("insert CACHESYS(ALIAS, VERSION) values('DATABASE#60116', 1)"));
    run = RunTo(61072);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 61072);
}

} // namespace test_steps_61072_cpp
