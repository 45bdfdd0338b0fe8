// vx_emptycim10 <folder>: writes an empty diagnosis classification table
// CIM10.DB (fields ID, CODE, Description, Parent) into the database folder
// unless the folder holds a file of that name in any letter case.  Exit
// code 0 when the folder has the table afterwards, 1 when it cannot be
// written, 2 for a wrong command line.
#include "orv_lib/platform/data/paradoxtable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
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
