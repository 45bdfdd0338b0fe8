#pragma once
// Types the kernel shares with the layers above it: the metadata column
// type and the test for the kernel's audit columns.

#include "orv_lib/platform/data/db.h"

#include <QtCore/QString>

// Column types of METAFIELD.DATATYPE, stored as their ordinal 0..19.
enum TDataType {
    dtUnknown, dtInteger, dtAutoinc, dtString, dtDateTime, dtDate, dtTime, dtMoney, dtNumeric, dtMemo, dtBlob,
    dtBoolean, dtGraphic, dtCours, dtTaux, dtLangString, dtDurationMinutes, dtBit, dtLangMemo, dtFmtMemo
};

// True when the name, ignoring case, is one of the kernel's system columns
// KRN_CREATE_DATE, KRN_CREATE_USER_ID, KRN_MODIFY_DATE, KRN_MODIFY_USER_ID,
// KRN_CREATE_DATABASE_ID, KRN_MODIFY_DATABASE_ID, KRN_GUID.  The schema
// engine uses this one test too.
bool IsKernelAuditField(const QString &name);

// TColor as the settings and the grid keep it: 0x00BBGGRR.
using TColor = quint32;
