#include "orv_lib/stat/ui/list/statitemusage.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/proto/lists/statquery.h"
#include "orv_lib/stat/batch/batchtree.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/ui/dialogs/dialogparts.h"
#include "orv_lib/stat/ui/list/statlist.h"

#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

TBatchItemUsageInfoDialog::TBatchItemUsageInfoDialog(QWidget *Owner) : TorvCustomForm(Owner)
{
    setObjectName(QStringLiteral("BatchItemUsageInfoDialog"));
    setWindowFlags(Qt::Dialog);
    resize(640, 400);
    LC1 = new TLC(this);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts({QString::fromUtf8("1=Пакетные запросы использующие элемент '%s' (%s)"),
                    QString::fromUtf8("2=Анализ зависимостей пакетных запросов...")});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bOk = statdialogs::Button(this, "bOk", QStringLiteral("OK"));
    bOk->setDefault(true);
    layout->addStretch(1);
    layout->addWidget(statdialogs::ButtonPanel(this, "pBottom", {bOk}));
    connect(bOk, &QPushButton::clicked, this, [this] { ModalResult = 1; });
}

void TBatchItemUsageInfoDialog::Setup(const TStatReport &Item, TDBAccess *Access, TReportServer *Server)
{
    setWindowTitle(Format(LC1->GetConst(1), Item.Title, GetFileName(Item)));
    // The embedded list hides its empty groups.
    SetStatListOpenFlags(4);
    RegisterFormClass<TfStatList>();
    List = CreateForm<TfStatList>(this);
    List->setWindowFlags(Qt::Widget);
    List->FreeOnClose = false;
    List->Access = Access;
    List->Server = Server;
    List->SetEmbedded();
    // Only the list: the tools of the catalogue act on other windows.
    List->ToolBar->hide();
    List->StatusBar->hide();
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    delete layout->takeAt(0); // the placeholder stretch
    layout->insertWidget(0, List, 1);
    List->LoadAllReports(1, false);
    List->FilterReports(
        [&Item](const TStatReport &Batch) {
            TBatchTreeStorage tree;
            tree.LoadFromReport(Batch);
            return tree.ContainsReport(Item);
        },
        LC1->GetConst(2));
    List->show();
}

void TBatchItemUsageInfoDialog::showEvent(QShowEvent *Event)
{
    TorvCustomForm::showEvent(Event);
    // Every group, whatever the catalogue last showed.
    if (List && List->IsLoaded()) {
        List->lbGroups->setCurrentRow(0);
        List->ShowGroup(0);
    }
}

void ShowBatchItemUsage(const TStatReport &Item, TDBAccess *Access, TReportServer *Server, QWidget *Parent)
{
    RegisterFormClass<TBatchItemUsageInfoDialog>();
    TBatchItemUsageInfoDialog dialog(Parent);
    RunFactoryPhases(&dialog);
    dialog.Setup(Item, Access, Server);
    dialog.ShowModal();
}
