// The record editor's keys, the decimal key of float edits, lookup lists,
// multi-language edits, window settings, docking with the additional-fields
// panel and the formula menu item.
#include "orv_lib/proto/ui/editors/editform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/expr/exprcontent.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/config/cfgtree.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/dblookupcombo.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/dock/dockforms.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/editors/dbeditsticker.h"
#include "orv_lib/proto/ui/editors/editcontrols.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/panels/reportviewer.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>

namespace editform_keys_cpp {

// The grid a control belongs to (the grid itself or its cell editor).
TCustomPowerDBGrid *gridOf(QWidget *Control)
{
    // The grid test comes before the window test, so a grid that is itself a window is still
    // found, while the walk does not go on into an owner window.
    for (QWidget *w = Control; w; w = w->parentWidget()) {
        if (auto *g = qobject_cast<TCustomPowerDBGrid *>(w))
            return g;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

TDataSet *gridDataSet(TCustomPowerDBGrid *Grid)
{
    return Grid && Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
}

// A null data set counts as not editing, so the result of gridDataSet can be passed in unchecked.
bool editing(const TDataSet *ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

TDBLookupComboBox *lookupComboOf(QWidget *Control)
{
    // Starts at the control itself, so the combo and an inner edit holding the focus both lead to
    // the combo.
    for (QWidget *w = Control; w && !w->isWindow(); w = w->parentWidget())
        if (auto *c = qobject_cast<TDBLookupComboBox *>(w))
            return c;
    return nullptr;
}

bool isFloatField(const TField *f)
{
    return f && (f->DataType() == ftFloat || f->DataType() == ftCurrency || f->DataType() == ftBCD);
}

bool hasValueList(TFieldProps *Props)
{
    // Both lists must be filled; with just one of them SetupLookupControl treats the field as
    // having no value list and turns to the table links.
    return Props && !Props->Custom->GetRaw(QStringLiteral("LookupKeys")).isEmpty() &&
           !Props->Custom->GetRaw(QStringLiteral("LookupValues")).isEmpty();
}

const char *const TagProperty = "Tag";
const char *const CommandProperty = "Command";

// Every tool bar of the editor's top area that has an edge to lose.
QList<QToolBar *> edgeBars(TDBEditForm *Form)
{
    return {Form->ToolBarInsert, Form->ToolBarBrowse, Form->ToolBarMenu, Form->UserToolBar};
}

} // namespace editform_keys_cpp

// Returned by reference so the formula editor can be installed from outside. While it is empty,
// bEditExprsClick still prepares the formulas but opens and saves nothing.
TEventFormulasEditor &EventFormulasEditorHook()
{
    static TEventFormulasEditor hook;
    return hook;
}

// The switcher's result tells FormKeyDown whether Ctrl+Tab was taken; on false the key goes on
// through the rest of the Tab case.
std::function<bool(QWidget *Form)> &EditorWindowSwitcherHook()
{
    static std::function<bool(QWidget *Form)> hook;
    return hook;
}

// ------------------------------------------------------------------ keys

void TDBEditForm::KeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Modifiers)
{
    // Key goes by reference and 0 means used up, so the base class gets just the keys that
    // FormKeyDown left alone.
    FormKeyDown(Control, Key, Modifiers);
    if (Key != 0)
        TWithGlossForm::KeyDown(Control, Key, Modifiers);
}

// The key table:
//   Ctrl+Tab, list menu shown    the window switcher (EditorWindowSwitcherHook)
//   Shift+Tab in a grid          dropped, the tab cycle starts again
//   Enter in a grid              dropped unless the grid is read-only; an
//                                edited row of a cache is posted
//   Ctrl+Enter                   tbEdit, else tbNewOK in insert mode
//   Esc (not an edited grid row) view: close; edit: tbCancel through
//                                message 1159; insert: tbNewCancel
//   Ctrl+Left/Right              tbPrior/tbNext outside grids and texts
//   Insert in a grid             dropped when the grid cannot insert
//   Ctrl/Shift+Insert elsewhere  dropped outside text controls
//   Ctrl+Insert in a text        insert mode: tbNew
//   Delete in a lookup combo     its own handler, else the field cleared
//                                unless required
//   Delete on a grid lookup      the lookup's key field cleared
//   Alt+F4                       tbClose
//   F4                           view mode: tbEdit
void TDBEditForm::FormKeyDown(QWidget *Control, int &Key, Qt::KeyboardModifiers Shift)
{
    using namespace editform_keys_cpp;
    // Without a control the focused widget stands in. That can be null too, which gridOf,
    // lookupComboOf and the text test below all accept.
    QWidget *active = Control ? Control : QApplication::focusWidget();
    const bool ctrl = Shift & Qt::ControlModifier, shift = Shift & Qt::ShiftModifier, alt = Shift & Qt::AltModifier;
    TCustomPowerDBGrid *grid = gridOf(active);
    // In view mode this is false even inside an edit, so Ctrl+Left there steps to the previous
    // record instead of moving by a word. The parent is tested as well because the focus of an
    // editable combo box lies in its inner line edit.
    const bool text = mode_ != dsBrowse && active &&
                      (qobject_cast<QPlainTextEdit *>(active) || qobject_cast<QTextEdit *>(active) ||
                       qobject_cast<TDBEdit *>(active) || qobject_cast<QComboBox *>(active) ||
                       qobject_cast<QComboBox *>(active->parentWidget()) ||
                       (EditorRichTextHooks().IsRichText && EditorRichTextHooks().IsRichText(active)));
    switch (Key) {
    case Qt::Key_Backtab:
    case Qt::Key_Tab:
        // The window switcher while the list menu shows: on the key going
        // down too, since edits take the key's release for themselves.  A
        // switcher already showing steps on its own keys.
        if (Key == Qt::Key_Tab && ctrl && pLeft->isVisible() && EditorWindowSwitcherHook() &&
            EditorWindowSwitcherHook()(this)) {
            Key = 0;
            return;
        }
        // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with the Shift modifier is
        // accepted too.
        if (grid && (Key == Qt::Key_Backtab || shift)) {
            Key = 0;
            TabCycleFlag = true;
            ClearFirstShowFlag();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl) {
            // The key is used up even when neither button applies, so Ctrl+Enter does not reach
            // the base class from any state.
            Key = 0;
            if (tbEdit->isEnabled())
                clickButton(tbEdit);
            else if (mode_ == dsInsert)
                clickButton(tbNewOK);
        } else if (grid) {
            if (!grid->ReadOnly())
                Key = 0;
            TDataSet *ds = gridDataSet(grid);
            // Rows of data sets other than TDBCache are not posted here, and a cache with no row
            // in edit or insert state is left as it is.
            if (dynamic_cast<TDBCache *>(ds) && editing(ds))
                RunShowingErrors([ds] { ds->Post(); });
        }
        return;
    case Qt::Key_Escape:
        // While a grid row is being edited outside view mode, Key stays set and goes on to the
        // base class, so Esc does not cancel the whole record along with the row.
        if (!grid || mode_ == dsBrowse || !editing(gridDataSet(grid))) {
            Key = 0;
            if (mode_ == dsBrowse)
                close();
            else if (mode_ == dsEdit)
                postClick(tbCancel);
            else if (mode_ == dsInsert)
                clickButton(tbNewCancel);
        }
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ctrl && !grid && !text) {
            TToolButton *step = Key == Qt::Key_Left ? tbPrior : tbNext;
            // A disabled button, as at either end of the navigation, leaves the key unhandled.
            if (step->isEnabled()) {
                Key = 0;
                clickButton(step);
            }
        }
        return;
    case Qt::Key_Insert:
        // A grid that can insert keeps the key whatever the modifiers, so the Ctrl+Insert branch
        // below does not apply inside grids.
        if (grid) {
            if (!grid->CanInsertRecord())
                Key = 0;
        } else if (ctrl && text && mode_ == dsInsert) {
            Key = 0;
            clickButton(tbNew);
        } else if ((ctrl || shift) && !text) {
            Key = 0;
        }
        return;
    case Qt::Key_Delete:
        // Nothing is cleared in view mode; the key passes on unchanged.
        if (mode_ == dsBrowse)
            return;
        if (TDBLookupComboBox *combo = lookupComboOf(active)) {
            if (combo->OnKeyDown) {
                // The combo's own handler, detached while it runs.
                auto handler = std::move(combo->OnKeyDown);
                // With the handler detached, a Delete that comes back to this combo while the
                // handler runs does not start it a second time. The later tests for a required
                // field and the clearing are left to the handler, since the case ends here.
                combo->OnKeyDown = nullptr;
                handler(combo, Key, Shift);
                combo->OnKeyDown = std::move(handler);
                return;
            }
            TField *f = combo->Field();
            if (!f)
                return;
            // Required is looked up by field name in the current cache. A field without properties
            // there counts as not required and can be cleared.
            TFieldProps *props = currentCache_ ? currentCache_->FindFieldProps(f->FieldName()) : nullptr;
            if (props && props->Required)
                return;
            TDataSet *ds = f->DataSet();
            // A data set in browse state has to enter edit state before its field may change; one
            // already editing or inserting is used as it is.
            if (ds->State() == dsBrowse)
                ds->Edit();
            f->Clear();
            Key = 0;
            // Only a change in the record's own cache enables the cancel button; a combo bound to
            // another data set does not touch it.
            if (ds == currentCache_)
                tbCancel->setEnabled(true);
            return;
        }
        if (grid) {
            TField *f = grid->GetSelectedField();
            TColumn *column = grid->GetSelectedColumn();
            // Plain columns and read-only lookup columns keep the key for the grid's own handling.
            if (!f || f->FieldKind() != fkLookup || (column && column->ReadOnly()))
                return;
            TDataSet *ds = gridDataSet(grid);
            if (!ds)
                return;
            if (ds->State() == dsBrowse)
                ds->Edit();
            // A lookup field shows a value found through its key field, so emptying it means
            // clearing the key, not the displayed field. The key is used up even when no such key
            // field exists.
            if (TField *keyField = ds->FindField(f->KeyFields))
                keyField->Clear();
            Key = 0;
        }
        return;
    case Qt::Key_F4:
        // Handling Alt+F4 here sends the close through tbClose, the same path as the button.
        if (alt) {
            Key = 0;
            clickButton(tbClose);
        } else if (!(Shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) && tbEdit->isEnabled() &&
                   mode_ == dsBrowse) {
            Key = 0;
            clickButton(tbEdit);
        }
        return;
    default:
        return;
    }
}

void TDBEditForm::keyReleaseEvent(QKeyEvent *event)
{
    // The second way into the switcher, for edits that keep the key press to themselves. Its
    // result is ignored here and the base class gets the release in either case.
    if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier) && pLeft->isVisible() &&
        EditorWindowSwitcherHook())
        EditorWindowSwitcherHook()(this);
    TWithGlossForm::keyReleaseEvent(event);
}

// ----------------------------------------------------------- decimal key

void TDBEditForm::HookDecimalKeys()
{
    // Runs once per form: edits created or bound to a float field after the first call get no
    // filter.
    if (DecimalKeysHooked)
        return;
    DecimalKeysHooked = true;
    // An edit counts only when it already has a data set and a float, currency or BCD field. Edits
    // marked with OwnKeyHandlers keep their own key handling.
    for (TDBEdit *e : findChildren<TDBEdit *>())
        if (e->DataSource() && e->DataSource()->DataSet() && editform_keys_cpp::isFloatField(e->Field()) &&
            !e->property("OwnKeyHandlers").toBool())
            e->installEventFilter(this);
}

void TDBEditForm::DBEditKeyDown(QObject *, int Key, Qt::KeyboardModifiers Shift)
{
    // The keypad's decimal key may arrive as a period, a comma or Delete, depending on layout and
    // Num Lock, so all three set the flag. A period from the main block lacks the keypad modifier
    // and stays a period.
    const bool others = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    DecimalKeyPending = (Shift & Qt::KeypadModifier) && !others &&
                        (Key == Qt::Key_Period || Key == Qt::Key_Comma || Key == Qt::Key_Delete);
}

void TDBEditForm::DBEditKeyPress(QObject *, QChar &Key)
{
    // With a comma as separator, the keypad's '.' becomes ','; other characters pass unchanged.
    // The flag is dropped either way, so it covers a single key press.
    if (DecimalKeyPending && Key == QLatin1Char('.'))
        Key = FormatSettings().DecimalSeparator;
    DecimalKeyPending = false;
}

bool TDBEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // inDecimalResend_ lets the replacement event sent below pass straight to the edit instead of
    // being translated again.
    if (event->type() == QEvent::KeyPress && !inDecimalResend_ && qobject_cast<TDBEdit *>(watched)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // DBEditKeyDown must run before DBEditKeyPress, which reads the flag it sets.
        DBEditKeyDown(watched, key->key(), key->modifiers());
        if (key->text().size() == 1) {
            QChar c = key->text().at(0);
            const QChar typed = c;
            DBEditKeyPress(watched, c);
            // If the separator is a period, nothing has changed and the original event goes on as
            // usual.
            if (c != typed) {
                // The edit gets the key with the separator in its place.
                QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(), QString(c));
                inDecimalResend_ = true;
                QCoreApplication::sendEvent(watched, &replaced);
                inDecimalResend_ = false;
                // Stops the original event; otherwise the edit would take the period after the
                // separator.
                return true;
            }
        } else {
            // A key without exactly one character of text never reaches DBEditKeyPress, so the
            // flag is dropped here before it can affect the next key.
            DecimalKeyPending = false;
        }
    }
    return TWithGlossForm::eventFilter(watched, event);
}

// ------------------------------------------------------- lookups and text

void TDBEditForm::SetupLangEdits()
{
    for (TDBEdit *e : findChildren<TDBEdit *>()) {
        TField *f = e->Field();
        auto *cache = f ? dynamic_cast<TDBCache *>(f->DataSet()) : nullptr;
        TFieldProps *props = cache ? cache->FindFieldProps(f->FieldName()) : nullptr;
        // The LangButton property marks edits that already have their button, so a repeated call
        // serves just the new ones.
        if (!props || props->DataType != dtLangString || e->property("LangButton").isValid())
            continue;
        // A limit of zero or less means no limit is known, and the edit keeps the one it has.
        e->setMaxLength(LangFieldMaxLength(f) > 0 ? LangFieldMaxLength(f) : e->maxLength());
        TRunLangEditButton *b = TRunLangEditButton::Create(e);
        e->setProperty("LangButton", QVariant::fromValue<QObject *>(b));
    }
}

void TDBEditForm::SetupLookupControl(TDBLookupComboBox *Combo)
{
    // A combo that already has a list source is left alone, which keeps lists set elsewhere and
    // makes a second call harmless.
    if (!Combo || Combo->ListSource())
        return;
    TDataSource *source = Combo->DataSource();
    auto *cache = source ? dynamic_cast<TDBCache *>(source->DataSet()) : nullptr;
    if (!cache || Combo->DataField().isEmpty() || !cache->FindField(Combo->DataField()))
        return;
    TFieldProps *props = cache->FindFieldProps(Combo->DataField());
    // A value list on the field comes first. Without one, the table's parent links are tried, but
    // just for combos bound to the form's own DS, since SetupLinkLookup searches the links of the
    // record's table.
    if (!editform_keys_cpp::hasValueList(props)) {
        if (source == DS)
            SetupLinkLookup(Combo);
        return;
    }
    TDataSet *list = GetLookupDataSet(cache->Access(), props);
    if (!list)
        return;
    auto *listSource = new TDataSource(Combo);
    listSource->SetDataSet(list);
    // The value list comes as a data set with the columns KEY and VALUE. Both names are set before
    // the list source, so they are in place when the combo gets its data.
    Combo->SetKeyField(QStringLiteral("KEY"));
    Combo->SetListField(QStringLiteral("VALUE"));
    Combo->SetListSource(listSource);
    Combo->SetDropDownRows(LookupDropDownRows(list->RecordCount()));
}

void TDBEditForm::SetupLinkLookup(TDBLookupComboBox *Combo)
{
    // Before a current cache exists, the form's EditCache supplies the table properties.
    TDBCache *cache = currentCache_ ? currentCache_.data() : EditCache;
    TTableProps *table = cache ? cache->GetTableProps() : nullptr;
    if (!table)
        return;
    for (TLinkInfo *l : table->ParentLinks.Items()) {
        // RefFields is compared as a whole with the single data field, so a link that names more
        // than this field does not match. The first match decides, even if it yields no list.
        if (l->RefFields.compare(Combo->DataField(), Qt::CaseInsensitive) != 0)
            continue;
        // Describes the lookup from the record's side: KeyFields is the referring field in this
        // table, LookupKeyFields the key it points to in the parent table.
        TCalcExpr expr;
        expr.Name = Combo->DataField();
        expr.LookupTable = l->Parent;
        expr.LookupField = Combo->ListField();
        expr.KeyFields = l->RefFields;
        expr.LookupKeyFields = l->KeyFields;
        TDBCache *list = cache->Access()->GetLookupSource(expr);
        if (!list)
            return;
        // The source comes from the cache's access object and may already be open; then it is used
        // as it stands.
        if (!list->Active())
            list->Open();
        auto *listSource = new TDataSource(Combo);
        listSource->SetDataSet(list);
        Combo->SetKeyField(l->KeyFields);
        Combo->SetListSource(listSource);
        Combo->SetDropDownRows(LookupDropDownRows(list->RecordCount()));
        return;
    }
}

void TDBEditForm::OpenLookupTable(TDBLookup *Lookup) { OpenLookupRecord(Lookup); }

bool TDBEditForm::ConfirmPrintSave()
{
    // Only a new record that is not held in cached updates has to be saved before printing; all
    // other cases go ahead without a question.
    if (mode_ != dsInsert || (currentCache_ && currentCache_->CachedUpdates))
        return true;
    if (OrvMessageBox(LCText(QStringLiteral("db_edit"), 22), windowTitle(), mtConfirmation,
                      TMsgDlgButtons{mbYes, mbNo}, 0) != MsgDlgBtnModalResult(mbYes))
        return false;
    // The save's own result is the answer, so a save that reports failure also stops the print.
    return EditDetailCache(currentCache_, false);
}

TDBEditForm *TDBEditForm::FindActiveEditor(const QList<QPointer<TDBEditForm>> &Editors)
{
    // Searches from the newest entry back and goes into children before looking at the editor
    // itself, even if that editor is hidden or disabled. For [A, B] with B disabled and its child
    // C visible and enabled, the result is C; without C it is A.
    for (auto it = Editors.rbegin(); it != Editors.rend(); ++it) {
        TDBEditForm *e = *it;
        if (!e)
            continue;
        if (TDBEditForm *child = FindActiveEditor(e->ChildEditors))
            return child;
        if (e->isVisible() && e->isEnabled())
            return e;
    }
    return nullptr;
}

// -------------------------------------------------------- window settings

void TDBEditForm::RestoreSettings()
{
    TWithGlossForm::RestoreSettings();
    // A fixed-size form gives up its fixed size on screens whose logical resolution is not 96. A
    // value of 96.2 rounds to 96 and changes nothing, while 120 lifts the limits so the user can
    // enlarge the window.
    if (!IsSizeable() && screen() && qRound(screen()->logicalDotsPerInch()) != 96) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Qt hides a visible window when its flags change, so this belongs before the form is
        // shown.
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
        setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    }
    for (TReportViewer *v : findChildren<TReportViewer *>())
        v->LoadLinks();
    // A viewer placed directly on the form was loaded by the loop above; one with another parent
    // is loaded here.
    if (DBEditReportViewer && DBEditReportViewer->parent() != this)
        DBEditReportViewer->LoadLinks();
}

void TDBEditForm::SaveSettings() { TWithGlossForm::SaveSettings(); }

void TDBEditForm::RegisterDockClasses()
{
    TWithGlossForm::RegisterDockClasses();
    // Docking depends on the Docking/Enable setting, and without a settings node it stays off.
    if (!SettingsNode || !SettingsNode->GetNodeByPath(QStringLiteral("Docking/Enable"))->GetAsBoolean())
        return;
    TFormDockFactory *f = DockFactoryOf(this);
    // A second pass would wrap the record panel again and add another 10 pixels to the height.
    if (!f || f->ClassesRegistered)
        return;
    // Bottom, left and right, the top under the tool bars, and the record
    // panel's own side: it fills the area below the tool bars.
    f->SetDockSides(DockSide(alBottom) | DockSide(alLeft) | DockSide(alRight) | DockSide(alTop) |
                    DockSide(alClient));
    f->WrapPanel(pRecord, alClient, windowTitle());
    resize(width(), height() + 10);
    // Taken after the resize, so the default includes the added 10 pixels: a form 400 high gets a
    // default of 410.
    SettingsNode->GetNode(QStringLiteral("Placement"))->GetNode(QStringLiteral("Height"))->SetDefaultInteger(height());
    TDockClassInfo *info = TDBEditStickerForm::Register(f, QStringLiteral("Default"),
                                                        StickerCaptions->GetConstByName(QStringLiteral("Sticker")));
    info->SetImages(StickerIcons);
    info->SetImageIndex(0);
    f->ClassesRegistered = true;
}

void TDBEditForm::InitSettingsNode()
{
    TWithGlossForm::InitSettingsNode();
    TCfgNode *title = SettingsNode->GetNode(QStringLiteral("Docking"))->GetNode(QStringLiteral("StickerTitle"));
    const QString caption = StickerCaptions->GetConstByName(QStringLiteral("StickerTitle"));
    title->DefineString(caption, caption);
    // The handler is stored in the settings node, not in the form, so it holds a guarded pointer
    // and does nothing once the form is gone.
    QPointer<TDBEditForm> self(this);
    title->OnChanged = [self](TCfgNode *) {
        if (self)
            for (TDBEditStickerForm *s : self->Stickers())
                s->UpdateTitle();
    };
}

void TDBEditForm::CaptionButtonMenuPopup()
{
    TWithGlossForm::CaptionButtonMenuPopup();
    const QList<TDBEditStickerForm *> stickers = Stickers();
    SetupStickerMenuItem =
        CaptionButtonMenu->addAction(StickerCaptions->GetConstByName(QStringLiteral("SetupSticker")));
    SetupStickerMenuItem->setProperty(editform_keys_cpp::TagProperty, 2);
    // The item needs a docked sticker and an installed StickerSetupCheck that agrees; with no
    // check installed it stays disabled.
    SetupStickerMenuItem->setEnabled(!stickers.isEmpty() && StickerSetupCheck() && StickerSetupCheck()());
    // The item works on the first sticker. It is guarded because the sticker can be freed between
    // opening the menu and the click.
    QPointer<TDBEditStickerForm> sticker(stickers.isEmpty() ? nullptr : stickers.first());
    connect(SetupStickerMenuItem, &QAction::triggered, this, [sticker] {
        if (sticker)
            RunShowingErrors([&] { sticker->SetupFields(); });
    });
}

void TDBEditForm::RestoreAndShow()
{
    // An editor that is hidden or disabled hands over to its active child editor, which repeats
    // the test for its own children. With no such child, this form is restored itself.
    if (!isEnabled() || !isVisible()) {
        if (TDBEditForm *e = FindActiveEditor(ChildEditors)) {
            e->RestoreAndShow();
            return;
        }
    }
    TWithGlossForm::RestoreAndShow();
}

QList<TDBEditStickerForm *> TDBEditForm::Stickers() const
{
    QList<TDBEditStickerForm *> list;
    // Without docking the list is empty, so callers can loop over it without a test of their own.
    if (!IsDockingEnabled())
        return list;
    TFormDockFactory *f = DockFactoryOf(const_cast<TDBEditForm *>(this));
    // A missing factory ends the loop at once. Windows of other kinds in the same factory are
    // skipped.
    for (int i = 0; f && i < f->GetWindowCount(); ++i)
        if (auto *s = dynamic_cast<TDBEditStickerForm *>(f->GetWindow(i)))
            list << s;
    return list;
}

void TDBEditForm::RebindStickers()
{
    for (TDBEditStickerForm *s : Stickers())
        RunShowingErrors([s] { s->Rebind(); });
}

void TDBEditForm::cbShowTitleClick()
{
    const bool shown = cbShowTitle->isChecked();
    // With docking on, the record panel sits in a wrapper made by RegisterDockClasses. Hiding the
    // panel alone would leave the empty wrapper in place, so the wrapper is switched instead.
    QWidget *target = pRecord;
    if (IsDockingEnabled())
        if (TFormDockFactory *f = DockFactoryOf(this))
            if (TWrapForm *w = f->FindWrapper(pRecord))
                target = w;
    target->setVisible(shown);
    // The wrapper takes up space again when it returns, so the docked sides are laid out anew;
    // hiding skips this.
    if (shown && IsDockingEnabled())
        if (TFormDockFactory *f = DockFactoryOf(this))
            f->LayoutSides();
    // With the panel hidden the tool bars draw a bottom line themselves, and an empty sheet
    // removes it again. This replaces each bar's whole style sheet, so other styles set on these
    // bars are lost.
    const QString edge = shown ? QString() : QStringLiteral("QToolBar { border-bottom: 1px solid palette(mid); }");
    for (QToolBar *b : editform_keys_cpp::edgeBars(this))
        b->setStyleSheet(edge);
}

void TDBEditForm::AddFormulaMenuItem()
{
    // A stored pointer is not enough: the item counts as present only while the menu still lists
    // it, so a rebuilt menu gets a new one.
    if (EditExprsMenuItem && CaptionButtonMenu->actions().contains(EditExprsMenuItem))
        return;
    EditExprsMenuItem = CaptionButtonMenu->addAction(StickerCaptions->GetConstByName(QStringLiteral("EditExprs")));
    EditExprsMenuItem->setObjectName(QStringLiteral("EditExprsMenuItem"));
    EditExprsMenuItem->setProperty(editform_keys_cpp::CommandProperty, EditExprsCommand);
    connect(EditExprsMenuItem, &QAction::triggered, this,
            [this] { RunShowingErrors([this] { bEditExprsClick(); }); });
}

void TDBEditForm::bEditExprsClick()
{
    // Taking the focus away first gives the focused control its focus-out, so an edit that commits
    // at that point has done so before the formulas are prepared.
    if (QWidget *f = focusWidget())
        f->clearFocus();
    prepareFormulas();
    const TEventFormulasEditor &editor = EventFormulasEditorHook();
    // The editor works directly on formulas_; a false result skips the save to the runtime
    // parameter.
    if (editor && editor(formulas_.get(), this))
        formulas_->SaveToRtParam();
}
