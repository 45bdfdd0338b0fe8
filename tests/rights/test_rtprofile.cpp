// Profiles and their stored text: round trips of role, user and global
// profiles, older text forms, refused texts, own values of users.
#include "orv_lib/common/text/gostcipher.h"
#include "orv_lib/rights/rtprofile.h"

#include <QtCore/QtEndian>

#include <gtest/gtest.h>

namespace test_rtprofile_cpp {

// Builds one part of the stored format: a two-byte little-endian length followed by the bytes, so
// "level" becomes 05 00 and five letters. The length is cast to 16 bits, so a part must not exceed
// 65535 bytes.
QByteArray word(const QByteArray &part)
{
    QByteArray out(2, '\0');
    qToLittleEndian<quint16>(quint16(part.size()), out.data());
    return out + part;
}

// A marker is an ordinary part of six bytes, eight with its length, whose last character tells
// what follows. In the texts built below '1' precedes a name, '2' a checksum and '3' an id.
QByteArray marker(char n) { return word(QByteArray(" =$_^") + n); }

// The id is stored as four little-endian bytes inside a part, so 7 becomes 04 00 07 00 00 00.
QByteArray idWord(qint32 id)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(id, b.data());
    return word(b);
}

// Returns the message so that a test can compare it as a value. The fixed text at the end makes a
// missing error show up as a mismatch, and exceptions of other types pass through to the test
// framework.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ERTError &e) {
        return e.Message();
    }
    return QStringLiteral("<no ERTError>");
}

// Keeps the name and raw bytes of each right that the schema does not know, so a test can see what
// the loader handed over.
class RecordingProfile : public TRTProfile
{
public:
    using TRTProfile::TRTProfile;
    void HandleUnknownRight(const QString &name, const QByteArray &data) override { unknown[name] = data; }
    QMap<QString, QByteArray> unknown;
};

class Profiles : public ::testing::Test
{
protected:
    // Defaults are chosen so that savedRole can differ from each of them, which lets a test tell a
    // loaded value from one that was never read.
    void SetUp() override
    {
        schema = RegisterRightsSchema("RT_ROLE");
        schema->AddRootGroup("dsk", "Desktop");
        schema->AddRight("flag", "dsk", TRTBoolVal::Create(false), "Flag");
        schema->AddRight("level", "dsk", TRTEnumVal::Create(1), "Level");
        schema->AddRight("count", "dsk", TRTIntVal::Create(10), "Count");
        schema->AddRootGroup("misc", "Misc");
        schema->AddRight("text", "misc", TRTStrVal::Create("none"), "Text");
        schema->AddRight("since", "misc", TRTDateTimeVal::Create(0), "Since");
    }
    // Finalizing after each test lets the next SetUp register RT_ROLE afresh, without rights such
    // as "late" that a test added.
    void TearDown() override { FinalizeRightsUnit(); }

    // A role profile with every value changed from its default.
    QByteArray savedRole(qint32 id = 5, const QString &name = QString())
    {
        // The defaults come first so that every right has a value to change. The id goes into the
        // text; an empty name is left out of it.
        TRTProfile p("RT_ROLE");
        p.ResetToDefaults();
        p.SetId(id);
        p.SetProfileName(name);
        p.GetValue("flag")->SetAsBoolean(true);
        p.GetValue("level")->SetAsEnum(4);
        p.GetValue("count")->SetAsInteger(-7);
        p.GetValue("text")->SetAsString(QString::fromUtf8("Кабинет 5"));
        p.GetValue("since")->SetAsDateTime(45123.5);
        EXPECT_TRUE(p.Modified());
        return p.SaveToText();
    }
    void expectRoleValues(TRTProfile &p)
    {
        EXPECT_TRUE(p.GetValue("flag")->AsBoolean());
        EXPECT_EQ(p.GetValue("level")->AsEnum(), 4);
        EXPECT_EQ(p.GetValue("count")->AsInteger(), -7);
        EXPECT_EQ(p.GetValue("text")->AsString(), QString::fromUtf8("Кабинет 5"));
        EXPECT_DOUBLE_EQ(p.GetValue("since")->AsDateTime(), 45123.5);
    }
    TRTSchema *schema = nullptr;
};

TEST_F(Profiles, RoleProfileRoundTripsThroughItsText)
{
    const QByteArray text = savedRole();
    // The text opens with a marker part, length 06 00 and then six characters ending in '4'; the
    // older forms further down lack this opening.
    EXPECT_EQ(text.left(8), QByteArray("\x06\x00 =$_^4", 8));
    TRTProfile back("RT_ROLE");
    back.SetId(5);
    back.LoadFromText(text);
    // Filling in values from a text does not count as a change.
    EXPECT_FALSE(back.Modified());
    expectRoleValues(back);
    // A group and an unknown name both give a null value without an error, and LastAsked keeps the
    // name even when nothing was found.
    EXPECT_TRUE(back.GetValue("dsk")->IsNull());
    EXPECT_TRUE(back.GetValue("unknown")->IsNull());
    EXPECT_EQ(back.LastAsked(), "unknown");
    EXPECT_EQ(back.GetName(), "RT_ROLE");
    // Loading an empty text gives the defaults again.
    back.LoadFromText(QByteArray());
    // The earlier value -7 is gone, so a load replaces the contents and does not merge into them.
    EXPECT_EQ(back.GetValue("count")->AsInteger(), 10);
    EXPECT_EQ(back.GetValue("text")->AsString(), "none");
}

TEST_F(Profiles, TheNameIsWrittenOnlyWhenSet)
{
    const QByteArray unnamed = savedRole(5), named = savedRole(5, "Doctors");
    // The name adds a marker of 2 + 6 bytes and a part of 2 + 7 bytes for "Doctors", 17 in all.
    // The outer layers therefore add no length of their own for it.
    EXPECT_EQ(named.size() - unnamed.size(), 2 + 6 + 2 + 7);
    TRTProfile back("RT_ROLE");
    back.LoadFromText(named);
    EXPECT_EQ(back.ProfileName(), "Doctors");
    expectRoleValues(back);
}

TEST_F(Profiles, OlderTextFormsAreStillRead)
{
    // idWord already carries a length, so mid(2) strips it and word puts it back, which leaves a
    // four-byte integer 99 as the value part.
    const QByteArray rights = word("level") + word(QByteArray(1, '\x03')) + word("count") + word(idWord(99).mid(2));
    // The id and name parts stand before the rights, and the checksum in the first text is
    // computed over this whole run.
    const QByteArray covered = marker('3') + idWord(7) + marker('1') + word("Old role") + rights;
    const QList<QByteArray> texts = {
        // Enciphered body with checksum, without the scrambled outer layer.
        EncryptStr(marker('2') + word(AddByteChecksum(covered, 4)) + covered),
        // Without checksum.
        EncryptStr(covered),
        // Without checksum, id and name.
        EncryptStr(rights),
    };
    for (const QByteArray &text : texts) {
        TRTProfile p("RT_ROLE");
        // The id matches the 7 in the first two texts; the third has no id part and loads just as
        // well.
        p.SetId(7);
        p.LoadFromText(text);
        EXPECT_EQ(p.GetValue("level")->AsEnum(), 3);
        EXPECT_EQ(p.GetValue("count")->AsInteger(), 99);
        EXPECT_FALSE(p.GetValue("flag")->AsBoolean()); // default
    }
}

// Tries each single-byte change and each shorter length of one text, so damage in the markers and
// lengths is covered as well as damage in the values.
TEST_F(Profiles, AChangedOrCutTextIsRefused)
{
    const QByteArray text = savedRole();
    const QString corrupted = QStringLiteral("Corrupted rigths data (TRTProfile class).");
    for (qsizetype i = 0; i < text.size(); ++i) {
        QByteArray changed = text;
        changed[i] = char(changed[i] ^ 0x01);
        TRTProfile p("RT_ROLE");
        SCOPED_TRACE(i);
        EXPECT_EQ(errorOf([&] { p.LoadFromText(changed); }), corrupted);
        // What the load left are the defaults.
        EXPECT_EQ(p.GetValue("count")->AsInteger(), 10);
    }
    // Starts at 1 because an empty text is valid and means the defaults.
    for (qsizetype n = 1; n < text.size(); ++n) {
        TRTProfile p("RT_ROLE");
        SCOPED_TRACE(n);
        // Only the beginning is compared, as some refusals add a character to the message, such as
        // the '*' in the next test.
        EXPECT_TRUE(errorOf([&] { p.LoadFromText(text.left(n)); }).startsWith(corrupted));
    }
}

TEST_F(Profiles, AnIdWordOfAnotherLengthIsRefusedForAProfileWithAnId)
{
    // The id part holds three bytes where idWord writes four. The checksum is computed over these
    // same bytes, so the length of the id is the only thing that can cause the refusal.
    const QByteArray covered = marker('3') + word("\x01\x02\x03") + word("flag") + word(QByteArray(1, '\x01'));
    const QByteArray text = EncryptStr(marker('2') + word(AddByteChecksum(covered, 4)) + covered);
    TRTProfile withId("RT_ROLE");
    withId.SetId(3);
    EXPECT_EQ(errorOf([&] { withId.LoadFromText(text); }), "Corrupted rigths data (TRTProfile class).*");
    // Without an id of its own the profile has nothing to compare, so the same text loads and its
    // flag is read.
    TRTProfile fresh("RT_ROLE");
    fresh.LoadFromText(text);
    EXPECT_TRUE(fresh.GetValue("flag")->AsBoolean());
}

TEST_F(Profiles, UnknownRightsGoToTheHandlerAndInvalidValuesFailWhenRead)
{
    // The unknown right stands first, so reading flag correctly proves that the loader skips
    // exactly its two parts and goes on. The count value has two bytes where an integer takes
    // four.
    const QByteArray rights = word("gone") + word("xyz") + word("flag") + word(QByteArray(1, '\x01')) +
                              word("count") + word("\x01\x02");
    RecordingProfile p("RT_ROLE");
    p.LoadFromText(EncryptStr(rights));
    EXPECT_EQ(p.unknown.value("gone"), QByteArray("xyz"));
    EXPECT_TRUE(p.GetValue("flag")->AsBoolean());
    // A stored value of the wrong width never reads as a value.
    EXPECT_EQ(errorOf([&] { p.GetValue("count"); }), QStringLiteral("Invald value \"\x01\x02\" for class \"TRTIntVal\""));
}

TEST_F(Profiles, UserProfileSavesOnlyItsOwnValues)
{
    TRTProfile role("RT_ROLE");
    role.ResetToDefaults();
    role.SetId(2);
    // The role differs from the schema defaults in level and count, 3 and 20 against 1 and 10, so
    // each result below points to the layer it came from.
    role.GetValue("level")->SetAsEnum(3);
    role.GetValue("count")->SetAsInteger(20);
    const QByteArray roleText = role.SaveToText();

    TRTUserProfile user("RT_ROLE");
    EXPECT_TRUE(user.OwnOnly());
    user.SetId(11);
    user.SetRoleId(2);
    // The first argument is the user's own text and the second the role's. With no own text each
    // value comes from the role and IsOwn is false.
    user.LoadFromText(QByteArray(), roleText);
    EXPECT_EQ(user.GetValue("level")->AsEnum(), 3);
    EXPECT_FALSE(user.GetValue("level")->IsOwn());
    // Setting a value makes it the user's own; only level and flag therefore enter the saved text.
    user.GetValue("level")->SetAsEnum(4);
    user.GetValue("flag")->SetAsBoolean(true);
    EXPECT_TRUE(user.GetValue("level")->IsOwn());
    const QByteArray own = user.SaveToText();

    TRTUserProfile back("RT_ROLE");
    back.SetId(11);
    back.SetRoleId(2);
    back.LoadFromText(own, roleText);
    EXPECT_EQ(back.GetValue("level")->AsEnum(), 4);
    EXPECT_TRUE(back.GetValue("flag")->AsBoolean());
    EXPECT_EQ(back.GetValue("count")->AsInteger(), 20);
    EXPECT_FALSE(back.GetValue("count")->IsOwn());
    // The same user's text over another role: the role's values show
    // through where the user has none.
    TRTUserProfile other("RT_ROLE");
    other.LoadFromText(own, QByteArray());
    // The role's 20 was not copied into the user's text, so over an empty role text count falls to
    // the default 10 while level keeps the user's 4.
    EXPECT_EQ(other.GetValue("count")->AsInteger(), 10);
    EXPECT_EQ(other.GetValue("level")->AsEnum(), 4);

    // A reset right goes back to the role's value and is no longer saved.
    back.ResetValue("level");
    EXPECT_EQ(back.GetValue("level")->AsEnum(), 3);
    TRTUserProfile again("RT_ROLE");
    // Loading over an empty role text exposes what was stored: a saved level would show here as 3
    // or 4.
    again.LoadFromText(back.SaveToText(), QByteArray());
    EXPECT_EQ(again.GetValue("level")->AsEnum(), 1); // schema default: level not stored
    EXPECT_TRUE(again.GetValue("flag")->AsBoolean());
}

TEST_F(Profiles, AUserTextThatFailsLeavesTheRoleValuesAndNamesItsClass)
{
    TRTProfile role("RT_ROLE");
    role.ResetToDefaults();
    role.GetValue("count")->SetAsInteger(33);
    const QByteArray roleText = role.SaveToText();
    QByteArray userText = savedRole();
    // Changes one bit in the last byte. The same bytes are used first as user text and later as
    // role text, so the class named in the message depends only on the argument that failed.
    userText[userText.size() - 1] = char(userText[userText.size() - 1] ^ 0x40);
    TRTUserProfile user("RT_ROLE");
    EXPECT_EQ(errorOf([&] { user.LoadFromText(userText, roleText); }),
              "Corrupted rigths data (TRTUserProfile class).");
    // The role text is good and its 33 survives the failure of the user text, whose own count was
    // -7.
    EXPECT_EQ(user.GetValue("count")->AsInteger(), 33);
    // A changed role text names the role's class.
    EXPECT_EQ(errorOf([&] { user.LoadFromText(QByteArray(), userText); }),
              "Corrupted rigths data (TRTProfile class).");
}

TEST_F(Profiles, ChangesAndResetsReachTheProfileHandler)
{
    TRTProfile p("RT_ROLE");
    p.ResetToDefaults();
    QStringList changed;
    // Records the position of each changed value, which is enough to tell which right was
    // reported.
    p.OnChange = [&](const IRTValuePtr &v) { changed << QString::number(v->Position()); };
    IRTValuePtr level = p.GetValue("level");
    level->SetAsEnum(1); // unchanged
    level->SetAsEnum(2);
    p.ResetValue("level");
    // Resetting a group or an unknown name is accepted and reports nothing, so the list holds two
    // entries: one for the set to 2 and one for the reset of level.
    p.ResetValue("dsk");
    p.ResetValue("nothing");
    EXPECT_EQ(changed, QStringList({QString::number(level->Position()), QString::number(level->Position())}));
    EXPECT_EQ(p.GetValue("level")->AsEnum(), 1);
}

TEST_F(Profiles, APartLongerThanAWordIsRefused)
{
    TRTProfile p("RT_ROLE");
    p.ResetToDefaults();
    // A part's length is stored in two bytes, so 65535 is the largest size. Saving must refuse
    // 70000, since the cut-off length would make the rest of the text unreadable.
    p.GetValue("text")->SetAsString(QString(70000, QLatin1Char('x')));
    EXPECT_EQ(errorOf([&] { p.SaveToText(); }),
              "Rights data part \"text\" is too long: 70000 bytes (at most 65535)");
    // Exactly 65535 bytes is still allowed and must come back whole.
    p.GetValue("text")->SetAsString(QString(65535, QLatin1Char('x')));
    TRTProfile back("RT_ROLE");
    back.LoadFromText(p.SaveToText());
    EXPECT_EQ(back.GetValue("text")->AsString().size(), 65535);
}

TEST_F(Profiles, AProfileOfAnUnknownSchemaIsRefused)
{
    // The schema is looked up in the constructor, so a profile never exists without one.
    EXPECT_EQ(errorOf([] { TRTProfile p("RT_NOWHERE"); }),
              "Value \"RT_NOWHERE\" is not found in class \"TRTSchema\"");
    EXPECT_THROW(TRTUserProfile("RT_NOWHERE"), ERTError);
    EXPECT_THROW(TRTGlobProfile("RT_NOWHERE"), ERTError);
}

TEST_F(Profiles, GlobalProfileKeepsComputerListsOfEveryRight)
{
    // Held by pointer so that it can be destroyed in the middle of the test, while a second global
    // profile is still alive.
    auto global = std::make_unique<TRTGlobProfile>("RT_ROLE");
    EXPECT_EQ(global->GetName(), "RT_GLOB");
    EXPECT_EQ(global->Id(), 1);
    // The role schema refers to the global profile's schema as its mirror, which is how rights
    // added later reach it.
    EXPECT_EQ(schema->Mirror(), global->Schema());
    // A right added later reaches the global profile's schema too.
    schema->AddRight("late", "misc", TRTBoolVal::Create(true), "Late");
    EXPECT_EQ(global->Schema()->Count(), schema->Count());
    global->ResetToDefaults();

    IRTValuePtr v = global->GetValue("level");
    // In a global profile the value of a right is a list of computers, and the right's own kind of
    // value sits inside it as the limit.
    ASSERT_EQ(v->ValueClass(), TRTCompListVal::ClassType());
    IRTCompListPtr list = AsCompList(v);
    // A list without entries restricts nothing; adding WS7 is what makes it restricted.
    EXPECT_TRUE(list->IsUnrestricted());
    list->SetEntries("0000ABCD", "WS7");
    list->GetLimit()->SetAsEnum(0);
    const QByteArray text = global->SaveToText();

    TRTGlobProfile back("RT_ROLE");
    back.LoadFromText(text);
    IRTCompListPtr read = AsCompList(back.GetValue("level"));
    EXPECT_EQ(read->GetNames(), "WS7");
    EXPECT_EQ(read->GetLimit()->AsEnum(), 0);
    EXPECT_FALSE(read->IsUnrestricted());
    EXPECT_EQ(read->GetItem()->Name(), "level");
    // The right "late" was saved with no computers and reads back as an empty list.
    EXPECT_TRUE(AsCompList(back.GetValue("late"))->IsEmpty());

    // Either profile may go first: the other keeps receiving new rights.
    global.reset();
    // After the first profile is gone the mirror must point to the survivor's schema, or the right
    // added next would not reach it.
    EXPECT_EQ(schema->Mirror(), back.Schema());
    schema->AddRight("later", "misc", TRTIntVal::Create(1), "Later");
    EXPECT_FALSE(back.Schema()->FindItem("later")->Eof());
}

} // namespace test_rtprofile_cpp
