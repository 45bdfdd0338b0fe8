/*
 * Maps table names to record editor classes and opens editors on records. OpenRecordEditor gets a
 * class from FindTableEditorClass, creates the form, settles access, shared cache and request,
 * then opens the record and shows the form modeless or modal. The registry, pending class and
 * request provider are statics shared by all callers. The next class lookup takes the pending
 * class whatever its table, so it must be set right before the open it is meant for.
 * OpenLookupRecord takes that same path for a lookup's key, and InstallEditorRegistry connects
 * lookups and data lists to it.
 */
#include "orv_lib/proto/ui/editors/editorregistry.h"

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/controls/dbedit.h"
#include "orv_lib/proto/ui/editors/editform.h"
#include "orv_lib/proto/ui/panels/formdsgncontrol.h"
#include "orv_lib/proto/ui/forms/lightform.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupeditorhooks.h"

#include <QtCore/QEventLoop>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace editorregistry_cpp {

TOrvClass &pendingClass()
{
    static TOrvClass cls = nullptr;
    return cls;
}

// The field a data control of the editor shows, when it is bound to DS.
bool boundField(QObject *Control, TDataSource *DS, QString &Field)
{
    // Field is written only when the result is true, and it may then be empty, for a control that
    // has the data source but no field name.
    if (auto *e = qobject_cast<TDBEdit *>(Control)) {
        if (e->DataSource() != DS)
            return false;
        Field = e->DataField();
        return true;
    }
    if (auto *m = qobject_cast<TOrvDBMemo *>(Control)) {
        if (m->DataSource() != DS)
            return false;
        Field = m->DataField();
        return true;
    }
    if (auto *l = dynamic_cast<TDBLookup *>(Control)) {
        if (l->DataSource() != DS)
            return false;
        Field = l->DataField();
        return true;
    }
    return false;
}

TDBEditForm *createEditor(TOrvClass Class, IRecordEditorList *CallerList)
{
    const TClassProperties *props = GetTranslator()->FindProperties(Class->Name());
    // The class must be known to the translator, have a creator and descend from TDBEditForm; all
    // this is tested before anything is created.
    if (!props || !props->Creator || !Class->InheritsFrom(TDBEditForm::ClassInfo()))
        RaiseDBKernelError(QStringLiteral("Cannot open record: '%1' is not a record editor class.").arg(Class->Name()));
    QObject *made = props->Creator(CallerList ? CallerList->ListWindow() : nullptr);
    auto *editor = dynamic_cast<TDBEditForm *>(made);
    if (!editor) {
        // Freed before the error is raised, since the pointer is lost once the function is left.
        delete made;
        RaiseDBKernelError(QStringLiteral("Cannot open record: '%1' is not a record editor class.").arg(Class->Name()));
    }
    // The form has the list window as its parent, and without this flag Qt would embed it there as
    // a child widget.
    if (CallerList)
        editor->setWindowFlag(Qt::Window, true);
    try {
        RunFactoryPhases(editor);
    } catch (...) {
        // A form whose set-up phases fail is not handed out half built; it is freed and the error
        // goes on.
        delete editor;
        throw;
    }
    return editor;
}

} // namespace editorregistry_cpp

TTableRegItem *TTableRegItems::Register(const QString &TableName, TOrvClass EditorClass)
{
    // Names are compared without case, so "Orders" and "ORDERS" clash. The first registration
    // stays.
    if (FindClass(TableName))
        throw Exception(QStringLiteral("Error: attemp to registry table '%1' twice.").arg(TableName));
    items_.push_back(std::make_unique<TTableRegItem>(EditorClass, TableName));
    // Each item has its own allocation, so this pointer stays valid while the vector grows, until
    // the item is unregistered.
    return items_.back().get();
}

void TTableRegItems::Unregister(const QString &TableName, TOrvClass EditorClass)
{
    // Name and class must both match, so a class cannot remove the entry of another one. Without a
    // match nothing happens.
    std::erase_if(items_, [&](const std::unique_ptr<TTableRegItem> &item) {
        return item->EditorClass == EditorClass && item->TableName.compare(TableName, Qt::CaseInsensitive) == 0;
    });
}

TOrvClass TTableRegItems::FindClass(const QString &TableName) const
{
    if (TableName.isEmpty())
        return nullptr;
    for (const auto &item : items_)
        if (item->TableName.compare(TableName, Qt::CaseInsensitive) == 0)
            return item->EditorClass;
    return nullptr;
}

TTableRegItems *GetTableEditorRegistry()
{
    static TTableRegItems registry;
    return &registry;
}

void RegisterTableEditor(TOrvClass EditorClass, const QString &TableName)
{
    GetTableEditorRegistry()->Register(TableName, EditorClass);
}

// Looks at the registry alone: a table served just by the GetEditorClassFor hook or a pending
// class counts as not registered.
bool IsTableEditorRegistered(const QString &TableName) { return GetTableEditorRegistry()->FindClass(TableName); }

void SetPendingEditorClass(TOrvClass EditorClass) { editorregistry_cpp::pendingClass() = EditorClass; }

TEditRequestProvider &EditRequestProvider()
{
    static TEditRequestProvider provider;
    return provider;
}

// With true, the default, an installed request provider serves later opens as well; with false,
// OpenRecordEditor removes it after asking it once.
bool &KeepRequestProvider()
{
    static bool keep = true;
    return keep;
}

TOrvClass FindTableEditorClass(const QString &TableName, QObject *Context)
{
    // The pending class wins over the hook and the registry. It is reset before it is returned, so
    // it serves a single open.
    if (TOrvClass pending = editorregistry_cpp::pendingClass()) {
        editorregistry_cpp::pendingClass() = nullptr;
        return pending;
    }
    if (const auto &ask = RecordEditorMainHooks().GetEditorClassFor)
        if (TOrvClass cls = ask(TableName, Context))
            return cls;
    if (TOrvClass cls = GetTableEditorRegistry()->FindClass(TableName))
        return cls;
    throw EDBKernelError(QStringLiteral("Cannot open record: editor for table '%1' was not registered.").arg(TableName));
}

bool CanShareListCache(TDBEditForm *Editor, TDBCache *ListCache)
{
    // No list cache means nothing to conflict with; OpenRecordEditor tests for the cache itself
    // before it shares.
    if (!ListCache)
        return true;
    const QList<QObject *> all = Editor->findChildren<QObject *>();
    for (QObject *o : all) {
        if (dynamic_cast<TFormDsgnControl *>(o))
            return false;
        QString field;
        // One bound field missing from the list's cache is enough to refuse. If the cache holds ID
        // and NAME and an edit on DS shows PRICE, the editor needs its own data.
        if (editorregistry_cpp::boundField(o, Editor->DS, field) && !field.isEmpty() &&
            !ListCache->FindField(field))
            return false;
    }
    return true;
}

void CenterFormOnOwner(QWidget *CallerList, QWidget *Form)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int top, left;
    // Each axis is decided on its own. For a form 400 high, a list 600 high at y 100 gives (600 -
    // 400) / 2 + 100 = 200; a list 300 high is too small, so an available height of 1040 gives
    // (1040 - 400) / 2 = 320.
    if (!CallerList || CallerList->height() < Form->height())
        top = (area.height() - Form->height()) / 2;
    else
        top = (CallerList->height() - Form->height()) / 2 + CallerList->y();
    if (!CallerList || CallerList->width() < Form->width())
        left = (area.width() - Form->width()) / 2;
    else
        left = (CallerList->width() - Form->width()) / 2 + CallerList->x();
    Form->move(left, top);
}

void ShowModalGuarded(QWidget *&Form)
{
    TSMComponent watcher(Form);
    // Set before show, because Qt does not apply a change of modality to a window that is already
    // visible.
    Form->setWindowModality(Qt::ApplicationModal);
    Form->show();
    QEventLoop loop;
    // Lets a waiting processEvents return when the form is freed, so the loop condition is tested
    // again.
    QObject::connect(Form, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The loop ends when the window is hidden (closed) or freed.
    while (watcher.Watched && static_cast<QWidget *>(watcher.Watched.data())->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // The caller's pointer becomes null if the form was freed while open; a form that was just
    // hidden stays available.
    Form = watcher.Watched ? static_cast<QWidget *>(watcher.Watched.data()) : nullptr;
}

// The sign of Id carries the wish: zero inserts, a positive value edits, a negative one views the
// record with that number. A failure while the editor is prepared frees it and is rethrown. The
// result is null when the form was freed while shown.
TDBEditForm *OpenRecordEditor(const QString &TableName, int Id, bool ReadOnly, IRecordEditorList *CallerList,
                              TDataSet *NavigationSource, bool NoShow, QObject *Context, bool HideListMenu,
                              const std::function<void(TDBEditForm *)> &OnCreated)
{
    const TOrvClass cls = FindTableEditorClass(TableName, Context);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = OnScopeExit([] { QApplication::restoreOverrideCursor(); });
    TDBEditForm *editor = editorregistry_cpp::createEditor(cls, CallerList);
    // Callbacks, opening and the modal loop can free the form, so the later steps that delete or
    // return it go through this guard.
    QPointer<TDBEditForm> guard(editor);
    // A dialog: no calling list, or a chooser a lookup control opened.
    const bool dialogCase = !CallerList || CallerList->IsLookupChooser();
    try {
        const auto &canOpen = RecordEditorMainHooks().CanOpenRecord;
        // The hook is asked with 0 for opening at all, where a refusal is an error, and with 1 for
        // editing, where it just makes the record read-only. Without a hook the caller's ReadOnly
        // stands.
        if (canOpen && !canOpen(TableName, 0, Id, editor))
            throw EDBKernelError(LCText(QStringLiteral("db_edit"), 20));
        if (!ReadOnly && canOpen)
            ReadOnly = !canOpen(TableName, 1, Id, editor);
        if (OnCreated)
            OnCreated(editor);
        TDBCache *listCache = CallerList ? CallerList->Cache() : nullptr;
        if (!CallerList) {
            auto *nav = qobject_cast<TDBCache *>(NavigationSource);
            // With no calling list, the navigation source can take the list's place, but only as a
            // cache with cached updates that has the fields the editor shows.
            if (nav && nav->CachedUpdates && CanShareListCache(editor, nav))
                listCache = nav;
        }
        editor->SharesListCache = listCache && CanShareListCache(editor, listCache);
        editor->ReadOnlyRecord = ReadOnly;
        // Read before the sign is dropped below. Id 7 edits record 7, -7 views it, 0 inserts, and
        // with ReadOnly set each of them becomes dsBrowse.
        const TDataSetState mode = Id < 0 || ReadOnly ? dsBrowse : Id == 0 ? dsInsert : dsEdit;
        Id = qAbs(Id);
        CenterFormOnOwner(CallerList ? CallerList->ListWindow() : nullptr, editor);
        // The request: the provider's, else the shared list's, else the
        // table itself.
        TDBRequest *source = nullptr;
        if (EditRequestProvider()) {
            source = EditRequestProvider()(TableName);
            if (!KeepRequestProvider())
                EditRequestProvider() = nullptr;
        }
        if (!source && editor->SharesListCache && listCache)
            source = listCache->Request();
        TDBRequest *req = editor->EditRequest;
        // A request that already names tables, such as one filled in OnCreated, is kept and the
        // source found above goes unused.
        if (req->From().Count() == 0) {
            if (source) {
                req->Assign(*source);
                // The conditions of the copied request select the list's rows and could exclude
                // the record to be opened.
                req->Where().Clear();
            } else {
                TFromItem *from = req->From().Add();
                from->SetTableName(TableName);
                from->SetAlias(TableName);
                from->SetUpdates(true);
            }
        }
        if (!req->DBAccess() && listCache && listCache->Request())
            req->SetDBAccess(listCache->Request()->DBAccess());
        if (CallerList) {
            // The list's main menu, from the editor's menu button.
            QPointer<TToolButton> windows = CallerList->WindowsButton();
            // The button belongs to the list, which can go before the editor does, hence the
            // guarded pointer; the connection itself ends with the editor.
            QObject::connect(editor->tbWindows, &QAction::triggered, editor, [windows] {
                if (windows)
                    windows->trigger();
            });
            editor->tbWindows->setMenu(CallerList->WindowsButton()->menu());
        }
        // This also governs Ctrl+Tab, which calls the window switcher only while pLeft is visible.
        editor->pLeft->setVisible(CallerList && !HideListMenu && !CallerList->IsLookupChooser());
        editor->OpenRecord(mode, Id, CallerList, NavigationSource);
        editor->AfterOpenHook(0);
        editor->RunDeferredFormulas();
    } catch (...) {
        if (!dialogCase && guard) {
            if (CallerList) {
                QList<QPointer<QWidget>> &open = CallerList->OpenEditorList();
                // Taken out while the pointer is still set; after the delete the entry would be
                // null and no longer match this editor. Entries of editors already gone are
                // dropped too, and with none left the list window is enabled again.
                open.removeAll(QPointer<QWidget>(guard.data()));
                open.removeAll(QPointer<QWidget>());
                if (open.isEmpty())
                    CallerList->ListWindow()->setEnabled(true);
            }
            delete guard.data();
        } else if (guard) {
            delete guard.data();
        }
        throw;
    }
    if (!NoShow) {
        const bool showList = !HideListMenu;
        // The modal path remains for a form not yet visible when the list menu is hidden or a
        // dialog case inserts. OpenLookupRecord, for example, opens key 15 in view mode with the
        // menu allowed, so its form is shown modeless.
        if (editor->isVisible() || (showList && (!dialogCase || editor->Mode() != dsInsert))) {
            editor->show();
        } else {
            QWidget *w = editor;
            ShowModalGuarded(w);
            if (!w)
                return nullptr;
        }
    }
    return guard.data();
}

void OpenLookupRecord(TDBLookup *Lookup)
{
    const qint64 key = Lookup->GetKeyValue();
    // A key of zero means the lookup is empty, so there is no record to open.
    if (key == 0)
        return;
    const QString table = Lookup->SearchTable();
    const auto &canOpen = RecordEditorMainHooks().CanOpenRecord;
    // A refusal ends quietly here, while the same refusal inside OpenRecordEditor throws.
    if (canOpen && !canOpen(table, 0, int(key), Lookup))
        return;
    const bool canEdit = !canOpen || canOpen(table, 1, int(key), Lookup);
    TOrvClass cls = nullptr;
    if (const auto &ask = RecordEditorMainHooks().GetLookupEditorClass)
        cls = ask(table, key);
    if (cls)
        SetPendingEditorClass(cls);
    // Keeps the class chosen for this lookup from being left for a later open of some other table.
    const auto clear = OnScopeExit([cls] {
        if (cls)
            SetPendingEditorClass(nullptr);
    });
    // The negated key asks for view mode: key 15 goes in as -15 and opens record 15 in dsBrowse.
    // The lookup is passed as context for the class and there is no calling list.
    OpenRecordEditor(table, -int(key), !canEdit, nullptr, nullptr, false, Lookup, false);
}

void InstallEditorRegistry()
{
    // The lookups of the statistic report parameter forms.
    LookupEditorHooks().IsTableEditorRegistered = [](const QString &table) { return IsTableEditorRegistered(table); };
    LookupEditorHooks().OpenLookupRecord = [](TDBLookup *lookup) {
        if (lookup)
            OpenLookupRecord(lookup);
    };
    // Answers installed before (none by default) stay behind the registry.
    TDBDataEditorHooks &hooks = DBDataEditorHooks();
    // A copy, not a reference: the new functions replace the ones in hooks, and through a
    // reference they would end up calling themselves.
    const TDBDataEditorHooks before = hooks;
    hooks.IsEditorRegistered = [before](const QString &table) {
        if (IsTableEditorRegistered(table))
            return true;
        return before.IsEditorRegistered ? before.IsEditorRegistered(table) : false;
    };
    hooks.EditorClassFor = [before](const QString &table) -> TOrvClass {
        // The hook is asked without a context object. When it names no class, the earlier answer
        // decides, and null means no class was found.
        if (const auto &ask = RecordEditorMainHooks().GetEditorClassFor)
            if (TOrvClass cls = ask(table, nullptr))
                return cls;
        return before.EditorClassFor ? before.EditorClassFor(table) : nullptr;
    };
}
