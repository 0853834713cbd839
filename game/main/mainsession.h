// Questions a scripted session (tools/session) asks the running program.
// The session hands the reading end of a pipe over in TALLOWIN_SESSION_FD;
// only a run that records or replays (-record, -playback) listens. A line
// "frame NAME" is answered in the log:
//
//   Session frame NAME: at X Y        the centre of the one shown frame of
//                                     that name, in window pixels from the
//                                     top left
//   Session frame NAME: N shown       none or more than one
//
// and a line "steps N" (1 to 1000) with "Session steps done" once N more
// steps have passed, each with its frame drawn (a session waits for the
// program's pace, not for the clock).
//
// Asking changes nothing the program does: a recorded run replays the same.
#pragma once

// Reads and answers the questions that arrived; called once a step.
void MainSessionPoll();
