#pragma once
// The exchange of shared INI files with the client's cache service: a
// program reads a shared file from the service's image in shared memory when
// there is one, asks the service to load a file it does not hold, and tells
// it when a file has been written.  With no service running, every file is
// read and written on disk and nothing waits.
//
// Objects (Windows names; see orvwin::PosixObjectName for the local names):
//   "Global\" O                  the image of the file of object name O
//   "Global\" O "_evFileBlock"   auto-reset, signalled while the image is free
//   "Global\" O "_evFileExec"    manual-reset, set by the service after a command
//   "Global\TessaronCmdMemory"   the command block
//   "Global\TessaronEvWriteCmd"  auto-reset, signalled while the block is free
//   "Global\TessaronEvReadCmd"   auto-reset, set when a command waits
// Command block: code (1 byte: 1 load, 5 written), N (int32 LE), N bytes of
// the name (Windows-1251).  Image: L (uint32 LE), DOS date (uint32 LE), L bytes.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace IniExchange {

constexpr quint8 CmdLoadFile = 1;
constexpr quint8 CmdFileWritten = 5;
constexpr int BlockWaitMs = 500;
constexpr int ChannelWaitMs = 500;
constexpr int ExecWaitMs = 3000;

extern const char *const CmdMemoryName;
extern const char *const EvWriteCmdName;
extern const char *const EvReadCmdName;

} // namespace IniExchange

// The folder whose files are shared (two backslashes until the program
// environment sets the database folder).
QString GetSharedFilesPrefix();
void SetSharedFilesPrefix(const QString &prefix);

// When true no shared object is touched.  Starts false.
bool IniCacheServiceOff();
void SetIniCacheServiceOff(bool off);

// Whether a file (its upper-cased image name) is exchanged with the service.
bool IniFileTakesPart(const QString &fileName);
// The upper-cased name with every "\" replaced by "_".
QString IniObjectName(const QString &fileName);

struct TSharedIniImage {
    QByteArray Text;
    quint32 FileDate = 0;
};

// The service's image of the file, or nothing (the file is then read from
// disk; when the service holds no image it is asked to load one).  A failure
// while copying raises "Error reading file %s".
std::optional<TSharedIniImage> FetchSharedImage(const QString &fileName);
// Command 1 for the file.
void RequestLoad(const QString &fileName);
// Command 5: the image imageName was written under writtenName.
void NotifyWritten(const QString &imageName, const QString &writtenName);

// Creates or opens the two channel events (done on first use); Done closes
// them.
void InitIniExchange();
void DoneIniExchange();
