/*
 * Checks how the interface language picks the settings section of special fonts and how
 * FontCharset answers for fonts listed there. Language and settings file name are global to the
 * process, so the fixture saves both, points the settings at a file in a temporary folder and
 * restores them afterwards.
 */
#include "orv_lib/rgen_lib/fonts/fontcharset.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/dbkernel/base/environment.h"

#include "tests/rgen_lib/settings/rgen_test_ini.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace test_fontcharset_cpp {

// The interface language and the settings file changed for one test.
class FontCharsetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        EnsureLanguageInitialized();
        // The first argument false reads the language, true sets it, as in TearDown.
        savedLang_ = AccessCurrentLang(false, lang_Default);
        savedSettings_ = GetSettingsFileName();
        settings_ = dir_.filePath(QStringLiteral("VARNODEX.VER"));
    }
    void TearDown() override
    {
        AccessCurrentLang(true, savedLang_);
        SetSettingsFileName(savedSettings_);
        TIFileCash::DeleteFile(settings_);
    }
    void WriteSettings(const QByteArray &text)
    {
        rgentest::WriteFileBytes(settings_, text);
        SetSettingsFileName(settings_);
    }

    QTemporaryDir dir_;
    QString settings_;
    QString savedSettings_;
    TInternationalLang savedLang_ = lang_Default;
};

} // namespace test_fontcharset_cpp

using test_fontcharset_cpp::FontCharsetTest;

TEST_F(FontCharsetTest, SectionByLanguage)
{
    // The default language gives the ending ERR and Lang_ANY three question marks; the others give
    // their own code.
    const std::pair<TInternationalLang, const char *> cases[] = {
        {lang_Default, "SPECIAL_FONT_CHARSET_ERR"}, {lang_FRA, "SPECIAL_FONT_CHARSET_FRA"},
        {lang_RUS, "SPECIAL_FONT_CHARSET_RUS"},     {lang_ENG, "SPECIAL_FONT_CHARSET_ENG"},
        {Lang_ANY, "SPECIAL_FONT_CHARSET_???"}};
    for (const auto &c : cases) {
        AccessCurrentLang(true, c.first);
        EXPECT_EQ(SpecialFontCharsetSection(), QString::fromLatin1(c.second));
    }
}

// A font listed under the Russian interface keeps the default character
// set; others take the given one; names compare without regard to case and
// the answer stays for the process.
TEST_F(FontCharsetTest, ListedFontsKeepDefaultCharset)
{
    // File and language must be in place before the first FontCharset call, because its answers
    // stay.
    WriteSettings("[SPECIAL_FONT_CHARSET_RUS]\r\n1=Wingdings Test\r\nx=Symbol Test\r\n"
                  "[SPECIAL_FONT_CHARSET_ENG]\r\n1=Only English Test\r\n");
    AccessCurrentLang(true, lang_RUS);
    EXPECT_EQ(FontCharset(QStringLiteral("Wingdings Test"), 204), DEFAULT_CHARSET);
    EXPECT_EQ(FontCharset(QStringLiteral("SYMBOL TEST"), 204), DEFAULT_CHARSET);
    EXPECT_EQ(FontCharset(QStringLiteral("Arial Test"), 204), 204);
    EXPECT_EQ(FontCharset(QStringLiteral("Only English Test"), 204), 204);

    // The new file lists Arial and no longer Wingdings, but the earlier answers hold: Arial still
    // gets 204, and Wingdings gets DEFAULT_CHARSET although 0 is passed.
    WriteSettings("[SPECIAL_FONT_CHARSET_RUS]\r\n1=Arial Test\r\n");
    EXPECT_EQ(FontCharset(QStringLiteral("arial test"), 204), 204);
    EXPECT_EQ(FontCharset(QStringLiteral("wingdings test"), 0), DEFAULT_CHARSET);
}
