// Filter texts on a small data set: any text either filters or raises
// EDatabaseError, after which the data set still reads all its rows.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/data/dbclient.h"

// The data set outlives the call and serves the next input too, so each run has to leave it
// unfiltered with its three rows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static TClientDataSet *ds = [] {
        auto *d = new TClientDataSet();
        d->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        d->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        d->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        d->FieldDefs().Add(QStringLiteral("WHEN"), ftDateTime);
        d->FieldDefs().Add(QStringLiteral("FLAG"), ftBoolean);
        d->CreateDataSet();
        // Nulls, a star inside a name and a negative number give filters awkward values to
        // compare.
        d->AppendRecord({1, QStringLiteral("Ivanov"), 2.5, 45000.5, true});
        d->AppendRecord({2, QStringLiteral("petrov*"), QVariant(), 1.0, false});
        d->AppendRecord({3, QVariant(), -1e10, QVariant(), QVariant()});
        d->SetFiltered(true);
        return d;
    }();
    // The low two bits of the first byte choose the options, so 'A' (0x41) gives 1; that byte
    // stays part of the filter text too.
    ds->SetFilterOptions(size > 0 ? data[0] & 3 : 0);
    try {
        ds->SetFilter(fuzz_support::text(data, size));
        // The empty walk makes the filter meet the rows; an EDatabaseError raised here counts as a
        // normal answer.
        for (ds->First(); !ds->Eof(); ds->Next()) {
        }
    } catch (const EDatabaseError &) {
    }
    // Removing the filter has to work even after a refused text, hence the abort.
    try {
        ds->SetFilter(QString());
    } catch (const EDatabaseError &) {
        std::abort();
    }
    fuzz_support::same(ds->RecordCount() == 3, "rows after a filter");
    return 0;
}
