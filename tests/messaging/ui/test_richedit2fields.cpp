// Letter fields in the free-standing editor: rendering in both modes,
// fields made of inserted content, insertion, re-editing and a template
// saved and read again.
#include "tests/messaging/letter_worker.h"
#include "tests/messaging/messaging_fixture.h"

#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/platform/rtf/ui/rtfdocument.h"

#include <QtCore/QMimeData>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QClipboard>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace test_richedit2fields {

// The parts are the worker's name "Patient" and its data "a,b". The tests compare against this
// exact text, since it is what a field keeps whatever it shows.
const QString tag = QStringLiteral("##Field##::Patient##Data##::a,b");

// The fields of a document: tag, text shown and whether the style is
// protected.
struct TField {
    QString tag, text;
    bool protect;
    // Needed for comparing whole lists of fields in the checks below.
    bool operator==(const TField &o) const { return tag == o.tag && text == o.text && protect == o.protect; }
};
// Collects the fragments that carry a field tag, in document order. The protection is looked up
// through the style number in the format, so a field that has its tag but the wrong style shows up
// as unprotected.
QList<TField> fields(TRichEdit2 &Edit)
{
    QList<TField> out;
    for (QTextBlock b = Edit.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!FieldItemTag(f).isEmpty())
                out << TField{FieldItemTag(f), it.fragment().text(),
                              Edit.Style().TextStyle(f.intProperty(rvpTextStyleNo)).Protection == rvprFieldProtection};
        }
    return out;
}

class RichEdit2Fields : public messaging_fixture_h::MessagingConfig
{
protected:
    void SetUp() override
    {
        MessagingConfig::SetUp();
        auto w = std::make_unique<letter_worker_h::TTestWorker>();
        // The address is taken before the move, as the list owns the worker afterwards. It stays
        // usable until TearDown clears the list.
        worker = w.get();
        LetterFieldWorkers().Add(std::move(w));
    }
    void TearDown() override
    {
        // Empties the shared list, so the next test registers its worker into a clean one.
        LetterFieldWorkers().Clear();
        MessagingConfig::TearDown();
    }
    letter_worker_h::TTestWorker *worker = nullptr;
};

TEST_F(RichEdit2Fields, RenderingInBothModesAndTheUnknownMode)
{
    TRichEdit2 e;
    e.LetterContext = 5;
    // Mode 0 shows the worker's name and data in braces, mode 1 the value the worker makes, here
    // with the context 5 in front. A tag that names no known worker is shown whole in braces in
    // both modes.
    const struct {
        quint8 mode;
        const char *tag, *text;
    } cases[] = {
        {0, "##Field##::Patient##Data##::a,b", "{Patient a,b}"},
        {1, "##Field##::Patient##Data##::a,b", "5:a,b"},
        {0, "##Field##::Nobody##Data##::x", "{##Field##::Nobody##Data##::x}"},
        {1, "##Field##::Nobody##Data##::x", "{##Field##::Nobody##Data##::x}"},
    };
    for (const auto &c : cases) {
        e.LetterMode = c.mode;
        EXPECT_EQ(e.RenderField(QString::fromLatin1(c.tag)), QString::fromLatin1(c.text)) << c.tag;
    }
    e.LetterMode = 2;
    try {
        e.RenderField(tag);
        ADD_FAILURE() << "no error";
    } catch (const Exception &x) {
        EXPECT_EQ(x.Message(), QStringLiteral("Unsupported letter mode!"));
    }
}

TEST_F(RichEdit2Fields, InsertedContentWhoseTextIsATagBecomesAProtectedField)
{
    const TField expected{tag, QStringLiteral("{Patient a,b}"), true};
    {
        TRichEdit2 e;
        QMimeData data;
        data.setText(tag);
        TRichDropRequest r;
        // The position is left at its default, which is enough for an empty document.
        r.Data = &data;
        e.OleDrop(r);
        EXPECT_EQ(fields(e), QList<TField>{expected}) << "dropped text";
    }
    {
        TRichEdit2 e;
        e.setPlainText(QStringLiteral("Dear  ,"));
        QTextCursor c(e.document());
        // The text has two blanks after "Dear" and position 5 lies between them, so the field ends
        // up with one on each side.
        c.setPosition(5);
        e.InsertRtfAt(c, QStringLiteral("{\\rtf1 ") + tag + QStringLiteral("}"));
        EXPECT_EQ(fields(e), QList<TField>{expected}) << "RTF";
        EXPECT_EQ(e.toPlainText(), QStringLiteral("Dear {Patient a,b} ,"));
    }
}

TEST_F(RichEdit2Fields, InsertFieldThenTypingGoesOnUnprotected)
{
    TRichEdit2 e;
    e.LetterMode = 1;
    TStringList data;
    data.Add(QStringLiteral("x"));
    // The tag is built from the worker and the data list. No context was set, so the value shown
    // starts with 0.
    e.InsertField(worker, data);
    EXPECT_EQ(fields(e), (QList<TField>{{QStringLiteral("##Field##::Patient##Data##::x"), QStringLiteral("0:x"), true}}));
    EXPECT_EQ(e.toPlainText(), QStringLiteral("0:x "));
    const int current = CurrentTextStyleNo(e.textCursor());
    EXPECT_EQ(e.Style().TextStyle(current).Protection, 0u);
    // Protecting a style and undoing it must lead back to the same number, so repeated insertions
    // do not pile up equal styles.
    EXPECT_EQ(e.UnprotectedTextStyle(e.ProtectedTextStyle(current)), current) << "equal styles are reused";
}

TEST_F(RichEdit2Fields, ReEditingAField)
{
    TRichEdit2 e;
    // A protected run whose text is a tag turns into a field while loading. "To " takes three
    // characters, so position 4 below is inside the field.
    e.LoadRtf(QStringLiteral("{\\rtf1 To {\\protect ") + tag + QStringLiteral("} now}"));
    QTextCursor c(e.document());
    c.setPosition(4);
    e.setTextCursor(c);
    ASSERT_TRUE(e.IsFieldAtCaret());
    // The test worker now acts as a user who cancels, and neither the tag nor the shown text may
    // change.
    worker->Cancel = true;
    e.EditFieldAtCaret();
    EXPECT_EQ(fields(e), (QList<TField>{{tag, QStringLiteral("{Patient a,b}"), true}})) << "cancelled";
    worker->Cancel = false;
    e.EditFieldAtCaret();
    // The worker adds an item to the data. Both the stored tag and the text drawn from it have to
    // follow.
    EXPECT_EQ(fields(e), (QList<TField>{{tag + QStringLiteral(",added"), QStringLiteral("{Patient a,b,added}"), true}}));
    c.setPosition(1);
    e.setTextCursor(c);
    EXPECT_FALSE(e.IsFieldAtCaret());
}

TEST_F(RichEdit2Fields, SavedTemplateKeepsItsFields)
{
    TRichEdit2 e;
    e.setPlainText(QStringLiteral("Dear "));
    QTextCursor end(e.document());
    end.movePosition(QTextCursor::End);
    e.setTextCursor(end);
    TStringList data;
    // Splits into two items, which the tag joins with a comma again.
    data.SetCommaText(QStringLiteral("a,b"));
    e.InsertField(worker, data);
    const QString rtf = e.SaveRtf();
    EXPECT_TRUE(rtf.contains(tag)) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains(QStringLiteral("{Patient"))) << "the tag, not the shown text";

    TRichEdit2 letter;
    // Set before loading, so the fields are rendered as values while they are read. The same
    // template thus shows "{Patient a,b}" in one editor and "0:a,b" in the other.
    letter.LetterMode = 1;
    letter.LoadRtf(rtf);
    EXPECT_EQ(fields(letter), (QList<TField>{{tag, QStringLiteral("0:a,b"), true}}));
    EXPECT_EQ(letter.toPlainText(), QStringLiteral("Dear 0:a,b "));
}

TEST_F(RichEdit2Fields, EditsThatWouldSplitOrChangeAFieldSelectItInstead)
{
    // "To {Patient a,b} now": the field is 3..16.
    const QString field = QStringLiteral("{Patient a,b}");
    // Equal anchor and caret mean no selection, and a null text means that the document must stay
    // as it was. The field has 13 characters after "To ", hence 3..16. A refused key widens the
    // selection to the whole field, so 1..5 grows to 1..16, while a refused paste leaves it at
    // 4..6.
    const struct {
        const char *name;
        int anchor, caret;
        std::function<void(TRichEdit2 &)> act;
        const char *text;
        int selFrom, selTo;
    } cases[] = {
        {"typing inside", 5, 5, [](TRichEdit2 &e) { QTest::keyClicks(&e, QStringLiteral("x")); }, nullptr, 3, 16},
        {"backspace into", 16, 16, [](TRichEdit2 &e) { QTest::keyClick(&e, Qt::Key_Backspace); }, nullptr, 3, 16},
        {"delete of a character", 3, 3, [](TRichEdit2 &e) { QTest::keyClick(&e, Qt::Key_Delete); }, nullptr, 3, 16},
        {"selection across the edge", 1, 5, [](TRichEdit2 &e) { QTest::keyClick(&e, Qt::Key_Delete); }, nullptr, 1,
         16},
        {"paste over part", 4, 6,
         [](TRichEdit2 &e) {
             QApplication::clipboard()->setText(QStringLiteral("pasted"));
             e.paste();
         },
         nullptr, 4, 6},
        {"whole field deleted", 3, 16, [](TRichEdit2 &e) { QTest::keyClick(&e, Qt::Key_Delete); }, "To  now", 3, 3},
        {"second backspace deletes it", 16, 16,
         [](TRichEdit2 &e) {
             // The first key selects the field and the second deletes the selection, so a field
             // cannot vanish by a single keystroke.
             QTest::keyClick(&e, Qt::Key_Backspace);
             QTest::keyClick(&e, Qt::Key_Backspace);
         },
         "To  now", 3, 3},
        {"typing after it stays outside", 16, 16, [](TRichEdit2 &e) { QTest::keyClicks(&e, QStringLiteral("!")); },
         "To {Patient a,b}! now", 17, 17},
    };
    for (const auto &c : cases) {
        TRichEdit2 e;
        e.LoadRtf(QStringLiteral("{\\rtf1 To {\\protect ") + tag + QStringLiteral("} now}"));
        ASSERT_EQ(e.toPlainText(), QStringLiteral("To ") + field + QStringLiteral(" now"));
        QTextCursor cur(e.document());
        cur.setPosition(c.anchor);
        // Moving with KeepAnchor leaves the anchor where the line before put it, which makes the
        // selection.
        cur.setPosition(c.caret, QTextCursor::KeepAnchor);
        e.setTextCursor(cur);
        c.act(e);
        EXPECT_EQ(e.toPlainText(), c.text ? QString::fromLatin1(c.text) : QStringLiteral("To ") + field +
                                                                               QStringLiteral(" now"))
            << c.name;
        EXPECT_EQ(e.textCursor().selectionStart(), c.selFrom) << c.name;
        EXPECT_EQ(e.textCursor().selectionEnd(), c.selTo) << c.name;
        // A refused edit must leave the field itself intact, with tag and protection, not just the
        // same letters. Otherwise the expected text tells whether one field or none should remain.
        if (!c.text)
            EXPECT_EQ(fields(e), (QList<TField>{{tag, field, true}})) << c.name;
        else
            EXPECT_EQ(fields(e).size(), QString::fromLatin1(c.text).contains(field) ? 1 : 0) << c.name;
    }
}

} // namespace test_richedit2fields
