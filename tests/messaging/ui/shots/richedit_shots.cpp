// The data-aware rich-text editor and the drop choice dialog on a display
// (for example under xvfb-run):
//   richedit_shots <folder>
// writes richedit.png: a TDBRichEdit2 over a record of a stand-in table
// (a heading, text in two colours, two links, a bullet list, a table with a
// shaded header row), and dropchoice.png: the dialog that asks what to do
// with two dropped files, placed at the mouse.  Prints what it checked.
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/request/dbrequest.h"
#include "orv_lib/messaging/ui/dbrichedit2.h"
#include "orv_lib/messaging/ui/simplechoice.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "tests/proto/shots/shotsupport.h"

#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtGui/QTextTable>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace richedit_shots_cpp {

// The contents match what shots() counts: two HYPERLINK fields, three bullet paragraphs and one
// table of two rows. The colour table opens with an empty entry, so its colours count from 1: \cf1
// is the red, \cf2 the blue and \clcbpat3 the light shade of the header cells. The four
// backslashes before the "o" leave two in the RTF, which stand for one in the field's text.
QString body()
{
    return QString::fromUtf8(
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Liberation Sans;}"
        "{\\f1\\fcharset204 Liberation Serif;}{\\f2\\fcharset2 Symbol;}}"
        "{\\colortbl;\\red192\\green0\\blue0;\\red0\\green0\\blue255;\\red220\\green235\\blue255;}"
        "\\pard\\qc\\f0\\fs32\\b \\'c7\\'e0\\'ea\\'eb\\'fe\\'f7\\'e5\\'ed\\'e8\\'e5\\b0\\par"
        "\\pard\\f1\\fs22 \\'cf\\'e0\\'f6\\'e8\\'e5\\'ed\\'f2 \\'ee\\'e1\\'f1\\'eb\\'e5\\'e4\\'ee\\'e2\\'e0\\'ed "
        "19.12.2026. {\\cf1 \\'c6\\'e0\\'eb\\'ee\\'e1 \\'ed\\'e5\\'f2.}\\par"
        "\\pard\\f1 \\'d1\\'EC. {\\field{\\*\\fldinst HYPERLINK \"message://1024\" \\\\o \"\\'d1\\'ee\\'ee\\'e1\\'f9\\'e5\\'ed\\'e8\\'e5 1024\"}"
        "{\\fldrslt{\\ul\\cf2 \\'f1\\'ee\\'ee\\'e1\\'f9\\'e5\\'ed\\'e8\\'e5 \\'e2\\'f0\\'e0\\'f7\\'e0}}} \\'e8 "
        "{\\field{\\*\\fldinst HYPERLINK \"http://clinic.example/results\"}{\\fldrslt{\\ul\\cf2 clinic.example/results}}}.\\par"
        "\\pard{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 \\'c0\\'ed\\'e0\\'eb\\'e8\\'e7 \\'ea\\'f0\\'ee\\'e2\\'e8\\par"
        "\\pard{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 \\'dd\\'ca\\'c3\\par"
        "\\pard{\\*\\pn\\pnlvlblt\\pnf2\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 \\'d0\\'e5\\'ed\\'f2\\'e3\\'e5\\'ed\\par"
        "\\pard\\trowd\\trgaph90\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\clcbpat3\\cellx2400\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\clcbpat3\\cellx4800\\pard\\intbl\\b \\'cf\\'ee\\'ea\\'e0\\'e7\\'e0\\'f2\\'e5\\'eb\\'fc\\b0\\cell\\b \\'c7\\'ed\\'e0\\'f7\\'e5\\'ed\\'e8\\'e5\\b0\\cell\\row"
        "\\trowd\\trgaph90\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\cellx2400\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"
        "\\cellx4800\\pard\\intbl \\'c3\\'e5\\'ec\\'ee\\'e3\\'eb\\'ee\\'e1\\'e8\\'ed\\cell 132 \\'e3/\\'eb\\cell\\row"
        "\\pard\\par}");
}

// Returns 0 only if both windows were exposed, both pictures were saved and the dialog gave the
// answer of the button clicked. The counts of links, lists and tables are printed but not checked.
int shots(TDBAccess &access, const shotsupport::TShotProgram &program, QTextStream &out)
{
    access.ExecSQL(QStringLiteral("create table NOTES(NOTES_ID int not null primary key, BODY text, BODY_PLAIN text)"));
    // The RTF has an apostrophe in each of its hex escapes, and any of them would end an SQL
    // literal early, so the text goes through SqlStr, which also supplies the outer quotes.
    access.ExecSQL(QStringLiteral("insert into NOTES values (1, %1, null)").arg(SqlStr(body())));
    // The request, cache, source and editor are linked by plain pointers and live on the stack.
    // They are destroyed in reverse order, the editor first, so each goes before the object it
    // points to; keep the declarations in this order.
    TDBRequest request;
    request.SetDBAccess(&access);
    request.SetSQL(QStringLiteral("select * from NOTES"));
    TDBCache cache;
    cache.SetName(QStringLiteral("Notes"));
    cache.SetRequest(&request);
    cache.Open();
    TDataSource source;
    source.SetDataSet(&cache);

    TDBRichEdit2 edit;
    edit.setWindowTitle(QStringLiteral("TDBRichEdit2"));
    edit.TextField = QStringLiteral("BODY_PLAIN");
    edit.SetDataSource(&source);
    edit.SetDataField(QStringLiteral("BODY"));
    edit.resize(560, 400);
    edit.move(40, 40);
    edit.show();
    bool ok = QTest::qWaitForWindowExposed(&edit);
    ok = shotsupport::GrabScreen(program.File(QStringLiteral("richedit.png"))) && ok;
    // Links are counted by text fragment, and a fragment ends where the format changes, so a link
    // shown in two formats would count twice.
    int links = 0, tables = 0, lists = 0;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        // A list is counted at its first item, so three bullets joined in one list add 1, while
        // three separate lists would add 3. Blocks outside a list have a null textList(), which
        // the first test stops.
        lists += b.textList() && b.textList()->itemNumber(b) == 0;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            links += it.fragment().charFormat().isAnchor();
    }
    // Looks only at the frames directly under the root, so a table nested in a cell would not
    // count. The cast leaves out frames that are not tables.
    for (QTextFrame *f : edit.document()->rootFrame()->childFrames())
        tables += qobject_cast<QTextTable *>(f) != nullptr;
    out << "richedit.png: " << links << " link fragments, " << lists << " list, " << tables << " table\n";

    // The dialog opens at the mouse, so a fixed position makes the picture and the printed
    // coordinates repeatable.
    QCursor::setPos(300, 200);
    // Queued before Execute() because that call does not return until the dialog is closed; the
    // timer fires in the dialog's own event loop. The locals captured by reference are still alive
    // then.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TSimpleChoiceForm *>(w)) {
                ok = QTest::qWaitForWindowExposed(f) && ok;
                ok = shotsupport::GrabScreen(program.File(QStringLiteral("dropchoice.png"))) && ok;
                out << "dropchoice.png at " << f->x() << "," << f->y() << ", " << f->Buttons.size()
                    << " buttons of width " << f->Buttons.value(0)->width() << "\n";
                // Clicks the third button, Cancel, whose value in the call below is 2. It comes
                // last because the click ends the dialog whose place and buttons have just been
                // printed.
                f->Buttons.value(2)->click();
            }
    });
    // The first path contains blanks and stands in quotes, the second does not; a comma parts
    // them.
    const int answer = TSimpleChoiceForm::Execute(
        QStringLiteral("\"/home/doctor/Documents/Blood test 1024.rtf\",/home/doctor/Documents/xray.png"),
        {QStringLiteral("InsertLink"), QStringLiteral("InsertContent"), QStringLiteral("Cancel")}, {0, 1, 2});
    out << "answer " << answer << "\n";
    out.flush();
    return ok && answer == 2 ? 0 : 1;
}

} // namespace richedit_shots_cpp

int main(int argc, char **argv)
{
    shotsupport::TShotProgram program(argc, argv, 0);
    shotsupport::TShotDatabase db(QStringLiteral("richeditshot"));
    return richedit_shots_cpp::shots(db.Access(), program, program.Out);
}
