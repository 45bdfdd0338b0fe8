// A QTextEdit showing a loaded RTF sample (Cyrillic text in two fonts and
// colours, a link with its hint, a bullet list, a table with a shaded cell):
// rtf_shots <folder> writes rtfdocument.png there.
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtCore/QDir>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>

#include <cstdio>

// The exit code is 0 when the picture was written, 1 when saving failed and 2 when no folder was
// given.
int main(int argc, char **argv)
{
    // Must exist before any widget. It also takes Qt's own options out of argc and argv, so the
    // folder is looked for only afterwards.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rtf_shots <folder>\n");
        return 2;
    }
    // Both text fonts have character set 204, so the escaped bytes are Cyrillic in Windows-1251.
    // \clcbpat3 counts from the empty entry 0 of the colour table and means the light blue, set
    // for the cells of the first table row only.
    const QString rtf = QString::fromUtf8(
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Liberation Sans;}"
        "{\\f1\\fcharset204 Liberation Serif;}{\\f2\\fcharset2 Symbol;}}"
        "{\\colortbl;\\red192\\green0\\blue0;\\red0\\green0\\blue255;\\red220\\green235\\blue255;}"
        "\\pard\\qc\\f0\\fs32\\b \\'cf\\'f0\\'e8\\'b8\\'ec \\'ef\\'e0\\'f6\\'e8\\'e5\\'ed\\'f2\\'e0\\b0\\par"
        "\\pard\\f1\\fs22 \\'c4\\'e0\\'f2\\'e0: 19.12.2026. {\\i \\'c6\\'e0\\'eb\\'EE\\'E1\\'FB:} "
        "{\\cf1 \\'e3\\'EE\\'EB\\'EE\\'E2\\'ED\\'E0\\'FF \\'E1\\'EE\\'EB\\'FC}, \\'f1\\'eb\\'e0\\'e1\\'EE\\'f1\\'f2\\'FC.\\par"
        "\\pard\\f1 \\'d1\\'EC. {\\field{\\*\\fldinst HYPERLINK \"message://1024\" \\\\o \"\\'d1\\'EE\\'EE\\'E1\\'F9\\'E5\\'ED\\'E8\\'E5 1024\"}"
        "{\\fldrslt{\\ul\\cf2 \\'F1\\'EE\\'EE\\'E1\\'F9\\'E5\\'ED\\'E8\\'E5 \\'E2\\'F0\\'E0\\'F7\\'E0}}} \\'E8 "
        "{\\field{\\*\\fldinst HYPERLINK \"http://example.com/\"}{\\fldrslt{\\ul\\cf2 example.com}}}.\\par"
        "\\pard{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 \\'C0\\'ED\\'E0\\'EB\\'E8\\'E7 \\'EA\\'F0\\'EE\\'E2\\'E8\\par"
        "\\pard{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 \\'DD\\'CA\\'C3\\par"
        "\\pard{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 \\'CE\\'F1\\'EC\\'EE\\'F2\\'F0 \\'F2\\'E5\\'F0\\'E0\\'EF\\'E5\\'E2\\'F2\\'E0\\par"
        "\\pard\\trowd\\trgaph90\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\clcbpat3\\cellx2400\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\clcbpat3\\cellx4800\\pard\\intbl\\b \\'CF\\'EE\\'EA\\'E0\\'E7\\'E0\\'F2\\'E5\\'EB\\'FC\\b0\\cell\\b \\'C7\\'ED\\'E0\\'F7\\'E5\\'ED\\'E8\\'E5\\b0\\cell\\row"
        "\\trowd\\trgaph90\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\cellx2400\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\cellx4800\\pard\\intbl \\'C3\\'E5\\'EC\\'EE\\'E3\\'EB\\'EE\\'E1\\'E8\\'ED\\cell 132 \\'E3/\\'EB\\cell\\row"
        "\\pard\\par}");
    QTextEdit edit;
    TRVStyle sheet;
    // Loads into the document the editor already has, before it is shown, so the first layout has
    // the full text.
    LoadRtfDocument(*edit.document(), sheet, rtf);
    // A fixed size keeps pictures from different runs comparable.
    edit.resize(560, 380);
    edit.show();
    // There is no exec() here, so the events queued by showing and sizing the window are handled
    // by this call before the picture is taken.
    QApplication::processEvents();
    // The argument comes in the local 8-bit encoding. The folder must exist already, since saving
    // does not create it and would fail.
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("rtfdocument.png"));
    if (!edit.grab().save(path))
        return 1;
    // The path is printed only once the file has been saved.
    std::printf("%s\n", qPrintable(path));
    return 0;
}
