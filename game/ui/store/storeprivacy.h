// While the store exists, what the player types is masked in event
// recordings, the screenshot key does nothing, playback captures no frames
// and a crash's dump and report keep no memory but the stack: its pages
// hold card numbers, names, addresses and passwords.
#pragma once

void StorePrivacyHold(bool hold);
