#include "orv_lib/platform/sheet/render.h"
#include "orv_lib/platform/sheet/workbook.h"
#include "tests/platform/sheet/ui/samplebook.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <gtest/gtest.h>

#include <cmath>

namespace test_render {

// An image at 96 dots per inch, so that a twip is 1/15 pixel at 100 %.
QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

QImage render(const TF1BookNew &book, const TF1Range &range, double scale, const TF1RenderOptions &options = {})
{
    QImage probe = canvas(QSize(1, 1));
    const TF1SheetMetrics m(book.SheetData(1), &probe, scale);
    const QSizeF size = m.RangeSize(range);
    QImage image = canvas(QSize(int(std::ceil(size.width())) + 1, int(std::ceil(size.height())) + 1));
    QPainter p(&image);
    RenderRange(p, QRectF(QPointF(0, 0), size), book, 1, range, scale, options);
    return image;
}

// The bounding box of the pixels of one colour.
QRect boxOf(const QImage &image, QRgb colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool darkIn(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace test_render

TEST(SheetRender, MatchesReferenceImage)
{
    TF1BookNew book;
    samplebook::fill(book);
    TF1RenderOptions options;
    options.GridLines = true;
    const QImage image = test_render::render(book, TF1Range{1, 1, 12, 6}, 1.0, options);
    const QString refPath = QStringLiteral(ORV_TEST_FIXTURES "/sheet/render_reference.png");
    if (qEnvironmentVariableIsSet("ORV_WRITE_REFERENCE"))
        image.save(refPath);
    QImage ref(refPath);
    ASSERT_FALSE(ref.isNull()) << "missing " << refPath.toStdString();
    ref = ref.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ref.size(), image.size());
    // Fonts may antialias differently: compare by statistics, not bytes.
    double sum = 0;
    long far = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = ref.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            sum += d;
            far += d > 96;
        }
    const double pixels = double(image.width()) * image.height();
    if (sum / pixels >= 4 || far / pixels >= 0.02)
        image.save(QDir::temp().filePath(QStringLiteral("render_actual.png")));
    EXPECT_LT(sum / pixels, 4.0);
    EXPECT_LT(far / pixels, 0.02);
}

TEST(SheetRender, ScalesFrom10To400Percent)
{
    TF1BookNew book;
    book.SetSelection(3, 3, 3, 3);
    book.SetPattern(1, 0x0000FF, kF1White); // red
    for (const double scale : {0.1, 0.25, 0.5, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(scale);
        const QImage image = test_render::render(book, TF1Range{1, 1, 5, 5}, scale);
        const double w = TF1BookNew::kDefaultColWidth / 15.0 * scale, h = TF1BookNew::kDefaultRowHeight / 15.0 * scale;
        const QRect box = test_render::boxOf(image, qRgb(255, 0, 0));
        ASSERT_FALSE(box.isEmpty());
        EXPECT_NEAR(box.left(), 2 * w, 1.0);
        EXPECT_NEAR(box.top(), 2 * h, 1.0);
        EXPECT_NEAR(box.width(), w, 1.5);
        EXPECT_NEAR(box.height(), h, 1.5);
    }
}

TEST(SheetRender, HiddenRowsAndColumnsTakeNoRoom)
{
    TF1BookNew book;
    book.SetSelection(3, 3, 3, 3);
    book.SetPattern(1, 0x0000FF, kF1White);
    book.SetRowHidden(2, true);
    book.SetColHidden(2, true);
    book.SetEntry(2, 1, QStringLiteral("hidden row"));
    const QImage image = test_render::render(book, TF1Range{1, 1, 4, 4}, 1.0);
    const QRect box = test_render::boxOf(image, qRgb(255, 0, 0));
    EXPECT_NEAR(box.left(), TF1BookNew::kDefaultColWidth / 15.0, 1.0);
    EXPECT_NEAR(box.top(), TF1BookNew::kDefaultRowHeight / 15.0, 1.0);
    EXPECT_FALSE(test_render::darkIn(image, QRect(0, 0, 60, 16))) << "the hidden row's text was drawn";
    EXPECT_NEAR(image.height() - 1, 3 * TF1BookNew::kDefaultRowHeight / 15.0, 1.0);
}

TEST(SheetRender, GridLinesOnlyWhenAsked)
{
    TF1BookNew book;
    const double w = TF1BookNew::kDefaultColWidth / 15.0;
    TF1RenderOptions options;
    const QImage plain = test_render::render(book, TF1Range{1, 1, 2, 2}, 1.0, options);
    options.GridLines = true;
    const QImage grid = test_render::render(book, TF1Range{1, 1, 2, 2}, 1.0, options);
    const int x = int(std::round(w)), y = 5;
    auto greyNear = [&](const QImage &img) {
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixel(x + dx, y) != qRgb(255, 255, 255))
                return true;
        return false;
    };
    EXPECT_FALSE(greyNear(plain));
    EXPECT_TRUE(greyNear(grid));
}

TEST(SheetRender, TextRunsOverEmptyNeighboursOnly)
{
    const QString text = QStringLiteral("A long text that needs three columns");
    const int w = int(TF1BookNew::kDefaultColWidth / 15.0);
    TF1BookNew free;
    free.SetEntry(1, 1, text);
    const QImage over = test_render::render(free, TF1Range{1, 1, 1, 4}, 1.0);
    EXPECT_TRUE(test_render::darkIn(over, QRect(w + 4, 2, w - 8, 12)));

    TF1BookNew blocked;
    blocked.SetEntry(1, 1, text);
    blocked.SetNumber(1, 2, 7); // right aligned: B's left part stays clear
    const QImage clipped = test_render::render(blocked, TF1Range{1, 1, 1, 4}, 1.0);
    EXPECT_FALSE(test_render::darkIn(clipped, QRect(w + 2, 2, w / 2, 12)));
    EXPECT_TRUE(test_render::darkIn(clipped, QRect(2 * w - 12, 2, 10, 12)));
}

TEST(SheetRender, CentredAcrossASelectionOverItsEmptyCells)
{
    // A narrow first column and a wide second, both centred across.
    TF1BookNew book;
    book.SetColWidthUnits(F1ColWidthTwips);
    book.SetColWidth(1, 150);
    book.SetColWidth(2, 1500);
    book.SetEntry(1, 1, QStringLiteral("ITEMS"));
    book.SetSelection(1, 1, 1, 2);
    book.SetHAlign(F1HAlignCenterAcrossSelection);
    const QImage across = test_render::render(book, TF1Range{1, 1, 1, 3}, 1.0);
    // The text sits in the middle of both columns (110 pixels), whole.
    const QRect middle(20, 0, 70, 16);
    EXPECT_TRUE(test_render::darkIn(across, middle));
    EXPECT_FALSE(test_render::darkIn(across, QRect(0, 0, 10, 16)));
    EXPECT_FALSE(test_render::darkIn(across, QRect(100, 0, 10, 16)));
    // A filled second cell (its number in its middle) keeps the text in
    // its own.
    book.SetNumber(1, 2, 1);
    const QImage own = test_render::render(book, TF1Range{1, 1, 1, 3}, 1.0);
    EXPECT_FALSE(test_render::darkIn(own, QRect(15, 0, 30, 16)));
    EXPECT_TRUE(test_render::darkIn(own, QRect(50, 0, 20, 16)));
}

TEST(SheetRender, BordersShowOverTheNextRowsFill)
{
    TF1BookNew book;
    book.SetEntry(1, 1, QStringLiteral("A"));
    book.SetSelection(1, 1, 1, 1);
    book.ChangeSelectionFormat([](TF1Format &f) { f.Border[F1SideBottom].Style = 1; });
    // The row below filled white.
    book.SetSelection(2, 1, 2, 1);
    book.SetPattern(1, kF1White, kF1White);
    const QImage image = test_render::render(book, TF1Range{1, 1, 2, 1}, 1.0);
    QImage probe = test_render::canvas(QSize(1, 1));
    const TF1SheetMetrics m(book.SheetData(1), &probe, 1.0);
    const int edge = int(std::lround(m.RowHeight(1)));
    EXPECT_TRUE(test_render::darkIn(image, QRect(10, edge - 1, 20, 2)));
}

TEST(SheetRender, NumberTooWideShowsHashes)
{
    TF1BookNew book;
    book.SetColWidthUnits(F1ColWidthTwips);
    book.SetColWidth(1, 300);
    book.SetNumber(1, 1, 123456789);
    const QImage image = test_render::render(book, TF1Range{1, 1, 1, 2}, 1.0);
    // Nothing of the number crosses into column B's left part.
    EXPECT_FALSE(test_render::darkIn(image, QRect(20, 0, 3, 16)));
    EXPECT_TRUE(test_render::darkIn(image, QRect(0, 0, 20, 16)));
}

TEST(SheetRender, SameCodeDrawsIntoPdf)
{
    TF1BookNew book;
    samplebook::fill(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
    {
        QPdfWriter pdf(path);
        QPainter p(&pdf);
        const TF1SheetMetrics m(book.SheetData(1), &pdf, 1.0);
        const TF1Range range{1, 1, 12, 6};
        EXPECT_NEAR(m.ColWidth(1), 1800.0 / 1440 * pdf.logicalDpiX(), 1e-6);
        RenderRange(p, QRectF(QPointF(0, 0), m.RangeSize(range)), book, 1, range, 1.0);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("%PDF"));
    EXPECT_TRUE(data.contains("LiberationSans")) << "Arial did not resolve to its metric twin";
}

TEST(SheetRender, FontsResolveToMetricTwins)
{
    EXPECT_EQ(F1FontFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(F1FontFamily(QStringLiteral("times new roman")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(F1FontFamily(QStringLiteral("Courier New")), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(F1FontFamily(QStringLiteral("Tahoma")), QStringLiteral("Tahoma"));
    EXPECT_EQ(F1QColor(0x0080FF), QColor(0xFF, 0x80, 0x00));
}
