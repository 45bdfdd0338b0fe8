#pragma once
// Directory users: the users of the users table related to accounts of the
// domain directory through the column ACTIVE_DIRECTORY_GUID, and the
// messenger conversation with the accounts of users chosen in a lookup.
//
// The directory is reached through IDirectoryService (the LDAP one of
// ldapdirectory.h by default); the messenger through IMessenger, whose
// default hands the participants' sign-in addresses to the desktop as sip:
// links.  Both are replaceable for hosts and tests.

#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class TDBAccess;
class TDBLookupCore;

ORV_DECLARE_EXCEPTION(EDirectoryError, Exception);

// ------------------------------------------------------- pure helpers

// Exactly 32 hexadecimal digits (the directory's 16 GUID octets).
bool IsDirectoryGuidHex(const QString &text);
// The 32 upper-case hexadecimal digits of 16 octets; empty for another size.
QString DirectoryGuidHex(const QByteArray &octets);
// The braced text form of a directory GUID given as 32 hexadecimal digits:
// the first four octets, the next two and the next two each in reverse
// order, the rest as they are, grouped 8-4-4-4-12.  Empty when the text is
// not 32 hexadecimal digits.
QString DirectoryGuidToText(const QString &hex);
// A value escaped for an LDAP search filter (RFC 4515): "*", "(", ")", "\"
// and NUL become "\2a", "\28", "\29", "\5c" and "\00"; with escapeAll every
// octet is written as "\xx" (binary values such as a GUID).
QString LdapFilterValue(const QByteArray &value, bool escapeAll = false);
// The 32 upper-case hexadecimal digits of a GUID written either as those
// digits or in the braced text form (braces optional); empty otherwise.
QString NormalizeDirectoryGuid(const QString &text);
// The path of a user object addressed by its GUID: "LDAP://<GUID=hex>".
// EDirectoryError when the GUID is neither form of NormalizeDirectoryGuid.
QString DirectoryGuidPath(const QString &hex);

// ----------------------------------------------------------- the directory

struct TDirectoryCredentials {
    bool Use = false;
    QString UserName;
    // Never written to a log or shown.
    QString Password;
};

// One directory object: its attributes (names compare without regard to
// case), each with its raw values.
class TDirectoryEntry
{
public:
    QString Path;
    void Add(const QString &attribute, const QByteArray &value) { values_[attribute.toLower()].append(value); }
    bool Has(const QString &attribute) const { return values_.contains(attribute.toLower()); }
    QList<QByteArray> Values(const QString &attribute) const { return values_.value(attribute.toLower()); }
    // The first value as UTF-8 text (empty when absent).
    QString Text(const QString &attribute) const;
    // "TRUE" (any case) or a non-zero number reads true.
    bool Boolean(const QString &attribute) const;
    bool IsUser() const;
    // userAccountControl has the account-disabled bit.
    bool AccountDisabled() const;

private:
    QMap<QString, QList<QByteArray>> values_;
};

class IDirectoryService
{
public:
    virtual ~IDirectoryService() = default;
    // The object at a path ("LDAP://<GUID=hex>" or "LDAP://<dn>") of the
    // domain (a distinguished name, optionally preceded by the server as
    // "ldap://host:port/"), with the attributes asked for.  EDirectoryError
    // when the object cannot be bound or read.
    virtual TDirectoryEntry ReadObject(const QString &domain, const QString &path, const QStringList &attributes,
                                       const TDirectoryCredentials &credentials) = 0;
};
using TDirectoryServiceFactory = std::function<std::unique_ptr<IDirectoryService>()>;
// The factory of the directory in use (the LDAP directory unless replaced).
TDirectoryServiceFactory &DirectoryServiceFactory();

// The attributes read from a user object.
extern const char *const AdAttrUserEnabled;    // "msRTCSIP-UserEnabled"
extern const char *const AdAttrSignInAddress;  // "msRTCSIP-PrimaryUserAddress"

// The texts of the directory data module (numbers 1 to 5); without the
// module the built-in English texts are used.
using TActiveDsTextSource = std::function<QString(int number)>;
TActiveDsTextSource &ActiveDsTextSource();

// Whether the directory may be used with the connected database (the flag
// that UpdateActiveDirectoryAccess sets after each connection).
bool IsDirectoryAccessAvailable();

// Directory objects by GUID.  Queries answer False or leave the name when
// anything fails (a bad GUID included).
class TADManager
{
public:
    // The configured domain ([ActiveDirectory] DomainName), LDAP only,
    // without credentials.
    TADManager();
    // A blank domain raises the texts 1 to 3 joined by line breaks.
    TADManager(const QString &domain, const QString &password, const QString &userName, bool useCredentials,
               bool ldapOnly);
    QString Domain() const { return domain_; }
    bool IsUserEnabled(const QString &guid);
    bool IsOCSUserEnabled(const QString &guid);
    void GetOCSSignInName(const QString &guid, QString &name);

private:
    bool read(const QString &guid, TDirectoryEntry &entry, const QStringList &attributes);
    QString domain_;
    bool ldapOnly_ = true;
    TDirectoryCredentials credentials_;
    std::unique_ptr<IDirectoryService> service_;
};

// --------------------------------------------------------- the messenger

class IMessenger
{
public:
    virtual ~IMessenger() = default;
    // Signs in (automatically when both are empty); raises on failure.
    virtual void SignIn(const QString &userName, const QString &password) = 0;
    virtual QString SignedInName() const = 0;
    // Starts an instant-message conversation; answers the conversation's
    // window handle (0 when there is none); raises on failure.
    virtual qint64 StartConversation(const QStringList &participants, const QString &title,
                                     const QString &conversationId) = 0;
};
using TMessengerFactory = std::function<std::unique_ptr<IMessenger>()>;
// The messenger in use: the desktop's sip: links unless replaced.
TMessengerFactory &MessengerFactory();

// The desktop messenger: each participant's address becomes a sip: link
// opened by the desktop (QDesktopServices); only sip: links are opened.
class TDesktopSipMessenger : public IMessenger
{
public:
    void SignIn(const QString &userName, const QString &password) override;
    QString SignedInName() const override { return name_; }
    qint64 StartConversation(const QStringList &participants, const QString &title,
                             const QString &conversationId) override;
    // The sip: link of an address ("sip:" added when missing); an invalid
    // link, or one of another scheme, is empty.
    static QString SipLink(const QString &address);
    // What opens a link (QDesktopServices::openUrl by default).
    static std::function<bool(const QString &link)> &Opener();

private:
    QString name_;
};

class TOCSManager
{
public:
    // Raises the texts 4 and 5, " :", a line break and the reason when the
    // messenger cannot be created.
    TOCSManager();
    ~TOCSManager();
    // Once signed in, nothing happens; a failure shows "Sign-in error.".
    void SignIn(const QString &userName = QString(), const QString &password = QString());
    bool SignedIn() const { return signedIn_; }
    // Only when signed in: a conversation with a new braced GUID as its
    // identifier; answers the messenger's window handle.  A failure raises
    // the texts 4 and 5 with the reason.
    qint64 StartConversation(const QStringList &participants, const QString &title);
    QString LastConversationId() const { return conversationId_; }
    static QString GetNewGUIDString();

private:
    std::unique_ptr<IMessenger> messenger_;
    bool signedIn_ = false;
    QString conversationId_;
};

// The conversation from a lookup over the users table (the search button's
// right click): does nothing unless the lookup has a search source and a
// connection, its table is the connection's users table and the directory
// may be used.  Answers the sign-in addresses the conversation went to.
QStringList OpenLookupConversation(TDBLookupCore *lookup);

// Registers the users table question of UpdateActiveDirectoryAccess (the
// table's metadata) and that routine as the connections' after-connect
// hook; called once at program start.
void InitDirectoryUsersUnit();
