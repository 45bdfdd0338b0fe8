#pragma once
// The foundation's start-up: what every program of the framework sets up in
// this library once its application object exists.  The kernel's
// InitDbKernelCore (dbkernel/base/krnstartup.h) runs it after the program
// environment, which the interface language follows.

// The interface language (InitCurrentLanguage) and whether a data-aware
// control's field holds a value (InitDataFieldHelpers).
void InitCommonCore();
