#pragma once
// The cube of a pivot view: the rows of a data set read once, each field
// kept as a dimension (its distinct values, the members, in their order,
// and each row's member) and, for fields of numbers, dates and flags, as a
// column of numbers that measures add up.  A slice (olapslice.h) arranges
// the cube; the cube itself never changes until it is read again.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <vector>

class TDataSet;

// The errors of the pivot layer (a view file that cannot be read, a field
// the cube does not have).
class EOlapError : public Exception
{
public:
    using Exception::Exception;
};

enum class TOlapFieldKind { Text, Integer, Float, Currency, Boolean, Date, Time, DateTime };

// The texts of values by kind, in the rtl's Format and FormatDateTime
// patterns.
struct TOlapFormats
{
    QString Boolean = QStringLiteral("False,True");
    QString Date = QStringLiteral("dd.MM.yyyy");
    QString Time = QStringLiteral("h:mm");
    QString DateTime = QStringLiteral("h:mm dd.MM.yyyy");
    QString Float = QStringLiteral("%2.2n");
    QString Percent = QStringLiteral("%2.2n");
    QString Currency = QStringLiteral("%2.2m");
    QString Integer = QStringLiteral("%g");

    // The text of a number of the kind (a date, a time, a flag as 0 or 1).
    QString Text(TOlapFieldKind Kind, double Value) const;
};

// One distinct value of a field.  Key is the value in a stable text (the
// text itself, or the number in full precision; dates are their day
// numbers); the null member, always first, has an empty key and no value.
struct TOlapMember
{
    QString Key;
    QString Text;
    bool Null = false;
};

struct TOlapField
{
    QString Name;
    QString Caption;
    TOlapFieldKind Kind = TOlapFieldKind::Text;
    // Members[0] is the null member; the others follow in value order
    // (numbers by value, texts ignoring case).
    QList<TOlapMember> Members;
    // Each row's member (an index into Members).
    std::vector<int> Codes;
    // Each row's number and null flag (fields of numbers, dates and flags;
    // empty for texts); a null row holds 0.
    std::vector<double> Numbers;
    std::vector<char> Nulls;
    // Whether Members and Codes are made: at once for texts, for the others
    // when the field is first asked for as a dimension (a field that only
    // measures never needs them).
    bool Encoded = false;

    bool IsNumeric() const { return Kind != TOlapFieldKind::Text; }
    // The member of a key written by EncodeMemberKey, or -1.
    int FindMember(const QString &EncodedKey) const;
};

// The members as view files and filters name them: "-" for the null
// member, "=" and the key for any other.
QString EncodeMemberKey(const TOlapMember &Member);

class TOlapCube
{
public:
    TOlapCube() = default;
    TOlapCube(const TOlapCube &) = delete;
    TOlapCube &operator=(const TOlapCube &) = delete;

    // The data set read on activation (not owned; must outlive the cube or
    // be replaced before it goes).  Setting another one deactivates.
    void SetDataSet(TDataSet *DataSet);
    TDataSet *DataSet() const { return dataSet_; }
    // Activation reads every row of the data set (opening it when it is
    // closed is the caller's part: a closed data set raises EOlapError);
    // the current record is kept.
    void SetActive(bool Active);
    bool Active() const { return active_; }
    // Reads the data set again while active.
    void Refresh();

    int RowCount() const { return rowCount_; }
    int FieldCount() const { return int(fields_.size()); }
    // The field with its members and each row's member.
    const TOlapField &Field(int Index) const;
    // The field as read (its numbers and null flags; members only when
    // made), for measures.
    const TOlapField &FieldData(int Index) const { return fields_[size_t(Index)]; }
    // The field of the name (case ignored), or -1.
    int FieldIndex(const QString &Name) const;
    // The field names ordered by name, as the field list shows them.
    QStringList FieldNamesByName() const;

    TOlapFormats Formats;

private:
    void load();
    void encode(TOlapField &Field) const;
    TDataSet *dataSet_ = nullptr;
    bool active_ = false;
    int rowCount_ = 0;
    mutable std::vector<TOlapField> fields_;
};
