#pragma once
// Message dialogs: the window implementation of the factory's dialog
// handler.  A dialog is the standard message box rebuilt: the buttons carry
// the caller's captions, their widths follow their texts, the answer is the
// chosen button's position, and the box can carry a comment field, a check
// box, a "remember my choice" box and an emergency-exit button.  Every
// operation first offers the message to a process-wide interceptor, which a
// host program may install to answer dialogs itself.
//
// Layout of a dialog (pixels):
//  - the standard box: icon, message (padded with blanks to 60 characters),
//    buttons, at the screen centre;
//  - button width = caption width + 24, at least 60; 4 pixels between
//    buttons; the row is centred when it fits with 64 pixels to spare, else
//    the box widens to row + 64 and the row starts at 32;
//  - comment: +84 pixels; label 80 and memo (height 60) 64 pixels above the
//    buttons, left 24, the box's width less 48;
//  - check box: +24; 24 pixels above the buttons, at the first button's left;
//  - remember box: +24; 24 pixels above the buttons, at left 16;
//  - emergency exit (user switch "User\EmergencyExit"): a flat button at
//    left 10 level with the buttons; it ends the application.

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtCore/QStringList>
#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

class QCheckBox;
class QFontMetrics;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// ------------------------------------------------------- the dialog window

class TMessageDialog : public QDialog, public TObject
{
    Q_OBJECT
public:
    explicit TMessageDialog(QWidget *parent = nullptr);

    QLabel *Image = nullptr;
    QLabel *Message = nullptr;
    QList<QPushButton *> Buttons;
    QLabel *CommentLabel = nullptr;
    QPlainTextEdit *Comment = nullptr;
    QCheckBox *Check = nullptr;
    QCheckBox *RememberCheck = nullptr;
    QToolButton *EmergencyButton = nullptr;
    QToolButton *GlossaryButton = nullptr;
    // Called when the dialog is shown, with the dialog as sender.
    TNotifyEvent OnShow;

    QString ClassName() const override { return QStringLiteral("TMessageDialog"); }

    // Moves every button down by Delta and grows the box by Delta.
    void GrowAboveButtons(int Delta);

protected:
    void showEvent(QShowEvent *event) override;
};

// ------------------------------------------- the hidden resource form

// Holds the texts every dialog uses, the glossary glyph and the current
// remembered-choice parameter.  Created on first use, kept for the process.
class TLC;

class TfMessageDlgForm : public TForm
{
    ORV_COMPONENT_CLASS(TfMessageDlgForm, TForm)
public:
    // The resource form (created through the form factory on first call).
    static TfMessageDlgForm *Instance();

    explicit TfMessageDlgForm(QWidget *parent = nullptr);

    // The form's localized texts (LC1, numbered lines).
    QString Text(int Number) const;
    TLC *LC1;
    QPixmap imgGloss;
    IOrvMsgDlgUserChoiceParamPtr ChoiceParam;
    TNotifyEvent FormShow;
};

// The texts of the dialogs: 1-4 captions, 10-20 button captions, 21 check
// caption, 22 comment label, 23 emergency-exit hint, 25 glossary hint,
// 26 remember-choice caption.
QString MessageDlgText(int Number);

// ------------------------------------------------------ interceptor, glossary

// A host's answering of dialogs.  Handler(Sender, Msg, DlgType, Extra,
// Result): for the operations over standard buttons Extra must receive the
// modal result.
class TMessageInterceptor : public TObject
{
public:
    std::function<void(TMessageInterceptor *Sender, const QString &Msg, unsigned char DlgType, int &Extra,
                       int &Result)>
        Handler;
};
void SetMessageInterceptor(TMessageInterceptor *Interceptor);
TMessageInterceptor *MessageInterceptor();
// Result starts at -1; the handler, when assigned, may change it.
int CallMessageInterceptor(TMessageInterceptor *Interceptor, const QString &Msg, unsigned char DlgType, int &Extra);

// The glossary helper of a comment field: made for a dialog with a comment
// field, told the field and the glossary, and called when the dialog shows.
class TMessageDlgGlossaryHandler
{
public:
    virtual ~TMessageDlgGlossaryHandler() = default;
    QPlainTextEdit *Memo = nullptr;
    QWidget *Form = nullptr; // the glossary window; may be empty
    QString GlossaryName;
    QString GlossaryParam;
    virtual void DialogShow(TObject *Sender) = 0;
};
using TMessageDlgGlossaryHandlerClass = std::function<std::unique_ptr<TMessageDlgGlossaryHandler>()>;
void SetMessageDlgGlossaryHandlerClass(const TMessageDlgGlossaryHandlerClass &Class);

// ------------------------------------------------------------ routines

// Caption width + 24, at least 60.
int MessageDlgButtonWidth(const QFontMetrics &Metrics, const QString &Caption);

// Builds the dialog (not shown).  ChoiceParam may be empty.
TMessageDialog *CreateMessageDialogForm(const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                                        int DefaultIndex, bool ShowComment, bool ShowCheck,
                                        const QString &CheckCaption, bool CheckChecked,
                                        const IOrvMsgDlgUserChoiceParamPtr &ChoiceParam);

// Whether the Shift key is held down (a remembered answer is then asked
// again).  Replaceable, as the desktop's key state is.
using TShiftStateFunc = std::function<bool()>;
void SetMessageDlgShiftState(const TShiftStateFunc &Func);

// ------------------------------------------------------------ the handler

class TorvAppDialog : public IAppDialog
{
public:
    int Show(TAppDialogRequest &Request) override;

private:
    int ShowCaptions(const TAppDialogRequest &R);
    int ShowButtons(const TAppDialogRequest &R);
    int ShowButtonsCheck(TAppDialogRequest &R);
    int ShowCaptionsCheck(TAppDialogRequest &R);
    int ShowGlossary(TAppDialogRequest &R);
};

// Start-up of the window dialogs (programs and tests with windows call it
// once, after the application object exists): the message dialog becomes
// the factory's default window dialog, plain messages show in a box, and
// standard button captions come from the dialogs' texts.
void InitOrvMessageDialogs();
