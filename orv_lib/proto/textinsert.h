#pragma once
// The text-insertion interface of the controls that take a text from a
// formula or template editor (the lookup control, the data grid, the
// rich-text editor, the resource description editor): what the control
// stands for, and the insertion itself.

#include <QtCore/QString>

// What a control tells about its field.
struct TInsFieldInfo {
    QString FieldName;   // the data field's name
    QString DisplayName; // the field's display name when bound
    int Kind = 0;        // the control's kind code (22: a lookup)
    QString TableName;   // the table of the bound cached data set
};

// The text handed to a control: a key text (may be empty) and the text
// shown for it.
struct TInsertTextSource {
    QString KeyText;
    QString DisplayText;
};

class ITextInsertion
{
public:
    virtual ~ITextInsertion() = default;
    virtual void GetFieldInfo(TInsFieldInfo &Info) = 0;
    virtual void InsertText(const TInsertTextSource &Source) = 0;
};
