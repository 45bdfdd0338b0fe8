// The pivot view of a report's result: its views listed from the folder
// with and without the index, saving under a new and an existing title,
// deleting (the last view, a view that cannot be deleted), titles that
// differ in case, a damaged view, the window's entry with and without the
// host's hook, and the grid exported to a workbook that an independent
// reader opens.
#include "tests/platform/olap/olap_fixture.h"
#include "tests/stat/header/stat_fixture.h"
#include "tests/support/recording_dialog.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/olap/olapslicefile.h"
#include "orv_lib/platform/olap/ui/olapgrid.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/stat/ui/olap/olapresultview.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_olapresultview_cpp {

class StatOlapView : public test_support::StatRootsTest
{
protected:
    void SetUp() override
    {
        StatRootsTest::SetUp();
        data = olap_fixture::Visits();
        folder = Root() + QStringLiteral("Models/REP/");
        messages = std::make_shared<test_support::RecordingDialog>();
        messages->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(messages);
    }
    void TearDown() override
    {
        delete view;
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        StatRootsTest::TearDown();
    }
    // A view whose rows are the given field.
    void View(const QString &file, const QString &rows)
    {
        TOlapArrangement a = olap_fixture::VisitsSlice();
        a.Rows = {rows};
        QDir().mkpath(folder);
        SaveOlapViewFile(folder + file, a);
    }
    void Index(const QByteArray &bytes) { Put(QStringLiteral("Models/REP/Models.lst"), bytes); }
    QByteArray IndexBytes() const
    {
        QFile f(folder + QStringLiteral("Models.lst"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // The window without showing it, its views loaded.
    void Open()
    {
        view = new TfmFastCubeStatReportResultView;
        view->SetViewsFolder(folder);
        view->fcCube1->SetDataSet(data.get());
        view->fcCube1->SetActive(true);
        view->fcSlice1->SetArrangement(olap_fixture::VisitsSlice());
        view->fcGrid1->Refresh();
        view->LoadModels();
    }
    QStringList Listed() const
    {
        QStringList out;
        for (int i = 0; i < view->lbModels->count(); ++i)
            out << view->lbModels->item(i)->text();
        return out;
    }
    QString Rows() const { return view->fcSlice1->Arrangement().Rows.join(QLatin1Char(',')); }
    // The user types the title at the input box; false when the box's
    // check refused it (the user then cancels).
    void Typing(const QString &title)
    {
        view->AskName = [title](const QString &, const QString &, QString &Value,
                                const std::function<bool(QString &)> &Validator) {
            Value = title;
            return !Validator || Validator(Value);
        };
    }

    std::unique_ptr<TClientDataSet> data;
    QString folder;
    QPointer<TfmFastCubeStatReportResultView> view;
    std::shared_ptr<test_support::RecordingDialog> messages;
};

// The views of the folder in its order, titled by the index (a line
// without "=" by its file name, a file without a line by its name), the
// first one loaded; a line of a missing file is kept in the index.
TEST_F(StatOlapView, ViewsAreListedWithAndWithoutTheIndex)
{
    struct Case
    {
        const char *name;
        QByteArray index; // empty: no Models.lst
        QStringList listed;
        const char *rows; // of the loaded view
    };
    const Case cases[] = {
        {"no index", {}, {"Model1.mds", "Model2.mds", "Model7.mds"}, "Department"},
        {"index", "Model2.mds=Second\r\nModel7.mds=Seventh\r\nGone.mds=Missing\r\nmodel1.MDS=First\r\n",
         {"First", "Second", "Seventh"}, "Department"},
        {"line without =", "Model1.mds\r\nModel2.mds=Second\n", {"Model1.mds", "Second", "Model7.mds"}, "Department"},
    };
    for (const Case &c : cases) {
        QDir(folder).removeRecursively();
        View(QStringLiteral("Model1.mds"), QStringLiteral("Department"));
        View(QStringLiteral("Model2.mds"), QStringLiteral("Doctor"));
        View(QStringLiteral("Model7.mds"), QStringLiteral("Month"));
        Put(QStringLiteral("Models/REP/notes.txt"), "x");
        if (!c.index.isEmpty())
            Index(c.index);
        Open();
        EXPECT_EQ(Listed(), c.listed) << c.name;
        EXPECT_EQ(Rows(), QLatin1String(c.rows)) << c.name;
        EXPECT_EQ(view->LoadedTitle(), c.listed.first()) << c.name;
        EXPECT_EQ(view->lbModels->currentRow(), 0) << c.name;
        EXPECT_TRUE(view->tbDeleteModel->isEnabled()) << c.name;
        view->SelectModel(c.listed[1]);
        EXPECT_EQ(Rows(), QStringLiteral("Doctor")) << c.name;
        delete view;
    }
    // The kept line of a missing file goes out with the next write.
    Index(cases[1].index);
    Open();
    Typing(QStringLiteral("Second"));
    view->tbSaveModelClick();
    EXPECT_TRUE(IndexBytes().contains("Gone.mds=Missing\r\n"));

    // An empty folder: nothing listed or loaded, the arrangement as it was.
    delete view;
    QDir(folder).removeRecursively();
    Open();
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_TRUE(view->LoadedTitle().isEmpty());
    EXPECT_EQ(view->fcSlice1->Arrangement(), olap_fixture::VisitsSlice());
    EXPECT_FALSE(view->tbDeleteModel->isEnabled());
    for (QToolButton *b : {view->tbSaveModel, view->tbEditMeasures, view->tbFieldList, view->tbExportToExcel,
                           view->tbPrint})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    view->fcCube1->SetActive(false);
    view->UpdateButtons();
    EXPECT_FALSE(view->tbSaveModel->isEnabled());
    EXPECT_FALSE(view->tbPrint->isEnabled());
}

// A new title takes the first free file name and a line of the index; an
// existing title (case ignored) overwrites its file after the question,
// and Cancel there saves nothing.  The index is Windows-1251 with CR LF.
TEST_F(StatOlapView, SavingUnderANewAndAnExistingTitle)
{
    View(QStringLiteral("Model1.mds"), QStringLiteral("Doctor"));
    Index(Cp1251::encode(QString::fromUtf8("Model1.mds=Первая\r\n")));
    Open();
    ASSERT_EQ(Rows(), QStringLiteral("Doctor"));

    TOlapArrangement changed = view->fcSlice1->Arrangement();
    changed.Rows = {QStringLiteral("Month")};
    view->fcSlice1->SetArrangement(changed);
    Typing(QString::fromUtf8("  По месяцам "));
    view->tbSaveModelClick();
    EXPECT_TRUE(messages->messages.isEmpty());
    EXPECT_EQ(IndexBytes(), Cp1251::encode(QString::fromUtf8("Model1.mds=Первая\r\nModel2.mds=По месяцам\r\n")));
    EXPECT_EQ(LoadOlapViewFile(folder + QStringLiteral("Model2.mds")), changed);
    EXPECT_EQ(Listed(), QStringList({QString::fromUtf8("Первая"), QString::fromUtf8("По месяцам")}));
    EXPECT_EQ(view->lbModels->currentRow(), 1);
    EXPECT_EQ(view->LoadedTitle(), QString::fromUtf8("По месяцам"));

    // The existing title, typed in other case: Cancel at the question.
    changed.Rows = {QStringLiteral("Visits")};
    view->fcSlice1->SetArrangement(changed);
    messages->replies = {mbCancel};
    Typing(QString::fromUtf8("ПЕРВАЯ"));
    view->tbSaveModelClick();
    ASSERT_EQ(messages->messages.size(), 1);
    EXPECT_EQ(messages->messages[0], QString::fromUtf8("Модель \"ПЕРВАЯ\" уже существует. Перезаписать?"));
    EXPECT_EQ(LoadOlapViewFile(folder + QStringLiteral("Model1.mds")).Rows, QStringList({"Doctor"}));

    // OK overwrites the file of that title, which takes the new spelling.
    messages->replies = {mbOK};
    view->tbSaveModelClick();
    EXPECT_EQ(LoadOlapViewFile(folder + QStringLiteral("Model1.mds")), changed);
    EXPECT_EQ(IndexBytes(), Cp1251::encode(QString::fromUtf8("Model1.mds=ПЕРВАЯ\r\nModel2.mds=По месяцам\r\n")));
    EXPECT_EQ(Listed(), QStringList({QString::fromUtf8("ПЕРВАЯ"), QString::fromUtf8("По месяцам")}));
    EXPECT_EQ(view->lbModels->currentRow(), 0);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Model3.mds")));

    // A blank title saves nothing and asks nothing.
    messages->messages.clear();
    Typing(QStringLiteral("   "));
    view->tbSaveModelClick();
    EXPECT_TRUE(messages->messages.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

// Deleting asks first; the next view is loaded; deleting the last leaves
// an empty list, no view loaded and the arrangement as it is.
TEST_F(StatOlapView, DeletingTheLastView)
{
    View(QStringLiteral("Model1.mds"), QStringLiteral("Doctor"));
    View(QStringLiteral("Model2.mds"), QStringLiteral("Month"));
    Index("Model1.mds=One\r\nModel2.mds=Two\r\n");
    Open();
    messages->replies = {mbCancel};
    view->tbDeleteModelClick();
    EXPECT_EQ(messages->messages.value(0), QString::fromUtf8("Удалить модель \"One\"?"));
    EXPECT_EQ(Listed().size(), 2);

    view->tbDeleteModelClick(); // OK
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Model1.mds")));
    EXPECT_EQ(Listed(), QStringList({"Two"}));
    EXPECT_EQ(view->LoadedTitle(), QStringLiteral("Two"));
    EXPECT_EQ(Rows(), QStringLiteral("Month"));
    EXPECT_EQ(IndexBytes(), QByteArray("Model2.mds=Two\r\n"));

    view->tbDeleteModelClick();
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_TRUE(view->LoadedTitle().isEmpty());
    EXPECT_EQ(Rows(), QStringLiteral("Month"));
    EXPECT_EQ(IndexBytes(), QByteArray());
    EXPECT_FALSE(view->tbDeleteModel->isEnabled());
    EXPECT_EQ(view->fcSlice1->Table().RowCount, 1 + 3); // months 1 and 2 and the total
}

// A view file that cannot be deleted raises the system's error and
// changes nothing.
TEST_F(StatOlapView, AFailedDeletionChangesNothing)
{
    View(QStringLiteral("Model1.mds"), QStringLiteral("Doctor"));
    Index("Model1.mds=One\r\n");
    Open();
    // In its place now a folder with a file in it, which no removal of a
    // file takes away.
    QFile::remove(folder + QStringLiteral("Model1.mds"));
    Put(QStringLiteral("Models/REP/Model1.mds/inside"), "x");
    messages->replies = {mbOK};
    EXPECT_THROW(view->tbDeleteModelClick(), EOSError);
    EXPECT_EQ(Listed(), QStringList({"One"}));
    EXPECT_EQ(IndexBytes(), QByteArray("Model1.mds=One\r\n"));
    EXPECT_EQ(view->LoadedTitle(), QStringLiteral("One"));
}

// Two titles that differ in case: either loads the view of the first line
// of the index (which need not come first in the folder).
TEST_F(StatOlapView, TitlesDifferingInCaseLoadTheFirstIndexLine)
{
    View(QStringLiteral("Model1.mds"), QStringLiteral("Doctor"));
    View(QStringLiteral("Model2.mds"), QStringLiteral("Month"));
    View(QStringLiteral("Model3.mds"), QStringLiteral("Visits"));
    Index("Model2.mds=alpha\r\nModel1.mds=Alpha\r\nModel3.mds=Other\r\n");
    Open();
    EXPECT_EQ(Listed(), QStringList({"Alpha", "alpha", "Other"}));
    EXPECT_EQ(Rows(), QStringLiteral("Month"));
    for (const char *title : {"Other", "Alpha", "Other", "alpha"}) {
        view->SelectModel(QLatin1String(title));
        EXPECT_EQ(view->lbModels->currentItem()->text(), QLatin1String(title));
        EXPECT_EQ(Rows(), QLatin1String(title) == QLatin1String("Other") ? QStringLiteral("Visits") : QStringLiteral("Month"));
    }
}

// A damaged view and a view of the Windows program: the error names the
// file, the arrangement and the loaded title stay.  The window opens all
// the same when the first view is the damaged one.
TEST_F(StatOlapView, AViewThatCannotBeReadLeavesTheArrangement)
{
    Put(QStringLiteral("Models/REP/Model1.mds"), "ORV OLAP VIEW 1\nrows\tA\\q\n");
    View(QStringLiteral("Model2.mds"), QStringLiteral("Doctor"));
    Put(QStringLiteral("Models/REP/Model3.mds"), QByteArray("\x01\x00\x00\x00\x08TfcSlice", 13));
    Open();
    ASSERT_EQ(messages->messages.size(), 1);
    EXPECT_TRUE(messages->messages[0].contains(folder + QStringLiteral("Model1.mds")));
    EXPECT_TRUE(messages->messages[0].contains(QStringLiteral("unknown escape")));
    EXPECT_EQ(view->fcSlice1->Arrangement(), olap_fixture::VisitsSlice());
    EXPECT_TRUE(view->LoadedTitle().isEmpty());

    view->lbModels->setCurrentRow(1);
    view->lbModelsClick();
    EXPECT_EQ(Rows(), QStringLiteral("Doctor"));
    for (int row : {0, 2}) {
        view->lbModels->setCurrentRow(row);
        try {
            view->lbModelsClick();
            ADD_FAILURE() << "no error";
        } catch (const EOlapError &e) {
            EXPECT_TRUE(e.Message().contains(view->lbModels->item(row)->text()));
        }
        EXPECT_EQ(Rows(), QStringLiteral("Doctor"));
        EXPECT_EQ(view->LoadedTitle(), QStringLiteral("Model2.mds"));
    }
}

// The entry: caption, folder with its backslash, the first view loaded,
// the window shown; with the host's hook set the hook gets the ready
// window, which is gone when it returns.
TEST_F(StatOlapView, TheEntryShowsTheWindowOrHandsItToTheHook)
{
    View(QStringLiteral("Model1.mds"), QStringLiteral("Doctor"));
    KrnEnv().UserProfilePath = Root() + QStringLiteral("profile/");
    const auto profile = OnScopeExit([] { KrnEnv().UserProfilePath.clear(); });
    view = TfmFastCubeStatReportResultView::ShowFastCubeResult(QStringLiteral("Visits"), Root() + QStringLiteral("Models/REP"),
                                                               data.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), QString::fromUtf8("[Visits] - Сводная таблица"));
    EXPECT_TRUE(view->ViewsFolder().endsWith(QLatin1Char('\\')));
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->ShowInTaskPanel);
    EXPECT_EQ(Rows(), QStringLiteral("Doctor"));
    EXPECT_TRUE(view->testAttribute(Qt::WA_DeleteOnClose));
    view->close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return view.isNull(); }));

    QPointer<TfmFastCubeStatReportResultView> seen;
    QString rows;
    OlapViewHook() = [&](TfmFastCubeStatReportResultView *v) {
        seen = v;
        rows = v->fcSlice1->Arrangement().Rows.join(QLatin1Char(','));
    };
    const auto answer = TfmFastCubeStatReportResultView::ShowFastCubeResult(QStringLiteral("Visits"), folder, data.get());
    OlapViewHook() = nullptr;
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(rows, QStringLiteral("Doctor"));
    EXPECT_TRUE(seen.isNull());
}

// The grid exported to a workbook: the written file read back, by our
// reader and by an independent one when it is installed.
TEST_F(StatOlapView, ExportToAWorkbookReadBack)
{
    Open();
    const QString file = Root() + QStringLiteral("out/pivot");
    QDir().mkpath(Root() + QStringLiteral("out"));
    view->ChooseExportFile = [file] { return file; };
    view->tbExportToExcelClick();
    const QString written = file + QStringLiteral(".xls");
    ASSERT_TRUE(QFileInfo::exists(written));
    TF1BookNew book;
    book.Read(written);
    const TOlapTable &t = view->fcSlice1->Table();
    EXPECT_EQ(book.Entry(1, 2), QStringLiteral("Month"));
    EXPECT_EQ(book.Entry(2, 3), QString::fromUtf8("Сумма: Amount"));
    EXPECT_EQ(book.Entry(3, 1), QString::fromUtf8("▾ Cardio"));
    EXPECT_EQ(book.Number(t.RowCount, 7), 310);
    EXPECT_EQ(book.Number(t.RowCount, 8), 6);
    EXPECT_EQ(book.Entry(4, 5), QString()); // Petrov in month 2

    // The independent reader (the first python that has it).
    QString python;
    for (const QString &candidate : {QStandardPaths::findExecutable(QStringLiteral("python3")), QStringLiteral("/usr/bin/python3")}) {
        if (candidate.isEmpty() || !QFileInfo::exists(candidate))
            continue;
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
        if (probe.waitForFinished(30000) && probe.exitCode() == 0) {
            python = candidate;
            break;
        }
    }
    if (python.isEmpty())
        GTEST_SKIP() << "python3-xlrd is not installed";
    QProcess p;
    p.start(python, {QStringLiteral(ORV_TEST_FIXTURES "/sheet/xlrd_dump.py"), written});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    int checked = 0;
    for (const QJsonValue &v : dump.value(QLatin1String("cells")).toArray()) {
        const QJsonObject o = v.toObject();
        const int row = o.value(QLatin1String("row")).toInt(), col = o.value(QLatin1String("col")).toInt();
        const TOlapCell &cell = t.At(row, col);
        if (cell.Value) {
            EXPECT_EQ(o.value(QLatin1String("value")).toDouble(), *cell.Value);
            EXPECT_EQ(o.value(QLatin1String("bold")).toBool(), cell.Kind == TOlapCell::Total);
            // Sums with two decimals, counts whole.
            EXPECT_EQ(o.value(QLatin1String("format")).toString(), cell.Measure == 0 ? "#,##0.00" : "0");
        } else {
            EXPECT_EQ(o.value(QLatin1String("value")).toString(), t.ShownText(row, col));
        }
        ++checked;
    }
    int nonEmpty = 0;
    for (const TOlapCell &c : t.Cells)
        nonEmpty += c.Value || !c.Text.isEmpty();
    EXPECT_EQ(checked, nonEmpty);
}

// Printing goes to the printer the user set up; Cancel prints nothing.
TEST_F(StatOlapView, PrintingToThePrinterSetUp)
{
    Open();
    const QString pdf = Root() + QStringLiteral("grid.pdf");
    view->SetupPrinter = [](QPrinter &) { return false; };
    view->tbPrintClick();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    view->SetupPrinter = [pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    view->tbPrintClick();
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

} // namespace test_olapresultview_cpp
