#pragma once
// The preview window of prepared engine reports: one tab per report with
// its pages, a tool bar to print, save through an export filter, send by
// mail, zoom and move through pages, and a status line with the page.  One
// shared window serves non-modal previews; each modal preview has its own.

#include "orv_lib/proto/ui/forms/customform.h"
#include "orv_lib/rgen_lib/engine/frserver.h"

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;
class QToolButton;

// The pages of one prepared report, one below the other, at a zoom.
class TReportPagesView : public QWidget
{
    Q_OBJECT
public:
    TReportPagesView(std::shared_ptr<IReportEngine> engine, QWidget *parent);
    IReportEngine *Engine() const { return engine_.get(); }
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // 0: a zoom of its own, 1 whole page, 2 page width (follow the size).
    void SetZoomMode(int mode);
    int ZoomMode() const { return zoomMode_; }
    int Page() const { return page_; } // from 1
    int PageCount() const { return engine_->PageCount(); }
    void SetPage(int page);
    std::function<void()> OnPageChanged;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class TRepTabSheet;
    QSizeF pageSize() const; // in pixels at the zoom
    void fitZoom(const QSize &viewport);
    std::shared_ptr<IReportEngine> engine_;
    double zoom_ = 1.0;
    int zoomMode_ = 1;
    int page_ = 1;
};

class TRepTabSheet : public QWidget
{
    Q_OBJECT
public:
    TRepTabSheet(std::shared_ptr<IReportEngine> engine, QWidget *parent);
    QString ReportName;
    TReportPagesView *Preview;
    QScrollArea *Scroll;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class TFRPreview : public TorvCustomForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TFRPreview, TorvCustomForm)
public:
    explicit TFRPreview(QWidget *Owner = nullptr);
    ~TFRPreview() override;

    static QString LC1(int index);
    // The nine save and send entries: caption and filter name.
    static const QList<QPair<QString, QString>> &FilterEntries();

    void AddReportTab(std::shared_ptr<IReportEngine> engine, const TReportContext &context);
    TReportPagesView *CurrentPreview() const;
    TRepTabSheet *CurrentTab() const;
    void Refresh();

    void PrintCurrent();
    void PrintAll();
    void SaveAs(const QString &filter);
    void SendAs(const QString &filter);
    // The file of a mail: the temporary folder, the tab's caption (letters
    // a file name cannot hold replaced by "_") and the filter's extension,
    // exported there; the comma text of that one file.
    QString MakeSendAttachment(const QString &filter);
    // Reads the zoom box's text: "150" or "150%" gives 1.5; other text is
    // ignored.
    void ApplyZoomText(const QString &text);

    int DocumentCounter = 0;
    bool PrintDone = false;
    // The print dialog: true with the printer chosen.
    std::function<bool(IReportEngine *engine, QString &printer)> PrintDialog;
    // The save dialog of a filter: the chosen file or empty.
    std::function<QString(const QString &filter, const QString &suggested)> SaveDialog;
    // Starts the mail with the attachment routine.
    std::function<void(const std::function<QString(QObject *)> &makeAttachments)> SendMail;

    QTabWidget *Tabs;
    QLabel *Status;
    QToolButton *tbPrint, *tbPrintAndClose, *tbSave, *tbSendEmail, *tbZoomIn, *tbZoomOut, *tbFirst, *tbPrev,
        *tbNext, *tbLast, *tbClose;
    QComboBox *tbZoom;
    QMenu *pmPrint, *pmSave, *pmSend;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ZoomBoxChosen(int index);
    bool refreshing_ = false;
};

// Gives target the click of source followed by after (when given); when
// source has a drop-down menu, target gets one of its own with an entry per
// source entry (same caption, same default) that runs the source entry and
// then after.
void ChainButtonClick(QToolButton *source, QToolButton *target, const std::function<void()> &after);
// A new entry of parent at index (appended when out of range) with the tag
// as its data.
QAction *InsertMenuItem(QMenu *parent, const QString &caption, int index, int tag,
                        const std::function<void()> &click);
QAction *AppendMenuItem(QMenu *parent, const QString &caption, const std::function<void()> &click);

// The shared window, created on first use.
TFRPreview *GetFRPreview();
// Registers the preview windows with the report server.
void InitReportPreviewWindows();
void FinalizeReportPreviewWindows();
