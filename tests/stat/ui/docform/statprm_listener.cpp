// Before every test the document lists get the statistic parameter form
// (the tests' fixture puts the hooks back to none after each test).
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/stat/ui/params/statprm.h"

#include <gtest/gtest.h>

namespace statprm_listener_cpp {

class RegisterStatPrm : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        DocListReportHooks().MakeParamsForm = [](TDBListForm *) -> std::unique_ptr<IDocParamsForm> {
            return std::unique_ptr<IDocParamsForm>(CreateForm<TfStatPrm>());
        };
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RegisterStatPrm);
    return true;
}();

} // namespace statprm_listener_cpp
