// The insert-field menu of the manual filter: the tables of a report's
// definition that the request holds, with their fields.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/stat/design/statquery_files.h"
#include "orv_lib/stat/params/filterrows.h"

// Follows the order of the report's TABLES section and keeps the tables found both in the metadata
// and in the definition's FROM. Without a definition or access the menu is empty.
QList<TStatFieldMenuTable> BuildFieldMenu(const QString &reportFileName, TDBRequest *definition, TDBAccess *access)
{
    using namespace statquery_files;
    QList<TStatFieldMenuTable> menu;
    if (!definition || !access)
        return menu;
    TIniFileFake ini(reportFileName);
    TStringList lines;
    ini.ReadSectionValues(QStringLiteral("TABLES"), &lines);
    for (int i = 0; i < lines.Count(); ++i) {
        const QStringList items = SplitCommaLine(lines.ValueFromIndex(i));
        // Shorter lines are passed over; the items used below are 0, 2 and 3.
        if (items.size() <= 4)
            continue;
        const QString table = ReduceRef(Item(items, 0));
        const QString alias = Item(items, 2);
        const TTableProps *props = access->FindTableProps(table);
        if (!props)
            continue;
        TFromItem *from = nullptr;
        for (int k = 0; k < definition->From().Count() && !from; ++k) {
            TFromItem *f = definition->From().GetItem(k);
            // A FROM item with an alias is matched by that alone, so one table joined twice gives
            // two entries. The table's name counts only for an item without alias.
            if ((!f->Alias().isEmpty() && f->Alias().compare(alias, Qt::CaseInsensitive) == 0) ||
                (f->Alias().isEmpty() && f->TableName().compare(table, Qt::CaseInsensitive) == 0))
                from = f;
        }
        if (!from)
            continue;
        const QString title = access->GetLangText(Item(items, 3));
        TStatFieldMenuTable entry;
        entry.Caption = title.isEmpty() ? props->GetLabel() : title;
        // A picked field is inserted as "alias.field " with a closing blank, so that an operator
        // can follow directly. The qualifier is the one the request itself uses.
        const QString prefix = (from->Alias().isEmpty() ? from->TableName() : from->Alias()) + QLatin1Char('.');
        for (int k = 0; k < props->GetFieldCount(); ++k) {
            const TFieldProps *field = props->GetField(k);
            entry.Fields.append({field->GetLabel(), prefix + field->FieldName + QLatin1Char(' ')});
        }
        menu.append(entry);
    }
    return menu;
}
