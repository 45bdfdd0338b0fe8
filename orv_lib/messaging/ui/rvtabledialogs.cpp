/*
 * Asks for the parameters of a table command in one of two modal dialogs: a pair of row and column
 * counts, or a separator text. Each dialog has a static Execute that builds it on the stack, runs
 * it and writes to the caller's variables after OK, so a cancelled dialog leaves them as they
 * were. Both take their OK and Cancel buttons from one helper, whose signals close the dialog.
 */
#include "orv_lib/messaging/ui/rvtabledialogs.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace rvtabledialogs_cpp {

QDialogButtonBox *buttons(QDialog *Dialog)
{
    // The box is a child of Dialog, which deletes it; the caller just has to put it into the
    // layout.
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    box->setObjectName(QStringLiteral("Buttons"));
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    QObject::connect(box, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return box;
}

} // namespace rvtabledialogs_cpp

TRVTableSizeDialog::TRVTableSizeDialog(QWidget *Parent, const QString &Caption, int Rows, int Columns,
                                       int MaxRows, int MaxColumns)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("TRVTableSizeDialog"));
    setWindowTitle(Caption);
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edRows = new QSpinBox(this);
    edRows->setObjectName(QStringLiteral("edRows"));
    // qMax keeps the range valid for a maximum of zero or less: 0 gives 1..1. The range must be
    // set before the value, because setValue clamps to it: 5 rows with a maximum of 3 start at 3.
    edRows->setRange(1, qMax(1, MaxRows));
    edRows->setValue(Rows);
    edColumns = new QSpinBox(this);
    edColumns->setObjectName(QStringLiteral("edColumns"));
    edColumns->setRange(1, qMax(1, MaxColumns));
    edColumns->setValue(Columns);
    form->addRow(QString::fromUtf8("Строк:"), edRows);
    form->addRow(QString::fromUtf8("Столбцов:"), edColumns);
    lay->addLayout(form);
    lay->addWidget(rvtabledialogs_cpp::buttons(this));
    setFixedSize(sizeHint().expandedTo(QSize(220, 0)));
}

bool TRVTableSizeDialog::Execute(QWidget *Parent, const QString &Caption, int &Rows, int &Columns, int MaxRows,
                                 int MaxColumns)
{
    TRVTableSizeDialog d(Parent, Caption, Rows, Columns, MaxRows, MaxColumns);
    if (d.exec() != QDialog::Accepted)
        return false;
    Rows = d.edRows->value();
    Columns = d.edColumns->value();
    return true;
}

TRVTableToTextDialog::TRVTableToTextDialog(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TRVTableToTextDialog"));
    setWindowTitle(QString::fromUtf8("Преобразовать в текст"));
    auto *lay = new QVBoxLayout(this);
    Choice = new QButtonGroup(this);
    const char *captions[] = {"Знак табуляции", "Точка с запятой", "Запятая", "Другой:"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(QString::fromUtf8(captions[i]), this);
        b->setObjectName(QStringLiteral("rb%1").arg(i));
        // The id is the index into captions, and Separator switches on it, so both must change
        // together.
        Choice->addButton(b, i);
        lay->addWidget(b);
    }
    Choice->button(0)->setChecked(true);
    edOther = new QLineEdit(this);
    edOther->setObjectName(QStringLiteral("edOther"));
    edOther->setMaxLength(8);
    lay->addWidget(edOther);
    lay->addWidget(rvtabledialogs_cpp::buttons(this));
}

QString TRVTableToTextDialog::Separator() const
{
    switch (Choice->checkedId()) {
    case 0:
        return QStringLiteral("\t");
    case 1:
        return QStringLiteral(";");
    case 2:
        return QStringLiteral(",");
    default:
        // Id 3, the free text. It is returned untrimmed, so a single space is a valid separator.
        return edOther->text();
    }
}

bool TRVTableToTextDialog::Execute(QWidget *Parent, QString &Separator)
{
    TRVTableToTextDialog d(Parent);
    // OK with an empty free text counts as a cancel, which spares the caller a check.
    if (d.exec() != QDialog::Accepted || d.Separator().isEmpty())
        return false;
    Separator = d.Separator();
    return true;
}
