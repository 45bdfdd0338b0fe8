// The operator's stored settings: reading them and applying them to the
// operator, the grid and the cache; writing the sort and search state back;
// automatic column widths; the filter description of the list; and the
// document mode, in which the list's request comes from a statistic report
// file.
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridprops.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyle>

#include <climits>

namespace gridoperator_settings_cpp {

// Moves (or inserts) name to the front, once.
void toFront(QStringList &list, const QString &name)
{
    for (int i = int(list.size()) - 1; i >= 0; --i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            list.removeAt(i);
    list.prepend(name);
}

bool contains(const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); }

bool isBinary(TFieldType t) { return t == ftBytes || t == ftVarBytes || t == ftBlob || t == ftGraphic; }

// The width a field's column starts from; -1 keeps the column's.
int typeWidth(TFieldType t)
{
    switch (t) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
        return 200;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
        return 60;
    case ftBoolean:
        return 25;
    default:
        return -1;
    }
}

bool isNumeric(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD ||
           t == ftLargeint || t == ftAutoInc;
}

TDBAccess *programAccess(TDBCache *cache)
{
    if (TDBAccess *a = TDBAccess::GetDefaultDBAccess())
        return a;
    return cache ? cache->Access() : nullptr;
}

// An empty data set with the structure of the filter rows.
std::unique_ptr<TClientDataSet> newFilterDescription(TDataSet *structure)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (int i = 0; i < structure->FieldCount(); ++i) {
        TField *f = structure->Fields()[i];
        ds->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    ds->CreateDataSet();
    return ds;
}

} // namespace gridoperator_settings_cpp

TListFormSaveKeyProc &ListFormSaveKeyHook()
{
    static TListFormSaveKeyProc hook;
    return hook;
}

bool TGridOperator::ownerVisible() const
{
    const QWidget *form = grid_ ? GridOwnerForm(grid_) : nullptr;
    return form && form->isVisible();
}

QString TGridOperator::DefaultSaveKey() const
{
    if (!grid_ || !cache_)
        return TableName;
    const QWidget *owner = GridOwnerForm(grid_);
    QString key;
    if (ListFormSaveKeyHook() && ListFormSaveKeyHook()(owner, cache_, key))
        return key;
    return ClassNameOf(owner) + QLatin1Char('_') + grid_->objectName() + QLatin1Char('_') + cache_->Name();
}

// ------------------------------------------------------------ reading

void TGridOperator::LoadSettings(bool KeepSort)
{
    using namespace gridoperator_settings_cpp;
    if (!grid_ || !cache_)
        return;
    if (!reader_)
        reader_ = std::make_unique<TGridPropReader>();
    TGridPropReader &r = *reader_;
    r.Key = TableName;
    r.Name = SaveKey;
    r.Global = false;
    r.SetCache(cache_);
    r.CheckOwnColumnsFile();
    r.ReadAll();

    if (!UseIni && !ownerVisible()) {
        ClearFilterFields();
        for (const QString &f : SplitNameList(r.FilterFields))
            AddFilterField(f);
    }

    ShowMemo = r.ShowMemo;
    MemoHeight = r.MemoHeight;
    LockLoadAll = r.LockLoadAll;
    UseReloadData = r.UseReloadData;
    ReloadDataInterval = r.ReloadDataInterval;
    ReloadRecAfterEditor = r.ReloadRecAfterEditor;
    PatDblClk = r.PatDblClk;
    ExtFldsP = r.ExtFldsP;
    ExtFldsW = r.ExtFldsW;
    ShowLookup = r.ShowLookup;
    BriefCombo = r.BriefCombo;
    DisableManualSort = r.DisableManualSort;
    SelectedAltColor = r.SelectedAltColor;
    BarcodeSearch = r.BarcodeSearch;
    BarcodeExpr = r.BarcodeExpr;
    grid_->SetLinesInRow(r.LinesInRow);
    grid_->SetLinesInHeader(r.LinesInHeader);
    SearchModels = r.SearchModels;

    if (!KeepSort) {
        if (r.SortOrderFields.trimmed().isEmpty())
            r.SortOrderFields = GetCacheOwnSortFields(cache_);
        SortFields = SplitNameList(r.SortOrderFields).join(QLatin1Char(','));
        SavedOperatorIndexes = r.SortOrderCondition.isEmpty() ? QStringList()
                                                               : r.SortOrderCondition.split(QLatin1Char(','));
        DescendingSort = r.DescendingSort;
    }

    groupOptions_.SumFields = r.SubSumFlags;
    UseSums = r.UseSums && !r.SubSumFlags.isEmpty();
    std::vector<TSumCondition> conditions;
    for (const QString &line : r.SumConditions) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (eq > 0)
            conditions.push_back({line.left(eq), line.mid(eq + 1)});
    }
    SetSumConditions(conditions);

    QStringList effective = SplitNameList(SortFields);
    groupOptions_.HeaderFields = SplitNameList(r.HeaderFields);
    UseGroup = r.UseGroup && !groupOptions_.HeaderFields.isEmpty();
    SetGroupTree(UseGroup && r.GroupTree);
    for (int i = int(groupOptions_.HeaderFields.size()) - 1; i >= 0; --i)
        toFront(effective, groupOptions_.HeaderFields[i]);

    QStringList sort = SplitNameList(SortFields);
    const bool storedOrder = !sort.isEmpty();
    const QStringList fixed = SplitNameList(cache_->RangeFields());
    FixedOrderFields = fixed.join(QLatin1Char(','));
    for (int i = int(fixed.size()) - 1; i >= 0; --i) {
        const QString &f = fixed[i];
        if (storedOrder && !contains(sort, f) && contains(ExcludedOrderFields, f))
            continue;
        toFront(effective, f);
        toFront(sort, f);
    }
    SortFields = sort.join(QLatin1Char(','));
    EffectiveSort = effective.join(QLatin1Char(','));

    SavedSortFields = SortFields;
    SettingsPending = true;
    ApplySettings();
}

void TGridOperator::ApplySettings()
{
    if (!SettingsPending || !cache_ || !cache_->Active())
        return;
    BuildSearchModelItems();
    BuildLookupList();
    if (!grid_) {
        SettingsPending = false;
        return;
    }
    TGridPropReader *r = reader_.get();
    const int model = InitialSearchModel(SearchModels, QString(), r ? r->DefaultModel : -1);
    QString fields = model >= 0 ? SearchModels.value(model) : QString();
    if (!BarcodeSearch.isEmpty())
        fields = PutBarcodeFieldFirst(fields, BarcodeSearch);
    BuildSearchPanel(fields);

    if (r && r->UseTitles) {
        TDBAccess *access = cache_->Access();
        QStringList lines;
        for (const QString &line : r->Titles) {
            const int eq = int(line.indexOf(QLatin1Char('=')));
            if (eq <= 0)
                continue;
            const QString name = line.left(eq).trimmed();
            QString caption = line.mid(eq + 1);
            if (access)
                caption = access->GetLangTextStrict(caption, access->Language);
            if (caption.isEmpty()) {
                if (TField *f = cache_->FindField(name)) {
                    caption = f->DisplayLabel();
                } else {
                    TPowerDBGridColumns *cols = grid_->Columns();
                    for (int i = 0; i < cols->Count(); ++i)
                        if (TField *cf = cols->Items(i)->Field();
                            cf && cols->Items(i)->FieldName().compare(name, Qt::CaseInsensitive) == 0) {
                            caption = cf->DisplayLabel();
                            break;
                        }
                }
            }
            if (!caption.isEmpty())
                lines << name + QLatin1Char('=') + caption;
        }
        grid_->SetUseTitleTree(true);
        grid_->SetTitleTree(lines);
    } else {
        grid_->SetUseTitleTree(false);
    }

    // The font, the stored columns, their widths and the sort marks are laid
    // out in the grid once, at the end.
    grid_->BeginLayout();
    {
        const auto laidOut = OnScopeExit([&] { grid_->EndLayout(); });
        // The grouped view loads the stored columns itself.
        if (IsGroupingActive())
            RebuildGroups();
        else {
            switchToCache();
            ApplyGridColumnsFrom(grid_, cache_, SaveKey, true, false);
        }

        bool shared = false;
        if (r) {
            shared = r->Global && (IniFileExists(r->FileName) || IniFileExists(r->GetColumnsFileForRead()));
            if (r->NoOwnColumns && !shared)
                AutoSizeColumns(true);
        }
        SettingsFromShared = shared;
        if (OnLoadSearch)
            OnLoadSearch(this);
        grid_->LoadSortMarks();
    }
    if (r) {
        r->NoOwnColumns = false;
        r->Global = false;
        if (cache_->Request())
            r->LookupShowArchiveRecs = cache_->Request()->ShowArchive;
        r->NoRecordCount = cache_->HasOption(coNoCount);
        r->LocalFilter = cache_->HasOption(coLocalFilter);
    }
    SettingsPending = false;
}

void TGridOperator::RestoreSearchOperators()
{
    if (SavedOperatorIndexes.size() != searchFields_.size())
        return;
    for (int i = 0; i < int(combos_.size()); ++i) {
        QComboBox *combo = combos_[i];
        bool ok = false;
        const int n = SavedOperatorIndexes[i].trimmed().toInt(&ok);
        if (!ok || n < 0 || n >= combo->count() - 2)
            continue;
        {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(n);
        }
        if (i < LastComboIndexes.size())
            LastComboIndexes[i] = QString::number(n);
        const bool emptiness = IsEmptinessOperatorText(combo->currentText());
        setEmptinessState(edits_[i], emptiness);
        if (emptiness)
            SearchChanged(combo);
    }
}

// ------------------------------------------------------------ writing

void TGridOperator::StoreSortAndSearchState()
{
    if (!grid_ || !cache_ || !cache_->Active())
        return;
    SavedOperatorIndexes.clear();
    for (QComboBox *c : combos_)
        SavedOperatorIndexes << QString::number(c->currentIndex());
    if (!reader_) {
        reader_ = std::make_unique<TGridPropReader>();
        reader_->Key = TableName;
        reader_->Name = SaveKey;
        reader_->SetCache(cache_);
    }
    TGridPropReader &r = *reader_;
    r.Global = false;
    r.SortOrderFields = SavedSortFields;
    r.SortOrderCondition = SavedOperatorIndexes.join(QLatin1Char(','));
    r.DescendingSort = cache_->Descending();
    if (ReadOnlySettings)
        return;
    r.SaveSort();
    SaveGridPropsTo(grid_, cache_, SaveKey, false, false);
}

TGridSettingsCopyProc &GridSettingsCopyHook()
{
    static TGridSettingsCopyProc hook;
    return hook;
}

void TGridOperator::SaveGridState(bool Profile)
{
    if (!cache_ || SaveKey.isEmpty() || !grid_)
        return;
    StoreSortAndSearchState();
    if (Profile && SettingsFromShared && !ReadOnlySettings) {
        if (GridSettingsCopyHook()) {
            GridSettingsCopyHook()(this, grid_, cache_);
        } else if (reader_) {
            // The complete set becomes the user's own.
            reader_->Global = false;
            reader_->SaveAll();
            SaveGridPropsTo(grid_, cache_, SaveKey, false, false);
        }
    }
    SettingsFromShared = false;
}

void TGridOperator::GridLayoutChanged()
{
    if (!ownerVisible())
        return;
    LayoutChanged = true;
    if (IsGroupingActive())
        StoreSortAndSearchState();
}

void TGridOperator::GridColumnWidthChanged(TCustomPowerDBGrid *Grid)
{
    QWidget *form = Grid ? GridOwnerForm(Grid) : nullptr;
    if (!form || !form->isVisible())
        return;
    LayoutChanged = true;
    if (IsGroupingActive())
        StoreSortAndSearchState();
    if (GridColWidthChange)
        GridColWidthChange(Grid);
}

// ------------------------------------------------------------ widths

void TGridOperator::AutoSizeColumns(bool SkipUnlabelled)
{
    using namespace gridoperator_settings_cpp;
    if (!grid_ || !cache_)
        return;
    TPowerDBGridColumns *cols = grid_->Columns();
    QFont titleFont = grid_->TitleFont();
    if (ClassNameOf(GridOwnerForm(grid_)) == QLatin1String("TNLine"))
        titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int limit = grid_->width() - grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int i = cols->Count() - 1; i >= 0; --i) {
        TColumn *c = cols->Items(i);
        if (c == grid_->MarkerColumn() || c->ExtraType() == ceMarker || c->ExtraType() == ceImage)
            continue;
        TField *f = cache_->FindField(c->FieldName());
        if (!f)
            continue;
        if (SkipUnlabelled && (f->DisplayLabel() == f->FieldName() || isBinary(f->DataType()))) {
            cols->Delete(i);
            continue;
        }
        int width = typeWidth(f->DataType());
        if (width < 0)
            width = c->Width();
        if (limit > 5 && width > limit)
            width = limit - 5;
        const int text = metrics.horizontalAdvance(c->Title()->Caption());
        if (width < text)
            width = qMin(text + 3, MaxDefaultColumnWidth);
        c->SetWidth(width);
    }
    if (!reader_) {
        reader_ = std::make_unique<TGridPropReader>();
        reader_->Key = TableName;
        reader_->Name = SaveKey;
        reader_->SetCache(cache_);
    }
    const bool keep = reader_->Global;
    reader_->Global = false;
    const QString file = reader_->GetColumnsFileForWrite(true);
    reader_->Global = keep;
    WriteColumnsFile(cols, file);
}

void TGridOperator::SyncGroupedFields(bool FromCache)
{
    using namespace gridoperator_settings_cpp;
    if (!IsGroupingActive() || !grouped_ || !cache_ || !grid_)
        return;
    TPowerDBGridColumns *cols = grid_->Columns();
    auto hasColumn = [cols](const QString &name) {
        for (int i = 0; i < cols->Count(); ++i) {
            const QString id = cols->Items(i)->FieldID().isEmpty() ? cols->Items(i)->FieldName()
                                                                    : cols->Items(i)->FieldID();
            if (id.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    for (int i = 0; i < grouped_->FieldCount(); ++i) {
        TField *g = grouped_->Fields()[i];
        TField *c = cache_->FindField(g->FieldName());
        if (!c)
            continue;
        if (FromCache) {
            if (!hasColumn(g->FieldName())) {
                g->SetVisible(false);
                continue;
            }
            g->SetDisplayLabel(c->DisplayLabel());
            if (isNumeric(c->DataType()))
                g->SetDisplayFormat(c->DisplayFormat());
            if (c->DataType() == ftDateTime || c->DataType() == ftDate || c->DataType() == ftTime)
                g->SetEditMask(c->EditMask());
            if (GetValueListDataSet(c->FieldName())) {
                g->OnGetText = GetLookupFieldText;
                g->OnSetText = SetLookupFieldText;
            } else {
                // A field without handlers of its own keeps the grouped
                // view's.
                if (c->OnGetText)
                    g->OnGetText = c->OnGetText;
                if (c->OnSetText)
                    g->OnSetText = c->OnSetText;
            }
        } else {
            g->SetVisible(c->Visible());
            g->SetDisplayLabel(c->DisplayLabel());
        }
    }
    if (TField *block = grouped_->FindField(QStringLiteral("BLOCK_ID")))
        block->SetVisible(false);
    // The columns take the fields again, each keeping its kind.
    for (int i = 0; i < cols->Count(); ++i) {
        TColumn *col = cols->Items(i);
        const TColumnExtra extra = col->ExtraType();
        col->SetFieldName(col->FieldName());
        col->SetExtraType(extra);
    }
}

// ------------------------------------------------------------ filter rows

bool TGridOperator::AddFilterField(const QString &FieldName)
{
    using namespace gridoperator_settings_cpp;
    bool allow = true;
    if (OnAddToFilter)
        OnAddToFilter(FieldName, allow);
    if (!allow || !cache_ || !cache_->Request())
        return false;
    TDBRequest *request = cache_->Request();
    TSelectItem *item = request->FindSelectItem(FieldName);
    if (!item || item->IsExpr)
        return false;
    TDBAccess *access = request->DBAccess() ? request->DBAccess() : cache_->Access();
    const QString origin = !item->Origin().isEmpty() ? item->Origin() : item->TableName;
    int group = -1;
    TFromItem *from = nullptr;
    for (int i = 0; i < request->From().Count(); ++i) {
        TFromItem *f = request->From().GetItem(i);
        if (f->TableName().compare(origin, Qt::CaseInsensitive) == 0 ||
            (!f->Alias().isEmpty() && f->Alias().compare(origin, Qt::CaseInsensitive) == 0)) {
            group = i + 1;
            from = f;
            break;
        }
    }
    if (!from || !access)
        return false;
    TTableProps *table = access->FindTableProps(from->TableName());
    TFieldProps *field = table ? table->FindField(item->GetFieldName()) : nullptr;
    if (!field)
        return false;
    const TDataType type = item->DataType != dtUnknown ? item->DataType : field->DataType;
    if (type == dtBlob || type == dtGraphic)
        return false;
    const QString linked = GetLinkedTable(field);
    TTableProps *used = table;
    TFromItem *usedFrom = from;
    if (!linked.isEmpty()) {
        usedFrom = nullptr;
        for (int i = 0; i < request->From().Count(); ++i)
            if (request->From().GetItem(i)->TableName().compare(linked, Qt::CaseInsensitive) == 0) {
                usedFrom = request->From().GetItem(i);
                break;
            }
        used = access->FindTableProps(linked);
        if (!usedFrom || !used)
            return false;
    }
    if (!filters_)
        filters_ = newFilterDescription(dm()->TFlt);
    TClientDataSet &d = *filters_;
    const int n = d.RecordCount() + 1;
    d.Append();
    auto set = [&d](const char *name, const QVariant &value) { d.FieldByName(QLatin1String(name))->SetValue(value); };
    set("FILTER_ID", n);
    set("ORDER", n);
    set("GROUP_ID", group);
    set("GROUP_TITLE", used->GetLabel());
    set("TITLE", field->GetLabel());
    set("TABLE_ALIAS", usedFrom->Alias().isEmpty() ? used->TableName : usedFrom->Alias());
    set("TABLE_NAME", used->TableName);
    set("ALIAS", FieldName);
    set("NAME", item->GetText());
    set("REQUEST", -1);
    if (!linked.isEmpty()) {
        set("TYPE", QStringLiteral("L"));
        set("IN_TYPE", QStringLiteral("L"));
        set("SUB_ID", 0);
        set("SGROUP_ID", 0);
        set("REFERENCE", used->KeyFields);
    } else {
        set("TYPE", QStringLiteral("F"));
        set("IN_TYPE", QStringLiteral("F"));
        set("FILTER_KIND", type == dtDateTime || type == dtDate || type == dtTime ? QStringLiteral("I")
                                                                                   : QStringLiteral("V"));
        set("SUB_ID", INT_MAX);
        set("SGROUP_ID", INT_MAX);
        filterProps_ << field;
        set("FID", int(filterProps_.size()));
        set("FILTER_SOURCE", QStringLiteral("E"));
    }
    d.Post();
    return true;
}

TFieldProps *TGridOperator::FilterFieldProps(int Fid) const
{
    return Fid >= 1 && Fid <= filterProps_.size() ? filterProps_[Fid - 1] : nullptr;
}

bool TGridOperator::RemoveFilterField(const QString &FieldName)
{
    bool allow = true;
    if (OnRemoveFromFilter)
        OnRemoveFromFilter(FieldName, allow);
    if (!allow || !filters_)
        return false;
    for (filters_->First(); !filters_->Eof(); filters_->Next())
        if (filters_->FieldByName(QStringLiteral("ALIAS"))->AsString().compare(FieldName, Qt::CaseInsensitive) == 0) {
            filters_->Delete();
            return true;
        }
    return false;
}

void TGridOperator::ClearFilterFields()
{
    if (filters_)
        filters_->EmptyDataSet();
    filterProps_.clear();
}

QString TGridOperator::GetFilterAliases() const
{
    if (!filters_)
        return QString();
    QStringList out;
    const TBookmark keep = filters_->GetBookmark();
    for (filters_->First(); !filters_->Eof(); filters_->Next())
        out << filters_->FieldByName(QStringLiteral("ALIAS"))->AsString();
    if (!keep.isEmpty())
        filters_->GotoBookmark(keep);
    return out.join(QLatin1Char(','));
}

// ------------------------------------------------------------ documents

void TGridOperator::SetUseIni(bool Value)
{
    UseIni = Value;
    if (!grid_ || !ownerVisible())
        return;
    if (Value)
        SetDocFile(DocFile);
    else if (grid_->DataSource())
        SetCursor(grid_->DataSource()->DataSet());
}

void TGridOperator::SetDocFile(const QString &Value)
{
    DocFile = Value;
    if (!UseIni)
        return;
    if (Value.trimmed().isEmpty())
        RaiseDBKernelError(QStringLiteral("Document name is empty"));
    if (!QFileInfo::exists(Value))
        RaiseDBKernelError(QStringLiteral("Document file %1 not found.").arg(Value));
    loadDocument();
}

void TGridOperator::loadDocument()
{
    using namespace gridoperator_settings_cpp;
    TDBAccess *access = programAccess(cache_);
    if (!docCache_) {
        docRequest_ = new TDBRequest(this);
        docRequest_->SetDBAccess(access);
        docCache_ = new TDBCache(this);
        docCache_->Options |= CacheOption(coAutoFormats);
        docCache_->Tag = -20;
        docCache_->SetRequest(docRequest_);
    }
    if (docCache_->Active())
        docCache_->Close();
    QString name = QFileInfo(DocFile).fileName();
    if (name.size() > 4)
        name.chop(4);
    docCache_->SetName(name);

    IStatQueryDesigner *designer = GetStatQueryDesigner();
    if (!designer)
        RaiseDBKernelError(QStringLiteral("Document file %1 cannot be read: no query designer.").arg(DocFile));
    designer->SetDBAccess(access);
    designer->ClearDefinition();
    designer->LoadDefinition(DocFile);
    TDBRequest built;
    built.SetDBAccess(access);
    if (!designer->ValidateTables() || !designer->ValidateFields())
        return;
    designer->BuildRequest(&built, designer->Filters(), false);
    if (!filters_)
        filters_ = newFilterDescription(dm()->TFlt);
    filterProps_.clear();
    if (designer->Filters())
        CopyClientDataSet(designer->Filters(), filters_.get());
    if (built.From().Count() > 0)
        built.From().GetItem(0)->SetUpdates(true);
    docRequest_->Assign(built);
    if (!docCache_->HasOption(coNoCount)) {
        QString text;
        docRequest_->CountOnly = true;
        {
            const auto restore = OnScopeExit([&] {
                docRequest_->CountOnly = false;
                docRequest_->SetCompiled(false);
            });
            text = docRequest_->GetCompiledText();
        }
        TLightQuery q;
        q.SetAccess(access);
        q.SetSQL(text);
        q.Params().AssignValues(docRequest_->Params());
        q.Open();
        docCache_->SetTotalRecs(q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("CNT"))->AsInteger());
        q.Close();
    }
    SetCursor(docCache_);
}
