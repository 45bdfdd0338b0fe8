#include "orv_lib/dbkernel/ui/metawait.h"

#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"

void InstallMetadataWaitWindow()
{
    TDBAccess::SetMetadataWaitWindowMaker([](const QString &caption) -> std::shared_ptr<IProgressBarIndicator> {
        std::shared_ptr<TfRun> run(TfRun::Create(nullptr), [](TfRun *r) {
            try {
                r->Close();
            } catch (...) {
            }
            delete r;
        });
        run->Start(caption, 0, 0);
        // The indicator lives as long as its window.
        return std::shared_ptr<IProgressBarIndicator>(run, run->Indicator);
    });
}
