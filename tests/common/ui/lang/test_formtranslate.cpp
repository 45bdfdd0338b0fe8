// A form built through the factory and translated from language files.
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ui/lang/translator.h"
#include "tests/common/lang/lang_fixture.h"

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Builds a sample form with French design texts, lets the factory translate it from language files
// written for the test, and compares widgets, store and saved files with what is expected. Each
// test first sets up its language environment, then registers the class and writes its files, and
// only then runs the form through the factory, since translation happens during that run. The
// helper here creates the child widgets with the object names from which the keys in the language
// files are made. The store is shared by all instances of the form, so a value changed there shows
// up in the next one created.
template <class W, class... A>
W *named(QWidget *parent, const char *name, A &&...args)
{
    // The parent goes last, after the widget's own arguments, as in QLabel(text, parent) or
    // QTableWidget(0, 2, parent).
    W *w = new W(std::forward<A>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// One component of each kind that has its own way of being translated. Renaming an object here
// breaks the matching keys in the language files and in the list of design texts.
class TfLangSample : public TForm
{
    ORV_COMPONENT_CLASS(TfLangSample, TForm)
public:
    explicit TfLangSample(QWidget *parent = nullptr) : TForm(parent)
    {
        // The keys start with the class name TfLangSample, not with this object name.
        setObjectName(QStringLiteral("fLangSample"));
        setWindowTitle(QStringLiteral("Liste des patients"));
        lblTitle = named<QLabel>(this, "lblTitle", QStringLiteral("&Fermer..."));
        lblTitle->setToolTip(QStringLiteral("Fermer la liste"));
        btnOk = named<QPushButton>(this, "btnOk", QStringLiteral("Valider"));
        // The leading underscore is in the object name, which is what excludes the button from
        // translation; the member's name plays no part.
        btnSkip = named<QPushButton>(this, "_btnSkip", QStringLiteral("Annuler"));
        chk = named<QCheckBox>(this, "chk", QStringLiteral("Actif"));
        cmb = named<QComboBox>(this, "cmb");
        cmb->addItems({QStringLiteral("Oui"), QStringLiteral("Non")});
        edName = named<QLineEdit>(this, "edName");
        edName->setToolTip(QStringLiteral("Nom du patient"));
        pages = named<QTabWidget>(this, "pages");
        // The page gets no parent here because addTab takes it over. Its object name matters,
        // since saved keys name a page by it, as in pages.Pages[tsMore].Caption.
        pages->addTab(named<QWidget>(nullptr, "tsMain"), QStringLiteral("Principal"));
        pages->addTab(named<QWidget>(nullptr, "tsMore"), QStringLiteral("Autres"));
        grid = named<QTableWidget>(this, "grid", 0, 2);
        grid->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Prénom")});
        tvList = named<QTreeWidget>(this, "tvList");
        tvList->setHeaderLabels({QStringLiteral("Patient")});
        actPrint = new QAction(QStringLiteral("Imprimer"), this);
        actPrint->setObjectName(QStringLiteral("actPrint"));
        actPrint->setToolTip(QStringLiteral("Imprimer la liste"));
        tbPrint = named<QToolButton>(this, "tbPrint");
        // The button takes its text and tooltip from the action, so a translated action is enough
        // to translate the button.
        tbPrint->setDefaultAction(actPrint);
        lc = new TLC(this);
        lc->setObjectName(QStringLiteral("lc"));
        // Each entry is a number, an equals sign and a text. GetConst(1) gives the first text and
        // FormatConst(2, ...) fills the %s of the second.
        lc->SetConsts(QStringList{QStringLiteral("1=Fermer"), QStringLiteral("2=Patient %s")});
    }
    void Loaded() override
    {
        TForm::Loaded();
        // Read during loading to record whether the constants were already translated by then.
        loadedText = lc->GetConst(1);
    }
    QLabel *lblTitle;
    QPushButton *btnOk, *btnSkip;
    QCheckBox *chk;
    QComboBox *cmb;
    QLineEdit *edName;
    QTabWidget *pages;
    QTableWidget *grid;
    QTreeWidget *tvList;
    QAction *actPrint;
    QToolButton *tbPrint;
    TLC *lc;
    QString loadedText;
    // A count rather than a flag, so that a second call of FormCreate on the same instance would
    // be noticed.
    int created = 0;

protected:
    void FormCreate() override { ++created; }
};

// A key is the class, a dot and the component, with _HINT for a tooltip and _i0 for the first list
// entry; nothing after the dot means the window title. There are no lines for btnOk, the text of
// lblTitle or the second combo entry, so these show what happens without a translation of their
// own. The hint of lblTitle repeats the design text in lower case, and the second page is
// addressed by index.
const QStringList rusFile{
    QStringLiteral("[SYSTEM_BEGIN]"),
    QStringLiteral("[SYSTEM_END]"),
    QStringLiteral("begin"),
    QStringLiteral("TfLangSample.=Список пациентов"),
    QStringLiteral("TfLangSample.actPrint=Печать"),
    QStringLiteral("TfLangSample.actPrint_HINT=Печать списка"),
    QStringLiteral("TfLangSample.chk=Активен"),
    QStringLiteral("TfLangSample.cmb_i0=Да"),
    QStringLiteral("TfLangSample.edName_HINT=Имя пациента"),
    QStringLiteral("TfLangSample.grid.Columns.Items[0].Title.Caption=Фамилия"),
    QStringLiteral("TfLangSample.lblTitle_HINT=fermer la liste"),
    QStringLiteral("TfLangSample.lc.2=Пациент %s"),
    QStringLiteral("TfLangSample.pages.Pages[1].Caption=Прочее"),
    QStringLiteral("TfLangSample.tvList.Columns.Items[0].Caption=Пациент"),
    QStringLiteral("end; {TRANSLATE}"),
};

TEST(FormFactory, RussianTranslationOfASampleForm)
{
    LangTestEnv env({QStringLiteral("lang=rus")});
    RegisterFormClass<TfLangSample>();
    // Both files must be in place before CreateForm, which applies them.
    env.write(QStringLiteral("prog.RUS"), rusFile);
    env.write(QStringLiteral("prog.hc"), {QStringLiteral("TfLangSample=77")});
    std::unique_ptr<TfLangSample> f(CreateForm<TfLangSample>());

    // The counter belongs to the instance, so the hidden one built to collect design texts does
    // not add to it.
    EXPECT_EQ(f->created, 1);
    EXPECT_EQ(f->loadedText, QStringLiteral("Закрыть")); // TLC texts are translated before the form's Loaded
    EXPECT_EQ(f->HelpContext(), 77);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Список пациентов"));
    // The dictionary finds "&Fermer..." as "Fermer": the trailing dots are put back after the
    // translated word, the accelerator mark is not.
    EXPECT_EQ(f->lblTitle->text(), QStringLiteral("Закрыть..."));      // dictionary
    EXPECT_EQ(f->lblTitle->toolTip(), QStringLiteral("Fermer la liste")); // [AsIs]
    // The file has no line for this button, so the text comes from the dictionary.
    EXPECT_EQ(f->btnOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(f->btnSkip->text(), QStringLiteral("Annuler")); // "_" names are never translated
    EXPECT_EQ(f->chk->text(), QStringLiteral("Активен"));
    EXPECT_EQ(f->cmb->itemText(0), QStringLiteral("Да"));
    // Entries of a list are translated one by one; without a line or a dictionary match this one
    // keeps its design text while its neighbour changes.
    EXPECT_EQ(f->cmb->itemText(1), QStringLiteral("Non"));
    EXPECT_EQ(f->edName->toolTip(), QStringLiteral("Имя пациента"));
    EXPECT_EQ(f->pages->tabText(0), QStringLiteral("Principal"));
    EXPECT_EQ(f->pages->tabText(1), QStringLiteral("Прочее")); // older index key, now under the page's name
    EXPECT_EQ(f->grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Фамилия"));
    EXPECT_EQ(f->tvList->headerItem()->text(0), QStringLiteral("Пациент"));
    EXPECT_EQ(f->actPrint->text(), QStringLiteral("Печать"));
    EXPECT_EQ(f->actPrint->toolTip(), QStringLiteral("Печать списка"));
    EXPECT_EQ(f->tbPrint->text(), QStringLiteral("Печать")); // the button shows its action's text
    EXPECT_EQ(f->lc->FormatConst(2, QStringLiteral("Иванов")), QStringLiteral("Пациент Иванов"));

    // The hidden test instance collected the design texts.
    TLangFormStore *store = GetLangStore()->Forms()->Find(QStringLiteral("TfLangSample"));
    // Stops the test here, because the store is dereferenced right below.
    ASSERT_NE(store, nullptr);
    TLangItemList *items = store->GetItems();
    struct Design {
        const char *key, *text;
    };
    // The store must hold the French originals although the form on screen is already Russian. An
    // empty key stands for the form's title.
    const Design designs[] = {{"", "Liste des patients"},
                              {"lblTitle", "&Fermer..."},
                              {"lblTitle_HINT", "Fermer la liste"},
                              {"btnOk", "Valider"},
                              {"cmb_i1", "Non"},
                              {"pages.Pages[tsMore].Caption", "Autres"},
                              {"grid.Columns.Items[1].Title.Caption", "Prénom"},
                              {"actPrint_HINT", "Imprimer la liste"},
                              {"lc.1", "Fermer"}};
    for (const Design &d : designs) {
        // The source strings are UTF-8 and one of them contains an accented letter, so a Latin-1
        // conversion would make the comparison fail.
        TLangItem *item = items->Find(QString::fromUtf8(d.key));
        ASSERT_NE(item, nullptr) << d.key;
        EXPECT_EQ(item->DesignText(), QString::fromUtf8(d.text)) << d.key;
        EXPECT_FALSE(item->IsPhantom()) << d.key;
    }
    EXPECT_EQ(items->Find(QStringLiteral("_btnSkip")), nullptr);
    // The value read under the index key was moved to the key with the page's name, and no item is
    // left under the old one.
    EXPECT_EQ(items->Find(QStringLiteral("pages.Pages[1].Caption")), nullptr);
    EXPECT_EQ(items->Find(QStringLiteral("tbPrint")), nullptr); // its action carries the texts

    // Saved, changed once and saved again: only that line differs.
    TKeyLanguage *rus = GetCurrentKeyLanguage();
    rus->Save();
    const QStringList first = env.lines(QStringLiteral("prog.RUS"));
    // Saving writes the new form of the key, so a file that used indexes is converted by its first
    // save.
    EXPECT_TRUE(first.contains(QStringLiteral("TfLangSample.pages.Pages[tsMore].Caption=Прочее")));
    // The lower case text from the file was recognised as equal to the design text and is written
    // back in the design's spelling.
    EXPECT_TRUE(first.contains(QStringLiteral("TfLangSample.lblTitle_HINT=Fermer la liste")));
    items->Find(QStringLiteral("chk"))->ValueOf(rus)->SetValue(QStringLiteral("Включен"));
    GetLangStore()->SaveAll();
    const QStringList second = env.lines(QStringLiteral("prog.RUS"));
    // The loop below reads both lists with one index, so a difference in length has to stop the
    // test first.
    ASSERT_EQ(first.size(), second.size());
    QStringList changed;
    for (int i = 0; i < first.size(); ++i)
        if (first[i] != second[i])
            changed << second[i];
    EXPECT_EQ(changed, QStringList{QStringLiteral("TfLangSample.chk=Включен")});
    // Saving the store writes the help context of every form it knows.
    const QStringList hc = env.lines(QStringLiteral("prog.hc"));
    EXPECT_TRUE(hc.contains(QStringLiteral("TfLangSample=77")));
    EXPECT_TRUE(hc.contains(QStringLiteral("TLCC=0")));

    // A second instance is translated the same way from the store.
    std::unique_ptr<TfLangSample> g(CreateForm<TfLangSample>());
    // The value set in the store reaches a form created afterwards, with no reading of the file in
    // between.
    EXPECT_EQ(g->chk->text(), QStringLiteral("Включен"));
}

TEST(FormFactory, EnglishTranslationOwnValueDictionaryAndAsIs)
{
    LangTestEnv env({QStringLiteral("lang=eng")});
    RegisterFormClass<TfLangSample>();
    // These lines stand without the begin and end frame of the Russian file and are read all the
    // same. Two of the values equal the design text, one of them apart from its case.
    env.write(QStringLiteral("prog.ENG"), {QStringLiteral("TfLangSample.chk=Active"),
                                           QStringLiteral("TfLangSample.cmb_i1=non"),
                                           QStringLiteral("TfLangSample.btnOk=Valider")});
    std::unique_ptr<TfLangSample> f(CreateForm<TfLangSample>());
    EXPECT_EQ(f->chk->text(), QStringLiteral("Active"));
    EXPECT_EQ(f->lblTitle->text(), QStringLiteral("Close..."));
    // The file says "non", which matches the design text when case is ignored, so the design
    // spelling is shown.
    EXPECT_EQ(f->cmb->itemText(1), QStringLiteral("Non"));
    EXPECT_EQ(f->btnOk->text(), QStringLiteral("Valider")); // [AsIs] wins over the dictionary's "OK"
    EXPECT_EQ(f->actPrint->text(), QStringLiteral("Print"));
    // Neither the file nor the dictionary has a text for the title, so the French one stays.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Liste des patients"));
}

TEST(FormFactory, WithoutLanguageFormsKeepTheirDesignTexts)
{
    // No language is chosen here, and nothing may touch the texts; the phases still run, as the
    // counter shows.
    LangTestEnv env;
    RegisterFormClass<TfLangSample>();
    std::unique_ptr<TfLangSample> f(CreateForm<TfLangSample>());
    EXPECT_EQ(f->lblTitle->text(), QStringLiteral("&Fermer..."));
    // The constant was read in Loaded, so it shows that component texts also stay as designed.
    EXPECT_EQ(f->loadedText, QStringLiteral("Fermer"));
    EXPECT_EQ(f->created, 1);
}

TEST(FormFactory, FontsFollowTheLanguage)
{
    // French is the counter-check: the font settings are the same in both passes and only the
    // language differs.
    for (const char *code : {"rus", "fra"}) {
        // Created inside the loop, so each pass starts with its own environment and the previous
        // one has been torn down.
        LangTestEnv env({QStringLiteral("lang=") + QLatin1String(code)});
        RegisterFormClass<TfLangSample>();
        env.write(QStringLiteral("prog.") + QString::fromLatin1(code).toUpper(), {QStringLiteral("begin")});
        env.write(QStringLiteral("prog.ini"), {QStringLiteral("[Troubles]"), QStringLiteral("ForceRussian=1")});
        // Built directly instead of through CreateForm, because the label's font must be set
        // before the phases replace it.
        std::unique_ptr<TfLangSample> f(new TfLangSample);
        f->lblTitle->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        RunFactoryPhases(f.get());
        // This replacement happens in both languages, unlike the two font checks that follow.
        EXPECT_EQ(f->lblTitle->font().family(), QStringLiteral("Arial"));
        const bool russian = QLatin1String(code) == QLatin1String("rus");
        // Comparing with the flag tests both directions: Russian must get the font and French must
        // not.
        EXPECT_EQ(f->tvList->font().family() == QStringLiteral("Baltica"), russian) << code;
        EXPECT_EQ(f->pages->font().bold(), russian) << code;
    }
    // An empty shortcut gives no suffix at all, not a pair of empty brackets.
    EXPECT_EQ(ShortCutCaptionSuffix(QKeySequence()), QString());
    EXPECT_EQ(ShortCutCaptionSuffix(QKeySequence(Qt::CTRL | Qt::Key_P)), QStringLiteral(" (Ctrl+P)"));
}

} // namespace
