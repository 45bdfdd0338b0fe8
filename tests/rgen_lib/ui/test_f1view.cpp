// Viewing in the report workbook window as a user does it: the zoom box and
// buttons, paging by printed pages, the spacing rows of each tab, the
// record behind a row, printing the selected tabs and the pictures of
// images.ini on every printed page.
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/sheet/ui/bookview.h"
#include "orv_lib/platform/rtl/inifile.h"
#include "orv_lib/rgen_lib/ui/book/f1images.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/rgen_lib/ui/view/pagescrollbar.h"
#include "orv_lib/rgen_lib/ui/view/tabsoperator.h"
#include "tests/support/qt_printers.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace test_f1view_cpp {

// A window with one report of Rows rows (20 points each) in column 2, a
// page break every PageRows rows, and every fifth row a spacing row.
struct Window {
    TfF1Processor w;
    TF1BookNew tpl;
    explicit Window(int rows = 60, int pageRows = 20, const QString &caption = QStringLiteral("Journal"))
    {
        tpl.SetSheetName(1, QStringLiteral("RPT"));
        tpl.SetColWidth(2, 4000);
        w.TemplateBook = &tpl;
        w.NewViewer();
        w.Viewers().GetActiveViewer()->PageInfo->SetPageWidth(21);
        w.Viewers().GetActiveViewer()->PageInfo->SetPageHeight(29.7);
        w.Viewers().GetActiveViewer()->PageInfo->SetLeftMargin(1);
        w.Viewers().GetActiveViewer()->PageInfo->SetRightMargin(1);
        addRun(caption, rows, pageRows);
    }
    void addRun(const QString &caption, int rows, int pageRows)
    {
        w.LineWriter = [pageRows](TfF1Processor &win, int, const QString &line) {
            TF1BookNew &b = *win.Book();
            if (win.Row > 1 && (win.Row - 1) % pageRows == 0)
                b.AddRowPageBreak(win.Row);
            b.SetRowHeight(win.Row, 400);
            b.SetEntry(win.Row, 2, line);
            if (win.Row % 5 == 0) // a spacing row
                win.HideRowLists.last().append(win.Row);
            ++win.Row;
        };
        QStringList lines;
        for (int i = 1; i <= rows; ++i)
            lines << QStringLiteral("%1 %2").arg(caption).arg(i);
        w.OutputLines(caption, QStringLiteral("RPT"), lines);
        // As a preview run leaves them: the spacing rows hidden.
        for (int s = w.FirstSheet; s < w.FirstSheet + w.SheetCount; ++s)
            w.ShowHiddenRows(w.Viewers().GetActiveViewer(), s, false);
    }
    void show()
    {
        w.ShowReportTabs();
        w.showNormal();
        w.resize(900, 600);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    QAction *action(const char *name) const { return w.ToolAction(QString::fromLatin1(name)); }
    void click(const char *name) const
    {
        QAction *a = action(name);
        ASSERT_NE(a, nullptr) << name;
        QWidget *button = w.ToolBar()->widgetForAction(a);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void typeZoom(const QString &text) const
    {
        QLineEdit *edit = w.ZoomBox()->lineEdit();
        edit->selectAll();
        if (text.isSimpleText() && text.toLatin1() == text.toUtf8())
            QTest::keyClicks(edit, text);
        else // typed keys are ASCII only
            edit->insert(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    int zoom() const { return w.Book()->ViewScale(); }
    int top() const { return w.CurrentView()->TopRow(); }
};

// What the print route was asked.
struct Printed {
    QList<bool> dialogs;
    QStringList firstCells;
    QList<int> objects;
    QList<bool> spacingHidden;
};

Printed &printed()
{
    static Printed p;
    return p;
}

bool recordingRoute(const std::vector<TF1PrintJob> &jobs, bool dialog)
{
    printed().dialogs << dialog;
    for (const TF1PrintJob &job : jobs) {
        printed().firstCells << job.Book->Entry(1, 2);
        printed().objects << job.Book->ObjectCount();
        printed().spacingHidden << job.Book->RowHidden(5);
    }
    return true;
}

// One installed printer, nothing more known of it.
class OnePrinter : public IPrinterSource
{
public:
    QStringList PrinterNames() override { return {QStringLiteral("Laser")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Laser"); }
    TPrinterPapers Papers(const QString &) override { return {}; }
    bool MeasurePaper(const QString &, int, TPaperMetrics &) override { return false; }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }
};

// An images folder with images.ini: section LETTRE with two pictures, one
// of them from a file that is not there when broken is set.
QString writeImages(const QString &folder, bool broken = false)
{
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    logo.save(QDir(folder).filePath(QStringLiteral("logo.png")));
    QImage stamp(20, 20, QImage::Format_RGB32);
    stamp.fill(Qt::darkRed);
    stamp.save(QDir(folder).filePath(QStringLiteral("stamp.png")));
    TIniFile ini(QDir(folder).filePath(QStringLiteral("images.ini")));
    ini.WriteInteger(QStringLiteral("LETTRE"), QStringLiteral("IMAGES"), 2);
    const auto picture = [&](int n, int x1, int y1, int x2, int y2, const QString &file) {
        const QString key = QStringLiteral("IMAGE%1_").arg(n);
        ini.WriteInteger(QStringLiteral("LETTRE"), key + QStringLiteral("X1"), x1);
        ini.WriteInteger(QStringLiteral("LETTRE"), key + QStringLiteral("Y1"), y1);
        ini.WriteInteger(QStringLiteral("LETTRE"), key + QStringLiteral("X2"), x2);
        ini.WriteInteger(QStringLiteral("LETTRE"), key + QStringLiteral("Y2"), y2);
        ini.WriteString(QStringLiteral("LETTRE"), key + QStringLiteral("NAME"), file);
    };
    picture(1, 500, 100, 2500, 700, QStringLiteral("logo.png"));
    picture(2, 3000, 200, 3500, 600, broken ? QStringLiteral("absent.png") : QStringLiteral("stamp.png"));
    return folder;
}

} // namespace test_f1view_cpp

using test_f1view_cpp::Window;

TEST(RgenF1View, ZoomEntries)
{
    Window win;
    win.show();
    const struct {
        const char *how; // "type", "in", "out"
        const char *text;
        int start;
        int zoom;
        bool inEnabled, outEnabled;
    } cases[] = {
        {"type", "75%", 100, 75, true, true},      {"type", "abc", 50, 100, true, true},
        {"type", "250", 100, 250, true, true},     {"in", "", 100, 125, true, true},
        {"in", "", 400, 400, false, true},         {"in", "", 350, 400, false, true},
        {"out", "", 10, 10, true, false},          {"out", "", 30, 25, true, true},
        {"out", "", 25, 10, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.text + " from " + std::to_string(c.start));
        win.w.SetZoom(c.start);
        if (std::string(c.how) == "type")
            win.typeZoom(QString::fromUtf8(c.text));
        else
            win.click(std::string(c.how) == "in" ? "tbZoomIn" : "tbZoomOut");
        EXPECT_EQ(win.zoom(), c.zoom);
        EXPECT_EQ(win.w.ZoomBox()->currentText(), QStringLiteral("%1%").arg(c.zoom));
        EXPECT_EQ(win.action("tbZoomIn")->isEnabled(), c.inEnabled);
        EXPECT_EQ(win.action("tbZoomOut")->isEnabled(), c.outEnabled);
    }
    // Every sheet of the workbook follows the zoom.
    win.addRun(QStringLiteral("Suite"), 3, 20);
    win.w.SetZoom(75);
    for (int s = 1; s <= win.w.Book()->NumSheets(); ++s) {
        win.w.Book()->SetSheet(s);
        EXPECT_EQ(win.w.Book()->ViewScale(), 75) << s;
    }

    // Page width: the printable width (21 - 2 cm) fills the workbook area;
    // whole page: the larger of the fits of width and height.
    const double dpi = win.w.logicalDpiX();
    const TReportPageInfo &page = *win.w.Viewers().GetActiveViewer()->PageInfo;
    const double viewport = win.w.CurrentView()->viewport()->width();
    win.typeZoom(QStringLiteral("Largeur page"));
    const int width = win.zoom();
    EXPECT_NEAR(std::round(page.GetPrintableWidth() * 100) / 100 / 2.54 * dpi * width / 100, viewport,
                viewport * 0.006 + 1);
    win.typeZoom(QStringLiteral("Page entière"));
    const double height = win.w.CurrentView()->viewport()->height();
    const int whole = int(std::lround(height * 2.54 / (std::round(page.GetPrintableHeight() * 100) / 100) / dpi * 100));
    EXPECT_EQ(win.zoom(), std::max(width, whole));
}

// A window closed while its workbook view has the focus: taking the focus
// off the view repaints it from its book, so the view goes before the books.
TEST(RgenF1View, ClosedWhileTheViewHasTheFocus)
{
    auto win = std::make_unique<Window>();
    win->show();
    win->w.Book()->ShowSelections = 1; // the selection is drawn only with the focus
    QPointer<TF1BookView> view = win->w.CurrentView();
    ASSERT_TRUE(view);
    win->w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win->w));
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    win.reset();
    EXPECT_TRUE(view.isNull());
}

TEST(RgenF1View, PagingByPrintedPages)
{
    Window win(60, 20);
    win.show();
    win.w.ShowSpacingRows(0);
    const struct {
        const char *button;
        int top;
        const char *status;
        bool next, prev;
    } steps[] = {
        {nullptr, 1, "1/ 3", true, false},    {"tbNext", 21, "2/ 3", true, true},
        {"tbNext", 41, "3/ 3", false, true},  {"tbPrev", 21, "2/ 3", true, true},
        {"tbLast", 41, "3/ 3", false, true},  {"tbFirst", 1, "1/ 3", true, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.button ? s.button : "start");
        if (s.button)
            win.click(s.button);
        EXPECT_EQ(win.top(), s.top);
        EXPECT_EQ(win.w.StatusText(2), QString::fromLatin1(s.status));
        EXPECT_EQ(win.action("tbNext")->isEnabled(), s.next);
        EXPECT_EQ(win.action("tbLast")->isEnabled(), s.next);
        EXPECT_EQ(win.action("tbPrev")->isEnabled(), s.prev);
    }
    // Lines pass over hidden rows; the wheel scrolls a line a notch.
    win.w.HideSpacingRows(0);
    win.w.CurrentView()->SetTopRow(4);
    EXPECT_EQ(win.w.ScrollRows(1, false), 6);
    EXPECT_EQ(win.w.ScrollRows(0, false), 4);
    QWheelEvent wheel(QPointF(50, 50), win.w.CurrentView()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(win.w.CurrentView()->viewport(), &wheel);
    EXPECT_EQ(win.top(), 7);
    // Screens: forward never less than a row, never past the last screen.
    win.w.CurrentView()->SetTopRow(1);
    const int down = win.w.ScrollRows(3, false);
    EXPECT_GT(down, 2);
    EXPECT_LT(win.w.ScrollRows(2, false), down);
    EXPECT_GT(win.w.ScrollRows(7, false), down);

    // The page scroll bar: a click below the thumb pages down a screen; the
    // bar's position is the top edge of the top row in twips, hidden rows
    // not counted.
    win.w.CurrentView()->SetTopRow(1);
    win.w.UpdateNavigation();
    TPageScrollBar *bar = win.w.VScroll();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->Max(), (59 - 11) * 400); // rows 1 to 59 less the 11 spacing rows
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return win.top() > 1; }));
    int edge = 0;
    for (int r = 1; r < win.top(); ++r)
        edge += win.w.Book()->RowHidden(r) ? 0 : 400;
    EXPECT_EQ(bar->value(), edge);
    EXPECT_EQ(bar->sliderPosition(), edge);

    // A sheet without page breaks: one page, no paging.
    Window single(10, 100);
    single.show();
    EXPECT_EQ(single.w.StatusText(2), QStringLiteral("1/ 1"));
    EXPECT_FALSE(single.action("tbNext")->isEnabled());
    EXPECT_FALSE(single.action("tbPrev")->isEnabled());
}

TEST(RgenF1View, SpacingRowsPerTab)
{
    Window win(12, 100);
    win.addRun(QStringLiteral("Second"), 12, 100);
    win.show();
    TF1BookNew &book = *win.w.Book();
    // Shown as a preview: spacing rows hidden on every tab, the button down.
    EXPECT_TRUE(win.action("tbHideBreaks")->isChecked());
    EXPECT_TRUE(book.RowHidden(5));
    EXPECT_FALSE(book.RowHidden(4));
    win.click("tbHideBreaks"); // tab 2 (the last) shows its rows
    EXPECT_FALSE(win.action("tbHideBreaks")->isChecked());
    EXPECT_FALSE(book.RowHidden(10));
    QTest::mouseClick(win.w.Tabs(), Qt::LeftButton, Qt::NoModifier, win.w.Tabs()->tabRect(0).center());
    EXPECT_EQ(book.Sheet(), 1);
    EXPECT_TRUE(win.action("tbHideBreaks")->isChecked()); // the button follows the tab
    EXPECT_TRUE(book.RowHidden(10));
    QTest::mouseClick(win.w.Tabs(), Qt::LeftButton, Qt::NoModifier, win.w.Tabs()->tabRect(1).center());
    EXPECT_FALSE(win.action("tbHideBreaks")->isChecked());
}

TEST(RgenF1View, FrozenPanes)
{
    Window win(30, 100);
    win.show();
    win.w.CurrentView()->SetActiveCell(4, 3);
    win.click("tbFreezePanes");
    EXPECT_EQ(win.w.Book()->FixedRows(), 3);
    EXPECT_EQ(win.w.Book()->FixedCols(), 2);
    EXPECT_TRUE(win.action("tbFreezePanes")->isChecked());
    win.click("tbFreezePanes");
    EXPECT_EQ(win.w.Book()->FixedRows(), 0);
    EXPECT_EQ(win.top(), 1);
    EXPECT_FALSE(win.action("tbFreezePanes")->isChecked());
}

TEST(RgenF1View, ZoomMode)
{
    Window win(60, 20);
    win.show();
    TF1BookView *view = win.w.CurrentView();
    win.click("tbZoom");
    EXPECT_TRUE(win.w.ZoomMode());
    EXPECT_EQ(view->MousePointer(), 101);
    EXPECT_EQ(view->ShowSelections(), 0);
    EXPECT_FALSE(win.w.Book()->AllowInCellEditing);
    // A click zooms in at the point, with Shift out again; the row under
    // the point stays under it.
    const QPoint at = view->CellRect(8, 2).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(win.zoom(), 125);
    int row = 0;
    ASSERT_TRUE(view->CellAt(at, &row, nullptr));
    EXPECT_EQ(row, 8);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
    EXPECT_EQ(win.zoom(), 100);
    // Keys page and move; Shift shows the zoom-out cursor until released.
    view->SetTopRow(1);
    QTest::keyPress(view, Qt::Key_Shift);
    EXPECT_EQ(view->MousePointer(), 102);
    QTest::keyRelease(view, Qt::Key_Shift);
    EXPECT_EQ(view->MousePointer(), 101);
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_GT(win.top(), 2);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(win.top(), 1);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(win.top(), 2);
    win.click("tbZoom");
    EXPECT_FALSE(win.w.ZoomMode());
    EXPECT_EQ(view->MousePointer(), 0);
    EXPECT_EQ(view->ShowSelections(), 2);
    EXPECT_TRUE(win.w.Book()->AllowInCellEditing);
}

TEST(RgenF1View, LinkedRecordOfARow)
{
    Window win(6, 100);
    TClientDataSet data;
    data.FieldDefs().Add(QStringLiteral("PATIENT_ID"), ftInteger);
    data.FieldDefs().Add(QStringLiteral("TABLE_ID"), ftInteger);
    data.CreateDataSet();
    data.AppendRecord({0, 0});
    auto map = std::make_unique<TFieldMap>(QStringLiteral("PATIENT_ID;TABLE_ID"), &data);
    // Row 2: patient 4711 of table 3; row 3: no patient (value 0).
    const struct {
        int row, patient, table;
    } rows[] = {{2, 4711, 3}, {3, 0, 3}};
    for (const auto &r : rows) {
        data.Edit();
        data.SetFieldValue(QStringLiteral("PATIENT_ID"), r.patient);
        data.SetFieldValue(QStringLiteral("TABLE_ID"), r.table);
        data.Post();
        map->AddRow(r.row, QStringLiteral("PATIENT_ID,TABLE_ID"));
        map->SetSheetRow(r.row, r.row);
    }
    win.w.Viewers().GetActiveViewer()->FieldMaps.push_back(std::move(map));
    QList<std::pair<int, int>> opened;
    SetF1LinkedRecordHook([&](int table, int key) { opened.append({table, key}); });
    win.show();
    TF1BookView *view = win.w.CurrentView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(3, 2).center());
    EXPECT_FALSE(win.action("tbPatient")->isEnabled());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(3, 2).center());
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(2, 2).center());
    EXPECT_TRUE(win.action("tbPatient")->isEnabled());
    EXPECT_EQ(win.w.StatusText(1), QStringLiteral("2: 2"));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->CellRect(2, 2).center());
    win.click("tbPatient");
    EXPECT_EQ(opened, (QList<std::pair<int, int>>{{3, 4711}, {3, 4711}}));
    // Zoom mode refuses it.
    win.w.SetZoomMode(true);
    EXPECT_FALSE(win.action("tbPatient")->isEnabled());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2);
    win.w.SetZoomMode(false);
    SetF1LinkedRecordHook(nullptr);
    // Without a hook the command does nothing.
    win.click("tbPatient");
}

TEST(RgenF1View, PrintingSelectedTabs)
{
    QTemporaryDir dir;
    F1ImagesFolder() = test_f1view_cpp::writeImages(dir.path()) + QLatin1Char('/');
    Window win(6, 100, QStringLiteral("Premier"));
    win.w.Viewers().GetActiveViewer()->LogoName = QStringLiteral("LETTRE");
    win.addRun(QStringLiteral("Deuxième"), 6, 100);
    win.w.NewViewer();
    win.addRun(QStringLiteral("Troisième"), 6, 100);
    SetPrinterSource(nullptr);
    win.show();
    EXPECT_FALSE(win.action("tbPrint")->isEnabled()); // no printer installed
    SetPrinterSource(std::make_unique<test_f1view_cpp::OnePrinter>());
    QTest::mouseClick(win.w.Tabs(), Qt::LeftButton, Qt::NoModifier, win.w.Tabs()->tabRect(1).center());
    EXPECT_TRUE(win.action("tbPrint")->isEnabled());
    SetF1PrintRoute(test_f1view_cpp::recordingRoute);
    test_f1view_cpp::printed() = {};
    // Tabs 1 and 3 chosen with Ctrl.
    QTest::mouseClick(win.w.Tabs(), Qt::LeftButton, Qt::NoModifier, win.w.Tabs()->tabRect(0).center());
    QTest::mouseClick(win.w.Tabs(), Qt::LeftButton, Qt::ControlModifier, win.w.Tabs()->tabRect(2).center());
    win.click("tbPrint");
    SetF1PrintRoute(nullptr);
    SetPrinterSource(nullptr);
    F1ImagesFolder().clear();
    const test_f1view_cpp::Printed &p = test_f1view_cpp::printed();
    EXPECT_EQ(p.dialogs, QList<bool>({true}));
    EXPECT_EQ(p.firstCells, QStringList({"Premier 1", "Troisième 1"}));
    EXPECT_EQ(p.objects, QList<int>({2, 0})); // the logo of the first report only
    EXPECT_EQ(p.spacingHidden, QList<bool>({false, false})); // printed with the spacing rows
    // Afterwards the spacing rows are hidden again and the sheets carry no pictures.
    TF1BookNew &first = *win.w.Viewers().Viewer(0)->Book;
    first.SetSheet(1);
    EXPECT_TRUE(first.RowHidden(5));
    EXPECT_EQ(first.ObjectCount(), 0);
}

TEST(RgenF1View, PicturesOnEveryPage)
{
    QTemporaryDir dir;
    F1ImagesFolder() = test_f1view_cpp::writeImages(dir.path(), false) + QStringLiteral("\\");
    TF1BookNew book;
    book.SetColWidthUnits(F1ColWidthTwips);
    for (int c = 1; c <= 5; ++c)
        book.SetColWidth(c, 1000);
    for (int r = 1; r <= 30; ++r) {
        book.SetRowHeight(r, 200);
        book.SetEntry(r, 2, QString::number(r));
    }
    book.AddRowPageBreak(11);
    book.AddRowPageBreak(21);
    book.SetRowHidden(22, true); // hidden rows do not count
    book.InsertSheets(2, 1);     // an empty second sheet gets one page
    book.SetSheet(1);
    EXPECT_EQ(GetImageCount(QStringLiteral("LETTRE")), 2);
    PasteImages(QStringLiteral("LETTRE"), book);
    EXPECT_EQ(book.Sheet(), 1);
    std::vector<const TF1DrawingObject *> objects;
    for (int id = book.FirstObject(); id; id = book.NextObject(id))
        objects.push_back(book.Object(id));
    ASSERT_EQ(objects.size(), 6u);
    const double pageStart[] = {0, 10, 20};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const TF1DrawingObject &logo = *objects[size_t(page * 2)];
        const TF1DrawingObject &stamp = *objects[size_t(page * 2 + 1)];
        EXPECT_DOUBLE_EQ(logo.X1, 0.5);
        EXPECT_DOUBLE_EQ(logo.X2, 2.5);
        EXPECT_DOUBLE_EQ(logo.Y1, pageStart[page] + 0.5);
        EXPECT_DOUBLE_EQ(stamp.X1, 3.0);
        EXPECT_EQ(logo.LineStyle, 255);
        // On the third page the hidden row 22 is passed over.
        EXPECT_DOUBLE_EQ(logo.Y2, page == 2 ? 24.5 : pageStart[page] + 3.5);
    }
    book.SetSheet(2);
    EXPECT_EQ(book.ObjectCount(), 2);
    RemoveImages(book);
    for (int s = 1; s <= 2; ++s) {
        book.SetSheet(s);
        EXPECT_EQ(book.ObjectCount(), 0) << s;
    }

    // A hidden column left of X1 does not count.
    book.SetSheet(1);
    book.SetColHidden(1, true);
    PasteImages(QStringLiteral("LETTRE"), book);
    EXPECT_DOUBLE_EQ(book.Object(book.FirstObject())->X1, 1.5);
    RemoveImages(book);

    // A missing section pastes nothing and says nothing; a missing file
    // leaves that picture out and is told once per sheet.
    QStringList warnings;
    SetF1ImageWarning([&](const QString &m) { warnings << m; });
    PasteImages(QStringLiteral("INCONNU"), book);
    EXPECT_EQ(book.ObjectCount(), 0);
    test_f1view_cpp::writeImages(dir.path(), true);
    PasteImages(QStringLiteral("LETTRE"), book);
    EXPECT_EQ(book.ObjectCount(), 3);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Файл не найден: \""))) << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().endsWith(QStringLiteral("absent.png\"")));
    SetF1ImageWarning(nullptr);
    F1ImagesFolder().clear();
}

TEST(RgenF1View, ModalPreviewRunsUntilClosed)
{
    TfF1Processor *w = EnsureF1Processor();
    QPointer<TfF1Processor> guard(w);
    TF1BookNew tpl;
    tpl.SetSheetName(1, QStringLiteral("RPT"));
    w->TemplateBook = &tpl;
    w->NewViewer();
    w->OutputLines(QStringLiteral("Ordonnance"), QStringLiteral("RPT"), {QStringLiteral("a")});
    w->Action = taPreviewModal;
    bool sawModal = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (guard && guard->isVisible()) {
            sawModal = guard->isModal();
            guard->close();
        }
    });
    poll.start();
    w->ShowReportTabs(); // returns when the user closes the window
    poll.stop();
    EXPECT_TRUE(sawModal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(F1Processor(), nullptr);
}

TEST(RgenF1View, Screenshots)
{
    const QByteArray dir = qgetenv("ORV_F1_VIEW_SHOT");
    if (dir.isEmpty())
        GTEST_SKIP();
    QTemporaryDir images;
    F1ImagesFolder() = test_f1view_cpp::writeImages(images.path()) + QLatin1Char('/');
    Window win(45, 15, QStringLiteral("Journal des consultations"));
    TF1Viewer *viewer = win.w.Viewers().GetActiveViewer();
    win.addRun(QStringLiteral("Factures"), 10, 15);
    win.show();
    win.w.resize(1000, 700);
    QTest::mouseClick(win.w.Tabs(), Qt::LeftButton, Qt::NoModifier, win.w.Tabs()->tabRect(0).center());
    PasteImages(QStringLiteral("LETTRE"), *viewer->Book);
    win.w.SetZoom(50);
    QCoreApplication::processEvents();
    win.w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/view50.png"));
    win.w.ZoomPageWidth();
    QCoreApplication::processEvents();
    win.w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/viewwidth.png"));
    F1ImagesFolder().clear();
}
