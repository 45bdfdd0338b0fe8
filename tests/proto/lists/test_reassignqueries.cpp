// The document name reassignment cache over REASSIGN_QUERIES on the
// stand-in: matching names trimmed and in any case, remembered misses,
// refreshing by key and by row, and refused replacement names.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/lists/reassignqueries.h"

#include "tests/support/kernel_db.h"

#include <gtest/gtest.h>

namespace test_reassignqueries_cpp {

// Creates a small table of reassignments for each test, points a fresh cache at the fixture's
// access and asks it for names, keys and rows. The tests change the table by direct SQL behind the
// cache, so an answer shows whether it came from memory or from a new query. The statement journal
// gives a second proof: mark() takes a position and lookups() counts the table's queries after it.
// Steps within a test build on each other, because the cache keeps its rows and misses between
// calls.
class Reassign : public kernel_db::StandinAccessTest
{
protected:
    Reassign() : StandinAccessTest(QStringLiteral("reassign"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        access.ExecSQL("create table REASSIGN_QUERIES(REASSIGN_QUERIES_ID int not null primary key, "
                       "FILE_NAME varchar(255), CLASS_NAME varchar(255), REASSIGN_NAME varchar(255))");
        // Stored with blanks around the name, so a match for 'doc.INI' needs trimming on the
        // table's side too.
        access.ExecSQL("insert REASSIGN_QUERIES values(1, '  Doc.ini ', 'TfMain', 'Site.ini')");
        access.ExecSQL("insert REASSIGN_QUERIES values(2, 'list.ini', 'TfOther', 'Other list.ini')");
        // Rows 3 and 4 hold replacement names that must be refused: one climbs up with '..', the
        // other has a drive prefix.
        access.ExecSQL("insert REASSIGN_QUERIES values(3, 'bad.ini', 'TfMain', '..\\evil.ini')");
        access.ExecSQL("insert REASSIGN_QUERIES values(4, 'abs.ini', 'TfMain', 'C:evil.ini')");
        cache.Access = &access;
    }
    // Queries of the table since a mark.
    int lookups(qsizetype from) { return journalCount(QStringLiteral("from REASSIGN_QUERIES"), from); }
    // Gives the refusal as text so that the wording can be compared; a normal return gives a
    // marker that matches no expected message.
    QString error(const QString &name, const QString &cls)
    {
        try {
            cache.ReassignedName(name, cls);
        } catch (const EDBKernelError &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }
    TReassignQueriesCache cache;
};

TEST_F(Reassign, NamesMatchTrimmedInAnyCaseAndMissesAreRemembered)
{
    // A pair without a row returns the asked name: 'doc.ini' and TfOther both occur in the table,
    // but not together.
    const struct {
        const char *name, *cls, *result;
    } cases[] = {
        {"doc.INI", "tfmain", "Site.ini"},
        {" Doc.ini  ", " TFMAIN ", "Site.ini"},
        {"list.ini", "TfOther", "Other list.ini"},
        {"doc.ini", "TfOther", "doc.ini"},
        {"list.ini", "TfMain", "list.ini"},
        {"", "TfMain", ""},
        {"doc.ini", "", "doc.ini"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cache.ReassignedName(QString::fromUtf8(c.name), QString::fromUtf8(c.cls)), QString::fromUtf8(c.result))
            << c.name << " / " << c.cls;
    // Three hits load only two rows, since both spellings of doc.ini with TfMain find row 1.
    EXPECT_EQ(cache.Rows()->RecordCount(), 2);
    EXPECT_TRUE(cache.Misses().contains(QStringLiteral("DOC.INI:TFOTHER")));

    // A new miss costs one query however often it is asked; asked again,
    // hits and misses alike cost none.
    qsizetype from = mark();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.ReassignedName(QStringLiteral("new.ini"), QStringLiteral("TfMain")), QStringLiteral("new.ini"));
    EXPECT_EQ(lookups(from), 1);
    from = mark();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.ReassignedName(QStringLiteral("DOC.INI"), QStringLiteral("TfMain")), QStringLiteral("Site.ini"));
        EXPECT_EQ(cache.ReassignedName(QStringLiteral("doc.ini"), QStringLiteral("TfOther")), QStringLiteral("doc.ini"));
    }
    EXPECT_EQ(lookups(from), 0);

    // A mapping added for a missed pair shows once the miss is forgotten.
    access.ExecSQL("insert REASSIGN_QUERIES values(5, 'doc.ini', 'TfOther', 'Mine.ini')");
    // The row exists by now, but the remembered miss still answers.
    EXPECT_EQ(cache.ReassignedName(QStringLiteral("doc.ini"), QStringLiteral("TfOther")), QStringLiteral("doc.ini"));
    cache.ForgetReassignMiss(QStringLiteral("doc.ini:tfother"));
    EXPECT_EQ(cache.ReassignedName(QStringLiteral("doc.ini"), QStringLiteral("TfOther")), QStringLiteral("Mine.ini"));
}

TEST_F(Reassign, RefreshByKeyAndByRow)
{
    EXPECT_EQ(cache.ReassignedName(QStringLiteral("doc.ini"), QStringLiteral("TfMain")), QStringLiteral("Site.ini"));
    access.ExecSQL("update REASSIGN_QUERIES set REASSIGN_NAME = 'Site2.ini' where REASSIGN_QUERIES_ID = 1");
    EXPECT_EQ(cache.ReassignedName(QStringLiteral("doc.ini"), QStringLiteral("TfMain")), QStringLiteral("Site.ini"));

    // Keys that do not split, or pairs not cached, ask nothing.
    qsizetype from = mark();
    // No colon, an empty name, an empty class, and a well-formed pair this test has not asked for.
    for (const char *key : {"DOC.INI", ":TFMAIN", "DOC.INI:", "LIST.INI:TFOTHER"})
        cache.RefreshReassignKey(QLatin1String(key));
    EXPECT_EQ(lookups(from), 0);
    cache.RefreshReassignKey(QStringLiteral("doc.ini:tfmain"));
    EXPECT_EQ(cache.ReassignedName(QStringLiteral("doc.ini"), QStringLiteral("TfMain")), QStringLiteral("Site2.ini"));

    // A row read by id comes in; a row gone from the table leaves.
    cache.RefreshReassignRow(2);
    // Row 1 came in by name above and row 2 by its id.
    EXPECT_EQ(cache.Rows()->RecordCount(), 2);
    access.ExecSQL("delete REASSIGN_QUERIES where REASSIGN_QUERIES_ID = 1");
    cache.RefreshReassignRow(1);
    EXPECT_EQ(cache.Rows()->RecordCount(), 1);
    // Id 99 is in neither the table nor the cache, so the count stays.
    cache.RefreshReassignRow(99);
    EXPECT_EQ(cache.Rows()->RecordCount(), 1);
    EXPECT_EQ(cache.ReassignedName(QStringLiteral("doc.ini"), QStringLiteral("TfMain")), QStringLiteral("doc.ini"));
}

TEST_F(Reassign, ReplacementsThatLeaveTheFolderAreRefused)
{
    EXPECT_EQ(error(QStringLiteral("bad.ini"), QStringLiteral("TfMain")),
              QStringLiteral("Document name refused: ..\\evil.ini"));
    EXPECT_EQ(error(QStringLiteral("abs.ini"), QStringLiteral("TfMain")),
              QStringLiteral("Document name refused: C:evil.ini"));
    // Two dots are refused even inside a name, as in 'x..y'.
    for (const char *name : {"a/b.ini", "a\\b.ini", "..", "x..y", " "})
        EXPECT_THROW(CheckDocumentName(QLatin1String(name)), EDBKernelError) << name;
    // Needs no assertion: an exception here fails the test by itself.
    CheckDocumentName(QStringLiteral("Plain name.ini"));
}

} // namespace test_reassignqueries_cpp
