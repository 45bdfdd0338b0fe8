// Column files of the grid property set and the cache options it holds.
#include "orv_lib/proto/grid/gridprops.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/cachelinks.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/grid/prconfig.h"

#include <QtCore/QFile>
#include <QtCore/QHash>

namespace gridpropfiles_cpp {

// Writer and reader both choose the format by this test, so a name leads to the same format in
// both directions.
bool isGridFile(const QString &fileName) { return fileName.endsWith(QStringLiteral(".grid"), Qt::CaseInsensitive); }

QStringList fieldList(const QString &text)
{
    return SplitNameList(text);
}

int indexOfNoCase(const QStringList &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A missing tag reads as 0, so optional numbers need no check at the call.
int numberOr0(const TPRConfigNode *n)
{
    return n ? n->AsInteger() : 0;
}

// The table whose fields the sort may name.
TTableProps *mainTable(TDBCache *cache)
{
    TDBRequest *r = cache->Request();
    TDBAccess *access = cache->Access();
    // Tries three sources in turn: a select item that is exactly "*" and whose table is known, the
    // cache's own table, then the table of a FROM with a single entry. A star whose table is not
    // found does not end the search. Null sends SortFieldsExist to the select items instead.
    for (int i = 0; r && i < r->Select().Count(); ++i) {
        TSelectItem *s = r->Select().GetItem(i);
        if (s->GetText().trimmed() == QLatin1String("*") && access)
            if (TTableProps *t = access->FindTableProps(s->TableName))
                return t;
    }
    if (TTableProps *t = cache->GetTableProps())
        return t;
    if (r && r->From().Count() == 1 && access)
        return access->FindTableProps(r->From().GetItem(0)->TableName());
    return nullptr;
}

} // namespace gridpropfiles_cpp

// ------------------------------------------------------------ column files

void WriteColumnsFile(TPowerDBGridColumns *columns, const QString &fileName)
{
    if (!gridpropfiles_cpp::isGridFile(fileName)) {
        columns->SaveToFile(orvwin::LocalPath(fileName));
        return;
    }
    TPRConfigInfo info;
    info.SetRootName(QStringLiteral("grid"));
    for (int i = 0; i < columns->Count(); ++i) {
        TColumn *c = columns->Items(i);
        // The reader finds columns by field name and skips nodes without one, so such a column
        // could not be restored.
        if (c->FieldName().isEmpty())
            continue;
        // One instance per column, in the order of the grid. No index is written: the order of the
        // instances is the only record of the column order.
        TPRConfigNode *n = info.Node(QStringLiteral("Column"))->AddInstance();
        n->Node(QStringLiteral("FieldName"))->SetValue(c->FieldName());
        // Left out when equal to the field name, which the reader takes as the default. The test
        // is case-sensitive, so an id that differs only in case is still written.
        if (!c->FieldID().isEmpty() && c->FieldID() != c->FieldName())
            n->Node(QStringLiteral("FieldID"))->SetValue(c->FieldID());
        if (c->ExtraType() != ceNormal)
            n->Node(QStringLiteral("ExtraType"))->SetInteger(int(c->ExtraType()));
        n->Node(QStringLiteral("Width"))->SetInteger(c->Width());
    }
    // Without an engine the file is neither written nor read.
    if (!ConfigEngine())
        return;
    if (!info.SaveToFile(fileName))
        throw EWriteError(QStringLiteral("Error writing %1: %2").arg(fileName, info.LastError));
}

void ReadGridFileColumns(TPowerDBGridColumns *columns, TDataSet *dataSet, const QString &fileName)
{
    // Cleared before anything can fail, so a missing engine, an unreadable file or a file without
    // Column nodes leaves the set empty here.
    columns->Clear();
    if (!ConfigEngine())
        return;
    TPRConfigInfo info;
    if (!info.LoadFromFile(fileName))
        throw EReadError(QStringLiteral("Error reading %1: %2").arg(fileName, info.LastError));
    TPRConfigNode *column = info.FindNode(QStringLiteral("Column"));
    if (!column)
        return;
    int kept = 0;
    // The columns read so far: by field (the data set finds names without
    // case) for those whose id is the field name, else by field and id.
    QHash<const TField *, TColumn *> byField;
    QHash<QString, TColumn *> byId;
    TColumnGrid *grid = columns->Grid();
    // The resolved field is handed to the column only when it belongs to the grid's own data set;
    // otherwise the column gets just the name.
    const bool gridFields = grid && grid->GridDataSet() == dataSet;
    const QString fieldNameTag = QStringLiteral("FieldName"), fieldIDTag = QStringLiteral("FieldID"),
                  extraTypeTag = QStringLiteral("ExtraType"), widthTag = QStringLiteral("Width");
    const int count = column->InstanceCount();
    for (int i = 0; i < count; ++i) {
        TPRConfigNode *n = column->Instance(i);
        const TPRConfigNode *fn = n->FindChild(fieldNameTag);
        const QString fieldName = fn ? fn->GetValue() : QString();
        TField *field = fieldName.isEmpty() || !dataSet ? nullptr : dataSet->FindField(fieldName);
        // Nodes for fields the data set lacks are skipped, and without a data set that means all
        // of them.
        if (!field)
            continue;
        const TPRConfigNode *idNode = n->FindChild(fieldIDTag);
        const QString fieldID = idNode && !idNode->GetValue().isEmpty() ? idNode->GetValue() : fieldName;
        const bool ownId = fieldID.compare(fieldName, Qt::CaseInsensitive) == 0;
        // The field's address is part of the key, so the same id under two fields stands for two
        // columns. The id is lower-cased: "X" and "x" of one field share a column.
        const QString idKey = ownId ? QString()
                                    : QString::number(quintptr(field), 16) + QLatin1Char('\n') + fieldID.toLower();
        // A repeated node finds its earlier column and overwrites the extra type and width instead
        // of adding a second one.
        TColumn *c = ownId ? byField.value(field, nullptr) : byId.value(idKey, nullptr);
        if (!c) {
            c = columns->Add();
            if (gridFields)
                c->SetFieldName(fieldName, field);
            else
                c->SetFieldName(fieldName);
            // Case-sensitive, unlike ownId: an id that differs from the name only in case is kept
            // as written although the column is filed under its field.
            if (fieldID != fieldName)
                c->SetFieldID(fieldID);
            if (ownId)
                byField.insert(field, c);
            else
                byId.insert(idKey, c);
        }
        const int extra = gridpropfiles_cpp::numberOr0(n->FindChild(extraTypeTag));
        // A number outside ceNormal to ceLang becomes ceNormal, so the cast cannot produce a value
        // beyond the range.
        c->SetExtraType(extra >= ceNormal && extra <= ceLang ? TColumnExtra(extra) : ceNormal);
        c->SetWidth(gridpropfiles_cpp::numberOr0(n->FindChild(widthTag)));
        // New columns are appended, so only a repeated one moves.
        if (columns->Items(columns->Count() - 1) != c || columns->Count() - 1 != kept)
            c->SetIndex(kept);
        ++kept;
    }
}

void ReadColumnsFile(TPowerDBGridColumns *columns, TDataSet *dataSet, const QString &fileName)
{
    if (gridpropfiles_cpp::isGridFile(fileName))
        columns->LoadWithLoader(fileName, dataSet, ReadGridFileColumns);
    else
        columns->LoadFromFile(orvwin::LocalPath(fileName));
}

// Loads the columns from the file, falls back to the default ones, then fits the result to the
// data set. A read error of type Exception is logged and not passed on, so a bad file costs the
// user the saved layout but not the grid.
void ReloadGridColumnsCore(TPowerDBGridColumns *columns, TDataSet *dataSet, const QString &fileName,
                           const std::function<void()> &afterUpdate)
{
    columns->BeginUpdate();
    {
        // Ends the update on an exception too. The enclosing block closes before afterUpdate, so
        // that callback runs with this update already ended.
        const auto updated = OnScopeExit([&] { columns->EndUpdate(); });
        bool read = false;
        if (!fileName.isEmpty() && QFile::exists(orvwin::LocalPath(fileName))) {
            try {
                ReadColumnsFile(columns, dataSet, fileName);
                read = true;
            } catch (const Exception &e) {
                LogGridSettingsProblem(QStringLiteral("Grid columns: %1 was not read: %2").arg(fileName, e.Message()));
            }
        }
        // A read that failed midway may have added some columns; they must go, or the default ones
        // would not be built below.
        if (!read)
            columns->Clear();
        // Also applies to a file that was read but yielded no column.
        if (columns->Count() == 0)
            columns->RebuildColumns();
        // Runs backwards because Delete shifts the columns behind i, which have been handled by
        // then.
        for (int i = columns->Count() - 1; i >= 0; --i) {
            TColumn *c = columns->Items(i);
            // Only a width that is still the default is capped; a wide column with a different
            // width keeps it.
            if (c->Width() > MaxDefaultColumnWidth && c->Width() == c->DefaultWidth())
                c->SetWidth(MaxDefaultColumnWidth);
            if (c->ExtraType() == ceImage)
                c->SetExtraType(ceNormal);
            // Without a data set no field is found and every column is deleted. As this comes
            // after the rebuild, the set can end up empty.
            const TField *f = dataSet ? dataSet->FindField(c->FieldName()) : nullptr;
            if (!f || f->IsHiddenOrigin())
                columns->Delete(i);
        }
        // The field's type overrides the file: a boolean field always gets the check box, and a
        // stored check box on any other type is reset to normal.
        for (int i = 0; i < columns->Count(); ++i) {
            TColumn *c = columns->Items(i);
            TField *f = dataSet ? dataSet->FindField(c->FieldName()) : nullptr;
            if (f && f->DataType() == ftBoolean)
                c->SetExtraType(ceCheckBox);
            else if (c->ExtraType() == ceCheckBox)
                c->SetExtraType(ceNormal);
        }
    }
    if (afterUpdate)
        afterUpdate();
    // Looks at the columns as afterUpdate left them; the count is tested first because the set may
    // be empty.
    if (columns->Count() > 0 && columns->Items(0)->ExtraType() == ceMarker)
        columns->Items(0)->Title()->SetCaption(QString());
}

// ------------------------------------------------------------ cache options

void PrepareCacheOptions(TDBCache *cache)
{
    // Options are only added here. LoadCachePropsFrom calls this first and then sets or clears
    // coNoCount by the stored settings.
    cache->Options |= CacheOption(coAutoFormats) | CacheOption(coAutoDisplay) | CacheOption(coNoCount);
    if (cache->FieldDefs().Count() == 0 && cache->FieldCount() == 0)
        cache->Options |= CacheOption(coAutoFields);
    cache->ParentPacketRecords = false;
}

// Gives the cache's index fields, or nothing when they are just the key fields in the same order.
// The joined lists are compared, so the same fields in another order count as an own sort.
QString GetCacheOwnSortFields(TDBCache *cache)
{
    const QStringList own = gridpropfiles_cpp::fieldList(cache->IndexFieldNames());
    if (own.isEmpty())
        return QString();
    QStringList key;
    try {
        // If the key cannot be determined, key stays empty and cannot equal own, so the index
        // fields are returned.
        key = gridpropfiles_cpp::fieldList(cache->GetKeyFields());
    } catch (const Exception &) {
    }
    if (own.join(QLatin1Char(',')).compare(key.join(QLatin1Char(',')), Qt::CaseInsensitive) == 0)
        return QString();
    return own.join(QLatin1Char(','));
}

// Puts the range fields in front of the sort, each once. Stored fields A, B, C with range fields
// C, D give "C;D;A;B".
QString BuildCacheSortFields(const QString &storedFields, TDBCache *cache)
{
    QStringList fields = gridpropfiles_cpp::fieldList(storedFields);
    // The cache's own sort is used only when no sort was stored.
    if (fields.isEmpty() && !cache->IndexFieldNames().isEmpty())
        fields = gridpropfiles_cpp::fieldList(GetCacheOwnSortFields(cache));
    const QStringList range = gridpropfiles_cpp::fieldList(cache->RangeFields());
    // Walks from the last range field to the first, since each is put at the front; going forwards
    // would reverse them.
    for (int i = int(range.size()) - 1; i >= 0; --i) {
        const int at = gridpropfiles_cpp::indexOfNoCase(fields, range[i]);
        if (at >= 0)
            fields.removeAt(at);
        fields.prepend(range[i]);
    }
    return fields.join(QLatin1Char(';'));
}

QString JoinExistingFieldNames(const QStringList &names, TDBCache *cache)
{
    QStringList out;
    for (const QString &n : names)
        if (cache->FindField(n))
            out << n;
    return out.join(QLatin1Char(';'));
}

bool SortFieldsExist(const QStringList &names, TDBCache *cache)
{
    TDBRequest *r = cache->Request();
    if (!r)
        return false;
    // When a main table is found it alone decides, and the select items are not consulted.
    if (TTableProps *t = gridpropfiles_cpp::mainTable(cache)) {
        for (const QString &n : names)
            if (!t->FindField(n))
                return false;
        // An empty list of names passes as well, so LoadCachePropsFrom goes on to clear the
        // request's order when no sort is stored.
        return true;
    }
    for (const QString &n : names) {
        bool found = false;
        for (int i = 0; i < r->Select().Count() && !found; ++i) {
            TSelectItem *s = r->Select().GetItem(i);
            // An alias replaces the item's text: an item SUM1 with the alias S is found as S but
            // not as SUM1.
            found = s->Alias().isEmpty() ? s->GetText().compare(n, Qt::CaseInsensitive) == 0
                                         : s->Alias().compare(n, Qt::CaseInsensitive) == 0;
        }
        if (!found)
            return false;
    }
    return true;
}

void LoadCachePropsFrom(TDBCache *cache, const QString &name, bool global)
{
    PrepareCacheOptions(cache);
    TGridPropReader r;
    // The name, the cache and the Global flag are the reader's input and must be set before
    // ReadCacheProps.
    r.Name = name.isEmpty() ? GetGridSettingsName(cache) : name;
    r.SetCache(cache);
    r.Global = global;
    r.ReadCacheProps();
    TDBRequest *request = cache->Request();
    // A Distinct request goes without a count whatever the settings say. The else branch is needed
    // because PrepareCacheOptions has already set the option.
    if (r.NoRecordCount || (request && request->Distinct))
        cache->Options |= CacheOption(coNoCount);
    else
        cache->Options &= TDBCacheOptions(~CacheOption(coNoCount));
    if (r.LocalFilter)
        cache->Options |= CacheOption(coLocalFilter);
    else
        cache->Options &= TDBCacheOptions(~CacheOption(coLocalFilter));
    cache->PacketRecords = r.PacketRecords;
    cache->RememberedPacketRecords = r.PacketRecords;
    if (request)
        request->EmptyOnVoidFilter = r.EmptyOnVoidFilter;
    cache->SetSortMode(r.SortMode);
    cache->SetDescending(r.DescendingSort);
    const QStringList sort = gridpropfiles_cpp::fieldList(r.SortOrderFields);
    // Sort mode and direction are already applied at this point; only the index fields and the
    // request's order stay as they were when a field is unknown.
    if (!request || !SortFieldsExist(sort, cache))
        return;
    // The remembered key range stays: its fields lead the sort.
    cache->ApplyIndexFieldNames(BuildCacheSortFields(r.SortOrderFields, cache));
    request->Order().Clear();
    // With client sorting the request's order stays empty. Otherwise it gets the stored fields
    // only, without the range fields added above, all in the same direction.
    if (cache->IsClientSort())
        return;
    for (const QString &f : sort) {
        TOrderItem *o = request->Order().Add();
        o->SetText(GetRequestFieldSQLLang(request, f));
        o->Desc = cache->Descending();
    }
}

// ------------------------------------------------------------ names

TGridSettingsSectionHook &GridSettingsSectionHook()
{
    // Created on first use and returned by reference, so assigning to the result installs the
    // hook. There is one slot: a new hook replaces the previous one.
    static TGridSettingsSectionHook hook;
    return hook;
}

TGridQueryFileHook &GridQueryFileHook()
{
    static TGridQueryFileHook hook;
    return hook;
}

// Names the settings after the component's parent, not the component itself; without a parent the
// name is empty.
QString GetGridSettingsName(const QObject *component)
{
    const QObject *owner = component ? component->parent() : nullptr;
    if (!owner)
        return QString();
    QString section;
    // The section counts only when the hook returns true; otherwise the class name is used, even
    // if the hook wrote something into section.
    if (GridSettingsSectionHook() && GridSettingsSectionHook()(owner, section))
        return section;
    if (const auto *c = dynamic_cast<const TComponent *>(owner))
        return c->ClassName();
    return QString::fromLatin1(owner->metaObject()->className());
}

void LogGridSettingsProblem(const QString &text)
{
    TOrvAppComponentFactory::Instance().GetAppEvent()->WriteLog(text);
}
