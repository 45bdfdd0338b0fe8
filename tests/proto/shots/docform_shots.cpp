// Screenshots of the document list, for a look by eye on a display (for
// example under xvfb-run):
//   docform_shots <folder>
// writes docform.png: a document list of 40 patients opened with its
// default parameter set ("Lund"), its filter window in front with a city
// parameter and two saved sets in the filter button's menu; and
// docchooser.png: the chooser of a multiple-choice lookup over the same
// table with two rows marked by Insert and its OK / Cancel buttons.  Prints
// what it checked.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/documents/docform.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/proto/ui/gridoperator/filterpickers.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace docform_shots_cpp {

// A parameter form with one parameter (the city) and two saved sets.
class CityParams : public TPlainDocParamsForm
{
public:
    explicit CityParams(TDBCache *Cache) : TPlainDocParamsForm(Cache) {}
    // These answers are fixed and belong together: there is a parameter, there is a default set,
    // and there are saved sets. The count of 2 must match the names listed in
    // FillSavedParamSetMenu.
    bool HasParams() override { return true; }
    bool HasDefaultParamSet() override { return true; }
    bool TemplatesActive() override { return true; }
    int TemplateCount() override { return 2; }
    // Adds an entry for each saved set and passes the chosen action on to the handler. The lambda
    // copies the handler, because the reference is good only during this call while the menu lives
    // on.
    void FillSavedParamSetMenu(QMenu *Menu, const std::function<void(QAction *)> &Handler) override
    {
        for (const char *name : {"Lund", "Visby"}) {
            QAction *a = Menu->addAction(QString::fromLatin1(name));
            QObject::connect(a, &QAction::triggered, [Handler, a] { Handler(a); });
        }
    }
    // Puts the city box into the panel of the filter window. A panel that is not a scroll area is
    // left alone, and city_ then stays null, a case ApplyFilters allows for.
    void BindList(TDBListForm *, QWidget *Panel) override
    {
        auto *box = qobject_cast<QScrollArea *>(Panel);
        if (!box)
            return;
        // Made without a parent because setWidget below takes ownership. The layout is filled
        // before that call, as a scroll area needs to show the contents.
        auto *rows = new QWidget;
        auto *form = new QFormLayout(rows);
        city_ = new QComboBox(rows);
        city_->addItems({QStringLiteral("Lund"), QStringLiteral("Visby"), QStringLiteral("Ystad"),
                         QStringLiteral("Kiruna")});
        form->addRow(QStringLiteral("Город:"), city_);
        box->setWidget(rows);
        box->setWidgetResizable(true);
    }
    // Replaces all conditions of the request with a single one on the city, then closes the cache
    // so that the next opening reads with the new condition.
    void ApplyFilters() override
    {
        TDBRequest *r = DataSet()->Request();
        // Always deletes at index 0, as the conditions behind it move up, until none is left.
        while (r->Where().Count() > 0)
            r->Where().Delete(0);
        // Before the panel is built there is no city box, and "Lund" stands in as the default set.
        // The condition then reads CITY = 'Lund'.
        r->Where().Add()->SetText(QStringLiteral("CITY = ") + SqlStr(city_ ? city_->currentText() : QStringLiteral("Lund")));
        DataSet()->CloseCache();
    }
    // On a first opening the filter is applied before the base class is told, so the very first
    // read is already limited to one city.
    void SetFirstOpen(bool Value) override
    {
        if (Value)
            ApplyFilters();
        TPlainDocParamsForm::SetFirstOpen(Value);
    }

private:
    QComboBox *city_ = nullptr;
};

// The order matters: the metadata is loaded last, when the tables and their descriptions are there
// to be read.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    shotsupport::AddPatients(access, 40, {QStringLiteral("NAME"), QStringLiteral("AGE"), QStringLiteral("CITY")});
    access.LoadMetadata();
}

// Shared by the list and the chooser, so both pictures show the same columns and captions.
void setColumns(TPowerDBGrid *grid)
{
    shotsupport::SetColumns(grid, {{"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}, {"CITY", "City"}}, 110);
}

// Adds a margin of 10 pixels on every side of the area, so the window frames are seen against the
// background.
void grabScreen(const QRect &area, const QString &file)
{
    QApplication::processEvents();
    shotsupport::GrabArea(area.adjusted(-10, -10, 10, 10), file);
}

// Opens the list, counts the rows of its first opening, then runs the query. That brings up the
// modal filter window, which a timer photographs and cancels. Returns 0 if all checks hold, 1 if
// the list is not exposed and 2 if a check fails.
int listShot(TDBAccess &access, const QString &file, QTextStream &out)
{
    // Set before the list is created, so that the list gets this parameter form. The hooks are
    // shared by the program and are put back to their defaults at the end.
    DocListReportHooks().MakeParamsForm = [](TDBListForm *List) {
        return std::make_unique<CityParams>(List->Cache());
    };
    std::unique_ptr<TDBDocForm> list(TDBListForm::CreateListOf<TDBDocForm>(
        nullptr,
        [&access](TDBListForm *owner) {
            // Filled through a reference by the function passed to TableData, so that function
            // must run before this lambda returns.
            TDBRequest *request = nullptr;
            TDBData *m = shotsupport::TableData(owner, access, QStringLiteral("PATIENTS"),
                                                [&request](TDBRequest *r) { request = r; });
            m->Report = std::make_unique<TStatReport>();
            // The saved sets work on the very request the list reads from.
            m->TemplateRequest = request;
            return m;
        },
        true, false, true, QStringLiteral("Пациенты"), QString()));
    setColumns(list->Grid);
    list->resize(760, 460);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    // Counted before RunQuery, so this is the result of the default set alone: 10 of the 40
    // patients are expected.
    int rows = list->Cache()->RecordCount();
    bool filterShown = false, exposed = false;
    QRect filterRect;
    // RunQuery does not return while the modal window is open, so the work on that window has to
    // come from a timer started beforehand. It looks every 10 ms until the window is there.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *f = qobject_cast<TDBFilter *>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        // Stopped before anything that handles events. The waits below run the event loop, and a
        // timer still running would enter this function again.
        timer->stop();
        // Deleted later and not at once, because this code runs inside the timer's own signal.
        timer->deleteLater();
        // The filter window beside the list, both painted afresh.
        f->resize(420, 240);
        f->move(list->geometry().right() - 200, list->geometry().top() + 200);
        exposed = QTest::qWaitForWindowExposed(f);
        list->repaint();
        f->repaint();
        filterShown = true;
        filterRect = f->frameGeometry();
        grabScreen(list->frameGeometry().united(filterRect), file);
        // Cancelling closes the window and lets RunQuery return; without it the program would stay
        // in the modal loop.
        f->bCancel->click();
    });
    timer->start();
    list->RunQuery();
    out << file << ": title " << list->windowTitle() << ", rows " << rows << ", filter window shown " << filterShown
        << ", templates in the filter menu";
    for (QAction *a : list->mSQLFilter->actions())
        if (!a->isSeparator())
            out << " [" << a->text() << "]";
    out << "\n";
    // Read while the list still exists, since it is destroyed on the next line.
    const bool ok = filterShown && exposed && rows == 10 && list->mgTempl->isVisible();
    list.reset();
    DocListReportHooks() = TDocListReportHooks();
    return ok ? 0 : 2;
}

// Opens the chooser of a multiple-choice lookup, marks two rows with the keyboard, photographs it
// and leaves with Escape. As in listShot, a timer does the work while the modal window is open.
int chooserShot(TDBAccess &access, const QString &file, QTextStream &out)
{
    // Never shown; it is only the parent that owns the lookup.
    QWidget host;
    auto *lookup = new TDBLookup(&host);
    lookup->setObjectName(QStringLiteral("lkPatient"));
    lookup->SetAccess(&access);
    lookup->SetSearchTable(QStringLiteral("PATIENTS"));
    lookup->SetStyle(lsMultiSelect);
    QStringList marked;
    bool shown = false, exposed = false;
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *chooser = qobject_cast<TDBDocForm *>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        setColumns(chooser->Grid);
        // The marker column is asked for after setColumns has set up the others.
        chooser->EnsureMarkerColumn();
        chooser->resize(700, 420);
        chooser->move(20, 20);
        exposed = QTest::qWaitForWindowExposed(chooser);
        // From patient 1, Down goes to 2. The first Insert marks 2 and moves on, the second marks
        // 3, and the last Down takes the cursor further, away from the marked rows. This gives the
        // marks 2 and 3 tested at the end.
        for (int k : {int(Qt::Key_Down), int(Qt::Key_Insert), int(Qt::Key_Insert), int(Qt::Key_Down)}) {
            // The user types where the focus is.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : chooser;
            // sendEvent returns only when the key has been handled, so each key finds the cursor
            // where the one before left it.
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        }
        // Read before Escape is sent, while the grid and its marks still exist.
        marked = chooser->Grid->MarkedKeys();
        shown = true;
        grabScreen(chooser->frameGeometry(), file);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : chooser, &esc);
    });
    timer->start();
    // Returns only when the chooser has been closed, so the variables filled by the timer are
    // ready on the next line.
    ChooseByLookup(lookup, QString());
    out << file << ": chooser shown " << shown << ", marked " << marked.join(u',') << "\n";
    return shown && exposed && marked == QStringList{QStringLiteral("2"), QStringLiteral("3")} ? 0 : 2;
}

} // namespace docform_shots_cpp

// Sets up the database and takes the two pictures, the second only if the first one passed. The
// result of the last shot taken becomes the exit code.
int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ListWindows);
    InstallDocForm();
    shotsupport::TShotDatabase db(QStringLiteral("docformshot"));
    TDBAccess &access = db.Access();
    TDBAccess::RegisterDefaultDBAccess(&access);
    docform_shots_cpp::prepare(access);
    int rc = docform_shots_cpp::listShot(access, program.File(QStringLiteral("docform.png")), program.Out);
    if (rc == 0)
        rc = docform_shots_cpp::chooserShot(access, program.File(QStringLiteral("docchooser.png")), program.Out);
    // The lookups' data modules are freed while the access is still registered and alive.
    FreeLookupDataModules();
    TDBAccess::UnregisterDefaultDBAccess(&access);
    return rc;
}
