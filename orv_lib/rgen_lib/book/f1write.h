#pragma once
// Workbooks outside any window: the temporary books of exports.

#include "orv_lib/platform/sheet/workbook.h"

#include <memory>

// A new workbook with one empty sheet, owned by the caller.
std::unique_ptr<TF1BookNew> CreateFormulaOneBook();
