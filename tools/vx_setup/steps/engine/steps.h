#pragma once
// What a step source includes: the step data module with its declaration
// buffer and step context, the builder, what the context hands out (the
// access and its requests, cached data sets, client INI files, TInd), the
// step kit (stepkit.h), the clean-up at a scope's end (OnScopeExit), and the
// table that lists the file's steps and handlers.  A step source ends with
// its table, for example
//
//   const TStepEntry Entries[] = {{"SetVersion75604", &SetVersion75604},
//                                 {"StructAfterExecute75604_1", &StructAfterExecute75604_1},
//                                 {"SetVersion75605", &SetVersion75605, {72011}}};
//   } // namespace steps_75600_cpp
//   extern const TStepTable Steps75600 = StepTable("steps_75600.cpp", steps_75600_cpp::Entries);
//
// where {72011} is the step's guard: the numbers under which another series
// made the same change (TStepEntry::HeldBy); the chapter's file names the
// table among its tables (Chapter06Tables in s06/chapter06.cpp).
//
// A step starts on a fresh table description.  In the files of a chapter
// whose steps count on it (CarryingStepTable, chapter 19), the first
// description of a step takes over whether new Boolean columns are filled
// with false (TTableBuilder::NoBooleanFill) from the last description of
// the step before it in the same run; a step that declares no table passes
// it on, a table after the first (NextTable) starts with the fill on, and
// so does a module's run.

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "tools/vx_setup/modules/tablebuilder.h"
#include "tools/vx_setup/steps/engine/classifiers.h"
#include "tools/vx_setup/steps/engine/fieldprops.h"
#include "tools/vx_setup/steps/engine/stepcatalog.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stepkit.h"
#include "tools/vx_setup/steps/engine/usersync.h"

#include <cstddef>

template <std::size_t N>
constexpr TStepTable StepTable(const char *file, const TStepEntry (&entries)[N])
{
    return TStepTable{file, entries, int(N)};
}
// The table of a file whose steps carry the Boolean-fill setting.
template <std::size_t N>
constexpr TStepTable CarryingStepTable(const char *file, const TStepEntry (&entries)[N])
{
    return TStepTable{file, entries, int(N), true};
}
// A file whose steps are still to come.
constexpr TStepTable StepTable(const char *file) { return TStepTable{file, nullptr, 0}; }
