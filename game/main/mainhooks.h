// The hooks start-up installs into the landed modules: input and recording
// of the event contexts, the key names' keyboard layout, the sound's
// line-of-sight query, the installer's registry store, the sound kit's
// host services, the log's standard-error sink, and the single-instance
// check's window procedure (a local socket over which a second copy asks
// the first one to raise its window).
#pragma once

void MainInstallLogSink();
void MainInstallHooks();
void MainRemoveHooks();

// Starts the sound engine on the game window (null: there is none, and the
// sound is muted) with the options already applied: one log line says on
// which device. False when the sound engine failed to start (it is then off).
bool MainStartSound(void* window);

// SIGINT and SIGTERM ask the program to end in order: the client context
// sees the request at its next step (MainQuitIfAsked) and quits; before
// that, the downloader's waits (the update dialog's rounds, its error and
// disc windows) see it through their quit hook and end the start-up.
void MainInstallQuitSignals();
void MainQuitIfAsked();
// Whether a signal asked the program to end (the request stays).
bool MainQuitAsked();

// Installs the graphics back end over the Direct3D 9 layer on OpenGL, and
// the device window the alerts minimise.
void MainInstallGraphics();

// The first copy listens for a second copy's request to come forward.
bool MainStartInstanceListener(const char16_t* title);
void MainStopInstanceListener();
// Called on the client context each step: raises the program's window when
// a second copy asked for it.
void MainRaiseIfAsked();
// The single-instance window procedure: asks the running copy over its
// socket, else looks for its window on the X server. True when found.
bool MainRaiseOtherInstance(const char16_t* title);
