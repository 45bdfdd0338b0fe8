// The module setups' question through the timed question.
#include "tools/vx_setup/ui/setupquestion.h"

#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/ui/timedquery.h"

void InstallModuleSetupQuestion()
{
    SetSetupQuestionFunc(&AskTimedQuestion);
}
