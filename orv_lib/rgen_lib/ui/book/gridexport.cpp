#include "orv_lib/rgen_lib/ui/book/gridexport.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/rgen_lib/book/f1write.h"

#include <cmath>
#include <memory>
#include <vector>

namespace gridexport_cpp {

struct TExportColumn {
    TColumn *Column = nullptr;
    TField *Field = nullptr;
    int BookCol = 0;
    bool Long = false;     // a string or memo field: spread over rows
    bool Totalled = false; // summed by the operator
    int WrapWidth = 0;     // pixels, for long fields
    TWrappedLines Lines;   // the current record's wrapped text
};

bool isLongField(const TField *field)
{
    return dynamic_cast<const TStringField *>(field) || dynamic_cast<const TMemoField *>(field);
}

bool totalledBy(TBaseGridOperator *op, const TColumn *column)
{
    const auto *gridOp = dynamic_cast<TGridOperator *>(op);
    if (!gridOp)
        return false;
    for (const QString &f : gridOp->GroupOptions().SumFields)
        if (f.compare(column->FieldID(), Qt::CaseInsensitive) == 0
            || f.compare(column->FieldName(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The data set's controls and position, given back however the export
// ends.
class TDataSetHold
{
public:
    explicit TDataSetHold(TDataSet *ds) : ds_(ds)
    {
        ds_->DisableControls();
        if (!ds_->IsEmpty())
            mark_ = ds_->GetBookmark();
    }
    ~TDataSetHold()
    {
        try {
            if (!mark_.isEmpty() && ds_->BookmarkValid(mark_))
                ds_->GotoBookmark(mark_);
        } catch (...) {
        }
        ds_->EnableControls();
    }
    TDataSetHold(const TDataSetHold &) = delete;
    TDataSetHold &operator=(const TDataSetHold &) = delete;

private:
    TDataSet *ds_;
    TBookmark mark_;
};

// A non-empty text as a cell entry; one that reads as a number becomes the
// number (what converting the whole book afterwards would make of it).
void put(TF1BookNew &book, int row, int col, const QString &text)
{
    if (text.isEmpty())
        return;
    double v = 0;
    if (BookTextToNumber(text, v, FormatSettings()))
        book.SetNumber(row, col, v);
    else
        book.SetEntry(row, col, text);
}

} // namespace gridexport_cpp

namespace gridexport_cpp {

// The wait window with its Stop button shown from the start; asking for
// the stop flag does not repaint it (the window is repainted as it steps).
class TWaitProgress : public IProgress
{
public:
    explicit TWaitProgress(TfRun *wait) : wait_(wait) {}
    void SetMessage(const QString &Text) override { wait_->SetMessage(Text); }
    void SetMax(int N) override { wait_->SetMax(N); }
    void SetPosition(int N) override { wait_->SetPosition(N); }
    void StepIt() override { wait_->StepIt(); }
    void GetBounds(QRect &R) const override { wait_->GetBounds(R); }
    void SetBounds(const QRect &R) override { wait_->SetBounds(R); }
    bool IsStopRequested() override { return wait_->StopRequested; }
    void ShowProgress(const QString &Msg, int Max) override
    {
        wait_->ShowProgress(Msg, Max);
        wait_->SetCanStop(true);
    }
    void Close() override { wait_->Close(); }

private:
    TfRun *wait_;
};

} // namespace gridexport_cpp

bool ExportGridToBook(TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName, int Format)
{
    const std::unique_ptr<TfRun> wait(TfRun::Create(nullptr));
    gridexport_cpp::TWaitProgress progress(wait.get());
    const bool stopped = ExportGridToBook(Grid, Operator, FileName, Format, progress);
    progress.Close();
    return stopped;
}

bool ExportGridToBook(TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName, int Format,
                      IProgress &Progress)
{
    using gridexport_cpp::TExportColumn;
    using gridexport_cpp::put;
    TDataSet *ds = Grid ? Grid->DataSet() : nullptr;
    if (!ds || !ds->Active())
        throw Exception(QStringLiteral("The grid has no open data set to export"));
    const std::unique_ptr<TF1BookNew> book = CreateFormulaOneBook();
    bool stopped = false;
    {
        gridexport_cpp::TDataSetHold hold(ds);
        const TF1Format a1 = book->CellFormat(1, 1);
        const QFont font(a1.FontName, std::max(1, a1.FontSize / 20));

        // Row 1: the titles in bold; the widths of the grid (pixels taken as
        // points).
        std::vector<TExportColumn> columns;
        book->SetColWidthUnits(F1ColWidthTwips);
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumn *column = Grid->Columns()->Items(i);
            if (column->ExtraType() != ceNormal)
                continue;
            TField *field = ds->FindField(column->FieldName());
            if (!field)
                continue;
            TExportColumn c;
            c.Column = column;
            c.Field = field;
            c.BookCol = int(columns.size()) + 1;
            c.Long = gridexport_cpp::isLongField(field);
            c.Totalled = gridexport_cpp::totalledBy(Operator, column);
            put(*book, 1, c.BookCol, column->Title()->Caption());
            book->SetColWidth(c.BookCol, column->Width() * 20);
            c.WrapWidth = int(std::lround(book->ColWidthTwips(c.BookCol) / 20.0 * 1.33));
            columns.push_back(c);
        }
        if (!columns.empty()) {
            book->SetSelection(1, 1, 1, int(columns.size()));
            book->SetFontBold(true);
            book->SetActiveCell(1, 1);
        }

        const bool grouping = Operator && (Operator->GetGroupingFlags() & ~1u);
        Progress.ShowProgress(LCText(QStringLiteral("db_list"), 55), ds->RecordCount());
        int row = 2;
        ds->First();
        while (!ds->Eof()) {
            if (Progress.IsStopRequested()) {
                stopped = true;
                break;
            }
            const TGridRowType type = grouping ? Operator->GetRowType(-1) : grt_Normal;
            if (type == grt_GroupHeader) {
                // A group row: the operator's text of the row in column 1.
                if (!columns.empty()) {
                    QString text;
                    bool header = false;
                    TColor color = 0, fontColor = 0;
                    Operator->GetCellParams(columns.front().Column->FieldID(), false, header, text, color, fontColor);
                    put(*book, row, 1, text);
                }
                ++row;
            } else if (type != grt_Normal) {
                // A total row: the operator's texts; among the columns it
                // does not total only the first text.
                bool captionKept = false;
                for (const TExportColumn &c : columns) {
                    QString text = c.Field->DisplayText();
                    bool header = false;
                    TColor color = 0, fontColor = 0;
                    Operator->GetCellParams(c.Column->FieldID(), false, header, text, color, fontColor);
                    if (!c.Totalled) {
                        if (captionKept)
                            text.clear();
                        else if (!text.isEmpty())
                            captionKept = true;
                    }
                    put(*book, row, c.BookCol, text);
                }
                ++row;
            } else {
                // Each long text wrapped; when none needs a second line the
                // record is one row of first lines (what the resolver makes
                // of single lines), else the resolver spreads them.
                bool several = false;
                for (TExportColumn &c : columns)
                    if (c.Long) {
                        WrapTextToWidth(font, c.WrapWidth, true, c.Lines, c.Field->AsString());
                        several = several || c.Lines.size() > 1;
                    }
                if (!several) {
                    // From the last column: the row's cells are made at once.
                    for (auto c = columns.rbegin(); c != columns.rend(); ++c)
                        put(*book, row, c->BookCol, c->Long ? Trim(c->Lines.value(0).Text) : c->Field->DisplayText());
                    ++row;
                } else {
                    TGridExportMultipleParallelLongFieldsResolver resolver;
                    std::vector<TMultipleParallelLongFieldsResolverItem *> items(columns.size(), nullptr);
                    for (size_t i = 0; i < columns.size(); ++i)
                        if (columns[i].Long) {
                            auto item = std::make_unique<TMultipleParallelLongFieldsResolverItem>();
                            item->FieldName = columns[i].Field->FieldName();
                            item->ByLines = true;
                            item->Text = columns[i].Field->AsString();
                            item->Lines = columns[i].Lines;
                            items[i] = resolver.AddItem(std::move(item));
                        }
                    bool first = true;
                    do {
                        resolver.Resolve();
                        for (size_t i = columns.size(); i-- > 0;) {
                            if (items[i])
                                put(*book, row, columns[i].BookCol, items[i]->Chunk);
                            else if (first)
                                put(*book, row, columns[i].BookCol, columns[i].Field->DisplayText());
                        }
                        ++row;
                        first = false;
                    } while (!resolver.IsDone());
                }
            }
            Progress.StepIt();
            ds->Next();
        }
    }
    // The texts that read as numbers were turned into numbers as they were
    // written.
    book->Write(FileName, Format);
    return stopped;
}
