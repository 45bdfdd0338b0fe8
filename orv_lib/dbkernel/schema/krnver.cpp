#include "orv_lib/dbkernel/schema/krnver.h"

#include "orv_lib/dbkernel/base/krnerrors.h"

bool TdmKernel::IsKernelInstalled(TDBAccess *)
{
    return false;
}

bool TdmKernel::CreateKernelIfMissing(TDBAccess *, const QString &question)
{
    return question.isEmpty() || AskYesNo(question);
}
