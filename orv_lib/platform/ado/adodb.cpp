/*
 * Runs SQL batches through a driver and presents their outcome as row counts, output values and
 * data sets. A statement turns named markers into question marks, keeps one parameter per name and
 * binds one value per marker. The connection opens on demand, executes the batch and keeps its
 * messages. A data set then picks a result with rows, builds fields for its columns and takes the
 * rows from a store filled during execution or from the result itself. The batch stays in last_
 * while the set is open, so NextRecordset can move on without executing again.
 */
#include "orv_lib/platform/ado/adodb.h"
#include "orv_lib/platform/ado/dbvalue.h"

#include "orv_lib/platform/data/rowfeed.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace adodb_cpp {

// Letters and digits of any script count, so a marker name need not be ASCII; rebuild has a
// separate way for such names.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// A parameter name case folded (an ASCII one without Unicode tables).
QString foldedName(const QString &name)
{
    QString out;
    return AsciiCased(name, false, out) ? out : name.toCaseFolded();
}

// A name of plain ASCII, hashed and compared ignoring letter case without
// a folded copy: for such names the same relation as equal folded names.
struct AsciiName {
    // Only a view: the string behind it has to outlive the key and any hash that holds it.
    QStringView name;
};

inline char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

bool operator==(const AsciiName &a, const AsciiName &b)
{
    if (a.name.size() != b.name.size())
        return false;
    for (qsizetype i = 0; i < a.name.size(); ++i)
        if (asciiLower(a.name[i].unicode()) != asciiLower(b.name[i].unicode()))
            return false;
    return true;
}

// Folds letter case exactly as operator== does, so names equal there also hash equal, which QHash
// and QSet depend on.
size_t qHash(const AsciiName &k, size_t seed = 0)
{
    size_t h = seed ^ size_t(k.name.size());
    for (QChar c : k.name)
        h = (h ^ asciiLower(c.unicode())) * 0x100000001b3ull;
    return h;
}

bool isAscii(QStringView s)
{
    return QtPrivate::isAscii(s);
}

// Rows affected by a batch: the sum of its counts, -1 when none came.
qint64 sumOfCounts(const TDbBatchResult &result, int from = 0, int to = -1)
{
    // Stays -1 until a first count comes, which keeps "no count" apart from "0 rows". Counts of 3
    // and 2 take it from -1 to 3 to 5.
    qint64 sum = -1;
    // A negative end means the whole batch; OpenCursor relies on this when it found no result with
    // rows and passes -1.
    const int end = to < 0 ? int(result.results.size()) : to;
    for (int i = from; i < end; ++i) {
        const TDbResult &r = result.results[i];
        if (!r.hasRows && r.rowsAffected >= 0)
            sum = (sum < 0 ? 0 : sum) + r.rowsAffected;
    }
    return sum;
}

// Tests only that a connection is assigned; a closed one passes, since ExecuteBatch opens it.
TADOConnection *checkedConnection(TADOConnection *c, const TComponent *who)
{
    if (!c)
        throw EADOError(QStringLiteral("%1: Missing Connection or ConnectionString").arg(who->Name()));
    return c;
}

} // namespace adodb_cpp

// ------------------------------------------------------------- connection

TADOConnection::TADOConnection(QObject *owner) : TComponent(owner) {}

TADOConnection::~TADOConnection()
{
    // Unbound (and closed) while the list still exists.
    const QList<TCustomADODataSet *> bound = dataSets_;
    // Loops over the copy, because SetConnection(nullptr) removes the data set from dataSets_
    // during the loop.
    for (TCustomADODataSet *d : bound)
        d->SetConnection(nullptr);
    // Dropped directly rather than through Close, so AfterDisconnect is not called for a
    // connection being destroyed.
    driver_.reset();
}

QList<TCustomADODataSet *> TADOConnection::DataSets() const { return dataSets_; }

void TADOConnection::checkClosed() const
{
    if (driver_)
        throw EADOError(QStringLiteral("Operation is not allowed when the connection is open"));
}

void TADOConnection::SetConnectionString(const QString &value)
{
    // Setting the same string again is accepted even while open; only a change needs a closed
    // connection.
    if (value == connectionString_)
        return;
    checkClosed();
    connectionString_ = value;
}

void TADOConnection::SetConnectionTimeout(int seconds)
{
    // Unlike the connection string, an unchanged value is refused too while the connection is
    // open.
    checkClosed();
    connectionTimeout_ = seconds;
}

void TADOConnection::Open()
{
    if (driver_)
        return;
    TDbConnectSettings settings =
        TDbConnectSettings::FromConnectionString(connectionString_, connectionTimeout_, commandTimeout_);
    settings.sessionBatch = sessionBatch_;
    const TDbDriverFactory factory = FindDbDriver(settings.provider);
    errors_.clear();
    std::unique_ptr<IDbConnection> connection = factory(settings);
    if (!connection)
        throw EOleException(QStringLiteral("Cannot connect to server \"%1\".").arg(settings.server));
    errors_ = connection->ConnectMessages();
    // Set only once the connection stands, so a failed attempt leaves this object closed and Open
    // can be called again. AfterConnect comes later and finds it open.
    driver_ = std::move(connection);
    if (AfterConnect)
        AfterConnect(this);
}

void TADOConnection::Close()
{
    if (!driver_)
        return;
    // Only the driver goes: the data sets in dataSets_ are neither closed nor unbound here.
    driver_.reset();
    if (AfterDisconnect)
        AfterDisconnect(this);
}

void TADOConnection::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

QString TADOConnection::DriverName() const { return driver_ ? driver_->DriverName() : QString(); }

int TADOConnection::BeginTrans()
{
    if (!driver_)
        Open();
    driver_->BeginTransaction();
    // A constant, not a count of nested transactions.
    return 1;
}

void TADOConnection::CommitTrans()
{
    // A closed connection is refused instead of opened, since a new session would have no
    // transaction to commit. RollbackTrans keeps the same rule.
    if (!driver_)
        throw EADOError(QStringLiteral("The connection is closed"));
    driver_->Commit();
}

void TADOConnection::RollbackTrans()
{
    if (!driver_)
        throw EADOError(QStringLiteral("The connection is closed"));
    driver_->Rollback();
}

bool TADOConnection::InTransaction() const { return driver_ && driver_->InTransaction(); }

qint64 TADOConnection::Execute(const QString &commandText)
{
    // The parameter list is empty and the text is not parsed for markers, so colons in it reach
    // the driver as written.
    return adodb_cpp::sumOfCounts(ExecuteBatch(TDbBatch{commandText, {}, false}));
}

TDbBatchResult TADOConnection::ExecuteBatch(const TDbBatch &batch, int commandTimeout)
{
    if (!driver_)
        Open();
    // A negative timeout takes the connection's own; 0 is passed on as it is.
    driver_->SetCommandTimeout(commandTimeout < 0 ? commandTimeout_ : commandTimeout);
    errors_.clear();
    TDbBatchResult result = driver_->Execute(batch);
    // Kept before RaiseDbErrors sees the messages, so they can still be read here if it throws.
    errors_ = result.messages;
    RaiseDbErrors(result.messages);
    return result;
}

// ------------------------------------------------------------- parameters

TParameter *TParameters::FindParam(const QString &name)
{
    // The first match wins: of two names that differ only in letter case, the later one is not
    // found by name.
    for (auto &p : items_)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParameter *TParameters::FindParam(const QString &name) const
{
    // The cast only shares the search loop; nothing is modified, and the result is const again.
    return const_cast<TParameters *>(this)->FindParam(name);
}

TParameter &TParameters::ParamByName(const QString &name)
{
    if (TParameter *p = FindParam(name))
        return *p;
    throw EADOError(QStringLiteral("Parameter %1 not found").arg(name));
}

TParameter &TParameters::AddParameter(const QString &name, TDbType type, const QVariant &value)
{
    TParameter p;
    p.Name = name;
    p.DataType = type;
    p.Value = value;
    // Names are not checked for duplicates. The reference returned points into items_, so it is to
    // be used before another parameter is added, as a growing list may move its elements.
    items_.append(p);
    return items_.last();
}

// Replaces each named marker by a question mark and lists the names in order of appearance,
// repeats included: "a = :x or b = :y or c = :x" becomes "a = ? or b = ? or c = ?" with x, y, x.
// Quoted literals, bracketed names and comments pass through unchanged, so a colon inside them
// makes no marker.
QString TParameters::ParseSQL(const QString &sql, QStringList &markerNames)
{
    markerNames.clear();
    // Only a colon makes a marker: a text without one goes as it is.
    if (!sql.isEmpty() && !sql.contains(QLatin1Char(':')))
        return sql;
    const QChar *s = sql.constData();
    const qsizetype n = sql.size();
    // The text is copied in runs between the markers: sql[copied, i) is
    // the part read and not copied yet.
    QString out;
    qsizetype copied = 0;
    // Appends the untouched run before the marker and then the one character. Moving copied past
    // the marker keeps the marker's text out of the next run, so calls have to come in ascending
    // order.
    const auto replace = [&](qsizetype from, qsizetype to, QChar with) {
        // Each replacement is shorter than what it replaces, so n characters are room enough for
        // the whole result.
        if (out.isNull())
            out.reserve(n);
        out.append(s + copied, from - copied);
        out.append(with);
        copied = to;
    };
    qsizetype i = 0;
    const QStringView v(sql);
    const auto skipUntil = [&](QChar close) {
        // Passes over a quoted part (the opening character passed already);
        // a doubled closing character stays inside.
        while (i < n) {
            const qsizetype at = v.indexOf(close, i);
            if (at < 0) {
                // A part that is not closed runs to the end of the text.
                i = n;
                return;
            }
            i = at + 1;
            // In 'it''s :x' the quote after "it" is followed by another, so both are passed and
            // the search goes on to the last quote; :x stays part of the literal. The same holds
            // for ]] inside brackets.
            if (i < n && s[i] == close) {
                ++i;
                continue;
            }
            return;
        }
    };
    // The characters that matter are found by the string search: the next
    // of each kind at or after i (n: none) is searched again once passed.
    static constexpr char16_t kinds[] = {u':', u'\'', u'"', u'[', u'-', u'/'};
    constexpr int kKinds = int(std::size(kinds));
    // -1 lies before any position, so each kind is searched at its first use. A position still at
    // or after i stays valid when i jumps ahead, which spares searching the same stretch again.
    qsizetype nextAt[kKinds] = {-1, -1, -1, -1, -1, -1};
    while (i < n) {
        // Past the last colon the rest goes as it is (no marker can start
        // there, and literals and comments only hide colons).
        if (nextAt[0] < i) {
            nextAt[0] = v.indexOf(QChar(kinds[0]), i);
            if (nextAt[0] < 0)
                nextAt[0] = n;
        }
        if (nextAt[0] >= n)
            break;
        qsizetype first = n;
        for (int k = 0; k < kKinds; ++k) {
            if (nextAt[k] < i) {
                nextAt[k] = v.indexOf(QChar(kinds[k]), i);
                if (nextAt[k] < 0)
                    nextAt[k] = n;
            }
            first = std::min(first, nextAt[k]);
        }
        i = first;
        if (i >= n)
            break;
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            skipUntil(c);
        } else if (c == QLatin1Char('[')) {
            ++i;
            skipUntil(QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            const qsizetype end = v.indexOf(u'\n', i);
            // Stops on the line break itself, which is none of the kinds and is jumped over in the
            // next round.
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':')) {
            // A doubled colon stands for one literal colon: a::b is sent as a:b and gives no
            // marker.
            if (i + 1 < n && s[i + 1] == QLatin1Char(':')) {
                replace(i, i + 2, c);
                i += 2;
            } else if (i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                // A quoted name may hold characters that isNameChar refuses: :"a b" gives the name
                // a b without its quotes.
                const qsizetype end = sql.indexOf(QLatin1Char('"'), i + 2);
                if (end < 0) {
                    // With no closing quote the colon is plain text; the quote is met next and,
                    // being unclosed, passes over the rest.
                    ++i;
                    continue;
                }
                markerNames << sql.mid(i + 2, end - i - 2);
                replace(i, end + 1, QLatin1Char('?'));
                i = end + 1;
            } else if (i + 1 < n && adodb_cpp::isNameChar(s[i + 1])) {
                // Digits may start a name as well, so 12:30 outside quotes gives a marker named
                // 30.
                qsizetype j = i + 1;
                while (j < n && adodb_cpp::isNameChar(s[j]))
                    ++j;
                markerNames << sql.mid(i + 1, j - i - 1);
                replace(i, j, QLatin1Char('?'));
                i = j;
            } else {
                ++i;
            }
        } else {
            // A single - or / that opens no comment.
            ++i;
        }
    }
    // Any replacement leaves copied at 2 or more, so 0 means the text can be returned without a
    // copy.
    if (copied == 0)
        return sql; // nothing replaced
    out.append(s + copied, n - copied);
    return out;
}

void TADOStatement::SetText(const QString &text)
{
    text_ = text;
    rebuild();
}

void TADOStatement::SetParamCheck(bool value)
{
    if (paramCheck_ == value)
        return;
    paramCheck_ = value;
    rebuild();
}

// Parses the text again and renews Parameters: one entry per distinct name, in order of first
// appearance. A name known before keeps its type, value and other settings; old parameters without
// a marker are dropped. markerIndex_ gets one entry per marker, pointing into the new list: the
// markers x, y, X give two parameters and the positions 0, 1, 0.
void TADOStatement::rebuild()
{
    markerIndex_.clear();
    // Without the check the text is sent as written, and Parameters stays as it is for the caller
    // to fill by position.
    if (!paramCheck_) {
        commandText_ = text_;
        markers_.clear();
        return;
    }
    commandText_ = TParameters::ParseSQL(text_, markers_);
    TParameters fresh;
    markerIndex_.reserve(size_t(markers_.size()));
    // A text of many markers finds the first position of each name (case
    // folded) among the new parameters and among the old ones in one pass;
    // a short one compares along the lists.
    const bool many = markers_.size() > 16;
    // Names all of plain ASCII (the markers' and the parameters' kept) are
    // keyed as they stand, ignoring letter case; others by their folded
    // copies.
    bool ascii = many;
    // The loops end at the first name that is not ASCII, and do not run at all for a short text,
    // where ascii starts as false.
    for (qsizetype i = 0; ascii && i < markers_.size(); ++i)
        ascii = adodb_cpp::isAscii(markers_[i]);
    for (int k = 0; ascii && k < Parameters.Count(); ++k)
        ascii = adodb_cpp::isAscii(Parameters[k].Name);
    // A new marker's parameter, taking an old one's settings under the
    // marker's spelling where there is one.
    const auto addFresh = [&](const QString &name, const TParameter *old) {
        if (old) {
            TParameter kept = *old;
            // Assigning the marker's own string shares its characters, which lets markerParam
            // recognize the name by its pointer.
            kept.Name = name;
            fresh.AddParameter(name) = kept;
        } else {
            fresh.AddParameter(name);
        }
    };
    if (ascii) {
        QHash<adodb_cpp::AsciiName, int> freshAt, oldAt;
        freshAt.reserve(markers_.size());
        // Runs backwards, so the first of several equal names is inserted last and wins, the same
        // choice FindParam makes.
        for (int k = Parameters.Count(); k-- > 0;)
            oldAt.insert(adodb_cpp::AsciiName{Parameters[k].Name}, k);
        for (const QString &name : std::as_const(markers_)) {
            const adodb_cpp::AsciiName key{name};
            // The name was met before: this marker shares the parameter already made.
            if (const auto known = freshAt.constFind(key); known != freshAt.cend()) {
                markerIndex_.push_back(*known);
                continue;
            }
            const int at = fresh.Count();
            freshAt.insert(key, at);
            const auto o = oldAt.constFind(key);
            addFresh(name, o != oldAt.cend() ? &Parameters[*o] : nullptr);
            markerIndex_.push_back(at);
        }
        // Replaced only after the last lookup: the keys in oldAt look into the old list's names,
        // and old points to its entries.
        Parameters = fresh;
        return;
    }
    QHash<QString, int> freshAt, oldAt;
    if (many)
        for (int k = Parameters.Count(); k-- > 0;)
            oldAt.insert(adodb_cpp::foldedName(Parameters[k].Name), k);
    for (const QString &name : std::as_const(markers_)) {
        const QString folded = many ? adodb_cpp::foldedName(name) : QString();
        int at = -1;
        if (many) {
            if (const auto known = freshAt.constFind(folded); known != freshAt.cend())
                at = *known;
        } else {
            // Stops at the first equal name through the test on at.
            for (int k = 0; k < fresh.Count() && at < 0; ++k)
                if (fresh[k].Name.compare(name, Qt::CaseInsensitive) == 0)
                    at = k;
        }
        if (at >= 0) {
            markerIndex_.push_back(at);
            continue;
        }
        at = fresh.Count();
        const TParameter *old = nullptr;
        if (many) {
            freshAt.insert(folded, at);
            if (const auto o = oldAt.constFind(folded); o != oldAt.cend())
                old = &Parameters[*o];
        } else {
            old = Parameters.FindParam(name);
        }
        addFresh(name, old);
        markerIndex_.push_back(at);
    }
    Parameters = fresh;
}

// Gives the parameter bound to marker i, or null when it is no longer in the list. Parameters can
// be changed from outside after rebuild, so the stored position counts only while the name found
// there still matches; otherwise the list is searched by name.
const TParameter *TADOStatement::markerParam(qsizetype i) const
{
    const QString &name = markers_[i];
    const int at = markerIndex_[size_t(i)];
    if (at < Parameters.Count()) {
        // The name is the marker's own string unless the list was changed.
        const QString &have = Parameters[at].Name;
        if (have.constData() == name.constData() || have.compare(name, Qt::CaseInsensitive) == 0)
            return &Parameters[at];
    }
    return Parameters.FindParam(name);
}

// Fills batch_ and returns a reference to it, so the result holds until the next call. It also
// sets outputs_, which ApplyOutputs reads afterwards.
const TDbBatch &TADOStatement::MakeBatch()
{
    batch_.sql = commandText_;
    batch_.serverCursor = false;
    batch_.rows = nullptr;
    outputs_ = false;
    const qsizetype count = paramCheck_ ? markers_.size() : qsizetype(Parameters.Count());
    // Entries of the previous run stay in place, so their names and values can be reused instead
    // of built anew.
    batch_.params.resize(count);
    static const TParameter missing;   // made once: a marker without its parameter
    for (qsizetype i = 0; i < count; ++i) {
        // Every marker binds its parameter, so a name used twice is sent
        // twice.
        const TParameter *p = paramCheck_ ? markerParam(i) : &Parameters[int(i)];
        TDbParam &d = batch_.params[i];
        // The name is mostly the one sent last time: not assigned again.
        const QString &name = paramCheck_ ? markers_[i] : p->Name;
        // The same characters at the same size prove the same name without comparing text; a
        // needless mismatch costs just one assignment.
        if (d.name.constData() != name.constData() || d.name.size() != name.size() || d.name.isNull() != name.isNull())
            d.name = name;
        if (!p)
            p = &missing;
        d.type = p->DataType;
        AssignDbValue(d.value, p->Value);
        d.direction = p->Direction;
        d.size = p->Size;
        d.precision = p->Precision;
        d.scale = p->NumericScale;
        outputs_ = outputs_ || p->Direction != TDbParamDirection::Input;
    }
    return batch_;
}

// Copies returned values into the parameters that are not plain input. It has to follow the
// MakeBatch of the same run, since values are matched to parameters by the order in which they
// were bound.
void TADOStatement::ApplyOutputs(const TDbBatchResult &result)
{
    if (!outputs_)
        return;
    // Limited to the shorter side, as a result may bring fewer values than there are parameters.
    const int count = int(qMin(result.paramValues.size(), qsizetype(paramCheck_ ? markers_.size() : Parameters.Count())));
    QSet<QString> done;
    for (int i = 0; i < count; ++i) {
        TParameter *p = paramCheck_ ? const_cast<TParameter *>(markerParam(i)) : &Parameters[i];
        // A name used by several markers is bound several times; it takes the value of its first
        // position, and the later ones are skipped.
        if (!p || p->Direction == TDbParamDirection::Input || done.contains(p->Name.toUpper()))
            continue;
        done.insert(p->Name.toUpper());
        p->Value = result.paramValues[i];
    }
}

// ---------------------------------------------------------------- command

TADOCommand::TADOCommand(QObject *owner) : TComponent(owner) {}

void TADOCommand::SetConnection(TADOConnection *connection)
{
    // The notice from the old connection is given up before the new one is asked for; through it
    // Notification clears connection_ when the connection goes away.
    if (connection_)
        connection_->RemoveFreeNotification(this);
    connection_ = connection;
    if (connection_)
        connection_->FreeNotification(this);
}

void TADOCommand::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == connection_)
        connection_ = nullptr;
}

qint64 TADOCommand::Execute()
{
    TADOConnection *c = adodb_cpp::checkedConnection(connection_, this);
    // Emptied before the run, so an execution that throws does not leave the previous results
    // behind.
    last_ = TDbBatchResult();
    last_ = c->ExecuteBatch(statement_.MakeBatch(), CommandTimeout);
    statement_.ApplyOutputs(last_);
    return adodb_cpp::sumOfCounts(last_);
}

// -------------------------------------------------------------- data sets

void ColumnToFieldDef(const TDbColumn &c, bool enableBCD, TFieldDef &d)
{
    d.Name = c.name;
    // TADORowFeed passes the same d for column after column, so the values of the previous one are
    // cleared first.
    d.Size = 0;
    d.Precision = 0;
    d.Scale = 0;
    // An auto-increment column gets its value from the server, so none is demanded even if it is
    // not nullable.
    d.Required = !c.nullable && !c.autoIncrement;
    // 0 means no usable limit: no size given, or one of 0x7fffffff and more. The cases below then
    // choose a memo or blob type: a VarChar of 50 becomes ftString with size 50, one of size 0
    // becomes ftMemo.
    const int size = c.size > 0 && c.size < 0x7fffffff ? int(c.size) : 0;
    switch (c.type) {
    case TDbType::Boolean: d.DataType = ftBoolean; break;
    case TDbType::TinyInt: d.DataType = ftWord; break;
    case TDbType::SmallInt: d.DataType = ftSmallint; break;
    case TDbType::Integer: d.DataType = c.autoIncrement ? ftAutoInc : ftInteger; break;
    case TDbType::BigInt: d.DataType = ftLargeint; break;
    case TDbType::Float: d.DataType = ftFloat; break;
    case TDbType::Currency: d.DataType = ftCurrency; break;
    case TDbType::Numeric:
        // With BCD on, Size carries the scale: a precision of 18 and a scale of 2 give Size 2.
        // Without it the values become floats, and Size stays 0.
        d.DataType = enableBCD ? ftBCD : ftFloat;
        d.Precision = c.precision;
        d.Scale = c.scale;
        if (enableBCD)
            d.Size = c.scale;
        break;
    case TDbType::Char:
        d.DataType = size ? ftFixedChar : ftMemo;
        d.Size = size;
        break;
    case TDbType::VarChar:
        d.DataType = size ? ftString : ftMemo;
        d.Size = size;
        break;
    case TDbType::WChar:
    case TDbType::WVarChar:
        d.DataType = size ? ftWideString : ftWideMemo;
        d.Size = size;
        break;
    case TDbType::Text: d.DataType = ftMemo; break;
    case TDbType::WText: d.DataType = ftWideMemo; break;
    case TDbType::Date: d.DataType = ftDate; break;
    case TDbType::Time: d.DataType = ftTime; break;
    case TDbType::DateTime: d.DataType = ftDateTime; break;
    case TDbType::Binary:
        d.DataType = size ? ftBytes : ftBlob;
        d.Size = size;
        break;
    case TDbType::VarBinary:
        d.DataType = size ? ftVarBytes : ftBlob;
        d.Size = size;
        break;
    case TDbType::LongBinary: d.DataType = ftBlob; break;
    case TDbType::Guid:
        d.DataType = ftString;
        // The length of a GUID as text: 32 digits, 4 hyphens and 2 braces.
        d.Size = 38;
        break;
    case TDbType::Unknown:
        d.DataType = ftWideString;
        // A type the driver could not name is shown as text, 255 long unless it gave a size.
        d.Size = size ? size : 255;
        break;
    }
}

// Takes the rows of a result set from the driver straight into a row store
// laid out for the result's default fields.
class TADORowFeed : public IDbRowReceiver
{
public:
    // Has to be the EnableBCD that LoadResultSet will use, since it decides the types of numeric
    // columns.
    explicit TADORowFeed(bool enableBCD) : enableBCD_(enableBCD) {}
    bool BeginRows(const QList<TDbColumn> &columns) override
    {
        // One result set is taken: while a store exists, a further one is refused.
        if (feed_)
            return false;
        std::vector<TFieldType> types;
        types.reserve(size_t(columns.size()));
        TFieldDef d;
        for (const TDbColumn &c : columns) {
            // The same mapping that LoadResultSet uses for its fields, so the store's layout and
            // the fields agree.
            ColumnToFieldDef(c, enableBCD_, d);
            types.push_back(d.DataType);
        }
        feed_ = std::make_unique<TRowFeed>(types);
        return true;
    }
    // This and the other value methods use feed_ without a test, so they may be called only after
    // BeginRows has returned true.
    bool Null(int column) override
    {
        feed_->SetNull(column);
        return true;
    }
    bool Integer(int column, qint64 value) override { return feed_->SetInteger(column, value); }
    bool Float(int column, double value) override { return feed_->SetFloat(column, value); }
    bool Text(int column, const char *utf8, int size) override
    {
        return feed_->SetText(column, utf8, size);
    }
    bool Bytes(int column, const char *data, int size) override { return feed_->SetBytes(column, data, size); }
    bool DateTime(int column, const QDate &date, const QTime &time) override
    {
        return feed_->SetDateTime(column, date, time);
    }
    // Sends a variant to the setter for its type, an invalid one as null. False means that the
    // value could not be stored: the type is not handled, the date or time is invalid, or the
    // setter refused it.
    bool Value(int column, const QVariant &v) override
    {
        if (!v.isValid()) {
            feed_->SetNull(column);
            return true;
        }
        switch (v.typeId()) {
        case QMetaType::Bool: return feed_->SetInteger(column, v.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong: return feed_->SetInteger(column, v.toLongLong());
        case QMetaType::Double: return feed_->SetFloat(column, v.toDouble());
        case QMetaType::QString: return feed_->SetText(column, v.toString());
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            return feed_->SetBytes(column, b.constData(), int(b.size()));
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            return dt.isValid() && feed_->SetDateTime(column, dt.date(), dt.time());
        }
        case QMetaType::QDate:
            // A plain date goes in as midnight but not into a time column; a plain time goes only
            // into a time column, with a null date.
            return v.toDate().isValid() && feed_->ColumnType(column) != ftTime
                   && feed_->SetDateTime(column, v.toDate(), QTime(0, 0));
        case QMetaType::QTime:
            return v.toTime().isValid() && feed_->ColumnType(column) == ftTime
                   && feed_->SetDateTime(column, QDate(), v.toTime());
        default: return false;
        }
    }
    bool EndRow() override
    {
        feed_->EndRow();
        return true;
    }
    void EndRows(bool complete) override
    {
        // A broken-off feed is dropped, so Rows gives null and OpenCursor falls back to the rows
        // in the result.
        if (!complete)
            feed_.reset();
    }
    // Null until BeginRows has made a store; it stays owned by this object.
    TRowFeed *Rows() const { return feed_.get(); }

private:
    bool enableBCD_;
    std::unique_ptr<TRowFeed> feed_;
};

TCustomADODataSet::TCustomADODataSet(QObject *owner) : TClientDataSet(owner) {}

TCustomADODataSet::~TCustomADODataSet()
{
    // Leaves the list, so the connection's destructor does not reach a data set that no longer
    // exists.
    if (connection_)
        connection_->dataSets_.removeAll(this);
}

void TCustomADODataSet::SetConnection(TADOConnection *connection)
{
    if (connection == connection_)
        return;
    // Closed while the old connection is still bound; then the free notification and the list
    // entry move together, as the two destructors rely on both.
    Close();
    if (connection_) {
        connection_->RemoveFreeNotification(this);
        connection_->dataSets_.removeAll(this);
    }
    connection_ = connection;
    if (connection_) {
        connection_->FreeNotification(this);
        connection_->dataSets_.append(this);
    }
}

void TCustomADODataSet::Notification(TComponent *component, TOperation operation)
{
    TClientDataSet::Notification(component, operation);
    if (operation == opRemove && component == connection_) {
        // The connection is being destroyed: its list is no more.
        Close();
        connection_ = nullptr;
    }
}

void TCustomADODataSet::SetStatementSource(const QString &text)
{
    // The open rows belong to the old text, so the set is closed before the statement changes.
    Close();
    statement_.SetText(text);
}

QList<TDbColumn> TCustomADODataSet::ResultColumns() const
{
    // A closed set has no columns, and the index test covers the -1 that runBatch and CloseCursor
    // leave behind.
    if (!Active() || resultIndex_ < 0 || resultIndex_ >= last_.results.size())
        return {};
    return last_.results[resultIndex_].rowSet.columns;
}

void TCustomADODataSet::runBatch(bool feedRows)
{
    TADOConnection *c = adodb_cpp::checkedConnection(connection_, this);
    // The old batch, store and index go before the run, so nothing of them remains if it throws.
    last_ = TDbBatchResult();
    feed_.reset();
    resultIndex_ = -1;
    // A copy, so the cursor choice and the pointer to this run's store do not stay in the
    // statement's own batch.
    TDbBatch batch = statement_.MakeBatch();
    batch.serverCursor = CursorLocation == clUseServer;
    // Rows go straight into the store when the fields will be the result's
    // own and the whole result is loaded at once.
    if (feedRows && Fields().Count() == 0 && !(CursorLocation == clUseServer && CacheSize > 0)) {
        feed_ = std::make_unique<TADORowFeed>(EnableBCD);
        // A plain pointer: feed_ keeps the ownership and has to live until ExecuteBatch returns.
        batch.rows = feed_.get();
    }
    last_ = c->ExecuteBatch(batch, CommandTimeout);
    statement_.ApplyOutputs(last_);
}

void TCustomADODataSet::InternalOpen() { OpenCursor(false); }

void TCustomADODataSet::InternalClose() { CloseCursor(); }

// Opens on the result named by pendingResult_ when NextRecordset has set it; otherwise runs the
// batch and takes the first result that has rows.
void TCustomADODataSet::OpenCursor(bool /*infoQuery*/)
{
    int index = pendingResult_;
    // Used up at once, so the next ordinary Open executes the statement again.
    pendingResult_ = -1;
    if (index < 0) {
        runBatch(true);
        for (int i = 0; i < last_.results.size() && index < 0; ++i)
            if (last_.results[i].hasRows)
                index = i;
        // Counts what came before the first rows: an update of 3 rows followed by a select gives
        // 3. It is set before the throw, so it can be read even when no result set came.
        rowsAffected_ = adodb_cpp::sumOfCounts(last_, 0, index);
        if (index < 0)
            throw EADOError(QStringLiteral("CommandText does not return a result set"));
    }
    resultIndex_ = index;
    TDbResultSet &rs = last_.results[index].rowSet;
    unread_.clear();
    unreadPos_ = 0;
    // Keeps back what exceeds the cache: with CacheSize 50 and 120 rows, the first 50 are loaded
    // now and unreadPos_ becomes 50, from where FetchMoreRows goes on.
    if (CursorLocation == clUseServer && CacheSize > 0 && rs.rows.size() > CacheSize) {
        unread_ = std::move(rs.rows);
        rs.rows = unread_.mid(0, CacheSize);
        unreadPos_ = CacheSize;
    }
    // The store is used only when this very result was streamed, since it may hold the rows of
    // another result of the batch.
    TRowFeed *fed = last_.results[index].streamed && feed_ ? feed_->Rows() : nullptr;
    loading_ = fed ? feed_.get() : nullptr;
    {
        // loading_ is meant for this one call of LoadResultSet and is cleared even when the call
        // throws.
        const auto done = OnScopeExit([&] { loading_ = nullptr; });
        LoadResultSet(rs);
    }
    if (fed)
        feed_.reset();
    // The rows live in the data set from now on.
    rs.rows = QList<QVariantList>();
}

bool TCustomADODataSet::FetchMoreRows(int wanted)
{
    if (!Active() || unreadPos_ >= unread_.size() || wanted <= 0 || CacheSize <= 0)
        return false;
    // Whole packets, as many as the rows wanted need.
    const qsizetype left = unread_.size() - unreadPos_;
    // Rounds up to whole packets: 70 rows wanted at a CacheSize of 50 give (70 + 49) / 50 = 2
    // packets, so up to 100 rows. The wider type keeps the sum from overflowing for a very large
    // wanted.
    const qsizetype packets = (qsizetype(wanted) + CacheSize - 1) / CacheSize;
    const qsizetype take = std::min(left, packets * CacheSize);
    AppendFetchedRows(unread_.mid(unreadPos_, take));
    unreadPos_ += take;
    // Once all is handed over the memory is freed, and with both size and position at 0 the next
    // call returns false.
    if (unreadPos_ >= unread_.size()) {
        unread_.clear();
        unreadPos_ = 0;
    }
    return true;
}

void TCustomADODataSet::CloseCursor()
{
    unread_.clear();
    unreadPos_ = 0;
    TClientDataSet::InternalClose();
    // NextRecordset closes with keepBatch_ set, because it still needs the later results and the
    // current index.
    if (!keepBatch_) {
        last_ = TDbBatchResult();
        feed_.reset();
        resultIndex_ = -1;
    }
}

namespace adodb_cpp {

bool sameAsciiText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const QChar *pa = a.constData(), *pb = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = pa[i].unicode(), y = pb[i].unicode();
        // Letter case is folded only where the characters differ. Just a to z are folded, which is
        // enough because namesAsGiven has found both names to be ASCII.
        if (x == y)
            continue;
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - (u'a' - u'A'));
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

// Whether a list of columns has names as they are to be: none
// empty, all plain ASCII and no two the same ignoring case.
bool namesAsGiven(const QList<TDbColumn> &columns)
{
    constexpr qsizetype kKeyedUpTo = 64;
    if (columns.size() > kKeyedUpTo) {
        // A longer list: the names seen so far in a set.
        QSet<AsciiName> seen;
        seen.reserve(columns.size());
        for (const TDbColumn &c : columns) {
            if (c.name.isEmpty() || !isAscii(c.name))
                return false;
            // A set that has not grown after the insert held the name already, possibly in other
            // letter case.
            const qsizetype before = seen.size();
            seen.insert(AsciiName{c.name});
            if (seen.size() == before)
                return false;
        }
        return true;
    }
    // Each name's length and first and last letters ignoring case in one
    // key: only names with the same key are compared.
    uint64_t keys[kKeyedUpTo];
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString &n = columns[i].name;
        if (n.isEmpty())
            return false;
        // A bit from 0x80 upwards in any character shows in the combined value, so one test covers
        // the whole name.
        char16_t all = 0;
        for (const QChar c : n)
            all |= c.unicode();
        if (all >= 0x80)
            return false;
        // The length sits above bit 32, the first letter at bit 16 and the last at bit 0. "Id" and
        // "ID" get the same key and are compared in full; "Id" and "Ix" differ and are not.
        const uint64_t key = uint64_t(n.size()) << 32 | uint64_t(asciiLower(n.front().unicode())) << 16
                             | asciiLower(n.back().unicode());
        for (qsizetype j = 0; j < i; ++j)
            if (keys[j] == key && sameAsciiText(columns[j].name, n))
                return false;
        // Stored after the comparison, so a name is compared only with those before it.
        keys[size_t(i)] = key;
    }
    return true;
}

} // namespace adodb_cpp

// Builds one field definition per column and then opens on the rows, taken over from a filled
// store if there is one and appended otherwise. The definitions have to stand first, since both
// ways of opening work on them.
void TCustomADODataSet::LoadResultSet(const TDbResultSet &resultSet)
{
    FieldDefs().Clear();
    // The names given so far, upper case: a few are compared along the
    // list, many are hashed. A list of distinct plain names is taken as it
    // is.
    const bool asGiven = adodb_cpp::namesAsGiven(resultSet.columns);
    constexpr qsizetype kHashedFrom = 16;
    const bool hashed = resultSet.columns.size() > kHashedFrom;
    QSet<QString> nameSet;
    QStringList nameList;
    const auto taken = [&](const QString &key) { return hashed ? nameSet.contains(key) : nameList.contains(key); };
    for (int i = 0; i < resultSet.columns.size(); ++i) {
        TFieldDef &d = FieldDefs().AddFieldDef();
        ColumnToFieldDef(resultSet.columns[i], EnableBCD, d);
        // Columns without a name (expressions) are numbered; a repeated
        // name gets a suffix, so that every column has a field.
        if (asGiven)
            continue;
        if (d.Name.isEmpty())
            d.Name = QStringLiteral("COLUMN%1").arg(i + 1);
        const QString base = d.Name;
        QString key = ToUpperFast(d.Name);
        // Builds each try from base, so suffixes do not pile up: Name, name, Name become Name,
        // name_1, Name_2. The upper-case key makes names that differ only in case count as equal.
        for (int n = 1; taken(key); ++n) {
            d.Name = QStringLiteral("%1_%2").arg(base, QString::number(n));
            key = ToUpperFast(d.Name);
        }
        if (hashed)
            nameSet.insert(key);
        else
            nameList.append(key);
    }
    // Rows fed straight into a store for these columns open with it; others
    // are loaded now (the fill is kept without an allocation of its own).
    TRowFeed *fed = loading_ ? loading_->Rows() : nullptr;
    // A store with another number of columns does not fit these fields; the rows of the result are
    // used then.
    if (fed && fed->ColumnCount() == resultSet.columns.size()) {
        InternalOpenFed(*fed);
    } else {
        struct Fill {
            TCustomADODataSet *self;
            const TDbResultSet &resultSet;
        } fill{this, resultSet};
        // The lambda holds only a pointer to fill, which lives in this block, so InternalOpenWith
        // has to call it before it returns.
        InternalOpenWith([f = &fill]() { f->self->AppendRows(f->resultSet.rows); });
    }
    for (int i = 0; i < resultSet.columns.size(); ++i)
        if (resultSet.columns[i].autoIncrement)
            if (TField *f = FindField(FieldDefs().Items(i).Name); f && f->defaultField())
                f->SetReadOnly(true);
}

// Moves to the next result with rows in the batch already executed, without running the statement
// again. When there is none, the current result stays open and the call gives false with the sum
// of the remaining counts.
bool TCustomADODataSet::NextRecordset(qint64 &recordsAffected)
{
    recordsAffected = -1;
    if (!Active())
        return false;
    for (int i = resultIndex_ + 1; i < last_.results.size(); ++i) {
        if (!last_.results[i].hasRows)
            continue;
        // Only the counts between the two row results: for a select, an update of 5 rows and a
        // second select, moving from the first select gives 5.
        recordsAffected = adodb_cpp::sumOfCounts(last_, resultIndex_ + 1, i);
        keepBatch_ = true;
        {
            // Reset even when Close throws, since a flag left on would make later closes keep the
            // old batch.
            const auto cleanUp = OnScopeExit([&] { keepBatch_ = false; });
            Close();
        }
        // Set only after Close; Open then reaches OpenCursor, which takes this result instead of
        // running the batch.
        pendingResult_ = i;
        try {
            Open();
        } catch (...) {
            // If Open fails before OpenCursor has used the index, a later Open would otherwise
            // take it for a stored result instead of running the statement.
            pendingResult_ = -1;
            throw;
        }
        return true;
    }
    recordsAffected = adodb_cpp::sumOfCounts(last_, resultIndex_ + 1);
    return false;
}

qint64 TCustomADODataSet::ExecuteStatement()
{
    // Afterwards the data set stays closed even if the batch brought rows; only the count is
    // given, -1 when none came.
    Close();
    runBatch();
    rowsAffected_ = adodb_cpp::sumOfCounts(last_);
    return rowsAffected_;
}

TADOQuery::TADOQuery(QObject *owner) : TCustomADODataSet(owner)
{
    // Any change of the lines closes the data set and parses the whole text again; parameter
    // values survive for names still in the text.
    sql_.OnChange = [this](TObject *) { SetStatementSource(sql_.Text()); };
}

TADOQuery::~TADOQuery()
{
    // The handler holds this object's pointer, so it is taken off before the members and the base
    // class are destroyed.
    sql_.OnChange = nullptr;
}
