// Remembered dialog choices: the parameter filer, the file store
// UserDialogs.cfg with its names that are not XML names, and a damaged file.
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/app/controlutils.h"
#include "orv_lib/common/app/userdialogs.h"
#include "orv_lib/common/lists/msgusersinfo.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_userdialogs_cpp {

// Keeps the log lines so that the damaged-file test can count them; errors and notifications are
// dropped.
class LogSink : public IAppEvent
{
public:
    QStringList logs;
    void ShowError(const std::exception &) override {}
    void WriteLog(const QString &Text) override { logs << Text; }
    void Notify(const QString &) override {}
};

// A file that can't be opened gives an empty array, the same as an empty file, so tests for
// absence ask QFile::exists instead.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates what was there. The data reaches the disk when f closes on return, before a store
// opens the file. A failed ASSERT_TRUE leaves only this helper, not the calling test.
void writeAll(const QString &name, const QByteArray &data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Every test gets a fresh directory, so UserDialogs.cfg is absent until the test or a store writes
// it.
struct UserDialogsTest : ::testing::Test {
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("UserDialogs.cfg")); }
};

TEST(UserDialogsFiler, JoinsTrimmedCaptionsAndMarksEmptyOnes)
{
    // Captions are trimmed and joined with a hyphen, and an empty one becomes the literal Unknow.
    // Keys below carry text of this form and it ends up as an element name in the file, so another
    // spelling would no longer match stored choices.
    EXPECT_EQ(TOrvMsgDlgUserChoiceParamFiler::JoinButtonCaptions({QStringLiteral(" Да "), QString()}),
              QStringLiteral("Да-Unknow"));
    EXPECT_EQ(TOrvMsgDlgUserChoiceParamFiler::JoinButtonCaptions({QStringLiteral("Да"), QStringLiteral("Нет")}),
              QStringLiteral("Да-Нет"));
}

TEST_F(UserDialogsTest, ChoiceWrittenAndReadBackByANewStore)
{
    // Names of every kind the file must carry unchanged.
    const QString keys[] = {QStringLiteral("1st key"), QStringLiteral("Удалить запись?"),
                            QStringLiteral("a<b>&c"), QStringLiteral("ends/"), QStringLiteral("?odd")};
    {
        // The block ends this store before the file is examined, so the second store below can
        // only know what was saved.
        TMsgDlgUserChoiceParamFilerConfigXML store(file());
        EXPECT_FALSE(QFile::exists(file())); // written at the first change only
        int v = 0;
        for (const QString &k : keys)
            store.Write(TOrvMsgDlgUserChoiceParamFilerKey(mtConfirmation, k, QStringLiteral("Да-Нет")), v++);
    }
    const QString text = QString::fromUtf8(readAll(file()));
    EXPECT_TRUE(text.contains(QStringLiteral("<DlgUserChoiceParams>")));
    // The message type's number names the outer element: 3 for mtConfirmation, 0 for mtWarning.
    // The joined captions come next and the key innermost.
    EXPECT_TRUE(text.contains(QStringLiteral("<3>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Да-Нет>")));
    // A name with a leading digit and a space is not legal XML, yet it stands unescaped in both
    // tags. The store's reader has to accept such names, which a strict XML parser would refuse.
    EXPECT_TRUE(text.contains(QStringLiteral("<1st key>0</1st key>")));

    TMsgDlgUserChoiceParamFilerConfigXML again(file());
    int v = 0;
    // Same order as the writing loop, so the expected values run 0 to 4 again and a mix-up between
    // two keys would show.
    for (const QString &k : keys) {
        TOrvMsgDlgUserChoiceParamFilerKey key(mtConfirmation, k, QStringLiteral("Да-Нет"));
        EXPECT_TRUE(again.Exists(key)) << k.toStdString();
        EXPECT_EQ(again.Read(key), v++) << k.toStdString();
    }
    // The message type is part of the key: the same text under mtWarning was not written, and Read
    // answers -1 for a missing choice.
    EXPECT_EQ(again.Read(TOrvMsgDlgUserChoiceParamFilerKey(mtWarning, keys[0], QStringLiteral("Да-Нет"))), -1);
}

TEST_F(UserDialogsTest, FilerRemembersStoresAndForgets)
{
    auto store = std::make_shared<TMsgDlgUserChoiceParamFilerConfigXML>(file());
    TOrvMsgDlgUserChoiceParamFiler filer;
    filer.SetConfig(store);
    const QStringList buttons{QStringLiteral("Да"), QStringLiteral("Нет")};

    auto p = filer.CreateParam(mtConfirmation, QStringLiteral("q"), buttons, -1);
    // With nothing stored yet, a parameter with a key is active but not remembered.
    EXPECT_TRUE(p->IsActive());
    EXPECT_FALSE(p->GetRemember());
    EXPECT_EQ(p->GetValue(), -1);
    p->SetRemember(true);
    p->SetValue(1);
    // StoreParam acts on the remember flag: set, it writes the value; cleared, as for q below, it
    // deletes the stored choice.
    filer.StoreParam(*p);

    auto q = filer.CreateParam(mtConfirmation, QStringLiteral("q"), buttons, -1);
    EXPECT_TRUE(q->GetRemember());
    EXPECT_EQ(q->GetValue(), 1);
    q->SetRemember(false);
    filer.StoreParam(*q);
    // The deletion has reached the file already, while the store is still alive.
    EXPECT_FALSE(QString::fromUtf8(readAll(file())).contains(QStringLiteral("<q>")));
    EXPECT_FALSE(filer.CreateParam(mtConfirmation, QStringLiteral("q"), buttons, -1)->GetRemember());

    // Without a key nothing is remembered or stored.
    auto n = filer.CreateParam(mtConfirmation, QString(), buttons, -1);
    // An inactive parameter ignores SetRemember(true), so GetRemember stays false even after the
    // call.
    EXPECT_FALSE(n->IsActive());
    n->SetRemember(true);
    n->SetValue(0);
    filer.StoreParam(*n);
    EXPECT_FALSE(n->GetRemember());

    // The null store never remembers.
    filer.SetConfig(std::make_shared<TMsgDlgUserChoiceParamFilerConfigNull>());
    // The filer now asks the null store. It accepts the call to StoreParam without an error, but
    // the next parameter for the same key starts unremembered.
    auto z = filer.CreateParam(mtConfirmation, QStringLiteral("q"), buttons, -1);
    z->SetRemember(true);
    z->SetValue(0);
    filer.StoreParam(*z);
    EXPECT_FALSE(filer.CreateParam(mtConfirmation, QStringLiteral("q"), buttons, -1)->GetRemember());
}

TEST_F(UserDialogsTest, SameValueTwiceDoesNotRewriteTheFile)
{
    TMsgDlgUserChoiceParamFilerConfigXML store(file());
    TOrvMsgDlgUserChoiceParamFilerKey key(mtWarning, QStringLiteral("k"), QStringLiteral("Ok"));
    store.Write(key, 2);
    // With the file removed, a save would bring it back. Its absence after the second Write shows
    // that an equal value causes no save.
    ASSERT_TRUE(QFile::remove(file()));
    store.Write(key, 2);
    EXPECT_FALSE(QFile::exists(file()));
    store.Write(key, -1); // negative values are never stored
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(UserDialogsTest, DocumentWithAnotherRootIsNeverReadOrChanged)
{
    // The inside has the expected shape, so only the root name can make the store invalid. Write
    // and Delete then do nothing, and the file must stay the same byte for byte.
    const QByteArray other = "<Other><3><Ok><k>1</k></Ok></3></Other>";
    writeAll(file(), other);
    TMsgDlgUserChoiceParamFilerConfigXML store(file());
    TOrvMsgDlgUserChoiceParamFilerKey key(mtConfirmation, QStringLiteral("k"), QStringLiteral("Ok"));
    EXPECT_FALSE(store.Valid());
    EXPECT_FALSE(store.Exists(key));
    store.Write(key, 0);
    store.Delete(key);
    EXPECT_EQ(readAll(file()), other);
}

TEST_F(UserDialogsTest, DeletingAChoiceOnlyInTheFileReadsItThenRemovesIt)
{
    writeAll(file(), "<?xml version=\"1.0\"?>\n<DlgUserChoiceParams>\n <3>\n  <Да-Нет>\n   <keep>0</keep>\n"
                     "   <drop>1</drop>\n  </Да-Нет>\n </3>\n</DlgUserChoiceParams>\n");
    TMsgDlgUserChoiceParamFilerConfigXML store(file());
    // Delete is the first call on this store, so no lookup has asked for the key before and it has
    // to find drop in the file by itself. The neighbour keep under the same captions must survive
    // the save.
    store.Delete(TOrvMsgDlgUserChoiceParamFilerKey(mtConfirmation, QStringLiteral("drop"), QStringLiteral("Да-Нет")));
    const QString text = QString::fromUtf8(readAll(file()));
    EXPECT_FALSE(text.contains(QStringLiteral("drop")));
    EXPECT_TRUE(text.contains(QStringLiteral("<keep>0</keep>")));
}

TEST_F(UserDialogsTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    auto sink = std::make_shared<LogSink>();
    // The sink goes into a factory shared by the whole process, so it is taken out again at the
    // end of the test.
    TOrvAppComponentFactory::Instance().SetAppEvent(sink);
    const QByteArray damaged = "<DlgUserChoiceParams><3><Ok><k>1</Ok>";
    // Well formed, with every tag closed, but nested 5000 levels deep. Such a file is treated as
    // damaged too.
    const QByteArray deep = QByteArray("<DlgUserChoiceParams>") + QByteArray("<a>").repeated(5000) +
                           QByteArray("</a>").repeated(5000) + QByteArray("</DlgUserChoiceParams>");
    for (const QByteArray &bad : {damaged, QByteArray("<DlgUserChoiceParams>x</Other>"), QByteArray("\xFF\xFE<a>"),
                                  QByteArray("<Other/>"), deep}) {
        sink->logs.clear();
        writeAll(file(), bad);
        TMsgDlgUserChoiceParamFilerConfigXML store(file());
        EXPECT_TRUE(store.Valid());
        EXPECT_FALSE(QFile::exists(file()));
        // From the second round on, a .bad file from the round before is already there and must be
        // replaced. QFile::rename alone refuses an existing target.
        EXPECT_EQ(readAll(file() + QStringLiteral(".bad")), bad);
        // Must be an ASSERT, because the next line indexes the list.
        ASSERT_EQ(sink->logs.size(), 1);
        EXPECT_TRUE(sink->logs[0].contains(QStringLiteral(".bad")));
        TOrvMsgDlgUserChoiceParamFilerKey key(mtWarning, QStringLiteral("k"), QStringLiteral("Ok"));
        EXPECT_FALSE(store.Exists(key));
        store.Write(key, 3); // the store works on from empty
        // A second store reads the value back, so the file was written anew after the damaged one
        // was moved.
        EXPECT_EQ(TMsgDlgUserChoiceParamFilerConfigXML(file()).Read(key), 3);
        QFile::remove(file());
    }
    TOrvAppComponentFactory::Instance().SetAppEvent(nullptr);
}

TEST_F(UserDialogsTest, EmptyFileAndWindowsCodePageAreRead)
{
    // An empty file counts as an empty store and not as a damaged one, so no .bad copy appears.
    writeAll(file(), QByteArray());
    EXPECT_TRUE(TMsgDlgUserChoiceParamFilerConfigXML(file()).Valid());
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".bad")));
    // "Да" in Windows-1251.
    writeAll(file(), "<?xml version=\"1.0\" encoding=\"windows-1251\"?><DlgUserChoiceParams><0><\xC4\xE0>"
                     "<k>4</k></\xC4\xE0></0></DlgUserChoiceParams>");
    TMsgDlgUserChoiceParamFilerConfigXML store(file());
    // The declared encoding must be applied to element names as well as to text, or the caption in
    // the key would not match the two bytes in the file.
    EXPECT_EQ(store.Read(TOrvMsgDlgUserChoiceParamFilerKey(mtWarning, QStringLiteral("k"), QStringLiteral("Да"))), 4);
}

TEST(UserSwitches, ReaderAnswersAndDefaultsToFalse)
{
    // Without a reader every switch reads as false. The reader is global, so the test ends by
    // setting it back to null.
    EXPECT_FALSE(ReadConfigBool(QStringLiteral("User\\EmergencyExit")));
    SetConfigBoolReader([](const QString &p) { return p == QLatin1String("User\\EmergencyExit"); });
    EXPECT_TRUE(ReadConfigBool(QStringLiteral("User\\EmergencyExit")));
    EXPECT_FALSE(ReadConfigBool(QStringLiteral("User\\Other")));
    SetConfigBoolReader(nullptr);
}

TEST(ControlUtils, IntegerText)
{
    // Accepted is an optional minus followed by at least one digit. Leading zeros pass; a plus
    // sign, a point, a trailing minus, a lone minus and empty text do not.
    const std::pair<const char *, bool> cases[] = {{"-", false}, {"-12", true}, {"1.5", false}, {"", false},
                                                   {"007", true}, {"+1", false}, {"1-", false}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(IsIntegerText(QString::fromLatin1(text)), expected) << text;
    EXPECT_EQ(FormatDateTimeStamp(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), QStringLiteral("20240305 14:07:09"));
}

TEST(MsgUsersInfo, UniqueAndDuplicateListsAndDeleteOutOfRange)
{
    // Both lists get the same three calls. The unique one drops the second, equal entry and ends
    // with 2, the other keeps all 3.
    TMsgUsersInfo dup(false), uniq(true);
    for (TMsgUsersInfo *l : {&dup, &uniq}) {
        l->Add(1, 10, QStringLiteral("Иванов"));
        l->Add(1, 10, QStringLiteral("Иванов"));
        l->Add(2, 10, QStringLiteral("Иванов"));
    }
    EXPECT_EQ(dup.Count(), 3);
    EXPECT_EQ(uniq.Count(), 2);
    EXPECT_EQ(uniq.IndexOf(2, 10, QStringLiteral("Иванов")), 1);
    // The name is compared with regard to case.
    EXPECT_EQ(uniq.IndexOf(2, 10, QStringLiteral("иванов")), -1);
    // Delete ignores an index out of range, whereas GetItem throws EListError for one.
    dup.Delete(5);
    EXPECT_EQ(dup.Count(), 3);
    // Only one of the two equal entries goes: kinds 1, 1, 2 become 1, 2, which puts kind 2 at
    // index 1.
    dup.Remove(1, 10, QStringLiteral("Иванов"));
    EXPECT_EQ(dup.Count(), 2);
    EXPECT_EQ(dup.GetItem(1).Kind, 2);
    EXPECT_THROW(dup.GetItem(2), EListError);
}

} // namespace test_userdialogs_cpp
