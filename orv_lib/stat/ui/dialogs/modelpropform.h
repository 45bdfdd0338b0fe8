#pragma once
// The properties of a result model: its name, the code of its active
// filter and whether it is shared.  The caller fills and reads the fields.

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TModelPropForm : public QDialog
{
    Q_OBJECT
public:
    explicit TModelPropForm(QWidget *parent = nullptr);

    QLabel *lName, *lAFCode;
    QLineEdit *NameEdt, *edAFCode;
    QCheckBox *cbGlobal;
    QPushButton *bOk, *bCancel;

    // The name field takes text only when it differs.
    void SetModelName(const QString &text);
    QString GetModelName() const;
    void SetAFCode(const QString &text);
    // The field's text trimmed.
    QString GetAFCode() const;
    // Enables or disables the code field and its label; nothing when
    // unchanged.
    void SetAFCodeEnabled(bool enabled);
    bool AFCodeEnabled() const { return afCodeEnabled_; }

private:
    bool afCodeEnabled_ = true;
};
