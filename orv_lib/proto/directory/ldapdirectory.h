#pragma once
// The directory over LDAP (the OpenLDAP client library).
//
// The domain is a distinguished name ("DC=clinic,DC=local"), whose server is
// found by its DNS name ("ldap://clinic.local"), or a server followed by the
// name ("ldap://dc1:389/DC=clinic,DC=local"; "ldaps://" for TLS).  An object
// addressed by GUID is read with the search base "<GUID=hex>"; a server that
// does not know that form is searched under the domain for the objectGUID.
// Without credentials the bind uses the user's Kerberos ticket (GSSAPI),
// else binds anonymously; credentials are sent only over TLS (ldaps or
// StartTLS) and are never logged.

#include "orv_lib/proto/directory/addirectory.h"

class TLdapDirectory : public IDirectoryService
{
public:
    TDirectoryEntry ReadObject(const QString &domain, const QString &path, const QStringList &attributes,
                               const TDirectoryCredentials &credentials) override;
    // Splits a domain setting into the server's URI and the base name.
    static void SplitDomain(const QString &domain, QString &uri, QString &baseDn);
    // Seconds allowed for connecting and for each operation.
    static int &TimeoutSeconds();
};
