#pragma once
// A configuration tree for the messaging tests: a user profile folder (the
// local settings), the common configuration laid out by its handlers (the
// styles and the messaging's settings), no rights loaded.
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/messaging/intf/msgconfig.h"
#include "orv_lib/messaging/links/hyperlinks.h"
#include "orv_lib/messaging/store/msgtexts.h"
#include "orv_lib/messaging/styles/stylescenter.h"
#include "orv_lib/proto/config/cfgcontrols.h"
#include "orv_lib/proto/config/cfgroots.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace messaging_fixture_h {

class MessagingConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEnvironment();
        FinalizeAllConfig();
        KrnEnv().UserProfilePath = dir.path() + QLatin1Char('/');
        InitCommonConfigUnit();
        RegisterStylesConfig();
        RegisterStylesConfig(); // once only
        RegisterMsgConfig();
        DefineSettingsRights(nullptr);
    }
    void TearDown() override
    {
        FreeLinkCenter();
        FreeStylesCenter();
        SetDescribeMessageHook(nullptr);
        FinalizeAllConfig();
        FreeMsgLc();
        ResetEnvironment();
    }
    // A style of a group, its font and switches as given (all on unless
    // listed in Off).
    static TCfgNode *addStyle(TCfgNode *Group, const QString &Caption, const QString &Font,
                              const QStringList &Off = {})
    {
        auto *props = static_cast<TDynamicGroupEditProps *>(Group->EditProps());
        TCfgNode *s = props->AddChild(Group, QString(), Caption);
        s->GetNode(QStringLiteral("Font"))->SetAsString(Font);
        for (const QString &o : Off)
            s->GetNode(o)->SetAsBoolean(false);
        Group->Apply(true);
        return s;
    }
    QTemporaryDir dir;
};

// Every switch of a style node.
inline const QStringList allSwitches{
    QStringLiteral("ApplyFontName"),           QStringLiteral("ApplyFontSize"),
    QStringLiteral("ApplyFontStyleBold"),      QStringLiteral("ApplyFontStyleItalic"),
    QStringLiteral("ApplyFontEffectUnderline"), QStringLiteral("ApplyFontEffectStrikeout"),
    QStringLiteral("ApplyFontColor"),          QStringLiteral("ApplyBackColor"),
    QStringLiteral("ApplyLeftIndent")};

} // namespace messaging_fixture_h
