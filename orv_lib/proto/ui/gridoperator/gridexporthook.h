#pragma once
// The export of a list grid into a workbook file is the report layer's
// work; it registers the export here at start-up and the list forms call it
// through ExportGridToBookThroughHook.

#include <QtCore/QString>

#include <functional>

class TBaseGridOperator;
class TCustomPowerDBGrid;

// Writes the grid's columns and rows to FileName in a workbook format code;
// answers True when the user stopped the export (the rows so far are
// written).
using TExportGridToBookProc =
    std::function<bool(TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName, int Format)>;
TExportGridToBookProc &ExportGridToBookHook();
// Runs the registered export; raises Exception when none is registered.
bool ExportGridToBookThroughHook(TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName,
                                 int Format);
