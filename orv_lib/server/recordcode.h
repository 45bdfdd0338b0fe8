#pragma once
// Texts about the current record of a cached data set: its code (what the
// list and editor windows name a record by) and the deletion question.

#include <QtCore/QString>

#include <QtCore/QList>

class TDBCache;
class TField;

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

// The codes of the records of a cache read row after row (a tree level):
// GetRecordCodeOrUnknown with the fields looked up once.  Valid while the
// cache keeps its fields.
class TRecordCodeReader
{
public:
    explicit TRecordCodeReader(TDBCache *cache);
    QString CodeOrUnknown() const;

private:
    TDBCache *cache_;
    bool byEvent_ = false;
    bool joined_ = false;
    QList<TField *> fields_;
};
