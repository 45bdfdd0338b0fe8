/*
 * Routes report notices to one process-wide hook and finds the report name that belongs to an
 * object. Both notifying calls go through notify, which drops a notice when there is no hook or no
 * report name. The lookup overloads lead to the QObject one for whatever is a QObject.
 */
#include "orv_lib/rgen_lib/events/reportevents.h"

#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QObject>

namespace reportevents_cpp {

TReportEventHook &hook()
{
    static TReportEventHook h;
    return h;
}

void notify(int kind, const QString &reportName, const QString &text)
{
    const TReportEventHook &h = hook();
    if (h && !reportName.isEmpty())
        h(kind, reportName, text);
}

} // namespace reportevents_cpp

void SetReportEventHook(TReportEventHook hook) { reportevents_cpp::hook() = std::move(hook); }

const TReportEventHook &ReportEventHook() { return reportevents_cpp::hook(); }

bool FindReportNameSource(QObject *object, IReportNameSource *&source)
{
    source = nullptr;
    if (!object)
        return false;
    if ((source = dynamic_cast<IReportNameSource *>(object)))
        return true;
    // A component's owner is its parent object, as a widget's is.
    if (!dynamic_cast<TComponent *>(object) && !object->isWidgetType())
        return false;
    // Starts at the parent, as the object itself was tested above; source is null again when the
    // chain runs out.
    for (QObject *o = object->parent(); o; o = o->parent()) {
        if ((source = dynamic_cast<IReportNameSource *>(o)))
            return true;
    }
    return false;
}

bool FindReportNameSource(TObject *object, IReportNameSource *&source)
{
    if (auto *o = dynamic_cast<QObject *>(object))
        return FindReportNameSource(o, source);
    source = dynamic_cast<IReportNameSource *>(object);
    return source != nullptr;
}

bool FindReportNameSource(TComponent *object, IReportNameSource *&source)
{
    // The cast picks the QObject overload; a bare call would choose this same function and recurse
    // without end.
    return FindReportNameSource(static_cast<QObject *>(object), source);
}

void NotifyReportPrinted(const QString &reportName, const QString &printerName)
{
    reportevents_cpp::notify(rekPrinted, reportName, printerName);
}

void NotifyReportExported(const QString &reportName, const QString &text, bool sent)
{
    reportevents_cpp::notify(sent ? rekMailed : rekExported, reportName, text);
}
