/*
 * Holds a profile's rights as one entry per schema position and turns them into a packed byte text
 * and back. A load reads the whole text, then lays the stored rights by code over defaults or over
 * a role's values. A user profile wraps a role profile and saves just the values marked as its
 * own, while a global profile works on a copy of the schema whose values are lists. Values handed
 * out write back through SetValue. Entries have to be filled by ResetToDefaults or a load before a
 * value is asked for. The last functions fetch the stored bytes from the database.
 */
#include "rtprofile.h"

#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QtEndian>

namespace rtprofile_cpp {

const char *const kCorrupted = "Corrupted rigths data (%s class).";
const char kScrambleStart = '\x5A';
const qsizetype kMaxWord = 65535;

// Gives a six-byte tag; written as a word it takes eight bytes, the length 6 first.
// RTReadProfileText tells the parts of a text by these tags.
QByteArray marker(char n) { return QByteArray(" =$_^") + n; }

// One word; a part that does not fit raises (it would be cut).  label
// names the part in the error.
void appendWord(QByteArray &out, const QByteArray &part, const QByteArray &label)
{
    // The length field has two bytes: a part of 65536 bytes would be stored as length 0 and the
    // words after it would be read from the wrong place. The check comes before the first append,
    // so out is unchanged when it raises.
    if (part.size() > kMaxWord)
        RaiseRightsError(QStringLiteral("Rights data part \"%s\" is too long: %d bytes (at most 65535)"),
                         Cp1251::decode(label.left(64)), int(qMin<qsizetype>(part.size(), 2147483647)));
    char len[2];
    qToLittleEndian<quint16>(quint16(part.size()), len);
    out.append(len, 2);
    out.append(part);
}

// The byte order is fixed as little-endian, so 1 gives 01 00 00 00 on every machine.
QByteArray int32Bytes(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// Its own inverse: 0x12 becomes 0x21 and then 0x12 again, so scramble and unscramble share it.
quint8 swapNibbles(quint8 b) { return quint8((b << 4) | (b >> 4)); }

// Each byte has its halves swapped and is then xored with the plain byte before it, 0x5A standing
// in for the first. The bytes 12 34 give 21^5A = 7B and 43^12 = 51.
QByteArray scramble(const QByteArray &in)
{
    QByteArray out(in.size(), '\0');
    quint8 prev = quint8(kScrambleStart);
    for (qsizetype k = 0; k < in.size(); ++k) {
        const quint8 b = quint8(in[k]);
        out[k] = char(swapNibbles(b) ^ prev);
        prev = b;
    }
    return out;
}

// Undoes scramble front to back: the xor goes first, then the swap. The chain runs on the
// recovered byte, not the input byte: 7B^5A = 21 gives 12, and that 12 is needed to turn 51 into
// 43 and so 34.
QByteArray unscramble(const QByteArray &in)
{
    QByteArray out(in.size(), '\0');
    quint8 prev = quint8(kScrambleStart);
    for (qsizetype k = 0; k < in.size(); ++k) {
        const quint8 p = swapNibbles(quint8(in[k]) ^ prev);
        out[k] = char(p);
        prev = p;
    }
    return out;
}

// Reads words from a byte text.
class TWordReader
{
public:
    TWordReader(const QByteArray &text, const QString &className) : text_(text), className_(className) {}

    qsizetype Remaining() const { return text_.size() - pos_; }
    qsizetype Pos() const { return pos_; }
    void Restart(qsizetype pos) { pos_ = pos; }
    // Fewer than 2 bytes left: an empty word, no advance.  A length beyond
    // the end gives the bytes left, or, when strict, refuses the text.
    QByteArray Read(bool strict = false)
    {
        if (Remaining() < 2) {
            if (strict)
                Corrupted();
            return QByteArray();
        }
        const qsizetype len = qFromLittleEndian<quint16>(text_.constData() + pos_);
        pos_ += 2;
        if (len > Remaining()) {
            if (strict)
                Corrupted();
            const QByteArray rest = text_.mid(pos_);
            pos_ = text_.size();
            return rest;
        }
        const QByteArray w = text_.mid(pos_, len);
        pos_ += len;
        return w;
    }
    [[noreturn]] void Corrupted(const QString &suffix = QString()) const
    {
        throw ERTError(Format(QLatin1String(kCorrupted), className_) + suffix);
    }

private:
    // A reference, not a copy: the text must outlive the reader, and when the caller assigns a new
    // text the reader sees it at once. RTReadProfileText relies on this and calls Restart after
    // each cut.
    const QByteArray &text_;
    QString className_;
    qsizetype pos_ = 0;
};

} // namespace rtprofile_cpp

// ------------------------------------------------------------ stored text

QByteArray RTWriteProfileText(qint32 id, const QString &name, const QList<TRTStoredRight> &rights)
{
    using namespace rtprofile_cpp;
    // An estimate that spares regrowth: each right has two words and so 4 length bytes, and 32
    // covers the id words and the name's tag and length.
    qsizetype size = 32 + 2 * name.size();
    for (const TRTStoredRight &r : rights)
        size += 4 + r.Name.size() + r.Data.size();
    QByteArray covered;
    covered.reserve(size);
    appendWord(covered, marker('3'), "id");
    appendWord(covered, int32Bytes(id), "id");
    // An empty name leaves out both words, and the reader then takes the next word as a right's
    // code.
    if (!name.isEmpty()) {
        const QByteArray bytes = Cp1251::encode(name);
        appendWord(covered, marker('1'), "name");
        appendWord(covered, bytes, bytes);
    }
    for (const TRTStoredRight &r : rights) {
        appendWord(covered, r.Name, r.Name);
        appendWord(covered, r.Data, r.Name);
    }
    QByteArray plain;
    plain.reserve(covered.size() + 16);
    // The checksum goes ahead of the bytes it covers, so the reader can check simply everything
    // that follows it. Id, name and rights are all covered.
    appendWord(plain, marker('2'), "checksum");
    appendWord(plain, AddByteChecksum(covered, 4), "checksum");
    plain += covered;
    QByteArray text;
    text.reserve(plain.size() + 8);
    appendWord(text, marker('4'), "marker");
    // The outer tag itself stays readable, since the reader must recognise it before it knows that
    // the rest has to be unscrambled.
    text += scramble(EncryptStr(plain));
    return text;
}

TRTProfileText RTReadProfileText(const QByteArray &stored, const QString &className, qint32 profileId)
{
    using namespace rtprofile_cpp;
    TRTProfileText out;
    QByteArray text = stored;
    bool outer = false;
    {
        TWordReader r(text, className);
        const QByteArray first = r.Read();
        // Two forms are read: with the outer tag the rest is unscrambled first, without it the
        // text goes straight to DecryptStr.
        if (first == marker('4')) {
            outer = true;
            text = unscramble(text.mid(r.Pos()));
        } else if (text.mid(2, 6) == marker('4')) {
            r.Corrupted(); // the outer word with a changed length
        }
    }
    text = DecryptStr(text);
    TWordReader r(text, className);
    QByteArray word = r.Read();
    if (word == marker('2')) {
        const QByteArray sum = r.Read();
        if (sum != AddByteChecksum(text.mid(r.Pos()), 4))
            r.Corrupted();
        // The reader looks at this same variable, so after the cut its old position would point
        // too far in; it starts again at 0.
        text = text.mid(r.Pos());
        r.Restart(0);
        word = r.Read();
    } else if (outer) {
        // A text with the outer word was written with its checksum: one
        // without it has been changed.
        r.Corrupted();
    }
    if (word == marker('3')) {
        const QByteArray id = r.Read();
        // The suffix "*" sets this error apart from the other corruption errors. A profile id of
        // -1 accepts an id of another length.
        if (id.size() != 4 && profileId != -1)
            r.Corrupted(QStringLiteral("*"));
        text = text.mid(r.Pos());
        r.Restart(0);
        word = r.Read();
    }
    // Without the name tag the word just read is already the first right's code, so the reader
    // goes back to read it again as part of a pair.
    if (word == marker('1'))
        out.Name = Cp1251::decode(r.Read(true));
    else
        r.Restart(0);
    // Rights are read strictly until no byte is left: a single stray byte or a code without its
    // data raises rather than ending the list early.
    while (r.Remaining() > 0) {
        TRTStoredRight right;
        right.Name = r.Read(true);
        if (right.Name.isEmpty())
            r.Corrupted(); // no right has an empty code
        right.Data = r.Read(true);
        out.Rights.append(right);
    }
    return out;
}

// ---------------------------------------------------------------- TRTProfile

TRTProfile::TRTProfile(const QString &schemaName) : schema_(FindRightsSchema(schemaName)) {}

TRTProfile::TRTProfile(TRTSchema *schema, bool ownOnly) : ownOnly_(ownOnly), schema_(schema) {}

TRTProfile::~TRTProfile() = default;

void TRTProfile::ResetToDefaults()
{
    // The entry index equals the schema position, so groups get an entry too, although they carry
    // no value; skipping them would shift the values behind them.
    values_.clear();
    values_.reserve(schema_->Count());
    for (int pos = 0; pos < schema_->Count(); ++pos) {
        const TRTTree::RRTItem &n = schema_->NodeAt(pos);
        TValueEntry e;
        if (n.Flags & TRTTree::nfHasValue)
            e.Data = n.Default;
        else
            e.Mark = mkGroup;
        values_.append(e);
    }
}

const TRTProfile::TValueEntry &TRTProfile::entryAt(int position) const
{
    if (position < 0 || position >= values_.size())
        throw EStringListError(Format(QStringLiteral("List index out of bounds (%d)"), position));
    return values_[position];
}

IRTValuePtr TRTProfile::GetValue(const QString &name)
{
    // lastAsked_ changes only once the value has been made; if that raises, the earlier name
    // stays.
    IRTValuePtr v = MakeValue(schema_->FindItem(name));
    lastAsked_ = name;
    return v;
}

IRTValuePtr TRTProfile::GetValueByIndex(int position) { return MakeValue(schema_->ItemAt(position)); }

IRTValuePtr TRTProfile::MakeValue(const IRTItemPtr &item)
{
    // An unknown name or a group gives a null value object instead of an error.
    if (item->Eof() || !item->HasValue())
        return TRTNULLVal::Create();
    const int pos = item->Position();
    const TValueEntry &e = entryAt(pos);
    // The callback holds a bare pointer to this profile, so a value must not be written through
    // once the profile is gone.
    return TRTValue::Init(item->ValueClass(), e.Data, e.Mark == mkOwn, pos,
                          [this](const IRTValuePtr &v, int p) { SetValue(v, p); });
}

void TRTProfile::SetValue(const IRTValuePtr &value, int position)
{
    // Called for its range check alone, which raises before the entry is touched.
    entryAt(position);
    TValueEntry &e = values_[position];
    e.Data = value->Data();
    // The mark decides what an own-only profile saves: a value set there becomes its own and is
    // written by SaveToText.
    e.Mark = ownOnly_ ? mkOwn : mkInherited;
    modified_ = true;
    if (OnChange)
        OnChange(value);
}

QString TRTProfile::GetName() { return schema_->Name(); }

void TRTProfile::HandleUnknownRight(const QString &, const QByteArray &) {}

void TRTProfile::ResetValue(const QString &name)
{
    int pos = 0;
    if (!schema_->FindNode(name, pos) || !(schema_->NodeAt(pos).Flags & TRTTree::nfHasValue))
        return;
    entryAt(pos);
    values_[pos].Data = schema_->NodeAt(pos).Default;
    values_[pos].Mark = mkInherited;
    if (OnChange)
        OnChange(GetValueByIndex(pos));
}

QByteArray TRTProfile::SaveToText()
{
    QList<TRTStoredRight> rights;
    rights.reserve(values_.size());
    // Both bounds are needed because the schema and the entries can differ in length, for instance
    // when rights were added after the last reset.
    for (int pos = 0; pos < schema_->Count() && pos < values_.size(); ++pos) {
        const TValueEntry &e = values_[pos];
        // Inherited values stay out of an own-only text, so a later change in the role still
        // reaches the user.
        if (e.Mark == mkGroup || (ownOnly_ && e.Mark != mkOwn))
            continue;
        const TRTTree::RRTItem &n = schema_->NodeAt(pos);
        if (!(n.Flags & TRTTree::nfHasValue))
            continue;
        rights.append({n.Code, e.Data});
    }
    return RTWriteProfileText(id_, name_, rights);
}

void TRTProfile::LoadFromText(const QByteArray &text, const QByteArray &)
{
    // An own-only profile keeps its present entries, and the text is laid over them.
    if (!ownOnly_)
        ResetToDefaults();
    modified_ = false;
    loadRights(text);
}

void TRTProfile::loadRights(const QByteArray &text)
{
    // An empty text means nothing is stored: values and name stay as they are.
    if (text.isEmpty())
        return;
    // The whole text is read before any value changes.
    const TRTProfileText read = RTReadProfileText(text, ClassName(), id_);
    if (!read.Name.isEmpty())
        name_ = read.Name;
    const qint8 mark = ownOnly_ ? mkOwn : mkInherited;
    for (const TRTStoredRight &r : read.Rights) {
        int pos = 0;
        // Rights are matched by code, not by position, so a text survives a reordered schema. If a
        // code occurs twice, the later data wins.
        if (schema_->FindNodeByCode(r.Name, pos) && (schema_->NodeAt(pos).Flags & TRTTree::nfHasValue) &&
            pos < values_.size()) {
            values_[pos].Data = r.Data;
            values_[pos].Mark = mark;
        } else {
            // The base handler ignores the right, so it is missing from the next SaveToText.
            HandleUnknownRight(Cp1251::decode(r.Name), r.Data);
        }
    }
}

// ------------------------------------------------------------ TRTUserProfile

namespace rtprofile_cpp {
QString &userTableName()
{
    // Empty until SetUserTableName is called, and shared by the whole process; GetUserKeyField
    // gives just "_ID" until then.
    static QString name;
    return name;
}
} // namespace rtprofile_cpp

TRTUserProfile::TRTUserProfile(const QString &schemaName)
    : TRTProfile(schemaName), role_(std::make_unique<TRTProfile>(schemaName))
{
    ownOnly_ = true;
}

TRTUserProfile::~TRTUserProfile() = default;

void TRTUserProfile::SetRoleId(qint32 id)
{
    role_->SetId(id);
    // The cached code belongs to the former role; GetName looks it up again.
    roleCode_.clear();
}

TDBAccess *TRTUserProfile::Access() const { return access_; }
void TRTUserProfile::SetAccess(TDBAccess *access) { access_ = access; }

QString TRTUserProfile::GetName()
{
    // The code is queried once and then kept. Without a database access the result is empty, and a
    // role that is not found is looked up again on the next call.
    if (!roleCode_.isEmpty() || !access_)
        return roleCode_;
    TLightQuery q;
    q.SetAccess(access_);
    q.SetSQL(QStringLiteral("select CODE from RT_ROLE where RT_ROLE_ID = :ID"));
    q.ParamByName(QStringLiteral("ID"))->SetAsInteger(role_->Id());
    q.Open();
    if (!q.IsEmpty())
        roleCode_ = q.FieldByName(QStringLiteral("CODE"))->AsString();
    q.Close();
    return roleCode_;
}

void TRTUserProfile::ResetValue(const QString &name)
{
    int pos = 0;
    if (!Schema()->FindNode(name, pos) || !(Schema()->NodeAt(pos).Flags & TRTTree::nfHasValue))
        return;
    entryAt(pos);
    // Going back means taking the role's value, not the schema's. The schema default serves only
    // when the role has no entry there, as before its first load.
    values_[pos].Data = pos < role_->ValueCount() ? role_->values_[pos].Data : Schema()->NodeAt(pos).Default;
    values_[pos].Mark = mkInherited;
    if (OnChange)
        OnChange(GetValueByIndex(pos));
}

void TRTUserProfile::LoadFromText(const QByteArray &text, const QByteArray &roleText)
{
    {
        // The user is left with the role's defaults, not with nothing.
        const auto roleDefaults = OnScopeExit([&] {
            // Runs when the inner block ends, even if the role's text raises; in that case the
            // user's own text is not read. It must come before loadRights, or the copy would wipe
            // out the user's own values.
            values_ = role_->values_;
            SetModified(false);
        });
        role_->LoadFromText(roleText);
    }
    loadRights(text);
}

void TRTUserProfile::SetUserTableName(const QString &name) { rtprofile_cpp::userTableName() = name; }
QString TRTUserProfile::GetUserTableName() { return rtprofile_cpp::userTableName(); }
QString TRTUserProfile::GetUserKeyField() { return rtprofile_cpp::userTableName() + QStringLiteral("_ID"); }

// ------------------------------------------------------------ TRTGlobProfile

TRTGlobProfile::TRTGlobProfile(const QString &schemaName)
    : TRTProfile(schemaName), named_(Schema()), own_(std::make_unique<TRTSchema>(false))
{
    own_->SetName(named_->Name());
    for (int pos = 0; pos < named_->Count(); ++pos) {
        const IRTItemPtr item = named_->ItemAt(pos);
        // Each right that has a value gets a list value in the copy, while groups stay groups.
        own_->AddRight(item->Name(), item->ParentName(),
                       item->HasValue() ? IRTValuePtr(TRTCompListVal::Create()) : nullptr, item->Caption());
    }
    named_->AddMirror(own_.get());
    // From here on the inherited methods work on the copy, which is why named_ was taken from
    // Schema() beforehand.
    SetSchema(own_.get());
    SetId(1);
}

// own_ is destroyed after this body, so the named schema must drop its pointer first. The named
// schema has to outlive this profile.
TRTGlobProfile::~TRTGlobProfile() { named_->RemoveMirror(own_.get()); }

IRTValuePtr TRTGlobProfile::MakeValue(const IRTItemPtr &item)
{
    IRTValuePtr v = TRTProfile::MakeValue(item);
    // The copy knows only that the value is a list; the item from the named schema supplies the
    // right's real definition. Null values are passed on unchanged.
    if (IRTCompListPtr c = AsCompList(v))
        c->SetItem(named_->FindItem(item->Name()));
    return v;
}

// ------------------------------------------------------------ rights rows

void OpenRightsRow(TDBAccess *access, const QString &table, TDBCache *cache, qint32 id, const QString &keyField)
{
    // The data set lets go of the request of an earlier call first: a new
    // request may be made where the old one was.
    cache->CloseCache();
    cache->SetRequest(nullptr);
    auto request = std::make_unique<TDBRequest>();
    request->SetDBAccess(access);
    request->From().Add()->SetTableName(table);
    request->Select().Add()->SetText(QStringLiteral("*"));
    request->Where().Add()->SetText(SqlName(keyField) + QStringLiteral(" = :ID"));
    request->GetParam(QStringLiteral("ID"))->SetAsInteger(id);
    cache->SetRequest(request.get());
    cache->Open();
    // The request dies when this function returns, so the cache must not keep pointing to it;
    // callers read the fetched row from the cache alone.
    cache->SetRequest(nullptr);
}

QByteArray ReadRightsData(TDBAccess *access, const QString &table, qint32 id, const QString &keyField)
{
    TDBCache cache;
    OpenRightsRow(access, table, &cache, id, keyField);
    // A missing row gives empty bytes, which loadRights takes as nothing stored.
    return cache.IsEmpty() ? QByteArray() : cache.FieldByName(QStringLiteral("DATA"))->AsBytes();
}
