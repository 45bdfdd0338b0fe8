#pragma once
// The language store: for each translatable form class the list of its
// translatable items (captions, hints, column titles, TLC lines ...), each
// item's design text and one value per language; the languages with their
// system values and dictionaries; the list of items excluded from
// translation.  The values of a language live in the language files
// (langfiles.h) and are read the first time one of them is needed.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lists/lists.h"

#include <memory>
#include <vector>

class TLangStore;
class TLangFormStore;
class TLangItem;
class TLangValue;
class TKeyLanguage;
class TLanguageList;

// The value that marks an item checked to keep its design text.
inline QString LangAsIsValue() { return QStringLiteral("[AsIs]"); }

// ------------------------------------------------------------ TLangFormList

class TLangFormList : public TIdxStringList
{
public:
    explicit TLangFormList(TLangStore *store);
    TLangStore *Store() const { return store_; }
    // The class's store, created when absent (key: the class name).
    TLangFormStore *FindOrAdd(TOrvClass formClass);
    TLangFormStore *Find(const QString &className) const;
    TLangFormStore *GetStore(int index) const;
    void ResetLanguage(TKeyLanguage *language);

private:
    TLangStore *store_;
};

// ------------------------------------------------------------ TLangItemList

class TLangItemList : public TIdxStringList
{
public:
    explicit TLangItemList(TLangFormStore *formStore);
    // The item, created (a phantom) when absent; a key that CanHoldKey
    // refuses raises an error.
    TLangItem *FindOrAdd(const QString &key);
    // An item line is "Form.key=text": a key holding "=" or a line break
    // would read back as another key.
    static bool CanHoldKey(const QString &key);
    TLangItem *Find(const QString &key) const;
    TLangItem *GetItem(int index) const;

private:
    TLangFormStore *formStore_;
};

// ------------------------------------------------------------------ TLangValue

class TLangValue : public TObject
{
public:
    TLangValue(TKeyLanguage *language, TLangItem *item);

    TKeyLanguage *Language() const { return language_; }
    TLangItem *Item() const { return item_; }

    QString GetValue();
    void SetValue(const QString &text);
    QString GetSavedValue();
    bool IsSameAsDefault();
    bool HasDictionaryText();
    QString GetDictionaryText();
    TLangValue *GetParentValue();
    // The text to show: own translation, else inherited, else dictionary,
    // "[AsIs]" anywhere on the chain keeping the design text.
    QString GetTranslation();
    bool IsComplete();

    void Reset();
    void Normalize();
    void UpdateSame();
    void UpdateDictionaryText();
    void ClearNormalized() { Normalized = false; }

    // Raw state (read and written by the language files and the editor).
    QString Value;
    QString SavedValue;
    // The file line the value was read from (or last written as) and its
    // text: a save writes that line back unchanged while the text stays.
    QString LineAsRead;
    QString TextAsRead;
    bool Loaded = false;
    bool Modified = false;
    bool SameAsDefault = true;
    QString DictionaryText;
    bool Normalized = false;

private:
    void ensureRead();
    TKeyLanguage *language_;
    TLangItem *item_;
};

// ------------------------------------------------------------------- TLangItem

class TLangItem : public TObject
{
public:
    TLangItem(TLangFormStore *formStore, const QString &key);
    ~TLangItem() override;

    TLangFormStore *FormStore() const { return formStore_; }
    QString Key() const { return key_; }
    void SetKeyInPlace(const QString &key) { key_ = key; }
    QString DesignText() const { return designText_; }
    bool IsPhantom() const { return phantom_; }

    void SetDefaultText(const QString &text);
    TLangItem *GetParentItem();
    bool IsInherited();
    bool IsTranslated();
    bool HasText() const;
    bool IsExcluded() const;
    void SetExcluded(bool flag);

    // The value of a language, created and added when absent.
    TLangValue *ValueOf(TKeyLanguage *language);
    TLangValue *FindValue(const TKeyLanguage *language) const;
    int ValueCount() const { return int(values_.size()); }
    TLangValue *GetValueAt(int i) const { return values_[size_t(i)].get(); }

private:
    TLangFormStore *formStore_;
    QString key_;
    QString designText_;
    std::vector<std::unique_ptr<TLangValue>> values_;
    enum { prUnresolved, prNone, prResolved } parentState_ = prUnresolved;
    TLangItem *parentItem_ = nullptr;
    bool phantom_ = true;
};

TLangValue *GetItemValue(TLangItem *item, TKeyLanguage *language);

// -------------------------------------------------------------- TLangFormStore

class TLangFormStore : public TObject
{
public:
    TLangFormStore(TLangStore *store, TOrvClass formClass);
    ~TLangFormStore() override;

    TLangStore *Store() const { return store_; }
    TOrvClass FormClass() const { return formClass_; }
    QString ClassNameText() const { return formClass_->Name(); }
    // Items without collecting (the raw list).
    TLangItemList *RawItems() const { return items_.get(); }
    qint32 HelpContext = 0;
    bool Collected() const { return collected_; }
    bool Collecting() const { return collecting_; }
    QString ModuleName() const { return moduleName_; }

    void EnsureCollected();
    TLangItemList *GetItems();
    TLangFormStore *GetParentStore();
    QString GetDisplayName() const;
    void SetModuleName(const QString &name);
    // While loading a file: the module the form's lines were found in.
    void AssignModule(const QString &module);
    bool FindItemByText(const QString &text, TLangItem *&item);

    bool HasUnusedItems(bool skipExcluded);
    bool HasExcludedItems();
    bool HasInheritedItems(bool skipExcluded);
    bool IsComplete(bool excludedCount, bool inheritedCount);

    QString TranslateValue(TKeyLanguage *language, const QString &key, const QString &designText);
    void TranslateInstance(TKeyLanguage *language, QObject *instance);
    void ResetLanguage(TKeyLanguage *language);

private:
    TLangStore *store_;
    TOrvClass formClass_;
    std::unique_ptr<TLangItemList> items_;
    bool collected_ = false;
    bool collecting_ = false;
    QString moduleName_;
    enum { psUnresolved, psNone, psResolved } parentState_ = psUnresolved;
    TLangFormStore *parentStore_ = nullptr;
};

bool IsItemTranslated(TLangFormStore *formStore, TKeyLanguage *language, const QString &key);

// ---------------------------------------------------------------- TKeyLanguage

// Item lines of the language files whose form class this program does not
// know (the files are shared by several programs), or whose key no item can
// hold (a key with "=" in the older quoted form); kept so that saving gives
// them back as they were read.
struct TForeignLangLine {
    QString FormClass;
    QString Key;
    QString Text;
    QString Line;
};

class TKeyLanguage : public TObject
{
public:
    // An empty code or "???" raises "Invalid language code: " + code.
    TKeyLanguage(const QString &code, TLangFormList *forms);
    ~TKeyLanguage() override;

    QString Code() const { return code_; }
    TLangFormList *Forms() const { return forms_; }
    bool Loaded = false;
    bool Modified = false;
    TIdxStringList *SystemValues() { return &systemValues_; }
    TIdxStringList *Dictionary() { return &dictionary_; }

    void EnsureLoaded();
    void SetDefaultValue(const QString &name, const QString &value);
    void SetDefaults();
    void SetLanguageDefaults();
    QString SystemValue(const QString &name);

    // Getters of the system values.
    QString GetAlphabet();
    QString GetBdeLangDriver();
    QString GetLangName();
    QString GetSqlCollation();
    int GetCharset();
    int GetLocaleId();
    QString GetTransliteration();
    QString GetDisplayName();
    QString GetTransliterationChar(QChar ch);

    // Files (langfiles.cpp).
    void Load();
    void LoadFile(const QString &fileName, const QString &module);
    void LoadDictionary();
    void AddDictionaryDefaults();
    void AddDictionaryDefault(const QString &source, const QString &translation);
    QString TranslateByDictionary(const QString &text);
    void Save();
    // The code page of the language's files: 1252 for a Western character
    // set (French), else 1251.
    int CodePage();

    // Translation of a form instance under its class (langproc.cpp).
    void TranslateForm(TOrvClass formClass, QObject *instance);

    const QList<TForeignLangLine> &ForeignLines(const QString &module) const;

private:
    void addForeignLine(const QString &module, const QString &cls, const QString &key, const QString &text,
                        const QString &line);
    QString code_;
    TLangFormList *forms_;
    TIdxStringList systemValues_;
    TIdxStringList dictionary_;
    bool charsetCached_ = false;
    int charset_ = 1;
    // module (upper case; empty for the main file) -> its foreign lines
    QMap<QString, QList<TForeignLangLine>> foreign_;
    // Module files found at the last load (upper case -> name as found).
    QMap<QString, QString> loadedModules_;
};

// ---------------------------------------------------------------- TLanguageList

class TLanguageList : public TIdxStringList
{
public:
    explicit TLanguageList(TLangStore *store);
    TKeyLanguage *FindOrAdd(const QString &code);
    TKeyLanguage *GetLanguage(int index) const;

private:
    TLangStore *store_;
};

// ------------------------------------------------------------------ TLangStore

class TLangStore : public TObject
{
public:
    TLangStore();
    ~TLangStore() override;
    TLangFormList *Forms() const { return forms_.get(); }
    TLanguageList *Languages() const { return languages_.get(); }
    TLangFormList *GetForms();
    void RegisterAllForms();
    bool HasChanges() const;
    void SaveAll();

private:
    std::unique_ptr<TLangFormList> forms_;
    std::unique_ptr<TLanguageList> languages_;
    bool formsRegistered_ = false;
};

// ------------------------------------------------------------- excluded list

TQStringList *GetExcludedList();
void SaveExcludedList();
void FreeExcludedList();
QString GetItemFullKey(const TLangItem *item);
bool IsItemExcluded(const TLangItem *item);
void AddExcludedItem(const TLangItem *item);
void RemoveExcludedItem(const TLangItem *item);
