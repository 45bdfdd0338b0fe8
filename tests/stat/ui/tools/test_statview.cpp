// The view dialog on the stand-in: the checks of a view's name, creating,
// replacing, renaming and dropping a view with its metadata, and the
// structure check of a replacing statement.
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/stat/ui/tools/statview.h"

#include "tests/stat/ui/tools/tools_fixture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace test_statview_cpp {

// Prepares a compiled request over VISITS and PATIENTS with the columns VISITS_ID, REMARK and NOM,
// and counts how often the dialog saves the report or reloads its definition. The tests type a
// name and title, run the dialog and then look in the database for what it did.
class ViewDialog : public test_stat_tools::ToolsDb
{
protected:
    void SetUp() override
    {
        ToolsDb::SetUp();
        r = request("VR");
        metafixture::AddFrom(r, "VISITS", "V")->SetUpdates(true);
        // Joined to V, so the request gives visits with the NOM of their patient.
        metafixture::AddFrom(r, "PATIENTS", "P", "V");
        metafixture::AddColumn(r, "VISITS_ID", "V");
        metafixture::AddColumn(r, "REMARK", "V");
        metafixture::AddColumn(r, "NOM", "P");
        // CompiledSQL() is read on the next line and has to be built first.
        r->Compile();
        sql = r->CompiledSQL().Text();
    }
    // The dialog over the request of a report without a view; execute
    // runs "Выполнить" with the name and title typed.
    std::unique_ptr<TfStatView> dialog()
    {
        auto d = std::make_unique<TfStatView>();
        TStatViewTarget target;
        target.Access = &access;
        target.Request = r;
        // Answers true, as a report that was saved, and counts the call. The count shows whether
        // the dialog got past its checks.
        target.SaveReport = [this] {
            ++saves;
            return true;
        };
        target.ReloadDefinition = [this] { ++reloads; };
        TStatViewDefinition view;
        view.Title = QStringLiteral("Visits");
        view.SQL = sql;
        d->Bind(target, view);
        return d;
    }
    // Returns whether the dialog was accepted. A new QDialog has the result 0, so a refusal that
    // leaves the result alone reads as false.
    bool execute(TfStatView &d, const QString &name, const QString &title = QStringLiteral("Visits"))
    {
        d.fName->setText(name);
        d.fTitle->setText(title);
        d.ExecuteClick();
        return d.result() == QDialog::Accepted;
    }
    // Looks in sysobjects, which lists objects of different kinds, so it tells that the name is
    // taken but not that it is a view. SqlStr makes the name a quoted literal.
    bool objectExists(const QString &name)
    {
        return value(QStringLiteral("select count(*) from sysobjects where name = %1").arg(SqlStr(name))) ==
               QLatin1String("1");
    }

    TDBRequest *r = nullptr;
    QString sql;
    int saves = 0, reloads = 0;
};

TEST_F(ViewDialog, NameChecksRefuseBeforeAnythingIsSavedOrCreated)
{
    // Marks KRN_SYS as a system object in the metadata only; no such table is created here, so the
    // refusal rests on the METATABLE row.
    access.ExecSQL("insert into METATABLE(TABLE_NAME, KEY_FIELDS, SYSTEM, OBJECT_KIND) values ('KRN_SYS', 'ID', 'T', "
                   "'T')");
    // Made directly in the database, past the dialog, so the check has to find the view there.
    access.ExecSQL("create view OTHER_VIEW as select VISITS_ID from VISITS");
    struct TCase {
        const char *name, *title;
        // The message shown, its start; answered No when a question.
        const char *message;
        bool admin = true;
    } cases[] = {
        {"", "Visits", "Заполните пожалуйста имя и название представления."},
        {"VISIT_VIEW", "  ", "Заполните пожалуйста имя и название представления."},
        {"KRN_SYS", "Visits", "Имя 'KRN_SYS' используется системным объектом."},
        {"OTHER_VIEW", "Visits", "Представление 'OTHER_VIEW' уже существует. Вы уверены что хотите заменить его ?"},
        {"VISITS", "Visits", "Имя 'VISITS' уже носит таблица или другой объект базы данных, не представление."},
        {"V; drop table VISITS", "Visits", "Имя 'V; drop table VISITS' не подходит для представления"},
        {"select", "Visits", "Имя 'select' не подходит для представления"},
        {"VISIT_VIEW", "Visits", "Unsufficient rights for operation: only system administrator can create "
                                 "or drop a database view.",
         false},
    };
    // The clerk's case must stay last: ConnectAsClerk changes the shared connection and the loop
    // does not change it back.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.message);
        if (!c.admin)
            kernel_db::ConnectAsClerk(access);
        dialogs->messages.clear();
        // Only OTHER_VIEW leads to a question; No then counts as a refusal, like the plain
        // messages of the other cases.
        dialogs->yes = false;
        auto d = dialog();
        EXPECT_FALSE(execute(*d, QString::fromUtf8(c.name), QString::fromUtf8(c.title)));
        // One message a case: the first check that fails ends the run and the later ones do not
        // speak up.
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_TRUE(dialogs->messages[0].contains(QString::fromUtf8(c.message))) << dialogs->messages[0].toStdString();
        // The counter is not reset between cases, so 0 covers all the attempts up to this one.
        EXPECT_EQ(saves, 0);
    }
    // Nothing was made or lost.
    EXPECT_FALSE(objectExists(QStringLiteral("VISIT_VIEW")));
    EXPECT_TRUE(objectExists(QStringLiteral("OTHER_VIEW")));
    // The three visits are still there: the name with "drop table" in it was refused as text and
    // did not reach the database as a statement.
    EXPECT_EQ(value("select count(*) from VISITS"), QStringLiteral("3"));
}

TEST_F(ViewDialog, CreateReplaceRenameAndDropAViewWithItsMetadata)
{
    // Created: saved first, the view and its description made, the
    // definition reloaded, the title in the message.
    auto d = dialog();
    ASSERT_TRUE(execute(*d, QStringLiteral(" VISIT_VIEW "), QStringLiteral("Visits with names")));
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Представление 'Visits with names' создано.")});
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(reloads, 1);
    // The name was typed with spaces around it and is trimmed before it is used and handed back.
    EXPECT_EQ(d->Result().Name, QStringLiteral("VISIT_VIEW"));
    // The view has a NOM column and gives patient P1's two visits, so it was made from the joined
    // request.
    EXPECT_EQ(value("select count(*) from VISIT_VIEW where NOM = 'P1'"), QStringLiteral("2"));
    // Found through the same access object without any reload by the test, so the dialog refreshes
    // the metadata the connection holds.
    const TTableProps *t = access.FindTableProps(QStringLiteral("VISIT_VIEW"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsView);
    EXPECT_EQ(t->GetLabel(), QStringLiteral("Visits with names"));

    // An existing view of another name is replaced after Yes.
    dialogs->messages.clear();
    dialogs->yes = true;
    // This view has only PATIENTS_ID. The query on NOM further down can succeed only if the
    // definition was really replaced.
    access.ExecSQL("create view OTHER_VIEW as select PATIENTS_ID from PATIENTS");
    d = dialog();
    ASSERT_TRUE(execute(*d, QStringLiteral("OTHER_VIEW")));
    // first() is the question; the message about the created view comes after it.
    EXPECT_EQ(dialogs->messages.first(),
              QStringLiteral("Представление 'OTHER_VIEW' уже существует. Вы уверены что хотите заменить его ?"));
    EXPECT_EQ(value("select count(*) from OTHER_VIEW where NOM = 'P1'"), QStringLiteral("2"));
}

TEST_F(ViewDialog, TheReportsOwnViewIsReplacedWithoutAskingRenamedAndDropped)
{
    TfStatQuery holder;
    holder.SetDBAccess(&access);
    // Opens the dialog as for a report whose current view is the given name, empty for none. The
    // name goes both into the holder and the definition. Neither SaveReport nor ReloadDefinition
    // is set, so the dialog has to work without them.
    const auto open = [&](const QString &current) {
        auto d = std::make_unique<TfStatView>();
        TStatViewTarget target;
        target.Access = &access;
        target.Request = r;
        holder.ViewName = current;
        TStatViewDefinition view;
        view.Holder = &holder;
        view.Name = current;
        view.Title = QStringLiteral("Visits");
        view.SQL = sql;
        d->Bind(target, view);
        return d;
    };
    auto d = open(QString());
    ASSERT_TRUE(execute(*d, QStringLiteral("VISIT_VIEW")));
    // The dialog is not shown in this test, so isVisible() would be false in any case;
    // isVisibleTo() tells whether the box would appear with it.
    EXPECT_FALSE(d->cbDrop->isVisibleTo(d.get()));

    // The same name again: no question, the view replaced.
    dialogs->messages.clear();
    d = open(QStringLiteral("VISIT_VIEW"));
    EXPECT_TRUE(d->cbDrop->isVisibleTo(d.get()));
    // Typed in lower case and still taken as the report's own view: no question is asked, and the
    // metadata is found under VISIT_VIEW.
    ASSERT_TRUE(execute(*d, QStringLiteral("visit_view"), QStringLiteral("Again")));
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Представление 'Again' создано.")});
    EXPECT_EQ(access.FindTableProps(QStringLiteral("VISIT_VIEW"))->GetLabel(), QStringLiteral("Again"));

    // Renamed: the new view made, the old one dropped with its metadata.
    d = open(QStringLiteral("VISIT_VIEW"));
    ASSERT_TRUE(execute(*d, QStringLiteral("VISIT_VIEW_2")));
    // A rename is a new view plus the removal of the old one, so both names are checked, and the
    // old one in the database, in the loaded metadata and in METATABLE.
    EXPECT_TRUE(objectExists(QStringLiteral("VISIT_VIEW_2")));
    EXPECT_FALSE(objectExists(QStringLiteral("VISIT_VIEW")));
    EXPECT_EQ(access.FindTableProps(QStringLiteral("VISIT_VIEW")), nullptr);
    EXPECT_EQ(value("select count(*) from METATABLE where TABLE_NAME = 'VISIT_VIEW'"), QStringLiteral("0"));

    // Dropped: No keeps the dialog open and the view; Yes drops it and the
    // report keeps no view.
    d = open(QStringLiteral("VISIT_VIEW_2"));
    d->cbDrop->setChecked(true);
    dialogs->messages.clear();
    dialogs->yes = false;
    // The name is unchanged, so the drop comes from the checked box alone.
    EXPECT_FALSE(execute(*d, QStringLiteral("VISIT_VIEW_2")));
    EXPECT_EQ(dialogs->messages,
              QStringList{QStringLiteral("Вы уверены что хотите удалить представление VISIT_VIEW_2 ?")});
    EXPECT_TRUE(objectExists(QStringLiteral("VISIT_VIEW_2")));
    dialogs->yes = true;
    // Runs on the same dialog, which the No left open with the box still checked.
    ASSERT_TRUE(execute(*d, QStringLiteral("VISIT_VIEW_2"), QStringLiteral("Gone")));
    EXPECT_EQ(dialogs->messages.last(), QStringLiteral("Представление 'Gone' удалено."));
    EXPECT_FALSE(objectExists(QStringLiteral("VISIT_VIEW_2")));
    EXPECT_EQ(access.FindTableProps(QStringLiteral("VISIT_VIEW_2")), nullptr);
    // An empty Name together with DropName tells the caller that the view is gone and the report
    // should keep none.
    EXPECT_TRUE(d->Result().DropName);
    EXPECT_TRUE(d->Result().Name.isEmpty());
}

TEST_F(ViewDialog, ReplacingStatementMustDescribeTheSameColumns)
{
    // Only the result's columns count: name, order, type and number. Another where or join style
    // passes. The refused cases swap two columns, shorten REMARK to varchar(10), leave out NOM,
    // and give NOM the type of PATIENTS_ID.
    struct TCase {
        const char *sql;
        bool same;
    } cases[] = {
        {"select V.VISITS_ID, V.REMARK, P.NOM from VISITS V join PATIENTS P on P.PATIENTS_ID = V.PATIENTS_ID "
         "where V.REMARK <> 'c'",
         true},
        {"select v.visits_id as VISITS_ID, v.remark REMARK, p.nom NOM from VISITS v, PATIENTS p "
         "where p.PATIENTS_ID = v.PATIENTS_ID",
         true},
        {"select V.REMARK, V.VISITS_ID, P.NOM from VISITS V join PATIENTS P on P.PATIENTS_ID = V.PATIENTS_ID", false},
        {"select V.VISITS_ID, cast(V.REMARK as varchar(10)) REMARK, P.NOM from VISITS V join PATIENTS P "
         "on P.PATIENTS_ID = V.PATIENTS_ID",
         false},
        {"select V.VISITS_ID, V.REMARK from VISITS V", false},
        {"select V.VISITS_ID, V.REMARK, V.PATIENTS_ID NOM from VISITS V", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(TOverrideViewSQLDialog::Check(&access, sql, QString::fromUtf8(c.sql)), c.same);
    }

    // A view made from an accepted replacing statement shows its rows.
    auto d = dialog();
    // dialog() has bound a definition without a replacing statement. The Bind below brings one in,
    // and the box must still be checked after it.
    d->cbOverride->setChecked(true);
    TStatViewDefinition view;
    view.Name = QStringLiteral("VISIT_VIEW");
    view.Title = QStringLiteral("Visits");
    view.SQL = sql;
    // Overrides holds the statement as a list of lines, so the text is split at line ends.
    view.Overrides = QString::fromUtf8(cases[0].sql).split(QLatin1Char('\n'));
    TStatViewTarget target;
    target.Access = &access;
    target.Request = r;
    d->Bind(target, view);
    ASSERT_TRUE(d->cbOverride->isChecked());
    ASSERT_TRUE(execute(*d, QStringLiteral("VISIT_VIEW")));
    // The table has three visits; two remain because the replacing statement leaves out the one
    // with REMARK 'c'. The request's own SQL has no such condition.
    EXPECT_EQ(value("select count(*) from VISIT_VIEW"), QStringLiteral("2"));
    EXPECT_EQ(d->Result().Overrides, view.Overrides);

    // A replacing statement of another shape is refused without a word.
    view.Overrides = QStringList{QString::fromUtf8(cases[2].sql)};
    // A new dialog, because the old one was accepted and its result could be mistaken for that of
    // this run.
    d = std::make_unique<TfStatView>();
    d->Bind(target, view);
    dialogs->messages.clear();
    EXPECT_FALSE(execute(*d, QStringLiteral("VISIT_VIEW_3")));
    // The refusal shows only in the result. The message about a different structure belongs to the
    // OK button of the override dialog.
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_FALSE(objectExists(QStringLiteral("VISIT_VIEW_3")));
}

TEST_F(ViewDialog, OverrideDialogButtons)
{
    TOverrideViewSQLDialog d;
    d.Bind(&access, sql, QString());
    // With no replacing statement yet, the memo starts from the request's SQL. The text control
    // holds line ends without "\r", so these are removed before comparing.
    EXPECT_EQ(d.Memo->toPlainText(), QString(sql).remove(QLatin1Char('\r')));
    // Both buttons are off while the text equals the original: there is nothing to accept and
    // nothing to restore.
    EXPECT_FALSE(d.bOk->isEnabled());
    EXPECT_FALSE(d.bDefault->isEnabled());
    // Swaps the first two columns. The buttons react to the changed text alone; the structure is
    // compared only when OK is pressed.
    d.Memo->setPlainText(QStringLiteral("select V.REMARK, V.VISITS_ID, P.NOM from VISITS V join PATIENTS P on "
                                        "P.PATIENTS_ID = V.PATIENTS_ID"));
    EXPECT_TRUE(d.bOk->isEnabled());
    EXPECT_TRUE(d.bDefault->isEnabled());
    // OK with another structure: texts 1 and 2, the dialog stays.
    d.OkClick();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages[0], QStringLiteral("Результаты исходного и переопределенного запроса имеют разную "
                                                   "структуру.\nКолличество, названия, порядок и типы полей в обеих "
                                                   "запросах должны совпадать."));
    // Brings the original SQL back, which also turns OK off, as at the start.
    d.bDefault->click();
    EXPECT_EQ(d.Memo->toPlainText(), QString(sql).remove(QLatin1Char('\r')));
    EXPECT_FALSE(d.bOk->isEnabled());
    // Spaces differ from the original, but count as no statement, so OK stays off.
    d.Memo->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(d.bOk->isEnabled());
}

} // namespace test_statview_cpp
