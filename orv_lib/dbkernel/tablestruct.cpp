/*
 * Keeps table descriptions in memory, copies them and renders their columns as SQL text. A
 * TTableStruct owns three sections (fields, indexes, links) and its trigger-part line lists; a
 * section makes its items through a factory and deletes them itself. Copying runs from the table
 * down to the sections and then to the items, where each item kind checks that the source is of
 * its own kind. The SQL dialect comes from the server type of the access, which is looked up at
 * the time of the call, so an access has to be reachable before column text is asked for. Versions
 * and accesses are referenced, not owned, and the Notification methods drop the references when
 * the component goes away.
 */
#include "orv_lib/dbkernel/tablestruct.h"

#include "orv_lib/dbkernel/dbaccess.h"
#include "orv_lib/dbkernel/krnutils.h"

// The size is fixed at 20, so a name removed from the list leaves a null pointer at the end
// instead of a compile error, and a name inserted in the middle shifts the index of those after
// it.
const char *const DataTypeNames[20] = {"",        "Integer",  "Autoinc",  "String", "DateTime",
                                       "Date",    "Time",     "Money",    "Numeric", "Memo",
                                       "Blob",    "Logical",  "Graphic",  "Cours",  "Taux",
                                       "String international", "Duration minutes", "Bit",
                                       "Memo international",   "Formatted Memo"};

namespace tablestruct_cpp {

// Being noreturn lets the Assign methods use their cast pointer right after the null test, without
// an else branch.
[[noreturn]] void cannotAssign(const TObject &source, const QString &target)
{
    throw EConvertError(Format("Cannot assign a %s to a %s", source.ClassName(), target));
}

// Assigns lines only when the text differs, inside an update of the target.
void assignLines(TStrings *target, const TStrings &lines)
{
    // Equal text leaves the target untouched, so an assignment that changes nothing runs no
    // BeginUpdate/EndUpdate pair.
    if (target == &lines || target->Text() == lines.Text())
        return;
    target->BeginUpdate();
    target->Assign(lines);
    target->EndUpdate();
}

} // namespace tablestruct_cpp

// ------------------------------------------------------------------ items

TStructItem::TStructItem(TStructSection *collection) : Custom(new TStringList), collection_(collection) {}

// Frees the item's own lines but does not take the item out of its section; the section's Delete
// and Clear drop the pointer before they delete the item.
TStructItem::~TStructItem() { delete Custom; }

// Looked up in the section on each call, not stored, so removing an earlier item cannot leave a
// stale position. An item without a section answers -1.
int TStructItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TStructItem::SetCustom(const TStrings &lines) { tablestruct_cpp::assignLines(Custom, lines); }

// Copies the part that all item kinds share. The section pointer is not copied: the target stays
// in its own section, whose update bracket groups the changes made here.
void TStructItem::assignBase(const TStructItem &source)
{
    if (collection_)
        collection_->BeginUpdate();
    NewName = source.NewName;
    UpgradeAction = source.UpgradeAction;
    SetCustom(*source.Custom);
    if (collection_)
        collection_->EndUpdate();
}

void TStructItem::Assign(const TStructItem &source) { assignBase(source); }

void TFieldItem::Assign(const TStructItem &source)
{
    // The cast comes before assignBase, so a source of another kind throws while this item is
    // still unchanged.
    const auto *f = dynamic_cast<const TFieldItem *>(&source);
    if (!f)
        tablestruct_cpp::cannotAssign(source, ClassName());
    assignBase(source);
    DataType = f->DataType;
    Options = f->Options;
    FieldName = f->FieldName;
    Size = f->Size;
    Precision = f->Precision;
    MetaType = f->MetaType;
    Synchronization = f->Synchronization;
    MetaOnly = f->MetaOnly;
}

void TIndexItem::Assign(const TStructItem &source)
{
    // Same order as for fields: the kind is checked first, then the shared part and the index's
    // own members are copied.
    const auto *i = dynamic_cast<const TIndexItem *>(&source);
    if (!i)
        tablestruct_cpp::cannotAssign(source, ClassName());
    assignBase(source);
    Name = i->Name;
    Options = i->Options;
    IndexFields = i->IndexFields;
}

void TLinkItem::Assign(const TStructItem &source)
{
    const auto *l = dynamic_cast<const TLinkItem *>(&source);
    if (!l)
        tablestruct_cpp::cannotAssign(source, ClassName());
    assignBase(source);
    DeleteAction = l->DeleteAction;
    MasterTable = l->MasterTable;
    MasterFields = l->MasterFields;
    Required = l->Required;
    MasterKeyFields = l->MasterKeyFields;
    Kind = l->Kind;
}

// -------------------------------------------------------------- sections

TStructSection::TStructSection(TTableStruct *owner, TItemFactory factory) : owner_(owner), factory_(std::move(factory))
{
}

TStructSection::~TStructSection() { Clear(); }

TStructItem *TStructSection::Items(int index) const
{
    // Delete relies on this check: a bad index throws EListError there before anything is removed.
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    return items_.at(index);
}

// The factory receives the section so that the new item knows where it belongs. The section owns
// the result; the caller fills it in but must not delete it.
TStructItem *TStructSection::AddItem()
{
    TStructItem *item = factory_(this);
    items_.append(item);
    return item;
}

void TStructSection::Delete(int index)
{
    TStructItem *item = Items(index);
    items_.removeAt(index);
    delete item;
}

void TStructSection::Clear()
{
    // The list is emptied before the items are deleted, so code that looks at the section while an
    // item is being destroyed finds no dangling pointers. The copy is cheap because QList shares
    // its data.
    const QList<TStructItem *> items = items_;
    items_.clear();
    qDeleteAll(items);
}

// Replaces the items by new ones, so pointers to the earlier items are invalid afterwards.
// Assigning a section to itself must return early, since Clear would otherwise delete the source.
void TStructSection::Assign(const TStructSection &source)
{
    if (&source == this)
        return;
    BeginUpdate();
    // The catch only keeps BeginUpdate and EndUpdate paired. The earlier contents are not
    // restored: after a throw the section holds what had been added so far.
    try {
        Clear();
        for (const TStructItem *item : source.items_)
            AddItem()->Assign(*item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Compares FieldName without regard to case and ignores NewName. With duplicates the first in
// section order wins; nullptr means there is none.
TFieldItem *TFieldSection::FindField(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return GetItem(i);
    return nullptr;
}

// Both parts must match, and the master fields are compared as one string: the same fields listed
// in another order count as a different link.
TLinkItem *TLinkSection::FindLink(const QString &masterTable, const QString &masterFields) const
{
    for (int i = 0; i < Count(); ++i) {
        TLinkItem *l = GetItem(i);
        if (l->MasterTable.compare(masterTable, Qt::CaseInsensitive) == 0 &&
            l->MasterFields.compare(masterFields, Qt::CaseInsensitive) == 0)
            return l;
    }
    return nullptr;
}

// ------------------------------------------------------------- TDBVersion

void TDBVersion::SetDataBase(TComponent *value)
{
    // Returning early for the same component avoids registering for its notification again. A
    // component replaced earlier may still send its notice, which does no harm because
    // Notification compares with the current pointer.
    if (database_ == value)
        return;
    database_ = value;
    if (value)
        FreeNotification(value);
}

void TDBVersion::SetAccess(TDBAccess *value)
{
    if (access_ == value)
        return;
    access_ = value;
    if (value)
        FreeNotification(value);
}

// Turns a missing access into a kernel error naming this version, so the forwarding calls below
// need no test of their own.
TDBAccess *TDBVersion::checkedAccess() const
{
    if (!access_)
        RaiseDBKernelError(Format("DBVersion %s: not assigned DBAccess.", Name()));
    return access_;
}

int TDBVersion::GetServerType() const { return checkedAccess()->GetServerType(); }
void TDBVersion::StartTransaction() { checkedAccess()->StartTransaction(); }
void TDBVersion::Commit() { checkedAccess()->Commit(); }
// The access's rollback also empties its key pool.
void TDBVersion::Rollback() { checkedAccess()->Rollback(); }

void TDBVersion::SetOutputs(QObject *progressBar, QObject *statusControl, TStrings *logLines)
{
    ProgressBar = progressBar;
    StatusControl = statusControl;
    LogLines = logLines;
}

// Goes through the Qt property "text", so the control can be of any QObject class. On an object
// that declares no such property, setProperty merely stores a dynamic one and nothing is
// displayed.
void TDBVersion::SetStatusText(const QString &text)
{
    if (StatusControl)
        StatusControl->setProperty("text", text);
}

void TDBVersion::AddLogLine(const QString &text)
{
    if (LogLines)
        LogLines->Add(text);
}

void TDBVersion::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The two tests are independent, so a component that serves in both roles is cleared from
    // both.
    if (component == database_)
        database_ = nullptr;
    if (access_ && component == static_cast<TComponent *>(access_))
        access_ = nullptr;
}

// ----------------------------------------------------------- TTableStruct

TTableStruct::TTableStruct(QObject *owner)
    : TComponent(owner), Fields(new TFieldSection(this)), Indexes(new TIndexSection(this)),
      Links(new TLinkSection(this)), Custom(new TStringList), InsertHead(new TStringList),
      InsertBody(new TStringList), UpdateHead(new TStringList), UpdateBody(new TStringList),
      DeleteHead(new TStringList), DeleteBody(new TStringList), WorkLines(new TStringList)
{
}

// Deletes the sections and line lists made in the constructor; the version and OwnAccess are left
// alone.
TTableStruct::~TTableStruct()
{
    delete Fields;
    delete Indexes;
    delete Links;
    delete Custom;
    delete InsertHead;
    delete InsertBody;
    delete UpdateHead;
    delete UpdateBody;
    delete DeleteHead;
    delete DeleteBody;
    delete WorkLines;
}

void TTableStruct::SetDBVersion(TDBVersion *value)
{
    if (dbVersion_ == value)
        return;
    dbVersion_ = value;
    if (value)
        FreeNotification(value);
}

void TTableStruct::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && dbVersion_ && component == static_cast<TComponent *>(dbVersion_))
        dbVersion_ = nullptr;
}

void TTableStruct::SetCustom(const TStrings &lines) { tablestruct_cpp::assignLines(Custom, lines); }

// Leaves ChangedTriggerParts as it is, so a caller that wants the change recorded there has to set
// it separately.
void TTableStruct::SetTriggerPart(TStringList *part, const TStrings &lines) { tablestruct_cpp::assignLines(part, lines); }

// Copies the description but not the connection: the version, OwnAccess and WorkLines of the
// target stay as they were, so the copy can generate SQL for a different server than the source.
void TTableStruct::Assign(const TTableStruct &source)
{
    if (&source == this)
        return;
    SetCustom(*source.Custom);
    SetTriggerPart(InsertHead, *source.InsertHead);
    SetTriggerPart(InsertBody, *source.InsertBody);
    SetTriggerPart(UpdateHead, *source.UpdateHead);
    SetTriggerPart(UpdateBody, *source.UpdateBody);
    SetTriggerPart(DeleteHead, *source.DeleteHead);
    SetTriggerPart(DeleteBody, *source.DeleteBody);
    TableName = source.GetTableName();
    NewName = source.NewName;
    System = source.System;
    FillNewBooleans = source.FillNewBooleans;
    UpgradeAction = source.UpgradeAction;
    Fields->Assign(*source.Fields);
    Indexes->Assign(*source.Indexes);
    Links->Assign(*source.Links);
    FieldsOrder = source.FieldsOrder;
    OwnerName = source.OwnerName;
    ChangedTriggerParts = source.ChangedTriggerParts;
    CustomChanged = source.CustomChanged;
    ReplicationChange = source.ReplicationChange;
    Replication = source.Replication;
    DropTriggers = source.DropTriggers;
    TraceLogAction = source.TraceLogAction;
    AuxFlagAction = source.AuxFlagAction;
    Synchronization = source.Synchronization;
    SynchronizeObjects = source.SynchronizeObjects;
    MirrorKeyFields = source.MirrorKeyFields;
}

// Empties the description for reuse while keeping its version and access. The items are deleted,
// so pointers to them must not be kept across this call.
void TTableStruct::Clear()
{
    Custom->Clear();
    Fields->Clear();
    Indexes->Clear();
    Links->Clear();
    for (TStringList *part : {InsertHead, InsertBody, UpdateHead, UpdateBody, DeleteHead, DeleteBody})
        part->Clear();
    ChangedTriggerParts = 0;
    TableName.clear();
    FieldsOrder.clear();
    NewName.clear();
    MirrorKeyFields.clear();
    CustomChanged = false;
    Replication = false;
    ReplicationChange = 0;
    TraceLogAction = tlaDefault;
    AuxFlagAction = faNone;
    DropTriggers = TDropTriggerOptions();
    IsView = false;
}

// OwnAccess takes precedence over the version's access; with neither, a kernel error naming the
// description is raised.
TDBAccess *TTableStruct::GetAccess() const
{
    if (OwnAccess)
        return OwnAccess;
    if (dbVersion_ && dbVersion_->Access())
        return dbVersion_->Access();
    RaiseDBKernelError(Format("TTableStruct %s: not assigned DBAccess.", Name()));
}

int TTableStruct::GetServerType() const { return GetAccess()->GetServerType(); }

// Returns the field list of the first index marked primary, exactly as stored there, or an empty
// string when no index is.
QString TTableStruct::GetKeyFields() const
{
    for (int i = 0; i < Indexes->Count(); ++i)
        if (Indexes->GetItem(i)->Options.Contains(idxPrimary))
            return Indexes->GetItem(i)->IndexFields;
    return QString();
}

// Zeroes sizes that the type does not use, so they cannot make two equal fields look different. A
// numeric field of 12,2 keeps both numbers, a string of 50 keeps its size but gets precision 0,
// and an integer ends with 0 and 0.
void TTableStruct::NormalizeSizes()
{
    for (int i = 0; i < Fields->Count(); ++i) {
        TFieldItem *f = Fields->GetItem(i);
        if (f->DataType != dtString && f->DataType != dtNumeric && f->DataType != dtLangString)
            f->Size = 0;
        if (f->DataType != dtNumeric)
            f->Precision = 0;
    }
}

// Builds one column as name, type and nullability. On SQL Server a required string field Code of
// size 10 gives " Code VARCHAR(10)  NOT  NULL "; the doubled blanks come from the pieces and mean
// nothing to the server.
QString TTableStruct::GetFieldSQL(const TFieldItem *field, bool forVariable) const
{
    const int server = GetServerType();
    const bool ms = server == 1, ora = server == 2;
    QString type;
    switch (field->DataType) {
    case dtInteger:
    case dtDurationMinutes:
        type = QStringLiteral("INT");
        break;
    case dtAutoinc:
        // A real SQL Server column becomes an identity only when the field's Custom lines say
        // Identity=1; for a table variable the identity is given regardless. Elsewhere it is a
        // plain INT.
        type = ms && (forVariable || field->Custom->Values(QStringLiteral("Identity")) == QLatin1String("1"))
                   ? QStringLiteral("INT IDENTITY(1, 1)")
                   : QStringLiteral("INT");
        break;
    case dtString:
        type = Format(ora ? "VARCHAR2(%d) " : "VARCHAR(%d) ", field->Size);
        break;
    case dtLangString:
        // Declared with the storage size computed from Size, not with Size itself.
        type = Format(ora ? "VARCHAR2(%d) " : "VARCHAR(%d) ", TDBAccess::LangFieldStorageSize(field->Size));
        break;
    case dtDateTime:
    case dtDate:
    case dtTime:
        type = ora ? QStringLiteral("DATE") : QStringLiteral("DATETIME");
        break;
    case dtMoney:
        type = ora ? QStringLiteral("NUMERIC(20,6)") : QStringLiteral("MONEY");
        break;
    case dtNumeric:
        type = Format("NUMERIC(%d,%d)", field->Size, field->Precision);
        break;
    case dtMemo:
    case dtLangMemo:
        type = ora ? QStringLiteral("CLOB") : QStringLiteral("TEXT");
        break;
    case dtBlob:
    case dtGraphic:
        type = ora ? QStringLiteral("BLOB") : QStringLiteral("IMAGE");
        break;
    case dtBoolean:
        // UseBooleanChar matters only outside Oracle, which gets a one-character column either
        // way.
        type = ora ? QStringLiteral("VARCHAR2(1)") : UseBooleanChar ? QStringLiteral("VARCHAR(1)") : QStringLiteral("BIT");
        break;
    case dtCours:
        type = QStringLiteral("NUMERIC(20,6)");
        break;
    case dtTaux:
        type = QStringLiteral("NUMERIC(9,6)");
        break;
    case dtBit:
        type = ms ? QStringLiteral("BIT") : QString();
        break;
    case dtFmtMemo:
        type = ms ? QStringLiteral("TEXT") : QString();
        break;
    case dtUnknown:
        break;
    }
    // Types are known for server types 1 and 2 only; for another server the column text keeps just
    // the name and nullability.
    if (!ms && !ora)
        type.clear();
    QString s = QLatin1Char(' ') + field->FieldName + QLatin1Char(' ') + type;
    if (field->Options.Contains(foRequired))
        s += QStringLiteral(" NOT ");
    s += QStringLiteral(" NULL ");
    return s;
}

// Columns follow the section order, joined by a comma and a line break, with no comma after the
// last. An empty section gives a single blank.
QString TTableStruct::GetColumnListSQL(bool forVariable) const
{
    QStringList columns;
    for (int i = 0; i < Fields->Count(); ++i)
        columns << GetFieldSQL(Fields->GetItem(i), forVariable);
    return QLatin1Char(' ') + columns.join(QStringLiteral(",\r\n "));
}

// Builds a T-SQL table variable declaration. T-SQL wants such a name to begin with "@", and this
// method adds none, so the table name must already carry it.
QString TTableStruct::GetTableVariableSQL() const
{
    return QStringLiteral("declare ") + GetTableName() + QStringLiteral(" table(\r\n") + GetColumnListSQL(true) +
           QStringLiteral("\r\n)");
}
