// A screenshot of a list window over a stand-in table, for a look by eye on
// a display (for example under xvfb-run):
//   listform_shots <folder>
// writes listform.png: the list of 60 patients loaded in packets of 25 with
// its search panel open on a name and an age condition, the status bar with
// its counts and the "load more" part; listform_panel.png: the same list
// with its record panel on the right showing the current patient.  Prints
// what it checked.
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
#include "orv_lib/proto/ui/lists/formdsgncontrol.h"
#include "orv_lib/proto/ui/lists/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

namespace listform_shots_cpp {

class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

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
          "create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), AGE int, CITY varchar(30))"})
        access.ExecSQL(QString::fromUtf8(sql));
    const char *names[] = {"Anna Berg", "Boris Lind", "Clara Holm", "David Ek", "Eva Strand", "Filip Nord"};
    const char *cities[] = {"Lund", "Visby", "Ystad", "Kiruna"};
    for (int i = 1; i <= 60; ++i)
        access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, %2, %3, %4)")
                           .arg(i)
                           .arg(SqlStr(QString::fromUtf8(names[i % 6]) + QStringLiteral(" %1").arg(i)))
                           .arg(20 + (i * 7) % 60)
                           .arg(SqlStr(QString::fromUtf8(cities[i % 4]))));
    int ord = 0;
    const QPair<const char *, int> fields[] = {
        {"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"AGE", dtInteger}, {"CITY", dtString}};
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 30, '')")
                           .arg(SqlStr(QLatin1String(f.first)), QString::number(++ord), QString::number(f.second)));
    access.LoadMetadata();
}

int shot(TDBAccess &access, const QString &file, QTextStream &out, int panelPosition = 0)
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
            r->ParentPacketRecords = false;
            r->PacketRecords = 25;
            r->PacketIncrement = 25;
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            return m;
        },
        false, false, false, QStringLiteral("&Patients"), QStringLiteral("Patients")));
    TPowerDBGrid *grid = list->Grid;
    // The list has no stored settings: its columns are set here.
    const QPair<const char *, const char *> cols[] = {
        {"PATIENTS_ID", "No."}, {"NAME", "Patient"}, {"AGE", "Age"}, {"CITY", "City"}};
    grid->Columns()->Clear();
    for (const auto &c : cols) {
        TColumn *col = grid->Columns()->Add();
        col->SetFieldName(QLatin1String(c.first));
        col->Title()->SetCaption(QLatin1String(c.second));
        col->SetWidth(c.first == QLatin1String("NAME") ? 200 : 110);
    }
    list->go->BuildSearchPanel(QStringLiteral("NAME,AGE"));
    list->go->SetSearchCondition(0, {1, QStringLiteral("a")});
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 4, 0);
    list->go->ExtFldsW = 260;
    list->SetRecordPanelPosition(panelPosition);
    // No stored panel configuration: the fields are laid out here, one a row.
    if (TFormDsgnControl *panel = list->RecordPanel())
        panel->SetLayout({QStringLiteral("PATIENTS_ID:"), QStringLiteral("NAME:"), QStringLiteral("AGE:"),
                          QStringLiteral("CITY:")});
    list->resize(panelPosition ? 1000 : 820, 520);
    list->move(20, 20);
    list->show();
    if (!QTest::qWaitForWindowExposed(list.get()))
        return 1;
    QApplication::processEvents();
    out << file << ": title " << list->windowTitle() << ", panels";
    for (int i = 0; i < TListStatusBar::PanelCount; ++i)
        out << " [" << list->SB->PanelText(i) << "]";
    out << ", search fields " << list->go->SearchFields().join(u',') << " shown " << list->pSearch->isVisible()
        << ", load more '" << list->tbLoadAll->text() << "' shown " << list->pNotFull->isVisible();
    if (panelPosition)
        out << ", record panel " << panelPosition << " size " << list->GetRecordPanelSize() << " fields "
            << (list->RecordPanel() ? list->RecordPanel()->ShownFields().join(u',') : QString());
    out << "\n";
    QGuiApplication::primaryScreen()->grabWindow(0).copy(list->frameGeometry().adjusted(-10, -10, 10, 10)).save(file);
    const bool panelOk = !panelPosition || (list->RecordPanel() && list->RecordPanel()->isVisible() &&
                                            list->RecordPanel()->Cache() == list->Cache());
    const bool ok = panelOk && list->SB->PanelText(1) == QStringLiteral("60") &&
                    list->SB->PanelText(3) == QStringLiteral("25") &&
                    list->pSearch->isVisible() && list->pNotFull->isVisible();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace listform_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // List settings go to a temporary folder.
    test_support::FormsFolders forms;
    QDir().mkpath(forms.Root() + QStringLiteral("prog"));
    SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    InitMaskDateUnit();
    RegisterGridOperatorModule();
    InsertRequestDebugInfoEnabled() = false;
    listform_shots_cpp::MainForm main;
    SetListMainForm(&main);
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("listformshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("listformshot"), db->DatabaseName());
        access.Connect(7);
        listform_shots_cpp::prepare(access);
        rc = listform_shots_cpp::shot(access, folder + QStringLiteral("/listform.png"), out);
        if (rc == 0)
            rc = listform_shots_cpp::shot(access, folder + QStringLiteral("/listform_panel.png"), out, 4);
        access.Disconnect(false, false);
    }
    SetListMainForm(nullptr);
    UnregisterStandinDatabase(QStringLiteral("listformshot"));
    return rc;
}
