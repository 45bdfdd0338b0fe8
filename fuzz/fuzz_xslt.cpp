// The XSLT exporters over arbitrary stylesheets: the first byte picks the
// exporter (even: the row/field document transformed in memory, odd: the
// intermediate file), the rest is the stylesheet, written beside a document
// of its folder; a file of the user's lies in another folder.  Only the
// project's exceptions come out; neither the output nor an error shows the
// other folder's file, and no file appears but the output.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/rgen_lib/export/adoexport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz_xslt_cpp {

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

struct TScene {
    QTemporaryDir root;
    QString folder, style, out, formats[2];
    TScene()
    {
        QDir(root.path()).mkpath(QStringLiteral("styles"));
        QDir(root.path()).mkpath(QStringLiteral("home"));
        folder = root.filePath(QStringLiteral("styles"));
        style = folder + QStringLiteral("/style.xsl");
        out = folder + QStringLiteral("/out.txt");
        write(folder + QStringLiteral("/beside.xml"), "<b>beside</b>");
        write(root.filePath(QStringLiteral("home/secret.xml")), "<s>SECRET-MARK</s>");
        for (int i = 0; i < 2; ++i) {
            formats[i] = root.filePath(QStringLiteral("formats%1.ini").arg(i));
            write(formats[i], "[ADOExport1]\r\nCaption=x\r\nDefaultExt=*.txt\r\nExporterType=" +
                                  ExporterTypeName(i == 0 ? etXSLT : etDotNetXSLT).toLatin1() +
                                  "\r\nConnectionString=" + QFile::encodeName(style) + "\r\n");
        }
    }
};

} // namespace fuzz_xslt_cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace fuzz_xslt_cpp;
    if (size < 1)
        return 0;
    fuzz_support::app();
    static TScene scene;
    write(scene.style, fuzz_support::bytes(data + 1, size - 1));
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    ds.CreateDataSet();
    ds.AppendRecord({1, QStringLiteral("a<&>")});
    ds.AppendRecord({2, QVariant()});
    ds.First();
    try {
        ExportWithFormatsFile(scene.formats[data[0] % 2], &ds, QStringLiteral("x"), scene.out, nullptr, false);
    } catch (const Exception &e) {
        if (e.Message().contains(QLatin1String("SECRET-MARK"))) {
            std::fprintf(stderr, "the error shows a file of another folder\n");
            std::abort();
        }
    }
    QFile out(scene.out);
    if (out.open(QIODevice::ReadOnly) && out.readAll().contains("SECRET-MARK")) {
        std::fprintf(stderr, "the output holds a file of another folder\n");
        std::abort();
    }
    out.close();
    QFile::remove(scene.out);
    const QStringList left = QDir(scene.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (left != QStringList{QStringLiteral("beside.xml"), QStringLiteral("style.xsl")}) {
        std::fprintf(stderr, "the stylesheet's folder holds %s\n", qPrintable(left.join(QLatin1Char(' '))));
        std::abort();
    }
    if (QDir(scene.root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 4) {
        std::fprintf(stderr, "a file appeared beside the folders\n");
        std::abort();
    }
    return 0;
}
