#pragma once
// Result tables of a statistic report: a result data set written into a
// dBase table (mode 2) or a Paradox table (any other mode).  The columns
// follow one rule for both: a string field gives a text column of its size
// (at most 254), an integer field a number of 10 digits, a boolean a
// logical column, a float a number of its precision and scale, money a
// number of 19 digits and 4 decimals, a date or date-and-time a date, a
// memo a text column of 254; other fields (and hidden ones when only the
// visible fields are asked for, and a cache's change-log column) give no
// column.  A column takes its field's
// name cut to 10 characters; a name already taken becomes the first 8 - d
// characters of the cut name followed by a number k from 1 (d digits),
// the first k that is free.  The table is written under a temporary name
// in the target's folder and put in place at the end, so that a failure
// leaves an existing file as it was.

#include <QtCore/QList>
#include <QtCore/QString>

class TDataSet;
class TField;

// One column of a result table.
struct TResultTableColumn {
    TField *Field = nullptr;
    QString Name;
    // 'C' text, 'N' number, 'L' logical, 'D' date.
    char Type = 'C';
    int Size = 0;
    int Precision = 0;
    // A number column of an integer field; one of money (Paradox keeps it
    // as a currency column).
    bool Integer = false;
    bool Money = false;
};

// The columns of the data set's fields by the rules above.  Precision and
// scale of a float come from the column's metadata in a cached data set,
// else from the field definition (a BCD field carries them), else 19 and
// 6; a precision of 20 or more, or of 0 or less, becomes 19, a scale above
// precision - 2 becomes precision - 2 (and at most 15, what a dBase number
// can hold), a negative scale 0.
QList<TResultTableColumn> ResultTableColumns(TDataSet *DataSet, bool OnlyVisible);

// Opens the data set and writes every record into FileName: Mode 2 a
// dBase III table in code page 1251, any other mode a Paradox table.  No
// column at all raises "Cannot create result table: all result fields are
// invalid for DBase table" before any file is touched.
void ExportDataSetToDbf(TDataSet *DataSet, const QString &FileName, int Mode, bool OnlyVisible);
