// Lookup columns and cell display of the grid operator: key → code and
// label texts of lookup fields, typed codes, the lookup chooser of a cell,
// value lists of search fields, rich-text and memo texts and row colours
// from the row colour field.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/fielddisplay.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtf/rtftext.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lookup/lookupconfig.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridlookups.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QLineEdit>

namespace gridoperator_lookups_cpp {

Q_LOGGING_CATEGORY(lookupColumnLog, "orv.proto.gridoperator.lookups")

// The first of a comma list of fields.
QString firstField(const QString &fields) { return fields.section(QLatin1Char(','), 0, 0).trimmed(); }

} // namespace gridoperator_lookups_cpp

// ------------------------------------------------------------ TLookupItem

TLookupItem::TLookupItem(TPowerDBGrid *Grid, TDBAccess *Access, const QString &FieldName, const TLinkInfo *Link)
    : Grid(Grid), Access(Access), FieldName(FieldName)
{
    // Without a link the table and key names stay empty, and the lookup depends on OnSetupLookup
    // or OnGetLookupValue.
    if (Link) {
        MasterTable = Link->Parent;
        KeyFields = Link->KeyFields;
        LinkField = Link->RefFields;
    }
    // Both resolvers hold this item's address, so an item must not be moved. TLookupList therefore
    // keeps its items behind unique_ptr.
    codeTexts_.SetResolve([this](qint64 key) { return resolve(key, true); });
    labelTexts_.SetResolve([this](qint64 key) { return resolve(key, false); });
}

// The lookup control is a child of the grid. If the grid went first the pointer is already null
// and the delete does nothing.
TLookupItem::~TLookupItem() { delete lookup_.data(); }

// The hidden lookup control is made on first use and then serves painting, typing and the chooser
// alike, which is why methods that change its search codes put them back.
TDBLookup *TLookupItem::GetLookup()
{
    if (lookup_)
        return lookup_;
    auto *lookup = new TDBLookup(Grid);
    lookup->setObjectName(QStringLiteral("LookupOf") + FieldName);
    lookup->setVisible(false);
    lookup->SetAccess(Access);
    lookup->SetPacketRecords(50);
    lookup->SetStyle(lsSingleSelect);
    lookup->SetDocFileName(DocFileProc ? DocFileProc(FieldName) : QString());
    // Stored before the set-up handler runs, so a handler that comes back to GetLookup gets this
    // control and not a second one.
    lookup_ = lookup;
    // The default set-up applies when there is no handler or the handler returns false.
    if (!OnSetupLookup || !OnSetupLookup(lookup, KeyFields, FieldName)) {
        lookup->SetLocked(false);
        lookup->SetSearchTable(MasterTable);
        // Default codes are used only if setting the table brought none. They are worked out in
        // the core and then copied to the control.
        if (lookup->SearchCodes().isEmpty() && LookupDefaultSearchCodes()) {
            LookupDefaultSearchCodes()(lookup->Core());
            lookup->SetSearchCodes(lookup->Core()->SearchCodes);
        }
    }
    return lookup;
}

// Turns a key into its text for both text caches. The owner's handler is asked first, then the
// lookup control. Code texts use all search codes, label texts only the first one. An empty result
// stands for a key without a record.
QString TLookupItem::resolve(qint64 Key, bool ForCode)
{
    using namespace gridoperator_lookups_cpp;
    try {
        TDBLookup *lookup = GetLookup();
        const QString codes = ForCode ? lookup->SearchCodes() : firstField(lookup->SearchCodes());
        // An empty answer from the handler is not final; the lookup control is asked next.
        if (OnGetLookupValue) {
            const QString text = OnGetLookupValue(MasterTable, FieldName, codes, int(Key), ForCode);
            if (!text.isEmpty())
                return text;
        }
        const QString saved = lookup->SearchCodes();
        // Restored on every way out, an exception included, because the next user of the shared
        // control expects the full list.
        const auto restore = OnScopeExit([lookup, saved] { lookup->SetSearchCodes(saved); });
        lookup->SetSearchCodes(codes);
        // A key the lookup already shows would keep the texts of other code
        // fields.
        lookup->Clear(false);
        lookup->SetKeyValue(Key);
        // A record without a code shows its key.
        if (lookup->GetKeyValue() == Key) {
            const QString code = lookup->Code->currentText();
            return code.isEmpty() ? QString::number(Key) : code;
        }
    } catch (const Exception &e) {
        // Cells are painted all the time: a key that cannot be read is a
        // missing key, the reason goes to the log.
        qCWarning(lookupColumnLog) << MasterTable << Key << e.Message();
    }
    return QString();
}

QString TLookupItem::CodeText(const QString &Key) { return codeTexts_.Text(Key); }

QString TLookupItem::LabelText(const QString &Key)
{
    // A key the code texts found missing is not asked for again.
    if (!Key.isEmpty() && codeTexts_.IsMissing(Key) && !labelTexts_.IsMissing(Key))
        labelTexts_.MarkMissing(Key);
    return labelTexts_.Text(Key);
}

bool TLookupItem::IsMissing(const QString &Key) const { return codeTexts_.IsMissing(Key) || labelTexts_.IsMissing(Key); }

void TLookupItem::ClearCaches()
{
    codeTexts_.Clear();
    labelTexts_.Clear();
}

// The way back from a typed code to a key, as text. The result is empty if the code cannot be
// resolved or the key is 0. Only the first search code is used, since the typed text is matched as
// a single code.
QString TLookupItem::KeyFromText(const QString &Text)
{
    using namespace gridoperator_lookups_cpp;
    TDBLookup *lookup = GetLookup();
    const QString saved = lookup->SearchCodes();
    const auto restore = OnScopeExit([lookup, saved] { lookup->SetSearchCodes(saved); });
    lookup->SetSearchCodes(firstField(saved));
    lookup->Clear(false);
    // The text goes into the code box without its change handling, and into the core as well,
    // whose ResolveCode is called next.
    lookup->Code->SetTextQuietly(Text);
    lookup->Core()->CodeText = Text;
    if (!lookup->Core()->ResolveCode(true, false))
        return QString();
    const qint64 key = lookup->GetKeyValue();
    return key == 0 ? QString() : QString::number(key);
}

// Returns 0 when the chooser ends without a result, which HandleLookupClick takes as no choice.
qint64 TLookupItem::ChooseKey(const QString &Text)
{
    TDBLookup *lookup = GetLookup();
    lookup->Clear(false);
    lookup->ChooserPreFilter = Text;
    lookup->bRunClick();
    // Cleared whatever the chooser's result was, so the cells resolve their texts afresh
    // afterwards.
    ClearCaches();
    return lookup->ChooserResult ? lookup->GetKeyValue() : 0;
}

// ------------------------------------------------------------ TLookupList

QStringList TLookupList::Names() const
{
    QStringList out;
    for (const auto &item : items_)
        out << item->FieldName;
    return out;
}

TLookupItem *TLookupList::Find(const QString &FieldName) const
{
    // Neighbouring cell questions mostly concern the same column, so the last hit is tried first.
    // Comparing the data pointers spares the text comparison when both strings share one buffer.
    if (last_ && (lastName_.constData() == FieldName.constData() || lastName_ == FieldName))
        return last_;
    for (const auto &item : items_)
        if (item->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0) {
            // The name is kept as it was asked for, so a spelling that differs in case is found at
            // once the next time. Names that are not found are not remembered.
            lastName_ = FieldName;
            return last_ = item.get();
        }
    return nullptr;
}

void TLookupList::Add(std::unique_ptr<TLookupItem> Item)
{
    items_.push_back(std::move(Item));
    count_ = int(items_.size());
}

// ------------------------------------------------------- the operator

void TGridOperator::BuildLookupList()
{
    // The fields and their properties come from the open cache, so the list has to be built again
    // after the cache has been opened with other fields.
    if (!cache_ || !cache_->Active())
        return;
    lookups_.Clear();
    for (int i = 0; i < cache_->FieldCount(); ++i) {
        const QString name = cache_->Fields()[i]->FieldName();
        const TFieldProps *props = cache_->FindFieldProps(name);
        if (!props || !props->Table)
            continue;
        for (const TLinkInfo *link : props->Table->ParentLinks.Items()) {
            // The link's reference must be this one field. A link over A,B matches neither A nor
            // B, because a single cell value could not supply its key.
            if (link->RefFields.trimmed().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Two links over the same field give two items; Find returns the first.
            auto item = std::make_unique<TLookupItem>(grid_, cache_->Access(), name, link);
            // The handlers are copied, so a handler set on the operator later reaches the items
            // only when the list is built again.
            item->OnSetupLookup = OnSetupLookup;
            item->OnGetLookupValue = OnGetLookupValue;
            item->DocFileProc = OnGetLookupDocFile;
            lookups_.Add(std::move(item));
        }
    }
}

TLookupItem *TGridOperator::FindLookupItem(const QString &FieldName) const { return lookups_.Find(FieldName); }

TLookupItem *TGridOperator::currentLookupItem() const
{
    TColumn *column = grid_ ? grid_->GetSelectedColumn() : nullptr;
    return column ? lookups_.Find(column->FieldID()) : nullptr;
}

QString TGridOperator::RtfPlainText(const QString &rtf)
{
    if (!rtfTexts_)
        rtfTexts_ = std::make_unique<TRtfTextCache>();
    return rtfTexts_->PlainText(rtf);
}

// On entry text holds the raw value, for a lookup field its key, and on return what the cell
// shows. Lookup texts return before the rich-text test.
void TGridOperator::GetDisplayText(const QString &fieldName, QString &text)
{
    if (ShowLookup && lookups_.Count() > 0)
        if (TLookupItem *item = lookups_.Find(fieldName)) {
            text = item->CodeText(text);
            return;
        }
    if (IsRtfText(text))
        text = RtfPlainText(text);
}

// Unlike GetDisplayText this uses the label, and the label still passes the rich-text test.
void TGridOperator::GetMemoDisplayText(const QString &fieldName, QString &text)
{
    if (ShowLookup && lookups_.Count() > 0)
        if (TLookupItem *item = lookups_.Find(fieldName))
            text = item->LabelText(text);
    if (IsRtfText(text))
        text = RtfPlainText(text);
    // Line breaks are dropped without a blank in their place: two lines ab and cd become abcd.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
}

// Undoes GetDisplayText for a typed cell: the code becomes a key again before it is stored. A code
// that cannot be resolved gives an empty text.
void TGridOperator::AdjustCellText(const QString &fieldName, QString &text)
{
    if (!ShowLookup)
        return;
    if (TLookupItem *item = lookups_.Find(fieldName))
        text = item->KeyFromText(text);
}

void TGridOperator::SetupLookupControl(const QString &fieldID, QWidget *, QChar &key)
{
    TLookupItem *item = lookups_.Find(fieldID);
    if (!item)
        return;
    // The key is passed by reference, so the lookup may change it. KeyTyped then tells
    // SetupLookupEdit that the next change of the text came from typing.
    item->GetLookup()->CodeKeyPress(key);
    item->KeyTyped = true;
}

void TGridOperator::SetupLookupEdit(const QString &fieldID, QWidget *editor)
{
    TLookupItem *item = lookups_.Find(fieldID);
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!item || !edit || !item->KeyTyped)
        return;
    // Cleared before the editor is written below, so the change caused by that write is not
    // handled as typing again.
    item->KeyTyped = false;
    TDBLookup *lookup = item->GetLookup();
    QLineEdit *code = lookup->Code->lineEdit();
    if (!code)
        return;
    // The code box takes the text and the caret and runs its change
    // handling (an owner may complete the code there); the result goes
    // back into the editor.
    lookup->Code->SetTextQuietly(edit->text());
    code->setCursorPosition(edit->cursorPosition());
    // Emitted by hand because the text was set quietly and the box's listeners would not have
    // heard of it.
    Q_EMIT lookup->Code->editTextChanged(code->text());
    // Read after the handlers have run, since a completion may have moved the caret.
    const int caret = code->cursorPosition();
    // Written only when different, because setting the text of a line edit moves its caret and
    // drops its undo history.
    if (edit->text() != code->text())
        edit->setText(code->text());
    edit->setCursorPosition(caret);
}

bool TGridOperator::IsLookupColumn(quint8 &editStyle)
{
    if (!ShowLookup || lookups_.Count() == 0 || !currentLookupItem())
        return false;
    editStyle = esLookupButton;
    return true;
}

bool TGridOperator::HandleLookupClick(quint8 editStyle, const QString &text)
{
    // Repaints on every way out, also when nothing was chosen, because the chooser has cleared the
    // text caches.
    const auto repaint = OnScopeExit([this] {
        if (grid_)
            grid_->viewport()->update();
    });
    if (editStyle != esLookupButton)
        return false;
    TLookupItem *item = currentLookupItem();
    if (!item)
        return false;
    const qint64 key = item->ChooseKey(text);
    if (key <= 0 || !cache_)
        return false;
    TField *field = cache_->FindField(item->FieldName);
    if (!field)
        return false;
    // Editing starts only from browsing; an insert or edit already under way goes on. The new key
    // is set but not posted here.
    if (cache_->State() == dsBrowse)
        cache_->Edit();
    field->SetAsLargeInt(key);
    return true;
}

TDataSet *TGridOperator::GetValueListDataSet(const QString &FieldName)
{
    TFieldProps *props = cache_ ? cache_->FindFieldProps(FieldName) : nullptr;
    // Both the keys and the values must be configured for the field's own list to be used.
    // Otherwise the owner is asked, and only for fields the cache has.
    if (props && !props->Custom->GetRaw(QStringLiteral("LookupKeys")).isEmpty() &&
        !props->Custom->GetRaw(QStringLiteral("LookupValues")).isEmpty())
        return GetLookupDataSet(cache_->Access(), props);
    if (cache_ && cache_->FindField(FieldName) && OnGetValueList)
        return OnGetValueList(FieldName);
    return nullptr;
}

void TGridOperator::ApplyRowColor(const QString &colorFieldName, bool selected, TColor &color, TColor &fontColor)
{
    // Reads from the dataset the grid shows, which is the grouped view while grouping is on, so
    // the colour belongs to the row being painted.
    TDataSet *ds = grid_ && grid_->DataSource() ? grid_->DataSource()->DataSet() : GetCache();
    TField *field = ds ? ds->FindField(colorFieldName) : nullptr;
    if (!field)
        return;
    bool ok = false;
    const qint64 value = field->AsString().trimmed().toLongLong(&ok);
    // Text that is not a whole number, an empty one included, is passed on as colour 0; 255 is
    // passed on as 255.
    ApplyRowColour(ok ? TColor(value) : TColor(0), selected, SelectedAltColor, color, fontColor);
}
