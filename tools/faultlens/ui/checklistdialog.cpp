/*
 * Lets the user tick entries of a string list and returns their indexes. RunSelectDialog creates
 * the form, Fill loads the rows, and itemChanged keeps the ticks and the OK button consistent
 * until the dialog closes. In single-choice mode itemChanged finds the new tick by comparing the
 * rows with checkedBefore_, the texts ticked after the previous change, so that snapshot must be
 * renewed after each change.
 */
#include "checklistdialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

TfmSelectStrListItemDialog::TfmSelectStrListItemDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSelectStrListItemDialog"));
    setWindowTitle(QString::fromUtf8("Выберите элемент"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(360, 300);

    auto *layout = new QVBoxLayout(this);
    chklstItems = new QListWidget(this);
    chklstItems->setObjectName(QStringLiteral("chklstItems"));
    layout->addWidget(chklstItems, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal also fires when code sets a check state, which is why Fill and itemChanged raise
    // updating_ while they work.
    connect(chklstItems, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { itemChanged(item); });
}

// List must not be null. Rows are added in list order, so a row number is also an index into List.
// Indexes in Checked outside the list have no effect.
void TfmSelectStrListItemDialog::Fill(IStrList *List, bool MultiSelect, const QList<int> &Checked)
{
    updating_ = true;
    multiSelect_ = MultiSelect;
    chklstItems->clear();
    const int n = List->Count();
    for (int i = 0; i < n; ++i) {
        auto *item = new QListWidgetItem(List->Text(i), chklstItems);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Checked.contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    if (n > 0)
        chklstItems->setCurrentRow(0);
    checkedBefore_ = checkedTexts();
    // OK needs at least one tick, from the start as after each change.
    btnOK->setEnabled(!checkedBefore_.isEmpty());
    updating_ = false;
}

QStringList TfmSelectStrListItemDialog::checkedTexts() const
{
    QStringList texts;
    for (int i = 0; i < chklstItems->count(); ++i)
        if (chklstItems->item(i)->checkState() == Qt::Checked)
            texts.append(chklstItems->item(i)->text());
    return texts;
}

QList<int> TfmSelectStrListItemDialog::CheckedIndexes() const
{
    QList<int> indexes;
    for (int i = 0; i < chklstItems->count(); ++i)
        if (chklstItems->item(i)->checkState() == Qt::Checked)
            indexes.append(i);
    return indexes;
}

// The changed item is not used; the new tick follows from the snapshot. With A ticked before and C
// ticked now, A is skipped as known, C is chosen and A is cleared.
void TfmSelectStrListItemDialog::itemChanged(QListWidgetItem *)
{
    if (updating_)
        return;
    updating_ = true;
    if (!multiSelect_) {
        // The newly checked item: the first checked one whose text was not
        // checked before.
        QString chosen;
        bool found = false;
        for (int i = 0; i < chklstItems->count() && !found; ++i) {
            const QListWidgetItem *item = chklstItems->item(i);
            if (item->checkState() == Qt::Checked && !checkedBefore_.contains(item->text())) {
                chosen = item->text();
                found = true;
            }
        }
        // Nothing is found when a tick was removed; the rows then stay as they are, and OK is
        // disabled if none is left.
        if (found)
            for (int i = 0; i < chklstItems->count(); ++i) {
                QListWidgetItem *item = chklstItems->item(i);
                // Compared without letter case, so rows "abc" and "ABC" are ticked together.
                item->setCheckState(item->text().compare(chosen, Qt::CaseInsensitive) == 0 ? Qt::Checked
                                                                                           : Qt::Unchecked);
            }
    }
    checkedBefore_ = checkedTexts();
    btnOK->setEnabled(!checkedBefore_.isEmpty());
    updating_ = false;
}

bool RunSelectDialog(IStrList *List, bool MultiSelect, const QString &Caption, const QList<int> &Checked,
                     QList<int> &Selected)
{
    // Cleared first, so a cancelled dialog leaves it empty. Checked must be a different list, as
    // it is read only later, in Fill.
    Selected.clear();
    std::unique_ptr<TfmSelectStrListItemDialog> dlg(CreateForm<TfmSelectStrListItemDialog>());
    if (!Caption.isEmpty())
        dlg->setWindowTitle(Caption);
    dlg->Fill(List, MultiSelect, Checked);
    if (dlg->exec() != QDialog::Accepted)
        return false;
    Selected = dlg->CheckedIndexes();
    return true;
}

void InitCheckListDialogUnit()
{
    RegisterFormClass<TfmSelectStrListItemDialog>();
}
