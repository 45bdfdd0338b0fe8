// The run cache: what is kept and the judge of the batches a run sends.
#include "orv_lib/dbkernel/access/runcache.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/access/dbconnection.h"
#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace runcache_cpp {

// The words the judge looks for, each named by its upper-case text.
enum TKw : quint8
{
    kwNone,
    kwSelect, kwInsert, kwUpdate, kwDelete, kwIf, kwDeclare, kwSet, kwBegin, kwCommit, kwSave, kwWhile, kwPrint,
    kwCreate, kwAlter, kwDrop, kwTruncate, kwGrant, kwRevoke, kwDeny, kwWith, kwRaiserror, kwReturn,
    kwExec, kwExecute, kwSpExecutesql, kwRollback, kwUse, kwInto, kwMerge,
    kwTrigger, kwProc, kwProcedure, kwFunction, kwView, kwTable, kwSchema, kwDatabase,
    kwOn, kwTo, kwSpRename, kwDbo, kwMsdb, kwEnable, kwDisable, kwColumn,
    kwUpGetId, kwIdsSetValue, kwSpAddmessage, kwSpDboption, kwSpIndexesRowset, kwSpBindefault,
    kwSpAddJob, kwSpAddJobstep, kwSpAddJobschedule, kwSpAddJobserver, kwSpDeleteJob, kwSpUpdateJob,
    kwKrnSysFlags, kwCachesys, kwVersion, kwMetatable, kwTablelink, kwMetafield,
    kwCount
};

// What the judge looks for in a word.
enum TWordKind : unsigned
{
    wkPermission = 1,    // names permissions: GRANT, REVOKE, DENY
    wkUnjudged = 2,      // the batch does what the cache cannot follow: a call (of a procedure, of dynamic
                         // SQL), a rollback, another database
    wkWrite = 4,
    wkSchema = 8,
    wkStatement = 16,    // a statement a batch may begin with (any other first word is a procedure called by name)
    wkModule = 32,       // a module's kind: its definition is the whole batch
    wkWideDrop = 64,     // a drop of it takes other objects along (a table its triggers, indexes and keys)
    wkParentDrop = 128,  // ... only the objects that belong to it
    wkCall = 256,        // EXEC, EXECUTE
    wkOwnQuiet = 512,    // a routine of the database's own that writes nothing kept (the kernel's key
                         // routines, the server's message and option routines, a read of a table's indexes)
    wkOwnColumns = 1024, // ... that changes columns of the tables it names (a default bound to a column)
    wkMsdbJob = 2048,    // the agent's job routines in msdb: they write its job tables alone (a job's commands
                         // run when the agent starts it, not when it is defined)
    wkKept = 4096,       // a table whose rows the cache keeps
};

struct TKwInfo
{
    const char *Text;
    unsigned Kinds;
};

constexpr unsigned wkStatementWrite = wkStatement | wkWrite;
constexpr unsigned wkStatementSchema = wkStatement | wkWrite | wkSchema;

// By TKw.
constexpr TKwInfo keywords[kwCount] = {
    {"", 0},
    {"SELECT", wkStatement},
    {"INSERT", wkStatementWrite},
    {"UPDATE", wkStatementWrite},
    {"DELETE", wkStatementWrite},
    {"IF", wkStatement},
    {"DECLARE", wkStatement},
    {"SET", wkStatement},
    {"BEGIN", wkStatement},
    {"COMMIT", wkStatement},
    {"SAVE", wkStatement},
    {"WHILE", wkStatement},
    {"PRINT", wkStatement},
    {"CREATE", wkStatementSchema},
    {"ALTER", wkStatementSchema},
    {"DROP", wkStatementSchema},
    {"TRUNCATE", wkStatementWrite},
    {"GRANT", wkStatement | wkPermission},
    {"REVOKE", wkStatement | wkPermission},
    {"DENY", wkStatement | wkPermission},
    {"WITH", wkStatement},
    {"RAISERROR", wkStatement},
    {"RETURN", wkStatement},
    {"EXEC", wkUnjudged | wkCall},
    {"EXECUTE", wkUnjudged | wkCall},
    {"SP_EXECUTESQL", wkUnjudged},
    {"ROLLBACK", wkUnjudged},
    {"USE", wkUnjudged},
    {"INTO", wkWrite | wkSchema},
    {"MERGE", wkWrite},
    {"TRIGGER", wkModule},
    {"PROC", wkModule},
    {"PROCEDURE", wkModule},
    {"FUNCTION", wkModule},
    {"VIEW", wkModule | wkWideDrop | wkParentDrop},
    {"TABLE", wkWideDrop | wkParentDrop},
    {"SCHEMA", wkWideDrop},
    {"DATABASE", wkWideDrop},
    {"ON", 0},
    {"TO", 0},
    {"SP_RENAME", 0},
    {"DBO", 0},
    {"MSDB", 0},
    {"ENABLE", 0},
    {"DISABLE", 0},
    {"COLUMN", 0},
    {"UP_GET_ID", wkOwnQuiet},
    {"IDS_SET_VALUE", wkOwnQuiet},
    {"SP_ADDMESSAGE", wkOwnQuiet},
    {"SP_DBOPTION", wkOwnQuiet},
    {"SP_INDEXES_ROWSET", wkOwnQuiet},
    {"SP_BINDEFAULT", wkOwnColumns},
    {"SP_ADD_JOB", wkMsdbJob},
    {"SP_ADD_JOBSTEP", wkMsdbJob},
    {"SP_ADD_JOBSCHEDULE", wkMsdbJob},
    {"SP_ADD_JOBSERVER", wkMsdbJob},
    {"SP_DELETE_JOB", wkMsdbJob},
    {"SP_UPDATE_JOB", wkMsdbJob},
    {"_KRN_SYS_FLAGS", wkKept},
    {"CACHESYS", wkKept},
    {"VERSION", wkKept},
    {"METATABLE", wkKept},
    {"TABLELINK", wkKept},
    {"METAFIELD", wkKept},
};

constexpr qsizetype longestKeyword = 18;

inline char16_t asciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// What the scanner makes of an ASCII character.
enum TCharKind : quint8
{
    ckOther,   // a blank, an operator, a parenthesis...
    ckWord,    // begins a word: a letter, _, @, #, $
    ckDigit,   // a word's part, begins a number
    ckDash,    // perhaps a line comment
    ckSlash,   // perhaps a block comment
    ckQuote,   // ' or "
    ckBracket, // [
};

constexpr std::array<quint8, 128> charKinds = [] {
    std::array<quint8, 128> out{};
    for (char16_t c = u'a'; c <= u'z'; ++c)
        out[c] = out[c - u'a' + u'A'] = ckWord;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        out[c] = ckDigit;
    for (const char16_t c : {u'_', u'@', u'#', u'$'})
        out[c] = ckWord;
    out[u'-'] = ckDash;
    out[u'/'] = ckSlash;
    out[u'\''] = out[u'"'] = ckQuote;
    out[u'['] = ckBracket;
    return out;
}();


// The keyword a word is (an ASCII word in any case, or a word upper-cased),
// as its upper-cased text would compare with the keyword's.
TKw keywordOf(QStringView word)
{
    const qsizetype n = word.size();
    if (n < 2 || n > longestKeyword)
        return kwNone;
    // The keywords by length, in TKw order, and by length the first letters
    // they begin with (most words begin with none).
    struct TByLength
    {
        std::array<std::vector<TKw>, longestKeyword + 1> Words;
        std::array<std::array<bool, 128>, longestKeyword + 1> Firsts{};
    };
    static const TByLength byLength = [] {
        TByLength out;
        for (int k = 1; k < kwCount; ++k) {
            const size_t length = qstrlen(keywords[k].Text);
            out.Words[length].push_back(TKw(k));
            out.Firsts[length][size_t(keywords[k].Text[0])] = true;
        }
        return out;
    }();
    const char16_t first = asciiUpper(word[0].unicode());
    if (first >= 128 || !byLength.Firsts[size_t(n)][first])
        return kwNone;
    for (const TKw k : byLength.Words[size_t(n)]) {
        const char *text = keywords[k].Text;
        if (char16_t(text[0]) != first)
            continue;
        qsizetype i = 1;
        while (i < n && asciiUpper(word[i].unicode()) == char16_t(text[i]))
            ++i;
        if (i == n)
            return k;
    }
    return kwNone;
}

struct TWord
{
    // An ASCII word as it stands in the text, any other upper-cased (Upper).
    QStringView Text;
    TKw Kw = kwNone;
    bool Upper = false;
    bool Qualified = false; // followed by "." (an owner or table part)
    bool Follows = false;   // only blanks and dots since the word before
    int Dots = 0;           // ... and how many dots (when Follows)
    bool is(TKw k) const { return Kw == k; }
    unsigned kinds() const { return keywords[Kw].Kinds; }
    // The word upper-cased.
    QString upper() const { return Upper ? Text.toString() : ToUpperFast(Text); }
};

// The words of a batch outside comments and literals, in order, and where
// its literals stand (their words are names it mentions too: object_id('X')
// and the like name their object there).
struct TScan
{
    std::vector<TWord> Words;
    std::vector<std::pair<qsizetype, qsizetype>> Literals; // start, length
    // The texts of words that are not as they stand (upper-cased, or
    // brackets' doubled closers read as one); a view of one stays valid when
    // the list grows (a string's characters do not move with it).
    std::vector<QString> Own;
};

inline bool wordChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return charKinds[u] == ckWord || charKinds[u] == ckDigit;
    return c.isLetterOrNumber();
}

bool ascii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 128)
            return false;
    return true;
}

// Calls f with each word of text (a run of word characters).
template <class F> void forEachWord(QStringView text, F &&f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (!wordChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && wordChar(text[i]))
            ++i;
        f(text.mid(start, i - start));
    }
}

// The names a batch mentions, upper-cased, in the order they come (a name
// mentioned twice is there twice).
using TNames = std::vector<QString>;

void mentionWordsOf(QStringView text, TNames &out)
{
    forEachWord(text, [&out](QStringView word) { out.push_back(ToUpperFast(word)); });
}

// Reads a batch's words; a scan stopped after some words goes on where it
// stopped.
class TScanner
{
public:
    explicit TScanner(const QString &sql) : sql_(sql), n_(sql.size()) {}

    // Reads on until the scan holds maxWords words (all of them when
    // negative).
    const TScan &scan(int maxWords = -1)
    {
        const QString &sql = sql_;
        const char16_t *const p = reinterpret_cast<const char16_t *>(sql.constData());
        const qsizetype n = n_;
        const size_t most = maxWords < 0 ? size_t(-1) : size_t(maxWords);
        s_.Words.reserve(maxWords < 0 ? size_t(n / 6 + 8) : std::min(most, size_t(n / 6 + 8)));
        qsizetype i = i_;
        while (i < n && s_.Words.size() < most) {
            const char16_t u = p[i];
            if (u >= 128) {
                // Beyond ASCII only a letter or a number means something.
                const QChar c(u);
                if (c.isDigit()) {
                    while (i < n && wordChar(sql[i]))
                        ++i;
                } else if (c.isLetterOrNumber()) {
                    word(i);
                } else {
                    ++i;
                }
                continue;
            }
            switch (charKinds[u]) {
            case ckOther:
                ++i;
                while (i < n && p[i] < 128 && charKinds[p[i]] == ckOther)
                    ++i;
                break;
            case ckWord:
                word(i);
                break;
            case ckDigit:
                while (i < n && wordChar(sql[i]))
                    ++i;
                break;
            case ckDash:
                if (i + 1 < n && p[i + 1] == u'-') {
                    const qsizetype end = QStringView(sql).indexOf(u'\n', i + 2);
                    i = end < 0 ? n : end;
                } else {
                    ++i;
                }
                break;
            case ckSlash:
                if (i + 1 < n && p[i + 1] == u'*')
                    i = blockCommentEnd(i);
                else
                    ++i;
                break;
            case ckQuote: {
                // A quoted text's words are the same whether its doubled
                // quotes are read as one or two (a quote is no word's part).
                const qsizetype start = ++i;
                for (;;) {
                    const qsizetype at = QStringView(sql).indexOf(QChar(u), i);
                    if (at < 0) {
                        i = n;
                        break;
                    }
                    if (at + 1 < n && p[at + 1] == u) {
                        i = at + 2;
                        continue;
                    }
                    i = at;
                    break;
                }
                s_.Literals.emplace_back(start, i - start);
                if (i < n)
                    ++i;
                break;
            }
            case ckBracket:
                i = bracketed(i);
                break;
            }
        }
        i_ = i;
        return s_;
    }

    // The kept tables the batch mentions anywhere (of a scan read to its
    // end), a bit for each (1 << (its TKw - kwKrnSysFlags)).
    unsigned keptMentioned() const
    {
        unsigned out = 0;
        const auto mention = [&](TKw k) {
            if (keywords[k].Kinds & wkKept)
                out |= 1u << (k - kwKrnSysFlags);
        };
        for (const TWord &w : s_.Words)
            mention(w.Kw);
        for (const auto &[start, length] : s_.Literals)
            forEachWord(QStringView(sql_).mid(start, length), [&](QStringView word) {
                mention(ascii(word) ? keywordOf(word) : keywordOf(word.toString().toUpper()));
            });
        return out;
    }

    // Every name the batch mentions anywhere, upper-cased (of a scan read to
    // its end).
    TNames mentioned() const
    {
        TNames out;
        out.reserve(s_.Words.size() + 2 * s_.Literals.size());
        for (const TWord &w : s_.Words)
            out.push_back(w.upper());
        for (const auto &[start, length] : s_.Literals)
            mentionWordsOf(QStringView(sql_).mid(start, length), out);
        return out;
    }

private:
    // Where the block comment beginning at i ends (comments nest).
    qsizetype blockCommentEnd(qsizetype i) const
    {
        const QString &sql = sql_;
        const qsizetype n = n_;
        int depth = 0;
        while (i < n) {
            if (sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
                ++depth;
                i += 2;
            } else if (sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')) {
                i += 2;
                if (--depth == 0)
                    break;
            } else {
                ++i;
            }
        }
        return i;
    }
    // Reads the bracketed name beginning at i; where it ends.
    qsizetype bracketed(qsizetype i)
    {
        const QString &sql = sql_;
        const qsizetype n = n_;
        const QChar close = QLatin1Char(']');
        const qsizetype start = i;
        ++i;
        const qsizetype from = i;
        bool doubled = false;
        while (i < n) {
            if (sql[i] == close) {
                if (i + 1 < n && sql[i + 1] == close) {
                    doubled = true;
                    i += 2;
                    continue;
                }
                break;
            }
            ++i;
        }
        const QStringView inner = QStringView(sql).mid(from, i - from);
        if (i < n)
            ++i;
        if (!doubled && ascii(inner)) {
            push(inner, false, start, i);
        } else {
            QString text = inner.toString();
            if (doubled)
                text.replace(QStringLiteral("]]"), QStringLiteral("]"));
            s_.Own.push_back(text.toUpper());
            push(s_.Own.back(), true, start, i);
        }
        return i;
    }
    // Reads the word beginning at i (its first character no digit) and
    // moves i past it.
    void word(qsizetype &i)
    {
        const char16_t *const p = reinterpret_cast<const char16_t *>(sql_.constData());
        const qsizetype n = n_;
        const qsizetype start = i;
        while (i < n && p[i] < 128 && (charKinds[p[i]] == ckWord || charKinds[p[i]] == ckDigit))
            ++i;
        bool plain = true;
        while (i < n && wordChar(QChar(p[i]))) {
            plain = plain && p[i] < 128;
            ++i;
        }
        const QStringView text = QStringView(sql_).mid(start, i - start);
        if (plain) {
            push(text, false, start, i);
        } else {
            s_.Own.push_back(text.toString().toUpper());
            push(s_.Own.back(), true, start, i);
        }
    }
    bool nextIsDot(qsizetype at) const
    {
        while (at < n_ && sql_[at].isSpace())
            ++at;
        return at < n_ && sql_[at] == QLatin1Char('.');
    }
    // The dots between the word before and start, -1 when anything but
    // blanks and dots stands there.
    int dotsBefore(qsizetype start) const
    {
        if (lastEnd_ < 0)
            return -1;
        int dots = 0;
        for (qsizetype at = lastEnd_; at < start; ++at) {
            if (sql_[at] == QLatin1Char('.'))
                ++dots;
            else if (!sql_[at].isSpace())
                return -1;
        }
        return dots;
    }
    void push(QStringView text, bool upper, qsizetype start, qsizetype end)
    {
        const int dots = dotsBefore(start);
        TWord w;
        w.Text = text;
        w.Kw = keywordOf(text);
        w.Upper = upper;
        w.Qualified = nextIsDot(end);
        w.Follows = dots >= 0;
        w.Dots = std::max(dots, 0);
        s_.Words.push_back(w);
        lastEnd_ = end;
    }

    const QString &sql_;
    const qsizetype n_;
    qsizetype i_ = 0;
    qsizetype lastEnd_ = -1;
    TScan s_;
};

// What a call of a known routine does to what a run keeps.
enum class TCallKind
{
    Unknown,  // anything: the batch cannot be followed
    Quiet,    // writes nothing kept
    Columns,  // changes columns of the tables it names (their catalogue goes)
};

// The routines a run calls whose writes are known, of the database's own.
TCallKind ownRoutine(const TWord &name)
{
    const unsigned kinds = name.kinds();
    return (kinds & wkOwnQuiet) ? TCallKind::Quiet : (kinds & wkOwnColumns) ? TCallKind::Columns : TCallKind::Unknown;
}

TCallKind msdbRoutine(const TWord &name)
{
    return (name.kinds() & wkMsdbJob) ? TCallKind::Quiet : TCallKind::Unknown;
}

// A call whose name begins at word at ([database.][owner.]name, nothing but
// blanks and dots between its parts, and after the EXEC before it unless
// bare): one of the routines above, of the database's own ("dbo." at most)
// or of msdb's ("msdb.dbo." or "msdb..").
TCallKind callAt(const std::vector<TWord> &words, size_t at, bool bare)
{
    const TWord *parts[3];
    size_t count = 0;
    for (; at < words.size(); ++at) {
        const TWord &w = words[at];
        const bool first = count == 0;
        if (!(w.Follows || (bare && first)) || (first ? w.Dots != 0 : w.Dots == 0) || count == 3)
            return TCallKind::Unknown;
        parts[count++] = &w;
        if (!w.Qualified)
            break;
    }
    if (count == 0 || parts[count - 1]->Qualified)
        return TCallKind::Unknown;
    const TWord &name = *parts[count - 1];
    const auto dbo = [](const TWord *w) { return w->is(kwDbo); };
    const auto msdb = [](const TWord *w) { return w->is(kwMsdb); };
    switch (count) {
    case 1:
        return ownRoutine(name);
    case 2:
        if (parts[1]->Dots == 1)
            return dbo(parts[0]) ? ownRoutine(name) : TCallKind::Unknown;
        return parts[1]->Dots == 2 && msdb(parts[0]) ? msdbRoutine(name) : TCallKind::Unknown;
    default:
        return parts[1]->Dots == 1 && parts[2]->Dots == 1 && msdb(parts[0]) && dbo(parts[1]) ? msdbRoutine(name)
                                                                                            : TCallKind::Unknown;
    }
}

// The two words after the name of an ALTER TABLE whose TABLE stands at
// `table`: the action and what it acts on; false when the batch ends first.
bool alterTableAction(const std::vector<TWord> &words, size_t table, const TWord *&action, const TWord *&object)
{
    size_t at = table + 1;
    while (at < words.size() && words[at].Qualified)
        ++at;
    if (at + 2 >= words.size())
        return false;
    action = &words[at + 1];
    object = &words[at + 2];
    return true;
}

// ENABLE or DISABLE TRIGGER: a table's triggers switched on or off.
bool switchesTriggers(const TWord &action, const TWord &object)
{
    return (action.is(kwEnable) || action.is(kwDisable)) && object.is(kwTrigger);
}

// Whether the schema changes of a batch (by its words) leave the columns of
// every table where they were (their colid, hence their order): an index
// made or dropped, a table's triggers switched on or off, a column's type
// altered (ALTER COLUMN is an action of its own).  Anything else that names
// a table or view, or a SELECT INTO, may add, drop or reorder columns.
bool columnsKept(const std::vector<TWord> &words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        const TWord &w = words[i];
        if (w.is(kwInto) || w.is(kwView) || w.is(kwSpRename))
            return false;
        if (!w.is(kwTable))
            continue;
        if (i == 0 || !words[i - 1].is(kwAlter))
            return false;
        const TWord *action = nullptr, *object = nullptr;
        if (!alterTableAction(words, i, action, object))
            return false;
        const bool type = action->is(kwAlter) && object->is(kwColumn);
        if (!switchesTriggers(*action, *object) && !type)
            return false;
    }
    return true;
}

// Whether every write of a batch (by its words) is a switch of a table's
// triggers (ALTER TABLE ... ENABLE or DISABLE TRIGGER): it writes no row.
bool triggerSwitchesOnly(const std::vector<TWord> &words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        if (!(words[i].kinds() & wkWrite))
            continue;
        if (!words[i].is(kwAlter) || i + 1 >= words.size() || !words[i + 1].is(kwTable))
            return false;
        const TWord *action = nullptr, *object = nullptr;
        if (!alterTableAction(words, i + 1, action, object) || !switchesTriggers(*action, *object))
            return false;
        i = size_t(object - words.data());
    }
    return true;
}

// Opens a text as it stands (no parameters, no macros) on the access.
void open(TLightQuery &q, TDBAccess *access, const QString &sql)
{
    q.SetAccess(access);
    q.ParamCheck = false;
    q.MacroCheck = false;
    q.SetSQL(sql);
    q.Open();
}

// Whether a name has the key (TRunCache::Key(name) == key), for an ASCII
// name without a copy.
bool hasKey(const QString &name, const QString &key)
{
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == QLatin1Char(' '))
        --end;
    for (qsizetype i = 0; i < end; ++i)
        if (name[i].unicode() >= 128)
            return TRunCache::Key(name) == key;
    if (end != key.size())
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != key[i].unicode())
            return false;
    }
    return true;
}

} // namespace runcache_cpp

QString TRunCache::Key(const QString &name)
{
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == QLatin1Char(' '))
        --end;
    // Most names come upper-case already: their own key (no copy).
    return end == name.size() ? ToUpperFast(name) : ToUpperFast(QStringView(name).left(end));
}

bool TRunCache::PlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (!runcache_cpp::wordChar(c) || c == QLatin1Char('#') || c == QLatin1Char('@'))
            return false;
    return true;
}

TRunCache::TRunCache() = default;
TRunCache::~TRunCache() = default;

TRunCache::TOwnQuery::TOwnQuery(TRunCache *cache, TDBAccess *access)
{
    // The kept query (made again for another connection), or one of its own.
    std::unique_ptr<TLightQuery> *made = &own_;
    if (cache && cache->Active() && !cache->ownQueryLent_) {
        if (cache->ownQuery_ && cache->ownQuery_->Access() != access)
            cache->ownQuery_.reset();
        cache->ownQueryLent_ = true;
        cache_ = cache;
        made = &cache->ownQuery_;
    }
    if (!*made) {
        *made = std::make_unique<TLightQuery>();
        (*made)->SetAccess(access);
        (*made)->ParamCheck = false;
        (*made)->MacroCheck = false;
    }
    q_ = made->get();
}

TRunCache::TOwnQuery::~TOwnQuery()
{
    if (!cache_)
        return;
    cache_->ownQueryLent_ = false;
    try {
        q_->Close();
    } catch (...) {
        // A query that cannot even close is not lent again.
        cache_->ownQuery_.reset();
    }
}

void TRunCache::Clear()
{
    flags_.clear();
    cacheVersions_.clear();
    versionsKnown_ = false;
    versionRows_.clear();
    metaRows_.clear();
    fieldRows_.clear();
    childLinks_.clear();
    childrenOf_.clear();
    dropLinkJoins();
    clearCatalogue();
    metaChanged_.reset();
    linksWritten_ = true;
    LoadedLinks.reset();
    fieldCellsKnown_ = false;
}

void TRunCache::dropMetadata()
{
    metaRows_.clear();
    fieldRows_.clear();
    orderStands_.clear();
    childLinks_.clear();
    childrenOf_.clear();
    dropLinkJoins();
    metaChanged_.reset();
    linksWritten_ = true;
}

void TRunCache::dropMetadataOf(const QString &key, bool linkJoins)
{
    metaRows_.remove(key);
    fieldRows_.remove(key);
    orderStands_.remove(key);
    childLinks_.remove(key);
    if (metaChanged_)
        metaChanged_->insert(key);
    linksWritten_ = true;
    if (linkJoins)
        dropLinkJoinsOf(key);
}

void TRunCache::dropLinkJoinsOf(const QString &key, bool keepActionsOnly)
{
    const auto it = linkJoinsOf_.find(key);
    if (it == linkJoinsOf_.end())
        return;
    // The texts stay listed under the other names they name: a text no
    // longer kept is passed over there.
    if (keepActionsOnly) {
        for (auto sql = it->begin(); sql != it->end();)
            if (actionJoins_.contains(*sql)) {
                ++sql;
            } else {
                linkJoins_.remove(*sql);
                sql = it->erase(sql);
            }
        return;
    }
    for (const QString &sql : *it) {
        linkJoins_.remove(sql);
        actionJoins_.remove(sql);
    }
    linkJoinsOf_.erase(it);
}

void TRunCache::dropLinkJoins()
{
    linkJoins_.clear();
    linkJoinsOf_.clear();
    actionJoins_.clear();
}

namespace runcache_cpp {

QString endKey(TRunCache::TLinkEnd end, const QString &key)
{
    return (end == TRunCache::TLinkEnd::Parent ? QStringLiteral("P:") : QStringLiteral("C:")) + key;
}

} // namespace runcache_cpp

// A link row written changes the joins that read the links of its parent
// (as parent) and of its child (as child); the other joins that name
// either table hold other rows.
void TRunCache::ChildLinksWritten(const QString &table, const QString &parent, bool withoutAction)
{
    using namespace runcache_cpp;
    const QString key = Key(table);
    linksWritten_ = true;
    childLinks_.remove(key);
    dropLinkJoinsOf(endKey(TLinkEnd::Child, key), withoutAction);
    dropLinkJoinsOf(endKey(TLinkEnd::Parent, Key(parent)), withoutAction);
}

// A join reads the links with its table at one end whose other end has a
// METATABLE row: a rename changes the joins of the two names, those whose
// rows name either, and those of a table linked to either (a link left out
// for want of the row at its other end is listed under no name).
void TRunCache::dropLinkJoinsOfRenamed(TDBAccess *access, const QString &from, const QString &to)
{
    const QString o = Key(from), n = Key(to);
    dropLinkJoinsOf(o);
    dropLinkJoinsOf(n);
    if (linkJoins_.isEmpty())
        return;
    const TOwnQuery own(this, access);
    TLightQuery &q = *own;
    runcache_cpp::open(q, access,
                       QStringLiteral("select PARENT, CHILD from TABLELINK where PARENT in (%1, %2) or CHILD in (%1, %2)")
                           .arg(SqlStr(from), SqlStr(to)));
    QSet<QString> linked;
    for (q.First(); !q.Eof(); q.Next())
        for (int i = 0; i < 2; ++i)
            linked.insert(Key(q.GetField(i)->AsString()));
    q.Close();
    for (const QString &key : std::as_const(linked))
        dropLinkJoinsOf(key);
}

void TRunCache::MetadataRenamed(TDBAccess *access, const QString &from, const QString &to)
{
    linksWritten_ = true;
    for (const QString &key : {Key(from), Key(to)}) {
        metaRows_.remove(key);
        fieldRows_.remove(key);
        orderStands_.remove(key);
        if (metaChanged_)
            metaChanged_->insert(key);
    }
    dropLinkJoinsOfRenamed(access, from, to);
}

void TRunCache::LinksRenamed(TDBAccess *access, const QString &from, const QString &to)
{
    const QString o = Key(from), n = Key(to);
    linksWritten_ = true;
    childLinks_.remove(o);
    childLinks_.remove(n);
    dropChildLinksNaming(o);
    dropChildLinksNaming(n);
    dropLinkJoinsOfRenamed(access, from, to);
}

const QList<TRunLinkRow> *TRunCache::LinkJoin(const QString &sql) const
{
    const auto it = linkJoins_.constFind(sql);
    return it == linkJoins_.cend() ? nullptr : &*it;
}

void TRunCache::SetLinkJoin(const QString &sql, const QString &table, TLinkEnd end, const QList<TRunLinkRow> &rows,
                            bool actionsOnly)
{
    linkJoins_.insert(sql, rows);
    if (actionsOnly)
        actionJoins_.insert(sql);
    else
        actionJoins_.remove(sql);
    linkJoinsOf_[Key(table)].insert(sql);
    linkJoinsOf_[runcache_cpp::endKey(end, Key(table))].insert(sql);
    for (const TRunLinkRow &l : rows) {
        linkJoinsOf_[Key(l.Parent)].insert(sql);
        linkJoinsOf_[Key(l.Child)].insert(sql);
    }
}

void TRunCache::DropMetadataOf(const QString &table, bool asParent)
{
    const QString key = Key(table);
    dropMetadataOf(key, true);
    if (asParent)
        dropChildLinksNaming(key);
}

void TRunCache::dropChildLinksNaming(const QString &parentKey)
{
    const QSet<QString> children = childrenOf_.take(parentKey);
    for (const QString &child : children) {
        const auto it = childLinks_.find(child);
        if (it == childLinks_.end())
            continue;
        bool linked = false;
        for (const TRunLinkRow &l : *it)
            linked = linked || runcache_cpp::hasKey(l.Parent, parentKey);
        if (linked)
            childLinks_.erase(it);
    }
}

void TRunCache::DropTableRowOf(const QString &table)
{
    const QString key = Key(table);
    metaRows_.remove(key);
    FieldOrderWritten(key);
}

void TRunCache::TableRowWritten(const QString &table, const QList<QPair<QString, QString>> &texts)
{
    const QString key = Key(table);
    FieldOrderWritten(key);
    const auto row = metaRows_.find(key);
    if (row == metaRows_.end() || !row->Found) // no row: the update found none to write
        return;
    for (const auto &[column, text] : texts) {
        const auto cell = row->Cells.find(column);
        const bool held = cell != row->Cells.end() && !text.endsWith(QLatin1Char(' ')) &&
                          (cell->Null || cell->Value.typeId() == QMetaType::QString);
        if (!held) {
            metaRows_.erase(row);
            return;
        }
    }
    for (const auto &[column, text] : texts) {
        TRunCell &cell = row->Cells[column];
        cell.Value = text;
        cell.Text = text;
        cell.Null = false;
        cell.Row = true;
    }
}

void TRunCache::FieldRowsWritten(const QString &table, bool orderKept)
{
    const QString key = Key(table);
    fieldRows_.remove(key);
    if (!orderKept)
        orderStands_.remove(key);
    FieldOrderWritten(key);
}

void TRunCache::FieldRowsAdded(const QString &table, const QList<TFieldRow> &rows, bool all)
{
    const QString key = Key(table);
    // Until a read showed how the columns read, the rows are read when asked for.
    std::optional<QList<TFieldRow>> kept;
    if (fieldCellsKnown_ && all)
        kept.emplace();
    else if (const auto it = fieldRows_.constFind(key); fieldCellsKnown_ && it != fieldRows_.cend())
        kept = *it;
    FieldRowsWritten(key);
    if (kept)
        fieldRows_.insert(key, *kept + rows);
}

TRunCache::TFieldRow TRunCache::FieldRow(const QString &fieldName, bool required, int dataType)
{
    // A bit reads as a Boolean, an int as an integer, each with its text.
    return {Key(fieldName),
            TRunCell{QVariant(required), required ? QStringLiteral("True") : QStringLiteral("False"), false, true},
            TRunCell{QVariant(dataType), QString::number(dataType), false, true}};
}

void TRunCache::FieldColumnsWrittenOfAllTables(const QStringList &columns)
{
    for (const QString &c : columns)
        columnsWritten_.insert(c.toUpper());
    // As for a write judged of METAFIELD: no table's order is taken to stand.
    orderStands_.clear();
    // The field rows kept hold FIELD_NAME, REQUIRED and DATATYPE: a write of
    // any of them (or of the table's name) leaves nothing to read in part.
    for (const char *kept : {"TABLE_NAME", "FIELD_NAME", "REQUIRED", "DATATYPE"})
        if (columnsWritten_.contains(QLatin1String(kept))) {
            fieldRows_.clear();
            orderStands_.clear();
            metaChanged_.reset();
            return;
        }
}

void TRunCache::FieldOrderWritten(const QString &table)
{
    if (metaChanged_)
        metaChanged_->insert(Key(table));
}

void TRunCache::dropCatalogueOf(const std::vector<QString> &words, bool columnsKept)
{
    // Most words of a batch name nothing kept: one look each.
    if (catalogued_.isEmpty())
        return;
    for (const QString &w : words) {
        const auto it = catalogued_.constFind(w);
        if (it == catalogued_.cend())
            continue;
        catalogue_.remove(w);
        indexes_.remove(w);
        objects_.remove(w);
        if (!columnsKept) {
            orderStands_.remove(w);
            catalogued_.erase(it);
        }
    }
}

void TRunCache::dropCatalogueOf(const QString &word)
{
    const auto it = catalogued_.constFind(word);
    if (it == catalogued_.cend())
        return;
    catalogue_.remove(word);
    orderStands_.remove(word);
    indexes_.remove(word);
    objects_.remove(word);
    catalogued_.erase(it);
}

void TRunCache::clearCatalogue()
{
    catalogue_.clear();
    orderStands_.clear();
    indexes_.clear();
    objects_.clear();
    catalogued_.clear();
}

// The tables and views among the words were dropped or renamed: what they
// are goes, and every object known to belong to one of them (with
// unknownParents every object whose parent is not known too); objects known
// not to exist stay so.
void TRunCache::dropObjectsOfTables(const std::vector<QString> &words, bool unknownParents)
{
    dropCatalogueOf(words);
    if (objects_.isEmpty())
        return;
    const QSet<QString> named(words.begin(), words.end());
    for (auto it = objects_.begin(); it != objects_.end();) {
        const bool goes = it->Exists && (it->ParentKnown ? named.contains(it->Parent) : unknownParents);
        it = goes ? objects_.erase(it) : std::next(it);
    }
}

// What one batch text does to the kept values.
struct TRunCache::TVerdict
{
    enum TAction { Nothing, DropObject, ClearAll, Writes } Action = Nothing;
    QString Object;           // DropObject: the module's name
    bool Flags = false, CacheVersions = false, Versions = false, MetaTables = false, Links = false,
         Fields = false;
    bool WideDrop = false;    // a DROP of a kind no name tells
    bool ParentDrops = true;  // ... of tables and views alone (by name)
    bool Renames = false;     // renames the objects named (a table keeps what belongs to it)
    bool ColumnsKept = false; // its schema changes leave every table's columns as they were
    std::vector<QString> Catalogue; // the names whose catalogue goes (schema changes)
};

const TRunCache::TVerdict &TRunCache::verdictOf(const QString &sql)
{
    using namespace runcache_cpp;
    if (const auto it = verdicts_.constFind(sql); it != verdicts_.cend())
        return **it;
    auto v = std::make_shared<TVerdict>();
    [&] {
        // A module's definition is the whole batch: it changes that object
        // only, which its first words tell (the body is not read).
        TScanner scanner(sql);
        const TScan &s = scanner.scan(8);
        if (s.Words.empty())
            return;
        const TWord first = s.Words[0]; // a copy: the words read on may move the list
        if ((first.is(kwCreate) || first.is(kwAlter)) && s.Words.size() >= 3 && (s.Words[1].kinds() & wkModule)) {
            size_t at = 2;
            while (at + 1 < s.Words.size() && s.Words[at].Qualified)
                ++at;
            v->Action = TVerdict::DropObject;
            v->Object = s.Words[at].upper();
            return;
        }
        // The words first; the names mentioned only for a batch that
        // writes (most batches of a run read, many of them once).
        scanner.scan();
        const std::vector<TWord> &words = s.Words;
        // A rename whose names are all quoted changes the catalogue of the
        // names it mentions alone.
        const bool call = first.kinds() & wkCall;
        if (words.size() == (call ? 2u : 1u) && words.back().is(kwSpRename)) {
            v->Action = TVerdict::Writes;
            v->Catalogue = scanner.mentioned();
            v->Renames = true;
            return;
        }
        bool writes = false, schema = false;
        // A batch may begin with a call, EXEC left out.
        const TCallKind bare =
            (first.kinds() & (wkStatement | wkCall)) ? TCallKind::Quiet : callAt(words, 0, true);
        if (bare == TCallKind::Unknown) {
            v->Action = TVerdict::ClearAll;
            return;
        }
        writes = schema = bare == TCallKind::Columns;
        bool columnsCall = writes;
        // Within GRANT, REVOKE or DENY up to its ON, EXECUTE is a
        // permission, not a call ("WITH GRANT OPTION" begins no list); a
        // known routine's call is followed.
        bool permissions = false;
        for (size_t i = 0; i < words.size(); ++i) {
            const TWord &w = words[i];
            const unsigned kind = w.kinds();
            if ((kind & wkPermission) && !(i > 0 && words[i - 1].is(kwWith)))
                permissions = true;
            else if (w.is(kwOn) || w.is(kwTo))
                permissions = false;
            if ((kind & wkCall) && !permissions) {
                const TCallKind call = callAt(words, i + 1, false);
                if (call == TCallKind::Columns)
                    writes = schema = columnsCall = true;
                if (call != TCallKind::Unknown)
                    continue;
            } else if (kind & wkCall) {
                continue;
            }
            if (kind & wkUnjudged) {
                v->Action = TVerdict::ClearAll;
                return;
            }
            writes = writes || (kind & wkWrite);
            schema = schema || (kind & wkSchema);
            if (w.is(kwDrop) && i + 1 < words.size() && (words[i + 1].kinds() & wkWideDrop)) {
                v->WideDrop = true;
                v->ParentDrops = v->ParentDrops && (words[i + 1].kinds() & wkParentDrop);
            }
        }
        if (!writes)
            return;
        v->Action = TVerdict::Writes;
        // Triggers switched on or off write no row of a kept table.
        const unsigned kept = columnsCall || !triggerSwitchesOnly(words) ? scanner.keptMentioned() : 0u;
        const auto mentions = [&](TKw table) { return (kept & (1u << (table - kwKrnSysFlags))) != 0; };
        v->Flags = mentions(kwKrnSysFlags);
        v->CacheVersions = mentions(kwCachesys);
        v->Versions = mentions(kwVersion);
        v->MetaTables = mentions(kwMetatable);
        v->Links = mentions(kwTablelink);
        v->Fields = mentions(kwMetafield);
        if (schema) {
            v->Catalogue = scanner.mentioned();
            v->ColumnsKept = !columnsCall && columnsKept(words);
        }
    }();
    // Texts of one run repeat; a run of many different ones starts over.
    if (verdicts_.size() >= 4096)
        verdicts_.clear();
    return **verdicts_.insert(sql, std::move(v));
}

void TRunCache::Judge(const QString &sql)
{
    if (!Active() || ownWrites_ > 0)
        return;
    const TVerdict &v = verdictOf(sql);
    switch (v.Action) {
    case TVerdict::Nothing:
        return;
    case TVerdict::DropObject:
        dropCatalogueOf(v.Object);
        return;
    case TVerdict::ClearAll:
        Clear();
        return;
    case TVerdict::Writes:
        break;
    }
    if (v.Flags)
        flags_.clear();
    if (v.CacheVersions)
        cacheVersions_.clear();
    if (v.Versions) {
        versionsKnown_ = false;
        versionRows_.clear();
    }
    // A deleted METATABLE row takes its TABLELINK rows with it (trigger).
    if (v.MetaTables)
        dropMetadata();
    // A load reads every link again: links written leave the tables' own
    // rows as they were.
    if (v.Links) {
        linksWritten_ = true;
        childLinks_.clear();
    childrenOf_.clear();
        dropLinkJoins();
    }
    if (v.Fields) {
        fieldRows_.clear();
        orderStands_.clear();
        metaChanged_.reset();
        fieldCellsKnown_ = false; // METAFIELD's columns may have changed too
    }
    // A dropped table or view takes the objects that belong to it; the
    // columns and indexes of the other tables stand.
    if (v.WideDrop && v.ParentDrops) {
        dropObjectsOfTables(v.Catalogue, true);
    } else if (v.WideDrop) {
        clearCatalogue();
    } else if (v.Renames) {
        dropObjectsOfTables(v.Catalogue, false);
    } else {
        dropCatalogueOf(v.Catalogue, v.ColumnsKept);
    }
}

TRunCache::TOwnWrite::TOwnWrite(TRunCache *cache) : cache_(cache), exceptions_(std::uncaught_exceptions())
{
    if (cache_)
        ++cache_->ownWrites_;
}

TRunCache::TOwnWrite::~TOwnWrite()
{
    if (!cache_)
        return;
    --cache_->ownWrites_;
    if (std::uncaught_exceptions() > exceptions_)
        cache_->Clear();
}

std::optional<int> TRunCache::Flag(const QString &name) const
{
    const auto it = flags_.constFind(Key(name));
    return it == flags_.cend() ? std::nullopt : std::optional<int>(*it);
}

std::optional<TRunCache::TCacheRow> TRunCache::CacheVersion(const QString &alias) const
{
    const auto it = cacheVersions_.constFind(Key(alias));
    return it == cacheVersions_.cend() ? std::nullopt : std::optional<TCacheRow>(*it);
}

const QList<QPair<QString, int>> &TRunCache::VersionRows(TDBAccess *access)
{
    if (versionsKnown_)
        return versionRows_;
    const TOwnQuery own(this, access);
    TLightQuery &q = *own;
    runcache_cpp::open(q, access, QStringLiteral("select MODULE,VERSION\r\nfrom VERSION"));
    QList<QPair<QString, int>> rows;
    TField *module = q.FieldByName(QStringLiteral("MODULE"));
    TField *version = q.FieldByName(QStringLiteral("VERSION"));
    for (q.First(); !q.Eof(); q.Next())
        rows.append({module->AsString().trimmed(), version->AsInteger()});
    q.Close();
    versionRows_ = rows;
    versionsKnown_ = true;
    return versionRows_;
}

TRunCache::TCacheRow TRunCache::ModuleVersion(TDBAccess *access, const QString &module)
{
    const QString key = Key(module);
    for (const auto &row : VersionRows(access))
        if (Key(row.first) == key)
            return {true, row.second};
    return {};
}

void TRunCache::SetModuleVersion(const QString &module, int version)
{
    if (!versionsKnown_)
        return;
    const QString key = Key(module);
    for (auto &row : versionRows_)
        if (Key(row.first) == key) {
            row.second = version;
            return;
        }
    versionRows_.append({module, version});
}

const TRunMetaRow &TRunCache::MetaRow(TDBAccess *access, const QString &table)
{
    const QString key = Key(table);
    if (const auto it = metaRows_.constFind(key); it != metaRows_.cend())
        return *it;
    const TOwnQuery own(this, access);
    TLightQuery &q = *own;
    runcache_cpp::open(q, access,
                       QStringLiteral("select * from METATABLE where TABLE_NAME = %1").arg(SqlStr(table)));
    TRunMetaRow row;
    row.Found = !q.IsEmpty();
    for (int i = 0; i < q.GetFieldCount(); ++i) {
        TField *f = q.GetField(i);
        TRunCell cell;
        if (row.Found) {
            cell.Row = true;
            cell.Null = f->IsNull();
            cell.Value = f->Value();
            cell.Text = f->AsString();
        }
        row.Cells.insert(f->FieldName().toUpper(), cell);
    }
    q.Close();
    return *metaRows_.insert(key, row);
}

const QList<TRunCache::TFieldRow> &TRunCache::FieldRows(TDBAccess *access, const QString &table)
{
    const QString key = Key(table);
    if (const auto it = fieldRows_.constFind(key); it != fieldRows_.cend())
        return *it;
    const TOwnQuery own(this, access);
    TLightQuery &q = *own;
    runcache_cpp::open(
        q, access,
        QStringLiteral("select FIELD_NAME, REQUIRED, DATATYPE from METAFIELD where TABLE_NAME = %1").arg(SqlStr(table)));
    QList<TFieldRow> rows;
    const auto cell = [](TField *f) { return TRunCell{f->Value(), f->AsString(), f->IsNull(), true}; };
    for (q.First(); !q.Eof(); q.Next())
        rows.append({Key(q.GetField(0)->AsString()), cell(q.GetField(1)), cell(q.GetField(2))});
    q.Close();
    // Whether the columns read as FieldRow makes them (a bit and a number).
    for (const TFieldRow &r : std::as_const(rows)) {
        if (r.Required.Null || r.DataType.Null)
            continue;
        const TFieldRow made = FieldRow(r.Key, r.Required.Value.toBool(), r.DataType.Value.toInt());
        fieldCellsKnown_ = r.Required.Value.typeId() == QMetaType::Bool && r.Required.Text == made.Required.Text &&
                           r.DataType.Value.typeId() == QMetaType::Int && r.DataType.Text == made.DataType.Text;
        break;
    }
    return *fieldRows_.insert(key, rows);
}

const QList<TRunLinkRow> &TRunCache::ChildLinks(TDBAccess *access, const QString &table)
{
    const QString key = Key(table);
    if (const auto it = childLinks_.constFind(key); it != childLinks_.cend())
        return *it;
    const TOwnQuery own(this, access);
    TLightQuery &q = *own;
    runcache_cpp::open(
        q, access,
        QStringLiteral("select PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,KIND from TABLELINK where CHILD = %1")
            .arg(SqlStr(table)));
    QList<TRunLinkRow> rows;
    const auto text = [&](int i) { return q.GetField(i)->AsString(); };
    for (q.First(); !q.Eof(); q.Next())
        rows.append({text(0), text(1), text(2), text(3), text(4), text(5)});
    q.Close();
    for (const TRunLinkRow &l : rows)
        childrenOf_[Key(l.Parent)].insert(key);
    return *childLinks_.insert(key, rows);
}

std::optional<QSet<QString>> TRunCache::MetadataChangedSince(const QString &settings) const
{
    if (!metaChanged_ || settings != metaSettings_)
        return std::nullopt;
    return metaChanged_;
}

void TRunCache::SetMetadataLoaded(const QString &settings)
{
    metaChanged_.emplace();
    metaSettings_ = settings;
    linksWritten_ = false;
    columnsWritten_.clear();
}

const TRunTableCatalogue *TRunCache::Catalogue(const QString &table) const
{
    const auto it = catalogue_.constFind(Key(table));
    return it == catalogue_.cend() ? nullptr : &*it;
}

const QList<TRunIndex> *TRunCache::Indexes(const QString &table) const
{
    const auto it = indexes_.constFind(Key(table));
    return it == indexes_.cend() ? nullptr : &*it;
}

std::optional<bool> TRunCache::ObjectExists(const QString &name) const
{
    const auto it = objects_.constFind(Key(name));
    return it == objects_.cend() ? std::nullopt : std::optional<bool>(it->Exists);
}

std::optional<TRunCell> KeptMetaValue(TDBAccess *access, const QString &table, const char *column)
{
    TRunCache *cache = access ? access->RunCache() : nullptr;
    if (!cache)
        return std::nullopt;
    const TRunMetaRow &row = cache->MetaRow(access, table);
    if (!row.Has(column))
        return std::nullopt;
    return row.Cell(column);
}

TRunCacheScope::TRunCacheScope(TDBAccess *access)
    : cache_(access && access->Connection() ? &access->Connection()->RunCacheState() : nullptr)
{
    if (cache_ && cache_->depth_++ == 0)
        cache_->Clear();
}

TRunCacheScope::~TRunCacheScope()
{
    if (cache_ && --cache_->depth_ == 0) {
        cache_->Clear();
        if (!cache_->ownQueryLent_)
            cache_->ownQuery_.reset();
    }
}
