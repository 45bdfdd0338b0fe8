#pragma once
// The export formats of the list windows: each list gets the formats of
// ADOExport.ini beside the program's settings file on its export button,
// exporting the list's current data set titled by the list.

// Registers the list windows' export formats (InitExportWindows calls it).
void InstallListExportFormats();
void UninstallListExportFormats();
