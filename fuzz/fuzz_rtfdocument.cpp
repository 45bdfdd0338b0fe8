// Rich text into a QTextDocument and out again: any input either reads or
// raises ERtfError (leaving the document empty), and a document read is
// written as RTF that reads back to the same plain text.
#include "fuzz/fuzz_support.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
    QString s = fuzz_support::text(data, size);
    // Half of the inputs become documents.
    if (size > 0 && data[0] & 1)
        s = QStringLiteral("{\\rtf1") + s.mid(1);
    QTextDocument doc;
    TRVStyle sheet;
    try {
        LoadRtfDocument(doc, sheet, s);
    } catch (const ERtfError &) {
        fuzz_support::same(doc.isEmpty(), "a refused text leaves the document empty");
        return 0;
    }
    const QString written = SaveRtfDocument(doc, sheet);
    QTextDocument again;
    LoadRtfDocument(again, sheet, written);
    fuzz_support::same(DocumentPlainText(again) == DocumentPlainText(doc), "plain text read back");
    return 0;
}
