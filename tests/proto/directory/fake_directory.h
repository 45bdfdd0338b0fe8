/*
 * Puts a directory and a messenger held in memory behind the two service factories and records
 * what is asked of them. The factories create a new service on each call, so users, read count,
 * conversations and the failure switch live in static storage that tests reach without holding an
 * instance. TFakeDirectoryScope clears this state, saves the factories and installs its own, then
 * restores the saved ones when destroyed. Users must therefore be added after the scope is
 * constructed, or they are lost.
 */
#pragma once
// A directory and a messenger in memory for the directory-user tests and
// the screenshot of the user details window.
#include "orv_lib/proto/directory/addirectory.h"

#include <QtCore/QMap>

namespace fake_directory {

// AddSampleUsers fills this by position, so the order of the members matters.
struct TFakeUser {
    QString Name, FullName, Description;
    QByteArray Guid; // 16 octets
    bool Disabled = false;
    // Empty: the messenger attributes are not set.
    QString MessengerEnabled, SignInAddress;
};

// Users by path ("LDAP://CN=<name>,...") and by GUID path; counts reads.
class TFakeDirectory : public IDirectoryService
{
public:
    static QMap<QString, TFakeUser> &Users()
    {
        static QMap<QString, TFakeUser> u;
        return u;
    }
    static int &Reads()
    {
        static int n = 0;
        return n;
    }
    // The path depends on the name alone and is also the key in Users(), so adding a second user
    // with the same name replaces the first.
    static QString PathOf(const TFakeUser &u) { return QStringLiteral("LDAP://CN=%1,OU=Staff,DC=clinic,DC=local").arg(u.Name); }
    static void Add(const TFakeUser &u) { Users().insert(PathOf(u), u); }
    TDirectoryEntry ReadObject(const QString &, const QString &path, const QStringList &,
                               const TDirectoryCredentials &) override
    {
        // Counted before the search, so a read that ends in the exception counts too.
        ++Reads();
        for (const TFakeUser &u : Users())
            if (PathOf(u) == path || DirectoryGuidPath(DirectoryGuidHex(u.Guid)) == path) {
                TDirectoryEntry e;
                e.Path = PathOf(u);
                // Two values under one name: objectClass is an attribute with several values.
                e.Add(QStringLiteral("objectClass"), "top");
                e.Add(QStringLiteral("objectClass"), "user");
                e.Add(QStringLiteral("objectGUID"), u.Guid);
                // 512 is a normal account; 514 is the same with the disabled flag 2 added (512 +
                // 2).
                e.Add(QStringLiteral("userAccountControl"), u.Disabled ? "514" : "512");
                // An empty text adds no attribute at all, so the caller meets a missing attribute
                // and not an empty value.
                if (!u.FullName.isEmpty())
                    e.Add(QStringLiteral("displayName"), u.FullName.toUtf8());
                if (!u.Description.isEmpty())
                    e.Add(QStringLiteral("description"), u.Description.toUtf8());
                if (!u.MessengerEnabled.isEmpty())
                    e.Add(QLatin1String(AdAttrUserEnabled), u.MessengerEnabled.toUtf8());
                if (!u.SignInAddress.isEmpty())
                    e.Add(QLatin1String(AdAttrSignInAddress), u.SignInAddress.toUtf8());
                return e;
            }
        throw EDirectoryError(QStringLiteral("There is no such object on the server."));
    }
};

// Records the conversations it starts.
class TFakeMessenger : public IMessenger
{
public:
    static QList<QStringList> &Conversations()
    {
        static QList<QStringList> c;
        return c;
    }
    // Counts constructions, which lets a test show that no messenger was even created.
    static int &Created()
    {
        static int n = 0;
        return n;
    }
    // Read at each start of a conversation, so switching it on also affects messengers that
    // already exist.
    static bool &Fail()
    {
        static bool f = false;
        return f;
    }
    TFakeMessenger() { ++Created(); }
    void SignIn(const QString &, const QString &) override { name_ = QStringLiteral("me"); }
    QString SignedInName() const override { return name_; }
    qint64 StartConversation(const QStringList &participants, const QString &, const QString &) override
    {
        // Throws before anything is recorded, so a failed start leaves no conversation behind.
        if (Fail())
            throw EDirectoryError(QStringLiteral("no messenger here"));
        Conversations().append(participants);
        // A fixed id that differs from the 0 a manager returns before signing in.
        return 42;
    }

private:
    QString name_;
};

// Installs both fakes for the life of the object.
class TFakeDirectoryScope
{
public:
    TFakeDirectoryScope()
    {
        TFakeDirectory::Users().clear();
        TFakeDirectory::Reads() = 0;
        TFakeMessenger::Conversations().clear();
        TFakeMessenger::Created() = 0;
        TFakeMessenger::Fail() = false;
        savedDirectory_ = DirectoryServiceFactory();
        savedMessenger_ = MessengerFactory();
        // Each call gives a new object that the caller owns; what it records outlives it in the
        // static state.
        DirectoryServiceFactory() = [] { return std::unique_ptr<IDirectoryService>(new TFakeDirectory); };
        MessengerFactory() = [] { return std::unique_ptr<IMessenger>(new TFakeMessenger); };
    }
    ~TFakeDirectoryScope()
    {
        DirectoryServiceFactory() = savedDirectory_;
        MessengerFactory() = savedMessenger_;
    }

private:
    TDirectoryServiceFactory savedDirectory_;
    TMessengerFactory savedMessenger_;
};

// Three users of the clinic's directory.
inline void AddSampleUsers()
{
    // The user for whom everything holds: an enabled account, the messenger switched on and an
    // address.
    TFakeDirectory::Add({QStringLiteral("ivanova"), QStringLiteral("Иванова Анна Петровна"), QStringLiteral("Терапевт"),
                         QByteArray::fromHex("00112233445566778899aabbccddeeff"), false, QStringLiteral("TRUE"),
                         QStringLiteral("sip:ivanova@clinic.local")});
    // The account is disabled although the messenger attributes are set, so a check of the
    // messenger alone would wrongly accept this user.
    TFakeDirectory::Add({QStringLiteral("petrov"), QStringLiteral("Петров Олег"), QStringLiteral("Хирург"),
                         QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"), true, QStringLiteral("TRUE"),
                         QStringLiteral("sip:petrov@clinic.local")});
    // Has no description and no messenger attributes, for the cases where an attribute is missing.
    TFakeDirectory::Add({QStringLiteral("sidorov"), QStringLiteral("Сидоров Илья"), QString(),
                         QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"), false, QString(), QString()});
}

} // namespace fake_directory
