/*
 * Keeps three replaceable functions and one folder name, each in a function-local static created
 * on first use, so setting them does not depend on the initialisation order of the sources. The
 * getters of the hooks return a reference to the stored function, which is empty until set;
 * callers must test it first, as calling an empty std::function throws.
 */
#include "orv_lib/rgen_lib/export/exporthooks.h"

namespace exporthooks_cpp {
TExportSaveDialogHook &saveDialog()
{
    static TExportSaveDialogHook h;
    return h;
}
TExportProgressHook &progress()
{
    static TExportProgressHook h;
    return h;
}
TExportSettingsHook &settings()
{
    static TExportSettingsHook h;
    return h;
}
} // namespace exporthooks_cpp

void SetExportSaveDialogHook(TExportSaveDialogHook hook) { exporthooks_cpp::saveDialog() = std::move(hook); }
const TExportSaveDialogHook &ExportSaveDialogHook() { return exporthooks_cpp::saveDialog(); }
void SetExportProgressHook(TExportProgressHook hook) { exporthooks_cpp::progress() = std::move(hook); }
const TExportProgressHook &ExportProgressHook() { return exporthooks_cpp::progress(); }
void SetExportSettingsHook(TExportSettingsHook hook) { exporthooks_cpp::settings() = std::move(hook); }
const TExportSettingsHook &ExportSettingsHook() { return exporthooks_cpp::settings(); }
TSavedPath &TSavedPath::Instance()
{
    static TSavedPath p;
    return p;
}
QString GetSavedPath() { return TSavedPath::Instance().Path; }
void SetSavedPath(const QString &folder) { TSavedPath::Instance().Path = folder; }
