// Screenshots: the screenshot key prepares a shot (detail settings raised,
// the interface hidden on request), the root takes it after the next
// rendered frame: the back buffer is read, written as "zvNNN.jpg" (or a
// 24-bit "zvNNN.bmp" with the bmp flag or when JPEG fails) into the folder
// "Screens" under the user data folder, the result goes to the chat and the
// settings come back.
#pragma once

#include <cstdint>

// Chat texts: the shot was written (parameter: its path); no shot written.
const uint32_t UI_SHOT_TEXT_WRITTEN = 1862;
const uint32_t UI_SHOT_TEXT_FAILED = 1863;
const unsigned UI_SHOT_NUMBERS = 999;

// Raises the detail for the shot; the interface stays unless asked. Nothing
// while a shot is prepared.
void UiScreenshotBegin(bool showInterface);
// Raise (true) or lower (false) the block under which UiScreenshotBegin does
// nothing.
void UiScreenshotBlock(bool block);
// True while a shot waits for the next frame.
bool UiScreenshotIsPending();
// Takes the prepared shot (after the next render), reports it on the chat
// and restores the settings.
void UiScreenshotTake();

// A free file name "Screens/zvNNN.jpg" under the user data folder (the
// folder is made, user-private); false when there is none.
bool UiScreenshotMakePath(unsigned chars, char16_t* path);
// The lowest free number in a folder whose files carry the numbers marked
// in used[1..999] and the largest `largest`: largest + 1 below 1000, else
// the lowest free; 0 when all are taken.
unsigned UiScreenshotPickNumber(const bool used[UI_SHOT_NUMBERS + 1], unsigned largest);
// Reads the back buffer and writes it to the path (its extension becomes
// ".bmp" for a bitmap); nothing is left behind on failure.
bool UiScreenshotWrite(unsigned chars, char16_t* path);
// Writes an image of 32-bit pixels (0xAARRGGBB, top row first) the same way.
bool UiScreenshotWritePixels(const uint32_t* pixels, unsigned width, unsigned height, bool bitmap,
                             unsigned chars, char16_t* path);
