/*
 * Keeps a rich-text editor and a data set field in step through the callbacks of a data link.
 * dataChange loads the field into the document, editingChange lets the editor's read-only flag
 * follow the link's editing state, and updateData writes the document back. Editing keys call
 * linkEdit, and pasted or inserted content calls PrepareInsert, to bring the record into edit
 * before the document is touched. While loading_ is set, text changes come from a load and do not
 * mark the link as modified.
 */
#include "orv_lib/messaging/ui/dbrichedit2.h"

#include "orv_lib/dbkernel/base/krnerrors.h"
#include "orv_lib/dbkernel/meta/metadata.h"
#include "orv_lib/platform/data/datasource.h"
#include "orv_lib/platform/data/fields.h"
#include "orv_lib/platform/rtf/rtfclasses.h"
#include "orv_lib/platform/rtl/cleanup.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace dbrichedit2_cpp {

// A character of the document, paragraph and line breaks as LF.
QChar charAt(const QTextDocument *Doc, int Position)
{
    // A position outside the document gives a null character, which callers test for.
    const QChar c = Doc->characterAt(Position);
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator ? QChar(u'\n') : c;
}

// Tabs and no-break spaces do not count, so the backward scans below stop at them.
bool isBlank(QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; }

} // namespace dbrichedit2_cpp

QString RepairWebTarget(const QString &Target)
{
    const QLatin1String web("http://");
    if (!Target.startsWith(web, Qt::CaseInsensitive))
        return Target;
    qsizetype i = web.size();
    while (i < Target.size() && Target.at(i) == u' ')
        ++i;
    const QString rest = Target.mid(i);
    return rest.startsWith(web, Qt::CaseInsensitive) ? rest : Target;
}

TDBRichEdit2::TDBRichEdit2(QWidget *Owner) : TRichViewEdit(Owner), link_(std::make_unique<TFieldDataLink>())
{
    setObjectName(QStringLiteral("DBRichEdit2"));
    OnJump = [](QObject *Sender, const QString &Tag) { JumpThroughLinkCenter(Sender, RepairWebTarget(Tag)); };
    // The tag keeps the target as it was read; the prefix is reduced only at the jump.
    OnReadHyperlink = [](const QString &Target, int &, QString &, QString &Tag) { Tag = Target; };
    // The editor starts locked and opens when the link reports editing.
    QTextEdit::setReadOnly(true);
    helper_ = std::make_unique<TRichEdit2Helper>(this);
    OnLoadDocument = [this](QObject *) { helper_->ContentLoaded(); };
    link_->OnDataChange = [this](TObject *) { dataChange(); };
    link_->OnEditingChange = [this](TObject *) { editingChange(); };
    link_->OnActiveChange = [this](TObject *) { editingChange(); };
    link_->OnUpdateData = [this](TObject *) { updateData(); };
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!loading_ && link_->Editing())
            link_->SetModified();
    });
}

TDBRichEdit2::~TDBRichEdit2()
{
    // The callbacks capture this, so they are cleared before the source is detached; otherwise
    // detaching could call into an editor that is being destroyed.
    link_->OnDataChange = nullptr;
    link_->OnEditingChange = nullptr;
    link_->OnActiveChange = nullptr;
    link_->OnUpdateData = nullptr;
    link_->SetDataSource(nullptr);
}

TDataSource *TDBRichEdit2::DataSource() const { return link_->DataSource(); }

void TDBRichEdit2::SetDataSource(TDataSource *Source)
{
    link_->SetDataSource(Source);
    dataChange();
}

QString TDBRichEdit2::DataField() const { return link_->FieldName(); }

void TDBRichEdit2::SetDataField(const QString &Name)
{
    link_->SetFieldName(Name);
    dataChange();
}

TField *TDBRichEdit2::Field() const { return link_->Field(); }

void TDBRichEdit2::SetReadOnly(bool Value)
{
    readOnly_ = Value;
    link_->ReadOnly = Value;
    // Passing false does not unlock the text by itself, because the editor's flag follows the
    // link's editing state.
    editingChange();
}

bool TDBRichEdit2::linkEdit()
{
    TField *f = link_->Field();
    if (!link_->ReadOnly && f && f->CanModify())
        link_->Edit();
    // The answer is the state actually reached, so a refused or skipped Edit gives false.
    return link_->Editing();
}

bool TDBRichEdit2::CanInsert() const
{
    const TField *f = link_->Field();
    // Only predicts, without starting an edit: a record not yet in edit counts when its source has
    // AutoEdit.
    return !link_->ReadOnly && f && f->CanModify() && (link_->Editing() || (DataSource() && DataSource()->AutoEdit));
}

bool TDBRichEdit2::PrepareInsert()
{
    linkEdit();
    return !isReadOnly();
}

void TDBRichEdit2::editingChange() { QTextEdit::setReadOnly(!link_->Editing()); }

void TDBRichEdit2::dataChange()
{
    loading_ = true;
    BeginUpdate();
    {
        // The guards unwind in reverse order: the edit block ends first, while loading_ is still
        // set, so a change signal it sends is not taken for typing.
        const auto done = OnScopeExit([this] {
            EndUpdate();
            loading_ = false;
        });
        const TField *f = link_->Field();
        const QString text = f ? f->AsString() : QString();
        // One edit block: the editor's layout hears of the new content once.
        document()->clear();
        QTextCursor block(document());
        block.beginEditBlock();
        const auto endBlock = OnScopeExit([&block] { block.endEditBlock(); });
        if (IsRtfText(text)) {
            try {
                LoadRtf(text);
            } catch (const ERtfError &) {
                // Unreadable RTF shows as it is stored rather than as nothing.
                setPlainText(text);
            }
        } else {
            setPlainText(text);
        }
        // Without this, undo could step back into the text of the record shown before.
        document()->clearUndoRedoStacks();
        document()->setModified(false);
    }
    editingChange();
    // Called outside the block above, so the handler finds a complete document with updating
    // switched on again.
    if (OnLoadDocument)
        OnLoadDocument(this);
}

void TDBRichEdit2::updateData()
{
    TField *f = link_->Field();
    if (!f)
        return;
    // A field that held plain text becomes RTF with its first save.
    f->SetAsString(SaveRtf());
    TDataSet *ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (TextField.isEmpty() || !ds)
        return;
    const TDataSetState state = ds->State();
    if (state == dsEdit || state == dsInsert || state == dsSetKey)
        ds->FieldByName(TextField)->SetAsString(GetRichViewPlainText(this));
}

void TDBRichEdit2::keyPressEvent(QKeyEvent *Event)
{
    const QString t = Event->text();
    const bool typed = !t.isEmpty() && !(Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                       (t.at(0).isPrint() || t.at(0) == u'\r' || t.at(0) == u'\b' || t.at(0) == u'\t');
    const int key = Event->key();
    // Escape is consumed only when there are changes to drop; otherwise it goes on to the base
    // class.
    if (key == Qt::Key_Escape && link_->Modified()) {
        link_->Reset();
        Event->accept();
        return;
    }
    // The record must be in edit before the base class sees the key, since a read-only editor
    // would ignore it. Arrow keys and other navigation do not start an edit.
    if (typed || key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Return ||
        key == Qt::Key_Enter || Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Cut))
        linkEdit();
    TRichViewEdit::keyPressEvent(Event);
}

void TDBRichEdit2::focusOutEvent(QFocusEvent *Event)
{
    TRichViewEdit::focusOutEvent(Event);
    try {
        // Leaving the editor writes pending changes. On failure the focus returns here so the user
        // can correct the text; a user abort does so without a message.
        link_->UpdateRecord();
    } catch (const EDBKernelUserAbort &) {
        setFocus();
    } catch (const Exception &e) {
        setFocus();
        ShowErrorMessage(e.Message());
    }
}

void TDBRichEdit2::insertFromMimeData(const QMimeData *Source)
{
    if (PrepareInsert())
        TRichViewEdit::insertFromMimeData(Source);
}

void TDBRichEdit2::InsertTextW(const QString &Text)
{
    if (PrepareInsert())
        textCursor().insertText(Text);
}

Qt::DropAction TDBRichEdit2::OleDrop(const TRichDropRequest &Request) { return helper_->Drop(Request); }

QString TDBRichEdit2::tableName() const
{
    const auto *cache = qobject_cast<const TDBCache *>(DataSource() ? DataSource()->DataSet() : nullptr);
    return cache && cache->GetTableProps() ? cache->GetTableProps()->TableName : QString();
}

void TDBRichEdit2::GetGlossaryInfo(TGlossaryControlInfo &Info)
{
    Info = TGlossaryControlInfo{};
    Info.FieldName = DataField();
    Info.DisplayLabel = Field() ? Field()->DisplayName() : DataField();
    Info.TableName = tableName();
}

void TDBRichEdit2::InsertGlossaryText(const IGlossEntry &Entry, quint8 Options)
{
    using dbrichedit2_cpp::charAt;
    using dbrichedit2_cpp::isBlank;
    if (!PrepareInsert())
        return;
    const QTextDocument *doc = document();
    QString text = (Options & goFirstText) ? Entry.Text1() : Entry.Text2();
    QTextCursor c = textCursor();
    // One edit block makes the removal, the capital and the insertion a single undo step.
    c.beginEditBlock();
    if (c.hasSelection()) {
        if (Options & goKeepSelection)
            c.setPosition(c.selectionEnd());
        else
            c.removeSelectedText();
    }
    if (Options & goAtEnd)
        c.movePosition(QTextCursor::End);
    if ((Options & goSentenceCase) && !text.isEmpty()) {
        // Looks back over blanks: after "Done. " the phrase "next" becomes "Next", as it does at
        // the start of the document. Only a full stop ends a sentence here.
        int p = c.position();
        while (p > 0 && isBlank(charAt(doc, p - 1)))
            --p;
        if (p == 0 || charAt(doc, p - 1) == u'.')
            text[0] = text.at(0).toUpper();
    }
    if (text == QLatin1String(".") || text == QLatin1String(",")) {
        const int end = c.position();
        int p = end;
        while (p > 0 && isBlank(charAt(doc, p - 1)))
            --p;
        // A lone full stop or comma closes up to the word: "word  " and "." give "word.".
        if (p < end) {
            c.setPosition(p, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
    }
    // Taken after the removals above, which may have moved the caret. A space is added only
    // between a non-blank character and a phrase that does not itself begin with a space, comma or
    // full stop.
    const int pos = c.position();
    const bool space = pos > 0 && !text.isEmpty() && !charAt(doc, pos - 1).isNull() &&
                       !(text.startsWith(u' ') || text.startsWith(u',') || text.startsWith(u'.')) &&
                       !isBlank(charAt(doc, pos - 1)) && !(Options & goNewParagraph);
    if ((Options & goSentenceCase) && text.contains(u'.')) {
        // A phrase with a full stop closes the sentence before the caret, so that sentence gets
        // its capital. In "One. two" the caret is at 8, the scan stops at the full stop at 3,
        // skips the blank and raises the "t" at 5.
        int s = pos - 1;
        while (s >= 0 && charAt(doc, s) != u'.')
            --s;
        ++s;
        while (s < pos && isBlank(charAt(doc, s)))
            ++s;
        const QChar ch = s < pos ? charAt(doc, s) : QChar();
        if (!ch.isNull() && ch.toUpper() != ch) {
            QTextCursor u(document());
            u.setPosition(s);
            u.setPosition(s + 1, QTextCursor::KeepAnchor);
            // The format is read before the letter is replaced, so a bold letter stays bold. One
            // character replaces one, so positions stay valid.
            const QTextCharFormat f = u.charFormat();
            u.insertText(QString(ch.toUpper()), f);
        }
    }
    if (Options & goNewParagraph)
        c.insertBlock();
    if (space)
        c.insertText(QStringLiteral(" "));
    if (IsRtfText(text))
        InsertRtfAt(c, text);
    else
        c.insertText(text);
    c.endEditBlock();
    // textCursor returned a copy, so the caret moves behind the phrase only when the cursor is
    // handed back.
    setTextCursor(c);
}

void TDBRichEdit2::GetFieldInfo(TInsFieldInfo &Info)
{
    Info = TInsFieldInfo{};
    Info.FieldName = DataField();
    // Without a field the name stays empty, whereas GetGlossaryInfo falls back to the field name.
    Info.DisplayName = Field() ? Field()->DisplayName() : QString();
    Info.TableName = tableName();
}

void TDBRichEdit2::InsertText(const TInsertTextSource &Source)
{
    if (!PrepareInsert())
        return;
    QTextCursor c = textCursor();
    if (IsRtfText(Source.DisplayText))
        InsertRtfAt(c, Source.DisplayText);
    else
        c.insertText(Source.DisplayText);
    setTextCursor(c);
}

IRichDocument *TDBRichEdit2::RichDocument() const
{
    // Each call replaces the previous wrapper, so a pointer from an earlier call is no longer
    // valid. The editor keeps ownership; callers must not delete it.
    items_ = std::make_unique<TTextDocumentItems>(document());
    return items_.get();
}
