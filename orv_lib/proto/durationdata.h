#pragma once
// Durations stored as whole minutes and shown as days, hours and minutes
// of an 8-hour working day (480 minutes): the process-wide duration data
// module gives integer fields a masked edit text and a display text, parses
// typed text back into minutes and builds the SQL expression that formats
// a minute column the same way on the server.

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QString>

class TField;
class TLC;

class TdmDurationData : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmDurationData, TDataModule)
public:
    // A second direct construction raises EDBKernelUserAbort.
    explicit TdmDurationData(QObject *owner = nullptr);
    ~TdmDurationData() override;

    // The unit words: 1 days, 2 hours, 3 minutes.
    TLC *lcDuration;
    // Unit words (days, hours, minutes), read from lcDuration once, when
    // the module is created.
    QString DaysWord, HoursWord, MinutesWord;
    // "99\ <days>\ 9\ <hours>\ 99\ <minutes>;0;_" with every character of
    // each word escaped.
    QString DurationMask() const;

    void BindField(TField *field);
    QString DurationToSql(const QString &expr, const QString &separator) const;
    QString MinutesToText(int minutes, bool withUnits) const;
    void GetFieldText(TField *field, QString &text, bool displayText) const;
    void SetFieldText(TField *field, const QString &text) const;
    // Minutes of a typed text (0 for an empty one).
    int TextToMinutes(const QString &text) const;
    static double PresetMinutes(int index);

protected:
    void FormCreate() override;
};

// The module, made through the component factory on first use (its unit
// words translated) and freed at the program's end.
TdmDurationData *dmDurationData();
// Frees the module made by dmDurationData (the unit's end).
void FreeDurationData();
// Registers the class with the component translator (start-up).
void RegisterDurationDataModule();
// Registers DurationToSql as the kernel's %DurationToString source.
void InstallDurationSqlMacro();
// Hands BindField to the kernel's display setup of minute fields.
void InstallDurationFieldBinder();
