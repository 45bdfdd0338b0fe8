/*
 * Looks up language texts by code and keeps each answer in a sorted string list with the loaded
 * object attached. Find tries the list first and queries the database when the code is new;
 * GetText builds on it. SetAccess must come before the first lookup.
 */
#include "orv_lib/expr/langconsts.h"

#include "orv_lib/dbkernel/access/dbaccess.h"

TLangVal::TLangVal(const QString &code, TLightQuery *query)
{
    query->Close();
    query->SetSQL(QStringLiteral("select LANG_CONST_ID, VALUE from LANG_CONST\r\nwhere CODE = :CODE"));
    query->ParamByName(QStringLiteral("CODE"))->SetAsString(code);
    query->Open();
    if (!query->IsEmpty()) {
        Id = query->GetDataSet()->Fields()[0]->AsInteger();
        Text = query->Access()->GetLangText(query->GetDataSet()->Fields()[1]->AsString());
        Found = true;
    }
    query->Close();
}

TLangConsts::TLangConsts() : TQStringList(true), query_(std::make_unique<TLightQuery>())
{
    SetDuplicates(dupError);
    SetSorted(true);
}

TLangConsts::~TLangConsts() { Clear(); }

void TLangConsts::SetAccess(TDBAccess *access)
{
    access_ = access;
    query_->SetAccess(access);
}

TLangVal *TLangConsts::Find(const QString &code)
{
    if (!access_ || code.isEmpty())
        return nullptr;
    int i = 0;
    if (TQStringList::Find(code, i))
        return static_cast<TLangVal *>(GetObject(i));
    query_->SetAccess(access_);
    auto value = std::make_unique<TLangVal>(code, query_.get());
    TLangVal *v = value.get();
    // A code without a row is stored too, with Found false, so asking again costs no query.
    // Duplicates are errors in this list, which the search above prevents.
    AddObject(code, value.release());
    return v;
}

QString TLangConsts::GetText(const QString &code)
{
    TLangVal *v = Find(code);
    return v && v->Found ? v->Text : QString();
}

void TLangConsts::Clear() { TQStringList::Clear(); }

TLangConsts &LangConsts()
{
    static TLangConsts consts;
    return consts;
}
