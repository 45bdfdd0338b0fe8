// Parts of the report tools' windows.
#include "orv_lib/stat/ui/tools/toolparts.h"

#include <QtGui/QFont>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

void SetStatScriptFont(QWidget *Edit)
{
    QFont mono(QStringLiteral("Liberation Mono"));
    // On a system without this family, the hint makes Qt look for another fixed-pitch font instead
    // of a proportional one.
    mono.setStyleHint(QFont::Monospace);
    Edit->setFont(mono);
}

QPlainTextEdit *NewStatScriptMemo(QWidget *Parent, const char *Name)
{
    auto *memo = new QPlainTextEdit(Parent);
    memo->setObjectName(QLatin1String(Name));
    // Long script lines scroll sideways, so each line on screen is one line of the script.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    SetStatScriptFont(memo);
    return memo;
}

QPushButton *NewStatToolButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(QLatin1String(Name));
    return b;
}
