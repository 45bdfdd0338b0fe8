#pragma once
// The help-context map: for each form class the number of its help topic,
// kept in a small text file beside the program (program file with the
// extension ".hc"; programs started from the client's folder share the
// client's map).  One line per class: name, "=", decimal id; CR LF; 8-bit.

#include "orv_lib/common/lists/lists.h"

// The process-wide map (sorted, duplicates ignored, names without regard to
// case; each entry's object is its id).  Created and loaded at first use.
TQStringList *GetHelpContextMap();
// 0 for a blank name or a class without an entry.
qint32 GetHelpContextByClass(const QString &className);
void SetHelpContextForClass(const QString &className, qint32 id, bool save);
void SaveHelpContextMap();
// Reads the map file into list (emptied first) when the file exists; a
// missing file leaves the list as it is.  An id that is not a decimal number
// stops the reading with EConvertError; the lines before it stay.
void LoadMapFile(TStrings *list);
// Writes one line per entry, replacing the file.
void SaveMapFile(TStrings *list);
QString GetHelpContextMapFileName();
// Frees the map (the unit's end of life); the next use loads it again.
void FreeHelpContextMap();

// The program file the language files, the help map and the settings file
// are named after (the full path of parameter 0).
QString LangProgramFileName();
// True when the upper-cased program path contains the client program's
// name; such programs fall back on the client's own files.
bool RunsFromClientFolder();
// The client program's file in the program's folder.
QString ClientProgramFileName();
