#pragma once
// The viewer's main window: the report view over the client area, the
// status bar with the current file name, the file commands (Open, Save,
// Save As, Exit) and Help -> About.  Its creation handles the command line:
// a file to open, and "d" after it to delete that file once it was read.

#include "orv_lib/proto/ui/lightform.h"

#include <QtCore/QStringList>

class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class TErrorReportView;
class TLC;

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

    QString fileName_;
};

// The filter of both file dialogs.
QString ErfFileFilter();
// Whether the second parameter asks to delete the opened file: "d" in any
// case, blanks around it and double quotes anywhere ignored.
bool IsDeleteParam(const QString &Param);

// Registers the window classes of the viewer.
void InitMainFormUnit();
