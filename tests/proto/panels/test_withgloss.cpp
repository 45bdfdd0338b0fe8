// The base of list windows and record editors: made by the form factory,
// registered by name, its glossary places doing nothing.
#include "orv_lib/common/core/classreg.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/proto/ui/panels/withgloss.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace test_withgloss {

// A small concrete form to try the base on. Its FormCreate runs the base's step, then
// InitGlossary, and sets Created last, so a true flag tells that both calls came back.
class TfmGlossDemo : public TWithGlossForm
{
    ORV_COMPONENT_CLASS(TfmGlossDemo, TWithGlossForm)
public:
    explicit TfmGlossDemo(QWidget *Owner = nullptr) : TWithGlossForm(Owner)
    {
        // The form is the parent, so Qt deletes the edit with it and Edit needs no delete of its
        // own.
        Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("Edit"));
    }
    QLineEdit *Edit;

protected:
    void FormCreate() override
    {
        TWithGlossForm::FormCreate();
        InitGlossary(this);
        Created = true;
    }

public:
    bool Created = false;
};

TEST(WithGlossForm, MadeByTheFactoryWithGlossaryPlacesThatDoNothing)
{
    InstallWithGlossForm();
    EXPECT_TRUE(ClassInheritsFromName(TWithGlossForm::ClassInfo(), QStringLiteral("TorvCustomForm")));
    EXPECT_NE(GetTranslator()->FindClass(QStringLiteral("TWithGlossForm")), nullptr);

    // A window keeps its state in the user's folders.
    QTemporaryDir dir;
    // The reset comes before the paths are set, since it would otherwise undo them.
    ResetEnvironment();
    QDir().mkpath(dir.filePath(QStringLiteral("prog")));
    SetProgramFileName(dir.filePath(QStringLiteral("prog/varnodex")));
    KrnEnv().UserProfilePath = dir.filePath(QStringLiteral("profile")) + QLatin1Char('/');
    // Declared after the folder and before the form, so on leaving the test the form goes first,
    // while its paths still hold, then the environment, then the folder.
    const auto reset = OnScopeExit([] {
        SetProgramFileName(QString());
        ResetEnvironment();
    });
    std::unique_ptr<TfmGlossDemo> form(CreateForm<TfmGlossDemo>());
    EXPECT_TRUE(form->Created);
    EXPECT_FALSE(form->GlossaryEnabled());
    // As the record panel fills it.
    TGlossaryControlInfo info{};
    info.FieldName = QStringLiteral("NAME");
    info.KeyFields = QStringLiteral("PATIENTS_ID");
    info.DisplayLabel = QStringLiteral("Name");
    RegisterGlossaryControl(form.get(), form->Edit, info);
    // Registering leaves the edit's text empty and the caller's info as it was.
    EXPECT_EQ(form->Edit->text(), QString());
    EXPECT_EQ(info.FieldName, QStringLiteral("NAME"));
}

} // namespace test_withgloss
