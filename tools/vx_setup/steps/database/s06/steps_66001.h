#pragma once
// The routines and texts of the DATABASE steps from 66001 on that the tests
// call.

#include <QtCore/QStringList>

namespace steps_66001_cpp {

// The kernel version below which 66001 runs the kernel step 8 and stops
// the run.
inline constexpr int KernelVersionNeeded = 8;

// The resources of the amount and currency functions that a step creates
// (66031) or alters (66033), in the order they run: SumInWordsRus,
// ConvertSum, SumInWordsEng.
QStringList AmountFunctionResources(int step);

} // namespace steps_66001_cpp
