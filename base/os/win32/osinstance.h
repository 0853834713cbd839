// The single-instance check: one running copy of the program per user and
// window title.
#pragma once

// Returns false when this process is the single instance: it then holds the
// instance lock until it ends. Otherwise waits for the running copy, at most
// 60 seconds in steps of 250 ms: true at once when the window procedure
// finds and raises that copy's window; false when the copy ends meanwhile
// (this process then holds the lock); true with *timedOut set to 1 when the
// time runs out or the lock cannot be used at all.
//
// The lock is a file "TL-Mutex-Window-<title>" in the user's runtime folder,
// readable and writable by the user alone, held with flock: other users can
// neither take nor block it.
bool OsCheckSingleInstance(const char16_t* title, unsigned* timedOut);

// Installed by the window layer: looks for another copy's top-level window of
// the given title and brings it to the front; true when found.
typedef bool (*OsInstanceWindowProc)(const char16_t* title);
void OsSetInstanceWindowProc(OsInstanceWindowProc proc);
