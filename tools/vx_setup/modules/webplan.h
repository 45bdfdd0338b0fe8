#pragma once
// The web-planning objects: the functions and procedures "pl_..." through
// which the web booking service reads the clinic's schedules and books or
// cancels appointments.  Every revision of every object is one statement
// component (its text the resource of the same name under
// ":/vx_setup/sql/webplan"); each routine drops all web-planning objects and
// creates the revisions of one version of the set.  The statements go to the
// server unchanged (no parameters, no macros: "%" and ":" stay as written).

#include "orv_lib/common/core/classreg.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class TDBAccess;
class TLightQuery;

class TdmWebPlan : public TDataModule
{
    ORV_COMPONENT_CLASS(TdmWebPlan, TDataModule)
public:
    explicit TdmWebPlan(QObject *owner = nullptr);

    // The connection the routines run on; the caller sets it before every
    // call (not owned).
    QPointer<TDBAccess> Access;

    // The statement component of that name; nullptr when there is none.
    TLightQuery *Query(const QString &name) const;

    // Each runs its components in order, every one bound to Access just
    // before it runs; the first error stops the routine and propagates.
    void AlterWebPlanAddVisit();
    void RecreateWebPlanProcedures1();
    void RecreateWebPlanProcedures2();
    void RecreateWebPlanProcedures3();
    void RecreateWebPlanProcedures4();
    void RecreateWebPlanProcedures5();
    void RecreateWebPlanProcedures6();
    void RecreateWebPlanProcedures7();
    void RecreateWebPlanProcedures8();

    // Runs the named components in that order (what the domain steps do
    // with the components no routine runs).  An unknown name raises
    // EDBKernelError before anything runs.
    void RunComponents(const QStringList &names);

    // The names of the 54 statement components.
    static QStringList ComponentNames();
    // The components a routine runs, in order; empty for an unknown routine.
    static QStringList RoutineComponents(const QString &routine);

    struct TRoutine
    {
        const char *name;
        void (TdmWebPlan::*run)();
    };
    // The routines, by name.
    static const QList<TRoutine> &Routines();

protected:
    // The statement texts from the resources.
    void Loaded() override;
};

// The process's module "dmWebPlan" (made on first use, freed at the end).
TdmWebPlan *dmWebPlan();
void FreeWebPlan();

// The stored form of a patient's web password (PATIENTS.WEB_PASSWORD), as
// pl_CheckUserLogin checks it: "1$", the 16-byte salt as 32 hexadecimal
// digits, "$", and the SHA-256 digest of the salt followed by the password's
// Windows-1251 bytes as 64 hexadecimal digits (99 characters).  Without a
// salt a random one is drawn; a salt of another size raises EDBKernelError.
QString WebPasswordHash(const QString &password, const QByteArray &salt = QByteArray());
