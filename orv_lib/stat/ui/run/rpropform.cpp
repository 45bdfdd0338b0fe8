/*
 * Builds the window from which a report is run, binds it to a report and its parameter form, and
 * turns its buttons into runs, exports and model edits. The constructor makes the widgets,
 * generator and source, and FormCreate joins the source to the layout boxes. SetReport must follow
 * before the handlers that call GetReport, which throws when no report is bound. The result kind
 * and the model rights then decide in applyResultKind which pages and controls are usable. The
 * combos share two lists: runModels_, owned here, and designModels_, borrowed and possibly the
 * same list. Closing drops the parameter form first, then releases the window.
 */
#include "orv_lib/stat/ui/run/rpropform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/expr/exprparser.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/main/protomain.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutlists.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/modellist.h"
#include "orv_lib/stat/ui/dialogs/modelpropform.h"
#include "orv_lib/stat/ui/dialogs/statorder.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/params/statprm.h"

#include <QtCore/QFile>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace rpropform_cpp {

// The form's texts.  Besides its own, it carries the texts of the report
// layer under the numbers that layer reads them by (the formula messages,
// the run's progress steps, the column name check, the page word and the
// question of a stopped batch), so that they agree whichever set is current.
QStringList texts()
{
    QStringList lines = {
        QStringLiteral("1=Voulez-vous supprimer ce groupe (avec le sous-total) ?"),
        QStringLiteral("2=Voulez-vous supprimer ce modèle ?"),
    };
    // Adds the default messages From to To, both ends included, as "number=text" lines. A number
    // whose default text is empty gets no line.
    const auto layer = [&lines](int From, int To) {
        for (int n = From; n <= To; ++n)
            if (const QString text = DefaultExprMessage(n); !text.isEmpty())
                lines << QString::number(n) + QLatin1Char('=') + text;
    };
    layer(10, 34);
    lines << QStringLiteral("40=Enregistrer sous") << QStringLiteral("41=Renommer")
          << QStringLiteral("42=Autres") << QStringLiteral("43=S/Total")
          << QStringLiteral("44=TOTAL GENERAL") << QStringLiteral("45=La sélection est vide")
          << QStringLiteral("46=Vous ne pouvez pas modifier ou supprimer ce modèle.")
          << QStringLiteral("47=Save query results to file.") << QStringLiteral("48=DBase files")
          << QStringLiteral("49=Paradox files") << QStringLiteral("50=File %s already exists. Replace existing file?")
          << QStringLiteral("51=Query result was saved to file %s.")
          << QStringLiteral("52=Not defined report columns...");
    layer(53, 53);
    lines << QStringLiteral("54=Exel files") << QStringLiteral("55=Задайте значения фильтров")
          << QStringLiteral("57=Voulez-vous enregistrer votre rapport ?") << QStringLiteral("62=Экспорт через ADO")
          << QStringLiteral("63=не задана настройка");
    layer(64, 68);
    lines << QStringLiteral("69=В отчет включено более 253 полей. Запуск запрещен");
    return lines;
}

// True for the Yes button alone: the answer is compared with the modal result of mbYes, so closing
// the box in another way counts as no.
bool yes(const QString &Question)
{
    return OrvMessageDlgBtns(Question, mtConfirmation, {mbYes, mbNo}, 0) == MsgDlgBtnModalResult(mbYes);
}

void inform(const QString &Text) { OrvMessageDlgBtns(Text, mtInformation, {mbOK}, 0); }

// Without a hint the text doubles as the tool tip. The tool tip is more than decoration:
// RenameModel and SaveModelAs take their dialog titles from it.
QToolButton *button(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint = QString())
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setText(Text);
    b->setToolTip(Hint.isEmpty() ? Text : Hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// A tag of 0 or more is stored as the action's data, where miExcelFileClick reads it back as the
// base of a result kind. The default of -1 leaves the data unset.
QAction *item(QMenu *Menu, const char *Name, const QString &Text, int Tag = -1)
{
    QAction *a = Menu->addAction(Text);
    a->setObjectName(QLatin1String(Name));
    if (Tag >= 0)
        a->setData(Tag);
    return a;
}

// One index serves pages_, PageControl and PageTabs alike. The constructor adds pages and tabs in
// this order, and refreshTabs relies on it.
enum { PageDebug = 0, PageFilters = 1, PagePresentation = 2 };

// Hands out the shared slot by reference, so an assignment to the result installs a handler.
TGridReportDrilldownHandler &handler() { return GridReportDrilldownHandler(); }

} // namespace rpropform_cpp

// ------------------------------------------------------------ combo items

TModelComboDelegate::TModelComboDelegate(TRPropForm *Form, QComboBox *Combo)
    : QStyledItemDelegate(Combo), form_(Form), combo_(Combo)
{
}

namespace rpropform_cpp {
// Looked up anew on each call, so the delegates follow when SetReport or SetDesignModels replaces
// a list. The answer is null while no list has been set.
const TModelList *comboList(const TRPropForm *Form, const QComboBox *Combo)
{
    return Combo == Form->cbDesignModels ? Form->DesignModels() : Form->RunModels();
}
} // namespace rpropform_cpp

// A missing list or model gives an empty title, so a combo painted before SetReport draws a blank
// line.
QString TModelComboDelegate::Title(int Row) const
{
    const TModelList *list = rpropform_cpp::comboList(form_, combo_);
    const TModelInfo *model = list ? list->GetModel(Row) : nullptr;
    return model ? model->Title : QString();
}

// The mark is the highlight colour used for the text. A selected line already has that colour as
// its background, so the mark is left out there to keep the title readable.
bool TModelComboDelegate::Marked(int Row, bool Selected) const
{
    const TModelList *list = rpropform_cpp::comboList(form_, combo_);
    const TModelInfo *model = list ? list->GetModel(Row) : nullptr;
    return model && model->Global && !Selected;
}

// Draws the whole line itself: background, then the title looked up by row number in the list and
// not taken from the index's data. Combo lines and list positions must therefore match.
void TModelComboDelegate::paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const
{
    const bool selected = Option.state & QStyle::State_Selected;
    // The painter belongs to the view and goes on to other lines, so the pen changed below is put
    // back by restore.
    Painter->save();
    Painter->fillRect(Option.rect, selected ? Option.palette.highlight() : Option.palette.base());
    QColor color = selected ? Option.palette.highlightedText().color() : Option.palette.text().color();
    if (Marked(Index.row(), selected))
        color = Option.palette.highlight().color();
    Painter->setPen(color);
    Painter->drawText(Option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Title(Index.row()));
    Painter->restore();
}

// ------------------------------------------------------------ construction

TfStatPrm *TRPropForm::ParamForm() const
{
    // Null for a form bound without parameters, and null again once formClose has run.
    return paramForm_;
}

TRPropForm::TRPropForm(QWidget *Owner) : TorvCustomForm(Owner)
{
    using namespace rpropform_cpp;
    ShowInTaskPanel = true;
    setObjectName(QStringLiteral("RPropForm"));
    setWindowTitle(QStringLiteral("Rapport"));
    resize(720, 520);
    // The numbered texts are loaded first because later steps read them by number: FormCreate
    // takes 44, the group handler below takes 1.
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(texts());
    RGen = new TRptGen(this);
    RSrc = new TRptSource(this);
    RSrc->SetGenerator(RGen);
    RSrc->GlobalSubTotal.Name = QStringLiteral("Arial");
    RSrc->GlobalSubTotal.Style = fsBold;
    RSrc->DateTimePictures = {QStringLiteral("dd/mm/yy"),   QStringLiteral("dd/mm/yyyy"),
                              QStringLiteral("dd/mm/yyyy hh:mm:ss"), QStringLiteral("hh:mm:ss"),
                              QStringLiteral("dd mmm"),     QStringLiteral("dd mmmm"),
                              QStringLiteral("yyyy")};
    RSrc->NumericPictures = {QStringLiteral("#, ###,###,##0.00;;"), QStringLiteral("#,###,###,##0.00;;#"),
                             QStringLiteral("#, ###,###,##0;;"),    QStringLiteral("#,###,###,##0;;#"),
                             QStringLiteral("##0.00%;;"),           QStringLiteral("##0.00%;;#"),
                             QStringLiteral("#,###,##0.000000;;#"), QStringLiteral(".##"),
                             QStringLiteral("#")};
    // Without a server module the generator gets no server here, and the form can still be built.
    if (ServerModule)
        RGen->SetServer(ServerModule->ReportServer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    // A native menu bar would leave the window on platforms with a global menu, such as macOS.
    MainMenu->setNativeMenuBar(false);
    layout->setMenuBar(MainMenu);
    mOptions = MainMenu->addMenu(QStringLiteral("Options"));
    mResult = item(mOptions, "mResult", QStringLiteral("Result"));
    mFilter = item(mOptions, "mFilter", QStringLiteral("Input order"));
    mModels = item(mOptions, "mModels", QStringLiteral("Models order"));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    layout->addWidget(ToolBar1);
    tbPreview = button(ToolBar1, "tbPreview", QStringLiteral("View result"));
    ppResultKind = new QMenu(tbPreview);
    // Each tag is one below the result kind its entry runs, because miExcelFileClick adds 1:
    // Report has tag 0 and runs as kind 1, Excel has tag 4 and runs as kind 5. A changed tag
    // changes the kind that is run.
    miReport = item(ppResultKind, "miReport", QStringLiteral("Report"), 0);
    miGrid = item(ppResultKind, "miGrid", QStringLiteral("Grid"), 1);
    pmiExport = ppResultKind->addMenu(QStringLiteral("Экспорт"));
    pmiExport->setObjectName(QStringLiteral("pmiExport"));
    miDBaseFile = item(pmiExport, "miDBaseFile", QStringLiteral("DBase file"), 2);
    miParadoxFile = item(pmiExport, "miParadoxFile", QStringLiteral("Paradox file"), 3);
    miParadoxFile->setVisible(false);
    miExcelFile = item(pmiExport, "miExcelFile", QStringLiteral("Excel file"), 4);
    miADOExport = item(pmiExport, "miADOExport", QStringLiteral("ADO export"), 5);
    tbPreview->setMenu(ppResultKind);
    tbPreview->setPopupMode(QToolButton::MenuButtonPopup);
    // addWidget returns the action that carries the button. It gets the button's name as well,
    // since a tool bar shows or hides an entry by its action and not by the widget.
    ToolBar1->addWidget(tbPreview)->setObjectName(tbPreview->objectName());
    btnReopen = button(ToolBar1, "btnReopen", QStringLiteral("Перестроить отчет без обновления данных"));
    // The long text was passed without a hint, so it has already become the tool tip; the button
    // itself now gets the short word.
    btnReopen->setText(QStringLiteral("Reopen"));
    ToolBar1->addWidget(btnReopen)->setObjectName(btnReopen->objectName());
    tbPrint = button(ToolBar1, "tbPrint", QStringLiteral("Print"));
    mOpen2 = new QMenu(tbPrint);
    mOpen2->setObjectName(QStringLiteral("mOpen2"));
    MenuItem1 = item(mOpen2, "MenuItem1", QStringLiteral("Reopen and print"));
    tbPrint->setMenu(mOpen2);
    tbPrint->setPopupMode(QToolButton::MenuButtonPopup);
    ToolBar1->addWidget(tbPrint)->setObjectName(tbPrint->objectName());
    tbConfig = button(ToolBar1, "tbConfig", QStringLiteral("Configuration"));
    ToolBar1->addWidget(tbConfig)->setObjectName(tbConfig->objectName());
    tbUpdate = button(ToolBar1, "tbUpdate", QStringLiteral("Update"));
    ToolBar1->addWidget(tbUpdate)->setObjectName(tbUpdate->objectName());
    cbRunModels = new QComboBox(ToolBar1);
    cbRunModels->setObjectName(QStringLiteral("cbRunModels"));
    cbRunModels->setMinimumWidth(180);
    // The combo is the delegate's parent and frees it. The form is passed too, since the delegate
    // finds its list through it.
    cbRunModels->setItemDelegate(new TModelComboDelegate(this, cbRunModels));
    ToolBar1->addWidget(cbRunModels)->setObjectName(cbRunModels->objectName());
    ExitBtn = button(ToolBar1, "ExitBtn", QStringLiteral("Close"));
    ToolBar1->addWidget(ExitBtn)->setObjectName(ExitBtn->objectName());

    PageTabs = new QTabBar(this);
    PageTabs->setObjectName(QStringLiteral("PageTabs"));
    PageTabs->setExpanding(false);
    layout->addWidget(PageTabs);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    tsDebug = new QWidget(PageControl);
    tsDebug->setObjectName(QStringLiteral("tsDebug"));
    tsFilters = new QWidget(PageControl);
    tsFilters->setObjectName(QStringLiteral("tsFilters"));
    tsPresentation = new QWidget(PageControl);
    tsPresentation->setObjectName(QStringLiteral("tsPresentation"));
    PageControl->addWidget(tsDebug);
    PageControl->addWidget(tsFilters);
    PageControl->addWidget(tsPresentation);
    // Tabs are added in the same order as the pages above, since both are addressed by one index.
    PageTabs->addTab(QStringLiteral("Debug"));
    PageTabs->addTab(QStringLiteral("Filters"));
    PageTabs->addTab(QStringLiteral("Presentation of repport"));

    auto *filtersLayout = new QVBoxLayout(tsFilters);
    filtersLayout->setContentsMargins(0, 0, 0, 0);
    sbUserParams = new QScrollArea(tsFilters);
    sbUserParams->setObjectName(QStringLiteral("sbUserParams"));
    // The parameter area stays disabled until FormShow or FormActivate enables it.
    sbUserParams->setEnabled(false);
    filtersLayout->addWidget(sbUserParams);

    auto *presentationLayout = new QVBoxLayout(tsPresentation);
    presentationLayout->setContentsMargins(0, 0, 0, 0);
    presentationLayout->setSpacing(0);
    pPresentationTool = new QFrame(tsPresentation);
    pPresentationTool->setObjectName(QStringLiteral("pPresentationTool"));
    auto *toolLayout = new QHBoxLayout(pPresentationTool);
    toolLayout->setContentsMargins(2, 2, 2, 2);
    cbDesignModels = new QComboBox(pPresentationTool);
    cbDesignModels->setObjectName(QStringLiteral("cbDesignModels"));
    cbDesignModels->setMinimumWidth(200);
    cbDesignModels->setItemDelegate(new TModelComboDelegate(this, cbDesignModels));
    toolLayout->addWidget(cbDesignModels);
    tbSaveAs = button(pPresentationTool, "tbSaveAs", QStringLiteral("Save as"), QStringLiteral("Save as..."));
    tbRename = button(pPresentationTool, "tbRename", QStringLiteral("Rename"), QStringLiteral("Change name of model"));
    tbDelMod = button(pPresentationTool, "tbDelMod", QStringLiteral("Delete"), QStringLiteral("Delete model"));
    tbAddField = button(pPresentationTool, "tbAddField", QStringLiteral("Add field"),
                        QStringLiteral("Add calculated field"));
    tbDelField = button(pPresentationTool, "tbDelField", QStringLiteral("Remove field"),
                        QStringLiteral("Remove calculated field"));
    tbFieldProp = button(pPresentationTool, "tbFieldProp", QStringLiteral("Properties"),
                         QStringLiteral("Fields properties"));
    for (QToolButton *b : {tbSaveAs, tbRename, tbDelMod, tbAddField, tbDelField, tbFieldProp})
        toolLayout->addWidget(b);
    toolLayout->addStretch(1);
    // Off until the field list has the focus: eventFilter switches both buttons, and
    // RptFieldList1Click decides on the delete button by the selected field.
    tbDelField->setEnabled(false);
    tbFieldProp->setEnabled(false);
    presentationLayout->addWidget(pPresentationTool);

    pRresentation = new QFrame(tsPresentation);
    pRresentation->setObjectName(QStringLiteral("pRresentation"));
    auto *boxes = new QHBoxLayout(pRresentation);
    boxes->setContentsMargins(2, 2, 2, 2);
    RptFieldList1 = new TRptFieldList(pRresentation);
    RptFieldList1->setObjectName(QStringLiteral("RptFieldList1"));
    boxes->addWidget(RptFieldList1, 1);
    RptDetailList1 = new TRptDetailList(pRresentation);
    RptDetailList1->setObjectName(QStringLiteral("RptDetailList1"));
    boxes->addWidget(RptDetailList1, 1);
    Splitter3 = new QSplitter(Qt::Vertical, pRresentation);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    RptGroupListBox1 = new TRptGroupListBox(Splitter3);
    RptGroupListBox1->setObjectName(QStringLiteral("RptGroupListBox1"));
    RptGroupListBox1->setMinimumHeight(30);
    p11 = new QFrame(Splitter3);
    p11->setObjectName(QStringLiteral("p11"));
    auto *sortLayout = new QVBoxLayout(p11);
    sortLayout->setContentsMargins(0, 0, 0, 0);
    RptSortList1 = new TRptSortList(p11);
    RptSortList1->setObjectName(QStringLiteral("RptSortList1"));
    RptSortList1->setMinimumHeight(30);
    sortLayout->addWidget(RptSortList1);
    boxes->addWidget(Splitter3, 1);
    presentationLayout->addWidget(pRresentation, 1);

    mFieldList = new QMenu(RptFieldList1);
    mFieldList->setObjectName(QStringLiteral("mFieldList"));
    miCopy = item(mFieldList, "miCopy", QStringLiteral("Copy"));
    miPaste = item(mFieldList, "miPaste", QStringLiteral("Paste"));
    N1 = item(mFieldList, "N1", QStringLiteral("Добавить вычислимое поле"));
    N2 = item(mFieldList, "N2", QStringLiteral("Добавить нумерацию"));
    // The menu is opened by hand in the handler below, so that Copy and Paste can be enabled for
    // the current selection first.
    RptFieldList1->setContextMenuPolicy(Qt::CustomContextMenu);

    // The export formats of ADOExport.ini beside the settings file.
    exportList_ = std::make_unique<TADOExportList>();
    exportList_->FileName = ExportFormatsFileName();
    if (QFile::exists(exportList_->FileName))
        exportList_->LoadFromIni();
    // Called even when the file is missing, with a list into which nothing was loaded. A chosen
    // format runs BeforeExportFormat first and GetExportSubject after it.
    FillMenu(
        exportList_.get(), pmiExport,
        [this](TObject *) {
            BeforeExportFormat();
            GetExportSubject();
        },
        {});

    // ---- handlers
    connect(tbPreview, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { tbPreviewClick(); }); });
    // Handlers that may throw, as GetReport does without a report, are wrapped in
    // RunShowingErrors: Qt does not support exceptions that pass out of a slot through its event
    // loop.
    connect(btnReopen, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { btnReopenClick(); }); });
    connect(tbPrint, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { tbPrintClick(); }); });
    connect(MenuItem1, &QAction::triggered, this, [this] { RunShowingErrors([this] { MenuItem1Click(); }); });
    // The print menu does not open while the result is closed.
    connect(mOpen2, &QMenu::aboutToShow, this, [this] {
        // The signal comes before the menu is on screen, so a direct close would have nothing to
        // close yet. The queued call runs after the menu has opened. A missing parameter form or
        // result counts as closed.
        TDBCache *cache = paramForm_ ? paramForm_->ResultCache() : nullptr;
        if (!cache || !cache->Active())
            QMetaObject::invokeMethod(mOpen2, &QMenu::close, Qt::QueuedConnection);
    });
    connect(tbUpdate, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { tbUpdateClick(); }); });
    for (QAction *a : {miReport, miGrid, miADOExport, miExcelFile})
        connect(a, &QAction::triggered, this, [this, a] { RunShowingErrors([this, a] { miExcelFileClick(a); }); });
    // These two kinds go through miGridClick, which prepares the parameter rows before the run;
    // the four above run directly.
    for (QAction *a : {miDBaseFile, miParadoxFile})
        connect(a, &QAction::triggered, this, [this, a] { RunShowingErrors([this, a] { miGridClick(a); }); });
    connect(tbConfig, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { mResultClick(); }); });
    connect(mResult, &QAction::triggered, this, [this] { RunShowingErrors([this] { mResultClick(); }); });
    connect(mFilter, &QAction::triggered, this, [this] { RunShowingErrors([this] { mFilterClick(); }); });
    connect(mModels, &QAction::triggered, this, [this] { RunShowingErrors([this] { mModelsClick(); }); });
    // The activated signal comes from a user's choice and not from setCurrentIndex, so
    // SyncModelCombos cannot lead back into SwitchModel.
    for (QComboBox *c : {cbRunModels, cbDesignModels})
        connect(c, &QComboBox::activated, this, [this, c] { RunShowingErrors([this, c] { SwitchModel(c); }); });
    connect(tbRename, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { RenameModel(tbRename); }); });
    connect(tbSaveAs, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { SaveModelAs(tbSaveAs); }); });
    connect(tbDelMod, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { DeleteModel(tbDelMod); }); });
    connect(tbAddField, &QToolButton::clicked, this, [this] { RptFieldList1->ShowProperties(true); });
    connect(N1, &QAction::triggered, this, [this] { RptFieldList1->ShowProperties(true); });
    connect(N2, &QAction::triggered, this, [this] { RptFieldList1->AddColumn(); });
    connect(tbFieldProp, &QToolButton::clicked, this, [this] { ViewProperty(); });
    connect(tbDelField, &QToolButton::clicked, this, [this] { tbDelFieldClick(); });
    connect(RptFieldList1, &QListWidget::currentRowChanged, this, [this] { RptFieldList1Click(); });
    // Copy needs a selected field with an expression, Paste a field kept by miCopyClick. Both are
    // decided at the moment the menu opens.
    connect(RptFieldList1, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        miCopy->setEnabled(selectedField() && !selectedField()->Expression().isEmpty());
        miPaste->setEnabled(copiedField_ != nullptr);
        mFieldList->popup(RptFieldList1->viewport()->mapToGlobal(At));
    });
    connect(miCopy, &QAction::triggered, this, [this] { miCopyClick(); });
    connect(miPaste, &QAction::triggered, this, [this] { miPasteClick(); });
    connect(ExitBtn, &QToolButton::clicked, this, [this] { ExitbtnClick(); });
    // The index is -1 for a click beside the tabs. The page is changed through SetActivePage,
    // which refuses pages that are switched off.
    connect(PageTabs, &QTabBar::tabBarClicked, this, [this](int Index) {
        if (Index >= 0)
            SetActivePage(PageControl->widget(Index));
    });
    // Both lists send their events through eventFilter, which handles Enter for either and the
    // focus changes of the field list.
    RptFieldList1->installEventFilter(this);
    RptDetailList1->installEventFilter(this);
    // The answer goes back through Accept, so a No keeps the group.
    RSrc->OnGroupDelete = [this](TRptGroupInfo *, bool &Accept) { Accept = yes(LC1->GetConst(1)); };
}

TRPropForm::~TRPropForm()
{
    // A form freed while its report still lists it leaves the list first.
    if (ReportsListExists())
        GetReportsList()->ForgetRunForm(this);
    // The layout boxes go before the source they edit.
    for (TRptCommonListBox *b : {static_cast<TRptCommonListBox *>(RptFieldList1),
                                 static_cast<TRptCommonListBox *>(RptDetailList1),
                                 static_cast<TRptCommonListBox *>(RptGroupListBox1),
                                 static_cast<TRptCommonListBox *>(RptSortList1)})
        b->SetSource(nullptr);
    // The model list was made on RSrc and is freed while this form's own destructor still runs,
    // before the base class releases what the form owns.
    runModels_.reset();
}

void TRPropForm::FormCreate()
{
    TorvCustomForm::FormCreate();
    // Cleared first because SetSource ignores a source it already holds. This way RSrc surely
    // reaches the four layout boxes.
    source_ = nullptr;
    SetSource(RSrc);
    setPageVisible(tsDebug, false, false);
    // Only the tab is taken away. The page keeps its Visible flag until applyResultKind settles
    // both flags from the report.
    pages_[rpropform_cpp::PageFilters].Tab = false;
    refreshTabs();
    SetActivePage(tsPresentation);
    RSrc->GenerationInfo().GlobalSubTotals.Text = LC1->GetConst(44);
    // Written directly, because SetResultKind would call applyResultKind, and that needs a report
    // which is not bound yet.
    resultKind_ = 0;
    // Texts are translated only for a TDBCache and only while ProtoMain answers an object. In
    // other cases Text keeps the value it came with.
    RGen->ValueTranslationHook = [](TDataSet *DataSet, const QString &FieldName, QString &Text, QVariant &) {
        auto *cache = dynamic_cast<TDBCache *>(DataSet);
        if (cache && ProtoMain())
            ProtoMain()->GetFieldDisplayValue(cache, DataSet, FieldName, Text);
    };
    // The setup above does not count as an edit, so the first model switch does not ask about
    // saving.
    modified_ = false;
}

// ------------------------------------------------------------ pages

bool TRPropForm::PageVisible(QWidget *Page) const
{
    // indexOf gives -1 for a widget that is not a page; such a widget counts as not visible and
    // pages_ is not read.
    const int i = PageControl->indexOf(Page);
    return i >= 0 && pages_[i].Visible;
}

bool TRPropForm::TabVisible(QWidget *Page) const
{
    const int i = PageControl->indexOf(Page);
    return i >= 0 && pages_[i].Tab;
}

QWidget *TRPropForm::ActivePage() const { return PageControl->currentWidget(); }

// A foreign widget or a page whose Visible flag is off is ignored, so callers may ask without
// checking. The flags in pages_ must therefore be set before the call.
void TRPropForm::SetActivePage(QWidget *Page)
{
    const int i = PageControl->indexOf(Page);
    if (i < 0 || !pages_[i].Visible)
        return;
    PageControl->setCurrentIndex(i);
    // The tab merely follows the page here, so its change signal is held back.
    const QSignalBlocker block(PageTabs);
    PageTabs->setCurrentIndex(i);
}

// The checked way into setPageVisible, which uses the index as it comes: with -1 it would write
// outside pages_.
void TRPropForm::SetPageVisible(QWidget *Page, bool Visible, bool TabVisible)
{
    if (PageControl->indexOf(Page) >= 0)
        setPageVisible(Page, Visible, TabVisible);
}

void TRPropForm::setPageVisible(QWidget *Page, bool Visible, bool Tab)
{
    const int i = PageControl->indexOf(Page);
    pages_[i] = {Visible, Tab};
    refreshTabs();
}

void TRPropForm::refreshTabs()
{
    // Tab and page have separate flags, so a page can be on show without a tab, as the filters
    // page is for a report without filters when the model rights are 0.
    for (int i = 0; i < 3; ++i) {
        PageTabs->setTabVisible(i, pages_[i].Tab);
        PageControl->widget(i)->setVisible(pages_[i].Visible && PageControl->currentIndex() == i);
    }
    // A page that is not visible shows nothing; the current page is
    // always one that is.
    if (!pages_[PageControl->currentIndex()].Visible) {
        // Searched from the last page down, so Presentation is preferred to Filters and Filters to
        // Debug. If no page is visible, the current index stays as it is.
        for (int i = 2; i >= 0; --i)
            if (pages_[i].Visible) {
                SetActivePage(PageControl->widget(i));
                break;
            }
    }
}

// ------------------------------------------------------------ binding

TStatReport *TRPropForm::GetReport() const
{
    // The parameter form's report has precedence; ownHeader_ serves a form opened without one.
    // Once formClose has dropped paramForm_, a report that came from it can no longer be reached
    // here, and the call throws unless ownHeader_ is set.
    if (paramForm_ && paramForm_->GetStatReport())
        return paramForm_->GetStatReport();
    if (ownHeader_)
        return ownHeader_.get();
    throw Exception(QStringLiteral("Error at RPropForm: not assigned report."));
}

void TRPropForm::SetReport(TStatReport *Header, TfStatPrm *ParamForm, QObject *ExportNode)
{
    paramForm_ = ParamForm;
    // Without a parameter form there is nobody to ask for the report, so the form fills a header
    // of its own.
    if (!ParamForm)
        AssignStatReportCopy(ownHeader_, Header);
    TStatReport *report = GetReport();
    // Freed before the next line on purpose: plain assignment would create the new list while the
    // old one was still alive on the same RSrc.
    runModels_.reset();
    runModels_ = CreateModelList(RSrc, report);
    // A batch fills just the run combo, as its design list is set separately through
    // SetDesignModels. For other reports one list serves both combos.
    if (report->Kind == srkBatch)
        fillCombo(cbRunModels, runModels_.get());
    else
        SetDesignModels(runModels_.get());
    // A nonzero forced kind wins over the stored one: forced 5 with stored 1 gives 5, forced 0
    // with stored 1 gives 1.
    const int forced = report->RunOptions.ForcedResultKind;
    SetResultKind(forced != 0 ? forced : report->RunOptions.ResultKind);
    UpdateADOExportItem();
    pPresentationTool->setVisible(!report->RunOptions.UseFastReport);
    if (report->Kind == srkBatch)
        exportNode_ = ExportNode;
    if (paramForm_ && paramForm_->HasFilters()) {
        // Right after tbConfig: the bar's entries keep their places.
        const QList<QAction *> entries = ToolBar1->actions();
        QAction *next = nullptr;
        // Finds the entry that follows tbConfig; the bound i + 1 < size keeps entries[i + 1]
        // inside the list. If tbConfig is the last entry, next stays null and insertWidget appends
        // at the end.
        for (int i = 0; i + 1 < entries.size(); ++i)
            if (ToolBar1->widgetForAction(entries[i]) == tbConfig)
                next = entries[i + 1];
        paramForm_->DockParamToolbar(ToolBar1, tbConfig->geometry().right() + 1);
        if (QWidget *bar = paramForm_->pToolBar) {
            // The size reached by docking becomes the minimum, so the tool bar's layout cannot
            // squeeze the parameter bar.
            bar->setMinimumSize(bar->size());
            ToolBar1->insertWidget(next, bar)->setObjectName(QStringLiteral("pParamToolBar"));
        }
    }
}

void TRPropForm::SelectRunModel(const QString &Name)
{
    // The loop goes on after a match, so of several models with the same title the last becomes
    // the default. Without a match the default stays, and the combos are still synchronised.
    for (int i = 0; runModels_ && i < runModels_->Count(); ++i)
        if (runModels_->GetModel(i)->Title == Name)
            runModels_->SetDefaultModel(runModels_->GetModel(i));
    SyncModelCombos(runModels_.get());
}

// The list is borrowed, and its owner must keep it alive while it is set here. The run combo is
// refilled only when it shows the same list.
void TRPropForm::SetDesignModels(TModelList *Models)
{
    designModels_ = Models;
    fillCombo(cbDesignModels, Models);
    if (Models == runModels_.get())
        fillCombo(cbRunModels, Models);
}

void TRPropForm::fillCombo(QComboBox *Combo, const TModelList *Models)
{
    // One empty line per model: the delegate draws the titles.
    const QSignalBlocker block(Combo);
    // Once lines are added to an empty combo its current line is the first, whatever the default
    // model is. Callers that need the right line follow with SyncModelCombos.
    Combo->clear();
    // The closed combo shows the text of its current line: the title.
    for (int i = 0; Models && i < Models->Count(); ++i)
        Combo->addItem(Models->GetModel(i)->Title);
}

void TRPropForm::SetSource(TRptSource *Source)
{
    // An unchanged source is not passed on again, so this call cannot be used to refill the boxes.
    if (Source == source_)
        return;
    source_ = Source;
    for (TRptCommonListBox *b : {static_cast<TRptCommonListBox *>(RptFieldList1),
                                 static_cast<TRptCommonListBox *>(RptDetailList1),
                                 static_cast<TRptCommonListBox *>(RptGroupListBox1),
                                 static_cast<TRptCommonListBox *>(RptSortList1)})
        b->SetSource(Source);
}

void TRPropForm::SetSourceDataSet(TDataSet *DataSet) { RSrc->SetDataSet(DataSet); }

void TRPropForm::SetCaption(const QString &Caption) { setWindowTitle(Caption); }

void TRPropForm::TakeDataSetColumns(TDataSet *DataSet)
{
    // The old columns go before the new ones are read, so a null data set leaves the source
    // without columns.
    RSrc->SetInternalFields(false);
    RSrc->Columns().Clear();
    int position = 0;
    for (int i = 0; DataSet && i < DataSet->FieldCount(); ++i) {
        TField *field = DataSet->Fields()[i];
        if (!field->Visible())
            continue;
        // The empty second argument is the expression. A field without one is treated as a plain
        // data field: it can be neither copied nor deleted in the field list.
        TDataFieldInfo *info = RSrc->AddField(field->DisplayName(), QString(), int(field->DataType()));
        if (!info)
            continue;
        info->Title = field->DisplayName();
        // Only numbers and dates take over the display format as their picture; other fields keep
        // the picture AddField gave them.
        if (dynamic_cast<TNumericField *>(field) || dynamic_cast<TDateTimeField *>(field))
            info->Picture = field->DisplayFormat();
        // The position advances only for fields that were added, so the order has no gaps: of
        // three fields with the second hidden, the first gets 0 and the third gets 1.
        info->SetOrder(TDataFieldInfo::DetailOrder, position++);
    }
    // The order lists are rebuilt before the boxes refill, so that they see the new positions.
    RSrc->Columns().RebuildOrderLists();
    for (TRptCommonListBox *b : {static_cast<TRptCommonListBox *>(RptFieldList1),
                                 static_cast<TRptCommonListBox *>(RptDetailList1)})
        b->Refill();
}

void TRPropForm::TakeGridColumns(TCustomPowerDBGrid *Grid)
{
    RSrc->SetInternalFields(false);
    RSrc->Columns().Clear();
    // Stored models were made with this width (2.5 centimetres an inch),
    // so widths stay as users saw them.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 dots an inch is assumed, which also keeps the division below away from
    // zero.
    const double ppi = screen ? screen->logicalDotsPerInch() : 96.0;
    int position = 0;
    for (int i = 0; Grid && i < Grid->Columns()->Count(); ++i) {
        TColumn *column = Grid->Columns()->Items(i);
        TField *field = column->Field();
        // Columns without a field have no data to print, and of the special column kinds only
        // check boxes are taken.
        if (!field || (column->ExtraType() != ceNormal && column->ExtraType() != ceCheckBox))
            continue;
        TDataFieldInfo *info = RSrc->AddField(field->DisplayName(), QString(), int(field->DataType()));
        if (!info)
            continue;
        info->Title = column->Title()->Caption();
        if (dynamic_cast<TNumericField *>(field) || dynamic_cast<TDateTimeField *>(field))
            info->Picture = field->DisplayFormat();
        // At 96 dots an inch a column 96 pixels wide gets 96 / 96 * 2.5 + 1 = 3.5, one 192 pixels
        // wide gets 6. Changing the factor would make new widths disagree with those in stored
        // models.
        info->Width = column->Width() / ppi * 2.5 + 1;
        info->SetOrder(TDataFieldInfo::DetailOrder, position++);
    }
    RSrc->Columns().RebuildOrderLists();
    for (TRptCommonListBox *b : {static_cast<TRptCommonListBox *>(RptFieldList1),
                                 static_cast<TRptCommonListBox *>(RptDetailList1)})
        b->Refill();
}

// ------------------------------------------------------------ result kind

void TRPropForm::SetResultKind(int Kind)
{
    // An equal kind skips applyResultKind, so a change in the rights or filters alone does not
    // refresh the pages through this call.
    if (Kind == resultKind_)
        return;
    resultKind_ = Kind;
    applyResultKind();
}

// These two kinds alone enable the run model combo, Save as and the presentation page.
bool TRPropForm::IsReportOrExcelKind() const
{
    return resultKind_ == StatResultKind::Report || resultKind_ == StatResultKind::Excel;
}

int TRPropForm::modelRights() const { return GetReport()->RunOptions.ModelRights; }

// The rights are a bit mask: 1 for local models, 2 for global ones. With rights 2 a local model
// gives 2 & 1 = 0 and is refused; rights 3 allow both.
bool TRPropForm::rightsAllow(bool Global) const { return (modelRights() & (Global ? 2 : 1)) != 0; }

void TRPropForm::applyResultKind()
{
    using namespace rpropform_cpp;
    // Runs after resultKind_ was changed, because UpdateModelButtons reads the new kind to decide
    // on Save as.
    SyncModelCombos(runModels_.get());
    const TStatReport *report = GetReport();
    const bool presentationKind = IsReportOrExcelKind();
    tbPrint->setEnabled(resultKind_ == StatResultKind::Report);
    cbRunModels->setEnabled(presentationKind);
    const bool fastReport = report->RunOptions.UseFastReport;
    // Three conditions together: a kind that uses a layout, no fast report, and a right that fits
    // the report, with a shared report needing the right for global models.
    const bool presentation = presentationKind && !fastReport && rightsAllow(report->Shared);
    // The tab depends on the fast report option alone, so it keeps its place while another result
    // kind switches the page off.
    pages_[PagePresentation] = {presentation, !fastReport};
    const bool filters = paramForm_ && (paramForm_->HasFilters() || report->RunOptions.CustomWhere);
    // With rights 0 the presentation page is off, so the filters page is switched on even without
    // filters and the window has something to show. Its tab then stays hidden.
    const bool filtersPage = filters || modelRights() == 0;
    pages_[PageFilters] = {filtersPage, filters};
    // With both pages on, the user's current page is left alone; with just one, that one is
    // brought up. SetActivePage reads the flags stored above, so they must come first.
    if (filtersPage && !presentation)
        SetActivePage(tsFilters);
    else if (!filtersPage && presentation)
        SetActivePage(tsPresentation);
    refreshTabs();
    mFilter->setVisible(filtersPage);
    mModels->setVisible(presentation);
}

void TRPropForm::UpdateADOExportItem()
{
    const QString name = GetReport()->RunOptions.ADOExportTypeName;
    // Without a chosen format the brackets hold text 63, which says that the setting is missing,
    // and the entry is disabled. It must be called again whenever the format name changes, as
    // mResultClick does.
    miADOExport->setText(LC1->GetConst(62) +
                         QStringLiteral("(%1)").arg(name.isEmpty() ? LC1->GetConst(63) : name));
    miADOExport->setEnabled(!name.isEmpty());
}

// ------------------------------------------------------------ showing

void TRPropForm::ShowForm()
{
    // With the process-wide flag on, the show handler runs without the window appearing. Otherwise
    // show() reaches FormShow through showEvent, so it must not be called here as well.
    // ShowHandlerOff suppresses it on both ways.
    if (RunFormShowFlag()) {
        if (!ShowHandlerOff)
            FormShow();
    } else {
        show();
    }
}

// For a window that is already open setVisible changes nothing; raise and activateWindow then
// bring it to the front.
void TRPropForm::ShowRunForm()
{
    setVisible(true);
    raise();
    activateWindow();
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. They must not run FormShow again, which would move the page and the focus under the
// user.
void TRPropForm::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    if (!Event->spontaneous() && !ShowHandlerOff)
        FormShow();
}

void TRPropForm::FormShow()
{
    formShowRan_ = true;
    TStatReport *report = GetReport();
    for (QComboBox *c : {cbRunModels, cbDesignModels}) {
        const TModelList *list = rpropform_cpp::comboList(this, c);
        const QSignalBlocker block(c);
        // The line comes from the list's default model, and -1 leaves the combo without a
        // selection. The blocker above keeps this from looking like a change.
        c->setCurrentIndex(list && list->Default ? list->IndexOf(list->Default) : -1);
    }
    // The report's title is only a fallback: a title text already present in the generation info
    // is kept.
    TCellStyleInfo &title = source_->GenerationInfo().TitleStyle;
    if (title.Text.isEmpty())
        title.Text = report->Title;
    // FormShow can run more than once, so the suffix is added only when missing: "Rapport" becomes
    // "Rapport - Sales" and stays so on the next showing.
    if (!windowTitle().endsWith(QStringLiteral(" - ") + report->Title))
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + report->Title);
    // This can hide the entry but not bring it back: when applyResultKind has hidden it, isVisible
    // is already false.
    mFilter->setVisible(paramForm_ != nullptr && mFilter->isVisible());
    miGrid->setVisible(paramForm_ && report->Kind == srkReport);
    // A tool bar entry shows by its action.
    for (QAction *entry : ToolBar1->actions())
        if (ToolBar1->widgetForAction(entry) == tbUpdate)
            entry->setVisible(paramForm_ && !report->UpdateTable.isEmpty());
    if (PageVisible(tsFilters)) {
        // Enabled before the focus is set, since a disabled widget cannot take the focus.
        sbUserParams->setEnabled(true);
        SetActivePage(tsFilters);
        if (paramForm_)
            paramForm_->FocusFirstParam();
    }
    // The hook comes last, so it sees the window with its title, page and focus settled.
    if (RunFormShownHook())
        RunFormShownHook()(this);
}

// Runs at each activation of the window, so the filters are brought up to date after the user has
// worked in another window.
void TRPropForm::FormActivate()
{
    if (paramForm_)
        paramForm_->RefreshActiveFilters();
    sbUserParams->setEnabled(true);
}

bool TRPropForm::event(QEvent *Event)
{
    // The activation is handled in addition to the base class, which still gets the event below.
    if (Event->type() == QEvent::WindowActivate)
        FormActivate();
    return TorvCustomForm::event(Event);
}

void TRPropForm::MarkRequiredLabels()
{
    if (paramForm_)
        PlaceRequiredParamControls(this, sbUserParams, paramForm_);
}

QString TRPropForm::GetReportTitle() const
{
    // A batch is told from a single report by the suffix " [B]". A report of another kind gets an
    // empty title.
    const TStatReport *report = GetReport();
    if (report->Kind == srkReport)
        return GetFileName(*report);
    if (report->Kind == srkBatch)
        return GetFileName(*report) + QStringLiteral(" [B]");
    return QString();
}

// ------------------------------------------------------------ runs

bool TRPropForm::NeedsQuery() { return !GetReport()->RunOptions.UseFastReport; }


void TRPropForm::tbPreviewClick()
{
    // A refusal ends the click before the guard below exists, so RunClickDone is not called for a
    // run that was not admitted.
    if (!QueryRunClick())
        return;
    // A scope guard and not a call at the end, because RunReport may throw and the click must be
    // closed then too.
    const auto done = OnScopeExit([this] { RunClickDone(); });
    if (paramForm_)
        paramForm_->ParamsChanged();
    // Taking the focus away ends an edit in progress, so an editor that stores its value on losing
    // the focus does so before the run.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    RunReport(0, nullptr);
}

// Unlike tbPreviewClick this does not call ParamsChanged, so the report is rebuilt without
// announcing new parameters. It does not ask QueryRunClick either.
void TRPropForm::btnReopenClick()
{
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    RunReport(0, nullptr);
}

// Prints without announcing changed parameters; MenuItem1Click is the variant that calls
// ParamsChanged first.
void TRPropForm::tbPrintClick() { RunReport(1, nullptr); }

void TRPropForm::MenuItem1Click()
{
    if (paramForm_)
        paramForm_->ParamsChanged();
    RunReport(1, nullptr);
}

void TRPropForm::tbUpdateClick()
{
    // An update is worked out from the parameter form, so it is an error to ask for one without
    // it. FormShow hides the button in that case.
    if (!paramForm_)
        throw Exception(QStringLiteral("RPropForm: not assigned ParamsController"));
    // A callback, when set, replaces the parameter form's own dialog.
    if (ExecuteUpdateDialog)
        ExecuteUpdateDialog(paramForm_);
    else
        paramForm_->ExecuteUpdateDialog();
}

// Runs one click with another result kind and then returns to the previous one. tbPreviewClick
// asks QueryRunClick again inside this call, so that method and RunClickDone must bear nesting.
void TRPropForm::runOnce(int Kind)
{
    if (!QueryRunClick())
        return;
    const auto done = OnScopeExit([this] { RunClickDone(); });
    const int previous = resultKind_;
    // Declared after the first guard and so run before it: the old kind is back, with its pages
    // and buttons, by the time RunClickDone is called. This holds when the run throws as well.
    const auto restore = OnScopeExit([this, previous] { SetResultKind(previous); });
    SetResultKind(Kind);
    tbPreviewClick();
}

// Turns the menu tag into a kind: the ADO entry's tag 5 is run as kind 6. Items without a tag must
// not be connected here, as their missing data would read as 0.
void TRPropForm::miExcelFileClick(QAction *Item) { runOnce(Item->data().toInt() + 1); }

void TRPropForm::miGridClick(QAction *Item)
{
    // The rows are prepared against the current source before the run starts; without a parameter
    // form there are no rows and the run follows directly.
    if (paramForm_)
        paramForm_->Rows().PrepareData(source_, false);
    miExcelFileClick(Item);
}

void TRPropForm::mResultClick()
{
    TStatReport *report = GetReport();
    // A reference and not a copy, so the assignments after OK change the report's own options.
    TStatReportRunOptions &o = report->RunOptions;
    TfStatResOptions dialog(this);
    TStatResultOptions values;
    values.TopRows = o.TopRowsReport;
    values.UseTopRows = o.UseTopRowsReport;
    values.ResultKind = o.ResultKind;
    values.SelectFile = o.SelectFile;
    values.FileName = o.FileName;
    values.ExcelNumbers = o.ExcelNumbers;
    values.OpenAfterSave = o.OpenExcelFileAfterSave;
    values.ADOExportTypeName = o.ADOExportTypeName;
    values.OnlyVisibleFields = o.ExportOnlyVisibleFields;
    dialog.SetOptions(values);
    // Grid output needs a parameter form and is not offered for a batch.
    dialog.fGrid->setEnabled(paramForm_ && report->Kind != srkBatch);
    dialog.pTopRecs->setVisible(paramForm_ != nullptr);
    // The dialog works on its own set of values, so Cancel leaves the report's options untouched.
    if (!runDialog(&dialog))
        return;
    if (paramForm_)
        paramForm_->ParamsChanged();
    const TStatResultOptions &v = dialog.Options();
    o.TopRowsReport = v.TopRows;
    o.UseTopRowsReport = v.UseTopRows;
    // The stored kind is one byte wide, so result kinds have to stay within 0 to 255.
    o.ResultKind = quint8(v.ResultKind);
    o.SelectFile = v.SelectFile;
    o.FileName = v.FileName;
    o.ExcelNumbers = v.ExcelNumbers;
    o.OpenExcelFileAfterSave = v.OpenAfterSave;
    o.ADOExportTypeName = v.ADOExportTypeName;
    o.ExportOnlyVisibleFields = v.OnlyVisibleFields;
    // The options are stored before this, and the export entry is updated last because it reads
    // the format name back from the report.
    SetResultKind(v.ResultKind);
    UpdateADOExportItem();
}

void TRPropForm::mFilterClick()
{
    // Moves the focus off the parameter fields before their order is edited.
    ToolBar1->setFocus();
    if (paramForm_)
        paramForm_->EditInputOrder();
}

void TRPropForm::mModelsClick()
{
    if (!runModels_)
        return;
    TfStatOrder dialog(this);
    dialog.OrderFileName = runModels_->GetOrderFileName();
    QStringList models, files;
    for (int i = 0; i < runModels_->Count(); ++i) {
        const TModelInfo *m = runModels_->GetModel(i);
        // The prefix keeps a global and a local model with the same title apart. Both lists are
        // filled in one pass, so line i of the titles and line i of the files name the same model.
        const QString prefix = m->Global ? QStringLiteral("G_") : QStringLiteral("L_");
        models << prefix + m->Title;
        files << prefix + m->FileName.toUpper();
    }
    dialog.SetLines(models, files);
    runDialog(&dialog);
    // The dialog's own flag decides and not its answer, so an order changed there is loaded
    // however the dialog was closed.
    if (dialog.Changed) {
        runModels_->Reload();
        // Refilled explicitly, because SyncModelCombos refills only when the number of lines
        // differs, and a new order keeps the number the same.
        fillCombo(cbRunModels, runModels_.get());
        if (designModels_ == runModels_.get())
            fillCombo(cbDesignModels, designModels_);
        SyncModelCombos(runModels_.get());
    }
}

bool TRPropForm::runDialog(QDialog *Dialog)
{
    // An installed runner replaces the modal loop and its result counts as the answer. Callers
    // keep their dialogs on the stack, so a runner must not keep the pointer.
    if (DialogRunner())
        return DialogRunner()(Dialog);
    return Dialog->exec() == QDialog::Accepted;
}

// ------------------------------------------------------------ models

QComboBox *TRPropForm::comboOf(const TModelList *Models) const
{
    // When both pointers name one list the design combo is the answer; SyncModelCombos then
    // carries the line over to the run combo.
    return Models == designModels_ ? cbDesignModels : cbRunModels;
}

// The three buttons of the presentation page work on the design list; with another sender the run
// list is used.
TModelList *TRPropForm::listOf(const QObject *Button) const
{
    return Button == tbRename || Button == tbSaveAs || Button == tbDelMod ? designModels_ : runModels_.get();
}

void TRPropForm::SwitchModel(QComboBox *Combo)
{
    // Read before the question, because saving a model may refill the combos and move the current
    // line.
    const int index = Combo ? Combo->currentIndex() : -1;
    if (!QuerySaveModel())
        return;
    TModelList *list = Combo == cbDesignModels ? designModels_ : runModels_.get();
    if (TModelInfo *model = list && index >= 0 ? list->GetModel(index) : nullptr) {
        // Choosing the model that is already the default applies it to the source again, while
        // another model becomes the default. With no list or line neither happens, and the combos
        // are just synchronised.
        if (model->IsDefault())
            model->ApplyToSourceIfAny();
        else
            model->SetDefault(true);
    }
    SyncModelCombos(list);
    modified_ = false;
}

void TRPropForm::SyncModelCombos(TModelList *Models)
{
    // Done before the null check, so the buttons are brought up to date even without a list.
    UpdateModelButtons();
    if (!Models)
        return;
    QComboBox *combo = comboOf(Models);
    const int index = Models->Default ? Models->IndexOf(Models->Default) : -1;
    {
        const QSignalBlocker block(combo);
        // Compares counts, not titles. A caller that renames or reorders models must update the
        // lines itself.
        if (combo->count() != Models->Count())
            fillCombo(combo, Models);
        combo->setCurrentIndex(index);
    }
    // Outside a batch both combos show the same models, so the other one gets the same line. In a
    // batch they may stand for different lists and are left apart.
    if (GetReport()->Kind != srkBatch) {
        QComboBox *other = combo == cbDesignModels ? cbRunModels : cbDesignModels;
        const QSignalBlocker block(other);
        if (other->count() != combo->count())
            fillCombo(other, Models);
        other->setCurrentIndex(index);
    }
}

void TRPropForm::UpdateModelButtons()
{
    const int rights = modelRights();
    tbSaveAs->setEnabled(rights != 0 && IsReportOrExcelKind());
    // Rename and Delete need all that Save as needs, and a model besides.
    bool rename = tbSaveAs->isEnabled() && designModels_ && designModels_->Count() > 0;
    // The right must fit the default model: with rights 1 a global default gives 1 & 2 = 0 and
    // both buttons go off.
    if (rename && designModels_->Default)
        rename = rightsAllow(designModels_->Default->Global);
    tbRename->setEnabled(rename);
    tbDelMod->setEnabled(rename);
}

void TRPropForm::RenameModel(QObject *Button)
{
    TModelList *list = listOf(Button);
    TModelInfo *model = list ? list->Default : nullptr;
    if (!model)
        return;
    // A locked report keeps its global models; local ones can still be renamed.
    if (GetReport()->Locked && model->Global) {
        rpropform_cpp::inform(LC1->GetConst(46));
        return;
    }
    TModelPropForm dialog(this);
    dialog.setWindowTitle(tbRename->toolTip());
    dialog.SetModelName(model->Title);
    dialog.SetAFCode(model->AFCode);
    dialog.SetAFCodeEnabled(true);
    dialog.cbGlobal->setChecked(model->Global);
    // The box shows where the model belongs but cannot be changed, as renaming does not move a
    // model between local and global.
    dialog.cbGlobal->setEnabled(false);
    if (!runDialog(&dialog))
        return;
    model->SetTitle(dialog.GetModelName());
    model->SetAFCode(dialog.GetAFCode());
    // The line's text is changed in place, which keeps the current line. The model may stand in
    // both combos, so both are looked through.
    for (QComboBox *c : {cbRunModels, cbDesignModels})
        if (const TModelList *shown = rpropform_cpp::comboList(this, c); shown && shown->IndexOf(model) >= 0)
            c->setItemText(shown->IndexOf(model), model->Title);
}

void TRPropForm::SaveModelAs(QObject *Button)
{
    TModelList *list = listOf(Button);
    if (!list)
        return;
    const TStatReport *report = GetReport();
    const int rights = modelRights();
    TModelInfo *current = list->Default;
    TModelPropForm dialog(this);
    dialog.setWindowTitle(tbSaveAs->toolTip());
    // The code can be typed only when there is no current model; otherwise the current model's
    // code is taken over.
    dialog.SetAFCodeEnabled(current == nullptr);
    if (current) {
        dialog.SetModelName(current->Title);
        dialog.SetAFCode(current->AFCode);
        // A global model is offered as global again only to a user with right 2.
        dialog.cbGlobal->setChecked(current->Global && (rights & 2));
    }
    // A locked or unshared report takes no new global models, so the box is cleared and fixed
    // whatever was set above.
    if (report->Locked || !report->Shared) {
        dialog.cbGlobal->setChecked(false);
        dialog.cbGlobal->setEnabled(false);
    } else {
        // There is a choice only with both rights. With rights 2 and a global current model the
        // box stays checked and disabled.
        dialog.cbGlobal->setEnabled(rights == 3);
    }
    if (!runDialog(&dialog))
        return;
    const bool global = dialog.cbGlobal->isChecked();
    TModelInfo *model = current;
    // The same title with the same scope overwrites the current model; a difference in either
    // makes a new one. Saving local "A" as global "A" thus leaves the local model in place.
    if (!current || current->Title != dialog.GetModelName() || current->Global != global) {
        model = list->AddNewModel(global);
        model->Open();
        model->SetTitle(dialog.GetModelName());
        model->SetAFCode(dialog.GetAFCode());
        fillCombo(comboOf(list), list);
    }
    // Called before Save, so what the hook changes in the model is written with it.
    if (Button == tbSaveAs)
        AfterSaveModelAs(model);
    model->Save();
    list->SetDefaultModel(model);
    SyncModelCombos(list);
    modified_ = false;
}

void TRPropForm::DeleteModel(QObject *Button)
{
    TModelList *list = listOf(Button);
    if (!list)
        return;
    TModelInfo *model = list->Default;
    if (model && GetReport()->Locked && model->Global) {
        rpropform_cpp::inform(LC1->GetConst(46));
        return;
    }
    if (model && rpropform_cpp::yes(LC1->GetConst(2))) {
        BeforeDeleteModel(model);
        // The path is taken while the model still exists. A false answer from the cache is an
        // error only if the file is still on disk, so a model without a file can be removed too.
        // The exception leaves the model in the list.
        const QString file = model->GetFullFileName();
        // The INI cache forgets the file with it.
        if (!TIFileCash::DeleteFile(file) && QFile::exists(file))
            throw Exception(QStringLiteral("Cannot delete the file \"%1\".").arg(file));
        // Must be taken before the delete, as the model can no longer be looked up afterwards.
        const int index = list->IndexOf(model);
        // The lines below count on the list no longer holding the model once it is deleted.
        delete model;
        // The neighbour that moved into the gap becomes the default, or the last model if the end
        // was deleted: of five models, deleting index 1 selects index 1, deleting index 4 gives
        // min(4, 3) = 3.
        if (list->Count() > 0)
            list->SetDefaultModel(list->GetModel(qMin(index, list->Count() - 1)));
        fillCombo(comboOf(list), list);
    }
    SyncModelCombos(list);
}

bool TRPropForm::QuerySaveModel() { return askSaveModel(); }

bool TRPropForm::askSaveModel()
{
    // Asks only when there are unsaved changes and a right to save them. The answer is true
    // whatever the user chooses, so after a No the switch or close goes on.
    if (modelRights() != 0 && modified_ && rpropform_cpp::yes(LC1->GetConst(57)))
        SaveModelAs(tbSaveAs);
    return true;
}

// ------------------------------------------------------------ fields

TDataFieldInfo *TRPropForm::selectedField() const { return RptFieldList1->ColumnAt(RptFieldList1->currentRow()); }

void TRPropForm::ViewProperty()
{
    // The box with the focus is the one meant. A tool button does not take the focus when clicked,
    // so the list still has it. The sort list is left out.
    auto *box = dynamic_cast<TRptCommonListBox *>(focusWidget());
    if (box && box != RptSortList1)
        box->ShowProperties(false);
}

void TRPropForm::RightBtnClick()
{
    // A detail order of -1 means that the field is not among the printed columns, so a field
    // already there is left alone. The new position is the present count: with three columns the
    // field gets 3 and comes last.
    TDataFieldInfo *field = selectedField();
    if (!field || field->Order(TDataFieldInfo::DetailOrder) != -1)
        return;
    field->SetOrder(TDataFieldInfo::DetailOrder, source_->Columns().GetOrderList(TDataFieldInfo::DetailOrder).Count());
}

// Order -1 takes the column out of the detail list; the field itself stays in the source.
void TRPropForm::LeftBtnClick()
{
    if (TDataFieldInfo *column = RptDetailList1->ColumnAt(RptDetailList1->currentRow()))
        column->SetOrder(TDataFieldInfo::DetailOrder, -1);
}

void TRPropForm::LeftAllBtnClick()
{
    // A copy: each change rebuilds the order list.
    const TDataFieldList &columns = source_->Columns().GetOrderList(TDataFieldInfo::DetailOrder);
    QList<TDataFieldInfo *> printed;
    for (int i = 0; i < columns.Count(); ++i)
        printed << columns.Items(i);
    for (TDataFieldInfo *column : printed)
        column->SetOrder(TDataFieldInfo::DetailOrder, -1);
}

void TRPropForm::RptFieldList1Click()
{
    // Only a calculated field, one with an expression, may be deleted.
    const TDataFieldInfo *field = selectedField();
    tbDelField->setEnabled(field && !field->Expression().isEmpty());
}

void TRPropForm::tbDelFieldClick()
{
    TDataFieldInfo *field = selectedField();
    if (!field || field->Expression().isEmpty())
        return;
    source_->BeginUpdate();
    {
        // The guard ends the update even if Delete throws. The inner block closes it before
        // RebuildColumns, which thus works outside the update.
        const auto end = OnScopeExit([this] { source_->EndUpdate(); });
        source_->Columns().Delete(source_->Columns().IndexOf(field));
    }
    source_->RebuildColumns();
    // The deleted field must not be used from here on. The list is refilled first, and then the
    // delete button is set by the new selection.
    RptFieldList1->Refill();
    RptFieldList1Click();
}

void TRPropForm::miCopyClick()
{
    // Emptied first, so an attempt to copy a plain field also disables Paste.
    copiedField_.reset();
    const TDataFieldInfo *field = selectedField();
    if (!field || field->Expression().isEmpty())
        return;
    // A separate object and not a pointer to the field, so Paste still works after the original
    // was deleted.
    copiedField_ = std::make_unique<TDataFieldInfo>(source_, field->Name(), field->Expression());
    copiedField_->Assign(*field);
}

void TRPropForm::miPasteClick()
{
    if (!copiedField_)
        return;
    TDataFieldInfo *field = source_->AddField(copiedField_->Name(), copiedField_->Expression(),
                                              copiedField_->DataType);
    // AddField sets up name, expression and type; Assign brings the remaining properties. If no
    // field could be added there is nothing to fill.
    if (field)
        field->Assign(*copiedField_);
    // A copy serves for one paste; the next one needs a new Copy.
    copiedField_.reset();
    RptFieldList1->Refill();
    modified_ = true;
}

bool TRPropForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Enter on a selected field or column opens its properties.
    if ((Watched == RptFieldList1 || Watched == RptDetailList1) && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        auto *box = static_cast<TRptFieldList *>(Watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && box->ColumnAt(box->currentRow())) {
            box->ShowProperties(false);
            // The key is consumed here, so the list does not act on it a second time.
            return true;
        }
    }
    if (Watched == RptFieldList1) {
        if (Event->type() == QEvent::FocusIn) {
            tbFieldProp->setEnabled(true);
            RptFieldList1Click();
        } else if (Event->type() == QEvent::FocusOut && !tbFieldProp->underMouse() && !tbDelField->underMouse()) {
            // Reached only when the mouse is over neither button. A click on one of them may take
            // the focus from the list, and a button disabled at that moment would lose the click.
            tbFieldProp->setEnabled(false);
            tbDelField->setEnabled(false);
        }
    }
    return TorvCustomForm::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ closing

void TRPropForm::closeEvent(QCloseEvent *Event)
{
    bool canClose = true;
    // The outside query comes first, so the user is not asked to save for a close that is refused
    // anyway.
    FormCloseQuery(this, canClose);
    if (!canClose || !QuerySaveModel()) {
        Event->ignore();
        return;
    }
    // The base class may still refuse, so the form is released only after an accepted event.
    TorvCustomForm::closeEvent(Event);
    if (Event->isAccepted())
        formClose();
}

void TRPropForm::formClose()
{
    // A child that still held the mouse would keep it from other windows after this one is gone.
    if (QWidget *grabber = QWidget::mouseGrabber(); grabber && isAncestorOf(grabber))
        grabber->releaseMouse();
    // Done while paramForm_ is still set, so handlers started by the lost focus can still use it.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    // No handler reaches the parameter form after this: its owner frees it.
    paramForm_ = nullptr;
    // The hook, when installed, takes over the release, and FreeOnClose then has no effect.
    // deleteLater is used and not delete, because the close event is still being handled on this
    // object.
    if (ReleaseRunFormHook())
        ReleaseRunFormHook()(this);
    else if (FreeOnClose)
        deleteLater();
    QCoreApplication::processEvents();
}

// ------------------------------------------------------------ process-wide

bool &TRPropForm::RunFormShowFlag()
{
    // Shared by the whole process and false until set; ShowForm reads it through this reference.
    static bool flag = false;
    return flag;
}

std::function<void(TRPropForm *)> &TRPropForm::RunFormShownHook()
{
    // Empty until assigned, so FormShow tests it before the call.
    static std::function<void(TRPropForm *)> hook;
    return hook;
}

std::function<void(TRPropForm *)> &TRPropForm::ReleaseRunFormHook()
{
    // While empty, formClose falls back on FreeOnClose.
    static std::function<void(TRPropForm *)> hook;
    return hook;
}

TRPropForm::TDialogRunner &TRPropForm::DialogRunner()
{
    // While empty, runDialog shows its dialogs modally.
    static TDialogRunner runner;
    return runner;
}

// ------------------------------------------------------------ drill-down

void SetDrilldownHandler(QObject *Object, const TDrilldownHandlerCode &Code)
{
    // Replaces both parts of the slot together; an empty Code switches the drill-down off.
    rpropform_cpp::handler() = {Object, Code};
}

// Looks at the code alone: a handler without an object still counts.
bool HasDrilldownHandler() { return bool(rpropform_cpp::handler().Code); }

TDocumentOpenParams DrilldownOpenParams(const TDrilldownReportRunParams &Params)
{
    TDocumentOpenParams out;
    for (const TDrilldownOption &o : Params.Options)
        out.Options << o.Name;
    for (const QString &line : Params.Values) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Split at the first equals sign: "A=1=2" gives the name "A" and the value "1=2". Lines
        // without a sign, or starting with one, have no name and are dropped.
        if (eq > 0)
            out.Values.insert(line.left(eq), line.mid(eq + 1));
    }
    return out;
}

void RunDrilldownHandler(const QString &Name, const QString &BaseTable, const QString &Title, bool Shared,
                         const TDrilldownReportRunParams *Params)
{
    // A copy: the handler may replace the slot while it runs.
    const TDrilldownHandlerCode code = rpropform_cpp::handler().Code;
    // Without a handler the request does nothing and reports nothing.
    if (!code)
        return;
    // Null is passed on as null, so the handler can tell a call without parameters from one with
    // an empty set.
    if (!Params) {
        code(Name, BaseTable, Title, Shared, nullptr);
        return;
    }
    // A local object: the handler gets its address for the length of the call and must copy what
    // it wants to keep.
    const TDocumentOpenParams params = DrilldownOpenParams(*Params);
    code(Name, BaseTable, Title, Shared, &params);
}
