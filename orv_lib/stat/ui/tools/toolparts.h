#pragma once
// Parts the report tools' windows share: the script editors (fixed-pitch
// font, no wrapping) and named push buttons.

class QPlainTextEdit;
class QPushButton;
class QString;
class QWidget;

QPlainTextEdit *NewStatScriptMemo(QWidget *Parent, const char *Name);
// The fixed-pitch font of the script editors on a widget.
void SetStatScriptFont(QWidget *Edit);
QPushButton *NewStatToolButton(QWidget *Parent, const char *Name, const QString &Caption);
