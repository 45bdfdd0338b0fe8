// Screenshots of the table picker and the small dialogs, for a look by eye
// on a display (for example under xvfb-run):
//   picker_shots <folder>
// writes picker.png (filtered on both columns), frozen.png (a grid with two
// frozen columns scrolled to the right), addlist.png (the check-list
// chooser) and about.png (the about box).
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/gridoperator/fixedcols.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <functional>

namespace picker_shots_cpp {
// Takes the whole screen after pending events are handled, so that filters and scrolling done just
// before are painted.
void grab(const QString &file)
{
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Sends one key press per character, with the letter carried in the event's text and no key code,
// so Cyrillic works like Latin. sendEvent returns after the event is handled, so a local event
// object is enough.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

// Must be called before the dialog is opened: the timer fires inside the dialog's own event loop,
// and the body then runs on the open dialog. The body has to close it, or the call that opened it
// does not return. The function object is copied into the timer's lambda because whenModal has
// returned by then.
template <class D>
void whenModal(const std::function<void(D *)> &body)
{
    QTimer::singleShot(0, [body] {
        D *d = nullptr;
        (void)QTest::qWaitFor([&] {
            // The cast gives null for a modal window of another type, so the wait goes on, for up
            // to 3 seconds.
            d = qobject_cast<D *>(QApplication::activeModalWidget());
            return d && d->isVisible();
        }, 3000);
        if (d) {
            (void)QTest::qWaitForWindowExposed(d);
            body(d);
        }
    });
}
} // namespace picker_shots_cpp

int main(int argc, char **argv)
{
    using namespace picker_shots_cpp;
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(dir);

    // The picker filtered on both columns.
    const QStringList tables{
        QStringLiteral("PATIENT=Пациенты"),           QStringLiteral("PATIENT_ADDR=Адреса пациентов"),
        QStringLiteral("PATIENT_DOCS=Документы пациентов"), QStringLiteral("VISIT=Визиты пациентов"),
        QStringLiteral("DOCTOR=Врачи"),               QStringLiteral("PAT_GROUP=Группы пациентов"),
        QStringLiteral("PAYMENT=Платежи"),            QStringLiteral("PRICE=Прейскурант")};
    whenModal<TFindTableDlg>([&](TFindTableDlg *d) {
        // The two filters work together. VISIT has the Russian word in its title but no PAT in its
        // name, while PATIENT, PATIENT_ADDR, PATIENT_DOCS and PAT_GROUP have both, letter case
        // aside.
        typeText(d->fName, QStringLiteral("pat"));
        d->fTitleOP->setCurrentIndex(foContains);
        typeText(d->fTitle, QStringLiteral("пациент"));
        grab(dir + QStringLiteral("/picker.png"));
        d->reject();
    });
    TFindTableDlg picker;
    picker.ExecuteForList(&tables);

    // A grid with two frozen columns scrolled to the right.
    {
        TClientDataSet ds;
        const QStringList names{QStringLiteral("CODE"), QStringLiteral("SURNAME"), QStringLiteral("NAME"),
                                QStringLiteral("BIRTH"), QStringLiteral("PHONE"), QStringLiteral("CITY"),
                                QStringLiteral("STREET"), QStringLiteral("DOCTOR")};
        for (const QString &n : names)
            ds.FieldDefs().Add(n, ftString, 30);
        ds.CreateDataSet();
        // Every cell names its column and row, such as "surname 7", so the picture shows how far
        // the grid is scrolled.
        for (int r = 1; r <= 40; ++r) {
            QVariantList row;
            for (int c = 0; c < names.size(); ++c)
                row << QStringLiteral("%1 %2").arg(names.at(c).toLower()).arg(r);
            ds.AppendRecord(row);
        }
        ds.First();
        TDataSource src;
        src.SetDataSet(&ds);
        TPowerDBGrid grid;
        grid.SetDataSource(&src);
        // The columns are rebuilt with a fixed width: 8 columns of 110 pixels make 880, more than
        // the window's 560, so there is something to scroll.
        grid.Columns()->Clear();
        for (const QString &n : names) {
            TColumn *c = grid.Columns()->Add();
            c->SetFieldName(n);
            c->SetWidth(110);
        }
        grid.resize(560, 320);
        grid.setWindowTitle(QStringLiteral("Замороженные столбцы"));
        grid.show();
        (void)QTest::qWaitForWindowExposed(&grid);
        TGridFixedColsHelper helper(&grid, 0);
        // FreezeClick takes no argument, so the current cell is set first to tell it where to
        // freeze.
        grid.setCurrentIndex(grid.model()->index(0, 2));
        helper.FreezeClick();
        // Scrolled after freezing, so the picture shows the frozen columns beside the last ones.
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        grid.verticalScrollBar()->setValue(5);
        QApplication::processEvents();
        grab(dir + QStringLiteral("/frozen.png"));
        // Detaches the grid while the source and the data set are still alive.
        grid.SetDataSource(nullptr);
    }

    // The check-list chooser.
    QList<std::pair<QString, QVariant>> items;
    for (const char *line : {"PATIENT      Пациенты", "VISIT        Визиты", "DOCTOR       Врачи",
                             "PAYMENT      Платежи", "PRICE        Прейскурант"})
        items.append({QString::fromUtf8(line), QVariant()});
    whenModal<TfAddList>([&](TfAddList *d) {
        d->setWindowTitle(QStringLiteral("Таблицы"));
        // Items 0 and 3 are PATIENT and PAYMENT, so the picture has both checked and unchecked
        // lines.
        d->CheckList->item(0)->setCheckState(Qt::Checked);
        d->CheckList->item(3)->setCheckState(Qt::Checked);
        grab(dir + QStringLiteral("/addlist.png"));
        d->reject();
    });
    TfAddList::SelectItems(items, false);

    // The about box.
    whenModal<TAboutBox>([&](TAboutBox *b) {
        grab(dir + QStringLiteral("/about.png"));
        // Closes the box so that ShowAboutBox below returns and the program can end.
        b->accept();
    });
    ShowAboutBox(QStringLiteral("О программе"));
    return 0;
}
