/*
 * Runs batches of report tasks through the report engine to a preview window, a printer or a
 * spreadsheet file. Callers fill Tasks on the shared server, and the three batch calls then follow
 * one path: clear the empty-report flag, check the connection, prepare task by task, hand the
 * result on and drop the tasks. A batch therefore has to be queued anew for the next call. The
 * flag, the hooks, the preview factory and the host's workflow are process-wide. Failures to load,
 * set up or prepare leave as separate exception types and end the batch.
 */
#include "orv_lib/rgen_lib/engine/frserver.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/events/reportevents.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace frserver_cpp {

QString u(const char *text) { return QString::fromUtf8(text); }

TTaskCreatedHook &taskHook()
{
    static TTaskCreatedHook h;
    return h;
}

TReportPreviewFactory &previewFactory()
{
    static TReportPreviewFactory f;
    return f;
}

// ", Отчет: <caption> (<file>)" after a failure's message.
QString tail(const TReportContext &c)
{
    return QStringLiteral("\r\n") + TFastReportServer::LC1(5) + c.Caption + QStringLiteral(" (") +
           QFileInfo(c.ReportFile).fileName() + QLatin1Char(')');
}

// Empties the queue and closes the connection however a call ends.
struct TBatchEnd
{
    TFastReportServer &server;
    // Runs on a normal return, an early return and a throw alike. The queued tasks are destroyed
    // here, so no TPrintTask pointer may be kept past a batch call.
    ~TBatchEnd()
    {
        server.Tasks.Clear();
        server.CloseConnection();
    }
};

QString printerName(const TFastReportServer &server)
{
    if (!server.PrinterName.isEmpty())
        return server.PrinterName;
    IPrinterSource *source = GetPrinterSource();
    return source ? source->DefaultPrinterName() : QString();
}

// Null for a language without a name here, which sends ReportLanguageFile straight to the English
// file.
const char *languageName(int language)
{
    switch (language) {
    case lang_FRA:
        return "French";
    case lang_RUS:
        return "Russian";
    case lang_ENG:
        return "English";
    default:
        return nullptr;
    }
}

} // namespace frserver_cpp

bool &EmptyReportResult()
{
    static bool empty = false;
    return empty;
}

TTaskCreatedHook &TaskCreatedHook() { return frserver_cpp::taskHook(); }

// The hook runs inside the constructor: it sees only the default field values, and a task made by
// AddTask is not in the queue yet.
TPrintTask::TPrintTask()
{
    if (const TTaskCreatedHook &hook = TaskCreatedHook())
        hook(this);
}

// Each task is a heap object of its own, so the returned pointer stays good while more tasks are
// added and ends with Clear.
TPrintTask *TPrintTasks::AddTask()
{
    tasks_.push_back(std::make_unique<TPrintTask>());
    return tasks_.back().get();
}

bool TReportWorkflow::HandlePreparedReport(IReportEngine *engine)
{
    return callback_ ? callback_(engine, userData_) : false;
}

void TReportWorkflow::ObjectDoubleClicked(const QVariant &) {}

// userData is not owned and is handed back as it is, so it must stay valid as long as the callback
// is set.
void TReportWorkflow::SetCallback(std::function<bool(IReportEngine *, void *)> callback, void *userData)
{
    callback_ = std::move(callback);
    userData_ = userData;
}

namespace frserver_cpp {
TReportWorkflow *&workflow()
{
    static TReportWorkflow *w = nullptr;
    return w;
}
} // namespace frserver_cpp

TReportWorkflow &ReportWorkflow()
{
    static TReportWorkflow standard;
    return frserver_cpp::workflow() ? *frserver_cpp::workflow() : standard;
}

void SetReportWorkflow(TReportWorkflow *workflow) { frserver_cpp::workflow() = workflow; }

void SetReportPreviewFactory(TReportPreviewFactory factory) { frserver_cpp::previewFactory() = std::move(factory); }

QString TFastReportServer::LC1(int index)
{
    using frserver_cpp::u;
    switch (index) {
    case 0:
        return u("Не удалось установить соединение. Не задана строка подключения.");
    case 1:
        return u("Произошла ошибка при подготовке отчёта.");
    case 2:
        return u("Произошла ошибка при подготовке отчёта. Ошибка: ");
    case 3:
        return u("Не удалось загрузить макет отчёта. Ошибка: ");
    case 4:
        return u("Произошла ошибка в момент применения контекста отчета. Ошибка: ");
    case 5:
        return u("Отчет:");
    case 6:
        return u("Применение настроек печати в Excel");
    default:
        return {};
    }
}

TFastReportServer::TFastReportServer() = default;
TFastReportServer::~TFastReportServer() = default;

// Opens nothing itself: it checks that connection_ is set when some task brings no Connection. One
// such task settles it, as they all share the same default. When every task has its own, a missing
// default is no error.
void TFastReportServer::OpenConnection()
{
    for (int i = 0; i < Tasks.Count(); ++i)
        if (!Tasks.GetTask(i)->Connection) {
            if (!connection_)
                throw EFRConnection(LC1(0));
            return;
        }
}

void TFastReportServer::CloseConnection() {}

// Takes one task through connection, load, setup and prepare, so that the engine holds a finished
// report on return. A failing step throws with its own text, the engine's message and the report's
// caption and file name.
void TFastReportServer::PrepareTask(TPrintTask *task, IReportEngine *engine, bool appendToPrevious)
{
    using frserver_cpp::tail;
    const TReportContext &c = task->Context;
    engine->SetDefaultConnection(task->Connection ? task->Connection : connection_);
    engine->Clear();
    if (!c.ReportLoaded) {
        try {
            engine->LoadFromFile(c.ReportFile);
        } catch (const std::exception &e) {
            throw EFRCantLoadReport(LC1(3) + QString::fromUtf8(e.what()) + tail(c));
        }
    }
    try {
        engine->SetVariables(c.Variables);
        if (c.OnSetup)
            c.OnSetup(engine);
    } catch (const EAbort &) {
        // This handler has to stand before the general one: an abort from the setup reaches the
        // caller unchanged instead of becoming a setup error.
        throw;
    } catch (const std::exception &e) {
        throw EFRCantSetupContext(LC1(4) + QString::fromUtf8(e.what()) + tail(c));
    }
    bool prepared = false;
    try {
        prepared = engine->PrepareReport(appendToPrevious);
    } catch (const std::exception &e) {
        throw EFRCantPrepare(LC1(2) + QString::fromUtf8(e.what()) + tail(c));
    }
    // A plain false counts as a failure too. It is tested outside the try block so that this
    // exception is not caught and wrapped a second time.
    if (!prepared)
        throw EFRCantPrepare(LC1(2) + LC1(1) + tail(c));
}

void TFastReportServer::PreviewTasks(bool modal, const TReportFileSet *reportFileSet)
{
    EmptyReportResult() = false;
    if (Tasks.Count() == 0)
        return;
    // Set up before OpenConnection, so that a missing connection also empties the queue.
    frserver_cpp::TBatchEnd end{*this};
    OpenConnection();
    const QString firstFile = Tasks.GetTask(0)->Context.ReportFile;
    if (!frserver_cpp::previewFactory())
        throw Exception(QStringLiteral("report engine not available: %1 (no preview window)").arg(firstFile));
    std::unique_ptr<IReportPreviewHost> window = frserver_cpp::previewFactory()(modal);
    // Two files with three tasks and SeparateDocuments off make one document; one file with three
    // tasks gives each task its own engine and tab.
    const bool oneDocument = reportFileSet && reportFileSet->Files.size() > 1 && Tasks.Count() > 1 &&
                             !reportFileSet->SeparateDocuments;
    if (oneDocument) {
        std::shared_ptr<IReportEngine> engine(CreateReportEngine(firstFile));
        // The first task starts the document and later ones are appended. The single tab carries
        // the first task's context, and the workflow is not asked here.
        for (int i = 0; i < Tasks.Count(); ++i)
            PrepareTask(Tasks.GetTask(i), engine.get(), i > 0);
        if (!EmptyReportResult())
            window->AddReportTab(engine, Tasks.GetTask(0)->Context);
    } else {
        for (int i = 0; i < Tasks.Count(); ++i) {
            TPrintTask *task = Tasks.GetTask(i);
            std::shared_ptr<IReportEngine> engine(CreateReportEngine(task->Context.ReportFile));
            PrepareTask(task, engine.get(), false);
            // True ends the whole batch: later tasks are not prepared, and ShowPreview is not
            // reached even when earlier tasks already have tabs.
            if (ReportWorkflow().HandlePreparedReport(engine.get()))
                return;
            if (!EmptyReportResult())
                window->AddReportTab(engine, task->Context);
        }
    }
    if (!EmptyReportResult())
        window->ShowPreview();
}

void TFastReportServer::PrintTasks()
{
    EmptyReportResult() = false;
    if (Tasks.Count() == 0)
        return;
    frserver_cpp::TBatchEnd end{*this};
    OpenConnection();
    // One engine serves all tasks in turn, since each report is printed before the next is
    // prepared.
    std::unique_ptr<IReportEngine> engine = CreateReportEngine(Tasks.GetTask(0)->Context.ReportFile);
    QString announced;
    bool first = true;
    for (int i = 0; i < Tasks.Count(); ++i) {
        TPrintTask *task = Tasks.GetTask(i);
        PrepareTask(task, engine.get(), false);
        if (EmptyReportResult())
            continue;
        const QString printer = frserver_cpp::printerName(*this);
        engine->Print(printer, task->Copies);
        // Announces a run of equal names once: printed tasks named A, A, B, A give three notices,
        // for A, B and A.
        if (first || task->Context.ReportName != announced) {
            announced = task->Context.ReportName;
            first = false;
            NotifyReportPrinted(announced, printer);
        }
    }
}

void TFastReportServer::ExportTasksToExcel()
{
    EmptyReportResult() = false;
    if (Tasks.Count() == 0)
        return;
    frserver_cpp::TBatchEnd end{*this};
    OpenConnection();
    std::unique_ptr<IReportEngine> engine = CreateReportEngine(Tasks.GetTask(0)->Context.ReportFile);
    for (int i = 0; i < Tasks.Count(); ++i) {
        TPrintTask *task = Tasks.GetTask(i);
        PrepareTask(task, engine.get(), false);
        if (EmptyReportResult())
            continue;
        engine->Export(QString::fromLatin1(ReportFilters::XLS), task->Context.ExportFileName);
        // Announced before the page fitting, so a failure there comes after the export has been
        // reported.
        NotifyReportExported(task->Context.ReportName, task->Context.ExportFileName, false);
        if (task->Context.ApplyExcelPageSettings) {
            std::shared_ptr<IProgressBarIndicator> indicator;
            if (IAppIndicatorPtr source = GetAppIndicator())
                source->CreateIndicator(0, nullptr, 0, LC1(6), indicator);
            if (indicator) {
                indicator->SetText(LC1(6));
                indicator->SetHidden(false);
            }
            FitWorkbookToPageWidth(task->Context.ExportFileName);
            if (indicator)
                indicator->SetHidden(true);
        }
    }
}

void FitWorkbookToPageWidth(const QString &fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open the workbook %1").arg(fileName));
    const QByteArray data = in.readAll();
    // Closed before the save, because replacing a file that is still open fails on Windows.
    in.close();
    TF1BookNew book;
    const int code = BookFile::Decode(data, fileName, book);
    book.SetSheet(1);
    TF1PrintSetup setup = book.PrintSetup();
    setup.FitToPage = true;
    setup.FitWidth = 1;
    setup.FitHeight = 0;
    book.SetPrintSetup(setup);
    // QSaveFile writes to a temporary file and replaces the workbook only on commit, so a failed
    // write leaves the old contents in place.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(BookFile::Encode(book, code)) < 0 || !out.commit())
        throw Exception(QStringLiteral("Cannot write the workbook %1").arg(fileName));
}

QString ReportLanguageFile(const QString &folder, int language)
{
    const QDir dir(folder);
    if (const char *name = frserver_cpp::languageName(language)) {
        const QString file = dir.filePath(QStringLiteral("FR_%1.frc").arg(QLatin1String(name)));
        if (QFileInfo::exists(file))
            return file;
    }
    const QString english = dir.filePath(QStringLiteral("FR_English.frc"));
    return QFileInfo::exists(english) ? english : QString();
}

// The language file is chosen once, before the server is made; a later change of language loads no
// other. The static keeps ownership, so callers must not delete the pointer.
TFastReportServer *GetFastReportServer()
{
    static std::unique_ptr<TFastReportServer> server;
    if (!server) {
        const QString file = ReportLanguageFile(QCoreApplication::applicationDirPath(), GetCurrentLang());
        if (!file.isEmpty())
            if (const TReportLanguageLoader &load = ReportLanguageLoader())
                load(file);
        server = std::make_unique<TFastReportServer>();
    }
    return server.get();
}

void DesignFastReportFile(const QString &fileName, const std::function<void(IReportEngine *engine)> &setup)
{
    std::unique_ptr<IReportEngine> engine = CreateReportEngine(fileName);
    engine->Clear();
    // A file that does not exist yet is no error: the designer then starts from the cleared
    // engine.
    if (QFileInfo::exists(fileName))
        engine->LoadFromFile(fileName);
    if (setup)
        setup(engine.get());
    engine->Design();
}
