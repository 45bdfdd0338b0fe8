// Screenshots of the small companions of the list and editor windows, for a
// look by eye on a display (for example under xvfb-run):
//   companions_shots <folder>
// writes vat.png (the VAT calculator under an amount of a record form),
// dateedit.png (a plain date-time edit with its calendar open),
// switcher.png (the window switcher over three work windows) and memo.png
// (the memo strip opened under a grid), and prints what it checked.
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/ui/controls/dateedit.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridmemo.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/editors/tvacalculator.h"
#include "orv_lib/proto/ui/lists/windowswitcher.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace companions_shots_cpp {

// A plain window of the main form's own kind.
class TShotWindow : public QWidget
{
public:
    // The caption serves both as window title and as the text inside, so the window can be
    // recognised even where its frame is covered.
    explicit TShotWindow(const QString &Caption, const QPoint &At)
    {
        setWindowTitle(Caption);
        resize(260, 160);
        move(At);
        auto *l = new QVBoxLayout(this);
        l->addWidget(new QLabel(Caption, this));
    }
};

} // namespace companions_shots_cpp

// Runs four scenes one after another, each in its own block, so the windows and data of one scene
// are destroyed before the next is photographed. Within a scene the order is data, controls, show,
// wait, grab, print. The first two scenes end the program with 1 if their window is not exposed;
// the other two go on regardless.
int main(int argc, char **argv)
{
    using namespace companions_shots_cpp;
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::DottedDates);
    // Fixes the decimal point, so the amounts and the rate read the same under any locale.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    const QString &dir = program.Folder;
    QTextStream &out = program.Out;

    // ---- the VAT calculator under an amount
    {
        // Data set, source and form are declared in this order so that they go in reverse: the
        // edits first, then the source they are bound to, then the data.
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("LABEL"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("PRICE_HT"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("TVA_RATE"), ftFloat);
        ds.CreateDataSet();
        // With 100.00 and a rate of 19.6 the tax is 19.60 and the amount with tax 119.60, which
        // are the figures to look for in the picture.
        ds.AppendRecord({QStringLiteral("Consultation"), 100.0, 19.6});
        ds.First();
        for (TField *f : {ds.FieldByName(QStringLiteral("PRICE_HT")), ds.FieldByName(QStringLiteral("TVA_RATE"))}) {
            // Display and edit formats are set alike, so an amount keeps its two decimals whether
            // or not its edit has the focus.
            f->SetDisplayFormat(QStringLiteral("0.00"));
            f->SetEditFormat(QStringLiteral("0.00"));
        }
        // The record is put into edit state before any control is bound to it.
        ds.Edit();
        TDataSource src;
        src.SetDataSet(&ds);
        QWidget form;
        form.setWindowTitle(QStringLiteral("Tarif"));
        form.resize(380, 260);
        form.move(40, 40);
        // Makes one row of the form, a label and an edit bound to the given field, at height y. It
        // returns the edit because the calculator needs the one for the price.
        auto row = [&](const QString &caption, const QString &field, int y) {
            auto *l = new QLabel(caption, &form);
            l->setGeometry(12, y, 110, 22);
            auto *e = new TDBEdit(&form);
            e->setGeometry(130, y, 150, 22);
            e->SetDataSource(&src);
            e->SetDataField(field);
            l->setBuddy(e);
            return e;
        };
        row(QStringLiteral("Libellé :"), QStringLiteral("LABEL"), 14);
        TDBEdit *price = row(QStringLiteral("Prix HT :"), QStringLiteral("PRICE_HT"), 44);
        // The price edit ends at 44 + 22 = 66, so starting this row at 200 leaves 134 pixels free
        // for the calculator to open under the amount.
        row(QStringLiteral("Taux TVA :"), QStringLiteral("TVA_RATE"), 200);
        auto *calc = new TfmTVACalculator(&form);
        // These names must be those of the fields in the data set above, since the calculator is
        // told by name which fields are amounts and which are rates.
        calc->AmountFields = {QStringLiteral("PRICE_HT")};
        calc->RateFields = {QStringLiteral("TVA_RATE")};
        calc->EdVAT()->SetDataSource(&src);
        // Bound before the form is shown and focused, because the wait below expects the
        // calculator to take up this edit once it gets the focus.
        calc->BindAmountEdit(price);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        // The window must be active first, as a widget gets keyboard focus only in the active
        // window.
        form.activateWindow();
        price->setFocus();
        (void)QTest::qWaitFor([&] { return calc->AmountEdit() == price; }, 1000);
        calc->show();
        calc->raise();
        (void)QTest::qWaitFor([&] { return !calc->RefocusTimer()->isActive(); }, 1000);
        // Taken only after the wait for the refocus timer, so that a pending change of focus does
        // not fall into the middle of the picture. The wait gives up after a second and the grab
        // is made anyway.
        shotsupport::GrabScreen(dir + QStringLiteral("/vat.png"));
        // QRect::bottom() is the last row inside the rectangle, 44 + 22 - 1 = 65 here, so one is
        // added to get the edge, 66.
        out << "vat.png: caption " << calc->Caption() << ", rate " << calc->EdVAT()->text() << ", with VAT "
            << calc->EdWithVAT()->text() << ", at " << calc->x() << "," << calc->y() << " (edit bottom "
            << price->geometry().bottom() + 1 << ")\n";
    }

    // ---- the date edit with its calendar open
    {
        QWidget form;
        form.setWindowTitle(QStringLiteral("Période"));
        form.resize(300, 90);
        form.move(40, 40);
        auto *label = new QLabel(QStringLiteral("Début :"), &form);
        label->setGeometry(12, 14, 60, 22);
        auto *edit = new TDateEdit(&form);
        // Year format and edit type come before the value, so the date set below is already shown
        // as a date with time and a four-digit year.
        edit->SetFourDigitYear(true);
        edit->SetEditType(etDateTime);
        edit->setGeometry(80, 14, 170, 22);
        edit->SetDateValue(EncodeDateTime(2026, 3, 10, 14, 25, 0, 0));
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        form.activateWindow();
        // The calendar is not taken as ready when this call returns. The wait after it allows up
        // to three seconds for the hook to be in place, and the printed line tells whether it was.
        edit->DropDownCalendar();
        (void)QTest::qWaitFor([&] { return edit->IsCalendarHooked(); }, 3000);
        shotsupport::GrabScreen(dir + QStringLiteral("/dateedit.png"));
        // The calendar's own date is printed beside the text of the edit; 2026-03-10 shows that
        // the calendar opened on the edit's value.
        out << "dateedit.png: text " << edit->text() << ", mask " << edit->EditMask() << ", total width "
            << edit->Width() << ", calendar " << edit->Calendar()->selectedDate().toString(Qt::ISODate)
            << ", hooked " << edit->IsCalendarHooked() << "\n";
        // Put away by hand, so the popup is off the screen before the edit goes and the next scene
        // starts.
        edit->CalendarPopup()->hide();
    }

    // ---- the window switcher
    {
        // A list, an editor and a window of the main form's own kind.
        WorkWindowClasses().append(&QWidget::staticMetaObject);
        TDBListForm a;
        a.setWindowTitle(QStringLiteral("Patients"));
        a.setGeometry(30, 30, 420, 300);
        TDBEditForm b;
        b.setWindowTitle(QStringLiteral("Rendez-vous du jour"));
        b.setGeometry(120, 90, 420, 300);
        // This class has no Q_OBJECT, so its metaObject() is that of QWidget, the very one added
        // to the work window classes above. The three windows step by 90 to the right and 60 down,
        // from (30, 30) to (210, 150), which leaves their title bars in view.
        TShotWindow c(QStringLiteral("Factures"), QPoint(210, 150));
        for (QWidget *w : {static_cast<QWidget *>(&a), static_cast<QWidget *>(&b), static_cast<QWidget *>(&c)})
            w->show();
        (void)QTest::qWaitForWindowExposed(&c);
        // Both functions hold references to the local windows and may be called only while this
        // block runs. They must be in place before the switcher is shown, which is given no list
        // of windows itself.
        WorkWindowSource().Forms = [&] { return QList<QWidget *>{&c, &a, &b}; };
        // The active window is also the first in the list returned above.
        WorkWindowSource().Active = [&] { return &c; };
        TWindowSwitcher s;
        s.resize(300, 80);
        ShowWindowSwitcher(&s);
        (void)QTest::qWaitForWindowExposed(&s);
        shotsupport::GrabScreen(dir + QStringLiteral("/switcher.png"));
        out << "switcher.png: " << s.Count() << " items, selected " << s.Selected() << " (" << s.CaptionLabel()->text()
            << ")\n";
        s.hide();
        // The list of classes is shared by the whole program, so the entry for plain widgets is
        // taken out again before the next scene.
        WorkWindowClasses().clear();
    }

    // ---- the memo strip opened under a grid
    {
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
        ds.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
        ds.CreateDataSet();
        // The note has two lines, split by a carriage return and line feed, so the opened strip
        // has more to show than one line of a grid cell.
        ds.AppendRecord({1, QStringLiteral("Martin"), QStringLiteral("Allergie à la pénicilline.\r\nContrôle dans six mois.")});
        ds.AppendRecord({2, QStringLiteral("Durand"), QStringLiteral("Rien à signaler.")});
        ds.First();
        TDataSource src;
        src.SetDataSet(&ds);
        QWidget form;
        form.setWindowTitle(QStringLiteral("Patients"));
        form.resize(420, 260);
        form.move(40, 40);
        auto *l = new QVBoxLayout(&form);
        auto *grid = new TPowerDBGrid(&form);
        // Columns are made by hand before the data source is set, and each uses the field name as
        // its identifier too.
        for (const char *name : {"ID", "NAME", "NOTE"}) {
            TColumn *col = grid->Columns()->Add();
            col->SetFieldName(QString::fromLatin1(name));
            col->SetFieldID(QString::fromLatin1(name));
        }
        l->addWidget(grid, 1);
        grid->SetDataSource(&src);
        // The strip is a child of the grid and is destroyed with it. It docks only after the form
        // is shown, hence the wait for IsDocked further down.
        auto *memo = new TfrmMemo(grid);
        memo->resize(328, TfrmMemo::InitialHeight);
        form.show();
        (void)QTest::qWaitForWindowExposed(&form);
        (void)QTest::qWaitFor([&] { return memo->IsDocked(); }, 1000);
        // Drags the strip's upper edge: the press is one pixel below its top and the release at
        // -69, so the pull is 70 pixels upwards. The points are relative to the strip, not to the
        // screen.
        QTest::mousePress(memo, Qt::LeftButton, {}, QPoint(20, 1));
        QTest::mouseMove(memo, QPoint(20, -69));
        QTest::mouseRelease(memo, Qt::LeftButton, {}, QPoint(20, -69));
        // Index 2 is NOTE, counting ID as 0 and NAME as 1. The strip should now show the note of
        // the current record, and its text is printed below.
        grid->SelectColumnIndex(2);
        shotsupport::GrabScreen(dir + QStringLiteral("/memo.png"));
        out << "memo.png: height " << memo->height() << ", caption " << memo->windowTitle() << ", text "
            << memo->Memo()->toPlainText().left(30) << "\n";
        // Unbinds the grid while the source and the data set are both still alive.
        grid->SetDataSource(nullptr);
    }
    return 0;
}
