/*
 * Keeps one process-wide export function, replaceable through the returned reference, and forwards
 * calls to it.
 */
#include "orv_lib/proto/ui/gridoperator/gridexporthook.h"

#include "orv_lib/platform/rtl/sysutils.h"

TExportGridToBookProc &ExportGridToBookHook()
{
    // Constructed on first call, so registration from another unit's static initialiser also
    // works.
    static TExportGridToBookProc hook;
    return hook;
}

bool ExportGridToBookThroughHook(TCustomPowerDBGrid *Grid, TBaseGridOperator *Operator, const QString &FileName,
                                 int Format)
{
    const TExportGridToBookProc &hook = ExportGridToBookHook();
    // Calling an empty std::function would throw std::bad_function_call instead of this readable
    // message.
    if (!hook)
        throw Exception(QStringLiteral("The export of grids into workbooks is not available"));
    return hook(Grid, Operator, FileName, Format);
}
