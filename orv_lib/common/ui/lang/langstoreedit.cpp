/*
 * Shows the language store as a form list beside a grid of items with one column per language, and
 * writes edits back to the store in memory until SaveAll. A change of selection, filter or
 * language leads to RefreshItems, where fillGrid collects the passing items in shown_ and paints
 * them; cell edits, paste, cut and reset go through setValueAt. Rows are counted from 1 in the
 * window's own methods and from 0 in Qt calls. RestoreSettings must have set initialized_ before
 * the lists fill, while filling_ and treeSignalsBlocked_ keep the window's own changes from being
 * taken as the user's.
 */
#include "orv_lib/common/ui/lang/langstoreedit.h"

#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/common/ui/lang/langimport.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/common/core/buildinfo.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/langexchange.h"
#include "orv_lib/common/lang/langfiles.h"
#include "orv_lib/common/lang/lc.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <algorithm>

namespace langstoreedit_cpp {

// Returns a reference to the one editor pointer, so ShowForLanguage can store a new window in it
// and the destructor and FreeInstance can clear it.
TLangStoreEditForm *&instanceVar()
{
    static TLangStoreEditForm *form = nullptr;
    return form;
}

// The data role under which a tree node keeps its form store pointer. buildFlatList and buildTree
// write it and formOfNode reads it, so the three must agree on it.
constexpr int FormRole = Qt::UserRole + 1;

// Turns the number kept under FormRole back into the pointer. The node does not own the form
// store. A null node, such as a tree without a current item, gives null, so callers can pass
// currentItem() unchecked.
TLangFormStore *formOfNode(const QTreeWidgetItem *node)
{
    return node ? reinterpret_cast<TLangFormStore *>(node->data(0, FormRole).value<quintptr>()) : nullptr;
}

// The default texts as "key=text": numeric keys are read through Text(int), names through
// Text(QString). The placeholders must fit the arguments of the FormatConst calls; entry 8, "%d из
// %s", gets an int and then a string in buildFlatList and buildTree.
QStringList editorConsts()
{
    return QStringList{
        QStringLiteral("N=N"),
        QStringLiteral("Module=Module"),
        QStringLiteral("Form=Form"),
        QStringLiteral("ItemName=Item name"),
        QStringLiteral("Default=Default"),
        QStringLiteral("MoveTo=Move to \"%s\""),
        QStringLiteral("AppModule=Move to application module"),
        QStringLiteral("CreateNewModule=Create new module..."),
        QStringLiteral("1=Неправильно задан %s."),
        QStringLiteral("2=Значение должно быть целым числом."),
        QStringLiteral("3=Подготовка заголовков столбцов..."),
        QStringLiteral("4=Подготовка формы %s..."),
        QStringLiteral("5=Запись в файл..."),
        QStringLiteral("6=Сохранение..."),
        QStringLiteral("7=Построение дерева форм..."),
        QStringLiteral("8=%d из %s"),
        QStringLiteral("9=Фильтрация списка форм..."),
        QStringLiteral("10=Введите код языка:"),
        QStringLiteral("13=Текстовый файл (*.txt)|*.txt"),
        QStringLiteral("14=Переход невозможен: Целевая форма не соответствует фильтру"),
        QStringLiteral("15=Введите название модуля:"),
        QStringLiteral("16=Help context ID"),
        QStringLiteral("17=Ошибка"),
        QStringLiteral("18=Не выбрана форма."),
        QStringLiteral("19=Найдено %d из %d форм"),
        QStringLiteral("20=Найдено %d из %d строк"),
        QStringLiteral("21=Система перевода %s"),
        QStringLiteral("22=Внимание!"),
        QStringLiteral("23=В переводе были внесены изменения."),
        QStringLiteral("24=Хотите сохранить изменения?"),
        QStringLiteral("25=Подтверждение"),
        QStringLiteral("26=Обновление таблицы..."),
        QStringLiteral("27=Анализ формы %s..."),
        QStringLiteral("28=Заполнение таблицы данными..."),
        QStringLiteral("29=Строка \"%s\" не найдена."),
        QStringLiteral("30=Укажите каталог альтернативной версии перевода"),
        QStringLiteral("31=Перенос перевода из альтернативной версии"),
        QStringLiteral("32=В форме %s нет непереведенных строк"),
        QStringLiteral("33=Чтение альтернативного языка %s"),
        QStringLiteral("34=Обрабатывается элемент %s формы %s"),
    };
}

// The keys 1 to 6 are also the TLangCellState values: buildLegend uses the same number for the
// text and for the colours, so a state and its text must keep the same number.
QStringList legendConsts()
{
    return QStringList{
        QStringLiteral("1=Переведенная строка"),
        QStringLiteral("2=Непереведенная строка"),
        QStringLiteral("3=Более не используемый перевод (фантом)"),
        QStringLiteral("4=Строка, взятая из файла словаря"),
        QStringLiteral("5=Унаследованная строка"),
        QStringLiteral("6=Строка, исключенная из редактора системы перевода"),
    };
}

// "Text file (*.txt)|*.txt" as a Qt file-dialog filter.
QString dialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Titles stand at even places and patterns at odd ones. The pattern is dropped because Qt
    // reads it from the brackets in the title: "Text (*.txt)|*.txt" splits into two parts and
    // gives "Text (*.txt)". A filter without a bar never enters the loop and is returned
    // unchanged.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}

// The wait window of one long operation, closed and freed on every path.
class TWait
{
public:
    // Creates the window without starting it; buildFlatList and buildTree call start themselves,
    // so one window can serve both passes with a new text and range for each.
    explicit TWait(QWidget *owner) : w_(TfRun::Create(owner)) {}
    TWait(QWidget *owner, const QString &msg, int max, bool canStop = false) : w_(TfRun::Create(owner))
    {
        start(msg, max);
        if (canStop)
            w_->SetCanStop(true);
    }
    ~TWait()
    {
        // An exception leaving a destructor while another one unwinds the stack would end the
        // program, so a failing Close is swallowed and the window is still deleted.
        try {
            w_->Close();
        } catch (...) {
        }
        delete w_;
    }
    // The range is kept at 1 or more, since the callers divide: 7 forms counted in tens give 7 /
    // 10 = 0, which becomes 1.
    void start(const QString &msg, int max) { w_->Start(msg, 0, std::max(max, 1)); }
    void message(const QString &m) { w_->SetMessage(m); }
    void step() { w_->StepIt(); }
    // A stop request counts only when the operation was started as stoppable;
    // TransferFromAlternateVersion is the one that asks for it.
    bool stopped() { return w_->CanStop && w_->StopRequested; }

private:
    TfRun *w_;
};

// Qt keeps override cursors on a stack, so scopes may nest, as when SaveAll calls RefreshItems.
// The destructor takes off one level on every way out, exceptions included.
class TCursorScope
{
public:
    TCursorScope() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorScope() { QGuiApplication::restoreOverrideCursor(); }
};

// Paints the legend entries of the menu in their colours.
class TLegendWidget : public QWidget
{
public:
    TLegendWidget(const QString &text, const TLegendItem &look, QWidget *parent)
        : QWidget(parent), text_(text), look_(look)
    {
        QFont f(QStringLiteral("Arial"));
        f.setStrikeOut(look.StrikeOut);
        setFont(f);
        // The text is drawn 4 pixels from the left and 2 from the top, so the extra 16 and 6 leave
        // 12 pixels to its right and 4 below it.
        setMinimumSize(QFontMetrics(f).horizontalAdvance(text) + 16, QFontMetrics(f).height() + 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette pal = palette();
        // An invalid colour in a legend item means that it sets none, and the palette's own colour
        // is used. paintCell reads the looks by the same rule.
        p.fillRect(rect(), look_.BrushColor.isValid() ? look_.BrushColor : pal.color(QPalette::Base));
        p.setPen(look_.FontColor.isValid() ? look_.FontColor : pal.color(QPalette::Text));
        p.setFont(font());
        p.drawText(rect().adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text_);
    }

private:
    QString text_;
    TLegendItem look_;
};

// Counts the node itself with everything below it: a leaf gives 1, a parent with two leaves gives
// 3. The status bar needs this because forms are nested in the tree view.
int countNodes(QTreeWidgetItem *node)
{
    int n = 1;
    for (int i = 0; i < node->childCount(); ++i)
        n += countNodes(node->child(i));
    return n;
}

// Searches depth first and returns the first node holding the form, or null. SelectForm relies on
// the null to tell a form that is not listed.
QTreeWidgetItem *findNode(QTreeWidgetItem *node, TLangFormStore *form)
{
    if (formOfNode(node) == form)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *n = findNode(node->child(i), form))
            return n;
    return nullptr;
}

// Appends the node and then its descendants to out without clearing it, so one list can gather
// several top-level nodes.
void collectNodes(QTreeWidgetItem *node, QList<QTreeWidgetItem *> &out)
{
    out << node;
    for (int i = 0; i < node->childCount(); ++i)
        collectNodes(node->child(i), out);
}

// Takes its own copy, so the caller's text stays as it is. Every ampersand goes, the doubled ones
// too: "&Open" becomes "Open".
QString stripAmp(QString s) { return s.remove(QLatin1Char('&')); }

} // namespace langstoreedit_cpp

// ------------------------------------------------------------ legend look

TLegendItem LangLegendLook(TLangCellState state)
{
    // An invalid QColor leaves that colour to the caller's palette. The unused state is the one
    // that asks for struck-out text.
    switch (state) {
    case lcsTranslated:
        return TLegendItem(QColor(), QColor());
    case lcsUntranslated:
        return TLegendItem(QColor(0xFF, 0xC6, 0xFF), QColor());
    case lcsUnused:
        return TLegendItem(QColor(0, 0, 0), true, QColor(0xFF, 0xFF, 0xFF));
    case lcsDictionary:
        return TLegendItem(QColor(0xAE, 0xFF, 0xAE), QColor());
    case lcsInherited:
        return TLegendItem(QColor(0x80, 0x80, 0x80), QColor(0xFF, 0xFF, 0xFF));
    case lcsExcluded:
        return TLegendItem(QColor(0x80, 0x40, 0x00), QColor(0xFF, 0xFF, 0xFF));
    }
    // Reached by values outside the six states, such as the 0 that CellState gives for a cell
    // without a state.
    return TLegendItem(QColor(), QColor());
}

// ------------------------------------------------------------ the window

TLangStoreEditForm::TLangStoreEditForm(QWidget *parent) : TSuperOrvLightForm(parent)
{
    setObjectName(QStringLiteral("LangStoreEditForm"));
    setWindowTitle(QStringLiteral("Language store editor"));
    resize(1000, 640);
    LC = new TLC(this);
    LC->SetName(QStringLiteral("LC"));
    LC->SetConsts(langstoreedit_cpp::editorConsts());
    lcLegend = new TLC(this);
    lcLegend->SetName(QStringLiteral("lcLegend"));
    lcLegend->SetConsts(langstoreedit_cpp::legendConsts());

    // The actions must exist before the menus, the tool bars, the grid and the search bar, which
    // all take them by pointer. The connections made inside reach widgets built further down, so
    // none of those signals may fire before the constructor is done.
    buildActions();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    root->setMenuBar(menuBar);
    buildMenus(menuBar);

    buildToolBar(root);
    buildSplitter(root);
    buildStatusBar(root);
    // Connected last, when both the tree and the grid that follows its selection exist.
    connectFormTree();

    // The two questions to the user are function members, so they can be replaced or emptied; the
    // callers test them before use. An empty folder means that the user cancelled.
    AskFolder = [this](const QString &start) {
        return QFileDialog::getExistingDirectory(this, Text(30), start);
    };
    // The value is changed only on OK. After Cancel the caller's text is as it was and the result
    // is false.
    AskText = [this](const QString &prompt, QString &value) {
        bool ok = false;
        const QString v = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = v;
        return ok;
    };
}

// The tool bar above the form list and the pages.
void TLangStoreEditForm::buildToolBar(QVBoxLayout *root)
{
    auto *tb = new QToolBar(this);
    tb->setObjectName(QStringLiteral("ToolBar"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tb->addAction(acAddLanguage);
    tb->addAction(acSaveAll);
    tb->addSeparator();
    tb->addAction(FilterFormListAction);
    tb->addAction(TreeFormListAction);
    tb->addAction(acUpdateFilter);
    tb->addSeparator();
    tb->addAction(acViewFormHelpInfo);
    FilterByCurrentFormCheckBox = new QCheckBox(acFilterByCurrentForm->text(), tb);
    FilterByCurrentFormCheckBox->setObjectName(QStringLiteral("FilterByCurrentFormCheckBox"));
    tb->addWidget(FilterByCurrentFormCheckBox);
    // The signal clicked comes from the user alone, so the setChecked call in the action's handler
    // does not trigger the action again. The box and the action are then brought in line with
    // filterByCurrentForm_.
    connect(FilterByCurrentFormCheckBox, &QCheckBox::clicked, this, [this] { acFilterByCurrentForm->trigger(); });
    ToolBar = tb;
    root->addWidget(tb);
}

// The form list beside the pages.
void TLangStoreEditForm::buildSplitter(QVBoxLayout *root)
{
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    root->addWidget(Splitter, 1);

    // The order of the two calls sets the splitter's indexes: the form list becomes 0 and the
    // pages 1. The stretch factor, RestoreSettings and StoreSettings rely on this.
    buildFormTreePanel();
    buildPages();
}

// The form list with its name filter.
void TLangStoreEditForm::buildFormTreePanel()
{
    FormTreePanel = new QWidget(Splitter);
    FormTreePanel->setObjectName(QStringLiteral("FormTreePanel"));
    auto *tl = new QVBoxLayout(FormTreePanel);
    tl->setContentsMargins(2, 2, 2, 2);
    auto *fl = new QHBoxLayout;
    FormNameFilterLabel = new QLabel(QStringLiteral("Name contains:"), FormTreePanel);
    FormNameFilterLabel->setObjectName(QStringLiteral("FormNameFilterLabel"));
    FormNameFilterEdit = new QLineEdit(FormTreePanel);
    FormNameFilterEdit->setObjectName(QStringLiteral("FormNameFilterEdit"));
    fl->addWidget(FormNameFilterLabel);
    fl->addWidget(FormNameFilterEdit, 1);
    tl->addLayout(fl);
    FormTree = new QTreeWidget(FormTreePanel);
    FormTree->setObjectName(QStringLiteral("FormTree"));
    FormTree->setHeaderHidden(true);
    FormTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter catch Ctrl+C on the tree and copy the form's caption.
    FormTree->installEventFilter(this);
    tl->addWidget(FormTree, 1);
}

// The pages "Translate", "Preview" and the form's help.
void TLangStoreEditForm::buildPages()
{
    Pages = new QTabWidget(Splitter);
    Pages->setObjectName(QStringLiteral("Pages"));
    tsTranslate = new QWidget;
    tsTranslate->setObjectName(QStringLiteral("tsTranslate"));
    tsPreview = new QWidget;
    tsPreview->setObjectName(QStringLiteral("tsPreview"));
    tsFormHelp = new QWidget;
    tsFormHelp->setObjectName(QStringLiteral("tsFormHelp"));
    Pages->addTab(tsTranslate, QStringLiteral("Translate"));
    Pages->addTab(tsPreview, QStringLiteral("Preview"));
    Pages->addTab(tsFormHelp, QStringLiteral("Справка о форме"));
    // Index 1 is the pages, so they take the extra width when the window grows and the form list
    // keeps its own. The starting sizes, 260 and 740, add up to the 1000 pixels the constructor
    // gives the window.
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({260, 740});
    // The previews are built when their page is looked at.
    connect(Pages, &QTabWidget::currentChanged, this, [this] {
        // Until the settings are read there is nothing to preview, and Loaded already switches
        // pages before that.
        if (initialized_)
            rebuildPreviews();
    });

    buildTranslatePage();
    buildPreviewPage();
    buildFormHelpPage();
}

// The page "Translate": the grid's tool bar, the path panel, the grid and
// the search bar.
void TLangStoreEditForm::buildTranslatePage()
{
    auto *gl = new QVBoxLayout(tsTranslate);
    gl->setContentsMargins(2, 2, 2, 2);
    gl->setSpacing(2);
    // The build order is the order on the page from top to bottom; the grid alone has a stretch
    // factor, so it takes the free height.
    buildGridToolBar(gl);
    buildPathPanel(gl);
    buildGrid(gl);
    buildSearchPanel(gl);
}

// The grid's tool bar: what the grid shows, the transfer from another version.
void TLangStoreEditForm::buildGridToolBar(QVBoxLayout *gl)
{
    auto *gtb = new QToolBar(tsTranslate);
    gtb->setObjectName(QStringLiteral("GridToolBar"));
    ShowInheritedCheckBox = new QCheckBox(QStringLiteral("Show inherited items"), gtb);
    ShowInheritedCheckBox->setObjectName(QStringLiteral("ShowInheritedCheckBox"));
    ShowTranslatedCheckBox = new QCheckBox(QStringLiteral("Show translated"), gtb);
    ShowTranslatedCheckBox->setObjectName(QStringLiteral("ShowTranslatedCheckBox"));
    ShowEmptiesCheckBox = new QCheckBox(QStringLiteral("Неиспользуемые"), gtb);
    ShowEmptiesCheckBox->setObjectName(QStringLiteral("ShowEmptiesCheckBox"));
    chkShowExcluded = new QCheckBox(QStringLiteral("Исключенные из редактора"), gtb);
    chkShowExcluded->setObjectName(QStringLiteral("chkShowExcluded"));
    for (QCheckBox *c : {ShowInheritedCheckBox, ShowTranslatedCheckBox, ShowEmptiesCheckBox, chkShowExcluded}) {
        gtb->addWidget(c);
        // Uses clicked rather than toggled, so the defaults set below and the values set by
        // RestoreSettings do not start a rebuild for each box.
        connect(c, &QCheckBox::clicked, this, [this] { filterChanged(); });
    }
    ShowTranslatedCheckBox->setChecked(true);
    ShowEmptiesCheckBox->setChecked(true);
    gtb->addSeparator();
    gtb->addAction(acTransferTranslationFromAlternateVersion);
    gl->addWidget(gtb);
}

// The path panel: the link to the parent form.
void TLangStoreEditForm::buildPathPanel(QVBoxLayout *gl)
{
    auto *path = new QWidget(tsTranslate);
    path->setObjectName(QStringLiteral("PathPanel"));
    auto *pl = new QHBoxLayout(path);
    pl->setContentsMargins(4, 0, 4, 0);
    auto *inh = new QLabel(QStringLiteral("Inherits from:"), path);
    inh->setObjectName(QStringLiteral("InheritsFromLabel"));
    ParentFormLabel = new QToolButton(path);
    ParentFormLabel->setObjectName(QStringLiteral("ParentFormLabel"));
    ParentFormLabel->setText(QStringLiteral("..."));
    ParentFormLabel->setToolTip(QStringLiteral("Go to parent form"));
    ParentFormLabel->setAutoRaise(true);
    // Only the enabled button looks like a link; updateParentLink enables it when there is a
    // parent form to go to.
    ParentFormLabel->setStyleSheet(QStringLiteral("QToolButton:enabled { color: blue; text-decoration: underline; }"));
    connect(ParentFormLabel, &QToolButton::clicked, this, [this] { parentLinkClicked(); });
    pl->addWidget(inh);
    pl->addWidget(ParentFormLabel);
    pl->addStretch(1);
    gl->addWidget(path);
}

// The grid of items and their texts per language.
void TLangStoreEditForm::buildGrid(QVBoxLayout *gl)
{
    Grid = new QTableWidget(tsTranslate);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->verticalHeader()->setVisible(false);
    Grid->verticalHeader()->setDefaultSectionSize(20);
    Grid->horizontalHeader()->setHighlightSections(false);
    // One connected block at most can be selected, which is why copying and pasting work with the
    // first range.
    Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // The context menu is made from the actions added to the grid at the end of this method, in
    // that order.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid->setWordWrap(false);
    // Ctrl+C, Ctrl+V, Ctrl+X and the right click are handled in eventFilter. Without it these keys
    // would fall to the grid, where a key press may also open a cell editor.
    Grid->installEventFilter(this);
    Grid->setFont(QFont(QStringLiteral("Arial")));
    gl->addWidget(Grid, 1);
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int r, int c) { gridCellChanged(r, c); });
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        // The signal itemChanged also comes when the code fills or colours cells. filling_ marks
        // those changes, so only an edit by the user goes to the store. The row gets 1 added
        // because setValueAt counts from 1.
        if (!filling_ && it)
            setValueAt(it->row() + 1, it->column(), it->text());
    });
    for (QAction *a : {MarkAsIsAction, ResetToDefaultAction, RestoreSavedValueAction, acIncludeOrExcludeFromEdit,
                       acGridCutValueToClipboard, acGridCopyValueToClipboard, acGridPasteValueFromClipboard})
        Grid->addAction(a);
}

// The search bar under the grid, hidden until asked for.
void TLangStoreEditForm::buildSearchPanel(QVBoxLayout *gl)
{
    SearchPanel = new QWidget(tsTranslate);
    SearchPanel->setObjectName(QStringLiteral("SearchPanel"));
    auto *sl = new QHBoxLayout(SearchPanel);
    sl->setContentsMargins(2, 2, 2, 2);
    edSearchString = new QLineEdit(SearchPanel);
    edSearchString->setObjectName(QStringLiteral("edSearchString"));
    sl->addWidget(edSearchString, 1);
    for (QAction *a : {acSearchNextString, acSearchPrevString, acSearchHighLightAllString,
                       acSearchStringIgnoreAmpersand, acSearchStringCaseSensitive, acHideSearchStringPanel}) {
        auto *b = new QToolButton(SearchPanel);
        b->setDefaultAction(a);
        sl->addWidget(b);
    }
    connect(edSearchString, &QLineEdit::textChanged, this, [this] {
        // The search text alters the painting only while all matches are highlighted; otherwise
        // typing leaves the grid alone until a search is started.
        if (highlightAll_)
            repaintGrid();
    });
    connect(edSearchString, &QLineEdit::returnPressed, this, [this] { SearchNext(true); });
    SearchPanel->setVisible(false);
    gl->addWidget(SearchPanel);
}

// The page "Preview": one page per language.
void TLangStoreEditForm::buildPreviewPage()
{
    auto *prl = new QVBoxLayout(tsPreview);
    prl->setContentsMargins(2, 2, 2, 2);
    // Starts without pages. RebuildColumns adds one scroll area per language, at the same index as
    // the language in the store.
    PreviewPages = new QTabWidget(tsPreview);
    PreviewPages->setObjectName(QStringLiteral("PreviewPages"));
    PreviewPages->setDocumentMode(true);
    prl->addWidget(PreviewPages);
}

// The page of the form's help.
void TLangStoreEditForm::buildFormHelpPage()
{
    auto *hl = new QVBoxLayout(tsFormHelp);
    auto *grp = new QGroupBox(QStringLiteral(" Контекстная справка "), tsFormHelp);
    grp->setObjectName(QStringLiteral("gbHelpContext"));
    auto *gbl = new QHBoxLayout(grp);
    lblFormHelpContextID = new QLabel(QStringLiteral("Идентификатор темы:"), grp);
    lblFormHelpContextID->setObjectName(QStringLiteral("lblFormHelpContextID"));
    edFormHelpContextID = new QLineEdit(grp);
    edFormHelpContextID->setObjectName(QStringLiteral("edFormHelpContextID"));
    edFormHelpContextID->installEventFilter(this);
    gbl->addWidget(lblFormHelpContextID);
    gbl->addWidget(edFormHelpContextID, 1);
    hl->addWidget(grp);
    hl->addStretch(1);
    // The signal textEdited is not sent for setText, so showing another form's number does not
    // write it back as an edit.
    connect(edFormHelpContextID, &QLineEdit::textEdited, this, [this](const QString &t) { SetHelpContextText(t); });
}

// The status bar.
void TLangStoreEditForm::buildStatusBar(QVBoxLayout *root)
{
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel2 = new QLabel(StatusBar);
    StatusBar->addWidget(StatusPanel1);
    StatusBar->addWidget(StatusPanel2, 1);
    root->addWidget(StatusBar);
}

// The form list follows the selection, offers its menu and filters by name.
void TLangStoreEditForm::connectFormTree()
{
    connect(FormTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *, QTreeWidgetItem *prev) {
        // While RebuildFormList clears and moves nodes the current item changes many times.
        // Following those changes would refresh the grid from a half-built list.
        if (treeSignalsBlocked_)
            return;
        // Kept before the refresh, because RefreshItems compares it with the new selection to
        // choose between staying at the current item and moving to the chosen form.
        if (prev)
            previousForm_ = langstoreedit_cpp::formOfNode(prev);
        treeSelectionChanged();
    });
    connect(FormTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu m(this);
        // The submenu is the one from the Edit menu. QMenu does not take ownership of an added
        // menu, so it outlives this local menu, and it is filled here because the Edit menu may
        // not have been opened yet.
        fillMoveToMenu();
        m.addMenu(MoveToMenu);
        m.addAction(acFormTreeCopyToClipboard);
        m.exec(FormTree->viewport()->mapToGlobal(pos));
    });
    connect(FormNameFilterEdit, &QLineEdit::textChanged, this, [this] {
        // Typing a name switches from the tree to the filtered list. setChecked does not send
        // triggered, so the list is rebuilt once, by the call below.
        if (!FilterFormListAction->isChecked())
            FilterFormListAction->setChecked(true);
        RebuildFormList();
    });
}

// Clears the shared pointer if it still points here, so that the next ShowForLanguage makes a new
// window. The legend looks were made with new in buildLegend and are not QObjects, so they are
// deleted by hand.
TLangStoreEditForm::~TLangStoreEditForm()
{
    if (langstoreedit_cpp::instanceVar() == this)
        langstoreedit_cpp::instanceVar() = nullptr;
    qDeleteAll(legend_);
}

void TLangStoreEditForm::buildActions()
{
    // Creates one action and stores it in the member passed by reference. Adding it to the window
    // itself lets its shortcut work even when it stands in no visible bar.
    auto make = [this](QAction *&a, const char *name, const QString &text, const QKeySequence &key = {},
                       bool checkable = false) {
        a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        a->setCheckable(checkable);
        addAction(a);
    };
    make(acAddLanguage, "acAddLanguage", QStringLiteral("Add language..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    make(acSaveAll, "acSaveAll", QStringLiteral("Save all"), QKeySequence(Qt::CTRL | Qt::Key_S));
    make(acExportAll, "acExportAll", QStringLiteral("Export all..."));
    make(acExportWithHelpContext, "acExportWithHelpContext", QStringLiteral("Export with Help context"), {}, true);
    make(acImportFromFile, "acImportFromFile", QStringLiteral("Импортировать из файла..."));
    make(acExportFormList, "acExportFormList", QStringLiteral("Export form list..."));
    make(acClose, "acClose", QStringLiteral("Close"));
    make(FilterFormListAction, "FilterFormListAction", QStringLiteral("Filter forms"), {}, true);
    make(TreeFormListAction, "TreeFormListAction", QStringLiteral("Tree forms"), {}, true);
    // An action group is exclusive by default, so checking one view unchecks the other.
    // RebuildFormList counts on one of the two being checked.
    auto *group = new QActionGroup(this);
    group->addAction(FilterFormListAction);
    group->addAction(TreeFormListAction);
    FilterFormListAction->setChecked(true);
    make(acFilterByCurrentForm, "acFilterByCurrentForm", QStringLiteral("Фильтровать по текущей форме"), {}, true);
    make(acViewFormHelpInfo, "acViewFormHelpInfo", QStringLiteral("Показывать информацию для справки о форме"), {},
         true);
    make(acShowStatusBar, "acShowStatusBar", QStringLiteral("Показывать строку состояния"), {}, true);
    make(acIsAutoUpdateFilter, "acIsAutoUpdateFilter", QStringLiteral("Автоматически обновлять списки форм и строк"),
         {}, true);
    make(acUpdateFilter, "acUpdateFilter", QStringLiteral("Обновить"), QKeySequence(Qt::Key_F5));
    make(acTransferTranslationFromAlternateVersion, "acTransferTranslationFromAlternateVersion",
         QStringLiteral("Перенести перевод из..."), QKeySequence(Qt::CTRL | Qt::Key_T));
    make(MarkAsIsAction, "MarkAsIsAction", QStringLiteral("Mark translated as is"), QKeySequence(Qt::ALT | Qt::Key_A));
    make(ResetToDefaultAction, "ResetToDefaultAction", QStringLiteral("Reset to default value"),
         QKeySequence(Qt::CTRL | Qt::Key_Delete));
    make(RestoreSavedValueAction, "RestoreSavedValueAction", QStringLiteral("Restore saved value"),
         QKeySequence(Qt::ALT | Qt::Key_Z));
    make(acIncludeOrExcludeFromEdit, "acIncludeOrExcludeFromEdit",
         QStringLiteral("Добавить/удалить строку из файла исключений"), QKeySequence(Qt::ALT | Qt::Key_R));
    // The three clipboard actions name their keys in the caption but have no shortcut of their
    // own. The keys are handled in eventFilter, which leaves them to the cell editor while one is
    // open.
    make(acGridCutValueToClipboard, "acGridCutValueToClipboard", QStringLiteral("Вырезать [Ctrl + X]"));
    make(acGridCopyValueToClipboard, "acGridCopyValueToClipboard", QStringLiteral("Копировать [Ctrl + C]"));
    make(acGridPasteValueFromClipboard, "acGridPasteValueFromClipboard", QStringLiteral("Вставить [Ctrl + V]"));
    make(acFormTreeCopyToClipboard, "acFormTreeCopyToClipboard", QStringLiteral("Копировать [Ctrl + C]"));
    make(acShowSearchStringPanel, "acShowSearchStringPanel", QStringLiteral("Отобразить поиск строки..."),
         QKeySequence(Qt::CTRL | Qt::Key_F));
    make(acHideSearchStringPanel, "acHideSearchStringPanel", QStringLiteral("Скрыть поиск строки"),
         QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F));
    make(acSearchNextString, "acSearchNextString", QStringLiteral("Следующую"));
    make(acSearchPrevString, "acSearchPrevString", QStringLiteral("Предыдущую"));
    make(acSearchHighLightAllString, "acSearchHighLightAllString", QStringLiteral("Подсветить все"), {}, true);
    make(acSearchStringIgnoreAmpersand, "acSearchStringIgnoreAmpersand", QStringLiteral("Игнорировать &&"), {}, true);
    make(acSearchStringCaseSensitive, "acSearchStringCaseSensitive", QStringLiteral("Учитывать регистр"), {}, true);
    // The starting states are set before any signal is connected. The handlers use StatusBar,
    // Pages and Grid, which do not exist yet at this point.
    acSearchStringIgnoreAmpersand->setChecked(true);
    acShowStatusBar->setChecked(true);
    acIsAutoUpdateFilter->setChecked(true);
    acFilterByCurrentForm->setChecked(true);

    connect(acAddLanguage, &QAction::triggered, this, [this] { addLanguageAction(); });
    connect(acSaveAll, &QAction::triggered, this, [this] { SaveAll(); });
    connect(acExportAll, &QAction::triggered, this, [this] { exportAllAction(); });
    connect(acImportFromFile, &QAction::triggered, this, [this] { importAction(); });
    connect(acExportFormList, &QAction::triggered, this, [this] { exportFormListAction(); });
    connect(acClose, &QAction::triggered, this, [this] { close(); });
    // Uses triggered, so setChecked calls from the code do not rebuild the list. Both view
    // handlers also show through the label whether the name filter has an effect: the tree lists
    // every form.
    connect(FilterFormListAction, &QAction::triggered, this, [this] {
        FormNameFilterLabel->setEnabled(true);
        RebuildFormList();
    });
    connect(TreeFormListAction, &QAction::triggered, this, [this] {
        FormNameFilterLabel->setEnabled(false);
        RebuildFormList();
    });
    connect(acFilterByCurrentForm, &QAction::triggered, this, [this] {
        // The widths must be read before the flag flips, because the form column is there only
        // while the grid is not limited to one form, and the column numbers follow from that.
        takeColumnWidths();
        // The flag, not the action's check mark, is what gets flipped, and both controls are then
        // set from it. RestoreSettings uses this: it sets the flag to the opposite and triggers
        // the action.
        filterByCurrentForm_ = !filterByCurrentForm_;
        acFilterByCurrentForm->setChecked(filterByCurrentForm_);
        FilterByCurrentFormCheckBox->setChecked(filterByCurrentForm_);
        RebuildColumns();
    });
    // Uses toggled, so the page also appears or hides when RestoreSettings sets the check mark
    // without a click.
    connect(acViewFormHelpInfo, &QAction::toggled, this,
            [this](bool on) { Pages->setTabVisible(Pages->indexOf(tsFormHelp), on); });
    connect(acShowStatusBar, &QAction::toggled, this, [this](bool on) { StatusBar->setVisible(on); });
    connect(acUpdateFilter, &QAction::triggered, this, [this] { RebuildFormList(); });
    connect(acTransferTranslationFromAlternateVersion, &QAction::triggered, this,
            [this] { TransferFromAlternateVersion(); });
    connect(MarkAsIsAction, &QAction::triggered, this, [this] { MarkAsIs(); });
    connect(ResetToDefaultAction, &QAction::triggered, this, [this] { ResetToDefault(); });
    connect(RestoreSavedValueAction, &QAction::triggered, this, [this] { RestoreSavedValue(); });
    connect(acIncludeOrExcludeFromEdit, &QAction::triggered, this, [this] { ToggleExcluded(); });
    connect(acGridCutValueToClipboard, &QAction::triggered, this, [this] { CutToClipboard(); });
    connect(acGridCopyValueToClipboard, &QAction::triggered, this, [this] { CopyToClipboard(); });
    connect(acGridPasteValueFromClipboard, &QAction::triggered, this, [this] { PasteFromClipboard(); });
    connect(acFormTreeCopyToClipboard, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *n = FormTree->currentItem())
            QGuiApplication::clipboard()->setText(n->text(0));
    });
    connect(acShowSearchStringPanel, &QAction::triggered, this, [this] {
        SearchPanel->setVisible(true);
        edSearchString->setFocus();
    });
    connect(acHideSearchStringPanel, &QAction::triggered, this, [this] { SearchPanel->setVisible(false); });
    connect(acSearchNextString, &QAction::triggered, this, [this] { SearchNext(true); });
    connect(acSearchPrevString, &QAction::triggered, this, [this] { SearchNext(false); });
    connect(acSearchHighLightAllString, &QAction::toggled, this, [this](bool on) {
        // Turning the switch off needs the repaint as well, to bring back the state colours under
        // the yellow cells.
        highlightAll_ = on;
        repaintGrid();
    });
    connect(acSearchStringIgnoreAmpersand, &QAction::toggled, this, [this] {
        if (highlightAll_)
            repaintGrid();
    });
    connect(acSearchStringCaseSensitive, &QAction::toggled, this, [this] {
        if (highlightAll_)
            repaintGrid();
    });
}

// Puts the actions into the menus. MoveToMenu and LegendMenu stay empty here: the first is filled
// each time it is about to be shown, the second by buildLegend.
void TLangStoreEditForm::buildMenus(QWidget *menuHost)
{
    // The cast is unchecked; the constructor, its caller, passes a QMenuBar.
    auto *bar = static_cast<QMenuBar *>(menuHost);
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addActions({acAddLanguage, acSaveAll});
    file->addSeparator();
    file->addActions({acExportAll, acExportWithHelpContext, acImportFromFile, acExportFormList});
    file->addSeparator();
    file->addAction(acClose);
    QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->addActions({MarkAsIsAction, ResetToDefaultAction, RestoreSavedValueAction});
    MoveToMenu = edit->addMenu(QStringLiteral("Move form to"));
    MoveToMenu->setObjectName(QStringLiteral("MoveToMenu"));
    edit->addSeparator();
    edit->addActions({acShowSearchStringPanel, acHideSearchStringPanel});
    // The module names can change while the window is open, so the submenu is made anew whenever
    // the Edit menu opens.
    connect(edit, &QMenu::aboutToShow, this, [this] { fillMoveToMenu(); });
    QMenu *view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->addActions({FilterFormListAction, TreeFormListAction});
    view->addSeparator();
    view->addActions({acFilterByCurrentForm, acViewFormHelpInfo, acShowStatusBar, acIsAutoUpdateFilter});
    view->addSeparator();
    view->addAction(acUpdateFilter);
    QMenu *help = bar->addMenu(QStringLiteral("Справка"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    LegendMenu = help->addMenu(QStringLiteral("Легенда"));
    LegendMenu->setObjectName(QStringLiteral("LegendMenu"));
}

void TLangStoreEditForm::buildLegend()
{
    // Loaded may run into this again without doubling the menu entries: a filled list means the
    // legend is already there.
    if (!legend_.isEmpty())
        return;
    // The loop number is both the legend text and the cell state, 1 to 6. The widget keeps a copy
    // of the look, while legend_ owns the one made here.
    for (int i = 1; i <= 6; ++i) {
        auto *look = new TLegendItem(LangLegendLook(TLangCellState(i)));
        legend_ << look;
        auto *wa = new QWidgetAction(LegendMenu);
        wa->setDefaultWidget(new langstoreedit_cpp::TLegendWidget(lcLegend->GetConst(i), *look, LegendMenu));
        LegendMenu->addAction(wa);
    }
}

// Finishes what needs the language texts: the title with the version and the legend. The page of
// the form's help is shown or hidden by its action.
void TLangStoreEditForm::Loaded()
{
    TSuperOrvLightForm::Loaded();
    quint32 major = 0, minor = 0, release = 0, build = 0;
    GetCompiledVersion(major, minor, release, build);
    // The minor number is padded to two digits, so 3 and 7 give "3.07". The release and build
    // numbers are read but are not part of the title.
    const QString version = QString::number(major) + QLatin1Char('.') + QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
    setWindowTitle(LC->FormatConst(21, version).trimmed());
    buildLegend();
    Pages->setCurrentWidget(tsTranslate);
    Pages->setTabVisible(Pages->indexOf(tsFormHelp), acViewFormHelpInfo->isChecked());
}

QString TLangStoreEditForm::Text(int Number) const { return LC->GetConst(Number); }
QString TLangStoreEditForm::Text(const QString &Name) const { return LC->GetConstByName(Name); }

TLangStoreEditForm *TLangStoreEditForm::Instance() { return langstoreedit_cpp::instanceVar(); }

void TLangStoreEditForm::FreeInstance()
{
    TLangStoreEditForm *f = langstoreedit_cpp::instanceVar();
    // The shared pointer is cleared before the window goes, so nothing can fetch the window
    // through Instance() while it is being deleted.
    langstoreedit_cpp::instanceVar() = nullptr;
    if (f) {
        // Keeps a hide on the way out from writing the settings.
        f->KeepSettings = false;
        delete f;
    }
}

// Opens the one editor window, making it at the first call, and selects the form the user was
// looking at if the store knows its class.
TLangStoreEditForm *TLangStoreEditForm::ShowForLanguage(const QString &LangCode)
{
    // Read before the editor is created and shown, since after that the active window may be the
    // editor itself.
    QWidget *active = QApplication::activeWindow();
    TOrvClass activeClass = active ? ClassTypeOf(active) : nullptr;
    // A reference to the shared pointer, so the assignment below is what makes the new window the
    // single instance.
    TLangStoreEditForm *&f = langstoreedit_cpp::instanceVar();
    if (!f) {
        RegisterFormClass<TLangStoreEditForm>();
        f = CreateForm<TLangStoreEditForm>();
    }
    if (!LangCode.isEmpty() && LangCode.compare(QStringLiteral("???"), Qt::CaseInsensitive) != 0)
        f->AddLanguage(LangCode);
    // Showing comes before selecting: the show event runs RestoreSettings, which fills the form
    // list that SelectForm searches.
    f->show();
    f->raise();
    // When the editor is already the active window the selection stays where the user left it.
    if (activeClass && activeClass != ClassInfo())
        if (TLangFormStore *form = GetLangStore()->Forms()->Find(activeClass->Name()))
            f->SelectForm(form);
    return f;
}

// Adds the language if it is missing and makes its column. Before the first show the grid has no
// widths worth keeping, and RefreshItems inside RebuildColumns returns at once, so the call is
// also possible on a window that is not shown yet.
void TLangStoreEditForm::AddLanguage(const QString &LangCode)
{
    GetLangStore()->Languages()->FindOrAdd(LangCode);
    if (initialized_)
        takeColumnWidths();
    RebuildColumns();
}

QString TLangStoreEditForm::SettingsFileName() const { return LangEditorSettingsFileName(); }

// The settings are read on each show by the program. Spontaneous events come from the window
// system, for example after minimising; reading then would undo changes the user has made since
// and rebuild the lists.
void TLangStoreEditForm::showEvent(QShowEvent *event)
{
    if (KeepSettings && !event->spontaneous())
        RestoreSettings();
    TSuperOrvLightForm::showEvent(event);
}

void TLangStoreEditForm::hideEvent(QHideEvent *event)
{
    if (KeepSettings && !event->spontaneous()) {
        // An exception must not leave a Qt event handler, so a failed write of the settings is
        // reported and the window hides all the same.
        try {
            StoreSettings();
        } catch (const std::exception &e) {
            TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        }
    }
    TSuperOrvLightForm::hideEvent(event);
}

// CloseQuery may save first; it gives false for Cancel or a dismissed question, and the window
// then stays open.
void TLangStoreEditForm::closeEvent(QCloseEvent *event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TLangStoreEditForm::RestoreSettings()
{
    // Must be off while the settings are applied. The action triggered further down calls
    // takeColumnWidths and RebuildColumns, and with the flag on, the old grid widths would
    // overwrite the ones just read and the grid would be filled too early.
    initialized_ = false;
    const QString sect = ClassName();
    {
        TIniFileFake ini(SettingsFileName(), false);
        // The place and size are kept only for a window of its own; with a parent widget they are
        // left to the parent.
        if (!parentWidget()) {
            QRect g = geometry();
            g.moveLeft(ini.ReadInteger(sect, QStringLiteral("Left"), g.left()));
            g.moveTop(ini.ReadInteger(sect, QStringLiteral("Top"), g.top()));
            g.setWidth(ini.ReadInteger(sect, QStringLiteral("Width"), g.width()));
            g.setHeight(ini.ReadInteger(sect, QStringLiteral("Height"), g.height()));
            setGeometry(g);
            if (ini.ReadBool(sect, QStringLiteral("Maximized"), false))
                setWindowState(windowState() | Qt::WindowMaximized);
            else
                setWindowState(windowState() & ~Qt::WindowMaximized);
        }
        QList<int> sizes = Splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        const int w = ini.ReadInteger(sect, QStringLiteral("FormTreePanel_Width"), sizes.value(0));
        // The total width is kept: with 1000 pixels and a saved panel of 300 the pages get 700.
        // They get at least 100 even if the saved panel is wider than the whole.
        Splitter->setSizes({w, std::max(total - w, 100)});
        acViewFormHelpInfo->setChecked(ini.ReadBool(sect, QStringLiteral("acViewFormHelpInfo_Checked"), false));
        acExportWithHelpContext->setChecked(
            ini.ReadBool(sect, QStringLiteral("acExportWithHelpContext_Checked"), false));
        acShowStatusBar->setChecked(ini.ReadBool(sect, QStringLiteral("acShowStatusBar_Checked"), true));
        ShowInheritedCheckBox->setChecked(ini.ReadBool(sect, QStringLiteral("ShowInheritedCheckBox_Checked"), false));
        ShowTranslatedCheckBox->setChecked(ini.ReadBool(sect, QStringLiteral("ShowTranslatedCheckBox_Checked"), true));
        ShowEmptiesCheckBox->setChecked(ini.ReadBool(sect, QStringLiteral("ShowEmptiesCheckBox_Checked"), true));
        chkShowExcluded->setChecked(ini.ReadBool(sect, QStringLiteral("chkShowExcluded_Checked"), false));
        acIsAutoUpdateFilter->setChecked(ini.ReadBool(sect, QStringLiteral("acIsAutoUpdateFilter_Checked"), true));
        const bool byForm = ini.ReadBool(sect, QStringLiteral("acFilterByCurrentForm_Checked"), true);
        AlternateFolder =
            ini.ReadString(sect, QStringLiteral("AlternateVersionDirPath"), ExtractFilePath(LangProgramFileName()));
        // The folder from the settings is only the starting point of the question. The user has to
        // confirm it once after each showing before a transfer reads from it.
        AlternateFolderConfirmed = false;
        ColumnWidths.FormName = ini.ReadInteger(sect, QStringLiteral("Grid.ColWidth.FormName"), ColumnWidths.FormName);
        ColumnWidths.ItemName = ini.ReadInteger(sect, QStringLiteral("Grid.ColWidth.ItemName"), ColumnWidths.ItemName);
        ColumnWidths.DefValue = ini.ReadInteger(sect, QStringLiteral("Grid.ColWidth.DefValue"), ColumnWidths.DefValue);
        ColumnWidths.FirstLangValue =
            ini.ReadInteger(sect, QStringLiteral("Grid.ColWidth.FirstLangValue"), ColumnWidths.FirstLangValue);
        // The switch is set to the opposite and flipped back by its action,
        // which rebuilds the columns.
        filterByCurrentForm_ = !byForm;
        // For a saved value of true the flag is now false and the handler turns it to true. The
        // column widths have to be read before this line, because the handler applies them.
        acFilterByCurrentForm->trigger();
    }
    // The toggled signals come only when a check mark really changes, so the visible state is also
    // set directly here.
    Pages->setTabVisible(Pages->indexOf(tsFormHelp), acViewFormHelpInfo->isChecked());
    StatusBar->setVisible(acShowStatusBar->isChecked());
    FormNameFilterLabel->setEnabled(FilterFormListAction->isChecked());
    // From here on the lists may fill; RebuildFormList would return at once without the flag.
    initialized_ = true;
    RebuildFormList();
}

void TLangStoreEditForm::StoreSettings()
{
    const QString sect = ClassName();
    TIniFileFake ini(SettingsFileName(), false);
    const bool maxed = isMaximized();
    ini.WriteBool(sect, QStringLiteral("Maximized"), maxed);
    // A maximised window leaves the saved place and size alone, so the file still holds the normal
    // ones for when it is no longer maximised.
    if (!maxed) {
        const QRect g = geometry();
        ini.WriteInteger(sect, QStringLiteral("Left"), g.left());
        ini.WriteInteger(sect, QStringLiteral("Top"), g.top());
        ini.WriteInteger(sect, QStringLiteral("Width"), g.width());
        ini.WriteInteger(sect, QStringLiteral("Height"), g.height());
    }
    ini.WriteInteger(sect, QStringLiteral("FormTreePanel_Width"), Splitter->sizes().value(0));
    ini.WriteBool(sect, QStringLiteral("acViewFormHelpInfo_Checked"), acViewFormHelpInfo->isChecked());
    ini.WriteBool(sect, QStringLiteral("acExportWithHelpContext_Checked"), acExportWithHelpContext->isChecked());
    ini.WriteBool(sect, QStringLiteral("acShowStatusBar_Checked"), acShowStatusBar->isChecked());
    ini.WriteBool(sect, QStringLiteral("ShowInheritedCheckBox_Checked"), ShowInheritedCheckBox->isChecked());
    ini.WriteBool(sect, QStringLiteral("ShowTranslatedCheckBox_Checked"), ShowTranslatedCheckBox->isChecked());
    ini.WriteBool(sect, QStringLiteral("ShowEmptiesCheckBox_Checked"), ShowEmptiesCheckBox->isChecked());
    ini.WriteBool(sect, QStringLiteral("chkShowExcluded_Checked"), chkShowExcluded->isChecked());
    ini.WriteBool(sect, QStringLiteral("acIsAutoUpdateFilter_Checked"), acIsAutoUpdateFilter->isChecked());
    ini.WriteBool(sect, QStringLiteral("acFilterByCurrentForm_Checked"), filterByCurrentForm_);
    ini.WriteString(sect, QStringLiteral("AlternateVersionDirPath"), AlternateFolder);
    // Widths dragged by the user live only in the grid until this call copies them to
    // ColumnWidths.
    takeColumnWidths();
    ini.WriteInteger(sect, QStringLiteral("Grid.ColWidth.FormName"), ColumnWidths.FormName);
    ini.WriteInteger(sect, QStringLiteral("Grid.ColWidth.ItemName"), ColumnWidths.ItemName);
    ini.WriteInteger(sect, QStringLiteral("Grid.ColWidth.DefValue"), ColumnWidths.DefValue);
    ini.WriteInteger(sect, QStringLiteral("Grid.ColWidth.FirstLangValue"), ColumnWidths.FirstLangValue);
}

void TLangStoreEditForm::takeColumnWidths()
{
    // Before the settings are applied, or with too few columns, the grid holds no widths that
    // should replace the stored ones.
    if (!initialized_ || Grid->columnCount() < FirstLangColumn())
        return;
    // The form column is missing in the view of one form; its last width is then kept for the next
    // time it appears.
    if (!filterByCurrentForm_)
        ColumnWidths.FormName = Grid->columnWidth(FormColumn());
    ColumnWidths.ItemName = Grid->columnWidth(ItemColumn());
    ColumnWidths.DefValue = Grid->columnWidth(DefaultColumn());
    // One width stands for all the languages: the first language column is read here, and
    // RebuildColumns gives its width to each of them.
    if (Grid->columnCount() > FirstLangColumn())
        ColumnWidths.FirstLangValue = Grid->columnWidth(FirstLangColumn());
}

// Sets the columns, captions, widths and preview pages from the store's languages and then fills
// the grid. It must run after every change of the languages or of filterByCurrentForm_, since the
// column numbers depend on both.
void TLangStoreEditForm::RebuildColumns()
{
    TLanguageList *langs = GetLangStore()->Languages();
    filling_ = true;
    Grid->setColumnCount(FirstLangColumn() + langs->Count());
    // The order of the captions has to match FormColumn, ItemColumn, DefaultColumn and
    // FirstLangColumn. For one form and two languages the captions are the number, the item name,
    // the default and the two languages, five in all.
    QStringList headers{Text(QStringLiteral("N"))};
    if (!filterByCurrentForm_)
        headers << Text(QStringLiteral("Form"));
    headers << Text(QStringLiteral("ItemName")) << Text(QStringLiteral("Default"));
    for (int i = 0; i < langs->Count(); ++i)
        headers << langs->GetLanguage(i)->GetDisplayName();
    Grid->setHorizontalHeaderLabels(headers);
    Grid->setColumnWidth(0, 40);
    if (!filterByCurrentForm_)
        Grid->setColumnWidth(FormColumn(), ColumnWidths.FormName);
    Grid->setColumnWidth(ItemColumn(), ColumnWidths.ItemName);
    Grid->setColumnWidth(DefaultColumn(), ColumnWidths.DefValue);
    // Adds the pages still lacking and removes none. With two pages and three languages the loop
    // runs once. The captions are set for every language below, the older pages included.
    while (PreviewPages->count() < langs->Count()) {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("PreviewScroll%1").arg(PreviewPages->count()));
        scroll->viewport()->setBackgroundRole(QPalette::Dark);
        PreviewPages->addTab(scroll, QString());
    }
    for (int i = 0; i < langs->Count(); ++i) {
        Grid->setColumnWidth(FirstLangColumn() + i, ColumnWidths.FirstLangValue);
        PreviewPages->setTabText(i, langs->GetLanguage(i)->GetDisplayName());
    }
    filling_ = false;
    // The fill comes after filling_ is off, because fillGrid sets and clears the flag itself.
    RefreshItems(true);
}

// Gives null for the columns before the languages and for a column of -1. The callers use this as
// the test for a cell that may be edited.
TKeyLanguage *TLangStoreEditForm::LanguageOfColumn(int Col) const
{
    const int i = Col - FirstLangColumn();
    TLanguageList *langs = GetLangStore()->Languages();
    return i >= 0 && i < langs->Count() ? langs->GetLanguage(i) : nullptr;
}

// Row 1 is shown_[0]. Without a current cell the callers pass -1 + 1 = 0 and get null, as they do
// for the placeholder row of an empty grid.
TLangItem *TLangStoreEditForm::ItemOfRow(int Row) const
{
    return Row >= 1 && Row <= shown_.size() ? shown_[Row - 1] : nullptr;
}

// The reverse of ItemOfRow: a row from 1, or -1 for an item that is not listed.
int TLangStoreEditForm::RowOfItem(TLangItem *Item) const
{
    const int i = int(shown_.indexOf(Item));
    return i < 0 ? -1 : i + 1;
}

// An empty list still has one placeholder row, so this is 1 and not 0 once the grid has been
// filled.
int TLangStoreEditForm::GridRowCount() const { return Grid->rowCount(); }

// The row counts from 1, the column from 0 as in Qt. The result is null where no cell was made.
QTableWidgetItem *TLangStoreEditForm::Cell(int Row, int Col) const { return Grid->item(Row - 1, Col); }

QString TLangStoreEditForm::CellText(int Row, int Col) const
{
    QTableWidgetItem *it = Cell(Row, Col);
    return it ? it->text() : QString();
}

void TLangStoreEditForm::SetCurrentCell(int Row, int Col) { Grid->setCurrentCell(Row - 1, Col); }

void TLangStoreEditForm::SelectRange(int Top, int Left, int Bottom, int Right)
{
    Grid->setCurrentCell(Top - 1, Left);
    // Setting the current cell also selects it, so the selection is cleared before the rectangle
    // is set; the current cell stays at the top left corner.
    Grid->clearSelection();
    Grid->setRangeSelected(QTableWidgetSelectionRange(Top - 1, Left, Bottom - 1, Right), true);
}

TLangFormStore *TLangStoreEditForm::SelectedForm() const
{
    return langstoreedit_cpp::formOfNode(FormTree->currentItem());
}

// ------------------------------------------------------------ form list

bool TLangStoreEditForm::FormPassesFilter(TLangFormStore *Form)
{
    if (!Form)
        return false;
    // A form with something left to translate passes in any case. A complete one needs a ticked
    // box that fits it, so with "Show translated" ticked every form gets this far and only the
    // name filter can still reject it.
    const bool complete = Form->IsComplete(true, true);
    bool pass = !complete;
    if (!pass && ShowInheritedCheckBox->isChecked() && Form->HasInheritedItems(true))
        pass = true;
    if (!pass && ShowTranslatedCheckBox->isChecked() && complete)
        pass = true;
    if (!pass && ShowEmptiesCheckBox->isChecked() &&
        (Form->GetItems()->Count() == 0 || Form->HasUnusedItems(true)))
        pass = true;
    if (!pass && chkShowExcluded->isChecked() && Form->HasExcludedItems())
        pass = true;
    const QString filter = FormNameFilterEdit->text();
    // The name filter narrows the result last, for incomplete forms too. Both sides are
    // upper-cased, so "main" finds "TfmMain".
    if (pass && !filter.isEmpty())
        pass = AnsiUpperCase(Form->ClassNameText()).contains(AnsiUpperCase(filter));
    return pass;
}

void TLangStoreEditForm::buildFlatList(langstoreedit_cpp::TWait &Wait)
{
    TLangFormList *forms = GetLangStore()->GetForms();
    Wait.start(Text(9), forms->Count() / 10);
    // The flat list replaces the nodes, so an earlier tree is gone and buildTree has to run again
    // before the tree view is shown.
    treeBuilt_ = false;
    FormTree->clear();
    // In tree mode no filter applies: buildTree arranges all the forms, and a filtered form would
    // leave its descendants without a parent node.
    const bool all = TreeFormListAction->isChecked();
    for (int i = 0; i < forms->Count(); ++i) {
        TLangFormStore *form = forms->GetStore(i);
        if (i % 10 == 0) {
            Wait.message(LC->FormatConst(8, i, QString::number(forms->Count())));
            Wait.step();
        }
        if (all || FormPassesFilter(form)) {
            auto *node = new QTreeWidgetItem(FormTree, QStringList{form->GetDisplayName()});
            node->setData(0, langstoreedit_cpp::FormRole, QVariant::fromValue(quintptr(form)));
        }
    }
}

// Works in two passes: first every form gets a top-level node, then each node moves under the node
// of its parent class. The list need not hold a parent before its descendants.
void TLangStoreEditForm::buildTree(langstoreedit_cpp::TWait &Wait)
{
    TLangFormList *forms = GetLangStore()->GetForms();
    Wait.start(Text(7), forms->Count() / 20);
    FormTree->clear();
    QMap<QString, QTreeWidgetItem *> byClass;
    QList<QTreeWidgetItem *> nodes;
    for (int i = 0; i < forms->Count(); ++i) {
        TLangFormStore *form = forms->GetStore(i);
        auto *node = new QTreeWidgetItem(FormTree, QStringList{form->GetDisplayName()});
        node->setData(0, langstoreedit_cpp::FormRole, QVariant::fromValue(quintptr(form)));
        // Class names are matched without regard to case, so both the key here and the lookup
        // below are upper-cased.
        byClass.insert(form->ClassNameText().toUpper(), node);
        nodes << node;
    }
    static const QStringList roots{QStringLiteral("TForm"), QStringLiteral("TFrame"), QStringLiteral("TDataModule"),
                                   QStringLiteral("TPopupWindow")};
    int index = 0;
    for (QTreeWidgetItem *node : nodes) {
        if (index % 20 == 0) {
            Wait.message(LC->FormatConst(8, index, QString::number(nodes.size())));
            Wait.step();
        }
        ++index;
        TLangFormStore *form = langstoreedit_cpp::formOfNode(node);
        // The listed base classes stay at the top level whatever their own parent is.
        if (roots.contains(form->ClassNameText()))
            continue;
        TOrvClass parent = form->FormClass()->Parent();
        QTreeWidgetItem *parentNode = parent ? byClass.value(parent->Name().toUpper()) : nullptr;
        // Only the direct parent class is looked up. If it is not in the store, the node stays at
        // the top level, even when a more distant ancestor is listed.
        if (!parentNode || parentNode == node)
            continue;
        // A node never moves under one of its own descendants.
        bool cycle = false;
        for (QTreeWidgetItem *p = parentNode; p; p = p->parent())
            cycle = cycle || p == node;
        if (cycle)
            continue;
        // An item has to leave its old place first, as QTreeWidgetItem does not accept a child
        // that still belongs to a tree or a parent. Its own children move along with it.
        QTreeWidgetItem *taken = node->parent() ? node->parent()->takeChild(node->parent()->indexOfChild(node))
                                                : FormTree->takeTopLevelItem(FormTree->indexOfTopLevelItem(node));
        parentNode->addChild(taken);
    }
    treeBuilt_ = true;
}

// Rebuilds the form list for the chosen view and brings back the selection and the grid. This is
// the way taken by F5, the filter boxes, the name filter and the import.
void TLangStoreEditForm::RebuildFormList()
{
    if (!initialized_)
        return;
    langstoreedit_cpp::TCursorScope cursor;
    TLangFormStore *reselect = SelectedForm();
    // Marks the selected form as the previous one too, so that RefreshItems, finding the same form
    // again, returns to the item the user was at.
    previousForm_ = reselect;
    ProcessPendingMessages();
    treeSignalsBlocked_ = true;
    FormTree->setUpdatesEnabled(false);
    {
        langstoreedit_cpp::TWait wait(this);
        // Also runs when building fails; otherwise the tree would stay frozen and deaf to the
        // selection.
        const auto cleanUp = OnScopeExit([&] {
            treeSignalsBlocked_ = false;
            FormTree->setUpdatesEnabled(true);
        });
        // The tree view needs this pass only when nothing is listed yet. A tree once built is
        // kept, because the filters do not change it, and a refresh then only collapses and sorts
        // it.
        if (FilterFormListAction->isChecked() || FormTree->topLevelItemCount() == 0)
            buildFlatList(wait);
        if (TreeFormListAction->isChecked() && !treeBuilt_)
            buildTree(wait);
        FormTree->collapseAll();
        FormTree->sortItems(0, Qt::AscendingOrder);
        FormTree->setRootIsDecorated(treeBuilt_);
    }
    // Reselecting the same form does not change the selection: the grid
    // follows the new filter at once anyway.
    const TLangFormStore *before = SelectedForm();
    // The tree's signals are on again, so a real change of the selection refreshes the grid
    // through treeSelectionChanged.
    SelectForm(reselect);
    if (SelectedForm() == before)
        RefreshItems(true);
    armFlash();
}

// Makes the form current. If the filter hides it, the next listed form by name takes its place;
// failing that, the selection is cleared, as it also is for a null form.
void TLangStoreEditForm::SelectForm(TLangFormStore *Form)
{
    QTreeWidgetItem *node = nullptr;
    for (int i = 0; i < FormTree->topLevelItemCount() && !node; ++i)
        node = langstoreedit_cpp::findNode(FormTree->topLevelItem(i), Form);
    if (!node && Form && FilterFormListAction->isChecked() && FormTree->topLevelItemCount() > 0) {
        // The listed form that follows it by name.
        QList<QTreeWidgetItem *> all;
        for (int i = 0; i < FormTree->topLevelItemCount(); ++i)
            langstoreedit_cpp::collectNodes(FormTree->topLevelItem(i), all);
        // Sorted by caption so that the first greater one is the nearest. With "A", "C" and "D"
        // listed, looking for "B" gives "C", while "E" finds nothing and clears the selection.
        std::sort(all.begin(), all.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            return AnsiCompareText(a->text(0), b->text(0)) < 0;
        });
        const QString name = Form->GetDisplayName();
        for (QTreeWidgetItem *n : all)
            if (AnsiCompareText(n->text(0), name) > 0) {
                node = n;
                break;
            }
    }
    if (node) {
        FormTree->setCurrentItem(node);
        FormTree->scrollToItem(node);
    } else {
        FormTree->setCurrentItem(nullptr);
        FormTree->clearSelection();
    }
}

void TLangStoreEditForm::treeSelectionChanged()
{
    // The refresh has to come first: it compares the selection with previousForm_, and setting
    // that earlier would make every change look like a return to the same form.
    RefreshItems(true);
    previousForm_ = SelectedForm();
}

void TLangStoreEditForm::filterChanged()
{
    // With automatic updating off, the ticked boxes take effect at the next refresh, for example
    // with F5.
    if (acIsAutoUpdateFilter->isChecked())
        acUpdateFilter->trigger();
}

// ------------------------------------------------------------ the grid

bool TLangStoreEditForm::ItemPassesFilter(TLangItem *Item)
{
    const bool inh = ShowInheritedCheckBox->isChecked(), tr = ShowTranslatedCheckBox->isChecked(),
               unu = ShowEmptiesCheckBox->isChecked(), exc = chkShowExcluded->isChecked();
    const bool inherited = Item->IsInherited();
    const bool unused = Item->IsPhantom();
    const bool translated = Item->IsTranslated();
    const bool excluded = IsItemExcluded(Item);
    // Four groups: inherited and unused items need their boxes, translated ones need theirs and
    // must be neither of the two, and plain untranslated items always count. An untranslated but
    // inherited item is thus hidden while inherited items are off.
    const bool base = (inh && inherited) || (unu && unused) || (tr && translated && !unused && !inherited) ||
                      (!translated && !unused && !inherited);
    // Exclusion overrides the groups: with its box off an excluded item never shows, with it on it
    // shows whatever group it is in.
    return exc ? (base || excluded) : (base && !excluded);
}

// Refills the grid and everything that depends on the selected form. With Collect false the listed
// items stay as they are, so rows that no longer fit the filter do not vanish after saving or a
// transfer.
void TLangStoreEditForm::RefreshItems(bool Collect)
{
    if (!initialized_)
        return;
    langstoreedit_cpp::TCursorScope cursor;
    // Read before the fill, which replaces shown_ and with it the meaning of the row numbers.
    TLangItem *current = ItemOfRow(Grid->currentRow() + 1);
    fillGrid(Collect);
    acTransferTranslationFromAlternateVersion->setEnabled(!shown_.isEmpty());
    updateParentLink();
    rebuildPreviews();
    updateHelpContextBox();
    updateStatusBar();
    TLangFormStore *sel = SelectedForm();
    // The same form as before: go back to the item the user was at, or to its nearest neighbour if
    // the filter now hides it.
    if (sel && sel == previousForm_ && current) {
        LocateItem(current);
    } else if (!filterByCurrentForm_ && sel) {
        // Another form while all forms are listed: the grid holds the same items, so the view
        // jumps to the first row of the chosen form. Row 0 means that none of its items is shown.
        int row = 0;
        for (int i = 0; i < shown_.size(); ++i)
            if (shown_[i]->FormStore() == sel) {
                row = i + 1;
                break;
            }
        if (row > 0)
            SetCurrentCell(row, ItemColumn());
    }
    updateItemActions();
    armFlash();
}

// Collects the items if asked, then makes a new cell for every column of every row. RebuildColumns
// must have set the columns before.
void TLangStoreEditForm::fillGrid(bool Collect)
{
    TLangStore *store = GetLangStore();
    TLanguageList *langs = store->Languages();
    ProcessPendingMessages();
    langstoreedit_cpp::TWait wait(this, Text(26), 4);
    if (Collect) {
        shown_.clear();
        QList<TLangFormStore *> forms;
        if (filterByCurrentForm_) {
            // Without a selected form the list stays empty and the grid shows its placeholder row.
            if (TLangFormStore *f = SelectedForm())
                forms << f;
        } else {
            TLangFormList *all = store->GetForms();
            for (int i = 0; i < all->Count(); ++i)
                forms << all->GetStore(i);
        }
        for (TLangFormStore *form : forms) {
            wait.message(LC->FormatConst(27, form->ClassNameText()));
            TLangItemList *items = form->GetItems();
            for (int i = 0; i < items->Count(); ++i) {
                // Lets the window handle its messages after every twentieth item of a form, at the
                // indexes 19, 39 and so on, so that it stays responsive on long forms.
                if (i % 20 == 19)
                    ProcessPendingMessages();
                TLangItem *item = items->GetItem(i);
                if (ItemPassesFilter(item))
                    shown_ << item;
            }
        }
    }
    wait.step();
    wait.message(Text(28));
    // From here to the end the cells change by the code's own hand; without the flag each new text
    // would be written back to the store as an edit.
    filling_ = true;
    Grid->setUpdatesEnabled(false);
    Grid->clearContents();
    // At least one row is kept, so that an empty list shows a disabled row instead of a bare area.
    Grid->setRowCount(std::max(int(shown_.size()), 1));
    const int cols = Grid->columnCount();
    const Qt::ItemFlags readOnly = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (int r = 1; r <= shown_.size(); ++r) {
        TLangItem *item = shown_[r - 1];
        // Makes one cell. Only the language columns are passed as editable; the number, form, item
        // and default columns can be selected and copied but not typed into.
        auto set = [&](int col, const QString &text, bool editable) {
            auto *it = new QTableWidgetItem(text);
            it->setFlags(editable ? readOnly | Qt::ItemIsEditable : readOnly);
            Grid->setItem(r - 1, col, it);
        };
        if (r % 20 == 0)
            ProcessPendingMessages();
        set(0, QString::number(r), false);
        if (!filterByCurrentForm_)
            set(FormColumn(), item->FormStore()->GetDisplayName(), false);
        set(ItemColumn(), item->Key(), false);
        set(DefaultColumn(), item->DesignText(), false);
        for (int l = 0; l < langs->Count(); ++l)
            set(FirstLangColumn() + l, item->ValueOf(langs->GetLanguage(l))->GetValue(), true);
        // Painting needs the cells to exist, because CellMatches works on the text in the cell, so
        // it follows the last call of set for the row.
        for (int c = 0; c < cols; ++c)
            paintCell(r, c);
    }
    if (shown_.isEmpty()) {
        for (int c = 0; c < cols; ++c) {
            auto *it = new QTableWidgetItem(QString());
            it->setFlags(Qt::ItemIsSelectable);
            Grid->setItem(0, c, it);
        }
    }
    Grid->setEnabled(!shown_.isEmpty());
    for (int l = 0; l < langs->Count(); ++l) {
        if (QTableWidgetItem *h = Grid->horizontalHeaderItem(FirstLangColumn() + l)) {
            QFont f = Grid->font();
            // A bold caption marks a language with changes. It is set again on every fill, so it
            // follows the language's Modified flag after saving.
            f.setBold(langs->GetLanguage(l)->Modified);
            h->setFont(f);
        }
    }
    Grid->setUpdatesEnabled(true);
    filling_ = false;
}

TLangCellState TLangStoreEditForm::CellState(int Row, int Col)
{
    TLangItem *item = ItemOfRow(Row);
    // The number column and rows without an item have no state; 0 lies below lcsTranslated and
    // makes paintCell keep the palette's colours.
    if (!item || Col < 1)
        return TLangCellState(0);
    int state = 0;
    if (TKeyLanguage *lang = LanguageOfColumn(Col)) {
        TLangValue *v = GetItemValue(item, lang);
        if (v->IsComplete() && v->HasDictionaryText())
            state = lcsDictionary;
        else if (!v->IsComplete())
            state = lcsUntranslated;
        else
            state = lcsTranslated;
    }
    // The later tests win: excluded beats unused, unused beats inherited, and inherited beats the
    // state of the value. An inherited item that is also excluded shows as excluded, in the item
    // and default columns as well.
    if (item->IsInherited())
        state = lcsInherited;
    if (item->IsPhantom())
        state = lcsUnused;
    if (IsItemExcluded(item))
        state = lcsExcluded;
    return TLangCellState(state);
}

// Tells whether a text holds the search string under the two search switches. Both SearchNext and
// the highlighting use it, so they agree on what a match is.
bool TLangStoreEditForm::CellMatches(const QString &Text) const
{
    QString cell = Text, search = edSearchString->text();
    if (cell.isEmpty() || search.isEmpty())
        return false;
    // Taken from both sides, so "Open" finds "&Open" and a search for "&Open" finds "Open".
    if (acSearchStringIgnoreAmpersand->isChecked()) {
        cell = langstoreedit_cpp::stripAmp(cell);
        search = langstoreedit_cpp::stripAmp(search);
    }
    if (!acSearchStringCaseSensitive->isChecked()) {
        cell = AnsiUpperCase(cell);
        search = AnsiUpperCase(search);
    }
    // Tested once more because a search for "&" is empty after stripping, and an empty string is
    // contained in every text.
    return !search.isEmpty() && cell.contains(search);
}

// Sets colours and font in layers, where the later one wins: palette, state, changed value, search
// match. Changing a cell sends itemChanged, so callers must have filling_ on, as fillGrid and
// repaintGrid do.
void TLangStoreEditForm::paintCell(int Row, int Col)
{
    QTableWidgetItem *it = Cell(Row, Col);
    if (!it)
        return;
    const QPalette pal = Grid->palette();
    QFont font(QStringLiteral("Arial"));
    QColor bg = pal.color(QPalette::Button), fg = pal.color(QPalette::Text);
    TLangItem *item = ItemOfRow(Row);
    if (item && Col > 0) {
        TKeyLanguage *lang = LanguageOfColumn(Col);
        bg = lang ? pal.color(QPalette::Base) : pal.color(QPalette::Midlight);
        const TLangCellState state = CellState(Row, Col);
        if (state > lcsTranslated) {
            const TLegendItem look = LangLegendLook(state);
            if (look.BrushColor.isValid())
                bg = look.BrushColor;
            if (look.FontColor.isValid())
                fg = look.FontColor;
            font.setStrikeOut(look.StrikeOut);
        }
        // A changed value is bold and never struck out, so an edited unused item stays readable.
        if (lang && GetItemValue(item, lang)->Modified) {
            font.setBold(true);
            font.setStrikeOut(false);
        }
        if (highlightAll_ && CellMatches(it->text())) {
            bg = QColor(Qt::yellow);
            fg = QColor(Qt::black);
        }
    }
    it->setBackground(bg);
    it->setForeground(fg);
    it->setFont(font);
}

void TLangStoreEditForm::paintRow(int Row)
{
    for (int c = 0; c < Grid->columnCount(); ++c)
        paintCell(Row, c);
}

// Repaints the listed rows and the language captions without making new cells, so the selection
// and the current cell stay.
void TLangStoreEditForm::repaintGrid()
{
    // The flag goes back to what it was instead of to false, so a call made during a fill would
    // not open the way for itemChanged.
    const bool was = filling_;
    filling_ = true;
    for (int r = 1; r <= shown_.size(); ++r)
        paintRow(r);
    TLanguageList *langs = GetLangStore()->Languages();
    for (int l = 0; l < langs->Count(); ++l)
        if (QTableWidgetItem *h = Grid->horizontalHeaderItem(FirstLangColumn() + l)) {
            QFont f = Grid->font();
            f.setBold(langs->GetLanguage(l)->Modified);
            h->setFont(f);
        }
    filling_ = was;
}

// Moves to the row of the item or, if it is no longer listed, to its nearest neighbour by name.
// Nothing moves when the list is empty.
void TLangStoreEditForm::LocateItem(TLangItem *Item)
{
    int row = RowOfItem(Item);
    if (row < 0 && Item && !shown_.isEmpty()) {
        // Compares form class and item key together. If "TfmA.Caption" is gone and "TfmA.Button"
        // and "TfmA.Hint" are listed, the smallest greater key, "TfmA.Hint", is taken; only
        // without a greater one does the largest smaller key serve.
        auto key = [](TLangItem *i) { return i->FormStore()->ClassNameText() + QLatin1Char('.') + i->Key(); };
        const QString k = key(Item);
        TLangItem *after = nullptr, *before = nullptr;
        for (TLangItem *i : shown_) {
            const QString s = key(i);
            if (s > k && (!after || s < key(after)))
                after = i;
            if (s < k && (!before || s > key(before)))
                before = i;
        }
        row = RowOfItem(after ? after : before);
    }
    if (row > 0)
        SetCurrentCell(row, std::max(Grid->currentColumn(), 1));
}

void TLangStoreEditForm::updateStatusBar()
{
    int nodes = 0;
    // The nodes are counted with their descendants, since in tree mode most forms may sit below
    // the top level.
    for (int i = 0; i < FormTree->topLevelItemCount(); ++i)
        nodes += langstoreedit_cpp::countNodes(FormTree->topLevelItem(i));
    TLangFormList *forms = GetLangStore()->Forms();
    int total = 0;
    // The total covers what the grid could show: the items of the selected form, or those of all
    // forms. With 12 rows listed out of 40 items the second panel reads 12 of 40.
    if (filterByCurrentForm_) {
        if (TLangFormStore *f = SelectedForm())
            total = f->GetItems()->Count();
    } else {
        for (int i = 0; i < forms->Count(); ++i)
            total += forms->GetStore(i)->GetItems()->Count();
    }
    StatusPanel1->setText(LC->FormatConst(19, nodes, forms->Count()));
    StatusPanel2->setText(LC->FormatConst(20, int(shown_.size()), total));
}

void TLangStoreEditForm::updateParentLink()
{
    TLangFormStore *sel = SelectedForm();
    TLangFormStore *parent = sel ? sel->GetParentStore() : nullptr;
    // The link works in the view of one form only; in the view of all forms it shows dots and is
    // disabled.
    const bool on = filterByCurrentForm_ && parent;
    ParentFormLabel->setEnabled(on);
    ParentFormLabel->setText(on ? parent->ClassNameText() : QStringLiteral("..."));
}

void TLangStoreEditForm::parentLinkClicked()
{
    TLangFormStore *sel = SelectedForm();
    if (!sel) {
        OrvMessageBox(Text(18), Text(17), mtError, {mbOK}, 0);
        return;
    }
    TLangFormStore *parent = sel->GetParentStore();
    if (!parent)
        return;
    try {
        // A parent hidden by the filter cannot be selected in the list, and SelectForm would move
        // to a neighbour instead. The message is thrown so that the handler below shows it. The
        // tree lists every form and needs no test.
        if (!TreeFormListAction->isChecked() && !FormPassesFilter(parent))
            throw Exception(Text(14));
        SelectForm(parent);
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

void TLangStoreEditForm::updateHelpContextBox()
{
    TLangFormStore *sel = SelectedForm();
    // Filling in the number of the newly selected form is not an edit and sends no signals.
    const QSignalBlocker block(edFormHelpContextID);
    edFormHelpContextID->setEnabled(sel != nullptr);
    edFormHelpContextID->setText(sel ? QString::number(sel->HelpContext) : QString());
}

// Takes the typed help number over into the selected form. An emptied field counts as 0 and shows
// it; text that is not a whole number brings a message and leaves the form's old number in place.
void TLangStoreEditForm::SetHelpContextText(const QString &Text)
{
    TLangFormStore *sel = SelectedForm();
    if (!sel)
        return;
    QString t = Text;
    if (t.trimmed().isEmpty()) {
        t = QStringLiteral("0");
        const QSignalBlocker block(edFormHelpContextID);
        edFormHelpContextID->setText(t);
    }
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    // toInt also fails on numbers beyond the range of int, such as 99999999999, though these
    // consist of digits only.
    if (!ok) {
        edFormHelpContextID->setFocus();
        OrvMessageDlgBtns(LC->FormatConst(1, QLatin1Char('"') + lblFormHelpContextID->text() + QLatin1Char('"')) +
                              QStringLiteral("\r\n") + this->Text(2),
                          mtError, {mbOK}, 0);
        return;
    }
    sel->HelpContext = v;
}

// Builds the selected form once per language and shows each copy, translated, on that language's
// page. The old copies are deleted first, even if no new ones follow.
void TLangStoreEditForm::rebuildPreviews()
{
    qDeleteAll(previewForms_);
    previewForms_.clear();
    TLangFormStore *sel = SelectedForm();
    TLanguageList *langs = GetLangStore()->Languages();
    // Building forms is costly, so nothing is made while the page is not in view; the handler of
    // currentChanged calls this again when it is opened.
    if (!sel || !isVisible() || Pages->currentWidget() != tsPreview)
        return;
    TOrvClass cls = sel->FormClass();
    // Only forms and frames have something to draw; other classes in the store, such as data
    // modules, are passed over.
    if (!cls || (!ClassInheritsFromName(cls, QStringLiteral("TForm")) && !ClassInheritsFromName(cls, QStringLiteral("TFrame"))))
        return;
    for (int i = 0; i < langs->Count() && i < PreviewPages->count(); ++i) {
        auto *scroll = qobject_cast<QScrollArea *>(PreviewPages->widget(i));
        if (!scroll)
            continue;
        QObject *instance = nullptr;
        QObject *host = nullptr;
        try {
            host = GetTranslator()->CreateTestInstance(cls, &instance);
            auto *w = qobject_cast<QWidget *>(instance);
            if (!w) {
                delete host;
                continue;
            }
            // Taken off its parent before the host is deleted, since deleting a parent widget
            // deletes its children too.
            w->setParent(nullptr);
            delete host;
            langs->GetLanguage(i)->TranslateForm(cls, w);
            // Inert but drawn in its normal colours: the mouse goes through.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Covers the children at every depth. Without focus they cannot be reached by the
            // keyboard either.
            for (QWidget *c : w->findChildren<QWidget *>()) {
                c->setAttribute(Qt::WA_TransparentForMouseEvents);
                c->setFocusPolicy(Qt::NoFocus);
            }
            w->setAutoFillBackground(true);
            w->setBackgroundRole(QPalette::Window);
            // The scroll area takes ownership of the widget. previewForms_ lists it as well, so
            // the next rebuild can delete it early, and the scroll area copes with that.
            scroll->setWidget(w);
            w->show();
            previewForms_ << w;
        } catch (const std::exception &) {
            // A form that cannot be built for the preview shows nothing.
        }
    }
}

// Enables the actions to fit the current cell. Changing a value needs an item row and a language
// column; excluding and pasting need only a filled grid, as they look at each row or cell
// themselves.
void TLangStoreEditForm::updateItemActions()
{
    const int row = Grid->currentRow() + 1;
    const int col = Grid->currentColumn();
    const bool onValue = ItemOfRow(row) && LanguageOfColumn(col);
    MarkAsIsAction->setEnabled(onValue);
    ResetToDefaultAction->setEnabled(onValue);
    RestoreSavedValueAction->setEnabled(onValue);
    acIncludeOrExcludeFromEdit->setEnabled(!shown_.isEmpty());
    acGridCutValueToClipboard->setEnabled(!shown_.isEmpty() && onValue);
    acGridPasteValueFromClipboard->setEnabled(!shown_.isEmpty());
    acFormTreeCopyToClipboard->setEnabled(FormTree->currentItem() != nullptr);
}

void TLangStoreEditForm::gridCellChanged(int row, int column)
{
    // Null outside the language columns. ResetToDefault, RestoreSavedValue and CutToClipboard do
    // nothing then.
    currentLanguage_ = LanguageOfColumn(column);
    Q_UNUSED(row);
    updateItemActions();
}

// The path by which every changed text reaches the store: the cell editor, paste, cut, reset,
// restore and marking. Rows without an item and columns without a language are ignored.
void TLangStoreEditForm::setValueAt(int Row, int Col, const QString &Text)
{
    TLangItem *item = ItemOfRow(Row);
    TKeyLanguage *lang = LanguageOfColumn(Col);
    if (!item || !lang)
        return;
    TLangValue *v = GetItemValue(item, lang);
    v->SetValue(Text);
    const bool was = filling_;
    filling_ = true;
    if (QTableWidgetItem *it = Cell(Row, Col))
        it->setText(v->GetValue());
    filling_ = was;
    // One edit can change more than its own cell, such as the bold caption of the language, so
    // everything is repainted.
    repaintGrid();
}

// ------------------------------------------------------------ editing

void TLangStoreEditForm::MarkAsIs()
{
    const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
    // The cells are gathered before any is changed. Without a selection the current cell stands in
    // for it.
    QList<QPair<int, int>> cells;
    for (const QTableWidgetSelectionRange &r : ranges)
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            for (int col = r.leftColumn(); col <= r.rightColumn(); ++col)
                cells << qMakePair(row + 1, col);
    if (cells.isEmpty() && Grid->currentRow() >= 0)
        cells << qMakePair(Grid->currentRow() + 1, Grid->currentColumn());
    for (const auto &c : cells)
        if (ItemOfRow(c.first) && LanguageOfColumn(c.second))
            setValueAt(c.first, c.second, LangAsIsValue());
}

void TLangStoreEditForm::ResetToDefault()
{
    const int row = Grid->currentRow() + 1;
    TLangItem *item = ItemOfRow(row);
    // Puts the design text of the item into the cell as if it had been typed, so it counts as an
    // edit that SaveAll has yet to write.
    if (item && currentLanguage_ && LanguageOfColumn(Grid->currentColumn()))
        setValueAt(row, Grid->currentColumn(), item->DesignText());
}

void TLangStoreEditForm::RestoreSavedValue()
{
    const int row = Grid->currentRow() + 1;
    TLangItem *item = ItemOfRow(row);
    TKeyLanguage *lang = LanguageOfColumn(Grid->currentColumn());
    if (item && currentLanguage_ && lang)
        setValueAt(row, Grid->currentColumn(), GetItemValue(item, lang)->GetSavedValue());
}

void TLangStoreEditForm::ToggleExcluded()
{
    QList<int> rows;
    for (const QTableWidgetSelectionRange &r : Grid->selectedRanges())
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            rows << row + 1;
    if (rows.isEmpty() && Grid->currentRow() >= 0)
        rows << Grid->currentRow() + 1;
    // Each row is turned over by itself, so a selection of one excluded and one normal item swaps
    // the two. The rows stay listed until the items are collected again.
    for (int row : rows)
        if (TLangItem *item = ItemOfRow(row))
            item->SetExcluded(!IsItemExcluded(item));
    repaintGrid();
}

void TLangStoreEditForm::CopyToClipboard()
{
    // While a cell is being edited the command belongs to its editor and takes the text marked
    // there, not the cells.
    if (gridEditing()) {
        if (auto *ed = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            ed->copy();
        return;
    }
    QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
    if (ranges.isEmpty()) {
        if (Grid->currentRow() < 0)
            return;
        ranges << QTableWidgetSelectionRange(Grid->currentRow(), Grid->currentColumn(), Grid->currentRow(),
                                             Grid->currentColumn());
    }
    const QTableWidgetSelectionRange r = ranges.first();
    QString text;
    for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
        QStringList fields;
        for (int col = r.leftColumn(); col <= r.rightColumn(); ++col)
            fields << CellText(row + 1, col);
        // Tabs between the cells and a line break after every row, the last one included: two rows
        // of two cells give "a", tab, "b", break, "c", tab, "d", break. PasteText drops the empty
        // line this leaves at the end.
        text += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    QGuiApplication::clipboard()->setText(text);
}

void TLangStoreEditForm::CutToClipboard()
{
    if (gridEditing()) {
        if (auto *ed = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            ed->cut();
        return;
    }
    // Works on the current cell alone, whatever block is selected. The text goes to the clipboard
    // before the cell is emptied.
    const int row = Grid->currentRow() + 1;
    const int col = Grid->currentColumn();
    if (!ItemOfRow(row) || !LanguageOfColumn(col) || !currentLanguage_)
        return;
    QGuiApplication::clipboard()->setText(CellText(row, col));
    setValueAt(row, col, QString());
}

void TLangStoreEditForm::PasteFromClipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    if (gridEditing()) {
        if (auto *ed = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            ed->paste();
        return;
    }
    PasteText(text);
}

// Spreads tab-separated lines over the grid from the top left corner of the selection, or from the
// current cell if nothing is selected.
void TLangStoreEditForm::PasteText(const QString &Text)
{
    int top = Grid->currentRow(), left = Grid->currentColumn();
    const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
    if (!ranges.isEmpty()) {
        top = ranges.first().topRow();
        left = ranges.first().leftColumn();
    }
    if (top < 0 || left < 0)
        return;
    QString t = Text;
    // The pairs are replaced before the single carriage returns; the other way round each pair
    // would turn into two line breaks and leave empty rows.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Grid->setUpdatesEnabled(false);
    for (int k = 0; k < lines.size(); ++k) {
        const QStringList fields = SplitTabFields(lines[k]);
        // top and k count from 0, the item rows from 1: with the corner in the third row, top is 2
        // and the first line goes to row 3.
        const int row = top + k + 1;
        for (int j = 0; j < fields.size(); ++j) {
            const int col = left + j;
            // Fields that fall outside the grid or on read-only columns are dropped without moving
            // the others, so a block copied with its item names can be pasted back at the same
            // place.
            if (row > Grid->rowCount() || col >= Grid->columnCount())
                continue;
            if (!ItemOfRow(row) || !LanguageOfColumn(col))
                continue;
            setValueAt(row, col, fields[j]);
        }
    }
    Grid->setUpdatesEnabled(true);
    // Sets the user's block again, so the same paste or another command can follow on it.
    for (const QTableWidgetSelectionRange &r : ranges)
        Grid->setRangeSelected(r, true);
}

// Looks for the next match row by row, beginning beside the current cell, and makes it current.
// The search does not wrap round: at the end of the grid it reports that nothing was found. An
// empty list returns false without a message.
bool TLangStoreEditForm::SearchNext(bool Forward)
{
    const int rows = int(shown_.size());
    const int cols = Grid->columnCount();
    int row = std::max(Grid->currentRow() + 1, 1), col = Grid->currentColumn();
    if (rows == 0)
        return false;
    if (Forward) {
        // Steps past the current cell so that a repeated search moves on. With five columns and
        // the current cell at row 2, column 3, the order is row 2 column 4, then row 3 from column
        // 1.
        ++col;
        for (; row <= rows; ++row, col = 1)
            for (; col < cols; ++col)
                if (CellMatches(CellText(row, col))) {
                    SetCurrentCell(row, col);
                    return true;
                }
    } else {
        --col;
        // Mirrors the forward search: each earlier row is read from its last column down to column
        // 1, leaving out the number column.
        for (; row >= 1; --row, col = cols - 1)
            for (; col >= 1; --col)
                if (CellMatches(CellText(row, col))) {
                    SetCurrentCell(row, col);
                    return true;
                }
    }
    OrvMessageDlgBtns(LC->FormatConst(29, edSearchString->text()), mtInformation, {mbOK}, 0);
    return false;
}

// ------------------------------------------------------------ modules, saving

void TLangStoreEditForm::fillMoveToMenu()
{
    // Clearing removes the old entries together with their connections, so a repeated fill does
    // not move a form twice.
    MoveToMenu->clear();
    QStringList modules;
    TLangFormList *forms = GetLangStore()->Forms();
    for (int i = 0; i < forms->Count(); ++i) {
        const QString m = forms->GetStore(i)->ModuleName();
        // Names that differ only in case count as one module, and the spelling met first is shown.
        if (!m.isEmpty() && !std::any_of(modules.begin(), modules.end(),
                                         [&](const QString &x) { return AnsiSameText(x, m); }))
            modules << m;
    }
    std::sort(modules.begin(), modules.end(), [](const QString &a, const QString &b) { return AnsiCompareText(a, b) < 0; });
    // Each handler holds its own copy of the name, because the list of modules is gone by the time
    // an entry is chosen.
    for (const QString &m : modules)
        connect(MoveToMenu->addAction(Format(Text(QStringLiteral("MoveTo")), m)), &QAction::triggered, this,
                [this, m] { MoveSelectedForm(m); });
    MoveToMenu->addSeparator();
    connect(MoveToMenu->addAction(Text(QStringLiteral("AppModule"))), &QAction::triggered, this,
            [this] { MoveSelectedForm(QString()); });
    connect(MoveToMenu->addAction(Text(QStringLiteral("CreateNewModule"))), &QAction::triggered, this, [this] {
        QString name;
        if (AskText && AskText(Text(15), name))
            MoveSelectedForm(name);
    });
}

// Only the store and the caption of the current node change; the list is not sorted or filtered
// again until the next rebuild.
void TLangStoreEditForm::MoveSelectedForm(const QString &Module)
{
    TLangFormStore *sel = SelectedForm();
    if (!sel)
        return;
    sel->SetModuleName(Module);
    if (QTreeWidgetItem *n = FormTree->currentItem())
        n->setText(0, sel->GetDisplayName());
    repaintGrid();
}

void TLangStoreEditForm::SaveAll()
{
    langstoreedit_cpp::TCursorScope cursor;
    langstoreedit_cpp::TWait wait(this, Text(6), 1);
    GetLangStore()->SaveAll();
    rebuildPreviews();
    updateItemActions();
    // Keeps the rows that are listed: an item translated a moment ago stays in view even if the
    // filter would now hide it. The bold marks are painted afresh from the Modified flags.
    RefreshItems(false);
    wait.step();
}

// Tells whether the window may close. Without changes there is no question; Yes saves first, No
// closes without saving, and any other answer keeps the window open.
bool TLangStoreEditForm::CloseQuery()
{
    if (!GetLangStore()->HasChanges())
        return true;
    const int r = OrvMessageBox(Text(22) + QStringLiteral("\r\n") + Text(23) + QStringLiteral("\r\n") + Text(24),
                                Text(25), mtConfirmation, {mbYes, mbNo, mbCancel}, 0);
    if (r == MsgDlgBtnModalResult(mbYes)) {
        SaveAll();
        return true;
    }
    return r == MsgDlgBtnModalResult(mbNo);
}

void TLangStoreEditForm::addLanguageAction()
{
    QString code;
    // A cancelled question adds nothing. Errors from adding the language are shown here, since the
    // call comes straight from a menu action.
    if (AskText && AskText(Text(10), code)) {
        try {
            AddLanguage(code);
        } catch (const std::exception &e) {
            TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
        }
    }
}

// ------------------------------------------------------------ exchange

void TLangStoreEditForm::ExportAllItems(const QString &FileName)
{
    langstoreedit_cpp::TCursorScope cursor;
    TLangStore *store = GetLangStore();
    // One step for the captions, one per form and one for the writing: three forms make a range of
    // 5.
    langstoreedit_cpp::TWait wait(this, acExportAll->text(), store->GetForms()->Count() + 2);
    wait.message(Text(3));
    TLangExportCaptions captions;
    captions.Module = Text(QStringLiteral("Module"));
    captions.Form = Text(QStringLiteral("Form"));
    captions.ItemName = Text(QStringLiteral("ItemName"));
    captions.Default = Text(QStringLiteral("Default"));
    captions.HelpContext = Text(16);
    wait.step();
    const QStringList lines =
        BuildLangExportLines(store, acExportWithHelpContext->isChecked(), captions, [&](TLangFormStore *form) {
            wait.message(LC->FormatConst(4, form->ClassNameText()));
            wait.step();
        });
    wait.message(Text(5));
    WriteTabTextFile(FileName, lines);
    wait.step();
}

// Writes the list without asking or reporting; errors go on to the caller, and
// exportFormListAction shows them. ExportAllItems works the same way.
void TLangStoreEditForm::ExportFormList(const QString &FileName)
{
    langstoreedit_cpp::TCursorScope cursor;
    TLangStore *store = GetLangStore();
    langstoreedit_cpp::TWait wait(this, Text(6), store->GetForms()->Count() + 1);
    WriteTabTextFile(FileName, BuildLangFormListLines(store));
    wait.step();
}

void TLangStoreEditForm::exportAllAction()
{
    const QString prog = LangProgramFileName();
    // The name of the last export is offered again, but in the program's folder. At the first
    // export it comes from the program: "App.exe" gives "App_AllItems.txt".
    QString name = ExtractFileName(exportFileName_);
    if (name.trimmed().isEmpty())
        name = ChangeFileExt(ExtractFileName(prog), QString()) + QStringLiteral("_AllItems.txt");
    const QString file = QFileDialog::getSaveFileName(this, acExportAll->text(), ExtractFilePath(prog) + name,
                                                      langstoreedit_cpp::dialogFilter(Text(13)));
    if (file.isEmpty())
        return;
    exportFileName_ = file;
    try {
        ExportAllItems(file);
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

void TLangStoreEditForm::exportFormListAction()
{
    const QString prog = LangProgramFileName();
    const QString name = ChangeFileExt(ExtractFileName(prog), QString()) + QStringLiteral("_FormList.txt");
    const QString file = QFileDialog::getSaveFileName(this, acExportFormList->text(), ExtractFilePath(prog) + name,
                                                      langstoreedit_cpp::dialogFilter(Text(13)));
    if (file.isEmpty())
        return;
    try {
        ExportFormList(file);
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

void TLangStoreEditForm::importAction()
{
    // True means that an import was run. Values may have changed in any form, so the form filter
    // is applied anew, not just the grid repainted.
    if (ShowLangItemsImportByTXT())
        RebuildFormList();
}

// Fills the untranslated items of one form from the language files of another version. The form is
// that of the current grid row, which in the view of all forms need not be the one selected in the
// tree.
void TLangStoreEditForm::TransferFromAlternateVersion()
{
    if (!acTransferTranslationFromAlternateVersion->isEnabled())
        return;
    // Off for the duration, so that a second start by key or menu while the wait window is up
    // returns at the test above.
    acTransferTranslationFromAlternateVersion->setEnabled(false);
    // The destructor brings the action back on every way out: the early returns, a stop by the
    // user and an exception.
    struct Reenable {
        TLangStoreEditForm *f;
        ~Reenable() { f->acTransferTranslationFromAlternateVersion->setEnabled(!f->shown_.isEmpty()); }
    } reenable{this};
    try {
        TLangItem *current = ItemOfRow(Grid->currentRow() + 1);
        if (!current)
            return;
        TLangFormStore *form = current->FormStore();
        TLangItemList *items = form->GetItems();
        bool any = false;
        // Ends at the first untranslated item. If there is none, the user is told so before being
        // asked for a folder.
        for (int i = 0; i < items->Count() && !any; ++i)
            any = !items->GetItem(i)->IsTranslated();
        if (!any)
            throw Exception(LC->FormatConst(32, form->GetDisplayName()));
        if (!AlternateFolderConfirmed) {
            const QString folder = AskFolder ? AskFolder(AlternateFolder) : QString();
            if (folder.isEmpty())
                return;
            AlternateFolder = folder;
            AlternateFolderConfirmed = true;
        }
        langstoreedit_cpp::TCursorScope cursor;
        TLanguageList *langs = GetLangStore()->Languages();
        langstoreedit_cpp::TWait wait(this, Text(31), langs->Count() + items->Count() + 1, true);
        QList<QStringList> lines;
        bool stopped = false;
        for (int l = 0; l < langs->Count(); ++l) {
            if (wait.stopped()) {
                stopped = true;
                break;
            }
            TKeyLanguage *lang = langs->GetLanguage(l);
            wait.message(LC->FormatConst(33, lang->GetDisplayName()).trimmed() + QStringLiteral("..."));
            QStringList list;
            // One list per language, in the order of the store's languages, so that the place in
            // lines tells the language. After a stop some would be missing, and for that reason
            // the transfer below is skipped entirely.
            LoadStringsForLanguage(lang, AlternateFolder, &list);
            lines << list;
            wait.step();
        }
        if (!stopped)
            TransferUntranslatedItems(form, lines, [&](TLangItem *item) {
                // Returning false reports the stop request. Items already transferred stay
                // changed, and the refresh below shows them.
                if (wait.stopped())
                    return false;
                wait.message(LC->FormatConst(34, item->Key(), form->GetDisplayName()).trimmed() +
                             QStringLiteral("..."));
                wait.step();
                return true;
            });
        // Without collecting again, the items just translated stay in view for checking.
        RefreshItems(false);
        wait.step();
        armFlash();
    } catch (const std::exception &e) {
        TOrvAppComponentFactory::Instance().GetAppEvent()->ShowError(e);
    }
}

// ------------------------------------------------------------ keys

bool TLangStoreEditForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Ctrl without Shift or Alt. This also leaves out AltGr, which some systems report as Ctrl
        // with Alt and which is needed for typing characters.
        const bool ctrlOnly = (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) ==
                              Qt::ControlModifier;
        // While a cell editor is open the keys go to it. Otherwise they are used up here, so the
        // grid does not act on them a second time.
        if (watched == Grid && ctrlOnly && !gridEditing()) {
            if (ke->key() == Qt::Key_C) {
                CopyToClipboard();
                return true;
            }
            if (ke->key() == Qt::Key_V) {
                PasteFromClipboard();
                return true;
            }
            if (ke->key() == Qt::Key_X) {
                CutToClipboard();
                return true;
            }
        }
        if (watched == FormTree && ctrlOnly && ke->key() == Qt::Key_C) {
            acFormTreeCopyToClipboard->trigger();
            return true;
        }
        if (watched == edFormHelpContextID) {
            const QString t = ke->text();
            const bool printable = !t.isEmpty() && t.at(0).isPrint();
            // Lets digits through and refuses other printable characters with a beep, the minus
            // sign among them. Backspace and the like are not printable and pass, as do the Ctrl
            // shortcuts. Pasted text does not come this way and is checked in SetHelpContextText.
            if (printable && !ctrlOnly && !t.at(0).isDigit()) {
                QApplication::beep();
                return true;
            }
        }
    }
    if (watched == Grid && event->type() == QEvent::ContextMenu) {
        auto *ce = static_cast<QContextMenuEvent *>(event);
        // The position is relative to the grid with its headers, while indexAt expects the
        // viewport. The clicked cell becomes current first, so that the menu's commands act on it
        // and not on the cell used before.
        const QModelIndex idx = Grid->indexAt(Grid->viewport()->mapFrom(Grid, ce->pos()));
        if (idx.isValid() && idx.column() > 0)
            Grid->setCurrentIndex(idx);
    }
    // The context menu event goes on from here, so the menu still opens.
    return TSuperOrvLightForm::eventFilter(watched, event);
}

// An open cell editor is a line edit inside the grid that has the focus. The search field is a
// line edit too, but lies outside the grid and does not count.
bool TLangStoreEditForm::gridEditing() const
{
    QWidget *f = QApplication::focusWidget();
    return qobject_cast<QLineEdit *>(f) && Grid->isAncestorOf(f);
}

void TLangStoreEditForm::armFlash()
{
    // No active window means that the user is working in another program; the alert then marks the
    // end of a long rebuild or transfer. A duration of 0 keeps it up until the window is
    // activated.
    if (!QApplication::activeWindow() && isVisible())
        QApplication::alert(this, 0);
}

// ------------------------------------------------------------ hooks

void ShowLangStoreEditorWindow() { TLangStoreEditForm::ShowForLanguage(GetCurrentLangCode()); }

void InstallLangStoreEditor()
{
    // Registers both window classes by name and hands the language library a function that opens
    // the editor, so the library can call it without knowing this window. It has to run before the
    // library is asked to open the editor.
    RegisterFormClass<TLangStoreEditForm>();
    RegisterFormClass<TfmLangItemsImportByTXT>();
    SetLangStoreEditorProc([](const QString &code) { TLangStoreEditForm::ShowForLanguage(code); });
}
