/*
 * Settles the process's language once, on first need, and answers questions about it. The code
 * comes from a "lang" command-line parameter or, without one, from probing for language files on
 * disk. It is kept with the file name, the enum value and the language store in one static record.
 * Most getters run the detection first and then read that record; those that need the key language
 * fall back to fixed Latin defaults when none was found. FinalizeLanguage empties the record,
 * after which the next such getter detects again.
 */
#include "orv_lib/common/lang/interlang.h"

#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/lang/langstore.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

namespace interlang_cpp {

struct State {
    bool initialized = false;
    TInternationalLang lang = lang_Default;
    QString code = QStringLiteral("???");
    QString file;
    TLangStore *store = nullptr;
    TListFake *formClasses = nullptr;
};

State &state()
{
    static State s;
    return s;
}

const QString latinAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");

} // namespace interlang_cpp

void EnsureLanguageInitialized()
{
    if (!interlang_cpp::state().initialized)
        InitCurrentLanguage();
}

TLangStore *GetLangStore()
{
    EnsureLanguageInitialized();
    return interlang_cpp::state().store;
}

TInternationalLang GetCurrentLang()
{
    EnsureLanguageInitialized();
    return interlang_cpp::state().lang;
}

// Does not trigger detection, so a value set before the first detection is overwritten by it. Only
// the enum changes: code and file stay as they were.
TInternationalLang AccessCurrentLang(bool set, TInternationalLang value)
{
    if (set)
        interlang_cpp::state().lang = value;
    return interlang_cpp::state().lang;
}

bool IsFrenchLanguage() { return GetCurrentLang() == lang_FRA; }

QString GetCurrentLangCode()
{
    EnsureLanguageInitialized();
    return interlang_cpp::state().code;
}

TKeyLanguage *GetCurrentKeyLanguage()
{
    EnsureLanguageInitialized();
    interlang_cpp::State &s = interlang_cpp::state();
    if (AnsiSameText(s.code, QStringLiteral("???")) || !s.store)
        return nullptr;
    return s.store->Languages()->FindOrAdd(s.code);
}

QString GetLangFileName()
{
    EnsureLanguageInitialized();
    return interlang_cpp::state().file;
}

int GetCurrentCharset()
{
    TKeyLanguage *l = GetCurrentKeyLanguage();
    return l ? l->GetCharset() : 1;
}

QString GetCurrentAlphabet()
{
    TKeyLanguage *l = GetCurrentKeyLanguage();
    return l ? l->GetAlphabet() : interlang_cpp::latinAlphabet;
}

QChar GetLastAlphabetLetter()
{
    const QString a = GetCurrentAlphabet();
    // back() must not be called on an empty string, hence the null QChar.
    return a.isEmpty() ? QChar() : a.back();
}

QString lcGetTransliterationChar(QChar ch)
{
    TKeyLanguage *l = GetCurrentKeyLanguage();
    return l ? l->GetTransliterationChar(ch) : QString(ch);
}

QString GetCurrentBdeLangDriver()
{
    TKeyLanguage *l = GetCurrentKeyLanguage();
    return l ? l->GetBdeLangDriver() : QStringLiteral("ANCYRR");
}

QString GetCurrentSqlCollation()
{
    TKeyLanguage *l = GetCurrentKeyLanguage();
    return l ? l->GetSqlCollation() : QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
}

// Keeps ASCII letters and digits, transliterates letters of the current alphabet and turns the
// rest into underscores. With no key language "A-1 b" becomes "A_1_b".
QString TransliterateToIdentifier(const QString &text)
{
    const QString alphabet = GetCurrentAlphabet();
    QString result;
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
            result += ch;
        else if (alphabet.contains(Cp1251::lower(ch)))
            result += lcGetTransliterationChar(ch);
        else
            result += QLatin1Char('_');
    }
    return result;
}

QString GetLanguageFileName(const QString &code)
{
    const QString own = ChangeFileExt(LangProgramFileName(), QLatin1Char('.') + code);
    // The shared name is returned without a check that it exists, so callers test the result
    // themselves.
    if (RunsFromClientFolder() && !QFileInfo::exists(own))
        return ExtractFilePath(LangProgramFileName()) + QStringLiteral("VARNODEX.") + code;
    return own;
}

void GetLowerCaseParams(TStrings *list)
{
    for (int i = 1; i <= TParamStrUtil::ParamCount(); ++i) {
        QString p = AnsiLowerCase(TParamStrUtil::ParamStr(i));
        const qsizetype q = p.indexOf(QStringLiteral("=\""));
        if (q >= 0) {
            // q is the index of '=', so this drops the opening quote: lang="fra" becomes lang=fra
            // once the closing one is chopped too.
            p.remove(q + 1, 1);
            // Only a closing quote goes; an unclosed value keeps its letters.
            if (p.endsWith(QLatin1Char('"')))
                p.chop(1);
        }
        list->Add(p);
    }
}

QString DetectLanguageCode()
{
    TStringList params;
    GetLowerCaseParams(&params);
    // The list was lower-cased for the name lookup, so the value is raised again to match codes
    // such as "FRA". It is returned even when no file exists for it; InitCurrentLanguage checks
    // that.
    const QString value = Trim(AnsiUpperCase(params.Values(QStringLiteral("lang"))));
    if (!value.isEmpty())
        return value;
    // The order is the priority: with both FRA and ENG files present, FRA wins.
    for (const QString &code : {QStringLiteral("FRA"), QStringLiteral("RUS"), QStringLiteral("ENG")})
        if (QFileInfo::exists(GetLanguageFileName(code)))
            return code;
    return QStringLiteral("???");
}

void CreateLangStore()
{
    interlang_cpp::State &s = interlang_cpp::state();
    if (!s.store)
        s.store = new TLangStore;
    // Runs even when the store already exists, so each call resets the enum.
    s.lang = lang_Default;
}

// Returns false and leaves locale untouched for an id outside the table.
bool LocaleOfLocaleId(int lcid, QLocale &locale)
{
    struct Entry {
        int id;
        QLocale::Language language;
        QLocale::Territory territory;
    };
    static const Entry table[] = {
        {0x419, QLocale::Russian, QLocale::Russia},       {0x40C, QLocale::French, QLocale::France},
        {0x409, QLocale::English, QLocale::UnitedStates}, {0x809, QLocale::English, QLocale::UnitedKingdom},
        {0x407, QLocale::German, QLocale::Germany},       {0x410, QLocale::Italian, QLocale::Italy},
        {0x40A, QLocale::Spanish, QLocale::Spain},        {0xC0A, QLocale::Spanish, QLocale::Spain},
        {0x422, QLocale::Ukrainian, QLocale::Ukraine},    {0x423, QLocale::Belarusian, QLocale::Belarus},
        {0x80C, QLocale::French, QLocale::Belgium},       {0x100C, QLocale::French, QLocale::Switzerland},
    };
    for (const Entry &e : table)
        if (e.id == lcid) {
            locale = QLocale(e.language, e.territory);
            return true;
        }
    return false;
}

void InitCurrentLanguage()
{
    interlang_cpp::State &s = interlang_cpp::state();
    // Must be set before the work below: GetCurrentKeyLanguage calls EnsureLanguageInitialized,
    // which would otherwise enter this function again without end.
    s.initialized = true;
    CreateLangStore();
    const QString code = DetectLanguageCode();
    s.file = GetLanguageFileName(code);
    if (code != QLatin1String("???") && QFileInfo::exists(s.file)) {
        if (code == QLatin1String("FRA"))
            s.lang = lang_FRA;
        else if (code == QLatin1String("RUS"))
            s.lang = lang_RUS;
        else if (code == QLatin1String("ENG"))
            s.lang = lang_ENG;
        else
            s.lang = Lang_ANY;
        s.code = code;
        QLocale locale;
        if (LocaleOfLocaleId(GetCurrentKeyLanguage()->GetLocaleId(), locale))
            QLocale::setDefault(locale);
    } else {
        // Also reached when the parameter named a language whose file is missing.
        s.file.clear();
        s.lang = lang_Default;
    }
}

// Created on first use without running detection; the list belongs to the record and is freed by
// FinalizeLanguage.
TListFake *LangFormClasses()
{
    interlang_cpp::State &s = interlang_cpp::state();
    if (!s.formClasses)
        s.formClasses = new TListFake;
    return s.formClasses;
}

void FinalizeLanguage()
{
    interlang_cpp::State &s = interlang_cpp::state();
    delete s.formClasses;
    delete s.store;
    // A fresh record clears the deleted pointers and the initialized flag together.
    s = interlang_cpp::State();
    FreeExcludedList();
    FreeHelpContextMap();
}

namespace interlang_cpp {
TLangStoreEditorProc &editorProc()
{
    // Kept outside State, so the registered editor survives FinalizeLanguage.
    static TLangStoreEditorProc proc;
    return proc;
}
} // namespace interlang_cpp

void SetLangStoreEditorProc(const TLangStoreEditorProc &proc) { interlang_cpp::editorProc() = proc; }

void ShowLangStoreEditor()
{
    if (interlang_cpp::editorProc())
        interlang_cpp::editorProc()(GetCurrentLangCode());
}
