// The gadget client: the kinds of gadget the game server defines (doors,
// chests, banners, ...) and the names given to single gadget agents. Its
// state lives in a context record in slot 14 of the thread's property
// context. Until the gadget client handles its messages, tests fill the
// context.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GadgetCliRecord
{
    uint32_t modelFileId = 0; // content file id of the kind's model
    uint32_t hidden = 0;      // kind flags; bit 0: no agent view
    uint32_t scale = 100;     // model scale in percent
    std::u16string name;      // the kind's display name
};

struct GadgetCliContext
{
    std::vector<GadgetCliRecord> records;     // by gadget index
    std::map<uint32_t, std::u16string> names; // by agent id: a name of the one gadget
};

// The current thread's context, created on first use.
GadgetCliContext* GadgetCliGetContext();

// The record of a gadget kind; the index must be below the count of kinds.
const GadgetCliRecord* GadgetCliGetRecord(unsigned gadgetIndex);
// A gadget agent's name: its own when it has one, else empty.
const char16_t* GadgetCliAgentGetName(uint32_t agentId);
