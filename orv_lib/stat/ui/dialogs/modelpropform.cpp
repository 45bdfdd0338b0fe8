/*
 * Lays out a small dialog of two text fields and a check box, and gives callers accessors to fill
 * and read them. OK and Cancel do nothing but close it with accept or reject, so checking and
 * storing the values is left to the caller.
 */
#include "orv_lib/stat/ui/dialogs/modelpropform.h"

#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

TModelPropForm::TModelPropForm(QWidget *parent) : QDialog(parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("ModelPropForm"));
    setWindowTitle(QStringLiteral("Enregistrer sous..."));
    lName = Named<QLabel>(this, "lName");
    lName->setText(QString::fromUtf8("Nom du modèle :"));
    NameEdt = Named<QLineEdit>(this, "NameEdt");
    lAFCode = Named<QLabel>(this, "lAFCode");
    lAFCode->setText(QString::fromUtf8("Код активного фильтра:"));
    edAFCode = Named<QLineEdit>(this, "edAFCode");
    cbGlobal = Named<QCheckBox>(this, "cbGlobal");
    cbGlobal->setText(QString::fromUtf8("Modèle partagé"));
    lName->setBuddy(NameEdt);
    lAFCode->setBuddy(edAFCode);
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    // Button turns autoDefault off, so Enter reaches OK only through this explicit default.
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Annuler"));

    auto *fields = new QGridLayout;
    fields->setContentsMargins(8, 8, 8, 0);
    fields->addWidget(lName, 0, 0);
    fields->addWidget(NameEdt, 0, 1);
    fields->addWidget(lAFCode, 1, 0);
    fields->addWidget(edAFCode, 1, 1);
    fields->addWidget(cbGlobal, 2, 1);
    fields->setColumnMinimumWidth(1, 220);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addLayout(fields);
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));
    // The size hint is complete only once the fields and the button panel are in the layout, so
    // the size is fixed last.
    setFixedSize(sizeHint());
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TModelPropForm::SetModelName(const QString &text)
{
    // QLineEdit::setText moves the cursor to the end and drops the undo history; skipping an equal
    // text keeps both.
    if (NameEdt->text() != text)
        NameEdt->setText(text);
}

QString TModelPropForm::GetModelName() const { return NameEdt->text(); }

void TModelPropForm::SetAFCode(const QString &text) { edAFCode->setText(text); }

QString TModelPropForm::GetAFCode() const { return edAFCode->text().trimmed(); }

void TModelPropForm::SetAFCodeEnabled(bool enabled)
{
    // The flag starts true, like a freshly made widget, so the first call with true correctly does
    // nothing.
    if (afCodeEnabled_ == enabled)
        return;
    afCodeEnabled_ = enabled;
    edAFCode->setEnabled(enabled);
    lAFCode->setEnabled(enabled);
}
