#include "orv_lib/dbkernel/ui/metawait.h"

#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/schema/kernel/krnver.h"

namespace metawait_cpp {

// The framework's wait window with the caption; closed and freed with the
// indicator it hands out.
std::shared_ptr<IProgressBarIndicator> makeWaitWindow(const QString &caption)
{
    std::shared_ptr<TfRun> run = TfRun::CreateShared();
    run->Start(caption, 0, 0);
    // The indicator lives as long as its window.
    return std::shared_ptr<IProgressBarIndicator>(run, run->Indicator);
}

} // namespace metawait_cpp

void InstallMetadataWaitWindow() { TDBAccess::SetMetadataWaitWindowMaker(&metawait_cpp::makeWaitWindow); }

void InstallKernelWaitWindow() { TdmKernel::SetWaitWindowMaker(&metawait_cpp::makeWaitWindow); }
