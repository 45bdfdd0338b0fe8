#pragma once
// The user's mailbox: a tree list over the message folders (TMsgDataModule)
// whose tree shows the folders and whose grid the messages of the chosen
// one; under the grid the view of the current message (TMsgView2Frame).
// The list marks messages read or saved on the user's receiving rows,
// deletes them (for the user, or in the sent folder for everybody),
// replies, forwards and moderates; after a deletion or a moderation it
// stands on the message that followed.
//
// Keys of the folders' rows are message ids (MSG_MESSAGES_ID).

#include "orv_lib/proto/grid/gridcolor.h"
#include "orv_lib/proto/ui/lists/treeform.h"

#include <QtCore/QVariant>

#include <memory>

class QSplitter;
class TGradientLabel;
class TMsgDbwMessage;
class TMsgView2Frame;

class TMsgListForm : public TDBTreeForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TMsgListForm, TDBTreeForm)
public:
    explicit TMsgListForm(QWidget *Owner = nullptr);
    ~TMsgListForm() override;

    // The designed height of the view panel (the default of BodyHeight).
    static constexpr int DefaultBodyHeight = 240;
    // The background of important rows (light red) and the unread rows'
    // colours.
    static constexpr TColor PriorityColor = 0x9999FFu;
    static constexpr TColor HotLightColor = 0xFF000000u | 26;

    // ---- components
    QSplitter *MsgSplitter;
    QWidget *MsgPanel;
    TGradientLabel *MsgCaption;
    TMsgView2Frame *MsgView;
    QToolBar *MsgToolBar;
    QAction *ReplyBtn, *ReplyMenuItem, *ReplyAllMenuItem, *mniForward;
    QAction *ToggleReadAction, *ToggleSavedAction;
    QAction *ModerationBtn, *AdmitAllAction, *AdmitSeparatelyAction, *RejectWithAnswerAction, *RejectAction;
    QMenu *ReplyMenu, *ModerationMenu;
    TMsgDbwMessage *Worker() const { return worker_.get(); }

    // ---- the list form's operations
    void FormShow();
    void UpdateControls() override;
    // Deleting works on the user's own receiving rows and sent messages
    // only: it needs no right on the message table.
    void UpdateToolButtons(int RightsMask) override;
    void ReloadKeepingPosition(bool ReopenWhole) override;
    void ReloadTreeData() override;
    // One message: a row waiting for moderation (outside the sent folder)
    // is rejected; in the sent folder it is deleted for everybody, else for
    // the user, each after its question unless several marked rows are
    // being deleted after the list's one confirmation.
    void DeleteRecord() override;
    bool ConfirmDelete() override { return TDBTreeForm::ConfirmDelete(); }
    // The tree shows the folders only.
    bool CanInsertRecords(QTreeWidgetItem *Node, TDBCache *Cache) override;
    void GridGetCellParams(TCustomPowerDBGrid *Sender, const QString &FieldID, TColor &FontColor, TColor &BackColor,
                           QString &Text, bool Highlight);
    void tbDeleteClick();

    // ---- commands
    void ReplyBtnClick();
    void ReplyAllMenuItemClick();
    void mniForwardClick();
    void ToggleReadActionExecute();
    void ToggleSavedActionExecute();
    void AdmitAllActionExecute();
    void AdmitSeparatelyActionExecute();
    void RejectWithAnswerActionExecute();
    void RejectActionExecute();
    // The four moderation actions enabled only on a moderation row.
    void ModerationActionsUpdate();

    // ---- operations
    // Unless in the sent folder, nothing for a row not received by the
    // user; else the marked rows (or only the current one) marked read.
    void MarkRead(bool OnlyCurrent);
    // The user's receiving row of each marked message (or of the current
    // one) gets the values, in the marks' order; READED and READ_DATE_TIME
    // stay as they are on a row read before.  EDBKernelError
    // "YouAreNotReceiver" for a message the user did not receive (the rows
    // changed before stay changed).
    void ApplyToMarked(const QStringList &FieldNames, const QVariantList &Values, bool OnlyCurrent);
    bool IsSentFolder() const;
    bool IsSavedFolder() const;
    bool IsModerationRow() const;
    bool IsRead() const;
    void RememberNeighbours();
    void RestorePosition();
    void RefreshFolders();
    // The current message's id (0 on an empty or closed folder).
    int CurrentMessageId() const;
    // The remembered neighbours: the current, the next and the first
    // unmarked message after the current one.
    int NoteCurrent = 0, NoteNext = 0, NoteUnmarked = 0;

protected:
    void Loaded() override;
    void showEvent(QShowEvent *event) override;

private:
    TCfgNode *bodyHeightNode() const;
    TDBCache *folderCache() const;
    void bindWorker();
    void moderate(const std::function<bool()> &Action);
    QString currentKeyText() const;
    std::unique_ptr<TMsgDbwMessage> worker_;
    bool heightShown_ = false;
};

// Registers the list and its folder module with the form factory and
// gives the messaging interface its list bridges (the messaging windows'
// start-up calls it).
void InstallMsgListForm();
void UninstallMsgListForm();
