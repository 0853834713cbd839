// Opening web addresses in the user's browser: the desktop's opener
// ("xdg-open") is started with the address as its one argument, never
// through a shell, and only for http:// and https:// addresses.
#pragma once

// Starts the opener for the address. Anything but an http:// or https://
// address without control characters is refused and logged. True when the
// opener was started; its own result is not waited for.
bool OsOpenWebAddress(const char* url);

// The program started for web addresses (looked up in PATH when it holds no
// "/"); "xdg-open" unless set. Tests put a recording script here.
void OsSetWebOpenProgram(const char* program);
