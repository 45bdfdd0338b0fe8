// The parameter state of the filter rows: collected from the rows into the
// five sections and applied back to them.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/dbkernel/base/namelist.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/rowcolumns.h"
#include "orv_lib/stat/resources/resrefs.h"
#include "orv_lib/stat/resources/restypes.h"

#include <QtCore/QHash>

namespace paramstate_cpp {

using stat_rowcolumns::TRowColumn;

// The format holds no seconds, so a value of 14:30:45 is stored as 14:30 and comes back that way.
const QString kDateFormat = QStringLiteral("dd/mm/yyyy hh:nn");

bool isDateKind(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// A missing field, a null and an empty text all read as an empty string, which GetParamState takes
// as "write no line". The row's kind, not the field's own type, decides whether the value is
// formatted as a date.
QString valueText(TField *f, TFieldType kind)
{
    if (!f || f->IsNull() || f->AsString().isEmpty())
        return QString();
    return isDateKind(kind) ? FormatDateTime(kDateFormat, f->AsDateTime()) : f->AsString();
}

// The counterpart of valueText. A date text that does not parse is still handed to the field as a
// string, so the field decides what becomes of it.
void setValueText(TField *f, TFieldType kind, const QString &text)
{
    if (!f)
        return;
    TDateTime d = 0;
    if (isDateKind(kind) && TryStrToDateTime(text, d, FormatSettings()))
        f->SetAsDateTime(d);
    else
        f->SetAsString(text);
}

// A name=value line's parts.
std::pair<QString, QString> split(const QString &line)
{
    // Only the first equals sign separates, so a value may hold more of them: "L0=a=b" gives the
    // key L0 and the value a=b. A line without one is a key with an empty value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? std::pair{line, QString()} : std::pair{line.left(eq), line.mid(eq + 1)};
}

// The lines of a section by their upper-cased keys.
using TKeys = QHash<QString, QString>;
// A section that is absent (null) gives an empty table, so callers need no test of their own. When
// a key occurs twice, the later line wins.
TKeys keysOf(const QStringList *lines)
{
    TKeys out;
    if (lines)
        for (const QString &l : *lines) {
            const auto [k, v] = split(l);
            out.insert(k.toUpper(), v);
        }
    return out;
}

// The key is upper-cased because keysOf stores its keys that way. A missing key and a text that is
// not a whole number both give def, so an absent "Lines" with def 0 makes the loops over it run
// zero times.
int intOf(const TKeys &keys, const QString &key, int def)
{
    bool ok = false;
    const int n = keys.value(key.toUpper()).trimmed().toInt(&ok);
    return ok ? n : def;
}

// The resource reference of a lookup row's record: its resource of the
// registry (record type, the code of the table and the key), else, as the
// registry registers nothing in this system, that code itself.
QString recordReference(const QString &tableName, const QString &key)
{
    // An empty code is returned as it is; GetParamState removes such references before it joins
    // the list.
    const QString code = MakeResourceCode(tableName, key.trimmed());
    if (code.isEmpty())
        return code;
    const TResourceInfo *resource = Resources().RegisterResourceLink(nullptr, rtTableRecord, code, false);
    return resource ? resource->Code : code;
}

// The record's code of a stored reference: the code of its resource in the
// registry, else the reference itself (without a storage the registry is
// not asked, so that it does not note every code it cannot know).
QString recordCode(const QString &reference)
{
    if (!Resources().GetResourceStorage())
        return reference;
    const TResourceInfo *resource = Resources().FindResourceByCode(rtTableRecord, reference);
    return resource ? resource->Code : reference;
}

} // namespace paramstate_cpp

// Reads every placed row into key lines that carry the filter id, such as P12, L12, H12, AF1_12,
// O12 and SPLIT12, then adds the manual and the composed filter. SetParamState reads the same
// keys, so a change of a key's form has to be made in both. The sections named here must exist in
// state, as the results of Find are used without a test.
void TStatFilterRows::GetParamState(TParamStateSections &state)
{
    using namespace paramstate_cpp;
    // Cleared ahead of the test for a filter table, so that without one the caller gets empty
    // sections and not the lines of an earlier call.
    for (TParamStateSection &s : state.Sections)
        s.Lines.clear();
    QStringList &params = *state.Find(QStringLiteral("PARAMS"));
    QStringList &ops = *state.Find(QStringLiteral("OPERATORS"));
    QStringList &splits = *state.Find(QStringLiteral("SPLIT"));
    if (!filters_)
        return;
    // The pass below moves the cursor of the shared filter table; the bookmark brings the user's
    // row back afterwards.
    const TBookmark at = filters_->GetBookmark();
    // An edit still open in the value record is completed first, so that the pass reads posted
    // values.
    if (values_ && (values_->State() == dsEdit || values_->State() == dsInsert))
        values_->Post();
    const TRowColumn filterId(filters_, "FILTER_ID"), afExists(filters_, "AF_EXISTS");
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        const int id = filterId.num();
        // A row that is not placed has no state to save and leaves no line in any section.
        TPlaced *row = placedOf(id);
        if (!row)
            continue;
        const TRowDef def = rowDef(id, row);
        TStatFilterRowState &st = row->State;
        const QString sid = QString::number(id);
        // Written for 0 as well as 1, whenever the row has a split field; the loader takes
        // everything but "1", a missing line included, as not split.
        if (TField *sp = def.Split.In(values_.get()))
            splits << QStringLiteral("SPLIT%1=%2")
                          .arg(sid, sp->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
        // A row is saved as one of three kinds, tested in this order: check list, lookup, low and
        // high value. With the keys 3 and 7 ticked in row 12 the line is P12=3,7; with nothing
        // ticked there is no line.
        if (st.CheckList) {
            QStringList keys;
            for (st.CheckList->First(); !st.CheckList->Eof(); st.CheckList->Next())
                if (st.CheckList->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean())
                    keys << st.CheckList->FieldByName(QStringLiteral("KEY"))->AsString();
            st.CheckList->First();
            if (!keys.isEmpty())
                params << QStringLiteral("P%1=%2").arg(sid, keys.join(QLatin1Char(',')));
        } else if (def.Lookup) {
            // Only LookupKeys is saved. Codes that were entered but have no keys yet are therefore
            // passed to the controls first, which get the chance to turn them into keys.
            if (st.LookupKeys.isEmpty() && !st.LookupCodes.isEmpty() && Controls)
                Controls->LookupCodesExit(id);
            QStringList refs;
            for (const QString &key : st.LookupKeys)
                refs << recordReference(def.TableName, key);
            // Keys without a resource code would leave empty places between the commas.
            refs.removeAll(QString());
            if (!refs.isEmpty())
                params << QStringLiteral("P%1=%2").arg(sid, refs.join(QLatin1Char(',')));
        } else if (values_) {
            // The two bounds are independent: a row with only an upper bound gets an H line and no
            // L line.
            const QString low = valueText(def.Low.In(values_.get()), def.Kind);
            const QString high = valueText(def.High.In(values_.get()), def.Kind);
            if (!low.isEmpty())
                params << QStringLiteral("L%1=%2").arg(sid, low);
            if (!high.isEmpty())
                params << QStringLiteral("H%1=%2").arg(sid, high);
        }
        // The choices are held as titles but stored as aliases; restoreActiveFilters in
        // SetParamState turns them back.
        if (afExists.flag()) {
            if (!st.ActiveFilter1.isEmpty())
                params << QStringLiteral("AF1_%1=%2").arg(sid, FindAliasByTitle(st.ActiveFilter1));
            if (!st.ActiveFilter2.isEmpty())
                params << QStringLiteral("AF2_%1=%2").arg(sid, FindAliasByTitle(st.ActiveFilter2));
        }
        // Only an operator that differs from the row's default is stored. A row without a line
        // gets the default in force at loading time, so a later change of that default also
        // changes what such a saved set means.
        if (st.List != TStatOperatorList::None && st.Operator != defaultOperatorOf(st.List, def))
            ops << QStringLiteral("O%1=%2").arg(sid, QString::number(st.Operator));
    }
    if (filters_->BookmarkValid(at))
        filters_->GotoBookmark(at);

    // Splitting at the line feed leaves the carriage return of a CR LF pair at the end of each
    // line, which the loop takes off.
    QStringList manual = ManualFilter.split(QLatin1Char('\n'));
    for (QString &l : manual)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The text is tested and not the list, because splitting an empty text still gives a list of
    // one empty line.
    if (!ManualFilter.isEmpty()) {
        QStringList &m = *state.Find(QStringLiteral("MANUAL_FILTER"));
        // The count comes first and the lines are numbered from 0: two lines a and b become
        // Lines=2, L0=a, L1=b.
        m << QStringLiteral("Lines=%1").arg(manual.size());
        for (int i = 0; i < manual.size(); ++i)
            m << QStringLiteral("L%1=%2").arg(QString::number(i), manual[i]);
    }
    if (comp_ && !comp_->IsEmpty()) {
        QStringList &c = *state.Find(QStringLiteral("COMPOSED_FILTER"));
        c << QStringLiteral("Lines=%1").arg(comp_->RecordCount());
        int k = 0;
        auto f = [this](const char *name) { return comp_->FieldByName(QString::fromLatin1(name)); };
        auto bit = [&](const char *name) { return f(name)->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0"); };
        for (comp_->First(); !comp_->Eof(); comp_->Next()) {
            // Composed lines are numbered from 1, unlike the manual ones, and the loader counts
            // the same way.
            const QString n = QString::number(++k);
            // VAL1 and VAL2 hold an active filter's title when their AF1 or AF2 bit is set, and
            // are then stored as its alias; otherwise the value is stored as it stands. The bits
            // are saved too, since the loader needs them to know which of the two it reads.
            c << QStringLiteral("FILTER_ID_%1=%2").arg(n, f("FILTER_ID")->AsString())
              << QStringLiteral("OP_IND_%1=%2").arg(n, f("OP_IND")->AsString())
              << QStringLiteral("OP_%1=%2").arg(n, f("OP")->AsString())
              << QStringLiteral("INT_%1=%2").arg(n, bit("INT")) << QStringLiteral("SPLIT_%1=%2").arg(n, bit("SPLIT"))
              << QStringLiteral("AF1_%1=%2").arg(n, bit("AF1")) << QStringLiteral("AF2_%1=%2").arg(n, bit("AF2"))
              << QStringLiteral("VAL1_%1=%2")
                     .arg(n, f("AF1")->AsBoolean() ? FindAliasByTitle(f("VAL1")->AsString()) : f("VAL1")->AsString())
              << QStringLiteral("VAL2_%1=%2")
                     .arg(n, f("AF2")->AsBoolean() ? FindAliasByTitle(f("VAL2")->AsString()) : f("VAL2")->AsString());
        }
        comp_->First();
    }
}

// Works in a fixed order: the composed lines are checked, the old state is cleared, one pass sets
// values from PARAMS, a second pass sets the operators, and the manual and composed filters
// follow. The values are set before OperatorChanged is reported, and the composed lines are added
// when the rows are already restored.
void TStatFilterRows::SetParamState(const TParamStateSections &state)
{
    using namespace paramstate_cpp;
    if (!filters_)
        return;
    // A composed line of a row without operator box is refused before any
    // value changes.
    {
        const TKeys composed = keysOf(state.Find(QStringLiteral("COMPOSED_FILTER")));
        for (int k = 1, n = intOf(composed, QStringLiteral("Lines"), 0); k <= n; ++k) {
            const int id = intOf(composed, QStringLiteral("FILTER_ID_") + QString::number(k), 0);
            // A line whose row cannot be found passes this check; only a row that is present but
            // has no state or no operator list refuses the whole set.
            if (locate(id))
                if (const TStatFilterRowState *st = State(id); !st || st->List == TStatOperatorList::None)
                    throw Exception(QStringLiteral("Wrong operation control"));
        }
    }
    ClearFilterRows(true);
    if (comp_)
        while (!comp_->IsEmpty()) {
            comp_->First();
            comp_->Delete();
        }
    // The keys by row, in their stored order: one pass over the table
    // applies them.
    const QStringList *params = state.Find(QStringLiteral("PARAMS"));
    // Grouping by row id lets the pass over the table look up its lines directly, while each list
    // keeps the order in which the lines were stored.
    QHash<int, QList<std::pair<QString, QString>>> byRow;
    QHash<QString, QString> activeFilters, splits;
    for (const QString &line : params ? *params : QStringList()) {
        const auto [key, value] = split(line);
        // The prefix decides where the id begins: AF1_12 and AF2_12 lose four characters, P12, L12
        // and H12 lose one, and all of them end up under row 12.
        const bool af = key.startsWith(QLatin1String("AF"), Qt::CaseInsensitive);
        if (af)
            activeFilters.insert(key.toUpper(), value);
        byRow[(af ? key.mid(4) : key.mid(1)).toInt()].append({key, value});
    }
    if (const QStringList *lines = state.Find(QStringLiteral("SPLIT")))
        for (const QString &line : *lines) {
            const auto [key, value] = split(line);
            splits.insert(key.toUpper(), value);
        }
    QHash<int, QString> operators;
    if (const QStringList *lines = state.Find(QStringLiteral("OPERATORS")))
        for (const QString &line : *lines) {
            const auto [key, value] = split(line);
            bool ok = false;
            // A key whose rest is not a number is dropped here, so that it cannot be taken for the
            // operator of row 0.
            const int id = key.mid(1).toInt(&ok);
            if (ok)
                operators.insert(id, value);
        }
    const TBookmark at = filters_->GetBookmark();
    const TRowColumn filterId(filters_, "FILTER_ID"), afExists(filters_, "AF_EXISTS");

    // The active-filter choices of the current row from the aliases stored.
    auto restoreActiveFilters = [&](int id, TStatFilterRowState &st) {
        // A row without the active-filter option keeps its state untouched. For the others a
        // missing alias clears the choice, and the button state follows from whether either title
        // is left.
        if (!afExists.flag())
            return;
        const QString sid = QString::number(id);
        const QString a1 = activeFilters.value(QStringLiteral("AF1_") + sid);
        const QString a2 = activeFilters.value(QStringLiteral("AF2_") + sid);
        st.ActiveFilter1 = a1.isEmpty() ? QString() : FindTitleByAlias(a1);
        st.ActiveFilter2 = a2.isEmpty() ? QString() : FindTitleByAlias(a2);
        st.ActiveFilterDown = !st.ActiveFilter1.isEmpty() || !st.ActiveFilter2.isEmpty();
    };
    // Applies one stored line to its row. It is called once for each line, so a row with both L12
    // and H12 sets its split flag and active filters twice, with the same result.
    auto applyKey = [&](TPlaced &row, const TRowDef &def, const QString &key, const QString &value) {
        const int id = row.FilterId;
        const bool af = key.startsWith(QLatin1String("AF"), Qt::CaseInsensitive);
        const QChar letter = key.at(0).toUpper();
        TStatFilterRowState &st = row.State;
        // The split field comes from the row's own definition when it has one, else from a value
        // field named after the id, such as SPLIT12. Neither needs to exist.
        const auto own = rowDefs_.constFind(id);
        TField *sp = own != rowDefs_.constEnd() ? own->Split.In(values_.get())
                     : values_                 ? values_->FindField(QStringLiteral("SPLIT") + QString::number(id))
                                               : nullptr;
        if (sp)
            sp->SetAsBoolean(splits.value(QStringLiteral("SPLIT") + QString::number(id)) == QLatin1String("1"));
        // An AF line has no value for the row's fields, and an empty value changes none; both go
        // straight on to the active filters.
        if (!value.isEmpty() && !af) {
            if (st.CheckList && letter == QLatin1Char('P')) {
                const QStringList keys = SplitNameList(value, TNameSeparators::Comma);
                for (st.CheckList->First(); !st.CheckList->Eof(); st.CheckList->Next()) {
                    const bool on = keys.contains(st.CheckList->FieldByName(QStringLiteral("KEY"))->AsString());
                    // Only entries whose tick differs are edited and posted. Keys in the stored
                    // list that no longer exist in the check list are passed over without notice.
                    if (on != st.CheckList->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean()) {
                        st.CheckList->Edit();
                        st.CheckList->FieldByName(QStringLiteral("ACTIVE"))->SetAsBoolean(on);
                        st.CheckList->Post();
                    }
                }
                st.CheckList->First();
                if (Controls)
                    Controls->CheckListChanged(id);
            } else if (def.Lookup && letter == QLatin1Char('P')) {
                QStringList keys;
                for (const QString &ref : SplitNameList(value, TNameSeparators::Comma)) {
                    // The part of the record's code after its last
                    // separator.
                    QString prefix, rest;
                    const QString code = recordCode(ref);
                    if (!SplitResourceCode(code, prefix, rest))
                        rest = code;
                    // Lookup keys are whole numbers; a reference whose last part is not one is
                    // left out while the others are kept.
                    bool ok = false;
                    rest.toLongLong(&ok);
                    if (ok)
                        keys << rest;
                }
                st.LookupKeys = keys;
                // While Binding is set the keys are stored but the controls are not told.
                if (!Binding && Controls)
                    Controls->LookupKeysChanged(id);
            } else if (values_ && (letter == QLatin1Char('L') || letter == QLatin1Char('H'))) {
                setValueText((letter == QLatin1Char('H') ? def.High : def.Low).In(values_.get()), def.Kind, value);
            }
        }
        restoreActiveFilters(id, st);
    };

    // One edit is opened for the whole pass, so the value record is posted once for all rows and
    // not once for each line.
    if (values_ && values_->State() == dsBrowse)
        values_->Edit();
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        const int id = filterId.num();
        TPlaced *row = placedOf(id);
        if (!row)
            continue;
        const auto keys = byRow.constFind(row->FilterId);
        if (keys == byRow.constEnd())
            continue;
        const TRowDef def = rowDef(id, row);
        // Each line has its own try block: a value that cannot be applied is reported through
        // OnApplyError, if set, and the remaining lines and rows are still applied.
        for (const auto &[key, value] : keys.value()) {
            try {
                applyKey(*row, def, key, value);
            } catch (const std::exception &e) {
                if (OnApplyError)
                    OnApplyError(QString::fromUtf8(e.what()));
            }
        }
    }
    if (values_ && (values_->State() == dsEdit || values_->State() == dsInsert))
        values_->Post();

    // The operators: the stored one when it is in range, the default for a
    // row without one (the boolean rows' choices in one edit of the value
    // record).
    if (values_)
        values_->Edit();
    for (filters_->First(); !filters_->Eof(); filters_->Next()) {
        const int id = filterId.num();
        TPlaced *row = placedOf(id);
        if (!row)
            continue;
        TStatFilterRowState &st = row->State;
        const auto it = operators.constFind(row->FilterId);
        // Also reaches rows that have an operator line but no PARAMS line, which the first pass
        // skipped; their active filters are cleared here, as no alias is stored for them.
        if (it != operators.constEnd())
            restoreActiveFilters(row->FilterId, st);
        if (st.List == TStatOperatorList::None)
            continue;
        int target = defaultOperatorOf(st.List, rowDef(id, row));
        // For a row with five operators a stored 2 selects 2 and a stored -3 the default, while
        // -1, 5 or a text that is no number leaves the operator as it is. The comparison with the
        // current operator applies only to rows without a stored one.
        if (it != operators.constEnd()) {
            bool ok = false;
            const int index = it.value().trimmed().toInt(&ok);
            // Below -1: the default; -1 or out of range: passed over.
            if (!ok || index == -1 || index >= st.Operators.size())
                continue;
            if (index >= 0)
                target = index;
        } else if (st.Operator == target) {
            continue;
        }
        setOperator(*row, target, false);
        if (Controls)
            Controls->OperatorChanged(row->FilterId, target);
    }
    if (values_ && (values_->State() == dsEdit || values_->State() == dsInsert))
        values_->Post();

    // Blank or missing lines are dropped, although saving keeps them: Lines=3 with an empty L1
    // gives a text of two lines. Without the section the manual filter becomes empty.
    const TKeys manual = keysOf(state.Find(QStringLiteral("MANUAL_FILTER")));
    QStringList lines;
    for (int i = 0, n = intOf(manual, QStringLiteral("Lines"), 0); i < n; ++i) {
        const QString l = manual.value(QStringLiteral("L") + QString::number(i));
        if (!l.trimmed().isEmpty())
            lines << l;
    }
    ManualFilter = lines.join(QStringLiteral("\r\n"));

    const TKeys composed = keysOf(state.Find(QStringLiteral("COMPOSED_FILTER")));
    for (int k = 1, n = intOf(composed, QStringLiteral("Lines"), 0); k <= n; ++k) {
        const QString sk = QString::number(k);
        // A missing number reads as 0, except OP_, which falls back to 1.
        auto number = [&](const char *key, int def) { return intOf(composed, QString::fromLatin1(key) + sk, def); };
        const bool af1 = number("AF1_", 0) == 1, af2 = number("AF2_", 0) == 1;
        QString v1 = composed.value(QStringLiteral("VAL1_") + sk), v2 = composed.value(QStringLiteral("VAL2_") + sk);
        if (af1)
            v1 = FindTitleByAlias(v1);
        if (af2)
            v2 = FindTitleByAlias(v2);
        // The second operand goes before the first here, both for the flags and for the values,
        // and SPLIT before INT. The arguments share types, so a swap would compile unnoticed.
        AddComposedLine(number("FILTER_ID_", 0), number("OP_IND_", 0), number("OP_", 1), af2, af1, v2, v1,
                        number("SPLIT_", 0) == 1, number("INT_", 0) == 1);
    }
    if (filters_->BookmarkValid(at))
        filters_->GotoBookmark(at);
}
