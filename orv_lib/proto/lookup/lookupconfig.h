#pragma once
// A lookup's per-table configuration file in the lookups folder: the label
// and hint fields, the search models (lists of code fields) with the
// default one, the sort order of the search rows and, for a parameter
// list, its fixed keys and texts.  Named after the search table (and the
// lookup's save tail and data subset), without extension, read and written
// through the INI engine:
//
//   [LOOKUP]    Labels, Hints, DefaultModel, Models, Search1 ... SearchN
//   [DataSet]   Order (fields separated by ";" or ",")
//   [PARAMLIST] or [PARAMLIST_<ListKey>]   Keys, V0, V1 ...
//
// A lookup with a document data module (document mode) takes its
// configuration from the document's list settings instead, through
// LookupDocumentConfig.

#include <QtCore/QString>

#include <functional>

class TDBLookupCore;

// What a lookup remembers of its loading: both flags are set once and
// never reset.
struct TLookupConfigFlags {
    bool ConfigLoaded = false;
    bool ParamListLoaded = false;
};

// ------------------------------------------------------------ unit hooks
// Empty until the list configuration unit registers them.
// The document's list configuration for a lookup (phase 0: loading).
using TLookupDocumentConfigProc = std::function<void(TDBLookupCore *lookup, int phase)>;
// Supplies SearchCodes for a lookup that has none.
using TLookupDefaultSearchCodesProc = std::function<void(TDBLookupCore *lookup)>;
TLookupDocumentConfigProc &LookupDocumentConfig();
TLookupDefaultSearchCodesProc &LookupDefaultSearchCodes();

// The lookups folder followed by the search table, "_" and the save tail
// when it is not blank, and "_" and the data subset code when it is set and
// splits search sources.  EDBKernelError "Non defined lookups configuration
// path" when the lookups folder is not configured.
QString MakeConfigName(const TDBLookupCore *lookup, const QString &saveTale);

// The comma list of those code fields (in their order) that the search rows
// can offer: known to the search source, or, for a request that selects
// "*" or nothing, fields of the table; or the result name or the
// expression of a select item.
QString FilterOrderFields(TDBLookupCore *lookup, const QString &codes);

// Reads the configuration into the lookup, writing the defaults back on
// first use (see above); the parameter list's section is PARAMLIST or
// PARAMLIST_<listKey>.
void LoadLookupConfig(TDBLookupCore *lookup, const QString &saveTale, const QString &listKey,
                      TLookupConfigFlags &flags);
