#include "orv_lib/stat/ui/options/statoptions.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/sys/shellui.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/grid/gridstate.h"
#include "orv_lib/proto/ui/gridoperator/findtable.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/options/frfilesmanager.h"
#include "orv_lib/stat/ui/options/optionparts.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace statoptions_cpp {

using statdialogs::Named;

QCheckBox *check(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *c = Named<QCheckBox>(Parent, Name);
    c->setText(Text);
    return c;
}

QLineEdit *numberEdit(QWidget *Parent, const char *Name, const QString &Hint = QString())
{
    auto *e = Named<QLineEdit>(Parent, Name);
    e->setMaximumWidth(70);
    e->setToolTip(Hint);
    return e;
}

QComboBox *stateCombo(QWidget *Parent, const char *Name)
{
    auto *c = Named<QComboBox>(Parent, Name);
    c->addItems({QString::fromUtf8("По умолчанию"), QString::fromUtf8("Включить"), QString::fromUtf8("Отключить")});
    return c;
}

// A count the user typed: the stored value when the text is no number.
bool isFileKind(int Kind)
{
    return Kind == StatResultKind::DBase || Kind == StatResultKind::Paradox || Kind == StatResultKind::Excel;
}

const char *const kMark = "USE_IN_TEMP_TABLE_RESULT";

// Sets the mark of the select row with that ID (the row posted at once).
void setMark(TDataSet *Select, int ID, bool On)
{
    if (!Select->Locate(QStringLiteral("ID"), ID, TLocateOptions()))
        return;
    if (Select->FieldByName(QLatin1String(kMark))->AsBoolean() == On)
        return;
    Select->Edit();
    Select->FieldByName(QLatin1String(kMark))->SetAsBoolean(On);
    Select->Post();
}

QString working() { return UserBtnWorkingDir(); }

} // namespace statoptions_cpp

bool StatInitScriptEditAllowed(TDBAccess *Access)
{
    if (!GetStatRights() || (Access && Access->IsAdministrator()))
        return true;
    const IRTValuePtr right = FindUserRight(QStringLiteral("dskModifInitScript"));
    return right && !right->IsNull() && right->AsBoolean();
}

TfStatOptions::TfStatOptions(QWidget *Parent) : QDialog(Parent), exportList_(std::make_unique<TADOExportList>())
{
    setObjectName(QStringLiteral("fStatOptions"));
    setWindowTitle(QStringLiteral("Options"));
    pTop = statdialogs::Named<QWidget>(this, "pTop");
    PC = statdialogs::Named<QTabWidget>(this, "PC");
    buildMain();
    buildInit();
    TabSheetVars = statdialogs::Named<QWidget>(PC, "TabSheetVars");
    fVarsText = statdialogs::Named<QPlainTextEdit>(TabSheetVars, "fVarsText");
    (new QVBoxLayout(TabSheetVars))->addWidget(fVarsText);
    PC->addTab(TabSheetMain, QString::fromUtf8("Общие"));
    PC->addTab(TabSheetInit, QString::fromUtf8("Скрипт инициализации"));
    PC->addTab(TabSheetVars, QString::fromUtf8("Переменные запроса"));

    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Annuler"));
    auto *top = new QVBoxLayout(pTop);
    top->setContentsMargins(6, 6, 6, 0);
    top->addWidget(PC);
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(pTop, 1);
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));

    connect(btnDirMacros, &QToolButton::clicked, this,
            [this] { pmDirMacros->popup(btnDirMacros->mapToGlobal(QPoint(0, btnDirMacros->height()))); });
    connect(pmDirMacros, &QMenu::triggered, this, [this](QAction *Action) { InsertDirMacro(Action->text()); });
    connect(ResultButtons, &QButtonGroup::idClicked, this, [this] { fExcelClick(); });
    connect(chbUseFastReport, &QCheckBox::clicked, this, [this] { chbUseFastReportClick(); });
    connect(sbFastReportSettings, &QToolButton::clicked, this, [this] {
        if (report_ && ManageFastReportFiles)
            ManageFastReportFiles(*report_);
    });
    connect(fUseTempTableResult, &QCheckBox::clicked, this, [this] { fUseTempTableResultClick(); });
    connect(fWordWrap, &QCheckBox::toggled, this, [this](bool On) {
        fProcText->setLineWrapMode(On ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        fProcText->setHorizontalScrollBarPolicy(On ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        QString table = fLookupTable->text();
        if (ChooseLookupTable && ChooseLookupTable(table))
            fLookupTable->setText(table);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(btnChooseExtFileRes, &QToolButton::clicked, this, [this] {
        const QString chosen = ChooseExtResultFile ? ChooseExtResultFile(fExtFileName->text()) : QString();
        if (!chosen.isEmpty())
            SetChosenExtResultFile(chosen);
    });
    connect(gSelect, &QTableWidget::cellClicked, this, [this](int Row, int Column) {
        if (Column == 0)
            ToggleTempTableMark(Row);
    });
    connect(mgSelAll, &QAction::triggered, this, [this] { SetAllTempTableMarks(true); });
    connect(mgUnselAll, &QAction::triggered, this, [this] { SetAllTempTableMarks(false); });
    connect(bOk, &QPushButton::clicked, this, &TfStatOptions::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    ChooseLookupTable = [this](QString &Table) {
        TFindTableDlg dialog(this);
        dialog.LocateField = QStringLiteral("NAME");
        dialog.LocateValue = Table;
        if (!dialog.ExecuteForDatabase(access_ ? access_ : TDBAccess::GetDefaultDBAccess()))
            return false;
        Table = dialog.TNAME();
        return true;
    };
    ChooseExtResultFile = [this](const QString &Start) {
        const QString expanded = ExpandWorkingDirMarker(Start);
        const QString start = expanded.isEmpty() ? UserBtnBaseDir() : expanded;
        return QFileDialog::getOpenFileName(this, QString(), QDir::fromNativeSeparators(start),
                                            QStringLiteral("Excel files (*.xls *.xlsx);;Any files (*)"));
    };
    EditHints = [this](TQueryHintsInfo &Hints) {
        TfrmQueryHints dialog(this);
        dialog.SetHints(Hints);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        Hints = dialog.Hints();
        return true;
    };
    ManageFastReportFiles = [this](TStatReport &Report) {
        TStatFRFilesManagerAdapter adapter(designer_);
        ShowFastReportFilesManager(Report, &adapter, this);
    };

    SetAccess(TDBAccess::GetDefaultDBAccess());
    SetScriptEditable(StatInitScriptEditAllowed(access_));
    LoadFromReport(nullptr);
}

TfStatOptions::~TfStatOptions() = default;

void TfStatOptions::buildMain()
{
    using namespace statoptions_cpp;
    TabSheetMain = Named<QWidget>(PC, "TabSheetMain");
    auto *columns = new QHBoxLayout(TabSheetMain);
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 1);

    gbQuery = Named<QGroupBox>(TabSheetMain, "gbQuery");
    gbQuery->setTitle(QStringLiteral("Query"));
    auto *q = new QGridLayout(gbQuery);
    fTopSQL = check(gbQuery, "fTopSQL", QString::fromUtf8("Limiter la sélection:"));
    fNTopSQL = numberEdit(gbQuery, "fNTopSQL");
    q->addWidget(fTopSQL, 0, 0);
    q->addWidget(fNTopSQL, 0, 1);
    auto *lLoad = Named<QLabel>(gbQuery, "lCntLoad");
    lLoad->setText(QString::fromUtf8("Догрузка записей:"));
    edCntLoadAddIncrementReq = numberEdit(gbQuery, "edCntLoadAddIncrementReq",
                                          QString::fromUtf8("Сколько записей добавлять по кнопке \"Отобразить N\""));
    edCntLoadAddLimitReq =
        numberEdit(gbQuery, "edCntLoadAddLimitReq", QString::fromUtf8("Максимальное ограничение количества записей"));
    auto *load = new QHBoxLayout;
    load->addWidget(edCntLoadAddIncrementReq);
    load->addWidget(edCntLoadAddLimitReq);
    q->addWidget(lLoad, 1, 0);
    q->addLayout(load, 1, 1);
    fDist = check(gbQuery, "fDist", QStringLiteral("Select distinct"));
    fJoinOpt = check(gbQuery, "fJoinOpt", QString::fromUtf8("Оптимизировать SQL запрос"));
    fEmptyOnVoidFilter = check(gbQuery, "fEmptyOnVoidFilter", QString::fromUtf8("Пустой результат без основных фильтров"));
    q->addWidget(fDist, 2, 0, 1, 2);
    q->addWidget(fJoinOpt, 3, 0, 1, 2);
    q->addWidget(fEmptyOnVoidFilter, 4, 0, 1, 2);
    auto *lNoLock = Named<QLabel>(gbQuery, "lNoLock");
    lNoLock->setText(QStringLiteral("SELECT NOLOCK"));
    fNoLock = stateCombo(gbQuery, "fNoLock");
    lNoLock->setBuddy(fNoLock);
    q->addWidget(lNoLock, 5, 0);
    q->addWidget(fNoLock, 5, 1);
    auto *lMaxDOP = Named<QLabel>(gbQuery, "lMaxDOP");
    lMaxDOP->setText(QStringLiteral("MaxDOP"));
    eMaxDOP = numberEdit(gbQuery, "eMaxDOP");
    lMaxDOP->setBuddy(eMaxDOP);
    q->addWidget(lMaxDOP, 6, 0);
    q->addWidget(eMaxDOP, 6, 1);
    chbRunOnSecond = check(gbQuery, "chbRunOnSecond", QString::fromUtf8("Выполнить на вторичной реплике"));
    q->addWidget(chbRunOnSecond, 7, 0, 1, 2);
    auto *lConv = Named<QLabel>(gbQuery, "lConvParamsState");
    lConv->setText(QString::fromUtf8("Преобразование параметров в переменные"));
    fConvParamsState = stateCombo(gbQuery, "fConvParamsState");
    lConv->setBuddy(fConvParamsState);
    q->addWidget(lConv, 8, 0);
    q->addWidget(fConvParamsState, 8, 1);
    Button2 = statdialogs::Button(gbQuery, "Button2", QString::fromUtf8("Дополнительно"));
    q->addWidget(Button2, 9, 1);
    left->addWidget(gbQuery);

    gbReport = Named<QGroupBox>(TabSheetMain, "gbReport");
    gbReport->setTitle(QStringLiteral("Report"));
    auto *r = new QGridLayout(gbReport);
    fTopRep = check(gbReport, "fTopRep", QString::fromUtf8("Limiter la sélection:"));
    fNTopRep = numberEdit(gbReport, "fNTopRep");
    r->addWidget(fTopRep, 0, 0);
    r->addWidget(fNTopRep, 0, 1);
    fWhere = check(gbReport, "fWhere", QStringLiteral("Allow manual filter"));
    cbUseLookupMasterFilters = check(gbReport, "cbUseLookupMasterFilters", QString::fromUtf8("Использовать связанные фильтры"));
    fSaveBinary = check(gbReport, "fSaveBinary", QStringLiteral("Create resource file"));
    r->addWidget(fWhere, 1, 0, 1, 2);
    r->addWidget(cbUseLookupMasterFilters, 2, 0, 1, 2);
    r->addWidget(fSaveBinary, 3, 0, 1, 2);
    pLookup = Named<QWidget>(gbReport, "pLookup");
    auto *lookup = new QHBoxLayout(pLookup);
    lookup->setContentsMargins(0, 0, 0, 0);
    auto *lLookup = Named<QLabel>(pLookup, "lLookupTable");
    lLookup->setText(QString::fromUtf8("Использовать для поиска по таблице:"));
    fLookupTable = Named<QLineEdit>(pLookup, "fLookupTable");
    lLookup->setBuddy(fLookupTable);
    Button1 = statdialogs::Button(pLookup, "Button1", QStringLiteral("..."));
    Button1->setMaximumWidth(28);
    lookup->addWidget(lLookup);
    lookup->addWidget(fLookupTable, 1);
    lookup->addWidget(Button1);
    r->addWidget(pLookup, 4, 0, 1, 2);
    left->addWidget(gbReport);
    left->addStretch();

    gbResult = Named<QGroupBox>(TabSheetMain, "gbResult");
    gbResult->setTitle(QStringLiteral("Result"));
    auto *g = new QGridLayout(gbResult);
    ResultButtons = new QButtonGroup(this);
    statoptions::AddKindRadios(gbResult, ResultButtons, g,
                               {{&fReport, "fReport", "Report", StatResultKind::Report},
                                {&fGrid, "fGrid", "Grid", StatResultKind::Grid},
                                {&fDBase, "fDBase", "DBase file", StatResultKind::DBase},
                                {&fParadox, "fParadox", "Paradox file", StatResultKind::Paradox},
                                {&fExcel, "fExcel", "Excel file", StatResultKind::Excel},
                                {&rbADO, "rbADO", "ADO", StatResultKind::ADO},
                                {&fPivotTable, "fPivotTable", "Сводная таблица", StatResultKind::PivotTable}});
    chbUseFastReport = check(gbResult, "chbUseFastReport", QString::fromUtf8("Использовать FastReport"));
    sbFastReportSettings = Named<QToolButton>(gbResult, "sbFastReportSettings");
    sbFastReportSettings->setText(QStringLiteral("..."));
    auto *fr = new QHBoxLayout;
    fr->addWidget(chbUseFastReport);
    fr->addWidget(sbFastReportSettings);
    fr->addStretch();
    g->addLayout(fr, StatResultKind::Report - 1, 1);
    cbNumbers = check(gbResult, "cbNumbers", QStringLiteral("Export numbers"));
    cbOpenExcelFileAfterSave = check(gbResult, "cbOpenExcelFileAfterSave", QString::fromUtf8("Открыть экспорт. файл"));
    auto *excel = new QHBoxLayout;
    excel->addWidget(cbNumbers);
    excel->addWidget(cbOpenExcelFileAfterSave);
    excel->addStretch();
    g->addLayout(excel, StatResultKind::Excel - 1, 1);
    chbExcelFitPageWide = check(gbResult, "chbExcelFitPageWide", QString::fromUtf8("Excel: не более 1 стр. в ширину"));
    g->addWidget(chbExcelFitPageWide, 7, 1);
    QHBoxLayout *ado = statoptions::AddExportChooser(this, gbResult, exportList_.get(), lblADOName, btnADO, pmADO);
    g->addLayout(ado, StatResultKind::ADO - 1, 1);
    auto *lFile = Named<QLabel>(gbResult, "lFile");
    lFile->setText(QStringLiteral("Result file name"));
    fFile = Named<QLineEdit>(gbResult, "fFile");
    lFile->setBuddy(fFile);
    btnDirMacros = Named<QToolButton>(gbResult, "btnDirMacros");
    btnDirMacros->setText(QStringLiteral("%"));
    pmDirMacros = Named<QMenu>(this, "pmDirMacros");
    statoptions::AddDirMacros(pmDirMacros);
    auto *file = new QHBoxLayout;
    file->addWidget(fFile, 1);
    file->addWidget(btnDirMacros);
    g->addWidget(lFile, 8, 0);
    g->addLayout(file, 8, 1);
    fSelect = check(gbResult, "fSelect", QStringLiteral("Allow select result file name"));
    chbPromptOnReplace = check(gbResult, "chbPromptOnReplace", QStringLiteral("Prompt on replace"));
    chbOnlyVisibleFilds = check(gbResult, "chbOnlyVisibleFilds", QString::fromUtf8("только видимые поля"));
    g->addWidget(fSelect, 9, 1);
    g->addWidget(chbPromptOnReplace, 10, 1);
    g->addWidget(chbOnlyVisibleFilds, 11, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(12, 1);
    columns->addWidget(gbResult, 1);
}

void TfStatOptions::buildInit()
{
    using namespace statoptions_cpp;
    TabSheetInit = Named<QWidget>(PC, "TabSheetInit");
    auto *page = new QVBoxLayout(TabSheetInit);
    pInit = Named<QWidget>(TabSheetInit, "pInit");
    page->addWidget(pInit);
    auto *init = new QVBoxLayout(pInit);
    init->setContentsMargins(0, 0, 0, 0);
    auto *head = new QGridLayout;
    auto *lTitle = Named<QLabel>(pInit, "lProcTitle");
    lTitle->setText(QStringLiteral("Comment:"));
    fProcTitle = Named<QLineEdit>(pInit, "fProcTitle");
    lTitle->setBuddy(fProcTitle);
    head->addWidget(lTitle, 0, 0);
    head->addWidget(fProcTitle, 0, 1, 1, 3);
    fAutoProc = Named<QRadioButton>(pInit, "fAutoProc");
    fAutoProc->setText(QStringLiteral("Always"));
    fManProc = Named<QRadioButton>(pInit, "fManProc");
    fManProc->setText(QStringLiteral("By request"));
    auto *mode = new QButtonGroup(this);
    mode->addButton(fAutoProc);
    mode->addButton(fManProc);
    fUseTempTableResult = check(pInit, "fUseTempTableResult", QString::fromUtf8("Использовать временную таблицу"));
    fWordWrap = check(pInit, "fWordWrap", QString::fromUtf8("Перенос строк в редакторе скрипта"));
    head->addWidget(fAutoProc, 1, 0);
    head->addWidget(fManProc, 1, 1);
    head->addWidget(fUseTempTableResult, 1, 2);
    head->addWidget(fWordWrap, 1, 3);
    head->setColumnStretch(1, 1);
    init->addLayout(head);

    Panel4 = Named<QLabel>(pInit, "Panel4");
    init->addWidget(Panel4);
    PCScript = Named<QStackedWidget>(pInit, "PCScript");
    TabSheetScript = Named<QWidget>(PCScript, "TabSheetScript");
    fProcText = Named<QPlainTextEdit>(TabSheetScript, "fProcText");
    fProcText->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *script = new QVBoxLayout(TabSheetScript);
    script->setContentsMargins(0, 0, 0, 0);
    script->addWidget(fProcText);
    TabSheetTempTable = Named<QWidget>(PCScript, "TabSheetTempTable");
    gSelect = Named<QTableWidget>(TabSheetTempTable, "gSelect");
    gSelect->setColumnCount(3);
    gSelect->setHorizontalHeaderLabels({QString(), QStringLiteral("Alias"), QStringLiteral("Title")});
    gSelect->horizontalHeader()->setStretchLastSection(true);
    gSelect->setColumnWidth(0, 24);
    gSelect->setColumnWidth(1, 140);
    gSelect->verticalHeader()->hide();
    gSelect->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gSelect->setSelectionBehavior(QAbstractItemView::SelectRows);
    gSelect->setContextMenuPolicy(Qt::ActionsContextMenu);
    mgSelAll = new QAction(LCText(QStringLiteral("db_list"), 26), gSelect);
    mgSelAll->setObjectName(QStringLiteral("mgSelAll"));
    mgUnselAll = new QAction(LCText(QStringLiteral("db_list"), 27), gSelect);
    mgUnselAll->setObjectName(QStringLiteral("mgUnselAll"));
    if (mgSelAll->text() == QLatin1String("26"))
        mgSelAll->setText(QStringLiteral("Select all"));
    if (mgUnselAll->text() == QLatin1String("27"))
        mgUnselAll->setText(QStringLiteral("Unselect all"));
    gSelect->addAction(mgSelAll);
    gSelect->addAction(mgUnselAll);
    pmSelect = nullptr;
    auto *temp = new QVBoxLayout(TabSheetTempTable);
    temp->setContentsMargins(0, 0, 0, 0);
    temp->addWidget(gSelect);
    PCScript->addWidget(TabSheetScript);
    PCScript->addWidget(TabSheetTempTable);
    init->addWidget(PCScript, 1);

    auto *ext = new QHBoxLayout;
    auto *lExt = Named<QLabel>(pInit, "lExtFileName");
    lExt->setText(QString::fromUtf8("Открывать файл:"));
    fExtFileName = Named<QLineEdit>(pInit, "fExtFileName");
    lExt->setBuddy(fExtFileName);
    btnChooseExtFileRes = Named<QToolButton>(pInit, "btnChooseExtFileRes");
    btnChooseExtFileRes->setText(QStringLiteral("..."));
    ext->addWidget(lExt);
    ext->addWidget(fExtFileName, 1);
    ext->addWidget(btnChooseExtFileRes);
    init->addLayout(ext);
    // The script page's caption stands over the editor.
    Panel4->setText(QString::fromUtf8("Скрипт"));
}

void TfStatOptions::SetDesigner(TfStatQuery *Designer)
{
    designer_ = Designer;
    if (Designer && Designer->DBAccess()) {
        SetAccess(Designer->DBAccess());
        SetScriptEditable(StatInitScriptEditAllowed(Designer->DBAccess()));
    }
}

void TfStatOptions::SetAccess(TDBAccess *Access)
{
    access_ = Access;
    const bool secondary = Access && Access->Connection() && Access->Connection()->HasSecondary();
    chbRunOnSecond->setEnabled(secondary);
}

void TfStatOptions::SetScriptEditable(bool Editable)
{
    scriptEditable_ = Editable;
    fProcText->setReadOnly(!Editable);
    fProcTitle->setReadOnly(!Editable);
    fExtFileName->setReadOnly(!Editable);
    for (QWidget *w : std::initializer_list<QWidget *>{fAutoProc, fManProc, fUseTempTableResult, btnChooseExtFileRes})
        w->setEnabled(Editable);
    mgSelAll->setEnabled(Editable);
    mgUnselAll->setEnabled(Editable);
}

int TfStatOptions::SelectedKind() const { return ResultButtons->checkedId(); }

void TfStatOptions::LoadFromReport(TStatReport *Report)
{
    report_ = Report;
    bOk->setEnabled(Report != nullptr);
    const TStatReport empty;
    const TStatReport &h = Report ? *Report : empty;
    const TStatReportRunOptions &o = h.RunOptions;
    eMaxDOP->setText(QString::number(o.MaxDOP));
    chbRunOnSecond->setChecked(o.RunOnSecondRO);
    fTopSQL->setChecked(o.UseTopRows);
    fNTopSQL->setText(QString::number(o.TopRows));
    edCntLoadAddIncrementReq->setText(QString::number(o.LoadIncrement));
    edCntLoadAddLimitReq->setText(QString::number(o.LoadLimit));
    fDist->setChecked(o.SelectDistinct);
    fJoinOpt->setChecked(o.SQLOptimization);
    fEmptyOnVoidFilter->setChecked(o.EmptyOnVoidFilter);
    fNoLock->setCurrentIndex(o.NoLock <= 2 ? o.NoLock : 0);
    fTopRep->setChecked(o.UseTopRowsReport);
    fNTopRep->setText(QString::number(o.TopRowsReport));
    fWhere->setChecked(o.CustomWhere);
    cbUseLookupMasterFilters->setChecked(o.UseLookupMasterFilters);
    QAbstractButton *kind = ResultButtons->button(o.ResultKind);
    (kind ? kind : fReport)->setChecked(true);
    lblADOName->setText(o.ADOExportTypeName);
    fFile->setText(o.FileName);
    fSelect->setChecked(o.SelectFile);
    chbPromptOnReplace->setChecked(o.PromptOnReplaceFile);
    cbNumbers->setChecked(o.ExcelNumbers);
    cbOpenExcelFileAfterSave->setChecked(o.OpenExcelFileAfterSave);
    chbOnlyVisibleFilds->setChecked(o.ExportOnlyVisibleFields);
    chbUseFastReport->setChecked(o.UseFastReport);
    chbExcelFitPageWide->setChecked(o.ExcelFitPageWide);
    fProcText->setPlainText(h.InitProc.Script);
    fProcTitle->setText(h.InitProc.ProcTitle);
    (h.InitProc.AutoRun ? fAutoProc : fManProc)->setChecked(true);
    fUseTempTableResult->setChecked(h.InitProc.UseProcTempTableResult);
    fExtFileName->setText(h.InitProc.ExtResultFile);
    hints_ = QueryHintsOf(o);
    pLookup->setVisible(h.Shared);
    fillTempTableGrid();
    rememberedMarks_ = TempTableMarks();
    fUseTempTableResultClick();
    applyKindRules(false);
    // A value the kind does not use is shown as it is stored until the user
    // picks another kind; only the boxes the rules clear go.
    chbOnlyVisibleFilds->setChecked(chbOnlyVisibleFilds->isEnabled() && o.ExportOnlyVisibleFields);
    if (GetFastReportOptionsEnabled())
        chbUseFastReport->setChecked(chbUseFastReport->isEnabled() && o.UseFastReport);
    applyKindRules(false);
}

void TfStatOptions::fillTempTableGrid()
{
    fillingGrid_ = true;
    gSelect->setRowCount(0);
    TDataSet *select = designer_ ? designer_->TSelect : nullptr;
    if (select && select->Active()) {
        const TBookmark mark = select->GetBookmark();
        for (select->First(); !select->Eof(); select->Next()) {
            if (select->FieldByName(QStringLiteral("KIND"))->AsString() == QLatin1String("P"))
                continue;
            const int row = gSelect->rowCount();
            gSelect->insertRow(row);
            auto *flag = new QTableWidgetItem;
            flag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            flag->setCheckState(select->FieldByName(QLatin1String(statoptions_cpp::kMark))->AsBoolean() ? Qt::Checked
                                                                                                          : Qt::Unchecked);
            flag->setData(Qt::UserRole, select->FieldByName(QStringLiteral("ID"))->AsInteger());
            gSelect->setItem(row, 0, flag);
            gSelect->setItem(row, 1, new QTableWidgetItem(select->FieldByName(QStringLiteral("ALIAS"))->AsString()));
            gSelect->setItem(row, 2, new QTableWidgetItem(select->FieldByName(QStringLiteral("TITLE"))->AsString()));
        }
        if (select->BookmarkValid(mark))
            select->GotoBookmark(mark);
    }
    fillingGrid_ = false;
}

QList<int> TfStatOptions::TempTableMarks() const
{
    QList<int> out;
    for (int r = 0; r < gSelect->rowCount(); ++r)
        if (gSelect->item(r, 0)->checkState() == Qt::Checked)
            out << gSelect->item(r, 0)->data(Qt::UserRole).toInt();
    return out;
}

bool TfStatOptions::hasTempTableMark() const { return !TempTableMarks().isEmpty(); }

void TfStatOptions::ToggleTempTableMark(int Row)
{
    if (!scriptEditable_ || Row < 0 || Row >= gSelect->rowCount())
        return;
    QTableWidgetItem *flag = gSelect->item(Row, 0);
    const bool on = flag->checkState() != Qt::Checked;
    if (designer_ && designer_->TSelect)
        statoptions_cpp::setMark(designer_->TSelect, flag->data(Qt::UserRole).toInt(), on);
    flag->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TfStatOptions::SetAllTempTableMarks(bool On)
{
    if (!scriptEditable_)
        return;
    for (int r = 0; r < gSelect->rowCount(); ++r)
        if ((gSelect->item(r, 0)->checkState() == Qt::Checked) != On)
            ToggleTempTableMark(r);
}

void TfStatOptions::restoreTempTableMarks()
{
    TDataSet *select = designer_ ? designer_->TSelect : nullptr;
    if (!select || !select->Active())
        return;
    const TBookmark mark = select->GetBookmark();
    QList<int> ids;
    // The parameter rows are not the grid's: they keep their marks.
    for (select->First(); !select->Eof(); select->Next())
        if (select->FieldByName(QStringLiteral("KIND"))->AsString() != QLatin1String("P"))
            ids << select->FieldByName(QStringLiteral("ID"))->AsInteger();
    for (int id : ids)
        statoptions_cpp::setMark(select, id, rememberedMarks_.contains(id));
    if (select->BookmarkValid(mark))
        select->GotoBookmark(mark);
}

void TfStatOptions::applyKindRules(bool ClearDisabled)
{
    const int kind = SelectedKind();
    const bool excel = kind == StatResultKind::Excel;
    btnADO->setEnabled(kind == StatResultKind::ADO);
    lblADOName->setEnabled(kind == StatResultKind::ADO);
    cbNumbers->setEnabled(excel);
    cbOpenExcelFileAfterSave->setEnabled(excel);
    const bool visibleOnly =
        kind == StatResultKind::DBase || kind == StatResultKind::Paradox || kind == StatResultKind::ADO;
    chbOnlyVisibleFilds->setEnabled(visibleOnly);
    if (ClearDisabled && !visibleOnly)
        chbOnlyVisibleFilds->setChecked(false);
    const bool fastReport = GetFastReportOptionsEnabled();
    const bool frKind = kind == StatResultKind::Report || excel;
    chbUseFastReport->setEnabled(frKind);
    // Hidden FastReport options keep the stored values.
    if (fastReport && ClearDisabled && !frKind)
        chbUseFastReport->setChecked(false);
    sbFastReportSettings->setEnabled(chbUseFastReport->isChecked());
    chbExcelFitPageWide->setEnabled(excel && chbUseFastReport->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{chbUseFastReport, sbFastReportSettings, chbExcelFitPageWide})
        w->setVisible(fastReport);
}

void TfStatOptions::fExcelClick() { applyKindRules(true); }

void TfStatOptions::chbUseFastReportClick() { applyKindRules(false); }

void TfStatOptions::fUseTempTableResultClick()
{
    const bool temp = fUseTempTableResult->isChecked();
    PCScript->setCurrentWidget(temp ? TabSheetTempTable : TabSheetScript);
    Panel4->setText(temp ? QString::fromUtf8("Временная таблица") : QString::fromUtf8("Скрипт"));
}

void TfStatOptions::Button2Click()
{
    TQueryHintsInfo hints = hints_;
    if (EditHints && EditHints(hints))
        hints_ = hints;
}

void TfStatOptions::InsertDirMacro(const QString &Macro) { fFile->insert(Macro); }

void TfStatOptions::SetChosenExtResultFile(const QString &FileName)
{
    QString name = QDir::toNativeSeparators(FileName).replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString work = statoptions_cpp::working();
    work.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!work.isEmpty()) {
        if (!work.endsWith(QLatin1Char('\\')))
            work += QLatin1Char('\\');
        name.replace(work, QStringLiteral("[WorkingDir]\\"), Qt::CaseInsensitive);
    }
    fExtFileName->setText(name);
}

void TfStatOptions::bOkClick()
{
    if (!report_)
        return;
    const int kind = SelectedKind();
    if (statoptions_cpp::isFileKind(kind) && !fSelect->isChecked() && fFile->text().isEmpty()) {
        PC->setCurrentWidget(TabSheetMain);
        fFile->setFocus();
        ShowErrorMessage(QStringLiteral("Result file name is required"));
        return;
    }
    if (fUseTempTableResult->isChecked() && !hasTempTableMark()) {
        PC->setCurrentWidget(TabSheetInit);
        PCScript->setCurrentWidget(TabSheetTempTable);
        ShowErrorMessage(QString::fromUtf8("Не выбрано ни одного поля для временной таблицы скрипта инициализации."));
        return;
    }
    TStatReportRunOptions &o = report_->RunOptions;
    bool number = false;
    const qint32 dop = eMaxDOP->text().trimmed().toInt(&number);
    o.MaxDOP = number ? dop : 0;
    o.RunOnSecondRO = chbRunOnSecond->isChecked();
    o.UseTopRows = fTopSQL->isChecked();
    o.TopRows = statoptions::RowCountOf(fNTopSQL, o.TopRows);
    o.LoadIncrement = statoptions::RowCountOf(edCntLoadAddIncrementReq, o.LoadIncrement);
    o.LoadLimit = statoptions::RowCountOf(edCntLoadAddLimitReq, o.LoadLimit);
    o.SelectDistinct = fDist->isChecked();
    o.SQLOptimization = fJoinOpt->isChecked();
    o.EmptyOnVoidFilter = fEmptyOnVoidFilter->isChecked();
    o.NoLock = quint8(fNoLock->currentIndex() < 0 ? 0 : fNoLock->currentIndex());
    o.UseTopRowsReport = fTopRep->isChecked();
    o.TopRowsReport = statoptions::RowCountOf(fNTopRep, o.TopRowsReport);
    o.CustomWhere = fWhere->isChecked();
    o.UseLookupMasterFilters = cbUseLookupMasterFilters->isChecked();
    o.ResultKind = quint8(kind);
    o.ADOExportTypeName = lblADOName->text();
    o.FileName = fFile->text();
    o.SelectFile = fSelect->isChecked();
    o.PromptOnReplaceFile = chbPromptOnReplace->isChecked();
    o.ExcelNumbers = cbNumbers->isChecked();
    o.OpenExcelFileAfterSave = cbOpenExcelFileAfterSave->isChecked();
    o.ExportOnlyVisibleFields = chbOnlyVisibleFilds->isChecked();
    // With the FastReport options hidden the stored choice stays.
    if (GetFastReportOptionsEnabled()) {
        o.UseFastReport = chbUseFastReport->isChecked();
        o.ExcelFitPageWide = chbExcelFitPageWide->isChecked();
    }
    const TQueryHintsInfo hints{hints_.GroupHint, hints_.UnionHint, hints_.JoinHint, o.NoLock};
    SetQueryHints(o, hints);
    TInitProcInfo &p = report_->InitProc;
    p.Script = fProcText->toPlainText();
    p.ProcTitle = fProcTitle->text();
    p.AutoRun = fAutoProc->isChecked();
    p.UseProcTempTableResult = fUseTempTableResult->isChecked();
    p.ExtResultFile = fExtFileName->text();
    rememberedMarks_ = TempTableMarks();
    accept();
}

void TfStatOptions::done(int Result)
{
    if (Result != QDialog::Accepted)
        restoreTempTableMarks();
    QDialog::done(Result);
}

void TfStatOptions::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    QRect area;
    GetDesktopWorkArea(area);
    if (area.isValid() && area.height() < height())
        setGeometry(x(), area.top(), width(), area.height());
    CenterControlOnWorkArea(this);
    for (QAbstractButton *b : ResultButtons->buttons())
        b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// ---------------------------------------------------------------- the designer's button

bool EditStatQueryOptions(TfStatQuery &Holder, QWidget *Parent)
{
    TStatReport *header = Holder.GetStatReport();
    if (!header)
        return false;
    TfStatOptions dialog(Parent);
    dialog.SetDesigner(&Holder);
    dialog.LoadFromReport(header);
    dialog.fLookupTable->setText(Holder.LookupTableName);
    dialog.fSaveBinary->setChecked(Holder.SaveBinary);
    dialog.fVarsText->setPlainText(Holder.VariablesText);
    dialog.fConvParamsState->setCurrentIndex(
        Holder.ConvertParamsIntoVarsState >= 0 && Holder.ConvertParamsIntoVarsState <= 2 ? Holder.ConvertParamsIntoVarsState
                                                                                         : 0);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Holder.LookupTableName = dialog.fLookupTable->text().trimmed();
    Holder.SaveBinary = dialog.fSaveBinary->isChecked();
    Holder.VariablesText = dialog.fVarsText->toPlainText();
    Holder.ConvertParamsIntoVarsState = dialog.fConvParamsState->currentIndex();
    return true;
}
