#pragma once
// Conditional formats of report cells: an ordered list of conditions, each
// a report formula with a font colour and a cell colour; the first
// condition whose formula yields True gives a cell its colours.

#include "orv_lib/rgen_lib/settings/inifont.h"
#include "orv_lib/rgen_lib/settings/storedini.h"

#include <memory>
#include <vector>

class TAccumulator;
class TDataSet;
class TRptExpr;

class TConditionFormat : public TObject
{
public:
    TConditionFormat();
    ~TConditionFormat() override;

    // The compiled formula (empty until Compile).
    TRptExpr *Expr() const { return expr_.get(); }
    QString Expression;
    TRptColor FontColor = 0;
    TRptColor CellColor = 0xFFFFFF;

    // Compiles Expression over dataSet (with the run's accumulator when
    // given); a formula in error raises its parse error.
    void Compile(TDataSet *dataSet, TAccumulator *accumulator = nullptr);
    // True only when the formula's value is the Boolean True; an empty
    // formula is never met; a formula in error raises its parse error.
    bool IsMet();

private:
    std::unique_ptr<TRptExpr> expr_;
};

// One row of the condition editor: a formula and its two colours.
struct TConditionRow {
    QString Formula;
    TRptColor CellColor = 0xFFFFFF;
    TRptColor FontColor = 0;
};

class TConditionFormatList : public TStoredInIniObject
{
public:
    TConditionFormatList();
    ~TConditionFormatList() override;

    TConditionFormat *Add();
    void Clear();
    int Count() const { return int(items_.size()); }
    TConditionFormat *GetItem(int index) const { return items_[size_t(index)].get(); }

    // The colours of the first condition met; unchanged when none is.
    void GetColors(TRptColor &cellColor, TRptColor &fontColor);
    void CompileAll(TDataSet *dataSet, TAccumulator *accumulator = nullptr);
    // The editor's rows in order; a row whose formula is blank is left out,
    // the others keep their formula trimmed.
    void SetRows(const QList<TConditionRow> &rows);

    // "ConditionCount", then "Expression"i (trimmed), "FontColor"i and
    // "CellColor"i from 0; keys of conditions beyond the count, left by an
    // earlier save, are removed.
    void SaveToIni(TIniFileFake *ini) const override;
    // Clears the list first; colours read with default 0.
    void LoadFromIni(TIniFileFake *ini) override;

private:
    std::vector<std::unique_ptr<TConditionFormat>> items_;
};
