#pragma once
// The chooser of the users a message is forwarded to: a hidden form with a
// lookup over the kernel's user table (multiple choice, the caption given)
// whose search button is clicked, which opens the record chooser.  The
// chosen keys in the chooser's order; none when the user cancels.
// The messaging windows' start-up gives it to the messaging interface.

#include <QtCore/QList>
#include <QtCore/QString>

class TDBLookup;

QList<int> ChooseForwardRecipients(const QString &Caption);

// The lookup as the chooser sets it up on the form (for the chooser and
// its test).
void SetUpForwardLookup(TDBLookup *Lookup, const QString &Caption);
