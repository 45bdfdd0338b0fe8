#pragma once
// The code-and-caption dialog of dynamic groups: the code of a new child
// (a node name: letters a-z and A-Z, digits and "_") and its caption.  The
// code edit removes every other character as it is typed or pasted and
// warns once per change; OK waits for both texts.

#include "orv_lib/common/ui/forms/formfactory.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TLC;

class TConfigDynEditForm : public TForm
{
    ORV_COMPONENT_CLASS(TConfigDynEditForm, TForm)
public:
    explicit TConfigDynEditForm(QWidget *Owner = nullptr);

    // Shows the dialog modally; true when it was closed with OK.
    bool ShowModal();
    int ModalResult = 0; // 1 OK, 2 Cancel

    // The text of the characters the code may hold, as the warning names
    // them.
    static QString AllowedCharsText();
    // Text less every character the code may not hold.
    static QString FilterCode(const QString &Text);

    QLabel *lbCode, *lbCaption;
    QLineEdit *edCode, *edCaption;
    QPushButton *btOk, *btCancel;
    // Constant 0: the warning, formatted with AllowedCharsText().
    TLC *LC;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void editChanged();
    void closeWith(int Result);
    bool correcting_ = false;
};

// Makes a code-and-caption dialog (TConfigDynEditForm or a descendant).
using TConfigDynEditFormClass = std::function<TConfigDynEditForm *(QWidget *Owner)>;

// Shows the dialog of FormClass (TConfigDynEditForm when empty) titled
// Title with Code and Caption; on OK true and the edited texts.
bool EditCodeCaption(const TConfigDynEditFormClass &FormClass, const QString &Title, QString &Code, QString &Caption,
                     QWidget *Owner = nullptr);
