#pragma once
// The launcher's log "broker_<login>.log" in the launcher's folder: entries
// of the date as yyyymmdd, the time, the text and a lone CR, appended only
// while [Start] IsLogBroker of the client INI is not 0 (read at every call).

#include <QtCore/QString>

#include <memory>

class QFile;

void WriteBrokerLog(const QString &text);
// Opens "broker" + suffix + ".log" in the launcher's folder for appending
// (created when missing); null when it cannot be opened.
std::unique_ptr<QFile> OpenBrokerLog(const QString &suffix);
