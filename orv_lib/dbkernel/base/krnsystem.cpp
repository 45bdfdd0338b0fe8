/*
 * Gives the kernel its contact with the system around it: server time, files, external commands,
 * network drives and the keyboard. Server time and key state come from replaceable functions,
 * which a program installs through the setters and which are kept in function-local statics. Until
 * they are installed, time falls back to the local clock and keys read as not pressed. The time
 * functions build on each other, from the raw value to whole seconds to the day.
 */
#include "orv_lib/dbkernel/base/krnsystem.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <sys/vfs.h>

#include <cmath>

namespace krnsystem_cpp {

// The static is created at the first call, so the setter also works during the static
// initialization of other units. The reference returned lets the setter assign to it; nothing
// guards that assignment against concurrent readers.
TServerNowFunc &serverNow()
{
    static TServerNowFunc f;
    return f;
}

TKeyDownQuery &keyDown()
{
    static TKeyDownQuery f;
    return f;
}

class LineSink : public IOrvCommandLineSink
{
public:
    // Borrows the list without owning it, so the list must outlive the sink.
    explicit LineSink(TStrings *out) : out_(out) {}
    void Line(const QString &line) override { out_->Add(line); }

private:
    TStrings *out_;
};

// name is base, or base followed by "." and any extension (ignoring case).
bool hasBaseName(const QString &name, const QString &base)
{
    if (name.compare(base, Qt::CaseInsensitive) == 0)
        return true;
    // The dot check keeps longer names out: for base "report", "report.tar.gz" matches but
    // "report2.txt" does not. The size check comes first because at() needs a valid position.
    return name.size() > base.size() && name.at(base.size()) == QLatin1Char('.') &&
           name.left(base.size()).compare(base, Qt::CaseInsensitive) == 0;
}

} // namespace krnsystem_cpp

// ----------------------------------------------------------- server time

void SetServerNowFunc(const TServerNowFunc &fn) { krnsystem_cpp::serverNow() = fn; }

// A missing access raises even when no function is installed and the local clock would have
// answered, so the mistake shows up in either setup.
TDateTime KrnGetServerDateTime(TDBAccess *access)
{
    if (!access)
        throw EDBKernelError(QStringLiteral("KrnGetServerDateTime: Not Assigned DBAccess."));
    const TServerNowFunc &fn = krnsystem_cpp::serverNow();
    return fn ? fn(access) : Now();
}

TDateTime KrnServerNow(TDBAccess *access) { return DateTimeWithoutMilliseconds(KrnGetServerDateTime(access)); }

// Whole days are the integer part of a TDateTime: 45000.75, which is 18:00, becomes 45000.
TDateTime KrnServerToday(TDBAccess *access) { return std::floor(KrnServerNow(access)); }

// ------------------------------------------------- files and processes

QString KrnIncludeTrailingBackslash(const QString &path)
{
    return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

void KrnCopyFile(const QString &source, const QString &target) { CopyFileOrRaise(source, target); }

void KrnCopyFolder(const QString &source, const QString &target) { CopyFolder(source, target); }

int DeleteFilesByBaseName(const QString &fileName)
{
    const QString local = orvwin::LocalPath(fileName);
    const QFileInfo fi(local);
    // A name such as ".cfg" has no base name before its dot; the whole file name then serves, as
    // an empty base would match other dot files.
    const QString base = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
    QDir dir = fi.dir();
    int found = 0;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!krnsystem_cpp::hasBaseName(f.fileName(), base))
            continue;
        // Counts matches, whether or not the removal then succeeds.
        ++found;
        TIFileCash::DeleteFile(f.filePath());
        QFile::remove(f.filePath());
    }
    return found;
}

int CopyFilesByBaseName(const QString &sourceFolder, const QString &targetFolder, const QString &baseName,
                        const QString &exceptExtension, const QString &newBaseName)
{
    const QString src = IncludeTrailingPathDelimiter(sourceFolder);
    const QString dst = IncludeTrailingPathDelimiter(targetFolder);
    QDir dir(orvwin::LocalPath(src));
    int copied = 0;
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!krnsystem_cpp::hasBaseName(f.fileName(), baseName))
            continue;
        // The extension is everything after the base name, its dot included.
        const QString ext = f.fileName().mid(baseName.size());
        // Compared with its dot and case-sensitively, unlike the base name: ".bak" does not
        // exclude ".BAK". An empty exceptExtension excludes the file that has no extension.
        if (ext == exceptExtension)
            continue;
        // With base "form" and new base "copy", "Form.tar.gz" becomes "copy.tar.gz". An exception
        // here ends the loop and leaves the earlier copies in place.
        KrnCopyFile(f.filePath(), orvwin::LocalPath(dst + newBaseName + ext));
        ++copied;
    }
    return copied;
}

int KrnRunCommand(const QString &commandLine, TStrings *output, const QString &folder)
{
    return KrnRunCommand(commandLine, output, folder, {});
}

int KrnRunCommand(const QString &commandLine, TStrings *output, const QString &folder, const QStringList &environment)
{
    // Double quotes hold words together: "my tool" -x gives the program my tool and one argument.
    // A blank command line yields no parts and raises.
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        throw EOSError(QStringLiteral("Empty command line"));
    const QString program = parts.takeFirst();
    if (output) {
        // The sink lives on the stack and is valid only until RunCommandLine returns.
        krnsystem_cpp::LineSink sink(output);
        return RunCommandLine(program, parts, &sink, folder, environment);
    }
    return RunCommandLine(program, parts, nullptr, folder, environment);
}

bool IsNetworkPath(const QString &fileName)
{
    if (fileName.startsWith(QStringLiteral("\\\\")) || fileName.startsWith(QStringLiteral("//")))
        return true;
    // The drive's folder (or the file's own folder for a local name).
    QString root = fileName;
    if (fileName.size() >= 2 && fileName.at(1) == QLatin1Char(':'))
        root = fileName.left(2) + QLatin1Char('\\');
    QString local = orvwin::LocalPath(root);
    // statfs needs an existing path, so this climbs to the nearest existing parent. It stops with
    // an empty text once a path is its own parent, and the answer is then false.
    while (!local.isEmpty() && !QFileInfo::exists(local))
        local = QFileInfo(local).path() == local ? QString() : QFileInfo(local).path();
    if (local.isEmpty())
        return false;
    struct statfs st;
    // A failed query counts as local.
    if (statfs(QFile::encodeName(local).constData(), &st) != 0)
        return false;
    // NFS, SMB, CIFS, SMB2, AFS, Coda, NCP, 9P, FUSE network mounts.
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0x6969UL:
    case 0x517BUL:
    case 0xFF534D42UL:
    case 0xFE534D42UL:
    case 0x5346414FUL:
    case 0x73757245UL:
    case 0x564CUL:
    case 0x01021997UL:
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------- key state

void SetKeyDownQuery(const TKeyDownQuery &fn) { krnsystem_cpp::keyDown() = fn; }

bool IsKeyDown(int virtualKey)
{
    const TKeyDownQuery &fn = krnsystem_cpp::keyDown();
    // The first test matters: calling an empty std::function would throw.
    return fn && fn(virtualKey);
}
