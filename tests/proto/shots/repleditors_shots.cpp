// Screenshots of the replication record editors over stand-in records, for
// a look by eye on a display (for example under xvfb-run):
//   repleditors_shots <folder>
// writes repl_database.png, repl_scheme.png, repl_transport_smtp.png,
// repl_transport_ftp_in.png, repl_startup.png, repl_filter_param.png,
// repl_query_template.png and custom_error_message.png (the custom server
// error message editor), each editor in edit mode.  Prints what it checked.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/editors/custerrmsg.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/repl/repleditors.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <memory>

namespace repleditors_shots_cpp {

// Wraps an editor class so that it can be opened over the small test database: LoadFormulas does
// nothing, and the owner is null because shot holds the editor in a unique_ptr. T needs a
// constructor taking owner and access, and a virtual LoadFormulas without arguments.
template <class T>
class TShot : public T
{
public:
    explicit TShot(TDBAccess *Access) : T(nullptr, Access) {}
    void LoadFormulas() override {}
};

// One table as text, from which prepare derives the server table and its description. The columns
// are "NAME type" pairs parted by a comma and one space, and the first one is the primary key.
struct TTableDef {
    const char *name;
    const char *columns;
};

// The text is split at every comma followed by a space, so a type must not contain that pair:
// decimal(10, 2) would be cut in two. The order of the columns matters as well, because most
// inserts in prepare give their values without naming columns.
const TTableDef Tables[] = {
    {"RM_DATABASES", "RM_DATABASES_ID int, DBNAME varchar(50), IS_CENTRAL bit, IS_LOCAL bit, LOCAL_NOTEBOOK bit, "
                     "WEB_SERVICE varchar(100), FM_ORG_ID int, CONNECTION_PARAMS text"},
    {"RM_SCHEMES", "RM_SCHEMES_ID int, SCHEME_NAME varchar(50), ENABLED bit, RM_MIRROR_SCHEMES_ID int, "
                   "MIRROR_TRANSPORT bit, MIRROR_FOLDERS bit, OUT_DATABASE_ID int, OUT_DIR varchar(200), "
                   "OUT_PROCESSED_DIR varchar(200), OUT_ERROR_DIR varchar(200), IN_DATABASE_ID int, "
                   "IN_DIR varchar(200), IN_PROCESSED_DIR varchar(200), IN_ERROR_DIR varchar(200), "
                   "BACK_SCHEME_NAME varchar(50), CHECK_DBVER bit, WRONG_DBVER_MSG varchar(100), "
                   "USE_BROADCAST_QUERY bit, RPL_IMPL_VERSION int"},
    {"RM_TRANSPORTS", "RM_TRANSPORTS_ID int, RM_SCHEMES_ID int, LABEL varchar(50), TRANSPORT_TYPE int, "
                      "DAEMON_TYPE int, PARAMS text"},
    {"RM_CMD_STARTUP", "RM_CMD_STARTUP_ID int, RM_SCHEMES_ID int, START_TIME_HH int, START_TIME_MM int, "
                       "COMMAND_PARAMS varchar(100)"},
    {"FM_ORG", "FM_ORG_ID int, CODE varchar(20), ORG_TYPE varchar(1)"},
    {"RM_FILTER_PARAMS", "RM_FILTER_PARAMS_ID int, PARAM_NAME varchar(50), LABEL varchar(100), EDITABLE bit, "
                         "PARAM_VALUE text"},
    {"RM_QUERIES_TEMPLATES", "RM_QUERIES_TEMPLATES_ID int, ENTITY_NAME varchar(50), ALL_RECORDS bit, PRIORITY int, "
                             "TEMPLATE_NAME varchar(100), TEMPLATE_CODE varchar(50), SQL_TEXT text"},
    {"KRN_CUSTOM_ERROR_MESSAGE", "KRN_CUSTOM_ERROR_MESSAGE_ID int, CODE varchar(50), MSG langstring"},
};

// Creates each table together with its METATABLE and METAFIELD rows from the same definition, so
// that the two can't drift apart, then adds the records the editors open. The metadata is loaded
// last, when all the descriptions are in place.
void prepare(TDBAccess &access)
{
    shotsupport::CreateMetaTables(access);
    for (const TTableDef &t : Tables) {
        const QString name = QLatin1String(t.name);
        const QStringList cols = QString::fromLatin1(t.columns).split(QStringLiteral(", "));
        // The key column is left out because it gets "not null primary key" in the statement
        // below. The type langstring exists only in the description; on the server "MSG
        // langstring" becomes "MSG varchar(1100)".
        const QString serverCols =
            cols.mid(1).join(QStringLiteral(", ")).replace(QStringLiteral(" langstring"), QStringLiteral(" varchar(1100)"));
        access.ExecSQL(QStringLiteral("create table %1(%2 not null primary key, %3)")
                           .arg(SqlName(name), cols.first(), serverCols));
        // The key field is the first word of the first column, so "RM_DATABASES_ID int" gives
        // RM_DATABASES_ID.
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) values "
                                      "(%1, %2, '', 'T')")
                           .arg(SqlStr(name), SqlStr(cols.first().section(QLatin1Char(' '), 0, 0))));
        int ord = 0;
        for (const QString &c : cols) {
            // The name ends at the first space and the rest is the type: "DBNAME varchar(50)"
            // gives DBNAME and varchar(50).
            const QString field = c.section(QLatin1Char(' '), 0, 0), type = c.section(QLatin1Char(' '), 1);
            // Whatever is not listed counts as a string. That is meant for varchar of any length,
            // but a new type such as datetime would also end up there until it gets its own line.
            const int dt = type == QLatin1String("int")    ? dtInteger
                           : type == QLatin1String("bit")  ? dtBoolean
                           : type == QLatin1String("text") ? dtMemo
                           : type == QLatin1String("langstring") ? dtLangString
                                                           : dtString;
            // Two fields hold a number that stands for a word. Keys and values are paired by
            // position, so transport type 1 reads FTP; for other fields the text stays empty.
            QString custom;
            if (field == QLatin1String("TRANSPORT_TYPE"))
                custom = QString::fromUtf8("LookupKeys=0,1,2\r\nLookupValues=Почта,FTP,Папка");
            else if (field == QLatin1String("DAEMON_TYPE"))
                custom = QString::fromUtf8("LookupKeys=0,1\r\nLookupValues=Отправка,Прием");
            // ORD starts at 1 because the counter is raised before use. The texts go in with a
            // single arg call, which fills all places in one pass, so a percent sign inside a
            // value would not be taken for a place.
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 200, %5)")
                               .arg(SqlStr(name), SqlStr(field), QString::number(++ord), QString::number(dt),
                                    SqlStr(custom)));
        }
    }
    // The ids tie the records together: scheme 10 uses database 1 for output and 2 for input, and
    // both transports and the startup command belong to scheme 10. Columns the scheme insert does
    // not name stay null. Parameter memos are built line by line with char(13) + char(10), and a
    // doubled quote stands for one quote inside the SQL text.
    for (const char *sql :
         {"insert into RM_DATABASES values (1, 'Clinic', 0, 1, 0, 'http://centre/repl', null, "
          "'DATABASE NAME=clinic' + char(13) + char(10) + 'SERVER NAME=srv1')",
          "insert into RM_DATABASES values (2, 'Centre', 1, 0, 0, '', null, '')",
          "insert into RM_SCHEMES(RM_SCHEMES_ID, SCHEME_NAME, ENABLED, OUT_DATABASE_ID, OUT_DIR, OUT_PROCESSED_DIR, "
          "OUT_ERROR_DIR, IN_DATABASE_ID, IN_DIR, BACK_SCHEME_NAME, CHECK_DBVER, WRONG_DBVER_MSG, "
          "USE_BROADCAST_QUERY, RPL_IMPL_VERSION) values (10, 'ToCentre', 1, 1, '/srv/repl/out', "
          "'/srv/repl/out/done', '/srv/repl/out/err', 2, '/srv/repl/in', 'FromClinic', 1, "
          "'Wrong database version', 1, 1)",
          "insert into RM_TRANSPORTS values (1, 10, 'Mail', 0, 0, 'SrcName=x' + char(13) + char(10) + "
          "'Interval=60000' + char(13) + char(10) + 'Mask=*.zip' + char(13) + char(10) + 'From=clinic@mail' + "
          "char(13) + char(10) + 'Port=25' + char(13) + char(10) + 'HostName=smtp.local' + char(13) + char(10) + "
          "'DestName=centre@mail' + char(13) + char(10) + 'MoveFiles=1' + char(13) + char(10) + "
          "'MoveDirectory=/srv/sent')",
          "insert into RM_TRANSPORTS values (2, 10, 'Ftp in', 1, 1, 'SrcName=/in' + char(13) + char(10) + "
          "'Interval=30000' + char(13) + char(10) + 'Mask=*.pkg' + char(13) + char(10) + 'Port=21' + char(13) + "
          "char(10) + 'HostName=ftp.local' + char(13) + char(10) + 'UserName=repl' + char(13) + char(10) + "
          "'Password=secret')",
          "insert into RM_CMD_STARTUP values (1, 10, 7, 5, '-full')",
          "insert into RM_FILTER_PARAMS values (1, 'BRANCH_ID', 'Филиал выгрузки', 1, "
          "'select FM_ORG_ID from FM_ORG where ORG_TYPE = ''I''')",
          "insert into RM_QUERIES_TEMPLATES values (1, 'PATIENTS', 0, 1, 'Пациент по запросу', "
          "'SYSTEM_PATIENT_QUERY', 'select PATIENTS_ID from PATIENTS where PATIENTS_ID = :PATIENTS_ID')",
          "insert into KRN_CUSTOM_ERROR_MESSAGE values (1, '547', "
          "'#rus#Запись используется в других таблицах и не может быть удалена.#fra#Enregistrement en usage')"})
        access.ExecSQL(QString::fromUtf8(sql));
    access.LoadMetadata();
}

// Opens one record, switches it to editing as the tool button would, and takes the picture. The
// result is false if the window never appears or the editor is not in edit mode. T can't be
// deduced from the arguments, so callers name it.
template <class T>
bool shot(TDBAccess &access, int id, const QString &file, QTextStream &out, int width, int height)
{
    auto editor = std::make_unique<TShot<T>>(&access);
    editor->OpenRecord(dsBrowse, id, nullptr);
    editor->resize(width, height);
    editor->move(40, 40);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return false;
    editor->tbEditClick();
    // Lets the editor repaint with its controls in edit state before the picture is taken.
    QApplication::processEvents();
    out << file << ": title " << editor->windowTitle() << ", mode " << int(editor->Mode()) << "\n";
    shotsupport::GrabFrame(editor.get(), file);
    // Read while the edit is still on, since the cancel below is there to end it.
    const bool ok = editor->Mode() == dsEdit;
    editor->tbCancelClick();
    return ok;
}

} // namespace repleditors_shots_cpp

int main(int argc, char **argv)
{
    using namespace repleditors_shots_cpp;
    // No QApplication is created in main itself, so this object, which takes argc and argv, has to
    // come before any editor.
    shotsupport::TShotProgram program(argc, argv,
                                      shotsupport::TShotProgram::ProgramFolder | shotsupport::TShotProgram::GridOperator);
    shotsupport::TShotDatabase db(QStringLiteral("replshot"));
    TDBAccess &access = db.Access();
    QTextStream &out = program.Out;
    prepare(access);
    bool ok = shot<TfDBEditor>(access, 1, program.File(QStringLiteral("repl_database.png")), out, 460, 400);
    // With &= the call on the right is made even if an earlier editor failed, so one bad editor
    // does not cost the remaining pictures; && in its place could skip them.
    ok &= shot<TfScheme>(access, 10, program.File(QStringLiteral("repl_scheme.png")), out, 520, 640);
    ok &= shot<TfRTransport>(access, 1, program.File(QStringLiteral("repl_transport_smtp.png")), out, 480, 520);
    // The same editor class as above with another record: transport 1 has type 0 and daemon type
    // 0, mail being sent, while transport 2 has 1 and 1, FTP being received.
    ok &= shot<TfRTransport>(access, 2, program.File(QStringLiteral("repl_transport_ftp_in.png")), out, 480, 520);
    ok &= shot<TfCmdStartup>(access, 1, program.File(QStringLiteral("repl_startup.png")), out, 420, 260);
    ok &= shot<TfFilterParamsEditor>(access, 1, program.File(QStringLiteral("repl_filter_param.png")), out, 460, 360);
    ok &= shot<TfQueriesTemplatesEditor>(access, 1, program.File(QStringLiteral("repl_query_template.png")), out, 500,
                                         440);
    // The message shows the part of the data language, as over the
    // program's own connection.
    TDBAccess::RegisterDefaultDBAccess(&access);
    ok &= shot<TfrmKrnCustomErrMsgEditor>(access, 1, program.File(QStringLiteral("custom_error_message.png")), out,
                                          460, 300);
    // The registration holds a pointer to the access object owned by db, so it is taken back
    // before db is destroyed at the end of main.
    TDBAccess::UnregisterDefaultDBAccess(&access);
    FinalizeDBLookupData();
    // 0 means that every editor was shown and reached edit mode, 2 that at least one did not.
    return ok ? 0 : 2;
}
