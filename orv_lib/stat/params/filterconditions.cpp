// The conditions of the filter rows: each row's WHERE item of the report's
// request with its parameters, the description lines, and resolving the
// request's parameters from the rows.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnconvert.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/rowcolumns.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>

namespace filterconditions_cpp {

using stat_rowcolumns::str;
using stat_rowcolumns::flag;

bool holdsValue(TField *f) { return FieldHasText(f); }
// A value given: not NULL and, for a text, not empty.
bool holdsValue(const QVariant &v)
{
    // Zero and false are values here; only NULL and an empty text are not.
    return !v.isNull() && (v.typeId() != QMetaType::QString || !v.toString().isEmpty());
}

bool isDateKind(TFieldType t) { return t == ftDate || t == ftDateTime; }

bool hasTime(TDateTime v)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(v, h, m, s, ms);
    // Seconds are left out: 00:00:30 counts as having no time, and the date then stands for its
    // whole day.
    return h != 0 || m != 0;
}

// The time-of-day test of one bound of a split row.
QString timeOfDay(const QString &e, bool low, TDateTime v, bool oracle)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(v, h, m, s, ms);
    const QString cmp = low ? QStringLiteral(">=") : QStringLiteral("<=");
    // The hour next to the bound accepts any minute. A low bound of 9:30 gives hour >= 9 and
    // minute >= 30, or hour >= 10; a high bound of 17:15 gives hour <= 17 and minute <= 15, or
    // hour <= 16. At the ends of the day the second part asks for hour 24 or -1 and simply never
    // holds.
    const int h2 = low ? h + 1 : h - 1;
    const QString hourOf = oracle ? QStringLiteral("to_char(%1,'HH24')").arg(e) : QStringLiteral("DatePart(hh,%1)").arg(e);
    const QString minuteOf = oracle ? QStringLiteral("to_char(%1,'MI')").arg(e) : QStringLiteral("DatePart(mi,%1)").arg(e);
    return QStringLiteral("( (%1 %2 %3 and %4 %2 %5) or (%1 %2 %6) )")
        .arg(hourOf, cmp, QString::number(h), minuteOf, QString::number(m), QString::number(h2));
}

} // namespace filterconditions_cpp

// Joins the lines with one blank between them, adding none where a line already ends in one.
QString FillDescriptionText(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines) {
        if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
        out += line;
    }
    return out;
}

// Fills lines greedily with whole atoms, the caption being the first of them. No atoms give an
// empty text rather than a lone caption.
QString BuildFilterHeaderText(const QStringList &atoms, const QFont &font, double pixelsPerCm, double widthCm,
                              const QString &caption)
{
    if (atoms.isEmpty())
        return QString();
    const QFontMetricsF metrics(font);
    // Without a known resolution 96 dots per inch are taken, about 37.8 pixels per centimetre; a
    // line of 10 cm then holds some 378 pixels.
    const double scale = pixelsPerCm > 0 ? pixelsPerCm : 96 / 2.54;
    QStringList all{caption + QStringLiteral(": ")};
    all += atoms;
    QStringList lines;
    QString current;
    for (const QString &atom : all) {
        const QString piece = atom.endsWith(QLatin1Char(' ')) ? atom : atom + QLatin1Char(' ');
        const QString longer = current + piece;
        // A line is closed when the next piece would make it too wide or longer than 255
        // characters. A piece too wide by itself still gets a line of its own, since an empty line
        // is never closed.
        if (!current.isEmpty() &&
            (metrics.horizontalAdvance(longer) / scale > widthCm || longer.size() > 255)) {
            lines << current;
            current = piece;
        } else {
            current = longer;
        }
    }
    if (!current.trimmed().isEmpty())
        lines << current;
    return lines.join(QStringLiteral("\r\n"));
}

// Gives the keys as a comma list that can stand in SQL text. Each is parsed and written anew, so "
// 007" comes out as 7, and a key that is no number, an empty one included, raises an error naming
// the row.
QString IntegerKeyList(const QStringList &keys, const QString &rowTitle)
{
    QStringList out;
    for (const QString &key : keys) {
        bool ok = false;
        const qlonglong v = key.trimmed().toLongLong(&ok);
        if (!ok)
            throw EStatFilterError(QStringLiteral("The filter \"%1\" holds the key \"%2\", which is not a number.")
                                       .arg(rowTitle, key));
        out << QString::number(v);
    }
    return out.join(QLatin1Char(','));
}

// Finds the placed row belonging to the current row of filters_, or null when it has none. The
// pointer leads into placed_, so it must not be kept across changes to that list.
TStatFilterRows::TPlaced *TStatFilterRows::placedOfCurrent()
{
    TField *id = filters_->FindField(QStringLiteral("FILTER_ID"));
    const auto it = id ? placedById_.constFind(id->AsInteger()) : placedById_.constEnd();
    return it == placedById_.constEnd() ? nullptr : &placed_[it.value()];
}

// Walks the filter rows once, turning each into WHERE items of the target or of one of its
// embedded requests and collecting the description lines. Returns whether anything narrows the
// result. The walk moves filters_ and does not put the row back.
bool TStatFilterRows::BuildFilterConditions(TDBRequest *target)
{
    using namespace filterconditions_cpp;
    target->FilterApplied = false;
    target->SearchApplied = false;
    composedLinesFromDataSet();
    // Checked before any condition is added, so leaving through Abort does not give the target
    // half of its conditions.
    if (!CheckRequiredParams())
        Abort();
    DescriptionTitles.clear();
    DescriptionRests.clear();
    DescriptionLines.clear();
    bool filtered = false;
    // The filters' columns looked up once for the pass (by the address of
    // the literal naming them).
    QHash<const char *, TField *> columns;
    // The field objects stay the same while the rows move, so a cached one reads the current row.
    // A column that is absent is cached as null, and the two helpers below then give an empty text
    // or false.
    auto column = [&](const char *name) {
        auto it = columns.find(name);
        if (it == columns.end())
            it = columns.insert(name, filters_->FindField(QString::fromLatin1(name)));
        return it.value();
    };
    auto cstr = [&](const char *name) {
        TField *f = column(name);
        return f ? f->AsString() : QString();
    };
    auto cflag = [&](const char *name) {
        TField *f = column(name);
        return f && f->AsBoolean();
    };

    // Cuts the line at the title's length, so the line must begin with that title, or the title be
    // empty. The three lists grow together and keep matching indexes.
    auto addLine = [this](const QString &title, const QString &line) {
        if (line.isEmpty())
            return;
        DescriptionTitles << line.left(title.size());
        DescriptionRests << line.mid(title.size());
        DescriptionLines << line;
    };
    const QString excluding = QStringLiteral(" (") + texts_->GetConst(12).toLower() + QLatin1Char(')');
    // The lookup description: the items of the lookup's text (else its
    // keys), each a line of its own, the first after the title.
    auto lookupLines = [&](const QString &title, const TStatFilterRowState &st, bool excluded) {
        // For a title "Client" and the items A and B the lines are "Client A, " and "B; ". Only
        // the first carries the title and the excluding mark.
        QStringList items;
        if (!st.LookupText.isEmpty()) {
            TStringList split;
            SplitToList(st.LookupText, &split);
            items = split.ToStringList();
        } else {
            items = st.LookupKeys;
        }
        for (int i = 0; i < items.size(); ++i) {
            QString line = i == 0 ? title + (excluded ? excluding : QString()) + QLatin1Char(' ') : QString();
            line += items[i] + (i + 1 == items.size() ? QStringLiteral("; ") : QStringLiteral(", "));
            addLine(i == 0 ? title : QString(), line);
        }
    };
    const QString dateWordFrom = texts_->GetConst(38), dateWordTo = texts_->GetConst(39);
    const QString wordFrom = texts_->GetConst(27), wordTo = texts_->GetConst(28);
    const QString wordExcept = texts_->GetConst(29) + QLatin1Char(' ');

    TField *idColumn = column("FILTER_ID");
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        const int filterId = idColumn->AsInteger();
        // A row with no placed entry has no state or value fields to read, so it gives neither
        // condition nor description.
        const auto placed = placedById_.constFind(filterId);
        if (placed == placedById_.constEnd())
            continue;
        TPlaced *row = &placed_[placed.value()];
        const QString type = cstr("TYPE");
        const QString inType = cstr("IN_TYPE");
        const QString title = cstr("TITLE");
        // Decides only about the description; the condition is made whether or not the row is
        // described.
        const bool describe = cflag("SHOW") || (header_ && header_->RunContext == 2) || PreparingDisplay;
        TStatFilterRowState &st = row->State;
        const QList<TStatComposedLine> composed = ComposedLines.value(filterId);
        // Called before the value fields are tested, because it may change what they hold. A row
        // with composed lines gets this later, and only if its own fields turn out to be needed.
        if (composed.isEmpty())
            RefreshActiveFilterValues();
        TField *low = valueField(*row, false);
        TField *high = valueField(*row, true);
        bool hasLow = holdsValue(low);
        bool hasHigh = holdsValue(high);

        // These rows only supply parameter values, which ResolveParam takes by their ALIAS. They
        // add no WHERE item of their own.
        if (type == QLatin1String("P")) {
            if (describe && hasLow)
                addLine(title, title + QLatin1Char(' ') + low->DisplayText());
            else if (describe && IsLookupFilterRow() && !st.LookupKeys.isEmpty())
                lookupLines(title, st, false);
            continue;
        }

        TField *requestColumn = column("REQUEST");
        const int requestNo = requestColumn && !requestColumn->IsNull() ? requestColumn->AsInteger() : -1;
        // A row without a request number, or with -1, filters the main request. One that names an
        // embedded request not present is skipped.
        TDBRequest *request = requestNo == -1 ? target : target->GetSubRequest(requestNo);
        if (!request)
            continue;
        const QString alias = cstr("TABLE_ALIAS");
        const QString name = cstr("NAME");
        TFieldProps *props = type == QLatin1String("F") ? FieldOf(cstr("TABLE_NAME"), name) : nullptr;
        const QString ftype = cstr("FTYPE");
        const TFieldType kind = ValueKindOf(type, props, ftype);
        const bool isBoolean = IsRowOf(type, props, ftype, dtBoolean, "L");

        // The operand: an expression row's select item or EXPR, else the
        // column of the row's table alias.
        QString operand;
        TSelectItem *exprItem = nullptr;
        if (type == QLatin1String("E")) {
            const QString fieldAlias = cstr("ALIAS");
            for (int i = 0; i < request->Select().Count(); ++i) {
                TSelectItem *s = request->Select().GetItem(i);
                // A select item of that name is preferred to the EXPR column, and its parameters
                // are needed again when the condition's own are filled.
                if (s->GetFieldName().compare(fieldAlias, Qt::CaseInsensitive) == 0) {
                    exprItem = s;
                    break;
                }
            }
            operand = exprItem ? exprItem->GetText() : cstr("EXPR");
            if (operand.trimmed().isEmpty())
                throw EStatFilterError(
                    QStringLiteral("The filter \"%1\" has no expression to compare.").arg(title));
        } else if (!alias.isEmpty() && !name.isEmpty()) {
            operand = SqlName(alias) + QLatin1Char('.') + SqlName(name);
        }

        // Each condition of the row: a new WHERE item with its marks.
        bool made = false;
        // Every condition of a row goes through here, which keeps made right for the join handling
        // at the end of the pass. The new item is returned because its parameters exist only after
        // SetText and must be filled by the caller.
        auto addItem = [&](const QString &text, int group, bool having) {
            TWhereItem *w = request->Where().Add();
            w->SetText(text);
            w->SetGroup(group);
            w->Origin = alias;
            w->IsHaving = having;
            w->ParamName = cstr("PRM_NAME");
            w->UseInJoin = cflag("USE_IN_JOIN");
            w->UserFlag = true;
            made = true;
            return w;
        };

        QString line;
        // The two NULL tests are the last two entries of the operator list: with eight operators,
        // 6 is "is not null" and 7 is "is null". Rows that are boolean, required or without a list
        // have no such entries, so their last operators keep their usual meaning.
        const bool nullTest = st.List != TStatOperatorList::None && !isBoolean && !cflag("REQUIRED") &&
                              st.Operators.size() >= 2 && st.Operator >= st.Operators.size() - 2;
        const bool isNullTest = nullTest && st.Operator == st.Operators.size() - 1;
        bool having = type == QLatin1String("E") && cflag("AGGREGATE");
        if (nullTest) {
            const QString test = isNullTest ? QStringLiteral(" is null ") : QStringLiteral(" is not null ");
            QString tested = operand;
            // A lookup row is tested on the column that holds its key, the same one its key list
            // is compared with.
            if (inType == QLatin1String("L"))
                tested = SqlName(alias) + QLatin1Char('.') + SqlName(cstr("REFERENCE"));
            addItem(tested + test, filterId, false);
            filtered = true;
            line = title + QLatin1Char(' ') + st.Operators.value(st.Operator).toLower();
        } else if (inType == QLatin1String("G")) {
            QStringList refs, shown;
            TOrvClientDataSet *list = st.CheckList;
            // The values wait here because the WHERE item, and with it its parameters, is made
            // only once the whole text is known.
            TParams checked;
            if (list) {
                for (list->First(); !list->Eof(); list->Next()) {
                    if (!list->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean())
                        continue;
                    // Counts the ticked entries only, so a NAME of STATE with the first and third
                    // entry ticked gives STATE1 and STATE2 without a gap.
                    const QString pname = name + QString::number(refs.size() + 1);
                    refs << SqlParamMarker(pname);
                    TParam *p = checked.AddParam(pname);
                    p->AssignField(list->FieldByName(QStringLiteral("KEY")));
                    shown << list->FieldByName(QStringLiteral("VALUE"))->AsString();
                }
            }
            // With nothing ticked there is no condition at all, rather than an empty "in ()",
            // which is not valid SQL.
            if (!refs.isEmpty()) {
                QString text = QStringLiteral("%1 in (%2)").arg(operand, refs.join(QLatin1Char(',')));
                if (st.Operator == 1)
                    text = QStringLiteral("not ") + text;
                line = title + QLatin1Char(' ') + shown.join(QLatin1Char(','));
                TWhereItem *w = addItem(text, filterId, false);
                // Matched by name, not by position, so the order in which the item lists its
                // parameters does not matter.
                for (int i = 0; i < checked.Count(); ++i)
                    if (TParam *p = w->Params.FindParam(checked.Items(i)->Name))
                        p->Assign(*checked.Items(i));
                w->UserString = refs.join(QLatin1Char(','));
                // The condition is added in either case; the frame only decides whether it makes
                // the result count as filtered.
                if (!Frame || Frame->CountsAsFilter(props))
                    filtered = true;
            }
        } else if (inType == QLatin1String("L")) {
            if (!st.LookupKeys.isEmpty()) {
                // The keys stand in the text as numbers, with no parameters to fill. A key that is
                // not a number stops the whole pass with an error naming the row's title.
                const QString keys = IntegerKeyList(st.LookupKeys, title);
                QString text = QStringLiteral("%1.%2 in (%3)").arg(SqlName(alias), SqlName(cstr("REFERENCE")), keys);
                if (st.Operator == 1)
                    text = QStringLiteral("not ") + text;
                addItem(text, filterId, false)->UserString = keys;
                filtered = true;
                if (describe)
                    lookupLines(title, st, st.Operator == 1);
            }
        } else if (inType == QLatin1String("E") || inType == QLatin1String("F")) {
            // HAVING belongs to grouped requests, so without GROUP items the condition goes into
            // WHERE.
            if (type == QLatin1String("E") && request->Group().Count() == 0)
                having = false;
            const TDataType dtype = props ? props->DataType : dtUnknown;
            // The parameter types come from the row's value fields, the high one standing in for a
            // missing low one, and from the row's kind when there is neither.
            const TFieldType ptype = low ? low->DataType() : high ? high->DataType() : kind;
            const TFieldType ptypeHigh = high ? high->DataType() : ptype;
            const QString splitName = QStringLiteral("SPLIT") + QString::number(filterId);
            auto splitOf = [&] {
                // Splitting counts only for a row that uses times and whose SPLIT field is set; a
                // missing field means no split.
                TField *f = cflag("USE_TIME") && values_ ? values_->FindField(splitName) : nullptr;
                return f && f->AsBoolean();
            };
            const bool date = isDateKind(kind);
            // One value condition of the row: its text into a new WHERE item
            // with its parameters L and H, and its description into line.
            auto valueCondition = [&](const QVariant &lowV, const QVariant &highV, QString lowShown,
                                      QString highShown, int op, bool interval, bool split, const QString &L,
                                      const QString &H, int group, QString &line) {
                // Without a usable value the function returns before adding an item, so the WHERE
                // section and line stay as they were.
                const bool withLow = holdsValue(lowV);
                const bool withHigh = holdsValue(highV);
                TParam lowP, highP;
                lowP.DataType = ptype;
                lowP.SetValue(lowV);
                highP.DataType = ptypeHigh;
                highP.SetValue(highV);
                QString e = operand;
                // Single values are compared with the language text of the field, while intervals
                // use the column as it is.
                if (!interval && access_ && (dtype == dtLangString || dtype == dtLangMemo))
                    e = access_->GetLangTextSQL(operand);
                const QString opText = st.Operators.value(op);
                const QString ml = SqlParamMarker(L);
                QString text;
                if (isBoolean) {
                    if (!withLow)
                        return;
                    // NULL is taken as false, so asking for false also finds rows where the column
                    // was never filled. Qt replaces only numbered marks, which leaves the "%c" of
                    // the macro name alone.
                    text = QStringLiteral("%coalesce(%1, %2) = %3")
                               .arg(e, Oracle ? QStringLiteral("'F'") : QStringLiteral("0"), ml);
                    line = title + QLatin1Char(' ') + lowShown;
                } else if (!interval) {
                    if (!withLow)
                        return;
                    const bool memo = st.List == TStatOperatorList::Memo;
                    // Maps both operator lists onto one set of patterns. In a String list operator
                    // 3 becomes 1, which gives like '%abc%' for abc; in a Memo list the number is
                    // used unchanged.
                    const int likeOp = memo ? op : op - 2; // from "Begins with"
                    if (memo || (st.List == TStatOperatorList::String && likeOp >= 0 && likeOp <= 3)) {
                        // The pattern is written into the text as a literal, so these conditions
                        // hold no parameter for the value.
                        const QString v = lowP.AsString();
                        QString like;
                        bool orNull = false;
                        switch (likeOp) {
                        case 0: like = QStringLiteral(" like ") + SqlStr(v + QLatin1Char('%')); break;
                        case 1: like = QStringLiteral(" like ") + SqlStr(QLatin1Char('%') + v + QLatin1Char('%')); break;
                        case 2:
                            like = QStringLiteral(" not like ") + SqlStr(QLatin1Char('%') + v + QLatin1Char('%'));
                            orNull = true;
                            break;
                        case 3: like = QStringLiteral(" like ") + SqlStr(QLatin1Char('%') + v); break;
                        case 4: like = QStringLiteral(" like ") + SqlStr(v); break;
                        default:
                            like = QStringLiteral(" not like ") + SqlStr(v);
                            orNull = true;
                            break;
                        }
                        // A NULL column makes "not like" unknown, which would drop rows without
                        // any text; the second test brings them back.
                        text = e + like + (orNull ? QStringLiteral(" or %1 is null").arg(e) : QString());
                        if (memo)
                            text += QLatin1Char(' ');
                    } else {
                        // The position of "equal" depends on the list: 6 among the String
                        // operators, 2 otherwise.
                        const bool equal = st.List == TStatOperatorList::String ? op == 6 : op == 2;
                        const QString sym = equal ? QStringLiteral("=") : QStringLiteral("<>");
                        // A date without a time means the whole day. For 5 March the test is from
                        // 5 March up to but not including 6 March, so a row of 14:20 that day is
                        // equal; a plain "=" would find midnight only.
                        if (date && !hasTime(lowP.AsDateTime())) {
                            text = QStringLiteral("%1 >= %2 AND %1 < %2 + 1").arg(e, ml);
                            if (!equal)
                                text = QStringLiteral("NOT (") + text + QLatin1Char(')');
                        } else {
                            text = QStringLiteral("%1 %2 %3").arg(e, sym, ml);
                        }
                    }
                    line = title + QLatin1Char(' ') + opText.toLower() + QLatin1Char(' ') + lowShown;
                } else {
                    // One bound is enough: the other side then stays open.
                    if (!withLow && !withHigh)
                        return;
                    const QString mh = SqlParamMarker(H);
                    const bool lowTime = withLow && date && hasTime(lowP.AsDateTime());
                    const bool highTime = withHigh && date && hasTime(highP.AsDateTime());
                    // A high date bound includes its whole day unless a time was given with it. 10
                    // March becomes "< 11 March", while 10 March 15:00 unsplit is compared as it
                    // stands. With split the time goes into a test of its own, so the date again
                    // covers its day.
                    const bool plainHigh = !date || (!split && highTime);
                    if (withLow && withHigh)
                        text = plainHigh ? QStringLiteral("%1 between %2 and %3").arg(e, ml, mh)
                                         : QStringLiteral("%1 >= %2 and %1 < %3 + 1").arg(e, ml, mh);
                    else if (withLow)
                        text = QStringLiteral("%1 >= %2").arg(e, ml);
                    else
                        text = plainHigh ? QStringLiteral("%1 <= %2").arg(e, mh)
                                         : QStringLiteral("%1 < %2 + 1").arg(e, mh);
                    const QString &from = date ? dateWordFrom : wordFrom;
                    const QString &to = date ? dateWordTo : wordTo;
                    if (split && date) {
                        // Dates apart from the times of day, each bound's time
                        // tested by itself and described in brackets.
                        const QString dateForm = QStringLiteral("dd/mm/yyyy"), timeForm = QStringLiteral("hh:nn");
                        // The times apply to each day of the range. 1 to 5 March with 9:00 and
                        // 17:00 finds the working hours of all five days, not the unbroken stretch
                        // from the first morning to the last afternoon.
                        if (lowTime)
                            text += QStringLiteral(" and ") + timeOfDay(e, true, lowP.AsDateTime(), Oracle);
                        if (highTime)
                            text += QStringLiteral(" and ") + timeOfDay(e, false, highP.AsDateTime(), Oracle);
                        if (withLow && withHigh) {
                            lowShown = FormatDateTime(dateForm, lowP.AsDateTime());
                            highShown = FormatDateTime(dateForm, highP.AsDateTime());
                            // A time on one bound is enough to show both, so the other may read
                            // 00:00.
                            if (lowTime || highTime)
                                highShown += QStringLiteral(" (%1 %2 %3 %4)")
                                                 .arg(from, FormatDateTime(timeForm, lowP.AsDateTime()), to,
                                                      FormatDateTime(timeForm, highP.AsDateTime()));
                        } else if (withLow) {
                            lowShown = FormatDateTime(dateForm, lowP.AsDateTime());
                            if (lowTime)
                                lowShown += QStringLiteral(" (%1 %2)").arg(from, FormatDateTime(timeForm, lowP.AsDateTime()));
                        }
                        // Done only after the tests and shown texts above have read the times. "<
                        // high + 1" needs midnight in the parameter: with 17:00 left in, it would
                        // reach into the following day.
                        if (withLow)
                            lowP.SetAsDateTime(DateOf(lowP.AsDateTime()));
                        if (withHigh)
                            highP.SetAsDateTime(DateOf(highP.AsDateTime()));
                    }
                    // Operator 1 turns the finished interval around, the times of day included.
                    if (op == 1)
                        text = QStringLiteral(" not (") + text + QLatin1Char(')');
                    line = title + QStringLiteral("  ");
                    if (withLow)
                        line += (op == 1 ? wordExcept : QString()) + from + QLatin1Char(' ') + lowShown;
                    if (withHigh)
                        line += QLatin1Char(' ') + to + QLatin1Char(' ') + highShown;
                }
                // Oracle is given the boolean as the letter T or F, matching the 'F' used for NULL
                // in the text. It must happen before the value is copied into the item's
                // parameter.
                if (isBoolean && Oracle)
                    lowP.SetAsString(lowP.AsBoolean() ? QStringLiteral("T") : QStringLiteral("F"));
                TWhereItem *w = addItem(text, group, having);
                for (int i = 0; i < w->Params.Count(); ++i) {
                    TParam *p = w->Params.Items(i);
                    if (p->Name.compare(L, Qt::CaseInsensitive) == 0) {
                        p->Assign(lowP);
                        // The name is set again after Assign, because lowP and highP were never
                        // given one and later lookups go by name.
                        p->Name = L;
                    } else if (p->Name.compare(H, Qt::CaseInsensitive) == 0) {
                        p->Assign(highP);
                        p->Name = H;
                    } else if (exprItem) {
                        // The expression's own parameters: its value, then
                        // the rows'.
                        if (TParam *own = exprItem->Params.FindParam(p->Name))
                            p->Assign(*own);
                        // With false, a row whose value field is empty does not put a NULL over
                        // the value just copied from the expression.
                        ResolveParam(*p, false);
                    }
                }
                filtered = true;
            };

            QStringList parts;
            bool readControls = composed.isEmpty();
            for (int i = 0; i < composed.size(); ++i) {
                const TStatComposedLine &c = composed[i];
                if (c.Value1.isEmpty() && c.Value2.isEmpty()) {
                    // A composed line with both values empty stands for the row's own fields. It
                    // ends the composed lines, and the fields are then added as a further
                    // condition below.
                    readControls = true;
                    break;
                }
                // The line's values take the types of the row's value fields.
                TParam v1, v2;
                v1.DataType = ptype;
                v2.DataType = ptypeHigh;
                // A value is an active filter's (by its title), else the text.
                auto lineValue = [&](TParam &v, const QString &text, bool active) {
                    if (text.isEmpty())
                        return;
                    if (!active) {
                        v.SetAsString(text);
                        return;
                    }
                    TField *source = nullptr;
                    // The title is tried before the alias. When neither finds a filter, or that
                    // filter holds nothing, the parameter stays without value and the line makes
                    // no condition.
                    if (atf_ && (locateActiveFilter(QStringLiteral("TITLE"), text) ||
                                 locateActiveFilter(QStringLiteral("ALIAS"), text)))
                        source = ActiveFilterSource();
                    if (holdsValue(source))
                        v.SetValue(source->Value());
                };
                lineValue(v1, c.Value1, c.ActiveFilter1);
                lineValue(v2, c.Value2, c.ActiveFilter2);
                // Parameters of their own: the compiler's renaming of a
                // reused F<n> could meet a real value field's name.
                const QString suffix = QStringLiteral("C%1").arg(i + 1);
                // The sign of the group carries how the line is joined: for row 7 an "or" line
                // gets 7 and the others -7. The condition from the row's own fields uses 7 as
                // well.
                const int group = c.Or ? filterId : -filterId;
                QString part;
                if (!holdsValue(v1.Value()) && !holdsValue(v2.Value()))
                    continue;
                // With F1 as F7 the second line's parameters are F7C2 and, when F2 is empty,
                // F7HC2, so no two lines share a value.
                valueCondition(v1.Value(), v2.Value(), c.Value1, c.Value2, c.Operator, c.Interval,
                               c.Split && cflag("USE_TIME"), row->F1 + suffix,
                               (row->F2.isEmpty() ? row->F1 + QStringLiteral("H") : row->F2) + suffix, group, part);
                if (i == 0)
                    parts << part;
                else
                    parts << QLatin1Char(' ') + texts_->GetConst(c.Or ? 13 : 35) + QLatin1Char(' ') +
                                 part.mid(title.size()).trimmed();
            }
            if (!parts.isEmpty()) {
                parts.last() += QLatin1Char(';');
                if (describe)
                    for (int i = 0; i < parts.size(); ++i)
                        addLine(i == 0 ? title : QString(), parts[i]);
            }
            if (readControls && !composed.isEmpty()) {
                RefreshActiveFilterValues();
                // Tested again, because the refresh was put off for rows with composed lines and
                // may have changed the fields since the first test.
                hasLow = holdsValue(low);
                hasHigh = holdsValue(high);
            }
            if (readControls && (hasLow || hasHigh)) {
                // Only String and Value lists can compare with two bounds, and FILTER_KIND "V"
                // limits the row to a single value.
                const bool interval =
                    (st.List == TStatOperatorList::String || st.List == TStatOperatorList::Value) &&
                    cstr("FILTER_KIND") != QLatin1String("V");
                // The shown texts only for the description.
                valueCondition(hasLow ? low->Value() : QVariant(), hasHigh ? high->Value() : QVariant(),
                               hasLow && describe ? low->DisplayText() : QString(),
                               hasHigh && describe ? high->DisplayText() : QString(),
                               st.Operator, interval, splitOf(), row->F1, row->F2, filterId, line);
            }
        }
        // Set only when the row really made a condition; an empty base filter leaves the mark off.
        if (made && cflag("BASE_FILTER"))
            target->FilterApplied = true;
        if (made && request->JoinOptimization && !alias.isEmpty()) {
            // The key of the tested table tested for NULL: the table's rows
            // are looked for missing, so its outer join stays.
            bool keyTested = false;
            if (isNullTest && inType != QLatin1String("L")) {
                // The key columns are compared as one text, so only a key consisting of just this
                // column matches.
                keyTested = props && props->Table &&
                            props->Table->KeyFields.compare(name, Qt::CaseInsensitive) == 0;
            }
            for (int i = 0; i < request->From().Count(); ++i) {
                TFromItem *f = request->From().GetItem(i);
                if (f->Alias().compare(alias, Qt::CaseInsensitive) != 0 &&
                    f->TableName().compare(alias, Qt::CaseInsensitive) != 0)
                    continue;
                // Marks the joined table as filtered for the join optimisation. A search for
                // clients without orders shows why a NULL test needs more: it looks for the rows
                // an outer join leaves empty, and an inner join would return none of them.
                f->Filtered = true;
                if (isNullTest && (keyTested || (inType == QLatin1String("L") &&
                                                 f->TableName().compare(cstr("TABLE_NAME"), Qt::CaseInsensitive) == 0)))
                    f->KeepOuterJoin = true;
            }
        }
        // Lookups and composed lines have added their own lines by now and left this one empty,
        // which addLine ignores.
        if (describe)
            addLine(title, line);
    }
    // The frame's conditions come after those of the rows and can make the result filtered by
    // themselves.
    if (Frame && Frame->AddConditions(target))
        filtered = true;
    return filtered;
}

// Puts the frame's lines before those of the rows. It reads DescriptionLines, so it shows the
// state of the last BuildFilterConditions.
QString TStatFilterRows::BuildFilterHeaderText(const QFont &font, double pixelsPerCm,
                                               const std::function<double()> &widthCm)
{
    if (!widthCm)
        return QString();
    QStringList atoms;
    if (Frame)
        Frame->AddDescriptionLines(atoms);
    atoms += DescriptionLines;
    // The leading colons pick the free function; the member of the same name would otherwise hide
    // it.
    return ::BuildFilterHeaderText(atoms, font, pixelsPerCm, widthCm(), texts_->GetConst(10));
}

// Gives the parameter the first value found, asking in turn the parameter rows, the visible filter
// rows, the active filters, the frame and the batch's rows. False means nobody had one, and
// BindRequestParams then excludes a WHERE condition unless it accepts NULL.
bool TStatFilterRows::ResolveParam(TParam &param, bool notWhere)
{
    using namespace filterconditions_cpp;
    QString n = param.Name;
    bool wantHigh = false;
    // The suffix asks for the high bound: PERIOD reads the low field of the row PERIOD and
    // PERIOD_1 its high one.
    if (n.endsWith(QLatin1String("_1"))) {
        n.chop(2);
        wantHigh = true;
    }
    if (n.compare(QLatin1String("SYS_OUT_CURRENCY_COURS"), Qt::CaseInsensitive) == 0) {
        const double rate = Frame ? Frame->GetRate() : 1.0;
        param.DataType = ftFloat;
        // A missing frame or a rate of zero or less gives 1, so amounts multiplied or divided by
        // it stay usable.
        param.SetAsFloat(rate > 0 ? rate : 1.0);
        return true;
    }
    if (filters_ && values_) {
        // The rows are walked from here: the caller's row is kept.
        const int recNo = filters_->RecNo();
        const auto keep = OnScopeExit([&] {
            if (recNo > 0)
                filters_->SetRecNo(recNo);
        });
        TField *met = nullptr;
        // The row's value gives the parameter when it holds one.
        auto take = [&](TPlaced *row) {
            TField *f = valueField(*row, wantHigh);
            // Remembered even when empty: it shows that a row of this name exists, and its type is
            // needed for a NULL further down.
            if (f)
                met = f;
            if (!holdsValue(f))
                return false;
            param.AssignField(f);
            return true;
        };
        // Parameter rows have their own pass, so they win over a filter row of the same name
        // wherever either stands in the list.
        for (filters_->First(); !filters_->Eof(); filters_->Next()) {
            TPlaced *row = placedOfCurrent();
            if (!row || str(filters_, "TYPE") != QLatin1String("P") ||
                str(filters_, "ALIAS").compare(n, Qt::CaseInsensitive) != 0)
                continue;
            RefreshActiveFilterValues();
            if (take(row))
                return true;
        }
        for (filters_->First(); !filters_->Eof(); filters_->Next()) {
            TPlaced *row = placedOfCurrent();
            if (!row || str(filters_, "TYPE") == QLatin1String("P") || flag(filters_, "HIDDEN") ||
                str(filters_, "PRM_NAME").compare(n, Qt::CaseInsensitive) != 0)
                continue;
            if (IsLookupFilterRow()) {
                // A single parameter can take just one key. With none or several it is set to NULL
                // and the search goes on, so a later source can still replace that; key lists are
                // the work of ReplaceSelectionParam.
                if (row->State.LookupKeys.size() == 1) {
                    param.DataType = ftInteger;
                    param.SetAsInteger(IntegerKeyList(row->State.LookupKeys, str(filters_, "TITLE")).toInt());
                    return true;
                }
                param.SetValue(QVariant());
                continue;
            }
            if (take(row))
                return true;
        }
        // Outside WHERE an empty row is an answer in itself, a NULL of the field's type, and the
        // later sources are not asked. For a WHERE parameter the search continues with them.
        if (notWhere && met) {
            param.DataType = met->DataType();
            param.SetValue(QVariant());
            return true;
        }
    }
    if (resolveFromActiveFilters(param, n))
        return true;
    if (Frame && Frame->ResolveFrameParam(param))
        return true;
    // The test against this keeps rows that are their own batch from calling themselves without
    // end.
    return BatchRows && BatchRows != this && BatchRows->ResolveParam(param, notWhere);
}
