// Game-server scripts: the steps of the realm's game server written as text,
// one step a line (tools/realm/scripts/README.md describes the form). A
// message line's fields are read against the definitions registered on the
// realm's game channel, so every message the realm can send can be
// scripted, and the record it gives is the one the message layer packs.
#pragma once

#include "tools/realm/realmgame.h"

#include <string>
#include <vector>

// Reads a script's text into steps. On a bad line returns false with
// "line N: what is wrong" in *error; *steps then holds nothing useful.
// Messages are read against the realm's game channel, or against another
// registered channel (key and owner) where a test gives one.
bool RealmScriptParse(const std::string& text, std::vector<RealmStep>* steps, std::string* error,
                      uint32_t channelKey = MSG_CHANNEL_GAME,
                      const void* owner = RealmGameChannelOwner());
// The same for a file; the error starts with the file's path
// ("path:N: ..."), or names the file when it cannot be read.
bool RealmScriptLoad(const std::string& path, std::vector<RealmStep>* steps, std::string* error);
// A text as a script's quoted text field: every unit escaped as \uXXXX, so
// that any text (quotes, line breaks, mark-up) reads back as it was.
std::string RealmScriptQuoted(const std::u16string& units);
