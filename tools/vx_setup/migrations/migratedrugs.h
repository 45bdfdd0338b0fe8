#pragma once
// Units of measure for the migration of drugs from an old drug cache: names
// arrive in many spellings (HTML entities, points, blanks, long and short
// forms), so they are compared normalized, and long packaging names become
// their standard abbreviations before a unit is looked up in DM_MEASURE or
// added to it.

#include "orv_lib/common/lang/lc.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class TDBAccess;
class TTableProps;

class TdmMigrateDrugs : public QObject
{
    Q_OBJECT
public:
    explicit TdmMigrateDrugs(QObject *owner = nullptr);

    // The key of the unit in DM_MEASURE, added when missing.
    // EDBKernelError without an access or with an empty resolved label.
    int GetAddMeasure(const QString &Label, const QString &Code, const QString &FullName, TDBAccess *Access);
    // The key of the first unit whose given (non-empty) values all match,
    // or -1; with nothing given, -1.
    int FindMeasure(const QString &Label, const QString &Code, const QString &FullName, TDBAccess *Access);

    // Plain text of the name, trimmed, without points, blanks and commas.
    static QString NormalizeMeasureName(const QString &Name);
    static bool SameMeasureName(const QString &A, const QString &B);
    // The label to store: the short name (else the full name), replaced by
    // the abbreviation of the first prefix it begins with.
    QString ResolveShortName(const QString &ShortName, const QString &FullName) const;

    // Texts of the drug migration (47 and 48 used here; the others by the
    // migration of the old drug cache and its step) and the prefix table
    // (line 0 a comment, then "prefix;abbreviation").
    TLC *LC;
    TLC *lcMeasureSrcAndTrgShortNames;
};

// The process's instance (made on first use; freed at the end).
TdmMigrateDrugs *dmMigrateDrugs();
void FreeMigrateDrugs();

// Value trimmed and cut to the size of the column of the table.
// Exception "function TrimStrToFieldLength : ATP is not assigned" without
// table properties; the kernel's error for a column it does not know.
QString TrimStrToFieldLength(TTableProps *TableProps, const QString &Value, const QString &FieldName);
