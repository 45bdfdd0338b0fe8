#pragma once
// Command-line, file, folder and process routines.  Paths may be Windows
// paths from settings (see orvwin::LocalPath) or local paths.  Copies and
// deletions made here make the INI engine forget the images of the files
// they touch, so that a settings file replaced on disk is read again.

#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/sharemode.h"

#include <QtCore/QStringList>

#include <functional>
#include <memory>

class TStrings;

// ------------------------------------------------------------- command line

// Class methods over the process's parameters 1 .. ParamCount (the program
// name is parameter 0); letter case is ignored in every comparison.
class TParamStrUtil
{
public:
    using TCompare = std::function<bool(const QString &param, const QString &text)>;
    static int ParamCount();
    static QString ParamStr(int index);
    // Replaces the parameters (index 0 is the program); for embedding and
    // tests.  An empty list returns to the process's own arguments.
    static void SetParams(const QStringList &args);

    // The index of the first parameter for which compare(parameter, text)
    // holds (default: equal), -1 when none.
    static int IndexOfParam(const QString &text, const TCompare &compare = TCompare());
    static bool HasParam(const QString &name);
    static bool HasParamWithPrefix(const QString &prefix);
    // The parameter that follows the switch; empty when it is absent or last.
    static QString ParamAfter(const QString &switchName);
};

class TIfThen
{
public:
    // Stores value into var and answers whether it equals test.
    template <typename T>
    static bool Assign(T &var, const T &value, const T &test)
    {
        var = value;
        return value == test;
    }
};

// ------------------------------------------------------------ files, folders

enum TFileAttr {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

bool DirExists(const QString &path);
bool PlainFileExists(const QString &path);
// Adds folder, a delimiter (the folder's own: "\" for a Windows path, else
// "/") and the name of every entry that matches mask and is not a folder,
// skipping names that begin with "."; with recursive (and faDirectory in
// attributes) descends into matching folders with the same mask.
void FindFilesEx(const QString &folder, const QString &mask, TStrings *list, bool recursive, int attributes);
void FindFiles(const QString &folder, const QString &mask, TStrings *list);
// folder must end with a delimiter; adds folder + name of every matching
// file and descends into every matching folder.
void FindFilesRecursive(const QString &folder, const QString &mask, TStrings *list);
int CountFilesRecursive(const QString &folder, const QString &mask);

QString GetTempDir();
QString GetTempPathWithSlash();
// Each of " * / : < > ? | replaced by ch (a backslash stays).
QString ReplaceCharsInSet(const QString &text, QChar ch);
// A file of the temporary folder named after text: the characters above and
// "\\" become "_", and a name of dots only is "_", so the file never lies
// outside the folder.
QString GetTempFileNameFor(const QString &text);
QString GetTempFileNameWithExt(const QString &ext = QString());
// format applied to N = 1, 2, ... until test of the result is false.
QString FirstFreeNumberedName(const QString &format, const std::function<bool(const QString &)> &test);
QString FirstFreeFileName(const QString &format);
QString FirstFreeFileNameIn(const QString &folder, const QString &format);

// fmOpenWriteDenyAll: for writing, denying every other access, the content
// kept.
enum TFileOpenMode { fmOpenReadDenyWrite, fmCreateExclusive, fmOpenWriteDenyAll };
// Opens a file with its share mode; each failure waits waitMs and tries
// again; the failure after the retries raises EFileStreamError.
std::unique_ptr<orvwin::TShareFile> OpenFileStreamWithRetry(const QString &name, TFileOpenMode mode, int waitMs,
                                                            int retries);

// Copies, replacing target only once the copy is whole; raises EOSError on
// failure.  The INI engine forgets target.
void CopyFileOrRaise(const QString &source, const QString &target);
enum TFolderAction { faCopy = 0, faMove = 1, faDelete = 2 };
int ProcessFolderFiles(const QString &source, const QString &target, const QString &ext, bool recursive,
                       TFolderAction action);
void CopyFolderMasked(const QString &source, const QString &target, const QString &ext);
void CopyFolder(const QString &source, const QString &target);
void CopyFileOrFolder(const QString &source, const QString &target);
bool DeleteFolderTreeEx(const QString &folder, bool clearReadOnly, bool removeFolder);
void DeleteFolderOrRaise(const QString &folder);
void DeleteFileOrFolder(const QString &name);
void DeleteFolderTree(const QString &folder);
// Creates the folder with its parents; false when it cannot.
bool ForceDirectories(const QString &folder);
// The path as the system follows it: its longest leading part that exists,
// with every link resolved (realpath), and the rest appended as written.
// Empty when path is not absolute or holds a NUL, when the rest holds "." or "..", or when
// the first part of the rest exists but cannot be resolved (a dangling link).
QString ResolvedPath(const QString &path);
// ResolvedPath of path when that lies inside the resolved folder (or is the
// folder itself); empty otherwise, also when folder does not exist.  Paths
// that the programs write or delete in go through this test (the launcher's work
// folder, the setup steps' database folder), so that a link planted there
// cannot lead a copy, a write or a delete out of it.
QString ResolveInside(const QString &path, const QString &folder);

// Registered class identifiers live in the machine-wide settings, section
// [ProgIDs].
bool IsProgIDRegistered(const QString &progId);

// ---------------------------------------------------------------- processes

// Receives the output lines of RunCommandLine.
class IOrvCommandLineSink
{
public:
    virtual ~IOrvCommandLineSink() = default;
    virtual void Line(const QString &line) = 0;
};

// Starts program with its arguments (never through a shell) in folder (the
// current folder when empty) and waits for it, processing events.  Without
// a sink the process shares the caller's output; with one, standard output
// is read in steps of at most 200 ms, decoded from the locale's encoding and
// passed line by line (CR LF or LF ends a line; a last line without one is
// passed at the end).  The process inherits the caller's environment, with
// the "NAME=value" entries of environment added or replacing theirs.  The
// exit code; a failing start raises EOSError.
int RunCommandLine(const QString &program, const QStringList &arguments, IOrvCommandLineSink *sink = nullptr,
                   const QString &folder = QString(), const QStringList &environment = {});

bool IsVistaOrLater();
// A new GUID as its 32 hexadecimal digits (uppercase).
QString NewGuidHex32();

template <typename T>
void FreeObjectAndNil(T *&obj)
{
    T *o = obj;
    obj = nullptr;
    delete o;
}
