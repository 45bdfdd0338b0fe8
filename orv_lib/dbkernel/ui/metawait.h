#pragma once
// The wait window of a metadata load: the kernel has no windows, so this
// library gives it the maker of the framework's wait window at start-up.

// Installs the maker (TDBAccess::SetMetadataWaitWindowMaker): a load
// without a caller's indicator then shows the wait window with the load's
// caption and frees it when the load ends.
void InstallMetadataWaitWindow();
