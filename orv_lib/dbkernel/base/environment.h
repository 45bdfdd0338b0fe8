#pragma once
// The program environment: the names of the program's settings file and of
// the database folder's settings file, the folders in which reports,
// templates, models, forms, lookups and caches live, the stored
// system-administrator password, the program's version text and the
// command line.  A set of process-wide values that the other layers read;
// InitEnvironment fills them once at start-up.
//
// Folder values end with a path delimiter unless empty.  They are kept as
// the settings give them (Windows spelling allowed); every file-system
// access goes through orvwin::LocalPath.

#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QString>

#include <functional>

struct TKrnEnvironment {
    QString ProgramPath;
    QString ProgramIniFileName;
    QString VerFileName;
    QString SettingsFileName;
    QString DatabasePath;
    QString UserSettingsPath;
    QString UserProfilePath;
    int ProfileUserID = 0;
    bool SeparateLocalSettings = true;
    QString ReportsPath;
    QString ReportsTempPath;
    QString SharedTemplatesPath;
    QString SharedModelsPath;
    QString SharedDocsPath;
    QString PrivateTemplatesPath;
    QString PrivateModelsPath;
    QString PrivateDocsPath;
    QString UserDocsPath;
    QString LocalCachePath;
    QString LookupsPath;
    QString FormsPathOverride;
    QString UserFormsPath;
    QString SharedFormsPath;
    QString DatabaseFormsPath;
    QString DatabaseFormSettingsPath;
    // Plain once loaded.  Never written to a log or shown.
    QString SAPassword;
    QString DatabaseDriver;
    int MaxDisplayWidth = 0;
    bool ActiveDirectoryAccessEnabled = false;
    QString ActiveDirectoryDomainName;
    TStringList CommandLineParams;
    int VersionMajor = 0, VersionMinor = 0, VersionRelease = 0, VersionBuild = 0;
    QString ExeDateText;
    QString VersionText;
    int LocalDatabaseID = -1;
    QString LocalDatabaseName;
    QString UserNameFields;
    bool ClientSortDefault = false;
    // The application title ([APPLICATION] Title of the settings file).
    QString ApplicationTitle;
    // The request layer's switch: insert debug information into the SQL.
    bool InsertRequestDebugInfoEnabled = true;
};

// The process's values (created empty on first use).
TKrnEnvironment &KrnEnv();
// Back to the empty state (process end, tests).
void ResetEnvironment();

// The running program's file; by default the application's own.  Hosts
// that embed the kernel (and tests) may name another.
void SetProgramFileName(const QString &fileName);
QString GetProgramFileName();

// The start-up sequence; always true.
bool InitEnvironment(bool readSettings);
void InitEnvironmentDefault();

QString GetSettingsFileName();
void SetSettingsFileName(const QString &name);
QString GetUserSettingsPath();
// Stores the folder and binds the remembered dialog choices to
// "UserDialogs.cfg" in it (or to no store when the folder is not a valid
// path); no effect when unchanged.
void SetUserSettingsPath(const QString &path);
// Raises "UserProfilePath is not defined" while it is empty.
QString GetUserProfilePath();
int GetProfileUserID();
QString ExpandPathMacros(const QString &text);
QString GetUserDocumentsFolder();
// Form settings files.  The form's class name is its registered class name
// (TObject::ClassName) or its meta-object class name; a form that
// implements IFormSettingsKey names its own key.
class IFormSettingsKey
{
public:
    virtual ~IFormSettingsKey() = default;
    virtual QString FormSettingsKey() const = 0;
};
QString GetFormIniFileName(const QObject *form);
QString GetFormUserIniFileName(const QObject *form);
QString ChooseExistingFile(const QString &first, const QString &second);
void CopyGridSettings(const QString &gridName, const QString &newName, bool fromDatabase, bool toDatabase);
QString ScrambleSAPassword(const QString &text);
QString UnscrambleSAPassword(const QString &text);
void LoadCurrentLanguageMetaInfo();

// The cache folder of one server and database: LocalCachePath, then the
// server name and the database name as folder names (unsafe characters
// replaced by "_", letter case folded), so cached data of one database is
// never served for another.  Created when missing.
QString GetLocalCachePathFor(const QString &serverName, const QString &databaseName);

// The lookups folder the lookup controls read (with its delimiter).
QString GetLookupsFolder();

// --------------------------------------------- services of other layers

// Binds the remembered dialog choices to a file (empty: no store); set by
// the layer that keeps them.
using TUserChoiceStoreBinder = std::function<void(const QString &fileName)>;
void SetUserChoiceStoreBinder(const TUserChoiceStoreBinder &fn);
// Receives the lookups folder; set by the lookup control's unit, which is
// handed the current value at once.
using TLookupsFolderHook = std::function<void(const QString &folder)>;
void SetLookupsFolderHook(const TLookupsFolderHook &fn);
// Receives the grid's current-row highlight; set by the grid's unit, which
// is handed the current values at once.
using TRowHighlightHook = std::function<void(bool enabled, TColor color)>;
void SetRowHighlightHook(const TRowHighlightHook &fn);
void GetRowHighlightRequest(bool &enabled, TColor &color);
// Loads a metadata label translation file; set by the translators' layer.
using TMetaInfoLoader = std::function<void(const QString &fileName)>;
void SetMetaInfoLoader(const TMetaInfoLoader &fn);
// The user table of the server data module's access object.
using TUserTableNameFunc = std::function<QString()>;
void SetUserTableNameFunc(const TUserTableNameFunc &fn);
QString GetUserTableName();
