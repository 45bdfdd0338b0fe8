#pragma once
// Active filters: named values the user has currently chosen somewhere in
// the program (current patient, department, period ...) that queries
// elsewhere refer to by name.  A filter points to a field of a cached data
// set; names beginning with "AF_" are the program's own filters.  Constant
// filters are small caches whose values are set from code.

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class TField;
class TDataSet;
class TOrvClientDataSet;

ORV_DECLARE_EXCEPTION(EActiveFilterNotExists, Exception);

class TActiveFiltersSet : public TObject
{
public:
    // A second instance raises EDBKernelError.
    TActiveFiltersSet();
    ~TActiveFiltersSet() override;

    // Nothing unless the field belongs to a cached data set.  A name (or,
    // failing that, a title) already taken by another field is kept and
    // reported unless replace.
    void Register(TField *field, const QString &name, bool replace, const QString &aliasKey, const QString &title);
    void Remove(int index);
    void RemoveDataSet(TDataSet *cache);
    void RemoveByName(const QString &name);

    int GetCount() const { return int(items_.size()); }
    int IndexOf(const QString &name) const;
    QString GetName(int index) const { return items_.at(index).Name; }
    QString GetFieldName(int index) const { return items_.at(index).FieldName; }
    QString GetTitle(int index) const { return items_.at(index).Title; }
    TOrvClientDataSet *GetDataSet(int index) const { return items_.at(index).DataSet; }
    bool IsUserFilter(int index) const;
    QString GetAliasValue(const QString &key) const;
    // The field of the filter named Text (or "<table.field>"), else titled
    // Text (blanks written as "_"); nothing when that field has no value.
    TField *FindField(const QString &text) const;

    using TEnumCallback = std::function<void(const QString &displayText, QObject *form)>;
    using TDisplayTextBuilder = std::function<QString(TOrvClientDataSet *dataSet, const QString &fieldName,
                                                      const QString &name, const QString &title)>;
    void EnumerateForForm(const TEnumCallback &callback, QObject *form) const;
    // The cached-data-set layer's display text of a filter.
    static void SetDisplayTextBuilder(const TDisplayTextBuilder &builder);

private:
    struct Item {
        QString Name, FieldName, Title;
        QPointer<TOrvClientDataSet> DataSet;
    };
    QList<Item> items_;
    QList<QPair<QString, QString>> aliases_;
};

// The process's set (created on first use).
TActiveFiltersSet *GetActiveFiltersSet();
// The process's set when it exists; never creates it.
TActiveFiltersSet *FindActiveFiltersSet();

// Named constant-filter caches, owned by the registry.
class TCustomConstAF : public TObject
{
public:
    ~TCustomConstAF() override;
    // The cache registered under name; a new one when absent.
    TOrvClientDataSet *GetCache(const QString &name);
    // -1 when not registered; else frees the cache.
    int Remove(const QString &name);
    int Count() const { return int(items_.size()); }

private:
    QList<QPair<QString, TOrvClientDataSet *>> items_;
};

TCustomConstAF *GetConstActiveFilters();
TCustomConstAF *FindConstActiveFilters();

// Opens the cache empty when closed, registers its field name as a filter
// and puts value into its single record (no edit when it already holds it).
void SetConstActiveFilter(TOrvClientDataSet *cache, const QString &name, const QVariant &value,
                          const QString &title);
