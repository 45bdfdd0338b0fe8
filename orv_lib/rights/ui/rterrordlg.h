#pragma once
// The insufficient-rights dialog that every window shows when a right
// forbids an operation, and the check that an operation needs a database
// administrator.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TDBAccess;
class TLC;

namespace rtadmin {

// Raised by RequireAdministrator: an empty message and the operation that
// needs administrator rights (1 the connection with the database, 2 access
// to users and rights, 3 set-up of the fields of screen forms).  Distinct
// from the rights model's ERTError.
class ERTError : public Exception
{
public:
    explicit ERTError(qint32 code, const QString &message = QString()) : Exception(message), Code(code) {}
    QString ClassName() const override { return QStringLiteral("ERTError"); }
    [[noreturn]] void Raise() const override { throw *this; }
    Exception *Clone() const override { return new ERTError(*this); }
    qint32 Code;
};

} // namespace rtadmin

class TfrmRTError : public TForm
{
    ORV_COMPONENT_CLASS(TfrmRTError, TForm)
public:
    explicit TfrmRTError(QWidget *parent = nullptr);

    QWidget *pnlTop;
    QLabel *imgIcon;
    QLabel *lblMessage;
    QWidget *pnlDetails;
    QLabel *lblDetails;
    QPlainTextEdit *memDetails;
    QWidget *pnlSkip;
    QCheckBox *cbSkipAll;
    QWidget *pnlButtons;
    QPushButton *btnView;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    TLC *LC1;

    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    int ModalResult = 0;

    // The right the user's own rights open at.
    QString RightName;

    // Puts the details in (the details panel only for a text that is not
    // empty) and ends the window under the buttons.
    void SetDetails(const QString &details);
    // Shows the window modally until a button closes it; the modal result.
    int ShowModal();

    // Opens the current user's own rights at the named right (installed by
    // the layer that holds the rights editor); without it "My rights..."
    // stays disabled.
    using TShowOwnRights = std::function<void(const QString &rightName)>;
    static void SetShowOwnRightsHook(TShowOwnRights hook);
    static const TShowOwnRights &ShowOwnRightsHook();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void btnViewClick();
    void finish(int result);
};

// The dialog, prepared as ShowRightsError shows it (an empty right name
// takes the name last asked of the current user's profile).
TfrmRTError *CreateRightsErrorDialog(const QString &rightName, const QString &details);
// Shows the dialog modally and frees it.
void ShowRightsError(const QString &rightName, const QString &details);
// Returns when the login of access is a database administrator; otherwise
// (also without an access) raises rtadmin::ERTError (empty message, code).
void RequireAdministrator(TDBAccess *access, qint32 code);
// The text that tells the user which operation needs administrator rights:
// "<need>: <operation>." (the need alone for an unknown code).
QString AdministratorNeedText(const rtadmin::ERTError &error);
