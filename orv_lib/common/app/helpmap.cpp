/*
 * Maps form class names to help topic ids through one list per process, loaded from the map file
 * at first use and changed in memory. Changes reach the disk only through SaveHelpContextMap,
 * either called directly or asked for by the save argument. The list is shared without locking.
 */
#include "orv_lib/common/app/helpmap.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace helpmap_cpp {

// Ids are kept as the entry's object pointer value.
TObject *idToObject(qint32 id) { return reinterpret_cast<TObject *>(quintptr(quint32(id))); }
// Passing through quint32 keeps the low 32 bits, so a negative id survives the round trip: -1 is
// stored as 0xFFFFFFFF and comes back as -1.
qint32 objectToId(const TObject *o) { return qint32(quint32(reinterpret_cast<quintptr>(o))); }

TQStringList *&mapVar()
{
    static TQStringList *map = nullptr;
    return map;
}

} // namespace helpmap_cpp

QString LangProgramFileName()
{
    const QString p = TParamStrUtil::ParamStr(0);
    return p.isEmpty() ? QString() : QFileInfo(p).absoluteFilePath();
}

bool RunsFromClientFolder() { return AnsiUpperCase(LangProgramFileName()).contains(QStringLiteral("VARNODEX")); }

QString ClientProgramFileName() { return ExtractFilePath(LangProgramFileName()) + QStringLiteral("VARNODEX.EXE"); }

QString GetHelpContextMapFileName()
{
    // For a program C:\App\Tool.exe the map is C:\App\Tool.hc.
    const QString base = RunsFromClientFolder() ? ClientProgramFileName() : LangProgramFileName();
    return ChangeFileExt(base, QStringLiteral(".hc"));
}

void LoadMapFile(TStrings *list)
{
    if (!list)
        throw Exception(QStringLiteral("LoadMapFile : AList is not assigned"));
    const QString name = GetHelpContextMapFileName();
    if (!QFileInfo::exists(name))
        return;
    TStringList lines;
    lines.LoadFromFile(name);
    // The file is read in full before the list is touched, so a failed read leaves the old
    // entries.
    list->BeginUpdate();
    const auto endUpdate = OnScopeExit([&] { list->EndUpdate(); });
    list->Clear();
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines[i];
        // Splits at the first "=": "TMainForm=120" gives the name "TMainForm" and id 120. Lines
        // without "=" are skipped.
        const int p = int(line.indexOf(QLatin1Char('=')));
        if (p < 0)
            continue;
        list->AddObject(line.left(p), helpmap_cpp::idToObject(StrToInt(line.mid(p + 1))));
    }
}

void SaveMapFile(TStrings *list)
{
    if (!list)
        throw Exception(QStringLiteral("SaveMapFile : AList is not assigned"));
    TStringList lines;
    for (int i = 0; i < list->Count(); ++i)
        lines.Add(list->Get(i) + QLatin1Char('=') + IntToStr(helpmap_cpp::objectToId(list->GetObject(i))));
    lines.SaveToFile(GetHelpContextMapFileName());
}

TQStringList *GetHelpContextMap()
{
    TQStringList *&map = helpmap_cpp::mapVar();
    if (!map) {
        map = new TQStringList;
        // Sorting and the duplicate rule are set before loading, so they already hold for the
        // file's lines, and Find needs the sorted order.
        map->SetSorted(true);
        map->SetDuplicates(dupIgnore);
        LoadMapFile(map);
    }
    return map;
}

qint32 GetHelpContextByClass(const QString &className)
{
    if (Trim(className).isEmpty())
        return 0;
    TQStringList *map = GetHelpContextMap();
    int i = -1;
    if (!map->Find(className, i))
        return 0;
    return helpmap_cpp::objectToId(map->GetObject(i));
}

void SetHelpContextForClass(const QString &className, qint32 id, bool save)
{
    TQStringList *map = GetHelpContextMap();
    int i = -1;
    // An existing entry has its id replaced in place, since adding the name again would count as a
    // duplicate.
    if (map->Find(className, i))
        map->PutObject(i, helpmap_cpp::idToObject(id));
    else
        map->AddObject(className, helpmap_cpp::idToObject(id));
    if (save)
        SaveHelpContextMap();
}

void SaveHelpContextMap() { SaveMapFile(GetHelpContextMap()); }

void FreeHelpContextMap()
{
    // Pointers obtained earlier from GetHelpContextMap dangle after this.
    delete helpmap_cpp::mapVar();
    helpmap_cpp::mapVar() = nullptr;
}
