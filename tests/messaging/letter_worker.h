#pragma once
// A letter-field worker for the tests: "Patient", its display text the
// parameters after "Patient ", its value the context and the parameters;
// Edit appends "added" unless told to cancel.
#include "orv_lib/messaging/letters/letterfields.h"

namespace letter_worker_h {

class TTestWorker : public TLetterFieldWorker
{
public:
    bool Cancel = false;
    bool Edit(TStrings &Data) override
    {
        if (Cancel)
            return false;
        Data.Add(QStringLiteral("added"));
        return true;
    }
    QString GetCaption() override { return QStringLiteral("Patient"); }
    QString GetName() override { return QStringLiteral("Patient"); }
    QString GetDisplayText(const TStrings &Data) override { return QStringLiteral("Patient ") + Data.CommaText(); }
    QString GetValue(int Context, const TStrings &Data) override
    {
        return QStringLiteral("%1:%2").arg(Context).arg(Data.CommaText());
    }
};

} // namespace letter_worker_h
