#pragma once
// Small routines over controls and texts that need no widgets: setting a
// control's property by its name when the control has it, the integer-text
// test of edit checks and the compact time stamp.

#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QString>

class QObject;

// Not empty; an optional leading "-" followed by at least one character;
// every other character a decimal digit.
bool IsIntegerText(const QString &Text);
// Sets the control's boolean property "readOnly" (or "ReadOnly") when it
// has one; otherwise nothing.
void SetControlReadOnly(QObject *Control, bool Value);
// Sets the control's colour property "Color" (an integer or a colour) when
// it has one; otherwise nothing.
void SetControlColor(QObject *Control, int Value);
// The date and time as "YYYYMMDD hh:nn:ss".
QString FormatDateTimeStamp(TDateTime DateTime);
