// The table picker of the structure editor.
#include "orv_lib/dbkernel/ui/tablepicker.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tablepicker_cpp {
TTableListPicker &installed()
{
    // Constructed on first use, so a picker can be installed even during static initialisation; it
    // stays empty until SetTableListPicker stores one.
    static TTableListPicker p;
    return p;
}
} // namespace tablepicker_cpp

void SetTableListPicker(const TTableListPicker &Picker) { tablepicker_cpp::installed() = Picker; }

bool TStructTablePicker::ExecuteForList(const QStringList &lines, QWidget *parent)
{
    // A cancelled call must not leave the name of an earlier choice behind.
    Name.clear();
    // An installed picker takes over entirely and writes straight into Name; an empty
    // std::function tests false and falls through to the dialog.
    if (const TTableListPicker &p = tablepicker_cpp::installed())
        return p(lines, Name, parent);
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Select table"));
    auto *l = new QVBoxLayout(&dlg);
    auto *filter = new QLineEdit(&dlg);
    filter->setPlaceholderText(QStringLiteral("Filter"));
    auto *list = new QListWidget(&dlg);
    for (const QString &line : lines) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        // Everything after the first '=' belongs to the title: A=B=C gives name A and title B=C,
        // and a line without '=' gives an empty title.
        const QString title = line.section(QLatin1Char('='), 1);
        auto *item = new QListWidgetItem(title == name ? name : name + QStringLiteral(" - ") + title, list);
        // The name travels as item data because the shown text may also carry the title.
        item->setData(Qt::UserRole, name);
    }
    list->sortItems();
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), &dlg);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dlg);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addWidget(filter);
    l->addWidget(list, 1);
    l->addLayout(buttons);
    // Matches anywhere in the shown text, so titles are searched as well as names.
    QObject::connect(filter, &QLineEdit::textChanged, list, [list](const QString &t) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(!list->item(i)->text().contains(t, Qt::CaseInsensitive));
    });
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    // OK with no current row counts as a cancel, and Name stays empty.
    if (dlg.exec() != QDialog::Accepted || !list->currentItem())
        return false;
    Name = list->currentItem()->data(Qt::UserRole).toString();
    return true;
}
