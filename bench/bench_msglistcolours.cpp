// Painting pages of 40 rows of a 10,000-message inbox in the message list
// (offscreen) with the message colours (moderation, unread, important: the
// list's cell handler on the grid) against painting the same pages of the
// same list without a cell handler, in the same run.  The list window's
// opening has its own floor (bench_listform); this is the messaging's own
// cost.  Target: within 1.5x of the pages without colours.
#include "bench/msgstorebench.h"
#include "bench/sidebyside.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/intf/msginit.h"
#include "orv_lib/messaging/intf/msginterface.h"
#include "orv_lib/messaging/store/msgdata.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/messaging/ui/msglistform.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "tests/proto/lists/quiet_main_form.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace bench_msglistcolours_cpp {

constexpr int Messages = 10000;
// Rows in view at once; it decides the height given to the grid, not how far the rounds jump.
constexpr int Page = 40;

// The steady clock cannot be set back or forward during a measurement, and the floating-point
// result keeps fractions of a millisecond.
double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PaintColouredPages(benchmark::State &state)
{
    // Declared first and so removed last, after the store and the forms whose settings paths point
    // into it.
    QTemporaryDir folder;
    TMsgStoreBenchDb store(QStringLiteral("bench_msglistcolours"));
    TDBAccess &access = store.access;
    const QString root = folder.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("prog"));
    // Only the prog directory is created; the name serves to place the program's paths inside the
    // temporary folder.
    SetProgramFileName(root + QStringLiteral("prog/varnodex"));
    KrnEnv().UserProfilePath = root + QStringLiteral("profile/");
    KrnEnv().SharedDocsPath = root;
    // The list's grid settings there as well.
    KrnEnv().UserFormsPath = KrnEnv().SharedFormsPath = KrnEnv().DatabaseFormsPath = root + QStringLiteral("forms/");
    KrnEnv().UserNameFields = QStringLiteral("NOM");
    msgstore_db::WriteMsgDocuments(root);
    RegisterStatQueryDesigner([] { return std::make_unique<msgstore_db::TMsgDocDesigner>(); });
    msgstore_db::SignInMsgUser(access, 2, true);
    InsertRequestDebugInfoEnabled() = false;
    RegisterGridOperatorModule();
    InitCommonConfigUnit();
    RegisterStylesConfig();
    RegisterMsgConfig();
    DefineSettingsRights(nullptr);
    // A local whose address is handed out on the next line, so it must be withdrawn with
    // SetListMainForm(nullptr) before this function returns.
    list_fixture::TQuietMainForm main;
    SetListMainForm(&main);
    // Every other message unread, every seventh important, every eleventh
    // waiting for the moderator.
    access.ExecSQL(QStringLiteral(
        "declare @i int set @i = 1 begin tran while @i <= %1 begin "
        "insert MSG_MESSAGES(MSG_MESSAGES_ID, SENDER_ID, CREATE_DATE_TIME, CATEGORY, SUBJECT, BODY, PRIORITY, "
        "RESOURCE_ID, DEAD_DATE_TIME, SENDER_TYPE, DELETED) values(@i, 1, getdate(), 0, 'Message ' + "
        "convert(varchar(10), @i), null, case when @i % 7 = 0 then 1 else 0 end, 0, getdate() + 30, 0, 0) "
        "insert MSG_RECEIVING(MSG_RECEIVING_ID, MESSAGES_ID, USER_ID, READED, DELETED, SAVED, USER_TYPE, "
        "EXTERNAL_SEND_STATUS, MODERATION_REQUIRED) values(@i, @i, 2, @i % 2, 0, 0, 0, 0, "
        "case when @i % 11 = 0 then 1 else 0 end) "
        "set @i = @i + 1 end commit")
                       .arg(Messages));
    MsgInitDefault(&access);
    // The rounds call processEvents, which would let a timer tick run a poll in the middle of the
    // benchmark.
    GetMsgInterface()->PollTimer->stop();
    {
        // The inner block destroys the list, and the data module made for it by the lambda, before
        // the shared message, style and configuration objects are released below.
        std::unique_ptr<TMsgListForm> list(TDBListForm::CreateListOf<TMsgListForm>(
            nullptr, [](TDBListForm *Owner) -> TDBData * { return CreateDataModule<TMsgDataModule>(Owner); },
            false, false, true, QStringLiteral("Messages"), QString()));
        list->show();
        // Tall enough for a page of 40 rows with something left for the lower part of the
        // splitter.
        list->resize(1100, 1300);
        // The first folder in the tree is made current, so the list's cache shows the inbox rows
        // inserted above.
        list->TV->setCurrentItem(list->TV->topLevelItem(0));
        TPowerDBGrid *grid = list->Grid;
        // The columns a folder's document would give (the test documents
        // carry none).
        grid->Columns()->Clear();
        // Five columns of 160 pixels, 800 in all. The message colours work per cell, so changing
        // this set changes the cost being measured.
        for (const char *field : {"SUBJECT", "CREATE_DATE_TIME", "PRIORITY", "Readed", "SENDER_ID"}) {
            TColumn *col = grid->Columns()->Add();
            col->SetFieldName(QLatin1String(field));
            col->Title()->SetCaption(QLatin1String(field));
            col->SetWidth(160);
        }
        // Each row takes its height plus one line, the title likewise, and the frame counts at top
        // and bottom. With a row height of 20, a title of 20 and a frame of 1 this gives 40 * 21 +
        // 21 + 2 = 863 pixels.
        const int gridHeight = Page * (grid->DefaultRowHeight() + 1) + grid->TitleRowHeight() + 1 + 2 * grid->frameWidth();
        // Lets the pending layout finish first, as the next line relies on the real height of the
        // splitter.
        QApplication::processEvents();
        list->MsgSplitter->setSizes({gridHeight, list->MsgSplitter->height() - gridHeight});
        QApplication::processEvents();
        TDBCache *c = list->Cache();
        // Every row of the folder, not the first packet.
        c->Request()->ParentPacketRecords = false;
        c->Request()->PacketRecords = -1;
        // The cache is already open with its earlier packet settings, so it is opened again for
        // the new ones to take effect.
        c->Reopen(false);
        QApplication::processEvents();
        if (c->RecordCount() != Messages)
            state.SkipWithError("the inbox lost rows");
        // Keeps the list's own handler, since the rounds take it off the grid and have to put it
        // back.
        const TPowerDBGridGetCellParams colours = grid->OnGetCellParams;
        std::vector<double> own, anchor;
        int k = 0, shown = 0;
        for (auto _ : state) {
            // A jump to another part of the folder each round.
            const int target = 500 + (k++ % 9) * 1000;
            // The targets run 500, 1500 and so on to 8500, then start again at 500, so each one is
            // an existing key with plenty of rows after it.
            c->Locate(QStringLiteral("MSG_MESSAGES_ID"), target, 0);
            // Scrolling and any repaint caused by the jump are dealt with here, before the clock
            // starts.
            QApplication::processEvents();
            // Difference between the rows at the bottom and top pixels, plus one, so a row cut off
            // at the bottom counts too. Only the last round's figure reaches the counter.
            shown = grid->rowAt(grid->viewport()->height() - 1) - grid->rowAt(0) + 1;

            grid->OnGetCellParams = colours;
            auto t0 = std::chrono::steady_clock::now();
            // repaint draws at once, whereas update would merely queue the work for the event loop
            // and the clock would miss it.
            grid->viewport()->repaint();
            own.push_back(msSince(t0));

            // The position is left alone, so the second painting shows the same rows and differs
            // only in having no handler.
            grid->OnGetCellParams = nullptr;
            t0 = std::chrono::steady_clock::now();
            grid->viewport()->repaint();
            anchor.push_back(msSince(t0));
        }
        // The list gets its handler back before it is closed.
        grid->OnGetCellParams = colours;
        state.counters["rows"] = shown;
        state.counters["columns"] = grid->Columns()->Count();
        ReportSideBySide(state, own, anchor, "coloured_ms", "plain_ms");
    }
    // From here on nothing may use the main form, which is still alive but about to leave scope.
    SetListMainForm(nullptr);
    MsgDone();
    FreeStylesCenter();
    FinalizeAllConfig();
    FreeMsgLc();
    RegisterStatQueryDesigner({});
    SetProgramFileName(QString());
}

} // namespace bench_msglistcolours_cpp

// Thirty rounds over nine positions: each is painted at least three times, and the first three
// once more.
BENCHMARK(bench_msglistcolours_cpp::BM_PaintColouredPages)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while the application object is being constructed, so the
    // variable has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
