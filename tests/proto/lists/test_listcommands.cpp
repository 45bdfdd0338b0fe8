// The list window's commands over a stand-in table of ten patients (some
// rows refused by a delete trigger): deleting the current and the marked
// rows with each answer to a failure, the filter texts turned between their
// shown and stored forms, the comma-separated export read back by Python's
// csv module, the workbook formats of the export dialog, printing the
// marked rows, the keys of the grid and copying a cell.
#include "orv_lib/proto/ui/lists/listcommands.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/dmgridoper.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/gridoperator/gridexporthook.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lists/listform.h"

#include "tests/proto/lists/quiet_main_form.h"
#include "tests/support/forms_folders.h"
#include "tests/support/kernel_db.h"
#include "tests/support/query_rows.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace test_listcommands_cpp {

// The record editor the main form names for every opening from the list.
class TListTestEditor : public TDBEditForm
{
    ORV_COMPONENT_CLASS(TListTestEditor, TDBEditForm)
public:
    explicit TListTestEditor(QWidget *Owner = nullptr) : TDBEditForm(Owner) {}
};

// The errors shown to the user.
struct RecordingEvents : TAppEventEmpty {
    QStringList errors;
    // Collects the text, so that a test can count the failures and read them afterwards.
    void ShowError(const std::exception &E) override { errors << QString::fromUtf8(E.what()); }
};

// PATIENTS: ten rows; a delete of a row whose NAME begins with "Locked" is
// refused by the table's trigger.  KIND and STATUS have value lists, ACTIVE
// is a Boolean.
class ListCommands : public kernel_db::StandinAccessTest
{
protected:
    ListCommands() : StandinAccessTest(QStringLiteral("listcommands")) {}
    // The order matters: the base class prepares the database, the rows describing the tables go
    // in next, and LoadMetadata comes after them. The main form and the dialog are installed last,
    // before a test opens a list.
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The program name and the user profile both point below the fixture's own folder, so
        // whatever is looked up relative to them stays apart from the real profile.
        QDir().mkpath(forms.Root() + QStringLiteral("prog"));
        SetProgramFileName(forms.Root() + QStringLiteral("prog/varnodex"));
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        RegisterGridOperatorModule();
        InsertRequestDebugInfoEnabled() = false;
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values ('PATIENTS', 'PATIENTS_ID', '', 'T')"));
        // The keys and the values of a list pair up by position: KIND 1 is shown as Out and 2 as
        // In, STATUS A as Активен and C as Закрыт. The filter test relies on these pairs.
        const QList<std::tuple<QString, int, QString>> fields = {
            {QStringLiteral("PATIENTS_ID"), dtInteger, QString()},
            {QStringLiteral("NAME"), dtString, QString()},
            {QStringLiteral("KIND"), dtInteger, QStringLiteral("LookupKeys=1,2\r\nLookupValues=Out,In")},
            {QStringLiteral("STATUS"), dtString,
             QString::fromUtf8("LookupKeys=A,C\r\nLookupValues=Активен,Закрыт")},
            {QStringLiteral("ACTIVE"), dtBoolean, QString()},
            {QStringLiteral("CODE"), dtString, QString()}};
        int ord = 0;
        for (const auto &[name, type, custom] : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('PATIENTS', %1, %2, %3, 'F', 'T', 60, %4)")
                               .arg(SqlStr(name), QString::number(++ord), QString::number(type), SqlStr(custom)));
        access.ExecSQL("create table PATIENTS(PATIENTS_ID int not null primary key, NAME varchar(60), KIND int, "
                       "STATUS varchar(1), ACTIVE bit, CODE varchar(10))");
        // The rollback undoes the whole delete statement, so a locked row would also keep the
        // other rows deleted by the same statement. The text of raiserror is what the failure
        // messages are expected to contain.
        access.ExecSQL("create trigger PATIENTS_DEL on PATIENTS for delete as "
                       "if exists(select * from deleted where NAME like 'Locked%') "
                       "begin raiserror('The patient is in use', 16, 1) rollback transaction end");
        // Odd keys get KIND 2 and ACTIVE 1, even keys KIND 1 and ACTIVE 0, so five of the ten rows
        // are active. CODE stays null, which leaves the rows without a record code until a test
        // sets one.
        for (int i = 1; i <= 10; ++i)
            access.ExecSQL(QStringLiteral("insert into PATIENTS values (%1, 'Patient %1', %2, 'A', %3, null)")
                               .arg(i)
                               .arg(1 + i % 2)
                               .arg(i % 2));
        // CITIES: keyed by a text.
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND) "
                                      "values ('CITIES', 'CITIES_ID', '', 'T')"));
        int cityOrd = 0;
        for (const auto &[name, type] : {std::pair{"CITIES_ID", dtString}, std::pair{"NAME", dtString}})
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values ('CITIES', %1, %2, %3, 'F', 'T', 30, '')")
                               .arg(SqlStr(QLatin1String(name)), QString::number(++cityOrd), QString::number(type)));
        access.ExecSQL("create table CITIES(CITIES_ID varchar(10) not null primary key, NAME varchar(30))");
        access.ExecSQL("insert into CITIES values ('LUND', 'Lund')");
        // Stored as O'NEAL. The quote in the key is there for the filter built from marked keys.
        access.ExecSQL("insert into CITIES values ('O''NEAL', 'O''Neal')");
        access.ExecSQL("insert into CITIES values ('YSTAD', 'Ystad')");
        access.LoadMetadata();
        SetListMainForm(&main);
        // Shared with the factory, so that a test can set the answers and read the messages while
        // the list uses the same object.
        dialog = std::make_shared<test_support::RecordingDialog>();
        dialog->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
    }
    void TearDown() override
    {
        // The list goes first, while the dialog, the main form and the database connection its
        // request points to still exist.
        list.reset();
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        // The main form is a member of the fixture, so the global pointer to it must not outlive
        // the test.
        SetListMainForm(nullptr);
        InsertRequestDebugInfoEnabled() = true;
        SetProgramFileName(QString());
        KrnEnv().UserProfilePath.clear();
        StandinAccessTest::TearDown();
    }
    // Updates off: the request names no table for updates.
    void open(bool updates = true, const QString &table = QStringLiteral("PATIENTS"))
    {
        // Builds the data module the list form asks for: one request on the given table, and a
        // cache reading through it. The request and the cache are created with the module as their
        // owner, and the module with the form.
        auto factory = [this, updates, table](TDBListForm *owner) {
            auto *m = new TDBData(owner);
            auto *r = new TDBRequest(m);
            r->SetDBAccess(&access);
            TFromItem *from = r->From().Add();
            from->SetTableName(table);
            from->SetUpdates(updates);
            TSelectItem *all = r->Select().Add();
            all->SetText(QStringLiteral("*"));
            all->SetOrigin(table);
            // Ordering by the key makes positions predictable: the first row of the grid is
            // patient 1 and the second patient 2. Several tests count on that.
            r->Order().Add()->SetText(table + QStringLiteral("_ID"));
            auto *c = new TDBCache(m);
            c->setObjectName(table + QStringLiteral("Cache"));
            c->SetRequest(r);
            return m;
        };
        // A second call in the same test replaces the list. The new one is created before the old
        // one is destroyed, so for a moment both exist.
        list.reset(TDBListForm::CreateList(nullptr, factory, true, false, true, QStringLiteral("Patients"),
                                           QStringLiteral("Patients")));
        // The columns of the fields, then the marker column, as the
        // grid's stored settings would give them.
        ReloadGridColumns(list->Grid, list->Cache(), QString());
        ASSERT_TRUE(list->Grid->MarkerColumn());
    }
    void rename(int key, const QString &name)
    {
        // Writes straight to the table, past the cache. A list that is already open shows the new
        // name only after RefreshData.
        access.ExecSQL(QStringLiteral("update PATIENTS set NAME = %1 where PATIENTS_ID = %2").arg(SqlStr(name)).arg(key));
    }
    // Reads the keys through the cache, so a filter that is on would narrow the result. The walk
    // leaves the cache at its end; a test that needs a certain current row has to locate it again.
    QList<int> keysLeft()
    {
        QList<int> keys;
        TDBCache *c = list->Cache();
        for (c->First(); !c->Eof(); c->Next())
            keys << c->FieldByName(QStringLiteral("PATIENTS_ID"))->AsInteger();
        return keys;
    }
    // Asks the table itself, so comparing it with keysLeft tells whether the cache followed the
    // database.
    QList<int> keysInTable()
    {
        QList<int> keys;
        for (const QStringList &row : test_support::Rows(access, QStringLiteral("select PATIENTS_ID from PATIENTS order by 1")))
            keys << row.value(0).toInt();
        return keys;
    }
    // Adds to the marks already set. The grid keeps its keys as text, hence the conversion.
    void markKeys(const QList<int> &keys)
    {
        for (int k : keys)
            list->Grid->SetKeyMarked(QString::number(k), true);
    }
    void selectColumn(const QString &field)
    {
        TColumn *c = TCustomPowerDBGrid::FindGridColumnByFieldName(list->Grid, field);
        ASSERT_TRUE(c);
        // Makes the cell of this column in the first row the current one, whatever row was current
        // before.
        list->Grid->setCurrentIndex(list->Grid->model()->index(0, c->Index()));
    }

    test_support::FormsFolders forms;
    list_fixture::TQuietMainForm main;
    std::shared_ptr<test_support::RecordingDialog> dialog;
    std::unique_ptr<TDBListForm> list;
};

TEST_F(ListCommands, DeletingTheCurrentRowAsksTheRecordQuestion)
{
    open();
    ASSERT_TRUE(list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 4, 0));
    // The first round answers No and must leave all ten rows; the second answers Yes for the same
    // row.
    dialog->answer = [](int) { return MsgDlgBtnModalResult(mbNo); };
    list->tbDelete->trigger();
    EXPECT_EQ(keysInTable().size(), 10);
    dialog->answer = [](int) { return MsgDlgBtnModalResult(mbYes); };
    list->tbDelete->trigger();
    ASSERT_EQ(dialog->messages.size(), 2);
    EXPECT_EQ(dialog->messages[1], QStringLiteral("Etes-vous certain de vouloir supprimer l'enregistrement ?"));
    EXPECT_FALSE(keysInTable().contains(4));
    EXPECT_FALSE(keysLeft().contains(4));
    EXPECT_TRUE(list->Deleted);
    // The panel with the number of records follows the delete: ten rows less one.
    EXPECT_EQ(list->SB->PanelText(1), QStringLiteral("9"));

    // Two marked rows: one question with the count, no question per row.
    markKeys({6, 8});
    list->tbDelete->trigger();
    ASSERT_EQ(dialog->messages.size(), 3);
    EXPECT_EQ(dialog->messages[2], QString::fromUtf8("Удалить выборку из 2 записей ?"));
    EXPECT_EQ(keysInTable(), (QList<int>{1, 2, 3, 5, 7, 9, 10}));
    EXPECT_EQ(keysLeft(), keysInTable());
    EXPECT_TRUE(list->Grid->MarkedKeys().isEmpty());

    // Without a cache.
    list->SetCache(nullptr);
}

TEST_F(ListCommands, AFailingMarkedRowIsAnsweredRowByRow)
{
    struct Case {
        int answer; // 0 ignore, 1 ignore all, 2 abort
        int failuresShown;
        QList<int> left;
    };
    // Keys 2 to 5 are marked, and 3 and 4 are locked. Ignore shows both failures and still deletes
    // 2 and 5. Ignore all shows only the failure of 3, with the same rows left. Abort stops at 3,
    // so 5 stays, while 2 was deleted before and is not brought back.
    const QList<Case> cases = {{0, 2, {1, 3, 4, 6}}, {1, 1, {1, 3, 4, 6}}, {2, 1, {1, 3, 4, 5, 6}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        // Each round starts from the same six rows. Rows 2 and 5 may be gone or present after the
        // round before, so they are deleted first; inserting over a remaining row would break the
        // primary key.
        access.ExecSQL("delete from PATIENTS where PATIENTS_ID > 6");
        access.ExecSQL("delete from PATIENTS where PATIENTS_ID in (2, 5)");
        access.ExecSQL("insert into PATIENTS(PATIENTS_ID, NAME) values (2, 'Patient 2')");
        access.ExecSQL("insert into PATIENTS(PATIENTS_ID, NAME) values (5, 'Patient 5')");
        rename(3, QStringLiteral("Locked 3"));
        rename(4, QStringLiteral("Locked 4"));
        // Only row 4 gets a code. Its failure is then named by 'P4', while row 3, without one, is
        // named by its place among the marked keys, 2.
        access.ExecSQL("update PATIENTS set CODE = 'P4' where PATIENTS_ID = 4");
        open();
        dialog->messages.clear();
        dialog->requests.clear();
        // The first call is the question about the whole selection and gets Yes. The later ones
        // are the failure messages, where the answer is the index of the button pressed.
        dialog->answer = [&k](int call) { return call == 1 ? MsgDlgBtnModalResult(mbYes) : k.answer; };
        markKeys({2, 3, 4, 5});
        list->tbDelete->trigger();
        EXPECT_EQ(keysInTable(), k.left);
        // One question for the selection, then the failures shown.
        ASSERT_EQ(dialog->messages.size(), 1 + k.failuresShown);
        EXPECT_EQ(dialog->messages[0], QString::fromUtf8("Удалить выборку из 4 записей ?"));
        // The second key of the list, without a record code: its position.
        EXPECT_TRUE(dialog->messages[1].startsWith(
            QString::fromUtf8("Невозможно удалить запись 2.\nThe patient is in use")))
            << dialog->messages[1].toStdString();
        // The next by its record code.
        if (k.failuresShown == 2) {
            EXPECT_TRUE(dialog->messages[2].startsWith(QString::fromUtf8("Невозможно удалить запись 'P4'.\n")))
                << dialog->messages[2].toStdString();
        }
        // The order of the captions gives the answers their meaning: 0, 1 and 2 are the positions
        // in this list.
        EXPECT_EQ(dialog->requests[1].Captions,
                  (QStringList{QString::fromUtf8("&Игнорировать"), QString::fromUtf8("Игнорировать &все"),
                               QString::fromUtf8("&Прервать")}));
        // However the run ended, aborted or not, the flag is down again and the cache is open.
        EXPECT_FALSE(list->DeletingMany);
        EXPECT_TRUE(list->Cache()->Active());
        // The list is closed before the next round changes the table beneath it.
        list.reset();
    }
}

TEST_F(ListCommands, FilterConditionsBetweenShownAndStoredForms)
{
    open();
    // Taken from the conversion function, so the cases hold whatever words the program uses for
    // yes and no.
    const QString yes = BoolToYesNoText(true), no = BoolToYesNoText(false);
    struct Case {
        bool toStored;
        QString from, to;
    };
    // A value is looked up in the field's list without regard to case: "in" finds In and gives 2,
    // 'закрыт' finds Закрыт and gives 'C'. Text values keep their quotes, numbers have none, and
    // in a longer condition only the value with a list changes. NULL, an unknown field, a field
    // without a list and a value missing from the list are not converted.
    const QList<Case> cases = {
        {false, QStringLiteral("KIND = 2"), QStringLiteral("KIND = In")},
        {true, QStringLiteral("KIND = in"), QStringLiteral("KIND = 2")},
        {true, QStringLiteral("NAME = 'x' AND KIND = Out"), QStringLiteral("NAME = 'x' AND KIND = 1")},
        {true, QString::fromUtf8("STATUS = 'закрыт'"), QStringLiteral("STATUS = 'C'")},
        {false, QStringLiteral("STATUS = 'A'"), QString::fromUtf8("STATUS = 'Активен'")},
        {false, QStringLiteral("ACTIVE = True"), QStringLiteral("ACTIVE = ") + yes},
        {false, QStringLiteral("ACTIVE = False"), QStringLiteral("ACTIVE = ") + no},
        {true, QStringLiteral("ACTIVE = ") + yes, QStringLiteral("ACTIVE = True")},
        {true, QStringLiteral("ACTIVE = ") + no, QStringLiteral("ACTIVE = False")},
        // Left as they are.
        {true, QStringLiteral("KIND = NULL"), QString()},
        {true, QStringLiteral("OTHER = 1"), QString()},
        {true, QStringLiteral("NAME = 'Patient 1'"), QString()},
        {true, QStringLiteral("KIND = Unknown"), QString()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.from.toStdString());
        // The direction decides which argument is read and which is written; the written one
        // starts empty. Where nothing is converted it stays empty, which is why those cases expect
        // an empty text and not a copy of the condition.
        QString shown = k.toStored ? k.from : QString(), stored = k.toStored ? QString() : k.from;
        list->Grid->ConvertFilterValue(k.toStored, shown, stored);
        EXPECT_EQ(k.toStored ? stored : shown, k.to);
    }
    // The filter dialog's values of a field: the value list, Yes and No, the
    // distinct texts in first-seen order over the unfiltered rows.
    list->Cache()->SetFilter(QStringLiteral("PATIENTS_ID < 3"));
    list->Cache()->SetFiltered(true);
    QStringList values;
    list->Grid->GetDistinctValues(values, QStringLiteral("KIND"));
    EXPECT_EQ(values, (QStringList{QStringLiteral("Out"), QStringLiteral("In")}));
    list->Grid->GetDistinctValues(values, QStringLiteral("ACTIVE"));
    EXPECT_EQ(values, (QStringList{yes, no}));
    // Rows 1 and 2 now share a name, so ten rows give nine values. "Patient 2" comes first because
    // row 1 has it, and row 3 supplies the next new one.
    rename(1, QStringLiteral("Patient 2"));
    list->RefreshData();
    list->Grid->GetDistinctValues(values, QStringLiteral("NAME"));
    EXPECT_EQ(values.size(), 9);
    EXPECT_EQ(values.first(), QStringLiteral("Patient 2"));
    EXPECT_EQ(values.at(1), QStringLiteral("Patient 3"));
    // Collecting the names had to look past the filter; afterwards it is on again, with its two
    // rows.
    EXPECT_TRUE(list->Cache()->Filtered());
    EXPECT_EQ(list->Cache()->RecordCount(), 2);
}

TEST_F(ListCommands, CsvKeepsEveryValueWholeForPythonsReader)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the comma-separated file is not read back";
    // The three names cover a comma with quotes, quotes that are already doubled, and a quote as
    // the last character. The doubled ones must come back doubled, not collapsed into one.
    rename(1, QString::fromUtf8("Иванов, \"Ваня\""));
    rename(2, QStringLiteral("She said \"\"hi\"\""));
    rename(3, QStringLiteral("line,\"quoted\",end\""));
    open();
    TColumn *name = TCustomPowerDBGrid::FindGridColumnByFieldName(list->Grid, QStringLiteral("NAME"));
    ASSERT_TRUE(name);
    // The title row needs the same quoting as the data, so the caption gets a comma and quotes
    // too.
    name->Title()->SetCaption(QString::fromUtf8("Имя, \"полное\""));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("patients.csv"));
    int filter = 0;
    // Stands in for the user in the export dialog: it checks what is offered, fills in the file
    // and the filter, and accepts.
    ListExportDialogHook() = [&](TListExportDialog &d) {
        EXPECT_EQ(d.FileName, QStringLiteral("PATIENTS"));
        // No workbook export registered: comma-separated text only.
        EXPECT_EQ(d.Filters, QStringList{ListExportFilters().at(ListCsvFilter - 1)});
        d.FileName = file;
        // Counts within the filters offered. With only the comma-separated one on offer it is
        // number 1, though its number in the full list is 7, so the command has to translate the
        // choice back.
        d.FilterIndex = 1;
        filter = ListCsvFilter;
        return true;
    };
    // The hook refers to local variables of the test and must be removed before they go. It is
    // global, so a later test would otherwise call it.
    const auto reset = OnScopeExit([] { ListExportDialogHook() = nullptr; });
    list->ToolButton1->trigger();
    ASSERT_EQ(filter, 7);
    // The list remembers the file chosen for the comma-separated text.
    EXPECT_EQ(list->CsvFile, file);
    ASSERT_FALSE(dialog->messages.isEmpty());
    EXPECT_EQ(dialog->messages.last(), QString::fromUtf8("Экспорт успешно завершен."));

    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // One title line and ten rows. None of the values holds a line break, so the count is exact.
    EXPECT_EQ(bytes.count("\r\n"), 11);
    // A title without a comma or a quote stands bare; a plain value in quotes.
    EXPECT_TRUE(bytes.startsWith("PATIENTS_ID,"));
    EXPECT_TRUE(bytes.contains("\"Patient 4\""));

    QProcess py;
    // newline='' leaves the line ends to the csv module, and cp1251 is the encoding the file is
    // expected in. The JSON output is plain ASCII with escapes, so the encoding of Python's output
    // cannot disturb the Cyrillic names.
    py.start(python, {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], encoding='cp1251', newline='') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f))))\n"),
                      file});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 11);
    const QJsonArray titles = rows[0].toArray();
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles[0].toString(), QStringLiteral("PATIENTS_ID"));
    EXPECT_EQ(titles[1].toString(), QString::fromUtf8("Имя, \"полное\""));
    const QStringList expected = {QString::fromUtf8("Иванов, \"Ваня\""), QStringLiteral("She said \"\"hi\"\""),
                                  QStringLiteral("line,\"quoted\",end\""), QStringLiteral("Patient 4")};
    // Row 0 holds the titles, so patient i + 1 is in rows[i + 1].
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonArray row = rows[i + 1].toArray();
        // A comma that was not protected by quotes would split the value and make the row longer
        // than the titles.
        ASSERT_EQ(row.size(), titles.size());
        EXPECT_EQ(row[0].toString(), QString::number(i + 1));
        EXPECT_EQ(row[1].toString(), expected[i]);
    }
}

TEST_F(ListCommands, StoppingTheCsvExportKeepsTheRowsWritten)
{
    open();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stopped.csv"));
    // The user presses Stop while the third row is written.
    int rows = 0;
    // The export asks for the text of NAME once per row, which makes this handler a way to act in
    // the middle of it. On the third call it finds the progress window among the list's children
    // and sets the flag its Stop button stands for.
    list->Cache()->FieldByName(QStringLiteral("NAME"))->OnGetText = [&](TField *f, QString &Text, bool) {
        Text = f->AsString();
        if (++rows == 3)
            for (QWidget *w : list->findChildren<QWidget *>())
                if (auto *wait = dynamic_cast<TfRun *>(w))
                    wait->StopRequested = true;
    };
    // A stopped export still returns true: the file was made, and it keeps what was written.
    ASSERT_TRUE(list->ExportCsv(file));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The title line and three rows: the row in progress when the stop arrives is finished first.
    EXPECT_EQ(raw.readAll().count("\r\n"), 4);
    EXPECT_EQ(dialog->messages.last(), QString::fromUtf8("Экспорт прерван пользователем."));
    // The export walks through the cache, so it has to return to the row that was current before.
    EXPECT_EQ(list->Cache()->RecNo(), 1);
    // A file that cannot be made is an error; nothing else changes.
    EXPECT_THROW(list->ExportCsv(dir.filePath(QStringLiteral("no/such/folder/x.csv"))), Exception);
    // The exception must not leave the cache with its controls disabled, or the grid would stop
    // following the data.
    EXPECT_FALSE(list->Cache()->ControlsDisabled());
}

TEST_F(ListCommands, EachWorkbookFilterReachesTheExportWithItsFormat)
{
    struct Call {
        QString file;
        int format;
    };
    QList<Call> calls;
    bool stop = false;
    // Replaces the workbook export and only notes the call. Its result tells the list whether the
    // user interrupted the work.
    ExportGridToBookHook() = [&](TCustomPowerDBGrid *, TBaseGridOperator *, const QString &FileName, int Format) {
        calls << Call{FileName, Format};
        return stop;
    };
    const auto reset = OnScopeExit([] {
        ExportGridToBookHook() = nullptr;
        ListExportDialogHook() = nullptr;
    });
    open();
    EXPECT_TRUE(list->ToolButton1->isVisible());
    int index = 0;
    ListExportDialogHook() = [&](TListExportDialog &d) {
        // With a workbook export registered the dialog offers every filter, where the test above
        // saw just one.
        EXPECT_EQ(d.Filters, ListExportFilters());
        d.FileName = QStringLiteral("/tmp/out%1").arg(index);
        d.FilterIndex = index;
        return true;
    };
    // The format codes in the order of the filters: the first filter passes 2, the second 4, the
    // third 1. The order is not ascending, so the number of the filter cannot be passed on as it
    // is.
    const QList<int> codes = {2, 4, 1, 5, 9, 3};
    // The loop runs on the variable the dialog hook refers to, so each pass picks the next filter
    // and a file name of its own.
    for (index = 1; index <= 6; ++index)
        list->ToolButton1->trigger();
    ASSERT_EQ(calls.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(calls[i].format, codes[i]) << "filter " << i + 1;
        EXPECT_EQ(calls[i].file, QStringLiteral("/tmp/out%1").arg(i + 1));
    }
    EXPECT_EQ(dialog->messages.last(), QString::fromUtf8("Экспорт успешно завершен."));
    // A true result from the export must change the closing message from success to interruption.
    stop = true;
    index = 1;
    list->ToolButton1->trigger();
    EXPECT_EQ(dialog->messages.last(), QString::fromUtf8("Экспорт прерван пользователем."));
    // A cancelled dialog exports nothing.
    ListExportDialogHook() = [](TListExportDialog &) { return false; };
    list->ToolButton1->trigger();
    // Six formats and the interrupted run; the cancelled dialog adds none.
    EXPECT_EQ(calls.size(), 7);
}

TEST_F(ListCommands, PrintingTheMarkedRowsFiltersTheCacheForTheReport)
{
    struct Run {
        QString title, name, filter;
        bool filtered;
        int rows;
    };
    QList<Run> runs;
    open();
    // Takes a snapshot of the cache at the moment the report runs. The filter for the marked rows
    // exists only for that time, so reading it afterwards would be too late.
    ListGridReportHook() = [&](TCustomPowerDBGrid *, const QString &Title, const QString &Name) {
        TDBCache *c = list->Cache();
        runs << Run{Title, Name, c->Filter(), c->Filtered(), c->RecordCount()};
    };
    const auto reset = OnScopeExit([] { ListGridReportHook() = nullptr; });
    markKeys({3, 5});
    // Item 1 prints the marked rows and item 0 the list as it stands. Item 1 runs twice, with
    // marks and without, to show that no empty key list gets into the filter.
    list->ReportViewer->RunItem(1);
    list->Grid->ClearMarks();
    list->ReportViewer->RunItem(1);
    list->ReportViewer->RunItem(0);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].title, QString::fromUtf8("Список отобранных записей"));
    EXPECT_EQ(runs[0].filter, QStringLiteral("PATIENTS_ID in (3, 5)"));
    EXPECT_TRUE(runs[0].filtered);
    EXPECT_EQ(runs[0].rows, 2);
    // None marked: the grid as it is.
    EXPECT_EQ(runs[1].filter, QString());
    EXPECT_FALSE(runs[1].filtered);
    EXPECT_EQ(runs[1].rows, 10);
    EXPECT_EQ(runs[2].title, QStringLiteral("Imprimer"));
    // The temporary filter is gone once the reports are done, and all ten rows are back.
    EXPECT_EQ(list->Cache()->Filter(), QString());
    EXPECT_FALSE(list->Cache()->Filtered());
    EXPECT_EQ(list->Cache()->RecordCount(), 10);

    // Text keys are quoted in the filter, a quote inside doubled.
    runs.clear();
    // Opens a new list. The hook looks up the list at each call, so it reads the cache of this
    // one.
    open(true, QStringLiteral("CITIES"));
    // Marked by the plain key; the doubling of the quote is left to the building of the filter.
    list->Grid->SetKeyMarked(QStringLiteral("O'NEAL"), true);
    list->Grid->SetKeyMarked(QStringLiteral("YSTAD"), true);
    list->ReportViewer->RunItem(1);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].filter, QStringLiteral("CITIES_ID in ('O''NEAL', 'YSTAD')"));
    EXPECT_EQ(runs[0].rows, 2);
}

TEST_F(ListCommands, KeysOfTheGridAndCopyingACell)
{
    open();
    list->show();
    // Key events need a shown window with the focus in the grid, so the test waits for it before
    // sending any.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    list->Grid->setFocus();
    selectColumn(QStringLiteral("NAME"));
    // Ctrl+C copies the cell; Ctrl+A and Ctrl+U mark and unmark every row.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list->Grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Patient 1"));
    QTest::keyClick(list->Grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->Grid->GetMarkCount(), 10);
    QTest::keyClick(list->Grid, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(list->Grid->GetMarkCount(), 0);
    // Ctrl+R reloads.
    const qsizetype from = mark();
    QTest::keyClick(list->Grid, Qt::Key_R, Qt::ControlModifier);
    EXPECT_GE(selects(from).filter(QStringLiteral("PATIENTS")).size(), 1);
    // F2 switches the grid's filter, F8 clears it.
    list->Grid->SetExtraFilter(QStringLiteral("PATIENTS_ID < 4"));
    list->Cache()->SetFiltered(true);
    list->UpdateFilterState();
    EXPECT_EQ(list->Cache()->RecordCount(), 3);
    // F2 follows the Disable item, which an empty search panel disables.
    QTest::keyClick(list->Grid, Qt::Key_F2);
    EXPECT_TRUE(list->Cache()->Filtered());
    // The first F2 changed nothing, because the item was disabled. Enabled by hand, the same key
    // now switches the filter off.
    list->pmFilterOff->setEnabled(true);
    QTest::keyClick(list->Grid, Qt::Key_F2);
    EXPECT_FALSE(list->Cache()->Filtered());
    // Switched on again so that F8 has a working filter to clear: the condition goes and all ten
    // rows return.
    list->Cache()->SetFiltered(true);
    QTest::keyClick(list->Grid, Qt::Key_F8);
    EXPECT_TRUE(list->Grid->ExtraFilter().isEmpty());
    EXPECT_EQ(list->Cache()->RecordCount(), 10);
    // Without the Delete command the grid deletes nothing of its own.
    list->tbDelete->setEnabled(false);
    QTest::keyClick(list->Grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(keysInTable().size(), 10);
    EXPECT_TRUE(dialog->messages.isEmpty());
    // The letters F, P and R without Ctrl reach the grid: its search.
    QTest::keyClick(list->Grid, Qt::Key_F);
    ASSERT_TRUE(list->Grid->IncrementalSearchPopup());
    list->Grid->IncrementalSearchPopup()->close();
}

TEST_F(ListCommands, TextsOfTheMenusAndTheGridMenusState)
{
    open();
    // The part behind the tab is the shortcut that a menu shows at its right edge.
    EXPECT_EQ(list->mgView->text(), QStringLiteral("Voir\tF3"));
    EXPECT_EQ(list->tbView->toolTip(), QStringLiteral("Voir l'enregistrement (F3)"));
    EXPECT_EQ(list->tbNew->toolTip(), QStringLiteral("Ajouter le nouvel enregistrement (Ins)"));
    EXPECT_EQ(list->tbEdit->toolTip(), QStringLiteral("Modifier l'enregistrement (F4)"));
    EXPECT_EQ(list->tbPrint->toolTip(), QStringLiteral("Imprimer (Ctrl+P)"));
    EXPECT_EQ(list->pmFilterDel->text(), QStringLiteral("Effacer le filtre"));
    EXPECT_EQ(list->mgSelAll->text(), QString::fromUtf8("Sélectionner tout\tCtrl+A"));
    EXPECT_EQ(list->ReportViewer->Items.value(0).DisplayName, QString::fromUtf8("Список"));
    list->ReportViewer->BuildMenu();
    // Brings the menu up to date as opening it would: it enables the items by the marks and copies
    // the viewer's entries into the Print submenu. The test calls it again after each change,
    // since the items do not follow by themselves.
    list->GridMenuPopup();
    EXPECT_TRUE(list->mgSelAll->isEnabled());
    EXPECT_FALSE(list->mgUnselAll->isEnabled());
    EXPECT_EQ(list->mgDelete->isEnabled(), list->tbDelete->isEnabled());
    ASSERT_TRUE(list->mgPrint->menu());
    const QList<QAction *> print = list->mgPrint->menu()->actions();
    ASSERT_EQ(print.size(), 2);
    EXPECT_EQ(print[1]->text(), QString::fromUtf8("Список отобранных записей"));
    EXPECT_TRUE(print[0]->isVisible());
    // A third entry, or a viewer that asks in a dialog: the first entry is
    // left to the print button.
    list->ReportViewer->ReportAction = 2;
    list->GridMenuPopup();
    EXPECT_FALSE(list->mgPrint->menu()->actions().value(0)->isVisible());
    // Back to 0, so that the third entry alone is the reason for hiding the first one below.
    list->ReportViewer->ReportAction = 0;
    list->ReportViewer->InsertItem(2, QStringLiteral("Visits"), QStringLiteral("Visits"));
    list->ReportViewer->BuildMenu();
    list->GridMenuPopup();
    // Fetched anew, because the popup has filled the submenu again and the earlier list no longer
    // describes it.
    const QList<QAction *> three = list->mgPrint->menu()->actions();
    ASSERT_EQ(three.size(), 3);
    EXPECT_FALSE(three[0]->isVisible());
    EXPECT_TRUE(three[2]->isVisible());
    // Choosing a copied entry runs the viewer's item.
    int ran = -1;
    // The handler receives the viewer's own index. The hidden first entry still counts, so the
    // third one gives 2.
    list->ReportViewer->OnRun = [&](TReportViewer *, int Index, bool &) { ran = Index; };
    three[2]->trigger();
    EXPECT_EQ(ran, 2);
    // One mark is enough to enable unmarking.
    markKeys({2});
    list->GridMenuPopup();
    EXPECT_TRUE(list->mgUnselAll->isEnabled());
    list->OptionsMenuPopup();
    EXPECT_TRUE(list->miKrnInfo->isVisible());
}

TEST_F(ListCommands, OpeningARecordAsksForTheKeyOfItsMode)
{
    RegisterFormClass<TListTestEditor>();
    // The hooks are global; a copy is kept so that the whole set can be put back at the end.
    const TDBDataEditorHooks savedData = DBDataEditorHooks();
    DBDataEditorHooks().IsEditorRegistered = [](const QString &) { return true; };
    DBDataEditorHooks().EditorClassFor = [](const QString &) -> TOrvClass { return nullptr; };
    QList<int> ids;
    RecordEditorMainHooks().GetEditorClassFor = [](const QString &, QObject *) -> TOrvClass {
        return TListTestEditor::ClassInfo();
    };
    // The view right is refused: the opening fails after the key is known.
    RecordEditorMainHooks().CanOpenRecord = [&](const QString &table, int operation, int id, QObject *) {
        EXPECT_EQ(table, QStringLiteral("PATIENTS"));
        if (operation == 0)
            ids << id;
        return false;
    };
    auto events = std::make_shared<RecordingEvents>();
    TOrvAppComponentFactory::Instance().SetAppEvent(events);
    const auto reset = OnScopeExit([savedData] {
        DBDataEditorHooks() = savedData;
        RecordEditorMainHooks().GetEditorClassFor = nullptr;
        RecordEditorMainHooks().CanOpenRecord = nullptr;
        TOrvAppComponentFactory::Instance().SetAppEvent(nullptr);
    });
    open();
    list->UpdateControls();
    ASSERT_TRUE(list->Cache()->Locate(QStringLiteral("PATIENTS_ID"), 4, 0));
    list->tbView->trigger();
    list->tbEdit->trigger();
    list->tbNew->trigger();
    // Viewing prefers this key to the current row when it is not 0, so the next call asks for 7
    // though the cache stands on 4.
    list->ViewKey = 7;
    list->mgView->trigger();
    // F4 in the window runs Edit.
    int key = Qt::Key_F4;
    // The key is passed by reference and comes back as 0, which marks it as handled. Edit ignores
    // ViewKey and opens the current row, 4.
    list->KeyDown(list->Grid, key, Qt::NoModifier);
    EXPECT_EQ(key, 0);
    // A double click on a row views it.
    list->ViewKey = 0;
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    TColumn *name = TCustomPowerDBGrid::FindGridColumnByFieldName(list->Grid, QStringLiteral("NAME"));
    ASSERT_TRUE(name);
    // Row 1 of the model is the second row, patient 2. The cell has a place on the screen only
    // because the window has been shown.
    const QRect cell = list->Grid->visualRect(list->Grid->model()->index(1, name->Index()));
    QTest::mouseClick(list->Grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->Grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The sign carries the mode: a negative key views, a positive one edits, and 0 adds. In order:
    // View on row 4, Edit on row 4, New, View with ViewKey 7, F4 on row 4, and the double click on
    // patient 2.
    EXPECT_EQ(ids, (QList<int>{-4, 4, 0, -7, 4, -2}));
    // One message for each of the six refused openings.
    ASSERT_EQ(events->errors.size(), 6);
    EXPECT_EQ(events->errors[0], QString::fromUtf8("Невозможно открыть запись. Доступ закрыт."));
    // A failed opening gives the list back to the user.
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(list->Grid->isEnabled());
    EXPECT_TRUE(list->OpenEditors.isEmpty());
}

TEST_F(ListCommands, ArchivedRowsAreShownOrLeftOut)
{
    // The condition that leaves the archived rows out. It keeps the rows with ACTIVE 1, the five
    // odd keys.
    TDBRequest::ArchiveFilterHook() = [](TDBRequest *) { return QStringLiteral("ACTIVE = 1"); };
    const auto reset = OnScopeExit([] { TDBRequest::ArchiveFilterHook() = nullptr; });
    open();
    // The list's settings show the archived rows.
    list->Cache()->Request()->ShowArchive = true;
    list->GridMenuPopup();
    EXPECT_TRUE(list->mgShowArchiveRecs->isVisible());
    EXPECT_TRUE(list->mgShowArchiveRecs->isChecked());
    // Turns the archived rows off: the cache reloads with five rows and the panel shows the same
    // number. The second trigger below brings back all ten.
    list->mgShowArchiveRecs->trigger();
    EXPECT_EQ(list->Cache()->RecordCount(), 5);
    EXPECT_EQ(list->SB->PanelText(5), QStringLiteral("5"));
    list->GridMenuPopup();
    EXPECT_FALSE(list->mgShowArchiveRecs->isChecked());
    list->mgShowArchiveRecs->trigger();
    EXPECT_EQ(list->Cache()->RecordCount(), 10);
    // A list without the archive menu, or without a table for updates.
    list->ArchiveMenu = false;
    list->GridMenuPopup();
    EXPECT_FALSE(list->mgShowArchiveRecs->isVisible());
    // A new list, so the ArchiveMenu switched off above does not carry over. Here the item is
    // hidden because the request has no table for updates.
    open(false);
    list->GridMenuPopup();
    EXPECT_FALSE(list->mgShowArchiveRecs->isVisible());
}

} // namespace test_listcommands_cpp
