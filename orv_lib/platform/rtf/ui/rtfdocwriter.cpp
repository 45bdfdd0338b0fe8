// Writing a QTextDocument as RTF: the body is written first while the font
// and colour tables fill, then the header is put before it.
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QBuffer>
#include <QtCore/QHash>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

namespace rtfdocwriter_cpp {

const QString FieldPrefix = QStringLiteral("##Field##::");

// Text as RTF: ASCII as it is ("\", "{" and "}" escaped), Windows-1251
// characters as "\'hh", others as "\uN?".
void escape(QStringView t, QString &out)
{
    static const char digits[] = "0123456789abcdef";
    for (QChar c : t) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += u'\\';
            out += c;
        } else if (u == '\t') {
            out += QLatin1String("\\tab ");
        } else if (u == QChar::LineSeparator) {
            out += QLatin1String("\\line ");
        } else if (u == 0xA0) {
            out += QLatin1String("\\~");
        } else if (u < 32) {
            // control characters are not text
        } else if (u < 128) {
            out += c;
        } else {
            bool ok = false;
            const unsigned char b = Cp1251::toByte(c, &ok);
            if (ok) {
                out += QLatin1String("\\'");
                out += QLatin1Char(digits[b >> 4]);
                out += QLatin1Char(digits[b & 15]);
            } else {
                out += QLatin1String("\\u");
                out += QString::number(u > 32767 ? int(u) - 65536 : int(u));
                out += u'?';
            }
        }
    }
}

class TRtfWriter
{
public:
    TRtfWriter(const QTextDocument &doc, const TRVStyle &style) : doc_(doc), style_(style)
    {
        // Font 0 is the document's font.
        fontNumber(doc.defaultFont().family());
    }

    QString Run()
    {
        body_.reserve(doc_.characterCount() * 2);
        frame(doc_.rootFrame());
        QString out;
        out.reserve(body_.size() + 1024);
        out += QLatin1String("{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl");
        // Every font in the Cyrillic character set: all "\\'hh" bytes are
        // Windows-1251, whatever the font (a symbol font's too).
        for (qsizetype i = 0; i < fonts_.size(); ++i) {
            out += QStringLiteral("{\\f%1\\fnil\\fcharset204 ").arg(i);
            escape(fonts_.at(i), out);
            out += QLatin1String(";}");
        }
        out += QLatin1String("}{\\colortbl;");
        for (const QColor &c : colors_)
            out += QStringLiteral("\\red%1\\green%2\\blue%3;")
                       .arg(QString::number(c.red()), QString::number(c.green()), QString::number(c.blue()));
        out += QLatin1String("}\r\n");
        out += body_;
        out += QLatin1String("}\r\n");
        return out;
    }

private:
    int fontNumber(const QString &name)
    {
        const QString n = name.isEmpty() ? QStringLiteral("Arial") : name;
        auto it = fontIndex_.constFind(n);
        if (it != fontIndex_.constEnd())
            return it.value();
        const int i = int(fonts_.size());
        fonts_ << n;
        fontIndex_.insert(n, i);
        return i;
    }

    int colorNumber(const QColor &c)
    {
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        auto it = colorIndex_.constFind(rgb);
        if (it != colorIndex_.constEnd())
            return it.value();
        colors_ << QColor(rgb);
        const int i = int(colors_.size()); // index 0 is the automatic colour
        colorIndex_.insert(rgb, i);
        return i;
    }

    void frame(const QTextFrame *f)
    {
        for (auto it = f->begin(); !it.atEnd(); ++it) {
            if (const QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<const QTextTable *>(child))
                    this->table(*table);
                else
                    frame(child);
                continue;
            }
            const QTextBlock b = it.currentBlock();
            // The empty block Qt keeps before a table that opens a frame.
            if (b.length() == 1 && b.position() == f->firstPosition()) {
                auto next = it;
                ++next;
                if (!next.atEnd() && qobject_cast<const QTextTable *>(next.currentFrame()))
                    continue;
            }
            block(b, false);
            body_ += QLatin1String("\\par\r\n");
        }
    }

    void paraProps(const QTextBlock &b, bool inTable)
    {
        const QTextBlockFormat bf = b.blockFormat();
        body_ += QLatin1String("\\pard");
        if (inTable)
            body_ += QLatin1String("\\intbl");
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        body_ += a & Qt::AlignHCenter ? QLatin1String("\\qc")
                 : a & Qt::AlignRight ? QLatin1String("\\qr")
                 : a & Qt::AlignJustify ? QLatin1String("\\qj")
                                        : QLatin1String("\\ql");
        int li = qRound(bf.leftMargin() * 15);
        if (const QTextList *list = b.textList()) {
            TListStyleInfo ls;
            const QTextListFormat lf = list->format();
            if (lf.hasProperty(rvpListStyleNo)) {
                const int n = lf.intProperty(rvpListStyleNo);
                if (n >= 0 && n < style_.ListStyles.size())
                    ls = style_.ListStyles.at(n);
            }
            li += ls.LeftIndent * 15;
            const int marker = fontNumber(ls.MarkerFontName);
            body_ += QStringLiteral("\\fi%1\\li%2{\\*\\pn\\pnlvlblt\\pnf%3\\pnfs%4\\pnindent%5{\\pntxtb\\'b7}}")
                         .arg(QString::number(ls.FirstIndent * 15), QString::number(li), QString::number(marker),
                              QString::number(qRound(ls.MarkerFontSize * 2)), QString::number(ls.LeftIndent * 15));
            return;
        }
        if (li != 0)
            body_ += QStringLiteral("\\li%1").arg(li);
    }

    void charProps(const QTextCharFormat &f)
    {
        body_ += QLatin1String("\\plain");
        const QStringList families = f.fontFamilies().toStringList();
        const int font = fontNumber(families.isEmpty() ? doc_.defaultFont().family() : families.first());
        body_ += QStringLiteral("\\f%1").arg(font);
        const double size = f.fontPointSize() > 0 ? f.fontPointSize() : doc_.defaultFont().pointSizeF();
        if (size > 0)
            body_ += QStringLiteral("\\fs%1").arg(qRound(size * 2));
        if (f.fontWeight() > QFont::Medium)
            body_ += QLatin1String("\\b");
        if (f.fontItalic())
            body_ += QLatin1String("\\i");
        if (f.fontUnderline())
            body_ += QLatin1String("\\ul");
        if (f.fontStrikeOut())
            body_ += QLatin1String("\\strike");
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            body_ += QStringLiteral("\\cf%1").arg(colorNumber(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            body_ += QStringLiteral("\\chcbpat%1").arg(colorNumber(f.background().color()));
        if (f.hasProperty(rvpFieldTag)
            || (f.hasProperty(rvpTextStyleNo) && style_.TextStyle(f.intProperty(rvpTextStyleNo)).Protection))
            body_ += QLatin1String("\\protect");
        body_ += u' ';
    }

    // The instruction's text as RTF: quotes inside an argument as "\"".
    void instruction(const QString &target, const QString &hint)
    {
        const auto quoted = [this](const QString &s) {
            body_ += u'"';
            escape(QString(s).replace(QLatin1String("\""), QLatin1String("\\\"")), body_);
            body_ += u'"';
        };
        body_ += QLatin1String("{\\*\\fldinst HYPERLINK ");
        quoted(target);
        body_ += QLatin1String(" \\\\o ");
        quoted(hint);
        body_ += u'}';
    }

    void picture(const QTextImageFormat &f)
    {
        const QUrl name(f.name());
        QByteArray data = doc_.resource(QTextDocument::UserResource, PictureDataUrl(f.name())).toByteArray();
        QString kind = f.stringProperty(rvpPictureKind);
        QImage image = doc_.resource(QTextDocument::ImageResource, name).value<QImage>();
        if (data.isEmpty() || (kind != QLatin1String("png") && kind != QLatin1String("jpeg"))) {
            if (image.isNull())
                return;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            kind = QStringLiteral("png");
        }
        const double w = f.width() > 0 ? f.width() : image.width();
        const double h = f.height() > 0 ? f.height() : image.height();
        body_ += QStringLiteral("{\\pict\\%1blip\\picw%2\\pich%3\\picwgoal%4\\pichgoal%5\r\n")
                     .arg(kind, QString::number(image.width()), QString::number(image.height()),
                          QString::number(qRound(w * 15)), QString::number(qRound(h * 15)));
        const QByteArray hex = data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            body_ += QLatin1String(hex.mid(i, 128));
            body_ += QLatin1String("\r\n");
        }
        body_ += u'}';
    }

    void fragment(const QTextFragment &frag)
    {
        const QTextCharFormat f = frag.charFormat();
        body_ += u'{';
        charProps(f);
        if (f.isImageFormat()) {
            for (qsizetype i = 0; i < frag.length(); ++i)
                picture(f.toImageFormat());
        } else if (f.hasProperty(rvpFieldTag)) {
            // "the text written for it is the tag"
            const QString tag = f.stringProperty(rvpFieldTag);
            escape(tag.startsWith(FieldPrefix) ? tag : frag.text(), body_);
        } else {
            escape(frag.text(), body_);
        }
        body_ += u'}';
    }

    void block(const QTextBlock &b, bool inTable)
    {
        paraProps(b, inTable);
        // The paragraph mark's format (in a cell's first block it is the
        // cell's format, whose background is the cell's).
        QTextCharFormat mark = b.charFormat();
        if (inTable)
            mark.clearBackground();
        charProps(mark);
        for (auto it = b.begin(); !it.atEnd();) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (!f.isAnchor() || f.anchorHref().isEmpty()) {
                fragment(frag);
                ++it;
                continue;
            }
            // A link: its fragments in one field.
            const QString href = f.anchorHref();
            body_ += QLatin1String("{\\field");
            instruction(href, f.toolTip());
            body_ += QLatin1String("{\\fldrslt");
            while (!it.atEnd() && it.fragment().charFormat().isAnchor()
                   && it.fragment().charFormat().anchorHref() == href) {
                fragment(it.fragment());
                ++it;
            }
            body_ += QLatin1String("}}");
        }
    }

    void table(const QTextTable &t)
    {
        const QTextTableFormat tf = t.format();
        const int border = tf.border() > 0 && tf.borderStyle() != QTextFrameFormat::BorderStyle_None
                               ? std::max(1, qRound(tf.border() * 15))
                               : 0;
        const int padding = qRound(tf.cellPadding() * 15);
        const QList<QTextLength> widths = tf.columnWidthConstraints();
        for (int r = 0; r < t.rows(); ++r) {
            body_ += QStringLiteral("\\trowd\\trgaph%1\\trpaddl%1\\trpaddr%1\\trpaddfl3\\trpaddfr3").arg(padding);
            int right = 0;
            QList<QTextTableCell> cells;
            for (int c = 0; c < t.columns(); ++c) {
                const QTextTableCell cell = t.cellAt(r, c);
                const double w = c < widths.size() && widths.at(c).type() == QTextLength::FixedLength
                                     ? widths.at(c).rawValue()
                                     : 100;
                right += qRound(w * 15);
                if (cell.row() != r || cell.column() + cell.columnSpan() - 1 != c)
                    continue; // covered by a spanning cell
                for (const char *side : {"t", "l", "b", "r"})
                    body_ += border ? QStringLiteral("\\clbrdr%1\\brdrs\\brdrw%2").arg(QLatin1String(side), QString::number(border))
                                    : QStringLiteral("\\clbrdr%1\\brdrnone").arg(QLatin1String(side));
                const QTextCharFormat cf = cell.format();
                if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
                    body_ += QStringLiteral("\\clcbpat%1").arg(colorNumber(cf.background().color()));
                body_ += QStringLiteral("\\cellx%1").arg(right);
                cells << cell;
            }
            body_ += QLatin1String("\r\n");
            for (const QTextTableCell &cell : cells) {
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock b = it.currentBlock();
                    if (!b.isValid())
                        continue; // a nested frame: its text is not kept
                    if (b.position() != cell.firstPosition())
                        body_ += QLatin1String("\\par\r\n");
                    block(b, true);
                }
                body_ += QLatin1String("\\cell\r\n");
            }
            body_ += QLatin1String("\\row\r\n");
        }
    }

    const QTextDocument &doc_;
    const TRVStyle &style_;
    QString body_;
    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    QList<QColor> colors_;
    QHash<QRgb, int> colorIndex_;
};

} // namespace rtfdocwriter_cpp

QString SaveRtfDocument(const QTextDocument &doc, const TRVStyle &style)
{
    return rtfdocwriter_cpp::TRtfWriter(doc, style).Run();
}
