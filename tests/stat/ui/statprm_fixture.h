#pragma once
// The parameter form over the filter rows of a report on a table of every
// value kind: the report designer's holder as the source, a host window
// with a scroll box as the container.
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/stat/header/statreport.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "tests/stat/design/design_fixture.h"
#include "tests/support/forms_folders.h"

#include <QtWidgets/QScrollArea>

namespace statprm_fixture {

using TValues = QList<std::pair<const char *, QVariant>>;

class StatPrmTest : public design_fixture::DesignTest
{
protected:
    void describe() override
    {
        DesignTest::describe();
        kernel_db::DescribeTable(access, QStringLiteral("KINDS"), QStringLiteral("KINDS_ID"),
                                 {{QStringLiteral("KINDS_ID"), dtInteger},
                                  {QStringLiteral("S"), dtString},
                                  {QStringLiteral("MEMO"), dtMemo},
                                  {QStringLiteral("NUM"), dtNumeric},
                                  {QStringLiteral("DT"), dtDateTime},
                                  {QStringLiteral("FLAG"), dtBoolean},
                                  {QStringLiteral("STATE"), dtInteger},
                                  {QStringLiteral("MINUTES"), dtDurationMinutes}},
                                 QString(), 20);
        access.ExecSQL("update METAFIELD set CUSTOM = 'LookupKeys=1,2,3' + char(13) + char(10) + "
                       "'LookupValues=New,Open,Closed' where TABLE_NAME = 'KINDS' and FIELD_NAME = 'STATE'");
    }
    void SetUp() override
    {
        DesignTest::SetUp();
        KrnEnv().SharedDocsPath = Root() + QStringLiteral("Docs/");
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        filters = Holder().TFilters;
        filters->SetIndexName(QString());
        auto header = CreateStatReport(QStringLiteral("REP"), QStringLiteral("Report"), 0, false, false, 0);
        header->Folder = Root() + QStringLiteral("Priv/");
        Holder().SetHeader(std::move(header));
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
        DesignTest::TearDown();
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

    test_support::FormsFolders forms;
    TOrvClientDataSet *filters = nullptr;
    std::unique_ptr<QWidget> host;
    QScrollArea *box = nullptr;
    TfStatPrm *form = nullptr;
    int lastId = 0;
};

} // namespace statprm_fixture
