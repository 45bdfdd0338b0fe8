// The tree sections of batch report files: any bytes load into a batch (a
// refused report file name is an error, not a crash) and into the tree
// store; what the load kept is saved, loaded again and saved again to the
// same bytes and the same tree.
#include "fuzz/fuzz_support.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/batch/batchtree.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

struct World {
    QTemporaryDir dir;
    World()
    {
        KrnEnv().SharedTemplatesPath = dir.path() + QStringLiteral("/Stat/");
        KrnEnv().PrivateTemplatesPath = dir.path() + QStringLiteral("/Priv/");
        KrnEnv().SharedModelsPath = dir.path() + QStringLiteral("/Models/");
        KrnEnv().PrivateModelsPath = dir.path() + QStringLiteral("/PrivModels/");
    }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

World &world()
{
    static World *w = new World;
    return *w;
}

std::unique_ptr<TBatchReport> newBatch()
{
    auto b = std::make_unique<TBatchReport>();
    b->GetQuery()->SetHeader(CreateStatReport(QStringLiteral("Batch"), QStringLiteral("Batch"), 1, false, true, 0));
    return b;
}

// Everything the batch keeps of its file.
QStringList shape(TBatchReport &b)
{
    QStringList out{QStringLiteral("%1 %2").arg(QString::number(b.LastItemID), QString::number(b.IndependedNodes))};
    for (TBatchReportNode *n : b.Nodes()) {
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(n->TreeKey(), n->ReportFileName(), n->Caption(), QString::number(n->Header()->Shared),
                        QString::number(n->ItemId), n->ResultOrder);
        for (const TParamStateSection &s : n->ParamState.Sections)
            out << s.Name + QLatin1Char(':') + s.Lines.join(QLatin1Char('\n'));
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Loads from, saves into a new file to; the batch's shape after the load.
QStringList loadAndSave(const QString &from, const QString &to)
{
    auto b = newBatch();
    {
        TIniFileFake in(from);
        b->LoadFromIni(in);
    }
    QFile::remove(to);
    IniFileForget(to);
    {
        TIniFileFake out(to);
        b->SaveToIni(out);
    }
    return shape(*b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    World &w = world();
    const QString input = w.file("input.ini");
    IniFileForget(input);
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(fuzz_support::bytes(data, size));
    }
    // The store reads every line whatever it holds.
    TBatchTreeStorage tree;
    tree.LoadFromFile(input);
    for (int i = 0; i <= tree.GetCount(); ++i) {
        const TBatchTreeItemDescr d = tree.GetItem(i);
        if (d.Valid)
            fuzz_support::same(ParseBatchTreeLine(d.Name, FormatBatchTreeLine(d), i) == d, "tree line");
    }
    const auto report = CreateStatReport(QStringLiteral("Visits"), QString(), 2, false, true, 0);
    tree.ContainsReport(*report);

    const QString first = w.file("first.ini"), second = w.file("second.ini"), third = w.file("third.ini");
    try {
        loadAndSave(input, first);
    } catch (const EStatBatchError &) {
        return 0;
    } catch (const Exception &) {
        // The INI engine refuses what it cannot write (an empty key).
        return 0;
    }
    const QStringList kept = loadAndSave(first, second);
    fuzz_support::same(loadAndSave(second, third) == kept, "batch tree saved and loaded again");
    fuzz_support::same(readAll(second) == readAll(third), "batch file saved again");
    return 0;
}
