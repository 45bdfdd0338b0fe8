// The launcher's configuration files from the upgrade folder on arbitrary
// bytes: the input, split at its first two NUL bytes, becomes
// UpgradeGroups.ini, UpgradeFileList.cfg and DeleteFileList.cfg of a scratch
// installation.  The readers must not crash, the copy destinations they name
// are put through the inside-the-work-folder test, and the delete list runs
// for real on a scratch work folder that holds a link to a folder outside:
// a file outside, the link itself or a folder deleted is a finding.
#include "fuzz/fuzz_support.h"

#include "tools/vxstart/launcherconfig.h"
#include "tools/vxstart/launcherenv.h"

#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz_launchercfg_cpp {

// Builds one temporary tree per process, with work, upgrade and outside folders, and points the
// launcher's settings at it. Each run then overwrites the three configuration files, puts back
// missing work files, calls the readers and lastly lets the delete list act. The tree outlives a
// run, so deletions carry over: plain files are restored by fill, but the folders, the link and
// the sentinel are made only here, and losing the sentinel, the link or Temp aborts the process.
struct Scratch {
    QTemporaryDir dir;
    QString work, upgrade, outside;
    Scratch()
    {
        if (!dir.isValid())
            std::abort();
        // The temporary path may itself run through a link; the canonical form gives the work
        // folder one spelling for the later prefix test.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        work = root + QStringLiteral("/work/");
        upgrade = root + QStringLiteral("/srv/UPGRADE/");
        outside = root + QStringLiteral("/outside/");
        QDir().mkpath(work + QStringLiteral("Temp"));
        QDir().mkpath(upgrade + QStringLiteral("ForBrocker"));
        QDir().mkpath(outside);
        QDir().mkpath(root + QStringLiteral("/win"));
        write(root + QStringLiteral("/machine.ini"), QByteArray("[Paths]\n"));
        write(upgrade + QStringLiteral("varnodex.dll"), "u");
        write(upgrade + QStringLiteral("ForBrocker/VARNODEX_7.50.EXE"), "u");
        write(outside + QStringLiteral("sentinel.txt"), "o");
        // A delete that followed this link would reach sentinel.txt, which is how an escape shows
        // up.
        if (!QFile::link(outside, work + QStringLiteral("linked")))
            std::abort();
        // DeleteByDeleteFileListCfg takes no path, so these settings must be in place before it
        // runs.
        orvwin::SetMachineSettingsFile(root + QStringLiteral("/machine.ini"));
        SetLauncherExe(work + QStringLiteral("vxstart"));
        SetServerFolder(root + QStringLiteral("/srv"));
        LauncherFolders().WindowsFolder = root + QStringLiteral("/win/");
    }
    // Aborts on a failed open or a short write, so a run can't go on with files left from the
    // previous input.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    // Existing files are left alone, and Temp/a.tmp relies on the Temp folder made by the
    // constructor.
    void fill()
    {
        for (const char *name : {"keep.dat", "VARNODEX.EXE", "vxstart", "a", ".hidden", "Temp/a.tmp"})
            if (!QFileInfo::exists(work + QString::fromLatin1(name)))
                write(work + QString::fromLatin1(name), "w");
    }
};

void finding(const char *what)
{
    std::fprintf(stderr, "launcher configuration: %s\n", what);
    std::abort();
}

} // namespace fuzz_launchercfg_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static fuzz_launchercfg_cpp::Scratch scratch;
    const QByteArray input = fuzz_support::bytes(data, size);
    QList<QByteArray> parts = {input, {}, {}};
    // Bytes A, NUL, B, NUL, C, NUL, D become A, B and C NUL D: later NULs stay in the last part.
    // Without a NUL the remaining files are written empty.
    for (int i = 0; i < 2; ++i) {
        const qsizetype nul = parts[i].indexOf('\0');
        if (nul < 0)
            break;
        // The tail is copied out before the truncate below cuts it off.
        parts[i + 1] = parts[i].mid(nul + 1);
        parts[i].truncate(nul);
    }
    scratch.write(scratch.upgrade + QStringLiteral("UpgradeGroups.ini"), parts[0]);
    scratch.write(scratch.upgrade + QStringLiteral("UpgradeFileList.cfg"), parts[1]);
    scratch.write(scratch.upgrade + QStringLiteral("DeleteFileList.cfg"), parts[2]);
    scratch.fill();

    (void)FindUpgradeGroup(scratch.upgrade + QStringLiteral("UpgradeGroups.ini"), QStringLiteral("ROOM12"));

    const TUpgradeConfig config = ReadUpgradeConfig(scratch.upgrade + QStringLiteral("UpgradeFileList.cfg"));
    for (const QString &line : config.Masks) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line such as *.dll=Sub gives the mask *.dll and the subfolder Sub; without an equals
        // sign the whole line is the mask and the subfolder is null.
        const QString mask = (eq < 0 ? line : line.left(eq)).trimmed();
        if (!mask.isEmpty())
            (void)SearchFiles(mask, true);
        (void)NormalizeSubfolder(eq < 0 ? QString() : line.mid(eq + 1));
    }
    for (const TUpgradeItem &item : config.Items) {
        const QString dest = NormalizeDestPath(item.DestPath);
        const QString inside = ResolveInside(dest, LauncherFolders().WorkFolder);
        // An empty result counts as a refusal. The work path ends in a slash, which is chopped so
        // that the work folder itself, returned without one, also passes.
        if (!inside.isEmpty() && !inside.startsWith(scratch.work.chopped(1)))
            fuzz_launchercfg_cpp::finding("a destination outside the work folder passed");
        (void)ReplaceWindirMacro(item.DestPath);
    }

    DeleteByDeleteFileListCfg();
    if (!QFileInfo::exists(scratch.outside + QStringLiteral("sentinel.txt")))
        fuzz_launchercfg_cpp::finding("a file outside the work folder was deleted");
    // isSymLink looks at the link itself, not at the folder it points to.
    if (!QFileInfo(scratch.work + QStringLiteral("linked")).isSymLink())
        fuzz_launchercfg_cpp::finding("the link in the work folder was deleted");
    // The files in Temp may go, but the folder must stay, since fill could not write a.tmp without
    // it.
    if (!QFileInfo(scratch.work + QStringLiteral("Temp")).isDir())
        fuzz_launchercfg_cpp::finding("a folder was deleted");
    return 0;
}
