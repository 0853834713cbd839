// While the store exists, what the player types is masked in event
// recordings, the screenshot key does nothing and playback captures no
// frames: its pages hold card numbers, names, addresses and passwords.
#pragma once

void StorePrivacyHold(bool hold);
