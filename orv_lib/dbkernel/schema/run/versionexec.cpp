// Running a version: its handlers, the descriptions bound to it (applied
// through one structure engine per run), the views of its requests and the
// recording of the module's version, all in one transaction of the
// version's access; and the scripts that versions run batch by batch.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/schema/structure/structengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QVariant>

#include <memory>

namespace versionexec_cpp {

// The progress bar is any object with the properties "maximum" and
// "value" (a QProgressBar has both).
void setProgress(QObject *bar, const char *property, int value)
{
    // A null bar is a no-op here, so stepProgress and Execute can call this without testing for a
    // progress bar first.
    if (bar)
        bar->setProperty(property, value);
}

int progress(QObject *bar, const char *property) { return bar ? bar->property(property).toInt() : 0; }

void stepProgress(QObject *bar) { setProgress(bar, "value", progress(bar, "value") + 1); }

// The whole trimmed line must equal GO in any letter case: "  go " ends a batch, while "GO 5"
// stays in the batch text.
bool isGoLine(const QString &line) { return line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0; }

QString statusBefore(const TTableStruct *ts)
{
    // The array is indexed directly by UpgradeAction, so its order (create, alter, drop) must
    // follow the values of the enum; the endings in logAfter depend on the same order.
    static const char *const verbs[] = {"Creating table ", "Altering table ", "Droping table "};
    return QLatin1String(verbs[ts->UpgradeAction]) + ts->GetTableName() + QStringLiteral("...");
}

QString logAfter(const TTableStruct *ts)
{
    static const char *const endings[] = {" created.", " modified.", " droped."};
    return QStringLiteral("Table ") + ts->GetTableName() + QLatin1String(endings[ts->UpgradeAction]);
}

QString messageOf(const std::exception &e)
{
    // The kernel's own exceptions carry their text as a QString; for others only what() is at
    // hand, which is decoded from the local 8-bit encoding.
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace versionexec_cpp

// Collects the named descriptions bound to this version, lets BeforeExecute veto the run, then
// applies tables, views, AfterExecute and the version record in that order inside one transaction.
// Errors other than the two abort types leave as a kernel error that names the table being worked
// on.
void TDBVersion::Execute()
{
    // Created before the first check so that it runs on every way out, including the veto and an
    // exception. It fires after the catch blocks, which is why they can still read CurrentTable.
    const auto finish = OnScopeExit([this] {
        CurrentTable = nullptr;
        SetOutputs(nullptr, nullptr, nullptr);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    });
    TDBAccess *access = checkedAccess();
    if (!access->Session().HasAdminRights)
        RaiseDBKernelError(QStringLiteral("Database restructure is not permited for current user."));

    // The descriptions of the owner bound to this version, in component
    // order.
    QList<TTableStruct *> tables;
    int bound = 0;
    for (TComponent *c : OwnedComponents(Owner())) {
        auto *ts = qobject_cast<TTableStruct *>(c);
        if (!ts || ts->DBVersion() != this)
            continue;
        ++bound;
        if (!ts->GetTableName().isEmpty())
            tables << ts;
    }
    versionexec_cpp::setProgress(ProgressBar, "value", 0);
    versionexec_cpp::setProgress(ProgressBar, "maximum", bound);

    bool cont = true;
    // A veto returns before the transaction is opened, so no table or view is touched and the
    // version is not recorded.
    if (BeforeExecute) {
        BeforeExecute(this, cont);
        if (!cont)
            return;
    }

    // One hidden structure engine applies every description of the run,
    // made when the first one is applied (most versions have none).
    std::unique_ptr<TTableStructEngine> made;
    const auto engine = [&] {
        if (!made) {
            made = std::make_unique<TTableStructEngine>();
            made->Unattended = true;
            made->SkipLinkRules = SkipLinkRules;
        }
        return made.get();
    };

    try {
        access->InTransaction([&] {
            // Passing over the tables also skips the views and AfterExecute; the version is still
            // recorded and the metadata cache still dropped below.
            if (!TablesPassedOver) {
                for (TTableStruct *ts : tables) {
                    // Set before the table's handlers run, so that an error raised in one of them
                    // is also reported with this table's name.
                    CurrentTable = ts;
                    SetStatusText(versionexec_cpp::statusBefore(ts));
                    versionexec_cpp::stepProgress(ProgressBar);
                    bool go = true;
                    // Both handlers share one flag: the second runs even when the first has
                    // cleared it, sees that answer and may change it. A refused table gets no
                    // after-handlers and no log line.
                    if (ts->BeforeExecute)
                        ts->BeforeExecute(ts, go);
                    if (ts->OnBeforeExecute2)
                        ts->OnBeforeExecute2(ts, go);
                    if (!go)
                        continue;
                    // A drop must not go through LoadTableStruct, which refuses descriptions with
                    // that action.
                    if (ts->UpgradeAction == uaDrop) {
                        engine()->DropStructure(ts);
                    } else {
                        ts->NormalizeSizes();
                        TTableStructEngine *e = engine();
                        e->LoadTableStruct(ts);
                        // Loading an unreadable table for an alter only sets this flag and leaves
                        // the model empty. Raising here ends the run before ApplyChanges works on
                        // that empty model.
                        if (e->WrongTableName())
                            RaiseDBKernelError(QStringLiteral("Wrong table name."));
                        e->ApplyChanges();
                    }
                    if (ts->AfterExecute)
                        ts->AfterExecute(ts, go);
                    if (ts->OnAfterExecute2)
                        ts->OnAfterExecute2(ts, go);
                    AddLogLine(versionexec_cpp::logAfter(ts));
                }
                // Errors of the views, the after-handler and the recording
                // name no table.
                CurrentTable = nullptr;
                // Views come after all the tables, so a view can select from a table or column
                // that this run has just made.
                for (TComponent *c : OwnedComponents(Owner())) {
                    auto *request = qobject_cast<TDBRequest *>(c);
                    if (!request || request->DBVersion() != this || request->ViewName.isEmpty())
                        continue;
                    const QString view = request->ViewName;
                    SetStatusText(QStringLiteral("Creating view ") + view + QStringLiteral("..."));
                    // The two abort types pass through unchanged, so callers can still tell them
                    // from failures; they must stay ahead of the general handler. Other errors get
                    // the view's name, since CurrentTable is null by now.
                    try {
                        request->CreateView(true);
                    } catch (const EAbort &) {
                        throw;
                    } catch (const EDBKernelUserAbort &) {
                        throw;
                    } catch (const std::exception &e) {
                        throw Exception(QStringLiteral("Error creating view ") + view + QStringLiteral(". ") +
                                        versionexec_cpp::messageOf(e));
                    }
                    AddLogLine(QStringLiteral("View ") + view + QStringLiteral(" created."));
                }
                cont = true;
                if (AfterExecute)
                    AfterExecute(this, cont);
            }
            // Recorded last, so a failure in any earlier step leaves the module's version as it
            // was. A version number of 0 or an empty module name records nothing.
            if (Version != 0 && !ModuleName.isEmpty())
                access->SetModuleVersion(ModuleName, Version);
            if (!KeepMetadataCache)
                access->InvalidateMetadataCache();
        });
    } catch (const EAbort &) {
        throw;
    } catch (const EDBKernelUserAbort &) {
        throw;
    } catch (const std::exception &e) {
        const QString message = versionexec_cpp::messageOf(e);
        // With CurrentTable on ORDERS the text becomes "Table: ORDERS. " plus the message; with no
        // current table the message goes out alone.
        const QString table = CurrentTable ? CurrentTable->GetTableName() : QString();
        RaiseDBKernelError(table.isEmpty() ? message : QStringLiteral("Table: ") + table + QStringLiteral(". ") + message);
    }
}

// Sends the lines to the server one batch at a time, split at GO lines. It opens no transaction
// itself, and an error in a batch stops the rest and skips the final log line.
void TDBVersion::ExecuteScript(const TStrings &lines, const QString &message)
{
    TLightQuery query;
    query.SetAccess(checkedAccess());
    // Script text must reach the server as written, so colons and macro signs in it are not taken
    // for parameters or macros.
    query.ParamCheck = false;
    query.MacroCheck = false;
    if (ProgressBar) {
        int gos = 0;
        for (int i = 0; i < lines.Count(); ++i)
            gos += versionexec_cpp::isGoLine(lines.Get(i));
        versionexec_cpp::setProgress(ProgressBar, "value", 0);
        versionexec_cpp::setProgress(ProgressBar, "maximum", gos);
    }
    SetStatusText(message);
    QString batch;
    const auto run = [&] {
        // Consecutive GO lines, or a GO at the very start, leave a blank batch, which is neither
        // sent nor counted as progress.
        if (!batch.trimmed().isEmpty()) {
            query.SetSQL(UpperCaseSqlVariables(batch));
            query.ExecSQL();
            versionexec_cpp::stepProgress(ProgressBar);
        }
        batch.clear();
    };
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Get(i);
        if (versionexec_cpp::isGoLine(line))
            run();
        else if (!line.trimmed().isEmpty())
            batch += line + QStringLiteral("\r\n");
    }
    // Runs what follows the last GO line; a script without any GO is executed here as a single
    // batch.
    run();
    // The maximum counts GO lines, not executed batches, so the two can differ; three GO lines
    // with one blank batch between them give fewer steps. The bar is therefore set to its end
    // explicitly.
    if (ProgressBar)
        versionexec_cpp::setProgress(ProgressBar, "value", versionexec_cpp::progress(ProgressBar, "maximum"));
    AddLogLine(message);
}
