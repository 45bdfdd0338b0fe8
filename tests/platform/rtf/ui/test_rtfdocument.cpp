#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"
#include "orv_lib/platform/rtf/ui/rvstyle.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"

#include <QtCore/QBuffer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>

#include <gtest/gtest.h>

#include <functional>

namespace test_rtfdocument_cpp {

QString u8(const char *s) { return QString::fromUtf8(s); }

QString pictureHex(const char *format, QColor color)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QString::fromLatin1(bytes.toHex());
}

// A document with every feature the reader knows.
QString sample()
{
    return u8("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
              "{\\f1\\fnil\\fcharset0 Times New Roman;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
              "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red255\\green255\\blue0;}\r\n"
              "{\\stylesheet{\\s0 Normal;}}{\\info{\\title x}}\\viewkind4\\uc1\r\n"
              "\\pard\\qc\\f0\\fs28\\b \\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2\\'ee\\'ea\\b0\\par\r\n"
              "\\pard\\li720\\f1\\fs20\\i caf\\'e9\\i0  \\ul under\\ulnone  \\strike gone\\strike0  \\cf1 red\\cf0  "
              "\\chcbpat3 yellow\\chcbpat0  a\\line b \\u8364?\\par\r\n"
              "\\pard\\qr\\f0 right\\tab tab\\unknownword12 {\\*\\unknowndest skipped}\\par\r\n"
              "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnfs24\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 one\\par\r\n"
              "{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnfs24\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 two\\par\r\n"
              "\\pard\\trowd\\trgaph90\\clbrdrt\\brdrs\\brdrw15\\clcbpat2\\cellx1500\\clbrdrt\\brdrs\\brdrw15\\cellx3000\r\n"
              "\\pard\\intbl A1\\cell B1\\cell\\row\r\n"
              "\\trowd\\trgaph90\\clbrdrt\\brdrs\\brdrw15\\cellx1500\\clbrdrt\\brdrs\\brdrw15\\cellx3000\r\n"
              "\\pard\\intbl A2\\par more\\cell B2\\cell\\row\r\n"
              "\\pard after {\\field{\\*\\fldinst HYPERLINK \"message://12\" \\\\o \"\\'cf\\'ee\\'e4\\'f1\\'EA\\'e0\\'e7\\'ea\\'e0\"}"
              "{\\fldrslt{\\ul\\cf1 \\'d1\\'f1\\'fb\\'eb\\'ea\\'e0}}} end "
              "{\\protect ##Field##::W##Data##::a,b}\\par\r\n"
              "{\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450 ")
           + pictureHex("PNG", Qt::red)
           + u8("}{\\pict\\pngblip 0011}{\\pict\\wmetafile8 0102}{\\pict\\jpegblip\\picscalex200\\picscaley200 ")
           + pictureHex("JPEG", Qt::blue) + u8("}\\par\r\n}");
}

QString colorText(const QBrush &b) { return b.style() == Qt::NoBrush ? QStringLiteral("-") : b.color().name(); }

// What a document shows: blocks with their formats, tables and cells,
// fragments with their formats, links, field tags and pictures.
QString describe(const QTextDocument &doc)
{
    QString r;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        if (QTextTable *t = c.currentTable()) {
            const QTextTableCell cell = t->cellAt(c);
            r += QStringLiteral("cell %1,%2 of %3x%4 bg %5 border %6: ")
                     .arg(cell.row())
                     .arg(cell.column())
                     .arg(t->rows())
                     .arg(t->columns())
                     .arg(colorText(cell.format().background()))
                     .arg(t->format().border());
        }
        const QTextBlockFormat bf = b.blockFormat();
        r += QStringLiteral("P align %1 margin %2").arg(int(bf.alignment())).arg(bf.leftMargin());
        if (b.textList())
            r += QStringLiteral(" list %1 item %2").arg(b.textList()->format().intProperty(rvpListStyleNo))
                     .arg(b.textList()->itemNumber(b));
        r += u'\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            r += QStringLiteral("  [%1] %2 %3 b%4 i%5 u%6 s%7 fg %8 bg %9")
                     .arg(f.text(), cf.fontFamilies().toStringList().join(u','))
                     .arg(cf.fontPointSize())
                     .arg(cf.fontWeight() > QFont::Medium)
                     .arg(cf.fontItalic())
                     .arg(cf.fontUnderline())
                     .arg(cf.fontStrikeOut())
                     .arg(colorText(cf.foreground()), colorText(cf.background()));
            if (cf.isAnchor())
                r += QStringLiteral(" link <%1> hint <%2>").arg(cf.anchorHref(), cf.toolTip());
            if (!FieldItemTag(cf).isEmpty())
                r += QStringLiteral(" field <%1>").arg(FieldItemTag(cf));
            if (cf.isImageFormat()) {
                const QTextImageFormat img = cf.toImageFormat();
                const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(img.name())).value<QImage>();
                r += QStringLiteral(" picture %1x%2 of %3x%4 %5")
                         .arg(img.width())
                         .arg(img.height())
                         .arg(image.width())
                         .arg(image.height())
                         .arg(img.stringProperty(rvpPictureKind));
            }
            r += u'\n';
        }
    }
    return r;
}

// The text of the first field instruction of an RTF text.
QString fieldInstruction(const QString &rtf)
{
    TRtfDocument d;
    d.Parse(rtf);
    std::function<QString(const TRtfGroup &)> find = [&find](const TRtfGroup &g) -> QString {
        if (g.Count() > 2) {
            auto *star = dynamic_cast<const TRtfControlWord *>(g.Child(0));
            auto *w = dynamic_cast<const TRtfControlWord *>(g.Child(1));
            if (star && star->GetWord() == QLatin1String("*") && w && w->GetWord() == QLatin1String("fldinst")) {
                QString t;
                for (int i = 2; i < g.Count(); ++i)
                    if (auto *x = dynamic_cast<const TRtfText *>(g.Child(i)))
                        t += x->GetText();
                return t;
            }
        }
        for (int i = 0; i < g.Count(); ++i)
            if (auto *c = dynamic_cast<const TRtfGroup *>(g.Child(i)))
                if (QString t = find(*c); !t.isEmpty())
                    return t;
        return QString();
    };
    return find(d.Root());
}

QString plainBothWays(const QTextDocument &doc)
{
    const TTextDocumentItems items(&doc);
    const QString landed = RichDocumentPlainText(&items);
    const QString own = DocumentPlainText(doc);
    EXPECT_EQ(own, landed);
    return own;
}

const QTextFragment fragmentWith(const QTextDocument &doc, const QString &text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text)
                return it.fragment();
    ADD_FAILURE() << "no fragment " << qPrintable(text);
    return QTextFragment();
}

} // namespace test_rtfdocument_cpp

using test_rtfdocument_cpp::fragmentWith;
using test_rtfdocument_cpp::u8;

TEST(RtfDocument, ReadsEveryFeature)
{
    QTextDocument doc;
    TRVStyle sheet;
    LoadRtfDocument(doc, sheet, test_rtfdocument_cpp::sample());
    EXPECT_EQ(test_rtfdocument_cpp::plainBothWays(doc),
              u8("Заголовок\r\ncafé under gone red yellow a\r\nb €\r\nright\ttab\r\none\r\ntwo\r\n"
                 "A1\r\nB1\r\nA2\r\nmore\r\nB2\r\nafter Ссылка end ##Field##::W##Data##::a,b\r\n"));

    const QTextFragment title = fragmentWith(doc, u8("Заголовок"));
    EXPECT_EQ(title.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    EXPECT_EQ(title.charFormat().fontPointSize(), 14);
    EXPECT_EQ(title.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(doc.findBlock(title.position()).blockFormat().alignment(), Qt::AlignHCenter);
    const QTextFragment cafe = fragmentWith(doc, u8("café"));
    EXPECT_TRUE(cafe.charFormat().fontItalic());
    EXPECT_EQ(cafe.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
    EXPECT_EQ(doc.findBlock(cafe.position()).blockFormat().leftMargin(), 48);
    EXPECT_EQ(fragmentWith(doc, QStringLiteral("red")).charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(fragmentWith(doc, QStringLiteral("yellow")).charFormat().background().color(), QColor(255, 255, 0));
    EXPECT_TRUE(fragmentWith(doc, QStringLiteral("gone")).charFormat().fontStrikeOut());

    // Both bullet paragraphs in one list of one list style.
    const QTextBlock one = doc.findBlock(fragmentWith(doc, QStringLiteral("one")).position());
    ASSERT_NE(one.textList(), nullptr);
    EXPECT_EQ(one.textList()->count(), 2);
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
    ASSERT_EQ(sheet.ListStyles.size(), 1);
    EXPECT_EQ(sheet.ListStyles.at(0).MarkerFontName, QStringLiteral("Symbol"));
    EXPECT_EQ(sheet.ListStyles.at(0).LeftIndent, 48);
    EXPECT_EQ(sheet.ListStyles.at(0).FirstIndent, -24);

    QTextCursor inTable(doc.findBlock(fragmentWith(doc, QStringLiteral("A1")).position()));
    QTextTable *table = inTable.currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 0).format().background().color(), QColor(0, 128, 0));
    EXPECT_EQ(table->format().columnWidthConstraints().at(1).rawValue(), 100);
    EXPECT_EQ(table->format().cellPadding(), 6);
    EXPECT_GT(table->format().border(), 0);

    const QTextCharFormat link = fragmentWith(doc, u8("Ссылка")).charFormat();
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("message://12"));
    EXPECT_EQ(link.toolTip(), u8("Подсказка"));
    EXPECT_TRUE(sheet.TextStyle(link.intProperty(rvpTextStyleNo)).Jump);
    const QTextCharFormat field = fragmentWith(doc, QStringLiteral("##Field##::W##Data##::a,b")).charFormat();
    EXPECT_EQ(FieldItemTag(field), QStringLiteral("##Field##::W##Data##::a,b"));
    EXPECT_EQ(sheet.TextStyle(field.intProperty(rvpTextStyleNo)).Protection, rvprFieldProtection);

    // Two pictures decode; the damaged one and the metafile are skipped.
    const QString shown = test_rtfdocument_cpp::describe(doc);
    EXPECT_TRUE(shown.contains(QStringLiteral("picture 40x30 of 4x3 png"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("picture 8x6 of 4x3 jpeg"))) << qPrintable(shown);
    EXPECT_EQ(shown.count(QStringLiteral("picture")), 2);

    // Every fragment's number names an equal style of the sheet.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        EXPECT_EQ(sheet.ParaStyle(b.blockFormat().intProperty(rvpParaStyleNo)).Alignment,
                  b.blockFormat().alignment());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            const TTextStyleInfo &s = sheet.TextStyle(cf.intProperty(rvpTextStyleNo));
            EXPECT_EQ(s.FontName, cf.fontFamilies().toStringList().value(0));
            EXPECT_EQ(s.Size, cf.fontPointSize());
            EXPECT_EQ(s.Bold, cf.fontWeight() > QFont::Medium);
            EXPECT_EQ(s.Italic, cf.fontItalic());
            EXPECT_EQ(s.Color.isValid(), cf.hasProperty(QTextFormat::ForegroundBrush));
        }
    }
}

TEST(RtfDocument, RoundTripsKeepTheDocument)
{
    struct Case {
        const char *what;
        QString rtf;
    } cases[] = {
        {"every feature", test_rtfdocument_cpp::sample()},
        {"an empty document", QStringLiteral("{\\rtf1}")},
        {"empty paragraphs at the end", QStringLiteral("{\\rtf1 a\\par\\par\\par}")},
        {"a table first and last", QStringLiteral("{\\rtf1\\trowd\\cellx1000\\intbl x\\cell\\row}")},
        {"two tables", QStringLiteral("{\\rtf1\\trowd\\cellx1000\\intbl x\\cell\\row\\pard\\par"
                                      "\\trowd\\cellx1000\\intbl y\\cell\\row}")},
        {"a link inside a table cell and a line break",
         u8("{\\rtf1\\trowd\\cellx1000\\intbl {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt Ссылка}}\\line "
            "z\\cell\\row}")},
        {"characters beyond Windows-1251", u8("{\\rtf1 \\u8364?\\u-3913?\\u20013?\\u1025? {\\'a0}}")},
        {"escaped characters", QStringLiteral("{\\rtf1 \\\\ \\{ \\} \\~ end}")},
        // Every byte written is read as Windows-1251, whatever its font's
        // character set; control characters are no text.
        {"fonts of three character sets", QStringLiteral("{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}{\\f1\\fcharset0 Times;}"
                                                         "{\\f2\\fcharset204 Arial;}}\\f0 \\u8364?\\'b7 x\\'00y\\'0az"
                                                         "\\f1 caf\\'e9\\f2 \\'e0}")},
    };
    for (const Case &c : cases) {
        QTextDocument first, second;
        TRVStyle sheet;
        LoadRtfDocument(first, sheet, c.rtf);
        const QString written = SaveRtfDocument(first, sheet);
        ASSERT_TRUE(IsRtfText(written));
        LoadRtfDocument(second, sheet, written);
        EXPECT_EQ(test_rtfdocument_cpp::describe(second), test_rtfdocument_cpp::describe(first)) << c.what;
        EXPECT_EQ(DocumentPlainText(second), DocumentPlainText(first)) << c.what;
        // Writing again gives the same text, and the same document read
        // into the same sheet adds no style.
        const qsizetype styles = sheet.TextStyles.size() + sheet.ParaStyles.size() + sheet.ListStyles.size();
        EXPECT_EQ(SaveRtfDocument(second, sheet), written) << c.what;
        LoadRtfDocument(second, sheet, written);
        EXPECT_EQ(sheet.TextStyles.size() + sheet.ParaStyles.size() + sheet.ListStyles.size(), styles) << c.what;
        // The output is Windows-1251 text: nothing beyond ASCII.
        EXPECT_FALSE(std::any_of(written.begin(), written.end(), [](QChar ch) { return ch.unicode() > 127; }))
            << c.what;
    }
}

TEST(RtfDocument, HyperlinkTargetsAndHintsAsWritten)
{
    struct Case {
        const char *target, *text, *hint;
    } cases[] = {
        {"http://www.example.com/a?b=1&c=2", "Сайт", "Подсказка"},
        {"HTTP://X", "x", ""},
        {"file://C:\\Папка\\отчёт.doc", "отчёт (в C:\\Папка\\)", "C:\\Папка\\отчёт.doc"},
        {"file://\\\\server\\share\\a b.txt", "a b.txt", "\\\\server\\share\\a b.txt"},
        {"message://12345", "Сообщение № 12345", ""},
        {"message://a://b", "two", "x"},
        {"custom://{braces}", "{}", "{hint}"},
    };
    for (const Case &c : cases) {
        const QString target = u8(c.target), text = u8(c.text), hint = u8(c.hint);
        // Written by the report side's builder, read as a link.
        TRootRtfGroup built;
        built.AddText(QStringLiteral("before "));
        built.AddHyperlink(target, text, hint);
        QTextDocument doc;
        TRVStyle sheet;
        LoadRtfDocument(doc, sheet, built.RtfText());
        QTextCharFormat f = fragmentWith(doc, text).charFormat();
        EXPECT_EQ(f.anchorHref(), target) << c.target;
        EXPECT_EQ(f.toolTip(), hint) << c.target;
        EXPECT_TRUE(f.fontUnderline()) << c.target;
        // Written as the builder writes it, and read back.
        const QString written = SaveRtfDocument(doc, sheet);
        EXPECT_EQ(test_rtfdocument_cpp::fieldInstruction(written),
                  QStringLiteral("HYPERLINK \"") + target + QStringLiteral("\" \\o \"") + hint + u'"');
        QTextDocument again;
        LoadRtfDocument(again, sheet, written);
        f = fragmentWith(again, text).charFormat();
        EXPECT_EQ(f.anchorHref(), target) << c.target;
        EXPECT_EQ(f.toolTip(), hint) << c.target;
        EXPECT_EQ(DocumentPlainText(again), QStringLiteral("before ") + text + QStringLiteral("  "));
    }
    // Quotes inside a target or hint go through the writer and back.
    QTextDocument doc;
    TRVStyle sheet;
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("custom://say \"hi\""));
    link.setToolTip(QStringLiteral("\"quoted\""));
    QTextCursor(&doc).insertText(QStringLiteral("q"), link);
    QTextDocument again;
    LoadRtfDocument(again, sheet, SaveRtfDocument(doc, sheet));
    EXPECT_EQ(fragmentWith(again, QStringLiteral("q")).charFormat().anchorHref(), link.anchorHref());
    EXPECT_EQ(fragmentWith(again, QStringLiteral("q")).charFormat().toolTip(), link.toolTip());
}

TEST(RtfDocument, FieldItemsAreWrittenAsTheirTags)
{
    QTextDocument doc;
    TRVStyle sheet;
    LoadRtfDocument(doc, sheet,
                    QStringLiteral("{\\rtf1 a {\\protect ##Field##::One##Data##::}{\\protect ##Field##::Two##Data##::x}"
                                   " {\\protect plain protected} ##Field##::not protected}"));
    const QTextFragment one = fragmentWith(doc, QStringLiteral("##Field##::One##Data##::"));
    EXPECT_EQ(FieldItemTag(fragmentWith(doc, QStringLiteral("##Field##::Two##Data##::x")).charFormat()),
              QStringLiteral("##Field##::Two##Data##::x"));
    EXPECT_TRUE(FieldItemTag(fragmentWith(doc, QStringLiteral("plain protected")).charFormat()).isEmpty());
    // The editor shows a field's rendered text; the tag is what is written.
    QTextCursor c(&doc);
    c.setPosition(one.position());
    c.setPosition(one.position() + one.length(), QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("{One}"), one.charFormat());
    const QString written = SaveRtfDocument(doc, sheet);
    EXPECT_FALSE(written.contains(QStringLiteral("{One}")));
    QTextDocument again;
    LoadRtfDocument(again, sheet, written);
    EXPECT_EQ(DocumentPlainText(again), QStringLiteral("a ##Field##::One##Data##::##Field##::Two##Data##::x plain "
                                                       "protected ##Field##::not protected"));
    EXPECT_TRUE(FieldItemTag(fragmentWith(again, QStringLiteral(" ##Field##::not protected")).charFormat()).isEmpty());
}

TEST(RtfDocument, PlainTextPutsCrLfBeforeEveryParagraphButTheFirst)
{
    struct Case {
        const char *rtf, *text;
    } cases[] = {
        {"{\\rtf1}", ""},
        {"{\\rtf1 one}", "one"},
        {"{\\rtf1 one\\par two\\par}", "one\r\ntwo"},
        {"{\\rtf1 \\par\\par x}", "\r\n\r\nx"},
        {"{\\rtf1 a\\line b\\tab c}", "a\r\nb\tc"},
        {"{\\rtf1 x\\par\\trowd\\cellx100\\cellx200\\intbl 1\\cell 2\\cell\\row\\trowd\\cellx100\\cellx200\\intbl 3\\cell "
         "4\\cell\\row\\pard y}",
         "x\r\n1\r\n2\r\n3\r\n4\r\ny"},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        TRVStyle sheet;
        LoadRtfDocument(doc, sheet, QString::fromLatin1(c.rtf));
        EXPECT_EQ(test_rtfdocument_cpp::plainBothWays(doc), QString::fromLatin1(c.text)) << c.rtf;
    }
    // A row of more cells than a table takes (63) ends in its last column.
    QString wide = QStringLiteral("{\\rtf1\\trowd\\cellx100\\intbl ");
    QStringList numbers;
    for (int i = 1; i <= 70; ++i) {
        wide += QStringLiteral("%1\\cell ").arg(i);
        numbers << QString::number(i);
    }
    QTextDocument wideDoc;
    TRVStyle sheet;
    LoadRtfDocument(wideDoc, sheet, wide + QStringLiteral("\\row}"));
    EXPECT_EQ(QTextCursor(wideDoc.findBlock(fragmentWith(wideDoc, QStringLiteral("1")).position())).currentTable()->columns(), 63);
    EXPECT_EQ(test_rtfdocument_cpp::plainBothWays(wideDoc), QStringLiteral("\r\n") + numbers.join(QLatin1String("\r\n")) + QStringLiteral("\r\n"));
    // Documents not read from RTF, pictures among the text.
    QTextDocument html;
    html.setHtml(QStringLiteral("<p>a<img src=\"x.png\">b</p><table><tr><td>c</td><td>d</td></tr></table><p>e<br>f</p>"));
    EXPECT_EQ(test_rtfdocument_cpp::plainBothWays(html), QStringLiteral("ab\r\nc\r\nd\r\n\r\ne\r\nf"));
}

TEST(RtfDocument, StylesAreAddedOnlyWhenNoEqualOneExists)
{
    TRVStyle sheet;
    TTextStyleInfo bold;
    bold.Bold = true;
    bold.StyleName = QStringLiteral("Bold");
    const int n = sheet.FindOrAddTextStyle(bold);
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(sheet.TextStyles.at(n).Standard);
    EXPECT_EQ(sheet.FindOrAddTextStyle(bold), n);
    bold.StyleName.clear();
    EXPECT_EQ(sheet.FindTextStyle(bold), -1); // the name is compared too
    TParaStyleInfo indented;
    indented.LeftIndent = 12;
    EXPECT_EQ(sheet.FindOrAddParaStyle(indented), 1);
    EXPECT_EQ(sheet.FindOrAddParaStyle(TParaStyleInfo()), 0);
    TListStyleInfo bullets;
    EXPECT_EQ(sheet.FindOrAddListStyle(bullets), 0);
    bullets.MarkerFontSize = 10;
    EXPECT_EQ(sheet.FindOrAddListStyle(bullets), 1);

    QTextDocument doc;
    const QString rtf = QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 plain {\\b bold} {\\b bold again}\\par"
                                       "\\li180 indented\\par}");
    LoadRtfDocument(doc, sheet, rtf);
    const qsizetype texts = sheet.TextStyles.size(), paras = sheet.ParaStyles.size();
    // Arial 10 is style 0, the paragraph of 12 pixels is style 1.
    EXPECT_EQ(fragmentWith(doc, QStringLiteral("plain ")).charFormat().intProperty(rvpTextStyleNo), 0);
    EXPECT_EQ(doc.findBlock(fragmentWith(doc, QStringLiteral("indented")).position()).blockFormat().intProperty(
                  rvpParaStyleNo),
              1);
    LoadRtfDocument(doc, sheet, rtf);
    EXPECT_EQ(sheet.TextStyles.size(), texts);
    EXPECT_EQ(sheet.ParaStyles.size(), paras);
    QTextCursor c(&doc);
    c.setPosition(fragmentWith(doc, QStringLiteral("bold")).position() + 1);
    EXPECT_TRUE(sheet.TextStyle(CurrentTextStyleNo(c)).Bold);
}

TEST(RtfDocument, InsertingAtACursorMapsStylesIntoTheSheet)
{
    QTextDocument doc;
    TRVStyle sheet;
    LoadRtfDocument(doc, sheet, QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 start {\\b bold} end\\par}"));
    const qsizetype before = sheet.TextStyles.size();
    QTextCursor c(&doc);
    c.setPosition(fragmentWith(doc, QStringLiteral(" end")).position());
    // The inserted text's bold equals a style the sheet has; its italic is new.
    InsertRtf(c, sheet,
              QStringLiteral("{\\rtf1{\\fonttbl{\\f3 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}\\f3\\fs20{\\b B2}{\\i I2}"
                             "{\\pict\\pngblip ")
                  + test_rtfdocument_cpp::pictureHex("PNG", Qt::green) + QStringLiteral("}}"));
    EXPECT_EQ(DocumentPlainText(doc), QStringLiteral("start boldB2I2 end"));
    EXPECT_EQ(sheet.TextStyles.size(), before + 1);
    // The inserted bold joins the bold fragment: the same style number.
    EXPECT_TRUE(sheet.TextStyle(fragmentWith(doc, QStringLiteral("boldB2")).charFormat().intProperty(rvpTextStyleNo)).Bold);
    EXPECT_TRUE(sheet.TextStyle(fragmentWith(doc, QStringLiteral("I2")).charFormat().intProperty(rvpTextStyleNo)).Italic);
    EXPECT_TRUE(test_rtfdocument_cpp::describe(doc).contains(QStringLiteral("of 4x3 png")));
    // A damaged text inserts nothing.
    EXPECT_THROW(InsertRtf(c, sheet, QStringLiteral("{\\rtf1 {x}")), ERtfError);
    EXPECT_EQ(DocumentPlainText(doc), QStringLiteral("start boldB2I2 end"));
}

TEST(RtfDocument, DamagedDocumentsRaiseAndLeaveTheDocumentEmpty)
{
    struct Case {
        const char *rtf, *error;
    } cases[] = {
        {"{\\rtf1 cut off", "Unbalanced braces"},
        {"{\\rtf1 a}}", "Unbalanced braces"},
        {"{\\rtf1 \\b bad \\'4", "Unexpected end of line"},
        {"{\\rtf1 \\'zz}", "'$zz' is not a valid integer value"},
        {"{\\rtf1 \\fs1x2}", "Invalid control word \"\\fs1x\""},
        {"plain text", "Not an RTF document"},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        TRVStyle sheet;
        LoadRtfDocument(doc, sheet, QStringLiteral("{\\rtf1 {\\b kept} before}"));
        const qsizetype styles = sheet.TextStyles.size();
        try {
            LoadRtfDocument(doc, sheet, QString::fromLatin1(c.rtf));
            ADD_FAILURE() << "no error for " << c.rtf;
        } catch (const ERtfError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error)) << c.rtf;
        }
        EXPECT_TRUE(doc.isEmpty()) << c.rtf;
        EXPECT_EQ(sheet.TextStyles.size(), styles) << c.rtf;
    }
}
