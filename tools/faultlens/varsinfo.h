#pragma once
// The variables recorded with an error report: groups by kind, each with
// named sections of name=value entries.  Texts stay the 8-bit bytes the
// writer gave them.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <memory>

class TErfReader;
class TErfWriter;

// Entries name=value (split at the first "=").  The text form ends every
// entry with the bytes 0x01 0x02.
class TVarList
{
public:
    int Count() const { return int(entries_.size()); }
    const QByteArray &Strings(int Index) const;
    void Add(const QByteArray &Entry) { entries_.append(Entry); }
    void Clear() { entries_.clear(); }
    const QList<QByteArray> &Entries() const { return entries_; }

    QByteArray Names(int Index) const;
    QByteArray ValueFromIndex(int Index) const;
    // The value of the first entry of that name (names compared without
    // letter case, Windows-1251); empty when none.
    QByteArray Values(const QByteArray &Name) const;

    QByteArray GetTextStr() const;
    // Entries end at the first byte 0x00, 0x01 or 0x02; one 0x01 and then
    // one 0x02 after an entry are skipped; 0x00 ends the text.
    void SetTextStr(const QByteArray &Text);

    void LoadFromStream(TErfReader &Stream);
    void SaveToStream(TErfWriter &Stream) const;

private:
    QList<QByteArray> entries_;
};

class TVarsInfoSection : public TObject
{
public:
    QByteArray Name;
    TVarList Vars;
    void Assign(const TVarsInfoSection &Source);
    void LoadFromStream(TErfReader &Stream);
    void SaveToStream(TErfWriter &Stream) const;
};

class TVarsInfoGroup : public TObject
{
public:
    quint8 Kind() const { return kind_; }
    // "Can' change the group then items count > 0" once it holds sections.
    void SetKind(quint8 Value);
    int Count() const { return int(sections_.size()); }
    // "Index "%d" of bounds".
    TVarsInfoSection *Sections(int Index) const;
    // Stores a copy.
    void AddSection(const TVarsInfoSection &Section);
    void Clear() { sections_.clear(); }
    void Assign(const TVarsInfoGroup &Source);
    // Kind (when bytes are left), section count (when bytes are left) and
    // the sections.
    void LoadFromStream(TErfReader &Stream);
    void SaveToStream(TErfWriter &Stream) const;

private:
    quint8 kind_ = 0;
    std::vector<std::unique_ptr<TVarsInfoSection>> sections_;
};

// The heading of a group kind: "Undefined", "Global variables", ...;
// "Kind N" for a kind without a name.
QString VarsGroupKindName(int Kind);

class TVarsInfoGroups : public TObject
{
public:
    int Count() const { return int(groups_.size()); }
    // "Index "%d" out of bounds".
    TVarsInfoGroup *Groups(int Index) const;
    // One group per kind, ordered by the kind's decimal text; a group of a
    // kind already present adds copies of its sections to that group.
    void AddGroup(const TVarsInfoGroup &Group);
    void Clear() { groups_.clear(); }
    void Assign(const TVarsInfoGroups &Source);
    // The group count, then the groups (when bytes are left).
    void LoadFromStream(TErfReader &Stream);
    void SaveToStream(TErfWriter &Stream) const;

private:
    std::vector<std::unique_ptr<TVarsInfoGroup>> groups_;
};
