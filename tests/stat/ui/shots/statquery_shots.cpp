// Screenshots of the statistic designer window, for a look by eye on a
// display (for example under xvfb-run):
//   statquery_shots <folder>
// writes statquery_tables.png (a three-table tree of patients, their
// visits and the visits' doctors, the visits current with a row
// condition that holds a subquery marker), statquery_query.png (the generated SQL) and
// statquery_result.png (the result grid with its row count); prints what
// each page shows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/design/statconditionedit.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidget>

namespace statquery_shots_cpp {

void shoot(shotsupport::TShotProgram &p, TfStatQueryWindow &w, const char *name)
{
    // Lets pending paint and layout events run first, since callers change pages and texts right
    // before the call.
    QApplication::processEvents();
    const QString file = p.File(QStringLiteral("statquery_%1.png").arg(QLatin1String(name)));
    shotsupport::GrabFrame(&w, file);
    // Names the page really in front, not the one asked for, so the printed line can be checked
    // against the picture's name.
    p.Out << file << ": page " << w.PC->currentWidget()->objectName() << ", result tab "
          << (w.PC->isTabVisible(w.PC->indexOf(w.pgResult)) ? "shown" : "hidden") << "\n";
}

} // namespace statquery_shots_cpp

int main(int argc, char **argv)
{
    using namespace statquery_shots_cpp;
    shotsupport::TShotProgram p(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("statquery_shots"));
    TDBAccess &access = db.Access();
    shotsupport::CreateMetaTables(access);
    shotsupport::DescribeTable(access, QStringLiteral("PATIENTS"),
                               {{QStringLiteral("PATIENTS_ID"), dtInteger}, {QStringLiteral("SURNAME"), dtString}},
                               QStringLiteral("Label=Patients"));
    shotsupport::DescribeTable(access, QStringLiteral("DOCTORS"),
                               {{QStringLiteral("DOCTORS_ID"), dtInteger}, {QStringLiteral("NAME"), dtString}},
                               QStringLiteral("Label=Doctors"));
    // VISITS holds the keys of both other tables, which is what the two links below rely on.
    // DescribeTable fills the metadata; the real tables are made further down with create table.
    shotsupport::DescribeTable(access, QStringLiteral("VISITS"),
                               {{QStringLiteral("VISITS_ID"), dtInteger},
                                {QStringLiteral("PATIENTS_ID"), dtInteger},
                                {QStringLiteral("DOCTORS_ID"), dtInteger},
                                {QStringLiteral("VISIT_DATE"), dtDateTime}},
                               QStringLiteral("Label=Visits"));
    // VISITS is the child in both links. The tree built later thus follows the first link from
    // parent to child, patients to visits, and the second from child to parent, visits to doctors.
    access.ExecSQL("insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, KIND) "
                   "values ('PATIENTS', 'VISITS', 'PATIENTS_ID', 'PATIENTS_ID', 'N', 'Label=Patient', 'P') "
                   "insert into TABLELINK(PARENT, CHILD, KEY_FIELDS, REF_FIELDS, DEL_ACT, CUSTOM, KIND) "
                   "values ('DOCTORS', 'VISITS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', 'StatAlias=DOCTOR', 'R')");
    // A classifier of the visits with two levels.
    shotsupport::DescribeTable(access, QStringLiteral("CLASS"), {{QStringLiteral("CLASS_ID"), dtInteger}});
    shotsupport::DescribeTable(access, QStringLiteral("CLASS_LEVEL"), {{QStringLiteral("CLASS_LEVEL_ID"), dtInteger}});
    shotsupport::DescribeTable(access, QStringLiteral("CLASS_LINKS"), {{QStringLiteral("CLASS_LINKS_ID"), dtInteger}});
    access.ExecSQL("create table CLASS(CLASS_ID int not null primary key, CLASS_NAME varchar(30) null, "
                   "TABLE_NAME varchar(30) null, LEVEL_NAMES varchar(255) null)");
    // The row ties the classifier to VISITS by table name, and its level names are a list with a
    // semicolon after each: Kind and Degree make the two levels.
    access.ExecSQL("insert CLASS values(1, 'Urgency', 'VISITS', 'Kind;Degree;')");
    // Loaded after the descriptions, the links and the classifier are in place; rows added to the
    // meta tables later would need another load.
    access.LoadMetadata();
    access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, SURNAME varchar(30) null)");
    access.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, NAME varchar(30) null)");
    access.ExecSQL("create table VISITS(VISITS_ID int not null primary key, PATIENTS_ID int null, "
                   "DOCTORS_ID int null, VISIT_DATE datetime null)");
    // The rows are made for the condition set below, a date from 2 December 2026 and a surname
    // with B. Visit 1 fails on its date and visit 3 belongs to Dubois, so visit 2 alone passes:
    // Bernard, 3 December, Dr Petit.
    access.ExecSQL("insert PATIENTS values(1, 'Bernard') insert PATIENTS values(2, 'Dubois') "
                   "insert DOCTORS values(1, 'Dr Martin') insert DOCTORS values(2, 'Dr Petit') "
                   "insert VISITS values(1, 1, 1, '20261201') insert VISITS values(2, 1, 2, '20261203') "
                   "insert VISITS values(3, 2, 2, '20261204')");
    const QString root = p.FormsRoot();
    // The folder names are appended without a separator, so the root has to end with a slash.
    KrnEnv().SharedTemplatesPath = root + QStringLiteral("Stat/");
    KrnEnv().PrivateTemplatesPath = root + QStringLiteral("Priv/");

    auto *holder = new TfStatQuery;
    holder->SetDBAccess(&access);
    holder->SetHeader(CreateStatReport(QStringLiteral("VISITS"), QStringLiteral("Visits by doctor"), 0, false, true, 0));
    holder->Header->Folder = root + QStringLiteral("Stat/");
    TfStatQueryWindow *w = CreateStatQueryWindow(holder, true);
    w->move(20, 20);
    w->resize(1000, 640);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    (void)QTest::qWaitFor([w] { return w->width() == 1000; });

    // The user builds the tree: patients, their visits, the visits' doctors.
    const auto pick = [w](const QString &table) {
        // Each item carries an index into the holder's TableList, and the table name is compared
        // there instead of the caption shown. With no match the current item stays as it was; with
        // several the last one wins, as the loop does not stop.
        for (int i = 0; i < w->TL->topLevelItemCount(); ++i)
            if (w->Holder()->TableList[w->TL->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt()].Props->TableName ==
                table)
                w->TL->setCurrentItem(w->TL->topLevelItem(i));
    };
    pick(QStringLiteral("PATIENTS"));
    const int patients = w->AddCandidate(false, false);
    pick(QStringLiteral("VISITS"));
    const int visits = w->AddCandidate(false, false);
    // DOCTORS is linked to VISITS and not to PATIENTS, so the visits node is made current before
    // the candidate is looked for.
    w->SelectNode(visits);
    pick(QStringLiteral("DOCTORS"));
    const int doctors = w->AddCandidate(false, false);
    // The visits' row condition: a date and a subquery of the patients
    // whose surname starts with B, made in its own designer (here by the
    // program) and inserted as a marker.
    TfStatQueryWindow::SubqueryDialog() = [](TfStatQueryWindow &sub) {
        // The subquery has a holder of its own; nothing here touches the outer query, although
        // both use the same table names.
        TfStatQuery &s = *sub.Holder();
        const int node = s.AddTable(QStringLiteral("PATIENTS"), 0, nullptr, false);
        // Edit works on the current record, so the new node's row is located first. Its SQL column
        // takes the row condition, the same kind of text that fWhere holds for the outer query.
        s.TTables->Locate(QStringLiteral("NODE"), node, {});
        s.TTables->Edit();
        s.TTables->FieldByName(QStringLiteral("SQL"))->SetAsString(QStringLiteral("PATIENTS.SURNAME like 'B%'"));
        s.TTables->Post();
        s.SelectedNode = node;
        // TFields lists the fields of one node, so it is filled for this node before the search. A
        // field is then chosen by putting its ID in MarkedFields and calling AddSelectedFields.
        // One column is selected, as the "in (...)" around the marker requires.
        s.FillAvailableFields(node);
        if (s.TFields->Locate(QStringLiteral("NAME"), QStringLiteral("PATIENTS_ID"), {})) {
            s.MarkedFields = {s.TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
            s.AddSelectedFields();
        }
        sub.fSubqueryName->setText(QStringLiteral("B_PATIENTS"));
        // The name is set before saving. The hook then hands back the ModalResult that SaveReport
        // left, in the place of a user closing the dialog.
        sub.SaveReport();
        return sub.ModalResult;
    };
    // The doctors were added last, so the visits are selected again before their condition is
    // typed.
    w->SelectNode(visits);
    // The parenthesis stays open on purpose: the marker goes in next and the closing one is typed
    // behind it.
    w->fWhere->setPlainText(QStringLiteral("VISITS.VISIT_DATE >= '20261202' and VISITS.PATIENTS_ID in ("));
    // setPlainText leaves the caret at the start, and the marker would land before the text.
    // textCursor returns a copy, so the moved cursor has to be set back on the editor.
    QTextCursor end = w->fWhere->textCursor();
    end.movePosition(QTextCursor::End);
    w->fWhere->setTextCursor(end);
    w->InsertSubquery();
    w->fWhere->textCursor().insertText(QStringLiteral(")"));
    // Stores the finished text in the visits' row before the loop below moves on to other nodes.
    w->PostTableRow();
    // The fields: the patient's surname, the visit date and the doctor.
    const std::pair<int, const char *> fields[] = {{patients, "SURNAME"}, {visits, "VISIT_DATE"}, {doctors, "NAME"}};
    for (const auto &[node, name] : fields) {
        // The same steps as in the subquery. TFields is filled anew for each node, so the ID has
        // to be looked up after the fill and cannot be kept from an earlier round.
        holder->SelectedNode = node;
        holder->FillAvailableFields(node);
        if (holder->TFields->Locate(QStringLiteral("NAME"), QString::fromLatin1(name), {})) {
            holder->MarkedFields = {holder->TFields->FieldByName(QStringLiteral("ID"))->AsInteger()};
            holder->AddSelectedFields();
        }
    }
    // The loop set the holder's node directly, past the window. Going to the doctors and back
    // makes the visits a real change of node for the window.
    w->SelectNode(doctors);
    w->SelectNode(visits);
    // The caret in the marker: the subquery is current.
    QTextCursor inMarker = w->fWhere->textCursor();
    // Two past the bracket is strictly inside the marker and not at its edge. The typed text
    // before it has 59 characters, so a bracket at position 59 puts the caret at 61.
    inMarker.setPosition(int(w->fWhere->toPlainText().indexOf(QLatin1Char('['))) + 2);
    w->fWhere->setTextCursor(inMarker);
    w->PC->setCurrentWidget(w->pgTables);
    shoot(p, *w, "tables");
    p.Out << "  tree:";
    for (QTreeWidgetItemIterator it(w->TV); *it; ++it)
        p.Out << " [" << (*it)->text(0) << "]";
    p.Out << "\n  candidates \"" << w->lTable->text() << "\": " << w->TL->topLevelItemCount() << ", row conditions \""
          << w->fWhere->toPlainText() << "\", subqueries " << holder->SubqueryNames.Text().trimmed()
          << ", show subquery " << (w->tbSQProp->isEnabled() ? "enabled" : "disabled") << "\n";

    // Every table of the database, then the table finder over them.
    w->SpeedButton1->click();
    shoot(p, *w, "alltables");
    p.Out << "  candidates: " << w->TL->topLevelItemCount() << "\n";
    // Set before the click, because the finder is modal and the click does not return while it is
    // open. The timer fires inside the dialog's own event loop; armed after the click it would
    // come too late and the program would wait for a user.
    QTimer::singleShot(300, [&p] {
        auto *finder = qobject_cast<TFindTableDlg *>(QApplication::activeModalWidget());
        // Another modal window, or none, gives null here and the picture is skipped.
        if (!finder)
            return;
        finder->fName->setText(QStringLiteral("V"));
        QApplication::processEvents();
        const QString file = p.File(QStringLiteral("statquery_findtable.png"));
        shotsupport::GrabFrame(finder, file);
        p.Out << file << ": table finder over the candidates, " << finder->G->model()->rowCount() << " rows after \"V\"\n";
        // Cancel ends the dialog without a choice and lets the click below return.
        finder->bCancel->click();
    });
    w->tbFindTable->click();
    w->RefreshCandidates();

    w->PC->setCurrentWidget(w->pgQuery);
    shoot(p, *w, "query");
    // simplified turns line breaks and runs of blanks into single blanks, so the SQL prints on one
    // line.
    p.Out << "  " << w->fQuery->toPlainText().simplified() << "\n";

    // No page is set here, unlike for the other pictures: the click itself is to bring the result
    // forward, and the printed line shows whether it did.
    w->tbGenerateSQL->click();
    shoot(p, *w, "result");
    p.Out << "  " << w->pRes->text() << "\n";
    p.Out.flush();
    // The Fields page over the visits: a filtered table field, an
    // expression and a parameter beside the other fields.
    const auto appendRow = [holder](int id, const char *kind, const char *alias, const char *type) {
        holder->TSelect->Append();
        holder->TSelect->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        holder->TSelect->FieldByName(QStringLiteral("KIND"))->SetAsString(QString::fromLatin1(kind));
        holder->TSelect->FieldByName(QStringLiteral("ALIAS"))->SetAsString(QString::fromLatin1(alias));
        holder->TSelect->FieldByName(QStringLiteral("TITLE"))->SetAsString(QString::fromLatin1(alias));
        holder->TSelect->FieldByName(QStringLiteral("FTYPE"))->SetAsString(QString::fromLatin1(type));
        holder->TSelect->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(holder->TSelect->RecordCount());
        // An expression is a visible column, a parameter is not: "E" gives true and "P" false.
        holder->TSelect->FieldByName(QStringLiteral("VISIBLE"))->SetAsBoolean(kind[0] != 'P');
        holder->TSelect->Post();
        // The posted row is opened once more through the holder and posted again, so it also
        // passes the holder's own way of editing a row, as the later changes do.
        holder->BeginSelectRowEdit();
        holder->TSelect->Post();
    };
    // The ids are given by hand and must not meet those of the rows already in TSelect.
    appendRow(900, "E", "VISIT_YEAR", "I");
    appendRow(901, "P", "FROM_DATE", "D");
    if (holder->TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("VISIT_DATE"), {})) {
        holder->BeginSelectRowEdit();
        holder->TSelect->FieldByName(QStringLiteral("FILTER"))->SetAsBoolean(true);
        holder->TSelect->Post();
    }
    // A grouped field, an aggregate on the expression, an updatable and a
    // hidden field, an active reference and an active, shown classifier level.
    try {
        if (holder->TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("SURNAME"), {}))
            holder->ToggleSelectCell(QStringLiteral("GROUP"));
        // Found by ALIAS, since appendRow sets no NAME; the table fields around it are found by
        // NAME.
        if (holder->TSelect->Locate(QStringLiteral("ALIAS"), QStringLiteral("VISIT_YEAR"), {})) {
            holder->BeginSelectRowEdit();
            holder->TSelect->FieldByName(QStringLiteral("AGGR_OP"))->SetAsInteger(2);
            holder->TSelect->Post();
        }
        if (holder->TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("VISIT_DATE"), {}))
            holder->ToggleSelectCell(QStringLiteral("UPDATE"));
        // The field is itself called NAME, the doctor's name. The toggle flips VISIBLE, which
        // hides a column that was shown.
        if (holder->TSelect->Locate(QStringLiteral("NAME"), QStringLiteral("NAME"), {}))
            holder->ToggleSelectCell(QStringLiteral("VISIBLE"));
        if (holder->TLook->Locate(QStringLiteral("NODE"), visits, {}))
            holder->ToggleLookCell(QStringLiteral("ACTIVE"));
        // Locate stops at the first row of the node, so one of the classifier's levels is marked.
        // Both toggles act on that current row.
        if (holder->TClass->Locate(QStringLiteral("NODE"), visits, {})) {
            holder->ToggleClassCell(QStringLiteral("ACTIVE"));
            holder->ToggleClassCell(QStringLiteral("SHOW"));
        }
    } catch (const Exception &e) {
        // An exception from one mark skips the remaining ones in the block; the picture is still
        // taken with the marks made so far.
        p.Out << "  marks refused: " << e.Message() << "\n";
    }
    holder->TSelect->First();
    // The Tables and Fields pages share one tree widget, which changes its parent with the page.
    // The wait below is therefore for the tree to be visible inside pTV2, or the picture could
    // show an empty panel.
    w->PC->setCurrentWidget(w->pgFields);
    w->SelectNode(doctors);
    w->SelectNode(visits);
    (void)QTest::qWaitFor([w] { return w->TV->isVisible() && w->TV->parentWidget() == w->pTV2; });
    w->repaint();
    shoot(p, *w, "fields");
    p.Out << "  tree in the Fields page: " << (w->TV->parentWidget() == w->pTV2 ? "yes" : "no") << "\n";
    p.Out << "  select rows " << holder->TSelect->RecordCount() << ", references " << holder->TLook->RecordCount()
          << ", classifier levels " << holder->TClass->RecordCount() << " (panel "
          << (w->pClasses->isVisible() ? "shown" : "hidden") << "), available fields " << holder->TFields->RecordCount() << "\n";
    // The insert menu of the row conditions, opened on the Tables page.
    w->PC->setCurrentWidget(w->pgTables);
    // Armed before showMenu for the same reason as with the finder: that call returns when the
    // menu closes. Closing the menu in the inner timer is what lets the program go on.
    QTimer::singleShot(300, [&p, w] {
        if (QMenu *m = w->mWhere; m->isVisible()) {
            if (!m->actions().isEmpty() && m->actions()[1]->menu()) {
                m->setActiveAction(m->actions()[1]);
                m->actions()[1]->menu()->popup(m->mapToGlobal(m->actionGeometry(m->actions()[1]).topRight()));
            }
            // popup returns at once, so a second timer gives the submenu time to appear before the
            // screen is grabbed.
            QTimer::singleShot(300, [&p, w, m] {
                QApplication::processEvents();
                const QString file = p.File(QStringLiteral("statquery_insertmenu.png"));
                QScreen *screen = QGuiApplication::primaryScreen();
                // Window, menu and submenu are separate top-level windows, so the whole screen is
                // saved instead of one frame.
                screen->grabWindow(0).save(file);
                p.Out << file << ": insert menu with " << m->actions().size() << " entries\n";
                m->actions()[1]->menu()->close();
                m->close();
            });
        }
    });
    w->tbInsWhere->showMenu();
    w->Holder()->Cache->CloseCache();
    // The hook is static and would outlive the window, so it is cleared here. The subquery made
    // through it is discarded next, while the holder is still there to do it.
    TfStatQueryWindow::SubqueryDialog() = nullptr;
    holder->DiscardNewSubqueries();
    delete w;
    QApplication::processEvents();
    return 0;
}
