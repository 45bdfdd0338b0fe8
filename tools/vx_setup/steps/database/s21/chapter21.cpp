// Subsystem 21: the DATABASE steps from 75400 on and the tables that join
// them into the program's list (steplist.cpp).  Its sources follow the
// conventions of chapter 20: each with its SQL texts under sql/
// (db_<object>_<version>[_<part>].sql, and the stored scripts under their
// own dbo_<object>_<version> names), every step's first table starting
// with the Boolean fill on (StepTable, steps.h):
//   steps_75400.cpp   75400 to 75430: the currencies of drug movements and
//                     payment shares with their two fills, the release
//                     bookkeeping tables and their first release row, the
//                     patient-search services of contracts, the
//                     user-settings right copied into two new rights in
//                     every profile, the change of a product's unit, the
//                     stock check and the debt texts rebuilt, the indexes
//                     of the replication key tables, the sections of stock
//                     documents, invoices, directions, their appointment
//                     rows and bills
//   steps_75431.cpp   75431 to 75469: the acceptance stamp and warehouses
//                     of stock movements with the balance checks and
//                     net-movement functions built on them, the web
//                     planning rebuilt with its lists, grid and appointment
//                     procedures, the insurance number of patients and
//                     users with its cleaned copy and the patient search by
//                     policy number, the multi-language text parser, the
//                     effective dates of hotel reservations, the states of
//                     the SMS queue, the production counters and the SMS
//                     notice of appointments
// A new source of the chapter adds its table here.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

extern const TStepTable Steps75400;
extern const TStepTable Steps75431;

QList<const TStepTable *> Chapter21Tables() { return {&Steps75400, &Steps75431}; }
