#include "orv_lib/proto/ui/main/protomain.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/proto/ui/lists/listregistry.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

namespace protomain_cpp {

TfProtoMain *&mainForm()
{
    static TfProtoMain *m = nullptr;
    return m;
}

TDBData *&pendingModule()
{
    static TDBData *m = nullptr;
    return m;
}

} // namespace protomain_cpp

TProtoMainHostHooks &ProtoMainHostHooks()
{
    static TProtoMainHostHooks hooks;
    return hooks;
}

TfProtoMain *ProtoMain() { return protomain_cpp::mainForm(); }

// ------------------------------------------------------------ data module

TSingleTableDataModule::TSingleTableDataModule(QObject *Owner) : TDBData(Owner) {}

QString TSingleTableDataModule::GetDocumentName(const QString &Name) const
{
    return QStringLiteral("%1_%2").arg(TDBData::GetDocumentName(Name), TableName);
}

void TSingleTableDataModule::FormCreate() { TDBData::FormCreate(); }

// ------------------------------------------------------------ main form

TfProtoMain::TfProtoMain(QWidget *Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("fProtoMain"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainMenuBar = new QMenuBar(this);
    layout->setMenuBar(MainMenuBar);
    mmBase = MainMenuBar->addMenu(QStringLiteral("Base"));
    NL = mmBase->addSeparator();
    mRepl = mmBase->addAction(QStringLiteral("Репликационные настройки"));
    NL1 = mmBase->addSeparator();
    Exit1 = mmBase->addAction(QStringLiteral("Exit"));
    mStat = MainMenuBar->addMenu(QStringLiteral("Statistique"));
    mStatList = mStat->addAction(QStringLiteral("Reports list"));
    mQueryBatches = mStat->addAction(QStringLiteral("Пакеты запросов"));
    mQueryBatches->setVisible(false);
    mmHelp = MainMenuBar->addMenu(QStringLiteral("Help"));
    mmAbout = mmHelp->addAction(QStringLiteral("About"));
    mWind = new QMenu(this);
    mMain = new QMenu(this);
    mComb = new QMenu(this);
    LC1 = new TLC(this);
    RepLC = new TLC(this);
    lcDBErrors = new TLC(this);
}

TfProtoMain::~TfProtoMain()
{
    if (protomain_cpp::mainForm() == this)
        protomain_cpp::mainForm() = nullptr;
}

void TfProtoMain::FormCreate() { protomain_cpp::mainForm() = this; }

TDBListForm *TfProtoMain::OpenDocumentByName(const QString &, const QString &, const QString &, bool,
                                             const TDocumentOpenParams *)
{
    return nullptr;
}
QWidget *TfProtoMain::EmbedForm(QWidget *Form, QWidget *, const QRect &) { return Form->parentWidget(); }
bool TfProtoMain::HandleOleError(const std::exception &, QString &) { return false; }
void TfProtoMain::ShowConstraintError(QString &) {}
void TfProtoMain::HandleDBError(const std::exception &, int, QString &) {}
bool TfProtoMain::ShowContextHelp(quint16, int, bool &CallHelp)
{
    CallHelp = false;
    return false;
}
void TfProtoMain::GetLinkVTSIniName(QString &) {}
bool TfProtoMain::IsAdministrator() { return false; }
void TfProtoMain::ReassignDocumentName(const QString &Name, TOrvClass, QString &NewName) { NewName = Name; }
TDBListForm *TfProtoMain::OpenDocument(const QString &, TOrvClass, const QString &, TOpenListFlags,
                                       const TDocumentOpenParams *)
{
    return nullptr;
}
TDBListForm *TfProtoMain::OpenTreeList(TOrvClass DataModuleClass, TOrvClass ListFormClass, const QString &Caption,
                                       TOpenListFlags Flags)
{
    return OpenListOfKind(DataModuleClass, ListFormClass, ListKind::Tree, Caption, Flags);
}
TDBListForm *TfProtoMain::OpenListFor(QWidget *Parent, const QString &Name, TDBRequest *Request,
                                      TOrvClass ListFormClass, TOpenListFlags Flags)
{
    return OpenListForm(Parent, Name, Request, ListFormClass, QString(), Flags);
}
TDBListForm *TfProtoMain::OpenListForm(QWidget *, const QString &, TDBRequest *, TOrvClass, const QString &,
                                       TOpenListFlags)
{
    return nullptr;
}
TDBListForm *TfProtoMain::OpenListOfKind(TOrvClass DataModuleClass, TOrvClass ListFormClass, int Kind,
                                         const QString &Caption, TOpenListFlags Flags)
{
    return CreateListForm(DataModuleClass, ListFormClass, Kind, Caption, QString(), Flags);
}
TDBListForm *TfProtoMain::CreateListForm(TOrvClass, TOrvClass, int, const QString &, const QString &, TOpenListFlags)
{
    return nullptr;
}
TDBListForm *TfProtoMain::OpenTableList(const QString &, TOrvClass, const QString &, TOpenListFlags) { return nullptr; }
void TfProtoMain::GetFieldDisplayValue(TDBCache *, TDataSet *, const QString &, QString &) {}
bool TfProtoMain::CheckTableRight(TDataSet *, int, QObject *) { return true; }
bool TfProtoMain::CanOpenRecord(const QString &, int, int, QObject *) { return true; }
TOrvClass TfProtoMain::GetLookupEditorClass(TDBCache *, int, const QString &, qint64) { return nullptr; }
TOrvClass TfProtoMain::GetEditorClassFor(const QString &, QObject *) { return nullptr; }
void TfProtoMain::FreeOpenListRegistry() { FreeOpenLists(); }

void TfProtoMain::GetErrorText(QObject *, const std::exception &E, QString &Text) { Text = QString::fromUtf8(E.what()); }
void TfProtoMain::ApplicationException(QObject *, const std::exception &) {}
int TfProtoMain::BuildWindowMenu(QMenu *) { return 0; }
void TfProtoMain::CopyMainMenu(QMenu *) {}
void TfProtoMain::PopupWindowMenu(const QPoint &) {}
void TfProtoMain::ShowWindowMenuAtButton(QObject *) {}
void TfProtoMain::RebuildCombinedMenu() {}
void TfProtoMain::BuildReportMenu() {}
void TfProtoMain::RebuildReportMenu() {}
void TfProtoMain::ShowReportList(bool) {}
void TfProtoMain::mmAboutClick(QAction *) {}
void TfProtoMain::mReplClick() {}

TDBData *TfProtoMain::PendingDataModule() { return protomain_cpp::pendingModule(); }
void TfProtoMain::WindowButtonClick(TDBListForm *) {}
bool TfProtoMain::CheckTableRight(TDBCache *Cache, int Operation, TDBListForm *List)
{
    return CheckTableRight(static_cast<TDataSet *>(Cache), Operation, static_cast<QObject *>(List));
}

void TfProtoMain::showEvent(QShowEvent *event) { TForm::showEvent(event); }
void TfProtoMain::closeEvent(QCloseEvent *event) { TForm::closeEvent(event); }
bool TfProtoMain::event(QEvent *event) { return TForm::event(event); }
bool TfProtoMain::eventFilter(QObject *Watched, QEvent *Event) { return TForm::eventFilter(Watched, Event); }
bool TfProtoMain::FormCloseQuery() { return true; }
void TfProtoMain::keyViolationText(QObject *, QString &) {}
void TfProtoMain::referenceErrorText(QString &) {}

// ------------------------------------------------------------ free operations

TOrvClass GetDefaultListFormClass(int) { return TDBListForm::ClassInfo(); }
bool ActivateOpenList(TOrvClass) { return false; }
void ShowAndFocusForm(QWidget *) {}
void RegisterNamedListFormClass(const QString &, TOrvClass) {}
TOrvClass FindNamedListFormClass(const QString &) { return nullptr; }
void RegisterReportWindowClass(TOrvClass) {}
bool IsReportWindowClass(TOrvClass) { return false; }
bool IsChoiceField(TField *) { return false; }
bool IsAdministrator() { return ProtoMain() && ProtoMain()->IsAdministrator(); }
QString &CurrentDocumentKey()
{
    static QString key;
    return key;
}
QString ProtoMainErrorText(QObject *Sender, const std::exception &E)
{
    QString text = QString::fromUtf8(E.what());
    if (TfProtoMain *m = ProtoMain())
        m->GetErrorText(Sender, E, text);
    return text;
}
void InstallProtoMainHooks(TfProtoMain *) {}
