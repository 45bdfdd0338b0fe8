#pragma once
// Reading the report layer's settings files leniently: a value that is not
// a number (or a Boolean, a colour) gives the default and a warning line in
// the log naming the file, the section and the key; an absent key gives the
// default quietly.  Writing keys that are kept only while they differ from
// their default: a key back at its default is removed, so a reset value
// persists.

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <functional>

class TIniFileFake;

namespace rgenini {

// The file named in warnings ("(memory)" for a scratch image).
QString FileNameOf(TIniFileFake *ini);
void Warn(TIniFileFake *ini, const QString &section, const QString &key, const QString &value);
// A warning of another kind about a key.
void WarnKey(TIniFileFake *ini, const QString &section, const QString &key, const QString &message);

int ReadInt(TIniFileFake *ini, const QString &section, const QString &key, int def);
bool ReadBool(TIniFileFake *ini, const QString &section, const QString &key, bool def);
// Either decimal separator.
double ReadFloat(TIniFileFake *ini, const QString &section, const QString &key, double def);
// False, with a warning, when the key holds a text that is no number.
bool CheckFloat(TIniFileFake *ini, const QString &section, const QString &key);
// A warning for every key of the section that known does not match whole
// (letter case ignored); the keys stay in the file.
void WarnUnknownKeys(TIniFileFake *ini, const QString &section, const QRegularExpression &known);
// A whole-key pattern of alternatives, letter case ignored.
QRegularExpression KeyPattern(const QString &alternatives);
// A raw value: as stored (the INI engine has taken the quotes off).
QString ReadRaw(TIniFileFake *ini, const QString &section, const QString &key, const QString &def = QString());

// Writes when `write`, else removes the key.
void WriteIf(TIniFileFake *ini, const QString &section, const QString &key, bool write,
             const std::function<void()> &writer);
void WriteIntIf(TIniFileFake *ini, const QString &section, const QString &key, int value, int def);
// "1" when set, the key removed when not.
void WriteFlag(TIniFileFake *ini, const QString &section, const QString &key, bool value);
void WriteRawIf(TIniFileFake *ini, const QString &section, const QString &key, const QString &value);

inline QString Sub(const QString &section, const QString &sub) { return section + QLatin1Char('\\') + sub; }

} // namespace rgenini
