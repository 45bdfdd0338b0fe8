/*
 * Converts values between the server's data types, and holds the type catalogue, the collation
 * order, LIKE matching and date-time text that the conversions rest on. ConvertValue is the
 * centre: it resolves both type names to rows of kTypes through FindType, branches on the target's
 * class, and takes dates through ParseDateTime, CanonicalToDateTime and FormatDateTimeStyle.
 * Failures come back as an invalid QVariant with a server error number and text in err. A
 * character's weight defines equality and order for CollateCompare, SameName and LikeMatch, so a
 * change there moves them together. FindType and DateTimeToCanonical keep per-thread caches; the
 * shared tables are built on first use.
 */
#include "tsql_types.h"
#include "tsql_decimal.h"

#include "sqlserver.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/datetime.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <cmath>

namespace tsql_types_cpp {

using TSql::TypeClass;
using TSql::TypeInfo;

// Row order matters: TypeInfoOfValue picks rows by fixed index, so a row inserted before
// uniqueidentifier shifts what it returns. A storage length of 0 means that the declaration
// decides the size, and -1 means unlimited. A code alone does not name a type: sysname and
// nvarchar both carry 231 and differ in their fixed length.
const TypeInfo kTypes[] = {
    {"bigint", 127, TypeClass::Integer, 8, 19},
    {"int", 56, TypeClass::Integer, 4, 10},
    {"smallint", 52, TypeClass::Integer, 2, 5},
    {"tinyint", 48, TypeClass::Integer, 1, 3},
    {"bit", 104, TypeClass::Bit, 1, 1},
    {"decimal", 106, TypeClass::Exact, 0, 18},
    {"numeric", 108, TypeClass::Exact, 0, 18},
    {"money", 60, TypeClass::Money, 8, 19},
    {"smallmoney", 122, TypeClass::Money, 4, 10},
    {"float", 62, TypeClass::Float, 8, 53},
    {"real", 59, TypeClass::Float, 4, 24},
    {"datetime", 61, TypeClass::DateTime, 8, 23},
    {"smalldatetime", 58, TypeClass::DateTime, 4, 16},
    {"date", 40, TypeClass::DateTime, 3, 10},
    {"datetime2", 42, TypeClass::DateTime, 8, 27},
    {"char", 175, TypeClass::Char, 0, 0},
    {"varchar", 167, TypeClass::Char, 0, 0},
    {"nchar", 239, TypeClass::NChar, 0, 0},
    {"nvarchar", 231, TypeClass::NChar, 0, 0},
    {"sysname", 231, TypeClass::NChar, 256, 0},
    {"text", 35, TypeClass::Text, 16, 0},
    {"ntext", 99, TypeClass::Text, 16, 0},
    {"binary", 173, TypeClass::Binary, 0, 0},
    {"varbinary", 165, TypeClass::Binary, 0, 0},
    {"image", 34, TypeClass::Binary, 16, 0},
    {"timestamp", 189, TypeClass::Binary, 8, 0},
    {"uniqueidentifier", 36, TypeClass::Guid, 16, 0},
    {"sql_variant", 98, TypeClass::Variant, 8016, 0},
    {"xml", 241, TypeClass::Text, -1, 0},
};

// Codes of kTypes the conversions tell apart.
constexpr int kIntId = 56, kSmallIntId = 52, kTinyIntId = 48, kSmallMoneyId = 122, kDateTimeId = 61,
              kSmallDateTimeId = 58, kDateId = 40, kCharId = 175, kNCharId = 239, kNTextId = 99, kBinaryId = 173,
              kImageId = 34, kXmlId = 241;

// Short names for output, in lower case; FormatDateTimeStyle raises the first letter itself.
const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
// Full names for input. ParseDateTime compares a lower-cased word as a prefix of these, so they
// must stay in lower case and in calendar order.
const char *const kMonthNames[] = {"january", "february", "march", "april", "may", "june", "july", "august",
                                   "september", "october", "november", "december"};

// Sort weight of one character under the collation.
inline uint weight(QChar c)
{
    // Case is dropped here, so upper and lower case of a letter weigh the same. Doubling the code
    // leaves an odd number free after each letter: Е (0x0415) weighs 0x082A, Ё takes 0x082B and Ж
    // (0x0416) follows with 0x082C.
    QChar u = Cp1251::upper(c);
    ushort code = u.unicode();
    if (code == 0x0401)               // Ё sorts right after Е
        return (0x0415u << 1) | 1u;
    return uint(code) << 1;
}

// Order of characters in LIKE ranges ([a-z]) under the collation: blanks,
// punctuation and symbols first, then digits, Latin and Cyrillic letters.
inline uint rangeWeight(QChar c)
{
    // The rank goes above bit 20, while a weight needs at most 17 bits, so the rank decides first
    // and the weight orders characters within one rank.
    const uint rank = c.isDigit() ? 2u : !c.isLetter() ? 1u : c.unicode() < 0x0400 ? 3u : 4u;
    return (rank << 20) | weight(c);
}

// Pads with a zero to two digits and does not cut longer numbers.
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Text for CAST of a float without a style. Plain notation serves magnitudes from 0.0001 up to
// below 1000000; outside that range the exponent form is built by hand, because the server writes
// at least three exponent digits.
QString floatText(double d)
{
    // The server's float-to-text (style 0): up to 6 significant digits.
    if (d == 0)
        return QStringLiteral("0");
    double a = std::fabs(d);
    if (a >= 1e-4 && a < 1e6) {
        QString s = QString::number(d, 'g', 6);
        return s;
    }
    // Five decimals make six significant digits. 1000000 comes as 1.00000e+06; the loop below
    // strips the zeros and then the point, leaving 1, and the exponent is padded to 006, which
    // gives 1e+006.
    QString s = QString::number(d, 'e', 5);
    // 1.23457e+06 -> 1.23457e+006
    int e = int(s.indexOf(u'e'));
    QString mant = s.left(e);
    while (mant.contains(u'.') && (mant.endsWith(u'0') || mant.endsWith(u'.')))
        mant.chop(1);
    QString exp = s.mid(e + 1);
    QChar sign = exp[0];
    QString digits = exp.mid(1);
    while (digits.size() < 3)
        digits.prepend(u'0');
    return mant + u'e' + sign + digits;
}

// Reads a number in text for the integer and float targets. Returns false on bad syntax; isInteger
// tells whether the text was written without a point or exponent, so 1e3 is a valid number but
// does not count as an integer, and ConvertValue refuses it for int.
bool parseNumber(const QString &text, double &out, bool &isInteger)
{
    QString t = text.trimmed();
    // Blank text counts as the integer 0, so converting '' to int gives 0 and no error.
    if (t.isEmpty()) {
        out = 0;
        isInteger = true;
        return true;
    }
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!re.match(t).hasMatch())
        return false;
    bool ok = false;
    out = t.toDouble(&ok);
    isInteger = !t.contains(u'.') && !t.contains(u'e') && !t.contains(u'E');
    return ok;
}

// Type name for error messages; a value without a declared type is reported as varchar.
QString typeDisplay(const TSql::TypeSpec &t)
{
    return t.name.isEmpty() ? QStringLiteral("varchar") : t.name;
}

} // namespace tsql_types_cpp

namespace tsql_types_cpp {

// Building a local-time QDateTime asks the C library for the zone on every
// call, which dominates reading date-time columns.  The offset from UTC of
// local time is cached per date and hour; the value carries that fixed
// offset, which names the same instant and the same wall-clock time.
// Stored date-times are wall-clock values without a zone: they come back
// with the UTC time spec, so that no zone lookup or daylight-saving shift
// can touch them (callers read date() and time()).
QDateTime localDateTime(const QDate &date, const QTime &time) { return QDateTime(date, time, Qt::UTC); }

// A value as a column of the type keeps it: datetime in steps of 1/300 s
// (.xx0, .xx3, .xx7; a last digit of 9 goes up), smalldatetime to the minute
// (29.999 s and more go up), date without its time.
QDateTime roundForType(const QDateTime &dt, int typeId)
{
    // Rounded values are wall-clock times like the stored ones (UTC spec: no zone lookups).
    if (!dt.isValid())
        return dt;
    // The last digit of the milliseconds picks the step: 0 and 1 go to 0, 2 to 4 go to 3, 5 to 8
    // go to 7, and 9 goes up to the next 0. So .125 becomes .127 and .999 carries on, past
    // midnight to the next day if need be, which is why addMSecs works on the whole date-time and
    // not on the time alone.
    if (typeId == kDateTimeId) {
        const QTime t = dt.time();
        const int d = t.msec() % 10;
        const int step = d <= 1 ? -d : d <= 4 ? 3 - d : d <= 8 ? 7 - d : 10 - d;
        return step ? localDateTime(dt.date(), t).addMSecs(step) : dt;
    }
    if (typeId == kSmallDateTimeId) {
        const QTime t = dt.time();
        const QDateTime r = localDateTime(dt.date(), QTime(t.hour(), t.minute()));
        // The limit is 29.999 s, not 30 s: 12:35:29.998 stays 12:35 and 12:35:29.999 becomes
        // 12:36. Adding 60 seconds to the full date-time carries over hours and days.
        return t.second() * 1000 + t.msec() >= 29999 ? r.addSecs(60) : r;
    }
    if (typeId == kDateId)
        return localDateTime(dt.date(), QTime(0, 0));
    return dt;
}

} // namespace tsql_types_cpp

namespace tsql_types_cpp {

// Type names by their length and first and last letters: a bucket holds one
// name, compared in full ignoring ASCII case; names sharing a bucket, and
// names with other characters, go through the hash.  Values are converted
// many times per statement and each conversion asks for the class of both
// types: hashing the name each time cost more than the conversion.
constexpr int kTypeBuckets = 256;
// The marker borrows a real row's address, so bigint's own bucket also reads as shared. That is
// harmless: typeByBucket then answers "not known" and the hash finds the name.
const TSql::TypeInfo *const kSharedBucket = &kTypes[0];   // marks a bucket of several names

// Folds A to Z only; other characters pass unchanged, so typeByBucket has to look for non-ASCII
// characters itself.
inline char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// The last names looked up, each by the storage of its text: a column's or
// value's type is asked for again and again through copies of one string.
// A kept copy holds that storage, so while it is kept no other text can
// take its place (a change would copy it first).  Strings without storage
// of their own are not kept.
struct NameHit {
    QString name;
    const TSql::TypeInfo *type = nullptr;
};
// Placed by the address of the text.
constexpr size_t kNameHits = 64;
// One array for each thread, so lookups need no lock. A slot holds one name, and a later name that
// falls on the same slot simply replaces it.
thread_local std::array<NameHit, kNameHits> nameHits;
inline NameHit &nameHitFor(const QString &s)
{
    // The low four bits of an address vary little because of allocation alignment, so they are
    // dropped before the slot is chosen.
    return nameHits[(reinterpret_cast<quintptr>(s.constData()) >> 4) % kNameHits];
}

// Tells whether the string holds a reference-counted buffer. String literals and raw-data strings
// do not: keeping a copy of one would not keep its memory, and the same address could later hold
// another text.
bool ownsStorage(const QString &s) { return const_cast<QString &>(s).data_ptr().d_ptr() != nullptr; }   // only read

// Mixes length, first and last letter into 0..255. "int" gives 3*37 + 105*11 + 116 = 1382, which
// is bucket 102, and "INT" gives the same because both letters are folded. The size must be at
// least 1, since the callers read the first and last character.
int typeBucket(qsizetype size, char16_t first, char16_t last)
{
    return int((quint64(size) * 37 + foldAscii(first) * 11 + foldAscii(last)) & (kTypeBuckets - 1));
}

// Builds the table once, on first use; initialisation of a function-local static is thread-safe.
const std::array<const TSql::TypeInfo *, kTypeBuckets> &typeBuckets()
{
    static const std::array<const TSql::TypeInfo *, kTypeBuckets> buckets = [] {
        std::array<const TSql::TypeInfo *, kTypeBuckets> b{};
        std::array<bool, kTypeBuckets> shared{};
        for (const TSql::TypeInfo &t : kTypes) {
            const qsizetype n = qsizetype(std::strlen(t.name));
            const int k = typeBucket(n, char16_t(t.name[0]), char16_t(t.name[n - 1]));
            // A name listed twice would otherwise collide with itself and mark its bucket as
            // shared.
            if (b[k] && std::strcmp(b[k]->name, t.name) == 0)
                continue;   // the first of a name holds
            // From the second name on the bucket stays shared: its pointer is cleared, and the
            // flag makes further names land here too.
            if (b[k] || shared[k]) {
                shared[k] = true;
                b[k] = nullptr;
                continue;
            }
            b[k] = &t;
        }
        // The marker is set only after the loop, because during it a non-null entry must be a real
        // row whose name can be compared.
        for (int k = 0; k < kTypeBuckets; ++k)
            if (shared[k])
                b[k] = kSharedBucket;
        return b;
    }();
    return buckets;
}

// The type of that name by its bucket: found, none of that name (nullptr,
// *sure set), or not known here (nullptr, *sure clear).
const TSql::TypeInfo *typeByBucket(const QString &name, bool *sure)
{
    *sure = false;
    // Longer names than 32 characters are left to the hash, and the empty name must stop here
    // because the bucket needs a first and a last character.
    const qsizetype n = name.size();
    if (n == 0 || n > 32)
        return nullptr;
    const char16_t *d = reinterpret_cast<const char16_t *>(name.constData());
    const TSql::TypeInfo *t = typeBuckets()[size_t(typeBucket(n, d[0], d[n - 1]))];
    if (t == kSharedBucket)
        return nullptr;
    if (t) {
        // A name equal to the bucket's is all ASCII.
        qsizetype i = 0;
        // The catalogue name ends with a zero byte, which stops the loop if it is the shorter one;
        // the check after the loop then makes sure that it is not the longer one.
        while (i < n && t->name[i] && foldAscii(d[i]) == char16_t(t->name[i]))
            ++i;
        if (i == n && !t->name[n]) {
            *sure = true;
            return t;
        }
    }
    // An ASCII name that differs from the single entry of its bucket, or whose bucket is empty, is
    // certainly not in the table. With a character outside ASCII the caller has to compare by full
    // case folding.
    for (qsizetype i = 0; i < n; ++i)
        if (d[i] >= 0x80)
            return nullptr;
    *sure = true;
    return nullptr;
}

} // namespace tsql_types_cpp

namespace TSql {

static const TypeInfo *findTypeByName(const QString &name);

// Finds a type by name in any case, or returns nullptr. The result points into kTypes and stays
// valid for the life of the program, so callers may keep it. Names with their own buffer are
// answered from nameHits by address alone, without reading the text; others are looked up each
// time.
const TypeInfo *FindType(const QString &name)
{
    using namespace tsql_types_cpp;
    const bool owned = ownsStorage(name);
    if (owned) {
        NameHit &h = nameHitFor(name);
        // The same address and size mean the same text, because the kept copy shares the buffer
        // and holds it. A remembered nullptr is an answer as well, so unknown names are not
        // searched again.
        if (h.name.constData() == name.constData() && h.name.size() == name.size())
            return h.type;
        const TypeInfo *t = findTypeByName(name);
        // Storing the name is what keeps the buffer alive; a slot with just the address would give
        // wrong types once the memory is reused.
        h.name = name;
        h.type = t;
        return t;
    }
    return findTypeByName(name);
}

// Goes from the cheapest way to the dearest: bucket, hash by the name as written, full case
// folding for names outside ASCII, hash by lower case. The later steps serve names for which the
// bucket could not decide.
static const TypeInfo *findTypeByName(const QString &name)
{
    bool sure = false;
    if (const TypeInfo *t = tsql_types_cpp::typeByBucket(name, &sure); t || sure)
        return t;
    // By the name as written (mostly lower case already), then by its lower case.
    static const QHash<QString, const TypeInfo *> byName = [] {
        // The first row of a name wins, as in typeBuckets; the two must agree, or the answer would
        // depend on the way a name was found.
        QHash<QString, const TypeInfo *> h;
        for (const TypeInfo &t : tsql_types_cpp::kTypes)
            if (!h.contains(QString::fromLatin1(t.name)))
                h.insert(QString::fromLatin1(t.name), &t);
        return h;
    }();
    if (const TypeInfo *t = byName.value(name))
        return t;
    for (const QChar c : name)
        if (c.unicode() >= 0x80) {
            // a character outside ASCII may still fold to a letter of a name
            for (const TypeInfo &t : tsql_types_cpp::kTypes)
                if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
                    return &t;
            return nullptr;
        }
    return byName.value(name.toLower());
}

// An empty or unlisted name gives Unknown, which ConvertValue takes as "guess from the value" for
// a source and "leave unchanged" for a target.
TypeClass ClassOf(const TypeSpec &t)
{
    const TypeInfo *i = FindType(t.name);
    return i ? i->cls : TypeClass::Unknown;
}

// Text covers text, ntext and also xml, since the catalogue gives xml that class.
bool IsCharacter(const TypeSpec &t)
{
    TypeClass c = ClassOf(t);
    return c == TypeClass::Char || c == TypeClass::NChar || c == TypeClass::Text;
}

bool IsNumeric(const TypeSpec &t)
{
    TypeClass c = ClassOf(t);
    return c == TypeClass::Integer || c == TypeClass::Bit || c == TypeClass::Exact || c == TypeClass::Float ||
           c == TypeClass::Money;
}

// Bytes a column of the type takes: -1 for unlimited and 0 for an unknown type. A fixed length
// from the catalogue wins over the declared one.
int StorageLength(const TypeSpec &t)
{
    const TypeInfo *i = FindType(t.name);
    if (!i)
        return 0;
    if (i->fixedLength)
        return i->fixedLength;
    if (i->cls == TypeClass::Exact) {
        // Decimals grow in steps with their precision, and a missing precision counts as 18. So
        // decimal(9) takes 5 bytes, plain decimal 9 and decimal(20) 13.
        int p = t.precision ? t.precision : 18;
        return p <= 9 ? 5 : p <= 19 ? 9 : p <= 28 ? 13 : 17;
    }
    // Tested before the doubling below, otherwise nvarchar(max) would come out as -2. A declared
    // nvarchar(50) gives 100.
    if (t.length < 0)
        return -1;
    return i->cls == TypeClass::NChar ? t.length * 2 : t.length;
}

// Column declaration for storing values of the type. Date-times and identifiers fall to the
// default and are kept as text; the canonical date-time form has fixed width with the year first,
// so its text order is its time order.
QString StorageDecl(const TypeSpec &t)
{
    switch (ClassOf(t)) {
    case TypeClass::Integer:
    case TypeClass::Bit:
        return QStringLiteral("INTEGER");
    case TypeClass::Float:
        return QStringLiteral("REAL");
    case TypeClass::Exact:
    case TypeClass::Money:
        return QString();   // no affinity: an exact text of more than 15 digits stays as it is
    case TypeClass::Binary:
        return QStringLiteral("BLOB");
    case TypeClass::Variant:
        return QString();
    default:
        return QStringLiteral("TEXT COLLATE TSQL");
    }
}

// Guesses a server type from the Qt type a value carries, for values without a declared type. An
// unlisted Qt type gives a spec with an empty name, which ClassOf reports as Unknown.
// TypeInfoOfValue makes the same choices as catalogue rows, so the two switches must be changed
// together.
TypeSpec TypeOfValue(const QVariant &v)
{
    // Names with storage of their own, so that the lookups of their types
    // are answered by FindType's kept ones.
    static const struct {
        QString bit = QString::fromLatin1("bit"), int_ = QString::fromLatin1("int"),
                bigint = QString::fromLatin1("bigint"), float_ = QString::fromLatin1("float"),
                datetime = QString::fromLatin1("datetime"), varbinary = QString::fromLatin1("varbinary"),
                uniqueidentifier = QString::fromLatin1("uniqueidentifier"), varchar = QString::fromLatin1("varchar");
    } names;
    TypeSpec t;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        t.name = names.bit;
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
        t.name = names.int_;
        break;
    // Unsigned 32-bit values go to bigint because the upper half of their range does not fit int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        t.name = names.bigint;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        t.name = names.float_;
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        t.name = names.datetime;
        break;
    case QMetaType::QByteArray:
        t.name = names.varbinary;
        // Read in place to save a copy of the bytes. The length is at least 1, so an empty value
        // becomes varbinary(1); a length of 0 would mean "not given" elsewhere.
        t.length = std::max(1, int(static_cast<const QByteArray *>(v.constData())->size()));
        break;
    case QMetaType::QUuid:
        t.name = names.uniqueidentifier;
        break;
    case QMetaType::QString:
        t.name = names.varchar;
        t.length = std::max(1, int(static_cast<const QString *>(v.constData())->size()));
        break;
    case QMetaType::QChar:
        t.name = names.varchar;
        t.length = 1;
        break;
    default:
        break;
    }
    return t;
}

// Gives a ready spec for a catalogue row without building one. The reference is to a static object
// and stays valid. The codes listed are those TypeInfoOfValue can return; other rows, decimal for
// example, come back as varchar, and nullptr gives a spec without a name.
const TypeSpec &TypeKindOf(const TypeInfo *t)
{
    static const struct Kinds {
        TypeSpec none, bit = MakeType("bit"), int_ = MakeType("int"), bigint = MakeType("bigint"),
                       float_ = MakeType("float"), datetime = MakeType("datetime"), varbinary = MakeType("varbinary"),
                       guid = MakeType("uniqueidentifier"), varchar = MakeType("varchar");
    } kinds;
    if (!t)
        return kinds.none;
    switch (t->typeId) {
    case 104: return kinds.bit;
    case 56: return kinds.int_;
    case 127: return kinds.bigint;
    case 62: return kinds.float_;
    case 61: return kinds.datetime;
    case 165: return kinds.varbinary;
    case 36: return kinds.guid;
    default: return kinds.varchar;
    }
}

// Same choice as TypeOfValue, but without a spec, a string or a length, for callers that need just
// the catalogue row. The indexes follow the order of kTypes.
const TypeInfo *TypeInfoOfValue(const QVariant &v)
{
    using tsql_types_cpp::kTypes;
    // The entries of kTypes that TypeOfValue's names find.
    const TypeInfo *const bit = &kTypes[4], *const int_ = &kTypes[1], *const bigint = &kTypes[0],
                          *const float_ = &kTypes[9], *const datetime = &kTypes[11], *const varbinary = &kTypes[23],
                          *const guid = &kTypes[26], *const varchar = &kTypes[16];
    switch (v.metaType().id()) {
    case QMetaType::Bool: return bit;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar: return int_;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return bigint;
    case QMetaType::Double:
    case QMetaType::Float: return float_;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: return datetime;
    case QMetaType::QByteArray: return varbinary;
    case QMetaType::QUuid: return guid;
    case QMetaType::QString:
    case QMetaType::QChar: return varchar;
    default: return nullptr;
    }
}

// The type as written in a declaration, such as varchar(20), nvarchar(max) or decimal(10,2).
QString TypeText(const TypeSpec &t)
{
    switch (ClassOf(t)) {
    case TypeClass::Char:
    case TypeClass::NChar:
    case TypeClass::Binary:
        // sysname, image and timestamp have a set size and are written without parentheses.
        // FindType cannot return nullptr here, as the class was found through the same name.
        if (FindType(t.name)->fixedLength)
            return t.name;
        return QStringLiteral("%1(%2)").arg(t.name, t.length < 0 ? QStringLiteral("max") : QString::number(t.length));
    case TypeClass::Exact:
        return QStringLiteral("%1(%2,%3)").arg(t.name, QString::number(t.precision), QString::number(t.scale));
    default:
        return t.name;
    }
}

// Packs a type into one argument string that TypeFromArg can read back. Precision and scale are
// kept for exact types with a known precision; for the rest the name goes alone and a length is
// lost.
QString TypeArg(const TypeSpec &t)
{
    if (ClassOf(t) == TypeClass::Exact && t.precision > 0)
        return TypeText(t);
    return t.name;
}

// Reverse of TypeArg. Numbers in parentheses are taken as precision and scale, not as a length,
// because TypeArg writes them for exact types only.
TypeSpec TypeFromArg(const QString &text)
{
    TypeSpec t;
    const qsizetype open = text.indexOf(u'(');
    if (open < 0) {
        t.name = text;
        return t;
    }
    t.name = text.left(open);
    // Takes what stands between the parentheses and relies on the closing one being the last
    // character: in "decimal(10,2)" the opening one is at 7 and the size is 13, so 4 characters
    // from 8 give "10,2". A missing number reads as 0.
    const QStringList ps = text.mid(open + 1, text.size() - open - 2).split(u',');
    t.precision = ps.value(0).toInt();
    t.scale = ps.value(1).toInt();
    return t;
}

// Writes exactly 23 characters without a terminating zero and returns 23, or returns 0 and leaves
// the buffer unwritten when dt is invalid or its year does not fit four digits.
int DateTimeToCanonical(const QDateTime &dt, char (&out)[23])
{
    // "yyyy-MM-dd HH:mm:ss.zzz" written digit by digit (the formatter costs
    // more than the insert itself); other years take the formatter.
    if (!dt.isValid())
        return 0;
    // Dates mostly repeat from one value to the next: the last day's text
    // is kept (per thread) and its calendar arithmetic not done again.
    struct DayText
    {
        // No valid date has this day number, so the first call on a thread fills the text before
        // it is used.
        qint64 julianDay = std::numeric_limits<qint64>::min();
        bool fits = false;   // a year 0..9999
        char text[11];       // "yyyy-MM-dd "
    };
    thread_local DayText last;
    const QDate date = dt.date();
    const qint64 julianDay = date.toJulianDay();
    // Writes v right to left with leading zeros; digits beyond the width are lost, so the caller
    // must make sure that the value fits.
    auto put = [](char *p, int v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = char('0' + v % 10);
            v /= 10;
        }
    };
    if (julianDay != last.julianDay) {
        int y = 0, mo = 0, d = 0;
        date.getDate(&y, &mo, &d);
        last.julianDay = julianDay;
        // The flag is kept with the day, so a repeated date outside 0..9999 is turned away without
        // new calendar work.
        last.fits = y >= 0 && y <= 9999;
        if (last.fits) {
            put(last.text, y, 4);
            last.text[4] = '-';
            put(last.text + 5, mo, 2);
            last.text[7] = '-';
            put(last.text + 8, d, 2);
            last.text[10] = ' ';
        }
    }
    if (!last.fits)
        return 0;
    std::memcpy(out, last.text, 11);
    // The time is cut from one number: 13:05:09.250 is 47109250 ms, where dividing by 3600000
    // gives 13, by 60000 gives 785 and modulo 60 leaves 5, by 1000 gives 47109 and modulo 60
    // leaves 9, and the rest is 250.
    const int ms = dt.time().msecsSinceStartOfDay();
    char *p = out + 11;
    auto putOn = [&p, &put](int v, int width) {
        put(p, v, width);
        p += width;
    };
    putOn(ms / 3600000, 2);
    *p++ = ':';
    putOn(ms / 60000 % 60, 2);
    *p++ = ':';
    putOn(ms / 1000 % 60, 2);
    *p++ = '.';
    putOn(ms % 1000, 3);
    return 23;
}

QString DateTimeToCanonical(const QDateTime &dt)
{
    char text[23];
    // 0 stands both for an invalid value, which toString turns into an empty string, and for a
    // year that needs the formatter.
    if (DateTimeToCanonical(dt, text) == 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return QString::fromLatin1(text, 23);
}

// Reads stored date-time text. The fixed form is tried first, then Qt's parser, and at last
// ParseDateTime with month, day, year order, so the result is invalid only if that fails too.
QDateTime CanonicalToDateTime(const QString &s)
{
    // Fast path for the stored form; QDateTime::fromString is far slower.
    if (s.size() == 23 && s[4] == u'-' && s[7] == u'-' && s[10] == u' ' && s[13] == u':' && s[16] == u':' &&
        s[19] == u'.') {
        // Returns -1 at the first character that is not a digit; digits alone cannot give a
        // negative number, so one test per field is enough.
        auto num = [&](int from, int len) {
            int v = 0;
            for (int i = from; i < from + len; ++i) {
                ushort c = s[i].unicode();
                if (c < '0' || c > '9')
                    return -1;
                v = v * 10 + (c - '0');
            }
            return v;
        };
        int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), sec = num(17, 2),
            ms = num(20, 3);
        if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && sec >= 0 && ms >= 0) {
            QDate date(y, mo, d);
            QTime time(h, mi, sec, ms);
            if (date.isValid() && time.isValid())
                return tsql_types_cpp::localDateTime(date, time);
        }
    }
    QDateTime d = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!d.isValid())
        return ParseDateTime(s, QStringLiteral("mdy"));
    // fromString yields a local-time value; it is rebuilt from its date and time so that it
    // carries the UTC spec like those of the fast path.
    return tsql_types_cpp::localDateTime(d.date(), d.time());
}

// Strict reader for the 23-byte stored form, working on bytes without a QString. On false, date
// and time are left as they were, and the caller may try a looser parser.
bool CanonicalDateTimeParts(const char *s, int size, QDate &date, QTime &time)
{
    if (!s || size != 23 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':' || s[19] != '.')
        return false;
    auto num = [s](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            const char c = s[i];
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), sec = num(17, 2),
              ms = num(20, 3);
    // The -1 that num gives for a bad field fails these limits as well. Year 0 is refused because
    // QDate has no such year.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59 || ms < 0)
        return false;
    if (d > DaysInMonth(y, mo))
        return false;
    // Day number of the proleptic Gregorian date (the form QDate keeps),
    // counted here rather than through the calendar for every value read.
    const int a = mo <= 2 ? 1 : 0;
    // January and February count as months 10 and 11 of the year before, so a leap day falls at
    // the end of the counted year. For 2000-01-01: yy is 6799, mm is 10, and 1 + 306 + 2481635 +
    // 1699 - 67 + 16 - 32045 gives day 2451545.
    const qint64 yy = qint64(y) + 4800 - a;
    const qint64 mm = mo + 12 * a - 3;
    const qint64 jd = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    date = QDate::fromJulianDay(jd);
    time = QTime::fromMSecsSinceStartOfDay(((h * 60 + mi) * 60 + sec) * 1000 + ms);
    return true;
}

QDateTime CanonicalToDateTime(const char *s, int size)
{
    // The stored form read straight from its bytes; anything else as text.
    QDate date;
    QTime time;
    if (CanonicalDateTimeParts(s, size, date, time))
        return tsql_types_cpp::localDateTime(date, time);
    return CanonicalToDateTime(QString::fromUtf8(s, size));
}

// Reads date-time text as the server does for a character value and returns an invalid QDateTime
// if it cannot. The patterns are tried in turn: year first with dashes, six digits, eight digits,
// three numbers with a separator, month names, and otherwise a time alone, which falls on
// 1900-01-01. The style can override DATEFORMAT for dates with separators.
QDateTime ParseDateTime(const QString &textIn, const QString &dateFormat, int style)
{
    using namespace tsql_types_cpp;
    QString text = textIn.trimmed();
    if (text.isEmpty())
        return localDateTime(QDate(1900, 1, 1), QTime(0, 0));
    int y = 1900, mo = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
    bool haveDate = false;
    QString rest = text;

    // Sets h, mi, s and ms of the enclosing function. An empty time is valid and leaves midnight.
    auto parseTime = [&](QString t) -> bool {
        t = t.trimmed();
        if (t.isEmpty())
            return true;
        bool pm = false, am = false;
        if (t.endsWith(QLatin1String("PM"), Qt::CaseInsensitive)) {
            pm = true;
            t.chop(2);
        } else if (t.endsWith(QLatin1String("AM"), Qt::CaseInsensitive)) {
            am = true;
            t.chop(2);
        }
        t = t.trimmed();
        static const QRegularExpression tre(
            QStringLiteral("^(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?(?:[.:](\\d{1,7}))?$"));
        auto m = tre.match(t);
        if (!m.hasMatch())
            return false;
        h = m.captured(1).toInt();
        mi = m.captured(2).toInt();
        s = m.captured(3).toInt();
        QString frac = m.captured(4);
        if (!frac.isEmpty()) {
            // After a point the digits are a fraction of a second, after a colon they count
            // milliseconds: 10:20:30.5 means 500 ms and 10:20:30:5 means 5 ms.
            if (t.contains(QLatin1String(".")))
                ms = int(std::lround(QString(QStringLiteral("0.") + frac).toDouble() * 1000));
            else
                ms = frac.toInt();
            // Rounding may reach 1000, as .9996 does, and QTime would refuse that, so it is held
            // at 999 and not carried into the seconds.
            if (ms > 999)
                ms = 999;
        }
        // 1 PM becomes 13 while 12 PM stays 12; below, 12 AM becomes 0.
        if (pm && h < 12)
            h += 12;
        if (am && h == 12)
            h = 0;
        return h < 24 && mi < 60 && s < 60;
    };

    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ](.*))?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{8})(?:[T ](.*))?$"));
    // The \2 asks for the same separator both times, so 04/15-96 does not match.
    static const QRegularExpression sep(
        QStringLiteral("^(\\d{1,4})([./-])(\\d{1,2})\\2(\\d{1,4})(?:\\s+(.*))?$"));
    static const QRegularExpression sixDigits(QStringLiteral("^(\\d{6})(?:\\s+(.*))?$"));
    static const QRegularExpression hasLetters(QStringLiteral("[A-Za-z]{3}"));
    // A year written first: y-m-d, or y-d-m where DATEFORMAT puts the day before the month.
    const QString df = dateFormat.toLower();
    const bool dayFirst = df == QLatin1String("dmy") || df == QLatin1String("dym") || df == QLatin1String("ydm");
    QString timePart;
    QRegularExpressionMatch m;
    if ((m = iso.match(text)).hasMatch()) {
        // yyyy-mm-ddThh:mm:ss is ISO 8601 under every DATEFORMAT; with a blank or no time it follows it.
        const bool isoT = text.size() > 10 && text[m.capturedStart(4) - 1] == u'T';
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        // Under dmy, 2024-05-04 is read as 5 April, but 2024-05-04T00:00:00 as 4 May.
        if (dayFirst && !isoT)
            std::swap(mo, d);
        timePart = m.captured(4);
        haveDate = true;
    } else if ((m = sixDigits.match(text)).hasMatch()) {
        // yymmdd
        const QString c = m.captured(1);
        y = c.left(2).toInt();
        // Two-digit years turn at 50: 49 is 2049 and 50 is 1950. The same rule stands in the other
        // branches that accept short years.
        y += y < 50 ? 2000 : 1900;
        mo = c.mid(2, 2).toInt();
        d = c.mid(4, 2).toInt();
        timePart = m.captured(2);
        haveDate = true;
    } else if ((m = compact.match(text)).hasMatch()) {
        QString c = m.captured(1);
        y = c.left(4).toInt();
        mo = c.mid(4, 2).toInt();
        d = c.mid(6, 2).toInt();
        timePart = m.captured(2);
        haveDate = true;
    } else if ((m = sep.match(text)).hasMatch()) {
        int a = m.captured(1).toInt(), b = m.captured(3).toInt(), c = m.captured(4).toInt();
        QString order = dateFormat.toLower();
        // A four-digit first number can only be the year, so it overrides the style's order.
        // Otherwise a style with a known order beats DATEFORMAT, and any other style leaves
        // DATEFORMAT in force.
        if (m.captured(1).size() == 4) {
            order = dayFirst && style == 0 ? QStringLiteral("ydm") : QStringLiteral("ymd");
        } else if (style == 103 || style == 104 || style == 105 || style == 3 || style == 4 || style == 5) {
            order = QStringLiteral("dmy");
        } else if (style == 101 || style == 110 || style == 1 || style == 10) {
            order = QStringLiteral("mdy");
        }
        // The order's letters hand out the numbers: 04/15/96 under mdy sets the month to 4, the
        // day to 15 and the year to 96, which becomes 1996 below. An order that is not three
        // letters long is read as mdy.
        int vals[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            QChar o = order.size() == 3 ? order[k] : QChar(u"mdy"[k]);
            if (o == u'y')
                y = vals[k];
            else if (o == u'm')
                mo = vals[k];
            else
                d = vals[k];
        }
        if (y < 100)
            y += y < 50 ? 2000 : 1900;
        timePart = m.captured(5);
        haveDate = true;
    } else if (hasLetters.match(text).hasMatch()) {
        // Alphabetic dates: the month's name (or its first three letters) with the day and a
        // four-digit (or two-digit) year in any of the server's orders: Apr 15 1996, 15 April,
        // 1996, 1996 APR 15, April 1996, ...  Words with ':' or AM/PM are the time.
        static const QRegularExpression gaps(QStringLiteral("[\\s,]+"));
        const QStringList words = text.split(gaps, Qt::SkipEmptyParts);
        QStringList numbers, timeWords;
        // Zero marks that no month has been seen yet; the default of January would hide a text
        // without one.
        mo = 0;
        for (const QString &w : words) {
            const QString lw = w.toLower();
            int month = 0;
            // Any beginning of a month name from three letters on counts, so apr, sept and
            // september are all found.
            if (lw.size() >= 3 && lw[0].isLetter())
                for (int k = 0; k < 12; ++k)
                    if (QLatin1String(kMonthNames[k]).startsWith(lw))
                        month = k + 1;
            // A month is taken once and only before the time begins. A second month word matches
            // none of the branches below and makes the whole text invalid, as a weekday name does.
            if (month && !mo && timeWords.isEmpty())
                mo = month;
            else if (w.contains(u':') || lw == QLatin1String("am") || lw == QLatin1String("pm") ||
                     lw.endsWith(QLatin1String("am")) || lw.endsWith(QLatin1String("pm")) || !timeWords.isEmpty())
                timeWords << w;
            else if (!w.isEmpty() && std::all_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); }))
                numbers << w;
            else
                return QDateTime();
        }
        if (!mo || numbers.isEmpty() || numbers.size() > 2)
            return QDateTime();
        // The four-digit number is the year wherever it stands, so 1996 APR 15 and Apr 15 1996
        // give the same date.
        int yearAt = -1;
        for (int k = 0; k < numbers.size(); ++k)
            if (numbers[k].size() == 4)
                yearAt = k;
        if (yearAt < 0)
            yearAt = numbers.size() - 1;   // Apr 15 96: the last number is the year
        y = numbers[yearAt].toInt();
        if (numbers[yearAt].size() <= 2)
            y += y < 50 ? 2000 : 1900;
        // With two numbers the one that is not the year is the day; with one, the day is the
        // first, so April 1996 gives 1 April 1996.
        d = numbers.size() == 2 ? numbers[1 - yearAt].toInt() : 1;
        timePart = timeWords.join(u' ');
        haveDate = true;
    } else {
        timePart = text;
    }
    if (!parseTime(timePart))
        return QDateTime();
    (void)haveDate;
    QDate date(y, mo, d);
    // QDate checks the day against the month here, so 30 February fails at this point for every
    // form. The server's datetime starts with the year 1753.
    if (!date.isValid() || y < 1753)
        return QDateTime();
    return localDateTime(date, QTime(h, mi, s, ms));
}

// Writes a date-time in a CONVERT style. Styles with a layout of their own are settled in the
// first switch by their full number; the rest share a layout with the style 100 lower and differ
// in the width of the year. An unknown style gives a null string. The date must be valid, because
// its month indexes kMonths.
QString FormatDateTimeStyle(const QDateTime &dt, int style)
{
    using namespace tsql_types_cpp;
    QDate d = dt.date();
    QTime t = dt.time();
    // These styles below 100 show a four-digit year too; the others below 100 show two digits.
    bool century = style >= 100 || style == 0 || style == 9 || style == 13 || style == 20 || style == 21 ||
                   style == 23 || style == 126 || style == 127;
    int base = style >= 100 ? style - 100 : style;
    QString yy = century ? QString::number(d.year()) : twoDigits(d.year() % 100);
    QString dd = twoDigits(d.day()), mm = twoDigits(d.month());
    auto ampm = [&]() {
        // Twelve-hour clock: hours 0 and 12 both show as 12, and 13 shows as 1. The hour is padded
        // with a blank, so style 0 gives "Apr 15 1996  1:05PM" with two blanks before the 1.
        int h = t.hour() % 12;
        if (h == 0)
            h = 12;
        return QStringLiteral("%1:%2%3").arg(QString::number(h).rightJustified(2, u' '), twoDigits(t.minute()),
                                             t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    };
    QString mon = QString::fromLatin1(kMonths[d.month() - 1]);
    mon[0] = mon[0].toUpper();
    QString hms = QStringLiteral("%1:%2:%3").arg(twoDigits(t.hour()), twoDigits(t.minute()), twoDigits(t.second()));
    QString msec = QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
    switch (style) {
    case 20:
    case 120:
        return QStringLiteral("%1-%2-%3 %4").arg(QString::number(d.year()), mm, dd, hms);
    case 21:
    case 121:
    case 25:
        return QStringLiteral("%1-%2-%3 %4.%5").arg(QString::number(d.year()), mm, dd, hms, msec);
    case 23:
        return QStringLiteral("%1-%2-%3").arg(QString::number(d.year()), mm, dd);
    case 126:
    case 127: {
        QString r = QStringLiteral("%1-%2-%3T%4").arg(QString::number(d.year()), mm, dd, hms);
        // These styles leave out the fraction when it is zero: 13:05:09 stands alone, while 250 ms
        // makes it 13:05:09.250.
        if (t.msec())
            r += u'.' + msec;
        return r;
    }
    default:
        break;
    }
    // Style 1 gives 04/15/96 and style 101 gives 04/15/1996 through the same case; only yy
    // differs.
    switch (base) {
    case 0:
        return QStringLiteral("%1 %2 %3 %4").arg(mon, QString::number(d.day()).rightJustified(2, u' '),
                                                 QString::number(d.year()), ampm());
    case 1:
        return mm + u'/' + dd + u'/' + yy;
    case 2:
        return yy + u'.' + mm + u'.' + dd;
    case 3:
        return dd + u'/' + mm + u'/' + yy;
    case 4:
        return dd + u'.' + mm + u'.' + yy;
    case 5:
        return dd + u'-' + mm + u'-' + yy;
    case 6:
        return dd + u' ' + mon + u' ' + yy;
    case 7:
        return mon + u' ' + dd + QStringLiteral(", ") + yy;
    case 8:
        return hms;
    case 9:
        return QStringLiteral("%1 %2 %3 %4:%5:%6:%7%8")
            .arg(mon, QString::number(d.day()).rightJustified(2, u' '), QString::number(d.year()),
                 QString::number((t.hour() % 12) ? t.hour() % 12 : 12), twoDigits(t.minute()), twoDigits(t.second()),
                 msec, t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    case 10:
        return mm + u'-' + dd + u'-' + yy;
    case 11:
        return yy + u'/' + mm + u'/' + dd;
    case 12:
        return yy + mm + dd;
    case 13:
        return QStringLiteral("%1 %2 %3 %4:%5").arg(dd, mon, QString::number(d.year()), hms, msec);
    case 14:
        return hms + u':' + msec;
    default:
        return QString();
    }
}

int AnsiByteLength(const QString &s)
{
    return int(s.size());   // every character of the code page is one byte
}

// Three-way comparison under the collation, returning -1, 0 or 1. Trailing blanks and case do not
// count, so "abc" equals "ABC  ". If one text is the beginning of the other, the shorter sorts
// first. CollateCompareUtf8 and SameName must give the same verdicts.
int CollateCompare(const QString &a0, const QString &b0)
{
    using namespace tsql_types_cpp;
    qsizetype na = a0.size(), nb = b0.size();
    while (na > 0 && a0[na - 1] == u' ')
        --na;
    while (nb > 0 && b0[nb - 1] == u' ')
        --nb;
    // Views on the trimmed parts avoid copying either string.
    const QStringView a(a0.constData(), na), b(b0.constData(), nb);
    int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;   // one character, one weight
        uint wa = weight(a[i]), wb = weight(b[i]);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// CollateCompare for UTF-8 bytes, built so that common ASCII texts are compared without making a
// QString. Equal leading bytes are skipped, ASCII differences are settled by folded code, and the
// first difference that involves another character hands the rest over to CollateCompare.
int CollateCompareUtf8(const char *a, int na, const char *b, int nb)
{
    while (na > 0 && a[na - 1] == ' ')
        --na;
    while (nb > 0 && b[nb - 1] == ' ')
        --nb;
    const int n = std::min(na, nb);
    // Index look-ups mostly compare equal texts or texts equal in a long
    // first part: the same bytes weigh the same, so they pass unread.
    int i = 0;
    while (i + 8 <= n) {
        // Copying into integers reads eight bytes at a time without asking for alignment. A block
        // that differs is left to the byte loop below, which finds the exact place.
        quint64 wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa != wb)
            break;
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    for (; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca == cb)
            continue;
        // Е is D0 95 and Ё is D0 81, so they part at their second byte. Stepping back to D0 keeps
        // fromUtf8 from starting in the middle of a character.
        if (ca >= 0x80 || cb >= 0x80) {
            // From the first byte of the character (the bytes before are the same in both).
            while (i > 0 && ((static_cast<unsigned char>(a[i]) & 0xC0) == 0x80 || (static_cast<unsigned char>(b[i]) & 0xC0) == 0x80))
                --i;
            // The whole rest is passed on, not one character, because the two characters may weigh
            // the same and the order may be decided later.
            return CollateCompare(QString::fromUtf8(a + i, na - i), QString::fromUtf8(b + i, nb - i));
        }
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (na == nb)
        return 0;
    return na < nb ? -1 : 1;
}

// LIKE with '%', '_', sets in brackets and an optional escape character; a null escape means there
// is none. The main loop walks value and pattern together and remembers the latest '%', so a
// mismatch lets that '%' take one more character. Earlier ones need no retry, which keeps the work
// within value length times pattern length.
bool LikeMatch(const QString &value, const QString &pattern, QChar escape)
{
    using namespace tsql_types_cpp;
    // Iterative matcher with backtracking on '%'.
    const int nv = int(value.size()), np = int(pattern.size());
    auto same = [](QChar x, QChar y) { return weight(x) == weight(y); };
    // Returns the length of the pattern element at pi and whether ch matches it.
    auto element = [&](int pi, QChar ch, bool &matches) -> int {
        QChar pc = pattern[pi];
        // An escape as the last character of the pattern has nothing to protect and falls through
        // to the rules below.
        if (!escape.isNull() && pc == escape && pi + 1 < np) {
            matches = same(ch, pattern[pi + 1]);
            return 2;
        }
        if (pc == u'_') {
            matches = true;
            return 1;
        }
        if (pc == u'[') {
            int close = int(pattern.indexOf(u']', pi + 1));
            // A '[' without a closing bracket, or directly followed by one, is an ordinary
            // character and is compared at the end of the lambda.
            if (close > pi + 1) {
                QString set = pattern.mid(pi + 1, close - pi - 1);
                // In [^] the caret stands alone and is itself the member of the set; only with
                // something after it does it negate.
                bool neg = set.startsWith(u'^') && set.size() > 1;
                if (neg)
                    set = set.mid(1);
                bool in = false;
                const uint w = rangeWeight(ch);
                for (int k = 0; k < set.size(); ++k) {
                    // A range needs a character on both sides of the dash, so in [a-] the dash is
                    // a plain member. The range uses rangeWeight, so its ends ignore case and Ё
                    // lies within [а-я].
                    if (k + 2 < set.size() && set[k + 1] == u'-') {
                        if (w >= rangeWeight(set[k]) && w <= rangeWeight(set[k + 2]))
                            in = true;
                        k += 2;
                    } else if (same(ch, set[k])) {
                        in = true;
                    }
                }
                matches = in != neg;
                return close - pi + 1;
            }
        }
        matches = same(ch, pc);
        return 1;
    };
    int vi = 0, pi = 0, starP = -1, starV = 0;
    while (vi < nv) {
        if (pi < np && pattern[pi] == u'%' && !(escape == u'%')) {
            // starP is the pattern position after the '%', starV the value position where the part
            // after it was last tried. At first the '%' stands for nothing.
            starP = ++pi;
            starV = vi;
            continue;
        }
        if (pi < np) {
            bool ok = false;
            int len = element(pi, value[vi], ok);
            if (ok) {
                pi += len;
                ++vi;
                continue;
            }
        }
        // For 'abcab' LIKE '%ab' the first try ends with the pattern used up at position 2; starV
        // then moves over 1 and 2 to 3, where 'ab' matches up to the end of the value.
        if (starP >= 0) {
            pi = starP;
            vi = ++starV;
            continue;
        }
        // Trailing blanks of the value do not need to match.
        bool blanks = true;
        // 'abc  ' matches the pattern 'abc', but only if the pattern is used up and nothing except
        // blanks is left.
        for (int k = vi; k < nv; ++k)
            if (value[k] != u' ')
                blanks = false;
        if (blanks && pi >= np)
            return true;
        return false;
    }
    // The value is used up; what remains of the pattern may only be '%', which can stand for
    // nothing.
    while (pi < np && pattern[pi] == u'%')
        ++pi;
    return pi >= np;
}

// Converts a value and looks up both types by name. A null gives a null without touching err, and
// a failure also returns an invalid QVariant, so callers must look at err to tell the two apart.
// Callers that already hold the catalogue rows can use the other overload and save the lookups.
QVariant ConvertValue(const QVariant &v, const TypeSpec &from, const TypeSpec &to, int style,
                      const TSqlSessionOptions &opts, bool assignment, ConversionError &err)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    return ConvertValue(v, from, FindType(from.name), to, FindType(to.name), style, opts, assignment, err);
}

// Does the conversion, one case for each target class. assignment tells storing into a column or
// variable from an explicit CAST: with ANSI warnings on, storing reports text or bytes that are
// too long, while a CAST cuts them. The rows must belong to from and to; a null fromType makes the
// source class come from the value.
QVariant ConvertValue(const QVariant &v, const TypeSpec &from, const TypeInfo *fromType, const TypeSpec &to,
                      const TypeInfo *toType, int style, const TSqlSessionOptions &opts, bool assignment,
                      ConversionError &err)
{
    using namespace tsql_types_cpp;
    // The value's type read once: id 0 is no type (an invalid value).
    const int have = v.metaType().id();
    if (IsNullOfType(v, have))
        return QVariant();
    // The target's class and code tell the conversion apart, not its name.
    const int toId = toType ? toType->typeId : 0;
    if (toId == kXmlId && from.name != QLatin1String("xml"))
        return XmlFromValue(v, from, err);
    TypeClass dst = toType ? toType->cls : TypeClass::Unknown;
    TypeClass src = fromType ? fromType->cls : TypeClass::Unknown;
    // An undeclared source is classed by what the value holds; if that says nothing either, it is
    // treated as character text.
    if (src == TypeClass::Unknown) {
        TypeSpec guessed = TypeOfValue(v);
        src = ClassOf(guessed);
        if (src == TypeClass::Unknown)
            src = TypeClass::Char;
    }
    // Error 245, for text that is no integer.
    auto convFail = [&](const QString &shown) {
        err.number = 245;
        err.text = QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                       .arg(typeDisplay(from), shown, to.name);
        return QVariant();
    };
    auto textOf = [&]() -> QString {
        if (have == QMetaType::QDateTime)
            return FormatDateTimeStyle(v.toDateTime(), style);
        return v.toString();
    };
    switch (dst) {
    case TypeClass::Unknown:
    case TypeClass::Variant:
        return v;
    case TypeClass::Integer:
    case TypeClass::Bit: {
        qint64 r = 0;
        if (src == TypeClass::Char || src == TypeClass::NChar || src == TypeClass::Text) {
            QString t = v.toString().trimmed();
            double d = 0;
            bool isInt = true;
            // The words true and false are taken for bit alone, before the number test would
            // refuse them.
            if (dst == TypeClass::Bit &&
                (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                 t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0))
                return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1LL : 0LL;
            if (!parseNumber(t, d, isInt) || !isInt)
                return convFail(v.toString());
            r = qint64(d);
        } else if (src == TypeClass::DateTime) {
            QDateTime dt = have == QMetaType::QDateTime ? v.toDateTime()
                                                                      : CanonicalToDateTime(v.toString());
            // Days since 1900-01-01, rounded to the nearest day: 1900-01-02 at 13:00 is day 1 and
            // becomes 2.
            r = QDate(1900, 1, 1).daysTo(dt.date());
            if (dt.time() >= QTime(12, 0))
                ++r;
        } else if (src == TypeClass::Binary) {
            // The last eight bytes are read with the highest first, so 0x0102 gives 258 and longer
            // values lose their leading bytes.
            QByteArray b = v.toByteArray().right(8);
            for (char c : b)
                r = (r << 8) | static_cast<unsigned char>(c);
        } else if ((src == TypeClass::Exact || src == TypeClass::Money) && have == QMetaType::QString) {
            Decimal x;
            if (DecimalFromValue(v, x) && Rescale(x, 0, true) && x.units >= LLONG_MIN && x.units <= LLONG_MAX)
                r = qint64(x.units);
            else
                r = LLONG_MAX;   // beyond bigint: the range check below reports it
        } else if (have == QMetaType::Double) {
            // The fraction is cut off toward zero: 2.9 gives 2 and -2.9 gives -2.
            r = qint64(std::trunc(*static_cast<const double *>(v.constData())));
        } else if (have == QMetaType::Int) {
            r = *static_cast<const int *>(v.constData());
        } else if (have == QMetaType::LongLong) {
            r = *static_cast<const qlonglong *>(v.constData());
        } else {
            r = v.toLongLong();
        }
        // Must come before the range check: for bit any non-zero number is 1, so 256 converts to
        // bit although it overflows tinyint.
        if (dst == TypeClass::Bit)
            return r != 0 ? 1LL : 0LL;
        // The limits start as those of bigint and are narrowed by the target's code. The result
        // stays a 64-bit value whatever the target's width, so this check is what keeps 300 out of
        // a tinyint.
        qint64 lo = LLONG_MIN, hi = LLONG_MAX;
        if (toId == kIntId)
            lo = INT_MIN, hi = INT_MAX;
        else if (toId == kSmallIntId)
            lo = -32768, hi = 32767;
        else if (toId == kTinyIntId)
            lo = 0, hi = 255;
        if (r < lo || r > hi) {
            err.number = src == TypeClass::Char ? 248 : 220;
            err.text = src == TypeClass::Char
                           ? QStringLiteral("The conversion of the varchar value '%1' overflowed an int column.")
                                 .arg(v.toString())
                           : QStringLiteral("Arithmetic overflow error for data type %1, value = %2.")
                                 .arg(to.name, QString::number(r));
            return QVariant();
        }
        return r;
    }
    case TypeClass::Exact:
    case TypeClass::Money: {
        const bool isText = src == TypeClass::Char || src == TypeClass::NChar || src == TypeClass::Text;
        Decimal d;
        bool ok = false;
        if (isText) {
            bool overflow = false;
            ok = ParseDecimal(v.toString(), d, overflow, dst == TypeClass::Money);
            if (!ok && dst == TypeClass::Money) {
                err.number = 235;
                err.text = QStringLiteral("Cannot convert a char value to money. The char value has incorrect syntax.");
                return QVariant();
            }
            if (!ok) {
                err.number = 8114;
                err.text = QStringLiteral("Error converting data type %1 to numeric.").arg(typeDisplay(from));
                return QVariant();
            }
            // The text was a proper number but too large; clearing ok sends it to the overflow
            // error below and not to the syntax errors above.
            ok = !overflow;
        } else if (src == TypeClass::DateTime) {
            QDateTime dt = have == QMetaType::QDateTime ? v.toDateTime()
                                                                      : CanonicalToDateTime(v.toString());
            ok = DecimalFromDouble(QDate(1900, 1, 1).daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0, d);
        } else {
            ok = DecimalFromValue(v, d);
        }
        // The column's scale, rounding half away from zero; its precision or money's range.
        const bool small = toId == kSmallMoneyId;
        // The scale comes first, because rounding can add a digit: 9.99 for decimal(2,1) becomes
        // 10.0, which no longer fits two digits. Money is rounded to 4 places whatever the spec
        // says.
        if (!ok || !Rescale(d, dst == TypeClass::Money ? 4 : to.scale) ||
            (dst == TypeClass::Money ? !FitsMoney(d, small) : !FitsPrecision(d, to.precision > 0 ? to.precision : 18))) {
            err.number = 8115;
            err.text = QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                           .arg(isText ? typeDisplay(from)
                                : src == TypeClass::Exact || src == TypeClass::Integer || src == TypeClass::Float ||
                                        src == TypeClass::Money
                                    ? (ClassOf(from) == TypeClass::Exact ? QStringLiteral("numeric") : from.name)
                                    : QStringLiteral("expression"),
                                dst == TypeClass::Exact ? QStringLiteral("numeric") : to.name);
            return QVariant();
        }
        return DecimalValue(d);
    }
    case TypeClass::Float: {
        double d = 0;
        if (src == TypeClass::Char || src == TypeClass::NChar || src == TypeClass::Text) {
            bool isInt = false;
            if (!parseNumber(v.toString(), d, isInt)) {
                err.number = 8114;
                err.text = QStringLiteral("Error converting data type varchar to %1.").arg(to.name);
                return QVariant();
            }
        } else if (src == TypeClass::DateTime) {
            QDateTime dt = have == QMetaType::QDateTime ? v.toDateTime()
                                                                      : CanonicalToDateTime(v.toString());
            // The fraction of the day is its milliseconds over the 86400000 of a whole day, so
            // noon on 1900-01-02 gives 1.5.
            d = QDate(1900, 1, 1).daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        } else if ((src == TypeClass::Exact || src == TypeClass::Money) && have == QMetaType::QString) {
            Decimal x;
            d = DecimalFromValue(v, x) ? DecimalToDouble(x) : v.toDouble();
        } else if (have == QMetaType::Double) {
            return v;
        } else {
            d = v.toDouble();
        }
        return d;
    }
    case TypeClass::DateTime: {
        if (src == TypeClass::DateTime) {
            if (have == QMetaType::QDateTime)
                return roundForType(*static_cast<const QDateTime *>(v.constData()), toId);
            return roundForType(CanonicalToDateTime(v.toString()), toId);
        }
        if (src == TypeClass::Char || src == TypeClass::NChar || src == TypeClass::Text) {
            QDateTime dt = ParseDateTime(v.toString(), opts.DateFormat, style);
            if (!dt.isValid()) {
                err.number = 241;
                err.text = QStringLiteral("Conversion failed when converting date and/or time from character string.");
                return QVariant();
            }
            return roundForType(dt, toId);
        }
        if (src == TypeClass::Integer || src == TypeClass::Bit || src == TypeClass::Exact ||
            src == TypeClass::Float || src == TypeClass::Money) {
            double d = v.toDouble();
            // A number counts days from 1900-01-01. floor, not truncation, keeps the time part
            // from being negative: -0.25 is day -1 plus 0.75, that is 1899-12-31 18:00.
            double days = std::floor(d);
            const QDateTime dt = localDateTime(QDate(1900, 1, 1).addDays(qint64(days)), QTime(0, 0));
            return roundForType(dt.addMSecs(qint64(std::llround((d - days) * 86400000.0))), toId);
        }
        err.number = 529;
        err.text = QStringLiteral("Explicit conversion from data type %1 to datetime is not allowed.").arg(from.name);
        return QVariant();
    }
    case TypeClass::Guid: {
        QString t = v.toString().trimmed();
        if (have == QMetaType::QUuid)
            t = v.toUuid().toString(QUuid::WithoutBraces);
        if (t.startsWith(u'{') && t.endsWith(u'}'))
            t = t.mid(1, t.size() - 2);
        QUuid u = QUuid::fromString(t);
        // fromString returns a null identifier for bad text as well, so the text itself must tell
        // a real null identifier from a failure.
        if (u.isNull() && t != QLatin1String("00000000-0000-0000-0000-000000000000")) {
            err.number = 8169;
            err.text = QStringLiteral("Conversion failed when converting from a character string to uniqueidentifier.");
            return QVariant();
        }
        // One spelling for every identifier, upper case without braces, so that equal ones are
        // also equal as text.
        return u.toString(QUuid::WithoutBraces).toUpper();
    }
    case TypeClass::Binary: {
        QByteArray b;
        if (have == QMetaType::QByteArray)
            b = v.toByteArray();
        else if (src == TypeClass::Integer || src == TypeClass::Bit) {
            // An integer becomes its bytes with the highest first, as many as the source type has:
            // int 1 gives 00 00 00 01 and smallint 1 gives 00 01.
            qint64 x = v.toLongLong();
            int n = from.name == QLatin1String("bigint") ? 8 : from.name == QLatin1String("smallint") ? 2
                  : from.name == QLatin1String("tinyint") ? 1 : 4;
            for (int k = n - 1; k >= 0; --k)
                b.append(char((x >> (8 * k)) & 0xff));
        } else if ((style == 1 || style == 2) && (src == TypeClass::Char || src == TypeClass::NChar)) {
            // Styles 1 and 2 read hexadecimal digits (style 1 after "0x").
            QString t = v.toString();
            // Style 1 demands the prefix; without it the text is replaced by one that cannot pass
            // the hexadecimal test, so the same error is raised.
            if (style == 1 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                t = t.mid(2);
            else if (style == 1)
                t = QStringLiteral("?");
            static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
            if (!hex.match(t).hasMatch()) {
                err.number = 8114;
                err.text = QStringLiteral("Error converting data type %1 to %2.").arg(from.name, to.name);
                return QVariant();
            }
            b = QByteArray::fromHex(t.toLatin1());
        } else
            b = Cp1251::encode(v.toString());
        // image, like text, holds any length (its catalog length 16 is the
        // size of the text pointer, not a limit).
        if (to.length > 0 && toId != kImageId && b.size() > to.length) {
            // Storing with ANSI warnings on refuses data that is too long; otherwise the bytes are
            // cut without a word.
            if (assignment && opts.AnsiWarnings) {
                err.number = 8152;
                err.text = QStringLiteral("String or binary data would be truncated.");
                return QVariant();
            }
            b = b.left(to.length);
        }
        // Only binary has a fixed width: 0x0102 stored as binary(4) becomes 0x01020000, while
        // varbinary keeps its two bytes.
        if (toId == kBinaryId && to.length > 0 && b.size() < to.length)
            b.append(QByteArray(to.length - b.size(), '\0'));
        return b;
    }
    case TypeClass::Char:
    case TypeClass::NChar:
    case TypeClass::Text: {
        QString t;
        if (src == TypeClass::DateTime) {
            QDateTime dt = have == QMetaType::QDateTime ? v.toDateTime()
                                                                      : CanonicalToDateTime(v.toString());
            t = FormatDateTimeStyle(dt, style);
        } else if (src == TypeClass::Float) {
            double d = v.toDouble();
            // Style 1 gives 8 significant digits and style 2 gives 16, both with an exponent; any
            // other style uses the short form.
            if (style == 1)
                t = QString::number(d, 'e', 7);
            else if (style == 2)
                t = QString::number(d, 'e', 15);
            else
                t = floatText(d);
        } else if (src == TypeClass::Exact || src == TypeClass::Money) {
            Decimal x;
            if (!DecimalFromValue(v, x))
                t = v.toString();
            else if (src == TypeClass::Money)
                t = MoneyText(x, style);
            else {
                if (from.precision > 0)   // the source's scale is known
                    Rescale(x, from.scale);
                t = DecimalText(x);
            }
        } else if (src == TypeClass::Binary) {
            QByteArray b = v.toByteArray();
            // The bytes 0A FF give "0x0AFF" under style 1 and "0AFF" under style 2; otherwise they
            // are read as characters of the code page.
            t = style == 1 ? QStringLiteral("0x") + QString::fromLatin1(b.toHex()).toUpper()
              : style == 2 ? QString::fromLatin1(b.toHex()).toUpper()
                           : Cp1251::decode(b);
        } else if (src == TypeClass::Bit || src == TypeClass::Integer) {
            t = QString::number(v.toLongLong());
        } else if (have == QMetaType::QString) {
            t = *static_cast<const QString *>(v.constData());
        } else {
            t = textOf();
        }
        // A length of 0 means none was declared: a CAST then takes 30, while an assignment has no
        // limit. A negative length is unlimited too.
        int limit = to.length;
        if (limit == 0 && !assignment)
            limit = 30;   // CAST(x AS varchar) without length
        if (dst == TypeClass::Text)
            limit = -1;
        if (limit > 0 && t.size() > limit) {
            bool onlyBlanks = true;
            for (qsizetype k = limit; k < t.size(); ++k)
                if (t[k] != u' ')
                    onlyBlanks = false;
            // Cutting off blanks loses nothing, so it is no error even when storing.
            if (assignment && opts.AnsiWarnings && !onlyBlanks) {
                err.number = 8152;
                err.text = QStringLiteral("String or binary data would be truncated.");
                return QVariant();
            }
            // A cut number would read as a different number, so CAST(12345 AS varchar(3)) gives
            // "*" and not "123". Other sources are cut on the right.
            if (!assignment && (src == TypeClass::Integer || src == TypeClass::Bit)) {
                t = QStringLiteral("*");
            } else {
                t = t.left(limit);
            }
        }
        // Padding follows the cut, so char and nchar values reach their full width, a lone "*"
        // included.
        if ((toId == kCharId || toId == kNCharId) && limit > 0 && t.size() < limit)
            t = t.leftJustified(limit, u' ');
        if (dst != TypeClass::NChar && toId != kNTextId)
            t = AnsiText(t);
        return t;
    }
    }
    return v;
}

// Replaces characters that the code page lacks by '?', one for one, so the length checked against
// the column's limit stays right.
QString AnsiText(const QString &s)
{
    if (QtPrivate::isAscii(QStringView(s)))
        return s;   // ASCII is in every code page
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() < 0x80 || Cp1251::canEncode(c))
            continue;
        // The copy is made at the first replacement; a null out means that nothing had to change
        // and s can be returned as it is.
        if (out.isNull())
            out = s;
        out[i] = u'?';
    }
    return out.isNull() ? s : out;
}

// Builds a spec from a literal name. fromLatin1 gives the name a buffer of its own, so FindType
// can remember it.
TypeSpec MakeType(const char *name, int length, int precision, int scale)
{
    TypeSpec t;
    t.name = QString::fromLatin1(name);
    t.length = length;
    t.precision = precision;
    t.scale = scale;
    return t;
}

// Equality of names under the collation, cheaper than a full comparison because different lengths
// settle it at once.
bool SameName(const QString &a, const QString &b)
{
    // CollateCompare(a, b) == 0: one weight per character, so names of
    // different lengths (trailing blanks aside) differ.
    qsizetype na = a.size(), nb = b.size();
    const QChar *pa = a.constData(), *pb = b.constData();
    while (na > 0 && pa[na - 1] == u' ')
        --na;
    while (nb > 0 && pb[nb - 1] == u' ')
        --nb;
    if (na != nb)
        return false;
    // Identical characters skip the weighing; only differing ones are compared by weight, so Name
    // and NAME are the same.
    for (qsizetype i = 0; i < na; ++i)
        if (pa[i] != pb[i] && tsql_types_cpp::weight(pa[i]) != tsql_types_cpp::weight(pb[i]))
            return false;
    return true;
}

} // namespace TSql
