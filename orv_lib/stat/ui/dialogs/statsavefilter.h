#pragma once
// The name of a saved filter: a combo of the names saved so far, OK only
// while a name is typed.

#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TStrings;

class TfStatSaveFilter : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatSaveFilter(QWidget *parent = nullptr);

    QLabel *lName;
    QComboBox *cbName;
    QPushButton *bOk, *bCancel;

    void cbNameChange();
};

// Shows the dialog with the values of the name=value lines as choices and
// name as its text: OK gives true and the typed name, Cancel false and an
// empty name.
bool AskSaveFilterName(const TStrings &names, QString &name);
