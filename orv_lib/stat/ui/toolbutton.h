#pragma once
// A flat tool button with a standard icon and a hint, added to a tool bar;
// its action carries the button's name, so hiding goes through the action.
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

inline QToolButton *AddStatToolButton(QToolBar *bar, const char *name, const QString &hint, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setIcon(bar->style()->standardIcon(icon));
    b->setAutoRaise(true);
    bar->addWidget(b)->setObjectName(b->objectName());
    return b;
}
