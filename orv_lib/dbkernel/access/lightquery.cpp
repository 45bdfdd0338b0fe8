#include "orv_lib/dbkernel/access/lightquery.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include "orv_lib/dbkernel/access/recordfetch.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/trace/baselog.h"
#include "orv_lib/dbkernel/trace/querytimer.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <QtCore/QElapsedTimer>
#include <QtCore/QVarLengthArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QThread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lightquery_cpp {

inline bool isNameDelimiter(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char(' ') || c == QLatin1Char(')') ||
           c == QLatin1Char(',') || c == QLatin1Char(';');
}

inline bool isQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// For every character of text: whether it lies inside a quoted literal
// ('...', "...") or a bracketed name ([...]), the delimiters included.
QList<bool> quotedMask(const QString &text)
{
    QList<bool> mask(text.size(), false);
    QChar open;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (open.isNull()) {
            if (isQuote(c) || c == QLatin1Char('[')) {
                open = c == QLatin1Char('[') ? QLatin1Char(']') : c;
                mask[i] = true;
            }
            continue;
        }
        mask[i] = true;
        if (c == open) {
            // A doubled closing character stays inside.
            if (i + 1 < text.size() && text.at(i + 1) == open) {
                mask[++i] = true;
                continue;
            }
            open = QChar();
        }
    }
    return mask;
}

TDbType dbTypeOf(TFieldType t)
{
    switch (t) {
    case ftString:
    case ftFixedChar: return TDbType::VarChar;
    case ftWideString: return TDbType::WVarChar;
    case ftSmallint: return TDbType::SmallInt;
    case ftInteger:
    case ftWord:
    case ftAutoInc: return TDbType::Integer;
    case ftLargeint: return TDbType::BigInt;
    case ftBoolean: return TDbType::Boolean;
    case ftFloat: return TDbType::Float;
    case ftCurrency: return TDbType::Currency;
    case ftBCD: return TDbType::Numeric;
    case ftDate: return TDbType::Date;
    case ftTime: return TDbType::Time;
    case ftDateTime: return TDbType::DateTime;
    case ftMemo:
    case ftFmtMemo: return TDbType::Text;
    case ftWideMemo: return TDbType::WText;
    case ftBytes: return TDbType::Binary;
    case ftVarBytes: return TDbType::VarBinary;
    case ftBlob:
    case ftGraphic: return TDbType::LongBinary;
    default: return TDbType::Unknown;
    }
}

// A light parameter's value as the driver takes it.
QVariant driverValue(const TParam *p)
{
    const QVariant v = p->Value();
    if (v.isNull())
        return QVariant();
    switch (p->DataType) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        // Carried as its wall-clock value: no local time (a zone lookup per
        // value, and a time in a daylight-saving gap would move).
        const QDateTime dt = DateTimeToWallClock(p->AsDateTime());
        if (p->DataType == ftDate)
            return dt.date();
        if (p->DataType == ftTime)
            return dt.time();
        return dt;
    }
    default:
        return v;
    }
}

} // namespace lightquery_cpp

// ------------------------------------------------------ light data set

TCustomLightDataSet::TCustomLightDataSet(QObject *owner) : TComponent(owner) {}
TCustomLightDataSet::~TCustomLightDataSet() = default;

void TCustomLightDataSet::SetActive(bool value)
{
    if (IsLoading() || value == active_)
        return;
    TDataSet *ds = GetDataSet();
    if (value) {
        if (BeforeOpen)
            BeforeOpen(ds);
    } else if (BeforeClose) {
        BeforeClose(ds);
    }
    ds->SetActive(value);
    if (ds->Active()) {
        if (AfterOpen)
            AfterOpen(ds);
    } else if (AfterClose) {
        AfterClose(ds);
    }
    active_ = value;
}

void TCustomLightDataSet::Open()
{
    const bool tracing = TraceEnabled;
    QString line;
    qint64 started = 0;
    if (tracing) {
        line = OpenTraceText();
        if (!line.isEmpty())
            GetBaseLog().Write(QStringLiteral("TCustomLightDataSet.Open: ") + line, 0, 0, blkOpenOrTransaction);
        started = TBaseLog::PerformanceCounter();
    }
    if (HasText())
        SetActive(true);
    if (tracing && !line.isEmpty())
        GetBaseLog().Write(QStringLiteral("TCustomLightDataSet.Open: ") + line, 0,
                           TBaseLog::PerformanceCounter() - started, blkOpenOrTransaction);
}

void TCustomLightDataSet::SetFilter(const QString &value)
{
    if (value == filter_)
        return;
    filter_ = value;
    if (active_)
        GetDataSet()->SetFilterText(value);
}

void TCustomLightDataSet::SetFiltered(bool value)
{
    if (value == filtered_)
        return;
    filtered_ = value;
    if (active_)
        GetDataSet()->SetFiltered(value);
}

void TCustomLightDataSet::SetFilterOptions(TFilterOptions value)
{
    if (value == filterOptions_)
        return;
    filterOptions_ = value;
    if (active_)
        GetDataSet()->SetFilterOptions(value);
}

void TCustomLightDataSet::SetOnFilterRecord(const TFilterRecordEvent &value)
{
    onFilterRecord_ = value;
    if (active_)
        GetDataSet()->SetOnFilterRecord(value);
}

void TCustomLightDataSet::FetchInto(TDataSet *target, const QString &keyField, bool currentOnly)
{
    FetchRecordsInto(GetDataSet(), target, keyField, false, currentOnly);
}

void TCustomLightDataSet::CopyCurrentInto(TDataSet *target) { FetchRecordsInto(GetDataSet(), target, QString(), false, true); }

void TCustomLightDataSet::CopyRecordTo(TDataSet *target) { CopyRecordFields(GetDataSet(), target, false); }

void TCustomLightDataSet::CopyRecordAllTo(TDataSet *target) { CopyRecordAll(GetDataSet(), target); }

// ------------------------------------------------------------ light SQL

void TCustomLightSQL::SetParamsFromDataSet(TDataSet *dataSet)
{
    settleParams();
    for (int i = 0; i < params_.Count(); ++i) {
        TParam *p = params_.Items(i);
        if (TField *f = KrnFindField(dataSet, p->Name))
            AssignParamFromField(f, p);
    }
}

namespace lightquery_cpp {

void untypedToStrings(TParams &params)
{
    for (int i = 0; i < params.Count(); ++i) {
        TParam *p = params.Items(i);
        if (p->DataType == ftUnknown) {
            const QVariant v = p->Value();
            p->DataType = ftString;
            p->SetValue(v.isValid() && !v.isNull() ? QVariant(v.toString()) : v);
        }
    }
}

// Whether every parameter is untyped or a string and has no value: turned
// into strings, taken values from or not, such a list gives a list of unset
// strings whatever it held.
bool onlyUnsetUntypedOrStrings(const TParams &params)
{
    for (int i = 0; i < params.Count(); ++i) {
        const TParam *p = params.Items(i);
        if ((p->DataType != ftUnknown && p->DataType != ftString) || p->Value().isValid())
            return false;
    }
    return true;
}

} // namespace lightquery_cpp

void TCustomLightSQL::UntypedParamsToStrings()
{
    if (paramsPending_)
        pendingToStrings_ = true;
    else
        lightquery_cpp::untypedToStrings(params_);
}

void TCustomLightSQL::SetParamsFromQuery(TCustomLightDataSet *query) { SetParamsFromDataSet(query->GetDataSet()); }

// ---------------------------------------------------------- light query

TCustomLightQuery::TCustomLightQuery(QObject *owner) : TCustomLightSQL(owner)
{
    sql_.OnChanging = [this](TObject *) {
        sqlTextValid_ = false;
        sqlChanging_ = true;
    };
    sql_.OnChange = [this](TObject *) { SQLChanged(); };
}

namespace lightquery_cpp {

// Whether every line break of the n characters at p is a CR with an LF
// after it (none bare), a CR standing last aside.
bool onlyCrLfBreaks(const char16_t *p, qsizetype n)
{
    // A character is a CR exactly where the next is an LF, and the first is
    // no LF.
    if (p[0] == u'\n')
        return false;
    qsizetype i = 0;
#if defined(__SSE2__)
    {
        const __m128i cr = _mm_set1_epi16(0x0D), lf = _mm_set1_epi16(0x0A);
        const auto odd = [&](qsizetype at) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at + 1));
            return _mm_xor_si128(_mm_cmpeq_epi16(here, cr), _mm_cmpeq_epi16(next, lf));
        };
        for (; i + 33 <= n; i += 32) {
            const __m128i any = _mm_or_si128(_mm_or_si128(odd(i), odd(i + 8)), _mm_or_si128(odd(i + 16), odd(i + 24)));
            if (_mm_movemask_epi8(any))
                return false;
        }
        for (; i + 9 <= n; i += 8)
            if (_mm_movemask_epi8(odd(i)))
                return false;
    }
#endif
    for (; i + 1 < n; ++i)
        if ((p[i] == u'\r') != (p[i + 1] == u'\n'))
            return false;
    return true;
}

// Whether the lines of text joined again give text: every line ends with
// the line break, which stands nowhere else (no bare CR or LF).
bool isJoinedForm(const QString &text, const QString &lineBreak)
{
    if (text.isEmpty())
        return true;
    if (lineBreak != QLatin1String("\r\n") || !text.endsWith(lineBreak))
        return false;
    return onlyCrLfBreaks(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

// The parameters of the texts with markers parsed last on this thread
// (without values), so that a text that many queries are given (the same
// statement of every table) is parsed once.  Dropped whole when full.
constexpr int kKnownParses = 64;

QHash<QString, TParams> &knownParses()
{
    thread_local QHash<QString, TParams> parses;
    return parses;
}

const TParams *knownParse(const QString &text)
{
    const QHash<QString, TParams> &parses = knownParses();
    const auto it = parses.constFind(text);
    return it == parses.cend() ? nullptr : &*it;
}

void rememberParse(const QString &text, const TParams &params)
{
    if (params.IsEmpty())
        return; // a text without markers is not parsed at length
    QHash<QString, TParams> &parses = knownParses();
    if (parses.size() >= kKnownParses)
        parses.clear();
    parses.insert(text, params);
}

// The text the lines of text join to (what TStrings::Text gives after
// TStrings::SetText(text)): text itself when it has that form already.
QString joinedLines(const QString &text, const QString &lineBreak)
{
    if (isJoinedForm(text, lineBreak))
        return text;
    // Lines broken by CR LF alone, the last without its break: the break
    // goes after it.
    if (lineBreak == QLatin1String("\r\n") && !text.endsWith(QLatin1Char('\r')) &&
        !text.endsWith(lineBreak) && onlyCrLfBreaks(reinterpret_cast<const char16_t *>(text.constData()), text.size()))
        return text + lineBreak;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    QString out;
    out.reserve(n + 2 * lineBreak.size());
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        i = NextLineBreak(p, i, n);
        out.append(QStringView(p + start, i - start));
        out.append(lineBreak);
        if (i < n && p[i] == u'\r')
            ++i;
        if (i < n && p[i] == u'\n')
            ++i;
    }
    return out;
}

} // namespace lightquery_cpp

// ------------------------------------------------------ light query lines

void TLightQueryLines::SetJoinedText(const QString &text)
{
    hasPending_ = false;
    pending_ = QString();
    TStringList::Clear(); // within the update: tells nobody
    if (!text.isEmpty()) {
        pending_ = text;
        hasPending_ = true;
    }
}

void TLightQueryLines::settle() const
{
    if (!hasPending_)
        return;
    auto *self = const_cast<TLightQueryLines *>(this);
    const QString text = pending_;
    pending_ = QString();
    hasPending_ = false;
    TNotifyEvent changing, change;
    changing.swap(self->OnChanging);
    change.swap(self->OnChange);
    const auto restore = OnScopeExit([&] {
        self->OnChanging.swap(changing);
        self->OnChange.swap(change);
    });
    self->TStrings::SetText(text);
}

int TLightQueryLines::Count() const
{
    settle();
    return TStringList::Count();
}

QString TLightQueryLines::Get(int index) const
{
    settle();
    return TStringList::Get(index);
}

TObject *TLightQueryLines::GetObject(int index) const
{
    settle();
    return TStringList::GetObject(index);
}

void TLightQueryLines::Put(int index, const QString &s)
{
    settle();
    TStringList::Put(index, s);
}

void TLightQueryLines::PutObject(int index, TObject *obj)
{
    settle();
    TStringList::PutObject(index, obj);
}

void TLightQueryLines::Insert(int index, const QString &s)
{
    settle();
    TStringList::Insert(index, s);
}

void TLightQueryLines::InsertObject(int index, const QString &s, TObject *obj)
{
    settle();
    TStringList::InsertObject(index, s, obj);
}

void TLightQueryLines::InsertItem(int index, const QString &s, TObject *obj)
{
    settle();
    TStringList::InsertItem(index, s, obj);
}

void TLightQueryLines::Delete(int index)
{
    settle();
    TStringList::Delete(index);
}

void TLightQueryLines::Clear()
{
    if (hasPending_) {
        // The lines of a text given whole go unsplit, with the notices
        // their clearing gives.
        Changing();
        hasPending_ = false;
        pending_ = QString();
        Changed();
        return;
    }
    TStringList::Clear();
}

void TLightQueryLines::Exchange(int i, int j)
{
    settle();
    TStringList::Exchange(i, j);
}

int TLightQueryLines::Add(const QString &s)
{
    settle();
    return TStringList::Add(s);
}

int TLightQueryLines::AddObject(const QString &s, TObject *obj)
{
    settle();
    return TStringList::AddObject(s, obj);
}

int TLightQueryLines::IndexOf(const QString &s) const
{
    settle();
    return TStringList::IndexOf(s);
}

void TLightQueryLines::SetText(const QString &text)
{
    // A text given whole before is replaced, not split: the list is as
    // empty as after the split and the clearing within the update.
    hasPending_ = false;
    pending_ = QString();
    TStringList::SetText(text);
}

bool TLightQueryLines::Find(const QString &s, int &index) const
{
    settle();
    return TStringList::Find(s, index);
}

void TLightQueryLines::Sort()
{
    settle();
    TStringList::Sort();
}

void TLightQueryLines::CustomSort(const TStringListSortCompare &compare)
{
    settle();
    TStringList::CustomSort(compare);
}

// ---------------------------------------------------------- light query (text)

QString TCustomLightQuery::GetSQLText() const
{
    // Between the announcement of a change (or of an update's start) and its
    // end the lines are read as they stand.
    if (sqlChanging_)
        return sql_.Text();
    if (!sqlTextValid_) {
        // Set whole, the text is as the lines join; known to be joined by
        // CR LF when that is their break.
        sqlTextJoined_ = settingText_ != nullptr && sql_.LineBreak() == QLatin1String("\r\n");
        sqlText_ = settingText_ ? *settingText_ : sql_.Text();
        settingText_ = nullptr; // once: a change made meanwhile joins its lines
        sqlTextValid_ = true;
    }
    return sqlText_;
}

bool TCustomLightQuery::IsKnownJoinedText(const QString &text) const
{
    return sqlTextValid_ && !sqlChanging_ && sqlTextJoined_ && text.size() == sqlText_.size() &&
           text.constData() == sqlText_.constData();
}

TCustomLightQuery::~TCustomLightQuery()
{
    sql_.OnChange = nullptr;
    sql_.OnChanging = nullptr;
    FreeAdapter();
}

void TCustomLightQuery::SetSQL(const QString &text)
{
    if (text == GetSQLText())
        return;
    if (active_)
        Close();
    // The lines' text is known without joining them (the text itself when
    // it is as they join), and they are split only when asked for.
    const QString joined = lightquery_cpp::joinedLines(text, sql_.LineBreak());
    sql_.BeginUpdate();
    sql_.SetJoinedText(joined);
    settingText_ = &joined;
    const auto done = OnScopeExit([this] { settingText_ = nullptr; });
    sql_.EndUpdate();
}

void TCustomLightQuery::SQLChanged()
{
    sqlTextValid_ = false;
    sqlChanging_ = false;
    Close();
    const QString text = GetSQLText();
    if (text.isEmpty()) {
        // No text, no parameters. The last text's parse stays known: a
        // caller that clears the text and sets the same one again (once per
        // row) does not parse it again, and the parameter objects are kept
        // aside for it.
        paramsPending_ = pendingToStrings_ = pendingOverPrior_ = false;
        pendingText_ = pendingPrior_ = QString();
        spareParams_.Swap(params_);
        params_.Clear();
    } else {
        deferParamsOf(text);
    }
    if (adapter_)
        adapter_->GetDataSet()->FieldDefs().Clear();
}

void TCustomLightQuery::deferParamsOf(const QString &text)
{
    if (paramsPending_) {
        // The waiting list's untyped parameters became strings and it took
        // values from no set one: all of it is unset strings, and the next
        // list depends on its names alone.
        if (pendingToStrings_ && (pendingOverPrior_ || lightquery_cpp::onlyUnsetUntypedOrStrings(params_))) {
            pendingPrior_ = std::move(pendingText_);
            pendingText_ = text;
            pendingOverPrior_ = true;
            pendingToStrings_ = false;
            return;
        }
        MakePendingParams();
    }
    pendingText_ = text;
    paramsPending_ = true;
    pendingToStrings_ = pendingOverPrior_ = false;
}

void TCustomLightQuery::MakePendingParams()
{
    if (!paramsPending_)
        return;
    paramsPending_ = false;
    const QString text = std::move(pendingText_);
    pendingText_ = QString();
    if (pendingOverPrior_) {
        pendingOverPrior_ = false;
        const QString prior = std::move(pendingPrior_);
        pendingPrior_ = QString();
        params_.Clear();
        // Turned into strings, the list is unset strings whatever it took:
        // the one before need not be made.
        if (!pendingToStrings_) {
            takeParamsOf(prior);
            lightquery_cpp::untypedToStrings(params_);
        }
    }
    takeParamsOf(text);
    if (pendingToStrings_) {
        pendingToStrings_ = false;
        lightquery_cpp::untypedToStrings(params_);
    }
}

void TCustomLightQuery::takeParamsOf(const QString &text)
{
    if (text != parsedText_) {
        TParams fresh;
        bool parsed = true;
        if (const TParams *known = lightquery_cpp::knownParse(text)) {
            fresh.Assign(*known);
        } else {
            try {
                ParseSQLParams(text, fresh);
                lightquery_cpp::rememberParse(text, fresh);
            } catch (const std::exception &) {
                parsed = false; // the old list stays
            }
        }
        if (parsed) {
            parsedText_ = text;
            parsedParams_ = fresh;
            fresh.AssignValues(params_);
            // The old objects stand by for a later list.
            params_.Swap(fresh);
            spareParams_.Swap(fresh);
        }
    } else if (params_.Count() == 0) {
        // The same text again after the lines were emptied: its parameters
        // as parsed before, with no values to keep.
        params_.Swap(spareParams_);
        params_.Assign(parsedParams_);
    } else {
        // The same text again: its parameters as parsed before, with the
        // values of the same-named ones kept, as a new parse gives them.
        spareParams_.Assign(parsedParams_);
        spareParams_.AssignValues(params_);
        params_.Swap(spareParams_);
    }
}

void TCustomLightQuery::SetRunOnSecondROInstance(bool value)
{
    if (value == runOnSecond_)
        return;
    if (adapter_) {
        if (active_)
            throw EDBKernelError(QStringLiteral("RunOnSecondROInstance: can not change property, cursor is open"));
        FreeAdapter();
    }
    runOnSecond_ = value;
}

void TCustomLightQuery::FreeAdapter()
{
    TQueryAdapter *a = adapter_;
    adapter_ = nullptr;
    if (a) {
        active_ = false;
        delete a;
    }
}

qint64 TCustomLightQuery::ExecSQL()
{
    const QString text = GetSQLText();
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= ' '; }))
        return 0;
    return GetAdapter()->ExecSQL();
}

qint64 TCustomLightQuery::RowsAffected() { return GetAdapter()->RowsAffected(); }
void TCustomLightQuery::FetchAll() { GetAdapter()->FetchAll(); }
bool TCustomLightQuery::GetAsyncExecute() { return GetAdapter()->GetAsyncExecute(); }
void TCustomLightQuery::SetAsyncExecute(bool value) { GetAdapter()->SetAsyncExecute(value); }
TDataSet *TCustomLightQuery::GetDataSet() { return GetAdapter()->GetDataSet(); }

QString TCustomLightQuery::OpenTraceText()
{
    settleParams();
    QString text = GetSQLText();
    for (int i = 0; i < params_.Count(); ++i) {
        const TParam *p = params_.Items(i);
        text = StringReplace(text, QLatin1Char(':') + p->Name, p->AsString(), rfReplaceAll | rfIgnoreCase);
    }
    if (runOnSecond_)
        text = QStringLiteral("[SECONDARY] ") + text;
    return text;
}

void TCustomLightQuery::Notification(TComponent *component, TOperation operation)
{
    TCustomLightSQL::Notification(component, operation);
}

// ------------------------------------------------------------ parameters

void ParseSQLParams(const QString &text, TParams &params)
{
    using lightquery_cpp::isNameDelimiter;
    using lightquery_cpp::isQuote;
    if (!text.contains(QLatin1Char(':')))
        return;   // no marker
    bool inLiteral = false;
    QChar literalQuote;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Past a few names, those of a list that held none before are known by
    // their upper case, so that a text of many markers is read in one pass
    // (the names made are all FindParam could find).
    const bool fresh = params.IsEmpty();
    constexpr int kSetFrom = 16;
    QSet<QString> made;
    // The characters that matter are found by the string search: the next
    // of each kind at or after i (n: none) is searched again once passed.
    const QStringView v(text);
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype nextAt[4] = {-1, -1, -1, -1};
    static constexpr char16_t kinds[4] = {u':', u'\'', u'"', u'['};
    const auto nextSpecial = [&] {
        qsizetype first = n;
        for (int k = 0; k < 4; ++k) {
            if (nextAt[k] < i) {
                nextAt[k] = v.indexOf(QChar(kinds[k]), i);
                if (nextAt[k] < 0)
                    nextAt[k] = n;
            }
            first = std::min(first, nextAt[k]);
        }
        return first;
    };
    // Past the last colon no marker can start: the literals there need not
    // be passed over.
    const auto colonsLeft = [&] {
        if (nextAt[0] < i) {
            nextAt[0] = v.indexOf(QChar(kinds[0]), i);
            if (nextAt[0] < 0)
                nextAt[0] = n;
        }
        return nextAt[0] < n;
    };
    while (i < n && colonsLeft()) {
        if (inLiteral) {
            const qsizetype close = v.indexOf(literalQuote, i);
            if (close < 0)
                break;
            i = close;
            if (p[i] == u']' && i + 1 < n && p[i + 1] == u']')
                i += 2; // "]]" inside a bracketed name
            else {
                inLiteral = false;
                ++i;
            }
            continue;
        }
        i = nextSpecial(); // past characters that are no quote, bracket or colon
        if (i >= n)
            break;
        const char16_t c = p[i];
        if (c != u':') {
            inLiteral = true;
            literalQuote = c == u'[' ? QChar(u']') : QChar(c);
            ++i;
            continue;
        }
        if (i + 1 < n && text.at(i + 1) == QLatin1Char(':')) {
            i += 2; // "::" is one colon, no parameter
            continue;
        }
        // A parameter name runs to the next delimiter outside quotes.
        qsizetype j = i + 1;
        bool nameQuoted = false;
        QChar nameQuote;
        while (j < n) {
            const QChar d = text.at(j);
            if (nameQuoted) {
                if (d == nameQuote)
                    nameQuoted = false;
            } else if (isQuote(d)) {
                nameQuoted = true;
                nameQuote = d;
            } else if (isNameDelimiter(d)) {
                break;
            }
            ++j;
        }
        QString name = text.mid(i + 1, j - i - 1);
        if (!name.isEmpty() && isQuote(name.at(0))) {
            for (QChar q : {QLatin1Char('\''), QLatin1Char('"')}) {
                if (name.startsWith(q))
                    name.remove(0, 1);
                if (name.endsWith(q))
                    name.chop(1);
            }
        }
        if (!name.isEmpty()) {
            if (fresh && made.isEmpty() && params.Count() >= kSetFrom)
                for (int k = 0; k < params.Count(); ++k)
                    made.insert(params.Items(k)->Name.toUpper());
            const QString key = made.isEmpty() ? QString() : name.toUpper();
            if (made.isEmpty() ? !params.FindParam(name) : !made.contains(key)) {
                params.CreateParam(ftUnknown, name, ptInput);
                if (!made.isEmpty())
                    made.insert(key);
            }
        }
        i = j;
    }
}

void ParseParams(TParams &params, const QString &text)
{
    TParams fresh;
    try {
        ParseSQLParams(text, fresh);
    } catch (const std::exception &) {
        return;
    }
    fresh.AssignValues(params);
    params = fresh;
}

QString SeparateParamEquals(const QString &text, const TParams &params)
{
    QString s = text;
    for (int i = 0; i < params.Count(); ++i) {
        const QString name = params.Items(i)->Name;
        if (!name.contains(QLatin1Char('=')))
            continue;
        // Only a name written bare after its colon ran into the "=": a quoted
        // name keeps its "=" and separating it again would never end.
        QString spaced = name;
        spaced.replace(QLatin1Char('='), QStringLiteral(" ="));
        s.replace(QLatin1Char(':') + name, QLatin1Char(':') + spaced);
    }
    return s;
}

QString ParamToSQLLiteral(const TParam *param)
{
    switch (param->DataType) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftDateTime:
        break;
    default:
        return QString();
    }
    if (param->IsNull())
        return QStringLiteral("NULL");
    switch (param->DataType) {
    case ftString: {
        const QString v = param->AsString();
        if (v.contains(QChar(0)) || v.contains(QLatin1Char('"')))
            return QString();
        return SqlStr(v);
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return IntToStr(param->Value().toLongLong());
    case ftBoolean:
        return param->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        QString s = FloatToStr(param->AsFloat());
        const qsizetype i = s.indexOf(FormatSettings().DecimalSeparator);
        if (i >= 0)
            s[i] = QLatin1Char('.');
        return s;
    }
    default:
        return DateTimeToOdbcTsMs(param->AsDateTime());
    }
}

namespace lightquery_cpp {

// Whether a name can stand in a marker bound in one pass: no colon (a
// marker's span holds no other marker) and no quote or bracket (taking the
// span away leaves the literals around it as they were).
bool plainMarkerName(const QString &name)
{
    for (QChar c : name)
        if (c == QLatin1Char(':') || isQuote(c) || c == QLatin1Char('[') || c == QLatin1Char(']'))
            return false;
    return true;
}

} // namespace lightquery_cpp

QString BindParamsToText(const QString &text, const TParams &params)
{
    // The literals of the parameters that have one, in the list's order.
    // Each literal is a number, NULL or a quoted text (quotes doubled
    // inside), and stands before a delimiter: binding them all in one pass
    // along the colons, the first parameter that takes a marker taking it,
    // gives the text that binding them one after the other would.
    struct Bound {
        QString marker, literal;
    };
    QVarLengthArray<Bound, 16> bound;
    bool onePass = true;
    for (int k = 0; k < params.Count(); ++k) {
        const TParam *p = params.Items(k);
        QString literal = ParamToSQLLiteral(p);
        if (literal.isEmpty())
            continue;
        onePass = onePass && lightquery_cpp::plainMarkerName(p->Name);
        bound.push_back(Bound{QLatin1Char(':') + p->Name, std::move(literal)});
    }
    if (bound.isEmpty())
        return text;
    if (onePass) {
        // Whether a colon stands inside a literal, as quotedMask marks it:
        // its rules run along the text up to each colon asked about (the
        // colons are asked about in order).
        qsizetype scanned = 0;
        QChar open;
        const auto quoted = [&](qsizetype at) {
            for (; scanned < at; ++scanned) {
                const QChar c = text.at(scanned);
                if (open.isNull()) {
                    if (lightquery_cpp::isQuote(c) || c == QLatin1Char('['))
                        open = c == QLatin1Char('[') ? QLatin1Char(']') : c;
                } else if (c == open) {
                    if (scanned + 1 < text.size() && text.at(scanned + 1) == open)
                        ++scanned;
                    else
                        open = QChar();
                }
            }
            return !open.isNull();
        };
        QString out;
        qsizetype last = 0;
        for (qsizetype at = text.indexOf(QLatin1Char(':')); at >= 0;) {
            qsizetype next = at + 1;
            for (const Bound &b : bound) {
                const qsizetype end = at + b.marker.size();
                if (end > text.size() || QStringView(text).mid(at, b.marker.size()).compare(b.marker, Qt::CaseInsensitive) != 0)
                    continue;
                const bool delimited = end >= text.size() || lightquery_cpp::isNameDelimiter(text.at(end));
                const bool escaped = at > 0 && text.at(at - 1) == QLatin1Char(':');
                if (delimited && !escaped && !quoted(at)) {
                    if (out.isNull())
                        out.reserve(text.size() + 64);
                    out += QStringView(text).mid(last, at - last);
                    out += b.literal;
                    last = end;
                    next = end;
                    break;
                }
            }
            at = next < text.size() ? text.indexOf(QLatin1Char(':'), next) : -1;
        }
        if (last == 0)
            return text;
        out += QStringView(text).mid(last);
        return out;
    }
    QString s = text;
    for (int k = 0; k < params.Count(); ++k) {
        const TParam *p = params.Items(k);
        const QString literal = ParamToSQLLiteral(p);
        if (literal.isEmpty())
            continue;
        const QString marker = QLatin1Char(':') + p->Name;
        // Which characters stand inside literals, found at the first marker.
        QList<bool> mask;
        bool masked = false;
        const auto quoted = [&](qsizetype at) {
            if (!masked) {
                mask = lightquery_cpp::quotedMask(s);
                masked = true;
            }
            return mask[at];
        };
        QString out;
        qsizetype last = 0;
        qsizetype from = 0;
        // The marker starts with its colon: the colons are found by the
        // plain search, the name after one is compared ignoring case.
        const auto nextMarker = [&](qsizetype at) {
            for (at = s.indexOf(QLatin1Char(':'), at); at >= 0; at = s.indexOf(QLatin1Char(':'), at + 1))
                if (at + marker.size() <= s.size() &&
                    QStringView(s).mid(at, marker.size()).compare(marker, Qt::CaseInsensitive) == 0)
                    return at;
            return qsizetype(-1);
        };
        while (true) {
            const qsizetype at = nextMarker(from);
            if (at < 0)
                break;
            const qsizetype end = at + marker.size();
            const bool delimited = end >= s.size() || lightquery_cpp::isNameDelimiter(s.at(end));
            // A marker of "::" or inside a literal is text.
            const bool escaped = at > 0 && s.at(at - 1) == QLatin1Char(':');
            if (delimited && !escaped && !quoted(at)) {
                out += s.mid(last, at - last);
                out += literal;
                last = end;
            }
            from = end;
        }
        out += s.mid(last);
        s = out;
    }
    return s;
}

QString ReplaceBackticks(const QString &text)
{
    if (!text.contains(QLatin1Char('`')))
        return text;
    QString out;
    bool inString = false;
    for (QChar c : text) {
        if (c == QLatin1Char('\''))
            inString = !inString;
        if (c == QLatin1Char('`') && inString)
            out += QStringLiteral("'+char(96)+'");
        else
            out += c;
    }
    return out;
}

// ------------------------------------------------------------- adapters

TQueryAdapter::TQueryAdapter(QObject *owner) : TComponent(owner), query_(qobject_cast<TCustomLightQuery *>(owner))
{
    if (!query_)
        throw EDBKernelError(QStringLiteral("TQueryAdapter error: component is not owned by TLightQuery"));
    query_->SetAdapter(this);
}

TQueryAdapter::~TQueryAdapter()
{
    if (query_ && query_->Adapter() == this)
        query_->SetAdapter(nullptr);
}

void TQueryAdapter::Prepare()
{
    TDataSet *ds = GetDataSet();
    ds->SetOnFilterRecord(query_->OnFilterRecord());
    ds->SetFilterText(query_->Filter());
    ds->SetFiltered(query_->Filtered());
    ds->SetFilterOptions(query_->FilterOptions());
}

void TQueryAdapter::AfterCursor(bool active) { query_->SetActiveFlag(active); }

TADOQueryAdapter::TADOQueryAdapter(TCustomLightQuery *owner, TOrvADOConnection *connection,
                                   TDBConnection *dbConnection)
    : TQueryAdapter(owner), query_(new THookADOQuery(this))
{
    query_->EnableBCD = false;
    query_->DBConnection = dbConnection;
    query_->SetConnection(connection);
    if (connection)
        connection->RegisterDataSet(query_);
}

void TADOQueryAdapter::Prepare()
{
    TQueryAdapter::Prepare();
    TCustomLightQuery *lq = Query();
    QString text = lq->GetSQLText();
    if (lq->ParamCheck && lq->BindADOParamsToQueryText)
        text = BindParamsToText(text, lq->Params());
    // The last text prepared on this thread that had no backtick: held, the
    // same text again is known by its characters' address.
    thread_local QString plainText;
    if (text.size() != plainText.size() || text.constData() != plainText.constData()) {
        if (text.contains(QLatin1Char('`')))
            text = ReplaceBackticks(text);
        else
            plainText = text;
    }
    static const QString noCount = QStringLiteral("set nocount on;\r\n");
    const QString sent = query_->SentText();
    const bool changed = text != sent && !(sent.startsWith(noCount) && QStringView(sent).mid(noCount.size()) == text);
    // The old text goes before the flag changes: it is not scanned again
    // (emptying the lines alone leaves a text set without lines).
    if (changed)
        query_->SetSentText(QString());
    query_->SetParamCheck(lq->ParamCheck);
    if (changed) {
        // Where the first line ends matters only to an asynchronous run.
        const auto firstBreak = [&text] { return text.indexOf(QStringLiteral("\r\n")) + 1; };
        if (query_->AsyncExecute && firstBreak() + 2 < text.size())
            query_->SetSentText(noCount + text);
        else
            query_->SetSentText(text, lq->IsKnownJoinedText(text));
    }
    if (query_->ParamCheck()) {
        TParameters &ps = query_->Parameters();
        const TParams &lps = lq->Params();
        for (int i = 0; i < ps.Count(); ++i)
            if (const TParam *p = lps.FindParam(ps[i].Name, i))
                ConvertParam(p, ps[i]);
    } else {
        query_->Parameters().Clear();
    }
}

qint64 TADOQueryAdapter::ExecSQL()
{
    Prepare();
    return query_->HookedExecSQL();
}

void THookADOQuery::SetSentText(const QString &text, bool knownJoined)
{
    const bool joined = knownJoined ? text.isEmpty() || SQL()->LineBreak() == QLatin1String("\r\n")
                                    : lightquery_cpp::isJoinedForm(text, SQL()->LineBreak());
    if (!joined) {
        SetSQLText(text);
        return;
    }
    SQL()->Clear(); // lines set before would be joined over the text
    SetStatementSource(text);
}

namespace lightquery_cpp {

// The class's name and the suffix: made once for the hook's own class.
QString timerName(const THookADOQuery *q, const char *suffix)
{
    if (q->metaObject() != &THookADOQuery::staticMetaObject)
        return q->ClassName() + QLatin1String(suffix);
    thread_local QHash<const char *, QString> made;
    QString &name = made[suffix];
    if (name.isEmpty())
        name = q->ClassName() + QLatin1String(suffix);
    return name;
}

} // namespace lightquery_cpp

TADOQueryAdapter *THookADOQuery::adapter() const { return qobject_cast<TADOQueryAdapter *>(Owner()); }

void THookADOQuery::OpenCursor(bool infoQuery)
{
    TADOQueryAdapter *a = adapter();
    if (a)
        a->Prepare();
    if (DBConnection) {
        DBConnection->SetQueryBusy(true);
        DBConnection->BeginOpeningCursor();
    }
    if (Connection())
        CommandTimeout = Connection()->CommandTimeout();
    if (openTimer_.isEmpty())
        openTimer_ = lightquery_cpp::timerName(this, "_open");
    const QString &timerName = openTimer_;
    {
        const auto cleanUp = OnScopeExit([&] {
            if (DBConnection) {
                DBConnection->SetQueryBusy(false);
                DBConnection->EndOpeningCursor();
            }
        });
        GetTimer().Start(timerName);
        TOrvADOQuery::OpenCursor(infoQuery);
        GetTimer().Stop(timerName);
    }
    if (a)
        a->AfterCursor(!infoQuery);
}

void THookADOQuery::CloseCursor()
{
    TOrvADOQuery::CloseCursor();
    if (TADOQueryAdapter *a = adapter())
        a->AfterCursor(false);
}

qint64 THookADOQuery::HookedExecSQL()
{
    if (DBConnection)
        DBConnection->SetQueryBusy(true);
    if (Connection())
        CommandTimeout = Connection()->CommandTimeout();
    if (execTimer_.isEmpty())
        execTimer_ = lightquery_cpp::timerName(this, "_exec");
    const QString &timerName = execTimer_;
    GetTimer().Start(timerName);
    qint64 rows = 0;
    {
        const auto cleanUp = OnScopeExit([&] {
            if (DBConnection)
                DBConnection->SetQueryBusy(false);
        });
        if (TraceEnabled)
            GetBaseLog().Write(QStringLiteral("THookADOQuery.ExecSQL: ") + SQLText(), 0, 0, blkExecution);
        const qint64 started = TraceEnabled ? TBaseLog::PerformanceCounter() : 0;
        try {
            rows = ExecSQL();
        } catch (...) {
            RaiseConnectionErrors(Connection());
            throw;
        }
        if (TraceEnabled)
            GetBaseLog().Write(QStringLiteral("THookADOQuery.ExecSQL completed"), 0,
                               TBaseLog::PerformanceCounter() - started, blkExecution);
        GetTimer().Stop(timerName);
    }
    RaiseConnectionErrors(Connection());
    return rows;
}

void RaiseConnectionErrors(TADOConnection *connection)
{
    if (!connection)
        return;
    QStringList texts;
    int code = 0;
    QList<TDbMessage> errors;
    for (const TDbMessage &m : connection->Errors())
        if (m.isError) {
            if (errors.isEmpty())
                code = m.nativeError;
            errors.append(m);
            texts << m.text;
        }
    if (errors.isEmpty())
        return;
    throw EOleException(texts.join(QStringLiteral("\r\n")), code, connection->Errors());
}

void ConvertParam(const TParam *lightParam, TParameter &adoParam)
{
    using lightquery_cpp::dbTypeOf;
    const TFieldType t = lightParam->DataType;
    switch (t) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftMemo:
    case ftLargeint:
        switch (lightParam->ParamType) {
        case ptOutput: adoParam.Direction = TDbParamDirection::Output; break;
        case ptInputOutput: adoParam.Direction = TDbParamDirection::InputOutput; break;
        default: adoParam.Direction = TDbParamDirection::Input; break;
        }
        adoParam.DataType = dbTypeOf(t);
        adoParam.NumericScale = lightParam->NumericScale;
        adoParam.Precision = lightParam->Precision;
        adoParam.Size = lightParam->Size;
        adoParam.Value = lightquery_cpp::driverValue(lightParam);
        break;
    case ftBoolean:
        adoParam.DataType = TDbType::Boolean;
        adoParam.Value = lightParam->IsNull() ? QVariant() : QVariant(lightParam->AsBoolean());
        break;
    case ftBytes:
    case ftVarBytes:
        adoParam.DataType = dbTypeOf(t);
        adoParam.Value = lightParam->Value();
        adoParam.Size = lightParam->Size;
        break;
    case ftBlob:
    case ftGraphic:
        adoParam.DataType = dbTypeOf(t);
        adoParam.Value = lightParam->Value();
        break;
    default:
        adoParam.Value = lightParam->Value();
        if (adoParam.DataType == TDbType::Unknown)
            adoParam.DataType = DbTypeOfVariant(adoParam.Value);
    }
    if (adoParam.DataType == TDbType::VarChar && adoParam.Size <= 0 &&
        (adoParam.Value.isNull() || adoParam.Value.toString().isEmpty()))
        adoParam.Size = 1;
}
