/*
 * Builds and shows a modal alert for emergency messages. ShowEmergencyAlert is the way in: it
 * creates the form, hands it the message count through SetCount, runs it and deletes it on
 * leaving. The constructor sets up the whole window in code, with a picture painted at run time
 * and a heading font picked from what the system offers. The button ends the alert through
 * ModalResult, and showEvent centres the window on its screen.
 */
#include "orv_lib/messaging/ui/extramessage.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QPointer>
#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace extramessage_cpp {

constexpr int ModalOK = 1;
constexpr int PictureSize = 160;

// A red warning triangle with a white exclamation mark.
QPixmap warningPicture()
{
    QPixmap pm(PictureSize, PictureSize);
    // A new pixmap has undefined content, so it is cleared first; the area outside the triangle
    // stays transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are fractions of the side and scale with PictureSize. At 160 the apex lies at
    // (80, 9.6), the bar of the mark ends at y 108.8 and the dot starts at y 116, a gap of 7.2.
    const qreal s = PictureSize;
    QPainterPath triangle;
    triangle.moveTo(s / 2, s * 0.06);
    triangle.lineTo(s * 0.96, s * 0.92);
    triangle.lineTo(s * 0.04, s * 0.92);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x80, 0, 0), s * 0.03, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xD0, 0x10, 0x10));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(s * 0.44, s * 0.32, s * 0.12, s * 0.36), s * 0.04, s * 0.04);
    p.drawEllipse(QPointF(s / 2, s * 0.79), s * 0.065, s * 0.065);
    return pm;
}

} // namespace extramessage_cpp

QFont EmergencyFont(int PointSize)
{
    const QString family = QStringLiteral("Arial Black");
    // The family is looked up first because QFont accepts a missing name and quietly substitutes
    // another face, which need not be heavy.
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return QFont(family, PointSize);
    QFont f(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), PointSize, QFont::Black);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

TfrmExtraMessage::TfrmExtraMessage(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("frmExtraMessage"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromUtf8("Экстренное сообщение!"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(extramessage_cpp::warningPicture());
    Label1 = new QLabel(QString::fromUtf8("ЭКСТРЕННОЕ СООБЩЕНИЕ!!!"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(EmergencyFont(36));
    {
        QPalette p = Label1->palette();
        p.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
        Label1->setPalette(p);
    }
    lbTotalMessages = new QLabel(QString::fromUtf8("Всего сообщений: "), this);
    lbTotalMessages->setObjectName(QStringLiteral("lbTotalMessages"));
    {
        QFont f = lbTotalMessages->font();
        f.setPointSize(16);
        f.setBold(true);
        lbTotalMessages->setFont(f);
    }
    btRead = new QPushButton(QString::fromUtf8("Читать"), this);
    btRead->setObjectName(QStringLiteral("btRead"));
    btRead->setDefault(true);
    btRead->setMinimumSize(120, 32);

    auto *top = new QHBoxLayout;
    top->setSpacing(24);
    top->addWidget(Image1, 0, Qt::AlignVCenter);
    top->addWidget(Label1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lbTotalMessages, 1, Qt::AlignVCenter);
    bottom->addWidget(btRead);
    auto *client = new QVBoxLayout(this);
    client->setContentsMargins(24, 24, 24, 16);
    client->addLayout(top, 1);
    client->addLayout(bottom);
    setFixedSize(ClientWidth, ClientHeight);

    connect(btRead, &QPushButton::clicked, this, [this] { ModalResult = extramessage_cpp::ModalOK; });
}

// The number is appended to the caption already in the label, so the method fits one call per
// form. A count of 0 or 1 hides the label.
void TfrmExtraMessage::SetCount(int Count)
{
    if (Count < 2) {
        lbTotalMessages->hide();
        return;
    }
    lbTotalMessages->setText(lbTotalMessages->text() + QLatin1Char(' ') + QString::number(Count));
    lbTotalMessages->show();
}

void TfrmExtraMessage::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    if (QScreen *s = screen()) {
        // The frame with its title bar is centred, in the screen area left free by panels. With
        // 1920x1040 available at the origin and a frame of 958x480, the top left corner lands at
        // (481, 280).
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ShowEmergencyAlert(int Count)
{
    // The guarded pointer turns null if the form is destroyed while it runs, and the delete on
    // leaving then does nothing.
    QPointer<TfrmExtraMessage> form = CreateForm<TfrmExtraMessage>();
    const auto free = OnScopeExit([&form] { delete form.data(); });
    form->SetCount(Count);
    form->ShowModal();
}
