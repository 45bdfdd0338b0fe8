/*
 * Builds and runs the modal warning shown when a right forbids an operation, and raises and words
 * the separate error for operations that need a database administrator. CreateRightsErrorDialog
 * fills in the right's name and the details, ShowModal runs a local event loop, and the buttons,
 * keys and title bar end that loop by setting ModalResult or hiding the window. The button for the
 * user's own rights calls a hook that all dialogs share, so the hook has to be installed before a
 * dialog is constructed.
 */
#include "orv_lib/rights/ui/rterrordlg.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtprofile.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace rterrordlg_cpp {

// The function-local static is created on the first call, so start-up code can install the hook
// whatever the order of static initialisation. The reference leads to the one stored hook:
// assigning through it changes what later dialogs and clicks see.
TfrmRTError::TShowOwnRights &ownRightsHook()
{
    static TfrmRTError::TShowOwnRights hook;
    return hook;
}

QWidget *panel(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace rterrordlg_cpp

TfrmRTError::TfrmRTError(QWidget *parent) : TForm(parent), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("frmRTError"));
    // CustomizeWindowHint switches off the default title-bar set, so the window gets just the
    // hints listed here and no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Права доступа"));
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QStringLiteral("0=Необходимы администраторские права для выполнения операции"),
                               QStringLiteral("1=соединение с БД"), QStringLiteral("2=доступ к пользователям и правам"),
                               QStringLiteral("3=настройка полей экранных форм"), QStringLiteral("4=Пропустить")});

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Holds the window at the layout's size hint: it follows panels being hidden or shown, and the
    // user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    pnlTop = rterrordlg_cpp::panel(this, "pnlTop");
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(12, 12, 12, 8);
    top->setSpacing(12);
    imgIcon = new QLabel(pnlTop);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    imgIcon->setFixedSize(32, 32);
    lblMessage = new QLabel(QStringLiteral("Недостаточно прав для выполнения операции."), pnlTop);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumWidth(330);
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    top->addWidget(lblMessage, 1);
    root->addWidget(pnlTop);

    pnlDetails = rterrordlg_cpp::panel(this, "pnlDetails");
    auto *details = new QVBoxLayout(pnlDetails);
    details->setContentsMargins(12, 0, 12, 8);
    details->setSpacing(4);
    lblDetails = new QLabel(QStringLiteral("Детали:"), pnlDetails);
    lblDetails->setObjectName(QStringLiteral("lblDetails"));
    memDetails = new QPlainTextEdit(pnlDetails);
    memDetails->setObjectName(QStringLiteral("memDetails"));
    memDetails->setReadOnly(true);
    // Without focus the text field cannot take Return or Escape, which keyPressEvent needs to
    // close the window.
    memDetails->setFocusPolicy(Qt::NoFocus);
    memDetails->setFixedHeight(80);
    QPalette pal = memDetails->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    memDetails->setPalette(pal);
    details->addWidget(lblDetails);
    details->addWidget(memDetails);
    root->addWidget(pnlDetails);

    pnlSkip = rterrordlg_cpp::panel(this, "pnlSkip");
    auto *skip = new QHBoxLayout(pnlSkip);
    skip->setContentsMargins(12, 0, 12, 8);
    cbSkipAll = new QCheckBox(QStringLiteral("Пропустить для всех"), pnlSkip);
    cbSkipAll->setObjectName(QStringLiteral("cbSkipAll"));
    skip->addWidget(cbSkipAll);
    // An explicit hide() outlasts the later show() of the window, because Qt shows with a parent
    // just those children that were not hidden by hand. The same holds for btnCancel below.
    pnlSkip->hide();
    root->addWidget(pnlSkip);

    pnlButtons = rterrordlg_cpp::panel(this, "pnlButtons");
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(12, 4, 12, 12);
    btnView = new QPushButton(QStringLiteral("Мои права..."), pnlButtons);
    btnView->setObjectName(QStringLiteral("btnView"));
    btnOK = new QPushButton(QStringLiteral("OK"), pnlButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Прервать"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    for (QPushButton *b : {btnView, btnOK, btnCancel})
        b->setMinimumWidth(90);
    buttons->addWidget(btnView);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addWidget(pnlButtons);

    // Read once per dialog: a hook installed after construction leaves this button disabled.
    btnView->setEnabled(bool(rterrordlg_cpp::ownRightsHook()));
    connect(btnView, &QPushButton::clicked, this, [this] { btnViewClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { finish(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { finish(mrCancel); });
}

void TfrmRTError::SetShowOwnRightsHook(TShowOwnRights hook)
{
    rterrordlg_cpp::ownRightsHook() = std::move(hook);
}

const TfrmRTError::TShowOwnRights &TfrmRTError::ShowOwnRightsHook()
{
    return rterrordlg_cpp::ownRightsHook();
}

void TfrmRTError::SetDetails(const QString &details)
{
    memDetails->setPlainText(details);
    pnlDetails->setVisible(!details.isEmpty());
    // The hidden panels collapse: the window ends under the buttons.
    layout()->activate();
    adjustSize();
}

// Reads RightName at the click, since CreateRightsErrorDialog sets it after the constructor has
// run. The hook is tested again because it may have been cleared since then.
void TfrmRTError::btnViewClick()
{
    if (const TShowOwnRights &hook = rterrordlg_cpp::ownRightsHook())
        hook(RightName);
}

// Meets both end conditions of the loop in ShowModal, a non-zero result and a hidden window. The
// form is not freed here, so its holder can still read ModalResult.
void TfrmRTError::finish(int result)
{
    ModalResult = result;
    hide();
}

int TfrmRTError::ShowModal()
{
    ModalResult = 0;
    // Centres the window in the area free of task bars. With an area of 1920x1040 at 0,0 and a
    // window of 400x200 the centres are (959,519) and (199,99), so the top left corner goes to
    // (760,420).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // The isVisible() test also ends the loop when the window is hidden without a result.
    // WaitForMoreEvents sleeps until the next event instead of spinning.
    while (ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    // Closed from the title bar: the cancel of OK.
    return ModalResult == 0 ? mrOk : ModalResult;
}

void TfrmRTError::closeEvent(QCloseEvent *event)
{
    // Keeps a result that is already set; closing from the title bar counts as mrOk, not as
    // mrCancel.
    if (ModalResult == 0)
        ModalResult = mrOk;
    TForm::closeEvent(event);
}

void TfrmRTError::keyPressEvent(QKeyEvent *event)
{
    // OK is the default and the cancel button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish(mrOk);
        return;
    }
    TForm::keyPressEvent(event);
}

// The caller owns the returned form. With an empty name and no current profile RightName stays
// empty, and the hook then receives an empty string.
TfrmRTError *CreateRightsErrorDialog(const QString &rightName, const QString &details)
{
    QString name = rightName;
    if (name.isEmpty())
        if (TRTUserProfile *profile = CurrentUserProfile())
            name = profile->LastAsked();
    TfrmRTError *form = CreateForm<TfrmRTError>();
    form->RightName = name;
    form->SetDetails(details);
    return form;
}

void ShowRightsError(const QString &rightName, const QString &details)
{
    std::unique_ptr<TfrmRTError> form(CreateRightsErrorDialog(rightName, details));
    form->ShowModal();
}

void RequireAdministrator(TDBAccess *access, qint32 code)
{
    if (access && access->IsAdministrator())
        return;
    throw rtadmin::ERTError(code);
}

QString AdministratorNeedText(const rtadmin::ERTError &error)
{
    // Made just to read the texts in its LC1; it is not shown and is freed on return.
    std::unique_ptr<TfrmRTError> form(new TfrmRTError);
    const QString need = form->LC1->GetConst(0);
    // Codes 1 to 3 are the numbers of the operation texts in LC1. Text 0 is the need itself and
    // text 4 a caption, so those codes give the need alone. Code 2 gives the need followed by ":
    // доступ к пользователям и правам.".
    if (error.Code >= 1 && error.Code <= 3)
        return need + QStringLiteral(": ") + form->LC1->GetConst(error.Code) + QStringLiteral(".");
    return need + QStringLiteral(".");
}
