/*
 * Checks that a file is replaced whole or stays as it was, first with TReplaceFile alone and then
 * through exporters that fail part of the way. The writer is opened, filled and committed;
 * whatever ends without a commit must leave the earlier content and no extra file. The export test
 * writes a good file first, puts a bad value into the last record and expects the second run to
 * throw with the good bytes still in place.
 */
#include "orv_lib/rgen_lib/export/replacefile.h"

#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/rgen_lib/export/dbaseexport.h"
#include "orv_lib/rgen_lib/export/directexport.h"

#include "tests/rgen_lib/export/export_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace test_replacefile_cpp {

QStringList filesIn(const QTemporaryDir &dir) { return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

TEST(ReplaceFile, WholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t.txt"));
    {
        TReplaceFile f(target);
        ASSERT_TRUE(f.open());
        f.write("new", 3);
        EXPECT_FALSE(QFile::exists(target)); // nothing at the target before the commit
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(export_fixture::readFile(target), "new");
    // Group read is part of the set so that it differs from plain owner access: the replacement
    // has to take over the permissions of the file it replaces.
    const QFileDevice::Permissions kept = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(target, kept));
    {
        TReplaceFile f(target);
        ASSERT_TRUE(f.open());
        f.write("longer text", 11);
        // Written data can be revisited before the commit. Only the first letter is overwritten;
        // the other ten bytes stay.
        ASSERT_TRUE(f.seek(0));
        f.write("L", 1);
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(export_fixture::readFile(target), "Longer text");
    // The User flags describe whoever runs the test, so they are masked out and only owner, group
    // and other are compared.
    EXPECT_EQ(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), kept);
    // Two ways to give up, an explicit cancel and a writer destroyed without a commit; both must
    // drop "half".
    for (const bool cancel : {true, false}) {
        TReplaceFile f(target);
        ASSERT_TRUE(f.open());
        f.write("half", 4);
        if (cancel)
            f.cancelWriting(); // else the writer just goes
    }
    EXPECT_EQ(export_fixture::readFile(target), "Longer text");
    EXPECT_EQ(filesIn(dir), QStringList{"t.txt"});
    // A file kept from writing stays (its owner may write it all the same
    // when it is the super-user).
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner));
    EXPECT_EQ(TReplaceFile(target).open(), QFileInfo(target).isWritable());
    ASSERT_TRUE(QFile::setPermissions(target, kept));
    // A folder in the way, or no folder at all.
    EXPECT_FALSE(TReplaceFile(dir.path()).open());
    EXPECT_FALSE(TReplaceFile(dir.filePath(QStringLiteral("none/x.txt"))).open());
}

// A value the file cannot take stops an export on its second record: a
// date no calendar has, a number wider than its dBase field (19 places).
TEST(ReplaceFile, FailedExportLeavesTheEarlierFile)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("DAY"), ftDate);
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds.CreateDataSet();
    ds.AppendRecord({1, 45000.0, 2.5});
    ds.AppendRecord({2, 45001.0, 3.5});
    struct Case {
        const char *file;
        std::function<std::unique_ptr<TCustomExporter>()> make;
        const char *field;
        // Set through SetAsFloat for dates as well: as a day number, 1e9 lies more than two
        // million years ahead.
        double bad;
    };
    const Case cases[] = {{"t.txt", CreateTextDirectExport, "DAY", 1e9},
                          {"t.dbf", CreateDBaseExporter4, "DAY", 1e9},
                          {"t.dbf", CreateDBaseExporter4, "PRICE", 1e14}};
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        // Builds a new exporter on each call, so the failing run inherits nothing from the good
        // one.
        const auto run = [&] {
            std::unique_ptr<TCustomExporter> e = c.make();
            e->DataSet = &ds;
            e->FileName = file;
            e->WriteData();
        };
        run();
        const QByteArray good = export_fixture::readFile(file);
        // Two empty files would also compare equal below and prove nothing.
        ASSERT_FALSE(good.isEmpty()) << c.file;
        TField *field = ds.FieldByName(QString::fromLatin1(c.field));
        // The bad value goes into the second of two records, so the first has gone through by the
        // time the export fails.
        ds.Last();
        const double kept = field->AsFloat();
        ds.Edit();
        field->SetAsFloat(c.bad);
        ds.Post();
        EXPECT_THROW(run(), std::exception) << c.file << " " << c.field;
        EXPECT_EQ(export_fixture::readFile(file), good) << c.file;
        EXPECT_EQ(filesIn(dir), QStringList{QString::fromLatin1(c.file)});
        // The data set is shared by the cases, so the old value goes back. This counts on the
        // cursor being on the last record again after the failed run; otherwise the first record
        // would be overwritten.
        ds.Edit();
        field->SetAsFloat(kept);
        ds.Post();
    }
}

} // namespace test_replacefile_cpp
