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
// A line "key ACTION" (a key command's code) is answered with the first
// input key the key table binds to it:
//
//   Session key ACTION: KEY           the input key's code (osinput.h)
//   Session key ACTION: unbound       none
//
// A line "mark" in a run that records puts a mark into the recording and is
// answered "Session mark N" (N counts from 1): the session took a
// screenshot there. A replay holds at each mark of its recording, says
// "Session held at mark N" and goes on at the line "release": the session
// takes the same screenshot of the same frame, however fast it is.
//
// A live run is driven frame by frame (with -framestep each frame is the
// same game time on every machine):
//
//   hold          the run draws no frame after the current one; answered
//                 "Session held N" (N counts the holds from 1) once held,
//                 nothing when it is held already
//   run           it draws at its own pace again
//   steps N       held: it draws N frames and is held again ("Session held
//                 N"); not held: "Session steps done" after N frames
//   frame-step MS each frame from now on is MS milliseconds of game time
//                 (1 to 60000): "Session frame step MS ms"
//
// A held run reads no input: what the session types or clicks meanwhile
// reaches it with its next frame. A quit request ends a hold.
//
// Asking changes nothing the program does: a recorded run replays the same.
#pragma once

// Reads and answers the questions that arrived; called once a step.
void MainSessionPoll();
// Lets a live run's session hold its frames (EventSetHoldProc); nothing
// without a session's pipe or in a replay.
void MainSessionInstallPace();
// The hold procedure: true while the session holds the run.
bool MainSessionHolds();
// The replay's mark procedure (EventSetReplayMarkProc): true to go on. A
// replay without a session's pipe passes every mark.
bool MainSessionAtMark();
