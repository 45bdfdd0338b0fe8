// vx_emptycim10 <folder>: writes an empty diagnosis classification table
// CIM10.DB (fields ID, CODE, Description, Parent) into the database folder
// unless the folder holds a file of that name in any letter case.  Exit
// code 0 when the folder has the table afterwards, 1 when it cannot be
// written, 2 for a wrong command line.
#include "orv_lib/common/sys/usage.h"
#include "orv_lib/platform/data/paradoxtable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cstdio>

namespace emptycim10_main_cpp {

const char *const Usage =
    "usage: vx_emptycim10 <database folder>\n"
    "  <database folder>  the folder that gets an empty CIM10.DB when it holds none (any letter case)\n"
    "  -h, --help         show this text\n"
    "Exit code 0 when the folder has the table afterwards, 1 when it cannot be written.\n"
    "Documentation: docs/setup.md in the source tree.\n";

} // namespace emptycim10_main_cpp

int main(int argc, char *argv[])
{
    if (PrintUsageWhenAsked(argc, argv, emptycim10_main_cpp::Usage))
        return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (RefuseUnknownOption(QStringLiteral("vx_emptycim10"), args.mid(1)))
        return ExitWrongCommandLine;
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vx_emptycim10 <database folder>\n");
        return 2;
    }
    const QDir folder(args[1]);
    if (!folder.exists()) {
        std::fprintf(stderr, "vx_emptycim10: the folder %s does not exist\n", qPrintable(args[1]));
        return 1;
    }
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
        if (name.compare(QStringLiteral("CIM10.DB"), Qt::CaseInsensitive) == 0) {
            std::printf("%s holds %s already: left as it is\n", qPrintable(folder.absolutePath()), qPrintable(name));
            return 0;
        }
    const QString file = folder.absoluteFilePath(QStringLiteral("CIM10.DB"));
    try {
        TParadoxWriter::ClassificationTable().Write(file);
    } catch (const Exception &e) {
        std::fprintf(stderr, "vx_emptycim10: %s\n", qPrintable(e.Message()));
        return 1;
    }
    std::printf("Wrote the empty diagnosis classification %s\n", qPrintable(file));
    return 0;
}
