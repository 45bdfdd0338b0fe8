// Screenshots of the statistic parameter form, for a look by eye on a
// display (for example under xvfb-run):
//   statprm_shots <folder>
// writes statprm_plain.png, statprm_columns.png and statprm_groups.png: the
// form bound to a small report with a string row, a date interval with time
// offered as drop-downs of the column's values, a lookup, a check list, a
// required boolean and a parameter row in each layout; and
// statprm_frame.png: the plain form with a registered run-parameter frame
// above the rows; statprm_update.png: the update form of an update query;
// statprm_nulltest.png: a check list and a value row greyed by "Is Null".
// Prints where the rows stand.
#include "orv_lib/common/data/orvclientdataset.h"
#include "tests/stat/ui/shots/shotrows.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QScrollArea>

namespace statprm_shots_cpp {

// A frame that always takes the binding and shows its currency panel.
class ShotFrame : public TfrmStatAppPrm
{
public:
    explicit ShotFrame(QWidget *Owner = nullptr) : TfrmStatAppPrm(Owner) {}
    // The arguments are unnamed because the answer depends on none of them: whatever source,
    // report or data set comes in, the frame accepts it and stays above the rows.
    bool BindSource(QObject *, TStatReport *, TDataSet *) override
    {
        pDevise->show();
        ResetValues();
        return true;
    }
    // A constant, so the picture does not change with the data or the day.
    double LookupRate() override { return 1.0825; }
};

using shotrows::addRow;

// Takes one picture of a fresh form over the shared holder. The two layout flags go into the
// holder's own header and stay there after the return, so whoever uses the holder next finds the
// last values written.
int shoot(shotsupport::TShotProgram &p, TfStatQuery &holder, const QString &name, bool columns, bool groups)
{
    TStatReport *header = holder.GetStatReport();
    // Both flags are written on each call, even when false, and before Bind. After the columns
    // picture ShowColumns is still true, so the groups call would ask for both layouts if it set
    // ShowGroups alone.
    header->RunOptions.ShowColumns = columns;
    header->RunOptions.ShowGroups = groups;
    QWidget host;
    host.setWindowTitle(QStringLiteral("Query parametres: ") + name);
    host.resize(columns ? 1000 : 720, 360);
    auto *box = new QScrollArea(&host);
    // The host has no layout, so the scroll box is laid over it by hand: 720 by 360, or 1000 by
    // 360 for the column layout. Resizing the host later would not carry the box along.
    box->setGeometry(0, 0, host.width(), host.height());
    TfStatPrm *form = CreateForm<TfStatPrm>();
    form->Bind(&holder, box);
    box->resize(host.size());
    host.move(20, 20);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    const QString file = p.File(QStringLiteral("statprm_%1.png").arg(name));
    shotsupport::GrabFrame(&host, file);
    p.Out << file << ": value column " << form->Metrics().ValueColumn << ", composed column "
          << form->Metrics().ComposedColumn << ", frame " << form->FrameHeight() << ", rows:";
    // The ids are those main gives to addRow, so a seventh row would need a higher limit here. A
    // row without controls is left out of the printed line. mapTo needs the host to be an ancestor
    // of the title, which holds while the rows live inside the box.
    for (int id = 1; id <= 6; ++id)
        if (const TfStatPrm::TRowControls *c = form->RowControls(id))
            p.Out << " " << id << "@" << c->Title->mapTo(&host, QPoint(0, 0)).y();
    p.Out << "\n";
    p.Out.flush();
    // The form is created without an owner here, so it is deleted by hand, and before the return:
    // the host and its box are still alive at this point and go out of scope right after.
    delete form;
    return 0;
}

// The composed filter with three lines of two rows, a manual filter text,
// a range row and a value row's operator list dropped down.
int shootFilters(shotsupport::TShotProgram &p, TfStatQuery &holder)
{
    TStatReport *header = holder.GetStatReport();
    header->RunOptions.ShowColumns = false;
    header->RunOptions.ShowGroups = false;
    // Switched on for the pictures of this function and off again before it returns, because the
    // same header serves the frame picture later.
    header->RunOptions.CustomWhere = true;
    QWidget host;
    host.setWindowTitle(QStringLiteral("Query parametres: filters"));
    host.resize(720, 640);
    auto *box = new QScrollArea(&host);
    box->setGeometry(0, 0, host.width(), host.height());
    TfStatPrm *form = CreateForm<TfStatPrm>();
    // Two open windows offering a surname.
    TOrvClientDataSet offers;
    offers.FieldDefs().Add(QStringLiteral("SURNAME"), ftString, 40);
    offers.CreateDataSet();
    offers.Append();
    offers.FieldByName(QStringLiteral("SURNAME"))->SetAsString(QStringLiteral("Smith"));
    offers.Post();
    // The hook is set before Bind and holds a reference to offers, so the data set has to outlive
    // the form. Both calls pass the same field, whose current record holds Smith, under two names;
    // that makes two offers out of one data set.
    form->Hooks.CollectActiveFilters = [&offers](TStatFilterRows &r) {
        TField *f = offers.FieldByName(QStringLiteral("SURNAME"));
        r.AddActiveFilter(f, QStringLiteral("PATIENTS_SURNAME"), QString(), QStringLiteral("Patients: surname"),
                          ftString);
        r.AddActiveFilter(f, QStringLiteral("VISITS_SURNAME"), QString(), QStringLiteral("Visits: surname"), ftString);
        return true;
    };
    form->Bind(&holder, box);
    TStatFilterRows &rows = form->Rows();
    // The first argument is the id of a filter row: two lines belong to row 1, the surname, and
    // the third to row 2, the visit date.
    rows.AddComposedLine(1, 2, 1, false, false, QString(), QStringLiteral("Smith"), false, false);
    rows.AddComposedLine(1, 2, -1, false, false, QString(), QStringLiteral("Brown"), false, false);
    // Dates count in days and the fraction is the time of day: 0.75 is 18:00 and 8.5 / 24 is
    // 08:30. The two ends are 1 March 2024 08:30 and 31 March 2024 18:00, the later one passed
    // first.
    rows.AddComposedLine(2, 0, 1, false, false, DateTimeToStr(EncodeDate(2024, 3, 31) + 0.75),
                         DateTimeToStr(EncodeDate(2024, 3, 1) + 8.5 / 24), true, true);
    // The lines went into the rows object and not into the grid, so the grid is refreshed before
    // the composed filter is shown and its row count printed.
    form->RefreshComposedGrid();
    form->ShowComposedFilter(true);
    form->fManFlt->setPlainText(QStringLiteral("V.CLIENTS_ID in (select CLIENTS_ID from CLIENTS)"));
    // The date row in a range.
    form->OperBoxClick(2, 0);
    box->resize(host.size());
    host.move(20, 20);
    host.show();
    (void)QTest::qWaitForWindowExposed(&host);
    const QString file = p.File(QStringLiteral("statprm_filters.png"));
    shotsupport::GrabFrame(&host, file);
    p.Out << file << ": composed lines " << form->gComp->rowCount() << ", manual filter at "
          << form->gbSQL->mapTo(&host, QPoint(0, 0)).y() << "\n";
    // The operator list of the surname row, open.
    if (const TfStatPrm::TRowControls *c = form->RowControls(1); c && c->Operator) {
        c->Operator->showPopup();
        // The open list is a top-level window of its own, reached through the view inside it. A
        // picture of the host's frame is therefore not enough, and the wait has to be on this
        // window's visibility.
        QWidget *popup = c->Operator->view()->window();
        (void)QTest::qWaitFor([popup] { return popup->isVisible(); });
        QCoreApplication::processEvents();
        // The smallest rectangle that covers both windows, so a list that hangs below the host's
        // edge is not cut off.
        const QRect area = host.frameGeometry().united(popup->frameGeometry());
        const QString open = p.File(QStringLiteral("statprm_operators.png"));
        shotsupport::GrabArea(area, open);
        p.Out << open << ": " << c->Operator->count() << " operators\n";
        // Closed before the menu is opened and the host is grabbed again, or the list would still
        // lie over the form.
        c->Operator->hidePopup();
    }
    // The surname row's active-filter menu.
    if (const TfStatPrm::TRowControls *c = form->RowControls(1); c && c->ActiveFilter) {
        // setChecked changes the button's state without sending the clicked signal, so the click
        // handler is called by hand with the row id and the same state.
        c->ActiveFilter->setChecked(true);
        form->sbAFClick(1, true);
        if (QMenu *menu = form->ActiveFilterMenu()) {
            (void)QTest::qWaitFor([menu] { return menu->isVisible(); });
            QCoreApplication::processEvents();
            const QString af = p.File(QStringLiteral("statprm_activefilter.png"));
            shotsupport::GrabArea(host.frameGeometry().united(menu->frameGeometry()), af);
            p.Out << af << ": " << menu->actions().size() << " active filters\n";
            menu->hide();
        }
    }
    // The check list and the surname's controls under "Is Null": greyed.
    for (int id : {1, 4})
        if (const TfStatPrm::TRowControls *c = form->RowControls(id); c && c->Operator) {
            // "Is Null" is taken to be the last entry, so its index follows from the length of
            // each row's own list: with eight entries it is 7. Selecting it in code is followed by
            // a direct call of the handler, as with the button above. A new operator appended
            // behind it would change what this picture shows.
            c->Operator->setCurrentIndex(c->Operator->count() - 1);
            form->OperBoxClick(id, c->Operator->count() - 1);
        }
    QCoreApplication::processEvents();
    const QString nulls = p.File(QStringLiteral("statprm_nulltest.png"));
    shotsupport::GrabFrame(&host, nulls);
    p.Out << nulls << ": check list enabled " << form->RowControls(4)->CheckList->isEnabled() << "\n";
    p.Out.flush();
    // The form goes before offers does, since its hook still refers to that data set.
    delete form;
    header->RunOptions.CustomWhere = false;
    return 0;
}

// The update form of an update query: three updatable fields of VISITS
// (a value, a value-list entry and a boolean), the surname and the visit
// date in force.
int shootUpdate(shotsupport::TShotProgram &p, TDBAccess &access)
{
    // A holder of its own, because the header is turned into an update of VISITS and the shared
    // one must keep its report. It dies at the return, so the form bound to it is deleted first on
    // both ways out.
    TfStatQuery holder;
    holder.SetDBAccess(&access);
    holder.SetHeader(CreateStatReport(QStringLiteral("VISITS_UPD"), QStringLiteral("Visits"), 0, false, false, 0));
    TStatReport *header = holder.GetStatReport();
    header->Folder = p.FormsRoot();
    header->RunContext = 1;
    header->UpdateTable = QStringLiteral("VISITS");
    // Each entry is a field name, an equals sign and the title. Their order fixes the row numbers
    // used below: SURNAME is 0, STATE is 1 and PAID is 2.
    header->UpdateFields = {QStringLiteral("SURNAME=Surname"), QStringLiteral("STATE=State of the visit"),
                            QStringLiteral("PAID=Paid")};
    holder.Request->SetDBAccess(&access);
    TFromItem *from = holder.Request->From().Add();
    from->SetTableName(QStringLiteral("VISITS"));
    from->SetAlias(QStringLiteral("V"));
    TSelectItem *id = holder.Request->Select().Add();
    id->SetText(QStringLiteral("VISITS_ID"));
    // The origin has to match the alias given to VISITS above, or the key column would point at no
    // table of the query.
    id->SetOrigin(QStringLiteral("V"));
    TOrvClientDataSet *f = holder.TFilters;
    f->SetIndexName(QString());
    addRow(f, 1, "F", {{"NAME", "SURNAME"}, {"TITLE", "Surname"}, {"FILTER_KIND", "V"}});
    addRow(f, 2, "F", {{"NAME", "VISIT_DATE"}, {"TITLE", "Visit date"}, {"FILTER_KIND", "I"}, {"YEAR4", true}});
    // This host is never shown. It just gives Bind a box for the filter rows; the picture is taken
    // of the form itself, which becomes the window.
    QWidget host;
    auto *box = new QScrollArea(&host);
    TfStatPrm *form = CreateForm<TfStatPrm>();
    form->Bind(&holder, box);
    form->OperBoxClick(1, 6);
    form->OperBoxClick(2, 0);
    // One record holds the values of all the filter rows, so a single Edit and Post pair encloses
    // the whole loop.
    TOrvClientDataSet *values = form->Rows().Values();
    values->Edit();
    for (int id : {1, 2}) {
        f->Locate(QStringLiteral("FILTER_ID"), id, {});
        // The filter row does not hold the value but the name of the field that does: F1 names the
        // field for the first value and F2 the one for the second. Locate must come first, because
        // both names are read from the current filter row.
        TField *low = values->FieldByName(f->FieldByName(QStringLiteral("F1"))->AsString());
        if (id == 1)
            low->SetAsString(QStringLiteral("Smith"));
        else
            low->SetAsDateTime(EncodeDate(2024, 3, 1));
        // Row 2 was put in a range above, so it needs its second end too: 1 to 31 March 2024. The
        // surname has a single value.
        if (id == 2)
            values->FieldByName(f->FieldByName(QStringLiteral("F2"))->AsString())
                ->SetAsDateTime(EncodeDate(2024, 3, 31));
    }
    values->Post();
    // False means there is nothing to update; the program then reports it and writes no picture.
    if (!form->PrepareUpdateDialog()) {
        p.Out << "no update rows\n";
        delete form;
        return 1;
    }
    // A new surname, a state and "Yes" chosen.
    const QList<TfStatPrm::TUpdateRow> &rows = form->UpdateRows();
    form->UpdateValues()->FieldByName(QStringLiteral("SURNAME"))->SetAsString(QStringLiteral("Smith-Jones"));
    // Unlike OperBoxClick, which takes a filter id, UpdOperBoxClick takes the position in
    // UpdateRows counted from 0. Box and handler get the same index, so that what is shown and
    // what is applied agree.
    rows[1].Operator->setCurrentIndex(2);
    form->UpdOperBoxClick(1, 2);
    rows[2].Operator->setCurrentIndex(1);
    form->UpdOperBoxClick(2, 1);
    form->move(20, 20);
    form->show();
    (void)QTest::qWaitForWindowExposed(form);
    const QString file = p.File(QStringLiteral("statprm_update.png"));
    shotsupport::GrabFrame(form, file);
    p.Out << file << ": " << rows.size() << " update rows, description \"" << form->Memo1->toPlainText() << "\", "
          << form->windowTitle() << "\n";
    p.Out.flush();
    form->hide();
    delete form;
    return 0;
}

} // namespace statprm_shots_cpp

int main(int argc, char **argv)
{
    using namespace statprm_shots_cpp;
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("statprm_shots"));
    TDBAccess &access = db.Access();
    shotsupport::CreateMetaTables(access);
    shotsupport::DescribeTable(access, QStringLiteral("CLIENTS"),
                               {{QStringLiteral("CLIENTS_ID"), dtInteger}, {QStringLiteral("NAME"), dtString}});
    shotsupport::DescribeTable(access, QStringLiteral("VISITS"),
                               {{QStringLiteral("VISITS_ID"), dtInteger},
                                {QStringLiteral("SURNAME"), dtString},
                                {QStringLiteral("VISIT_DATE"), dtDateTime},
                                {QStringLiteral("CLIENTS_ID"), dtInteger},
                                {QStringLiteral("STATE"), dtInteger},
                                {QStringLiteral("PAID"), dtBoolean}});
    // Run after DescribeTable, which supplies the row being updated, and before LoadMetadata. The
    // line break makes two entries whose lists pair up by position: 1 is Booked, 2 is Arrived and
    // 3 is Left.
    access.ExecSQL("update METAFIELD set CUSTOM = 'LookupKeys=1,2,3' + char(13) + char(10) + "
                   "'LookupValues=Booked,Arrived,Left' where TABLE_NAME = 'VISITS' and FIELD_NAME = 'STATE'");
    access.LoadMetadata();

    TfStatQuery holder;
    holder.SetDBAccess(&access);
    holder.SetHeader(CreateStatReport(QStringLiteral("VISITS"), QStringLiteral("Visits"), 0, false, false, 0));
    holder.GetStatReport()->Folder = p.FormsRoot();
    holder.GetStatReport()->RunContext = 1;
    holder.Request->SetDBAccess(&access);
    TOrvClientDataSet *f = holder.TFilters;
    f->SetIndexName(QString());
    // The second argument is the FILTER_ID by which the functions above address a row, so
    // renumbering here means changing them as well. Groups are interleaved on purpose of the
    // layout: rows 1 and 3 are Patient, rows 2, 4 and 5 Visit, row 6 Parameters.
    addRow(f, 1, "F", {{"NAME", "SURNAME"}, {"TITLE", "Surname"}, {"FILTER_KIND", "V"}, {"GROUP_ID", 1},
                       {"GROUP_TITLE", "Patient"}});
    addRow(f, 2, "F", {{"NAME", "VISIT_DATE"}, {"TITLE", "Visit date"}, {"FILTER_KIND", "I"}, {"USE_TIME", true},
                       {"YEAR4", true}, {"FILTER_SOURCE", "E"}, {"GROUP_ID", 2}, {"GROUP_TITLE", "Visit"}});
    addRow(f, 3, "L", {{"TABLE_NAME", "CLIENTS"}, {"REFERENCE", "CLIENTS_ID"}, {"TITLE", "Client"}, {"FTYPE", "R"},
                       {"GROUP_ID", 1}, {"GROUP_TITLE", "Patient"}});
    // DEF_VALUE lists keys, not titles: 1 and 2 are Booked and Arrived in the value list stored
    // above.
    addRow(f, 4, "F", {{"NAME", "STATE"}, {"TITLE", "State"}, {"EXPR", "DEF_VALUE=1,2"}, {"GROUP_ID", 2},
                       {"GROUP_TITLE", "Visit"}, {"SUB_ID", 1}, {"SUB_TITLE", "Progress"}, {"SGROUP_ID", 1},
                       {"SGROUP_TITLE", "Arrival"}});
    addRow(f, 5, "F", {{"NAME", "PAID"}, {"TITLE", "Paid"}, {"REQUIRED", true}, {"GROUP_ID", 2},
                       {"GROUP_TITLE", "Visit"}});
    addRow(f, 6, "P", {{"FTYPE", "S"}, {"ALIAS", "CITY"}, {"TITLE", "City"}, {"GROUP_ID", 3},
                       {"GROUP_TITLE", "Parameters"}});

    shoot(p, holder, QStringLiteral("plain"), false, false);
    shoot(p, holder, QStringLiteral("columns"), true, false);
    shoot(p, holder, QStringLiteral("groups"), false, true);
    shootFilters(p, holder);
    shootUpdate(p, access);
    // Registration is global, so it waits until the pictures without a frame are taken and is
    // undone after the one that needs it.
    TStatAppPrmClassRegistry::RegisterClass({QStringLiteral("ShotFrame"), [] { return true; }, {},
                                             [](QObject *owner) -> QObject * {
                                                 // The cast gives null for an owner that is no
                                                 // widget, which the frame's constructor accepts as
                                                 // having no parent.
                                                 return CreateForm<ShotFrame>(qobject_cast<QWidget *>(owner));
                                             }});
    shoot(p, holder, QStringLiteral("frame"), false, false);
    TStatAppPrmClassRegistry::UnregisterClass();
    return 0;
}
