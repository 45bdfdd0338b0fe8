// The designer's view button through the registered view dialog: the
// report's request compiled, the report saved, the view made on the
// stand-in and its name kept by the report.
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/tools/stattools.h"
#include "orv_lib/stat/ui/tools/statview.h"

#include "tests/stat/design/build_fixture.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_viewchain_cpp {

// The fixture gives the stat tools a recording dialog in place of real message boxes and registers
// them for one test. The test drives the real view dialog through the event loop, so no hand input
// is needed.
class DesignerView : public build_fixture::BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        // This needs the access that the base SetUp has prepared, so the base call stays first.
        kernel_db::CreateSchemaMetadataTables(access);
        access.ExecSQL("create table CACHESYS(ALIAS varchar(60) not null, VERSION int not null)");
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        // The factory is process-wide. TearDown sets it back to null so that a later test does not
        // report into this fixture's recorder.
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        RegisterStatTools();
    }
    void TearDown() override
    {
        UnregisterStatTools();
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        BuildTest::TearDown();
    }
    // Once the view dialog shows: what it proposes, then "Выполнить".
    void whenShown(QString &Name, QString &Title)
    {
        // The zero timer is queued before the dialog opens and fires once an event loop runs,
        // which is the dialog's own modal loop. Name and Title are captured by reference, so the
        // caller's strings must outlive the call that opens the dialog.
        QTimer::singleShot(0, [&Name, &Title] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TfStatView *>(w); d && d->isVisible()) {
                    Name = d->fName->text();
                    Title = d->fTitle->text();
                    d->bExecute->click();
                    // A dialog still visible after the click has refused to finish. Rejecting it
                    // ends the modal loop, so the test fails on its checks instead of hanging.
                    if (d->isVisible())
                        d->reject();
                }
        });
    }
    std::shared_ptr<test_support::RecordingDialog> dialogs;
};

TEST_F(DesignerView, TheViewButtonMakesTheReportsView)
{
    const int node = Root(QStringLiteral("CLIENTS"));
    Field(node, QStringLiteral("CODE"));
    Field(node, QStringLiteral("NAME"));
    TfStatQuery &h = Holder();
    h.GetStatReport()->Title = QStringLiteral("Clients");
    QString name, title;
    // The watcher has to be queued before EditStatQueryView, which does not return until the
    // dialog closes.
    whenShown(name, title);
    ASSERT_TRUE(EditStatQueryView(h)) << dialogs->messages.join(QStringLiteral(" / ")).toStdString() << " name " << name.toStdString();
    EXPECT_EQ(name, QStringLiteral("CLIENTS_STAT_VIEW_1"));
    EXPECT_EQ(title, QStringLiteral("Clients") + h.LC1->GetConst(49));
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Представление '%1' создано.").arg(title)});
    EXPECT_EQ(h.ViewName, QStringLiteral("CLIENTS_STAT_VIEW_1"));
    // Selecting from the view by name proves that it exists in the database and returns rows,
    // beyond the name kept in the report.
    EXPECT_EQ(access.SelectValue("select count(*) from CLIENTS_STAT_VIEW_1 where NAME = 'Bob'").toInt(), 1);
    ASSERT_NE(access.FindTableProps(QStringLiteral("CLIENTS_STAT_VIEW_1")), nullptr);
    // The report was saved before the view was made.
    EXPECT_TRUE(QFileInfo::exists(GetFullFileName(*h.GetStatReport())));
}

} // namespace test_viewchain_cpp
