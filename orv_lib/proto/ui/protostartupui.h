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
// forms' dock factory (InstallDocking), the base of list windows and
// record editors (InstallWithGlossForm), the key navigation between the
// edits of custom forms (InitControlKeyNavigation), the translation
// editor's form class (InstallLangFieldEditor), the grids' translation
// (InitPowerDBGridWindows) and the hooks of the list settings
// (InstallGridPropsHooks: lookup display settings and document links), and
// the lookup and data-aware kinds of SetEnabledControl
// (InstallEnableControlHandlers), and the lookup settings name of document
// data modules (GetLookupSettingsName), and the table picker of the
// structure editor (InstallTablePicker).
void InitProtoWindows();
// The directory texts (FinalizeActiveDsUnit), the task panel
// (FreeTaskPanel) and the key-handler registry
// (FinalizeControlKeyNavigation), and the shared table picker
// (FreeTablePicker).
void FinalizeProtoWindows();
