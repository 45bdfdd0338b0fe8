// A screenshot of a record panel docked beside a record, showing the
// configuration chosen for the signed-in user's role, for a look by eye on
// a display (for example under xvfb-run):
//   panelcfg_shots <folder>
// writes panelcfg_role.png (the nurse's configuration) and
// panelcfg_default.png (a role without a configuration: the default one),
// and prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/rttree.h"

#include "tests/support/standin_access.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>

namespace panelcfg_shots_cpp {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The layouts sit in XML attributes, where a plain line break would be read as a space; written as
// character references, the breaks survive and the layout keeps its lines. The angle brackets of
// DIV are escaped because an attribute may not hold a raw one. Configuration 0 names no role, and
// WARD names NURSE. Fields are given here by field name, not by label.
const char *const ConfigFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Configurations>\r\n"
    "  <DefaultLinkContextCode>\r\n"
    "    <Config Code=\"0\" Caption=\"Default configuration\" RoleType=\"0\" Roles=\"\" "
    "Text=\"{W12}SURNAME:FIRSTNAME:&#xD;&#xA;{LL}PHONE:&#xD;&#xA;\"/>\r\n"
    "    <Config Code=\"WARD\" Caption=\"Палатная медсестра\" RoleType=\"0\" Roles=\"NURSE\" "
    "Text=\"{LC}&lt;DIV&gt;Палата:&#xD;&#xA;{LL}{W10}WARD:{LL}BED:&#xD;&#xA;{LL}{W24}NEXT_CHECK:{P6}ISOLATED:&#xD;&#xA;"
    "{LC}&lt;DIV&gt;Назначения:&#xD;&#xA;{LL}{H4}ORDERS:&#xD;&#xA;\"/>\r\n"
    "  </DefaultLinkContextCode>\r\n"
    "</Configurations>\r\n";

} // namespace panelcfg_shots_cpp

// Returns 1 when the configuration file cannot be written or the window does not appear, otherwise
// 0. The choice of configuration is printed and not checked.
int main(int argc, char **argv)
{
    using namespace panelcfg_shots_cpp;
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::DottedDates);
    const QString &dir = program.Folder;
    QTextStream &out = program.Out;

    // The signed-in user (100) is a nurse.
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    // The name must be registered before the connection is pointed at it.
    RegisterStandinDatabase(u("panelcfg"), db);
    TDBAccess access;
    kernel_db::PointAtStandin(access, u("panelcfg"), db->DatabaseName());
    access.Connect(7);
    // These tables hold what the rights code reads: roles 5 (DOCTOR) and 7 (NURSE), and one user.
    access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
    access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID int, "
                   "DATA image)");
    access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
    access.ExecSQL("insert into RT_ROLE values (5, 'DOCTOR', null)");
    access.ExecSQL("insert into RT_ROLE values (7, 'NURSE', null)");
    // The user's own key is 9, while 100 is the MEDECINS_ID, the number passed to
    // LoadCurrentUserRights. Role 7 makes this user a nurse.
    access.ExecSQL("insert into RT_USER values (9, 100, 7, null)");
    // The user table name and the role schema are set before the rights are loaded.
    TRTUserProfile::SetUserTableName(u("MEDECINS"));
    RegisterRightsSchema(u("RT_ROLE"));
    LoadCurrentUserRights(100, &access);

    // The folder is deleted with this object at the end of main, after the panel that reads from
    // it.
    QTemporaryDir cfg;
    {
        // The block closes the file, so its text is on disk before the panel loads it.
        QFile f(cfg.filePath(u("TfrmInpatient.fields")));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(ConfigFile);
    }

    TClientDataSet ds;
    struct Def {
        const char *name, *label;
        TFieldType type;
    };
    const Def defs[] = {{"SURNAME", "Фамилия", ftString},        {"FIRSTNAME", "Имя", ftString},
                        {"PHONE", "Телефон", ftString},          {"WARD", "Палата", ftString},
                        {"BED", "Койка", ftInteger},             {"NEXT_CHECK", "Следующий осмотр", ftDateTime},
                        {"ISOLATED", "Изоляция", ftBoolean},     {"ORDERS", "Назначения", ftMemo}};
    for (const Def &d : defs)
        ds.FieldDefs().Add(u(d.name), d.type, d.type == ftString ? 40 : 0);
    ds.CreateDataSet();
    for (const Def &d : defs)
        ds.FieldByName(u(d.name))->SetDisplayLabel(u(d.label));
    // The values follow the order of defs: the ward is the string 12 and the bed the number 3.
    ds.AppendRecord({u("Иванова"), u("Мария"), u("+7 495 123-45-67"), u("12"), 3,
                     EncodeDateTime(2024, 3, 5, 14, 30, 0, 0), false,
                     u("Контроль давления каждые 4 часа.\r\nЭналаприл 5 мг утром.")});
    ds.First();

    // The record on the left, the panel docked on its right.
    QWidget form;
    form.setWindowTitle(u("Пациент в стационаре"));
    auto *lay = new QHBoxLayout(&form);
    lay->setContentsMargins(4, 4, 4, 4);
    auto *split = new QSplitter(&form);
    lay->addWidget(split);
    auto *record = new QGroupBox(u("Запись"), split);
    auto *fl = new QFormLayout(record);
    // The left side is made of plain labels holding the text of this moment; they would not follow
    // a later change of the record. The long orders text is left out.
    for (const Def &d : defs)
        if (QLatin1String(d.name) != QLatin1String("ORDERS"))
            fl->addRow(u(d.label) + u(":"), new QLabel(ds.FieldByName(u(d.name))->DisplayText(), record));
    auto *panel = new TFormDsgnControl(split);
    panel->setObjectName(u("Designer"));
    // The folder comes from the temporary directory. The last part of the name below,
    // TfrmInpatient, matches the file written above, which adds the extension .fields.
    panel->ConfigFilePath = cfg.path();
    panel->ConfigFileName = u("C:\\Program\\Config\\DBEditStickers\\TfrmInpatient");
    split->setSizes({260, 480});
    form.resize(760, 380);
    form.move(30, 30);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    panel->SetShownDataSet(&ds);
    // The rights are already loaded here, so the role is known when a configuration is picked:
    // NURSE stands in the Roles of WARD, which shows the ward, bed, next check, isolation and
    // orders.
    panel->LoadConfigurations({});
    panel->SetPanelReadOnly(false);
    shotsupport::GrabScreen(dir + u("/panelcfg_role.png"));
    out << "panelcfg_role.png: role " << CurrentUserProfile()->GetName() << ", configuration "
        << panel->CurrentConfigCode() << " of " << panel->Configs().Count() << ", shown fields "
        << panel->ShownFields().join(u("; ")) << "\n";

    // The table has a single row, so no condition is needed. Changing it is not enough: the
    // profile in memory must be loaded again, and then the configurations, or the panel would keep
    // the nurse's choice. No configuration lists DOCTOR, so the one with code 0 is expected, with
    // surname, first name and phone.
    access.ExecSQL("update RT_USER set RT_ROLE_ID = 5");
    LoadCurrentUserRights(100, &access);
    panel->LoadConfigurations({});
    shotsupport::GrabScreen(dir + u("/panelcfg_default.png"));
    out << "panelcfg_default.png: role " << CurrentUserProfile()->GetName() << ", configuration "
        << panel->CurrentConfigCode() << ", shown fields " << panel->ShownFields().join(u("; ")) << "\n";

    // The panel goes first, while the rights, data set and folder still exist. Deleting it also
    // takes it out of the splitter, so the form does not delete it again. The connection is closed
    // before its database is unregistered.
    delete panel;
    FinalizeRightsUnit();
    TRTUserProfile::SetUserTableName(QString());
    access.Disconnect(false, false);
    UnregisterStandinDatabase(u("panelcfg"));
    return 0;
}
