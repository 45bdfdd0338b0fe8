#pragma once
// The report server component: the database access reports run on and the
// folders where report templates and temporary report files live.  Each
// folder is also recorded for the current user in the registry under
// Software\<RegPath> ("Template" and "TempDir"), where the report tools of
// the installation read it.

#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/platform/rtl/classes.h"

#include <QtCore/QPointer>
#include <QtCore/QString>


class TReportServer : public TComponent
{
    Q_OBJECT
public:
    explicit TReportServer(QObject *owner = nullptr);
    ~TReportServer() override;
    QString ClassName() const override { return QStringLiteral("TReportServer"); }

    TDBAccess *Access() const { return access_; }
    void SetAccess(TDBAccess *value) { access_ = value; }
    // The registry key under Software\ of the current user; empty: the
    // folders are not recorded.
    QString RegPath;
    // Whether report texts are translated into the interface language.
    bool DoTranslate = true;

    QString TemplateDir() const { return templateDir_; }
    QString TempDir() const { return tempDir_; }
    // A non-empty value gets a trailing "\" when it lacks one.  With a
    // RegPath the value is also written to the registry (the key created
    // when missing); ERegistryException when it cannot be written.
    void SetTemplateDir(const QString &value);
    void SetTempDir(const QString &value);

private:
    void store(QString &field, const QString &value, const QString &regName);
    QPointer<TDBAccess> access_;
    QString templateDir_;
    QString tempDir_;
};
