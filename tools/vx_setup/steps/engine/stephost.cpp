// The step engine's host for a run without the setup main form.
#include "tools/vx_setup/steps/engine/stephost.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/run/kernconnect.h"
#include "orv_lib/dbkernel/schema/run/mainverrun.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "tools/vx_setup/support/setupvalues.h"

#include <QtCore/QFileInfo>

// Serves the step engine from one database access that the host holds but does not own:
// statements, module versions, texts, the database folder and the run's log header. The
// constructor binds both requests and both queries to that access, so they all work on the same
// connection. LastLoggedVersion carries over from one VersionStart to the next and decides whether
// a header is due. The log and the progress object may be null and can be exchanged later through
// SetOutputs.
TStepRunHost::TStepRunHost(TDBAccess *Access, TStrings *Log, QObject *Progress)
    : access_(Access), log_(Log), progress_(Progress), request_(std::make_unique<TDBRequest>()),
      dataRequest_(std::make_unique<TDBRequest>()), versions_(std::make_unique<TLightQuery>()),
      checkAlter_(std::make_unique<TLightQuery>()), texts_(std::make_unique<TLC>()),
      connectionTexts_(std::make_unique<TLC>())
{
    request_->SetDBAccess(Access);
    dataRequest_->SetName(QStringLiteral("DBR"));
    dataRequest_->SetDBAccess(Access);
    checkAlter_->SetName(QStringLiteral("QCheckAlter"));
    checkAlter_->SetAccess(Access);
    texts_->SetName(QStringLiteral("LC2"));
    texts_->SetConsts(TMainVerRunner::DefaultTexts() + StepFormTexts());
    connectionTexts_->SetName(QStringLiteral("LC1"));
    connectionTexts_->SetConsts(TKernConnector::DefaultTexts() + StepConnectionTexts());
    versions_->SetAccess(Access);
    versions_->SetSQL(QStringLiteral("select MODULE,VERSION\r\nfrom VERSION"));
}

TStepRunHost::~TStepRunHost() = default;

int TStepRunHost::GetModuleVersion(const QString &Module)
{
    // A run cache on the access answers without the VERSION query; without one the table is read
    // at each call.
    if (TRunCache *cache = access_->RunCache())
        return cache->ModuleVersion(access_, Module).Version;
    // Closed first so that Open reads the table anew and sees a version written since the last
    // call. A found row returns with the query still open; CloseVersionQuery closes it.
    versions_->Close();
    versions_->Open();
    for (versions_->First(); !versions_->Eof(); versions_->Next())
        if (versions_->FieldByName(QStringLiteral("MODULE"))->AsString().trimmed().compare(Module, Qt::CaseInsensitive) ==
            0)
            return versions_->FieldByName(QStringLiteral("VERSION"))->AsInteger();
    // A module without a row counts as version 0.
    return 0;
}

void TStepRunHost::VersionStart(TDBVersion *Version)
{
    // With 120 logged last, another module's version 120 gets neither header nor handler call,
    // while 121 gets both.
    if (Version->Version > LastLoggedVersion) {
        if (log_) {
            const QString separator(55, QLatin1Char('='));
            log_->Add(separator);
            log_->Add(QStringLiteral("Module: %1, DBVersion: %2").arg(Version->ModuleName, QString::number(Version->Version)));
            log_->Add(separator);
        }
        LastLoggedVersion = Version->Version;
        // Called without a log too, and kept afterwards, so the same handler runs again at the
        // next higher number.
        if (pending_)
            pending_(Version);
    }
    // Set for versions without a header as well, as each version object needs the run's outputs.
    Version->SetOutputs(progress_, nullptr, log_);
}

void TStepRunHost::StepVersionBeforeExecute(TDBVersion *Version, bool &Continue)
{
    Q_UNUSED(Version);
    Q_UNUSED(Continue);
}

void TStepRunHost::CloseVersionQuery() { versions_->Close(); }

bool TStepRunHost::CheckAlter(const QString &Module, const QString &Versions)
{
    return CheckAlterVersions(checkAlter_.get(), access_, Module, Versions);
}

QString TStepRunHost::LangCode() { return langCode_.isEmpty() ? GetCurrentLangCode() : langCode_; }

QString TStepRunHost::FormText(int N) { return texts_->GetConst(N); }

QString TStepRunHost::ConnectionText(int N) { return connectionTexts_->GetConst(N); }

void TStepRunHost::SetDatabaseFolder(const QString &Folder) { databaseFolder_ = EnsureTrailingBackslash(Folder.trimmed()); }

bool TStepRunHost::LoadDatabaseInfo(const QString &Folder)
{
    const QString folder = EnsureTrailingBackslash(Folder.trimmed());
    // The empty folder is ruled out first: the bare file name would be a relative path and could
    // match by accident.
    const bool holdsVersionFile =
        !folder.isEmpty() && QFileInfo(orvwin::LocalPath(folder + QStringLiteral("VARNODEX.VER"))).isFile();
    // A failed load also drops a folder set earlier, so the steps do not go on with the old one.
    databaseFolder_ = holdsVersionFile ? folder : QString();
    return holdsVersionFile;
}
