// The details dialog: set-up of its buttons, the details opened and closed,
// the copy command, the open handler, and the lock refusal shown in it.
#include "orv_lib/proto/ui/forms/dialog.h"
#include "orv_lib/proto/ui/lockrefusal.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace test_dialog_cpp {

// Runs check on the dialog that ShowDialog has up, then presses OK.
void WhileShown(const std::function<void(TfDialog *)> &check)
{
    QTimer::singleShot(0, [check] {
        TfDialog *d = TfDialog::Current();
        ASSERT_NE(d, nullptr);
        if (!QTest::qWaitForWindowExposed(d))
            ADD_FAILURE() << "dialog not shown";
        check(d);
        d->bOk->click();
    });
}

TEST(DetailsDialog, OpensItsDetailsAndCopiesCaptionHeaderAndLines)
{
    bool ran = false;
    WhileShown([&](TfDialog *d) {
        ran = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Журнал"));
        EXPECT_EQ(d->lHeader->text(), QStringLiteral("Первая строка\nвторая"));
        EXPECT_TRUE(d->bCancel->isHidden());
        EXPECT_TRUE(d->bOk->isEnabled());
        EXPECT_EQ(d->bDetail->text(), QStringLiteral("Детали >>"));
        EXPECT_FALSE(d->DetailsShown());
        EXPECT_EQ(d->height(), d->BaseHeight());
        // Without a handler there is nothing to open.
        EXPECT_FALSE(d->miOpenItem->isVisible());
        EXPECT_FALSE(d->miSep1->isVisible());

        d->bDetail->click();
        EXPECT_TRUE(d->DetailsShown());
        EXPECT_EQ(d->bDetail->text(), QStringLiteral("Детали <<"));
        EXPECT_EQ(d->height(), d->BaseHeight() + d->DetailHeight());
        EXPECT_EQ(d->lbDocs->count(), 2);

        QGuiApplication::clipboard()->clear();
        d->lbDocs->setFocus();
        QTest::keyClick(d->lbDocs, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QStringLiteral("Журнал\r\nПервая строка\r\nвторая\r\n\r\n\r\nодин\r\nдва"));

        d->bDetail->click();
        EXPECT_FALSE(d->DetailsShown());
        EXPECT_EQ(d->bDetail->text(), QStringLiteral("Детали >>"));
        EXPECT_EQ(d->height(), d->BaseHeight());
    });
    const int result = TfDialog::ShowDialog({QStringLiteral("один"), QStringLiteral("два")}, QStringLiteral("Журнал"),
                                            QStringLiteral("Первая строка\r\nвторая\r\n"));
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(TfDialog::Current(), nullptr);
}

TEST(DetailsDialog, SetupOfTheButtons)
{
    struct Case {
        const char *name;
        bool cancelVisible, okDisabled;
        QString okCaption, cancelCaption;
    };
    const QString longCaption = QStringLiteral("Продолжить без сохранения изменений");
    const Case cases[] = {
        {"defaults", false, false, QString(), QString()},
        {"cancel shown, OK disabled", true, true, QString(), QString()},
        {"own captions", true, false, longCaption, QStringLiteral("Нет")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfDialog d;
        const int okWidth = d.bOk->width();
        const QStringList lines{QStringLiteral("x")};
        d.Setup(&lines, QStringLiteral("C"), QStringLiteral("H"), c.cancelVisible, c.okDisabled, c.okCaption,
                c.cancelCaption);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.bCancel->isVisible(), c.cancelVisible);
        EXPECT_EQ(d.bOk->isEnabled(), !c.okDisabled);
        EXPECT_EQ(d.bOk->text(), c.okCaption.isEmpty() ? QStringLiteral("Ok") : c.okCaption);
        EXPECT_EQ(d.bCancel->text(), c.cancelCaption.isEmpty() ? QStringLiteral("Отмена") : c.cancelCaption);
        if (!c.okCaption.isEmpty()) {
            EXPECT_GE(d.bOk->width(), std::max(okWidth, d.bOk->fontMetrics().horizontalAdvance(c.okCaption) + 20));
        }
        // The buttons stand left to right: OK, Cancel when shown, Details.
        const int detailLeft = d.bDetail->geometry().left();
        if (c.cancelVisible) {
            EXPECT_GT(d.bCancel->geometry().left(), d.bOk->geometry().right());
            EXPECT_GT(detailLeft, d.bCancel->geometry().right());
        } else {
            EXPECT_GT(detailLeft, d.bOk->geometry().right());
            EXPECT_LT(detailLeft, d.bOk->geometry().right() + 20);
        }
    }
}

TEST(DetailsDialog, OpenHandlerGetsTheSelectedLine)
{
    TfDialog d;
    QObject attached;
    QStringList opened;
    QObject *openedObject = nullptr;
    d.OnOpenItem = [&](const QString &text, QObject *object) {
        opened << text;
        openedObject = object;
    };
    const QStringList lines{QStringLiteral("первый"), QStringLiteral("второй")};
    d.Setup(&lines, QStringLiteral("C"), QStringLiteral("H"), false, false, QString(), QString());
    d.lbDocs->item(1)->setData(Qt::UserRole, QVariant::fromValue<QObject *>(&attached));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(d.miOpenItem->isVisible());
    EXPECT_TRUE(d.miOpenItem->isEnabled());

    d.miOpenItemClick(); // nothing selected
    EXPECT_TRUE(opened.isEmpty());
    d.bDetailClick();
    d.lbDocs->setCurrentRow(1);
    d.miOpenItem->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.lbDocs->viewport()->isVisible() && d.lbDocs->viewport()->height() > 20; }));
    const QRect cell = d.lbDocs->visualItemRect(d.lbDocs->item(0));
    ASSERT_TRUE(d.lbDocs->viewport()->rect().contains(cell.center()));
    QTest::mouseClick(d.lbDocs->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(d.lbDocs->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("второй"), QStringLiteral("первый")}));
    EXPECT_EQ(openedObject, nullptr);
    d.lbDocs->setCurrentRow(1);
    d.lbDocsDblClick();
    EXPECT_EQ(openedObject, &attached);

    // Shown again, it opens without its details.
    ASSERT_TRUE(d.DetailsShown());
    d.hide();
    d.show();
    EXPECT_FALSE(d.DetailsShown());
    EXPECT_EQ(d.height(), d.BaseHeight());
}

TEST(DetailsDialog, LockRefusalShowsTheHolder)
{
    TBlockItem holder;
    holder.Description = QStringLiteral("Печать");
    holder.UserName = QStringLiteral("ivanova");
    holder.HostName = QStringLiteral("WS-12");
    holder.CreationDate = QDateTimeToDateTime(QDate(2026, 3, 4), QTime(10, 20, 30));
    const QString date = DateTimeToStr(holder.CreationDate);
    bool ran = false;
    WhileShown([&](TfDialog *d) {
        ran = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Клиника"));
        EXPECT_EQ(d->lHeader->text(),
                  QStringLiteral("Операция \"Редактирование записи\" \nзаблокирована другим пользователем."));
        EXPECT_TRUE(d->bCancel->isHidden());
        d->bDetail->click();
        d->miCopy->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QStringLiteral("Клиника\r\nОперация \"Редактирование записи\" \r\nзаблокирована другим "
                                 "пользователем.\r\n\r\n\r\nЗаблокирована операцией: \"Печать\"\r\nИмя пользователя: "
                                 "ivanova\r\nДата блокирования: ") +
                      date + QStringLiteral("\r\nИмя компьютера: WS-12"));
    });
    EXPECT_EQ(ShowLockRefusalDialog(holder, QStringLiteral("Редактирование записи"), QStringLiteral("Клиника")),
              QDialog::Accepted);
    EXPECT_TRUE(ran);
}

} // namespace test_dialog_cpp
