/*
 * Keeps an amount without VAT and the amount with VAT in step while the user moves through an
 * editor. Focus changes drive it: FollowFocus binds the calculator to the amount edit just
 * entered, and RefreshCalc puts the amount with VAT into a one-row client data set that edWithVAT
 * edits. When the focus leaves edWithVAT or the whole calculator, WriteBack computes the amount
 * without VAT and stores it in the bound field. The two directions share amountEdit_, that single
 * row and lastWithVAT_, which tells a typed amount from a computed one. Until FollowFocus has
 * bound an amount edit, neither direction changes a value.
 */
#include "orv_lib/proto/ui/editors/tvacalculator.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace tvacalculator_cpp {

constexpr int CaptionHeight = 18;
constexpr int Border = 1;

// False for a null data set too, so callers pass a field's data set unchecked.
bool isEditing(const TDataSet *ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// Runs Step; an error is shown, the window stays as it is.
template <typename F>
void guarded(F step)
{
    // Stops an Exception here because the steps run inside Qt event handlers, which exceptions
    // must not leave. The rest of the step is skipped: when a write-back fails, lastWithVAT_ keeps
    // its old value and the next exit tries the same amount again.
    try {
        step();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

} // namespace tvacalculator_cpp

TfmTVACalculator::TfmTVACalculator(QWidget *Editor) : QFrame(Editor), editor_(Editor)
{
    setObjectName(QStringLiteral("fmTVACalculator"));
    setFrameShape(QFrame::Box);
    setLineWidth(tvacalculator_cpp::Border);
    setAutoFillBackground(true);
    // An explicit hide keeps Qt from showing this child together with its editor.
    hide();

    caption_ = new QWidget(this);
    caption_->setObjectName(QStringLiteral("Caption"));
    lblCaption = new QLabel(caption_);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    // The caption bar of a tool window.
    caption_->setAutoFillBackground(true);
    QPalette bar = caption_->palette();
    bar.setColor(QPalette::Window, bar.color(QPalette::Highlight));
    bar.setColor(QPalette::WindowText, bar.color(QPalette::HighlightedText));
    bar.setColor(QPalette::ButtonText, bar.color(QPalette::HighlightedText));
    caption_->setPalette(bar);
    btnClose = new QToolButton(caption_);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setText(QStringLiteral("\u00d7"));
    btnClose->setAutoRaise(true);
    // Without focus of its own the button can be clicked without a focus change, so the click
    // alone starts no write-back. The same holds for sbPin.
    btnClose->setFocusPolicy(Qt::NoFocus);
    connect(btnClose, &QToolButton::clicked, this, [this] { FormClose(); });

    // Client size: the panel's.
    pN1 = new QWidget(this);
    pN1->setObjectName(QStringLiteral("pN1"));
    pN1->resize(ClientWidth, ClientHeight);
    lblVAT = new QLabel(QStringLiteral("TVA :"), pN1);
    lblVAT->setObjectName(QStringLiteral("lblVAT"));
    lblWithVAT = new QLabel(QStringLiteral("TTC :"), pN1);
    lblWithVAT->setObjectName(QStringLiteral("lblWithVAT"));
    sbPin = new QToolButton(pN1);
    sbPin->setObjectName(QStringLiteral("sbPin"));
    sbPin->setCheckable(true);
    sbPin->setChecked(true);
    sbPin->setAutoRaise(true);
    sbPin->setFocusPolicy(Qt::NoFocus);
    sbPin->setText(QStringLiteral("\u2191"));
    sbPin->setToolTip(QStringLiteral("Stay on top"));
    edVAT = new TDBEdit(pN1);
    edVAT->setObjectName(QStringLiteral("edVAT"));
    edVAT->SetReadOnly(true);
    ApplyControlColor(edVAT, true);
    edWithVAT = new TDBEdit(pN1);
    edWithVAT->setObjectName(QStringLiteral("edWithVAT"));
    lblVAT->setBuddy(edVAT);
    lblWithVAT->setBuddy(edWithVAT);

    lblVAT->setGeometry(12, 22, 50, 22);
    edVAT->setGeometry(66, 22, 120, 22);
    lblWithVAT->setGeometry(12, 62, 50, 22);
    edWithVAT->setGeometry(66, 62, 120, 22);
    sbPin->setGeometry(ClientWidth - 26, 103, 22, 22);

    cdsWithVAT = new TOrvClientDataSet(this);
    cdsWithVAT->setObjectName(QStringLiteral("cdsWithVAT"));
    cdsWithVAT->FieldDefs().Add(QStringLiteral("WithVAT"), ftFloat);
    cdsWithVAT->CreateDataSet();
    // The one row, with a null amount. RefreshCalc and WriteBack edit this row and add none.
    cdsWithVAT->AppendRecord({QVariant()});
    cdsWithVAT->First();
    dsWithVAT = new TDataSource(this);
    dsWithVAT->setObjectName(QStringLiteral("dsWithVAT"));
    dsWithVAT->SetDataSet(cdsWithVAT);
    edWithVAT->SetDataSource(dsWithVAT);
    edWithVAT->SetDataField(QStringLiteral("WithVAT"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Each start begins the interval again, so quick moves over several amount edits end in one
    // timeout, for the last one.
    Timer1->setSingleShot(true);
    Timer1->setInterval(RefocusMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Key preview.
    for (QWidget *w : {static_cast<QWidget *>(edVAT), static_cast<QWidget *>(edWithVAT)})
        w->installEventFilter(this);

    // FormCreate: the client size is the panel's.
    const int b = tvacalculator_cpp::Border;
    caption_->setGeometry(b, b, ClientWidth, tvacalculator_cpp::CaptionHeight);
    lblCaption->setGeometry(4, 0, ClientWidth - 26, tvacalculator_cpp::CaptionHeight);
    btnClose->setGeometry(ClientWidth - 20, 1, 18, tvacalculator_cpp::CaptionHeight - 2);
    pN1->move(b, b + tvacalculator_cpp::CaptionHeight);
    // With a border of 1 this gives 220 + 2 = 222 wide and 133 + 18 + 2 = 153 high.
    resize(ClientWidth + 2 * b, ClientHeight + tvacalculator_cpp::CaptionHeight + 2 * b);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *o, QWidget *n) { focusChanged(o, n); });
    if (auto *form = qobject_cast<TDBEditForm *>(Editor))
        form->VATCalculator = this;
}

TfmTVACalculator::~TfmTVACalculator()
{
    // No focus change reaches a calculator being taken apart.
    disconnect(qApp, nullptr, this, nullptr);
    // When the editor itself is being destroyed, editor_ is empty or no longer casts to
    // TDBEditForm, so the form's member is left alone. The comparison spares a calculator attached
    // later to the same form.
    if (auto *form = qobject_cast<TDBEditForm *>(editor_.data()); form && form->VATCalculator == this)
        form->VATCalculator = nullptr;
}

QString TfmTVACalculator::Caption() const { return lblCaption->text(); }

// Null becomes an empty optional, so "no amount" and 0 stay different when compared with
// lastWithVAT_.
std::optional<double> TfmTVACalculator::WithVAT() const
{
    const TField *f = cdsWithVAT->FieldByName(QStringLiteral("WithVAT"));
    return f->IsNull() ? std::nullopt : std::optional<double>(f->AsFloat());
}

// 12.35 at 20 percent: 120 * 12.35 / 100 = 14.82.
double TfmTVACalculator::WithVATOf(double Amount, double Rate) { return RoundTo2Decimals((Rate + 100) * Amount / 100); }

// 100 with VAT at 20 percent: 10000 / 120 gives 83.33 with 2 decimals and 83.3333 with 4.
double TfmTVACalculator::WithoutVATOf(double WithVAT, double Rate, int Decimals)
{
    return RoundToDecimals(Decimals, (WithVAT * 100) / (Rate + 100));
}

// ---------------------------------------------------------------- focus

void TfmTVACalculator::focusChanged(QWidget *Old, QWidget *Now)
{
    // An editor closing moves the focus about: nothing to follow then.
    if (!editor_ || !editor_->isVisible())
        return;
    // Crossing the calculator's edge activates or deactivates it; moves between its own controls
    // do neither.
    const bool wasIn = onCalculator(Old), isIn = onCalculator(Now);
    // Leaving the amount with VAT inside the calculator writes back too.
    if (Old == edWithVAT && isIn)
        edWithVATExit();
    // Leaving a bound amount edit (its text is in the field by now).
    if (Old && Old == amountEdit_.data() && Old->property("orvVatAmountEdit").toBool() && !edWithVAT->ReadOnly())
        RefreshCalc();
    if (!wasIn && isIn) {
        active_ = true;
        FormActivate();
        return;
    }
    // Now is null when no widget of the application takes the focus; nothing is written back then.
    // FormDeactivate must come before FollowFocus below, because WriteBack still needs the old
    // amountEdit_, which FollowFocus replaces.
    if (wasIn && !isIn && Now) {
        active_ = false;
        FormDeactivate();
    }
    if (Now && !isIn && Now->window() == editor_->window())
        FollowFocus(Now);
}

void TfmTVACalculator::FollowFocus(QWidget *Control)
{
    auto *edit = qobject_cast<TDBEdit *>(Control);
    // The position in AmountFields, which also selects the rate field. Names are compared in upper
    // case, so the list must hold them that way. Other controls, edits without a field and the
    // calculator's own edits give -1.
    const int i = edit && !onCalculator(edit) && edit->Field()
                      ? int(AmountFields.indexOf(edit->Field()->FieldName().toUpper()))
                      : -1;
    if (i < 0) {
        // Remembers that the window was open, so that the next amount edit brings it back. A
        // window already hidden leaves the flag as it is.
        if (isVisible()) {
            hide();
            hiddenByFocus_ = true;
        }
        return;
    }
    // Read before moveUnder, which hides the window.
    const bool show = isVisible() || hiddenByFocus_;
    hiddenByFocus_ = false;
    amountEdit_ = edit;
    moveUnder(edit);
    if (show) {
        this->show();
        raise();
    } else if (!edit->hasFocus()) {
        edit->setFocus();
    }
    edVAT->SetDataField(i < RateFields.size() ? RateFields.at(i) : QString());
    TField *with = cdsWithVAT->FieldByName(QStringLiteral("WithVAT"));
    const TField *amount = edit->Field();
    // The amount with VAT takes over the look of the amount field, so both are shown in the same
    // way.
    with->SetAlignment(amount->Alignment());
    with->OnGetText = amount->OnGetText;
    with->SetEditFormat(amount->EditFormat());
    with->SetDisplayFormat(amount->DisplayFormat());
    lblCaption->setText(captionFor(edit));
    RefreshCalc();
    // Gives the focus back to the amount edit once the window has been shown.
    Timer1->start();
}

// Under the edit's bottom-left corner, in the editor's coordinates.
void TfmTVACalculator::moveUnder(TDBEdit *Edit)
{
    hide();
    QPoint at = Edit->mapTo(editor_, QPoint(0, Edit->height()));
    // Kept inside the editor where it fits.
    at.setX(qMax(0, qMin(at.x(), editor_->width() - width())));
    move(at);
}

QString TfmTVACalculator::captionFor(TDBEdit *Edit) const
{
    // The label whose buddy is the edit names the window, else the field name does. The edit must
    // have a field, which FollowFocus has checked.
    for (const QLabel *l : editor_->findChildren<QLabel *>())
        if (l->buddy() == Edit && !onCalculator(l)) {
            // " &Net amount : " becomes "Net amount": the second Trim takes the blank left before
            // the colon.
            QString t = Trim(l->text());
            t.remove(QLatin1Char('&'));
            if (t.endsWith(QLatin1Char(':')))
                t.chop(1);
            return Trim(t);
        }
    return Edit->Field()->FieldName();
}

void TfmTVACalculator::BindAmountEdit(TDBEdit *Edit)
{
    // focusChanged reads this property to refresh when the edit is left; the event filter serves
    // Enter. FollowFocus needs neither and follows unbound amount edits as well.
    Edit->setProperty("orvVatAmountEdit", true);
    Edit->installEventFilter(this);
}

// ---------------------------------------------------------------- values

void TfmTVACalculator::RefreshCalc()
{
    const bool readOnly = !amountEdit_ || amountEdit_->ReadOnly();
    edWithVAT->SetReadOnly(readOnly);
    ApplyControlColor(edWithVAT, readOnly);
    // When read-only, Tab passes the edit by, but a click can still enter it.
    edWithVAT->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
    if (!amountEdit_ || !amountEdit_->Field() || !edVAT->Field())
        return;
    tvacalculator_cpp::guarded([this] {
        const TField *amount = amountEdit_->Field();
        const TField *rate = edVAT->Field();
        TField *with = cdsWithVAT->FieldByName(QStringLiteral("WithVAT"));
        // The row may still be in edit from typing. Whatever was typed is replaced here, so an
        // amount that counts must go through WriteBack first.
        if (!tvacalculator_cpp::isEditing(cdsWithVAT))
            cdsWithVAT->Edit();
        // A null amount shows as empty, not as 0.00.
        if (amount->IsNull())
            with->Clear();
        else
            with->SetAsFloat(WithVATOf(amount->AsFloat(), rate->AsFloat()));
        cdsWithVAT->Post();
        // Read back from the row, so that WriteBack compares with exactly the value stored.
        lastWithVAT_ = WithVAT();
    });
}

// The form's own mode counts where there is one, since its data set can still be in browse while
// the form is in edit. Any other editor is judged by the amount's data set, dsInactive without
// one.
TDataSetState TfmTVACalculator::editorMode() const
{
    if (const auto *form = qobject_cast<const TDBEditForm *>(editor_.data()))
        return form->Mode();
    const TDataSet *ds = amountEdit_ && amountEdit_->Field() ? amountEdit_->Field()->DataSet() : nullptr;
    return ds ? ds->State() : dsInactive;
}

// The decimals of the amount field's description, else 4 or 2.
int TfmTVACalculator::amountDecimals() const
{
    const TField *amount = amountEdit_->Field();
    // Only a TDBCache carries field descriptions; another data set, or a precision of 0, falls
    // through to the default. Callers must have checked amountEdit_ and its field.
    const auto *cache = dynamic_cast<const TDBCache *>(amount->DataSet());
    if (const TFieldProps *props = cache ? TDBCache::FindCacheFieldProps(cache, amount->FieldName()) : nullptr;
        props && props->Precision > 0)
        return props->Precision;
    return FourDecimals ? 4 : 2;
}

void TfmTVACalculator::WriteBack()
{
    if (!amountEdit_ || amountEdit_->ReadOnly() || !amountEdit_->Field())
        return;
    const TDataSetState mode = editorMode();
    // An editor in browse mode keeps its record unchanged.
    if (mode == dsBrowse)
        return;
    tvacalculator_cpp::guarded([this, mode] {
        TField *amount = amountEdit_->Field();
        TDataSet *ds = amount->DataSet();
        // The form can be in edit before its data set is; without this the check below would drop
        // the typed amount.
        if (mode == dsEdit && ds->State() == dsBrowse)
            ds->Edit();
        // Brings the text still in edWithVAT into the row; WithVAT below would otherwise read the
        // old amount.
        cdsWithVAT->UpdateRecord();
        if (tvacalculator_cpp::isEditing(cdsWithVAT))
            cdsWithVAT->Post();
        const std::optional<double> with = WithVAT();
        // An amount nobody retyped must not come back rounded: 83.3333 at 20 percent shows as
        // 100.00, and 100.00 converted back with 2 decimals would replace it by 83.33.
        if (with == lastWithVAT_ || !tvacalculator_cpp::isEditing(ds))
            return;
        // Emptying the amount with VAT empties the amount. Without a rate field the rate counts as
        // 0.
        if (!with)
            amount->Clear();
        else
            amount->SetAsFloat(WithoutVATOf(*with, edVAT->Field() ? edVAT->Field()->AsFloat() : 0, amountDecimals()));
        // Written: typing the earlier amount with VAT again writes it back.
        lastWithVAT_ = with;
    });
}

// ---------------------------------------------------------------- window

void TfmTVACalculator::Timer1Timer()
{
    // The window may have been hidden, or the edit destroyed, since the timer was started.
    if (!isVisible() || !amountEdit_)
        return;
    if (editor_)
        editor_->activateWindow();
    QCoreApplication::processEvents();
    // Checked again, since the events just processed can destroy the edit.
    if (amountEdit_)
        amountEdit_->setFocus();
    QCoreApplication::processEvents();
}

void TfmTVACalculator::FormActivate()
{
    if (!amountEdit_)
        return;
    // Text typed in the amount edit must reach its field first, as RefreshCalc computes from the
    // field.
    if (TField *amount = amountEdit_->Field()) {
        TDataSet *ds = amount->DataSet();
        if (tvacalculator_cpp::isEditing(ds))
            tvacalculator_cpp::guarded([ds] { ds->UpdateRecord(); });
    }
    RefreshCalc();
    // Wherever the calculator was entered, the typing goes to the amount with VAT. This move stays
    // inside the calculator, so focusChanged does not activate it a second time.
    if (isVisible() && !edWithVAT->hasFocus())
        edWithVAT->setFocus();
}

void TfmTVACalculator::FormDeactivate()
{
    WriteBack();
    // Unpinned, the window goes away when left. hiddenByFocus_ is not set here, so the next amount
    // edit does not reopen it.
    if (!sbPin->isChecked())
        hide();
}

void TfmTVACalculator::FormClose()
{
    hide();
    // Cleared before the focus moves: FollowFocus then finds the window neither visible nor hidden
    // by focus and leaves it closed.
    hiddenByFocus_ = false;
    if (amountEdit_)
        amountEdit_->setFocus();
}

// Tab leaves the calculator for the control after the amount edit.
void TfmTVACalculator::tabOut()
{
    if (!amountEdit_)
        return;
    // A copy of its own, since the focus changes and events below can rebind amountEdit_ or
    // destroy the edit.
    QPointer<TDBEdit> from = amountEdit_;
    // Passing through the amount edit leaves the calculator, so the typed amount is written back
    // before the focus moves on.
    from->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    tabPressed_ = true;
    if (!from)
        return;
    // The focus chain is a ring, so the search ends back at the amount edit, which keeps the focus
    // if nothing else takes it. The calculator's controls are in the same chain and are skipped.
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (!onCalculator(w) && w->window() == from->window() && (w->focusPolicy() & Qt::TabFocus) &&
            w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

bool TfmTVACalculator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (watched == edWithVAT || watched == edVAT) {
            // Tab with Ctrl or Alt keeps its usual handling.
            if (ke->key() == Qt::Key_Tab && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                tabOut();
                return true;
            }
            // Moving to the rate makes focusChanged see edWithVAT left inside the calculator,
            // which writes the amount back.
            if (watched == edWithVAT && enter) {
                edVAT->setFocus();
                return true;
            }
        } else if (enter && watched == amountEdit_.data()) {
            // With the calculator hidden or read-only, Enter stays with the amount edit.
            if (isVisible() && !edWithVAT->ReadOnly()) {
                edWithVAT->setFocus();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
