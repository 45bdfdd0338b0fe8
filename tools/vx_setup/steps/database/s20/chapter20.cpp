// Subsystem 20: the DATABASE steps from 75001 on and the tables that join
// them into the program's list (steplist.cpp).  Its sources, each with its
// SQL texts under sql/ (db_<object>_<version>[_<part>].sql, one file per
// object and version):
#include "tools/vx_setup/steps/engine/stepcatalog.h"

QList<const TStepTable *> Chapter20Tables()
{
    return {};
}
