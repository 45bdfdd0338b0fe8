/*
 * Expands one batch run into tasks for the report-engine server and runs the queue by mode. The
 * task list is plain path arithmetic on the model file and the receiver names; the run then makes
 * sure an engine exists, fills the server's queue and starts it. The queue belongs to the shared
 * server and the filters to the nodes' caches, so both are put back by scope guards when the run
 * ends.
 */
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/report/reportengine.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rgen_lib/engine/frserver.h"
#include "orv_lib/stat/batch/batchgen.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/proto/lists/statquery.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace batchfastreport_cpp {

// "_<n>" before the extension of the last path part.
QString numbered(const QString &file, int n)
{
    const int slash = int(std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\'))));
    const int dot = int(file.lastIndexOf(QLatin1Char('.')));
    const QString suffix = QStringLiteral("_%1").arg(n);
    // The last dot must lie behind the last separator and not open the name: "a.b/rep" becomes
    // "a.b/rep_2" and ".xls" becomes ".xls_2", while "out/rep.xls" becomes "out/rep_2.xls".
    if (dot > slash + 1)
        return file.left(dot) + suffix + file.mid(dot);
    return file + suffix;
}

} // namespace batchfastreport_cpp

QList<TBatchFastReportTask> BatchFastReportTasks(const QString &modelFile, const QString &outputFile,
                                                 const QStringList &names, bool numberOutputs)
{
    QList<TBatchFastReportTask> out;
    if (modelFile.isEmpty())
        return out;
    if (names.isEmpty()) {
        out << TBatchFastReportTask{modelFile, QString(), outputFile};
        return out;
    }
    const QFileInfo model(modelFile);
    QString folder = model.path();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    // The suffix is the text after the last dot, so "m.a.frf" passes on ".frf".
    const QString ext = model.suffix().isEmpty() ? QString() : QLatin1Char('.') + model.suffix();
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        const QString output = numberOutputs && i > 0 && !outputFile.isEmpty()
                                 ? batchfastreport_cpp::numbered(outputFile, i + 1)
                                 : outputFile;
        out << TBatchFastReportTask{folder + name + ext, name, output};
    }
    return out;
}

void RunBatchFastReport(TBatchReport &batch, int mode, const TBatchFastReportRun &run)
{
    // Set up before the task list is built, so the return on an empty list and an error from the
    // engine reset the filters too.
    const auto clearFilters = OnScopeExit([&batch] {
        for (TBatchReportNode *n : batch.Nodes())
            if (TDBCache *c = n->Cache()) {
                c->SetFiltered(false);
                c->SetFilter(QString());
            }
    });
    const QList<TBatchFastReportTask> tasks =
        BatchFastReportTasks(run.ModelFile, run.OutputFile, run.ReceiverNames, run.NumberOutputs);
    if (tasks.isEmpty())
        return;
    // Refused before anything is queued or connected.
    if (!ReportEngineAvailable())
        CreateReportEngine(tasks.first().File);
    TFastReportServer *server = GetFastReportServer();
    for (const TBatchFastReportTask &t : tasks) {
        TPrintTask *task = server->Tasks.AddTask();
        task->Context.ReportFile = t.File;
        task->Context.Caption = batch.GetStatReport() ? batch.GetStatReport()->Title : QString();
        task->Context.ExportFileName = t.OutputFile;
        task->Context.ApplyExcelPageSettings = run.FitPageWide;
        task->Context.ReportName = run.Title;
        task->Context.OnSetup = run.AttachDataSets;
        task->Connection = run.Connection;
    }
    // Declared after the filter guard and so run before it: the queue is emptied first, then the
    // filters go.
    const auto emptyQueue = OnScopeExit([server] { server->Tasks.Clear(); });
    switch (mode) {
    case 0:
        server->PrintTasks();
        break;
    case 1:
        server->PreviewTasks(false);
        break;
    case 3:
        server->ExportTasksToExcel();
        break;
    case 4:
        server->PreviewTasks(true);
        break;
    // Any other mode, 2 included, produces nothing; the queued tasks are just dropped by the
    // guard.
    default:
        break;
    }
}
