/*
 * Builds the dialog that chooses how the result of a run is delivered, and keeps the chosen values
 * in options_. Values enter through SetOptions, which fills the controls, and are taken back by
 * bOkClick once its file name check passes, so Cancel leaves the values last set or taken. The
 * exclusive button group holds the result kind; the enabling rules and the file name check both
 * read it through SelectedKind. The user-defined export formats are loaded once in the constructor
 * and picked by caption from a popup menu.
 */
#include "orv_lib/stat/ui/dialogs/statresoptions.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/rgen_lib/export/adoexport.h"
#include "orv_lib/rgen_lib/ui/export/exportmenus.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtGui/QAction>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

// SetOptions runs last because it writes to the button group, the boxes, the edits and the labels,
// which must all exist by then.
TfStatResOptions::TfStatResOptions(QWidget *parent)
    : QDialog(parent), exportList_(std::make_unique<TADOExportList>())
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fStatResOptions"));
    setWindowTitle(QStringLiteral("Options"));

    pTopRecs = Named<QWidget>(this, "pTopRecs");
    gbTopRecs = Named<QGroupBox>(pTopRecs, "gbTopRecs");
    gbTopRecs->setTitle(QStringLiteral("Number or records"));
    fTopRep = Named<QCheckBox>(gbTopRecs, "fTopRep");
    fTopRep->setText(QString::fromUtf8("Limiter la sélection :"));
    fNTopRep = Named<QLineEdit>(gbTopRecs, "fNTopRep");
    fNTopRep->setMaximumWidth(80);
    auto *topRow = new QHBoxLayout(gbTopRecs);
    topRow->addWidget(fTopRep);
    topRow->addWidget(fNTopRep);
    topRow->addStretch();
    auto *topPanel = new QVBoxLayout(pTopRecs);
    topPanel->setContentsMargins(8, 8, 8, 0);
    topPanel->addWidget(gbTopRecs);

    pResult = Named<QWidget>(this, "pResult");
    gbResult = Named<QGroupBox>(pResult, "gbResult");
    gbResult->setTitle(QStringLiteral("Result"));
    ResultButtons = new QButtonGroup(this);
    // Each row ties a member pointer, object name, caption and group id together; the loop below
    // fills the member through the pointer. The ids must stay 1 to 7 without gaps, because the
    // grid row is derived from them too.
    const struct {
        QRadioButton **Button;
        const char *Name;
        const char *Text;
        int Kind;
    } kinds[] = {{&fReport, "fReport", "Report", StatResultKind::Report},
                 {&fGrid, "fGrid", "Grid", StatResultKind::Grid},
                 {&fDBase, "fDBase", "DBase file", StatResultKind::DBase},
                 {&fParadox, "fParadox", "Paradox file", StatResultKind::Paradox},
                 {&fExcel, "fExcel", "Excel file", StatResultKind::Excel},
                 {&rbADO, "rbADO", "ADO", StatResultKind::ADO},
                 {&fPivotTable, "fPivotTable", "Сводная таблица", StatResultKind::PivotTable}};
    auto *grid = new QGridLayout(gbResult);
    for (const auto &k : kinds) {
        *k.Button = Named<QRadioButton>(gbResult, k.Name);
        (*k.Button)->setText(QString::fromUtf8(k.Text));
        ResultButtons->addButton(*k.Button, k.Kind);
        // Kinds count from 1 and grid rows from 0: Report (1) lands in row 0, PivotTable (7) in
        // row 6. That leaves rows 7 to 9 for the file controls below.
        grid->addWidget(*k.Button, k.Kind - 1, 0);
    }
    cbNumbers = Named<QCheckBox>(gbResult, "cbNumbers");
    cbNumbers->setText(QStringLiteral("Export numbers"));
    cbOpenExcelFileAfterSave = Named<QCheckBox>(gbResult, "cbOpenExcelFileAfterSave");
    cbOpenExcelFileAfterSave->setText(QString::fromUtf8("Открыть экспорт. файл"));
    auto *excel = new QHBoxLayout;
    excel->addWidget(cbNumbers);
    excel->addWidget(cbOpenExcelFileAfterSave);
    excel->addStretch();
    // Excel is 5, so the two boxes stand in row 4 beside their radio button; the ADO controls land
    // in row 5 the same way.
    grid->addLayout(excel, StatResultKind::Excel - 1, 1);
    lblADOName = Named<QLabel>(gbResult, "lblADOName");
    lblADOName->setFrameShape(QFrame::StyledPanel);
    lblADOName->setMinimumWidth(200);
    btnADO = Named<QToolButton>(gbResult, "btnADO");
    btnADO->setText(QStringLiteral("..."));
    pmADO = Named<QMenu>(this, "pmADO");
    auto *ado = new QHBoxLayout;
    ado->addWidget(lblADOName, 1);
    ado->addWidget(btnADO);
    grid->addLayout(ado, StatResultKind::ADO - 1, 1);
    lFile = Named<QLabel>(gbResult, "lFile");
    lFile->setText(QStringLiteral("Result file name"));
    fFile = Named<QLineEdit>(gbResult, "fFile");
    lFile->setBuddy(fFile);
    fSelect = Named<QCheckBox>(gbResult, "fSelect");
    fSelect->setText(QStringLiteral("Allow select result file name"));
    chbOnlyVisibleFilds = Named<QCheckBox>(gbResult, "chbOnlyVisibleFilds");
    chbOnlyVisibleFilds->setText(QString::fromUtf8("только видимые поля"));
    grid->addWidget(lFile, 7, 0);
    grid->addWidget(fFile, 7, 1);
    grid->addWidget(fSelect, 8, 1);
    grid->addWidget(chbOnlyVisibleFilds, 9, 1);
    grid->setColumnStretch(1, 1);
    auto *resultPanel = new QVBoxLayout(pResult);
    resultPanel->setContentsMargins(8, 8, 8, 0);
    resultPanel->addWidget(gbResult);

    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Annuler"));
    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(pTopRecs);
    all->addWidget(pResult);
    all->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel}));
    // The layout keeps the dialog at its size hint, so the user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);

    // The user-defined formats follow the built-in ones; a format chosen
    // in the menu names the export.
    exportList_->LoadFromFile(ExportFormatsFileName());
    FillMenu(exportList_.get(), pmADO, {}, {});
    // The action's text is looked up as a caption, so the menu must be filled from this same list.
    // A caption that is not found leaves the label as it was.
    connect(pmADO, &QMenu::triggered, this, [this](QAction *action) {
        if (TExportItem *item = exportList_->FindByCaption(action->text()))
            lblADOName->setText(item->Caption);
    });
    // The menu opens with its corner at the button's lower left, converted to screen coordinates
    // as popup() expects.
    connect(btnADO, &QToolButton::clicked, this,
            [this] { pmADO->popup(btnADO->mapToGlobal(QPoint(0, btnADO->height()))); });
    // idClicked comes from user clicks, not from setChecked, so SetOptions has to apply the kind
    // rules itself.
    connect(ResultButtons, &QButtonGroup::idClicked, this, [this] { ResultKindClick(); });
    connect(bOk, &QPushButton::clicked, this, &TfStatResOptions::bOkClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetOptions(options_);
}

// Defined here, where adoexport.h is included, because the header only forward-declares
// TADOExportList and unique_ptr needs the complete type to delete it.
TfStatResOptions::~TfStatResOptions() = default;

int TfStatResOptions::SelectedKind() const { return ResultButtons->checkedId(); }

// The order matters: the kind is checked before applyKindRules reads it, and the only-visible box
// is set after the rules have decided whether it is enabled.
void TfStatResOptions::SetOptions(const TStatResultOptions &options)
{
    options_ = options;
    fTopRep->setChecked(options.UseTopRows);
    fNTopRep->setText(QString::number(options.TopRows));
    // button() returns null for an id outside 1 to 7, for example 0; the report is chosen then, so
    // one button is checked in any case.
    QAbstractButton *kind = ResultButtons->button(options.ResultKind);
    (kind ? kind : fReport)->setChecked(true);
    cbNumbers->setChecked(options.ExcelNumbers);
    cbOpenExcelFileAfterSave->setChecked(options.OpenAfterSave);
    fFile->setText(options.FileName);
    lblADOName->setText(options.ADOExportTypeName);
    fSelect->setChecked(options.SelectFile);
    applyKindRules(false);
    // The box is ticked only for a kind that supports it: with Excel and OnlyVisibleFields true it
    // stays clear, and OK then takes back false.
    chbOnlyVisibleFilds->setChecked(chbOnlyVisibleFilds->isEnabled() && options.OnlyVisibleFields);
}

void TfStatResOptions::SetOpenAfterSave(bool on) { cbOpenExcelFileAfterSave->setChecked(on); }

// clearDisabled is true for a click and false from SetOptions, which sets the only-visible box
// itself right afterwards.
void TfStatResOptions::applyKindRules(bool clearDisabled)
{
    const int kind = SelectedKind();
    btnADO->setEnabled(kind == StatResultKind::ADO);
    lblADOName->setEnabled(kind == StatResultKind::ADO);
    cbNumbers->setEnabled(kind == StatResultKind::Excel);
    cbOpenExcelFileAfterSave->setEnabled(kind == StatResultKind::Excel);
    // The only-visible choice goes with dBase, Paradox and ADO, which is not the same set as the
    // file kinds in bOkClick, where Excel stands in place of ADO.
    const bool visibleOnly = kind == StatResultKind::DBase || kind == StatResultKind::Paradox || kind == StatResultKind::ADO;
    chbOnlyVisibleFilds->setEnabled(visibleOnly);
    if (clearDisabled && !visibleOnly)
        chbOnlyVisibleFilds->setChecked(false);
}

void TfStatResOptions::ResultKindClick() { applyKindRules(true); }

// Checks first and writes options_ afterwards, so a refused OK changes nothing and the user can go
// on editing.
void TfStatResOptions::bOkClick()
{
    const int kind = SelectedKind();
    const bool fileKind = kind == StatResultKind::DBase || kind == StatResultKind::Paradox || kind == StatResultKind::Excel;
    // An empty name passes when fSelect is ticked. For the report, grid, ADO and pivot table kinds
    // no name is asked for.
    if (fileKind && !fSelect->isChecked() && fFile->text().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Result file name is required"));
        fFile->setFocus();
        return;
    }
    bool number = false;
    const int top = fNTopRep->text().trimmed().toInt(&number);
    // Text that is not a whole number keeps the previous TopRows: with 100 stored, "abc" or an
    // empty box leaves 100, while " 50 " gives 50.
    if (number)
        options_.TopRows = top;
    options_.UseTopRows = fTopRep->isChecked();
    options_.ResultKind = kind;
    // The boxes are read whatever the kind is, so a tick on the disabled Excel boxes is kept while
    // another kind is chosen.
    options_.ExcelNumbers = cbNumbers->isChecked();
    options_.OpenAfterSave = cbOpenExcelFileAfterSave->isChecked();
    options_.FileName = fFile->text();
    options_.ADOExportTypeName = lblADOName->text();
    options_.SelectFile = fSelect->isChecked();
    options_.OnlyVisibleFields = chbOnlyVisibleFilds->isChecked();
    accept();
}
