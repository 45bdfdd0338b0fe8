// The poll's reading of the first inbox folder over 100,000 receiving rows
// of 200 users (500 messages each sent to all of them, every other one
// still unread): CheckFolder with its window entries, every message already
// announced, beside the same unread query text opened and read through a
// bare light query in the same run.  Target: within 1.5x of the bare query.
#include "bench/msgstorebench.h"
#include "bench/sidebyside.h"
#include "orv_lib/common/lists/lists.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgsql.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/messaging/msgstore_db.h"
#include "tests/support/standin_access.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <benchmark/benchmark.h>

#include <vector>

namespace bench_msgpoll_cpp {

// Their product, 100,000, is the number of receiving rows; both values are also put into the
// filling scripts.
constexpr int Messages = 500, Users = 200;

void BM_CheckFolder(benchmark::State &state)
{
    TMsgStoreBenchDb store(QStringLiteral("bench_msgpoll"));
    TDBAccess &access = store.access;
    // Users 1 to 4 are the store's own.
    access.ExecSQL(QStringLiteral("declare @u int set @u = 5 while @u <= %1 begin insert MEDECINS values(@u, 'User ' + "
                                  "convert(varchar(10), @u)) set @u = @u + 1 end")
                       .arg(Users));
    // The receiving key is (@i - 1) * 200 + @u, which stays unique: message 2 for user 3 gets 203,
    // and the last row 100,000. Integer division picks the even messages as unread, since 3 / 2 *
    // 2 is 2 and not 3, leaving 250 for each user. Creation times rise with @i but stay in the
    // past, message 500 being half a day old.
    access.ExecSQL(QStringLiteral(
        "declare @i int, @u int set @i = 1 begin tran while @i <= %1 begin "
        "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, BODY, PRIORITY, "
        "RESOURCE_ID, DEAD_DATE_TIME, SENDER_TYPE, DELETED) values(@i, 1, getdate() - 1 + @i / 1000.0, 0, "
        "'Message ' + convert(varchar(10), @i), 'Body', 0, 0, getdate() + 30, 0, 0) "
        "set @u = 1 while @u <= %2 begin "
        "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, READED, DELETED, SAVED, USER_TYPE, "
        "EXTERNAL_SEND_STATUS, MODERATION_REQUIRED) values((@i - 1) * %2 + @u, @i, @u, case when @i / 2 * 2 = @i then 0 else 1 end, 0, 0, 0, 0, 0) "
        "set @u = @u + 1 end set @i = @i + 1 end commit")
                       .arg(Messages)
                       .arg(Users));
    SetMsgInterface(std::make_unique<TMsgInterface>());
    TMsgFolder *folder = GetMsgInterface()->AddFolder(QStringLiteral("Bench"));
    // Makes user 2 the one whose folder is read, so 500 of the receiving rows concern the poll.
    MsgUserIds()->AddValue(2);
    // Must cover every id before the first round, or the poll would meet messages it has not
    // announced yet.
    for (int id = 1; id <= Messages; ++id)
        NotifiedMessageIds()->AddValue(id);
    std::vector<int> entries;
    TMsgPollWindows w;
    // Captures the vector by reference, so the windows are reset after the loop, before it goes
    // out of scope. The ids gather over all rounds and are not cleared.
    w.AddNewest = [&](int Id, const QString &, TDateTime, quint8) { entries.push_back(Id); };
    SetMsgPollWindows(w);

    std::vector<double> own, anchor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Both readings must come to 20, although the user has 250 unread messages; the anchor
        // below checks the same number.
        if (GetMsgInterface()->CheckFolder(folder) != 20)
            state.SkipWithError("the poll lost rows");
        own.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        {
            // Asking for the server time and building the query are inside the timed part, as is
            // destroying the query at the end of the block.
            std::unique_ptr<TLightQuery> q = NewMsgUnreadQuery(&access, *folder, KrnServerNow(&access));
            q->Open();
            int n = 0;
            for (; !q->Eof(); q->Next()) {
                // Keeps the compiler from dropping the reading of a text nobody uses.
                benchmark::DoNotOptimize(q->FieldByName(QStringLiteral("SUBJECT"))->AsString());
                ++n;
            }
            if (n != 20)
                state.SkipWithError("the bare query lost rows");
        }
        anchor.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ReportSideBySide(state, own, anchor, "checkfolder_ms", "bare_query_ms");

    // Empty windows replace the ones holding the lambda before the message interface is taken
    // down.
    SetMsgPollWindows({});
    MsgDone();
    FreeMsgLc();
}

} // namespace bench_msgpoll_cpp

BENCHMARK(bench_msgpoll_cpp::BM_CheckFolder)->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
