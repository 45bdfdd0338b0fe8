#pragma once
// The interface language: chosen once per process from the argument
// lang=<code> or from the first language file beside the program (FRA, RUS,
// ENG); a language counts only when its file exists.  Answers every question
// about it (code, file, character set, collation, alphabet,
// transliteration) and owns the process-wide language store.

#include "orv_lib/platform/rtl/classes.h"

#include <functional>

class TLangStore;
class TKeyLanguage;
class TOrvClassInfo;

enum TInternationalLang { lang_Default, lang_FRA, lang_RUS, lang_ENG, Lang_ANY };

// Registration list of form classes kept for the form units; it has no
// effect (the class registry finds the classes).
class TListFake : public TObject
{
public:
    void Add(const TOrvClassInfo *) {}
};

void EnsureLanguageInitialized();
TLangStore *GetLangStore();
TInternationalLang GetCurrentLang();
TInternationalLang AccessCurrentLang(bool set, TInternationalLang value);
bool IsFrenchLanguage();
QString GetCurrentLangCode();
// The language codes, in this order; "???" stands for no language.
inline constexpr const char *LanguageCodes[] = {"ERR", "FRA", "RUS", "ENG", "???"};
// nullptr without a language ("???").
TKeyLanguage *GetCurrentKeyLanguage();
QString GetLangFileName();
int GetCurrentCharset();
QString GetCurrentAlphabet();
QChar GetLastAlphabetLetter();
QString lcGetTransliterationChar(QChar ch);
QString GetCurrentBdeLangDriver();
// Without a language: the collation of the English-like defaults.
QString GetCurrentSqlCollation();
// ASCII letters and digits kept, letters of the current alphabet
// transliterated, everything else "_".
QString TransliterateToIdentifier(const QString &text);
// The program file with the extension "." + code (for a program in the
// client's folder without a file of its own, the client's file).
QString GetLanguageFileName(const QString &code);
// Appends the command-line arguments lower-cased; a double quote right after
// "=" is removed, and so is a closing double quote at the end.
void GetLowerCaseParams(TStrings *list);
QString DetectLanguageCode();
void CreateLangStore();
void InitCurrentLanguage();
TListFake *LangFormClasses();

// Opens the language store editor for the current language code.  The
// window library installs the editor (InstallLangStoreEditor); without it
// the call does nothing.
void ShowLangStoreEditor();
using TLangStoreEditorProc = std::function<void(const QString &langCode)>;
void SetLangStoreEditorProc(const TLangStoreEditorProc &proc);

// The end of the unit's life: frees the store and the lists and forgets the
// choice, so that the next call chooses again.
void FinalizeLanguage();

// The Qt locale of a Windows locale id (0x419 Russian, 0x40C French, 0x409
// English ...); false when the id is not known.
bool LocaleOfLocaleId(int lcid, class QLocale &locale);
