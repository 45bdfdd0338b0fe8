#pragma once
// The view of the message list's current message, panels from the top: the
// caption (sender, time, subject; a click opens the message), a hidden
// "Объект удален" strip, the author line (date, "Кому:" with the receivers
// and their read marks, the button "Пометить прочтенным", the topic link
// in place of "Кому:" when the message has a topic), the message it
// answers, the body (read-only rich text) and at the bottom the answers
// the user may see.

#include "orv_lib/messaging/ui/mostnewwindow.h"

#include <QtCore/QList>
#include <QtWidgets/QFrame>

#include <memory>

class QPushButton;
class QTimer;
class TDataSet;
class TLightQuery;
class TMsgListForm;
class TRichEdit2;

class TMsgView2Frame : public QFrame
{
    Q_OBJECT
public:
    explicit TMsgView2Frame(TMsgListForm *List, QWidget *Parent = nullptr);
    ~TMsgView2Frame() override;

    // The gap between a caption label and the text it leads.
    static constexpr int LabelGap = 10;

    // ---- components
    QWidget *CaptionPanel, *DeletedPanel, *AuthorPanel, *SourcePanel, *AnswersPanel;
    TMsgLinkLabel *CaptionLabel;
    QLabel *DeletedLabel, *DateLabel, *ToLabel, *ReceiversLabel, *SourceCaption, *AnswersCaption;
    TMsgLinkLabel *SourceLink, *TopicLink;
    QPushButton *UnreadButton;
    TRichEdit2 *Body;
    QTimer *Timer1;
    std::unique_ptr<TLightQuery> ReceiversQuery, AnswersQuery;

    // The owning list's current data set (nullptr without one).
    TDataSet *getCache() const;
    // Shows the current message unless the data set's controls are
    // disabled, and only when its id differs from the one on display.
    void ShowCurrent();
    // The message on display (-1: none yet).
    int DisplayedId() const { return displayedId_; }
    // Receivers line and answers again.
    void MyResize();
    void UnreadButtonClick();
    void Timer1Timer();
    void CaptionLabelClick();
    void RepliesLabelClick(TMsgLinkLabel *Label);
    void TopicLinkClick();
    // The answers' link labels in order.
    QList<TMsgLinkLabel *> AnswerLabels() const;
    // The recipient kind's prefix and the user name in the current
    // language, of a data set or a light data set's current row; Exception
    // "Invalid cds" for any other object.
    QString UserCaption(QObject *DataSet);

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void rebuildReceivers();
    void rebuildAnswers();
    void rebuildSourceLink();
    void rebuildTopicLink();
    void updateUnreadButton();
    void placeAuthorLine();
    void openMessage(int Id);
    TLightQuery *query(std::unique_ptr<TLightQuery> &Query, const QString &SQL);
    TMsgListForm *list_;
    int displayedId_ = -1;
    int lastWidth_ = -1;
    bool inReceivers_ = false, inAnswers_ = false;
};
