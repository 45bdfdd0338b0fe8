#pragma once
// The section REPORT of a statistic report's definition file: every key with
// its stored form (T/F or 1/0, each key in its one form), its default when
// absent or unreadable and its range rule, and the line lists of the
// initialization script and the query variables.  Also the helpers for the
// values of report files whose blanks matter, which go between the marker
// ^@^ at both ends (the INI engine trims values).

#include <QtCore/QString>
#include <QtCore/QStringList>

class TIniFileFake;
class TStatReport;

// The marker around values whose blanks matter.
inline constexpr const char *kIniBlankMarker = "^@^";
QString WrapIniBlanks(const QString &Value);
// Every occurrence of the marker removed (so the marker text itself cannot
// be stored).
QString UnwrapIniBlanks(const QString &Value);

// A text as lines (split at CR LF, CR or LF; a final line break adds no
// line; an empty text has none) and lines joined again with CR LF.
QStringList SplitTextLines(const QString &Text);
QString JoinTextLines(const QStringList &Lines);

// A numbered line list of a section: the key CountKey holds the number of
// lines, the keys Prefix0, Prefix1, ... the lines, each wrapped in ^@^ when
// Wrap.  Reading takes at most the counted lines (a missing line reads as
// empty; a count that is no number reads as 0).
QStringList ReadIniLines(TIniFileFake &Ini, const QString &Section, const QString &CountKey, const QString &Prefix,
                         bool Wrap);
void WriteIniLines(TIniFileFake &Ini, const QString &Section, const QString &CountKey, const QString &Prefix,
                   const QStringList &Lines, bool Wrap);

// "T" or "F".
QString BoolToTF(bool Value);

inline const char *const kReportSection = "REPORT";
inline const char *const kAppearanceSection = "APPEARANCE";

// The keys of REPORT that belong to the definition rather than to the
// header.
struct TStatReportDefinitionKeys {
    QString LookupTable;
    // 0 to 2.
    qint32 ConvertParamsIntoVarsState = 0;
    // The request files are saved with the definition.
    bool SaveBinary = false;
    // The next filter identifier to hand out.
    qint32 FilterID = 1;
    bool operator==(const TStatReportDefinitionKeys &) const = default;
};

// The default of UseLookupMasterFilters: DefaultLookupMasterFilters of the
// registered run-parameter frame class, 0 when none is registered.
int DefaultLookupMasterFilters();

// Reads the run options, the initialization script and the variables of
// REPORT (and ShowGroups and ShowColumns from APPEARANCE, whose default is
// the current value) into the header, as the definition load does after the
// header: ForcedResultKind becomes 0 and a missing PromptOnReplaceFile
// reads as true.  A subquery never limits its rows (UseTopRows and
// UseTopRowsReport false).  Keys that are no number or out of range read as
// their defaults; nothing raises for a value.  Definition, when given,
// receives the definition's keys.
void ReadStatReportOptions(TIniFileFake &Ini, TStatReport &Report, TStatReportDefinitionKeys *Definition = nullptr,
                           bool Subquery = false);

// Writes every key of REPORT in the order of the definition save (the
// header keys first, as WriteHeader writes them) and APPEARANCE; the script
// keys only when the script has a line, the variables keys only when the
// variables have one.
void WriteStatReportOptions(TIniFileFake &Ini, const TStatReport &Report, const TStatReportDefinitionKeys &Definition);
