#pragma once
// Services of higher layers that the kernel's SQL dialect asks for, each
// registered by its layer at start-up: the duration formatting expression
// of the duration data module (the macro %DurationToString), and the class
// of the statistic reports' run-parameter (currency) frame.

#include <QtCore/QString>

#include <functional>

class QObject;

// DurationToSql(operand, separator): an SQL expression that renders the
// minute count of the operand as days, hours and minutes.
using TDurationToSqlFunc = std::function<QString(const QString &operand, const QString &separator)>;
void SetDurationToSqlFunc(const TDurationToSqlFunc &fn);
const TDurationToSqlFunc &DurationToSqlFunc();

// The class registered for the run-parameter (currency) frame of the
// statistic reports, or none (no program of this system registers one).
// The frame itself (TfrmStatAppPrm) is a window of the statistic reports.
class TStatAppPrmClassRegistry
{
public:
    struct TClassInfo
    {
        QString ClassName;
        // The class function: whether currency conversion is available.
        std::function<bool()> IsCurrencyConversionAvailable;
        // The class function: the default of a report's lookup master
        // filters when its definition has none (0 when not given).
        std::function<int()> DefaultLookupMasterFilters = {};
        // Makes a frame of the class with that owner (a TfrmStatAppPrm
        // of the statistic reports' windows).
        std::function<QObject *(QObject *Owner)> Create = {};
    };
    static const TClassInfo *RegisteredClass();
    static void RegisterClass(const TClassInfo &info);
    static void UnregisterClass();
};
