#pragma once
// The refusal of a record lock shown to the user: the requested operation
// "is locked by another user" as the header, and the holder's operation,
// user name, date and computer as the details (TfDialog).

#include "orv_lib/proto/blocks.h"

// Shows the dialog (OK only, the caption given); the modal result.
int ShowLockRefusalDialog(const TBlockItem &refused, const QString &requested, const QString &caption);
