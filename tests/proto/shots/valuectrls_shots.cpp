// Screenshots of the value controls, for a look by eye on a display (for
// example under xvfb-run):
//   valuectrls_shots <folder>
// writes valuectrls.png (a record form: values combo, date, date-time and
// time edits, a read-only date, a duration picker and a group of check
// buttons), calendar.png (the date-time edit's calendar open) and
// durationmenu.png (the duration picker's menu open), and prints what it
// checked.
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/durationdata.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/durationpicker.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace valuectrls_shots_cpp {

// Shows one record in data-bound value controls, grabs the screen in three states and prints what
// the controls and fields hold in each. TShotGroup is at once the box on the form and the owner
// object its buttons are given. main fills the data set first, ties each data control to it
// through one TDataSource, then works the calendar and the duration menu in turn, so later output
// builds on earlier picks. Waits are bounded, and only the wait for the form itself can end the
// run early.
class TShotGroup : public QGroupBox, public TGroupButtonOwner
{
public:
    TShotGroup(const QString &Title, const QStringList &Items, QWidget *parent) : QGroupBox(Title, parent)
    {
        auto *l = new QVBoxLayout(this);
        for (const QString &t : Items) {
            auto *b = new TGroupButton(this, t, this);
            buttons << b;
            l->addWidget(b);
        }
    }
    // Same order as Items, so an index here is the index of the caption. The Qt parent owns the
    // buttons; the list only points at them.
    QList<TGroupButton *> buttons;
    bool CanModify() const override { return true; }
    void ButtonKeyDown(TGroupButton *, QKeyEvent *) override {}
    QList<TGroupButton *> GroupButtons() const override { return buttons; }
    // Takes the button off the list without deleting it; one that is not listed changes nothing.
    void RemoveButton(TGroupButton *Button) override { buttons.removeOne(Button); }
    // The captions are fixed by the constructor: this reports an empty list even while buttons
    // exist, and SetGroupItems ignores what it is given.
    QStringList GroupItems() const override { return {}; }
    void SetGroupItems(const QStringList &) override {}
};

} // namespace valuectrls_shots_cpp

int main(int argc, char **argv)
{
    using namespace valuectrls_shots_cpp;
    // Comes before the first widget, since Qt needs its application object by then. dir and out
    // refer to members of this object, so it has to outlive both.
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::DottedDates);
    const QString &dir = program.Folder;
    QTextStream &out = program.Out;

    // Declared before src and form: locals are destroyed in reverse order, so the controls go
    // first, then the source, then the data they show.
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("KIND"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("BORN"), ftDate);
    ds.FieldDefs().Add(QStringLiteral("VISIT"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("START"), ftTime);
    ds.FieldDefs().Add(QStringLiteral("CREATED"), ftDateTime);
    ds.FieldDefs().Add(QStringLiteral("LENGTH"), ftInteger);
    ds.CreateDataSet();
    dmDurationData()->BindField(ds.FieldByName(QStringLiteral("LENGTH")));
    // Values follow the order of the field definitions. LENGTH is in minutes: 545 is 9 * 60 + 5,
    // that is 9 hours 5 minutes.
    ds.AppendRecord({2, EncodeDate(1961, 4, 12), EncodeDateTime(2024, 3, 5, 14, 30, 0, 0),
                     EncodeTime(9, 15, 0, 0), EncodeDateTime(2024, 2, 28, 8, 5, 0, 0), 545});
    ds.First();
    TDataSource src;
    src.SetDataSet(&ds);

    QWidget form;
    form.setWindowTitle(QStringLiteral("Приём пациента"));
    auto *layout = new QFormLayout(&form);
    auto *kind = new TDBValuesComboBox(&form);
    kind->SetItems({QStringLiteral("Первичный"), QStringLiteral("Повторный"), QStringLiteral("Профилактический")});
    // Pairs with the captions by position: KIND is 2 in the record, the second value, which
    // belongs to the second caption.
    kind->SetValues({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    kind->SetDataSource(&src);
    kind->SetDataField(QStringLiteral("KIND"));
    // Sets the edit type before binding the field, so the control already knows whether it shows a
    // date, a time or both when data arrives. The form is the parent and deletes the edit.
    auto dateEdit = [&](TDBDateEditType type, const QString &field) {
        auto *e = new TDBDateEdit(&form);
        e->SetEditType(type);
        e->SetDataSource(&src);
        e->SetDataField(field);
        return e;
    };
    TDBDateEdit *born = dateEdit(etDate, QStringLiteral("BORN"));
    TDBDateEdit *visit = dateEdit(etDateTime, QStringLiteral("VISIT"));
    TDBDateEdit *start = dateEdit(etTime, QStringLiteral("START"));
    TDBDateEdit *created = dateEdit(etDateTime, QStringLiteral("CREATED"));
    created->SetReadOnly(true);
    auto *length = new TorvDurationPicker(&form);
    length->SetDataSource(&src);
    length->SetDataField(QStringLiteral("LENGTH"));
    auto *group = new TShotGroup(QStringLiteral("Отметки"),
                                 {QStringLiteral("Срочно"), QStringLiteral("На дому"), QStringLiteral("Платно")}, &form);
    group->buttons.at(1)->setChecked(true);
    layout->addRow(QStringLiteral("Вид приёма:"), kind);
    layout->addRow(QStringLiteral("Дата рождения:"), born);
    layout->addRow(QStringLiteral("Время приёма:"), visit);
    layout->addRow(QStringLiteral("Начало:"), start);
    layout->addRow(QStringLiteral("Создано:"), created);
    layout->addRow(QStringLiteral("Длительность:"), length);
    layout->addRow(group);
    form.resize(380, 330);
    form.move(40, 40);
    form.show();
    // Nothing can be grabbed from a window that never reached the screen, so this is the one
    // failure that sets the exit code.
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.activateWindow();
    // Focus decides how the combo is drawn. The wait's result is dropped because a display without
    // a window manager may never activate the form.
    kind->setFocus();
    (void)QTest::qWaitFor([&] { return kind->hasFocus(); }, 1000);
    shotsupport::GrabScreen(dir + QStringLiteral("/valuectrls.png"));
    // Printed after the grab with no change in between, so the line describes the same state as
    // the picture.
    out << "valuectrls.png: kind " << kind->currentText() << ", born " << born->Text() << " (" << born->EditMask()
        << "), visit " << visit->Text() << " (" << visit->EditMask() << "), start " << start->Text() << " ("
        << start->EditMask() << ", button " << (start->IsButtonShown() ? "shown" : "hidden") << "), created "
        << created->Text() << " (button " << (created->Button()->isEnabled() ? "enabled" : "disabled")
        << "), length " << length->Text() << "\n";

    visit->OpenCalendar();
    (void)QTest::qWaitFor([&] { return visit->IsCalendarOpen() && visit->Calendar()->isVisible(); }, 2000);
    shotsupport::GrabScreen(dir + QStringLiteral("/calendar.png"));
    out << "calendar.png: open " << visit->IsCalendarOpen() << ", selected "
        << visit->Calendar()->selectedDate().toString(Qt::ISODate) << "\n";
    // Emits the calendar's own signal in place of a mouse click, which spares working out where
    // the day cell lies.
    Q_EMIT visit->Calendar()->clicked(QDate(2024, 3, 20));
    (void)QTest::qWaitFor([&] { return !visit->IsCalendarOpen(); }, 1000);
    // Prints the field beside the control to show whether the pick reached the data set. The
    // signal carries a date only, so the time printed tells what became of the record's 14:30. In
    // the format nn is minutes, as mm is the month.
    out << "picked 2024-03-20: visit " << visit->Text() << ", field "
        << FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), ds.FieldByName(QStringLiteral("VISIT"))->AsDateTime())
        << "\n";

    length->ClickButton();
    (void)QTest::qWaitFor([] { return ChooseDurationMenu()->isVisible(); }, 2000);
    shotsupport::GrabScreen(dir + QStringLiteral("/durationmenu.png"));
    TChooseDurationMenu *menu = ChooseDurationMenu();
    out << "durationmenu.png: visible " << menu->isVisible() << ", items " << menu->actions().size() << "\n";
    // Index 4 is the fifth action, so the menu must have at least five. trigger() runs the action
    // without a click and does not close the menu, hence the hide() after it.
    menu->actions().at(4)->trigger();
    menu->hide();
    (void)QTest::qWaitFor([&] { return !menu->isVisible(); }, 1000);
    out << "chose the 5th preset: length " << ds.FieldByName(QStringLiteral("LENGTH"))->AsInteger() << " minutes, "
        << length->Text() << "\n";
    // Done while the application object still exists, as widgets must not outlive it. The menu
    // pointer is not to be used after this.
    FreeChooseDurationMenu();
    return 0;
}
