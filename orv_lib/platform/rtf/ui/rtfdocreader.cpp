// Reading an RTF tree into a QTextDocument: the tree is walked into a small
// model of paragraphs and tables (table rows are only known when "\row"
// closes them), which is then laid into the document.
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

#include <algorithm>
#include <variant>

namespace rtfdocreader_cpp {

// A run that starts with this prefix and is protected becomes a field item. The prefix stays in
// the text, and the whole run text is stored as the tag under rvpFieldTag.
const QString FieldPrefix = QStringLiteral("##Field##::");

// Comparing two of these decides whether new text joins the previous run, so a member added here
// also splits runs. Font -1 means none chosen yet, which fontName() resolves to the default font.
// Colours are indexes into the colour table, where 0 stands for no colour.
struct TCharState {
    qint64 font = -1;
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false, protect = false;
    int fore = 0, back = 0;
    bool operator==(const TCharState &) const = default;
};

// Paragraph properties as the control words set them. inTable decides in endPara() whether a
// finished paragraph goes to the current cell or to the document.
struct TParaState {
    int li = 0, fi = 0; // twips
    Qt::Alignment align = Qt::AlignLeft;
    bool inTable = false;
    bool list = false;
    qint64 markerFont = -1;
    int markerHalfPoints = 24;
};

// Either text or a picture. A non-null image is what marks a picture, and addText() and the writer
// both test for that rather than for empty text.
struct TRun {
    QString text;
    TCharState chars;
    QString href, hint;
    bool field = false;
    // A picture (text empty).
    QImage image;
    // The encoded bytes as they stood in the RTF, kept beside the decoded image and later stored
    // as a resource of their own.
    QByteArray data;
    QString kind;
    // Display size in pixels, with goal and scale already applied; it can differ from the pixel
    // size of the image.
    QSizeF size;
};

struct TPara {
    TParaState props;
    TCharState endChars; // the format of the paragraph mark
    QList<TRun> runs;
};

struct TCell {
    QList<TPara> paras;
};

// Layout of a row, gathered from "\trowd" on. rights and shading grow together in "\cellx", so the
// same index means the same cell in both.
struct TRowDef {
    // These are positions of right edges, not widths: 1440 and 2880 describe two columns of 1440
    // twips each.
    QList<int> rights;   // "\cellx", twips
    QList<int> shading;  // "\clcbpat" of each cell
    int border = 0;      // twips
    int padding = -1;    // twips, -1 when not given
};

struct TRow {
    QList<TCell> cells;
    TRowDef def;
};

struct TTable {
    QList<TRow> rows;
};

using TItem = std::variant<TPara, TTable>;

// What a group inherits and gives back on its end: walk() works on a copy, so formatting set
// inside braces is gone after them. href and hint travel the same way, which confines a link to
// the field's result.
struct TState {
    TCharState chars;
    TParaState para;
    int uc = 1;
    QString href, hint;
};

// Shared by all reads in the process, so pictures from different documents get different resource
// names and InsertRtf() can copy them into another document under the same name.
QAtomicInteger<quint64> pictureCounter;

// Walks the tree once and collects the items. Unfinished content lives in members, not in TState,
// because a paragraph, cell or row may begin in one group and end in another. The font and colour
// tables stay readable afterwards for the writer.
class TReader
{
public:
    TReader(const TRtfDocument &doc)
    {
        // Entries have the form number=name, with an optional closing semicolon: "2=Courier New;"
        // is stored as 2 and "Courier New". The name is everything after the first "=", so a
        // further "=" in it survives.
        for (const QString &f : doc.Fonts) {
            QString name = f.section(u'=', 1);
            if (name.endsWith(u';'))
                name.chop(1);
            fonts_.insert(f.section(u'=', 0, 0).toLongLong(), name.trimmed());
        }
        // An empty entry still takes its place as an invalid colour; leaving it out would shift
        // the indexes that "\cf" and the like refer to.
        for (const QString &c : doc.Colors)
            colors_ << (c.isEmpty() ? QColor() : QColor(c));
    }

    QList<TItem> Read(const TRtfGroup &root)
    {
        // s is passed as both start and final state, so the last paragraph, which may have no
        // "\par", ends with the formatting in force at the end of the text.
        TState s;
        walk(root, s, &s);
        // Cells still open must become a row before the last paragraph is added, or the table
        // would come after the text that follows it.
        flushRowCells(true);
        // The last paragraph when it has content or is the only one.
        if (!para_.runs.isEmpty() || items_.isEmpty())
            endPara(s);
        // Moves the result out, so the reader serves for one Read(); after that it is needed for
        // its fonts and colours.
        return std::move(items_);
    }

    QHash<qint64, QString> fonts_;
    QList<QColor> colors_;
    qint64 deff_ = -1;

private:
    // Gives null for groups and text, which callers use as the test for the element's kind.
    static const TRtfControlWord *word(const TRtfElement *e) { return dynamic_cast<const TRtfControlWord *>(e); }

    // The destination a group names by its first word (after "\*").
    static QString destination(const TRtfGroup &g, bool &starred)
    {
        starred = false;
        // Two children are enough: an optional "\*" and the word itself. "{\*\fldinst ...}" gives
        // "fldinst" with starred set; a group that begins with text or another group names no
        // destination.
        for (int i = 0; i < g.Count() && i < 2; ++i) {
            const TRtfControlWord *w = word(g.Child(i));
            if (!w)
                return QString();
            if (w->GetWord() == QLatin1String("*")) {
                starred = true;
                continue;
            }
            return w->GetWord();
        }
        return QString();
    }

    // Reads a group with a copy of the state; final receives the state the
    // group ends with.
    void walk(const TRtfGroup &g, TState &s, TState *final = nullptr)
    {
        bool starred = false;
        const QString dest = destination(g, starred);
        if (!dest.isEmpty()) {
            // Groups whose content is not body text. Without this their text would show up in the
            // document, for example list bullets from "\listtext" beside the markers the writer
            // makes itself.
            static const QSet<QString> skipped = {
                QStringLiteral("fonttbl"),  QStringLiteral("colortbl"), QStringLiteral("stylesheet"),
                QStringLiteral("info"),     QStringLiteral("listtable"), QStringLiteral("listoverridetable"),
                QStringLiteral("pntext"),   QStringLiteral("listtext"), QStringLiteral("fldinst"),
                QStringLiteral("header"),   QStringLiteral("headerl"),  QStringLiteral("headerr"),
                QStringLiteral("headerf"),  QStringLiteral("footer"),   QStringLiteral("footerl"),
                QStringLiteral("footerr"),  QStringLiteral("footerf"),  QStringLiteral("footnote"),
                QStringLiteral("nonshppict"), QStringLiteral("object"), QStringLiteral("revtbl"),
                QStringLiteral("rsidtbl"),  QStringLiteral("filetbl"),  QStringLiteral("themedata"),
                QStringLiteral("xmlnstbl"), QStringLiteral("generator"), QStringLiteral("latentstyles"),
            };
            // These three are handled before the test for "\*", since that test would drop a
            // starred group such as "{\*\pn ...}".
            if (dest == QLatin1String("pict")) {
                picture(g, s);
                return;
            }
            if (dest == QLatin1String("field")) {
                field(g, s);
                return;
            }
            // Here s is the state of the enclosing group, so the list settings reach the paragraph
            // around the "\pn" group instead of ending with it.
            if (dest == QLatin1String("pn")) {
                listMarker(g, s);
                return;
            }
            // Must stay ahead of the starred test, as "{\*\shppict ...}" would be dropped there.
            // Its counterpart "\nonshppict" is in the skipped set, so a picture given in both
            // forms is read once.
            if (dest == QLatin1String("shppict")) {
                // The picture inside is read as any picture.
            } else if (skipped.contains(dest) || (starred && dest != QLatin1String("fldrslt"))) {
                // A starred destination that is not known here is ignored as a whole, which is
                // what "\*" asks of a reader.
                return;
            }
        }
        TState inner = s;
        int pending = 0; // fallback characters still to skip after "\u"
        for (int i = 0; i < g.Count(); ++i) {
            const TRtfElement *e = g.Child(i);
            if (auto *child = dynamic_cast<const TRtfGroup *>(e)) {
                // A fallback does not reach into a group, so its text is read in full.
                pending = 0;
                walk(*child, inner);
                continue;
            }
            if (const TRtfControlWord *w = word(e)) {
                if (pending > 0 && w->Name() != QLatin1String("uc")) {
                    --pending;
                    continue;
                }
                control(*w, inner, pending);
                continue;
            }
            QString t = static_cast<const TRtfText *>(e)->GetText();
            if (pending > 0) {
                // The fallback may be longer than this piece of text; the rest stays pending for
                // the next element.
                const qsizetype k = std::min<qsizetype>(pending, t.size());
                pending -= int(k);
                t.remove(0, k);
            }
            addText(t, inner);
        }
        if (final)
            *final = inner;
    }

    // Applies one word to the state or to the open paragraph, cell or row. Words not named here
    // may still stand for text and are handled in the last branch.
    void control(const TRtfControlWord &w, TState &s, int &pending)
    {
        const QString name = w.Name();
        const bool has = !w.GetParam().isEmpty();
        const qint64 v = w.ParamValue(0);
        // Toggle words switch on without a parameter and off with 0: "\b" and "\b1" give bold,
        // "\b0" ends it.
        const bool on = !has || v != 0;
        TCharState &c = s.chars;
        TParaState &p = s.para;
        // An index outside the colour table becomes 0, which the writer treats as no colour.
        const auto color = [&](int index) { return index >= 0 && index < colors_.size() ? index : 0; };
        // Section and page breaks are reduced to the end of a paragraph.
        if (name == QLatin1String("par") || name == QLatin1String("sect") || name == QLatin1String("page")) {
            endPara(s);
        } else if (name == QLatin1String("line")) {
            addText(QString(QChar::LineSeparator), s);
        } else if (name == QLatin1String("tab")) {
            addText(QStringLiteral("\t"), s);
        } else if (name == QLatin1String("cell") || name == QLatin1String("nestcell")) {
            endCell(s);
        } else if (name == QLatin1String("row") || name == QLatin1String("nestrow")) {
            endRow();
        } else if (name == QLatin1String("u") && has) {
            addText(QString(w.UnicodeChar()), s);
            pending = s.uc;
        } else if (name == QLatin1String("uc")) {
            s.uc = int(std::clamp<qint64>(v, 0, 16));
        } else if (name == QLatin1String("plain")) {
            c = TCharState();
            // "\plain" returns to the document's default font, not to the -1 of a fresh state.
            // Runs are compared by number, so the two would not merge even though they show the
            // same font.
            c.font = deff_;
        } else if (name == QLatin1String("pard")) {
            // Also clears the table and list marks, so a paragraph after a table leaves it unless
            // "\intbl" comes again.
            p = TParaState();
        } else if (name == QLatin1String("deff")) {
            deff_ = v;
            // The current font changes too, so text that comes before the first "\f" already has
            // the default font.
            c.font = v;
        } else if (name == QLatin1String("f") && has) {
            c.font = v;
        } else if (name == QLatin1String("fs") && has) {
            c.halfPoints = int(std::clamp<qint64>(v, 2, 3276));
        } else if (name == QLatin1String("b")) {
            c.bold = on;
        } else if (name == QLatin1String("i")) {
            c.italic = on;
        } else if (name == QLatin1String("ul") || name == QLatin1String("uld") || name == QLatin1String("uldb")
                   || name == QLatin1String("ulw") || name == QLatin1String("ulth")) {
            c.underline = on;
        } else if (name == QLatin1String("ulnone")) {
            c.underline = false;
        } else if (name == QLatin1String("strike") || name == QLatin1String("striked")) {
            c.strike = on;
        } else if (name == QLatin1String("protect")) {
            c.protect = on;
        } else if (name == QLatin1String("cf")) {
            c.fore = color(int(v));
        } else if (name == QLatin1String("cb") || name == QLatin1String("highlight")
                   || name == QLatin1String("chcbpat")) {
            c.back = color(int(v));
        } else if (name == QLatin1String("li")) {
            p.li = int(std::clamp<qint64>(v, -31680, 31680));
        } else if (name == QLatin1String("fi")) {
            p.fi = int(std::clamp<qint64>(v, -31680, 31680));
        } else if (name == QLatin1String("ql")) {
            p.align = Qt::AlignLeft;
        } else if (name == QLatin1String("qc")) {
            p.align = Qt::AlignHCenter;
        } else if (name == QLatin1String("qr")) {
            p.align = Qt::AlignRight;
        } else if (name == QLatin1String("qj")) {
            p.align = Qt::AlignJustify;
        } else if (name == QLatin1String("intbl")) {
            p.inTable = true;
        } else if (name == QLatin1String("ls") && has) {
            // The list tables are skipped, so "\ls" does no more than mark the paragraph as a list
            // item; marker font and size keep their defaults unless a "\pn" group gives them.
            p.list = true;
        } else if (name == QLatin1String("trowd")) {
            // The definition is not cleared by "\row", so a row without its own "\trowd" takes
            // that of the row before.
            def_ = TRowDef();
        } else if (name == QLatin1String("clcbpat")) {
            // Shading precedes the "\cellx" that ends the cell's definition, so it is held until
            // then. "\clcbpat2\cellx1440\cellx2880" gives the shadings 2 and 0, provided the
            // colour table has an entry 2.
            cellShading_ = color(int(v));
        } else if (name == QLatin1String("cellx")) {
            def_.rights << int(std::clamp<qint64>(v, 0, 31680));
            def_.shading << cellShading_;
            cellShading_ = 0;
        } else if (name == QLatin1String("brdrw")) {
            // The table gets one border width, the largest of all edges. A width that follows
            // "\brdrnone" on the same edge is ignored; the next "\clbrdr..." or "\trbrdr..." word
            // starts a new edge and counts again.
            if (!noBorder_)
                def_.border = std::max(def_.border, int(std::clamp<qint64>(v, 0, 255)));
        } else if (name == QLatin1String("brdrnone") || name == QLatin1String("brdrnil")) {
            noBorder_ = true;
        } else if (name.startsWith(QLatin1String("clbrdr")) || name.startsWith(QLatin1String("trbrdr"))) {
            noBorder_ = false;
        } else if (name == QLatin1String("brdrs") || name == QLatin1String("brdrth") || name == QLatin1String("brdrdb")) {
            // A line style without a width means 15 twips, one pixel. A later "\brdrw30" raises it
            // to 30, while "\brdrw10" leaves it at 15.
            if (def_.border == 0)
                def_.border = 15;
        } else if ((name == QLatin1String("trpaddl") || name == QLatin1String("trgaph")) && has) {
            def_.padding = int(std::clamp<qint64>(v, 0, 1440));
        } else {
            // Other words add the text they stand for. A bare line break is left out, since
            // paragraphs end at the words handled above.
            const QString t = w.PlainText();
            if (!t.isEmpty() && t != QLatin1String("\r\n"))
                addText(t, s);
        }
    }

    // Text as a QTextDocument holds it: control characters other than the
    // tab are no text, a paragraph separator is a line break, and Qt's own
    // frame and object marks are dropped.
    static QString documentText(const QString &t)
    {
        // Most text needs no change, so it is checked first and returned as it is; a copy is built
        // when something has to go.
        bool clean = true;
        for (QChar c : t) {
            const ushort u = c.unicode();
            if ((u < 32 && u != '\t') || u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1
                || u == QChar::ObjectReplacementCharacter) {
                clean = false;
                break;
            }
        }
        if (clean)
            return t;
        QString r;
        r.reserve(t.size());
        for (QChar c : t) {
            const ushort u = c.unicode();
            if (u == QChar::ParagraphSeparator)
                r += QChar(QChar::LineSeparator);
            else if (!((u < 32 && u != '\t') || u == 0xFDD0 || u == 0xFDD1 || u == QChar::ObjectReplacementCharacter))
                r += c;
        }
        return r;
    }

    // Adds to the open paragraph, joining the previous run when format and link are the same, so
    // text that the tree holds in several pieces becomes one run.
    void addText(const QString &text, const TState &s)
    {
        const QString t = documentText(text);
        if (t.isEmpty())
            return;
        // The properties at the latest text win. A "\pard" between the last text and "\par"
        // therefore does not alter the paragraph it follows.
        para_.props = s.para;
        // A field item is a run of its own.
        if (!para_.runs.isEmpty() && !(s.chars.protect && t.startsWith(FieldPrefix))) {
            TRun &last = para_.runs.last();
            // The image test keeps text from being added to a picture run. Later pieces of the
            // same format may still join a field run, so a field text that is split up becomes
            // whole again.
            if (last.image.isNull() && last.chars == s.chars && last.href == s.href && last.hint == s.hint) {
                last.text += t;
                return;
            }
        }
        TRun r;
        r.text = t;
        r.chars = s.chars;
        r.href = s.href;
        r.hint = s.hint;
        para_.runs << r;
    }

    // Files the open paragraph under the cell or the document and starts a new one.
    void endPara(const TState &s)
    {
        // A paragraph without runs has not had its properties set by addText() or picture(), so
        // they come from the state at its end.
        if (para_.runs.isEmpty())
            para_.props = s.para;
        para_.endChars = s.chars;
        markFields(para_);
        if (para_.props.inTable) {
            cellParas_ << std::move(para_);
        } else {
            // Has to come before the paragraph is added: cells left open become a row above it,
            // and the next row starts a new table.
            flushRowCells(true);
            items_ << TItem(std::move(para_));
        }
        // The moved-from paragraph is replaced by a fresh one, so no property leaks into the next.
        para_ = TPara();
    }

    // Closes a cell with at least one paragraph, which may be empty, so an empty cell still takes
    // up its column.
    void endCell(const TState &s)
    {
        // "\cell" ends the cell's last paragraph.
        if (para_.runs.isEmpty())
            para_.props = s.para;
        // "\cell" puts the paragraph in the table even where "\intbl" is missing.
        para_.props.inTable = true;
        para_.endChars = s.chars;
        markFields(para_);
        cellParas_ << std::move(para_);
        para_ = TPara();
        TCell cell;
        cell.paras = std::move(cellParas_);
        cellParas_.clear();
        rowCells_ << std::move(cell);
    }

    void endRow()
    {
        // Paragraphs after the last "\cell" belong to no cell of the row.
        if (!cellParas_.isEmpty()) {
            TCell cell;
            cell.paras = std::move(cellParas_);
            cellParas_.clear();
            rowCells_ << std::move(cell);
        }
        // A "\row" without any cell adds nothing, so rows in the model have at least one cell.
        if (rowCells_.isEmpty())
            return;
        // At most MaxColumns cells: the paragraphs of further cells go into
        // the last one.
        if (rowCells_.size() > MaxColumns) {
            for (qsizetype i = MaxColumns; i < rowCells_.size(); ++i)
                rowCells_[MaxColumns - 1].paras << rowCells_.at(i).paras;
            rowCells_.resize(MaxColumns);
        }
        TRow row;
        row.cells = std::move(rowCells_);
        rowCells_.clear();
        // The definition is taken when the row closes, so it may stand before or after the row's
        // cells.
        row.def = def_;
        // Consecutive rows go into one table; a paragraph between them makes the next row begin
        // another.
        if (items_.isEmpty() || !std::holds_alternative<TTable>(items_.last()) || tableClosed_)
            items_ << TItem(TTable());
        std::get<TTable>(items_.last()).rows << std::move(row);
        tableClosed_ = false;
    }

    // Cells of a row that "\row" never closed become a row of their own; a
    // paragraph out of the table closes it.
    void flushRowCells(bool closeTable)
    {
        if (!rowCells_.isEmpty() || !cellParas_.isEmpty())
            endRow();
        if (closeTable)
            tableClosed_ = true;
    }

    // Called when the paragraph ends, since a run may still grow until then.
    static void markFields(TPara &p)
    {
        for (TRun &r : p.runs)
            if (r.chars.protect && r.image.isNull() && r.text.startsWith(FieldPrefix))
                r.field = true;
    }

    // Gathers the instruction text of a field across nested groups. Formatting words in between
    // give no text and so do not break up the instruction.
    static void collectText(const TRtfGroup &g, QString &out)
    {
        for (int i = 0; i < g.Count(); ++i) {
            const TRtfElement *e = g.Child(i);
            if (auto *child = dynamic_cast<const TRtfGroup *>(e))
                collectText(*child, out);
            else if (auto *t = dynamic_cast<const TRtfText *>(e))
                out += t->GetText();
            else if (const TRtfControlWord *w = word(e); w && w->Name() == QLatin1String("u") && !w->GetParam().isEmpty()) {
                out += w->UnicodeChar();
                // its fallback character follows as text: "\u1234?" stays one character
                if (i + 1 < g.Count())
                    if (auto *t = dynamic_cast<const TRtfText *>(g.Child(i + 1))) {
                        out += t->GetText().mid(1);
                        ++i;
                    }
            }
        }
    }

    // A quoted argument of a field instruction from pos ("\"" inside it is a
    // quote, unless it is the argument's last character); unquoted: up to a
    // blank.
    static QString argument(const QString &s, qsizetype &pos)
    {
        while (pos < s.size() && s.at(pos).isSpace())
            ++pos;
        QString r;
        if (pos < s.size() && s.at(pos) == u'"') {
            ++pos;
            while (pos < s.size()) {
                const QChar c = s.at(pos);
                if (c == u'\\' && pos + 1 < s.size() && s.at(pos + 1) == u'"') {
                    // The closing quote when only blanks or a switch follow.
                    qsizetype k = pos + 2;
                    while (k < s.size() && s.at(k).isSpace())
                        ++k;
                    // In "C:\dir\" \o "tip" the quote after the second backslash is followed by a
                    // switch, so it closes the argument and the path keeps its final backslash. In
                    // "say \"hi\" now" other text follows both times, so they become quotes.
                    const bool last = k >= s.size() || (s.at(k) == u'\\' && k + 1 < s.size() && s.at(k + 1).isLetter()
                                                        && (k + 2 >= s.size() || s.at(k + 2).isSpace()));
                    if (last) {
                        r += c;
                        pos += 2;
                        return r;
                    }
                    r += u'"';
                    pos += 2;
                    continue;
                }
                if (c == u'"') {
                    ++pos;
                    return r;
                }
                r += c;
                ++pos;
            }
            // An argument without a closing quote runs to the end of the instruction.
            return r;
        }
        while (pos < s.size() && !s.at(pos).isSpace())
            r += s.at(pos++);
        return r;
    }

    // Splits a HYPERLINK instruction into target and hint, and returns false for other fields and
    // for links that lead nowhere.
    static bool hyperlink(const QString &instr, QString &target, QString &hint)
    {
        const QString s = instr.trimmed();
        if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return false;
        // The length of "HYPERLINK", which has just been matched. Each round of the loop below
        // consumes at least one character, so it ends on any input.
        qsizetype pos = 9;
        QString location;
        while (pos < s.size()) {
            while (pos < s.size() && s.at(pos).isSpace())
                ++pos;
            if (pos >= s.size())
                break;
            if (s.at(pos) == u'\\' && pos + 1 < s.size()) {
                // The argument of "\t" is read and dropped; left in place it would be taken for
                // the target. Switches not listed are passed over without an argument.
                const QChar sw = s.at(pos + 1).toLower();
                pos += 2;
                if (sw == u'o')
                    hint = argument(s, pos);
                else if (sw == u'l')
                    location = argument(s, pos);
                else if (sw == u't')
                    argument(s, pos);
                continue;
            }
            const QString a = argument(s, pos);
            // The first free argument is the target; further ones are ignored.
            if (target.isEmpty())
                target = a;
        }
        // A link within the document has a location and no target: HYPERLINK \l "part2" gives
        // "#part2".
        if (target.isEmpty() && !location.isEmpty())
            target = QLatin1Char('#') + location;
        return !target.isEmpty();
    }

    // Shows the result of the field, as a link when the instruction is a hyperlink. Fields of
    // other kinds leave their result as ordinary text, and a field without a result leaves
    // nothing.
    void field(const TRtfGroup &g, TState &s)
    {
        QString instr;
        const TRtfGroup *result = nullptr;
        for (int i = 0; i < g.Count(); ++i) {
            auto *child = dynamic_cast<const TRtfGroup *>(g.Child(i));
            if (!child)
                continue;
            bool starred = false;
            const QString d = destination(*child, starred);
            if (d == QLatin1String("fldinst"))
                collectText(*child, instr);
            else if (d == QLatin1String("fldrslt"))
                result = child;
        }
        if (!result)
            return;
        // The link is set on a copy, so text after the field is not linked.
        TState inner = s;
        QString target, hint;
        if (hyperlink(instr, target, hint)) {
            inner.href = target;
            inner.hint = hint;
        }
        walk(*result, inner);
        s.para = inner.para;
    }

    // Writes into the state of the enclosing group, so the settings last until the next "\pard" or
    // the end of that group.
    void listMarker(const TRtfGroup &g, TState &s)
    {
        s.para.list = true;
        for (int i = 0; i < g.Count(); ++i) {
            const TRtfControlWord *w = word(g.Child(i));
            if (!w)
                continue;
            if (w->Name() == QLatin1String("pnf"))
                s.para.markerFont = w->ParamValue(-1);
            else if (w->Name() == QLatin1String("pnfs"))
                s.para.markerHalfPoints = int(std::clamp<qint64>(w->ParamValue(24), 2, 3276));
        }
    }

    // Adds a picture as a run of the open paragraph. Just PNG and JPEG are read; a picture of
    // another kind leaves no trace in the text.
    void picture(const TRtfGroup &g, TState &s)
    {
        QString kind;
        qint64 w = 0, h = 0, wGoal = 0, hGoal = 0, scaleX = 100, scaleY = 100;
        QByteArray data;
        QString hex;
        for (int i = 0; i < g.Count(); ++i) {
            const TRtfElement *e = g.Child(i);
            if (const TRtfControlWord *cw = word(e)) {
                const QString n = cw->Name();
                // The upper limit of 1048576 keeps absurd sizes out of the arithmetic, and a
                // negative value becomes 0, which counts as not given.
                const qint64 v = std::clamp<qint64>(cw->ParamValue(0), 0, 1 << 20);
                if (n == QLatin1String("pngblip"))
                    kind = QStringLiteral("png");
                else if (n == QLatin1String("jpegblip"))
                    kind = QStringLiteral("jpeg");
                else if (n == QLatin1String("picw"))
                    w = v;
                else if (n == QLatin1String("pich"))
                    h = v;
                else if (n == QLatin1String("picwgoal"))
                    wGoal = v;
                else if (n == QLatin1String("pichgoal"))
                    hGoal = v;
                else if (n == QLatin1String("picscalex"))
                    scaleX = v;
                else if (n == QLatin1String("picscaley"))
                    scaleY = v;
                else if (n == QLatin1String("bin"))
                    for (QChar c : cw->Data)
                        data += char(c.unicode() & 0xFF);
            } else if (auto *t = dynamic_cast<const TRtfText *>(e)) {
                hex += t->GetText();
            }
        }
        if (kind.isEmpty())
            return;
        // Binary data from "\bin" takes precedence over hex digits. fromHex() skips characters
        // that are not hex digits, so line breaks among them do no harm.
        if (data.isEmpty())
            data = QByteArray::fromHex(hex.toLatin1());
        TRun r;
        if (!r.image.loadFromData(data, kind == QLatin1String("png") ? "PNG" : "JPEG"))
            return; // a picture that does not decode is skipped
        r.data = data;
        r.kind = kind;
        // The goal size in twips comes first, then the given size, then that of the image itself.
        // "\picwgoal1500\picscalex50" gives 1500 / 15 = 100 pixels, halved to 50.
        const double sw = wGoal > 0 ? wGoal / 15.0 : (w > 0 ? double(w) : r.image.width());
        const double sh = hGoal > 0 ? hGoal / 15.0 : (h > 0 ? double(h) : r.image.height());
        r.size = QSizeF(sw * scaleX / 100.0, sh * scaleY / 100.0);
        r.chars = s.chars;
        r.href = s.href;
        r.hint = s.hint;
        // A picture sets the paragraph's properties just as text does, so a paragraph that holds
        // nothing else keeps its alignment.
        para_.props = s.para;
        para_.runs << r;
    }

    static constexpr qsizetype MaxColumns = 63;

    // Content moves upward through these: para_ into cellParas_ at a paragraph's end, those into
    // rowCells_ at "\cell", and the cells into the last table of items_ at "\row". A paragraph
    // outside a table goes straight into items_.
    QList<TItem> items_;
    TPara para_;
    QList<TPara> cellParas_;
    QList<TCell> rowCells_;
    TRowDef def_;
    int cellShading_ = 0;
    // True from "\brdrnone" or "\brdrnil" until the next edge is named.
    bool noBorder_ = false;
    bool tableClosed_ = false;
};

// ------------------------------------------------------------ laying out

class TWriter
{
public:
    // Keeps references to all three arguments, so they must outlive the writer. The document is
    // expected to be empty, as the cursor starts at its beginning.
    TWriter(QTextDocument &doc, TRVStyle &style, const TReader &reader)
        : doc_(doc), style_(style), reader_(reader), cursor_(&doc)
    {
    }

    // A document has a block before anything is written, and another one follows each table.
    // fresh_ says that such an unused block is waiting; inserting one regardless would leave blank
    // lines there.
    void Write(const QList<TItem> &items)
    {
        for (const TItem &item : items) {
            if (const auto *p = std::get_if<TPara>(&item)) {
                if (!fresh_)
                    cursor_.insertBlock();
                fresh_ = false;
                para(cursor_, *p, true);
            } else {
                table(std::get<TTable>(item));
            }
        }
    }

private:
    // Falls back from the given number to the default font and then to Arial, so a format is not
    // left without a family.
    QString fontName(qint64 number) const
    {
        const QString n = reader_.fonts_.value(number);
        if (!n.isEmpty())
            return n;
        const QString d = reader_.fonts_.value(reader_.deff_);
        return d.isEmpty() ? QStringLiteral("Arial") : d;
    }

    // Index 0 gives an invalid colour, meaning none set, whatever the table holds in its first
    // place.
    QColor color(int index) const { return index > 0 && index < reader_.colors_.size() ? reader_.colors_.at(index) : QColor(); }

    QTextCharFormat charFormat(const TCharState &c, const QString &href = QString(), const QString &hint = QString())
    {
        TTextStyleInfo t;
        t.FontName = fontName(c.font);
        t.Size = c.halfPoints / 2.0;
        t.Bold = c.bold;
        t.Italic = c.italic;
        t.Underline = c.underline;
        t.StrikeOut = c.strike;
        t.Color = color(c.fore);
        t.BackColor = color(c.back);
        t.Jump = !href.isEmpty();
        t.Protection = c.protect ? rvprFieldProtection : 0;
        // The style is registered first and its number goes into the format. The style knows
        // merely that the text is a link; the address and hint are set on the format below, so
        // links with different targets can share a style.
        QTextCharFormat f = t.CharFormat(style_.FindOrAddTextStyle(t));
        if (!href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(href);
            if (!hint.isEmpty())
                f.setToolTip(hint);
        }
        return f;
    }

    // Writes into the block the cursor stands in, so the caller has to provide that block. Cell
    // paragraphs come with topLevel false and are not made into list items.
    void para(QTextCursor &c, const TPara &p, bool topLevel)
    {
        TParaStyleInfo ps;
        // 15 twips make a pixel, so "\li720" gives 48. For a list item the indent goes into the
        // list style further down.
        ps.LeftIndent = p.props.list ? 0 : qRound(p.props.li / 15.0);
        ps.Alignment = p.props.align;
        QTextBlockFormat bf;
        bf.setAlignment(ps.Alignment);
        bf.setLeftMargin(ps.LeftIndent);
        bf.setProperty(rvpParaStyleNo, style_.FindOrAddParaStyle(ps));
        c.setBlockFormat(bf);
        // Gives an empty paragraph its font and height, as it has no run to take them from.
        c.setBlockCharFormat(charFormat(p.endChars));
        for (const TRun &r : p.runs) {
            QTextCharFormat f = charFormat(r.chars, r.href, r.hint);
            if (!r.image.isNull()) {
                // fetchAndAddRelaxed() returns the value before adding, so the first name is
                // "rtfpicture:1".
                const QString name = QStringLiteral("rtfpicture:%1").arg(pictureCounter.fetchAndAddRelaxed(1) + 1);
                doc_.addResource(QTextDocument::ImageResource, QUrl(name), r.image);
                doc_.addResource(QTextDocument::UserResource, PictureDataUrl(name), r.data);
                QTextImageFormat img;
                // Carries the link and protection of the run over to the picture; the name and
                // size are set afterwards.
                img.merge(f);
                img.setName(name);
                img.setWidth(r.size.width());
                img.setHeight(r.size.height());
                img.setProperty(rvpPictureKind, r.kind);
                c.insertImage(img);
                continue;
            }
            // The tag is kept as a property, so FieldItemTag() can find it without parsing the
            // text.
            if (r.field)
                f.setProperty(rvpFieldTag, r.text);
            c.insertText(r.text, f);
        }
        if (p.props.list && topLevel) {
            TListStyleInfo ls;
            ls.MarkerFontName = p.props.markerFont >= 0 ? fontName(p.props.markerFont) : QStringLiteral("Symbol");
            ls.MarkerFontSize = p.props.markerHalfPoints / 2.0;
            ls.LeftIndent = qRound(p.props.li / 15.0);
            ls.FirstIndent = qRound(p.props.fi / 15.0);
            const int n = style_.FindOrAddListStyle(ls);
            // The item joins the current list when the style is the same and the list's last block
            // directly precedes it. After an ordinary paragraph in between, a new list starts.
            if (list_ && listNo_ == n && list_->item(list_->count() - 1).next() == c.block()) {
                list_->add(c.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::ListDisc);
                lf.setIndent(1);
                lf.setProperty(rvpListStyleNo, n);
                list_ = c.createList(lf);
                listNo_ = n;
            }
        }
    }

    void table(const TTable &t)
    {
        qsizetype columns = 0;
        // The widest row sets the number of columns; shorter rows leave their remaining cells
        // empty.
        for (const TRow &r : t.rows)
            columns = std::max(columns, r.cells.size());
        if (columns == 0)
            return;
        // Border, padding and column widths hold for the whole table and come from its first row.
        // Shading is taken from each row's own definition.
        const TRowDef &def = t.rows.first().def;
        QTextTableFormat tf;
        tf.setCellSpacing(0);
        tf.setBorderCollapse(true);
        tf.setBorder(def.border > 0 ? std::max(1.0, def.border / 15.0) : 0);
        tf.setBorderStyle(def.border > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
        tf.setCellPadding(def.padding >= 0 ? def.padding / 15.0 : 4);
        // Widths are fixed when the row defines an edge for every column. Edges 1440 and 2880 give
        // 96 pixels each; an edge that does not lie beyond the previous one still gives a positive
        // width.
        if (def.rights.size() >= columns) {
            QList<QTextLength> widths;
            int left = 0;
            for (qsizetype i = 0; i < columns; ++i) {
                const int right = def.rights.at(i);
                widths << QTextLength(QTextLength::FixedLength, std::max(1, right - left) / 15.0);
                left = right;
            }
            tf.setColumnWidthConstraints(widths);
        }
        QTextTable *table = cursor_.insertTable(int(t.rows.size()), int(columns), tf);
        for (qsizetype r = 0; r < t.rows.size(); ++r) {
            const TRow &row = t.rows.at(r);
            for (qsizetype k = 0; k < row.cells.size(); ++k) {
                QTextTableCell cell = table->cellAt(int(r), int(k));
                QTextCursor cc = cell.firstCursorPosition();
                bool first = true;
                for (const TPara &p : row.cells.at(k).paras) {
                    // A new cell already has an empty block, which the first paragraph uses.
                    if (!first)
                        cc.insertBlock();
                    first = false;
                    para(cc, p, false);
                }
                // After the text: the cell's format is its first block's mark.
                const QColor bg = k < row.def.shading.size() ? color(row.def.shading.at(k)) : QColor();
                if (bg.isValid()) {
                    QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    cf.setBackground(bg);
                    cell.setFormat(cf);
                }
            }
        }
        cursor_ = table->lastCursorPosition();
        // Leaves the last cell for the block Qt keeps after a table; the next item would otherwise
        // land inside that cell.
        cursor_.movePosition(QTextCursor::NextBlock);
        fresh_ = true;
        // Items after the table start a new list.
        list_ = nullptr;
    }

    QTextDocument &doc_;
    TRVStyle &style_;
    const TReader &reader_;
    QTextCursor cursor_;
    bool fresh_ = true;
    QTextList *list_ = nullptr;
    int listNo_ = -1;
};

// The input is parsed and read before the document is touched. On an RTF error the document is
// emptied and the error passed on, so the caller finds no old content.
void load(QTextDocument &doc, TRVStyle &style, const QString &rtf)
{
    TRtfDocument tree;
    try {
        if (!IsRtfText(rtf))
            throw ERtfError(QStringLiteral("Not an RTF document"));
        tree.Parse(rtf);
    } catch (const ERtfError &) {
        doc.clear();
        throw;
    }
    TReader reader(tree);
    const QList<TItem> items = reader.Read(tree.Root());
    const bool undo = doc.isUndoRedoEnabled();
    // Loading is not an editing step. Switching undo off also drops the document's earlier undo
    // steps, so none of them can be applied to the new content.
    doc.setUndoRedoEnabled(false);
    doc.clear();
    TWriter(doc, style, reader).Write(items);
    doc.setUndoRedoEnabled(undo);
}

} // namespace rtfdocreader_cpp

void LoadRtfDocument(QTextDocument &doc, TRVStyle &style, const QString &rtf) { rtfdocreader_cpp::load(doc, style, rtf); }

// Reads into a temporary document first, so an RTF error leaves the target unchanged. The same
// style object serves both, which keeps the style numbers in the inserted formats valid. The
// cursor must belong to a document.
void InsertRtf(QTextCursor &cursor, TRVStyle &style, const QString &rtf)
{
    QTextDocument *target = cursor.document();
    QTextDocument read;
    rtfdocreader_cpp::load(read, style, rtf);
    // The pictures' data goes with them.
    for (QTextBlock b = read.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QUrl name(f.toImageFormat().name());
            // Pictures are held by name in the text, so image and original bytes have to be added
            // to the target under the names the fragment brings along.
            target->addResource(QTextDocument::ImageResource, name, read.resource(QTextDocument::ImageResource, name));
            const QUrl data = PictureDataUrl(name.toString());
            target->addResource(QTextDocument::UserResource, data, read.resource(QTextDocument::UserResource, data));
        }
    cursor.insertFragment(QTextDocumentFragment(&read));
}

// Storing and copying both build the address here, so they agree: "rtfpicture:3" has its bytes
// under "rtfpicture:3/data".
QUrl PictureDataUrl(const QString &imageName) { return QUrl(imageName + QStringLiteral("/data")); }

// Empty for text that is not a field item, as the property is then absent.
QString FieldItemTag(const QTextCharFormat &format) { return format.stringProperty(rvpFieldTag); }

// Joins all blocks, those in table cells included, with CR LF between them and none after the
// last.
QString DocumentPlainText(const QTextDocument &doc)
{
    QString out;
    bool first = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!first)
            out += QLatin1String("\r\n");
        first = false;
        const QString t = b.text();
        // A block without line breaks or objects can be taken whole; otherwise its fragments are
        // gone through one by one.
        if (!t.contains(QChar::LineSeparator) && !t.contains(QChar::ObjectReplacementCharacter)) {
            out += t;
            continue;
        }
        // Line breaks give CR LF, objects nothing.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QString ft = f.text();
            if (ft == QString(QChar::ObjectReplacementCharacter))
                continue;
            out += QString(ft).replace(QChar::LineSeparator, QLatin1String("\r\n"));
        }
    }
    return out;
}
