// HASHBYTES(algorithm, value): the digest of a value's stored bytes.  Texts
// hash as the server stores them: varchar and char as Windows-1251 bytes,
// nvarchar and nchar as UTF-16LE; binary values as they are.  An algorithm
// the server does not know gives NULL, as a NULL value does.
#include "tsql_engine.h"

#include "orv_lib/platform/rtl/cp1251.h"

#include <QtCore/QCryptographicHash>

#include <optional>
#include <sqlite3.h>

namespace tsql_hashbytes_cpp {

std::optional<QCryptographicHash::Algorithm> algorithmOf(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("MD4"))
        return QCryptographicHash::Md4;
    if (n == QLatin1String("MD5"))
        return QCryptographicHash::Md5;
    if (n == QLatin1String("SHA") || n == QLatin1String("SHA1"))
        return QCryptographicHash::Sha1;
    if (n == QLatin1String("SHA2_256"))
        return QCryptographicHash::Sha256;
    if (n == QLatin1String("SHA2_512"))
        return QCryptographicHash::Sha512;
    return std::nullopt;
}

QString textOf(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v)) : QString();
}

// t_hashbytes(algorithm, value, static type of value)
void fnHashBytes(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::optional<QCryptographicHash::Algorithm> algorithm = algorithmOf(textOf(argv[0]));
    if (!algorithm) {
        sqlite3_result_null(ctx);
        return;
    }
    QByteArray bytes;
    if (sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
        bytes = QByteArray(static_cast<const char *>(sqlite3_value_blob(argv[1])), sqlite3_value_bytes(argv[1]));
    } else {
        const QString value = textOf(argv[1]);
        const QString type = textOf(argv[2]).toLower();
        if (type == QLatin1String("nvarchar") || type == QLatin1String("nchar") || type == QLatin1String("ntext") ||
            type == QLatin1String("sysname"))
            bytes = QByteArray(reinterpret_cast<const char *>(value.utf16()), value.size() * 2);
        else
            bytes = Cp1251::encode(value);
    }
    const QByteArray digest = QCryptographicHash::hash(bytes, *algorithm);
    sqlite3_result_blob(ctx, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
}

} // namespace tsql_hashbytes_cpp

namespace TSql {

void RegisterHashFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "t_hashbytes", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               tsql_hashbytes_cpp::fnHashBytes, nullptr, nullptr, nullptr);
}

} // namespace TSql
