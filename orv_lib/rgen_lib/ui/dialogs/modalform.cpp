/*
 * Runs a form modally by pumping events itself until a result is set, the form is hidden or it is
 * destroyed.
 */
#include "orv_lib/rgen_lib/ui/dialogs/modalform.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>

TRptModalForm::TRptModalForm(QWidget *parent) : TForm(parent)
{
    setWindowFlags(Qt::Dialog);
}

int TRptModalForm::ShowModal()
{
    ModalResult = 0;
    // Modality must be set while the form is hidden; a visible window would not take the change.
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // A handler may delete the form during the loop; the guarded pointer then ends it before any
    // member is read.
    QPointer<TRptModalForm> self(this);
    while (self && ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (!self)
        return 2;
    hide();
    setWindowModality(Qt::NonModal);
    return ModalResult == 0 ? 2 : ModalResult;
}

void TRptModalForm::CloseWith(int result)
{
    ModalResult = result;
    hide();
}

void TRptModalForm::closeEvent(QCloseEvent *event)
{
    if (ModalResult == 0)
        ModalResult = 2;
    TForm::closeEvent(event);
}

void TRptModalForm::keyPressEvent(QKeyEvent *event)
{
    if (isWindow() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CloseWith(2);
        return;
    }
    TForm::keyPressEvent(event);
}
