#pragma once
// Which server a program's settings reach: a named server, or, when the
// settings name none, the in-process stand-in database file
// "<DatabaseName>.standin" in the database folder (created when missing).
// One rule for every program: a named server that cannot be reached is a
// connection error, never a fall-back to the stand-in.

#include <QtCore/QString>

class TDBConnectionParams;

// The stand-in file of a database folder (a Windows or local path): the
// folder, "\" and the database name ("VARNODEX" when empty) with
// ".standin".  Empty when the folder is empty.
QString StandinDatabaseFile(const QString &DatabaseFolder, const QString &DatabaseName);

// Points the parameters at the server: with a server name, that server
// (the driver parameter removed, so the name reaches the server's own
// driver); without one, the stand-in file of the folder through
// "DRIVER=Standin".
void ApplyServerChoice(TDBConnectionParams &Params, const QString &ServerName, const QString &DatabaseFolder,
                       const QString &DatabaseName);

// True when the parameters reach the stand-in driver.
bool ParamsUseStandin(const TDBConnectionParams &Params);
