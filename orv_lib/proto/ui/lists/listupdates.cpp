/*
 * Sets one column of a list to one value on the marked rows, or on the current row when none is
 * marked. Execute takes the grid's current column, asks for the value in a modal dialog and hands
 * it to Apply, which walks the rows and stores it either in the list cache itself or through
 * WriteValue. WriteValue loads a single row by key into a second cache, edits it and posts it.
 * That second cache runs on the request that Build derives from the list's own request, so Bind
 * has to run before any write and again when the list's cache or query is replaced.
 */
#include "orv_lib/proto/ui/lists/listupdates.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/controls/maskedit.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/meta/metatypes.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/grid/gridcolumns.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/proto/maskdate.h"
#include "orv_lib/proto/ui/controls/dbdateedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lists/listform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QEventLoop>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace listupdates_cpp {

bool isDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// For these types a blank text is a value of its own; SetUpdateFieldValue turns a blank into null
// for the other types.
bool isTextType(TFieldType t) { return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo; }

// The fallback, read as UTF-8, is used both when the language constant is empty and when looking
// it up throws, so a button never fails to be created for want of its caption.
QString sysMsg(int index, const char *fallback)
{
    try {
        const QString s = LCText(QStringLiteral("sys_msg"), index);
        if (!s.isEmpty())
            return s;
    } catch (const std::exception &) {
    }
    return QString::fromUtf8(fallback);
}

// The pick-list line "name=value" split.
QString pickName(const QString &line)
{
    // Only the first "=" splits: "1=Open=Now" gives the name "1" and the value "Open=Now". A line
    // without "=" serves as both name and value.
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString pickValue(const QString &line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.mid(eq + 1);
}

} // namespace listupdates_cpp

// The order of the tests matters: null first, then the types that must not pass through text, and
// text last as the general case.
void SetUpdateFieldValue(TField *Field, const QVariant &Value)
{
    if (!Value.isValid() || Value.isNull()) {
        Field->Clear();
        return;
    }
    if (Value.typeId() == QMetaType::Bool) {
        Field->SetAsBoolean(Value.toBool());
        return;
    }
    // Needs both a Double and a date or time field; a Double meant for a numeric field goes on to
    // the text branch below.
    if (Value.typeId() == QMetaType::Double && listupdates_cpp::isDateType(Field->DataType())) {
        Field->SetAsDateTime(Value.toDouble());
        return;
    }
    const QString text = Value.toString();
    // Two spaces clear an integer field but are stored unchanged in a string field.
    if (!listupdates_cpp::isTextType(Field->DataType()) && text.trimmed().isEmpty()) {
        Field->Clear();
        return;
    }
    Field->SetAsString(text);
}

// ------------------------------------------------------------ value dialog

TGetUpdateFieldValueDialog::TGetUpdateFieldValueDialog(QWidget *Owner, TField *Field, TFieldProps *Props,
                                                       const QStringList &PickList, const TLinkInfo *Link,
                                                       TDBAccess *Access, const QString &Caption)
    : TOrvLightForm(Owner)
{
    setObjectName(QStringLiteral("GetUpdateFieldValueDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Set before createEditor, which takes the check box caption from the window title.
    setWindowTitle(Caption);
    dataType_ = Props ? int(Props->DataType) : int(dtUnknown);
    createEditor(Field, Props, PickList, Link, Access);
    bOk = new QPushButton(listupdates_cpp::sysMsg(14, "&OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bOk->setAutoDefault(true);
    bCancel = new QPushButton(listupdates_cpp::sysMsg(15, "&Annuler"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bOk, &QPushButton::clicked, this, [this] { finish(true); });
    connect(bCancel, &QPushButton::clicked, this, [this] { finish(false); });
    // Comes last because it measures the editor and both buttons.
    layoutButtons();
}

// Picks exactly one editor and records it in kind_, which Value later switches on. The first match
// wins: a link beats a pick list, and a pick list beats the field's type, so a Boolean column with
// a pick list gets the combo box.
void TGetUpdateFieldValueDialog::createEditor(TField *Field, TFieldProps *Props, const QStringList &PickList,
                                              const TLinkInfo *Link, TDBAccess *Access)
{
    const TDataType type = Props ? Props->DataType : dtUnknown;
    // A missing field counts as null, so the branches below may use Field once isNull is false.
    const bool isNull = !Field || Field->IsNull();
    const QString text = Field ? Field->AsString() : QString();
    if (Link) {
        kind_ = ekLookup;
        Lookup = new TDBLookup(this);
        Lookup->SetAccess(Access);
        Lookup->SetSearchTable(Link->Parent);
        Lookup->Core()->SetKeyField(Link->KeyFields);
        if (!isNull) {
            bool numeric = false;
            const qint64 key = text.toLongLong(&numeric);
            // A key that parses as a whole number is set as a number; any other key is put in the
            // selection as text.
            if (numeric)
                Lookup->SetKeyValue(key);
            else
                Lookup->SelectedKeys() = QStringList{text};
        }
        Lookup->resize(250, 23);
        editor_ = Lookup;
    } else if (!PickList.isEmpty()) {
        kind_ = ekPickList;
        PickBox = new QComboBox(this);
        PickBox->setEditable(false);
        int current = -1;
        for (const QString &line : PickList) {
            // The user sees the value while the name is kept as item data, so "1=Open" shows
            // "Open" and Value returns "1".
            PickBox->addItem(listupdates_cpp::pickValue(line), listupdates_cpp::pickName(line));
            // The field holds the name, not the shown value. With duplicate names the first line
            // is selected; a null field or an unknown name leaves the box without a choice.
            if (current < 0 && listupdates_cpp::pickName(line) == text && !isNull)
                current = PickBox->count() - 1;
        }
        PickBox->setCurrentIndex(current);
        // The key filter that lets Delete empty the choice; a box that is not editable gives the
        // user no other way back to null.
        PickBox->installEventFilter(this);
        PickBox->resize(200, PickBox->sizeHint().height());
        editor_ = PickBox;
    } else if (type == dtBoolean) {
        kind_ = ekCheck;
        Check = new QCheckBox(windowTitle(), this);
        Check->setChecked(!isNull && Field->AsBoolean());
        Check->resize(QFontMetrics(Check->font()).horizontalAdvance(windowTitle()) + 22,
                      Check->sizeHint().height());
        editor_ = Check;
    } else if ((Field && (Field->DataType() == ftMemo || Field->DataType() == ftWideMemo)) || !Props ||
               type == dtLangString || type == dtLangMemo) {
        // Without Props the type is dtUnknown, so such a field ends up in the plain memo.
        if (type == dtLangString) {
            kind_ = ekLangEdit;
            LangEdit = new TorvMultiLangEdit(this);
            LangEdit->SetMultiLangValue(text);
            LangEdit->resize(250, LangEdit->sizeHint().height());
            editor_ = LangEdit;
        } else if (type == dtLangMemo) {
            kind_ = ekLangMemo;
            LangMemo = new TorvMultiLangMemo(this);
            LangMemo->SetMultiLangValue(text);
            LangMemo->resize(300, 120);
            editor_ = LangMemo;
        } else {
            kind_ = ekMemo;
            Memo = new QPlainTextEdit(this);
            Memo->setPlainText(text);
            Memo->resize(300, 120);
            editor_ = Memo;
        }
    } else if (type == dtDateTime || type == dtDate || type == dtTime) {
        kind_ = ekDate;
        // Anything in this branch that is neither a pure date nor a pure time gets the combined
        // mask and the wider editor.
        const TDBDateEditType et = type == dtDate ? etDate : type == dtTime ? etTime : etDateTime;
        DateMask = DateEditMask(et, true);
        DateEdit = new TMaskEdit(this);
        DateEdit->setObjectName(QStringLiteral("DateEdit"));
        DateEdit->SetEditMask(DateMask);
        // A date-time of 0 is treated like null and leaves the mask unfilled; Value does the same
        // in the other direction.
        if (!isNull && Field->AsDateTime() != 0)
            DateEdit->SetValue(FormatDateByMask(DateMask, Field->AsDateTime()));
        DateEdit->resize(et == etDateTime ? 150 : 100, 22);
        editor_ = DateEdit;
    } else {
        kind_ = ekEdit;
        Edit = new QLineEdit(this);
        Edit->setText(text);
        Edit->resize(200, Edit->sizeHint().height());
        editor_ = Edit;
    }
    // layoutButtons places the buttons and sizes the form from this position.
    editor_->move(8, 8);
}

// Puts the buttons in a row under the editor and fits the form around whichever is wider. With a
// 150 by 22 date editor and buttons of 75 by 25, the row starts at 38, Cancel spans 91 to 166, and
// the form becomes 174 by 71.
void TGetUpdateFieldValueDialog::layoutButtons()
{
    const int top = editor_->y() + editor_->height() + 8;
    // Cancel reuses the size worked out for OK, so both buttons match.
    const QSize b = bOk->sizeHint().expandedTo(QSize(75, 25));
    bOk->setGeometry(8, top, b.width(), b.height());
    bCancel->setGeometry(8 + b.width() + 8, top, b.width(), b.height());
    const int w = std::max(editor_->x() + editor_->width(), bCancel->x() + bCancel->width()) + 8;
    const int h = top + b.height() + 8;
    setMinimumSize(w, h);
    resize(w, h);
}

// A null result is a real answer meaning "clear the field"; it is told apart from cancelling by
// the result of Execute.
QVariant TGetUpdateFieldValueDialog::Value() const
{
    switch (kind_) {
    case ekLookup:
        // Only the first selected key is used, since one field takes one value.
        return Lookup->SelectedKeys().isEmpty() ? QVariant() : QVariant(Lookup->SelectedKeys().first());
    case ekPickList:
        return PickBox->currentIndex() < 0 ? QVariant() : PickBox->currentData();
    case ekCheck:
        return Check->isChecked();
    case ekLangEdit:
        return LangEdit->GetMultiLangValue();
    case ekLangMemo:
        return LangMemo->GetMultiLangValue();
    case ekMemo:
        return Memo->toPlainText();
    case ekDate: {
        // The text is normalized with the same mask the editor was given; an empty result means
        // nothing was entered.
        const QString normalized = NormalizeMaskedDateText(DateEdit->text(), DateMask);
        if (normalized.isEmpty())
            return {};
        const TDateTime v = TDBDateEditField::TextValue(normalized);
        return v == 0 ? QVariant() : QVariant(v);
    }
    case ekEdit:
        // A blank is kept as an empty text for dtString only; for the other types it means null.
        if (dataType_ != dtString && Edit->text().trimmed().isEmpty())
            return {};
        return Edit->text();
    }
    return {};
}

// Runs its own event loop until the form is hidden. The buttons and keys hide it through finish;
// closing it from the title bar hides it too, but leaves ok_ false and so counts as cancel.
bool TGetUpdateFieldValueDialog::Execute(const QPoint &At)
{
    ok_ = false;
    move(At);
    setWindowModality(Qt::ApplicationModal);
    show();
    // Focus goes to the editor after show, so the user can type at once.
    editor_->setFocus();
    QEventLoop loop;
    while (isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return ok_;
}

void TGetUpdateFieldValueDialog::finish(bool Ok)
{
    // Stored before hiding, because hiding is what ends the loop in Execute.
    ok_ = Ok;
    hide();
}

void TGetUpdateFieldValueDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    // Enter confirms the one-line editors; in the two memo kinds it is left to the base class, as
    // it is needed for line breaks there.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && kind_ != ekMemo &&
        kind_ != ekLangMemo) {
        finish(true);
        return;
    }
    TOrvLightForm::keyPressEvent(event);
}

bool TGetUpdateFieldValueDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    // PickBox is null for the other editor kinds, so this test cannot match for them. Returning
    // true keeps the key from reaching the combo box.
    if (Watched == PickBox && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        PickBox->setCurrentIndex(-1);
        return true;
    }
    return TOrvLightForm::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ controller

TDBListUpdatesController::TDBListUpdatesController(QObject *Owner)
    : TComponent(Owner), list_(qobject_cast<TDBListForm *>(Owner))
{
    // The rest of the class uses list_ without checking it, so construction must fail here for any
    // other owner.
    if (!list_)
        throw EDBKernelUserAbort(
            QStringLiteral("Can not create TDBListUpdatesController: only TDBListForm can be component owner."));
    setObjectName(QStringLiteral("ListUpdatesController"));
    request_ = new TDBRequest(this);
    cache_ = new TDBCache(this);
    cache_->SetRequest(request_);
    const TDBData *m = list_->DataModule();
    // Request and cache must exist by now, because Bind fills the request. Without a data module
    // there is no query, hence no aliases and nothing to update.
    Bind(list_->Cache(), m ? m->Report.get() : nullptr);
}

TDBListUpdatesController::~TDBListUpdatesController() = default;

void TDBListUpdatesController::Bind(TDBCache *ListCache, const TStatReport *Query)
{
    listCache_ = ListCache;
    // The database has to be set before Build, since addFrom and addKeyPart look up table
    // properties through request_.
    if (listCache_ && listCache_->Request())
        request_->SetDBAccess(listCache_->Request()->DBAccess());
    Build(Query ? Query->UpdateAliases : QStringList());
}

// Gives the table that Item is joined to by plain master fields, or null. An item with its own
// join expression is refused because addFrom copies only the master fields and could not rebuild
// such a join. An item naming itself as master counts as having none.
TFromItem *TDBListUpdatesController::linkMaster(TFromItem *Item) const
{
    if (!Item || Item->MasterTable().isEmpty() || !Item->JoinExpr().isEmpty())
        return nullptr;
    TFromItem *m = listCache_->Request()->FindFromItem(Item->MasterTable());
    return m == Item ? nullptr : m;
}

void TDBListUpdatesController::addSelect(const QString &Field, const QString &Origin, const QString &Alias)
{
    TSelectItem *s = request_->Select().Add();
    s->SetText(Field);
    s->SetOrigin(Origin);
    s->SetAlias(Alias);
}

void TDBListUpdatesController::addFrom(TFromItem *Item)
{
    TFromItem *f = request_->From().Add();
    f->SetTableName(Item->TableName());
    f->SetAlias(Item->GetAliasOrTable());
    // The first table added is the base: it has no join and is marked for writing from the start.
    // Joined tables are marked later, by WriteValue, when one of their columns is written.
    if (request_->From().Count() == 1) {
        f->SetUpdates(true);
        return;
    }
    // Every joined table hangs directly on the base; addTable lets no other kind through.
    f->SetMasterTable(base_->GetAliasOrTable());
    f->SetMasterFields(Item->MasterFields());
    f->SetJoinOperator(QStringLiteral("LEFT OUTER JOIN"));
    // The update cache writes the table a column comes from by that table's
    // key: a joined table's key is selected as well.
    TDBAccess *a = request_->DBAccess();
    if (TTableProps *t = a ? a->FindTableProps(Item->TableName()) : nullptr)
        addSelect(t->KeyFields, f->Alias(), QString());
}

// Adds the base table's key to the select list and limits the request to one key value. Also finds
// under which name the list shows that key, as WriteValue needs it to read the current row's key.
// If the list does not show it, keyField_ stays empty and IsUpdateField refuses every column.
void TDBListUpdatesController::addKeyPart()
{
    TDBAccess *a = request_->DBAccess();
    TTableProps *t = a ? a->FindTableProps(base_->TableName()) : nullptr;
    if (!t || t->KeyFields.isEmpty())
        return;
    const QString key = t->KeyFields;
    const QString baseAlias = base_->GetAliasOrTable();
    TDBRequest *lr = listCache_->Request();
    for (int i = 0; i < lr->Select().Count() && keyField_.isEmpty(); ++i) {
        TSelectItem *s = lr->Select().GetItem(i);
        // The origin may be given as the alias or as the table name, so both are accepted.
        if (!SameDbName(s->Origin(), baseAlias) && !SameDbName(s->Origin(), base_->TableName()))
            continue;
        if (SameDbName(s->GetText().trimmed(), key))
            keyField_ = s->GetFieldName();
    }
    // With a lone "*" over a single table no select item names the key, so the field is looked for
    // in the list cache instead.
    if (keyField_.isEmpty() && lr->Select().Count() == 1 &&
        lr->Select().GetItem(0)->GetText().trimmed() == QLatin1String("*") && lr->From().Count() == 1 &&
        listCache_->FindField(key))
        keyField_ = key;
    addSelect(key, baseAlias, keyField_.isEmpty() ? key : keyField_);
    request_->Where().Add()->SetText(
        QStringLiteral("%1.%2 = :%3").arg(SqlName(baseAlias), SqlName(key), QStringLiteral("ID")));
}

// Makes sure the table of a column is in the update request; false means the column cannot be
// written. The first column decides the base: its table's master if there is one, else the table
// itself. For example, if the first column comes from B joined to A, A becomes the base, and a
// later table joined to B rather than A is refused.
bool TDBListUpdatesController::addTable(TFromItem *Item)
{
    if (base_) {
        if (Item == base_)
            return true;
        if (request_->FindFromItem(Item->GetAliasOrTable()))
            return true;
        if (linkMaster(Item) != base_)
            return false;
        addFrom(Item);
        return true;
    }
    if (TFromItem *master = linkMaster(Item)) {
        base_ = master;
        addFrom(master);
        addFrom(Item);
    } else {
        base_ = Item;
        addFrom(Item);
    }
    // Runs once per Build, since the branch above returns as soon as a base is set.
    addKeyPart();
    return true;
}

void TDBListUpdatesController::Build(const QStringList &Aliases)
{
    // Everything derived earlier is dropped first, so the early returns below leave a controller
    // that can write nothing. base_ points into the list's request and is used only while Build
    // runs.
    fields_.clear();
    request_->ClearSections();
    keyField_.clear();
    base_ = nullptr;
    if (!listCache_ || !listCache_->Request())
        return;
    TDBRequest *lr = listCache_->Request();
    TDBAccess *a = lr->DBAccess();
    if (!a)
        return;
    // A single "*" over one table has no select items to look up, so aliases are then taken
    // directly as field names of that table.
    const bool selectAll = lr->Select().Count() == 1 &&
                           lr->Select().GetItem(0)->GetText().trimmed() == QLatin1String("*") &&
                           lr->From().Count() == 1;
    for (const QString &alias : Aliases) {
        if (selectAll) {
            TFromItem *f = lr->From().GetItem(0);
            TTableProps *t = a->FindTableProps(f->TableName());
            // The key is never offered for update, because rows are found by it.
            if (!listCache_->FindField(alias) || !t || SameDbName(alias, t->KeyFields))
                continue;
            if (!addTable(f))
                continue;
            addSelect(alias, f->GetAliasOrTable(), alias);
            fields_ << alias;
            continue;
        }
        TSelectItem *s = lr->FindSelectItem(alias);
        // A column without an origin belongs to no table, so there is nowhere to write it.
        if (!s || s->Origin().isEmpty())
            continue;
        TFromItem *origin = lr->FindFromItem(s->Origin());
        if (!origin)
            continue;
        TTableProps *t = a->FindTableProps(origin->TableName());
        if (!t || SameDbName(s->GetText().trimmed(), t->KeyFields))
            continue;
        if (!addTable(origin))
            continue;
        // The column keeps the list's field name in the update cache, which lets WriteValue find
        // it by the name of the list's column.
        addSelect(s->GetText().trimmed(), origin->GetAliasOrTable(), s->GetFieldName());
        fields_ << s->GetFieldName();
    }
}

bool TDBListUpdatesController::IsUpdateField(const QString &Alias) const
{
    if (!listCache_ || keyField_.isEmpty() || !listCache_->FindField(keyField_))
        return false;
    for (const QString &f : fields_)
        if (SameDbName(f, Alias))
            return true;
    return false;
}

// Needs a bound list cache positioned on the row to write. Does nothing if that row's key field is
// missing, the key finds no record, or the column is not in the update request.
void TDBListUpdatesController::WriteValue(const QString &FieldName, const QVariant &Value)
{
    TField *key = listCache_->FindField(keyField_);
    if (!key)
        return;
    // The table the column comes from takes the write.
    if (TSelectItem *s = request_->FindSelectItem(FieldName))
        if (TFromItem *f = request_->FindFromItem(s->Origin()))
            if (!f->Updates())
                f->SetUpdates(true);
    // Closed before the parameter changes, so that Open reads the row for the new key and not the
    // previous one.
    cache_->Close();
    request_->GetParam(QStringLiteral("ID"))->SetAsInteger(key->AsInteger());
    // Set up before Open so the cache is closed on the early return and on an exception as well.
    const auto closeAfter = OnScopeExit([this] { cache_->Close(); });
    cache_->Open();
    TField *f = cache_->FindField(FieldName);
    if (cache_->IsEmpty() || !f)
        return;
    cache_->Edit();
    SetUpdateFieldValue(f, Value);
    cache_->Post();
}

void TDBListUpdatesController::UpdateFieldValue(TField *Field)
{
    cache_->DisableRefresh();
    // Refreshing is switched back on even if the write throws.
    const auto enable = OnScopeExit([this] { cache_->EnableRefresh(); });
    WriteValue(Field->FieldName(), Field->Value());
}

void TDBListUpdatesController::Apply(const QVariant &Value)
{
    TField *column = list_->Grid->GetSelectedField();
    if (!column || !listCache_ || !IsUpdateField(column->FieldName()))
        return;
    const QString name = column->FieldName();
    // Own-table columns are edited in the list cache; the rest go through WriteValue.
    const bool own = listCache_->IsOwnTableField(name);
    listCache_->DisableControls();
    TfRun *progress = nullptr;
    // Captures progress by reference because the window is created further down; it is still null
    // if something throws before that.
    const auto restore = OnScopeExit([&] {
        if (progress) {
            progress->Close();
            delete progress;
        }
        listCache_->EnableControls();
    });
    list_->SyncMarkedKeys();
    // A copy, so the loop does not depend on the form's list staying unchanged while rows are
    // visited.
    QStringList keys = list_->MarkedKeys;
    if (keys.isEmpty()) {
        const QString current = list_->GetSelectedKeysText();
        if (!current.isEmpty())
            keys << current;
    }
    progress = TfRun::Create(list_);
    progress->ShowProgress(list_->LCMultiEdit->GetConst(3), int(keys.size()));
    const QString keyFields = listCache_->GetKeyFields();
    for (const QString &k : keys) {
        // Locate makes the row current, which is what both the direct edit and WriteValue act on.
        // A key no longer found is skipped but still counts as a progress step.
        if (listCache_->Locate(keyFields, k, {}) && listCache_->FindField(keyField_)) {
            TField *f = listCache_->FindField(name);
            if (own && f) {
                listCache_->Edit();
                SetUpdateFieldValue(f, Value);
                listCache_->Post();
            } else {
                WriteValue(name, Value);
            }
        }
        progress->StepIt();
    }
}

bool TDBListUpdatesController::AskUpdateFieldValue(TField *Field, TFieldProps *Props, QVariant &Value,
                                                   const QString &Caption, const QPoint &At,
                                                   const QStringList &PickList, const TLinkInfo *Link,
                                                   TDBAccess *Access)
{
    // Value is left untouched on cancel. On OK it may be null, which Apply then writes as a
    // cleared field.
    TGetUpdateFieldValueDialog dialog(nullptr, Field, Props, PickList, Link, Access, Caption);
    if (!dialog.Execute(At))
        return false;
    Value = dialog.Value();
    return true;
}

void TDBListUpdatesController::Execute()
{
    TPowerDBGrid *grid = list_->Grid;
    TColumn *column = grid->GetSelectedColumn();
    TField *selected = grid->GetSelectedField();
    TField *field = selected && listCache_ ? listCache_->FindField(selected->FieldName()) : nullptr;
    if (!column || !field)
        return;
    TDBRequest *lr = listCache_->Request();
    TFieldProps *props = TDBCache::FindCacheFieldProps(listCache_, field->FieldName());
    TSelectItem *item = lr ? lr->FindSelectItem(field->FieldName()) : nullptr;
    // A column without field properties is accepted only when the select item has no origin but
    // does declare a data type.
    if (!props && (!item || !item->Origin().isEmpty() || item->DataType == dtUnknown))
        return;
    const TLinkInfo *link = nullptr;
    TDBAccess *access = lr ? lr->DBAccess() : nullptr;
    if (item && access) {
        // Looks for a link from the column's own table whose reference fields equal the column's
        // text; the first one found makes the dialog offer a lookup on the linked table.
        if (TFromItem *origin = lr->FindFromItem(item->Origin()))
            if (TTableProps *t = access->FindTableProps(origin->TableName()))
                for (TLinkInfo *l : t->ParentLinks.Items())
                    if (l->RefFields.compare(item->GetText().trimmed(), Qt::CaseInsensitive) == 0) {
                        link = l;
                        break;
                    }
    }
    const QRect cell = grid->visualRect(grid->currentIndex());
    // The cell's rectangle is relative to the viewport, while the dialog moves to a screen point;
    // it opens just below the cell.
    const QPoint at = grid->viewport()->mapToGlobal(cell.bottomLeft());
    QVariant value;
    if (!AskUpdateFieldValue(field, props, value, column->Title()->Caption(), at, column->PickList(), link, access))
        return;
    Apply(value);
    // The marks are saved before the reload and put back on the grid after it.
    list_->SyncMarkedKeys();
    ReloadListForm(list_);
    grid->ApplyMarks(&list_->MarkedKeys);
}
