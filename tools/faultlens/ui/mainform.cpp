#include "mainform.h"

#include "tools/faultlens/ui/aboutwithoutlc.h"
#include "tools/faultlens/ui/errrepview.h"

#include "orv_lib/common/lang/lc.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace mainform_cpp {

QAction *addItem(QMenu *Menu, const char *Name, const QString &Caption)
{
    QAction *a = Menu->addAction(Caption);
    a->setObjectName(QLatin1String(Name));
    return a;
}

} // namespace mainform_cpp

QString ErfFileFilter()
{
    return QStringLiteral("Errors Report File(*.erf)");
}

bool IsDeleteParam(const QString &Param)
{
    QString p = Param;
    p.remove(QLatin1Char('"'));
    return p.trimmed().toUpper() == QLatin1String("D");
}

QStringList &TMainForm::CommandLine()
{
    static QStringList params = [] {
        QStringList a = QCoreApplication::arguments();
        if (!a.isEmpty())
            a.removeFirst();
        return a;
    }();
    return params;
}

TMainForm::TMainForm(QWidget *Owner) : TOrvLightForm(Owner), Lc(new TLC(this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Faultlens"));
    resize(1000, 760);
    Lc->SetName(QStringLiteral("Lc"));
    Lc->SetConsts(QStringList{QStringLiteral("lcFileNamePrefixIn=File Name Prefix in"),
                              QStringLiteral("lcCurrentValue=Current value"),
                              QStringLiteral("lcFileNotFound=File \"%s\" not found"),
                              QString::fromUtf8("CrewdeskNotFound=Crewdesk не запущен, либо в нем не выполнена авторизация"),
                              QString::fromUtf8("NoActiveTask=Нет задач, открытых в Crewdesk"),
                              QString::fromUtf8("SelectTask=Выберите задачу"),
                              QString::fromUtf8("ConfirmAttach=Прикрепить файл к задаче [%s] ?")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    miFile = MainMenu->addMenu(QStringLiteral("File"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFileOpen = mainform_cpp::addItem(miFile, "miFileOpen", QStringLiteral("Open"));
    miFileSave = mainform_cpp::addItem(miFile, "miFileSave", QStringLiteral("Save"));
    miFileSaveAs = mainform_cpp::addItem(miFile, "miFileSaveAs", QStringLiteral("Save As"));
    miFile->addSeparator();
    miExit = mainform_cpp::addItem(miFile, "miExit", QStringLiteral("Exit"));
    miHelp = MainMenu->addMenu(QStringLiteral("Help"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    miAbout = mainform_cpp::addItem(miHelp, "miAbout", QStringLiteral("About..."));
    miFileSave->setEnabled(false);
    miFileSaveAs->setEnabled(false);
    layout->setMenuBar(MainMenu);

    View = new TErrorReportView(this);
    View->setObjectName(QStringLiteral("View"));
    layout->addWidget(View, 1);

    stbMain = new QStatusBar(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbPanel0 = new QLabel(stbMain);
    stbPanel0->setFixedWidth(20);
    stbPanel1 = new QLabel(stbMain);
    stbPanel1->setMinimumWidth(600);
    stbMain->addWidget(stbPanel0);
    stbMain->addWidget(stbPanel1, 1);
    layout->addWidget(stbMain);

    connect(miFileOpen, &QAction::triggered, this, [this] { FileOpen(); });
    connect(miFileSave, &QAction::triggered, this, [this] { FileSave(); });
    connect(miFileSaveAs, &QAction::triggered, this, [this] { FileSaveAs(); });
    connect(miExit, &QAction::triggered, this, [this] { close(); });
    connect(miAbout, &QAction::triggered, this, [this] { ShowAbout(); });
}

void TMainForm::FormCreate()
{
    TOrvLightForm::FormCreate();
    View->OnChange = [this](TObject *) { viewChanged(); };
    View->OnSaveRequest = [this](TObject *) { FileSave(); };
    handleCommandLine();
}

void TMainForm::handleCommandLine()
{
    const QStringList &params = CommandLine();
    if (params.isEmpty() || params.first().trimmed().toUpper() == QLatin1String("/REG"))
        return;
    const bool deleteAfter = params.size() > 1 && IsDeleteParam(params.at(1));
    // A failure raises out of the window's creation: the program shows it
    // and ends, and the file is kept.
    OpenReport(params.first());
    if (deleteAfter)
        QFile::remove(params.first());
}

void TMainForm::viewChanged()
{
    const bool shown = View->ReportShown();
    miFileSave->setEnabled(shown);
    miFileSaveAs->setEnabled(shown);
}

void TMainForm::setFileName(const QString &FileName)
{
    fileName_ = FileName;
    stbPanel1->setText(FileName);
}

void TMainForm::OpenReport(const QString &FileName)
{
    View->OpenFile(FileName);
    setFileName(FileName);
}

void TMainForm::SaveReportAs(const QString &FileName)
{
    View->SaveFile(FileName);
    setFileName(FileName);
}

void TMainForm::FileOpen()
{
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(), ErfFileFilter());
    if (!name.isEmpty())
        OpenReport(name);
}

void TMainForm::FileSave()
{
    // Nothing to save to before a report was opened or saved under a name.
    if (fileName_.isEmpty()) {
        FileSaveAs();
        return;
    }
    View->SaveFile(fileName_);
}

void TMainForm::FileSaveAs()
{
    QFileDialog dlg(this, QString(), fileName_.isEmpty() ? QString() : QFileInfo(fileName_).absolutePath(),
                    ErfFileFilter());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("erf"));
    if (!fileName_.isEmpty())
        dlg.selectFile(QFileInfo(fileName_).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    SaveReportAs(dlg.selectedFiles().first());
}

void TMainForm::ShowAbout()
{
    TAppAboutInfo info;
    info.Description = windowTitle();
    ShowAboutBox(info);
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    TOrvLightForm::keyPressEvent(event);
    if (event->key() == Qt::Key_ScrollLock && (event->modifiers() & Qt::ShiftModifier))
        View->OpenLangStoreEditor();
}

void InitMainFormUnit()
{
    InitErrRepViewUnit();
    InitAboutBoxUnit();
    RegisterFormClass<TMainForm>();
}
