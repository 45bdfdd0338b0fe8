#pragma once
// The connection dialog: server type, server, database, database folder
// and login; Start connects the dialog's own access, creates a missing
// database and the kernel objects (asking first) and lets the kernel's
// version check run.  What it does lives in TKernConnector; the window
// shows its values and forwards its steps to the virtual operations below,
// which the upgrade run form and the setup program's main form override.
// Scroll Lock opens the translation editor of the interface language.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/schema/run/kernconnect.h"

#include <memory>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDBAccess;
class TfRun;
class TIniFileFake;
class TLC;

class TfKernCon : public TForm
{
    ORV_COMPONENT_CLASS(TfKernCon, TForm)
public:
    explicit TfKernCon(QWidget *parent = nullptr);
    ~TfKernCon() override;

    TDBAccess *Access;
    QFrame *pMain;
    QGroupBox *GroupBox1;
    QComboBox *fServType;
    QLineEdit *fServName, *fDBName, *fDBPath;
    QToolButton *sbPath, *sbDBPath;
    QGroupBox *GroupBox2;
    QLineEdit *fUserName, *fPassw;
    QFrame *pRun;
    QPushButton *bStart, *bCancel;

    // The values and fields of the dialog (SettingsFile, UseADO,
    // MaxQueryTime, VerFileRead, ForcedServerType, ReuseConnection,
    // AskBeforeKernel, CreateMissingDatabase...).  The controls' texts go
    // into it before every operation below.
    TKernConnector &Logic() const { return *logic_; }

    void LoadSettings(const QString &Section);
    void SaveSettings(const QString &Section);
    bool Connect(bool WithKernel);
    bool ValidateInput();
    void ApplyConnectionParams();
    bool IsSameConnection();
    bool CreateDatabaseIfMissing();
    bool ReadVerFileServer();
    void SetUseWinNTAuth(bool Value);
    void SetControls();

    // Shows the dialog modally: true once Start connected.
    bool ShowModal();
    int ModalResult = 0; // 1 connected, 2 cancelled

    // Event handlers.
    void bStartClick();
    void bCancelClick();
    void sbPathClick();
    void sbDBPathClick();
    void fDBPathChange();
    void fDBPathExit();

    // The dialog's own text N (2 to 9); a derived form's texts do not
    // replace them.
    QString KernConText(int N) const;
    // Texts a derived form keeps among the dialog's (numbers other than 2
    // to 9, which stay the dialog's own).
    void AddKernConTexts(const QStringList &Lines);

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The operations descendants override.
    virtual void DoDatabaseReady() {}
    virtual void DoLoadSettings(TIniFileFake &Ini) { Q_UNUSED(Ini); }
    virtual void DoSaveSettings(TIniFileFake &Ini) { Q_UNUSED(Ini); }
    virtual quint8 GetConnectOptions() { return 1; }
    virtual int GetCurrentUserId() { return 1; }
    virtual bool CreateDatabaseWithoutAsking() { return false; }

private:
    class TBridge;
    friend class TBridge;
    void readInput();
    void showInput();
    void focusInput(TKernConnector::TInputField Field);
    // The dialog's texts, kept apart from any set a derived form adds.
    TLC *LC1;
    std::unique_ptr<TKernConnector> logic_;
    TfRun *wait_ = nullptr;
    bool editorOpen_ = false;
    bool hookInstalled_ = false;
};

// Registers the connection dialog's class with the translator (start-up).
void InstallKernConForm();
