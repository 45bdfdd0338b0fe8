// The form versions of module DATABASE and their handlers.
#include "tools/vx_setup/steps/database/s06/formversions.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/rights/rtprofile.h"
#include "tools/vx_setup/modules/rtsetup.h"
#include "tools/vx_setup/steps/engine/stepengine.h"
#include "tools/vx_setup/steps/engine/stepkit.h"
#include "tools/vx_setup/support/dsutils.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QFile>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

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

// An old database (stored DATABASE version 410 to 45001) is first brought
// to 45002 by the conversion of the old releases.  A database in that range
// that the host could not convert stops the run: the form versions would
// otherwise alter tables the conversion never made.
void TdmMedicine::dbv45201BeforeExecute(TObject *, bool &)
{
    StepAccess();
    const int stored = host_->GetModuleVersion(QStringLiteral("DATABASE"));
    if (stored < 410 || stored >= 45002)
        return;
    if (!host_->ConvertLegacyDatabase(stored))
        RaiseDBKernelError(QStringLiteral("The old database (DATABASE version %1) was not converted.").arg(stored));
}

// CODEBASE.GLOSS_ID still holds the old field number, GLOSS.CODEBASE_ID
// points back: each CODEBASE row takes the key of its glossary row, and a
// row without one goes.  Both data sets write each change at once.
void TdmMedicine::dbv45310BeforeExecute(TObject *sender, bool &)
{
    auto *version = dynamic_cast<TDBVersion *>(sender);
    TDBAccess *access = StepAccess();
    TDBAccess *versionAccess = version && version->Access() ? version->Access() : access;
    FixIdValue(versionAccess, QStringLiteral("GLOSS"));
    FixIdValue(versionAccess, QStringLiteral("CODEBASE"));
    access->ReloadTableMetadata(QStringLiteral("CODEBASE"), false);
    access->ReloadTableMetadata(QStringLiteral("GLOSS"), false);
    const auto newCache = [this] {
        auto cache = std::make_unique<TDBCache>();
        cache->SetRequest(DBR());
        cache->CachedUpdates = false;
        return cache;
    };
    std::unique_ptr<TDBCache> codes = newCache();
    std::unique_ptr<TDBCache> gloss = newCache();
    TStepHelpers::LoadWholeRange(codes.get(), QStringLiteral("CODEBASE"), QStringLiteral("CODEBASE_ID"), {0},
                                 {2147483647}, QStringLiteral("CODEBASE_ID,GLOSS_ID"));
    codes->First();
    while (!codes->Eof()) {
        gloss->LoadKey(QStringLiteral("GLOSS"), QStringLiteral("CODEBASE_ID"),
                       {codes->FieldByName(QStringLiteral("GLOSS_ID"))->Value()},
                       QStringLiteral("GLOSS_ID,CODEBASE_ID"));
        gloss->First();
        if (gloss->Eof()) {
            codes->Delete();
            continue;
        }
        codes->Edit();
        codes->FieldByName(QStringLiteral("GLOSS_ID"))->SetValue(gloss->FieldByName(QStringLiteral("GLOSS_ID"))->Value());
        codes->Post();
        codes->Next();
    }
}

// The rights tables, their users being the rows of MEDECINS.
void TdmMedicine::dbv45312BeforeExecute(TObject *, bool &)
{
    TRTUserProfile::SetUserTableName(QStringLiteral("MEDECINS"));
    RunRightsStructStep(StepAccess());
}

// Every user gets a distinct name and a login before the unique indexes of
// the version come: homonyms are numbered in key order, the logins are
// LOGIN<row number>, and the user with the longest administrator flags (or
// a new "Administrator") logs in as "sa".
void TdmMedicine::dbv45314BeforeExecute(TObject *, bool &)
{
    TDBAccess *access = StepAccess();
    access->ReloadTableMetadata(QStringLiteral("MEDECINS"), false);
    if (cMed2->IndexDefs().Count() == 0)
        cMed2->IndexDefs().Add(QStringLiteral("idx"), QStringLiteral("NOM;PRENOM;MEDECINS_ID"), ixCaseInsensitive);
    // Nothing of an earlier, failed call stays pending.
    cMed2->Close();
    rMed2->SetDBAccess(access);
    cMed2->Open();
    // Closed again when the step fails.
    auto closeOnError = OnScopeExit([this] { cMed2->Close(); });
    cMed2->SetIndexFieldNames(QStringLiteral("MEDECINS_ID"));
    auto clone = std::make_unique<TDBCache>();
    clone->CloneCursor(cMed2, true, false);
    clone->SetIndexName(QStringLiteral("idx"));

    TField *id = cMed2->FieldByName(QStringLiteral("MEDECINS_ID"));
    TField *nom = cMed2->FieldByName(QStringLiteral("NOM"));
    TField *prenom = cMed2->FieldByName(QStringLiteral("PRENOM"));
    TField *flags = cMed2->FieldByName(QStringLiteral("SYSTEM_FLAGS"));
    TField *cloneId = clone->FieldByName(QStringLiteral("MEDECINS_ID"));
    TField *cloneNom = clone->FieldByName(QStringLiteral("NOM"));
    TField *clonePrenom = clone->FieldByName(QStringLiteral("PRENOM"));
    const int prenomSize = prenom->Size();
    const auto same = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; };

    int row = 0;
    QVariant adminId;
    qsizetype adminFlags = -1;
    cMed2->First();
    while (!cMed2->Eof()) {
        ++row;
        cMed2->Edit();
        if (nom->AsString().isEmpty())
            nom->SetAsString(QStringLiteral("???"));
        const QString name = nom->AsString();
        const QString original = prenom->AsString();
        QString given = original;
        clone->FindNearest({name, given, 0});
        for (int n = 1; !clone->Eof() && same(cloneNom->AsString(), name) && same(clonePrenom->AsString(), given) &&
                        cloneId->AsInteger() != id->AsInteger();
             ++n) {
            given = (original.size() > prenomSize - 3 ? original.left(prenomSize - 3) : original) + QLatin1Char(' ') +
                    QString::number(n);
            // A name the number no longer fits in would be cut and then
            // clash in the unique index: stop before anything is written.
            if (given.size() > prenomSize)
                RaiseDBKernelError(QStringLiteral("MEDECINS row %1 (%2 %3): the homonym number %4 does not fit in "
                                                  "PRENOM (%5 characters).")
                                       .arg(id->AsString(), name, original, QString::number(n),
                                            QString::number(prenomSize)));
            clone->FindNearest({name, given, 0});
        }
        prenom->SetAsString(given);
        cMed2->FieldByName(QStringLiteral("LOGIN"))->SetAsString(QStringLiteral("LOGIN") + QString::number(row));
        cMed2->FieldByName(QStringLiteral("LOGIN_ACTION"))->SetAsInteger(0);
        const QString f = flags->AsString();
        if (f.contains(QLatin1String("CO")) && f.contains(QLatin1String("US")) && f.size() > adminFlags) {
            adminId = id->Value();
            adminFlags = f.size();
        }
        cMed2->Next();
    }
    clone.reset();
    if (adminId.isValid()) {
        cMed2->Locate(QStringLiteral("MEDECINS_ID"), adminId, TLocateOptions());
        cMed2->Edit();
        WriteLog(QStringLiteral("The administrator's login \"sa\" goes to the user %1 (MEDECINS_ID %2).")
                     .arg(nom->AsString(), id->AsString()));
    } else {
        cMed2->Append();
        nom->SetAsString(QStringLiteral("Administrator"));
        flags->SetAsString(QStringLiteral("*US RE CO CM SR AN CR DD BM EO CP EM"));
        WriteLog(QStringLiteral("No user has the administrator's flags: the user \"Administrator\" is added with the "
                                "login \"sa\"."));
    }
    cMed2->FieldByName(QStringLiteral("LOGIN"))->SetAsString(QStringLiteral("sa"));
    cMed2->Post();
    cMed2->ApplyUpdates();
    closeOnError.Dismiss();
}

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
    RunThroughRequest(RIns, ResourceText(QStringLiteral("db_renderserv_45310")).split(QLatin1Char('\n')));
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
    RunThroughRequest(RIns, {QStringLiteral("UPDATE FM_ACCOUNT_TRAN"), QStringLiteral("SET WODOLG=0")});
    RunThroughRequest(RIns, {QStringLiteral("UPDATE FM_PAYMENTS"), QStringLiteral("SET WODOLG=0")});
}
