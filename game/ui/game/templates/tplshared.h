// Small pieces the template windows, the manager and the list share: a
// captioned button, a capped name box and its text, and the chat channel
// their reports go to. Everything runs on the
// client's event thread.
#pragma once

#include <cstdint>
#include <string>

// The chat channel of the template windows' reports.
const int32_t TEMPLATES_CHAT_CHANNEL = 10;

// A button captioned with a text id.
uint32_t TemplatesButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name);
// An edit box that takes at most maxChars characters.
uint32_t TemplatesEdit(uint32_t parent, uint32_t code, unsigned maxChars, const char16_t* name);
// A label showing a coded text, in a colour of its own unless color is 0.
uint32_t TemplatesLabel(uint32_t parent, uint32_t code, const char16_t* coded, uint32_t color,
                        const char16_t* name);
// The text of an edit box of at most maxChars characters.
std::u16string TemplatesEditText(uint32_t edit, unsigned maxChars);
