#pragma once
// A run-time parameter store with nothing stored (the record editors read
// their formulas from it): SetRtParamLoader([] { return new TNoRtParams(); },
// nullptr).
#include "orv_lib/expr/rtparams.h"

namespace test_support {

class TNoRtParams : public TPrmDataLoader
{
public:
    int GetLevelId(const QString &) override { return 0; }
    int SaveValue(const QString &, const QString &, int, bool, const QVariant &, int, const QString &) override
    {
        return 0;
    }
    void SetExpressionText(int, const QString &) override {}
};

} // namespace test_support
