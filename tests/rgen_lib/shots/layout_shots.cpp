// The dialogs of the report layout for a look by eye on a display (for
// example under xvfb-run):
//   layout_shots <folder>
// writes repprops.png (the report properties), field.png (the column
// properties of a numeric column), field_enum.png (a numbering column with
// its panel), enum.png (the numbering panel on its own), group.png,
// total.png, subline.png and castdata.png, and prints what it checked.
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/print/printsource.h"
#include "orv_lib/rgen_lib/numbering/enuminfo.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/enumdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/fielddlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/groupdlg.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"
#include "orv_lib/rgen_lib/ui/dialogs/repdlg.h"
#include "orv_lib/rgen_lib/ui/rgenstartupui.h"

#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>

#include <cstdio>
#include <memory>

namespace layout_shots_cpp {

// A printer of 600 dots per inch with A4 (selected), A5 and Letter.
class TShotPrinters : public IPrinterSource
{
public:
    // The names list and the default name must agree, since the default is meant to be one of the
    // printers offered.
    QStringList PrinterNames() override { return {QStringLiteral("Office Laser")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Office Laser"); }
    TPrinterPapers Papers(const QString &) override
    {
        // The ids here are the ones MeasurePaper tells apart. CurrentPaperId 9 makes A4 the
        // selected paper; it must be an id present in the Papers list.
        TPrinterPapers out;
        out.Opened = true;
        out.Rotation = 90;
        out.CurrentPaperId = 9;
        out.Papers = {{9, QStringLiteral("A4")}, {11, QStringLiteral("A5")}, {1, QStringLiteral("Letter")}};
        return out;
    }
    // Sizes are device pixels at 600 per inch, so A4 is 4960 / 600 * 2.54 = 21.0 cm wide. The
    // unprintable edge is 100 pixels on each side, which leaves 4960 - 200 = 4760 pixels, about
    // 20.15 cm, to print on. An id other than 9 and 11 gets the Letter size of 5100 x 6600.
    bool MeasurePaper(const QString &, int id, TPaperMetrics &m) override
    {
        m.PhysicalWidth = id == 9 ? 4960 : id == 11 ? 3496 : 5100;
        m.PhysicalHeight = id == 9 ? 7016 : id == 11 ? 4960 : 6600;
        m.PhysicalOffsetX = m.PhysicalOffsetY = 100;
        m.HorzRes = m.PhysicalWidth - 200;
        m.VertRes = m.PhysicalHeight - 200;
        m.PixelsPerInchX = m.PixelsPerInchY = 600;
        return true;
    }
    // Returns false without calling the function it is given, so no drawing is attempted on this
    // printer; it supplies measurements only.
    bool WithPaperDevice(const QString &, int, const std::function<void(QPagedPaintDevice &)> &) override
    {
        return false;
    }
};

// Steps through the columns of a source, wrapping round.
class TShotNavigator : public IFieldNavigator
{
public:
    explicit TShotNavigator(TRptSource &s) : source(s) {}
    // The modulo does the wrapping: with the two columns main adds, index 1 gives (1 + 1) % 2 = 0.
    // The source must have at least one column, because the count is the divisor.
    TDataFieldInfo *NextField(TDataFieldInfo *f) override
    {
        return source.Columns().GetItem((source.Columns().IndexOf(f) + 1) % source.Columns().Count());
    }
    // n is added before 1 is taken off because % keeps the sign of its left side in C++. At index
    // 0 of two columns this gives (0 + 2 - 1) % 2 = 1, the last column, where a plain -1 would
    // stay negative.
    TDataFieldInfo *PriorField(TDataFieldInfo *f) override
    {
        const int n = source.Columns().Count();
        return source.Columns().GetItem((source.Columns().IndexOf(f) + n - 1) % n);
    }
    // Selection is ignored: main picks the column itself through SetColumn.
    void SelectField(TDataFieldInfo *) override {}
    // Held by reference, so the source must outlive the navigator; main declares it in the
    // enclosing scope.
    TRptSource &source;
};

// Shows the window without running it modally, so the program goes on with no user at hand. The
// grab takes the whole screen rather than the widget, which is why the window has to be really on
// the display first.
void shoot(QWidget *w, const QString &file)
{
    w->adjustSize();
    w->move(30, 30);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    // Lets queued layout and paint events run, so that the picture has the finished contents.
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    // Takes the window off the screen before the next shot, and lets the same dialog be shot again
    // with other data.
    w->hide();
}

} // namespace layout_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: layout_shots <folder>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    InitRgenLibWindows();
    // Set before the first dialog is created, so that the papers offered do not depend on the
    // printers installed on the machine.
    SetPrinterSource(std::make_unique<layout_shots_cpp::TShotPrinters>());
    using layout_shots_cpp::shoot;

    TRptSource source;
    source.SetInternalFields(false);
    source.NumericPictures = QStringList{QStringLiteral("0.00"), QStringLiteral("# ##0.00")};
    TDataFieldInfo *amount = source.AddField(QStringLiteral("SUMMA"), QString(), ftFloat);
    amount->Title = QStringLiteral("Сумма|к оплате");
    amount->Width = 2.5;
    amount->DetailHAlign = 2;
    amount->STExpression = QStringLiteral("SUM(SUMMA)");
    amount->AutoST = true;
    // Only the formula is filled in; the new condition keeps the colours it was created with.
    amount->ConditionFormats.Add()->Expression = QStringLiteral("[SUMMA] > 1000");
    TDataFieldInfo *numbers = source.AddField(QStringLiteral("N"), QString(), ftInteger);
    // The numbering has to exist before its levels can be set. This column is the one that later
    // brings up the numbering panel in the column dialog.
    numbers->Enum = std::make_unique<TEnumInfo>();
    numbers->Enum->SetLevelCount(2);

    {
        // A reference to the source's own page settings, so the changes made through it are what
        // LoadPageInfo reads below.
        TReportPageInfo &page = source.PageInfo();
        page.SetFootingStyle(fpPageNumbers | fpDate | fpFootText);
        page.SetFooterText(QStringLiteral("Для служебного пользования"));
        source.GenerationInfo().TitleStyle.Text = QStringLiteral("Приём пациентов за месяц");
        // Created without a parent, so the unique_ptr is its only owner. Each block destroys its
        // dialogs at its end, while the source they were given still exists.
        std::unique_ptr<TRepPropertyForm> d(TRepPropertyForm::Create(nullptr, &source));
        d->LoadPageInfo(source.PageInfo());
        d->LoadGenerationInfo(source.GenerationInfo());
        shoot(d.get(), dir + QStringLiteral("/repprops.png"));
        std::printf("report properties: left %s, page text \"%s\", paper %s\n", qPrintable(d->LMrgEdt->text()),
                    qPrintable(d->PageTextEdt->text()), qPrintable(d->PrinterSetup->cbFormats->currentText()));
    }
    {
        // Declared before the dialog that keeps using it, so it is destroyed after the dialog.
        layout_shots_cpp::TShotNavigator nav(source);
        std::unique_ptr<TFieldDialog> d(TFieldDialog::Create(nullptr, &nav, &source));
        d->SetColumn(amount);
        shoot(d.get(), dir + QStringLiteral("/field.png"));
        std::printf("column: width %s, pictures %d\n", qPrintable(d->WidthEdt->text()), d->PictEdt->count());
        // The same dialog is switched to the other column, so field_enum.png also shows how it
        // changes over from a numeric column.
        d->SetColumn(numbers);
        shoot(d.get(), dir + QStringLiteral("/field_enum.png"));
        // The panel pointer may be null; the count is then printed as 0.
        std::printf("numbering column: %d levels\n", d->NumberingPanel ? d->NumberingPanel->lbLevel->count() : 0);
    }
    {
        std::unique_ptr<TfrmEnumRows> d(TfrmEnumRows::Create());
        // The levels are changed directly in the data and not through the controls, so Refresh has
        // to follow before the shot.
        d->Working->SetLevelCount(3);
        d->SelectLevel(1);
        d->Refresh();
        shoot(d.get(), dir + QStringLiteral("/enum.png"));
        std::printf("numbering sample:\n%s\n", qPrintable(d->mmSample->toPlainText()));
    }
    {
        TRptGroupInfo *group = source.Groups().Add();
        group->Text = QStringLiteral("Отделение");
        group->SelectNumber = 10;
        group->ShowValues = true;
        std::unique_ptr<TGroupDialog> d(TGroupDialog::Create(nullptr, &source));
        // Loaded before the group has any totals; those are added further down for the next two
        // dialogs.
        d->LoadGroup(*group);
        shoot(d.get(), dir + QStringLiteral("/group.png"));

        TRptSubTotalInfo *t = group->SubTotals.GetOrCreate(0, amount);
        t->Expression = QStringLiteral("SUM(SUMMA)");
        t->Picture = QStringLiteral("# ##0.00");
        // The sort rule points at a total of the same list, so it is set only after that total has
        // been created.
        group->SubTotals.SortRule = t;
        std::unique_ptr<TTotalDialog> td(TTotalDialog::Create(nullptr, &source));
        td->ExchangeTotal(false, t);
        shoot(td.get(), dir + QStringLiteral("/total.png"));

        std::unique_ptr<TSubPropertyForm> sd(TSubPropertyForm::Create(nullptr, &source));
        sd->LoadTotals(group->SubTotals);
        shoot(sd.get(), dir + QStringLiteral("/subline.png"));
    }
    {
        std::unique_ptr<TCastDataDlg> d(TCastDataDlg::Create());
        // Sets free text without choosing an item of the list. In Qt this has an effect only on an
        // editable combo box.
        d->ComboBox1->setEditText(QStringLiteral("mmm yyyy"));
        shoot(d.get(), dir + QStringLiteral("/castdata.png"));
    }
    // Nothing is asserted on the way, so status 0 means only that the run reached its end; the
    // pictures are judged by eye.
    return 0;
}
