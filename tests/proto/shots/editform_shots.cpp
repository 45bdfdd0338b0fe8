// A screenshot of a record editor over a stand-in record in edit mode, for
// a look by eye on a display (for example under xvfb-run):
//   editform_shots <folder>
// writes editform.png: the editor of patient 2 of a list of four, in edit
// mode with a changed name (Prior, Next, the pressed edit button, Cancel
// enabled), labels and data-aware edits on the record panel.  Prints what
// it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/lists/editform.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "tests/support/forms_folders.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>

namespace editform_shots_cpp {

class MainForm : public IListMainForm
{
public:
    TDBData *PendingDataModule() override { return nullptr; }
    QMenu *MainMenu() override { return nullptr; }
    void WindowButtonClick(TDBListForm *) override {}
    bool CheckTableRight(TDBCache *, int, TDBListForm *) override { return true; }
    bool IsVisible() const override { return true; }
};

// The stand-in has no settings tables: the editor runs without formulas.
class TShotEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TShotEditor, TDBEditForm)
public:
    explicit TShotEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
    void LoadFormulas() override {}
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
          "create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), CITY varchar(30), "
          "PHONE varchar(20))",
          "insert into PATIENTS values (1, 'Anna Berg', 'Lund', '046-12 34 56')",
          "insert into PATIENTS values (2, 'Boris Lind', 'Visby', '0498-21 43 65')",
          "insert into PATIENTS values (3, 'Clara Holm', 'Ystad', '0411-55 66 77')",
          "insert into PATIENTS values (4, 'David Ek', 'Kiruna', '0980-10 20 30')"})
        access.ExecSQL(QString::fromUtf8(sql));
    int ord = 0;
    const QPair<const char *, int> fields[] = {
        {"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"CITY", dtString}, {"PHONE", dtString}};
    for (const auto &f : fields)
        access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                      "FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 30, '')")
                           .arg(SqlStr(QLatin1String(f.first)), QString::number(++ord), QString::number(f.second)));
    access.LoadMetadata();
}

TDBRequest *patientsRequest(QObject *owner, TDBAccess &access, TDBRequest *r = nullptr)
{
    if (!r)
        r = new TDBRequest(owner);
    r->SetDBAccess(&access);
    TFromItem *from = r->From().Add();
    from->SetTableName(QStringLiteral("PATIENTS"));
    from->SetUpdates(true);
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("PATIENTS"));
    return r;
}

int shot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TDBListForm> list(TDBListForm::CreateList(
        nullptr,
        [&access](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            TDBRequest *r = patientsRequest(m, access);
            r->Order().Add()->SetText(QStringLiteral("PATIENTS_ID"));
            r->ParentPacketRecords = false;
            r->PacketRecords = -1;
            auto *c = new TDBCache(m);
            c->SetRequest(r);
            return m;
        },
        false, false, false, QStringLiteral("Patients"), QStringLiteral("Patients")));
    list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 2, 0);

    auto editor = std::make_unique<TShotEditor>();
    patientsRequest(editor.get(), access, editor->EditRequest);
    editor->SetRecordCaption(QStringLiteral("Patient"));
    auto *form = new QFormLayout(editor->RecordPanel);
    const QPair<const char *, const char *> rows[] = {
        {"PATIENTS_ID", "No."}, {"NAME", "Name"}, {"CITY", "City"}, {"PHONE", "Phone"}};
    for (const auto &r : rows) {
        auto *edit = new TDBEdit(editor->RecordPanel);
        edit->SetDataSource(editor->DS);
        edit->SetDataField(QLatin1String(r.first));
        edit->setMinimumWidth(300);
        form->addRow(QLatin1String(r.second), edit);
    }
    editor->OpenRecord(dsBrowse, 2, list.get());
    editor->resize(560, 260);
    editor->move(40, 40);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return 1;
    editor->tbEditClick();
    editor->CurrentCache()->Edit();
    editor->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Boris Lindqvist"));
    QApplication::processEvents();
    out << file << ": title " << editor->windowTitle() << ", browse bar " << editor->ToolBarBrowse->isVisible()
        << ", insert bar " << editor->ToolBarInsert->isVisible() << ", edit down " << editor->tbEdit->isChecked()
        << ", cancel " << editor->tbCancel->isEnabled() << ", prior " << editor->tbPrior->isEnabled() << ", next "
        << editor->tbNext->isEnabled() << ", list enabled " << list->isEnabled() << "\n";
    QGuiApplication::primaryScreen()
        ->grabWindow(0)
        .copy(editor->frameGeometry().adjusted(-10, -10, 10, 10))
        .save(file);
    const bool ok = editor->Mode() == dsEdit && editor->tbCancel->isEnabled() && !list->isEnabled();
    editor->tbCancelClick();
    editor.reset();
    list.reset();
    return ok ? 0 : 2;
}

} // namespace editform_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    test_support::FormsFolders forms;
    QDir().mkpath(forms.Root() + QStringLiteral("prog"));
    SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
    KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    RegisterGridOperatorModule();
    InsertRequestDebugInfoEnabled() = false;
    editform_shots_cpp::MainForm main;
    SetListMainForm(&main);
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("editformshot"), db);
    int rc = 0;
    {
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("editformshot"), db->DatabaseName());
        access.Connect(7);
        editform_shots_cpp::prepare(access);
        rc = editform_shots_cpp::shot(access, folder + QStringLiteral("/editform.png"), out);
        access.Disconnect(false, false);
    }
    SetListMainForm(nullptr);
    UnregisterStandinDatabase(QStringLiteral("editformshot"));
    return rc;
}
