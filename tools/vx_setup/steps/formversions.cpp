// The form versions of module DATABASE and their handlers.
#include "tools/vx_setup/steps/formversions.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "tools/vx_setup/steps/stepengine.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QFile>

#include <algorithm>

// The text lives in this static library: registered on first use, outside
// any namespace as the resource compiler asks.
static void initFormVersionsResource()
{
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(formversions);
        done = true;
    }
}

namespace formversions_cpp {

using THandler = void (TdmMedicine::*)(TObject *, bool &);
struct TNamedHandler
{
    const char *Name;
    THandler Method;
};

// The handlers the text binds, by name.
const TNamedHandler Handlers[] = {
    {"dbv45201BeforeExecute", &TdmMedicine::dbv45201BeforeExecute},
    {"dbv45201AfterExecute", &TdmMedicine::dbv45201AfterExecute},
    {"dbv45301BeforeExecute", &TdmMedicine::dbv45301BeforeExecute},
    {"dbv45301AfterExecute", &TdmMedicine::dbv45301AfterExecute},
    {"dbv45302AfterExecute", &TdmMedicine::dbv45302AfterExecute},
    {"dbv45303AfterExecute", &TdmMedicine::dbv45303AfterExecute},
    {"dbv45304AfterExecute", &TdmMedicine::dbv45304AfterExecute},
    {"dbv45310BeforeExecute", &TdmMedicine::dbv45310BeforeExecute},
    {"dbv45310AfterExecute", &TdmMedicine::dbv45310AfterExecute},
    {"dbv45312BeforeExecute", &TdmMedicine::dbv45312BeforeExecute},
    {"dbv45313BeforeExecute", &TdmMedicine::dbv45313BeforeExecute},
    {"dbv45314BeforeExecute", &TdmMedicine::dbv45314BeforeExecute},
    {"dbv45319AfterExecute", &TdmMedicine::dbv45319AfterExecute},
};

// One statement through the setup form's request RIns.
void runThroughRequest(TDBRequest *request, const QStringList &lines)
{
    request->SQL().Clear();
    for (const QString &line : lines)
        request->SQL().Add(line);
    request->ExecSQL();
    request->SQL().Clear();
}

} // namespace formversions_cpp

namespace formversions {

QString DeclarationText()
{
    initFormVersionsResource();
    QFile f(QStringLiteral(":/vx_setup/steps/formversions.txt"));
    if (!f.open(QIODevice::ReadOnly))
        throw EDBKernelError(QStringLiteral("Domain form versions: the declaration text is missing."));
    return QString::fromUtf8(f.readAll());
}

const tabledecl::TDeclSource &Source()
{
    static const tabledecl::TDeclSource source{QStringLiteral("Domain form versions"), QStringLiteral("db_")};
    return source;
}

QList<TDBVersion *> Declare(TdmMedicine *Owner)
{
    const tabledecl::THandlerLookup handlers = [Owner](const QString &name) -> TExecuteNotifyEvent {
        for (const auto &h : formversions_cpp::Handlers)
            if (name == QLatin1String(h.Name)) {
                const formversions_cpp::THandler method = h.Method;
                return [Owner, method](TObject *sender, bool &Continue) { (Owner->*method)(sender, Continue); };
            }
        return {};
    };
    const QString text = DeclarationText();
    const QList<TDBVersion *> versions =
        tabledecl::DeclareVersions(text, Owner, QStringLiteral("DATABASE"), handlers, Source());
    QHash<int, TDBVersion *> byNumber;
    QHash<QString, TDBVersion *> byName;
    for (TDBVersion *v : versions) {
        // The first component of a number takes the table lines that give
        // the number (45311: dbv45311).
        if (!byNumber.contains(v->Version))
            byNumber.insert(v->Version, v);
        byName.insert(v->Name(), v);
    }
    tabledecl::Declare(text, byNumber, handlers, Source(), byName);
    return versions;
}

QList<int> Numbers()
{
    static const QList<int> numbers = [] {
        QList<int> out;
        for (const QString &line : DeclarationText().split(QLatin1Char('\n'))) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            if (words.size() >= 3 && words[0] == QLatin1String("version") && !out.contains(words[1].toInt()))
                out << words[1].toInt();
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return numbers;
}

int HighestVersion() { return Numbers().isEmpty() ? 0 : Numbers().last(); }

} // namespace formversions

// ------------------------------------------------------------ the handlers

// The conversion of old databases, the re-keying of CODEBASE, the rights
// tables and the user logins come with their own change.
void TdmMedicine::dbv45201BeforeExecute(TObject *, bool &) {}
void TdmMedicine::dbv45310BeforeExecute(TObject *, bool &) {}
void TdmMedicine::dbv45312BeforeExecute(TObject *, bool &) {}
void TdmMedicine::dbv45314BeforeExecute(TObject *, bool &) {}

// The markers UPG_<n>: the CACHESYS row of the alias gets version 1 or one
// more.
void TdmMedicine::dbv45201AfterExecute(TObject *, bool &) { StepAccess()->IncCacheVersion(QStringLiteral("UPG_45201")); }
void TdmMedicine::dbv45301AfterExecute(TObject *, bool &) { StepAccess()->IncCacheVersion(QStringLiteral("UPG_45301")); }
void TdmMedicine::dbv45302AfterExecute(TObject *, bool &) { StepAccess()->IncCacheVersion(QStringLiteral("UPG_45302")); }
void TdmMedicine::dbv45303AfterExecute(TObject *, bool &) { StepAccess()->IncCacheVersion(QStringLiteral("UPG_45303")); }
void TdmMedicine::dbv45304AfterExecute(TObject *, bool &) { StepAccess()->IncCacheVersion(QStringLiteral("UPG_45304")); }

// Recursive triggers on (the event triggers of MOTCONSU update MOTCONSU).
void TdmMedicine::dbv45301BeforeExecute(TObject *sender, bool &)
{
    SetDatabaseOption(dynamic_cast<TDBVersion *>(sender), QStringLiteral("recursive triggers"), QStringLiteral("TRUE"));
}

// RenderServ anew: a service is settled when its invoice is paid in full.
void TdmMedicine::dbv45310AfterExecute(TObject *, bool &)
{
    formversions_cpp::runThroughRequest(RIns, ResourceText(QStringLiteral("db_renderserv_45310")).split(QLatin1Char('\n')));
}

// The clients read the kernel's flags with their own logins (SQL Server
// only).
void TdmMedicine::dbv45313BeforeExecute(TObject *sender, bool &)
{
    if (StepAccess()->GetServerType() != 1)
        return;
    auto *version = dynamic_cast<TDBVersion *>(sender);
    TLightQuery q;
    q.SetAccess(version && version->Access() ? version->Access() : StepAccess());
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(QStringLiteral("grant select on _KRN_SYS_FLAGS to PUBLIC"));
    q.ExecSQL();
}

void TdmMedicine::dbv45319AfterExecute(TObject *, bool &)
{
    formversions_cpp::runThroughRequest(RIns, {QStringLiteral("UPDATE FM_ACCOUNT_TRAN"), QStringLiteral("SET WODOLG=0")});
    formversions_cpp::runThroughRequest(RIns, {QStringLiteral("UPDATE FM_PAYMENTS"), QStringLiteral("SET WODOLG=0")});
}
