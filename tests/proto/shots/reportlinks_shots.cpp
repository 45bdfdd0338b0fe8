// A screenshot of a list window's print menu with linked reports, for a look
// by eye on a display (for example under xvfb-run):
//   reportlinks_shots <folder>
// writes reportlinks.png: a list of patients whose print button's menu shows
// the list's own entries, then the reports and the batch of the global link
// files and the report of the local link file.  Prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lists/reportlinks.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtCore/QTextStream>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace reportlinks_shots_cpp {

class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

// A link file as the other clients write it: Windows-1251, CR LF.
void writeIni(const QString &file, QString text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QStringEncoder enc("windows-1251");
    f.write(enc.encode(text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
}

void prepare(TDBAccess &access)
{
    for (const char *sql :
         {"create table METATABLE(TABLE_NAME varchar(30) not null primary key, KEY_FIELDS varchar(50), "
          "SYSTEM varchar(1), BASE_TABLE varchar(30), CUSTOM text, TRACE_LOG varchar(1), OBJECT_KIND varchar(1))",
          "create table METAFIELD(TABLE_NAME varchar(30) not null, FIELD_NAME varchar(30) not null, "
          "REQUIRED varchar(1), VISIBLE varchar(1), METATYPE varchar(30), DATATYPE int, FSIZE int, "
          "FPREC int, CUSTOM text, ORIGIN varchar(30), NATIVE_NAME varchar(30), ORD int)",
          "create table TABLELINK(PARENT varchar(30), CHILD varchar(30), KEY_FIELDS varchar(50), "
          "REF_FIELDS varchar(50), DEL_ACT varchar(1), CUSTOM text, KIND varchar(1))",
          "create table _KRN_SYS_FLAGS(FLAG varchar(30) not null primary key, VALUE int)",
          "insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values ('PATIENTS', 'PATIENTS_ID', '', 'T')",
          "create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), AGE int)"})
        access.ExecSQL(QString::fromUtf8(sql));
    const char *names[] = {"Anna Berg", "Boris Lind", "Clara Holm", "David Ek", "Eva Strand", "Filip Nord"};
    for (int i = 1; i <= 12; ++i)
        access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, %2, %3)")
                           .arg(i)
                           .arg(SqlStr(QString::fromUtf8(names[i % 6]) + QStringLiteral(" %1").arg(i)))
                           .arg(20 + (i * 7) % 60));
    int ord = 0;
    const QPair<const char *, int> fields[] = {{"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"AGE", dtInteger}};
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 30, '')")
                           .arg(SqlStr(QLatin1String(f.first)), QString::number(++ord), QString::number(f.second)));
    access.LoadMetadata();
}

int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
            TSelectItem *all = r->Select().Add();
            all->SetText(QStringLiteral("*"));
            all->SetOrigin(QStringLiteral("PATIENTS"));
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            return m;
        },
        false, false, false, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    TPowerDBGrid *grid = list->Grid;
    const QPair<const char *, const char *> cols[] = {{"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}};
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        col->SetWidth(c.first == QLatin1String("NAME") ? 200 : 90);
    }
    // The window's link section (the statistic viewer names it after its
    // window).
    list->ReportViewer->LinkSection = QStringLiteral("PatientsList");
    list->resize(640, 420);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    QApplication::processEvents();
    QToolButton *button = nullptr;
    for (QToolButton *b : list->findChildren<QToolButton *>())
        if (b->defaultAction() == list->ReportViewer->ToolButton() && b->isVisible())
            button = b;
    QMenu *menu = list->ReportViewer->PopupMenu();
    if (!button)
        return 3;
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    if (!QTest::qWaitForWindowExposed(menu))
        return 4;
    QApplication::processEvents();
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    out << file << ": print menu [" << texts.join(QStringLiteral("] [")) << "], report entries "
        << list->ReportViewer->ReportEntries.size() << ", batch entries " << list->ReportViewer->BatchEntries.size()
        << "\n";
    const QRect area = list->frameGeometry().united(menu->geometry()).adjusted(-10, -10, 10, 10);
    QGuiApplication::primaryScreen()->grabWindow(0).copy(area).save(file);
    const bool ok = texts.size() == 6 && texts.value(2) == QStringLiteral("Отчет по пациентам") &&
                    texts.value(5) == QStringLiteral("Local visits");
    menu->hide();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace reportlinks_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    test_support::FormsFolders forms;
    QDir().mkpath(forms.Root() + QStringLiteral("prog"));
    SetProgramFileName(forms.Root() + QStringLiteral("prog/clinic"));
    SetSettingsFileName(forms.Root() + QStringLiteral("settings/clinic.ini"));
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    using reportlinks_shots_cpp::writeIni;
    QString global, globalBatch, local;
    GetLinkRepIniName(false, true, global);
    GetLinkRepIniName(true, true, globalBatch);
    GetLinkRepIniName(false, false, local);
    writeIni(global, QStringLiteral("[PatientsList]\n1=Отчет по пациентам;S;patients.vts\n2=Ages by city;S;ages.vts\n"));
    writeIni(globalBatch, QStringLiteral("[PatientsList]\n1=Monthly batch;S;monthly.bat\n"));
    writeIni(local, QStringLiteral("[PatientsList]\n1=Local visits;F;visits.vts\n"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    InitMaskDateUnit();
    RegisterGridOperatorModule();
    InsertRequestDebugInfoEnabled() = false;
    reportlinks_shots_cpp::MainForm main;
    SetListMainForm(&main);
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("reportlinksshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("reportlinksshot"), db->DatabaseName());
        access.Connect(7);
        reportlinks_shots_cpp::prepare(access);
        rc = reportlinks_shots_cpp::shot(access, folder + QStringLiteral("/reportlinks.png"), out);
        access.Disconnect(false, false);
    }
    SetListMainForm(nullptr);
    UnregisterStandinDatabase(QStringLiteral("reportlinksshot"));
    return rc;
}
