#pragma once
// The list engine's data model and the parts of its search panel that need
// no widgets: the records a search field is described by, the events the
// operator raises, the four operator lists of the search combos, the text
// of the applied values, the search models and the captions and key rules
// of the panel's value controls.

#include "orv_lib/platform/data/fields.h"

#include <QtCore/QChar>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDataSet;
class TField;
class TFieldProps;
class TDBLookup;

// One search field of the panel: its value control, its operator combo
// and the field name upper-cased.
struct TSearchItem {
    QObject *Edit = nullptr;
    QObject *Combo = nullptr;
    QString FieldName;
};

// The state of one search field: the operator's index and the value text.
struct TSearchCondition {
    int ComboIndex = 0;
    QString Text;
};

// A sum filter: a sum field and its condition.
struct TSumCondition {
    QString FieldName;
    QString Condition;
};

// Groups and sums: the group header fields and the summed fields of the
// settings; fixed groups: KeysList holds one "key=caption" line per group
// in display order, FieldsList "key@FIELD=value" lines (the values a row
// must have to belong to that group); a key without lines takes the rows
// no other group took.
struct TGridOperatorGroupOptions {
    QStringList HeaderFields;
    QStringList SumFields;
    QStringList KeysList;
    QStringList FieldsList;
    bool UseGrouping = true;
    bool operator==(const TGridOperatorGroupOptions &) const = default;
};

// The operator's events.  Allow starts True; False refuses the change.
using TChangeFindValue =
    std::function<void(const TSearchItem &SearchItem, int NewComboIndex, const QString &NewText, bool &Allow)>;
using TChangeFindField = std::function<void(const QString &OldFieldName, const QString &NewFieldName, bool &Allow)>;
using TOperateField = std::function<void(const QString &FieldName, bool &Allow)>;
using TChangeSortOrder = std::function<void(const QString &FieldName, int OldIndex, int NewIndex, bool &Allow)>;
using TChangeVisible = std::function<void(const QString &FieldName, bool Visible, bool &Allow)>;
using TChangeHeader = std::function<void(const QString &NewHeader, const QString &OldHeader, bool &Allow)>;
using TChangeFieldSort = std::function<void(const QString &AFieldName, bool &Allow)>;
// Sender: the control that changed (a menu item for OnBeforeSetModel), or
// nullptr.
using TControlNotifyEvent = std::function<void(QObject *Sender)>;
using TOnGetSaveKeyEvent = std::function<void(QObject *Sender, QString &Key)>;
// True: the owner configured the lookup.
using TOnSetupLookup =
    std::function<bool(TDBLookup *ADBLookup, const QString &ATableName, const QString &AFieldName)>;
using TOnGetFieldValue = std::function<QString(const QString &AMasterTable, const QString &ADetailField,
                                               const QString &AValueField, int AID, bool AForDisplay)>;
using TMovedEvent = std::function<void(QObject *Sender, int FromIndex, int ToIndex)>;

// Which operator list a search field's combo offers.
enum TSearchOperatorKind { sokText, sokNumber, sokDate, sokLink };

// The four operator lists in the language of the moment; the index in a
// list is the operator code of the search condition.
struct TSearchOperatorLists {
    QStringList Text, Number, Date, Link;
    // Read from the constant tables db_list and grid_const.
    static TSearchOperatorLists Load();
    const QStringList &For(TSearchOperatorKind kind) const;
};

// Number: integer, float and currency fields (a linked integer takes the
// link list); date: date-time fields; every other type: text.
TSearchOperatorKind SearchOperatorKindOf(TFieldType type, bool linked);
// Integer and autoincrement fields may link to another table.
bool IsLinkableSearchFieldType(TFieldType type);
// The search field's value control is a date edit.
bool IsDateSearchFieldType(TFieldType type);
// "Пусто" or "Заполнено" (grid_const 33 or 36): the value control is not
// used and is read-only.
bool IsEmptinessOperatorText(const QString &text);
// The combo item preselected for a field: "Содержит" in a text list, else
// none (-1).
int DefaultOperatorIndex(TSearchOperatorKind kind, const TSearchOperatorLists &lists);

// A key typed into the value control of an integer field: digits and
// Ctrl+C, Ctrl+V, Ctrl+X (the control characters 3, 22, 24) pass.
bool AcceptIntegerSearchChar(QChar key);

// The table an integer or autoincrement field links to: the parent of the
// first link of the field's table whose referring field is the field;
// empty when none.
QString GetLinkedTable(const TFieldProps *props);

// The search fields of a comma list that the data set has (all of them
// when there is no data set), in order.
QStringList ExistingSearchFields(const QString &fields, const TDataSet *dataSet);

// A field's caption on the panel: its display label when that differs from
// its name, else the grid column's caption (when there is one), else the
// field name.
QString SearchFieldCaption(const TField *field, const QString &fieldName, const QString &columnCaption);

// The applied values text: each value preceded by a carriage return.
QString JoinAppliedValues(const QStringList &values);
// Active: the text holds a character other than a carriage return.
bool IsAppliedValuesActive(const QString &appliedValues);

// The index of a field list among the models (comma lists compared
// without regard to case and blanks), -1 when none.
int SearchModelIndexOf(const QStringList &models, const QString &fields);
// The model shown after the settings were loaded: the requested fields
// when they are a model, else the default model (1-based) when in range,
// else -1 (an empty panel).
int InitialSearchModel(const QStringList &models, const QString &requestedFields, int defaultModel);
// A model's menu caption: the captions of its fields joined with ",".
QString SearchModelCaption(const QString &model, const std::function<QString(const QString &field)> &caption);
// A barcode field goes to the front of the panel's fields (once).
QString PutBarcodeFieldFirst(const QString &fields, const QString &barcodeField);
