/*
 * Chooses a cell colour and a font colour from an ordered list of conditions, each an expression
 * with two colours. Add, SetRows and LoadFromIni only fill in texts and colours; CompileAll must
 * then bind the expressions to a data set and an accumulator before GetColors evaluates them. A
 * later change to Expression has no effect until the next compile. In the INI section the
 * conditions are keys numbered from 0 beside a count.
 */
#include "orv_lib/rgen_lib/source/condformat.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/expr/rptexpr.h"
#include "orv_lib/rgen_lib/source/modelini.h"

namespace condformat_cpp {

const QString kCount = QStringLiteral("ConditionCount");
const QString kExpression = QStringLiteral("Expression");
const QString kFontColor = QStringLiteral("FontColor");
const QString kCellColor = QStringLiteral("CellColor");

} // namespace condformat_cpp

TConditionFormat::TConditionFormat() : expr_(std::make_unique<TRptExpr>()) {}

TConditionFormat::~TConditionFormat() = default;

// The accumulator goes in through the constructor, so each compile builds a new evaluator instead
// of changing the old one.
void TConditionFormat::Compile(TDataSet *dataSet, TAccumulator *accumulator)
{
    expr_ = std::make_unique<TRptExpr>(accumulator);
    expr_->SetDataSet(dataSet);
    expr_->SetText(Expression);
}

bool TConditionFormat::IsMet()
{
    if (!expr_)
        return false;
    const QVariant v = expr_->Evaluate();
    // Only a real boolean true meets the condition; a numeric 1 or the text "true" does not.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

TConditionFormatList::TConditionFormatList() = default;
TConditionFormatList::~TConditionFormatList() = default;

TConditionFormat *TConditionFormatList::Add()
{
    items_.push_back(std::make_unique<TConditionFormat>());
    // The pointer stays valid while the list grows, since the vector moves only the owning
    // pointers; Clear ends its life.
    return items_.back().get();
}

void TConditionFormatList::Clear() { items_.clear(); }

// The first condition met wins, so order matters: with "x > 5" before "x > 3", a value of 7 takes
// the colours of the first. When none is met both arguments stay as they were, so the caller must
// set them beforehand.
void TConditionFormatList::GetColors(TRptColor &cellColor, TRptColor &fontColor)
{
    for (const auto &c : items_) {
        if (c->IsMet()) {
            cellColor = c->CellColor;
            fontColor = c->FontColor;
            return;
        }
    }
}

void TConditionFormatList::CompileAll(TDataSet *dataSet, TAccumulator *accumulator)
{
    for (const auto &c : items_)
        c->Compile(dataSet, accumulator);
}

// Rows with a blank formula are dropped, so positions can shift: three rows with an empty middle
// one become conditions 0 and 1.
void TConditionFormatList::SetRows(const QList<TConditionRow> &rows)
{
    Clear();
    for (const TConditionRow &r : rows) {
        const QString formula = r.Formula.trimmed();
        if (formula.isEmpty())
            continue;
        TConditionFormat *c = Add();
        c->Expression = formula;
        c->CellColor = r.CellColor;
        c->FontColor = r.FontColor;
    }
}

void TConditionFormatList::SaveToIni(TIniFileFake *ini) const
{
    using namespace condformat_cpp;
    const QString s = GetSection();
    ini->WriteInteger(s, kCount, Count());
    for (int i = 0; i < Count(); ++i) {
        const TConditionFormat *c = items_[size_t(i)].get();
        const QString n = QString::number(i);
        ini->WriteString(s, kExpression + n, c->Expression.trimmed());
        ini->WriteInteger(s, kFontColor + n, c->FontColor);
        ini->WriteInteger(s, kCellColor + n, c->CellColor);
    }
    // Removes what a longer list left behind, up to the first number with none of the three keys.
    // Going from five conditions to three deletes numbers 3 and 4 and stops at 5.
    for (int i = Count();; ++i) {
        const QString n = QString::number(i);
        bool any = false;
        for (const QString &key : {kExpression + n, kFontColor + n, kCellColor + n}) {
            if (ini->ValueExists(s, key)) {
                ini->DeleteKey(s, key);
                any = true;
            }
        }
        if (!any)
            break;
    }
}

void TConditionFormatList::LoadFromIni(TIniFileFake *ini)
{
    using namespace condformat_cpp;
    Clear();
    const QString s = GetSection();
    int count = rgenini::ReadInt(ini, s, kCount, 0);
    // A count far beyond the keys present stands for no conditions of
    // substance: it is cut to the number of keys (each condition has three).
    if (count > 100) {
        TStringList keys;
        ini->ReadSection(s, &keys);
        // A genuine list of 150 has 451 keys with the count and passes unchanged, while a count of
        // 5000 beside 7 keys becomes 7.
        if (count > keys.Count()) {
            rgenini::WarnKey(ini, s, kCount,
                             QStringLiteral("%1 conditions but %2 keys; read as %2.")
                                 .arg(QString::number(count), QString::number(keys.Count())));
            count = keys.Count();
        }
    }
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        TConditionFormat *c = Add();
        // A missing expression still yields a condition, with empty text, so list positions keep
        // matching the key numbers.
        c->Expression = ini->ReadString(s, kExpression + n, QString()).trimmed();
        c->FontColor = rgenini::ReadInt(ini, s, kFontColor + n, 0);
        c->CellColor = rgenini::ReadInt(ini, s, kCellColor + n, 0);
    }
}
