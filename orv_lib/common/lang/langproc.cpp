/*
 * Runs the translation of one component through a fixed chain: font adjustment, registered hooks,
 * then the rule for TLC or the installed widget rules. Hooks, rules and the settings switch are
 * process-wide state without locking. Texts are looked up through the form store carried by the
 * translator object, and TranslateForm is the entry that hands a whole form instance to its store.
 */
#include "orv_lib/common/lang/langproc.h"

#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"

#include <QtCore/QFileInfo>

namespace langproc_cpp {

QList<TTranslationHook> &hooks()
{
    // Built at the first call, so a hook registered during static initialisation of another unit
    // still finds a constructed list.
    static QList<TTranslationHook> list;
    return list;
}

TWindowTranslationRules &rules()
{
    static TWindowTranslationRules r;
    return r;
}

struct Troubles {
    bool loaded = false;
    bool forceRussian = false;
};

Troubles &troubles()
{
    static Troubles t;
    return t;
}

} // namespace langproc_cpp

void RegisterTranslationHook(TTranslationHook hook)
{
    if (langproc_cpp::hooks().contains(hook))
        throw EAssertionFailed(QStringLiteral("Impossible use translation function twice!!! (LANGPROC, line 135)"));
    langproc_cpp::hooks().append(hook);
}

int TranslationHookCount() { return int(langproc_cpp::hooks().size()); }

void SetWindowTranslationRules(const TWindowTranslationRules &rules) { langproc_cpp::rules() = rules; }

// Looks at TranslateProperties alone; rules holding just a font adjustment count as not installed,
// though TranslateComponent still runs that adjustment.
bool WindowTranslationRulesInstalled() { return bool(langproc_cpp::rules().TranslateProperties); }

void LoadTroublesSettings()
{
    langproc_cpp::Troubles &t = langproc_cpp::troubles();
    if (t.loaded)
        return;
    // Set before the file is looked for, so a missing file is not searched for again until
    // ResetTroublesSettings.
    t.loaded = true;
    const QString base = RunsFromClientFolder() ? ClientProgramFileName() : LangProgramFileName();
    const QString ini = base.isEmpty() ? QString() : ChangeFileExt(base, QStringLiteral(".ini"));
    if (!ini.isEmpty() && QFileInfo::exists(ini)) {
        TIniFileFake f(ini);
        t.forceRussian = f.ReadInteger(QStringLiteral("Troubles"), QStringLiteral("ForceRussian"), 0) == 1;
    } else {
        t.forceRussian = false;
    }
}

bool ForceRussianFonts()
{
    LoadTroublesSettings();
    return langproc_cpp::troubles().forceRussian;
}

void ResetTroublesSettings() { langproc_cpp::troubles() = langproc_cpp::Troubles(); }

QString TranslateValue(TComponentTranslator *translator, const QString &key, const QString &designText)
{
    return translator->FormStore->TranslateValue(translator->Language, key, designText);
}

void TranslateComponent(TComponentTranslator *translator)
{
    LoadTroublesSettings();
    const TWindowTranslationRules &r = langproc_cpp::rules();
    if (r.AdjustControlFont)
        r.AdjustControlFont(translator);
    // Themed transparency needs no work-around on this platform.
    for (TTranslationHook hook : langproc_cpp::hooks())
        if (hook(translator))
            return;
    TranslateComponentProperties(translator);
}

bool TranslateComponentProperties(TComponentTranslator *translator)
{
    if (auto *lc = dynamic_cast<TLC *>(translator->Instance)) {
        TranslateLCConsts(translator, lc);
        return true;
    }
    const TWindowTranslationRules &r = langproc_cpp::rules();
    return r.TranslateProperties ? r.TranslateProperties(translator) : false;
}

void TranslateLCConsts(TComponentTranslator *translator, TLC *lc)
{
    if (!lc->Translate)
        return;
    TQStringList *consts = lc->Consts();
    const QString prefix = lc->Name() + QLatin1Char('.');
    for (int r = 0; r < consts->Count(); ++r) {
        const QString row = consts->Get(r);
        if (Trim(row).isEmpty())
            continue;
        QString key = QStringLiteral("Consts[") + IntToStr(r) + QLatin1Char(']');
        QString text = row;
        const int p = int(row.indexOf(QLatin1Char('=')));
        // The first '=' splits the row: for a component LC1, "Ok=Yes=No" gives key "Ok", text
        // "Yes=No" and lookup key "LC1.Ok". Without '=', or with it in first place, the whole row
        // is the text and its index the key: row 2 "Hello" is looked up as "LC1.Consts[2]".
        // Skipped blank rows still count, so inserting or removing one shifts these keys.
        if (p >= 1) {
            key = row.left(p);
            text = row.mid(p + 1);
        }
        consts->Put(r, key + QLatin1Char('=') + TranslateValue(translator, prefix + key, text));
    }
    lc->SetTranslated(true);
}

void TKeyLanguage::TranslateForm(TOrvClass formClass, QObject *instance)
{
    // Checked before FindOrAdd, so a rejected call adds no form entry.
    if (!formClass || !instance || IsInsideTestForm(instance))
        return;
    forms_->FindOrAdd(formClass)->TranslateInstance(this, instance);
}
