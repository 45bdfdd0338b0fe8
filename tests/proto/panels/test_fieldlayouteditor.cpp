// The field layout editor over a record panel: configurations added,
// renamed and deleted, roles kept per configuration, the text menu's
// attributes and fields, the advanced field list, OK and Cancel.
// Offscreen, driven through the windows' own buttons and menu items.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/ui/panels/fieldlayouteditor.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include "tests/support/recording_dialog.h"

#include <QtCore/QTimer>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_fieldlayouteditor_cpp {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Answers the code-and-name dialog once it is shown modally.
void answerNewConf(const QString &code, const QString &name, bool ok, QString *seenCode = nullptr,
                   QString *seenName = nullptr)
{
    QTimer::singleShot(0, [=] {
        auto *d = qobject_cast<TfCreateNewConf *>(QApplication::activeModalWidget());
        if (!d) {
            answerNewConf(code, name, ok, seenCode, seenName);
            return;
        }
        if (seenCode)
            *seenCode = d->eCode->text();
        if (seenName)
            *seenName = d->eName->text();
        d->eCode->setText(code);
        d->eName->setText(name);
        QTest::mouseClick(ok ? d->btnOK : d->btnCancel, Qt::LeftButton);
    });
}

class FieldLayoutEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.FieldDefs().Add(u("NAME"), ftString, 30);
        data.FieldDefs().Add(u("AGE"), ftString, 30);
        data.FieldDefs().Add(u("PHONE"), ftString, 30);
        data.CreateDataSet();
        data.FieldByName(u("NAME"))->SetDisplayLabel(u("Name"));
        data.FieldByName(u("AGE"))->SetDisplayLabel(u("Age"));
        data.FieldByName(u("PHONE"))->SetDisplayLabel(u("Phone"));
        data.AppendRecord({u("Ivanov"), u("40"), u("111")});
        panel.SetShownDataSet(&data);
        setup.FieldItems = QStringList{u("Name:"), u("Age:"), u("Phone:")};
        setup.Configs.AddConfig(u("0"), u("Default configuration"));
        setup.Configs.GetRoles(0)->Layout.Assign(QStringList{u("Name:Age:")});
        const int n = setup.Configs.AddConfig(u("N1"), u("Nurses"));
        setup.Configs.GetRoles(n)->Add(u("NURSE"));
        setup.Configs.GetRoles(n)->Layout.Assign(QStringList{u("Phone:")});
        const int t = setup.Configs.AddConfig(u("T1"), u("Typical"));
        setup.Configs.GetRoles(t)->RoleType = true;
        setup.Configs.GetRoles(t)->Add(u("K2"));
        setup.CurrentCode = u("N1");
        dialogs = std::make_shared<test_support::RecordingDialog>();
        dialogs->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        TOrvAppComponentFactory::SetShowMessageHook(
            [this](const QString &msg, TMsgDlgType) { shownMessages << msg; });
        editor = std::make_unique<TfmOutputFieldsEdit>();
        // Roles 5 DOCTOR, 7 NURSE; typical users 20 (K2) and 21 without KOD1.
        editor->RoleRows = [](bool typical) {
            return typical ? TRoleRows{{u("20"), u("K2")}, {u("21"), QString()}}
                           : TRoleRows{{u("5"), u("DOCTOR")}, {u("7"), u("NURSE")}};
        };
    }
    void TearDown() override
    {
        CloseFieldsList();
        editor.reset();
        TOrvAppComponentFactory::SetShowMessageHook(nullptr);
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
    }
    QStringList comboItems() const
    {
        QStringList r;
        for (int i = 0; i < editor->cbConfig->count(); ++i)
            r << editor->cbConfig->itemText(i);
        return r;
    }
    void choose(int index)
    {
        editor->cbConfig->setCurrentIndex(index);
    }
    // The memo's text with the caret at "|".
    void setMemo(const QString &textWithCaret)
    {
        QString t = textWithCaret;
        const int caret = int(t.indexOf(QLatin1Char('|')));
        t.remove(caret, 1);
        editor->Memo->setPlainText(t);
        QTextCursor c = editor->Memo->textCursor();
        c.setPosition(caret);
        editor->Memo->setTextCursor(c);
    }
    QString memo() const { return editor->Memo->toPlainText(); }
    QStringList layoutOf(int index) const
    {
        QStringList r;
        const TRolesList *roles = editor->Configs().GetRoles(index);
        for (int i = 0; i < roles->Layout.Count(); ++i)
            r << roles->Layout.Strings(i);
        return r;
    }
    QStringList rolesOf(int index) const
    {
        QStringList r;
        const TRolesList *roles = editor->Configs().GetRoles(index);
        for (int i = 0; i < roles->Count(); ++i)
            r << roles->Strings(i);
        return r;
    }

    TClientDataSet data;
    TFormDsgnControl panel;
    TFieldLayoutEditorSetup setup;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    QStringList shownMessages;
    std::unique_ptr<TfmOutputFieldsEdit> editor;
};

TEST_F(FieldLayoutEditor, LoadingShowsTheDefaultFirstAndTheRolesOfEachConfiguration)
{
    editor->LoadFromPanel(&panel, setup);
    EXPECT_EQ(comboItems(), (QStringList{u("Конфигурация по умолчанию(0)"), u("Nurses"), u("Typical")}));
    // The panel's configuration is shown, with its role chosen.
    EXPECT_EQ(editor->cbConfig->currentIndex(), 1);
    EXPECT_EQ(memo(), u("Phone:"));
    EXPECT_EQ(editor->ChosenRoleKeys(), QStringList{u("7")});
    EXPECT_TRUE(editor->tbDelete->isEnabled());
    EXPECT_TRUE(editor->cbRolesType->isEnabled());
    EXPECT_EQ(editor->PMItems.size(), 7 + 3);
    EXPECT_EQ(editor->PMItems.at(7)->text(), u("Name:"));

    // A second role chosen, another configuration shown and this one again:
    // each keeps its own roles and layout.
    editor->SetChosenRoleKeys({u("5"), u("7")});
    editor->dblRoles->OnSetMaster(nullptr);
    editor->Memo->setPlainText(u("Phone:Name:"));
    choose(2);
    EXPECT_EQ(editor->cbRolesType->currentIndex(), 1);
    EXPECT_EQ(editor->ChosenRoleKeys(), QStringList{u("20")});
    choose(1);
    EXPECT_EQ(editor->cbRolesType->currentIndex(), 0);
    EXPECT_EQ(rolesOf(1), (QStringList{u("DOCTOR"), u("NURSE")}));
    EXPECT_EQ(editor->ChosenRoleKeys(), (QStringList{u("5"), u("7")}));
    EXPECT_EQ(memo(), u("Phone:Name:"));

    // The default configuration locks the lookup and cannot be deleted.
    choose(0);
    EXPECT_TRUE(editor->RolesLocked());
    EXPECT_FALSE(editor->tbDelete->isEnabled());
    EXPECT_FALSE(editor->cbRolesType->isEnabled());
    EXPECT_TRUE(editor->ChosenRoleKeys().isEmpty());
    EXPECT_EQ(memo(), u("Name:Age:"));
    editor->tbDeleteClick();
    EXPECT_EQ(editor->Configs().Count(), 3);

    // A typical user without KOD1 cannot be assigned.
    choose(2);
    editor->SetChosenRoleKeys({u("21")});
    editor->dblRoles->OnSetMaster(nullptr);
    EXPECT_EQ(shownMessages, QStringList{u("Отсутствует код типовой роли. Применение невозможно.")});
    EXPECT_TRUE(editor->ChosenRoleKeys().isEmpty());
    EXPECT_TRUE(rolesOf(2).isEmpty());
}

TEST_F(FieldLayoutEditor, AddingRenamingAndDeletingConfigurations)
{
    editor->LoadFromPanel(&panel, setup);
    editor->show();
    // A used code: the message names it and the dialog comes back with the
    // values entered; then a new code is taken.
    QString againCode, againName;
    answerNewConf(u("n1"), u("Night shift"), true);
    dialogs->answer = [&](int) {
        answerNewConf(u("NS"), u("Night shift"), true, &againCode, &againName);
        return MsgDlgBtnModalResult(mbOK);
    };
    QTest::mouseClick(editor->tbAddConfig, Qt::LeftButton);
    EXPECT_EQ(dialogs->messages, QStringList{u("Конфигурация с кодом [n1] уже существует.")});
    EXPECT_EQ(againCode, u("n1"));
    EXPECT_EQ(againName, u("Night shift"));
    EXPECT_EQ(comboItems().last(), u("Night shift"));
    EXPECT_EQ(editor->cbConfig->currentIndex(), 3);
    EXPECT_EQ(editor->Configs().Names(3), u("NS"));
    EXPECT_TRUE(memo().isEmpty());

    // Cancel adds nothing; empty fields keep the dialog open.
    answerNewConf(QString(), QString(), false);
    QTest::mouseClick(editor->tbAddConfig, Qt::LeftButton);
    EXPECT_EQ(editor->Configs().Count(), 4);

    // Renaming keeps the code.
    QString renameCode;
    answerNewConf(u("NS"), u("Nights"), true, &renameCode);
    QTest::mouseClick(editor->tbEdit, Qt::LeftButton);
    EXPECT_EQ(renameCode, u("NS"));
    EXPECT_EQ(editor->Configs().Strings(3), u("NS=Nights"));
    EXPECT_EQ(comboItems().last(), u("Nights"));

    // Deleting the last one shows the item now last.
    QTest::mouseClick(editor->tbDelete, Qt::LeftButton);
    EXPECT_EQ(editor->Configs().Count(), 3);
    EXPECT_EQ(editor->cbConfig->currentIndex(), 2);
    EXPECT_EQ(comboItems().last(), u("Typical"));
    // Deleting the middle one keeps the position.
    choose(1);
    QTest::mouseClick(editor->tbDelete, Qt::LeftButton);
    EXPECT_EQ(comboItems(), (QStringList{u("Конфигурация по умолчанию(0)"), u("Typical")}));
    EXPECT_EQ(editor->cbConfig->currentIndex(), 1);
}

TEST_F(FieldLayoutEditor, TheTextMenuInsertsAttributesAndFields)
{
    editor->LoadFromPanel(&panel, setup);
    // Width with the caret in Name:, twice.
    setMemo(u("Na|me:Age:"));
    editor->PMItems.at(3)->trigger();
    EXPECT_EQ(memo(), u("{W10}Name:Age:"));
    editor->PMItems.at(3)->trigger();
    EXPECT_EQ(memo(), u("{W10}Name:Age:"));
    // Memo height gives 4; the label text an empty {D}.
    editor->PMItems.at(2)->trigger();
    editor->PMItems.at(5)->trigger();
    EXPECT_EQ(memo(), u("{D}{H4}{W10}Name:Age:"));

    // Read-only over a selection.
    editor->Memo->setPlainText(u("Name:Age:\nPhone:"));
    QTextCursor c = editor->Memo->textCursor();
    c.setPosition(0);
    c.setPosition(9, QTextCursor::KeepAnchor);
    editor->Memo->setTextCursor(c);
    editor->PMItems.at(1)->trigger();
    EXPECT_EQ(memo(), u("{R}Name:{R}Age:\nPhone:"));
    EXPECT_EQ(editor->Memo->textCursor().selectedText(), u("{R}Name:{R}Age:"));

    // A field at the caret; one already present is inserted with a warning.
    setMemo(u("Name:|"));
    editor->PMItems.at(8)->trigger(); // Age:
    EXPECT_EQ(memo(), u("Name:Age:"));
    EXPECT_TRUE(shownMessages.isEmpty());
    editor->PMItems.at(7)->trigger(); // Name:
    EXPECT_EQ(memo(), u("Name:Age:Name:"));
    EXPECT_EQ(shownMessages, QStringList{u("Поле [Name:] уже добавлено в конфигурацию.")});

    // All fields: one line each, those present named in one warning.
    shownMessages.clear();
    setMemo(u("Age:|"));
    editor->PMItems.at(0)->trigger();
    EXPECT_EQ(memo(), u("Age:\nName:\nAge:\nPhone:"));
    EXPECT_EQ(shownMessages, QStringList{u("Поле [Age:] уже добавлено в конфигурацию.")});

    // The request-file item needs a link field under the caret (the panel
    // has no table links).
    setMemo(u("Na|me:"));
    editor->PMPopup();
    EXPECT_FALSE(editor->PMItems.at(4)->isEnabled());
}

TEST_F(FieldLayoutEditor, TheFieldListBuildsTokens)
{
    editor->LoadFromPanel(&panel, setup);
    editor->show();
    QTest::mouseClick(editor->cbxUseAdvancedEditor, Qt::LeftButton);
    TOutputFieldsList *list = FieldsList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Editor(), editor.get());
    EXPECT_GE(list->width(), 360);
    // Sorted by caption.
    EXPECT_EQ(list->ListedCaptions(), (QStringList{u("Age:"), u("Name:"), u("Phone:")}));
    EXPECT_FALSE(list->edF->isEnabled());

    // All listed fields with the width 12, one line each.
    editor->Memo->clear();
    list->edW->setText(u("12"));
    QTest::mouseClick(list->btCopyAll, Qt::LeftButton);
    EXPECT_EQ(memo(), u("{W12}Age:\n{W12}Name:\n{W12}Phone:"));

    // Filters by caption and name, both must hold; [X] clears them.
    QTest::keyClicks(list->edFilterCaption, u("a"));
    EXPECT_EQ(list->ListedCaptions(), (QStringList{u("Age:"), u("Name:")}));
    QTest::keyClicks(list->edFilterName, u("GE"));
    EXPECT_EQ(list->ListedCaptions(), QStringList{u("Age:")});
    QTest::mouseClick(list->btClearFilter, Qt::LeftButton);
    EXPECT_EQ(list->ListedCaptions().size(), 3);
    // The mouse wheel moves between records and stops at the ends.
    const auto wheel = [list](int dy) {
        QWidget *vp = list->gridFields->viewport();
        QWheelEvent e(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
        return list->cdsFields->FieldByName(u("FieldCaption"))->AsString();
    };
    list->cdsFields->First();
    EXPECT_EQ(wheel(-120), u("Name:"));
    EXPECT_EQ(wheel(-120), u("Phone:"));
    EXPECT_EQ(wheel(-120), u("Phone:"));
    EXPECT_EQ(wheel(120), u("Name:"));

    // The current field with attributes, at the caret.
    list->cdsFields->First();
    list->cdsFields->Next(); // Name:
    list->edW->clear();
    list->cbxR->setChecked(true);
    list->cbxLabelPlacement->setCurrentIndex(0);
    list->edS->setText(u("6"));
    EXPECT_EQ(list->BuildToken(), u("{S6}{LL}{R}Name:"));
    setMemo(u("Age:|"));
    QTest::mouseClick(list->btCopyOne, Qt::LeftButton);
    EXPECT_EQ(memo(), u("Age:{S6}{LL}{R}Name:"));
    // An attribute row: to the token under the caret.
    setMemo(u("A|ge:"));
    list->edH->setText(u("3"));
    QTest::mouseClick(list->btCopyH, Qt::LeftButton);
    EXPECT_EQ(memo(), u("{H3}Age:"));
    list->edD->clear();
    QTest::mouseClick(list->btnCopyD, Qt::LeftButton);
    EXPECT_EQ(memo(), u("{D<DefaultLabel>}{H3}Age:"));
    // Tabs and dividers are lines below the caret's.
    list->edTab->setText(u("Main"));
    QTest::mouseClick(list->btnCopyTab, Qt::LeftButton);
    list->edDiv->setText(u("Ward"));
    list->cbDivPlace->setCurrentIndex(2);
    QTest::mouseClick(list->btnCopyDiv, Qt::LeftButton);
    EXPECT_EQ(memo(), u("{D<DefaultLabel>}{H3}Age:\n<TAB>Main:\n{LR}<DIV>Ward:"));

    // Unchecking the box frees the window.
    QTest::mouseClick(editor->cbxUseAdvancedEditor, Qt::LeftButton);
    EXPECT_FALSE(FieldsList());
}

TEST_F(FieldLayoutEditor, OkGivesTheConfigurationsBackAndCancelNothing)
{
    editor.reset();
    const auto run = [this](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto *e = qobject_cast<TfmOutputFieldsEdit *>(QApplication::activeModalWidget());
            ASSERT_TRUE(e);
            e->Memo->setPlainText(u("Name:"));
            QTest::mouseClick(ok ? e->btOK : e->BitBtn2, Qt::LeftButton);
        });
        return RunFieldLayoutEditor(&panel, setup);
    };
    EXPECT_FALSE(run(false));
    EXPECT_EQ(setup.Configs.GetRoles(1)->Layout.Strings(0), u("Phone:"));
    EXPECT_TRUE(run(true));
    EXPECT_EQ(setup.Configs.Count(), 3);
    EXPECT_EQ(setup.Configs.GetRoles(1)->Layout.Strings(0), u("Name:"));
    EXPECT_EQ(setup.Configs.GetRoles(1)->Strings(0), u("NURSE"));
    EXPECT_EQ(setup.CurrentCode, u("N1"));
}

TEST(FieldLayoutDialogs, OkNeedsTheValuesOrAChosenRole)
{
    QStringList messages;
    TOrvAppComponentFactory::SetShowMessageHook([&messages](const QString &msg, TMsgDlgType) { messages << msg; });
    TfCreateNewConf conf;
    conf.show();
    QTest::keyClicks(conf.eCode, u("N3"));
    QTest::mouseClick(conf.btnOK, Qt::LeftButton);
    EXPECT_TRUE(conf.isVisible());
    EXPECT_EQ(messages, QStringList{u("Не все поля заполнены")});
    QTest::keyClicks(conf.eName, u("Nights"));
    QTest::mouseClick(conf.btnOK, Qt::LeftButton);
    EXPECT_EQ(conf.result(), int(QDialog::Accepted));
    TOrvAppComponentFactory::SetShowMessageHook(nullptr);

    TfChoseRole role;
    role.RoleListBox->addItems({u("DOCTOR"), u("NURSE")});
    role.show();
    QTest::mouseClick(role.BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(role.isVisible());
    role.RoleListBox->setCurrentRow(1);
    QTest::mouseClick(role.BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(role.isVisible());
    EXPECT_EQ(role.result(), int(QDialog::Accepted));
}

} // namespace test_fieldlayouteditor_cpp
