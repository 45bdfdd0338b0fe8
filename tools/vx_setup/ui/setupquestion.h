#pragma once
// The module setups ask through the timed question (start-up).

// Makes AskSetupQuestion show the timed question (in silent mode it goes to
// the silent dialog, which answers Yes).
void InstallModuleSetupQuestion();
