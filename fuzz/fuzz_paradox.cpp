// Paradox tables (.DB): any bytes either read or raise EParadoxTable; a table
// read gives every cell of every row, orders by each field and finds each
// row's key again; written back by the writer, it reads back to the same
// cells.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/data/paradoxtable.h"

#include <QtCore/QDate>

#include <cmath>

namespace fuzz_paradox_cpp {

bool sameCell(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a == b;
}

void check(const TParadoxTable &t)
{
    for (int r = 0; r < t.RecordCount(); ++r)
        for (int f = 0; f < t.Fields().size(); ++f) {
            const QVariant v = t.Value(r, f);
            fuzz_support::same(v.isNull() == t.IsNull(r, f), "a cell's null state differs from its bytes");
        }
}

} // namespace fuzz_paradox_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzz_paradox_cpp;
    fuzz_support::app();
    try {
        TParadoxTable t = TParadoxTable::FromBytes(fuzz_support::bytes(data, size), QStringLiteral("FUZZ.DB"));
        check(t);
        for (int f = 0; f < t.Fields().size(); ++f) {
            // A field is ordered by under its name: one named as an earlier
            // field (letter case ignored) cannot be.
            if (t.FieldIndex(t.Fields()[f].Name) != f)
                continue;
            t.SetIndexFieldName(t.Fields()[f].Name);
            for (int r = 0; r < t.RecordCount() && r < 64; ++r) {
                const QVariant key = t.Value(r, f);
                const int found = t.FindKey(key);
                fuzz_support::same(found >= 0 && sameCell(t.Value(found, f), key), "a row's key is not found again");
            }
        }
        // Written again (where the writer can: names and texts its code page
        // holds, sizes it writes), the same cells come back.
        TParadoxWriter w;
        w.CodePage = t.CodePage();
        w.BlockSizeKB = 4;
        for (const TPdxField &f : t.Fields())
            w.Fields.append({f.Name, f.Type, f.Size});
        t.SetIndexFieldName(t.Fields()[0].Name);
        for (int r = 0; r < t.RecordCount(); ++r) {
            QVariantList row;
            for (int f = 0; f < t.Fields().size(); ++f)
                row << t.Value(r, f);
            w.Rows << row;
        }
        QByteArray again;
        try {
            again = w.Bytes();
        } catch (const EParadoxTable &) {
            return 0;
        }
        const TParadoxTable back = TParadoxTable::FromBytes(again, QStringLiteral("AGAIN.DB"));
        fuzz_support::same(back.RecordCount() == t.RecordCount(), "the written table has another row count");
        for (int r = 0; r < t.RecordCount(); ++r)
            for (int f = 0; f < t.Fields().size(); ++f)
                fuzz_support::same(sameCell(back.Value(r, f), t.Value(r, f)), "a written cell reads back otherwise");
    } catch (const EParadoxTable &) {
    }
    return 0;
}
