#pragma once
// The component translator: which property of which kind of component is
// translated under which item key.  Units with component classes of their
// own register translation hooks; the window library installs the rules of
// the widgets; the rule of TLC lives here.

#include "orv_lib/common/lang/langstore.h"

class TLC;

class TComponentTranslator : public TObject
{
public:
    TComponentTranslator(TLangFormStore *formStore, TKeyLanguage *language, QObject *instance)
        : FormStore(formStore), Language(language), Instance(instance)
    {
    }
    TLangFormStore *FormStore;
    TKeyLanguage *Language; // nullptr while collecting design texts
    QObject *Instance;
};

// True: the component has been handled.
using TTranslationHook = bool (*)(TComponentTranslator *translator);

// Appends a hook; registering the same function twice raises
// EAssertionFailed "Impossible use translation function twice!!!" and leaves
// the list unchanged.
void RegisterTranslationHook(TTranslationHook hook);
int TranslationHookCount();

// What the window library gives the translator.
struct TWindowTranslationRules {
    // The rules of the widgets; true when the class is one they know.
    std::function<bool(TComponentTranslator *)> TranslateProperties;
    // The font adjustment of a control (step before the hooks).
    std::function<void(TComponentTranslator *)> AdjustControlFont;
};
void SetWindowTranslationRules(const TWindowTranslationRules &rules);
bool WindowTranslationRulesInstalled();

// Translates translator->Instance: font adjustment, the hooks in
// registration order until one handles it, else the built-in rules.
void TranslateComponent(TComponentTranslator *translator);
bool TranslateComponentProperties(TComponentTranslator *translator);
// Rewrites each non-blank row as key=translation and sets the translated
// flag; nothing when the component's Translate is off.
void TranslateLCConsts(TComponentTranslator *translator, TLC *lc);
// The text to show for an item: the form store's translation.
QString TranslateValue(TComponentTranslator *translator, const QString &key, const QString &designText);

// The "ForceRussian" switch of the settings file's section "Troubles", read
// once per process.
void LoadTroublesSettings();
bool ForceRussianFonts();
// Forgets the switch (the unit's end of life); read again at next use.
void ResetTroublesSettings();

