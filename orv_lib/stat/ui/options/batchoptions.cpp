#include "orv_lib/stat/ui/options/batchoptions.h"

#include "orv_lib/expr/rtparams.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/lists/userbuttons.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"
#include "orv_lib/stat/batch/batchreport.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/dialogs/statresoptions.h"
#include "orv_lib/stat/ui/options/frfilesmanager.h"
#include "orv_lib/stat/ui/options/optionparts.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace batchoptions_cpp {

using statdialogs::Named;

QCheckBox *check(QWidget *Parent, const char *Name, const char *Text)
{
    auto *c = Named<QCheckBox>(Parent, Name);
    c->setText(QString::fromUtf8(Text));
    return c;
}

bool isFileKind(int Kind)
{
    return Kind == StatResultKind::DBase || Kind == StatResultKind::Paradox || Kind == StatResultKind::Excel ||
           Kind == StatResultKind::ADO;
}

// The result folder of a batch without one: the run-time folder of
// batches, else the working folder's folder of batches and the title.
QString defaultFolder(const QString &Title)
{
    try {
        const QString runtime = RtParamVals().GetExpressionText(QStringLiteral("STB_REP_SAVE_PATH")).trimmed();
        if (!runtime.isEmpty())
            return runtime;
    } catch (const ERtParamsErr &) {
    }
    QString work = UserBtnWorkingDir();
    work.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!work.isEmpty() && !work.endsWith(QLatin1Char('\\')))
        work += QLatin1Char('\\');
    return work + QString::fromUtf8("Пакеты запросов") + QLatin1Char('\\') + Title;
}

} // namespace batchoptions_cpp

TfBatchOptions::TfBatchOptions(QWidget *Parent) : QDialog(Parent), exportList_(std::make_unique<TADOExportList>())
{
    using namespace batchoptions_cpp;
    setObjectName(QStringLiteral("fBatchOptions"));
    setWindowTitle(QString::fromUtf8("Параметры пакета"));

    auto *gbResult = Named<QGroupBox>(this, "gbResult");
    gbResult->setTitle(QString::fromUtf8("Результат"));
    auto *g = new QGridLayout(gbResult);
    ResultButtons = new QButtonGroup(this);
    statoptions::AddKindRadios(gbResult, ResultButtons, g,
                               {{&fReport, "fReport", "Отчет", StatResultKind::Report},
                                {&fDBase, "fDBase", "Файлы DBase", StatResultKind::DBase},
                                {&fParadox, "fParadox", "Файлы Paradox", StatResultKind::Paradox},
                                {&fExcel, "fExcel", "Файлы Excel", StatResultKind::Excel},
                                {&rbADO, "rbADO", "ADO", StatResultKind::ADO}});
    chbUseFastReport = check(gbResult, "chbUseFastReport", "Использовать FastReport");
    sbFastReportSettings = Named<QToolButton>(gbResult, "sbFastReportSettings");
    sbFastReportSettings->setText(QStringLiteral("..."));
    auto *fr = new QHBoxLayout;
    fr->addWidget(chbUseFastReport);
    fr->addWidget(sbFastReportSettings);
    fr->addStretch();
    g->addLayout(fr, 0, 1);
    chbExportNumbers = check(gbResult, "chbExportNumbers", "Экспортировать цифры");
    cbOpenExcelFileAfterSave = check(gbResult, "cbOpenExcelFileAfterSave", "Открыть экспорт. файл");
    auto *excel = new QHBoxLayout;
    excel->addWidget(chbExportNumbers);
    excel->addWidget(cbOpenExcelFileAfterSave);
    excel->addStretch();
    g->addLayout(excel, 3, 1);
    QHBoxLayout *ado = statoptions::AddExportChooser(this, gbResult, exportList_.get(), lblADOName, btnADO, pmADO);
    g->addLayout(ado, 4, 1);
    auto *lPath = Named<QLabel>(gbResult, "lPath");
    lPath->setText(QString::fromUtf8("Каталог по умолчанию"));
    fPath = Named<QLineEdit>(gbResult, "fPath");
    lPath->setBuddy(fPath);
    bSelPath = Named<QToolButton>(gbResult, "bSelPath");
    bSelPath->setText(QStringLiteral("..."));
    PopupMenu1 = Named<QMenu>(this, "PopupMenu1");
    statoptions::AddDirMacros(PopupMenu1);
    bSelPath->setMenu(PopupMenu1);
    bSelPath->setPopupMode(QToolButton::MenuButtonPopup);
    auto *path = new QHBoxLayout;
    path->addWidget(fPath, 1);
    path->addWidget(bSelPath);
    g->addWidget(lPath, 5, 0);
    g->addLayout(path, 5, 1);
    fSelect = check(gbResult, "fSelect", "Разрешить выбор каталога");
    chbOnlyVisibleFields = check(gbResult, "chbOnlyVisibleFields", "Только видимые поля");
    g->addWidget(fSelect, 6, 1);
    g->addWidget(chbOnlyVisibleFields, 7, 1);
    g->setColumnStretch(1, 1);

    auto *gbData = Named<QGroupBox>(this, "gbData");
    gbData->setTitle(QString::fromUtf8("Данные"));
    auto *d = new QGridLayout(gbData);
    fTopRep = check(gbData, "fTopRep", "Ограничить кол-во записей");
    fNTopRep = Named<QLineEdit>(gbData, "fNTopRep");
    fNTopRep->setMaximumWidth(70);
    d->addWidget(fTopRep, 0, 0);
    d->addWidget(fNTopRep, 0, 1);
    fEmptyOnVoidFilterN = check(gbData, "fEmptyOnVoidFilterN", "Пустой результат, если не заполнены основные фильтры");
    d->addWidget(fEmptyOnVoidFilterN, 1, 0, 1, 3);
    fIndependedNodes = check(gbData, "fIndependedNodes", "Загружать детали одним запросом");
    chbExcelFitPageWide = check(gbData, "chbExcelFitPageWide", "Excel: не более 1 стр. в ширину");
    d->addWidget(fIndependedNodes, 2, 0, 1, 3);
    d->addWidget(chbExcelFitPageWide, 3, 0, 1, 3);
    d->setColumnStretch(2, 1);

    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QString::fromUtf8("Отмена"));
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(8, 8, 8, 0);
    all->addWidget(gbResult);
    all->addWidget(gbData);
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));
    all->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(460);

    connect(PopupMenu1, &QMenu::triggered, this, [this](QAction *Action) { InsertDirMacro(Action->text()); });
    connect(bSelPath, &QToolButton::clicked, this, [this] {
        const QString folder = ChooseFolder ? ChooseFolder(fPath->text()) : QString();
        if (!folder.isEmpty())
            fPath->setText(folder);
    });
    connect(ResultButtons, &QButtonGroup::idClicked, this, [this] { fReportClick(); });
    connect(chbUseFastReport, &QCheckBox::clicked, this, [this] { chbUseFastReportClick(); });
    connect(sbFastReportSettings, &QToolButton::clicked, this, [this] {
        if (batch_ && ManageFastReportFiles)
            ManageFastReportFiles(*batch_);
    });
    connect(bOk, &QPushButton::clicked, this, &TfBatchOptions::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    ChooseFolder = [this](const QString &Start) {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString::fromUtf8("Каталог результата пакета"),
                                                                 QDir::fromNativeSeparators(Start));
        return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
    };
    ManageFastReportFiles = [this](TBatchReport &Batch) {
        if (!Batch.GetStatReport())
            return;
        TBatchFRFilesManagerAdapter adapter(&Batch);
        ShowFastReportFilesManager(*Batch.GetStatReport(), &adapter, this);
    };
    fReport->setChecked(true);
    applyKindRules(false);
}

TfBatchOptions::~TfBatchOptions() = default;

int TfBatchOptions::SelectedKind() const { return ResultButtons->checkedId(); }

void TfBatchOptions::SetBatch(TBatchReport *Batch)
{
    batch_ = Batch;
    const TStatReport *h = Batch ? Batch->GetStatReport() : nullptr;
    bOk->setEnabled(h != nullptr);
    if (!h)
        return;
    const TStatReportRunOptions &o = h->RunOptions;
    QAbstractButton *kind = ResultButtons->button(o.ResultKind);
    (kind ? kind : fReport)->setChecked(true);
    fPath->setText(!o.FileName.isEmpty() ? o.FileName : batchoptions_cpp::defaultFolder(h->Title));
    fSelect->setChecked(o.SelectFile);
    lblADOName->setText(o.ADOExportTypeName);
    fTopRep->setChecked(o.UseTopRowsReport);
    fNTopRep->setText(QString::number(o.TopRowsReport));
    fEmptyOnVoidFilterN->setChecked(o.EmptyOnVoidFilter);
    chbExportNumbers->setChecked(o.ExcelNumbers);
    cbOpenExcelFileAfterSave->setChecked(o.OpenExcelFileAfterSave);
    chbOnlyVisibleFields->setChecked(o.ExportOnlyVisibleFields);
    chbUseFastReport->setChecked(o.UseFastReport);
    chbExcelFitPageWide->setChecked(o.ExcelFitPageWide);
    fIndependedNodes->setChecked(Batch->IndependedNodes);
    setWindowTitle(QString::fromUtf8("Параметры пакета") + QStringLiteral(" - ") + h->Title);
    applyKindRules(false);
}

void TfBatchOptions::applyKindRules(bool ClearDisabled)
{
    using batchoptions_cpp::isFileKind;
    const int kind = SelectedKind();
    const bool files = isFileKind(kind);
    fPath->setEnabled(files);
    // The folder field shows whether it is in use by its colour.
    fPath->setBackgroundRole(files ? QPalette::Base : QPalette::Light);
    QPalette palette = fPath->palette();
    palette.setColor(QPalette::Base, files ? QWidget::palette().color(QPalette::Base)
                                           : QWidget::palette().color(QPalette::Light));
    fPath->setPalette(palette);
    fSelect->setEnabled(files);
    bSelPath->setEnabled(files);
    btnADO->setEnabled(kind == StatResultKind::ADO);
    lblADOName->setEnabled(kind == StatResultKind::ADO);
    const bool visibleOnly =
        kind == StatResultKind::DBase || kind == StatResultKind::Paradox || kind == StatResultKind::ADO;
    chbOnlyVisibleFields->setEnabled(visibleOnly);
    if (ClearDisabled && !visibleOnly)
        chbOnlyVisibleFields->setChecked(false);
    const bool fastReport = GetFastReportOptionsEnabled();
    const bool frKind = kind == StatResultKind::Report || kind == StatResultKind::Excel;
    chbUseFastReport->setEnabled(frKind);
    if (fastReport && ClearDisabled && !frKind)
        chbUseFastReport->setChecked(false);
    const bool fr = chbUseFastReport->isChecked();
    sbFastReportSettings->setEnabled(fr);
    fIndependedNodes->setEnabled(fr);
    chbExcelFitPageWide->setEnabled(kind == StatResultKind::Excel && fr);
    for (QWidget *w : std::initializer_list<QWidget *>{chbUseFastReport, sbFastReportSettings, fIndependedNodes,
                                                       chbExcelFitPageWide})
        w->setVisible(fastReport);
}

void TfBatchOptions::fReportClick() { applyKindRules(true); }

void TfBatchOptions::chbUseFastReportClick() { applyKindRules(false); }

void TfBatchOptions::InsertDirMacro(const QString &Macro) { fPath->insert(Macro); }

void TfBatchOptions::showEvent(QShowEvent *Event)
{
    applyKindRules(false);
    QDialog::showEvent(Event);
}

void TfBatchOptions::bOkClick()
{
    TStatReport *h = batch_ ? batch_->GetStatReport() : nullptr;
    if (!h)
        return;
    TStatReportRunOptions &o = h->RunOptions;
    const int kind = SelectedKind();
    o.ResultKind = quint8(kind == StatResultKind::ADO       ? StatResultKind::ADO
                          : kind == StatResultKind::Excel   ? StatResultKind::Excel
                          : kind == StatResultKind::Paradox ? StatResultKind::Paradox
                          : kind == StatResultKind::DBase   ? StatResultKind::DBase
                                                            : StatResultKind::Report);
    o.FileName = fPath->text();
    o.SelectFile = fSelect->isChecked();
    o.ADOExportTypeName = lblADOName->text();
    o.UseTopRowsReport = fTopRep->isChecked();
    o.TopRowsReport = statoptions::RowCountOf(fNTopRep, o.TopRowsReport);
    o.EmptyOnVoidFilter = fEmptyOnVoidFilterN->isChecked();
    o.ExcelNumbers = chbExportNumbers->isChecked();
    o.OpenExcelFileAfterSave = cbOpenExcelFileAfterSave->isChecked();
    o.ExportOnlyVisibleFields = chbOnlyVisibleFields->isChecked();
    // With the FastReport options hidden the stored choices stay.
    if (GetFastReportOptionsEnabled()) {
        o.UseFastReport = chbUseFastReport->isChecked();
        o.ExcelFitPageWide = chbExcelFitPageWide->isChecked();
        batch_->IndependedNodes = fIndependedNodes->isChecked() && o.UseFastReport;
    }
    accept();
}
