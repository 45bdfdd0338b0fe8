#pragma once
// Language constants: short texts of the table LANG_CONST, one text per
// interface language under a code, read once per process through one cache
// (the formula function LC reads them).

#include "orv_lib/common/lists/lists.h"

#include <QtCore/QPointer>

#include <memory>

class TDBAccess;
class TLightQuery;

// One constant: its id (0 when not found) and the current language's text.
class TLangVal : public TObject
{
public:
    // Loads the constant of code through query (a string parameter).
    TLangVal(const QString &code, TLightQuery *query);

    int Id = 0;
    QString Text;
    bool Found = false;
};

class TLangConsts : public TQStringList
{
public:
    TLangConsts();
    ~TLangConsts() override;

    // The access of the lookups; without one nothing is read.
    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *access);

    // None without an access or for an empty code; a code asked before
    // answers from the cache, a missing one too.
    TLangVal *Find(const QString &code);
    // The text of a found constant, else the empty text.
    QString GetText(const QString &code);
    void Clear() override;

private:
    QPointer<TDBAccess> access_;
    std::unique_ptr<TLightQuery> query_;
};

TLangConsts &LangConsts();
