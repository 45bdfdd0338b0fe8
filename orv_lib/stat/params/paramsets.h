#pragma once
// Saved parameter sets of a statistic report without the form: one INI
// file <report>_<n>.SAV per set in the report's saved-set folder, the index
// of those files in the user's INIFILES_INCACHE.INI, who sees and deletes
// which set, the user's and the global default set, the menus' data and
// the save-as exchange with its dialog.  Ownership is a rule of this
// client over files of a shared folder: a convenience, not a protection.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class TDBAccess;
class TIniFileFake;
class TStatFilterRows;

// A set file that could not be written (its name in the message).
ORV_DECLARE_EXCEPTION(EStatParamSetError, Exception);

// Levels 0 (none), 1 (view) and 2 (full) on common sets and on other
// users' private sets.
struct TStatSetRights {
    int Common = 0;
    int Alien = 0;
};
// From the registered rights on statistic reports; without them 2 and 2
// for an administrator of the database, else 1 and 0.
TStatSetRights StatParamSetRights(TDBAccess *access);
// A set of owner (0: common) is shown to user / offered for deletion.
bool ParamSetVisible(int ownerId, int userId, const TStatSetRights &rights);
bool ParamSetDeletable(int ownerId, int userId, const TStatSetRights &rights);

// A visible set after a refresh.
struct TStatParamSet {
    QString FileName; // without folder
    QString Name;
    int OwnerId = 0;
    QString OwnerCaption;
};

// A menu entry: "NAME - [owner caption]" and the set's index in Sets.
struct TStatParamSetMenuItem {
    QString Caption;
    int Index = -1;
};

// What the save-as dialog is given.
struct TStatSaveAsData {
    QStringList Names; // every set's NAME, no duplicates
    bool ForOtherOwners = false;
    QStringList FileList, OwnerList;
    QString DefaultName;
    int DefaultOwner = 0;
    QString ProposedName;
    int ProposedOwner = 0;
    int UserId = 0;
    QString UserCaption;
    bool OfferCommon = false;
    bool CommonPreset = false;
    bool Shared = false;
    QString GlobalModel;
};
// What it answers on OK.
struct TStatSaveAsResult {
    QString Name;
    bool Common = false;
    int Owner = 0; // the private set's owner
    bool Default = false;
    bool GlobalChanged = false;
    bool Global = false;
};

class TStatParamSets
{
public:
    // The rows whose state is saved and loaded (not owned).
    TStatFilterRows *Rows = nullptr;
    // The saved-set folder (with its trailing separator), the bound
    // report's name, the local copy of the report's settings file and the
    // index file (empty: INIFILES_INCACHE.INI of the user's settings
    // folder).
    QString Folder, ReportName, SettingsFile, IndexFile;
    int UserId = 0;
    TStatSetRights Rights;
    bool SharedReport = false;
    // The initialisation panel is shown, its box, and whether the report
    // writes an external result file.
    bool InitPanelShown = false;
    bool ExecInit = false;
    bool UsesExternalResultFile = false;
    // The run-parameter frame's own sections.
    std::function<void(TIniFileFake &ini)> SaveFrame, LoadFrame;
    // The params-changed hook (set name, owner) and the filters' apply.
    std::function<void(const QString &name, int owner)> OnParamsChanged;
    std::function<void()> ApplyFilters;
    // Asks before a set is deleted (none: deleted without asking).
    std::function<bool(const QString &question)> ConfirmDelete;

    // The current and the default set.
    QString CurrentName, DefaultName;
    int CurrentOwner = 0, DefaultOwner = 0;
    // The visible sets in index order, and the two lists of the form.
    QList<TStatParamSet> Sets;
    QStringList FileList() const;
    QStringList OwnerList() const;

    // The common owner's caption for 0; else the name columns of the host
    // (UserNameFields) of the user's row in the server module's cached
    // users table, joined by blanks (empty when none are configured or the
    // user is not found).
    QString GetOwnerCaption(int ownerId) const;
    QString IndexFileName() const;
    QString GlobalDefaultFileName() const;
    // <folder><report>_<n>.SAV with the first n from 1 without a file.
    QString NewParamSetFileName() const;
    // Writes the set in one transaction; a failure rolls it back and
    // raises EStatParamSetError naming the file.
    void SaveParamSetFile(const QString &fileName, const QString &name);
    void LoadParamSetFile(const QString &fileName);
    // Rebuilds Sets; with force or an empty index entry the folder is
    // scanned (entries of files gone are dropped).
    void RefreshSavedParamSets(bool force);
    // The set of name (empty: the default set) and its owner; false when
    // none is found.
    bool ResolveParamSet(const QString &name, QString &fileName, int &owner);
    bool LoadSavedParamSet(const QString &name);
    bool ApplySavedParamSet(const QString &name, bool withoutApply);
    bool HasDefaultParamSet();
    // DEFAULT MODEL and OwnerID (the current owner) of the settings file.
    void SaveDefaultModel(const QString &name);

    // The sets of the load menu and of the delete menu, sorted by name.
    QList<TStatParamSetMenuItem> MenuItems(bool forDelete) const;
    // The set at index of Sets becomes current and is loaded.
    void ChooseParamSet(int index);
    // Deletes the set at index when it may be deleted; true when deleted.
    bool DeleteParamSet(int index);
    TStatSaveAsData SaveAsData() const;
    // The dialog's answer on OK: the set saved (rewriting the set of that
    // name and owner), the default and the global default updated.  A
    // common set without the right to choose it, or another user's set
    // without full rights on others' sets, is saved as the user's own.
    void SaveParamSetAs(const TStatSaveAsResult &result);

private:
    void clearIndexEntry();
    void adoptGlobalDefault();
    QString path(const QString &fileName) const { return Folder + fileName; }
};
