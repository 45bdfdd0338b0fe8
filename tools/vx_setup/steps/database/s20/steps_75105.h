#pragma once
// What the DATABASE steps 75105 to 75131 need beside their source: where
// step 75114 looks for the GUID filler it starts.

#include <QtCore/QString>

namespace steps_75105_cpp {

// The file name of the GUID filler on this platform: the built program
// keystamp ("keystamp.exe" on Windows).
QString GuidFillerFileName();
// The folder step 75114 looks in for the GUID filler: the setup program's
// own folder (QCoreApplication::applicationDirPath) while none is set; the
// step tests set one of their own and empty it afterwards.
void SetGuidFillerFolder(const QString &Folder);
QString GuidFillerFolder();

} // namespace steps_75105_cpp
