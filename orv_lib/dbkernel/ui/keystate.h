#pragma once
// The kernel's key state (IsKeyDown) from the window layer: Shift, Ctrl and
// Alt from the keyboard modifiers, every other key from the presses and
// releases an application event filter sees (all keys count as released
// when the application loses the focus).

// Installs the tracker once and sets the kernel's key query (start-up;
// needs the application object).
void InstallKernelKeyState();
// Removes the tracker and the query.
void FreeKernelKeyState();
// The virtual-key code of a Qt key, 0 for a key without one.
int VirtualKeyOfQtKey(int QtKey);
