// Cell display of the grid operator: rich-text and memo texts and row
// colours from the row colour field.

#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtf/rtftext.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/gridoperator.h"

QString TGridOperator::RtfPlainText(const QString &rtf)
{
    if (!rtfTexts_)
        rtfTexts_ = std::make_unique<TRtfTextCache>();
    return rtfTexts_->PlainText(rtf);
}

void TGridOperator::GetDisplayText(const QString &, QString &text)
{
    // Lookup texts take the place of keys under ShowLookup; any other
    // rich-text value is shown as plain text.
    if (IsRtfText(text))
        text = RtfPlainText(text);
}

void TGridOperator::GetMemoDisplayText(const QString &, QString &text)
{
    if (IsRtfText(text))
        text = RtfPlainText(text);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
}

void TGridOperator::ApplyRowColor(const QString &colorFieldName, bool selected, TColor &color, TColor &fontColor)
{
    TDataSet *ds = grid_ && grid_->DataSource() ? grid_->DataSource()->DataSet() : GetCache();
    TField *field = ds ? ds->FindField(colorFieldName) : nullptr;
    if (!field)
        return;
    bool ok = false;
    const qint64 value = field->AsString().trimmed().toLongLong(&ok);
    ApplyRowColour(ok ? TColor(value) : TColor(0), selected, SelectedAltColor, color, fontColor);
}
