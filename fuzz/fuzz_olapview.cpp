// The pivot layer's view files: any bytes are read or refused with the
// pivot error; a view read writes back to text that reads to the same
// arrangement and writes the same again, and it computes on a small cube
// (unknown fields, members and folds included).
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/olap/olapslicefile.h"

namespace {

struct World {
    TClientDataSet data;
    TOlapCube cube;
    World()
    {
        data.FieldDefs().Add(QStringLiteral("A"), ftString, 10);
        data.FieldDefs().Add(QStringLiteral("B"), ftInteger);
        data.FieldDefs().Add(QStringLiteral("C"), ftFloat);
        data.CreateDataSet();
        const QVariant null;
        for (const QVariantList &r : QList<QVariantList>{{"x", 1, 1.5}, {"y", 2, null}, {null, 1, -2.0}, {"x", null, 4.0}})
            data.AppendRecord(r);
        cube.SetDataSet(&data);
        cube.SetActive(true);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static World world;
    const QByteArray input = fuzz_support::bytes(data, size);
    TOlapArrangement a;
    try {
        a = ReadOlapView(input, QStringLiteral("Model1.mds"));
    } catch (const EOlapError &) {
        return 0;
    }
    const QByteArray written = WriteOlapView(a);
    TOlapArrangement again;
    try {
        again = ReadOlapView(written, QStringLiteral("Model1.mds"));
    } catch (const EOlapError &) {
        fuzz_support::same(false, "a written view is refused");
    }
    fuzz_support::same(again == a, "the arrangement read back");
    fuzz_support::same(WriteOlapView(again) == written, "the text written again");
    TOlapSlice slice(&world.cube);
    slice.SetArrangement(a);
    slice.Compute();
    const TOlapTable &t = slice.Table();
    fuzz_support::same(t.Cells.size() == size_t(t.RowCount) * size_t(t.ColCount), "the table's cells");
    std::vector<std::pair<int, int>> foldable;
    for (const TOlapCell &c : t.Cells)
        if (c.Foldable)
            foldable.emplace_back(c.Axis, c.Node);
    for (const auto &[axis, node] : foldable)
        slice.ToggleFolded(axis, node);
    return 0;
}
