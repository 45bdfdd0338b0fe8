#pragma once
// Opens a file (or a URL) with the program the desktop associates with it.

#include "orv_lib/common/core/orvobjects.h"

// The desktop's "open" of a file.  The result is above 32 on success; on
// failure it is the code of ShellExecuteErrorMessage (2 file not found,
// 3 path not found, 31 no associated program), raised as
// EWinShellExecuteException (Code = the result) when raiseOnError.
int OpenFileViaShellExecute(const QString &fileName, bool raiseOnError = true);
