// Request views: a request's compiled SELECT becomes a server view, and a
// description of the view (fields, key, links to the tables it shows) gives
// it metadata, so that the rest of the system treats it like a table.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <memory>

namespace dbrequest_view_cpp {

// The result name of the select item that shows alias.column.
QString findColumn(const TDBRequest &copy, const QString &alias, const QString &column)
{
    for (int i = 0; i < copy.Select().Count(); ++i) {
        const TSelectItem *s = copy.Select().GetItem(i);
        if (SameDbName(s->Origin(), alias) && SameDbName(s->GetText(), column))
            return s->GetFieldName();
    }
    // An empty result means that the column is not shown; CreateView then looks for another column
    // or appends one.
    return QString();
}

// Both the text and the alias of an item count as taken. With "T.Id as Code" in the list, neither
// Id nor Code is free, so an appended column cannot be confused with an aliased one.
bool nameTaken(const TDBRequest &copy, const QString &name)
{
    for (int i = 0; i < copy.Select().Count(); ++i) {
        const TSelectItem *s = copy.Select().GetItem(i);
        if (SameDbName(s->GetText(), name) || SameDbName(s->Alias(), name))
            return true;
    }
    return false;
}

// Appends alias.column to the copy's select list under a free result name
// (the column, else column_1, column_2 ...); the name, empty when none is
// free.
QString addColumn(TDBRequest &copy, const QString &alias, const QString &column)
{
    QString name;
    if (!nameTaken(copy, column)) {
        name = column;
    } else {
        // With Id and Id_1 taken, the second pass yields Id_2. The search gives up after
        // column_999, and nothing has been added to the list by then.
        for (int n = 1; n <= 999 && name.isEmpty(); ++n) {
            const QString candidate = column + QLatin1Char('_') + QString::number(n);
            if (!nameTaken(copy, candidate))
                name = candidate;
        }
        if (name.isEmpty())
            return QString();
    }
    TSelectItem *s = copy.Select().Add();
    s->SetOrigin(alias);
    s->SetText(column);
    // The alias is set only when the column's own name was not free.
    if (name != column)
        s->SetAlias(name);
    return name;
}

// Whether the view still has one row per row of the FROM item's table.
bool rowPerRow(const TDBRequest &copy, const TFromItem *f, const QString &keyFields)
{
    // Without GROUP BY no rows are merged, so the key need not be checked.
    if (copy.Group().Count() == 0)
        return true;
    const QString alias = f->EffectiveAlias;
    for (int i = 0; i < copy.Group().Count(); ++i) {
        const TGroupItem *g = copy.Group().GetItem(i);
        // A group item may carry its alias inside the name or in Origin. For alias T and key Id,
        // both a FieldName of "T.Id" and an Origin of T with FieldName "Id" match.
        if (SameDbName(g->FieldName(), alias + QLatin1Char('.') + keyFields))
            return true;
        if (SameDbName(g->Origin, alias) && SameDbName(g->FieldName(), keyFields))
            return true;
    }
    return false;
}

// False for a blank list and for "A,B" or "A;B". Callers ask this before addColumn, which appends
// exactly one column.
bool singleName(const QString &keyFields)
{
    const QString k = keyFields.trimmed();
    return !k.isEmpty() && !k.contains(QLatin1Char(',')) && !k.contains(QLatin1Char(';'));
}

} // namespace dbrequest_view_cpp

// Works on a compiled copy, so the appended columns and changed options stay out of this request's
// own select list. The order matters: the link pass may add columns, then the copy is opened to
// learn the fields, and the SQL text is taken last.
void TDBRequest::CreateView(bool system, const QString &sqlText, bool flag)
{
    using namespace dbrequest_view_cpp;
    if (ViewName.trimmed().isEmpty())
        RaiseDBKernelError(Name() + QStringLiteral(": cannot create view. Not specified view name"));
    CheckDBAccess();
    TDBAccess *access = DBAccess();

    // The copy outlives the cache bound to it.
    auto copy = std::make_unique<TDBRequest>();
    auto cache = std::make_unique<TDBCache>();
    auto desc = std::make_unique<TTableStruct>();
    desc->Flag = flag;

    Compile();
    copy->Assign(*this);
    // Set between Assign and the copy's Compile, so that the copy compiles under the same settings
    // as this request.
    copy->IgnoreDataSubSets = IgnoreDataSubSets;
    copy->ShowArchive = ShowArchive;
    copy->ArchiveTable = ArchiveTable;
    copy->Compile();

    // Chosen before the Updates flags are cleared further down. It stays null when the FROM
    // section is empty, hence the later tests of main.
    TFromItem *main = copy->FindUpdatesFromItem();
    if (!main && copy->From().Count() > 0)
        main = copy->From().GetItem(0);

    // Links from the view to the tables whose rows it shows.
    for (int i = 0; i < copy->From().Count(); ++i) {
        TFromItem *f = copy->From().GetItem(i);
        TTableProps *props = access->FindTableProps(f->TableName());
        if (!props)
            RaiseDBKernelError(QStringLiteral("Cannot create view: properties for table '") + f->TableName() +
                               QStringLiteral("' not found"));
        const QString keys = props->KeyFields.trimmed();
        // Two kinds of item get no link: those whose rows the grouping merges, and IsChild items
        // joined directly to main.
        if (!rowPerRow(*copy, f, keys) || (f->Master == main && f->IsChild))
            continue;
        QString column = findColumn(*copy, f->EffectiveAlias, keys);
        const TLinkInfo *remembered = nullptr;
        // If the key itself is not shown, a column that refers to it will do, since the join makes
        // the two equal. With Orders joined to Customers and only Orders.CustomerId selected, the
        // link to Customers runs over CustomerId. The main item is left out and needs its own key.
        if (column.isEmpty() && f != main) {
            for (TLinkInfo *l : props->ChildLinks.Items()) {
                QString alias;
                // The referring column may sit on either side of the join: in the item that f is
                // joined to, or, in the branch below, in an item joined to f. Empty MasterFields
                // accept a link between the two tables whatever its RefFields.
                if (f->Master && SameDbName(f->Master->TableName(), l->Child) &&
                    (f->MasterFields().isEmpty() || SameNameList(l->RefFields, f->MasterFields()))) {
                    alias = f->Master->EffectiveAlias;
                } else {
                    for (int j = 0; j < copy->From().Count() && alias.isEmpty(); ++j) {
                        TFromItem *c = copy->From().GetItem(j);
                        if (c->Master == f && SameDbName(c->TableName(), l->Child) &&
                            (c->MasterFields().isEmpty() || SameNameList(l->RefFields, c->MasterFields())))
                            alias = c->EffectiveAlias;
                    }
                }
                if (alias.isEmpty())
                    continue;
                remembered = l;
                column = findColumn(*copy, alias, l->RefFields);
                if (column.isEmpty() && AutoCreateLinks && singleName(l->RefFields))
                    column = addColumn(*copy, alias, l->RefFields.trimmed());
                // The first link that fits a join ends the search, even when no column came of it.
                // The key is then tried below, and remembered still supplies the link's Custom
                // text.
                break;
            }
        }
        // A composite key has no single view column to point at.
        if (column.isEmpty() && AutoCreateLinks && singleName(keys))
            column = addColumn(*copy, f->EffectiveAlias, keys);
        // No usable column costs only this link; the view is still created.
        if (column.isEmpty())
            continue;
        TLinkItem *link = desc->Links->Add();
        link->UpgradeAction = uaCreate;
        link->MasterTable = f->TableName();
        // MasterFields names the view's column, MasterKeyFields the key in the table itself. If Id
        // was appended as Id_1, they hold Id_1 and Id.
        link->MasterFields = column;
        link->DeleteAction = daNone;
        link->MasterKeyFields = keys;
        link->ChildTable = ViewName;
        if (remembered)
            link->Custom->SetText(remembered->Custom->Text());
        else
            link->Custom->SetText(QStringLiteral("Label=") + props->GetRawLabel());
    }

    // The view's columns: the copy opened without rows.
    for (int i = 0; i < copy->From().Count(); ++i)
        copy->From().GetItem(i)->SetUpdates(false);
    copy->SetName(QStringLiteral("ViewGenerator"));
    cache->SetName(QStringLiteral("ViewSource"));
    copy->EmptyResult = true;
    copy->ParentPacketRecords = false;
    copy->PacketRecords = -1;
    // The cache opens the copy with the columns appended by the link pass, so these become fields
    // of the view as well.
    cache->SetRequest(copy.get());
    cache->Options = CacheOption(coAutoDisplay);
    cache->Open();

    desc->System = system;
    desc->TableName = ViewName;
    desc->OwnAccess = access;
    TTableProps *mainProps = main ? access->FindTableProps(main->TableName()) : nullptr;
    // The view starts from the main table's Custom text and key. Without properties for a main
    // item it gets neither.
    if (mainProps) {
        desc->Custom->SetText(mainProps->Custom->Text());
        TIndexItem *index = desc->Indexes->Add();
        index->Options = TIndexStructOptions{idxPrimary};
        index->IndexFields = mainProps->KeyFields;
    }
    if (main)
        desc->BaseTable = main->TableName();
    // Must follow the copying of Custom above, which would otherwise overwrite the view's own
    // title.
    if (!ViewTitle.isEmpty())
        desc->Custom->SetValue(QStringLiteral("Label"), ViewTitle);

    for (int i = 0; i < cache->Fields().Count(); ++i) {
        TField *field = cache->Fields()[i];
        const QString name = field->FieldName();
        TSelectItem *s = copy->FindSelectItem(name);
        if (!s)
            RaiseDBKernelError(QStringLiteral("Cannot find select item for field '") + name + QStringLiteral("'"));
        TFieldItem *item = desc->Fields->Add();
        // A column bound to no FROM item has no source table, so the view itself is named as its
        // origin.
        item->Origin = s->FromItem ? s->FromItem->TableName() : ViewName;
        item->FieldName = name;
        // Metadata is preferred, since it also knows precision, the required flag and Custom text;
        // otherwise the type is derived from the opened field.
        if (TFieldProps *p = cache->FindFieldProps(name)) {
            item->DataType = p->DataType;
            item->Size = p->Size;
            item->Precision = p->Precision;
            item->Custom->SetText(p->Custom->Text());
            if (p->Required)
                item->Options.Include(foRequired);
            item->NativeName = p->FieldName;
        } else {
            item->DataType = FieldTypeToDataType(field->DataType());
            item->Size = field->Size();
            // Floats without metadata get a fixed size of 20 with 6 decimals in place of the
            // field's own size.
            if (field->DataType() == ftFloat) {
                item->Size = 20;
                item->Precision = 6;
            }
            item->NativeName = name;
        }
        // Set after Custom was copied, so the label shown in the result wins over the one in the
        // source metadata.
        item->Custom->SetValue(QStringLiteral("Label"), field->DisplayLabel());
        if (!field->Visible())
            item->Options.Include(foHidden);
        item->UpgradeAction = uaCreate;
    }

    TStringList lines;
    // A supplied text replaces only the SQL. Fields and links still describe the copy, so the text
    // has to return columns of the same names.
    if (!sqlText.isEmpty()) {
        lines.SetText(sqlText);
    } else {
        // The copy was last compiled for an empty result. Both the flag and the compiled state are
        // reset so that the view's SQL is built anew and returns rows.
        copy->EmptyResult = false;
        copy->SetCompiled(false);
        copy->Compile();
        lines.Assign(copy->CompiledSQL());
    }
    cache->Close();
    desc->UpgradeAction = uaCreate;
    desc->CreateViewFromSQL(access, lines);
}
