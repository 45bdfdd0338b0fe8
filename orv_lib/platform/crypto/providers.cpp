/*
 * Lists the signature providers, loads the GOST engine and reads private keys. The provider list
 * is rebuilt on each request from two built-in entries and the machine-wide settings, and the
 * default and existence checks search that list in order. Key loading starts the GOST engine
 * first, then chooses between a PKCS#11 URI and PEM by the file name's extension.
 */
#include "orv_lib/platform/crypto/providers.h"

#include "orv_lib/platform/crypto/hashalg.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <mutex>

#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ui.h>

namespace providers_cpp {

const char *const kRsaProvider = "Default RSA Provider";
const char *const kGostProvider = "GOST R 34.10-2001 Provider";

// Lines of one section of the machine-wide settings, in file order.
QList<orvcrypto::TProviderInfo> settingsProviders()
{
    QList<orvcrypto::TProviderInfo> out;
    QFile f(orvwin::MachineSettingsFile());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[SignProviders]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without a name before the equals sign are skipped, as are comments. "My Provider =
        // 75" gives the name "My Provider" and type 75, while a type that is not an unsigned
        // decimal number drops the line.
        if (!inSection || eq <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        bool ok = false;
        const uint type = line.mid(eq + 1).trimmed().toUInt(&ok);
        if (ok)
            out.append({line.left(eq).trimmed(), type});
    }
    return out;
}

// Encrypted key files are not asked about: no prompt from a library.
int noPassword(char *, int, int, void *)
{
    return 0;
}

std::once_flag gostOnce;
bool gostLoaded = false;

// Runs once through gostOnce. A failed attempt is not repeated, so gostLoaded then stays false for
// the life of the process.
void loadGost()
{
    ENGINE *e = ENGINE_by_id("gost");
    if (!e)
        return;
    if (ENGINE_init(e) == 1) {
        gostLoaded = ENGINE_set_default(e, ENGINE_METHOD_ALL) == 1;
        // Gives back only the reference from ENGINE_init. The default tables hold their own, so
        // the engine stays usable.
        ENGINE_finish(e);
    }
    ENGINE_free(e);
}

} // namespace providers_cpp

namespace orvcrypto {

QList<TProviderInfo> ProviderTypes()
{
    return {{QStringLiteral("RSA Full (Signature and Key Exchange)"), PROV_RSA_FULL},
            {QStringLiteral("GOST R 34.10-2001 Signature with Diffie-Hellman Key Exchange"), PROV_GOST_2001_DH}};
}

QList<TProviderInfo> Providers()
{
    QList<TProviderInfo> list{{QString::fromLatin1(providers_cpp::kRsaProvider), PROV_RSA_FULL},
                              {QString::fromLatin1(providers_cpp::kGostProvider), PROV_GOST_2001_DH}};
    for (const TProviderInfo &p : providers_cpp::settingsProviders()) {
        auto it = std::find_if(list.begin(), list.end(), [&](const TProviderInfo &q) {
            return q.Name.compare(p.Name, Qt::CaseInsensitive) == 0;
        });
        // A known name keeps its place and only changes type; of several lines with one name, the
        // last wins. Place matters to DefaultProvider: after "Default RSA Provider=75", that entry
        // comes first for type 75, ahead of the built-in GOST one.
        if (it != list.end())
            it->Type = p.Type;
        else
            list.append(p);
    }
    return list;
}

TProviderInfo DefaultProvider(quint32 type)
{
    for (const TProviderInfo &p : Providers())
        if (p.Type == type)
            return p;
    return {};
}

bool ProviderExists(const QString &name, quint32 type)
{
    if (name.isEmpty())
        return !DefaultProvider(type).Name.isEmpty();
    for (const TProviderInfo &p : Providers())
        if (p.Type == type && p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool LoadGostEngine()
{
    // call_once also makes the write to gostLoaded visible to every thread that returns from it.
    std::call_once(providers_cpp::gostOnce, providers_cpp::loadGost);
    return providers_cpp::gostLoaded;
}

EVP_PKEY *LoadPrivateKey(const QString &keyFile)
{
    if (keyFile.isEmpty())
        return nullptr;
    LoadGostEngine();   // GOST keys need the engine's key methods
    QFile f(keyFile);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = f.readAll();
    if (keyFile.endsWith(QLatin1String(".p11"), Qt::CaseInsensitive)) {
        // A line end after the URI in the file would otherwise become part of it.
        const QByteArray uri = bytes.trimmed();
        ENGINE *e = ENGINE_by_id("pkcs11");
        if (!e)
            return nullptr;
        const QByteArray module =
            orvwin::ReadMachineSetting(QStringLiteral("Sign"), QStringLiteral("TokenModule")).toLocal8Bit();
        // Set before ENGINE_init, so that the engine starts with this module. When the setting is
        // empty, the engine's own configuration applies.
        if (!module.isEmpty())
            ENGINE_ctrl_cmd_string(e, "MODULE_PATH", module.constData(), 0);
        EVP_PKEY *key = nullptr;
        if (ENGINE_init(e) == 1) {
            // No prompt from a library: a PIN the token needs comes with the
            // URI or not at all.
            key = ENGINE_load_private_key(e, uri.constData(), const_cast<UI_METHOD *>(UI_null()), nullptr);
            ENGINE_finish(e);
        }
        ENGINE_free(e);
        return key;
    }
    BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
    // The BIO reads straight from bytes, which must outlive it. The callback returns 0, so an
    // encrypted key fails to load; with a null callback OpenSSL would ask on the terminal.
    EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, &providers_cpp::noPassword, nullptr) : nullptr;
    BIO_free(bio);
    return key;
}

} // namespace orvcrypto
