// Reading a definition into the holder: the header and run options, the
// table tree with its lookups and classifier levels, the select fields and
// the subquery list; the reduced reading of the update lists, and the
// snapshot that tells a changed definition.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/design/statquery_files.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/resources/resources.h"
#include "orv_lib/stat/resources/resrefs.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <map>

namespace statquery_load_cpp {

using namespace statquery_files;

// Turns a definition file into the holder's header, data sets and lists, and tells later whether
// they changed. LoadDefinition opens the file and passes it to loadDefinition, which has three
// ways: a cloned header for a headless run, the update lists with the request files, or the full
// load. The full load needs its order: loadTable fills the table rows recursively, then loadFields
// finds its tables in them by alias. Section names end in suffix(), by which a subquery reads its
// own part of the file. The snapshot is taken last, and IsModified compares a fresh save with it.
TField *fld(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name)); }
void setStr(TDataSet *ds, const char *name, const QString &v) { fld(ds, name)->SetAsString(v); }
void setFlag(TDataSet *ds, const char *name, bool v) { fld(ds, name)->SetAsBoolean(v); }
void setInt(TDataSet *ds, const char *name, int v) { fld(ds, name)->SetAsInteger(v); }

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The fields of one data set by name, looked up once for a whole reading
// (rows are appended by the thousand).
class TFieldCache
{
public:
    explicit TFieldCache(TDataSet *ds) : ds_(ds) {}
    TField *get(const char *name)
    {
        // The key is the address of the literal, not its text. The same name at two addresses
        // gives two entries for one field, which costs a second lookup and nothing more; a buffer
        // reused for different names would return the wrong field.
        auto it = fields_.constFind(name);
        if (it == fields_.constEnd())
            it = fields_.insert(name, fld(ds_, name));
        return *it;
    }
    void str(const char *name, const QString &v) { get(name)->SetAsString(v); }
    void flag(const char *name, bool v) { get(name)->SetAsBoolean(v); }
    void num(const char *name, int v) { get(name)->SetAsInteger(v); }

private:
    // Not owned; the cached field pointers hold only as long as the data set keeps its fields.
    TDataSet *ds_;
    QHash<const char *, TField *> fields_;
};

// Non-empty lines of a numbered list (count key, prefix0, ...), the blank
// markers removed; each followed by CR LF when terminated, else joined by it.
QString readLines(TIniFileFake &ini, const QString &section, const QString &countKey, const QString &prefix,
                  bool terminated)
{
    const int count = ini.ReadInteger(section, countKey, 0);
    TStringList keys;
    ini.ReadSection(section, &keys);
    QStringList lines;
    // A count past the keys of the section cannot name more lines than the
    // section holds.
    const int limit = std::min(count, keys.Count());
    for (int i = 0, found = 0; found < limit && i < count; ++i) {
        const QString key = prefix + QString::number(i);
        // A gap in the numbering is stepped over: with a count of 4 and the keys L0, L2 and L3,
        // the loop runs to 3 and finds three lines.
        if (!ini.ValueExists(section, key))
            continue;
        ++found;
        const QString v = UnwrapIniBlanks(ini.ReadString(section, key, QString()));
        // An empty line counts as found but is dropped, so the lines that follow it move up.
        if (!v.isEmpty())
            lines << v;
    }
    // No lines give an empty text, not a lone CR LF, so a caller can test the result for
    // emptiness.
    if (terminated)
        return lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return lines.join(QStringLiteral("\r\n"));
}

// Every "-", "." and "/" other than the current date separator becomes it.
QString adaptDate(QString text)
{
    const QChar sep = FormatSettings().DateSeparator;
    // Just the separators change; the order of day, month and year stays as stored. With "." as
    // the current separator, 31/12/1999 becomes 31.12.1999. The whole text is scanned, so a filter
    // list of several lines is adapted in one call.
    for (QChar &c : text)
        if ((c == u'-' || c == u'.' || c == u'/') && c != sep)
            c = sep;
    return text;
}

QString adaptNumber(QString text)
{
    const QChar sep = FormatSettings().DecimalSeparator;
    // With "." as the current separator 1,5 becomes 1.5; with "," 1.5 becomes 1,5. Every comma or
    // point is replaced, so the stored numbers must come without thousands separators.
    return sep == u'.' ? text.replace(u',', u'.') : text.replace(u'.', sep);
}

bool isDateType(TDataType t) { return t == dtDate || t == dtDateTime; }
bool isNumberType(TDataType t) { return t == dtMoney || t == dtNumeric || t == dtTaux || t == dtCours; }

// The field numbers n of F<n>, E<n> and P<n> keys of a section below count.
QList<int> fieldNumbers(TIniFileFake &ini, const QString &section, int count)
{
    // The numbers come from the keys present, so a large count over a sparse section costs no more
    // than its keys.
    TStringList keys;
    ini.ReadSection(section, &keys);
    // A set, because F3 and E3 would give the number 3 twice; the caller picks one kind per
    // number.
    QSet<int> seen;
    for (int i = 0; i < keys.Count(); ++i) {
        const QString &k = keys[i];
        const QChar kind = k.isEmpty() ? QChar() : k.front().toUpper();
        if (kind != u'F' && kind != u'E' && kind != u'P')
            continue;
        const QStringView digits = QStringView(k).mid(1);
        // Drops keys that merely begin with one of the letters, such as E3_SQL0, which is a line
        // of the expression E3 and not a field.
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const int n = digits.toInt(&ok);
        // A number too large for an int fails the conversion and is left out, as is one at or
        // above the count.
        if (ok && n < count)
            seen.insert(n);
    }
    QList<int> out(seen.begin(), seen.end());
    // The set has no order of its own; sorting makes the rows come in the order of their numbers.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace statquery_load_cpp

void TfStatQuery::LoadDefinition(const QString &fileName, int subqueryNumber)
{
    // Tested before any member changes.
    if (!IniFileExists(fileName))
        RaiseDBKernelError(LC1->FormatConst(55, fileName));
    SubqueryNumber = subqueryNumber;
    // Set but not cleared here: a holder already marked as a subquery stays one when the number is
    // 0.
    if (subqueryNumber > 0)
        IsSubquery = true;
    // Forgotten at the start of a load, so that a table that failed last time is tried and
    // reported again. Within one load the list must last, because registerTempTables can run
    // twice.
    failedTempTables_.clear();
    NodeCounter = 100000;
    LoadMessages.Clear();
    if (!Headless && !IsSubquery)
        IniFileForget(fileName);
    TIniFileFake ini(fileName);
    loadDefinition(ini, fileName, subqueryNumber);
}

void TfStatQuery::registerTempTables(TIniFileFake &ini, const QString &fileName)
{
    TStringList keys;
    ini.ReadSection(QStringLiteral("TEMP_TABLES"), &keys);
    TempTableNames.Clear();
    for (int i = 0; i < keys.Count(); ++i) {
        const QString name = keys[i];
        // Listed before the structure is tried, so TempTableNames also holds the tables that fail
        // below.
        TempTableNames.Add(name);
        // Skips the parsing when there is no database access or no parser, when the table is
        // already registered for this file, or when it failed earlier in this load.
        if (!access_ || !ParseTempTable || access_->FindTempTableProps(fileName, name) ||
            failedTempTables_.contains(name, Qt::CaseInsensitive))
            continue;
        const QString structure = UnwrapIniBlanks(ini.ReadString(QStringLiteral("TEMP_TABLES"), name, QString()));
        // A structure that cannot be read is reported once; the table is
        // then missing and the rest of the definition loads.
        try {
            // A null result registers nothing and gives no message; only an exception is reported.
            if (TTableProps *props = ParseTempTable(name, structure))
                access_->SetTempTableProps(fileName, name, props);
        } catch (const Exception &e) {
            // Remembered so that the second call in the same load does not report the table again.
            failedTempTables_ << name;
            const QString message =
                QStringLiteral("Temporary table '%1' of the report \"%2\" cannot be read: %3").arg(name, fileName, e.Message());
            if (CollectLoadMessages)
                LoadMessages.Add(message);
            else
                ShowErrorMessage(message);
        }
    }
}

void TfStatQuery::loadDefinition(TIniFileFake &ini, const QString &fileName, int subqueryNumber)
{
    using namespace statquery_load_cpp;
    const QString sfx = suffix();
    // Done ahead of the headless branch, which can return early: a run that takes a cloned header
    // has its temporary tables registered too.
    if (!IsSubquery)
        registerTempTables(ini, fileName);
    if (Headless && !IsSubquery) {
        if (IStatReportsDataStorage *storage = GetStatReportsDataStorage()) {
            if (const TStatReportData *data = storage->FindData(fileName); data && data->Report) {
                // The run gets its own copy of the stored report's header.
                Header = data->Report->Clone();
                if (OnLoadDefinition)
                    OnLoadDefinition(ini);
                // Leaves before ClearDefinition: no table, field or update list is read from the
                // file on this way.
                return;
            }
        }
    }
    ClearDefinition();
    // Numbering starts from the same value at every load; loadTable also counts up for a table it
    // leaves out.
    NodeCounter = 100000;
    // The header comes before everything that uses it: the options are read into it, and loadTable
    // takes the report's file name from it to find temporary tables.
    Header = ReadStatReportHeader(access_, ini);
    TStatReportDefinitionKeys keys;
    ReadStatReportOptions(ini, *Header, &keys, IsSubquery);
    ConvertParamsIntoVarsState = keys.ConvertParamsIntoVarsState;
    SaveBinary = keys.SaveBinary;
    FilterID = keys.FilterID;
    // A subquery takes this option from its own REPORT section. Nothing but an exact T turns it
    // on, and a missing key counts as F.
    if (IsSubquery)
        Header->RunOptions.SelectDistinct =
            ini.ReadString(QStringLiteral("REPORT") + sfx, QStringLiteral("SELECTDISTINCT"), QStringLiteral("F")) ==
            QLatin1String("T");
    // Fills TempTableNames again after ClearDefinition. Tables still registered, and those that
    // failed in the first call, are not parsed a second time.
    if (!IsSubquery)
        registerTempTables(ini, fileName);

    InputOrder.Clear();
    {
        TStringList orderKeys;
        ini.ReadSection(QStringLiteral("INPUTORDER"), &orderKeys);
        for (int i = 0; i < orderKeys.Count(); ++i) {
            const QString key = orderKeys[i];
            // The name is what follows the first underscore: 2_A_B with the value X becomes A_B=X.
            // Without an underscore indexOf gives -1, so mid(0) keeps the whole key.
            const qsizetype us = key.indexOf(QLatin1Char('_'));
            const QString value = UnwrapIniBlanks(ini.ReadString(QStringLiteral("INPUTORDER"), key, QString()));
            // A line without a value could not be written back.
            if (!value.isEmpty())
                InputOrder.Add(key.mid(us + 1) + QLatin1Char('=') + value);
        }
    }
    TInitProcInfo &proc = Header->InitProc;
    // Trailing empty lines carry nothing, and the numbered lines could not
    // keep them the same from one save to the next.
    for (QString *text : {&proc.Script, &proc.Variables}) {
        // Cuts whole CR LF pairs from the end, so "a", CR LF, CR LF becomes "a". Blanks in the
        // last line are kept, and a line of blanks stops the cutting.
        while (text->endsWith(QStringLiteral("\r\n")))
            text->chop(2);
        // Lines in the form their markers keep from save to save.
        if (text->contains(QLatin1Char('^'))) {
            // The markers belong to single lines, so the text is split, each line is brought to
            // its lasting form, and the lines are joined again.
            QStringList lines = SplitTextLines(*text);
            for (QString &l : lines)
                l = MarkerStableText(l);
            *text = JoinTextLines(lines);
        }
    }
    const auto resolve = [](const QString &text) {
        QString t = text;
        // The lookbehind leaves a reference that already has its "^" alone: {R}[TR]X becomes
        // ^{R}[TR]X, and ^{R}[TR]X stays as it is instead of getting a second mark.
        static const QRegularExpression tempRef(QStringLiteral("(?<!\\^)\\{R\\}\\[TR\\]"));
        t.replace(tempRef, QStringLiteral("^{R}[TR]"));
        // Must follow the marking above, since this call rewrites the references it finds in
        // place.
        ReplaceResourceRefs(t);
        return t;
    };
    // Made after the trimming and marker steps, so both forms come from the same text. Script and
    // Variables keep their references; just the resolved copies have them replaced.
    proc.ResolvedScript = resolve(proc.Script);
    proc.ResolvedVariables = resolve(proc.Variables);
    VariablesText = proc.Variables;

    LookupTableName.clear();
    if (Header->Shared) {
        // Folder and file name are joined as they stand, so Folder must end in a separator.
        const QString map = Header->Folder + QStringLiteral("Lookups.map");
        if (IniFileExists(map)) {
            TIniFileFake lookups(map);
            TStringList entries;
            lookups.ReadSectionValues(QStringLiteral("Lookups"), &entries);
            const QString own = GetFileName(*Header);
            // The map is searched backwards, from file name to table name: an entry T=file gives T
            // when the file is this report. The first match wins, case ignored.
            for (int i = 0; i < entries.Count(); ++i)
                if (sameName(entries.ValueFromIndex(i).trimmed(), own)) {
                    LookupTableName = entries.Names(i);
                    break;
                }
        }
    }
    // After a load both names are equal, also when the report has no entry and both are empty.
    SavedLookupTableName = LookupTableName;
    {
        QStringList overrides;
        ReadStatReportView(ini, ViewName, overrides, ViewTitle);
        ViewOverrides.Clear();
        for (const QString &o : overrides)
            ViewOverrides.Add(o);
        // Exactly 1 switches the option on; a missing key or another number leaves it off.
        AutoLinks = ini.ReadInteger(QStringLiteral("VIEW"), QStringLiteral("AutoLinks"), 0) == 1;
    }
    ProtectedFieldsData.Clear();
    ini.ReadSectionValues(QStringLiteral("PROTECTED_FIELDS_DATA"), &ProtectedFieldsData);
    for (int i = 0; i < ProtectedFieldsData.Count(); ++i)
        ProtectedFieldsData.Put(i, UnwrapIniBlanks(ProtectedFieldsData.Get(i)));
    Header->UpdateTable.clear();

    // The short way for a headless main definition. SaveBinary comes from the options read above,
    // so this test cannot move ahead of them.
    if (Headless && !IsSubquery && SaveBinary) {
        loadUpdateLists(ini);
        // The tables and fields come from the request files; one that
        // cannot be read (missing, of another form, damaged, or naming a
        // column the metadata lost) leaves the run to the full definition.
        QString failed;
        try {
            LoadRequestFiles(Request, TFilters);
            // Ends the load here: TABLES and FIELDS are not turned into rows, as the request and
            // its filters came from the request files.
            return;
        } catch (const Exception &e) {
            failed = e.Message();
        }
        TOrvAppComponentFactory::Instance().GetAppEvent()->WriteLog(
            QStringLiteral("The request files of %1 cannot be read (%2); the definition is loaded instead.")
                .arg(GetRequestBaseName(), failed));
        // The full load leaves the update lists to the request's build, as
        // it does without request files.
        Header->UpdateTable.clear();
        Header->UpdateFields.clear();
        Header->UpdateAliases.clear();
        Header->EditMasks.clear();
        Header->LookupReports.clear();
        // A failed reading may have filled part of the filters and the request. Both are emptied
        // and the request gets its database access again, so that the full load starts from
        // nothing.
        CreateFiltersDataSet();
        Request->ClearSections();
        Request->ClearSubRequests();
        Request->SetDBAccess(access_);
    }

    const QString tables = QStringLiteral("TABLES") + sfx;
    const int roots = ini.ReadInteger(tables, QStringLiteral("Roots"), 0);
    // Emptied here because loadTable sets it from the line that has the base flag; without such a
    // line it stays empty.
    if (!IsSubquery)
        Header->BaseTable.clear();
    // Roots counts the roots after the first: with 2 the keys ROOT, ROOT1 and ROOT2 are read. The
    // first missing key ends the loop, so a root behind a gap is not loaded.
    for (int i = 0; i <= roots; ++i) {
        const QString key = i == 0 ? QStringLiteral("ROOT") : QStringLiteral("ROOT") + QString::number(i);
        if (!ini.ValueExists(tables, key))
            break;
        loadTable(ini, key, nullptr);
    }
    // Must follow the tables, because each F line names its table by an alias that is looked up in
    // the rows loadTable wrote.
    loadFields(ini);
    // Here the suffix is on the key, not on the section: the links of the subqueries share the
    // section LINKSQL.
    if (IsSubquery)
        LinkFormula = UnwrapIniBlanks(ini.ReadString(QStringLiteral("LINKSQL"), QStringLiteral("LINK") + sfx, QString()));

    clearFilters();
    // The first root becomes the selected table; a definition that loaded no root just gets its
    // table list filled.
    if (!roots_.isEmpty()) {
        SelectedNode = roots_.first()->Node;
        FillAvailableFields(SelectedNode);
    } else {
        FillTableList();
    }
    SubqueryNames.Clear();
    SubqueryNumbers.Clear();
    {
        const QString emb = QStringLiteral("EMBEDEDSQL") + sfx;
        TStringList embKeys;
        ini.ReadSection(emb, &embKeys);
        for (int i = 0; i < embKeys.Count(); ++i) {
            if (!embKeys[i].startsWith(QLatin1String("Subquery"), Qt::CaseInsensitive))
                continue;
            // The line holds number and name in this order, and is turned round for the list:
            // 3,Totals becomes Totals=3.
            const QStringList items = SplitCommaLine(ini.ReadString(emb, embKeys[i], QString()));
            // A line of another form is left out of both lists, so that names and numbers stay in
            // step.
            if (items.size() != 2)
                continue;
            SubqueryNames.Add(items.at(1) + QLatin1Char('=') + items.at(0));
            SubqueryNumbers.Add(items.at(0));
        }
    }
    if (OnLoadDefinition)
        OnLoadDefinition(ini);
    // Taken after OnLoadDefinition and from the holder, not from the file. Whatever reading itself
    // normalised, such as dropped empty lines, is therefore already in the snapshot and does not
    // count as a change.
    if (!Headless)
        Snapshot = saveToText();
    Q_UNUSED(subqueryNumber);
}

void TfStatQuery::loadTable(TIniFileFake &ini, const QString &key, TStatTableNode *parent)
{
    using namespace statquery_load_cpp;
    const QString sfx = suffix();
    const QString lineText = ini.ReadString(QStringLiteral("TABLES") + sfx, key, QString());
    if (lineText.isEmpty())
        return;
    // Items by position: table, reference, alias, title, number of children, union alias, manual
    // join, join type, join hint, base flag, data subset, table hint, nulls accepted. Missing
    // items at the end read as empty, false or 0.
    const QStringList items = SplitCommaLine(lineText);
    const QString name = ReduceRef(Item(items, 0));
    const QString reportFile = Header ? GetFullFileName(*Header) : QString();
    // The metadata is asked first, so a temporary table is found only under a name the metadata
    // does not know.
    TTableProps *props = access_ ? access_->FindTableProps(name) : nullptr;
    if (!props && access_ && !reportFile.isEmpty())
        props = access_->FindTempTableProps(reportFile, name);
    if (!props) {
        // Counts up for the table left out as well. The return below comes before the child loop,
        // so its whole branch is missing, while its siblings still load.
        ++NodeCounter;
        const QString message = LC1->FormatConst(42, name);
        if (CollectLoadMessages)
            LoadMessages.Add(message);
        else
            ShowErrorMessage(message);
        return;
    }
    // Without a stored alias the table's own name serves, here and as the base of the section name
    // and the child keys.
    const QString alias = Item(items, 2).isEmpty() ? props->TableName : Item(items, 2);
    // The alias names the table's section and its children's keys: one the
    // file cannot hold as a name leaves the branch out.
    const bool storable = !alias.contains(QLatin1Char(']')) && !alias.contains(QLatin1Char('=')) &&
                          !alias.startsWith(QLatin1Char(';')) && !alias.startsWith(QLatin1Char('[')) &&
                          std::none_of(alias.begin(), alias.end(), [](QChar c) { return c.unicode() <= 32; });
    if (!storable) {
        ++NodeCounter;
        const QString message = QStringLiteral("The table alias '%1' cannot be stored; the table is left out.").arg(alias);
        if (CollectLoadMessages)
            LoadMessages.Add(message);
        else
            ShowErrorMessage(message);
        return;
    }
    const QString reference = Item(items, 1);
    const bool manual = FlagItem(items, 6);
    TLinkInfo *link = nullptr;
    // A root, or a table without a reference, is added without a link.
    if (parent && !reference.isEmpty()) {
        const auto match = [&](const TLinksList &links, const QString &other) -> TLinkInfo * {
            for (TLinkInfo *l : links.Items()) {
                // Takes the far end of the link: its Child when this table is the Parent,
                // otherwise its Parent. The reference fields must match too, because two tables
                // can be joined by several links.
                const QString end = l->Parent.compare(props->TableName, Qt::CaseInsensitive) == 0 ? l->Child : l->Parent;
                if (sameName(end, other) && sameName(l->RefFields, reference))
                    return l;
            }
            return nullptr;
        };
        // Links in which this table is on the child's side are tried before those on the other
        // side. When no link is found the table is still added, with a null link.
        link = match(props->ParentLinks, parent->TableName);
        if (!link)
            link = match(props->ChildLinks, parent->TableName);
        if (!link)
            if (const TTableProps *pp = access_->FindTableProps(parent->TableName)) {
                link = match(pp->ParentLinks, props->TableName);
                if (!link)
                    link = match(pp->ChildLinks, props->TableName);
            }
    }
    // A manual join keeps the link it was made from: its fields stay the
    // table's REFERENCE.
    const int nodeNumber = AddTable(props->TableName, parent ? parent->Node : 0, link, false);
    TStatTableNode *n = node(nodeNumber);
    const QString section = alias + sfx;

    // With a filter on, Locate could miss the new row, and the edit below would then change
    // another table's row.
    TTables->SetFiltered(false);
    TTables->Locate(QStringLiteral("NODE"), nodeNumber, TLocateOptions());
    // Read from the row AddTable has just made; the stored title holds differences from this
    // default and means nothing without it.
    const QString defTitle = fld(TTables, "DEF_TITLE")->AsString();
    const QString title = ReadTitle(access_, Item(items, 3), defTitle);
    TTables->Edit();
    setStr(TTables, "ALIAS", alias);
    setStr(TTables, "TITLE", title);
    setStr(TTables, "UNION_ALIAS", items.size() < 6 ? QString() : Item(items, 5));
    setFlag(TTables, "JOIN_MAN", manual);
    // An empty item leaves the join type the row already has.
    if (!Item(items, 7).isEmpty())
        setStr(TTables, "JOIN_TYPE", Item(items, 7));
    setStr(TTables, "JOIN_HINT", items.size() < 9 ? QString() : Item(items, 8));
    const bool base = FlagItem(items, 9);
    setFlag(TTables, "BASE", base);
    setStr(TTables, "DATA_SUBSET_CODE", Item(items, 10));
    setStr(TTables, "TABLE_HINT", Item(items, 11));
    setFlag(TTables, "WHERE_ACCEPT_NULLS", IntItem(items, 12, 0) != 0);
    // The count keys are SQL, JOINS and HAVING, the line keys SQL0, JOIN0, HAVING0 and so on. SQL
    // is joined without a final CR LF, while the other two texts end in one.
    setStr(TTables, "SQL", readLines(ini, section, QStringLiteral("SQL"), QStringLiteral("SQL"), false));
    setStr(TTables, "JOIN_EXPR", readLines(ini, section, QStringLiteral("JOINS"), QStringLiteral("JOIN"), true));
    setStr(TTables, "HAVING", readLines(ini, section, QStringLiteral("HAVING"), QStringLiteral("HAVING"), true));
    TTables->Post();
    // If several lines have the base flag, the last one loaded wins. A subquery leaves the
    // header's base table alone.
    if (base && !IsSubquery)
        Header->BaseTable = props->TableName;
    if (TUnion->Locate(QStringLiteral("NODE"), nodeNumber, TLocateOptions())) {
        TUnion->Edit();
        setStr(TUnion, "ALIAS", alias);
        // This row gets the title in one language, cut to 30 characters; TTables keeps the full
        // text.
        setStr(TUnion, "TITLE", (access_ ? access_->GetLangText(title) : title).left(30));
        TUnion->Post();
    }
    FillAvailableFields(nodeNumber);

    // Lookups: the rows offered for the table, marked by the stored lines.
    const int lookupCount = std::min(ini.ReadInteger(section, QStringLiteral("LOOKUPS"), 0), 100000);
    for (int i = 0; i < lookupCount; ++i) {
        const QString l = ini.ReadString(section, QLatin1Char('L') + QString::number(i), QString());
        // An empty value and a missing key differ: the first is passed over, the second ends the
        // list, whatever the count says.
        if (l.isEmpty()) {
            if (!ini.ValueExists(section, QLatin1Char('L') + QString::number(i)))
                break;
            continue;
        }
        const QStringList li = SplitCommaLine(l);
        bool found = false;
        TLook->SetFiltered(false);
        // The stored line only marks a row that is already there. A reference the table no longer
        // offers matches nothing, and its line is dropped without a message.
        for (TLook->First(); !TLook->Eof(); TLook->Next())
            if (fld(TLook, "NODE")->AsInteger() == nodeNumber && sameName(fld(TLook, "REFERENCE")->AsString(), Item(li, 0))) {
                found = true;
                break;
            }
        if (!found)
            continue;
        TLook->Edit();
        // A line with the reference alone is the short form for a lookup that is updated but not
        // active.
        if (li.size() == 1) {
            setFlag(TLook, "UPDATE", true);
        } else {
            // The long form, by position: reference, title, global, parameter, filter number,
            // show, update, required, document file, base filter, use in join, data subset,
            // excluded from master filters.
            setFlag(TLook, "ACTIVE", true);
            const QString storedTitle = Item(li, 1);
            if (!storedTitle.isEmpty())
                setStr(TLook, "TITLE", ReadTitle(access_, storedTitle, fld(TLook, "DEF_TITLE")->AsString()));
            setFlag(TLook, "GLOBAL", FlagItem(li, 2));
            setStr(TLook, "PRM_NAME", Item(li, 3));
            setInt(TLook, "FILTER_ID", IntItem(li, 4, 0));
            setFlag(TLook, "SHOW", FlagItem(li, 5));
            setFlag(TLook, "UPDATE", FlagItem(li, 6));
            setFlag(TLook, "REQUIRED", FlagItem(li, 7));
            setStr(TLook, "DOC_FILE", ReduceRef(Item(li, 8)));
            setFlag(TLook, "BASE_FILTER", FlagItem(li, 9));
            setFlag(TLook, "USE_IN_JOIN", FlagItem(li, 10));
            setStr(TLook, "DATA_SUBSET_CODE", Item(li, 11));
            setFlag(TLook, "ExcludeFromMasterFilters", FlagItem(li, 12));
        }
        TLook->Post();
    }

    // Classifier levels: the node's rows marked by the stored lines; the
    // first line that is not five items ends the reading.
    const bool hasClassifiers = HasClassifierTables();
    // The lines are read only when classifier tables exist; otherwise the count has no effect.
    const int classCount = ini.ReadInteger(section, QStringLiteral("CLASSES"), 0);
    if (hasClassifiers && classCount > 0) {
        for (int i = 0; i < classCount; ++i) {
            const QStringList ci = SplitCommaLine(ini.ReadString(section, QStringLiteral("CL") + QString::number(i), QString()));
            if (ci.size() != 5)
                break;
            TClass->SetFiltered(false);
            // An unreadable class or level becomes -1, so that it does not pass for class 0 or
            // level 0. A line without a matching row is passed over and the next line is read.
            for (TClass->First(); !TClass->Eof(); TClass->Next())
                if (fld(TClass, "NODE")->AsInteger() == nodeNumber &&
                    fld(TClass, "CLASS_ID")->AsInteger() == IntItem(ci, 0, -1) &&
                    fld(TClass, "LEVEL")->AsInteger() == IntItem(ci, 1, -1)) {
                    TClass->Edit();
                    setFlag(TClass, "ACTIVE", true);
                    setInt(TClass, "FILTER_ID", IntItem(ci, 2, 0));
                    // Taken as stored: unlike table and lookup titles, it is not completed from a
                    // default.
                    setStr(TClass, "TITLE", Item(ci, 3));
                    setFlag(TClass, "SHOW", FlagItem(ci, 4));
                    TClass->Post();
                    break;
                }
        }
    }

    // Child keys are the alias with a number from 1: alias A with 2 children reads A1 and A2. The
    // branch is loaded in depth, each child with its own children before the next one, and a
    // missing key ends it.
    const int children = IntItem(items, 4, 0);
    for (int i = 1; i <= children; ++i) {
        const QString childKey = alias + QString::number(i);
        if (!ini.ValueExists(QStringLiteral("TABLES") + sfx, childKey))
            break;
        loadTable(ini, childKey, n);
    }
}

void TfStatQuery::loadFields(TIniFileFake &ini)
{
    using namespace statquery_load_cpp;
    const QString sfx = suffix();
    const QString section = QStringLiteral("FIELDS") + sfx;
    const int count = ini.ReadInteger(section, QStringLiteral("Count"), 0);
    // Settles an edit still open on the data set before rows are appended.
    TSelect->CheckBrowseMode();
    TFieldCache S(TSelect);
    // The tables by alias (the first of an alias, case ignored).
    struct TTableRow {
        int Node;
        QString Name, Title;
    };
    QHash<QString, TTableRow> tablesByAlias;
    for (TTables->First(); !TTables->Eof(); TTables->Next()) {
        const QString alias = fld(TTables, "ALIAS")->AsString().toUpper();
        // The first row of an alias is kept. The key is in upper case, and the F lines are looked
        // up in the same way.
        if (!tablesByAlias.contains(alias))
            tablesByAlias.insert(alias, {fld(TTables, "NODE")->AsInteger(), fld(TTables, "NAME")->AsString(),
                                         fld(TTables, "TITLE")->AsString()});
    }
    // The scan of TFields below must see the rows of every node, not just those of the selected
    // table.
    TSelect->SetFiltered(false);
    TFields->SetFiltered(false);
    TTables->SetFiltered(false);

    const auto filterList = [&](const QString &key, const std::function<QString(const QString &)> &adapt) {
        // The list has a section of its own, named after the field key: F3 reads F3_FILTERS plus
        // the suffix.
        const QString s = key + QStringLiteral("_FILTERS") + sfx;
        if (!ini.SectionExists(s))
            return QString();
        const QString text = readLines(ini, s, QStringLiteral("Count"), QStringLiteral("L"), false);
        // An empty function means that the values stay as stored.
        return adapt ? adapt(text) : text;
    };

    for (int n : fieldNumbers(ini, section, count)) {
        const QString number = QString::number(n);
        QString key;
        QChar kind;
        // If a number exists in several kinds, F goes before E and E before P, and the others are
        // ignored: one number gives at most one row.
        for (QChar k : {u'F', u'E', u'P'})
            if (ini.ValueExists(section, k + number)) {
                key = k + number;
                kind = k;
                break;
            }
        // Happens for a key with leading zeros: F007 gives the number 7, but the key asked for is
        // F7.
        if (key.isEmpty())
            continue;
        const QStringList it = SplitCommaLine(ini.ReadString(section, key, QString()));
        if (kind == u'F') {
            if (it.size() < 7)
                continue;
            const auto known = tablesByAlias.constFind(Item(it, 0).toUpper());
            // The alias is unknown when, for instance, loadTable left its table out; the field
            // then goes with it.
            if (known == tablesByAlias.constEnd())
                continue;
            const TTableRow &row = *known;
            const int nodeNumber = row.Node;
            // Temporary tables are registered per report file, so the second search needs the
            // header's full file name.
            const TTableProps *table = NodeTable(nodeNumber);
            if (!table && access_ && Header)
                table = access_->FindTempTableProps(GetFullFileName(*Header), row.Name);
            const QString name = Item(it, 1);
            const TFieldProps *props = table ? table->FindField(name) : nullptr;
            int id = 0;
            // A headless run checks the field against the metadata and takes a new number.
            // Otherwise the field must be among the available ones; its row gives the number and
            // is marked as selected.
            if (Headless) {
                if (!props || props->IsStatHidden())
                    continue;
                id = ++FieldIDCounter;
            } else {
                bool found = false;
                for (TFields->First(); !TFields->Eof(); TFields->Next())
                    if (fld(TFields, "NODE")->AsInteger() == nodeNumber && sameName(fld(TFields, "NAME")->AsString(), name)) {
                        found = true;
                        break;
                    }
                if (!found)
                    continue;
                id = fld(TFields, "ID")->AsInteger();
                TFields->Edit();
                setFlag(TFields, "SELECTED", true);
                TFields->Post();
            }
            const QString &tableTitle = row.Title;
            TSelect->Append();
            S.str("KIND", QStringLiteral("F"));
            S.num("ID", id);
            S.num("FID", FieldRef(props));
            // Outside a headless run a field can have a row but no metadata, hence the substitutes
            // for name, label, visibility and type from here on.
            S.str("NAME", props ? props->FieldName : name);
            S.num("NODE", nodeNumber);
            S.str("TABLE_NAME", row.Name);
            S.str("TABLE_TITLE", (access_ ? access_->GetLangText(tableTitle) : tableTitle).left(80));
            // The stored number, not the position: with F2 missing, F1 and F3 keep the orders 1
            // and 3.
            S.num("ORDER", n);
            S.str("ALIAS", Item(it, 2));
            // The default is the column's label, so languages the stored title leaves out follow
            // the metadata.
            S.str("TITLE", ReadTitle(access_, Item(it, 3), props ? props->GetRawLabel() : QString()));
            S.flag("FILTER", FlagItem(it, 4));
            S.str("FILTER_KIND", Item(it, 5));
            S.str("FILTER_SOURCE", Item(it, 6));
            S.str("PRM_NAME", Item(it, 7));
            S.flag("GLOBAL", FlagItem(it, 8));
            S.num("FILTER_ID", IntItem(it, 9, 0));
            S.flag("SHOW", FlagItem(it, 10));
            S.flag("CONVERT", FlagItem(it, 11));
            S.num("SIZE", IntItem(it, 12, 200));
            const bool group = FlagItem(it, 13);
            S.flag("GROUP", group);
            const bool update = FlagItem(it, 14);
            S.flag("UPDATE", update);
            S.flag("ONLY_FILTER", FlagItem(it, 15));
            S.flag("USE_TIME", FlagItem(it, 16));
            S.flag("YEAR4", FlagItem(it, 17));
            S.flag("REQUIRED", FlagItem(it, 18));
            S.num("AGGR_OP", IntItem(it, 19, 0));
            // Item 20 exists from 21 items on. A shorter line takes the column's own visibility,
            // or true without metadata, because FlagItem would read the missing item as hidden.
            S.flag("VISIBLE", it.size() < 21 ? (props ? props->Visible : true) : FlagItem(it, 20));
            // A line of 21 items or fewer leaves the currency fields as the append made them.
            if (it.size() > 21) {
                S.flag("CONVERT_CURRENCY", FlagItem(it, 21));
                S.str("COURS_TABLE", Item(it, 22));
                S.str("COURS_FIELD", Item(it, 23));
            }
            S.flag("CONVERT_BOOL2CHAR", FlagItem(it, 24));
            S.flag("BASE_FILTER", FlagItem(it, 25));
            S.flag("USE_IN_JOIN", FlagItem(it, 26));
            S.flag("USE_IN_TEMP_TABLE_RESULT", FlagItem(it, 27));
            S.str("LOOKUP_STAT", ReduceRef(Item(it, 28)));
            S.str("EDIT_MASK", Item(it, 29));
            const QString drill = ReduceRef(Item(it, 30));
            S.str("DRILLDOWN_STAT", drill);
            // A drilldown report without a kind gets S; without a report the kind is taken as
            // stored, even when empty.
            S.str("DRILLDOWN_KIND", !drill.isEmpty() && Item(it, 31).isEmpty() ? QStringLiteral("S") : Item(it, 31));
            S.str("DRILLDOWN_REPORT_KIND", Item(it, 32));
            S.num("PROTECTED_CATEGORIES", props ? int(props->ProtectedDataCategories) : 0);
            const TDataType type = props ? props->DataType : dtUnknown;
            // Dates and numbers are brought to the separators now in force; values of other types
            // stay as stored.
            S.str("FILTER_LIST",
                   filterList(key, isDateType(type) ? std::function<QString(const QString &)>(adaptDate)
                                   : isNumberType(type) ? std::function<QString(const QString &)>(adaptNumber)
                                                        : std::function<QString(const QString &)>()));
            TSelect->Post();
            // The counters follow the rows one by one, after the post, so a line skipped above
            // does not count.
            if (group)
                ++GroupCounter;
            if (update)
                CountUpdateField(true);
        } else if (kind == u'E') {
            // The three needed items are the alias, the number of SQL lines and the title.
            if (it.size() < 3)
                continue;
            TSelect->Append();
            S.str("KIND", QStringLiteral("E"));
            S.num("ID", ++FieldIDCounter);
            // An expression has no column or table of its own, so a text constant stands in both
            // places.
            S.str("NAME", LC1->GetConst(16));
            S.str("TABLE_TITLE", LC1->GetConst(16));
            S.num("ORDER", n);
            S.str("ALIAS", Item(it, 0));
            S.str("TITLE", Item(it, 2));
            S.str("UNION_ALIAS", Item(it, 3));
            const bool group = FlagItem(it, 4);
            S.flag("GROUP", group);
            S.flag("FILTER", FlagItem(it, 5));
            S.str("FTYPE", Item(it, 6));
            S.str("FILTER_SOURCE", Item(it, 7));
            S.str("FILTER_KIND", Item(it, 8));
            S.str("PRM_NAME", Item(it, 9));
            S.flag("GLOBAL", FlagItem(it, 10));
            S.num("FILTER_ID", IntItem(it, 11, 0));
            S.flag("SHOW", FlagItem(it, 12));
            S.flag("ONLY_FILTER", FlagItem(it, 13));
            S.flag("USE_TIME", FlagItem(it, 14));
            S.flag("YEAR4", FlagItem(it, 15));
            // The default is 1 here, while a table field without this item gets 0.
            S.num("AGGR_OP", IntItem(it, 16, 1));
            S.flag("REQUIRED", FlagItem(it, 17));
            // A line too short to have the item counts as visible.
            S.flag("VISIBLE", it.size() > 18 ? FlagItem(it, 18) : true);
            S.flag("BASE_FILTER", FlagItem(it, 19));
            S.flag("USE_IN_JOIN", FlagItem(it, 20));
            S.str("JOIN_ALIAS", Item(it, 21));
            S.flag("USE_IN_TEMP_TABLE_RESULT", FlagItem(it, 22));
            if (it.size() > 23) {
                S.flag("CONVERT_CURRENCY", FlagItem(it, 23));
                S.str("COURS_TABLE", Item(it, 24));
                S.str("COURS_FIELD", Item(it, 25));
            }
            const QString drill = ReduceRef(Item(it, 26));
            S.str("DRILLDOWN_STAT", drill);
            S.str("DRILLDOWN_KIND", !drill.isEmpty() && Item(it, 27).isEmpty() ? QStringLiteral("S") : Item(it, 27));
            S.str("DRILLDOWN_REPORT_KIND", Item(it, 28));
            {
                // The number of SQL lines is item 1 of the line.
                const int lines = std::max(0, IntItem(it, 1, 0));
                QStringList sql;
                for (int i = 0; i < lines; ++i) {
                    const QString k = key + QStringLiteral("_SQL") + QString::number(i);
                    // Unlike readLines, this loop ends at the first gap: with E3_SQL0 and E3_SQL2
                    // just the first line is read.
                    if (!ini.ValueExists(section, k))
                        break;
                    const QString v = UnwrapIniBlanks(ini.ReadString(section, k, QString()));
                    if (!v.isEmpty())
                        sql << v;
                }
                S.str("SQL", sql.join(QStringLiteral("\r\n")));
            }
            S.str("FILTER_LIST", filterList(key, {}));
            TSelect->Post();
            if (group)
                ++GroupCounter;
        } else {
            if (it.size() < 3)
                continue;
            // The first letter of the type chooses the conversion, D for dates and N for numbers.
            // It is used for the default value and the filter list alike, so both keep the same
            // separators.
            const QString ftype = Item(it, 2);
            const std::function<QString(const QString &)> adapt =
                ftype.startsWith(u'D') ? std::function<QString(const QString &)>(adaptDate)
                : ftype.startsWith(u'N') ? std::function<QString(const QString &)>(adaptNumber)
                                         : std::function<QString(const QString &)>();
            TSelect->Append();
            S.str("KIND", QStringLiteral("P"));
            S.num("ID", ++FieldIDCounter);
            S.str("NAME", LC1->GetConst(22));
            S.str("TABLE_TITLE", LC1->GetConst(22));
            S.num("ORDER", n);
            S.str("ALIAS", Item(it, 0));
            S.str("TITLE", Item(it, 1));
            S.str("FTYPE", ftype);
            S.num("FILTER_ID", IntItem(it, 3, 0));
            // The default value is adapted before it is stored in the row; without a conversion
            // the item goes in unchanged.
            S.str("DEF_VALUE", adapt ? adapt(Item(it, 4)) : Item(it, 4));
            S.flag("SHOW", FlagItem(it, 5));
            S.flag("USE_TIME", FlagItem(it, 6));
            S.flag("YEAR4", FlagItem(it, 7));
            S.flag("REQUIRED", FlagItem(it, 8));
            S.str("TABLE_NAME", Item(it, 9));
            S.str("DATA_SUBSET_CODE", Item(it, 10));
            S.flag("ExcludeFromMasterFilters", FlagItem(it, 11));
            S.str("DOC_FILE", ReduceRef(Item(it, 12)));
            S.str("FILTER_LIST", filterList(key, adapt));
            TSelect->Post();
        }
    }
    if (Drilldown)
        Drilldown->LoadDrilldownParams(&ini);
    // The categories of protected data the definition set: an expression
    // only from its entry, a table field from its entry or its column.
    for (TSelect->First(); !TSelect->Eof(); TSelect->Next())
        LoadProtectedCategories(TSelect->FieldByName(QStringLiteral("KIND"))->AsString() == QLatin1String("E"));
    // The loops above leave the data set at its end.
    TSelect->First();
}

void TfStatQuery::loadUpdateLists(TIniFileFake &ini)
{
    using namespace statquery_load_cpp;
    TStatReport &h = *Header;
    h.UpdateFields.clear();
    h.UpdateAliases.clear();
    h.EditMasks.clear();
    h.LookupReports.clear();
    // No suffix is added, since the main definition alone is read this way. The method works on
    // the stored lines and does not touch the data sets.
    const QString tables = QStringLiteral("TABLES");
    const QString fields = QStringLiteral("FIELDS");

    // Alias to table name over the tree's lines.
    std::map<QString, QString> tableOf;
    QStringList aliasesInOrder;
    QSet<QString> visited;
    std::function<void(const QString &)> walk = [&](const QString &key) {
        // Ends the walk when keys lead back to themselves: a line A1 with the alias A and one
        // child names A1 again, which would otherwise recurse without end.
        if (visited.contains(key.toUpper()))
            return;
        visited.insert(key.toUpper());
        const QString line = ini.ReadString(tables, key, QString());
        if (line.isEmpty())
            return;
        const QStringList items = SplitCommaLine(line);
        const QString alias = Item(items, 2);
        tableOf[alias.toUpper()] = ReduceRef(Item(items, 0));
        // Keeps the order of the tree, which the map loses; the search for updatable lookups at
        // the end needs it.
        aliasesInOrder << alias;
        const int children = IntItem(items, 4, 0);
        for (int i = 1; i <= children; ++i) {
            const QString child = alias + QString::number(i);
            if (!ini.ValueExists(tables, child))
                break;
            walk(child);
        }
    };
    const int roots = ini.ReadInteger(tables, QStringLiteral("Roots"), 0);
    for (int i = 0; i <= roots; ++i) {
        const QString key = i == 0 ? QStringLiteral("ROOT") : QStringLiteral("ROOT") + QString::number(i);
        if (!ini.ValueExists(tables, key))
            break;
        walk(key);
    }

    // Replaces the value of a name already listed, case ignored, so the last field with a given
    // result name decides.
    const auto setValue = [](QStringList &list, const QString &name, const QString &value) {
        const QString prefix = name + QLatin1Char('=');
        for (QString &l : list)
            if (l.startsWith(prefix, Qt::CaseInsensitive)) {
                l = prefix + value;
                return;
            }
        list << prefix + value;
    };
    const auto hasName = [](const QStringList &list, const QString &name) {
        const QString prefix = name + QLatin1Char('=');
        for (const QString &l : list)
            if (l.startsWith(prefix, Qt::CaseInsensitive))
                return true;
        return false;
    };

    QString updateAlias;
    const int count = ini.ReadInteger(fields, QStringLiteral("Count"), 0);
    for (int n : fieldNumbers(ini, fields, count)) {
        const QString number = QString::number(n);
        QChar kind;
        QString line;
        for (QChar k : {u'F', u'E', u'P'})
            if (ini.ValueExists(fields, k + number)) {
                kind = k;
                line = ini.ReadString(fields, k + number, QString());
                break;
            }
        if (kind.isNull())
            continue;
        const QStringList it = SplitCommaLine(line);
        if (it.size() > 14 && Item(it, 14) == QLatin1String("1"))
            h.UpdateAliases << Item(it, 0);
        // The name of the result column: for a table field its alias, or the column name when the
        // alias is empty; for the other kinds the alias in item 0.
        const QString result = kind == u'F' ? (Item(it, 2).isEmpty() ? Item(it, 1) : Item(it, 2)) : Item(it, 0);
        // The position of the time flag in each kind of line, as in loadFields; the four-digit
        // year flag follows it directly, for example at 16 and 17 for F.
        const int timeAt = kind == u'F' ? 16 : kind == u'E' ? 14 : 6;
        const bool useTime = FlagItem(it, timeAt), year4 = FlagItem(it, timeAt + 1);
        bool editsUpdate = false;
        if (kind == u'F' && FlagItem(it, 14)) {
            // The first updated table field fixes the alias and with it the update table. Updated
            // fields of other aliases stay out of UpdateFields.
            if (updateAlias.isEmpty()) {
                updateAlias = Item(it, 0);
                const auto t = tableOf.find(updateAlias.toUpper());
                h.UpdateTable = t == tableOf.end() ? QString() : t->second;
            }
            editsUpdate = sameName(Item(it, 0), updateAlias);
        }
        bool dateColumn = false;
        // Without database access the column type is unknown, and just the two flags can call for
        // a date mask.
        if (editsUpdate && access_) {
            const auto t = tableOf.find(updateAlias.toUpper());
            const TTableProps *table = t == tableOf.end() ? nullptr : access_->FindTableProps(t->second);
            const TFieldProps *f = table ? table->FindField(Item(it, 1)) : nullptr;
            dateColumn = f && isDateType(f->DataType);
        }
        // A date mask goes before a stored one: the mask in item 29 is used only when neither flag
        // is set and the column is not known to be a date.
        if (useTime || year4 || dateColumn) {
            const QString mask = MakeDateEditMask(year4, useTime);
            setValue(h.EditMasks, result, mask);
        } else if (it.size() >= 30 && !Item(it, 29).isEmpty()) {
            setValue(h.EditMasks, result, Item(it, 29));
        }
        if (editsUpdate) {
            // The title goes in as stored, without the default's parts that ReadTitle would add.
            h.UpdateFields << result + QLatin1Char('=') + Item(it, 3);
            const QString lookup = ReduceRef(Item(it, 28));
            if (!lookup.isEmpty())
                setValue(h.LookupReports, result, lookup);
        }
    }

    // Updatable lookups of the update alias (or of the first alias that has
    // one).
    const auto readLookups = [&](const QString &alias) {
        bool any = false;
        const int lookups = std::min(ini.ReadInteger(alias, QStringLiteral("LOOKUPS"), 0), 100000);
        for (int i = 0; i < lookups; ++i) {
            const QString key = QLatin1Char('L') + QString::number(i);
            if (!ini.ValueExists(alias, key))
                break;
            const QStringList li = SplitCommaLine(ini.ReadString(alias, key, QString()));
            // The same two forms as in loadTable: the reference alone, or a long line whose item 6
            // is 1.
            const bool updatable = li.size() == 1 || (li.size() > 6 && Item(li, 6) == QLatin1String("1"));
            if (!updatable)
                continue;
            any = true;
            const QString reference = Item(li, 0);
            // Fields were entered first and keep their entry; a lookup with the same name does not
            // replace it. The short form has no title, so the reference stands for it.
            if (!hasName(h.UpdateFields, reference))
                h.UpdateFields << reference + QLatin1Char('=') + (li.size() == 1 ? reference : Item(li, 1));
            const QString doc = Item(li, 8);
            if (!doc.isEmpty() && !hasName(h.LookupReports, reference))
                h.LookupReports << reference + QLatin1Char('=') + doc;
        }
        // Tells whether an updatable lookup exists, even when its name was already listed and
        // nothing was added.
        return any;
    };
    if (!updateAlias.isEmpty()) {
        readLookups(updateAlias);
    } else {
        // Without an updated field the aliases are tried in tree order, and the first one with an
        // updatable lookup ends the search.
        for (const QString &alias : aliasesInOrder)
            if (readLookups(alias))
                break;
    }
}

QString TfStatQuery::saveToText()
{
    const QString scratch = ScratchFileName();
    // Removes what an earlier save may have left under this name, both the file and its remembered
    // form, so that the text read below comes from this save.
    TIFileCash::DeleteFile(scratch);
    IniFileForget(scratch);
    QByteArray text;
    const bool wasReadOnly = ReadOnly;
    // Lifted for the save into the scratch file; cleanUp puts the old value back.
    ReadOnly = false;
    // Set up before the save, so that an exception in SaveDefinition also restores ReadOnly and
    // removes the scratch file.
    const auto cleanUp = OnScopeExit([&] {
        ReadOnly = wasReadOnly;
        TIFileCash::DeleteFile(scratch);
        IniFileForget(scratch);
    });
    SaveDefinition(scratch);
    {
        // The inner block closes this reader before cleanUp deletes the file it reads.
        TIniFileFake ini(scratch);
        text = ini.GetIFile()->GetText();
    }
    // Latin-1 turns every byte into one character, so comparing two of these texts compares the
    // saved bytes.
    return QString::fromLatin1(text);
}

bool TfStatQuery::IsModified()
{
    // A read-only definition does not count as changed, and the save is spared.
    if (ReadOnly)
        return false;
    // Each call makes a full save, so it is costly for a large definition. A change that was taken
    // back gives the same text and does not count.
    if (saveToText() != Snapshot)
        return true;
    // The name of a subquery is compared on its own, so a mere renaming counts as a change even
    // when the saved text is the same.
    return IsSubquery && SubqueryName != LoadedSubqueryName;
}
