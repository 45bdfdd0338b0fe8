#pragma once
// Placeholder until kernel creation lands: the two class routines the
// connection form calls.

#include <QtCore/QString>

class TDBAccess;

#define ORV_KRNVER_STUB 1

class TdmKernel
{
public:
    static bool IsKernelInstalled(TDBAccess *access);
    static bool CreateKernelIfMissing(TDBAccess *access, const QString &question);
};
