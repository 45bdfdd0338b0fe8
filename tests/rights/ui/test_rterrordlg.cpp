// The insufficient-rights dialog as a user sees it (with and without
// details, the remembered right, "My rights...") and the administrator
// check.
#include "orv_lib/rights/ui/rterrordlg.h"

#include "tests/rights/rights_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <memory>

namespace test_rterrordlg_cpp {

class RightsErrorDialog : public rights_fixture_h::RightsDb
{
protected:
    void TearDown() override
    {
        // Cleared first because the hook captures a local list of the test by reference and is
        // global to the dialog.
        TfrmRTError::SetShowOwnRightsHook({});
        RightsDb::TearDown();
    }
    // The visible texts of the window's labels and buttons.
    static QStringList shownTexts(QWidget *w)
    {
        QStringList r;
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisibleTo(w) && !l->text().isEmpty())
                r << l->text();
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->isVisibleTo(w))
                r << b->text();
        return r;
    }
};

TEST_F(RightsErrorDialog, WithoutDetailsOnlyTheMessageAndItsButtons)
{
    std::unique_ptr<TfrmRTError> bare(CreateRightsErrorDialog(QStringLiteral("level"), QString()));
    bare->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bare.get()));
    // The height settles only after the window is shown, hence the wait. QRect::bottom() is the
    // last row inside the rectangle, so a panel with top 100 and height 40 has bottom 139 and ends
    // at 140.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bare->height() == bare->pnlButtons->geometry().bottom() + 1; }, 5000));
    EXPECT_EQ(bare->windowTitle(), QStringLiteral("Права доступа"));
    EXPECT_EQ(shownTexts(bare.get()), (QStringList{QStringLiteral("Недостаточно прав для выполнения операции."),
                                                   QStringLiteral("Мои права..."), QStringLiteral("OK")}));
    EXPECT_FALSE(bare->pnlDetails->isVisible());
    // The window ends under the buttons.
    EXPECT_EQ(bare->height(), bare->pnlButtons->geometry().bottom() + 1);

    // The same right, now with details, so that the two windows differ only in the details panel
    // and their heights can be compared.
    std::unique_ptr<TfrmRTError> full(CreateRightsErrorDialog(QStringLiteral("level"), QStringLiteral("Table VISITS")));
    full->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(full.get()));
    // Both conditions are awaited together: the height alone could already fit the buttons before
    // the panel appears.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return full->pnlDetails->isVisible() && full->height() == full->pnlButtons->geometry().bottom() + 1; },
        5000));
    EXPECT_TRUE(full->pnlDetails->isVisible());
    EXPECT_EQ(full->memDetails->toPlainText(), QStringLiteral("Table VISITS"));
    EXPECT_TRUE(full->memDetails->isReadOnly());
    EXPECT_TRUE(shownTexts(full.get()).contains(QStringLiteral("Детали:")));
    EXPECT_GT(full->height(), bare->height());
    EXPECT_EQ(full->height(), full->pnlButtons->geometry().bottom() + 1);

    const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        EXPECT_TRUE(bare->grab().save(QDir(out).filePath(QStringLiteral("rights-error.png"))));
        EXPECT_TRUE(full->grab().save(QDir(out).filePath(QStringLiteral("rights-error-details.png"))));
    }
}

TEST_F(RightsErrorDialog, AnEmptyRightNameIsTheLastOneAskedAndMyRightsOpensAtIt)
{
    schema->AddRootGroup("dsk", "Desktop");
    schema->AddRight("level", "dsk", TRTEnumVal::Create(1), "Level");
    LoadCurrentUserRights(100, &access);
    // The schema has no right called "X", yet asking for it is enough to make it the remembered
    // name that an empty argument falls back to.
    FindUserRight(QStringLiteral("X"));
    std::unique_ptr<TfrmRTError> form(CreateRightsErrorDialog(QString(), QString()));
    EXPECT_EQ(form->RightName, QStringLiteral("X"));
    // Without the rights editor installed the button does nothing.
    EXPECT_FALSE(form->btnView->isEnabled());

    QStringList opened;
    TfrmRTError::SetShowOwnRightsHook([&](const QString &name) { opened << name; });
    // The dialog is built again after the hook is installed, and its button is now enabled.
    form.reset(CreateRightsErrorDialog(QStringLiteral("level"), QString()));
    ASSERT_TRUE(form->btnView->isEnabled());
    QTest::mouseClick(form->btnView, Qt::LeftButton);
    // The hook receives the name the dialog was created with, not the remembered "X".
    EXPECT_EQ(opened, QStringList{QStringLiteral("level")});

    // OK ends the modal run.
    QTimer::singleShot(50, form.get(), [&] { QTest::mouseClick(form->btnOK, Qt::LeftButton); });
    EXPECT_EQ(form->ShowModal(), TfrmRTError::mrOk);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(RightsErrorDialog, RequireAdministratorRaisesTheOperationsCode)
{
    // The stand-in's login owns the database.
    EXPECT_NO_THROW(RequireAdministrator(&access, 3));
    // Without a connection nobody is an administrator.
    try {
        RequireAdministrator(nullptr, 3);
        // Reached only if nothing was raised; without this line a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const rtadmin::ERTError &e) {
        // The error carries only the operation's number and no message. AdministratorNeedText
        // turns the number into the sentence shown to the user, here for operation 3.
        EXPECT_EQ(e.Code, 3);
        EXPECT_TRUE(e.Message().isEmpty());
        EXPECT_EQ(AdministratorNeedText(e), QStringLiteral("Необходимы администраторские права для выполнения "
                                                           "операции: настройка полей экранных форм."));
    }
}

} // namespace test_rterrordlg_cpp
