/*
 * Asks a check about a configuration node and, when it fails, lets the user repair the setting on
 * the spot. EnsureConfigured tries the check first and otherwise runs the modal form through
 * Execute. The form's button opens the configuration dialog and then puts the same check again, so
 * acceptance rests on the check, not on the click.
 */
#include "orv_lib/messaging/ui/cfgcheckdlg.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/config/cfgdialog.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

TCfgCheckDlgForm::TCfgCheckDlgForm(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CfgCheckDlgForm"));
    setWindowTitle(QStringLiteral("It is need to setup the programm"));
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Image->setGeometry(12, 12, 32, 32);
    lbMsg = new QLabel(this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    lbMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbMsg->setGeometry(56, 12, 300, 64);
    btCorrect = new QPushButton(this);
    btCorrect->setObjectName(QStringLiteral("btCorrect"));
    btCorrect->setDefault(true);
    btCorrect->setGeometry(56, 88, 200, 25);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(266, 88, 90, 25);
    setFixedSize(368, 125);
    connect(btCorrect, &QPushButton::clicked, this, [this] { btCorrectClick(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCfgCheckDlgForm::btCorrectClick()
{
    // When the check still fails after the configuration dialog closes, this dialog stays open,
    // and the user can try again or cancel.
    ShowConfigDialog(Node);
    if (Check(Node, CheckData))
        accept();
}

bool TCfgCheckDlgForm::Execute(const QString &Message, TCfgNode *Node, bool &Changed, const TCfgCheckFunction &Check,
                               const QVariant &CheckData)
{
    TCfgCheckDlgForm form;
    form.Node = Node;
    form.Check = Check;
    form.CheckData = CheckData;
    const TCfgNodeEvent previous = Node->OnApplied;
    // Declared after form and so destroyed before it: the handler below refers to form and must be
    // off the node before form goes, also when exec raises.
    const auto restore = OnScopeExit([Node, previous] { Node->OnApplied = previous; });
    // The earlier handler is chained, so whoever set it still hears of each apply.
    Node->OnApplied = [&form, previous](TCfgNode *Sender) {
        form.Changed = true;
        if (previous)
            previous(Sender);
    };
    form.lbMsg->setText(Message);
    form.btCorrect->setEnabled(Node->CanEdit(cfgCanEditParent));
    form.btCorrect->setText(
        Format(CorrectCaption, Node->EditProps() ? Node->EditProps()->Caption() : Node->Name()));
    // Subtracting half the form's own size, (183, 62) for 368 by 125, centres the form instead of
    // its corner.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        form.move(s->availableGeometry().center() - form.rect().center());
    const bool ok = form.exec() == QDialog::Accepted;
    // Cancelling can still report a change: the node was applied but the check kept failing.
    Changed = ok || form.Changed;
    return ok;
}

bool EnsureConfigured(const QString &Message, TCfgNode *Node, bool &Changed, const TCfgCheckFunction &Check,
                      const QVariant &CheckData)
{
    if (Check(Node, CheckData))
        return true;
    return TCfgCheckDlgForm::Execute(Message, Node, Changed, Check, CheckData);
}
