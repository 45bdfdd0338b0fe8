#pragma once
// Texts about the current record of a cached data set: its code (what the
// list and editor windows name a record by) and the deletion question.

#include <QtCore/QString>

class TDBCache;

// The cache's OnGetRecordCode when assigned; else the display texts of the
// CodeFields (a comma list) joined by blanks (a blank goes before each
// field after the text became non-empty, even when the field is missing;
// a missing field adds nothing else); else the display text of the first
// of LABEL, LIB, CODE the cache has; else empty.
QString GetRecordCode(TDBCache *cache);
// GetRecordCode, or "???" when that is empty.
QString GetRecordCodeOrUnknown(TDBCache *cache);
// " '<code>'", or empty when there is no code.
QString GetQuotedRecordCode(TDBCache *cache);
// Asks the deletion question for the current record (Yes/No) and keeps the
// quoted code in lccLastRecordCode; true on Yes.
bool ConfirmRecordQuestion(TDBCache *cache);
