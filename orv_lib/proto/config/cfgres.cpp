/*
 * Draws the configuration pictures in code and holds them, with the caption tables, in one shared
 * resource module. The module's constructor fills its image lists through treeImage and toolImage
 * and loads the captions. GetCfgResources creates the module on first use, CfgCaption goes through
 * it, and FreeCfgResources deletes it so that a later call builds a new one.
 */
#include "cfgres.h"

#include "orv_lib/common/lang/lc.h"

#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

namespace cfgres_cpp {
// Set by GetCfgResources and deleted by FreeCfgResources; null means not created yet.
TCfgResources *instance = nullptr;

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size has undefined pixels, so it must be cleared before painting or
    // being handed out.
    img.fill(Qt::transparent);
    return img;
}

void folder(QPainter &p, bool open)
{
    p.setPen(QColor(0x80, 0x60, 0x10));
    p.setBrush(QColor(0xF0, 0xD0, 0x60));
    p.drawRect(1, 4, 13, 10);
    p.drawRect(1, 2, 5, 2);
    // The open folder is the closed one with a lighter front flap painted over it, so the flap has
    // to come last.
    if (open) {
        p.setBrush(QColor(0xFF, 0xE8, 0x90));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 14), QPoint(1, 14)}));
    }
}

void box(QPainter &p, bool checked)
{
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    // The tick follows the rectangle, whose white fill would otherwise cover it.
    if (checked) {
        p.setPen(QPen(QColor(0x10, 0x10, 0x10), 2));
        p.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
    }
}

// The tree's pictures: groups, value marks and boxes; the others are
// simple marks of their own colour so that each index can be told apart.
QImage treeImage(int index)
{
    QImage img = blank(16, 16);
    QPainter p(&img);
    // Without smoothing, the thin lines stay sharp at this small size.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (index) {
    case 0: folder(p, false); break;
    case 1: folder(p, true); break;
    case 5:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x60, 0x60, 0x60));
        p.drawEllipse(QRect(6, 6, 4, 4));
        break;
    case 13: box(p, false); break;
    case 14: box(p, true); break;
    default: {
        p.setPen(QColor(0x30, 0x30, 0x30));
        // Steps of 37 degrees around the colour circle keep neighbours apart: index 2 gets hue 74,
        // and index 10 gets 370 % 360 = 10. As 37 and 360 share no factor, no hue repeats within
        // the list.
        p.setBrush(QColor::fromHsv((index * 37) % 360, 120, 230));
        p.drawRoundedRect(QRect(2, 2, 11, 11), 2, 2);
        break;
    }
    }
    return img;
}
// The pictures of the configuration dialog's tool bars (24x24): Style 0
// normal, 1 hot (brighter), 2 disabled (grey).  Indexes without a picture
// stay empty.
QImage toolImage(int index, int style)
{
    QImage img = blank(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    auto tone = [style](const QColor &c) {
        // Disabled pictures lose their colours altogether, so their shapes alone tell them apart.
        if (style == 2)
            return QColor(0xA0, 0xA0, 0xA0);
        return style == 1 ? c.lighter(130) : c;
    };
    const QColor blue = tone(QColor(0x20, 0x60, 0xC0)), green = tone(QColor(0x20, 0x90, 0x30)),
                 red = tone(QColor(0xC0, 0x20, 0x20)), dark = tone(QColor(0x40, 0x40, 0x40)),
                 paper = style == 2 ? QColor(0xE8, 0xE8, 0xE8) : QColor(Qt::white);
    const auto arrow = [&p](const QColor &c, const QPolygon &shape) {
        p.setPen(QPen(c.darker(140), 1));
        p.setBrush(c);
        p.drawPolygon(shape);
    };
    const auto sheet = [&p, &paper, &dark](int x, int y) {
        p.setPen(QPen(dark, 1));
        p.setBrush(paper);
        p.drawRect(x, y, 11, 14);
    };
    // The indexes drawn here are the ones the TCfgResources constructor asks for. A new picture
    // needs a case here and its index in that loop; otherwise the slot shows blank.
    switch (index) {
    case 1: // add child
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawRect(10, 4, 4, 16);
        p.drawRect(4, 10, 16, 4);
        break;
    case 3: // rename
        sheet(3, 4);
        p.setPen(QPen(blue, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPoint(10, 18), QPoint(20, 6));
        break;
    case 4: // delete
        p.setPen(QPen(red, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPoint(6, 6), QPoint(18, 18));
        p.drawLine(QPoint(18, 6), QPoint(6, 18));
        break;
    case 5: // search
        p.setPen(QPen(dark, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPoint(14, 14), QPoint(20, 20));
        p.setPen(QPen(blue, 2));
        p.setBrush(paper);
        // The lens is drawn after the handle and covers the end where they meet.
        p.drawEllipse(QRect(4, 4, 11, 11));
        break;
    case 10: // reload
        p.setPen(QPen(blue, 3));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This one starts at the top and runs 270 degrees, leaving the upper right quarter open
        // for the arrowhead.
        p.drawArc(QRect(5, 5, 14, 14), 90 * 16, 270 * 16);
        arrow(blue, QPolygon({QPoint(12, 1), QPoint(17, 5), QPoint(12, 9)}));
        break;
    case 14: // clone
        sheet(3, 3);
        // The second sheet's fill hides part of the first, so they look stacked.
        sheet(9, 7);
        break;
    case 18: // set default
        sheet(5, 4);
        p.setPen(QPen(green, 2));
        p.drawLine(QPoint(8, 9), QPoint(14, 9));
        p.drawLine(QPoint(8, 13), QPoint(14, 13));
        break;
    case 31: // back
        arrow(blue, QPolygon({QPoint(3, 12), QPoint(12, 4), QPoint(12, 9), QPoint(21, 9), QPoint(21, 15),
                              QPoint(12, 15), QPoint(12, 20)}));
        break;
    case 32: // forward
        // The back arrow mirrored at x = 12: each x becomes 24 - x.
        arrow(blue, QPolygon({QPoint(21, 12), QPoint(12, 4), QPoint(12, 9), QPoint(3, 9), QPoint(3, 15),
                              QPoint(12, 15), QPoint(12, 20)}));
        break;
    case 35: // move up
        arrow(green, QPolygon({QPoint(12, 3), QPoint(20, 12), QPoint(15, 12), QPoint(15, 21), QPoint(9, 21),
                               QPoint(9, 12), QPoint(4, 12)}));
        break;
    case 36: // move down
        // The move-up arrow mirrored at y = 12.
        arrow(green, QPolygon({QPoint(12, 21), QPoint(20, 12), QPoint(15, 12), QPoint(15, 3), QPoint(9, 3),
                               QPoint(9, 12), QPoint(4, 12)}));
        break;
    default: break;
    }
    return img;
}
} // namespace cfgres_cpp

TCfgImageList::TCfgImageList(QObject *owner, int width, int height, int count)
    : TComponent(owner), Width(width), Height(height), Count(count)
{
}

QImage TCfgImageList::Image(int Index) const
{
    // Callers get a real image for any index: one that is out of range or was not set gives a
    // transparent picture of the list's size.
    if (Index >= 0 && Index < images_.size() && !images_[Index].isNull())
        return images_[Index];
    return cfgres_cpp::blank(Width, Height);
}

void TCfgImageList::SetImage(int Index, const QImage &Image)
{
    // Count is the fixed limit, while images_ grows as pictures are set. Indexes outside the limit
    // are ignored.
    if (Index < 0 || Index >= Count)
        return;
    // Slots skipped on the way are filled with null images, which Image treats as unset. Setting
    // index 3 in an empty list appends four entries and then replaces the last.
    while (images_.size() <= Index)
        images_.append(QImage());
    images_[Index] = Image;
}

TCfgResources::TCfgResources(QObject *owner) : TDataModule(owner)
{
    setObjectName(QStringLiteral("CfgResources"));
    // The module is passed as owner of the lists, and the object name repeats the given name.
    const auto list = [this](const char *name, int w, int h, int count) {
        auto *l = new TCfgImageList(this, w, h, count);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Images = list("Images", 16, 16, 19);
    for (int i = 0; i < Images->Count; ++i)
        Images->SetImage(i, cfgres_cpp::treeImage(i));
    imToolE = list("imToolE", 24, 24, 62);
    imTooltD = list("imTooltD", 24, 24, 62);
    imToolH = list("imToolH", 24, 24, 62);
    // The three lists share their indexes, so one number finds the normal, hot and disabled
    // picture of a button. The slots not named here stay blank.
    for (int i : {1, 3, 4, 5, 10, 14, 18, 31, 32, 35, 36}) {
        imToolE->SetImage(i, cfgres_cpp::toolImage(i, 0));
        imToolH->SetImage(i, cfgres_cpp::toolImage(i, 1));
        imTooltD->SetImage(i, cfgres_cpp::toolImage(i, 2));
    }
    // These three lists get a size and a count here but no pictures, so until some are set Image
    // returns blanks.
    TreeNodeButtons = list("TreeNodeButtons", 11, 15, 3);
    HistoryImages = list("HistoryImages", 28, 28, 3);
    HistoryHotImages = list("HistoryHotImages", 28, 28, 3);
    RightsCaptions = new TLC(this);
    RightsCaptions->setObjectName(QStringLiteral("RightsCaptions"));
    // Entries have the form name=text, and CfgCaption looks texts up by the name. "Minutes" gives
    // "min", which interval edit properties append to a value. The names are used in code, so
    // changing one means changing its callers.
    RightsCaptions->SetConsts(QStringList{
        QStringLiteral("Settings=Settings"),
        QStringLiteral("EditCommonSettings=Edit common settings"),
        QStringLiteral("SaveGlobalSettings=Save global templates of local settings"),
        QStringLiteral("CanEditNode=Edit %s"),
        QStringLiteral("Minutes=min"),
        QStringLiteral("Seconds=sec"),
        QStringLiteral("RenameLabel=Enter a new Caption"),
        QStringLiteral("AddChild=Add child"),
        QStringLiteral("EnterACaption=Enter a Caption"),
        QStringLiteral("Styles=Styles"),
        QStringLiteral("Style=Style"),
        QStringLiteral("Font=Font"),
        QStringLiteral("BackColor=BackColor"),
        QStringLiteral("LeftIndent=Left Indent"),
        QStringLiteral("ApplyFontName=Apply Font Name"),
        QStringLiteral("ApplyFontSize=Apply Font Size"),
        QStringLiteral("ApplyFontStyleBold=Apply Font Style Bold"),
        QStringLiteral("ApplyFontStyleItalic=Apply Font Style Italic"),
        QStringLiteral("ApplyUnderline=Apply Underline"),
        QStringLiteral("ApplyStrikeout=Apply Strikeout"),
        QStringLiteral("ApplyFontColor=Apply Font Color"),
        QStringLiteral("ApplyBackColor=Apply Back Color"),
        QStringLiteral("ApplyLeftIndent=Apply Left Indent"),
        QStringLiteral("DefaultStyle=Default Style"),
        QStringLiteral("LinkStyle=Link Style"),
        QStringLiteral("RenameCaption=Rename"),
        QStringLiteral("EnterANewCaption=Enter a new Caption"),
        QStringLiteral("Clone=Clone"),
        QStringLiteral("OK=OK"),
        QStringLiteral("Cancel=Cancel"),
        QStringLiteral("Name=Name"),
        QStringLiteral("Value=Value"),
        QStringLiteral("UserDefaultsProfile=User Defaults Profile"),
        QStringLiteral("DuplicateNodeName=Duplicate node name"),
    });
    // A separate table that CfgCaption does not read: "Styles" exists in both, and CfgCaption
    // returns the text from RightsCaptions.
    CfgCaptions = new TLC(this);
    CfgCaptions->setObjectName(QStringLiteral("CfgCaptions"));
    CfgCaptions->SetConsts(QStringList{QString::fromUtf8("ActiveStyle=Активный стиль"),
                                       QString::fromUtf8("Styles=Стили")});
}

TCfgResources *GetCfgResources()
{
    if (!cfgres_cpp::instance)
        cfgres_cpp::instance = CreateDataModule<TCfgResources>();
    return cfgres_cpp::instance;
}

void FreeCfgResources()
{
    delete cfgres_cpp::instance;
    // Needed so that the next GetCfgResources creates a new module. Pointers to the old module,
    // its lists or its caption tables must not be used after this.
    cfgres_cpp::instance = nullptr;
}

// The first call may build the whole module, pictures included. Constructing a TGroupEditProps or
// TIntervalEditProps is enough to cause that, since both fetch captions.
QString CfgCaption(const QString &Name) { return GetCfgResources()->RightsCaptions->GetConstByName(Name); }
