// The resource description editor on a stand-in database: the maker's and
// any other database, what OK and Cancel save, the transaction around the
// save, the scrambled internal type, the search over the tabs, the
// attributes, the history window and the refusals before the window opens.
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/messaging/ui/rvtoolbar.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/rights/ui/rterrordlg.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/descr/resdescrhistory.h"
#include "orv_lib/stat/ui/statservices.h"
#include "tests/stat/ui/resdescr_fixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

namespace test_resdescr_cpp {

using resdescr_fixture::ResDescrDb;

class ResDescr : public ResDescrDb
{
protected:
    // Types the text at the end of the type's editor, as the user does.
    static void Type(TformResDescriptionEdit &f, int Type, const QString &Text)
    {
        f.SetActiveType(Type);
        TRichEdit2 *e = f.EditorOf(Type);
        e->moveCursor(QTextCursor::End);
        QTest::keyClicks(e, Text);
    }
    static QString Plain(TformResDescriptionEdit &f, int Type) { return f.EditorOf(Type)->toPlainText(); }
    int Count(const char *Table) { return Value(QStringLiteral("select count(*) from %1").arg(QLatin1String(Table))).toInt(); }
};

// ------------------------------------------------------------ databases

TEST_F(ResDescr, TheMakersDatabaseEditsFourTypesAnyOtherThreeWithTheMakersReadOnly)
{
    PutRow(1, 1, QStringLiteral("maker text"), "20240101", 1, "20240301 10:30", 3);
    PutRow(2, 0, ScrambleToHex(QStringLiteral("internal")));
    PutRow(3, 3, QStringLiteral("note"), "20240205 08:00", 4);
    const struct {
        bool Maker;
        int VisibleTabs;
        bool MakerReadOnly;
        bool ModifyPanelOnMakersTab;
    } cases[] = {{true, 4, false, true}, {false, 3, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Maker ? "maker" : "other");
        FreeResourceLists();
        SetMaker(c.Maker);
        const auto f = OpenWindow();
        EXPECT_EQ(f->IsMaker(), c.Maker);
        int visible = 0;
        for (int i = 0; i < f->PageControl->count(); ++i)
            visible += f->PageControl->isTabVisible(i);
        EXPECT_EQ(visible, c.VisibleTabs);
        EXPECT_EQ(f->PageControl->currentWidget(), f->tabORV);
        EXPECT_EQ(f->editORV->isReadOnly(), c.MakerReadOnly);
        EXPECT_EQ(f->ToolBarOf(1)->isVisible(), !c.MakerReadOnly);
        EXPECT_EQ(f->EditorOf(0) != nullptr, c.Maker);
        EXPECT_EQ(f->pModifyInfo->isVisible(), c.ModifyPanelOnMakersTab);
        if (c.ModifyPanelOnMakersTab) {
            EXPECT_EQ(f->fModifyDate->text(), QStringLiteral("01.03.2024 10:30"));
            EXPECT_EQ(f->fModifyUser->text(), QStringLiteral("user 3"));
        }
        // Each editor is tagged with its type; the tabs carry the captions.
        for (int type = 0; type < 4; ++type)
            if (TRichEdit2 *e = f->EditorOf(type)) {
                EXPECT_EQ(TformResDescriptionEdit::EditorType(e), type);
                EXPECT_EQ(f->PageControl->tabText(f->PageControl->indexOf(f->TabOf(type))),
                          GetResDescriptionCaption(type));
            }
        EXPECT_EQ(Plain(*f, 1), QStringLiteral("maker text"));
        if (c.Maker) {
            EXPECT_EQ(Plain(*f, 0), QStringLiteral("internal"));
        }
        // Tab images: a stored description, none for an empty type.
        EXPECT_EQ(f->TabImage(1), 0);
        EXPECT_EQ(f->TabImage(2), -1);
        // A type never saved shows no last change, one never changed its
        // creation.
        f->SetActiveType(2);
        EXPECT_FALSE(f->pModifyInfo->isVisible());
        f->SetActiveType(3);
        EXPECT_TRUE(f->pModifyInfo->isVisible());
        EXPECT_EQ(f->fModifyDate->text(), QStringLiteral("05.02.2024 08:00"));
        EXPECT_EQ(f->fModifyUser->text(), QStringLiteral("user 4"));
    }
}

// ---------------------------------------------------------------- saving

TEST_F(ResDescr, OkSavesTheChangedTypesWithNewKeysAndTheHistoryKeepsTheReplacedTexts)
{
    SetMaker(true);
    PutRow(50, 2, QStringLiteral("{\\rtf1 old client}"));
    const struct {
        const char *Name;
        QList<int> Typed;
        int Rows;            // description rows afterwards
        int History;         // history rows afterwards
        QList<int> NewKeys;  // keys of the rows inserted
    } cases[] = {
        {"no edit", {}, 1, 0, {}},
        {"one new type", {3}, 2, 0, {101}},
        {"an existing and a new type", {1, 2}, 3, 1, {102}},
        {"all four", {0, 1, 2, 3}, 4, 4, {103}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype from = mark();
        const bool ok = RunEditor([&](TformResDescriptionEdit &f) {
            for (int type : c.Typed)
                Type(f, type, QStringLiteral(" more%1").arg(type));
            f.buttonOK->click();
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(Count("RES_DESCRIPTIONS"), c.Rows);
        EXPECT_EQ(Count("RES_DESCRIPTIONS_HIS"), c.History);
        for (int key : c.NewKeys)
            EXPECT_EQ(Value(QStringLiteral("select RESOURCE_ID from RES_DESCRIPTIONS where RES_DESCRIPTIONS_ID = %1")
                                .arg(key))
                          .toInt(),
                      7);
        if (c.Typed.isEmpty()) {
            EXPECT_TRUE(writes(from).isEmpty()) << writes(from).join(QLatin1Char('\n')).toStdString();
        }
    }
    // The first change of the client's text left the old text with the
    // session's user.
    EXPECT_EQ(Value("select DESCRIPTION from RES_DESCRIPTIONS_HIS where RES_DESCRIPTIONS_HIS_ID = 501").toString(),
              QStringLiteral("{\\rtf1 old client}"));
    EXPECT_EQ(Value("select KRN_CREATE_USER_ID from RES_DESCRIPTIONS_HIS where RES_DESCRIPTIONS_HIS_ID = 501").toInt(),
              5);
    EXPECT_TRUE(Stored(2).startsWith(QLatin1String("{\\rtf")));
    EXPECT_NE(Stored(2).indexOf(QLatin1String("more2 more2")), -1);
    // The history window names the users: the creator of the row for the
    // first text, the session's user for each change.
    const auto f = OpenWindow();
    f->SetActiveType(2);
    f->ShowHistory(false);
    QStringList users;
    TDataSet *rows = f->History()->CHist;
    for (rows->First(); !rows->Eof(); rows->Next())
        users << rows->FieldByName(QStringLiteral("UPDATE_USER"))->AsString();
    users.sort();
    EXPECT_EQ(users, (QStringList{"user 1", "user 5", "user 5"}));
}

TEST_F(ResDescr, TheInternalTypeIsStoredScrambledAndReadBack)
{
    SetMaker(true);
    QString rtf;
    RunEditor([&](TformResDescriptionEdit &f) {
        Type(f, 0, QStringLiteral("secret recipe"));
        rtf = f.EditorOf(0)->SaveRtf();
        f.buttonOK->click();
    });
    const QString stored = Stored(0);
    EXPECT_EQ(stored, ScrambleToHex(rtf));
    EXPECT_EQ(stored.indexOf(QLatin1String("secret")), -1);
    const auto f = OpenWindow();
    EXPECT_EQ(Plain(*f, 0), QStringLiteral("secret recipe"));
    EXPECT_FALSE(f->TypeChanged(0));
    // Outside the maker's database the type is neither read nor saved.
    FreeResourceLists();
    SetMaker(false);
    const qsizetype from = mark();
    RunEditor([&](TformResDescriptionEdit &g) {
        EXPECT_EQ(g.EditorOf(0), nullptr);
        Type(g, 2, QStringLiteral("client"));
        g.buttonOK->click();
    });
    EXPECT_EQ(Stored(0), stored);
    EXPECT_EQ(journalCount(QStringLiteral("update RES_DESCRIPTIONS set DESCRIPTION ="), from), 1);
    EXPECT_EQ(Count("RES_DESCRIPTIONS"), 2);
}

TEST_F(ResDescr, AFailureOnTheSecondTypeSavesNone)
{
    PutRow(50, 2, QStringLiteral("{\\rtf1 old client}"));
    const qsizetype from = mark();
    db->InjectError(2627, 1, QStringLiteral("values (@ID"));
    EXPECT_ANY_THROW(RunEditor([&](TformResDescriptionEdit &f) {
        Type(f, 2, QStringLiteral(" changed"));
        Type(f, 3, QStringLiteral("new note"));
        f.buttonOK->click();
    }));
    EXPECT_EQ(Stored(2), QStringLiteral("{\\rtf1 old client}"));
    EXPECT_EQ(Count("RES_DESCRIPTIONS"), 1);
    EXPECT_EQ(Count("RES_DESCRIPTIONS_HIS"), 0);
    EXPECT_EQ(Value("select LAST_VALUE from ID_VALUES where KEY_NAME = 'RES_DESCRIPTIONS'").toInt(), 100);
    // The client's text was saved before the note's failed.
    EXPECT_EQ(journalCount(QStringLiteral("update RES_DESCRIPTIONS set DESCRIPTION ="), from), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ------------------------------------------------------------ closing

TEST_F(ResDescr, CaptionMarksAndTheClosingQuestion)
{
    PutRow(50, 2, QStringLiteral("{\\rtf1 kept}"));
    const QString client = GetResDescriptionCaption(2);
    // Typing marks the tab; the text back as loaded and the tab left, the
    // mark goes and Cancel closes without a question.
    EXPECT_FALSE(RunEditor([&](TformResDescriptionEdit &f) {
        Type(f, 2, QStringLiteral("x"));
        const int tab = f.PageControl->indexOf(f.tabClient);
        EXPECT_EQ(f.PageControl->tabText(tab), client + QStringLiteral(" * "));
        QTest::keyClick(f.editClient, Qt::Key_Backspace);
        f.SetActiveType(3);
        EXPECT_EQ(f.PageControl->tabText(tab), client);
        f.buttonCancel->click();
    }));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_FALSE(stayedOpen);

    // With a change: the question; its buttons keep the window open, close
    // without saving, or save.
    const struct {
        int Answer;
        bool Result, StaysOpen;
        const char *Text;
    } cases[] = {{2, false, true, "{\\rtf1 kept}"}, {1, false, false, "{\\rtf1 kept}"}, {0, true, false, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answer);
        dialogs->messages.clear();
        dialogs->answer = [&](int) { return c.Answer; };
        EXPECT_EQ(RunEditor([&](TformResDescriptionEdit &f) {
                      Type(f, 2, QStringLiteral(" edited"));
                      f.buttonCancel->click();
                      if (c.StaysOpen) {
                          EXPECT_NE(Plain(f, 2).indexOf(QLatin1String("edited")), -1);
                      }
                  }),
                  c.Result);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.at(0),
                  QString::fromUtf8("Описание ресурса было изменено.\r\n( \"") + client + QStringLiteral("\" )"));
        EXPECT_EQ(dialogs->requests.at(0).Captions,
                  (QStringList{QString::fromUtf8("Сохранить"), QString::fromUtf8("Выйти без сохранения"),
                               QString::fromUtf8("Отмена")}));
        EXPECT_EQ(dialogs->requests.at(0).DefaultIndex, 2);
        EXPECT_EQ(stayedOpen, c.StaysOpen);
        if (c.Text) {
            EXPECT_EQ(Stored(2), QLatin1String(c.Text));
        } else {
            EXPECT_NE(Stored(2).indexOf(QLatin1String("edited")), -1);
        }
    }
    // Closing the window itself asks as well.
    dialogs->messages.clear();
    dialogs->answer = [](int) { return 1; };
    EXPECT_FALSE(RunEditor([&](TformResDescriptionEdit &f) {
        Type(f, 3, QStringLiteral("note"));
        f.close();
    }));
    EXPECT_EQ(dialogs->messages.size(), 1);
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(Count("RES_DESCRIPTIONS"), 1);
}

// ---------------------------------------------------------------- search

TEST_F(ResDescr, TheSearchVisitsTheTabsFromTheActiveOneAndMarksTheHits)
{
    SetMaker(true);
    PutRow(1, 1, QStringLiteral("{\\rtf1 green apple}"));
    PutRow(2, 2, QStringLiteral("{\\rtf1 pear}"));
    PutRow(3, 3, QStringLiteral("{\\rtf1 an Apple a day}"));
    const auto f = OpenWindow();
    f->SetActiveType(2);
    // From the client's tab: 2, 3, 0, 1; the first hit's tab becomes active.
    EXPECT_TRUE(f->SearchAllTabs(QStringLiteral("APPLE")));
    EXPECT_EQ(f->ActiveType(), 3);
    EXPECT_EQ(f->TabImage(3), 1);
    EXPECT_EQ(f->TabImage(1), 1);
    EXPECT_EQ(f->TabImage(2), 0);
    EXPECT_EQ(f->TabImage(0), -1);
    EXPECT_EQ(f->EditorOf(3)->textCursor().selectedText(), QStringLiteral("Apple"));

    // An edit of the search text forgets the search and its marks.
    f->edSearch->setFocus();
    QTest::keyClicks(f->edSearch, QStringLiteral("x"));
    EXPECT_TRUE(f->SearchText().isEmpty());
    EXPECT_EQ(f->TabImage(3), 0);

    // A text no tab holds: the message; an empty text succeeds.
    f->edSearch->setText(QStringLiteral("plum"));
    f->bSearch->click();
    EXPECT_EQ(dialogs->messages, QStringList{QString::fromUtf8("\"plum\" не найден")});
    EXPECT_TRUE(f->SearchAllTabs(QString()));

    // Next from the caret, then again from the start, on the active tab.
    f->SetActiveType(1);
    f->edSearch->setText(QStringLiteral("e"));
    f->bSearchNextClick();
    const int first = f->editORV->textCursor().position();
    QTest::keyClick(f->editORV, Qt::Key_F3);
    EXPECT_GT(f->editORV->textCursor().position(), first);
    for (int i = 0; i < 4; ++i)
        f->bSearchNextClick();
    EXPECT_EQ(f->editORV->textCursor().selectedText(), QStringLiteral("e"));

    // Ctrl+A in an editor selects its whole text.
    QTest::keyClick(f->editORV, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f->editORV->textCursor().selectedText(), QStringLiteral("green apple"));

    // Esc in the search field empties it.
    f->edSearch->setFocus();
    QTest::keyClick(f->edSearch, Qt::Key_Escape);
    EXPECT_TRUE(f->edSearch->text().isEmpty());
}

// ------------------------------------------------------------ attributes

TEST_F(ResDescr, AttributesGoInAtTheCaret)
{
    const IResDescriptionAttributesPtr a = NewResDescriptionAttributes();
    EXPECT_EQ(a->Add(QStringLiteral("[rep.ini]"), QStringLiteral("Report"), QStringLiteral("rep - Report")), 1);
    EXPECT_EQ(a->Add(QStringLiteral("AMOUNT"), QStringLiteral("Amount"), QStringLiteral("AMOUNT - Amount")), 2);
    EXPECT_EQ(a->Add(QStringLiteral("NAME"), QStringLiteral("Name"), QStringLiteral("NAME - Name")), 3);
    EXPECT_EQ(a->GetCount(), 3);
    EXPECT_EQ(a->GetTitle(2), QStringLiteral("Amount"));
    EXPECT_EQ(a->GetName(9), QString());
    a->SetCurrentName(QStringLiteral("amount"));

    PutRow(2, 2, QStringLiteral("{\\rtf1 head tail}"));
    const auto f = OpenWindow(a);
    TDataSet *rows = f->sourceAttributes->DataSet();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    EXPECT_TRUE(f->tbAddAttr->isEnabled());
    f->SetActiveType(2);
    QTextCursor at = f->editClient->textCursor();
    at.setPosition(5);
    f->editClient->setTextCursor(at);
    // The add button: the row's text and a line break, then the next row.
    f->tbAddAttr->click();
    f->tbAddAttr->click();
    EXPECT_EQ(Plain(*f, 2), QStringLiteral("head AMOUNT - Amount\nNAME - Name\ntail"));
    // A double click: the row's text and a blank.
    rows->First();
    f->InsertAttribute(false);
    EXPECT_EQ(Plain(*f, 2), QStringLiteral("head AMOUNT - Amount\nNAME - Name\nrep - Report tail"));
    // A glossary phrase goes in the same way, a blank one not at all.
    f->ApplyGlossaryItem(QStringLiteral("  "));
    f->ApplyGlossaryItem(QStringLiteral("urgent"));
    EXPECT_EQ(Plain(*f, 2), QStringLiteral("head AMOUNT - Amount\nNAME - Name\nrep - Report urgent tail"));
    TGlossaryControlInfo info;
    f->GetGlossaryInfo(info);
    EXPECT_EQ(info.FieldName, QStringLiteral("TYPE2"));
    EXPECT_EQ(info.TableName, QStringLiteral("RES_DESCRIPTIONS"));
    // Nothing goes into a read-only editor.
    f->SetActiveType(1);
    f->InsertAttribute(true);
    f->ApplyGlossaryItem(QStringLiteral("urgent"));
    EXPECT_TRUE(Plain(*f, 1).isEmpty());
    f->GetGlossaryInfo(info);
    EXPECT_TRUE(info.FieldName.isEmpty());

    // Without attributes the commands are off.
    f->SetAttributes(nullptr);
    EXPECT_FALSE(f->tbAddAttr->isEnabled());
    EXPECT_FALSE(f->gridAttributes->isEnabled());
}

// --------------------------------------------------------------- history

TEST_F(ResDescr, TheHistoryShowsEachVersionWithTheChangeThatWroteIt)
{
    PutRow(60, 2, QStringLiteral("v3"), "20240101", 1, "20240301", 3);
    PutRow(61, 3, QStringLiteral("note"), "20240105", 4, "20240106", 4);
    PutRow(62, 1, QStringLiteral("maker"), "20240107", 4, "20240108", 4);
    // As the database writes it (the replacing user as the row's creator),
    // and with a modification of its own.
    access.ExecSQL("insert into RES_DESCRIPTIONS_HIS (RES_DESCRIPTIONS_HIS_ID, RES_DESCRIPTIONS_ID, DESCRIPTION, "
                   "UPDATE_DATE, KRN_CREATE_DATE, KRN_CREATE_USER_ID) values "
                   "(10, 60, 'v1', '20240201', '20240201', 2)");
    access.ExecSQL("insert into RES_DESCRIPTIONS_HIS (RES_DESCRIPTIONS_HIS_ID, RES_DESCRIPTIONS_ID, DESCRIPTION, "
                   "UPDATE_DATE, KRN_MODIFY_DATE, KRN_MODIFY_USER_ID) values "
                   "(11, 60, 'v2', '20240301', '20240301', 3)");
    const auto f = OpenWindow();
    f->SetActiveType(2);
    f->bHistory->click();
    TfResDescrHistory *h = f->History();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->isVisible());
    const auto rows = [h] {
        QStringList out;
        for (h->CHist->First(); !h->CHist->Eof(); h->CHist->Next()) {
            TField *date = h->CHist->FieldByName(QStringLiteral("UPDATE_DATE"));
            out << h->CHist->FieldByName(QStringLiteral("sDescr"))->AsString() + QLatin1Char(' ') +
                       (date->IsNull() ? QStringLiteral("-") : FormatDateTime(QStringLiteral("yyyy-mm-dd"), date->AsDateTime())) +
                       QLatin1Char(' ') + h->CHist->FieldByName(QStringLiteral("UPDATE_USER"))->AsString();
        }
        h->CHist->First();
        return out;
    };
    EXPECT_EQ(rows(), (QStringList{"v3 2024-03-01 user 3", "v2 2024-02-01 user 2", "v1 2024-01-01 user 1"}));
    EXPECT_EQ(h->rbCurrentTab->text(), GetResDescriptionCaption(2));
    EXPECT_TRUE(h->rbCurrentTab->isChecked());
    EXPECT_EQ(h->fDescription->toPlainText(), QStringLiteral("v3"));
    // The editor's tab moves the history along; a type without replaced
    // texts shows its current row only.
    f->SetActiveType(3);
    EXPECT_EQ(rows(), QStringList{"note 2024-01-06 user 4"});
    // All types, without the maker's in this database.
    h->rbAll->click();
    EXPECT_TRUE(h->ShowsAll());
    EXPECT_EQ(rows().size(), 4);
    EXPECT_TRUE(h->HistorySql().contains(QLatin1String("not(RES_DESCRIPTIONS.DESCRIPTION_TYPE in (0, 1))")));
    h->rbCurrentTab->click();
    EXPECT_EQ(rows().size(), 1);
}

// ------------------------------------------------------- entry operations

TEST_F(ResDescr, RefusalsBeforeTheWindowOpens)
{
    QStringList refused;
    TformResDescriptionEdit::RightsErrorDialog() = [&](const QString &r) { refused << r; };
    const auto restore = OnScopeExit([] {
        TformResDescriptionEdit::RightsErrorDialog() = [](const QString &r) { ShowRightsError(r, QString()); };
    });
    SetRight(false);
    EXPECT_FALSE(CanEditDescriptionResource());
    EXPECT_FALSE(RunEditor([](TformResDescriptionEdit &f) { f.buttonOK->click(); }));
    EXPECT_EQ(refused, QStringList{QStringLiteral("dskCanEditDescriptionResource")});
    SetRight(true);
    EXPECT_TRUE(CanEditDescriptionResource());
    // No such resource: the message.
    EXPECT_FALSE(ShowResourceDescriptionEditor(nullptr, ResType(), QStringLiteral("other.ini"), nullptr));
    EXPECT_EQ(dialogs->messages, QStringList{QString::fromUtf8("Ресурс пока не сохранен")});
    // A resource without a stored id.
    FreeResourceLists();
    resdescr_fixture::Storage::ResourceId() = 0;
    try {
        EditResourceDescription(nullptr, Resource(), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EResDescrError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource error. ID = 0"));
    }
}

TEST_F(ResDescr, TheReportDescriptionCommandOpensTheEditorWithItsEntries)
{
    RegisterStatServices();
    const auto unregister = OnScopeExit([] { UnregisterStatServices(); });
    const std::unique_ptr<TStatReport> report =
        CreateStatReport(QStringLiteral("rep"), QStringLiteral("Monthly"), 0, false, true, 0);
    QString caption;
    QStringList names;
    QTimer::singleShot(0, qApp, [&] {
        auto *f = qobject_cast<TformResDescriptionEdit *>(QApplication::activeModalWidget());
        if (!f)
            return;
        caption = f->windowTitle();
        TDataSet *rows = f->sourceAttributes->DataSet();
        for (rows->First(); !rows->Eof(); rows->Next())
            names << rows->FieldByName(QStringLiteral("NAME"))->AsString();
        f->buttonOK->click();
    });
    EditStatReportDescription(*report, &access, nullptr);
    EXPECT_EQ(caption, QString::fromUtf8("Описание ресурса ([") + GetResTypeCode(ResType()) + QStringLiteral("] REP.INI)"));
    EXPECT_EQ(names, QStringList{QStringLiteral("[rep.ini]")});

    // An owner owns the window; it stays a window of its own.
    QWidget owner;
    bool window = false, owned = false;
    QTimer::singleShot(0, qApp, [&] {
        auto *f = qobject_cast<TformResDescriptionEdit *>(QApplication::activeModalWidget());
        if (!f)
            return;
        window = f->isWindow();
        owned = f->parentWidget() == &owner;
        f->buttonCancel->click();
    });
    EXPECT_FALSE(ShowResourceDescriptionEditor(&owner, ResType(), QStringLiteral("rep.ini"), nullptr));
    EXPECT_TRUE(window);
    EXPECT_TRUE(owned);
}

} // namespace test_resdescr_cpp
