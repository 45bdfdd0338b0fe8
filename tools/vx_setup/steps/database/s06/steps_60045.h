#pragma once
// What the organisation step of steps_60045.cpp writes into a programme's
// summary of codes.

#include <QtCore/QString>
#include <QtCore/QStringList>

// Appends the codes under their mark: "; " before the mark unless Text is
// empty, then "(<mark>) " and the codes separated by ";"; active codes A
// and B, then cancelled C give "(+) A;B; (-) C".  No codes: Text stays.
void AppendProgramCodes(QString &Text, const QString &Mark, const QStringList &Codes);
