/*
 * Converts durations between whole minutes, edit or display text and a SQL expression, counting
 * 480 minutes as a day. One live module serves the process: the constructor records it, the
 * destructor clears the record, and dmDurationData creates one when none is recorded. Bound fields
 * call back into that module, reading through GetFieldText and MinutesToText and writing through
 * SetFieldText and TextToMinutes. The unit words shape the mask, the display text, the parser and
 * the SQL alike, so they have to stay the same while fields are bound.
 */
#include "orv_lib/proto/durationdata.h"

#include "orv_lib/dbkernel/meta/fielddisplay.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/dialect.h"
#include "orv_lib/platform/data/db.h"

#include <QtCore/QCoreApplication>

namespace durationdata_cpp {

// The live instance, however it was constructed. It is returned by reference so that the
// constructor and destructor can write it.
TdmDurationData *&current()
{
    static TdmDurationData *p = nullptr;
    return p;
}

// The instance dmDurationData created, and the only one FreeDurationData deletes.
TdmDurationData *&owned()
{
    static TdmDurationData *p = nullptr;
    return p;
}

// A backslash makes the next mask character literal, so a letter or digit in a unit word is not
// taken for an input position: "ч." becomes "\ч\.".
QString escaped(const QString &word)
{
    QString out;
    for (QChar c : word)
        out += QLatin1Char('\\') + c;
    return out;
}

// Text that is not an integer counts as 0. Trimming lets a part such as " 5 " be read as 5.
int number(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Minutes in ascending order, from 5 up to 9600, which is 20 days of 480. PresetMinutes repeats
// the entry count as its bound, so the two change together.
constexpr int kPresets[] = {5,    10,   30,   60,   120,  180,  240,  300,  360,  480,  720,
                            960,  1440, 1920, 2400, 2880, 3360, 3840, 4320, 4800, 7200, 9600};

} // namespace durationdata_cpp

TdmDurationData::TdmDurationData(QObject *owner)
    : TDataModule(owner), DaysWord(QStringLiteral("дн.")), HoursWord(QStringLiteral("ч.")),
      MinutesWord(QStringLiteral("мин."))
{
    // Tested before the pointer is set, so a refused second instance leaves the first one
    // registered.
    if (durationdata_cpp::current())
        RaiseDBKernelUserAbort(QStringLiteral("Use the function dmDurationData() instead direct call to constructor."));
    durationdata_cpp::current() = this;
    setObjectName(QStringLiteral("dmDurationData"));
    lcDuration = new TLC(this);
    lcDuration->SetName(QStringLiteral("lcDuration"));
    lcDuration->SetConsts(QStringList{QStringLiteral("1=дн."), QStringLiteral("2=ч."), QStringLiteral("3=мин.")});
}

void TdmDurationData::FormCreate()
{
    // The numbers are the keys given to SetConsts in the constructor; the words set there serve
    // until this runs.
    DaysWord = lcDuration->GetConst(1);
    HoursWord = lcDuration->GetConst(2);
    MinutesWord = lcDuration->GetConst(3);
}

void FreeDurationData()
{
    // The destructor resets current(), so a later dmDurationData call builds a new module instead
    // of returning a dangling pointer. Deleting null does nothing, which makes a repeated call
    // harmless.
    delete durationdata_cpp::owned();
    durationdata_cpp::owned() = nullptr;
}

void RegisterDurationDataModule() { RegisterComponentClass<TdmDurationData>(); }

TdmDurationData::~TdmDurationData()
{
    if (durationdata_cpp::current() == this)
        durationdata_cpp::current() = nullptr;
}

TdmDurationData *dmDurationData()
{
    if (!durationdata_cpp::current()) {
        durationdata_cpp::owned() = CreateDataModule<TdmDurationData>();
        // Freed with the application, while the registries it leaves are
        // still there.
        static bool routineAdded = false;
        // The flag outlives the module, so making another one after FreeDurationData does not
        // queue the routine twice.
        if (!routineAdded) {
            routineAdded = true;
            qAddPostRoutine(&FreeDurationData);
        }
    }
    return durationdata_cpp::current();
}

void InstallDurationSqlMacro()
{
    // The module is looked up at each call, so registering the macro does not create it yet.
    SetDurationToSqlFunc(
        [](const QString &expr, const QString &sep) { return dmDurationData()->DurationToSql(expr, sep); });
}

QString TdmDurationData::DurationMask() const
{
    using durationdata_cpp::escaped;
    // The input positions, two for days, one for hours and two for minutes, must match the widths
    // in MinutesToText and the slices in TextToMinutes. The 0 in the second mask section keeps the
    // literal unit words out of the edited text.
    return QStringLiteral("99\\ %1\\ 9\\ %2\\ 99\\ %3;0;_").arg(escaped(DaysWord), escaped(HoursWord),
                                                                   escaped(MinutesWord));
}

void TdmDurationData::BindField(TField *field)
{
    field->SetEditMask(DurationMask());
    // Both handlers capture this module, so the field must not use them after the module is freed.
    field->OnGetText = [this](TField *f, QString &text, bool display) { GetFieldText(f, text, display); };
    field->OnSetText = [this](TField *f, const QString &text) { SetFieldText(f, text); };
}

QString TdmDurationData::MinutesToText(int minutes, bool withUnits) const
{
    if (minutes == 0)
        return QString();
    const int a = minutes < 0 ? -minutes : minutes;
    // The remainder of a day is below 480, so hours never exceed 7 and fit one position. 545
    // minutes give 1, 1 and 5.
    const int parts[3] = {a / 480, (a % 480) / 60, (a % 480) % 60};
    const QString words[3] = {DaysWord, HoursWord, MinutesWord};
    const int widths[3] = {2, 1, 2};
    QString out;
    for (int i = 0; i < 3; ++i) {
        QString p = parts[i] != 0 ? QString::number(parts[i]) : QString();
        if (withUnits) {
            if (!p.isEmpty()) {
                p += QLatin1Char(' ') + words[i];
                if (i < 2)
                    p += QLatin1Char(' ');
            }
        } else {
            // Padding keeps each part at its mask position even when it is zero: 545 becomes
            // "_11_5", while 5 becomes "____5".
            p = p.rightJustified(widths[i], QLatin1Char('_'));
        }
        out += p;
    }
    return minutes < 0 ? QLatin1Char('-') + out : out;
}

void TdmDurationData::GetFieldText(TField *field, QString &text, bool displayText) const
{
    const int v = field->AsInteger();
    text = MinutesToText(v, displayText);
    if (!displayText) {
        // A negative value needs one more position in front for its minus sign, which "#" accepts.
        // The mask therefore follows the sign of the current value and is set only when it
        // differs.
        const QString mask = v >= 0 ? DurationMask() : QLatin1Char('#') + DurationMask();
        if (field->EditMask() != mask)
            field->SetEditMask(mask);
    }
}

int TdmDurationData::TextToMinutes(const QString &input) const
{
    using durationdata_cpp::number;
    QString text = input;
    if (text.isEmpty())
        return 0;
    int sign = 1;
    if (text.startsWith(QLatin1Char('-'))) {
        sign = -1;
        text = text.mid(1);
    }
    int days = 0, hours = 0, minutes = 0;
    // Finding any unit word selects parsing by words; otherwise the text is read by mask position.
    const qsizetype d = text.indexOf(DaysWord), h = text.indexOf(HoursWord), m = text.indexOf(MinutesWord);
    if (d >= 0 || h >= 0 || m >= 0) {
        const qsizetype afterD = d >= 0 ? d + DaysWord.size() : 0;
        // When the hours word is absent, the minutes start right after the days, so "2 дн. 30
        // мин." still gives 2 and 30.
        const qsizetype afterH = h >= 0 ? h + HoursWord.size() : afterD;
        if (d >= 0)
            days = number(text.left(d));
        if (h >= 0)
            hours = number(text.mid(afterD, h - afterD));
        if (m >= 0)
            minutes = number(text.mid(afterH, m - afterH));
    } else {
        // The mask's blank character stands for an empty position.
        text.replace(QLatin1Char('_'), QLatin1Char(' '));
        // Slices follow the mask's 2, 1 and 2 positions: "_11_5" gives 1 day, 1 hour and 5
        // minutes, which is 545 again.
        days = number(text.mid(0, 2));
        hours = number(text.mid(2, 1));
        minutes = number(text.mid(3, 2));
    }
    // Carry runs from minutes to hours to days, and the cap comes last. Typing 99, 9 and 99
    // carries to 100 days, 2 hours and 39 minutes; days drop to 99 and the result is 47679.
    hours += minutes / 60;
    minutes %= 60;
    days += hours / 8;
    hours %= 8;
    if (days > 99)
        days = 99;
    return sign * (days * 480 + hours * 60 + minutes);
}

void TdmDurationData::SetFieldText(TField *field, const QString &text) const
{
    if (text.isEmpty()) {
        // An empty text is passed on as an empty string, not as the 0 minutes TextToMinutes would
        // give.
        field->SetAsString(QString());
        return;
    }
    field->SetAsInteger(TextToMinutes(text));
}

double TdmDurationData::PresetMinutes(int index)
{
    return index >= 0 && index < 22 ? double(durationdata_cpp::kPresets[index]) : 0.0;
}

QString TdmDurationData::DurationToSql(const QString &x, const QString &s) const
{
    const QString &D = DaysWord, &H = HoursWord, &M = MinutesWord;
    // The expression is pasted as it stands next to / and -, so a compound one must arrive in
    // brackets, and the divisions count on integer operands. Since 480 is a multiple of 60, the
    // minutes can be taken from the whole value: 545 - 545/60 * 60 = 5.
    const QStringList lines = {
        QStringLiteral("case when %1 > 59 then").arg(x),
        QStringLiteral("  case when %1 > 479 then").arg(x),
        QStringLiteral("    convert(varchar, %1/480) + ' %2 '  +").arg(x, D),
        QStringLiteral("       case when %1 - %1/480 * 480 = 0 then").arg(x),
        QStringLiteral("         ''"),
        QStringLiteral("       else"),
        QStringLiteral("         case when %1 - %1/480 * 480 > 59 then").arg(x),
        QStringLiteral("           convert(varchar,(%1 - %1/480 * 480)/60) + ' %2 ' +").arg(x, H),
        QStringLiteral("             case when %1 - %1/60 * 60 <> 0 then").arg(x),
        QStringLiteral("               convert(varchar, %1 - %1/60 * 60) + ' %2 '").arg(x, M),
        QStringLiteral("             else"),
        QStringLiteral("               ''"),
        QStringLiteral("             end"),
        QStringLiteral("         else"),
        QStringLiteral("           convert(varchar,%1 - %1/480 * 480) + ' %2'").arg(x, M),
        QStringLiteral("         end"),
        QStringLiteral("       end"),
        QStringLiteral("   else"),
        QStringLiteral("     convert(varchar, %1/60) + ' %2 ' +").arg(x, H),
        QStringLiteral("       case when %1 - %1/60 * 60 <> 0 then").arg(x),
        QStringLiteral("          convert(varchar, %1 - %1/60 * 60) + ' %2'").arg(x, M),
        QStringLiteral("       else"),
        QStringLiteral("         ''"),
        QStringLiteral("       end"),
        QStringLiteral("   end"),
        QStringLiteral("else"),
        QStringLiteral("  case when %1 <> 0 then").arg(x),
        QStringLiteral("    convert(varchar, %1) + ' %2'").arg(x, M),
        QStringLiteral("  else"),
        QStringLiteral("    ''"),
        QStringLiteral("  end"),
        QStringLiteral("end")};
    // The separator goes before the first line and after every line, so the result can be placed
    // directly between other SQL text.
    QString out = s;
    for (const QString &l : lines)
        out += l + s;
    return out;
}

void InstallDurationFieldBinder()
{
    SetDurationFieldBinder([](TField *field) { dmDurationData()->BindField(field); });
}
