// The program's list of step tables: the module's own table, the chapters
// (each joins the tables of its sources, steps/database/<chapter>/), and
// the release steps.  A new chapter adds its tables here; the completeness
// test checks the result.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

extern const TStepTable DatabaseSteps;
extern const TStepTable ReleaseSteps;
QList<const TStepTable *> Chapter06Tables();
QList<const TStepTable *> Chapter19Tables();
QList<const TStepTable *> Chapter20Tables();
QList<const TStepTable *> Chapter21Tables();

QList<const TStepTable *> ProgramStepTables()
{
    QList<const TStepTable *> tables{&DatabaseSteps};
    tables << Chapter06Tables();
    tables << Chapter19Tables();
    tables << Chapter20Tables();
    tables << Chapter21Tables();
    tables << &ReleaseSteps;
    return tables;
}

const TStepCatalog &ProgramStepCatalog()
{
    static const TStepCatalog catalog(ProgramStepTables());
    return catalog;
}
