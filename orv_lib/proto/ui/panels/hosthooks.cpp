/*
 * Keeps the process-wide links between the windows and their host program: the registered main
 * form, its report texts and the hook sets. Each lives in a function-local static made on first
 * use, and the hook accessors return references, so what the program stores there is what later
 * readers see. Questions about rights and error texts go to the main form first and fall back to
 * the default connection or the exception itself.
 */
#include "orv_lib/proto/ui/panels/hosthooks.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QPointer>

namespace hosthooks_cpp {

IListMainForm *&mainForm()
{
    static IListMainForm *m = nullptr;
    return m;
}

QPointer<TLC> &reportMenuTexts()
{
    // Becomes null by itself when the table is destroyed, whereas the plain main form pointer
    // stays until SetListMainForm replaces it.
    static QPointer<TLC> t;
    return t;
}

bool connectionAdministrator()
{
    TDBAccess *access = TDBAccess::GetDefaultDBAccess();
    return access && access->IsAdministrator();
}

QString ownMessage(const std::exception &E)
{
    // Exceptions outside the Exception family offer only what(), read here as UTF-8.
    const auto *own = dynamic_cast<const Exception *>(&E);
    return own ? own->Message() : QString::fromUtf8(E.what());
}

} // namespace hosthooks_cpp

void SetListMainForm(IListMainForm *MainForm) { hosthooks_cpp::mainForm() = MainForm; }
IListMainForm *ListMainForm() { return hosthooks_cpp::mainForm(); }
void SetReportMenuTexts(TLC *Texts) { hosthooks_cpp::reportMenuTexts() = Texts; }
TLC *ReportMenuTexts() { return hosthooks_cpp::reportMenuTexts(); }

bool IListMainForm::IsAdministrator() { return hosthooks_cpp::connectionAdministrator(); }

void IListMainForm::GetErrorText(QObject *, const std::exception &E, QString &Text)
{
    Text = hosthooks_cpp::ownMessage(E);
}

bool IsAdministrator()
{
    IListMainForm *m = ListMainForm();
    return m ? m->IsAdministrator() : hosthooks_cpp::connectionAdministrator();
}

QString ProtoMainErrorText(QObject *Sender, const std::exception &E)
{
    IListMainForm *m = ListMainForm();
    if (!m)
        return hosthooks_cpp::ownMessage(E);
    // Stays empty if the form's override sets nothing.
    QString text;
    m->GetErrorText(Sender, E, text);
    return text;
}

TProtoMainHostHooks &ProtoMainHostHooks()
{
    static TProtoMainHostHooks hooks;
    return hooks;
}

TDBEditFormHooks &DBEditFormHooks()
{
    static TDBEditFormHooks hooks;
    return hooks;
}

TRecordEditorMainHooks &RecordEditorMainHooks()
{
    static TRecordEditorMainHooks hooks;
    return hooks;
}

TDocFormHostHooks &DocFormHostHooks()
{
    static TDocFormHostHooks hooks;
    return hooks;
}
