#pragma once
// Short queries whose parameters are given as a flat list of name/value
// pairs, a cache over one whole table, and a record walker that joins
// column values of a data set into one delimited text.  "access" nullptr
// means the access of the program's server module.

#include "orv_lib/platform/data/fields.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <functional>
#include <memory>

class TDataSet;
class TDBAccess;
class TDBCache;
class TLightQuery;

// 0 for an unassigned, null or empty value, else its integer conversion.
int VariantToIntOrZero(const QVariant &Value);

// A maps a parameter name before use (may be empty).
using TParamNameMap = std::function<QString(const QString &name)>;

// Assigns the pairs (name, value, name, value, ...) to params: a null value
// clears the parameter (its type stays); a list value fills the parameters
// name1, name2, ... (one per element, input-output); a text of 256
// characters or more goes in as a memo; after any other non-null value the
// parameter is input-output.  An empty list changes nothing.  A list of odd
// length or a name that is no text is refused with "Не верный формат
// массива параметров"; any failure while a pair is assigned becomes
// "Ошибка при заполнении параметров из массива:\r\n" and its message.
void FillParamsFromArray(const QVariantList &Values, TParams &Params, const TParamNameMap &NameMap = {});

// A new light query on the access with its text (no macros); the caller
// owns it.  Params is its parameter list.
std::unique_ptr<TLightQuery> CreateLightQuery(const QString &SQL, TParams **Params, TDBAccess *Access);
// Opened with its parameters filled; the caller owns it (freed on failure).
std::unique_ptr<TLightQuery> OpenQueryWithParams(const QString &SQL, const QVariantList &Params, TDBAccess *Access);
// The named column (the first one for an empty name) of the first row;
// an invalid value without rows.
void QueryFieldValue(const QString &SQL, const QString &FieldName, TDBAccess *Access, QVariant &Value);
void QueryFieldValueWithParams(const QString &SQL, const QString &FieldName, const QVariantList &Params,
                               QVariant &Value, TDBAccess *Access);
void QuerySingleValue(const QString &SQL, TDBAccess *Access, QVariant &Value);
void QuerySingleValueWithParams(const QString &SQL, const QVariantList &Params, QVariant &Value, TDBAccess *Access);
// Executes the statement with its parameters.
void ExecSQLWithParams(const QString &SQL, const QVariantList &Params, TDBAccess *Access);
void ExecSQLText(const QString &SQL, TDBAccess *Access);
// DataSetToCommaText of the query's rows for the given columns.
void QueryColumnAsCommaText(const QString &SQL, const QString &FieldNames, const QVariantList &Params,
                            TDBAccess *Access, QString &Text);
// A cache of the whole table with cached updates and a request of its own;
// the caller frees it.
std::unique_ptr<TDBCache> OpenTableCache(const QString &TableName, TDBAccess *Access);

// ------------------------------------------------------------ record walker

using TDataSetTest = std::function<bool(TDataSet *DataSet)>;

// An action on the records of a data set.
class TDSRecordOperation
{
public:
    virtual ~TDSRecordOperation() = default;
    TDataSet *DataSet = nullptr;
    TDataSetTest OnStop, OnFilter;
    virtual void ProcessRecord(TDataSet *) {}
    // One record: skipped when OnFilter answers false, else processed;
    // false when OnStop then asks to end the walk.
    bool Step();
};

// Joins the text of fields of each record, quoted, into Text.
class TCommaTextOperation : public TDSRecordOperation
{
public:
    TCommaTextOperation(const QString &FieldNames, QChar Delimiter, QChar QuoteChar);
    QStringList FieldNames;
    QChar Delimiter, QuoteChar;
    QString Text;
    void ProcessRecord(TDataSet *DataSet) override;
};

// Controls off, position and after-scroll handler kept for an update.
class TDataSetUpdate
{
public:
    virtual ~TDataSetUpdate() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

class TSingleDataSetUpdate : public TDataSetUpdate
{
public:
    TSingleDataSetUpdate(TDataSet *DataSet, bool KeepPosition);
    void BeginUpdate() override;
    void EndUpdate() override;

    TDataSet *DataSet;
    bool KeepPosition;

private:
    QByteArray bookmark_;
    bool hasBookmark_ = false;
    TDataSetNotifyEvent savedAfterScroll_;
};

std::unique_ptr<TSingleDataSetUpdate> BeginDataSetUpdate(TDataSet *DataSet, bool KeepPosition);
void EndDataSetUpdate(std::unique_ptr<TSingleDataSetUpdate> Update);

// Walks the records from the first one; the position, the after-scroll
// handler and the controls come back also when the operation fails.
void ForEachRecord(TDataSet *DataSet, TDSRecordOperation &Operation);
// The values of the fields (a comma text of names) of the visited records:
// with one field its text, with several their texts quoted and joined by
// the delimiter; each record's value quoted and the values joined by the
// delimiter.  Unique: once each, sorted.
void DataSetToDelimitedText(TDataSet *DataSet, const QString &FieldNames, QChar Delimiter, QChar QuoteChar,
                            bool Unique, const TDataSetTest &OnStop, const TDataSetTest &OnFilter, QString &Text);
// Delimiter "," and quote '"'; an empty text for a closed data set.
void DataSetToCommaText(TDataSet *DataSet, const QString &FieldNames, bool Unique, const TDataSetTest &OnStop,
                        const TDataSetTest &OnFilter, QString &Text);

class IProgressBarIndicator;
// A wait window of the setup run (the kernel's wait window, else the
// application's indicator; none in silent mode) showing Caption, with its
// position at 0 of Maximum.
std::shared_ptr<IProgressBarIndicator> StartSetupWait(const QString &Caption, int Maximum);
