/*
 * Builds and runs the about box. ShowAboutBox completes the record with FillAboutDefaults, creates
 * the form, lets Fill put the record and the INI texts into the controls, and runs it modally. The
 * first showing turns labels that read like mail or web links into clickable ones, and a mouse
 * release on such a label goes through AboutLinkTarget to OpenLink. Fill has to come before that
 * first showing, because the labels are judged by the text they hold at that moment.
 */
#include "aboutwithoutlc.h"

#include "orv_lib/common/app/appfactory.h"
#include "orv_lib/common/core/buildinfo.h"
#include "orv_lib/common/ini/inifiles.h"
#include "orv_lib/common/ui/sys/orvshellexecute.h"
#include "orv_lib/dbkernel/base/environment.h"
#include "orv_lib/platform/win/identity.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace aboutwithoutlc_cpp {

// The INI section of the line formats; the captions of the two buttons have a section of their
// own.
const QString localStrings = QStringLiteral("About_LocalStrings");
const QString controlStrings = QStringLiteral("About_ControlsLocalStrings");

// One INI key with its built-in text. A key that Fill does not write to the file can still be put
// there by hand, and until then readFmt falls back to def.
struct Key {
    // Written and looked up exactly as spelled, "DatabseVer" and "ServerProccessID" included; with
    // another spelling here, a key already present in a user's INI file would no longer be found.
    const char *name;
    const char *def; // UTF-8
    bool writtenWhenMissing;
};
// The texts of [About_LocalStrings] in their order.
const Key localKeys[] = {
    {"AboutAppFmt", "О программе %S", true},
    {"VersionFmt", "Версия %S (сборка %S от %S)", true},
    {"ReleaseCode", "Код релиза: %S", false},
    {"UserLogin", "Пользователь: %S", true},
    {"Database", "База данных: %S", true},
    {"DatabseVer", "Версия БД: %S", false},
    {"DatabseDir", "Директория БД: %S", false},
    {"ServerProccessID", "ID пользовательского процесса (@@SPID): %s", true},
    {"WindowsLogin", "Пользователь Windows: %S", true},
    {"Network", "Сеть: %S", true},
    {"PrivateDir", "Частная папка: %S", true},
    {"ComputerID", "ID компьютера: %S", false},
    {"ServerDir", "Папка Сервера: %S", true},
    {"PhoneFmt", "Тел: %s", true},
};

// Compares with letter case. A name outside the table gives an empty string and so an empty
// format, which is why each name passed to readFmt needs an entry in localKeys.
QString defaultOf(const char *name)
{
    for (const Key &k : localKeys)
        if (qstrcmp(k.name, name) == 0)
            return QString::fromUtf8(k.def);
    return QString();
}

QString readFmt(TIniFileFake &ini, const char *name)
{
    return ini.ReadString(localStrings, QString::fromLatin1(name), defaultOf(name));
}

// The end of a link word: the next blank or comma.
qsizetype wordEnd(const QString &text, qsizetype from)
{
    // The character at from is tested too. Without a blank or comma the result is text.size(), so
    // end minus start is the right length for a word that closes the text as well.
    qsizetype i = from;
    while (i < text.size() && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char(','))
        ++i;
    return i;
}

} // namespace aboutwithoutlc_cpp

void FillAboutDefaults(TAppAboutInfo &Info)
{
    // Each field is filled only when empty, so whatever the caller has set stays.
    if (Info.Title.isEmpty())
        Info.Title = QGuiApplication::applicationDisplayName();
    if (Info.VersionLine.isEmpty()) {
        TBuildInfo build;
        try {
            GetBuildInfo(build);
        } catch (const Exception &) {
            // A program file whose date cannot be read has no build texts.
        }
        // The override replaces the version alone; the build text and the file date still come
        // from the build information.
        const QString version = Info.VersionOverride.isEmpty() ? build.Version : Info.VersionOverride;
        // This takes the built-in format, as no INI file is open here. The format has fixed words,
        // so the line is not empty afterwards and Fill takes its branch for a given version line.
        Info.VersionLine = Format(aboutwithoutlc_cpp::defaultOf("VersionFmt"), version, build.BuildText, build.FileDate);
    }
    if (Info.Network.isEmpty())
        Info.Network = orvwin::UserDomain();
    if (Info.WindowsLogin.isEmpty())
        Info.WindowsLogin = orvwin::LoginName();
    if (Info.PrivateDir.isEmpty())
        Info.PrivateDir = GetUserSettingsPath();
    // Cleared even when the caller has set it, so extra text reaches the box only through a direct
    // call of Fill.
    Info.ExtraText.clear();
}

QString AboutLinkTarget(const QString &Text)
{
    using aboutwithoutlc_cpp::wordEnd;
    // The upper-case copy serves the search without letter case. Mail is tried first, so a text
    // holding both a mail and a web address gives the mail address.
    const QString upper = Text.toUpper();
    if (upper.contains(QStringLiteral("MAIL")) && Text.contains(QLatin1Char('@'))) {
        const qsizetype at = Text.indexOf(QLatin1Char('@'));
        // Walks back from the "@" to the character after a blank or colon, then cuts up to
        // wordEnd. In "Mail: X@Y, Z" the "@" is at 7, start becomes 6 and the end is 9, which
        // gives "mailto:x@y".
        qsizetype start = at;
        while (start > 0 && Text[start - 1] != QLatin1Char(' ') && Text[start - 1] != QLatin1Char(':'))
            --start;
        return (QStringLiteral("mailto:") + Text.mid(start, wordEnd(Text, at) - start)).toLower();
    }
    qsizetype start = upper.indexOf(QStringLiteral("HTTP://"));
    if (start < 0)
        start = upper.indexOf(QStringLiteral("WWW."));
    if (start < 0)
        return QString();
    QString address = Text.mid(start, wordEnd(Text, start) - start);
    if (address.toUpper().startsWith(QStringLiteral("WWW.")))
        address = QStringLiteral("http://") + address;
    return address.toLower();
}

TfmAboutApp::TfmAboutApp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAboutApp"));
    setWindowTitle(QStringLiteral("О программе..."));
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setFrameShadow(QFrame::Raised);
    auto *panelLayout = new QHBoxLayout(Panel);
    imgIcon = new QLabel(Panel);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    imgIcon->setFixedWidth(48);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    imgIcon->setPixmap(icon.pixmap(32, 32));
    panelLayout->addWidget(imgIcon);
    auto *texts = new QVBoxLayout;
    panelLayout->addLayout(texts, 1);
    // Labels are children of Panel because showEvent looks for link labels only there. Plain text
    // format keeps markup characters in a caller's or INI text from being rendered as rich text.
    auto makeLabel = [&](const QString &name, const QString &text) {
        auto *l = new QLabel(text, Panel);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        texts->addWidget(l);
        return l;
    };
    lblAppTitle = makeLabel(QStringLiteral("lblAppTitle"), QString());
    QFont big = lblAppTitle->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblAppTitle->setFont(big);
    lblVersion = makeLabel(QStringLiteral("lblVersion"), QString());
    lblDescription = makeLabel(QStringLiteral("lblDescription"), QString());
    lblDescription->setWordWrap(true);
    texts->addSpacing(8);
    // The "%s" stays in the text until showEvent puts the current year in its place.
    lOurName = makeLabel(QStringLiteral("lOurName"), QStringLiteral("© %s The Tessaron development team"));
    lblMailTo = makeLabel(QStringLiteral("lblMailTo"), QStringLiteral("Mail: Support@Tessaron.example"));
    lblWebSite = makeLabel(QStringLiteral("lblWebSite"), QStringLiteral("www.tessaron.example"));
    lblPhone = makeLabel(QStringLiteral("lblPhone"), QString());
    lblPhone->setVisible(false); // the team gives no phone number
    layout->addWidget(Panel);

    memSysInfo = new QPlainTextEdit(this);
    memSysInfo->setObjectName(QStringLiteral("memSysInfo"));
    memSysInfo->setReadOnly(true);
    memSysInfo->setVisible(false);
    memSysInfo->setMinimumHeight(120);
    layout->addWidget(memSysInfo);

    auto *buttons = new QHBoxLayout;
    btnSysInfo = new QPushButton(QStringLiteral("Рес&урсы"), this);
    btnSysInfo->setObjectName(QStringLiteral("btnSysInfo"));
    bbtnOk = new QPushButton(QStringLiteral("OK"), this);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    bbtnOk->setDefault(true);
    buttons->addWidget(btnSysInfo);
    buttons->addStretch(1);
    buttons->addWidget(bbtnOk);
    layout->addLayout(buttons);

    QObject::connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Folds the system information in or out; adjustSize then fits the window to the changed
    // content.
    QObject::connect(btnSysInfo, &QPushButton::clicked, this, [this] {
        memSysInfo->setVisible(!memSysInfo->isVisible());
        adjustSize();
    });
    OpenLink = [](const QString &Target) { OpenFileViaShellExecute(Target, true); };
    resize(420, 0);
}

TfmAboutApp::~TfmAboutApp() = default;

void TfmAboutApp::Fill(const TAppAboutInfo &Info, const QString &IniFileName)
{
    using namespace aboutwithoutlc_cpp;
    iniFileName_ = IniFileName;
    // Missing keys are written before anything is read, and present ones are left alone, so texts
    // edited by the user survive.
    TIniFileFake ini(IniFileName);
    for (const Key &k : localKeys)
        if (k.writtenWhenMissing && !ini.ValueExists(localStrings, QString::fromLatin1(k.name)))
            ini.WriteString(localStrings, QString::fromLatin1(k.name), QString::fromUtf8(k.def));
    const QString okKey = QStringLiteral("bbtnOk_Caption"), infoKey = QStringLiteral("btnSysInfo_Caption");
    if (!ini.ValueExists(controlStrings, okKey))
        ini.WriteString(controlStrings, okKey, QStringLiteral("OK"));
    if (!ini.ValueExists(controlStrings, infoKey))
        ini.WriteString(controlStrings, infoKey, QStringLiteral("Рес&урсы"));

    lblAppTitle->setText(Info.Title);
    lblAppTitle->setToolTip(Info.Title);
    lblDescription->setText(Info.Description);
    lblDescription->setToolTip(Info.Description);
    lblDescription->setVisible(!Info.Description.isEmpty());
    setWindowTitle(Format(readFmt(ini, "AboutAppFmt"), Info.Title));
    // Read again because Info carries only the finished version line, while the numbers in
    // brackets need the separate parts. On failure the box is still filled, with whatever build
    // holds.
    TBuildInfo build;
    try {
        GetBuildInfo(build);
    } catch (const Exception &) {
    }
    // After FillAboutDefaults this branch is the one taken. The INI's "VersionFmt" counts only
    // when Fill is called directly with an empty version line.
    if (!Info.VersionLine.isEmpty())
        lblVersion->setText(Format(QStringLiteral("%s (%d.%d.%d)"), Info.VersionLine, build.Major, build.Minor,
                                   build.Release));
    else
        lblVersion->setText(Format(readFmt(ini, "VersionFmt"), build.Version, build.BuildText, build.FileDate));

    // Pairs of format key and value, in the order shown. An empty value drops its whole line, so
    // no label stands without data.
    const QList<QPair<const char *, QString>> lines{
        {"ReleaseCode", Info.VersionLine},       {"UserLogin", Info.UserLogin},
        {"Database", Info.Database},             {"DatabseVer", Info.DatabaseVersion},
        {"DatabseDir", Info.DatabaseDir},        {"ServerProccessID", Info.ServerProcessID},
        {"WindowsLogin", Info.WindowsLogin},     {"Network", Info.Network},
        {"PrivateDir", Info.PrivateDir},         {"ComputerID", Info.ComputerID},
    };
    // Started afresh, so a second Fill does not append to the lines of the first.
    sysInfo_.clear();
    for (const auto &line : lines)
        if (!line.second.isEmpty())
            sysInfo_ += Format(readFmt(ini, line.first), line.second) + QStringLiteral("\r\n");
    if (!Info.ExtraText.isEmpty())
        sysInfo_ += Info.ExtraText + QStringLiteral("\r\n");
    // sysInfo_ keeps CR LF for SysInfoText; the control gets a copy with plain line feeds.
    memSysInfo->setPlainText(QString(sysInfo_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // With no lines to show there is nothing to unfold, so the button goes too.
    btnSysInfo->setVisible(!sysInfo_.trimmed().isEmpty());
    // The team gives no phone number: the phone line stays hidden.
    lblPhone->setText(QString());

    bbtnOk->setText(ini.ReadString(controlStrings, okKey, bbtnOk->text()));
    btnSysInfo->setText(ini.ReadString(controlStrings, infoKey, btnSysInfo->text()));
}

void TfmAboutApp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs once per form: labels are not judged again on a later showing, even if Fill has changed
    // their texts since.
    if (linksMade_)
        return;
    linksMade_ = true;
    for (QLabel *label : Panel->findChildren<QLabel *>()) {
        const QString upper = label->text().toUpper();
        // These tests must match those of AboutLinkTarget. A label accepted here but not there
        // would look like a link and open nothing.
        const bool mail = upper.contains(QStringLiteral("MAIL")) && upper.contains(QLatin1Char('@'));
        if (!mail && !upper.contains(QStringLiteral("HTTP://")) && !upper.contains(QStringLiteral("WWW.")))
            continue;
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        label->setPalette(pal);
        QFont f = label->font();
        f.setUnderline(true);
        label->setFont(f);
        label->setCursor(Qt::PointingHandCursor);
        // Only labels marked as links get the filter, so clicks on the others are handled as
        // usual.
        label->installEventFilter(this);
    }
    lOurName->setText(lOurName->text().replace(QStringLiteral("%s"), QString::number(QDate::currentDate().year())));
}

bool TfmAboutApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *label = qobject_cast<QLabel *>(watched)) {
            // The target is worked out from the text at the time of the click, not from the text
            // seen when the label was marked.
            const QString target = AboutLinkTarget(label->text());
            // No error may leave an event handler: it is shown instead.
            try {
                if (!target.isEmpty() && OpenLink)
                    OpenLink(target);
            } catch (const Exception &e) {
                OrvShowMessage(e.Message(), mtError);
            }
            // The release counts as handled even when there was no target or opening failed.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString AboutIniFileName()
{
    // Built from the program's own path, so the current directory has no influence on which file
    // is used.
    return QDir(QFileInfo(GetProgramFileName()).absolutePath()).filePath(QStringLiteral("AboutAppDlg.ini"));
}

void ShowAboutBox(TAppAboutInfo Info)
{
    // Info is a copy, so the defaults filled in here do not show up in the caller's record.
    FillAboutDefaults(Info);
    // A new form for each call, so the INI file is read and the links are marked afresh every
    // time.
    std::unique_ptr<TfmAboutApp> box(CreateForm<TfmAboutApp>());
    box->Fill(Info, AboutIniFileName());
    box->exec();
}

void InitAboutBoxUnit()
{
    RegisterFormClass<TfmAboutApp>();
}
