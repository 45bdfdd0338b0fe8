#pragma once
// The setup program's chain run in process, as VX_setup -silence runs it on
// a database folder, with the DATABASE steps limited to a version: for the
// step tests (stepdb_fixture.h) and the benchmarks alike (no test framework
// here).

#include "tools/vx_setup/steps/engine/stepcatalog.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace stepdb {

// A version file naming no server: the database is the stand-in file
// VARNODEX.standin of the folder.
inline constexpr char NoServerVerFile[] = "[DBKERNEL]\r\nServerName=\r\nDatabaseName=VARNODEX\r\n";
// An empty diagnosis classification CIM10.DB in the folder, unless it has
// one (in any letter case): what a database folder carries.
void WriteEmptyClassification(const QString &Folder);
// That database file of a folder.
QString DatabaseFileOf(const QString &Folder);

// The DATABASE steps and their handlers of some step tables up to a
// version (no release steps: they run after the whole DATABASE chain).
class TStepsUpTo
{
public:
    TStepsUpTo(const QList<const TStepTable *> &Tables, int Version);
    const TStepCatalog &Catalog() const { return *catalog_; }
    // The number of a DATABASE step or handler name (SetVersion<N>,
    // VersionBeforeExecute<N>, StructAfterExecute<N>_<i> ...), -1 for any
    // other name.
    static int DatabaseNumber(const char *Name);

private:
    std::vector<std::vector<TStepEntry>> entries_;
    std::vector<TStepTable> tables_;
    std::unique_ptr<TStepCatalog> catalog_;
};

// One run of the program's chain on a database folder.
struct TChainRun
{
    bool Ok = false;
    QString Error;   // the run's error or refusal
    QString Log;     // the lines this run added to the folder's UpgradeLog.txt
    double Seconds = 0;
};

// Runs the program's chain as VX_setup -silence -usewinntauth -config
// <Folder> does, in this process: with UpTo >= 0 the DATABASE steps of the
// tables up to that version only (kernel and module setups alone for 0),
// and no version of module DATABASE above it that a data module declares;
// with UpTo < 0 the program's whole catalogue, release steps included.
// The folder holds VARNODEX.VER (written naming no server when missing,
// with an empty CIM10.DB as the main job gives a new folder).  A language
// code, when given, is the one the steps see (as the program's language
// file gives it).
TChainRun RunChain(const QString &Folder, const QList<const TStepTable *> &Tables, int UpTo,
                   const QString &LangCode = QString());
// How many chain runs this process made (the snapshots' tests count them).
int ChainRunCount();
// The program's initialisers and process-wide modules (InitVxSetupProgram),
// once per process and kept to its end; RunChain calls it first.
void InitChainProgram();

} // namespace stepdb
