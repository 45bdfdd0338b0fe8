#pragma once
// What a user configures for one list: the grid property set.  An options
// INI file with ten groups of keys (form flags, fields' sums and titles,
// sort, grouping, search models, barcode search, display parameters,
// lookup display, cache options, filter fields) and a column file, kept in
// up to three places: the user's forms folder, the common forms folder of
// the program and the shared forms folder of the work folder, which an
// administrator publishes.  Six groups carry a version: a newer shared copy
// of a group wins against the user's copy of that group at the next read.
//
// Folders (kernel environment): the user forms folder is UserFormsPath, the
// common one SharedFormsPath (the program's FORMS; both are [PATHS] Forms
// when set), the shared one DatabaseFormsPath.  Files, with <base> the
// name and "_" + key (no "_" part for an empty key):
//   Grids\<list name>.ini  section [options]    Grids\<base>.ini  section [<name>]
//   Grids\<list name or base>.grid (XML) and .dat (older column stream, read only)
//   forms.ini [<name>] <key>=<id>: a legacy entry, whose keys carry the id as
//   suffix, with its columns in col<id>.dat and titles in <name><id>.ini.
// All INI files go through the INI engine (TIniFileFake).
//
// A list or settings name that would leave its folder (holding "/", "\" or
// "..") is refused with EGridSettingsName naming it; nothing is read or
// written for it.

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class TDBCache;
class TDataSet;
class TPowerDBGridColumns;
class QObject;

ORV_DECLARE_EXCEPTION(EGridSettingsName, Exception);

// The INI facade bound to one section.
class TGridPropIni : public TIniFileFake
{
public:
    TGridPropIni(const QString &fileName, const QString &section);
    QString Section() const { return section_; }
    using TIniFileFake::DeleteKey;
    using TIniFileFake::ReadBool;
    using TIniFileFake::ReadInteger;
    using TIniFileFake::ReadString;
    using TIniFileFake::ValueExists;
    using TIniFileFake::WriteBool;
    using TIniFileFake::WriteInteger;
    using TIniFileFake::WriteString;
    bool ValueExists(const QString &key) { return TIniFileFake::ValueExists(section_, key); }
    QString ReadString(const QString &key, const QString &def) { return TIniFileFake::ReadString(section_, key, def); }
    int ReadInteger(const QString &key, int def) { return TIniFileFake::ReadInteger(section_, key, def); }
    bool ReadBool(const QString &key, bool def) { return TIniFileFake::ReadBool(section_, key, def); }
    void WriteString(const QString &key, const QString &value) { TIniFileFake::WriteString(section_, key, value); }
    void WriteInteger(const QString &key, int value) { TIniFileFake::WriteInteger(section_, key, value); }
    void WriteBool(const QString &key, bool value) { TIniFileFake::WriteBool(section_, key, value); }
    void DeleteKey(const QString &key) { TIniFileFake::DeleteKey(section_, key); }

private:
    QString section_;
};

// The versioned groups, in reading order.
enum TGridPropGroup { gpgFields, gpgSort, gpgGroup, gpgSearch, gpgBarcode, gpgParams };
constexpr int GridPropGroupCount = 6;
using TGridPropGroups = quint8;
constexpr TGridPropGroups GridPropGroup(TGridPropGroup g) { return TGridPropGroups(1u << g); }

class TGridPropReader : public TObject
{
public:
    TGridPropReader();
    ~TGridPropReader() override;

    // ---- identity
    QString Name;
    // The table of the data set.
    QString Key;
    // The list name (a list form's cache); empty for other caches.
    QString ListName;
    bool Global = false;
    TDBCache *Cache = nullptr;
    // The grid the set belongs to (may be unset).
    QObject *Grid = nullptr;
    // Binds a cache: Cache, ListName and (when empty) Key from it.
    void SetCache(TDBCache *cache);

    // ---- working flags
    bool NoOwnColumns = false;
    bool UseCommonFolder = false;
    bool ByName = false;
    QString FileName;

    // ---- main group
    QString FilterFields;
    bool Autosave = true, SaveGrid = true, SaveOrder = true, SaveState = true, SavePosition = true, ShowHints = true;
    // ---- Fields
    bool UseSums = false;
    QStringList SubSumFlags;
    // field=condition, non-empty conditions only.
    QStringList SumConditions;
    bool UseTitles = false;
    QStringList Titles;
    // ---- Sort (fields held with ",")
    QString SortOrderFields;
    QString SortOrderCondition;
    bool DescendingSort = false;
    // ---- Group
    bool UseGroup = false, GroupTree = false;
    QString HeaderFields;
    // ---- Search (-1: absent)
    int Models = -1;
    int DefaultModel = -1;
    QStringList SearchModels;
    // ---- BarcodeSearch
    QString BarcodeSearch, BarcodeExpr;
    // ---- Params
    bool ShowMemo = false;
    int MemoHeight = 40;
    bool ShowLookup = false, LockLoadAll = false, BriefCombo = false;
    int LinesInRow = 1;
    bool OverrideWithProfileSettings = false;
    int LinesInHeader = 1;
    bool UseReloadData = false;
    int ReloadDataInterval = 5;
    bool DisableManualSort = false;
    QString FontDescr;
    bool SelectedAltColor = true, ReloadRecAfterEditor = false;
    // Not reset: they keep the previous read.
    int ExtFldsP = 0;
    int ExtFldsW = 100;
    bool PatDblClk = false;
    bool ExtFieldsPanelOn() const { return ExtFldsP > 0; }
    QString LookupCodes, LookupLabels, LookupHints;
    int LookupShowArchiveRecsN = -1;
    // ---- cache options (key suffix S + L)
    bool NoRecordCount = true, LocalFilter = false;
    int PacketRecords = 50;
    bool LookupShowArchiveRecs = false, EmptyOnVoidFilter = false;
    int SortMode = 0;

    // ---- versions and where each group came from
    int Version[GridPropGroupCount] = {};
    bool FromGlobal[GridPropGroupCount] = {};
    bool FieldsFromGlobal() const { return FromGlobal[gpgFields]; }
    bool ParamsFromGlobal() const { return FromGlobal[gpgParams]; }

    // AdoptGlobalGroups asks this to write the user's own column file from
    // the grid's current columns before the Fields group; unset: nothing.
    std::function<void(TGridPropReader *)> OnSaveOwnColumns;

    void Reset();

    // ---- files
    QString GetFolder(bool withGrids, bool global) const;
    QString GetOptionsFileName(bool byName, bool global) const;
    QString GetColumnsFileName(bool byName, bool global) const;
    // nullptr when forms.ini has no entry (missing set).
    std::unique_ptr<TGridPropIni> OpenFormsIniEntry(QString &suffix, bool &missing);
    void CheckOwnColumnsFile();
    QString GetColumnsFileForRead();
    QString GetColumnsFileForWrite(bool forceFolder);
    std::unique_ptr<TGridPropIni> FindOptions(QString &suffix, bool &missing);
    std::unique_ptr<TGridPropIni> OpenOptionsForRead(bool global, QString &suffix);
    std::unique_ptr<TGridPropIni> OpenOptionsForRead(QString &suffix) { return OpenOptionsForRead(Global, suffix); }
    std::unique_ptr<TGridPropIni> OpenOptionsForWrite(bool global, QString &suffix);

    // ---- groups
    void ReadFilterFields(TGridPropIni &ini, const QString &s);
    void WriteFilterFields(TGridPropIni &ini, const QString &s);
    void ReadSums(TGridPropIni &ini, const QString &s);
    void WriteSums(TGridPropIni &ini, const QString &s);
    void ReadTitles(TGridPropIni &ini, const QString &s);
    void WriteTitles(TGridPropIni &ini, const QString &s);
    void ReadSort(TGridPropIni &ini, const QString &s);
    void WriteSort(TGridPropIni &ini, const QString &s);
    void ReadGroup(TGridPropIni &ini, const QString &s);
    void WriteGroup(TGridPropIni &ini, const QString &s);
    void ReadSearch(TGridPropIni &ini, const QString &s);
    void WriteSearch(TGridPropIni &ini, const QString &s);
    void ReadBarcode(TGridPropIni &ini, const QString &s);
    void WriteBarcode(TGridPropIni &ini, const QString &s);
    void ReadParams(TGridPropIni &ini, const QString &s);
    void WriteParams(TGridPropIni &ini, const QString &s);
    void ReadLookups(TGridPropIni &ini, const QString &s);
    void WriteLookups(TGridPropIni &ini, const QString &s);
    void ReadCacheOptions(TGridPropIni &ini, const QString &s);
    void WriteCacheOptions(TGridPropIni &ini, const QString &s);
    void ReadFormFlags(TGridPropIni &ini, const QString &s);
    void WriteFormFlags(TGridPropIni &ini, const QString &s);

    void ReadAll();
    void ReadCacheProps();
    void LoadParams();
    void LoadLookups();
    void LoadFormFlags();
    void SaveAll();
    void SaveSort();
    void SaveParams();
    void SaveSearch();
    void SaveBarcode();
    void SaveLookups();
    void AdoptGlobalGroups();
    void BumpVersions(TGridPropGroups groups);
    // The statistic query file of the grid's list (GridQueryFileHook); ""
    // without a grid or a hook.
    QString GetQueryFileName() const;

    // The version keys, by group.
    static QString VersionKey(TGridPropGroup group);

private:
    void checkNames() const;
    QString baseName() const;
    bool useListName() const;
    void readVersioned(bool sortAndCacheOnly);
    template <class F>
    void withReadSet(F f);
};

// The cache level suffix: "" for a top-level cache, "_" + n for a detail
// cache n levels below its top master.
QString GetCacheLevelSuffix(const TDBCache *cache);

// ------------------------------------------------------------ column files
// ".grid" (extension without case): XML, root "grid", one "Column" per
// column with a field name: FieldName, FieldID (only when set and other
// than the field name), ExtraType (only when not 0), Width.  Written to a
// temporary file and renamed.  Other names: the column stream.  Raises
// EWriteError naming the file when it cannot be written.
void WriteColumnsFile(TPowerDBGridColumns *columns, const QString &fileName);
// The loader of ".grid" files: columns cleared, then one per "Column"
// whose field the data set has, in file order.  EReadError naming the file
// when it cannot be read.
void ReadGridFileColumns(TPowerDBGridColumns *columns, TDataSet *dataSet, const QString &fileName);
void ReadColumnsFile(TPowerDBGridColumns *columns, TDataSet *dataSet, const QString &fileName);
// The widest default width a reload keeps.
constexpr int MaxDefaultColumnWidth = 200;
// Reads the file (default columns when it is missing or damaged; a damaged
// one gives a program log line naming it) and adjusts the columns: wide
// default widths to 200, image columns to normal, columns without a field
// removed, check boxes for Boolean fields only.  afterUpdate runs after the
// update (the owner's hooks); last, a marker column first loses its title.
void ReloadGridColumnsCore(TPowerDBGridColumns *columns, TDataSet *dataSet, const QString &fileName,
                           const std::function<void()> &afterUpdate = nullptr);

// ------------------------------------------------------------ cache options
void PrepareCacheOptions(TDBCache *cache);
// The cache's index fields held with ",", or "" when they are its key.
QString GetCacheOwnSortFields(TDBCache *cache);
// Stored sort fields (",") led by the active key range's fields; ";".
QString BuildCacheSortFields(const QString &storedFields, TDBCache *cache);
QString JoinExistingFieldNames(const QStringList &names, TDBCache *cache);
bool SortFieldsExist(const QStringList &names, TDBCache *cache);
// Cache options, packets, sort mode and the request's Order section from
// the list's set (name empty: GetGridSettingsName of the cache).
void LoadCachePropsFrom(TDBCache *cache, const QString &name = QString(), bool global = false);
inline void LoadCacheProps(TDBCache *cache) { LoadCachePropsFrom(cache); }

// ------------------------------------------------------------ names
// The settings name of a grid or cache: its owner's settings section when
// the hook answers for the owner (the framework's forms), else the owner's
// class name.
QString GetGridSettingsName(const QObject *component);
using TGridSettingsSectionHook = std::function<bool(const QObject *owner, QString &section)>;
TGridSettingsSectionHook &GridSettingsSectionHook();
// The statistic query file of a grid's list, installed by the list windows'
// library; unset: none.
using TGridQueryFileHook = std::function<QString(QObject *grid)>;
TGridQueryFileHook &GridQueryFileHook();
// One line in the program log.
void LogGridSettingsProblem(const QString &text);
