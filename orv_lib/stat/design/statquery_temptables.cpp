// A temporary table of the definition saved and the definition read again
// with it (added, changed or removed).
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statfolders.h"

void TfStatQuery::SaveAndReloadForTempTable(const QString &name, const QString &previousName,
                                            const QString &structure, std::unique_ptr<TTableProps> props)
{
    // The remembered names are cleared on every path.
    const auto forget = OnScopeExit([this] {
        TempTableEdit = TTempTableEdit();
        SavingTempTable = false;
    });
    if (name.trimmed().isEmpty())
        throw Exception(QStringLiteral("Invalid call to SaveAndReloadForTempTable method with empty table name."));
    TempTableEdit.Active = true;
    TempTableEdit.Name = name;
    TempTableEdit.PreviousName = previousName;
    TempTableEdit.Structure = structure;
    SavingTempTable = true;
    // The file name is worked out while the definition is still loaded; it is needed again after
    // ClearDefinition.
    const QString file = GetFullFileName(*GetStatReport());
    // When saving does not succeed, the loaded definition and the registered table properties stay
    // as they were.
    if (!SaveDefinition(file))
        return;
    if (access_) {
        // A renamed table loses its old entry. A change of case alone is no rename here.
        if (!previousName.isEmpty() && previousName.compare(name, Qt::CaseInsensitive) != 0)
            access_->SetTempTableProps(file, previousName, nullptr);
        // Ownership passes to the database access. The registration comes before the reload so
        // that LoadDefinition can already find the table by its new structure.
        access_->SetTempTableProps(file, name, props.release());
    }
    ClearDefinition();
    LoadDefinition(file);
}
