#pragma once
// The windows of printing: the wait window of a print job (with its stop
// button) and the file dialog of a print into a file.
void InitPreviewWindows();
void FinalizePreviewWindows();
