// The client data set file, as the cached requests keep their local copies:
// any bytes either load or raise EDBClient and leave the target as it was; a
// loaded file is saved and loads back with the same definitions and rows.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/data/dbclient.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cmath>

namespace fuzz_clientdataset_cpp {
QString scratch(const char *name)
{
    static const QString dir = [] {
        QString d = QDir::tempPath() + QStringLiteral("/cds-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(d);
        return d;
    }();
    return dir + QLatin1Char('/') + QLatin1String(name);
}

QList<QVariantList> rows(TClientDataSet &ds)
{
    QList<QVariantList> out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QVariantList r;
        for (int i = 0; i < ds.FieldCount(); ++i)
            r << ds.Fields()[i]->Value();
        out << r;
    }
    return out;
}
// Row lists alike, a NaN in a float field counting as equal to itself.
bool sameRows(const QList<QVariantList> &a, const QList<QVariantList> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return false;
        for (qsizetype c = 0; c < a[r].size(); ++c) {
            const QVariant &x = a[r][c], &y = b[r][c];
            const bool nans = x.typeId() == QMetaType::Double && y.typeId() == QMetaType::Double &&
                              std::isnan(x.toDouble()) && std::isnan(y.toDouble());
            if (!nans && x != y)
                return false;
        }
    }
    return true;
}
} // namespace fuzz_clientdataset_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzz_clientdataset_cpp;
    fuzz_support::app();
    const QString in = scratch("in.cds"), out = scratch("out.cds");
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
    TClientDataSet target;
    target.FieldDefs().Add(QStringLiteral("KEEP"), ftInteger);
    target.CreateDataSet();
    target.AppendRecord({7});
    try {
        target.LoadFromFile(in);
    } catch (const EDBClient &) {
        fuzz_support::same(target.Active() && target.RecordCount() == 1 && target.FieldCount() == 1,
                           "a refused file changed the target");
        return 0;
    }
    const QList<QVariantList> first = rows(target);
    target.SaveToFile(out);
    TClientDataSet back;
    back.LoadFromFile(out);
    fuzz_support::same(back.FieldDefs().Count() == target.FieldDefs().Count(), "field definitions");
    fuzz_support::same(back.IndexDefs().Count() == target.IndexDefs().Count(), "index definitions");
    fuzz_support::same(sameRows(rows(back), first), "rows");
    return 0;
}
