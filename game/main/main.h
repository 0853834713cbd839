// The program's start-up and shut-down on the main thread.
#pragma once

// Runs the start-up; returns once the game runs, or after it has asked the
// program to end (ExeQuit).
void MainInit();

// Tears down what MainInit built, after the run loop has returned.
void MainShutdown();
