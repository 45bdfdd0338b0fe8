/*
 * Keeps one list of numbering levels, counts on it, turns it into number texts and stores it in an
 * ini section. A count runs as Reset, which puts each counter one below its start value, then
 * Increment on a level before its LevelText is read. LevelText walks up the same list to put the
 * number of a shown level above in front. For the ini file each level becomes a fixed-size record
 * written as hexadecimal text, and loading takes all the levels or none.
 */
#include "orv_lib/rgen_lib/numbering/enuminfo.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QtEndian>

#include <algorithm>

namespace enuminfo_cpp {

bool isHexText(const QString &text)
{
    // QByteArray::fromHex skips characters that are no digits, so 30 characters with one bad one
    // leave 29 digits, which still make 15 bytes. This check has to come first.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QString itemKey(int i)
{
    return QStringLiteral("Item") + QString::number(i);
}

} // namespace enuminfo_cpp

// ------------------------------------------------------------ one level

QByteArray TEnumLevel::ToRecord() const
{
    // The zero fill also ends the separator: it takes bytes 11 to 13 at most, so byte 14 stays 0.
    QByteArray r(RecordSize, '\0');
    char *p = r.data();
    qToLittleEndian<qint32>(Counter, p);
    p[4] = Shown ? 1 : 0;
    p[5] = Restart ? 1 : 0;
    p[6] = Prefixed ? 1 : 0;
    qToLittleEndian<qint32>(Start, p + 7);
    // Cut after encoding, so the limit counts bytes of the record.
    const QByteArray sep = Cp1251::encode(Separator).left(MaxSeparatorLength);
    for (int i = 0; i < sep.size(); ++i)
        p[11 + i] = sep.at(i);
    return r;
}

bool TEnumLevel::FromRecord(const QByteArray &record)
{
    if (record.size() != RecordSize)
        return false;
    const char *p = record.constData();
    Counter = qFromLittleEndian<qint32>(p);
    Shown = p[4] != 0;
    Restart = p[5] != 0;
    Prefixed = p[6] != 0;
    Start = qFromLittleEndian<qint32>(p + 7);
    int len = 0;
    // Stops at 3 bytes even when no zero follows, so reading stays inside the record.
    while (len < MaxSeparatorLength && p[11 + len] != 0)
        ++len;
    Separator = Cp1251::decode(p + 11, len);
    return true;
}

QString TEnumLevel::ToHex() const
{
    return QString::fromLatin1(ToRecord().toHex().toUpper());
}

bool TEnumLevel::FromHex(const QString &text)
{
    if (text.size() != RecordSize * 2 || !enuminfo_cpp::isHexText(text))
        return false;
    return FromRecord(QByteArray::fromHex(text.toLatin1()));
}

// ------------------------------------------------------------ the numbering

TEnumInfo::TEnumInfo()
{
    Reset();
}

void TEnumInfo::SetLevelCount(int n)
{
    n = std::max(n, 0);
    if (n < levels_.size())
        levels_.resize(n);
    // A default level has counter 0 and start 1, so it already stands as after Reset.
    while (levels_.size() < n)
        levels_.append(TEnumLevel());
}

TEnumLevel &TEnumInfo::Level(int i)
{
    // The reference is good only until the levels are resized, assigned or loaded.
    if (i < 0 || i >= levels_.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), i));
    return levels_[i];
}

const TEnumLevel &TEnumInfo::Level(int i) const
{
    if (i < 0 || i >= levels_.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), i));
    return levels_[i];
}

void TEnumInfo::Reset()
{
    for (TEnumLevel &l : levels_)
        l.Counter = l.Start - 1;
    CurrentLevel = 0;
}

void TEnumInfo::Increment(int level)
{
    // An index out of range is ignored here, while Level raises an error for it.
    if (level < 0 || level >= levels_.size())
        return;
    // With counters 1 and 2, Increment(0) gives 2 and 0; the next Increment(1) then gives "2.1".
    ++levels_[level].Counter;
    // A restarted level begins again from its start value, as after Reset.
    for (int i = level + 1; i < levels_.size() && levels_[i].Restart; ++i)
        levels_[i].Counter = levels_[i].Start - 1;
}

QString TEnumInfo::LevelText(int level) const
{
    if (level < 0 || level >= levels_.size() || !levels_[level].Shown)
        return QString();
    const TEnumLevel &l = levels_[level];
    QString prefix;
    // A prefix needs both flags. Counters 3, 1, 2 give "3.1.2" at level 2, and "3.2" when level 1
    // is hidden: hidden levels are passed over, and the separator is that of the lower level.
    if (l.Restart && l.Prefixed) {
        for (int above = level - 1; above >= 0; --above) {
            if (levels_[above].Shown) {
                prefix = LevelText(above) + l.Separator;
                break;
            }
        }
    }
    return prefix + QString::number(l.Counter);
}

void TEnumInfo::Assign(const TEnumInfo &other)
{
    // The counters come along with the levels; CurrentLevel, Column and FieldName keep their
    // values.
    levels_ = other.levels_;
    Enabled = other.Enabled;
    HAlign = other.HAlign;
}

void TEnumInfo::SaveToIni(TIniFileFake *ini, const QString &section) const
{
    ini->WriteBool(section, QStringLiteral("Enabled"), Enabled);
    ini->WriteInteger(section, QStringLiteral("LevelCount"), LevelCount());
    for (int i = 0; i < levels_.size(); ++i)
        ini->WriteString(section, enuminfo_cpp::itemKey(i), levels_[i].ToHex());
    ini->WriteInteger(section, QStringLiteral("HAlign"), HAlign);
}

void TEnumInfo::LoadFromIni(TIniFileFake *ini, const QString &section)
{
    Enabled = ini->ReadBool(section, QStringLiteral("Enabled"), false);
    // A missing or negative count gives no levels, and Enabled stays as read.
    const int count = ini->ReadInteger(section, QStringLiteral("LevelCount"), 0);
    levels_.clear();
    for (int i = 0; i < count; ++i) {
        TEnumLevel level;
        // A missing item reads as an empty text, which FromHex refuses by its length. The return
        // below leaves HAlign unchanged.
        if (!level.FromHex(ini->ReadString(section, enuminfo_cpp::itemKey(i), QString()))) {
            levels_.clear();
            Enabled = false;
            return;
        }
        levels_.append(level);
    }
    HAlign = ini->ReadInteger(section, QStringLiteral("HAlign"), haCenter);
}

bool TEnumInfo::IsEnabledInIni(TIniFileFake *ini, const QString &section)
{
    // Reads the flag alone; the items are not checked as in LoadFromIni.
    return ini->ReadBool(section, QStringLiteral("Enabled"), false);
}
