#pragma once
// The band rules of a batch node's generation: which title, table header,
// page break and block bands go with each of its rows, from the node's
// print settings and what it has printed so far in this generation.  The
// node's row event asks them before and after each band.

#include "orv_lib/stat/batch/batchgen.h"

#include <functional>

// What a node has printed in its current generation; cleared at the start
// of each.
struct TBatchBandState {
    bool RowPrinted = false;
    bool TitlePrinted = false;
    bool HeaderPrinted = false;
    bool InPageBreak = false;
    bool BlockOpen = false;
    bool BlockClosed = false;
};

class TBatchNodeRows
{
public:
    TBatchNodeRows(const TBatchReportGenerationInfo &settings, bool firstNode);

    // A band marker into the shared output ("BEGINBLOCK", "ENDBLOCK",
    // "PAGEBREAK").
    std::function<void(const QString &band)> Emit;
    // The processor's page break (a band of kind 2 at the current output).
    std::function<void()> BreakPage;
    // The generator's title step and its head band, forced; each asks
    // BeforeTitle / BeforeTableHeader as the band event does.
    std::function<void()> WriteTitle;
    std::function<void()> WriteHeadBand;
    // Whether every child's rows for the current row are empty.
    std::function<bool()> DetailsEmpty;

    TBatchBandState State;
    void Clear() { State = TBatchBandState(); }

    // False when "Dont print if details is empty" is set and no child has
    // a row for the current one (a node without children then prints
    // nothing).
    bool PrintCheck() const;
    // Before a detail row: whether it is written; when it is, the head
    // with its page breaks goes first.
    bool BeforeDetailRow();
    // After a detail row: the open block ends, then children (the
    // children's generations) runs.
    void AfterDetailRow(const std::function<void()> &children = {});
    bool BeforeTitle();
    void AfterTitle();
    bool BeforeTableHeader();
    void AfterTableHeader();
    // A group header (band kind 6): the head with its page breaks when the
    // print check passes.
    void BeforeGroupHeader();
    // The processor's after-page-break handler.
    void AfterPageBreak();
    void HeadWithPageBreaks();
    void BeginBlock();
    void EndBlock();

private:
    bool blockOpen() const { return State.BlockOpen && !State.BlockClosed; }
    void emit(const char *band);
    const TBatchReportGenerationInfo &settings_;
    bool firstNode_;
};
