#pragma once
// The small progress form of report runs: a window without border icons,
// centred on the screen, holding one bar.  The report server keeps one,
// not shown until a run asks for it.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/rgen_lib/progress/rptprogress.h"

class QProgressBar;

class TReportProgress : public TForm, public IRptBarProgress
{
    ORV_COMPONENT_CLASS(TReportProgress, TForm)
public:
    explicit TReportProgress(QWidget *Owner = nullptr);

    QProgressBar *State;

    static TReportProgress *Create(QWidget *Owner = nullptr);

    void SetProgress(qint64 Position, qint64 Max) override;
    void SetVisible(bool Visible) override { setVisible(Visible); }
    int Position() const override;
    int Maximum() const override;
};

// The bar's maximum becomes its width and its position
// Position x width / Max (0 when Max <= 0).
void SetProgress(TReportProgress *Form, qint64 Position, qint64 Max);
