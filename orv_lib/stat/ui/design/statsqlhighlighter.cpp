/*
 * Shows the SQL keywords of a text document in bold navy, found by one pattern that is rebuilt
 * when the row limit in its TOP part changes.
 */
#include "orv_lib/stat/ui/design/statsqlhighlighter.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextCharFormat>

TStatSqlHighlighter::TStatSqlHighlighter(QTextDocument *Document) : QSyntaxHighlighter(Document) { rebuild(); }

void TStatSqlHighlighter::SetTopRows(int Rows)
{
    if (Rows == topRows_)
        return;
    topRows_ = Rows;
    rebuild();
    // Runs highlightBlock over the whole document again, so the new pattern must already be built.
    rehighlight();
}

void TStatSqlHighlighter::rebuild()
{
    // The words with single blanks between their parts, as the generator
    // writes them.
    pattern_ = QRegularExpression(QStringLiteral("\\b(SELECT|DISTINCT|TOP %1|FROM|WHERE|UNION ALL|GROUP BY|HAVING)\\b")
                                      .arg(topRows_),
                                  QRegularExpression::CaseInsensitiveOption);
}

void TStatSqlHighlighter::highlightBlock(const QString &Text)
{
    QTextCharFormat keyword;
    keyword.setFontWeight(QFont::Bold);
    keyword.setForeground(QColor(0, 0, 128));
    // Text is a single block, so UNION ALL split over two lines stays plain; with topRows_ 100,
    // "TOP 100" matches but "TOP 1000" does not.
    for (auto it = pattern_.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), keyword);
    }
}
