/*
 * Finds, reads and writes the settings of one list, choosing among the user's folder, the common
 * folder and the shared folder. The path functions turn the names and the Global flag into file
 * names, the open functions turn those into an INI object plus a key suffix, and the Read and
 * Write pairs move one group of keys between that object and the fields. A full read opens the
 * user's and the shared set side by side and picks a source for each versioned group by comparing
 * version numbers. It records those choices in FromGlobal and Version, which ReadTitles, SaveAll
 * and AdoptGlobalGroups use later, so a read has to come before them.
 */
#include "orv_lib/proto/grid/gridprops.h"

#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QFile>

namespace gridprops_cpp {

const QString Options = QStringLiteral("options");
const QString TitlesSection = QStringLiteral("TITLES");

// Goes through CommaText because ReadSums splits the stored value with CommaTextToList; a plain
// join would not mark an item that itself holds a comma.
QString joinComma(const QStringList &items)
{
    TStringList l;
    for (const QString &s : items)
        l.Add(s);
    return l.CommaText();
}

// The paths built here use backslashes, so the name passes through LocalPath before the disk is
// asked. An empty name means no file, which lets callers hand over the empty result of
// GetColumnsFileName.
bool existsOnDisk(const QString &fileName) { return !fileName.isEmpty() && QFile::exists(orvwin::LocalPath(fileName)); }

// A name that becomes part of a file name in a forms folder.
bool leavesFolder(const QString &name)
{
    // Two dots are refused anywhere in the name, so "a..b" is rejected as well as "..". An empty
    // name passes.
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral(".."));
}

// The font text with another size ("name,size,color,style").
QString withFontSize(const QString &descr, int size)
{
    // Short texts are padded to four items and anything after the fourth is dropped. "Tahoma,8"
    // with size 10 becomes "Tahoma,10,0,0", and an empty text becomes "Arial,10,0,0".
    QStringList items = descr.split(QLatin1Char(','));
    while (items.size() < 4)
        items.append(QString());
    if (items[0].isEmpty())
        items[0] = QStringLiteral("Arial");
    items[1] = QString::number(size);
    if (items[2].isEmpty())
        items[2] = QStringLiteral("0");
    if (items[3].isEmpty())
        items[3] = QStringLiteral("0");
    return items.mid(0, 4).join(QLatin1Char(','));
}

} // namespace gridprops_cpp

// ------------------------------------------------------------ TGridPropIni

TGridPropIni::TGridPropIni(const QString &fileName, const QString &section) : TIniFileFake(fileName), section_(section)
{
}

// ---------------------------------------------------------- TGridPropReader

TGridPropReader::TGridPropReader() { Reset(); }

TGridPropReader::~TGridPropReader() = default;

// A null cache only unbinds: ListName and Key keep their values. With a cache, ListName is
// replaced even by an empty one, while a Key set beforehand wins over the cache's table name.
void TGridPropReader::SetCache(TDBCache *cache)
{
    Cache = cache;
    if (!cache)
        return;
    ListName = cache->ListName;
    if (Key.isEmpty())
        Key = TDBCache::GetDataSetTableName(cache);
}

// The readers pass the current field as the default for a missing key, so these values are what a
// set without that key ends up with. Without this call, values of the previously read list would
// show through. Names, folder flags, Version and FromGlobal are left alone.
void TGridPropReader::Reset()
{
    FilterFields.clear();
    Autosave = SaveGrid = SaveOrder = SaveState = SavePosition = ShowHints = true;
    UseSums = false;
    SubSumFlags.clear();
    SumConditions.clear();
    UseTitles = false;
    Titles.clear();
    SortOrderFields.clear();
    SortOrderCondition.clear();
    DescendingSort = false;
    UseGroup = GroupTree = false;
    HeaderFields.clear();
    Models = -1;
    DefaultModel = -1;
    SearchModels.clear();
    BarcodeSearch.clear();
    BarcodeExpr.clear();
    ShowMemo = false;
    MemoHeight = 40;
    ShowLookup = LockLoadAll = BriefCombo = false;
    LinesInRow = 1;
    OverrideWithProfileSettings = false;
    LinesInHeader = 1;
    UseReloadData = false;
    ReloadDataInterval = 5;
    DisableManualSort = false;
    FontDescr.clear();
    SelectedAltColor = true;
    ReloadRecAfterEditor = false;
    LookupCodes.clear();
    LookupLabels.clear();
    LookupHints.clear();
    LookupShowArchiveRecsN = -1;
    NoRecordCount = true;
    LocalFilter = false;
    PacketRecords = 50;
    LookupShowArchiveRecs = false;
    EmptyOnVoidFilter = false;
    SortMode = 0;
}

// Version keys are used without the id suffix of a forms.ini entry, so all entries in one section
// there share the same version numbers.
QString TGridPropReader::VersionKey(TGridPropGroup group)
{
    switch (group) {
    case gpgFields:
        return QStringLiteral("FieldsVersion");
    case gpgSort:
        return QStringLiteral("SortVersion");
    case gpgGroup:
        return QStringLiteral("GroupVersion");
    case gpgSearch:
        return QStringLiteral("SearchVersion");
    case gpgBarcode:
        return QStringLiteral("BarcodeSearchVersion");
    case gpgParams:
        return QStringLiteral("ParamsVersion");
    }
    // Reached only for a number outside the enum, since each group has its own case.
    return QString();
}

// ------------------------------------------------------------------ files

void TGridPropReader::checkNames() const
{
    // Every function that builds a file name from these three names runs this check first, so a
    // bad name throws before a file is opened or a folder created. Empty names are accepted.
    for (const QString &n : {Name, Key, ListName})
        if (gridprops_cpp::leavesFolder(n))
            throw EGridSettingsName(QStringLiteral("Invalid list settings name \"%1\".").arg(n));
}

// Name "Orders" with key "ORD" gives "Orders_ORD"; with an empty key it gives "Orders".
QString TGridPropReader::baseName() const
{
    checkNames();
    return Key.isEmpty() ? Name : Name + QLatin1Char('_') + Key;
}

// ByName switches the list name off, so the set is then stored per name and key even when the
// cache supplies a list name. The readers and writers share this test and so agree on the file.
bool TGridPropReader::useListName() const { return !ByName && !ListName.isEmpty(); }

QString TGridPropReader::GetFolder(bool withGrids, bool global) const
{
    const TKrnEnvironment &e = KrnEnv();
    QString folder;
    // The shared folder wins over UseCommonFolder. Without the Grids part, a set that is not
    // global lands in the common folder and never in the user's, which is where the forms.ini of
    // such a set is looked up.
    if (global)
        folder = e.DatabaseFormsPath;
    else if (UseCommonFolder || !withGrids)
        folder = e.SharedFormsPath;
    else
        folder = e.UserFormsPath;
    // The text is appended directly, so the environment paths have to end with a separator.
    if (withGrids)
        folder += QStringLiteral("Grids\\");
    return folder;
}

QString TGridPropReader::GetOptionsFileName(bool byName, bool global) const
{
    checkNames();
    // The byName argument chooses between the Grids files and the legacy forms.ini; the ByName
    // member, tested next, chooses between the two kinds of Grids name.
    if (!byName)
        return GetFolder(false, global) + QStringLiteral("forms.ini");
    if (ByName)
        return GetFolder(true, global) + baseName() + QStringLiteral(".ini");
    if (!ListName.isEmpty())
        return GetFolder(true, global) + ListName + QStringLiteral(".ini");
    // Without a list name, and with ByName off, there is no name to offer and the result is empty.
    return QString();
}

QString TGridPropReader::GetColumnsFileName(bool byName, bool global) const
{
    checkNames();
    if (!byName) {
        TIniFileFake forms(GetFolder(false, global) + QStringLiteral("forms.ini"));
        // The number stored under the key picks the column file: an id of 7 gives "col7.dat". The
        // default -1 marks an absent entry and yields an empty name.
        const int id = forms.ReadInteger(Name, Key, -1);
        return id == -1 ? QString() : GetFolder(false, global) + QStringLiteral("col%1.dat").arg(id);
    }
    if (ByName)
        return GetFolder(true, global) + baseName() + QStringLiteral(".dat");
    if (!ListName.isEmpty())
        return GetFolder(true, global) + ListName + QStringLiteral(".dat");
    return QString();
}

// The value stored under Key is the entry's id, and that id becomes the suffix of the entry's
// other keys: with id 7, "UseSums" is read as "UseSums7". When the entry is absent the result is
// null and the suffix is empty, so the caller needs a fallback.
std::unique_ptr<TGridPropIni> TGridPropReader::OpenFormsIniEntry(QString &suffix, bool &missing)
{
    checkNames();
    auto ini = std::make_unique<TGridPropIni>(GetOptionsFileName(false, Global), Name);
    const int id = ini->ReadInteger(Key, -1);
    if (id == -1) {
        missing = true;
        suffix.clear();
        return nullptr;
    }
    missing = false;
    suffix = QString::number(id);
    return ini;
}

// The first existing file wins: the set's own Grids folder, then the common one, then the
// forms.ini entry. If none exists, the set that a write would use is returned, so the result is
// not null and callers use it unchecked. In that last case missing stays true and the suffix stays
// empty.
std::unique_ptr<TGridPropIni> TGridPropReader::FindOptions(QString &suffix, bool &missing)
{
    checkNames();
    suffix.clear();
    missing = false;
    const auto lookIn = [this](const QString &folder) -> std::unique_ptr<TGridPropIni> {
        // Within a folder the list-name file comes before the file for name and key. The section
        // has to match the file: the fixed options section for the first, the settings name for
        // the second.
        if (useListName()) {
            const QString f = folder + ListName + QStringLiteral(".ini");
            if (IniFileExists(f))
                return std::make_unique<TGridPropIni>(f, gridprops_cpp::Options);
        }
        const QString f = folder + baseName() + QStringLiteral(".ini");
        if (IniFileExists(f))
            return std::make_unique<TGridPropIni>(f, Name);
        return nullptr;
    };
    if (auto ini = lookIn(GetFolder(true, Global)))
        return ini;
    const TKrnEnvironment &e = KrnEnv();
    // The common folder is a second chance for the user's set only. The other tests skip it when
    // the first search already looked there.
    if (!Global && !UseCommonFolder && e.UserFormsPath != e.SharedFormsPath)
        if (auto ini = lookIn(e.SharedFormsPath + QStringLiteral("Grids\\")))
            return ini;
    if (auto ini = OpenFormsIniEntry(suffix, missing))
        return ini;
    QString s;
    // The suffix returned here goes into a local, because OpenFormsIniEntry has already cleared
    // the caller's one.
    return OpenOptionsForWrite(Global, s);
}

// FindOptions takes its side from the Global member, so the member is switched for the duration of
// the call. The scope guard puts it back even when a bad name throws. The returned object can be
// written to as well, and withReadSet relies on that for the partial saves.
std::unique_ptr<TGridPropIni> TGridPropReader::OpenOptionsForRead(bool global, QString &suffix)
{
    const bool keep = Global;
    Global = global;
    bool missing = false;
    std::unique_ptr<TGridPropIni> ini;
    const auto restore = OnScopeExit([&] { Global = keep; });
    ini = FindOptions(suffix, missing);
    return ini;
}

// Does no searching: the target is always the Grids folder of the requested side and the suffix is
// always empty. A set read from a forms.ini entry is therefore written under unsuffixed keys in
// its own file by SaveAll.
std::unique_ptr<TGridPropIni> TGridPropReader::OpenOptionsForWrite(bool global, QString &suffix)
{
    checkNames();
    suffix.clear();
    const QString folder = GetFolder(true, global);
    // The folder has to exist before the INI file can be written into it, and a new user may not
    // have one yet.
    ForceDirectoriesCached(orvwin::LocalPath(folder));
    if (useListName())
        return std::make_unique<TGridPropIni>(folder + ListName + QStringLiteral(".ini"), gridprops_cpp::Options);
    return std::make_unique<TGridPropIni>(folder + baseName() + QStringLiteral(".ini"), Name);
}

// With forceFolder false this only works out the name, which is how GetColumnsFileForRead uses it;
// pass true before actually writing.
QString TGridPropReader::GetColumnsFileForWrite(bool forceFolder)
{
    checkNames();
    const QString folder = GetFolder(true, Global);
    const QString base = useListName() ? ListName : baseName();
    if (forceFolder)
        ForceDirectoriesCached(orvwin::LocalPath(folder));
    return folder + base + QStringLiteral(".grid");
}

// Prefers the XML file, then the older .dat files in the same order of folders and names as
// FindOptions, and last the column file of the forms.ini entry. The result can be empty or name a
// file that does not exist, so callers have to check it.
QString TGridPropReader::GetColumnsFileForRead()
{
    const QString grid = GetColumnsFileForWrite(false);
    if (gridprops_cpp::existsOnDisk(grid))
        return grid;
    const auto datIn = [this](const QString &folder) -> QString {
        if (useListName()) {
            const QString f = folder + ListName + QStringLiteral(".dat");
            if (IniFileExists(f))
                return f;
        }
        const QString f = folder + baseName() + QStringLiteral(".dat");
        return IniFileExists(f) ? f : QString();
    };
    QString f = datIn(GetFolder(true, Global));
    if (!f.isEmpty())
        return f;
    const TKrnEnvironment &e = KrnEnv();
    if (!Global && !UseCommonFolder && e.UserFormsPath != e.SharedFormsPath) {
        f = datIn(e.SharedFormsPath + QStringLiteral("Grids\\"));
        if (!f.isEmpty())
            return f;
    }
    // Only this legacy step goes by the forms.ini id, and it gives an empty name when there is no
    // entry.
    return GetColumnsFileName(false, Global);
}

// Call this before ReadAll or ReadCacheProps when a user without a column file should get the
// shared set: those turn NoOwnColumns into Global. A file in the common folder counts as the
// user's own unless the two folders are searched as one already.
void TGridPropReader::CheckOwnColumnsFile()
{
    const bool keep = Global;
    Global = false;
    const QString f = GetColumnsFileForRead();
    Global = keep;
    NoOwnColumns = !gridprops_cpp::existsOnDisk(f);
}

// ----------------------------------------------------------------- groups

void TGridPropReader::ReadFilterFields(TGridPropIni &ini, const QString &s)
{
    FilterFields = ini.ReadString(QStringLiteral("FilterFields") + s, FilterFields);
}

void TGridPropReader::WriteFilterFields(TGridPropIni &ini, const QString &s)
{
    ini.WriteString(QStringLiteral("FilterFields") + s, FilterFields);
}

void TGridPropReader::ReadFormFlags(TGridPropIni &ini, const QString &s)
{
    // Only the Grid and Order keys carry the suffix. The others are shared by all entries of a
    // forms.ini section, and WriteFormFlags has to keep the same split or values would not be
    // found again.
    Autosave = ini.ReadBool(QStringLiteral("Autosave"), Autosave);
    SaveGrid = ini.ReadBool(QStringLiteral("Grid") + s, SaveGrid);
    SaveOrder = ini.ReadBool(QStringLiteral("Order") + s, SaveOrder);
    SaveState = ini.ReadBool(QStringLiteral("State"), SaveState);
    SavePosition = ini.ReadBool(QStringLiteral("Position"), SavePosition);
    ShowHints = ini.ReadBool(QStringLiteral("Hint"), ShowHints);
}

void TGridPropReader::WriteFormFlags(TGridPropIni &ini, const QString &s)
{
    ini.WriteBool(QStringLiteral("Autosave"), Autosave);
    ini.WriteBool(QStringLiteral("Grid") + s, SaveGrid);
    ini.WriteBool(QStringLiteral("Order") + s, SaveOrder);
    ini.WriteBool(QStringLiteral("State"), SaveState);
    ini.WriteBool(QStringLiteral("Position"), SavePosition);
    ini.WriteBool(QStringLiteral("Hint"), ShowHints);
}

void TGridPropReader::ReadSums(TGridPropIni &ini, const QString &s)
{
    UseSums = ini.ReadBool(QStringLiteral("UseSums") + s, UseSums);
    // A missing key keeps the current list, while a present but empty one clears it.
    if (ini.ValueExists(QStringLiteral("SubSumFlags") + s))
        SubSumFlags = CommaTextToList(ini.ReadString(QStringLiteral("SubSumFlags") + s, QString()));
    // The conditions are rebuilt from one key per field in SubSumFlags, so that list has to be
    // read first. Field "AMOUNT" with suffix "7" is looked up as "AMOUNT7_SumCond" and held as
    // "AMOUNT=" plus its condition.
    SumConditions.clear();
    for (const QString &f : SubSumFlags) {
        const QString cond = ini.ReadString(f + s + QStringLiteral("_SumCond"), QString());
        if (!cond.isEmpty())
            SumConditions.append(f + QLatin1Char('=') + cond);
    }
}

void TGridPropReader::WriteSums(TGridPropIni &ini, const QString &s)
{
    ini.WriteBool(QStringLiteral("UseSums") + s, UseSums);
    ini.WriteString(QStringLiteral("SubSumFlags") + s, gridprops_cpp::joinComma(SubSumFlags));
    for (const QString &line : SumConditions) {
        // Splits at the first "=" so that a condition may contain one: "QTY=A=1" stores "A=1"
        // under "QTY_SumCond". Lines without a field name before the sign are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            ini.WriteString(line.left(eq) + s + QStringLiteral("_SumCond"), line.mid(eq + 1));
    }
}

void TGridPropReader::ReadTitles(TGridPropIni &ini, const QString &s)
{
    UseTitles = ini.ReadBool(QStringLiteral("UseTitles") + s, UseTitles);
    TStringList lines;
    // A suffix means a forms.ini entry, whose titles live in a file of their own: name "Orders"
    // with suffix "7" reads "Orders7.ini". Its folder depends on FieldsFromGlobal, so
    // readVersioned fills FromGlobal before it calls this.
    if (!s.isEmpty()) {
        TIniFileFake titles(GetFolder(false, FieldsFromGlobal()) + Name + s + QStringLiteral(".ini"));
        titles.ReadSectionValues(gridprops_cpp::TitlesSection, &lines);
    } else {
        ini.ReadSectionValues(gridprops_cpp::TitlesSection, &lines);
    }
    Titles.clear();
    for (int i = 0; i < lines.Count(); ++i)
        Titles.append(lines.Get(i));
}

void TGridPropReader::WriteTitles(TGridPropIni &ini, const QString &s)
{
    ini.WriteBool(QStringLiteral("UseTitles") + s, UseTitles);
    // The section is emptied first, since writing alone would leave behind the titles of fields
    // that are no longer in the list.
    ini.EraseSection(gridprops_cpp::TitlesSection);
    for (const QString &line : Titles) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Names the section explicitly because titles go to TITLES and not to the section the
        // object is bound to.
        if (eq > 0)
            ini.TIniFileFake::WriteString(gridprops_cpp::TitlesSection, line.left(eq), line.mid(eq + 1));
    }
}

void TGridPropReader::ReadSort(TGridPropIni &ini, const QString &s)
{
    const QString fields = QStringLiteral("SortOrderFields"), cond = QStringLiteral("SortOrderCondition");
    // The existence test, rather than a default, lets a stored empty value mean "no sort" instead
    // of falling back to the older key, which is built from the table name, such as "ORD_ORDER".
    if (ini.ValueExists(fields))
        SortOrderFields = ini.ReadString(fields, QString());
    else
        SortOrderFields = ini.ReadString(Key + QStringLiteral("_ORDER"), SortOrderFields);
    // Files hold the fields with ";" and memory holds them with ",": "DATE;NUM" becomes
    // "DATE,NUM". WriteSort turns them back.
    SortOrderFields.replace(QLatin1Char(';'), QLatin1Char(','));
    if (ini.ValueExists(cond))
        SortOrderCondition = ini.ReadString(cond, QString());
    else
        SortOrderCondition = ini.ReadString(Key + QStringLiteral("_ORD_COND"), SortOrderCondition);
    DescendingSort = ini.ReadBool(QStringLiteral("DescendingSort") + s, DescendingSort);
}

void TGridPropReader::WriteSort(TGridPropIni &ini, const QString &s)
{
    // Works on a copy so that the member keeps its commas after a save.
    QString fields = SortOrderFields;
    fields.replace(QLatin1Char(','), QLatin1Char(';'));
    ini.WriteString(QStringLiteral("SortOrderFields"), fields);
    ini.WriteString(QStringLiteral("SortOrderCondition"), SortOrderCondition);
    ini.WriteBool(QStringLiteral("DescendingSort") + s, DescendingSort);
}

void TGridPropReader::ReadGroup(TGridPropIni &ini, const QString &s)
{
    UseGroup = ini.ReadBool(QStringLiteral("UseGroup") + s, UseGroup);
    GroupTree = ini.ReadBool(QStringLiteral("GroupTree") + s, GroupTree);
    HeaderFields = ini.ReadString(QStringLiteral("HeaderFields") + s, HeaderFields);
}

void TGridPropReader::WriteGroup(TGridPropIni &ini, const QString &s)
{
    ini.WriteBool(QStringLiteral("UseGroup") + s, UseGroup);
    ini.WriteBool(QStringLiteral("GroupTree") + s, GroupTree);
    ini.WriteString(QStringLiteral("HeaderFields") + s, HeaderFields);
}

void TGridPropReader::ReadSearch(TGridPropIni &ini, const QString &s)
{
    Models = ini.ReadInteger(QStringLiteral("Models") + s, Models);
    DefaultModel = ini.ReadInteger(QStringLiteral("DefaultModel") + s, DefaultModel);
    const QString codeFields = Cache ? Cache->CodeFields : QString();
    // A set that never stored search models gets one, made of the cache's code fields. Models has
    // to become 1 here, or the loop below would not run with its initial -1.
    if (!ini.ValueExists(QStringLiteral("Models") + s) && !codeFields.isEmpty()) {
        Models = 1;
        DefaultModel = 1;
    }
    SearchModels.clear();
    for (int n = 1; n <= Models; ++n) {
        QString model = ini.ReadString(QStringLiteral("Search") + s + QLatin1Char('_') + QString::number(n), QString());
        // Only the first model falls back to the code fields; other empty ones are left out. With
        // Models 3 and an empty second key, SearchModels therefore holds two items.
        if (n == 1 && model.isEmpty())
            model = codeFields;
        if (!model.isEmpty())
            SearchModels.append(model);
    }
}

void TGridPropReader::WriteSearch(TGridPropIni &ini, const QString &s)
{
    // The count comes from the list and not from the Models field, because empty models were
    // dropped on reading. Keys count from 1 while the list counts from 0.
    ini.WriteInteger(QStringLiteral("Models") + s, int(SearchModels.size()));
    ini.WriteInteger(QStringLiteral("DefaultModel") + s, DefaultModel);
    for (int n = 1; n <= SearchModels.size(); ++n)
        ini.WriteString(QStringLiteral("Search") + s + QLatin1Char('_') + QString::number(n), SearchModels[n - 1]);
}

void TGridPropReader::ReadBarcode(TGridPropIni &ini, const QString &s)
{
    BarcodeSearch = ini.ReadString(QStringLiteral("BarcodeSearch") + s, BarcodeSearch);
    BarcodeExpr = ini.ReadString(QStringLiteral("BarcodeExpr") + s, BarcodeExpr);
}

void TGridPropReader::WriteBarcode(TGridPropIni &ini, const QString &s)
{
    ini.WriteString(QStringLiteral("BarcodeSearch") + s, BarcodeSearch);
    ini.WriteString(QStringLiteral("BarcodeExpr") + s, BarcodeExpr);
}

void TGridPropReader::ReadParams(TGridPropIni &ini, const QString &s)
{
    // Adds the suffix to each key, so "MemoHeight" with suffix "7" is read as "MemoHeight7".
    const auto key = [&s](const char *name) { return QString::fromLatin1(name) + s; };
    ShowMemo = ini.ReadBool(key("ShowMemo"), ShowMemo);
    MemoHeight = ini.ReadInteger(key("MemoHeight"), MemoHeight);
    ShowLookup = ini.ReadBool(key("ShowLookup"), ShowLookup);
    LockLoadAll = ini.ReadBool(key("LockLoadAll"), LockLoadAll);
    BriefCombo = ini.ReadBool(key("BriefCombo"), BriefCombo);
    LinesInRow = ini.ReadInteger(key("LinesInRow"), LinesInRow);
    OverrideWithProfileSettings = ini.ReadBool(key("OverrideWithProfileSettings"), OverrideWithProfileSettings);
    LinesInHeader = ini.ReadInteger(key("LinesInHeader"), LinesInHeader);
    UseReloadData = ini.ReadBool(key("UseReloadData"), UseReloadData);
    ReloadDataInterval = ini.ReadInteger(key("ReloadDataInterval"), ReloadDataInterval);
    DisableManualSort = ini.ReadBool(key("DisableManualSort"), DisableManualSort);
    FontDescr = ini.ReadString(key("FontDescr"), FontDescr);
    SelectedAltColor = ini.ReadBool(key("SelectedAltColor"), SelectedAltColor);
    ReloadRecAfterEditor = ini.ReadBool(key("ReloadRecAfterEditor"), ReloadRecAfterEditor);
    ExtFldsP = ini.ReadInteger(key("ExtFldsP"), ExtFldsP);
    // The width matters only while the panel is on, and WriteParams likewise writes it only then.
    // Otherwise the value already held stays.
    if (ExtFldsP > 0)
        ExtFldsW = ini.ReadInteger(key("ExtFldsW"), ExtFldsW);
    PatDblClk = ini.ReadBool(key("PatDblClk"), PatDblClk);
    // An absent or empty font gets a complete four-part text, so later code does not have to deal
    // with an empty one.
    if (FontDescr.isEmpty())
        FontDescr = QStringLiteral("Arial,8,0,0");
    // Has to follow the reads above, since it replaces what they delivered: the row height
    // entirely, and in the font only the size. "Arial,8,0,0" with a profile size of 10 becomes
    // "Arial,10,0,0".
    if (OverrideWithProfileSettings) {
        LinesInRow = GetStyleGridRowHeight();
        FontDescr = gridprops_cpp::withFontSize(FontDescr, GetStyleGridFontSize());
    }
}

void TGridPropReader::WriteParams(TGridPropIni &ini, const QString &s)
{
    const auto key = [&s](const char *name) { return QString::fromLatin1(name) + s; };
    ini.WriteBool(key("ShowMemo"), ShowMemo);
    ini.WriteInteger(key("MemoHeight"), MemoHeight);
    ini.WriteBool(key("ShowLookup"), ShowLookup);
    ini.WriteBool(key("LockLoadAll"), LockLoadAll);
    ini.WriteBool(key("BriefCombo"), BriefCombo);
    ini.WriteInteger(key("LinesInRow"), LinesInRow);
    ini.WriteBool(key("OverrideWithProfileSettings"), OverrideWithProfileSettings);
    ini.WriteInteger(key("LinesInHeader"), LinesInHeader);
    ini.WriteBool(key("UseReloadData"), UseReloadData);
    ini.WriteInteger(key("ReloadDataInterval"), ReloadDataInterval);
    ini.WriteBool(key("DisableManualSort"), DisableManualSort);
    ini.WriteString(key("FontDescr"), FontDescr);
    ini.WriteBool(key("SelectedAltColor"), SelectedAltColor);
    ini.WriteBool(key("ReloadRecAfterEditor"), ReloadRecAfterEditor);
    // Uses the same test as the reader, so a set without the panel gets neither key.
    if (ExtFieldsPanelOn()) {
        ini.WriteInteger(key("ExtFldsP"), ExtFldsP);
        ini.WriteInteger(key("ExtFldsW"), ExtFldsW);
    }
    ini.WriteBool(key("PatDblClk"), PatDblClk);
}

// The suffix is ignored: these keys are stored plain, and WriteLookups does the same. Entries that
// share a forms.ini section therefore share these values.
void TGridPropReader::ReadLookups(TGridPropIni &ini, const QString &)
{
    LookupCodes = ini.ReadString(QStringLiteral("LookupCodes"), LookupCodes);
    LookupLabels = ini.ReadString(QStringLiteral("LookupLabels"), LookupLabels);
    LookupHints = ini.ReadString(QStringLiteral("LookupHints"), LookupHints);
    LookupShowArchiveRecsN = ini.ReadInteger(QStringLiteral("LookupShowArchiveRecsN"), LookupShowArchiveRecsN);
}

void TGridPropReader::WriteLookups(TGridPropIni &ini, const QString &)
{
    ini.WriteString(QStringLiteral("LookupCodes"), LookupCodes);
    ini.WriteString(QStringLiteral("LookupLabels"), LookupLabels);
    ini.WriteString(QStringLiteral("LookupHints"), LookupHints);
    ini.WriteInteger(QStringLiteral("LookupShowArchiveRecsN"), LookupShowArchiveRecsN);
}

void TGridPropReader::ReadCacheOptions(TGridPropIni &ini, const QString &s)
{
    // Joins the entry's id and the cache level, so a detail cache one level down in entry 7 uses
    // keys ending in "7_1". This keeps master and detail options apart in one section.
    const QString sl = s + GetCacheLevelSuffix(Cache);
    NoRecordCount = ini.ReadBool(QStringLiteral("NoRecordCount") + sl, NoRecordCount);
    LocalFilter = ini.ReadBool(QStringLiteral("LocalFilter") + sl, LocalFilter);
    PacketRecords = ini.ReadInteger(QStringLiteral("PacketRecords") + sl, PacketRecords);
    LookupShowArchiveRecs = ini.ReadBool(QStringLiteral("LookupShowArchiveRecs") + sl, LookupShowArchiveRecs);
    // The archive switch takes effect on the live request at once, so reading the options already
    // changes what the bound cache asks for.
    if (Cache && Cache->Request())
        Cache->Request()->ShowArchive = LookupShowArchiveRecs;
    EmptyOnVoidFilter = ini.ReadBool(QStringLiteral("EmptyOnVoidFilter") + sl, EmptyOnVoidFilter);
    // An older client's switch becomes the sort mode "client".
    const QString clientSort = QStringLiteral("ClientSort") + sl;
    // This read can write to the file: the old key is deleted and mode 2 is stored in its place.
    // It has to run before SortMode is read below so that the converted value is picked up in the
    // same pass; later reads find no old key and skip it.
    if (ini.ReadBool(clientSort, false)) {
        ini.DeleteKey(clientSort);
        ini.WriteInteger(QStringLiteral("SortMode") + sl, 2);
    }
    SortMode = ini.ReadInteger(QStringLiteral("SortMode") + sl, SortMode);
}

void TGridPropReader::WriteCacheOptions(TGridPropIni &ini, const QString &s)
{
    const QString sl = s + GetCacheLevelSuffix(Cache);
    ini.WriteBool(QStringLiteral("NoRecordCount") + sl, NoRecordCount);
    ini.WriteBool(QStringLiteral("LocalFilter") + sl, LocalFilter);
    ini.WriteInteger(QStringLiteral("PacketRecords") + sl, PacketRecords);
    ini.WriteBool(QStringLiteral("LookupShowArchiveRecs") + sl, LookupShowArchiveRecs);
    ini.WriteBool(QStringLiteral("EmptyOnVoidFilter") + sl, EmptyOnVoidFilter);
    ini.WriteInteger(QStringLiteral("SortMode") + sl, SortMode);
}

// ---------------------------------------------------------- whole sets

void TGridPropReader::readVersioned(bool sortAndCacheOnly)
{
    // Starts from defaults in both modes, so after a read of sort and cache options alone the
    // other groups hold defaults and not the list's values.
    Reset();
    QString su, sg;
    // Both sides are opened even for a global read. FindOptions always supplies an object, which
    // is why neither pointer is tested.
    std::unique_ptr<TGridPropIni> u = OpenOptionsForRead(false, su);
    std::unique_ptr<TGridPropIni> g = OpenOptionsForRead(true, sg);
    // Global stays switched on after the read, so later partial loads and saves, and SaveAll, also
    // go to the shared set.
    Global = Global || NoOwnColumns;
    TGridPropIni *m = Global ? g.get() : u.get();
    const QString sm = Global ? sg : su;
    FileName = m->GetFileName();

    // These pointers are borrowed from u and g and are valid only within this call.
    TGridPropIni *set[GridPropGroupCount];
    QString suffix[GridPropGroupCount];
    for (int i = 0; i < GridPropGroupCount; ++i) {
        const auto group = TGridPropGroup(i);
        if (sortAndCacheOnly && group != gpgSort && group != gpgParams)
            continue;
        const QString key = VersionKey(group);
        const int vg = g->ReadInteger(key, 0);
        const int vu = Global ? 0 : u->ReadInteger(key, 0);
        // The shared copy is used when its version is above 0 and differs from the user's, in
        // either direction; equal numbers or an unversioned shared copy leave the user's. Shared 4
        // against user 3 takes the shared group, 4 against 4 the user's, 3 against 5 the shared,
        // and 0 against 5 the user's.
        const bool fromG = Global || vg > vu || (vg < vu && vg > 0);
        set[i] = fromG ? g.get() : u.get();
        suffix[i] = fromG ? sg : su;
        FromGlobal[i] = fromG;
        // Keeps the shared number whichever copy was chosen. Saving the user's copy with it makes
        // both numbers equal, and the user's copy then wins at the next read.
        Version[i] = vg;
    }
    // Only the sort and params slots were filled in this mode. The return is essential, as the
    // other pointers have no value.
    if (sortAndCacheOnly) {
        ReadCacheOptions(*set[gpgParams], suffix[gpgParams]);
        ReadSort(*set[gpgSort], suffix[gpgSort]);
        return;
    }
    // Filter fields and form flags have no version, so they follow the main set as a whole.
    ReadFilterFields(*m, sm);
    ReadFormFlags(*m, sm);
    ReadParams(*set[gpgParams], suffix[gpgParams]);
    ReadLookups(*set[gpgParams], suffix[gpgParams]);
    ReadCacheOptions(*set[gpgParams], suffix[gpgParams]);
    ReadSearch(*set[gpgSearch], suffix[gpgSearch]);
    ReadBarcode(*set[gpgBarcode], suffix[gpgBarcode]);
    ReadSort(*set[gpgSort], suffix[gpgSort]);
    ReadGroup(*set[gpgGroup], suffix[gpgGroup]);
    ReadSums(*set[gpgFields], suffix[gpgFields]);
    ReadTitles(*set[gpgFields], suffix[gpgFields]);
}

void TGridPropReader::ReadAll() { readVersioned(false); }

// Leaves the remaining groups at their defaults, so a SaveAll straight afterwards would store
// those defaults over the list's settings.
void TGridPropReader::ReadCacheProps() { readVersioned(true); }

// Opens the set that a read would find and hands it over with its suffix. Saves use it too, so a
// changed group goes back to the file and keys it came from, even a forms.ini entry. It goes by
// Global alone: versions are neither compared nor written.
template <class F>
void TGridPropReader::withReadSet(F f)
{
    QString s;
    std::unique_ptr<TGridPropIni> ini = OpenOptionsForRead(Global, s);
    f(*ini, s);
}

// There is no Reset here, so keys missing from the file keep the values now in memory. The other
// two Load methods work the same way.
void TGridPropReader::LoadParams()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { ReadParams(ini, s); });
}

void TGridPropReader::LoadLookups()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { ReadLookups(ini, s); });
}

void TGridPropReader::LoadFormFlags()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { ReadFormFlags(ini, s); });
}

// Writes just this group and leaves the rest of the file as it is, as do the other partial saves.
void TGridPropReader::SaveSort()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { WriteSort(ini, s); });
}

void TGridPropReader::SaveParams()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { WriteParams(ini, s); });
}

void TGridPropReader::SaveSearch()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { WriteSearch(ini, s); });
}

void TGridPropReader::SaveBarcode()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { WriteBarcode(ini, s); });
}

void TGridPropReader::SaveLookups()
{
    withReadSet([this](TGridPropIni &ini, const QString &s) { WriteLookups(ini, s); });
}

// Writes the whole set to its own Grids file, stamping each group with the shared version seen by
// the last read. Without such a read the stamps would be 0, and any shared group with a version
// above 0 would replace the saved one at the next read.
void TGridPropReader::SaveAll()
{
    QString s;
    std::unique_ptr<TGridPropIni> ini = OpenOptionsForWrite(Global, s);
    WriteFilterFields(*ini, s);
    ini->WriteInteger(VersionKey(gpgFields), Version[gpgFields]);
    WriteSums(*ini, s);
    WriteTitles(*ini, s);
    ini->WriteInteger(VersionKey(gpgSort), Version[gpgSort]);
    WriteSort(*ini, s);
    ini->WriteInteger(VersionKey(gpgGroup), Version[gpgGroup]);
    WriteGroup(*ini, s);
    ini->WriteInteger(VersionKey(gpgSearch), Version[gpgSearch]);
    WriteSearch(*ini, s);
    ini->WriteInteger(VersionKey(gpgBarcode), Version[gpgBarcode]);
    WriteBarcode(*ini, s);
    ini->WriteInteger(VersionKey(gpgParams), Version[gpgParams]);
    WriteParams(*ini, s);
    WriteLookups(*ini, s);
    WriteCacheOptions(*ini, s);
    WriteFormFlags(*ini, s);
}

// Turns the shared groups now in use into the user's own, so that the user can change them. It
// relies on a full read having filled the fields and FromGlobal; groups already taken from the
// user's copy are not touched.
void TGridPropReader::AdoptGlobalGroups()
{
    Global = false;
    QString s;
    std::unique_ptr<TGridPropIni> ini = OpenOptionsForRead(false, s);
    for (int i = 0; i < GridPropGroupCount; ++i) {
        if (!FromGlobal[i])
            continue;
        FromGlobal[i] = false;
        const auto group = TGridPropGroup(i);
        // The shared version goes with the copied values. With shared 4 and user 3, the user's set
        // gets 4, and the equal numbers make the next read take the user's copy.
        ini->WriteInteger(VersionKey(group), Version[i]);
        switch (group) {
        case gpgFields:
            // The columns belong to the fields group but live in a separate file that this class
            // does not write, so the owner is asked to save them.
            if (OnSaveOwnColumns)
                OnSaveOwnColumns(this);
            WriteSums(*ini, s);
            WriteTitles(*ini, s);
            break;
        case gpgSort:
            WriteSort(*ini, s);
            break;
        case gpgGroup:
            WriteGroup(*ini, s);
            break;
        case gpgSearch:
            WriteSearch(*ini, s);
            break;
        case gpgBarcode:
            WriteBarcode(*ini, s);
            break;
        case gpgParams:
            WriteParams(*ini, s);
            WriteLookups(*ini, s);
            WriteCacheOptions(*ini, s);
            break;
        }
    }
}

// Publishes the chosen groups: raising the shared number makes other users' copies, which still
// carry the old one, give way at their next read. The values themselves are not written here.
void TGridPropReader::BumpVersions(TGridPropGroups groups)
{
    QString sg, su;
    std::unique_ptr<TGridPropIni> g = OpenOptionsForRead(true, sg);
    std::unique_ptr<TGridPropIni> u = OpenOptionsForWrite(false, su);
    for (int i = 0; i < GridPropGroupCount; ++i) {
        // The argument is a bit mask with one bit for each group, built with GridPropGroup.
        if (!(groups & GridPropGroup(TGridPropGroup(i))))
            continue;
        const QString key = VersionKey(TGridPropGroup(i));
        // The same number goes into both sets, so the publishing user's own copy stays equal and
        // is still used. A shared 4 becomes 5 on both sides, and a group without a version starts
        // at 1.
        const int v = g->ReadInteger(key, 0) + 1;
        g->WriteInteger(key, v);
        u->WriteInteger(key, v);
    }
}

QString TGridPropReader::GetQueryFileName() const
{
    return Grid && GridQueryFileHook() ? GridQueryFileHook()(Grid) : QString();
}

QString GetCacheLevelSuffix(const TDBCache *cache)
{
    int n = 0;
    // Counts the masters above the cache: one with a master and a grandmaster gets "_2", and a
    // null or top-level cache gets an empty suffix. The limit of 1000 ends the walk if the masters
    // form a ring.
    for (const TDBCache *c = cache ? cache->Master() : nullptr; c && n < 1000; c = c->Master())
        ++n;
    return n == 0 ? QString() : QStringLiteral("_%1").arg(n);
}
