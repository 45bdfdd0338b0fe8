// The LDAP directory against a real server: a local slapd on a loopback
// port with a small directory of three users.  Skipped when slapd is not
// installed.
#include "orv_lib/proto/directory/addirectory.h"
#include "orv_lib/proto/directory/ldapdirectory.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_ldapdirectory {

// The attributes and the object class that the standard schema files included by slapd.conf do not
// supply. user derives from inetOrgPerson, so this text has to be included after
// inetorgperson.schema. All four attributes are optional (MAY), which lets sidorov go without the
// messenger ones.
const char *const Schema = R"(
attributetype ( 1.3.6.1.4.1.55555.1.1 NAME 'objectGUID' EQUALITY octetStringMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.55555.1.2 NAME 'userAccountControl' EQUALITY integerMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.27 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.55555.1.3 NAME 'msRTCSIP-UserEnabled' EQUALITY booleanMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.7 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.55555.1.4 NAME 'msRTCSIP-PrimaryUserAddress' EQUALITY caseIgnoreMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
objectclass ( 1.3.6.1.4.1.55555.2.1 NAME 'user' SUP inetOrgPerson STRUCTURAL
  MAY ( objectGUID $ userAccountControl $ msRTCSIP-UserEnabled $ msRTCSIP-PrimaryUserAddress ) )
)";

// One test account. guid holds the GUID's octets in hex, in stored order; a null messenger leaves
// both messenger attributes out of the entry, so address is read only when messenger is set.
struct TUser {
    const char *name, *guid, *control, *messenger, *address;
};
// The three cases differ on purpose: 514 is 512 with 2 added and is expected to read as a disabled
// account although its messenger is on, and sidorov shows what absent messenger attributes give.
const TUser Users[] = {
    {"ivanova", "00112233445566778899AABBCCDDEEFF", "512", "TRUE", "sip:ivanova@clinic.local"},
    {"petrov", "0102030405060708090A0B0C0D0E0F10", "514", "TRUE", "sip:petrov@clinic.local"},
    {"sidorov", "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF", "512", nullptr, nullptr},
};

// Binds to port 0, so the kernel picks an unused loopback port, and reads the choice back with
// getsockname. Returns 0 when either call fails. The socket is closed before returning because
// slapd has to bind the same port.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Tests only that something accepts a TCP connection on the loopback port; no LDAP request is
// sent.
bool listening(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, not its caller. The
// file is flushed and closed when f goes out of scope, so slapadd and slapd see it complete.
void writeFile(const QString &name, const QByteArray &text)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Gives each test a database and server of its own. Order matters in SetUp: configuration and data
// are written, slapadd loads them, and only then is slapd started on the finished database.
class LdapDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")};
        // With a path list given, findExecutable searches only those directories and not PATH,
        // which often lacks the sbin ones for ordinary users.
        const QString slapd = QStandardPaths::findExecutable(QStringLiteral("slapd"), sbin);
        const QString slapadd = QStandardPaths::findExecutable(QStringLiteral("slapadd"), sbin);
        // The schema directory is checked too because the configuration below includes three files
        // from it.
        if (slapd.isEmpty() || slapadd.isEmpty() || !QDir(QStringLiteral("/etc/ldap/schema")).exists())
            GTEST_SKIP() << "slapd is not installed";
        ASSERT_TRUE(dir.isValid());
        // The mdb backend does not create its directory, so it must exist before slapadd runs.
        QDir(dir.path()).mkpath(QStringLiteral("db"));
        writeFile(dir.filePath(QStringLiteral("clinic.schema")), Schema);
        const QString conf = dir.filePath(QStringLiteral("slapd.conf"));
        // The single arg() call replaces every %1 with the temporary directory. No access rules
        // are given, so slapd's default applies and anonymous clients may read, which the lookups
        // without credentials rely on.
        writeFile(conf, QStringLiteral("include /etc/ldap/schema/core.schema\n"
                                       "include /etc/ldap/schema/cosine.schema\n"
                                       "include /etc/ldap/schema/inetorgperson.schema\n"
                                       "include %1/clinic.schema\n"
                                       "pidfile %1/slapd.pid\n"
                                       "modulepath /usr/lib/ldap\n"
                                       "moduleload back_mdb\n"
                                       "database mdb\n"
                                       "suffix \"dc=clinic,dc=local\"\n"
                                       "directory %1/db\n"
                                       "maxsize 1048576\n")
                            .arg(dir.path())
                            .toUtf8());
        // Parents come before children: the suffix entry, then ou=Staff, then the users below it.
        // An empty line ends each LDIF record.
        QByteArray ldif = "dn: dc=clinic,dc=local\nobjectClass: dcObject\nobjectClass: organization\ndc: clinic\n"
                          "o: Clinic\n\ndn: ou=Staff,dc=clinic,dc=local\nobjectClass: organizationalUnit\n"
                          "ou: Staff\n\n";
        for (const TUser &u : Users) {
            // The double colon after objectGUID marks a base64 value. The 32 hex digits become 16
            // raw octets first, so the server stores the binary GUID and not its text.
            ldif += QByteArray("dn: cn=") + u.name + ",ou=Staff,dc=clinic,dc=local\nobjectClass: user\ncn: " + u.name +
                    "\nsn: " + u.name + "\ndisplayName: " + u.name + "\nobjectGUID:: " +
                    QByteArray::fromHex(u.guid).toBase64() + "\nuserAccountControl: " + u.control + "\n";
            if (u.messenger)
                ldif += QByteArray("msRTCSIP-UserEnabled: ") + u.messenger + "\nmsRTCSIP-PrimaryUserAddress: " +
                        u.address + "\n";
            ldif += "\n";
        }
        writeFile(dir.filePath(QStringLiteral("data.ldif")), ldif);
        // slapadd writes the database files directly, without a server, so it has to finish before
        // slapd opens them.
        QProcess add;
        add.start(slapadd, {QStringLiteral("-f"), conf, QStringLiteral("-l"), dir.filePath(QStringLiteral("data.ldif"))});
        ASSERT_TRUE(add.waitForFinished(30000));
        ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();

        port = freePort();
        ASSERT_GT(port, 0);
        // Merged channels let the readAll() in the listening check below show what slapd wrote to
        // standard error as well.
        server.setProcessChannelMode(QProcess::MergedChannels);
        // Giving -d keeps slapd in the foreground, even at level 0. Otherwise it would detach, and
        // QProcess would no longer hold the process that TearDown has to stop.
        server.start(slapd, {QStringLiteral("-f"), conf, QStringLiteral("-h"),
                             QStringLiteral("ldap://127.0.0.1:%1/").arg(port), QStringLiteral("-d"),
                             QStringLiteral("0")});
        ASSERT_TRUE(server.waitForStarted(10000));
        // A started process has not necessarily opened its port yet, so the port is polled every
        // 50 ms for up to 15 seconds.
        QDeadlineTimer deadline(15000);
        while (!listening(port) && !deadline.hasExpired() && server.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(listening(port)) << server.readAll().toStdString();
        domain = QStringLiteral("ldap://127.0.0.1:%1/dc=clinic,dc=local").arg(port);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when the server may never have been
        // started.
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(10000))
                server.kill();
            server.waitForFinished(5000);
        }
    }
    // Declared before server, so it is destroyed after it and the database files outlive the
    // process object.
    QTemporaryDir dir;
    QProcess server;
    int port = 0;
    QString domain;
};

TEST_F(LdapDirectory, UsersAreFoundByGuidAndTheirAccountsRead)
{
    TADManager m(domain, QString(), QString(), false, true);
    EXPECT_TRUE(m.IsUserEnabled(QLatin1String(Users[0].guid)));
    // The same user in the braced form, whose first three groups have their bytes reversed:
    // 33221100 stands for 00 11 22 33, 5544 for 44 55 and 7766 for 66 77, while the remaining
    // octets keep their order.
    EXPECT_TRUE(m.IsUserEnabled(QStringLiteral("{33221100-5544-7766-8899-AABBCCDDEEFF}")));
    EXPECT_FALSE(m.IsUserEnabled(QLatin1String(Users[1].guid)));
    // petrov's account is disabled but his messenger is not: the two answers come from separate
    // attributes.
    EXPECT_TRUE(m.IsOCSUserEnabled(QLatin1String(Users[1].guid)));
    EXPECT_FALSE(m.IsOCSUserEnabled(QLatin1String(Users[2].guid)));
    QString name;
    m.GetOCSSignInName(QLatin1String(Users[0].guid), name);
    EXPECT_EQ(name, QStringLiteral("sip:ivanova@clinic.local"));
    // Unknown and malformed GUIDs, and a GUID that would widen the filter.
    EXPECT_FALSE(m.IsUserEnabled(QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")));
    EXPECT_FALSE(m.IsUserEnabled(QStringLiteral("*")));
    // Thirty hex digits plus two other characters make 32, the length of a proper GUID, so a check
    // of length alone would let it through. Taken as a pattern it would match ivanova, who is
    // enabled.
    EXPECT_FALSE(m.IsUserEnabled(QStringLiteral("00112233445566778899AABBCCDDEE*)")));

    // An object by its name, with its GUID's octets.
    TLdapDirectory ldap;
    const TDirectoryEntry e = ldap.ReadObject(domain, QStringLiteral("LDAP://cn=sidorov,ou=Staff,dc=clinic,dc=local"),
                                              {QStringLiteral("objectGUID"), QStringLiteral("displayName")}, {});
    // value(0) yields an empty value when the attribute is missing, so the comparison fails
    // instead of reading past the end.
    EXPECT_EQ(DirectoryGuidHex(e.Values(QStringLiteral("objectGUID")).value(0)), QLatin1String(Users[2].guid));
    EXPECT_EQ(e.Text(QStringLiteral("displayName")), QStringLiteral("sidorov"));

    // Credentials go only over an encrypted connection, which this server
    // does not offer.
    TADManager withCredentials(domain, QStringLiteral("not-sent"), QStringLiteral("cn=ivanova,ou=Staff,dc=clinic,dc=local"),
                               true, true);
    // The same account reads as enabled without credentials above. Here the refused connection
    // comes out as a plain false, not as an exception.
    EXPECT_FALSE(withCredentials.IsUserEnabled(QLatin1String(Users[0].guid)));
    TDirectoryCredentials credentials{true, QStringLiteral("cn=x"), QStringLiteral("not-sent")};
    // At this lower level the refusal is thrown instead, and its text must give the reason without
    // repeating the secret.
    try {
        ldap.ReadObject(domain, DirectoryGuidPath(QLatin1String(Users[0].guid)), {}, credentials);
        FAIL();
    } catch (const EDirectoryError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("credentials are not sent"))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("not-sent")));
    }
}

} // namespace test_ldapdirectory
