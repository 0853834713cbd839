// What the UI's services read of the rest of the client: their provider
// slots filled at UI start and emptied at its end.
#pragma once

#include <cstdint>

// frames: the frame system runs (the frames hear of language changes).
void UiConnectServices(bool frames);
void UiDisconnectServices();

// The frames' language: the font set that covers its script (sets 1, 6, 7
// and 8 for their languages, set 0 for the rest), made current and told to
// the frames. Flags: bit 0 keeps the fonts, bit 1 marks a temporary change.
void UiFrameSetLanguage(unsigned language, uint32_t flags);
uint32_t UiFontSetOfLanguage(unsigned language);
