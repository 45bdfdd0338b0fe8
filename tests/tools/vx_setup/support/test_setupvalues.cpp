// The setup program's shared values and text helpers, and the store of
// localized constant sets.
#include "tools/vx_setup/modules/lcform.h"
#include "tools/vx_setup/support/setupvalues.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_setupvalues_cpp {

// Decodes the literals as UTF-8, so that the tables below can hold Cyrillic and other non-ASCII
// text as plain char pointers.
QString u(const char *s) { return QString::fromUtf8(s); }

TEST(SetupValues, HtmlToPlainText)
{
    // Shows what is turned into text and what merely vanishes. An opening P becomes a line break
    // and its closing tag nothing; &emsp; becomes two spaces; table and font tags, &times; and
    // &loz; disappear. The spelling <BR /> is dropped without a break, while <br> gives one.
    const struct {
        const char *html, *plain;
    } cases[] = {
        {"a<br>b&nbsp;c", "a\r\nb c"},
        {"<P>one</P><p>two</p>", "\r\none\r\ntwo"},
        {"Drug<SUP>&reg;</SUP> and Name&REG;", "Drug\u00AE and Name\u00AE"},
        {"5&mdash;10 &amp; more&emsp;x", "5\u201410 & more  x"},
        {"<TABLE width=\"100%\" border=\"1\"><TR><TD Align=Center><B>1</B></TD><td><i>2</i></td></TR></TABLE>", "12"},
        {"<CENTER>x<SUB>2</SUB>&times;&loz;</center><BR />", "x2"},
        // what the list does not name stays
        {"<u>kept</u> &lt; &copy;", "<u>kept</u> &lt; &copy;"},
        // "&amp;" is replaced before "&nbsp;": an escaped entity becomes one
        {"&amp;nbsp;", " "},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HtmlToPlainText(u(c.html)), u(c.plain)) << c.html;
}

TEST(SetupValues, TrailingBackslashReleaseAndFolders)
{
    EXPECT_EQ(EnsureTrailingBackslash(QStringLiteral("C:\\Base")), QStringLiteral("C:\\Base\\"));
    EXPECT_EQ(EnsureTrailingBackslash(QStringLiteral("C:\\Base\\")), QStringLiteral("C:\\Base\\"));
    // An empty path stays empty; a lone backslash would turn "no folder" into the root of a drive.
    EXPECT_EQ(EnsureTrailingBackslash(QString()), QString());
    // The release is fixed here as text, while the release tests compare with GetProgramRelease()
    // itself, so a new release changes this line.
    EXPECT_EQ(GetProgramRelease(), QStringLiteral("7.50.22.R"));

    // The private and the local folder are put in capitals. The database folder keeps its letter
    // case and gets a closing backslash instead.
    SetSetupFolders(u("\\\\srv\\priv"), u("c:\\local\\tessaron"), u("\\\\srv\\base"));
    // SetSetupFolders() does not receive this value; it is set by hand so that ClearSetupFolders()
    // can be seen to empty it too.
    SetupClientIni = QStringLiteral("C:\\VARNODEX.INI");
    EXPECT_EQ(SetupPrivateFolder, u("\\\\SRV\\PRIV"));
    EXPECT_EQ(SetupLocalFolder, u("C:\\LOCAL\\TESSARON"));
    EXPECT_EQ(SetupDatabaseFolder, u("\\\\srv\\base\\"));
    ClearSetupFolders();
    EXPECT_TRUE(SetupPrivateFolder.isEmpty() && SetupLocalFolder.isEmpty() && SetupDatabaseFolder.isEmpty() &&
                SetupClientIni.isEmpty());

    InitSetupBuildTexts();
    EXPECT_FALSE(SetupBuildVersion.isEmpty());
    EXPECT_LE(SetupBuildVersion.size(), 4);
    EXPECT_TRUE(SetupBuildText.startsWith(QLatin1Char('B')));
    EXPECT_LE(SetupBuildText.size(), 16);
    EXPECT_EQ(SetupBuildDate.size(), 8);
}

TEST(LcForm, SetsAndTheCaptionsOfConfigurationNodes)
{
    QTemporaryDir dir;
    // Has to be set before InitAllConfig(), so that the configuration works in the temporary
    // folder. The path needs its closing slash.
    KrnEnv().UserProfilePath = dir.path() + QLatin1Char('/');
    InitAllConfig();
    TCfgNode *daz = AllConfigRoot()->GetNode(QStringLiteral("DazForms"));
    // Both nodes get their captions before GetLcForm() is called, so the check further down can
    // tell a replaced caption from a kept one.
    daz->DefineGroup(QStringLiteral("Forms"));
    TCfgNode *other = AllConfigRoot()->GetNode(QStringLiteral("OtherForms"));
    other->DefineGroup(QStringLiteral("Kept caption"));

    TLcForm *lc = GetLcForm();
    EXPECT_EQ(GetLcForm(), lc);
    EXPECT_EQ(TLcForm::SetNames().size(), 33);
    EXPECT_EQ(TLcForm::SetNames().first(), QStringLiteral("GlossLc"));
    EXPECT_EQ(TLcForm::SetNames().last(), QStringLiteral("LabConst"));
    // A name in the list without a set behind it would give a null pointer here.
    for (const QString &name : TLcForm::SetNames())
        EXPECT_NE(lc->Set(name), nullptr) << name.toStdString();
    // The word forms the domain steps read.
    const struct {
        int key;
        const char *text;
    } words[] = {{5, "Форматированный текст"}, {24, "лет"}, {25, "год"}, {26, "года"}, {27, "месяц"},
                 {28, "месяца"}, {29, "месяцев"}, {34, "дн"}, {35, "дней"}, {36, "день"}, {37, "дня"}};
    for (const auto &w : words)
        EXPECT_EQ(lc->Common->GetConst(w.key), u(w.text)) << w.key;

    // A node named by a constant takes it; another keeps its caption.
    EXPECT_EQ(daz->EditProps()->Caption(), u("Формы ЭМК"));
    EXPECT_EQ(other->EditProps()->Caption(), QStringLiteral("Kept caption"));
    // Taken down in the reverse order of setting up: first the constants, then the configuration
    // whose captions they filled.
    FreeLcForm();
    FinalizeAllConfig();
}

} // namespace test_setupvalues_cpp
