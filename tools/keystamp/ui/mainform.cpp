/*
 * Runs the GUID filler from a connection window and shows its progress. FormCreate takes the
 * connection values from a version file when Varnodex.ini names its folder, otherwise from the
 * program's own INI. Start connects, swaps the connection panels for the progress panel and calls
 * the filler synchronously, so the window reacts during a run only through the callbacks given to
 * the filler. Stop merely clears running_; the StopCheck callback sees that and aborts, and
 * bStartClick then restores the window and releases the filler.
 */
#include "tools/keystamp/ui/mainform.h"

#include "tools/keystamp/guidfiller.h"
#include "tools/keystamp/sqlupgrades.h"
#include "tools/keystamp/ui/copyanimation.h"

#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace keystamp_mainform_cpp {

const QString kSection = QStringLiteral("DATABASE");

QLabel *label(QWidget *parent, const char *name, int x, int y, int w, int h = 18)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    return l;
}

// Exception carries its text as a QString; the text of other exceptions is decoded from the local
// 8-bit encoding.
QString messageOf(const std::exception &e)
{
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

// The program's folder with the file name, found ignoring letter case.
QString besideProgram(const QString &name)
{
    return orvwin::LocalPath(IncludeTrailingPathDelimiter(ExtractFilePath(GetProgramFileName())) + name);
}

} // namespace keystamp_mainform_cpp

// Builds the mode and progress panels in code, sized from the inherited pMain. Both start hidden:
// settings decide on the first, setRunning on the second.
TMainForm::TMainForm(QWidget *parent) : TfKernCon(parent), MyLC(new TLC(this)), upgrades_(new TSQLUpgrades())
{
    using namespace keystamp_mainform_cpp;
    setObjectName(QStringLiteral("MainForm"));
    MyLC->SetName(QStringLiteral("MyLC"));
    MyLC->SetConsts(TGuidFiller::DefaultTexts());
    const int width = pMain->width();

    PanelExecMode = new QFrame(this);
    PanelExecMode->setObjectName(QStringLiteral("PanelExecMode"));
    PanelExecMode->setGeometry(0, pMain->height(), width, 30);
    auto *lMode = label(PanelExecMode, "lExecMode", 20, 6, 90);
    lMode->setText(QStringLiteral("Выполнить:"));
    rbInit = new QRadioButton(QStringLiteral("Инициализацию"), PanelExecMode);
    rbInit->setObjectName(QStringLiteral("rbInit"));
    rbInit->setGeometry(110, 4, 130, 22);
    rbInit->setChecked(true);
    rbClear = new QRadioButton(QStringLiteral("Очистку"), PanelExecMode);
    rbClear->setObjectName(QStringLiteral("rbClear"));
    rbClear->setGeometry(250, 4, 110, 22);
    PanelExecMode->hide();

    PanelProgress = new QFrame(this);
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    PanelProgress->setGeometry(0, 0, width, 306);
    Animate = new TCopyAnimation(PanelProgress);
    Animate->setGeometry(width / 2 - 110, 8, 220, 60);
    lTable = label(PanelProgress, "lTable", 12, 76, width - 24);
    pbTables = new QProgressBar(PanelProgress);
    pbTables->setObjectName(QStringLiteral("pbTables"));
    pbTables->setGeometry(12, 96, width - 24, 16);
    pbTables->setTextVisible(false);
    lStep = label(PanelProgress, "lStep", 12, 120, width - 24);
    lRecords = label(PanelProgress, "lRecords", 12, 140, width - 24);
    pbRecords = new QProgressBar(PanelProgress);
    pbRecords->setObjectName(QStringLiteral("pbRecords"));
    pbRecords->setGeometry(12, 160, width - 24, 16);
    pbRecords->setTextVisible(false);
    lInfo = label(PanelProgress, "lInfo", 12, 184, width - 24, 76);
    lInfo->setWordWrap(true);
    lInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lInfo->setText(QStringLiteral(
        "Вы можете прервать процесс инициализации в любой момент и затем повторно запустить утилиту инициализации "
        "GUID [Keystamp.exe]. Инициализация данных не блокирует работу пользователей и может выполняться в фоновом "
        "режиме."));
    bStop = new QPushButton(QStringLiteral("Остановить"), PanelProgress);
    bStop->setObjectName(QStringLiteral("bStop"));
    bStop->setGeometry(width / 2 - 50, 270, 100, 26);
    bStop->setShortcut(QKeySequence(Qt::Key_Escape));
    PanelProgress->hide();

    // Start runs the filler here (the connection form's own Start only
    // connects).
    bStart->disconnect(this);
    // Has to follow the disconnect, which removes all connections from bStart to this form and
    // would drop this one as well.
    connect(bStart, &QPushButton::clicked, this, [this] { bStartClick(); });
    connect(bStop, &QPushButton::clicked, this, [this] { bStopClick(); });
}

TMainForm::~TMainForm()
{
    running_ = false;
}

void TMainForm::FormCreate()
{
    TfKernCon::FormCreate();
    // The lambda calls the virtual method at check time, so a derived form can give another
    // answer.
    Access->SetVersionCheckHandler([this](TDBAccess *sender) { return VersionCheckAnswer(sender); });
    setWindowTitle(MyLC->GetConst(6));
    upgrades_->Clear();

    VerFile.clear();
    // Only DoLoadSettings can turn this on, and readVerFile does not call it, so it is cleared
    // before the source of the settings is chosen.
    modeChoice_ = false;
    const QString clientIni = keystamp_mainform_cpp::besideProgram(QStringLiteral("Varnodex.ini"));
    if (QFileInfo::exists(clientIni)) {
        TIniFileFake ini(clientIni);
        // The value is used as a folder, not as a server name. When it is empty, VerFile stays
        // empty and the program's own INI supplies the settings.
        const QString folder = ini.ReadString(QStringLiteral("Database"), QStringLiteral("Server"), QString());
        if (!folder.isEmpty())
            VerFile = IncludeTrailingPathDelimiter(folder) + QStringLiteral("Varnodex.ver");
    }
    {
        // The extra updates come from the program's own INI even when the version file supplies
        // the connection.
        TIniFileFake own(ChangeFileExt(GetProgramFileName(), QStringLiteral(".ini")));
        upgrades_->LoadFromIni(own);
    }
    if (!VerFile.isEmpty())
        readVerFile();
    else
        LoadSettings(keystamp_mainform_cpp::kSection);
    // Needs the settings read first, because modeChoice_ decides how far down pRun goes.
    arrange();
    // With a user name already filled in, the password is the next thing to type.
    if (!fUserName->text().isEmpty())
        fPassw->setFocus(Qt::OtherFocusReason);
}

bool TMainForm::VersionCheckAnswer(TDBAccess *)
{
    return false;
}

void TMainForm::readVerFile()
{
    TIniFileFake ini(VerFile);
    const QString section = QStringLiteral("DBKERNEL");
    TKernConnector &k = Logic();
    // Has to come before ServerTypeIndex is read below, so that the combo box shows the type just
    // selected.
    k.SelectServerType(ini.ReadString(section, QStringLiteral("Server"), QString()));
    // A missing Provider key counts as ADO; any other value than ADO, in whatever letter case,
    // turns UseADO off.
    k.UseADO = ini.ReadString(section, QStringLiteral("Provider"), QStringLiteral("ADO"))
                   .compare(QStringLiteral("ADO"), Qt::CaseInsensitive) == 0;
    fServType->setCurrentIndex(k.ServerTypeIndex);
    fServName->setText(ini.ReadString(section, QStringLiteral("ServerName"), QString()));
    fDBName->setText(ini.ReadString(section, QStringLiteral("DatabaseName"), QString()));
    // The folder of the version file: without a server name its stand-in
    // database file is there.
    fDBPath->setText(ExtractFilePath(VerFile).chopped(ExtractFilePath(VerFile).endsWith(QLatin1Char('\\')) ? 1 : 0));
    fUserName->setText(ini.ReadString(section, QStringLiteral("UserName"), QStringLiteral("sa")));
    k.VerFileRead = VerFile;
    SetControls();
}

void TMainForm::DoLoadSettings(TIniFileFake &Ini)
{
    TfKernCon::DoLoadSettings(Ini);
    // The comparison is exact: "null" in lower case does not offer the mode choice.
    modeChoice_ =
        Ini.ReadString(keystamp_mainform_cpp::kSection, QStringLiteral("KRN_GUID"), QString()) == QLatin1String("NULL");
    PanelExecMode->setVisible(modeChoice_);
}

void TMainForm::DoSaveSettings(TIniFileFake &Ini)
{
    // The base class saves first, so a password key it writes is removed by the deletion that
    // follows.
    TfKernCon::DoSaveSettings(Ini);
    // The password is typed at every start: it never stays in the file.
    Ini.DeleteKey(keystamp_mainform_cpp::kSection, QStringLiteral("SysPassword"));
}

void TMainForm::arrange()
{
    // Stacks the panels from the top: y is the next free position. With pMain 200 high, pRun goes
    // to 200, or to 230 when the mode panel of height 30 sits between them.
    int y = pMain->height();
    PanelExecMode->move(0, y);
    if (modeChoice_)
        y += PanelExecMode->height();
    pRun->move(0, y);
    y += pRun->height();
    setFixedSize(pMain->width(), running_ ? qMax(y, PanelProgress->height()) : y);
    PanelProgress->resize(pMain->width(), height());
}

// Switches between the connection view and the progress view. It also carries the stop signal,
// since StopCheck reads the running_ flag set here.
void TMainForm::setRunning(bool Running)
{
    running_ = Running;
    PanelProgress->setVisible(Running);
    pMain->setVisible(!Running);
    pRun->setVisible(!Running);
    PanelExecMode->setVisible(modeChoice_ && !Running);
    PanelProgress->raise();
    Animate->SetActive(Running);
    if (!Running) {
        pbTables->setValue(0);
        pbRecords->setValue(0);
    }
    // Comes after running_ is set, because the window height depends on it.
    arrange();
}

void TMainForm::showProgress()
{
    // The filler exists only from the start of RunTables until bStartClick releases it.
    if (!filler_)
        return;
    const TGuidFiller &f = *filler_;
    lTable->setText(f.TableLine);
    lStep->setText(f.StepLine);
    lRecords->setText(f.RecordsLine);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so the maximum
    // is at least 1.
    pbTables->setMaximum(qMax(1, f.TableMax));
    // QProgressBar ignores a value beyond its maximum, so the position is capped. Position 5 with
    // a maximum of 0 gives 1 of 1, a full bar.
    pbTables->setValue(qMin(f.TablePos, pbTables->maximum()));
    pbRecords->setMaximum(qMax(1, f.RecordsMax));
    pbRecords->setValue(qMin(f.RecordsPos, pbRecords->maximum()));
    if (OnProgressShown)
        OnProgressShown();
}

void TMainForm::bStartClick()
{
    try {
        if (!Connect(true))
            return;
        // Values that came from a version file are not written to the program's own INI.
        if (VerFile.isEmpty())
            SaveSettings(keystamp_mainform_cpp::kSection);
    } catch (const std::exception &e) {
        ShowErrorMessage(keystamp_mainform_cpp::messageOf(e));
        return;
    }
    // Reached only with an open connection; failures up to here leave the connection view in
    // place.
    setRunning(true);
    try {
        // EAbort, raised after Stop, ends the run without a message. For other exceptions the
        // window is restored and the filler released before the error is shown.
        RunTables();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        setRunning(false);
        filler_.reset();
        ShowErrorMessage(keystamp_mainform_cpp::messageOf(e));
        return;
    }
    setRunning(false);
    filler_.reset();
}

void TMainForm::RunTables()
{
    filler_ = std::make_unique<TGuidFiller>(Access, MyLC, upgrades_.get());
    // The radio button counts only when the choice was offered; otherwise the run fills.
    filler_->ClearMode = modeChoice_ && rbClear->isChecked();
    filler_->OnChange = [this] { showProgress(); };
    filler_->StopCheck = [this] {
        // Events are processed before the flag is tested, so a Stop click handled in this very
        // call takes effect at once.
        QCoreApplication::processEvents();
        if (!running_)
            Abort();
    };
    filler_->RunTables();
    // Skipped when the filler throws, so a stopped or failed run does not show this message.
    ShowInfoMessage(MyLC->GetConst(5));
}

void TMainForm::bStopClick()
{
    // The progress panel disappears as soon as the user agrees, but the filler itself ends only at
    // its next StopCheck.
    if (running_ && AskYesNo(MyLC->GetConst(1)))
        setRunning(false);
}

void InitKeystampMainForm()
{
    InstallKernConForm();
    RegisterFormClass<TMainForm>();
}
