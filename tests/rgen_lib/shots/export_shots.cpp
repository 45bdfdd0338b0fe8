// The export formats editor for a look by eye on a display (for example
// under xvfb-run):
//   export_shots <folder>
// writes formats.png (the editor on the built-in formats and two of the
// user's own, one of them selected) and prints what it checked.
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/ui/export/adoexportform.h"

#include <QtCore/QDir>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    TADOExportList list;
    TExportItem *text = list.AddItem(QStringLiteral("Patients (CSV)"));
    text->ExporterType = etText;
    text->ConnectionString = QStringLiteral("Driver={Text Driver};DBQ=%FilePath%;Extensions=csv");
    text->Filter = QStringLiteral("CSV (*.csv)|*.csv");
    text->DefaultExt = QStringLiteral(".csv");
    TExportItem *dbf = list.AddItem(QStringLiteral("Archive dBase 3"));
    dbf->ExporterType = etDBase3;
    dbf->CodePage = 1;

    TfmADOExport form;
    form.LoadList(&list);
    form.move(20, 20);
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    form.lbItems->setCurrentRow(list.GetCount() - 2);
    QTest::keyClicks(form.edFilter, QStringLiteral(";"));
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/formats.png"));
    std::printf("formats: %dx%d, selected \"%s\", connection \"%s\", apply enabled: %s\n", form.width(),
                form.height(), qPrintable(form.edName->text()),
                qPrintable(form.mmoConnectionString->toPlainText()), form.btnApply->isEnabled() ? "yes" : "no");
    return 0;
}
