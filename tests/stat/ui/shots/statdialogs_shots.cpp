// The statistic reports' small dialogs on a display (for example under
// xvfb-run): model properties, the model order, save-as for an
// administrator and for a user, the result options, the result grid over
// twenty rows with "Open patient", the filter name, the input order and
// the run question: statdialogs_shots <folder> writes one picture each
// there and lists what each shows.
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/rgen_lib/data/fieldmap.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/stat/params/inputorder.h"
#include "orv_lib/stat/ui/dialogs/modelpropform.h"
#include "orv_lib/stat/ui/dialogs/statinput.h"
#include "orv_lib/stat/ui/dialogs/statorder.h"
#include "orv_lib/stat/ui/dialogs/statres.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/dialogs/statrun.h"
#include "orv_lib/stat/ui/dialogs/statsaveas.h"
#include "orv_lib/stat/ui/dialogs/statsavefilter.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>

#include <cstdio>
#include <functional>

namespace statdialogs_shots_cpp {

QString folder;
bool allSaved = true;

// The description is taken while the window shows.
void shot(QWidget *w, const char *name, const std::function<QString()> &what)
{
    w->move(40, 40);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(QString::fromLatin1(name));
    shotsupport::GrabFrame(w, file);
    allSaved = allSaved && QFileInfo::exists(file);
    std::printf("%s: %dx%d, %s\n", qPrintable(file), w->width(), w->height(), qPrintable(what()));
    w->hide();
}

void filterRow(TClientDataSet &t, int id, int group, int sub, int subSub, const char *title, const char *groupTitle,
               const char *subTitle = "", const char *subSubTitle = "")
{
    t.Append();
    const auto set = [&](const char *f, const QVariant &v) { t.FieldByName(QString::fromLatin1(f))->SetAsVariant(v); };
    set("FILTER_ID", id);
    set("GROUP_ID", group);
    set("SUB_ID", sub);
    set("SGROUP_ID", subSub);
    set("ORDER", id);
    set("TITLE", QString::fromUtf8(title));
    set("GROUP_TITLE", QString::fromUtf8(groupTitle));
    set("SUB_TITLE", QString::fromUtf8(subTitle));
    set("SGROUP_TITLE", QString::fromUtf8(subSubTitle));
    set("HIDDEN", false);
    t.Post();
}

} // namespace statdialogs_shots_cpp

int main(int argc, char **argv)
{
    using namespace statdialogs_shots_cpp;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: statdialogs_shots <folder>\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    {
        TModelPropForm f;
        f.SetModelName(QString::fromUtf8("Приём по отделениям"));
        f.SetAFCode(QStringLiteral("AF_WARD"));
        f.cbGlobal->setChecked(true);
        shot(&f, "modelprop.png", [&] { return QStringLiteral("name, code \"%1\", shared ticked").arg(f.GetAFCode()); });
    }
    {
        TfStatOrder f;
        f.SetLines({QString::fromUtf8("L_Приём по отделениям"), QString::fromUtf8("G_Общий свод"),
                    QString::fromUtf8("L_Кратко"), QString::fromUtf8("G_Для главного врача")},
                   {"L_REP_1.RPT", "G_REP_1.RPT", "L_REP_2.RPT", "G_REP_2.RPT"});
        f.lModels->setCurrentRow(2);
        shot(&f, "order.png", [&] { return
             QStringLiteral("4 models, 3rd selected, up %1 down %2").arg(f.bUp->isEnabled()).arg(f.bDown->isEnabled()); });
    }
    {
        TStatSaveAsData d;
        d.Names = QStringList{QString::fromUtf8("Неделя"), QString::fromUtf8("Месяц")};
        d.FileList = QStringList{QString::fromUtf8("REP_1.SAV=Неделя"), QString::fromUtf8("REP_2.SAV=Неделя"),
                                 QString::fromUtf8("REP_3.SAV=Месяц")};
        d.OwnerList = QStringList{QString::fromUtf8("7=Иванова А. П."), QString::fromUtf8("9=Петров С. Н."),
                                  QString::fromUtf8("0=Обшие")};
        d.ForOtherOwners = d.OfferCommon = true;
        d.UserId = 7;
        d.UserCaption = QString::fromUtf8("Иванова А. П.");
        d.ProposedName = QString::fromUtf8("Неделя");
        d.ProposedOwner = 7;
        d.DefaultName = QString::fromUtf8("Неделя");
        d.DefaultOwner = 7;
        d.Shared = true;
        d.GlobalModel = QString::fromUtf8("Месяц");
        TfStatSaveAs f;
        f.SetData(d);
        shot(&f, "saveas_admin.png", [&] { return
             QStringLiteral("private scope, %1 owners, default %2").arg(f.cmbOwner->count()).arg(f.fDefault->isChecked()); });
        d.ForOtherOwners = d.OfferCommon = false;
        d.Shared = false;
        TfStatSaveAs g;
        g.SetData(d);
        shot(&g, "saveas_user.png", [&] { return
             QStringLiteral("scope hidden %1, global box hidden %2, owner enabled %3")
                 .arg(!g.pShare->isVisible())
                 .arg(!g.cbDefaultGlobal->isVisible())
                 .arg(g.pOwner->isEnabled()); });
    }
    {
        TfStatResOptions f;
        TStatResultOptions o;
        o.UseTopRows = true;
        o.TopRows = 1000;
        o.ResultKind = StatResultKind::ADO;
        o.FileName = QStringLiteral("C:\\Reports\\visits.dbf");
        o.ADOExportTypeName = f.ExportList()->GetCount() ? f.ExportList()->GetItem(0)->Caption : QString();
        o.OnlyVisibleFields = true;
        f.SetOptions(o);
        shot(&f, "resoptions.png", [&] { return
             QStringLiteral("ADO \"%1\", only visible %2, numbers enabled %3")
                 .arg(f.lblADOName->text())
                 .arg(f.chbOnlyVisibleFilds->isChecked())
                 .arg(f.cbNumbers->isEnabled()); });
    }
    {
        LinkedRecordKeyFields() = QStringLiteral("PATIENTS_ID;VISITS_ID");
        ProtoMainHostHooks().PostToClientMain = [](int, qint64, qint64) { return true; };
        TClientDataSet rows;
        rows.FieldDefs().Add(QStringLiteral("PATIENTS_ID"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("VISITS_ID"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        rows.FieldDefs().Add(QStringLiteral("WARD"), ftString, 20);
        rows.CreateDataSet();
        const char *names[] = {"Anna Berg", "Boris Lind", "Clara Holm", "David Ek", "Eva Sand"};
        for (int i = 1; i <= 20; ++i)
            rows.AppendRecord({1000 + i, 5000 + i, QStringLiteral("%1 %2").arg(QString::fromLatin1(names[i % 5])).arg(i),
                               QStringLiteral("Ward %1").arg(i % 4 + 1)});
        rows.First();
        QTemporaryDir tmp;
        TfStatRes f;
        f.SetDataSet(&rows);
        f.SetSettingsFile(tmp.filePath(QStringLiteral("VISITS.cfg")));
        f.resize(560, 520);
        shot(&f, "statres.png", [&] { return
             QStringLiteral("%1, open patient shown %2").arg(f.lRes->text().trimmed()).arg(f.Panel3->isVisible()); });
        ProtoMainHostHooks().PostToClientMain = nullptr;
    }
    {
        TfStatSaveFilter f;
        f.cbName->addItems({QString::fromUtf8("Прошлая неделя"), QString::fromUtf8("Отделение 3")});
        f.cbName->setEditText(QString::fromUtf8("Отделение 4"));
        shot(&f, "savefilter.png", [&] { return QStringLiteral("2 names, OK enabled %1").arg(f.bOk->isEnabled()); });
    }
    {
        TClientDataSet t;
        for (const TStatFilterColumn &c : StatFilterColumns())
            t.FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
        t.CreateDataSet();
        t.AddIndex(QStringLiteral("idxGROUP"), QStringLiteral("GROUP_ID;SUB_ID;SGROUP_ID;ORDER"), 0);
        t.SetIndexName(QStringLiteral("idxGROUP"));
        filterRow(t, 1, 1, 0, 0, "Фамилия", "Пациент");
        filterRow(t, 2, 1, 0, 0, "Дата рождения", "Пациент");
        filterRow(t, 3, 2, 1, 1, "С", "Приёмы", "Даты", "Период");
        filterRow(t, 4, 2, 1, 1, "По", "Приёмы", "Даты", "Период");
        filterRow(t, 5, 2, 1, 2, "Вид приёма", "Приёмы", "Даты", "Вид");
        filterRow(t, 6, 2, 2, 1, "Отделение", "Приёмы", "Место", "Стационар");
        filterRow(t, 7, 3, 0, 0, "Примечание", "Прочее");
        QStringList definition;
        int position = 0;
        for (t.First(); !t.Eof(); t.Next())
            definition << InputOrderLine(t.FieldByName(QStringLiteral("FILTER_ID"))->AsInteger(),
                                         t.FieldByName(QStringLiteral("GROUP_ID"))->AsInteger(),
                                         t.FieldByName(QStringLiteral("SUB_ID"))->AsInteger(),
                                         t.FieldByName(QStringLiteral("SGROUP_ID"))->AsInteger(),
                                         t.FieldByName(QStringLiteral("TITLE"))->AsString(), ++position,
                                         t.FieldByName(QStringLiteral("GROUP_TITLE"))->AsString());
        TfStatInput f;
        f.Bind(&t, definition, false, true);
        f.TV->setCurrentItem(f.TV->topLevelItem(1)->child(0));
        shot(&f, "input.png", [&] { return
             QStringLiteral("%1 groups, columns enabled %2, Default enabled %3")
                 .arg(f.TV->topLevelItemCount())
                 .arg(f.cbColumns->isEnabled())
                 .arg(f.bDefault->isEnabled()); });
    }
    {
        TfStatRun f;
        TStatRunOptions o = InitRunOptions();
        o.ShowNoFilterWarning = true;
        f.SetOptions(o);
        shot(&f, "run.png", [&] { return QStringLiteral("warning shown, count %1 at x %2").arg(f.fNTop->text()).arg(f.fNTop->x()); });
        TfStatRun g;
        g.SetOptions(InitRunOptions());
        shot(&g, "run_nowarning.png", [&] { return QStringLiteral("no warning"); });
    }
    return allSaved ? 0 : 1;
}
