// The saved manual and composed filters of a report's settings file: any
// bytes load into the filter rows without crashing, the loaded lines build
// their conditions (or are refused with the rows' error), and what a save
// and a load keep of a loaded manual filter stays through later ones.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "tests/stat/params/plainrows.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

// Two rows: a text row and a number row (no metadata: their FTYPE decides).
struct World {
    QTemporaryDir dir;
    TOrvClientDataSet filters;
    TStatFilterRows rows;
    World()
    {
        plain_rows::MakeExpressionRows(filters, rows, {QStringLiteral("S"), QStringLiteral("N")});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static World world;
    const QString name = world.dir.filePath(QStringLiteral("in.cfg"));
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(fuzz_support::bytes(data, size));
    }
    TIniFileFake cfg(name, true);
    cfg.Reload();
    TStatFilterRows &rows = world.rows;
    for (const auto &[n, title] : rows.SavedFilters(cfg, true)) {
        rows.LoadComposedFilter(cfg, n);
        TComponent owner;
        auto *request = new TDBRequest(&owner);
        try {
            rows.BuildFilterConditions(request);
        } catch (const Exception &) {
            // A value that does not read as its row's kind is refused.
        }
    }
    TIniFileFake out(world.dir.filePath(QStringLiteral("out.cfg")));
    // What a save and a load keep of a loaded text (markers inside a line
    // are lost, as everywhere in the report files) stays the same through
    // every later save and load.
    for (const auto &[n, title] : rows.SavedFilters(cfg, false)) {
        rows.LoadManualFilter(cfg, n);
        out.EraseSection(QStringLiteral("MANUAL_FILTERS"));
        rows.LoadManualFilter(out, rows.SaveManualFilter(out, title));
        const QString kept = rows.ManualFilter;
        rows.LoadManualFilter(out, rows.SaveManualFilter(out, title));
        fuzz_support::same(rows.ManualFilter == kept, "manual filter saved and loaded again");
    }
    return 0;
}
