#pragma once
// The progress panel's animation: sheets flying from one folder to another
// while it is active.

#include <QtWidgets/QWidget>

class QTimer;

class TCopyAnimation : public QWidget
{
public:
    explicit TCopyAnimation(QWidget *parent = nullptr);
    bool Active() const;
    void SetActive(bool Value);
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *timer_;
    int frame_ = 0;
};
