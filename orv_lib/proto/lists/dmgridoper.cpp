/*
 * Builds the data module a grid operator uses for its search-mode combos: small drawn pictures,
 * numbered texts and an empty filter-row data set. The constructor does all the work. It paints
 * the operator pictures in memory, one image list per kind of value, loads the default texts and
 * creates the template fields. The order of marks given to each list fixes the image indexes, so
 * pictures and operators must be changed together.
 */
#include "orv_lib/proto/lists/dmgridoper.h"

#include "orv_lib/common/data/orvclientdataset.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/proto/config/cfgres.h"
#include "orv_lib/proto/lists/statquery.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygon>

namespace dmgridoper_cpp {

constexpr int W = TdmGridOperator::ImageWidth, H = TdmGridOperator::ImageHeight;

// What one picture shows.
enum TMark { mkStarts, mkContains, mkEnds, mkEqual, mkNotEqual, mkLess, mkGreater, mkEmpty, mkFilled };

const QColor ink(0x20, 0x20, 0x60);

// The value frame of the text pictures: a box with a block of "text" at
// the start, in the middle or at the end, with dots where the rest goes.
void textPicture(QPainter &p, int blockLeft)
{
    // With a one pixel pen the frame covers W by H - 2 pixels, that is columns 0 to 18 and rows 1
    // to 10 for a 19 x 12 picture.
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(Qt::white);
    p.drawRect(0, 1, W - 1, H - 3);
    // The pen is off from here on, so the block and the dots get exactly the sizes given, without
    // an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRect(blockLeft, 4, 6, 4);
    p.setBrush(QColor(0x90, 0x90, 0x90));
    // Dots that would touch the block are left out. Candidates are x = 2, 5, 8, 11 and 14: a block
    // at 2 leaves 11 and 14, one at 6 leaves 2 and 14, one at 11 leaves 2, 5 and 8.
    for (int x = 2; x < W - 2; x += 3)
        if (x + 1 < blockLeft || x > blockLeft + 6)
            p.drawRect(x, 7, 1, 1);
}

void equalSign(QPainter &p)
{
    p.drawLine(5, 4, 13, 4);
    p.drawLine(5, 7, 13, 7);
}

QImage picture(TMark mark)
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(ink, 1));
    switch (mark) {
    case mkStarts: textPicture(p, 2); break;
    case mkContains: textPicture(p, 6); break;
    // W - 8 is 11, which puts the six pixel block at columns 11 to 16, just inside the right edge
    // of the frame.
    case mkEnds: textPicture(p, W - 8); break;
    case mkEqual: equalSign(p); break;
    case mkNotEqual:
        equalSign(p);
        p.drawLine(11, 1, 7, 10);
        break;
    case mkLess: p.drawPolyline(QPolygon({QPoint(12, 2), QPoint(6, 5), QPoint(12, 9)})); break;
    case mkGreater: p.drawPolyline(QPolygon({QPoint(6, 2), QPoint(12, 5), QPoint(6, 9)})); break;
    case mkEmpty:
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 10, 9);
        break;
    case mkFilled:
        p.setBrush(ink);
        p.drawRect(4, 1, 10, 9);
        break;
    }
    return img;
}

TCfgImageList *imageList(QObject *owner, const char *name, std::initializer_list<TMark> marks)
{
    auto *l = new TCfgImageList(owner, W, H, int(marks.size()));
    l->setObjectName(QString::fromLatin1(name));
    int i = 0;
    // The position in marks becomes the image index.
    for (TMark m : marks)
        l->SetImage(i++, picture(m));
    return l;
}

} // namespace dmgridoper_cpp

TdmGridOperator::TdmGridOperator(QObject *owner) : TDataModule(owner)
{
    using namespace dmgridoper_cpp;
    setObjectName(QStringLiteral("dmGridOperator"));
    ImgStrLstCombo =
        imageList(this, "ImgStrLstCombo", {mkStarts, mkContains, mkEnds, mkEqual, mkEmpty, mkFilled});
    // Less comes before greater here, while the date list has greater before less, so an index of
    // one list can't be used for the other.
    ImgNumLstCombo = imageList(this, "ImgNumLstCombo", {mkEqual, mkLess, mkGreater, mkEmpty, mkFilled});
    ImgDateLstCombo =
        imageList(this, "ImgDateLstCombo", {mkEqual, mkNotEqual, mkGreater, mkLess, mkEmpty, mkFilled});

    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(DefaultTexts());

    TFlt = new TOrvClientDataSet(this);
    TFlt->SetName(QStringLiteral("TFlt"));
    // The structure of a statistic report's filter rows, as far as a list's
    // filter description uses it.
    for (const TStatFilterColumn &spec : StatFilterColumns().first(StatFilterListColumns)) {
        TField *f = CreateFieldForType(spec.Type, spec.Size);
        // The field gets its name before it joins TFlt, so the data set never holds an unnamed
        // field.
        f->SetFieldName(QString::fromLatin1(spec.Name));
        f->SetDataSet(TFlt);
    }
    TFlt->SetFilterOptions(foCaseInsensitive);
    TFlt->SetFiltered(true);
}

QStringList TdmGridOperator::DefaultTexts()
{
    // A text's number is its position, starting at 1, so a new text belongs at the end: one put in
    // the middle would renumber those after it. The first line comes out as "1=Начинается с".
    static const char *const texts[] = {
        "Начинается с", "Содержит", "Кончается на", "Равно", "Все значения", "Ошибка", "Не определен грид.",
        "Не определен источник данных для грида.", "Не определен DataSet", "DataSet должен быть типа TDbCache.",
        "Подсуммы:", "Итого:", "Выделенные", "Очистить все фильтры"};
    QStringList lines;
    int n = 0;
    for (const char *t : texts)
        lines << QString::number(++n) + QLatin1Char('=') + QString::fromUtf8(t);
    return lines;
}

void RegisterGridOperatorModule() { RegisterComponentClass<TdmGridOperator>(); }
