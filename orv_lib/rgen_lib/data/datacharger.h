#pragma once
// The columns of a generator's temporary data set: each is fed from a field
// of the report's data set or from a report expression (TDataSourcer); the
// loader copies a record's plain columns and its aggregate columns
// (TDataCharger).  And a reader of separated lists (TCommaStrEnum).

#include "orv_lib/platform/data/fields.h"

#include <QtCore/QHash>

#include <memory>
#include <vector>

class IRptGenerator;
class TDataSet;
class TRptExpr;

class TDataSourcer : public TObject
{
public:
    // expression: the source expression (none for a column fed from a
    // field only), freed with the column when owned; sourceField: a field
    // of the report's data set, or none.  The owning generator is the
    // expression's, unless one is given.
    TDataSourcer(TRptExpr *expression, const QString &name, TField *sourceField, bool ownsExpression = true,
                 IRptGenerator *generator = nullptr);
    ~TDataSourcer() override;

    // The source field's value (or the generator's field value, when it
    // gives one) as the display format makes it; without a source field,
    // the expression's value.  An expression in error raises its parse
    // error here.
    QVariant GetValue();
    // The column name, else the source field's display label.
    QString GetCaption() const;
    // The source field's name, else the column name.
    QString GetSourceName() const;
    // A non-empty format picks the formatting by the destination field's
    // type: date and time fields as dates, smallint, integer, word, float
    // and currency fields as numbers (a null gives an empty text); other
    // types, and an empty format, are not formatted.
    void SetDisplayFormat(const QString &format);
    QString DisplayFormat() const { return displayFormat_; }
    bool Formats() const { return formatKind_ != fmNone; }

    TRptExpr *Expression() const { return expression_; }
    bool IsAggregate() const;
    IRptGenerator *Generator() const { return generator_; }
    TField *SourceField() const { return sourceField_; }
    QString Name() const { return name_; }
    TField *DestField() const { return destField_; }
    // A new destination picks the formatting again for its type.
    void SetDestField(TField *field);

private:
    enum TFormatKind { fmNone, fmDateTime, fmNumber };
    void chooseFormatting();
    QVariant formatted(const QVariant &value) const;

    IRptGenerator *generator_;
    TRptExpr *expression_;
    bool ownsExpression_;
    TField *destField_ = nullptr;
    TField *sourceField_;
    QString name_;
    QString displayFormat_;
    TFormatKind formatKind_ = fmNone;
};

class TDataCharger : public TObject
{
public:
    TDataCharger();
    ~TDataCharger() override;

    // Takes the source; it goes among the aggregate columns when its
    // expression is an aggregate, else among the plain ones.
    void Add(TDataSourcer *source);
    // The same for a column whose destination field is called name.
    void AddNamed(const QString &name, TDataSourcer *source);
    int Count() const { return int(items_.size()); }
    TDataSourcer *Items(int i) const { return items_[size_t(i)].get(); }
    const QList<TDataSourcer *> &Plain() const { return plain_; }
    const QList<TDataSourcer *> &Aggregates() const { return aggregates_; }
    // The first column whose source name is name (letter case ignored).
    TDataSourcer *FindBySourceName(const QString &name) const;
    // The destination name of a column: the recorded one, else its source
    // name.
    QString DestName(const TDataSourcer *source) const;

    // For every column whose expression state is in kinds (a bit per
    // state, 1 << TRptExpr::State()), the expression's field references
    // whose usage shares a bit with kindMask are bound to dataSet; then every
    // column's destination becomes dataSet's field of its destination name
    // (EDatabaseError when there is none).
    void Bind(TDataSet *dataSet, int kindMask, int kinds);
    // Plain columns into their destinations: with an index data set only
    // those named by its current index fields (the system key field left
    // out), else all.
    void CopyRecord(TDataSet *indexDataSet = nullptr);
    void CopyAggregates();
    // Aggregate values live in the run's accumulator, one record per group;
    // a column keeps nothing of its own to start again.
    void ResetAggregates();
    bool HasAggregates() const { return !aggregates_.isEmpty(); }
    void Clear();

private:
    static void store(TDataSourcer *source);

    std::vector<std::unique_ptr<TDataSourcer>> items_;
    QList<TDataSourcer *> plain_;
    QList<TDataSourcer *> aggregates_;
    QHash<const TDataSourcer *, QString> names_;
};

// The key field that every buffer of the generator has; never copied by
// index.
inline constexpr const char *SystemRecordKeyField = "RECORD_KEY__ID__SYS__INT";

class TCommaStrEnum : public TObject
{
public:
    explicit TCommaStrEnum(const QString &text = QString(), const QString &separator = QStringLiteral(","));

    // A new text starts from the beginning; the same text keeps the
    // position.
    void SetText(const QString &text);
    const QString &Text() const { return text_; }
    // The first item.
    QString First();
    // The text up to the next separator (or the end), moving past it.
    QString Next();
    bool AtEnd() const { return pos_ >= text_.size(); }
    const QString &Current() const { return current_; }
    // Clears list and adds every non-empty item in order.
    void ToList(TStrings &list);

private:
    QString separator_;
    QString text_;
    qsizetype pos_ = 0;
    QString current_;
};
