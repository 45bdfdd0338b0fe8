// Settings files of the configuration tree: any bytes either load (unknown
// elements making nodes) or are set aside as damaged; a tree read is
// written, and writing what was read again comes to a text that reads back
// to itself (each round may only drop nodes that hold nothing: elements
// without attributes are not read).
#include "fuzz/fuzz_support.h"
#include "orv_lib/proto/config/cfgxml.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace fuzz_cfgxml_cpp {

// The bytes loaded through a file into a fresh tree, written again.
QByteArray rewrite(const QString &folder, const QByteArray &bytes)
{
    const QString file = folder + QStringLiteral("/settings.xml");
    QFile::remove(file);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(bytes);
    }
    TCfgNode root(QStringLiteral("Settings"));
    root.SetStorer(std::make_unique<TCfgXmlStorer>(file));
    root.Load(false);
    return static_cast<TCfgXmlStorer *>(root.Storer())->SaveToStream();
}

} // namespace fuzz_cfgxml_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_support::app();
    static QTemporaryDir dir;
    QByteArray first;
    try {
        first = fuzz_cfgxml_cpp::rewrite(dir.path(), fuzz_support::bytes(data, size));
    } catch (const Exception &) {
        return 0;
    }
    QByteArray text = first;
    for (int round = 0;; ++round) {
        const QByteArray next = fuzz_cfgxml_cpp::rewrite(dir.path(), text);
        if (next == text)
            break;
        fuzz_support::same(next.size() < text.size() && round < 256, "settings file written again");
        text = next;
    }
    // Damaged files set aside and their log lines.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(name));
    return 0;
}
