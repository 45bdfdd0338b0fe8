#pragma once
// The keywords of the designer's SQL page set in bold navy: the whole
// words SELECT, DISTINCT, TOP <the request's row count>, FROM, WHERE,
// UNION ALL, GROUP BY and HAVING, in any letter case.  The rest of the
// text keeps the edit's own style and colour.

#include <QtCore/QRegularExpression>
#include <QtGui/QSyntaxHighlighter>

class TStatSqlHighlighter : public QSyntaxHighlighter
{
public:
    explicit TStatSqlHighlighter(QTextDocument *Document);
    // The row count that follows TOP (the request's PacketRecords).
    void SetTopRows(int Rows);
    int TopRows() const { return topRows_; }

protected:
    void highlightBlock(const QString &Text) override;

private:
    void rebuild();
    int topRows_ = 0;
    QRegularExpression pattern_;
};
