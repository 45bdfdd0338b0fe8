#pragma once
// The start-up of this library's windows: what a program with light forms,
// lookups and the configuration dialog sets up (after InitProtoCore and
// InitDbKernelWindows), and frees before it ends.

// The lookup control for the component helpers and the rights' lookup
// editor (InitDBLookupControls), the directory texts and action
// (InitActiveDsUnit), the folder chooser and in-place controls of the
// configuration's values (InstallCfgFolderDialog, InstallCfgValueControls),
// the configuration dialog of the light forms' "Setup..."
// (InstallConfigDialog), the task panel (InstallTaskPanel) and the light
// forms' dock factory (InstallDocking) and the grids' translation
// (InitPowerDBGridWindows).
void InitProtoWindows();
// The directory texts (FinalizeActiveDsUnit) and the task panel
// (FreeTaskPanel).
void FinalizeProtoWindows();
