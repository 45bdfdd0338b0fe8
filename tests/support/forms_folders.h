#pragma once
// Points the kernel's forms folders (the user's, the program's and the
// work folder's) at a temporary folder for the life of the object, so that
// lists that store their settings write nothing outside it; the XML
// configuration engine (the column files) is installed meanwhile.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/proto/grid/prconfig.h"

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace test_support {

class FormsFolders
{
public:
    FormsFolders()
    {
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        saved_ = {e.UserFormsPath, e.SharedFormsPath, e.DatabaseFormsPath};
        e.UserFormsPath = User();
        e.SharedFormsPath = Root() + QStringLiteral("prog/");
        e.DatabaseFormsPath = Shared();
        InitXmlConfigEngine();
    }
    ~FormsFolders()
    {
        SetConfigEngine(nullptr);
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        e.UserFormsPath = saved_[0];
        e.SharedFormsPath = saved_[1];
        e.DatabaseFormsPath = saved_[2];
    }
    FormsFolders(const FormsFolders &) = delete;
    FormsFolders &operator=(const FormsFolders &) = delete;
    QString Root() const { return dir_.path() + QLatin1Char('/'); }
    QString User() const { return Root() + QStringLiteral("user/"); }
    QString Shared() const { return Root() + QStringLiteral("work/"); }

private:
    QTemporaryDir dir_;
    QStringList saved_;
};

} // namespace test_support
