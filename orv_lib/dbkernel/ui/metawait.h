#pragma once
// The wait windows of the kernel's long work: the kernel has no windows, so
// this library gives it the maker of the framework's wait window at
// start-up.

// Installs the maker (TDBAccess::SetMetadataWaitWindowMaker): a load
// without a caller's indicator then shows the wait window with the load's
// caption and frees it when the load ends.
void InstallMetadataWaitWindow();
// Installs the maker of the kernel's creation (TdmKernel::SetWaitWindowMaker):
// the creation shows the wait window with its caption, the script's batches
// step its bar, and it goes when the creation ends.
void InstallKernelWaitWindow();
