/*
 * Supplies the object plumbing that other units build on: coded exceptions, owning wrappers,
 * runtime class references, tables from name to object with their iterators, and helpers for
 * string lists and file names. The class maps write a class's address as hex text and use it as
 * the key of a TOrvTableClassList. A lookup goes through a strategy, which either wants the exact
 * key or turns the text back into a class and climbs its parents. The table remembers its last
 * successful lookup, so its changing methods drop that answer before they touch the rows.
 */
#include "orv_lib/common/core/orvobjects.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QHash>

// ---------------------------------------------------------------- exceptions

QString EOrvException::GetCodeText() const { return QString::number(Code); }

QString EOrvException::GetFullMessage() const
{
    // Code 0 means that no code was given. With code 5 and the message "Disk full" the result is
    // "<Code = 5>; Disk full".
    if (Code == 0)
        return Message();
    return QStringLiteral("<Code = ") + GetCodeText() + QStringLiteral(">; ") + Message();
}

namespace orvobjects_cpp {
// Only the address counts, not the value. A singleton pointer set to it is neither null nor an
// object, which lets CheckNotDestroyed tell "already destroyed" from "not created yet".
const char destroyedMarker = 0;

// Every class info alive, by address.
QHash<quintptr, TOrvClass> &classRegistry()
{
    // Built on first use, so class infos that are static objects can register in whatever order
    // their units are initialised. It is complete before the first such info is, and so is
    // destroyed after them, when their destructors no longer need it.
    static QHash<quintptr, TOrvClass> registry;
    return registry;
}
} // namespace orvobjects_cpp

const void *OrvDestroyedMarker() { return &orvobjects_cpp::destroyedMarker; }

// The condition describes the failure: true throws, unlike an assertion.
void CheckSingleton(bool condition, const QString &message)
{
    if (condition)
        throw ESingletonException(message);
}

void CheckNotDestroyed(const void *instance, const QString &message)
{
    CheckSingleton(instance == OrvDestroyedMarker(), message);
}

// ------------------------------------------------------ interfaced objects

bool TOrvInterfacedWithoutRefCountObject::Supports(const TIID &iid) const { return iid == IID_IInterface; }

bool TOrvInterfacedObject::Supports(const TIID &iid) const { return iid == IID_IInterface; }

// ------------------------------------------------------ auto-destroy wrappers

TOrvAutoDestroyObject::TOrvAutoDestroyObject(TObject *owned) : owned_(owned) {}

// Deletes what is still held; after ReleaseObject or FreeObject the pointer is null and this does
// nothing.
TOrvAutoDestroyObject::~TOrvAutoDestroyObject() { delete owned_; }

bool TOrvAutoDestroyObject::Supports(const TIID &iid) const
{
    // Each level answers for its own interface and passes other ids up to its base.
    return iid == IOrvAutoDestroy::IID || TOrvInterfacedObject::Supports(iid);
}

// Hands ownership to the caller, who must now delete the object. A second call returns null.
TObject *TOrvAutoDestroyObject::ReleaseObject()
{
    TObject *obj = owned_;
    owned_ = nullptr;
    return obj;
}

void TOrvAutoDestroyObject::FreeObject()
{
    TObject *obj = owned_;
    // Cleared before the delete, so that code reached from the object's destructor finds the
    // wrapper empty and cannot delete the object again.
    owned_ = nullptr;
    delete obj;
}

TOrvAutoDestroyStringList::TOrvAutoDestroyStringList(TStrings *owned) : TOrvAutoDestroyObject(owned) {}

bool TOrvAutoDestroyStringList::Supports(const TIID &iid) const
{
    return iid == IOrvAutoDestroyStrings::IID || TOrvAutoDestroyObject::Supports(iid);
}

// The downcast holds because the constructor accepts nothing but a TStrings.
TStrings *TOrvAutoDestroyStringList::Strings() const { return static_cast<TStrings *>(GetObject()); }

std::shared_ptr<IOrvAutoDestroyStrings> NewAutoDestroyStringList() { return NewAutoDestroyStringList(new TStringList); }

std::shared_ptr<IOrvAutoDestroyStrings> NewAutoDestroyStringList(TStrings *list)
{
    return std::make_shared<TOrvAutoDestroyStringList>(list);
}

// ---------------------------------------------------------- class references

TOrvClassInfo::TOrvClassInfo(const QString &name, TOrvClass parent) : name_(name), parent_(parent)
{
    // The destructor takes the address out again, so HexNameToClass cannot return an info that is
    // gone.
    orvobjects_cpp::classRegistry().insert(reinterpret_cast<quintptr>(this), this);
}

TOrvClassInfo::~TOrvClassInfo() { orvobjects_cpp::classRegistry().remove(reinterpret_cast<quintptr>(this)); }

// A class inherits from itself here; a null cls gives false, because the loop ends before
// comparing null.
bool TOrvClassInfo::InheritsFrom(TOrvClass cls) const
{
    for (TOrvClass c = this; c; c = c->parent_)
        if (c == cls)
            return true;
    return false;
}

// The text is an address, so it is good as a key only while this process runs and must not be
// stored. Null gives an empty text, which HexNameToClass turns back into null.
QString ClassToHexName(TOrvClass cls)
{
    if (!cls)
        return QString();
    return IntToHex(reinterpret_cast<quintptr>(cls));
}

TOrvClass HexNameToClass(const QString &name)
{
    // The hex prefix "$" is optional: "$1A2B" and "1A2B" name the same address.
    QString digits = name.startsWith(QLatin1Char('$')) ? name.mid(1) : name;
    if (digits.isEmpty())
        return nullptr;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok)
        return nullptr;
    // Only a registered info counts: the text never becomes a pointer that
    // was not handed out as a class.
    return orvobjects_cpp::classRegistry().value(quintptr(value), nullptr);
}

// ---------------------------------------------------------- prototype object

void TOrvPrototypeObject::AssignTo(TObject *dest) const
{
    // The end of the line for a copy: overrides call this when dest is not a type they can fill,
    // and it always throws.
    throw EConvertError(Format(QStringLiteral("Cannot assign a %s to a %s"), ClassName(),
                               dest ? dest->ClassName() : QStringLiteral("nil")));
}

// ------------------------------------------------------- lookup strategies

TOrvLookupStrategy TOrvTableClassListLazyLookupStrategy::Instance()
{
    // The strategy has no state to keep apart, so one instance serves the tables that use it. Find
    // compares strategies by address, which relies on this sharing.
    static const TOrvTableClassListLazyLookupStrategy instance;
    return &instance;
}

QString TOrvTableClassListLazyLookupStrategy::ResolveName(const TOrvTableClassList &, const QString &name) const
{
    // The name comes back unchanged even when the list lacks it, whereas the inheriting strategy
    // answers an unknown name with an empty text.
    return name;
}

bool TOrvTableClassListLazyLookupStrategy::Find(const TOrvTableClassList &list, const QString &name, int &index) const
{
    index = list.IndexOf(name);
    return index >= 0;
}

TOrvLookupStrategy TOrvTableClassListInheritClassLookupStrategy::Instance()
{
    static const TOrvTableClassListInheritClassLookupStrategy instance;
    return &instance;
}

bool TOrvTableClassListInheritClassLookupStrategy::Find(const TOrvTableClassList &list, const QString &name,
                                                        int &index) const
{
    // The class's own entry takes precedence over those of its ancestors.
    index = list.IndexOf(name);
    if (index >= 0)
        return true;
    // A name that is not the key of a live class gives null here, so the loop is skipped and the
    // lookup fails.
    TOrvClass cls = HexNameToClass(name);
    // Climbing one parent at a time makes the nearest registered ancestor win. For a grandchild of
    // the only registered class, its own key and its parent's miss, and the grandparent's row is
    // returned.
    for (TOrvClass c = cls ? cls->Parent() : nullptr; c; c = c->Parent()) {
        index = list.IndexOf(ClassToHexName(c));
        if (index >= 0)
            return true;
    }
    index = -1;
    return false;
}

QString TOrvTableClassListInheritClassLookupStrategy::ResolveName(const TOrvTableClassList &list,
                                                                   const QString &name) const
{
    int index = -1;
    return Find(list, name, index) ? list.GetName(index) : QString();
}

// ---------------------------------------------------------- TOrvTableClassList

TOrvTableClassList::TOrvTableClassList(bool sorted, TOrvLookupStrategy strategy)
    : strategy_(strategy ? strategy : TOrvTableClassListLazyLookupStrategy::Instance())
{
    Items.SetDuplicates(dupError);
    Items.SetSorted(sorted);
}

TOrvTableClassList::~TOrvTableClassList() = default;

void TOrvTableClassList::ForgetLastLookup() const
{
    lastName_.clear();
    lastIndex_ = -1;
    lastStrategy_ = nullptr;
}

void TOrvTableClassList::Add(const QString &name, TObject *obj)
{
    // Adding a row can shift the others in a sorted list, so a remembered index might point at the
    // wrong one.
    ForgetLastLookup();
    try {
        Items.AddObject(name, obj);
    } catch (const Exception &e) {
        // Callers get one exception type whatever the string list raised; the message is kept.
        throw EHTableClassListException(e.Message());
    }
}

// Although const, this writes the remembered answer, so a table shared between threads needs a
// lock even for lookups.
bool TOrvTableClassList::Find(const QString &name, TOrvLookupStrategy strategy, int &index) const
{
    // Resolved before the comparison below, so passing null and passing the table's own strategy
    // share one remembered answer.
    if (!strategy)
        strategy = strategy_;
    // The remembered answer only stands for the strategy that found it.
    if (lastIndex_ >= 0 && lastStrategy_ == strategy && Cp1251::sameText(name, lastName_)) {
        index = lastIndex_;
        return true;
    }
    if (strategy->Find(*this, name, index)) {
        lastName_ = name;
        lastIndex_ = index;
        lastStrategy_ = strategy;
        return true;
    }
    // Misses are not remembered: the same unknown name is searched for again next time, and the
    // earlier answer is lost too.
    ForgetLastLookup();
    index = -1;
    return false;
}

bool TOrvTableClassList::Contains(const QString &name, TOrvLookupStrategy strategy) const
{
    int index = -1;
    return Find(name, strategy, index);
}

TObject *TOrvTableClassList::Lookup(const QString &name) const
{
    int index = -1;
    return Find(name, nullptr, index) ? Items.Objects(index) : nullptr;
}

bool TOrvTableClassList::IsRegistered(const QString &name, const TObject *obj) const
{
    // The null test matters: Lookup returns null for an unknown name, which would otherwise equal
    // a null obj and count as registered.
    return obj && Lookup(name) == obj;
}

bool TOrvTableClassList::Remove(const QString &name)
{
    int index = -1;
    const bool found = Find(name, nullptr, index);
    // Has to follow Find, which has just remembered the row about to be deleted.
    ForgetLastLookup();
    if (found)
        Items.Delete(index);
    return found;
}

QString TOrvTableClassList::ResolveName(const QString &name, TOrvLookupStrategy strategy) const
{
    return (strategy ? strategy : strategy_)->ResolveName(*this, name);
}

void TOrvTableClassList::Clear()
{
    ForgetLastLookup();
    Items.Clear();
}

std::shared_ptr<IOrvIterator> TOrvTableClassList::GetIterator() const
{
    // The iterator works on this table, not on a copy, so the table must outlive it.
    return std::make_shared<TOrvTableClassListIterator>(this);
}

void TOrvTableClassList::AssignTo(TObject *dest) const
{
    auto *other = dynamic_cast<TOrvTableClassList *>(dest);
    if (!other) {
        // Throws, since dest is no table of this kind.
        TOrvPrototypeObject::AssignTo(dest);
        return;
    }
    // Assigning to itself would otherwise clear the source before copying it.
    if (other == this)
        return;
    other->Clear();
    const bool sorted = other->Items.Sorted();
    try {
        // Sorting is off while the rows go in and is restored afterwards, so the destination keeps
        // its own setting rather than taking the source's. The objects are shared with the source,
        // not cloned.
        other->Items.SetSorted(false);
        for (int i = 0; i < Items.Count(); ++i)
            other->Items.AddObject(Items.Strings(i), Items.Objects(i));
        other->Items.SetSorted(sorted);
    } catch (const Exception &e) {
        // The setting is restored on failure as well; rows copied before the failure stay in the
        // destination.
        other->Items.SetSorted(sorted);
        throw EHTableClassListException(e.Message());
    }
}

// ------------------------------------------------------------ class maps

namespace orvobjects_cpp {
// The table stores plain TObject pointers, so const is dropped just to fit; Lookup hands the class
// out as const again.
TObject *classObject(TOrvClass cls) { return const_cast<TOrvClassInfo *>(cls); }
} // namespace orvobjects_cpp

TOrvMapClassList::TOrvMapClassList(bool sorted, TOrvLookupStrategy strategy) : table_(sorted, strategy) {}

void TOrvMapClassList::Add(TOrvClass cls, TOrvClass valueClass)
{
    table_.Add(ClassToHexName(cls), orvobjects_cpp::classObject(valueClass));
}

TOrvClass TOrvMapClassList::Lookup(TOrvClass cls) const
{
    // The cast relies on Add putting nothing but class infos into this table.
    return static_cast<TOrvClass>(table_.Lookup(ClassToHexName(cls)));
}

bool TOrvMapClassList::Contains(TOrvClass cls, TOrvLookupStrategy strategy) const
{
    return table_.Contains(ClassToHexName(cls), strategy);
}

bool TOrvMapClassList::IsRegistered(TOrvClass cls, TOrvClass valueClass) const
{
    return table_.IsRegistered(ClassToHexName(cls), valueClass);
}

bool TOrvMapClassList::Remove(TOrvClass cls) { return table_.Remove(ClassToHexName(cls)); }

void TOrvMapClassList::AssignTo(TObject *dest) const
{
    auto *other = dynamic_cast<TOrvMapClassList *>(dest);
    if (!other) {
        TOrvPrototypeObject::AssignTo(dest);
        return;
    }
    table_.AssignTo(&other->table_);
}

TOrvMapClassToObjectList::TOrvMapClassToObjectList(bool ownsObjects, TOrvLookupStrategy strategy, bool sorted)
    : table_(sorted, strategy), ownsObjects_(ownsObjects)
{
}

// Goes through Clear, so the ownership flag decides here as well whether the objects are deleted.
TOrvMapClassToObjectList::~TOrvMapClassToObjectList() { Clear(); }

void TOrvMapClassToObjectList::Add(TOrvClass cls, TObject *obj) { table_.Add(ClassToHexName(cls), obj); }

TObject *TOrvMapClassToObjectList::Lookup(TOrvClass cls) const { return table_.Lookup(ClassToHexName(cls)); }

bool TOrvMapClassToObjectList::Contains(TOrvClass cls, TOrvLookupStrategy strategy) const
{
    return table_.Contains(ClassToHexName(cls), strategy);
}

void TOrvMapClassToObjectList::Clear()
{
    // The objects are deleted while the table can still list them. With ownership on, an object
    // may be entered under one class only, since each row is deleted by itself.
    if (ownsObjects_)
        for (int i = 0; i < table_.Count(); ++i)
            delete table_.GetObject(i);
    table_.Clear();
}

std::shared_ptr<IOrvIterator> TOrvMapClassToObjectList::GetIterator() const
{
    // Points into this map's inner table, so the map must outlive the iterator.
    return std::make_shared<TOrvMapClassToObjectListIterator>(&table_);
}

// ---------------------------------------------------------------- iterators

bool TOrvTableClassListIterator::Supports(const TIID &iid) const
{
    return iid == IOrvIterator::IID || TOrvInterfacedObject::Supports(iid);
}

// Call this only while IsDone is false; the index is not checked here.
TObject *TOrvTableClassListIterator::Current() const { return List->GetObject(Index); }

// An empty table gets index -1, which makes IsDone true at once.
void TOrvTableClassListIterator::First() { Index = List->IsEmpty() ? -1 : 0; }

// Count is read on each call, so rows added or removed during a walk shift its end.
bool TOrvTableClassListIterator::IsDone() const { return Index < 0 || Index >= List->Count(); }

// ---------------------------------------------------------------- routines

std::unique_ptr<TStringList> NewStringList(bool sorted, bool dupError)
{
    auto list = std::make_unique<TStringList>();
    // The parameter hides the constant of the same name, hence the "::" below.
    if (dupError)
        list->SetDuplicates(::dupError);
    list->SetSorted(sorted);
    return list;
}

// Empties the list but does not free it; the list stays with the caller. No object may be attached
// to two rows, as each row's object is deleted.
void FreeListObjects(TStrings *list)
{
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i) {
        TObject *obj = list->GetObject(i);
        // Detached first, so that an owning list does not free it again.
        list->PutObject(i, nullptr);
        delete obj;
    }
    list->Clear();
}

bool HasAny(const QString &text, const QString &chars)
{
    for (QChar c : text)
        if (chars.contains(c))
            return true;
    return false;
}

bool IsValidFileName(const QString &name)
{
    // Backslash and slash are refused too, so this takes a single name rather than a path. An
    // empty name passes.
    return !HasAny(name, QStringLiteral("<>:\"|/\\*"));
}

namespace orvobjects_cpp {
// "C:" or "\\server\share" at the start of a path, else empty.
QString fileDrive(const QString &path)
{
    if (path.size() >= 2 && path[1] == QLatin1Char(':'))
        return path.left(2);
    if (path.startsWith(QLatin1String("\\\\"))) {
        // The search starts at 2 to skip the leading pair of backslashes.
        qsizetype server = path.indexOf(QLatin1Char('\\'), 2);
        if (server < 0)
            return path;
        // In "\\server\share\dir" the server ends at index 8 and the share at 14, so the first 14
        // characters are returned. Without a further separator the whole path is the drive.
        qsizetype share = path.indexOf(QLatin1Char('\\'), server + 1);
        return share < 0 ? path : path.left(share);
    }
    return QString();
}
} // namespace orvobjects_cpp

bool IsValidFilePath(const QString &path)
{
    // The drive comes off first because its colon or leading backslashes would be refused:
    // "C:\report.txt" is checked as "report.txt".
    QString rest = path.mid(orvobjects_cpp::fileDrive(path).size());
    if (rest.startsWith(QLatin1Char('\\')))
        rest.remove(0, 1);
    return IsValidFileName(rest);
}

// Meant for failure results: a success value above 32 would fall into the default branch and be
// reported as an unknown error.
QString ShellExecuteErrorMessage(int result, const QString &fileName)
{
    const char *text = nullptr;
    switch (result) {
    case 0: text = "The operating system is out of memory or resources."; break;
    case 2: text = "The specified file <%s> was not found."; break;
    case 3: text = "The specified path <%s> was not found."; break;
    case 5: text = "The operating system denied access to the specified file <%s>."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The specified file <%s> is invalid."; break;
    case 26: text = "A sharing violation occurred."; break;
    case 27: text = "The file name <%s> association is incomplete or invalid."; break;
    case 28: text = "The DDE transaction could not be completed because the request timed out."; break;
    case 29: text = "The DDE transaction failed."; break;
    case 30:
        text = "The DDE transaction could not be completed because other DDE transactions were being processed";
        break;
    case 31: text = "There is no application associated with the given file name extension <%s>."; break;
    case 32: text = "The specified DLL was not found."; break;
    default:
        return Format(QStringLiteral("Unknown Error %d in function OrvCommonRoutins.OpenFileViaShellExecute()"),
                      result);
    }
    const QString message = QString::fromLatin1(text);
    // Only texts with a placeholder go through Format; the others are returned as they stand and
    // fileName is not used.
    return message.contains(QLatin1String("%s")) ? Format(message, fileName) : message;
}
