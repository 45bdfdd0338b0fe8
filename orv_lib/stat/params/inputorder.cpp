// The input order of the filter rows.
#include "orv_lib/stat/params/inputorder.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/platform/data/dataset.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/stat/params/rowcolumns.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace inputorder_cpp {

using stat_rowcolumns::flag;
using stat_rowcolumns::num;
using stat_rowcolumns::str;

// Doubles each quote inside the text and wraps the result, so that commas and quotes in a caption
// survive the comma text: 5" pipe becomes "5"" pipe". The copy is needed because replace works in
// place.
QString quoted(const QString &text)
{
    QString t = text;
    return QLatin1Char('"') + t.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

void setInt(TDataSet *ds, const char *name, int v) { ds->FieldByName(QString::fromLatin1(name))->SetAsInteger(v); }

} // namespace inputorder_cpp

// All values go into one arg call, which fills the places in a single pass; chained calls would
// also replace a %1 that stands inside a caption. Filter 12 in group 1 gives, for example,
// 12=1,0,0,"Date",3,"Period".
QString InputOrderLine(int filterId, int group, int sub, int subSub, const QString &caption, int position,
                       const QString &groupCaption)
{
    using inputorder_cpp::quoted;
    return QStringLiteral("%1=%2,%3,%4,%5,%6,%7")
        .arg(QString::number(filterId), QString::number(group), QString::number(sub), QString::number(subSub),
             quoted(caption), QString::number(position), quoted(groupCaption));
}

QStringList InputOrderFields(const QString &value) { return CommaTextToList(value); }

// Works by marking: visible rows in a positive group get it negated, placed rows receive the
// order's group, and whatever is still negative was not named. Say rows 1 and 2 are in group 1,
// row 3 in group 2, and the order puts only row 1 into group 5. Row 2 returns to group 1, because
// row 1 came from there, and row 3 gets group 6.
void ApplyInputOrder(TDataSet *filters, const QStringList &order, QStringList *definitionOrder)
{
    using namespace inputorder_cpp;
    if (!filters || order.isEmpty())
        return;
    filters->DisableControls();
    const TBookmark at = filters->GetBookmark();
    // Taken before the first edit, since the passes below overwrite the groups and titles.
    // Positions count from 1 over the visible rows only.
    if (definitionOrder) {
        definitionOrder->clear();
        int pos = 0;
        for (filters->First(); !filters->Eof(); filters->Next())
            if (!flag(filters, "HIDDEN"))
                *definitionOrder << InputOrderLine(num(filters, "FILTER_ID"), num(filters, "GROUP_ID"),
                                                   num(filters, "SUB_ID"), num(filters, "SGROUP_ID"),
                                                   str(filters, "TITLE"), ++pos, str(filters, "GROUP_TITLE"));
    }
    // The rows by key: changing ORDER or GROUP_ID may move a row in the
    // table's index.
    QList<int> ids;
    for (filters->First(); !filters->Eof(); filters->Next())
        ids << num(filters, "FILTER_ID");
    auto go = [filters](int id) { return filters->Locate(QStringLiteral("FILTER_ID"), id, {}); };
    // The existing groups marked by negating them.
    int highest = 0;
    for (int rowId : ids) {
        if (!go(rowId))
            continue;
        // Group 0 cannot carry a negative mark, so such rows stay as they are unless the order
        // names them.
        const int g = num(filters, "GROUP_ID");
        if (flag(filters, "HIDDEN") || g <= 0)
            continue;
        highest = std::max(highest, g);
        filters->Edit();
        setInt(filters, "GROUP_ID", -g);
        filters->Post();
    }
    QSet<int> placedOldGroups;
    // The line's index becomes ORDER. Skipped lines leave gaps, but the sequence still rises.
    for (int i = 0; i < order.size(); ++i) {
        const qsizetype eq = order[i].indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        bool ok = false;
        const int id = order[i].left(eq).trimmed().toInt(&ok);
        const QStringList f = InputOrderFields(order[i].mid(eq + 1));
        // At least five fields are required, so the group caption may be absent. The position
        // field must be there but is not read.
        if (!ok || f.size() <= 4 || !go(id) || flag(filters, "HIDDEN"))
            continue;
        // Only a row still marked tells its old group; a row already placed with a positive group
        // adds nothing here.
        const int old = num(filters, "GROUP_ID");
        if (old < 0)
            placedOldGroups.insert(old);
        filters->Edit();
        setInt(filters, "ORDER", i);
        setInt(filters, "GROUP_ID", f[0].toInt());
        setInt(filters, "SUB_ID", f[1].toInt());
        setInt(filters, "SGROUP_ID", f[2].toInt());
        if (!f[3].isEmpty())
            filters->FieldByName(QStringLiteral("TITLE"))->SetAsString(f[3]);
        if (f.size() >= 6 && !f[5].isEmpty())
            filters->FieldByName(QStringLiteral("GROUP_TITLE"))->SetAsString(f[5]);
        filters->Post();
        // Groups brought in by the order count too, so that the numbers given out below lie above
        // them.
        highest = std::max(highest, f[0].toInt());
    }
    // The rows the order did not name.  New groups are numbered after every
    // group in use, so that they never join a group of the order.
    QHash<int, int> renumbered;
    for (int rowId : ids) {
        if (!go(rowId))
            continue;
        const int g = num(filters, "GROUP_ID");
        if (g >= 0 || flag(filters, "HIDDEN"))
            continue;
        int target = -g;
        // Both containers are keyed by the negative mark, not by the group number. The first row
        // met of an unplaced group draws the next number and the group's other rows share it,
        // which keeps them together.
        if (!placedOldGroups.contains(g)) {
            if (!renumbered.contains(g))
                renumbered.insert(g, ++highest);
            target = renumbered.value(g);
        }
        filters->Edit();
        setInt(filters, "GROUP_ID", target);
        filters->Post();
    }
    filters->SetFilter(QString());
    filters->SetFiltered(false);
    if (filters->BookmarkValid(at))
        filters->GotoBookmark(at);
    filters->EnableControls();
}

void WriteInputOrder(TIniFileFake &ini, const QStringList &order, bool groups, bool columns)
{
    const QString section = QStringLiteral("INPUTORDER");
    ini.EraseSection(section);
    for (int i = 0; i < order.size(); ++i) {
        const qsizetype eq = order[i].indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? order[i] : order[i].left(eq);
        ini.WriteString(section, QString::number(i) + QLatin1Char('_') + name, eq < 0 ? QString() : order[i].mid(eq + 1));
    }
    ini.WriteInteger(QStringLiteral("APPEARANCE"), QStringLiteral("GROUPS"), groups ? 1 : 0);
    ini.WriteInteger(QStringLiteral("APPEARANCE"), QStringLiteral("COLUMNS"), columns ? 1 : 0);
}

TStatRunOptions InitRunOptions() { return TStatRunOptions{true, 500, false}; }
