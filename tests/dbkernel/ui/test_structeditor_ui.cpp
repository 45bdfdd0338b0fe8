// The table-structure editor as a developer works it: where new and moved
// columns land, the primary key's columns stay required, type completion
// and the refused type, the link kinds the new-link window offers, the
// search, and an edit stored by OK and applied to a stand-in table.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/dbkernel/ui/structdialogs.h"
#include "orv_lib/dbkernel/ui/structeditor.h"
#include "tests/dbkernel/schema/table/triggergen_fixture.h"
#include "tests/support/recording_dialog.h"
#include "tests/support/query_rows.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_structeditor_ui_cpp {

using RecordingDialog = test_support::RecordingDialog;

// Version 1 really creates CLIENTS and ORDERS in the database; the editor then works on a
// description bound to version 2. Editing changes the rows of the dialog's engine, OK copies the
// outcome into the description, and the live table changes when version 2 is executed. A test can
// therefore check the grid, the engine, the description and the database separately.
class StructEditor : public triggergen_fixture::TriggerDbTest
{
protected:
    StructEditor() : TriggerDbTest(QStringLiteral("structeditorui")) {}
    void SetUp() override
    {
        TriggerDbTest::SetUp();
        dialog = std::make_shared<RecordingDialog>();
        // Questions are answered with Yes, so no test stops at a confirmation.
        dialog->answer = RecordingDialog::Always(mbYes);
        TOrvAppComponentFactory::Instance().SetDialog(dialog);
        exec("create table ROLEPERM(DBROLE_ID int not null, TABLE_NAME varchar(30) not null, "
             "ACTION varchar(1) not null, KIND int not null, primary key (DBROLE_ID, TABLE_NAME, ACTION))");
        exec("create table DBROLE(DBROLE_ID int not null primary key, NAME varchar(30), DBNAME varchar(30))");
        exec("create table VERSION(MODULE varchar(30) not null, VERSION int not null)");
        exec("create table CACHESYS(ALIAS varchar(60) not null, VERSION int not null)");
        InstallStructDialogs();
        // The class must be registered before open() creates the editor through the form factory.
        RegisterFormClass<TTableStrEditDlg>();

        // CLIENTS (key CLIENTS_ID) and ORDERS (key, title, amount, client).
        TDBVersion *v = version(1);
        TTableStruct *clients = describe(v, QStringLiteral("CLIENTS"), uaCreate);
        field(clients, "CLIENTS_ID", dtInteger, 0)->Options = {foRequired};
        key(clients, "CLIENTS_ID");
        TTableStruct *orders = describe(v, QStringLiteral("ORDERS"), uaCreate);
        field(orders, "ORDERS_ID", dtInteger, 0)->Options = {foRequired};
        field(orders, "TITLE", dtString, 40);
        field(orders, "AMOUNT", dtMoney, 0);
        key(orders, "ORDERS_ID");
        // Runs version 1 now, so that the editor finds live tables to alter.
        v->Execute();
        // A row of data, to see later that an alter keeps what the table holds.
        exec("insert ORDERS(ORDERS_ID, TITLE, AMOUNT) values(1, 'first', 10)");
    }
    void TearDown() override
    {
        // The editor goes first, while the description it was loaded from and the database
        // connection still exist.
        dlg.reset();
        TOrvAppComponentFactory::Instance().Reset();
        TriggerDbTest::TearDown();
    }
    // Builds a version of the module Shop that works on the test database. Nothing runs until
    // Execute is called on it, and the version belongs to the component module.
    TDBVersion *version(int number)
    {
        auto *v = new TDBVersion(&module);
        v->SetName(QStringLiteral("ShopVersion%1").arg(number));
        v->ModuleName = QStringLiteral("Shop");
        v->Version = number;
        v->SetAccess(&access);
        return v;
    }
    TTableStruct *describe(TDBVersion *v, const QString &table, TUpgradeAction action)
    {
        auto *ts = new TTableStruct(&module);
        // The number counts the calls: CLIENTS is Desc1, ORDERS is Desc2, and the description made
        // by open() is Desc3. That is why the editor's messages in the tests begin with "Desc3."
        ts->SetName(QStringLiteral("Desc%1").arg(++described_));
        ts->TableName = table;
        ts->UpgradeAction = action;
        ts->SetDBVersion(v);
        return ts;
    }
    // Adds a column marked for creation. The item is returned so that a caller can set options
    // such as foRequired, and it stays owned by the field list.
    static TFieldItem *field(TTableStruct *ts, const char *name, TDataType type, int size)
    {
        TFieldItem *f = ts->Fields->Add();
        f->FieldName = QString::fromLatin1(name);
        f->DataType = type;
        f->Size = size;
        f->UpgradeAction = uaCreate;
        return f;
    }
    // The key columns must already be described under the same names, since the index refers to
    // them by text.
    static void key(TTableStruct *ts, const char *fields)
    {
        TIndexItem *pk = ts->Indexes->Add();
        pk->Name = QStringLiteral("PRIMARY KEY");
        pk->IndexFields = QString::fromLatin1(fields);
        pk->Options = {idxPrimary};
    }
    // The editor on an alter of ORDERS bound to version 2.
    void open(TUpgradeAction action = uaAlter, const QString &table = QStringLiteral("ORDERS"))
    {
        // Version 2 is only prepared here. The live table stays as version 1 left it until a test
        // executes v2.
        v2 = version(2);
        desc = describe(v2, table, action);
        dlg.reset(CreateForm<TTableStrEditDlg>());
        dlg->LoadTableStruct(desc);
    }
    // The grid's columns before the system columns.
    QStringList gridNames()
    {
        // Column 1 of the grid holds the name. Reading stops at the first name that starts with
        // KRN_, which relies on the system columns standing together at the end.
        QStringList out;
        for (int r = 0; r < dlg->mFields->rowCount() && !dlg->mFields->index(r, 1).data().toString().startsWith("KRN_"); ++r)
            out << dlg->mFields->index(r, 1).data().toString();
        return out;
    }
    QString mark(int gridRow)
    {
        // The row's change mark is kept as a character code, for example A or D, and 0 means
        // unchanged. FieldAt is needed because a grid row is not an index into the engine's rows.
        const char ua = char(dlg->Engine->FieldRows[dlg->FieldAt(gridRow)].UA);
        return ua ? QString(QLatin1Char(ua)) : QString();
    }
    // Reads the column names from the database's own catalogue in column order, leaving out the
    // system columns. It therefore shows what was really applied, not what the editor believes.
    QStringList columnsOf(const QString &table)
    {
        QStringList out;
        for (const QString &name : test_support::Column(
                 access, QStringLiteral("select name from syscolumns where id = object_id(%1) and name not like "
                                        "'KRN%' order by colid")
                             .arg(SqlStr(table))))
            out << name.trimmed();
        return out;
    }
    void screenshot(const char *file)
    {
        // Without the environment variable no picture is written.
        const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (!out.isEmpty())
            dlg->grab().save(out + QLatin1Char('/') + QString::fromLatin1(file));
    }

    std::shared_ptr<RecordingDialog> dialog;
    // Owns the versions and descriptions. It is declared before dlg and so is destroyed after it.
    TComponent module;
    // Set by open() and owned by module, as is desc; the test must not delete them.
    TDBVersion *v2 = nullptr;
    TTableStruct *desc = nullptr;
    std::unique_ptr<TTableStrEditDlg> dlg;
    int described_ = 0;
};

// Opening alone must show the live columns, although the description itself lists none.
TEST_F(StructEditor, AnAlterOpensOnTheFieldsOfTheLiveTable)
{
    open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Alter table - [ORDERS]"));
    EXPECT_EQ(dlg->CurrentPage(), int(TTableStrEditDlg::pgFieldsIx));
    EXPECT_EQ(gridNames(), QStringList({"ORDERS_ID", "TITLE", "AMOUNT"}));
    EXPECT_TRUE(dlg->fNewName->isEnabled());
    EXPECT_TRUE(dlg->bGetTable->isHidden()) << "only a create assigns an existing structure";
    EXPECT_EQ(dlg->mFields->index(1, 2).data().toString(), QStringLiteral("String"));
    EXPECT_EQ(dlg->mFields->index(1, 3).data().toInt(), 40);
    // Size is typed only for strings and numerics, precision only for numerics.
    EXPECT_TRUE(dlg->mFields->flags(dlg->mFields->index(1, 3)) & Qt::ItemIsEditable);
    // Row 2 is AMOUNT, a money column, so its size is not open to typing.
    EXPECT_FALSE(dlg->mFields->flags(dlg->mFields->index(2, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(dlg->mFields->flags(dlg->mFields->index(1, 4)) & Qt::ItemIsEditable);
}

TEST_F(StructEditor, NewAndMovedColumnsLandWhereTheKeyPositionRulePutsThem)
{
    open();
    // First and last rows cannot move further.
    dlg->SetCurrentField(0);
    // Row 0 is the top of the grid, so only the way down is open.
    EXPECT_FALSE(dlg->tbUp->isEnabled());
    EXPECT_TRUE(dlg->tbDown->isEnabled());
    dlg->SetCurrentField(dlg->mFields->rowCount() - 1);
    EXPECT_FALSE(dlg->tbDown->isEnabled());

    // Insert on the first row: the new column becomes the second.
    dlg->SetCurrentField(0);
    // Inserting above the first row would push the key column off its place, so the new column
    // goes below it.
    dlg->InsertFieldBefore();
    EXPECT_EQ(dlg->CurrentFieldRow(), 1);
    ASSERT_TRUE(dlg->SetFieldText(1, "NEW_NAME", "A1"));
    ASSERT_TRUE(dlg->SetFieldText(1, "DT", "Integer"));
    // Posting ends the insert. Only then is the row complete enough for the next insert or move.
    ASSERT_TRUE(dlg->PostFields());
    EXPECT_EQ(gridNames(), QStringList({"ORDERS_ID", "A1", "TITLE", "AMOUNT"}));
    // On any other row: directly above it.
    dlg->SetCurrentField(3);
    dlg->InsertFieldBefore();
    // AMOUNT stood at row 3, so A2 takes that row and AMOUNT moves to row 4.
    EXPECT_EQ(dlg->CurrentFieldRow(), 3);
    ASSERT_TRUE(dlg->SetFieldText(3, "NEW_NAME", "A2"));
    ASSERT_TRUE(dlg->SetFieldText(3, "DT", "Integer"));
    ASSERT_TRUE(dlg->PostFields());
    EXPECT_EQ(gridNames(), QStringList({"ORDERS_ID", "A1", "TITLE", "A2", "AMOUNT"}));
    // "Add column" appends; reverting the insert takes it away again.
    const int rows = dlg->mFields->rowCount();
    dlg->tbNewFldClick();
    // Rows count from 0, so the old row count is the index of the appended row. It comes after the
    // system columns too, as these are part of the count.
    EXPECT_EQ(dlg->CurrentFieldRow(), rows);
    EXPECT_FALSE(dlg->tbDelFld->isEnabled()) << "a row being inserted is reverted, not dropped";
    dlg->tbRevFldClick();
    EXPECT_EQ(dlg->mFields->rowCount(), rows);

    // Up moves one place up, down one place down; a live column that moves
    // is altered.
    dlg->SetCurrentField(2);
    // The argument gives the direction: -2 moves the row one place up, and the 1 used further down
    // moves it one place down.
    dlg->tbUpClick(-2);
    EXPECT_EQ(gridNames(), QStringList({"ORDERS_ID", "TITLE", "A1", "A2", "AMOUNT"}));
    EXPECT_EQ(dlg->CurrentFieldRow(), 1);
    // Only the difference from the live position counts. TITLE was row 1 in the live table, was
    // pushed to row 2 by A1 and is now at row 1 again, so its mark is gone.
    EXPECT_EQ(mark(1), QString()) << "TITLE is back at its live position";
    EXPECT_EQ(mark(4), QStringLiteral("A")) << "AMOUNT moved down by two";
    dlg->SetCurrentField(0);
    dlg->tbUpClick(1);
    EXPECT_EQ(gridNames(), QStringList({"TITLE", "ORDERS_ID", "A1", "A2", "AMOUNT"}));
    EXPECT_EQ(mark(1), QStringLiteral("A"));
    // After the inserts and moves the order numbers must again run from 1 without gaps or repeats,
    // system columns included.
    for (int r = 0; r < dlg->mFields->rowCount(); ++r)
        EXPECT_EQ(dlg->Engine->FieldRows[dlg->FieldAt(r)].ORDER, r + 1);

    // The key column stays required; another column toggles.
    dialog->messages.clear();
    // Row 1 is now ORDERS_ID, the key, so the toggle is refused with a message and the mark stays.
    dlg->ToggleField(1, "REQUIRED");
    EXPECT_TRUE(dlg->Engine->FieldRows[dlg->FieldAt(1)].REQUIRED);
    EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("Desc3. Primary key field must be required")});
    dlg->ToggleField(0, "REQUIRED");
    EXPECT_TRUE(dlg->Engine->FieldRows[dlg->FieldAt(0)].REQUIRED);
    // Making the live column TITLE required also sets its index rebuild mark.
    EXPECT_TRUE(dlg->Engine->FieldRows[dlg->FieldAt(0)].REBUILD_INDEX);
}

TEST_F(StructEditor, TypedTypesCompleteAndAnUnknownTypeIsRefusedWithoutLosingTheRow)
{
    open();
    dlg->tbNewFldClick();
    const int row = dlg->CurrentFieldRow();
    ASSERT_TRUE(dlg->SetFieldText(row, "NEW_NAME", "NOTE"));
    // Completion ignores case and takes the beginning of a type name. "s" fits both string types
    // and gives plain String, while "STRING i" is long enough to reach the international one. The
    // String case comes last because the checks below need a type with a size.
    const struct
    {
        const char *typed, *shown;
        int type;
    } cases[] = {{"dat", "DateTime", dtDateTime}, {"Numeric", "Numeric", dtNumeric}, {"STRING i", "String international", dtLangString}, {"s", "String", dtString}};
    for (const auto &c : cases) {
        ASSERT_TRUE(dlg->SetFieldText(row, "DT", QString::fromLatin1(c.typed))) << c.typed;
        EXPECT_EQ(dlg->mFields->index(row, 2).data().toString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(dlg->Engine->FieldRows[dlg->FieldAt(row)].DATATYPE, c.type);
    }
    ASSERT_TRUE(dlg->SetFieldText(row, "SIZE", "25"));
    dialog->messages.clear();
    EXPECT_FALSE(dlg->SetFieldText(row, "DT", "xyz"));
    EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("xyz is invalid datatype")});
    // Refers straight into the engine's rows, so it is read before the next edit changes them.
    const TStructFieldRow &r = dlg->Engine->FieldRows[dlg->FieldAt(row)];
    EXPECT_EQ(r.DT, QStringLiteral("String"));
    EXPECT_EQ(r.SIZE, 25) << "the refused type changes nothing";
    // A changed type clears the size unless it is a string type.
    ASSERT_TRUE(dlg->SetFieldText(row, "DT", "Integer"));
    // The 25 typed for the string has no meaning for an integer and must not stay behind.
    EXPECT_EQ(dlg->Engine->FieldRows[dlg->FieldAt(row)].SIZE, 0);

    // A reserved name is refused at the post and OK stores nothing.
    ASSERT_TRUE(dlg->SetFieldText(row, "NEW_NAME", "select"));
    dialog->messages.clear();
    // The name was accepted when typed; the check for reserved words comes with the post.
    EXPECT_FALSE(dlg->PostFields());
    EXPECT_EQ(dialog->messages,
              QStringList{QStringLiteral("Desc3. The name select is reserved and cannt be used for field name")});
    // OK meets the same refusal, so the dialog stays open with result 0 and neither the
    // description nor the live table changes.
    dlg->bOKClick();
    EXPECT_EQ(dlg->ModalResult, 0);
    EXPECT_EQ(desc->Fields->Count(), 0);
    EXPECT_EQ(columnsOf("ORDERS"), QStringList({"ORDERS_ID", "TITLE", "AMOUNT"}));
}

TEST_F(StructEditor, TheNewLinkWindowOffersOnlyTheKindsTheTableMayStillHave)
{
    open();
    // Asks for the offered kinds afresh at each call, so it reflects the link rows as they stand
    // at that moment.
    auto ids = [&] {
        QList<int> out;
        for (const TLinkKindRow &k : dlg->OfferedLinkKinds())
            out << k.ID;
        return out;
    };
    EXPECT_EQ(ids(), QList<int>({0, 1, 2, 3}));
    TStructLinkRow link;
    link.MASTER = QStringLiteral("CLIENTS");
    link.KIND = tlkJoin;
    // Put straight into the engine's rows, because the rule looks at the links present and not at
    // how they came about.
    dlg->Engine->LinkRows << link;
    // The first joined link already rules out kinds 1 and 2; with the second one kind 3 goes as
    // well.
    EXPECT_EQ(ids(), QList<int>({0, 3})) << "one joined link: a second one may come";
    dlg->Engine->LinkRows << link;
    EXPECT_EQ(ids(), QList<int>({0}));
    dlg->Engine->LinkRows.clear();
    link.KIND = tlkParent;
    dlg->Engine->LinkRows << link;
    // A parent link has the effect of two joined ones: it leaves kind 0 alone.
    EXPECT_EQ(ids(), QList<int>({0}));

    // The window itself: its kind list, its caption; then the list is whole again.
    QStringList kinds;
    QString caption;
    // Set up before the click, because tbNewLinkClick does not return while its window is open.
    // The timer fires inside that window's event loop, reads the window and cancels it so that the
    // test can go on.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *nl = dynamic_cast<TfNewLink *>(w); nl && nl->isVisible()) {
                caption = nl->windowTitle();
                for (int i = 0; i < nl->fTableLinkKind->count(); ++i)
                    kinds << nl->fTableLinkKind->itemText(i);
                nl->bCancel->click();
            }
    });
    dlg->tbNewLinkClick();
    // The parent link from above is still there, so the window lists kind 0 alone.
    EXPECT_EQ(kinds, QStringList{TTableStructEngine::GetLinkTableKindText(0)});
    EXPECT_EQ(caption, QStringLiteral("Alter table - [ORDERS] - [create link]"));
    // Showing the shorter list must not shorten the engine's own list, which the next window
    // needs.
    EXPECT_EQ(dlg->Engine->LinkKinds.size(), 4);
}

TEST_F(StructEditor, SearchFindsColumnsByTheirStartAndSaysWhenNoneDoes)
{
    open();
    dlg->SetCurrentField(0);
    // The second argument gives the direction, downwards when true. From row 0 the text "am"
    // reaches AMOUNT in row 2.
    EXPECT_TRUE(dlg->FindField("am", true, false));
    EXPECT_EQ(dlg->CurrentFieldRow(), 2);
    EXPECT_TRUE(dlg->FindField("ord", false, false));
    EXPECT_EQ(dlg->CurrentFieldRow(), 0);
    // The third argument asks for matching case: "ti" would otherwise find TITLE.
    EXPECT_FALSE(dlg->FindField("ti", false, true)) << "match case";
    // A failed search still moves the current row, here to the end of the grid, system columns
    // included.
    EXPECT_EQ(dlg->CurrentFieldRow(), dlg->mFields->rowCount() - 1) << "no hit upwards: the last row";
    EXPECT_EQ(dialog->messages.last(), QString::fromUtf8("Вхождения строки \"ti\" не найдены."));
}

TEST_F(StructEditor, ACreateNeedsATableNameBeforeLeavingTheTablePage)
{
    // A create without a table name opens on the table page, unlike an alter, which opens on the
    // fields.
    open(uaCreate, QString());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New table"));
    EXPECT_EQ(dlg->CurrentPage(), int(TTableStrEditDlg::pgTableIx));
    EXPECT_FALSE(dlg->bGetTable->isHidden());
    EXPECT_FALSE(dlg->fNewName->isEnabled());
    EXPECT_FALSE(dlg->ChangePage(TTableStrEditDlg::pgFieldsIx));
    EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("Table name is required.")});
    // The refused change leaves the editor where it was, so the name can be entered right away.
    EXPECT_EQ(dlg->CurrentPage(), int(TTableStrEditDlg::pgTableIx));
    dlg->fTName->setEditText(QStringLiteral("NOTES"));
    EXPECT_TRUE(dlg->ChangePage(TTableStrEditDlg::pgFieldsIx));
    // The caption takes up the name typed on the page just left.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New table - [NOTES]"));
}

// Follows one edit all the way: a new column, a dropped one and an index go through OK into the
// description, and version 2 brings them into the live table and its metadata.
TEST_F(StructEditor, AnEditStoredByOkIsAppliedToTheTable)
{
    open();
    dlg->tbNewFldClick();
    const int row = dlg->CurrentFieldRow();
    ASSERT_TRUE(dlg->SetFieldText(row, "NEW_NAME", "NOTE"));
    ASSERT_TRUE(dlg->SetFieldText(row, "DT", "str"));
    ASSERT_TRUE(dlg->SetFieldText(row, "SIZE", "20"));
    // The new row is not posted by hand here; the editor has to do so by itself, since NOTE is
    // offered for an index further down.
    dlg->SetCurrentField(2); // AMOUNT
    EXPECT_TRUE(dlg->tbDelFld->isEnabled());
    dlg->tbDelFldClick();
    // A dropped live column stays in the grid with the mark D and can no longer be edited, unlike
    // a reverted insert, which disappears.
    EXPECT_EQ(mark(2), QStringLiteral("D"));
    EXPECT_FALSE(dlg->mFields->flags(dlg->mFields->index(2, 1)) & Qt::ItemIsEditable);

    // A second index on the new column, with its member chosen from the list.
    ASSERT_TRUE(dlg->ChangePage(TTableStrEditDlg::pgIndIx));
    dlg->tbNewIndClick();
    ASSERT_TRUE(dlg->SetIndexName(dlg->CurrentIndex(), "IX_NOTE"));
    // The list holds the columns that may still join the index. The new column is there before it
    // exists in the database.
    auto available = dlg->SrcList->findItems(QStringLiteral("NOTE"), Qt::MatchExactly);
    ASSERT_EQ(available.size(), 1);
    EXPECT_TRUE(dlg->SrcList->findItems(QStringLiteral("AMOUNT"), Qt::MatchExactly).isEmpty()) << "dropped";
    dlg->SrcList->setCurrentItem(available.first());
    // Moves the chosen entry into the current index, so both the index and the list entry must be
    // selected first.
    dlg->bInClick();
    EXPECT_EQ(dlg->Engine->IndexRows.last().FIELDS, QStringLiteral("NOTE"));

    dlg->bOKClick();
    ASSERT_EQ(dlg->ModalResult, 1) << dialog->messages.join(QLatin1Char('\n')).toStdString();
    // The description holds just the differences, NOTE created and AMOUNT dropped. The untouched
    // columns do not appear in it.
    ASSERT_EQ(desc->Fields->Count(), 2);
    // Only now does the live table change.
    v2->Execute();
    EXPECT_EQ(columnsOf("ORDERS"), QStringList({"ORDERS_ID", "TITLE", "NOTE"}));
    // The row inserted in SetUp must come through the change of columns.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select TITLE from ORDERS where ORDERS_ID = 1")).toString(),
              QStringLiteral("first"));
    EXPECT_EQ(access.SelectValue(QStringLiteral("select count(*) from sysindexes where name = 'IX_NOTE'")).toInt(), 1);
    // The metadata must agree with the table: the size 20 typed in the editor is stored there too.
    EXPECT_EQ(access.SelectValue(QStringLiteral("select FSIZE from METAFIELD where TABLE_NAME = 'ORDERS' and "
                                                "FIELD_NAME = 'NOTE'"))
                  .toInt(),
              20);
}

TEST_F(StructEditor, ScreenshotOnRequest)
{
    // Nothing here is needed for a normal run, so without a target folder the test is skipped and
    // not failed.
    if (qEnvironmentVariableIsEmpty("ORV_SCREENSHOT_DIR"))
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR not set";
    TDBVersion *v = version(3);
    TTableStruct *lines = describe(v, QStringLiteral("ORDER_LINES"), uaCreate);
    field(lines, "ORDER_LINES_ID", dtInteger, 0)->Options = {foRequired};
    field(lines, "ORDERS_ID", dtInteger, 0)->Options = {foRequired};
    field(lines, "NAME", dtString, 60);
    key(lines, "ORDER_LINES_ID");
    TLinkItem *l = lines->Links->Add();
    l->MasterTable = QStringLiteral("ORDERS");
    l->MasterFields = QStringLiteral("ORDERS_ID");
    l->DeleteAction = daCascade;
    l->Kind = tlkParent;
    lines->InsertBody->SetText(QStringLiteral("update ORDERS set AMOUNT = AMOUNT + 1\r\nfrom ORDERS, inserted\r\n"
                                              "where ORDERS.ORDERS_ID = inserted.ORDERS_ID"));
    // The table, its link and its trigger must exist in the database before open() can show them
    // for an alter. Version 3 therefore runs before version 2 is even made.
    v->Execute();
    open(uaAlter, QStringLiteral("ORDER_LINES"));
    dlg->resize(720, 480);
    dlg->show();
    dlg->tbNewFldClick();
    dlg->SetFieldText(dlg->CurrentFieldRow(), "NEW_NAME", "QUANTITY");
    // "num" completes to Numeric, a type that takes both the size and the precision entered next.
    dlg->SetFieldText(dlg->CurrentFieldRow(), "DT", "num");
    dlg->SetFieldText(dlg->CurrentFieldRow(), "SIZE", "10");
    dlg->SetFieldText(dlg->CurrentFieldRow(), "PREC", "2");
    dlg->PostFields();
    // Row 2 is NAME, so the picture shows a dropped column beside the new one.
    dlg->SetCurrentField(2);
    dlg->tbDelFldClick();
    // The names follow the page numbers 0 to 4, which the loop uses as index.
    const char *files[] = {"01-table.png", "02-fields.png", "03-indexes.png", "04-links.png", "05-insert-trigger.png"};
    for (int page = 0; page < 5; ++page) {
        ASSERT_TRUE(dlg->ChangePage(page)) << page;
        // Lets pending layout and paint events run, so that the picture shows the page just
        // chosen.
        QApplication::processEvents();
        screenshot(files[page]);
    }
}

} // namespace test_structeditor_ui_cpp
