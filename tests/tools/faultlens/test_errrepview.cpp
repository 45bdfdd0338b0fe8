// The report view as a user works with it (offscreen): what it shows of a
// report, the image tools, the call-stack hint, open and save failures.
#include "tools/faultlens/ui/errrepview.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace test_errrepview {

// The macro must expand to a string literal, because it is joined to the folder name while
// compiling. The name is read as Latin-1, so fixture file names stay plain ASCII.
QString fixture(const char *name)
{
    return QStringLiteral(ORV_TEST_FIXTURES "/faultlens/") + QLatin1String(name);
}

// Every test gets its own fixture object, and with it a new view, a new recording dialog and a new
// temporary folder. Only the dialog factory is shared between tests, which is why SetUp installs
// the dialog there and TearDown takes it out again.
class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the first CreateForm, the same order the screenshot test below keeps.
        InitErrRepViewUnit();
        view = CreateForm<TErrorReportView>();
        view->resize(900, 700);
        // isVisible() of a child is true only while its parents are shown, and the tool bar checks
        // depend on that.
        view->show();
        // Every question is recorded; a confirmation is answered reply,
        // a choice by captions its first caption.
        dialog = std::make_shared<test_support::RecordingDialog>();
        dialog->recordAll = true;
        // The lambda reads reply when a question comes up, not when it is installed, so a test can
        // change the answer between two clicks. Calling back() needs the request to be in the list
        // before the answer is asked for. The 0 returned for other kinds is the index of the first
        // caption.
        dialog->answer = [this](int) {
            return dialog->requests.back().Kind == TAppDialogRequest::dkButtons ? MsgDlgBtnModalResult(reply) : 0;
        };
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
    }
    void TearDown() override
    {
        // The factory lives on after the test. Its reference has to go, because the answer lambda
        // holds a pointer to this fixture.
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        // The fixture owns the view through a plain pointer. TearDown also runs after a failed
        // ASSERT in the test body, so the view is deleted then too.
        delete view;
    }
    // A report written by the model, opened in the view.
    void openReport(const std::function<void(TErrorReportData &)> &fill)
    {
        // The model goes through a real file: fill sets it up, SaveToFile writes it and the view
        // reads it back. A test therefore covers saving and loading as well as the display.
        TErrorReportData r;
        fill(r);
        // The counter gives r1.erf, r2.erf and so on, so several reports in one test do not
        // overwrite each other.
        const QString name = dir.filePath(QStringLiteral("r%1.erf").arg(++files));
        r.SaveToFile(name);
        view->OpenFile(name);
    }
    // Gives a point inside the first character of a line. The cursor stands at the start of the
    // block, and 4 pixels to the right moves off the caret position into the text. The result is
    // in viewport coordinates, so mouse events must go to edit->viewport().
    QPoint blockPoint(QTextEdit *edit, int block)
    {
        QTextCursor c(edit->document()->findBlockByNumber(block));
        return edit->cursorRect(c).center() + QPoint(4, 0);
    }
    // The image tools take their mouse events on this widget, and positions sent to it count from
    // its own top left corner.
    QWidget *box() { return view->PaintImage; }
    // Removed with its files when the fixture is destroyed, which is after TearDown has deleted
    // the view.
    QTemporaryDir dir;
    int files = 0;
    TErrorReportView *view = nullptr;
    std::shared_ptr<test_support::RecordingDialog> dialog;
    // The answer to confirmations. A test that does not set it says Yes.
    TMsgDlgBtn reply = mbYes;
};

// The index in the result equals the block number that formatAt and blockPoint take. An empty
// document still has one block, so it gives one empty string and not an empty list.
QStringList blocks(QTextEdit *edit)
{
    QStringList out;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

QTextCharFormat formatAt(QTextEdit *edit, int block, int column)
{
    QTextCursor c(edit->document()->findBlockByNumber(block));
    // charFormat() describes the character before the cursor, hence the + 1. For "A = 1" and
    // column 4, the "1", the cursor goes to column 5. The column must lie inside the line's text;
    // past its end the format would not be that of a character of this line.
    c.setPosition(c.block().position() + column + 1);
    return c.charFormat();
}

} // namespace test_errrepview

using test_errrepview::ViewTest;

TEST_F(ViewTest, ShowsTheSampleReport)
{
    int changes = 0;
    // Set before the file is opened, so that the notification raised by the opening itself is
    // counted: one for the whole report, not one for each page filled.
    view->OnChange = [&](TObject *) { ++changes; };
    view->OpenFile(test_errrepview::fixture("sample.erf"));
    EXPECT_TRUE(view->ReportShown());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view->imgDesktop->Image().size(), QSize(64, 48));
    // The layer that takes the mouse must cover the picture exactly, or marks would land beside
    // the place pressed.
    EXPECT_EQ(view->PaintImage->geometry(), view->imgDesktop->geometry());

    // Last exception first: a red title, then black call-stack lines.
    const QStringList stack = test_errrepview::blocks(view->reCallStack);
    // An ASSERT, because the lines below index into the list and would run past the end of a
    // shorter one.
    ASSERT_EQ(stack.size(), 6);
    EXPECT_EQ(stack[0], QStringLiteral("EZeroDivide"));
    EXPECT_EQ(stack[1], QStringLiteral("00401000 Varnodex.exe uCalc.Total (line 7)"));
    // This title is followed directly by the next one: an exception without call-stack lines takes
    // up a single line.
    EXPECT_EQ(stack[2], QStringLiteral("EOleException"));
    EXPECT_EQ(stack[3], QStringLiteral("EAccessViolation"));
    EXPECT_EQ(test_errrepview::formatAt(view->reCallStack, 0, 0).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(test_errrepview::formatAt(view->reCallStack, 1, 0).foreground().color(), QColor(0, 0, 0));
    EXPECT_EQ(view->reCallStack->palette().color(QPalette::Base), QColor(254, 249, 226));

    EXPECT_EQ(view->mErrorMessage->toPlainText(), QStringLiteral("Division by zero"));
    EXPECT_EQ(view->mComments->toPlainText(), QStringLiteral("Программа зависла при сохранении\nSecond line"));

    // Variables: groups in kind order, sections bulleted, the value of the
    // first entry of a name, colours and sizes by level.
    const QStringList vars = test_errrepview::blocks(view->reVariables);
    EXPECT_EQ(vars.mid(0, 3), (QStringList{QStringLiteral("[Undefined]"), QStringLiteral("{Misc}"), QStringLiteral("A = 1")}));
    EXPECT_TRUE(vars.contains(QStringLiteral("[Variables for supporter]")));
    EXPECT_TRUE(vars.contains(QStringLiteral("Клиника = Центральная")));
    // Sections of the same name are not merged: there are two headings, and both phone numbers
    // appear. The counts do not check which heading a number stands under.
    EXPECT_EQ(vars.count(QStringLiteral("{Support}")), 2);
    EXPECT_EQ(vars.count(QStringLiteral("Phone = 123")), 1);
    EXPECT_EQ(vars.count(QStringLiteral("Phone = 456")), 1);
    QTextEdit *v = view->reVariables;
    const QTextCharFormat heading = test_errrepview::formatAt(v, 0, 1);
    EXPECT_EQ(heading.foreground().color(), QColor(128, 0, 128));
    EXPECT_EQ(heading.fontPointSize(), 10);
    // The bullet comes from the block's list format and is not part of its text, so the text
    // comparison above cannot see it.
    EXPECT_NE(v->document()->findBlockByNumber(1).textList(), nullptr);
    EXPECT_EQ(v->document()->findBlockByNumber(2).textList(), nullptr);
    EXPECT_EQ(v->document()->findBlockByNumber(2).blockFormat().textIndent(), 20);
    // In "A = 1" column 0 is the name and column 4 the value.
    const QTextCharFormat name = test_errrepview::formatAt(v, 2, 0), value = test_errrepview::formatAt(v, 2, 4);
    EXPECT_EQ(name.foreground().color(), QColor(128, 0, 0));
    EXPECT_EQ(name.fontPointSize(), 9);
    EXPECT_EQ(value.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(value.fontPointSize(), 8);
}

TEST_F(ViewTest, VariablesOfAnUnnamedKindAndRepeatedNames)
{
    openReport([](TErrorReportData &r) {
        TVarsInfoGroup g;
        // Kind 7 has no name of its own, so the heading falls back to the number, "[Kind 7]".
        g.SetKind(7);
        TVarsInfoSection s;
        s.Name = "S";
        // The bytes 1 and 2 end each entry. The names differ only in letter case, and both lines
        // are expected to show "first": the value is looked up by name, ignoring case, and the
        // first match wins. Each entry still keeps its own line and its own spelling.
        s.Vars.SetTextStr(QByteArray("X=first\x01\x02x=second\x01\x02"));
        g.AddSection(s);
        r.VarGroups()->AddGroup(g);
    });
    EXPECT_EQ(test_errrepview::blocks(view->reVariables),
              (QStringList{QStringLiteral("[Kind 7]"), QStringLiteral("{S}"), QStringLiteral("X = first"),
                           QStringLiteral("x = first")}));
}

TEST_F(ViewTest, ImageToolsAppearWithTheFirstScreenshotOnly)
{
    // The report without a screenshot has to come first: once the bar has appeared it stays, as
    // the last check shows.
    view->OpenFile(test_errrepview::fixture("no-screenshot.erf"));
    EXPECT_FALSE(view->ImageToolBar->isVisible());
    view->OpenFile(test_errrepview::fixture("sample.erf"));
    EXPECT_TRUE(view->ImageToolBar->isVisible());
    EXPECT_EQ(view->ToolMode(), tmDrag);
    EXPECT_TRUE(view->tbDrag->isChecked());
    // isHidden() asks about the button's own flag. isVisible() would also depend on its parents,
    // and would not tell a hidden button from one on a hidden bar.
    EXPECT_TRUE(view->tbAttachToCrewdesk->isHidden());
    view->tbAttachToCrewdesk->show(); // as the host does
    EXPECT_TRUE(view->tbAttachToCrewdesk->isVisible());
    // Colours are held as 0x00BBGGRR, blue in the high byte, so 0x0000FF is red and 0xFF0000 is
    // blue.
    EXPECT_EQ(view->SelectedColor(), 0x0000FFu); // red
    view->OpenFile(test_errrepview::fixture("no-screenshot.erf"));
    EXPECT_TRUE(view->ImageToolBar->isVisible());
}

TEST_F(ViewTest, CallStackHintFollowsThePressedLine)
{
    openReport([](TErrorReportData &r) {
        // Add returns an index and Items turns it into a pointer. The first item is filled
        // completely before the second Add, so nothing depends on the pointer staying valid while
        // the list grows.
        TExceptionItem *first = r.Exceptions()->Items(r.Exceptions()->Add());
        first->Message = "first message";
        first->Title = "EFirst";
        first->CallStack = {"a", "b"};
        TExceptionItem *second = r.Exceptions()->Items(r.Exceptions()->Add());
        second->Message = "second message";
        second->Title = "ESecond";
        second->CallStack = {"c"};
    });
    QWidget *vp = view->reCallStack->viewport();
    // The last exception is shown first, so the lines are 0 ESecond, 1 c, 2 EFirst, 3 a, 4 b.
    // Title and call-stack lines alike must lead to the message of the exception they belong to.
    const QList<QPair<int, QString>> cases{{0, QStringLiteral("second message")},
                                           {1, QStringLiteral("second message")},
                                           {2, QStringLiteral("first message")},
                                           {4, QStringLiteral("first message")}};
    for (const auto &c : cases) {
        // The tool tip lives only between press and release, so it is checked in between and must
        // be empty after the release.
        QTest::mousePress(vp, Qt::LeftButton, {}, blockPoint(view->reCallStack, c.first));
        EXPECT_EQ(view->CallStackHint(), c.second) << "line " << c.first;
        EXPECT_EQ(view->reCallStack->toolTip(), c.second);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, blockPoint(view->reCallStack, c.first));
        EXPECT_EQ(view->reCallStack->toolTip(), QString());
    }
    // The right button shows nothing.
    QTest::mousePress(vp, Qt::RightButton, {}, blockPoint(view->reCallStack, 0));
    EXPECT_EQ(view->CallStackHint(), QString());
}

TEST_F(ViewTest, DrawAndDeleteMarks)
{
    view->OpenFile(test_errrepview::fixture("sample.erf"));
    TDrawObjectsList *marks = view->Report()->DrawObjects();
    // The sample may bring marks of its own. The counts and indexes below need an empty list.
    marks->Clear();
    QTest::mouseClick(view->tbDraw, Qt::LeftButton);
    EXPECT_EQ(view->ToolMode(), tmDraw);
    EXPECT_EQ(box()->cursor().shape(), Qt::CrossCursor);
    // A move with the button held before any mark exists adds nothing.
    QMouseEvent early(QEvent::MouseMove, QPointF(5, 5), box()->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the result can be checked on the next line without running
    // the event loop.
    QApplication::sendEvent(box(), &early);
    EXPECT_EQ(marks->Count(), 0);

    // findText gives -1 for an unknown name, which would leave the box without a selection. The
    // colour check below would then fail instead of passing on the default red.
    view->ColorBox->setCurrentIndex(view->ColorBox->findText(QStringLiteral("Blue")));
    QTest::mousePress(box(), Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 12), box()->mapToGlobal(QPointF(20, 12)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box(), &move);
    QTest::mouseRelease(box(), Qt::LeftButton, {}, QPoint(20, 12));
    ASSERT_EQ(marks->Count(), 1);
    EXPECT_EQ(marks->Items(0)->Color, 0xFF0000u);
    // The press and the move give one point each. The release at the same place as the move must
    // not leave a third.
    EXPECT_EQ(marks->Items(0)->PointList(), (QList<QPoint>{QPoint(10, 10), QPoint(20, 12)}));
    // A second mark over the same point.
    QTest::mousePress(box(), Qt::LeftButton, {}, QPoint(12, 12));
    QTest::mouseRelease(box(), Qt::LeftButton, {}, QPoint(12, 12));
    ASSERT_EQ(marks->Count(), 2);

    // Delete within 5 pixels: No keeps both, Yes takes the older one.
    QTest::mouseClick(view->tbDeleteDrawObject, Qt::LeftButton);
    EXPECT_FALSE(view->tbDraw->isChecked());
    struct Case {
        TMsgDlgBtn answer;
        int left;
    } cases[] = {{mbNo, 2}, {mbYes, 1}};
    for (const Case &c : cases) {
        reply = c.answer;
        // Both marks are in reach of (15, 15): the newer one's point (12, 12) is 3 away on each
        // axis, the older one's (10, 10) is 5 away on each and (20, 12) is 5 and 3 away. The older
        // mark goes although the newer is closer, so list order decides and not distance.
        QTest::mousePress(box(), Qt::LeftButton, {}, QPoint(15, 15));
        EXPECT_EQ(marks->Count(), c.left);
    }
    // One question for each press, even with two marks in reach.
    EXPECT_EQ(dialog->messages, (QStringList{QStringLiteral("Delete draw object?"), QStringLiteral("Delete draw object?")}));
    EXPECT_EQ(marks->Items(0)->PointList(), QList<QPoint>{QPoint(12, 12)});
    // Nowhere near a mark: no question.
    QTest::mousePress(box(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(dialog->messages.size(), 2);
}

TEST_F(ViewTest, DragScrollsByTheDistanceFromThePress)
{
    openReport([](TErrorReportData &r) {
        // The image must be larger than the 900 x 700 view in both directions. A smaller one would
        // leave the scroll bars without a range, and setValue(100) would be cut to 0.
        QImage big(2400, 1800, QImage::Format_RGB32);
        big.fill(Qt::gray);
        r.SetScreenshot(big);
    });
    QScrollBar *h = view->scbImage->horizontalScrollBar(), *v = view->scbImage->verticalScrollBar();
    h->setValue(100);
    v->setValue(100);
    QTest::mousePress(box(), Qt::LeftButton, {}, QPoint(300, 300));
    // From (300, 300) to (260, 270) is 40 to the left and 30 up. The picture follows the mouse, so
    // the bars move the other way: 100 + 40 = 140 and 100 + 30 = 130. The global position is taken
    // before the scroll shifts the box.
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 270), box()->mapToGlobal(QPointF(260, 270)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box(), &move);
    EXPECT_EQ(h->value(), 140);
    EXPECT_EQ(v->value(), 130);
}

TEST_F(ViewTest, AutofitLayout)
{
    // A margin of 10 is kept on each side, so 1020 x 800 leaves 1000 x 780. The first image is
    // halved to 1000 x 500 and centred at (800 - 500) / 2 = 150. The second is limited by its
    // height, 780 / 2000 = 0.39, giving a width of 390 and a left edge of (1020 - 390) / 2 = 315.
    // The third fits exactly and keeps its size. An image smaller than the room is not covered.
    struct Case {
        QSize box, image;
        QRect place;
    } cases[] = {
        {QSize(1020, 800), QSize(2000, 1000), QRect(10, 150, 1000, 500)},
        {QSize(1020, 800), QSize(1000, 2000), QRect(315, 10, 390, 780)},
        {QSize(420, 320), QSize(400, 300), QRect(10, 10, 400, 300)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErfAutofitRect(c.box, c.image), c.place) << c.image.width() << "x" << c.image.height();

    openReport([](TErrorReportData &r) {
        QImage wide(2000, 1000, QImage::Format_RGB32);
        wide.fill(Qt::white);
        r.SetScreenshot(wide);
    });
    view->SetAutofit(true);
    // Computed from the size of the scroll area itself, not of its viewport; the view has to use
    // the same size or the rectangles differ.
    const QRect place = ErfAutofitRect(view->scbImage->size(), QSize(2000, 1000));
    EXPECT_EQ(view->imgDesktop->geometry(), place);
    EXPECT_EQ(view->PaintImage->geometry(), place);
    // Marks drawn on the fitted image land in screenshot pixels.
    QTest::mouseClick(view->tbDraw, Qt::LeftButton);
    QTest::mousePress(box(), Qt::LeftButton, {}, QPoint(place.width() / 2, place.height() / 2));
    // The mark is there as soon as the button goes down; no release is needed.
    const QPoint p = view->Report()->DrawObjects()->Items(0)->Points(0);
    // At this view size one pixel on the fitted picture stands for more than two screenshot
    // pixels, and halving the width drops a fraction. The middle can therefore only be hit to
    // within a few pixels.
    EXPECT_NEAR(p.x(), 1000, 3);
    EXPECT_NEAR(p.y(), 500, 3);
    view->SetAutofit(false);
    EXPECT_EQ(view->imgDesktop->geometry(), QRect(0, 0, 2000, 1000));
}

TEST_F(ViewTest, OpenAndSaveFailuresAndComments)
{
    view->OpenFile(test_errrepview::fixture("sample.erf"));
    const QString missing = dir.filePath(QStringLiteral("missing.erf"));
    try {
        view->OpenFile(missing);
        // FAIL returns from the test and throws nothing by default, so the catch below does not
        // take it for the expected error.
        FAIL() << "no error";
    } catch (const Exception &e) {
        // The wrapper text of a failed open has no colon after "message", while that of a failed
        // save further down has one. Both are matched exactly.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Open failed with message \"Cannot open file \""))) << e.Message().toStdString();
    }
    EXPECT_EQ(view->mErrorMessage->toPlainText(), QStringLiteral("Division by zero")); // display kept

    view->mComments->setPlainText(QStringLiteral("Новый комментарий\nline two"));
    const QString saved = dir.filePath(QStringLiteral("saved.erf"));
    // Saving works after the failed open because the sample report is still loaded. The edited
    // comments go into it.
    view->SaveFile(saved);
    TErrorReportData back;
    back.LoadFromFile(saved);
    // The editor's text is split into one entry per line and stored in code page 1251. The second
    // line is ASCII and has the same bytes there.
    EXPECT_EQ(back.Comments(), (QList<QByteArray>{Cp1251::encode(QStringLiteral("Новый комментарий")), "line two"}));
    try {
        // The folder does not exist and saving is not expected to create it.
        view->SaveFile(dir.filePath(QStringLiteral("no/folder/x.erf")));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Save failed with message: \"Cannot create file"))) << e.Message().toStdString();
    }
    int saves = 0;
    view->OnSaveRequest = [&](TObject *) { ++saves; };
    QTest::mouseClick(view->SaveButton, Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    // A failing save request is shown, not thrown through the event loop.
    const TAppShowMessageHook previous = TOrvAppComponentFactory::ShowMessageHook();
    QStringList shown;
    TOrvAppComponentFactory::SetShowMessageHook([&](const QString &Msg, TMsgDlgType) { shown << Msg; });
    view->OnSaveRequest = [](TObject *) { throw Exception(QStringLiteral("Save failed with message: \"disk full\"")); };
    QTest::mouseClick(view->SaveButton, Qt::LeftButton);
    TOrvAppComponentFactory::SetShowMessageHook(previous);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Save failed with message: \"disk full\"")});
}

TEST_F(ViewTest, FileViewRegistryOpensThroughTheInterface)
{
    // The lookup takes the extension with or without its dot and in any letter case. An unknown
    // one gives an entry whose Class is null, as the last check shows.
    const TFileViewClass entry = FindFileView(QStringLiteral(".Erf"));
    ASSERT_EQ(entry.Class, TErrorReportView::ClassInfo());
    std::unique_ptr<QWidget> frame(entry.Create(nullptr));
    // QWidget and IFileView are not related to each other, so only a dynamic_cast can get from one
    // to the other, through the real class of the object.
    auto *fileView = dynamic_cast<IFileView *>(frame.get());
    ASSERT_NE(fileView, nullptr);
    fileView->OpenFile(test_errrepview::fixture("sample.erf"));
    // The static_cast is allowed because entry.Class was checked above to be this very class.
    EXPECT_TRUE(static_cast<TErrorReportView *>(frame.get())->ReportShown());
    EXPECT_EQ(FindFileView(QStringLiteral("txt")).Class, nullptr);
}

// Pictures of the view and the about box for a person to look at: written
// when ORV_SCREENSHOT_DIR names a folder (run under a display server).
TEST(ViewScreenshots, WrittenOnRequest)
{
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    // An unset variable and an empty one both give an empty string and skip the test.
    if (out.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    TErrorReportData r;
    QImage desk(900, 560, QImage::Format_RGB32);
    desk.fill(QColor(0, 96, 128));
    {
        // The inner block ends the painter before the image is handed on. A QImage must not be
        // copied or passed along while a painter is still working on it.
        QPainter p(&desk);
        p.fillRect(60, 40, 620, 420, QColor(236, 233, 216));
        p.fillRect(60, 40, 620, 26, QColor(0, 84, 227));
        p.setPen(Qt::white);
        p.drawText(70, 58, QStringLiteral("Varnodex - Patient card"));
        p.setPen(Qt::black);
        // Twelve rows, 26 pixels apart, have their baselines from y = 100 to 386 and stay inside
        // the window drawn above, which ends at 460.
        for (int i = 0; i < 12; ++i)
            p.drawText(80, 100 + i * 26, QStringLiteral("Field %1: value %2").arg(i + 1).arg(1000 + i * 37));
        p.fillRect(360, 200, 300, 120, QColor(255, 255, 225));
        p.drawRect(360, 200, 300, 120);
        p.drawText(380, 250, QStringLiteral("Access violation at address 0040A1B2"));
    }
    r.SetScreenshot(desk);
    r.SetComments({"The program stopped while I was saving the card.", "It happened twice today."});
    const char *titles[] = {"EAccessViolation", "EOleException"};
    const char *messages[] = {"Access violation at address 0040A1B2", "Connection to the server was lost"};
    // The second exception is added last, so the view shows it first.
    for (int e = 0; e < 2; ++e) {
        TExceptionItem *item = r.Exceptions()->Items(r.Exceptions()->Add());
        item->Title = titles[e];
        item->Message = messages[e];
        for (int i = 0; i < 6; ++i)
            item->CallStack << QByteArray("0040A1B2 Varnodex.exe uMain.SaveRecord (line ") + QByteArray::number(100 + i * 7) + ")";
    }
    for (int kind : {1, 3, 4}) {
        TVarsInfoGroup g;
        // The kind is stored in one byte, hence the cast from the loop's int.
        g.SetKind(quint8(kind));
        TVarsInfoSection s;
        s.Name = "Session";
        // The literal is split after \x02 on purpose. A hex escape takes every hex digit that
        // follows, so the D and a of "Database" would become part of it. The S of "SPID" is no hex
        // digit and needs no split.
        s.Vars.SetTextStr(QByteArray("User=DOCTOR\x01\x02" "Database=CLINIC\x01\x02" "SPID=57\x01\x02"));
        g.AddSection(s);
        r.VarGroups()->AddGroup(g);
    }
    TDrawObjItem *ring = r.DrawObjects()->Add();
    ring->Color = 0x0000FF;
    // Steps of 10 degrees from 0 to 360 give 37 points, the last one on the first, so the ring
    // closes. Its centre (510, 260) is the middle of the message box drawn above.
    for (int a = 0; a <= 36; ++a)
        ring->AddPoint(510 + int(170 * std::cos(a * M_PI / 18)), 260 + int(75 * std::sin(a * M_PI / 18)));
    TDrawObjItem *line = r.DrawObjects()->Add();
    line->Color = 0xFF0000;
    line->AddPoint(80, 420);
    line->AddPoint(300, 430);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.erf"));
    r.SaveToFile(file);

    InitErrRepViewUnit();
    std::unique_ptr<TErrorReportView> view(CreateForm<TErrorReportView>());
    view->resize(1000, 760);
    view->show();
    view->OpenFile(file);
    // Runs the event loop for a moment so that layout and painting are done before the picture is
    // taken.
    QTest::qWait(200);
    // save() returns false if the folder does not exist, so the variable must name an existing
    // one.
    EXPECT_TRUE(view->grab().save(out + QStringLiteral("/faultlens-view-screen.png")));
    // The pages are chosen by position. Reordering them changes the picture without failing the
    // test.
    view->pcMain->setCurrentIndex(1);
    view->PageControl1->setCurrentIndex(1);
    QTest::qWait(200);
    EXPECT_TRUE(view->grab().save(out + QStringLiteral("/faultlens-view-callstack.png")));
}
