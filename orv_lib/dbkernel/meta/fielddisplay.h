#pragma once
// Field display setup from the metadata: display and edit formats, widths,
// alignment and text handlers for rates, percentages, Booleans,
// multi-language texts, minute durations, fixed value lists, times, dates,
// floats and binary values; the key/value data sets behind fixed value
// lists; the field types a cache gives its columns; labels and visibility
// from the metadata; duplicate-key removal; the names of a cache's
// indexes.  Handlers are only attached where a field has none of its own.
//
// The cached-data-set layer tells which fields it has metadata for through
// a finder (SetCacheFieldInfoFinder); the layers above the kernel hand in
// the masked-date routines and the duration binding.

#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDBAccess;
class TFieldProps;
class TTableProps;
class TOrvClientDataSet;
class TClientDataSet;

// ---------------------------------------------------------------- hooks

using TNormalizeMaskedDateFunc = QString (*)(const QString &text, const QString &mask);
using TFormatDateByMaskFunc = QString (*)(const QString &mask, TDateTime value);
void SetMaskedDateRoutines(TNormalizeMaskedDateFunc normalize, TFormatDateByMaskFunc format);
// Without registered routines the text is trimmed (normalise) and the
// value given in the default date-time format (format).
QString KrnNormalizeMaskedDateText(const QString &text, const QString &mask);
QString KrnFormatDateByMask(const QString &mask, TDateTime value);

using TFieldBinder = std::function<void(TField *field)>;
// The duration module's binding of minute fields.
void SetDurationFieldBinder(const TFieldBinder &binder);
void BindDurationField(TField *field);

// What the cached-data-set layer knows about a field: whether its data set
// is a cache, its metadata, and the data type of the request's select item
// of that name (dtUnknown when none).
struct TCacheFieldInfo {
    bool IsCache = false;
    TFieldProps *Props = nullptr;
    TDataType ItemType = dtUnknown;
    TDBAccess *Access = nullptr;
};
using TCacheFieldInfoFinder = std::function<TCacheFieldInfo(TField *field)>;
void SetCacheFieldInfoFinder(const TCacheFieldInfoFinder &finder);
TCacheFieldInfo FindCacheFieldInfo(TField *field);

// ------------------------------------------------------- display formats

struct TKrnDisplayFormats {
    QString CoursDisplay = QStringLiteral("#,##0.000000;;#");
    QString CoursEdit = QStringLiteral("#.######;;#");
    QString TauxDisplay = QStringLiteral("#,##0.00;;#");
    QString TauxEdit = QStringLiteral("0.00;;");
    QString FloatDisplay = QStringLiteral("#,##0.########;;");
    QString FloatEdit = QStringLiteral("0.########;;");
    QString CurrencyDisplay = QStringLiteral("#,##0.00####;;#");
    QString CurrencyEdit = QStringLiteral("0.00####;;");
};
// Process-wide; other subsystems may change them.
TKrnDisplayFormats &KrnDisplayFormats();

// ------------------------------------------------------- display setup

void SetupFieldsDisplay(TDBAccess *access, TDataSet *dataSet);
void SetupFieldDisplay(TDBAccess *access, TField *field);
void SetupTimeField(TField *field);
void SetupLangField(TDBAccess *access, TField *field);
bool IsTimeField(const TCacheFieldInfo &info);
QString GetBooleanText(TField *field);

// Fixed value lists: the resolved value of the stored key (nothing when the
// field has no description), and the key of a typed value.
void GetLookupFieldText(TField *sender, QString &text, bool displayText);
void SetLookupFieldText(TField *sender, const QString &text);

// ------------------------------------------------- key/value data sets

// Fields ACTIVE, KEY, VALUE, ORD (KEY and ORD hidden), index on ORD,
// change log off, on the first row.  Lines are key=value; owner defaults
// to the access.
TOrvClientDataSet *CreateKeyValueDataSet(TDBAccess *access, const QStringList &lines, TFieldType keyType,
                                         QObject *owner = nullptr);
// Nothing unless the field has a consistent fixed value list; a list with
// different numbers of keys and values raises EDBKernelError.  Owned by the
// access it is kept under TABLE.FIELD.
TOrvClientDataSet *CreateLookupDataSet(TDBAccess *access, TFieldProps *props, QObject *owner = nullptr);
TOrvClientDataSet *GetLookupDataSet(TDBAccess *access, TFieldProps *props);

// ---------------------------------------------- cache field definitions

// A SELECT item that is an expression: its alias and data type.
struct TExprItemInfo {
    QString Alias;
    TDataType DataType = dtUnknown;
};

// The field type and size a cache gives a column of the reported source
// type, from its metadata (may be nullptr), the connection kind and the
// request's expression items (hasRequest: a request bound to an access).
void MapCacheFieldType(const QString &name, TFieldType sourceType, const TFieldProps *props, int size,
                       bool isOracle, bool hasRequest, const QList<TExprItemInfo> &exprItems,
                       TFieldType &fieldType, int &fieldSize);
void AddMappedFieldDef(TFieldDefs &defs, const QString &name, TFieldType sourceType, const TFieldProps *props,
                       int size, bool isOracle, bool hasRequest, const QList<TExprItemInfo> &exprItems);

// Labels and visibility of a whole-row select: every field with metadata
// takes the metadata label and is hidden when the metadata says so (unless
// showAll).
void SetupLabelsFromMetadata(TDataSet *dataSet, bool showAll);
// One field: visible unless (it has metadata whose VISIBLE flag is off and
// not showAll); label from the title when set and different from the field
// name, else from the metadata.
void SetupFieldLabel(TField *field, const TFieldProps *props, const QString &title, bool showAll);

// Keeps one record of each key value (inside a bulk update of the caller),
// restoring the filter and its state; an unknown key field raises the data
// set's field-not-found error.
void RemoveDuplicateKeys(TDataSet *dataSet, const QString &keyField);

// ------------------------------------------------------- cache indexes

// "idx" + first counter + second counter + "D"/"A": the first counter
// counts up to the largest 32-bit value, then the second one does.
QString NewCacheIndexName(bool descending);
// The index definition whose fields equal names (ignoring case) with the
// same direction, else a new one (case-insensitive, descending when asked)
// added to the data set when it is open.  The index name (empty when a new
// one was not added).
QString FindOrAddCacheIndex(TClientDataSet *dataSet, const QString &names, bool descending);
// Drops names of missing fields and of blob or memo fields (semicolons;
// commas accepted); with an empty result, the table's key when it is a
// single existing field, else empty.
QString CleanIndexFieldNames(TDataSet *dataSet, const QString &names, const TTableProps *table);
