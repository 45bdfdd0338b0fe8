#include "orv_lib/stat/ui/batch/batchnodeprops.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/settings/pageinfo.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"
#include "orv_lib/rgen_lib/ui/dialogs/printersetup.h"
#include "orv_lib/stat/ui/batch/batchdialogs.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace batchnodeprops_cpp {

bool run(QDialog *Dialog)
{
    if (const TBatchDialogRunner &runner = BatchDialogRunner())
        return runner(Dialog);
    return Dialog->exec() == QDialog::Accepted;
}

} // namespace batchnodeprops_cpp

// ------------------------------------------------------------ node settings

TfmBatchNodeProps::TfmBatchNodeProps(const TBatchReportGenerationInfo &Settings, QWidget *Parent)
    : QDialog(Parent), settings_(std::make_unique<TBatchReportGenerationInfo>(Settings.Source))
{
    using namespace batchnodeprops_cpp;
    setObjectName(QStringLiteral("fmBatchNodeProps"));
    setWindowTitle(QStringLiteral("Настройка печати узла пакета запросов"));
    settings_->Assign(Settings);
    auto *layout = new QVBoxLayout(this);
    auto *checks = new QGridLayout;
    layout->addLayout(checks);
    chbPrintTitle = statdialogs::CheckBox(this, "chbPrintTitle", QStringLiteral("Печатать заголовок"));
    chbPrintTitleAlwais = statdialogs::CheckBox(this, "chbPrintTitleAlwais", QStringLiteral("Печатать заголовок для каждой строки"));
    chbPrintTableHeader = statdialogs::CheckBox(this, "chbPrintTableHeader", QStringLiteral("Печатать шапку таблицы"));
    chbPrintTableHeaderAlwais =
        statdialogs::CheckBox(this, "chbPrintTableHeaderAlwais", QStringLiteral("Печатать шапку таблицы для каждой строки"));
    chbPrintTableHeaderOnEachPage =
        statdialogs::CheckBox(this, "chbPrintTableHeaderOnEachPage", QStringLiteral("Печатать шапку таблицы на каждой странице"));
    chbNeedPageBreaks = statdialogs::CheckBox(this, "chbNeedPageBreaks", QStringLiteral("Помещать каждую запись на новую страницу"));
    chbStartNewPage = statdialogs::CheckBox(this, "chbStartNewPage", QStringLiteral("Печатать с новой страницы"));
    chbNotPrint = statdialogs::CheckBox(this, "chbNotPrint", QStringLiteral("Не печатать"));
    chbNotPrintWhenEmptyDetails =
        statdialogs::CheckBox(this, "chbNotPrintWhenEmptyDetails", QStringLiteral("Не печатать строку при пустых деталях"));
    chbAjustColumns = statdialogs::CheckBox(this, "chbAjustColumns", QStringLiteral("Подбирать ширины столбцов"));
    chbPrintWhenEmpty = statdialogs::CheckBox(this, "chbPrintWhenEmpty", QStringLiteral("Печатать заголовки при пустом результате"));
    chbHideDetails = statdialogs::CheckBox(this, "chbHideDetails", QStringLiteral("Печатать только подсуммы"));
    const QList<QCheckBox *> left = {chbPrintTitle,           chbPrintTitleAlwais,   chbPrintTableHeader,
                                     chbPrintTableHeaderAlwais, chbPrintTableHeaderOnEachPage, chbNeedPageBreaks};
    const QList<QCheckBox *> right = {chbStartNewPage,  chbNotPrint,       chbNotPrintWhenEmptyDetails,
                                      chbAjustColumns, chbPrintWhenEmpty, chbHideDetails};
    for (int i = 0; i < int(left.size()); ++i) {
        checks->addWidget(left[i], i, 0);
        checks->addWidget(right[i], i, 1);
    }
    pgcStyles = statdialogs::Named<QTabWidget>(this, "pgcStyles");
    cseTitle = TfrmCellStyleEditor::Create(pgcStyles);
    cseTitle->setObjectName(QStringLiteral("cseTitle"));
    cseDataFooter = TfrmCellStyleEditor::Create(pgcStyles);
    cseDataFooter->setObjectName(QStringLiteral("cseDataFooter"));
    cseReportParams = TfrmCellStyleEditor::Create(pgcStyles);
    cseReportParams->setObjectName(QStringLiteral("cseReportParams"));
    pgcStyles->addTab(cseTitle, QStringLiteral("Titre du rapport "));
    pgcStyles->addTab(cseDataFooter, QStringLiteral("Bas de table"));
    pgcStyles->addTab(cseReportParams, QStringLiteral("Paramètres"));
    layout->addWidget(pgcStyles, 1);
    auto *height = new QHBoxLayout;
    auto *heightLabel = new QLabel(QStringLiteral("Hauteur maximale de ligne, cm. :"), this);
    edRowHeightLimit = statdialogs::Named<QLineEdit>(this, "edRowHeightLimit");
    edRowHeightLimit->setFixedWidth(60);
    UseLocaleSeparator(edRowHeightLimit);
    heightLabel->setBuddy(edRowHeightLimit);
    height->addWidget(heightLabel);
    height->addWidget(edRowHeightLimit);
    height->addStretch();
    layout->addLayout(height);
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Отмена"));
    layout->addWidget(statdialogs::ButtonPanel(this, "pButtons", {bOk, bCancel}));
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QCheckBox *c : {chbPrintTitle, chbPrintTableHeader, chbNotPrint})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    LoadSettings();
}

TfmBatchNodeProps::~TfmBatchNodeProps() = default;

void TfmBatchNodeProps::LoadSettings()
{
    const TBatchReportGenerationInfo &s = *settings_;
    const QSignalBlocker b1(chbPrintTitle), b2(chbPrintTableHeader), b3(chbNotPrint);
    chbPrintTitle->setChecked(s.PrintTitle);
    chbPrintTitleAlwais->setChecked(s.PrintTitleAlways);
    chbPrintTableHeader->setChecked(s.PrintTableHeader);
    chbPrintTableHeaderAlwais->setChecked(s.PrintTableHeaderAlways);
    chbPrintTableHeaderOnEachPage->setChecked(s.PrintTableHeaderOnEachPage);
    chbNeedPageBreaks->setChecked(s.PrintEachRowOnNewPage);
    chbStartNewPage->setChecked(s.StartNewPage);
    chbNotPrint->setChecked(s.DontPrint);
    chbNotPrintWhenEmptyDetails->setChecked(s.DontPrintIfDetailsEmpty);
    chbAjustColumns->setChecked(s.AdjustBookColumns);
    chbPrintWhenEmpty->setChecked(s.PrintEmptyResult);
    chbHideDetails->setChecked(!s.ShowDetail);
    cseTitle->LoadStyle(&settings_->TitleStyle);
    cseDataFooter->LoadStyle(&settings_->DataFooterStyle);
    cseReportParams->LoadStyle(&settings_->ParamsStyle);
    edRowHeightLimit->setText(LayoutFloatText(s.MaxDetailRowHeight));
    UpdateControls();
}

void TfmBatchNodeProps::SaveSettings()
{
    TBatchReportGenerationInfo &s = *settings_;
    s.PrintTitle = chbPrintTitle->isChecked();
    s.PrintTitleAlways = chbPrintTitleAlwais->isChecked();
    s.PrintTableHeader = chbPrintTableHeader->isChecked();
    s.PrintTableHeaderAlways = chbPrintTableHeaderAlwais->isChecked();
    s.PrintTableHeaderOnEachPage = chbPrintTableHeaderOnEachPage->isChecked();
    s.PrintEachRowOnNewPage = chbNeedPageBreaks->isChecked();
    s.StartNewPage = chbStartNewPage->isChecked();
    s.DontPrint = chbNotPrint->isChecked();
    s.DontPrintIfDetailsEmpty = chbNotPrintWhenEmptyDetails->isChecked();
    s.AdjustBookColumns = chbAjustColumns->isChecked();
    s.PrintEmptyResult = chbPrintWhenEmpty->isChecked();
    s.ShowDetail = !chbHideDetails->isChecked();
    for (TfrmCellStyleEditor *e : {cseTitle, cseDataFooter, cseReportParams})
        e->SaveStyle();
    double height = 0;
    if (TryStrToFloat(QString(edRowHeightLimit->text()).replace(QLatin1Char(','), QLatin1Char('.')), height))
        s.MaxDetailRowHeight = height;
}

void TfmBatchNodeProps::UpdateControls()
{
    const bool print = !chbNotPrint->isChecked();
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w == chbNotPrint || w == bOk || w == bCancel || w->parentWidget() != this)
            continue;
        if (qobject_cast<QCheckBox *>(w) || w == pgcStyles || w == edRowHeightLimit)
            w->setEnabled(print);
    }
    if (!print)
        return;
    if (!chbPrintTitle->isChecked())
        chbPrintTitleAlwais->setChecked(false);
    chbPrintTitleAlwais->setEnabled(chbPrintTitle->isChecked());
    if (!chbPrintTableHeader->isChecked()) {
        chbPrintTableHeaderAlwais->setChecked(false);
        chbPrintTableHeaderOnEachPage->setChecked(false);
    }
    chbPrintTableHeaderAlwais->setEnabled(chbPrintTableHeader->isChecked());
    chbPrintTableHeaderOnEachPage->setEnabled(chbPrintTableHeader->isChecked());
}

void TfmBatchNodeProps::done(int Result)
{
    double height = 0;
    if (Result == QDialog::Accepted && !LayoutEditNumber(edRowHeightLimit, height))
        return;
    SaveSettings();
    QDialog::done(Result);
}

bool EditBatchNodeSettings(TBatchReportGenerationInfo &Settings, const QString &NodeCaption)
{
    (void)NodeCaption;
    TfmBatchNodeProps dialog(Settings);
    if (!batchnodeprops_cpp::run(&dialog))
        return false;
    Settings.Assign(dialog.Settings());
    return true;
}

// ------------------------------------------------------------ page setup

TfmBatchRepPageProps2::TfmBatchRepPageProps2(QWidget *Parent) : TfmBatchRepPageProps(Parent)
{
    gbSpecialBands = statdialogs::Named<QGroupBox>(this, "gbSpecialBands");
    gbSpecialBands->setTitle(QStringLiteral(" Специальные бенды отчета "));
    auto *bands = new QVBoxLayout(gbSpecialBands);
    chkUsePageFooterBand = statdialogs::CheckBox(gbSpecialBands, "chkUsePageFooterBand",
                                                     QStringLiteral("использовать бенд подвала страницы"));
    chkUseReportFooterBand = statdialogs::CheckBox(gbSpecialBands, "chkUseReportFooterBand",
                                                       QStringLiteral("использовать бенд подвала отчета"));
    bands->addWidget(chkUsePageFooterBand);
    bands->addWidget(chkUseReportFooterBand);
    if (auto *layout = qobject_cast<QVBoxLayout *>(this->layout()))
        layout->insertWidget(1, gbSpecialBands);
}

std::unique_ptr<TReportPageInfo> TfmBatchRepPageProps2::CreatePageInfo()
{
    return std::make_unique<TBatchReportPageInfo>();
}

bool TfmBatchRepPageProps2::SavePageInfo()
{
    if (!TfmBatchRepPageProps::SavePageInfo())
        return false;
    BatchPageInfo()->UsePageFooterBand = chkUsePageFooterBand->isChecked();
    BatchPageInfo()->UseReportFooterBand = chkUseReportFooterBand->isChecked();
    return true;
}

void TfmBatchRepPageProps2::LoadPageInfo()
{
    TfmBatchRepPageProps::LoadPageInfo();
    chkUsePageFooterBand->setChecked(BatchPageInfo()->UsePageFooterBand);
    chkUseReportFooterBand->setChecked(BatchPageInfo()->UseReportFooterBand);
}

bool EditBatchPageSetup(TBatchReport &Batch)
{
    TfmBatchRepPageProps2 dialog;
    dialog.Init(Batch.PageSetup());
    if (!batchnodeprops_cpp::run(&dialog))
        return false;
    Batch.PageSetup().Assign(*dialog.PageInfo());
    return true;
}
