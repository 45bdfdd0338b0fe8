/*
 * Edits one user's rights record on top of the role it refers to, and lists the rights that users
 * hold differently from their role so they can be viewed, edited or reverted. The editor turns the
 * stored DATA bytes plus the role's own DATA into a profile; choosing another role or pressing the
 * restore button resets that profile and writes it back to the record. The list works on a cursor
 * cloned from the caller's rows and on a profile it borrows, and its revert button saves the
 * affected users in one transaction. The two forms meet through the callbacks in RTEditHooks(),
 * which are set just before an editor or list opens and put back or cleared when the call ends.
 * InstallUserRightsForms registers the forms and their entry points, so it has to run before the
 * table editor or those hooks are used.
 */
#include "orv_lib/proto/ui/rights/rtuserform.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/dbclient.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/editors/editorregistry.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/panels/hosthooks.h"
#include "orv_lib/proto/ui/rights/rtstatform.h"
#include "orv_lib/rights/rtcurrent.h"
#include "orv_lib/rights/rtstatrights.h"
#include "orv_lib/rights/ui/rtedit.h"
#include "orv_lib/rights/ui/rterrordlg.h"

#include <QtCore/QScopedValueRollback>
#include <QtCore/QSet>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

namespace rtuserform_cpp {

// Cyrillic captions are UTF-8 literals, so they go through here; a Latin-1 conversion would garble
// them.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

const QString UserTable = QStringLiteral("RT_USER");
const QString UserKey = QStringLiteral("RT_USER_ID");
const QString RoleTable = QStringLiteral("RT_ROLE");
const QString RoleKey = QStringLiteral("RT_ROLE_ID");
const QString Data = QStringLiteral("DATA");

// The connected user's own RT_USER row (0: none loaded).
int ownUserRow()
{
    const TRTUserProfile *p = CurrentUserProfile();
    return p ? p->Id() : 0;
}

} // namespace rtuserform_cpp

// --------------------------------------------------------------- TfrmRTUsr

TfrmRTUsr::TfrmRTUsr(QWidget *Owner) : TfrmRTEdit(Owner)
{
    using rtuserform_cpp::u;
    TableName = rtuserform_cpp::UserTable;
    setWindowTitle(u("Права пользователя"));

    // The role above the tree and the grid.
    auto *record = static_cast<QBoxLayout *>(RecordPanel->layout());
    // Panel1 leaves the record layout first, then goes under the role row inside a new column, and
    // the column takes its place in the layout. The base constructor has already built RecordPanel
    // and Panel1.
    record->removeWidget(Panel1);
    auto *column = new QWidget(RecordPanel);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(2);
    pRole = new QWidget(column);
    pRole->setObjectName(QStringLiteral("pRole"));
    auto *roleLayout = new QHBoxLayout(pRole);
    // The lookup ends 24 pixels before the right edge.
    roleLayout->setContentsMargins(8, 4, 24, 2);
    Label4 = new QLabel(u("Роль:"), pRole);
    Label4->setObjectName(QStringLiteral("Label4"));
    roleLayout->addWidget(Label4);
    fRole = new TDBLookup(pRole);
    fRole->setObjectName(QStringLiteral("fRole"));
    // The lookup reads roles over the same database access as the record and is bound to
    // RT_ROLE_ID through DS, so picking a role changes the record's field and reaches
    // DS1DataChange.
    fRole->SetAccess(EditRequest->DBAccess());
    fRole->SetSearchTable(rtuserform_cpp::RoleTable);
    fRole->Core()->SetKeyField(rtuserform_cpp::RoleKey);
    fRole->SetSearchCodes(QStringLiteral("CODE"));
    fRole->SetDataSource(DS);
    fRole->SetDataField(rtuserform_cpp::RoleKey);
    fRole->SetCodeWidth(240);
    roleLayout->addWidget(fRole, 1);
    Label4->setBuddy(fRole);
    columnLayout->addWidget(pRole);
    Panel1->setParent(column);
    columnLayout->addWidget(Panel1, 1);
    record->addWidget(column);

    tbRestoreDefaultUserRigths = new TToolButton(ToolBarMenu);
    tbRestoreDefaultUserRigths->setObjectName(QStringLiteral("tbRestoreDefaultUserRigths"));
    tbRestoreDefaultUserRigths->setText(u("Восстановить права пользователя по умолчанию"));
    tbRestoreDefaultUserRigths->setToolTip(tbRestoreDefaultUserRigths->text());
    tbRestoreDefaultUserRigths->setEnabled(false);
    connect(tbRestoreDefaultUserRigths, &QAction::triggered, this, [this] { tbRestoreDefaultUserRigthsClick(); });
    ToolBarMenu->insertAction(tbOverridenRights, tbRestoreDefaultUserRigths);
    tbOverridenRights->setToolTip(u("Переопределённые права"));

    // The handlers already installed on DS and Editor are copied into the lambdas and called
    // first, so the added behaviour extends the base form's instead of replacing it.
    const TDataChangeEvent before = DS->OnDataChange;
    DS->OnDataChange = [this, before](TObject *Sender, TField *Field) {
        if (before)
            before(Sender, Field);
        DS1DataChange(Field);
    };
    const auto accept = Editor->OnAcceptRecord;
    Editor->OnAcceptRecord = [this, accept](TDBCache *Cache, bool &Accept) {
        if (accept)
            accept(Cache, Accept);
        // A refusal by the earlier handler stands, and the role is not checked. Otherwise a
        // missing or null role raises an error with the role label's text in the message, and the
        // record is not accepted.
        if (!Accept)
            return;
        TField *role = Cache->FindField(rtuserform_cpp::RoleKey);
        if (!role || role->IsNull())
            RaiseDBKernelError(Format(LCText(QStringLiteral("sys_msg"), 2), Label4->text()));
    };
    const auto setMode = Editor->OnSetMode;
    Editor->OnSetMode = [this, setMode](TDataSetState NewMode) {
        if (setMode)
            setMode(NewMode);
        // Restoring the role's rights changes the record, so the button is live only outside
        // browse mode; it starts disabled in the constructor for the same reason.
        tbRestoreDefaultUserRigths->setEnabled(NewMode != dsBrowse);
    };
}

void TfrmRTUsr::FormCreate()
{
    TfrmRTEdit::FormCreate();
    if (RTEditHooks().UserFormCreated)
        RTEditHooks().UserFormCreated(this);
}

// The hook runs on each show event, after the base handling. Callers use it to move the editor to
// a given right through GotoRight.
void TfrmRTUsr::showEvent(QShowEvent *event)
{
    TfrmRTEdit::showEvent(event);
    if (RTEditHooks().UserEditorShown)
        RTEditHooks().UserEditorShown(this);
}

// Builds the profile on first use and refills the same object later, so pointers from Profile()
// stay valid across a reload. The static_cast relies on ProfileRef() holding nothing but a
// TRTUserProfile in this form.
void TfrmRTUsr::loadProfile(const QByteArray &UserText)
{
    std::unique_ptr<TRTProfile> &p = ProfileRef();
    if (!p) {
        EnsureRoleSchema();
        p = std::make_unique<TRTUserProfile>(rtuserform_cpp::RoleTable);
    }
    auto *user = static_cast<TRTUserProfile *>(p.get());
    TDataSet *ds = GetProfileDataSet();
    TField *key = ds && ds->Active() ? ds->FindField(rtuserform_cpp::UserKey) : nullptr;
    TField *role = ds && ds->Active() ? ds->FindField(rtuserform_cpp::RoleKey) : nullptr;
    user->SetAccess(EditRequest->DBAccess());
    // A null key, as in a record without an id yet, gives -1, while a missing role gives 0 and an
    // empty role text. With user 12 in role 3, the ids are 12 and 3 and the role text is the DATA
    // of RT_ROLE row 3.
    user->SetId(key && !key->IsNull() ? key->AsInteger() : -1);
    const bool hasRole = role && !role->IsNull();
    user->SetRoleId(hasRole ? role->AsInteger() : 0);
    const QByteArray roleText = hasRole ? ReadRightsData(EditRequest->DBAccess(), rtuserform_cpp::RoleTable,
                                                         role->AsInteger(), rtuserform_cpp::RoleKey)
                                        : QByteArray();
    user->LoadFromText(UserText, roleText);
}

void TfrmRTUsr::CreateProfile() { loadProfile(StoredProfileText()); }

// Drops the user's own values and lets the role currently in the record supply the rights. The
// reset profile is saved to text, put into DATA and loaded again, because only loadProfile reads
// the new role id and its text.
void TfrmRTUsr::resetToRole()
{
    TRTProfile *p = Profile();
    if (!p || resetting_)
        return;
    // Edit and the write to DATA can raise data change events; the flag turns a nested call into a
    // no-op and is rolled back even when an exception leaves the method.
    const QScopedValueRollback<bool> guard(resetting_, true);
    const qint32 id = p->Id();
    p->ResetToDefaults();
    const QByteArray text = p->SaveToText();
    TDataSet *ds = GetProfileDataSet();
    if (ds->State() == dsBrowse)
        ds->Edit();
    ds->FieldByName(rtuserform_cpp::Data)->SetAsBytes(text);
    loadProfile(text);
    // loadProfile takes the id from the dataset and sets -1 for a null key, so the id held before
    // the reset is put back.
    p->SetId(id);
    treeVChange(nullptr);
    treeV->viewport()->update();
}

// Field is null when the change concerns the whole record, such as on opening or scrolling.
// Resetting then would wipe the user's own values just by showing the record, so only a change of
// the role field counts.
void TfrmRTUsr::DS1DataChange(TField *Field)
{
    if (Field && Field->FieldName().compare(rtuserform_cpp::RoleKey, Qt::CaseInsensitive) == 0)
        resetToRole();
}

void TfrmRTUsr::tbRestoreDefaultUserRigthsClick()
{
    if (Mode() == dsBrowse)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = OnScopeExit([] { QApplication::restoreOverrideCursor(); });
    resetToRole();
}

// The open row's key wins. Until there is one, the id comes from the request's condition whose
// parameter is named after KeyField(), and 0 means that neither source knows the user.
int TfrmRTUsr::RecordUserId() const
{
    TDBCache *c = CurrentCache();
    TField *f = c && c->Active() && !c->IsEmpty() ? c->FindField(rtuserform_cpp::UserKey) : nullptr;
    if (f && !f->IsNull())
        return f->AsInteger();
    // Still opening: the key the request is bound to.
    for (int i = 0; i < EditRequest->Where().Count(); ++i)
        if (TParam *p = EditRequest->Where().GetItem(i)->Params.FindParam(KeyField()))
            return p->AsInteger();
    return 0;
}

bool TfrmRTUsr::IsOwnRecord() const
{
    const int own = rtuserform_cpp::ownUserRow();
    // Both sides can be 0 when nothing is loaded, so without the test for a positive id an unknown
    // record would pass as the user's own.
    return own > 0 && RecordUserId() == own;
}

// Kind 0 skips the restriction on one's own row and goes straight to the base check, as do other
// users' records and administrators.
bool TfrmRTUsr::CheckRight(TDBCache *Cache, int Kind)
{
    // Saving one's own row raises one's rights at once: only an
    // administrator changes it, whatever the table rights answer.
    if (Kind != 0 && IsOwnRecord() && !::IsAdministrator())
        return false;
    return TfrmRTEdit::CheckRight(Cache, Kind);
}

bool TfrmRTUsr::SaveRecord()
{
    // Ownership is settled before the base class saves, since it is read from the cache that the
    // save works on. It also proves that a current profile exists, which the reload below
    // dereferences without a test.
    const bool own = IsOwnRecord();
    const bool saved = TfrmRTEdit::SaveRecord();
    if (saved && own && Saved) {
        TRTUserProfile *current = CurrentUserProfile();
        TDBAccess *access = current->Access() ? current->Access() : EditRequest->DBAccess();
        // The session's rights are read again after a successful save of one's own row, so the
        // change takes effect without a new connection. The profile's own access is preferred,
        // with the editor's as fallback.
        LoadCurrentUserRights(current->GetUserId(), access);
    }
    return saved;
}

// With GlobalLimitMarks on, a right that has a value but whose global mode is off gets image 2
// ahead of the base image. The bounds test lets positions outside the schema fall through to the
// base class.
int TfrmRTUsr::GetStateImage(int Position)
{
    if (GlobalLimitMarks && Schema() && Position >= 0 && Position < Schema()->Count()) {
        IRTItemPtr item = Schema()->ItemAt(Position);
        if (item->HasValue() && !GetGlobalRightMode(item->Name()))
            return 2;
    }
    return TfrmRTEdit::GetStateImage(Position);
}

// Narrows the request to the edited user; for user 12 the condition reads RT_USER.RT_USER_ID = 12.
// An unknown user gives 0.
void TfrmRTUsr::PrepareUsersRequest(TDBRequest *Request)
{
    Request->Where().Add()->SetText(rtuserform_cpp::UserTable + QStringLiteral(".") + rtuserform_cpp::UserKey +
                                    QStringLiteral(" = ") + QString::number(RecordUserId()));
}

// --------------------------------------------------------- TfOverridenView

TfOverridenView::TfOverridenView(QWidget *Owner) : TorvCustomForm(Owner)
{
    using rtuserform_cpp::u;
    setWindowTitle(u("Список пользователей и перекрытых прав"));
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{u("1=ID права"), u("2=Значение права"), u("3=Право")});

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this](const char *name, const char *text) {
        QAction *a = ToolBar->addAction(u(text));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    tbView = add("tbView", "Просмотр записи");
    tbEdit = add("tbEdit", "Редактирование записи");
    tbRevert = add("tbRevert", "Установить значение права из роли");
    ToolBar->addSeparator();
    tbSetting = add("tbSetting", "Настроить");
    tbClose = add("tbClose", "Закрыть");
    main->addWidget(ToolBar);
    pSearch = new QWidget(this);
    pSearch->setObjectName(QStringLiteral("pSearch"));
    pSearch->hide();
    main->addWidget(pSearch);
    Grid = new TPowerDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    main->addWidget(Grid, 1);

    CUser = new TDBCache(this);
    CUser->setObjectName(QStringLiteral("CUser"));
    Clone = new TClientDataSet(this);
    Clone->setObjectName(QStringLiteral("Clone"));
    DSUser = new TDataSource(this);
    DSUser->setObjectName(QStringLiteral("DSUser"));
    DSUser->SetDataSet(CUser);
    go = new TGridOperator(this);
    go->setObjectName(QStringLiteral("go"));

    connect(tbView, &QAction::triggered, this, [this] { tbViewClick(); });
    connect(tbEdit, &QAction::triggered, this, [this] { tbEditClick(); });
    connect(tbRevert, &QAction::triggered, this, [this] { tbRevertClick(); });
    connect(tbSetting, &QAction::triggered, this, [this] { tbSettingClick(); });
    connect(tbClose, &QAction::triggered, this, [this] { tbCloseClick(); });
    resize(720, 420);
}

// The cached editors belong to the map, and their edit controls are deleted separately. The
// control goes first because it is fetched through its editor.
TfOverridenView::~TfOverridenView()
{
    for (TRTEdit *e : std::as_const(editors_)) {
        delete e->GetEditControl();
        delete e;
    }
}

// Connects the list to the caller's rows and profile. Profile is borrowed and must outlive the
// view, and Rows must really be a TClientDataSet because the cast is unchecked. UsersCache may be
// null: the default access is used and the column captions are left alone.
void TfOverridenView::Bind(TDataSet *Rows, TDBCache *UsersCache, TRTProfile *AProfile)
{
    Profile = AProfile;
    TDBRequest *users = UsersCache ? UsersCache->Request() : nullptr;
    Access = users && users->DBAccess() ? users->DBAccess() : TDBAccess::GetDefaultDBAccess();
    // The hook is global and could be called after the window is gone; the QPointer turns such a
    // call into a no-op.
    RTEditHooks().ValueChanged = [view = QPointer<TfOverridenView>(this)](const IRTValuePtr &Value) {
        if (view)
            view->OnValueChanged(Value);
    };
    CUser->CloneCursor(static_cast<TClientDataSet *>(Rows), false);
    for (int i = 0; i < CUser->Fields().Count(); ++i) {
        TField *f = CUser->Fields()[i];
        if (TField *source = UsersCache ? UsersCache->FindField(f->FieldName()) : nullptr)
            f->SetDisplayLabel(source->DisplayLabel());
    }
    const struct {
        const char *field;
        int text;
    } labels[] = {{"RIGHT_ID", 1}, {"RIGHT_CAP", 3}, {"RIGHT_VAL", 2}};
    for (const auto &l : labels)
        if (TField *f = CUser->FindField(QLatin1String(l.field)))
            f->SetDisplayLabel(LC1->GetConst(l.text));
    go->ConfigFile = KrnEnv().UserFormsPath + QStringLiteral("forms.ini");
    Grid->SetDataSource(DSUser);
    go->SetPowerDbGrid(Grid);
    go->SetSearchPanel(pSearch);
    go->SetCursor(CUser);
    // Marks are kept by ROW_ID, which is why tbRevertClick can turn the marked keys straight into
    // row numbers.
    Grid->EnsureMarkerColumn(QStringLiteral("ROW_ID"));
}

void TfOverridenView::ShowOverriddenView(TDataSet *Rows, TDBCache *UsersCache, TRTProfile *Profile)
{
    std::unique_ptr<TfOverridenView> view(CreateForm<TfOverridenView>(nullptr));
    // Declared after the view and before Bind, so the hook is cleared even if Bind throws, and
    // before the view itself is destroyed.
    const auto clear = OnScopeExit([] { RTEditHooks().ValueChanged = nullptr; });
    view->Bind(Rows, UsersCache, Profile);
    view->ShowModal();
}

void TfOverridenView::OnUserEditorShown(TfrmRTUsr *Editor)
{
    if (CUser->Active() && !CUser->IsEmpty())
        Editor->GotoRight(CUser->FieldByName(QStringLiteral("RIGHT_ID"))->AsString());
}

// The sign of the id carries the mode: user 12 is opened for editing as 12 and for viewing as -12.
// The temporary hook makes the editor jump to the right of the current row and is removed once the
// call returns or throws.
void TfOverridenView::openUser(bool Edit)
{
    if (!CUser->Active() || CUser->IsEmpty())
        return;
    const int id = CUser->FieldByName(rtuserform_cpp::UserKey)->AsInteger();
    RTEditHooks().UserEditorShown = [this](TfrmRTUsr *Editor) { OnUserEditorShown(Editor); };
    const auto clear = OnScopeExit([] { RTEditHooks().UserEditorShown = nullptr; });
    OpenRecordEditor(rtuserform_cpp::UserTable, Edit ? id : -id, false, nullptr, nullptr, false, nullptr, true);
}

void TfOverridenView::tbViewClick() { openUser(false); }
void TfOverridenView::tbEditClick() { openUser(true); }

// Text is produced by the editor for the value's class, created hidden on first need and kept
// under the class name, so further values of that class reuse it. A null value gives an empty
// string.
QString TfOverridenView::valueText(const IRTValuePtr &Value)
{
    if (!Value || Value->IsNull())
        return QString();
    const TRTEditClass *cls = TRTEdit::FindEditorClass(Value->ValueClass());
    TRTEdit *&e = editors_[cls->Name];
    if (!e) {
        e = cls->Create(this);
        e->hide();
        e->GetEditControl()->hide();
    }
    return e->TextOf(Value);
}

// The text goes into whichever row is current, so the caller must have positioned CUser on the
// right being changed.
void TfOverridenView::OnValueChanged(const IRTValuePtr &Value)
{
    if (!CUser->Active() || CUser->IsEmpty())
        return;
    const QString text = valueText(Value);
    CUser->Edit();
    CUser->FieldByName(QStringLiteral("RIGHT_VAL"))->SetAsString(text);
    CUser->Post();
}

// Gives the marked rights back to the role. The rows are first collected in user order, then each
// user is loaded, has the listed rights reset in the profile and is stored once, while the handled
// rows leave the list.
void TfOverridenView::tbRevertClick()
{
    if (!CUser->Active() || CUser->IsEmpty() || !Profile)
        return;
    auto *user = dynamic_cast<TRTUserProfile *>(Profile);
    QSet<int> rows;
    for (const QString &key : Grid->MarkedKeys())
        rows.insert(key.toInt());
    // With no marks the current row alone is reverted.
    if (rows.isEmpty())
        rows.insert(CUser->FieldByName(QStringLiteral("ROW_ID"))->AsInteger());
    const QByteArray roleText = CUser->FieldByName(QStringLiteral("ROLE_DATA"))->AsBytes();
    TDBAccess *access = Access ? Access.data() : TDBAccess::GetDefaultDBAccess();

    // The clone has its own position and index, so rows can be read in user order without
    // disturbing the grid's order. That order groups one user's rows together, which the loop
    // below depends on.
    Clone->CloneCursor(CUser, false);
    Clone->SetIndexFieldNames(rtuserform_cpp::UserKey);
    CUser->DisableControls();
    TDBCache stored;
    TDBRequest request;
    request.SetDBAccess(access);
    TFromItem *from = request.From().Add();
    from->SetTableName(rtuserform_cpp::UserTable);
    from->SetAlias(rtuserform_cpp::UserTable);
    from->SetUpdates(true);
    TSelectItem *all = request.Select().Add();
    all->SetText(QStringLiteral("*"));
    all->SetOrigin(rtuserform_cpp::UserTable);
    request.Where().Add()->SetText(SqlName(rtuserform_cpp::UserKey) + QStringLiteral(" = :ID"));
    // Runs on success and on an exception alike. The request is destroyed before the cache that
    // points to it, so the link is cut here, and OnChange is cleared because the profile outlives
    // this view and the handler captures it.
    const auto done = OnScopeExit([&] {
        stored.CloseCache();
        stored.SetRequest(nullptr);
        Clone->Close();
        if (Profile)
            Profile->OnChange = nullptr;
        CUser->EnableControls();
        Grid->ClearMarks();
    });
    // Writes the profile into the loaded user's row.
    const auto storeUser = [&] {
        // Nothing is open before the first user, and a user whose row was not found leaves an
        // empty cache; both cases are skipped.
        if (!stored.Active() || stored.IsEmpty())
            return;
        stored.Edit();
        stored.FieldByName(rtuserform_cpp::Data)->SetAsBytes(Profile->SaveToText());
        stored.Post();
    };
    // The listed rows in the order of their users (read before any row
    // leaves the view).
    struct TListed {
        int RowId, UserId, RoleId;
        QString Right;
    };
    QList<TListed> listed;
    // The scan stops as soon as as many rows are found as were asked for.
    for (Clone->First(); !Clone->Eof() && listed.size() < rows.size(); Clone->Next()) {
        const int rowId = Clone->FieldByName(QStringLiteral("ROW_ID"))->AsInteger();
        if (!rows.contains(rowId))
            continue;
        TField *role = Clone->FindField(rtuserform_cpp::RoleKey);
        listed.append({rowId, Clone->FieldByName(rtuserform_cpp::UserKey)->AsInteger(), role ? role->AsInteger() : 0,
                       Clone->FieldByName(QStringLiteral("RIGHT_ID"))->AsString()});
    }
    Clone->Close();
    access->StartTransaction();
    try {
        int previous = 0;
        bool first = true;
        for (const TListed &row : std::as_const(listed)) {
            // A change of user stores the previous one and loads the next. For rows of users 5, 5
            // and 9, user 5 is loaded once and stored when 9 comes up; user 9 is stored after the
            // loop. The first flag makes the first row load whatever its id, even 0.
            if (first || row.UserId != previous) {
                storeUser();
                stored.CloseCache();
                request.GetParam(QStringLiteral("ID"))->SetAsInteger(row.UserId);
                stored.SetRequest(&request);
                stored.Open();
                if (user) {
                    user->SetId(row.UserId);
                    user->SetRoleId(row.RoleId);
                }
                Profile->LoadFromText(
                    stored.IsEmpty() ? QByteArray() : stored.FieldByName(rtuserform_cpp::Data)->AsBytes(), roleText);
                Profile->OnChange = [this](const IRTValuePtr &Value) { OnValueChanged(Value); };
                previous = row.UserId;
                first = false;
            }
            // The row is located before the reset because the profile's OnChange handler writes to
            // the current row. A row no longer in the list is passed over, and its right stays as
            // it is.
            if (CUser->Locate(QStringLiteral("ROW_ID"), row.RowId, {})) {
                Profile->ResetValue(row.Right);
                CUser->Delete();
            }
        }
        // The last user has no successor to trigger the store, so it is written here, before the
        // commit.
        storeUser();
        access->Commit();
    } catch (...) {
        access->Rollback();
        throw;
    }
}

void TfOverridenView::tbSettingClick() { go->Configure(0); }

void TfOverridenView::tbCloseClick()
{
    ModalResult = 1;
    close();
}

// A close by the window frame leaves ModalResult at 0 and becomes 2, whereas the Close button has
// already set 1. An ignored close event changes nothing.
void TfOverridenView::closeEvent(QCloseEvent *event)
{
    TorvCustomForm::closeEvent(event);
    if (event->isAccepted() && ModalResult == 0)
        ModalResult = 2;
}

// --------------------------------------------------------------- start-up

void ShowOwnRights(const QString &RightName)
{
    const int own = rtuserform_cpp::ownUserRow();
    if (own <= 0)
        RaiseDBKernelError(QStringLiteral("The rights of the connected user are not loaded."));
    // A user who is not an administrator sees his own rights only.
    const int id = ::IsAdministrator() ? own : -own;
    const auto before = RTEditHooks().UserEditorShown;
    RTEditHooks().UserEditorShown = [RightName](TfrmRTUsr *Editor) {
        if (!RightName.isEmpty())
            Editor->GotoRight(RightName);
    };
    // The previous hook is put back rather than cleared, since this can be called while another
    // form has its own hook in place.
    const auto restore = OnScopeExit([before] { RTEditHooks().UserEditorShown = before; });
    OpenRecordEditor(rtuserform_cpp::UserTable, id, id < 0, nullptr, nullptr, false, nullptr, true);
}

void InstallUserRightsForms()
{
    RegisterFormClass<TfrmRTUsr>();
    RegisterFormClass<TfOverridenView>();
    RegisterFormClass<TfRTStat>();
    // An editor or hook that is already registered is kept, so a program can install its own
    // beforehand. The report rights window and the statistic rights class below are set
    // unconditionally.
    if (!IsTableEditorRegistered(rtuserform_cpp::UserTable))
        RegisterTableEditor(TfrmRTUsr::ClassInfo(), rtuserform_cpp::UserTable);
    if (!TfrmRTError::ShowOwnRightsHook())
        TfrmRTError::SetShowOwnRightsHook(ShowOwnRights);
    if (!RTEditHooks().ShowOverriddenView)
        RTEditHooks().ShowOverriddenView = TfOverridenView::ShowOverriddenView;
    SetReportRightsWindow(ShowReportRightsForm);
    // The rights on statistic reports are those of the rights files beside
    // the reports (a report without one is open to all).
    SetStatRights(TRTStatRights::ClassType());
}
