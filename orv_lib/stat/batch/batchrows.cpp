/*
 * Decides which bands surround each row of a node and sends the markers through callbacks its
 * owner fills in. A row first asks for the page break, title and table header; a title or header
 * that is written opens a block, and the end of the row closes it before child rows start. State
 * remembers what has been printed, so the answers depend on the order of calls.
 */
#include "orv_lib/stat/batch/batchrows.h"

TBatchNodeRows::TBatchNodeRows(const TBatchReportGenerationInfo &settings, bool firstNode)
    : settings_(settings), firstNode_(firstNode)
{
}

void TBatchNodeRows::emit(const char *band)
{
    if (Emit)
        Emit(QString::fromLatin1(band));
}

bool TBatchNodeRows::PrintCheck() const
{
    // With the setting on, an unset DetailsEmpty callback counts as empty, so nothing is printed.
    return !(settings_.DontPrintIfDetailsEmpty && (!DetailsEmpty || DetailsEmpty()));
}

bool TBatchNodeRows::BeforeDetailRow()
{
    if (!PrintCheck())
        return false;
    HeadWithPageBreaks();
    return true;
}

void TBatchNodeRows::AfterDetailRow(const std::function<void()> &children)
{
    State.RowPrinted = true;
    EndBlock();
    if (children)
        children();
}

bool TBatchNodeRows::BeforeTitle()
{
    const bool wanted = (settings_.PrintTitle && !State.TitlePrinted) || (State.TitlePrinted && settings_.PrintTitleAlways);
    if (!wanted || !PrintCheck())
        return false;
    State.TitlePrinted = true;
    BeginBlock();
    return true;
}

void TBatchNodeRows::AfterTitle()
{
    State.TitlePrinted = true;
    BeginBlock();
}

bool TBatchNodeRows::BeforeTableHeader()
{
    const bool wanted = (settings_.PrintTableHeader && !State.HeaderPrinted)
                     || (State.HeaderPrinted && settings_.PrintTableHeaderAlways)
                     || (State.InPageBreak && settings_.PrintTableHeaderOnEachPage);
    if (!wanted || !PrintCheck())
        return false;
    State.HeaderPrinted = true;
    BeginBlock();
    return true;
}

void TBatchNodeRows::AfterTableHeader()
{
    State.HeaderPrinted = true;
    BeginBlock();
}

void TBatchNodeRows::BeforeGroupHeader()
{
    if (PrintCheck())
        HeadWithPageBreaks();
}

void TBatchNodeRows::HeadWithPageBreaks()
{
    // The first node starts without this break: with PrintEachRowOnNewPage alone, three rows there
    // give two breaks, in a later node three.
    const bool eachRow = settings_.PrintEachRowOnNewPage && (State.RowPrinted || !firstNode_);
    if (eachRow || (!State.RowPrinted && settings_.StartNewPage)) {
        if (BreakPage)
            BreakPage();
        emit("PAGEBREAK");
    }
    if (WriteTitle)
        WriteTitle();
    if (WriteHeadBand)
        WriteHeadBand();
}

void TBatchNodeRows::AfterPageBreak()
{
    if (!settings_.PrintTableHeaderOnEachPage || settings_.PrintTableHeaderAlways)
        return;
    // Lets BeforeTableHeader pass for a header already printed, and keeps BeginBlock from opening
    // a block around the repeated one.
    State.InPageBreak = true;
    if (!blockOpen() && WriteHeadBand)
        WriteHeadBand();
    State.InPageBreak = false;
}

void TBatchNodeRows::BeginBlock()
{
    if (blockOpen() || State.InPageBreak)
        return;
    State.BlockOpen = true;
    State.BlockClosed = false;
    emit("BEGINBLOCK");
}

void TBatchNodeRows::EndBlock()
{
    if (!blockOpen())
        return;
    State.BlockClosed = true;
    emit("ENDBLOCK");
}
