/*
 * Moves column layouts, grid parameters, window placement and lookup display settings between live
 * widgets and settings files. The grid routines describe the wanted set to a TGridPropReader (key,
 * name, cache, shared or own), ask it for the file, and then read or write the columns. The window
 * routines work directly on an INI file and section chosen from the form, so each save and restore
 * pair must use the same section and key names. Lookups reach their routines through the hooks
 * that InstallGridPropsHooks sets, so it has to run before those hooks are needed.
 */
#include "orv_lib/proto/ui/grid/gridstate.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/app/windowhelpers.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/ui/krncontrols.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/proto/grid/basegridoperator.h"
#include "orv_lib/proto/lookup/lookupconfig.h"
#include "orv_lib/proto/lookup/lookupdata.h"
#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/proto/ui/grid/dbgrid.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"
#include "orv_lib/proto/ui/lookup/lookupbutton.h"
#include "orv_lib/proto/ui/grid/configassistant.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace gridstate_cpp {

// The folder of a settings file made once per process.
void forceFolderOf(const QString &fileName)
{
    ForceDirectoriesCached(QFileInfo(orvwin::LocalPath(fileName)).absolutePath());
}

// Picks the screen that shares the largest area with r. A window 1000 wide and 600 high at left
// 1500, on two 1920-wide screens side by side, covers 420 x 600 = 252000 of the first and 580 x
// 600 = 348000 of the second, so the second wins. With no overlap the first screen is returned;
// nullptr comes back only when there are no screens.
QScreen *screenFor(const QRect &r)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *best = screens.isEmpty() ? nullptr : screens.first();
    qint64 bestArea = 0;
    for (QScreen *s : screens) {
        const QRect i = s->geometry().intersected(r);
        // An empty intersection counts as 0. The product is made in 64 bits so that large
        // rectangles cannot overflow an int.
        const qint64 area = i.isValid() ? qint64(i.width()) * i.height() : 0;
        // The comparison is strict, so on equal areas the screen listed earlier stays chosen.
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

// The hint switch of forms: a tooltip is shown unless the nearest widget
// (the one under the mouse or one of its parents) that carries the switch
// has it off.
const char *const ShowHintProperty = "ShowHint";

// Sits on the application object and sees events before their targets do. Returning true swallows
// a tooltip event; false lets it go on as usual.
class THintSwitchFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *target, QEvent *event) override
    {
        // This runs for every event delivered through the application, so the cheap type test
        // comes first. The widget test is what makes the static cast below valid.
        if (event->type() != QEvent::ToolTip || !target->isWidgetType())
            return false;
        // The walk starts at the target and the first widget carrying the property decides, so a
        // panel set on inside a form set off still shows its tooltips. It also passes from a
        // dialog to its parent widget, so a dialog without its own switch takes over that of its
        // parent.
        for (const QWidget *w = static_cast<const QWidget *>(target); w; w = w->parentWidget()) {
            // A property that was never set gives an invalid variant, which is different from one
            // set to false; only a set one ends the search.
            const QVariant on = w->property(ShowHintProperty);
            if (on.isValid())
                return !on.toBool();
        }
        return false;
    }
};

// Installed with the first form whose hints are switched off.
void ensureHintSwitchFilter()
{
    // The application owns the filter. The QPointer becomes null when the application deletes it,
    // so a later application object gets a new filter instead of a dangling pointer being kept.
    static QPointer<THintSwitchFilter> filter;
    QCoreApplication *app = QCoreApplication::instance();
    if (filter || !app)
        return;
    filter = new THintSwitchFilter(app);
    app->installEventFilter(filter);
}

// Equal minimum and maximum sizes mean a fixed-size window, as does the fixed-size dialog flag; a
// stored size must not be applied to either.
bool sizeable(const QWidget *w)
{
    return w->minimumSize() != w->maximumSize() && !(w->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

bool dockPlaced(const QWidget *w)
{
    const auto *f = dynamic_cast<const TOrvLightForm *>(w);
    return f && f->DockPlaced();
}

// The settings name a lookup's own configuration gives a base name (its
// data subset when that splits search sources).
QString withSubSet(const TDBLookupCore *lookup, const QString &base)
{
    QString name = base;
    // With no filter function installed, any non-empty subset code counts: base "Doc" and code "A"
    // give "Doc_A". An installed function can refuse, and the base name is then used alone. The
    // cast is there because the function takes a non-const lookup.
    if (!lookup->DataSubSetCode().isEmpty() &&
        (!LookupDataSubSetFilter() || LookupDataSubSetFilter()(const_cast<TDBLookupCore *>(lookup))))
        name += QLatin1Char('_') + lookup->DataSubSetCode();
    return name;
}

QWidget *lookupForm(TDBLookup *lookup)
{
    // A widget without a parent window is its own window(). That case gives nullptr, so the link
    // routines skip a lookup that sits on no form.
    QWidget *w = lookup->window();
    return w == lookup ? nullptr : w;
}

} // namespace gridstate_cpp

// The returned reference is the flag itself. Whoever sets it must set it back, or later automatic
// saves will also ignore the form flags.
bool &GridConfigDialogSaving()
{
    static bool saving = false;
    return saving;
}

// ------------------------------------------------------------------ grids

QWidget *GridOwnerForm(const QWidget *grid)
{
    // The search follows the parents, so a framework form embedded in another window is found
    // before that outer window.
    if (auto *f = GridOwnerAs<TorvCustomForm>(grid))
        return f;
    return grid ? grid->window() : nullptr;
}

QString GetGridSettingsName(const TCustomPowerDBGrid *grid)
{
    const QWidget *owner = GridOwnerForm(grid);
    // A grid that is its own window has no form to name it. It gets an empty name rather than its
    // class name.
    if (!owner || owner == grid)
        return QString();
    return FormSettingsSection(owner);
}

// Parameters are written only when one differs from the stored value, while the columns file is
// written whenever saving columns is allowed. Without a cache, or without a table name for it,
// there is no key and nothing is written.
void SaveGridPropsTo(TCustomPowerDBGrid *grid, TDBCache *cache, const QString &name, bool bumpFieldsVersion,
                     bool global)
{
    if (!cache)
        cache = dynamic_cast<TDBCache *>(grid->DataSet());
    if (!cache)
        return;
    const QString key = TDBCache::GetDataSetTableName(cache);
    if (key.isEmpty())
        return;
    TGridPropReader r;
    r.Key = key;
    r.Name = name.isEmpty() ? GetGridSettingsName(grid) : name;
    r.SetCache(cache);
    r.Grid = grid;
    r.Global = global;
    const QString p = r.GetColumnsFileForWrite(true);
    // The stored parameters and flags are loaded before the comparisons below, which need them to
    // tell what has changed.
    r.LoadParams();
    r.LoadFormFlags();
    // Columns need both Autosave and SaveGrid, unless the configuration dialog is saving. The line
    // counts further down need only Autosave or the dialog.
    const bool saveColumns = (r.Autosave && r.SaveGrid) || GridConfigDialogSaving();
    bool changed = false;
    auto *list = GridOwnerAs<IGridPropsListForm>(grid);
    // A height of 5 or less is not stored, so the last larger one survives: with 80 stored, a
    // viewer at 5 changes nothing and one at 120 replaces it. This does not depend on Autosave.
    if (list && list->MemoViewerHeight() > 5 && list->MemoViewerHeight() != r.MemoHeight) {
        r.MemoHeight = list->MemoViewerHeight();
        changed = true;
    }
    if ((r.Autosave || GridConfigDialogSaving()) &&
        (grid->LinesInRow() != r.LinesInRow || grid->LinesInHeader() != r.LinesInHeader)) {
        r.LinesInRow = grid->LinesInRow();
        r.LinesInHeader = grid->LinesInHeader();
        changed = true;
    }
    // Size 0 means the form has no such panel, so it must not overwrite the stored width.
    if (r.ExtFldsP > 0 && list && list->ExtFieldsPanelSize() > 0 && list->ExtFieldsPanelSize() != r.ExtFldsW) {
        r.ExtFldsW = list->ExtFieldsPanelSize();
        changed = true;
    }
    if (changed)
        r.SaveParams();
    if (bumpFieldsVersion)
        r.BumpVersions(GridPropGroup(gpgFields));
    if (saveColumns)
        WriteColumnsFile(grid->Columns(), p);
}

void SaveGridProps(TCustomPowerDBGrid *grid) { SaveGridPropsTo(grid, nullptr, QString(), false, false); }

// Reads the columns into the grid. With useVersions and without global, the reader decides whether
// the own or the shared columns apply, and shared ones are then kept as the own set.
void LoadGridPropsFrom(TCustomPowerDBGrid *grid, const QString &key, const QString &name, bool useVersions,
                       bool global)
{
    TDBCache *cache = dynamic_cast<TDBCache *>(grid->DataSet());
    TGridPropReader r;
    r.Key = key.isEmpty() ? TDBCache::GetDataSetTableName(cache) : key;
    r.Name = name.isEmpty() ? GetGridSettingsName(grid) : name;
    r.SetCache(cache);
    r.Grid = grid;
    r.Global = global;
    // The callback holds r by reference, so it may be called only while this function runs. It is
    // set before ReadAll so that it is in place for every read, and it saves the grid's present
    // columns as the own set.
    r.OnSaveOwnColumns = [grid, cache, &r](TGridPropReader *) { SaveGridPropsTo(grid, cache, r.Name, false, false); };
    if (useVersions && !global) {
        r.ReadAll();
        // Pointing the reader at the side that won makes the file asked for next the matching one.
        r.Global = r.FieldsFromGlobal();
    }
    const QString f = r.GetColumnsFileForRead();
    // Without a file the grid keeps the columns it has.
    if (f.isEmpty() || !QFile::exists(orvwin::LocalPath(f)))
        return;
    try {
        ReadColumnsFile(grid->Columns(), grid->DataSet(), f);
    } catch (const Exception &e) {
        LogGridSettingsProblem(QStringLiteral("Grid columns: %1 was not fully read: %2").arg(f, e.Message()));
    }
    if (useVersions && !global && r.FieldsFromGlobal()) {
        // Global must be off before the write path is asked for, or the user's copy would be aimed
        // at the shared file. The groups are adopted only after the columns have been written.
        r.Global = false;
        WriteColumnsFile(grid->Columns(), r.GetColumnsFileForWrite(true));
        r.AdoptGlobalGroups();
    }
}

void LoadGridProps(TCustomPowerDBGrid *grid) { LoadGridPropsFrom(grid, QString(), QString(), false, false); }

// Differs from LoadGridPropsFrom in that it also applies the stored font, reloads the columns
// through ReloadGridColumns so that the form is told, and has no step that keeps shared columns as
// the own set.
void ApplyGridColumnsFrom(TCustomPowerDBGrid *grid, TDBCache *cache, const QString &name, bool useVersions,
                          bool global)
{
    if (!cache)
        cache = dynamic_cast<TDBCache *>(grid->DataSet());
    TGridPropReader r;
    r.Key = TDBCache::GetDataSetTableName(cache);
    r.Name = name.isEmpty() ? GetGridSettingsName(grid) : name;
    r.SetCache(cache);
    r.Global = global;
    if (useVersions && !global) {
        r.ReadAll();
        r.Global = r.FieldsFromGlobal();
    }
    const QString f = r.GetColumnsFileForRead();
    r.LoadParams();
    QFont font = grid->font();
    int color = 0;
    // The description is applied over the grid's current font. A grid with KeepOwnFont, or a
    // description that cannot be read, leaves the font alone.
    if (!grid->KeepOwnFont && StringToFont(r.FontDescr, font, color))
        grid->setFont(font);
    ReloadGridColumns(grid, cache ? static_cast<TDataSet *>(cache) : grid->DataSet(), f);
}

void ApplyGridColumns(TCustomPowerDBGrid *grid) { ApplyGridColumnsFrom(grid, nullptr, QString(), false, false); }

void ReloadGridColumns(TCustomPowerDBGrid *grid, TDataSet *dataSet, const QString &fileName)
{
    // The callback lets the form catch up with the new columns: the list form remakes its marker
    // column and the editor form gets its hook. Each is looked up separately among the grid's
    // parents, so a grid with neither just has its columns reloaded.
    ReloadGridColumnsCore(grid->Columns(), dataSet, fileName, [grid] {
        if (auto *list = GridOwnerAs<IGridPropsListForm>(grid))
            list->SetupMarkerColumn();
        if (auto *edit = GridOwnerAs<IGridPropsEditForm>(grid))
            edit->BeforeCloseHook(grid);
    });
}

void EnsureGridMarkerColumn(TCustomPowerDBGrid *grid, const QString &keyField)
{
    grid->EnsureMarkerColumn(keyField);
}

// ----------------------------------------------------------- window states

QString FormSettingsSection(const QWidget *form)
{
    // The order matters, as a framework form may name its own section. A plain QDialog ends up
    // with "QDialog", and a null form with an empty name, which makes the save and restore
    // routines return early.
    if (const auto *f = dynamic_cast<const TorvCustomForm *>(form))
        return f->GetSettingsSection();
    if (const auto *c = dynamic_cast<const TComponent *>(form))
        return c->ClassName();
    return form ? QString::fromLatin1(form->metaObject()->className()) : QString();
}

void SaveFormStateToSection(QWidget *form, const QString &sectionIn)
{
    const QString section = sectionIn.isEmpty() ? FormSettingsSection(form) : sectionIn;
    if (section.isEmpty())
        return;
    const QString file = GetFormIniFileName(form);
    gridstate_cpp::forceFolderOf(file);
    TIniFileFake ini(file);
    // State and Window are switches read from the file, on when missing. State off keeps Maximized
    // from being written, and Window off keeps the bounds and Header from being written.
    const bool keep = ini.ReadBool(section, QStringLiteral("State"), true);
    if (!form->isMaximized()) {
        if (keep)
            ini.WriteInteger(section, QStringLiteral("Maximized"), 0);
        if (ini.ReadBool(section, QStringLiteral("Window"), true)) {
            const QRect g = form->geometry();
            ini.WriteInteger(section, QStringLiteral("Width"), g.width());
            ini.WriteInteger(section, QStringLiteral("Height"), g.height());
            ini.WriteInteger(section, QStringLiteral("Left"), g.left());
            ini.WriteInteger(section, QStringLiteral("Top"), g.top());
            if (auto *edit = dynamic_cast<IGridPropsEditForm *>(form))
                ini.WriteBool(section, QStringLiteral("Header"), edit->TitleChecked());
        }
    } else if (keep) {
        // A maximized window writes no bounds, so the last normal ones stay in the file for the
        // next restore.
        ini.WriteInteger(section, QStringLiteral("Maximized"), 1);
    }
    if (auto *stat = dynamic_cast<IGridPropsStatList *>(form)) {
        ini.WriteInteger(section, QStringLiteral("GroupsWidth"), stat->GroupsWidth());
        // Each column has a key by its index, so three columns use FLColumnWidth0 to
        // FLColumnWidth2. These widths are saved whether or not the window is maximized.
        for (int i = 0; i < stat->ReportColumnCount(); ++i)
            ini.WriteInteger(section, QStringLiteral("FLColumnWidth%1").arg(i), stat->ReportColumnWidth(i));
    }
    if (auto *custom = dynamic_cast<TorvCustomForm *>(form))
        custom->WriteIniSettings(&ini, section);
}

void RestoreFormStateFromSection(QWidget *form, const QString &sectionIn)
{
    const QString section = sectionIn.isEmpty() ? FormSettingsSection(form) : sectionIn;
    if (section.isEmpty())
        return;
    QString file = GetFormIniFileName(form);
    if (!IniFileExists(file))
        file = KrnEnv().SharedFormsPath + QStringLiteral("forms.ini");
    TIniFileFake ini(file);
    SetFormShowHint(form, ini.ReadBool(section, QStringLiteral("Hint"), true));
    // Only a window without a parent widget is placed. The hint switch above and the header and
    // column widths below apply to the others too.
    if (!form->parentWidget()) {
        const QRect g = form->geometry();
        const int maximized = ini.ReadInteger(section, QStringLiteral("Maximized"), 0);
        // The current bounds serve as defaults, so a missing key leaves that value as it is.
        QRect r(ini.ReadInteger(section, QStringLiteral("Left"), g.left()),
                ini.ReadInteger(section, QStringLiteral("Top"), g.top()),
                ini.ReadInteger(section, QStringLiteral("Width"), g.width()),
                ini.ReadInteger(section, QStringLiteral("Height"), g.height()));
        // The screen is chosen from the stored rectangle. If it lay on a monitor that is now gone,
        // it overlaps nothing and the first screen is used.
        if (QScreen *screen = gridstate_cpp::screenFor(r)) {
            if (gridstate_cpp::sizeable(form)) {
                // The size is settled before the position, because moving the rectangle inside the
                // work area depends on how large it is.
                FitRectSize(screen->geometry(), r);
                form->resize(r.size());
            }
            if (!gridstate_cpp::dockPlaced(form)) {
                MoveRectInside(screen->availableGeometry(), r);
                form->move(r.topLeft());
            }
        }
        // Maximizing comes after the move and resize, so that the stored bounds are the ones the
        // window returns to.
        if (maximized == 1) {
            if (auto *custom = dynamic_cast<TorvCustomForm *>(form))
                custom->MaximizeWindow();
            else
                form->setWindowState(form->windowState() | Qt::WindowMaximized);
        } else {
            form->setWindowState(form->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        }
    }
    if (auto *edit = dynamic_cast<IGridPropsEditForm *>(form))
        edit->SetTitleChecked(ini.ReadBool(section, QStringLiteral("Header"), true));
    if (auto *stat = dynamic_cast<IGridPropsStatList *>(form)) {
        stat->SetGroupsWidth(ini.ReadInteger(section, QStringLiteral("GroupsWidth"), stat->GroupsWidth()));
        for (int i = 0; i < stat->ReportColumnCount(); ++i)
            stat->SetReportColumnWidth(
                i, ini.ReadInteger(section, QStringLiteral("FLColumnWidth%1").arg(i), stat->ReportColumnWidth(i)));
    }
    if (auto *custom = dynamic_cast<TorvCustomForm *>(form))
        custom->ReadIniSettings(&ini, section);
}

void SaveSubFormState(QWidget *form, QWidget *subForm, const QString &sectionIn)
{
    // The section is named after the main form while the file below is that of the sub-form.
    // RestoreSubFormState pairs them the same way, and the F prefix keeps these keys apart from a
    // form's own.
    const QString section = sectionIn.isEmpty() ? FormSettingsSection(form) : sectionIn;
    if (section.isEmpty())
        return;
    const QString file = GetFormIniFileName(subForm);
    gridstate_cpp::forceFolderOf(file);
    TIniFileFake ini(file);
    const bool keep = ini.ReadBool(section, QStringLiteral("FState"), true);
    if (!subForm->isMaximized()) {
        if (keep)
            ini.WriteInteger(section, QStringLiteral("FMaximized"), 0);
        if (ini.ReadBool(section, QStringLiteral("FWindow"), true)) {
            const QRect g = subForm->geometry();
            ini.WriteInteger(section, QStringLiteral("FWidth"), g.width());
            ini.WriteInteger(section, QStringLiteral("FHeight"), g.height());
            ini.WriteInteger(section, QStringLiteral("FLeft"), g.left());
            ini.WriteInteger(section, QStringLiteral("FTop"), g.top());
        }
    } else if (keep) {
        ini.WriteInteger(section, QStringLiteral("FMaximized"), 1);
    }
}

void RestoreSubFormState(QWidget *form, QWidget *subForm, const QString &sectionIn)
{
    const QString section = sectionIn.isEmpty() ? FormSettingsSection(form) : sectionIn;
    if (section.isEmpty())
        return;
    QString file = GetFormIniFileName(subForm);
    if (!IniFileExists(file))
        file = KrnEnv().SharedFormsPath + QStringLiteral("forms.ini");
    TIniFileFake ini(file);
    const int maximized = ini.ReadInteger(section, QStringLiteral("FMaximized"), 0);
    const QRect g = subForm->geometry();
    subForm->move(ini.ReadInteger(section, QStringLiteral("FLeft"), g.left()),
                  ini.ReadInteger(section, QStringLiteral("FTop"), g.top()));
    // Any value other than 1 leaves the window state untouched, unlike
    // RestoreFormStateFromSection, which clears the maximized and minimized flags.
    if (maximized == 1)
        subForm->setWindowState(subForm->windowState() | Qt::WindowMaximized);
}

void SetFormShowHint(QWidget *form, bool on)
{
    // Tooltips show by default, so the filter is needed only once some form is switched off.
    if (!on)
        gridstate_cpp::ensureHintSwitchFilter();
    // The value is stored for on as well, since an explicit on overrides an off further up the
    // parents.
    form->setProperty(gridstate_cpp::ShowHintProperty, on);
}

bool FormShowHint(const QWidget *form)
{
    // Only the form's own property is looked at; an off set on a parent widget is not seen here.
    const QVariant on = form->property(gridstate_cpp::ShowHintProperty);
    return !on.isValid() || on.toBool();
}

void CenterControlOnWorkArea(QWidget *control)
{
    QScreen *screen = gridstate_cpp::screenFor(control->geometry());
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // On a work area of 1920 x 1040 at 0, 0, a window of 800 x 600 goes to left 560 and top 220.
    // One 2000 wide would get left -40, which is raised to 0 below so that its left edge stays
    // reachable.
    int left = area.left() + (area.width() - control->width()) / 2;
    int top = area.top() + (area.height() - control->height()) / 2;
    control->move(qMax(0, left), qMax(0, top));
}

// ----------------------------------------------------------------- lookups

QString GetLookupSettingsName(const TDBLookupCore *lookup)
{
    // A lookup without a document name and with search table "ITEMS" gives "VLOOK_DOC_ITEMS", and
    // with subset "A" in use "VLOOK_DOC_ITEMS_A".
    const QString base = lookup->DocumentMode && !lookup->DocumentModuleName.isEmpty()
                             ? lookup->DocumentModuleName
                             : QStringLiteral("VLOOK_DOC_") + lookup->SearchTable();
    return gridstate_cpp::withSubSet(lookup, base);
}

bool LoadLookupGridSettings(TDBLookupCore *lookup, bool afterLoad)
{
    if (!lookup->DocumentMode || lookup->DocumentModuleName.isEmpty() || afterLoad)
        return false;
    TGridPropReader r;
    r.Name = gridstate_cpp::withSubSet(lookup, lookup->DocumentModuleName);
    r.Key = lookup->SearchTable();
    r.LoadLookups();
    // The shared settings are read only when the user has none of the three. A single own entry is
    // enough to keep all the shared ones out.
    if (r.LookupCodes.isEmpty() && r.LookupLabels.isEmpty() && r.LookupHints.isEmpty()) {
        r.Global = true;
        r.LoadLookups();
    }
    bool applied = false;
    if (!r.LookupCodes.isEmpty()) {
        // The stored codes are passed through FilterOrderFields for this lookup. If nothing is
        // left, the lookup keeps its present search codes, while labels and hints are taken as
        // stored.
        const QString codes = FilterOrderFields(lookup, r.LookupCodes);
        if (!codes.isEmpty()) {
            lookup->SearchCodes = codes;
            applied = true;
        }
    }
    if (!r.LookupLabels.isEmpty()) {
        lookup->LabelFields = r.LookupLabels;
        applied = true;
    }
    if (!r.LookupHints.isEmpty()) {
        lookup->HintFields = r.LookupHints;
        applied = true;
    }
    return applied;
}

void LoadLookupDocLink(TDBLookup *lookup)
{
    QWidget *form = gridstate_cpp::lookupForm(lookup);
    // The object name is the key in both sections, so a nameless lookup has nowhere to keep its
    // link.
    if (lookup->objectName().isEmpty() || !lookup->DocMenuEnabled() || !form)
        return;
    TIniFileFake ini(GetFormUserIniFileName(form));
    const QString doc = ini.ReadString(QStringLiteral("LookupDocName"), lookup->objectName(), QString());
    // An empty entry leaves the lookup's document alone, whereas the master-filter switch below is
    // set in either case, to off when missing.
    if (!doc.isEmpty())
        lookup->SetStatDocName(doc);
    lookup->SetUseMasterFilter(ini.ReadBool(QStringLiteral("UseMasterFilter"), lookup->objectName(), false));
}

void SaveLookupDocLink(TDBLookup *lookup)
{
    QWidget *form = gridstate_cpp::lookupForm(lookup);
    if (lookup->objectName().isEmpty() || !lookup->DocMenuEnabled() || !form)
        return;
    const QString file = GetFormUserIniFileName(form);
    gridstate_cpp::forceFolderOf(file);
    TIniFileFake ini(file);
    // An empty document name is written too, so clearing the document replaces the earlier entry.
    ini.WriteString(QStringLiteral("LookupDocName"), lookup->objectName(), lookup->StatDocName());
    ini.WriteBool(QStringLiteral("UseMasterFilter"), lookup->objectName(), lookup->GetUseMasterFilter());
}

void InstallGridPropsHooks()
{
    // Only phase 0 has an effect: any other becomes afterLoad, on which LoadLookupGridSettings
    // returns at once.
    LookupDocumentConfig() = [](TDBLookupCore *lookup, int phase) { LoadLookupGridSettings(lookup, phase != 0); };
    LookupNameAssigned() = [](TDBLookup *lookup) { LoadLookupDocLink(lookup); };
    LookupDocMenuSaver() = [](TDBLookup *lookup) { SaveLookupDocLink(lookup); };
    GridQueryFileHook() = [](QObject *grid) { return GetQueryFileName(grid); };
    // For an owner that is not a framework form the section is left untouched and false tells the
    // caller so.
    GridSettingsSectionHook() = [](const QObject *owner, QString &section) {
        if (const auto *f = dynamic_cast<const TorvCustomForm *>(owner)) {
            section = f->GetSettingsSection();
            return true;
        }
        return false;
    };
}
