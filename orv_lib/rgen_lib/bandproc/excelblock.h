#pragma once
// The begin or the end of output rows that also go into a spreadsheet file
// of their own, carried through the output list as a record: a file name
// may hold any character.

#include <QtCore/QString>

struct TExcelBlockMark {
    bool Begin = false;
    QString FileName;
    // Number texts become numbers in that file.
    bool Numbers = false;
};
