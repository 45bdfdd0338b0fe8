/*
 * Drives the report designer's dialogs with simulated mouse and key input and checks what reaches
 * the report source. The fixture puts test doubles behind the printer, message box and message
 * hook, and builds a source with three columns. For a modal dialog, a test queues a lambda with
 * Later and then makes the blocking Edit call; the lambda runs in the dialog's event loop, finds
 * the window through TopLevel, works on it and closes it, so that the checks after the call see
 * the outcome. The column dialog is instead created directly and shown without a modal run, and
 * its result is read from ModalResult and the Working copy.
 */
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/condeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/enumdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/fielddlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/groupdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/imagesdesigner.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"
#include "orv_lib/rgen_lib/ui/dialogs/repdlg.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_layoutdialogs_cpp {

// A printer with A4 (1000 dots a centimetre) whose unprintable margins are
// 0.423 cm left, 0.5 cm top, 0.3 cm right and 0.6 cm bottom; with NoPapers
// it offers no paper.
class TMarginPrinters : public IPrinterSource
{
public:
    // Read at each Papers call, so a test has to set it before it opens the dialog that asks for
    // the papers.
    bool NoPapers = false;
    QStringList PrinterNames() override { return {QStringLiteral("Laser")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Laser"); }
    TPrinterPapers Papers(const QString &) override
    {
        // Opened stays true when no paper is offered, so the case without paper is that of a
        // printer that opens but has nothing to choose, not that of a printer that fails.
        TPrinterPapers out;
        out.Opened = true;
        out.Rotation = 90;
        if (NoPapers)
            return out;
        out.CurrentPaperId = 9;
        out.Papers = {{9, QStringLiteral("A4")}};
        return out;
    }
    bool MeasurePaper(const QString &, int, TPaperMetrics &m) override
    {
        // Sizes are in dots: at 2541 dots an inch a centimetre is 2541 / 2.54, about 1000 dots, so
        // 21000 by 29700 dots is A4's 21 by 29.7 cm.
        m.PhysicalWidth = 21000;
        m.PhysicalHeight = 29700;
        m.PhysicalOffsetX = 423; // 0.4231 cm at 2541 dpi
        m.PhysicalOffsetY = 500;
        // The right and bottom margins have no field of their own; they are what the size leaves
        // after offset and printable extent. Here HorzRes is 21000 - 423 - 300 = 20277, so 21000 -
        // 423 - 20277 gives 300 dots on the right, and VertRes is 28600, which leaves 600 at the
        // bottom.
        m.HorzRes = m.PhysicalWidth - 423 - 300;
        m.VertRes = m.PhysicalHeight - 500 - 600;
        m.PixelsPerInchX = m.PixelsPerInchY = 2541;
        return true;
    }
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        // Returns without calling the callback, so nothing is painted on this printer.
        return false;
    }
};

// The printer source and the component factory are shared by the whole process. SetUp fills them
// anew for each test and TearDown clears them, so that answers, recorded messages and the paper
// switch of one test do not reach the next.
class LayoutDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The plain pointer is taken before the move, because the local unique_ptr gives the
        // object up. It lets a test change NoPapers on the printer already installed.
        auto printers = std::make_unique<TMarginPrinters>();
        this->printers = printers.get();
        SetPrinterSource(std::move(printers));
        // Every message box is recorded and answered reply.
        dialog = std::make_shared<test_support::RecordingDialog>();
        dialog->recordAll = true;
        // Reads reply when a box is raised, not when the lambda is installed, so a test can answer
        // Yes to one box and No to a later one within the same modal run.
        dialog->answer = [this](int) { return MsgDlgBtnModalResult(reply); };
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        // Plain messages arrive here and not in dialog->requests; the tests look at shown for
        // conversion and panel errors and at dialog for questions and error boxes.
        TOrvAppComponentFactory::SetShowMessageHook([this](const QString &m, TMsgDlgType) { shown << m; });
        source.SetInternalFields(false);
        // These two pictures are what the tests expect when they count 2 entries in a PictEdt
        // list.
        source.NumericPictures = QStringList{QStringLiteral("0.00"), QStringLiteral("# ##0")};
        // The second argument is the formula: empty for the two data columns, Amount*2 for the
        // calculated one. The order matters too, since the navigation test relies on Amount being
        // first and Total last.
        amount = source.AddField(QStringLiteral("Amount"), QString(), ftFloat);
        name = source.AddField(QStringLiteral("Name"), QString(), ftString);
        total = source.AddField(QStringLiteral("Total"), QStringLiteral("Amount*2"), 0);
    }
    void TearDown() override
    {
        // The hook captures this, so it must be gone before the fixture object is destroyed.
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        TOrvAppComponentFactory::Instance().Reset();
        SetPrinterSource(nullptr);
    }

    // Does not own the printer; usable until TearDown replaces the printer source.
    TMarginPrinters *printers = nullptr;
    TRptSource source;
    TDataFieldInfo *amount = nullptr, *name = nullptr, *total = nullptr;
    std::shared_ptr<test_support::RecordingDialog> dialog;
    // The answer given to the next box; No unless a test changes it.
    TMsgDlgBtn reply = mbNo;
    // Texts of the plain messages, oldest first.
    QStringList shown;
};

// Runs f inside the next modal run.
void Later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

// Finds the open window of type T, or null when there is none. The visibility test skips dialogs
// that are closed but still exist, and the type decides when several are open, as when the picture
// designer stands over the report properties.
template <class T>
T *TopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = dynamic_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Turns an expected number written with a point into the form the dialogs show, so that the checks
// hold under any decimal separator. It works on a copy because replace changes the string in
// place.
QString Sep(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

// Replaces the text the way a user would: everything is selected, so the first key overwrites the
// old content. Real key events also raise textEdited, which setText does not. An empty text sends
// no key and leaves the old content, which is why tests empty a field with clear().
void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// A click on a check box's indicator.
void Tick(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

// Steps through the source's columns in order, wrapping round.
class TColumnNavigator : public IFieldNavigator
{
public:
    // Keeps a reference, so the source must outlive the navigator.
    explicit TColumnNavigator(TRptSource &s) : source(s) {}
    TDataFieldInfo *NextField(TDataFieldInfo *f) override
    {
        // The remainder wraps the last column to the first: with three columns, index 2 gives (2 +
        // 1) % 3 = 0. The source needs at least one column, as n is the divisor.
        const int n = source.Columns().Count();
        return source.Columns().GetItem((source.Columns().IndexOf(f) + 1) % n);
    }
    TDataFieldInfo *PriorField(TDataFieldInfo *f) override
    {
        // n is added before the subtraction so that the first column does not give a negative
        // index: with three columns, index 0 gives (0 + 3 - 1) % 3 = 2.
        const int n = source.Columns().Count();
        return source.Columns().GetItem((source.Columns().IndexOf(f) + n - 1) % n);
    }
    // Remembers the last column the dialog asked to have selected, for the test to compare.
    void SelectField(TDataFieldInfo *f) override { selected = f; }
    TRptSource &source;
    TDataFieldInfo *selected = nullptr;
};


// ------------------------------------------------------- report properties

// The dialog opens on copies: Cancel after edits (the footer font
// included) leaves the source alone; OK hands margins typed with either
// separator, the footer parts, the detail switch, the row height and a
// cell style's text back.  Unticking the page numbers keeps the page text
// while the footing style loses bit 1; an empty foot text clears bit 8.
TEST_F(LayoutDialogs, ReportPropertiesCancelAndOk)
{
    // A reference into the source itself, so the checks after each modal run read the real
    // settings and not a dialog's copy.
    TReportPageInfo &page = source.PageInfo();
    page.SetFootingStyle(fpPageNumbers | fpDate | fpFootText);
    page.SetFooterText(QStringLiteral("Confidentiel"));
    page.SetPageText(QStringLiteral("Feuille"));
    source.GenerationInfo().TitleStyle.Text = QStringLiteral("Ventes");
    // Copied by value; a reference would follow a change and the comparison after Cancel could not
    // fail.
    const TRptFont footerFont = page.FooterFont();

    // Queued before EditReportProperties, because that call does not return until the dialog
    // closes. The lambda therefore has to end with a click that closes it.
    Later([] {
        auto *d = TopLevel<TRepPropertyForm>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Propriétés du rapport"));
        EXPECT_EQ(d->PageTextEdt->text(), QStringLiteral("Feuille"));
        EXPECT_TRUE(d->PageTextEdt->isEnabled());
        EXPECT_EQ(d->FootTextEdt->text(), QStringLiteral("Confidentiel"));
        EXPECT_EQ(d->cseTitle->edtTitleText->text(), QStringLiteral("Ventes"));
        EXPECT_FALSE(d->ShowDetailBox->isChecked());
        // Stands in for the font chooser: it changes the font it is handed and returns true to
        // accept it, so that no further window opens on the click.
        d->OnSelectFont = [](TRptFont &f) {
            f.Size = 14;
            return true;
        };
        QTest::mouseClick(d->btnFooterFont, Qt::LeftButton);
        EXPECT_TRUE(d->lbFooterFont->text().contains(QStringLiteral("14pt")));
        Type(d->LMrgEdt, QStringLiteral("5"));
        // The picture designer applies a picture to the dialog's copy.
        Later([] {
            // This inner lambda is queued before the click on btnImagesSetup, which opens the
            // designer modally and returns once the designer is closed. Both windows are visible
            // by then; the type picks the right one.
            auto *designer = TopLevel<TfmPreviewImagesDesigner>();
            ASSERT_NE(designer, nullptr);
            // The directory and the picture file are deleted when this lambda ends, so the file
            // has to be added and applied before that.
            QTemporaryDir dir;
            QImage image(QSize(40, 20), QImage::Format_RGB32);
            image.fill(Qt::blue);
            ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("logo.png"))));
            designer->AddImage(dir.filePath(QStringLiteral("logo.png")));
            QTest::mouseClick(designer->btnApply, Qt::LeftButton);
            QTest::mouseClick(designer->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(d->btnImagesSetup, Qt::LeftButton);
        // The picture is now in the dialog's own page info; after Cancel the source is checked to
        // hold none.
        EXPECT_EQ(d->PageInfo->GetImageCount(), 1);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    // False reports the Cancel; the margin of 5, the 14 point font and the picture must all be
    // lost.
    EXPECT_FALSE(EditReportProperties(&source));
    EXPECT_EQ(page.LeftMargin(), 1.0);
    EXPECT_EQ(page.FooterFont(), footerFont);
    EXPECT_EQ(page.GetImageCount(), 0);

    Later([] {
        auto *d = TopLevel<TRepPropertyForm>();
        ASSERT_NE(d, nullptr);
        Type(d->LMrgEdt, QStringLiteral("1.5"));
        // Typed with a comma and read back while the field still has the focus, so the text must
        // show the program's own separator during typing and not just on leaving the field.
        Type(d->RMrgEdt, QStringLiteral("1,25"));
        EXPECT_EQ(d->RMrgEdt->text(), Sep(QStringLiteral("1.25")));
        Tick(d->FootPageNoBox);
        EXPECT_FALSE(d->PageTextEdt->isEnabled());
        // Emptied with clear(), since Type with an empty text would send no key.
        d->FootTextEdt->clear();
        Tick(d->FootTimeBox);
        Tick(d->ShowDetailBox);
        Type(d->edRowHeightLimit, QStringLiteral("2.5"));
        d->cseTitle->edtTitleText->setText(QStringLiteral("Ventes 2026"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditReportProperties(&source));
    EXPECT_DOUBLE_EQ(page.LeftMargin(), 1.5);
    EXPECT_DOUBLE_EQ(page.RightMargin(), 1.25);
    // The style began as page numbers, date and foot text. Unticking FootPageNoBox drops the
    // first, the emptied text drops the third and FootTimeBox adds the time; the date was not
    // touched and stays.
    EXPECT_EQ(page.FootingStyle(), fpDate | fpTime);
    EXPECT_EQ(page.PageText(), QStringLiteral("Feuille"));
    // The name of the single paper the test printer offers.
    EXPECT_EQ(page.PageFormatType(), QStringLiteral("A4"));
    // The box works the other way round from the field: it was unticked at the start, and ticking
    // it leaves ShowDetail false.
    EXPECT_FALSE(source.GenerationInfo().ShowDetail);
    EXPECT_DOUBLE_EQ(source.GenerationInfo().MaxDetailRowHeight, 2.5);
    EXPECT_EQ(source.GenerationInfo().ReportTitle(), QStringLiteral("Ventes 2026"));
    // Counts over both runs. Margins of 1.5 cm left and 1.25 cm right lie well inside the
    // printable area, so no question about margins may appear.
    EXPECT_TRUE(dialog->requests.isEmpty());
}

// A left margin of 0.3 cm against the printer's 0.423 cm (taken as
// 0.43) asks; Yes widens the margin (and the footer offset below the
// bottom margin) and keeps the dialog open; No closes with the typed
// margin.  A text that is no number keeps the dialog open with the error.
TEST_F(LayoutDialogs, MarginsOutsideThePrintableAreaAsk)
{
    // Less than the 0.6 cm the printer cannot reach at the bottom, so that Yes has a footer offset
    // to widen as well as the left margin.
    source.PageInfo().SetFooterOffset(0.2);
    Later([this] {
        auto *d = TopLevel<TRepPropertyForm>();
        ASSERT_NE(d, nullptr);
        Type(d->LMrgEdt, QStringLiteral("0.3"));
        // Set before the click, because the box is raised and answered while the click is being
        // handled; the checks can follow at once.
        reply = mbYes;
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        ASSERT_EQ(dialog->requests.size(), 1);
        EXPECT_EQ(dialog->requests[0].Caption, QStringLiteral("Attention"));
        EXPECT_TRUE(dialog->messages[0].startsWith(QStringLiteral("Une ou plusieurs marges")));
        EXPECT_TRUE(dialog->messages[0].endsWith(QStringLiteral("\".")));
        EXPECT_TRUE(d->isVisible());
        // Rounded up to hundredths: 423 dots are about 0.4228 cm, and 0.42 would still lie inside
        // the unprintable strip. The bottom's 600 dots come to 0.6 in the same way.
        EXPECT_EQ(d->LMrgEdt->text(), Sep(QStringLiteral("0.43")));
        EXPECT_EQ(d->edFooter->text(), Sep(QStringLiteral("0.6")));
        // The top margin of 1 cm is beyond the printer's 0.5 cm, so Yes leaves it as it was.
        EXPECT_EQ(d->TMrgEdt->text(), QStringLiteral("1"));

        // With the margins now acceptable, the row height is the one thing that can stop OK. The
        // error comes through the message hook and quotes the text that would not convert.
        Type(d->edRowHeightLimit, QStringLiteral("abc"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().contains(QStringLiteral("abc")));

        // The row height must be a number again, or OK would stop at it as before and the margin
        // question would not decide the outcome.
        Type(d->edRowHeightLimit, QStringLiteral("0"));
        Type(d->LMrgEdt, QStringLiteral("0.3"));
        reply = mbNo;
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditReportProperties(&source));
    EXPECT_DOUBLE_EQ(source.PageInfo().LeftMargin(), 0.3);
    // The 0.6 was written into the field by the earlier Yes; the later No accepts the fields as
    // they stand, so it is kept although the left margin is back at 0.3.
    EXPECT_DOUBLE_EQ(source.PageInfo().FooterOffset(), 0.6);
}

// Without a paper OK shows the printer panel's message and keeps the
// dialog open; nothing reaches the source.
TEST_F(LayoutDialogs, ReportPropertiesWithoutPaper)
{
    // Has to come before EditReportProperties, since the dialog takes its papers from this
    // printer.
    printers->NoPapers = true;
    Later([this] {
        auto *d = TopLevel<TRepPropertyForm>();
        ASSERT_NE(d, nullptr);
        Type(d->LMrgEdt, QStringLiteral("2"));
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        // Compares the whole list, so a second message would fail the test too.
        EXPECT_EQ(shown, QStringList{QStringLiteral("Не выбран формат бумаги")});
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EditReportProperties(&source));
    EXPECT_EQ(source.PageInfo().LeftMargin(), 1.0);
    // The missing paper is reported as a plain message; no question box was raised on the way.
    EXPECT_TRUE(dialog->requests.isEmpty());
}

// ---------------------------------------------------------- column dialog

// A data set column: name, formula and iterator are locked, the title,
// width, alignment and empty-value text are edited and come back on OK; a
// calculated column takes its name from the title while it has none.
TEST_F(LayoutDialogs, ColumnDialogEditsACopy)
{
    // No parent and no navigator are given. The dialog is shown without a modal run, so the test
    // goes on in sequence, and the unique_ptr owns the window.
    std::unique_ptr<TFieldDialog> d(TFieldDialog::Create(nullptr, nullptr, &source));
    d->SetColumn(amount);
    EXPECT_FALSE(d->FieldNameEdt->isEnabled());
    EXPECT_FALSE(d->ExprEdt->isEnabled());
    EXPECT_FALSE(d->ProdEdt->isEnabled());
    EXPECT_TRUE(d->PictEdt->isEnabled());
    EXPECT_EQ(d->PictEdt->count(), 2);
    // The dialog has not been shown yet, and isVisible would be false for its children whatever
    // their state. isVisibleTo tells whether the button would appear with the dialog; without a
    // navigator it must not.
    EXPECT_FALSE(d->btnNext->isVisibleTo(d.get()));
    EXPECT_TRUE(d->edShowNullAsText->isReadOnly());
    d->show();
    Type(d->TitleNameEdt, QStringLiteral("Montant"));
    // A column that already has a name keeps it when its title changes.
    EXPECT_EQ(d->FieldNameEdt->text(), QStringLiteral("Amount"));
    Type(d->WidthEdt, QStringLiteral("3,5"));
    // The button's index is the alignment value, checked as DetailHAlign 2 after OK.
    QTest::mouseClick(d->FieldAlign->Buttons[2], Qt::LeftButton);
    Tick(d->chkShowNullAs);
    EXPECT_FALSE(d->edShowNullAsText->isReadOnly());
    Type(d->edShowNullAsText, QStringLiteral("-"));
    // The offset can be edited only while wrapping is ticked, so it is checked on both sides of
    // the click.
    EXPECT_FALSE(d->edRightMarginOffset->isEnabled());
    Tick(d->cbWrapText);
    EXPECT_TRUE(d->edRightMarginOffset->isEnabled());
    // A condition typed in the editor marks the data button.
    EXPECT_EQ(d->btnSimpleRowFormatting->property("imageIndex").toInt(), 0);
    // Queued first, as the click on btnSimpleRowFormatting opens the condition editor modally.
    Later([] {
        auto *e = TopLevel<TfmConditionListEditor>();
        ASSERT_NE(e, nullptr);
        e->Rows[0]->Edit->setText(QStringLiteral("[Amount] > 10"));
        QTest::mouseClick(e->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(d->btnSimpleRowFormatting, Qt::LeftButton);
    EXPECT_EQ(d->btnSimpleRowFormatting->property("imageIndex").toInt(), 1);
    // The condition goes into the Working copy; the column in the source still has none.
    EXPECT_EQ(d->Working->ConditionFormats.Count(), 1);
    EXPECT_EQ(amount->ConditionFormats.Count(), 0);
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    // In these tests 1 means closed with OK, 2 closed with Cancel and 0 still open.
    EXPECT_EQ(d->ModalResult, 1);
    EXPECT_TRUE(d->Changed);
    EXPECT_EQ(amount->Title, QStringLiteral("Amount")); // the caller takes Working
    EXPECT_EQ(d->Working->Title, QStringLiteral("Montant"));
    EXPECT_DOUBLE_EQ(d->Working->Width, 3.5);
    EXPECT_EQ(d->Working->DetailHAlign, 2);
    EXPECT_TRUE(d->Working->ShowNullAsActive);
    EXPECT_EQ(d->Working->ShowNullAsText, QStringLiteral("-"));
    EXPECT_TRUE(d->Working->WrapText);

    // Not added to the source, and without a name. It is declared before the dialog that points to
    // it, so it is destroyed after that dialog.
    TDataFieldInfo fresh(&source, QString(), QStringLiteral("Amount+1"));
    std::unique_ptr<TFieldDialog> n(TFieldDialog::Create(nullptr, nullptr, &source));
    n->SetColumn(&fresh);
    n->show();
    EXPECT_TRUE(n->FieldNameEdt->isEnabled());
    QTest::keyClicks(n->TitleNameEdt, QStringLiteral("Marge"));
    // The name has to follow the whole title; a dialog that looked only at whether the name edit
    // is empty would stop after the first letter and give M.
    EXPECT_EQ(n->FieldNameEdt->text(), QStringLiteral("Marge"));
    QTest::mouseClick(n->btnOk, Qt::LeftButton);
    EXPECT_EQ(n->ModalResult, 1);
    EXPECT_EQ(n->Working->Name(), QStringLiteral("Marge"));
}

// A name typed that another column has in another case is refused with
// the error box, and so is an empty name; the dialog stays open and the
// copy keeps its old name.  Cancel changes nothing.
TEST_F(LayoutDialogs, ColumnNamesMustBeUnique)
{
    std::unique_ptr<TFieldDialog> d(TFieldDialog::Create(nullptr, nullptr, &source));
    // The calculated column is used because its name can be edited; a data set column has
    // FieldNameEdt locked.
    d->SetColumn(total);
    d->show();
    Type(d->FieldNameEdt, QStringLiteral("amount"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->ModalResult, 0);
    // The refusal is a box through the recording dialog, so it is counted there and not in shown.
    ASSERT_EQ(dialog->requests.size(), 1);
    EXPECT_EQ(dialog->messages[0], QStringLiteral("Le nom du champ doit être unique."));
    EXPECT_EQ(dialog->requests[0].Caption, QStringLiteral("Erreur dans le nom du champ."));
    EXPECT_EQ(dialog->types[0], mtError);
    EXPECT_EQ(d->Working->Name(), QStringLiteral("Total"));
    // Blanks alone count as an empty name. The requests add up over the test, so this refusal
    // makes two.
    Type(d->FieldNameEdt, QStringLiteral("  "));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    EXPECT_EQ(dialog->requests.size(), 2);
    // A free name is accepted in the same dialog, which shows that the two refusals left it
    // usable.
    Type(d->FieldNameEdt, QStringLiteral("Double"));
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    EXPECT_EQ(d->ModalResult, 1);
    EXPECT_EQ(d->Working->Name(), QStringLiteral("Double"));

    // A new column's name taken from its title is checked the same way.
    TDataFieldInfo fresh(&source, QString(), QStringLiteral("1"));
    std::unique_ptr<TFieldDialog> n(TFieldDialog::Create(nullptr, nullptr, &source));
    n->SetColumn(&fresh);
    n->show();
    // The name edit takes NAME over from the title, and that differs only in case from the
    // existing column Name, so OK is refused.
    QTest::keyClicks(n->TitleNameEdt, QStringLiteral("NAME"));
    QTest::mouseClick(n->btnOk, Qt::LeftButton);
    EXPECT_EQ(n->ModalResult, 0);
    EXPECT_EQ(dialog->requests.size(), 3);

    std::unique_ptr<TFieldDialog> c(TFieldDialog::Create(nullptr, nullptr, &source));
    c->SetColumn(total);
    c->show();
    Type(c->FieldNameEdt, QStringLiteral("Autre"));
    QTest::mouseClick(c->btnCancel, Qt::LeftButton);
    EXPECT_EQ(c->ModalResult, 2);
    // Holds for the earlier OK as well: Double went into that dialog's Working copy, and the
    // column in the source was not renamed.
    EXPECT_EQ(total->Name(), QStringLiteral("Total"));
}

// Ctrl+W on the last column saves it and moves to the first; Ctrl+Q goes
// back (wrapping to the last); the list box selects the column reached and
// the source hears that everything changed.
TEST_F(LayoutDialogs, ColumnNavigationSavesTheCurrentColumn)
{
    // Declared before the dialog, which keeps using it for each step.
    TColumnNavigator nav(source);
    int everything = 0;
    // A call without a column and with kind -1 is the notice that everything changed; other
    // notices are not counted.
    TRptDataLink link(&source, [&](TRptSource *, TDataFieldInfo *f, int kind, int) {
        if (!f && kind == -1)
            ++everything;
    });
    link.SetSource(&source);
    // Drops whatever attaching the link reported, so the count covers the dialog's steps alone.
    everything = 0;
    std::unique_ptr<TFieldDialog> d(TFieldDialog::Create(nullptr, &nav, &source));
    d->SetColumn(total);
    d->show();
    // Qt delivers shortcuts to the active window, so the keys below would do nothing before the
    // dialog is active.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    EXPECT_TRUE(d->btnNext->isVisible());
    EXPECT_TRUE(d->acNext->isEnabled());
    Type(d->TitleNameEdt, QStringLiteral("Double montant"));
    QTest::keyClick(d->TitleNameEdt, Qt::Key_W, Qt::ControlModifier);
    // Unlike OK, a step writes the copy into the source's column itself, because the dialog is
    // about to load another one.
    EXPECT_EQ(total->Title, QStringLiteral("Double montant"));
    // Total has index 2 of three columns, and (2 + 1) % 3 = 0 is Amount.
    EXPECT_EQ(d->Target, amount);
    EXPECT_EQ(nav.selected, amount);
    EXPECT_EQ(d->TitleNameEdt->text(), QStringLiteral("Amount"));
    EXPECT_TRUE(d->Changed);
    EXPECT_EQ(everything, 1);
    // Back from index 0 to (0 + 3 - 1) % 3 = 2, which is Total. The title read next is the one
    // saved by the first step, so the copy is loaded anew from the column.
    QTest::keyClick(d->TitleNameEdt, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(d->Target, total);
    EXPECT_EQ(d->TitleNameEdt->text(), QStringLiteral("Double montant"));
    // A width that is no number stops the step and shows the error.
    Type(d->WidthEdt, QStringLiteral("x"));
    QTest::mouseClick(d->btnPrev, Qt::LeftButton);
    // Saving comes before moving, so a failed conversion leaves the target alone; a step taken
    // anyway would have ended on Name, index (2 + 3 - 1) % 3 = 1.
    EXPECT_EQ(d->Target, total);
    EXPECT_FALSE(shown.isEmpty());
}

// ---------------------------------------------------------------- numbering

// A numbering column shows the panel in place of the data groups; two
// levels in their default settings give the lines 1, 1.1, 2, 2.1, three
// levels one more depth; the count set to 1 while level 2 is selected
// clears the selection; OK gives the levels to the column.
TEST_F(LayoutDialogs, NumberingPanelSamples)
{
    // The column gets its own numbering with two levels. The panel edits a copy, so this object
    // must still have two levels at the end of the test.
    TDataFieldInfo *numbers = source.AddField(QStringLiteral("N"), QString(), ftInteger);
    numbers->Enum = std::make_unique<TEnumInfo>();
    numbers->Enum->SetLevelCount(2);
    std::unique_ptr<TFieldDialog> d(TFieldDialog::Create(nullptr, nullptr, &source));
    d->SetColumn(numbers);
    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    TfrmEnumRows *panel = d->NumberingPanel;
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(d->gbData->isVisible());
    // Inside the column dialog the panel's own OK stays hidden; the dialog's OK closes both.
    EXPECT_FALSE(panel->btnOk->isVisible());
    EXPECT_EQ(panel->lbLevel->count(), 2);
    EXPECT_EQ(panel->lbLevel->item(1)->text(), QStringLiteral("Уровень 2"));
    // Builds the sample anew on each call, so it reflects the settings of that moment. Lines end
    // in a carriage return, and the empty piece after the last one is skipped.
    auto lines = [&] { return panel->BuildSample().split(QLatin1Char('\r'), Qt::SkipEmptyParts); };
    // The number is filled with blanks to 20 characters before the tab: 1 takes 19 blanks and 1.1
    // takes 17.
    const QString pad = QString(19, QLatin1Char(' ')), pad2 = QString(17, QLatin1Char(' '));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("1") + pad + QStringLiteral("\tУровень 1"),
                                    QStringLiteral("1.1") + pad2 + QStringLiteral("\tУровень 2"),
                                    QStringLiteral("2") + pad + QStringLiteral("\tУровень 1"),
                                    QStringLiteral("2.1") + pad2 + QStringLiteral("\tУровень 2")}));
    EXPECT_TRUE(panel->mmSample->toPlainText().startsWith(QStringLiteral("1")));

    // Three levels through the arrows; the third level restarts at 5.
    panel->UpDown2->stepUp();
    // The arrows change the panel's working copy at once, without waiting for OK.
    EXPECT_EQ(panel->Working->LevelCount(), 3);
    // The list receives mouse events on its viewport, and visualItemRect gives coordinates in that
    // viewport, so the click has to go there and not to the list box.
    QTest::mouseClick(panel->lbLevel->viewport(), Qt::LeftButton, {},
                      panel->lbLevel->visualItemRect(panel->lbLevel->item(2)).center());
    // Counted from zero, while the captions count from one: row 2 is level 3.
    EXPECT_EQ(panel->SelectedLevel, 2);
    EXPECT_EQ(panel->gbLevel->title(), QStringLiteral("Уровень 3"));
    // The value the level starts from. With the delimiter typed next, which stands before the
    // level's own number, the third level under 1.1 reads 1.1-5.
    Type(panel->edCount, QStringLiteral("5"));
    Type(panel->edDelimiter, QStringLiteral("-"));
    QStringList three;
    // Keeps the part before the first blank, which is the number without its padding and level
    // name.
    for (const QString &l : lines())
        three << l.section(QLatin1Char(' '), 0, 0);
    // The third level starts again under each parent: the second group gives 2.1-5 and not 2.1-6.
    EXPECT_EQ(three, (QStringList{QStringLiteral("1"), QStringLiteral("1.1"), QStringLiteral("1.1-5"),
                                  QStringLiteral("2"), QStringLiteral("2.1"), QStringLiteral("2.1-5")}));

    // Level 2 selected, then the count 1: no level selected, controls off.
    QTest::mouseClick(panel->lbLevel->viewport(), Qt::LeftButton, {},
                      panel->lbLevel->visualItemRect(panel->lbLevel->item(1)).center());
    EXPECT_EQ(panel->SelectedLevel, 1);
    Type(panel->edLevel, QStringLiteral("1"));
    // Moving the focus away ends the editing of the count, which is when Qt reports
    // editingFinished, so the checks see the finished number.
    panel->lbLevel->setFocus();
    EXPECT_EQ(panel->Working->LevelCount(), 1);
    // Index 1 no longer exists in a list of one level; keeping it would point past the end, so the
    // selection falls back to -1.
    EXPECT_EQ(panel->SelectedLevel, -1);
    EXPECT_EQ(panel->lbLevel->count(), 1);
    EXPECT_FALSE(panel->cbEnabled->isEnabled());
    EXPECT_EQ(panel->gbLevel->title(), QStringLiteral("Уровень"));

    // For a numbering column the alignment chosen in the dialog must also reach the numbering,
    // read below as Enum->HAlign 0.
    QTest::mouseClick(d->FieldAlign->Buttons[0], Qt::LeftButton);
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    ASSERT_EQ(d->ModalResult, 1);
    ASSERT_TRUE(d->Working->Enum);
    EXPECT_EQ(d->Working->Enum->LevelCount(), 1);
    EXPECT_TRUE(d->Working->Enum->Enabled);
    EXPECT_EQ(d->Working->Enum->HAlign, 0);
    // OK filled the Working copy alone; the source's column keeps its two levels until a caller
    // takes the copy over.
    EXPECT_EQ(numbers->Enum->LevelCount(), 2);
}

// ------------------------------------------------- group, subtotal, date key

// The group's fields round trip through the dialog; a number of elements
// typed as text keeps the previous number; Cancel changes nothing.
TEST_F(LayoutDialogs, GroupFieldsRoundTrip)
{
    // The source owns the group; the pointer is used for both runs below.
    TRptGroupInfo *group = source.Groups().Add();
    group->Text = QStringLiteral("Région");
    group->SelectNumber = 5;
    group->HorAlignment = 1;
    Later([] {
        auto *d = TopLevel<TGroupDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->CaptionTextEdt->text(), QStringLiteral("Région"));
        EXPECT_EQ(d->GroupTitleAlign->Value(), 1);
        Type(d->CaptionTextEdt, QStringLiteral("Pays"));
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EditGroupProperties(group));
    EXPECT_EQ(group->Text, QStringLiteral("Région"));

    Later([] {
        auto *d = TopLevel<TGroupDialog>();
        ASSERT_NE(d, nullptr);
        // Called for whichever font button is clicked. The test clicks OtherTotalFontBtn alone, so
        // the bold style must land in SubTotals.OtherFont and leave the group's own Font plain.
        d->OnSelectFont = [](QWidget *, TRptFont &f) {
            f.Style = fsBold;
            return true;
        };
        d->OnSelectColor = [](QWidget *, TRptColor &c) {
            c = 0x00FF00;
            return true;
        };
        Type(d->CaptionTextEdt, QStringLiteral("Pays"));
        Tick(d->PageBreakBox);
        Tick(d->EntireGroupBox);
        Tick(d->ShowValuesBox);
        Tick(d->DescCheckBox);
        Type(d->SRulesEdt, QStringLiteral("SUM(Amount)"));
        // Not a number, yet OK closes this dialog and the old 5 stays, whereas the report
        // properties stay open on such a text.
        Type(d->SNumEdt, QStringLiteral("dix"));
        Type(d->OtherTextEdt, QStringLiteral("Reste"));
        Type(d->OtherTTEdt, QStringLiteral("Total reste"));
        QTest::mouseClick(d->GroupTitleAlign->Buttons[2], Qt::LeftButton);
        QTest::mouseClick(d->OtherTotalFontBtn, Qt::LeftButton);
        QTest::mouseClick(d->TitleColorBtn, Qt::LeftButton);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditGroupProperties(group));
    EXPECT_EQ(group->Text, QStringLiteral("Pays"));
    // One click on each box must leave all four flags set, so the test also relies on the boxes
    // starting unticked.
    EXPECT_TRUE(group->PageBreak && group->EntireGroup && group->ShowValues && group->Descending);
    EXPECT_EQ(group->SortRules, QStringLiteral("SUM(Amount)"));
    EXPECT_EQ(group->SelectNumber, 5);
    EXPECT_EQ(group->OtherTitle, QStringLiteral("Reste"));
    EXPECT_EQ(group->OtherTitleTotal, QStringLiteral("Total reste"));
    EXPECT_EQ(group->HorAlignment, 2);
    EXPECT_EQ(group->SubTotals.OtherFont.Style, fsBold);
    EXPECT_EQ(group->Font.Style, 0);
    EXPECT_EQ(group->Color, 0x00FF00);
}

// A subtotal's fields round trip; an empty formula is refused with its
// text and leaves the subtotal unchanged; ticking the sort box on a second
// subtotal makes it the group's only sort rule.
TEST_F(LayoutDialogs, SubtotalFieldsAndEmptyFormula)
{
    TRptGroupInfo *group = source.Groups().Add();
    // One subtotal on the data column and one on the calculated column; the second is the one
    // edited below.
    TRptSubTotalInfo *first = group->SubTotals.GetOrCreate(0, amount);
    TRptSubTotalInfo *second = group->SubTotals.GetOrCreate(1, total);
    first->Expression = QStringLiteral("SUM(Amount)");
    second->Expression = QStringLiteral("SUM(Total)");
    // The first subtotal is the sort rule, so the box must be unticked when the dialog opens on
    // the second.
    group->SubTotals.SortRule = first;

    Later([this] {
        auto *d = TopLevel<TTotalDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Propriétés du sous-total"));
        EXPECT_FALSE(d->ExSortCheckBox->isChecked());
        EXPECT_EQ(d->PictEdt->count(), 2);
        d->ExpressionEdt->clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        // The refusal goes through the message hook, not the recording dialog.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("Expression empty."));
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EditSubTotal(second));
    EXPECT_EQ(second->Expression, QStringLiteral("SUM(Total)"));
    // Never shown: the exchange is called directly to see the exception itself, which the modal
    // dialog turns into a message. A single blank counts as an empty formula, and the subtotal
    // must be untouched after the throw.
    TTotalDialog check;
    check.ExpressionEdt->setText(QStringLiteral(" "));
    EXPECT_THROW(check.ExchangeTotal(true, second), Exception);
    EXPECT_EQ(second->Expression, QStringLiteral("SUM(Total)"));

    Later([] {
        auto *d = TopLevel<TTotalDialog>();
        ASSERT_NE(d, nullptr);
        d->OnSelectColor = [](QWidget *, TRptColor &c) {
            c = 0x0000FF;
            return true;
        };
        Type(d->ExpressionEdt, QStringLiteral("AVG(Total)"));
        d->PictEdt->setEditText(QStringLiteral("# ##0"));
        Type(d->eNewLineFormat, QStringLiteral("Moyenne :"));
        Tick(d->ExSortCheckBox);
        Tick(d->cbNewLine);
        QTest::mouseClick(d->SubTotalAlign->Buttons[1], Qt::LeftButton);
        QTest::mouseClick(d->FieldColorBtn, Qt::LeftButton);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditSubTotal(second));
    EXPECT_EQ(second->Expression, QStringLiteral("AVG(Total)"));
    EXPECT_EQ(second->Picture, QStringLiteral("# ##0"));
    EXPECT_EQ(second->NewLineFormat, QStringLiteral("Moyenne :"));
    EXPECT_TRUE(second->NewLine);
    EXPECT_EQ(second->HorAlignment, 1);
    EXPECT_EQ(second->Color, 0x0000FF);
    // The group holds one pointer to its sort rule, so ticking the box here takes the role from
    // the first subtotal.
    EXPECT_EQ(group->SubTotals.SortRule, second);

    // Unticking the sort box on the sort rule clears it.
    Later([] {
        auto *d = TopLevel<TTotalDialog>();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->ExSortCheckBox->isChecked());
        Tick(d->ExSortCheckBox);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditSubTotal(second));
    // Null means no sort rule at all; the role does not go back to the first subtotal.
    EXPECT_EQ(group->SubTotals.SortRule, nullptr);
}

// The subtotal line's text, flags, font and colour round trip (the
// totals stay); Cancel changes nothing.  The date key's mask and title
// flag come back on OK only.
TEST_F(LayoutDialogs, SubtotalLineAndDateKey)
{
    TRptGroupInfo *group = source.Groups().Add();
    group->SubTotals.GetOrCreate(0, amount);
    // The list of subtotals itself carries the line's text, flags, font and colour, so the dialog
    // edits those while the totals in the list must survive.
    TRptSubTotalList &line = group->SubTotals;
    // The default text is read from the object, so the Cancel check does not depend on its
    // wording.
    const QString text = line.Text;
    Later([] {
        auto *d = TopLevel<TSubPropertyForm>();
        ASSERT_NE(d, nullptr);
        Type(d->TitleTextEdt, QStringLiteral("Autre"));
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(EditSubTotalLine(&line));
    EXPECT_EQ(line.Text, text);

    Later([] {
        auto *d = TopLevel<TSubPropertyForm>();
        ASSERT_NE(d, nullptr);
        d->OnSelectFont = [](QWidget *, TRptFont &f) {
            f.Size = 12;
            return true;
        };
        d->OnSelectColor = [](QWidget *, TRptColor &c) {
            c = 0xCCCCCC;
            return true;
        };
        Type(d->TitleTextEdt, QStringLiteral("Sous-total region"));
        Tick(d->SeparateBox);
        Tick(d->ShowValuesBox);
        Tick(d->chkStartNewPage);
        QTest::mouseClick(d->FontBtn, Qt::LeftButton);
        QTest::mouseClick(d->ColorBtn, Qt::LeftButton);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    // The queued lambda has not run yet, as it waits for the event loop of the next call, so this
    // is still the value before the click. The check then expects its opposite, whatever the
    // default is.
    const bool showValues = line.ShowValues;
    EXPECT_TRUE(EditSubTotalLine(&line));
    EXPECT_EQ(line.Text, QStringLiteral("Sous-total region"));
    EXPECT_TRUE(line.SeparateCaption);
    EXPECT_EQ(line.ShowValues, !showValues);
    EXPECT_TRUE(line.StartNewPage);
    EXPECT_EQ(line.Font.Size, 12);
    EXPECT_EQ(line.Color, 0xCCCCCC);
    // OK must bring back the line's settings without losing or doubling the total.
    EXPECT_EQ(line.Count(), 1);

    // Both variables are handed over by reference and serve as input and result.
    QString mask = QStringLiteral("mm yyyy");
    bool inTitle = false;
    Later([] {
        auto *d = TopLevel<TCastDataDlg>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Propriétés du champ"));
        EXPECT_EQ(d->ComboBox1->count(), 13);
        EXPECT_EQ(d->ComboBox1->currentText(), QStringLiteral("mm yyyy"));
        // Picks another entry of the list, so that Escape has both a changed mask and a ticked box
        // to discard.
        d->ComboBox1->setCurrentIndex(d->ComboBox1->findText(QStringLiteral("dd mmm yyyy hh:mm")));
        Tick(d->CheckBox1);
        // Escape cancels.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditDateKey(mask, inTitle));
    EXPECT_EQ(mask, QStringLiteral("mm yyyy"));
    EXPECT_FALSE(inTitle);
    Later([] {
        auto *d = TopLevel<TCastDataDlg>();
        ASSERT_NE(d, nullptr);
        // Enters the mask through the editable part of the combo box instead of choosing an entry
        // by its index.
        d->ComboBox1->setEditText(QStringLiteral("yyyy-mm"));
        Tick(d->CheckBox1);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(EditDateKey(mask, inTitle));
    EXPECT_EQ(mask, QStringLiteral("yyyy-mm"));
    EXPECT_TRUE(inTitle);
}

} // namespace test_layoutdialogs_cpp
