#pragma once
// Two operations that steps call while they run, on the step access: the
// user-department rows that the users' own departments need, and an
// existing field declared anew as numeric(19,4).

#include <QtCore/QString>

class TDbStruct;
class TdmMedicine;

// Every user of type 1 (MEDECINS.TYPE = 1) with a department gets a MEDDEP
// row for that department unless he has one: its key from the key pool
// ("MEDDEP"), SPECIALISATION_ID and ARCHIVE (1 or 0) from the user when
// they are not null.  Rows are only added.  While the users are gone
// through, the progress window "Version <stored DATABASE version>" moves
// one step per user (none without users).  No transaction of its own: the
// rows inserted before an error stay, and a second call adds only what is
// missing.
void Synchronize_MEDDEP_and_MEDECINS(TdmMedicine &dm);

// Declares on AStruc's current table the field FieldName altered to
// numeric(19,4), required and hidden as the step access's metadata has it
// (all metadata loaded first when none is), with its caption (its Label,
// else its name): the field's custom lines are carried over and Label set.
// A table or field the metadata does not know declares nothing.  Without
// AStruc: EDBKernelError.
void ConvertFieldToNumeric(TdmMedicine &dm, TDbStruct *AStruc, const QString &FieldName);
