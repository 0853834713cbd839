// What the hero and pet commanders share: names of targets, the buttons'
// image lists, tooltips and drawing.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <initializer_list>

const uint32_t AGENT_COMMANDER_ART_HIGHLIGHT = 0x0102573B;

// A character view's name; text 704 for anything else.
const char16_t* AgentCommanderName(uint32_t agent);
// Sets the button's tooltip to the text with the names as its coded
// parameters (none: text 0 clears it); returns the text.
uint32_t AgentCommanderSetTip(uint32_t frame, uint32_t text,
                              std::initializer_list<const char16_t*> names);
// The button's image in a 32 x 32 box centred in it (layer 0), and the
// highlight over it while the mouse is on the button (layer 5).
void AgentCommanderDrawButton(uint32_t frame, const FrameContentBuiltRec& built,
                              HFrameImageList images, uint32_t image, HFrameImageList highlight);
