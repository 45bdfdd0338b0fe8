// Subsystem 20: the DATABASE steps from 75001 on and the tables that join
// them into the program's list (steplist.cpp).  Its sources, each with its
// SQL texts under sql/ (db_<object>_<version>[_<part>].sql, one file per
// object and version), start every step's first table with the Boolean
// fill on (StepTable, steps.h): a step never takes over the fill of the
// step before it:
//   steps_75001.cpp   75001 to 75035: archive flags of the finance and
//                     planning dictionaries, price categories with their
//                     base category and right in every profile, the
//                     receipt line of lots, the first debt texts of
//                     patients and private persons, release forms and
//                     measures of packings and active substances, the
//                     cache of old drugs, the goods and substitutes of
//                     drugs, the HL7 error journal, doctor information,
//                     the replication module's version 4 and the custom
//                     error messages module
//   steps_75036.cpp   75036 to 75070: doctors' photos and texts, scheduling
//                     flags of referral types, the price index by price
//                     category, the web-planning objects re-created, the
//                     debt texts with their sums, RecalcComposition by
//                     price category, medical-programme codes, messages to
//                     patients and external addresses with their insert
//                     triggers and SendMessage, external codes of measures,
//                     release forms and goods, line-number captions,
//                     pl_GetPatientID, patient duplicates, the signing and
//                     publication of medical records
//   steps_75071.cpp   75071 to 75104: the signing of records completed
//                     (cancellation fields, the lookup file of MOTCONSU,
//                     the delete check of signed or changed records), the
//                     messaging checks in the insert sections and
//                     SendMessage with sender and receiver types, the
//                     worklist carriers of the laboratory, the minimum-dose
//                     and measure-factor functions, archive flags of stock
//                     dictionaries, the web-planning objects re-created,
//                     patient synchronisation, the roots of movement chains
//   steps_75105.cpp   75105 to 75131: optional message addresses,
//                     forwarding, external sending and moderation of
//                     received messages with the third SendMessage, the
//                     returns from temporary moves of reservations, the
//                     replication module's versions 6 and 7, dictionary
//                     texts per language, the GUID columns of the
//                     replication key tables, the expiry of referral
//                     results, the GUID filler started, the fourth minimum
//                     dose and the second measure factor, the delete
//                     sections of retail payments, the web planning with
//                     the cancellation reason
//   steps_75132.cpp   75132 to 75176: the logout and bill-link actions
//                     with the links and descriptions of the action trace,
//                     the cancelled and blocked lines of bills, the
//                     paid-in-full and written-off flags with their fill
//                     and sections, the web planning in four revisions and
//                     by its routine, the replication module's versions 8
//                     to 11, the external-rights module's version 2,
//                     deleted messages with the fourth SendMessage, the
//                     active-substance factor, the HL7 trigger of
//                     appointments, web-planning indexes, descriptions of
//                     profiles and forms, merges of contract links
//   steps_75177.cpp   75177 to 75200: RenderServ and the debt texts in
//                     three versions with the payment sections that call
//                     them, the working-day calendar, the web planning
//                     re-created twice, the risks of medical programmes
//                     and their filling, the production costs of the drug
//                     stock, the import log, the right on code templates
//                     copied in every profile
//   steps_75201.cpp   75201 to 75224: the recalled series of the drug
//                     stock with the cleaned series and recalled flag of
//                     lots, the stock movement functions, the change of a
//                     product's accounting unit and the widened stock
//                     columns, the drug units of the old drug cache, the
//                     direction-answer sections, the patient query and
//                     the replication module's versions 12 and 13, the
//                     database links of every table
//   steps_75225.cpp   75225 to 75262: the stock unit of every product
//                     converted to its smallest unit with its log file,
//                     the stock routines and the widened stock columns
//                     again, the web planning re-created twice,
//                     laboratory and result-structure fields, the
//                     appointments' release of their direction answers,
//                     the stored sums of document lines and lots, the
//                     reserve of unconfirmed expenses with its sections,
//                     the studies of images in the imaging exchange
//   steps_75263.cpp   75263 to 75309: the states of the departments'
//                     demands and their procedures, the consultations'
//                     release of the arrival mark of their appointments,
//                     fields of departments, services and prescriptions,
//                     the verification stage of stock documents with its
//                     rights and reserve, production receipts linked to
//                     demands, the receipt totals of the stock rows, the
//                     patient-merge check
//   steps_75310.cpp   75310 to 75340: the planned sessions and the dates
//                     of directions kept by the sections of their
//                     appointment rows, the demand lines opened again by
//                     documents taken back, the stock routines of
//                     production with the new stock update of one lot,
//                     the web-booking settings and the web planning
//                     re-created, doctors' photos as JPEG, the stock role
//                     of document lines, the hooks of patient merging,
//                     laboratory biomaterials
//   steps_75341.cpp   75341 to 75369: the SMS queue of patients with the
//                     mobile number, consent flags, the rules of usable
//                     numbers and the procedure that queues a message,
//                     the call-centre settings and the job that confirms
//                     web appointments, new sections of bill lines, bills
//                     and stock documents, classified directions, unique
//                     codes of programme links, the clustered keys of the
//                     replication key tables
//   steps_75370.cpp   75370 to 75399: the SMS reminder of appointments in
//                     two versions, the appointment rows of directions
//                     kept as many as their quantity with their sections,
//                     rooms of the schedule filled from the subjects'
//                     places, HL7 triggers and subscribers, the stock role
//                     and lot movement functions, RenderServ with free
//                     lines, the message view processing, the key counters
//                     of replication records and appointment rows, four
//                     SQL macros, the web planning re-created twice
// A new source of the chapter adds its table here.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

extern const TStepTable Steps75001;
extern const TStepTable Steps75036;
extern const TStepTable Steps75071;
extern const TStepTable Steps75105;
extern const TStepTable Steps75132;
extern const TStepTable Steps75177;
extern const TStepTable Steps75201;
extern const TStepTable Steps75225;
extern const TStepTable Steps75263;
extern const TStepTable Steps75310;
extern const TStepTable Steps75341;
extern const TStepTable Steps75370;

QList<const TStepTable *> Chapter20Tables()
{
    return {&Steps75001, &Steps75036, &Steps75071, &Steps75105, &Steps75132, &Steps75177, &Steps75201,
            &Steps75225, &Steps75263, &Steps75310, &Steps75341, &Steps75370};
}
