#pragma once
// Master/detail links between cached data sets, the active-filter
// constants a cache registers for its current record, references and
// dates, and small helpers that turn a request's field into SQL text or
// parse the name forms the forms use.

#include <QtCore/QString>

#include <functional>

class TDBCache;
class TDBRequest;
class TField;
class TLinkInfo;

// ---- request field helpers

// The SQL expression of a request's field: a SELECT item of that name
// gives its expression (macros expanded) or its origin-qualified column;
// otherwise the main table's FROM item (else the first) qualifies the name;
// without FROM items, the name itself.
QString GetRequestFieldSQL(TDBRequest *request, const QString &fieldName);
// The same for display and search: an expression item gives its alias (else
// its unexpanded text), the FROM item search starts at the first item, and a
// multi-language column is wrapped in the extraction of the session
// language's part.
QString GetRequestFieldSQLLang(TDBRequest *request, const QString &fieldName);

// "EMB_DBREQ<n>" gives n (0 when not a number); any other name 0.
int ParseEmbeddedRequestID(const QString &name);
// "<table.field>": true with both parts split at the first "."; false when
// the name is not in angle brackets or has no ".".
bool SplitBracketedName(const QString &name, QString &table, QString &field);
QString SpacesToUnderscores(const QString &name);

// ---- master/detail links

// The table link from the master's table to detailTable: the only one, or,
// among several, the one whose reference fields are the master's key
// fields; a link of a table to itself is never returned.  Nil when none.
TLinkInfo *FindMasterLink(TDBCache *master, const QString &detailTable);
// Binds the WHERE parameters of the detail's request that are named after
// the master's key fields to the master's current values, adding the join
// condition (from masterFieldsText, the detail's MasterFields, the table
// link, or the key names themselves) when the request has no such
// parameter.  The detail is closed when a value changed.
void OpenLink(TDBCache *master, TDBCache *link, const QString &masterFieldsText = QString());
// OpenLink, then opens the detail (an open detail whose parameters did not
// change stays as it is).
void OpenLinkAndActivate(TDBCache *master, TDBCache *link, const QString &masterFieldsText = QString());

// ---- archive filter and active-filter constants

// A local filter that hides the archived rows: "(FIELD <> values)" for each
// metadata field with archive values that the cache has, joined by " and ";
// empty without table metadata.
QString GetArchiveFilter(TDBCache *dataSet);
// Registers the cache's current record, its references to parent tables and
// its date fields as active filters, named "<prefix>_<table>.<field>" and
// titled "(<prefix>) <table label>.<label>" (without prefix: "<table>.<field>"
// and "<table label>.<label>").  Nothing without table metadata.
void RegisterActiveFilters(TDBCache *cache, const QString &prefix = QString());
// Removes every active filter bound to the cache.
void UnregisterActiveFilters(TDBCache *cache);

// Receives the display text of an active filter: the field, the caller's
// buffer, the text (the table the value stands for, when known) and extra.
using TActiveFilterTextCallback =
    std::function<void(void *userData, TField *field, QString &buffer, const QString &text, const QString &extra)>;
// Finds the field (the data set's field-not-found error when absent); an
// empty text becomes the table the field's value names: the table itself
// for its key field, else the parent table of the link that the field
// refers through.  Then the callback.
void GetActiveFilterDisplayText(TDBCache *dataSet, const QString &fieldName, QString &buffer,
                                const TActiveFilterTextCallback &callback, void *userData, QString text,
                                const QString &extra);
