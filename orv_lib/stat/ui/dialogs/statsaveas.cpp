/*
 * Asks for the name, scope, owner and default flags under which a parameter set is saved. SetData
 * loads the lists and presets and must come before showing; from then on a change of name or scope
 * runs through NameChanged and ScopeChanged, which rebuild the owner list, set the default boxes
 * and refresh the enabled states. Clicks on the default boxes are written into data_, so later
 * name changes are compared with the user's latest choice, while shownGlobal_ keeps the starting
 * global default. Two flags, updating_ and rebuilding_, hold back the handlers while code fills
 * the controls.
 */
#include "orv_lib/stat/ui/dialogs/statsaveas.h"

#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace statsaveas_cpp {

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The value (or the name) of line i of a name=value list.
QString valueOf(const QStringList &lines, qsizetype i)
{
    // value() gives an empty string for an index past the end, so a list that is too short yields
    // an empty value instead of failing. Only the first '=' splits: "7=a=b" gives "a=b".
    const QString line = lines.value(i);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// The number before '=', or the whole line when there is none: "12=Ward" gives 12. Missing lines
// and text that is not a number give 0, which RebuildOwners skips.
int ownerIdOf(const QStringList &lines, qsizetype i)
{
    const QString line = lines.value(i);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return (eq < 0 ? line : line.left(eq)).trimmed().toInt();
}

} // namespace statsaveas_cpp

TfStatSaveAs::TfStatSaveAs(QWidget *parent) : QDialog(parent)
{
    using statdialogs::Named;
    setObjectName(QStringLiteral("fStatSaveAs"));
    setWindowTitle(QStringLiteral("Enregistrer sous..."));
    QWidget *pName = Named<QWidget>(this, "pName");
    lName = Named<QLabel>(pName, "lName");
    lName->setText(QString::fromUtf8("Nom de la reqûete :"));
    cbName = Named<QComboBox>(pName, "cbName");
    cbName->setEditable(true);
    // Pressing Enter in the edit must not add the typed text to the list, since the list stands
    // for the names already known.
    cbName->setInsertPolicy(QComboBox::NoInsert);
    cbName->setMinimumWidth(260);
    lName->setBuddy(cbName);
    auto *nameRow = new QVBoxLayout(pName);
    nameRow->setContentsMargins(8, 8, 8, 0);
    nameRow->addWidget(lName);
    nameRow->addWidget(cbName);

    pShare = Named<QWidget>(this, "pShare");
    rbCommon = Named<QRadioButton>(pShare, "rbCommon");
    rbCommon->setText(QString::fromUtf8("Общие"));
    rbPrivate = Named<QRadioButton>(pShare, "rbPrivate");
    rbPrivate->setText(QString::fromUtf8("Приватные"));
    rbPrivate->setChecked(true);
    auto *shareRow = new QHBoxLayout(pShare);
    shareRow->setContentsMargins(8, 8, 8, 0);
    shareRow->addWidget(rbCommon);
    shareRow->addWidget(rbPrivate);
    shareRow->addStretch();

    pOwner = Named<QWidget>(this, "pOwner");
    lOwner = Named<QLabel>(pOwner, "lOwner");
    lOwner->setText(QString::fromUtf8("Владелец :"));
    cmbOwner = Named<QComboBox>(pOwner, "cmbOwner");
    lOwner->setBuddy(cmbOwner);
    auto *ownerRow = new QHBoxLayout(pOwner);
    ownerRow->setContentsMargins(8, 8, 8, 0);
    ownerRow->addWidget(lOwner);
    ownerRow->addWidget(cmbOwner, 1);

    pDefault = Named<QWidget>(this, "pDefault");
    fDefault = Named<QCheckBox>(pDefault, "fDefault");
    fDefault->setText(QString::fromUtf8("Использовать при загрузке"));
    cbDefaultGlobal = Named<QCheckBox>(pDefault, "cbDefaultGlobal");
    cbDefaultGlobal->setText(QString::fromUtf8("Использовать при загрузке глобально"));
    auto *defaultRows = new QVBoxLayout(pDefault);
    defaultRows->setContentsMargins(8, 8, 8, 0);
    defaultRows->addWidget(fDefault);
    defaultRows->addWidget(cbDefaultGlobal);

    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    bCancel = statdialogs::Button(this, "bCancel", QStringLiteral("Annuler"));
    pBottom = statdialogs::ButtonPanel(this, "pBottom", {bOk, bCancel});

    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(pName);
    all->addWidget(pShare);
    all->addWidget(pOwner);
    all->addWidget(pDefault);
    all->addWidget(pBottom);
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(cbName, &QComboBox::editTextChanged, this, [this] { NameChanged(); });
    // Switching scope toggles both buttons; reacting only to the one turned on gives a single
    // ScopeChanged per switch.
    connect(rbCommon, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ScopeChanged();
    });
    connect(rbPrivate, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ScopeChanged();
    });
    // Remembers the user's pick only. Clearing and refilling the box also moves the index, and
    // without the rebuilding_ check that would overwrite the remembered owner.
    connect(cmbOwner, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!rebuilding_ && i >= 0)
            currentOwner_ = cmbOwner->itemData(i).toInt();
    });
    // clicked, unlike toggled, is not emitted by setChecked. The ticks set in NameChanged
    // therefore do not rewrite the defaults in data_.
    connect(fDefault, &QCheckBox::clicked, this, &TfStatSaveAs::fDefaultClick);
    connect(cbDefaultGlobal, &QCheckBox::clicked, this, &TfStatSaveAs::cbDefaultGlobalClick);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfStatSaveAs::SetData(const TStatSaveAsData &data)
{
    data_ = data;
    shownGlobal_ = data.GlobalModel;
    currentOwner_ = data.ProposedOwner;
    // Filling the name box and setting the scope emit signals for half-loaded data. The guard ends
    // with the inner block, so the NameChanged call after it takes effect and does the work once.
    updating_ = true;
    {
        const auto done = OnScopeExit([this] { updating_ = false; });
        cbName->clear();
        cbName->addItems(data.Names);
        // Has to follow addItems, because adding to an empty editable box selects the first item
        // and puts its text in the edit.
        cbName->setEditText(data.ProposedName);
        rbCommon->setEnabled(data.OfferCommon);
        rbPrivate->setEnabled(data.OfferCommon);
        // Sharing preset for a set that is not a user's own.
        const bool common = data.OfferCommon && data.CommonPreset && data.ProposedOwner == 0;
        (common ? rbCommon : rbPrivate)->setChecked(true);
        cbDefaultGlobal->setVisible(data.Shared);
        cbDefaultGlobal->setChecked(false);
        fDefault->setChecked(false);
    }
    NameChanged();
}

bool TfStatSaveAs::nameKnown(const QString &name) const
{
    for (const QString &n : data_.Names)
        if (statsaveas_cpp::same(n, name))
            return true;
    return false;
}

// Lists the current user first and then, if ForOtherOwners is set, the other owners of a set with
// this name. A common set has no owner, so the list stays empty for it.
void TfStatSaveAs::RebuildOwners()
{
    using namespace statsaveas_cpp;
    rebuilding_ = true;
    // Released when the method returns, after the last setCurrentIndex, so even the final
    // selection does not count as the user's pick.
    const auto done = OnScopeExit([this] { rebuilding_ = false; });
    cmbOwner->clear();
    if (rbCommon->isChecked())
        return;
    QList<int> owners{data_.UserId};
    cmbOwner->addItem(data_.UserCaption, data_.UserId);
    if (data_.ForOtherOwners) {
        const QString name = cbName->currentText();
        for (qsizetype i = 0; i < data_.FileList.size(); ++i) {
            const int owner = ownerIdOf(data_.OwnerList, i);
            // FileList and OwnerList are read in parallel by index. For user 3 and the name "Flu",
            // owners 3, 7, 7 and 0 with matching names add only 7: 3 is already listed, the second
            // 7 is a duplicate and 0 is no user.
            if (owner == 0 || owners.contains(owner) || !same(valueOf(data_.FileList, i), name))
                continue;
            owners << owner;
            cmbOwner->addItem(valueOf(data_.OwnerList, i), owner);
        }
    }
    // When the remembered owner has no set of this name, the user's own entry is shown, but
    // currentOwner_ is kept and is selected again once the name matches.
    const int at = cmbOwner->findData(currentOwner_);
    cmbOwner->setCurrentIndex(at < 0 ? 0 : at);
}

// Needs the name and scope to be final, as everything here follows from them.
void TfStatSaveAs::UpdateControls()
{
    bOk->setEnabled(!cbName->currentText().isEmpty());
    const bool common = rbCommon->isChecked();
    cbDefaultGlobal->setEnabled(common);
    RebuildOwners();
    // With one entry or none there is nothing to choose, so the panel is disabled and the box is
    // drawn in the Light colour.
    const bool choice = cmbOwner->count() > 1;
    pOwner->setEnabled(choice);
    QPalette p = cmbOwner->palette();
    p.setColor(QPalette::Base, palette().color(choice ? QPalette::Base : QPalette::Light));
    p.setColor(QPalette::Button, palette().color(choice ? QPalette::Button : QPalette::Light));
    cmbOwner->setPalette(p);
}

// UpdateControls goes first for the enabled states; NameChanged then sets the default boxes for
// the new scope's owner.
void TfStatSaveAs::ScopeChanged()
{
    if (updating_)
        return;
    UpdateControls();
    // A private set leaves the global default as it was at showing.
    if (!rbCommon->isChecked()) {
        // Needed when no global default existed at showing: for an unknown name NameChanged leaves
        // the box alone if GlobalModel is empty, and an old tick would remain.
        cbDefaultGlobal->setChecked(false);
        data_.GlobalModel = shownGlobal_;
    }
    NameChanged();
}

void TfStatSaveAs::NameChanged()
{
    if (updating_)
        return;
    using statsaveas_cpp::same;
    // The owner list first: the default box looks at the owner chosen.
    RebuildOwners();
    const QString name = cbName->currentText();
    if (nameKnown(name)) {
        // Name and owner must both match. With a default "Flu" of owner 12 the box is ticked while
        // owner 12 is selected, but not for the common scope, where GetOwner gives 0.
        fDefault->setChecked(same(name, data_.DefaultName) && GetOwner() == data_.DefaultOwner);
        cbDefaultGlobal->setChecked(same(name, data_.GlobalModel));
    } else {
        if (!data_.DefaultName.isEmpty())
            fDefault->setChecked(false);
        if (!data_.GlobalModel.isEmpty())
            cbDefaultGlobal->setChecked(false);
    }
    UpdateControls();
}

void TfStatSaveAs::fDefaultClick()
{
    // Name and owner are stored as a pair, since NameChanged compares both; clearing the tick
    // drops both.
    if (fDefault->isChecked()) {
        data_.DefaultName = cbName->currentText();
        data_.DefaultOwner = GetOwner();
    } else {
        data_.DefaultName.clear();
        data_.DefaultOwner = 0;
    }
}

void TfStatSaveAs::cbDefaultGlobalClick()
{
    data_.GlobalModel = cbDefaultGlobal->isChecked() ? cbName->currentText() : QString();
}

// 0 stands for a common set. The user's own id is the fallback while the owner box has no current
// entry.
int TfStatSaveAs::GetOwner() const
{
    if (rbCommon->isChecked())
        return 0;
    if (cmbOwner->currentIndex() >= 0)
        return cmbOwner->currentData().toInt();
    return data_.UserId;
}

// Compares with the default at showing, not with data_.GlobalModel, which clicks change. If "A"
// was the default, ticking "B" or clearing "A" is a change; "A" still ticked or "B" left clear is
// not.
bool TfStatSaveAs::GlobalDefaultChanged() const
{
    const bool equal = statsaveas_cpp::same(cbName->currentText(), shownGlobal_);
    return cbDefaultGlobal->isChecked() ? !equal : equal;
}

// Reads the controls directly, so it reflects their state at the time of the call.
TStatSaveAsResult TfStatSaveAs::Result() const
{
    TStatSaveAsResult r;
    r.Name = cbName->currentText();
    r.Common = rbCommon->isChecked();
    r.Owner = GetOwner();
    r.Default = fDefault->isChecked();
    r.GlobalChanged = GlobalDefaultChanged();
    r.Global = cbDefaultGlobal->isChecked();
    return r;
}

void TfStatSaveAs::showEvent(QShowEvent *event)
{
    // The scope choice shows only when both buttons may be used; the owner
    // panel then stands in its place.
    const bool choice = rbCommon->isEnabled() && rbPrivate->isEnabled();
    // SetData enables both buttons or neither, following OfferCommon; without the offer the scope
    // is private and the panel is hidden.
    pShare->setVisible(choice);
    // Fixes the starting point for GlobalDefaultChanged and for the return to a private set in
    // ScopeChanged.
    shownGlobal_ = data_.GlobalModel;
    UpdateControls();
    QDialog::showEvent(event);
}
