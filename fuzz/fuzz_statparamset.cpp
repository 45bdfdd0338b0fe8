// A saved parameter set applied to a fixed parameter form over a small
// definition: any bytes load without crashing, and what a save and a load
// keep of a loaded set stays the same through every later save and load.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/paramsets.h"
#include "tests/stat/params/plainrows.h"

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
        plain_rows::MakeExpressionRows(
            filters, rows, {QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("L")}, 3);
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
