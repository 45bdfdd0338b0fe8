#pragma once
// The report items of a generator and the writing of its template workbook:
// one sheet per band kind ("RepHEAD", "RepDETAIL", "RepTOTAL", "RepGROUPS",
// "RepTITLE", "RepFOOTER", "RepDataFooter"); column 1 of every row names the
// band it belongs to, the report's columns are columns 2 and following, and
// cells hold fixed text or field references [data set.field].

#include "orv_lib/rgen_lib/items/reportitems.h"
#include "orv_lib/rgen_lib/items/rowtype.h"
#include "orv_lib/rgen_lib/templates/templatesheets.h"

#include <functional>

class TReportFileIterator;
class TReportPageInfo;
class TObject;

// May change a template cell's text, font colour and background before it
// is written (fieldName empty for headings).
using TGetCellParamsEvent =
    std::function<void(const QString &fieldName, TRowType rowType, QString &text, TRptColor &fontColor,
                       TRptColor &color)>;
// Fills text with title lines, given the report-parameters font and the
// printable width (cm) of the template.
using TTitleLinesEvent =
    std::function<void(const TRptFont &font, QString &text, const std::function<double()> &printableWidth)>;

class TRptTemplateLayout
{
public:
    TRptTemplateLayout();
    ~TRptTemplateLayout();

    TRptHeader Heads;
    TDetailItems Details;
    TGroups Groups;
    TTotalDefs ReportTotals;
    TTitleItems Titles;
    TFooterItems Footers;
    TVirtualFields VirtualFields;

    bool ShowDetail = true;
    bool HasPageFooter = false;
    bool HasLastPageFooter = false;
    // "DET", or "DET!" and the maximum detail row height.
    QString DetailBandName = QStringLiteral("DET");
    TCellDefinition DataFooter;
    // The report-parameters style: alignment, font and colour of title lines.
    TCellDefinition ParamsStyle{nullptr, 0};
    // The page setup the title and printable widths are measured on (none:
    // titles keep L, the printable width is the template's).
    const TReportPageInfo *PageInfo = nullptr;
    TObject *Owner = nullptr;

    TGetCellParamsEvent OnGetCellParams;
    TTitleLinesEvent OnTitleLines;
    // Called between the sections: step (1 to 8) of 8.
    std::function<void(int step, int steps)> OnProgress;

    // Each line of text becomes a title item (tpAllPages) with the
    // parameters style's horizontal alignment, font and colour.
    void AddTitleLines(const QString &text);

    // Writes the template through it and saves it under fileName (kept in
    // memory by the iterator); Exception "FileName is missing!" for an empty
    // name.  With reportNames the seven sheets are added as report names.
    void WriteTemplate(TReportFileIterator &it, bool detailOnly, const QString &fileName,
                       TReportNames *reportNames = nullptr);

    // The group-row and totals-row counters after the last write.
    int GroupRow() const { return groupRow_; }
    int TotalRow() const { return totalRow_; }

private:
    void writeHeads(TReportFileIterator &it);
    int writeHeading(TReportFileIterator &it, THeadItem *h, int col, int row, int rows);
    void writeDetail(TReportFileIterator &it, bool detailOnly);
    void writeContinuation(TReportFileIterator &it, int row, const QString &suffix);
    void setColumnWidths(TReportFileIterator &it);
    void writeGroups(TReportFileIterator &it);
    void writeHeaderRow(TReportFileIterator &it, int row, const QString &band, const QString &text, THAlign align,
                        const TRptFont &font, TRptColor color);
    void writeTotals(TReportFileIterator &it, TTotalDefs &totals, TReportGroupItem *group, bool others, bool lastGroup);
    void writeTitles(TReportFileIterator &it);
    void writeFooter(TReportFileIterator &it, bool detailOnly);
    void writeDataFooter(TReportFileIterator &it);
    void selectOrInsert(TReportFileIterator &it, const QString &name);
    void insertSheet(TReportFileIterator &it, const QString &name);
    void boxRow(TReportFileIterator &it, int row, const TRptFont &font, TRptColor color);
    void end(TReportFileIterator &it, int row);
    double printableWidth(TReportFileIterator &it) const;
    void step(int n);

    int last_ = 1;     // L, the last template column
    int groupRow_ = 1; // next row on "RepGROUPS"
    int totalRow_ = 1; // next row on "RepTOTAL"
    int headRows_ = 0;
};
