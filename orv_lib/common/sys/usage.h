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

// The same for a windowed program before its application object exists:
// the raw arguments after the program's name, where the options the
// application object takes for itself ("-platform", "-style=...", and the
// rest of Qt's documented ones, with one or two dashes) are known too.  So a
// wrong option is refused without a display.
bool RefuseUnknownWindowOption(const QString &Program, int argc, char **argv, const QStringList &Known = {});
