/*
 * Carries out the launcher's update run: it reads the client INI, works through the upgrade
 * configuration, copies changed files, reports the outcome and starts the client.
 * RunUpgradeAndStart drives the steps, and ReadClientIni has to come first because it sets the
 * upgrade folder that the later steps search. The steps share one static state: masks are turned
 * into copy lines of the form name=destination, and results gather in Updated and Failed, from
 * which askAndStart builds its message. When a repeat is wanted, askAndStart calls
 * RunUpgradeAndStart from inside the current run, so the lists are put aside and restored around
 * each run.
 */
#include "upgrade.h"

#include "copywindow.h"

#include "tools/vxstart/brokerlog.h"
#include "tools/vxstart/cacheservice.h"
#include "tools/vxstart/clientstart.h"
#include "tools/vxstart/launcherenv.h"
#include "tools/vxstart/launcherconfig.h"
#include "tools/vxstart/launcherfiles.h"
#include "tools/vxstart/launchertexts.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>

#include <cstdio>

namespace upgrade_cpp {

// The lists are emptied at the start of a run and restored at its end. The chosen group and the
// count of runs without a client are left alone, so they carry over into a nested run.
struct TState {
    TUpgradeLists lists;
    bool groupChosen = false;
    QString group;
    int runsWithoutClient = 0;
};

TState &state()
{
    static TState s;
    return s;
}

QString exeName() { return QFileInfo(LauncherFolders().ExeFile).fileName(); }

// An empty folder stays empty; with a slash added it would become the root folder.
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// target (a local path) with its folder as the system reaches it, links
// followed, when that lies inside folder; empty otherwise.  The file itself
// is not followed: a copy replaces it.
QString targetInside(const QString &target, const QString &folder)
{
    // "/w/SUB/a.dll" splits into the folder "/w/SUB/", which is resolved, and the name "a.dll". A
    // path without a slash, or one that ends in a slash or a dot name, has no file name to copy to
    // and is refused.
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString name = target.mid(slash + 1);
    if (slash < 0 || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QString resolved = ResolveInside(target.left(slash + 1), folder);
    return resolved.isEmpty() ? QString() : withSlash(resolved) + name;
}

// The first "=" divides a line: "*.LNG=LANG" has the name "*.LNG". A line without "=" is a name as
// a whole.
QString nameOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

// Further "=" signs belong to the value, so "a=b=c" gives "b=c".
QString valueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// The value of the first line whose name equals name (letter case ignored).
QString valueFor(const QStringList &lines, const QString &name)
{
    for (const QString &l : lines)
        if (nameOf(l).compare(name, Qt::CaseInsensitive) == 0)
            return valueOf(l);
    return QString();
}

IAppDialogPtr dialog() { return TOrvAppComponentFactory::Instance().GetDialog(); }

// FindNoCase returns the name as given when nothing matches, so the isFile test is what decides.
bool clientPresent() { return QFileInfo(FindNoCase(LauncherFolders().WorkFolder, QStringLiteral("VARNODEX.EXE"))).isFile(); }

// Writes its text when the scope ends, which puts the closing log entry on early returns and
// exceptions as well.
struct TLogEnd {
    QString text;
    ~TLogEnd() { WriteBrokerLog(text); }
};

// Shows the wait cursor for the length of a scope. Override cursors belong to QGuiApplication, so
// nothing is done under a plain QCoreApplication; both ends make the same test to keep set and
// restore paired.
struct TCursor {
    TCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

bool copyItemAction(const QString &source, const QString &target)
{
    WriteBrokerLog(QStringLiteral("Copying file ") + target);
    TLogEnd end{QStringLiteral("End copying file")};
    TUpgradeLists &l = state().lists;
    const QString name = QFileInfo(source).fileName();
    // A target in use is moved aside to free its name. "/w/a.b.dll" gives the pattern
    // "/w/a.b_old%d.dll", the naming that DeleteOldCopies looks for on a later run.
    if (QFileInfo::exists(target) && IsTargetLocked(target)) {
        const QFileInfo t(target);
        const QString suffix = t.suffix().isEmpty() ? QString() : QLatin1Char('.') + t.suffix();
        const QString base = t.absolutePath() + QLatin1Char('/') + t.completeBaseName();
        const QString old = FirstFreeFileName(base + QStringLiteral("_old%d") + suffix);
        // IsTargetLocked is also true when the folder cannot be written. The rename then fails
        // too, and the file is listed as failed without opening the copy window.
        if (!QFile::rename(target, old)) {
            l.Failed << name;
            return false;
        }
    }
    if (ShowCopyWindow(1, 1, source, target)) {
        l.Updated << name;
        return true;
    }
    l.Failed << name;
    return false;
}

// An action reads "program;parameters", and parts after a second ";" are not used. In the
// parameters the item's key between percent signs stands for the target path. Success means exit
// code 0; other outcomes add a line to Failed and return false.
bool runItemAction(const QString &action, const QString &key, const QString &target)
{
    WriteBrokerLog(QStringLiteral("Execution action ") + action);
    TLogEnd end{QStringLiteral("End execution action")};
    const QStringList parts = action.split(QLatin1Char(';'));
    const QString macro = QLatin1Char('%') + key + QLatin1Char('%');
    QString parameters = parts.size() > 1 ? parts[1] : QString();
    // This joined text is for the failure list; the arguments that are really passed are built
    // separately below.
    const QString shownParameters = QString(parameters).replace(macro, target, Qt::CaseInsensitive);
    const QString program = ReplaceWindirMacro(parts[0].trimmed());
    auto fail = [&] {
        state().lists.Failed << QStringLiteral("%1: %2;%3").arg(key, program, shownParameters);
        return false;
    };
    // The macro is still there after the replacement when no Windows folder is known, so the
    // program's path would be meaningless.
    if (program.contains(QStringLiteral("%windir%"), Qt::CaseInsensitive)) {
        WriteBrokerLog(QStringLiteral("No Windows folder is set ([Paths] windir)"));
        return fail();
    }
    // Each parameter stays one argument, the target too.
    QStringList args = QProcess::splitCommand(parameters);
    // Replacing after the split keeps a path with spaces whole: with the key TOOL, "-i %TOOL%"
    // first becomes two arguments, and the second then turns into the full target path.
    for (QString &a : args)
        a.replace(macro, target, Qt::CaseInsensitive);
    try {
        if (RunCommandLine(orvwin::LocalPath(program), args) == 0)
            return true;
    } catch (const std::exception &e) {
        // A program that raises an exception is logged and then counts as failed, so the run goes
        // on with the next item.
        WriteBrokerLog(QString::fromUtf8(e.what()));
    }
    return fail();
}

void askAndStart();

} // namespace upgrade_cpp

TUpgradeLists &UpgradeLists() { return upgrade_cpp::state().lists; }

bool CheckStartFolder()
{
    // The slash in front of UPGRADE limits the test to a folder of exactly that name:
    // "/x/UPGRADE/" is refused, "/x/MYUPGRADE/" is not.
    if (!upgrade_cpp::withSlash(LauncherFolders().WorkFolder).endsWith(QStringLiteral("/UPGRADE/"), Qt::CaseInsensitive))
        return true;
    upgrade_cpp::dialog()->MessageDlgBtns(LauncherTexts()->GetConst(9), mtError, {mbOK}, 0, QString());
    return false;
}

bool ReadClientIni()
{
    TLauncherFolders &f = LauncherFolders();
    // Derives the work folder and the INI path again from the executable, so the steps below work
    // from current values.
    SetLauncherExe(f.ExeFile.isEmpty() ? QCoreApplication::applicationFilePath() : f.ExeFile);
    WriteBrokerLog(QStringLiteral("reading ") + f.ClientIni);
    upgrade_cpp::TLogEnd end{QStringLiteral("end reading varnodex.ini")};
    TIniFile ini(f.ClientIni);
    const QString base = f.WorkFolder + QStringLiteral("BASE");
    // A first start writes an INI with default entries, in which the working and server folders
    // are both BASE in the work folder.
    if (!QFileInfo::exists(f.ClientIni)) {
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Working"), base);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Server"), base);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Local"), QString());
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Private"), f.WorkFolder + QStringLiteral("PRIVATE"));
        ini.WriteString(QStringLiteral("Medical Graphics"), QStringLiteral("Breeze - E.F.R."), QStringLiteral("C:\\BREEZE\\DATA"));
        ini.WriteString(QStringLiteral("VidalCD"), QStringLiteral("Path"), QStringLiteral("C:\\Program Files\\VIDALCD"));
        ini.WriteString(QStringLiteral("VidalCD"), QStringLiteral("Title"), QStringLiteral("TESSAVIDAL"));
        ini.WriteString(QStringLiteral("VidalCD"), QStringLiteral("EXEName"), QStringLiteral("VIDALCD"));
        ini.WriteString(QStringLiteral("VidalCD"), QStringLiteral("DLLName"), QStringLiteral("MVSMPL32"));
    }
    // An empty value counts as a missing one: the upgrade folder needs a
    // server folder.
    QString working = ini.ReadString(QStringLiteral("Database"), QStringLiteral("Working"), QString());
    if (working.isEmpty())
        working = base;
    QString server = ini.ReadString(QStringLiteral("Database"), QStringLiteral("Server"), QString());
    // The fallbacks form a chain: Server, then Working, then BASE in the work folder. With Server
    // empty and Working set to "D:\DB", the server folder is "D:\DB".
    if (server.isEmpty())
        server = working;
    SetServerFolder(server);
    return true;
}

QString GetUpgradeCongfigFileName()
{
    WriteBrokerLog(QStringLiteral("GetUpgradeCongfigFileName"));
    upgrade_cpp::TLogEnd end{QStringLiteral("End GetUpgradeCongfigFileName")};
    const QString upgrade = LauncherFolders().UpgradeFolder;
    upgrade_cpp::TState &st = upgrade_cpp::state();
    // The group is looked up once per process, and an empty result is remembered too, so a
    // repeated run does not search again.
    if (!st.groupChosen) {
        WriteBrokerLog(QStringLiteral("GetUpgradeCongfigFileName"));
        const QString computer = GetLocalComputerName();
        WriteBrokerLog(QStringLiteral("End GetUpgradeCongfigFileName ") + computer);
        st.group = FindUpgradeGroup(FindNoCase(upgrade, QStringLiteral("UpgradeGroups.ini")), computer);
        st.groupChosen = true;
    }
    QStringList candidates;
    if (!st.group.isEmpty())
        candidates << st.group;
    candidates << QStringLiteral("UpgradeFileList.cfg") << QStringLiteral("ExtFileList.cfg");
    // The order is the priority: the group's own file, then the general list, then the extended
    // one. The first that exists as a file wins, and an empty result means there is no
    // configuration.
    for (const QString &c : candidates) {
        const QString name = FindNoCase(upgrade, c);
        if (QFileInfo(name).isFile())
            return name;
    }
    return QString();
}

void DeleteOldCopies(const QString &target)
{
    WriteBrokerLog(QStringLiteral("Deleting old files"));
    const QFileInfo t(target);
    const QString suffix = t.suffix().isEmpty() ? QString() : QLatin1Char('.') + t.suffix();
    // Covers _old1 to _old10. The result of a removal is not checked, so a copy that cannot be
    // deleted yet is tried again on a later run.
    for (int n = 1; n <= 10; ++n) {
        const QString old = t.absolutePath() + QLatin1Char('/') + t.completeBaseName() + QStringLiteral("_old%1").arg(n) + suffix;
        if (QFileInfo::exists(old))
            QFile::remove(old);
    }
    WriteBrokerLog(QStringLiteral("End deleting old files"));
}

void ProcessUpgradeConfig(const QString &fileName)
{
    WriteBrokerLog(QStringLiteral("Processing upgrade config file ") + fileName);
    upgrade_cpp::TLogEnd end{QStringLiteral("End processing upgrade config file")};
    TUpgradeLists &l = upgrade_cpp::state().lists;
    const TUpgradeConfig config = ReadUpgradeConfig(fileName);
    l.Masks << config.Masks;
    // The masks have already been added at this point; a configuration without sections
    // contributes nothing else.
    if (!config.Sections)
        return;
    const QString windir = orvwin::ReadMachineSetting(QStringLiteral("Paths"), QStringLiteral("windir"));
    LauncherFolders().WindowsFolder = windir.isEmpty() ? QString() : upgrade_cpp::withSlash(orvwin::LocalPath(windir));
    const QString upgrade = LauncherFolders().UpgradeFolder;
    for (const TUpgradeItem &item : config.Items) {
        const QString source = FindNoCase(upgrade, item.File);
        if (!QFileInfo(source).isFile())
            continue;
        // A destination leaves neither the work folder nor the Windows
        // folder, also not through a link.
        const bool windows = item.DestPath.startsWith(QStringLiteral("%windir%\\"), Qt::CaseInsensitive);
        // An empty target stands for a refusal: either the item wants the Windows folder and none
        // is set, or the resolved path lies outside the folder it is held to.
        const QString target = windows && LauncherFolders().WindowsFolder.isEmpty()
            ? QString()
            : upgrade_cpp::targetInside(FindNoCase(NormalizeDestPath(item.DestPath), QFileInfo(source).fileName()),
                                        windows ? LauncherFolders().WindowsFolder : LauncherFolders().WorkFolder);
        if (target.isEmpty()) {
            WriteBrokerLog(QStringLiteral("Destination refused: ") + item.Key + QStringLiteral(": ") + item.DestPath);
            l.Failed << QStringLiteral("%1: %2").arg(item.Key, item.DestPath);
            continue;
        }
        // Done before the change test, so that renamed copies from earlier runs are cleared away
        // even when the target is up to date.
        DeleteOldCopies(target);
        if (!FilesDiffer(source, target))
            continue;
        // Actions run in their listed order and stop at the first failure, so a command placed
        // after "copy" does not run on a file that was not copied.
        for (const QString &action : item.Actions) {
            const bool ok = action.compare(QLatin1String("copy"), Qt::CaseInsensitive) == 0
                ? upgrade_cpp::copyItemAction(source, target)
                : upgrade_cpp::runItemAction(action, item.Key, target);
            if (!ok)
                break;
        }
    }
}

// Moves the launcher's file to old_<name>, which frees its name for the new version while this
// process keeps running. QFile::rename does not overwrite, so it counts on RunUpgradeAndStart
// having removed an earlier old_ file.
void SelfRename()
{
    WriteBrokerLog(QStringLiteral("SelfRename"));
    const TLauncherFolders &f = LauncherFolders();
    QFile::rename(f.ExeFile, f.WorkFolder + QStringLiteral("old_") + upgrade_cpp::exeName());
    WriteBrokerLog(QStringLiteral("End SelfRename"));
}

// Returns 0 when nothing had to be copied, 1 when the file was copied and 2 when the destination
// was refused or the copy failed. The last two also enter the name in Updated or Failed.
int TryCopy(int position, const QString &relativeSource, const QString &destSubfolder)
{
    WriteBrokerLog(QStringLiteral("TryCopy ") + relativeSource);
    upgrade_cpp::TLogEnd end{QStringLiteral("End TryCopy")};
    upgrade_cpp::TCursor cursor;
    TUpgradeLists &l = upgrade_cpp::state().lists;
    const QString name = WindowsFileName(relativeSource);
    const QString work = LauncherFolders().WorkFolder;
    // The folder part of the source is dropped: the file lands in destSubfolder under its bare
    // name, and the result must lie inside the work folder.
    const QString target = upgrade_cpp::targetInside(FindNoCase(work, destSubfolder + name), work);
    const QString source = FindNoCase(LauncherFolders().UpgradeFolder, relativeSource);
    if (target.isEmpty()) {
        WriteBrokerLog(QStringLiteral("Destination refused: ") + destSubfolder + name);
        l.Failed << name;
        return 2;
    }
    // Also ends here when the source does not exist, since FilesDiffer is false then.
    if (!FilesDiffer(source, target))
        return 0;
    // Comes after the change test, so the launcher is moved aside just when a different version is
    // waiting.
    if (name.compare(upgrade_cpp::exeName(), Qt::CaseInsensitive) == 0)
        SelfRename();
    if (ShowCopyWindow(position, int(l.Copies.size()), source, target)) {
        l.Updated << name;
        return 1;
    }
    l.Failed << name;
    return 2;
}

namespace upgrade_cpp {

void askAndStart()
{
    TUpgradeLists &l = state().lists;
    TLC *texts = LauncherTexts();
    const bool client = clientPresent();
    QString text;
    if (!l.Updated.isEmpty())
        text = texts->FormatConst(7, int(l.Updated.size()));
    if (!l.Failed.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += texts->GetConst(8) + QStringLiteral("\r\n");
        for (const QString &f : l.Failed)
            text += f + QStringLiteral("\r\n");
    }
    // From here on the text cannot be empty while the client is missing, so that case always leads
    // to a question below.
    if (!client)
        text += QStringLiteral("\r\n") + texts->GetConst(4) + QStringLiteral("\r\n") + texts->GetConst(5);

    // With nothing to report and the client in place no box is shown, and this preset answer
    // starts the client directly.
    int answer = MsgDlgBtnModalResult(mbOK);
    if (!text.isEmpty()) {
        if (l.Failed.isEmpty() && client) {
            WriteBrokerLog(QStringLiteral("MessageDlg Ok ") + text);
            answer = dialog()->MessageDlgBtns(text, mtInformation, {mbOK}, 0, QString());
        } else if (client) {
            WriteBrokerLog(QStringLiteral("MessageDlg Yes/No ") + text);
            // Retry is offered where the client exists but some files failed; Yes starts the
            // client with the files as they are.
            answer = dialog()->MessageDlgBtns(text + QStringLiteral("\r\n") + texts->GetConst(6), mtInformation,
                                              {mbYes, mbNo, mbRetry}, 0, QString());
        } else {
            WriteBrokerLog(QStringLiteral("MessageDlg Yes/No") + text);
            answer = dialog()->MessageDlgBtns(text, mtInformation, {mbYes, mbNo}, 0, QString());
        }
        WriteBrokerLog(QStringLiteral("End MessageDlg ") + text);
    }
    TCursor cursor;
    if (answer == MsgDlgBtnModalResult(mbOK) || answer == MsgDlgBtnModalResult(mbYes)) {
        if (client) {
            state().runsWithoutClient = 0;
            StartProgram(FindNoCase(LauncherFolders().WorkFolder, QStringLiteral("VARNODEX.EXE")));
        } else if (++state().runsWithoutClient < 3) {
            // Without a client, the first and second agreement run the update again; the third
            // raises the count to 3 and is just logged. The limit ends a loop that automatic
            // answers could otherwise keep going.
            RunUpgradeAndStart();
        } else {
            WriteBrokerLog(QStringLiteral("VARNODEX.EXE is still missing after three runs"));
        }
    } else if (answer == MsgDlgBtnModalResult(mbRetry)) {
        RunUpgradeAndStart();
    }
}

} // namespace upgrade_cpp

void RunUpgradeAndStart()
{
    TLauncherFolders &f = LauncherFolders();
    if (f.ExeFile.isEmpty())
        SetLauncherExe(QCoreApplication::applicationFilePath());
    WriteBrokerLog(QStringLiteral("checking old_* file"));
    // This is the file SelfRename leaves behind. It has to go before the copying starts, or the
    // next rename would find its name taken.
    const QString old = f.WorkFolder + QStringLiteral("old_") + upgrade_cpp::exeName();
    if (QFileInfo::exists(old)) {
        WriteBrokerLog(QStringLiteral("deleting old_* file"));
        QFile::remove(old);
    }
    ReadClientIni();

    TUpgradeLists &l = upgrade_cpp::state().lists;
    // Taken before the lists are cleared. TFree puts it back when the run ends, by an exception
    // too, so an outer run finds its own lists again after a nested one.
    const TUpgradeLists outer = l; // a nested run keeps the caller's lists
    l = TUpgradeLists();
    struct TFree {
        TUpgradeLists &lists;
        TUpgradeLists outer;
        ~TFree()
        {
            lists = outer;
            // The copy window has no parent that would delete it, so it is freed here, while the
            // application object still exists.
            FreeCopyWindow();
        }
    } freeAtEnd{l, outer};

    const QString config = GetUpgradeCongfigFileName();
    if (!config.isEmpty() && QFileInfo::exists(config))
        ProcessUpgradeConfig(config);
    // These built-in masks follow those of the configuration. As valueFor takes the first match, a
    // configured "*.LNG=LANG" decides the destination for the built-in "*.LNG=" as well.
    l.Masks << QStringLiteral("varnodex.*=") << QStringLiteral("varnodex_metainfo.*=") << QStringLiteral("Dictionary.*=")
            << QStringLiteral("*.LNG=") << QStringLiteral("VARNODEX_USERS.INI=");
    AddVersionedClientMask(l.Masks);

    WriteBrokerLog(QStringLiteral("CacheService_UpdateAndReInstall"));
    {
        upgrade_cpp::TLogEnd end{QStringLiteral("End CacheService_UpdateAndReInstall")};
        CacheService_UpdateAndReInstall();
    }

    const QString upgrade = f.UpgradeFolder;
    // The launcher itself heads the copy list. An empty value after "=" means the work folder
    // itself, and a name missing from the upgrade folder is left out.
    for (const QString &name : {upgrade_cpp::exeName(), QStringLiteral("MENDWICK.EXE"), QStringLiteral("Faultlens.exe"),
                                QStringLiteral("lang.ini")})
        if (QFileInfo(FindNoCase(upgrade, name)).isFile())
            l.Copies << name + QLatin1Char('=');

    for (const QString &line : QStringList(l.Masks)) {
        QString mask = upgrade_cpp::nameOf(line).trimmed();
        // A line such as "=X" has an empty name; the whole line is then used as the mask.
        if (mask.isEmpty())
            mask = line.trimmed();
        if (mask.isEmpty())
            continue;
        WriteBrokerLog(QStringLiteral("maskForCopy: ") + mask);
        const QString dest = NormalizeSubfolder(upgrade_cpp::valueFor(l.Masks, mask));
        // The folder part of the mask is put back in front of each found name, so that the copy
        // line holds a path relative to the upgrade folder.
        const QString sourceFolder = NormalizeSubfolder(WindowsFolderOf(mask));
        const QStringList found = SearchFiles(mask, true);
        QString foundText;
        for (const QString &n : found)
            foundText += n + QStringLiteral("\r\n");
        WriteBrokerLog(QStringLiteral("foundFileList: ") + foundText);
        for (const QString &n : found)
            if (QFileInfo::exists(FindNoCase(upgrade, sourceFolder + n)))
                l.Copies << sourceFolder + n + QLatin1Char('=') + dest;
    }

    for (int p = 0; p < l.Copies.size(); ++p) {
        const QString line = l.Copies[p];
        // The destination comes from the first line with this name. A file listed twice therefore
        // goes to the same target, and after a successful first copy the second attempt normally
        // finds no difference and returns 0.
        const int r = TryCopy(p + 1, upgrade_cpp::nameOf(line), upgrade_cpp::valueFor(l.Copies, upgrade_cpp::nameOf(line)));
        WriteBrokerLog(Format(QStringLiteral("tryCopy=%d: %s"), r, line));
    }

    // Started after the copy loop, so it meets the updated work folder, and before the user is
    // asked about the client.
    const QString upgradeExe = FindNoCase(upgrade, QStringLiteral("UPGRADE.EXE"));
    if (QFileInfo(upgradeExe).isFile())
        StartProgram(upgradeExe);

    // May run a complete nested update before it returns; the deletion below then takes place once
    // for each run, the inner one first.
    upgrade_cpp::askAndStart();

    WriteBrokerLog(QStringLiteral("DeleteByDeleteFileListCfg"));
    DeleteByDeleteFileListCfg();
    WriteBrokerLog(QStringLiteral("End"));
}

namespace upgrade_cpp {

// Answers button questions with their default button, and writes the message to the log and to
// standard error instead of showing a box.
class TLauncherSilentDialog : public TorvAppDialogDefault
{
public:
    int Show(TAppDialogRequest &r) override
    {
        // Requests of other kinds have no default button to choose, so they go to the base class.
        if (r.Kind != TAppDialogRequest::dkButtons)
            return TorvAppDialogDefault::Show(r);
        const TMsgDlgButtons &Buttons = r.Buttons;
        const int DefaultIndex = r.DefaultIndex;
        // An index outside the button list gives an empty caption in the log rather than an access
        // past the end.
        const QString caption = DefaultIndex >= 0 && DefaultIndex < Buttons.size()
            ? GetMsgDlgButtonCaption(int(Buttons[DefaultIndex]))
            : QString();
        const QString line = QStringLiteral("Dialog: message - %1; defaultButton - %2").arg(r.Msg, caption);
        WriteBrokerLog(line);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return MsgDlgBtnToModalResult(Buttons, DefaultIndex);
    }
};

class TLauncherSilentEvent : public TAppEventEmpty
{
public:
    void ShowError(const std::exception &E) override
    {
        // The library's own exceptions carry their message as a QString; for others what() is read
        // as UTF-8. Both are converted to the local encoding for the terminal.
        const auto *e = dynamic_cast<const Exception *>(&E);
        std::fprintf(stderr, "%s\n", (e ? e->Message() : QString::fromUtf8(E.what())).toLocal8Bit().constData());
    }
};

} // namespace upgrade_cpp

void InstallLauncherSilentDialog()
{
    TOrvAppComponentFactory::Instance().SetMode(AppModeSilent);
    // Errors need a replacement of their own, since main reports an exception through the event
    // object and not through the dialog.
    TOrvAppComponentFactory::Instance().SetAppEvent(std::make_shared<upgrade_cpp::TLauncherSilentEvent>());
    TOrvAppComponentFactory::Instance().SetDialog(std::make_shared<upgrade_cpp::TLauncherSilentDialog>());
}
