#pragma once
// The user details window: a tree of directory users at the left and the
// chosen user's directory data at the right (name, full name, description,
// whether the account is disabled, its GUID and the messenger data).  OK
// hands the shown GUID to the caller.  The caller fills the tree
// (AddUser); each node keeps the user's directory path.

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/proto/directory/addirectory.h"

#include <QtWidgets/QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the window hands back.
struct TChooseUserResult {
    QString Text;
};

class TfmChooseUserFromActiveD : public QDialog
{
    Q_OBJECT
public:
    explicit TfmChooseUserFromActiveD(QWidget *parent = nullptr);
    ~TfmChooseUserFromActiveD() override;

    // ---- settings given by the caller
    bool LDAP = true;
    TDirectoryCredentials Credentials;
    bool ConvertGUIDs = false;
    // The domain of the directory (the configured one by default).
    QString Domain;
    TChooseUserResult *Result = nullptr;

    // ---- parts
    TLC *LC1;
    QTreeWidget *tvUsers;
    QLineEdit *edUserName, *edFullName, *edDescription, *edObjectGUID, *edOCSPrimaryUserAddress;
    QCheckBox *chbxAccountDisabled, *chbxOCSUserEnabled;
    QGroupBox *gbOCS;
    QLabel *lbErrors;
    QPushButton *btnOK, *btnCancel;

    // A node of the tree (under parent, or at the top) for a user or a
    // folder; a node with a path is a user.
    QTreeWidgetItem *AddUser(const QString &Name, const QString &Path, QTreeWidgetItem *Parent = nullptr);
    void ClearUsers();
    // Shows the chosen node's user; a user object that cannot be read
    // raises.
    void tvUsersChange(QTreeWidgetItem *Node);
    void btnOKClick();
    void btnCancelClick();
    // Fills a check box or an edit from an attribute of the user object;
    // an attribute that cannot be read leaves the control empty and
    // disabled and adds a line to the error list.
    void UpdatePropertyData(const TDirectoryEntry *usr, QWidget *C, const QString &Attribute,
                            QStringList *AErrorList);

private:
    std::unique_ptr<IDirectoryService> directory_;
    bool filling_ = false;
};
