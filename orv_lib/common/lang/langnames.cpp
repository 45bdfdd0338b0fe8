/*
 * Supplies language names as ready lists held in function-local statics, so callers receive
 * references that stay valid until program exit. The lists share one order, with the data language
 * number as index, so an entry added or moved in one must be changed in all three.
 */
#include "orv_lib/common/lang/langnames.h"

#include <QtCore/QStringList>

const QStringList &LanguageNames(TInternationalLang InterfaceLang)
{
    static const QStringList french{QString(), QStringLiteral("Francais"), QStringLiteral("Russe"),
                                    QStringLiteral("Espagnol"), QStringLiteral("Anglais")};
    static const QStringList russian{QString(), QStringLiteral("Французский"), QStringLiteral("Русский"),
                                     QStringLiteral("Испанский"), QStringLiteral("Английский")};
    static const QStringList english{QString(), QStringLiteral("French"), QStringLiteral("Russian"),
                                     QStringLiteral("Spanish"), QStringLiteral("English")};
    switch (InterfaceLang) {
    case lang_FRA:
        return french;
    case lang_RUS:
        return russian;
    default:
        return english;
    }
}

QString LanguageName(TInternationalLang InterfaceLang, int Lang)
{
    const QStringList &names = LanguageNames(InterfaceLang);
    // The range check covers negative and too large numbers; 0 passes it and returns the empty
    // first entry, so both cases look alike to the caller.
    return Lang >= 0 && Lang < names.size() ? names.at(Lang) : QString();
}

TInternationalLang NamesLanguageOfSession(int Lang)
{
    switch (Lang) {
    case 1:
        return lang_FRA;
    case 2:
        return lang_RUS;
    case 3:
    case 4:
        return lang_ENG;
    default:
        return GetCurrentLang();
    }
}
