#pragma once
// The frame that shows one error report and lets the user mark it up: the
// screenshot with the drawn marks (tools: drag, draw, delete, colour), the
// exceptions with their call stacks, the variables by group, the exception
// message and the user's comments.  It owns the report model, opens and
// saves the file through it and tells its host when a report is shown and
// when the user asks to save.

#include "tools/faultlens/errrepdata.h"

#include "orv_lib/common/ui/forms/formfactory.h"
#include "orv_lib/common/ui/controls/orvframe.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QComboBox;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QFrame;
class QToolButton;
class TLC;

// A control that shows what its host paints and passes its mouse to it.
class TErfPaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit TErfPaintBox(QWidget *parent = nullptr);
    std::function<void(QPainter &Canvas)> OnPaint;
    std::function<void(QMouseEvent *Event)> OnMouseDown, OnMouseMove, OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The screenshot: its own size, or stretched over the control.
class TErfImage : public QWidget
{
    Q_OBJECT
public:
    explicit TErfImage(QWidget *parent = nullptr);
    void SetImage(const QImage &Image);
    const QImage &Image() const { return image_; }
    bool AutoSize = true;
    bool Stretch = false;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
};

// The image's place in the scroll box with autofit on: 20 pixels of margin,
// the ratio kept, centred.
QRect ErfAutofitRect(const QSize &ScrollBox, const QSize &Image);

enum TErfToolMode { tmDrag = 0, tmDraw = 1, tmDelete = 2 };

// What a frame that shows one file type offers its host.
class IFileView
{
public:
    static QUuid IID() { return QUuid(QStringLiteral("{C4B4EE2C-ED01-4BEE-A2D8-56914C323ED7}")); }
    virtual ~IFileView() = default;
    virtual void OpenFile(const QString &FileName) = 0;
};

class TErrorReportView : public TOrvFrame, public TObject, public IOrvFormObject, public IFileView
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TErrorReportView, TFrame)
public:
    explicit TErrorReportView(QWidget *parent = nullptr);
    ~TErrorReportView() override;

    void Loaded() override;
    void DoFormCreate() override {}

    // Loads and shows the file; a failure raises lcOpenFailed with its
    // message and leaves the display as it was.
    void OpenFile(const QString &FileName) override;
    // The comments of the memo into the report, then the file; a failure
    // raises lcSaveFailed with its message.
    void SaveFile(const QString &FileName);

    bool Autofit() const { return autofit_; }
    void SetAutofit(bool Value);
    bool ReportShown() const { return reportShown_; }
    void SetReportShown(bool Value);
    TErfToolMode ToolMode() const { return toolMode_; }
    // Lays the image out again (scroll positions to 0, autofit arithmetic).
    void LayoutImage();
    // Opens the language-store editor.
    void OpenLangStoreEditor();

    TErrorReportData *Report() const { return report_; }
    // Set by the host.
    TNotifyEvent OnChange;
    TNotifyEvent OnSaveRequest;

    TLC *Lc;
    QSplitter *spltComments;
    QTabWidget *pcMain;
    QWidget *tsDesktopScreen;
    QWidget *tsCallStack;
    QFrame *ImageToolBar;
    QToolButton *SaveButton;
    QToolButton *tbAttachToCrewdesk;
    QToolButton *tbDrag;
    QToolButton *tbDraw;
    QToolButton *tbDeleteDrawObject;
    QComboBox *ColorBox;
    QScrollArea *scbImage;
    TErfImage *imgDesktop;
    TErfPaintBox *PaintImage;
    QSplitter *spltCallStack;
    QTextEdit *reCallStack;
    QTextEdit *reVariables;
    QTabWidget *PageControl1;
    QWidget *ErrorMessageTab;
    QWidget *CommentsTab;
    QPlainTextEdit *mErrorMessage;
    QPlainTextEdit *mComments;

    // The colour chosen in ColorBox (0x00BBGGRR).
    quint32 SelectedColor() const;
    // The hint of the call stack while the left button is down.
    QString CallStackHint() const { return callStackHint_; }
    // The screenshot pixel under a point of the paint box.
    QPoint ToImagePoint(const QPoint &BoxPoint) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void display();
    void showImageTools(TObject *Sender);
    void toolButtonClick(QToolButton *Sender);
    void paintMarks(QPainter &Canvas);
    void paintBoxMouseDown(QMouseEvent *Event);
    void paintBoxMouseMove(QMouseEvent *Event);
    void paintBoxMouseUp(QMouseEvent *Event);
    void fillCallStack();
    void fillVariables();
    void callStackPress(const QPoint &Pos, const QPoint &GlobalPos);
    void callStackRelease();

    TErrorReportData *report_;
    TErfToolMode toolMode_ = tmDrag;
    QPoint dragOrigin_;
    QElapsedTimer ticks_;
    qint64 lastRepaint_ = 0;
    bool reportShown_ = false;
    bool autofit_ = false;
    QString callStackHint_;
};

// ------------------------------------------------ views by file extension

using TFileViewCreator = std::function<QWidget *(QWidget *Parent)>;
struct TFileViewClass {
    TOrvClass Class = nullptr;
    TFileViewCreator Create;
};
// Adds the pair to the process's list (the extension upper-cased).
void RegisterFileView(const QString &Extension, TOrvClass Class, const TFileViewCreator &Create);
template <class T>
void RegisterFileView(const QString &Extension)
{
    RegisterFileView(Extension, T::ClassInfo(), [](QWidget *parent) -> QWidget * { return CreateForm<T>(parent); });
}
// The view class of an extension (any letter case, with or without the
// dot); an empty entry when none.
TFileViewClass FindFileView(const QString &Extension);

// Registers the view's form class and the "erf" file view.  Programs call
// it once at start-up.
void InitErrRepViewUnit();
