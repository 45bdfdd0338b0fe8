// The program's list of step tables, one per step source.  A new step
// source adds its table here; the completeness test checks the result.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

extern const TStepTable DatabaseSteps;
extern const TStepTable Steps50003;
extern const TStepTable Steps52001;
extern const TStepTable Steps53011;
extern const TStepTable Steps54001;
extern const TStepTable Steps54501;
extern const TStepTable Steps60001;
extern const TStepTable Steps60045;
extern const TStepTable Steps61001;
extern const TStepTable Steps61049;
extern const TStepTable Steps61072;
extern const TStepTable Steps61076;
extern const TStepTable Steps62001;
extern const TStepTable Steps62036;
extern const TStepTable Steps65001;
extern const TStepTable Steps65051;
extern const TStepTable Steps66001;
extern const TStepTable Steps66041;
extern const TStepTable ReleaseSteps;

QList<const TStepTable *> ProgramStepTables() { return {&DatabaseSteps, &Steps50003, &Steps52001, &Steps53011, &Steps54001, &Steps54501, &Steps60001, &Steps60045,
                                                    &Steps61001, &Steps61049, &Steps61072,
                                                    &Steps61076,
                                                    &Steps62001,
                                                    &Steps62036,
                                                    &Steps65001,
                                                    &Steps65051,
                                                    &Steps66001,
                                                    &Steps66041,
                                                    &ReleaseSteps}; }

const TStepCatalog &ProgramStepCatalog()
{
    static const TStepCatalog catalog(ProgramStepTables());
    return catalog;
}
