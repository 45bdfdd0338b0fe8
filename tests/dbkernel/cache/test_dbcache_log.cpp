// Saving the changes of a cache: the change log, the statements, the
// transaction, audit stamps, extension rows, and failed saves that keep
// every pending change for a retry.
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/request/requestservices.h"

#include "tests/dbkernel/cachelog_fixture.h"

namespace test_dbcache_log_cpp {

// Changes records through a TDBCache and compares three views of the result: the log inside the
// cache, the statements written, and the rows the database then holds. Without cached updates,
// Post and Delete write at once and leave the log empty; with them, changes gather until
// ApplyUpdates, and ResetLoggedKeys clears the log afterwards. Statements are checked through a
// pair of calls: mark() takes a position and writes(from) returns what was written since, so the
// mark has to be taken before the action under test. The helpers name and rows query the database
// rather than the cache, which lets a test tell a pending change from a saved one.
class Save : public cachelog_fixture::SaveDb
{
protected:
    void SetUp() override
    {
        // The order matters: the metadata is loaded last, once the schema is in place. The user
        // number set here is the 7 that inserted records are later expected to carry.
        SaveDb::SetUp();
        clientsSchema();
        access.UserID = 7;
        access.LoadMetadata();
    }
    QString name(int key) { return value(QStringLiteral("select NAME from CLIENTS where CLIENTS_ID = %1").arg(key)).toString(); }
    // The argument is appended to the query as it stands, so it may carry a condition: "CLIENTS
    // where CLIENTS_ID = 2" counts that one client.
    int rows(const QString &table) { return value("select count(*) from " + table).toInt(); }
};

TEST_F(Save, NonCachedEditInsertDeleteAreWrittenAtOnceAsTheirStatements)
{
    cache = tableCache("CLIENTS");
    ASSERT_TRUE(cache->HasLog());
    ASSERT_TRUE(locate(cache, 1));
    qsizetype from = mark();
    cache->Edit();
    // The log record is made by Edit itself, before a field has changed.
    EXPECT_EQ(cache->GetLogRecordCount(), 1);
    EXPECT_EQ(cache->UpdateKindOf(), ukModify);
    cache->FieldByName("NAME")->SetAsString("Anna");
    TStringList changed;
    // Only the caller's own change is listed; the modification date that the update also sets is
    // not.
    cache->GetChangedFields(changed);
    EXPECT_EQ(changed.ToStringList(), QStringList{"NAME"});
    cache->Post();
    // The column, the stamped modification date and the key from before;
    // the values go as parameters of the command.
    EXPECT_EQ(writes(from), QStringList{"update CLIENTS set \r\nNAME = ?\r\n,KRN_MODIFY_DATE = ?\r\nwhere CLIENTS_ID = ?"});
    EXPECT_EQ(name(1), "Anna");
    EXPECT_FALSE(value("select KRN_MODIFY_DATE from CLIENTS where CLIENTS_ID = 1").isNull());
    EXPECT_EQ(cache->GetLogRecordCount(), 0);
    EXPECT_FALSE(cache->HasPendingChanges());

    // An edit that changes nothing writes nothing.
    from = mark();
    cache->Edit();
    cache->Post();
    // No modification date is stamped either, since that alone would have produced an update.
    EXPECT_TRUE(writes(from).isEmpty());

    // Insert: Boolean columns start False, the creating user is stamped.
    from = mark();
    cache->Append();
    EXPECT_EQ(cache->UpdateKindOf(), ukInsert);
    EXPECT_FALSE(cache->FieldByName("ACTIVE")->AsBoolean());
    // The stamp is in the record as soon as Append returns, before Post.
    EXPECT_EQ(cache->FieldByName("KRN_CREATE_USER_ID")->AsInteger(), 7);
    cache->FieldByName("CLIENTS_ID")->SetAsInteger(3);
    cache->FieldByName("NAME")->SetAsString("Cy");
    cache->Post();
    ASSERT_EQ(writes(from).size(), 1);
    EXPECT_TRUE(writes(from)[0].startsWith("insert into CLIENTS\r\n(")) << writes(from)[0].toStdString();
    EXPECT_EQ(name(3), "Cy");
    EXPECT_EQ(value("select KRN_CREATE_USER_ID from CLIENTS where CLIENTS_ID = 3").toInt(), 7);

    from = mark();
    ASSERT_TRUE(locate(cache, 2));
    cache->Delete();
    EXPECT_EQ(writes(from), QStringList{"delete from CLIENTS\r\nwhere CLIENTS_ID=?"});
    EXPECT_EQ(rows("CLIENTS where CLIENTS_ID = 2"), 0);
    // Two clients at the start, one added and one deleted.
    EXPECT_EQ(cache->RecordCount(), 2);
}

TEST_F(Save, CachedChangesWaitForApplyAndRunInLogOrderInOneTransaction)
{
    cache = tableCache("CLIENTS", true);
    cache->Append();
    cache->FieldByName("CLIENTS_ID")->SetAsInteger(3);
    cache->Post();
    cache->Append();
    cache->FieldByName("CLIENTS_ID")->SetAsInteger(4);
    cache->Post();
    ASSERT_TRUE(locate(cache, 1));
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anna");
    cache->Post();
    // Editing a logged record again keeps its first before-image.
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anne");
    cache->Post();
    ASSERT_TRUE(locate(cache, 2));
    cache->Delete();
    EXPECT_EQ(cache->GetLogRecordCount(), 4);
    QList<int> ids;
    // The log is itself a data set and is walked in the order the changes were made.
    for (cache->LogData()->First(); !cache->LogData()->Eof(); cache->LogData()->Next())
        ids << cache->LogData()->FieldByName("UPDATE_ID")->AsInteger();
    // Inserts carry negative numbers, the edit a positive one and the delete zero. The edit is the
    // third change logged, hence 3, and the second edit of client 1 adds no entry of its own.
    EXPECT_EQ(ids, QList<int>({-1, -2, 3, 0}));
    // The second insertion is dropped with its record.
    ASSERT_TRUE(locate(cache, 4));
    cache->Delete();
    EXPECT_EQ(cache->GetLogRecordCount(), 3);
    // Nothing has been sent yet, so the database still holds the two original clients.
    EXPECT_EQ(rows("CLIENTS"), 2);

    const qsizetype from = mark();
    int started = 0, committing = 0;
    // Both handlers only count. One start and one commit for three statements show that they share
    // a single transaction.
    cache->OnTransactionStarted = [&](TDataSet *) { ++started; };
    cache->OnBeforeCommit = [&](TDataSet *) { ++committing; };
    cache->ApplyUpdates();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(committing, 1);
    const QStringList w = writes(from);
    ASSERT_EQ(w.size(), 3);
    EXPECT_TRUE(w[0].startsWith("insert into CLIENTS"));
    EXPECT_TRUE(w[1].startsWith("update CLIENTS"));
    EXPECT_TRUE(w[2].startsWith("delete from CLIENTS"));
    EXPECT_EQ(name(1), "Anne");
    // One client inserted and one deleted leave the count at 2, so the count alone would not prove
    // the save; the statements above do.
    EXPECT_EQ(rows("CLIENTS"), 2);
    // The log stays until the saved keys are reset.
    EXPECT_EQ(cache->GetLogRecordCount(), 3);
    cache->ResetLoggedKeys();
    EXPECT_EQ(cache->GetLogRecordCount(), 0);
    ASSERT_TRUE(locate(cache, 1));
    // The reset also clears the record's own mark, which would otherwise tie it to a log entry
    // that is gone.
    EXPECT_TRUE(cache->FieldByName("UPDATE_ID")->IsNull());
}

TEST_F(Save, CancelOfACachedEditOrInsertRemovesItsLogRecord)
{
    cache = tableCache("CLIENTS", true);
    ASSERT_TRUE(locate(cache, 1));
    cache->Edit();
    EXPECT_EQ(cache->GetLogRecordCount(), 1);
    cache->Cancel();
    EXPECT_EQ(cache->GetLogRecordCount(), 0);
    cache->Append();
    EXPECT_EQ(cache->GetLogRecordCount(), 1);
    cache->Cancel();
    // A cancelled insert leaves no trace in the log, just like a cancelled edit.
    EXPECT_EQ(cache->GetLogRecordCount(), 0);
    // Closing frees the log.
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("x");
    cache->Post();
    // The posted edit keeps the log alive up to this point, so the null pointer below is the work
    // of Close. The edit was never applied and is dropped with the log.
    ASSERT_NE(cache->LogData(), nullptr);
    cache->Close();
    EXPECT_EQ(cache->LogData(), nullptr);
    EXPECT_EQ(cache->LogCounter, 0);
}

TEST_F(Save, FailedSaveRollsBackAndKeepsEveryPendingChangeForARetry)
{
    cache = tableCache("CLIENTS", true);
    ASSERT_TRUE(locate(cache, 1));
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anna");
    cache->Post();
    cache->Append();
    cache->FieldByName("CLIENTS_ID")->SetAsInteger(3);
    cache->FieldByName("NAME")->SetAsString("Cy");
    cache->Post();
    ASSERT_TRUE(locate(cache, 2));
    cache->Delete();

    // The last statement fails: the two before it are rolled back.
    db->InjectError(547, 1, "delete from CLIENTS");
    QString reported;
    cache->OnApplyError = [&](TDBCache *, const std::exception &e) { reported = QString::fromUtf8(e.what()); };
    EXPECT_ANY_THROW(cache->ApplyUpdates());
    EXPECT_FALSE(reported.isEmpty());
    // The failed cache is kept at class level, not in the object, and a later successful save sets
    // it back to null.
    EXPECT_EQ(TDBCache::FailedCache(), cache);
    EXPECT_EQ(name(1), "Ann");
    // Client 3 is gone again and client 2 is still there. A count of 3 would mean that the insert
    // had survived the rollback.
    EXPECT_EQ(rows("CLIENTS"), 2);
    EXPECT_EQ(cache->GetLogRecordCount(), 3);
    EXPECT_TRUE(cache->HasPendingChanges());
    ASSERT_TRUE(locate(cache, 1));
    // The cache keeps the new name while the database is back at the old one; the retry depends on
    // this difference.
    EXPECT_EQ(cache->FieldByName("NAME")->AsString(), "Anna");

    // The retry writes everything.
    cache->ApplyUpdates();
    EXPECT_EQ(name(1), "Anna");
    EXPECT_EQ(name(3), "Cy");
    EXPECT_EQ(rows("CLIENTS where CLIENTS_ID = 2"), 0);
    EXPECT_EQ(TDBCache::FailedCache(), nullptr);
}

TEST_F(Save, FailedNonCachedPostKeepsTheEditAndFailedDeleteKeepsTheRecord)
{
    cache = tableCache("CLIENTS");
    ASSERT_TRUE(locate(cache, 1));
    cache->Edit();
    cache->FieldByName("NAME")->SetAsString("Anna");
    db->InjectError(2627, 1, "update CLIENTS");
    EXPECT_ANY_THROW(cache->Post());
    // The record is still being edited after the failure, so Post can simply be called again
    // without another Edit or retyping the value.
    EXPECT_EQ(cache->State(), dsEdit);
    EXPECT_EQ(cache->FieldByName("NAME")->AsString(), "Anna");
    EXPECT_EQ(name(1), "Ann");
    cache->Post();
    EXPECT_EQ(name(1), "Anna");
    EXPECT_EQ(cache->State(), dsBrowse);

    db->InjectError(547, 1, "delete from CLIENTS");
    EXPECT_ANY_THROW(cache->Delete());
    EXPECT_EQ(cache->RecordCount(), 2);
    // The failed delete takes its log entry back. Without cached updates a leftover entry would
    // make the next change be refused.
    EXPECT_EQ(cache->GetLogRecordCount(), 0);
    EXPECT_EQ(rows("CLIENTS"), 2);
    // No new search is needed: the record is still the current one after the failure.
    cache->Delete();
    EXPECT_EQ(rows("CLIENTS"), 1);
}

TEST_F(Save, SecondChangeWhileTheFirstIsUnsavedIsRefusedWithoutCachedUpdates)
{
    cache = tableCache("CLIENTS");
    ASSERT_TRUE(locate(cache, 1));
    cache->Edit();
    try {
        // The open edit already holds the one log entry allowed here, so a direct request for a
        // second must throw.
        cache->CreateLogRecord(ukDelete);
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL();
    } catch (const EDBKernelCriticalError &e) {
        EXPECT_EQ(e.Message(), "DBCache error: create log failed (log already contains record).");
    }
    // The refusal leaves the first entry untouched, and the edit can still be cancelled normally.
    EXPECT_EQ(cache->GetLogRecordCount(), 1);
    cache->Cancel();
    EXPECT_EQ(cache->GetLogRecordCount(), 0);
}

TEST_F(Save, ExtensionRowsAreInsertedUpdatedAndDeletedWithTheirBaseRecord)
{
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CLIENTS", "C")->SetUpdates(true);
    // The outer join is needed because client 2 has no extension row yet; an inner join would
    // leave it out of the cache and the search below would fail.
    metafixture::AddFrom(r, "CLIENTS_EXT", "E", "C")->SetJoinOperator("LEFT OUTER JOIN");
    metafixture::AddColumn(r, "CLIENTS_ID", "C");
    metafixture::AddColumn(r, "NAME", "C");
    metafixture::AddColumn(r, "NOTE", "E");
    cache = new TDBCache(&owner);
    cache->SetRequest(r);
    cache->Open();
    ASSERT_TRUE(r->HasExtensions);

    // Client 2 gets its first extension row: the link and a new key.
    ASSERT_TRUE(locate(cache, 2));
    qsizetype from = mark();
    cache->Edit();
    cache->FieldByName("NOTE")->SetAsString("second");
    cache->Post();
    QStringList w = writes(from);
    // Only an extension column changed, so the base table gets no statement at all, not even for
    // its modification date.
    ASSERT_EQ(w.size(), 1);
    EXPECT_EQ(w[0], "insert into CLIENTS_EXT\r\n(EXT_ID, CLIENTS_ID, NOTE)\r\nvalues('5001', 2, ?)");
    EXPECT_EQ(value("select NOTE from CLIENTS_EXT where CLIENTS_ID = 2").toString(), "second");

    // Client 1's row exists: updated through the link.
    ASSERT_TRUE(locate(cache, 1));
    from = mark();
    cache->Edit();
    cache->FieldByName("NOTE")->SetAsString("changed");
    cache->FieldByName("NAME")->SetAsString("Anna");
    cache->Post();
    w = writes(from);
    ASSERT_EQ(w.size(), 2);
    EXPECT_TRUE(w[0].startsWith("update CLIENTS set"));
    EXPECT_EQ(w[1], "update CLIENTS_EXT set \r\nNOTE = ?\r\nwhere CLIENTS_ID = 1");
    EXPECT_EQ(value("select NOTE from CLIENTS_EXT where CLIENTS_ID = 1").toString(), "changed");

    from = mark();
    cache->Delete();
    w = writes(from);
    ASSERT_EQ(w.size(), 2);
    // The base record is deleted first and its extension row second, found by the link column
    // rather than by the extension's own key.
    EXPECT_EQ(w[1], "delete from CLIENTS_EXT\r\nwhere CLIENTS_ID = 1");
    EXPECT_EQ(rows("CLIENTS_EXT where CLIENTS_ID = 1"), 0);
}

TEST_F(Save, CachedDeleteOfAnExtendedRecordUsesItsOwnKeyNotTheCurrentRecords)
{
    TDBRequest *r = newRequest();
    metafixture::AddFrom(r, "CLIENTS", "C")->SetUpdates(true);
    metafixture::AddFrom(r, "CLIENTS_EXT", "E", "C")->SetJoinOperator("LEFT OUTER JOIN");
    metafixture::AddColumn(r, "CLIENTS_ID", "C");
    metafixture::AddColumn(r, "NOTE", "E");
    // Client 2 gets an extension row as well, so that a delete using the wrong key would have
    // something to destroy.
    access.ExecSQL("insert into CLIENTS_EXT values (101, 2, 'keep')");
    cache = new TDBCache(&owner);
    cache->SetRequest(r);
    cache->CachedUpdates = true;
    cache->Open();
    ASSERT_TRUE(locate(cache, 1));
    cache->Delete();
    // The cache now stands on client 2.
    ASSERT_EQ(cache->GetKeyValue(), 2);
    // The key must come from the logged record, client 1. Taking it from the current record would
    // remove the row marked 'keep'.
    cache->ApplyUpdates();
    EXPECT_EQ(rows("CLIENTS_EXT where CLIENTS_ID = 1"), 0);
    EXPECT_EQ(value("select NOTE from CLIENTS_EXT where CLIENTS_ID = 2").toString(), "keep");
}

TEST_F(Save, GeneratedKeysBitAndLangColumnsAndMirrorKeys)
{
    table("TAGS", "TAGS_ID",
          {{"TAGS_ID", dtAutoinc}, {"FLAG", dtBit}, {"TITLE", dtLangString}, {"CODE", dtInteger}, {"COPY", dtInteger}});
    access.ExecSQL("update METATABLE set CUSTOM = '' where TABLE_NAME = 'TAGS'");
    access.ExecSQL("create table TAGS(TAGS_ID int not null primary key, FLAG bit, TITLE varchar(60), CODE int, COPY int)");
    // The last key given out is 40, so the appended record receives 41.
    access.ExecSQL("insert into ID_VALUES values ('TAGS', 40)");
    access.LoadMetadata();
    // Set after the metadata is loaded, because the table's properties are looked up there. The
    // pair copies left to right: the test fills only CODE with 9, and COPY reads 9 after Post.
    access.FindTableProps("TAGS")->MirrorKeyFields = "CODE=COPY";
    cache = tableCache("TAGS");
    const qsizetype from = mark();
    cache->Append();
    cache->FieldByName("FLAG")->SetAsBoolean(true);
    cache->FieldByName("TITLE")->SetAsString(QString::fromUtf8("#rus#Тег"));
    cache->FieldByName("CODE")->SetAsInteger(9);
    cache->Post();
    EXPECT_EQ(cache->FieldByName("TAGS_ID")->AsInteger(), 41);
    EXPECT_EQ(cache->FieldByName("COPY")->AsInteger(), 9);
    const QStringList w = writes(from);
    ASSERT_EQ(w.size(), 1);
    // Values follow the column order. The key, CODE and COPY are parameters, the flag is written
    // as 1, and the title as a hex literal of eight bytes for its eight characters, one byte each
    // and so not UTF-8.
    EXPECT_TRUE(w[0].contains("values(?, 1, 0x2372757323D2E5E3, ?, ?)")) << w[0].toStdString();
    EXPECT_EQ(value("select TITLE from TAGS where TAGS_ID = 41").toString(), QString::fromUtf8("#rus#Тег"));
    EXPECT_EQ(value("select FLAG from TAGS where TAGS_ID = 41").toInt(), 1);
}

TEST_F(Save, DuplicateKeysRemovedAfterALoadAreNotDeletedOnTheServer)
{
    access.ExecSQL("insert into CLIENTS_EXT values (101, 1, 'second')");
    auto open = [&](TDBCacheOptions options) {
        TDBRequest *r = newRequest();
        metafixture::AddFrom(r, "CLIENTS", "C")->SetUpdates(true);
        metafixture::AddFrom(r, "CLIENTS_EXT", "E", "C");
        metafixture::AddColumn(r, "*", "C");
        metafixture::AddColumn(r, "NOTE", "E");
        auto *c = new TDBCache(&owner);
        c->SetRequest(r);
        // Options are set before Open because duplicates are removed during the load.
        c->Options = options;
        c->Open();
        QList<int> keys;
        for (c->First(); !c->Eof(); c->Next())
            keys << c->FieldByName("CLIENTS_ID")->AsInteger();
        return std::make_pair(c, keys.count(1));
    };
    EXPECT_EQ(open(0).second, 2); // the join gives client 1 twice
    // Taken after the first cache has opened, so only the load that removes duplicates is watched.
    const qsizetype from = mark();
    int ones = 0;
    std::tie(cache, ones) = open(CacheOption(coNoDupKeys));
    // Without a log the removal could not have been recorded as a delete, and the checks below
    // would prove nothing.
    ASSERT_TRUE(cache->HasLog());
    EXPECT_EQ(ones, 1);
    EXPECT_TRUE(writes(from).isEmpty()) << writes(from).join(" | ").toStdString();
    EXPECT_EQ(value("select count(*) from CLIENTS").toInt(), 2);
    // Dropping the duplicate must not count as a user's change, or a later save would delete
    // client 1 from the database.
    EXPECT_FALSE(cache->HasPendingChanges());
}

} // namespace test_dbcache_log_cpp
