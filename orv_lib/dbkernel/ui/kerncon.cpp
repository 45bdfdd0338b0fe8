/*
 * Builds the connection dialog and drives a TKernConnector from it. Operations such as Connect and
 * SaveSettings first copy the controls into the connector with readInput; those that load values
 * copy them back with showInput. In the other direction the connector calls TBridge, which
 * forwards its steps to the form's virtual methods, and so to a descendant's overrides, and
 * manages the wait window. ShowModal runs its own event loop, which ends when Start, Cancel or
 * closing the window sets ModalResult or the window is hidden.
 */
#include "orv_lib/dbkernel/ui/kerncon.h"

#include "orv_lib/common/lang/interlang.h"
#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/platform/win/machinesettings.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace kerncon_cpp {

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLineEdit *edit(QWidget *parent, const char *name, int x, int y, int w)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, w, 22);
    return e;
}

QToolButton *dots(QWidget *parent, const char *name, int x, int y)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    b->setGeometry(x, y, 24, 22);
    return b;
}

// Both colours are read from the application's palette, so repeated switching does not depend on
// what the control had before.
void colour(QWidget *w, bool light)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, light ? QApplication::palette().color(QPalette::Midlight)
                                     : QApplication::palette().color(QPalette::Base));
    w->setPalette(p);
}

// The library's own Exception carries its message as a QString. Anything else offers only what(),
// which is read in the local 8-bit encoding.
QString messageOf(const std::exception &e)
{
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

// The local folder of a settings path, when it names an existing folder.
QString existingFolder(const QString &path)
{
    if (path.trimmed().isEmpty())
        return QString();
    const QString local = orvwin::LocalPath(path);
    return QFileInfo(local).isDir() ? local : QString();
}

} // namespace kerncon_cpp

// The connector's steps go to the dialog's virtual operations.
class TfKernCon::TBridge : public TKernConnector
{
public:
    // The form owns the bridge through logic_, so the bare form pointer stays valid for the
    // bridge's whole life.
    TBridge(TfKernCon *form, TDBAccess *access) : TKernConnector(access), form_(form) {}

protected:
    void DoDatabaseReady() override { form_->DoDatabaseReady(); }
    void DoLoadSettings(TIniFileFake &Ini) override { form_->DoLoadSettings(Ini); }
    void DoSaveSettings(TIniFileFake &Ini) override { form_->DoSaveSettings(Ini); }
    quint8 GetConnectOptions() override { return form_->GetConnectOptions(); }
    int GetCurrentUserId() override { return form_->GetCurrentUserId(); }
    bool CreateDatabaseWithoutAsking() override { return form_->CreateDatabaseWithoutAsking(); }
    void FocusInput(TInputField Field) override { form_->focusInput(Field); }
    void ShowWait(const QString &Text) override
    {
        // Closes the window of an earlier step first, so at most one wait window exists and none
        // is lost when wait_ is overwritten.
        CloseWait();
        form_->wait_ = TfRun::Create();
        form_->wait_->Start(Text, 0, 0);
        // Gives the new window a chance to paint before the connector goes on with work that may
        // keep the event loop from running.
        QCoreApplication::processEvents();
    }
    void CloseWait() override
    {
        if (TfRun *w = form_->wait_) {
            // Cleared before closing, so anything that runs during Close finds no wait window and
            // cannot delete it a second time.
            form_->wait_ = nullptr;
            w->Close();
            delete w;
        }
    }

private:
    TfKernCon *form_;
};

TfKernCon::TfKernCon(QWidget *parent) : TForm(parent), LC1(new TLC(this))
{
    using namespace kerncon_cpp;
    setObjectName(QStringLiteral("fKernCon"));
    setWindowTitle(QStringLiteral("Database Setup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    LC1->SetName(QStringLiteral("LC1"));
    LC1->SetConsts(TKernConnector::DefaultTexts());

    Access = new TDBAccess(this);
    Access->SetName(QStringLiteral("Access"));

    // The layout is in fixed pixels. The button strip starts at 262, the height of pMain, so the
    // two heights must change together. Start spans 200 to 280 and Cancel 288 to 368, which leaves
    // 8 pixels between them.
    constexpr int width = 380;
    pMain = new QFrame(this);
    pMain->setObjectName(QStringLiteral("pMain"));
    pMain->setGeometry(0, 0, width, 262);

    GroupBox1 = new QGroupBox(QStringLiteral("Соединение"), pMain);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 6, width - 16, 160);
    label(GroupBox1, "lServType", QStringLiteral("Тип сервера"), 12, 27);
    fServType = new QComboBox(GroupBox1);
    fServType->setObjectName(QStringLiteral("fServType"));
    fServType->addItems(TKernConnector::ServerTypes());
    fServType->setGeometry(140, 24, 120, 22);
    label(GroupBox1, "lServName", QStringLiteral("Имя сервера"), 12, 61);
    fServName = edit(GroupBox1, "fServName", 140, 58, 206);
    label(GroupBox1, "lDBName", QStringLiteral("Имя базы данных"), 12, 95);
    fDBName = edit(GroupBox1, "fDBName", 140, 92, 180);
    sbPath = dots(GroupBox1, "sbPath", 322, 92);
    label(GroupBox1, "lDBPath", QStringLiteral("Каталог БД"), 12, 129);
    fDBPath = edit(GroupBox1, "fDBPath", 140, 126, 180);
    sbDBPath = dots(GroupBox1, "sbDBPath", 322, 126);
    sbDBPath->setToolTip(QStringLiteral("Выбрать каталог БД"));

    GroupBox2 = new QGroupBox(QStringLiteral("Логин"), pMain);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 172, width - 16, 86);
    label(GroupBox2, "lUserName", QStringLiteral("Имя пользователя"), 12, 27);
    fUserName = edit(GroupBox2, "fUserName", 140, 24, 206);
    label(GroupBox2, "lPassw", QStringLiteral("Пароль"), 12, 59);
    fPassw = edit(GroupBox2, "fPassw", 140, 56, 206);
    fPassw->setEchoMode(QLineEdit::Password);

    pRun = new QFrame(this);
    pRun->setObjectName(QStringLiteral("pRun"));
    pRun->setGeometry(0, 262, width, 44);
    bStart = new QPushButton(QStringLiteral("Start"), pRun);
    bStart->setObjectName(QStringLiteral("bStart"));
    bStart->setGeometry(width - 180, 8, 80, 26);
    bStart->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), pRun);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(width - 92, 8, 80, 26);

    // The connector works on Access and takes its texts from LC1, so both are set up before it.
    logic_ = std::make_unique<TBridge>(this, Access);
    logic_->SetTexts(LC1);

    connect(bStart, &QPushButton::clicked, this, [this] { bStartClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    // The activated signal comes only from the user's choice, so the index that SetControls sets
    // itself does not call it again.
    connect(fServType, &QComboBox::activated, this, [this] { SetControls(); });
    connect(sbPath, &QToolButton::clicked, this, [this] { sbPathClick(); });
    connect(sbDBPath, &QToolButton::clicked, this, [this] { sbDBPathClick(); });
    // textEdited is sent for typing but not for setText, so showInput can fill the field without
    // clearing VerFileRead.
    connect(fDBPath, &QLineEdit::textEdited, this, [this] { fDBPathChange(); });
    connect(fDBPath, &QLineEdit::editingFinished, this, [this] { fDBPathExit(); });
}

// After this body logic_ is destroyed as a member, and only then the child objects, so Access
// outlives the connector that uses it.
TfKernCon::~TfKernCon()
{
    // The application object may already be gone when the form is destroyed late.
    if (hookInstalled_ && qApp)
        qApp->removeEventFilter(this);
    if (wait_) {
        delete wait_;
        wait_ = nullptr;
    }
}

// Brings the connector to its starting state, fixes the size from the two frames (262 + 44 = 306
// high) and centres the window in the primary screen's usable area. The controls are filled from
// the connector before the inherited step runs.
void TfKernCon::FormCreate()
{
    logic_->AskBeforeKernel = true;
    logic_->VerFileRead.clear();
    setFixedSize(pMain->width(), pMain->height() + pRun->height());
    if (qApp && !hookInstalled_) {
        // Installed on the application, so the key is noticed whichever widget has the focus.
        qApp->installEventFilter(this);
        hookInstalled_ = true;
    }
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    showInput();
    TForm::FormCreate();
}

// Qt offers a key press to the window object before the widget, so the isWidgetType test keeps one
// press from counting twice. Every event not handled here goes on to the inherited filter.
bool TfKernCon::eventFilter(QObject *watched, QEvent *event)
{
    // Scroll Lock opens the translation editor (not again while it is open).
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_ScrollLock &&
        !static_cast<QKeyEvent *>(event)->isAutoRepeat() && watched && watched->isWidgetType() && !editorOpen_) {
        editorOpen_ = true;
        {
            // The inner block ends the guard's life before the return, and the flag is also reset
            // when the editor throws.
            const auto cleanUp = OnScopeExit([&] { editorOpen_ = false; });
            ShowLangStoreEditor();
        }
        return true;
    }
    return TForm::eventFilter(watched, event);
}

QString TfKernCon::KernConText(int N) const
{
    return LC1->GetConst(N);
}

void TfKernCon::AddKernConTexts(const QStringList &Lines)
{
    // Each call passes the default texts plus its own lines, and nothing from an earlier call, so
    // a descendant should hand over all its lines at once.
    LC1->SetConsts(TKernConnector::DefaultTexts() + Lines);
}

void TfKernCon::readInput()
{
    TKernConnector &k = *logic_;
    k.ServerTypeIndex = fServType->currentIndex();
    k.ServerName = fServName->text();
    k.DatabaseName = fDBName->text();
    k.DBPath = fDBPath->text();
    k.UserName = fUserName->text();
    k.Password = fPassw->text();
    // isHidden tells whether the group itself was hidden. isVisible would also be false while the
    // whole dialog is not shown, for instance when Connect is called without ShowModal.
    k.LoginVisible = !GroupBox2->isHidden();
}

void TfKernCon::showInput()
{
    const TKernConnector &k = *logic_;
    fServType->setCurrentIndex(k.ServerTypeIndex);
    fServName->setText(k.ServerName);
    fDBName->setText(k.DatabaseName);
    fDBPath->setText(k.DBPath);
    fUserName->setText(k.UserName);
    fPassw->setText(k.Password);
}

void TfKernCon::focusInput(TKernConnector::TInputField Field)
{
    QWidget *w = nullptr;
    switch (Field) {
    case TKernConnector::ifServerType:
        w = fServType;
        break;
    case TKernConnector::ifServerName:
        w = fServName;
        break;
    case TKernConnector::ifDatabaseName:
        w = fDBName;
        break;
    case TKernConnector::ifUserName:
        w = fUserName;
        break;
    default:
        break;
    }
    // Fields without a case above leave w null and the focus where it is. A disabled control, such
    // as a forced server type, is passed over too.
    if (w && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

void TfKernCon::LoadSettings(const QString &Section)
{
    // The controls go in first, so a value that loading leaves alone comes back as typed and not
    // as an older one held by the connector. SetControls comes last because it depends on the
    // server type just shown.
    readInput();
    logic_->LoadSettings(Section);
    showInput();
    SetControls();
}

void TfKernCon::SaveSettings(const QString &Section)
{
    readInput();
    logic_->SaveSettings(Section);
}

bool TfKernCon::Connect(bool WithKernel)
{
    readInput();
    return logic_->Connect(WithKernel);
}

bool TfKernCon::ValidateInput()
{
    readInput();
    return logic_->ValidateInput();
}

void TfKernCon::ApplyConnectionParams()
{
    readInput();
    logic_->ApplyConnectionParams();
}

bool TfKernCon::IsSameConnection()
{
    readInput();
    return logic_->IsSameConnection();
}

bool TfKernCon::CreateDatabaseIfMissing()
{
    readInput();
    return logic_->CreateDatabaseIfMissing();
}

bool TfKernCon::ReadVerFileServer()
{
    readInput();
    const bool read = logic_->ReadVerFileServer();
    // The controls are refreshed only after a successful read; otherwise the user's input stays as
    // it is.
    if (read)
        showInput();
    return read;
}

void TfKernCon::SetUseWinNTAuth(bool Value)
{
    logic_->SetUseWinNTAuth(Value);
}

void TfKernCon::SetControls()
{
    kerncon_cpp::colour(fDBName, fServType->currentIndex() == 1);
    const QString forced = logic_->ForcedServerType;
    if (!forced.isEmpty()) {
        const int i = fServType->findText(forced);
        // A forced type that is not in the list keeps the current selection, but the box is locked
        // all the same.
        if (i >= 0)
            fServType->setCurrentIndex(i);
        kerncon_cpp::colour(fServType, true);
        fServType->setEnabled(false);
    } else {
        fServType->setEnabled(true);
    }
}

bool TfKernCon::ShowModal()
{
    // A result left from an earlier run would end the loop below before the user could do
    // anything.
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // The loop sleeps until events arrive and checks both conditions after each batch. A window
    // hidden without a result leaves 0, which counts as not connected, just like 2.
    while (ModalResult == 0 && isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    hide();
    return ModalResult == 1;
}

void TfKernCon::bStartClick()
{
    try {
        // When Connect answers false or throws, ModalResult stays 0, so the dialog remains open
        // for another try.
        if (Connect(true)) {
            ModalResult = 1;
            hide();
        }
    } catch (const std::exception &e) {
        // The server's message; the settings stay as they were.
        ShowErrorMessage(kerncon_cpp::messageOf(e));
    }
}

void TfKernCon::bCancelClick()
{
    ModalResult = 2;
    hide();
}

void TfKernCon::closeEvent(QCloseEvent *event)
{
    // Closing counts as cancelling, but a result that is already set is kept.
    if (ModalResult == 0)
        ModalResult = 2;
    TForm::closeEvent(event);
}

void TfKernCon::sbPathClick()
{
    // The file dialog opens in the folder now in the field, else in the local counterpart of C:\,
    // else in the home folder.
    QString start = kerncon_cpp::existingFolder(fDBName->text());
    if (start.isEmpty())
        start = orvwin::LocalPath(QStringLiteral("C:\\"));
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString file = QFileDialog::getOpenFileName(this, QString(), start, QStringLiteral("Varnodex.ver (varnodex.ver)"));
    // Only the folder of the chosen file is kept: picking C:\Kernel\varnodex.ver puts C:\Kernel
    // into the database name.
    if (!file.isEmpty())
        fDBName->setText(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
}

void TfKernCon::sbDBPathClick()
{
    QString start = kerncon_cpp::existingFolder(fDBPath->text());
    QFileDialog dialog(this, QStringLiteral("Choisir le fichier de configuration"), start,
                       QStringLiteral("Configurations (VARNODEX.VER)"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(QStringLiteral("VARNODEX.VER"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    fDBPath->setText(QFileInfo(dialog.selectedFiles().first()).absolutePath().toUpper());
    // Called directly, because setText sends neither textEdited nor editingFinished.
    ReadVerFileServer();
}

void TfKernCon::fDBPathChange()
{
    // Forgetting the last file read makes fDBPathExit read again after any typing, even if the
    // text ends up the same as before.
    logic_->VerFileRead.clear();
}

void TfKernCon::fDBPathExit()
{
    const QString folder = fDBPath->text();
    if (folder.isEmpty())
        return;
    const bool delimited = folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
    const QString file = folder + (delimited ? QString() : QStringLiteral("\\")) + QStringLiteral("VARNODEX.VER");
    // Leaving the field without a change does not read the same file again, which would overwrite
    // values typed into the other controls since then.
    if (file != logic_->VerFileRead)
        ReadVerFileServer();
}

void InstallKernConForm()
{
    RegisterFormClass<TfKernCon>();
}
