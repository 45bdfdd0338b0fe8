#pragma once
// The start-up of the expression language: what every program with formulas
// sets up once (InitProtoCore calls it).

// Installs the joiner of rich texts that "+" uses (SetRichTextJoiner): both
// RTF documents read into one and written out again (JoinRtfDocuments).
void InitExprCore();
// Removes it.
void FinalizeExprCore();
