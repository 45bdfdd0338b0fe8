#pragma once
// Migration of the oldest clinic databases (module DATABASE below 45002):
// the old client releases' schema changes and data conversions replayed as
// an ordered chain of stages 410 to 45002, each recorded as the DATABASE
// version, and the settings files those releases kept beside the database
// converted in place (Windows-1251, private-profile format).

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDBAccess;
class TDBVersion;
class TTableStruct;
class TFieldProps;
class TIniFile;

// What the setup main form lends the migration.
struct TLegacyConvertHost
{
    TDBVersion *DBV = nullptr;      // module "DATABASE"
    TTableStruct *TS = nullptr;     // bound to DBV, owned by DBV's owner
    TDBAccess *Access = nullptr;
    QString DatabaseFolder;         // the version file's folder (Windows or local form)
    QString ClientIniFile;          // VARNODEX.INI as the form read it; empty when none
    QString ProgName;
    QString CompletionText;         // the form's completion text: "%s ... %s" (name, version)
    // The form's log; may be empty.
    std::function<void(const QString &line)> AddLog;
    // True when AddLog's lines reach UpgradeLog.txt already (the setup form
    // forwards its log there): warnings are then not written twice.
    bool AddLogReachesUpgradeLog = false;
    // Binds (true) or releases (false) the form's pending-version notifier.
    std::function<void(bool bind)> BindVersionStart;
    // Hourglass on (true) or off.
    std::function<void(bool busy)> SetBusy;
    // The machine-wide upgrade folder tried first.
    QString MachineUpgradeFolder = QStringLiteral("C:\\VARNODEX\\UPGRADE");
};

// Brings the database from Version to 45002.  False, with the message and
// nothing changed, when the upgrade folder is missing.
bool ConvertLegacyDatabase(TLegacyConvertHost &Host, int Version);

// The entry of the form-declared DATABASE version 45201: runs the migration
// when the stored version is at least 410 and below 45002; true when it ran.
bool RunLegacyConversionFor45201(TLegacyConvertHost &Host, int StoredVersion);
// The finance module's version 50: runs it when the stored version is
// below 439 (and the database is not a new one).
bool RunLegacyConversionForFinance50(TLegacyConvertHost &Host, int StoredVersion);
// A new database (no DATABASE row and none of the old tables) is not a
// legacy one.
bool IsNewDatabase(TDBAccess *Access);

// ------------------------------------------------------------- helpers

// The 33 entries of the old scramble table from the file
// LegacyScrambleTableFile() (66 hexadecimal digits, ";" comment lines; the
// resource legacy/scramble.txt by default); raises when it does not hold
// exactly 33 bytes.
QString &LegacyScrambleTableFile();
QByteArray LegacyScrambleTable();
// "_" for an odd length or a character outside codes 48..70; empty for
// empty; else byte i of the hexadecimal pairs xor Table[(i + 1) mod 33].
QString DescrambleLegacyPassword(const QString &Text, const QByteArray &Table);
QString DescrambleLegacyPassword(const QString &Text);
QString UpperCyrillic(const QString &Text);
QString GlossBaseName(const QString &Text);
int HexTextValue(const QString &Text);
int ReadNumberedIniList(const TIniFile &File, const QString &Section, const QString &CountKey, QStringList &List,
                        const QString &ItemPrefix, bool ClearFirst = false);
QString TextAfterSecondComma(const QString &Text);
// A table name usable as a file name of the database folder (no folder part,
// not "." or "..").
bool IsPlainFileStem(const QString &Name);
