#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/sheet/bookfile.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "orv_lib/rgen_lib/printers/printersorv.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/source/cellstyle.h"
#include "orv_lib/rgen_lib/source/condformat.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/colordialog.h"
#include "orv_lib/rgen_lib/ui/dialogs/condeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/imagesdesigner.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"
#include "tests/support/qt_printers.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_rptdialogs_cpp {

// A printer "Laser" of 2541 dots per inch (1000 dots a centimetre) with
// A4 21.0 x 29.7 cm (selected), A5 14.8 x 21.0 cm and Letter; unprintable
// margins 0.5 cm left and right, 1.0 cm top and bottom.  "Empty" offers
// no paper.
class TDialogPrinters : public IPrinterSource
{
public:
    QString Default = QStringLiteral("Laser");
    bool Landscape = false;

    QStringList PrinterNames() override { return {QStringLiteral("Laser"), QStringLiteral("Empty")}; }
    QString DefaultPrinterName() override { return Default; }
    bool DefaultLandscape() override { return Landscape; }
    TPrinterPapers Papers(const QString &printer) override
    {
        TPrinterPapers out;
        out.Opened = true;
        out.Rotation = 90;
        if (printer == QLatin1String("Laser")) {
            out.CurrentPaperId = 9;
            out.Papers = {{11, QStringLiteral("A5")}, {9, QStringLiteral("A4")}, {1, QStringLiteral("Letter")}};
        }
        return out;
    }
    bool MeasurePaper(const QString &printer, int paperId, TPaperMetrics &m) override
    {
        if (printer != QLatin1String("Laser"))
            return false;
        m.PhysicalWidth = paperId == 9 ? 21000 : paperId == 11 ? 14800 : 21590;
        m.PhysicalHeight = paperId == 9 ? 29700 : paperId == 11 ? 21000 : 27940;
        m.PhysicalOffsetX = 500;
        m.PhysicalOffsetY = 1000;
        m.HorzRes = m.PhysicalWidth - 1000;
        m.VertRes = m.PhysicalHeight - 2000;
        m.PixelsPerInchX = m.PixelsPerInchY = 2541;
        return true;
    }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }
};

class RptDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto s = std::make_unique<TDialogPrinters>();
        source = s.get();
        SetPrinterSource(std::move(s));
        TOrvAppComponentFactory::SetShowMessageHook([this](const QString &m, TMsgDlgType) { messages << m; });
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        SetPrinterSource(nullptr);
    }
    QString Picture(const QString &name, QSize size, QColor color = Qt::red) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(dir.filePath(name)));
        return dir.filePath(name);
    }

    QTemporaryDir dir;
    TDialogPrinters *source = nullptr;
    QStringList messages;
};

// Runs f on the next turn of the event loop (inside a modal run).
void Later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

template <class T>
T *TopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = dynamic_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// A mouse move with the left button held (or none), as the platform sends
// it.
void DragTo(QWidget *w, const QPoint &p, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QString Sep(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

} // namespace test_rptdialogs_cpp

using namespace test_rptdialogs_cpp;

// ------------------------------------------------------------------ conditions

// An empty list opens with one empty row and the count 1; OK with that
// row still empty gives an empty list.  Rows typed in, the middle one
// blank, come back as two conditions; the colour menu on a panel changes
// the cell and the font colour of its row; fewer rows drop rows from the
// end.
TEST_F(RptDialogs, ConditionRowsKeptAndDropped)
{
    TConditionFormatList list;
    Later([] {
        auto *dlg = TopLevel<TfmConditionListEditor>();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Условное форматирование"));
        EXPECT_EQ(dlg->Rows.size(), 1u);
        EXPECT_EQ(dlg->seRowCount->value(), 1);
        EXPECT_EQ(dlg->Rows[0]->Label->text(), QStringLiteral("1)"));
        EXPECT_EQ(dlg->Rows[0]->Panel->text(), QStringLiteral("Текст"));
        // Laid out over the width of the shown scroll box.
        EXPECT_EQ(dlg->Rows[0]->Panel->geometry().right(), dlg->sbConditions->viewport()->width() - 24);
        EXPECT_GT(dlg->Rows[0]->Edit->width(), 200);
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditConditionFormats(list));
    EXPECT_EQ(list.Count(), 0);

    TRptColor asked = -1;
    QString caption;
    Later([&] {
        auto *dlg = TopLevel<TfmConditionListEditor>();
        ASSERT_NE(dlg, nullptr);
        dlg->ChooseColor = [&](TRptColor &color, const QString &title) {
            asked = color;
            caption = title;
            color = title == QStringLiteral("Цвет шрифта") ? 0x0000FF : 0x00FF00;
            return true;
        };
        dlg->seRowCount->setValue(4);
        ASSERT_EQ(dlg->Rows.size(), 4u);
        EXPECT_EQ(dlg->Rows[3]->Label->text(), QStringLiteral("4)"));
        // Each row lies below the one before, its panel right of its edit.
        EXPECT_GT(dlg->Rows[1]->Panel->y(), dlg->Rows[0]->Panel->y() + dlg->Rows[0]->Panel->height());
        EXPECT_LT(dlg->Rows[0]->Edit->geometry().right(), dlg->Rows[0]->Panel->x());
        QTest::keyClicks(dlg->Rows[0]->Edit, QStringLiteral(" [SUMMA] > 100 "));
        QTest::keyClicks(dlg->Rows[1]->Edit, QStringLiteral("   "));
        QTest::keyClicks(dlg->Rows[2]->Edit, QStringLiteral("[DEBT] = 1"));
        QTest::keyClicks(dlg->Rows[3]->Edit, QStringLiteral("[GONE] = 1"));
        dlg->seRowCount->setValue(3);
        EXPECT_EQ(dlg->Rows.size(), 3u);

        // The menu opens on a mouse-up on the third row's panel.
        QTest::mouseClick(dlg->Rows[2]->Panel, Qt::LeftButton);
        EXPECT_EQ(dlg->ChosenPanel, dlg->Rows[2]->Panel);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->pm1->isVisible(); }));
        dlg->miCellColor->trigger();
        dlg->pm1->hide();
        EXPECT_EQ(asked, 0xFFFFFF);
        EXPECT_EQ(caption, QStringLiteral("Цвет фона ячейки"));
        dlg->miFontColor->trigger();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(dlg->ChosenPanel, nullptr);
        // Without a chosen panel the menu does nothing.
        asked = -1;
        dlg->miCellColor->trigger();
        EXPECT_EQ(asked, -1);
        QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditConditionFormats(list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->Expression, QStringLiteral("[SUMMA] > 100"));
    EXPECT_EQ(list.GetItem(0)->CellColor, 0xFFFFFF);
    EXPECT_EQ(list.GetItem(1)->Expression, QStringLiteral("[DEBT] = 1"));
    EXPECT_EQ(list.GetItem(1)->CellColor, 0x00FF00);
    EXPECT_EQ(list.GetItem(1)->FontColor, 0x0000FF);

    // Opened again: the two rows; Cancel leaves the list alone.
    Later([] {
        auto *dlg = TopLevel<TfmConditionListEditor>();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->seRowCount->value(), 2);
        EXPECT_EQ(dlg->Rows[1]->Edit->text(), QStringLiteral("[DEBT] = 1"));
        EXPECT_EQ(dlg->Rows[1]->Panel->Color(), 0x00FF00);
        dlg->Rows[0]->Edit->clear();
        QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EditConditionFormats(list));
    EXPECT_EQ(list.Count(), 2);
}

// ------------------------------------------------------------------ colours

// The custom colours come from "ColorsSchema.ini" into the dialog's slots
// and go back after OK only; a cancelled dialog and an empty file name
// write nothing.
TEST_F(RptDialogs, CustomColoursRoundTrip)
{
    const QString file = dir.filePath(QStringLiteral("ColorsSchema.ini"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[CustomColors]\r\nColorA=0000FF\r\nColorB=FF0000\r\n[Other]\r\nKeep=1\r\n");
    }
    IniFileForget(file);
    TOrvColorDialog dlg;
    dlg.Folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(dlg.FileName(), file);
    dlg.Color = 0x00FF00;
    Later([&] {
        EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 0, 0));
        EXPECT_EQ(QColorDialog::customColor(1), QColor(0, 0, 255));
        EXPECT_EQ(QColorDialog::customColor(2), QColor(Qt::white));
        EXPECT_EQ(dlg.currentColor(), QColor(0, 255, 0));
        QColorDialog::setCustomColor(2, QColor(0x12, 0x34, 0x56));
        dlg.setCurrentColor(QColor(0x10, 0x20, 0x30));
        dlg.accept();
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Color, 0x302010);
    IniFileForget(file);
    {
        TIniFileFake ini(file);
        EXPECT_EQ(ini.ReadString(QStringLiteral("CustomColors"), QStringLiteral("ColorA"), QString()),
                  QStringLiteral("FF"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("CustomColors"), QStringLiteral("ColorC"), QString()),
                  QStringLiteral("563412"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("CustomColors"), QStringLiteral("ColorP"), QString()),
                  QStringLiteral("FFFFFF"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), QString()), QStringLiteral("1"));
    }
    // Loaded back into a new dialog.
    TOrvColorDialog again;
    again.Folder = dlg.Folder;
    QColorDialog::setCustomColor(2, Qt::black);
    again.LoadCustomColors();
    EXPECT_EQ(QColorDialog::customColor(2), QColor(0x12, 0x34, 0x56));

    // Cancel writes nothing.
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Later([&] {
        QColorDialog::setCustomColor(0, Qt::black);
        again.reject();
    });
    EXPECT_FALSE(again.Execute());
    IniFileForget(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);

    // No file name: nothing read or written.
    TOrvColorDialog none;
    none.Folder = dir.path() + QStringLiteral("/sub/");
    none.ConfigFileName.clear();
    Later([&] { none.accept(); });
    EXPECT_TRUE(none.Execute());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sub"))));
}

// ------------------------------------------------------------------ cell style

// The frame shows the style, the colour and font buttons change it at once
// through their choosers, and saving takes the text and the pressed
// alignment.
TEST_F(RptDialogs, CellStyleFrame)
{
    TRptFont reference;
    reference.Name = QStringLiteral("Liberation Serif");
    TCellStyleInfo style(&reference);
    style.Text = QStringLiteral("Итоги за месяц");
    style.Color = 0xFFFFFF;
    style.HorAlignment = 1;
    style.Font.Size = 12;
    style.Font.Style = fsBold;
    std::unique_ptr<TfrmCellStyleEditor> frame(TfrmCellStyleEditor::Create());
    frame->show();
    frame->LoadStyle(&style);
    EXPECT_EQ(frame->edtTitleText->text(), QStringLiteral("Итоги за месяц"));
    EXPECT_EQ(frame->lblFontLbl->text(), QStringLiteral("Liberation Serif 12pt ,"));
    EXPECT_TRUE(frame->lblFontLbl->font().bold());
    EXPECT_TRUE(frame->btnAlignCenter->isChecked());
    EXPECT_EQ(frame->pnlCellColor->palette().color(QPalette::Window), QColor(Qt::white));

    TRptColor offered = 0;
    frame->OnSelectColor = [&](TRptColor c) {
        offered = c;
        return TRptColor(0x0080FF);
    };
    QTest::mouseClick(frame->btnColor, Qt::LeftButton);
    EXPECT_EQ(offered, 0xFFFFFF);
    EXPECT_EQ(style.Color, 0x0080FF);
    EXPECT_EQ(frame->pnlCellColor->palette().color(QPalette::Window), QColor(0xFF, 0x80, 0x00));

    frame->OnSelectFont = [](TRptFont &f) {
        f.Name = QStringLiteral("Liberation Mono");
        f.Size = 9;
        return true;
    };
    QTest::mouseClick(frame->btnFont, Qt::LeftButton);
    EXPECT_EQ(style.Font.Name, QStringLiteral("Liberation Mono"));
    EXPECT_EQ(frame->lblFontLbl->text(), QStringLiteral("Liberation Mono 9pt ,"));

    frame->edtTitleText->clear();
    QTest::keyClicks(frame->edtTitleText, QStringLiteral("Total"));
    QTest::mouseClick(frame->btnAlignRight, Qt::LeftButton);
    EXPECT_EQ(style.Text, QStringLiteral("Итоги за месяц"));
    frame->SaveStyle();
    EXPECT_EQ(style.Text, QStringLiteral("Total"));
    EXPECT_EQ(style.HorAlignment, 2);
}

// ------------------------------------------------------------------ printer setup

// The papers of the default printer with its selected paper chosen; the
// size as the sheet lies; the portrait size stored whatever the
// orientation.
TEST_F(RptDialogs, PrinterSetupPaperSizes)
{
    struct Case
    {
        const char *Paper;
        bool Landscape;
        const char *X, *Y;
        double Width, Height;
    };
    const Case cases[] = {
        {"A4", false, "21.0", "29.7", 21.0, 29.7},
        {"A4", true, "29.7", "21.0", 21.0, 29.7},
        {"A5", false, "14.8", "21.0", 14.8, 21.0},
        {"A5", true, "21.0", "14.8", 14.8, 21.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Paper) + (c.Landscape ? " landscape" : " portrait"));
        TReportPageInfo page;
        page.SetPageFormatType(QString::fromLatin1(c.Paper));
        page.SetLandscape(c.Landscape);
        QWidget host;
        std::unique_ptr<TfmPrinterSetup> panel(TfmPrinterSetup::Create(&host, 8, 16, &page));
        EXPECT_EQ(panel->parentWidget(), &host);
        EXPECT_EQ(panel->pos(), QPoint(8, 16));
        EXPECT_EQ(panel->cbFormats->count(), 3);
        EXPECT_EQ(panel->cbFormats->currentText(), QString::fromLatin1(c.Paper));
        EXPECT_EQ(panel->rbtnLanscape->isChecked(), c.Landscape);
        EXPECT_EQ(panel->rbtnPortrait->isChecked(), !c.Landscape);
        EXPECT_EQ(panel->edX->text(), Sep(QString::fromLatin1(c.X)));
        EXPECT_EQ(panel->edY->text(), Sep(QString::fromLatin1(c.Y)));
        EXPECT_FALSE(panel->edX->isEnabled());
        EXPECT_EQ(panel->imgLandcape->isVisibleTo(panel.get()), c.Landscape);
        EXPECT_TRUE(panel->ValidateInput());
        panel->ApplyToPageInfo();
        EXPECT_DOUBLE_EQ(page.PageWidth(), c.Width);
        EXPECT_DOUBLE_EQ(page.PageHeight(), c.Height);
        EXPECT_EQ(page.Landscape(), c.Landscape);
        EXPECT_EQ(page.PageFormatType(), QString::fromLatin1(c.Paper));
    }

    // Turning the sheet by a click turns the size; a paper the printer
    // does not offer leaves its selected paper chosen.
    TReportPageInfo page;
    page.SetPageFormatType(QStringLiteral("A3"));
    page.SetLandscape(false);
    std::unique_ptr<TfmPrinterSetup> panel(TfmPrinterSetup::Create(nullptr, 0, 0, &page));
    EXPECT_EQ(panel->cbFormats->currentText(), QStringLiteral("A4"));
    panel->show();
    QTest::mouseClick(panel->rbtnLanscape, Qt::LeftButton, {}, QPoint(4, panel->rbtnLanscape->height() / 2));
    EXPECT_EQ(panel->edX->text(), Sep(QStringLiteral("29.7")));
    EXPECT_TRUE(panel->imgLandcape->isVisible());
    panel->cbFormats->setCurrentIndex(panel->cbFormats->findText(QStringLiteral("Letter")));
    EXPECT_EQ(panel->edX->text(), Sep(QStringLiteral("27.9")));
    EXPECT_EQ(panel->edY->text(), Sep(QStringLiteral("21.6")));
    // Only digits, points and the decimal separator can be typed.
    panel->edX->setEnabled(true);
    panel->edX->clear();
    QTest::keyClicks(panel->edX, QStringLiteral("2a7x.5"));
    EXPECT_EQ(panel->edX->text(), QStringLiteral("27.5"));
    QTest::keyClick(panel->edX, Qt::Key_Backspace);
    EXPECT_EQ(panel->edX->text(), QStringLiteral("27."));
}

// A default page setup takes the orientation of the system's print
// settings and is default no more; without a paper the panel refuses;
// without a default printer the list is empty.
TEST_F(RptDialogs, PrinterSetupDefaultsAndRefusals)
{
    source->Landscape = true;
    TReportPageInfo page;
    ASSERT_TRUE(page.IsDefault());
    std::unique_ptr<TfmPrinterSetup> panel(TfmPrinterSetup::Create(nullptr, 0, 0, &page));
    EXPECT_TRUE(panel->rbtnLanscape->isChecked());
    EXPECT_TRUE(page.Landscape());
    EXPECT_FALSE(page.IsDefault());
    EXPECT_EQ(panel->edX->text(), Sep(QStringLiteral("29.7")));

    panel->cbFormats->setCurrentIndex(-1);
    try {
        panel->ValidateInput();
        ADD_FAILURE() << "no paper accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Не выбран формат бумаги"));
    }

    source->Default = QStringLiteral("Empty");
    GetOrvPrinters()->Refresh();
    TReportPageInfo other;
    std::unique_ptr<TfmPrinterSetup> none(TfmPrinterSetup::Create(nullptr, 0, 0, &other));
    EXPECT_EQ(none->cbFormats->count(), 0);
    EXPECT_EQ(none->GetSelectedFormat(), nullptr);
    EXPECT_EQ(none->edX->text(), QStringLiteral("21,0"));
    source->Default = QStringLiteral("Laser");
    GetOrvPrinters()->Refresh();
}

// ------------------------------------------------------------------ picture designer

namespace test_rptdialogs_cpp {

// The designer on a page setup with one picture 4 x 2 cm at 2 cm, 3 cm
// from the printable area's corner, its paint box sized so that the A4
// page is drawn at 20 pixels a centimetre (half a millimetre a pixel).
class Designer : public RptDialogs
{
protected:
    void SetUp() override
    {
        RptDialogs::SetUp();
        page.SetPrinterName(QStringLiteral("Laser"));
        page.SetPageFormatType(QStringLiteral("A4"));
        logo = new TImageInfo;
        logo->FileName = Picture(QStringLiteral("logo.png"), QSize(200, 100));
        logo->Left = 2;
        logo->Top = 3;
        logo->Width = 4;
        logo->Height = 2;
        page.AddImage(logo);
    }
    void Open()
    {
        form.reset(TfmPreviewImagesDesigner::Create());
        form->PaintBox1->setFixedSize(600, 634);
        form->SetTarget(&page);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Scale > 0; }));
        ASSERT_NEAR(form->Scale, 0.05, 1e-9);
    }
    // The selected picture in millimetres from the paper's edge, as the
    // spin edits show it.
    QList<int> Shown() const
    {
        return {form->sedLeft->value(), form->sedTop->value(), form->sedWidth->value(), form->sedHeight->value()};
    }
    void Press(const QPoint &p) { QTest::mousePress(form->PaintBox1, Qt::LeftButton, {}, p); }
    void Release(const QPoint &p) { QTest::mouseRelease(form->PaintBox1, Qt::LeftButton, {}, p); }
    // Selects the picture by a click in its middle.
    void Select(TLogo *l)
    {
        const QPoint middle((l->Box.Left + l->Box.Right) / 2, (l->Box.Top + l->Box.Bottom) / 2);
        Press(middle);
        Release(middle);
    }

    TReportPageInfo page;
    TImageInfo *logo = nullptr;
    std::unique_ptr<TfmPreviewImagesDesigner> form;
};

} // namespace test_rptdialogs_cpp

// The page and its picture as listed and shown: the box on the paint box
// from the printable area's corner, the fields in millimetres from the
// paper's edge; nothing selected at first.
TEST_F(Designer, OpensOnThePageSetup)
{
    Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройка изображений в отчете"));
    EXPECT_GE(form->minimumWidth(), 584);
    ASSERT_EQ(form->Logos.size(), 1u);
    EXPECT_EQ(form->lbxImages->item(0)->text(), QStringLiteral("logo.png"));
    // The page at 90, 20; the printable area 0.5 cm and 1 cm in.
    EXPECT_NEAR(form->PaperRect.left(), 90, 0.01);
    EXPECT_NEAR(form->PrintableRect.left(), 100, 0.01);
    EXPECT_NEAR(form->PrintableRect.top(), 40, 0.01);
    EXPECT_EQ(form->Logos[0]->Box, (TLogoBox{140, 100, 220, 140}));
    EXPECT_FALSE(form->sedLeft->isEnabled());
    EXPECT_FALSE(form->btnDeleteImage->isEnabled());
    EXPECT_FALSE(form->btnApply->isEnabled());
    EXPECT_EQ(form->PaintBox1->PageImage().pixelColor(180, 120), QColor(Qt::red));

    Select(form->Logos[0].get());
    EXPECT_TRUE(form->Logos[0]->Selected);
    EXPECT_EQ(form->lbxImages->currentRow(), 0);
    EXPECT_EQ(Shown(), (QList<int>{25, 40, 40, 20}));
    EXPECT_TRUE(form->chbProportional->isChecked());
    EXPECT_FALSE(form->chbBackground->isChecked());
    // A click beside it deselects.
    Press(QPoint(400, 500));
    Release(QPoint(400, 500));
    EXPECT_EQ(form->SelectedLogo(), nullptr);
    EXPECT_FALSE(form->sedWidth->isEnabled());
    EXPECT_EQ(form->sedLeft->value(), 0);
    EXPECT_EQ(form->sedWidth->value(), form->sedWidth->minimum());
}

// Moving and sizing by mouse: the picture's place in millimetres after
// each drag, with and without proportions (aspect 0.5).  The picture
// starts at 25, 40 mm from the paper's edge, 40 x 20 mm; a pixel is half a
// millimetre.
TEST_F(Designer, DraggingAndResizing)
{
    struct Case
    {
        const char *Name;
        int Handle;
        bool Proportional;
        QList<QPoint> Moves; // pixels, one after the other
        QList<int> Expected; // left, top, width, height (mm)
    };
    const std::vector<Case> cases = {
        {"move", 0, true, {{20, 10}}, {35, 45, 40, 20}},
        {"right edge", 5, false, {{20, 7}}, {25, 40, 50, 20}},
        {"right edge kept", 5, true, {{20, 0}}, {25, 40, 50, 25}},
        {"left edge kept", 1, true, {{-20, 0}}, {15, 35, 50, 25}},
        {"bottom right", 6, false, {{20, 20}}, {25, 40, 50, 30}},
        {"bottom right kept", 6, true, {{20, 20}}, {25, 40, 60, 30}},
        {"top left kept", 2, true, {{-20, -20}}, {5, 30, 60, 30}},
        {"top right kept", 4, true, {{20, -20}}, {25, 30, 60, 30}},
        {"bottom left kept", 8, true, {{-20, 20}}, {5, 40, 60, 30}},
        {"top middle", 3, false, {{0, -20}}, {25, 30, 40, 30}},
        {"left edge past the right", 1, false, {{100, 0}, {20, 0}}, {65, 40, 20, 20}},
        {"top edge past the bottom", 3, false, {{0, 60}, {0, 10}}, {25, 60, 40, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        logo->Left = 2;
        logo->Top = 3;
        logo->Width = 4;
        logo->Height = 2;
        Open();
        TLogo *l = form->Logos[0].get();
        Select(l);
        form->chbProportional->setChecked(c.Proportional);
        QPoint at = c.Handle ? l->HandlePoint(c.Handle) : QPoint(150, 110);
        Press(at);
        EXPECT_EQ(form->GrabbedHandle, c.Handle);
        for (const QPoint &d : c.Moves) {
            at += d;
            DragTo(form->PaintBox1, at);
        }
        Release(at);
        EXPECT_EQ(Shown(), c.Expected);
        // Working holds centimetres from the printable area's corner.
        const TImageInfo *w = form->Working.GetImage(0);
        EXPECT_NEAR(w->Left, c.Expected[0] / 10.0 - 0.5, 1e-9);
        EXPECT_NEAR(w->Top, c.Expected[1] / 10.0 - 1.0, 1e-9);
        EXPECT_NEAR(w->Width, c.Expected[2] / 10.0, 1e-9);
        EXPECT_NEAR(w->Height, c.Expected[3] / 10.0, 1e-9);
        EXPECT_TRUE(form->btnApply->isEnabled());
        // The caller's page setup is untouched until Apply.
        EXPECT_DOUBLE_EQ(page.GetImage(0)->Width, 4);
    }
}

// Sizes typed in millimetres; proportions from the picture's pixels when
// its stored width is 0; the cursor over handles; hit testing prefers a
// normal picture over a background one below it.
TEST_F(Designer, FieldsCursorsAndHitTesting)
{
    logo->Width = 0;
    logo->Height = 0;
    auto *back = new TImageInfo;
    back->FileName = Picture(QStringLiteral("back.png"), QSize(100, 100), Qt::blue);
    back->Left = 1;
    back->Top = 2;
    back->Width = 10;
    back->Height = 10;
    back->Background = true;
    page.AddImage(back);
    Open();
    ASSERT_EQ(form->Logos.size(), 2u);
    TLogo *l = form->Logos[0].get();
    EXPECT_DOUBLE_EQ(l->AspectRatio, 0.5);
    // Where the normal picture covers the background one it is grabbed;
    // elsewhere the background one.
    const QPoint overBoth((l->Box.Left + l->Box.Right) / 2, (l->Box.Top + l->Box.Bottom) / 2);
    EXPECT_EQ(form->LogoAt(overBoth), l);
    EXPECT_EQ(form->LogoAt(QPoint(l->Box.Left - 10, l->Box.Top)), form->Logos[1].get());
    EXPECT_EQ(form->LogoAt(QPoint(10, 10)), nullptr);

    Select(l);
    form->sedWidth->setValue(250);
    EXPECT_EQ(Shown().mid(2), (QList<int>{250, 125}));
    EXPECT_NEAR(form->Working.GetImage(0)->Width, 25, 1e-9);
    EXPECT_NEAR(form->Working.GetImage(0)->Height, 12.5, 1e-9);
    form->chbProportional->setChecked(false);
    form->sedHeight->setValue(30);
    EXPECT_EQ(Shown().mid(2), (QList<int>{250, 30}));
    form->sedLeft->setValue(105);
    form->sedTop->setValue(10);
    EXPECT_NEAR(form->Working.GetImage(0)->Left, 10, 1e-9);
    EXPECT_NEAR(form->Working.GetImage(0)->Top, 0, 1e-9);
    EXPECT_EQ(l->Box.Left, 90 + 210);
    form->chbOnlyOnFirstPage->setChecked(true);
    EXPECT_TRUE(form->Working.GetImage(0)->OnlyOnFirstPage);
    form->chbBackground->setChecked(true);
    EXPECT_TRUE(form->Working.GetImage(0)->Background);

    DragTo(form->PaintBox1, l->HandlePoint(6), Qt::NoButton);
    EXPECT_EQ(form->PaintBox1->cursor().shape(), Qt::SizeFDiagCursor);
    DragTo(form->PaintBox1, l->HandlePoint(3), Qt::NoButton);
    EXPECT_EQ(form->PaintBox1->cursor().shape(), Qt::SizeVerCursor);
    DragTo(form->PaintBox1, QPoint(l->Box.Left + 20, l->Box.Top + 10), Qt::NoButton);
    EXPECT_EQ(form->PaintBox1->cursor().shape(), Qt::SizeAllCursor);
    DragTo(form->PaintBox1, QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(form->PaintBox1->cursor().shape(), Qt::ArrowCursor);
}

// Apply gives the pictures to the page setup and is disabled until the
// next change; Cancel after Apply keeps what was applied; pictures added
// and deleted.
TEST_F(Designer, ApplyAddDeleteAndCancel)
{
    Later([&] {
        auto *d = TopLevel<TfmPreviewImagesDesigner>();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isMaximized());
        EXPECT_FALSE(d->btnApply->isEnabled());
        d->AddImage(Picture(QStringLiteral("stamp.png"), QSize(60, 60), Qt::green));
        ASSERT_EQ(d->Logos.size(), 2u);
        EXPECT_EQ(d->SelectedLogo(), d->Logos[1].get());
        EXPECT_EQ(d->lbxImages->currentItem()->text(), QStringLiteral("stamp.png"));
        EXPECT_TRUE(d->btnApply->isEnabled());
        // A file that is no picture is refused and leaves nothing behind.
        QFile text(dir.filePath(QStringLiteral("notes.png")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("no picture");
        text.close();
        EXPECT_THROW(d->AddImage(text.fileName()), Exception);
        EXPECT_EQ(d->Working.GetImageCount(), 2);
        EXPECT_EQ(d->Logos.size(), 2u);
        QTest::mouseClick(d->btnApply, Qt::LeftButton);
        EXPECT_FALSE(d->btnApply->isEnabled());
        EXPECT_EQ(page.GetImageCount(), 2);
        // Deleting the first picture, then Cancel: the page setup keeps
        // both.
        d->lbxImages->setCurrentRow(0);
        EXPECT_TRUE(d->Logos[0]->Selected);
        QTest::mouseClick(d->btnDeleteImage, Qt::LeftButton);
        EXPECT_EQ(d->Working.GetImageCount(), 1);
        EXPECT_EQ(d->lbxImages->count(), 1);
        EXPECT_TRUE(d->btnApply->isEnabled());
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EditPreviewImages(&page);
    ASSERT_EQ(page.GetImageCount(), 2);
    EXPECT_TRUE(page.GetImage(1)->FileName.endsWith(QStringLiteral("stamp.png")));

    Later([&] {
        auto *d = TopLevel<TfmPreviewImagesDesigner>();
        ASSERT_NE(d, nullptr);
        d->lbxImages->setCurrentRow(1);
        QTest::mouseClick(d->btnDeleteImage, Qt::LeftButton);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EditPreviewImages(&page);
    EXPECT_EQ(page.GetImageCount(), 1);
}

// A finished report loaded from a file is the page shown (no grid lines);
// the pictures stay on it.
TEST_F(Designer, LoadsAFinishedReport)
{
    TF1BookNew book;
    for (int r = 1; r <= 80; ++r)
        book.SetEntry(r, 1, QStringLiteral("Строка %1").arg(r));
    book.SetPrintGridLines(true);
    const QString file = dir.filePath(QStringLiteral("report.xls"));
    book.Write(file, F1FileExcel5);
    Open();
    form->LoadWorkbook(file);
    ASSERT_NE(form->Book(), nullptr);
    EXPECT_FALSE(form->Book()->PrintGridLines());
    auto *part = dynamic_cast<TF1PreviewPart *>(form->Preview()->Parts[0].get());
    ASSERT_NE(part, nullptr);
    EXPECT_GE(part->PageCount(), 2);
    ASSERT_EQ(form->Logos.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Logos[0]->Box.Right > 0; }));
    EXPECT_EQ(form->Logos[0]->Box, (TLogoBox{140, 100, 220, 140}));
    // A file that is no workbook raises and leaves the page as it was.
    QFile bad(dir.filePath(QStringLiteral("bad.vts")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a workbook");
    bad.close();
    EXPECT_ANY_THROW(form->LoadWorkbook(bad.fileName()));
    EXPECT_EQ(form->Book(), part->Book);
}
