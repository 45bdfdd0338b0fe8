#pragma once
// A program folder of its own for the localization tests: parameter 0
// points into a temporary folder, the language choice and the process-wide
// tables start afresh and are freed afterwards.

#include "orv_lib/common/app/helpmap.h"
#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/langfiles.h"
#include "orv_lib/common/lang/langproc.h"
#include "orv_lib/common/lang/lcconst.h"
#include "orv_lib/common/sys/shellprocs.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>

struct LangTestEnv {
    QTemporaryDir dir;
    QString prog;
    QLocale savedLocale;

    explicit LangTestEnv(const QStringList &args = {}, const QString &programName = QStringLiteral("prog"))
    {
        prog = dir.path() + QLatin1Char('/') + programName;
        reset();
        TParamStrUtil::SetParams(QStringList{prog} + args);
    }
    ~LangTestEnv()
    {
        reset();
        TParamStrUtil::SetParams({});
        QLocale::setDefault(savedLocale);
    }
    static void reset()
    {
        FreeLCC();
        FreeOrvLocalData();
        FinalizeLanguage();
        ResetTroublesSettings();
    }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // Lines joined with CR LF (and one after the last) in a code page.
    void write(const QString &name, const QStringList &lines, int codePage = 1251) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("cannot write ") + name);
        for (const QString &l : lines)
            f.write(EncodeLangText(l, codePage) + QByteArrayLiteral("\r\n"));
    }
    QByteArray bytes(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList lines(const QString &name, int codePage = 1251) const { return ReadLangFileLines(path(name), codePage); }
};
