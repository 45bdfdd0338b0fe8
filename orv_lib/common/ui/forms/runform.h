#pragma once

// The wait window of long work on the user-interface thread: a small
// borderless window with a gradient header, an animation, a message line, a
// progress bar and an optional Stop button, shown without blocking.
// Stepping the bar dispatches pending events at most once a second, so the
// window repaints and Stop can be pressed.  In silent mode the window is
// never shown; the bar then reports its progress in 10 % steps to the event
// sink ("Indicator: 40% Loading data...").

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/progressint.h"
#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;
class TGradientLabel;
class TLC;

// ---------------------------------------------------------------- the bar

class TProgressBarIndicator : public QProgressBar, public IProgressBarIndicator
{
    Q_OBJECT
public:
    explicit TProgressBarIndicator(QWidget *parent = nullptr);

    QString Text;
    int RepaintInterval = 400;  // ms between notifications below the maximum
    qint64 LastTick = 0;        // ms of the last notification check
    int ReportStep = 10;        // percent
    int LastReported = 0;       // percent, only raised
    int Step = 1;
    qint64 LastPump = 0;        // ms of the last event dispatch

    // The clock in milliseconds (monotonic); replaceable.
    std::function<qint64()> TickCount;

    // The bar's moves: each first tells SetProgress the position it will
    // reach.
    void SetPosition(int Value) override;
    void StepBy(int Delta) override;
    void StepIt();
    void SetMax(int Value) override;

    bool GetHidden() const override { return isHidden(); }
    void SetHidden(bool Value) override { setVisible(!Value); }
    int GetPosition() const override { return value(); }
    void SetText(const QString &Value) override { Text = Value; }
    void GetText(QString &Value) const override { Value = Text; }
    int GetMin() const override { return minimum(); }
    int GetMax() const override { return maximum(); }

    // Notifies the event sink of a new 10 % step of position P (at most
    // every RepaintInterval ms, always at the maximum).
    void SetProgress(int P);
    // One step, then a dispatch of the window's pending events when a
    // second has passed since the last one (not in silent mode).
    void StepAndPump();
};

// ------------------------------------------------------- the animation

// Stand-in of the shell's animation clips (1 find folder, 2 find file,
// 3 find computer, 4 copy files, 5 copy file, 6 recycle file, 7 empty
// recycle bin, 8 delete file): a small painted loop.
class TOrvAnimate : public QWidget
{
    Q_OBJECT
public:
    explicit TOrvAnimate(QWidget *parent = nullptr);
    int CommonAVI = 0;
    int StopFrame = 20;
    bool Active() const;
    void SetActive(bool Value);
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *timer_;
    int frame_ = 0;
};

// ------------------------------------------------------- the wait window

class TfRun : public TForm, public IProgress
{
    ORV_COMPONENT_CLASS(TfRun, TForm)
public:
    explicit TfRun(QWidget *owner = nullptr);
    ~TfRun() override;

    QFrame *Panel1;
    QWidget *PProgr;
    TGradientLabel *CaptionLabel;
    QLabel *pInfo;
    QFrame *Bevel1;
    TOrvAnimate *Animate1;
    QLabel *ProgressLabel;
    QProgressBar *ProgressBar1;  // the designed bar, hidden
    QToolButton *bStop;
    TProgressBarIndicator *Indicator;

    QString Message;
    bool CanStop = false;
    QWidget *ActiveWindowBefore = nullptr;
    bool RestoreActiveWindow = true;
    bool StopRequested = false;

    // Texts: 1 "Initializing data...", 2 "Executing script...",
    // 3 "Loading data...", 4 "Обработано %s / %s", wait "wait...".
    QString Text(const QString &Name) const;
    TLC *LC1;
    // The wait window made through the form factory.
    static TfRun *Create(QWidget *Owner = nullptr);
    // The same window shared: closed and freed with its last owner.
    static std::shared_ptr<TfRun> CreateShared(QWidget *Owner = nullptr);

    void Start(const QString &Msg, unsigned char Animation, int Max);
    void SetMessage(const QString &Text) override;
    void SetMax(int N) override;
    void SetPosition(int N) override;
    void StepIt() override;
    void StepWithCounter();
    void GetBounds(QRect &R) const override;
    void SetBounds(const QRect &R) override;
    void SetCanStop(bool Value);
    bool IsStopRequested() override;
    void ShowProgress(const QString &Msg, int Max) override;
    void Close() override;

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void formClose();
    void repaintNow();
    bool cursorStarted_ = false;
    bool closing_ = false;
};
