#pragma once
// The grid property set applied to and taken from a grid and its form
// (columns, font, parameters), the window state of forms and sub-forms in
// the per-form INI files, and the hooks that store a lookup's display
// settings and its statistic document link.
//
// Window state: section = the form's settings section (a framework form's
// GetSettingsSection, else its class name) in the user forms folder's
// <class>.ini; read from the common forms.ini when that file is missing
// (nothing is written there).  Keys: State, Window, Maximized, Left, Top,
// Width, Height, Header (record editors), GroupsWidth and FLColumnWidth<i>
// (statistic report lists), Hint; a document list's second window uses
// FState, FWindow, FMaximized, FLeft, FTop, FWidth, FHeight.  A restored
// window is fitted to the screen it mostly lies on: a sizeable one shrinks
// to the screen, and unless its dock layout placed it, it is moved inside
// the screen's work area.  The "Hint" key is the form's hint switch
// (SetFormShowHint).

#include "orv_lib/proto/grid/gridprops.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QObject;
class QWidget;
class TCustomPowerDBGrid;
class TDataSet;
class TDBCache;
class TDBLookup;
class TDBLookupCore;

// ---- what the list, editor and report-list windows give these routines
// (implemented by those windows)

class IGridPropsListForm
{
public:
    virtual ~IGridPropsListForm() = default;
    // Makes the marker column again after the columns were reloaded.
    virtual void SetupMarkerColumn() = 0;
    virtual int MemoViewerHeight() const = 0;
    // Height or width of the extra fields panel (0: none).
    virtual int ExtFieldsPanelSize() const = 0;
};

class IGridPropsEditForm
{
public:
    virtual ~IGridPropsEditForm() = default;
    virtual bool TitleChecked() const = 0;
    virtual void SetTitleChecked(bool value) = 0;
    // Called with a grid of the form after its columns were reloaded.
    virtual void BeforeCloseHook(TCustomPowerDBGrid *grid) = 0;
};

class IGridPropsStatList
{
public:
    virtual ~IGridPropsStatList() = default;
    virtual int GroupsWidth() const = 0;
    virtual void SetGroupsWidth(int value) = 0;
    virtual int ReportColumnCount() const = 0;
    virtual int ReportColumnWidth(int index) const = 0;
    virtual void SetReportColumnWidth(int index, int value) = 0;
};

// The configuration dialog's save is running (set around its own save):
// columns are saved whatever the form flags say.
bool &GridConfigDialogSaving();

// ---- grids
// The form a grid sits on (the nearest framework form, else its window).
QWidget *GridOwnerForm(const QWidget *grid);
// The nearest owner of a grid of the given kind (nullptr: none).
template <class I>
I *GridOwnerAs(const QWidget *grid)
{
    for (QObject *o = grid ? grid->parent() : nullptr; o; o = o->parent())
        if (I *i = dynamic_cast<I *>(o))
            return i;
    return nullptr;
}
QString GetGridSettingsName(const TCustomPowerDBGrid *grid);
void SaveGridPropsTo(TCustomPowerDBGrid *grid, TDBCache *cache, const QString &name, bool bumpFieldsVersion,
                     bool global);
void SaveGridProps(TCustomPowerDBGrid *grid);
void LoadGridPropsFrom(TCustomPowerDBGrid *grid, const QString &key, const QString &name, bool useVersions,
                       bool global);
void LoadGridProps(TCustomPowerDBGrid *grid);
void ApplyGridColumnsFrom(TCustomPowerDBGrid *grid, TDBCache *cache, const QString &name, bool useVersions,
                          bool global);
void ApplyGridColumns(TCustomPowerDBGrid *grid);
void ReloadGridColumns(TCustomPowerDBGrid *grid, TDataSet *dataSet, const QString &fileName);
void EnsureGridMarkerColumn(TCustomPowerDBGrid *grid, const QString &keyField);

// ---- window states
QString FormSettingsSection(const QWidget *form);
void SaveFormStateToSection(QWidget *form, const QString &section = QString());
void RestoreFormStateFromSection(QWidget *form, const QString &section = QString());
inline void SaveFormState(QWidget *form) { SaveFormStateToSection(form); }
inline void RestoreFormState(QWidget *form) { RestoreFormStateFromSection(form); }
void SaveSubFormState(QWidget *form, QWidget *subForm, const QString &section = QString());
void RestoreSubFormState(QWidget *form, QWidget *subForm, const QString &section = QString());
// A form's hint switch (on unless set): off, no tooltip of the form or of
// its controls is shown, unless a control between carries the switch on.
void SetFormShowHint(QWidget *form, bool on);
bool FormShowHint(const QWidget *form);
// Centres a window on the work area of its screen (Left and Top at least 0).
void CenterControlOnWorkArea(QWidget *control);

// ---- lookups
// The settings name of a document lookup: its document's name, else
// "VLOOK_DOC_" + search table, with the data subset as the lookup's own
// configuration names it.
QString GetLookupSettingsName(const TDBLookupCore *lookup);
// Document lookups: LookupCodes, LookupLabels and LookupHints of the
// document's list settings (the user's, else the shared ones) become the
// lookup's search codes, labels and hints; true when any was applied.
bool LoadLookupGridSettings(TDBLookupCore *lookup, bool afterLoad);
// A named lookup's statistic document and master-filter switch in its
// form's user settings ([LookupDocName], [UseMasterFilter]).
void LoadLookupDocLink(TDBLookup *lookup);
void SaveLookupDocLink(TDBLookup *lookup);

// Installs the lookup hooks and the settings name of framework forms.
void InstallGridPropsHooks();
