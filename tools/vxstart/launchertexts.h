#pragma once
// The launcher's numbered texts (0 to 9, 101, 102) on the hidden module
// TLocalStringsForm, created at first use.

#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/lang/lc.h"

class TLocalStringsForm : public TDataModule
{
    ORV_COMPONENT_CLASS(TLocalStringsForm, TDataModule)
public:
    explicit TLocalStringsForm(QObject *owner = nullptr);
    TLC *LC1;
};

TLC *LauncherTexts();
void FreeLauncherTexts();
