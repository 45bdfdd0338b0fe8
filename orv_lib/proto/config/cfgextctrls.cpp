/*
 * Handles folder paths picked in a dialog and time intervals kept in minutes. The dialog is a
 * process-wide function set from outside, which Execute calls with the link's text and writes back
 * on success. For intervals, UnitIndex decides how IntervalText shows a value and how
 * ValueFromTyped turns typed text back; the stored number stays in minutes either way.
 */
#include "cfgextctrls.h"

#include "orv_lib/proto/config/cfgres.h"

#include <cmath>

namespace cfgextctrls_cpp {
TCfgFolderDialog &folderDialog()
{
    static TCfgFolderDialog d;
    return d;
}
} // namespace cfgextctrls_cpp

void SetCfgFolderDialog(const TCfgFolderDialog &Dialog) { cfgextctrls_cpp::folderDialog() = Dialog; }

void TDirPathEditProps::Execute(TCfgLink *Link)
{
    const TCfgFolderDialog &dialog = cfgextctrls_cpp::folderDialog();
    // A std::function that was not set tests as false.
    if (!dialog || !Link)
        return;
    QString folder = Link->GetText();
    if (dialog(QStringLiteral("Select directory"), folder))
        Link->SetText(folder);
}

TIntervalEditProps::TIntervalEditProps(const QString &Caption)
    : TEditProps(Caption), UnitCaptions{CfgCaption(QStringLiteral("Minutes")), CfgCaption(QStringLiteral("Seconds"))}
{
}

TEditProps *TIntervalEditProps::Clone(const QString &NewCaption) const
{
    auto *p = static_cast<TIntervalEditProps *>(TEditProps::Clone(NewCaption));
    p->UnitIndex = UnitIndex;
    return p;
}

void TIntervalEditProps::WriteAttributes(TCfgNode *Node, QStringList &Lines, TCfgStorer *Storer) const
{
    TEditProps::WriteAttributes(Node, Lines, Storer);
    // 0 is the default and is left out of the file.
    if (UnitIndex > 0)
        Lines << QStringLiteral("UnitIndex=") + TCfgStorer::EncodeCfgValue(QString::number(UnitIndex));
}

void TIntervalEditProps::ReadAttributes(TCfgNode *Node, const QStringList &Lines, TCfgStorer *Storer)
{
    TEditProps::ReadAttributes(Node, Lines, Storer);
    for (const QString &l : Lines) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (eq >= 0 && l.left(eq).compare(QLatin1String("UnitIndex"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int u = TCfgStorer::DecodeCfgValue(l.mid(eq + 1)).toInt(&ok);
            // Other numbers and unreadable text leave UnitIndex as it was. If several lines
            // qualify, the last one counts.
            if (ok && (u == 0 || u == 1))
                UnitIndex = u;
        }
    }
}

QString TIntervalEditProps::IntervalText(const QString &Value) const
{
    const double minutes = Value.trimmed().isEmpty() ? 0 : CfgTextToFloat(Value);
    if (UnitIndex == 0)
        return FloatToCfgText(minutes) + QLatin1Char(' ') + UnitCaptions.value(0);
    // A value of 1.5 gives 1.5 * 60 = 90 seconds. An empty value was taken as 0 above.
    return QString::number(qint64(std::llround(minutes * 60))) + QLatin1Char(' ') + UnitCaptions.value(1);
}

QString TIntervalEditProps::ValueFromTyped(const QString &Typed) const
{
    const double n = CfgTextToFloat(Typed.trimmed());
    // The reverse conversion: 45 typed as seconds is stored as 0.75.
    return FloatToCfgText(UnitIndex == 0 ? n : n / 60);
}
