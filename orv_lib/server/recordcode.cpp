/*
 * Puts the current record into words: its code, the code in quotes, and the question asked before
 * deletion. GetRecordCode holds the rules for finding the code, and the other free functions build
 * on it. TRecordCodeReader applies the same rules but resolves the fields in its constructor, so
 * reading many rows costs no repeated lookup by name. A change to the rules in one has to be made
 * in the other too.
 */
#include "recordcode.h"

#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/cache/dbcache.h"

namespace recordcode_cpp {

void checkCache(const TDBCache *cache, const char *routine)
{
    if (!cache)
        throw EInvalidArgument(QString::fromLatin1(routine) + QStringLiteral(" : Cache is not assigned"));
}

} // namespace recordcode_cpp

QString GetRecordCode(TDBCache *cache)
{
    recordcode_cpp::checkCache(cache, "GetRecordCode");
    // The handler's answer is final: when it leaves the text empty, the fields are not tried.
    if (cache->OnGetRecordCode) {
        QString value;
        cache->OnGetRecordCode(cache, value);
        return value;
    }
    if (!cache->CodeFields.contains(QLatin1Char(','))) {
        // One code field (the usual case, met once per row of a tree level).
        const QString name = cache->CodeFields.trimmed();
        if (!name.isEmpty()) {
            TField *f = cache->FindFieldFast(name);
            // A named field that is missing gives an empty code; LABEL, LIB and CODE are not tried
            // in its place.
            return f ? f->DisplayText() : QString();
        }
    } else {
        QString result;
        // Empty entries are kept, as each place in the list counts for the blanks. With fields
        // A=1, X missing and B=2, "A,X,B" gives "1", then "1 ", then "1  2" with two blanks.
        const QStringList names = SplitNameList(cache->CodeFields, TNameSeparators::Comma, TNameEmpties::Keep);
        for (const QString &name : names) {
            if (!result.isEmpty())
                result += QLatin1Char(' ');
            if (TField *f = cache->FindFieldFast(name))
                result += f->DisplayText();
        }
        return result;
    }
    // Reached when CodeFields is blank. The first field that exists decides, even if its text is
    // empty.
    for (const char *name : {"LABEL", "LIB", "CODE"})
        if (TField *f = cache->FindFieldFast(QString::fromLatin1(name)))
            return f->DisplayText();
    return QString();
}

TRecordCodeReader::TRecordCodeReader(TDBCache *cache) : cache_(cache)
{
    recordcode_cpp::checkCache(cache, "TRecordCodeReader");
    // Whether a handler is used is settled here; one assigned later is not noticed by this reader.
    byEvent_ = bool(cache->OnGetRecordCode);
    if (byEvent_)
        return;
    if (cache->CodeFields.contains(QLatin1Char(','))) {
        joined_ = true;
        // Missing fields are stored as null pointers, so that CodeOrUnknown sets the same blanks
        // as GetRecordCode.
        for (const QString &name : SplitNameList(cache->CodeFields, TNameSeparators::Comma, TNameEmpties::Keep))
            fields_ << cache->FindFieldFast(name);
        return;
    }
    if (const QString name = cache->CodeFields.trimmed(); !name.isEmpty()) {
        fields_ << cache->FindFieldFast(name);
        return;
    }
    for (const char *name : {"LABEL", "LIB", "CODE"})
        if (TField *f = cache->FindFieldFast(QString::fromLatin1(name))) {
            fields_ << f;
            return;
        }
}

QString TRecordCodeReader::CodeOrUnknown() const
{
    if (byEvent_)
        return GetRecordCodeOrUnknown(cache_);
    QString code;
    if (joined_) {
        for (TField *f : fields_) {
            if (!code.isEmpty())
                code += QLatin1Char(' ');
            if (f)
                code += f->DisplayText();
        }
    } else if (TField *f = fields_.value(0)) {
        code = f->DisplayText();
    }
    return code.isEmpty() ? QStringLiteral("???") : code;
}

QString GetRecordCodeOrUnknown(TDBCache *cache)
{
    const QString code = GetRecordCode(cache);
    return code.isEmpty() ? QStringLiteral("???") : code;
}

QString GetQuotedRecordCode(TDBCache *cache)
{
    const QString code = GetRecordCode(cache);
    return code.isEmpty() ? QString() : QStringLiteral(" '") + code + QLatin1Char('\'');
}

bool ConfirmRecordQuestion(TDBCache *cache)
{
    const QString q = GetQuotedRecordCode(cache);
    // Stored before the question is asked, so it is kept after a No as well.
    lccLastRecordCode = q;
    // The question text is taken from the shared tables when they first
    // load; make sure they have.
    FindLCCTable(QStringLiteral("sys_msg"));
    // The quoted code brings its own leading blank: a code A1 adds " 'A1' ?" to the question, no
    // code just " ?".
    return AskYesNo(lccDeleteRecordQuestion + q + QStringLiteral(" ?"));
}
