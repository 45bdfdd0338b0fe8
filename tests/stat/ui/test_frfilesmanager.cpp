// The FastReport layouts of a report: the index FR.ini read (lines of one,
// two and three items, files without a line) and written byte for byte
// as the Windows clients read it, and the files manager attaching,
// copying, renaming, deleting and designing layouts, with the index kept
// when the list is empty.
#include "tests/stat/header/stat_fixture.h"

#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/design/statquery.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/platform/report/reportengine.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/win/machinesettings.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/models/frfiles.h"
#include "orv_lib/stat/ui/options/frfilesmanager.h"
#include "orv_lib/stat/ui/options/optionsservices.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace test_frfilesmanager_cpp {

class FRFiles : public test_support::StatRootsTest
{
protected:
    void SetUp() override
    {
        StatRootsTest::SetUp();
        report = CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, true, 0);
        folder = orvwin::LocalPath(GetReportFastReportDir(*report));
        messages = std::make_shared<test_support::RecordingDialog>();
        messages->recordAll = true;
        TOrvAppComponentFactory::Instance().SetDialog(messages);
    }
    void TearDown() override
    {
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        StatRootsTest::TearDown();
    }
    // A layout file of the folder (its text names it).
    QString Layout(const QString &name) const
    {
        QDir().mkpath(folder);
        QFile f(folder + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("pages=1 " + name).toUtf8());
        return folder + name;
    }
    void Index(const QByteArray &bytes) const
    {
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("FR.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray IndexBytes() const
    {
        QFile f(folder + QStringLiteral("FR.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Listed(const TfmFRFilesManager &m) const
    {
        QStringList out;
        for (int i = 0; i < m.lbFileList->count(); ++i)
            out << m.lbFileList->item(i)->text();
        return out;
    }
    QStringList OnDisk() const
    {
        return QDir(folder).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    std::unique_ptr<TfmFRFilesManager> Manager()
    {
        auto m = std::make_unique<TfmFRFilesManager>();
        m->SetReport(report.get(), &adapter);
        return m;
    }
    std::unique_ptr<TStatReport> report;
    QString folder;
    TStatFRFilesManagerAdapter adapter{nullptr};
    std::shared_ptr<test_support::RecordingDialog> messages;
};

// Each layout of the folder with its flag and title: a line of one item
// leaves the layout enabled and untitled, a third item is ignored, a file
// without a line is enabled and titled by its name.
TEST_F(FRFiles, TheIndexLinesGiveFlagsAndTitles)
{
    for (const char *name : {"One.fr3", "Two.fr3", "Three.fr3", "Bare.FR3", "Other.txt"})
        Layout(QLatin1String(name));
    Index("One.fr3=0\r\nTwo.fr3=0,Second\r\nthree.fr3=1,\"Third one\",x\r\nGone.fr3=0,Missing\r\n");
    const QList<TFastReportFileInfo> files = EnumFastReportFiles(*report);
    QStringList seen;
    for (const TFastReportFileInfo &f : files)
        seen << QStringLiteral("%1|%2|%3").arg(f.FileName, f.Disabled ? "off" : "on", f.GetTitle());
    EXPECT_EQ(seen, QStringList({"Bare.FR3|on|Bare", "One.fr3|on|One", "Three.fr3|on|Third one", "Two.fr3|off|Second"}));

    // The model lists read the same once the library is registered.
    RegisterStatOptionsServices();
    EXPECT_EQ(GetFastReportFiles(*report).size(), 4);
    UnregisterStatOptionsServices();
    EXPECT_TRUE(GetFastReportFiles(*report).isEmpty());
}

// Titles and flags reach FR.ini when the window closes: Windows-1251 lines
// with CR LF in list order.
TEST_F(FRFiles, ClosingWritesTheIndexByteForByte)
{
    Layout(QStringLiteral("A.fr3"));
    Layout(QStringLiteral("B.fr3"));
    auto m = Manager();
    ASSERT_EQ(Listed(*m), QStringList({"A.fr3", "B.fr3"}));
    EXPECT_EQ(m->SelectedIndex(), 0);
    EXPECT_EQ(m->edReportName->text(), QStringLiteral("A"));
    EXPECT_TRUE(m->chbAvailable->isChecked());
    m->edReportName->setText(QString());
    m->edReportName->insert(QString::fromUtf8("Отчёт за месяц"));
    m->SelectFile(1);
    m->chbAvailable->click();
    m->edReportName->insert(QStringLiteral("X"));
    m->reject();
    EXPECT_EQ(IndexBytes(), Cp1251::encode(QString::fromUtf8("A.fr3=1,\"Отчёт за месяц\"\r\nB.fr3=0,BX\r\n")));
    // Read back as written.
    const QList<TFastReportFileInfo> files = EnumFastReportFiles(*report);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].GetTitle(), QString::fromUtf8("Отчёт за месяц"));
    EXPECT_TRUE(files[1].Disabled);
}

TEST_F(FRFiles, AnEmptyListLeavesTheIndexAsItWas)
{
    Index("Old.fr3=0,Kept\r\n");
    auto m = Manager();
    EXPECT_EQ(m->lbFileList->count(), 0);
    EXPECT_FALSE(m->tbEdit->isEnabled());
    EXPECT_FALSE(m->chbAvailable->isEnabled());
    m->reject();
    EXPECT_EQ(IndexBytes(), QByteArray("Old.fr3=0,Kept\r\n"));
}

// Attaching a file whose name and first numbered name are taken stores it
// under the second numbered name; a copy takes the first free numbered
// name with the same title and flag.
TEST_F(FRFiles, AttachAndCopyTakeTheFirstFreeNumberedName)
{
    Layout(QStringLiteral("Month.fr3"));
    Layout(QStringLiteral("month_1.fr3"));
    Index("Month.fr3=0,Monthly\r\n");
    QTemporaryDir outside;
    QFile source(outside.filePath(QStringLiteral("Month.fr3")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("pages=2");
    source.close();
    auto m = Manager();
    m->ChooseFile = [&](const QString &start) {
        EXPECT_EQ(orvwin::LocalPath(start), folder);
        return source.fileName();
    };
    m->tbAddReportFile->click();
    EXPECT_EQ(OnDisk(), QStringList({"Month.fr3", "month_1.fr3", "Month_2.fr3"}));
    EXPECT_EQ(m->lbFileList->currentItem()->text(), QStringLiteral("Month_2.fr3"));

    m->SelectFile(0);
    m->tbCopyFile->click();
    EXPECT_EQ(OnDisk(), QStringList({"Month.fr3", "month_1.fr3", "Month_2.fr3", "Month_3.fr3"}));
    const TFastReportFileInfo &copy = m->Files().last();
    EXPECT_EQ(copy.FileName, QStringLiteral("Month_3.fr3"));
    EXPECT_EQ(copy.GetTitle(), QStringLiteral("Monthly"));
    EXPECT_TRUE(copy.Disabled);
    EXPECT_EQ(m->SelectedIndex(), m->Files().size() - 1);
}

// The name check: characters a file name cannot hold (a backslash too)
// become "_", a taken name gets a numbered one; each proposal needs OK.
TEST_F(FRFiles, RenamingChecksTheNewName)
{
    Layout(QStringLiteral("A.fr3"));
    Layout(QStringLiteral("B.fr3"));
    auto m = Manager();
    const struct {
        const char *typed;
        bool ok;
        const char *result;
        const char *question;
    } cases[] = {
        {"Fresh.fr3", true, "Fresh.fr3", nullptr},
        {"b.fr3", true, "b_1.fr3", "Файл с именем \"b.fr3\" уже существует. Принять имя файла \"b_1.fr3\"?"},
        {"a:b?.fr3", true, "a_b_.fr3", "Имя файла содержит недопустимые символы. Принять имя файла \"a_b_.fr3\"?"},
        {"..\\up.fr3", true, ".._up.fr3", "Имя файла содержит недопустимые символы. Принять имя файла \".._up.fr3\"?"},
        {"b.fr3", false, "b.fr3", "Файл с именем \"b.fr3\" уже существует. Принять имя файла \"b_1.fr3\"?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        messages->messages.clear();
        messages->replies = {c.ok ? mbOK : mbCancel};
        QString name = QString::fromUtf8(c.typed);
        EXPECT_EQ(m->CheckFileName(name), c.ok);
        EXPECT_EQ(name, QString::fromUtf8(c.result));
        EXPECT_EQ(messages->messages, c.question ? QStringList{QString::fromUtf8(c.question)} : QStringList());
    }

    m->SelectFile(0);
    m->AskName = [](const QString &caption, const QString &, QString &value, const std::function<bool(QString &)> &check) {
        EXPECT_EQ(caption, QString::fromUtf8("Изменение имени файла"));
        EXPECT_EQ(value, QStringLiteral("A.fr3"));
        value = QStringLiteral("C|D.fr3");
        return check(value);
    };
    messages->replies = {mbOK};
    m->miRenameFile->trigger();
    EXPECT_EQ(OnDisk(), QStringList({"B.fr3", "C_D.fr3"}));
    EXPECT_EQ(Listed(*m), QStringList({"C_D.fr3", "B.fr3"}));
    EXPECT_EQ(m->Files()[0].FileName, QStringLiteral("C_D.fr3"));
}

TEST_F(FRFiles, DeletingAsksFirst)
{
    Layout(QStringLiteral("A.fr3"));
    Layout(QStringLiteral("B.fr3"));
    auto m = Manager();
    messages->replies = {mbCancel, mbOK};
    m->tbDelete->click();
    EXPECT_EQ(OnDisk(), QStringList({"A.fr3", "B.fr3"}));
    m->tbDelete->click();
    EXPECT_EQ(messages->messages.value(1), QString::fromUtf8("Удалить файл \"A.fr3\"?"));
    EXPECT_EQ(OnDisk(), QStringList{"B.fr3"});
    EXPECT_EQ(Listed(*m), QStringList{"B.fr3"});
    EXPECT_EQ(m->Files().size(), 1);
    // The file gone behind the window's back: the system's refusal, the
    // list as it was.
    m->SelectFile(0);
    QFile::remove(folder + QStringLiteral("B.fr3"));
    messages->replies = {mbOK};
    m->tbDelete->click();
    EXPECT_EQ(Listed(*m), QStringList{"B.fr3"});
    EXPECT_TRUE(messages->messages.last().contains(QStringLiteral("B.fr3"))) << messages->messages.last().toStdString();
}

// Designing goes through the engine bridge: without an engine its error
// names the file; with one the designer opens on it.
TEST_F(FRFiles, DesignOpensTheEngineOnTheLayout)
{
    Layout(QStringLiteral("A.fr3"));
    auto m = Manager();
    RegisterReportEngine(nullptr);
    m->tbEdit->click();
    ASSERT_FALSE(messages->messages.isEmpty());
    EXPECT_EQ(messages->messages.last(), QStringLiteral("report engine not available: ") + folder + QStringLiteral("A.fr3"));

    TFakeReportEngine::Calls().clear();
    RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
    m->miEditReport->trigger();
    RegisterReportEngine(nullptr);
    EXPECT_TRUE(TFakeReportEngine::Calls().contains(QStringLiteral("design A.fr3"))) << TFakeReportEngine::Calls().join('|').toStdString();
}

// A new layout: the name gets ".fr3" before it is checked (an existing
// layout is never overwritten), the engine saves an empty report with its
// first page, the list shows it and the designer opens on it.
TEST_F(FRFiles, ANewLayoutIsSavedListedAndDesigned)
{
    Layout(QStringLiteral("A.fr3"));
    auto m = Manager();
    QStringList typed = {QStringLiteral("Fresh"), QStringLiteral("a")};
    m->AskName = [&typed](const QString &caption, const QString &prompt, QString &value,
                          const std::function<bool(QString &)> &check) {
        EXPECT_EQ(caption, QString::fromUtf8("Создание нового файла"));
        EXPECT_EQ(prompt, QString::fromUtf8("Задайте имя файла"));
        value = typed.takeFirst();
        return check(value);
    };
    RegisterReportEngine(nullptr);
    m->tbNewReportFile->click();
    EXPECT_EQ(messages->messages.value(0),
              QStringLiteral("report engine not available: ") + GetReportFastReportDir(*report) + QStringLiteral("Fresh.fr3"));
    EXPECT_EQ(OnDisk(), QStringList{"A.fr3"});

    TFakeReportEngine::Calls().clear();
    RegisterReportEngine([] { return std::make_unique<TFakeReportEngine>(); });
    messages->messages.clear();
    messages->replies = {mbOK};
    m->tbNewReportFile->click();
    RegisterReportEngine(nullptr);
    EXPECT_EQ(messages->messages,
              QStringList{QString::fromUtf8("Файл с именем \"a.fr3\" уже существует. Принять имя файла \"a_1.fr3\"?")});
    EXPECT_EQ(OnDisk(), QStringList({"A.fr3", "a_1.fr3"}));
    EXPECT_EQ(m->lbFileList->currentItem()->text(), QStringLiteral("a_1.fr3"));
    EXPECT_EQ(TFakeReportEngine::Calls(),
              QStringList({"clear", "page Page1", "save a_1.fr3", "clear", "load a_1.fr3", "design a_1.fr3"}));
}

} // namespace test_frfilesmanager_cpp
