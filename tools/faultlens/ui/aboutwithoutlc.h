#pragma once
// The about box: the program's title and version, a description, a block
// of system information the user can unfold, and labels that act as mail
// or web links.  Its texts come from "AboutAppDlg.ini" beside the program
// (missing keys are written there with their defaults), not from the
// language store.

#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TIniFileFake;

struct TAppAboutInfo {
    QString Title;
    QString VersionLine;
    QString VersionOverride;
    QString Network;
    QString WindowsLogin;
    QString PrivateDir;
    QString ComputerID;
    QString UserLogin;
    QString Database;
    QString DatabaseVersion;
    QString DatabaseDir;
    QString ServerProcessID;
    QString Description;
    QString ExtraText;
};

// Fills the empty fields: title, version line, network, operating-system
// user and private folder; clears the extra text.
void FillAboutDefaults(TAppAboutInfo &Info);

// "mailto:" and the address of a label that holds "MAIL" and "@", else the
// web address from "http://" or "www." ("http://" put before "www."), all
// in lower case; empty when the text is no link.
QString AboutLinkTarget(const QString &Text);

class TfmAboutApp : public QDialog, public TObject, public IOrvFormObject
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfmAboutApp, TForm)
public:
    explicit TfmAboutApp(QWidget *parent = nullptr);
    ~TfmAboutApp() override;
    void Loaded() override {}
    void DoFormCreate() override {}

    // Writes the missing defaults to the INI file and fills the controls.
    void Fill(const TAppAboutInfo &Info, const QString &IniFileName);
    // The system-information text (every line ended by CR LF).
    QString SysInfoText() const { return sysInfo_; }
    // Opens a link target; the desktop's shell by default.
    std::function<void(const QString &Target)> OpenLink;

    QFrame *Panel;
    QLabel *imgIcon;
    QLabel *lblAppTitle;
    QLabel *lblVersion;
    QLabel *lOurName;
    QLabel *lblDescription;
    QLabel *lblMailTo;
    QLabel *lblWebSite;
    QLabel *lblPhone;
    QPlainTextEdit *memSysInfo;
    QPushButton *bbtnOk;
    QPushButton *btnSysInfo;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString iniFileName_;
    QString sysInfo_;
    bool linksMade_ = false;
};

// The path of "AboutAppDlg.ini" beside the program.
QString AboutIniFileName();
// Fills the defaults, shows the box modally, frees it.
void ShowAboutBox(TAppAboutInfo Info);
// Registers the box's form class.
void InitAboutBoxUnit();
