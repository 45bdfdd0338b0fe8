/*
 * Keeps INI files as parsed images in a process-wide cache and gives programs a facade for reading
 * and writing them. A TIniFileFake looks its TIFile up in the cache on each call, loading it on
 * first use, so facades on the same file share one image and its pending changes. Writes change
 * only memory; a flush, by UpdateFile, Commit or the facade's destructor, writes the file if a
 * hash of its content has changed. Shared files also pass through the cache service: reads try its
 * image first and writes are announced. Dropping an image from the cache discards its unflushed
 * changes.
 */
#include "orv_lib/common/ini/inifiles.h"

#include "orv_lib/common/ini/iniexchange.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QThread>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace inifiles_cpp {

// A reader sleeps 200 ms after each refused open and gives up after the sixth sleep, so a locked
// file costs about 6 * 200 = 1200 ms before the error.
constexpr int kRetryWaitMs = 200;
constexpr int kReadWaits = 6;
constexpr int kWriteRetries = 5;

// The cast matters: where char is signed, the Windows-1251 letters from 0x80 up are negative and
// would count as blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// trimBytes and valueOfRaw give slices that share the argument's bytes
// (no copy): they are valid while those bytes are.
QByteArray slice(const QByteArray &b, qsizetype from, qsizetype len)
{
    return QByteArray::fromRawData(b.constData() + from, len);
}

// The bytes between from and to without blanks at either end.
void trimRange(const char *&from, const char *&to)
{
    // A range of blanks alone ends with from equal to to, which Parse takes as an empty key.
    while (from < to && isBlank(*from))
        ++from;
    while (to > from && isBlank(to[-1]))
        --to;
}

QByteArray trimBytes(const QByteArray &b)
{
    const char *from = b.constData(), *to = from + b.size();
    trimRange(from, to);
    return slice(b, from - b.constData(), to - from);
}

// The value of the raw text after "=" by the reading rules.
QByteArray valueOfRaw(const QByteArray &raw)
{
    // A value in quotes keeps its inner blanks: "' a ' " gives " a ". Only spaces and tabs may
    // follow the closing quote. A single quote alone gives an empty value, and an opening quote
    // without a closing one is ordinary text: "'abc" stays as it is.
    if (!raw.isEmpty() && raw[0] == '\'') {
        qsizetype e = raw.size();
        while (e > 0 && (raw[e - 1] == ' ' || raw[e - 1] == '\t'))
            --e;
        if (e == 1)
            return QByteArray();
        if (e > 1 && raw[e - 1] == '\'')
            return slice(raw, 1, e - 2);
    }
    return trimBytes(raw);
}

// A value as written: as it stands, unless reading it back would change it
// (surrounding blanks, or quotes that the reading rules would strip); such a
// value goes between quotes, which the reading rules remove again exactly.
QByteArray valueForFile(const QString &value)
{
    // The test is a trial read: " a" would come back as "a", so it is written as "' a'". A value
    // that is itself quoted, such as "'x'", gets a second pair, of which reading strips only the
    // outer one.
    const QByteArray b = Cp1251::encode(value);
    if (valueOfRaw(b) == b)
        return b;
    return '\'' + b + '\'';
}

QString localName(const QString &name) { return orvwin::LocalPath(name); }

QSet<QString> &createdFolders()
{
    static QSet<QString> s;
    return s;
}

// Gives the pointer itself by reference, so that callers can set or clear it. Null means that
// there is no cache yet; functions that only look something up or forget a file go through here so
// as not to create one.
TIFileCash *&cashPtr()
{
    static TIFileCash *c = nullptr;
    return c;
}

// Destroyed at program exit, as a static of GetIniFileCash. It deletes the images without flushing
// them, so changes must have been written before then. The pointer is cleared so that later code
// finds no cache instead of a deleted one.
struct CashFinalizer {
    ~CashFinalizer()
    {
        delete cashPtr();
        cashPtr() = nullptr;
    }
};

[[noreturn]] void raise(const QString &message) { throw Exception(message); }

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// Names and values that the file cannot hold as given: they would be read
// back as something else or break the lines around them.
void checkStorable(const QString &fileName, const QString &section, const QString &ident, const QString &value)
{
    // Parse ends a section name at the first "]", so a name that contains one would come back
    // shortened.
    if (hasLineBreak(section) || section.contains(QLatin1Char(']')))
        raise(Format(QStringLiteral("Unable to write to %s. Invalid [Section] descriptor [%s]."), fileName, section));
    // An empty ident is let through for RenameSection, which has only a section name to check;
    // CheckWrite refuses empty idents for the writing calls.
    if (!ident.isEmpty()) {
        // Parse trims keys, so a key with a blank at either edge would come back under another
        // name.
        const bool badEdge = ident[0].unicode() <= 32 || ident[ident.size() - 1].unicode() <= 32;
        if (hasLineBreak(ident) || ident.contains(QLatin1Char('=')) || ident.startsWith(QLatin1Char(';'))
            || ident.startsWith(QLatin1Char('[')) || badEdge)
            raise(Format(QStringLiteral("Unable to write to %0:s. Invalid [Ident] descriptor '%2:s' for section [%1:s]."),
                         fileName, section, ident));
    }
    if (hasLineBreak(value))
        raise(Format(QStringLiteral("Unable to write to %0:s. Line break in the value of '%2:s' in section [%1:s]."),
                     fileName, section, ident));
}

// The stored form of a value given to WriteString.
QString storedValue(const QString &value)
{
    // Keeps in memory what reading the file back would give. Quotes from the caller are taken off
    // and protect the blanks inside: "' a'" is stored as " a", while " a" is stored as "a". A lone
    // quote gives an empty string, which SetValue takes as a removal.
    if (value.startsWith(QLatin1Char('\''))) {
        const QString t = TrimRight(value);
        if (t.endsWith(QLatin1Char('\'')))
            return t.size() >= 2 ? t.mid(1, t.size() - 2) : QString();
    }
    return Trim(value);
}

// Accepts an optional sign and then decimal digits, or hex digits after "$"; a leading "0x" is
// first turned into "$". "0x1F" gives 31 and "-$10" gives -16. Any other character, blanks
// included, makes it fail, and out is then left unset.
bool tryReadInt(const QString &text, int &out)
{
    QString s = text;
    if (s.size() > 2 && s[0] == QLatin1Char('0') && (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X')))
        s = QLatin1Char('$') + s.mid(2);
    if (s.isEmpty())
        return false;
    qsizetype i = 0;
    bool neg = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        neg = s[0] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    }
    if (i >= s.size())
        return false;
    quint64 v = 0;
    for (; i < s.size(); ++i) {
        const ushort c = s[i].unicode();
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + quint64(d);
        // Checked after each digit, so the 64-bit sum cannot overflow on long input. The decimal
        // limit is one above the largest int, to let "-2147483648" through; the same number
        // without a sign is refused after the loop.
        if (v > (hex ? 0xFFFFFFFFull : 0x80000000ull))
            return false;
    }
    // Hex digits are taken as a 32-bit pattern, so "$FFFFFFFF" gives -1.
    if (hex) {
        qint32 r = static_cast<qint32>(static_cast<quint32>(v));
        out = neg ? -r : r;
        return true;
    }
    if (!neg && v > 0x7FFFFFFFull)
        return false;
    out = neg ? static_cast<int>(-static_cast<qint64>(v)) : static_cast<int>(v);
    return true;
}

void withScratchIni(const TIniOperation &proc)
{
    // The name only has to be free in the cache, since a scratch image has no file. A nested run
    // finds the outer name taken and gets another.
    const QString name = FirstFreeNumberedName(QStringLiteral("dummy%d"), IsIniFileCached);
    auto *image = new TIFile(name);
    // Set before Load, which then reads nothing. The image goes into the cache before the facade
    // is used, so that the facade finds it there and does not make an ordinary one.
    image->SetScratch(true);
    image->Load();
    GetIniFileCash()->AddFile(image);
    const auto dropScratch = OnScopeExit([&] { GetIniFileCash()->RemoveFile(name); });
    TIniFileFake ini(name);
    ini.StartTransaction();
    // The guards run in reverse order: first the rollback, then the facade's destructor, which
    // finds nothing to write, and last the removal from the cache. The operation must leave the
    // transaction open, because Rollback raises when none is started.
    const auto rollback = OnScopeExit([&] { ini.Rollback(); });
    proc(&ini);
}

} // namespace inifiles_cpp

// ------------------------------------------------------------------ TIParams

TIParams::TIParams(const QString &name) : Name(name), Keys(true)
{
    // The list is sorted for lookup by name, so the order in which keys were added survives only
    // in their Ids.
    Keys.SetSorted(true);
    Keys.SetDuplicates(dupError);
}

TIParams::~TIParams() = default;

TIParamValue *TIParams::Find(const QString &key) const
{
    int i = -1;
    if (!Keys.Find(key, i))
        return nullptr;
    return static_cast<TIParamValue *>(Keys.GetObject(i));
}

// The one place where the rule on empty values is applied key by key: an empty value removes the
// key, so none is ever stored. A changed key keeps its Id and thus its place in the file. A key
// removed and set again gets a new Id: with a (1) and b (2), removing and setting a gives it 3,
// and it is written after b.
void TIParams::SetValue(const QString &key, const QString &value)
{
    int i = -1;
    const bool found = Keys.Find(key, i);
    if (value.isEmpty()) {
        if (found)
            Keys.Delete(i);
        return;
    }
    if (found) {
        static_cast<TIParamValue *>(Keys.GetObject(i))->Value = value;
        return;
    }
    ++NextId;
    Keys.AddObject(key, new TIParamValue(value, NextId));
}

// Returns indexes into Keys, arranged by Id. If zeta was added before alpha, the list holds alpha
// at 0 and zeta at 1, and the result is 1, 0. The indexes hold only until a key is added or
// removed.
QList<int> TIParams::InsertionOrder() const
{
    QList<int> order(Keys.Count());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return static_cast<TIParamValue *>(Keys.GetObject(a))->Id < static_cast<TIParamValue *>(Keys.GetObject(b))->Id;
    });
    return order;
}

// --------------------------------------------------------------------- TIFile

TIFile::TIFile(const QString &fileName)
    : fileName_(Cp1251::upper(fileName)), diskName_(fileName), sections_(true)
{
    // Decided once, at construction, so a later change of the shared prefix does not turn an
    // existing image from local to shared or back. The upper-cased name identifies the image,
    // while diskName_ keeps the given spelling for opening the file.
    const QString prefix = Cp1251::upper(GetSharedFilesPrefix());
    isLocal_ = prefix.isEmpty() || !fileName_.startsWith(prefix);
    sections_.SetSorted(true);
    sections_.SetDuplicates(dupIgnore);
}

TIFile::~TIFile() = default;

// Running from the last byte to the first gives the sum of byte i times 33^i, modulo 2^32.
// TextHash reaches the same sum going forward: for "AB" both give 65 + 66 * 33 = 2243.
quint32 TIFile::Hash(const QByteArray &text)
{
    quint32 h = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        h = h * 33u + static_cast<unsigned char>(text[i]);
    return h;
}

TIParams *TIFile::SectionAt(int index) const { return static_cast<TIParams *>(sections_.GetObject(index)); }

// currentSection_ points into the list, so whatever removes sections must also reset it.
void TIFile::Clear()
{
    currentSection_ = nullptr;
    sections_.Clear();
}

// Remembers the last section found, since calls tend to stay in one section. The shortcut compares
// names with the list's own rule, so it agrees with a full search. A failed search leaves the
// remembered section as it was.
TIParams *TIFile::FindSection(const QString &name)
{
    if (currentSection_ && sections_.CompareStrings(currentSection_->Name, name) == 0)
        return currentSection_;
    int i = -1;
    if (!sections_.Find(name, i))
        return nullptr;
    currentSection_ = SectionAt(i);
    return currentSection_;
}

TIParams *TIFile::SelectOrAddSection(const QString &name)
{
    TIParams *s = FindSection(name);
    if (!s) {
        s = new TIParams(name);
        sections_.AddObject(name, s);
        currentSection_ = s;
    }
    return s;
}

TIParams *TIFile::GetSection(const QString &name) { return FindSection(name); }

// Since empty values are not stored, a line such as "Key=" in the file yields def and not an empty
// string.
QString TIFile::ReadString(const QString &section, const QString &ident, const QString &def)
{
    TIParams *s = GetSection(section);
    if (!s)
        return def;
    TIParamValue *v = s->Find(ident);
    return v ? v->Value : def;
}

// The section is made even when the value is empty and nothing gets stored; imageBytes leaves out
// sections without keys. The image is marked modified without comparing values, because WriteText
// decides by hash whether the file must be written.
void TIFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    SelectOrAddSection(section)->SetValue(ident, value);
    modified_ = true;
}

void TIFile::DeleteKey(const QString &section, const QString &ident)
{
    if (TIParams *s = GetSection(section))
        s->SetValue(ident, QString());
    modified_ = true;
}

// The remembered section may be the one just deleted, so it is forgotten in any case.
void TIFile::EraseSection(const QString &section)
{
    int i = -1;
    if (sections_.Find(section, i))
        sections_.Delete(i);
    currentSection_ = nullptr;
    modified_ = true;
}

// Moves the section under its new name, replacing another section that already has it. The image
// counts as modified even when the old name is not found.
bool TIFile::RenameSection(const QString &oldName, const QString &newName)
{
    modified_ = true;
    int oldIndex = -1;
    if (!sections_.Find(oldName, oldIndex))
        return false;
    TIParams *s = SectionAt(oldIndex);
    currentSection_ = nullptr;
    // When the list takes both names as equal, a search for the new one would find the section
    // being renamed, and deleting that would lose it.
    if (sections_.CompareStrings(oldName, newName) != 0) {
        int newIndex = -1;
        if (sections_.Find(newName, newIndex)) {
            // Deleting the target shifts the entries behind it, so the old index is looked up
            // again: renaming B to A in the list A, B deletes index 0 and moves B from 1 to 0.
            sections_.Delete(newIndex);
            sections_.Find(oldName, oldIndex);
        }
    }
    // The object is detached before its entry is deleted, so that the section survives. It is then
    // added again rather than renamed in place, which keeps the list sorted.
    sections_.PutObject(oldIndex, nullptr);
    sections_.Delete(oldIndex);
    s->Name = newName;
    sections_.AddObject(newName, s);
    return true;
}

namespace inifiles_cpp {

// The file bytes of an image: keys in insertion order (as written) or in
// the keys' list order.
QByteArray imageBytes(const TIFile &file, bool insertionOrder)
{
    // Sections come out in list order, and those without keys are left out, so a section emptied
    // in memory is gone after the next write and reload.
    QByteArray out;
    for (int i = 0; i < file.SectionCount(); ++i) {
        const TIParams *s = file.SectionAt(i);
        if (s->Keys.Count() == 0)
            continue;
        out += '[' + Cp1251::encode(s->Name) + "]\r\n";
        QList<int> order;
        if (insertionOrder) {
            order = s->InsertionOrder();
        } else {
            for (int k = 0; k < s->Keys.Count(); ++k)
                order << k;
        }
        for (int k : order) {
            // A key read from a line that began with blanks may start with
            // ";" or "[": the blank keeps it a key when read back.
            const QString &key = s->Keys.Get(k);
            if (key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('[')))
                out += ' ';
            out += Cp1251::encode(key);
            out += '=';
            out += valueForFile(static_cast<TIParamValue *>(s->Keys.GetObject(k))->Value);
            out += "\r\n";
        }
    }
    // Load takes an empty text as a missing file. The single blank lets a file without keys still
    // count as existing, and Parse ignores it because it has no "=".
    if (out.isEmpty())
        out = " ";
    return out;
}

// The hash of the canonical text (see TIFile::Hash), taken byte by byte as
// the text would be built: byte i adds b * 33^i.
class TextHash
{
public:
    // p_ holds 33^i for the next byte; both numbers wrap at 32 bits, as they do in TIFile::Hash.
    void add(unsigned char b)
    {
        h_ += b * p_;
        p_ *= 33u;
    }
    void add(const char *s)
    {
        while (*s)
            add(static_cast<unsigned char>(*s++));
    }
    void add(const QByteArray &b)
    {
        for (char c : b)
            add(static_cast<unsigned char>(c));
    }
    void add(const QString &s)
    {
        // Works on local copies of the two members and stores them back at the end. ASCII
        // characters have the same code in Windows-1251 and skip the conversion; the others must
        // give the byte that encode would.
        quint32 h = h_, p = p_;
        for (QChar c : s) {
            const ushort u = c.unicode();
            h += (u < 0x80 ? u : Cp1251::toByte(c)) * p;
            p *= 33u;
        }
        h_ = h;
        p_ = p;
    }
    // A value as valueForFile writes it.
    void addValue(const QString &v)
    {
        // Blank-free edges and no leading quote: written as it stands.
        if (!v.isEmpty() && v.front().unicode() > 32 && v.back().unicode() > 32 && v.front() != QLatin1Char('\''))
            add(v);
        else
            add(valueForFile(v));
    }
    quint32 value() const { return h_; }

private:
    quint32 h_ = 0;
    quint32 p_ = 1;
};

// Equals Hash of GetRawText without building the text, so any change to the layout in imageBytes
// has to be repeated here. Keys are taken in list order: a key removed and added again with the
// same value leaves the hash, and so the file, unchanged.
quint32 rawTextHash(const TIFile &file)
{
    TextHash h;
    bool any = false;
    for (int i = 0; i < file.SectionCount(); ++i) {
        const TIParams *s = file.SectionAt(i);
        if (s->Keys.Count() == 0)
            continue;
        any = true;
        h.add('[');
        h.add(s->Name);
        h.add("]\r\n");
        for (int k = 0; k < s->Keys.Count(); ++k) {
            const QString &key = s->Keys.Get(k);
            if (key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('[')))
                h.add(' ');
            h.add(key);
            h.add('=');
            h.addValue(static_cast<TIParamValue *>(s->Keys.GetObject(k))->Value);
            h.add("\r\n");
        }
    }
    if (!any)
        h.add(' ');
    return h.value();
}

} // namespace inifiles_cpp

// The file gets its keys in insertion order, which keeps the lines of a section where they were
// and puts new keys at its end.
QByteArray TIFile::GetText() const { return inifiles_cpp::imageBytes(*this, true); }

QByteArray TIFile::GetRawText() const { return inifiles_cpp::imageBytes(*this, false); }

namespace inifiles_cpp {

// The keys a parse gives to a section that has none when the parse reaches
// it are gathered while the parse stays in it, then sorted once, with the
// outcome of setting them one by one (TIParams::SetValue): a later line of a
// key replaces its value and keeps its Id, an empty value removes the key,
// and a key added again gets a new Id.  A section that has keys already
// (also one met again further on) takes each line through SetValue at once.
// Keys are sorted by their upper-cased bytes, which order them as the
// section's list does (see Cp1251::upperBytes).  The work lists are kept
// from one section to the next.
class TParseBatch
{
public:
    void set(TIParams *section, const char *key, qsizetype keySize, const char *value, qsizetype valueSize)
    {
        // A change of section stores the lines gathered so far. Gathering suits only a section
        // that starts without keys and ignores case, because apply sorts by upper-cased bytes and
        // does not look at keys already there.
        if (section != last_) {
            finish();
            last_ = section;
            gathering_ = section->Keys.Count() == 0 && !section->Keys.CaseSensitive();
        }
        if (!gathering_) {
            section->SetValue(Cp1251::decode(key, keySize), Cp1251::decode(value, valueSize));
            return;
        }
        // Lines refer to their upper-cased key by offset, since growing the buffer may move it.
        // Key and value are decoded at once, so they do not depend on the parsed text.
        const qsizetype at = upper_.size();
        upper_.resize(at + keySize);
        Cp1251::upperBytes(key, keySize, upper_.data() + at);
        lines_.push_back({Cp1251::decode(key, keySize), Cp1251::decode(value, valueSize), quint32(at),
                          quint32(keySize)});
    }

    // Stores the lines gathered for the current section.
    void finish()
    {
        // Has to be called after the last line as well, or the lines gathered for the last section
        // would be lost.
        if (last_ && gathering_ && !lines_.empty())
            apply(*last_);
        lines_.clear();
        upper_.resize(0);
        last_ = nullptr;
        gathering_ = false;
    }

private:
    struct Line {
        QString key;
        QString value;
        quint32 upperAt;
        quint32 upperSize;
    };
    // The line that added the key supplies its spelling and Id, and a possibly later line its
    // value.
    struct Kept {
        int addedBy;
        int valueFrom;
    };

    // Compares the common length first and then puts the shorter key in front, so "AB" comes
    // before "ABC".
    int compareUpper(const Line &a, const Line &b) const
    {
        const quint32 n = std::min(a.upperSize, b.upperSize);
        const int c = n ? std::memcmp(upper_.constData() + a.upperAt, upper_.constData() + b.upperAt, n) : 0;
        if (c)
            return c;
        return a.upperSize < b.upperSize ? -1 : (a.upperSize > b.upperSize ? 1 : 0);
    }

    void apply(TIParams &sec)
    {
        const int n = int(lines_.size());
        order_.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            order_[size_t(i)] = i;
        // The sort must be stable: lines with equal keys stay in file order, and the loop below
        // replays them in that order.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](int a, int b) { return compareUpper(lines_[size_t(a)], lines_[size_t(b)]) < 0; });
        // Per key: the line that added it last (-1: absent at the end) and
        // the value it ends with; and which lines add a key.
        adds_.assign(size_t(n), 0);
        kept_.clear();
        // Each round replays the lines of one key. For "a=1", "a=", "A=2", "a=3" the first line
        // adds, the second removes, the third adds again and the fourth only replaces the value.
        // The key is kept as "A" with the value 3, and two lines are marked as adding.
        for (int g = 0; g < n;) {
            int e = g + 1;
            while (e < n && compareUpper(lines_[size_t(order_[size_t(g)])], lines_[size_t(order_[size_t(e)])]) == 0)
                ++e;
            int addedBy = -1, valueFrom = -1;
            for (int k = g; k < e; ++k) {
                const int li = order_[size_t(k)];
                if (lines_[size_t(li)].value.isEmpty()) {
                    addedBy = -1;
                } else {
                    if (addedBy < 0) {
                        addedBy = li;
                        adds_[size_t(li)] = 1;
                    }
                    valueFrom = li;
                }
            }
            if (addedBy >= 0)
                kept_.push_back({addedBy, valueFrom});
            g = e;
        }
        // Ids in the order of the lines, as adding one by one gives them.
        ids_.assign(size_t(n), 0);
        // Lines whose key was removed later also use up an Id, as they would in SetValue. In a new
        // section the example above gives Id 1 to the first line and Id 2 to the third, and the
        // kept key has 2.
        for (int i = 0; i < n; ++i)
            if (adds_[size_t(i)])
                ids_[size_t(i)] = ++sec.NextId;
        // The kept keys are in sorted order already: appended to the
        // unsorted list, marking it sorted again only checks their order.
        sec.Keys.SetSorted(false);
        sec.Keys.SetCapacity(sec.Keys.Count() + int(kept_.size()));
        for (const Kept &k : kept_)
            sec.Keys.AddObject(lines_[size_t(k.addedBy)].key,
                               new TIParamValue(lines_[size_t(k.valueFrom)].value, ids_[size_t(k.addedBy)]));
        sec.Keys.SetSorted(true);
    }

    TIParams *last_ = nullptr;
    bool gathering_ = false;
    std::vector<Line> lines_;
    QByteArray upper_; // the lines' upper-cased key bytes, one after another
    std::vector<int> order_;
    std::vector<char> adds_;
    std::vector<Kept> kept_;
    std::vector<qint32> ids_;
};

} // namespace inifiles_cpp

// Adds to what the image already holds, so Load clears it first. For "[Main]", "X = 5" the header
// sets only the name; the key line then makes the section, trims "X " to "X" and reads " 5" as
// "5". Keys before any header go to a section with an empty name.
void TIFile::Parse(const QByteArray &text)
{
    // Line by line (a line ends at CR or LF): "[name]" starts a section
    // (anything after "]" is ignored, no "]" changes nothing), ";" starts a
    // comment, else the text up to the first "=" is a key (trimmed) and the
    // rest its value (see valueOfRaw); a line without "=" or with an empty
    // key is ignored.
    inifiles_cpp::TParseBatch batch;
    QString sectionName;
    TIParams *section = nullptr; // found or made at the section's first key
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const char *eol = p;
        while (eol < end && *eol != '\r' && *eol != '\n')
            ++eol;
        const char *line = p;
        // Only one character is skipped, so CR LF yields an extra empty line, which the next test
        // drops.
        p = eol < end ? eol + 1 : end;
        if (line == eol || *line == ';')
            continue;
        if (*line == '[') {
            const void *close = std::memchr(line + 1, ']', size_t(eol - line - 1));
            if (close) {
                sectionName = Cp1251::decode(line + 1, static_cast<const char *>(close) - line - 1);
                // Forces a new lookup at the next key, so a header met again continues the section
                // made earlier, and a header without keys makes none.
                section = nullptr;
            }
            continue;
        }
        const char *eq = static_cast<const char *>(std::memchr(line, '=', size_t(eol - line)));
        if (!eq)
            continue;
        const char *keyFrom = line, *keyTo = eq;
        inifiles_cpp::trimRange(keyFrom, keyTo);
        if (keyFrom == keyTo)
            continue;
        const QByteArray value = inifiles_cpp::valueOfRaw(QByteArray::fromRawData(eq + 1, eol - eq - 1));
        if (!section)
            section = SelectOrAddSection(sectionName);
        batch.set(section, keyFrom, keyTo - keyFrom, value.constData(), value.size());
    }
    batch.finish();
}

// Tries the sources in order: nothing for a scratch image, the service's image for a shared file,
// then the disk. A missing file gives an empty text and no error; a file that stays locked or
// cannot be opened raises.
QByteArray TIFile::ReadText()
{
    if (scratch_)
        return QByteArray();
    if (!isLocal_) {
        if (std::optional<TSharedIniImage> image = FetchSharedImage(fileName_)) {
            // The service supplies only a DOS date, so IsChangedOnDisk compares nothing else for
            // an image read this way.
            stamp_ = orvwin::TFileStamp();
            stamp_.DosDate = image->FileDate;
            return image->Text;
        }
    }
    const QString path = inifiles_cpp::localName(diskName_);
    orvwin::TShareFile f;
    for (int waits = 0;;) {
        const orvwin::TOpenResult r = f.OpenReadDenyWrite(path);
        if (r == orvwin::TOpenResult::Ok)
            break;
        // A file deleted between two attempts is treated as missing, not as locked.
        if (r == orvwin::TOpenResult::Missing || !QFileInfo::exists(path))
            return QByteArray();
        if (r == orvwin::TOpenResult::Failed)
            inifiles_cpp::raise(Format(QStringLiteral("Cannot open file \"%s\". %s"), diskName_, f.LastErrorText()));
        QThread::msleep(inifiles_cpp::kRetryWaitMs);
        if (++waits >= inifiles_cpp::kReadWaits)
            inifiles_cpp::raise(Format(QStringLiteral("File %S temporary locked. Please, wait."), diskName_));
    }
    // Taken from the open file while writing by others is denied, so the stamp belongs to the very
    // bytes read next.
    stamp_ = f.Stamp();
    const qint64 size = f.Size();
    const QByteArray bytes = f.Read(size);
    if (bytes.size() < size)
        inifiles_cpp::raise(Format(QStringLiteral("Error reading file %s\r\nfile size %d, readed %d"), diskName_, size,
                                   qint64(bytes.size())));
    return bytes;
}

// Writes without looking at the hash; the callers decide whether a write is needed. Missing
// folders are created first, and each failure raises before the stamp is touched.
QByteArray TIFile::writeFile(const QString &name, const QByteArray &text)
{
    // The image's own name is written by the spelling the file was opened by.
    const bool own = Cp1251::upper(name) == fileName_;
    // The image's name is upper-cased, and on a case-sensitive file system writing to it would
    // make a second file beside the one that was read.
    const QString path = inifiles_cpp::localName(own ? diskName_ : name);
    const QString folder = QFileInfo(path).path();
    if (!folder.isEmpty() && !QFileInfo(folder).isDir() && !ForceDirectories(folder))
        inifiles_cpp::raise(Format(QStringLiteral("Unable to create folder %s for file %s"), folder, name));
    std::unique_ptr<orvwin::TShareFile> f =
        OpenFileStreamWithRetry(path, fmCreateExclusive, inifiles_cpp::kRetryWaitMs, inifiles_cpp::kWriteRetries);
    if (!f->WriteAll(text))
        throw EWriteError(Format(QStringLiteral("Stream write error: %s. %s"), name, f->LastErrorText()));
    const orvwin::TFileStamp st = f->Stamp();
    // Without the new stamp, IsChangedOnDisk would take the program's own write for a change made
    // by someone else.
    if (own)
        stamp_ = st;
    return text;
}

void TIFile::WriteText(const QString &name, const QByteArray &text)
{
    // Skips the write when the content is what was last loaded or written, for instance after a
    // value was changed and changed back. The new hash is kept only after the write has succeeded,
    // so a failed write is tried again at the next flush. The service is told last, when the file
    // is complete.
    const quint32 h = inifiles_cpp::rawTextHash(*this);
    if (h == contentHash_)
        return;
    if (!scratch_)
        writeFile(name, text);
    contentHash_ = h;
    if (!isLocal_ && !scratch_)
        NotifyWritten(fileName_, name);
}

// Drops any pending changes and reads the content anew.
void TIFile::Load()
{
    Clear();
    modified_ = false;
    // Runs also when reading raises, so the hash and the flag always match what the image then
    // holds, which is nothing if the read failed.
    const auto cleanUp = OnScopeExit([&] {
        contentHash_ = inifiles_cpp::rawTextHash(*this);
        modified_ = false;
    });
    const QByteArray text = ReadText();
    // A file of zero length counts as not existing.
    exists_ = !text.isEmpty();
    Parse(text);
}

void TIFile::Save(const QString &name) { WriteText(name, GetText()); }

void TIFile::Flush()
{
    // A cheap first test; whether the content really differs is found out by the hash in
    // WriteText. If the write raises, the flag stays set and the changes remain pending.
    if (!modified_)
        return;
    Save(fileName_);
    exists_ = true;
    modified_ = false;
}

void TIFile::SaveAs(const QString &name)
{
    if (Cp1251::upper(name) == fileName_) {
        // The image's own file: an unconditional flush.
        if (!scratch_)
            writeFile(name, GetText());
        contentHash_ = inifiles_cpp::rawTextHash(*this);
        exists_ = true;
        modified_ = false;
        if (!isLocal_ && !scratch_)
            NotifyWritten(fileName_, name);
        return;
    }
    // Another file: always written; this image's own state (content hash,
    // file date, pending changes) stays as it was, so its changes still
    // reach its own file at the next flush.
    const orvwin::TFileStamp keep = stamp_;
    writeFile(name, GetText());
    stamp_ = keep;
    if (!isLocal_)
        NotifyWritten(fileName_, name);
    // An image cached under the target's name no longer matches the file just written, so it is
    // dropped, along with its own pending changes, and the next access reads the file.
    GetIniFileCash()->RemoveFile(name);
}

// Compares the file with the stamp of the last read or write. A file that has disappeared does not
// count as changed, so the image is kept.
bool TIFile::IsChangedOnDisk() const
{
    if (scratch_)
        return false;
    const orvwin::TFileStamp now = orvwin::StatStamp(inifiles_cpp::localName(diskName_));
    if (stamp_.DosDate == 0 && !stamp_.Precise)
        return now.DosDate != 0; // missing when read, present now
    if (now.DosDate == 0)
        return false;
    // DOS dates have steps of two seconds. Time, size and inode together also show a quick rewrite
    // or a file put in place of the old one.
    if (stamp_.Precise)
        return now.MTimeNs != stamp_.MTimeNs || now.Size != stamp_.Size || now.Inode != stamp_.Inode;
    return now.DosDate != stamp_.DosDate;
}

// ----------------------------------------------------------------- TIFileCash

TIFileCash::TIFileCash() : files_(true)
{
    files_.SetSorted(true);
    files_.SetDuplicates(dupError);
}

TIFileCash::~TIFileCash() = default;

// The name must already be in upper case, because the shortcut compares it exactly with the
// image's own name.
TIFile *TIFileCash::FindFile(const QString &name) const
{
    if (lastAdded_ && lastAdded_->FileName() == name)
        return lastAdded_;
    int i = -1;
    if (!files_.Find(name, i))
        return nullptr;
    return static_cast<TIFile *>(files_.GetObject(i));
}

void TIFileCash::AddFile(TIFile *file)
{
    // The cache takes over the image, and each name may be added only once, so callers look for it
    // first.
    files_.AddObject(file->FileName(), file);
    lastAdded_ = file;
}

void TIFileCash::RemoveFile(const QString &name)
{
    int i = -1;
    if (!files_.Find(Cp1251::upper(name), i))
        return;
    // This destroys the image without writing it, so pointers obtained from FindFile or GetIFile
    // must not be used afterwards. The shortcut is cleared whichever file it pointed to; it costs
    // only a search to do without it.
    files_.Delete(i);
    lastAdded_ = nullptr;
}

void TIFileCash::Clear()
{
    files_.Clear();
    lastAdded_ = nullptr;
}

bool TIFileCash::DeleteFile(const QString &fileName)
{
    // The image is forgotten even if the deletion fails. An open facade then finds its file
    // uncached and writes nothing when destroyed, so it does not bring the file back.
    const bool ok = QFile::remove(inifiles_cpp::localName(fileName));
    if (TIFileCash *c = inifiles_cpp::cashPtr())
        c->RemoveFile(fileName);
    return ok;
}

bool TIFileCash::RenameFile(const QString &oldName, const QString &newName)
{
    // QFile::rename does not replace an existing file; it returns false. Both names are forgotten
    // in either case, since an image under the new name may have been cached while that file was
    // missing.
    const bool ok = QFile::rename(inifiles_cpp::localName(oldName), inifiles_cpp::localName(newName));
    if (TIFileCash *c = inifiles_cpp::cashPtr()) {
        c->RemoveFile(oldName);
        c->RemoveFile(newName);
    }
    return ok;
}

TIFileCash *GetIniFileCash()
{
    // Constructed at the first call, which arranges for the cache to be deleted at exit. After
    // FreeIniFileCash the next call simply makes a new cache.
    static inifiles_cpp::CashFinalizer finalizer;
    TIFileCash *&c = inifiles_cpp::cashPtr();
    if (!c)
        c = new TIFileCash();
    return c;
}

void FreeIniFileCash()
{
    // Unflushed changes are lost here, as with RemoveFile; flush the facades first.
    delete inifiles_cpp::cashPtr();
    inifiles_cpp::cashPtr() = nullptr;
}

bool IsIniFileCached(const QString &fileName)
{
    TIFileCash *c = inifiles_cpp::cashPtr();
    return c && c->FindFile(Cp1251::upper(fileName)) != nullptr;
}

void IniFileForget(const QString &fileName)
{
    if (TIFileCash *c = inifiles_cpp::cashPtr())
        c->RemoveFile(fileName);
}

bool IniFileExists(const QString &fileName)
{
    // A cached image answers without a look at the disk. Otherwise the temporary facade loads the
    // file, which stays in the cache.
    if (TIFileCash *c = inifiles_cpp::cashPtr())
        if (TIFile *f = c->FindFile(Cp1251::upper(fileName)))
            return f->Exists();
    TIniFileFake ini(fileName);
    return ini.GetIFile()->Exists();
}

bool ForceDirectoriesCached(const QString &folder)
{
    // Once created, a folder is remembered under its upper-cased name and not checked again; a
    // failure is not remembered, so the next call tries once more.
    const QString key = Cp1251::upper(folder);
    if (inifiles_cpp::createdFolders().contains(key))
        return true;
    if (!ForceDirectories(folder))
        return false;
    inifiles_cpp::createdFolders().insert(key);
    return true;
}

// --------------------------------------------------------------- TIniFileFake

TIniFileFake::TIniFileFake(const QString &fileName, bool reloadIfChanged)
    : fileName_(Cp1251::upper(fileName)), spelling_(fileName)
{
    init(reloadIfChanged);
}

TIniFileFake::TIniFileFake(const QString &fileName, bool reloadIfChanged, TIFileFactory fileClass)
    : fileName_(Cp1251::upper(fileName)), spelling_(fileName), fileClass_(std::move(fileClass))
{
    init(reloadIfChanged);
}

void TIniFileFake::init(bool reloadIfChanged)
{
    // Without the flag nothing is read until the first access. With it, a file changed on disk is
    // read again, which also drops changes that other facades have pending in the shared image.
    if (!reloadIfChanged)
        return;
    TIFile *f = GetIFile();
    if (f->IsChangedOnDisk())
        f->Load();
}

// Writes pending changes, or rolls back an unfinished transaction. It may throw, so that a failed
// write reaches the caller.
TIniFileFake::~TIniFileFake() noexcept(false)
{
    // If the image has been dropped from the cache, UpdateFile would only load the file again to
    // find nothing to write.
    if (!IsIniFileCached(fileName_))
        return;
    try {
        if (inTransaction_)
            Rollback();
        else
            UpdateFile();
    } catch (...) {
        // While another exception is unwinding the stack, a second one leaving the destructor
        // would end the program, so this one is swallowed.
        if (std::uncaught_exceptions() > 0)
            return;
        throw;
    }
}

// Looks the image up on each call instead of keeping a pointer, because the cache may delete it in
// between. The factory matters only when the image is not cached yet; otherwise the existing one
// is used, whatever made it.
TIFile *TIniFileFake::GetIFile()
{
    TIFileCash *cash = GetIniFileCash();
    if (TIFile *f = cash->FindFile(fileName_))
        return f;
    // Added to the cache only after a successful load, so a read that raises frees the image and
    // leaves no half-read entry.
    std::unique_ptr<TIFile> loaded(fileClass_ ? fileClass_(spelling_) : new TIFile(spelling_));
    loaded->Load();
    TIFile *f = loaded.release();
    cash->AddFile(f);
    return f;
}

void TIniFileFake::CheckWrite(const QString &section, const QString &ident)
{
    if (section.isEmpty())
        inifiles_cpp::raise(Format(QStringLiteral("Unable to write to %s. Empty [Section] descriptor."), fileName_));
    if (ident.isEmpty())
        inifiles_cpp::raise(
            Format(QStringLiteral("Unable to write to %0:s. Empty [Ident] descriptor for section [%1:s]."), fileName_,
                   section));
    // A shared file may have been changed by other programs, so it is read again before the first
    // change. Once there are pending changes it must not be, as loading would discard them.
    TIFile *f = GetIFile();
    if (!f->Modified() && !f->IsLocal())
        f->Load();
}

QString TIniFileFake::ReadString(const QString &section, const QString &ident, const QString &def)
{
    return GetIFile()->ReadString(Trim(section), ident, def);
}

int TIniFileFake::ReadInteger(const QString &section, const QString &ident, int def)
{
    int v = 0;
    // A missing value and one that is not a number both give def: "12a" yields def, "$10" yields
    // 16.
    return inifiles_cpp::tryReadInt(ReadString(section, ident, QString()), v) ? v : def;
}

bool TIniFileFake::ReadBool(const QString &section, const QString &ident, bool def)
{
    // Any number other than zero is true; words such as "true" are not numbers and yield def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFileFake::WriteString(const QString &section, const QString &ident, const QString &value)
{
    // The checks come before the change, so a refused name or value leaves the image as it was. A
    // value that is empty after storedValue, such as blanks alone, removes the key.
    CheckWrite(section, ident);
    const QString sec = Trim(section);
    inifiles_cpp::checkStorable(fileName_, sec, ident, value);
    GetIFile()->WriteString(sec, ident, inifiles_cpp::storedValue(value));
}

void TIniFileFake::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFileFake::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFileFake::DeleteKey(const QString &section, const QString &ident)
{
    CheckWrite(section, ident);
    GetIFile()->DeleteKey(Trim(section), ident);
}

void TIniFileFake::EraseSection(const QString &section)
{
    // The ident is a filler that gets past the test for an empty one; nothing is written under it.
    CheckWrite(section, QStringLiteral("without ident"));
    GetIFile()->EraseSection(Trim(section));
}

bool TIniFileFake::ValueExists(const QString &section, const QString &ident)
{
    // True only for a key with a non-empty value, as others are not stored.
    TIParams *s = GetIFile()->GetSection(Trim(section));
    return s && s->Find(ident);
}

// A section whose keys have all been removed still counts until the image is loaded again.
bool TIniFileFake::SectionExists(const QString &section) { return GetIFile()->GetSection(section) != nullptr; }

bool TIniFileFake::RenameSection(const QString &oldName, const QString &newName)
{
    inifiles_cpp::checkStorable(fileName_, newName, QString(), QString());
    return GetIFile()->RenameSection(oldName, newName);
}

void TIniFileFake::ReadSections(TStrings *strings)
{
    TIFile *f = GetIFile();
    strings->BeginUpdate();
    // Ends the update even if adding a name raises.
    const auto endUpdate = OnScopeExit([&] { strings->EndUpdate(); });
    strings->Clear();
    for (int i = 0; i < f->SectionCount(); ++i)
        strings->Add(f->SectionAt(i)->Name);
}

void TIniFileFake::ReadSection(const QString &section, TStrings *strings)
{
    strings->Clear();
    TIParams *s = GetIFile()->GetSection(section);
    if (!s)
        return;
    // Gives the keys in the order of their lines, not in the sorted order of the list.
    for (int k : s->InsertionOrder())
        strings->Add(s->Keys.Get(k));
}

void TIniFileFake::ReadSectionValues(const QString &section, TStrings *strings)
{
    strings->Clear();
    TIParams *s = GetIFile()->GetSection(section);
    if (!s)
        return;
    for (int k : s->InsertionOrder())
        strings->Add(s->Keys.Get(k) + QLatin1Char('=') + static_cast<TIParamValue *>(s->Keys.GetObject(k))->Value);
}

void TIniFileFake::UpdateFile() { GetIFile()->Flush(); }

void TIniFileFake::Reload() { GetIFile()->Load(); }

void TIniFileFake::SaveAs(const QString &fileName) { GetIFile()->SaveAs(fileName); }

// Only sets a flag on this facade; no copy of the image is made. Rollback reads the file again, so
// changes pending from before the start are undone too.
TIniFileFake &TIniFileFake::StartTransaction()
{
    if (inTransaction_)
        inifiles_cpp::raise(
            Format(QStringLiteral("TIniFileFake.StartTransaction: Transaction is already started for file '%s'"),
                   fileName_));
    inTransaction_ = true;
    return *this;
}

void TIniFileFake::Commit()
{
    if (!inTransaction_)
        inifiles_cpp::raise(QStringLiteral("TIniFileFake.Commit: IniFile is not in transaction"));
    // The flag is cleared only after the write, so if that raises the transaction stays open and
    // the destructor rolls it back.
    UpdateFile();
    inTransaction_ = false;
}

void TIniFileFake::Rollback()
{
    if (!inTransaction_)
        inifiles_cpp::raise(QStringLiteral("TIniFileFake.Rollback: IniFile is not in transaction"));
    // Cleared first, so a failed reload is not repeated by the destructor; Load leaves the image
    // unmodified even then.
    inTransaction_ = false;
    GetIFile()->Load();
}

void TIniFileFake::DeleteEmptyValues(const QString &section)
{
    // Works on a copy of the key names, because deleting keys changes the list being walked.
    TStringList keys;
    ReadSection(section, &keys);
    for (int i = 0; i < keys.Count(); ++i)
        if (ReadString(section, keys[i], QString()).isEmpty())
            DeleteKey(section, keys[i]);
}

bool TIniFileFake::IsSectionEmpty(const QString &section)
{
    // A section that does not exist counts as empty.
    TIParams *s = GetIFile()->GetSection(section);
    return !s || s->Keys.Count() == 0;
}

void TIniFileFake::DeleteEmptySections(bool deleteValuesFirst)
{
    // The names are copied first, since erasing sections shifts their indexes.
    TStringList names;
    ReadSections(&names);
    for (int i = 0; i < names.Count(); ++i) {
        const QString name = names[i];
        if (deleteValuesFirst && !name.isEmpty())
            DeleteEmptyValues(name);
        // The section without a name cannot be erased through the facade.
        if (!name.isEmpty() && IsSectionEmpty(name))
            EraseSection(name);
    }
}

// Compares sections, keys and values but not the order in which keys were added.
bool TIniFileFake::SameContent(TIniFileFake &other)
{
    TIFile *a = GetIFile();
    TIFile *b = other.GetIFile();
    if (a->SectionCount() != b->SectionCount())
        return false;
    for (int i = 0; i < a->SectionCount(); ++i) {
        const TIParams *sa = a->SectionAt(i);
        // Both lists are sorted and equally long, so once each name is found in the other image,
        // the same index means the same section.
        if (!b->GetSection(sa->Name))
            return false;
        const TIParams *sb = b->SectionAt(i);
        if (sb->Keys.Count() != sa->Keys.Count())
            return false;
        for (int k = 0; k < sa->Keys.Count(); ++k) {
            const TIParamValue *vb = sb->Find(sa->Keys.Get(k));
            // Values are compared as the bytes the file would hold, so a difference that
            // Windows-1251 cannot express does not count.
            if (!vb
                || Cp1251::encode(vb->Value) != Cp1251::encode(static_cast<TIParamValue *>(sa->Keys.GetObject(k))->Value))
                return false;
        }
    }
    return true;
}

// -------------------------------------------------------------- scratch runs

void RunIniOperations(const QList<TIniOperation> &ops)
{
    // All operations run in turn on the same scratch image, so each sees what the earlier ones
    // wrote; empty entries are skipped.
    inifiles_cpp::withScratchIni([&ops](TIniFileFake *ini) {
        for (const TIniOperation &op : ops)
            if (op)
                op(ini);
    });
}

void RunIniOperation(const TIniCompare &compare, const TIniOperation &secondOp, const TIniOperation &firstOp)
{
    inifiles_cpp::withScratchIni([&](TIniFileFake *a) {
        if (firstOp)
            firstOp(a);
        // Nested, so that both scratch images are alive when they are compared. The first
        // operation runs before the second, although the parameters come in the other order.
        inifiles_cpp::withScratchIni([&](TIniFileFake *b) {
            if (secondOp)
                secondOp(b);
            if (compare)
                compare(a, b);
        });
    });
}
