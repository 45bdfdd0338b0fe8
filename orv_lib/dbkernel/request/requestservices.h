#pragma once
// Small questions a cache and the forms ask a request about its result
// columns: which FROM item supplies a column, which columns tie a
// one-to-one extension table to the updated table, whether an extension
// row holds values, where the stored row of a long text column lies, the
// protection categories and metadata of a column; and the factory of
// requests that free themselves with their last reference.

#include "orv_lib/common/core/orvobjects.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class TDBAccess;
class TDBCache;
class TDBRequest;
class TFieldProps;
class TFromItem;
class TStrings;

// The one-to-one link of an extension table.
struct TTableExtensionInfo
{
    // The other table of the link.
    TFromItem *Partner = nullptr;
    // The key fields of the table asked about.
    QString KeyFields;
    // The column of the extension table that holds the base table's key.
    QString LinkField;
    // The cache fields carrying KeyFields and LinkField (empty when not
    // selected).
    QString KeyCacheField, LinkCacheField;
};

// The FROM item that supplies a result column: the select item's own, else
// the item named by its Origin; for a column a "*" brought in, the item of
// the request's FieldMap row.  Nullptr when unknown.
TFromItem *FromItemOfField(const TDBRequest *request, const QString &fieldName);
// Deletes, last to first, every name whose FROM item is not item.
void KeepFieldsOfItem(const TDBRequest *request, const TFromItem *item, TStrings &names);
void KeepFieldsOfItem(const TDBRequest *request, const TFromItem *item, QStringList &names);
// The extension link of item (item being the extension side of a base
// link, as a joined child or as the master of its partner); false when it
// has none.
bool GetExtensionInfo(const TFromItem *item, TTableExtensionInfo &info);
// Whether the extension row supplied by item has a value in a column other
// than its key, its link and the audit columns (a Boolean column counts
// when it is true).
bool ExtensionHasValues(TDBCache *cache, const TFromItem *item);
// Where the stored row of a column lies: its table, the column, and the
// condition "where K1=:F1 and ..." on the cache fields that carry the
// row's key (directly or through a reference of a joined table).
bool FindFieldSourceRow(TDBCache *cache, const QString &fieldName, QString &table, QString &where,
                        QString &column);
// The request's override for the field when it is a number, else the
// categories of the field's column metadata; -1 when neither.
int GetFieldProtectionCategories(TDBCache *cache, const QString &fieldName);
// The column metadata behind a result column, or nullptr.
TFieldProps *GetResultFieldProps(const TDBRequest *request, const QString &fieldName);
// Calls the cache's reload notification when assigned.
void FireAfterReloadRecord(TDBCache *cache);
// A negative argument takes its default (10 and 60 seconds).
void SetNodeSwitchIntervals(int switchBack = -1, int second = -1);
// The second interval of SetNodeSwitchIntervals (kept, not read).
double NodeSecondSwitchInterval();

// A request owned by its interface: freed with the last reference.
class IAutoDestroyDBRequest : public virtual IOrvAutoDestroy
{
public:
    static constexpr TIID IID{0x8FF448BE, 0x2B65, 0x46E5, 0xAD, 0x54, 0xAF, 0xB8, 0x33, 0xF0, 0x4E, 0x6B};
    virtual TDBRequest *Request() const = 0;
};

class TOrvAutoDestroyDBRequest : public TOrvAutoDestroyObject, public IAutoDestroyDBRequest
{
public:
    explicit TOrvAutoDestroyDBRequest(TDBRequest *owned);
    bool Supports(const TIID &iid) const override;
    TDBRequest *Request() const override;
};

class TOrvRequestHelper
{
public:
    // A new request without owner, bound to access.
    static std::shared_ptr<IAutoDestroyDBRequest> CreateAutoDBRequest(TDBAccess *access);
};
