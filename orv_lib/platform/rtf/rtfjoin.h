#pragma once
// Two rich texts joined into one document through the RTF tree.

#include <QtCore/QString>

// The left RTF document with the right one appended as new paragraphs: the
// right one's fonts and colours join the left one's tables (its font numbers
// and colour indexes renumbered), its document header is dropped and its
// body keeps its formatting.  A right text that is not RTF is appended as
// plain paragraphs.  Raises the parser's ERtfError for a damaged document.
QString JoinRtfDocuments(const QString &left, const QString &right);
