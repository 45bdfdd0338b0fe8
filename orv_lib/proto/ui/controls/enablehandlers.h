#pragma once
// The handlers with which SetEnabledControl locks this library's lookup
// controls and makes its data-aware edits and memos read-only.

void InstallEnableControlHandlers();
