#pragma once
// The schema engine's shared pieces: the work queries of a description,
// the existence helpers for any caller, and the translation of the texts
// that descriptions carry (labels, data-subset titles, lookup values).

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class TComponentTranslator;
class TDBAccess;
class TLightQuery;

// The three work queries of one description, bound to one access at a
// time.  They send their texts without macro expansion and keep their
// parameters as parameters of the command.
class TSchemaEngine
{
public:
    TSchemaEngine();
    ~TSchemaEngine();
    TSchemaEngine(const TSchemaEngine &) = delete;
    TSchemaEngine &operator=(const TSchemaEngine &) = delete;

    // Points the three queries at the access (closing them first).
    void Bind(TDBAccess *access);
    TDBAccess *Access() const { return access_; }
    bool IsBound() const { return !access_.isNull(); }

    TLightQuery *WorkQuery() { return queries_[0].get(); }
    TLightQuery *WorkQuery2() { return queries_[1].get(); }
    TLightQuery *WorkQuery3() { return queries_[2].get(); }

private:
    QPointer<TDBAccess> access_;
    std::unique_ptr<TLightQuery> queries_[3];
};

// The lines replace the query's text (closed first).  Emptied first, as a
// new text leaves the parameters without values; then the lines go in as
// one change, so the text is read for parameters once, not once per line.
void SetWorkQueryLines(TLightQuery *q, const QStringList &lines);

// The query a statement of these lines runs on.  Within a run on the work
// query's access, one the thread keeps for that text (and that access):
// the metadata rows of every table are written with a few texts that
// differ in their values alone, and a kept query has its text read for
// parameters and prepared once, not once a table.  Its parameters hold the
// values of its last statement, so the caller sets every one.  Outside a
// run, the work query with the lines as its text (SetWorkQueryLines).
// The query is closed; it serves one statement at a time.
TLightQuery *StatementQuery(TLightQuery *work, const QStringList &lines);

// Within a run on the access, a query the thread keeps for it that sends
// its texts as written (no parameters, no macros), to be given its text
// and run at once; nullptr outside a run.
TLightQuery *PlainStatementQuery(TDBAccess *access);

// The translation hook of descriptions: for a TTableStruct it translates
// the table's Label and MultiLabel, the data-subset titles, the fields'
// labels and lookup values and the links' labels through the language
// store, and answers true; any other component is left alone (false).
bool TranslateTableStruct(TComponentTranslator *translator);

// Registers the translation hook, the kernel upgrade steps of the access's
// self-upgrade and the stand-in's dbo.orv_guid() (once per process; later
// calls do nothing).  Programs call it at start-up.
void InitSchemaEngine();
