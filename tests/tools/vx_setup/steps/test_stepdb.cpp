// The database at any step: the chain limited to a version, the snapshots
// before each step source's first step (kept as files for other test
// processes), a database opened at a snapshot or between two the same as
// a straight run's, and one step run by itself on fixture rows.
#include "tests/support/query_rows.h"
#include "tests/tools/vx_setup/steps/stepdb_fixture.h"
#include "tools/vx_setup/migrations/clinicalbase.h"
#include "tools/vx_setup/steps/engine/steps.h"

#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_stepdb_cpp {

// ---- three step sources

// (A new database has the clinical base tables, DATABASE 45200, and the
// replication module's databases' table, which every table's system
// columns link to: the steps' numbers lie above the base's, and below
// 45301, from which on a database must have recursive triggers.)
void SetVersion45211(TdmMedicine &dm)
{
    TTableBuilder b(dm);
    b.CreateTable(QStringLiteral("SD_A"), QStringLiteral("A"))
        .AddField(QStringLiteral("SD_A_ID"), st::Integer, "R")
        .AddField(QStringLiteral("NAME"), st::String(30), "", QStringLiteral("Name"))
        .Pk(QStringLiteral("SD_A_ID"));
}
void SetVersion45212(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable(QStringLiteral("SD_A")).AddField(QStringLiteral("CODE"), st::String(30), "",
                                                                   QStringLiteral("Code"));
}
const TStepEntry EntriesA[] = {{"SetVersion45211", &SetVersion45211}, {"SetVersion45212", &SetVersion45212}};

void SetVersion45213(TdmMedicine &dm)
{
    TTableBuilder(dm)
        .CreateTable(QStringLiteral("SD_B"), QStringLiteral("B"))
        .AddField(QStringLiteral("SD_B_ID"), st::Integer, "R")
        .AddField(QStringLiteral("SD_A_ID"), st::Integer, "", QStringLiteral("A"))
        .Pk(QStringLiteral("SD_B_ID"))
        .Idx(QStringLiteral("idxSD_B_A"), QStringLiteral("SD_A_ID"))
        .Link(QStringLiteral("SD_A_ID"), QStringLiteral("SD_A"), daCascade, "", QStringLiteral("A"));
}
// A data step: the codes from the names, on whatever rows are there.
void SetVersion45214(TdmMedicine &dm)
{
    dm.ExecTableSQL(QStringLiteral("SD_A"), QStringLiteral("update SD_A set CODE = upper(NAME) where CODE is null"));
}
void VersionAfterExecute45214(TdmMedicine &dm, bool &)
{
    dm.StepAccess()->ExecSQL(QStringLiteral("insert SD_B(SD_B_ID, SD_A_ID) select SD_A_ID + 100, SD_A_ID from SD_A"));
}
const TStepEntry EntriesB[] = {{"SetVersion45213", &SetVersion45213},
                               {"SetVersion45214", &SetVersion45214},
                               {"VersionAfterExecute45214", &VersionAfterExecute45214}};

void SetVersion45215(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable(QStringLiteral("SD_B")).AddField(QStringLiteral("NOTE"), st::Memo, "",
                                                                   QStringLiteral("Note"));
}
void SetReleaseVersion1(TdmMedicine &dm)
{
    dm.StepAccess()->ExecSQL(QStringLiteral("create table SD_RELEASE(A int)"));
}
const TStepEntry EntriesC[] = {{"SetVersion45215", &SetVersion45215}, {"SetReleaseVersion1", &SetReleaseVersion1}};

// A test's own source above the others.
void SetVersion45216(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable(QStringLiteral("SD_B")).AddField(QStringLiteral("EXTRA"), st::Integer);
}
const TStepEntry EntriesD[] = {{"SetVersion45216", &SetVersion45216}};
void SetVersion45217(TdmMedicine &dm)
{
    TTableBuilder(dm).AlterTable(QStringLiteral("SD_B")).AddField(QStringLiteral("LATER"), st::Integer);
}
const TStepEntry EntriesE[] = {{"SetVersion45216", &SetVersion45216}, {"SetVersion45217", &SetVersion45217}};

const TStepTable TableA = StepTable("stepdb_a.cpp", EntriesA);
const TStepTable TableB = StepTable("stepdb_b.cpp", EntriesB);
const TStepTable TableC = StepTable("stepdb_c.cpp", EntriesC);
const TStepTable TableD = StepTable("stepdb_d.cpp", EntriesD);
const TStepTable TableE = StepTable("stepdb_e.cpp", EntriesE);
const TStepTable Empty = StepTable("stepdb_empty.cpp");

QList<const TStepTable *> tables() { return {&TableA, &Empty, &TableB, &TableC}; }

stepdb::TStepSnapshots &snapshots()
{
    static stepdb::TStepSnapshots s(tables(), QStringLiteral(ORV_STEPDB_FOLDER));
    return s;
}

// What a database holds that a run makes: its objects, each table's
// columns and rows (the values of the run's clock and new GUIDs left out),
// its indexes.
QStringList dump(TSqlServerStandin &db)
{
    auto s = db.Connect();
    QStringList out;
    const auto rows = [&s](const QString &sql) {
        const QList<TSqlResult> sets = s->Execute(sql).ResultSets();
        return sets.isEmpty() ? TSqlResult() : sets.last();
    };
    QStringList tables;
    for (const QVariantList &r : rows(QStringLiteral("select name, xtype from sysobjects where xtype in "
                                                     "('U','P','TR','V','FN','IF','TF') order by name"))
                                     .Rows) {
        out << r[0].toString() + QLatin1Char(' ') + r[1].toString().trimmed();
        if (r[1].toString().trimmed() == QLatin1String("U"))
            tables << r[0].toString();
    }
    for (const QVariantList &r :
         rows(QStringLiteral("select object_name(id), name from sysindexes where name is not null and id in "
                             "(select id from sysobjects where xtype = 'U') order by 1, 2"))
             .Rows)
        out << QStringLiteral("index ") + r[0].toString() + QLatin1Char('.') + r[1].toString();
    for (const QString &t : tables) {
        const TSqlResult r = rows(QStringLiteral("select * from [%1]").arg(t));
        QStringList columns;
        QList<int> kept;
        for (int c = 0; c < r.Columns.size(); ++c) {
            const TSqlColumn &col = r.Columns[c];
            columns << QStringLiteral("%1 %2(%3)%4")
                           .arg(col.Name, col.TypeName, QString::number(col.Length),
                                col.Nullable ? QString() : QStringLiteral(" not null"));
            if (!col.TypeName.contains(QLatin1String("date")) && col.TypeName != QLatin1String("uniqueidentifier") &&
                col.Name.compare(QLatin1String("KRN_GUID"), Qt::CaseInsensitive) != 0)
                kept << c;
        }
        out << t + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
        QStringList values;
        for (const QVariantList &row : r.Rows) {
            QStringList cells;
            for (int c : kept)
                cells << (row[c].isValid() ? row[c].toString() : QStringLiteral("NULL"));
            values << QStringLiteral("  ") + cells.join(u'|');
        }
        values.sort();
        out << values;
    }
    return out;
}

class StepDb : public stepdb::StepDatabase
{
protected:
    void SetUp() override
    {
        UseSnapshots(&snapshots());
        StepDatabase::SetUp();
    }
};

TEST(StepDbChain, SnapshotsAreKeptBeforeTheFirstStepOfEachSourceAndSharedThroughFiles)
{
    EXPECT_EQ(snapshots().Points(), QList<int>({0, 45210, 45212, 45214}));
    EXPECT_EQ(snapshots().StoredVersionAt(45213), 45213);
    // The step data module's form version 45201 stands below the steps.
    EXPECT_EQ(snapshots().StoredVersionAt(45209), 45201);
    EXPECT_EQ(snapshots().StoredVersionAt(45200), 0);
    EXPECT_EQ(stepdb::TStepsUpTo::DatabaseNumber("structAfterExecute45214_2"), 45214);
    EXPECT_EQ(stepdb::TStepsUpTo::DatabaseNumber("ReleaseVersionAfterExecute3"), -1);

    int point = -1;
    ASSERT_TRUE(snapshots().Nearest(45214, point));
    EXPECT_EQ(point, 45214);
    for (int p : snapshots().Points()) {
        EXPECT_TRUE(QFileInfo::exists(snapshots().FileAt(p))) << p;
        EXPECT_EQ(QFileInfo(snapshots().FileAt(p)).path(), snapshots().Folder());
    }
    ASSERT_TRUE(snapshots().Nearest(45213, point));
    EXPECT_EQ(point, 45212);
    // Above the version when no step lies between.
    ASSERT_TRUE(snapshots().Nearest(45209, point));
    EXPECT_EQ(point, 45210);

    // Another process (another set of the same tables) reads the files and
    // runs nothing.
    stepdb::TStepSnapshots other(tables(), QStringLiteral(ORV_STEPDB_FOLDER));
    EXPECT_EQ(other.Signature(), snapshots().Signature());
    const int runs = stepdb::ChainRunCount();
    auto db = other.Nearest(45214, point);
    EXPECT_EQ(point, 45214);
    EXPECT_EQ(stepdb::ChainRunCount(), runs);
    EXPECT_EQ(other.BuildSeconds, 0);
    EXPECT_EQ(test_support::Value(*db, QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'")).toInt(),
              45214);
    // Other tables, other snapshots where their steps differ: a set with a
    // source above the others shares theirs and makes only the one before
    // its own steps, when it is asked for.
    stepdb::TStepSnapshots fewer({&TableA}, QStringLiteral(ORV_STEPDB_FOLDER));
    EXPECT_NE(fewer.Signature(), other.Signature());
    EXPECT_EQ(fewer.Points(), QList<int>({0, 45210}));
    EXPECT_EQ(fewer.FileAt(45210), other.FileAt(45210));
    stepdb::TStepSnapshots more({&TableA, &Empty, &TableB, &TableC, &TableD}, QStringLiteral(ORV_STEPDB_FOLDER));
    EXPECT_EQ(more.FileAt(45214), other.FileAt(45214));
    EXPECT_NE(more.FileAt(45215), QString());
    QFile::remove(more.FileAt(45215)); // made by an earlier run of this test
    const int before = stepdb::ChainRunCount();
    more.Nearest(45214, point);
    EXPECT_EQ(more.Made, 0);
    EXPECT_FALSE(QFileInfo::exists(more.FileAt(45215)));
    db = more.Nearest(45216, point);
    EXPECT_EQ(point, 45215);
    EXPECT_EQ(stepdb::ChainRunCount(), before + 1);
    EXPECT_EQ(more.Made, 1);
    EXPECT_EQ(test_support::Value(*db, QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'")).toInt(),
              45215);
    EXPECT_FALSE(test_support::Value(*db, QStringLiteral("select col_length('SD_B', 'NOTE')")).isNull());
}

// A version between two snapshots: its database made once, by the first
// process that asks, kept in a file of its own beside the snapshots and
// read back by the others; at a snapshot's version the snapshot itself.
TEST(StepDbChain, AVersionBetweenSnapshotsIsMadeOnceAndSharedThroughItsFile)
{
    // A source of this test's own above the others (45215 is the snapshot
    // before it).
    const QList<const TStepTable *> own = {&TableA, &Empty, &TableB, &TableC, &TableE};
    stepdb::TStepSnapshots first(own, QStringLiteral(ORV_STEPDB_FOLDER));
    for (int v : {45216, 45217})
        QFile::remove(first.FileAtVersion(v)); // made by an earlier run of this test
    int point = -1;
    ASSERT_TRUE(first.Nearest(45217, point));
    EXPECT_EQ(point, 45215);
    const auto version = [](TSqlServerStandin &db) {
        return test_support::Value(db, QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'")).toInt();
    };
    const int runs = stepdb::ChainRunCount();
    EXPECT_EQ(version(*first.At(45216)), 45216);
    EXPECT_EQ(stepdb::ChainRunCount(), runs + 1);
    EXPECT_TRUE(QFileInfo::exists(first.FileAtVersion(45216)));
    EXPECT_EQ(QFileInfo(first.FileAtVersion(45216)).path(), first.Folder());

    stepdb::TStepSnapshots other(own, QStringLiteral(ORV_STEPDB_FOLDER));
    EXPECT_EQ(version(*other.At(45216)), 45216);
    EXPECT_EQ(stepdb::ChainRunCount(), runs + 1);
    // At a snapshot: the snapshot, no file of its own written.  (Another
    // list of sources, whose snapshots lie elsewhere, may keep a file of
    // that version: the file is left as it was.)
    const auto stateOf = [](const QString &file) {
        const QFileInfo info(file);
        return info.exists() ? info.lastModified().toString(Qt::ISODateWithMs) + QString::number(info.size())
                             : QString();
    };
    const QString before = stateOf(other.FileAtVersion(45215));
    EXPECT_EQ(version(*other.At(45215)), 45215);
    EXPECT_EQ(stepdb::ChainRunCount(), runs + 1);
    EXPECT_EQ(stateOf(other.FileAtVersion(45215)), before);
    // Above it: one run more, from the one below.
    const auto db = other.At(45217);
    EXPECT_EQ(version(*db), 45217);
    EXPECT_EQ(stepdb::ChainRunCount(), runs + 2);
    EXPECT_FALSE(test_support::Value(*db, QStringLiteral("select col_length('SD_B', 'EXTRA')")).isNull());
    EXPECT_FALSE(test_support::Value(*db, QStringLiteral("select col_length('SD_B', 'LATER')")).isNull());
}

// At a snapshot, between two and after the last one, the database is the
// one a straight run from a new database makes (in one folder, from version
// to version, without snapshots).
TEST_F(StepDb, TheDatabaseAtAVersionIsTheOneAStraightRunMakes)
{
    QTemporaryDir straight;
    for (int version : {0, 45212, 45213, 45215}) {
        SCOPED_TRACE(version);
        OpenAt(version);
        EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), version == 0 ? clinicalbase::BaseVersion : version);
        // The release steps are not the chain's before its end.
        EXPECT_EQ(test_support::Value(access, QStringLiteral("select object_id('SD_RELEASE')")), QVariant());
        const QStringList fromSnapshot = dump(*db);
        EXPECT_EQ(fromSnapshot.contains(QStringLiteral("SD_B U")), version >= 45213);
        EXPECT_EQ(fromSnapshot.contains(QStringLiteral("index SD_B.idxSD_B_A")), version >= 45213);
        EXPECT_TRUE(fromSnapshot.contains(QStringLiteral("VERSION U")));

        const stepdb::TChainRun run = stepdb::RunChain(straight.path(), tables(), version);
        ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
        auto other = TSqlServerStandin::OpenCopy(QDir(straight.path()).filePath(QStringLiteral("VARNODEX.standin")));
        const QStringList fromStraightRun = dump(*other);
        EXPECT_EQ(fromSnapshot.join(u'\n').toStdString(), fromStraightRun.join(u'\n').toStdString());
    }
}

TEST_F(StepDb, OneStepRunsByItselfOnTheRowsATestPutsIn)
{
    OpenBefore(45214);
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 45213);
    access.ExecSQL(QStringLiteral("insert SD_A(SD_A_ID, NAME) values(1, 'one') insert SD_A(SD_A_ID, NAME, CODE) "
                                  "values(2, 'two', 'kept')"));
    const qsizetype from = db->Journal().size();
    const stepdb::TChainRun run = RunTo(45214);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Module: DATABASE, DBVersion: 45214"))) << run.Log.toStdString();
    EXPECT_FALSE(run.Log.contains(QStringLiteral("DBVersion: 45215"))) << run.Log.toStdString();
    EXPECT_EQ(StoredVersion(QStringLiteral("DATABASE")), 45214);
    EXPECT_EQ(test_support::RowsText(access, QStringLiteral("select SD_A_ID, CODE from SD_A order by 1")),
              QStringLiteral("1|ONE;2|kept"));
    EXPECT_EQ(test_support::Column(access, QStringLiteral("select SD_B_ID from SD_B order by 1")),
              QStringList({"101", "102"}));
    // The step's statement went through the stand-in's journal of the file.
    int updates = 0;
    const QList<TSqlJournalEntry> journal = db->Journal();
    for (qsizetype i = from; i < journal.size(); ++i)
        updates += journal[i].Statement.contains(QStringLiteral("update SD_A set CODE")) ? 1 : 0;
    EXPECT_EQ(updates, 1);
    // The folder is the database's, with what the run wrote there.
    EXPECT_TRUE(QFileInfo::exists(DatabaseFolder() + QStringLiteral("/UpgradeLog.txt")));
    EXPECT_TRUE(DatabaseFolderText().endsWith(QLatin1Char('\\')));
}

// A version of module DATABASE that a data module declares as a component
// (as the form-declared versions are) stops at the limit like the steps.
class TdmDeclaredVersion : public TDataModule
{
public:
    explicit TdmDeclaredVersion(QObject *owner = nullptr) : TDataModule(owner)
    {
        auto *v = new TDBVersion(this);
        v->ModuleName = QStringLiteral("DATABASE");
        v->Version = 45250;
        auto *t = new TTableStruct(this);
        t->TableName = QStringLiteral("SD_DECLARED");
        t->UpgradeAction = uaCreate;
        TFieldItem *f = t->Fields->Add();
        f->FieldName = QStringLiteral("SD_DECLARED_ID");
        f->DataType = dtInteger;
        f->Options = {foRequired};
        TIndexItem *pk = t->Indexes->Add();
        pk->Name = QStringLiteral("PRIMARY KEY");
        pk->IndexFields = QStringLiteral("SD_DECLARED_ID");
        pk->Options = {idxPrimary, idxUnique, idxClastered};
        t->SetDBVersion(v);
    }
};

TEST(StepDbChain, VersionsADataModuleDeclaresStopAtTheLimitToo)
{
    std::unique_ptr<TdmDeclaredVersion> declared(CreateDataModule<TdmDeclaredVersion>());
    // From the kernel and module setups alone (the snapshot holds back the
    // declared version as the chain does).
    QTemporaryDir folder;
    int point = -1;
    snapshots().Nearest(0, point)->CopyToFile(stepdb::DatabaseFileOf(folder.path()));
    const auto version = [&folder] {
        auto db = TSqlServerStandin::OpenCopy(stepdb::DatabaseFileOf(folder.path()));
        return test_support::Value(*db, QStringLiteral("select VERSION from VERSION where MODULE = 'DATABASE'"))
                   .toString() +
               (test_support::Value(*db, QStringLiteral("select object_id('SD_DECLARED')")).isNull()
                    ? QStringLiteral(" without")
                    : QStringLiteral(" with"));
    };
    stepdb::TChainRun run = stepdb::RunChain(folder.path(), tables(), 45215);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_EQ(version(), QStringLiteral("45215 without"));
    // The version has its number again after the run.
    ASSERT_EQ(declared->findChildren<TDBVersion *>().size(), 1);
    EXPECT_EQ(declared->findChildren<TDBVersion *>().first()->Version, 45250);
    run = stepdb::RunChain(folder.path(), tables(), 45250);
    ASSERT_TRUE(run.Ok) << run.Error.toStdString() << run.Log.toStdString();
    EXPECT_EQ(version(), QStringLiteral("45250 with")) << run.Log.toStdString();
}

} // namespace test_stepdb_cpp
