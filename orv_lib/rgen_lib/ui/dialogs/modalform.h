#pragma once
// The base of the report layer's small modal dialogs: a form shown modally
// until a button closes it with a result (1 OK, 2 Cancel).

#include "orv_lib/common/ui/forms/formfactory.h"

class TRptModalForm : public TForm
{
    ORV_COMPONENT_CLASS(TRptModalForm, TForm)
public:
    explicit TRptModalForm(QWidget *parent = nullptr);
    // Shows the form modally; the result it was closed with (2 when closed
    // by the window's own button).
    int ShowModal();
    int ModalResult = 0;
    // Closes a modal run with result.
    void CloseWith(int result);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape cancels a form shown as a window of its own.
    void keyPressEvent(QKeyEvent *event) override;
};
