#pragma once
// The foundation's windows at start-up: what a program with windows sets up
// in the Widgets library once its application object exists.

// The window dialogs of the component factory (InitOrvMessageDialogs), the
// translation of forms (InstallFormTranslation) and the language store's
// editor (InstallLangStoreEditor).
void InitCommonWindows();
