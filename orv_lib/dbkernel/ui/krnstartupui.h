#pragma once
// The kernel's windows at start-up: what a program with a database and
// windows sets up in the kernel's Widgets library (after InitCommonWindows
// of the foundation), and frees before it ends.

// The structure editor's windows (InstallStructDialogs), the wait windows of
// a metadata load and of the kernel's creation (InstallMetadataWaitWindow,
// InstallKernelWaitWindow), the hidden performance spy window made on the
// query timer's first use (InstallSpyWindowHook), the keys held down that the
// kernel asks for (InstallKernelKeyState), the connection dialog
// (InstallKernConForm) and the upgrade run form (InstallMainVerForm).
void InitDbKernelWindows();
// The spy window (FreeSpyWindow) and the key state (FreeKernelKeyState).
void FinalizeDbKernelWindows();
