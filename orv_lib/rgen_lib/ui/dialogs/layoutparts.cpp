/*
 * Widgets and helpers for report dialogs: alignment buttons, a colour box, a font sample, number
 * fields and two icons painted in code. Numbers are handled in two stages: a key filter swaps
 * separators during typing, and the parser swaps them again on reading, which also covers pasted
 * text. The separator is looked up at each use, not cached. The alignment value 0 to 2 serves
 * alike as button id, array index and icon choice.
 */
#include "orv_lib/rgen_lib/ui/dialogs/layoutparts.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/rgen_lib/ui/dialogs/cellstyleeditor.h"
#include "orv_lib/rgen_lib/ui/dialogs/colordialog.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace layoutparts_cpp {

// Turns a typed "," or "." into the locale's separator.
class TSeparatorFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (edit && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            const QChar sep = FormatSettings().DecimalSeparator;
            if (text.size() == 1 && (text[0] == QLatin1Char(',') || text[0] == QLatin1Char('.')) && text[0] != sep) {
                // insert() replaces a selection as typing would; returning true then keeps the
                // original key from the edit, which would otherwise add its own character too.
                edit->insert(QString(sep));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace layoutparts_cpp

TAlignPanel::TAlignPanel(QWidget *parent) : QWidget(parent), Group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    Group->setExclusive(true);
    const char *hints[] = {"À gauche", "Centré", "À droite"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("btnAlign%1").arg(i));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIcon(LayoutAlignIcon(i));
        b->setToolTip(QString::fromUtf8(hints[i]));
        b->setFixedSize(24, 22);
        // The id i is what Value() returns, so hints, icons and ids must keep the same order.
        Group->addButton(b, i);
        row->addWidget(b);
        Buttons[i] = b;
    }
    row->addStretch(1);
}

// checkedId() is -1 when no button is down, which max() turns into 0.
int TAlignPanel::Value() const { return std::max(0, Group->checkedId()); }

void TAlignPanel::SetValue(int value)
{
    if (value >= 0 && value <= 2) {
        Buttons[value]->setChecked(true);
        return;
    }
    // An exclusive group refuses to release its checked button, so exclusivity is lifted while all
    // three are raised.
    Group->setExclusive(false);
    for (QToolButton *b : Buttons)
        b->setChecked(false);
    Group->setExclusive(true);
}

TColorBox::TColorBox(QWidget *parent) : QWidget(parent) { setMinimumSize(40, 20); }

void TColorBox::SetColor(TRptColor color)
{
    color_ = color;
    update();
}

void TColorBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the -1. In a
    // box 40 wide the frame lies at x 0 and 39 and the fill covers 2 to 37.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.fillRect(r.adjusted(2, 2, -1, -1), RptColorToQColor(color_));
}

void ShowRptFontSample(QLabel *label, const TRptFont &font)
{
    label->setText(Format(QStringLiteral("%s %dpt ,"), font.Name, font.Size));
    label->setFont(RptFontToQFont(font));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, RptColorToQColor(font.Color));
    label->setPalette(p);
}

double LayoutStrToFloat(const QString &text)
{
    QString t = text.trimmed();
    const QChar sep = FormatSettings().DecimalSeparator;
    // With a comma locale both "1.5" and "1,5" become "1,5" before parsing; the error message
    // still quotes the text as it was typed.
    t.replace(QLatin1Char(','), sep).replace(QLatin1Char('.'), sep);
    double v = 0;
    if (!TryStrToFloat(t, v))
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid floating point value"), text));
    return v;
}

bool LayoutEditNumber(QLineEdit *edit, double &value)
{
    try {
        // A failed conversion throws before the assignment, so value keeps its old content.
        value = LayoutStrToFloat(edit->text());
        return true;
    } catch (const EConvertError &e) {
        edit->setFocus();
        edit->selectAll();
        OrvShowMessage(QString::fromUtf8(e.what()), mtError);
        return false;
    }
}

QString LayoutFloatText(double value) { return FloatToStr(value); }

void UseLocaleSeparator(QLineEdit *edit) { edit->installEventFilter(new layoutparts_cpp::TSeparatorFilter(edit)); }

void ShadeEdit(QWidget *edit, bool active)
{
    QPalette p = edit->palette();
    // Both colours come from the application palette, not the edit's own, so shading can be undone
    // after any number of calls.
    p.setColor(QPalette::Base, QApplication::palette().color(active ? QPalette::Base : QPalette::Button));
    edit->setPalette(p);
}

QIcon LayoutAlignIcon(int Alignment)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    const int widths[] = {12, 8, 12, 6};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        const int x = Alignment == 0 ? 2 : Alignment == 1 ? (16 - w) / 2 : 14 - w;
        p.drawLine(x, 3 + 3 * i, x + w - 1, 3 + 3 * i);
    }
    return QIcon(pm);
}

QIcon LayoutConditionIcon(int Index)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.drawLine(1, 6, 14, 6);
    p.drawLine(1, 10, 14, 10);
    p.drawLine(7, 2, 7, 13);
    if (Index == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x40, 0x30));
        p.drawEllipse(QPoint(11, 11), 4, 4);
    }
    return QIcon(pm);
}
