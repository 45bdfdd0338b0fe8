/*
 * Writes the text of a table's insert, update and delete triggers from METATABLE, METAFIELD,
 * TABLELINK and the table description, and sends it to SQL Server or Oracle. A Build method calls
 * its Generate method, which leaves the text in the table's WorkLines, and then install, which
 * compares with what exists and executes the statement. Within a run the metadata comes from the
 * run's cache where it holds it, and a text made of equal inputs is taken from a memo kept per
 * thread. The work queries and WorkLines are shared between the generators, so one trigger has to
 * be generated and installed before the next is begun.
 */
#include "orv_lib/dbkernel/schema/table/triggergen.h"

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/schema/table/schemaengine.h"
#include "orv_lib/dbkernel/schema/table/tablestruct.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <unordered_map>

// These two lines frame the user body in SQL Server triggers. The Oracle texts take the body
// without them, between blank lines.
const char *const TriggerUserSectionBegin = "--------- Begin of user section -----------";
const char *const TriggerUserSectionEnd = "---------- End of user section ------------";

namespace triggergen_cpp {

// The server type decides between two dialects only: this value gets Transact-SQL, every other
// value gets the Oracle text.
constexpr int kServerSql = 1;
// The positive numbers go into @errno and from there to raiserror, which looks up the message of
// that number on the server. The negative ones go to raise_application_error, which accepts only
// -20999 to -20000.
constexpr int kInsertRefused = 51001;
constexpr int kDeleteRefused = 51002;
constexpr int kOraDeleteRefused = -20001;
constexpr int kOraInsertRefused = -20002;

const QString kGuid = QStringLiteral("KRN_GUID");
// Written as the last column of a select list, after a line that ends with a comma. "top 1" keeps
// the subselect to one value.
const QString kSessionUser =
    QStringLiteral("  (select top 1 USER_ID from KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)");

QString L(const char *text) { return QString::fromLatin1(text); }

// Every name of a comma list through SqlName, joined by ",".
QString nameList(const QString &list)
{
    QStringList out;
    for (const QString &n : SplitNameList(list, TNameSeparators::Comma, TNameEmpties::Keep))
        out << SqlName(n);
    return out.join(QLatin1Char(','));
}

// The key columns a trigger text needs; a table without them cannot have
// the trigger.
QStringList keyNames(const QString &keyFields, const QString &table)
{
    const QStringList keys = SplitNameList(keyFields, TNameSeparators::Comma, TNameEmpties::Keep);
    if (keys.isEmpty())
        RaiseDBKernelError(QStringLiteral("Table %1 has no key fields for its generated triggers.").arg(table));
    return keys;
}

QString keyList(const QString &keyFields, const QString &table)
{
    // Called for its check alone: a table without key columns raises here instead of putting an
    // empty column list into the SQL text.
    keyNames(keyFields, table);
    return nameList(keyFields);
}

// A user part as lines; a part whose lines are all blank counts as empty.
QStringList partLines(const QString &text)
{
    // A text of blank lines only gives an empty list, so it neither asks for a trigger nor opens a
    // user section. With one filled line the whole text comes back, blank lines included.
    TStringList l;
    l.SetText(text);
    QStringList out = l.ToStringList();
    for (const QString &s : out)
        if (!s.trimmed().isEmpty())
            return out;
    return {};
}

// A flag value: a Boolean, or the texts "T" / "1".
bool flagOfValue(const QVariant &v)
{
    // Texts are compared trimmed and in upper case: " t " and "true" are true, "Y" and an empty
    // text are false. Other kinds follow QVariant, where a number other than 0 is true and an
    // invalid value is false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        return s == QLatin1String("T") || s == QLatin1String("1") || s == QLatin1String("TRUE");
    }
    return v.toBool();
}

bool flagOf(TField *field) { return field && !field->IsNull() && flagOfValue(field->Value()); }

QString textOf(TLightQuery *q, const char *field) { return q->FieldByName(L(field))->AsString(); }
bool flagOf(TLightQuery *q, const char *field) { return flagOf(q->FieldByName(L(field))); }

void openQuery(TLightQuery *q, const QStringList &lines)
{
    // The query is closed before its text changes, so a result still open from an earlier read on
    // it ends here.
    q->Close();
    q->SetSQL(lines.join(QStringLiteral("\r\n")));
    q->Open();
}

void openQuery(TLightQuery *q, const QString &text) { openQuery(q, QStringList{text}); }

// Within a run, whether METAFIELD marks none of the columns required, from
// the table's rows the run keeps (as "REQUIRED = 1" asks: a bit or a
// number); false when nothing is kept or a value is of another kind.
bool keptRequired(TDBAccess *access, const QString &table, const QStringList &columns, bool &noneRequired)
{
    // The return value says whether the kept rows could answer, noneRequired holds the answer. On
    // false noneRequired is untouched and the caller has to ask METAFIELD itself.
    TRunCache *cache = access ? access->RunCache() : nullptr;
    if (!cache)
        return false;
    const QList<TRunCache::TFieldRow> &rows = cache->FieldRows(access, table);
    // A link has a column or two: a list is looked through faster than a set.
    QStringList keys;
    keys.reserve(columns.size());
    for (const QString &c : columns)
        keys << TRunCache::Key(c);
    bool none = true;
    for (const TRunCache::TFieldRow &row : rows) {
        const TRunCell &req = row.Required;
        const int type = req.Value.typeId();
        // A value of a kind that cannot be compared with 1 here stops the whole answer, even when
        // it belongs to a column nobody asked for. NULL is accepted and counts as not required.
        if (!req.Null && type != QMetaType::Bool && type != QMetaType::Int && type != QMetaType::LongLong)
            return false;
        // For the columns A and B with REQUIRED 0 and 1, B clears the flag and the result is
        // false. A column without a row leaves it as it is, just as the query would return no row
        // for it.
        if (keys.contains(row.Key) && !req.Null && req.Value.toLongLong() == 1)
            none = false;
    }
    noneRequired = none;
    return true;
}

// Within a run, whether the table's key is one integer column by METAFIELD
// (DATATYPE 1 or 2), from the rows the run keeps; false when nothing is kept
// or a type is no number.
bool keptIntegerKey(TDBAccess *access, const QString &table, bool &integerKey)
{
    // Like keptRequired, the return value says whether the rows could answer and integerKey holds
    // the answer, set only together with true.
    TRunCache *cache = access ? access->RunCache() : nullptr;
    if (!cache)
        return false;
    const TRunMetaRow meta = cache->MetaRow(access, table);
    const QList<TRunCache::TFieldRow> rows = cache->FieldRows(access, table);
    if (!meta.Has("KEY_FIELDS"))
        return false;
    const TRunCell keys = meta.Cell("KEY_FIELDS");
    const QString key = TRunCache::Key(keys.Text);
    bool found = false;
    for (const TRunCache::TFieldRow &row : rows) {
        const TRunCell &t = row.DataType;
        const int type = t.Value.typeId();
        // Tested for each row, also after the key was found, so one type that is no number sends
        // the question to the query.
        if (!t.Null && type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Short)
            return false;
        // The whole KEY_FIELDS text is compared with one field name. A key of two columns, such as
        // "A,B", therefore matches no row and counts as no integer key, as in the query that
        // serves outside a run.
        found = found || (meta.Found && !keys.Null && !t.Null && row.Key == key &&
                          (t.Value.toLongLong() == 1 || t.Value.toLongLong() == 2));
    }
    integerKey = found;
    return true;
}

// The METATABLE row of a table as the generator reads it: within a run the
// row the run keeps when it holds every column asked for, else the query.
class TMetaRead
{
public:
    // The statement must select every column that is read later. When it is used, the values come
    // from the open query at each call, so q has to stay open and unshared for as long as this
    // object is read.
    TMetaRead(TLightQuery *q, const QString &table, std::initializer_list<const char *> columns, const QString &sql)
        : q_(q)
    {
        if (TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr) {
            kept_ = cache->MetaRow(q->Access(), table);
            fromKept_ = true;
            // One column missing from the kept row sends all of them to the query; the two sources
            // are not mixed within one object.
            for (const char *c : columns)
                fromKept_ = fromKept_ && kept_.Has(c);
        }
        if (!fromKept_)
            openQuery(q, sql);
    }
    QString text(const char *column) const { return fromKept_ ? kept_.Cell(column).Text : textOf(q_, column); }
    bool flag(const char *column) const
    {
        if (!fromKept_)
            return flagOf(q_, column);
        const TRunCell c = kept_.Cell(column);
        return !c.Null && flagOfValue(c.Value);
    }

private:
    TLightQuery *q_;
    TRunMetaRow kept_;
    bool fromKept_ = false;
};

// One link row: the master, the child, and the column pairs.
struct LinkRow
{
    // Keys are columns of Parent and Refs columns of Child, and Keys[i] belongs to Refs[i]. Every
    // join and condition built from a link relies on that pairing.
    QString Parent, Child, Action;
    QStringList Keys, Refs;
};

LinkRow linkRow(const TRunLinkRow &k)
{
    LinkRow r;
    // Names are trimmed, and the action is also raised to upper case, so that " c " meets the
    // comparison with "C" when the delete trigger chooses its statement.
    r.Parent = k.Parent.trimmed();
    r.Child = k.Child.trimmed();
    r.Action = k.DelAct.trimmed().toUpper();
    r.Keys = SplitNameList(k.KeyFields, TNameSeparators::Comma, TNameEmpties::Keep);
    r.Refs = SplitNameList(k.RefFields, TNameSeparators::Comma, TNameEmpties::Keep);
    return r;
}

QList<LinkRow> linkRows(const QList<TRunLinkRow> &kept)
{
    QList<LinkRow> rows;
    rows.reserve(kept.size());
    for (const TRunLinkRow &k : kept)
        rows << linkRow(k);
    return rows;
}

// The link rows of an open query as AsString gives their columns (its
// columns looked up once, not once per row).
QList<TRunLinkRow> readLinkRows(TLightQuery *q)
{
    // The field pointers belong to the open result and serve only this loop. The rows keep the
    // texts as read; trimming and splitting come later in linkRow, so the run can keep them and
    // compare them unaltered.
    TField *parent = q->FieldByName(QStringLiteral("PARENT"));
    TField *child = q->FieldByName(QStringLiteral("CHILD"));
    TField *keys = q->FieldByName(QStringLiteral("KEY_FIELDS"));
    TField *refs = q->FieldByName(QStringLiteral("REF_FIELDS"));
    TField *action = q->FieldByName(QStringLiteral("DEL_ACT"));
    QList<TRunLinkRow> rows;
    for (q->First(); !q->Eof(); q->Next())
        rows.append({parent->AsString(), child->AsString(), keys->AsString(), refs->AsString(), action->AsString(),
                     QString()});
    return rows;
}

// The rows read from the database, each checked: its key and reference
// columns must pair up.
QList<LinkRow> checkedLinkRows(const QList<TRunLinkRow> &read)
{
    QList<LinkRow> rows;
    rows.reserve(read.size());
    for (const TRunLinkRow &k : read) {
        LinkRow r = linkRow(k);
        // The generators count the keys and index the references with the same number, so unequal
        // lists would read past the end. Keys "A,B" with references "X" raise here, and so does a
        // link without keys.
        if (r.Keys.isEmpty() || r.Keys.size() != r.Refs.size())
            RaiseDBKernelError(
                QStringLiteral("Link of %1 to %2: its key fields (%3) and reference fields (%4) do not pair up.")
                    .arg(r.Child, r.Parent, r.Keys.join(QLatin1Char(',')), r.Refs.join(QLatin1Char(','))));
        rows << std::move(r);
    }
    return rows;
}

QList<LinkRow> linkRows(TLightQuery *q) { return checkedLinkRows(readLinkRows(q)); }

// The rows of a link join as read, and as the generator takes them when
// they were read now (checked as they came).
struct TJoinedLinks
{
    // Kept rows are split into LinkRow only when rows() is called, which saves the work when a
    // memo already has the text. A default object has no rows, and the delete generator uses one
    // as the empty join.
    QList<TRunLinkRow> Read;
    QList<LinkRow> Checked;
    bool WasRead = false;
    QList<LinkRow> rows() const { return WasRead ? Checked : linkRows(Read); }
};

// The rows of a link join read from the database, checked.
TJoinedLinks joinedLinkRowsRead(TLightQuery *q, const QString &table, const QString &text)
{
    q->Close();
    // Parameter parsing has to be on for :LINK_TABLE to become a parameter, whatever the query was
    // set to. The former setting returns at the end of the scope, also after an exception. The
    // result stays open for the caller's closer.
    const bool paramCheck = q->ParamCheck;
    const auto restore = OnScopeExit([&] { q->ParamCheck = paramCheck; });
    q->ParamCheck = true;
    q->SetSQL(text);
    q->ParamByName(QStringLiteral("LINK_TABLE"))->SetAsString(table);
    q->Open();
    TJoinedLinks j;
    j.Read = readLinkRows(q);
    j.Checked = checkedLinkRows(j.Read);
    j.WasRead = true;
    return j;
}

// The rows of a join of the table's links with the METATABLE rows at their
// other end: within a run as the run keeps them (read once and kept).
// Both joins read only links with a delete action.
// The text names the table as the parameter :LINK_TABLE (once): every
// table's join goes with the same text, which the server has parsed and
// planned already.  The run keeps the rows under the text with the table's
// name in its place; they were checked when they were read.
TJoinedLinks joinedLinkRows(TLightQuery *q, const QString &table, TRunCache::TLinkEnd end, const QString &text)
{
    TRunCache *cache = q->Access() ? q->Access()->RunCache() : nullptr;
    static const QString marker = QStringLiteral(":LINK_TABLE");
    if (cache) {
        // The cache key is the statement with the quoted table name in place of the marker, so two
        // tables do not share rows although they share the statement. The text must contain the
        // marker exactly once, since only the first one is replaced and its position is used
        // unchecked.
        const qsizetype at = text.indexOf(marker);
        QString sql = text.left(at);
        sql += SqlStr(table);
        sql += QStringView(text).mid(at + marker.size());
        if (const QList<TRunLinkRow> *kept = cache->LinkJoin(sql))
            return {*kept, {}, false};
        // A read that raises, for instance on key and reference fields that do not pair up, leaves
        // the cache without an entry. Rows found there under this key have passed the check.
        TJoinedLinks j = joinedLinkRowsRead(q, table, text);
        cache->SetLinkJoin(sql, table, end, j.Read, true);
        return j;
    }
    return joinedLinkRowsRead(q, table, text);
}

bool sameLinkRows(const QList<TRunLinkRow> &a, const QList<TRunLinkRow> &b)
{
    if (a.size() != b.size())
        return false;
    // Lists that share one buffer, as QList copies do until one is changed, are equal without
    // comparing a string. That is the usual case when both came from the same kept rows.
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const TRunLinkRow &x = a[i];
        const TRunLinkRow &y = b[i];
        if (x.Parent != y.Parent || x.Child != y.Child || x.KeyFields != y.KeyFields || x.RefFields != y.RefFields ||
            x.DelAct != y.DelAct || x.Kind != y.Kind)
            return false;
    }
    return true;
}

// Everything a trigger's text is made of once the generator knows that it
// makes one: the kind (and dialect), the names, the user parts, the
// METATABLE columns it reads, the link rows and what else the kind reads.
struct TTriggerTextInputs
{
    // 'I', 'U' and 'D' are the SQL Server triggers and 'd' is the Oracle delete trigger; the
    // Oracle insert and update texts are made without a memo. The fields are filled by position,
    // and the insert trigger passes in Trace whether the table has PATIENTS_ID and in Extra the
    // null rule of each link and the mirror pairs.
    char Kind = 0;
    QString Table, Name;
    QStringList Head, Body;
    QString KeyFields;
    bool Repl = false, Trace = false, Flag = false;
    QList<TRunLinkRow> Links, OtherLinks;
    QString Extra;

    bool operator==(const TTriggerTextInputs &o) const
    {
        // Whatever influences a text has to take part in this comparison. An input left out would
        // let a text made of older metadata be served again. The short values come first, so most
        // differences show before the lists are walked.
        return Kind == o.Kind && Repl == o.Repl && Trace == o.Trace && Flag == o.Flag && Table == o.Table &&
               Name == o.Name && KeyFields == o.KeyFields && Extra == o.Extra && Head == o.Head && Body == o.Body &&
               sameLinkRows(Links, o.Links) && sameLinkRows(OtherLinks, o.OtherLinks);
    }
};

// The lines of the last text made of a trigger, and what they were made of.
struct TTriggerTextMemo
{
    TTriggerTextInputs Inputs;
    QStringList Lines;
    bool Made = false;
    // The statement sent of the lines, by whether the trigger existed
    // (alter) or not (create); empty until sent.
    QString Sent[2];
};

// Within a run a table's triggers are made again after every change of a
// table they read (a master's delete trigger after each of its children),
// mostly of the same rows: the text made of the same inputs is the same.
// The memo of the trigger of that kind on the table: its lines when made of
// these inputs, else emptied for them.  The memos last while the run does
// (a run's cache seen first drops those of the one before).
TTriggerTextMemo &keptTriggerText(const TRunCache *run, const QString &table, const TTriggerTextInputs &in)
{
    // The map belongs to the thread and needs no lock. References to its elements survive later
    // insertions, so the pointer a generator keeps in madeText_ holds until another run's cache is
    // seen on this thread.
    thread_local std::unordered_map<QString, TTriggerTextMemo> kept;
    thread_local const TRunCache *keptFor = nullptr;
    if (run != keptFor) {
        kept.clear();
        keptFor = run;
    }
    // The kind letter stands before the table name, so the triggers of one table have separate
    // memos.
    TTriggerTextMemo &m = kept[QLatin1Char(in.Kind) + table];
    if (!m.Made || !(m.Inputs == in)) {
        // The new inputs are stored at once, but Made stays false until the lines are complete.
        // The statements go with the lines, since they were made of the old text.
        m.Inputs = in;
        m.Lines.clear();
        m.Made = false;
        m.Sent[0].clear();
        m.Sent[1].clear();
    }
    return m;
}

// Within a run: the memo of the trigger made of these inputs, which the
// generator then installs (made); true when its lines were made before
// and are now in w.
bool memoServes(const TRunCache *run, const QString &table, const TTriggerTextInputs &in, TStrings &w,
                TTriggerTextMemo *&memo, TTriggerTextMemo *&made)
{
    // The memo is handed out in both cases. On false the caller makes the lines and still needs
    // it, to keep them and the statement sent of them.
    memo = &keptTriggerText(run, table, in);
    made = memo;
    if (!memo->Made)
        return false;
    // The lines are appended, so the caller must have emptied w before.
    w.AddStrings(memo->Lines);
    return true;
}

// Keeps a trigger's lines in its memo when the generator ends without an
// exception.
class TMemoOnSuccess
{
public:
    // Created after the memo lookup and before the first line is written. It holds a reference to
    // the lines and copies them when the generator returns; that is before installTrigger puts
    // "create " or "alter " in front, so the memo keeps the text without the verb. Outside a run
    // memo is nullptr and nothing is kept.
    TMemoOnSuccess(TTriggerTextMemo *memo, const TStrings &lines)
        : memo_(memo), lines_(lines), exceptions_(std::uncaught_exceptions())
    {
    }
    ~TMemoOnSuccess()
    {
        // Counting exceptions, instead of asking whether there is one, also gives the right answer
        // when the generator itself runs while another exception is being unwound. After a failure
        // Made stays false and the next call makes the text anew.
        if (memo_ && std::uncaught_exceptions() == exceptions_) {
            memo_->Lines = lines_.ToStringList();
            memo_->Made = true;
            memo_->Sent[0].clear();
            memo_->Sent[1].clear();
        }
    }
    TMemoOnSuccess(const TMemoOnSuccess &) = delete;
    TMemoOnSuccess &operator=(const TMemoOnSuccess &) = delete;

private:
    TTriggerTextMemo *memo_;
    const TStrings &lines_;
    int exceptions_;
};

// Within a run, whether the links of the table as child that the run keeps
// (read once for all its triggers) hold none whose delete action is "X":
// then its join of those links comes out empty without a read.  A value
// that might compare equal to "X" (in any case, with blanks around it)
// leaves the answer to the join.
bool noDeleteLinksKeptEmpty(TDBAccess *access, const QString &table)
{
    TRunCache *cache = access ? access->RunCache() : nullptr;
    if (!cache)
        return false;
    // True needs every kept link to differ from "X". False only means that the join has to be
    // asked, not that such a link exists for it.
    for (const TRunLinkRow &l : cache->ChildLinks(access, table))
        if (l.DelAct.trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// Pair lines: the first with `first`, the others with `other`, each
// followed by the pair's text; `last` ends the last line.
template <typename Pair>
void addPairs(TStrings &w, int count, const QString &first, const QString &other, const Pair &pair,
              const QString &last = QString())
{
    // With two pairs, "where ", "  and " and ";" this gives "where P0" and "  and P1;". A single
    // pair gets both the opening and the ending. With no pairs nothing is written, the ending
    // included.
    for (int i = 0; i < count; ++i)
        w.Add((i == 0 ? first : other) + pair(i) + (i == count - 1 ? last : QString()));
}

// SQL Server: "," after the last declaration, then the head lines.
void addSqlHead(TStrings &w, const QStringList &head)
{
    if (head.isEmpty())
        return;
    // Must follow the generator's own declare lines directly, because it changes the last line of
    // w: "@errmsg  varchar(255)" becomes "@errmsg  varchar(255)," and the user's declarations
    // continue the same list.
    w.Put(w.Count() - 1, w[w.Count() - 1] + QLatin1Char(','));
    for (const QString &l : head)
        w.Add(QString(9, QLatin1Char(' ')) + l);
}

void addOracleHead(TStrings &w, const QStringList &head)
{
    // No comma is added to the line before, since in PL/SQL each declaration ends with its own
    // semicolon.
    for (const QString &l : head)
        w.Add(QString(9, QLatin1Char(' ')) + l);
}

void addUserSection(TStrings &w, const QStringList &body)
{
    if (body.isEmpty())
        return;
    w.Add(L(TriggerUserSectionBegin));
    w.Add(QString());
    w.AddStrings(body);
    w.Add(QString());
    w.Add(L(TriggerUserSectionEnd));
}

void addOracleBody(TStrings &w, const QStringList &body)
{
    if (body.isEmpty())
        return;
    w.Add(QString());
    w.AddStrings(body);
    w.Add(QString());
}

void addGuard(TStrings &w)
{
    // @@rowcount is reset by nearly every statement, so these have to be the first lines after the
    // declarations. The insert trigger later compares its link counts with @numrows. A statement
    // that touched no row, or a 0 from TriggersEnabled(), leaves the trigger before the user
    // section.
    w.Add(QStringLiteral("set @numrows = @@rowcount"));
    w.Add(QStringLiteral("if @numrows = 0 or dbo.TriggersEnabled() = 0"));
    w.Add(QStringLiteral("  return"));
}

// a.k1 = b.k1, then "  and a.k = b.k" for each further key; the first line
// gets `prefix`.
void addJoin(TStrings &w, const QString &prefix, const QString &a, const QString &b, const QStringList &keys)
{
    addPairs(w, int(keys.size()), prefix, QStringLiteral("  and "), [&](int i) {
        const QString k = SqlName(keys[i]);
        return a + QLatin1Char('.') + k + QStringLiteral(" = ") + b + QLatin1Char('.') + k;
    });
}

void addAuditBlock(TStrings &w, const QString &table, const QStringList &keys, bool updateForm)
{
    // Stamps who, when and in which database a row was created or, in the update form, modified.
    // The values are set by an update of the trigger's own table, joined on the key; keys must not
    // be empty, as the where clause is made of nothing else.
    const QString t = SqlName(table);
    if (updateForm) {
        // The block updates the table whose update trigger it stands in, which can fire that
        // trigger again where the server lets triggers recurse. The nested call leaves here, so
        // stamps, version and trace are written once. The user section stands before this line and
        // does run in the nested call.
        w.Add(QStringLiteral("if TRIGGER_NESTLEVEL(OBJECT_ID(%1)) > 1").arg(SqlStr(SqlName(QStringLiteral("tU_") + table))));
        w.Add(QStringLiteral("  return"));
        w.Add(QString());
    }
    w.Add(QStringLiteral("Declare"));
    w.Add(QStringLiteral("  @DBKERNEL_USER_ID int,"));
    w.Add(QStringLiteral("  @DBKERNEL_HOST_DATABASE_ID int,"));
    w.Add(QStringLiteral("  @DBKERNEL_SERVER_DATE DateTime"));
    w.Add(QString());
    if (!updateForm) {
        // Rows inserted with a GUID of their own keep it; only a NULL or empty one is filled.
        w.Add(QStringLiteral("update t set %1 = convert(varchar(36), dbo.orv_guid())").arg(kGuid));
        w.Add(QStringLiteral("from %1 t, inserted i").arg(t));
        addJoin(w, QStringLiteral("where "), QStringLiteral("t"), QStringLiteral("i"), keys);
        w.Add(QStringLiteral("  and IsNull(i.%1, '') = ''").arg(kGuid));
        w.Add(QString());
    }
    w.Add(QStringLiteral("set @DBKERNEL_USER_ID = (select USER_ID From KRN_SYS_SESSIONS with (nolock) where SESSION_ID = @@SPID)"));
    w.Add(QStringLiteral("set @DBKERNEL_HOST_DATABASE_ID = (select top 1 RM_DATABASES_ID from RM_DATABASES where IS_LOCAL = 1)"));
    w.Add(QStringLiteral("set @DBKERNEL_SERVER_DATE = GetDate()"));
    // Cuts the time to whole seconds: 10:15:30.457 has a millisecond part of 457, and adding -457
    // ms gives 10:15:30.000.
    w.Add(QStringLiteral("set @DBKERNEL_SERVER_DATE = DateAdd(ms, -DatePart(ms, @DBKERNEL_SERVER_DATE), @DBKERNEL_SERVER_DATE)"));
    w.Add(QString());
    w.Add(QStringLiteral("update t set"));
    // The old row's value comes first, so an update cannot change who created a row, or its GUID,
    // once these are set. A value that was NULL takes what the update brings.
    if (updateForm)
        for (const char *c : {"KRN_CREATE_DATE", "KRN_CREATE_USER_ID", "KRN_CREATE_DATABASE_ID", "KRN_GUID"})
            w.Add(QStringLiteral("  %1 = coalesce(d.%1, i.%1),").arg(L(c)));
    const char *date = updateForm ? "KRN_MODIFY_DATE" : "KRN_CREATE_DATE";
    const char *user = updateForm ? "KRN_MODIFY_USER_ID" : "KRN_CREATE_USER_ID";
    const char *db = updateForm ? "KRN_MODIFY_DATABASE_ID" : "KRN_CREATE_DATABASE_ID";
    w.Add(QStringLiteral("  %1 = @DBKERNEL_SERVER_DATE,").arg(L(date)));
    w.Add(QStringLiteral("  %1 = @DBKERNEL_USER_ID,").arg(L(user)));
    w.Add(QStringLiteral("  %1 = @DBKERNEL_HOST_DATABASE_ID").arg(L(db)));
    w.Add((updateForm ? QStringLiteral("from %1 t, inserted i, deleted d") : QStringLiteral("from %1 t, inserted i")).arg(t));
    addJoin(w, QStringLiteral("where "), QStringLiteral("t"), QStringLiteral("i"), keys);
    // The old and the new image of a row are paired by key value, so the stamps rely on an update
    // leaving the key alone.
    if (updateForm)
        addJoin(w, QStringLiteral("  and "), QStringLiteral("i"), QStringLiteral("d"), keys);
    w.Add(QString());
}

void addErrorTail(TStrings &w, const QString &arguments)
{
    // The return keeps a successful run from falling into the error labels. Generated lines jump
    // to "error" with @errno set; "usererror" is reached only by a goto in a user part, which
    // should set @errmsg first. Both ends roll back the transaction of the statement that fired
    // the trigger.
    w.Add(QStringLiteral("return"));
    w.Add(QString());
    w.Add(QStringLiteral("usererror:"));
    w.Add(QStringLiteral("  raiserror (100000, 16, 1, @errmsg)"));
    w.Add(QStringLiteral("  rollback transaction"));
    w.Add(QStringLiteral("  return"));
    w.Add(QString());
    w.Add(QStringLiteral("error:"));
    // The caller names the message arguments, because the order differs by trigger and only
    // declared variables may appear.
    w.Add(QStringLiteral("  raiserror (@errno, 16, 1, %1)").arg(arguments));
    w.Add(QStringLiteral("  rollback transaction"));
}

QString refusal(int number, const QString &child, const QString &parent)
{
    // All values go in with one arg call, which replaces the markers in a single pass; a percent
    // sign followed by a digit inside a name is not taken for a marker.
    return QStringLiteral("  select @errno  = %1, @errchild = %2, @errparent = %3")
        .arg(QString::number(number), SqlStr(child), SqlStr(parent));
}

QString oraRefusal(int number, const QString &message)
{
    return QStringLiteral("  raise_application_error(%1, %2);").arg(QString::number(number), SqlStr(message));
}

void addRefusal(TStrings &w, int number, const QString &child, const QString &parent)
{
    // Written right after an "if" line, which governs the whole begin/end block. The trigger must
    // have declared @errno, @errchild and @errparent.
    w.Add(QStringLiteral("begin"));
    w.Add(refusal(number, child, parent));
    w.Add(QStringLiteral("  goto error"));
    w.Add(QStringLiteral("end"));
}

QString dropText(const QString &trigger)
{
    // The existence test and the drop stand in one batch, so the text can be sent without asking
    // first and does nothing when the trigger is absent.
    const QString name = QStringLiteral("dbo.") + SqlName(trigger);
    return QStringLiteral("if exists (select * from sysobjects where id = object_id(%1))\r\ndrop trigger %2")
        .arg(SqlStr(name), name);
}

QString triggerTableOf(QStringView line)
{
    // Reads the table from a trigger's first line: "create trigger tI_ORDERS on ORDERS for INSERT
    // as" gives ORDERS, and so does "on dbo.ORDERS". An empty result means that the line was not
    // understood, and the caller then records the trigger without a table.
    const qsizetype n = line.size();
    qsizetype i = 0;
    const auto blank = [&](qsizetype at) {
        const char16_t c = line[at].unicode();
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    };
    const auto wordChar = [&](qsizetype at) {
        const char16_t c = line[at].unicode();
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    };
    // The keyword (lower-case ASCII) at i in any case.
    const auto keyword = [&](const char *k) {
        // Compares without moving i and does not look at what follows the word. The callers add
        // the length themselves and then ask for a blank, which is how "triggers" is turned down.
        qsizetype j = i;
        for (; *k; ++k, ++j) {
            if (j >= n)
                return false;
            const char16_t c = line[j].unicode();
            const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
            if (lower != char16_t(*k))
                return false;
        }
        return true;
    };
    // Blanks at i, at least one unless optional; i moves past them.
    const auto blanks = [&](bool optional) {
        const qsizetype from = i;
        while (i < n && blank(i))
            ++i;
        return optional || i > from;
    };
    blanks(true);
    for (const char *lead : {"create", "alter"}) {
        if (!keyword(lead))
            continue;
        // A lead word without a blank after it is given back, so that the test for "trigger" meets
        // it and fails. A line that starts with "trigger" directly passes through the loop
        // untouched.
        const qsizetype at = i;
        i += qsizetype(qstrlen(lead));
        if (!blanks(false))
            i = at;
        break;
    }
    if (!keyword("trigger"))
        return QString();
    i += 7;
    if (!blanks(false))
        return QString();
    const qsizetype nameAt = i;
    // The trigger's name runs to the next blank. A quoted name with a blank inside is cut there,
    // the word "on" is not found, and the result is empty.
    while (i < n && !blank(i))
        ++i;
    if (i == nameAt || !blanks(false) || !keyword("on"))
        return QString();
    i += 2;
    if (!blanks(false))
        return QString();
    if (keyword("dbo."))
        i += 4;
    const qsizetype tableAt = i;
    // Only plain word characters are taken, so a bracketed table name gives an empty result. So
    // does a name that ends the line, because a blank has to follow it.
    while (i < n && wordChar(i))
        ++i;
    // The word ends at a blank; "dbo" itself ends at its dot.
    if (i == tableAt || i >= n || !blank(i))
        return QString();
    return line.mid(tableAt, i - tableAt).toString();
}

void execPlain(TLightQuery *q, const QString &text)
{
    q->Close();
    const bool paramCheck = q->ParamCheck;
    const auto restore = OnScopeExit([&] { q->ParamCheck = paramCheck; });
    // Trigger texts contain colons, as in :new and :old or in user parts, which must reach the
    // server as they are and not as parameters. The former setting comes back even when the
    // execution raises.
    q->ParamCheck = false;
    q->SetSQL(text);
    q->ExecSQL();
}

// The lines as Text() joins them, in one allocation (a trigger's text runs
// to some thousand characters).
QString joinedText(const TStrings &lines)
{
    const QString lineBreak = lines.LineBreak();
    const int count = lines.Count();
    QStringList parts;
    parts.reserve(count);
    // Every line is followed by a line break, the last one too: "ab" and "c" with a two-character
    // break give 2 + 2 + 1 + 2 = 7 characters.
    qsizetype size = 0;
    for (int i = 0; i < count; ++i) {
        parts << lines.Get(i);
        size += parts.last().size() + lineBreak.size();
    }
    // The buffer starts uninitialized, so the loop below must write exactly the counted size. Both
    // loops use the same copies in parts for that reason.
    QString text(size, Qt::Uninitialized);
    QChar *out = text.data();
    const auto put = [&out](const QString &s) {
        std::copy(s.cbegin(), s.cend(), out);
        out += s.size();
    };
    for (const QString &l : std::as_const(parts)) {
        put(l);
        put(lineBreak);
    }
    return text;
}

// SQL Server: the first line gets "alter " or "create " by whether the
// trigger exists; no lines drop an existing trigger.
// sent, when given, keeps the statement made of these lines for this
// existence: a statement kept is sent as it is.
void installTrigger(TLightQuery *q, const QString &name, int serverType, bool exists, TStrings &lines,
                    QString *sent = nullptr)
{
    // What the run keeps of the trigger's existence follows what was sent.
    TRunCache *cache = serverType == kServerSql && q->Access() ? q->Access()->RunCache() : nullptr;
    // Called only after the statement was executed; if that raises, the cache keeps what it knew.
    // The first line already carries its verb at this point, and triggerTableOf accepts that.
    const auto installed = [&](bool present) {
        if (!cache || !TRunCache::PlainName(name))
            return;
        // A trigger belongs to the table its text names ("... trigger X on T").
        const QString table = present && lines.Count() > 0 ? triggerTableOf(lines[0]) : QString();
        if (!present)
            cache->SetObjectExists(name, false, QString());
        else if (!table.isEmpty() && TRunCache::PlainName(table))
            cache->SetObjectExists(name, true, table);
        else
            cache->SetObjectExists(name, true);
    };
    if (serverType == kServerSql) {
        // Empty lines are an instruction, not a failure: on SQL Server they mean that the table
        // should have no such trigger. For other servers nothing is sent.
        if (lines.Count() == 0) {
            if (exists) {
                execPlain(q, dropText(name));
                installed(false);
            }
            return;
        }
        // The SQL Server texts start with the word "trigger" and get the verb here, which stays in
        // lines after the call. The Oracle texts bring "create or replace" with them.
        lines.Put(0, (exists ? QStringLiteral("alter ") : QStringLiteral("create ")) + lines[0]);
    } else if (lines.Count() == 0) {
        return;
    }
    if (!sent) {
        execPlain(q, UpperCaseSqlVariables(joinedText(lines)));
    } else {
        // The statement is built once and then reused from the memo. The caller must pass the slot
        // that fits exists, because "create" or "alter" is already part of the text kept there.
        if (sent->isEmpty())
            *sent = UpperCaseSqlVariables(joinedText(lines));
        execPlain(q, *sent);
    }
    installed(true);
}

// Closes the queries when a builder ends, so that a run over many
// descriptions keeps no result sets open.
// The queries go by the members' places: one made on first use while the
// builder runs is closed too.
auto closeAtEnd(std::array<TLightQuery *const *, 4> queries)
{
    return OnScopeExit([queries] {
        for (TLightQuery *const *q : queries)
            if (*q)
                (*q)->Close();
    });
}

bool triggerExists(TTableStruct &table, const QString &name, int serverType)
{
    // For Oracle the answer is simply false, which does no harm because its texts replace an
    // existing trigger themselves.
    return serverType == kServerSql && table.ObjectExists(QStringLiteral("dbo.") + SqlName(name), QStringLiteral("TR"));
}

} // namespace triggergen_cpp

void CreateOrAlterTrigger(TDBAccess *access, const QString &name, int serverType, TStrings &lines)
{
    // A temporary description serves only to lend its existence check and its work query. No memo
    // takes part, so the statement is built from lines each time; empty lines drop the trigger on
    // SQL Server, and filled ones come back with the verb in the first line.
    TTableStruct temp;
    temp.OwnAccess = access;
    temp.TableName = name;
    const bool exists = triggergen_cpp::triggerExists(temp, name, serverType);
    triggergen_cpp::installTrigger(temp.WorkQuery(), name, serverType, exists, lines);
}

// ---------------------------------------------------------- TTriggerGenerator

TTriggerGenerator::TTriggerGenerator(TTableStruct &table)
    : Table(table), Access(table.Engine()->Access()),
      ServerType(table.DBVersion() && table.DBVersion()->Access() ? table.DBVersion()->GetServerType()
                                                                  : Access->GetServerType()),
      workQuery_(table.WorkQuery()), workQuery2_(table.WorkQuery2()), workQuery3_(table.WorkQuery3())
{
}

TLightQuery *TTriggerGenerator::ownQuery()
{
    // Made on first use and then shared by the side questions of the generators. Each new open
    // ends the result before it, so an answer has to be taken before the next question is put.
    if (!ownQuery_) {
        ownQuery_ = new TLightQuery;
        ownQuery_->SetAccess(Access);
        ownQuery_->MacroCheck = false;
    }
    return ownQuery_;
}

TTriggerGenerator::~TTriggerGenerator()
{
    // Only the two queries made here are freed. The three work queries come from the table
    // description and are not deleted.
    delete statementQuery_;
    delete ownQuery_;
}

TLightQuery *TTriggerGenerator::statementQuery()
{
    TDBAccess *access = workQuery_->Access() ? workQuery_->Access() : Access;
    // Within a run the statements go on the query the thread keeps for
    // plain texts, when the work query sends its texts as that one does: a
    // query of the generator's own would be made and dropped for every
    // table.
    if (!workQuery_->MacroCheck && !workQuery_->BindADOParamsToQueryText)
        if (TLightQuery *plain = PlainStatementQuery(access))
            return plain;
    // Used when the thread's query does not fit or is not there. The settings are copied from the
    // work query once, at creation; a later change there does not reach this query.
    if (!statementQuery_) {
        statementQuery_ = new TLightQuery;
        statementQuery_->SetAccess(access);
        statementQuery_->MacroCheck = workQuery_->MacroCheck;
        statementQuery_->BindADOParamsToQueryText = workQuery_->BindADOParamsToQueryText;
        statementQuery_->ParamCheck = false;
    }
    return statementQuery_;
}

QString TTriggerGenerator::TriggerTableName() const
{
    // While a table is being renamed the new name counts, both for reading the metadata and for
    // naming the triggers.
    return Table.NewName.isEmpty() ? Table.GetTableName() : Table.NewName;
}

bool TTriggerGenerator::GenerateInsertTrigger()
{
    // False means that the trigger is left as it is and WorkLines is not valid for it. True means
    // install: with lines the trigger is created or altered, with empty lines SQL Server drops it.
    // The pointer is reset first, so install cannot send a statement kept for the trigger
    // generated before.
    madeText_ = nullptr;
    using namespace triggergen_cpp;
    const auto closer = closeAtEnd({&workQuery_, &workQuery2_, &workQuery3_, &ownQuery_});
    const QString n = TriggerTableName();
    const TMetaRead kind(workQuery3_, n, {"OBJECT_KIND"},
                         QStringLiteral("select OBJECT_KIND from METATABLE where TABLE_NAME = %1").arg(SqlStr(n)));
    // The kind has to be evaluated before meta is made below, because both may read from
    // workQuery3_ and the second opening ends the first result. A view gets no insert trigger.
    if (kind.text("OBJECT_KIND").trimmed().toUpper() == QLatin1String("V"))
        return false;
    const TMetaRead meta(workQuery3_, n, {"INSERT_HEAD", "INSERT_BODY", "KEY_FIELDS", "REPL", "TRACE_LOG", "MIRROR_KEY_FIELDS"},
                         QStringLiteral("select INSERT_HEAD,INSERT_BODY,KEY_FIELDS,REPL,TRACE_LOG,MIRROR_KEY_FIELDS "
                                        "from METATABLE where TABLE_NAME = %1")
                             .arg(SqlStr(n)));
    const QStringList head = partLines(meta.text("INSERT_HEAD"));
    const QStringList body = partLines(meta.text("INSERT_BODY"));
    const QString mirror = meta.text("MIRROR_KEY_FIELDS").trimmed();
    bool linkToCheck = false;
    // One link whose action is anything but uaAlter is enough to ask for the trigger, a dropped
    // link included, since the checks in the text have to follow the set of links.
    for (int i = 0; i < Table.Links->Count(); ++i)
        linkToCheck = linkToCheck || Table.Links->GetItem(i)->UpgradeAction != uaAlter;
    // Bit 1 of ChangedTriggerParts stands for the insert trigger, 2 for update and 4 for delete.
    // The Rebuild methods set just that bit, which makes this true even when nothing else has
    // changed.
    const bool needed = linkToCheck || !head.isEmpty() || !body.isEmpty() || !mirror.isEmpty() ||
                        (Table.ChangedTriggerParts & 1) || Table.Replication || Table.ReplicationChange != 0 ||
                        Table.CreateAuditAdded || Table.CreateDatabaseIdAdded || Table.ModifyDatabaseIdAdded ||
                        Table.GuidAdded || !Table.NewName.isEmpty() || Table.AuxChanged;
    if (!needed)
        return false;
    TStrings &w = *Table.WorkLines;
    w.Clear();
    // The lines were just cleared, so returning true here asks install to remove the trigger.
    if (Table.AuxFlagAction == faEnable)
        return true;
    QList<TRunLinkRow> linkRowsRead;
    TRunCache *const cache = Access ? Access->RunCache() : nullptr;
    if (cache) {
        linkRowsRead = cache->ChildLinks(Access, n);
    } else {
        openQuery(workQuery_,
                  QStringLiteral("select PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,KIND from TABLELINK where CHILD = %1")
                      .arg(SqlStr(n)));
        linkRowsRead = readLinkRows(workQuery_);
    }
    const QList<LinkRow> links = cache ? linkRows(linkRowsRead) : checkedLinkRows(linkRowsRead);
    const QString nn = SqlName(n);

    // A link allows nulls unless one of its references is a required
    // column: of the description when it declares them all, else as
    // METAFIELD says.
    const auto requiredInDescription = [&](const QString &ref, bool &declared) {
        // Two answers in one search: the return value is whether the column is required, declared
        // is whether the description has it at all. False with declared false means unknown, not
        // optional.
        for (int i = 0; i < Table.Fields->Count(); ++i) {
            const TFieldItem *f = Table.Fields->GetItem(i);
            if (f->FieldName == ref) {
                declared = true;
                return f->Options.Contains(foRequired);
            }
        }
        declared = false;
        return false;
    };

    if (ServerType != kServerSql) {
        w.Add(QStringLiteral("create or replace trigger %1  after INSERT on %2 for each row")
                  .arg(SqlName(QStringLiteral("tI_") + n), nn));
        w.Add(QStringLiteral("declare  numrows integer;"));
        addOracleHead(w, head);
        w.Add(QStringLiteral("begin"));
        addOracleBody(w, body);
        // A row trigger looks at one new row at a time, so for each link the parent rows with its
        // key are counted, and a count of 0 refuses the insert.
        for (const LinkRow &r : links) {
            const QString p = SqlName(r.Parent);
            w.Add(QStringLiteral("select count(*) into numrows from %1").arg(p));
            addPairs(w, int(r.Keys.size()), QStringLiteral("where "), QStringLiteral("  and "),
                     [&](int i) { return QStringLiteral(":new.%1 = %2.%3").arg(SqlName(r.Refs[i]), p, SqlName(r.Keys[i])); },
                     QStringLiteral(";"));
            w.Add(QStringLiteral("if numrows = 0"));
            bool anyRequired = false;
            for (const QString &ref : r.Refs) {
                bool declared = false;
                anyRequired = anyRequired || requiredInDescription(ref, declared);
            }
            // With no required reference the condition becomes "numrows = 0 and :new.A is not null
            // and :new.B is not null", so a row with one empty reference passes without a parent.
            if (!anyRequired)
                for (const QString &ref : r.Refs)
                    w.Add(QStringLiteral("and :new.%1 is not null").arg(SqlName(ref)));
            w.Add(QStringLiteral("then"));
            w.Add(oraRefusal(kOraInsertRefused,
                             QStringLiteral("Cannot INSERT %1 because %2 does not exist.").arg(n, r.Parent)));
            w.Add(QStringLiteral("end if;"));
            w.Add(QString());
        }
        w.Add(QStringLiteral("end;"));
        return true;
    }

    // Whether each link allows nulls in its references: of the description
    // when it declares them all, else as METAFIELD says.
    QString nullable;
    // One character per link, in the order of links: "10" means that the first allows nulls and
    // the second does not. The string also enters the memo's inputs, since this answer is not
    // visible in the link rows.
    nullable.reserve(links.size());
    for (const LinkRow &r : links) {
        bool allowsNulls = true, allDeclared = true;
        for (const QString &ref : r.Refs) {
            bool declared = false;
            // One required column settles the link, and the loop stops. METAFIELD is asked below
            // only when no required column was found and at least one reference is missing from
            // the description.
            if (requiredInDescription(ref, declared)) {
                allowsNulls = false;
                break;
            }
            allDeclared = allDeclared && declared;
        }
        bool noneRequired = true;
        if (allowsNulls && !allDeclared && keptRequired(Access, n, r.Refs, noneRequired)) {
            allowsNulls = noneRequired;
        } else if (allowsNulls && !allDeclared) {
            QStringList quoted;
            for (const QString &ref : r.Refs)
                quoted << SqlStr(ref);
            TLightQuery &q = *ownQuery();
            q.Close();
            q.SetSQL(QStringList{QStringLiteral("select FIELD_NAME from METAFIELD"),
                                 QStringLiteral("where TABLE_NAME = %1").arg(SqlStr(n)),
                                 QStringLiteral("  and FIELD_NAME in (%1)").arg(quoted.join(QStringLiteral(", "))),
                                 QStringLiteral(" and REQUIRED = :REQUIRED")}
                         .join(QStringLiteral("\r\n")));
            q.ParamByName(QStringLiteral("REQUIRED"))->SetAsBoolean(true);
            q.Open();
            // The query looks for required columns among the references, so an empty result means
            // that all of them may be null.
            allowsNulls = q.IsEmpty();
        }
        nullable += allowsNulls ? QLatin1Char('1') : QLatin1Char('0');
    }
    const QString keyFields = meta.text("KEY_FIELDS");
    const bool repl = meta.flag("REPL");
    bool patients = false;
    // Decides whether the REC_VERSION rows also carry PATIENTS_ID. It is asked only for replicated
    // tables, and it is part of the memo's inputs because it changes the text.
    if (repl) {
        openQuery(ownQuery(), QStringLiteral("select FIELD_NAME from METAFIELD where FIELD_NAME = 'PATIENTS_ID' and "
                                            "TABLE_NAME = %1")
                                 .arg(SqlStr(n)));
        patients = !ownQuery()->IsEmpty();
    }
    // Within a run the text made last time of the same rows serves again.
    TTriggerTextMemo *memo = nullptr;
    if (cache && memoServes(cache, n,
                            {'I', n, n, head, body, keyFields, repl, patients, false, linkRowsRead, {},
                             nullable + QLatin1Char('/') + mirror},
                            w, memo, madeText_))
        return true;
    const TMemoOnSuccess keep(memo, w);

    w.Add(QStringLiteral("trigger %1 on %2 for INSERT as").arg(SqlName(QStringLiteral("tI_") + n), nn));
    for (const char *l : {"begin", "declare  @numrows int,", "         @nullcnt int,", "         @validcnt int,",
                          "         @errno   int,", "         @errmsg  varchar(255),", "         @errchild  varchar(255),",
                          "         @errparent  varchar(255)"})
        w.Add(L(l));
    addSqlHead(w, head);
    addGuard(w);
    w.Add(QStringLiteral("select @nullcnt = 0"));
    addUserSection(w, body);

    // Each link is checked by counting the inserted rows that satisfy it and comparing with
    // @numrows. Of three rows, one with a parent, one with a null reference and one with an
    // unknown parent, an optional link counts 2, and 2 != 3 refuses the whole statement. This
    // relies on a row finding at most one parent, as a key gives.
    for (qsizetype l = 0; l < links.size(); ++l) {
        const LinkRow &r = links[l];
        const bool allowsNulls = nullable[l] == QLatin1Char('1');
        const int count = int(r.Keys.size());
        w.Add(QStringLiteral("select @validcnt = count(*) from inserted I"));
        w.Add((allowsNulls ? QStringLiteral("  left join %1 Z with (nolock)") : QStringLiteral("  inner join %1 Z with (nolock)"))
                  .arg(SqlName(r.Parent)));
        addPairs(w, count, QStringLiteral("    on "), QStringLiteral("   and "),
                 [&](int i) { return QStringLiteral("Z.%1 = I.%2").arg(SqlName(r.Keys[i]), SqlName(r.Refs[i])); });
        // The left join keeps rows without a parent, and the condition then admits those whose
        // references are all null or whose parent was found. With two columns and only one of them
        // null neither part holds, so the row is refused.
        if (allowsNulls)
            addPairs(w, count, QStringLiteral("  where ("), QStringLiteral("   and "),
                     [&](int i) { return QStringLiteral("I.%1 is null").arg(SqlName(r.Refs[i])); },
                     QStringLiteral(") or Z.%1 is not null").arg(SqlName(r.Keys.last())));
        w.Add(QStringLiteral("if @validcnt != @numrows"));
        w.Add(QStringLiteral("begin"));
        w.Add(QStringLiteral("  select @errno = %1, @errchild = %2, @errparent = %3")
                  .arg(QString::number(kInsertRefused), SqlStr(n), SqlStr(r.Parent)));
        w.Add(QStringLiteral("  goto error"));
        w.Add(QStringLiteral("end"));
        w.Add(QString());
    }

    if (repl) {
        w.Add(QString());
        const QString keys = keyList(keyFields, n);
        if (patients) {
            w.Add(QStringLiteral("insert REC_VERSION(TABLE_NAME,UNIREC_ID,REC_GUID,VERSION_GUID,ISDELETED,PATIENTS_ID)"));
            w.Add(QStringLiteral("select %1,%2,NEWID(),NEWID(),0,PATIENTS_ID from inserted").arg(SqlStr(n), keys));
        } else {
            w.Add(QStringLiteral("insert REC_VERSION(TABLE_NAME,UNIREC_ID,REC_GUID,VERSION_GUID,ISDELETED)"));
            w.Add(QStringLiteral("select %1,%2,NEWID(),NEWID(),0 from inserted").arg(SqlStr(n), keys));
        }
        w.Add(QString());
    }

    // For the pair "ID=COPY_ID" the trigger sets T.COPY_ID = I.ID in the inserted rows whose
    // COPY_ID is still NULL. With several pairs one empty copy is enough, and then all copies of
    // that row are set.
    if (!mirror.isEmpty()) {
        QStringList sets, isNull;
        QStringList mirrorKeys;
        for (const QString &pair : SplitNameList(mirror, TNameSeparators::Comma, TNameEmpties::Keep)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QString key = eq < 0 ? QString() : pair.left(eq).trimmed();
            const QString copy = eq < 0 ? QString() : pair.mid(eq + 1).trimmed();
            // A pair without "=" or with an empty side raises before any text for the mirror is
            // written, and the exception keeps the unfinished lines out of the memo.
            if (key.isEmpty() || copy.isEmpty())
                RaiseDBKernelError(QStringLiteral("Table %1: the mirror key pair \"%2\" is not key=mirror.").arg(n, pair));
            sets << QStringLiteral("%1 = I.%2").arg(SqlName(copy), SqlName(key));
            isNull << QStringLiteral("T.%1 is NULL").arg(SqlName(copy));
            mirrorKeys << key;
        }
        w.Add(QStringLiteral("update T set ") + sets.join(QStringLiteral(", ")));
        w.Add(QStringLiteral("from inserted I, %1 T").arg(nn));
        addPairs(w, int(mirrorKeys.size()), QStringLiteral("where "), QStringLiteral("  and "), [&](int i) {
            return QStringLiteral("I.%1 = T.%1").arg(SqlName(mirrorKeys[i]));
        });
        const QString cond = isNull.join(QStringLiteral(" or "));
        // The parentheses are needed because "and" binds tighter than "or": without them the
        // second test would stand apart from the key join and reach rows that were not inserted.
        w.Add(QStringLiteral("  and ") + (isNull.size() > 1 ? QLatin1Char('(') + cond + QLatin1Char(')') : cond));
        w.Add(QString());
    }

    addAuditBlock(w, n, keyNames(keyFields, n), false);
    addErrorTail(w, QStringLiteral("@errchild, @errparent"));
    w.Add(QStringLiteral("end"));
    return true;
}

bool TTriggerGenerator::GenerateUpdateTrigger()
{
    madeText_ = nullptr;
    using namespace triggergen_cpp;
    const auto closer = closeAtEnd({&workQuery_, &workQuery2_, &workQuery3_, &ownQuery_});
    const QString n = TriggerTableName();
    const TMetaRead meta(
        workQuery3_, n, {"UPDATE_HEAD", "UPDATE_BODY", "KEY_FIELDS", "REPL", "TRACE_LOG"},
        QStringLiteral("select UPDATE_HEAD,UPDATE_BODY,KEY_FIELDS,REPL,TRACE_LOG from METATABLE where TABLE_NAME = %1")
            .arg(SqlStr(n)));
    const QStringList head = partLines(meta.text("UPDATE_HEAD"));
    const QStringList body = partLines(meta.text("UPDATE_BODY"));
    // Bit 2 of ChangedTriggerParts asks for the update trigger. Links do not count here, as the
    // update text contains no link checks.
    const bool needed = !head.isEmpty() || !body.isEmpty() || (Table.ChangedTriggerParts & 2) || Table.Replication ||
                        Table.ReplicationChange != 0 || Table.TraceLogAction != tlaDefault || Table.ModifyAuditAdded ||
                        Table.ModifyDatabaseIdAdded || Table.GuidAdded || !Table.NewName.isEmpty() || Table.AuxChanged;
    if (!needed)
        return false;
    TStrings &w = *Table.WorkLines;
    w.Clear();
    if (Table.AuxFlagAction == faEnable)
        return true;
    const QString nn = SqlName(n);
    const QString keyFields = meta.text("KEY_FIELDS");
    const bool trace = meta.flag("TRACE_LOG");

    if (ServerType != kServerSql) {
        // True with no lines: there is nothing for the trigger to do, so no statement is made.
        if (head.isEmpty() && body.isEmpty() && !trace)
            return true;
        w.Add(QStringLiteral("create or replace trigger %1 after update on %2 for each row")
                  .arg(SqlName(QStringLiteral("tU_") + n), nn));
        w.AddStrings(head);
        w.Add(QStringLiteral("begin"));
        addOracleBody(w, body);
        // The trace statement ends with ";" like every statement of a
        // PL/SQL block.
        if (trace) {
            w.Add(QStringLiteral("insert into KRN_SYS_TRACE(TABLE_NAME,REC_ID,ACTION)"));
            w.Add(QStringLiteral("select %1, :new.%2, 'U' from DUAL;").arg(SqlStr(n), keyList(keyFields, n)));
            w.Add(QString());
        }
        w.Add(QStringLiteral("end;"));
        return true;
    }

    const bool repl = meta.flag("REPL");
    // Within a run the text made last time of the same rows serves again.
    TTriggerTextMemo *memo = nullptr;
    if (TRunCache *cache = Access ? Access->RunCache() : nullptr)
        if (memoServes(cache, n, {'U', n, n, head, body, keyFields, repl, trace, false, {}, {}, {}}, w, memo,
                       madeText_))
            return true;
    const TMemoOnSuccess keep(memo, w);
    w.Add(QStringLiteral("trigger %1 on %2 for UPDATE as").arg(SqlName(QStringLiteral("tU_") + n), nn));
    for (const char *l : {"begin", "declare  @errno   int,", "         @numrows int,", "         @errmsg  varchar(255)"})
        w.Add(L(l));
    addSqlHead(w, head);
    addGuard(w);
    addUserSection(w, body);
    addAuditBlock(w, n, keyNames(keyFields, n), true);
    if (repl) {
        w.Add(QString());
        // Gives the record's row in REC_VERSION a new version GUID. The record is found by the key
        // in deleted, the values before the update.
        w.Add(QStringLiteral("update REC_VERSION set VERSION_GUID = NEWID()"));
        w.Add(QStringLiteral("from REC_VERSION,deleted"));
        w.Add(QStringLiteral("where REC_VERSION.TABLE_NAME = %1 and  deleted.%2 = REC_VERSION.UNIREC_ID")
                  .arg(SqlStr(n), keyList(keyFields, n)));
        w.Add(QString());
    }
    if (trace) {
        // One trace row per updated row, taken from its old image. The session's user comes in as
        // the last column, after the comma that ends the line before.
        w.Add(QStringLiteral("insert into KRN_SYS_TRACE(TABLE_NAME, REC_ID, ACTION, %1, EXTERNAL_USER_ID)").arg(kGuid));
        w.Add(QStringLiteral("select %1, %2, 'U', %3,").arg(SqlStr(n), keyList(keyFields, n), kGuid));
        w.Add(kSessionUser);
        w.Add(QStringLiteral("from deleted"));
        w.Add(QString());
    }
    // The update trigger declares neither @errchild nor @errparent, so only @errmsg can be named
    // as the argument.
    addErrorTail(w, QStringLiteral("@errmsg"));
    w.Add(QStringLiteral("end"));
    return true;
}

bool TTriggerGenerator::GenerateDeleteTrigger(const QString &table, const QString &name)
{
    // The metadata and links are read for table, while name goes into the generated text; the
    // callers here pass the same name for both. That name may be a master of the described table,
    // whose delete trigger depends on the links of its children.
    madeText_ = nullptr;
    using namespace triggergen_cpp;
    const auto closer = closeAtEnd({&workQuery_, &workQuery2_, &workQuery3_, &ownQuery_});
    const TMetaRead meta(workQuery3_, table, {"DELETE_HEAD", "DELETE_BODY", "KEY_FIELDS", "REPL", "TRACE_LOG", "IS_AUX"},
                         QStringLiteral("select DELETE_HEAD,DELETE_BODY,KEY_FIELDS,REPL,TRACE_LOG, IS_AUX from METATABLE "
                                        "where TABLE_NAME = %1")
                             .arg(SqlStr(table)));
    const QStringList head = partLines(meta.text("DELETE_HEAD"));
    const QStringList body = partLines(meta.text("DELETE_BODY"));
    // Judged mostly by the described table and not by the one the trigger is for: a description
    // with any link lets the triggers of its masters be made again. Bit 4 of ChangedTriggerParts
    // forces it.
    const bool needed = Table.UpgradeAction == uaCreate || !Table.NewName.isEmpty() || Table.Links->Count() > 0 ||
                        !head.isEmpty() || !body.isEmpty() || (Table.ChangedTriggerParts & 4) || Table.Replication ||
                        Table.ReplicationChange != 0 || Table.TraceLogAction != tlaDefault || Table.GuidAdded ||
                        Table.AuxChanged;
    if (!needed)
        return false;
    const bool sql = ServerType == kServerSql;

    bool integerKey = false;
    if (!keptIntegerKey(Access, name, integerKey)) {
        openQuery(ownQuery(), {QStringLiteral("select 1 where exists"), QStringLiteral("("), QStringLiteral("  select * from METATABLE T, METAFIELD F"),
                              QStringLiteral("  where T.TABLE_NAME = ") + SqlStr(name), QStringLiteral("    and F.TABLE_NAME = T.TABLE_NAME"),
                              QStringLiteral("    and F.FIELD_NAME = T.KEY_FIELDS"), QStringLiteral("    and F.DATATYPE in (1,2)"), QStringLiteral(")")});
        integerKey = !ownQuery()->IsEmpty();
    }

    // The join texts, made once: the table goes in as the parameter.
    static const QString childrenOfMaster = QStringLiteral("select L.PARENT, L.CHILD, L.KEY_FIELDS, L.REF_FIELDS, L.DEL_ACT\r\n"
                                                           "from TABLELINK L, METATABLE T\r\n"
                                                           "where L.PARENT = :LINK_TABLE and L.DEL_ACT <> ''\r\n"
                                                           "  and L.CHILD = T.TABLE_NAME\r\n"
                                                           "  and IsNull(T.IS_AUX, 'F') = 'F'");
    // The order matters to the trigger text: the "R" checks come before the "C" statements, so a
    // refusal is found before any cascade has started to delete. A child marked as auxiliary is
    // left out, and a NULL mark counts as not auxiliary.
    static const QString childrenOfMasterOrdered =
        childrenOfMaster +
        QStringLiteral("\r\norder by case L.DEL_ACT when 'R' then 1 when 'X' then 1 when 'C' then 2 else 3 end");
    // Here the table is the child: with action "X" its rows may not be deleted while the master
    // row exists, so the masters are needed for the check.
    static const QString noDeleteMasters = QStringLiteral("select L.PARENT, L.CHILD, L.KEY_FIELDS, L.REF_FIELDS, L.DEL_ACT\r\n"
                                                          "from TABLELINK L, METATABLE T\r\n"
                                                          "where L.CHILD = :LINK_TABLE and L.DEL_ACT = 'X'\r\n"
                                                          "  and L.PARENT = T.TABLE_NAME\r\n"
                                                          "  and IsNull(T.IS_AUX, 'F') = 'F'");
    const TJoinedLinks childJoin = joinedLinkRows(workQuery_, table, TRunCache::TLinkEnd::Parent,
                                                  sql ? childrenOfMasterOrdered : childrenOfMaster);
    const TJoinedLinks noDeleteJoin = noDeleteLinksKeptEmpty(workQuery2_->Access(), table)
                                          ? TJoinedLinks()
                                          : joinedLinkRows(workQuery2_, table, TRunCache::TLinkEnd::Child, noDeleteMasters);
    const QList<TRunLinkRow> &childRows = childJoin.Read;
    const QList<TRunLinkRow> &noDeleteRows = noDeleteJoin.Read;

    TStrings &w = *Table.WorkLines;
    w.Clear();
    // An auxiliary table gets no delete trigger; the empty lines let SQL Server drop one that is
    // there.
    if (meta.flag("IS_AUX"))
        return true;
    // An integer key alone is reason enough for a trigger, because such tables record their
    // deleted rows in KRN_SYS_DELETE_TRACE on SQL Server.
    if (!integerKey && childRows.isEmpty() && noDeleteRows.isEmpty() && head.isEmpty() && body.isEmpty() &&
        !Table.Replication && Table.TraceLogAction == tlaDefault)
        return true;

    const QString keyFields = meta.text("KEY_FIELDS");
    const bool repl = meta.flag("REPL");
    const bool trace = meta.flag("TRACE_LOG");
    // Within a run the text made last time for the same rows serves again.
    TTriggerTextMemo *memo = nullptr;
    if (TRunCache *cache = Access ? Access->RunCache() : nullptr) {
        const TTriggerTextInputs in{sql ? 'D' : 'd', table, name, head, body, keyFields, repl, trace, integerKey,
                                    childRows, noDeleteRows, {}};
        if (memoServes(cache, table, in, w, memo, madeText_))
            return true;
    }
    const TMemoOnSuccess keep(memo, w);
    // The rows are split only now, after the memo had no text for them.
    const QList<LinkRow> children = childJoin.rows();
    const QList<LinkRow> noDelete = noDeleteJoin.rows();
    const QString nn = SqlName(name);
    // For the references A and B of the table C this gives "set C.A = NULL,C.B = NULL".
    const auto setNull = [&](const LinkRow &r) {
        QStringList sets;
        for (const QString &ref : r.Refs)
            sets << QStringLiteral("%1.%2 = NULL").arg(SqlName(r.Child), SqlName(ref));
        return QStringLiteral("set ") + sets.join(QLatin1Char(','));
    };

    if (!sql) {
        w.Add(QStringLiteral("create or replace trigger %1 after delete on %2 for each row")
                  .arg(SqlName(QStringLiteral("tD_") + name), nn));
        w.Add(QStringLiteral("declare numrows INTEGER;"));
        addOracleHead(w, head);
        w.Add(QStringLiteral("begin"));
        // The refusals for existing masters stand before the user body, in both dialects, so user
        // code does not run for a delete that is turned down by them.
        for (const LinkRow &r : noDelete) {
            w.Add(QStringLiteral("select count(*) into numrows from %1").arg(SqlName(r.Parent)));
            addPairs(w, int(r.Keys.size()), QStringLiteral("where "), QStringLiteral(" and "),
                     [&](int i) { return QStringLiteral(":old.%1 = %2").arg(SqlName(r.Refs[i]), SqlName(r.Keys[i])); },
                     QStringLiteral(";"));
            w.Add(QStringLiteral("if (numrows > 0) then"));
            w.Add(oraRefusal(kOraDeleteRefused, QStringLiteral("Cannot DELETE %1 because %2 exists.").arg(r.Child, r.Parent)));
            w.Add(QStringLiteral("end if;"));
        }
        addOracleBody(w, body);
        // "C" deletes the child rows, "R" refuses while there are any, "N" and "X" empty their
        // references. Another action writes only the blank line.
        for (const LinkRow &r : children) {
            const QString c = SqlName(r.Child);
            const auto pair = [&](int i) {
                return QStringLiteral(":old.%1 = %2.%3").arg(SqlName(r.Keys[i]), c, SqlName(r.Refs[i]));
            };
            const int count = int(r.Keys.size());
            if (r.Action == QLatin1String("C")) {
                w.Add(QStringLiteral("delete from %1").arg(c));
                addPairs(w, count, QStringLiteral("where "), QStringLiteral("  and "), pair, QStringLiteral(";"));
            } else if (r.Action == QLatin1String("R")) {
                w.Add(QStringLiteral("select count(*) into numrows from %1").arg(c));
                addPairs(w, count, QStringLiteral("where "), QStringLiteral("and "), pair, QStringLiteral(";"));
                w.Add(QStringLiteral("if (numrows > 0) then"));
                w.Add(oraRefusal(kOraDeleteRefused,
                                 QStringLiteral("Cannot DELETE %1 because %2 exists.").arg(r.Parent, r.Child)));
                w.Add(QStringLiteral("end if;"));
            } else if (r.Action == QLatin1String("N") || r.Action == QLatin1String("X")) {
                w.Add(QStringLiteral("update %1").arg(c));
                w.Add(setNull(r));
                addPairs(w, count, QStringLiteral("where "), QStringLiteral("  and "), pair, QStringLiteral(";"));
            }
            w.Add(QString());
        }
        if (trace) {
            w.Add(QStringLiteral("insert into KRN_SYS_TRACE(TABLE_NAME,REC_ID,ACTION)"));
            w.Add(QStringLiteral("select %1, :old.%2, 'D' from DUAL;").arg(SqlStr(name), keyList(keyFields, name)));
            w.Add(QString());
        }
        w.Add(QStringLiteral("end;"));
        return true;
    }

    w.Add(QStringLiteral("trigger %1 on %2 for DELETE as").arg(SqlName(QStringLiteral("tD_") + name), nn));
    for (const char *l : {"begin", "declare  @errno   int,", "         @numrows int,", "         @errmsg  varchar(255),",
                          "         @errchild  varchar(255),", "         @errparent  varchar(255)"})
        w.Add(L(l));
    addSqlHead(w, head);
    addGuard(w);
    for (const LinkRow &r : noDelete) {
        w.Add(QStringLiteral("if exists("));
        w.Add(QStringLiteral("  select 1 from deleted D"));
        w.Add(QStringLiteral("    inner join ") + SqlName(r.Parent) + QStringLiteral(" Z with (nolock)"));
        addPairs(w, int(r.Keys.size()), QStringLiteral("      on "), QStringLiteral("     and "),
                 [&](int i) { return QStringLiteral("Z.%1 = D.%2").arg(SqlName(r.Keys[i]), SqlName(r.Refs[i])); },
                 QStringLiteral(")"));
        // Master and child are passed in exchanged places. The error tail prints @errparent first,
        // so the message names the table being deleted first and the table that blocks it second,
        // just as for the "R" links below.
        addRefusal(w, kDeleteRefused, r.Parent, r.Child);
        w.Add(QString());
    }
    addUserSection(w, body);
    for (const LinkRow &r : children) {
        const QString c = SqlName(r.Child);
        const int count = int(r.Keys.size());
        const auto pair = [&](int i) {
            return QStringLiteral("deleted.%1 = %2.%3").arg(SqlName(r.Keys[i]), c, SqlName(r.Refs[i]));
        };
        // The child rows are found by joining with deleted, so one statement handles all deleted
        // masters at once. Deleting them fires the child's own delete trigger, which carries the
        // cascade further down.
        if (r.Action == QLatin1String("C")) {
            w.Add(QStringLiteral("delete %1").arg(c));
            w.Add(QStringLiteral("from deleted, %1").arg(c));
            addPairs(w, count, QStringLiteral("where "), QStringLiteral("  and "), pair);
        } else if (r.Action == QLatin1String("R")) {
            w.Add(QStringLiteral("if exists("));
            w.Add(QStringLiteral("  select 1 from deleted D"));
            w.Add(QStringLiteral("    inner join %1 Z with (nolock)").arg(c));
            addPairs(w, count, QStringLiteral("      on "), QStringLiteral("     and "),
                     [&](int i) { return QStringLiteral("Z.%1 = D.%2").arg(SqlName(r.Refs[i]), SqlName(r.Keys[i])); },
                     QStringLiteral(")"));
            addRefusal(w, kDeleteRefused, r.Child, r.Parent);
        } else if (r.Action == QLatin1String("N") || r.Action == QLatin1String("X")) {
            w.Add(QStringLiteral("update %1").arg(c));
            w.Add(setNull(r));
            w.Add(QStringLiteral("from deleted, %1").arg(c));
            addPairs(w, count, QStringLiteral("where "), QStringLiteral("  and "), pair);
            for (const QString &ref : r.Refs)
                w.Add(QStringLiteral("  and %1.%2 is not null ").arg(c, SqlName(ref)));
        }
        w.Add(QString());
    }
    // Recorded for an integer key whatever TRACE_LOG says; the trace further down is separate. The
    // variable is declared in the middle of the text, which Transact-SQL allows, and must not be
    // declared by a user part as well.
    if (integerKey) {
        w.Add(QStringLiteral("Declare @EXTERNAL_USER_ID int"));
        w.Add(QStringLiteral("select @EXTERNAL_USER_ID = USER_ID From KRN_SYS_SESSIONS with (nolock)"));
        w.Add(QStringLiteral("where SESSION_ID = @@SPID"));
        w.Add(QStringLiteral("insert KRN_SYS_DELETE_TRACE(TABLE_NAME, REC_ID, %1, EXTERNAL_USER_ID, %2)")
                  .arg(kGuid, QStringLiteral("KRN_CREATE_DATABASE_ID")));
        w.Add(QStringLiteral("select %1, %2, %3, @EXTERNAL_USER_ID, %4")
                  .arg(SqlStr(name), keyList(keyFields, name), kGuid, QStringLiteral("KRN_CREATE_DATABASE_ID")));
        w.Add(QStringLiteral("from deleted"));
        w.Add(QString());
    }
    if (repl) {
        // The version row is not removed but marked with ISDELETED = 1 and given a new version
        // GUID, so the deletion itself stays on record.
        w.Add(QStringLiteral("update REC_VERSION set VERSION_GUID = NEWID(),ISDELETED = 1"));
        w.Add(QStringLiteral("from REC_VERSION,deleted"));
        w.Add(QStringLiteral("where REC_VERSION.TABLE_NAME = %1 and  deleted.%2 = REC_VERSION.UNIREC_ID")
                  .arg(SqlStr(name), keyList(keyFields, name)));
        w.Add(QString());
    }
    if (trace) {
        w.Add(QStringLiteral("insert into KRN_SYS_TRACE(TABLE_NAME,REC_ID,ACTION, %1, EXTERNAL_USER_ID)").arg(kGuid));
        w.Add(QStringLiteral("select %1, %2, 'D', %3, ").arg(SqlStr(name), keyList(keyFields, name), kGuid));
        w.Add(kSessionUser);
        w.Add(QStringLiteral("from deleted"));
        w.Add(QString());
    }
    addErrorTail(w, QStringLiteral("@errparent, @errchild"));
    w.Add(QStringLiteral("end"));
    return true;
}

void TTriggerGenerator::install(const QString &trigger)
{
    // The existence is determined first, as it decides between create and alter and picks the kept
    // statement: Sent[1] for alter, Sent[0] for create. Without a memo nullptr is passed and the
    // statement is built from WorkLines.
    const bool exists = triggergen_cpp::triggerExists(Table, trigger, ServerType);
    triggergen_cpp::installTrigger(statementQuery(), trigger, ServerType, exists, *Table.WorkLines,
                                   madeText_ ? &madeText_->Sent[exists ? 1 : 0] : nullptr);
}

void TTriggerGenerator::BuildInsertTrigger()
{
    if (GenerateInsertTrigger())
        install(QStringLiteral("tI_") + TriggerTableName());
}

void TTriggerGenerator::BuildUpdateTrigger()
{
    if (GenerateUpdateTrigger())
        install(QStringLiteral("tU_") + TriggerTableName());
}

void TTriggerGenerator::BuildDeleteTrigger(const QString &table, const QString &name)
{
    if (GenerateDeleteTrigger(table, name))
        install(QStringLiteral("tD_") + table);
}

void TTriggerGenerator::RebuildDeleteTriggers()
{
    const QString n = TriggerTableName();
    // A change of the auxiliary mark changes which children the masters' joins return, so besides
    // its own trigger those of all masters are made again.
    if (Table.AuxChanged) {
        BuildDeleteTrigger(n, n);
        QStringList masters;
        TLightQuery *q = ownQuery();
        triggergen_cpp::openQuery(
            q, QStringLiteral("select PARENT from TABLELINK where CHILD = %1and DEL_ACT <> ''").arg(SqlStr(n)));
        // The names are collected before the first build, because each build uses and closes
        // ownQuery_, on which this result is open.
        for (q->First(); !q->Eof(); q->Next())
            masters << q->FieldByName(QStringLiteral("PARENT"))->AsString().trimmed();
        q->Close();
        for (const QString &m : masters)
            BuildDeleteTrigger(m, m);
        // The masters of dropped links come from the description, since they have to lose their
        // statements for this table too.
        for (int i = 0; i < Table.Links->Count(); ++i) {
            const TLinkItem *l = Table.Links->GetItem(i);
            if (l->UpgradeAction == uaDrop)
                BuildDeleteTrigger(l->MasterTable, l->MasterTable);
        }
        return;
    }
    QStringList masters;
    for (int i = 0; i < Table.Links->Count(); ++i) {
        QString master = Table.Links->GetItem(i)->MasterTable;
        // A link to the table itself still carries the old name during a rename: ORDERS, renamed
        // to ORDERS2, becomes the master ORDERS2, the name its metadata is read by.
        if (master.toUpper() == Table.GetTableName() && !Table.NewName.isEmpty())
            master = Table.NewName;
        masters << master;
    }
    // A table named again further on (two links to one master, a link to
    // the table itself) is built there only: the same trigger comes out, and
    // the last one built still leaves its text in WorkLines.
    const auto namedLater = [&](const QString &name, qsizetype after) {
        for (qsizetype j = after + 1; j < masters.size(); ++j)
            if (masters[j].compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Starting at -1 searches the whole list. For the table N with the masters A, N and A, the
    // build of N here and that of the first A are skipped, and the order is N, then A.
    if (!namedLater(n, -1))
        BuildDeleteTrigger(n, n);
    for (qsizetype i = 0; i < masters.size(); ++i)
        if (!namedLater(masters[i], i))
            BuildDeleteTrigger(masters[i], masters[i]);
}

namespace triggergen_cpp {

void rebuildWith(TTableStruct &table, int part, const std::function<void()> &build)
{
    // The bits are replaced, not added to, so the build sees only the part asked for. The former
    // value comes back even when the build raises, so a forced rebuild leaves no trace in the
    // description.
    const int saved = table.ChangedTriggerParts;
    const auto restore = OnScopeExit([&] { table.ChangedTriggerParts = saved; });
    table.ChangedTriggerParts = part;
    build();
}

} // namespace triggergen_cpp

void TTriggerGenerator::RebuildInsertTrigger()
{
    triggergen_cpp::rebuildWith(Table, 1, [this] { BuildInsertTrigger(); });
}

void TTriggerGenerator::RebuildUpdateTrigger()
{
    triggergen_cpp::rebuildWith(Table, 2, [this] { BuildUpdateTrigger(); });
}

void TTriggerGenerator::RebuildDeleteTrigger()
{
    triggergen_cpp::rebuildWith(Table, 4, [this] { BuildDeleteTrigger(Table.GetTableName(), Table.GetTableName()); });
}

void TTriggerGenerator::DropTableTriggers()
{
    using namespace triggergen_cpp;
    for (const char *prefix : {"tD_", "tI_", "tU_"}) {
        const QString trigger = L(prefix) + Table.GetTableName();
        if (ServerType == kServerSql) {
            // The drop text tests for the trigger on the server, so no question is needed first.
            // Oracle has no such form here, so its triggers are looked up in USER_TRIGGERS, and a
            // drop is sent only for one that exists.
            execPlain(statementQuery(), dropText(trigger));
            continue;
        }
        openQuery(workQuery_,
                  QStringLiteral("select TRIGGER_NAME from USER_TRIGGERS where TRIGGER_NAME = UPPER(%1)").arg(SqlStr(trigger)));
        const bool exists = !workQuery_->IsEmpty();
        // The answer was taken into exists, so the result is closed before the drop statement goes
        // out.
        workQuery_->Close();
        if (exists)
            execPlain(statementQuery(), QStringLiteral("drop trigger %1").arg(SqlName(trigger)));
    }
}

// ------------------------------------------------------------ SIGEMS block

void AddSigemsTriggerBlock(TStrings &lines, const QString &source, const QString &extCodeField,
                           const QString &tableName, QChar recordType, QChar actionType)
{
    // Appends to lines a block that writes one SIGEMS_EVENTS row for each row of source. The id
    // column is derived from the table name, so PATIENTS reads PATIENTS_ID. Transact-SQL variables
    // live for the whole trigger, so the block can stand in a trigger only once.
    lines.Add(QStringLiteral(" "));
    lines.Add(QStringLiteral("/* BEGIN TRACING FOR SIGEMS */"));
    // The setting is tested each time the trigger runs, not when its text is made, so the tracing
    // can be switched without building triggers again.
    lines.Add(QStringLiteral("if Exists(select PRM_VALUE from fm_params where PRM_NAME = 'SIGEMS_CHECK_PAT' and PRM_VALUE = '1')"));
    lines.Add(QStringLiteral("begin"));
    lines.Add(QStringLiteral("    DECLARE @SIGEMS_EVENTS_ID int"));
    lines.Add(QStringLiteral("    DECLARE @SIGEMS_REC_ID int"));
    lines.Add(QStringLiteral("    DECLARE @SIGEMS_EXT_CODE varchar(64)"));
    // A cursor is used because up_get_id is a procedure that is executed once per row for its id,
    // which a single insert over the whole set could not do.
    lines.Add(QStringLiteral("    DECLARE SIGEMS CURSOR FOR "));
    lines.Add(QStringLiteral("      SELECT %1, %2 from %3")
                  .arg(SqlName(tableName + QStringLiteral("_ID")), SqlName(extCodeField), SqlName(source)));
    lines.Add(QStringLiteral("    OPEN SIGEMS "));
    lines.Add(QStringLiteral("    FETCH NEXT FROM SIGEMS INTO @SIGEMS_REC_ID, @SIGEMS_EXT_CODE  "));
    lines.Add(QStringLiteral("    WHILE @@FETCH_STATUS = 0 "));
    lines.Add(QStringLiteral("    BEGIN "));
    lines.Add(QStringLiteral("      exec up_get_id 'SIGEMS_EVENTS', 1, @SIGEMS_EVENTS_ID output"));
    lines.Add(QStringLiteral("      insert into SIGEMS_EVENTS (SIGEMS_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, EXT_CODE, CREATION_DATE) "));
    lines.Add(QStringLiteral("      values (@SIGEMS_EVENTS_ID, @SIGEMS_REC_ID, %1, %2, @SIGEMS_EXT_CODE, GetDate())")
                  .arg(SqlStr(QString(recordType)), SqlStr(QString(actionType))));
    // This second fetch moves the loop on and sets @@FETCH_STATUS for the next test; without it
    // the loop would not end.
    lines.Add(QStringLiteral("      FETCH NEXT FROM SIGEMS INTO @SIGEMS_REC_ID, @SIGEMS_EXT_CODE  "));
    lines.Add(QStringLiteral("    END "));
    // Close and deallocate free the cursor's name, so that a later run in the same session can
    // declare it again.
    lines.Add(QStringLiteral("    CLOSE SIGEMS "));
    lines.Add(QStringLiteral("    DEALLOCATE SIGEMS "));
    lines.Add(QStringLiteral("end"));
    lines.Add(QStringLiteral("/* END TRACING FOR SIGEMS */"));
    lines.Add(QStringLiteral(" "));
}
