#pragma once
// The set-up check: before an action that needs a setting, the check
// function is asked about a configuration node; when it does not hold, a
// dialog says what is missing and offers to open the configuration dialog
// on the node ("Setup <caption>", enabled when the user may edit the node).
// The dialog closes with OK only once the check holds.

#include <QtCore/QVariant>
#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TCfgNode;

using TCfgCheckFunction = std::function<bool(TCfgNode *Node, const QVariant &Data)>;

class TCfgCheckDlgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCfgCheckDlgForm(QWidget *Parent = nullptr);

    QLabel *lbMsg, *Image;
    QPushButton *btCorrect, *btCancel;
    TCfgNode *Node = nullptr;
    TCfgCheckFunction Check;
    QVariant CheckData;
    // Set when the node was applied while the dialog was open.
    bool Changed = false;

    static inline const QString CorrectCaption = QStringLiteral("Setup %s");

    // The dialog on the node; true when it closed with OK.  Changed is set
    // to the result or whether the node was applied meanwhile.  The node's
    // after-apply handler is the dialog's while it is open and is always
    // given back.
    static bool Execute(const QString &Message, TCfgNode *Node, bool &Changed, const TCfgCheckFunction &Check,
                        const QVariant &CheckData);
    // Opens the configuration dialog on the node; closes with OK when the
    // check now holds.
    void btCorrectClick();
};

// True at once when the check holds (nothing shown, Changed untouched);
// else TCfgCheckDlgForm::Execute.
bool EnsureConfigured(const QString &Message, TCfgNode *Node, bool &Changed, const TCfgCheckFunction &Check,
                      const QVariant &CheckData = QVariant());
