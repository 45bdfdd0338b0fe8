#pragma once
// The shared store of localized constant sets of the client-side modules:
// one TLC component per set, translated through the language store like
// any form's texts.  The setup program's steps read the word forms of
// "Common" (years, months, days) from it.

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QStringList>

class TLC;

class TLcForm : public TDataModule
{
    ORV_COMPONENT_CLASS(TLcForm, TDataModule)
public:
    explicit TLcForm(QObject *owner = nullptr);
    ~TLcForm() override;

    // The set of that component name (nullptr when there is none).
    TLC *Set(const QString &Name) const;
    // The component names of the sets, in form order.
    static QStringList SetNames();

    TLC *GlossLc, *UserCfgLc, *Common;
};

// The process's TLcForm, made on first use.  After making it, every node
// of the configuration tree (from AllConfigRoot, depth first) with edit
// properties whose name is a constant of UserCfgLc takes that constant as
// its caption, unless the text is empty.
TLcForm *GetLcForm();
// Frees the process's TLcForm (end of the program).
void FreeLcForm();
