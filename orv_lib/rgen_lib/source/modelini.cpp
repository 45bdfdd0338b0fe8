/*
 * Reads typed values out of INI sections and writes values back only while they are worth storing.
 * The number readers share one path: fetch the text, trim it, take blank text as the default,
 * convert, and on failure log through Warn and return the default. The conditional writers all go
 * through WriteIf, which either runs the caller's writer or deletes the key. Nothing is remembered
 * between calls, so reading the same bad key twice logs it twice.
 */
#include "orv_lib/rgen_lib/source/modelini.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/text/orvstrutils.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/rtl/classes.h"
#include "orv_lib/rgen_lib/settings/inifont.h"

#include <QtCore/QLoggingCategory>

namespace modelini_cpp {

Q_LOGGING_CATEGORY(modelLog, "orv.rgen.model")

} // namespace modelini_cpp

namespace rgenini {

QString FileNameOf(TIniFileFake *ini)
{
    TIFile *file = ini->GetIFile();
    return file->IsScratch() ? QStringLiteral("(memory)") : file->DiskName();
}

void Warn(TIniFileFake *ini, const QString &section, const QString &key, const QString &value)
{
    qCWarning(modelini_cpp::modelLog).noquote()
        << QStringLiteral("%1: [%2] %3: \"%4\" is not a valid value; the default is used.")
               .arg(FileNameOf(ini), section, key, value);
}

void WarnKey(TIniFileFake *ini, const QString &section, const QString &key, const QString &message)
{
    qCWarning(modelini_cpp::modelLog).noquote()
        << QStringLiteral("%1: [%2] %3: %4").arg(FileNameOf(ini), section, key, message);
}

int ReadInt(TIniFileFake *ini, const QString &section, const QString &key, int def)
{
    const QString text = ini->ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return def;
    int v = 0;
    if (TryStrToInt(text, v))
        return v;
    Warn(ini, section, key, text);
    return def;
}

// Goes through ReadInt, so any non-zero integer is true: "2" and "-1" both give true, while a word
// such as "yes" is logged and gives def.
bool ReadBool(TIniFileFake *ini, const QString &section, const QString &key, bool def)
{
    return ReadInt(ini, section, key, def ? 1 : 0) != 0;
}

double ReadFloat(TIniFileFake *ini, const QString &section, const QString &key, double def)
{
    const QString text = ini->ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return def;
    // The separator is changed in a copy, so that a warning still quotes the text as it was read.
    QString fixed = text;
    FixDecimalSeparator(fixed);
    double v = 0;
    if (TryStrToFloat(fixed, v))
        return v;
    Warn(ini, section, key, text);
    return def;
}

// Converts just as ReadFloat does but drops the number. A blank value passes, because ReadFloat
// takes it quietly as the default.
bool CheckFloat(TIniFileFake *ini, const QString &section, const QString &key)
{
    const QString text = ini->ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return true;
    QString fixed = text;
    FixDecimalSeparator(fixed);
    double v = 0;
    if (TryStrToFloat(fixed, v))
        return true;
    Warn(ini, section, key, text);
    return false;
}

void WarnUnknownKeys(TIniFileFake *ini, const QString &section, const QRegularExpression &known)
{
    TStringList keys;
    ini->ReadSection(section, &keys);
    for (int i = 0; i < keys.Count(); ++i) {
        if (known.match(keys.Get(i)).hasMatch())
            continue;
        WarnKey(ini, section, keys.Get(i), QStringLiteral("unknown key, ignored."));
    }
}

QRegularExpression KeyPattern(const QString &alternatives)
{
    // The group makes both anchors hold for each alternative. Without it "Width|Height" would mean
    // "starts with Width, or ends with Height", and "Width2" would pass as known.
    return QRegularExpression(QStringLiteral("^(?:") + alternatives + QStringLiteral(")$"),
                              QRegularExpression::CaseInsensitiveOption);
}

QString ReadRaw(TIniFileFake *ini, const QString &section, const QString &key, const QString &def)
{
    return ini->ReadString(section, key, def);
}

void WriteIf(TIniFileFake *ini, const QString &section, const QString &key, bool write,
             const std::function<void()> &writer)
{
    if (write)
        writer();
    else if (ini->ValueExists(section, key))
        ini->DeleteKey(section, key);
}

void WriteIntIf(TIniFileFake *ini, const QString &section, const QString &key, int value, int def)
{
    // The lambda may capture by reference because WriteIf calls it before returning.
    WriteIf(ini, section, key, value != def, [&] { ini->WriteInteger(section, key, value); });
}

void WriteFlag(TIniFileFake *ini, const QString &section, const QString &key, bool value)
{
    // False is stored as the absence of the key, so a reader has to pass false as its default to
    // get it back.
    WriteIf(ini, section, key, value, [&] { ini->WriteBool(section, key, true); });
}

void WriteRawIf(TIniFileFake *ini, const QString &section, const QString &key, const QString &value)
{
    WriteIf(ini, section, key, !value.isEmpty(), [&] { WriteQuotedString(ini, section, key, value); });
}

} // namespace rgenini
