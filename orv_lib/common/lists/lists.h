#pragma once
// The framework's list classes: the string list whose comparisons go through
// the Windows-1251 byte tables, the string list with lookup indexes built on
// demand, and small typed lists.

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QList>

class QWidget;

// ---------------------------------------------------------------- TQStringList

// A string list that compares through the code page's byte tables: byte for
// byte when CaseSensitive, otherwise each differing pair of bytes mapped
// through the Windows-1251 upper-case table.
class TQStringList : public TStringList
{
public:
    TQStringList() = default;
    explicit TQStringList(bool ownsObjects) : TStringList(ownsObjects) {}

    int CompareStrings(const QString &a, const QString &b) const override;
    // The first row whose text before its first separator equals name (rows
    // without the separator never match); -1 when none.
    int IndexOfName(const QString &name) const override;
};

// ------------------------------------------------------------ TIdxStringList

// The row number of one row of a TIdxStringList; index entries point at it,
// so renumbering keeps them valid.
class TIdxLink : public TObject
{
public:
    explicit TIdxLink(int index) : Index(index) {}
    int Index;
};

// A string list that answers IndexOf, IndexOfName and IndexOfObject through
// sorted indexes built at the first lookup after they were invalidated,
// without giving up its own order.  Index lookups ignore letter case.
class TIdxStringList : public TQStringList
{
public:
    TIdxStringList();
    static TIdxStringList *CreateOwning(bool ownsObjects);
    explicit TIdxStringList(bool ownsObjects);
    ~TIdxStringList() override;

    int IndexOf(const QString &s) const override;
    int IndexOfName(const QString &name) const override;
    int IndexOfObject(const TObject *obj) const override;

    void Put(int index, const QString &s) override;
    void PutObject(int index, TObject *obj) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int i, int j) override;
    void CustomSort(const TStringListSortCompare &compare) override;

    TObject *GetObjectAt(int index) const { return GetObject(index); }
    int AddEntry(const QString &s, TObject *obj) { return AddObject(s, obj); }
    // The row's object moves to a new row under s (at its sorted place in a
    // sorted list); the old row goes without freeing the object.
    void ChangeString(int index, const QString &s);

    // For tests and diagnostics: whether an index exists and is valid.
    bool StringIndexValid() const { return valid(stringIndex_); }
    bool NameIndexValid() const { return valid(nameIndex_); }
    bool ObjectIndexValid() const { return valid(objectIndex_); }

protected:
    void InsertItem(int index, const QString &s, TObject *obj) override;
    void SetUpdateState(bool updating) override;

private:
    enum Kind { ikString, ikName, ikObject };
    static bool valid(const TQStringList *idx) { return idx && idx->Sorted(); }
    QString keyOf(Kind kind, const QString &s, const TObject *obj) const;
    TQStringList *&indexOf(Kind kind) const;
    // Builds the index when missing or invalid; returns it.
    TQStringList *ensure(Kind kind) const;
    int lookup(Kind kind, const QString &key) const;
    // Lists this short are searched row by row while their index is not
    // valid; the index is made when they grow.
    static constexpr int kReadThrough = 2;
    int readThrough(Kind kind, const QString &key) const;
    void removeEntry(Kind kind, TIdxLink *link);
    void addEntry(Kind kind, const QString &s, TObject *obj, TIdxLink *link);
    void invalidateAll();
    void renumberFrom(int index);

    QList<TIdxLink *> links_;
    mutable TQStringList *stringIndex_ = nullptr;
    mutable TQStringList *nameIndex_ = nullptr;
    mutable TQStringList *objectIndex_ = nullptr;
};

// ---------------------------------------------------------------- TIntegerList

class TIntegerList : public TObject
{
public:
    explicit TIntegerList(bool unique = false) : unique_(unique) {}

    bool Unique() const { return unique_; }
    int Count() const { return int(items_.size()); }
    // Adds the value (only when absent, for a unique list); its index, or the
    // index of the value already present.
    int AddValue(qint32 value);
    bool Contains(qint32 value) const { return items_.contains(value); }
    qint32 GetValue(int index) const;
    int IndexOfValue(qint32 value) const { return int(items_.indexOf(value)); }
    // Removes the first occurrence; its former index or -1.
    int RemoveValue(qint32 value);
    void Delete(int index);
    void Clear() { items_.clear(); }
    const QList<qint32> &Items() const { return items_; }

private:
    QList<qint32> items_;
    bool unique_;
};

// ---------------------------------------------------------------- TMethodList

// A list of copies of handlers; CallAll calls each with the sender.
class TMethodList : public TObject
{
public:
    int AddMethod(const TNotifyEvent &method);
    TNotifyEvent GetMethod(int index) const;
    int Count() const { return int(items_.size()); }
    void Delete(int index);
    TNotifyEvent Extract(int index);
    void Clear() { items_.clear(); }
    void CallAll(TObject *sender) const;

private:
    QList<TNotifyEvent> items_;
};

class TNotifyEventList : public TMethodList
{
};

// ------------------------------------------------------------ TWinControlList

// A plain list of widgets (not owned).
class TWinControlList : public TObject
{
public:
    int Add(QWidget *control);
    QWidget *GetControl(int index) const;
    int IndexOf(const QWidget *control) const;
    bool Contains(const QWidget *control) const { return IndexOf(control) >= 0; }
    int Remove(const QWidget *control);
    void Delete(int index);
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }

private:
    QList<QWidget *> items_;
};

// -------------------------------------------------------------- TExtendedStrings

// The string list type of the schema description's SQL text properties.
class TExtendedStrings : public TStringList
{
};

// Frees every object of the list, then the list; nothing for no list.
void FreeStringsWithObjects(TStrings *list);
