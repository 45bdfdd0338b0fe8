// The record history window over stand-in tables: the creator and modifier
// of a record and its trace rows, user names from MEDECINS (an unknown user
// shown as the bare id), a table without the kernel columns, an unknown
// table, and the calls that open nothing.
#include "orv_lib/proto/ui/lists/tablelog.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/controls/multilang.h"

#include "tests/support/kernel_db.h"
#include "tests/support/recording_dialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_tablelog_cpp {

class TableLog : public kernel_db::StandinAccessTest
{
protected:
    TableLog() : StandinAccessTest(QStringLiteral("tablelog")) {}
    void SetUp() override
    {
        StandinAccessTest::SetUp();
        // The flag is not part of the fixture, so it outlives the test; TearDown sets it back to
        // true.
        InsertRequestDebugInfoEnabled() = false;
        // Every dialog is recorded and answered with its first button.
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        // The lambda holds a raw pointer: a shared_ptr kept inside the object it points to would
        // never let it go. It reads the last recorded request, so the request must be stored
        // before the answer is asked for. Requests of other kinds than buttons get 0.
        dialogs->answer = [d = dialogs.get()](int) {
            const TAppDialogRequest &r = d->requests.back();
            return r.Kind == TAppDialogRequest::dkButtons ? MsgDlgBtnToModalResult(r.Buttons, 0) : 0;
        };
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        // CLIENTS is described with the trace flag T and the KRN columns, PLAIN with F and none of
        // them. The tests tell the two cases apart by this difference.
        meta("CLIENTS", "CLIENTS_ID", "T", "Label=Клиенты",
             {"CLIENTS_ID", "NAME", "KRN_CREATE_DATE", "KRN_CREATE_USER_ID", "KRN_MODIFY_DATE", "KRN_MODIFY_USER_ID",
              "KRN_GUID"});
        meta("PLAIN", "PLAIN_ID", "F", "", {"PLAIN_ID", "NAME"});
        access.ExecSQL("create table CLIENTS(CLIENTS_ID int not null primary key, NAME varchar(30), "
                       "KRN_CREATE_DATE datetime, KRN_CREATE_USER_ID int, KRN_MODIFY_DATE datetime, "
                       "KRN_MODIFY_USER_ID int, KRN_GUID varchar(36))");
        access.ExecSQL("create table PLAIN(PLAIN_ID int not null primary key, NAME varchar(30))");
        access.ExecSQL("create table MEDECINS(MEDECINS_ID int not null primary key, NOM varchar(30), "
                       "PRENOM varchar(30))");
        // The key is an identity column, which is why the inserts below name their columns and
        // leave it out.
        access.ExecSQL("create table KRN_SYS_TRACE(KRN_SYS_TRACE_ID int identity not null primary key, "
                       "TABLE_NAME varchar(30), REC_ID int, DATE_CHANGE datetime, USER_ID int, "
                       "HOST_NAME varchar(30), EXTERNAL_USER_ID int)");
        access.ExecSQL("insert into MEDECINS values (7, 'Ivanov', 'Petr')");
        // Created by user 7, changed last by user 99 (no entry in MEDECINS).
        access.ExecSQL("insert into CLIENTS values (5, 'Client 5', '2026-03-01 10:00', 7, '2026-04-02 11:30', 99, "
                       "'g')");
        access.ExecSQL("insert into PLAIN values (5, 'Plain 5')");
        access.ExecSQL("insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, DATE_CHANGE, USER_ID, HOST_NAME, "
                       "EXTERNAL_USER_ID) values ('CLIENTS', 5, '2026-03-01 10:00', 7, 'PC-1', 1007)");
        access.ExecSQL("insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, DATE_CHANGE, USER_ID, HOST_NAME, "
                       "EXTERNAL_USER_ID) values ('CLIENTS', 5, '2026-04-02 11:30', 99, 'PC-2', null)");
        // A row of record 6 with the latest date of the three. If the history of record 5 were not
        // limited by REC_ID, this row would turn up in it and break the comparison.
        access.ExecSQL("insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, DATE_CHANGE, USER_ID, HOST_NAME, "
                       "EXTERNAL_USER_ID) values ('CLIENTS', 6, '2026-04-03 09:00', 7, 'PC-1', null)");
        // Comes after the meta() calls, since the descriptions have to be in METATABLE and
        // METAFIELD before they are loaded.
        access.LoadMetadata();
    }
    void TearDown() override
    {
        // The factory is a single shared instance, so the recording dialog is taken out here and
        // does not stay for the tests that follow.
        TOrvAppComponentFactory::Instance().Reset();
        InsertRequestDebugInfoEnabled() = true;
        StandinAccessTest::TearDown();
    }
    // Writes one METAFIELD row for each field and one METATABLE row. The type comes from the end
    // of the name: KRN_CREATE_DATE is a date, KRN_CREATE_USER_ID an integer, and KRN_GUID a
    // string, because it ends in UID without the underscore.
    void meta(const char *name, const char *key, const char *trace, const char *custom,
              std::initializer_list<const char *> fields)
    {
        // Raised before use, so the fields are numbered from 1 in the order of the list.
        int ord = 0;
        for (const char *f : fields)
            access.ExecSQL(QStringLiteral("insert into METAFIELD(TABLE_NAME, FIELD_NAME, ORD, DATATYPE, REQUIRED, "
                                          "VISIBLE, FSIZE, CUSTOM) values (%1, %2, %3, %4, 'F', 'T', 30, '')")
                               .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(f)), QString::number(++ord),
                                    QString::number(QByteArray(f).endsWith("_DATE") ? dtDateTime
                                                    : QByteArray(f).endsWith("_ID") ? dtInteger
                                                                                    : dtString)));
        // arg() with several strings fills all places in one pass, so a percent sign inside a
        // value is not taken for a place. The custom text is read as UTF-8 because the label is
        // Cyrillic.
        access.ExecSQL(QStringLiteral("insert into METATABLE(TABLE_NAME, KEY_FIELDS, CUSTOM, OBJECT_KIND, TRACE_LOG) "
                                      "values (%1, %2, %3, 'T', %4)")
                           .arg(SqlStr(QLatin1String(name)), SqlStr(QLatin1String(key)),
                                SqlStr(QString::fromUtf8(custom)), SqlStr(QLatin1String(trace))));
    }
    std::unique_ptr<TfKrnTableLog> window()
    {
        auto w = std::make_unique<TfKrnTableLog>();
        w->DBAccess1 = &access;
        return w;
    }
    // The rows of the history as the grid shows them.
    QStringList history(TfKrnTableLog *w)
    {
        QStringList rows;
        // This is the window's own cache, not a copy: the loop moves its current record and leaves
        // it at the end.
        TDBCache *c = w->CSysTrace;
        for (c->First(); !c->Eof(); c->Next())
            rows << c->FieldByName(QStringLiteral("HOST_NAME"))->AsString() + QLatin1Char('|') +
                        c->FieldByName(QStringLiteral("USERfull"))->DisplayText() + QLatin1Char('|') +
                        c->FieldByName(QStringLiteral("EXTERNAL_USER_ID"))->AsString();
        return rows;
    }

    std::shared_ptr<test_support::RecordingDialog> dialogs;
};

TEST_F(TableLog, ShowsTheCreatorTheModifierAndTheHistoryOfOneRecord)
{
    auto w = window();
    // Marked before Load, so that selects(from) returns only what the loading itself sent.
    const qsizetype from = mark();
    // The name is given in lower case on purpose; the window is expected to show it as CLIENTS.
    w->Load(5, QStringLiteral("clients"));
    EXPECT_EQ(w->edTblName->text(), QStringLiteral("CLIENTS"));
    EXPECT_EQ(w->edID->text(), QStringLiteral("5"));
    EXPECT_TRUE(w->chbTraceLog->isChecked());
    EXPECT_FALSE(w->chbTraceLog->isEnabled());
    EXPECT_TRUE(w->lblCurrentRec->isEnabled());
    EXPECT_TRUE(w->edExtName->Value().contains(QStringLiteral("Клиенты")));
    // The window is never shown, so isVisible() would be false for any child. isVisibleTo() tells
    // whether the panel would appear together with the window.
    EXPECT_TRUE(w->pSelectRec->isVisibleTo(w.get()));
    EXPECT_FALSE(w->Edkrn1->text().isEmpty());
    EXPECT_EQ(w->Edkrn2->text(), QStringLiteral("7 (Ivanov Petr)"));
    EXPECT_FALSE(w->Edkrn3->text().isEmpty());
    EXPECT_EQ(w->Edkrn4->text(), QStringLiteral("99"));
    // Newest first; only this record's rows.
    EXPECT_EQ(history(w.get()),
              (QStringList{QStringLiteral("PC-2|99|"), QStringLiteral("PC-1|7 (Ivanov Petr)|1007")}));
    const QStringList trace = selects(from).filter(QStringLiteral("KRN_SYS_TRACE"));
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_TRUE(trace.last().contains(QStringLiteral("NOLOCK")));
    EXPECT_TRUE(trace.last().contains(QStringLiteral("TABLE_NAME = 'CLIENTS' and REC_ID = 5")));
    EXPECT_TRUE(dialogs->messages.isEmpty());

    // The refresh button reads a new trace row.
    access.ExecSQL("insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, DATE_CHANGE, USER_ID, HOST_NAME, "
                   "EXTERNAL_USER_ID) values ('CLIENTS', 5, '2026-05-01 08:00', 7, 'PC-3', null)");
    // The new row has the latest date, so it must come first after the refresh.
    QTest::mouseClick(w->bRefr, Qt::LeftButton);
    EXPECT_EQ(history(w.get()).value(0), QStringLiteral("PC-3|7 (Ivanov Petr)|"));
}

TEST_F(TableLog, ATableWithoutKernelColumnsStillShowsItsHistory)
{
    access.ExecSQL("insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, DATE_CHANGE, USER_ID, HOST_NAME, "
                   "EXTERNAL_USER_ID) values ('PLAIN', 5, '2026-03-01 10:00', 7, 'PC-9', null)");
    auto w = window();
    // The missing columns are reported in one message and do not stop the loading: the trace rows
    // are still read, although the trace flag of PLAIN is F.
    w->Load(5, QStringLiteral("PLAIN"));
    EXPECT_FALSE(w->chbTraceLog->isChecked());
    EXPECT_FALSE(w->lblCurrentRec->isEnabled());
    EXPECT_FALSE(w->CSelectRec->Active());
    EXPECT_FALSE(w->pSelectRec->isVisibleTo(w.get()));
    // An ASSERT, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].startsWith(QStringLiteral("KRN fields: ")));
    EXPECT_EQ(history(w.get()), QStringList{QStringLiteral("PC-9|7 (Ivanov Petr)|")});
}

TEST_F(TableLog, AnUnknownTableOrNoKeyOpensNothing)
{
    auto w = window();
    try {
        w->Load(5, QStringLiteral("NOWHERE"));
        // Without this a Load that does not throw would pass unnoticed.
        FAIL() << "loaded";
    } catch (const EDBKernelError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("NOWHERE: table not found "));
    }
    // A key of 0 fills the table part and reads nothing.
    const qsizetype from = mark();
    // The same window is used again after the failed Load.
    w->Load(0, QStringLiteral("CLIENTS"));
    EXPECT_EQ(w->edTblName->text(), QStringLiteral("CLIENTS"));
    EXPECT_FALSE(w->CSelectRec->Active());
    EXPECT_FALSE(w->CSysTrace->Active());
    EXPECT_TRUE(selects(from).filter(QStringLiteral("CLIENTS")).isEmpty());
    // Nothing opens for a key of 0 or an empty table name.
    TfKrnTableLog::ShowTableLog(0, QStringLiteral("CLIENTS"));
    TfKrnTableLog::ShowTableLog(5, QString());
    // The test's own window has no parent and is in this list too. For it the cast must give w,
    // for every other widget null, so a second history window would fail here.
    for (QWidget *t : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfKrnTableLog *>(t), w.get() == t ? w.get() : nullptr);
}

TEST_F(TableLog, UserTextAndNameExpression)
{
    // A name of blanks only counts as no name, so the id stands without brackets.
    EXPECT_EQ(TfKrnTableLog::UserText(QStringLiteral("3"), QStringLiteral("  ")), QStringLiteral("3"));
    EXPECT_EQ(TfKrnTableLog::UserText(QStringLiteral("3"), QStringLiteral("A B")), QStringLiteral("3 (A B)"));
    // The argument goes into the subquery as it is, as a column and not as a quoted value. For
    // user 7 the subquery gives "Ivanov Petr"; for 99 it finds no row and gives null.
    EXPECT_EQ(TfKrnTableLog::UserNameExpr(QStringLiteral("TRC.USER_ID")),
              QStringLiteral("(select NOM + ' ' + PRENOM FROM MEDECINS WHERE MEDECINS_ID = TRC.USER_ID)"));
}

} // namespace test_tablelog_cpp
