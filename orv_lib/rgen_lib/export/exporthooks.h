#pragma once
// What the export core asks of the window layer: the save dialog of an
// export, the wait window of a record walk and the export formats editor.
// The window library registers them at start-up; without them a save dialog
// counts as cancelled, record walks show no window and the menus carry no
// settings entry.  The remembered export folder lives here as well.

#include "orv_lib/common/app/progressint.h"

#include <QtCore/QString>

#include <functional>

class TADOExportList;

struct TExportSaveDialog
{
    QString Title;
    QString Filter;
    QString DefaultExt; // without "*." and without the dot
    QString InitialDir;
    QString FileName; // out: the chosen file (also when cancelled)
};

// True when the user confirmed.
using TExportSaveDialogHook = std::function<bool(TExportSaveDialog &dialog)>;
// A wait window with a stop button and a progress bar up to max.
using TExportProgressHook = std::function<IProgressPtr(const QString &caption, int max)>;
// Opens the formats editor modally on the list.
using TExportSettingsHook = std::function<void(TADOExportList *list)>;

void SetExportSaveDialogHook(TExportSaveDialogHook hook);
const TExportSaveDialogHook &ExportSaveDialogHook();
void SetExportProgressHook(TExportProgressHook hook);
const TExportProgressHook &ExportProgressHook();
void SetExportSettingsHook(TExportSettingsHook hook);
const TExportSettingsHook &ExportSettingsHook();

// The folder of the last confirmed export save dialog: process-wide, empty
// at program start and cleared when the window layer finishes.
class TSavedPath
{
public:
    static TSavedPath &Instance();
    QString Path;
};
QString GetSavedPath();
void SetSavedPath(const QString &folder);
