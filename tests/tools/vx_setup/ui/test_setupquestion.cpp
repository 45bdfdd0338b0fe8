// The module setups ask through the timed question once it is installed.
#include "tools/vx_setup/modules/msgsetup.h"
#include "tools/vx_setup/ui/setupquestion.h"
#include "tools/vx_setup/ui/timedquery.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace test_setupquestion_cpp {

TEST(SetupQuestion, TheAgentJobQuestionShowsTheTimedQuestion)
{
    InstallSetupHelperForms();
    InstallModuleSetupQuestion();
    const QString text = QStringLiteral("The job 'JOB_MSG_DELETE_DEAD_CLINIC' already exists.\r\nПродолжить установку?");
    QString shown;
    QTimer::singleShot(300, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = dynamic_cast<TTimedQueryForm *>(w); form && form->isVisible()) {
                shown = form->QueryText->text();
                const QString out = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
                if (!out.isEmpty())
                    form->grab().save(out + QStringLiteral("/setupquestion.png"));
                form->No->click();
            }
    });
    EXPECT_FALSE(AskSetupQuestion(text));
    EXPECT_EQ(shown, text);
    SetSetupQuestionFunc(nullptr);
}

} // namespace test_setupquestion_cpp
