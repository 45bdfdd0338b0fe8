#pragma once
// The names of the data languages (0 none, 1 French, 2 Russian, 3 Spanish,
// 4 English) in each interface language: French names for a French
// interface, Russian names for a Russian one, English names otherwise.

#include "orv_lib/common/lang/interlang.h"

#include <QtCore/QString>

// The five names (index = language number; the name of 0 is empty).
const QStringList &LanguageNames(TInternationalLang InterfaceLang);
// The name of one language (empty outside 1 to 4).
QString LanguageName(TInternationalLang InterfaceLang, int Lang);
// The interface language whose names a session in data language Lang reads:
// French for 1, Russian for 2, English for Spanish (3) and English (4);
// the current interface language for any other.
TInternationalLang NamesLanguageOfSession(int Lang);
