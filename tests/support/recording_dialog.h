#pragma once
// The user at the message boxes, for tests: a dialog handler for the
// application factory that records every message it is asked and answers
// without a window.  Header only; the test programs that include it link
// the common library.

#include "orv_lib/common/app/appfactory.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <functional>

namespace test_support {

struct RecordingDialog : TorvAppDialogDefault
{
    // The text and type of each dialog recorded, and the whole request, in
    // order.
    QStringList messages;
    QList<TMsgDlgType> types;
    QList<TAppDialogRequest> requests;

    // Which dialogs are recorded: by default those of standard buttons; the
    // others go on to the default handler.  With recordAll every dialog is
    // recorded and answered here.
    bool recordAll = false;

    // The answer.  When set, answer(n) gives the modal result of the n-th
    // recorded dialog (from 1).  Otherwise the queued buttons (replies) are
    // pressed in order, one a dialog; when none is left, a dialog offering
    // Yes gets the queued answers to questions, then yes (Yes or No), and
    // any other dialog OK.
    std::function<int(int call)> answer;
    QList<TMsgDlgBtn> replies;
    QList<bool> answers;
    bool yes = true;

    // Always the modal result of one button.
    static std::function<int(int)> Always(TMsgDlgBtn button)
    {
        return [button](int) { return MsgDlgBtnModalResult(button); };
    }

    int Show(TAppDialogRequest &r) override
    {
        if (!recordAll && r.Kind != TAppDialogRequest::dkButtons)
            return TorvAppDialogDefault::Show(r);
        messages << r.Msg;
        types << r.DlgType;
        requests << r;
        if (answer)
            return answer(int(messages.size()));
        if (!replies.isEmpty())
            return MsgDlgBtnModalResult(replies.takeFirst());
        if (r.Buttons.contains(mbYes)) {
            const bool y = answers.isEmpty() ? yes : answers.takeFirst();
            return MsgDlgBtnModalResult(y ? mbYes : mbNo);
        }
        return MsgDlgBtnModalResult(mbOK);
    }
};

} // namespace test_support
