#pragma once
// Protection of short texts kept in the database or in settings files.
//
// Texts that matter are enciphered with the GOST 28147-89 block cipher in
// 8-bit cipher-feedback mode under the installation's key and synchro
// vector (often kept as hexadecimal text); other values are only scrambled
// with a 33-character table.  Beside them: hexadecimal encoders and
// decoders and a small additive checksum.  Texts are byte strings
// (Windows-1251 for the QString forms).
//
// The key, the synchro vector and the scramble table are settings of the
// machine-wide settings file that every program of an installation reads
// (section [Cipher]: Key and Synchro as hexadecimal text, ScrambleTable as
// text); their defaults are the values the existing data were written
// with.  They are never logged or shown: errors about them name the
// setting, not its value.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>

ORV_DECLARE_EXCEPTION(EGostError, Exception);

// Cipher context: synchro vector, feedback register, key words K0..K7.
struct TGostContext {
    unsigned char Synchro[8];
    unsigned char Register[8];
    uint32_t Key[8];
};
static_assert(sizeof(TGostContext) == 48, "the cipher context is 48 bytes");

// KeyLength other than 32 raises EGostError "GOST: Invalid key length".
// Without a synchro vector, 8 zero bytes are used.
void GostInit(TGostContext &Context, const unsigned char *Key, int KeyLength,
              const unsigned char *SynchroVector = nullptr);
// One block of simple substitution (the S-boxes of the GOST R 34.11-94 test
// parameter set).
void GostEncryptBlock(const TGostContext &Context, const unsigned char *In, unsigned char *Out);
// 8-bit cipher feedback; In and Out may be the same buffer.
void GostCfbEncrypt(TGostContext &Context, const unsigned char *In, unsigned char *Out, qsizetype Count);
void GostCfbDecrypt(TGostContext &Context, const unsigned char *In, unsigned char *Out, qsizetype Count);
// Zeroes the whole context.
void GostBurn(TGostContext &Context);

// -------------------------------------------------------- key material

struct TGostKeyMaterial {
    QByteArray Key;     // 32 bytes
    QByteArray Synchro; // 8 bytes
};

// Reads one setting of the machine-wide settings file: the value, or an
// empty string when the setting is absent.  Without a registered reader the
// machine-wide settings file is read; an absent setting has its default.
using TCipherSettingReader = std::function<QString(const QString &Section, const QString &Name)>;
void SetCipherSettingReader(const TCipherSettingReader &Reader);

// The key and synchro vector in force.  A setting that is present but not
// valid hexadecimal of the right length raises EGostError naming the
// setting.
TGostKeyMaterial CipherKeyMaterial();
// The scramble table in force (33 bytes; a setting of another length
// raises EGostError).
QByteArray ScrambleTable();

// ---------------------------------------------------------- string cipher

// Same length as Text; empty gives empty.
QByteArray EncryptStr(const QByteArray &Text);
QByteArray DecryptStr(const QByteArray &Text);
// EncryptStr written as two upper-case hexadecimal digits per byte.
QString EncryptStrToHex(const QString &Text);
// Pairs of hexadecimal digits (either case) deciphered; a trailing single
// digit is ignored; a pair that is not hexadecimal raises EConvertError
// "'$XY' is not a valid integer value".
QString DecryptStrFromHex(const QString &Hex);
// Text padded to MinLength (TAB, then random bytes 1..254), reversed and
// given to EncryptStrToHex.
QString EncryptPaddedToHex(const QString &Text, int MinLength);
// Reads EncryptPaddedToHex back: deciphered, reversed, cut at the first TAB.
QString DecryptPaddedFromHex(const QString &Hex);

// ---------------------------------------------------------------- scrambler

QString ScrambleToHex(const QString &Text);
// "_" for an odd length or a pair with a character outside codes 48..70.
QString UnscrambleFromHex(const QString &Hex);
// Sum of the digit values (0 for a character that is not a digit) by
// powers of 16 from the end.
qint64 HexToInt(const QString &Text);

// ------------------------------------------------------ hex and checksum

QString BytesToHex(const QByteArray &Bytes);
QString HexEncodeStr(const QString &Text);
// An odd last digit becomes the high half of a last byte; any other
// character than a hexadecimal digit raises EConvertError.
QByteArray HexDecodeStr(const QString &Hex);
// N bytes, all 0, to which each byte Text[i] (i from 1) is added modulo 256
// at position i mod N.
QByteArray AddByteChecksum(const QByteArray &Text, int N);
