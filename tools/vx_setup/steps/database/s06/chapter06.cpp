// Subsystem 6: the DATABASE steps 45201 to 66083 and the tables that join
// them into the program's list (steplist.cpp).  Its sources, each with its
// SQL texts under sql/ (db_<object>_<version>[_<part>].sql, one file per
// object and version):
//   formversions.cpp  45201 to 50002, the form versions: 26 version
//                     components and their 44 tables (formversions.txt)
//   steps_50003.cpp   50003 to 50040
//   steps_52001.cpp   52001 to 53010: cost prices, lot taxes, patient links
//                     of the DATA tables
//   steps_53011.cpp   53011 to 53033: service compositions, payment
//                     sections, virtual disks of the images, rubric types
//   steps_54001.cpp   54001 to 54039: the replication queue of a patient,
//                     compositions picked by the bills, account transaction
//                     types, patient data aligned with the records, unique
//                     logins
//   steps_54501.cpp   54501 to 54529: cancel flags, stock quantities,
//                     RenderServ, fields of French and Spanish installations
//   steps_60001.cpp   60001 to 60044: the hotel tables, demand status
//                     SetDemandStatus, stock document triggers, the registry
//                     of exported documents DEVERSDOCS
//   steps_60045.cpp   60045 to 60072: clustered keys and indexes from the
//                     catalogue, medical-record folders, the organisation
//                     and branch model
//   steps_61001.cpp   61001 to 61048: the discount model of billing,
//                     branches of schedule subjects and programme
//                     attachments, unique indexes of the patient data
//                     tables, export modules, the record card's rights
//   steps_61049.cpp   61049 to 61075 but 61072: bookable entry types
//                     MEDEXAM, invoice periods, standard colours, the trace
//                     index, keys and main indexes of the patient data
//                     tables, schedule rights, audit captions
//   steps_61072.cpp   61072: the diagnosis classification CIM10 imported
//                     from CIM10.DB of the database folder, parents first
//   steps_61076.cpp   61076 to 61095: document counters COUNTERS and
//                     up_get_counter_value, stored scripts, assistants, the
//                     call journal, the patient discounts rebuilt with line
//                     numbers
//   steps_62001.cpp   62001 to 62035: contract periods, direction statuses,
//                     group printing, the HL7 queue HL7_EVENTS, the RIS
//                     examinations DATA_HL7, the generated HL7 event blocks
//   steps_62036.cpp   62036 to 62067: schedule models of working users, user
//                     objects of the metadata, currency types, document
//                     counters, parent forms from EDITOR.INI, visibility
//                     conditions of the forms, the debt check right
//   steps_65001.cpp   65001 to 65050: the SIGEMS queue SIGEMS_EVENTS, bill
//                     trigger bodies rebuilt from their stored parts, the
//                     registry of outside reference books, the act view
//                     CMP_VIEW
//   steps_65051.cpp   65051 to 65098: the write-off of stock by rendered
//                     services, replication query templates, protected
//                     patient files, the HTML export settings per language,
//                     the cancel and block marks of service lines
//   steps_66001.cpp   66001 to 66040: the kernel check (66001 stops the run,
//                     unrecorded, after bringing a kernel below version 8
//                     to 8: the setup needs the database to itself), record
//                     event types, the messaging module, the prescription
//                     sheet, the amount in words and currency functions,
//                     contract rates, hotel arrival periods
//   steps_66041.cpp   66041 to 66083: room reservations, the order state of
//                     stock requisitions, bill numbers, audit columns, the
//                     trigger parts rewritten, every table's triggers on,
//                     DS_ and LAB_ tables; the chapter's last step
// A new source of the chapter adds its table here.
#include "tools/vx_setup/steps/engine/stepcatalog.h"

extern const TStepTable Steps50003;
extern const TStepTable Steps52001;
extern const TStepTable Steps53011;
extern const TStepTable Steps54001;
extern const TStepTable Steps54501;
extern const TStepTable Steps60001;
extern const TStepTable Steps60045;
extern const TStepTable Steps61001;
extern const TStepTable Steps61049;
extern const TStepTable Steps61072;
extern const TStepTable Steps61076;
extern const TStepTable Steps62001;
extern const TStepTable Steps62036;
extern const TStepTable Steps65001;
extern const TStepTable Steps65051;
extern const TStepTable Steps66001;
extern const TStepTable Steps66041;

QList<const TStepTable *> Chapter06Tables()
{
    return {&Steps50003, &Steps52001, &Steps53011, &Steps54001, &Steps54501, &Steps60001,
            &Steps60045, &Steps61001, &Steps61049, &Steps61072, &Steps61076, &Steps62001,
            &Steps62036, &Steps65001, &Steps65051, &Steps66001, &Steps66041};
}
