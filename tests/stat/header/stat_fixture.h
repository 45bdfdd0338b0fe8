#pragma once
// The four report roots of the program environment pointed at a temporary
// folder for the life of a test, and files written there byte by byte.
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/dbkernel/base/environment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace test_support {

class StatRootsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        saved_ = {e.SharedTemplatesPath, e.PrivateTemplatesPath, e.SharedModelsPath, e.PrivateModelsPath};
        SetRoots(Root() + QStringLiteral("Stat/"), Root() + QStringLiteral("Priv/"));
        e.SharedModelsPath = Root() + QStringLiteral("Models/");
        e.PrivateModelsPath = Root() + QStringLiteral("PrivModels/");
    }
    void TearDown() override
    {
        FreeIniFileCash();
        TKrnEnvironment &e = KrnEnv();
        e.SharedTemplatesPath = saved_[0];
        e.PrivateTemplatesPath = saved_[1];
        e.SharedModelsPath = saved_[2];
        e.PrivateModelsPath = saved_[3];
    }
    static void SetRoots(const QString &shared, const QString &priv)
    {
        KrnEnv().SharedTemplatesPath = shared;
        KrnEnv().PrivateTemplatesPath = priv;
    }
    QString Root() const { return dir_.path() + QLatin1Char('/'); }
    // Writes the bytes to the path below the temporary folder, spelled as
    // it stands on disk (folders made as needed); answers the full path.
    QString Put(const QString &relative, const QByteArray &bytes) const
    {
        const QString path = Root() + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }
    // The names of the files below the temporary folder, sorted.
    QStringList Files() const
    {
        QStringList out;
        const QString root = Root();
        std::function<void(const QString &)> walk = [&](const QString &d) {
            for (const QFileInfo &fi : QDir(d).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
                if (fi.isDir())
                    walk(fi.filePath());
                else
                    out << fi.filePath().mid(root.size());
            }
        };
        walk(root);
        return out;
    }

private:
    QTemporaryDir dir_;
    QStringList saved_;
};

} // namespace test_support
