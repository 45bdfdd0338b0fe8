#pragma once
// The report tools of the catalogue and the designer, registered with the
// hooks that reach them: the report table setup, the macro list and the
// SQL script window of the catalogue, the designer's view dialog and the
// macro setup of its insert menus.

void RegisterStatTools();
void UnregisterStatTools();
