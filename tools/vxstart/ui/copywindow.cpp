/*
 * Copies one file at a time inside a modal window that shows the progress. ShowCopyWindow fills
 * the shared window and calls exec(); showing it queues WMStartCopy, which copies and closes the
 * window through accept() or reject(). The result travels back in Success, which is why it is
 * reset before each showing. The constructor registers the window as the shared instance and the
 * destructor takes it out again.
 */
#include "copywindow.h"

#include "tools/vxstart/launcherfiles.h"
#include "tools/vxstart/launchertexts.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/platform/rtl/datetime.h"
#include "orv_lib/platform/rtl/sysutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

namespace copywindow_cpp {

TfStatus *&instance()
{
    static TfStatus *w = nullptr;
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 16);
    return l;
}

QProgressBar *gauge(QWidget *parent, const char *name, int y)
{
    auto *g = new QProgressBar(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(8, y, 373, 14);
    g->setTextVisible(false);
    g->setRange(0, 100);
    g->setValue(0);
    g->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid gray; background: white; }"
                                    "QProgressBar::chunk { background: blue; }"));
    return g;
}

QString fileDate(const QFileInfo &fi)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, QDateTimeToDateTime(fi.lastModified()));
}

} // namespace copywindow_cpp

TfStatus::TfStatus(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), LC1(new TLC(this))
{
    setObjectName(QStringLiteral("fStatus"));
    setWindowTitle(QString::fromUtf8("Копирование файлов"));
    setFixedSize(389, 144);
    setModal(true);
    LC1->setObjectName(QStringLiteral("LC1"));
    LC1->SetConsts(QStringList{QString::fromUtf8("0=Процесс копирования файла %s прерван.")});

    copywindow_cpp::label(this, "Label1", QString::fromUtf8("Файл:"), 8, 6, 90);
    lName = copywindow_cpp::label(this, "lName", QString(), 114, 6, 267);
    copywindow_cpp::label(this, "Label5", QString::fromUtf8("исходный/перезаписываемый"), 114, 22, 267)
        ->setStyleSheet(QStringLiteral("color: gray;"));
    copywindow_cpp::label(this, "Label2", QString::fromUtf8("Дата создания:"), 8, 38, 104);
    lDate = copywindow_cpp::label(this, "lDate", QString(), 114, 38, 267);
    copywindow_cpp::label(this, "Label3", QString::fromUtf8("Размер:"), 8, 54, 90);
    lSize = copywindow_cpp::label(this, "lSize", QString(), 114, 54, 267);
    copywindow_cpp::label(this, "Label4", QString::fromUtf8("Статус копирования"), 8, 72, 200);
    gaStatus = copywindow_cpp::gauge(this, "gaStatus", 88);
    copywindow_cpp::label(this, "Label6", QString::fromUtf8("Процесс обновления"), 8, 106, 200);
    gaProgress = copywindow_cpp::gauge(this, "gaProgress", 122);
    copywindow_cpp::instance() = this;
}

TfStatus::~TfStatus()
{
    // A second window may have taken the place of this one; its registration then stays.
    if (copywindow_cpp::instance() == this)
        copywindow_cpp::instance() = nullptr;
}

void TfStatus::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Subtracting the middle of the window from the middle of the screen gives the top left
    // corner. On a 1920 x 1080 screen at the origin, (959,539) less (194,71) gives (765,468).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The copy starts once the window is up, from the event loop of the
    // modal window.
    QTimer::singleShot(0, this, [this] { WMStartCopy(); });
}

void TfStatus::WMStartCopy()
{
    // Lets the window paint before the copy keeps this thread busy.
    QCoreApplication::processEvents();
    // The lock test comes before the source is opened; a locked target closes the window with
    // Success still false.
    if (IsTargetLocked(Target)) {
        reject();
        return;
    }
    CopyFileBlocks(Source, Target);
}

void TfStatus::CopyFileBlocks(const QString &source, const QString &target)
{
    try {
        const qint64 size = QFileInfo(source).size();
        // One step per block, and at least one: an empty file has 0 blocks, and a range of 0 to 0
        // would make QProgressBar show its busy animation.
        gaStatus->setRange(0, int(qMax<qint64>(CopyBlockCount(size), 1)));
        gaStatus->setValue(0);
        ::CopyFileBlocks(source, target, LC1->GetConst(0), [this] {
            gaStatus->setValue(gaStatus->value() + 1);
            if (OnBlock)
                OnBlock();
            // The copy runs on the thread of the window, so without this call the bars would not
            // move until the file is done.
            QCoreApplication::processEvents();
        });
        Success = true;
        accept();
    } catch (const std::exception &) {
        // The reason for the failure is dropped here; the caller learns just that Success is
        // false.
        reject();
    }
}

bool ShowCopyWindow(int position, int count, const QString &source, const QString &target)
{
    TfStatus *w = copywindow_cpp::instance();
    // The constructor stores the new window as the shared instance, so the next call finds it.
    if (!w)
        w = new TfStatus();
    w->Success = false;
    w->Source = source;
    w->Target = target;

    TLC *texts = LauncherTexts();
    const QFileInfo s(source), t(target);
    const QString unit = texts->GetConst(102);
    // A target that does not exist yet shows the "no data" text in place of its date and size.
    const QString targetDate = t.exists() ? copywindow_cpp::fileDate(t) : texts->GetConst(101);
    const QString targetSize = t.exists() ? QString::number(t.size()) + unit : texts->GetConst(101);
    w->lName->setText(s.fileName());
    w->lSize->setText(QString::number(s.size()) + unit + QStringLiteral(" / ") + targetSize);
    w->lDate->setText(copywindow_cpp::fileDate(s) + QStringLiteral(" / ") + targetDate);
    // Set before the value, because QProgressBar ignores a value outside its range: position 101
    // of 150 would be lost against the initial maximum of 100.
    if (w->gaProgress->maximum() != count)
        w->gaProgress->setMaximum(count);
    w->gaProgress->setValue(position);
    w->gaStatus->setValue(0);
    // Returns once the copy has closed the window.
    w->exec();
    return w->Success;
}

void FreeCopyWindow()
{
    delete copywindow_cpp::instance();
    copywindow_cpp::instance() = nullptr;
}

TfStatus *CopyWindow() { return copywindow_cpp::instance(); }
