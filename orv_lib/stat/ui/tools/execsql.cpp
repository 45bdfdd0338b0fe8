// The SQL script window.
#include "orv_lib/stat/ui/tools/execsql.h"

#include "orv_lib/common/ui/forms/runform.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/platform/rtl/cleanup.h"
#include "orv_lib/platform/rtl/cp1251.h"
#include "orv_lib/platform/rtl/sysutils.h"
#include "orv_lib/stat/header/statfolders.h"
#include "orv_lib/stat/params/filterrows.h"
#include "orv_lib/stat/ui/tools/toolparts.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace execsql_cpp {

// Lets a user type, load, save and run an SQL script in one window. Execute checks the connection
// and the administrator right, then opens the window modally; the buttons go through guarded into
// LoadClick, SaveClick and RunClick, which share the memo's text, the current file name and the
// connection set by SetAccess. A load fills the memo and remembers the name, a save writes back to
// that name, and a run hands the memo's lines to RunSqlScriptLines. Files are picked through a
// replaceable chooser, with standardChooser as the fallback.
QToolButton *button(QToolBar *Bar, const char *Name, const QString &Caption, QStyle::StandardPixmap Icon)
{
    auto *b = new QToolButton(Bar);
    b->setObjectName(QLatin1String(Name));
    b->setText(Caption);
    b->setToolTip(Caption);
    b->setIcon(Bar->style()->standardIcon(Icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bar->addWidget(b);
    return b;
}

// The save branch builds its dialog by hand because Qt's static save function takes no default
// suffix: a typed "totals" comes back as "totals.sql". A cancelled dialog gives an empty name in
// both branches.
QString standardChooser(QWidget *Parent, bool Save, const QString &Folder)
{
    const QString filter = QStringLiteral("SQL scripts (*.sql)");
    if (!Save)
        return QFileDialog::getOpenFileName(Parent, QString(), Folder, filter);
    QFileDialog dialog(Parent, QString(), Folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    // The overwrite question is the dialog's own.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString reportRoot() { return QFileInfo(GetStatSetupIniFileName()).path(); }

} // namespace execsql_cpp

TfExecSQL::TfExecSQL(QWidget *Parent) : QDialog(Parent)
{
    using namespace execsql_cpp;
    setObjectName(QStringLiteral("fExecSQL"));
    setWindowTitle(QStringLiteral("Script SQL"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    tbLoad = button(ToolBar, "tbLoad", QStringLiteral("Load script"), QStyle::SP_DialogOpenButton);
    tbSave = button(ToolBar, "tbSave", QStringLiteral("Save script"), QStyle::SP_DialogSaveButton);
    ToolBar->addSeparator();
    tbRun = button(ToolBar, "tbRun", QStringLiteral("Run script"), QStyle::SP_MediaPlay);
    ToolBar->addSeparator();
    tbClose = button(ToolBar, "tbClose", QStringLiteral("Close"), QStyle::SP_DialogCloseButton);
    v->addWidget(ToolBar);
    Memo = NewStatScriptMemo(this, "Memo");
    v->addWidget(Memo, 1);
    tbSave->setEnabled(false);
    tbRun->setEnabled(false);
    connect(Memo, &QPlainTextEdit::textChanged, this, &TfExecSQL::textChanged);
    connect(tbLoad, &QToolButton::clicked, this, [this] { guarded([this] { LoadClick(); }); });
    connect(tbSave, &QToolButton::clicked, this, [this] { guarded([this] { SaveClick(); }); });
    connect(tbRun, &QToolButton::clicked, this, [this] { guarded([this] { RunClick(); }); });
    connect(tbClose, &QToolButton::clicked, this, &QDialog::accept);
    resize(720, 520);
}

// The static chooser is shared by all windows and starts empty. An empty std::function tests
// false, and the handlers then fall back to standardChooser.
TfExecSQL::TFileChooser &TfExecSQL::FileChooser()
{
    static TFileChooser chooser;
    return chooser;
}

void TfExecSQL::guarded(const std::function<void()> &Action)
{
    // Qt does not support exceptions running out of a slot into its event loop, so an Exception
    // from a button ends here as a message. Code that calls the handlers directly still gets it
    // thrown.
    try {
        Action();
    } catch (const Exception &e) {
        ShowErrorMessage(e.Message());
    }
}

void TfExecSQL::textChanged()
{
    const bool any = !Memo->toPlainText().isEmpty();
    tbSave->setEnabled(any);
    tbRun->setEnabled(any);
}

void TfExecSQL::LoadFile(const QString &Name)
{
    // An empty name means a cancelled dialog. Choosing the name already held leaves the memo as it
    // is, edits included.
    if (Name.isEmpty() || Name == fileName_)
        return;
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(Name, f.errorString()));
    const QByteArray bytes = f.readAll();
    // The name is taken over only once the file has been opened, so a failed open keeps the
    // earlier name and text together.
    fileName_ = Name;
    // A UTF-8 byte order mark decides the encoding: its three bytes are cut off and the rest is
    // read as UTF-8. Without the mark the bytes are read as Windows-1251.
    Memo->setPlainText(bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : Cp1251::decode(bytes));
    // setPlainText fires textChanged, which enables saving for a text that is not empty. The
    // button must be switched off after it, as nothing has been edited yet.
    tbSave->setEnabled(false);
}

void TfExecSQL::LoadClick()
{
    const TFileChooser &choose = FileChooser() ? FileChooser() : TFileChooser(&execsql_cpp::standardChooser);
    LoadFile(choose(this, false, execsql_cpp::reportRoot()));
}

void TfExecSQL::SaveClick()
{
    if (fileName_.isEmpty()) {
        const TFileChooser &choose = FileChooser() ? FileChooser() : TFileChooser(&execsql_cpp::standardChooser);
        const QString name = choose(this, true, execsql_cpp::reportRoot());
        if (name.isEmpty())
            return;
        fileName_ = name;
    }
    QString text = Memo->toPlainText();
    // The whole text is tested before the file is opened, because opening truncates it. A Greek
    // alpha, for example, is reported as U+03b1 and the file on disk keeps its content.
    for (const QChar c : std::as_const(text))
        if (!Cp1251::canEncode(c))
            throw Exception(QStringLiteral("The script holds the character \"%1\" (U+%2), which a script file cannot "
                                           "keep; nothing was written.")
                                .arg(QString(c), QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    // The memo's text separates lines by line feeds alone. "a\nb" becomes "a\r\nb" here and
    // "a\r\nb\r\n" below; a text that already ends in a line break gets no second one.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.isEmpty() && !text.endsWith(QLatin1String("\r\n")))
        text += QStringLiteral("\r\n");
    QFile f(fileName_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Cp1251::encode(text)) < 0)
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName_, f.errorString()));
    f.close();
    tbSave->setEnabled(false);
}

void TfExecSQL::RunClick()
{
    if (!access_)
        RaiseDBKernelError(QStringLiteral("The SQL script window has no database access."));
    std::unique_ptr<TfRun> wait(TfRun::Create(this));
    wait->Start(wait->LC1->GetConst(2), 4, 0);
    // Declared after wait, this guard runs before wait is destroyed: the window is closed first
    // and deleted second, also when the script throws.
    const auto close = OnScopeExit([&wait] { wait->Close(); });
    RunSqlScriptLines(access_, Memo->toPlainText().split(QLatin1Char('\n')));
}

void TfExecSQL::Execute(TDBAccess *Access, QWidget *Owner)
{
    if (!Access)
        RaiseDBKernelError(QStringLiteral("The SQL script window has no database access."));
    // The right is checked before the window is built, so a refused user does not get to see it.
    Access->CheckAdministrator(QStringLiteral("run SQL scripts"));
    TfExecSQL window(Owner);
    window.SetAccess(Access);
    window.exec();
}
