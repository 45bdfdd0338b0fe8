/*
 * Turns a slice's arrangement into a UTF-8 text of tab-separated lines and back. Writing puts a
 * marker line first, then a line for each field list, measure, field with members left out and
 * folded path; reading takes the text apart in the opposite order, first into lines, then at tabs,
 * then resolving escapes. Both sides rely on the same escapes, so a name may hold tabs or line
 * breaks. The reader stops at the first line it cannot accept by throwing EOlapError, so a caller
 * never gets half an arrangement. The file functions only add disk access around these two.
 */
#include "orv_lib/platform/olap/olapslicefile.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>

#include <algorithm>

namespace olapslicefile_cpp {

// Tabs part items and line feeds end lines, so neither may stand raw inside an item; a raw
// carriage return at a line's end would be dropped by the reader. The backslash is doubled so that
// a name holding a backslash and a "t" does not come back as a tab.
QString escape(const QString &Item)
{
    QString out;
    out.reserve(Item.size());
    for (QChar c : Item) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// The keyword goes out unescaped, with a tab before each item. An empty list gives the bare
// keyword, which reads back as no items, whereas a tab with nothing after it reads back as one
// empty item.
void line(QString &Out, const QString &Keyword, const QStringList &Items)
{
    Out += Keyword;
    for (const QString &i : Items)
        Out += QLatin1Char('\t') + escape(i);
    Out += QLatin1Char('\n');
}

// Always throws, so the code after a failed check may rely on the check, for example when it
// indexes items after testing their number.
[[noreturn]] void damaged(const QString &File, int Line, const QString &Why)
{
    throw EOlapError(QStringLiteral("The view file \"%1\" is damaged at line %2: %3").arg(File, QString::number(Line), Why));
}

// The items of a line after its keyword's tab, escapes resolved.
QStringList items(const QString &Text, const QString &File, int Line)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\t')) {
            out << cur;
            cur.clear();
        } else if (c == QLatin1Char('\\')) {
            // Stepping over the escaped character here keeps it from being looked at again: two
            // backslashes and a "t" give one backslash and a "t", not a tab.
            if (++i >= Text.size())
                damaged(File, Line, QStringLiteral("a backslash ends the line"));
            switch (Text[i].unicode()) {
            case '\\': cur += QLatin1Char('\\'); break;
            case 't': cur += QLatin1Char('\t'); break;
            case 'n': cur += QLatin1Char('\n'); break;
            case 'r': cur += QLatin1Char('\r'); break;
            default: damaged(File, Line, QStringLiteral("unknown escape \"\\%1\"").arg(Text[i]));
            }
        } else {
            cur += c;
        }
    }
    // No tab follows the last item, so two tabs give three items and an empty text gives one empty
    // item.
    out << cur;
    return out;
}

// Tests only the form of an encoded key, not whether a cube has the member.
bool isMember(const QString &Key) { return Key == QLatin1String("-") || Key.startsWith(QLatin1Char('=')); }

void checkFields(const QStringList &Fields, const QString &File, int Line)
{
    for (const QString &f : Fields)
        if (f.trimmed().isEmpty())
            damaged(File, Line, QStringLiteral("an empty field name"));
}

} // namespace olapslicefile_cpp

QByteArray WriteOlapView(const TOlapArrangement &Arrangement)
{
    using namespace olapslicefile_cpp;
    QString out = QLatin1String(OlapViewMarker) + QLatin1Char('\n');
    line(out, QStringLiteral("rows"), Arrangement.Rows);
    line(out, QStringLiteral("columns"), Arrangement.Columns);
    line(out, QStringLiteral("filters"), Arrangement.Filters);
    for (const TOlapMeasure &m : Arrangement.Measures) {
        QStringList i{m.Field, OlapAggregateName(m.Aggregate)};
        if (!m.Caption.isEmpty())
            i << m.Caption;
        line(out, QStringLiteral("measure"), i);
    }
    // The map runs in field name order, and the keys are sorted because a set has no fixed order;
    // equal arrangements so give the same bytes.
    for (auto it = Arrangement.Hidden.cbegin(); it != Arrangement.Hidden.cend(); ++it) {
        // The reader refuses a hide line without members, so a field with an empty set is not
        // written and is absent after reading.
        if (it.value().isEmpty())
            continue;
        QStringList keys(it.value().cbegin(), it.value().cend());
        std::sort(keys.begin(), keys.end());
        line(out, QStringLiteral("hide"), QStringList{it.key()} + keys);
    }
    for (int axis = 1; axis <= 2; ++axis) {
        const QSet<QStringList> &set = axis == 1 ? Arrangement.FoldedRows : Arrangement.FoldedColumns;
        QList<QStringList> paths(set.cbegin(), set.cend());
        std::sort(paths.begin(), paths.end());
        for (const QStringList &p : paths)
            line(out, QStringLiteral("fold"), QStringList{axis == 1 ? QStringLiteral("rows") : QStringLiteral("columns")} + p);
    }
    return out.toUtf8();
}

TOlapArrangement ReadOlapView(const QByteArray &Data, const QString &FileName)
{
    using namespace olapslicefile_cpp;
    // Compared as raw bytes before decoding, so a foreign file is reported as not being a view
    // rather than as bad UTF-8.
    const QByteArray marker(OlapViewMarker);
    const qsizetype end = Data.indexOf('\n');
    QByteArray first = end < 0 ? Data : Data.left(end);
    if (first.endsWith('\r'))
        first.chop(1);
    if (first != marker)
        throw EOlapError(QStringLiteral("The file \"%1\" is not a view of this program (views saved by the Windows "
                                        "program cannot be read)")
                             .arg(FileName));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Assigning to a QString runs the conversion; the decoder's error state means something only
    // after that.
    const QString text = decoder.decode(Data);
    if (decoder.hasError())
        throw EOlapError(QStringLiteral("The view file \"%1\" is damaged: it is not UTF-8 text").arg(FileName));

    TOlapArrangement a;
    bool rows = false, columns = false, filters = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const int lineNo = int(n) + 1;
        QString l = lines[n];
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = l.indexOf(QLatin1Char('\t'));
        const QString keyword = tab < 0 ? l : l.left(tab);
        const QStringList i = tab < 0 ? QStringList() : items(l.mid(tab + 1), FileName, lineNo);
        // A flag records the line, since a bare "rows" leaves its list empty and a second one must
        // still be refused.
        const auto once = [&](bool &seen, QStringList &target) {
            if (seen)
                damaged(FileName, lineNo, QStringLiteral("\"%1\" appears twice").arg(keyword));
            seen = true;
            checkFields(i, FileName, lineNo);
            target = i;
        };
        if (keyword == QLatin1String("rows")) {
            once(rows, a.Rows);
        } else if (keyword == QLatin1String("columns")) {
            once(columns, a.Columns);
        } else if (keyword == QLatin1String("filters")) {
            once(filters, a.Filters);
        } else if (keyword == QLatin1String("measure")) {
            if (i.size() < 2 || i.size() > 3)
                damaged(FileName, lineNo, QStringLiteral("a measure takes a field, an aggregate and a caption"));
            checkFields(i.mid(0, 1), FileName, lineNo);
            TOlapMeasure m;
            m.Field = i[0];
            if (!OlapAggregateFromName(i[1], m.Aggregate))
                damaged(FileName, lineNo, QStringLiteral("unknown aggregate \"%1\"").arg(i[1]));
            // Gives an empty caption when the third item is missing, matching the writer, which
            // leaves an empty one out.
            m.Caption = i.value(2);
            a.Measures << m;
        } else if (keyword == QLatin1String("hide")) {
            if (i.size() < 2)
                damaged(FileName, lineNo, QStringLiteral("hide takes a field and its members"));
            checkFields(i.mid(0, 1), FileName, lineNo);
            for (const QString &k : i.mid(1)) {
                if (!isMember(k))
                    damaged(FileName, lineNo, QStringLiteral("a member must be \"-\" or begin with \"=\""));
                // Several hide lines for one field add up, and a repeated key counts once.
                a.Hidden[i[0]].insert(k);
            }
        } else if (keyword == QLatin1String("fold")) {
            if (i.size() < 2 || (i[0] != QLatin1String("rows") && i[0] != QLatin1String("columns")))
                damaged(FileName, lineNo, QStringLiteral("fold takes rows or columns and a member path"));
            for (const QString &k : i.mid(1))
                if (!isMember(k))
                    damaged(FileName, lineNo, QStringLiteral("a member must be \"-\" or begin with \"=\""));
            (i[0] == QLatin1String("rows") ? a.FoldedRows : a.FoldedColumns).insert(i.mid(1));
        } else {
            // Cut to 40 characters, as a damaged line without tabs would otherwise land whole in
            // the message.
            damaged(FileName, lineNo, QStringLiteral("unknown keyword \"%1\"").arg(keyword.left(40)));
        }
    }
    return a;
}

void SaveOlapViewFile(const QString &Path, const TOlapArrangement &Arrangement)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing view as
    // it was.
    QSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || f.write(WriteOlapView(Arrangement)) < 0 || !f.commit())
        throw EOlapError(QStringLiteral("Cannot write the view file \"%1\": %2").arg(Path, f.errorString()));
}

TOlapArrangement LoadOlapViewFile(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        throw EOlapError(QStringLiteral("Cannot read the view file \"%1\": %2").arg(Path, f.errorString()));
    return ReadOlapView(f.readAll(), Path);
}
