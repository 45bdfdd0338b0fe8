// The setup program's chain run in process.
#include "tests/tools/vx_setup/steps/chainrun.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/paradoxtable.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/classes.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/support/setupsilence.h"
#include "tools/vx_setup/support/setupvalues.h"
#include "tools/vx_setup/ui/vxstartup.h"
#include "tools/vx_setup/ui/vxsteps.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <limits>
#include <mutex>
#include <stdexcept>

namespace chainrun_cpp {

int Runs = 0;

void writeVerFileIfMissing(const QString &folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("VARNODEX.VER")));
    if (f.exists())
        return;
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + f.fileName().toStdString());
    f.write(stepdb::NoServerVerFile);
    // A new folder, as the main job makes it.
    stepdb::WriteEmptyClassification(folder);
}

// The log's bytes from `from` on, decoded.
QString logSince(const QString &folder, qint64 from)
{
    QFile f(QDir(folder).filePath(QStringLiteral("UpgradeLog.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    if (f.size() < from)
        from = 0;
    f.seek(from);
    return QStringDecoder("windows-1251").decode(f.readAll());
}

qint64 logSize(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("UpgradeLog.txt"))).size();
}

QString messageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace chainrun_cpp

namespace stepdb {

void WriteEmptyClassification(const QString &Folder)
{
    const QDir dir(Folder);
    for (const QString &name : dir.entryList(QDir::Files))
        if (name.compare(QStringLiteral("CIM10.DB"), Qt::CaseInsensitive) == 0)
            return;
    TParadoxWriter::ClassificationTable().Write(dir.filePath(QStringLiteral("CIM10.DB")));
}

QString DatabaseFileOf(const QString &Folder) { return QDir(Folder).filePath(QStringLiteral("VARNODEX.standin")); }

// ------------------------------------------------------------- TStepsUpTo

int TStepsUpTo::DatabaseNumber(const char *Name)
{
    // Each name is read once for the process (the step tables' names).
    static QMutex mutex;
    static QHash<QByteArray, int> known;
    const QByteArray name(Name);
    QMutexLocker locker(&mutex);
    if (const auto it = known.constFind(name); it != known.constEnd())
        return it.value();
    static const QRegularExpression form(
        QStringLiteral("^(?:SetVersion|VersionBeforeExecute|VersionAfterExecute|StructBeforeExecute|"
                       "StructAfterExecute)(\\d+)(?:_\\d+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(QLatin1String(Name));
    return known[name] = m.hasMatch() ? m.captured(1).toInt() : -1;
}

TStepsUpTo::TStepsUpTo(const QList<const TStepTable *> &Tables, int Version)
{
    entries_.reserve(size_t(Tables.size()));
    tables_.reserve(size_t(Tables.size()));
    for (const TStepTable *t : Tables) {
        std::vector<TStepEntry> kept;
        for (int i = 0; i < t->Count; ++i) {
            const int n = DatabaseNumber(t->Entries[i].Name);
            if (n >= 0 && n <= Version)
                kept.push_back(t->Entries[i]);
        }
        entries_.push_back(std::move(kept));
        tables_.push_back(
            TStepTable{t->File, entries_.back().data(), int(entries_.back().size()), t->CarriesBooleanFill});
    }
    QList<const TStepTable *> list;
    for (const TStepTable &t : tables_)
        list << &t;
    catalog_ = std::make_unique<TStepCatalog>(list);
}

// --------------------------------------------------------------- the chain

int ChainRunCount() { return chainrun_cpp::Runs; }

void InitChainProgram()
{
    static std::once_flag once;
    std::call_once(once, [] { InitVxSetupProgram(false); });
}

TChainRun RunChain(const QString &Folder, const QList<const TStepTable *> &Tables, int UpTo, const QString &LangCode)
{
    using namespace chainrun_cpp;
    InitChainProgram();
    writeVerFileIfMissing(Folder);
    ++Runs;
    QElapsedTimer clock;
    clock.start();
    const qint64 logFrom = logSize(Folder);
    // The kernel's local cache of the run's database goes into the run's
    // folder, not into the working folder, when nothing has set it.
    const QString cacheBefore = KrnEnv().LocalCachePath;
    if (cacheBefore.isEmpty())
        KrnEnv().LocalCachePath = QDir(Folder).absoluteFilePath(QStringLiteral("CACHE")).replace(u'/', u'\\') + u'\\';
    const auto cacheBack = OnScopeExit([&cacheBefore] { KrnEnv().LocalCachePath = cacheBefore; });
    std::unique_ptr<TStepsUpTo> limited;
    if (UpTo >= 0)
        limited = std::make_unique<TStepsUpTo>(Tables, UpTo);

    // The program's silent mode: the log into the folder, no console.
    auto &factory = TOrvAppComponentFactory::Instance();
    factory.Reset();
    factory.SetMode(AppModeSilent);
    factory.SetAppEvent(std::make_shared<TvxSetupEventSilence>([] { return UpgradeLogFolder(); }, -1));
    TDBAccess::SetTerminateHook([] {});
    auto dialog = std::make_shared<TAppDialogSilence>();
    factory.SetDialog(dialog);
    // The database stays open for the run's length (the run's sessions
    // hand their connections on to the next ones), and closes after it: the
    // caller copies the file as the run left it.
    std::shared_ptr<TSqlServerStandin> database;
    if (QFileInfo::exists(DatabaseFileOf(Folder)))
        database = StandinForDataSource(DatabaseFileOf(Folder), QStringLiteral("VARNODEX"));
    TChainRun out;
    try {
        TVxSetupRun run(limited ? &limited->Catalog() : nullptr);
        if (!LangCode.isEmpty())
            if (auto *host = dynamic_cast<TVxVerStepHost *>(run.Steps()->Host()))
                host->SetLangCode(LangCode);
        // Versions of module DATABASE that data modules declare as
        // components (not the steps' own two) stop at the limit too: those
        // above it get a number below any stored one for the run (taken out
        // of their module, they would lose their tables).
        QList<QPair<TDBVersion *, int>> heldBack;
        if (limited)
            for (TDataModule *dm : ApplicationDataModules())
                for (TComponent *c : OwnedComponents(dm))
                    if (auto *v = qobject_cast<TDBVersion *>(c);
                        v && v != run.Steps()->MainVersion && v != run.Steps()->ReleaseVersion &&
                        v->ModuleName.trimmed().compare(QStringLiteral("DATABASE"), Qt::CaseInsensitive) == 0 &&
                        v->Version > UpTo)
                        heldBack.append({v, v->Version});
        for (const auto &[v, number] : heldBack)
            v->Version = std::numeric_limits<int>::min();
        const auto giveBack = OnScopeExit([&heldBack] {
            for (const auto &[v, number] : heldBack)
                v->Version = number;
        });
        TSilentRunOptions options;
        options.Folder = Folder;
        options.UseWinNTAuth = true;
        RunSilentUpgrade(run.Form(), *dialog, options);
        out.Ok = true;
    } catch (const std::exception &e) {
        out.Error = messageOf(e);
        factory.GetAppEvent()->ShowError(e);
    }
    // Nothing of the run stays for the next one.
    database.reset();
    factory.Reset();
    SetupDatabaseFolder.clear();
    ClearSetupFolders();
    TKrnUpgrade::KrnUpgradeFolder().clear();
    out.Log = logSince(Folder, logFrom);
    out.Seconds = double(clock.nsecsElapsed()) / 1e9;
    return out;
}

} // namespace stepdb
