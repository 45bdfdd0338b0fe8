// Export of the language store to tab-separated text, its import back, and
// the transfer of translations from another program copy's language files.
#include "orv_lib/common/lang/langexchange.h"
#include "tests/common/lang/lang_fixture.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace {

// Data module with one TLC whose constants are French design texts. Each "number=text" entry
// becomes an item of the form named after the class, so "4=Ordonnance" is item lc.4 of
// TdmExchangeSample. The tests never create an instance themselves: registering the class is
// enough for the store to list the form.
class TdmExchangeSample : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmExchangeSample, TDataModule)
public:
    explicit TdmExchangeSample(QObject *owner = nullptr) : TDataModule(owner)
    {
        setObjectName(QStringLiteral("dmExchangeSample"));
        lc = new TLC(this);
        // The object name is the first half of every item key: "lc" and constant 2 give "lc.2".
        // Language files, exports and item() all use that key.
        lc->setObjectName(QStringLiteral("lc"));
        // These texts fill the Default column of the export and are what an untranslated item
        // returns as its value, so a change here must be repeated in the expected lines below.
        lc->SetConsts(QStringList{QStringLiteral("1=Liste des patients"), QStringLiteral("2=Dossier clinique"),
                                  QStringLiteral("3=Rendez-vous annule"), QStringLiteral("4=Ordonnance")});
    }
    TLC *lc;
};

// Runs for each ExchangeEnv, so the same class is registered again when several tests share a
// process.
void registerExchangeSample() { RegisterComponentClass<TdmExchangeSample>(); }

// A RUS + ENG store with the sample form.
struct ExchangeEnv : LangTestEnv {
    // The three pointers lead into the global language store and are not owned here.
    TKeyLanguage *rus = nullptr;
    TKeyLanguage *eng = nullptr;
    TLangFormStore *form = nullptr;
    // The order matters: the class is registered and both files are written before the store is
    // first asked for a language or a form.
    ExchangeEnv() : LangTestEnv({QStringLiteral("lang=rus")})
    {
        registerExchangeSample();
        // Only lc.1 has a translation in either file. The tests rely on lc.2, lc.3 and lc.4
        // starting out untranslated.
        write(QStringLiteral("prog.RUS"), {QStringLiteral("begin"),
                                           QStringLiteral("TdmExchangeSample.lc.1=Список пациентов"),
                                           QStringLiteral("end; {TRANSLATE}")});
        write(QStringLiteral("prog.ENG"), {QStringLiteral("begin"),
                                           QStringLiteral("TdmExchangeSample.lc.1=Patient list"),
                                           QStringLiteral("end; {TRANSLATE}")});
        // With "lang=rus" but no prog.RUS on disk there would be no current language, and this
        // pointer would be null.
        rus = GetCurrentKeyLanguage();
        eng = GetLangStore()->Languages()->FindOrAdd(QStringLiteral("ENG"));
        form = GetLangStore()->GetForms()->Find(QStringLiteral("TdmExchangeSample"));
    }
    // Gives null for a key the form does not have; value() dereferences the result, so it may be
    // used only for items known to exist.
    TLangItem *item(const char *key) const { return form->GetItems()->Find(QString::fromLatin1(key)); }
    QString value(const char *key, TKeyLanguage *l) const { return item(key)->ValueOf(l)->GetValue(); }
};

// A line with n tabs gives n + 1 fields, so columns keep their positions when values are blank.
// "a\t\tc\t" has three tabs and gives four fields, the second and fourth empty; an empty line
// gives one empty field, not none.
TEST(LangExchange, SplitTabFieldsKeepsEmptyFields)
{
    const struct {
        const char *line;
        QStringList fields;
    } cases[] = {
        {"", {QString()}},
        {"a", {QStringLiteral("a")}},
        {"a\tb", {QStringLiteral("a"), QStringLiteral("b")}},
        {"\t\t", {QString(), QString(), QString()}},
        {"a\t\tc\t", {QStringLiteral("a"), QString(), QStringLiteral("c"), QString()}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitTabFields(QString::fromLatin1(c.line)), c.fields) << c.line;
}

TEST(LangExchange, ExportHasTheHeaderAndSavedValuesOnly)
{
    ExchangeEnv env;
    ASSERT_NE(env.form, nullptr);
    // Shows up only in the second export, which asks for the help column. It is taken from memory
    // without a save, unlike the translations.
    env.form->HelpContext = 42;
    env.item("lc.2")->ValueOf(env.rus)->SetValue(QStringLiteral("не сохранено")); // not exported
    QStringList lines = BuildLangExportLines(GetLangStore(), false, TLangExportCaptions());
    const QString header = QStringLiteral("Module\tForm\tItem name\tDefault\t") + env.rus->GetDisplayName() +
                           QLatin1Char('\t') + env.eng->GetDisplayName();
    EXPECT_EQ(lines.value(0), header);
    // The line starts with a tab because the form belongs to no module, which leaves the first
    // column blank.
    EXPECT_TRUE(lines.contains(QStringLiteral("\tTdmExchangeSample\tlc.1\tListe des patients\tСписок пациентов\tPatient list")));
    // Both language columns are blank: lc.2 has no English text and its Russian text was set but
    // not saved. The two closing tabs keep the line at six fields.
    EXPECT_TRUE(lines.contains(QStringLiteral("\tTdmExchangeSample\tlc.2\tDossier clinique\t\t")));
    for (const QString &l : lines)
        EXPECT_EQ(SplitTabFields(l).size(), 6) << l.toStdString();

    lines = BuildLangExportLines(GetLangStore(), true, TLangExportCaptions());
    EXPECT_EQ(lines.value(0), header + QStringLiteral("\tHelp context ID"));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("\tTdmExchangeSample\tlc.1\tListe des patients\tСписок пациентов\tPatient list\t42")));

    // Written as Windows-1251 with CR LF, read back the same.
    WriteTabTextFile(env.path(QStringLiteral("all.txt")), lines);
    // The other forms' French texts do not fit Windows-1251: UTF-8 then.
    EXPECT_TRUE(env.bytes(QStringLiteral("all.txt")).startsWith("\xEF\xBB\xBF"));
    // The byte order mark must not end up in the first header field, and the final line end must
    // not add an empty line.
    EXPECT_EQ(ReadTabTextFile(env.path(QStringLiteral("all.txt"))), lines);
    // The filter drops the header and the other forms. What is left is plain ASCII and Russian,
    // which fits Windows-1251, so the writer has no need of UTF-8.
    const QStringList sample = lines.filter(QStringLiteral("TdmExchangeSample"));
    WriteTabTextFile(env.path(QStringLiteral("sample.txt")), sample);
    // One byte per Cyrillic letter: the start of the Russian text of lc.1 in Windows-1251. In
    // UTF-8 each of these letters would take two bytes.
    EXPECT_TRUE(env.bytes(QStringLiteral("sample.txt")).contains("\t\xD1\xEF\xE8\xF1\xEE\xEA \xEF\xE0"));
    EXPECT_TRUE(env.bytes(QStringLiteral("sample.txt")).endsWith("\t42\r\n"));
    EXPECT_EQ(ReadTabTextFile(env.path(QStringLiteral("sample.txt"))), sample);
    // A missing file raises an error instead of giving an empty list, which an import would take
    // for a file with nothing to do.
    EXPECT_THROW(ReadTabTextFile(env.path(QStringLiteral("missing.txt"))), EFileStreamError);

    const QStringList names = BuildLangFormListLines(GetLangStore());
    EXPECT_TRUE(names.contains(QStringLiteral("TdmExchangeSample")));
    // The names must already be in AnsiCompareText order, so sorting a copy with that comparison
    // may not move anything. A plain QString comparison would put upper case before lower case.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
    EXPECT_EQ(names, sorted);
}

// Covers the three states a value can have across the round trip: a real translation, a design
// text kept on purpose, and no translation at all.
TEST(LangExchange, ExportReimportedGivesTheSameValues)
{
    ExchangeEnv env;
    env.item("lc.2")->ValueOf(env.rus)->SetValue(QStringLiteral("Карта"));
    env.item("lc.2")->ValueOf(env.eng)->SetValue(QStringLiteral("Clinical file"));
    env.item("lc.3")->ValueOf(env.eng)->SetValue(LangAsIsValue());
    // The export reads saved values only. Without this save lc.2 and lc.3 would be exported blank,
    // and the import would then reset them to untranslated.
    GetLangStore()->SaveAll();
    const QStringList exported = BuildLangExportLines(GetLangStore(), true, TLangExportCaptions());
    WriteTabTextFile(env.path(QStringLiteral("x.txt")), exported);

    // Everything changed afterwards; the import brings the exported texts back.
    for (const char *k : {"lc.1", "lc.2", "lc.3", "lc.4"})
        for (TKeyLanguage *l : {env.rus, env.eng})
            env.item(k)->ValueOf(l)->SetValue(QStringLiteral("changed"));

    // The position in the column list is the field's place in the line, the number is its data
    // type. Languages start at 6 in store order, so RUS is 6 and ENG is 7, while the help context,
    // type 5, comes last in the exported line.
    TLangItemsImporter imp(GetLangStore());
    // module, form, item, default, RUS, ENG, help context
    imp.SetColumns({1, 2, 3, 4, 6, 7, 5}, 7);
    ASSERT_EQ(imp.Check().Result, TLangImportCheck::Ok);
    imp.Run(ReadTabTextFile(env.path(QStringLiteral("x.txt"))));
    EXPECT_TRUE(imp.Problems.isEmpty());
    // Lines are counted, not values: a line whose language fields are both blank is applied too,
    // since it resets the item.
    EXPECT_EQ(imp.AppliedLines, exported.size() - 1); // the header names no form
    // Saved translations come back; an item without one is untranslated
    // again (its design text), one kept as is stays "[AsIs]".
    EXPECT_EQ(env.value("lc.1", env.rus), QStringLiteral("Список пациентов"));
    EXPECT_EQ(env.value("lc.1", env.eng), QStringLiteral("Patient list"));
    EXPECT_EQ(env.value("lc.2", env.rus), QStringLiteral("Карта"));
    EXPECT_EQ(env.value("lc.2", env.eng), QStringLiteral("Clinical file"));
    EXPECT_EQ(env.value("lc.3", env.eng), LangAsIsValue());
    EXPECT_EQ(env.value("lc.3", env.rus), QStringLiteral("Rendez-vous annule"));
    // The value alone cannot tell an untranslated item from one kept as is, because it falls back
    // on the design text; IsComplete can.
    EXPECT_FALSE(env.item("lc.3")->ValueOf(env.rus)->IsComplete());
    EXPECT_EQ(env.value("lc.4", env.eng), QStringLiteral("Ordonnance"));
}

TEST(LangExchange, MalformedLinesAreReportedAndSkipped)
{
    ExchangeEnv env;
    TLangItemsImporter imp(GetLangStore());
    // Three columns are configured, so a line needs exactly three fields to be applied.
    imp.SetColumns({2, 3, 6}, 7); // form, item, RUS
    const QStringList lines{
        QStringLiteral("TdmExchangeSample\tlc.2\tКарта"),
        QStringLiteral("TdmExchangeSample"),                      // too few fields
        QStringLiteral("TdmExchangeSample\tlc.3\tОтмена\textra"), // too many fields
        QStringLiteral(""),                                       // blank: skipped silently
        QStringLiteral("TfUnknownForm\tlc.1\tx"),                 // unknown form: skipped silently
        QStringLiteral("tdmexchangesample\tlc.4\tРецепт"),
        QStringLiteral("TdmExchangeSample\tlc.9\tНовый"), // a new item (unused in the editor)
    };
    imp.Run(lines);
    ASSERT_EQ(imp.Problems.size(), 2);
    EXPECT_EQ(imp.Problems[0].LineNumber, 2);
    EXPECT_EQ(imp.Problems[1].LineNumber, 3);
    EXPECT_EQ(imp.AppliedLines, 3);
    EXPECT_EQ(env.value("lc.2", env.rus), QStringLiteral("Карта"));
    EXPECT_EQ(env.value("lc.4", env.rus), QStringLiteral("Рецепт"));
    EXPECT_EQ(env.value("lc.1", env.rus), QStringLiteral("Список пациентов")); // kept
    // A line with a surplus field is dropped whole; its first three fields are not used.
    EXPECT_NE(env.value("lc.3", env.rus), QStringLiteral("Отмена"));
    // An unknown item of a known form is created and marked as phantom, whereas a line for an
    // unknown form creates nothing.
    ASSERT_NE(env.item("lc.9"), nullptr);
    EXPECT_TRUE(env.item("lc.9")->IsPhantom());
    EXPECT_TRUE(env.rus->Modified);

    // Stop through the progress callback: nothing after the stop.
    env.item("lc.2")->ValueOf(env.rus)->SetValue(QStringLiteral("x"));
    // The callback is asked before a line is applied: the first line would set lc.2 to its Russian
    // text, yet the "x" stays.
    imp.Run(lines, [](int, int) { return false; });
    EXPECT_TRUE(imp.Stopped);
    EXPECT_EQ(env.value("lc.2", env.rus), QStringLiteral("x"));
}

TEST(LangExchange, ConfigurationCheck)
{
    ExchangeEnv env;
    const struct {
        // One data type per column; -1 marks a column that is ignored, so {2, -1, 6} still lacks
        // the item column.
        QList<int> cols;
        TLangImportCheck::Code result;
        TLangImportKind kind;
        // Zero means that the case does not check the reported data type.
        int id;
    } cases[] = {
        {{3, 6}, TLangImportCheck::MissingKind, likForm, 0},
        {{2, -1, 6}, TLangImportCheck::MissingKind, likItem, 0},
        {{2, 3, 4}, TLangImportCheck::NoLanguage, likLanguage, 0},
        {{2, 3, 6, 6}, TLangImportCheck::Duplicate, likUnknown, 6},
        {{1, 2, 3, 6, 1}, TLangImportCheck::Duplicate, likUnknown, 1}, // module twice, although not applied
        {{2, 3, 6, 9, 9}, TLangImportCheck::UnknownType, likUnknown, 9},
        {{5, 3, -1, 2, 7}, TLangImportCheck::Ok, likUnknown, 0},
    };
    for (const auto &c : cases) {
        TLangItemsImporter imp(GetLangStore());
        imp.SetColumns(c.cols, 7);
        const TLangImportCheck r = imp.Check();
        EXPECT_EQ(r.Result, c.result);
        if (c.result == TLangImportCheck::MissingKind) {
            EXPECT_EQ(r.Kind, c.kind);
        }
        if (c.id) {
            EXPECT_EQ(r.DataTypeId, c.id);
        }
    }
    // Columns are counted from 1 and an absent kind gives -1. In {5, 3, -1, 2, 7} type 2, the
    // form, is at place 4 and type 7, a language, at place 5.
    TLangItemsImporter imp(GetLangStore());
    imp.SetColumns({5, 3, -1, 2, 7}, 7);
    EXPECT_EQ(imp.ColumnOfKind(likForm), 4);
    EXPECT_EQ(imp.ColumnOfKind(likLanguage), 5);
    EXPECT_EQ(imp.ColumnOfKind(likModule), -1);
    EXPECT_EQ(imp.ColumnOfKind(likUnknown), -1);
    EXPECT_EQ(LangImportKindOf(0), likUnknown);
    // The mapping looks at the number alone: 12 is a language type although the store here holds
    // far fewer languages.
    EXPECT_EQ(LangImportKindOf(12), likLanguage);
}

TEST(LangExchange, TransferTakesOnlyItemsWhoseAlternateTextEqualsTheDesignText)
{
    ExchangeEnv env;
    QDir().mkpath(env.path(QStringLiteral("alt")));
    const QString alt = env.path(QStringLiteral("alt"));
    // The alternate copy: lc.2 has the same design text there (its RUS line
    // stores it), lc.3's design text has changed since, lc.4 only in a module.
    env.write(QStringLiteral("alt/prog.RUS"),
                       {QStringLiteral("[SYSTEM_BEGIN]"), QStringLiteral("TdmExchangeSample.lc.2=system line"),
                        QStringLiteral("[SYSTEM_END]"), QStringLiteral("TdmExchangeSample.lc.2=dossier CLINIQUE"),
                        QStringLiteral("TdmExchangeSample.lc.3=Rendez-vous supprime"),
                        QStringLiteral("TdmExchangeSample.lc.1=Другой текст")});
    env.write(QStringLiteral("alt/prog.ENG"),
                                         {QStringLiteral("TdmExchangeSample.lc.2=Clinical file"),
                                          QStringLiteral("TdmExchangeSample.lc.3=Appointment removed")});
    env.write(QStringLiteral("alt/Extra_RUS.LNG"), {QStringLiteral("TdmExchangeSample.lc.4=Ordonnance")});
    env.write(QStringLiteral("alt/Extra_ENG.LNG"), {QStringLiteral("TdmExchangeSample.lc.4=Prescription")});

    // The lists carry no language of their own, so their order must be that of the store: index 0
    // is RUS, index 1 is ENG.
    QList<QStringList> lines;
    for (TKeyLanguage *l : {env.rus, env.eng}) {
        QStringList list;
        LoadStringsForLanguage(l, alt, &list);
        lines << list;
    }
    // Lines inside the system section are left out, even one that looks like an item line.
    EXPECT_FALSE(lines[0].contains(QStringLiteral("TdmExchangeSample.lc.2=system line")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("TdmExchangeSample.lc.4=Ordonnance")));
    EXPECT_EQ(GetStringForItem(env.item("lc.2"), env.rus, &lines[0]), QStringLiteral("dossier CLINIQUE"));

    // Cleared so that the checks further down prove that the transfer itself marks both languages
    // as changed.
    env.rus->Modified = false;
    env.eng->Modified = false;
    const int moved = TransferUntranslatedItems(env.form, lines);
    // Items are counted, not texts: lc.2 and lc.4 each received a Russian and an English text.
    EXPECT_EQ(moved, 2);
    // lc.2: RUS text differs from the design text only by case -> kept as is
    // text; ENG takes its text.
    EXPECT_EQ(env.value("lc.2", env.rus), QStringLiteral("dossier CLINIQUE"));
    EXPECT_EQ(env.value("lc.2", env.eng), QStringLiteral("Clinical file"));
    // lc.4: text equal to the design text exactly becomes [AsIs].
    EXPECT_EQ(env.value("lc.4", env.rus), LangAsIsValue());
    EXPECT_EQ(env.value("lc.4", env.eng), QStringLiteral("Prescription"));
    // lc.3: design text changed -> untouched; lc.1 translated -> untouched.
    EXPECT_EQ(env.value("lc.3", env.eng), QStringLiteral("Rendez-vous annule"));
    EXPECT_EQ(env.value("lc.1", env.rus), QStringLiteral("Список пациентов"));
    EXPECT_TRUE(env.rus->Modified);
    EXPECT_TRUE(env.eng->Modified);

    EXPECT_THROW(GetStringForItem(nullptr, env.rus, &lines[0]), Exception);
    EXPECT_THROW(CopyStringForItem(env.item("lc.2"), env.rus, nullptr), Exception);
    // The message is checked as well, which EXPECT_THROW cannot do. FAIL() returns from the test,
    // so it is reached only if nothing was thrown and is not caught below.
    try {
        LoadStringsForLanguage(env.rus, alt, nullptr);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TLangStoreEditForm.LoadStringsForLanguage : AList is not assigned"));
    }
}

} // namespace
