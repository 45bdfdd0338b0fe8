#pragma once
// A line edit under an edit mask of the class library's mask language
// (editmask.h): the text always shows the whole mask, typing goes over the
// blanks and skips the literals, characters a position refuses are dropped,
// and an incomplete text is reported. Without a mask it is a plain line edit.

#include "orv_lib/platform/rtl/editmask.h"

#include <QtWidgets/QLineEdit>

class TMaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget *parent = nullptr);

    QString EditMask() const { return mask_.EditMask(); }
    // A new mask shows the current value under it; '/' and ':' stand for
    // the separators of fs.
    void SetEditMask(const QString &mask, const TFormatSettings &fs = FormatSettings());
    const TEditMask &Mask() const { return mask_; }

    // The value: with the literals when the mask keeps them.
    QString Value() const { return mask_.ExtractValue(text()); }
    void SetValue(const QString &value);
    // The edit text of an empty value under the mask.
    void Clear();
    bool IsEmptyText() const { return mask_.IsBlankText(text()); }
    bool IsComplete() const { return mask_.IsComplete(text()); }
    // False, with the cursor on the first position that lacks a character
    // and InvalidInput sent, when the text is not complete.
    bool ValidateEdit();

    // Types text at the cursor as the keyboard would: literals of the text
    // that match the mask's next literal move over it, refused characters
    // are dropped. Gives the number of characters placed.
    int TypeText(const QString &text);
    // The clipboard's text typed at the cursor.
    void PasteText();

Q_SIGNALS:
    void InvalidInput();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool typeChar(QChar c);
    void blankRange(int from, int to);
    void setMaskedText(const QString &t, int cursor);
    void blankSelection();

    TEditMask mask_;
};
