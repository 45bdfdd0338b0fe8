/*
 * Loads a lookup's saved settings from a per-table file and writes the lookup's own values back
 * where the file has none. LoadLookupConfig prepares the search source first, because the later
 * steps check field names against its request or open rows. MakeConfigName then gives the file,
 * FilterOrderFields drops search codes the source cannot supply, and applyOrder sets the sort on
 * both the cache and its request. The caller's flags carry state between calls, so packet size and
 * parameter list are not reloaded each time.
 */
#include "lookupconfig.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lookup/dblookup.h"
#include "orv_lib/proto/lookup/lookupdata.h"

namespace lookupconfig_cpp {

const QString Lookup = QStringLiteral("LOOKUP");

TLookupDocumentConfigProc &documentConfig()
{
    static TLookupDocumentConfigProc p;
    return p;
}
TLookupDefaultSearchCodesProc &defaultCodes()
{
    static TLookupDefaultSearchCodesProc p;
    return p;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "[A].[B]" and "A.B" compare alike.
QString bare(QString text)
{
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return text.trimmed();
}

// Answers nullptr without a database access or a search table, so callers test the result before
// asking for fields.
TTableProps *tableOf(const TDBLookupCore *l)
{
    return l->Access() && !l->SearchTable().isEmpty() ? l->Access()->FindTableProps(l->SearchTable()) : nullptr;
}

// A select item whose result name or expression is the field.
bool selectedByItem(const TDBRequest *r, const QString &field)
{
    if (!r)
        return false;
    for (int i = 0; i < r->Select().Count(); ++i) {
        const TSelectItem *s = r->Select().GetItem(i);
        if (sameName(s->GetFieldName(), field) || sameName(bare(s->GetText()), field))
            return true;
    }
    return false;
}

bool selectsAll(const TDBRequest *r)
{
    // No request or an empty select list counts as selecting every column, which leaves the
    // decision to the table's metadata.
    if (!r || r->Select().Count() == 0)
        return true;
    for (int i = 0; i < r->Select().Count(); ++i)
        if (r->Select().GetItem(i)->GetText().trimmed() == QLatin1String("*"))
            return true;
    return false;
}

// The field's select expression with its table alias, as GROUP BY would
// name it.
QString groupExpression(const TDBRequest *r, const QString &table, const QString &field)
{
    // A plain item with origin T and text [NAME] gives T.NAME. A field outside the select list
    // gets the main table's alias, or the table name when there is no alias.
    if (const TSelectItem *s = r->FindSelectItem(field))
        return s->IsExpr ? bare(s->GetText())
                         : (s->Origin().isEmpty() ? QString() : s->Origin() + QLatin1Char('.')) + bare(s->GetText());
    const QString alias = r->GetMainTableAlias().isEmpty() ? table : r->GetMainTableAlias();
    return alias + QLatin1Char('.') + field;
}

bool inGroupBy(const TDBRequest *r, const QString &expr)
{
    for (int i = 0; i < r->Group().Count(); ++i)
        if (sameName(bare(r->Group().GetItem(i)->FieldName()), expr))
            return true;
    return false;
}

// Whether the search rows can be sorted by the field.
bool orderable(TDBLookupCore *l, TDBCache *source, const QString &field)
{
    // The checks run from cheapest to strictest. A selected field can always be sorted by, and an
    // open source is judged by the fields it really has. Only an unopened source is judged by its
    // request and the table's metadata.
    const TDBRequest *r = source->Request();
    if (selectedByItem(r, field))
        return true;
    if (source->Active())
        return source->FindField(field) != nullptr;
    // SQL allows ORDER BY under DISTINCT only on selected expressions, and the field was not found
    // among them above.
    if (r && r->Distinct)
        return false;
    TTableProps *t = tableOf(l);
    if (!t || !t->FindField(field))
        return false;
    // In a grouped query an unselected column can be sorted by only if it is itself grouped.
    if (r && r->Group().Count() > 0 && !inGroupBy(r, groupExpression(r, l->SearchTable(), field)))
        return false;
    return true;
}

void applyOrder(TDBLookupCore *l, TIniFileFake &ini, bool firstLoad)
{
    TDBCache *source = l->SearchSource();
    QStringList fields = SplitNameList(ini.ReadString(QStringLiteral("DataSet"), QStringLiteral("Order"), QString()));
    // Runs backwards so that a removal does not shift the entries still to be checked.
    for (qsizetype i = fields.size() - 1; i >= 0; --i)
        if (!orderable(l, source, fields[i]))
            fields.removeAt(i);
    const QString names = fields.join(QLatin1Char(';'));
    // Must be taken before the names are set, or the comparison would never find a difference.
    const bool changed = source->IndexFieldNames().compare(names, Qt::CaseInsensitive) != 0;
    source->SetIndexFieldNames(names);
    if (firstLoad)
        source->PacketRecords = l->PacketRecords;
    if (TDBRequest *r = source->Request()) {
        QStringList exprs;
        for (const QString &f : fields)
            exprs << l->FieldExpression(f);
        // The whole sort goes into the first order item as one text, for example "T.A, T.B".
        // Repeated loads overwrite it instead of adding items.
        TOrderItem *first = r->Order().Count() > 0 ? r->Order().GetItem(0) : r->Order().Add();
        first->SetText(exprs.join(QStringLiteral(", ")));
    }
    // Rows already read are in the old order, so an open source is read again, but only if the
    // sort changed and it has rows.
    if (changed && source->Active() && !source->IsEmpty()) {
        source->Close();
        source->Open();
        source->Options &= TDBCacheOptions(~CacheOption(coAutoFields));
    }
}

} // namespace lookupconfig_cpp

TLookupDocumentConfigProc &LookupDocumentConfig() { return lookupconfig_cpp::documentConfig(); }
TLookupDefaultSearchCodesProc &LookupDefaultSearchCodes() { return lookupconfig_cpp::defaultCodes(); }

QString MakeConfigName(const TDBLookupCore *lookup, const QString &saveTale)
{
    const QString folder = LookupsFolder();
    if (folder.isEmpty())
        RaiseDBKernelError(QStringLiteral("Non defined lookups configuration path"));
    // The folder already ends with its delimiter. Table T1 with tale A and subset S gives the
    // folder followed by T1_A_S.
    QString name = folder + lookup->SearchTable();
    if (!saveTale.trimmed().isEmpty())
        name += QLatin1Char('_') + saveTale;
    // Without a filter hook the subset code is always added; a hook can refuse it, and lookups of
    // different subsets then share one file.
    if (!lookup->DataSubSetCode().isEmpty() &&
        (!LookupDataSubSetFilter() || LookupDataSubSetFilter()(const_cast<TDBLookupCore *>(lookup))))
        name += QLatin1Char('_') + lookup->DataSubSetCode();
    return name;
}

QString FilterOrderFields(TDBLookupCore *lookup, const QString &codes)
{
    QStringList fields = CommaTextToList(codes);
    TDBCache *source = lookup->SearchSource();
    const TDBRequest *r = source ? source->Request() : nullptr;
    TTableProps *t = lookupconfig_cpp::tableOf(lookup);
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        const QString f = fields[i].trimmed();
        // A code stays if the open source has it, if everything is selected and the table has it,
        // or if a select item yields it. With no search source at all, the table's metadata alone
        // decides.
        const bool kept = (source && source->Active() && source->FindField(f)) ||
                          (lookupconfig_cpp::selectsAll(r) && t && t->FindField(f)) ||
                          lookupconfig_cpp::selectedByItem(r, f);
        if (!kept)
            fields.removeAt(i);
    }
    return fields.join(QLatin1Char(','));
}

void LoadLookupConfig(TDBLookupCore *lookup, const QString &saveTale, const QString &listKey,
                      TLookupConfigFlags &flags)
{
    const QString &section = lookupconfig_cpp::Lookup;
    try {
        lookup->PrepareSearchSource(false);
    } catch (const Exception &) {
        // The search source's own error shows when the user searches.
    }
    if (lookup->SearchTable().isEmpty())
        return;
    // The document hook takes over the whole load. This return and the one above leave the flags
    // untouched, so a later call still counts as a first load if none has finished.
    if (lookup->DocumentMode && LookupDocumentConfig()) {
        LookupDocumentConfig()(lookup, 0);
        return;
    }
    const QString name = MakeConfigName(lookup, saveTale);
    // Comes after MakeConfigName, which raises an error on an empty folder, so no directory is
    // created from an empty path.
    ForceDirectoriesCached(LookupsFolder());
    TIniFileFake ini(name);

    // The file wins over the lookup's own value. The lookup's value only fills a missing entry,
    // and nothing is written when both are empty.
    const QString labels = ini.ReadString(section, QStringLiteral("Labels"), QString());
    if (!labels.isEmpty())
        lookup->LabelFields = labels;
    else if (!lookup->LabelFields.isEmpty())
        ini.WriteString(section, QStringLiteral("Labels"), lookup->LabelFields);
    const QString hints = ini.ReadString(section, QStringLiteral("Hints"), QString());
    if (!hints.isEmpty())
        lookup->HintFields = hints;
    else if (!lookup->HintFields.isEmpty())
        ini.WriteString(section, QStringLiteral("Hints"), lookup->HintFields);

    int model = ini.ReadInteger(section, QStringLiteral("DefaultModel"), 0);
    const int models = ini.ReadInteger(section, QStringLiteral("Models"), 0);
    // A default model without stored codes is not used: DefaultModel=3 with no Search3 entry falls
    // back to 0.
    if (ini.ReadString(section, QStringLiteral("Search%1").arg(model), QString()).isEmpty() || models == 0)
        model = 0;
    if (model == 0) {
        if (LookupDefaultSearchCodes() && lookup->SearchCodes.isEmpty())
            LookupDefaultSearchCodes()(lookup);
        // Stores the lookup's codes as model 1 for later loads. The local model stays 0, so this
        // load reads Search0 and, without such an entry, takes SearchCodes directly.
        if (!lookup->SearchCodes.isEmpty()) {
            ini.WriteString(section, QStringLiteral("Search1"), lookup->SearchCodes);
            ini.WriteInteger(section, QStringLiteral("DefaultModel"), 1);
            ini.WriteInteger(section, QStringLiteral("Models"), 1);
        }
    }
    const QString codes = FilterOrderFields(
        lookup, ini.ReadString(section, QStringLiteral("Search%1").arg(model), lookup->SearchCodes));
    // If no code passes the filter, the lookup keeps its previous codes instead of being left with
    // none.
    if (!codes.isEmpty())
        lookup->SearchCodes = codes;

    // An empty key field answers the table's first key field (KeyField), so
    // it follows a later change of the table.
    // The lookup keeps its packet size: a search source reads one packet
    // only, so a packet of one row would leave the chooser a single row.
    const bool firstLoad = !flags.ConfigLoaded;
    // FilterOrderFields copes with a missing search source, but applyOrder uses it unchecked, so
    // this test is needed.
    if (lookup->SearchSource())
        lookupconfig_cpp::applyOrder(lookup, ini, firstLoad);

    if (lookup->Style == lsParamList && !flags.ParamListLoaded) {
        const QString list =
            listKey.isEmpty() ? QStringLiteral("PARAMLIST") : QStringLiteral("PARAMLIST_") + listKey;
        const QStringList keys = CommaTextToList(ini.ReadString(list, QStringLiteral("Keys"), QString()));
        if (!keys.isEmpty()) {
            lookup->ParamKeys = keys;
            lookup->Items.clear();
            // Captions pair with keys by position: Keys=10,20 reads V0 and V1. A missing caption
            // adds an empty item, which keeps Items as long as ParamKeys.
            for (int i = 0; i < keys.size(); ++i)
                lookup->Items << ini.ReadString(list, QStringLiteral("V%1").arg(i), QString());
        }
    }
    // Set last, so an error raised earlier leaves the flags as they were and the next call repeats
    // the load.
    flags.ConfigLoaded = true;
    flags.ParamListLoaded = true;
}
