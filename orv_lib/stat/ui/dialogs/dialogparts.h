#pragma once
// What the small dialogs of the statistic reports share: a widget made
// with its component name, and the row of buttons at a dialog's foot.

#include <QtCore/QString>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <initializer_list>

namespace statdialogs {

template <class T>
T *Named(QWidget *parent, const char *name)
{
    T *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A push button of the given name and text.
inline QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    QPushButton *b = Named<QPushButton>(parent, name);
    b->setText(text);
    b->setAutoDefault(false);
    return b;
}

// A check box of the given name and text.
inline QCheckBox *CheckBox(QWidget *parent, const char *name, const QString &text)
{
    QCheckBox *c = Named<QCheckBox>(parent, name);
    c->setText(text);
    return c;
}

// The panel of the buttons given, right-aligned, 8 pixels apart.
inline QWidget *ButtonPanel(QWidget *parent, const char *name, std::initializer_list<QPushButton *> buttons)
{
    QWidget *panel = Named<QWidget>(parent, name);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addStretch();
    for (QPushButton *b : buttons) {
        b->setParent(panel);
        b->setMinimumWidth(75);
        row->addWidget(b);
    }
    return panel;
}

} // namespace statdialogs
