#pragma once
// The parameter form over the filter rows of a report on the table of
// every value kind: the report designer's holder as the source, a host
// window with a scroll box as the container.
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "tests/stat/params/filters_fixture.h"
#include "tests/support/forms_folders.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QScrollArea>

namespace statprm_fixture {

using TValues = QList<std::pair<const char *, QVariant>>;

class StatPrmTest : public filters_fixture::FiltersTest
{
protected:
    // The rows' table of every kind, and a table with a duration column.
    void describe() override
    {
        FiltersTest::describe();
        kernel_db::DescribeTable(access, QStringLiteral("TIMES"), QStringLiteral("TIMES_ID"),
                                 {{QStringLiteral("TIMES_ID"), dtInteger},
                                  {QStringLiteral("MINUTES"), dtDurationMinutes}});
    }
    void SetUp() override
    {
        FiltersTest::SetUp();
        KrnEnv().SharedDocsPath = Root() + QStringLiteral("Docs/");
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        // The saved sets' index lies in the user's settings folder.
        savedSettings = GetUserSettingsPath();
        SetUserSettingsPath(forms.Root() + QStringLiteral("settings/"));
        filters->SetIndexName(QString());
        auto report = CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, false, 0);
        report->Folder = Root() + QStringLiteral("Priv/");
        Holder().SetHeader(std::move(report));
        Holder().Request->SetDBAccess(&access);
        host = std::make_unique<QWidget>();
        host->resize(700, 500);
        box = new QScrollArea(host.get());
        box->setGeometry(0, 0, 700, 500);
    }
    void TearDown() override
    {
        delete form;
        form = nullptr;
        host.reset();
        KrnEnv().UserProfilePath.clear();
        SetUserSettingsPath(savedSettings);
        FiltersTest::TearDown();
    }
    TStatReport &Header() { return *Holder().GetStatReport(); }
    // Appends a filter row with the next FILTER_ID; field rows filter KINDS.
    int Row(const char *type, const TValues &values = {})
    {
        filters->Append();
        filters->FieldByName(QStringLiteral("FILTER_ID"))->SetAsInteger(++lastId);
        filters->FieldByName(QStringLiteral("TYPE"))->SetAsString(QString::fromLatin1(type));
        filters->FieldByName(QStringLiteral("IN_TYPE"))->SetAsString(QString::fromLatin1(type));
        filters->FieldByName(QStringLiteral("ORDER"))->SetAsInteger(lastId);
        filters->FieldByName(QStringLiteral("REQUEST"))->SetAsInteger(-1);
        filters->FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("Row %1").arg(lastId));
        if (QByteArray(type) == "F") {
            filters->FieldByName(QStringLiteral("TABLE_NAME"))->SetAsString(QStringLiteral("KINDS"));
            filters->FieldByName(QStringLiteral("TABLE_ALIAS"))->SetAsString(QStringLiteral("K"));
        }
        for (const auto &[name, v] : values)
            filters->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
        filters->Post();
        return lastId;
    }
    // A new form, not bound yet.
    TfStatPrm &Make()
    {
        delete form;
        form = CreateForm<TfStatPrm>();
        return *form;
    }
    // A new form bound to the holder.
    TfStatPrm &Bind()
    {
        Make().Bind(&Holder(), box);
        return *form;
    }
    const TfStatPrm::TRowControls &Controls(int id)
    {
        const TfStatPrm::TRowControls *c = form->RowControls(id);
        EXPECT_NE(c, nullptr) << id;
        static const TfStatPrm::TRowControls none;
        return c ? *c : none;
    }
    int TitleWidth(const QString &title) const { return QFontMetrics(form->font()).horizontalAdvance(title); }

    // The form's saved sets kept in dir.
    static TStatParamSets &SetsIn(TfStatPrm &f, const QTemporaryDir &dir)
    {
        TStatParamSets &sets = f.ParamSets();
        sets.Folder = dir.path() + QLatin1Char('/');
        sets.IndexFile = dir.path() + QStringLiteral("/INIFILES_INCACHE.INI");
        return sets;
    }

    test_support::FormsFolders forms;
    QString savedSettings;
    std::unique_ptr<QWidget> host;
    QScrollArea *box = nullptr;
    TfStatPrm *form = nullptr;
};

} // namespace statprm_fixture
