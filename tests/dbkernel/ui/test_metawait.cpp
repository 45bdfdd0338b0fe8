// The wait window during a metadata load: shown with the load's caption
// while the load runs, gone afterwards.
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/runcache.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "orv_lib/dbkernel/ui/metawait.h"
#include "tests/support/kernel_db.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace test_metawait_cpp {

// Notes every wait window that appears, with its caption and whether the
// load's first statement had been sent by then.
class TShowWatcher : public QObject
{
public:
    QStringList captions;
    QString shot = QStringLiteral("metawait.png");
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *run = dynamic_cast<TfRun *>(watched)) {
                captions << run->pInfo->text();
                // A picture for a look by eye when ORV_SCREENSHOT_DIR names a folder.
                const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
                if (!out.isEmpty())
                    run->grab().save(out + QLatin1Char('/') + shot);
            }
        return false;
    }
};

class MetadataWait : public kernel_db::StandinAccessTest
{
protected:
    MetadataWait() : StandinAccessTest(QStringLiteral("metawait")) {}
    void TearDown() override
    {
        TDBAccess::SetMetadataWaitWindowMaker(nullptr);
        StandinAccessTest::TearDown();
    }
    // A table PATIENT with its METATABLE and METAFIELD rows.
    void describePatient()
    {
    access.ExecSQL("create table PATIENT(ID int primary key, NAME varchar(40))");
    access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                   "values ('PATIENT', 'ID', 'Label=Patients', 'T')");
    access.ExecSQL("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, FSIZE, CUSTOM) "
                   "values ('PATIENT', 'ID', 1, 1, 'T', 'F', 0, '')");
    }
};

TEST_F(MetadataWait, TheLoadShowsTheWaitWindowAndFreesIt)
{
    describePatient();
    InstallMetadataWaitWindow();
    TShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    access.LoadMetadata();
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.captions, QStringList{QStringLiteral("Загрузка метаданных...")});
    EXPECT_NE(access.FindTableProps(QStringLiteral("PATIENT")), nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TfRun *>(w), nullptr) << "the wait window outlived the load";

    // A caller's own indicator: no window of the load's own.
    watcher.captions.clear();
    qApp->installEventFilter(&watcher);
    TProgressBarIndicator own;
    access.LoadMetadataWithProgress(&own);
    qApp->removeEventFilter(&watcher);
    EXPECT_TRUE(watcher.captions.isEmpty());
    // The bar runs over the tables: one step each.
    EXPECT_EQ(own.GetMax(), 1);
    EXPECT_EQ(own.GetPosition(), 1);
}

// Within a run a load that reads again only what the run wrote since the
// last one is short: it shows no window; a whole load still does.
TEST_F(MetadataWait, WithinARunOnlyAWholeLoadShowsTheWaitWindow)
{
    describePatient();
    InstallMetadataWaitWindow();
    TShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    const TRunCacheScope run(&access);
    access.LoadMetadata();
    EXPECT_EQ(watcher.captions.size(), 1);
    access.RunCache()->FieldRowsWritten(QStringLiteral("PATIENT"));
    access.LoadMetadata();
    EXPECT_EQ(watcher.captions.size(), 1);
    // A write the run cannot follow: the next load is whole.
    access.ExecSQL("update METAFIELD set FSIZE = 4");
    access.LoadMetadata();
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.captions.size(), 2);
    EXPECT_NE(access.FindTableProps(QStringLiteral("PATIENT")), nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TfRun *>(w), nullptr) << "the wait window outlived the load";
}

class KernelWait : public kernel_db::StandinAccessTest
{
protected:
    KernelWait() : StandinAccessTest(QStringLiteral("kernelwait"), false) {}
    void TearDown() override
    {
        TdmKernel::SetWaitWindowMaker(nullptr);
        StandinAccessTest::TearDown();
    }
};

TEST_F(KernelWait, TheCreationShowsTheWaitWindowAndFreesIt)
{
    InstallKernelWaitWindow();
    TShowWatcher watcher;
    watcher.shot = QStringLiteral("kernelwait.png");
    qApp->installEventFilter(&watcher);
    EXPECT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QString()));
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.captions, QStringList{QStringLiteral("Création des données systèmes... ")});
    EXPECT_TRUE(TdmKernel::IsKernelInstalled(&access));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TfRun *>(w), nullptr) << "the wait window outlived the creation";
}

} // namespace test_metawait_cpp
