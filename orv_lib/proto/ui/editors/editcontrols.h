#pragma once
// The read-only state of a form's controls, for record editors and any
// other form that walks its controls the same way (report option forms,
// the VAT calculator).
//
// A data control is a control that declares the property "DataSource"
// (Q_PROPERTY); every other control is plain.  The walk goes through
// containers (plain widgets, frames, group boxes, scroll areas, tab pages
// page by page, and tool bars when asked) and hands each other control to
// SetDataControlReadOnly and, when asked, to SetPlainControlReadOnly.
// A control's read-only switch is its boolean property "ReadOnly" (the
// data-aware one), else "readOnly"; a control with neither is enabled or
// disabled.

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class QObject;
class QWidget;
class TDataSource;
class TField;

// The data source a data control is bound to; nullptr for none.  Has: the
// control declares the property at all.
TDataSource *ControlDataSource(const QObject *Control, bool *Has = nullptr);
bool IsDataControl(const QObject *Control);
// The field name a data control is bound to (its property "DataField");
// empty for none.
QString ControlDataField(const QObject *Control);

// Walks Parent's children (not those in Exclusions, nor windows of their
// own).  Form: the form the controls belong to (a record editor gives the
// lookups their mode and its lookup lists).
void ApplyReadOnly(QWidget *Parent, bool ReadOnly, QWidget *Form, bool WithToolbars = false,
                   const QList<QWidget *> &Exclusions = {}, bool WithPlain = false);
// Acts only on data controls: edits, date edits and combo boxes take the
// read-only or editable colour (valuectrls.h); a TDBLookup is locked when
// ReadOnly or, carrying loOnlyNewRec, outside insert mode, and opens its
// record through the editor when one is registered for its search table;
// a lookup combo box and a values combo box are enabled when not ReadOnly
// (a lookup combo gets its list from the editor); any other data control
// gets its ReadOnly property.
void SetDataControlReadOnly(QWidget *Control, bool ReadOnly, QWidget *Form);
// The data controls of Form bound to Field (same data set, field name
// ignoring case) get SetDataControlReadOnly; answers how many there were.
int SetFieldControlsReadOnly(QWidget *Form, const TField *Field, bool ReadOnly);
// Acts only on plain controls: edits, memos, check boxes, radio buttons,
// list boxes and combo boxes get ReadOnly when they have it, else are
// disabled, and take the colours; a tool button (action) is disabled.
void SetPlainControlReadOnly(QObject *Control, bool ReadOnly);

// Whether the user may set up an editor's additional-fields panel; default:
// the connected user administers the database.
std::function<bool()> &StickerSetupCheck();

// The rows a lookup combo drops down for a list of RecordCount rows: one
// more than the rows, at most MaxLookupDropDownRows.
constexpr int MaxLookupDropDownRows = 10;
constexpr int LookupDropDownRows(int RecordCount)
{
    return RecordCount + 1 < MaxLookupDropDownRows ? RecordCount + 1 : MaxLookupDropDownRows;
}
