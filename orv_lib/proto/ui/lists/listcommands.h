#pragma once
// What the list window's commands reach outside the window: the export
// dialog (a file dialog unless replaced), the printing of a grid as a report
// (registered by the report layer) and the file formats of the export.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;
class TDBListForm;
class TCustomPowerDBGrid;

// The save dialog of the export: the filters in order (1 based), the
// chosen one and the file name in and out.
struct TListExportDialog {
    QWidget *Parent = nullptr;
    QString Title;
    QString FileName;
    QString DefaultExt;
    QStringList Filters;
    int FilterIndex = 1;
};
// Answers true when confirmed; unset, a file dialog that asks before it
// overwrites a file and starts in the file's folder.
using TListExportDialogProc = std::function<bool(TListExportDialog &Dialog)>;
TListExportDialogProc &ListExportDialogHook();
bool RunListExportDialog(TListExportDialog &Dialog);

// The export filters of a list (1 to 7) and the workbook format code of
// each workbook filter; the filter of comma-separated text.
QStringList ListExportFilters();
constexpr int ListCsvFilter = 7;
int ListExportFormatCode(int FilterIndex);

// Prints a grid as a report titled Title (the report item's name) under the
// name Name (the table's label).  Registered by the report layer; unset,
// printing a list raises an error saying so.
using TListGridReportProc = std::function<void(TCustomPowerDBGrid *Grid, const QString &Title, const QString &Name)>;
TListGridReportProc &ListGridReportHook();

// Told of every finished export of a list with the file's name (the report
// layer tells the report events of a list that names its report).
using TListExportedProc = std::function<void(TDBListForm *List, const QString &FileName)>;
TListExportedProc &ListExportedHook();
