#include "orv_lib/stat/ui/options/optionsservices.h"

#include "orv_lib/stat/models/frfiles.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/options/statoptions.h"

namespace optionsservices_cpp {

class TOptionsDesignerDialogs : public IStatDesignerDialogs
{
public:
    void CreateView(TfStatQuery &Holder) override { EditStatQueryView(Holder); }
    void EditInputOrder(TfStatQuery &Holder) override
    {
        EditStatQueryInputOrder(Holder, dynamic_cast<QWidget *>(Holder.Window));
    }
    void EditOptions(TfStatQuery &Holder) override
    {
        EditStatQueryOptions(Holder, dynamic_cast<QWidget *>(Holder.Window));
    }
};

} // namespace optionsservices_cpp

IStatDesignerDialogs *StatOptionsDesignerDialogs()
{
    static optionsservices_cpp::TOptionsDesignerDialogs d;
    return &d;
}

void RegisterStatOptionsServices()
{
    if (!TfStatQueryWindow::Dialogs())
        TfStatQueryWindow::Dialogs() = StatOptionsDesignerDialogs();
    SetFastReportFilesSource([](const TStatReport &Report) { return EnumFastReportFiles(Report); });
}

void UnregisterStatOptionsServices()
{
    if (TfStatQueryWindow::Dialogs() == StatOptionsDesignerDialogs())
        TfStatQueryWindow::Dialogs() = nullptr;
    SetFastReportFilesSource(nullptr);
}
