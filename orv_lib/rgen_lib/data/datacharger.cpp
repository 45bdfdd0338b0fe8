/*
 * Fills the fields of one data set from another or from report expressions, one column at a time,
 * and also reads separated lists. Columns are added first, then Bind gives each its destination
 * field, and only after that do CopyRecord and CopyAggregates move values; a column with no
 * destination is passed over. The charger owns its columns, while the plain and aggregate lists
 * and the name table hold bare pointers to them.
 */
#include "orv_lib/rgen_lib/data/datacharger.h"

#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QDateTime>

namespace datacharger_cpp {

// Gives a day count from 30 December 1899 with the time as its fraction. A bare time is put on
// that zero day, so 18:00 becomes 0.75, and a bare date gets midnight, so it stays whole. Any
// other type is taken as already being such a number.
TDateTime toDateTime(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime: return QDateTimeToDateTime(v.toDateTime());
    case QMetaType::QDate: return QDateTimeToDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTimeToDateTime(QDate(1899, 12, 30), v.toTime());
    default: return v.toDouble();
    }
}

} // namespace datacharger_cpp

// ------------------------------------------------------------ TDataSourcer

TDataSourcer::TDataSourcer(TRptExpr *expression, const QString &name, TField *sourceField, bool ownsExpression,
                           IRptGenerator *generator)
    : generator_(generator ? generator : (expression ? expression->Generator() : nullptr)),
      expression_(expression), ownsExpression_(ownsExpression), sourceField_(sourceField), name_(name)
{
}

TDataSourcer::~TDataSourcer()
{
    if (ownsExpression_)
        delete expression_;
}

bool TDataSourcer::IsAggregate() const { return expression_ && expression_->State() == TRptExpr::esAggregate; }

QVariant TDataSourcer::GetValue()
{
    // The display format is applied only to field values; an expression's result leaves here as it
    // was evaluated, even when a format is set.
    if (!sourceField_)
        return expression_ ? expression_->Evaluate() : QVariant();
    QVariant v;
    if (!generator_ || !generator_->GetFieldValue(sourceField_->DataSet(), sourceField_, v))
        v = sourceField_->Value();
    return formatKind_ == fmNone ? v : formatted(v);
}

QVariant TDataSourcer::formatted(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (formatKind_ == fmDateTime)
        return FormatDateTime(displayFormat_, datacharger_cpp::toDateTime(value));
    return FormatFloat(displayFormat_, value.toDouble());
}

QString TDataSourcer::GetCaption() const
{
    if (!name_.isEmpty())
        return name_;
    return sourceField_ ? sourceField_->DisplayLabel() : QString();
}

QString TDataSourcer::GetSourceName() const { return sourceField_ ? sourceField_->FieldName() : name_; }

void TDataSourcer::SetDisplayFormat(const QString &format)
{
    if (format == displayFormat_)
        return;
    displayFormat_ = format;
    chooseFormatting();
}

void TDataSourcer::SetDestField(TField *field)
{
    destField_ = field;
    chooseFormatting();
}

// Both setters end here, so format and destination may be set in either order. The kind returns to
// none first, so a column moved to a text field drops the formatting chosen for its former
// destination.
void TDataSourcer::chooseFormatting()
{
    formatKind_ = fmNone;
    if (displayFormat_.isEmpty() || !destField_)
        return;
    switch (destField_->DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime: formatKind_ = fmDateTime; break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency: formatKind_ = fmNumber; break;
    default: break;
    }
}

// ------------------------------------------------------------ TDataCharger

TDataCharger::TDataCharger() = default;
TDataCharger::~TDataCharger() = default;

void TDataCharger::Add(TDataSourcer *source)
{
    // Ownership passes here. The choice of list below is made once, from the expression's state at
    // this moment; a state that changes later does not move the column.
    items_.emplace_back(source);
    (source->IsAggregate() ? aggregates_ : plain_).append(source);
}

void TDataCharger::AddNamed(const QString &name, TDataSourcer *source)
{
    Add(source);
    names_.insert(source, name);
}

TDataSourcer *TDataCharger::FindBySourceName(const QString &name) const
{
    for (const auto &s : items_)
        if (s->GetSourceName().compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

QString TDataCharger::DestName(const TDataSourcer *source) const
{
    const auto it = names_.constFind(source);
    return it != names_.constEnd() ? *it : source->GetSourceName();
}

void TDataCharger::Bind(TDataSet *dataSet, int kindMask, int kinds)
{
    for (const auto &s : items_) {
        TRptExpr *e = s->Expression();
        // With kinds = 1 << TRptExpr::esAggregate, for example, only aggregate expressions have
        // their references bound, yet the destination below is set for every column. A missing
        // field raises partway, leaving the earlier columns already bound to the new data set.
        if (e && (kinds & (1 << e->State())))
            e->FieldNodes().BindFieldNodes(dataSet, kindMask);
        s->SetDestField(dataSet->FieldByName(DestName(s.get())));
    }
}

// Formatted values come only from date and number destinations, so they take the text branch and
// are read back: the field keeps the value as displayed, not at full precision.
void TDataCharger::store(TDataSourcer *source)
{
    TField *dest = source->DestField();
    if (!dest)
        return;
    const QVariant v = source->GetValue();
    // A formatted value is text; a field of another type reads it as its
    // text form (an empty text is null).
    if (v.typeId() == QMetaType::QString && !IsTextType(dest->DataType()))
        dest->SetAsString(v.toString());
    else
        dest->SetValue(v);
}

void TDataCharger::CopyRecord(TDataSet *indexDataSet)
{
    auto *indexed = dynamic_cast<TClientDataSet *>(indexDataSet);
    // Null, or a data set that is not a client data set, means a full copy.
    if (!indexed) {
        for (TDataSourcer *s : plain_)
            store(s);
        return;
    }
    for (int i = 0; i < indexed->IndexFieldCount(); ++i) {
        const QString name = indexed->IndexFields(i)->FieldName();
        if (name.compare(QLatin1String(SystemRecordKeyField), Qt::CaseInsensitive) == 0)
            continue;
        // Matched on the destination field's name, not the source's, since index fields belong to
        // the filled side. Several columns may match and each is stored, the last one winning.
        for (TDataSourcer *s : plain_)
            if (s->DestField() && s->DestField()->FieldName().compare(name, Qt::CaseInsensitive) == 0)
                store(s);
    }
}

void TDataCharger::CopyAggregates()
{
    for (TDataSourcer *s : aggregates_)
        store(s);
}

void TDataCharger::ResetAggregates() {}

void TDataCharger::Clear()
{
    // The lists and the name table go before the columns they point to. A name left behind could
    // be picked up by a new column allocated at the same address.
    plain_.clear();
    aggregates_.clear();
    names_.clear();
    items_.clear();
}

// ------------------------------------------------------------ TCommaStrEnum

TCommaStrEnum::TCommaStrEnum(const QString &text, const QString &separator) : separator_(separator), text_(text) {}

void TCommaStrEnum::SetText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    pos_ = 0;
    current_.clear();
}

QString TCommaStrEnum::First()
{
    pos_ = 0;
    return Next();
}

// For "a,,b" the calls give "a", "" and "b", with the position at 2, 3 and 4. A trailing separator
// adds no item: after "a" in "a," the position already equals the length. An empty separator makes
// the whole remaining text one item.
QString TCommaStrEnum::Next()
{
    if (pos_ >= text_.size()) {
        current_.clear();
        return current_;
    }
    const qsizetype at = separator_.isEmpty() ? -1 : text_.indexOf(separator_, pos_);
    if (at < 0) {
        current_ = text_.mid(pos_);
        pos_ = text_.size();
    } else {
        current_ = text_.mid(pos_, at - pos_);
        pos_ = at + separator_.size();
    }
    return current_;
}

void TCommaStrEnum::ToList(TStrings &list)
{
    list.Clear();
    if (text_.isEmpty())
        return;
    for (QString item = First();; item = Next()) {
        if (!item.isEmpty())
            list.Add(item);
        // Checked after the item is added, because the last item is returned with the position
        // already at the end. The walk uses the shared position, so it disturbs any enumeration in
        // progress.
        if (AtEnd())
            break;
    }
}
