#include "orv_lib/common/lists/lists.h"

#include "orv_lib/common/core/orvobjects.h"

#include "orv_lib/platform/rtl/cp1251.h"

// ---------------------------------------------------------------- TQStringList

int TQStringList::CompareStrings(const QString &a, const QString &b) const
{
    return Cp1251::compare(a, b, !CaseSensitive());
}

int TQStringList::IndexOfName(const QString &name) const
{
    const QChar sep = NameValueSeparator();
    for (int i = 0; i < Count(); ++i) {
        const QString s = Get(i);
        const qsizetype p = s.indexOf(sep);
        if (p >= 0 && CompareStrings(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

// ------------------------------------------------------------ TIdxStringList

TIdxStringList::TIdxStringList() = default;

TIdxStringList::TIdxStringList(bool ownsObjects) : TQStringList(ownsObjects) {}

TIdxStringList *TIdxStringList::CreateOwning(bool ownsObjects) { return new TIdxStringList(ownsObjects); }

TIdxStringList::~TIdxStringList()
{
    OnChange = nullptr;
    OnChanging = nullptr;
    if (OwnsObjects())
        Clear();
    qDeleteAll(links_);
    links_.clear();
    delete stringIndex_;
    delete nameIndex_;
    delete objectIndex_;
}

TQStringList *&TIdxStringList::indexOf(Kind kind) const
{
    switch (kind) {
    case ikString:
        return stringIndex_;
    case ikName:
        return nameIndex_;
    case ikObject:
        break;
    }
    return objectIndex_;
}

QString TIdxStringList::keyOf(Kind kind, const QString &s, const TObject *obj) const
{
    switch (kind) {
    case ikString:
        return s;
    case ikName: {
        const qsizetype p = s.indexOf(NameValueSeparator());
        return p >= 0 ? s.left(p) : QString();
    }
    case ikObject:
        break;
    }
    return QString::number(reinterpret_cast<quintptr>(obj));
}

TQStringList *TIdxStringList::ensure(Kind kind) const
{
    TQStringList *&idx = indexOf(kind);
    if (!idx) {
        idx = new TQStringList();
        idx->SetDuplicates(dupAccept);
    }
    if (!idx->Sorted()) {
        idx->Clear();
        idx->BeginUpdate();
        for (int i = 0; i < Count(); ++i)
            idx->AddObject(keyOf(kind, Get(i), GetObject(i)), links_[i]);
        idx->EndUpdate();
        idx->SetSorted(true);
    }
    return idx;
}

int TIdxStringList::lookup(Kind kind, const QString &key) const
{
    // An empty list finds nothing without an index made for it.
    if (Count() == 0)
        return -1;
    // A list of a row or two without a valid index is read through, as an
    // index made now would answer: the first row whose key matches.
    if (Count() <= kReadThrough && !valid(indexOf(kind)))
        return readThrough(kind, key);
    TQStringList *idx = ensure(kind);
    int i = -1;
    if (!idx->Find(key, i))
        return -1;
    return static_cast<TIdxLink *>(idx->GetObject(i))->Index;
}

int TIdxStringList::readThrough(Kind kind, const QString &key) const
{
    for (int i = 0; i < Count(); ++i) {
        switch (kind) {
        case ikString:
            if (Cp1251::compare(Get(i), key, true) == 0)
                return i;
            break;
        case ikName: {
            const QString s = Get(i);
            const qsizetype p = s.indexOf(NameValueSeparator());
            if (Cp1251::compare(p >= 0 ? QStringView(s).left(p) : QStringView(), QStringView(key), true) == 0)
                return i;
            break;
        }
        case ikObject:
            if (keyOf(ikObject, QString(), GetObject(i)) == key)
                return i;
            break;
        }
    }
    return -1;
}

void TIdxStringList::removeEntry(Kind kind, TIdxLink *link)
{
    TQStringList *idx = indexOf(kind);
    if (!valid(idx))
        return;
    const int i = idx->IndexOfObject(link);
    if (i >= 0)
        idx->Delete(i);
}

void TIdxStringList::addEntry(Kind kind, const QString &s, TObject *obj, TIdxLink *link)
{
    TQStringList *idx = indexOf(kind);
    if (valid(idx))
        idx->AddObject(keyOf(kind, s, obj), link);
}

void TIdxStringList::invalidateAll()
{
    for (TQStringList *idx : {stringIndex_, nameIndex_, objectIndex_})
        if (idx)
            idx->SetSorted(false);
}

void TIdxStringList::renumberFrom(int index)
{
    for (int i = index; i < links_.size(); ++i)
        links_[i]->Index = i;
}

int TIdxStringList::IndexOf(const QString &s) const
{
    if (Sorted())
        return TStringList::IndexOf(s);
    return lookup(ikString, s);
}

int TIdxStringList::IndexOfName(const QString &name) const { return lookup(ikName, name); }

int TIdxStringList::IndexOfObject(const TObject *obj) const { return lookup(ikObject, keyOf(ikObject, QString(), obj)); }

void TIdxStringList::InsertItem(int index, const QString &s, TObject *obj)
{
    auto *link = new TIdxLink(index);
    links_.insert(index, link);
    renumberFrom(index + 1);
    if (!Sorted())
        addEntry(ikString, s, obj, link);
    addEntry(ikName, s, obj, link);
    addEntry(ikObject, s, obj, link);
    TQStringList::InsertItem(index, s, obj);
}

void TIdxStringList::Put(int index, const QString &s)
{
    TQStringList::Put(index, s);
    TIdxLink *link = links_[index];
    removeEntry(ikString, link);
    removeEntry(ikName, link);
    if (!Sorted())
        addEntry(ikString, s, nullptr, link);
    addEntry(ikName, s, nullptr, link);
}

void TIdxStringList::PutObject(int index, TObject *obj)
{
    TQStringList::PutObject(index, obj);
    TIdxLink *link = links_[index];
    removeEntry(ikObject, link);
    addEntry(ikObject, QString(), obj, link);
}

void TIdxStringList::Delete(int index)
{
    CheckIndex(index);
    TIdxLink *link = links_[index];
    removeEntry(ikString, link);
    removeEntry(ikName, link);
    removeEntry(ikObject, link);
    TQStringList::Delete(index);
    links_.removeAt(index);
    delete link;
    renumberFrom(index);
}

void TIdxStringList::Clear()
{
    TQStringList::Clear();
    qDeleteAll(links_);
    links_.clear();
    for (TQStringList *idx : {stringIndex_, nameIndex_, objectIndex_}) {
        if (idx) {
            idx->Clear();
            idx->SetSorted(false);
        }
    }
}

void TIdxStringList::Exchange(int i, int j)
{
    TQStringList::Exchange(i, j);
    invalidateAll();
}

void TIdxStringList::CustomSort(const TStringListSortCompare &compare)
{
    TQStringList::CustomSort(compare);
    invalidateAll();
}

void TIdxStringList::SetUpdateState(bool updating)
{
    TQStringList::SetUpdateState(updating);
    invalidateAll();
}

void TIdxStringList::ChangeString(int index, const QString &s)
{
    CheckIndex(index);
    TObject *obj = GetObject(index);
    int added;
    if (Sorted()) {
        const int before = Count();
        added = AddObject(s, obj);
        if (Count() == before)
            throw EStringListError(QStringLiteral("String list does not allow duplicates"));
    } else {
        InsertObject(Count(), s, obj);
        added = Count() - 1;
    }
    if (added <= index)
        ++index;
    // Detach first so that an owning list keeps the object alive.
    PutObject(index, nullptr);
    Delete(index);
}

// ---------------------------------------------------------------- TIntegerList

int TIntegerList::AddValue(qint32 value)
{
    if (unique_) {
        const qsizetype i = items_.indexOf(value);
        if (i >= 0)
            return int(i);
    }
    items_.append(value);
    return int(items_.size()) - 1;
}

qint32 TIntegerList::GetValue(int index) const
{
    if (index < 0 || index >= items_.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), index));
    return items_[index];
}

int TIntegerList::RemoveValue(qint32 value)
{
    const qsizetype i = items_.indexOf(value);
    if (i >= 0)
        items_.removeAt(i);
    return int(i);
}

void TIntegerList::Delete(int index)
{
    GetValue(index);
    items_.removeAt(index);
}

// ---------------------------------------------------------------- TMethodList

int TMethodList::AddMethod(const TNotifyEvent &method)
{
    items_.append(method);
    return int(items_.size()) - 1;
}

TNotifyEvent TMethodList::GetMethod(int index) const
{
    if (index < 0 || index >= items_.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), index));
    return items_[index];
}

void TMethodList::Delete(int index)
{
    GetMethod(index);
    items_.removeAt(index);
}

TNotifyEvent TMethodList::Extract(int index)
{
    TNotifyEvent m = GetMethod(index);
    items_.removeAt(index);
    return m;
}

void TMethodList::CallAll(TObject *sender) const
{
    // A copy, so that a handler may change the list while it runs.
    const QList<TNotifyEvent> items = items_;
    for (const TNotifyEvent &m : items)
        if (m)
            m(sender);
}

// ------------------------------------------------------------ TWinControlList

int TWinControlList::Add(QWidget *control)
{
    items_.append(control);
    return int(items_.size()) - 1;
}

QWidget *TWinControlList::GetControl(int index) const
{
    if (index < 0 || index >= items_.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), index));
    return items_[index];
}

int TWinControlList::IndexOf(const QWidget *control) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i] == control)
            return i;
    return -1;
}

int TWinControlList::Remove(const QWidget *control)
{
    const int i = IndexOf(control);
    if (i >= 0)
        items_.removeAt(i);
    return i;
}

void TWinControlList::Delete(int index)
{
    GetControl(index);
    items_.removeAt(index);
}

// ------------------------------------------------------------------ helpers

void FreeStringsWithObjects(TStrings *list)
{
    if (!list)
        return;
    FreeListObjects(list);
    delete list;
}
