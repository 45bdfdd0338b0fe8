#pragma once
// The data-aware rich-text editor: bound through a TFieldDataLink to a text
// field that stores RTF.  The field is read when the record changes (a
// text that is not RTF shows as plain text) and written when the record is
// saved; a change by the user puts the data set into edit, as the other
// data controls do.  With TextField set, saving also writes the plain text
// of the document into that field of the same data set, but only while the
// data set is in edit, insert or set-key state.
//
// A click on a link jumps through the link centre after a doubled web
// prefix ("http://", spaces, "http://", ignoring case) was reduced to one.
//
// It is a glossary target (IGlossTarget) and a text-insertion target of the
// formula and template editors (ITextInsertion), and gives its document to
// the list helpers (IRichTextEdit).

#include "orv_lib/dbkernel/cache/dbcache.h"
#include "orv_lib/messaging/ui/richedit2.h"
#include "orv_lib/proto/textinsert.h"
#include "orv_lib/proto/ui/lists/smalldialogs.h"

class TDataSource;
class TField;
class TFieldDataLink;

// A glossary phrase: its two texts (option bit 64 takes the first).
class IGlossEntry
{
public:
    virtual ~IGlossEntry() = default;
    virtual QString Text1() const = 0;
    virtual QString Text2() const = 0;
};

// A control that a glossary inserts phrases into.
class IGlossTarget
{
public:
    virtual ~IGlossTarget() = default;
    virtual void GetGlossaryInfo(TGlossaryControlInfo &Info) = 0;
    virtual void InsertGlossaryText(const IGlossEntry &Entry, quint8 Options) = 0;
};

// The option bits of InsertGlossaryText.
enum TGlossInsertOption : quint8 {
    goKeepSelection = 2,   // insert after the selection instead of over it
    goAtEnd = 4,           // insert at the end of the document
    goNewParagraph = 8,    // in a paragraph of its own, no space before
    goFirstText = 64,      // the entry's first text, else its second
    goSentenceCase = 128,  // capitals at the start of a sentence
};

// The target of a web link with a doubled prefix reduced to one prefix
// ("http://  http://x" and "http://http://x" give "http://x").
QString RepairWebTarget(const QString &Target);

class TDBRichEdit2 : public TRichViewEdit,
                     public IRichEdit2Protected,
                     public IGlossTarget,
                     public ITextInsertion,
                     public IRichTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString TextField MEMBER TextField)
public:
    explicit TDBRichEdit2(QWidget *Owner = nullptr);
    ~TDBRichEdit2() override;

    // The field of the same data set that receives the plain text; empty:
    // none.
    QString TextField;
    TRichEdit2Helper *Helper() const { return helper_.get(); }

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *Source);
    QString DataField() const;
    void SetDataField(const QString &Name);
    TField *Field() const;
    TFieldDataLink *DataLink() const { return link_.get(); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool Value);

    // After the document was loaded from the field (the helper's load
    // notification).
    std::function<void(QObject *Sender)> OnLoadDocument;

    // IRichEdit2Protected
    void InsertTextW(const QString &Text) override;
    QString AcceptableDropFormat() const override { return InternalDropFormat(); }
    QStringList DragDropFormats() const override { return AcceptedDropFormats(); }
    QObject *DropTarget() const override { return nullptr; }

    // IGlossTarget
    void GetGlossaryInfo(TGlossaryControlInfo &Info) override;
    void InsertGlossaryText(const IGlossEntry &Entry, quint8 Options) override;

    // ITextInsertion: the field, and a text (RTF as RTF) at the caret.
    void GetFieldInfo(TInsFieldInfo &Info) override;
    void InsertText(const TInsertTextSource &Source) override;

    // IRichTextEdit
    IRichDocument *RichDocument() const override;
    QString RtfText() const override { return SaveRtf(); }

    Qt::DropAction OleDrop(const TRichDropRequest &Request) override;
    // Puts the record into edit when the field may change; false when the
    // editor cannot take content now.
    bool PrepareInsert() override;
    bool CanInsert() const override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void insertFromMimeData(const QMimeData *Source) override;

private:
    void dataChange();
    void editingChange();
    void updateData();
    bool linkEdit();
    QString tableName() const;

    std::unique_ptr<TFieldDataLink> link_;
    std::unique_ptr<TRichEdit2Helper> helper_;
    mutable std::unique_ptr<IRichDocument> items_;
    bool loading_ = false;
    bool readOnly_ = false;
};
