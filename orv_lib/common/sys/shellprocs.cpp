/*
 * Serves command-line parameters, searches, copies, moves and deletes files, resolves paths and
 * runs child processes. Paths given by callers mostly pass through local() before they reach Qt or
 * the system, while results and messages tend to keep the caller's own spelling. Folder walks
 * share entries() for the listing and matches() for the mask, and the copy, move and delete
 * routines call IniFileForget for the files they touch. The one piece of lasting state is the
 * parameter override, which SetParams writes and params() reads. Failures come back as false or an
 * empty string in some routines and as exceptions in others, so check which kind a routine is
 * before calling it.
 */
#include "orv_lib/common/sys/shellprocs.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <QtCore/QUuid>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace shellprocs_cpp {

// Holds the list stored by SetParams. It lives as long as the process and has no lock around it;
// an empty list means that no override is in force.
QStringList &overrideParams()
{
    static QStringList p;
    return p;
}

QStringList params()
{
    // Tested on every call, so a SetParams takes effect at once, even for a search that starts
    // right after it.
    if (!overrideParams().isEmpty())
        return overrideParams();
    return QCoreApplication::arguments();
}

QString local(const QString &path) { return orvwin::LocalPath(path); }

// The delimiter a folder name uses: "\" for a Windows path, else "/".
QChar delimiterOf(const QString &folder)
{
    return folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

QString join(const QString &folder, const QString &name)
{
    // Without this an empty folder would turn "a.txt" into "/a.txt", a file of the root folder.
    if (folder.isEmpty())
        return name;
    const QChar d = delimiterOf(folder);
    // Either delimiter at the end is accepted, so "C:\a/" gets no second one.
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + d + name;
}

// Windows wildcard matching, ignoring letter case; "*.*" matches every name.
bool matches(const QString &mask, const QString &name)
{
    if (mask.isEmpty() || mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    // The unanchored conversion yields a pattern that may match just a part of the name, so the
    // length test below is what makes the mask cover the whole of it.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    // For "*.txt" and "a.txt.bak" the match is "a.txt", 5 characters of 9, and the name is
    // refused.
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == name.size();
}

// The list is complete before a caller starts its loop, so callers may delete or move entries
// while going through it. Hidden and System bring in dot names and links whose target is gone; a
// deletion that missed these could not remove the folder afterwards.
QFileInfoList entries(const QString &folder)
{
    return QDir(local(folder)).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name);
}

[[noreturn]] void raiseErrno(int code, const QString &prefix = QString())
{
    const QString text = QString::fromLocal8Bit(std::strerror(code));
    throw EOSError(prefix.isEmpty() ? text : prefix + text, code);
}

// Both list and count may be null. The mask is tested before the folder test, so it limits the
// descent too: "*.txt" enters a folder named "old.txt" but not one named "old".
void findFiles(const QString &folder, const QString &mask, TStrings *list, bool recursive, int attributes,
               int *count)
{
    for (const QFileInfo &fi : entries(folder)) {
        const QString name = fi.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (!matches(mask, name))
            continue;
        if (fi.isDir()) {
            // The only attribute looked at is faDirectory; the other bits do not filter the
            // result.
            if (recursive && (attributes & faDirectory))
                findFiles(join(folder, name), mask, list, recursive, attributes, count);
            continue;
        }
        if (list)
            list->Add(join(folder, name));
        if (count)
            ++*count;
    }
}

// Unlike findFiles, this takes names that begin with "." as well and puts names together by plain
// concatenation, which is why folder has to end with a delimiter.
void findRecursive(const QString &folder, const QString &mask, TStrings *list, int *count)
{
    for (const QFileInfo &fi : entries(folder)) {
        const QString name = fi.fileName();
        if (!matches(mask, name))
            continue;
        if (fi.isDir()) {
            // The delimiter is added again to keep that precondition for the next level: "C:\a\"
            // and "b" give "C:\a\b\".
            findRecursive(folder + name + delimiterOf(folder), mask, list, count);
            continue;
        }
        if (list)
            list->Add(folder + name);
        if (count)
            ++*count;
    }
}

// Deletes the tree; false once a deletion failed (later ones are not tried).
bool deleteTree(const QString &folder, bool clearReadOnly, bool removeFolder)
{
    for (const QFileInfo &fi : entries(folder)) {
        const QString name = join(folder, fi.fileName());
        // A link to a folder is removed as a link further down. Descending into it would delete
        // the files of the folder it points to, outside this tree.
        if (fi.isDir() && !fi.isSymLink()) {
            // removeFolder is handed down unchanged, so with false the files go but the whole
            // structure of subfolders stays.
            if (!deleteTree(name, clearReadOnly, removeFolder))
                return false;
            continue;
        }
        // The file is forgotten under the caller's spelling and under its absolute local path,
        // since it may have been opened by either.
        IniFileForget(name);
        IniFileForget(fi.absoluteFilePath());
        // Setting permissions follows a link, so links are left out to keep the mode of their
        // target as it was.
        if (clearReadOnly && !fi.isSymLink())
            QFile::setPermissions(fi.absoluteFilePath(), fi.permissions() | QFile::WriteOwner);
        if (!QFile::remove(fi.absoluteFilePath()))
            return false;
    }
    // rmdir removes only an empty folder, so this has to come after the loop.
    if (removeFolder && !QDir().rmdir(local(folder)))
        return false;
    return true;
}

// Gives the absolute path with links, "." and ".." resolved, or an empty string when any part is
// missing or cannot be followed. The buffer has PATH_MAX bytes because realpath requires that
// size.
QString realPath(const QString &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return QString();
    return QFile::decodeName(buffer);
}

} // namespace shellprocs_cpp

// ------------------------------------------------------------- TParamStrUtil

int TParamStrUtil::ParamCount() { return int(shellprocs_cpp::params().size()) - 1; }

QString TParamStrUtil::ParamStr(int index)
{
    // Works on one copy of the list, so the range test and the access see the same parameters. An
    // index out of range gives an empty string, not an error.
    const QStringList p = shellprocs_cpp::params();
    return index >= 0 && index < p.size() ? p[index] : QString();
}

void TParamStrUtil::SetParams(const QStringList &args) { shellprocs_cpp::overrideParams() = args; }

int TParamStrUtil::IndexOfParam(const QString &text, const TCompare &compare)
{
    // Starts at 1 so that the program name never counts as a hit.
    for (int i = 1; i <= ParamCount(); ++i) {
        const QString p = ParamStr(i);
        const bool hit = compare ? compare(p, text) : AnsiSameText(p, text);
        if (hit)
            return i;
    }
    return -1;
}

bool TParamStrUtil::HasParam(const QString &name) { return IndexOfParam(name) >= 0; }

bool TParamStrUtil::HasParamWithPrefix(const QString &prefix)
{
    // The comparison gets the parameter first and the searched text second. For the prefix "/log:"
    // the parameter "/LOG:a.txt" is cut to "/LOG:" and matches; a parameter shorter than the
    // prefix cannot match.
    return IndexOfParam(prefix, [](const QString &p, const QString &t) { return AnsiSameText(p.left(t.size()), t); }) >= 0;
}

QString TParamStrUtil::ParamAfter(const QString &switchName)
{
    const int i = IndexOfParam(switchName);
    // The last parameter has index ParamCount, so a switch found there has no follower. With "/a
    // x", "/a" is at 1 of 2 and gives "x", while "x" itself gives an empty string.
    if (i < 0 || i >= ParamCount())
        return QString();
    return ParamStr(i + 1);
}

// ------------------------------------------------------------ files, folders

bool DirExists(const QString &path) { return QFileInfo(shellprocs_cpp::local(path)).isDir(); }

bool PlainFileExists(const QString &path)
{
    // exists() follows links, so a link without a target counts as absent. Whatever else exists
    // and is not a folder counts as a file.
    QFileInfo fi(shellprocs_cpp::local(path));
    return fi.exists() && !fi.isDir();
}

void FindFilesEx(const QString &folder, const QString &mask, TStrings *list, bool recursive, int attributes)
{
    shellprocs_cpp::findFiles(folder, mask, list, recursive, attributes, nullptr);
}

void FindFiles(const QString &folder, const QString &mask, TStrings *list)
{
    // With recursive false the attributes have no effect; the result is the matching files of this
    // one folder.
    FindFilesEx(folder, mask, list, false, faReadOnly | faHidden | faSysFile | faDirectory | faArchive);
}

void FindFilesRecursive(const QString &folder, const QString &mask, TStrings *list)
{
    shellprocs_cpp::findRecursive(folder, mask, list, nullptr);
}

int CountFilesRecursive(const QString &folder, const QString &mask)
{
    int n = 0;
    shellprocs_cpp::findRecursive(folder, mask, nullptr, &n);
    return n;
}

QString GetTempDir() { return IncludeTrailingPathDelimiter(QDir::tempPath()); }
QString GetTempPathWithSlash() { return GetTempDir(); }

QString ReplaceCharsInSet(const QString &text, QChar ch)
{
    static const QString set = QStringLiteral("\"*/:<>?|");
    QString r = text;
    for (QChar &c : r)
        if (set.contains(c))
            c = ch;
    return r;
}

QString GetTempFileNameFor(const QString &text)
{
    QString name = ReplaceCharsInSet(text, QLatin1Char('_'));
    // ReplaceCharsInSet leaves the backslash alone, so it is replaced separately here.
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // A name such as ".." has as many dots as characters and would lead to the parent of the
    // temporary folder.
    if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size())
        name = QStringLiteral("_");
    return GetTempDir() + name;
}

QString GetTempFileNameWithExt(const QString &ext)
{
    QTemporaryFile tmp(GetTempDir() + QStringLiteral("XXXXXX.tmp"));
    // The file has to outlive tmp: its existence reserves the unique name, and the caller is
    // responsible for deleting it.
    tmp.setAutoRemove(false);
    if (!tmp.open())
        throw EOSError(Format(QStringLiteral("Cannot create a temporary file. %s"), tmp.errorString()));
    const QString name = tmp.fileName();
    tmp.close();
    if (ext.isEmpty())
        return name;
    // ext may come with or without its dot: "log" and ".log" both give a name ending in ".log".
    const QString target = ChangeFileExt(name, ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext);
    QFile::rename(name, target); // a failure is ignored
    return target;
}

QString FirstFreeNumberedName(const QString &format, const std::function<bool(const QString &)> &test)
{
    // There is no upper limit, so test must become false for some number, and format must contain
    // the number or each round tests the same name. If "a1.txt" and "a2.txt" are taken, "a%d.txt"
    // gives "a3.txt".
    for (int n = 1;; ++n) {
        const QString name = FormatArgs(format, {n});
        if (!test(name))
            return name;
    }
}

QString FirstFreeFileName(const QString &format)
{
    return FirstFreeNumberedName(format, [](const QString &n) { return QFileInfo::exists(shellprocs_cpp::local(n)); });
}

QString FirstFreeFileNameIn(const QString &folder, const QString &format)
{
    return FirstFreeFileName(IncludeTrailingPathDelimiter(folder) + format);
}

std::unique_ptr<orvwin::TShareFile> OpenFileStreamWithRetry(const QString &name, TFileOpenMode mode, int waitMs,
                                                            int retries)
{
    // Ownership passes to the caller on success; when the exception is thrown the object is freed
    // on the way out.
    auto f = std::make_unique<orvwin::TShareFile>();
    for (int attempt = 0;; ++attempt) {
        const orvwin::TOpenResult r = mode == fmCreateExclusive ? f->CreateExclusive(name)
            : mode == fmOpenWriteDenyAll                          ? f->OpenWriteDenyAll(name)
                                                                  : f->OpenReadDenyWrite(name);
        if (r == orvwin::TOpenResult::Ok)
            return f;
        // retries counts the attempts after the first. With retries 3 and waitMs 100 there are
        // four attempts and 300 ms of waiting, during which the calling thread is blocked; 0
        // retries means a single attempt.
        if (attempt >= retries) {
            const QString text = r == orvwin::TOpenResult::Locked
                ? QStringLiteral("The process cannot access the file because it is being used by another process")
                : f->LastErrorText();
            throw EFileStreamError(Format(mode != fmOpenReadDenyWrite ? QStringLiteral("Cannot create file \"%s\". %s")
                                                                    : QStringLiteral("Cannot open file \"%s\". %s"),
                                          name, text));
        }
        QThread::msleep(waitMs);
    }
}

void CopyFileOrRaise(const QString &source, const QString &target)
{
    const QString src = shellprocs_cpp::local(source);
    const QString dst = shellprocs_cpp::local(target);
    // Throws in every case, so the code after a call to it can rely on the step having succeeded.
    auto fail = [&](int code, const QString &text) {
        const QString msg = QStringLiteral("The copy functions cannot be used.\r'%1',\r'%2'\r").arg(source, target)
            + Format(QStringLiteral("Win32 Error.  Code: %d.\n%s"), code,
                     code == 0 ? QStringLiteral("A Win32 API function failed") : text);
        throw EOSError(msg, code);
    };
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        fail(ENOENT, in.errorString());
    // The data goes to a temporary file that replaces the target at commit. An exception before
    // that discards it and leaves an existing target as it was.
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly))
        fail(EACCES, out.errorString());
    while (!in.atEnd()) {
        // Reads at most 1 MiB (1 << 20 bytes) at a time, so memory use does not grow with the
        // file; 2.5 MiB take three steps.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            fail(EIO, in.errorString());
        if (out.write(chunk) != chunk.size())
            fail(EIO, out.errorString());
    }
    if (!out.commit())
        fail(EIO, out.errorString());
    // Done after commit, because only then does dst name the new file. The copy takes over the
    // source's permissions, so a read-only source gives a read-only copy; a failure here is
    // ignored.
    QFile::setPermissions(dst, in.permissions());
    IniFileForget(target);
    IniFileForget(dst);
}

// Returns the number of matching entries handled, folders included: one matching subfolder with
// two matching files gives 3. An exception stops the run midway, and what was done up to then
// stays done.
int ProcessFolderFiles(const QString &source, const QString &target, const QString &ext, bool recursive,
                       TFolderAction action)
{
    // The target is created for every action, faDelete included, so a usable target name is needed
    // there as well.
    if (!ForceDirectories(target))
        throw EOSError(Format(QStringLiteral("Cannot create folder %s"), target));
    // ext comes without a dot. "*" gives "*.*", which matches() accepts for every name, also one
    // without an extension.
    const QString mask = QStringLiteral("*.") + ext;
    int count = 0;
    for (const QFileInfo &fi : shellprocs_cpp::entries(source)) {
        const QString name = fi.fileName();
        // Folders have to match too: with ext "txt" a subfolder "data" is passed over together
        // with its content.
        if (!shellprocs_cpp::matches(mask, name))
            continue;
        const QString src = shellprocs_cpp::join(source, name);
        const QString dst = shellprocs_cpp::join(target, name);
        if (fi.isDir()) {
            if (!recursive)
                continue;
            ++count;
            count += ProcessFolderFiles(src, dst, ext, recursive, action);
            // A source folder goes only once it is empty: files that did not
            // match stay where they are.
            if (action != faCopy)
                QDir().rmdir(fi.absoluteFilePath());
            continue;
        }
        ++count;
        switch (action) {
        case faCopy:
            CopyFileOrRaise(src, dst);
            break;
        case faMove:
            // QFile::rename does not overwrite, so a file that already exists in the target ends
            // the run with an exception.
            if (!QFile::rename(fi.absoluteFilePath(), shellprocs_cpp::local(dst)))
                throw EOSError(Format(QStringLiteral("Cannot move file %s to %s"), src, dst));
            IniFileForget(src);
            IniFileForget(dst);
            break;
        case faDelete:
            DeleteFileOrFolder(src);
            break;
        }
    }
    return count;
}

void CopyFolderMasked(const QString &source, const QString &target, const QString &ext)
{
    ProcessFolderFiles(source, target, ext, false, faCopy);
}

// Takes the files directly in source; subfolders are left out because CopyFolderMasked does not
// recurse.
void CopyFolder(const QString &source, const QString &target) { CopyFolderMasked(source, target, QStringLiteral("*")); }

void CopyFileOrFolder(const QString &source, const QString &target)
{
    const QString dst = shellprocs_cpp::local(target);
    // Creates the parent of the target, "/a/b" for "/a/b/c.txt". The result is not checked here;
    // for a file, the copy then fails on opening its target and raises.
    ForceDirectories(QFileInfo(dst).path());
    if (PlainFileExists(source))
        CopyFileOrRaise(source, target);
    else
        CopyFolder(source, target);
}

bool DeleteFolderTreeEx(const QString &folder, bool clearReadOnly, bool removeFolder)
{
    return shellprocs_cpp::deleteTree(folder, clearReadOnly, removeFolder);
}

void DeleteFolderOrRaise(const QString &folder)
{
    // The result is not used, because the second DirExists decides: a folder that was absent from
    // the start is no error, and one still present raises.
    if (DirExists(folder))
        DeleteFolderTreeEx(folder, true, true);
    if (DirExists(folder))
        throw Exception(QStringLiteral("Cannot to remove directory ") + folder);
}

void DeleteFileOrFolder(const QString &name)
{
    if (PlainFileExists(name)) {
        const QByteArray path = QFile::encodeName(shellprocs_cpp::local(name));
        // Comes before the removal so that nothing runs between remove() and the reading of errno.
        IniFileForget(name);
        if (::remove(path.constData()) != 0)
            shellprocs_cpp::raiseErrno(errno);
        return;
    }
    DeleteFolderOrRaise(name);
}

// Deletes as much as it can: unlike deleteTree it goes on after a failure, does not change
// permissions and reports nothing. A folder that still holds something stays, since rmdir refuses
// it.
void DeleteFolderTree(const QString &folder)
{
    for (const QFileInfo &fi : shellprocs_cpp::entries(folder)) {
        const QString name = shellprocs_cpp::join(folder, fi.fileName());
        if (fi.isDir() && !fi.isSymLink()) {
            DeleteFolderTree(name);
        } else {
            IniFileForget(name);
            QFile::remove(fi.absoluteFilePath());
        }
    }
    QDir().rmdir(shellprocs_cpp::local(folder));
}

bool ForceDirectories(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = shellprocs_cpp::local(folder);
    return QFileInfo(path).isDir() || QDir().mkpath(path);
}

QString ResolvedPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Tries the full path first and drops one part per round. If "/a/link" leads to "/data" and
    // "new" does not exist, "/a/link/new/x" fails with 4 and 3 parts and resolves with 2; the rest
    // "new/x" then gives "/data/new/x".
    for (qsizetype n = parts.size(); n >= 0; --n) {
        const QString head = QLatin1Char('/') + parts.mid(0, n).join(QLatin1Char('/'));
        const QString real = shellprocs_cpp::realPath(head);
        if (real.isEmpty())
            continue;
        const QStringList rest = parts.mid(n);
        // A ".." behind a part that does not exist cannot be resolved, and appended as text it
        // could lead out of the folder that ResolveInside compares with.
        for (const QString &p : rest)
            if (p == QLatin1String(".") || p == QLatin1String(".."))
                return QString();
        struct stat st;
        // lstat does not follow links, so it succeeds for an entry that is there although realpath
        // could not resolve it. Where such an entry leads is unknown, so no path is given.
        if (!rest.isEmpty() && ::lstat(QFile::encodeName(head + QLatin1Char('/') + rest[0]).constData(), &st) == 0)
            return QString();
        QString r = real;
        for (const QString &p : rest) {
            // When only the root resolved, r is already "/" and a second slash would give "//new".
            if (!r.endsWith(QLatin1Char('/')))
                r += QLatin1Char('/');
            r += p;
        }
        return r;
    }
    return QString();
}

QString ResolveInside(const QString &path, const QString &folder)
{
    // Both sides have to be resolved before they are compared; if folder itself is reached through
    // a link, the unresolved text would not match.
    const QString base = shellprocs_cpp::realPath(folder);
    const QString r = ResolvedPath(path);
    if (base.isEmpty() || r.isEmpty())
        return QString();
    // The slash after base keeps "/data/work2" from counting as inside "/data/work". A base of "/"
    // has its slash already.
    if (r == base || r.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')))
        return r;
    return QString();
}

bool IsProgIDRegistered(const QString &progId)
{
    // An entry with an empty value counts as not registered.
    return !orvwin::ReadMachineSetting(QStringLiteral("ProgIDs"), progId).isEmpty();
}

// ---------------------------------------------------------------- processes

int RunCommandLine(const QString &program, const QStringList &arguments, IOrvCommandLineSink *sink,
                   const QString &folder, const QStringList &environment)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : environment) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            // Entries without "=" or with an empty name are skipped. The first "=" divides, so
            // "A=b=c" sets A to "b=c".
            if (eq > 0)
                env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
    }
    if (!folder.isEmpty())
        p.setWorkingDirectory(shellprocs_cpp::local(folder));
    // A sink receives standard output only; error output goes to the caller's own stream in both
    // cases.
    p.setProcessChannelMode(sink ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    p.start();
    // -1 waits without a time limit, so false means that the start failed.
    if (!p.waitForStarted(-1))
        throw EOSError(Format(QStringLiteral("Cannot run %s: %s"), program, p.errorString()), int(p.error()));
    // Declared outside drain because it keeps state: a multi-byte character split between two
    // reads is completed by the next one.
    QStringDecoder decode(QStringConverter::System);
    QString pending;
    auto drain = [&](bool last) {
        if (!sink)
            return;
        pending += decode(p.readAllStandardOutput());
        qsizetype nl;
        // "ab\r\ncd" passes "ab" and keeps "cd" in pending until its line end arrives or the
        // process has finished.
        while ((nl = pending.indexOf(QLatin1Char('\n'))) >= 0) {
            QString line = pending.left(nl);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            pending.remove(0, nl + 1);
            sink->Line(line);
        }
        if (last && !pending.isEmpty()) {
            sink->Line(pending);
            pending.clear();
        }
    };
    while (p.state() != QProcess::NotRunning) {
        // Each wait ends after 200 ms at the latest, so events are still processed while the
        // process is silent. Handlers run by processEvents can therefore be entered before this
        // function returns.
        if (sink)
            p.waitForReadyRead(200);
        else
            p.waitForFinished(200);
        drain(false);
        QCoreApplication::processEvents();
    }
    // Output that arrived just before the exit may still be unread when the loop ends; this picks
    // it up along with an unfinished last line.
    drain(true);
    // A process that crashed has no exit code of its own; it must not read
    // as a success.
    return p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
}

bool IsVistaOrLater() { return true; }

// Id128 writes the digits without braces and hyphens, which leaves exactly 32 characters.
QString NewGuidHex32() { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); }
