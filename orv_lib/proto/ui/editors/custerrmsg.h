#pragma once
// The editor of one custom server error message (KRN_CUSTOM_ERROR_MESSAGE):
// a code and the multi-language text the main form shows for a server error
// that carries the code.  The text's memo is not bound to the data source:
// the form keeps it in step with MSG itself (loaded on every record change,
// written back before the record is saved), so editing any language marks
// the record as changed.

#include "orv_lib/proto/ui/editors/editform.h"

class TDBAccess;
class TDBEdit;
class TorvMultiLangMemo;

class TfrmKrnCustomErrMsgEditor : public TDBEditForm
{
    Q_OBJECT
    ORV_COMPONENT_CLASS(TfrmKrnCustomErrMsgEditor, TDBEditForm)
public:
    explicit TfrmKrnCustomErrMsgEditor(QWidget *Owner = nullptr, TDBAccess *Access = nullptr);

    TDBEdit *fCode;
    TorvMultiLangMemo *fMsg;

    void EditorSetMode(TDataSetState NewMode);
    void EditorAfterScroll();
    void fMsgChange();
    void EditorAcceptRecord(bool &Accept);

    // Set while fMsg is filled from the record.
    bool Loading = false;
};

// Registers the editor with the class registry and as the editor of
// KRN_CUSTOM_ERROR_MESSAGE (start-up).
void InstallCustomErrorMessageEditor();
