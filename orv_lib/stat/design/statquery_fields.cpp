// The fields of a definition holder: the available columns of a table node,
// adding them to the select fields and removing select fields.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/stat/header/statfolders.h"

#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>

namespace statquery_fields_cpp {

// The kernel refuses a result alias longer than this.
constexpr int kAliasLimit = 31;
// A numbered alias keeps this much of the column name, less when the number
// would take the alias past the limit.
constexpr int kNumberedLimit = 28;

// When GroupCounter is above 0, a new select field of one of these types starts with AGGR_OP 2;
// other types start with 0.
bool aggregatedByDefault(TDataType t)
{
    return t == dtInteger || t == dtAutoinc || t == dtMoney || t == dtNumeric || t == dtTaux || t == dtCours;
}

// Select fields of these types get FILTER_SOURCE "M" when they are added.
bool isDateType(TDataType t) { return t == dtDate || t == dtDateTime || t == dtTime; }

} // namespace statquery_fields_cpp

// Tries the column name, then table and column joined, then numbered names. With NAME and
// ORDERS_NAME both taken, NAME of table ORDERS becomes NAME_1. Letter case is left to the taken
// callback, and the caller must record the result before asking for the next alias.
QString MakeFieldAlias(const QString &columnName, const QString &tableName,
                       const std::function<bool(const QString &alias)> &taken)
{
    using namespace statquery_fields_cpp;
    QString alias = columnName.left(kAliasLimit);
    if (!taken(alias))
        return alias;
    alias = (tableName + QLatin1Char('_') + columnName).left(kAliasLimit);
    for (int n = 1; taken(alias); ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        // The suffix "_1" leaves 28 characters of the name and "_10" still does, giving 31 in all;
        // "_100" leaves 27, so the alias stays at 31.
        alias = columnName.left(std::min(kNumberedLimit, kAliasLimit - int(suffix.size()))) + suffix;
    }
    return alias;
}

// A free title is returned unchanged. Otherwise numbers are tried from 1 on the original text, so
// Total becomes Total1 and then Total2, not Total12. The loop ends only when taken refuses a
// candidate.
QString MakeUniqueTitle(const QString &title, const std::function<bool(const QString &title)> &taken)
{
    if (!taken(title))
        return title;
    // The parts of a multi-language text each follow their marker #xxx#.
    static const QRegularExpression marker(QStringLiteral("#(fra|rus|esp|eng)#"));
    for (int n = 1;; ++n) {
        const QString number = QString::number(n);
        QString candidate;
        // Each language part gets the same number, so that the title differs in every language:
        // "#rus#A#eng#B" becomes "#rus#A1#eng#B1".
        if (title.contains(marker)) {
            qsizetype from = 0;
            bool inPart = false;
            QRegularExpressionMatchIterator it = marker.globalMatch(title);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                candidate += title.mid(from, m.capturedStart() - from);
                // Text in front of the first marker belongs to no part and gets no number; from
                // the second marker on, the number closes the part just copied.
                if (inPart)
                    candidate += number;
                candidate += m.captured();
                from = m.capturedEnd();
                inPart = true;
            }
            // The last part has no marker after it, so its number is added here.
            candidate += title.mid(from) + number;
        } else {
            candidate = title + number;
        }
        if (!taken(candidate))
            return candidate;
    }
}

// QuotedStr doubles quotes inside the value, so O'Neil gives NAME='O''Neil' and the filter
// expression stays whole.
QString FilterEquals(const QString &field, const QString &value) { return field + QLatin1Char('=') + QuotedStr(value); }

// The row must already be in insert or edit state, and the caller posts it. ID takes the current
// FieldIDCounter, so the counter has to be raised before the call. FID holds the reference that
// AddSelectedFields later turns back into the column's properties with FindFieldRef.
void TfStatQuery::FillFieldFromProps(TDataSet *dataSet, const TFieldProps *props, int node)
{
    dataSet->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(props->TableName);
    dataSet->FieldByName(QStringLiteral("ID"))->SetAsInteger(FieldIDCounter);
    dataSet->FieldByName(QStringLiteral("NAME"))->SetAsString(props->FieldName);
    dataSet->FieldByName(QStringLiteral("TITLE"))->SetAsString(props->GetRawLabel());
    dataSet->FieldByName(QStringLiteral("NODE"))->SetAsInteger(node);
    dataSet->FieldByName(QStringLiteral("FID"))->SetAsInteger(FieldRef(props));
}

void TfStatQuery::FillAvailableFields(int node)
{
    TFields->CheckBrowseMode();
    TFields->SetFilterOptions(0);
    // The first filter ignores SELECTED. Otherwise a node whose columns have all been selected
    // would look empty and be loaded a second time.
    TFields->SetFilter(QStringLiteral("NODE=%1").arg(node));
    TFields->SetFiltered(true);
    // Columns are loaded the first time a node is asked for and found again by the filter later. A
    // headless holder loads none, and a node without a table stays empty.
    if (TFields->IsEmpty() && !Headless) {
        if (const TTableProps *t = NodeTable(node)) {
            for (int i = 0; i < t->GetFieldCount(); ++i) {
                const TFieldProps *f = t->GetField(i);
                if (f->IsStatHidden())
                    continue;
                TFields->Append();
                ++FieldIDCounter;
                FillFieldFromProps(TFields, f, node);
                // ORD is the position in the table with hidden columns counted, so it may have
                // gaps: with column 1 hidden, the rows get 0 and 2.
                TFields->FieldByName(QStringLiteral("ORD"))->SetAsInteger(i);
                TFields->FieldByName(QStringLiteral("SELECTED"))->SetAsBoolean(false);
                TFields->Post();
            }
        }
    }
    TFields->SetFilter(QStringLiteral("NODE=%1 and not SELECTED").arg(SelectedNode));
    TFields->First();
}

// Copies the marked available columns, or the current one if none is marked, to the end of the
// select fields. It first collects the rows, then the aliases, titles and highest ORDER in use,
// and only then changes either data set.
void TfStatQuery::AddSelectedFields()
{
    using namespace statquery_fields_cpp;
    TFields->CheckBrowseMode();
    TSelect->CheckBrowseMode();
    if (TFields->IsEmpty())
        return;
    TField *fId = TFields->FieldByName(QStringLiteral("ID"));
    // The chosen rows by ID (in key order), read in one pass.
    QMap<int, TBookmark> chosen;
    // Bookmarks are kept instead of moving by position, because the filter is switched off before
    // the rows are visited.
    if (MarkedFields.isEmpty()) {
        chosen.insert(fId->AsInteger(), TFields->GetBookmark());
    } else {
        const QSet<int> marked(MarkedFields.begin(), MarkedFields.end());
        TFields->DisableControls();
        // Only rows in the current view are examined, so marks on columns hidden by the filter
        // stay in MarkedFields.
        for (TFields->First(); !TFields->Eof(); TFields->Next())
            if (marked.contains(fId->AsInteger()))
                chosen.insert(fId->AsInteger(), TFields->GetBookmark());
        TFields->EnableControls();
    }
    if (chosen.isEmpty())
        return;

    // What the select fields hold already.
    QSet<QString> aliases, titles;
    // Starts at -1 so that the first field of an empty list gets ORDER 0; with a highest ORDER of
    // 4 the next one gets 5.
    int order = -1;
    {
        TField *sAlias = TSelect->FieldByName(QStringLiteral("ALIAS"));
        TField *sTitle = TSelect->FieldByName(QStringLiteral("TITLE"));
        TField *sOrder = TSelect->FieldByName(QStringLiteral("ORDER"));
        TSelect->DisableControls();
        for (TSelect->First(); !TSelect->Eof(); TSelect->Next()) {
            // Aliases are compared without regard to case, hence upper case here and in the check
            // below; titles are compared exactly.
            aliases.insert(sAlias->AsString().toUpper());
            titles.insert(sTitle->AsString());
            order = std::max(order, sOrder->AsInteger());
        }
        TSelect->EnableControls();
    }
    QHash<int, QString> tableTitles;
    // Looks a table title up once per node and keeps the answer, even an empty one when the node
    // is not found.
    const auto tableTitle = [&](int node) {
        const auto it = tableTitles.constFind(node);
        if (it != tableTitles.constEnd())
            return *it;
        QString t;
        if (TTables->Locate(QStringLiteral("NODE"), node, TLocateOptions()))
            t = TTables->FieldByName(QStringLiteral("TITLE"))->AsString();
        // The text for the language is taken first and cut afterwards, to the 80 characters of
        // TABLE_TITLE.
        t = (access_ ? access_->GetLangText(t) : t).left(80);
        tableTitles.insert(node, t);
        return t;
    };

    const auto field = [](TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name)); };
    TField *aTitle = field(TFields, "TITLE"), *aFid = field(TFields, "FID"), *aName = field(TFields, "NAME"),
           *aSql = field(TFields, "SQL"), *aNode = field(TFields, "NODE"), *aTable = field(TFields, "TABLE_NAME"),
           *aSelected = field(TFields, "SELECTED");
    TField *sKind = field(TSelect, "KIND"), *sId = field(TSelect, "ID"), *sFid = field(TSelect, "FID"),
           *sName = field(TSelect, "NAME"), *sSql = field(TSelect, "SQL"), *sNode = field(TSelect, "NODE"),
           *sTable = field(TSelect, "TABLE_NAME"), *sVisible = field(TSelect, "VISIBLE"),
           *sTitle = field(TSelect, "TITLE"), *sTableTitle = field(TSelect, "TABLE_TITLE"),
           *sAlias = field(TSelect, "ALIAS"), *sOrder = field(TSelect, "ORDER"), *sAggr = field(TSelect, "AGGR_OP"),
           *sSource = field(TSelect, "FILTER_SOURCE"), *sSize = field(TSelect, "SIZE"),
           *sCategories = field(TSelect, "PROTECTED_CATEGORIES");

    TSelect->DisableControls();
    TFields->DisableControls();
    // The available rows are marked selected with the filter off: a marked
    // row would otherwise leave the filtered view at every post.
    const bool wasFiltered = TFields->Filtered();
    TFields->SetFiltered(false);
    for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it) {
        TFields->GotoBookmark(it.value());
        const TFieldProps *props = FindFieldRef(aFid->AsInteger());
        const QString name = aName->AsString();
        const QString alias = MakeFieldAlias(name, aTable->AsString(),
                                             [&](const QString &a) { return aliases.contains(a.toUpper()); });
        // Recorded at once, so that two columns of the same name added together get different
        // aliases; titles are handled the same way.
        aliases.insert(alias.toUpper());
        const QString title =
            MakeUniqueTitle(aTitle->AsString(), [&](const QString &t) { return titles.contains(t); });
        titles.insert(title);
        const int node = aNode->AsInteger();

        TSelect->Append();
        sKind->SetAsString(QStringLiteral("F"));
        // The select row keeps the ID of the available row, which is how RemoveSelectedFields
        // finds the column to release.
        sId->SetAsInteger(it.key());
        sFid->SetAsInteger(aFid->AsInteger());
        sName->SetAsString(name);
        sSql->SetAsString(aSql->AsString());
        sNode->SetAsInteger(node);
        sTable->SetAsString(aTable->AsString());
        // The column's properties may be missing; the field is then visible, without aggregate,
        // and has no protected categories.
        sVisible->SetAsBoolean(props ? props->Visible : true);
        sTitle->SetAsString(title);
        sTableTitle->SetAsString(tableTitle(node));
        sAlias->SetAsString(alias);
        sOrder->SetAsInteger(++order);
        sSize->SetAsInteger(200);
        sAggr->SetAsInteger(GroupCounter > 0 && props && aggregatedByDefault(props->DataType) ? 2 : 0);
        if (props && isDateType(props->DataType))
            sSource->SetAsString(QStringLiteral("M"));
        sCategories->SetAsInteger(props ? int(props->ProtectedDataCategories) : 0);
        TSelect->Post();

        MarkedFields.removeAll(it.key());
        // Marks the column as taken, so that the filter hides it once it is switched on again.
        TFields->Edit();
        aSelected->SetAsBoolean(true);
        TFields->Post();
    }
    TFields->SetFiltered(wasFiltered);
    TFields->EnableControls();
    TSelect->EnableControls();
    // The first available field that was not added.
    for (TFields->First(); !TFields->Eof(); TFields->Next())
        if (!aSelected->AsBoolean())
            break;
    // When every row in view is already selected, the search runs off the end and the first row is
    // made current.
    if (TFields->Eof())
        TFields->First();
}

// Finds the subqueries whose name stands in square brackets in the text. NewSubqueries is
// number=name and SubqueryNames is name=number: with "12=SUB1" and "SUB1=12", the text "[sub1]"
// matches in both.
void TfStatQuery::dropSubqueriesOf(const QString &sql)
{
    QStringList newNumbers;
    // Markers name their subqueries; NewSubqueries holds number=name.
    for (int i = 0; i < NewSubqueries.Count(); ++i)
        if (sql.contains(QLatin1Char('[') + NewSubqueries.ValueFromIndex(i) + QLatin1Char(']'), Qt::CaseInsensitive))
            newNumbers << NewSubqueries.Names(i);
    QStringList savedNames;
    for (int i = 0; i < SubqueryNames.Count(); ++i)
        if (sql.contains(QLatin1Char('[') + SubqueryNames.Names(i) + QLatin1Char(']'), Qt::CaseInsensitive))
            savedNames << SubqueryNames.Names(i);
    if (newNumbers.isEmpty() && savedNames.isEmpty())
        return;
    // A holder without its own header uses that of its parent query. With neither there is no
    // file, and only the lists change.
    const TStatReport *report = Header ? Header.get() : (ParentQuery ? ParentQuery->Header.get() : nullptr);
    const QString file = report ? GetFullFileName(*report) : QString();
    std::unique_ptr<TIniFileFake> ini;
    // The file is opened only for new subqueries; saved ones have no sections erased here and are
    // noted in RemovedSubqueries instead.
    if (!file.isEmpty() && !newNumbers.isEmpty()) {
        ini = std::make_unique<TIniFileFake>(file);
        ini->StartTransaction();
    }
    // Sections are erased before the lists are touched, so an error here rolls back the file
    // changes and leaves the lists as they were.
    try {
        for (const QString &n : newNumbers)
            if (ini)
                eraseSubquerySections(*ini, n);
        if (ini)
            ini->Commit();
    } catch (...) {
        if (ini)
            ini->Rollback();
        throw;
    }
    for (const QString &n : newNumbers) {
        const int at = NewSubqueries.IndexOfName(n);
        const QString name = at >= 0 ? NewSubqueries.ValueFromIndex(at) : QString();
        if (at >= 0)
            NewSubqueries.Delete(at);
        // The name goes from both lists, so the loop over savedNames below no longer finds it and
        // does not note it as removed.
        const int saved = SubqueryNames.IndexOfName(name);
        if (saved >= 0)
            SubqueryNames.Delete(saved);
    }
    for (const QString &name : savedNames) {
        const int at = SubqueryNames.IndexOfName(name);
        if (at < 0)
            continue;
        const QString number = SubqueryNames.ValueFromIndex(at);
        SubqueryNames.Delete(at);
        // The pair is turned round: "SUB1=12" is noted as "12=SUB1".
        if (NewSubqueries.IndexOfName(number) < 0)
            RemovedSubqueries.Add(number + QLatin1Char('=') + name);
    }
    if (ini)
        ini->UpdateFile();
}

// Removes the marked select fields, or the current one if none is marked, releases their columns
// in TFields, and then closes the gaps in ORDER.
void TfStatQuery::RemoveSelectedFields()
{
    TSelect->CheckBrowseMode();
    if (TSelect->IsEmpty())
        return;
    TField *sId = TSelect->FieldByName(QStringLiteral("ID"));
    TField *sKind = TSelect->FieldByName(QStringLiteral("KIND"));
    // A copy, because MarkedSelect loses entries while the loop runs.
    QList<int> ids = MarkedSelect;
    if (ids.isEmpty())
        ids << sId->AsInteger();
    int lastRemovedOrder = -1;
    for (int id : ids) {
        if (!TSelect->Locate(QStringLiteral("ID"), id, TLocateOptions()))
            continue;
        const QString kind = sKind->AsString();
        // Only kind "E" asks first. A refused field stays in place and keeps its mark.
        if (kind == QLatin1String("E")) {
            const QString question =
                LC1->FormatConst(48, (access_ ? access_->GetLangText(TSelect->FieldByName(QStringLiteral("TITLE"))->AsString())
                                              : TSelect->FieldByName(QStringLiteral("TITLE"))->AsString()));
            const bool yes = ConfirmDelete ? ConfirmDelete(question) : AskYesNo(question);
            if (!yes)
                continue;
        }
        if (kind == QLatin1String("F")) {
            // The row to release is marked SELECTED and so is hidden by the usual filter; Locate
            // needs the filter off to find it.
            const bool wasFiltered = TFields->Filtered();
            TFields->SetFiltered(false);
            if (TFields->Locate(QStringLiteral("ID"), id, TLocateOptions())) {
                TFields->Edit();
                TFields->FieldByName(QStringLiteral("SELECTED"))->SetAsBoolean(false);
                TFields->Post();
            }
            TFields->SetFiltered(wasFiltered);
        }
        // SQL, ORDER and the alias are read while the row still exists; after Delete another row
        // is current.
        const QString sql = TSelect->FieldByName(QStringLiteral("SQL"))->AsString();
        lastRemovedOrder = TSelect->FieldByName(QStringLiteral("ORDER"))->AsInteger();
        if (Drilldown && (kind == QLatin1String("F") || kind == QLatin1String("E")))
            Drilldown->DeleteDrilldownFieldParams(TSelect->FieldByName(QStringLiteral("ALIAS"))->AsString());
        TSelect->Delete();
        MarkedSelect.removeAll(id);
        if (!sql.isEmpty())
            dropSubqueriesOf(sql);
    }
    // ORDER renumbered in the current order; the field after the removed
    // ones becomes current.
    TField *sOrder = TSelect->FieldByName(QStringLiteral("ORDER"));
    int order = 0;
    int current = -1;
    TSelect->DisableControls();
    // ORDER is the current index key, so a post may move a row. Collecting the bookmarks first
    // keeps the walk from skipping or repeating rows.
    QList<TBookmark> rows;
    for (TSelect->First(); !TSelect->Eof(); TSelect->Next())
        rows << TSelect->GetBookmark();
    for (const TBookmark &b : rows) {
        TSelect->GotoBookmark(b);
        // Tested on the old number, before it is rewritten. Removing 1 and 2 from 0 to 3 leaves
        // lastRemovedOrder 2, so the field with 3 becomes current and is renumbered 1. If nothing
        // was removed, the value is -1 and the first field is chosen.
        if (current < 0 && sOrder->AsInteger() > lastRemovedOrder)
            current = sId->AsInteger();
        if (sOrder->AsInteger() != order) {
            TSelect->Edit();
            sOrder->SetAsInteger(order);
            TSelect->Post();
        }
        ++order;
    }
    TSelect->EnableControls();
    // If the last field was removed, none follows it and the new last field becomes current.
    if (current < 0 || !TSelect->Locate(QStringLiteral("ID"), current, TLocateOptions()))
        TSelect->Last();
}
