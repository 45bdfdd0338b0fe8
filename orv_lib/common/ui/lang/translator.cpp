/*
 * Translates the texts of one object at a time: TranslateWidgetProperties takes the Instance of a
 * translator, wraps it with its object name in Rules, and tries one type after another until a
 * cast matches. The matching branch builds item keys from the name, sends the current texts
 * through TranslateValue and writes the results back to the widget. Headers and tab pages go
 * through helpers that build indexed or named keys. Font adjustment is a separate path that ends
 * in AdjustLanguageFont. InstallWidgetTranslationRules hands both entry points over as function
 * pointers.
 */
#include "orv_lib/common/ui/lang/translator.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/ui/forms/formfactory.h"

#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

namespace translator_cpp {

// Pairs the translator with the object name that the keys start with. T passes the text now shown
// along with the key, so each rule reads the widget before it writes.
struct Rules {
    TComponentTranslator *tr;
    QString name;
    QString T(const QString &key, const QString &text) const { return TranslateValue(tr, key, text); }
    void hintIfSet(QWidget *w) const
    {
        if (!w->toolTip().isEmpty())
            w->setToolTip(T(name + QStringLiteral("_HINT"), w->toolTip()));
    }
    // Unlike hintIfSet, this asks for the hint item even when the widget has no tool tip yet.
    void hint(QWidget *w) const { w->setToolTip(T(name + QStringLiteral("_HINT"), w->toolTip())); }
};

// An action's own tool tip; Qt reports the text without "&" and "..." when
// none was set.
QString actionHint(const QAction *a)
{
    // With the text "&Open..." the stripped form is "Open". A tip of "Open" therefore counts as
    // not set and gives an empty string, while "Open a file" is returned as it is.
    QString stripped = a->text();
    stripped.remove(QLatin1Char('&'));
    while (stripped.endsWith(QLatin1Char('.')))
        stripped.chop(1);
    const QString tip = a->toolTip();
    return tip == stripped.trimmed() ? QString() : tip;
}

// The key holds the column index, not the field: column 0 of a grid named G gives
// "G.Columns.Items[0].Title.Caption" with titleKey, and "G.Columns.Items[0].Caption" without. The
// new text is written to the model, so other views that show the same model's headers are affected
// too.
void translateHeader(const Rules &r, QAbstractItemModel *model, const QString &suffix, bool titleKey)
{
    if (!model)
        return;
    for (int i = 0; i < model->columnCount(); ++i) {
        const QString key = r.name + QStringLiteral(".Columns.Items[") + IntToStr(i) +
                            (titleKey ? QStringLiteral("].Title.Caption") : QStringLiteral("].Caption"));
        const QString text = model->headerData(i, Qt::Horizontal).toString();
        model->setHeaderData(i, Qt::Horizontal, r.T(key, text));
    }
    Q_UNUSED(suffix);
}

void translatePages(const Rules &r, QTabWidget *tabs)
{
    TLangItemList *items = r.tr->FormStore->RawItems();
    for (int i = 0; i < tabs->count(); ++i) {
        const QString pageName = tabs->widget(i)->objectName();
        const QString oldKey = r.name + QStringLiteral(".Pages[") + IntToStr(i) + QStringLiteral("].Caption");
        const QString newKey = r.name + QStringLiteral(".Pages[") + pageName + QStringLiteral("].Caption");
        // Older files name the page by its index: the item takes the name.
        int idx = -1;
        // The rename happens only when the page has a name, the index key exists and the name key
        // does not, so an item already stored under the name is never replaced. For page 0 named
        // Main of a control P, "P.Pages[0].Caption" becomes "P.Pages[Main].Caption".
        if (!pageName.isEmpty() && items->TStringList::Find(oldKey, idx) && !items->Find(newKey)) {
            // The item is fetched while idx still stands for the old key. The list's string and
            // the item's own key must both change, or the two would disagree.
            TLangItem *item = items->GetItem(idx);
            items->ChangeString(idx, newKey);
            item->SetKeyInPlace(newKey);
        }
        tabs->setTabText(i, r.T(newKey, tabs->tabText(i)));
    }
}

void adjustControlFont(TComponentTranslator *tr)
{
    auto *w = qobject_cast<QWidget *>(tr->Instance);
    if (!w || !tr->Language)
        return;
    QFont f = w->font();
    // The font is set only when it changed, because setFont makes font attributes explicit on the
    // widget and they then stop following its parent.
    if (AdjustLanguageFont(tr->Language, w, f))
        w->setFont(f);
}

} // namespace translator_cpp

bool HasActionCaption(const QObject *component)
{
    // A tool button takes its text and tool tip from its default action and follows later changes,
    // so translating the action is enough. Other button types give false here.
    if (auto *b = qobject_cast<const QToolButton *>(component))
        return b->defaultAction() != nullptr;
    return false;
}

bool TranslateWidgetProperties(TComponentTranslator *translator)
{
    QObject *o = translator->Instance;
    const translator_cpp::Rules r{translator, o->objectName()};
    // This test must come before the button branch, which would otherwise write its own text over
    // the action's.
    if (HasActionCaption(o))
        return true;
    if (auto *m = qobject_cast<QMenu *>(o)) {
        // An unnamed menu is skipped because its key would be empty, and the empty key belongs to
        // the form's window title.
        if (!r.name.isEmpty())
            m->setTitle(r.T(r.name, m->title()));
        return true;
    }
    if (auto *sb = qobject_cast<QStatusBar *>(o)) {
        r.hintIfSet(sb);
        return true;
    }
    if (qobject_cast<QPushButton *>(o) || qobject_cast<QToolButton *>(o)) {
        auto *b = static_cast<QAbstractButton *>(o);
        if (!b->text().isEmpty())
            b->setText(r.T(r.name, b->text()));
        r.hintIfSet(b);
        return true;
    }
    if (auto *l = qobject_cast<QLabel *>(o)) {
        l->setText(r.T(r.name, l->text()));
        r.hintIfSet(l);
        return true;
    }
    if (auto *f = dynamic_cast<TForm *>(o)) {
        f->setWindowTitle(r.T(QString(), f->windowTitle()));
        r.hintIfSet(f);
        return true;
    }
    if (auto *g = qobject_cast<QGroupBox *>(o)) {
        g->setTitle(r.T(r.name, g->title()));
        r.hintIfSet(g);
        return true;
    }
    if (auto *c = qobject_cast<QCheckBox *>(o)) {
        if (!c->text().isEmpty())
            c->setText(r.T(r.name, c->text()));
        r.hintIfSet(c);
        return true;
    }
    if (auto *rb = qobject_cast<QRadioButton *>(o)) {
        rb->setText(r.T(r.name, rb->text()));
        r.hintIfSet(rb);
        return true;
    }
    if (auto *e = qobject_cast<QLineEdit *>(o)) {
        r.hint(e);
        return true;
    }
    if (auto *cb = qobject_cast<QComboBox *>(o)) {
        // Items are keyed by position: the second item of a box named Mode uses "Mode_i1".
        // Reordering the items in code therefore shifts their translations.
        for (int i = 0; i < cb->count(); ++i)
            cb->setItemText(i, r.T(r.name + QStringLiteral("_i") + IntToStr(i), cb->itemText(i)));
        r.hintIfSet(cb);
        return true;
    }
    if (auto *pe = qobject_cast<QPlainTextEdit *>(o)) {
        // Only an edit with this name has its content translated; in others the content is left
        // alone. Empty lines survive the split and join, so line numbers stay in step with the
        // keys. setPlainText also resets the undo history.
        if (r.name == QLatin1String("AllLabels")) {
            QStringList lines = pe->toPlainText().split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i)
                lines[i] = r.T(r.name + QStringLiteral("_i") + IntToStr(i), lines[i]);
            pe->setPlainText(lines.join(QLatin1Char('\n')));
        }
        r.hintIfSet(pe);
        return true;
    }
    if (auto *te = qobject_cast<QTextEdit *>(o)) {
        if (r.name == QLatin1String("AllLabels")) {
            QStringList lines = te->toPlainText().split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i)
                lines[i] = r.T(r.name + QStringLiteral("_i") + IntToStr(i), lines[i]);
            te->setPlainText(lines.join(QLatin1Char('\n')));
        }
        r.hintIfSet(te);
        return true;
    }
    if (auto *grid = qobject_cast<QTableView *>(o)) {
        // A grid is not among the types ApplyForcedRussianFont accepts, so only the replacement of
        // MS Sans Serif can change its font here.
        if (r.tr->Language) {
            QFont f = grid->font();
            if (AdjustLanguageFont(r.tr->Language, grid, f))
                grid->setFont(f);
        }
        translator_cpp::translateHeader(r, grid->model(), QString(), true);
        r.hint(grid);
        return true;
    }
    if (auto *tb = qobject_cast<QTabBar *>(o)) {
        for (int i = 0; i < tb->count(); ++i)
            tb->setTabText(i, r.T(r.name + QStringLiteral(".Tabs.Strings[") + IntToStr(i) + QLatin1Char(']'),
                                  tb->tabText(i)));
        r.hint(tb);
        return true;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
        translator_cpp::translatePages(r, tabs);
        r.hint(tabs);
        return true;
    }
    if (auto *fd = qobject_cast<QFileDialog *>(o)) {
        fd->setWindowTitle(r.T(r.name, fd->windowTitle()));
        // All filters form one item, such as "Text (*.txt);;All (*)", which is split again after
        // translation. A translation has to keep the ";;" separators, or the number and order of
        // filters changes.
        const QString filter = fd->nameFilters().join(QStringLiteral(";;"));
        fd->setNameFilters(r.T(r.name + QStringLiteral("_FILTER"), filter).split(QStringLiteral(";;")));
        return true;
    }
    if (auto *tv = qobject_cast<QTreeView *>(o)) {
        translator_cpp::translateHeader(r, tv->model(), QString(), false);
        r.hint(tv);
        return true;
    }
    if (auto *a = qobject_cast<QAction *>(o)) {
        a->setText(r.T(r.name, a->text()));
        // actionHint turns a tip that Qt derived from the caption into an empty text, so the
        // caption is not passed on as if it were a hint.
        a->setToolTip(r.T(r.name + QStringLiteral("_HINT"), translator_cpp::actionHint(a)));
        return true;
    }
    // A plain panel (exactly a frame, not one of the frame-based widgets).
    if (o->metaObject() == &QFrame::staticMetaObject) {
        r.hintIfSet(static_cast<QFrame *>(o));
        return true;
    }
    // No rule fits and nothing was changed; the result tells the caller so.
    return false;
}

bool AdjustLanguageFont(TKeyLanguage *language, QObject *component, QFont &font)
{
    if (!language)
        return false;
    const QString family = font.family();
    // These families draw symbols in place of letters, so another family would turn the symbols
    // into ordinary characters.
    if (family == QLatin1String("Wingdings") || family == QLatin1String("Symbol") ||
        family == QLatin1String("Webdings"))
        return false;
    // The copy lets the result reflect a real difference: a font that already has the wanted
    // values gives false.
    const QFont before = font;
    if (ForceRussianFonts())
        if (auto *w = qobject_cast<QWidget *>(component))
            ApplyForcedRussianFont(w, font);
    // This runs after the forced font, so a tree already switched to Baltica stays so, while a
    // label in MS Sans Serif still becomes Arial.
    if (font.family().compare(QLatin1String("MS SANS SERIF"), Qt::CaseInsensitive) == 0)
        font.setFamily(QStringLiteral("Arial"));
    return !(font == before);
}

void ApplyForcedRussianFont(QWidget *control, QFont &font)
{
    if (IsFrenchLanguage())
        return;
    const bool statusBar = qobject_cast<QStatusBar *>(control) != nullptr;
    if (!statusBar && !qobject_cast<QTreeView *>(control) && !qobject_cast<QListView *>(control) &&
        !qobject_cast<QTabWidget *>(control) && !qobject_cast<QTabBar *>(control))
        return;
    font.setFamily(QStringLiteral("Baltica"));
    // A status bar gets 8 points upright and regular; the other accepted types get 9 points, bold
    // and italic.
    font.setPointSize(statusBar ? 8 : 9);
    font.setBold(!statusBar);
    font.setItalic(!statusBar);
}

QString ShortCutCaptionSuffix(const QKeySequence &shortCut)
{
    // NativeText gives the platform's own spelling, so the suffix is for display and not for
    // parsing back. Ctrl+S typically gives " (Ctrl+S)".
    const QString text = shortCut.toString(QKeySequence::NativeText);
    return text.isEmpty() ? QString() : QStringLiteral(" (") + text + QLatin1Char(')');
}

void InstallWidgetTranslationRules()
{
    TWindowTranslationRules rules;
    rules.TranslateProperties = &TranslateWidgetProperties;
    rules.AdjustControlFont = &translator_cpp::adjustControlFont;
    SetWindowTranslationRules(rules);
}
