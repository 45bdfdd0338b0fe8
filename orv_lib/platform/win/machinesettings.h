#pragma once
// The machine-wide settings file that every program of an installation
// reads (the stand-in for the machine's registry keys), and the helper that
// turns the Windows paths held in settings into local paths.
//
// The file is a plain INI text in UTF-8: "[Section]" lines and "Key=Value"
// lines; sections and keys ignore letter case.  Its name comes from
// SetMachineSettingsFile, else from the environment variable
// ORV_MACHINE_SETTINGS, else /etc/tessaron/machine.ini.

#include <QtCore/QString>

namespace orvwin {

void SetMachineSettingsFile(const QString &fileName);
QString MachineSettingsFile();

// The value, or def when the file, the section or the key is missing.  The
// file is read again when it changed since the last read.
QString ReadMachineSetting(const QString &section, const QString &key, const QString &def = QString());
// Writes the value (an empty value removes the key); false when the file
// cannot be written.
bool WriteMachineSetting(const QString &section, const QString &key, const QString &value);

// Windows path to local path:
// - "\" becomes "/";
// - "\\server\share\rest" becomes "<UNC>/server/share/rest" where <UNC> is the
//   setting [Paths] UNC (the folder under which shares are mounted); without
//   that setting the name stays "//server/share/rest";
// - "X:\rest" becomes "<X:>/rest" when the setting [Paths] "X:" names a
//   folder for that drive, else it stays "X:/rest";
// - a name that does not exist as written is looked up ignoring letter case,
//   folder by folder; the parts not found keep their spelling.
QString LocalPath(const QString &windowsPath);

// The case-insensitive lookup alone, for a local path.
QString ResolvePathCase(const QString &localPath);

} // namespace orvwin
