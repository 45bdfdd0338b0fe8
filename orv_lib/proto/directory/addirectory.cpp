/*
 * Turns the directory GUIDs stored with selected user records into sign-in addresses and opens a
 * conversation with them. Pure helpers convert a GUID between octet hex, braced text and an LDAP
 * path; TADManager answers questions about one account by reading its object through a directory
 * service, and TOCSManager drives a messenger that must be signed in before a conversation starts.
 * Service and messenger come from replaceable factories. OpenLookupConversation runs the whole
 * path: query, directory checks, sign-in, conversation.
 */
#include "addirectory.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/sqltext.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/proto/directory/adusers.h"
#include "orv_lib/proto/directory/ldapdirectory.h"
#include "orv_lib/proto/lookup/lookupdata.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QDesktopServices>

namespace addirectory_cpp {

// Accepts ASCII digits and letters only, unlike QChar::isDigit, which also takes digits of other
// scripts; the checked text later goes through toLatin1 and fromHex.
bool isHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// A function-local static is built on first use, and the reference lets a caller put another
// factory in place of the LDAP one. An emptied factory leaves TADManager without a service, and
// its reads then return false.
TDirectoryServiceFactory &serviceFactory()
{
    static TDirectoryServiceFactory f = [] { return std::unique_ptr<IDirectoryService>(new TLdapDirectory); };
    return f;
}

TMessengerFactory &messengerFactory()
{
    static TMessengerFactory f = [] { return std::unique_ptr<IMessenger>(new TDesktopSipMessenger); };
    return f;
}

TActiveDsTextSource &textSource()
{
    static TActiveDsTextSource s;
    return s;
}

QString text(int number)
{
    if (textSource())
        return textSource()(number);
    return QString();
}

// The texts 4 and 5 with the reason, or the built-in English lines.
QString startError(const QString &reason)
{
    if (textSource())
        return text(4) + QLatin1Char('\n') + text(5) + QStringLiteral(" :\n") + reason;
    return QStringLiteral("Error of start OCS.\nProbably it is not started or not installed :\n") + reason;
}

// "DC=clinic,DC=local" as an example for the empty-domain message.
const QString ExampleDomain = QStringLiteral("DC=clinic,DC=local");

} // namespace addirectory_cpp

const char *const AdAttrUserEnabled = "msRTCSIP-UserEnabled";
const char *const AdAttrSignInAddress = "msRTCSIP-PrimaryUserAddress";

// ------------------------------------------------------------ pure helpers

bool IsDirectoryGuidHex(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (QChar c : text)
        if (!addirectory_cpp::isHex(c))
            return false;
    return true;
}

// Gives an empty string for anything but 16 octets, so the result is either empty or passes
// IsDirectoryGuidHex.
QString DirectoryGuidHex(const QByteArray &octets)
{
    return octets.size() == 16 ? QString::fromLatin1(octets.toHex()).toUpper() : QString();
}

// The hex lists the octets in stored order, while the braced text shows the first three groups
// with their octets reversed: 00112233445566778899AABBCCDDEEFF becomes
// {33221100-5544-7766-8899-AABBCCDDEEFF}. Text that is not 32 hex digits gives an empty string.
QString DirectoryGuidToText(const QString &hex)
{
    if (!IsDirectoryGuidHex(hex))
        return QString();
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    auto part = [&b](int from, int count, bool reversed) {
        QByteArray p = b.mid(from, count);
        if (reversed)
            std::reverse(p.begin(), p.end());
        return QString::fromLatin1(p.toHex()).toUpper();
    };
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(part(0, 4, true), part(4, 2, true), part(6, 2, true), part(8, 2, false), part(10, 6, false));
}

// Escapes an octet as a backslash and two hex digits, so "a*b" becomes "a\2ab" and cannot act as a
// wildcard. With escapeAll every octet is written this way, which suits binary values such as a
// GUID that need not be valid UTF-8.
QString LdapFilterValue(const QByteArray &value, bool escapeAll)
{
    QString out;
    out.reserve(value.size() * 3);
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (escapeAll || c == '*' || c == '(' || c == ')' || c == '\\' || c == 0)
            out += QStringLiteral("\\%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QChar(c);
    }
    // Non-ASCII octets were copied as Latin-1 characters; give them back as
    // the UTF-8 text they came from.
    return escapeAll ? out : QString::fromUtf8(out.toLatin1());
}

// Accepts 32 hex digits, taken as octets in stored order, or the dashed text with or without
// braces, and returns upper-case octet hex. Other input, a single unmatched brace included, gives
// an empty string.
QString NormalizeDirectoryGuid(const QString &text)
{
    const QString t = text.trimmed();
    if (IsDirectoryGuidHex(t))
        return t.toUpper();
    QString inner = t;
    if (inner.startsWith(u'{') && inner.endsWith(u'}'))
        inner = inner.mid(1, inner.size() - 2);
    const QStringList parts = inner.split(QLatin1Char('-'));
    if (parts.size() != 5 || parts[0].size() != 8 || parts[1].size() != 4 || parts[2].size() != 4 ||
        parts[3].size() != 4 || parts[4].size() != 12)
        return QString();
    const QString digits = parts.join(QString());
    if (!IsDirectoryGuidHex(digits))
        return QString();
    // The text form's first three groups are the octets reversed.
    const QString hex = DirectoryGuidToText(digits);
    QString back = hex.mid(1, hex.size() - 2);
    back.remove(QLatin1Char('-'));
    return back;
}

// Takes either GUID form but raises on text that is neither, so a path with an empty GUID is never
// built.
QString DirectoryGuidPath(const QString &hex)
{
    const QString guid = NormalizeDirectoryGuid(hex);
    if (guid.isEmpty())
        throw EDirectoryError(QStringLiteral("Directory GUID must be 32 hexadecimal digits"));
    return QStringLiteral("LDAP://<GUID=%1>").arg(guid);
}

// -------------------------------------------------------------- entries

QString TDirectoryEntry::Text(const QString &attribute) const
{
    const QList<QByteArray> v = Values(attribute);
    return v.isEmpty() ? QString() : QString::fromUtf8(v.first());
}

// True for "TRUE" in any case or for a non-zero integer. A missing attribute reads as empty text,
// fails the number conversion and gives false, as "FALSE" does.
bool TDirectoryEntry::Boolean(const QString &attribute) const
{
    const QString t = Text(attribute).trimmed();
    if (t.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok && n != 0;
}

bool TDirectoryEntry::IsUser() const
{
    for (const QByteArray &c : Values(QStringLiteral("objectClass")))
        if (c.compare("user", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TDirectoryEntry::AccountDisabled() const
{
    // Bit 2 of userAccountControl marks a disabled account: 514 (512 + 2) is disabled, 512 is not.
    return (Text(QStringLiteral("userAccountControl")).toLongLong() & 2) != 0;
}

TDirectoryServiceFactory &DirectoryServiceFactory() { return addirectory_cpp::serviceFactory(); }
TMessengerFactory &MessengerFactory() { return addirectory_cpp::messengerFactory(); }
TActiveDsTextSource &ActiveDsTextSource() { return addirectory_cpp::textSource(); }

bool IsDirectoryAccessAvailable() { return ActiveDirectoryAccess(); }

// ------------------------------------------------------------ TADManager

TADManager::TADManager()
    : TADManager(KrnEnv().ActiveDirectoryDomainName, QString(), QString(), false, true)
{
}

TADManager::TADManager(const QString &domain, const QString &password, const QString &userName,
                       bool useCredentials, bool ldapOnly)
    : domain_(domain.trimmed()), ldapOnly_(ldapOnly)
{
    // The domain was trimmed in the initializer list, so one of blanks only is refused here as
    // well. The message comes from the text source when one is set, with the example domain
    // formatted into text 3.
    if (domain_.isEmpty()) {
        if (ActiveDsTextSource())
            throw EDirectoryError(addirectory_cpp::text(1) + QLatin1Char('\n') + addirectory_cpp::text(2) +
                                  QLatin1Char('\n') + Format(addirectory_cpp::text(3), addirectory_cpp::ExampleDomain));
        throw EDirectoryError(QStringLiteral("TADManager.Create : ADomain is empty"));
    }
    credentials_.Use = useCredentials;
    credentials_.UserName = userName;
    credentials_.Password = password;
    if (DirectoryServiceFactory())
        service_ = DirectoryServiceFactory()();
}

// Common way to the directory for the three questions below; entry may be used only when this
// returns true. The protocol check stands outside the try, so a manager that is not LDAP-only
// raises, whereas an empty GUID or a missing service just gives false.
bool TADManager::read(const QString &guid, TDirectoryEntry &entry, const QStringList &attributes)
{
    if (!ldapOnly_)
        throw EDirectoryError(QStringLiteral("TADManager.GetOCSSignInName : Only LDAP protocol is supported"));
    if (guid.trimmed().isEmpty() || !service_)
        return false;
    // The path is built inside the try too, so a malformed GUID is handled like a failed read and
    // one bad record does not stop a caller's loop.
    try {
        entry = service_->ReadObject(domain_, DirectoryGuidPath(guid.trimmed()), attributes, credentials_);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

bool TADManager::IsUserEnabled(const QString &guid)
{
    TDirectoryEntry e;
    return read(guid, e, {QStringLiteral("objectClass"), QStringLiteral("userAccountControl")}) && e.IsUser() &&
           !e.AccountDisabled();
}

bool TADManager::IsOCSUserEnabled(const QString &guid)
{
    TDirectoryEntry e;
    return read(guid, e, {QLatin1String(AdAttrUserEnabled)}) && e.Boolean(QLatin1String(AdAttrUserEnabled));
}

// Leaves name as it was when the read fails or the attribute is absent, so the caller must
// initialise it to recognise that case.
void TADManager::GetOCSSignInName(const QString &guid, QString &name)
{
    TDirectoryEntry e;
    if (read(guid, e, {QLatin1String(AdAttrSignInAddress)}) && e.Has(QLatin1String(AdAttrSignInAddress)))
        name = e.Text(QLatin1String(AdAttrSignInAddress));
}

// ---------------------------------------------------------- messengers

std::function<bool(const QString &)> &TDesktopSipMessenger::Opener()
{
    static std::function<bool(const QString &)> f = [](const QString &link) {
        return QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
    };
    return f;
}

// Returns a normalised link or an empty string for a refused address: "ann@host" and
// "SIP:ann@host" both give "sip:ann@host". Past the prefix step the text starts with the four
// characters of the scheme in some case, which is why mid(4) yields the bare address.
QString TDesktopSipMessenger::SipLink(const QString &address)
{
    QString a = address.trimmed();
    if (a.isEmpty())
        return QString();
    if (!a.startsWith(QStringLiteral("sip:"), Qt::CaseInsensitive))
        a = QStringLiteral("sip:") + a;
    // One address a link, user@host: nothing that could make it another
    // scheme, a path or a second address.
    static const QRegularExpression oneAddress(QStringLiteral("^[^\\s:/<>\"@;?]+@[^\\s/<>\"@;?]+$"));
    if (!oneAddress.match(a.mid(4)).hasMatch())
        return QString();
    // A sip link has no "//", so QUrl keeps user@host in the path and not in the host; an empty
    // path therefore means that no address was parsed.
    const QUrl url(a, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QStringLiteral("sip"), Qt::CaseInsensitive) != 0 ||
        url.path().isEmpty())
        return QString();
    return QStringLiteral("sip:") + a.mid(4);
}

void TDesktopSipMessenger::SignIn(const QString &userName, const QString &)
{
    // The desktop's messenger keeps its own sign-in.
    name_ = userName.isEmpty() ? qEnvironmentVariable("USER") : userName;
}

qint64 TDesktopSipMessenger::StartConversation(const QStringList &participants, const QString &, const QString &)
{
    // Opens one link per participant in list order and stops with an exception at the first one
    // refused. Title and id have no use in a link, and the 0 returned is no real handle.
    for (const QString &p : participants) {
        const QString link = SipLink(p);
        if (link.isEmpty())
            throw EDirectoryError(QStringLiteral("Not a sign-in address: ") + p);
        if (!Opener() || !Opener()(link))
            throw EDirectoryError(QStringLiteral("The desktop has no program for sip: links"));
    }
    return 0;
}

// ----------------------------------------------------------- TOCSManager

TOCSManager::TOCSManager()
{
    // A missing factory, a factory that returns nothing and one that raises all end in the same
    // start error, with the individual reason as its last line.
    try {
        if (!MessengerFactory())
            throw EDirectoryError(QStringLiteral("No messenger"));
        messenger_ = MessengerFactory()();
        if (!messenger_)
            throw EDirectoryError(QStringLiteral("No messenger"));
    } catch (const Exception &e) {
        throw EDirectoryError(addirectory_cpp::startError(e.Message()));
    }
}

TOCSManager::~TOCSManager() = default;

// Failure is shown in a message box and not raised, so the caller has to ask SignedIn afterwards.
// A second call after success does nothing.
void TOCSManager::SignIn(const QString &userName, const QString &password)
{
    if (signedIn_)
        return;
    if (!messenger_) {
        OrvMessageBox(QStringLiteral("MS Office Communicator 2007 is not installed."), QStringLiteral("Error"),
                      mtError, {mbOK}, 0);
        return;
    }
    try {
        messenger_->SignIn(userName, password);
        // The name is not used; the call is made before signedIn_ is set, so that an exception
        // from it counts as a failed sign-in.
        messenger_->SignedInName();
        signedIn_ = true;
    } catch (const Exception &) {
        OrvMessageBox(QStringLiteral("Sign-in error."), QStringLiteral("Error"), mtError, {mbOK}, 0);
    }
}

QString TOCSManager::GetNewGUIDString()
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        throw EDirectoryError(QStringLiteral("TOCSManager.GetNewGUIDString : GUID generating error."));
    return id.toString(QUuid::WithBraces).toUpper();
}

// Without a sign-in this returns 0 and raises nothing; a messenger failure is raised again as a
// start error.
qint64 TOCSManager::StartConversation(const QStringList &participants, const QString &title)
{
    if (!signedIn_)
        return 0;
    const QString id = GetNewGUIDString();
    qint64 handle = 0;
    try {
        handle = messenger_->StartConversation(participants, title, id);
    } catch (const Exception &e) {
        throw EDirectoryError(addirectory_cpp::startError(e.Message()));
    }
    // Stored only after the messenger has accepted the call, so a failed start keeps the id of the
    // previous conversation.
    conversationId_ = id;
    return handle;
}

// ------------------------------------------------ conversation of a lookup

QStringList OpenLookupConversation(TDBLookupCore *lookup)
{
    // The list stays empty unless the lookup searches the user table itself (names compared
    // without case) and directory access is available; other tables need not have the GUID column.
    QStringList addresses;
    TDBAccess *access = lookup ? lookup->Access() : nullptr;
    if (!lookup || !lookup->SearchSource() || !access || access->UserTableName.isEmpty() ||
        lookup->SearchTable().compare(access->UserTableName, Qt::CaseInsensitive) != 0 ||
        !IsDirectoryAccessAvailable())
        return addresses;
    // An "in ()" without values is not valid SQL, so an empty selection is queried with the key 0.
    const QStringList keys = lookup->SelectedKeys.isEmpty() ? QStringList{QStringLiteral("0")} : lookup->SelectedKeys;
    const QString keyField = lookup->KeyField();
    // Argument 0 is used twice, as the first selected column and in the condition, which makes the
    // GUID field 1 of the result.
    const QString sql = Format(QStringLiteral("select %0:s, %1:s from %2:s where %0:s in (%3:s)"), SqlName(keyField),
                               SqlName(QStringLiteral("ACTIVE_DIRECTORY_GUID")), SqlName(lookup->SearchTable()),
                               lookup->KeysSqlList(keys));
    QStringList guids;
    {
        TLightQuery q;
        q.SetAccess(access);
        // The statement is already complete, with the keys written into it, so it is not to be
        // searched for parameters or macros.
        q.ParamCheck = false;
        q.MacroCheck = false;
        q.SetSQL(sql);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            const QString g = q.GetField(1)->AsString().trimmed();
            if (!g.isEmpty())
                guids << g;
        }
        q.Close();
    }
    if (guids.isEmpty())
        return addresses;
    // Created only once there is a GUID to look up, because the constructor raises when no domain
    // is configured. Each GUID costs up to three directory reads, and accounts that are disabled,
    // not enabled for sign-in or without an address are skipped.
    TADManager manager;
    for (const QString &g : guids) {
        if (!manager.IsUserEnabled(g) || !manager.IsOCSUserEnabled(g))
            continue;
        QString name;
        manager.GetOCSSignInName(g, name);
        if (!name.trimmed().isEmpty())
            addresses << name.trimmed();
    }
    if (addresses.isEmpty())
        return addresses;
    // The constructor raises when no messenger can be made, so it is reached only with someone to
    // talk to. The addresses are returned even if the sign-in fails and no conversation opens.
    TOCSManager messenger;
    messenger.SignIn();
    if (messenger.SignedIn())
        messenger.StartConversation(addresses, QString());
    return addresses;
}

// Must run before the first connection is made, since the hook set here updates the directory
// access state after a connect. The field query answers false for a missing access, an unnamed
// user table or a table without properties.
void InitDirectoryUsersUnit()
{
    SetUserTableHasFieldQuery([](TDBAccess *access, const QString &fieldName) {
        if (!access || access->UserTableName.isEmpty())
            return false;
        TTableProps *t = access->FindTableProps(access->UserTableName);
        return t && t->FindField(fieldName);
    });
    TDBAccess::SetAfterConnectHook([](TDBAccess *access) { UpdateActiveDirectoryAccess(access); });
}
