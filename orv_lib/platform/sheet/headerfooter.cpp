/*
 * Turns a header or footer string into styled text runs for three parts in a single pass from left
 * to right. The parser keeps two pieces of state, the part being written and the look in force. A
 * code either changes that state or sends text to append, which joins it to the last run when the
 * looks agree. Page numbers, names and the time come from the caller's context, so a result holds
 * for that one page.
 */
#include "orv_lib/platform/sheet/headerfooter.h"

#include <QtCore/QLocale>

namespace headerfooter_detail {

bool sameLook(const TF1HeaderFooterRun &a, const TF1HeaderFooterRun &b)
{
    return a.FontName == b.FontName && a.FontSize == b.FontSize && a.Bold == b.Bold && a.Italic == b.Italic
           && a.Underline == b.Underline && a.Strikeout == b.Strikeout;
}

// Plain characters arrive one at a time, so the join is what makes "Page" one run instead of four.
void append(std::vector<TF1HeaderFooterRun> &part, const TF1HeaderFooterRun &look, const QString &text)
{
    // An empty sheet or file name adds no run, so no part holds a run without text.
    if (text.isEmpty())
        return;
    if (!part.empty() && sameLook(part.back(), look)) {
        part.back().Text += text;
        return;
    }
    TF1HeaderFooterRun run = look;
    run.Text = text;
    part.push_back(std::move(run));
}

} // namespace headerfooter_detail

TF1HeaderFooterParts ParseHeaderFooter(const QString &codes, const TF1HeaderFooterContext &context)
{
    TF1HeaderFooterParts parts;
    std::vector<TF1HeaderFooterRun> *part = &parts.Center;
    TF1HeaderFooterRun look;
    const QLocale locale;
    const qsizetype n = codes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = codes[i];
        // An ampersand that ends the string has no code after it and is shown as it is.
        if (ch != QLatin1Char('&') || i + 1 >= n) {
            headerfooter_detail::append(*part, look, QString(ch));
            continue;
        }
        const QChar code = codes[++i];
        switch (code.toUpper().unicode()) {
        case 'L':
        case 'C':
        case 'R':
            // Opening a part a second time goes on after the runs it already holds.
            part = code.toUpper() == QLatin1Char('L') ? &parts.Left
                   : code.toUpper() == QLatin1Char('C') ? &parts.Center
                                                        : &parts.Right;
            // Bold set in the left part must not carry over into the next one.
            look = TF1HeaderFooterRun();
            break;
        case 'P':
            headerfooter_detail::append(*part, look, QString::number(context.Page));
            break;
        case 'N':
            headerfooter_detail::append(*part, look, QString::number(context.Pages));
            break;
        case 'D':
            headerfooter_detail::append(*part, look, locale.toString(context.Now.date(), QLocale::ShortFormat));
            break;
        case 'T':
            headerfooter_detail::append(*part, look, locale.toString(context.Now.time(), QLocale::LongFormat));
            break;
        case 'A':
            headerfooter_detail::append(*part, look, context.SheetName);
            break;
        case 'F':
            headerfooter_detail::append(*part, look, context.FileName);
            break;
        case 'B':
            look.Bold = !look.Bold;
            break;
        case 'I':
            look.Italic = !look.Italic;
            break;
        case 'U':
            look.Underline = !look.Underline;
            break;
        case 'S':
            look.Strikeout = !look.Strikeout;
            break;
        case '&':
            headerfooter_detail::append(*part, look, QStringLiteral("&"));
            break;
        case '"': {
            const qsizetype end = codes.indexOf(QLatin1Char('"'), i + 1);
            // Without a closing quote the rest of the string is the font name, and i = n ends the
            // loop.
            look.FontName = codes.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end;
            break;
        }
        default:
            if (code.isDigit()) {
                int size = 0;
                // Reading stops once size reaches 10000, which keeps the int from overflowing:
                // "&123456" gives size 12345 and the 6 becomes text.
                while (i < n && codes[i].isDigit() && size < 10000)
                    size = size * 10 + codes[i++].digitValue();
                look.FontSize = size;
                if (i < n && codes[i] == QLatin1Char(' '))
                    ++i; // the blank that ends the number
                // The digit loop has gone one past the code, so without this step back the loop's
                // own ++i would skip a character of text.
                --i;
            } else {
                // An unknown code stands for itself.
                headerfooter_detail::append(*part, look, QStringLiteral("&") + code);
            }
        }
    }
    return parts;
}
