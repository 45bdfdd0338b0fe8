// Opening an inbox folder of 10,000 messages for one user: the folder's
// cache made by the messages' data module (the module's creation with its
// folder caches, then every row fetched), beside the same request (the
// inbox document with the folder's filter) opened through a bare cache in
// the same run.  Target: within 1.3x of the bare cache.
#include "bench/msgstorebench.h"
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/messaging/msgstore_db.h"
#include "tests/support/standin_access.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace bench_msgfolder_cpp {

// Goes into the filling script and is also the row count that both readings must return.
constexpr int Messages = 10000;

// Every row (as the list's "all rows" asks), not the first packet.
int fetchAll(TDBCache *cache)
{
    // Both settings go in before the cache is opened. With the parent's packet size switched off,
    // the request's own value of -1 applies.
    cache->Request()->ParentPacketRecords = false;
    cache->Request()->PacketRecords = -1;
    // The caller may pass a cache that is already open, such as one from the data module, or a
    // closed one like the bare cache; only the latter is opened here.
    if (!cache->Active())
        cache->Open();
    int n = 0;
    // Walks to the end instead of asking for a count, so that both sides pay for stepping through
    // every row.
    for (cache->First(); !cache->Eof(); cache->Next())
        ++n;
    return n;
}

void BM_InboxFolder(benchmark::State &state)
{
    QTemporaryDir docs;
    TMsgStoreBenchDb store(QStringLiteral("bench_msgfolder"));
    TDBAccess &access = store.access;
    // The closing slash is added because the path is used as a prefix. It is set before any round
    // loads a document.
    KrnEnv().SharedDocsPath = docs.path() + QLatin1Char('/');
    msgstore_db::WriteMsgDocuments(KrnEnv().SharedDocsPath);
    RegisterStatQueryDesigner([] { return std::make_unique<msgstore_db::TMsgDocDesigner>(); });
    // User 2 is the one who receives every message inserted below, and the same id goes into
    // MsgUserIds.
    msgstore_db::SignInMsgUser(access, 2, false);
    // Message i and its receiving row share the key i. READED alternates through @i % 2, yet the
    // folder is expected to show all 10,000, read or not.
    access.ExecSQL(QStringLiteral(
        "declare @i int set @i = 1 begin tran while @i <= %1 begin "
        "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, BODY, PRIORITY, "
        "RESOURCE_ID, DEAD_DATE_TIME, SENDER_TYPE, DELETED) values(@i, 1, getdate(), 0, 'Message ' + "
        "convert(varchar(10), @i), 'Body of the message', 0, 0, getdate() + 30, 0, 0) "
        "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, READED, DELETED, SAVED, USER_TYPE, "
        "EXTERNAL_SEND_STATUS, MODERATION_REQUIRED) values(@i, @i, 2, @i % 2, 0, 0, 0, 0, 0) "
        "set @i = @i + 1 end commit")
                       .arg(Messages));
    SetMsgInterface(std::make_unique<TMsgInterface>());
    // The reference is used in every round, so the message interface has to stay in place until
    // the loop is over.
    const TMsgFolder &folder = *GetMsgInterface()->AddFolder(QStringLiteral("Bench"));
    MsgUserIds()->AddValue(2);

    std::vector<double> own, anchor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            // Creating the module, fetching its rows and destroying it all fall before the clock
            // is read.
            std::unique_ptr<TMsgDataModule> m(CreateDataModule<TMsgDataModule>());
            if (fetchAll(m->GetCache(0)) != Messages)
                state.SkipWithError("the folder lost rows");
        }
        own.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        {
            // Declared before the cache, which keeps a pointer to it: locals are destroyed in
            // reverse order, so the cache goes first. The request is given its access, then the
            // document, then the filter, before the cache sees it.
            TDBRequest request;
            request.SetDBAccess(&access);
            LoadMsgRequest(&request, QStringLiteral("MSG_INBOX.INI"));
            TMsgDataModule::BuildFolderFilter(&request, &folder);
            TDBCache cache;
            cache.SetAccess(&access);
            cache.SetRequest(&request);
            if (fetchAll(&cache) != Messages)
                state.SkipWithError("the bare cache lost rows");
        }
        anchor.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ReportSideBySide(state, own, anchor, "module_ms", "bare_cache_ms");

    // Torn down while the database and the document folder, both locals declared earlier, still
    // exist.
    MsgDone();
    FreeMsgLc();
    // An empty function takes the place of the designer registered at the start.
    RegisterStatQueryDesigner({});
}

} // namespace bench_msgfolder_cpp

BENCHMARK(bench_msgfolder_cpp::BM_InboxFolder)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
