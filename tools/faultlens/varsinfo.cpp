/*
 * Holds the variables of an error report in memory and moves them to and from the report stream.
 * Groups own sections and sections own entry lists; adding or assigning makes copies, so no group
 * or section object is shared between two owners. Loading and saving go down the same levels in
 * the same order, and a change to one side must be made to the other. While loading, each group is
 * read into a temporary and passed to AddGroup, which merges and sorts.
 */
#include "varsinfo.h"

#include "erfstream.h"

#include "orv_lib/platform/rtl/cp1251.h"

namespace varsinfo_cpp {

// Compares byte by byte after raising both to upper case, so Path equals PATH. The cast to uchar
// matters where char is signed: bytes from 0x80 up, such as Cyrillic letters, would otherwise be
// negative.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Cp1251::upperByte(uchar(a[i])) != Cp1251::upperByte(uchar(b[i])))
            return false;
    return true;
}

} // namespace varsinfo_cpp

// ------------------------------------------------------------------ TVarList

const QByteArray &TVarList::Strings(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EStringListError(Format(QStringLiteral("List index out of bounds (%d)"), Index));
    return entries_[Index];
}

// An entry without an equals sign is all name: A=B=C gives A, and plain A gives A too.
QByteArray TVarList::Names(int Index) const
{
    const QByteArray &s = Strings(Index);
    const qsizetype eq = s.indexOf('=');
    return eq < 0 ? s : s.left(eq);
}

// Everything after the first equals sign, later ones included: A=B=C gives B=C.
QByteArray TVarList::ValueFromIndex(int Index) const
{
    const QByteArray &s = Strings(Index);
    const qsizetype eq = s.indexOf('=');
    return eq < 0 ? QByteArray() : s.mid(eq + 1);
}

// An empty result may also mean that the entry exists with an empty value or has no equals sign.
QByteArray TVarList::Values(const QByteArray &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (varsinfo_cpp::sameName(Names(i), Name))
            return ValueFromIndex(i);
    return QByteArray();
}

// An entry comes back whole from SetTextStr only if it holds none of the bytes 0x00, 0x01 and
// 0x02, as they end an entry there.
QByteArray TVarList::GetTextStr() const
{
    qsizetype n = 0;
    // Two bytes more per entry for its end mark: A=1 and B=2 need 3 + 2 + 3 + 2 = 10 bytes,
    // reserved in one go.
    for (const QByteArray &e : entries_)
        n += e.size() + 2;
    QByteArray text;
    text.reserve(n);
    for (const QByteArray &e : entries_) {
        text.append(e);
        text.append('\x01');
        text.append('\x02');
    }
    return text;
}

void TVarList::SetTextStr(const QByteArray &Text)
{
    entries_.clear();
    const char *p = Text.constData();
    const char *end = p + Text.size();
    // Each pass uses up at least one byte or leaves the loop, so it ends on any input. The end
    // mark of the last entry brings p to the end and adds no empty entry, while a text of just
    // 0x01 0x02 gives one empty entry.
    while (p < end) {
        const char *start = p;
        while (p < end && *p != '\0' && *p != '\x01' && *p != '\x02')
            ++p;
        entries_.append(QByteArray(start, p - start));
        if (p < end && *p == '\0')
            break;
        if (p < end && *p == '\x01')
            ++p;
        if (p < end && *p == '\x02')
            ++p;
    }
}

void TVarList::LoadFromStream(TErfReader &Stream)
{
    SetTextStr(Stream.ReadText("the variables text of a section"));
}

void TVarList::SaveToStream(TErfWriter &Stream) const
{
    Stream.WriteText(GetTextStr(), "the variables text of a section");
}

// ---------------------------------------------------------- TVarsInfoSection

void TVarsInfoSection::Assign(const TVarsInfoSection &Source)
{
    // Copying an object onto itself would change nothing, so it stops here.
    if (&Source == this)
        return;
    Name = Source.Name;
    Vars = Source.Vars;
}

void TVarsInfoSection::LoadFromStream(TErfReader &Stream)
{
    Name = Stream.ReadText("the name of a variables section");
    Vars.LoadFromStream(Stream);
}

void TVarsInfoSection::SaveToStream(TErfWriter &Stream) const
{
    Stream.WriteText(Name, "the name of a variables section");
    Vars.SaveToStream(Stream);
}

// ------------------------------------------------------------ TVarsInfoGroup

void TVarsInfoGroup::SetKind(quint8 Value)
{
    if (Value == kind_)
        return;
    // Setting the kind it already has is allowed even with sections, as the test above returns
    // first.
    if (Count() > 0)
        throw Exception(QStringLiteral("Can' change the group then items count > 0"));
    kind_ = Value;
}

TVarsInfoSection *TVarsInfoGroup::Sections(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(Format(QStringLiteral("Index \"%d\" of bounds"), Index));
    return sections_[size_t(Index)].get();
}

// The caller keeps its own section; later changes to it do not reach the stored copy.
void TVarsInfoGroup::AddSection(const TVarsInfoSection &Section)
{
    auto copy = std::make_unique<TVarsInfoSection>();
    copy->Assign(Section);
    sections_.push_back(std::move(copy));
}

void TVarsInfoGroup::Assign(const TVarsInfoGroup &Source)
{
    // Needed, not just a shortcut: clearing the sections below would destroy the source when both
    // are one object.
    if (&Source == this)
        return;
    sections_.clear();
    kind_ = Source.kind_;
    for (const auto &s : Source.sections_)
        AddSection(*s);
}

void TVarsInfoGroup::LoadFromStream(TErfReader &Stream)
{
    // The kind goes in directly: the group may already hold sections of
    // the same kind read before.
    if (!Stream.AtEnd())
        kind_ = quint8(Stream.ReadInt32("the kind of a variables group"));
    if (Stream.AtEnd())
        return;
    const qint32 count = Stream.ReadInt32("the section count of a variables group");
    // A count of zero or less reads nothing. A section is added only after it was read in full, so
    // a read that throws leaves just the complete ones.
    for (qint32 i = 0; i < count; ++i) {
        auto section = std::make_unique<TVarsInfoSection>();
        section->LoadFromStream(Stream);
        sections_.push_back(std::move(section));
    }
}

void TVarsInfoGroup::SaveToStream(TErfWriter &Stream) const
{
    // The kind is widened to 32 bits to match what LoadFromStream reads.
    Stream.WriteInt32(kind_);
    Stream.WriteInt32(Count());
    for (const auto &s : sections_)
        s->SaveToStream(Stream);
}

QString VarsGroupKindName(int Kind)
{
    switch (Kind) {
    case 0:
        return QStringLiteral("Undefined");
    case 1:
        return QStringLiteral("Global variables");
    case 2:
        return QStringLiteral("Variables for supporter");
    case 3:
        return QStringLiteral("Variables for databases");
    case 4:
        return QStringLiteral("Main project variables");
    default:
        return QStringLiteral("Kind %1").arg(Kind);
    }
}

// ----------------------------------------------------------- TVarsInfoGroups

TVarsInfoGroup *TVarsInfoGroups::Groups(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw Exception(Format(QStringLiteral("Index \"%d\" out of bounds"), Index));
    return groups_[size_t(Index)].get();
}

void TVarsInfoGroups::AddGroup(const TVarsInfoGroup &Group)
{
    // Sorted by the kind written as a decimal number ("10" before "2").
    const QByteArray key = QByteArray::number(Group.Kind());
    size_t at = 0;
    for (; at < groups_.size(); ++at) {
        const QByteArray k = QByteArray::number(groups_[at]->Kind());
        if (k == key) {
            for (int i = 0; i < Group.Count(); ++i)
                groups_[at]->AddSection(*Group.Sections(i));
            return;
        }
        if (k > key)
            break;
    }
    auto copy = std::make_unique<TVarsInfoGroup>();
    copy->Assign(Group);
    groups_.insert(groups_.begin() + qsizetype(at), std::move(copy));
}

void TVarsInfoGroups::Assign(const TVarsInfoGroups &Source)
{
    if (&Source == this)
        return;
    // Clearing comes after the self check, as it would otherwise empty the source.
    groups_.clear();
    for (const auto &g : Source.groups_)
        AddGroup(*g);
}

// Groups already held are kept and merged with those read; a caller that wants only the stream's
// content calls Clear first.
void TVarsInfoGroups::LoadFromStream(TErfReader &Stream)
{
    const qint32 count = Stream.ReadInt32("the variables group count");
    for (qint32 i = 0; i < count; ++i) {
        TVarsInfoGroup group;
        group.LoadFromStream(Stream);
        AddGroup(group);
        // Past the end every further record is an empty group of kind 0,
        // which the one just added already stands for.
        if (Stream.AtEnd()) {
            // With a count of 5 and a stream that ends after the second group, one empty group of
            // kind 0 stands for the other three and the loop stops. It adds nothing when kind 0 is
            // already present.
            if (i + 1 < count)
                AddGroup(TVarsInfoGroup());
            break;
        }
    }
}

void TVarsInfoGroups::SaveToStream(TErfWriter &Stream) const
{
    // This is the number of groups after merging, which can be smaller than the count that was
    // read.
    Stream.WriteInt32(Count());
    for (const auto &g : groups_)
        g->SaveToStream(Stream);
}
