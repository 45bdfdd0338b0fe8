/*
 * Runs the Qt colour dialog with custom colours that persist in a file. Execute loads the file
 * into the slots, shows the dialog and writes the slots back on OK only. CustomColors is the text
 * form between file and slots.
 */
#include "orv_lib/rgen_lib/ui/dialogs/colordialog.h"

#include "orv_lib/common/ui/controls/tcolor.h"
#include "orv_lib/rgen_lib/source/cellstyle.h"

#include <QtCore/QCoreApplication>

namespace colordialog_cpp {

constexpr int kSlots = 16;

} // namespace colordialog_cpp

QColor RptColorToQColor(TRptColor color) { return TColorToQColor(quint32(color)); }

TRptColor QColorToRptColor(const QColor &color)
{
    // Red is the lowest byte: red 0x12, green 0x34, blue 0x56 give 0x563412. Alpha is dropped.
    return TRptColor(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

TOrvColorDialog::TOrvColorDialog(QWidget *parent)
    : QColorDialog(parent), Folder(QCoreApplication::applicationDirPath() + QLatin1Char('/'))
{
    setObjectName(QStringLiteral("OrvColorDialog"));
}

QString TOrvColorDialog::SlotName(int index) { return QStringLiteral("Color") + QChar(QLatin1Char('A').unicode() + index); }

QString TOrvColorDialog::FileName() const { return CustomColorsFileName(Folder, ConfigFileName); }

void TOrvColorDialog::LoadCustomColors()
{
    ::LoadCustomColors(FileName(), CustomColors);
    // Qt keeps these slots per process, so other QColorDialog instances show them too.
    for (int i = 0; i < colordialog_cpp::kSlots; ++i) {
        bool ok = false;
        const quint32 value = CustomColors.Values(SlotName(i)).toUInt(&ok, 16);
        // An unset slot of the platform dialog is white.
        setCustomColor(i, ok && value <= 0xFFFFFFu ? RptColorToQColor(TRptColor(value)) : QColor(Qt::white));
    }
}

void TOrvColorDialog::SaveCustomColors()
{
    // The list is rebuilt with all the slots, without leading zeros: pure red in the first becomes
    // "ColorA=FF".
    CustomColors.Clear();
    for (int i = 0; i < colordialog_cpp::kSlots; ++i)
        CustomColors.Add(SlotName(i) + QLatin1Char('=') +
                         QString::number(quint32(QColorToRptColor(customColor(i))), 16).toUpper());
    ::SaveCustomColors(FileName(), CustomColors);
}

bool TOrvColorDialog::Execute()
{
    LoadCustomColors();
    setCurrentColor(RptColorToQColor(Color));
    if (exec() != QDialog::Accepted)
        return false;
    Color = QColorToRptColor(selectedColor());
    SaveCustomColors();
    return true;
}
