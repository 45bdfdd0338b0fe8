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
// A new source of the chapter adds its table here.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

extern const TStepTable Steps75400;

QList<const TStepTable *> Chapter21Tables() { return {&Steps75400}; }
