// A saved parameter set applied to a fixed parameter form over a small
// definition: any bytes load without crashing, and what a save and a load
// keep of a loaded set stays the same through every later save and load.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/paramsets.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

// A text, a number, a date and a flag row (no metadata: their FTYPE
// decides), and the sets of one report in a folder of their own.
struct World {
    QTemporaryDir dir;
    TOrvClientDataSet filters;
    TStatFilterRows rows;
    TStatParamSets sets;
    World()
    {
        for (const TStatFilterColumn &c : StatFilterColumns())
            filters.FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
        filters.CreateDataSet();
        rows.Bind(&filters, nullptr, nullptr);
        const char *types[] = {"S", "N", "D", "L"};
        for (int id = 1; id <= 4; ++id) {
            filters.Append();
            filters.FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(id);
            filters.FieldByName(QStringLiteral("ORDER"))->SetAsInteger(id);
            filters.FieldByName(QStringLiteral("TYPE"))->SetAsString(QStringLiteral("E"));
            filters.FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(QStringLiteral("E"));
            filters.FieldByName(QStringLiteral("FTYPE"))->SetAsString(QString::fromLatin1(types[id - 1]));
            filters.FieldByName(QStringLiteral("EXPR"))->SetAsString(QStringLiteral("T.C%1").arg(id));
            filters.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Row %1").arg(id));
            filters.FieldByName(QStringLiteral("REQUEST"))->SetAsInteger(-1);
            filters.FieldByName(QStringLiteral("FILTER_KIND"))->SetAsString(QStringLiteral("V"));
            filters.FieldByName(QStringLiteral("USE_TIME"))->SetAsBoolean(id == 3);
            filters.Post();
            rows.PlaceRow();
        }
        rows.CreateValueRecord();
        sets.Rows = &rows;
        sets.Folder = dir.path() + QLatin1Char('/');
        sets.ReportName = QStringLiteral("REP");
        sets.SettingsFile = dir.filePath(QStringLiteral("REP.cfg"));
        sets.IndexFile = dir.filePath(QStringLiteral("INDEX.INI"));
    }
    TParamStateSections roundTrip(const QString &file)
    {
        sets.SaveParamSetFile(file, QStringLiteral("set"));
        sets.LoadParamSetFile(file);
        TParamStateSections state;
        rows.GetParamState(state);
        return state;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static World world;
    const QString name = world.dir.filePath(QStringLiteral("REP_1.SAV"));
    IniFileForget(name);
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(fuzz_support::bytes(data, size));
    }
    world.sets.LoadParamSetFile(name);
    const QString out = world.dir.filePath(QStringLiteral("REP_2.SAV"));
    world.roundTrip(out);
    const TParamStateSections kept = world.roundTrip(out);
    fuzz_support::same(world.roundTrip(out) == kept, "parameter set saved and loaded again");
    return 0;
}
