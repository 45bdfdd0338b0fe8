// Subsystem 19: the DATABASE steps from 67001 on and the tables that join
// them into the program's list (steplist.cpp).  Its sources, each with its
// SQL texts under sql/ (db_<object>_<version>[_<part>].sql, one file per
// object and version), carry the Boolean fill of a step's last table to
// the next step (CarryingStepTable, steps.h):
//   steps_67001.cpp   67001 to 67050: pass types and limits of the
//                     accommodation, the room class and place type of
//                     reserved places, RenderServ and GetPatientDebt, the
//                     validity of referrals with the nightly Agent job
//                     that cancels expired ones, the referral table
//                     DATA_PATDIREC, approval fields of the record, archive
//                     flags, the French and Spanish view RECETTES_TP_VIEW
//   steps_70001.cpp   70001 to 70050: the prescription templates renamed,
//                     the drug prescriptions and their planned intakes,
//                     specimen containers and materials of the laboratory,
//                     the template forms moved from EDITOR.INI into
//                     EXAMENS, the insurance kinds with unique service
//                     codes, the messaging and jobs modules with the
//                     referral-expiry job, the replication keys split per
//                     remote database, doctors' record types and
//                     workstations
//   steps_70051.cpp   70051 to 70100: the stock arithmetic functions and
//                     the average cost price, warehouses of users, work
//                     lists, quality control and analytes of the
//                     laboratory, schedules linked to examinations and
//                     models, modality codes, bed readiness, the patient
//                     tables of the record with their procedure, the
//                     doctors' specialisations, key tables named by the
//                     remote database
//   steps_70101.cpp   70101 to 70149: specialisations of doctors and posts,
//                     record types of users, ward posts, archive flags of
//                     the planning tables, the write-off trigger, the
//                     patient and record tables' procedures, quality
//                     control settings, the data import tables, the
//                     access level in every rights profile, the event of
//                     the answers to referrals, the bar-code register
//   steps_70150.cpp   70150 to 70174: the inpatient movements with their
//                     lookup files and the movements of finished
//                     reservations, the services rendered in a record,
//                     referral and plan-line states, the organisations of
//                     service lines, quality levels and sigma metrics, the
//                     read rights on the trace tables
//   steps_70175.cpp   70175 to 70199: the programme of payer parts, drug
//                     intake methods, control-material codes per
//                     analyser, the treatment-plan tables created, dropped
//                     and created again, the replication query procedures,
//                     the duplicate department posts, the standard
//                     specialities
//   steps_70200.cpp   70200 to 70249: treatment-plan attributes, drug
//                     prescription details, RenderServ, quality control
//                     by accumulated and daily means, the state machine
//                     of referrals and plan lines in the triggers of
//                     DIR_ANSW, PATDIREC, MOTCONSU and FM_BILL, expired
//                     referrals cancelled, the resource tree, demand
//                     states, the write-off of executed prescriptions
//   steps_70250.cpp   70250 to 70301: the ATC and pharmacological groups
//                     rebuilt as trees, the classifiers of CBTABLES in
//                     the common form, drugs linked to their groups,
//                     the write-off of prescriptions by moved doses, the
//                     service of a referral type, treatment standards,
//                     service kinds and free lines, SetDemandStatus,
//                     the copy of plan lines, laboratory containers,
//                     the delete guard of referrals and the problem log
//   steps_71001.cpp   71001 to 71040: GetComposition by date and doctor,
//                     the stock quantity functions, SetDemandStatus by
//                     its goods lines, the data-resource configuration,
//                     the resource list with its aliases and links, the
//                     key generators of the classifiers seeded again,
//                     the delivery of containers to the laboratory, the
//                     web schedule's password and doctor, the root
//                     payment of split payments
//   steps_71041.cpp   71041 to 71080: document-number counters, discounts
//                     of payments, the tickets' update trigger in two
//                     versions, the batch stock functions, the patient
//                     debts, the resource relations rebuilt, the status of
//                     schedule entries, the user's department on records
//                     and tickets, the insurance type of price lists, the
//                     replication module's version 1, the contract
//                     counters' names and switches
//   steps_71081.cpp   71081 to 71120: the debit amount of invoices, the
//                     floors of the stock functions on a date, prepaid
//                     tickets and service lines moving the end of their
//                     programme attachment, the glossary marks of forms,
//                     the outer laboratory dictionaries with their
//                     ancestor rows kept by triggers, VIEW_GRPPRM, the
//                     result query and record number files, debts at a
//                     check date and RenderServ, MEDDPEP_VIEW, the
//                     resources module, financing sources and units of
//                     measure, the copy of planned answers
//   steps_71121.cpp   71121 to 71152: compound drugs, demand lines in
//                     base units with SetDemandStatus counting them,
//                     financing sources of the pharmacy documents, demands
//                     and prescriptions, laboratory parameters and text
//                     results, the access level for editing medical
//                     records raised by one in every rights profile, the
//                     role code that must exist, the model name, the kind
//                     of institution of departments, contract durations
//   steps_72001.cpp   72001 to 72050: free items of care plans, discounts
//                     of items and groups, retail numbers moved from
//                     check numbers, retail prices of batches, the third
//                     CopyPatdirecDirAnsws, the classifiers corrected
//                     again with their root parents and branch selection,
//                     the action-trace module, values to synchronise,
//                     users' departments, bed profiles of departments
//   steps_72051.cpp   72051 to 72100: the action trace's printing and
//                     report actions, the record's department lookup,
//                     template codes and profiles, closed-period dates of
//                     stock documents, patient merges and prescription
//                     changes, the stock transfer functions in two
//                     versions, archive flags and patient warehouses of
//                     the pharmacy, icons, confirmed record data, the
//                     services' bar-code entry, the editor tables of
//                     pictures and letters, the classifier's master codes,
//                     the resources module to version 6 and replication to
//                     version 2, the transaction types with the delete
//                     trigger of account transactions, system-table marks,
//                     retail sale dates
//   steps_72101.cpp   72101 to 72130: retail sale dates, the stock
//                     functions in the base measure, quantities with six
//                     decimals, the stock differences and
//                     dmCalcDiffWarehouses, debts as text, HL7 message
//                     codes, the tax group of cash registers, values and
//                     norms on the parameter list, the status chain of
//                     laboratory referrals, the guards of accepted stock
//                     documents, UpdateWhQuantity
//   steps_72131.cpp   72131 to 72157: standard instalment schemes from
//                     template contracts, the schedule's exchange tables
//                     and their stand-alone triggers, empty head movements
//                     removed, repeated custom properties removed from
//                     the metadata, up_get_counter_value under a row lock,
//                     user profiles, the web-planning objects re-created,
//                     the resources module to version 7 and replication
//                     to version 3
// A new source of the chapter adds its table here.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

extern const TStepTable Steps67001;
extern const TStepTable Steps70001;
extern const TStepTable Steps70051;
extern const TStepTable Steps70101;
extern const TStepTable Steps70150;
extern const TStepTable Steps70175;
extern const TStepTable Steps70200;
extern const TStepTable Steps70250;
extern const TStepTable Steps71001;
extern const TStepTable Steps71041;
extern const TStepTable Steps71081;
extern const TStepTable Steps71121;
extern const TStepTable Steps72001;
extern const TStepTable Steps72051;
extern const TStepTable Steps72101;
extern const TStepTable Steps72131;

QList<const TStepTable *> Chapter19Tables()
{
    return {&Steps67001, &Steps70001, &Steps70051, &Steps70101, &Steps70150,
            &Steps70175, &Steps70200, &Steps70250, &Steps71001, &Steps71041,
            &Steps71081, &Steps71121, &Steps72001,
            &Steps72051, &Steps72101, &Steps72131};
}
