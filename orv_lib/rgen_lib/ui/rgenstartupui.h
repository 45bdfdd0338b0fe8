#pragma once
// The start-up of the report layer's windows (after InitCommonWindows):
// the form classes of the progress windows and the factories through which
// the report core creates them (SetRptProgressFactory: TPrgrForm,
// SetRptBarProgressFactory: TReportProgress) and the printers of the
// system (SetPrinterSource: TQtPrinterSource), the wait window and file
// dialog of print jobs, and the export of list grids into workbooks
// (ExportGridToBookHook).
void InitRgenLibWindows();
// The core's progress without windows again, and no printers.
void FinalizeRgenLibWindows();
