// Screenshots of the group-update value dialog with each kind of editor
// (lookup, pick list, Boolean, date, text) and of the record history
// window, for a look by eye on a display (for example under xvfb-run):
//   listupdates_shots <folder>
// writes upd_lookup.png, upd_picklist.png, upd_check.png, upd_date.png,
// upd_edit.png and tablelog.png.  Prints what it checked.
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/ado/standindriver.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/sqlserver/sqlserver.h"
#include "orv_lib/proto/ui/lists/listupdates.h"
#include "orv_lib/proto/ui/lists/tablelog.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "tests/support/kernel_db.h"
#include "tests/support/standin_access.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace listupdates_shots_cpp {

// The whole screen is captured and then cut to the window's frame rectangle, widened by 10 pixels
// on each side, so the title bar and border are in the picture as well. Pending events are handled
// first, so that the window has laid itself out and painted. The result of the exposure wait is
// dropped: a window that is not exposed in time is still photographed as it stands.
void grab(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    (void)QTest::qWaitForWindowExposed(w);
    QGuiApplication::primaryScreen()->grabWindow(0).copy(w->frameGeometry().adjusted(-10, -10, 10, 10)).save(file);
}

// Describes a table in METATABLE and METAFIELD without creating it; prepare creates the real table
// with its own SQL, so the names and types in both places must agree. The values of the first
// insert go into one arg call, so a percent sign with a digit inside a value is not taken for a
// placeholder.
void table(TDBAccess &a, const QString &name, const QString &keys, const QList<QPair<QString, int>> &fields,
           const QString &trace = QStringLiteral("F"), const QString &custom = QString())
{
    a.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND, TRACE_LOG) "
                             "values (%1, %2, %3, 'T', %4)")
                  .arg(SqlStr(name), SqlStr(keys), SqlStr(custom), SqlStr(trace)));
    // The counter is raised before use, so ORD starts at 1 and follows the order of the list: in
    // PATIENTS, PATIENTS_ID gets 1 and BIRTH gets 4.
    int ord = 0;
    for (const auto &f : fields)
        a.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, VISIBLE, "
                                 "FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, '')")
                      .arg(SqlStr(name), SqlStr(f.first), QString::number(++ord), QString::number(f.second)));
}

// The metadata tables must exist before table() writes to them, and LoadMetadata comes last so
// that it finds the finished descriptions and links.
void prepare(TDBAccess &a)
{
    kernel_db::CreateMetadataTables(a);
    table(a, QStringLiteral("DOCTORS"), QStringLiteral("DOCTORS_ID"),
          {{"DOCTORS_ID", dtInteger}, {"NAME", dtString}});
    table(a, QStringLiteral("PATIENTS"), QStringLiteral("PATIENTS_ID"),
          {{"PATIENTS_ID", dtInteger}, {"NAME", dtString}, {"DOCTORS_ID", dtInteger}, {"BIRTH", dtDate},
           {"ACTIVE", dtBoolean}},
          QStringLiteral("T"), QString::fromUtf8("Label=Пациенты"));
    a.ExecSQL("create table DOCTORS(DOCTORS_ID int not null primary key, NAME varchar(30))");
    // The KRN_ columns are in the real table but not in the field list registered above. They hold
    // who created and who changed the record.
    a.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(30), DOCTORS_ID int, "
              "BIRTH datetime, ACTIVE bit, KRN_CREATE_DATE datetime, KRN_CREATE_USER_ID int, "
              "KRN_MODIFY_DATE datetime, KRN_MODIFY_USER_ID int, KRN_GUID varchar(36))");
    // Ties PATIENTS.DOCTORS_ID to DOCTORS.DOCTORS_ID. shots looks this link up and hands it to the
    // dialog to get the lookup editor.
    a.ExecSQL("insert TABLELINK values('DOCTORS', 'PATIENTS', 'DOCTORS_ID', 'DOCTORS_ID', 'N', '', 'R')");
    a.ExecSQL("insert into DOCTORS values (1, 'Doctor House'), (2, 'Doctor Watson')");
    // Record 5 has doctor 2, creator 7 and modifier 99. The checks in shots count on these
    // numbers.
    a.ExecSQL("insert into PATIENTS values (5, 'Patient Five', 2, '1980-07-14', 1, '2026-03-01 10:00', 7, "
              "'2026-04-02 11:30', 99, 'g')");
    a.ExecSQL("create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(30), PRENOM varchar(30))");
    // User 7 has a name here and user 99 has none, which gives the history window one case of
    // each.
    a.ExecSQL("insert into MEDECINS values (7, 'Ivanov', 'Petr'), (8, 'Sidorova', 'Anna')");
    a.ExecSQL("create table KRN_SYS_TRACE(KRN_SYS_TRACE_ID int identity not null primary key, "
              "TABLE_NAME varchar(30), REC_ID int, DATE_CHANGE datetime, USER_ID int, HOST_NAME varchar(30), "
              "EXTERNAL_USER_ID int)");
    a.ExecSQL("insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, DATE_CHANGE, USER_ID, HOST_NAME, EXTERNAL_USER_ID) "
              "values ('PATIENTS', 5, '2026-03-01 10:00', 7, 'RECEPTION-1', 1007), "
              "('PATIENTS', 5, '2026-03-15 16:20', 8, 'WARD-3', 1008), "
              "('PATIENTS', 5, '2026-04-02 11:30', 99, 'LAB-2', null)");
    a.LoadMetadata();
}

// Returns 0 when the checks pass and 1 when one or more fail. A failed check only sets rc, so the
// remaining pictures are still written.
int shots(TDBAccess &a, const QString &folder, QTextStream &out)
{
    int rc = 0;
    auto check = [&](bool ok, const char *what) {
        out << (ok ? "ok   " : "FAIL ") << what << "\n";
        if (!ok)
            rc = 1;
    };
    auto *r = new TDBRequest();
    r->SetDBAccess(&a);
    r->From().Add()->SetTableName(QStringLiteral("PATIENTS"));
    // The star selects the columns of PATIENTS, so the dialogs below can ask the cache for a field
    // by its name.
    TSelectItem *all = r->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("PATIENTS"));
    TDBCache cache;
    cache.SetRequest(r);
    cache.Open();
    TTableProps *patients = a.FindTableProps(QStringLiteral("PATIENTS"));
    const TLinkInfo *doctor = patients->ParentLinks.FindByTable(QStringLiteral("DOCTORS"), true);
    // Opens the dialog without a modal loop, takes its picture and returns its editor kind. The
    // dialog is a local object and is gone when the lambda returns, so the kind and value are read
    // before that. The printed value is the one the editor starts with, since nobody answers the
    // dialog.
    auto dialog = [&](const char *field, const QString &caption, const QStringList &pick, const TLinkInfo *link,
                      const char *file) {
        TField *f = cache.FieldByName(QLatin1String(field));
        TGetUpdateFieldValueDialog d(nullptr, f, TDBCache::FindCacheFieldProps(&cache, f->FieldName()), pick, link, &a,
                                     caption);
        if (d.Lookup) {
            // As the program's lookup configuration sets it up: the key as
            // the code, the doctor's name as the label.
            d.Lookup->SetSearchCodes(QStringLiteral("DOCTORS_ID"));
            d.Lookup->SetLabelFields(QStringLiteral("NAME"));
            d.Lookup->Clear(false);
            // Key 2 is Doctor Watson, the same doctor as in the patient's row.
            d.Lookup->SetKeyValue(2);
        }
        d.move(100, 100);
        d.show();
        grab(&d, folder + QLatin1Char('/') + QLatin1String(file));
        out << file << ": " << d.Value().toString() << "\n";
        return d.Kind();
    };
    using D = TGetUpdateFieldValueDialog;
    // The same field is opened twice, and the arguments decide the editor: the link with an empty
    // pick list must give a lookup, and the pick list with a null link must give a list. The pick
    // list entries are written as key=text.
    check(dialog("DOCTORS_ID", QStringLiteral("Врач"), {}, doctor, "upd_lookup.png") == D::ekLookup, "lookup editor");
    check(dialog("DOCTORS_ID", QStringLiteral("Врач"),
                 {QStringLiteral("1=Doctor House"), QStringLiteral("2=Doctor Watson")}, nullptr,
                 "upd_picklist.png") == D::ekPickList,
          "pick list editor");
    // With neither a pick list nor a link, the editor has to follow from the field itself: ACTIVE
    // is Boolean, BIRTH a date and NAME a string.
    check(dialog("ACTIVE", QStringLiteral("Активен"), {}, nullptr, "upd_check.png") == D::ekCheck, "check box");
    check(dialog("BIRTH", QStringLiteral("Дата рождения"), {}, nullptr, "upd_date.png") == D::ekDate, "date edit");
    check(dialog("NAME", QStringLiteral("Имя"), {}, nullptr, "upd_edit.png") == D::ekEdit, "text edit");

    TfKrnTableLog w;
    // The connection is set before Load, which is given just the record's key and the table name.
    w.DBAccess1 = &a;
    w.Load(5, QStringLiteral("PATIENTS"));
    w.move(60, 60);
    w.show();
    grab(&w, folder + QStringLiteral("/tablelog.png"));
    // Creator 7 is found in MEDECINS, so its name follows the number in brackets. Modifier 99 is
    // not there, so the bare number is expected.
    check(w.Edkrn2->text() == QStringLiteral("7 (Ivanov Petr)") && w.Edkrn4->text() == QStringLiteral("99"),
          "creator and modifier");
    check(w.CSysTrace->RecordCount() == 3, "three history rows");
    delete r;
    return rc;
}

} // namespace listupdates_shots_cpp

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTextStream out(stdout);
    // The function returns a reference, so this assignment changes the setting itself.
    InsertRequestDebugInfoEnabled() = false;
    auto db = TSqlServerStandin::Open(QStringLiteral(":memory:"));
    RegisterStandinDatabase(QStringLiteral("listupdshot"), db);
    int rc = 0;
    {
        // The inner block ends the life of the connection object before the database is
        // unregistered below.
        TDBAccess access;
        kernel_db::PointAtStandin(access, QStringLiteral("listupdshot"), db->DatabaseName());
        access.Connect(7);
        listupdates_shots_cpp::prepare(access);
        rc = listupdates_shots_cpp::shots(access, folder, out);
        access.Disconnect(false, false);
    }
    UnregisterStandinDatabase(QStringLiteral("listupdshot"));
    return rc;
}
