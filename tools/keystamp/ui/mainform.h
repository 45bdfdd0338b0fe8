#pragma once
// Keystamp's window: the connection form with the mode choice (fill or
// clear, shown only when the program's own INI says KRN_GUID=NULL) and,
// while the run goes on, the progress panel with its Stop button.

#include "orv_lib/dbkernel/ui/kerncon.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QRadioButton;
class TCopyAnimation;
class TGuidFiller;
class TSQLUpgrades;

class TMainForm : public TfKernCon
{
    ORV_COMPONENT_CLASS(TMainForm, TfKernCon)
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    TLC *MyLC;
    QFrame *PanelExecMode;
    QRadioButton *rbInit, *rbClear;
    QFrame *PanelProgress;
    QLabel *lTable, *lStep, *lRecords, *lInfo;
    QProgressBar *pbTables, *pbRecords;
    TCopyAnimation *Animate;
    QPushButton *bStop;

    // The settings came from the database folder's Varnodex.ver (empty:
    // from the program's own INI).
    QString VerFile;
    TSQLUpgrades &Upgrades() const { return *upgrades_; }
    bool Running() const { return running_; }

    // Called after the progress panel showed a change (the program's
    // screenshot on request).
    std::function<void()> OnProgressShown;

    void bStartClick();
    void bStopClick();
    // The run over every table (the connection open).
    void RunTables();

protected:
    void FormCreate() override;
    void DoLoadSettings(TIniFileFake &Ini) override;
    void DoSaveSettings(TIniFileFake &Ini) override;
    // The answer to the kernel's version check: false, so that connecting
    // does not compare the database's module versions.
    virtual bool VersionCheckAnswer(TDBAccess *Sender);

private:
    void readVerFile();
    void setRunning(bool Running);
    void showProgress();
    void arrange();
    std::unique_ptr<TSQLUpgrades> upgrades_;
    std::unique_ptr<TGuidFiller> filler_;
    bool running_ = false;
    // The mode panel is offered (the own INI says KRN_GUID=NULL).
    bool modeChoice_ = false;
};

// Registers the main form's class (start-up).
void InitKeystampMainForm();
