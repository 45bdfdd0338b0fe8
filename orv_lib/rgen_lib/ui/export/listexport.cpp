/*
 * Supplies list windows with export formats through ListExportFactory. Each object the factory
 * makes owns a format list, loaded from the ini file on construction. SetDataSet says what is
 * exported, and FillMenu puts the formats on the window's menu.
 */
#include "orv_lib/rgen_lib/ui/export/listexport.h"

#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"

#include <QtWidgets/QMenu>

namespace listexport_cpp {

class TListExportFormats : public IListExportFormats
{
public:
    TListExportFormats()
    {
        list_.SetFileName(ExportFormatsFileName());
        list_.LoadFromIni();
    }
    // The global qualifier is needed, as the member hides the function of the same name. Menu
    // entries point to list_, so this object must outlive them.
    void FillMenu(QMenu *Menu) override { ::FillMenu(&list_, Menu, {}, {}); }
    void SetDataSet(TDataSet *DataSet, const std::function<QString()> &Title) override
    {
        list_.SetDataSet(DataSet);
        // The title is asked for when the export needs a name, so it is current then; without a
        // Title function the name stays unchanged.
        list_.OnGetTableName = [Title](QString &name) {
            if (Title)
                name = Title();
        };
    }

private:
    TADOExportList list_;
};

} // namespace listexport_cpp

void InstallListExportFormats()
{
    ListExportFactory() = [](TDBListForm *) -> std::unique_ptr<IListExportFormats> {
        return std::make_unique<listexport_cpp::TListExportFormats>();
    };
}

void UninstallListExportFormats() { ListExportFactory() = nullptr; }
