// Writing a definition: the sections of the main query or of the subquery
// being edited, in their order, inside one transaction of the INI engine.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/batch/batchcontainers.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/design/statquery_files.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/resources/resources.h"

namespace statquery_save_cpp {

using namespace statquery_files;

QString str(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsString(); }
bool flag(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsBoolean(); }
int num(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name))->AsInteger(); }

bool sameFile(const QString &a, const QString &b)
{
    QString x = a, y = b;
    x.replace(QLatin1Char('/'), QLatin1Char('\\'));
    y.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return x.compare(y, Qt::CaseInsensitive) == 0;
}

// The folder part of a file name with its delimiter.
QString folderOf(const QString &fileName)
{
    const qsizetype at = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    return at < 0 ? QString() : fileName.left(at + 1);
}

} // namespace statquery_save_cpp

QString TfStatQuery::suffix() const
{
    return IsSubquery && SubqueryNumber > 0 ? QLatin1Char('_') + QString::number(SubqueryNumber) : QString();
}

QString TfStatQuery::GetRequestBaseName() const
{
    const QString full = GetFullFileName(*GetStatReport());
    return full.left(full.size() - ExtractFileExt(full).size());
}

QString TfStatQuery::ScratchFileName() { return GetStatReportFolder(false, 0) + QStringLiteral("TEMP~.INI"); }

bool TfStatQuery::checkSubqueryName()
{
    if (SubqueryName.trimmed().isEmpty()) {
        ShowErrorMessage(LC1->GetConst(1));
        return false;
    }
    const TfStatQuery *parent = ParentQuery.data();
    if (!parent)
        return true;
    for (int i = 0; i < parent->SubqueryNames.Count(); ++i) {
        const QString name = parent->SubqueryNames.Names(i);
        const int number = parent->SubqueryNames.ValueFromIndex(i).trimmed().toInt();
        if (number != SubqueryNumber && name.compare(SubqueryName, Qt::CaseInsensitive) == 0) {
            ShowErrorMessage(LC1->FormatConst(2, SubqueryName));
            return false;
        }
    }
    return true;
}

bool TfStatQuery::SaveDefinition(const QString &fileName)
{
    using namespace statquery_save_cpp;
    if (ReadOnly)
        return false;
    for (TOrvClientDataSet *ds : {TTables, TSelect, TLook, TClass})
        ds->CheckBrowseMode();
    const TStatReport *report = Header ? Header.get() : (ParentQuery ? ParentQuery->Header.get() : nullptr);
    const QString own = report ? GetFullFileName(*report) : QString();
    SavingCopy = !sameFile(fileName, own);
    const auto clearCopyMark = OnScopeExit([this] { SavingCopy = false; });
    if (IsSubquery && !SavingCopy && !checkSubqueryName())
        return false;

    ForceDirectoriesCached(folderOf(fileName));
    const int currentField = TSelect->IsEmpty() ? -1 : num(TSelect, "ID");
    {
        TIniFileFake ini(fileName);
        const bool ownTransaction = !ini.InTransaction();
        if (ownTransaction)
            ini.StartTransaction();
        try {
            saveSections(ini, fileName);
            if (!SavingCopy && !IsSubquery) {
                removeSubqueriesFromFile(ini);
            }
            if (OnSaveDefinition)
                OnSaveDefinition(ini);
            if (ownTransaction)
                ini.Commit();
        } catch (...) {
            if (ownTransaction && ini.InTransaction())
                ini.Rollback();
            clearFilters();
            throw;
        }
    }
    if (!SavingCopy && !IsSubquery) {
        updateLookupsMap(fileName);
        if (SaveBinary)
            SaveRequestFiles();
    }
    clearFilters();
    if (currentField >= 0)
        TSelect->Locate(QStringLiteral("ID"), currentField, TLocateOptions());
    // The cached batches that hold this report read it again.
    if (fileName.compare(ScratchFileName(), Qt::CaseInsensitive) != 0)
        InvalidateCachedBatches(fileName);
    return true;
}

void TfStatQuery::saveSections(TIniFileFake &ini, const QString &fileName)
{
    using namespace statquery_save_cpp;
    Q_UNUSED(fileName);
    const QString sfx = suffix();
    clearFilters();
    for (const char *s : {"REPORT", "FIELDS", "TABLES", "FILTERS", "EMBEDEDSQL"})
        ini.EraseSection(QString::fromLatin1(s) + sfx);

    TStatReport &report = Header ? *Header : ParentQuery ? *ParentQuery->GetStatReport() : *GetStatReport();
    if (!IsSubquery) {
        const QString inputOrder = QStringLiteral("INPUTORDER");
        ini.EraseSection(inputOrder);
        for (int i = 0; i < InputOrder.Count(); ++i)
            WriteSafe(ini, inputOrder, QString::number(i) + QLatin1Char('_') + InputOrder.Names(i),
                      InputOrder.ValueFromIndex(i));
        TStatReportDefinitionKeys keys;
        keys.LookupTable = LookupTableName;
        keys.ConvertParamsIntoVarsState = ConvertParamsIntoVarsState;
        keys.SaveBinary = SaveBinary;
        keys.FilterID = FilterID;
        // Every key of REPORT in its order, SELECTDISTINCT last; the view
        // keys go to their own sections.
        WriteStatReportOptions(ini, report, keys);
        WriteView(ini, ViewName, ViewOverrides.ToStringList(), ViewTitle);
        ini.WriteInteger(QStringLiteral("VIEW"), QStringLiteral("AutoLinks"), AutoLinks ? 1 : 0);
        if (!SavingCopy && TempTableEdit.Active && !TempTableEdit.Name.isEmpty()) {
            const QString temp = QStringLiteral("TEMP_TABLES");
            if (!TempTableEdit.Structure.isEmpty()) {
                if (!TempTableEdit.PreviousName.isEmpty())
                    ini.DeleteKey(temp, TempTableEdit.PreviousName);
                WriteSafe(ini, temp, TempTableEdit.Name, TempTableEdit.Structure);
            } else {
                ini.DeleteKey(temp, TempTableEdit.Name);
            }
        }
    } else {
        ini.WriteString(QStringLiteral("REPORT") + sfx, QStringLiteral("SELECTDISTINCT"),
                        BoolToTF(report.RunOptions.SelectDistinct));
    }

    const QList<const TStatTableNode *> roots = Roots();
    if (!roots.isEmpty()) {
        for (qsizetype i = 0; i < roots.size(); ++i)
            saveTable(ini, roots.at(i), i == 0 ? QStringLiteral("ROOT") : QStringLiteral("ROOT") + QString::number(i));
        ini.WriteInteger(QStringLiteral("TABLES") + sfx, QStringLiteral("Roots"), int(roots.size()) - 1);
        if (IsSubquery) {
            WriteSafe(ini, QStringLiteral("LINKSQL"), QStringLiteral("LINK") + sfx, LinkFormula);
        } else {
            const QString emb = QStringLiteral("EMBEDEDSQL");
            ini.WriteInteger(emb, QStringLiteral("Count"), SubqueryNames.Count());
            for (int i = 0; i < SubqueryNames.Count(); ++i)
                ini.WriteString(emb, QStringLiteral("Subquery") + QString::number(i),
                                TCommaLine().bare(SubqueryNames.ValueFromIndex(i).trimmed())
                                    .quoted(SubqueryNames.Names(i))
                                    .text());
        }
    }
    saveFields(ini);
    if (Drilldown)
        Drilldown->SaveDrilldownParams(&ini);
    // Every select row whose categories differ from its column's has its
    // entry.
    TSelect->SetFiltered(false);
    for (TSelect->First(); !TSelect->Eof(); TSelect->Next())
        UpdateProtectedCategories();
    const QString protectedData = QStringLiteral("PROTECTED_FIELDS_DATA");
    ini.EraseSection(protectedData);
    for (int i = 0; i < ProtectedFieldsData.Count(); ++i)
        WriteSafe(ini, protectedData, ProtectedFieldsData.Names(i), ProtectedFieldsData.ValueFromIndex(i));
}

void TfStatQuery::saveTable(TIniFileFake &ini, const TStatTableNode *n, const QString &key)
{
    using namespace statquery_save_cpp;
    const QString sfx = suffix();
    TTables->SetFiltered(false);
    if (!TTables->Locate(QStringLiteral("NODE"), n->Node, TLocateOptions()))
        return;
    QString name = str(TTables, "NAME");
    if (TempTableEdit.Active && !TempTableEdit.PreviousName.isEmpty() &&
        name.compare(TempTableEdit.PreviousName, Qt::CaseInsensitive) == 0)
        name = TempTableEdit.Name;
    const QString alias = str(TTables, "ALIAS");
    TCommaLine line;
    line.bare(name)
        .quoted(str(TTables, "REFERENCE"))
        .bare(alias)
        .quoted(StoreTitle(access_, str(TTables, "TITLE"), str(TTables, "DEF_TITLE")))
        .bare(int(n->Children.size()))
        .bare(str(TTables, "UNION_ALIAS"))
        .flag(flag(TTables, "JOIN_MAN"))
        .bare(str(TTables, "JOIN_TYPE"))
        .bare(str(TTables, "JOIN_HINT"))
        .flag(flag(TTables, "BASE"))
        .quoted(str(TTables, "DATA_SUBSET_CODE"))
        .quoted(str(TTables, "TABLE_HINT"))
        .flag(flag(TTables, "WHERE_ACCEPT_NULLS"));
    ini.WriteString(QStringLiteral("TABLES") + sfx, key, line.text());

    const QString section = alias + sfx;
    {
        const QStringList sql = SplitTextLines(str(TTables, "SQL"));
        ini.WriteInteger(section, QStringLiteral("SQL"), int(sql.size()));
        for (qsizetype i = 0; i < sql.size(); ++i)
            ini.WriteString(section, QStringLiteral("SQL") + QString::number(i), WrapStable(sql.at(i)));
    }
    WriteSafeLines(ini, section, QStringLiteral("HAVING"), QStringLiteral("HAVING"),
                   SplitTextLines(str(TTables, "HAVING")));
    WriteSafeLines(ini, section, QStringLiteral("JOINS"), QStringLiteral("JOIN"),
                   SplitTextLines(str(TTables, "JOIN_EXPR")));

    QStringList lookups;
    for (TLook->First(); !TLook->Eof(); TLook->Next()) {
        if (num(TLook, "NODE") != n->Node)
            continue;
        const bool active = flag(TLook, "ACTIVE");
        if (!active && !flag(TLook, "UPDATE"))
            continue;
        TCommaLine l;
        l.bare(str(TLook, "REFERENCE"));
        if (active)
            l.quoted(StoreTitle(access_, str(TLook, "TITLE"), str(TLook, "DEF_TITLE")))
                .flag(flag(TLook, "GLOBAL"))
                .bare(str(TLook, "PRM_NAME"))
                .bare(num(TLook, "FILTER_ID"))
                .flag(flag(TLook, "SHOW"))
                .flag(flag(TLook, "UPDATE"))
                .flag(flag(TLook, "REQUIRED"))
                .quoted(str(TLook, "DOC_FILE"))
                .flag(flag(TLook, "BASE_FILTER"))
                .flag(flag(TLook, "USE_IN_JOIN"))
                .quoted(str(TLook, "DATA_SUBSET_CODE"))
                .flag(flag(TLook, "ExcludeFromMasterFilters"));
        lookups << l.text();
    }
    WriteSafeLines(ini, section, QStringLiteral("LOOKUPS"), QStringLiteral("L"), lookups);

    if (HasClassifierTables()) {
        QStringList classes;
        for (TClass->First(); !TClass->Eof(); TClass->Next())
            if (num(TClass, "NODE") == n->Node && flag(TClass, "ACTIVE"))
                classes << TCommaLine()
                               .bare(num(TClass, "CLASS_ID"))
                               .bare(num(TClass, "LEVEL"))
                               .bare(num(TClass, "FILTER_ID"))
                               .quoted(str(TClass, "TITLE"))
                               .flag(flag(TClass, "SHOW"))
                               .text();
        WriteSafeLines(ini, section, QStringLiteral("CLASSES"), QStringLiteral("CL"), classes);
    }

    for (qsizetype i = 0; i < n->Children.size(); ++i)
        saveTable(ini, n->Children.at(i), alias + QString::number(i + 1));
}

void TfStatQuery::saveFields(TIniFileFake &ini)
{
    using namespace statquery_save_cpp;
    const QString sfx = suffix();
    const QString section = QStringLiteral("FIELDS") + sfx;
    TSelect->SetFiltered(false);
    TSelect->SetIndexName(QStringLiteral("idxORDER"));
    QHash<int, QString> tableAliases;
    for (TTables->First(); !TTables->Eof(); TTables->Next())
        tableAliases.insert(num(TTables, "NODE"), str(TTables, "ALIAS"));
    int n = 0;
    for (TSelect->First(); !TSelect->Eof(); TSelect->Next(), ++n) {
        const QString kind = str(TSelect, "KIND");
        const QString number = QString::number(n);
        const QString drillKind = str(TSelect, "DRILLDOWN_STAT").isEmpty() ? QString() : str(TSelect, "DRILLDOWN_KIND");
        QString key;
        TCommaLine l;
        if (kind == QLatin1String("E")) {
            key = QLatin1Char('E') + number;
            const QStringList sql = SplitTextLines(str(TSelect, "SQL"));
            l.bare(str(TSelect, "ALIAS"))
                .bare(int(sql.size()))
                .quoted(str(TSelect, "TITLE"))
                .bare(str(TSelect, "UNION_ALIAS"))
                .flag(flag(TSelect, "GROUP"))
                .flag(flag(TSelect, "FILTER"))
                .bare(str(TSelect, "FTYPE"))
                .bare(QStringLiteral("M"))
                .bare(str(TSelect, "FILTER_KIND"))
                .bare(str(TSelect, "PRM_NAME"))
                .flag(flag(TSelect, "GLOBAL"))
                .bare(num(TSelect, "FILTER_ID"))
                .flag(flag(TSelect, "SHOW"))
                .flag(flag(TSelect, "ONLY_FILTER"))
                .flag(flag(TSelect, "USE_TIME"))
                .flag(flag(TSelect, "YEAR4"))
                .bare(num(TSelect, "AGGR_OP"))
                .flag(flag(TSelect, "REQUIRED"))
                .flag(flag(TSelect, "VISIBLE"))
                .flag(flag(TSelect, "BASE_FILTER"))
                .flag(flag(TSelect, "USE_IN_JOIN"))
                .bare(str(TSelect, "JOIN_ALIAS"))
                .flag(flag(TSelect, "USE_IN_TEMP_TABLE_RESULT"))
                .flag(flag(TSelect, "CONVERT_CURRENCY"))
                .quoted(str(TSelect, "COURS_TABLE"))
                .quoted(str(TSelect, "COURS_FIELD"))
                .bare(str(TSelect, "DRILLDOWN_STAT"))
                .bare(drillKind)
                .bare(str(TSelect, "DRILLDOWN_REPORT_KIND"));
            for (qsizetype i = 0; i < sql.size(); ++i)
                ini.WriteString(section, key + QStringLiteral("_SQL") + QString::number(i), WrapStable(sql.at(i)));
        } else if (kind == QLatin1String("P")) {
            key = QLatin1Char('P') + number;
            l.bare(str(TSelect, "ALIAS"))
                .quoted(str(TSelect, "TITLE"))
                .bare(str(TSelect, "FTYPE"))
                .bare(num(TSelect, "FILTER_ID"))
                .quoted(str(TSelect, "DEF_VALUE"))
                .flag(flag(TSelect, "SHOW"))
                .flag(flag(TSelect, "USE_TIME"))
                .flag(flag(TSelect, "YEAR4"))
                .flag(flag(TSelect, "REQUIRED"))
                .bare(str(TSelect, "TABLE_NAME"))
                .quoted(str(TSelect, "DATA_SUBSET_CODE"))
                .flag(flag(TSelect, "ExcludeFromMasterFilters"))
                .quoted(str(TSelect, "DOC_FILE"));
        } else {
            key = QLatin1Char('F') + number;
            const TFieldProps *props = FindFieldRef(num(TSelect, "FID"));
            l.bare(tableAliases.value(num(TSelect, "NODE")))
                .bare(str(TSelect, "NAME"))
                .bare(str(TSelect, "ALIAS"))
                .quoted(StoreTitle(access_, str(TSelect, "TITLE"), props ? props->GetRawLabel() : QString()))
                .flag(flag(TSelect, "FILTER"))
                .bare(str(TSelect, "FILTER_KIND"))
                .bare(str(TSelect, "FILTER_SOURCE"))
                .quoted(str(TSelect, "PRM_NAME"))
                .flag(flag(TSelect, "GLOBAL"))
                .bare(num(TSelect, "FILTER_ID"))
                .flag(flag(TSelect, "SHOW"))
                .flag(flag(TSelect, "CONVERT"))
                .bare(num(TSelect, "SIZE"))
                .flag(flag(TSelect, "GROUP"))
                .flag(flag(TSelect, "UPDATE"))
                .flag(flag(TSelect, "ONLY_FILTER"))
                .flag(flag(TSelect, "USE_TIME"))
                .flag(flag(TSelect, "YEAR4"))
                .flag(flag(TSelect, "REQUIRED"))
                .bare(num(TSelect, "AGGR_OP"))
                .flag(flag(TSelect, "VISIBLE"))
                .flag(flag(TSelect, "CONVERT_CURRENCY"))
                .quoted(str(TSelect, "COURS_TABLE"))
                .quoted(str(TSelect, "COURS_FIELD"))
                .flag(flag(TSelect, "CONVERT_BOOL2CHAR"))
                .flag(flag(TSelect, "BASE_FILTER"))
                .flag(flag(TSelect, "USE_IN_JOIN"))
                .flag(flag(TSelect, "USE_IN_TEMP_TABLE_RESULT"))
                .bare(str(TSelect, "LOOKUP_STAT"))
                .quoted(str(TSelect, "EDIT_MASK"))
                .bare(str(TSelect, "DRILLDOWN_STAT"))
                .bare(drillKind)
                .bare(str(TSelect, "DRILLDOWN_REPORT_KIND"));
        }
        ini.WriteString(section, key, l.text());
        const QString filters = key + QStringLiteral("_FILTERS") + sfx;
        const QStringList list = SplitTextLines(str(TSelect, "FILTER_LIST"));
        if (list.isEmpty())
            ini.EraseSection(filters);
        else
            WriteSafeLines(ini, filters, QStringLiteral("Count"), QStringLiteral("L"), list);
    }
    ini.WriteInteger(section, QStringLiteral("Count"), n);
}

void TfStatQuery::eraseSubquerySections(TIniFileFake &ini, const QString &number)
{
    const QString sfx = QLatin1Char('_') + number.trimmed();
    // The subquery's per-table and filter sections first, found by its own
    // lines.
    const QString tables = QStringLiteral("TABLES") + sfx;
    TStringList keys;
    ini.ReadSection(tables, &keys);
    for (int k = 0; k < keys.Count(); ++k) {
        const QStringList items = statquery_files::SplitCommaLine(ini.ReadString(tables, keys[k], QString()));
        if (items.size() > 2 && !items.at(2).isEmpty())
            ini.EraseSection(items.at(2) + sfx);
    }
    const QString fields = QStringLiteral("FIELDS") + sfx;
    ini.ReadSection(fields, &keys);
    for (int k = 0; k < keys.Count(); ++k)
        ini.EraseSection(keys[k] + QStringLiteral("_FILTERS") + sfx);
    for (const char *s : {"REPORT", "TABLES", "FIELDS", "FILTERS", "EMBEDEDSQL"})
        ini.EraseSection(QString::fromLatin1(s) + sfx);
    ini.EraseSection(QStringLiteral("_FILTERS") + sfx);
    ini.DeleteKey(QStringLiteral("LINKSQL"), QStringLiteral("LINK") + sfx);
}

void TfStatQuery::removeSubqueriesFromFile(TIniFileFake &ini)
{
    for (int i = 0; i < RemovedSubqueries.Count(); ++i)
        eraseSubquerySections(ini, RemovedSubqueries.Names(i));
    RemovedSubqueries.Clear();
    NewSubqueries.Clear();
}

void TfStatQuery::updateLookupsMap(const QString &fileName)
{
    using namespace statquery_save_cpp;
    if (LookupTableName == SavedLookupTableName)
        return;
    TIniFileFake map(folderOf(fileName) + QStringLiteral("Lookups.map"));
    const QString section = QStringLiteral("Lookups");
    const QString own = ExtractFileName(fileName);
    if (!SavedLookupTableName.isEmpty() &&
        map.ReadString(section, SavedLookupTableName, QString()).compare(own, Qt::CaseInsensitive) == 0)
        map.DeleteKey(section, SavedLookupTableName);
    if (!LookupTableName.isEmpty())
        map.WriteString(section, LookupTableName, own);
    map.UpdateFile();
    SavedLookupTableName = LookupTableName;
}
