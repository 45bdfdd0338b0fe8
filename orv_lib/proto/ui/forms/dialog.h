#pragma once
// TfDialog: a small modal dialog with a header text and an expandable list
// of details.  The buttons are OK, Cancel (shown on request) and Details,
// which opens and closes the details list below them; the list's pop-up
// menu copies caption, header and lines to the clipboard (Ctrl+C) and, when
// the caller gives an open handler, opens the selected line.

#include <QtWidgets/QDialog>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QShowEvent;
class TLC;

class TfDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfDialog(QWidget *parent = nullptr);
    ~TfDialog() override;

    QWidget *pMain, *pBottom, *pDetail;
    QLabel *lHeader;
    QPushButton *bOk, *bDetail, *bCancel;
    QListWidget *lbDocs;
    QMenu *pmDocs;
    QAction *miOpenItem, *miSep1, *miCopy;
    TLC *LC1;

    // Called with the text and the attached object (item data Qt::UserRole)
    // of the selected line; none by default.
    using TOpenItemEvent = std::function<void(const QString &text, QObject *object)>;
    TOpenItemEvent OnOpenItem;

    // details nil keeps the list; an empty caption keeps the caption; an
    // empty OK or cancel caption keeps the button's.
    void Setup(const QStringList *details, const QString &caption, const QString &header, bool cancelVisible,
               bool okDisabled, const QString &okCaption, const QString &cancelCaption);
    // Creates, shows modally and frees the dialog; the modal result.
    static int ShowDialog(const QStringList &details, const QString &caption, const QString &header,
                          bool cancelVisible = false, bool okDisabled = false, const QString &okCaption = QString(),
                          const QString &cancelCaption = QString());
    // The dialog ShowDialog has up (nil when none).
    static TfDialog *Current();

    QString HeaderText() const { return header_; }
    // What the copy command puts on the clipboard.
    QString CopyText() const;
    bool DetailsShown() const;
    // The client height without (base) and with the details.
    int BaseHeight() const;
    int DetailHeight() const { return detailHeight_; }

    void bDetailClick();
    void miCopyClick();
    void miOpenItemClick();
    void lbDocsDblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeButtons();
    void setDetailsShown(bool shown);
    QString header_;
    int detailHeight_ = 0;
};
