#pragma once
// The question before a run: whether to limit the result to its first
// rows (and how many), with a warning when no filter is given.

#include "orv_lib/stat/params/filterrows.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfStatRun : public QDialog
{
    Q_OBJECT
public:
    // Places fNTop 8 pixels right of the end of fTop's caption.
    explicit TfStatRun(QWidget *parent = nullptr);

    QWidget *pFilterWarn, *pRecsLimit, *pBottom;
    QLabel *Image1, *lblFilterWarn, *lblTest;
    QCheckBox *fTop;
    // Digits only.
    QLineEdit *fNTop;
    QPushButton *bOk, *bCancel;

    // The controls take the options; before the dialog shows, the warning
    // panel follows the options and the dialog is sized and centred on the
    // work area.
    void SetOptions(const TStatRunOptions &options);
    // The choice into options: the row count when the limit is on, else
    // -1.  A count that is not a whole number is refused with a message
    // (false, options unchanged).
    bool TakeOptions(TStatRunOptions &options);

private:
    void bOkClick();
    TStatRunOptions taken_;
};

// Asks; true when the user pressed Run, options then holding the choice.
bool ShowRunOptions(TStatRunOptions &options);
