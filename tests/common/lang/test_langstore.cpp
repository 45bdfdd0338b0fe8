// The interface language, the language store and the language files, on
// data modules (no windows needed).
#include "tests/common/lang/lang_fixture.h"

#include <gtest/gtest.h>

namespace {

// Data module with two components: lc is translated, fixed is not. The constants of lc cover the
// kinds of entry a TLC can hold here: numbered, named, marked with "!" and a plain line without
// "=".
class TdmLangSample : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmLangSample, TDataModule)
public:
    explicit TdmLangSample(QObject *owner = nullptr) : TDataModule(owner)
    {
        setObjectName(QStringLiteral("dmLangSample"));
        lc = new TLC(this);
        lc->setObjectName(QStringLiteral("lc"));
        // "!x" never becomes a store item and is shown with its mark. The plain line has no name,
        // so it is reached by its index, counted from 0: sixth entry, Consts[5].
        lc->SetConsts(QStringList{QStringLiteral("1=&Fermer..."), QStringLiteral("2=Annuler"),
                                  QStringLiteral("3=Texte"), QStringLiteral("Title=Liste"), QStringLiteral("!x=!Keep"),
                                  QStringLiteral("plain line")});
        fixed = new TLC(this);
        fixed->setObjectName(QStringLiteral("fixed"));
        // The text "Fermer" is one the dictionary could translate, so seeing it unchanged proves
        // that the switch is respected.
        fixed->Translate = false;
        fixed->SetConsts(QStringList{QStringLiteral("1=Fermer")});
    }
    TLC *lc;
    TLC *fixed;
};

// Adds nothing of its own. Its items are stored under its own class name and can take their
// translations from TdmLangSample.
class TdmLangDerived : public TdmLangSample
{
    ORV_COMPONENT_CLASS(TdmLangDerived, TdmLangSample)
public:
    explicit TdmLangDerived(QObject *owner = nullptr) : TdmLangSample(owner) {}
};

void registerSamples()
{
    RegisterComponentClass<TdmLangSample>();
    RegisterComponentClass<TdmLangDerived>();
}

// Each line has its use: lc.1 is absent so that the dictionary must supply it, lc.3 differs from
// its design text only by case, and TfOtherProgram is a form these tests do not register, whose
// line a save must keep.
const QStringList rusFile{
    QStringLiteral("[SYSTEM_BEGIN]"),
    QStringLiteral("LangName=Russian"),
    QStringLiteral("[SYSTEM_END]"),
    QStringLiteral("begin"),
    QStringLiteral("TdmLangSample.lc.2=Отменить"),
    QStringLiteral("TdmLangSample.lc.3=texte"),
    QStringLiteral("TdmLangSample.lc.Title=Список"),
    QStringLiteral("TfOtherProgram.Label1=Чужая форма"),
    QStringLiteral("end; {TRANSLATE}"),
};

// The system section a save writes for the Russian file above (its one
// value first, then the language's defaults).
const QStringList savedRusSystem{
    QStringLiteral("[SYSTEM_BEGIN]"),
    QStringLiteral("LangName=Russian"),
    QStringLiteral("LangCode=RUS"),
    QStringLiteral("LocaleId=$419"),
    QStringLiteral("Charset=204"),
    QStringLiteral("SqlCollation=Cyrillic_General_CI_AS"),
    QStringLiteral("BdeLangDriver=ANCYRR"),
    QStringLiteral("Alphabet=абвгдеёжзийклмнопрстуфхцчшщъыьэюя"),
    QStringLiteral("Transliteration=a,b,v,g,d,e,e,gh,z,i,i,k,l,m,n,o,p,r,s,t,u,f,h,c,ch,sh,sch,_,_,_,e,y,ya"),
    QStringLiteral("XmlEncoding=Windows-1251"),
    QStringLiteral("[SYSTEM_END]"),
};

// ------------------------------------------------------------ the choice

struct ChoiceCase {
    QStringList args;
    QStringList files;
    // lang_Default means that there is no language at all; Lang_ANY is a language in use whose
    // code has no constant of its own, such as DEU.
    TInternationalLang lang;
    const char *code;
};

TEST(InterfaceLanguage, ChoiceByArgumentOrFirstFile)
{
    const ChoiceCase cases[] = {
        {{QStringLiteral("lang=\"fra\"")}, {QStringLiteral("prog.FRA")}, lang_FRA, "FRA"},
        {{QStringLiteral("LANG=fra")}, {QStringLiteral("prog.FRA")}, lang_FRA, "FRA"},
        // an unclosed quote loses only the quote
        {{QStringLiteral("lang=\"rus")}, {QStringLiteral("prog.RUS")}, lang_RUS, "RUS"},
        // a named code without its file: no language, even with other files
        {{QStringLiteral("lang=eng")}, {QStringLiteral("prog.FRA")}, lang_Default, "???"},
        {{}, {QStringLiteral("prog.RUS"), QStringLiteral("prog.FRA")}, lang_FRA, "FRA"},
        {{}, {QStringLiteral("prog.ENG")}, lang_ENG, "ENG"},
        {{}, {}, lang_Default, "???"},
        {{QStringLiteral("lang=deu")}, {QStringLiteral("prog.DEU")}, Lang_ANY, "DEU"},
    };
    for (const ChoiceCase &c : cases) {
        // The files are written after the environment is set up but before the first query,
        // because the choice depends on which files exist.
        LangTestEnv env(c.args);
        for (const QString &f : c.files)
            env.write(f, {QStringLiteral("begin"), QStringLiteral("end; {TRANSLATE}")});
        EXPECT_EQ(GetCurrentLang(), c.lang) << c.args.join(' ').toStdString();
        EXPECT_EQ(GetCurrentLangCode(), QString::fromLatin1(c.code));
        // File name and key language are missing exactly when no language was chosen. DEU has
        // both, although it only maps to Lang_ANY.
        EXPECT_EQ(GetLangFileName().isEmpty(), c.lang == lang_Default);
        EXPECT_EQ(GetCurrentKeyLanguage() == nullptr, c.lang == lang_Default);
    }
}

TEST(InterfaceLanguage, LowerCaseParamsDropOnlyTheQuotes)
{
    LangTestEnv env({QStringLiteral("LANG=\"Rus\""), QStringLiteral("lang=\"rus"), QStringLiteral("-User")});
    TStringList l;
    GetLowerCaseParams(&l);
    // Order and duplicates are kept: the first two parameters become the same text and both stay.
    // The dash of "-User" is not removed either.
    EXPECT_EQ(l.ToStringList(),
              (QStringList{QStringLiteral("lang=rus"), QStringLiteral("lang=rus"), QStringLiteral("-user")}));
}

TEST(InterfaceLanguage, DefaultsWithoutLanguageAndSystemValuesPerLanguage)
{
    {
        // Each block ends its environment before the next one starts, since the functions called
        // here all read one current language.
        LangTestEnv env;
        EXPECT_EQ(GetCurrentCharset(), 1);
        EXPECT_EQ(GetCurrentAlphabet(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_EQ(GetCurrentBdeLangDriver(), QStringLiteral("ANCYRR"));
        EXPECT_EQ(GetCurrentSqlCollation(), QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
        // Without a language there is no transliteration table and the letter comes back
        // unchanged.
        EXPECT_EQ(lcGetTransliterationChar(QChar(0x0448)), QString(QChar(0x0448)));
    }
    {
        LangTestEnv env({QStringLiteral("lang=rus")});
        env.write(QStringLiteral("prog.RUS"), {QStringLiteral("begin")});
        EXPECT_EQ(GetCurrentCharset(), 204);
        EXPECT_EQ(GetCurrentSqlCollation(), QStringLiteral("Cyrillic_General_CI_AS"));
        // The Russian alphabet counts ё as a letter of its own, which makes 33 letters, and ends
        // with я.
        EXPECT_EQ(GetCurrentAlphabet().size(), 33);
        EXPECT_EQ(GetLastAlphabetLetter(), QChar(0x044F));
        // Choosing the language also changes the default locale of the process, which a
        // default-constructed QLocale picks up.
        EXPECT_EQ(QLocale().language(), QLocale::Russian);
        // The table holds lower case only. For a capital letter the whole replacement is put in
        // upper case, so one letter can give several capitals.
        EXPECT_EQ(lcGetTransliterationChar(QChar(0x0428)), QStringLiteral("SH"));
        EXPECT_EQ(lcGetTransliterationChar(QChar(0x0448)), QStringLiteral("sh"));
        EXPECT_EQ(lcGetTransliterationChar(QChar(0x044A)), QStringLiteral("_"));
        // A character outside the alphabet is an error here, so callers with mixed text need
        // TransliterateToIdentifier.
        EXPECT_THROW(lcGetTransliterationChar(QLatin1Char('q')), Exception);
        // Щ gives SCH and и gives i, each space becomes "_", ш inside the last word gives sh, and
        // the digit stays.
        EXPECT_EQ(TransliterateToIdentifier(QStringLiteral("Щи да каша 2")), QStringLiteral("SCHi_da_kasha_2"));
        EXPECT_EQ(GetCurrentKeyLanguage()->GetDisplayName(), QStringLiteral("Russian (RUS)"));
    }
    {
        // Another code takes the English-like defaults unless its file says otherwise.
        LangTestEnv env({QStringLiteral("lang=deu")});
        env.write(QStringLiteral("prog.DEU"), {QStringLiteral("[SYSTEM_BEGIN]"), QStringLiteral("LangName=Deutsch"),
                                               QStringLiteral("LocaleId=$407"), QStringLiteral("[SYSTEM_END]")});
        // The file gives a name and a locale but no character set, so this one is still the
        // default.
        EXPECT_EQ(GetCurrentCharset(), 204);
        EXPECT_EQ(GetCurrentKeyLanguage()->GetLangName(), QStringLiteral("Deutsch"));
        EXPECT_EQ(QLocale().language(), QLocale::German);
    }
}

TEST(InterfaceLanguage, ClientFolderFallsBackOnTheClientsFile)
{
    // No language argument is given, and the only file is named after the part of the
    // environment's name before the underscore. Both the language and the file name are taken from
    // it.
    LangTestEnv env({}, QStringLiteral("VARNODEX_setup"));
    env.write(QStringLiteral("VARNODEX.RUS"), {QStringLiteral("begin")});
    EXPECT_EQ(GetCurrentLang(), lang_RUS);
    EXPECT_TRUE(GetLangFileName().endsWith(QStringLiteral("/VARNODEX.RUS")));
}

TEST(KeyLanguage, InvalidCodes)
{
    TLangStore store;
    EXPECT_THROW(store.Languages()->FindOrAdd(QString()), Exception);
    try {
        store.Languages()->FindOrAdd(QStringLiteral("???"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid language code: ???"));
    }
}

// ------------------------------------------------------------ translation

TEST(LangStore, OwnValueAsIsDictionaryAndInheritance)
{
    // An item's text can come from its own value, from the parent class or from the dictionary,
    // with the design text as the last resort. The marker [AsIs] as own value ends the search at
    // the design text.
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    env.write(QStringLiteral("prog.RUS"), rusFile);
    // Creating the module is what translates its components, so the classes must be registered and
    // the file written by now.
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    // The file has no line for lc.1. The dictionary knows "Fermer", so "&Fermer..." is looked up
    // without its ampersand and dots; the dots are put back and the ampersand is dropped.
    EXPECT_EQ(dm->lc->GetConst(1), QStringLiteral("Закрыть..."));   // dictionary, dots kept
    EXPECT_EQ(dm->lc->GetConst(2), QStringLiteral("Отменить"));     // own value
    // The file says "texte". That equals the design text apart from case, so loading stores the
    // marker and the spelling of the design text is shown.
    EXPECT_EQ(dm->lc->GetConst(3), QStringLiteral("Texte"));        // loaded as the design text: [AsIs]
    EXPECT_EQ(dm->lc->GetConstByName(QStringLiteral("Title")), QStringLiteral("Список"));
    EXPECT_EQ(dm->lc->GetConstByName(QStringLiteral("!x")), QStringLiteral("!Keep"));
    EXPECT_EQ(dm->lc->GetConstByName(QStringLiteral("Consts[5]")), QStringLiteral("plain line"));
    EXPECT_TRUE(dm->lc->Translated());
    EXPECT_EQ(dm->fixed->GetConst(1), QStringLiteral("Fermer")); // Translate off
    EXPECT_FALSE(dm->fixed->Translated());

    TLangFormStore *store = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"));
    ASSERT_NE(store, nullptr);
    TKeyLanguage *rus = GetCurrentKeyLanguage();
    TLangItem *item3 = store->GetItems()->Find(QStringLiteral("lc.3"));
    ASSERT_NE(item3, nullptr);
    EXPECT_EQ(item3->ValueOf(rus)->GetValue(), QStringLiteral("[AsIs]"));
    // Keeping the design text on purpose is a value of its own. If it counted as unchanged, a save
    // would drop the line.
    EXPECT_FALSE(item3->ValueOf(rus)->IsSameAsDefault());
    EXPECT_EQ(store->GetItems()->Find(QStringLiteral("!x")), nullptr);

    // A derived class shows its parent's translation; an own [AsIs] keeps
    // the design text against the parent and the dictionary.
    std::unique_ptr<TdmLangDerived> derived(CreateDataModule<TdmLangDerived>());
    EXPECT_EQ(derived->lc->GetConst(2), QStringLiteral("Отменить"));
    TLangFormStore *dstore = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangDerived"));
    TLangItem *d1 = dstore->GetItems()->Find(QStringLiteral("lc.1"));
    TLangItem *d2 = dstore->GetItems()->Find(QStringLiteral("lc.2"));
    // The derived item has no value of its own here; its text comes from lc.2 of the parent class.
    EXPECT_TRUE(d2->IsInherited());
    d1->ValueOf(rus)->SetValue(QStringLiteral("[AsIs]"));
    d2->ValueOf(rus)->SetValue(QStringLiteral("[AsIs]"));
    // The design text comes back untouched, ampersand included, because the dictionary is not
    // asked.
    EXPECT_EQ(d1->ValueOf(rus)->GetTranslation(), QStringLiteral("&Fermer..."));
    EXPECT_EQ(d2->ValueOf(rus)->GetTranslation(), QStringLiteral("Annuler"));
    // A value set back to its design text counts as unchanged.
    d2->ValueOf(rus)->SetValue(QStringLiteral("annuler"));
    EXPECT_TRUE(d2->ValueOf(rus)->IsSameAsDefault());
    // The comparison ignores case, so "annuler" replaces the marker by "no own value" and the
    // parent's text shows again. Loading differs: there a text equal to the design text becomes
    // the marker.
    EXPECT_EQ(d2->ValueOf(rus)->GetTranslation(), QStringLiteral("Отменить"));
}

TEST(LangStore, EnglishDictionaryAndCompleteness)
{
    LangTestEnv env({QStringLiteral("lang=eng")});
    registerSamples();
    env.write(QStringLiteral("prog.ENG"), {QStringLiteral("TdmLangSample.lc.Title=List")});
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    EXPECT_EQ(dm->lc->GetConst(1), QStringLiteral("Close..."));
    EXPECT_EQ(dm->lc->GetConst(2), QStringLiteral("Cancel"));
    EXPECT_EQ(dm->lc->GetConstByName(QStringLiteral("Title")), QStringLiteral("List"));
    TKeyLanguage *eng = GetCurrentKeyLanguage();
    // A file without a system section: every system value is a default.
    EXPECT_EQ(eng->GetLangName(), QStringLiteral("English"));
    TLangFormStore *store = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"));
    // The dictionary's text is enough to count as translated. lc.3 has neither a line nor a
    // dictionary text, and that one item makes the whole form incomplete.
    EXPECT_TRUE(store->GetItems()->Find(QStringLiteral("lc.1"))->IsTranslated());
    EXPECT_FALSE(store->GetItems()->Find(QStringLiteral("lc.3"))->IsTranslated());
    EXPECT_FALSE(store->IsComplete(false, false));
    EXPECT_EQ(eng->TranslateByDictionary(QStringLiteral("&Fermer...")), QStringLiteral("Close..."));
    EXPECT_EQ(eng->TranslateByDictionary(QString()), QString());
}

// ------------------------------------------------------------ the files

TEST(LangFiles, SaveKeepsForeignFormsAndChangesOnlyTheChangedLine)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    env.write(QStringLiteral("prog.RUS"), rusFile);
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    TKeyLanguage *rus = GetCurrentKeyLanguage();
    // Even without a change the save rewrites the file: the system section is filled up with the
    // language's defaults, and lc.3 is written in the spelling of its design text.
    rus->Save();
    const QStringList first = env.lines(QStringLiteral("prog.RUS"));
    EXPECT_EQ(first, savedRusSystem + QStringList({QStringLiteral("begin"),
                                                   QStringLiteral("TdmLangSample.lc.2=Отменить"),
                                                   QStringLiteral("TdmLangSample.lc.3=Texte"),
                                                   QStringLiteral("TdmLangSample.lc.Title=Список"),
                                                   QStringLiteral("TfOtherProgram.Label1=Чужая форма"),
                                                   QStringLiteral("end; {TRANSLATE}")}));
    // Checks the line end as well as the code page: CR LF directly after the Russian text.
    EXPECT_TRUE(env.bytes(QStringLiteral("prog.RUS")).contains("\xD1\xEF\xE8\xF1\xEE\xEA\r\n")); // 1251 bytes

    TLangItem *title = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"))->GetItems()->Find(
        QStringLiteral("lc.Title"));
    title->ValueOf(rus)->SetValue(QStringLiteral("Перечень"));
    EXPECT_TRUE(GetLangStore()->HasChanges());
    GetLangStore()->SaveAll();
    const QStringList second = env.lines(QStringLiteral("prog.RUS"));
    // Stops the test when the sizes differ, since the loop below reads both lists with the same
    // index.
    ASSERT_EQ(first.size(), second.size());
    int differing = 0;
    for (int i = 0; i < first.size(); ++i)
        if (first[i] != second[i]) {
            ++differing;
            EXPECT_EQ(second[i], QStringLiteral("TdmLangSample.lc.Title=Перечень"));
        }
    // Zero would mean that the new title was not saved, more than one that other lines were
    // touched.
    EXPECT_EQ(differing, 1);
    EXPECT_FALSE(GetLangStore()->HasChanges());
    // The dictionary is written beside it.
    EXPECT_TRUE(env.lines(QStringLiteral("Dictionary.RUS")).contains(QStringLiteral("Fermer=Закрыть")));
}

TEST(LangFiles, SaveWritesBackUnchangedLinesByteForByte)
{
    // Lines of the older quoted form, a key with "=" among them (which no
    // item line can hold), go back as they were read; only a changed value
    // gets a line of its own.
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    // The system section is already complete, so a save has no defaults to add and can give back
    // the same bytes.
    const QStringList lines =
        savedRusSystem + QStringList{QStringLiteral("begin"), QStringLiteral("TdmLangSample.lc.2=Отменить"),
                                     QStringLiteral("if (F='TdmLangSample') and (C='lc.CONSTS[3]') then S:='3=Те''кст';"),
                                     QStringLiteral("if (F='TdmLangSample') and (K='A=B') then T:='y';"),
                                     QStringLiteral("if (F='TForm2') and (K='A=B') then T:='x';"),
                                     QStringLiteral("TfOtherProgram.Label1=Чужая форма"),
                                     QStringLiteral("end; {TRANSLATE}")};
    env.write(QStringLiteral("prog.RUS"), lines);
    const QByteArray original = env.bytes(QStringLiteral("prog.RUS"));
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    // The quoted line names 'lc.CONSTS[3]', which is read as item lc.3. The leading "3=" is
    // dropped from its text and the doubled quote becomes a single one.
    EXPECT_EQ(dm->lc->GetConst(3), QStringLiteral("Те'кст"));
    TKeyLanguage *rus = GetCurrentKeyLanguage();
    rus->Save();
    // Bytes are compared, not decoded lines, so a change of quoting, line ends or encoding would
    // show too.
    EXPECT_EQ(env.bytes(QStringLiteral("prog.RUS")), original);

    // A changed value rewrites its own line only; the kept lines survive a
    // reload and a second save.
    TLangItemList *items = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"))->GetItems();
    items->Find(QStringLiteral("lc.2"))->ValueOf(rus)->SetValue(QStringLiteral("Отмена"));
    rus->Save();
    // Reads back what was just saved. The kept lines must be picked up again here, or the second
    // save would lose them.
    rus->Load();
    rus->Save();
    QStringList expected = lines;
    // The system section takes indexes 0 to 10 and "begin" is 11, so lc.2 is at 12.
    expected[12] = QStringLiteral("TdmLangSample.lc.2=Отмена");
    EXPECT_EQ(env.lines(QStringLiteral("prog.RUS")), expected);
    // The line with 'A=B' belongs to a registered form, yet it is kept only as raw text and never
    // becomes an item.
    EXPECT_EQ(items->Find(QStringLiteral("A=B")), nullptr);
}

TEST(LangFiles, ResetValueLeavesTheFileAndAResetModuleIsEmptied)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    env.write(QStringLiteral("prog.RUS"), {QStringLiteral("begin"), QStringLiteral("end; {TRANSLATE}")});
    // A module file is named by module and language code. A form found in it belongs to that
    // module, and its lines are saved back there and not in the main file.
    env.write(QStringLiteral("Kernel_RUS.LNG"), {QStringLiteral("TdmLangSample.lc.2=Отменить")});
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    EXPECT_EQ(dm->lc->GetConst(2), QStringLiteral("Отменить"));
    TLangFormStore *store = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"));
    EXPECT_EQ(store->ModuleName(), QStringLiteral("Kernel"));
    // The display name puts the module in front in upper case; ModuleName keeps the spelling of
    // the file name.
    EXPECT_EQ(store->GetDisplayName(), QStringLiteral("(KERNEL) TdmLangSample"));
    TKeyLanguage *rus = GetCurrentKeyLanguage();
    // Setting the design text removes the item's own value, so no line is left to write for it.
    store->GetItems()->Find(QStringLiteral("lc.2"))->ValueOf(rus)->SetValue(QStringLiteral("Annuler"));
    rus->Save();
    // The module's last line is gone, so the save must write the file empty. Skipping it because
    // there is nothing to write would leave the old translation on disk for the next load.
    EXPECT_TRUE(env.bytes(QStringLiteral("Kernel_RUS.LNG")).isEmpty());
    EXPECT_FALSE(env.lines(QStringLiteral("prog.RUS")).join('\n').contains(QStringLiteral("lc.2")));

    // Read again: the old translation does not come back.
    rus->Load();
    EXPECT_TRUE(store->GetItems()->Find(QStringLiteral("lc.2"))->ValueOf(rus)->IsSameAsDefault());
}

TEST(LangFiles, ModuleMovesAndDuplicateModulesAreRefused)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    env.write(QStringLiteral("prog.RUS"), {QStringLiteral("TdmLangSample.lc.2=Отменить")});
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    TKeyLanguage *rus = GetCurrentKeyLanguage();
    TLangFormStore *store = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"));
    store->SetModuleName(QStringLiteral("Lists"));
    // Moving the form changes none of its texts, but the language must count as modified or
    // SaveAll would not move the lines.
    EXPECT_TRUE(rus->Modified);
    GetLangStore()->SaveAll();
    // A module file holds item lines only, without the system section and the "begin" and "end"
    // lines of the main file.
    EXPECT_EQ(env.lines(QStringLiteral("Lists_RUS.LNG")), QStringList{QStringLiteral("TdmLangSample.lc.2=Отменить")});
    EXPECT_FALSE(env.lines(QStringLiteral("prog.RUS")).join('\n').contains(QStringLiteral("lc.2")));

    // The form now has lines in two module files. It can belong to only one, so the load stops
    // with an error instead of choosing.
    env.write(QStringLiteral("Other_RUS.LNG"), {QStringLiteral("TdmLangSample.lc.3=Текст")});
    try {
        rus->Load();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Form: TdmLangSample. Found exceed module. Let only ONE of [")));
    }
}

TEST(LangFiles, LineForms)
{
    struct Case {
        const char *line;
        bool found;
        // The expected results. They are empty where the line is not recognised.
        const char *cls, *key, *text;
    };
    // The class ends at the first dot and the key at the first "=" after it, so "TfA.lc.1=x" gives
    // key "lc.1" and a later "=" stays in the text. In the older form "CONSTS[3]" becomes "3", the
    // other keys are put in upper case, and the "3=" before the text is removed.
    const Case cases[] = {
        {"TfA.lbl=Text=with eq", true, "TfA", "lbl", "Text=with eq"},
        {"TfA.lc.1=x", true, "TfA", "lc.1", "x"},
        {"TfA.", true, "TfA", "", ""},
        {"no dot=here", false, "", "", ""},
        {"if (F='TfOld') and (C='LC1.CONSTS[3]') then S:='3=It''s'", true, "TfOld", "LC1.3", "It's"},
        {"IF (F='TfOld') and (C='lblName') then S:='Nom'", true, "TfOld", "LBLNAME", "Nom"},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that nothing from the previous case can pass for a result of
        // this one.
        QString cls, key, text;
        EXPECT_EQ(ParseLangLine(QString::fromUtf8(c.line), cls, key, text), c.found) << c.line;
        EXPECT_EQ(cls, QString::fromUtf8(c.cls)) << c.line;
        EXPECT_EQ(key, QString::fromUtf8(c.key)) << c.line;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.line;
    }
}

TEST(LangFiles, FrenchFilesAreWindows1252AndRoundTrip)
{
    LangTestEnv env({QStringLiteral("lang=fra")});
    registerSamples();
    env.write(QStringLiteral("prog.FRA"),
              {QStringLiteral("begin"), QStringLiteral("TdmLangSample.lc.2=Annulé – œuvre €"),
               QStringLiteral("end; {TRANSLATE}")},
              1252);
    // The dash, œ and the euro sign have these single-byte codes in Windows-1252 but do not exist
    // in Latin-1, so the check tells the two apart.
    EXPECT_TRUE(env.bytes(QStringLiteral("prog.FRA")).contains("Annul\xE9 \x96 \x9C" "uvre \x80"));
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    EXPECT_EQ(dm->lc->GetConst(2), QStringLiteral("Annulé – œuvre €"));
    // No value was changed, so the flag is set by hand to make SaveAll write the file.
    GetCurrentKeyLanguage()->Modified = true;
    GetLangStore()->SaveAll();
    EXPECT_TRUE(env.bytes(QStringLiteral("prog.FRA")).contains("TdmLangSample.lc.2=Annul\xE9 \x96 \x9C" "uvre \x80\r\n"));
    // Windows-1252 assigns no character to bytes 81 and 8D. They must still survive encoding and
    // decoding, or a save could damage a file that contains them.
    EXPECT_EQ(DecodeLangBytes(EncodeLangText(QStringLiteral("\x81\x8D"), 1252), 1252), QStringLiteral("\x81\x8D"));
}

TEST(LangFiles, CodePageGuessedWithoutSystemSectionIsTheSavedOne)
{
    // "Charset=0" outside a system section states nothing: the file is read
    // in the code page it is saved in, so its bytes come back unchanged.
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    // The bytes spell a French word in Windows-1252 but are Cyrillic letters in Windows-1251. Read
    // in one code page and saved in the other, they would not come back.
    const QByteArray item = "TdmLangSample.lc.2=Annul\xE9 \xE0 \xE8\r\n";
    {
        // The file is written raw because its exact bytes matter. The inner block closes it before
        // the module is created and the language is loaded.
        QFile f(env.path(QStringLiteral("prog.RUS")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Charset=0\r\nbegin\r\n" + item + "end; {TRANSLATE}\r\n");
    }
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    GetCurrentKeyLanguage()->Modified = true;
    GetLangStore()->SaveAll();
    EXPECT_TRUE(env.bytes(QStringLiteral("prog.RUS")).contains(item));
}

TEST(LangFiles, ItemKeysThatCannotBeWrittenAreRefused)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    env.write(QStringLiteral("prog.RUS"), {QStringLiteral("TdmLangSample.lc.2=Отменить")});
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    TLangFormStore *store = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"));
    ASSERT_NE(store, nullptr);
    TLangItemList *items = store->GetItems();
    // An item line is "Class.key=text", one per line. Key "a=b" with text "x" would be read back
    // as key "a" with text "b=x", and a line break would split the item in two.
    for (const char *key : {"a=b", "a\nb", "a\rb"})
        EXPECT_THROW(items->FindOrAdd(QString::fromLatin1(key)), Exception) << key;
    // The refused call must not leave a half-made item behind.
    EXPECT_EQ(items->Find(QStringLiteral("a=b")), nullptr);
}

TEST(LangFiles, ExcludedListIsKeptSortedAndEmptiedWhenCleared)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    env.write(QStringLiteral("prog.RUS"), {QStringLiteral("begin")});
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    TLangItemList *items = GetLangStore()->Forms()->Find(QStringLiteral("TdmLangSample"))->GetItems();
    // Excluded in the order 3, 1 so that the sorted file below cannot come out right by chance.
    items->Find(QStringLiteral("lc.3"))->SetExcluded(true);
    items->Find(QStringLiteral("lc.1"))->SetExcluded(true);
    SaveExcludedList();
    EXPECT_EQ(env.lines(QStringLiteral("excluded.lng")),
              (QStringList{QStringLiteral("TdmLangSample.lc.1"), QStringLiteral("TdmLangSample.lc.3")}));
    items->Find(QStringLiteral("lc.1"))->SetExcluded(false);
    items->Find(QStringLiteral("lc.3"))->SetExcluded(false);
    // With nothing excluded the list must still be written, otherwise the old entries would stay
    // in the file and count again.
    SaveExcludedList();
    EXPECT_TRUE(env.bytes(QStringLiteral("excluded.lng")).isEmpty());
}

// ------------------------------------------------------------ shared tables

TEST(SharedConstantTables, TablesVariablesAndErrors)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    // Shared tables use the same line form as modules: class TLCC, then the table name and the
    // constant's number as the key.
    env.write(QStringLiteral("prog.RUS"), {QStringLiteral("begin"), QStringLiteral("TLCC.sys_msg.15=Отмена"),
                                           QStringLiteral("end; {TRANSLATE}")});
    EXPECT_EQ(LCText(QStringLiteral("day"), 1), QStringLiteral("DI"));
    // The file holds no line for this text, so its Russian version comes from elsewhere than
    // prog.RUS.
    EXPECT_EQ(LCTextByKey(QStringLiteral("db_list"), QStringLiteral("cNoLct")), QStringLiteral("Элемент не найден"));
    EXPECT_EQ(LCText(QStringLiteral("db_list"), 2), QStringLiteral("Voir"));
    // A number without a text reads as the number.
    EXPECT_EQ(LCText(QStringLiteral("db_list"), 9990), QStringLiteral("9990"));
    EXPECT_EQ(lccCancelCaption, QStringLiteral("Отмена"));
    EXPECT_EQ(lccRecordEditing, QStringLiteral("Редактирование записи"));
    EXPECT_EQ(lccGridTexts[1], QStringLiteral("Искать"));
    try {
        // An unknown table is an error, unlike an unknown number in a known table, which just
        // reads as that number.
        LCText(QStringLiteral("nothing"), 1);
        FAIL();
    } catch (const ELCTableError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("LC component nothing not found."));
    }
    // The calls above have already created the shared instance, and a second one is refused.
    EXPECT_THROW(TLCC another, ELCTableError);
    EXPECT_EQ(GetOrvLocalData()->System->GetConstByName(QStringLiteral("Yes")), QStringLiteral("Да"));
    // Freeing the tables also empties the text variables, so this has to come after all the checks
    // that read them.
    FreeLCC();
    EXPECT_TRUE(lccCancelCaption.isEmpty());
}

TEST(TranslationHooks, HooksRunFirstAndCannotBeRegisteredTwice)
{
    // Static because the hook is a plain function inside a local class, which cannot use the
    // test's automatic variables.
    static int calls = 0;
    struct Hook {
        static bool handle(TComponentTranslator *t)
        {
            // Returning false leaves the component to the other hooks and the normal translation;
            // true means that it has been dealt with.
            if (t->Instance->objectName() != QLatin1String("fixed"))
                return false;
            ++calls;
            return true;
        }
    };
    LangTestEnv env({QStringLiteral("lang=rus")});
    registerSamples();
    env.write(QStringLiteral("prog.RUS"), {QStringLiteral("begin")});
    // Other hooks may already be registered, so the count is compared with this starting value and
    // not with a fixed number.
    const int before = TranslationHookCount();
    RegisterTranslationHook(&Hook::handle);
    EXPECT_THROW(RegisterTranslationHook(&Hook::handle), EAssertionFailed);
    // One more, not two: the refused second registration left nothing behind.
    EXPECT_EQ(TranslationHookCount(), before + 1);
    // The hook must be registered before this line, since components are translated while the
    // module is created.
    std::unique_ptr<TdmLangSample> dm(CreateDataModule<TdmLangSample>());
    EXPECT_GE(calls, 1);
}

} // namespace
