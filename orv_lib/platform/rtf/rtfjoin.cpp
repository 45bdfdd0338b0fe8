/*
 * Parses the left text into an RTF tree, appends the right text to that tree as one closing group
 * and writes the tree out again. When the right text is RTF too, its fonts and then its colours
 * are merged into the left tables first, which fills the two maps in TMaps. Only then is the right
 * body cloned, because copy() looks up each font and colour number in those maps. The left tree is
 * changed in place; the right tree is only read and ends with its block, so whatever is kept from
 * it must be cloned.
 */
#include "orv_lib/platform/rtf/rtfjoin.h"

#include "orv_lib/platform/rtf/rtfclasses.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace rtfjoin_cpp {

// Groups of a document's header, not of its body.
bool isHeaderGroup(const TRtfGroup &g)
{
    static const QSet<QString> words = {
        QStringLiteral("fonttbl"),   QStringLiteral("colortbl"),          QStringLiteral("stylesheet"),
        QStringLiteral("info"),      QStringLiteral("listtable"),         QStringLiteral("listoverridetable"),
        QStringLiteral("revtbl"),    QStringLiteral("rsidtbl"),           QStringLiteral("generator"),
        QStringLiteral("filetbl"),   QStringLiteral("xmlnstbl"),          QStringLiteral("latentstyles"),
        QStringLiteral("themedata"), QStringLiteral("colorschememapping"), QStringLiteral("datastore"),
        QStringLiteral("pgdsctbl"),
    };
    // The first word names the group, or the second when the first is "*": {\*\generator ...} is
    // recognised at i = 1, while {\b text} stops at i = 0 and stays in the body.
    for (int i = 0; i < g.Count() && i < 2; ++i) {
        auto *w = dynamic_cast<const TRtfControlWord *>(g.Child(i));
        if (!w)
            return false;
        if (w->GetWord() != QLatin1String("*"))
            return words.contains(w->GetWord());
    }
    return false;
}

// Words of the header that the body of the joined document must not repeat.
bool isHeaderWord(const QString &w)
{
    return w == QLatin1String("rtf") || w == QLatin1String("ansi") || w == QLatin1String("ansicpg")
           || w == QLatin1String("deff") || w == QLatin1String("deflang") || w == QLatin1String("deflangfe")
           || w == QLatin1String("mac") || w == QLatin1String("pc") || w == QLatin1String("pca");
}

bool isColorWord(const QString &w)
{
    static const QSet<QString> words = {
        QStringLiteral("cf"),      QStringLiteral("cb"),      QStringLiteral("highlight"), QStringLiteral("chcbpat"),
        QStringLiteral("chcfpat"), QStringLiteral("clcbpat"), QStringLiteral("clcfpat"),   QStringLiteral("cbpat"),
        QStringLiteral("cfpat"),   QStringLiteral("brdrcf"),  QStringLiteral("trcbpat"),   QStringLiteral("trcfpat"),
        QStringLiteral("ulc"),
    };
    return words.contains(w);
}

// Both maps go from a number in the right document to its number in the joined one.
struct TMaps {
    QHash<qint64, qint64> fonts;
    QHash<qint64, qint64> colors;
};

std::unique_ptr<TRtfElement> copy(const TRtfElement *e, const TMaps &maps)
{
    if (auto *g = dynamic_cast<const TRtfGroup *>(e)) {
        auto r = std::make_unique<TRtfGroup>();
        r->HasPicture = g->HasPicture;
        r->HasTableRow = g->HasTableRow;
        r->HasLastRow = g->HasLastRow;
        for (int i = 0; i < g->Count(); ++i)
            r->Add(copy(g->Child(i), maps));
        return r;
    }
    if (auto *w = dynamic_cast<const TRtfControlWord *>(e)) {
        const QString word = w->GetWord();
        QString param = w->GetParam();
        // A word without a parameter stays without one, so no number is made up for it.
        if (!param.isEmpty()) {
            const QHash<qint64, qint64> *map = word == QLatin1String("f") ? &maps.fonts
                                               : isColorWord(word)        ? &maps.colors
                                                                          : nullptr;
            if (map) {
                const qint64 v = w->ParamValue(-1);
                // With \f0 mapped to 3, \f0 comes out as \f3. A font missing from the map keeps
                // its number, while a colour missing from it falls back to index 0, so no colour
                // index points past the joined table.
                param = QString::number(map->value(v, word == QLatin1String("f") ? v : 0));
            }
        }
        auto r = std::make_unique<TRtfControlWord>(word, param);
        // The constructor takes only the word and its parameter, so Data has to be carried over
        // separately.
        r->Data = w->Data;
        return r;
    }
    // What is neither a group nor a control word is taken for text without a check; a further
    // element type would need its own branch above this cast.
    return std::make_unique<TRtfText>(static_cast<const TRtfText *>(e)->GetText());
}

// Finds the named table or creates it with its own control word as the first child. The group
// stays owned by root in both cases, so the pointer is valid only as long as root keeps it.
TRtfGroup *tableGroup(TRtfGroup &root, const QString &name)
{
    if (TRtfGroup *g = root.FindGroup(name))
        return g;
    // After the font table, else after the leading control words.
    int at = 0;
    while (at < root.Count() && dynamic_cast<const TRtfControlWord *>(root.Child(at)))
        ++at;
    for (int i = 0; i < root.Count(); ++i)
        if (root.Child(i) == root.FindGroup(QStringLiteral("fonttbl")))
            at = i + 1;
    auto g = std::make_unique<TRtfGroup>();
    g->Add(std::make_unique<TRtfControlWord>(name, QString()));
    // Taken before the move below, which leaves g empty.
    TRtfGroup *r = g.get();
    root.Insert(at, std::move(g));
    return r;
}

} // namespace rtfjoin_cpp

QString JoinRtfDocuments(const QString &left, const QString &right)
{
    using namespace rtfjoin_cpp;
    TRtfDocument l;
    l.Parse(left);
    TRtfGroup &root = l.Root();
    // A group of its own keeps the right text's formatting inside its braces. A group starts with
    // the formatting in force around it, so pard and plain first reset what the left text ended
    // with.
    auto body = std::make_unique<TRtfGroup>();
    body->Add(std::make_unique<TRtfControlWord>(QStringLiteral("pard"), QString()));
    body->Add(std::make_unique<TRtfControlWord>(QStringLiteral("plain"), QString()));

    if (!IsRtfText(right)) {
        // CR LF is reduced to LF first, so that no stray CR stays at the end of a line. "a\r\nb"
        // gives two lines with one paragraph break between them.
        const QStringList lines = QString(right).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                body->AddParagraph();
            body->AddText(lines.at(i));
        }
    } else {
        TRtfDocument r;
        r.Parse(right);
        TMaps maps;
        // Fonts: the right document's entries get numbers after the left's.
        qint64 next = 0;
        // Each entry begins with its number before "=". Numbers 0 and 4 make 5 the next free one;
        // gaps are not filled, and without fonts numbering starts at 0.
        for (const QString &f : l.Fonts)
            next = std::max(next, f.section(u'=', 0, 0).toLongLong() + 1);
        if (const TRtfGroup *rf = r.Root().FindGroup(QStringLiteral("fonttbl"))) {
            TRtfGroup *lf = tableGroup(root, QStringLiteral("fonttbl"));
            // Child 0 is the table's own control word.
            for (int i = 1; i < rf->Count(); ++i) {
                auto *entry = dynamic_cast<const TRtfGroup *>(rf->Child(i));
                if (!entry)
                    continue;
                for (int k = 0; k < entry->Count(); ++k) {
                    auto *w = dynamic_cast<const TRtfControlWord *>(entry->Child(k));
                    // The first definition of a number decides its new number; a later entry with
                    // the same number is copied under that one.
                    if (w && w->GetWord() == QLatin1String("f") && !maps.fonts.contains(w->ParamValue(-1))) {
                        maps.fonts.insert(w->ParamValue(-1), next++);
                        break;
                    }
                }
                // Must follow the insertion above, since copy() renumbers the entry's own \f
                // through the map.
                lf->Add(copy(entry, maps));
            }
        }
        // Colours: the same colour is shared, others are appended.
        if (!r.Colors.isEmpty()) {
            TRtfGroup *lc = tableGroup(root, QStringLiteral("colortbl"));
            // A working copy that grows along with the table, so a position in it is the index in
            // the joined table.
            QStringList colors = l.Colors;
            if (colors.isEmpty()) {
                // The automatic colour first, so that index 0 stays it.
                lc->AddText(QStringLiteral(";"));
                colors << QString();
            }
            for (int i = 0; i < r.Colors.size(); ++i) {
                const QString c = r.Colors.at(i);
                if (c.isEmpty()) {
                    maps.colors.insert(i, 0);
                    continue;
                }
                // With left colours (none, #FF0000) and right colours (none, #0000FF, #FF0000),
                // right index 1 is appended as 2 and right index 2 reuses 1.
                qsizetype at = colors.indexOf(c);
                if (at < 0) {
                    at = colors.size();
                    colors << c;
                    for (const char *part : {"red", "green", "blue"}) {
                        // Offset of the component's two hex digits in "#RRGGBB": #FF8000 gives red
                        // 255, green 128, blue 0.
                        const int shift = part[0] == 'r' ? 1 : part[0] == 'g' ? 3 : 5;
                        lc->Add(std::make_unique<TRtfControlWord>(QLatin1String(part),
                                                                  QString::number(c.mid(shift, 2).toInt(nullptr, 16))));
                    }
                    lc->AddText(QStringLiteral(";"));
                }
                maps.colors.insert(i, at);
            }
        }
        // The right body, with its default font.
        const TRtfGroup &rr = r.Root();
        // The right \deff is a header word and is not copied, so an \f with the mapped number
        // stands in for it. It has to come before the body to apply to text that names no font.
        for (int i = 0; i < rr.Count(); ++i) {
            auto *w = dynamic_cast<const TRtfControlWord *>(rr.Child(i));
            if (w && w->GetWord() == QLatin1String("deff") && maps.fonts.contains(w->ParamValue(-1)))
                body->Add(std::make_unique<TRtfControlWord>(QStringLiteral("f"),
                                                            QString::number(maps.fonts.value(w->ParamValue(-1)))));
        }
        for (int i = 0; i < rr.Count(); ++i) {
            const TRtfElement *e = rr.Child(i);
            if (auto *g = dynamic_cast<const TRtfGroup *>(e); g && isHeaderGroup(*g))
                continue;
            if (auto *w = dynamic_cast<const TRtfControlWord *>(e); w && isHeaderWord(w->Name()))
                continue;
            body->Add(copy(e, maps));
        }
    }
    // Ends the left text's last paragraph, so the right text starts on a new one.
    root.AddParagraph();
    root.Add(std::move(body));
    return root.RtfText();
}
