#pragma once
// The start-up of the configuration tree, lookups, grids and directory users:
// what a program with lookups and grids sets up in this library once its
// application object exists (after InitDbKernelCore), and frees before its
// access goes.  The configuration tree's InitCommonConfigUnit is not part of
// it: the program calls it before the rights schema "RT_ROLE" is registered.

// The expression language's start-up (InitExprCore: the joiner of rich
// texts), the lookups folder (InitDBLookupUnit), the grid's row highlight
// (InitPowerDBGridUnit), the directory flag after each connection
// (InitDirectoryUsersUnit), the %DurationToString macro
// (InstallDurationSqlMacro), the grid operator's data module class
// (RegisterGridOperatorModule) and the XML engine of the grids' column
// files (InitXmlConfigEngine).
void InitProtoCore();
// The lookups' shared search sources and cache of resolved rows
// (FinalizeDBLookupData), the lists' reload timer (FreeReloadDataList) and
// the code-key handlers (FreeCodeKeyHandlerList), the document name
// reassignment cache (FreeReassignQueriesCache) and the rich-text joiner
// (FinalizeExprCore).
void FinalizeProtoCore();
