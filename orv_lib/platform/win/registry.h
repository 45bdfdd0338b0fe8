#pragma once
// The registry as the programs use it: keys opened by path under a root,
// string values read and written by name.
//
// The current user's keys live in one per-user settings file; the machine's
// keys in the machine-wide settings file (machinesettings.h), whose
// sections are the key paths.  The per-user file is a UTF-8 text:
//
//   [Software\tessafin]
//   Template=C:\Reports\Excel
//   @=the key's default value
//
// A section is a key path (parts joined by "\"; letter case ignored, the
// first spelling kept); an empty section line keeps a key without values.
// A name or value that would not read back as written (line breaks, blanks
// at either end, a leading double quote, "=" or a leading "[", ";", "#" or
// "@" in a name) is written in double quotes with \" \\ \n \r \t escapes.
//
// Its name comes from SetUserRegistryFile, else from the environment
// variable ORV_USER_REGISTRY, else <user config folder>/tessaron/registry.ini.
// Every change re-reads the file under a lock file and replaces it in one
// step (no lost update between processes, no half-written file); the file
// is readable by its owner only.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

ORV_DECLARE_EXCEPTION(ERegistryException, Exception);

namespace orvwin {

void SetUserRegistryFile(const QString &fileName);
QString UserRegistryFile();

} // namespace orvwin

enum class TRegRoot { CurrentUser, LocalMachine };

class TRegistry : public TObject
{
public:
    explicit TRegistry(TRegRoot root = TRegRoot::CurrentUser) : root_(root) {}

    TRegRoot RootKey() const { return root_; }
    // Closes the current key.
    void SetRootKey(TRegRoot root);
    // The path of the open key (empty when none is open or at the root).
    QString CurrentPath() const { return current_; }
    bool HasCurrentKey() const { return open_; }

    // A path starting with "\" is taken from the root, any other from the
    // open key.  Without canCreate a missing key is not opened (false);
    // with it the key and its parents are created (false when the file
    // cannot be written).  A part holding "[", "]" or a control character
    // is not a valid key name (false).
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key) { return OpenKey(key, false); }
    void CloseKey();
    bool KeyExists(const QString &key) const;
    // Removes the key, its values and its sub-keys; false when missing or
    // when the file cannot be written.
    bool DeleteKey(const QString &key);

    // Values of the open key.  ReadString of a missing value is empty.
    bool ValueExists(const QString &name) const;
    QString ReadString(const QString &name) const;
    // ERegistryException "Failed to set data for '<name>'" when no key is
    // open or the file cannot be written.
    void WriteString(const QString &name, const QString &value);
    bool DeleteValue(const QString &name);
    QStringList GetValueNames() const;
    // The direct sub-keys of the open key.
    QStringList GetKeyNames() const;

private:
    QString resolve(const QString &key) const;
    TRegRoot root_;
    QString current_;
    bool open_ = false;
};
