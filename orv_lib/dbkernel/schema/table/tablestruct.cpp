/*
 * Holds an editable description of a database table (fields, indexes, links, trigger text and
 * options), turns its columns into SQL type text, and loads or saves it through the component
 * stream. A TTableStruct owns three sections, and each section creates and owns its items, so
 * copying goes from the struct to the sections to the items by content and never by sharing
 * pointers. Server-dependent work reaches the database through GetAccess, which takes the struct's
 * own access or the one of its TDBVersion. The constructors of both components register the stream
 * classes, so the property tables exist before an instance is read or written.
 */
#include "orv_lib/dbkernel/schema/table/tablestruct.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/compstreamprops.h"

// Indexed by the numeric TDataType value, in the same order as dataTypeIdents below: entry 11 is
// "Logical" here and dtBoolean there. A new data type needs an entry at the same position in both
// lists.
const char *const DataTypeNames[20] = {"",        "Integer",  "Autoinc",  "String", "DateTime",
                                       "Date",    "Time",     "Money",    "Numeric", "Memo",
                                       "Blob",    "Logical",  "Graphic",  "Cours",  "Taux",
                                       "String international", "Duration minutes", "Bit",
                                       "Memo international",   "Formatted Memo"};

namespace tablestruct_cpp {

// Declared noreturn because the Assign methods dereference their cast pointer right after the null
// test that leads here.
[[noreturn]] void cannotAssign(const TObject &source, const QString &target)
{
    throw EConvertError(Format("Cannot assign a %s to a %s", source.ClassName(), target));
}

// Assigns lines only when the text differs, inside an update of the target.
void assignLines(TStrings *target, const TStrings &lines)
{
    // The identity test also covers a list assigned to itself. Skipping equal text means the
    // target gets no update cycle when nothing would change.
    if (target == &lines || target->Text() == lines.Text())
        return;
    target->BeginUpdate();
    target->Assign(lines);
    target->EndUpdate();
}

} // namespace tablestruct_cpp

// ------------------------------------------------------------------ items

TStructItem::TStructItem(TStructSection *collection) : Custom(new TStringList), collection_(collection) {}

// The item owns its Custom list for life. Copying therefore goes through SetCustom, which copies
// the lines; copying the pointer would end in two deletes of one list.
TStructItem::~TStructItem() { delete Custom; }

// An item without a section reports -1, an index that TStructSection::Items rejects.
int TStructItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TStructItem::SetCustom(const TStrings &lines) { tablestruct_cpp::assignLines(Custom, lines); }

// Copies what all item kinds share. The item stays in its own section, because collection_ is not
// taken from the source, and that section, if there is one, sees the changes as a single update.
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

// The base version accepts any item kind, since it copies only the shared part. The overrides for
// fields, indexes and links insist on a source of their own kind.
void TStructItem::Assign(const TStructItem &source) { assignBase(source); }

void TFieldItem::Assign(const TStructItem &source)
{
    // The kind is checked before anything is copied, so a refused source leaves this item as it
    // was.
    const auto *f = dynamic_cast<const TFieldItem *>(&source);
    if (!f)
        tablestruct_cpp::cannotAssign(source, ClassName());
    assignBase(source);
    // Assigns only the TFieldItemProps part of the object. A plain assignment of the whole item
    // would also overwrite the section pointer and the owned Custom list. A property added to
    // TFieldItemProps is copied here without further code.
    static_cast<TFieldItemProps &>(*this) = *f;
}

void TIndexItem::Assign(const TStructItem &source)
{
    const auto *i = dynamic_cast<const TIndexItem *>(&source);
    if (!i)
        tablestruct_cpp::cannotAssign(source, ClassName());
    assignBase(source);
    // As with fields, only the props part is assigned, after assignBase has handled the shared
    // members.
    static_cast<TIndexItemProps &>(*this) = *i;
}

void TLinkItem::Assign(const TStructItem &source)
{
    const auto *l = dynamic_cast<const TLinkItem *>(&source);
    if (!l)
        tablestruct_cpp::cannotAssign(source, ClassName());
    // The shared members go first through assignBase; the link's own values follow as one props
    // assignment.
    assignBase(source);
    static_cast<TLinkItemProps &>(*this) = *l;
}

// -------------------------------------------------------------- sections

TStructSection::TStructSection(TTableStruct *owner, TItemFactory factory) : owner_(owner), factory_(std::move(factory))
{
}

// The section owns its items, so pointers obtained from Items, FindField or FindLink end with it.
TStructSection::~TStructSection() { Clear(); }

// Valid indexes run from 0 to Count() - 1. Anything else raises EListError, so callers never get a
// null pointer for a bad index.
TStructItem *TStructSection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", index));
    return items_.at(index);
}

// The factory given to the constructor decides the concrete item class and receives this section
// as the item's collection. The section keeps ownership; the returned pointer is only for filling
// the item in.
TStructItem *TStructSection::AddItem()
{
    TStructItem *item = factory_(this);
    items_.append(item);
    return item;
}

void TStructSection::Delete(int index)
{
    // Fetching through Items checks the index first, so a bad one raises before the list is
    // touched. The item leaves the list before it is deleted, and the list never holds a dead
    // pointer.
    TStructItem *item = Items(index);
    items_.removeAt(index);
    delete item;
}

void TStructSection::Clear()
{
    // The pointers are moved to a local list and the section is emptied before any item is
    // destroyed. Code reached from an item's destructor then finds an empty section instead of
    // partly deleted items.
    const QList<TStructItem *> items = items_;
    items_.clear();
    qDeleteAll(items);
}

void TStructSection::Assign(const TStructSection &source)
{
    // Needed for correctness and not just speed: Clear would destroy the very items about to be
    // copied.
    if (&source == this)
        return;
    BeginUpdate();
    {
        // Keeps BeginUpdate and EndUpdate paired even when an item's Assign raises, as it does for
        // a source of another kind.
        const auto cleanUp = OnScopeExit([&] { EndUpdate(); });
        Clear();
        // New items come from this section's factory and are filled by content, in source order.
        // If one raises, the former items are already gone and the section holds those added so
        // far.
        for (const TStructItem *item : source.items_)
            AddItem()->Assign(*item);
    }
}

// Names are compared without regard to case, and the first match wins when there are duplicates.
// The result is null when no field has the name, so callers must test it; the item still belongs
// to the section.
TFieldItem *TFieldSection::FindField(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return GetItem(i);
    return nullptr;
}

// A link is identified by master table and master fields together, as one table may refer to the
// same master more than once. The field list is compared as a single text apart from case, so the
// same fields in another order do not match.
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

TDBVersion::TDBVersion(QObject *owner) : TComponent(owner) { RegisterTableStructStreamClasses(); }

// FreeNotification asks the component to report its destruction, on which Notification resets the
// pointer. Setting null just detaches.
void TDBVersion::SetDataBase(TComponent *value)
{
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

// The one place that turns a missing access into an error naming this component. The server type
// and transaction calls go through it, so they raise a kernel error instead of using a null
// pointer.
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

// Each output is optional. A null status control or log list simply silences SetStatusText or
// AddLogLine, which test the pointer on each call.
void TDBVersion::SetOutputs(QObject *progressBar, QObject *statusControl, TStrings *logLines)
{
    ProgressBar = progressBar;
    StatusControl = statusControl;
    LogLines = logLines;
}

void TDBVersion::SetStatusText(const QString &text)
{
    // Setting the property by name lets any QObject with a "text" property serve as the status
    // control, with no dependency on a widget class.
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
    // The base class handles the message first; only removals matter to the code below.
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Both pointers are compared with the component being removed. A late message from a component
    // that has since been replaced matches neither and changes nothing.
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
    // Makes the property tables available before this object can be streamed; repeated calls
    // return at once.
    RegisterTableStructStreamClasses();
}

// Frees what the struct owns. The sections take their items with them, and deleting engine_ is
// harmless if it was never created. The version and OwnAccess are not deleted here.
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
    delete engine_;
}

void TTableStruct::SetDBVersion(TDBVersion *value)
{
    // Setting the same version again returns early, which avoids a second notification request.
    if (dbVersion_ == value)
        return;
    dbVersion_ = value;
    if (value)
        FreeNotification(value);
}

void TTableStruct::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Clears the reference when the version dies before the struct. GetAccess then falls back to
    // its error instead of following a dead pointer.
    if (operation == opRemove && dbVersion_ && component == static_cast<TComponent *>(dbVersion_))
        dbVersion_ = nullptr;
}

void TTableStruct::SetCustom(const TStrings &lines) { tablestruct_cpp::assignLines(Custom, lines); }

void TTableStruct::SetTriggerPart(TStringList *part, const TStrings &lines) { tablestruct_cpp::assignLines(part, lines); }

// Copies the description but not the connection: the target keeps its own DBVersion and OwnAccess,
// so the copy can be used against another database. A new descriptive member must be added here by
// hand.
void TTableStruct::Assign(const TTableStruct &source)
{
    // Guards the struct as a whole; the sections and line lists have their own tests for
    // self-assignment.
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
    // The change marks are taken over as the source holds them. They are not worked out from
    // differences between the old and new trigger text, because SetTriggerPart copies text without
    // touching them.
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

// Empties the description in place; the lists and sections remain the same objects, so references
// to them stay valid. System, FillNewBooleans, UpgradeAction, OwnerName, Synchronization and
// SynchronizeObjects keep their values, as does the connection. Code that reuses a struct must set
// those itself.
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

TDBAccess *TTableStruct::GetAccess() const
{
    // OwnAccess takes precedence over the version's access. With neither available the call
    // raises, so callers can use the result without a null test.
    if (OwnAccess)
        return OwnAccess;
    if (dbVersion_ && dbVersion_->Access())
        return dbVersion_->Access();
    RaiseDBKernelError(Format("TTableStruct %s: not assigned DBAccess.", Name()));
}

int TTableStruct::GetServerType() const { return GetAccess()->GetServerType(); }

// Returns the field list of the first index marked idxPrimary, as written in the description. An
// empty string means that no primary index is described.
QString TTableStruct::GetKeyFields() const
{
    for (int i = 0; i < Indexes->Count(); ++i)
        if (Indexes->GetItem(i)->Options.Contains(idxPrimary))
            return Indexes->GetItem(i)->IndexFields;
    return QString();
}

// Resets sizes that have no meaning for the type. A dtInteger with Size 4 ends with 0, a dtString
// with Size 30 and Precision 2 keeps 30 and gets Precision 0, and a dtNumeric 12,2 stays
// unchanged.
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

// Builds one column definition: name, server-specific type, then nullability. On SQL Server a
// required dtNumeric field with Size 12 and Precision 2 gives the name followed by "NUMERIC(12,2)
// NOT  NULL"; the doubled blank comes from joining " NOT " and " NULL ".
QString TTableStruct::GetFieldSQL(const TFieldItem *field, bool forVariable) const
{
    const int server = GetServerType();
    // Server type 1 selects the SQL Server spellings and 2 the Oracle ones. Many cases test only
    // ora, so their other branch is the SQL Server text.
    const bool ms = server == 1, ora = server == 2;
    QString type;
    switch (field->DataType) {
    case dtInteger:
    case dtDurationMinutes:
        type = QStringLiteral("INT");
        break;
    case dtAutoinc:
        // On SQL Server a column of a real table becomes an identity only if the field's Custom
        // lines contain Identity=1. For a table variable it is an identity regardless. On Oracle
        // the type is plain INT.
        type = ms && (forVariable || field->Custom->Values(QStringLiteral("Identity")) == QLatin1String("1"))
                   ? QStringLiteral("INT IDENTITY(1, 1)")
                   : QStringLiteral("INT");
        break;
    case dtString:
        type = Format(ora ? "VARCHAR2(%d) " : "VARCHAR(%d) ", field->Size);
        break;
    case dtLangString:
        // The column is as wide as LangFieldStorageSize says for the described size, so Size
        // itself is not the width in the database.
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
        // UseBooleanChar matters only on SQL Server, where it chooses VARCHAR(1) over BIT. Oracle
        // uses a one-character column either way.
        type = ora ? QStringLiteral("VARCHAR2(1)") : UseBooleanChar ? QStringLiteral("VARCHAR(1)") : QStringLiteral("BIT");
        break;
    case dtCours:
        type = QStringLiteral("NUMERIC(20,6)");
        break;
    case dtTaux:
        // Nine digits with six decimals leave three before the point, so the largest value is
        // 999.999999. The dtCours type above has fourteen.
        type = QStringLiteral("NUMERIC(9,6)");
        break;
    case dtBit:
        // Has a type on SQL Server only; elsewhere the type text stays empty, as it also does for
        // dtFmtMemo below.
        type = ms ? QStringLiteral("BIT") : QString();
        break;
    case dtFmtMemo:
        type = ms ? QStringLiteral("TEXT") : QString();
        break;
    case dtUnknown:
        break;
    }
    // Undoes the SQL Server text that the cases produce for an unknown server. With server type 3,
    // dtMoney first yields MONEY and is then cleared here.
    if (!ms && !ora)
        type.clear();
    QString s = QLatin1Char(' ') + SqlName(field->FieldName) + QLatin1Char(' ') + type;
    // NULL is written out even for optional fields, so nullability does not depend on the server's
    // default.
    if (field->Options.Contains(foRequired))
        s += QStringLiteral(" NOT ");
    s += QStringLiteral(" NULL ");
    return s;
}

// Puts the columns in section order, one per line, with the comma at the line end and no comma
// after the last. Without fields the result is a single blank.
QString TTableStruct::GetColumnListSQL(bool forVariable) const
{
    QStringList columns;
    for (int i = 0; i < Fields->Count(); ++i)
        columns << GetFieldSQL(Fields->GetItem(i), forVariable);
    return QLatin1Char(' ') + columns.join(QStringLiteral(",\r\n "));
}

// Produces a T-SQL table variable declaration with the description's table name as the variable's
// name. Passing true makes dtAutoinc columns identities without the Custom entry.
QString TTableStruct::GetTableVariableSQL() const
{
    return QStringLiteral("declare ") + SqlName(GetTableName()) + QStringLiteral(" table(\r\n") + GetColumnListSQL(true) +
           QStringLiteral("\r\n)");
}

// ------------------------------------------------------ component stream

namespace tablestruct_cpp {

// In this list and the ones that follow, a name's position stands for the enum value, so the order
// must match the enum declaration and new names belong where their value is. The names themselves
// are written to streams, so renaming one affects descriptions already saved. Static storage lets
// the property handlers keep references to the lists.
const QStringList &upgradeActionNames()
{
    static const QStringList n{"uaCreate", "uaAlter", "uaDrop"};
    return n;
}
const QStringList &fieldOptionNames()
{
    static const QStringList n{"foRequired", "foHidden"};
    return n;
}
const QStringList &indexOptionNames()
{
    static const QStringList n{"idxPrimary", "idxUnique", "idxClastered"};
    return n;
}
const QStringList &dropTriggerNames()
{
    static const QStringList n{"dtInsert", "dtUpdate", "dtDelete"};
    return n;
}
const QStringList &traceLogActionNames()
{
    static const QStringList n{"tlaDefault", "tlaEnable", "tlaDisable"};
    return n;
}
const QStringList &flagActionNames()
{
    static const QStringList n{"faNone", "faEnable", "faDisable"};
    return n;
}
const QStringList &syncModeNames()
{
    static const QStringList n{"osmFull", "osmPartial", "osmMustExists"};
    return n;
}
const QStringList &syncObjectNames()
{
    static const QStringList n{"oskFields", "oskIndexes", "oskInsertTrigger", "oskUpdateTrigger", "oskDeleteTrigger"};
    return n;
}
const QStringList &dataTypeIdents()
{
    static const QStringList n{"dtUnknown", "dtInteger", "dtAutoinc", "dtString", "dtDateTime", "dtDate", "dtTime",
                               "dtMoney", "dtNumeric", "dtMemo", "dtBlob", "dtBoolean", "dtGraphic", "dtCours",
                               "dtTaux", "dtLangString", "dtDurationMinutes", "dtBit", "dtLangMemo", "dtFmtMemo"};
    return n;
}
const QStringList &deleteActionNames()
{
    static const QStringList n{"daNone", "daCascade", "daRestrict", "daSetNull", "daNoDelete"};
    return n;
}
const QStringList &linkKindNames()
{
    static const QStringList n{"tlkReference", "tlkParent", "tlkBase", "tlkJoin"};
    return n;
}

int identIndex(const QStringList &names, const QString &id) { return StreamIdentIndex(names, id); }

template <class T> using Get = TStreamGetter<T>;
template <class T> using Put = TStreamSetter<T>;

// A getter fills the value and returns whether the property is to be stored; a setter applies a
// value that was read. The helpers below differ only in how they build this pair.
template <class T> TStreamPropInfo property(const QString &name, Get<T> get, Put<T> set)
{
    return StreamProperty<T>(name, get, set);
}

// Read and dropped (handlers, references bound elsewhere).
template <class T> TStreamPropInfo skipped(const QString &name)
{
    return property<T>(name, nullptr, [](T *, const TStreamValue &) {});
}

template <class T> TStreamPropInfo text(const QString &name, QString T::*m) { return StreamTextField<T>(name, m); }

// storeAlways: a property without a declared default.
template <class T> TStreamPropInfo boolean(const QString &name, bool T::*m, bool storeAlways, bool def = false)
{
    return StreamBoolField<T>(name, m, storeAlways, def);
}

template <class T> TStreamPropInfo integer(const QString &name, int T::*m, bool storeAlways, int def = 0)
{
    return StreamIntField<T>(name, m, storeAlways, def);
}

template <class T, class E>
TStreamPropInfo enumeration(const QString &name, E T::*m, const QStringList &names, bool storeAlways, E def = E(0))
{
    return StreamEnumField<T, E>(name, m, names, storeAlways, def);
}

// Streams a set as the names of its members, in the order of the names list. The handlers capture
// that list by reference, so it must outlive the registration, which the static lists above do.
template <class T, class E>
TStreamPropInfo enumSet(const QString &name, TEnumSet<E> T::*m, const QStringList &names, bool storeAlways)
{
    return property<T>(
        name,
        [m, &names, storeAlways](const T *o, TStreamValue &v) {
            v = TStreamValue();
            v.Type = vaSet;
            for (int i = 0; i < names.size(); ++i)
                if ((o->*m).Contains(E(i)))
                    v.Set << names[i];
            // An empty set is left out unless storeAlways is given.
            return storeAlways || !(o->*m).IsEmpty();
        },
        [m, &names](T *o, const TStreamValue &v) {
            if (v.Type != vaSet)
                throw EReadError(QStringLiteral("Invalid property value"));
            // The new set is built aside and assigned only after every name has been converted, so
            // the object's property changes in one step.
            TEnumSet<E> s;
            for (const QString &member : v.Set)
                s.Include(E(identIndex(names, member)));
            o->*m = s;
        });
}

// The property appears in the stream with the suffix, for example Custom.Strings, and is left out
// when the list is empty. Reading fills the existing list object, so its ownership does not
// change.
template <class T> TStreamPropInfo lines(const QString &name, TStringList *T::*m)
{
    return property<T>(
        name + QStringLiteral(".Strings"),
        [m](const T *o, TStreamValue &v) {
            v = TStreamValue::Strings((o->*m)->ToStringList());
            return (o->*m)->Count() > 0;
        },
        [m](T *o, const TStreamValue &v) { (o->*m)->Assign(v.AsStrings()); });
}

using TSectionOf = TStructSection *(*)(const TTableStruct *);

// Streams a section as a collection of items, each described by the property table registered for
// itemClass. That name must fit the class made by the section's factory, because reading applies
// those properties to whatever AddItem returns.
TStreamPropInfo section(const QString &name, TSectionOf m, const QString &itemClass)
{
    return property<TTableStruct>(
        name,
        [m, itemClass](const TTableStruct *o, TStreamValue &v) {
            const TStructSection *s = m(o);
            QList<TStreamCollectionItem> items;
            for (int i = 0; i < s->Count(); ++i) {
                TStreamCollectionItem it;
                it.Properties = StreamProperties(s->Items(i), itemClass);
                items.append(it);
            }
            v = TStreamValue::Collection(items);
            // The collection is stored even when empty, so a saved description states that a
            // section has no items.
            return true;
        },
        [m, itemClass](TTableStruct *o, const TStreamValue &v) {
            if (v.Type != vaCollection)
                throw EReadError(QStringLiteral("Invalid property value"));
            TStructSection *s = m(o);
            // Reading replaces the section: items present before are dropped instead of being
            // merged with those from the stream.
            s->Clear();
            for (const TStreamCollectionItem &it : v.Items)
                ApplyStreamProperties(s->AddItem(), itemClass, it.Properties);
        });
}

void registerAll()
{
    // The shared ancestor contributes UpgradeAction to the three item classes through their
    // ParentClass. It has no Create function, nor have they, because items are made by a section's
    // AddItem.
    TStreamClassInfo item;
    item.ClassName = QStringLiteral("TStructItem");
    item.Properties = {enumeration<TStructItem, TUpgradeAction>("UpgradeAction", &TStructItem::UpgradeAction,
                                                                upgradeActionNames(), false, uaCreate)};
    TStreamClassRegistry::Register(item);

    TStreamClassInfo field;
    field.ClassName = QStringLiteral("TFieldItem");
    field.ParentClass = item.ClassName;
    // Custom and NewName live in TStructItem but are listed per class, since the classes differ:
    // fields stream both, indexes only NewName, and links only Custom.
    field.Properties = {
        lines<TStructItem>("Custom", &TStructItem::Custom),
        text<TStructItem>("NewName", &TStructItem::NewName),
        text<TFieldItem>("FieldName", &TFieldItem::FieldName),
        enumeration<TFieldItem, TDataType>("DataType", &TFieldItem::DataType, dataTypeIdents(), true),
        integer<TFieldItem>("Size", &TFieldItem::Size, false),
        integer<TFieldItem>("Precision", &TFieldItem::Precision, false),
        enumSet<TFieldItem, TFieldOption>("Options", &TFieldItem::Options, fieldOptionNames(), true),
        text<TFieldItem>("MetaType", &TFieldItem::MetaType),
        enumeration<TFieldItem, TObjectSynchronizationMode>("Synchronization", &TFieldItem::Synchronization,
                                                            syncModeNames(), false, osmFull),
    };
    TStreamClassRegistry::Register(field);

    TStreamClassInfo index;
    index.ClassName = QStringLiteral("TIndexItem");
    index.ParentClass = item.ClassName;
    index.Properties = {
        text<TIndexItem>("Name", &TIndexItem::Name),
        text<TStructItem>("NewName", &TStructItem::NewName),
        text<TIndexItem>("IndexFields", &TIndexItem::IndexFields),
        enumSet<TIndexItem, TIndexStructOption>("Options", &TIndexItem::Options, indexOptionNames(), true),
    };
    TStreamClassRegistry::Register(index);

    TStreamClassInfo link;
    link.ClassName = QStringLiteral("TLinkItem");
    link.ParentClass = item.ClassName;
    link.Properties = {
        lines<TStructItem>("Custom", &TStructItem::Custom),
        enumeration<TLinkItem, TDeleteAction>("DeleteAction", &TLinkItem::DeleteAction, deleteActionNames(), true),
        text<TLinkItem>("MasterTable", &TLinkItem::MasterTable),
        text<TLinkItem>("MasterFields", &TLinkItem::MasterFields),
        text<TLinkItem>("NewMasterFields", &TLinkItem::NewMasterFields),
        boolean<TLinkItem>("Required", &TLinkItem::Required, true),
        enumeration<TLinkItem, TTableLinkKind>("Kind", &TLinkItem::Kind, linkKindNames(), false, tlkReference),
    };
    TStreamClassRegistry::Register(link);

    TStreamClassInfo version;
    version.ClassName = QStringLiteral("TDBVersion");
    version.Create = [](QObject *owner) -> TComponent * { return new TDBVersion(owner); };
    version.Properties = {
        integer<TDBVersion>("Version", &TDBVersion::Version, true),
        text<TDBVersion>("ModuleName", &TDBVersion::ModuleName),
        property<TDBVersion>(
            "DataBase",
            [](const TDBVersion *o, TStreamValue &v) {
                v = TStreamValue::Ident(o->DataBase() ? o->DataBase()->Name() : QString());
                return o->DataBase() != nullptr;
            },
            [](TDBVersion *, const TStreamValue &) {}),
        skipped<TDBVersion>("BeforeExecute"),
        skipped<TDBVersion>("AfterExecute"),
        text<TDBVersion>("AlterVersions", &TDBVersion::AlterVersions),
        skipped<TDBVersion>("Access"),
    };
    TStreamClassRegistry::Register(version);

    // Only the persistent description is listed. OwnerName, FillNewBooleans, MirrorKeyFields,
    // IsView and the change marks are not streamed, so a loaded struct has whatever its
    // constructor gave them.
    TStreamClassInfo ts;
    ts.ClassName = QStringLiteral("TTableStruct");
    ts.Create = [](QObject *owner) -> TComponent * { return new TTableStruct(owner); };
    ts.Properties = {
        property<TTableStruct>(
            "DBVersion",
            [](const TTableStruct *o, TStreamValue &v) {
                v = TStreamValue::Ident(o->DBVersion() ? o->DBVersion()->Name() : QString());
                return o->DBVersion() != nullptr;
            },
            [](TTableStruct *o, const TStreamValue &v) {
                // The version is stored by name and looked up among the components of the same
                // owner. It must therefore already exist there when this property is read; a name
                // that is not found raises, while an empty name leaves the struct without a
                // version.
                const QString name = v.AsIdent();
                auto *found = qobject_cast<TDBVersion *>(FindOwnedComponent(o->Owner(), name));
                if (!found && !name.isEmpty())
                    throw EReadError(Format("Invalid property value: version %s not found", name));
                o->SetDBVersion(found);
            }),
        text<TTableStruct>("TableName", &TTableStruct::TableName),
        text<TTableStruct>("NewName", &TTableStruct::NewName),
        enumeration<TTableStruct, TUpgradeAction>("UpgradeAction", &TTableStruct::UpgradeAction, upgradeActionNames(),
                                                  true),
        section("Fields", [](const TTableStruct *o) -> TStructSection * { return o->Fields; },
                QStringLiteral("TFieldItem")),
        section("Indexes", [](const TTableStruct *o) -> TStructSection * { return o->Indexes; },
                QStringLiteral("TIndexItem")),
        section("Links", [](const TTableStruct *o) -> TStructSection * { return o->Links; },
                QStringLiteral("TLinkItem")),
        lines<TTableStruct>("Custom", &TTableStruct::Custom),
        lines<TTableStruct>("InsertHead", &TTableStruct::InsertHead),
        lines<TTableStruct>("InsertBody", &TTableStruct::InsertBody),
        lines<TTableStruct>("UpdateHead", &TTableStruct::UpdateHead),
        lines<TTableStruct>("UpdateBody", &TTableStruct::UpdateBody),
        lines<TTableStruct>("DeleteHead", &TTableStruct::DeleteHead),
        lines<TTableStruct>("DeleteBody", &TTableStruct::DeleteBody),
        boolean<TTableStruct>("System", &TTableStruct::System, true),
        skipped<TTableStruct>("BeforeExecute"),
        skipped<TTableStruct>("AfterExecute"),
        text<TTableStruct>("FieldsOrder", &TTableStruct::FieldsOrder),
        enumSet<TTableStruct, TDropTriggerOption>("DropTriggers", &TTableStruct::DropTriggers, dropTriggerNames(), true),
        boolean<TTableStruct>("Replication", &TTableStruct::Replication, true),
        enumeration<TTableStruct, TTraceLogAction>("TraceLogAction", &TTableStruct::TraceLogAction,
                                                   traceLogActionNames(), false, tlaDefault),
        enumeration<TTableStruct, TFlagAction>("AuxFlagAction", &TTableStruct::AuxFlagAction, flagActionNames(), false,
                                               faNone),
        enumeration<TTableStruct, TObjectSynchronizationMode>("Synchronization", &TTableStruct::Synchronization,
                                                              syncModeNames(), false, osmFull),
        enumSet<TTableStruct, TTableSyncObjectKind>("SynchronizeObjects", &TTableStruct::SynchronizeObjects,
                                                    syncObjectNames(), false),
    };
    TStreamClassRegistry::Register(ts);
}

} // namespace tablestruct_cpp

void RegisterTableStructStreamClasses()
{
    static bool done = false;
    if (!done) {
        // Set before the registration runs, so a nested call returns instead of registering the
        // classes again.
        done = true;
        tablestruct_cpp::registerAll();
    }
}

