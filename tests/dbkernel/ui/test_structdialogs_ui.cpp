// The "New link" and custom-data windows of the structure editor as a user
// works them: choices, refusals that keep the input, and what OK leaves in
// the editor's model.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/ui/structdialogs.h"
#include "tests/support/struct_engine_fixture.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace test_structdialogs_ui_cpp {

// Works the two dialogs through their widgets and then reads the rows of the engine they were
// given. The fixture describes table T1, loads it into the engine and offers the master tables M
// and NOKEY. A dialog gets its engine first, then its kind or its data, and writes back when OK is
// accepted. Refused input leaves the dialog open, with a message in the recording dialog.
QString u(const char *s) { return QString::fromUtf8(s); }

void screenshot(QWidget *w, const char *file)
{
    // Without the environment variable no picture is written and the test goes on unchanged.
    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (!out.isEmpty())
        w->grab().save(out + QLatin1Char('/') + QString::fromLatin1(file));
}

// A new table T1 (ID key hidden, NAME string 3 with lookups, CODE integer)
// in an engine; master M with key M_ID; the data language is Russian.
class StructDialogsUi : public struct_engine_fixture::StructEngineTest
{
protected:
    StructDialogsUi() : StructEngineTest(QStringLiteral("structdialogsui")) {}
    void SetUp() override
    {
        StructEngineTest::SetUp();
        access.SetLanguage(2);
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('M', 'M_ID')"));
        // A master with an empty key list, for the case where the dialog cannot propose any key
        // pair.
        access.ExecSQL(QStringLiteral("insert METATABLE(TABLE_NAME, KEY_FIELDS) values('NOKEY', '')"));
        // The type of M_ID matters: a referencing column that T1 does not have yet takes it over.
        access.ExecSQL(QStringLiteral("insert METAFIELD(TABLE_NAME, FIELD_NAME, DATATYPE, FSIZE, FPREC, CUSTOM) "
                                      "values('M', 'M_ID', 1, 0, 0, '')"));
        describe(QStringLiteral("T1"), QStringLiteral("T1_1"), uaCreate);
        desc.Custom->SetText(u("Label=#fra#Commandes#eng#Orders\r\nStatHidden=1"));
        // The hidden key takes up a row in the engine but not in the dialog's field grid, so the
        // two count differently.
        field("ID", dtInteger, 0, "")->Options.Include(foHidden);
        field("NAME", dtString, 3, "Label=Имя\r\nLookupKeys=A,B\r\nLookupValues=#fra#Aa#rus#Аа,Bee");
        field("CODE", dtInteger, 0, "Label=#fra#Code#rus#Код#eng#Code");
        // Loaded last, because the engine takes in the table as described up to this point.
        engine.LoadTableStruct(&desc);
    }
    std::unique_ptr<TfNewLink> newLink()
    {
        std::unique_ptr<TfNewLink> dlg(CreateForm<TfNewLink>());
        dlg->setWindowTitle(QStringLiteral("New table T1 - [create link]"));
        dlg->fTList->addItems({QStringLiteral("M"), QStringLiteral("NOKEY")});
        // Filling an empty combo box selects its first entry, so the choice is set back to none.
        dlg->fTList->setCurrentIndex(-1);
        dlg->SetEditor(&engine);
        dlg->SetKind(0);
        dlg->show();
        return dlg;
    }
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user. The signal is therefore sent by hand.
    static void pick(TfNewLink *dlg, int index)
    {
        dlg->fTList->setCurrentIndex(index);
        Q_EMIT dlg->fTList->activated(index);
    }

    // The dialogs work on this object. They are local to the tests and so are gone before the
    // fixture destroys it.
    TTableStructEngine engine;
};

TEST_F(StructDialogsUi, NewLinkChoicesFollowTheKindAndTheMaster)
{
    auto dlg = newLink();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New table T1 - [create link]"));
    EXPECT_TRUE(dlg->fReq->isChecked()) << "the table is being created";
    EXPECT_FALSE(dlg->bOK->isEnabled());
    ASSERT_EQ(dlg->fTableLinkKind->count(), 4);
    EXPECT_EQ(dlg->fTableLinkKind->itemText(1), u("Родительская таблица"));

    pick(dlg.get(), 0);
    ASSERT_EQ(dlg->G->rowCount(), 1);
    // With nothing else entered, the referencing column is proposed under the name of the master's
    // key.
    EXPECT_EQ(dlg->G->item(0, 0)->text() + QLatin1Char('>') + dlg->G->item(0, 1)->text(), QStringLiteral("M_ID>M_ID"));
    EXPECT_FALSE(dlg->G->item(0, 0)->flags() & Qt::ItemIsEditable) << "the master's key is fixed";
    EXPECT_TRUE(dlg->bOK->isEnabled());

    struct TCase
    {
        int kind;
        bool reqChecked, reqEnabled, actEnabled;
        int action;
    };
    // Unticked by hand first, so that the first case shows the kind itself ticking it again.
    dlg->fReq->setChecked(false);
    // Kind 1 forces the required mark and fixes the delete action, kind 3 forces the mark but
    // leaves the action open, and kind 0 frees both. Going back to kind 0 does not untick the
    // mark.
    const TCase cases[] = {{1, true, false, false, 1}, {3, true, false, true, 1}, {0, true, true, true, 1}};
    for (const TCase &c : cases) {
        dlg->fTableLinkKind->setCurrentIndex(c.kind);
        EXPECT_EQ(dlg->fReq->isChecked(), c.reqChecked) << c.kind;
        EXPECT_EQ(dlg->fReq->isEnabled(), c.reqEnabled) << c.kind;
        EXPECT_EQ(dlg->fAct->isEnabled(), c.actEnabled) << c.kind;
        EXPECT_TRUE(dlg->fActItems[c.action]->isChecked()) << c.kind;
    }
    dlg->fTableLinkKind->setCurrentIndex(1);
    // T1 has no column MASTER_ID, so OK must add one besides the link.
    dlg->G->item(0, 1)->setText(QStringLiteral("MASTER_ID"));
    screenshot(dlg.get(), "newlink.png");

    dlg->bOK->click();
    EXPECT_EQ(dlg->ModalResult, 1);
    ASSERT_EQ(engine.LinkRows.size(), 1);
    EXPECT_EQ(engine.LinkRows[0].MASTER + QLatin1Char(':') + engine.LinkRows[0].REFERENCE + QLatin1Char(':') +
                  engine.LinkRows[0].ACT,
              QStringLiteral("M:MASTER_ID:Cascade"));
    // The new column is an Integer like M_ID, the key it refers to.
    EXPECT_EQ(engine.FieldRows.last().NEW_NAME + QLatin1Char(' ') + engine.FieldRows.last().DT,
              QStringLiteral("MASTER_ID Integer"));
}

TEST_F(StructDialogsUi, NewLinkWithoutKeysKeepsTheDialogOpen)
{
    auto dlg = newLink();
    dlg->InsertKeyRow();
    EXPECT_EQ(dlg->G->rowCount(), 0) << "no master named yet";
    pick(dlg.get(), 1); // NOKEY: no key of its own
    EXPECT_EQ(dlg->G->rowCount(), 0);
    EXPECT_FALSE(dlg->bOK->isEnabled());
    // Called directly, because a click on the disabled OK button would do nothing.
    dlg->Accept();
    EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("Master fields is required")});
    EXPECT_EQ(dlg->ModalResult, 0);
    EXPECT_TRUE(engine.LinkRows.isEmpty());

    // The same call added nothing before; now that a master is chosen, it adds an empty key row.
    dlg->InsertKeyRow();
    ASSERT_EQ(dlg->G->rowCount(), 1);
    dlg->G->item(0, 0)->setText(QStringLiteral("NOKEY_ID"));
    EXPECT_EQ(dlg->G->item(0, 1)->text(), QStringLiteral("NOKEY_ID")) << "the referencing column follows the key";
    EXPECT_TRUE(dlg->bOK->isEnabled());
}

TEST_F(StructDialogsUi, CustomDataShowsLanguagesAndJoinsThemOnOk)
{
    // A link on CODE with a label of its own, so that the window has link texts to show.
    TStructLinkRow link;
    link.REFERENCE = QStringLiteral("CODE");
    link.LINK_ID = 3;
    link.CUSTOM = QStringLiteral("Label=Client");
    engine.LinkRows << link;
    std::unique_ptr<TfCustomEdit> dlg(CreateForm<TfCustomEdit>());
    // The source must be set before Load, which fills the grids from it.
    dlg->SetSource(&engine);
    dlg->setWindowTitle(QStringLiteral("Custom data - T1"));
    dlg->Load();
    dlg->show();

    EXPECT_EQ(dlg->GTable->rowCount(), 2);
    EXPECT_EQ(dlg->GTable->horizontalHeaderItem(1)->text(), QStringLiteral("French"));
    // Column 1 is French and column 4 English, taken from the tagged parts of the one Label line.
    EXPECT_EQ(dlg->GTable->item(0, 1)->text() + QLatin1Char('|') + dlg->GTable->item(0, 4)->text(),
              QStringLiteral("Commandes|Orders"));
    EXPECT_TRUE(dlg->cbStatHidden->isChecked());
    ASSERT_EQ(dlg->GFields->rowCount(), 2) << "the hidden key is not listed";
    EXPECT_EQ(dlg->GFields->item(0, 0)->text(), QStringLiteral("NAME"));
    EXPECT_EQ(dlg->GFields->item(0, 2)->text(), u("Имя"));
    EXPECT_TRUE(dlg->pLook->isVisible());
    EXPECT_EQ(dlg->pLookHeader->text(), QStringLiteral("NAME - [Lookup values]"));
    EXPECT_TRUE(dlg->cbLook->isChecked());
    // NAME already has lookup values, so the tick only reports them and cannot be removed here.
    EXPECT_FALSE(dlg->cbLook->isEnabled());
    EXPECT_EQ(dlg->GLook->rowCount(), 3) << "two keys and a row for a new one";
    EXPECT_TRUE(dlg->pLink->isVisible());
    screenshot(dlg.get(), "customedit.png");

    // A key too long for the column is refused and stays as typed.
    dlg->GLook->item(2, 0)->setText(QStringLiteral("LONG"));
    // NAME holds 3 characters and LONG has 4.
    EXPECT_EQ(dialog->messages, QStringList{QStringLiteral("Key too long: max length is 3 characters.")});
    EXPECT_EQ(dlg->GLook->item(2, 0)->text(), QStringLiteral("LONG"));
    dlg->GLook->item(2, 0)->setText(QStringLiteral("C"));
    // One text cell is filled for key C, and OK writes it as plain Ce without a language tag.
    dlg->GLook->item(2, 3)->setText(QStringLiteral("Ce"));

    // Row 1 is CODE, which has no lookup values: the panel disappears and the box can now be
    // ticked.
    dlg->GFields->setCurrentCell(1, 0);
    EXPECT_FALSE(dlg->pLook->isVisible());
    EXPECT_TRUE(dlg->cbLook->isEnabled());
    dlg->cbLook->setChecked(true);
    EXPECT_TRUE(dlg->pLook->isVisible());

    // The same text in the four languages is joined into one label without tags.
    for (int l = 1; l <= 4; ++l)
        dlg->GTable->item(0, l)->setText(QStringLiteral("Same"));
    dlg->GLink->item(0, 1)->setText(QStringLiteral("Client"));
    dlg->cbStatHidden->setChecked(false);
    dlg->bOK->click();
    EXPECT_EQ(dlg->ModalResult, 1);
    // Unticking the box removed the StatHidden line altogether, not just its value.
    EXPECT_EQ(engine.TableRow.CUSTOM, QStringLiteral("Label=Same\r\n"));
    // The engine counts the hidden ID as row 0, so NAME is row 1 here although it is row 0 in the
    // grid. The new key and its value are added at the end of their lists, which must keep the
    // same order.
    EXPECT_EQ(engine.FieldRows[1].CUSTOM,
              u("Label=Имя\r\nLookupKeys=A,B,C\r\nLookupValues=#fra#Aa#rus#Аа,Bee,Ce\r\n"));
    // The rewritten texts above end in CR LF and this one does not, so it was left as it was.
    EXPECT_EQ(engine.LinkRows[0].CUSTOM, QStringLiteral("Label=Client")) << "equal texts: nothing changed";
}

} // namespace test_structdialogs_ui_cpp
