/*
 * Turns a report's description of a temporary table into table properties and keeps them on the
 * access, by report name and then by table name. The TTempTableProps constructor copies fields and
 * links from a TTableStruct and owns the parent links it makes. SetTempTableProps goes through the
 * report storage to the report's list, which replaces or removes one table, and FindTempTableProps
 * walks the same path and answers nullptr when a step finds nothing.
 */
#include "orv_lib/dbkernel/schema/table/temptables.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

// ---------------------------------------------------------- TTempTableProps

TTempTableProps::TTempTableProps(TDBAccess *access, TObject *structure) : TTableProps(access)
{
    auto *ts = dynamic_cast<TTableStruct *>(structure);
    if (!ts)
        RaiseDBKernelError(QStringLiteral("Impossible to create temp table props: invalid sender class."));
    TCustomPropEditScope editing;
    try {
        TableName = ts->TableName;
        KeyFields = ts->GetKeyFields();
        Custom->SetText(ts->Custom->Text());
        for (int i = 0; i < ts->Fields->Count(); ++i) {
            const TFieldItem *item = ts->Fields->GetItem(i);
            auto *f = new TFieldProps(this);
            f->TableName = TableName;
            f->FieldName = item->FieldName;
            f->DataType = item->DataType;
            f->Size = item->Size;
            f->Precision = item->Precision;
            f->Custom->SetText(item->Custom->Text());
            f->Required = item->Options.Contains(foRequired);
            f->Visible = !item->Options.Contains(foHidden);
            Fields->Add(f);
        }
        for (int i = 0; i < ts->Links->Count(); ++i) {
            TLinkItem *item = ts->Links->GetItem(i);
            // The item gets its child table and master key fields before CreateFromItem reads
            // them; converted first, the link would carry whatever the description held before.
            // The description passed in is changed by this.
            item->ChildTable = TableName;
            item->MasterKeyFields = access->TablePropsList->TableByName(item->MasterTable)->KeyFields;
            ParentLinks.Add(TLinkInfo::CreateFromItem(access, item));
        }
        MarkOptionalLinks();
        TableVariableSQL = ts->GetTableVariableSQL();
        IsSystem = true;
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the links made so
        // far are freed here. Clearing the list leaves no freed pointers for the base class, whose
        // destructor still runs.
        qDeleteAll(ParentLinks.Items());
        ParentLinks.Clear();
        throw;
    }
}

TTempTableProps::~TTempTableProps()
{
    // The list is emptied before the links are freed, so ParentLinks holds no dangling pointer at
    // any moment.
    const QList<TLinkInfo *> links = ParentLinks.Items();
    ParentLinks.Clear();
    qDeleteAll(links);
}

TLinkInfo *TLinkInfo::CreateFromItem(TDBAccess *access, const TObject *item)
{
    // An item that is no TLinkItem, nullptr included, still yields a new link, with nothing copied
    // into it. The caller owns the result.
    auto *link = new TLinkInfo(access);
    if (const auto *li = dynamic_cast<const TLinkItem *>(item)) {
        TCustomPropEditScope editing;
        link->Parent = li->MasterTable;
        link->Child = li->ChildTable;
        link->KeyFields = li->MasterKeyFields;
        link->RefFields = li->MasterFields;
        link->DelAction = li->DeleteAction;
        link->Custom->SetText(li->Custom->Text());
    }
    return link;
}

// ------------------------------------------------------ TTempTablePropsList

TTempTablePropsList::TTempTablePropsList(TDBAccess *access) : Access(access), Tables(new TTablePropsList) {}

TTempTablePropsList::~TTempTablePropsList() { delete Tables; }

void TTempTablePropsList::Put(const QString &name, TTableProps *props)
{
    if (props) {
        Access->ReplaceTableProps(Tables, props);
        return;
    }
    if (TTableProps *old = Tables->FindTable(name)) {
        // Open caches are turned away from the old description before it is detached and freed. An
        // unknown name changes nothing.
        Access->RepointOpenCaches(old, nullptr);
        Tables->Detach(old);
        delete old;
    }
}

// --------------------------------------------- TReportTempTablePropsStorage

TReportTempTablePropsStorage::TReportTempTablePropsStorage(TDBAccess *access)
    : Access(access), reports_(new TIdxStringList(true))
{
}

TReportTempTablePropsStorage::~TReportTempTablePropsStorage() { delete reports_; }

TTempTablePropsList *TReportTempTablePropsStorage::Find(const QString &report) const
{
    const int i = reports_->IndexOf(report);
    return i < 0 ? nullptr : static_cast<TTempTablePropsList *>(reports_->GetObject(i));
}

TTempTablePropsList *TReportTempTablePropsStorage::FindOrCreate(const QString &report)
{
    if (TTempTablePropsList *list = Find(report))
        return list;
    auto *list = new TTempTablePropsList(Access);
    reports_->AddObject(report, list);
    return list;
}

// ------------------------------------------------------------- TDBAccess

TTableProps *TDBAccess::FindTempTableProps(const QString &report, const QString &table) const
{
    const TTempTablePropsList *list = TempTableStorage ? TempTableStorage->Find(report) : nullptr;
    return list ? list->Find(table) : nullptr;
}

void TDBAccess::SetTempTableProps(const QString &report, const QString &table, TTableProps *props)
{
    // Only storing creates the report's list; removing from a report without one does nothing.
    TTempTablePropsList *list = props ? TempTableStorage->FindOrCreate(report) : TempTableStorage->Find(report);
    if (list)
        list->Put(table, props);
}
