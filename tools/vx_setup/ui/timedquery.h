#pragma once
// A Yes/No question that answers Yes by itself: a hand pulls a bar across
// the window for five seconds and then presses Yes.  In silent mode the
// question goes to the factory's dialog handler instead, which writes it
// with its default answer (Yes) and shows no window.

#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtGui/QPixmap>

class QLabel;
class QPushButton;
class QTimer;
class TLC;

// The strip the hand moves along.
class TPullingHandBox : public QWidget
{
    Q_OBJECT
public:
    explicit TPullingHandBox(QWidget *parent = nullptr);
    std::function<void(QPainter &)> OnPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TTimedQueryForm : public TForm
{
    ORV_COMPONENT_CLASS(TTimedQueryForm, TForm)
public:
    explicit TTimedQueryForm(QWidget *parent = nullptr);

    QLabel *QueryText;
    TPullingHandBox *PullingHand;
    QPushButton *Yes;
    QPushButton *No;
    QPixmap Images; // the hand
    QTimer *Timer;
    TLC *LC1;

    // Modal results of the two buttons.
    static constexpr int mrYes = 6;
    static constexpr int mrNo = 7;
    int ModalResult = 0;

    // The time until Yes presses itself, in ms (5000 from the constructor);
    // sets the step per timer tick.
    void SetTimeOut(int Milliseconds);
    int TimeOut() const { return timeOut_; }
    double StepPerTick() const { return step_; }
    double HandPosition() const { return position_; }
    // The farthest place of the hand: the strip's width less the picture's.
    int HandTravel() const;

    // Shows the window modally (the hand at 0) until Yes or No; the result.
    int ShowModal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void tick();
    void paintHand(QPainter &p);
    void pressYes();
    int timeOut_ = 0;
    double step_ = 0;
    double position_ = 0;
    bool pressing_ = false;
};

// Asks Text; true for Yes.  In window mode a TTimedQueryForm is shown and
// answers Yes after five seconds; in silent mode the question goes to the
// factory's dialog handler with Yes as its default.
bool AskTimedQuestion(const QString &Text);

// Registers the setup helpers' window and data module classes (the timed
// question, TLcForm) with the translator (start-up).
void InstallSetupHelperForms();
