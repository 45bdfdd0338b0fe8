#pragma once
// The comma-separated text a list writes: one line of titles, then one line
// per row, in Windows-1251 with CR LF line ends.  Values always stand
// between double quotes; a title only when it holds a comma, a double quote
// or a line break.  A double quote inside a quoted text is doubled.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace ListCsv {

QString QuoteValue(const QString &Text);
QString QuoteTitle(const QString &Text);
// The line of the titles or of one row's values, encoded, with its CR LF.
QByteArray TitleLine(const QStringList &Titles);
QByteArray ValueLine(const QStringList &Values);

} // namespace ListCsv
