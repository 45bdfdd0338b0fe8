// The release steps of the module RELEASE_VERSION (SetReleaseVersion<N>)
// and their handlers.
#include "tools/vx_setup/steps/engine/steps.h"

extern const TStepTable ReleaseSteps = StepTable("steps_release.cpp");
