// The steps of the module DATABASE (SetVersion<N>) and their handlers.
#include "tools/vx_setup/steps/engine/steps.h"

extern const TStepTable DatabaseSteps = StepTable("steps_database.cpp");
