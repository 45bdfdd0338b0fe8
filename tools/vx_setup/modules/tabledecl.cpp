// A declaration text read into table descriptions.
#include "tools/vx_setup/modules/tabledecl.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "tools/vx_setup/support/resloader.h"
#include "tools/vx_setup/modules/tablebuilder.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QStringList>

#include <memory>

namespace tabledecl_cpp {

// Turns a line-based declaration text into table descriptions and version components. linesOf
// splits the text into lines and tokens and keeps the result; Declare walks those lines, wraps
// each item in a Reader, and lets readField, readIndex, readLink and loadTriggerParts consume the
// tokens from left to right. DeclareVersions walks the same text without that store and takes the
// version lines with the handlers directly under them, which Declare passes over. The version
// components must exist before Declare runs, since it binds each table to one through its maps. A
// line that fails raises EDBKernelError through Reader::fail and ends the reading.
struct Token
{
    // Quoted and Group tokens hold the text between their delimiters, so the kind is the only
    // trace of how the text was written.
    enum Kind { Word, Quoted, Group } kind;
    QString text;
};

// Words, "quoted texts" and (groups) of one line.
QList<Token> tokenize(const QString &line, QString &error)
{
    QList<Token> out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        const QChar c = line[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // There is no escape and no nesting: the first closing character ends the token. "(a(b)c)"
        // gives the group "a(b" and then the word "c)".
        if (c == QLatin1Char('"') || c == QLatin1Char('(')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(')');
            const qsizetype end = line.indexOf(close, i + 1);
            if (end < 0) {
                // The empty list alone does not tell a failure from an empty line, so callers have
                // to test error.
                error = QStringLiteral("unclosed %1").arg(c);
                return {};
            }
            out.append({c == QLatin1Char('"') ? Token::Quoted : Token::Group, line.mid(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        qsizetype end = i;
        // A word ends only at white space, so a quote or parenthesis inside it opens nothing.
        // "10,2" is one word, while "10, 2" is two.
        while (end < n && !line[end].isSpace())
            ++end;
        out.append({Token::Word, line.mid(i, end - i)});
        i = end;
    }
    return out;
}

// A cursor over the tokens of one line. A successful read moves it by one token, and a take or
// optional that does not match leaves it in place, so the optional parts of an item can be tried
// one after the other. It copies the tokens and the title, which lets callers pass temporaries.
class Reader
{
public:
    Reader(const QList<Token> &tokens, int lineNo, const QString &title) : t_(tokens), line_(lineNo), title_(title) {}
    bool atEnd() const { return at_ >= t_.size(); }
    bool nextIs(Token::Kind kind) const { return !atEnd() && t_[at_].kind == kind; }
    // Matches bare words only and is case-sensitive: a quoted "drop" or the word DROP is not taken
    // for the action.
    bool take(const char *word)
    {
        if (nextIs(Token::Word) && t_[at_].text == QLatin1String(word)) {
            ++at_;
            return true;
        }
        return false;
    }
    QString expect(Token::Kind kind, const char *what)
    {
        // The read below depends on fail not returning; otherwise it could index past the last
        // token.
        if (!nextIs(kind))
            fail(QStringLiteral("%1 expected").arg(QLatin1String(what)));
        return t_[at_++].text;
    }
    // A missing token gives a null string, while "" in the text gives an empty one that is not
    // null. addCaption relies on this difference.
    QString optional(Token::Kind kind) { return nextIs(kind) ? t_[at_++].text : QString(); }
    QString peekWord() const { return nextIs(Token::Word) ? t_[at_].text : QString(); }
    void skip() { ++at_; }
    // Called after the last part of an item, so that leftover or misplaced words raise an error
    // instead of being ignored.
    void done()
    {
        if (!atEnd())
            fail(QStringLiteral("unexpected \"%1\"").arg(t_[at_].text));
    }
    [[noreturn]] void fail(const QString &what) const
    {
        throw EDBKernelError(QStringLiteral("%1, line %2: %3.").arg(title_, QString::number(line_), what));
    }

private:
    QList<Token> t_;
    qsizetype at_ = 0;
    int line_;
    QString title_;
};

// Without an action word the item is a creation and nothing is consumed. The action is tried
// before the name, so a lower-case "drop" right after the keyword is read as the action and never
// as a name.
TUpgradeAction itemAction(Reader &r, const char *alterWord)
{
    if (r.take(alterWord))
        return uaAlter;
    if (r.take("drop"))
        return uaDrop;
    return uaCreate;
}

// A type word of the builder's vocabulary (tablebuilder.h).
TDataType dataType(Reader &r)
{
    const QString word = r.peekWord();
    // Tested ahead of the lookup, because a dtUnknown coming from TypeOfWord is taken below to
    // mean that the word does not exist.
    if (word == QLatin1String("Unknown")) {
        // A field renamed or changed without a type of its own.
        r.skip();
        return dtUnknown;
    }
    const TDataType type = tablebuilder::TypeOfWord(word);
    if (type == dtUnknown)
        r.fail(QStringLiteral("unknown field type \"%1\"").arg(word));
    r.skip();
    return type;
}

// Tells an options word from whatever else may stand at that place. With "PUC" allowed, "PU"
// passes and "renamed" does not, so the latter stays for the next take. Order and repetition of
// the letters are not checked.
bool isFlags(const QString &word, const char *allowed)
{
    // peekWord gives an empty string when no word follows; without this test the loop would accept
    // it and the caller's expect would then fail.
    if (word.isEmpty())
        return false;
    for (QChar c : word)
        if (!QByteArray(allowed).contains(char(c.unicode())))
            return false;
    return true;
}

void addCaption(TStringList *custom, const QString &caption)
{
    // Null means that no caption was written. A written "" is not null and still adds the line
    // "Label=".
    if (!caption.isNull())
        custom->Add(QStringLiteral("Label=") + caption);
}

// Reads the parts in the fixed order action, name, rename, type, size, options, caption. The item
// is added to the table first and filled as the tokens are read.
void readField(Reader &r, TTableStruct *ts)
{
    TFieldItem *f = ts->Fields->Add();
    f->UpgradeAction = itemAction(r, "change");
    f->FieldName = r.expect(Token::Word, "field name");
    if (r.take("renamed"))
        f->NewName = r.expect(Token::Word, "new field name");
    // A dropped field ends after its name and optional rename; a type after that is reported by
    // done.
    if (f->UpgradeAction == uaDrop) {
        r.done();
        return;
    }
    f->DataType = dataType(r);
    const QString size = r.peekWord();
    // The leading digit is what marks a size, so an options word such as "R" falls through to the
    // flags test.
    if (!size.isEmpty() && size[0].isDigit()) {
        r.skip();
        bool ok = true, okPrec = true;
        // "10,2" gives Size 10 and Precision 2, and "10" leaves Precision as the item was created.
        // "10," and "10,2,3" are errors, since the whole rest after the first comma has to be one
        // number.
        f->Size = size.section(QLatin1Char(','), 0, 0).toInt(&ok);
        if (size.contains(QLatin1Char(',')))
            f->Precision = size.section(QLatin1Char(','), 1).toInt(&okPrec);
        if (!ok || !okPrec)
            r.fail(QStringLiteral("bad size \"%1\"").arg(size));
    }
    // A word that is neither a size nor made of these letters stays unread, and done reports it.
    if (isFlags(r.peekWord(), "RH"))
        f->Options = tablebuilder::FieldOptions(r.expect(Token::Word, "options"));
    addCaption(f->Custom, r.optional(Token::Quoted));
    r.done();
}

// The name and the field group are required for every action, a drop included. The options come
// before the rename, and the reverse order ends in an error from done.
void readIndex(Reader &r, TTableStruct *ts)
{
    TIndexItem *i = ts->Indexes->Add();
    i->UpgradeAction = itemAction(r, "alter");
    i->Name = r.expect(Token::Quoted, "index name");
    // Blanks within the group are taken out, so "(A, B)" is stored as "A,B".
    i->IndexFields = r.expect(Token::Group, "(index fields)").remove(QLatin1Char(' '));
    if (isFlags(r.peekWord(), "PUC"))
        i->Options = tablebuilder::IndexOptions(r.expect(Token::Word, "options"));
    if (r.take("renamed"))
        i->NewName = r.expect(Token::Quoted, "new index name");
    r.done();
}

// All parts up to the delete action are required whatever the item's action is. Several
// referencing fields have to be written as one word, as in "A,B", because a blank would end the
// list and "to" would then be missed.
void readLink(Reader &r, TTableStruct *ts)
{
    TLinkItem *l = ts->Links->Add();
    l->UpgradeAction = itemAction(r, "alter");
    l->MasterFields = r.expect(Token::Word, "referencing fields");
    if (!r.take("to"))
        r.fail(QStringLiteral("\"to\" expected"));
    l->MasterTable = r.expect(Token::Word, "master table");
    // The group's text is compared as it stands: "(set null)" needs exactly one blank, and "(
    // cascade)" is unknown.
    const QString action = r.expect(Token::Group, "(delete action)");
    static const QHash<QString, TDeleteAction> actions = {{QStringLiteral("none"), daNone},
                                                          {QStringLiteral("cascade"), daCascade},
                                                          {QStringLiteral("restrict"), daRestrict},
                                                          {QStringLiteral("set null"), daSetNull},
                                                          {QStringLiteral("no delete"), daNoDelete}};
    // Checked first because value would return a default TDeleteAction for an unknown text and so
    // hide the mistake.
    if (!actions.contains(action))
        r.fail(QStringLiteral("unknown delete action \"%1\"").arg(action));
    l->DeleteAction = actions.value(action);
    if (isFlags(r.peekWord(), "R"))
        l->Required = tablebuilder::LinkRequired(r.expect(Token::Word, "options"));
    addCaption(l->Custom, r.optional(Token::Quoted));
    r.done();
}

// Fills up to six lists of the table from text resources. The caller has already finished the line
// with done, so the Reader serves here only to give an error its title and line number.
void loadTriggerParts(Reader &r, TTableStruct *ts, const QString &prefix, const QString &set)
{
    struct Part
    {
        const char *name;
        // A pointer to member, so one loop can load each resource into its own list of the given
        // table.
        TStringList *TTableStruct::*list;
    };
    static const Part parts[] = {{"insert_head", &TTableStruct::InsertHead}, {"insert_body", &TTableStruct::InsertBody},
                                 {"update_head", &TTableStruct::UpdateHead}, {"update_body", &TTableStruct::UpdateBody},
                                 {"delete_head", &TTableStruct::DeleteHead}, {"delete_body", &TTableStruct::DeleteBody}};
    int found = 0;
    for (const Part &p : parts) {
        // With prefix "P_" and set "A" the first name is "P_A_insert_head".
        const QString name = QStringLiteral("%1%2_%3").arg(prefix, set, QLatin1String(p.name));
        // A part without text is skipped and its list is left as it was, so a set may cover only
        // some of the trigger kinds.
        if (TDefaultResourceDataLoaderClass::FindResource(name).isEmpty())
            continue;
        LoadResourceText(ts->*p.list, name);
        ++found;
    }
    // No part found at all means that the set name is wrong, whereas a partial set is accepted.
    if (!found)
        r.fail(QStringLiteral("no trigger parts \"%1\"").arg(set));
}

// A line of a declaration text as Declare reads it: the line (its "\r"
// taken off), trimmed, its first word, and the words of the lines that
// have them.
struct Line
{
    // Counted from 1 over all lines of the text, including the blank and "#" lines that are not
    // kept, so errors name the line as an editor shows it.
    int No = 0;
    // Text keeps its leading and inner blanks for the custom lines; Trimmed and Keyword serve the
    // recognition of items.
    QString Text, Trimmed, Keyword;
    QList<Token> Tokens;
    // A tokenizing error is kept here rather than raised, because the stored lines belong to no
    // title. Declare raises it with the title of its own source.
    QString Error;
};
using TLines = std::shared_ptr<const QList<Line>>;

// The lines of a text, read once for every run of the process (the texts
// are the program's own; a few of them).
TLines linesOf(const QString &text)
{
    // Held for the whole call, so the map is never touched by two threads at once and a text is
    // not split twice in parallel.
    static QMutex mutex;
    static QHash<QString, TLines> read;
    QMutexLocker locker(&mutex);
    // A text not yet read yields a null pointer, which counts as unknown.
    if (const TLines known = read.value(text))
        return known;
    auto lines = std::make_shared<QList<Line>>();
    const QStringList split = text.split(QLatin1Char('\n'));
    for (int n = 0; n < split.size(); ++n) {
        Line l;
        l.No = n + 1;
        l.Text = split[n];
        if (l.Text.endsWith(QLatin1Char('\r')))
            l.Text.chop(1);
        l.Trimmed = l.Text.trimmed();
        if (l.Trimmed.isEmpty() || l.Trimmed.startsWith(QLatin1Char('#')))
            continue;
        l.Keyword = l.Trimmed.section(QLatin1Char(' '), 0, 0);
        // Custom text may hold a lone quote or parenthesis, which tokenize would report as
        // unclosed. Version lines are tokenized by DeclareVersions, and blank and empty have no
        // parts to read.
        static const QStringList untokenized = {QStringLiteral("version"), QStringLiteral("blank"),
                                                QStringLiteral("empty"), QStringLiteral("custom")};
        if (!untokenized.contains(l.Keyword))
            l.Tokens = tokenize(l.Trimmed, l.Error);
        lines->append(std::move(l));
    }
    // Keeps the map small by emptying it whole at 16 texts. Callers still walking a list keep it
    // alive through their shared pointer.
    if (read.size() >= 16)
        read.clear();
    read.insert(text, lines);
    return lines;
}

} // namespace tabledecl_cpp

namespace tabledecl {

// Works as a small state machine: inTable and inVersion tell what the current line belongs to, ts
// is the table being filled, and lastCustom is the list that receives the next custom line. The
// order of the tests matters, since lines without tokens must be handled before the Reader is
// used.
QList<TTableStruct *> Declare(const QString &text, const QHash<int, TDBVersion *> &versions,
                              const THandlerLookup &handlers, const TDeclSource &source,
                              const QHash<QString, TDBVersion *> &byName)
{
    using tabledecl_cpp::Reader;
    using tabledecl_cpp::Token;
    QList<TTableStruct *> out;
    TTableStruct *ts = nullptr; // the description being read (nullptr: one passed over)
    bool inTable = false;
    bool inVersion = false; // the lines of a version (DeclareVersions reads them)
    // Points to the custom lines of the table until its first item, then to those of the latest
    // item. It is used only while ts is set.
    TStringList *lastCustom = nullptr;
    // Counts how often each base name was given in this call, to keep component names apart.
    QHash<QString, int> names;
    const tabledecl_cpp::TLines lines = tabledecl_cpp::linesOf(text);
    for (const tabledecl_cpp::Line &l : *lines) {
        const int n = l.No - 1;
        const QString &line = l.Text;
        const QString &trimmed = l.Trimmed;
        const QString &keyword = l.Keyword;
        // Handlers under a version line belong to DeclareVersions. The next table line clears
        // inVersion, and from then on they are the table's.
        if (inVersion && (keyword == QLatin1String("before") || keyword == QLatin1String("after")))
            continue;
        // A version line also closes the table above it, so an item that follows without a new
        // table line is an error.
        if (keyword == QLatin1String("version")) {
            inVersion = true;
            inTable = false;
            continue;
        }
        if (keyword == QLatin1String("blank") || keyword == QLatin1String("empty")) {
            // A custom line of one blank, or an empty one, for the item above.
            if (!inTable || trimmed != keyword)
                Reader({}, n + 1, source.Title).fail(QStringLiteral("%1 line outside a table").arg(keyword));
            if (ts)
                lastCustom->Add(keyword == QLatin1String("blank") ? QStringLiteral(" ") : QString());
            continue;
        }
        if (keyword == QLatin1String("custom")) {
            // The rest of the line as it stands (a leading blank included).
            if (!inTable)
                Reader({}, n + 1, source.Title).fail(QStringLiteral("custom line outside a table"));
            // The 7 skips the six letters of the keyword and one separating blank. "custom  X"
            // with two blanks therefore adds " X".
            if (ts)
                lastCustom->Add(line.mid(line.indexOf(QLatin1String("custom")) + 7));
            continue;
        }
        Reader r(l.Tokens, n + 1, source.Title);
        // Raised before the table is considered, so an unclosed quote stops the reading even
        // inside a table that is passed over.
        if (!l.Error.isEmpty())
            r.fail(l.Error);
        r.skip();
        if (keyword == QLatin1String("table")) {
            bool ok = false;
            const QString key = r.expect(Token::Word, "version");
            // A key that reads as a number is looked up in versions, any other in byName. An
            // unknown name is an error, but an unknown number only causes the table to be passed
            // over.
            const int version = key.toInt(&ok);
            if (!ok && !byName.contains(key))
                r.fail(QStringLiteral("bad version \"%1\"").arg(key));
            TUpgradeAction action = uaCreate;
            if (r.take("alter"))
                action = uaAlter;
            else if (r.take("drop"))
                action = uaDrop;
            else if (!r.take("create"))
                r.fail(QStringLiteral("create, alter or drop expected"));
            // "-": a description without a table name, which the version
            // passes over.
            QString table = r.expect(Token::Word, "table name");
            if (table == QLatin1String("-"))
                table.clear();
            const QString caption = r.optional(Token::Quoted);
            r.done();
            inTable = true;
            inVersion = false;
            TDBVersion *v = ok ? versions.value(version) : byName.value(key);
            if (!v) {
                // inTable stays true here, so the items below are accepted and skipped instead of
                // being reported as outside a table.
                ts = nullptr;
                continue;
            }
            ts = new TTableStruct(v->Owner());
            const QString base = QStringLiteral("%1_%2").arg(table.isEmpty() ? QStringLiteral("unnamed") : table,
                                                             ok ? QString::number(version) : key);
            // The first ORDERS of version 5 is named ORDERS_5 and the second ORDERS_5_2, because
            // seen is the count before this table. A table without a name uses "unnamed" in its
            // place.
            const int seen = names[base]++;
            ts->SetName(seen ? QStringLiteral("%1_%2").arg(base, QString::number(seen + 1)) : base);
            ts->TableName = table;
            ts->UpgradeAction = action;
            ts->SetDBVersion(v);
            // The caption becomes the first line added here, and custom lines directly under the
            // table line follow it in the same list.
            tabledecl_cpp::addCaption(ts->Custom, caption);
            lastCustom = ts->Custom;
            out.append(ts);
            continue;
        }
        if (!inTable)
            r.fail(QStringLiteral("\"%1\" outside a table").arg(keyword));
        // Items of a passed-over table are not looked at any further, not even for an unknown
        // keyword.
        if (!ts)
            continue;
        if (keyword == QLatin1String("before") || keyword == QLatin1String("after")) {
            const QString name = r.expect(Token::Word, "handler name");
            r.done();
            // Calling an empty std::function would throw std::bad_function_call, so a missing
            // lookup is treated like a name it does not know.
            TExecuteNotifyEvent handler = handlers ? handlers(name) : TExecuteNotifyEvent();
            if (!handler)
                r.fail(QStringLiteral("unknown handler %1").arg(name));
            (keyword == QLatin1String("before") ? ts->BeforeExecute : ts->AfterExecute) = handler;
        } else if (keyword == QLatin1String("system") || keyword == QLatin1String("replication")) {
            const QString value = r.expect(Token::Word, "yes or no");
            r.done();
            // With other values refused here, the assignment below can take everything but "yes"
            // as no.
            if (value != QLatin1String("yes") && value != QLatin1String("no"))
                r.fail(QStringLiteral("yes or no expected"));
            (keyword == QLatin1String("system") ? ts->System : ts->Replication) = value == QLatin1String("yes");
        } else if (keyword == QLatin1String("droptriggers")) {
            const QString kinds = r.expect(Token::Word, "insert,update,delete");
            r.done();
            // The list is a single word without blanks. A trailing comma yields an empty kind,
            // which is refused as unknown.
            for (const QString &k : kinds.split(QLatin1Char(','))) {
                if (k == QLatin1String("insert"))
                    ts->DropTriggers.Include(dtInsert);
                else if (k == QLatin1String("update"))
                    ts->DropTriggers.Include(dtUpdate);
                else if (k == QLatin1String("delete"))
                    ts->DropTriggers.Include(dtDelete);
                else
                    r.fail(QStringLiteral("unknown trigger kind \"%1\"").arg(k));
            }
        } else if (keyword == QLatin1String("order")) {
            ts->FieldsOrder = r.expect(Token::Word, "field order");
            r.done();
        } else if (keyword == QLatin1String("triggers")) {
            const QString set = r.expect(Token::Word, "trigger part set");
            r.done();
            tabledecl_cpp::loadTriggerParts(r, ts, source.TriggerPrefix, set);
        } else if (keyword == QLatin1String("audit")) {
            r.done();
            for (const auto &c : tablebuilder::AuditColumns) {
                TFieldItem *f = ts->Fields->Add();
                f->FieldName = QLatin1String(c.Name);
                f->DataType = c.Type;
                f->Options = c.Options;
            }
            // Custom lines after "audit" go to the last of the columns just added.
            lastCustom = ts->Fields->GetItem(ts->Fields->Count() - 1)->Custom;
        } else if (keyword == QLatin1String("field")) {
            tabledecl_cpp::readField(r, ts);
            // readField appends its item, so the last one is the field just read. The index and
            // link branches rely on the same.
            lastCustom = ts->Fields->GetItem(ts->Fields->Count() - 1)->Custom;
        } else if (keyword == QLatin1String("index")) {
            tabledecl_cpp::readIndex(r, ts);
            lastCustom = ts->Indexes->GetItem(ts->Indexes->Count() - 1)->Custom;
        } else if (keyword == QLatin1String("link")) {
            tabledecl_cpp::readLink(r, ts);
            lastCustom = ts->Links->GetItem(ts->Links->Count() - 1)->Custom;
        } else {
            r.fail(QStringLiteral("unknown item \"%1\"").arg(keyword));
        }
    }
    return out;
}

// Creates a component for each version line and attaches only the handlers that follow it before
// any other kind of item. Blank and "#" lines do not break that link.
QList<TDBVersion *> DeclareVersions(const QString &text, TComponent *owner, const QString &module,
                                   const THandlerLookup &handlers, const TDeclSource &source)
{
    using tabledecl_cpp::Reader;
    using tabledecl_cpp::Token;
    QList<TDBVersion *> out;
    TDBVersion *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Trimming also takes off a "\r" at the line's end.
        const QString trimmed = lines[n].trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QString keyword = trimmed.section(QLatin1Char(' '), 0, 0);
        if (keyword != QLatin1String("version") && keyword != QLatin1String("before") &&
            keyword != QLatin1String("after")) {
            // Any other item ends the version, so later before and after lines count as a table's
            // and are skipped until the next version line.
            current = nullptr;
            continue;
        }
        if (keyword != QLatin1String("version") && !current)
            continue; // a table's handler
        QString error;
        // Tokenized here because linesOf leaves version lines without tokens.
        const QList<Token> tokens = tabledecl_cpp::tokenize(trimmed, error);
        Reader r(tokens, n + 1, source.Title);
        if (!error.isEmpty())
            r.fail(error);
        r.skip();
        if (keyword == QLatin1String("version")) {
            bool ok = false;
            const int number = r.expect(Token::Word, "version").toInt(&ok);
            if (!ok)
                r.fail(QStringLiteral("bad version"));
            const QString name = r.expect(Token::Word, "component name");
            const QString alter = r.optional(Token::Quoted);
            r.done();
            current = new TDBVersion(owner);
            current->SetName(name);
            current->Version = number;
            current->ModuleName = module;
            current->AlterVersions = alter;
            out.append(current);
            continue;
        }
        const QString name = r.expect(Token::Word, "handler name");
        r.done();
        TExecuteNotifyEvent handler = handlers ? handlers(name) : TExecuteNotifyEvent();
        if (!handler)
            r.fail(QStringLiteral("unknown handler %1").arg(name));
        (keyword == QLatin1String("before") ? current->BeforeExecute : current->AfterExecute) = handler;
    }
    return out;
}

// Takes every line of exactly two words that starts with before or after, under versions and
// tables alike. Names bound more than once are repeated, and none is checked against a lookup.
QStringList HandlerNames(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // simplified turns tabs, repeated blanks and a final "\r" into single or no blanks, so the
        // split yields clean words.
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        if (words.size() == 2 && (words[0] == QLatin1String("before") || words[0] == QLatin1String("after")))
            out << words[1];
    }
    return out;
}

} // namespace tabledecl
