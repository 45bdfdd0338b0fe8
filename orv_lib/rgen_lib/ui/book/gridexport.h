#pragma once
// A list grid written into a workbook file: a title row, then the rows of
// its data set, long texts spread over parallel rows, texts that read as
// numbers turned into numbers.

#include "orv_lib/rgen_lib/longtext/longfields.h"

#include <QtCore/QString>

class IProgress;
class TBaseGridOperator;
class TCustomPowerDBGrid;

// The resolver of the grid export.
class TGridExportMultipleParallelLongFieldsResolver : public TMultipleParallelLongFieldsResolver
{
};

// Exports the grid's ordinary columns that have a field in its data set
// (titles in bold in row 1, widths from the grid), then every record; with
// an operator that groups rows, group and total rows as the operator shows
// them.  Writes the workbook in a format code (bookfile.h) to FileName,
// also when the user stopped; answers True when stopped.  The data set's
// position is kept.  Progress is the wait window (with a Stop button), made
// here when not given.
bool ExportGridToBook(TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName, int Format);
bool ExportGridToBook(TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName, int Format,
                      IProgress &Progress);
