// The data sets of a definition holder: their columns, fixed rows and
// indexes, made anew by CreateDataSets and CreateFiltersDataSet.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"

namespace statquery_datasets_cpp {

// Columns are described as the filter rows' are.
using TColumn = TStatFilterColumn;

// The size is given for string columns and is 0 for the others. recreate compares an open data set
// with this list by position, so reordering entries or changing a size makes it rebuild the data
// set instead of emptying it.
constexpr TColumn kTables[] = {
    {"NAME", ftString, 30},          {"ALIAS", ftString, 30},           {"TID", ftInteger, 0},
    {"TITLE", ftMemo, 0},            {"LID", ftInteger, 0},             {"REFERENCE", ftString, 255},
    {"SQL", ftMemo, 0},              {"UNION_ALIAS", ftString, 30},     {"PARENT_ALIAS", ftString, 30},
    {"NODE", ftInteger, 0},          {"JOIN_MAN", ftBoolean, 0},        {"JOIN_EXPR", ftMemo, 0},
    {"JOIN_TYPE", ftString, 1},      {"HAVING", ftMemo, 0},             {"JOIN_HINT", ftString, 30},
    {"BASE", ftBoolean, 0},          {"DATA_SUBSET_CODE", ftString, 50}, {"TABLE_HINT", ftString, 255},
    {"DEF_TITLE", ftMemo, 0},        {"WHERE_ACCEPT_NULLS", ftBoolean, 0},
};

// The current index idxNAME sorts by IDX_TITLE, a plain string, and not by the memo TITLE, so a
// row's place in the list follows what is put in IDX_TITLE.
constexpr TColumn kLook[] = {
    {"NODE", ftInteger, 0},          {"TITLE", ftMemo, 0},              {"ACTIVE", ftBoolean, 0},
    {"REFERENCE", ftString, 30},     {"GLOBAL", ftBoolean, 0},          {"TABLE_NAME", ftString, 30},
    {"PRM_NAME", ftString, 30},      {"FILTER_ID", ftInteger, 0},       {"SHOW", ftBoolean, 0},
    {"UPDATE", ftBoolean, 0},        {"SELF", ftBoolean, 0},            {"REQUIRED", ftBoolean, 0},
    {"DOC_FILE", ftString, 255},     {"DEF_TITLE", ftMemo, 0},          {"BASE_FILTER", ftBoolean, 0},
    {"USE_IN_JOIN", ftBoolean, 0},   {"DATA_SUBSET_CODE", ftString, 50}, {"IDX_TITLE", ftString, 255},
    {"ExcludeFromMasterFilters", ftBoolean, 0},
};

// CLASS_NAME and LEVEL together form the key of idxCLASS; renaming either here needs the same
// change in CreateDataSets.
constexpr TColumn kClass[] = {
    {"NODE", ftInteger, 0},       {"TITLE", ftString, 150},   {"ACTIVE", ftBoolean, 0},
    {"CLASS_NAME", ftString, 30}, {"GLOBAL", ftBoolean, 0},   {"TABLE_NAME", ftString, 30},
    {"FILTER_ID", ftInteger, 0},  {"SHOW", ftBoolean, 0},     {"CLASS_ID", ftInteger, 0},
    {"LEVEL", ftInteger, 0},      {"LEVELS", ftInteger, 0},
};

// ID is carried over to the select row made from a column, ORD is the column's position in its
// table, and SELECTED hides a row already taken, through the filter set in FillAvailableFields.
constexpr TColumn kFields[] = {
    {"TITLE", ftMemo, 0},   {"FID", ftInteger, 0},  {"SELECTED", ftBoolean, 0},
    {"ID", ftInteger, 0},   {"NAME", ftString, 30}, {"SQL", ftMemo, 0},
    {"NODE", ftInteger, 0}, {"TABLE_NAME", ftString, 30}, {"ORD", ftInteger, 0},
};

// The lookup field AGGR_LIB is not listed, because createFixedDataSets attaches it separately; it
// depends on AGGR_OP keeping its name.
constexpr TColumn kSelect[] = {
    {"SHOW", ftBoolean, 0},
    {"NAME", ftString, 30},
    {"ALIAS", ftString, 150},
    {"TITLE", ftMemo, 0},
    {"SQL", ftMemo, 0},
    {"ID", ftInteger, 0},
    {"TABLE_TITLE", ftString, 80},
    {"FID", ftInteger, 0},
    {"ORDER", ftInteger, 0},
    {"FILTER", ftBoolean, 0},
    {"FILTER_KIND", ftString, 1},
    {"FILTER_SOURCE", ftString, 1},
    {"FILTER_LIST", ftMemo, 0},
    {"KIND", ftString, 1},
    {"NODE", ftInteger, 0},
    {"UNION_ALIAS", ftString, 30},
    {"PRM_NAME", ftString, 30},
    {"TABLE_NAME", ftString, 30},
    {"GLOBAL", ftBoolean, 0},
    {"DEF_VALUE", ftString, 255},
    {"FILTER_ID", ftInteger, 0},
    {"TYPE", ftString, 25},
    {"CONVERT", ftBoolean, 0},
    {"SIZE", ftInteger, 0},
    {"GROUP", ftBoolean, 0},
    {"FTYPE", ftString, 1},
    {"EXPR", ftMemo, 0},
    {"UPDATE", ftBoolean, 0},
    {"ONLY_FILTER", ftBoolean, 0},
    {"USE_TIME", ftBoolean, 0},
    {"YEAR4", ftBoolean, 0},
    {"REQUIRED", ftBoolean, 0},
    {"AGGR_OP", ftInteger, 0},
    {"CONV", ftBoolean, 0},
    {"VISIBLE", ftBoolean, 0},
    {"DEF_FILTER_KIND", ftString, 1},
    {"CONVERT_CURRENCY", ftBoolean, 0},
    {"COURS_TABLE", ftString, 150},
    {"COURS_FIELD", ftString, 30},
    {"CONVERT_BOOL2CHAR", ftBoolean, 0},
    {"BASE_FILTER", ftBoolean, 0},
    {"USE_IN_JOIN", ftBoolean, 0},
    {"JOIN_ALIAS", ftString, 30},
    {"DATA_SUBSET_CODE", ftString, 50},
    {"USE_IN_TEMP_TABLE_RESULT", ftBoolean, 0},
    {"LOOKUP_STAT", ftString, 100},
    {"ExcludeFromMasterFilters", ftBoolean, 0},
    {"EDIT_MASK", ftString, 30},
    {"DOC_FILE", ftString, 255},
    {"DRILLDOWN_STAT", ftString, 255},
    {"DRILLDOWN_KIND", ftString, 100},
    {"DRILLDOWN_REPORT_KIND", ftString, 1},
    {"PROTECTED_CATEGORIES", ftInteger, 0},
};

constexpr TColumn kUnion[] = {
    {"NODE", ftInteger, 0}, {"ALIAS", ftString, 30}, {"TITLE", ftString, 30}, {"PARENT_NODE", ftInteger, 0}};

// OP is matched against AGGR_OP of a select field, and LIB is the text shown for it.
constexpr TColumn kAggr[] = {{"OP", ftInteger, 0}, {"LIB", ftString, 30}};
constexpr TColumn kJoinHint[] = {{"VALUE", ftString, 30}, {"TITLE", ftString, 30}};
constexpr TColumn kDataSubSets[] = {{"TITLE", ftString, 50}, {"CODE", ftString, 50}, {"TABLE_NAME", ftString, 30}};

// Closes the data set and opens it again empty with the columns, without a
// change log.
void recreate(TOrvClientDataSet *ds, std::span<const TColumn> columns)
{
    // An open data set of these columns is emptied in place: no filter,
    // no index, no rows (a definition is read into a holder by the
    // thousand).
    if (ds->Active() && ds->FieldDefs().Count() == int(columns.size())) {
        // Name, type and size must all agree at the same position; the first difference ends the
        // loop and leads to the full rebuild below.
        bool same = true;
        for (int i = 0; same && i < ds->FieldDefs().Count(); ++i) {
            const TFieldDef &d = ds->FieldDefs().Items(i);
            same = d.Name == QLatin1String(columns[size_t(i)].Name) && d.DataType == columns[size_t(i)].Type &&
                   d.Size == columns[size_t(i)].Size;
        }
        if (same) {
            ds->CheckBrowseMode();
            // A filter left on would hide rows of the next definition: FillAvailableFields, for
            // one, leaves a condition on NODE and SELECTED on TFields.
            ds->SetFiltered(false);
            ds->SetFilter(QString());
            ds->SetFilterOptions(0);
            // The current index is let go first, so that none of those deleted below is in use.
            ds->SetIndexName(QString());
            // CreateDataSets adds indexes under the same names again, so the old ones must go. The
            // name is copied before the call because the entry it is read from disappears with the
            // index.
            while (ds->IndexDefs().Count() > 0) {
                const QString index = ds->IndexDefs().Items(0).Name;
                ds->DeleteIndex(index);
            }
            ds->EmptyDataSet();
            return;
        }
    }
    // Old index definitions are cleared along with the columns, as they may name columns that the
    // new list does not have.
    ds->Close();
    ds->SetIndexName(QString());
    ds->FieldDefs().Clear();
    ds->IndexDefs().Clear();
    for (const TColumn &c : columns)
        ds->FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
    ds->SetLogChanges(false);
    ds->CreateDataSet();
}

TOrvClientDataSet *make(TfStatQuery *owner, const char *name)
{
    auto *ds = new TOrvClientDataSet(owner);
    ds->SetName(QString::fromLatin1(name));
    return ds;
}

} // namespace statquery_datasets_cpp

// Runs once for a holder and before CreateDataSets, which already asks TAggr whether it is open.
// Only TDataSubSetInfo and TFilters are opened here; the others stay closed until CreateDataSets.
void TfStatQuery::createFixedDataSets()
{
    using namespace statquery_datasets_cpp;
    TAggr = make(this, "TAggr");
    TTables = make(this, "TTables");
    TLook = make(this, "TLook");
    TClass = make(this, "TClass");
    TFields = make(this, "TFields");
    TSelect = make(this, "TSelect");
    TUnion = make(this, "TUnion");
    TFilters = make(this, "TFilters");
    CDSJoinHint = make(this, "CDSJoinHint");
    TDataSubSetInfo = make(this, "TDataSubSetInfo");
    // The aggregate's title, looked up in TAggr by AGGR_OP; it stays behind
    // the data fields whenever TSelect is made anew.
    TField *aggrLib = CreateFieldForType(ftString, 10);
    // For a select row with AGGR_OP 2 the field finds the TAggr row with OP 2 and shows its LIB.
    aggrLib->SetFieldName(QStringLiteral("AGGR_LIB"));
    aggrLib->SetFieldKind(fkLookup);
    aggrLib->SetLookupDataSet(TAggr);
    aggrLib->LookupKeyFields = QStringLiteral("OP");
    aggrLib->LookupResultField = QStringLiteral("LIB");
    aggrLib->KeyFields = QStringLiteral("AGGR_OP");
    // Attached last, when kind and keys are complete, and while TSelect is still closed.
    aggrLib->SetDataSet(TSelect);
    // CreateDataSets does not touch this data set, so its rows outlive the reading of another
    // definition.
    recreate(TDataSubSetInfo, kDataSubSets);
    CreateFiltersDataSet();
}

// Drops the rows of the tables, look, class, field, select and union sets and restores their
// indexes. TFilters and TDataSubSetInfo are left as they are; the filters have their own
// CreateFiltersDataSet.
void TfStatQuery::CreateDataSets()
{
    using namespace statquery_datasets_cpp;
    // The two lists of fixed rows are made once; later calls only set them
    // back to their first row.
    if (!TAggr->Active()) {
        // Being open is the sign that the list is filled, since recreate opens it just before the
        // eleven rows, OP 0 to 10, are added.
        recreate(TAggr, kAggr);
        for (int op = 0; op <= 10; ++op)
            TAggr->AppendRecord({op, LCAggrOp->GetConst(op)});
    }
    recreate(TTables, kTables);
    recreate(TLook, kLook);
    recreate(TClass, kClass);
    recreate(TFields, kFields);
    recreate(TSelect, kSelect);
    recreate(TUnion, kUnion);
    if (!CDSJoinHint->Active()) {
        recreate(CDSJoinHint, kJoinHint);
        // The first row has an empty VALUE and a title from the language constants; the three
        // hints after it use the same text for both columns.
        CDSJoinHint->AppendRecord({QString(), LC1->GetConst(59)});
        for (const char *hint : {"LOOP", "MERGE", "HASH"})
            CDSJoinHint->AppendRecord({QString::fromLatin1(hint), QString::fromLatin1(hint)});
    }
    for (TOrvClientDataSet *fixed : {CDSJoinHint, TAggr}) {
        fixed->SetFiltered(false);
        fixed->First();
    }

    // Indexes are added on every call because recreate removes them on both of its paths.
    TLook->AddIndex(QStringLiteral("idxNAME"), QStringLiteral("IDX_TITLE"), 0);
    TLook->SetIndexName(QStringLiteral("idxNAME"));
    // Three indexes are kept but only idxORD is made current, so rows appear in the column order
    // of their table.
    TFields->AddIndex(QStringLiteral("idxID"), QStringLiteral("ID"), 0);
    TFields->AddIndex(QStringLiteral("idxNAME"), QStringLiteral("NAME"), 0);
    TFields->AddIndex(QStringLiteral("idxORD"), QStringLiteral("ORD"), 0);
    TFields->SetIndexName(QStringLiteral("idxORD"));
    // With ORDER as the current index, a walk through TSelect gives the order of the select
    // fields; RemoveSelectedFields relies on this when it renumbers them.
    TSelect->AddIndex(QStringLiteral("idxORDER"), QStringLiteral("ORDER"), 0);
    TSelect->SetIndexName(QStringLiteral("idxORDER"));
    TClass->AddIndex(QStringLiteral("idxCLASS"), QStringLiteral("CLASS_NAME;LEVEL"), 0);
    TClass->SetIndexName(QStringLiteral("idxCLASS"));
    // Comes after the data sets are created, as the columns are found by name among their fields.
    bindLanguageColumns();
}

// Empties the filters and adds two indexes without making either current, so the rows are not
// sorted by them until an index name is set.
void TfStatQuery::CreateFiltersDataSet()
{
    statquery_datasets_cpp::recreate(TFilters, StatFilterColumns());
    // ORDER comes last in the key, so it only decides between rows with equal group numbers.
    TFilters->AddIndex(QStringLiteral("idxGROUP"), QStringLiteral("GROUP_ID;SUB_ID;SGROUP_ID;ORDER"), 0);
    TFilters->AddIndex(QStringLiteral("idxORD"), QStringLiteral("ORDER"), 0);
}

void TfStatQuery::bindLanguageColumns()
{
    // A holder without database access keeps its columns unbound.
    if (!access_)
        return;
    // A column that the data set lacks is skipped without an error.
    const auto bind = [this](TDataSet *ds, const char *name) {
        if (TField *f = ds->FindField(QString::fromLatin1(name)))
            SetupLangField(access_, f);
    };
    // TITLE is a memo in these four sets; the TITLE columns of TClass and TUnion are plain strings
    // and are not bound.
    for (TDataSet *ds : {static_cast<TDataSet *>(TTables), static_cast<TDataSet *>(TFields),
                         static_cast<TDataSet *>(TSelect), static_cast<TDataSet *>(TLook)})
        bind(ds, "TITLE");
    bind(TSelect, "DEF_VALUE");
    bind(TSelect, "FILTER_LIST");
}
