#pragma once
// The run of a report from its holder: a grid report handed to the host's
// drill-down handler, or the parameter form built inside a new run form,
// both registered with the open reports, saved sets and drill-down
// parameters applied, and the run started at once or the run form shown.
//
// Run flags of the holder: 1 run at once when the saved set ParamSetName
// loads; 2 as 1, and the run form is not shown after such a run; 4 (set
// by a drill-down run) the run form is closed after the run, its window
// handed to the report server; 8 the flags go into the parameter form's
// header before an immediate run; 16 run at once whatever the sets.

#include "orv_lib/stat/design/statquery.h"

class TStatQueryRunner : public IStatQueryRunner
{
public:
    // A holder that has no entry in the open reports gets one, so that its
    // forms have an owner; a Headless holder then goes with its run form.
    void Run(TfStatQuery &Holder, int Mode, const TOpenReportExtParams *OpenParams) override;
};

// Whether the report goes to the host's handler instead of a run form (a
// handler is registered and the report's result is the grid); the handler
// then got it.
bool RunStatQueryThroughHost(TfStatQuery &Holder);
