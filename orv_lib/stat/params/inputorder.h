#pragma once
// The input order of a report's filter rows: the order lines
// FILTER_ID=g,s,ss,"caption",position,"group caption" (read as comma text;
// a quote inside a caption is doubled), applying an order to the filters
// table, writing it into INPUTORDER and APPEARANCE, and the defaults of a
// run's options.

#include "orv_lib/stat/params/filterrows.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class TDataSet;
class TIniFileFake;

// One order line.
QString InputOrderLine(int filterId, int group, int sub, int subSub, const QString &caption, int position,
                       const QString &groupCaption);
// The fields of an order line's value.
QStringList InputOrderFields(const QString &value);
// Applies order (lines with their name prefixes stripped) to filters;
// nothing when order is empty.  definitionOrder (when given) first receives
// the order of the rows not hidden as they stand.  Rows the order does not
// name keep their order and get their old group back when another row of
// it was placed, else a new group numbered after the highest.
void ApplyInputOrder(TDataSet *filters, const QStringList &order, QStringList *definitionOrder);
// INPUTORDER erased and written with keys i_FILTER_ID, and APPEARANCE's
// GROUPS and COLUMNS as 1 or 0.
void WriteInputOrder(TIniFileFake &ini, const QStringList &order, bool groups, bool columns);
// Top rows on, 500 rows, no no-filter warning.
TStatRunOptions InitRunOptions();
