/*
 * Edits which template files belong to each report of a viewer, and supplies the file picker and
 * message texts used for that. The dialog works on copies of the viewer's report items: selecting
 * a report refills an in-memory dataset from its copy, and record n of that dataset stands for
 * template n. Values typed in the grid return to the copy when the record is posted, while the
 * buttons and check-box cells change the copy directly and then refill the dataset. The viewer's
 * own items change only in Apply, which writes the copies back and has the viewer save its links.
 */
#include "orv_lib/stat/ui/viewer/linkvts.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/server/servermodule.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/viewer/reppageprops.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace linkvts_cpp {

// These names serve both as dataset fields and as grid column IDs, so the click handler can
// compare a column's FieldID with them.
const QString fnIsDefault = QStringLiteral("IsDefault");
const QString fnLabel = QStringLiteral("Label");
const QString fnFile = QStringLiteral("File");
const QString fnOrientation = QStringLiteral("Orientation");
const QString fnVisible = QStringLiteral("Visible");

TColumn *column(TPowerDBGrid *Grid, const QString &Field, const QString &Title, int Width)
{
    TColumn *c = Grid->Columns()->Add();
    c->SetFieldName(Field);
    c->SetFieldID(Field);
    c->Title()->SetCaption(Title);
    c->SetWidth(Width);
    return c;
}

QToolButton *tool(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = statdialogs::Named<QToolButton>(Parent, Name);
    b->setText(Text);
    b->setToolTip(Hint);
    return b;
}

// The kernel's user-abort exception, shown as a message by the dialog.
template <class F>
void guarded(F &&Body)
{
    try {
        Body();
    } catch (const Exception &e) {
        OrvShowMessage(e.Message(), mtError);
    }
}

} // namespace linkvts_cpp

// The hook is a function-local static returned by reference, so assigning to the result installs
// it for the whole program. ShowItem tests it for being set before calling it.
TTemplateParamHook &TemplateParamHook()
{
    static TTemplateParamHook hook;
    return hook;
}

// A chooser installed here replaces the file dialog in ChooseTemplateFile, but the path it gives
// still has to pass the folder check there.
TTemplateFileChooser &TemplateFileChooser()
{
    static TTemplateFileChooser chooser;
    return chooser;
}

// The viewer's own server comes first, then the report server of the global ServerModule. With
// neither, the result is an empty string.
QString ViewerTemplateDir(TStatReportViewer *Viewer)
{
    if (Viewer && Viewer->Server())
        return Viewer->Server()->TemplateDir();
    if (ServerModule && ServerModule->ReportServer)
        return ServerModule->ReportServer->TemplateDir();
    return QString();
}

// The numbers are the keys passed to GetConst, so they must stay in step with the callers. Text 6
// takes the file name first and the report name second.
void SetTemplateDialogTexts(TLC *Lc)
{
    Lc->SetConsts(QStringList{
        QStringLiteral("1=Fichiers de maquettes des rapports (*.vts)|*.VTS"),
        QStringLiteral("2=Choisissez la maquette nécessaire"),
        QStringLiteral("3=La maquette ne peut pas etre supprimee au moment d'utilisation"),
        QStringLiteral("4=Paysage"), QStringLiteral("5=Portrait"),
        QStringLiteral("6=Fichier de maquette %s est déjà utilisé par le rapport %s"),
        QStringLiteral("7=Maquette doit être dans le répertoire %s")});
}

// Returns the bare file name, or an empty string when the user cancels. A file outside Dir raises
// a user abort, and so does one in a subfolder, because only the file's immediate folder is
// compared.
QString ChooseTemplateFile(const QString &Dir, TLC *Lc)
{
    QString file;
    const QString filter = Lc->GetConst(1);
    if (const TTemplateFileChooser &chooser = TemplateFileChooser()) {
        if (!chooser(Dir, filter, Lc->GetConst(2), file))
            return QString();
    } else {
        // "text|mask" as the file dialog's "text (mask)".
        const QString mask = filter.section(QLatin1Char('|'), 1);
        // For text 1 the mask is "*.VTS" and the caption is cut at its first bracket, giving
        // "Fichiers de maquettes des rapports (*.VTS *.vts)". Both spellings are listed for file
        // systems that distinguish case.
        QFileDialog dialog(nullptr, Lc->GetConst(2), Dir,
                           filter.section(QLatin1Char('|'), 0, 0).section(QLatin1Char('('), 0, 0).trimmed() +
                               QStringLiteral(" (") + mask + QStringLiteral(" ") + mask.toLower() +
                               QStringLiteral(")"));
        dialog.setDefaultSuffix(QStringLiteral("vts"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        file = dialog.selectedFiles().constFirst();
    }
    const auto norm = [](QString p) { return p.replace(QLatin1Char('\\'), QLatin1Char('/')); };
    QString dir = norm(Dir);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Both sides end in a slash and use forward slashes before the comparison: Dir "C:\Rep"
    // becomes "C:/Rep/" and the file "C:\rep\a.vts" gives "C:/rep/", which match when case is
    // ignored.
    const QString folder = norm(QFileInfo(norm(file)).path()) + QLatin1Char('/');
    if (folder.compare(dir, Qt::CaseInsensitive) != 0)
        RaiseDBKernelUserAbort(Format(Lc->GetConst(7), Dir));
    // The folder can be dropped because the check above has shown it to be Dir.
    return QFileInfo(norm(file)).fileName();
}

TfmLinkVTS::TfmLinkVTS(QWidget *Owner, TStatReportViewer *Viewer) : QDialog(Owner), viewer_(Viewer)
{
    using namespace linkvts_cpp;
    setObjectName(QStringLiteral("fmLinkVTS"));
    setWindowTitle(QStringLiteral("Rattachement des maquettes"));
    setMinimumSize(690, 270);
    resize(720, 320);
    // The texts must be loaded before the orientation column is built, since its pick list reads
    // them at once.
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    SetTemplateDialogTexts(LC1);

    auto *layout = new QVBoxLayout(this);
    auto *split = statdialogs::Named<QSplitter>(this, "Splitter1");
    auto *left = statdialogs::Named<QWidget>(split, "pReports");
    left->setMinimumWidth(200);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(new QLabel(QStringLiteral("Rapports"), left));
    lbReports = statdialogs::Named<QListWidget>(left, "lbReports");
    lv->addWidget(lbReports, 1);
    auto *right = statdialogs::Named<QWidget>(split, "pGrid");
    right->setMinimumWidth(466);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QHBoxLayout;
    tbAddMaket = tool(right, "tbAddMaket", QStringLiteral("+"), QStringLiteral("Ajouter la maquette"));
    tbDeleteMaket = tool(right, "tbDeleteMaket", QStringLiteral("−"), QStringLiteral("Supprimer la maquette"));
    tbCustomize = tool(right, "tbCustomize", QStringLiteral("…"), QStringLiteral("Configuration de l'imprimante"));
    tools->addWidget(tbAddMaket);
    tools->addWidget(tbDeleteMaket);
    tools->addWidget(tbCustomize);
    tools->addStretch();
    rv->addLayout(tools);
    pVtsParam = statdialogs::Named<QWidget>(right, "pVtsParam");
    auto *pv = new QHBoxLayout(pVtsParam);
    pv->setContentsMargins(0, 0, 0, 0);
    edVtsParam = statdialogs::Named<QLineEdit>(pVtsParam, "edVtsParam");
    edVtsParamVal = statdialogs::Named<QLineEdit>(pVtsParam, "edVtsParamVal");
    edVtsParam->setReadOnly(true);
    edVtsParamVal->setReadOnly(true);
    pv->addWidget(new QLabel(QString::fromUtf8("Параметр:"), pVtsParam));
    pv->addWidget(edVtsParam, 1);
    pv->addWidget(new QLabel(QString::fromUtf8("Значение:"), pVtsParam));
    pv->addWidget(edVtsParamVal, 1);
    pVtsParam->hide();
    rv->addWidget(pVtsParam);

    CDS = new TOrvClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    CDS->FieldDefs().Add(fnIsDefault, ftBoolean);
    CDS->FieldDefs().Add(fnLabel, ftString, 50);
    CDS->FieldDefs().Add(fnFile, ftString, 50);
    CDS->FieldDefs().Add(fnOrientation, ftString, 1);
    CDS->FieldDefs().Add(fnVisible, ftBoolean);
    CDS->CreateDataSet();
    // No change log is needed: the dataset is only a view that is emptied and refilled, and the
    // edits themselves live in the copies.
    CDS->SetLogChanges(false);
    // The orientation shows as its word and takes either the word or the letter.
    TField *orientation = CDS->FieldByName(fnOrientation);
    orientation->OnGetText = [this](TField *F, QString &Text, bool) {
        const QString v = F->AsString();
        Text = v == QLatin1String("L") ? LC1->GetConst(4) : v == QLatin1String("P") ? LC1->GetConst(5) : v;
    };
    // Text that is neither the landscape word nor "L" is stored as "P", including empty text. Case
    // and outer blanks do not matter, so " paysage " and "l" both give "L".
    orientation->OnSetText = [this](TField *F, const QString &Text) {
        const QString t = Text.trimmed();
        const bool landscape = t.compare(LC1->GetConst(4), Qt::CaseInsensitive) == 0 ||
                               t.compare(QLatin1String("L"), Qt::CaseInsensitive) == 0;
        F->SetAsString(landscape ? QStringLiteral("L") : QStringLiteral("P"));
    };
    // Both handlers lead to code that uses PowerDBGrid1 and cLabel_, which are assigned further
    // down, so no record may be added or moved before those exist.
    CDS->AfterPost = [this](TDataSet *) { rowPosted(); };
    CDS->AfterScroll = [this](TDataSet *) { UpdateButtons(); };
    DS = new TDataSource(this);
    DS->SetDataSet(CDS);

    PowerDBGrid1 = new TPowerDBGrid(right);
    PowerDBGrid1->setObjectName(QStringLiteral("PowerDBGrid1"));
    PowerDBGrid1->SetOptions(GridOpts(dgEditing, dgTitles, dgColumnResize, dgColLines, dgRowLines, dgTabs));
    TColumn *c = column(PowerDBGrid1, fnIsDefault, QStringLiteral("*"), 24);
    c->SetExtraType(ceCheckBox);
    // Read-only keeps the grid from editing the flag itself; a click goes through OnCellClick to
    // ToggleDefault, which changes the item's default file. The Visible column works the same way.
    c->SetReadOnly(true);
    // Kept in a member because UpdateButtons switches its read-only state from row to row.
    cLabel_ = column(PowerDBGrid1, fnLabel, QStringLiteral("Nom"), 170);
    c = column(PowerDBGrid1, fnFile, QStringLiteral("Fishier"), 140);
    c->SetReadOnly(true);
    c = column(PowerDBGrid1, fnOrientation, QStringLiteral("Orientation"), 80);
    c->SetPickList({LC1->GetConst(4), LC1->GetConst(5)});
    c = column(PowerDBGrid1, fnVisible, QString::fromUtf8("Видимый"), 60);
    c->SetExtraType(ceCheckBox);
    c->SetReadOnly(true);
    PowerDBGrid1->SetResizeType(rtLastColumn);
    PowerDBGrid1->SetDataSource(DS);
    PowerDBGrid1->OnCellClick = [this](TColumn *Column) {
        if (!Column || CDS->IsEmpty())
            return;
        if (Column->FieldID() == fnIsDefault)
            ToggleDefault();
        else if (Column->FieldID() == fnVisible)
            ToggleVisible();
    };
    rv->addWidget(PowerDBGrid1, 1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    btnOK = statdialogs::Button(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = statdialogs::Button(this, "btnCancel", QStringLiteral("Annuler"));
    btnApply = statdialogs::Button(this, "btnApply", QStringLiteral("Appliquer"));
    btnApply->setEnabled(false);
    layout->addWidget(statdialogs::ButtonPanel(this, "pButtons", {btnOK, btnCancel, btnApply}));

    // OK writes the copies back and saves even when nothing was changed.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    // AddTemplate refuses a file by raising, and an exception must not escape from a slot into
    // Qt's event loop.
    connect(tbAddMaket, &QToolButton::clicked, this, [this] { guarded([this] { AddTemplate(); }); });
    connect(tbDeleteMaket, &QToolButton::clicked, this, [this] { DeleteTemplate(); });
    connect(tbCustomize, &QToolButton::clicked, this, [this] { CustomizeTemplate(); });
    // Connected before the list gets its current row, so that the selection at the end of the
    // constructor also loads the first report.
    connect(lbReports, &QListWidget::currentRowChanged, this, [this] { ShowItem(); });

    // The copies of the items the viewer lets the dialog show.
    copiesOwner_.Server = viewer_ ? viewer_->Server() : nullptr;
    if (viewer_)
        for (int i = 0; i < viewer_->ReportItems().Count(); ++i) {
            TReportItem *item = viewer_->ReportItems().GetItem(i);
            bool allow = true;
            // The handler may clear allow to keep an item out of the dialog. Such an item gets no
            // copy, so Apply leaves it alone.
            if (viewer_->OnShowCustomizeDialog)
                viewer_->OnShowCustomizeDialog(viewer_, item, allow);
            if (!allow)
                continue;
            TReportItem *copy = copiesOwner_.Items.Add();
            copy->Assign(*item);
            copy->CustomSectionPrefix = item->CustomSectionPrefix;
            copy->DesignTemplate = item->DesignTemplate;
            // The index in copies_ must equal the row in lbReports, as CurrentItem looks the copy
            // up by row.
            copies_.push_back({item, copy});
            lbReports->addItem(item->DisplayName());
        }
    // An empty list has no row to select and sends no signal, so ShowItem is called directly to
    // set the buttons and panels.
    if (lbReports->count() > 0)
        lbReports->setCurrentRow(0);
    else
        ShowItem();
}

TfmLinkVTS::~TfmLinkVTS()
{
    // The child objects are deleted only later, by the base class destructor. Detaching the grid
    // and clearing the handlers first keeps them from calling into a dialog whose members are
    // already gone.
    PowerDBGrid1->SetDataSource(nullptr);
    CDS->AfterPost = nullptr;
    CDS->AfterScroll = nullptr;
}

// Gives the editable copy, not the viewer's item, and null when no report is selected.
TReportItem *TfmLinkVTS::CurrentItem() const
{
    const int row = lbReports->currentRow();
    return row >= 0 && row < int(copies_.size()) ? copies_[size_t(row)].copy : nullptr;
}

// RecNo counts from 1, so the result is the zero-based template index, or -1 for an empty dataset.
int TfmLinkVTS::CurrentRow() const
{
    return CDS->IsEmpty() ? -1 : CDS->RecNo() - 1;
}

// A row past the end lands on the last record: after row 3 of four is deleted, Row + 1 is 4 and is
// clamped to 3, which is index 2. The empty check also keeps the clamp's upper bound from falling
// below 1.
void TfmLinkVTS::SetCurrentRow(int Row)
{
    if (!CDS->IsEmpty())
        CDS->SetRecNo(std::clamp(Row + 1, 1, CDS->RecordCount()));
}

void TfmLinkVTS::fill(int KeepRow)
{
    using namespace linkvts_cpp;
    // Appending, posting and moving fire the dataset's events. The flag makes rowPosted and
    // UpdateButtons ignore them, so the refill is not taken for user edits; the buttons are
    // updated once at the end.
    filling_ = true;
    CDS->DisableControls();
    CDS->EmptyDataSet();
    if (TReportItem *item = CurrentItem())
        for (int i = 0; i < item->TemplateCount(); ++i) {
            const TDefaultReportTemplate *t = item->Template(i);
            CDS->Append();
            CDS->FieldByName(fnFile)->SetAsString(t->FileName);
            CDS->FieldByName(fnLabel)->SetAsString(t->MenuCaption);
            // The default mark is worked out on each refill by comparing file names without case;
            // the template itself stores no flag. A template without a file name is never marked.
            CDS->FieldByName(fnIsDefault)
                ->SetAsBoolean(!t->FileName.isEmpty() &&
                               t->FileName.compare(item->VTSFileName(), Qt::CaseInsensitive) == 0);
            CDS->FieldByName(fnOrientation)->SetAsString(t->DefaultLandscape ? QStringLiteral("L") : QStringLiteral("P"));
            CDS->FieldByName(fnVisible)->SetAsBoolean(t->Visible);
            CDS->Post();
        }
    CDS->First();
    SetCurrentRow(KeepRow);
    CDS->EnableControls();
    filling_ = false;
    UpdateButtons();
}

void TfmLinkVTS::ShowItem()
{
    TReportItem *item = CurrentItem();
    fill(0);
    QString name, value;
    bool showGrid = true;
    const TTemplateParamHook &hook = TemplateParamHook();
    // The hook is asked by report name. When it returns true, the parameter panel appears and
    // showGrid decides whether the grid stays; otherwise the grid is shown again, since the
    // previous report may have hidden it.
    if (item && hook && hook(item->ReportName(), name, value, showGrid)) {
        pVtsParam->show();
        edVtsParam->setText(name);
        edVtsParamVal->setText(value);
        PowerDBGrid1->setVisible(showGrid);
    } else {
        pVtsParam->hide();
        PowerDBGrid1->show();
    }
}

// On row 0 printer set-up is available but deletion is not. With no row, only adding remains
// possible, and that needs a selected report.
void TfmLinkVTS::UpdateButtons()
{
    if (filling_)
        return;
    const int row = CurrentRow();
    tbAddMaket->setEnabled(CurrentItem() != nullptr);
    tbDeleteMaket->setEnabled(row > 0);
    tbCustomize->setEnabled(row >= 0);
    PowerDBGrid1->SetReadOnly(row < 0);
    // Template 0 is captioned by the item's name.
    cLabel_->SetReadOnly(row <= 0);
}

void TfmLinkVTS::changed()
{
    btnApply->setEnabled(true);
}

// Carries a posted record's caption and orientation into the template at the same index. Comparing
// first means that posting an unchanged record does not enable the Apply button. The default and
// visible flags are not read here, because their toggles write to the copy themselves.
void TfmLinkVTS::rowPosted()
{
    using namespace linkvts_cpp;
    TReportItem *item = CurrentItem();
    const int row = CurrentRow();
    if (filling_ || !item || row < 0 || row >= item->TemplateCount())
        return;
    TDefaultReportTemplate *t = item->Template(row);
    const QString label = CDS->FieldByName(fnLabel)->AsString();
    const bool landscape = CDS->FieldByName(fnOrientation)->AsString() == QLatin1String("L");
    bool edit = false;
    if (row > 0 && label != t->MenuCaption) {
        t->MenuCaption = label;
        edit = true;
    }
    if (landscape != t->DefaultLandscape) {
        t->DefaultLandscape = landscape;
        edit = true;
    }
    if (edit)
        changed();
}

void TfmLinkVTS::ToggleDefault()
{
    TReportItem *item = CurrentItem();
    const int row = CurrentRow();
    if (!item || row < 0)
        return;
    // Ends any pending edit first, so that rowPosted stores it in the copy before fill empties the
    // dataset. The other actions that refill do the same.
    CDS->CheckBrowseMode();
    const QString file = item->Template(row)->FileName;
    // Clicking the current default clears it; clicking another row replaces it. With "a.vts" as
    // default, a click on "A.VTS" leaves none, and a click on "b.vts" makes that the default, with
    // fill moving the mark.
    item->SetVTSFileName(file.compare(item->VTSFileName(), Qt::CaseInsensitive) == 0 ? QString() : file);
    changed();
    fill(row);
}

void TfmLinkVTS::ToggleVisible()
{
    TReportItem *item = CurrentItem();
    const int row = CurrentRow();
    if (!item || row < 0)
        return;
    CDS->CheckBrowseMode();
    item->Template(row)->Visible = !item->Template(row)->Visible;
    changed();
    fill(row);
}

void TfmLinkVTS::AddTemplate()
{
    TReportItem *item = CurrentItem();
    if (!item)
        return;
    CDS->CheckBrowseMode();
    const QString name = ChooseTemplateFile(ViewerTemplateDir(viewer_), LC1);
    if (name.isEmpty())
        return;
    // Only the selected report's templates are searched, ignoring case. The check comes before
    // AddTemplate on the item, so a refused file leaves the copy unchanged.
    for (int i = 0; i < item->TemplateCount(); ++i)
        if (item->Template(i)->FileName.compare(name, Qt::CaseInsensitive) == 0)
            RaiseDBKernelUserAbort(Format(LC1->GetConst(6), name, item->DisplayName()));
    TReportTemplate *t = item->AddTemplate();
    t->FileName = name;
    // Only the last extension is removed, so "stock.2.vts" gets the caption "stock.2".
    t->MenuCaption = QFileInfo(name).completeBaseName();
    t->DefaultLandscape = false;
    changed();
    fill(item->TemplateCount() - 1);
}

void TfmLinkVTS::DeleteTemplate()
{
    using namespace linkvts_cpp;
    TReportItem *item = CurrentItem();
    const int row = CurrentRow();
    if (!item || row < 0)
        return;
    CDS->CheckBrowseMode();
    // The default template cannot be deleted; the user has to clear the mark or move it to another
    // row first.
    if (CDS->FieldByName(fnIsDefault)->AsBoolean()) {
        OrvMessageBox(LC1->GetConst(3), QString(), mtWarning, {mbOK}, 0);
        return;
    }
    // Template 0 stays unless it is the only row.
    if (row == 0 && item->TemplateCount() > 1)
        return;
    item->RemoveTemplate(row);
    // With no templates left, the item must not go on naming a default file.
    if (item->TemplateCount() == 0)
        item->SetVTSFileName(QString());
    changed();
    // The same index now holds the following template, or SetCurrentRow falls back to the last
    // one.
    fill(row);
}

void TfmLinkVTS::CustomizeTemplate()
{
    TReportItem *item = CurrentItem();
    const int row = CurrentRow();
    if (!item || row < 0)
        return;
    CDS->CheckBrowseMode();
    TDefaultReportTemplate *t = item->Template(row);
    // The orientation shown in the grid is put into the page settings before editing and read back
    // only when the set-up is accepted, so the two agree afterwards.
    t->PageInfo.SetLandscape(t->DefaultLandscape);
    if (!EditReportPageSetup(t->PageInfo, this))
        return;
    t->DefaultLandscape = t->PageInfo.Landscape();
    changed();
    fill(row);
}

// Posts a pending edit, then overwrites each shown item with its copy and has the viewer save. The
// copies stay in place, so editing can go on and Apply can run again. The source pointers are held
// for the dialog's whole life, so the viewer's items must not be removed while it is open.
void TfmLinkVTS::Apply()
{
    CDS->CheckBrowseMode();
    for (const Pair &p : copies_) {
        p.source->Assign(*p.copy);
        p.source->CustomSectionPrefix = p.copy->CustomSectionPrefix;
    }
    btnApply->setEnabled(false);
    if (viewer_)
        viewer_->SaveLinks();
}

void ShowLinkVTSDialog(TStatReportViewer *Viewer)
{
    // The dialog is a local object, so its copies, along with edits that were not applied, are
    // gone when this function returns.
    TfmLinkVTS dialog(nullptr, Viewer);
    RunPageDialog(&dialog);
}
