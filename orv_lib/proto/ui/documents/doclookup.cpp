// The document list as the chooser of a lookup control: the lookups'
// document modules, the lookup registrations and Lookups.map, and the
// chooser mode of TDBDocForm.
#include "orv_lib/proto/ui/documents/docform.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/dbdata.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/documents/docreports.h"
#include "orv_lib/proto/ui/gridoperator/gridoperator.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <map>

namespace doclookup_cpp {

// The lookups' document modules by lookup key (keys ignore case).
struct ModuleMap {
    // Keys are stored in upper case, the form FindLookupDataModule searches for. A QPointer turns
    // null when its module is destroyed elsewhere, so a stale entry reads as "not loaded" and
    // PrepareLookupSource replaces it.
    std::map<QString, QPointer<TDBData>> modules;
    // Leaves the modules alone; FreeLookupDataModules is what deletes them.
    ~ModuleMap() = default;
};

ModuleMap &modules()
{
    static ModuleMap m;
    return m;
}

// A core whose parent is not a TDBLookup gives nullptr, so callers must cope with a lookup that
// has no control.
TDBLookup *controlOf(TDBLookupCore *core) { return core ? qobject_cast<TDBLookup *>(core->parent()) : nullptr; }

// True only when a folders-tree link names the table itself as its child. Both link lists are
// searched; no access or an unknown table counts as no link.
bool hasFoldersTreeLink(TDBAccess *access, const QString &table)
{
    TTableProps *t = access ? access->FindTableProps(table) : nullptr;
    if (!t)
        return false;
    for (const TLinksList *list : {&t->ParentLinks, &t->ChildLinks})
        for (TLinkInfo *l : list->Items())
            if (l->IsFoldersTree() && l->Child.compare(table, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString dbList(int n) { return LCText(QStringLiteral("db_list"), n); }

} // namespace doclookup_cpp

// ------------------------------------------------------------ registrations

void TDBLookupRegDataList::Add(const QString &TableName, TOrvClass FormClass, const QString &DocumentName)
{
    auto d = std::make_unique<TDBLookupRegData>();
    d->TableName = TableName;
    d->FormClass = FormClass;
    d->DocumentName = DocumentName;
    // Duplicates are not rejected: Find walks in insertion order, so the first registration of a
    // table wins. Holding the entries by pointer keeps results of Find valid while the list grows.
    items_.push_back(std::move(d));
}

const TDBLookupRegData *TDBLookupRegDataList::Find(const QString &TableName) const
{
    for (const auto &d : items_)
        if (d->TableName.compare(TableName, Qt::CaseInsensitive) == 0)
            return d.get();
    return nullptr;
}

TDBLookupRegDataList &GetLookupRegistrations()
{
    static TDBLookupRegDataList list;
    return list;
}

// Returned by reference so that the tree chooser's unit can assign its class here.
TOrvClass &FoldersTreeChooserClass()
{
    static TOrvClass cls = nullptr;
    return cls;
}

QString LookupDocumentFor(const QString &TableName)
{
    // A registration ends the search even if its DocumentName is empty; Lookups.map is read only
    // for unregistered tables.
    if (const TDBLookupRegData *reg = GetLookupRegistrations().Find(TableName))
        return reg->DocumentName;
    const QString map = KrnEnv().SharedTemplatesPath + QStringLiteral("Lookups.map");
    if (!QFileInfo::exists(map))
        return QString();
    TIniFileFake ini(map);
    return ini.ReadString(QStringLiteral("Lookups"), TableName, QString());
}

TDBData *FindLookupDataModule(const QString &Key)
{
    auto &m = doclookup_cpp::modules().modules;
    const auto it = m.find(Key.toUpper());
    // An entry whose module has been destroyed also gives nullptr.
    return it == m.end() ? nullptr : it->second.data();
}

void FreeLookupDataModules()
{
    auto &m = doclookup_cpp::modules().modules;
    // Entries of modules already destroyed are null, and deleting null does nothing.
    for (auto &[key, module] : m)
        delete module.data();
    m.clear();
}

// ------------------------------------------------------------ lookup data

bool PrepareLookupSource(TDBLookupCore *Lookup, const QString &DocFileName, QString &TableName, bool RaiseOnMissing)
{
    // Works out a key and a document, reuses or loads the module under that key, then points the
    // lookup at its data. An explicit document file goes first, then a predefined source, then the
    // document found for the table.
    TDBLookup *control = doclookup_cpp::controlOf(Lookup);
    TDBCache *predefined = control ? control->PredefinedSource.data() : nullptr;
    QString key, document;
    if (!DocFileName.isEmpty()) {
        // The file name is the key here, so lookups of different tables that name the same
        // document share one module. TableName may be empty in this case.
        key = document = DocFileName;
    } else if (TableName.isEmpty()) {
        if (RaiseOnMissing)
            RaiseDBKernelError(Lookup->Name() + QStringLiteral(": not assigned SearchTable"));
        return false;
    } else if (predefined) {
        // The key is built from the owner's class and the source's name, which is why both must
        // exist: a source Src on an owner of class TMain gives TMain_Src. The document stays
        // empty, so the file check below is skipped.
        QObject *owner = predefined->parent();
        if (!owner || predefined->objectName().isEmpty())
            throw Exception(QStringLiteral("Cann't load data for DBLookup: ") + Lookup->Name() +
                            QStringLiteral("  predifined SearchSource has no owner or name."));
        key = ClassNameOf(owner) + QLatin1Char('_') + predefined->objectName();
    } else {
        document = LookupDocumentFor(TableName);
        key = TableName;
    }
    // Keeps lookups with different subset parts on separate modules even when their document or
    // table is the same.
    key += Lookup->SubSetPart();

    TDBData *module = FindLookupDataModule(key);
    if (!module) {
        // Checked only for a module that is not loaded yet, and only when there is a document
        // name; an empty name goes on to LoadDocumentFor.
        if (!document.isEmpty() && !QFileInfo::exists(KrnEnv().SharedDocsPath + document)) {
            if (!RaiseOnMissing)
                return false;
            QString text;
            if (!TableName.isEmpty())
                text = QStringLiteral("Cannot load lookup data for table ") + TableName + QStringLiteral(".\r");
            text += Format(QStringLiteral("Document file %s not found."), KrnEnv().SharedDocsPath + document);
            RaiseDBKernelError(text);
        }
        // Created with the application object rather than the lookup, because other lookups with
        // the same key will share the module.
        module = CreateDataModule<TDBData>(QCoreApplication::instance());
        try {
            LoadDocumentFor(module, Lookup, document);
        } catch (...) {
            // The module is not in the map yet, so a failed load leaves no half-loaded entry and
            // the next call tries again.
            delete module;
            throw;
        }
        doclookup_cpp::modules().modules[key.toUpper()] = module;
    }
    // A module without a main cache stays registered, so later calls with this key find it and
    // return false too.
    TDBCache *main = module->GetMainCache();
    if (!main)
        return false;
    Lookup->DocumentMode = true;
    Lookup->DocumentModuleName = key;
    if (control)
        control->ChooserDataModule = module;
    // The predefined source stays the search source when there is one; the key field and table
    // name below still come from the module's main cache.
    Lookup->SetSearchSource(predefined ? predefined : main);
    try {
        // Only the first key field is used: "ID, CODE" gives "ID". An exception here is swallowed,
        // and the lookup still counts as prepared.
        const QString keys = main->GetKeyFields();
        Lookup->SetKeyField(keys.section(QLatin1Char(','), 0, 0).trimmed());
    } catch (const std::exception &) {
    }
    // TableName is also an output: the table actually behind the document replaces the caller's
    // name, unless none is known.
    const QString table = TDBCache::GetDataSetTableName(main);
    if (!table.isEmpty())
        TableName = table;
    return true;
}

// ------------------------------------------------------------ the chooser

bool ChooseByLookup(TDBLookup *Lookup, const QString &SearchText)
{
    TDBLookupCore *core = Lookup->Core();
    // Null when the lookup has no document module yet; the data are then loaded on this first
    // choice, and a missing document raises an error instead of returning false.
    auto *shared = dynamic_cast<TDBData *>(Lookup->ChooserDataModule.data());
    if (!shared) {
        // A local copy, because PrepareLookupSource may overwrite the name passed to it.
        QString table = Lookup->SearchTable();
        if (!PrepareLookupSource(core, Lookup->DocFileName(), table, true))
            return false;
        shared = dynamic_cast<TDBData *>(Lookup->ChooserDataModule.data());
        if (!shared)
            return false;
    }
    // A module in use (an open chooser) is not shared with a second one.
    std::unique_ptr<TDBData> duplicate;
    // The duplicate is declared outside the inner block, so it outlives both the list and the
    // restore step, which still use its cache and request.
    TDBData *module = shared;
    if (shared->InUse) {
        duplicate.reset(shared->Duplicate());
        module = duplicate.get();
    }
    TDBCache *cache = module->GetMainCache();
    TDBRequest *request = cache ? cache->Request() : nullptr;
    if (!request)
        return false;
    // From here the state about to be changed is saved. Nothing has been altered yet, so the early
    // returns above need no cleanup.
    TDBCache *ownSource = Lookup->SearchSource();
    const QString savedFilter = cache->Filter();
    const bool savedFiltered = cache->Filtered();
    TFromItem *updates = request->FindUpdatesFromItem();
    const QString savedSubSet = updates ? updates->DataSubSetCode : QString();
    // Saved rather than reset to null, so a chooser opened from within another hands the outer
    // lookup back.
    TDBLookup *const savedCurrent = TDBDocForm::CurrentLookup();
    TWhereItem *where = nullptr;
    bool result = false;
    {
        // Set up before the first change, so a normal end, an early return and an exception all
        // undo the filter, subset, condition and search source. The list is declared later in this
        // block and is therefore destroyed before this runs.
        const auto restore = OnScopeExit([&] {
            TDBDocForm::CurrentLookup() = savedCurrent;
            module->InUse = false;
            Lookup->SetSearchSource(ownSource);
            if (where) {
                // The condition is looked up again by pointer, so it is deleted only if the
                // request still holds it.
                const int i = request->Where().IndexOf(where);
                if (i >= 0)
                    request->Where().Delete(i);
            }
            if (updates)
                request->SetUpdateDataSubSet(savedSubSet);
            cache->SetFilter(savedFilter);
            cache->SetFiltered(savedFiltered);
        });
        // The chooser should show the rows the lookup's own source would show, so that source's
        // filter is carried over. If both are the same cache there is nothing to copy.
        if (ownSource && ownSource != cache) {
            cache->SetFilter(ownSource->Filter());
            cache->SetFiltered(ownSource->Filtered());
        }
        if (!Lookup->DataSubSetCode().isEmpty())
            request->SetUpdateDataSubSet(Lookup->DataSubSetCode());
        QString filter, condition;
        core->BuildDependentFilter(request, filter, condition);
        // The brackets keep an "or" inside its own part: "A=1 or B=2" with the extra "C=3" becomes
        // "(A=1 or B=2) and (C=3)". With a blank condition the extra part stands alone.
        if (!core->ExtraWhere.isEmpty())
            condition = condition.trimmed().isEmpty()
                            ? core->ExtraWhere
                            : QStringLiteral("(") + condition + QStringLiteral(") and (") + core->ExtraWhere +
                                  QStringLiteral(")");
        where = request->Where().Add();
        where->SetText(condition);
        where->SetEnabled(!condition.trimmed().isEmpty());
        // Has to follow the subset and condition set above, so that the module's own request is
        // assigned from a request that already has them.
        if (module->Request) {
            module->Request->Assign(*request);
            module->Request->SetDBAccess(request->DBAccess());
        }
        // During the choice the lookup's search source is the chooser's cache; ChooseRecord passes
        // that source to OnChooseRecord.
        Lookup->SetSearchSource(cache);
        module->InUse = true;
        // Rows loaded under an earlier condition must not be shown; ShowChooser opens the cache if
        // it is still closed.
        cache->Close();
        request->ShowArchive = core->HasOption(loShowArchiveRecs);

        // The caption: the table's label, or what the lookup says.
        const QString table = TDBCache::GetDataSetTableName(cache);
        // The table name is the fallback, the plural label is preferred to the plain one, and
        // OnGetCaption is called last with that default filled in.
        QString caption = table;
        if (TDBAccess *access = request->DBAccess())
            if (TTableProps *t = access->FindTableProps(table))
                caption = t->GetMultiLabel().isEmpty() ? t->GetLabel() : t->GetMultiLabel();
        if (Lookup->OnGetCaption)
            Lookup->OnGetCaption(Lookup, caption);

        // The chooser's class.
        TOrvClass cls = Lookup->ChooserFormClass;
        // The lookup's own class comes first, then the registration's, which may be null and falls
        // through. After that a table with a folders-tree link gets the tree chooser if one is
        // registered, and the rest get TDBDocForm.
        if (!cls)
            if (const TDBLookupRegData *reg = GetLookupRegistrations().Find(Lookup->SearchTable()))
                cls = reg->FormClass;
        TDBAccess *access = request->DBAccess();
        // Needed even when a class is already set, since the check below refuses a tree chooser
        // for a table without such a link.
        const bool treeLink = doclookup_cpp::hasFoldersTreeLink(access, table);
        if (!cls)
            cls = treeLink && FoldersTreeChooserClass() ? FoldersTreeChooserClass() : TDBDocForm::ClassInfo();
        if (FoldersTreeChooserClass() && cls->InheritsFrom(FoldersTreeChooserClass()) && !treeLink)
            throw EAbort(Format(QStringLiteral("The hierarchical lookup form (%s) is registered for search, but in "
                                               "the table %s is not found any suitable reference (IsFoldersTree=1)."),
                                cls->Name(), table));

        // Must precede the creation, because the new list takes its lookup from here and
        // ShowChooser returns false without one.
        TDBDocForm::CurrentLookup() = Lookup;
        const QString title = doclookup_cpp::dbList(10) + QStringLiteral(" - ") + caption;
        TDBDocForm *list = nullptr;
        if (DocFormHostHooks().OpenChooserList) {
            list = DocFormHostHooks().OpenChooserList(module, cls, title, 0x0101);
        } else {
            // The callback hands the list the prepared module, so it shows the cache that was
            // filtered above.
            list = qobject_cast<TDBDocForm *>(TDBListForm::CreateListOfClass(
                cls, nullptr, [module](TDBListForm *) { return module; }, false, false, false, title, QString()));
        }
        // Also reached when the created window is not a TDBDocForm, as the cast then gives null.
        if (!list)
            return false;
        std::unique_ptr<TDBDocForm> owned(list);
        list->MultiSelect = Lookup->Style() == lsMultiSelect;
        if (TDBCache *c = list->Cache())
            if (c->Request())
                c->Request()->ShowArchive = core->HasOption(loShowArchiveRecs);
        // The list is destroyed at the end of this block; the outcome survives in result and in
        // the lookup's SelectedKeys.
        result = list->ShowChooser(SearchText);
    }
    return result;
}

bool TDBDocForm::ShowChooser(const QString &SearchText)
{
    TDBLookup *lookup = lookup_;
    TDBCache *c = Cache();
    if (!lookup || !c)
        return false;
    lookup->ChooserForm = this;
    // A search left active would hide rows and could keep the wanted key from being found.
    if (go->IsSearchActive())
        go->ClearSearch(false);
    if (!c->Active())
        c->Open();
    // The preset search field gets its text; else the lookup's key is found.
    const TLookupChooserContext preset = lookup->ChooserContext;
    bool placed = false;
    if (!preset.Field.isEmpty()) {
        // There is no break, so if several search items carry the preset field, each line edit
        // gets the text. The preset value goes before SearchText; an item without a line edit does
        // not count as placed.
        for (int i = 0; i < go->GetSearchFieldCount(); ++i) {
            const TSearchItem item = go->GetSearchItem(i);
            if (item.FieldName.compare(preset.Field, Qt::CaseInsensitive) != 0)
                continue;
            if (auto *e = qobject_cast<QLineEdit *>(item.Edit)) {
                e->setText(preset.Value.isEmpty() ? SearchText : preset.Value);
                placed = true;
            }
        }
    }
    if (!placed) {
        const qint64 key = lookup->GetKeyValue();
        const QString keyField = lookup->Core()->KeyField();
        // Keys of 0 or less mean there is nothing to find. If the key is not among the rows, the
        // record is refreshed and searched once more; a second miss is accepted silently.
        if (key > 0 && !keyField.isEmpty() && c->FindField(keyField) && !c->Locate(keyField, key, 0)) {
            if (c->Request())
                c->RefreshRecord(int(key));
            c->Locate(keyField, key, 0);
        }
    }
    if (lookup->ChooserPanel) {
        // The panel is only borrowed. Its old parent is remembered for restoreCustomPanel, because
        // as a child of pCustom it would be destroyed with the list.
        customPanel_ = lookup->ChooserPanel;
        customParent_ = customPanel_->parentWidget();
        // Read before the move, since the new layout may resize the panel.
        const int height = customPanel_->height();
        customPanel_->setParent(pCustom);
        pCustom->layout()->addWidget(customPanel_);
        if (auto *frame = qobject_cast<QFrame *>(customPanel_.data()))
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        customPanel_->setFixedHeight(height);
        customPanel_->show();
        pCustom->show();
    }
    // ChooseRecord sets the result 1; Escape and the cancel button just close, which counts as not
    // chosen.
    return ShowListModal() == 1;
}

void TDBDocForm::restoreCustomPanel()
{
    // Empty when no panel was borrowed, when it was already given back or when it has been
    // destroyed, so repeated calls do nothing.
    if (!customPanel_)
        return;
    customPanel_->hide();
    customPanel_->setParent(customParent_);
    customPanel_ = nullptr;
}

void TDBDocForm::SetupChooser()
{
    // Runs once. The flag is set only after these checks, so a call made before the grid has
    // columns can be repeated later.
    if (chooserSetUp_ || !lookup_ || !Grid->Columns() || Grid->Columns()->Count() == 0)
        return;
    chooserSetUp_ = true;
    btnCancel_ = new TToolButton(ToolBarView);
    btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
    btnCancel_->setText(QStringLiteral("BtnCancel"));
    btnCancel_->setToolTip(LCText(QStringLiteral("db_edit"), 6));
    static_cast<TToolButton *>(btnCancel_)->ImageIndex = 27;
    btnCancel_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(btnCancel_, &QAction::triggered, this, [this] { close(); });
    btnOk_ = new TToolButton(ToolBarView);
    btnOk_->setObjectName(QStringLiteral("BtnOk"));
    btnOk_->setText(QStringLiteral("BtnOk"));
    btnOk_->setToolTip(LCText(QStringLiteral("db_edit"), 11));
    static_cast<TToolButton *>(btnOk_)->ImageIndex = 11;
    btnOk_->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // OK takes the same path as a double click in the grid.
    connect(btnOk_, &QAction::triggered, this, [this] { GridDoubleClicked(Grid); });
    // On an empty toolbar value(0) is null, and insertAction then appends the button.
    ToolBarView->insertAction(ToolBarView->actions().value(0), btnOk_);
    ToolBarView->addAction(btnCancel_);
    // The close button chooses too.
    disconnect(tbClose, &QAction::triggered, nullptr, nullptr);
    // The old handlers had to be disconnected first, or they would run beside this one.
    connect(tbClose, &QAction::triggered, this, [this] { GridDoubleClicked(Grid); });
    tbClose->setToolTip(btnOk_->toolTip());
    ToolBarMenu->setVisible(false);
    // Every style except lsSingleSelect counts as multiple here, lsParamList included.
    const bool multiple = lookup_->Style() != lsSingleSelect;
    MultiSelect = multiple;
    if (multiple)
        EnsureMarkerColumn();
    // Comes after MultiSelect and the marker column are set, because it marks keys only in
    // multiple choice.
    locateChosenKeys();
    UpdateGridMenu();
    cbSearchFields->clear();
    for (const QString &f : go->SearchFields())
        cbSearchFields->addItem(go->SearchFieldCaption(f));
    cbSearchFields->setVisible(cbSearchFields->count() > 0);
    lSearch->setVisible(cbSearchFields->count() > 0);
    const bool templates = params_ && params_->TemplateCount() > 0;
    cbTempl->setVisible(templates);
    lTempl->setVisible(templates);
    LookupToolPanel->setVisible(templates || cbSearchFields->count() > 0);
}

void TDBDocForm::UpdateGridMenu()
{
    // The base goes first so that its own settings cannot show the two items again afterwards.
    TDBListForm::UpdateGridMenu();
    if (lookup_ && lookup_->Style() == lsSingleSelect) {
        mgSelAll->setVisible(false);
        mgUnselAll->setVisible(false);
    }
}

void TDBDocForm::locateChosenKeys()
{
    TDBCache *c = Cache();
    const QString keyField = lookup_ ? lookup_->Core()->KeyField() : QString();
    if (!c || !c->Active() || keyField.isEmpty() || !c->FindField(keyField))
        return;
    const QStringList keys = lookup_->SelectedKeys();
    if (MultiSelect) {
        // A key is marked even if its row is not in the cache; the hook runs only when the row was
        // found, with the cache standing on it.
        for (const QString &k : keys) {
            Grid->SetKeyMarked(k, true);
            if (c->Locate(keyField, k, 0))
                AfterMarkKeyHook();
        }
    }
    // Locate moved the cursor for each key found, so the list is put back on its first row.
    c->First();
}

void TDBDocForm::ShowChooserButtons()
{
    // The loop only hides: a button in this list that is already invisible stays so.
    const QList<QAction *> keep = {btnOk_, tbNew, tbDelete, tbView, tbFilter, tbRefresh, btnCancel_};
    for (QAction *a : ToolBarView->actions())
        if (!a->isSeparator() && !keep.contains(a))
            a->setVisible(false);
    for (QAction *a : {static_cast<QAction *>(ToolButton1), static_cast<QAction *>(tbPrint),
                       static_cast<QAction *>(tbClose)})
        a->setVisible(false);
    UpdateControls();
}

bool TDBDocForm::LookupKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    // A key forwarded to the grid may come back through the key preview; returning false then lets
    // the grid handle it and prevents endless recursion.
    if (!lookup_ || forwardingKey_)
        return false;
    const auto forward = [this](int key, Qt::KeyboardModifiers mods) {
        forwardingKey_ = true;
        const auto done = OnScopeExit([this] { forwardingKey_ = false; });
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(Grid, &e);
    };
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Set before ChooseRecord so that the lookup's handlers can already read it. Enter with
        // Shift, Ctrl or Alt chooses as well, but leaves the flag false.
        lookup_->ChosenByEnter = !(Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        ChooseRecord(Grid);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A focused grid handles these keys itself. Otherwise they are forwarded, so the user can
        // move through the rows while typing in a search field.
        if (Grid->hasFocus())
            return false;
        forward(Key, Shift);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Without Ctrl, Home and End are left to the focused control, where they move the text
        // cursor.
        if (!(Shift & Qt::ControlModifier) || Grid->hasFocus() || !Cache())
            return false;
        if (Key == Qt::Key_Home)
            Cache()->First();
        else
            Cache()->Last();
        return true;
    case Qt::Key_Insert: {
        // Outside multiple choice plain Insert is consumed without effect, while Ctrl+Insert
        // returns false and stays available to others.
        if (lookup_->Style() != lsMultiSelect || (Shift & Qt::ControlModifier))
            return Key == Qt::Key_Insert && !(Shift & Qt::ControlModifier);
        TDBCache *c = Cache();
        const QString keyField = lookup_->Core()->KeyField();
        if (!c || !c->Active() || c->IsEmpty() || keyField.isEmpty() || !c->FindField(keyField))
            return true;
        Grid->ToggleMark(c->FieldByName(keyField)->AsString());
        if (go->GetSearchFieldCount() > 0)
            if (auto *e = qobject_cast<QLineEdit *>(go->GetSearchItem(0).Edit)) {
                // Focus goes back with the text selected, so the next typing replaces the old
                // search text.
                e->setFocus();
                e->selectAll();
            }
        // Moving on lets repeated Insert presses mark consecutive rows.
        c->Next();
        return true;
    }
    default:
        return false;
    }
}

void TDBDocForm::CollectChosenKeys()
{
    ChosenKeys = Grid->MarkedKeys();
    // The keys are sorted as text, so the marking order is lost and "10" comes before "9".
    ChosenKeys.sort();
}

void TDBDocForm::ChooseRecord(QObject *Sender)
{
    TDBLookup *lookup = lookup_;
    TDBCache *c = Cache();
    if (!lookup || !c)
        return;
    if (go->Busy)
        return;
    // In this style a choice from the grid passes the cache to the handler and closes; neither
    // SelectedKeys nor ModalResult is set.
    if (lookup->Style() == lsParamList && Sender == Grid) {
        if (lookup->OnChooseRecord)
            lookup->OnChooseRecord(c);
        close();
        return;
    }
    const QString keyField = lookup->Core()->KeyField();
    CollectChosenKeys();
    // Read before the filter is removed below, which could move the cursor. It is empty when there
    // is no row or no key field.
    const QString current =
        c->Active() && !c->IsEmpty() && !keyField.isEmpty() && c->FindField(keyField)
            ? c->FieldByName(keyField)->AsString()
            : QString();
    // One marked row that is not the current one: the current row counts.
    if (ChosenKeys.size() == 1 && ChosenKeys.first() != current)
        ChosenKeys.clear();
    // With only key 7 marked and the cursor on 9, the mark was dropped and 9 is chosen; with 7 and
    // 8 marked, both stay and 9 is ignored. On an empty list OnEmptyChoice is called and the
    // window stays open.
    if (ChosenKeys.isEmpty()) {
        if (!c->Active() || c->IsEmpty()) {
            if (lookup->OnEmptyChoice)
                lookup->OnEmptyChoice(lookup);
            return;
        }
        if (!current.isEmpty())
            ChosenKeys << current;
    }
    // Lifted before the handler runs, so chosen rows are not hidden from it. ChooseByLookup puts
    // its saved filter back afterwards.
    if (c->Filtered() || !c->Filter().isEmpty()) {
        c->SetFiltered(false);
        c->SetFilter(QString());
    }
    // Stored before OnChooseRecord is called, so the handler already sees the new selection.
    lookup->SelectedKeys() = ChosenKeys;
    if (lookup->OnChooseRecord)
        lookup->OnChooseRecord(lookup->SearchSource());
    // Without a usable key the window still closes, but ShowChooser does not report a choice.
    if (!ChosenKeys.isEmpty())
        ModalResult = 1;
    close();
}

void TDBDocForm::HandleUserMessage(int Message)
{
    TDBListForm::HandleUserMessage(Message);
    // The prefilled text waits for this message because the code below tests whether the search
    // panel and its edits are visible.
    if (Message != UserMessageAfterShow || !lookup_)
        return;
    const QString typed = lookup_->ChooserPreFilter;
    TDBCache *c = Cache();
    // Only the first search code is used: "CODE,NAME" gives "CODE".
    const QString field = lookup_->SearchCodes().section(QLatin1Char(','), 0, 0).trimmed();
    if (!typed.trimmed().isEmpty() && c && !field.isEmpty() && c->FindField(field) && pSearch->isVisible()) {
        for (int i = 0; i < go->GetSearchFieldCount(); ++i) {
            const TSearchItem item = go->GetSearchItem(i);
            if (item.FieldName.compare(field, Qt::CaseInsensitive) != 0)
                continue;
            TField *f = c->FindField(field);
            if (f && (f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftMemo))
                if (auto *combo = qobject_cast<QComboBox *>(item.Combo))
                    combo->setCurrentIndex(0);
            if (auto *e = qobject_cast<QLineEdit *>(item.Edit)) {
                // Slots connected to the edit may throw while the text is set; swallowing that
                // still lets the window come to the front.
                try {
                    e->setText(typed);
                } catch (const std::exception &) {
                }
                if (e->isEnabled() && e->isVisible()) {
                    e->setFocus();
                    // The cursor goes to the end so that the user's further typing continues the
                    // text.
                    e->setCursorPosition(int(e->text().size()));
                }
            }
        }
    }
    // Done for every chooser, whether or not there was text to prefill.
    raise();
    activateWindow();
}
