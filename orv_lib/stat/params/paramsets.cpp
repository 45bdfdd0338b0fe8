// Saved parameter sets: set files, their index, visibility, default sets,
// menus and save-as.
#include "orv_lib/stat/params/paramsets.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/params/filterrows.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace paramsets_cpp {

// The sections belong to four different files: GENERAL to a set file, ST_PRM to the index, DEFAULT
// to the report's settings file and DEFAULT_GLOBAL to the .def file.
const QString kGeneral = QStringLiteral("GENERAL"), kStPrm = QStringLiteral("ST_PRM"),
              kDefault = QStringLiteral("DEFAULT"), kGlobal = QStringLiteral("DEFAULT_GLOBAL");

// The index section that lists a report's set files, one key per file name. Whether the list is
// current is marked elsewhere, under ST_PRM.
QString filesSection(const QString &report) { return report + QStringLiteral(".SAV_FILES"); }

// <report>_<whole number>.SAV, the report's name without regard to case.
bool isSetFileOf(const QString &fileName, const QString &report)
{
    // Only a bare file name passes, because callers put it behind the set folder.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return false;
    const QString base = QFileInfo(fileName).completeBaseName();
    // The length test comes before at(), which needs a character at that position, and it also
    // demands something after the underscore. For report SALES, SALES_3.SAV passes, while
    // SALES_OLD_3.SAV fails because OLD_3 is no number; so sets of a report with a longer name
    // stay out.
    if (!fileName.endsWith(QLatin1String(".SAV"), Qt::CaseInsensitive) || base.size() <= report.size() + 1 ||
        !base.startsWith(report, Qt::CaseInsensitive) || base.at(report.size()) != QLatin1Char('_'))
        return false;
    bool ok = false;
    base.mid(report.size() + 1).toInt(&ok);
    return ok;
}

// A right without a value counts as def.
int levelOf(const IRTValuePtr &v, int def) { return v ? int(v->AsEnum()) : def; }

// The host's name columns of the user's row in the users table the server
// module caches (the row read into it when missing), joined by blanks;
// empty when no columns are configured, without the module or the table,
// or for a user not in it.
QString userCaption(int userId)
{
    TDBAccess *access = ServerModule ? ServerModule->DBAccess1 : nullptr;
    if (!access || access->UserTableName.isEmpty())
        return QString();
    const QStringList configured = SplitNameList(KrnEnv().UserNameFields);
    if (configured.isEmpty())
        return QString();
    TDBCache *users = ServerModule->GetCache(access->UserTableName);
    if (!users || !users->LoadKeyFields(access->UserTableName, users->GetKeyFields(), {userId}))
        return QString();
    QStringList parts;
    // A configured column that the table lacks is passed over, and the other columns still form
    // the caption.
    for (const QString &c : configured)
        if (TField *f = users->FindField(c))
            parts << f->AsString();
    return parts.join(QLatin1Char(' ')).trimmed();
}

} // namespace paramsets_cpp

// A rights class that can be created decides alone; the administrator flag counts only without
// one. In both levels 1 lets a user see sets and 2 also lets him delete them. By default an
// ordinary user, or a null access, therefore sees common sets but cannot delete them, and does not
// see those of others.
TStatSetRights StatParamSetRights(TDBAccess *access)
{
    using namespace paramsets_cpp;
    if (const TStatRightsClass *cls = GetStatRights(); cls && cls->Create) {
        std::unique_ptr<TStatRights> rights = cls->Create();
        return {levelOf(rights->CommonFiltersRight(), 0), levelOf(rights->AlienFiltersRight(), 0)};
    }
    const bool admin = access && access->IsAdministrator();
    return admin ? TStatSetRights{2, 2} : TStatSetRights{1, 0};
}

// Owner 0 stands for a common set and a positive owner for a user. A user's own sets are visible
// whatever the levels say.
bool ParamSetVisible(int ownerId, int userId, const TStatSetRights &rights)
{
    return ownerId == userId || (ownerId > 0 && rights.Alien >= 1) || (ownerId == 0 && rights.Common >= 1);
}

// Stricter than ParamSetVisible: with levels {1, 0} a common set can be loaded but not deleted.
bool ParamSetDeletable(int ownerId, int userId, const TStatSetRights &rights)
{
    return ownerId == userId || (ownerId > 0 && rights.Alien == 2) || (ownerId == 0 && rights.Common == 2);
}

// Gives one line per set in the order of Sets, as OwnerList does, so that line i of both lists
// describes the same set.
QStringList TStatParamSets::FileList() const
{
    QStringList out;
    for (const TStatParamSet &s : Sets)
        out << s.FileName + QLatin1Char('=') + s.Name;
    return out;
}

// Owners repeat when they have several sets; dropping duplicates would break the pairing with
// FileList.
QStringList TStatParamSets::OwnerList() const
{
    QStringList out;
    for (const TStatParamSet &s : Sets)
        out << QString::number(s.OwnerId) + QLatin1Char('=') + s.OwnerCaption;
    return out;
}

QString TStatParamSets::GetOwnerCaption(int ownerId) const
{
    // Owner 0 is no user, so it is answered before the users table is asked. The fixed word serves
    // only when the rows supply no texts.
    if (ownerId == 0)
        return Rows && Rows->Texts() ? Rows->Texts()->GetConst(37) : QStringLiteral("Обшие");
    return paramsets_cpp::userCaption(ownerId);
}

QString TStatParamSets::IndexFileName() const
{
    return IndexFile.isEmpty() ? IncludeTrailingPathDelimiter(GetUserSettingsPath()) + QStringLiteral("INIFILES_INCACHE.INI")
                               : IndexFile;
}

// Named after the settings file but placed in the set folder: SALES.INI gives SALES.def there.
// Folder is joined as it stands and so must end in a delimiter.
QString TStatParamSets::GlobalDefaultFileName() const
{
    return Folder + ChangeFileExt(ExtractFileName(SettingsFile), QStringLiteral(".def"));
}

// The pattern must keep to the form isSetFileOf accepts, or a newly saved set would never be
// listed.
QString TStatParamSets::NewParamSetFileName() const
{
    return FirstFreeNumberedName(Folder + ReportName + QStringLiteral("_%d.SAV"),
                                 [](const QString &name) { return IniFileExists(name); });
}

// Empties the mark that says the report's file list is current, so that the next
// RefreshSavedParamSets scans the folder even when not forced. Call it before a refresh that
// follows a saved or deleted file.
void TStatParamSets::clearIndexEntry()
{
    TIniFileFake index(IndexFileName());
    index.WriteString(paramsets_cpp::kStPrm, ReportName + QStringLiteral(".SAV"), QString());
}

// Writes the rows' present state under the given name and CurrentOwner, so the caller must set
// CurrentOwner first. CurrentName is left to the caller.
void TStatParamSets::SaveParamSetFile(const QString &fileName, const QString &name)
{
    using namespace paramsets_cpp;
    clearIndexEntry();
    ForceDirectoriesCached(QFileInfo(orvwin::LocalPath(fileName)).absolutePath());
    // The state is collected before the file is opened, so a failure while collecting leaves the
    // existing set untouched.
    TParamStateSections state;
    if (Rows)
        Rows->GetParamState(state);
    try {
        // The file is rewritten from an empty image, so nothing of an
        // earlier set stays in it; the disk keeps that set until the new
        // one is written.  The image is read again when another writer
        // changed the file, and forgotten when the file is gone, so that
        // the new content reaches the disk whenever it differs from it.
        if (!QFileInfo::exists(orvwin::LocalPath(fileName)))
            IniFileForget(fileName);
        TIniFileFake ini(fileName, true);
        ini.StartTransaction();
        try {
            ini.GetIFile()->Clear();
            ini.WriteString(kGeneral, QStringLiteral("NAME"), name);
            ini.WriteInteger(kGeneral, QStringLiteral("OwnerID"), CurrentOwner);
            // Written only when the panel is shown. A set saved without it lacks the key, which
            // LoadParamSetFile reads as 1.
            if (InitPanelShown)
                ini.WriteString(kGeneral, QStringLiteral("ExecInitProc"), ExecInit ? QStringLiteral("1") : QStringLiteral("0"));
            WriteParamStateSections(ini, QString(), state);
            // The frame writes inside the same transaction, so its part and the parameters are
            // committed or rolled back together.
            if (SaveFrame)
                SaveFrame(ini);
            ini.Commit();
        } catch (...) {
            // Undoes the half-written image, then passes the error on to the outer handler, which
            // turns standard exceptions into EStatParamSetError.
            ini.Rollback();
            throw;
        }
        ini.UpdateFile();
    } catch (const std::exception &e) {
        throw EStatParamSetError(QStringLiteral("The parameter set could not be saved to %1: %2")
                                     .arg(fileName, QString::fromUtf8(e.what())));
    }
}

// Restores owner, rows and frame, but neither sets CurrentName nor notifies anyone; the callers do
// both. A file without OwnerID counts as a common set.
void TStatParamSets::LoadParamSetFile(const QString &fileName)
{
    using namespace paramsets_cpp;
    TIniFileFake ini(fileName);
    CurrentOwner = ini.ReadInteger(kGeneral, QStringLiteral("OwnerID"), 0);
    // A missing key means on. With an external result file the procedure is switched on even if
    // the set says 0.
    if (InitPanelShown)
        ExecInit = ini.ReadInteger(kGeneral, QStringLiteral("ExecInitProc"), 1) == 1 || UsesExternalResultFile;
    TParamStateSections state;
    ReadParamStateSections(ini, QString(), state);
    if (Rows)
        Rows->SetParamState(state);
    if (LoadFrame)
        LoadFrame(ini);
}

// Rebuilds Sets from the index. The folder is scanned only when forced or when the mark is empty;
// otherwise the listed names are trusted and just the set files are read. Indexes and pointers
// into the old Sets are invalid afterwards.
void TStatParamSets::RefreshSavedParamSets(bool force)
{
    using namespace paramsets_cpp;
    Sets.clear();
    TIniFileFake index(IndexFileName());
    const QString key = ReportName + QStringLiteral(".SAV"), section = filesSection(ReportName);
    if (Folder.isEmpty())
        return;
    if (force || index.ReadString(kStPrm, key, QString()).isEmpty()) {
        index.WriteString(kStPrm, key, QStringLiteral("OK"));
        // The scan works in two steps: names whose file has gone are deleted, then the files found
        // are added. The names are read into a list of their own, so deleting keys does not
        // disturb the loop.
        TStringList known;
        index.ReadSection(section, &known);
        for (int i = 0; i < known.Count(); ++i)
            if (!QFileInfo(orvwin::LocalPath(path(known.Get(i)))).isFile())
                index.DeleteKey(section, known.Get(i));
        // The folder is kept in its Windows form (a shared report's sets lie
        // under "SAV\").
        const QStringList found =
            QDir(orvwin::LocalPath(Folder)).entryList({ReportName + QStringLiteral("*.SAV")}, QDir::Files, QDir::Name);
        for (const QString &f : found)
            index.WriteString(section, f, QStringLiteral("OK"));
        index.UpdateFile();
    }
    TStringList files;
    index.ReadSection(section, &files);
    for (int i = 0; i < files.Count(); ++i) {
        const QString file = files.Get(i);
        // The scan's pattern is wider than a set's name: for SALES it also matches
        // SALES_OLD_1.SAV. The exact test is therefore made here, along with a check that the file
        // still exists.
        if (!isSetFileOf(file, ReportName) || !IniFileExists(path(file)))
            continue;
        TIniFileFake set(path(file));
        const QString name = set.ReadString(kGeneral, QStringLiteral("NAME"), QString());
        const int owner = set.ReadInteger(kGeneral, QStringLiteral("OwnerID"), 0);
        // A file without a name is not offered as a set, and sets the user may not see never enter
        // Sets, so lookups and menus need no test of their own for visibility.
        if (!name.isEmpty() && ParamSetVisible(owner, UserId, Rights))
            Sets.append({file, name, owner, GetOwnerCaption(owner)});
    }
}

// Makes the default published in the .def file the user's own by writing it to his settings. It
// writes nothing when the .def file, its FILE_NAME or its MODEL is missing, so the caller must
// read the settings again to learn the outcome.
void TStatParamSets::adoptGlobalDefault()
{
    using namespace paramsets_cpp;
    const QString globalFile = GlobalDefaultFileName();
    if (!IniFileExists(globalFile))
        return;
    TIniFileFake global(globalFile);
    const QString file = global.ReadString(kGlobal, QStringLiteral("FILE_NAME"), QString());
    const QString model = global.ReadString(kGlobal, QStringLiteral("MODEL"), QString());
    if (file.isEmpty() || model.isEmpty())
        return;
    int owner = 0;
    // A user who may not see common sets could not find the published one by name. He gets a copy
    // that carries his own id; for others name and owner 0 are enough.
    if (Rights.Common < 1) {
        const QString source =
            QFileInfo(orvwin::LocalPath(globalFile)).absolutePath() + QLatin1Char('/') + ExtractFileName(file);
        // Only the file name of FILE_NAME is used, and the set is looked for beside the .def file.
        if (!QFileInfo(source).isFile())
            return;
        const QString copy = NewParamSetFileName();
        if (!QFile::copy(source, orvwin::LocalPath(copy)))
            return;
        // The copy was made directly on disk, so any image held under that name is dropped before
        // the file is opened.
        IniFileForget(copy);
        {
            TIniFileFake set(copy);
            set.WriteInteger(kGeneral, QStringLiteral("OwnerID"), UserId);
            set.UpdateFile();
        }
        owner = UserId;
        // Forced, so that the new copy is in Sets when ResolveParamSet searches it.
        RefreshSavedParamSets(true);
    }
    TIniFileFake settings(SettingsFile);
    settings.WriteString(kDefault, QStringLiteral("MODEL"), model);
    settings.WriteInteger(kDefault, QStringLiteral("OwnerID"), owner);
    settings.UpdateFile();
}

// Finds a set's file and owner by name, or the default when the name is empty. On failure fileName
// stays as it was, but owner may have changed. The search can rebuild Sets, and an empty name can
// also write settings through adoptGlobalDefault.
bool TStatParamSets::ResolveParamSet(const QString &name, QString &fileName, int &owner)
{
    using namespace paramsets_cpp;
    QString sought = name;
    owner = 0;
    if (sought.isEmpty()) {
        auto readDefault = [&] {
            TIniFileFake settings(SettingsFile);
            sought = settings.ReadString(kDefault, QStringLiteral("MODEL"), QString());
            owner = settings.ReadInteger(kDefault, QStringLiteral("OwnerID"), 0);
        };
        readDefault();
        // The published default is tried only when the user has none of his own.
        if (sought.isEmpty()) {
            adoptGlobalDefault();
            readDefault();
        }
        if (sought.isEmpty())
            return false;
    }
    // The first pass uses the list as it stands; the second follows a forced scan, which finds
    // sets the index did not yet know. The match pointer lives within one pass because the scan
    // replaces Sets.
    for (int pass = 0; pass < 2; ++pass) {
        const TStatParamSet *match = nullptr;
        for (const TStatParamSet &s : Sets)
            if (s.Name.compare(sought, Qt::CaseInsensitive) == 0) {
                // The wanted owner's set ends the search; failing that, the last set of this name
                // stands. With owner 0 sought and the name held by users 5 and 7 in that order,
                // the set of 7 is taken.
                match = &s;
                if (s.OwnerId == owner)
                    break;
            }
        if (match) {
            fileName = path(match->FileName);
            owner = match->OwnerId;
            return true;
        }
        if (pass == 0)
            RefreshSavedParamSets(true);
    }
    return false;
}

bool TStatParamSets::LoadSavedParamSet(const QString &name)
{
    QString file;
    int owner = 0;
    if (!ResolveParamSet(name, file, owner) || !IniFileExists(file))
        return false;
    LoadParamSetFile(file);
    if (OnParamsChanged)
        OnParamsChanged(CurrentName, CurrentOwner);
    TIniFileFake set(file);
    // The name comes from the file, so it has the saved spelling even if the caller wrote it in
    // another case, or passed none to get the default.
    CurrentName = set.ReadString(QStringLiteral("GENERAL"), QStringLiteral("NAME"), QString());
    DefaultName = CurrentName;
    DefaultOwner = CurrentOwner;
    if (OnParamsChanged)
        OnParamsChanged(CurrentName, CurrentOwner);
    return true;
}

// With withoutApply the parameters are loaded but the filters are not run. The result tells
// whether a set was loaded, not whether filters were applied.
bool TStatParamSets::ApplySavedParamSet(const QString &name, bool withoutApply)
{
    if (!LoadSavedParamSet(name))
        return false;
    if (!withoutApply && ApplyFilters)
        ApplyFilters();
    return true;
}

// More than a query: it resolves the default in full, so it may adopt the published one, copy a
// set file and rescan the folder.
bool TStatParamSets::HasDefaultParamSet()
{
    QString file;
    int owner = 0;
    return ResolveParamSet(QString(), file, owner);
}

// The owner stored is CurrentOwner, which must already belong to the named set. An empty name
// removes the default, after which ResolveParamSet turns to the published one.
void TStatParamSets::SaveDefaultModel(const QString &name)
{
    TIniFileFake settings(SettingsFile);
    settings.WriteString(paramsets_cpp::kDefault, QStringLiteral("MODEL"), name);
    settings.WriteInteger(paramsets_cpp::kDefault, QStringLiteral("OwnerID"), CurrentOwner);
    settings.UpdateFile();
}

// Each item's Index points into Sets, not into the sorted menu, and can go straight to
// ChooseParamSet or DeleteParamSet. It holds until the next refresh.
QList<TStatParamSetMenuItem> TStatParamSets::MenuItems(bool forDelete) const
{
    QList<TStatParamSetMenuItem> out;
    for (int i = 0; i < Sets.size(); ++i)
        if (!forDelete || ParamSetDeletable(Sets[i].OwnerId, UserId, Rights))
            out.append({Sets[i].Name + QStringLiteral(" - [%1]").arg(Sets[i].OwnerCaption), i});
    // Sorted by the bare name without regard to case. Sets of the same name under different owners
    // keep their order in Sets.
    std::stable_sort(out.begin(), out.end(), [this](const TStatParamSetMenuItem &a, const TStatParamSetMenuItem &b) {
        return Sets[a.Index].Name.compare(Sets[b.Index].Name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// Unlike LoadSavedParamSet it leaves DefaultName and DefaultOwner alone. An index out of range is
// ignored without notice.
void TStatParamSets::ChooseParamSet(int index)
{
    if (index < 0 || index >= Sets.size())
        return;
    const TStatParamSet set = Sets[index];
    CurrentName = set.Name;
    if (IniFileExists(path(set.FileName)))
        LoadParamSetFile(path(set.FileName));
    if (OnParamsChanged)
        OnParamsChanged(CurrentName, CurrentOwner);
}

// Returns true only when the deletion was carried out; a bad index, a missing right, a missing
// file and a refusal all give false. The right is tested here too, since an index may come from a
// menu not built for deleting.
bool TStatParamSets::DeleteParamSet(int index)
{
    if (index < 0 || index >= Sets.size() || !ParamSetDeletable(Sets[index].OwnerId, UserId, Rights))
        return false;
    const QString file = path(Sets[index].FileName);
    if (!IniFileExists(file))
        return false;
    // Without a ConfirmDelete handler the set is deleted unasked.
    if (ConfirmDelete && !ConfirmDelete(Rows && Rows->Texts() ? Rows->Texts()->FormatConst(36, Sets[index].Name)
                                                              : Sets[index].Name))
        return false;
    // With the mark emptied, the unforced refresh below scans the folder and drops the deleted
    // file's key.
    clearIndexEntry();
    TIFileCash::DeleteFile(file);
    if (OnParamsChanged)
        OnParamsChanged(QString(), 0);
    RefreshSavedParamSets(false);
    return true;
}

TStatSaveAsData TStatParamSets::SaveAsData() const
{
    TStatSaveAsData d;
    // A name shared by several owners is offered once, while FileList and OwnerList keep a line
    // for each set.
    for (const TStatParamSet &s : Sets)
        if (!d.Names.contains(s.Name))
            d.Names << s.Name;
    d.ForOtherOwners = Rights.Alien == 2;
    d.FileList = FileList();
    d.OwnerList = OwnerList();
    d.DefaultName = DefaultName;
    d.DefaultOwner = DefaultOwner;
    d.ProposedName = CurrentName;
    d.ProposedOwner = CurrentOwner;
    d.UserId = UserId;
    d.UserCaption = GetOwnerCaption(UserId);
    // Full rights on either kind allow a common set to be chosen, but only full rights on common
    // sets preselect it. SaveParamSetAs tests the same condition again.
    d.OfferCommon = Rights.Common == 2 || Rights.Alien == 2;
    d.CommonPreset = Rights.Common == 2;
    d.Shared = SharedReport;
    if (SharedReport && IniFileExists(GlobalDefaultFileName())) {
        TIniFileFake global(GlobalDefaultFileName());
        d.GlobalModel = global.ReadString(paramsets_cpp::kGlobal, QStringLiteral("MODEL"), QString());
    }
    return d;
}

void TStatParamSets::SaveParamSetAs(const TStatSaveAsResult &result)
{
    using namespace paramsets_cpp;
    clearIndexEntry();
    const QString name = result.Name.trimmed();
    // A common set needs the choice the dialog was offered, a set of
    // another user the full right on others' sets; else it is the user's.
    const bool common = result.Common && (Rights.Common == 2 || Rights.Alien == 2);
    // Common wins over a chosen owner. With levels {1, 2} and owner 9 the set goes to user 9; with
    // {1, 0} the same choice falls back to the user himself.
    const int owner = common ? 0 : result.Owner > 0 && Rights.Alien == 2 ? result.Owner : UserId;
    QString file;
    // Overwrites only a set of the same name and the same owner. If the name exists under another
    // owner, a new file is made and both sets remain.
    for (const TStatParamSet &s : Sets)
        if (s.Name.trimmed().compare(name, Qt::CaseInsensitive) == 0 && s.OwnerId == owner) {
            file = path(s.FileName);
            break;
        }
    if (file.isEmpty())
        file = NewParamSetFileName();
    // The set carries the owner chosen, also when an administrator saves
    // it for another user.
    CurrentOwner = owner;
    // Relies on CurrentOwner being set above, as does SaveDefaultModel further down: both write it
    // out.
    SaveParamSetFile(file, name);
    CurrentName = name;
    if (result.Default && name.compare(DefaultName, Qt::CaseInsensitive) != 0) {
        DefaultName = name;
        DefaultOwner = owner;
        SaveDefaultModel(name);
    } else if (!result.Default && !DefaultName.isEmpty()) {
        DefaultName.clear();
        DefaultOwner = 0;
        SaveDefaultModel(QString());
    }
    if (result.GlobalChanged) {
        TIniFileFake global(GlobalDefaultFileName());
        // Both keys are written together because adoptGlobalDefault needs both; emptying them
        // withdraws the published default. The file name goes without its folder, as the set is
        // looked for beside the .def file.
        global.WriteString(kGlobal, QStringLiteral("MODEL"), result.Global ? name : QString());
        global.WriteString(kGlobal, QStringLiteral("FILE_NAME"), result.Global ? ExtractFileName(file) : QString());
        global.UpdateFile();
    }
    if (OnParamsChanged)
        OnParamsChanged(CurrentName, CurrentOwner);
    // Need not be forced: the mark was emptied on saving, so the folder is scanned and a new file
    // appears in Sets.
    RefreshSavedParamSets(false);
}
