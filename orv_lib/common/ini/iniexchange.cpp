/*
 * Connects a program to the cache service through named shared memory and named events. Reading
 * copies the service's image while its block event is held; if there is no image, a load command
 * is sent and the caller falls back to the disk. Both commands go through one sender, which takes
 * the command block, fills it and signals the service. The prefix, the off switch and the two
 * channel events live in one process-wide state, and IniFileTakesPart guards each exchange.
 */
#include "orv_lib/common/ini/iniexchange.h"

#include "orv_lib/common/lists/lists.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/namedobjects.h"

#include <cstring>
#include <memory>

namespace IniExchange {
const char *const CmdMemoryName = "Global\\TessaronCmdMemory";
const char *const EvWriteCmdName = "Global\\TessaronEvWriteCmd";
const char *const EvReadCmdName = "Global\\TessaronEvReadCmd";
} // namespace IniExchange

namespace iniexchange_cpp {

struct State {
    QString prefix = QStringLiteral("\\\\");
    bool serviceOff = false;
    std::unique_ptr<orvwin::TNamedEvent> evWriteCmd;
    std::unique_ptr<orvwin::TNamedEvent> evReadCmd;
};

State &state()
{
    static State s;
    return s;
}

const TQStringList &exclusions()
{
    // Allocated once and not freed, so the list can still be used while other statics are being
    // destroyed.
    static TQStringList *list = [] {
        auto *l = new TQStringList();
        l->SetSorted(true);
        l->Add(QStringLiteral("Varnodex.ver"));
        return l;
    }();
    return *list;
}

QString global(const QString &name) { return QStringLiteral("Global\\") + name; }

quint32 readU32(const unsigned char *p)
{
    // Put together byte by byte, which needs neither alignment nor a little-endian host: the bytes
    // 0C 01 00 00 give 268.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void writeU32(unsigned char *p, quint32 v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void sendCommand(quint8 code, const QString &name, const QString &execObjectName)
{
    using namespace IniExchange;
    orvwin::TSharedMemory block;
    if (!block.Open(QString::fromLatin1(CmdMemoryName), true))
        return; // the service is not running
    unsigned char *p = block.Map();
    if (!p)
        return;
    // Reached only after the command block has opened, so a program without a running service
    // creates no events here.
    InitIniExchange();
    State &st = state();
    // The event is auto-reset, so a successful wait also takes the block; this side does not
    // signal it again.
    if (!st.evWriteCmd->Wait(ChannelWaitMs))
        return; // the block is busy
    const QByteArray bytes = Cp1251::encode(name);
    // The code and the length take five bytes before the name, so a 12-byte name needs a block of
    // at least 17.
    if (block.Size() >= 5 + bytes.size()) {
        p[0] = code;
        writeU32(p + 1, quint32(bytes.size()));
        std::memcpy(p + 5, bytes.constData(), size_t(bytes.size()));
    }
    std::unique_ptr<orvwin::TNamedEvent> exec;
    if (code == CmdFileWritten) {
        // Made before the command is announced, so that the event is there when the service comes
        // to signal it.
        exec = std::make_unique<orvwin::TNamedEvent>();
        exec->CreateOrOpen(global(execObjectName + QStringLiteral("_evFileExec")), true, false);
    }
    st.evReadCmd->Set();
    if (exec)
        exec->Wait(ExecWaitMs); // the outcome does not matter
}

} // namespace iniexchange_cpp

QString GetSharedFilesPrefix() { return iniexchange_cpp::state().prefix; }
void SetSharedFilesPrefix(const QString &prefix) { iniexchange_cpp::state().prefix = prefix; }
bool IniCacheServiceOff() { return iniexchange_cpp::state().serviceOff; }
void SetIniCacheServiceOff(bool off) { iniexchange_cpp::state().serviceOff = off; }

bool IniFileTakesPart(const QString &fileName)
{
    if (IniCacheServiceOff())
        return false;
    // The prefix is upper-cased here but the file name is not, so callers must pass it in upper
    // case. An empty prefix is refused because every name starts with it.
    const QString prefix = Cp1251::upper(GetSharedFilesPrefix());
    if (prefix.isEmpty() || !fileName.startsWith(prefix))
        return false;
    return iniexchange_cpp::exclusions().IndexOf(ExtractFileName(fileName)) < 0;
}

QString IniObjectName(const QString &fileName)
{
    // Windows keeps the backslash in object names for the namespace, hence the underscores:
    // "\\srv\db\a.ini" becomes "__SRV_DB_A.INI".
    QString o = Cp1251::upper(fileName);
    o.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return o;
}

void InitIniExchange()
{
    using namespace IniExchange;
    iniexchange_cpp::State &st = iniexchange_cpp::state();
    if (!st.evWriteCmd) {
        st.evWriteCmd = std::make_unique<orvwin::TNamedEvent>();
        st.evWriteCmd->CreateOrOpen(QString::fromLatin1(EvWriteCmdName), false, true);
    }
    if (!st.evReadCmd) {
        st.evReadCmd = std::make_unique<orvwin::TNamedEvent>();
        st.evReadCmd->CreateOrOpen(QString::fromLatin1(EvReadCmdName), false, false);
    }
}

void DoneIniExchange()
{
    iniexchange_cpp::state().evWriteCmd.reset();
    iniexchange_cpp::state().evReadCmd.reset();
}

std::optional<TSharedIniImage> FetchSharedImage(const QString &fileName)
{
    using namespace IniExchange;
    if (!IniFileTakesPart(fileName))
        return std::nullopt;
    const QString o = IniObjectName(fileName);
    orvwin::TSharedMemory image;
    if (!image.Open(iniexchange_cpp::global(o), false)) {
        RequestLoad(fileName);
        return std::nullopt;
    }
    orvwin::TNamedEvent block;
    block.CreateOrOpen(iniexchange_cpp::global(o + QStringLiteral("_evFileBlock")), false, true);
    if (!block.Wait(BlockWaitMs))
        return std::nullopt; // busy: the disk is read
    const unsigned char *p = image.Map();
    if (!p) {
        // Once the wait has succeeded, each way out must signal the event again, or other readers
        // would find the image busy.
        block.Set();
        return std::nullopt;
    }
    TSharedIniImage r;
    bool ok = image.Size() >= 8;
    if (ok) {
        const quint32 len = iniexchange_cpp::readU32(p);
        r.FileDate = iniexchange_cpp::readU32(p + 4);
        // The stored length is checked against the mapping before the copy: a 4096-byte mapping
        // can hold at most 4088 bytes of text.
        ok = qint64(len) <= image.Size() - 8;
        if (ok)
            r.Text = QByteArray(reinterpret_cast<const char *>(p + 8), qsizetype(len));
    }
    image.Close();
    block.Set();
    // Raised only after the block event has been released, so a bad image does not stay locked.
    if (!ok)
        throw Exception(Format(QStringLiteral("Error reading file %s"), fileName));
    return r;
}

void RequestLoad(const QString &fileName)
{
    if (!IniFileTakesPart(fileName))
        return;
    iniexchange_cpp::sendCommand(IniExchange::CmdLoadFile, fileName, QString());
}

void NotifyWritten(const QString &imageName, const QString &writtenName)
{
    if (!IniFileTakesPart(imageName))
        return;
    iniexchange_cpp::sendCommand(IniExchange::CmdFileWritten, writtenName, IniObjectName(imageName));
}
