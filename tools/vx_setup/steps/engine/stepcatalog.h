#pragma once
// The catalogue of the numbered steps and their handlers.  Every step and
// handler is a plain function listed by name in the table of its source
// file; the tables are joined in one hand-written list (steplist.cpp).
// Names are found ignoring letter case:
//   SetVersion<N>, SetReleaseVersion<N>                 the steps
//   VersionBeforeExecute<N>, ReleaseVersionBeforeExecute<N>
//                                                       before the step's version runs
//   VersionAfterExecute<N>, ReleaseVersionAfterExecute<N>
//                                                       inside its transaction, after its tables
//   StructBeforeExecute<N>_<i>, StructAfterExecute<N>_<i>
//                                                       around the step's i-th table

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>

class TdmMedicine;
class TDBVersion;

// A step: declares through dm.DbStruct and runs SQL through the helpers.
using TStepProc = void (*)(TdmMedicine &dm);
// A version's after-handler or a table's handler (Continue in/out, true on
// entry; false from a table's before-handler passes the table over).
using TStepEventProc = void (*)(TdmMedicine &dm, bool &Continue);
// A version's before-handler: gets the version about to run.
using TStepVersionProc = void (*)(TdmMedicine &dm, TDBVersion *Version);

struct TStepEntry
{
    // The most numbers a step's guard names.
    static constexpr int MaxHeldBy = 5;

    const char *Name = nullptr;
    TStepProc Step = nullptr;
    TStepEventProc Event = nullptr;
    TStepVersionProc VersionEvent = nullptr;
    // A step's guard: the numbers under which another series of versions
    // made the same change.  When CACHESYS holds the alias of the running
    // module and one of them, the engine passes over the step's function and
    // records its version with its handlers bound, as for a step that
    // declares nothing.  HeldByCount -1: more numbers than MaxHeldBy
    // (a problem of the catalogue).
    int HeldBy[MaxHeldBy] = {};
    int HeldByCount = 0;

    constexpr TStepEntry(const char *name, TStepProc proc) : Name(name), Step(proc) {}
    constexpr TStepEntry(const char *name, TStepProc proc, std::initializer_list<int> heldBy)
        : Name(name), Step(proc)
    {
        if (int(heldBy.size()) > MaxHeldBy) {
            HeldByCount = -1;
            return;
        }
        for (int n : heldBy)
            HeldBy[HeldByCount++] = n;
    }
    constexpr TStepEntry(const char *name, TStepEventProc proc) : Name(name), Event(proc) {}
    constexpr TStepEntry(const char *name, TStepVersionProc proc) : Name(name), VersionEvent(proc) {}
};

// The table of one source file.
struct TStepTable
{
    const char *File;
    const TStepEntry *Entries;
    int Count;
    // Whether a step of the file declares its first table on the
    // Boolean-fill setting (TTableStruct::FillNewBooleans) of the previous
    // step's last table, rather than with the fill on (steps.h).
    bool CarriesBooleanFill = false;
};

class TStepCatalog
{
public:
    explicit TStepCatalog(std::initializer_list<const TStepTable *> tables);
    explicit TStepCatalog(const QList<const TStepTable *> &tables);

    // The entry of that name (ignoring case), or nullptr.
    const TStepEntry *Find(const QString &name) const;
    TStepProc FindStep(const QString &name) const;
    TStepEventProc FindEvent(const QString &name) const;
    TStepVersionProc FindVersionEvent(const QString &name) const;
    // The step named Prefix followed by N in decimal, or nullptr: one hash
    // look-up per number (the numbers of a prefix are indexed once).
    const TStepEntry *FindNumbered(const QString &prefix, int number) const;
    // The steps named Prefix followed by a number, by ascending number.
    QList<QPair<int, const TStepEntry *>> NumberedSteps(const QString &prefix) const;
    // The highest N of the entries named Prefix followed by N (0 when none).
    int HighestNumber(const QString &prefix) const;

    // What is wrong with the tables: a name listed twice (ignoring case), a
    // name of no known form, an entry whose function does not fit its name,
    // a handler whose number has no step, a guard of too many numbers.
    // Empty when all is well.
    QStringList Problems() const;

    int Count() const { return int(entries_.size()); }
    // Whether the entry's file carries the Boolean-fill setting
    // (TStepTable::CarriesBooleanFill).
    bool CarriesBooleanFill(const TStepEntry *entry) const { return carrying_.contains(entry); }

private:
    void add(const TStepTable *table);
    const QHash<int, const TStepEntry *> &numbered(const QString &prefix) const;
    QList<QPair<QString, const TStepEntry *>> entries_; // upper-cased names
    QHash<QString, const TStepEntry *> byName_;
    QSet<const TStepEntry *> carrying_;
    mutable QHash<QString, QHash<int, const TStepEntry *>> byNumber_;
};

// The steps and handlers of the program: the tables of every step source.
const TStepCatalog &ProgramStepCatalog();
QList<const TStepTable *> ProgramStepTables();
