#pragma once
// The progress window of report work: a text line, a gauge and a cancel
// button.  The work calls Step in its loop; every tenth step moves the
// gauge, lets the window handle pending events (so that "Annuler" can be
// pressed) and raises EBreakException once the user cancelled, which ends
// the run.  The callers show the window themselves and free it when done.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TLC;

class TPrgrForm : public TForm, public TRptStepProgress
{
    ORV_COMPONENT_CLASS(TPrgrForm, TForm)
public:
    explicit TPrgrForm(QWidget *Owner = nullptr);

    QFrame *Panel1;
    QLabel *Label1;
    QFrame *Panel2;
    QProgressBar *Gauge1;
    QPushButton *BitBtn1;
    TLC *LC1;

    // The window made through the form factory (a window of its own, freed
    // with its owner when it has one).
    static TPrgrForm *Create(QWidget *Owner = nullptr);

    void Reset(int Max) override;
    void SetMessage(const QString &Text) override;
    void SetVisible(bool Visible) override { setVisible(Visible); }
    int Position() const override;
    int Maximum() const override { return max_; }
    // "Annuler".
    void Button3Click();

protected:
    void Advance(int Delta) override;
    void ProcessMessages() override;
    void RepaintNow() override;

private:
    int max_ = 100;
};
