/*
 * Edits one row of the error message table through the base form's request, cache and mode events.
 * The code field is bound to the data source, while the memo is filled after each scroll and
 * copied back when the record is accepted. The Loading flag separates these fills from the user's
 * typing. On insert the form also draws the key early and offers it as the code.
 */
#include "orv_lib/proto/ui/editors/custerrmsg.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/controls/multilang.h"
#include "orv_lib/proto/ui/controls/valuectrls.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/server/servermodule.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>

namespace custerrmsg_cpp {

const char *const Table = "KRN_CUSTOM_ERROR_MESSAGE";

} // namespace custerrmsg_cpp

TfrmKrnCustomErrMsgEditor::TfrmKrnCustomErrMsgEditor(QWidget *Owner, TDBAccess *Access) : TDBEditForm(Owner)
{
    using namespace custerrmsg_cpp;
    // An access passed in wins, then the server module's DBAccess1; with neither, the request gets
    // a null access and EditorSetMode draws no key.
    TDBAccess *access = Access ? Access : ServerModule ? ServerModule->DBAccess1 : nullptr;
    SetRecordCaption(QString::fromUtf8("Сообщение об ошибке SQL сервера"));
    EditRequest->SetDBAccess(access);
    TFromItem *from = EditRequest->From().Add();
    from->SetTableName(QLatin1String(Table));
    from->SetAlias(QStringLiteral("T"));
    from->SetUpdates(true);
    TSelectItem *all = EditRequest->Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(QStringLiteral("T"));

    auto *form = new QFormLayout(RecordPanel);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fCode = new TDBEdit(RecordPanel);
    fCode->setObjectName(QStringLiteral("fCode"));
    fCode->SetDataSource(DS);
    fCode->SetDataField(QStringLiteral("CODE"));
    form->addRow(QString::fromUtf8("Код:"), fCode);
    fMsg = new TorvMultiLangMemo(RecordPanel);
    fMsg->setObjectName(QStringLiteral("fMsg"));
    fMsg->SetMaxLength(255);
    auto *msgLabel = new QLabel(QString::fromUtf8("Сообщение:"), RecordPanel);
    msgLabel->setBuddy(fMsg);
    form->addRow(msgLabel, fMsg);
    fMsg->OnChange = [this](QWidget *) { fMsgChange(); };

    Editor->OnSetMode = [this](TDataSetState Mode) { EditorSetMode(Mode); };
    Editor->AfterScroll = [this](TDataSet *) { EditorAfterScroll(); };
    Editor->OnAcceptRecord = [this](TDBCache *, bool &Accept) { EditorAcceptRecord(Accept); };
}

void TfrmKrnCustomErrMsgEditor::EditorSetMode(TDataSetState NewMode)
{
    if (NewMode == dsInsert) {
        // Both fields are needed for the proposal; if either is absent, the insert goes on without
        // one.
        TField *key = FieldByName(QStringLiteral("KRN_CUSTOM_ERROR_MESSAGE_ID"));
        TField *code = FieldByName(QStringLiteral("CODE"));
        if (key && code) {
            TDataSet *c = CurrentCache();
            // The cache can still be browsing although the form is already in insert mode, and it
            // is put into edit before the fields are assigned.
            if (c && c->State() == dsBrowse)
                c->Edit();
            // The new key is drawn now (otherwise on saving) to be proposed.
            TDBAccess *access = EditRequest->DBAccess();
            // A key that is already set is kept, so entering insert mode again draws no second
            // number.
            if ((key->IsNull() || key->AsInteger() == 0) && access)
                key->SetAsInteger(access->GetID(QLatin1String(custerrmsg_cpp::Table)));
            // The code starts out as the key's text: a drawn key of 57 proposes "57", which stays
            // editable in fCode.
            code->SetAsString(key->AsString());
        }
    }
    // The memo has no data source to lock it, so it copies the read-only state and colour of the
    // bound code field.
    fMsg->SetReadOnly(fCode->ReadOnly());
    ApplyControlColor(fMsg->Editor(), fCode->ReadOnly());
}

void TfrmKrnCustomErrMsgEditor::EditorAfterScroll()
{
    Loading = true;
    // The guard clears the flag on every way out, even if reading or setting the text throws.
    const auto done = OnScopeExit([this] { Loading = false; });
    TField *msg = FieldByName(QStringLiteral("MSG"));
    fMsg->SetMultiLangValue(msg ? msg->AsString() : QString());
}

void TfrmKrnCustomErrMsgEditor::fMsgChange()
{
    if (Loading)
        return;
    TDataSet *c = CurrentCache();
    // Typing moves a browsing cache to edit only while the form itself is not in browse mode, so a
    // form opened just for viewing never starts an edit.
    if (c && c->Active() && c->State() == dsBrowse && Mode() != dsBrowse)
        c->Edit();
}

void TfrmKrnCustomErrMsgEditor::EditorAcceptRecord(bool &)
{
    TField *msg = FieldByName(QStringLiteral("MSG"));
    const QString value = fMsg->GetMultiLangValue();
    // Equal text is not written, so an untouched message doesn't put the cache into edit. Accept
    // is left as it came: this handler never refuses a record.
    if (!msg || msg->AsString() == value)
        return;
    TDataSet *c = CurrentCache();
    if (c && c->State() == dsBrowse)
        c->Edit();
    msg->SetAsString(value);
}

void InstallCustomErrorMessageEditor()
{
    RegisterFormClass<TfrmKrnCustomErrMsgEditor>();
    const QString table = QLatin1String(custerrmsg_cpp::Table);
    // An editor already registered for the table is left in place.
    if (!IsTableEditorRegistered(table))
        RegisterTableEditor(TfrmKrnCustomErrMsgEditor::ClassInfo(), table);
}
