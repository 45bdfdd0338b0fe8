#pragma once
// The export formats on menus: FillMenu appends one entry per format of a
// list to a menu (with the handlers run around each export), and
// FillToolButtonMenu gives a tool button a drop-down menu of the formats.
// InitExportWindows registers the save dialog, the wait window and the
// formats editor of exports with the export core.

#include "orv_lib/platform/rtl/sysutils.h"

class QMenu;
class QToolButton;
class TADOExportList;

void FillMenu(TADOExportList *list, QMenu *parent, const TNotifyEvent &before, const TNotifyEvent &after);
void FillToolButtonMenu(TADOExportList *list, QToolButton *button);

void InitExportWindows();
void FinalizeExportWindows();
