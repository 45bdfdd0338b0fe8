#pragma once
// The search dialog of the rights editor: a caption to look for, case and
// substring switches and the direction.  "Найти далее" selects the next
// matching node of the editor's tree and keeps the dialog open; closing it
// gives the parameters back.

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/proto/ui/rights/rteditform.h"

#include <QtCore/QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class TLC;

class TfrmRTSearch : public TForm
{
    ORV_COMPONENT_CLASS(TfrmRTSearch, TForm)
public:
    explicit TfrmRTSearch(QWidget *parent = nullptr);

    QLabel *lblWhat;
    QLineEdit *edSearchText;
    QPushButton *btnFindNext, *btnCancel;
    QCheckBox *chkIgnoreCase, *chkSubString;
    QGroupBox *rgDirection;
    QRadioButton *rbUp, *rbDown;
    TLC *LC;

    // Keeps the editor and a copy of the parameters and shows them.
    void Bind(TfrmRTEdit *Editor, const TRTSearchParams &Params);
    // The parameters as the controls leave them.
    const TRTSearchParams &Params() const { return params_; }
    void btnFindNextClick();
    // Shows the dialog modally; the parameters afterwards.
    static TRTSearchParams Run(TfrmRTEdit *Editor, const TRTSearchParams &Params);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void takeControls();
    QPointer<TfrmRTEdit> editor_;
    TRTSearchParams params_;
};
