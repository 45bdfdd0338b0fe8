/*
 * Keeps the translatable texts of form classes and answers which text to show for an item in a
 * given language. A form store fills its item list once, by running a throwaway instance of its
 * class through the same translation calls that later serve real forms; in that pass the calls
 * record design texts instead of returning translations. Each item then holds one value per
 * language, created on demand, and a lookup goes from the own value to the same key in ancestor
 * classes and then to the dictionary. Parent links, collected items and the excluded list are
 * resolved lazily and then kept.
 */
#include "orv_lib/common/lang/langstore.h"

#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/langfiles.h"
#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/platform/rtl/cleanup.h"

namespace langstore_cpp {

// Returns a reference to the pointer itself, so callers can both create the list and set it back
// to null.
TQStringList *&excludedVar()
{
    static TQStringList *list = nullptr;
    return list;
}

// Find needs a sorted list, and dupIgnore makes a second Add of the same string a no-op instead of
// a second entry.
void makeSortedIndex(TIdxStringList &list)
{
    list.SetSorted(true);
    list.SetDuplicates(dupIgnore);
}

} // namespace langstore_cpp

// ------------------------------------------------------------ TLangFormList

TLangFormList::TLangFormList(TLangStore *store) : TIdxStringList(true), store_(store)
{
    langstore_cpp::makeSortedIndex(*this);
}

TLangFormStore *TLangFormList::Find(const QString &className) const
{
    // The base class must be named here: this Find hides it, and an unqualified call would not
    // reach the index search.
    int i = -1;
    return TStringList::Find(className, i) ? GetStore(i) : nullptr;
}

TLangFormStore *TLangFormList::FindOrAdd(TOrvClass formClass)
{
    if (!formClass)
        throw Exception(QStringLiteral("Cannot create lang form store for NIL"));
    if (TLangFormStore *s = Find(formClass->Name()))
        return s;
    auto *s = new TLangFormStore(store_, formClass);
    AddObject(formClass->Name(), s);
    return s;
}

TLangFormStore *TLangFormList::GetStore(int index) const { return static_cast<TLangFormStore *>(GetObject(index)); }

void TLangFormList::ResetLanguage(TKeyLanguage *language)
{
    for (int i = 0; i < Count(); ++i)
        GetStore(i)->ResetLanguage(language);
}

// ------------------------------------------------------------ TLangItemList

TLangItemList::TLangItemList(TLangFormStore *formStore) : TIdxStringList(true), formStore_(formStore)
{
    langstore_cpp::makeSortedIndex(*this);
}

TLangItem *TLangItemList::Find(const QString &key) const
{
    int i = -1;
    return TStringList::Find(key, i) ? GetItem(i) : nullptr;
}

bool TLangItemList::CanHoldKey(const QString &key)
{
    return !key.contains(QLatin1Char('=')) && !key.contains(QLatin1Char('\n')) && !key.contains(QLatin1Char('\r'));
}

TLangItem *TLangItemList::FindOrAdd(const QString &key)
{
    if (TLangItem *item = Find(key))
        return item;
    // Checked before the item is created, so a refused key leaves the list as it was.
    if (!CanHoldKey(key))
        throw Exception(Format(QStringLiteral("Language item key '%s' cannot hold '=' or a line break"), key));
    auto *item = new TLangItem(formStore_, key);
    AddObject(key, item);
    return item;
}

TLangItem *TLangItemList::GetItem(int index) const { return static_cast<TLangItem *>(GetObject(index)); }

// ------------------------------------------------------------------ TLangValue

TLangValue::TLangValue(TKeyLanguage *language, TLangItem *item) : language_(language), item_(item) { Reset(); }

// Loading comes first because Normalize works on the saved text that loading brings in. The
// Normalized flag keeps the conversion from running again on each access.
void TLangValue::ensureRead()
{
    language_->EnsureLoaded();
    if (!Normalized)
        Normalize();
}

QString TLangValue::GetValue()
{
    // The design text must be known before the value is read, since normalizing compares the saved
    // text with it.
    item_->FormStore()->EnsureCollected();
    ensureRead();
    return Value;
}

void TLangValue::SetValue(const QString &text)
{
    // The comparison is exact, so a change of case alone still counts as an edit, although
    // UpdateSame ignores case.
    if (text == Value)
        return;
    Value = text;
    UpdateSame();
    language_->Modified = true;
    Modified = true;
}

QString TLangValue::GetSavedValue()
{
    ensureRead();
    return SavedValue;
}

bool TLangValue::IsSameAsDefault()
{
    ensureRead();
    return SameAsDefault;
}

QString TLangValue::GetDictionaryText()
{
    language_->EnsureLoaded();
    return DictionaryText;
}

bool TLangValue::HasDictionaryText() { return !GetDictionaryText().isEmpty(); }

// Gives the value of the same key in the parent class's store. A phantom parent item has no
// collected design text, so it yields null and ends the chain.
TLangValue *TLangValue::GetParentValue()
{
    TLangItem *parent = item_->GetParentItem();
    if (!parent || parent->IsPhantom())
        return nullptr;
    return GetItemValue(parent, language_);
}

QString TLangValue::GetTranslation()
{
    QString result = item_->DesignText();
    // Guard against a cycle of parents (a class registered as its own
    // ancestor cannot happen, but the walk must end in any case).
    int guard = 0;
    // The first value on the chain that differs from its own item's design text decides. With
    // design text "Close" left untouched here and "Fermer" entered on the parent, the result is
    // "Fermer".
    for (TLangValue *v = this; v && guard < 256; v = v->GetParentValue(), ++guard) {
        if (!v->IsSameAsDefault()) {
            const QString text = v->GetValue();
            // An "[AsIs]" found on a parent also stops the walk, and the result is then this
            // item's design text, not the parent's.
            if (!AnsiSameText(text, LangAsIsValue()))
                result = text;
            return result;
        }
    }
    // Reached when no value on the chain was translated; the dictionary entry is the one for this
    // item's own design text.
    if (HasDictionaryText())
        result = DictionaryText;
    return result;
}

// Answers whether a translator has anything left to do. An own translation, "[AsIs]", a dictionary
// hit or an item without text settles it; otherwise the parent decides.
bool TLangValue::IsComplete()
{
    if (!IsSameAsDefault() || HasDictionaryText() || !item_->HasText())
        return true;
    if (TLangValue *parent = GetParentValue()) {
        if (!parent->IsComplete())
            return false;
        // A finished parent covers this item only while both design texts match exactly. "Open"
        // under a translated "Open" is complete, "Open file" under it is not.
        return parent->Item()->DesignText() == item_->DesignText();
    }
    return false;
}

// Drops an unsaved edit: back to the saved text if one was loaded, else to the design text. The
// dictionary text and the same flag depend on the design text, so they are recomputed too.
void TLangValue::Reset()
{
    Value = Loaded ? SavedValue : item_->DesignText();
    UpdateDictionaryText();
    UpdateSame();
}

void TLangValue::Normalize()
{
    Normalized = true;
    if (Loaded) {
        // A saved text equal to the design text means the item was checked and kept. Saved "OK"
        // for design "OK" becomes "[AsIs]", which makes SameAsDefault false and the item complete.
        Value = AnsiSameText(SavedValue, item_->DesignText()) ? LangAsIsValue() : SavedValue;
        UpdateSame();
        // The marker goes into SavedValue as well, so a later Reset restores "[AsIs]" and not the
        // plain text.
        SavedValue = Value;
    }
}

void TLangValue::UpdateSame() { SameAsDefault = AnsiSameText(Value, item_->DesignText()); }

void TLangValue::UpdateDictionaryText()
{
    // Only a loaded language has a dictionary; loading recomputes the texts.
    DictionaryText = language_->Loaded ? language_->TranslateByDictionary(item_->DesignText()) : QString();
}

// ------------------------------------------------------------------- TLangItem

TLangItem::TLangItem(TLangFormStore *formStore, const QString &key) : formStore_(formStore), key_(key) {}

TLangItem::~TLangItem() = default;

TLangValue *TLangItem::FindValue(const TKeyLanguage *language) const
{
    for (const auto &v : values_)
        if (v->Language() == language)
            return v.get();
    return nullptr;
}

TLangValue *TLangItem::ValueOf(TKeyLanguage *language)
{
    if (TLangValue *v = FindValue(language))
        return v;
    // Values are held by pointer, so those already handed out stay valid when the vector grows.
    values_.push_back(std::make_unique<TLangValue>(language, this));
    return values_.back().get();
}

TLangValue *GetItemValue(TLangItem *item, TKeyLanguage *language) { return item ? item->ValueOf(language) : nullptr; }

// Called while a form is being collected. It ends the item's phantom state, and resets values made
// earlier, because they were compared with the old design text.
void TLangItem::SetDefaultText(const QString &text)
{
    designText_ = text;
    phantom_ = false;
    for (auto &v : values_)
        v->Reset();
}

TLangItem *TLangItem::GetParentItem()
{
    if (parentState_ == prUnresolved) {
        // Set before the lookup, which may collect the parent form; a nested call meanwhile gets
        // null instead of starting over. The outcome is kept, so a missing parent item is not
        // searched for again.
        parentState_ = prNone;
        if (TLangFormStore *parent = formStore_->GetParentStore()) {
            parentItem_ = parent->GetItems()->Find(key_);
            if (parentItem_)
                parentState_ = prResolved;
        }
    }
    return parentState_ == prResolved ? parentItem_ : nullptr;
}

// Compares design texts without regard to case, which is looser than the exact match IsComplete
// asks for.
bool TLangItem::IsInherited()
{
    TLangItem *parent = GetParentItem();
    return parent && AnsiSameText(parent->DesignText(), designText_);
}

// True when the item is complete in every language of the store, and so also when the store has no
// languages. Values that do not exist yet are created on the way.
bool TLangItem::IsTranslated()
{
    TLanguageList *langs = formStore_->Store()->Languages();
    for (int i = 0; i < langs->Count(); ++i)
        if (!ValueOf(langs->GetLanguage(i))->IsComplete())
            return false;
    return true;
}

// A lone "-" counts as no text, so such items need no translation.
bool TLangItem::HasText() const { return !designText_.isEmpty() && designText_ != QLatin1String("-"); }

bool TLangItem::IsExcluded() const { return IsItemExcluded(this); }

void TLangItem::SetExcluded(bool flag)
{
    if (flag)
        AddExcludedItem(this);
    else
        RemoveExcludedItem(this);
}

// -------------------------------------------------------------- TLangFormStore

TLangFormStore::TLangFormStore(TLangStore *store, TOrvClass formClass) : store_(store), formClass_(formClass)
{
    if (!formClass)
        throw Exception(QStringLiteral("Cannot create lang form store for NIL"));
    items_ = std::make_unique<TLangItemList>(this);
    HelpContext = GetHelpContextByClass(formClass->Name());
}

TLangFormStore::~TLangFormStore() = default;

void TLangFormStore::EnsureCollected()
{
    if (collected_)
        return;
    // Must be set before the instance is walked: TranslateInstance calls EnsureCollected again and
    // would otherwise recurse without end.
    collected_ = true;
    collecting_ = true;
    QObject *host = nullptr;
    {
        // Runs on an exception too, so the host is deleted and the store does not stay in
        // collecting mode, where TranslateValue would overwrite design texts.
        const auto cleanUp = OnScopeExit([&] {
            delete host;
            collecting_ = false;
        });
        QObject *instance = nullptr;
        host = GetTranslator()->CreateTestInstance(formClass_, &instance);
        // No language is passed, because in this pass TranslateValue only records the design text
        // of each key.
        if (instance)
            TranslateInstance(nullptr, instance);
    }
}

TLangItemList *TLangFormStore::GetItems()
{
    EnsureCollected();
    return items_.get();
}

TLangFormStore *TLangFormStore::GetParentStore()
{
    if (parentState_ == psUnresolved) {
        parentState_ = psNone;
        TOrvClass parent = formClass_->Parent();
        if (parent && IsTranslatableClass(parent, true)) {
            // FindOrAdd rather than Find, so the link does not depend on the parent class having
            // been registered before this one.
            parentStore_ = store_->Forms()->FindOrAdd(parent);
            parentState_ = psResolved;
        }
    }
    return parentState_ == psResolved ? parentStore_ : nullptr;
}

QString TLangFormStore::GetDisplayName() const
{
    if (moduleName_.isEmpty())
        return formClass_->Name();
    return QLatin1Char('(') + AnsiUpperCase(moduleName_) + QStringLiteral(") ") + formClass_->Name();
}

// Marks every language modified, since the module belongs to the form and not to one language.
// AssignModule sets the name without this mark, as it serves loading.
void TLangFormStore::SetModuleName(const QString &name)
{
    if (AnsiSameText(name, moduleName_))
        return;
    moduleName_ = name;
    TLanguageList *langs = store_->Languages();
    for (int i = 0; i < langs->Count(); ++i)
        langs->GetLanguage(i)->Modified = true;
}

void TLangFormStore::AssignModule(const QString &module)
{
    if (!moduleName_.isEmpty() && !module.isEmpty() && !AnsiSameText(moduleName_, module))
        throw Exception(QStringLiteral("Form: ") + formClass_->Name() +
                        QStringLiteral(". Found exceed module. Let only ONE of [") + moduleName_ + QStringLiteral(", ") +
                        module + QStringLiteral("], and delete another"));
    moduleName_ = module;
}

// Returns the first match in key order, ignoring case; when several items share a text the others
// are not reported. On failure item is set to null.
bool TLangFormStore::FindItemByText(const QString &text, TLangItem *&item)
{
    TLangItemList *items = GetItems();
    for (int i = 0; i < items->Count(); ++i)
        if (AnsiSameText(items->GetItem(i)->DesignText(), text)) {
            item = items->GetItem(i);
            return true;
        }
    item = nullptr;
    return false;
}

// Unused items are phantoms: their key is in the list, but collecting the form never gave them a
// design text.
bool TLangFormStore::HasUnusedItems(bool skipExcluded)
{
    TLangItemList *items = GetItems();
    for (int i = 0; i < items->Count(); ++i) {
        TLangItem *it = items->GetItem(i);
        if (it->IsPhantom() && !(skipExcluded && it->IsExcluded()))
            return true;
    }
    return false;
}

bool TLangFormStore::HasExcludedItems()
{
    TLangItemList *items = GetItems();
    for (int i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->IsExcluded())
            return true;
    return false;
}

bool TLangFormStore::HasInheritedItems(bool skipExcluded)
{
    TLangItemList *items = GetItems();
    for (int i = 0; i < items->Count(); ++i) {
        TLangItem *it = items->GetItem(i);
        if (it->IsInherited() && !(skipExcluded && it->IsExcluded()))
            return true;
    }
    return false;
}

// Each flag lets one kind of untranslated item pass: excluded ones or inherited ones. A form
// without items is complete.
bool TLangFormStore::IsComplete(bool excludedCount, bool inheritedCount)
{
    TLangItemList *items = GetItems();
    for (int i = 0; i < items->Count(); ++i) {
        TLangItem *it = items->GetItem(i);
        if (it->IsTranslated() || (excludedCount && it->IsExcluded()) || (inheritedCount && it->IsInherited()))
            continue;
        return false;
    }
    return true;
}

QString TLangFormStore::TranslateValue(TKeyLanguage *language, const QString &key, const QString &designText)
{
    // Design texts starting with "!" and keys starting with "_" stay out of the store: they get no
    // item and come back unchanged.
    if (designText.startsWith(QLatin1Char('!')) || key.startsWith(QLatin1Char('_')))
        return designText;
    // Uses the raw list, because this method is itself what fills it during collecting.
    TLangItem *item = items_->FindOrAdd(key);
    if (collecting_) {
        item->SetDefaultText(designText);
        return designText;
    }
    if (!language)
        return designText;
    return GetItemValue(item, language)->GetTranslation();
}

void TLangFormStore::TranslateInstance(TKeyLanguage *language, QObject *instance)
{
    EnsureCollected();
    TComponentTranslator translator(this, language, instance);
    TranslateComponent(&translator);
    for (QObject *component : OwnedComponentsOf(instance)) {
        // One translator serves the whole form: it is pointed at the form first and then at each
        // owned component in turn.
        translator.Instance = component;
        TranslateComponent(&translator);
    }
}

// Works on the raw list, so forms not collected yet are not instantiated just to be reset.
void TLangFormStore::ResetLanguage(TKeyLanguage *language)
{
    for (int i = 0; i < items_->Count(); ++i) {
        TLangValue *v = items_->GetItem(i)->ValueOf(language);
        v->SavedValue.clear();
        v->LineAsRead.clear();
        v->TextAsRead.clear();
        // Only values read from a file go through SetValue, which marks them and the language
        // modified if the text changes. Loaded is cleared afterwards, as this test needs it.
        if (v->Loaded)
            v->SetValue(v->Item()->DesignText());
        v->Loaded = false;
    }
}

// Looks only at the raw list, so it does not collect the form; an unknown key counts as not
// translated.
bool IsItemTranslated(TLangFormStore *formStore, TKeyLanguage *language, const QString &key)
{
    if (!formStore || !language)
        return false;
    TLangItem *item = formStore->RawItems()->Find(key);
    return item && !item->ValueOf(language)->IsSameAsDefault();
}

// ---------------------------------------------------------------- TLanguageList

TLanguageList::TLanguageList(TLangStore *store) : TIdxStringList(true), store_(store) {}

TKeyLanguage *TLanguageList::FindOrAdd(const QString &code)
{
    const int i = IndexOf(code);
    if (i >= 0)
        return GetLanguage(i);
    auto *lang = new TKeyLanguage(code, store_->Forms());
    // The constructor raises on an invalid code, so such a language never gets into the list.
    AddObject(lang->Code(), lang);
    return lang;
}

TKeyLanguage *TLanguageList::GetLanguage(int index) const { return static_cast<TKeyLanguage *>(GetObject(index)); }

// ------------------------------------------------------------------ TLangStore

TLangStore::TLangStore()
{
    // The forms come first: each language created later is handed this list.
    forms_ = std::make_unique<TLangFormList>(this);
    languages_ = std::make_unique<TLanguageList>(this);
}

TLangStore::~TLangStore()
{
    // Languages first: values refer to them only through items, which the
    // form list frees.
    forms_.reset();
    languages_.reset();
}

// Unlike Forms(), which gives the stores made so far, this first creates one for each form class
// the translator knows.
TLangFormList *TLangStore::GetForms()
{
    RegisterAllForms();
    return forms_.get();
}

void TLangStore::RegisterAllForms()
{
    if (formsRegistered_)
        return;
    formsRegistered_ = true;
    for (TOrvClass cls : GetTranslator()->GetFormClasses())
        forms_->FindOrAdd(cls);
}

bool TLangStore::HasChanges() const
{
    for (int i = 0; i < languages_->Count(); ++i)
        if (languages_->GetLanguage(i)->Modified)
            return true;
    return false;
}

// ------------------------------------------------------------- excluded list

QString GetItemFullKey(const TLangItem *item)
{
    if (!item)
        return QString();
    // The class name and the key joined by a dot, for example "TMainForm.Button1.Caption". This
    // string is what the excluded list stores, so an exclusion holds for one class and does not
    // extend to its descendants.
    return item->FormStore()->ClassNameText() + QLatin1Char('.') + item->Key();
}

bool IsItemExcluded(const TLangItem *item)
{
    if (!item)
        return false;
    int i = -1;
    return GetExcludedList()->Find(GetItemFullKey(item), i);
}

void AddExcludedItem(const TLangItem *item)
{
    if (item)
        GetExcludedList()->Add(GetItemFullKey(item));
}

void RemoveExcludedItem(const TLangItem *item)
{
    if (!item)
        return;
    int i = -1;
    if (GetExcludedList()->Find(GetItemFullKey(item), i))
        GetExcludedList()->Delete(i);
}

// The null lets the next GetExcludedList build the list again from the file; changes not saved by
// then are gone.
void FreeExcludedList()
{
    delete langstore_cpp::excludedVar();
    langstore_cpp::excludedVar() = nullptr;
}

TQStringList *GetExcludedList()
{
    TQStringList *&list = langstore_cpp::excludedVar();
    if (!list) {
        list = new TQStringList;
        // Sorting and duplicate handling are set before loading, so the lines read from the file
        // already obey them and Find can search the list.
        list->SetSorted(true);
        list->SetDuplicates(dupIgnore);
        LoadExcludedListFile(list);
    }
    return list;
}
