// What every window of these tests needs: the forms folders, the program
// file and the user's profile in a temporary folder.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/win/machinesettings.h"

#include "tests/support/forms_folders.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <memory>

namespace expr_ui_env_cpp {

class FormsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        forms = std::make_unique<test_support::FormsFolders>();
        QDir().mkpath(forms->Root() + QStringLiteral("prog"));
        SetProgramFileName(forms->Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms->Root() + QStringLiteral("profile/");
    }
    void TearDown() override
    {
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        forms.reset();
    }
    std::unique_ptr<test_support::FormsFolders> forms;
};

const ::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new FormsEnvironment);

} // namespace expr_ui_env_cpp
