// The report options, the batch options, the query hints and the
// FastReport files manager on a display (for example under xvfb-run):
// statoptions_shots <folder> writes one picture each there and lists what
// each shows.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/frfiles.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/options/batchoptions.h"
#include "orv_lib/stat/ui/options/frfilesmanager.h"
#include "orv_lib/stat/ui/options/queryhints.h"
#include "orv_lib/stat/ui/options/statoptions.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

#include <cstdio>
#include <functional>

namespace statoptions_shots_cpp {

QString folder;
bool allSaved = true;

void shot(QWidget *w, const char *name, const std::function<QString()> &what)
{
    w->move(40, 40);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(QString::fromLatin1(name));
    shotsupport::GrabFrame(w, file);
    allSaved = allSaved && QFileInfo::exists(file);
    std::printf("%s: %dx%d, %s\n", qPrintable(file), w->width(), w->height(), qPrintable(what()));
    w->hide();
}

void header(TStatReport &h)
{
    TStatReportRunOptions &o = h.RunOptions;
    o.UseTopRows = true;
    o.TopRows = 500;
    o.LoadIncrement = 100;
    o.LoadLimit = 5000;
    o.SelectDistinct = true;
    o.NoLock = 1;
    o.MaxDOP = 2;
    o.UseTopRowsReport = true;
    o.TopRowsReport = 1000;
    o.CustomWhere = true;
    o.ResultKind = StatResultKind::Excel;
    o.FileName = QStringLiteral("%working_dir%\\Отчёты\\приём.xls");
    o.ExcelNumbers = true;
    o.UseFastReport = true;
    h.Shared = true;
    h.InitProc.Script = QStringLiteral("create table #VISITS(VISITS_ID int)\ninsert #VISITS select VISITS_ID from VISITS");
    h.InitProc.ProcTitle = QString::fromUtf8("Подготовка приёмов");
    h.InitProc.AutoRun = true;
}

} // namespace statoptions_shots_cpp

int main(int argc, char **argv)
{
    using namespace statoptions_shots_cpp;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: statoptions_shots <folder>\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir roots;
    KrnEnv().SharedTemplatesPath = roots.filePath(QStringLiteral("Stat/"));
    KrnEnv().SharedModelsPath = roots.filePath(QStringLiteral("Models/"));

    for (bool fastReport : {false, true}) {
        SetFastReportOptionsEnabled(fastReport);
        TStatReport h;
        header(h);
        TfStatOptions f;
        f.LoadFromReport(&h);
        f.fLookupTable->setText(QStringLiteral("PATIENTS"));
        f.resize(820, 560);
        shot(&f, fastReport ? "options_fastreport.png" : "options.png", [&] {
            return QStringLiteral("Excel kind, FastReport shown %1, numbers enabled %2, secondary enabled %3")
                .arg(f.chbUseFastReport->isVisible())
                .arg(f.cbNumbers->isEnabled())
                .arg(f.chbRunOnSecond->isEnabled());
        });
        if (!fastReport) {
            f.PC->setCurrentWidget(f.TabSheetInit);
            shot(&f, "options_script.png", [&] { return QStringLiteral("script page, always run"); });
        }
    }
    SetFastReportOptionsEnabled(false);
    {
        TfrmQueryHints f;
        f.SetHints({QStringLiteral("HASH"), QString(), QStringLiteral("MERGE"), 0});
        shot(&f, "hints.png", [&] {
            return QStringLiteral("join %1, group %2, union %3")
                .arg(f.cbJoin->currentText(), f.cbGroup->currentText(), f.cbUnion->currentText());
        });
    }
    for (bool fastReport : {false, true}) {
        SetFastReportOptionsEnabled(fastReport);
        TBatchReport batch;
        batch.GetQuery()->SetHeader(
            CreateStatReport(QStringLiteral("Daily"), QString::fromUtf8("Дневной пакет"), 1, false, true, 0));
        batch.GetStatReport()->Title = QString::fromUtf8("Дневной пакет");
        batch.GetStatReport()->RunOptions.ResultKind = quint8(fastReport ? StatResultKind::Excel : StatResultKind::DBase);
        batch.GetStatReport()->RunOptions.UseFastReport = fastReport;
        batch.IndependedNodes = true;
        TfBatchOptions f;
        f.SetBatch(&batch);
        shot(&f, fastReport ? "batch_fastreport.png" : "batch.png", [&] {
            return QStringLiteral("folder \"%1\" enabled %2, one-query shown %3")
                .arg(f.fPath->text())
                .arg(f.fPath->isEnabled())
                .arg(f.fIndependedNodes->isVisible());
        });
    }
    SetFastReportOptionsEnabled(false);
    {
        const std::unique_ptr<TStatReport> report =
            CreateStatReport(QStringLiteral("VISITS"), QStringLiteral("Visits"), 0, false, true, 0);
        const QString dir = orvwin::LocalPath(GetReportFastReportDir(*report));
        QDir().mkpath(dir);
        for (const char *name : {"Month.fr3", "Month_1.fr3", "Ward.fr3"}) {
            QFile f(dir + QLatin1String(name));
            if (f.open(QIODevice::WriteOnly))
                f.write("pages=1");
        }
        QFile index(dir + QStringLiteral("FR.ini"));
        if (index.open(QIODevice::WriteOnly))
            index.write(Cp1251::encode(QString::fromUtf8("Month.fr3=1,\"Приёмы за месяц\"\r\nMonth_1.fr3=0,Old\r\n")));
        index.close();
        TStatFRFilesManagerAdapter adapter(nullptr);
        TfmFRFilesManager f;
        f.SetReport(report.get(), &adapter);
        f.SelectFile(1);
        shot(&f, "frfiles.png", [&] {
            return QStringLiteral("%1 layouts, second selected \"%2\", use-when-choosing %3")
                .arg(f.lbFileList->count())
                .arg(f.edReportName->text())
                .arg(f.chbAvailable->isChecked());
        });
    }
    return allSaved ? 0 : 1;
}
