// Directory users: the GUID forms, filter escaping and sip: links as pure
// functions; the directory manager and the messenger over fakes; the
// conversation from a lookup over the users table.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/directory/addirectory.h"
#include "orv_lib/proto/directory/adusers.h"
#include "orv_lib/proto/directory/ldapdirectory.h"
#include "orv_lib/proto/ui/directory/activedsres.h"
#include "orv_lib/proto/ui/lookup/dblookup.h"

#include "tests/proto/directory/fake_directory.h"
#include "tests/proto/lookup/lookup_fixture.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_addirectory {

using fake_directory::TFakeDirectory;
using fake_directory::TFakeDirectoryScope;
using fake_directory::TFakeMessenger;

// The first groups of 4, 2 and 2 octets are little-endian numbers, so their octets turn round in
// the text, while the last eight keep their order. 00112233 4455 6677 becomes 33221100-5544-7766,
// and 8899 and the rest stay as they are.
TEST(DirectoryGuid, OctetsReadInTheBracedTextForm)
{
    const struct {
        const char *hex, *text;
    } cases[] = {
        {"00112233445566778899AABBCCDDEEFF", "{33221100-5544-7766-8899-AABBCCDDEEFF}"},
        {"0102030405060708090a0b0c0d0e0f10", "{04030201-0605-0807-090A-0B0C0D0E0F10}"},
        {"FFFFFFFF000000000000000000000001", "{FFFFFFFF-0000-0000-0000-000000000001}"},
        // Not 32 hexadecimal digits.
        {"0102030405060708090a0b0c0d0e0f1", ""},
        {"0102030405060708090a0b0c0d0e0f1G", ""},
        {"{04030201-0605-0807-090A-0B0C0D0E0F10}", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DirectoryGuidToText(QString::fromLatin1(c.hex)), QString::fromLatin1(c.text)) << c.hex;
    EXPECT_EQ(DirectoryGuidHex(QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10")),
              QStringLiteral("0102030405060708090A0B0C0D0E0F10"));
    // Only 16 octets make a GUID; 15 give an empty text, not a shorter one.
    EXPECT_EQ(DirectoryGuidHex(QByteArray(15, 'x')), QString());
}

TEST(DirectoryGuid, BothFormsAddressTheSameObjectAndOthersAreRefused)
{
    const QString hex = QStringLiteral("0102030405060708090A0B0C0D0E0F10");
    // The normal form is the 32 upper-case digits in octet order. Plain hexadecimal only changes
    // case, while the text form, with or without braces, has its first three groups turned back.
    EXPECT_EQ(NormalizeDirectoryGuid(hex.toLower()), hex);
    EXPECT_EQ(NormalizeDirectoryGuid(QStringLiteral("{04030201-0605-0807-090A-0B0C0D0E0F10}")), hex);
    EXPECT_EQ(NormalizeDirectoryGuid(QStringLiteral("04030201-0605-0807-090a-0b0c0d0e0f10")), hex);
    EXPECT_EQ(DirectoryGuidPath(hex), QStringLiteral("LDAP://<GUID=0102030405060708090A0B0C0D0E0F10>"));
    // The refused forms are a text with 32 digits but a hyphen out of place, a GUID followed by
    // filter characters, a lone wildcard, and a Z among the digits.
    for (const char *bad : {"04030201-0605-0807-090A0B0C-0D0E0F10", "0102030405060708090A0B0C0D0E0F10>,(cn=*",
                            "*", "{04030201-0605-0807-090A-0B0C0D0E0F1Z}"}) {
        EXPECT_EQ(NormalizeDirectoryGuid(QString::fromLatin1(bad)), QString()) << bad;
        // Normalizing answers a malformed GUID with an empty text, but building a path throws, so
        // such text does not end up inside an address.
        EXPECT_THROW(DirectoryGuidPath(QString::fromLatin1(bad)), EDirectoryError) << bad;
    }
}

TEST(DirectoryFilter, ValuesAreEscaped)
{
    // The flag all escapes each octet and not only the special ones, as the octets 01 ff 2a show.
    // A backslash is escaped as well because it starts an escape itself. The value with a zero
    // octet needs its length 3 given, since a plain C string would end at the zero.
    const struct {
        QByteArray value;
        bool all;
        const char *escaped;
    } cases[] = {
        {"plain", false, "plain"},
        {"*)(uid=*", false, "\\2a\\29\\28uid=\\2a"},
        {"back\\slash", false, "back\\5cslash"},
        {QByteArray("a\0b", 3), false, "a\\00b"},
        {QByteArray::fromHex("01ff2a"), true, "\\01\\ff\\2a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LdapFilterValue(c.value, c.all), QString::fromLatin1(c.escaped)) << c.escaped;
    // Text beyond ASCII stays as it is.
    EXPECT_EQ(LdapFilterValue(QStringLiteral("Иванов*").toUtf8()), QStringLiteral("Иванов\\2a"));
}

TEST(DirectoryDomain, ServerFromTheDomainSetting)
{
    // The DC parts joined by dots give the host, so DC=clinic,DC=local leads to clinic.local. An
    // OU part adds nothing to the host but stays in the base, which is kept as written, spaces
    // included. An address in URL form is cut after the host and port, and without a path its base
    // is empty.
    const struct {
        const char *domain, *uri, *base;
    } cases[] = {
        {"DC=clinic,DC=local", "ldap://clinic.local", "DC=clinic,DC=local"},
        {"OU=Staff, dc=clinic, dc=local", "ldap://clinic.local", "OU=Staff, dc=clinic, dc=local"},
        {"ldap://127.0.0.1:3890/dc=example,dc=org", "ldap://127.0.0.1:3890", "dc=example,dc=org"},
        {"ldaps://dc1.clinic.local", "ldaps://dc1.clinic.local", ""},
    };
    for (const auto &c : cases) {
        QString uri, base;
        TLdapDirectory::SplitDomain(QString::fromLatin1(c.domain), uri, base);
        EXPECT_EQ(uri, QString::fromLatin1(c.uri)) << c.domain;
        EXPECT_EQ(base, QString::fromLatin1(c.base)) << c.domain;
    }
}

TEST(DesktopMessenger, OnlySipLinksOfOneAddressOpen)
{
    // The prefix is accepted in any case and written in lower case, a bare address gets one, and
    // outer blanks are cut. Another scheme, a blank or line break inside, or an empty text gives
    // no link.
    const struct {
        const char *address, *link;
    } cases[] = {
        {"sip:ivanova@clinic.local", "sip:ivanova@clinic.local"},
        {"SIP:ivanova@clinic.local", "sip:ivanova@clinic.local"},
        {"ivanova@clinic.local", "sip:ivanova@clinic.local"},
        {"  ivanova@clinic.local ", "sip:ivanova@clinic.local"},
        {"file:///etc/passwd", ""},
        {"sip:a@b.c other@d.e", ""},
        {"sip:a@b.c\nhttp://x", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDesktopSipMessenger::SipLink(QString::fromLatin1(c.address)), QString::fromLatin1(c.link))
            << c.address;

    QStringList opened;
    bool answer = true;
    // The opener is shared by all messengers of this class. The test replaces it with a lambda
    // that refers to local variables, so the saved one must be back before the test returns.
    const auto saved = TDesktopSipMessenger::Opener();
    TDesktopSipMessenger::Opener() = [&](const QString &link) {
        opened << link;
        return answer;
    };
    TDesktopSipMessenger m;
    // Each participant gets a link of their own, opened in the order given.
    m.StartConversation({QStringLiteral("sip:a@clinic.local"), QStringLiteral("b@clinic.local")}, QString(), QString());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("sip:a@clinic.local"), QStringLiteral("sip:b@clinic.local")}));
    // A participant without a valid link makes the start fail with an exception instead of being
    // skipped.
    EXPECT_THROW(m.StartConversation({QStringLiteral("http://x")}, QString(), QString()), EDirectoryError);
    // An opener that answers false, meaning the link did not open, is reported as an error as
    // well.
    answer = false;
    EXPECT_THROW(m.StartConversation({QStringLiteral("a@clinic.local")}, QString(), QString()), EDirectoryError);
    TDesktopSipMessenger::Opener() = saved;
}

TEST(DirectoryManager, AnswersFromTheDirectoryAndFalseOnAnyFailure)
{
    // The scope has to come first: its constructor clears the users that the next line adds.
    TFakeDirectoryScope fakes;
    fake_directory::AddSampleUsers();
    TADManager m(QStringLiteral("DC=clinic,DC=local"), QString(), QString(), false, true);
    const QString ivanova = QStringLiteral("00112233445566778899aabbccddeeff");
    const QString petrov = QStringLiteral("0102030405060708090A0B0C0D0E0F10");
    const QString sidorov = QStringLiteral("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    EXPECT_TRUE(m.IsUserEnabled(ivanova));
    // The same GUID in the braced text form finds the same account.
    EXPECT_TRUE(m.IsUserEnabled(QStringLiteral("{33221100-5544-7766-8899-AABBCCDDEEFF}")));
    EXPECT_FALSE(m.IsUserEnabled(petrov));
    // An enabled account without messenger attributes: the two questions are answered separately.
    EXPECT_TRUE(m.IsUserEnabled(sidorov));
    EXPECT_TRUE(m.IsOCSUserEnabled(ivanova));
    EXPECT_FALSE(m.IsOCSUserEnabled(sidorov));
    // Without an address in the directory the caller's text is left as it was, so a value set
    // beforehand works as a default.
    QString name = QStringLiteral("kept");
    m.GetOCSSignInName(sidorov, name);
    EXPECT_EQ(name, QStringLiteral("kept"));
    m.GetOCSSignInName(ivanova, name);
    EXPECT_EQ(name, QStringLiteral("sip:ivanova@clinic.local"));
    // Unknown, blank and malformed GUIDs: negative answers, the blank one
    // without asking the directory.
    const int reads = TFakeDirectory::Reads();
    // Well formed but unknown, so this one reaches the directory, which throws, and the answer is
    // false. The star is refused while its path is built and the blank one earlier still, so three
    // calls add one read.
    EXPECT_FALSE(m.IsUserEnabled(QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")));
    EXPECT_FALSE(m.IsOCSUserEnabled(QStringLiteral("*")));
    EXPECT_FALSE(m.IsUserEnabled(QStringLiteral("  ")));
    EXPECT_EQ(TFakeDirectory::Reads(), reads + 1);

    // Differs from m only in the last argument. Construction still succeeds; the refusal comes
    // with the first question, as an exception and not as false.
    TADManager other(QStringLiteral("DC=clinic,DC=local"), QString(), QString(), false, false);
    try {
        other.IsUserEnabled(ivanova);
        FAIL();
    } catch (const EDirectoryError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TADManager.GetOCSSignInName : Only LDAP protocol is supported"));
    }
}

TEST(DirectoryManager, BlankDomainIsReportedWithTheModulesTexts)
{
    // Clears the settings, so the constructor without arguments finds no domain.
    ResetEnvironment();
    try {
        TADManager m;
        FAIL();
    } catch (const EDirectoryError &e) {
        // Without the module loaded the built-in English text is used; after InitActiveDsUnit the
        // same kind of failure carries the module's Russian one.
        EXPECT_EQ(e.Message(), QStringLiteral("TADManager.Create : ADomain is empty"));
    }
    InitActiveDsUnit();
    try {
        TADManager m(QStringLiteral("  "), QString(), QString(), false, true);
        FAIL();
    } catch (const EDirectoryError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Указан пустой адрес домена для доступа к Active Directory.\n"
                                              "Укажите домен в настройках доступа к Active Directory.\n"
                                              "Например, на LDAP адрес домена в виде строки "
                                              "\"DC=clinic,DC=local\" (без кавычек)."));
    }
    FinalizeActiveDsUnit();
}

TEST(Messenger, SignsInOnceAndStartsWithANewConversationId)
{
    TFakeDirectoryScope fakes;
    TOCSManager m;
    // Before signing in a start does nothing and returns 0; it does not throw.
    EXPECT_EQ(m.StartConversation({QStringLiteral("a")}, QString()), 0);
    EXPECT_TRUE(TFakeMessenger::Conversations().isEmpty());
    m.SignIn();
    m.SignIn();
    ASSERT_TRUE(m.SignedIn());
    EXPECT_EQ(m.StartConversation({QStringLiteral("a")}, QString()), 42);
    // The id is a GUID in braces with upper-case digits. It is kept here because the next start
    // replaces it.
    const QString first = m.LastConversationId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    m.StartConversation({QStringLiteral("a")}, QString());
    EXPECT_NE(m.LastConversationId(), first);

    // A messenger that fails reports the start error with its reason.
    InitActiveDsUnit();
    // m was created before this, but the switch is read when the conversation starts, so its next
    // start fails.
    TFakeMessenger::Fail() = true;
    try {
        m.StartConversation({QStringLiteral("a")}, QString());
        FAIL();
    } catch (const EDirectoryError &e) {
        // The module's text comes first and the messenger's own reason follows on a new line.
        EXPECT_EQ(e.Message(), QStringLiteral("Ошибка запуска OCS.\nВозможно OCS не запущен или не установлен :\n"
                                              "no messenger here"));
    }
    FinalizeActiveDsUnit();
    // A factory may also return nothing. Then the constructor itself throws, and the text is
    // English again because the module has just been finalized. The scope restores the factory at
    // the end.
    MessengerFactory() = [] { return std::unique_ptr<IMessenger>(); };
    try {
        TOCSManager none;
        FAIL();
    } catch (const EDirectoryError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error of start OCS.\nProbably it is not started or not "
                                                          "installed :\n")));
    }
}

// The users table MEDECINS with three users related to the directory and
// one without a GUID.
class LookupConversation : public lookup_fixture::LookupFixture
{
protected:
    LookupConversation() : LookupFixture(QStringLiteral("adconversation")) {}
    void SetUp() override
    {
        // The base comes first, as it prepares the database that the lines below use.
        LookupFixture::SetUp();
        ResetEnvironment();
        InitDirectoryUsersUnit();
        KrnEnv().ActiveDirectoryAccessEnabled = true;
        KrnEnv().ActiveDirectoryDomainName = QStringLiteral("DC=clinic,DC=local");
        access.SetUserTableName(QStringLiteral("MEDECINS"));
        // The scope is a member, constructed before SetUp, so its clearing is already done and
        // these users stay.
        fake_directory::AddSampleUsers();
    }
    void TearDown() override
    {
        // The lookup uses the fixture's access, so it goes before the base takes the database
        // down.
        lookup.reset();
        // The hook and the field query are shared by the whole program; empty ones are set so that
        // later tests do not run with them.
        TDBAccess::SetAfterConnectHook({});
        SetUserTableHasFieldQuery({});
        ResetEnvironment();
        LookupFixture::TearDown();
    }
    // Creates MEDECINS in the metadata and in the database, with or without the GUID column, fills
    // it and prepares a lookup on it. Both descriptions have to name the same columns.
    void usersTable(bool withGuid)
    {
        QList<QPair<QString, int>> fields{{"MEDECINS_ID", dtInteger}, {"CODE", dtString}};
        if (withGuid)
            fields.append({"ACTIVE_DIRECTORY_GUID", dtString});
        table("MEDECINS", "MEDECINS_ID", fields);
        access.ExecSQL(QStringLiteral("create table MEDECINS(MEDECINS_ID int not null primary key, CODE varchar(10)%1)")
                           .arg(withGuid ? QStringLiteral(", ACTIVE_DIRECTORY_GUID varchar(40)") : QString()));
        const char *guids[] = {"00112233445566778899AABBCCDDEEFF", "0102030405060708090A0B0C0D0E0F10",
                               "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF", ""};
        // Rows 1 to 4 get the codes U1 to U4, and the fourth has an empty GUID. The two texts go
        // into one arg call, which fills both places of %1: the first row starts with values (1,
        // 'U1'.
        for (int i = 0; i < 4; ++i)
            access.ExecSQL(QStringLiteral("insert into MEDECINS values (%1, 'U%1'%2)")
                               .arg(QString::number(i + 1),
                                    withGuid ? QStringLiteral(", '%1'").arg(QLatin1String(guids[i])) : QString()));
        // The table must exist before the metadata is loaded, and the metadata before the
        // directory access is worked out again, since that depends on the GUID column.
        access.LoadMetadata();
        UpdateActiveDirectoryAccess(&access);
        lookup = std::make_unique<TDBLookupCore>();
        lookup->SetAccess(&access);
        lookup->SetSearchTable(QStringLiteral("MEDECINS"));
        lookup->SearchCodes = QStringLiteral("CODE");
        lookup->PrepareSearchSource(true);
    }
    TFakeDirectoryScope fakes;
    std::unique_ptr<TDBLookupCore> lookup;
};

TEST_F(LookupConversation, OnlyEnabledMessengerUsersAreInvited)
{
    usersTable(true);
    // Stops here if the access is off, because the lookup would then return nothing whoever was
    // chosen.
    ASSERT_TRUE(IsDirectoryAccessAvailable());
    // Ivanova, Petrov (account disabled), Sidorov (no messenger) and a
    // user without a directory account.
    lookup->SelectedKeys = QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                       QStringLiteral("4")};
    EXPECT_EQ(OpenLookupConversation(lookup.get()), QStringList{QStringLiteral("sip:ivanova@clinic.local")});
    ASSERT_EQ(TFakeMessenger::Conversations().size(), 1);
    EXPECT_EQ(TFakeMessenger::Conversations().first(), QStringList{QStringLiteral("sip:ivanova@clinic.local")});

    // Nobody with the messenger: no messenger is started.
    lookup->SelectedKeys = QStringList{QStringLiteral("2"), QStringLiteral("3")};
    EXPECT_TRUE(OpenLookupConversation(lookup.get()).isEmpty());
    // Still the one messenger from the first call; an empty list of addresses must not create
    // another.
    EXPECT_EQ(TFakeMessenger::Created(), 1);

    // No chosen user: the key list 0 finds nobody.
    const qsizetype from = mark();
    lookup->SelectedKeys.clear();
    EXPECT_TRUE(OpenLookupConversation(lookup.get()).isEmpty());
    // The names may be written with or without brackets, so both spellings are counted and
    // together must give exactly one query.
    EXPECT_EQ(journalCount(QStringLiteral("select [MEDECINS_ID], [ACTIVE_DIRECTORY_GUID] from [MEDECINS] "
                                          "where [MEDECINS_ID] in (0)"),
                           from) +
                  journalCount(QStringLiteral("select MEDECINS_ID, ACTIVE_DIRECTORY_GUID from MEDECINS "
                                              "where MEDECINS_ID in (0)"),
                               from),
              1)
        << journal(from).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(TFakeMessenger::Created(), 1);
    // Keys are integers of a numeric key field; anything else is refused
    // before the query.
    lookup->SelectedKeys = QStringList{QStringLiteral("1) or (1=1")};
    EXPECT_ANY_THROW(OpenLookupConversation(lookup.get()));
}

TEST_F(LookupConversation, NothingWithoutTheGuidColumnOrOnAnotherTable)
{
    usersTable(false);
    EXPECT_FALSE(IsDirectoryAccessAvailable());
    lookup->SelectedKeys = QStringList{QStringLiteral("1")};
    const qsizetype from = mark();
    EXPECT_TRUE(OpenLookupConversation(lookup.get()).isEmpty());
    // Without the column the call ends before any query, and so before any read of the directory.
    EXPECT_TRUE(selects(from).isEmpty());
    EXPECT_EQ(TFakeDirectory::Reads(), 0);

    // The flag on, but the lookup searches another table.
    SetUserTableHasFieldQuery([](TDBAccess *, const QString &) { return true; });
    UpdateActiveDirectoryAccess(&access);
    ASSERT_TRUE(IsDirectoryAccessAvailable());
    TDBLookupCore doctors;
    doctors.SetAccess(&access);
    doctors.SetSearchTable(QStringLiteral("DOCTORS"));
    doctors.PrepareSearchSource(true);
    doctors.SelectedKeys = QStringList{QStringLiteral("12")};
    EXPECT_TRUE(OpenLookupConversation(&doctors).isEmpty());
    EXPECT_EQ(TFakeDirectory::Reads(), 0);
}

TEST_F(LookupConversation, ARightClickOnTheSearchButtonStartsIt)
{
    usersTable(true);
    QWidget window;
    auto *l = new TDBLookup(&window);
    l->SetAccess(&access);
    l->SetSearchCodes(QStringLiteral("CODE"));
    l->SetSearchTable(QStringLiteral("MEDECINS"));
    // Key 1 is the user with an enabled account and messenger, so a click that starts a
    // conversation has someone to invite.
    l->SetKeyValue(1);
    // Neither a right click with Shift nor a left click may start a conversation; only the plain
    // right click below does.
    QTest::mouseClick(l->bRun, Qt::RightButton, Qt::ShiftModifier);
    QTest::mouseClick(l->bRun, Qt::LeftButton);
    EXPECT_TRUE(TFakeMessenger::Conversations().isEmpty());
    QTest::mouseClick(l->bRun, Qt::RightButton);
    EXPECT_EQ(TFakeMessenger::Conversations().size(), 1);
}

} // namespace test_addirectory
