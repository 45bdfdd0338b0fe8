// The SQL generator of a definition holder: BuildRequest turns the table
// tree, the select rows and the references into the sections of a request
// and rebuilds the filter rows the parameter form shows.
//
// SQL text rule of the generator: names and texts are handed to the
// request's items and the kernel compiles them.  Where the generator itself
// writes a name into SQL text (conversion wrappers, aggregate calls, the
// currency expression, the cast of a batch parameter) the name goes through
// SqlName or SqlQualifiedName, and a value is a request parameter or goes
// through SqlStr.  Row conditions, aggregate conditions, join formulas and
// expressions are SQL that the report's author writes in the designer;
// running them is the designer's job, so they are kept as written.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/table/temptables.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/resources/resrefs.h"
#include "orv_lib/stat/storage/reportdatastorage.h"

#include <QtCore/QHash>

namespace statquery_build_cpp {

// The largest 32-bit int marks filter rows that belong to no subquery or subgroup, so their SUB_ID
// and SGROUP_ID compare greater than any real number, while lookup rows take 0.
constexpr int kNoGroup = 2147483647;

// These four free helpers look the field up by name on each call. TRequestBuilder hides them with
// members of the same names that cache the field, so they serve the code outside that class.
QString str(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsString(); }
int num(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsInteger(); }
bool flag(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsBoolean(); }
void put(TDataSet *ds, const char *name, const QVariant &v) { ds->FieldByName(QString::fromLatin1(name))->SetValue(v); }

// Takes its argument by value because ReplaceResourceRefs edits the string in place; the caller's
// text stays as it was.
QString resolved(QString text)
{
    ReplaceResourceRefs(text);
    return text;
}

// The request data type of an expression's type letter.
TDataType dataTypeOfLetter(const QString &letter)
{
    // Just the first character counts, in either case. An empty letter becomes 0 and falls to
    // dtUnknown, which addExpressionItem takes as "leave the item's type alone".
    switch (letter.isEmpty() ? 0 : int(letter.at(0).toUpper().unicode())) {
    case 'C': return dtMoney;
    case 'D': return dtDateTime;
    case 'F': return dtFmtMemo;
    case 'I': return dtInteger;
    case 'L': return dtBoolean;
    case 'M': return dtDurationMinutes;
    case 'N': return dtNumeric;
    case 'S': return dtString;
    case 'T': return dtTime;
    default: return dtUnknown;
    }
}

// The type letter a table field takes as a temporary expression row.
QString letterOfDataType(TDataType type)
{
    // Not an exact inverse of dataTypeOfLetter: a dtTime field gives D and comes back as
    // dtDateTime. A type without a case here gives an empty letter, which reads back as dtUnknown.
    switch (type) {
    case dtInteger: case dtAutoinc: return QStringLiteral("I");
    case dtString: case dtMemo: case dtLangString: case dtLangMemo: return QStringLiteral("S");
    case dtDateTime: case dtDate: case dtTime: return QStringLiteral("D");
    case dtMoney: return QStringLiteral("C");
    case dtNumeric: case dtCours: case dtTaux: return QStringLiteral("N");
    case dtDurationMinutes: return QStringLiteral("M");
    default: return QString();
    }
}

// Letters are compared with their case. An empty result means no operator, and addTable then
// leaves the join operator of the FROM item unset.
QString joinOperatorOf(const QString &letter)
{
    if (letter == QLatin1String("I"))
        return QStringLiteral("JOIN");
    if (letter == QLatin1String("L"))
        return QStringLiteral("LEFT OUTER JOIN");
    if (letter == QLatin1String("R"))
        return QStringLiteral("RIGHT OUTER JOIN");
    if (letter == QLatin1String("W"))
        return QStringLiteral("WHERE");
    return QString();
}

// Recognises the parameters that replaceSubqueryNames writes, such as EMB_DBREQ3. A sub-request
// supplies them, so they need no value from the user.
bool isEmbeddedParam(const QString &name) { return name.startsWith(QLatin1String("EMB_DBREQ"), Qt::CaseInsensitive); }

// True for an empty list as well, so addTable enables a condition without parameters from the
// start.
bool onlyEmbeddedParams(const TParams &params)
{
    for (int i = 0; i < params.Count(); ++i)
        if (!isEmbeddedParam(params.Items(i)->Name))
            return false;
    return true;
}

// The value of name in name=value lines (names ignore case).
int indexOfName(const QStringList &lines, const QString &name)
{
    // Returns the position of the first matching line, or -1. A line without '=' is compared as a
    // whole, so "CODE" is found under the name "code" just as "CODE=1" is.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines.at(i).indexOf(QLatin1Char('='));
        if (lines.at(i).left(eq < 0 ? lines.at(i).size() : eq).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Replaces the line of an existing name in place, so a name set through here keeps its position
// and gets no second line: setting A to 2 in "A=1", "B=5" gives "A=2", "B=5".
void setValue(QStringList &lines, const QString &name, const QString &value)
{
    const int at = indexOfName(lines, name);
    const QString line = name + QLatin1Char('=') + value;
    if (at < 0)
        lines << line;
    else
        lines[at] = line;
}

// What a select row was before the build turned it into a temporary
// expression row.
struct TPreparedRow {
    // Finds the row again in restore, which passes over a row whose bookmark is no longer valid.
    TBookmark Bookmark;
    // The column values that preparePlainFields overwrites and restore writes back.
    QString Kind, UnionAlias, Type;
};

// One build of one holder's request.
class TRequestBuilder
{
public:
    // An inactive filter set is treated like none at all, so the rest of the class needs to test
    // filters_ for null and nothing more.
    TRequestBuilder(TfStatQuery &holder, TDBRequest *request, TClientDataSet *filters, bool enableAll)
        : h_(holder), r_(request), filters_(filters && filters->Active() ? filters : nullptr), enableAll_(enableAll)
    {
    }

    // Runs the whole build once. The caches and the collected state are never reset for a second
    // run, so each build needs a new object.
    void Run();

private:
    void prepare();
    void preparePlainFields();
    void restore();
    void addTable(const TStatTableNode *node);
    void addLookupRows(int node, const QString &alias, const QString &tableName);
    void addSelectItems();
    void addExpressionItem(bool temporary);
    void addFieldItem();
    bool skipSelectRow();
    void addFilterRows();
    void addBatchParameterItem();
    void addFilterRow(TDataSet *source, const QString &type, const QString &tableAlias,
                      const std::function<void(TClientDataSet *)> &fill = {});
    void addLinkFormula();
    void addClassifierJoins(int node, const QString &alias, const TTableProps *props);
    void addClassifierLookupRows(int node);
    void addClassifierSelectItems();
    // The subquery markers of a text replaced by their sub-request
    // parameters; the numbers replaced are appended to built.
    QString replaceSubqueryNames(const QString &text, QList<int> &replaced) const;
    void buildSubqueries(const QList<int> &numbers);
    void buildEmbeddedSubRequest(int number, const QString &name);
    void completeFilterRow();
    void setDateEditMask(bool always);
    void updateLists();
    void markGlobalParameters();
    void setOptions();
    void applyHints();
    QString tableAliasOfNode(int node);
    void setCommonProps(TSelectItem *item, TDataSet *s);
    void refreshProtectedCategories();

    // The columns and metadata fields a build reads, looked up once.
    TField *field(TDataSet *ds, const char *name)
    {
        // The key is the address of the name, not its text, so name must be a string literal. A
        // reused buffer could return the field of another column. The same text at two addresses
        // merely costs a second entry.
        const auto key = std::make_pair(static_cast<const void *>(ds), static_cast<const void *>(name));
        auto it = fields_.constFind(key);
        if (it == fields_.constEnd())
            it = fields_.insert(key, ds->FieldByName(QString::fromLatin1(name)));
        return it.value();
    }
    QString str(TDataSet *ds, const char *name) { return field(ds, name)->AsString(); }
    int num(TDataSet *ds, const char *name) { return field(ds, name)->AsInteger(); }
    bool flag(TDataSet *ds, const char *name) { return field(ds, name)->AsBoolean(); }
    void put(TDataSet *ds, const char *name, const QVariant &v) { field(ds, name)->SetValue(v); }
    TFieldProps *fieldOf(int fid)
    {
        // A null result is cached too, so an unknown field is looked up once per build. Callers
        // have to test the pointer.
        auto it = props_.constFind(fid);
        if (it == props_.constEnd())
            it = props_.insert(fid, h_.FindFieldRef(fid));
        return it.value();
    }
    QHash<std::pair<const void *, const void *>, TField *> fields_;
    QHash<int, TFieldProps *> props_;

    TfStatQuery &h_;
    TDBRequest *r_;
    TClientDataSet *filters_;
    // Enables the conditions that have parameters from the start; without it they begin disabled.
    bool enableAll_;
    // True when at least one select row has GROUP. It decides which rows are dropped, aggregated
    // or repeated in the GROUP BY section.
    bool groups_ = false;
    bool convertsCurrency_ = false;
    std::vector<TPreparedRow> prepared_;
    // Filled by prepare before the cursor of the table rows starts to move, so that later steps
    // get an alias without a Locate.
    QHash<int, QString> aliasOfNode_;
    // Set once prepare has disabled the controls, so that restore enables them just when there is
    // a matching disable.
    bool controlsDisabled_ = false;
    // The select rows with FILTER of each table node, in order.
    QHash<int, QList<TBookmark>> filterRowsOfNode_;
    // The select row current when the build began (its ID).
    QVariant currentSelectRow_;
    // The classifiers joined (node and classifier, in joining order) and
    // the alias of the FROM item of each level ("node.class.level"; level
    // LEVELS + 1 is the CLASS_LINKS item).
    bool hasClassifiers_ = false;
    QList<std::pair<int, int>> classifiers_;
    QHash<QString, QString> levelAliases_;
    // The sub-requests already built (a subquery named in two texts is
    // built once).
    QSet<int> builtSubqueries_;
};

QString levelKey(int node, int classID, int level)
{
    // Node 3, classifier 7, level 2 gives "3.7.2". The dots keep neighbouring numbers apart: 1 and
    // 12 cannot be mistaken for 11 and 2.
    return QStringLiteral("%1.%2.%3").arg(QString::number(node), QString::number(classID), QString::number(level));
}

QString TRequestBuilder::tableAliasOfNode(int node)
{
    // Returns an empty string for a node that has no table row.
    return aliasOfNode_.value(node);
}

void TRequestBuilder::applyHints()
{
    // NoLock has three states: 1 asks for the hint, 0 sets NoLockUnset, and any other value leaves
    // both flags false.
    const TStatReportRunOptions &o = h_.GetStatReport()->RunOptions;
    r_->JoinHint = o.JoinHint;
    r_->GroupHint = o.GroupHint;
    r_->UnionHint = o.UnionHint;
    r_->NoLock = o.NoLock == 1;
    r_->NoLockUnset = o.NoLock == 0;
}

void TRequestBuilder::Run()
{
    TStatReport *header = h_.GetStatReport();
    const QString fullName = GetFullFileName(*header);
    // Entry: a headless run of a report the data storage holds takes the
    // stored request and filter rows.
    if (h_.Headless && !h_.IsSubquery) {
        // A stored report ends the run here, before the sections are cleared and without touching
        // the definition rows. This holds even when the stored data lacks a request or an active
        // filter set.
        if (IStatReportsDataStorage *storage = GetStatReportsDataStorage())
            if (const TStatReportData *data = storage->FindData(fullName)) {
                if (filters_ && data->Filters && data->Filters->Active()) {
                    filters_->EmptyDataSet();
                    // Values are copied by field name, so the two sets may differ in field order,
                    // and a column the stored set lacks is simply not written.
                    for (data->Filters->First(); !data->Filters->Eof(); data->Filters->Next()) {
                        filters_->Append();
                        for (int i = 0; i < filters_->FieldCount(); ++i)
                            if (TField *from = data->Filters->FindField(filters_->Fields().Fields(i)->FieldName()))
                                filters_->Fields().Fields(i)->SetValue(from->Value());
                        filters_->Post();
                    }
                }
                if (data->Request)
                    r_->Assign(*data->Request);
                return;
            }
    }
    // The request may hold the result of an earlier build. Without clearing it, the sections below
    // would be appended to the old ones.
    r_->ClearSections();
    r_->Distinct = header->RunOptions.SelectDistinct;
    r_->JoinOptimization = header->RunOptions.SQLOptimization;
    // A subquery is compiled as part of its outer request, so title, hints and the void-filter
    // option are set on the outer one alone.
    if (!h_.IsSubquery) {
        r_->EmptyOnVoidFilter = header->RunOptions.EmptyOnVoidFilter;
        // The compiler names the report by it in its errors.
        r_->Title = fullName;
        applyHints();
    }
    // The overrides of every select row are refreshed before the copy, so
    // that no build hands the request a protected column with only its
    // metadata's categories.
    refreshProtectedCategories();
    r_->ProtectionOverrides.Clear();
    for (int i = 0; i < h_.ProtectedFieldsData.Count(); ++i)
        r_->ProtectionOverrides.Add(h_.ProtectedFieldsData.Get(i));
    if (!h_.IsSubquery && h_.Headless && h_.SaveBinary) {
        // Set after the load has returned, so a load that throws halfway falls through to the
        // generation instead of ending the run.
        bool read = false;
        try {
            h_.LoadRequestFiles(r_, filters_);
            read = true;
        } catch (const std::exception &) {
            // Request files that cannot be read give way to the generation.
            r_->ClearSections();
        }
        if (read)
            return;
    }

    {
        // Must stand before prepare, which already changes rows and disables controls. The guard
        // then also undoes a build that ends in an exception, for instance a join without a
        // formula.
        const auto restoreAll = OnScopeExit([this] { restore(); });
        prepare();
        int index = 0;
        for (const TStatTableNode *n : h_.Nodes()) {
            // The first table gets group 1, the next 2 and so on. completeFilterRow writes this
            // number into GROUP_ID, so it has to be set before addTable creates the table's filter
            // rows.
            h_.FilterGroup = ++index;
            addTable(n);
        }
        addLinkFormula();
        // Comes after the tables because the classifier joins made there fill levelAliases_, which
        // addClassifierSelectItems needs.
        addSelectItems();
        // The header carries a copy of the fields' drill-down bindings.
        if (h_.Drilldown)
            h_.GetStatReport()->Drilldowns = h_.Drilldown->GetDrilldownParams()->ToList();
        // Follows the ordinary columns, so a subquery that already has its one column gets no
        // classifier column.
        addClassifierSelectItems();
        // The request received its copy of the overrides above. updateLists enters those of the
        // updatable rows anew, and the next build refreshes the list from the select rows before
        // it copies it.
        h_.ProtectedFieldsData.Clear();
        if (filters_)
            addFilterRows();
        // Comes last inside the guard because it compares the finished select items with the
        // finished filter rows.
        setOptions();
    }
    // Runs after the guard has restored the definition, over the parameters of the sections just
    // built.
    h_.ApplyParameterDefaults(r_);
    // Prefers the FROM item marked as updatable and falls back to the first one. A request without
    // tables leaves BaseTable empty.
    TFromItem *base = r_->FindUpdatesFromItem();
    if (!base && r_->From().Count() > 0)
        base = r_->From().GetItem(0);
    header->BaseTable = base ? base->TableName() : QString();
    // A headless build is kept for the next run of the file (when the
    // library's storage is the one registered).
    if (h_.Headless && !h_.IsSubquery && GetStatReportsDataStorage() == &GetStatReportsData())
        GetStatReportsData().StoreData(*header, *r_, filters_);
}

// UpdateProtectedCategories over every select row.
void TRequestBuilder::refreshProtectedCategories()
{
    TOrvClientDataSet *s = h_.TSelect;
    // The filter is switched off so that rows hidden by it are covered too. Nothing is edited
    // here; the rows are read and the override list is written.
    s->SetFiltered(false);
    if (s->IsEmpty())
        return;
    const TBookmark at = s->GetBookmark();
    for (s->First(); !s->Eof(); s->Next()) {
        const QString kind = str(s, "KIND");
        if (kind == QLatin1String("P"))
            continue;
        const TFieldProps *props = kind == QLatin1String("F") ? fieldOf(num(s, "FID")) : nullptr;
        const int categories = num(s, "PROTECTED_CATEGORIES");
        // Categories equal to the field's own need no override. Rows that are not table fields
        // have no metadata and are compared with 0.
        if (categories == (props ? int(props->ProtectedDataCategories) : 0))
            continue;
        const QString alias = str(s, "ALIAS");
        const int i = h_.ProtectedFieldsData.IndexOfName(alias);
        // Alias AMOUNT with categories 4 gives the line "AMOUNT=4", the form
        // LoadProtectedCategories reads back.
        const QString line = alias + QLatin1Char('=') + QString::number(categories);
        if (i < 0)
            h_.ProtectedFieldsData.Add(line);
        else
            h_.ProtectedFieldsData.Put(i, line);
    }
    s->GotoBookmark(at);
}

// Brings the holder into build state: counters reset, header lists emptied, cursors unfiltered and
// grouping known. restore is the counterpart, so a change made to the holder here may need undoing
// there.
void TRequestBuilder::prepare()
{
    TStatReport *header = h_.GetStatReport();
    h_.Updating = true;
    h_.FilterOrder = 1;
    // A subquery appends its filter rows to those of the outer query, so emptying them here would
    // lose what the outer build has already added.
    if (!h_.IsSubquery && filters_)
        filters_->EmptyDataSet();
    for (TDataSet *ds : {static_cast<TDataSet *>(h_.TTables), static_cast<TDataSet *>(h_.TSelect),
                         static_cast<TDataSet *>(h_.TLook), static_cast<TDataSet *>(h_.TClass)})
        ds->DisableControls();
    controlsDisabled_ = true;
    hasClassifiers_ = h_.HasClassifierTables();
    // The ID is kept rather than a bookmark, and null stands for an empty set; restore then goes
    // to the first row.
    currentSelectRow_ = h_.TSelect->IsEmpty() ? QVariant() : h_.TSelect->FieldByName(QStringLiteral("ID"))->Value();
    h_.FilterGroup = 0;
    h_.SubqueryCounter = 1;
    // These lists are filled by appending or by name during the build, so lines left from the last
    // build would survive a renamed or removed column.
    header->UpdateFields.clear();
    header->UpdateAliases.clear();
    header->EditMasks.clear();
    header->LookupReports.clear();
    h_.TTables->SetFiltered(false);
    for (h_.TTables->First(); !h_.TTables->Eof(); h_.TTables->Next())
        aliasOfNode_.insert(num(h_.TTables, "NODE"), str(h_.TTables, "ALIAS"));
    h_.TSelect->SetFiltered(false);
    // One pass settles groups_ and convertsCurrency_ before a select item is made. Grouping
    // affects all the rows, including those that come before the first row with GROUP.
    for (h_.TSelect->First(); !h_.TSelect->Eof(); h_.TSelect->Next()) {
        groups_ = groups_ || flag(h_.TSelect, "GROUP");
        convertsCurrency_ = convertsCurrency_ || flag(h_.TSelect, "CONVERT_CURRENCY");
        // The bookmarks are collected by node so that addTable can go straight to its own filter
        // rows instead of scanning the select rows for each table.
        if (filters_ && flag(h_.TSelect, "FILTER"))
            filterRowsOfNode_[num(h_.TSelect, "NODE")].append(h_.TSelect->GetBookmark());
    }
    if (groups_ || convertsCurrency_)
        preparePlainFields();
}

// Turns plain field rows that need an aggregate or a currency conversion into expression rows for
// the length of the build. Left as fields, ungrouped ones would be dropped by skipSelectRow in a
// grouped query.
void TRequestBuilder::preparePlainFields()
{
    TOrvClientDataSet *s = h_.TSelect;
    for (s->First(); !s->Eof(); s->Next()) {
        if (str(s, "KIND") != QLatin1String("F"))
            continue;
        const int aggr = num(s, "AGGR_OP");
        const bool currency = flag(s, "CONVERT_CURRENCY");
        // Codes 0 and 1 have no aggregate function, and a grouped column is written as it is.
        // Currency rows are taken in any case, since their text changes even without an aggregate.
        if (!currency && (aggr == 0 || aggr == 1 || flag(s, "GROUP")))
            continue;
        // A row with CONVERT stays a field row because addFieldItem writes both the conversion and
        // the aggregate around it.
        if (flag(s, "CONVERT"))
            continue;
        const QString alias = tableAliasOfNode(num(s, "NODE"));
        const TFieldProps *props = fieldOf(num(s, "FID"));
        QString text = SqlName(alias) + QLatin1Char('.') + SqlName(str(s, "NAME"));
        if (currency)
            text = h_.CurrencyConversionExpr(text);
        const QString aggregate = AggregateFunctionName(aggr);
        // The values have to be saved before Edit, as the lines below overwrite them.
        prepared_.push_back({s->GetBookmark(), str(s, "KIND"), str(s, "UNION_ALIAS"), str(s, "FTYPE")});
        s->Edit();
        put(s, "KIND", QStringLiteral("E"));
        put(s, "CONV", true);
        // addExpressionItem takes the expression's origin from UNION_ALIAS, and addFilterRow the
        // table alias, so the alias of the row's own table goes there.
        put(s, "UNION_ALIAS", alias);
        put(s, "SQL", text);
        // SQL holds the bare text and EXPR the aggregated one. Apart from what SqlName does to
        // names, AGGR_OP 2 on column QTY of T gives "T.QTY" and "SUM(T.QTY)".
        put(s, "EXPR", aggr > 1 ? aggregate + QLatin1Char('(') + text + QLatin1Char(')') : text);
        put(s, "FTYPE", letterOfDataType(props ? props->DataType : dtUnknown));
        s->Post();
    }
}

// Undoes prepare and preparePlainFields and brings the cursors back to what the designer had
// selected. As it also runs after an exception, it assumes nothing about how far the build got.
void TRequestBuilder::restore()
{
    TOrvClientDataSet *s = h_.TSelect;
    // An exception may leave a row half written. The edit is dropped before the cursor moves, so
    // that its values are not kept.
    if (s->State() == dsEdit || s->State() == dsInsert)
        s->Cancel();
    if (filters_ && (filters_->State() == dsEdit || filters_->State() == dsInsert))
        filters_->Cancel();
    // Under a filter some of the changed rows could be hidden, and their bookmarks would not be
    // reachable.
    s->SetFiltered(false);
    for (const TPreparedRow &row : prepared_) {
        if (!s->BookmarkValid(row.Bookmark))
            continue;
        s->GotoBookmark(row.Bookmark);
        s->Edit();
        put(s, "KIND", row.Kind);
        put(s, "CONV", false);
        put(s, "UNION_ALIAS", row.UnionAlias);
        put(s, "FTYPE", row.Type);
        s->Post();
    }
    prepared_.clear();
    // The lookup and classifier rows were read without a filter during the build; they go back to
    // showing those of the selected table.
    const QString byNode = QStringLiteral("NODE=%1").arg(h_.SelectedNode);
    for (TOrvClientDataSet *ds : {h_.TLook, h_.TClass}) {
        ds->SetFilter(byNode);
        ds->SetFiltered(true);
    }
    h_.TTables->SetFiltered(false);
    h_.TTables->Locate(QStringLiteral("NODE"), h_.SelectedNode, {});
    if (currentSelectRow_.isNull() || !s->Locate(QStringLiteral("ID"), currentSelectRow_, {}))
        s->First();
    // Enabled last, so that bound controls do not follow the cursor moves above.
    if (controlsDisabled_)
        for (TDataSet *ds : {static_cast<TDataSet *>(h_.TTables), static_cast<TDataSet *>(h_.TSelect),
                             static_cast<TDataSet *>(h_.TLook), static_cast<TDataSet *>(h_.TClass)})
            ds->EnableControls();
    controlsDisabled_ = false;
    h_.Updating = false;
}

void TRequestBuilder::addTable(const TStatTableNode *node)
{
    TOrvClientDataSet *t = h_.TTables;
    // PARENT_ALIAS is derived from the tree on every build.
    if (!node->Parent) {
        // The call for a root writes the alias of each parent into the rows of the whole tree
        // below it, at any depth. The recursion goes by node number, so a renamed table reaches
        // its children on the next build.
        std::function<void(const TStatTableNode *)> mark = [&](const TStatTableNode *parent) {
            for (const TStatTableNode *child : parent->Children) {
                if (t->Locate(QStringLiteral("NODE"), child->Node, {})) {
                    t->Edit();
                    put(t, "PARENT_ALIAS", tableAliasOfNode(parent->Node));
                    t->Post();
                }
                mark(child);
            }
        };
        mark(node);
    }
    // The marking above moves the cursor, so the row is located again. It has to stay current to
    // the end of the method: addFilterRow reads the lookup table's name and the group titles from
    // it.
    if (!t->Locate(QStringLiteral("NODE"), node->Node, {}))
        return;
    const QString alias = str(t, "ALIAS");
    TFromItem *from = r_->From().Add();
    from->SetUpdates(false);
    from->SetTableName(str(t, "NAME"));
    from->SetAlias(alias);
    from->SetMasterTable(node->Parent ? str(t, "PARENT_ALIAS") : QString());
    from->DataSubSetCode = str(t, "DATA_SUBSET_CODE");
    from->JoinHint = str(t, "JOIN_HINT");
    from->TableHint = str(t, "TABLE_HINT");
    from->Union = str(t, "UNION_ALIAS");
    const QString op = joinOperatorOf(str(t, "JOIN_TYPE"));
    if (!op.isEmpty())
        from->SetJoinOperator(op);
    // A LID of -1 means that the table is not joined through a link of the metadata, so no master
    // fields are set.
    if (num(t, "LID") != -1)
        if (const TLinkInfo *link = h_.FindLinkRef(num(t, "LID")))
            from->SetMasterFields(link->RefFields);
    // A hand-written formula may span several lines; they are joined with blanks before the
    // resource references are resolved.
    if (flag(t, "JOIN_MAN")) {
        const QStringList lines = SplitTextLines(str(t, "JOIN_EXPR"));
        const QString expr = resolved(lines.join(QLatin1Char(' '))).trimmed();
        if (expr.isEmpty()) {
            // A missing formula is an error, except while a temporary table is being saved, when
            // the always-true condition 1=1 takes its place.
            if (!h_.SavingTempTable)
                RaiseDBKernelError(Format(h_.LC1->GetConst(24), from->MasterTable(), alias));
            from->SetJoinExpr(QStringLiteral("1=1"));
        } else {
            from->SetJoinExpr(expr);
        }
    }
    from->SetUpdates(flag(t, "BASE"));
    const TTableProps *props = h_.FindTableRef(num(t, "TID"));
    // A temporary table is declared as a table variable ahead of the script.
    if (const auto *temp = dynamic_cast<const TTempTableProps *>(props))
        r_->Variables().Add()->SetText(temp->TableVariableSQL);
    // Has to come before addLookupRows, because a classifier level gets a filter row just when its
    // join is already in levelAliases_.
    addClassifierJoins(node->Node, alias, props);
    if (filters_)
        addLookupRows(node->Node, alias, str(t, "NAME"));
    QList<int> subqueries;
    // Markers are replaced first, so the text given to the item already holds the sub-request
    // parameters, and w->Params can be tested for them below.
    const QString where = resolved(replaceSubqueryNames(str(t, "SQL"), subqueries)).trimmed();
    if (!where.isEmpty()) {
        TWhereItem *w = r_->Where().Add();
        w->SetText(where);
        w->Origin = alias;
        w->AcceptNullParams = flag(t, "WHERE_ACCEPT_NULLS");
        // A condition with a parameter of its own starts disabled unless enableAll_ is set.
        // Parameters that stand for subqueries do not count, as they get no value from the filter
        // form.
        w->SetEnabled(enableAll_ || onlyEmbeddedParams(w->Params));
        buildSubqueries(subqueries);
    }
    // Unlike the row condition, this text gets no subquery replacement, so one parameter of any
    // kind is enough to leave it disabled without enableAll_.
    QString having = SplitTextLines(str(t, "HAVING")).join(QLatin1Char(' '));
    having.remove(QStringLiteral("\r\n"));
    having = resolved(having);
    if (!having.trimmed().isEmpty()) {
        TWhereItem *w = r_->Where().Add();
        w->SetText(having);
        w->Origin = alias;
        w->AcceptNullParams = flag(t, "WHERE_ACCEPT_NULLS");
        w->IsHaving = true;
        w->SetEnabled(enableAll_ || w->Params.IsEmpty());
    }
    if (filters_) {
        TOrvClientDataSet *s = h_.TSelect;
        for (const TBookmark &row : filterRowsOfNode_.value(node->Node)) {
            s->GotoBookmark(row);
            // A row that preparePlainFields turned into an expression is a filter of type E here
            // and names its table through UNION_ALIAS. addFilterRows passes over such rows, so
            // they are not added twice.
            const bool temporary = flag(s, "CONV");
            addFilterRow(s, temporary ? QStringLiteral("E") : QStringLiteral("F"),
                         temporary ? str(s, "UNION_ALIAS") : alias);
        }
    }
}

void TRequestBuilder::addLookupRows(int node, const QString &alias, const QString &tableName)
{
    TOrvClientDataSet *l = h_.TLook;
    // The set normally shows just the selected table's rows, so the filter must go before other
    // nodes can be found.
    l->SetFiltered(false);
    for (l->First(); !l->Eof(); l->Next())
        if (num(l, "NODE") == node && flag(l, "ACTIVE"))
            addFilterRow(l, QStringLiteral("L"), alias);
    addClassifierLookupRows(node);
    TStatReport *header = h_.GetStatReport();
    // What follows describes the lookups of the table the report updates, so a subquery and all
    // other tables stop here. Table names are compared without case.
    if (h_.IsSubquery || tableName.compare(header->UpdateTable, Qt::CaseInsensitive) != 0)
        return;
    for (l->First(); !l->Eof(); l->Next()) {
        if (num(l, "NODE") != node || !flag(l, "UPDATE"))
            continue;
        const QString reference = str(l, "REFERENCE");
        setValue(header->UpdateFields, reference, str(l, "TITLE"));
        const QString doc = str(l, "DOC_FILE");
        // The first document of a reference wins, whereas the title in UpdateFields is replaced by
        // each later row.
        if (!doc.isEmpty() && indexOfName(header->LookupReports, reference) < 0)
            header->LookupReports << reference + QLatin1Char('=') + doc;
    }
}

// The chain of LEFT OUTER JOINs of every active classifier of a node: its
// CLASS_LINKS row of the table's key, the deepest level of that row and
// each parent level up to level 1.
void TRequestBuilder::addClassifierJoins(int node, const QString &alias, const TTableProps *props)
{
    if (!hasClassifiers_)
        return;
    TOrvClientDataSet *c = h_.TClass;
    c->SetFiltered(false);
    const QString joinOp = QStringLiteral("LEFT OUTER JOIN");
    const auto join = [&](const QString &table, const QString &itemAlias, const QString &master, const QString &expr) {
        TFromItem *from = r_->From().Add();
        from->SetUpdates(false);
        from->SetTableName(table);
        from->SetAlias(itemAlias);
        from->SetMasterTable(master);
        from->SetJoinOperator(joinOp);
        from->SetJoinExpr(expr);
    };
    for (c->First(); !c->Eof(); c->Next()) {
        if (num(c, "NODE") != node || !flag(c, "ACTIVE"))
            continue;
        const int classID = num(c, "CLASS_ID");
        // The classifier set has a row per level, and the first active one builds the whole chain.
        // Without this test two active levels would join the same tables twice under the same
        // aliases.
        if (classifiers_.contains(std::make_pair(node, classID)))
            continue;
        classifiers_.append(std::make_pair(node, classID));
        const int levels = num(c, "LEVELS");
        if (levels <= 0)
            continue;
        const auto levelAlias = [&](int level) {
            // Alias T, classifier 7, level 2 gives T_CLASS_7_2, so a classifier used by two tables
            // still gets distinct aliases.
            return alias + QStringLiteral("_CLASS_%1_%2").arg(QString::number(classID), QString::number(level));
        };
        const QString a = SqlName(alias);
        // The link row takes the number after the deepest level. With LEVELS 2 the chain is
        // T_CLASS_7_3 for CLASS_LINKS, then T_CLASS_7_2, then T_CLASS_7_1.
        const QString links = levelAlias(levels + 1);
        const QString key = props ? props->KeyFields.trimmed() : QString();
        // The link row is found by the table's key, so without one there is nothing to join on and
        // the build ends with an error.
        if (key.isEmpty())
            RaiseDBKernelError(QStringLiteral("Classifier %1 of table %2: the table has no key field.").arg(QString::number(classID), alias));
        // An outer join keeps the table's rows that have no classification; all the level columns
        // are then null for them.
        join(QStringLiteral("CLASS_LINKS"), links, alias,
             QStringLiteral("%1.CLASS_ID = %2 and %1.OBJECT_ID = %3.%4").arg(SqlName(links), QString::number(classID), a, SqlName(key)));
        levelAliases_.insert(levelKey(node, classID, levels + 1), links);
        join(QStringLiteral("CLASS_LEVEL"), levelAlias(levels), links,
             QStringLiteral("%1.CLASS_LEVEL_ID = %2.CLASS_LEVEL_ID").arg(SqlName(levelAlias(levels)), SqlName(links)));
        levelAliases_.insert(levelKey(node, classID, levels), levelAlias(levels));
        // Goes from the deepest level upwards, since each join refers to the alias of the level
        // joined just before it.
        for (int i = levels - 1; i >= 1; --i) {
            join(QStringLiteral("CLASS_LEVEL"), levelAlias(i), levelAlias(i + 1),
                 QStringLiteral("%1.CLASS_LEVEL_ID = %2.PARENT_LEVEL_ID").arg(SqlName(levelAlias(i)), SqlName(levelAlias(i + 1))));
            levelAliases_.insert(levelKey(node, classID, i), levelAlias(i));
        }
    }
}

// A lookup filter row of every active classifier level that is joined.
void TRequestBuilder::addClassifierLookupRows(int node)
{
    if (!hasClassifiers_)
        return;
    TOrvClientDataSet *c = h_.TClass;
    c->SetFiltered(false);
    for (c->First(); !c->Eof(); c->Next()) {
        if (num(c, "NODE") != node || !flag(c, "ACTIVE"))
            continue;
        // A level row outside the joined chain has no alias to filter by and gets no filter row.
        const auto it = levelAliases_.constFind(levelKey(node, num(c, "CLASS_ID"), num(c, "LEVEL")));
        if (it == levelAliases_.constEnd())
            continue;
        const QString title = str(c, "CLASS_NAME") + QLatin1Char('.') + str(c, "TITLE");
        // The callback runs after the general values are written. It has to, because addFilterRow
        // enters the name of the current table as LOOKUP_TABLE, while the lookup here is on
        // CLASS_LEVEL.
        addFilterRow(c, QStringLiteral("L"), it.value(), [&](TClientDataSet *f) {
            put(f, "TITLE", title);
            put(f, "LOOKUP_TABLE", QStringLiteral("CLASS_LEVEL"));
            put(f, "TABLE_NAME", QStringLiteral("CLASS_LEVEL"));
            put(f, "REFERENCE", QStringLiteral("CLASS_LEVEL_ID"));
        });
    }
}

// The name and order of every level row of a joined classifier, and the
// link order of its deepest level.  In a grouped query each is grouped by,
// so that the statement stays valid; a subquery keeps its first column only.
void TRequestBuilder::addClassifierSelectItems()
{
    if (!hasClassifiers_ || classifiers_.isEmpty())
        return;
    TOrvClientDataSet *c = h_.TClass;
    c->SetFiltered(false);
    // The count is tested on each call, not once up front: in a subquery without other columns the
    // first classifier column is still taken and the following ones are left out.
    const auto add = [&](const QString &origin, const char *column, const QString &title) {
        if (h_.IsSubquery && r_->Select().Count() > 0)
            return;
        TSelectItem *item = r_->Select().Add();
        item->SetOrigin(origin);
        item->SetText(QString::fromLatin1(column));
        item->SetAlias(origin + QLatin1Char('_') + QString::fromLatin1(column));
        item->Title = title;
        item->SetEnabled(true);
        if (groups_)
            r_->Group().Add()->SetText(SqlName(origin) + QLatin1Char('.') + QString::fromLatin1(column));
    };
    // ACTIVE is not tested here. One active level joins the complete chain, so the columns of all
    // its level rows are available.
    for (const auto &[node, classID] : classifiers_)
        for (c->First(); !c->Eof(); c->Next()) {
            if (num(c, "NODE") != node || num(c, "CLASS_ID") != classID)
                continue;
            const int level = num(c, "LEVEL");
            const auto it = levelAliases_.constFind(levelKey(node, classID, level));
            if (it == levelAliases_.constEnd())
                continue;
            const QString className = str(c, "CLASS_NAME");
            add(it.value(), "LEVEL_NAME", className + QLatin1Char('.') + str(c, "TITLE"));
            add(it.value(), "LEVEL_ORDER", QStringLiteral("%1.Ordre.%2").arg(className, QString::number(level)));
            // The link row belongs to the classifier as a whole, so its order column is added
            // once, together with the deepest level.
            if (level == num(c, "LEVELS")) {
                const auto links = levelAliases_.constFind(levelKey(node, classID, level + 1));
                if (links != levelAliases_.constEnd())
                    add(links.value(), "LINK_ORDER", className + QStringLiteral(".Ordre"));
            }
        }
}

// With the line "Total=3" in SubqueryNames, the text "T.SUM > [total]" becomes "T.SUM >
// (:EMB_DBREQ3)" and 3 is appended to replaced. The caller passes that list to buildSubqueries,
// which makes the request behind the parameter.
QString TRequestBuilder::replaceSubqueryNames(const QString &text, QList<int> &replaced) const
{
    QString out = text;
    for (int i = 0; i < h_.SubqueryNames.Count(); ++i) {
        const QString marker = QLatin1Char('[') + h_.SubqueryNames.Names(i) + QLatin1Char(']');
        const qsizetype at = out.indexOf(marker, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const int number = h_.SubqueryNames.ValueFromIndex(i).trimmed().toInt();
        out.replace(at, marker.size(), QStringLiteral("(:EMB_DBREQ%1)").arg(number));
        replaced << number;
    }
    return out;
}

void TRequestBuilder::buildSubqueries(const QList<int> &numbers)
{
    for (int number : numbers) {
        // A number may be named by several conditions and expressions. They share one sub-request,
        // and building it again would also add its filter rows a second time.
        if (builtSubqueries_.contains(number))
            continue;
        QString name;
        for (int i = 0; i < h_.SubqueryNames.Count(); ++i)
            if (h_.SubqueryNames.ValueFromIndex(i).trimmed().toInt() == number)
                name = h_.SubqueryNames.Names(i);
        buildEmbeddedSubRequest(number, name);
        // Recorded after the build has succeeded, so a number whose build threw is not taken as
        // done.
        builtSubqueries_.insert(number);
    }
}

// Subquery number of the report's definition file loaded into the shared
// subquery holder, which builds it into the request's sub-request.
void TRequestBuilder::buildEmbeddedSubRequest(int number, const QString &name)
{
    // There is one shared subquery holder, and a nested build would load a new definition into the
    // holder that is just being built from.
    if (h_.IsSubquery)
        RaiseDBKernelError(QStringLiteral("Nested subquery is not supported for more then one level."));
    TDBRequest *sub = r_->CreateSubRequest(number);
    TfStatQuery *holder = GetSubqueryHolder(h_.DBAccess());
    holder->Headless = true;
    holder->SubqueryName = name;
    // Mode and parent must be set before BuildRequest, since the inner builder relies on both to
    // append filter rows to the outer set and to number them with the outer counters.
    holder->SetSubqueryMode(true);
    holder->ParentQuery = &h_;
    holder->LoadDefinition(GetFullFileName(*h_.GetStatReport()), number);
    holder->BuildRequest(sub, filters_, enableAll_);
    // Raised after the build, so that the filter rows of one subquery share the same SUB_ID and
    // the next subquery gets a new one, counting from 1.
    ++h_.SubqueryCounter;
}

// A subquery's link formula (and the link formula of a holder asked to
// build a request other than its own) ties it to the outer query.
void TRequestBuilder::addLinkFormula()
{
    // The ordinary build of the holder's own request takes no link formula.
    if (!h_.IsSubquery && r_ == h_.Request)
        return;
    const QString link = resolved(h_.LinkFormula).trimmed();
    if (link.isEmpty())
        return;
    TWhereItem *w = r_->Where().Add();
    w->SetText(link);
    w->SetEnabled(enableAll_ || w->Params.IsEmpty());
}

// Decides whether a select row stays out of the request. It looks at what has been added so far,
// so the order of the select rows matters for a subquery.
bool TRequestBuilder::skipSelectRow()
{
    TOrvClientDataSet *s = h_.TSelect;
    const QString kind = str(s, "KIND");
    // In a grouped query a plain column that is not grouped would make the statement invalid. Rows
    // with an aggregate have mostly become expressions by now; of the field rows, a converted one
    // with an aggregate stays.
    if (groups_ && kind == QLatin1String("F") && !flag(s, "GROUP")) {
        const bool converts = flag(s, "CONVERT") || flag(s, "CONVERT_BOOL2CHAR");
        if (!converts || num(s, "AGGR_OP") == 0)
            return true;
    }
    // A subquery stands in the outer text as a single value, so it may return one column and the
    // first usable row wins.
    if (h_.IsSubquery && r_->Select().Count() > 0)
        return true;
    return kind == QLatin1String("E") && str(s, "SQL").trimmed().isEmpty();
}

void TRequestBuilder::addSelectItems()
{
    TOrvClientDataSet *s = h_.TSelect;
    for (s->First(); !s->Eof(); s->Next()) {
        const QString kind = str(s, "KIND");
        if (kind == QLatin1String("P"))
            continue;
        if (skipSelectRow()) {
            // EXPR normally receives the generated text. A row left out gets its own SQL instead,
            // so that no text of an earlier build remains there.
            if (!str(s, "SQL").isEmpty()) {
                s->Edit();
                put(s, "EXPR", str(s, "SQL"));
                s->Post();
            }
            continue;
        }
        if (kind == QLatin1String("E"))
            addExpressionItem(flag(s, "CONV"));
        else
            addFieldItem();
    }
}

// The properties every select item takes from its row.
void TRequestBuilder::setCommonProps(TSelectItem *item, TDataSet *s)
{
    // A row used solely as a filter keeps its item but disabled, so it is known to the request
    // without being selected.
    item->SetEnabled(!(flag(s, "ONLY_FILTER") && flag(s, "FILTER")));
    item->ConvertCurrency = flag(s, "CONVERT_CURRENCY");
    item->UseInTempTableResult = flag(s, "USE_IN_TEMP_TABLE_RESULT");
    item->DisplayMode = flag(s, "VISIBLE") ? dmShow : dmHide;
    const QString title = str(s, "TITLE");
    // Title is set when it says more than the alias does.
    if (title != str(s, "ALIAS"))
        item->Title = title;
}

void TRequestBuilder::addExpressionItem(bool temporary)
{
    TOrvClientDataSet *s = h_.TSelect;
    TSelectItem *item = r_->Select().Add();
    setCommonProps(item, s);
    const bool grouped = flag(s, "GROUP");
    const int aggr = num(s, "AGGR_OP");
    // An expression that is neither grouped nor aggregated cannot be selected in a grouped query.
    // The item is disabled rather than skipped.
    if (groups_ && !grouped && aggr == 0)
        item->SetEnabled(false);
    item->IsExpr = true;
    const QString sql = str(s, "SQL");
    // A star takes no alias, type or brackets, so the method ends before they are added, and EXPR
    // is not written.
    if (sql.trimmed() == QLatin1String("*")) {
        item->SetText(QStringLiteral("*"));
        return;
    }
    item->SetAlias(str(s, "ALIAS"));
    item->ExprOrg = str(s, "UNION_ALIAS");
    const TDataType type = dataTypeOfLetter(str(s, "FTYPE"));
    if (type != dtUnknown)
        item->DataType = type;
    QList<int> subqueries;
    QString text = replaceSubqueryNames(sql, subqueries);
    // The text of a temporary row already contains the conversion from preparePlainFields; doing
    // it again would convert the amount twice.
    if (flag(s, "CONVERT_CURRENCY") && !temporary)
        text = h_.CurrencyConversionExpr(text);
    text = QLatin1Char('(') + resolved(text) + QLatin1Char(')');
    // SQL Server does not accept a subquery in GROUP BY, so an expression that contains one is not
    // grouped by.
    if (grouped && subqueries.isEmpty())
        r_->Group().Add()->SetText(text);
    if (groups_ && !grouped) {
        const QString aggregate = AggregateFunctionName(aggr);
        // The brackets added above serve as those of the call: "T.A*2" with AGGR_OP 4 becomes
        // "(T.A*2)" and then "AVG(T.A*2)".
        if (!aggregate.isEmpty())
            text = aggregate + text;
    }
    item->SetText(text);
    s->Edit();
    put(s, "EXPR", text);
    s->Post();
    buildSubqueries(subqueries);
}

void TRequestBuilder::addFieldItem()
{
    TOrvClientDataSet *s = h_.TSelect;
    TDBAccess *access = h_.DBAccess();
    TSelectItem *item = r_->Select().Add();
    setCommonProps(item, s);
    const QString origin = tableAliasOfNode(num(s, "NODE"));
    const QString name = str(s, "NAME");
    // Without metadata the type is unknown and the size 0, and the column is still added by its
    // name.
    const TFieldProps *props = fieldOf(num(s, "FID"));
    const TDataType type = props ? props->DataType : dtUnknown;
    item->SetOrigin(origin);
    item->SetText(name);
    item->DataType = type;
    item->Size = props ? props->Size : 0;
    const bool toChar = flag(s, "CONVERT_BOOL2CHAR");
    const auto qualified = [&] { return SqlName(origin) + QLatin1Char('.') + SqlName(name); };
    QString groupText;
    const bool converted = flag(s, "CONVERT") || toChar;
    if (converted) {
        const bool oracle = access && access->GetServerType() == 2;
        const bool charBooleans = access && access->UseBooleanChar;
        const QString column = type == dtMemo || type == dtBoolean ? qualified() : QString();
        QString text = name;
        // A long text column is cut to a varchar of the row's SIZE: column NOTE of T with SIZE 200
        // gives convert(varchar(200),T.NOTE). OriginalText keeps the column name beside it.
        if (type == dtMemo && !oracle) {
            item->OriginalText = name;
            text = QStringLiteral("convert(varchar(%1),%2)").arg(QString::number(num(s, "SIZE")), column);
            item->DataType = dtString;
        } else if (type == dtBoolean) {
            // Booleans may be stored as 'T'/'F' characters or as bits. Each branch gives 'T'/'F'
            // for CONVERT_BOOL2CHAR and otherwise 1 or 0, which, unlike a boolean, can be summed.
            if (oracle)
                text = toChar ? column : QStringLiteral("DECODE(%1, 'T',1,0)").arg(column);
            else if (toChar)
                text = charBooleans ? column : QStringLiteral("case when %1 = 1 then 'T' else 'F' end").arg(column);
            else
                text = charBooleans ? QStringLiteral("case when %1 = 'T' then 1 else 0 end").arg(column)
                                    : QStringLiteral("convert(int,%1)").arg(column);
            item->DataType = toChar ? dtString : dtInteger;
            if (toChar)
                item->Size = 1;
        }
        item->SetAlias(str(s, "ALIAS").isEmpty() ? name : str(s, "ALIAS"));
        // The text is an expression from here on, so the table alias moves from the origin to
        // ExprOrg.
        item->SetOrigin(QString());
        item->IsExpr = true;
        item->ExprOrg = origin;
        if (groups_ && !flag(s, "GROUP")) {
            const QString aggregate = AggregateFunctionName(num(s, "AGGR_OP"));
            if (!aggregate.isEmpty())
                text = aggregate + QLatin1Char('(') + text + QLatin1Char(')');
        }
        item->SetText(text);
        // GROUP BY has to repeat the selected expression exactly. A grouped row gets no aggregate
        // above, so none can slip into the group text.
        groupText = text;
    }
    if (flag(s, "GROUP"))
        r_->Group().Add()->SetText(converted ? groupText : qualified());
    if (!str(s, "ALIAS").isEmpty())
        item->SetAlias(str(s, "ALIAS"));
}

void TRequestBuilder::addFilterRow(TDataSet *source, const QString &type, const QString &tableAlias,
                                   const std::function<void(TClientDataSet *)> &fill)
{
    TClientDataSet *f = filters_;
    f->Append();
    // Copies the columns the two sets share by name; what the source lacks is left to the
    // assignments below.
    for (int i = 0; i < f->FieldCount(); ++i) {
        TField *target = f->Fields().Fields(i);
        TField *from = source->FindField(target->FieldName());
        if (!from)
            continue;
        const QString name = target->FieldName();
        // These three are taken as the text the field displays rather than as its stored value.
        if (name == QLatin1String("TITLE") || name == QLatin1String("FILTER_LIST") || name == QLatin1String("DEF_VALUE"))
            target->SetAsString(from->DisplayText());
        else
            target->SetValue(from->Value());
    }
    put(f, "TYPE", type);
    put(f, "TABLE_ALIAS", tableAlias);
    // -1 stands for the main request; a subquery enters its own number.
    put(f, "REQUEST", h_.IsSubquery ? h_.SubqueryNumber : -1);
    const bool lookup = type == QLatin1String("L");
    put(f, "SUB_ID", lookup ? 0 : kNoGroup);
    put(f, "SGROUP_ID", lookup ? 0 : kNoGroup);
    if (lookup) {
        put(f, "LOOKUP_TABLE", str(h_.TTables, "NAME"));
    } else if (type == QLatin1String("E")) {
        const int aggr = num(source, "AGGR_OP");
        // True for an aggregated expression of a grouped query, whose value exists only after
        // grouping. A grouped column keeps false even with an aggregate code.
        put(f, "AGGREGATE", groups_ && !flag(source, "GROUP") && aggr > 0);
        // Replaces the alias passed in: an expression row names its table itself, through
        // UNION_ALIAS or else JOIN_ALIAS.
        put(f, "TABLE_ALIAS", !str(source, "UNION_ALIAS").isEmpty() ? str(source, "UNION_ALIAS")
                                                                     : str(source, "JOIN_ALIAS"));
        if (flag(source, "CONV") && aggr > 0)
            put(f, "TITLE", QStringLiteral("%1 (%2)").arg(str(f, "TITLE"), h_.LCAggrOp->GetConst(aggr)));
    }
    // Has to run before the subquery part, which copies the final TITLE into SGROUP_TITLE for
    // lookups.
    if (fill)
        fill(f);
    if (h_.IsSubquery) {
        // A temporary mark: completeFilterRow sees -1 and puts the outer holder's subquery counter
        // in its place.
        put(f, "SUB_ID", -1);
        put(f, "SUB_TITLE", h_.SubqueryName);
        QString tableTitle = h_.TTables->FieldByName(QStringLiteral("TITLE"))->DisplayText();
        if (tableTitle.isEmpty())
            tableTitle = h_.TTables->FieldByName(QStringLiteral("DEF_TITLE"))->DisplayText();
        if (type == QLatin1String("F")) {
            put(f, "SGROUP_ID", h_.FilterGroup);
            put(f, "GROUP_TITLE", tableTitle);
            put(f, "SGROUP_TITLE", tableTitle);
        } else if (lookup) {
            put(f, "SGROUP_ID", h_.FilterGroup);
            put(f, "SGROUP_TITLE", str(f, "TITLE"));
        } else {
            put(f, "SGROUP_ID", kNoGroup);
            put(f, "SGROUP_TITLE", h_.LC1->GetConst(23));
        }
    }
    // Runs while the row is still being inserted, so that order and group are posted together with
    // the rest.
    completeFilterRow();
    f->Post();
}

// What the posting of a new filter row adds: its order and group, from the
// counters of the holder whose rows they are (a subquery's rows join its
// parent's).
void TRequestBuilder::completeFilterRow()
{
    TClientDataSet *f = filters_;
    // A row that already has a group is left as it is and uses up no order number.
    if (num(f, "GROUP_ID") != 0)
        return;
    // The rows of a subquery are numbered by the outer holder. Its own counters start afresh with
    // each build and would collide with numbers already given.
    TfStatQuery &owner = h_.IsSubquery && h_.ParentQuery ? *h_.ParentQuery : h_;
    const QString type = str(f, "TYPE");
    put(f, "IN_TYPE", type);
    put(f, "ORDER", owner.FilterOrder);
    put(f, "GROUP_ID", owner.FilterGroup);
    if (type == QLatin1String("P")) {
        put(f, "GROUP_TITLE", owner.LC1->GetConst(23));
    } else {
        QString title = owner.TTables->FieldByName(QStringLiteral("TITLE"))->DisplayText();
        if (title.isEmpty())
            title = owner.TTables->FieldByName(QStringLiteral("DEF_TITLE"))->DisplayText();
        put(f, "GROUP_TITLE", title);
    }
    // The order of these tests matters: the subquery title replaces the table title, and the title
    // for expressions below replaces both.
    if (num(f, "SUB_ID") == -1) {
        put(f, "SUB_ID", owner.SubqueryCounter);
        put(f, "GROUP_TITLE", owner.LC1->GetConst(31));
    }
    if (type == QLatin1String("E") && !flag(f, "CONV"))
        put(f, "GROUP_TITLE", owner.LC1->GetConst(44));
    ++owner.FilterOrder;
}

// Works on the current select row. With always set, a date column gets a mask even if neither the
// time nor the four-digit-year flag is on.
void TRequestBuilder::setDateEditMask(bool always)
{
    TOrvClientDataSet *s = h_.TSelect;
    if (!always && !flag(s, "USE_TIME") && !flag(s, "YEAR4"))
        return;
    const QString mask = MakeDateEditMask(flag(s, "YEAR4"), flag(s, "USE_TIME"));
    if (!mask.isEmpty())
        setValue(h_.GetStatReport()->EditMasks, str(s, "ALIAS"), mask);
}

void TRequestBuilder::addFilterRows()
{
    TOrvClientDataSet *s = h_.TSelect;
    // Expressions and parameters get group numbers far above those of the tables, which count from
    // 1, so the three kinds stay apart.
    h_.FilterGroup = 10000;
    // Rows with CONV are plain fields in temporary form, and addTable has already given them their
    // filter row.
    for (s->First(); !s->Eof(); s->Next())
        if (str(s, "KIND") == QLatin1String("E") && flag(s, "FILTER") && !flag(s, "CONV")) {
            setDateEditMask(false);
            addFilterRow(s, QStringLiteral("E"), QString());
        }
    h_.FilterGroup = 20000;
    const QString currentAlias = str(h_.TTables, "ALIAS");
    const bool batch = h_.GetStatReport()->Kind == 1;
    for (s->First(); !s->Eof(); s->Next())
        if (str(s, "KIND") == QLatin1String("P")) {
            setDateEditMask(false);
            addFilterRow(s, QStringLiteral("P"), currentAlias);
            if (batch)
                addBatchParameterItem();
        }
    if (!h_.IsSubquery)
        updateLists();
    // Has to follow the last added row, since a global parameter may be entered after the rows
    // that share its name.
    markGlobalParameters();
}

// In a batch report every parameter is also a result column: its value
// cast to its type.
void TRequestBuilder::addBatchParameterItem()
{
    TOrvClientDataSet *s = h_.TSelect;
    const QString type = str(s, "FTYPE");
    const TDataType dataType = StatParamDataType(type);
    TSelectItem *item = r_->Select().Add();
    item->SetAlias(str(s, "ALIAS"));
    item->Title = str(s, "TITLE");
    item->IsExpr = true;
    item->DataType = dataType;
    const QString marker = SqlParamMarker(str(s, "ALIAS"));
    TDBAccess *access = h_.DBAccess();
    const TFieldType fieldType = StatParamFieldType(type);
    // Strings are cast with length 100, other types with 0. Without a database access the bare
    // marker is used, because the cast is built by the access object.
    item->SetText(access ? access->BuildCastExpr(marker, fieldType, dataType == dtString ? 100 : 0) : marker);
}

void TRequestBuilder::updateLists()
{
    TStatReport *header = h_.GetStatReport();
    TOrvClientDataSet *s = h_.TSelect;
    for (s->First(); !s->Eof(); s->Next()) {
        if (!flag(s, "UPDATE"))
            continue;
        // If the header names no table to update, the first updatable row decides it, and rows of
        // other tables then add just their alias.
        if (header->UpdateTable.isEmpty())
            header->UpdateTable = str(s, "TABLE_NAME");
        header->UpdateAliases << str(s, "ALIAS");
        if (str(s, "TABLE_NAME").compare(header->UpdateTable, Qt::CaseInsensitive) == 0) {
            const QString name = str(s, "NAME");
            // Two select rows may show the same column. The first one supplies its title and mask,
            // since a column can be updated once.
            if (indexOfName(header->UpdateFields, name) < 0) {
                header->UpdateFields << name + QLatin1Char('=') + s->FieldByName(QStringLiteral("TITLE"))->DisplayText();
                const TFieldProps *props = fieldOf(num(s, "FID"));
                const TDataType type = props ? props->DataType : dtUnknown;
                if (type == dtDateTime || type == dtDate)
                    setDateEditMask(true);
                else if (!str(s, "EDIT_MASK").isEmpty())
                    setValue(header->EditMasks, name, str(s, "EDIT_MASK"));
            }
            if (!str(s, "LOOKUP_STAT").isEmpty())
                setValue(header->LookupReports, str(s, "ALIAS"), str(s, "LOOKUP_STAT"));
        }
        // Acts on the current row and puts back its override, which Run removed from the list
        // before the filter rows were added.
        h_.UpdateProtectedCategories();
    }
}

void TRequestBuilder::markGlobalParameters()
{
    TClientDataSet *f = filters_;
    QHash<QString, int> globals;
    // The first pass collects the global parameters, the second ties the others to them. Two
    // passes are needed because a row may come before the global one that has its name.
    for (f->First(); !f->Eof(); f->Next()) {
        if (!flag(f, "GLOBAL"))
            continue;
        const QString name = str(f, "PRM_NAME");
        // Two globals of one name, compared without case, would leave it open which of them
        // supplies the value, so the build stops.
        if (globals.contains(name.toUpper()))
            RaiseDBKernelError(Format(h_.LC1->GetConst(21), name));
        globals.insert(name.toUpper(), num(f, "FILTER_ID"));
    }
    if (globals.isEmpty())
        return;
    for (f->First(); !f->Eof(); f->Next()) {
        if (flag(f, "GLOBAL"))
            continue;
        const auto it = globals.constFind(str(f, "PRM_NAME").toUpper());
        if (it == globals.constEnd())
            continue;
        f->Edit();
        // The row is hidden because its value comes from the global one: if the global P_DATE has
        // FILTER_ID 5, every other row named p_date gets GLOBAL_ID 5.
        put(f, "HIDDEN", true);
        put(f, "GLOBAL_ID", it.value());
        f->Post();
    }
}

void TRequestBuilder::setOptions()
{
    TStatReport *header = h_.GetStatReport();
    const TStatReportRunOptions &o = header->RunOptions;
    r_->ParentPacketRecords = false;
    // -1 stands for no limit on the first packet.
    r_->PacketRecords = o.UseTopRows ? o.TopRows : -1;
    r_->PacketIncrement = o.LoadIncrement;
    r_->MaxRecords = o.LoadLimit;
    // Variables exist at this point if a temporary table was declared by addTable. The
    // initialising script goes behind the declarations it uses and is left out when there are
    // none.
    if (r_->Variables().Count() > 0)
        r_->Variables().Add()->SetText(header->InitProc.ResolvedScript);
    if (!h_.VariablesText.isEmpty())
        r_->Variables().Add()->SetText(resolved(h_.VariablesText));
    r_->ConvertParamsIntoVarsState = TGlobalFlagState(ClampTo0To2(h_.ConvertParamsIntoVarsState));
    r_->SetRunOnSecondary(o.RunOnSecondRO);
    r_->SetMaxDop(o.MaxDOP);
    if (!filters_)
        return;
    // An expression that is only a lookup parameter reads the lookup's
    // table.
    for (int i = 0; i < r_->Select().Count(); ++i) {
        TSelectItem *item = r_->Select().GetItem(i);
        if (!item->Enabled() || !item->IsExpr || item->Params.Count() != 1)
            continue;
        const QString p = item->Params.Items(0)->Name;
        // addExpressionItem puts brackets around the text, so an expression ":CLIENT" arrives as
        // "(:CLIENT)". Anything more, such as "(:CLIENT+1)", is a computed value and gets no
        // lookup table.
        if (item->GetText().trimmed() != QStringLiteral("(:") + p + QLatin1Char(')'))
            continue;
        for (filters_->First(); !filters_->Eof(); filters_->Next()) {
            const bool parameterRow = str(filters_, "TYPE") == QLatin1String("P");
            // A parameter row matches by its alias and must be of type R; any other row matches by
            // its parameter name and must be a visible lookup.
            const bool lookup =
                parameterRow ? str(filters_, "ALIAS").compare(p, Qt::CaseInsensitive) == 0 && str(filters_, "FTYPE") == QLatin1String("R")
                             : str(filters_, "PRM_NAME").compare(p, Qt::CaseInsensitive) == 0 && !flag(filters_, "HIDDEN") &&
                                   str(filters_, "TYPE") == QLatin1String("L");
            if (lookup) {
                item->LookupTable = str(filters_, "TABLE_NAME");
                // The first matching row decides.
                break;
            }
        }
    }
}

} // namespace statquery_build_cpp


void TfStatQuery::BuildRequest(TDBRequest *request, TClientDataSet *filters, bool enableAll)
{
    // The builder lives for this one call, so its cached fields and bookmarks cannot outlast the
    // data they point to.
    statquery_build_cpp::TRequestBuilder(*this, request, filters, enableAll).Run();
}

// Reads the rate column from the current select row, so the caller has to stand on the row whose
// value is converted.
QString TfStatQuery::CurrencyConversionExpr(const QString &value) const
{
    using namespace statquery_build_cpp;
    QStringList parts;
    for (const char *column : {"COURS_TABLE", "COURS_FIELD"})
        if (const QString part = str(TSelect, column).trimmed(); !part.isEmpty())
            parts << SqlName(part);
    const QString rate = parts.join(QLatin1Char('.'));
    const QString output = QStringLiteral(":SYS_OUT_CURRENCY_COURS");
    // The amount is multiplied by the output rate and divided by the row's own; a rate of 0 or
    // null counts as 1. Output rate 2, amount 100 and rate 4 give 200 / 4 = 50. The three texts
    // are inserted in a single arg call, so a percent sign inside one of them is not taken for a
    // placeholder.
    return QStringLiteral("Round(Round(%1 * %2,4)/%case(%coalesce(%3,0),0,1,%3),2)").arg(output, value, rate);
}

// Fills PROTECTED_CATEGORIES of the current row: an override entry wins, else the field's metadata
// counts. With entryOnly a row without an entry is left untouched.
void TfStatQuery::LoadProtectedCategories(bool entryOnly)
{
    using namespace statquery_build_cpp;
    const int at = ProtectedFieldsData.IndexOfName(str(TSelect, "ALIAS"));
    int categories = 0;
    if (at >= 0) {
        categories = ProtectedFieldsData.ValueFromIndex(at).trimmed().toInt();
    } else if (!entryOnly) {
        const TFieldProps *props = FindFieldRef(num(TSelect, "FID"));
        categories = props ? int(props->ProtectedDataCategories) : 0;
    } else {
        return;
    }
    // If the caller is already editing the row, the value joins that edit and the caller posts it.
    // Otherwise the method opens and posts its own.
    const bool editing = TSelect->State() == dsEdit || TSelect->State() == dsInsert;
    if (!editing)
        TSelect->Edit();
    put(TSelect, "PROTECTED_CATEGORIES", categories);
    if (!editing)
        TSelect->Post();
}

// The opposite direction to LoadProtectedCategories: writes the current row's categories into the
// override list when they differ from the metadata.
void TfStatQuery::UpdateProtectedCategories()
{
    using namespace statquery_build_cpp;
    const QString kind = str(TSelect, "KIND");
    if (kind == QLatin1String("P") || TSelect->IsEmpty())
        return;
    const TFieldProps *props = kind == QLatin1String("F") ? FindFieldRef(num(TSelect, "FID")) : nullptr;
    const int own = props ? int(props->ProtectedDataCategories) : 0;
    const int categories = num(TSelect, "PROTECTED_CATEGORIES");
    // Equal values add no entry; an entry already in the list is not removed here.
    if (categories == own)
        return;
    const QString alias = str(TSelect, "ALIAS");
    const int at = ProtectedFieldsData.IndexOfName(alias);
    const QString line = alias + QLatin1Char('=') + QString::number(categories);
    if (at < 0)
        ProtectedFieldsData.Add(line);
    else
        ProtectedFieldsData.Put(at, line);
}

void TfStatQuery::ApplyParameterDefaults(TDBRequest *request)
{
    // The filter rows of a subquery were added to the outer holder's set, so its parameters are
    // looked up there.
    TDataSet *filters = IsSubquery && ParentQuery ? ParentQuery->TFilters : TFilters;
    if (!filters || !filters->Active())
        return;
    // Parameters belong to the single items, so the same name may occur in several sections and
    // each occurrence gets its value.
    const auto apply = [&](TParams &params) {
        for (int i = 0; i < params.Count(); ++i)
            SetRequestParamDefault(params.Items(i), filters, access_);
    };
    for (int i = 0; i < request->Select().Count(); ++i)
        apply(request->Select().GetItem(i)->Params);
    for (int i = 0; i < request->From().Count(); ++i)
        apply(request->From().GetItem(i)->Params);
    for (int i = 0; i < request->Where().Count(); ++i)
        apply(request->Where().GetItem(i)->Params);
    for (int i = 0; i < request->Variables().Count(); ++i)
        apply(request->Variables().GetItem(i)->Params);
}

QString AggregateFunctionName(int code)
{
    static const char *const names[] = {"SUM", "COUNT", "AVG", "MAX", "MIN", "STDEV", "STDEVP", "VAR", "VARP"};
    // Just the low seven bits of a non-negative code count: 130 gives 2 and so SUM, as 2 does.
    // Codes 0, 1 and those above 10 give an empty name, which callers take as no aggregate.
    const int c = code % 128;
    return c >= 2 && c <= 10 ? QString::fromLatin1(names[c - 2]) : QString();
}

void SetRequestParamDefault(TParam *param, TDataSet *filters, TDBAccess *access)
{
    using namespace statquery_build_cpp;
    // This parameter comes from CurrencyConversionExpr and has no filter row, so it is set before
    // the filter set is tested. 1 is the neutral factor for the multiplication there.
    if (param->Name.compare(QLatin1String("SYS_OUT_CURRENCY_COURS"), Qt::CaseInsensitive) == 0) {
        param->SetAsFloat(1);
        return;
    }
    if (!filters || !filters->Active())
        return;
    // The search moves the cursor of a set that others also use, so the position is put back even
    // when nothing is found.
    const TBookmark at = filters->GetBookmark();
    bool found = false;
    QString type, value;
    for (filters->First(); !filters->Eof(); filters->Next())
        if (str(filters, "TYPE") == QLatin1String("P") && str(filters, "ALIAS").compare(param->Name, Qt::CaseInsensitive) == 0) {
            found = true;
            type = str(filters, "FTYPE");
            value = str(filters, "DEF_VALUE");
            break;
        }
    if (filters->BookmarkValid(at))
        filters->GotoBookmark(at);
    // A parameter without a parameter row keeps the value it has.
    if (!found)
        return;
    if (type == QLatin1String("D")) {
        TDateTime d = 0;
        // An empty or unreadable default becomes today's date, while the numeric types below fall
        // back to 0.
        param->SetAsDateTime(!value.trimmed().isEmpty() && TryStrToDateTime(value.trimmed(), d, FormatSettings()) ? d : Date());
    } else if (type == QLatin1String("I")) {
        int v = 0;
        param->SetAsInteger(TryStrToInt(value.trimmed(), v) ? v : 0);
    } else if (type == QLatin1String("L")) {
        const bool v = value == QLatin1String("T");
        // A database that stores booleans as characters needs the value as 'T' or 'F' to compare
        // it with its columns.
        if (access && access->UseBooleanChar)
            param->SetAsString(v ? QStringLiteral("T") : QStringLiteral("F"));
        else
            param->SetAsBoolean(v);
    } else if (type == QLatin1String("N")) {
        double v = 0;
        param->SetAsFloat(TryStrToFloat(value.trimmed(), v) ? v : 0);
    } else if (type == QLatin1String("R")) {
        param->SetAsInteger(0);
    } else if (type == QLatin1String("S")) {
        // A string default is used untrimmed, since blanks may be part of the value. Letters
        // without a branch leave the parameter unset.
        param->SetAsString(value);
    }
}

TFieldType StatParamFieldType(const QString &letter)
{
    // Unlike dataTypeOfLetter, this compares the letter with its case, so "d" gives ftUnknown. R
    // and M are both integers here.
    switch (letter.isEmpty() ? 0 : int(letter.at(0).unicode())) {
    case 'S': return ftString;
    case 'D': case 'T': return ftDateTime;
    case 'I': case 'R': case 'M': return ftInteger;
    case 'N': return ftFloat;
    case 'C': return ftCurrency;
    case 'L': return ftBoolean;
    case 'F': return ftMemo;
    default: return ftUnknown;
    }
}

TDataType StatParamDataType(const QString &letter)
{
    // Tested ahead of the general path because F is to become dtFmtMemo, whereas the field type in
    // between is the plain ftMemo.
    if (letter.startsWith(QLatin1Char('F')))
        return dtFmtMemo;
    return FieldTypeToDataType(StatParamFieldType(letter));
}
