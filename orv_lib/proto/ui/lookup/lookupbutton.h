#pragma once
// The lookup's search button: the record chooser it opens, the
// administrator menu that binds a lookup to a statistic query document,
// and LookupChooseKey, which lets the user choose one row of a table or
// document without a visible lookup.  The button's methods belong to
// TDBLookup (ui/lookup/dblookup.h) and are defined in lookupbutton.cpp.

#include "orv_lib/proto/ui/lookup/dblookup.h"

#include <QtCore/QString>

#include <functional>

// ------------------------------------------------------------------ hooks
// Empty until the units that provide them register them.
// Called when a lookup gets its name (the list settings unit reads the
// lookup's statistic document and master-filter switch from its form's
// user settings).
using TLookupNameAssignedProc = std::function<void(TDBLookup *Lookup)>;
TLookupNameAssignedProc &LookupNameAssigned();
// Writes both back after the administrator menu changed them.
using TLookupDocMenuSaverProc = std::function<void(TDBLookup *Lookup)>;
TLookupDocMenuSaverProc &LookupDocMenuSaver();
// The statistic report chooser: the chosen report's file name, or empty
// when the user cancelled.
using TSelectStatReportFileProc = std::function<QString()>;
TSelectStatReportFileProc &LookupStatReportFileSelector();

// A filter held for a lookup: its OnGetFilter sets the lookup's
// ExtraWhere (a condition of the search request) to the filter text.
class TLookupFilter
{
public:
    explicit TLookupFilter(const QString &Filter = QString()) : Filter(Filter) {}
    QString Filter;
    void OnGetFilter(TDBLookup *Lookup, QString &ClientFilter);
};

// A hidden single-select lookup on a temporary window, on Access, chooses
// one key of a table or of a document's table: the
// chooser gets the context, the mode and, as the lookup's window title,
// the caption when one is given; the filter is a condition of the search
// request.  Answers the chosen key and its code text, or 0 (and an empty
// text) when nothing was chosen or neither a table nor a document is
// given.
qint64 LookupChooseKey(TDBAccess *Access, const QString &Table, const QString &DocFile, int ChooserMode,
                       const TLookupChooserContext &Context, const QString &Caption, QString &ChosenText,
                       const QString &Filter);
