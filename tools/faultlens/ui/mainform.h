#pragma once
// The viewer's main window: the report view over the client area, the
// status bar with the current file name, the file commands (Open, Save,
// Save As, Exit), the hand-over to the task tracker Crewdesk (save into the
// user's folder, save where the tracker says, attach to an open task; also
// Ctrl+T and the view's tool button), the hidden View (autofit) and
// Settings (the report file name prefix in VARNODEX.INI) menus and
// Help -> About.  Its creation handles the command line: "/REG" registers
// the report file type; otherwise a file to open, and "d" after it to
// delete that file once it was read.  Shift+Scroll Lock opens the language
// store editor.

#include "orv_lib/proto/ui/forms/lightform.h"

#include <QtCore/QStringList>

#include <functional>

class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class TErrorReportView;
class TLC;
class ITaskList;

class TMainForm : public TOrvLightForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TMainForm, TOrvLightForm)
public:
    explicit TMainForm(QWidget *Owner = nullptr);

    // The program's parameters (without the program itself); by default
    // the application's.
    static QStringList &CommandLine();

    // The commands.  Open and Save As ask for a name in a file dialog.
    void FileOpen();
    void FileSave();
    void FileSaveAs();
    void ShowAbout();
    // Settings -> File Prefix: [ErrorsReportFile] Prefix of VARNODEX.INI
    // beside the program, edited in an input box.
    void EditFilePrefix();
    // The tracker commands.  Paths the tracker gives are used only when
    // absolute and free of ".." parts.
    void SaveReportIntoMyDirectory();
    void SaveReportIntoCrewdesk();
    void AttachToActiveTask();
    void AttachToTask(ITaskList &Tasks, int Index);
    // Opens the report and makes it the current file.
    void OpenReport(const QString &FileName);
    void SaveReportAs(const QString &FileName);

    QString FileName() const { return fileName_; }

    TLC *Lc;
    TErrorReportView *View;
    QMenuBar *MainMenu;
    QMenu *miFile;
    QAction *miFileOpen;
    QAction *miFileSave;
    QAction *miFileSaveAs;
    QAction *miExit;
    QMenu *miView;
    QAction *miAutofitImage;
    QMenu *miCrewdesk;
    QAction *SaveintoMyDirectory;
    QAction *SaveIntoCrewdesk;
    QAction *mmAttachToActivetask;
    QMenu *miSettings;
    QAction *miFilePrefix;
    QAction *actAttachToCrewdesk;
    QMenu *miHelp;
    QAction *miAbout;
    QStatusBar *stbMain;
    QLabel *stbPanel0;
    QLabel *stbPanel1;

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void viewChanged();
    void setFileName(const QString &FileName);
    void handleCommandLine();
    // Runs a command of a menu, key or button; an error goes to the
    // application's error display.
    void runCommand(const std::function<void()> &Command);
    // The tracker's path, refused unless usable.
    QString trackerPath(const QString &Path) const;

    QString fileName_;
};

// The filter of both file dialogs.
QString ErfFileFilter();
// Whether the second parameter asks to delete the opened file: "d" in any
// case, blanks around it and double quotes anywhere ignored.
bool IsDeleteParam(const QString &Param);

// The name of the INI file that holds the report file name prefix.
QString PrefixIniFileName();

// Hints stay up for as long as the mouse rests on their control.
void KeepHintsShown();

// Registers the window classes of the viewer.
void InitMainFormUnit();
