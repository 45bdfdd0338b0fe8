/*
 * Edits a viewer's print groups, each a named list of reports to run with print, save and template
 * options. The dialog works on its own copies: the constructor copies the viewer's groups, the
 * controls change the copies, and Apply replaces the viewer's groups with them and saves.
 * Selection drives the display: a new group row leads to ShowGroup, which fills the step list and
 * calls ShowStep for the options. The rows of lbGroups and lbReports must match the indexes of
 * groups_ and of the group's steps, so adding and deleting change both sides together.
 */
#include "orv_lib/stat/ui/viewer/groupprint.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/viewer/linkvts.h"
#include "orv_lib/stat/ui/viewer/reppageprops.h"
#include "orv_lib/stat/ui/viewer/statviewer.h"

#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace groupprint_cpp {

QToolButton *tool(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = statdialogs::Named<QToolButton>(Parent, Name);
    b->setText(Text);
    b->setToolTip(Hint);
    return b;
}

QCheckBox *check(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *c = statdialogs::Named<QCheckBox>(Parent, Name);
    c->setText(Text);
    return c;
}

// A link entry's title: its text up to the first ";".
QString title(const QString &Entry)
{
    // An entry without ";" comes back whole. "Sales;12" gives "Sales", the caption in the menu and
    // the key by which AddStep finds the entry again.
    return Entry.section(QLatin1Char(';'), 0, 0);
}

// What a report choice entry adds: 0 a viewer item, 1 a linked statistic
// report, 2 a linked batch.
enum { ckItem = 0, ckStat = 1, ckBatch = 2 };

} // namespace groupprint_cpp

TfmGroupPrint::TfmGroupPrint(QWidget *Owner, TStatReportViewer *Viewer) : QDialog(Owner), viewer_(Viewer)
{
    using namespace groupprint_cpp;
    setObjectName(QStringLiteral("fmGroupPrint"));
    setWindowTitle(QString::fromUtf8("Настройка групповой печати"));
    setMinimumSize(680, 330);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    SetTemplateDialogTexts(LC1);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // The groups.
    auto *left = new QVBoxLayout;
    auto *groupTools = new QHBoxLayout;
    auto *groupsLabel = new QLabel(QString::fromUtf8("&Существующие конфигурации"), this);
    groupTools->addWidget(groupsLabel, 1);
    tbAddGroup = tool(this, "tbAddGroup", QStringLiteral("+"), QString::fromUtf8("Добавить конфигурацию"));
    tbDeleteGroup = tool(this, "tbDeleteGroup", QStringLiteral("−"), QString::fromUtf8("Удалить конфигурацию"));
    groupTools->addWidget(tbAddGroup);
    groupTools->addWidget(tbDeleteGroup);
    left->addLayout(groupTools);
    lbGroups = statdialogs::Named<QListWidget>(this, "lbGroups");
    groupsLabel->setBuddy(lbGroups);
    left->addWidget(lbGroups, 1);
    top->addLayout(left, 1);
    // The selected group.
    auto *middle = new QVBoxLayout;
    auto *nameLabel = new QLabel(QString::fromUtf8("На&звание конфигурации"), this);
    middle->addWidget(nameLabel);
    edGroupName = statdialogs::Named<QLineEdit>(this, "edGroupName");
    nameLabel->setBuddy(edGroupName);
    middle->addWidget(edGroupName);
    auto *stepTools = new QHBoxLayout;
    auto *stepsLabel = new QLabel(QString::fromUtf8("Запускаемый &отчет"), this);
    stepTools->addWidget(stepsLabel, 1);
    tbAddReport = tool(this, "tbAddReport", QStringLiteral("+"), QString::fromUtf8("Добавить отчет"));
    tbDeleteReport = tool(this, "tbDeleteReport", QStringLiteral("−"), QString::fromUtf8("Удалить отчет"));
    stepTools->addWidget(tbAddReport);
    stepTools->addWidget(tbDeleteReport);
    middle->addLayout(stepTools);
    lbReports = statdialogs::Named<QListWidget>(this, "lbReports");
    stepsLabel->setBuddy(lbReports);
    middle->addWidget(lbReports, 1);
    top->addLayout(middle, 1);
    // The step's options.
    GroupBox1 = statdialogs::Named<QGroupBox>(this, "GroupBox1");
    GroupBox1->setTitle(QString::fromUtf8("Параметры запуска"));
    auto *options = new QGridLayout(GroupBox1);
    chbNeedPrint = check(GroupBox1, "chbNeedPrint", QString::fromUtf8("выполнять &печать"));
    sedCopies = statdialogs::Named<QSpinBox>(GroupBox1, "sedCopies");
    // The range also limits what ShowStep can display: a stored count above 10000 shows as 10000,
    // but the step keeps its own number until the field is edited.
    sedCopies->setRange(1, 10000);
    auto *copiesLabel = new QLabel(QString::fromUtf8("количество &копий"), GroupBox1);
    copiesLabel->setBuddy(sedCopies);
    chbNeedSave = check(GroupBox1, "chbNeedSave", QString::fromUtf8("сохранять в &файл"));
    chbNeedOpenFile = check(GroupBox1, "chbNeedOpenFile", QString::fromUtf8("открыть файл на п&росмотр"));
    Label6 = statdialogs::Named<QLabel>(GroupBox1, "Label6");
    Label6->setText(QString::fromUtf8("использовать мак&ет"));
    edVTsName = statdialogs::Named<QLineEdit>(GroupBox1, "edVTsName");
    Label6->setBuddy(edVTsName);
    btnSelectVTSFile = statdialogs::Button(GroupBox1, "btnSelectVTSFile", QStringLiteral("..."));
    btnSelectVTSFile->setToolTip(QString::fromUtf8("Обзор"));
    btnSelectVTSFile->setFixedWidth(28);
    btnPrintSettings = statdialogs::Button(GroupBox1, "btnPrintSettings", QString::fromUtf8("Параме&тры печати"));
    options->addWidget(chbNeedPrint, 0, 0, 1, 3);
    options->addWidget(copiesLabel, 1, 0);
    options->addWidget(sedCopies, 1, 1, 1, 2);
    options->addWidget(chbNeedSave, 2, 0, 1, 3);
    options->addWidget(chbNeedOpenFile, 3, 0, 1, 3);
    options->addWidget(Label6, 4, 0, 1, 3);
    options->addWidget(edVTsName, 5, 0, 1, 2);
    options->addWidget(btnSelectVTSFile, 5, 2);
    options->addWidget(btnPrintSettings, 6, 0, 1, 3);
    options->setRowStretch(7, 1);
    top->addWidget(GroupBox1, 1);
    layout->addLayout(top, 1);

    btnOK = statdialogs::Button(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = statdialogs::Button(this, "btnCancel", QString::fromUtf8("Отмена"));
    btnApply = statdialogs::Button(this, "btnApply", QString::fromUtf8("Применить"));
    btnApply->setEnabled(false);
    layout->addWidget(statdialogs::ButtonPanel(this, "pButtons", {btnOK, btnCancel, btnApply}));
    pmSelectReport = new QMenu(this);
    pmSelectReport->setObjectName(QStringLiteral("pmSelectReport"));

    // Wraps a slot so that an Exception thrown in it ends as a message box and does not pass on
    // into Qt's event loop.
    const auto guard = [](auto Body) {
        return [Body] {
            try {
                Body();
            } catch (const Exception &e) {
                OrvShowMessage(e.Message(), mtError);
            }
        };
    };
    // Apply runs whether or not btnApply is enabled, so OK writes the groups even when nothing was
    // changed.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(lbGroups, &QListWidget::currentRowChanged, this, [this] { ShowGroup(); });
    connect(lbReports, &QListWidget::currentRowChanged, this, [this] { ShowStep(); });
    // textEdited fires for typing only, so the setText in ShowGroup does not come back here as a
    // rename.
    connect(edGroupName, &QLineEdit::textEdited, this, [this](const QString &t) { RenameGroup(t); });
    connect(tbAddGroup, &QToolButton::clicked, this, [this] { AddGroup(); });
    connect(tbDeleteGroup, &QToolButton::clicked, this, [this] { DeleteGroup(); });
    // popup returns at once; the choice arrives later through the action's triggered signal, which
    // calls AddStep. Without a selected group there is nothing to add to, so no menu opens.
    connect(tbAddReport, &QToolButton::clicked, this, [this] {
        if (CurrentGroup())
            pmSelectReport->popup(QCursor::pos());
    });
    connect(tbDeleteReport, &QToolButton::clicked, this, [this] { DeleteStep(); });
    connect(btnSelectVTSFile, &QPushButton::clicked, this, guard([this] { SelectTemplateFile(); }));
    connect(btnPrintSettings, &QPushButton::clicked, this, [this] { EditStepPageSettings(); });
    // Builds the slot for one option control. It looks up the current step when the signal comes,
    // writes the one field and enables Apply. While ShowStep fills the controls, showing_ makes it
    // do nothing.
    const auto option = [this](auto Write) {
        return [this, Write] {
            if (showing_)
                return;
            if (TPrintGroupItem *step = CurrentStep()) {
                Write(step);
                changed();
            }
        };
    };
    connect(chbNeedPrint, &QCheckBox::toggled, this, option([this](TPrintGroupItem *s) {
        s->NeedPrint = chbNeedPrint->isChecked();
    }));
    connect(chbNeedSave, &QCheckBox::toggled, this, option([this](TPrintGroupItem *s) {
        s->NeedSave = chbNeedSave->isChecked();
    }));
    connect(chbNeedOpenFile, &QCheckBox::toggled, this, option([this](TPrintGroupItem *s) {
        s->NeedOpen = chbNeedOpenFile->isChecked();
    }));
    // textChanged, unlike textEdited, also fires for setText, and that is how a file picked in
    // SelectTemplateFile gets into the step.
    connect(edVTsName, &QLineEdit::textChanged, this, option([this](TPrintGroupItem *s) {
        s->TemplateFileName = edVTsName->text();
    }));
    // A text that is no number leaves the copies as they were.
    connect(sedCopies, &QSpinBox::textChanged, this, [this, option](const QString &Text) {
        // Going through option keeps the showing_ test, so a number put in by ShowStep is not
        // written back to the step.
        bool ok = false;
        Text.trimmed().toInt(&ok);
        if (ok)
            option([this](TPrintGroupItem *s) { s->Copies = sedCopies->value(); })();
    });

    // The copies keep Cancel simple: nothing in the viewer changes until Apply. Each group adds a
    // list row and an entry to groups_ in the same order.
    if (viewer_)
        for (const auto &g : viewer_->Groups()) {
            auto copy = std::make_unique<TPrintGroup>();
            copy->Assign(*g);
            lbGroups->addItem(copy->GroupName);
            groups_.push_back(std::move(copy));
        }
    buildReportChoice();
    // Selecting the first row triggers ShowGroup through currentRowChanged. An empty list sends no
    // such signal, so ShowGroup is called directly to clear and disable the controls.
    if (lbGroups->count() > 0)
        lbGroups->setCurrentRow(0);
    else
        ShowGroup();
}

// Defined here, where TPrintGroup is a complete type, as deleting the groups through their unique
// pointers requires.
TfmGroupPrint::~TfmGroupPrint() = default;

// Fills the menu with the viewer's own report items, then linked reports, then linked batches.
// Each action carries its kind as data.
void TfmGroupPrint::buildReportChoice()
{
    using namespace groupprint_cpp;
    pmSelectReport->clear();
    const auto add = [this](const QString &Caption, int Kind) {
        QAction *a = pmSelectReport->addAction(Caption);
        a->setData(Kind);
        // The action's place in the menu is its index, taken after it was added. With three items
        // allowed, the first linked report gets 3. AddStep looks the action up by this number, so
        // the menu must not be reordered afterwards.
        const int index = int(pmSelectReport->actions().size()) - 1;
        connect(a, &QAction::triggered, this, [this, index] { AddStep(index); });
    };
    if (!viewer_)
        return;
    for (int i = 0; i < viewer_->ReportItems().Count(); ++i) {
        TReportItem *item = viewer_->ReportItems().GetItem(i);
        // A viewer with an OnShowCustomizeDialog handler can keep an item out of the menu by
        // clearing allow; without one, each item is listed.
        bool allow = true;
        if (viewer_->OnShowCustomizeDialog)
            viewer_->OnShowCustomizeDialog(viewer_, item, allow);
        if (allow)
            add(item->DisplayName(), ckItem);
    }
    for (const QString &e : viewer_->ReportEntries)
        add(title(e), ckStat);
    for (const QString &e : viewer_->BatchEntries)
        add(title(e), ckBatch);
}

// Gives null when no row is selected (row -1) or the row has no group behind it, so callers test
// the result instead of the row.
TPrintGroup *TfmGroupPrint::CurrentGroup() const
{
    const int row = lbGroups->currentRow();
    return row >= 0 && row < int(groups_.size()) ? groups_[size_t(row)].get() : nullptr;
}

// The step belongs to the current group, so both lists need a valid row. The pointer is good only
// until that step or its group is deleted.
TPrintGroupItem *TfmGroupPrint::CurrentStep() const
{
    TPrintGroup *g = CurrentGroup();
    const int row = lbReports->currentRow();
    return g && row >= 0 && row < g->Count() ? g->Item(row) : nullptr;
}

void TfmGroupPrint::changed()
{
    btnApply->setEnabled(true);
}

void TfmGroupPrint::ShowGroup()
{
    TPrintGroup *g = CurrentGroup();
    {
        // Clearing and refilling would send currentRowChanged and run ShowStep on half-filled
        // lists. The signals are held back and ShowStep is called once at the end.
        const QSignalBlocker block(lbReports);
        lbReports->clear();
        if (g)
            for (int i = 0; i < g->Count(); ++i)
                lbReports->addItem(g->Item(i)->ReportItemName);
        if (lbReports->count() > 0)
            lbReports->setCurrentRow(0);
    }
    edGroupName->setText(g ? g->GroupName : QString());
    tbDeleteGroup->setEnabled(g != nullptr);
    tbAddReport->setEnabled(g != nullptr);
    edGroupName->setEnabled(g != nullptr);
    ShowStep();
}

void TfmGroupPrint::ShowStep()
{
    TPrintGroupItem *step = CurrentStep();
    // The setters below send the same signals as user input. Without this flag they would write
    // back to the step and enable Apply merely because a step was selected.
    showing_ = true;
    chbNeedPrint->setChecked(step && step->NeedPrint);
    chbNeedSave->setChecked(step && step->NeedSave);
    chbNeedOpenFile->setChecked(step && step->NeedOpen);
    edVTsName->setText(step ? step->TemplateFileName : QString());
    // A stored count below 1 is shown as 1; the step itself is left as it is.
    sedCopies->setValue(step ? std::max(1, step->Copies) : 1);
    showing_ = false;
    tbDeleteReport->setEnabled(step != nullptr);
    // All children are switched first and the template controls afterwards. In the other order
    // this loop would enable the template field again for a step that uses no template.
    for (QWidget *w : GroupBox1->findChildren<QWidget *>())
        w->setEnabled(step != nullptr);
    GroupBox1->setEnabled(step != nullptr);
    const bool tpl = step && step->UsesTemplate();
    Label6->setEnabled(tpl);
    edVTsName->setEnabled(tpl);
    btnSelectVTSFile->setEnabled(tpl);
}

void TfmGroupPrint::AddGroup()
{
    // The smallest number from 1 that no group is named yet.
    int n = 1;
    // With groups "1" and "3" the loop stops at 2. It always ends, since a finite list of groups
    // can't use up all the numbers.
    for (;; ++n) {
        bool used = false;
        for (const auto &g : groups_)
            used = used || g->GroupName == QString::number(n);
        if (!used)
            break;
    }
    auto g = std::make_unique<TPrintGroup>();
    g->GroupName = QString::number(n);
    lbGroups->addItem(g->GroupName);
    // The group must be in groups_ before its row is selected, because the selection runs
    // ShowGroup, which reads the group by row number.
    groups_.push_back(std::move(g));
    lbGroups->setCurrentRow(lbGroups->count() - 1);
    changed();
}

void TfmGroupPrint::DeleteGroup()
{
    const int row = lbGroups->currentRow();
    if (row < 0 || row >= int(groups_.size()))
        return;
    {
        // Between removing the row and erasing the group, the list and groups_ don't match. With
        // signals on, ShowGroup could run then and show the wrong group.
        const QSignalBlocker block(lbGroups);
        delete lbGroups->takeItem(row);
        groups_.erase(groups_.begin() + row);
        // The next group takes over the selection, or the previous one after deleting the last.
        // With three groups, deleting row 2 selects min(2, 1) = 1; deleting the only group gives
        // -1, and ShowGroup then disables the controls.
        lbGroups->setCurrentRow(std::min(row, lbGroups->count() - 1));
    }
    ShowGroup();
    changed();
}

void TfmGroupPrint::RenameGroup(const QString &Name)
{
    TPrintGroup *g = CurrentGroup();
    // A change of letter case alone is not taken over.
    if (!g || Name.compare(g->GroupName, Qt::CaseInsensitive) == 0)
        return;
    g->GroupName = Name;
    // The list shows its own copy of the name, so it is updated along with the group.
    lbGroups->currentItem()->setText(Name);
    changed();
}

void TfmGroupPrint::AddStep(int Index)
{
    using namespace groupprint_cpp;
    TPrintGroup *g = CurrentGroup();
    const QList<QAction *> entries = pmSelectReport->actions();
    if (!g || !viewer_ || Index < 0 || Index >= entries.size())
        return;
    const QString caption = entries[Index]->text();
    const int kind = entries[Index]->data().toInt();
    // The step type depends on the kind. The cast below sets ReportDescription only on steps that
    // are TStatPrintGroupItem.
    TPrintGroupItem *step = g->Add(kind);
    step->ReportItemName = caption;
    if (kind == ckItem) {
        // The item's VTSFileName is preferred as the starting template; DesignTemplate is used
        // when that is empty.
        if (TReportItem *item = viewer_->ReportItems().FindByDisplayName(caption))
            step->TemplateFileName = item->VTSFileName().isEmpty() ? item->DesignTemplate : item->VTSFileName();
    } else if (auto *linked = dynamic_cast<TStatPrintGroupItem *>(step)) {
        // The menu shows only titles, so the full entry is found again by title, ignoring letter
        // case, in the list that belongs to the kind.
        for (const QString &e : kind == ckBatch ? viewer_->BatchEntries : viewer_->ReportEntries)
            if (title(e).compare(caption, Qt::CaseInsensitive) == 0) {
                linked->ReportDescription = e;
                break;
            }
    }
    {
        // The step is already in the group, so the new last row has a step behind it. ShowStep is
        // called once by hand in place of the blocked signal.
        const QSignalBlocker block(lbReports);
        lbReports->addItem(caption);
        lbReports->setCurrentRow(lbReports->count() - 1);
    }
    ShowStep();
    changed();
}

void TfmGroupPrint::DeleteStep()
{
    TPrintGroup *g = CurrentGroup();
    const int row = lbReports->currentRow();
    if (!g || row < 0 || row >= g->Count())
        return;
    {
        // As in DeleteGroup, the row and its step go together while signals are held back, and the
        // selection moves to the neighbour or to none.
        const QSignalBlocker block(lbReports);
        delete lbReports->takeItem(row);
        g->Remove(row);
        lbReports->setCurrentRow(std::min(row, lbReports->count() - 1));
    }
    ShowStep();
    changed();
}

void TfmGroupPrint::SelectTemplateFile()
{
    TPrintGroupItem *step = CurrentStep();
    if (!step || !step->UsesTemplate())
        return;
    const QString name = ChooseTemplateFile(ViewerTemplateDir(viewer_), LC1);
    // An empty name leaves the template as it was. Otherwise the text change itself stores the
    // name and enables Apply.
    if (!name.isEmpty())
        edVTsName->setText(name);
}

void TfmGroupPrint::EditStepPageSettings()
{
    TPrintGroupItem *step = CurrentStep();
    if (!step)
        return;
    // The setup is edited in a copy, so cancelling leaves the step's PageInfo as it was, without
    // the orientation preset below.
    TReportPageInfo page;
    page.Assign(step->PageInfo);
    // A page setup still at its defaults takes the template's orientation.
    if (page.IsDefault() && viewer_)
        if (TReportItem *item = viewer_->ReportItems().FindByDisplayName(step->ReportItemName)) {
            // The template is looked up by the step's file name. If none matches, the item's first
            // template supplies the orientation; an item without templates leaves the defaults.
            TDefaultReportTemplate *tpl = item->FindTemplateByFile(step->TemplateFileName);
            if (!tpl && item->TemplateCount() > 0)
                tpl = item->Template(0);
            if (tpl)
                page.SetLandscape(tpl->DefaultLandscape);
        }
    if (!EditReportPageSetup(page, this))
        return;
    step->PageInfo.Assign(page);
    changed();
}

void TfmGroupPrint::Apply()
{
    if (!viewer_)
        return;
    // The viewer's groups are replaced as a whole, which also carries over deletions and renames.
    // Assign copies into new groups, so the dialog keeps its own and can apply again after further
    // edits.
    viewer_->Groups().clear();
    for (const auto &g : groups_)
        viewer_->Settings().AddGroup()->Assign(*g);
    btnApply->setEnabled(false);
    viewer_->SaveLinks();
}

void ShowGroupPrintDialog(TStatReportViewer *Viewer)
{
    // The dialog and its copies of the groups end with this function; edits that were never
    // applied are dropped with them.
    TfmGroupPrint dialog(nullptr, Viewer);
    RunPageDialog(&dialog);
}
