#include "orv_lib/dbkernel/ui/mainver.h"

#include "orv_lib/common/lang/lc.h"
#include "orv_lib/common/sys/shellprocs.h"
#include "orv_lib/dbkernel/access/dbaccess.h"
#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/schema/kernel/krnupgrade.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtCore/QEvent>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QTextDocument>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

namespace mainver_cpp {

QString messageOf(const std::exception &e)
{
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace mainver_cpp

// The memo's lines: appended lines are appended to the memo, any other
// change shows the whole list again.  A memo no one sees (a silent run, the
// other tab) is not laid out line by line: it takes the lines it lacks when
// it shows.  The form hears of every change either way.
class TfMainVer::TMemoLines : public TStringList
{
public:
    TMemoLines(TfMainVer *form, QPlainTextEdit *memo) : form_(form), memo_(memo), watch_(this)
    {
        memo_->installEventFilter(&watch_);
    }
    void Put(int index, const QString &s) override
    {
        full_ = true;
        TStringList::Put(index, s);
    }
    void Delete(int index) override
    {
        full_ = true;
        TStringList::Delete(index);
    }
    void Clear() override
    {
        full_ = true;
        TStringList::Clear();
        sync();
    }
    void Exchange(int i, int j) override
    {
        full_ = true;
        TStringList::Exchange(i, j);
    }

protected:
    void InsertItem(int index, const QString &s, TObject *obj) override
    {
        if (index != Count())
            full_ = true;
        TStringList::InsertItem(index, s, obj);
    }
    void Changed() override
    {
        TStringList::Changed();
        if (!Updating())
            sync();
    }

private:
    class TShowWatch : public QObject
    {
    public:
        explicit TShowWatch(TMemoLines *lines) : lines_(lines) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && lines_->pending())
                lines_->put();
            return QObject::eventFilter(watched, event);
        }

    private:
        TMemoLines *lines_;
    };

    // A line holding CR LF shows as two lines.
    static QString shown(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
    bool pending() const { return full_ || shown_ != Count(); }
    void sync()
    {
        if (memo_->isVisible())
            put();
        form_->LogLinesChanged();
    }
    // The memo gets the lines it lacks and shows the last one.  An empty
    // memo takes them whole: appended to it, a first empty line would not
    // show.
    void put()
    {
        if (full_ || Count() < shown_ || memo_->document()->isEmpty()) {
            memo_->setPlainText(shown(ToStringList().join(QLatin1Char('\n'))));
        } else if (shown_ < Count()) {
            QStringList added;
            for (int i = shown_; i < Count(); ++i)
                added << shown(Get(i));
            memo_->appendPlainText(added.join(QLatin1Char('\n')));
        }
        shown_ = Count();
        full_ = false;
        memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
    }
    TfMainVer *form_;
    QPlainTextEdit *memo_;
    TShowWatch watch_;
    int shown_ = 0;
    bool full_ = false;
};

// The runner's steps go to the form.
class TfMainVer::TRunBridge : public TMainVerRunner
{
public:
    explicit TRunBridge(TfMainVer *form) : TMainVerRunner(form), form_(form) {}

protected:
    void AdjustVersionList() override { form_->AdjustVersionList(); }
    void Repaint() override { form_->repaint(); }
    void SaveSettings() override { form_->SaveSettings(QStringLiteral("DATABASE")); }
    void CloseAfterRun() override { form_->close(); }

private:
    TfMainVer *form_;
};

TfMainVer::TfMainVer(QWidget *parent) : TfKernCon(parent), LC2(new TLC(this))
{
    setObjectName(QStringLiteral("fMainVer"));
    setWindowTitle(QString::fromUtf8("Настройка базы данных"));
    bStart->setText(QString::fromUtf8("Выполнить"));
    bCancel->setText(QString::fromUtf8("Отмена"));
    LC2->SetName(QStringLiteral("LC2"));
    LC2->SetConsts(TMainVerRunner::DefaultTexts());

    pLog = new QFrame(this);
    pLog->setObjectName(QStringLiteral("pLog"));
    pLog->hide();
    pLog->setAutoFillBackground(true);
    LogMemo = new QPlainTextEdit(pLog);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setReadOnly(true);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier New"), 9);
    fixed.setStyleHint(QFont::TypeWriter);
    LogMemo->setFont(fixed);
    PB1 = new QProgressBar(pLog);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB1->setTextVisible(false);
    PB1->setValue(0);
    Panel1 = new QFrame(pLog);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    bBack = new QPushButton(QString::fromUtf8("Назад"), Panel1);
    bBack->setObjectName(QStringLiteral("bBack"));
    bClose = new QPushButton(QString::fromUtf8("Закрыть"), Panel1);
    bClose->setObjectName(QStringLiteral("bClose"));

    runner_ = std::make_unique<TRunBridge>(this);
    runner_->SetTexts(LC2);
    QUser = runner_->QUser;
    QVersion = runner_->QVersion;
    QCheckAlter = runner_->QCheckAlter;
    QDump = runner_->QDump;
    lines_ = std::make_unique<TMemoLines>(this, LogMemo);

    // Start runs the upgrade here, not the dialog's plain connect.
    QObject::disconnect(bStart, &QPushButton::clicked, this, nullptr);
    connect(bStart, &QPushButton::clicked, this, [this] { bStartClick(); });
    connect(bBack, &QPushButton::clicked, this, [this] { bBackClick(); });
    connect(bClose, &QPushButton::clicked, this, [this] { bCloseClick(); });
}

TfMainVer::~TfMainVer()
{
    // The runner's queries are the form's components; the runner goes first.
    runner_.reset();
}

TStrings *TfMainVer::LogLines() const { return lines_.get(); }

void TfMainVer::FormCreate()
{
    TfKernCon::FormCreate();
    Access->RegisterModuleVersion(QStringLiteral("KRN_SYS_PATCH"), 1);
    Access->AllowKernelUpgrade = true;
    LoadSettings(QStringLiteral("DATABASE"));
    runner_->SingleUser = false;
}

bool TfMainVer::event(QEvent *e)
{
    const bool result = TfKernCon::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

void TfMainVer::FormActivate()
{
    // A run started by parameters starts once, on the first activation (the
    // message box of a failed run activates the form again).
    if (activated_)
        return;
    activated_ = true;
    if (TParamStrUtil::ParamCount() > 0)
        bStartClick();
}

void TfMainVer::ShowLogPanel()
{
    lines_->Clear();
    // The window grows to show a separator line of the log whole.
    if (dialogSize_.isEmpty())
        dialogSize_ = size();
    const int memoWidth = QFontMetrics(LogMemo->font()).horizontalAdvance(QString(58, QLatin1Char('='))) +
                          LogMemo->verticalScrollBar()->sizeHint().width() + 2 * LogMemo->frameWidth() + 8;
    const QSize logSize(qMax(dialogSize_.width(), memoWidth + 16), qMax(dialogSize_.height(), 420));
    if (size() != logSize) {
        const QPoint centre = geometry().center();
        setFixedSize(logSize);
        move(centre - rect().center());
    }
    pLog->setGeometry(rect());
    const int panelHeight = pRun->height();
    Panel1->setGeometry(0, pLog->height() - panelHeight, pLog->width(), panelHeight);
    PB1->setGeometry(8, Panel1->y() - 20, pLog->width() - 16, 16);
    LogMemo->setGeometry(8, 8, pLog->width() - 16, PB1->y() - 14);
    // Where Start and Cancel are, counted from the right.
    const int shift = pLog->width() - pRun->width();
    bBack->setGeometry(bStart->geometry().translated(shift, 0));
    bClose->setGeometry(bCancel->geometry().translated(shift, 0));
    bStart->setDefault(false);
    bClose->setDefault(true);
    pLog->show();
    pLog->raise();
}

bool TfMainVer::RunUpgrade(TDBAccess *Access, TStrings *Log, QProgressBar *Progress)
{
    // A version without tables leaves the bar without a range (busy); at
    // the end it is empty.
    const auto idle = OnScopeExit([Progress] {
        if (Progress && Progress->maximum() == 0)
            Progress->setRange(0, 1);
    });
    return runner_->RunUpgrade(Access, Log, Progress);
}

void TfMainVer::bStartClick()
{
    try {
        Access->SetVersionCheckHandler([this](TDBAccess *) { return BeforeConnect(); });
        if (!Connect(true))
            return;
        ShowLogPanel();
        RunUpgrade(Access, LogLines(), PB1);
        TKrnUpgrade::AddRmQueriesUserLink(Access);
    } catch (const std::exception &e) {
        // The log keeps what ran; the message says why the run stopped.
        ShowErrorMessage(mainver_cpp::messageOf(e));
    }
}

void TfMainVer::bBackClick()
{
    pLog->hide();
    if (!dialogSize_.isEmpty() && size() != dialogSize_) {
        const QPoint centre = geometry().center();
        setFixedSize(dialogSize_);
        move(centre - rect().center());
    }
    bClose->setDefault(false);
    bStart->setDefault(true);
}

void TfMainVer::bCloseClick() { close(); }

void InstallMainVerForm()
{
    RegisterFormClass<TfMainVer>();
}
