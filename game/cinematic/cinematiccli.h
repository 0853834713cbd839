// The cinematic client: scripted scenes that the game server runs on the
// client's map. Its state lives in a context record in slot 12 of the
// thread's property context. Until the client plays scripts, the context
// holds only whether one runs (set by tests and by the message handlers once
// they act).
#pragma once

struct CinematicCliContext
{
    bool running = false; // a cinematic script exists
};

// The current thread's context, created on first use.
CinematicCliContext* CinematicCliGetContext();

// True while a cinematic script runs (characters do no fidgets then).
bool CinematicCliIsRunning();
