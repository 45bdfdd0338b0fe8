// One message sent straight to 1,000 recipients through the message builder
// (one block of receiving keys, the message row and every receiving row
// posted through table caches in one transaction), beside the same message
// row and 1,000 receiving rows inserted with one parameterised TLightQuery
// per table in one transaction, in the same run.  Target: within 1.5x.
#include "bench/msgstorebench.h"
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/messaging/builder/messagebuilder.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "tests/messaging/msgstore_db.h"
#include "tests/support/standin_access.h"
#include "tests/tools/vx_setup/modules/setupmods_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStringList>

#include <benchmark/benchmark.h>

#include <vector>

namespace bench_msgbuilder_cpp {

// Also the size of the key block and the highest user id, so the id list, the inserts and the
// final row check all follow from it.
constexpr int Recipients = 1000;

// The anchor: what the builder stores, written with two light queries.
void insertPlainly(TDBAccess &access, const QString &body)
{
    // Keys are taken before the transaction opens. The second call asks for a block of 1,000, and
    // the loop below uses first to first + 999, so the block size and the loop bound must stay
    // equal.
    const int message = access.GetID(QStringLiteral("MSG_MESSAGES"));
    const int first = access.GetID(QStringLiteral("MSG_RECEIVING"), QString(), Recipients);
    // Read once, so that the creation, delivery and expiry times of the row all derive from the
    // same moment.
    const TDateTime now = KrnServerNow(&access);
    access.InTransaction([&] {
        TLightQuery m;
        m.SetAccess(&access);
        m.SetSQL(QStringLiteral("insert MSG_MESSAGES(MSG_MESSAGES_ID, MOTCONSU_ID, CATEGORY, RESOURCE_ID, SENDER_TYPE, "
                                "SENDER_ID, PRIORITY, SUBJECT, BODY, BODY_PLAIN, CREATE_DATE_TIME, DEAD_DATE_TIME, "
                                "DELIVER_ON, SOURCE, ROOT) values(:ID, null, 0, 0, 0, :SENDER, 0, :SUBJECT, :BODY, "
                                ":PLAIN, :CREATED, :DEAD, :DELIVER, null, null)"));
        m.ParamByName(QStringLiteral("ID"))->SetAsInteger(message);
        m.ParamByName(QStringLiteral("SENDER"))->SetAsInteger(2);
        m.ParamByName(QStringLiteral("SUBJECT"))->SetAsString(QStringLiteral("Notice"));
        m.ParamByName(QStringLiteral("BODY"))->SetAsString(body);
        // The plain text is derived here from the RTF, so the cost of that conversion counts in
        // the anchor's time.
        m.ParamByName(QStringLiteral("PLAIN"))->SetAsString(RtfToPlainText(body));
        m.ParamByName(QStringLiteral("CREATED"))->SetAsDateTime(now);
        m.ParamByName(QStringLiteral("DEAD"))->SetAsDateTime(now + 30);
        m.ParamByName(QStringLiteral("DELIVER"))->SetAsDateTime(now);
        m.ExecSQL();
        TLightQuery r;
        r.SetAccess(&access);
        r.SetSQL(QStringLiteral("insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_TYPE, USER_ID, USER_ADDERSS, "
                                "EXTERNAL_SEND_STATUS, MODERATION_REQUIRED, READED, DELETED, SAVED) values(:ID, :MSG, "
                                "0, :USER_ID, '', 0, 0, 0, 0, 0)"));
        // The SQL text is set once and only the parameters change from row to row. Row 0 gets key
        // first and user 1, row 999 gets key first + 999 and user 1000.
        for (int i = 0; i < Recipients; ++i) {
            r.ParamByName(QStringLiteral("ID"))->SetAsInteger(first + i);
            r.ParamByName(QStringLiteral("MSG"))->SetAsInteger(message);
            r.ParamByName(QStringLiteral("USER_ID"))->SetAsInteger(i + 1);
            r.ExecSQL();
        }
    });
}

void BM_SendToThousand(benchmark::State &state)
{
    TMsgStoreBenchDb store(QStringLiteral("bench_msgbuilder"));
    TDBAccess &access = store.access;
    // The recipients are users.
    access.ExecSQL(QStringLiteral("declare @i int set @i = 5 while @i <= %1 begin insert MEDECINS values(@i, 'User') "
                                  "set @i = @i + 1 end")
                       .arg(Recipients));
    // Ids 1 to 1000 joined with commas, the form in which the builder is given its recipients. The
    // statement above inserts only users from 5 up.
    QStringList ids;
    for (int i = 1; i <= Recipients; ++i)
        ids << QString::number(i);
    const QString to = ids.join(QLatin1Char(','));

    std::vector<double> own, anchor;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Lives outside the inner block because the anchor writes the same text after the builder
        // is gone.
        QString body;
        {
            // The block ends the builder's life before the clock is read, so its construction and
            // destruction are part of the measured time.
            TMsgBuilder b(&access);
            b.Build(to, false, 0, 0, 0, 0, QStringLiteral("Notice"), QStringLiteral("The report is ready."), 0, 0,
                    nullptr, QString(), false, 0, {});
            // Taken while the builder still exists, and inside the timed part.
            body = b.Body.RtfText();
        }
        own.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        // Takes fresh keys on each call, so its rows stand beside the builder's and do not replace
        // them.
        insertPlainly(access, body);
        anchor.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Each round leaves 1,000 receiving rows from either side, so seven rounds must give 2 * 1000
    // * 7 = 14,000. The check runs after the loop and does not weigh on the timings.
    if (access.SelectValue(QStringLiteral("select count(*) from MSG_RECEIVING")).toInt() !=
        2 * Recipients * int(own.size()))
        state.SkipWithError("rows went missing");
    ReportSideBySide(state, own, anchor, "builder_ms", "light_queries_ms");

    FreeMsgLc();
}

} // namespace bench_msgbuilder_cpp

// The count is fixed, which also bounds the growth of the tables: nothing is deleted between
// rounds, so the seventh starts with 12,000 receiving rows.
BENCHMARK(bench_msgbuilder_cpp::BM_SendToThousand)->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
