// The web-planning statement components and the routines that recreate the
// objects.
#include "tools/vx_setup/modules/webplan.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "tools/vx_setup/support/resloader.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>

#include <memory>

namespace webplan_cpp {

// The statement components, by the object they create (older revisions
// first); the first one drops every web-planning object.
const char *const kComponents[] = {
    "lqWebPlanDrop",
    "lqWebPlanCreate1",                                        // pl_fPlanTimeToTime
    "lqWebPlanCreate2",                                        // pl_fTimeToPlanTime
    "lqWebPlanCreate3", "lqGetNumWeekInMonth",                 // pl_GetNumWeekInMonth
    "lqWebPlanCreate4", "lqPlGetDay_1", "lqCreatepl_GetPlDay", // pl_GetPlDay
    "lqWebPlanCreate5", "lqGetSubjAgenda",                     // pl_GetSubjAgenda
    "lqWeekDay",                                               // pl_WeekDay
    "lqGetDayEnabled",                                         // pl_GetDayEnabled
    "lqGetSubjDayParamText", "lqGetSubjDayParamText_1",        // pl_GetSubjDayParamText
    "lqGetSubjDayParamFunc", "lqGetSubjDayParamFunc_1", "lqGetSubjDayParamFunc_2", // pl_GetSubjDayParamFunc
    "lqWebPlanCreate19", "lqWebPlanCreate19_1", "lqGetMedecinGridFunc", "lqGetMedecinGridFunc_1", // pl_GetMedecinGridFunc
    "lqGetMedecinGridFunc2", "lqGetMedecinGridFunc2_1",        // pl_GetMedecinGridFunc2
    "lqWebPlanCreate6", "lqWebPlanCreate6_1",                  // pl_CancelVisit
    "lqWebPlanCreate7",                                        // pl_CheckUserLogin
    "lqWebPlanCreate8", "lqWebPlanCreate8_1", "lqWebPlanCreate8_2", // pl_GetMedecinExamsList
    "lqWebPlanCreate9", "lqWebPlanCreate9_1", "lqWebPlanCreate9_2", // pl_GetMedecinGrid
    "lqWebPlanCreate10", "lqWebPlanCreate10_1",                // pl_GetModelExamsList
    "lqWebPlanCreate11", "lqWebPlanCreate11_1", "lqWebPlanCreate11_2", "lqWebPlanCreate11_3", // pl_GetModelMedecinsList
    "lqWebPlanCreate12",                                       // pl_GetModelParam
    "lqWebPlanCreate13", "lqWebPlanCreate13_1",                // pl_GetModelsList
    "lqWebPlanCreate14",                                       // pl_GetPatientVisitsList
    "lqWebPlanCreate15", "lqGetSubjDayParam",                  // pl_GetSubjDayParam
    "lqWebPlanCreate16",                                       // pl_GetSysVisitsList
    "lqWebPlanCreate17",                                       // pl_PlanTimeToTime
    "lqWebPlanCreate18", "lqWebPlanCreate18_1", "lqWebPlanCreate18_2", "lqWebPlanCreate18_3",
    "lqWebPlanCreate18_4",                                     // pl_AddVisit
    "lqWebPlanCreate20", "lqWebPlanCreate20_1", "lqSearchVisitTime_1", // pl_SearchVisitTime
};

// The orders of the routines: "drop" is lqWebPlanDrop, a bare number N (or
// N_k) is lqWebPlanCreateN, any other word a component's own name.
QStringList expand(const char *order)
{
    QStringList out;
    // Empty parts are skipped because front must not be called on an empty string. "drop 6_1
    // lqWeekDay" becomes lqWebPlanDrop, lqWebPlanCreate6_1, lqWeekDay, in the same order, which is
    // the order of execution.
    for (const QString &w : QString::fromLatin1(order).split(u' ', Qt::SkipEmptyParts)) {
        if (w == QLatin1String("drop"))
            out << QStringLiteral("lqWebPlanDrop");
        else if (w.front().isDigit())
            out << QStringLiteral("lqWebPlanCreate") + w;
        else
            out << w;
    }
    return out;
}

// Ties a routine's name to its component words in the short form that expand reads.
struct TOrder
{
    const char *routine;
    const char *components;
};

// Adjacent literals are joined by the language, so each continued piece has to end in a blank;
// otherwise two words would merge into one name that RunComponents cannot find. Each Recreate
// order starts with "drop", so the objects are removed before they are created again. From
// RecreateWebPlanProcedures4 on, lqPlGetDay_1 takes the place of 4 for pl_GetPlDay, and
// lqSearchVisitTime_1 that of 20_1.
const TOrder kOrders[] = {
    {"AlterWebPlanAddVisit", "18_2"},
    {"RecreateWebPlanProcedures1", "drop 1 2 3 4 5 6_1 7 8_1 9_2 10_1 11_2 12 13_1 14 15 16 17 18 19_1 20_1 "
                                   "lqGetSubjDayParamFunc lqGetSubjDayParamText"},
    {"RecreateWebPlanProcedures2", "drop 1 2 3 4 5 6_1 7 8_1 9_2 10_1 11_2 12 13_1 14 15 16 17 18_1 19_1 20_1 "
                                   "lqGetSubjDayParamFunc lqGetSubjDayParamText"},
    {"RecreateWebPlanProcedures3", "drop 1 2 3 4 5 6_1 7 8_1 9_2 10_1 11_2 12 13_1 14 15 16 17 18_1 19_1 20_1 "
                                   "lqGetSubjDayParamFunc lqGetSubjDayParamText lqGetMedecinGridFunc2"},
    {"RecreateWebPlanProcedures4", "drop 1 2 3 5 6_1 7 8_1 9_2 10_1 11_2 12 13_1 14 15 16 17 18_1 "
                                   "lqGetMedecinGridFunc lqGetSubjDayParamText_1 lqGetSubjDayParamFunc_1 "
                                   "lqGetMedecinGridFunc2_1 lqPlGetDay_1 lqSearchVisitTime_1"},
    {"RecreateWebPlanProcedures5", "drop 1 2 3 5 6_1 7 8_1 9_2 10_1 11_2 12 13_1 14 15 16 17 18_3 "
                                   "lqGetMedecinGridFunc lqGetSubjDayParamText_1 lqGetSubjDayParamFunc_1 "
                                   "lqGetMedecinGridFunc2_1 lqPlGetDay_1 lqSearchVisitTime_1"},
    {"RecreateWebPlanProcedures6", "drop 1 2 6_1 7 8_1 9_2 10_1 11_2 12 13_1 14 15 16 17 18_3 "
                                   "lqGetMedecinGridFunc lqGetSubjDayParamText_1 lqGetSubjDayParamFunc_1 "
                                   "lqGetMedecinGridFunc2_1 lqSearchVisitTime_1 lqWeekDay lqGetNumWeekInMonth "
                                   "lqPlGetDay_1 lqGetSubjAgenda"},
    {"RecreateWebPlanProcedures7", "drop 1 2 6_1 7 8_1 9_2 10_1 11_2 12 13_1 14 16 17 18_3 "
                                   "lqGetSubjDayParamText_1 lqGetMedecinGridFunc2_1 lqSearchVisitTime_1 lqWeekDay "
                                   "lqGetNumWeekInMonth lqPlGetDay_1 lqGetSubjAgenda lqGetDayEnabled "
                                   "lqGetSubjDayParamFunc_2 lqGetSubjDayParam lqGetMedecinGridFunc_1"},
    {"RecreateWebPlanProcedures8", "drop 1 2 6_1 7 8_2 9_2 10_1 11_3 12 13_1 14 16 17 18_4 "
                                   "lqGetSubjDayParamText_1 lqGetMedecinGridFunc2_1 lqSearchVisitTime_1 lqWeekDay "
                                   "lqGetNumWeekInMonth lqPlGetDay_1 lqGetSubjAgenda lqGetDayEnabled "
                                   "lqGetSubjDayParamFunc_2 lqGetSubjDayParam lqGetMedecinGridFunc_1"},
};

// Holds the one shared module. It is returned by reference so that dmWebPlan can fill it and
// FreeWebPlan can empty it.
std::unique_ptr<TdmWebPlan> &instance()
{
    static std::unique_ptr<TdmWebPlan> dm;
    return dm;
}

} // namespace webplan_cpp

// Creates one child query for each name in kComponents, still without text; Loaded adds the SQL.
// The names matter, because every later access finds a query through its name.
TdmWebPlan::TdmWebPlan(QObject *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("dmWebPlan"));
    for (const char *name : webplan_cpp::kComponents) {
        auto *q = new TLightQuery(this);
        q->SetName(QLatin1String(name));
        // Both switches are turned off here, ahead of the SetSQL calls in Loaded, so they already
        // hold when the statement text arrives.
        q->ParamCheck = false;
        q->MacroCheck = false;
    }
}

// Each statement's text comes from the resource of the same name as its component. A new entry in
// kComponents therefore needs a resource with that name.
void TdmWebPlan::Loaded()
{
    TDataModule::Loaded();
    // Query is used without a null test because the constructor walked the same list and created a
    // component for each name.
    for (const char *name : webplan_cpp::kComponents)
        Query(QLatin1String(name))->SetSQL(ResourceText(QLatin1String(name)));
}

// Gives null when the component found is absent or is not a TLightQuery, and RunComponents turns
// that into an error.
TLightQuery *TdmWebPlan::Query(const QString &name) const
{
    return qobject_cast<TLightQuery *>(FindComponent(name));
}

// Keeps the order of kComponents, so the dropping statement comes first. This is the full list,
// with all revisions, and not an order to execute.
QStringList TdmWebPlan::ComponentNames()
{
    QStringList out;
    for (const char *name : webplan_cpp::kComponents)
        out << QLatin1String(name);
    return out;
}

// The name has to match an entry of kOrders exactly, including case. An unknown routine gives an
// empty list, for which RunComponents does nothing and raises nothing.
QStringList TdmWebPlan::RoutineComponents(const QString &routine)
{
    for (const webplan_cpp::TOrder &o : webplan_cpp::kOrders)
        if (routine == QLatin1String(o.routine))
            return webplan_cpp::expand(o.components);
    return {};
}

// Works in two passes: all names are resolved before the first statement is executed. Since most
// orders begin by dropping the objects, a wrong name found halfway would leave them dropped and
// only partly created.
void TdmWebPlan::RunComponents(const QStringList &names)
{
    QList<TLightQuery *> queries;
    for (const QString &name : names) {
        TLightQuery *q = Query(name);
        if (!q)
            RaiseDBKernelError(QStringLiteral("TdmWebPlan: no statement '%1'").arg(name));
        queries << q;
    }
    // Runs strictly in list order. An exception from ExecSQL leaves the loop, and nothing here
    // undoes the statements already executed.
    for (TLightQuery *q : std::as_const(queries)) {
        // The module's own Access is handed over at each run, so it has to be set before a routine
        // is called, and a later change takes effect on the next run.
        q->SetAccess(Access);
        q->ExecSQL();
    }
}

// The only routine without a drop: it executes the single statement lqWebPlanCreate18_2.
void TdmWebPlan::AlterWebPlanAddVisit() { RunComponents(RoutineComponents(QStringLiteral("AlterWebPlanAddVisit"))); }
// The numbered routines differ only in their entry in kOrders. The text passed here must equal the
// name there, or the call would silently execute nothing.
void TdmWebPlan::RecreateWebPlanProcedures1() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures1"))); }
// Differs from the first by taking 18_1 in place of 18.
void TdmWebPlan::RecreateWebPlanProcedures2() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures2"))); }
// The same order as the second, with lqGetMedecinGridFunc2 added at the end.
void TdmWebPlan::RecreateWebPlanProcedures3() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures3"))); }
void TdmWebPlan::RecreateWebPlanProcedures4() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures4"))); }
// Differs from the fourth only in the revision of pl_AddVisit, 18_3 in place of 18_1.
void TdmWebPlan::RecreateWebPlanProcedures5() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures5"))); }
void TdmWebPlan::RecreateWebPlanProcedures6() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures6"))); }
void TdmWebPlan::RecreateWebPlanProcedures7() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures7"))); }
// Differs from the seventh in three revisions: 8_2, 11_3 and 18_4 in place of 8_1, 11_2 and 18_3.
void TdmWebPlan::RecreateWebPlanProcedures8() { RunComponents(RoutineComponents(QStringLiteral("RecreateWebPlanProcedures8"))); }

// Pairs each name with its method, so a caller holding only the name can find the member pointer
// and call it on a module. The names repeat those of kOrders, and a new routine has to be entered
// in both.
const QList<TdmWebPlan::TRoutine> &TdmWebPlan::Routines()
{
    static const QList<TRoutine> routines = {
        {"AlterWebPlanAddVisit", &TdmWebPlan::AlterWebPlanAddVisit},
        {"RecreateWebPlanProcedures1", &TdmWebPlan::RecreateWebPlanProcedures1},
        {"RecreateWebPlanProcedures2", &TdmWebPlan::RecreateWebPlanProcedures2},
        {"RecreateWebPlanProcedures3", &TdmWebPlan::RecreateWebPlanProcedures3},
        {"RecreateWebPlanProcedures4", &TdmWebPlan::RecreateWebPlanProcedures4},
        {"RecreateWebPlanProcedures5", &TdmWebPlan::RecreateWebPlanProcedures5},
        {"RecreateWebPlanProcedures6", &TdmWebPlan::RecreateWebPlanProcedures6},
        {"RecreateWebPlanProcedures7", &TdmWebPlan::RecreateWebPlanProcedures7},
        {"RecreateWebPlanProcedures8", &TdmWebPlan::RecreateWebPlanProcedures8},
    };
    return routines;
}

// Creates the module on the first call and returns the same one until FreeWebPlan. The caller gets
// a plain pointer and must not delete it, since the unique_ptr owns the module.
TdmWebPlan *dmWebPlan()
{
    std::unique_ptr<TdmWebPlan> &dm = webplan_cpp::instance();
    if (!dm)
        dm.reset(CreateDataModule<TdmWebPlan>());
    return dm.get();
}

// Pointers obtained from dmWebPlan are invalid after this; the next call there creates a new
// module. Calling it with no module present does nothing.
void FreeWebPlan() { webplan_cpp::instance().reset(); }

// Returns "1$", the salt as 32 hex digits, "$" and the SHA-256 digest as 64 hex digits, all in
// upper case, 99 characters in total. To compare a password with a stored value, the salt in that
// value has to be decoded to its 16 bytes and passed in.
QString WebPasswordHash(const QString &password, const QByteArray &salt)
{
    QByteArray s = salt;
    // Without a given salt, 16 bytes are drawn from the system generator, so two calls with the
    // same password give different results. bounded(256) yields 0 to 255, which covers every byte
    // value.
    if (s.isEmpty())
        for (int i = 0; i < 16; ++i)
            s.append(char(QRandomGenerator::system()->bounded(256)));
    // Concerns a salt passed by the caller, since a generated one already has 16 bytes. A fixed
    // length keeps the salt's part of the result at 32 digits.
    if (s.size() != 16)
        RaiseDBKernelError(QStringLiteral("WebPasswordHash: the salt must have 16 bytes"));
    // The salt comes before the password, and the password is hashed in its Cp1251 bytes. Changing
    // the order or the encoding would make stored values stop matching, the encoding at least for
    // passwords with non-ASCII letters.
    const QByteArray digest = QCryptographicHash::hash(s + Cp1251::encode(password), QCryptographicHash::Sha256);
    return QStringLiteral("1$") + QString::fromLatin1(s.toHex().toUpper()) + u'$' +
           QString::fromLatin1(digest.toHex().toUpper());
}
