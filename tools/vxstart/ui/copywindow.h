#pragma once
// The copy window: a modal window that shows the file being copied (name,
// dates and sizes of the source against the file it replaces), a bar for
// the blocks of the file and a bar for the position in the copy list, while
// the copy runs inside it.

#include <QtWidgets/QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class TLC;

class TfStatus : public QDialog
{
    Q_OBJECT
public:
    explicit TfStatus(QWidget *parent = nullptr);
    ~TfStatus() override;

    QLabel *lName, *lDate, *lSize;
    QProgressBar *gaStatus, *gaProgress;
    TLC *LC1;

    QString Source, Target;
    bool Success = false;

    // Called after each block of the copy (tests watch the window here).
    std::function<void()> OnBlock;

    void CopyFileBlocks(const QString &source, const QString &target);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void WMStartCopy();
};

// Shows the window modally while source is copied to target; true when the
// copy succeeded.  The window is created at the first call and reused.
bool ShowCopyWindow(int position, int count, const QString &source, const QString &target);
void FreeCopyWindow();
// The window of the current run, or null.
TfStatus *CopyWindow();
