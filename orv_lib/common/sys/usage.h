#pragma once
// The programs' answers to "-h" and "--help" and to an option they do not
// know.  Both read the raw arguments, so that a program can answer before its
// application object exists: asking for the usage needs no display and opens
// no window, database or file.

#include <QtCore/QStringList>

// The exit code of a wrong command line.
inline constexpr int ExitWrongCommandLine = 2;

// When an argument after the program's name is exactly "-h" or "--help",
// writes Usage (whole lines) to standard output and answers true.
bool PrintUsageWhenAsked(int argc, char **argv, const char *Usage);

// When one of Args (the arguments after the program's name) starts with "-"
// and is none of Known (letter case ignored), writes one line naming it,
// "<Program>: unknown option <argument>", to standard error and answers true.
bool RefuseUnknownOption(const QString &Program, const QStringList &Args, const QStringList &Known = {});
