#pragma once
// The run form of a small report on the stand-in: CLIENTS with its name and
// code (three rows), the parameter form bound to the report's holder inside
// the run form, the report columns taken from the result's structure, the
// messages recorded, and a report server with the workbook window for the
// tabular results.
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/report/reportserver.h"
#include "orv_lib/rgen_lib/generator/rptgen.h"
#include "orv_lib/rgen_lib/source/rptsource.h"
#include "orv_lib/rgen_lib/ui/book/f1processor.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/models/currentmodelaf.h"
#include "orv_lib/stat/ui/params/statprm.h"
#include "orv_lib/stat/ui/run/rpropform.h"
#include "tests/stat/design/build_fixture.h"
#include "tests/support/forms_folders.h"
#include "tests/support/recording_dialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

namespace runform_fixture {

class RunFormOnStandin : public build_fixture::BuildTest
{
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        // No current model of an earlier run in this process.
        TCurrentModelAF::ClearCurrentModel();
        KrnEnv().UserProfilePath = forms.Root() + QStringLiteral("profile/");
        KrnEnv().SharedDocsPath = Root() + QStringLiteral("Docs/");
        savedSettings = KrnEnv().UserSettingsPath;
        KrnEnv().UserSettingsPath = Root() + QStringLiteral("Settings/");
        dialogs = std::make_shared<test_support::RecordingDialog>();
        TOrvAppComponentFactory::Instance().SetDialog(dialogs);
        TDBAccess::RegisterDefaultDBAccess(&access);
        Holder().Header->Folder = Root() + QStringLiteral("Stat/");
        const int clients = Root(QStringLiteral("CLIENTS"));
        Field(clients, QStringLiteral("NAME"), {{"TITLE", QStringLiteral("Client")}});
        Field(clients, QStringLiteral("CODE"), {{"TITLE", QStringLiteral("Code")}});
        RegisterF1WorkbookHost();
        server = std::make_unique<TReportServer>();
        server->SetTemplateDir(Root());
        server->MarkPrintSettingsAsked();
    }
    void TearDown() override
    {
        delete run.data();
        delete params.data();
        if (TfF1Processor *w = F1Processor())
            delete w;
        SetReportWorkbookHostFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TRPropForm::DialogRunner() = nullptr;
        TRPropForm::SaveDialogRunner() = nullptr;
        TDBAccess::UnregisterDefaultDBAccess(&access);
        TOrvAppComponentFactory::Instance().SetDialog(nullptr);
        KrnEnv().UserProfilePath.clear();
        KrnEnv().SharedDocsPath.clear();
        KrnEnv().UserSettingsPath = savedSettings;
        BuildTest::TearDown();
    }
    // A run form of the report with the result kind, its parameter form
    // bound to the holder; the form is not shown.
    template <typename Form = TRPropForm>
    Form &Open(int Kind)
    {
        delete run.data();
        delete params.data();
        Holder().Header->RunOptions.ResultKind = quint8(Kind);
        Holder().OpenEmptyResult();
        params = CreateForm<TfStatPrm>();
        auto *form = CreateForm<Form>();
        run = form;
        params->Bind(&Holder(), run->sbUserParams);
        run->SetSourceDataSet(params->DataSet());
        run->TakeDataSetColumns(Holder().Cache);
        run->SetReport(Holder().Header.get(), params, nullptr);
        run->RGen->SetServer(server.get());
        return *form;
    }
    TStatReport &Report() { return *params->GetStatReport(); }
    // The messages shown so far, and forgotten.
    QStringList Messages()
    {
        const QStringList out = dialogs->messages;
        dialogs->messages.clear();
        return out;
    }

    test_support::FormsFolders forms;
    std::shared_ptr<test_support::RecordingDialog> dialogs;
    std::unique_ptr<TReportServer> server;
    QPointer<TfStatPrm> params;
    QPointer<TRPropForm> run;
    QString savedSettings;
};

} // namespace runform_fixture
