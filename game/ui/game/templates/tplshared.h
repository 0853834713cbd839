// Small pieces the template windows, the manager and the list share: a
// captioned button, a capped name box and its text, the texts of their
// shared buttons, a literal as coded text, the skill some maps swap, the
// professions message they follow and the chat channel their reports go to.
// Everything runs on the client's event thread.
#pragma once

#include <cstdint>
#include <string>

// Texts of the windows' shared buttons: open the type's folder, read it
// again, and the template code.
const uint32_t TEMPLATES_TEXT_OPEN = 59775, TEMPLATES_TEXT_RESCAN = 59046,
               TEMPLATES_TEXT_CODE = 59953;
// A skill that a few maps swap for a form of their own: a template keeps
// the usual skill, and its summary shows the other form on those maps.
const uint32_t TEMPLATES_SKILL_SEALED = 411, TEMPLATES_SKILL_SEALED_SHOWN = 3068;

// A button captioned with a text id.
uint32_t TemplatesButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name);
// An edit box that takes at most maxChars characters.
uint32_t TemplatesEdit(uint32_t parent, uint32_t code, unsigned maxChars, const char16_t* name);
// A label showing a coded text, in a colour of its own unless color is 0.
uint32_t TemplatesLabel(uint32_t parent, uint32_t code, const char16_t* coded, uint32_t color,
                        const char16_t* name);
// A literal as coded text.
const char16_t* TemplatesLiteral(const char16_t* text);
// The text of an edit box of at most maxChars characters.
std::u16string TemplatesEditText(uint32_t edit, unsigned maxChars);
