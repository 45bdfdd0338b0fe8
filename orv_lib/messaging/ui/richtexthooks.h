#pragma once
// The rich text that the messaging library offers the list and editor
// forms below it:
//   - the record panel's formatted memo: a TDBRichEdit2 under its toolbar;
//   - the memo strip of a list: a read-only TRichEdit2 that shows the
//     cell's rich text (a text that is not RTF as plain text);
//   - the record editors: TDBRichEdit2 controls are detached from their data
//     source while the editor steps to another record.
// Each is registered into the lower library's hook by the messaging's
// start-up and taken back by its end.

#include <memory>

class QWidget;
class TFmtMemoEditor;
class IMemoRichViewer;
struct TEditorRichTextHooks;

std::unique_ptr<TFmtMemoEditor> MakeFmtMemoEditor(QWidget *Frame);
std::unique_ptr<IMemoRichViewer> MakeMemoRichViewer(QWidget *Parent);
TEditorRichTextHooks RichTextEditorHooks();
