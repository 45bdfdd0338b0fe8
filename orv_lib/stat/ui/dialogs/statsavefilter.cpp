#include "orv_lib/stat/ui/dialogs/statsavefilter.h"

#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

TfStatSaveFilter::TfStatSaveFilter(QWidget *parent) : QDialog(parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fStatSaveFilter"));
    setWindowTitle(QStringLiteral("Enregistrer sous..."));
    lName = Named<QLabel>(this, "lName");
    lName->setText(QStringLiteral("Filter name:"));
    cbName = Named<QComboBox>(this, "cbName");
    cbName->setEditable(true);
    cbName->setInsertPolicy(QComboBox::NoInsert);
    cbName->setMinimumWidth(260);
    lName->setBuddy(cbName);
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Cancel"));
    auto *line = new QHBoxLayout;
    line->setContentsMargins(8, 8, 8, 0);
    line->addWidget(lName);
    line->addWidget(cbName, 1);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addLayout(line);
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));
    setFixedSize(sizeHint());
    connect(cbName, &QComboBox::editTextChanged, this, &TfStatSaveFilter::cbNameChange);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    cbNameChange();
}

void TfStatSaveFilter::cbNameChange() { bOk->setEnabled(!cbName->currentText().isEmpty()); }

bool AskSaveFilterName(const TStrings &names, QString &name)
{
    TfStatSaveFilter dialog(QApplication::activeWindow());
    for (int i = 0; i < names.Count(); ++i)
        dialog.cbName->addItem(names.ValueFromIndex(i));
    dialog.cbName->setEditText(name);
    dialog.cbNameChange();
    if (dialog.exec() != QDialog::Accepted) {
        name.clear();
        return false;
    }
    name = dialog.cbName->currentText();
    return true;
}
