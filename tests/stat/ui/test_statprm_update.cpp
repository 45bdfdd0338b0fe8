// The update rows of an update query and the UPDATE that Execute runs on the
// stand-in: assignments, NULL, audit columns, the report's filters and the
// user's row masks in force, the whole-table question, the modify right and
// the remembered settings.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"
#include "orv_lib/rights/ui/rtuserschema.h"
#include "tests/stat/ui/statprm_fixture.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

namespace test_statprm_update_cpp {

using statprm_fixture::StatPrmTest;

// UPDT: five rows; AMOUNT 10, 10, 20, 30, 40; a department link, a value
// list, a required column and the modification audit columns.
class StatPrmUpdateTest : public StatPrmTest
{
protected:
    void describe() override
    {
        StatPrmTest::describe();
        using kernel_db::DescribeTable;
        DescribeTable(access, QStringLiteral("DEPTS"), QStringLiteral("DEPTS_ID"),
                      {{QStringLiteral("DEPTS_ID"), dtInteger}, {QStringLiteral("NAME"), dtString}},
                      QStringLiteral("Label=Departments"));
        DescribeTable(access, QStringLiteral("UPDT"), QStringLiteral("UPDT_ID"),
                      {{QStringLiteral("UPDT_ID"), dtInteger},
                       {QStringLiteral("NAME"), dtString},
                       {QStringLiteral("AMOUNT"), dtNumeric},
                       {QStringLiteral("FLAG"), dtBoolean},
                       {QStringLiteral("STATE"), dtInteger},
                       {QStringLiteral("NOTE"), dtString},
                       {QStringLiteral("REQ"), dtString},
                       {QStringLiteral("DEPTS_ID"), dtInteger},
                       {QStringLiteral("KRN_MODIFY_DATE"), dtDateTime},
                       {QStringLiteral("KRN_MODIFY_USER_ID"), dtInteger}},
                      QStringLiteral("Label=Updated rows"), 40);
        access.ExecSQL("update METAFIELD set CUSTOM = 'LookupKeys=1,2,3' + char(13) + char(10) + "
                       "'LookupValues=New,Open,Closed' where TABLE_NAME = 'UPDT' and FIELD_NAME = 'STATE'");
        access.ExecSQL("update METAFIELD set CUSTOM = 'Label=Remark' where TABLE_NAME = 'UPDT' and FIELD_NAME = 'NOTE'");
        access.ExecSQL("update METAFIELD set REQUIRED = 'T' where TABLE_NAME = 'UPDT' and FIELD_NAME = 'REQ'");
        kernel_db::DescribeLink(access, QStringLiteral("DEPTS"), QStringLiteral("UPDT"), QStringLiteral("DEPTS_ID"),
                                QStringLiteral("DEPTS_ID"), QStringLiteral("R"), QStringLiteral("Label=Department"));
        access.ExecSQL("if object_id('UPDT') is not null drop table UPDT");
        access.ExecSQL("create table UPDT(UPDT_ID int not null primary key, NAME nvarchar(40) null, "
                       "AMOUNT numeric(10,2) null, FLAG bit null, STATE int null, NOTE nvarchar(40) null, "
                       "REQ nvarchar(40) null, DEPTS_ID int null, KRN_MODIFY_DATE datetime null, "
                       "KRN_MODIFY_USER_ID int null)");
        for (int i = 1; i <= 5; ++i)
            access.ExecSQL(QStringLiteral("insert UPDT(UPDT_ID, NAME, AMOUNT, FLAG, STATE, NOTE, REQ) "
                                          "values(%1, N'n%1', %2, 0, 1, N'note', N'r')")
                               .arg(i)
                               .arg(i <= 2 ? 10 : (i - 1) * 10));
    }
    void SetUp() override
    {
        StatPrmTest::SetUp();
        Header().UpdateTable = QStringLiteral("UPDT");
        Header().UpdateFields = {QStringLiteral("NAME=Name"), QStringLiteral("AMOUNT=Amount"),
                                 QStringLiteral("FLAG=Flag"), QStringLiteral("STATE=State"),
                                 QStringLiteral("NOTE="), QStringLiteral("REQ=Required"),
                                 QStringLiteral("DEPTS_ID="), QStringLiteral("KRN_MODIFY_USER_ID=Who")};
        TDBRequest *r = Holder().Request;
        TFromItem *from = r->From().Add();
        from->SetTableName(QStringLiteral("UPDT"));
        from->SetAlias(QStringLiteral("U"));
        TSelectItem *id = r->Select().Add();
        id->SetText(QStringLiteral("UPDT_ID"));
        id->SetOrigin(QStringLiteral("U"));
        TSelectItem *twice = r->Select().Add();
        twice->SetText(QStringLiteral("U.AMOUNT * 2"));
        twice->SetAlias(QStringLiteral("TWICE"));
        twice->Title = QStringLiteral("Twice the amount");
        twice->IsExpr = true;
        twice->DataType = dtNumeric;
        r->Order().Add()->SetText(QStringLiteral("U.UPDT_ID"));
        dialog = std::make_shared<test_support::RecordingDialog>();
        dialog->yes = false;
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        TfStatPrm::RightsErrorDialog() = [this](const QString &right) { refused << right; };
    }
    void TearDown() override
    {
        TfStatPrm::RightsErrorDialog() = nullptr;
        TOrvAppComponentFactory::Instance().Reset();
        access.NameMap.Clear();
        StatPrmTest::TearDown();
    }
    // A filter row "AMOUNT equal to value".
    int AmountRow()
    {
        return Row("F", {{"TABLE_NAME", "UPDT"}, {"TABLE_ALIAS", "U"}, {"NAME", "AMOUNT"}, {"FILTER_KIND", "V"},
                         {"TITLE", "Amount"}});
    }
    void SetFilterValue(int id, const QVariant &v)
    {
        filters->Locate(QStringLiteral("FILTER_ID"), id, {});
        TOrvClientDataSet *values = form->Rows().Values();
        values->Edit();
        values->FieldByName(filters->FieldByName(QStringLiteral("F1"))->AsString())->SetAsVariant(v);
        values->Post();
    }
    // A form bound and prepared as the run form shows it.
    TfStatPrm &Prepared()
    {
        TfStatPrm &f = Bind();
        EXPECT_TRUE(f.PrepareUpdateDialog());
        return f;
    }
    int RowOf(const char *field)
    {
        const QList<TfStatPrm::TUpdateRow> &rows = form->UpdateRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].Field == QLatin1String(field))
                return i;
        ADD_FAILURE() << field;
        return 0;
    }
    void Choose(const char *field, int item)
    {
        const int i = RowOf(field);
        form->UpdateRows()[i].Operator->setCurrentIndex(item);
        form->UpdOperBoxClick(i, item);
    }
    void SetValue(const char *field, const QVariant &v)
    {
        TOrvClientDataSet *u = form->UpdateValues();
        if (u->State() == dsBrowse)
            u->Edit();
        u->FieldByName(QString::fromLatin1(field))->SetAsVariant(v);
    }
    // "id:column" values of the table, rows by key.
    QStringList Column(const char *column)
    {
        TLightQuery q;
        q.SetAccess(&access);
        q.SetSQL(QStringLiteral("select UPDT_ID, %1 V from UPDT order by UPDT_ID").arg(QLatin1String(column)));
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("V"))->AsString();
        q.Close();
        return out;
    }
    std::shared_ptr<test_support::RecordingDialog> dialog;
    QStringList refused;
};

// The operators of each kind of column, a required column without "Clear",
// the controls per kind and the titles found for empty ones.
TEST_F(StatPrmUpdateTest, UpdateRowsOfferTheOperatorsOfTheirColumn)
{
    TfStatPrm &f = Prepared();
    struct Case {
        const char *Field, *Title;
        QStringList Items;
        const char *Control;
    } cases[] = {
        {"NAME", "Name", {"Value", "Clear"}, "TorvExtDBEdit"},
        {"AMOUNT", "Amount", {"Value", "Expression", "Clear"}, "TorvExtDBEdit"},
        {"FLAG", "Flag", {"Ignore", "Yes", "No"}, nullptr},
        {"STATE", "State", {"Ignore", "New", "Open", "Closed", "Clear"}, nullptr},
        {"NOTE", "Remark", {"Value", "Clear"}, "TorvExtDBEdit"},
        {"REQ", "Required", {"Value"}, "TorvExtDBEdit"},
        {"DEPTS_ID", "Department", {"Value", "Clear"}, "TDBLookup"},
        {"KRN_MODIFY_USER_ID", "Who", {"Value", "Clear"}, "TorvExtDBEdit"},
    };
    ASSERT_EQ(f.UpdateRows().size(), std::size(cases));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Field);
        const TfStatPrm::TUpdateRow &row = f.UpdateRows()[RowOf(c.Field)];
        EXPECT_EQ(row.TitleLabel->text(), QString::fromUtf8(c.Title));
        QStringList items;
        for (int i = 0; i < row.Operator->count(); ++i)
            items << row.Operator->itemText(i);
        QStringList expected;
        for (const QString &s : c.Items)
            expected << (s == QLatin1String("Yes") || s == QLatin1String("No")
                             ? GetOrvLocalData()->System->GetConstByName(s)
                             : s);
        EXPECT_EQ(items, expected);
        if (c.Control) {
            ASSERT_NE(row.Value, nullptr);
            EXPECT_TRUE(row.Value->inherits(c.Control)) << row.Value->metaObject()->className();
        } else {
            EXPECT_EQ(row.Value, nullptr);
        }
    }
    // The code of the third kind: "Value" and "Clear" alone make 1 a clear;
    // the value control for a value, the expression box for an expression.
    const int name = RowOf("NAME"), amount = RowOf("AMOUNT");
    Choose("NAME", 1);
    EXPECT_EQ(f.RefreshUpdateRow(name), 2);
    EXPECT_TRUE(f.UpdateRows()[name].Value->isHidden());
    Choose("AMOUNT", 1);
    EXPECT_EQ(f.RefreshUpdateRow(amount), 1);
    EXPECT_FALSE(f.UpdateRows()[amount].Expression->isHidden());
    EXPECT_TRUE(f.UpdateRows()[amount].Value->isHidden());
    EXPECT_EQ(f.UpdateRows()[amount].Expression->itemText(0), QStringLiteral("Twice the amount"));
    Choose("AMOUNT", 0);
    EXPECT_EQ(f.RefreshUpdateRow(amount), 0);
    EXPECT_FALSE(f.UpdateRows()[amount].Value->isHidden());
    // The list of the report keeps the titles found.
    EXPECT_TRUE(f.GetStatReport()->UpdateFields.contains(QStringLiteral("NOTE=Remark")));
}

// The description of the filters in force in blue, "Whole table" in red
// (which the host may replace) without one; the caption names the table.
TEST_F(StatPrmUpdateTest, TheDescriptionShowsTheFiltersOrTheWholeTable)
{
    const int amount = AmountRow();
    TfStatPrm &f = Bind();
    f.OperBoxClick(amount, 2);
    SetFilterValue(amount, 10);
    ASSERT_TRUE(f.PrepareUpdateDialog());
    EXPECT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("Amount"))) << f.Memo1->toPlainText().toStdString();
    EXPECT_EQ(f.Memo1->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Update query - Updated rows"));

    SetFilterValue(amount, QVariant());
    ASSERT_TRUE(f.PrepareUpdateDialog());
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Whole table"));
    EXPECT_EQ(f.Memo1->palette().color(QPalette::Text), QColor(Qt::red));
    f.Hooks.EmptyFilterText = [](QString &text) { text = QStringLiteral("Every visit"); };
    ASSERT_TRUE(f.PrepareUpdateDialog());
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Every visit"));
}

// Execute writes the values as parameters, NULL for "Clear", the chosen
// expression with its parameters and the modification audit columns, into
// the rows the report's filter selects; an empty value and "Ignore" leave
// their column alone.
TEST_F(StatPrmUpdateTest, ExecuteUpdatesTheFilteredRows)
{
    const int amount = AmountRow();
    TfStatPrm &f = Bind();
    f.OperBoxClick(amount, 2);
    SetFilterValue(amount, 10);
    ASSERT_TRUE(f.PrepareUpdateDialog());
    SetValue("NAME", QStringLiteral("O'Neil; drop table UPDT --"));
    Choose("AMOUNT", 1);
    f.UpdateRows()[RowOf("AMOUNT")].Expression->setCurrentIndex(0);
    Choose("FLAG", 1);
    Choose("STATE", 3);
    Choose("NOTE", 1);
    // REQ: "Value" without a value.
    int prepared = 0;
    f.Hooks.UpdateRequestPrepared = [&](TDBRequest *r) {
        ++prepared;
        EXPECT_EQ(r, f.UpdateRequest);
    };
    f.bOkClick();
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(dialog->messages.isEmpty());
    EXPECT_EQ(f.ModalResult, 1);
    const QString name = QStringLiteral("O'Neil; drop table UPDT --");
    EXPECT_EQ(Column("NAME"), (QStringList{name, name, "n3", "n4", "n5"}));
    EXPECT_EQ(Column("cast(AMOUNT as int)"), (QStringList{"20", "20", "20", "30", "40"}));
    EXPECT_EQ(Column("cast(FLAG as int)"), (QStringList{"1", "1", "0", "0", "0"}));
    EXPECT_EQ(Column("STATE"), (QStringList{"3", "3", "1", "1", "1"}));
    EXPECT_EQ(Column("isnull(NOTE, '<null>')"), (QStringList{"<null>", "<null>", "note", "note", "note"}));
    EXPECT_EQ(Column("REQ"), (QStringList{"r", "r", "r", "r", "r"}));
    EXPECT_EQ(Column("case when KRN_MODIFY_DATE is null then 0 else 1 end"), (QStringList{"1", "1", "0", "0", "0"}));
    const QString user = QString::number(access.GetUserID());
    EXPECT_EQ(Column("isnull(KRN_MODIFY_USER_ID, -1)"), (QStringList{user, user, "-1", "-1", "-1"}));
}

// Rows the user's row mask hides stay as they are.
TEST_F(StatPrmUpdateTest, RowsHiddenByTheMaskStayUnchanged)
{
    access.ExecSQL("if object_id('UPDT_MASK') is not null drop table UPDT_MASK");
    access.ExecSQL("create table UPDT_MASK(UPDT_ID int not null primary key)");
    access.ExecSQL("insert UPDT_MASK values(2) insert UPDT_MASK values(4)");
    const int amount = AmountRow();
    TfStatPrm &f = Bind();
    f.OperBoxClick(amount, 2);
    SetFilterValue(amount, 10);
    ASSERT_TRUE(f.PrepareUpdateDialog());
    SetValue("NAME", QStringLiteral("changed"));
    access.NameMap.Add(QStringLiteral("UPDT=UPDT_MASK"));
    f.bOkClick();
    EXPECT_EQ(Column("NAME"), (QStringList{"n1", "changed", "n3", "n4", "n5"}));
}

// Without a filter in force the user is told the table and the number of
// rows; No changes nothing, Yes changes every row the user may see.
TEST_F(StatPrmUpdateTest, AWholeTableUpdateAsksWithTheRowCount)
{
    TfStatPrm &f = Prepared();
    SetValue("NAME", QStringLiteral("all"));
    f.bOkClick();
    ASSERT_EQ(dialog->messages.size(), 1);
    EXPECT_TRUE(dialog->messages[0].contains(QStringLiteral("Updated rows"))) << dialog->messages[0].toStdString();
    EXPECT_TRUE(dialog->messages[0].contains(QStringLiteral("UPDT")));
    EXPECT_TRUE(dialog->messages[0].contains(QStringLiteral(": 5.")));
    EXPECT_EQ(Column("NAME"), (QStringList{"n1", "n2", "n3", "n4", "n5"}));
    EXPECT_EQ(f.ModalResult, 0);
    dialog->yes = true;
    f.bOkClick();
    EXPECT_EQ(Column("NAME"), (QStringList{"all", "all", "all", "all", "all"}));
    EXPECT_EQ(f.ModalResult, 1);
}

// Nothing to assign is the form's error, and nothing runs.
TEST_F(StatPrmUpdateTest, NoAssignmentRaisesAndRunsNothing)
{
    TfStatPrm &f = Prepared();
    // "Value" with empty values, "Ignore" elsewhere.
    db->ClearJournal();
    try {
        f.bOkClick();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not difined any value for update fields"));
    }
    for (const TSqlJournalEntry &e : db->Journal())
        EXPECT_FALSE(e.Statement.contains(QStringLiteral("update"), Qt::CaseInsensitive)) << e.Statement.toStdString();
    EXPECT_TRUE(dialog->messages.isEmpty());
}

// A user who is no administrator and lacks the modify right is refused
// with the insufficient-rights dialog; with the right granted the update
// runs.
TEST_F(StatPrmUpdateTest, AUserWithoutTheModifyRightIsRefused)
{
    // The rights tables of a later sign-in, made by the owner.
    access.ExecSQL("create table RT_ROLE(RT_ROLE_ID int not null primary key, CODE varchar(30), DATA image)");
    access.ExecSQL("create table RT_USER(RT_USER_ID int not null primary key, MEDECINS_ID int, RT_ROLE_ID int, "
                   "DATA image)");
    access.ExecSQL("create table RT_GLOB(RT_GLOB_ID int not null primary key, DATA image)");
    access.ExecSQL("insert into RT_ROLE values (7, 'CLERK', null)");
    access.ExecSQL("insert into RT_USER values (9, 100, 7, null)");
    kernel_db::ConnectAsClerk(access, 7);
    ASSERT_FALSE(access.IsAdministrator());
    Holder().Request->SetDBAccess(&access);
    const int amount = AmountRow();
    TfStatPrm &f = Bind();
    f.OperBoxClick(amount, 2);
    SetFilterValue(amount, 10);
    ASSERT_TRUE(f.PrepareUpdateDialog());
    SetValue("NAME", QStringLiteral("changed"));
    f.bOkClick();
    EXPECT_EQ(refused, QStringList{QStringLiteral("dskOptModifFldEnabled")});
    EXPECT_EQ(Column("NAME"), (QStringList{"n1", "n2", "n3", "n4", "n5"}));
    EXPECT_EQ(f.ModalResult, 0);

    // Signed in with the right granted, the same user may.
    const QString users = TRTUserProfile::GetUserTableName();
    const auto restore = OnScopeExit([users] {
        FinalizeCurrentRights();
        TRTUserProfile::SetUserTableName(users);
    });
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    TdmOrvUserRightsSchema::EnsureSchema();
    LoadCurrentUserRights(100, &access);
    CurrentUserProfile()->GetValue(QStringLiteral("dskOptModifFldEnabled"))->SetAsBoolean(true);
    f.bOkClick();
    EXPECT_EQ(refused.size(), 1);
    EXPECT_EQ(Column("NAME"), (QStringList{"changed", "changed", "n3", "n4", "n5"}));
}

// "Save setting" brings the operators, values and expressions back on the
// next run of the report; without it every row starts at its first entry.
TEST_F(StatPrmUpdateTest, SaveSettingRestoresTheOperatorsOnTheNextRun)
{
    {
        TfStatPrm &f = Prepared();
        EXPECT_FALSE(f.cbSave->isChecked());
        SetValue("NAME", QStringLiteral("kept"));
        Choose("AMOUNT", 1);
        f.UpdateRows()[RowOf("AMOUNT")].Expression->setCurrentIndex(0);
        Choose("STATE", 2);
        f.cbSave->setChecked(true);
        f.CloseUpdateRecord(true);
    }
    delete form;
    form = nullptr;
    TfStatPrm &g = Prepared();
    EXPECT_TRUE(g.cbSave->isChecked());
    EXPECT_EQ(g.UpdateRows()[RowOf("STATE")].Operator->currentIndex(), 2);
    EXPECT_EQ(g.UpdateRows()[RowOf("AMOUNT")].Operator->currentIndex(), 1);
    EXPECT_EQ(g.UpdateRows()[RowOf("AMOUNT")].Expression->currentText(), QStringLiteral("Twice the amount"));
    EXPECT_EQ(g.UpdateValues()->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("kept"));
    EXPECT_FALSE(g.UpdateRows()[RowOf("AMOUNT")].Expression->isHidden());

    // Unticked: written as such, and the next run starts afresh.
    g.cbSave->setChecked(false);
    delete form;
    form = nullptr;
    TfStatPrm &h = Prepared();
    EXPECT_FALSE(h.cbSave->isChecked());
    EXPECT_EQ(h.UpdateRows()[RowOf("STATE")].Operator->currentIndex(), 0);
}

// The modal dialog: Cancel answers false and writes nothing, Execute runs
// the update and closes it with true.
TEST_F(StatPrmUpdateTest, TheDialogClosesWithTheUpdatesResult)
{
    const int amount = AmountRow();
    TfStatPrm &f = Bind();
    f.OperBoxClick(amount, 2);
    SetFilterValue(amount, 40);
    QTimer::singleShot(0, &f, [&f] {
        f.UpdateValues()->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("cancelled"));
        f.bCancel->click();
    });
    EXPECT_FALSE(f.ExecuteUpdateDialog());
    EXPECT_EQ(Column("NAME"), (QStringList{"n1", "n2", "n3", "n4", "n5"}));
    QTimer::singleShot(0, &f, [&f] {
        f.UpdateValues()->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("executed"));
        f.bOk->click();
    });
    EXPECT_TRUE(f.ExecuteUpdateDialog());
    EXPECT_EQ(Column("NAME"), (QStringList{"n1", "n2", "n3", "n4", "executed"}));
}

} // namespace test_statprm_update_cpp
