#pragma once
// The desktop side of the new-message notification: the tray indicator
// (an image in the task panel's tray with its normal, blinking and error
// pictures), the new-message sound behind IMsgBeeper, the taskbar flash,
// and InstallMsgPollWindows, which gives the poll these and the
// newest-message window, the emergency alert and the read-only editor.

#include "orv_lib/messaging/intf/msginterface.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

#include <memory>

class QTimer;

class TMsgTrayIcon : public QLabel, public TMsgTrayIndicator
{
    Q_OBJECT
public:
    explicit TMsgTrayIcon(QWidget *Parent = nullptr);
    // An interface still pointing at the icon forgets it.
    ~TMsgTrayIcon() override;

    static constexpr int BlinkIntervalMs = 500;

    void SetBlinking(bool Value) override;
    void SetError(bool Value) override;
    bool IsBlinking() const override { return blinking_; }
    void SetHint(const QString &Value) override;
    bool IsError() const { return error_; }
    // The timer that alternates the blinking and the normal picture; it
    // runs only while blinking and not in error.
    QTimer *BlinkTimer() const { return blinkTimer_; }
    QPixmap NormalImage, BlinkingImage, ErrorImage;
    // The picture the icon shows now.
    QPixmap CurrentImage() const { return current_; }

protected:
    void mousePressEvent(QMouseEvent *Event) override;

private:
    void updateState();
    void blinkTick();
    QTimer *blinkTimer_;
    QPixmap current_;
    bool blinking_ = false, error_ = false, blinkPhase_ = false;
};

// The new-message sound.
class IMsgBeeper
{
public:
    virtual ~IMsgBeeper() = default;
    // Starts the sound and returns at once.
    virtual void Beep() = 0;
};

// The two tones (880 Hz for 75 ms, then 440 Hz for 150 ms) on the default
// sound device, played off the user-interface thread; without a usable
// device the application's beep, the failure logged once.
class TMsgToneBeeper : public IMsgBeeper
{
public:
    void Beep() override;
};

// The process's beeper (a TMsgToneBeeper until replaced; an empty one puts
// it back).
IMsgBeeper *MsgBeeper();
void SetMsgBeeper(std::unique_ptr<IMsgBeeper> Beeper);

// The taskbar buttons of the program's windows flash until it comes to the
// foreground (the window manager's urgency hint).
void FlashApplicationTaskbar();

// Gives the poll the windows' side and the tray icon factory.
void InstallMsgPollWindows();
