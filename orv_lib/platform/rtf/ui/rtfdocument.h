#pragma once
// RTF into and out of a QTextDocument with the editors' style sheet, on the
// project's one RTF tree (TRtfDocument).
//
// Reading: paragraphs and line breaks, fonts, sizes, bold, italic,
// underline, strikeout, text and background colours, left indent and
// alignment, tables as QTextTable, bullet lists (and numbered ones, read as
// bullets) as QTextList, PNG and JPEG pictures, HYPERLINK fields (the target
// becomes the fragment's anchor, exactly as written, the "\o" switch its
// tool tip) and field items (a "\protect" run whose text starts with
// "##Field##::": its text is its tag).  Styles read are matched to equal
// styles of the sheet or appended.  Other control words and destinations
// are skipped.
//
// Writing: the same, Windows-1251 with "\'hh" for the bytes of that code
// page and "\uN?" for other characters; a link as a HYPERLINK field with its
// "\o" hint, a field item as a "\protect" group holding its tag.

#include "orv_lib/platform/rtf/rtfclasses.h" // ERtfError
#include "orv_lib/platform/rtf/ui/rvstyle.h"

#include <QtCore/QString>

class QTextCursor;
class QUrl;
class QTextDocument;

// Replaces the document's content with the RTF text.  An RTF text the
// parser refuses raises ERtfError naming the problem, with the document
// left empty and the sheet as it was.
void LoadRtfDocument(QTextDocument &doc, TRVStyle &style, const QString &rtf);
// The document as RTF; the sheet gives the protection of text styles.
QString SaveRtfDocument(const QTextDocument &doc, const TRVStyle &style);
// Inserts an RTF text at the cursor: read into a document of its own with
// its styles matched to (or added to) the sheet, then inserted.  Errors as
// LoadRtfDocument's, with nothing inserted.
void InsertRtf(QTextCursor &cursor, TRVStyle &style, const QString &rtf);

// The plain text of a document: its texts in order, CR LF before every
// paragraph but the first (table cells are paragraphs, in row order), a
// line break as CR LF, pictures and other objects as nothing.
QString DocumentPlainText(const QTextDocument &doc);

// The document resource that keeps a picture's data as read (a QByteArray
// beside the picture's QImage, which is under the image format's name).
QUrl PictureDataUrl(const QString &imageName);

// The tag of a field item ("##Field##::..."), empty for other fragments.
QString FieldItemTag(const QTextCharFormat &format);
