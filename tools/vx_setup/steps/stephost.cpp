// The step engine's host for a run without the setup main form.
#include "tools/vx_setup/steps/stephost.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/request/dbrequest.h"

// Gives the step engine its connection, statement runner and version lookup, and writes a log
// header as version numbers climb. The runner and the VERSION query are bound to one access here;
// the host holds that pointer, the log and the progress object without owning them.
// GetModuleVersion reopens the query on each call and leaves it open until CloseVersionQuery or
// the next lookup.
TStepRunHost::TStepRunHost(TDBAccess *Access, TStrings *Log, QObject *Progress)
    : access_(Access), log_(Log), progress_(Progress), request_(std::make_unique<TDBRequest>()),
      versions_(std::make_unique<TLightQuery>())
{
    request_->SetDBAccess(Access);
    versions_->SetAccess(Access);
    versions_->SetSQL(QStringLiteral("select MODULE,VERSION\r\nfrom VERSION"));
}

TStepRunHost::~TStepRunHost() = default;

int TStepRunHost::GetModuleVersion(const QString &Module)
{
    versions_->Close();
    versions_->Open();
    for (versions_->First(); !versions_->Eof(); versions_->Next())
        if (versions_->FieldByName(QStringLiteral("MODULE"))->AsString().trimmed().compare(Module, Qt::CaseInsensitive) ==
            0)
            return versions_->FieldByName(QStringLiteral("VERSION"))->AsInteger();
    return 0;
}

void TStepRunHost::VersionStart(TDBVersion *Version)
{
    // With LastLoggedVersion at 0, versions 5, 5 and 7 log two headers and call pending_ twice.
    if (Version->Version > LastLoggedVersion) {
        if (log_) {
            const QString separator(55, QLatin1Char('='));
            log_->Add(separator);
            log_->Add(QStringLiteral("Module: %1, DBVersion: %2").arg(Version->ModuleName, QString::number(Version->Version)));
            log_->Add(separator);
        }
        LastLoggedVersion = Version->Version;
        if (pending_)
            pending_(Version);
    }
    // Outputs are set outside the test, so a repeated number gets them too.
    Version->SetOutputs(progress_, nullptr, log_);
}

void TStepRunHost::StepVersionBeforeExecute(TDBVersion *Version, bool &Continue)
{
    Q_UNUSED(Version);
    Q_UNUSED(Continue);
}

void TStepRunHost::CloseVersionQuery() { versions_->Close(); }
