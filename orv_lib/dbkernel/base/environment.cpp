/*
 * Builds the process-wide paths, version texts, password and command-line values at start-up and
 * serves them afterwards. InitEnvironment first derives the program folder and ini file from the
 * program's file name; loadSettings then reads the program ini, lays the database settings file
 * over it and creates the folders. The command line comes last, so a password given there wins
 * over a stored one. The values sit in one TKrnEnvironment created on first use, while hooks of
 * other layers sit in a separate Services object that survives ResetEnvironment. A host that names
 * another program file must do so before InitEnvironment, because the paths depend on it.
 */
#include "orv_lib/dbkernel/base/environment.h"

#include "orv_lib/common/data/queryfake.h"

#include "orv_lib/common/core/buildinfo.h"
#include "orv_lib/common/core/orvobjects.h"
#include "orv_lib/common/ini/iniexchange.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/base/krnsystem.h"
#include "orv_lib/dbkernel/meta/metatranslate.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <memory>

namespace environment_cpp {

// What other layers and the host install, plus the last highlight request. It is kept apart from
// TKrnEnvironment so that a reset of the values leaves the hooks and the program file name in
// place.
struct Services {
    TUserChoiceStoreBinder choiceBinder;
    TLookupsFolderHook lookupsHook;
    TRowHighlightHook highlightHook;
    TMetaInfoLoader metaLoader;
    TUserTableNameFunc userTable;
    bool highlightEnabled = false;
    TColor highlightColor = 0;
    QString programFile;
};

// The static lives inside the function, so it is constructed on the first call and a hook may be
// registered from another unit's static initialiser whatever the initialisation order.
Services &services()
{
    static Services s;
    return s;
}

// A pointer, so that ResetEnvironment can destroy the values and KrnEnv can create them afresh. A
// reference obtained from KrnEnv before a reset is dangling after it.
std::unique_ptr<TKrnEnvironment> &envVar()
{
    static std::unique_ptr<TKrnEnvironment> e;
    return e;
}

QString local(const QString &path) { return orvwin::LocalPath(path); }

// A folder of that name counts as missing, so a path that points at a directory takes the branch
// for an absent file.
bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(local(path)).isFile(); }

bool isDelimiter(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// The folder with a delimiter ("\" unless it already ends with one).
QString withDelimiter(const QString &folder)
{
    // An empty folder stays empty: adding "\" would turn "not set" into a root path. "C:/Data/" is
    // returned unchanged, "C:/Data" becomes "C:/Data\".
    if (folder.isEmpty() || isDelimiter(folder.back()))
        return folder;
    return folder + QLatin1Char('\\');
}

// The result is ignored here, so a false return for one folder does not stop the others. Only the
// cache folder is checked, in step 9 of loadSettings.
void forceFolder(const QString &folder)
{
    if (!folder.isEmpty())
        ForceDirectoriesCached(local(folder));
}

bool isWritableFolder(const QString &folder)
{
    const QFileInfo fi(local(folder));
    return fi.isDir() && fi.isWritable();
}

// Where per-user files go: the program folder when it is writable,
// otherwise the user's data folder of this program.
QString userDataRoot()
{
    // Needs ProgramPath, which InitEnvironment sets before it calls loadSettings.
    TKrnEnvironment &e = KrnEnv();
    if (isWritableFolder(e.ProgramPath))
        return e.ProgramPath;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString name = QFileInfo(GetProgramFileName()).completeBaseName();
    // Only the last extension is dropped from the program name: "tool.v2.exe" gives a folder
    // "tool.v2".
    return IncludeTrailingPathDelimiter(base + QStringLiteral("/Tessaron/") + name);
}

QString exeNameUpper() { return AnsiUpperCase(QFileInfo(GetProgramFileName()).fileName()); }

// Value of name in a list of name=value items, name compared ignoring case.
QString valueOf(const TStrings &list, const QString &name) { return list.Values(name); }

// The value of the original argument name=value (letter case kept), with
// the same quote rule as the lower-cased list.
QString originalArgument(const QString &name)
{
    // Reads the raw arguments because CommandLineParams has lost the letter case. Index 0 is
    // skipped as the program itself, and the first argument with a matching name wins.
    for (int i = 1; i <= TParamStrUtil::ParamCount(); ++i) {
        QString p = TParamStrUtil::ParamStr(i);
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        if (eq < 0 || p.left(eq).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QString v = p.mid(eq + 1);
        // A closing quote is dropped only when an opening one was there: name="AbC" gives AbC,
        // while name=AbC" keeps its quote.
        if (v.startsWith(QLatin1Char('"'))) {
            v.remove(0, 1);
            if (v.endsWith(QLatin1Char('"')))
                v.chop(1);
        }
        return v;
    }
    return QString();
}

// The root loses its delimiter first because the template brings its own: with root "D:\App\" and
// language "en", "[LocalDir]\CACHE\[Lang]\" becomes "D:\App\CACHE\en\". The language code goes
// through ReplaceCharsInSet because it becomes a folder name.
QString expandCacheMarkers(const QString &text)
{
    QString root = userDataRoot();
    root = ExcludeTrailingPathDelimiter(root);
    const QString lang = ReplaceCharsInSet(GetCurrentLangCode(), QLatin1Char('_'));
    QString s = StringReplace(text, QStringLiteral("[LocalDir]"), root, rfReplaceAll | rfIgnoreCase);
    return StringReplace(s, QStringLiteral("[Lang]"), lang, rfReplaceAll | rfIgnoreCase);
}

// Must run before loadSettings moves PrivateDocsPath to the database folder: UserDocsPath takes
// the value that came from the program ini. SetUserSettingsPath comes first because UserFormsPath
// is built on the folder it stores.
void setupUserFolders()
{
    TKrnEnvironment &e = KrnEnv();
    SetUserSettingsPath(userDataRoot());
    const QString userDocsDefault = e.PrivateDocsPath;
    e.UserDocsPath = userDocsDefault;
    // An override puts user and shared forms into the same folder; otherwise user forms follow the
    // user settings folder and shared forms the program folder.
    if (!e.FormsPathOverride.isEmpty()) {
        e.UserFormsPath = withDelimiter(e.FormsPathOverride);
        e.SharedFormsPath = e.UserFormsPath;
    } else {
        e.UserFormsPath = e.UserSettingsPath + QStringLiteral("FORMS\\");
        e.SharedFormsPath = e.ProgramPath + QStringLiteral("FORMS\\");
    }
    for (const QString &f : {e.UserSettingsPath, e.UserSettingsPath + QStringLiteral("Lookups\\"), e.UserFormsPath,
                             e.SharedFormsPath, e.UserDocsPath})
        forceFolder(f);
}

// The value is stored before the hook runs, so a hook that calls GetLookupsFolder already sees the
// new folder.
void setLookups(const QString &folder)
{
    KrnEnv().LookupsPath = folder;
    if (services().lookupsHook)
        services().lookupsHook(folder);
}

// The request is stored even when no grid has registered yet; SetRowHighlightHook hands it over
// later.
void setHighlight(bool enabled, TColor color)
{
    services().highlightEnabled = enabled;
    services().highlightColor = color;
    if (services().highlightHook)
        services().highlightHook(enabled, color);
}

// Works in two passes. The program ini gives first values, and the database settings file, when
// found, overrides them. For the password, cache and reports the first value is the default of the
// second pass. For lookups and the shared folders the default is a folder under DBKERNEL in the
// database folder, so there the program ini's entry no longer counts once a settings file exists.
void loadSettings(TIniFileFake &p)
{
    TKrnEnvironment &e = KrnEnv();
    const QString pp = e.ProgramPath;
    const QString paths = QStringLiteral("PATHS");
    // 1. program settings up to DRIVER
    const QString upper = exeNameUpper();
    // The default version file takes the program's name, "tool.exe" giving "tool.ver", except for
    // the two program families that share one file.
    const QString verDefault = upper.contains(QLatin1String("VARNODEX")) || upper.contains(QLatin1String("HARROWDALE"))
                                   ? QStringLiteral("VARNODEX.VER")
                                   : ChangeFileExt(QFileInfo(GetProgramFileName()).fileName(), QStringLiteral(".ver"));
    e.VerFileName = p.ReadString(QStringLiteral("Database"), QStringLiteral("VerFileName"), verDefault);
    e.ReportsPath = withDelimiter(p.ReadString(paths, QStringLiteral("Reports"), pp + QStringLiteral("REPORTS\\EXCEL")));
    // Temporary reports default to the per-user root, not the program folder, because the latter
    // may be read-only.
    e.ReportsTempPath =
        withDelimiter(p.ReadString(paths, QStringLiteral("Reports_Temp"), userDataRoot() + QStringLiteral("TEMP")));
    e.SharedTemplatesPath =
        withDelimiter(p.ReadString(paths, QStringLiteral("Shared_Templates"), pp + QStringLiteral("STAT")));
    e.SharedModelsPath = withDelimiter(p.ReadString(paths, QStringLiteral("Shared_Models"), pp + QStringLiteral("RPTGEN")));
    e.SharedDocsPath =
        withDelimiter(p.ReadString(paths, QStringLiteral("Shared_Docs"), pp + QStringLiteral("DBKERNEL\\STAT")));
    e.PrivateDocsPath =
        withDelimiter(p.ReadString(paths, QStringLiteral("Shared_Docs"), pp + QStringLiteral("DBKERNEL\\STAT")));
    e.PrivateTemplatesPath =
        withDelimiter(p.ReadString(paths, QStringLiteral("Private_Templates"), pp + QStringLiteral("STAT")));
    e.PrivateModelsPath =
        withDelimiter(p.ReadString(paths, QStringLiteral("Private_Models"), pp + QStringLiteral("RPTGEN")));
    e.SAPassword = p.ReadString(QStringLiteral("DBKERNEL"), QStringLiteral("SAPW"), QString());
    e.DatabaseDriver = p.ReadString(QStringLiteral("database"), QStringLiteral("DRIVER"), QString());

    // 2., 3. the database settings file
    e.SettingsFileName = pp + QFileInfo(e.ProgramIniFileName).fileName();
    // The file beside the program mainly points to the real one. With Working=D:\Base and
    // VerFileName=tool.ver the candidate is D:\Base\tool.ver; it takes over only when it exists,
    // otherwise the file beside the program stays the settings file.
    if (fileExists(e.SettingsFileName)) {
        TIniFileFake s(e.SettingsFileName);
        QString working = s.ReadString(QStringLiteral("Database"), QStringLiteral("Working"), QString());
        // Without a working folder the version file is looked for beside
        // the program, never in the current folder.
        working = working.isEmpty() ? pp : withDelimiter(working);
        const QString candidate = working + e.VerFileName;
        if (fileExists(candidate))
            e.SettingsFileName = candidate;
    }
    // 4.
    e.DatabasePath = ExtractFilePath(e.SettingsFileName);
    // DatabasePath is valid even without a settings file: it was extracted while SettingsFileName
    // still held the path beside the program, so it is then the program folder.
    SetSharedFilesPrefix(e.DatabasePath);
    // 5.
    e.LocalCachePath = p.ReadString(QStringLiteral("DBKERNEL"), QStringLiteral("Cache"),
                                    QStringLiteral("[LocalDir]\\CACHE\\[Lang]\\"));
    e.LookupsPath = withDelimiter(p.ReadString(paths, QStringLiteral("Lookups"), pp + QStringLiteral("LOOKUPS")));
    e.FormsPathOverride = p.ReadString(paths, QStringLiteral("Forms"), QString());
    // 6.
    e.DatabaseFormsPath = e.DatabasePath + QStringLiteral("Forms\\");
    e.DatabaseFormSettingsPath = e.DatabaseFormsPath + QStringLiteral("Settings\\");
    // Remembered before step 7 replaces PrivateDocsPath, so that step 8 creates this folder as
    // well as the new one.
    const QString userDocsDefault = e.PrivateDocsPath;
    // 7.
    if (fileExists(e.SettingsFileName)) {
        TIniFileFake s(e.SettingsFileName);
        const QString k = QStringLiteral("DBKERNEL");
        const QString dk = e.DatabasePath + QStringLiteral("DBKERNEL\\");
        e.SeparateLocalSettings =
            s.ReadBool(QStringLiteral("APPLICATION"), QStringLiteral("SeparateLocalSettings"), true);
        setupUserFolders();
        e.SAPassword = s.ReadString(k, QStringLiteral("SAPW"), e.SAPassword);
        e.LocalCachePath = withDelimiter(s.ReadString(k, QStringLiteral("Cache"), e.LocalCachePath));
        e.ReportsPath = withDelimiter(s.ReadString(k, QStringLiteral("Reports"), e.ReportsPath));
        e.LookupsPath = withDelimiter(s.ReadString(k, QStringLiteral("Lookups"), dk + QStringLiteral("LOOKUPS")));
        e.SharedTemplatesPath = withDelimiter(s.ReadString(k, QStringLiteral("Shared_Templates"), dk + QStringLiteral("STAT")));
        e.SharedModelsPath = withDelimiter(s.ReadString(k, QStringLiteral("Shared_Models"), dk + QStringLiteral("RPTGEN")));
        e.SharedDocsPath = withDelimiter(s.ReadString(k, QStringLiteral("Shared_Docs"), dk + QStringLiteral("STAT")));
        e.ApplicationTitle = s.ReadString(QStringLiteral("APPLICATION"), QStringLiteral("Title"), e.ApplicationTitle);
        // Only the value 1 switches it on. A missing entry reads as 1, so the switch is on by
        // default; 0 or 2 turns it off.
        e.InsertRequestDebugInfoEnabled = s.ReadInteger(k, QStringLiteral("InsertRequestDebugInfoEnabled"), 1) == 1;
        e.ActiveDirectoryAccessEnabled =
            s.ReadBool(QStringLiteral("ActiveDirectory"), QStringLiteral("AccessEnabled"), false);
        e.ActiveDirectoryDomainName =
            s.ReadString(QStringLiteral("ActiveDirectory"), QStringLiteral("DomainName"), QString());
        e.PrivateDocsPath = e.DatabasePath + QStringLiteral("DBKERNEL\\STAT\\");
    } else {
        // An empty name is how GetSettingsFileName tells its callers that no settings file was
        // found.
        e.SettingsFileName.clear();
    }
    // Called once both passes are done, so the hook receives the final folder and no intermediate
    // one.
    setLookups(e.LookupsPath);
    // 8.
    for (const QString &f : {e.ReportsPath, e.ReportsTempPath, e.SharedTemplatesPath, e.SharedModelsPath,
                             e.PrivateTemplatesPath, e.PrivateModelsPath, e.LookupsPath, e.PrivateDocsPath,
                             e.SharedDocsPath, e.DatabaseFormSettingsPath, userDocsDefault})
        forceFolder(f);
    // 9. the cache folder
    bool ok = false;
    // Markers are expanded only now, since either file may have supplied the text. An exception
    // counts as failure, and the folder must also be found on disk afterwards.
    try {
        e.LocalCachePath = withDelimiter(expandCacheMarkers(e.LocalCachePath));
        ok = ForceDirectoriesCached(local(e.LocalCachePath)) && QFileInfo(local(e.LocalCachePath)).isDir();
    } catch (const std::exception &) {
        ok = false;
    }
    // Falls back to the template that is also the default for a missing Cache entry, so a setting
    // that names an unreachable share ends in the default cache folder.
    if (!ok) {
        e.LocalCachePath = expandCacheMarkers(QStringLiteral("[LocalDir]\\CACHE\\[Lang]\\"));
        ForceDirectoriesCached(local(e.LocalCachePath));
    }
}

// The form must not be null: the cast would give null and the second branch would then dereference
// it.
QString formClassName(const QObject *form)
{
    if (const auto *o = dynamic_cast<const TObject *>(form))
        return o->ClassName();
    return QString::fromLatin1(form->metaObject()->className());
}

} // namespace environment_cpp

// Creation takes no lock, so the first call belongs before other threads start using the values.
TKrnEnvironment &KrnEnv()
{
    auto &e = environment_cpp::envVar();
    if (!e)
        e = std::make_unique<TKrnEnvironment>();
    return *e;
}

// Installed hooks and the program file name stay. The highlight request is cleared without calling
// its hook.
void ResetEnvironment()
{
    environment_cpp::envVar().reset();
    environment_cpp::services().highlightEnabled = false;
    environment_cpp::services().highlightColor = 0;
}

// An empty name brings back the application's own file.
void SetProgramFileName(const QString &fileName) { environment_cpp::services().programFile = fileName; }

QString GetProgramFileName()
{
    const QString &f = environment_cpp::services().programFile;
    if (!f.isEmpty())
        return f;
    // Qt knows the application path only once an application object exists; before that the result
    // is empty.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// The steps depend on their order: paths before settings, settings before the password steps. With
// readSettings false, loadSettings is skipped, so no folders are read or created there, but
// version, program paths, MaxDisplayWidth and the command line are still set.
bool InitEnvironment(bool readSettings)
{
    using namespace environment_cpp;
    TKrnEnvironment &e = KrnEnv();
    // Stored forms of the older engine hold placeholder queries.
    RegisterQueryFakeClass();
    // 1.
    setHighlight(true, 0xF0C0B0);
    // 2.
    quint32 ma = 0, mi = 0, re = 0, bu = 0;
    GetCompiledVersion(ma, mi, re, bu);
    e.VersionMajor = int(ma);
    e.VersionMinor = int(mi);
    e.VersionRelease = int(re);
    e.VersionBuild = int(bu);
    const QFileInfo exe(GetProgramFileName());
    // When the program file does not exist the date stays empty and the version text reads, for
    // example, "Version 2.1.0 (B15-)".
    e.ExeDateText = exe.exists() ? DateTimeToStr(QDateTimeToDateTime(exe.lastModified())) : QString();
    e.VersionText = Format(QStringLiteral("Version %d.%d.%d (B%d-%s)"), e.VersionMajor, e.VersionMinor,
                           e.VersionRelease, e.VersionBuild, e.ExeDateText);
    // 3.
    e.ProgramPath = IncludeTrailingPathDelimiter(exe.absolutePath());
    // Programs with this word in their name share one ini file in their folder; any other uses its
    // own name, "tool.exe" giving "tool.ini".
    if (exeNameUpper().contains(QLatin1String("VARNODEX")))
        e.ProgramIniFileName = e.ProgramPath + QStringLiteral("VARNODEX.INI");
    else
        e.ProgramIniFileName = ChangeFileExt(exe.absoluteFilePath(), QStringLiteral(".ini"));
    {
        TIniFileFake p(e.ProgramIniFileName);
        if (readSettings)
            loadSettings(p);
        e.MaxDisplayWidth = p.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("MaxDisplayWidth"), 0);
    }
    // 4. the command line, lower-cased (a quote after "=" and a closing
    // quote are dropped, nothing else)
    e.CommandLineParams.Clear();
    GetLowerCaseParams(&e.CommandLineParams);
    // 5. the metadata label translations of the interface language; the
    // kernel's own loader unless another one was installed
    if (!environment_cpp::services().metaLoader)
        SetMetaInfoLoader(LoadMetaInfoTranslations);
    // The loader must be in place before this call, which does nothing without one.
    LoadCurrentLanguageMetaInfo();
    // 6.
    if (!e.SAPassword.isEmpty()) {
        // The list is lower-cased, so the name must be written in lower case here. With the switch
        // the stored text is unscrambled; without it the value is cleared, so the scrambled text
        // never stays behind as if it were the password.
        if (e.CommandLineParams.IndexOf(QStringLiteral("autodedect_mode")) >= 0)
            e.SAPassword = UnscrambleSAPassword(e.SAPassword);
        else
            e.SAPassword.clear();
    }
    // 7. a password given on the command line keeps its letter case
    if (!valueOf(e.CommandLineParams, QStringLiteral("password")).isEmpty())
        e.SAPassword = originalArgument(QStringLiteral("password"));
    // 8.
    const QString sapw = valueOf(e.CommandLineParams, QStringLiteral("SAPW"));
    // Runs last, so SAPW wins when both arguments are given. The list was lower-cased, hence the
    // hex text is brought to upper case before it is decoded.
    if (!sapw.isEmpty())
        e.SAPassword = UnscrambleSAPassword(sapw.toUpper());
    return true;
}

void InitEnvironmentDefault() { InitEnvironment(true); }

QString GetSettingsFileName() { return KrnEnv().SettingsFileName; }
void SetSettingsFileName(const QString &name) { KrnEnv().SettingsFileName = name; }
QString GetUserSettingsPath() { return KrnEnv().UserSettingsPath; }

void SetUserSettingsPath(const QString &path)
{
    TKrnEnvironment &e = KrnEnv();
    if (path == e.UserSettingsPath)
        return;
    e.UserSettingsPath = path;
    const QString folder = IncludeTrailingPathDelimiter(path);
    const TUserChoiceStoreBinder &bind = environment_cpp::services().choiceBinder;
    // The whole "or" is the condition of "?:". A folder passes as a valid path by IsValidFilePath
    // or as an absolute path of the running platform.
    if (bind)
        bind(IsValidFilePath(folder) || QDir::isAbsolutePath(folder) ? folder + QStringLiteral("UserDialogs.cfg")
                                                                     : QString());
}

QString GetUserProfilePath()
{
    if (KrnEnv().UserProfilePath.isEmpty())
        throw Exception(QStringLiteral("UserProfilePath is not defined"));
    return KrnEnv().UserProfilePath;
}

int GetProfileUserID() { return KrnEnv().ProfileUserID; }

// Meant for folders: the result gets a closing delimiter whenever it is not empty, so a file name
// passed in would end in "\". Macro names are matched with their letter case.
QString ExpandPathMacros(const QString &text)
{
    TKrnEnvironment &e = KrnEnv();
    QString s = text;
    struct Macro {
        const char *name;
        int which;
    };
    for (const Macro &m : {Macro{"base_dir", 0}, Macro{"working_dir", 1}, Macro{"user_documents", 2}}) {
        const QString name = QString::fromLatin1(m.name);
        if (!s.contains(name))
            continue;
        const QString value = m.which == 0 ? e.DatabasePath : m.which == 1 ? e.ProgramPath : GetUserDocumentsFolder();
        const QString marked = QLatin1Char('%') + name + QLatin1Char('%');
        // The form followed by "\" goes first because the values already end with a delimiter:
        // with base folder "D:\Base\", "%base_dir%\Forms" becomes "D:\Base\Forms", not
        // "D:\Base\\Forms". The second replacement handles a macro without a backslash after it.
        s.replace(marked + QLatin1Char('\\'), value);
        s.replace(marked, value);
    }
    return environment_cpp::withDelimiter(s);
}

QString GetUserDocumentsFolder()
{
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return d.isEmpty() ? QString() : IncludeTrailingPathDelimiter(d);
}

// Settings in the user's forms folder, named by class alone; a key from IFormSettingsKey is not
// considered here.
QString GetFormIniFileName(const QObject *form)
{
    return KrnEnv().UserFormsPath + environment_cpp::formClassName(form) + QStringLiteral(".ini");
}

// Settings in the database folder. A form with its own key can keep separate files for several
// uses of one class, or share a file between classes.
QString GetFormUserIniFileName(const QObject *form)
{
    QString key;
    if (const auto *k = dynamic_cast<const IFormSettingsKey *>(form))
        key = k->FormSettingsKey();
    else
        key = environment_cpp::formClassName(form);
    return KrnEnv().DatabaseFormSettingsPath + key + QStringLiteral(".ini");
}

QString ChooseExistingFile(const QString &first, const QString &second)
{
    if (IniFileExists(first))
        return first;
    if (IniFileExists(second))
        return second;
    // When neither file exists the first is returned, so the caller still has a path, for instance
    // to create the file.
    return first;
}

// Copies the stored settings of one grid under a new name. A name that is blank, made only of
// dots, or holding characters unfit for a file name raises EInvalidArgument before any file is
// touched. When no source is found it returns silently.
void CopyGridSettings(const QString &gridName, const QString &newName, bool fromDatabase, bool toDatabase)
{
    // The new name becomes part of a file name in the grids folder.
    if (newName.trimmed().isEmpty() || newName.count(QLatin1Char('.')) == newName.size() ||
        ReplaceCharsInSet(newName, QLatin1Char('_')) != newName || newName.contains(QLatin1Char('\\')))
        throw EInvalidArgument(QStringLiteral("Invalid grid name \"%1\".").arg(newName));
    TKrnEnvironment &e = KrnEnv();
    const QString d = e.DatabaseFormsPath + QStringLiteral("Grids\\");
    const QString u = e.UserFormsPath + QStringLiteral("Grids\\");
    auto search = [&](const QString &folder) -> QString {
        QDir dir(orvwin::LocalPath(folder));
        const QStringList names =
            dir.entryList({gridName + QStringLiteral("_*.ini")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &n : names) {
            const QString full = dir.filePath(n);
            TIniFileFake ini(full);
            // The file name alone is not enough: for grid "Orders" the mask also matches
            // "Orders_Archive_1.ini", which belongs to "Orders_Archive". The section inside
            // decides.
            if (ini.SectionExists(gridName))
                return full;
        }
        return QString();
    };
    QString source;
    if (fromDatabase)
        source = search(d);
    // The user's folder is the fallback when the database folder was not asked for or holds no
    // match.
    if (source.isEmpty())
        source = search(u);
    if (source.isEmpty())
        return;
    // The part after the grid name is kept: copying "Orders" to "Sales" turns "Orders_1.ini" into
    // "Sales_1.ini".
    const QString suffix = QFileInfo(source).fileName().mid(gridName.size());
    const QString target = orvwin::LocalPath((toDatabase ? d : u) + newName + suffix);
    ForceDirectoriesCached(QFileInfo(target).absolutePath());
    {
        TIniFileFake ini(source);
        // The section is renamed in the source's ini object, saved under the target name and then
        // rolled back, so the source keeps its old section.
        ini.StartTransaction();
        {
            // Declared in an inner block so that the rollback runs while the ini object still
            // exists, and also when RenameSection or SaveAs throws.
            const auto cleanUp = OnScopeExit([&] { ini.Rollback(); });
            ini.RenameSection(gridName, newName);
            ini.SaveAs(target);
        }
    }
    const QString dat = ChangeFileExt(source, QStringLiteral(".dat"));
    // The companion .dat is optional; when there is none, only the ini is copied.
    if (QFileInfo::exists(dat))
        KrnCopyFile(dat, ChangeFileExt(target, QStringLiteral(".dat")));
}

QString ScrambleSAPassword(const QString &text) { return ScrambleToHex(text); }
QString UnscrambleSAPassword(const QString &text) { return UnscrambleFromHex(text); }

void LoadCurrentLanguageMetaInfo()
{
    // The default language needs no translation file, so nothing is loaded for it.
    if (GetCurrentLang() == lang_Default)
        return;
    const QString langFile = GetLangFileName();
    if (langFile.isEmpty())
        return;
    const QFileInfo fi(langFile);
    // Inserts "_MetaInfo" before the extension: "lang/en.lng" leads to "lang/en_MetaInfo.lng". A
    // missing file is skipped silently.
    const QString meta = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral("_MetaInfo") +
                         (fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
    const TMetaInfoLoader &load = environment_cpp::services().metaLoader;
    if (load && QFileInfo::exists(meta))
        load(meta);
}

// Server "srv\main" with database "Stock" gives "SRV_MAIN\STOCK\" below the cache folder.
// LocalCachePath must already be set by InitEnvironment.
QString GetLocalCachePathFor(const QString &serverName, const QString &databaseName)
{
    auto part = [](const QString &name) {
        QString s = ReplaceCharsInSet(AnsiUpperCase(Trim(name)), QLatin1Char('_'));
        s.replace(QLatin1Char('\\'), QLatin1Char('_'));
        // These names would drop a folder level or lead to the same or the parent folder, so they
        // become "_", "_." and "_..".
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            s = QStringLiteral("_") + s;
        return s;
    };
    const QString folder = environment_cpp::withDelimiter(KrnEnv().LocalCachePath) + part(serverName) +
                           QLatin1Char('\\') + part(databaseName) + QLatin1Char('\\');
    ForceDirectoriesCached(orvwin::LocalPath(folder));
    return folder;
}

QString GetLookupsFolder() { return KrnEnv().LookupsPath; }

// Unlike the lookups and highlight hooks, the binder is not called here. It hears of the folder at
// the next change made by SetUserSettingsPath, so it has to be installed before InitEnvironment.
void SetUserChoiceStoreBinder(const TUserChoiceStoreBinder &fn) { environment_cpp::services().choiceBinder = fn; }

void SetLookupsFolderHook(const TLookupsFolderHook &fn)
{
    environment_cpp::services().lookupsHook = fn;
    // The folder may still be empty here; setLookups calls the hook again once the settings are
    // read.
    if (fn)
        fn(KrnEnv().LookupsPath);
}

void SetRowHighlightHook(const TRowHighlightHook &fn)
{
    environment_cpp::Services &s = environment_cpp::services();
    s.highlightHook = fn;
    // Makes the order of registration and InitEnvironment irrelevant: a late hook receives the
    // stored request, an early one is called by setHighlight.
    if (fn)
        fn(s.highlightEnabled, s.highlightColor);
}

void GetRowHighlightRequest(bool &enabled, TColor &color)
{
    enabled = environment_cpp::services().highlightEnabled;
    color = environment_cpp::services().highlightColor;
}

// Labels are not loaded again on a change of loader; that takes a call of
// LoadCurrentLanguageMetaInfo. With an empty function InitEnvironment installs the kernel's own
// loader.
void SetMetaInfoLoader(const TMetaInfoLoader &fn) { environment_cpp::services().metaLoader = fn; }
void SetUserTableNameFunc(const TUserTableNameFunc &fn) { environment_cpp::services().userTable = fn; }

QString GetUserTableName()
{
    const TUserTableNameFunc &fn = environment_cpp::services().userTable;
    // Empty while no function is installed, so callers must be ready for no name.
    return fn ? fn() : QString();
}
