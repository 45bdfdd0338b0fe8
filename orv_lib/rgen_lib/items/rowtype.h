#pragma once
// The kinds of report rows a cell belongs to, as the cell-parameters hooks
// of the template writer, the band processor and the generator see them.

enum TRowType { rtDetail, rtTotal, rtTitle, rtGroupHeader };
