#pragma once
// The lookup columns of a list: for each cache field that refers to
// another table, the referenced table, the key → code and key → label
// caches of the texts shown in place of the key, and a hidden lookup
// control that resolves keys and typed codes and lets the user choose a
// record.

#include "orv_lib/proto/grid/celltexts.h"
#include "orv_lib/proto/grid/gridopermodel.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDBAccess;
class TDBLookup;
class TLinkInfo;
class TPowerDBGrid;

// One lookup field of a list.
class TLookupItem
{
public:
    // The document file a lookup of a field reads its rows through (a
    // document list's callback; empty for a table).
    using TDocFileProc = std::function<QString(const QString &FieldName)>;

    TLookupItem(TPowerDBGrid *Grid, TDBAccess *Access, const QString &FieldName, const TLinkInfo *Link);
    ~TLookupItem();
    TLookupItem(const TLookupItem &) = delete;
    TLookupItem &operator=(const TLookupItem &) = delete;

    QPointer<TPowerDBGrid> Grid;
    QPointer<TDBAccess> Access;
    // The referenced table, its key fields and the referring field of the
    // link, and the cache field.
    QString MasterTable, KeyFields, LinkField, FieldName;
    // The owner's handlers, copied when the item is made.
    TOnSetupLookup OnSetupLookup;
    TOnGetFieldValue OnGetLookupValue;
    TDocFileProc DocFileProc;
    // Set by a key press handed to the lookup's code box.
    bool KeyTyped = false;

    // The code text (every search code field) and the label text (the
    // first search code field) of a key given as the cache field's text.
    // An empty key gives an empty text; a key that neither the owner nor
    // the lookup resolves is shown as the key itself once, then as an
    // empty text until the caches are emptied.
    QString CodeText(const QString &Key);
    QString LabelText(const QString &Key);
    bool IsMissing(const QString &Key) const;
    // The key of a typed code (the first search code field) as decimal
    // text; empty when the code is blank or names no record.
    QString KeyFromText(const QString &Text);
    // Lets the user choose a record, the lookup's search text being Text;
    // the chosen key, or 0 when nothing was chosen.  Empties the caches.
    qint64 ChooseKey(const QString &Text);
    void ClearCaches();
    // The hidden lookup, made on first use.
    TDBLookup *GetLookup();

private:
    QString resolve(qint64 Key, bool ForCode);

    TLookupTextCache codeTexts_, labelTexts_;
    QPointer<TDBLookup> lookup_;
};

// The lookup fields of a list, in the order of the cache's fields.
class TLookupList
{
public:
    int Count() const { return count_; }
    TLookupItem *Item(int Index) const { return items_.at(size_t(Index)).get(); }
    QStringList Names() const;
    // The item of a field (ignoring case), or nullptr.
    TLookupItem *Find(const QString &FieldName) const;
    void Add(std::unique_ptr<TLookupItem> Item);
    void Clear()
    {
        last_ = nullptr;
        lastName_.clear();
        items_.clear();
        count_ = 0;
    }

private:
    std::vector<std::unique_ptr<TLookupItem>> items_;
    int count_ = 0;
    // The last item found and the name it was asked by: the cells of one
    // column ask by the same name, mostly by the same shared text.
    mutable TLookupItem *last_ = nullptr;
    mutable QString lastName_;
};
