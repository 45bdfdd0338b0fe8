// A silent run meets an empty database: the question of the kernel's
// creation goes to the silent dialog, which answers with its default (Yes),
// is logged, and the kernel is made.
#include "orv_lib/dbkernel/schema/kernel/krnver.h"
#include "tests/support/kernel_db.h"
#include "tools/vx_setup/support/setupsilence.h"

#include <gtest/gtest.h>

namespace test_silentkernel_cpp {

class Notes : public IAppEvent
{
public:
    QStringList notes;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &) override {}
    void Notify(const QString &Text) override { notes << Text; }
};

class SilentKernel : public kernel_db::StandinAccessTest
{
protected:
    SilentKernel() : StandinAccessTest(QStringLiteral("silentkernel"), false) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        auto &f = TOrvAppComponentFactory::Instance();
        f.Reset();
        QueryInterface<IAppModeSetup>(&f)->SetMode(AppModeSilent);
        QueryInterface<IAppDialogSetup>(&f)->SetDialog(std::make_shared<TAppDialogSilence>());
        f.SetAppEvent(sink);
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().Reset();
        StandinAccessTest::TearDown();
    }
    std::shared_ptr<Notes> sink = std::make_shared<Notes>();
};

TEST_F(SilentKernel, TheSilentDialogsDefaultCreatesTheKernel)
{
    EXPECT_TRUE(TdmKernel::CreateKernelIfMissing(&access, QStringLiteral("Create the kernel in KT?")));
    EXPECT_TRUE(sink->notes.contains(QStringLiteral("Dialog: message - Create the kernel in KT?; defaultButton - Да")))
        << sink->notes.join(u'\n').toStdString();
    EXPECT_TRUE(TdmKernel::IsKernelInstalled(&access));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select VERSION from VERSION where MODULE = 'DBKERNEL'")).toInt(), 7);
}

} // namespace test_silentkernel_cpp
