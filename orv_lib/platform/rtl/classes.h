#pragma once
// String lists and components with the runtime's semantics.

#include "sysutils.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first CR or LF of p[from, n), n when none: eight characters at a time
// where the vector unit serves, then four at a time (a lane equal to either
// sets its top bit; a borrow past a match can only flag lanes above it,
// which are then read one by one).
inline qsizetype NextLineBreak(const char16_t *p, qsizetype from, qsizetype n)
{
    qsizetype i = from;
#if defined(__SSE2__)
    {
        const __m128i cr8 = _mm_set1_epi16(0x0D), lf8 = _mm_set1_epi16(0x0A);
        for (; i + 8 <= n; i += 8) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(w, cr8), _mm_cmpeq_epi16(w, lf8)));
            if (hits)
                return i + (__builtin_ctz(unsigned(hits)) >> 1);
        }
    }
#endif
    constexpr quint64 ones = 0x0001000100010001ULL, high = 0x8000800080008000ULL;
    constexpr quint64 cr = ones * 0x0D, lf = ones * 0x0A;
    for (; i + 4 <= n; i += 4) {
        quint64 w;
        std::memcpy(&w, p + i, sizeof w);
        const quint64 a = w ^ cr, b = w ^ lf;
        if ((((a - ones) & ~a) | ((b - ones) & ~b)) & high)
            break;
    }
    for (; i < n; ++i)
        if (p[i] == u'\r' || p[i] == u'\n')
            return i;
    return n;
}

// ------------------------------------------------------------------ TStrings

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TObject
{
public:
    TStrings();
    ~TStrings() override;

    // Storage, provided by descendants.
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual TObject *GetObject(int index) const = 0;
    virtual void Put(int index, const QString &s);
    virtual void PutObject(int index, TObject *obj);
    virtual void Insert(int index, const QString &s) = 0;
    virtual void InsertObject(int index, const QString &s, TObject *obj);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int i, int j);
    virtual void Move(int from, int to);

    virtual int Add(const QString &s);
    virtual int AddObject(const QString &s, TObject *obj);
    void Append(const QString &s) { Add(s); }
    virtual void AddStrings(const TStrings &other);
    void AddStrings(const QStringList &list);
    virtual void Assign(const TStrings &other);
    void Assign(const QStringList &list);

    // Comparison of two items; case-insensitive unless overridden.
    virtual int CompareStrings(const QString &a, const QString &b) const;
    virtual int IndexOf(const QString &s) const;
    virtual int IndexOfName(const QString &name) const;
    virtual int IndexOfObject(const TObject *obj) const;
    bool Equals(const TStrings &other) const;

    QString operator[](int index) const { return Get(index); }
    QString Strings(int index) const { return Get(index); }
    TObject *Objects(int index) const { return GetObject(index); }

    // name=value rows.
    QChar NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(QChar c) { nameValueSeparator_ = c; }
    QString Names(int index) const;
    QString Values(const QString &name) const;
    // An empty value deletes the row.
    void SetValue(const QString &name, const QString &value);
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString &value);

    // Lines joined by LineBreak (CR LF) after every line; setting splits at
    // CR LF, CR or LF.
    QString Text() const;
    virtual void SetText(const QString &text);
    QString LineBreak() const { return lineBreak_; }
    void SetLineBreak(const QString &lb) { lineBreak_ = lb; }

    // Items separated by Delimiter; items holding blanks, control
    // characters, the quote or the delimiter are quoted.  Reading treats
    // unquoted blanks as separators too unless StrictDelimiter is set.
    QString DelimitedText() const;
    void SetDelimitedText(const QString &text);
    QChar Delimiter() const { return delimiter_; }
    void SetDelimiter(QChar c) { delimiter_ = c; }
    QChar QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(QChar c) { quoteChar_ = c; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool b) { strictDelimiter_ = b; }
    QString CommaText() const;
    void SetCommaText(const QString &text);

    QStringList ToStringList() const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // Windows-1251 bytes, lines ended by CR LF.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;

protected:
    virtual void SetUpdateState(bool updating);
    [[noreturn]] void Error(const QString &fmt, int index) const;
    bool Updating() const { return updateCount_ > 0; }
    QString delimitedWith(QChar delimiter, QChar quoteChar, bool strict) const;

private:
    int updateCount_ = 0;
    QChar nameValueSeparator_ = QLatin1Char('=');
    QChar delimiter_ = QLatin1Char(',');
    QChar quoteChar_ = QLatin1Char('"');
    bool strictDelimiter_ = false;
    QString lineBreak_ = QStringLiteral("\r\n");
};

// ---------------------------------------------------------------- TStringList

class TStringList;
using TStringListSortCompare = std::function<int(TStringList *list, int i, int j)>;

class TStringList : public TStrings
{
public:
    TStringList();
    explicit TStringList(bool ownsObjects);
    ~TStringList() override;

    int Count() const override { return int(items_.size()); }
    QString Get(int index) const override;
    TObject *GetObject(int index) const override;
    void Put(int index, const QString &s) override;
    void PutObject(int index, TObject *obj) override;
    void Insert(int index, const QString &s) override;
    void InsertObject(int index, const QString &s, TObject *obj) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int i, int j) override;
    int Add(const QString &s) override;
    int AddObject(const QString &s, TObject *obj) override;
    int IndexOf(const QString &s) const override;

    // Binary search of a sorted list: true and the index of a match (the
    // first one unless duplicates are accepted), else the insert position.
    virtual bool Find(const QString &s, int &index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare &compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool b);
    // Room for n rows without growing (never below the rows held).
    void SetCapacity(int n) { items_.reserve(std::max(n, int(items_.size()))); }
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates d) { duplicates_ = d; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool b);
    bool OwnsObjects() const { return ownsObjects_; }
    void SetOwnsObjects(bool b) { ownsObjects_ = b; }

    int CompareStrings(const QString &a, const QString &b) const override;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    // Low-level insert used by Add, Insert and the sorted path.
    virtual void InsertItem(int index, const QString &s, TObject *obj);
    virtual void Changed();
    virtual void Changing();
    void SetUpdateState(bool updating) override;
    void CheckIndex(int index) const;

private:
    struct Item {
        QString s;
        TObject *obj = nullptr;
    };
    QList<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    bool ownsObjects_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

// ---------------------------------------------------------------- TComponent

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag {
    csLoading = 1,
    csReading = 2,
    csWriting = 4,
    csDestroying = 8,
    csDesigning = 16,
    csFreeNotification = 32,
};

// A named object owned by another: an owner frees its components when it is
// destroyed, and components asked for free notification hear when another
// goes away.  The owner is the QObject parent, so forms (widgets) own the
// components placed on them; the name is the objectName.
class TComponent : public QObject, public TObject
{
    Q_OBJECT
public:
    explicit TComponent(QObject *owner = nullptr);
    ~TComponent() override;

    QString Name() const { return objectName(); }
    // Names are unique (ignoring letter case) among an owner's components;
    // EComponentError "A component named %s already exists" otherwise.
    virtual void SetName(const QString &name);
    QObject *Owner() const { return parent(); }
    TComponent *OwnerComponent() const;
    int Tag = 0;

    int ComponentCount() const;
    TComponent *Components(int index) const;
    QList<TComponent *> ComponentList() const;
    TComponent *FindComponent(const QString &name) const;
    void InsertComponent(TComponent *component);
    void RemoveComponent(TComponent *component);
    void DestroyComponents();

    // Both sides hear of each other's destruction through Notification.
    void FreeNotification(TComponent *other);
    void RemoveFreeNotification(TComponent *other);

    int ComponentState() const { return state_; }
    bool IsDestroying() const { return state_ & csDestroying; }
    bool IsLoading() const { return state_ & csLoading; }
    void SetLoading(bool loading);
    virtual void Loaded();

    QString ClassName() const override;

protected:
    virtual void Notification(TComponent *component, TOperation operation);
    // Called first when destruction starts, while the object is whole.
    virtual void Destroying();

private:
    int state_ = 0;
    QList<TComponent *> freeNotifies_;
};

// Finds a component (any TComponent or QObject named so) among the direct
// children of an owner that may be a widget.
TComponent *FindOwnedComponent(const QObject *owner, const QString &name);
QList<TComponent *> OwnedComponents(const QObject *owner);

// The items of a comma text, by the string lists' rules (quotes, blanks).
QStringList CommaTextToList(const QString &text);
