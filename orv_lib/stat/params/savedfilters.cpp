// The composed filter's lines as a data set, and the manual and composed
// filters saved under names in the report's settings file.
#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/stat/design/statquery_files.h"
#include "orv_lib/stat/header/reportsection.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/params/rowcolumns.h"

namespace savedfilters_cpp {

using stat_rowcolumns::str;
TField *fld(TDataSet *ds, const char *name) { return ds->FieldByName(QString::fromLatin1(name)); }

// Each list section maps a number to a filter's name, and the filter itself stands in a section
// ending in that number: entry 3 of MANUAL_FILTERS belongs to MANUAL_FILTER3, entry 3 of
// COMPOSED_FILTERS to COMPOSED_FILTER3.
const QString manualList = QStringLiteral("MANUAL_FILTERS"), composedList = QStringLiteral("COMPOSED_FILTERS");

// The number of the entry named name (case ignored), else the smallest
// number from 1 not yet used.
int numberFor(TIniFileFake &ini, const QString &section, const QString &name)
{
    TStringList lines;
    ini.ReadSectionValues(section, &lines);
    QSet<int> used;
    for (int i = 0; i < lines.Count(); ++i) {
        bool ok = false;
        const int n = lines.Names(i).toInt(&ok);
        // A key that is no number neither names a filter nor takes up a number.
        if (!ok)
            continue;
        if (UnwrapIniBlanks(lines.ValueFromIndex(i)).compare(name, Qt::CaseInsensitive) == 0)
            return n;
        used.insert(n);
    }
    // With 1, 2 and 4 in use the loop stops at 3, so the number of a deleted filter is given out
    // again.
    int n = 1;
    while (used.contains(n))
        ++n;
    return n;
}

// Writes in one transaction, rolled back on error; then to disk.
template <class F> void inTransaction(TIniFileFake &ini, F &&write)
{
    ini.StartTransaction();
    // The rethrow matters to the callers: what they do after this call, such as taking over the
    // new last name, does not happen when a write fails.
    try {
        write();
        ini.Commit();
    } catch (...) {
        ini.Rollback();
        throw;
    }
    // Reached only after the commit, so an error raised here goes to the caller without a
    // rollback.
    ini.UpdateFile();
}

} // namespace savedfilters_cpp

TOrvClientDataSet *TStatFilterRows::ComposedFilter()
{
    // Made on the first call and kept, so later calls share one data set and one cursor: a method
    // that walks the lines moves the position for the others too.
    if (comp_)
        return comp_.get();
    comp_ = std::make_unique<TOrvClientDataSet>();
    comp_->SetName(QStringLiteral("TComp"));
    const struct {
        const char *Name;
        TFieldType Type;
        int Size;
    } columns[] = {{"FILTER_ID", ftInteger, 0}, {"ORDER", ftInteger, 0},  {"TABLE", ftString, 150},
                   {"FIELD", ftString, 150},    {"OPER", ftString, 30},   {"VAL1", ftString, 250},
                   {"VAL2", ftString, 250},     {"INT", ftBoolean, 0},    {"ROOT", ftBoolean, 0},
                   {"SVAL", ftString, 50},      {"OP_IND", ftInteger, 0}, {"SPLIT", ftBoolean, 0},
                   {"AF1", ftBoolean, 0},       {"AF2", ftBoolean, 0},    {"OP", ftInteger, 0}};
    for (const auto &c : columns)
        comp_->FieldDefs().Add(QString::fromLatin1(c.Name), c.Type, c.Size);
    comp_->SetLogChanges(false);
    comp_->CreateDataSet();
    // First and Next follow the ORDER of the filter rows, not the order in which lines were added.
    // Saving and composedLinesFromDataSet both walk the lines in this order.
    comp_->SetIndexFieldNames(QStringLiteral("ORDER"));
    return comp_.get();
}

// Adds one line for the filter row filterId and returns false, adding nothing, when that row is
// not found. The second of each pair comes first in the arguments: af2 before af1, value2 before
// value1. A swapped call still compiles.
bool TStatFilterRows::AddComposedLine(int filterId, int operatorIndex, int connective, bool af2, bool af1,
                                      const QString &value2, const QString &value1, bool split, bool interval)
{
    using namespace savedfilters_cpp;
    // locate also puts filters_ on the row, and the titles and ORDER read from filters_ further
    // down rely on that position.
    if (!filters_ || !locate(filterId))
        return false;
    const TStatFilterRowState *st = State(filterId);
    // The line's operator is an entry of the row's operator box.
    if (!st || st->List == TStatOperatorList::None)
        throw Exception(QStringLiteral("Wrong operation control"));
    TOrvClientDataSet *comp = ComposedFilter();
    // The line is a root line when no earlier line has the same filterId. The scan has to run
    // before Append, or it would meet the new line itself.
    bool root = true;
    for (comp->First(); !comp->Eof() && root; comp->Next())
        root = fld(comp, "FILTER_ID")->AsInteger() != filterId;
    QString group = str(filters_, "SGROUP_TITLE");
    if (group.isEmpty())
        group = str(filters_, "GROUP_TITLE");
    // The values shown: split dates as dates with the times apart, an
    // interval with its from- and to-words.
    const TFieldType kind = GetValueKind();
    const bool date = kind == ftDate || kind == ftTime || kind == ftDateTime;
    const QString from = texts_->GetConst(date ? 38 : 27), to = texts_->GetConst(date ? 39 : 28);
    QString v1 = value1, v2 = value2, times;
    // For 08:30 on the first date and 17:00 on the second, v1 and v2 keep only the dates and times
    // becomes a bracketed text with from-word 08:30 to-word 17:00. A value that is empty or does
    // not parse stays as it was given.
    if (split) {
        TDateTime d1 = 0, d2 = 0;
        const bool has1 = !value1.isEmpty() && TryStrToDateTime(value1, d1, FormatSettings());
        const bool has2 = !value2.isEmpty() && TryStrToDateTime(value2, d2, FormatSettings());
        // The fraction of a TDateTime is the time of day, and one second is 1/86400 of a day.
        // Anything up to half a second past midnight counts as a date without a time, which
        // absorbs rounding in the fraction.
        auto timed = [](TDateTime d) { return d - int(d) > 1.0 / 86400 / 2; };
        if (has1)
            v1 = FormatDateTime(QStringLiteral("dd/mm/yyyy"), d1);
        if (has2)
            v2 = FormatDateTime(QStringLiteral("dd/mm/yyyy"), d2);
        if ((has1 && timed(d1)) || (has2 && timed(d2))) {
            times = from + QLatin1Char(' ') + FormatDateTime(QStringLiteral("hh:nn"), d1);
            if (has2)
                times += QLatin1Char(' ') + to + QLatin1Char(' ') + FormatDateTime(QStringLiteral("hh:nn"), d2);
            times = QStringLiteral(" (") + times + QLatin1Char(')');
        }
    }
    QString shown = v1;
    // Without an interval only the first value is shown. With one, an empty bound is left out
    // together with its word.
    if (interval) {
        if (!value1.isEmpty() && !value2.isEmpty())
            shown = QStringLiteral("%1 %2 %3 %4%5").arg(from, v1, to, v2, times);
        else if (!value1.isEmpty())
            shown = QStringLiteral("%1 %2%3").arg(from, v1, times);
        else
            shown = QStringLiteral("%1 %2%3").arg(to, v2, times);
    }
    comp->Append();
    fld(comp, "FILTER_ID")->SetAsInteger(filterId);
    fld(comp, "ORDER")->SetAsInteger(str(filters_, "ORDER").toInt());
    fld(comp, "ROOT")->SetAsBoolean(root);
    // Only the root line carries the group and field titles. Further lines of the same row leave
    // them empty, so the titles appear once per row.
    fld(comp, "TABLE")->SetAsString(root ? group : QString());
    fld(comp, "FIELD")->SetAsString(root ? str(filters_, "TITLE") : QString());
    fld(comp, "OPER")->SetAsString(st ? st->Operators.value(operatorIndex).toLower() : QString());
    // The values are stored as given, not in the shown form, because saving writes these columns
    // and loading passes them through this method again.
    fld(comp, "VAL1")->SetAsString(value1);
    fld(comp, "VAL2")->SetAsString(value2);
    fld(comp, "INT")->SetAsBoolean(interval);
    // Cut to the 50 characters that the SVAL column is declared with.
    fld(comp, "SVAL")->SetAsString(shown.left(50));
    fld(comp, "OP_IND")->SetAsInteger(operatorIndex);
    fld(comp, "SPLIT")->SetAsBoolean(split);
    fld(comp, "AF1")->SetAsBoolean(af1);
    fld(comp, "AF2")->SetAsBoolean(af2);
    // The connective is reduced to two values: a negative one becomes -1, and zero or more becomes
    // 1, which composedLinesFromDataSet reads as Or.
    fld(comp, "OP")->SetAsInteger(connective < 0 ? -1 : 1);
    comp->Post();
    comp->First();
    return true;
}

void TStatFilterRows::composedLinesFromDataSet()
{
    using namespace savedfilters_cpp;
    // If the data set was never made, ComposedLines stays as it is. A data set that exists but has
    // no lines empties it.
    if (!comp_)
        return;
    ComposedLines.clear();
    for (comp_->First(); !comp_->Eof(); comp_->Next()) {
        TStatComposedLine line;
        line.Operator = fld(comp_.get(), "OP_IND")->AsInteger();
        line.Interval = fld(comp_.get(), "INT")->AsBoolean();
        line.Or = fld(comp_.get(), "OP")->AsInteger() != -1;
        line.Split = fld(comp_.get(), "SPLIT")->AsBoolean();
        line.ActiveFilter1 = fld(comp_.get(), "AF1")->AsBoolean();
        line.ActiveFilter2 = fld(comp_.get(), "AF2")->AsBoolean();
        line.Value1 = fld(comp_.get(), "VAL1")->AsString();
        line.Value2 = fld(comp_.get(), "VAL2")->AsString();
        // Lines are grouped by filter row, and within a row they keep the order of the walk.
        ComposedLines[fld(comp_.get(), "FILTER_ID")->AsInteger()].append(line);
    }
}

// Gives number and name pairs in the order of the section's entries. The numbers are what
// LoadManualFilter, LoadComposedFilter and DeleteSavedFilter expect; entries whose key is not a
// positive number are passed over.
QList<std::pair<int, QString>> TStatFilterRows::SavedFilters(TIniFileFake &settings, bool composed)
{
    using namespace savedfilters_cpp;
    TStringList lines;
    settings.ReadSectionValues(composed ? composedList : manualList, &lines);
    QList<std::pair<int, QString>> out;
    for (int i = 0; i < lines.Count(); ++i) {
        bool ok = false;
        const int n = lines.Names(i).toInt(&ok);
        if (ok && n > 0)
            out.append({n, UnwrapIniBlanks(lines.ValueFromIndex(i))});
    }
    return out;
}

// Saves under the number already held by this name, or under a free one, and returns it. A name
// that differs only in case replaces the old filter and rewrites the listed name in the new
// spelling.
int TStatFilterRows::SaveManualFilter(TIniFileFake &settings, const QString &name)
{
    using namespace savedfilters_cpp;
    const int n = numberFor(settings, manualList, name);
    const QString section = QStringLiteral("MANUAL_FILTER") + QString::number(n);
    // Splitting at the line feed and then dropping one trailing carriage return accepts both line
    // endings: a CR LF b LF c gives the three lines a, b and c.
    QStringList lines = ManualFilter.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    inTransaction(settings, [&] {
        // Erased first, so that a text shorter than the saved one leaves no old lines behind.
        settings.EraseSection(section);
        statquery_files::WriteSafe(settings, manualList, QString::number(n), name);
        statquery_files::WriteSafeLines(settings, section, QStringLiteral("Lines"), QStringLiteral("L"), lines);
    });
    // Set only once the write has succeeded; after an error the former name stays.
    LastManualFilter = name;
    return n;
}

void TStatFilterRows::LoadManualFilter(TIniFileFake &settings, int number)
{
    const QString section = QStringLiteral("MANUAL_FILTER") + QString::number(number);
    // A number that is not in the list leaves LastManualFilter unchanged.
    for (const auto &[n, name] : SavedFilters(settings, false))
        if (n == number)
            LastManualFilter = name;
    QStringList lines;
    // For a missing section the count is -1, the loop does not run, and ManualFilter becomes
    // empty.
    const int count = settings.ReadInteger(section, QStringLiteral("Lines"), -1);
    for (int i = 0; i < count; ++i) {
        const QString line = UnwrapIniBlanks(settings.ReadString(section, QStringLiteral("L") + QString::number(i), QString()));
        // Blank lines are dropped, so the text can come back shorter than it was saved: the lines
        // a, blank, b are joined as a CR LF b.
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    ManualFilter = lines.join(QStringLiteral("\r\n"));
}

// Stores only what AddComposedLine takes as arguments. Titles, operator text, ROOT, ORDER and SVAL
// are left out, because loading works them out again from the report's current filter rows.
int TStatFilterRows::SaveComposedFilter(TIniFileFake &settings, const QString &name)
{
    using namespace savedfilters_cpp;
    const int n = numberFor(settings, composedList, name);
    const QString section = QStringLiteral("COMPOSED_FILTER") + QString::number(n);
    TOrvClientDataSet *comp = ComposedFilter();
    inTransaction(settings, [&] {
        settings.EraseSection(section);
        statquery_files::WriteSafe(settings, composedList, QString::number(n), name);
        settings.WriteInteger(section, QStringLiteral("Lines"), comp->RecordCount());
        int i = 0;
        for (comp->First(); !comp->Eof(); comp->Next()) {
            // The line keys count from 1, so the first line has FILTER_ID_1. LoadComposedFilter
            // has to count the same way.
            const QString k = QString::number(++i);
            auto flag = [&](const char *field) { return fld(comp, field)->AsBoolean() ? 1 : 0; };
            settings.WriteInteger(section, QStringLiteral("FILTER_ID_") + k, fld(comp, "FILTER_ID")->AsInteger());
            settings.WriteInteger(section, QStringLiteral("INT_") + k, flag("INT"));
            statquery_files::WriteSafe(settings, section, QStringLiteral("VAL1_") + k, fld(comp, "VAL1")->AsString());
            statquery_files::WriteSafe(settings, section, QStringLiteral("VAL2_") + k, fld(comp, "VAL2")->AsString());
            settings.WriteInteger(section, QStringLiteral("OP_IND_") + k, fld(comp, "OP_IND")->AsInteger());
            settings.WriteInteger(section, QStringLiteral("SPLIT_") + k, flag("SPLIT"));
            settings.WriteInteger(section, QStringLiteral("AF1_") + k, flag("AF1"));
            settings.WriteInteger(section, QStringLiteral("AF2_") + k, flag("AF2"));
            settings.WriteInteger(section, QStringLiteral("OP_") + k, fld(comp, "OP")->AsInteger());
        }
    });
    // The walk ended behind the last line, so the cursor is put back on the first.
    comp->First();
    LastComposedFilter = name;
    return n;
}

// Replaces the composed filter in three steps: check the stored lines, empty the data set, add the
// lines one by one. A section without a Lines entry counts as zero lines and so just empties the
// filter.
void TStatFilterRows::LoadComposedFilter(TIniFileFake &settings, int number)
{
    const QString section = QStringLiteral("COMPOSED_FILTER") + QString::number(number);
    const int count = settings.ReadInteger(section, QStringLiteral("Lines"), 0);
    // A line of a row without operator box is refused before the lines in
    // the grid go.
    for (int i = 1; i <= count; ++i) {
        const int id = settings.ReadInteger(section, QStringLiteral("FILTER_ID_") + QString::number(i), 0);
        // This is the same condition under which AddComposedLine throws. Testing it up front keeps
        // that error from striking halfway, when the old lines are already gone.
        if (filters_ && locate(id))
            if (const TStatFilterRowState *st = State(id); !st || st->List == TStatOperatorList::None)
                throw Exception(QStringLiteral("Wrong operation control"));
    }
    TOrvClientDataSet *comp = ComposedFilter();
    // The cursor may stand anywhere, even behind the last line, so each round goes to the first
    // line before deleting.
    while (!comp->IsEmpty()) {
        comp->First();
        comp->Delete();
    }
    for (const auto &[n, name] : SavedFilters(settings, true))
        if (n == number)
            LastComposedFilter = name;
    for (int i = 1; i <= count; ++i) {
        const QString k = QString::number(i);
        // A missing key gives the default: no flags set, operator index 0, and a connective of 1,
        // which means Or.
        auto num = [&](const QString &key, int def) { return settings.ReadInteger(section, key + k, def); };
        auto text = [&](const QString &key) { return UnwrapIniBlanks(settings.ReadString(section, key + k, QString())); };
        // A line of a row the report no longer has is dropped.
        AddComposedLine(num(QStringLiteral("FILTER_ID_"), 0), num(QStringLiteral("OP_IND_"), 0),
                        num(QStringLiteral("OP_"), 1), num(QStringLiteral("AF2_"), 0) == 1,
                        num(QStringLiteral("AF1_"), 0) == 1, text(QStringLiteral("VAL2_")), text(QStringLiteral("VAL1_")),
                        num(QStringLiteral("SPLIT_"), 0) == 1, num(QStringLiteral("INT_"), 0) == 1);
    }
}

// The list entry and the filter's section go in one transaction, so a failure does not leave a
// name without its filter or a filter without its name.
void TStatFilterRows::DeleteSavedFilter(TIniFileFake &settings, bool composed, int number)
{
    using namespace savedfilters_cpp;
    inTransaction(settings, [&] {
        settings.DeleteKey(composed ? composedList : manualList, QString::number(number));
        settings.EraseSection((composed ? QStringLiteral("COMPOSED_FILTER") : QStringLiteral("MANUAL_FILTER")) +
                              QString::number(number));
    });
}
