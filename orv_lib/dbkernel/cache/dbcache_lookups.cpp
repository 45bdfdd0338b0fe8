// Calculated lookup fields of a cached data set, and the lookup sources of
// the access they are computed from.
#include "orv_lib/dbkernel/cache/dbcache.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/sysutils.h"

namespace dbcache_lookups_cpp {

// The entries of a comma list; commas inside parentheses do not cut.
QStringList splitEntries(const QString &text)
{
    // Splits by hand so that parentheses count: "A=f(x,y),B" gives "A=f(x,y)" and "B". Blank
    // pieces are dropped, so "A,,B" gives two entries.
    QStringList out;
    QString current;
    int depth = 0;
    for (const QChar c : text) {
        // A closing parenthesis without an opener does not take the depth below zero; otherwise
        // the commas after it would stop cutting.
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        if (c == u',' && depth == 0) {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // The last entry has no comma behind it and is added here.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}


// Registration and search both go through this key, so " orders" and "ORDERS" name the same
// source.
QString sourceKey(const QString &table) { return AnsiUpperCase(table.trimmed()); }

TDBCache *sourceIn(const QMap<QString, QPointer<TComponent>> &map, const QString &table)
{
    // The map holds guarded pointers: a source destroyed in the meantime reads as null and is
    // treated like a table that was not found.
    const auto it = map.constFind(sourceKey(table));
    return it == map.constEnd() ? nullptr : dynamic_cast<TDBCache *>(it.value().data());
}

// Whether the source's request brings in the field: a select item of that
// name, or one that selects every column.
bool requestSelects(TDBRequest *r, const QString &field)
{
    // Without a request there is nothing to add a column to, so the field counts as selected.
    if (!r)
        return true;
    for (int i = 0; i < r->Select().Count(); ++i) {
        TSelectItem *s = r->Select().GetItem(i);
        if (s->GetText().trimmed() == QLatin1String("*") ||
            s->GetFieldName().compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace dbcache_lookups_cpp

// ============================================================ the access

void TDBAccess::RegisterLookupSource(const QString &table, TDBCache *cache)
{
    // A null cache withdraws the registration of the table.
    const QString key = dbcache_lookups_cpp::sourceKey(table);
    if (cache)
        LookupSources.insert(key, cache);
    else
        LookupSources.remove(key);
}

// A registered source goes before one built automatically for the same table.
TDBCache *TDBAccess::FindLookupSource(const QString &table) const
{
    if (TDBCache *c = dbcache_lookups_cpp::sourceIn(LookupSources, table))
        return c;
    return dbcache_lookups_cpp::sourceIn(AutoLookupSources, table);
}

// Finds the source for a lookup or builds one on first use, and sees to it that the lookup field
// is among its columns. The result may be closed, either new or closed here for a new column;
// ComputeCalcLookup opens it before searching.
TDBCache *TDBAccess::GetLookupSource(const TCalcExpr &expr)
{
    using namespace dbcache_lookups_cpp;
    if (expr.LookupTable.trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("Lookup source for table '%1' not found").arg(expr.LookupTable));
    TDBCache *source = FindLookupSource(expr.LookupTable);
    if (!source) {
        auto *request = new TDBRequest(nullptr);
        request->SetDBAccess(this);
        TFromItem *from = request->From().Add();
        from->SetTableName(expr.LookupTable);
        // The select list starts with the key fields alone; the lookup field is added by the
        // common step below, which also serves sources that already exist.
        for (const QString &key : SplitNameList(expr.LookupKeyFields)) {
            TSelectItem *s = request->Select().Add();
            s->SetText(key);
        }
        source = new TDBCache(this);
        source->SetRequest(request);
        source->OwnsRequest = true;
        // Stored under the normalised key, so the next lookup into this table shares the source
        // and at most adds its own column.
        AutoLookupSources.insert(sourceKey(expr.LookupTable), source);
    }
    if (!expr.LookupField.isEmpty()) {
        // An open source is judged by the fields it really has, a closed one by what its request
        // would select.
        const bool lacks = source->Active() ? source->FindField(expr.LookupField) == nullptr
                                            : !requestSelects(source->Request(), expr.LookupField);
        if (lacks && source->Request()) {
            // Rows already loaded lack the new column, so the cache is closed and the next opening
            // loads them with it.
            source->CloseCache();
            TSelectItem *s = source->Request()->Select().Add();
            s->SetText(expr.LookupField);
        }
    }
    return source;
}

void TDBAccess::FreeAutoLookupSources()
{
    // The pointers are copied and the map emptied before anything is deleted, so code run by a
    // destructor finds no entry for a dying source. Deleting a pointer that has become null does
    // nothing.
    const QList<QPointer<TComponent>> sources = AutoLookupSources.values();
    AutoLookupSources.clear();
    for (const QPointer<TComponent> &c : sources)
        delete c.data();
}

// ============================================================= the cache

QList<TCalcLookupEntry> TDBCache::CalcLookupEntries() const
{
    using namespace dbcache_lookups_cpp;
    // The parsed entries stay valid as long as the text they came from is unchanged; assigning
    // another text to CalcLookups is enough to have it parsed again.
    if (CalcLookups == parsedCalcLookups_)
        return calcLookupEntries_;
    QList<TCalcLookupEntry> entries;
    // Without a request, a scratch one on the cache's access parses.
    std::unique_ptr<TDBRequest> scratch;
    TDBRequest *r = request_;
    if (!r) {
        scratch = std::make_unique<TDBRequest>();
        scratch->SetDBAccess(access_);
        r = scratch.get();
    }
    for (const QString &entry : splitEntries(CalcLookups)) {
        const int eq = entry.indexOf(QLatin1Char('='));
        TCalcLookupEntry e;
        // The descriptor is what follows the first equals sign, or the whole entry when there is
        // none.
        e.Descriptor = (eq < 0 ? entry : entry.mid(eq + 1)).trimmed();
        r->ParseFieldDescriptor(nullptr, e.Descriptor, e.Expr);
        // A name given inside the descriptor wins; the text left of the equals sign is the
        // fallback.
        e.ResultField = e.Expr.Name.trimmed();
        if (e.ResultField.isEmpty() && eq > 0)
            e.ResultField = entry.left(eq).trimmed();
        e.SourceFields = SplitNameList(e.Expr.KeyFields);
        e.LookupTable = e.Expr.LookupTable.trimmed();
        e.LookupKeyFields = SplitNameList(e.Expr.LookupKeyFields);
        e.LookupField = e.Expr.LookupField.trimmed();
        entries << e;
    }
    // Text and entries are stored together after the loop, so an exception while parsing leaves
    // the former pair intact.
    parsedCalcLookups_ = CalcLookups;
    calcLookupEntries_ = entries;
    return entries;
}

// Adding the same pair twice has no effect. The comparison is exact apart from outer spaces, so a
// difference in case makes a new entry.
void TDBCache::AddCalcLookup(const QString &field, const QString &descriptor)
{
    const QString entry = field.trimmed() + QLatin1Char('=') + descriptor.trimmed();
    for (const QString &e : dbcache_lookups_cpp::splitEntries(CalcLookups))
        if (e == entry)
            return;
    CalcLookups = CalcLookups.isEmpty() ? entry : CalcLookups + QLatin1Char(',') + entry;
}

void TDBCache::AttachCalcLookups()
{
    if (CalcLookups.trimmed().isEmpty())
        return;
    for (const TCalcLookupEntry &e : CalcLookupEntries()) {
        if (e.SourceFields.isEmpty())
            continue;
        // With source fields A and B the handler goes on B, the last one, so B should be filled in
        // after A. It replaces an OnChange handler the field already had.
        if (TField *f = FindField(e.SourceFields.last()))
            f->OnChange = [this](TField *sender) { OnLookupSourceChange(sender); };
    }
}

void TDBCache::OnLookupSourceChange(TField *field)
{
    if (!field)
        return;
    for (const TCalcLookupEntry &e : CalcLookupEntries()) {
        for (const QString &s : e.SourceFields) {
            if (s.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                ComputeCalcLookup(e);
                return;
            }
        }
    }
}

void TDBCache::RecomputeCalcLookups()
{
    if (CalcLookups.trimmed().isEmpty())
        return;
    for (const TCalcLookupEntry &e : CalcLookupEntries())
        ComputeCalcLookup(e);
}

void TDBCache::ComputeCalcLookup(const TCalcLookupEntry &entry)
{
    TField *result = FindField(entry.ResultField);
    // The result can be written only while the record is being edited or inserted; in other states
    // the call does nothing.
    if (!result || (State() != dsEdit && State() != dsInsert))
        return;
    TDBAccess *access = request_ ? request_->DBAccess() : access_.data();
    if (!access)
        RaiseDBKernelError(QStringLiteral("Lookup source for table '%1' not found").arg(entry.LookupTable));
    TDBCache *source = access->GetLookupSource(entry.Expr);
    if (!source->Active())
        source->Open();
    QVariant value;
    TCacheBulkUpdate bulk(source);
    // The value must be read while the source still stands on the row found, before the bulk
    // update is finished.
    if (LocateByFields(source, this, entry.LookupKeyFields.join(QLatin1Char(';')),
                       entry.SourceFields.join(QLatin1Char(','))))
        value = source->FieldByName(entry.LookupField)->Value();
    bulk.Finish();
    // A key that was not found leaves the value invalid, and clearing the result keeps the text of
    // the former key from staying on.
    if (value.isNull() || !value.isValid())
        result->Clear();
    else
        result->SetValue(value);
}
