/*
 * Reads one directory object through the OpenLDAP client: the domain setting is split into a
 * server URI and a base name, a connection is opened and bound, the object is searched by GUID or
 * by name, and its values are copied into an entry. Each read makes its own connection, and the
 * holder types release it and the result on return or exception alike. The timeout is shared by
 * all reads.
 */
#include "ldapdirectory.h"

#include <ldap.h>

#include <vector>

namespace ldapdirectory_cpp {

QString errorText(int rc) { return QString::fromUtf8(ldap_err2string(rc)); }

// The connection, unbound when it goes.
class TLdapHandle
{
public:
    ~TLdapHandle()
    {
        if (ld)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
    LDAP *ld = nullptr;
};

class TLdapMessage
{
public:
    ~TLdapMessage()
    {
        if (msg)
            ldap_msgfree(msg);
    }
    LDAPMessage *msg = nullptr;
};

// GSSAPI asks nothing of the user; the defaults stand.
int quietInteract(LDAP *, unsigned, void *, void *) { return LDAP_SUCCESS; }

// Binds with given credentials by a simple bind over TLS, or without them by Kerberos and then
// anonymously. It throws on failure and leaves the handle to the caller, whose object unbinds it.
void connect(TLdapHandle &h, const QString &uri, const TDirectoryCredentials &credentials)
{
    int rc = ldap_initialize(&h.ld, uri.toUtf8().constData());
    if (rc != LDAP_SUCCESS)
        throw EDirectoryError(QStringLiteral("Cannot reach the directory %1: %2").arg(uri, errorText(rc)));
    // ldap_initialize opens no connection yet, so the options set here already hold for the first
    // network operation, the StartTLS or the bind.
    const int version = LDAP_VERSION3;
    ldap_set_option(h.ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(h.ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    timeval tv{TLdapDirectory::TimeoutSeconds(), 0};
    ldap_set_option(h.ld, LDAP_OPT_NETWORK_TIMEOUT, &tv);
    ldap_set_option(h.ld, LDAP_OPT_TIMEOUT, &tv);
    if (credentials.Use) {
        // An ldaps URI is encrypted from the start; any other is upgraded first, and a refusal
        // ends here, before the user name or password is sent.
        if (!uri.startsWith(QStringLiteral("ldaps://"), Qt::CaseInsensitive)) {
            rc = ldap_start_tls_s(h.ld, nullptr, nullptr);
            if (rc != LDAP_SUCCESS)
                throw EDirectoryError(
                    QStringLiteral("The directory offers no encrypted connection; credentials are not sent: %1")
                        .arg(errorText(rc)));
        }
        const QByteArray user = credentials.UserName.toUtf8();
        QByteArray password = credentials.Password.toUtf8();
        berval cred{ber_len_t(password.size()), password.data()};
        rc = ldap_sasl_bind_s(h.ld, user.constData(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
        // Overwrites the UTF-8 copy before the result is looked at, so the failure path clears it
        // too; the QString in credentials is untouched.
        password.fill('\0');
        if (rc != LDAP_SUCCESS)
            throw EDirectoryError(QStringLiteral("Directory bind with credentials failed: %1").arg(errorText(rc)));
        return;
    }
    rc = ldap_sasl_interactive_bind_s(h.ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET, quietInteract,
                                      nullptr);
    if (rc == LDAP_SUCCESS)
        return;
    // After any GSSAPI failure: a simple bind with no name and an empty password is an anonymous
    // one.
    berval none{0, nullptr};
    rc = ldap_sasl_bind_s(h.ld, nullptr, LDAP_SASL_SIMPLE, &none, nullptr, nullptr, nullptr);
    if (rc != LDAP_SUCCESS)
        throw EDirectoryError(QStringLiteral("Directory bind failed: %1").arg(errorText(rc)));
}

int search(TLdapHandle &h, const QString &base, int scope, const QString &filter, const QStringList &attributes,
           TLdapMessage &result)
{
    std::vector<QByteArray> names;
    for (const QString &a : attributes)
        names.push_back(a.toUtf8());
    // The library wants a null-terminated array; its pointers point into names, which must stay
    // alive and unchanged until the search returns.
    std::vector<char *> attrs;
    for (QByteArray &n : names)
        attrs.push_back(n.data());
    attrs.push_back(nullptr);
    timeval tv{TLdapDirectory::TimeoutSeconds(), 0};
    if (result.msg) {
        ldap_msgfree(result.msg);
        result.msg = nullptr;
    }
    // The size limit of 2 is enough to tell one match from several. An empty attribute list goes
    // as null, which asks for all user attributes.
    return ldap_search_ext_s(h.ld, base.toUtf8().constData(), scope, filter.toUtf8().constData(),
                             attributes.isEmpty() ? nullptr : attrs.data(), 0, nullptr, nullptr, &tv, 2,
                             &result.msg);
}

TDirectoryEntry readEntry(TLdapHandle &h, LDAPMessage *e, const QStringList &attributes)
{
    TDirectoryEntry entry;
    if (char *dn = ldap_get_dn(h.ld, e)) {
        entry.Path = QStringLiteral("LDAP://") + QString::fromUtf8(dn);
        ldap_memfree(dn);
    }
    for (const QString &a : attributes) {
        // An attribute the object lacks gives null and stays out of the entry. Values are copied
        // by length, since binary ones may hold zero octets.
        berval **values = ldap_get_values_len(h.ld, e, a.toUtf8().constData());
        if (!values)
            continue;
        for (berval **v = values; *v; ++v)
            entry.Add(a, QByteArray((*v)->bv_val, int((*v)->bv_len)));
        ldap_value_free_len(values);
    }
    return entry;
}

} // namespace ldapdirectory_cpp

int &TLdapDirectory::TimeoutSeconds()
{
    static int seconds = 10;
    return seconds;
}

void TLdapDirectory::SplitDomain(const QString &domain, QString &uri, QString &baseDn)
{
    const QString d = domain.trimmed();
    const qsizetype scheme = d.indexOf(QStringLiteral("://"));
    if (scheme > 0) {
        const qsizetype slash = d.indexOf(QLatin1Char('/'), scheme + 3);
        uri = slash < 0 ? d : d.left(slash);
        baseDn = slash < 0 ? QString() : d.mid(slash + 1);
        return;
    }
    baseDn = d;
    QStringList host;
    for (const QString &rdn : d.split(QLatin1Char(','))) {
        const QString part = rdn.trimmed();
        if (part.startsWith(QStringLiteral("DC="), Qt::CaseInsensitive))
            host << part.mid(3).trimmed();
    }
    uri = QStringLiteral("ldap://") + host.join(QLatin1Char('.'));
}

TDirectoryEntry TLdapDirectory::ReadObject(const QString &domain, const QString &path, const QStringList &attributes,
                                           const TDirectoryCredentials &credentials)
{
    using namespace ldapdirectory_cpp;
    if (!path.startsWith(QStringLiteral("LDAP://"), Qt::CaseInsensitive))
        throw EDirectoryError(QStringLiteral("Only LDAP paths are supported: ") + path);
    QString uri, baseDn;
    SplitDomain(domain, uri, baseDn);
    const QString object = path.mid(7);
    TLdapHandle h;
    connect(h, uri, credentials);
    TLdapMessage result;
    int rc = LDAP_SUCCESS;
    if (object.startsWith(QStringLiteral("<GUID="), Qt::CaseInsensitive) && object.endsWith(QLatin1Char('>'))) {
        // Takes off the 6 characters of "<GUID=" and the closing bracket: an object of 39
        // characters leaves 32 digits.
        const QString guid = NormalizeDirectoryGuid(object.mid(6, object.size() - 7));
        if (guid.isEmpty())
            throw EDirectoryError(QStringLiteral("Directory GUID must be 32 hexadecimal digits"));
        rc = search(h, QStringLiteral("<GUID=%1>").arg(guid), LDAP_SCOPE_BASE, QStringLiteral("(objectClass=*)"),
                    attributes, result);
        // These codes are taken as a server that does not know the GUID form of a base; the second
        // search matches the 16 octets of objectGUID instead. Other errors go straight to the
        // throw below.
        if (rc == LDAP_INVALID_DN_SYNTAX || rc == LDAP_NO_SUCH_OBJECT || rc == LDAP_OPERATIONS_ERROR ||
            rc == LDAP_UNWILLING_TO_PERFORM || rc == LDAP_PROTOCOL_ERROR)
            rc = search(h, baseDn, LDAP_SCOPE_SUBTREE,
                        QStringLiteral("(objectGUID=%1)")
                            .arg(LdapFilterValue(QByteArray::fromHex(guid.toLatin1()), true)),
                        attributes, result);
    } else {
        rc = search(h, object, LDAP_SCOPE_BASE, QStringLiteral("(objectClass=*)"), attributes, result);
    }
    if (rc != LDAP_SUCCESS)
        throw EDirectoryError(QStringLiteral("Directory object %1: %2").arg(path, errorText(rc)));
    LDAPMessage *e = ldap_first_entry(h.ld, result.msg);
    if (!e)
        throw EDirectoryError(QStringLiteral("Directory object %1 not found").arg(path));
    if (ldap_next_entry(h.ld, e))
        throw EDirectoryError(QStringLiteral("Directory object %1 is not unique").arg(path));
    return readEntry(h, e, attributes);
}
