// TfStatLink, and the designer's keeping and registration of its property
// windows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/expr/rtparams.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/ui/controls/dbcheck.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/documents/statreports.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/stat/drilldown/drilldownprocessor.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/design/statquerywindow.h"
#include "orv_lib/stat/ui/list/statlist.h"
#include "orv_lib/stat/ui/props/statdrilldownlink.h"
#include "orv_lib/stat/ui/props/statfield.h"
#include "orv_lib/stat/ui/props/temptableedit.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace statlink_cpp {

// Makes a control and ties it to one column of the data source. T needs a constructor taking a
// parent widget, plus SetDataSource and SetDataField; it is used here with TDBEdit, TDBCheckBox
// and TDBValuesComboBox. The parent owns the result, so nothing has to delete it.
template <typename T>
T *bound(QWidget *parent, const char *name, TDataSource *ds, const char *column)
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    w->SetDataSource(ds);
    w->SetDataField(QLatin1String(column));
    return w;
}

TDBCheckBox *check(QWidget *parent, const char *name, TDataSource *ds, const char *column, const QString &text)
{
    auto *c = bound<TDBCheckBox>(parent, name, ds, column);
    c->setText(text);
    return c;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Besides the enabled state, edits and combo boxes get their colour from ApplyControlColor, with
// the flag turned round: on = false passes true. Other widgets, such as tool buttons, only change
// their enabled state.
void enable(QWidget *w, bool on)
{
    w->setEnabled(on);
    if (qobject_cast<TDBEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w))
        ApplyControlColor(w, !on);
}

} // namespace statlink_cpp

// Builds the controls once; no row is attached yet. DS gets its data set in BindRow, and the same
// window can be bound and unbound many times.
TfStatLink::TfStatLink(QWidget *Parent) : TStatRowDialog(Parent)
{
    using namespace statlink_cpp;
    setObjectName(QStringLiteral("fStatLink"));
    setWindowTitle(QStringLiteral("Reference properties"));
    resize(520, 380);
    // Made before the controls, since each bound control is handed DS when it is created.
    DS = new TDataSource(this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    fReference = bound<TDBEdit>(this, "fReference", DS, "REFERENCE");
    fReference->SetReadOnly(true);
    form->addRow(QStringLiteral("Reference:"), fReference);
    fActive = check(this, "fActive", DS, "ACTIVE", QStringLiteral("Enable user filter"));
    form->addRow(QString(), fActive);
    fPrm = bound<TDBEdit>(this, "fPrm", DS, "PRM_NAME");
    form->addRow(QStringLiteral("Parameter:"), fPrm);
    // Unlike its neighbours the title is not bound to DS. loadRow fills it, and SaveRow compares
    // it with loadedTitle_ and writes TITLE, so each step that changes it must put the row into
    // edit state itself.
    fTitle = new TorvMultiLangEdit(this);
    fTitle->setObjectName(QStringLiteral("fTitle"));
    tbRestoreTitle = new QToolButton(this);
    tbRestoreTitle->setObjectName(QStringLiteral("tbRestoreTitle"));
    tbRestoreTitle->setText(QStringLiteral("↺"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(fTitle, 1);
    titleRow->addWidget(tbRestoreTitle);
    form->addRow(QStringLiteral("Title:"), titleRow);
    fGlobal = check(this, "fGlobal", DS, "GLOBAL", QStringLiteral("Global"));
    fShow = check(this, "fShow", DS, "SHOW", QStringLiteral("Display on report"));
    fBaseFilter = check(this, "fBaseFilter", DS, "BASE_FILTER", QStringLiteral("Main condition"));
    fRequired = check(this, "fRequired", DS, "REQUIRED", QStringLiteral("Required"));
    fUpdate = check(this, "fUpdate", DS, "UPDATE", QStringLiteral("Allow update"));
    fUseInJoin = check(this, "fUseInJoin", DS, "USE_IN_JOIN", QStringLiteral("Join condition"));
    // The object name has no leading "f", unlike the member; a lookup by object name must use it
    // as written here.
    fExcludeFromMasterFilters = check(this, "ExcludeFromMasterFilters", DS, "ExcludeFromMasterFilters",
                                      QStringLiteral("Exclude from master filters"));
    auto *boxes = new QGridLayout;
    boxes->addWidget(fGlobal, 0, 0);
    boxes->addWidget(fShow, 0, 1);
    boxes->addWidget(fBaseFilter, 1, 0);
    boxes->addWidget(fRequired, 1, 1);
    boxes->addWidget(fUpdate, 2, 0);
    boxes->addWidget(fUseInJoin, 2, 1);
    boxes->addWidget(fExcludeFromMasterFilters, 3, 0, 1, 2);
    form->addRow(QString(), boxes);
    fDocFile = bound<TDBEdit>(this, "fDocFile", DS, "DOC_FILE");
    fDocFile->SetReadOnly(true);
    bDocFile = new QToolButton(this);
    bDocFile->setObjectName(QStringLiteral("bDocFile"));
    bDocFile->setText(QStringLiteral("..."));
    auto *docRow = new QHBoxLayout;
    docRow->addWidget(fDocFile, 1);
    docRow->addWidget(bDocFile);
    form->addRow(QStringLiteral("Использовать отчет:"), docRow);
    fDataSubSet = bound<TDBValuesComboBox>(this, "fDataSubSet", DS, "DATA_SUBSET_CODE");
    form->addRow(QStringLiteral("Data subset:"), fDataSubSet);
    layout->addStretch(1);
    bPrior = button(this, "bPrior", QStringLiteral("<"));
    bNext = button(this, "bNext", QStringLiteral(">"));
    bSave = button(this, "bSave", QStringLiteral("Save"));
    bCancel = button(this, "bCancel", QStringLiteral("Cancel"));
    bClose = button(this, "bClose", QStringLiteral("Close"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {bPrior, bNext})
        buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton *b : {bSave, bCancel, bClose})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(bPrior, &QPushButton::clicked, this, [this] { MoveClick(1); });
    connect(bNext, &QPushButton::clicked, this, [this] { MoveClick(2); });
    connect(bSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(bClose, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(tbRestoreTitle, &QToolButton::clicked, this, [this] { RestoreTitleClick(); });
    connect(bDocFile, &QToolButton::clicked, this, [this] { ReportClick(); });
    // Typing in the unbound title would not start an edit by itself: the set would stay in
    // dsBrowse, Save would stay disabled and SaveRow would return without looking at the title.
    // textEdited comes from user input only, not from a value set by code. UpdateControls then
    // brings the restore button up to date.
    connect(fTitle->Edit(), &QLineEdit::textEdited, this, [this] {
        if (!loading_ && DS->DataSet() && DS->DataSet()->State() == dsBrowse)
            DS->DataSet()->Edit();
        UpdateControls();
    });
    // loading_ keeps changes made by loadRow and dataChanged themselves from coming back in here.
    DS->OnDataChange = [this](TObject *, TField *Field) {
        if (!loading_)
            dataChanged(Field);
    };
    // Save and Cancel are enabled only while the bound set is in a state other than dsBrowse;
    // without a data set both are disabled.
    DS->OnStateChange = [this](TObject *) {
        const bool editing = DS->DataSet() && DS->DataSet()->State() != dsBrowse;
        bSave->setEnabled(editing);
        bCancel->setEnabled(editing);
    };
}

// DS is a child object, deleted by the base class after this class's own members are gone. Its
// callbacks capture this and use those members, so the data set is released while they still
// exist.
TfStatLink::~TfStatLink() { DS->SetDataSet(nullptr); }

// The function-local static is made on the first call, so a runner can be assigned through the
// reference at any time. While it is empty, Execute falls back to exec().
std::function<void(TfStatLink &)> &TfStatLink::Runner()
{
    static std::function<void(TfStatLink &)> runner;
    return runner;
}

// Must run before BindRow, which uses holder_ without a check. The window is kept between
// showings, so calling this again replaces the holder, the two permissions and the subset list.
void TfStatLink::Setup(TfStatQuery *Holder, bool UpdateEnabled, bool JoinEnabled,
                       const QList<std::pair<QString, QString>> &DataSubSets)
{
    holder_ = Holder;
    updateEnabled_ = UpdateEnabled;
    joinEnabled_ = JoinEnabled;
    // Codes and titles are parallel lists, matched by index, and both start with an empty entry
    // for a row without a subset. One subset ("A", "First") gives codes "", "A" and titles "",
    // "First".
    QStringList codes{QString()}, titles{QString()};
    for (const auto &[code, title] : DataSubSets) {
        codes << code;
        titles << title;
    }
    fDataSubSet->SetValues(codes);
    fDataSubSet->SetItems(titles);
}

// A missing holder, a missing column and a null value all read as false. Where null must be told
// from false, as for BASE_FILTER in dataChanged, the field has to be asked directly.
bool TfStatLink::flag(const char *Name) const
{
    TField *f = holder_ ? holder_->TLook->FindField(QLatin1String(Name)) : nullptr;
    return f && !f->IsNull() && f->AsBoolean();
}

// Needs a holder from Setup. loadRow is called explicitly because attaching the set serves the
// bound controls, while the title and the move buttons are filled by hand.
void TfStatLink::BindRow()
{
    DS->SetDataSet(holder_->TLook);
    loadRow();
}

// The pending edit is cancelled before the set is detached. The set belongs to the holder and
// lives on after the window closes, so it would otherwise remain in edit state with nothing
// showing it.
void TfStatLink::Unbind()
{
    if (holder_ && holder_->TLook->State() != dsBrowse)
        holder_->TLook->Cancel();
    DS->SetDataSet(nullptr);
}

// A runner has to finish its work with the window before it returns, because the row is unbound
// straight afterwards.
void TfStatLink::Execute()
{
    BindRow();
    if (const auto &runner = Runner())
        runner(*this);
    else
        exec();
    Unbind();
}

// An empty set leaves the controls as they are. The value read here is also the base SaveRow
// compares against to see whether the title was changed.
void TfStatLink::loadRow()
{
    if (!holder_ || holder_->TLook->IsEmpty())
        return;
    // Held while the controls are filled, so that notifications do not start an edit or load the
    // row again. It is cleared before UpdateControls.
    loading_ = true;
    loadedTitle_ = holder_->TLook->FieldByName(QStringLiteral("TITLE"))->AsString();
    fTitle->SetMultiLangValue(loadedTitle_);
    bPrior->setEnabled(!holder_->TLook->Bof());
    bNext->setEnabled(!holder_->TLook->Eof());
    loading_ = false;
    UpdateControls();
}

// Four rules apply. The controls in the list follow ACTIVE; "Allow update" follows only what Setup
// was given; "Join condition" needs both its permission and ACTIVE; the master filter box follows
// the report header's run option, whatever ACTIVE says. fActive is not touched, so an inactive row
// can be switched on again.
void TfStatLink::UpdateControls()
{
    if (!holder_ || holder_->TLook->IsEmpty())
        return;
    using statlink_cpp::enable;
    const bool active = flag("ACTIVE");
    // The casts give the braced list a single element type; without them the different control
    // pointers would not form one list to loop over.
    for (QWidget *w : {static_cast<QWidget *>(fPrm), static_cast<QWidget *>(fTitle),
                       static_cast<QWidget *>(fGlobal), static_cast<QWidget *>(fShow),
                       static_cast<QWidget *>(fBaseFilter), static_cast<QWidget *>(fRequired),
                       static_cast<QWidget *>(fDocFile), static_cast<QWidget *>(bDocFile),
                       static_cast<QWidget *>(fDataSubSet)})
        enable(w, active);
    enable(fUpdate, updateEnabled_);
    enable(fUseInJoin, joinEnabled_ && active);
    const TStatReport *header = holder_->Report();
    enable(fExcludeFromMasterFilters, header && header->RunOptions.UseLookupMasterFilters);
    TDBAccess *access = holder_->DBAccess();
    const QString def = holder_->TLook->FieldByName(QStringLiteral("DEF_TITLE"))->AsString();
    // Both titles go through GetLangText, so text is compared with text rather than with the
    // stored multi-language form. With DEF_TITLE "Client", a title "Buyer" enables the restore
    // button on an active row and "Client" disables it. Without a connection the raw texts are
    // compared.
    const QString shown = access ? access->GetLangText(fTitle->GetMultiLangValue()) : fTitle->Text();
    tbRestoreTitle->setEnabled(active && shown != (access ? access->GetLangText(def) : def));
}

// A null Field means the notification concerns the record as a whole; the set's state then decides
// between a reload and a mere refresh of the controls. A given Field means one column changed.
void TfStatLink::dataChanged(TField *Field)
{
    // A record change reloads the row; the start of an edit keeps what the
    // user typed.
    if (!Field && holder_->TLook->State() == dsBrowse) {
        loadRow();
        return;
    }
    // The row is being edited here. loadRow would put the stored TITLE over the typed one, which
    // does not reach the row before SaveRow.
    if (!Field) {
        UpdateControls();
        return;
    }
    TDataSet *ds = holder_->TLook;
    // Gives an active row a default main condition, but only while the column is null. Ticking
    // ACTIVE on a row with BASE_FILTER null sets it to true; if the user then unticks it, the
    // value is false, not null, and stays so.
    if (ds->State() != dsBrowse && flag("ACTIVE") && ds->FieldByName(QStringLiteral("BASE_FILTER"))->IsNull()) {
        // The write raises OnDataChange again; the flag stops that from re-entering this method.
        loading_ = true;
        ds->FieldByName(QStringLiteral("BASE_FILTER"))->SetAsBoolean(true);
        loading_ = false;
    }
    UpdateControls();
}

// With nothing pending this returns without an error, so it can be called before any move or
// close. TITLE is written only when it differs from the loaded value.
void TfStatLink::SaveRow()
{
    TDataSet *ds = holder_ ? holder_->TLook : nullptr;
    if (!ds || ds->IsEmpty() || ds->State() == dsBrowse)
        return;
    const QString title = fTitle->GetMultiLangValue();
    if (title != loadedTitle_)
        ds->FieldByName(QStringLiteral("TITLE"))->SetAsString(title);
    ds->Post();
    // Set only after the post succeeded. If Post throws, the old base stays and the next attempt
    // still sees the title as changed.
    loadedTitle_ = title;
}

TDataSet *TfStatLink::rowSet() const { return holder_ ? holder_->TLook : nullptr; }

// Puts DEF_TITLE into the control only; the row receives it in SaveRow. The edit state is needed
// for that, since SaveRow ignores a row in dsBrowse. UpdateControls is called by hand because a
// value set by code sends no textEdited.
void TfStatLink::RestoreTitleClick()
{
    TDataSet *ds = holder_->TLook;
    if (ds->State() == dsBrowse)
        ds->Edit();
    fTitle->SetMultiLangValue(ds->FieldByName(QStringLiteral("DEF_TITLE"))->AsString());
    UpdateControls();
}

// Shares the chooser of TfStatField, so replacing it there changes both windows. An empty answer
// returns before Edit, leaving the row untouched. fDocFile is read-only to typing, so the chosen
// file is written straight into the column and stays pending until the row is posted.
void TfStatLink::ReportClick()
{
    const QString file =
        TfStatField::ReportChooser() ? TfStatField::ReportChooser()(0) : SelectStatReportFile(0);
    if (file.isEmpty())
        return;
    TDataSet *ds = holder_->TLook;
    if (ds->State() == dsBrowse)
        ds->Edit();
    ds->FieldByName(QStringLiteral("DOC_FILE"))->SetAsString(file);
    fDocFile->setFocus();
}

// ------------------------------------------------------------ the designer's windows

TfStatField *FieldWindowOf(TfStatQueryWindow &Window)
{
    // The child list itself records whether the window exists, and the designer window deletes it
    // as its parent. Only direct children count, so a window of this type nested deeper is not
    // taken by mistake.
    auto *w = Window.findChild<TfStatField *>(QString(), Qt::FindDirectChildrenOnly);
    if (!w) {
        w = new TfStatField(&Window);
        TStringList categories;
        if (TfStatQuery *h = Window.Holder(); h && h->DBAccess()) {
            try {
                LoadProtectedDataCategories(h->DBAccess(), categories);
            } catch (const Exception &) {
                // A database without run-time parameters has no categories.
            }
        }
        // A batch's logical defaults may stay empty ("no matter").
        TfStatQuery *h = Window.Holder();
        // Without a holder or a report the window is set up as for a non-batch designer. Setup
        // runs only when the window is made, so later calls keep the holder and categories given
        // then.
        const bool batch = h && h->GetStatReport() && h->GetStatReport()->Kind == srkBatch;
        w->Setup(h, &categories, batch ? h->LC1->GetConst(54) : QString());
    }
    return w;
}

TfStatLink *LinkWindowOf(TfStatQueryWindow &Window)
{
    // Makes the window without a Setup; the caller must do that before Execute, as the registered
    // link dialog does.
    auto *w = Window.findChild<TfStatLink *>(QString(), Qt::FindDirectChildrenOnly);
    if (!w)
        w = new TfStatLink(&Window);
    return w;
}

void RegisterStatPropertyDialogs()
{
    TfStatQueryWindow::FieldDialog() = [](TfStatQueryWindow &Window, TfStatQuery &) {
        FieldWindowOf(Window)->Execute();
    };
    TfStatQueryWindow::LinkDialog() = [](TfStatQueryWindow &Window, TfStatQuery &Holder,
                                         const TfStatQueryWindow::TLinkDialogContext &Context) {
        TfStatLink *w = LinkWindowOf(Window);
        // Done on each showing, not just the first, because the permissions and data subsets come
        // with the Context of that call.
        w->Setup(&Holder, Context.UpdateEnabled, Context.LeftJoin, Context.DataSubSets);
        w->Execute();
    };
    TfStatQueryWindow::TempTableEditor() = [](TDBAccess *Access, QString &Structure, const QStringList &Existing) {
        return EditTempTable(Access, Structure, Existing);
    };
    TDrilldownStatProcessor::SetLinkEditor(
        [](TfStatQuery &Holder, TStatDrilldown &Binding) { EditStatDrilldownBinding(Holder, Binding); });
    // A chooser set beforehand is kept, while the other hooks are overwritten.
    if (!TfStatField::ReportChooser())
        TfStatField::ReportChooser() = [](int Kind) { return SelectStatReportFile(Kind); };
}

void UnregisterStatPropertyDialogs()
{
    // Empties the hooks but leaves windows already made with their designers. ReportClick still
    // works afterwards, as it calls SelectStatReportFile itself when no chooser is set.
    TfStatQueryWindow::FieldDialog() = nullptr;
    TfStatQueryWindow::LinkDialog() = nullptr;
    TfStatQueryWindow::TempTableEditor() = nullptr;
    TDrilldownStatProcessor::SetLinkEditor(nullptr);
    TfStatField::ReportChooser() = nullptr;
}
