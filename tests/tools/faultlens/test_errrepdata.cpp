// The error report model: the file's blocks, read and written byte for
// byte, and the refusal of damaged or hostile files.
#include "tools/faultlens/errrepdata.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <gtest/gtest.h>
#include <zlib.h>

namespace test_errrepdata {

// Writes the blocks of a report.
struct ErfBytes {
    // Holds the bytes built so far. Each builder method returns *this, so a chain reads in file
    // order, and .b at its end takes the result.
    QByteArray b;
    ErfBytes &i32(qint32 v)
    {
        // Goes through a byte array because the file is little-endian whatever the host's byte
        // order is.
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
        return *this;
    }
    ErfBytes &u16(quint16 v)
    {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
        return *this;
    }
    ErfBytes &raw(const QByteArray &s)
    {
        b.append(s);
        return *this;
    }
    // The length prefix counts bytes and no terminator follows, so an empty text is four zero
    // bytes. Screenshots use the same shape, with the compressed bitmap as the text.
    ErfBytes &text(const QByteArray &s) { return i32(qint32(s.size())).raw(s); }
    // No screenshot, no comments.
    ErfBytes &head() { return i32(0).i32(0); }
    ErfBytes &exception(const QByteArray &msg, const QByteArray &title, const QByteArray &stack)
    {
        return text(msg).text(title).text(stack);
    }
    // Writes the kind, the number of sections, then a name and a variables text for each section.
    // An empty list still gives a valid group of eight bytes.
    ErfBytes &group(qint32 kind, const QList<QPair<QByteArray, QByteArray>> &sections)
    {
        i32(kind).i32(qint32(sections.size()));
        for (const auto &s : sections)
            text(s.first).text(s.second);
        return *this;
    }
};

// n goes in as the buffer's capacity, the worst case from compressBound, and comes out as the
// length really used. Without the resize, uninitialised bytes would trail the stream.
QByteArray zlibOf(const QByteArray &data, int level = 6)
{
    uLongf n = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), level);
    out.resize(qsizetype(n));
    return out;
}

QByteArray bmpOf(const QImage &image)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, "BMP").write(image);
    return buf.data();
}

QString fixture(const char *name)
{
    // The macro has to be a string literal: it is joined with the next literal at compile time.
    return QStringLiteral(ORV_TEST_FIXTURES "/faultlens/") + QLatin1String(name);
}

QByteArray readAll(const QString &name)
{
    QFile f(name);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void. If
    // the file does not open, the test is marked failed and the caller goes on with an empty
    // array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

void load(TErrorReportData &r, const QByteArray &bytes)
{
    r.LoadFromBytes(bytes.constData(), bytes.size());
}

// Turns the outcome of fn into text that tests can compare. Only Exception is caught, so anything
// else that is thrown leaves this function and fails the test. A normal return gives "(no error)",
// which tests also compare against to require that some error occurred.
std::string errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message().toStdString();
    }
    return "(no error)";
}

} // namespace test_errrepdata

using test_errrepdata::ErfBytes;
using test_errrepdata::errorOf;
using test_errrepdata::load;

TEST(ErfModel, FileEndingAfterCommentsLoadsAndSavesEveryBlock)
{
    const QByteArray bytes = ErfBytes().i32(0).text("first\r\nsecond\nthird\r").b;
    TErrorReportData r;
    // A mark left over from before the load. The file has no marks block, so the count of 0 below
    // shows that loading clears old marks itself.
    r.DrawObjects()->Add()->AddPoint(1, 1);
    int fired = 0;
    r.SetScreenshotLoadedHandler([&](TObject *) { ++fired; });
    load(r, bytes);
    // A screenshot length of 0 means there is no screenshot, and then the handler is not called at
    // all.
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(r.Screenshot().isNull());
    // CR LF, a lone LF and a lone CR each end a line, and the final CR does not open an empty
    // fourth one.
    EXPECT_EQ(r.Comments(), (QList<QByteArray>{"first", "second", "third"}));
    EXPECT_EQ(r.Exceptions()->Count(), 0);
    EXPECT_EQ(r.VarGroups()->Count(), 0);
    EXPECT_EQ(r.DrawObjects()->Count(), 0);
    // Saved: N = 0, the comments with CR LF each, E = 0, G = 0, K = 0.
    EXPECT_EQ(r.SaveToBytes(),
              ErfBytes().i32(0).text("first\r\nsecond\r\nthird\r\n").i32(0).i32(0).u16(0).b);
}

// A record is dropped when its message and title are empty or only white space and its call stack
// has no lines. Any one of the three is enough to keep it.
TEST(ErfModel, BlankExceptionRecordsAreDropped)
{
    struct Case {
        QByteArray msg, title, stack;
        bool kept;
    } cases[] = {
        {"", "", "", false},
        {"  ", "\t", "", false},
        {"boom", "", "", true},
        {"", "EError", "", true},
        {"", "", "\r\n", true}, // one empty call-stack line still counts
    };
    for (const Case &c : cases) {
        TErrorReportData r;
        // The 1 is the exception count. The data ends after that record, without a group count or
        // a mark count, and still loads.
        load(r, ErfBytes().head().i32(1).exception(c.msg, c.title, c.stack).b);
        EXPECT_EQ(r.Exceptions()->Count(), c.kept ? 1 : 0) << c.msg.constData() << "|" << c.title.constData();
    }
    // A negative call-stack length means no lines, as 0 does.
    TErrorReportData r;
    // The length is written by hand because text() derives it from the data and so cannot produce
    // a negative one.
    load(r, ErfBytes().head().i32(1).text("").text("").i32(-5).b);
    EXPECT_EQ(r.Exceptions()->Count(), 0);
}

TEST(ErfModel, GroupsMergeByKindAndKeepDecimalOrder)
{
    // The kinds come in the order 4, 2, 0, 10, 2. The second group of kind 2 adds its sections to
    // the first, so five records become four groups, and the group of kind 0 stays although it has
    // no sections.
    const QByteArray bytes = ErfBytes()
                                 .head()
                                 .i32(0)
                                 .i32(5)
                                 .group(4, {{"P", "X=1\x01\x02"}})
                                 .group(2, {{"S1", "A=1\x01\x02"}})
                                 .group(0, {})
                                 .group(10, {{"T", ""}})
                                 .group(2, {{"S2", "B=2\x01\x02"}, {"S1", "C=3\x01\x02"}})
                                 .u16(0)
                                 .b;
    TErrorReportData r;
    load(r, bytes);
    TVarsInfoGroups *g = r.VarGroups();
    ASSERT_EQ(g->Count(), 4);
    QList<int> kinds;
    for (int i = 0; i < g->Count(); ++i)
        kinds << g->Groups(i)->Kind();
    EXPECT_EQ(kinds, (QList<int>{0, 10, 2, 4})); // "10" sorts before "2"
    // Index 2 is the place of kind 2 in the text order 0, 10, 2, 4. Its three sections are S1 from
    // the first record, then S2 and S1 from the second, in file order.
    TVarsInfoGroup *two = g->Groups(2);
    ASSERT_EQ(two->Count(), 3);
    EXPECT_EQ(two->Sections(0)->Name, "S1");
    EXPECT_EQ(two->Sections(1)->Name, "S2");
    EXPECT_EQ(two->Sections(2)->Name, "S1"); // names may repeat
    // Looked up as "c" though stored as "C": variable names match without regard to case.
    EXPECT_EQ(two->Sections(2)->Vars.Values("c"), "3");
    // Saved in the sorted order with the merged group.
    TErrorReportData again;
    // Merging and sorting must settle after one pass: a report loaded from a saved file saves to
    // the same bytes.
    load(again, r.SaveToBytes());
    EXPECT_EQ(again.SaveToBytes(), r.SaveToBytes());
    EXPECT_EQ(again.VarGroups()->Groups(2)->Count(), 3);
}

TEST(ErfModel, VariablesTextSeparators)
{
    // Bytes 1 and 2 end an entry as a pair or alone, and a zero byte ends the whole text. After a
    // separator, a zero byte leaves one empty entry where the plain end of the data leaves none.
    // The literals are split before "B" because B is a hex digit and would be read into the \x02
    // escape. The explicit sizes 9 and 7 keep the bytes after the embedded zero, where the
    // constructor would otherwise stop.
    struct Case {
        QByteArray text;
        QList<QByteArray> entries;
    } cases[] = {
        {QByteArray("A=1\x01\x02" "B=2\x01\x02"), {"A=1", "B=2"}},
        {QByteArray("A=1\x02" "B=2"), {"A=1", "B=2"}},
        {QByteArray("A=1\x01" "B=2"), {"A=1", "B=2"}},
        {QByteArray("A=1\x01\x02\x00" "B=2", 9), {"A=1", ""}},
        {QByteArray("A=1\x00" "B=2", 7), {"A=1"}},
        {QByteArray("\x01\x02"), {""}},
        {QByteArray(), {}},
    };
    for (const Case &c : cases) {
        TVarList v;
        v.SetTextStr(c.text);
        // The text is shown as hex on failure, since it contains control bytes and zeros.
        EXPECT_EQ(v.Entries(), c.entries) << c.text.toHex().constData();
    }
    TVarList v;
    // The name ends at the first equals sign, so later ones belong to the value. A second entry
    // whose name differs only in case is kept and written back in its own spelling.
    v.SetTextStr(QByteArray("Name=a=b\x01\x02NAME=c\x01\x02"));
    EXPECT_EQ(v.Names(0), "Name");
    EXPECT_EQ(v.ValueFromIndex(0), "a=b");
    EXPECT_EQ(v.Values("name"), "a=b"); // the first of that name, any case
    EXPECT_EQ(v.GetTextStr(), QByteArray("Name=a=b\x01\x02NAME=c\x01\x02"));
}

TEST(ErfModel, MessageAtCallStackLine)
{
    TErrorReportData r;
    EXPECT_EQ(r.GetExceptionMessageAtLine(0), "");
    const QList<int> stackLines{2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        // Add() returns the new item's index, which Items() then turns into the item.
        TExceptionItem *e = r.Exceptions()->Items(r.Exceptions()->Add());
        e->Message = "exception " + QByteArray::number(i + 1);
        for (int j = 0; j < stackLines[i]; ++j)
            e->CallStack << "line";
    }
    const QList<QPair<int, QByteArray>> cases{{-1, ""},          {0, "exception 3"}, {1, "exception 3"},
                                              {2, "exception 2"}, {3, "exception 1"}, {4, "exception 1"},
                                              {5, "exception 1"}, {40, "exception 1"}};
    for (const auto &c : cases)
        EXPECT_EQ(r.GetExceptionMessageAtLine(c.first), c.second) << "line " << c.first;
}

TEST(ErfModel, MarksFindPaintAndClamp)
{
    TDrawObjectsList marks;
    TDrawObjItem *a = marks.Add();
    a->AddPoint(100, 100);
    TDrawObjItem *b = marks.Add();
    b->AddPoint(100, 100);
    // A point is hit within 5 pixels on each axis, which makes a square: (105, 105) hits and (106,
    // 100) misses. Both marks lie on the same spot, so index 0 also shows that the earlier mark
    // wins.
    const QList<std::tuple<int, int, int>> cases{{105, 105, 0}, {95, 95, 0}, {106, 100, -1}, {100, 94, -1}};
    for (const auto &[x, y, want] : cases)
        EXPECT_EQ(marks.FindAt(x, y), want) << x << "," << y;
    // The drawing tool cannot leave the format's range.
    b->AddPoint(-7, 70000);
    // Coordinates are clamped one by one to 0..65535, the range of an unsigned 16-bit number: -7
    // becomes 0 and 70000 becomes 65535.
    EXPECT_EQ(b->Points(1), QPoint(0, 65535));

    TDrawObjectsList line;
    TDrawObjItem *red = line.Add();
    // Red is the lowest byte of the colour, the reverse of Qt's QRgb, where the lowest byte is
    // blue. The pixel checks below would see blue if the two were mixed up.
    red->Color = 0x000000FF;
    red->AddPoint(2, 10);
    red->AddPoint(30, 10);
    QImage canvas(40, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner block destroys the painter, and so ends the painting, before the canvas is
        // read.
        QPainter p(&canvas);
        line.Paint(p);
    }
    EXPECT_EQ(canvas.pixelColor(15, 10), QColor(255, 0, 0));
    EXPECT_EQ(canvas.pixelColor(15, 11), QColor(255, 0, 0)); // 3 pixels wide
    EXPECT_EQ(canvas.pixelColor(15, 14), QColor(Qt::white));
}

TEST(ErfModel, IndexErrorsNameTheIndex)
{
    TErrorReportData r;
    TVarsInfoGroup g;
    // The texts are compared whole, so their exact wording and punctuation are fixed here. Each of
    // the three accessors reports a bad index in its own words.
    EXPECT_EQ(errorOf([&] { r.Exceptions()->Items(0); }), "TExceptionList: Index \"0\" out of bounds");
    EXPECT_EQ(errorOf([&] { r.VarGroups()->Groups(3); }), "Index \"3\" out of bounds");
    EXPECT_EQ(errorOf([&] { g.Sections(1); }), "Index \"1\" of bounds");
    // The kind can be changed only while the group has no sections, so one section is enough for
    // SetKind to be refused.
    g.AddSection(TVarsInfoSection());
    EXPECT_EQ(errorOf([&] { g.SetKind(2); }), "Can' change the group then items count > 0");
}

TEST(ErfModel, ScreenshotNotificationFiresAlsoOnFailure)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    const QByteArray good = test_errrepdata::zlibOf(test_errrepdata::bmpOf(image));
    // The cases fail at different stages. The garbage is no zlib stream, the cut one starts
    // properly but ends too early, and the last inflates well but yields no bitmap.
    struct Case {
        const char *name;
        QByteArray shot;
        const char *error; // empty: loads
    } cases[] = {
        {"bitmap", good, ""},
        {"not zlib", QByteArray("garbage bytes"), "compressed data is damaged"},
        {"cut zlib", good.left(good.size() / 2), "compressed data is damaged"},
        {"not a bitmap", test_errrepdata::zlibOf("hello, world"), "not a valid bitmap"},
    };
    for (const Case &c : cases) {
        TErrorReportData r;
        int fired = 0;
        r.SetScreenshotLoadedHandler([&](TObject *) { ++fired; });
        // The comments follow the screenshot, so whether they arrived tells if reading went on
        // past it.
        const std::string err = errorOf([&] { load(r, ErfBytes().text(c.shot).text("note\r\n").b); });
        // Exactly one call in each case: listeners hear of a screenshot that was present but could
        // not be loaded as well as of a good one.
        EXPECT_EQ(fired, 1) << c.name;
        if (*c.error) {
            EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
            EXPECT_TRUE(r.Comments().isEmpty()) << c.name; // nothing after the failure is read
        } else {
            EXPECT_EQ(err, "(no error)");
            EXPECT_EQ(r.Screenshot().size(), QSize(8, 6));
            EXPECT_EQ(r.Screenshot().pixelColor(3, 3), QColor(10, 20, 30));
        }
    }
}

TEST(ErfModel, ScreenshotBitmapKinds)
{
    // A bitmap file: 14-byte header, 40-byte info header, rows of pixels.
    auto bitmap = [](int w, int h, int bits, bool topDown, const QByteArray &extra = QByteArray()) {
        // Bitmap rows are padded to a multiple of 4 bytes. For 3 pixels of 24 bits, (72 + 31) / 32
        // is 3, so 9 bytes of pixels take a row of 12.
        const int rowBytes = ((w * bits + 31) / 32) * 4;
        const int rows = h;
        ErfBytes f;
        // 54 is the two headers together, 14 + 40. The last field is the offset of the pixels,
        // which moves back by whatever extra puts between the headers and the rows.
        f.raw("BM").i32(54 + extra.size() + rowBytes * rows).i32(0).i32(54 + extra.size());
        // A negative height is how the format marks rows stored from the top down.
        f.i32(40).i32(w).i32(topDown ? -h : h).u16(1).u16(quint16(bits)).i32(0).i32(rowBytes * rows).i32(2835).i32(2835);
        f.i32(0).i32(0).raw(extra);
        for (int y = 0; y < rows; ++y) {
            QByteArray row;
            for (int x = 0; x < w; ++x) {
                // Bytes go in the order blue, green, red. The pixel at x = 2, y = 1 is 21, 101,
                // 198; since the values vary with x and y, swapped rows, columns or channels show
                // up in the comparison.
                row.append(char(10 * x + y)).append(char(100 + y)).append(char(200 - x));
                if (bits == 32)
                    row.append(char(0x7F));
            }
            row.append(QByteArray(rowBytes - row.size(), '\0'));
            f.raw(row);
        }
        return f.b;
    };
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
    // fill() takes a palette index here, so each pixel is the second colour, 200, 100, 50.
    indexed.fill(1);
    const QList<QPair<const char *, QByteArray>> cases{
        {"24-bit, rows bottom-up, padded", bitmap(3, 2, 24, false)},
        {"32-bit, rows top-down", bitmap(4, 3, 32, true)},
        {"8-bit with a colour table", test_errrepdata::bmpOf(indexed)},
        // A header shifted by one byte that the image reader still takes
        // (found by fuzzing: it did not save back the same).
        {"odd header", test_errrepdata::readAll(test_errrepdata::fixture("odd-header.bmp"))},
    };
    for (const auto &c : cases) {
        QImage expected;
        // Qt's own reader supplies the reference picture, so the pixels are checked against it and
        // not against the numbers used to build the file.
        expected.loadFromData(c.second, "BMP");
        ASSERT_FALSE(expected.isNull()) << c.first;
        TErrorReportData r;
        load(r, ErfBytes().text(test_errrepdata::zlibOf(c.second)).i32(0).b);
        ASSERT_EQ(r.Screenshot().size(), expected.size()) << c.first;
        // The top byte is forced to 0xFF on both sides, so only the colours are compared and the
        // fourth byte of a 32-bit pixel does not matter.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                EXPECT_EQ(r.Screenshot().pixel(x, y) | 0xFF000000u, expected.pixel(x, y) | 0xFF000000u)
                    << c.first << " at " << x << "," << y;
        // Saved, it reads back and saves the same.
        const QByteArray first = r.SaveToBytes();
        // The saved bytes need not equal the source bitmap's; the rule is that a second load and
        // save changes nothing more.
        TErrorReportData again;
        load(again, first);
        EXPECT_EQ(again.SaveToBytes(), first) << c.first;
    }
    // A bitmap whose rows pass its end, or that could not be saved again
    // (a header of 4194312 x 6 pixels, found by fuzzing), is refused.
    QByteArray wide = bitmap(8, 6, 24, false);
    // The width is a little-endian number at offset 18, so byte 20 adds 0x40 shifted by 16 bits.
    // Rows of 4194312 x 3 bytes, six of them, come to 75497616 bytes, above the limit of 67108864.
    wide[20] = 0x40; // width 8 -> 0x400008
    // A row of 64 pixels takes 192 bytes, so the first bitmap stops inside its first row. The
    // second also lacks most of its rows, yet it is the size limit that is reported.
    const QList<QPair<QByteArray, const char *>> refused{
        {bitmap(64, 64, 24, false).left(54 + 100), "the screenshot's bitmap ends before its last row"},
        {wide, "the screenshot is larger than 64 MiB as a bitmap"},
    };
    for (const auto &c : refused) {
        TErrorReportData r;
        EXPECT_EQ(errorOf([&] { load(r, ErfBytes().text(test_errrepdata::zlibOf(c.first)).i32(0).b); }),
                  std::string("Stream read error: ") + c.second);
        EXPECT_TRUE(r.Screenshot().isNull());
    }
}

TEST(ErfModel, DamagedFilesAreRefusedKeepingWhatWasRead)
{
    // The count promises two exceptions but only one follows. A case below adds two bytes of the
    // next length, so the failure comes after one whole record.
    const QByteArray twoExceptions =
        ErfBytes().i32(0).text("kept\r\n").i32(2).exception("first", "T1", "a\r\n").b;
    // The last field is the number of exceptions that must still be in the report after the failed
    // load.
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *error;
        int exceptions;
    } cases[] = {
        {"empty file", QByteArray(), "the screenshot length needs 4 bytes", 0},
        {"screenshot past the end", ErfBytes().i32(1000).raw("xx").b, "the screenshot needs 1000 bytes", 0},
        {"second record cut", twoExceptions + QByteArray("\x05\x00", 2), "the message of an exception", 1},
        {"negative message length", ErfBytes().i32(0).text("kept").i32(1).i32(-1).b, "negative length (-1)", 0},
        {"negative title length", ErfBytes().i32(0).text("kept").i32(1).text("m").i32(-2).b, "negative length (-2)", 0},
        {"negative section name", ErfBytes().i32(0).text("kept").i32(0).i32(1).i32(1).i32(1).i32(-1).b,
         "the name of a variables section has a negative length", 0},
        {"negative variables text", ErfBytes().i32(0).text("kept").i32(0).i32(1).i32(1).i32(1).text("S").i32(-3).b,
         "the variables text of a section has a negative length", 0},
        {"short variables text", ErfBytes().i32(0).text("kept").i32(0).i32(1).i32(1).i32(1).text("S").i32(10).raw("A=1").b,
         "the variables text of a section needs 10 bytes", 0},
        {"huge comments length", ErfBytes().i32(0).i32(0x7FFFFFFF).b, "the comments needs 2147483647 bytes", 0},
        {"cut mark", ErfBytes().i32(0).text("kept").i32(0).i32(0).u16(1).i32(255).u16(4).u16(1).b, "the points of a mark", 0},
    };
    for (const Case &c : cases) {
        TErrorReportData r;
        const std::string err = errorOf([&] { load(r, c.bytes); });
        EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
        // rfind with position 0 can match only at the start of the text, so this tests for a
        // prefix.
        EXPECT_EQ(err.rfind("Stream read error: ", 0), 0u) << c.name;
        if (c.bytes.contains("kept")) {
            // value(0) gives an empty array when the list is empty, so lost comments fail the
            // check and do not stop the program.
            EXPECT_EQ(r.Comments().value(0), "kept") << c.name;
        }
        EXPECT_EQ(r.Exceptions()->Count(), c.exceptions) << c.name;
    }
    // The marks read before a cut mark stay.
    TErrorReportData r;
    EXPECT_NE(errorOf([&] { load(r, ErfBytes().head().i32(0).i32(0).u16(2).i32(1).u16(2).u16(3).u16(4).i32(2).b); }),
              "(no error)");
    // The data ends inside the second mark, yet the count is 2: the unfinished mark stays in the
    // list along with the whole one.
    ASSERT_EQ(r.DrawObjects()->Count(), 2);
    EXPECT_EQ(r.DrawObjects()->Items(0)->Points(0), QPoint(3, 4));
}

TEST(ErfModel, InflatedScreenshotIsCapped)
{
    // 100 MiB of zeros deflate to well under 1 MiB.
    const QByteArray bomb = test_errrepdata::zlibOf(QByteArray(100 * 1024 * 1024, '\0'), 1);
    // The compressed block must be small, so that the refusal can only come from the inflated
    // size. The zeros are no bitmap either, so the expected message also shows that the limit acts
    // before any decoding.
    ASSERT_LT(bomb.size(), 1024 * 1024);
    TErrorReportData r;
    int fired = 0;
    r.SetScreenshotLoadedHandler([&](TObject *) { ++fired; });
    EXPECT_NE(errorOf([&] { load(r, ErfBytes().text(bomb).i32(0).b); }).find("larger than 64 MiB when inflated"),
              std::string::npos);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(r.Screenshot().isNull());
}

TEST(ErfModel, HugeCountsFailFastOrEndCleanly)
{
    // Counts far beyond the bytes left neither allocate nor loop for long.
    TErrorReportData r;
    // The first record already has no bytes for its message length, so the load stops there and
    // does not work through the count.
    EXPECT_NE(errorOf([&] { load(r, ErfBytes().head().i32(0x7FFFFFFF).b); }).find("the message of an exception"),
              std::string::npos);
    // Unlike exceptions, missing group data is no error. This load runs outside errorOf, so an
    // exception would fail the test. It also reuses the report whose last load failed.
    load(r, ErfBytes().head().i32(0).i32(0x7FFFFFFF).b);
    ASSERT_EQ(r.VarGroups()->Count(), 1); // past the end: empty groups of kind 0
    EXPECT_EQ(r.VarGroups()->Groups(0)->Kind(), 0);
    EXPECT_NE(errorOf([&] { load(r, ErfBytes().head().i32(0).i32(0).u16(65535).b); }).find("the colour of a mark"),
              std::string::npos);
}

TEST(ErfModel, SampleRoundTripIsByteIdentical)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.erf"));
    const QString second = dir.filePath(QStringLiteral("second.erf"));
    TErrorReportData r;
    r.LoadFromFile(test_errrepdata::fixture("sample.erf"));
    EXPECT_EQ(r.Screenshot().size(), QSize(64, 48));
    // The counts fix what the sample must hold, since the byte comparison below depends on it.
    EXPECT_EQ(r.Exceptions()->Count(), 3); // the blank fourth record is dropped
    EXPECT_EQ(r.Comments().size(), 2);
    ASSERT_EQ(r.VarGroups()->Count(), 3);
    EXPECT_EQ(r.VarGroups()->Groups(1)->Kind(), 2);
    EXPECT_EQ(r.VarGroups()->Groups(1)->Count(), 3);
    EXPECT_EQ(r.DrawObjects()->Count(), 2);
    r.SaveToFile(first);

    TErrorReportData again;
    again.LoadFromFile(first);
    again.SaveToFile(second);
    const QByteArray a = test_errrepdata::readAll(first), b = test_errrepdata::readAll(second);
    // Both files come from the writer. The source is compared separately and only in part, because
    // its groups are merged and sorted and its screenshot block is left out of the comparison.
    EXPECT_EQ(a, b);
    // From block 2 on, up to the variables (which come back merged and
    // sorted), the saved file is the source less the blank record.
    const QByteArray source = test_errrepdata::readAll(test_errrepdata::fixture("sample.erf"));
    // Each file starts with the length of its screenshot, so the comments block begins at 4 + n.
    // The two lengths may differ, hence one offset for each file.
    const qint32 n0 = qFromLittleEndian<qint32>(source.constData());
    const qint32 n1 = qFromLittleEndian<qint32>(a.constData());
    QByteArray expected = source.mid(4 + n0);
    // The blank record is found by its 15 bytes: two spaces, a tab and no call stack, each with a
    // 4-byte length.
    const qsizetype blank = expected.indexOf(ErfBytes().text("  ").text("\t").i32(0).b);
    // indexOf gives -1 when nothing is found, and the truncation below needs a real position.
    ASSERT_GT(blank, 0);
    expected.truncate(blank);
    // What is left starts with the length m of the comments, so the exception count is at 4 + m.
    // Its low byte comes first, and changing that byte alone turns 4 into 3.
    const qint32 m = qFromLittleEndian<qint32>(expected.constData());
    ASSERT_EQ(expected[4 + m], 4);
    expected[4 + m] = 3; // E = 4 -> 3
    EXPECT_TRUE(a.mid(4 + n1).startsWith(expected));
}

TEST(ErfModel, WriterRefusesWhatTheFormatCannotHold)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("r.erf"));
    {
        // The block closes the file, which writes "previous" to disk before the first save is
        // tried.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
    }
    TErrorReportData tooManyPoints;
    TDrawObjItem *m = tooManyPoints.DrawObjects()->Add();
    // The loop includes the limit, so it adds one point too many, 32768. The remainder keeps the x
    // values small so that only the count is at fault.
    for (int i = 0; i <= ErfMaxMarkPoints; ++i)
        m->AddPoint(i % 100, 1);
    EXPECT_NE(errorOf([&] { tooManyPoints.SaveToFile(target); }).find("32768 points; an error report file holds at most 32767"),
              std::string::npos);
    TErrorReportData tooManyMarks;
    for (int i = 0; i <= ErfMaxMarks; ++i)
        tooManyMarks.DrawObjects()->Add();
    EXPECT_NE(errorOf([&] { tooManyMarks.SaveToFile(target); }).find("65536 marks; an error report file holds at most 65535"),
              std::string::npos);
    TErrorReportData hugeScreenshot;
    // 4800 x 4700 x 3 is 67680000 bytes, just over the limit of 67108864. The pixels are not
    // filled in because only the size counts.
    hugeScreenshot.SetScreenshot(QImage(4800, 4700, QImage::Format_RGB888));
    EXPECT_NE(errorOf([&] { hugeScreenshot.SaveToFile(target); }).find("larger than 64 MiB as a bitmap"),
              std::string::npos);
    // After three refused saves the old content is still there, so a report that cannot be stored
    // does not cost the user the existing file.
    EXPECT_EQ(test_errrepdata::readAll(target), "previous");
    // At the limits the file is written and reads back.
    TErrorReportData atLimit;
    TDrawObjItem *full = atLimit.DrawObjects()->Add();
    // The largest x is used with a y that grows, so the last point read back, (65535, 32766),
    // shows that both the range and the order survive.
    for (int i = 0; i < ErfMaxMarkPoints; ++i)
        full->AddPoint(65535, i);
    atLimit.SaveToFile(target);
    TErrorReportData back;
    back.LoadFromFile(target);
    ASSERT_EQ(back.DrawObjects()->Count(), 1);
    EXPECT_EQ(back.DrawObjects()->Items(0)->PointCount(), ErfMaxMarkPoints);
    EXPECT_EQ(back.DrawObjects()->Items(0)->Points(ErfMaxMarkPoints - 1), QPoint(65535, ErfMaxMarkPoints - 1));
}

TEST(ErfModel, FileErrors)
{
    QTemporaryDir dir;
    TErrorReportData r;
    const std::string missing = errorOf([&] { r.LoadFromFile(dir.filePath(QStringLiteral("none.erf"))); });
    EXPECT_EQ(missing.rfind("Cannot open file \"", 0), 0u) << missing;
    // Saving does not create missing parent folders, so the path fails when the file is to be
    // created.
    const std::string noFolder = errorOf([&] { r.SaveToFile(dir.filePath(QStringLiteral("no/such/r.erf"))); });
    EXPECT_EQ(noFolder.rfind("Cannot create file \"", 0), 0u) << noFolder;
    // Saved before any load: an empty report.
    r.SaveToFile(dir.filePath(QStringLiteral("empty.erf")));
    // An empty report is 18 bytes: four 32-bit zeros for screenshot, comments, exceptions and
    // groups, and a 16-bit zero for the marks. The failed load and the failed save above have left
    // nothing behind in it.
    EXPECT_EQ(test_errrepdata::readAll(dir.filePath(QStringLiteral("empty.erf"))), ErfBytes().head().i32(0).i32(0).u16(0).b);
}
