#pragma once
// The alert shown before emergency messages are opened: a warning picture,
// "ЭКСТРЕННОЕ СООБЩЕНИЕ!!!" in large heavy type, the number of messages
// from two on, and the button "Читать".  "Arial Black" is asked for; where
// it is missing a bold sans font of the system stands in.

#include "orv_lib/proto/ui/forms/customform.h"

class QLabel;
class QPushButton;

class TfrmExtraMessage : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfrmExtraMessage, TorvCustomForm)
public:
    explicit TfrmExtraMessage(QWidget *Owner = nullptr);

    static constexpr int ClientWidth = 958;
    static constexpr int ClientHeight = 451;

    // The total label hidden below 2, else its caption + " " + Count.
    void SetCount(int Count);

    QLabel *Image1, *Label1, *lbTotalMessages;
    QPushButton *btRead;

protected:
    void showEvent(QShowEvent *Event) override;
};

// Shows the alert modally for Count emergency messages and frees it.
void ShowEmergencyAlert(int Count);

// "Arial Black" when the system has it, else a bold sans font; of the
// point size given.
QFont EmergencyFont(int PointSize);
