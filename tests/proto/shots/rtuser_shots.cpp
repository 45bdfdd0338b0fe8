// Screenshots of a user's rights form and of the rights on statistic
// reports form over a stand-in, for a look by eye on a display (for example
// under xvfb-run):
//   rtuser_shots <folder>
// writes rtuser.png (a user of a role in edit mode, his own value marked,
// the role in its lookup) and rtstat.png (two reports, a role, a user and
// all users with their access levels).  Prints what it checked.
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/rights/rtstatform.h"
#include "orv_lib/proto/ui/rights/rtuserform.h"
#include "orv_lib/rights/ui/rtdomain.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QDir>

#include <cstring>
#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTreeWidget>

namespace rtuser_shots_cpp {

// The stand-in has no settings tables: the editor runs without formulas.
class TShotUser : public TfrmRTUsr
{
    ORV_COMPONENT_CLASS(TShotUser, TfrmRTUsr)
public:
    explicit TShotUser(QWidget *Owner = nullptr) : TfrmRTUsr(Owner) {}
    void LoadFormulas() override {}
};

// The metadata tables come first because the descriptions below are kept in them, and LoadMetadata
// comes last so that it sees both descriptions. MEDECINS gets rows but no description. A new table
// that a form opens through a request needs the same three steps: create, describe, then load.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    access.ExecSQL(QStringLiteral("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), "
                                  "DATA image)"));
    access.ExecSQL(QStringLiteral("create table RT_USER(RT_USER_ID int not null primary key, RT_ROLE_ID int, "
                                  "MEDECINS_ID int, DATA image)"));
    access.ExecSQL(QStringLiteral("create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(40), "
                                  "PRENOM varchar(40))"));
    // Role 1 is the one user 7 holds in userShot; role 2 appears only as the role entry of
    // statShot.
    access.ExecSQL(QStringLiteral("insert into RT_ROLE(RT_ROLE_ID, CODE) values (1, 'Registry')"));
    access.ExecSQL(QStringLiteral("insert into RT_ROLE(RT_ROLE_ID, CODE) values (2, 'Nurses')"));
    // The keys are used again as literals: 7 is the record userShot opens, and 70 and 71 are the
    // people statShot adds. Changing one here means changing it there.
    access.ExecSQL(QStringLiteral("insert into RT_USER(RT_USER_ID, RT_ROLE_ID, MEDECINS_ID) values (7, 1, 70)"));
    access.ExecSQL(QString::fromUtf8("insert into MEDECINS values (70, 'Иванова', 'Мария')"));
    access.ExecSQL(QString::fromUtf8("insert into MEDECINS values (71, 'Петров', 'Олег')"));
    shotsupport::DescribeTable(access, QStringLiteral("RT_ROLE"),
                               {{"RT_ROLE_ID", dtInteger}, {"CODE", dtString}, {"DATA", dtBlob}});
    shotsupport::DescribeTable(access, QStringLiteral("RT_USER"),
                               {{"RT_USER_ID", dtInteger}, {"RT_ROLE_ID", dtInteger}, {"MEDECINS_ID", dtInteger},
                                {"DATA", dtBlob}});
    access.LoadMetadata();
    // This is a setting of the class, not of the access, so it stays in force for both pictures.
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
}

// Returns 0 when the checks hold, 1 when the window never got onto the display and 2 when the
// picture was taken but a check failed.
int userShot(TDBAccess &access, const QString &file, QTextStream &out)
{
    std::unique_ptr<TShotUser> editor(CreateForm<TShotUser>(nullptr));
    // The table is opened for updates because the record is edited further down, not just shown.
    shotsupport::SelectAll(editor->EditRequest, access, QStringLiteral("RT_USER"), true);
    editor->EditRequest->SetDBAccess(&access);
    editor->OpenRecord(dsEdit, 7);
    editor->resize(820, 520);
    editor->move(40, 40);
    editor->show();
    // The picture is taken from the screen and not from the widget, so nothing is worth grabbing
    // before the window is exposed.
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return 1;
    // One right of the second branch becomes the user's own.
    TRTSchema *schema = editor->Schema();
    QString right;
    // Takes the first item that has a value, lies at level 1 or deeper and whose value class
    // descends from TRTEnumVal; a non-empty name ends the loop. HasValue is tested first, so the
    // value class is asked only of items that have a value.
    for (int pos = 0; pos < schema->Count() && right.isEmpty(); ++pos) {
        IRTItemPtr item = schema->ItemAt(pos);
        if (item->HasValue() && item->Level() >= 1 && item->ValueClass()->InheritsFrom(TRTEnumVal::ClassType()))
            right = item->Name();
    }
    editor->GotoRight(right);
    // Works on the current right, so GotoRight has to come before it.
    editor->CycleCurrentValue();
    QApplication::processEvents();
    // A state image of zero or more is taken as the mark of the user's own value; a negative one
    // means the change did not take, and the run ends with 2.
    const int state = editor->GetStateImage(editor->CurrentPosition());
    out << file << ": rights " << schema->Count() << ", role " << editor->fRole->LabelText() << " / "
        << editor->FieldByName(QStringLiteral("RT_ROLE_ID"))->AsInteger() << ", right " << right << " own "
        << (state >= 0) << ", restore enabled " << editor->tbRestoreDefaultUserRigths->isEnabled() << "\n";
    shotsupport::GrabScreen(file);
    const bool ok = editor->Mode() == dsEdit && state >= 0;
    // The result is worked out before this, as it reads the form. Closing the form here also
    // clears the screen for the next one, which opens at the same place.
    editor.reset();
    return ok ? 0 : 2;
}

// The folder is joined to the file names as it is, so it must end with a slash, as FormsRoot gives
// it.
int statShot(const QString &folder, const QString &file, QTextStream &out)
{
    QStringList reports;
    for (const char *name : {"patients.vts", "visits.vts"}) {
        const QString path = folder + QLatin1String(name);
        TIniFileFake ini(path);
        // Only the first name compares equal, so patients.vts gets the first title and visits.vts
        // the second.
        ini.WriteString(QStringLiteral("REPORT"), QStringLiteral("REPORT_NAME"),
                        QString::fromUtf8(std::strcmp(name, "patients.vts") == 0 ? "Пациенты за период"
                                                                                : "Посещения по врачам"));
        ini.UpdateFile();
        reports << path;
    }
    std::unique_ptr<TfRTStat> form(CreateForm<TfRTStat>(nullptr));
    form->SetReports(reports.join(QLatin1Char(',')));
    // The letter gives the kind of entry and the list its keys: role 2, then people 70 and 71. In
    // the rID column the two are joined, which is why the row of person 71 is found as u71.
    form->AddEntries(QStringLiteral("r"), {QStringLiteral("2")});
    form->AddEntries(QStringLiteral("u"), {QStringLiteral("70"), QStringLiteral("71")});
    form->tbAllClick();
    // Makes that row current, so that CycleLevel changes the level of person 71 and not of
    // whichever row was current before.
    form->cds->Locate(QStringLiteral("rID"), QStringLiteral("u71"), {});
    form->CycleLevel(false);
    form->move(40, 40);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return 1;
    QApplication::processEvents();
    out << file << ": " << form->windowTitle() << ", rows " << form->cds->RecordCount() << ", reports listed "
        << form->lbListFiles->count() << "\n";
    shotsupport::GrabScreen(file);
    // One role, two people and the entry for all users make 1 + 2 + 1 = 4 rows; the two files
    // written above make 2 listed reports.
    const bool ok = form->cds->RecordCount() == 4 && form->lbListFiles->count() == 2;
    form.reset();
    return ok ? 0 : 2;
}

} // namespace rtuser_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, shotsupport::TShotProgram::ProgramFolder);
    shotsupport::TShotDatabase db(QStringLiteral("rtusershot"));
    // statShot is handed no access, so its form depends on this default. It is withdrawn before db
    // goes out of scope, which would otherwise leave a dangling pointer registered.
    TDBAccess::RegisterDefaultDBAccess(&db.Access());
    rtuser_shots_cpp::prepare(db.Access());
    RegisterFormClass<rtuser_shots_cpp::TShotUser>();
    const int user = rtuser_shots_cpp::userShot(db.Access(), program.File(QStringLiteral("rtuser.png")), program.Out);
    const int stat = rtuser_shots_cpp::statShot(program.FormsRoot(), program.File(QStringLiteral("rtstat.png")), program.Out);
    TDBAccess::UnregisterDefaultDBAccess(&db.Access());
    // Both pictures are attempted whatever the first returns; the user form's code wins when it is
    // not zero, so 0 and 2 give 2, while 1 and 2 give 1.
    return user ? user : stat;
}
