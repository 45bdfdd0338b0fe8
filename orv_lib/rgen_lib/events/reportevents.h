#pragma once
// Report event notifications: every output path tells a process-wide hook
// when a report is printed, exported to a file or sent by mail, with the
// report's name.  A host program may install the hook to log or count report
// use; nothing in the framework installs it, so without a host the
// notifications go nowhere.  Notifications are made on the main thread.

#include <QtCore/QString>

#include <functional>

class QObject;
class TObject;
class TComponent;

enum TReportEventKind {
    rekPrinted = 1,  // text: the printer's name
    rekExported = 2, // text: the file name
    rekMailed = 3,   // text: the attachment file names as comma text
};

using TReportEventHook = std::function<void(int kind, const QString &reportName, const QString &text)>;

// Installs (or, empty, clears) the hook.  For the host program: whoever
// installs it keeps what it calls valid until the end of the process.
void SetReportEventHook(TReportEventHook hook);
const TReportEventHook &ReportEventHook();

// An object that knows the name of the report it shows or runs.
class IReportNameSource
{
public:
    virtual ~IReportNameSource() = default;
    virtual QString GetReportName() const = 0;
};

// The object's own IReportNameSource when it has one; else, for a component
// or a widget, the nearest object up its owner chain (the owners of
// components, the parents of widgets) that has one.  False for no object or
// when none has one.
bool FindReportNameSource(QObject *object, IReportNameSource *&source);
bool FindReportNameSource(TObject *object, IReportNameSource *&source);
bool FindReportNameSource(TComponent *object, IReportNameSource *&source);

// Kind 1 with the printer's name, when the hook is installed and the report
// has a name.
void NotifyReportPrinted(const QString &reportName, const QString &printerName);
// Kind 3 when sent is set (text: the attachment names as comma text), else
// kind 2 (text: the file name), when the hook is installed and the report
// has a name.
void NotifyReportExported(const QString &reportName, const QString &text, bool sent);
