#pragma once
// The rights of one user (a row of RT_USER): the user's role, chosen in a
// lookup on RT_ROLE, and the values the user holds over the role's.  A
// value the user does not override comes from the role; changing the role
// drops the user's own values.  Saving one's own row reloads one's rights
// at once, so a user who is not an administrator sees his own row only.
//
// TfOverridenView lists, for a role, the users whose own values override
// the role's (one row per user and right); from it the administrator opens
// such a user at that right, or puts chosen rights back to the role's
// value for many users at once (one transaction).

#include "orv_lib/proto/ui/rights/rteditform.h"
#include "orv_lib/proto/ui/forms/customform.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

class QLabel;
class QToolBar;
class TColumn;
class TDBLookup;
class TGridOperator;
class TPowerDBGrid;

class TfrmRTUsr : public TfrmRTEdit
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfrmRTUsr, TfrmRTEdit)
public:
    explicit TfrmRTUsr(QWidget *Owner = nullptr);

    void CreateProfile() override;
    int GetStateImage(int Position) override;
    // Only this user's rows in the overridden-rights list.
    void PrepareUsersRequest(TDBRequest *Request) override;
    // After saving the connected user's own row his rights are read again.
    bool SaveRecord() override;
    // A user who is not an administrator never changes his own row.
    bool CheckRight(TDBCache *Cache, int Kind) override;

    // Every value back to the role's (the user's own values go).
    void tbRestoreDefaultUserRigthsClick();
    // The key of the record the editor shows or is opening (0: none).
    int RecordUserId() const;
    // The record is the connected user's own row.
    bool IsOwnRecord() const;

    QWidget *pRole;
    QLabel *Label4;
    TDBLookup *fRole;
    TToolButton *tbRestoreDefaultUserRigths;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    // With it on, a right the global profile limits on this computer gets
    // state image 2 (off unless a descendant sets it).
    bool GlobalLimitMarks = false;

private:
    void DS1DataChange(TField *Field);
    // The profile reset to the role's values: its text into DATA, then read
    // again over the record's role.
    void resetToRole();
    void loadProfile(const QByteArray &UserText);
    bool resetting_ = false;
};

class TfOverridenView : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfOverridenView, TorvCustomForm)
public:
    explicit TfOverridenView(QWidget *Owner = nullptr);
    ~TfOverridenView() override;

    // Makes the view (no owner), binds it, shows it modally and frees it;
    // the value listener is set only meanwhile.
    static void ShowOverriddenView(TDataSet *Rows, TDBCache *UsersCache, TRTProfile *Profile);
    // Binds the rows (a clone of their cursor), the users' field labels and
    // the profile the rows were read with.
    void Bind(TDataSet *Rows, TDBCache *UsersCache, TRTProfile *Profile);

    void tbViewClick();
    void tbEditClick();
    // The marked rows (or the current one) get the role's value back, each
    // user stored once, all in one transaction.
    void tbRevertClick();
    void tbSettingClick();
    void tbCloseClick();

    QToolBar *ToolBar;
    QAction *tbView, *tbEdit, *tbRevert, *tbSetting, *tbClose;
    TPowerDBGrid *Grid;
    QWidget *pSearch;
    TGridOperator *go;
    TDBCache *CUser;
    TClientDataSet *Clone;
    TDataSource *DSUser;
    TLC *LC1;
    TRTProfile *Profile = nullptr;
    // The connection of the users' rows (the users cache's).
    QPointer<TDBAccess> Access;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void openUser(bool Edit);
    void OnUserEditorShown(TfrmRTUsr *Editor);
    void OnValueChanged(const IRTValuePtr &Value);
    // The text of a value through an in-place editor of its class.
    QString valueText(const IRTValuePtr &Value);
    QHash<QString, TRTEdit *> editors_;
};

// The user rights form registered for RT_USER, the insufficient-rights
// dialog's "My rights...", the overridden-rights view and the window of the
// rights on statistic reports (start-up, with the role editor).
void InstallUserRightsForms();
// Opens the connected user's own RT_USER row at a right: view-only for a
// user who is not an administrator.
void ShowOwnRights(const QString &RightName);
