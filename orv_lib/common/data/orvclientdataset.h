#pragma once
// The in-memory data set of the framework: the client data set plus a
// field lookup by name that does not scan the field list, and the list of
// event hooks (TDbEvents) bound to it.

#include "orv_lib/platform/data/dbclient.h"

#include <QtCore/QHash>

#include <functional>
#include <memory>

class TDbEventsList;

// Index of a data set's fields by name, built lazily and rebuilt when the
// number of fields changes; remembers the last lookup.
class TSortedFieldList : public TObject
{
public:
    using TTranslateEvent = std::function<void(const QString &Name, QString &Result)>;

    TDataSet *DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet *ds);
    void Clear();
    void Rebuild();
    TField *FindField(const QString &name);
    int Count() const { return int(names_.size()); }
    TField *LastField() const { return lastField_; }
    QString LastName() const { return lastName_; }
    TTranslateEvent Translate;

private:
    TDataSet *dataSet_ = nullptr;
    QHash<QString, TField *> names_;
    TField *lastField_ = nullptr;
    QString lastName_;
};

class TOrvClientDataSet : public TClientDataSet
{
    Q_OBJECT
public:
    explicit TOrvClientDataSet(QObject *owner = nullptr);
    ~TOrvClientDataSet() override;

    // The name under which a requested field is stored; descendants map
    // legacy names here.
    virtual void TranslateFieldName(const QString &name, QString &result);
    virtual TField *FindFieldFast(const QString &name);
    // EDatabaseError "Field 'DataSet.Name' not found" when absent.
    virtual TField *FieldByNameFast(const QString &name);
    void ResetFieldIndex();
    TSortedFieldList &FieldIndex() { return *fieldIndex_; }

    void SetActive(bool value) override;
    void CloneCursor(TClientDataSet *source, bool reset, bool keepSettings = false) override;

    // Hooks bound to this data set (created on first use).
    TDbEventsList *EventHooks(bool create);

private:
    std::unique_ptr<TSortedFieldList> fieldIndex_;
    std::unique_ptr<TDbEventsList> hooks_;
};

// Lets the component helpers tell whether a control's field holds a value
// (SetFieldHasValue): a string field when its text is not empty, any other
// field when it is not null.  Start-up.
void InitDataFieldHelpers();
