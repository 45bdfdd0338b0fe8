// The grid filter builder's rows: any text either reads as rows or is
// refused; rows read from a text are written back to a text the data set's
// filter evaluator parses and that reads back to the same rows.  Rows built
// from the input (any value typed) are either refused or written to a text
// the evaluator parses.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/filterexpr.h"
#include "orv_lib/proto/ui/grid/gridfilterrows.h"

namespace fuzz_gridfilter_cpp {

struct Fixture {
    TClientDataSet ds;
    TFilterRows rows;
    Fixture()
    {
        const struct {
            const char *name;
            TFieldType type;
            int size;
        } fields[] = {{"ID", ftInteger, 0},   {"NAME", ftString, 20},   {"PRICE", ftFloat, 0},
                      {"WHEN", ftDate, 0},    {"NOTE", ftMemo, 0},      {"FLAG", ftBoolean, 0},
                      {"KIND", ftInteger, 0}, {"NAME2", ftString, 20}, {"BIG", ftLargeint, 0}};
        for (const auto &f : fields) {
            ds.FieldDefs().Add(QString::fromLatin1(f.name), f.type, f.size);
            rows.AddField(QString::fromLatin1(f.name), QStringLiteral("Поле ") + QString::fromLatin1(f.name), f.type,
                          fkData, QByteArray(f.name) == "KIND");
        }
        ds.CreateDataSet();
    }
};

void mustParse(Fixture &fx, const QString &text)
{
    try {
        orvdata::FilterExpr expr(text, &fx.ds);
    } catch (const std::exception &) {
        std::fprintf(stderr, "collected text does not parse: %s\n", text.toUtf8().constData());
        std::abort();
    }
}

} // namespace fuzz_gridfilter_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzz_gridfilter_cpp;
    fuzz_support::app();
    static Fixture fx;
    if (size > 0 && data[0] == 0xFF) {
        // Rows from bytes: field, condition, kind, connector, then a value.
        QList<TFilterRow> built;
        size_t i = 1;
        while (i + 4 <= size && built.size() < 8) {
            TFilterRow row;
            row.Field = data[i] % (fx.rows.Fields.size() + 1) - 1;
            row.Condition = data[i + 1] % (FilterConditionCount + 1) - 1;
            row.Kind = TFilterValueKind(data[i + 2] % 3);
            row.Field2 = data[i + 2] / 3 % fx.rows.Fields.size();
            row.Or = data[i + 3] & 1;
            const size_t len = std::min<size_t>(data[i + 3] >> 1, size - i - 4);
            row.Value = fuzz_support::text(data + i + 4, len);
            built << row;
            i += 4 + len;
        }
        QString error;
        const QString text = fx.rows.Collect(built, nullptr, &error);
        if (error.isEmpty() && !text.isEmpty())
            mustParse(fx, text);
        return 0;
    }
    QList<TFilterRow> parsed;
    if (!fx.rows.Parse(fuzz_support::text(data, size), parsed))
        return 0;
    QString error;
    const QString collected = fx.rows.Collect(parsed, nullptr, &error);
    fuzz_support::same(error.isEmpty(), "rows read could not be written");
    if (!collected.isEmpty())
        mustParse(fx, collected);
    QList<TFilterRow> again;
    fuzz_support::same(fx.rows.Parse(collected, again) && again == parsed, "rows after writing and reading");
    return 0;
}
