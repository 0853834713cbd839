// The heroes: the account's hero pool as the server reports it, and the
// heroes active as agents of the current map with their AI mode, target and
// flag point.
#pragma once

#include <cstdint>

const unsigned CHAR_HERO_LOOK_WORDS = 5;
const unsigned CHAR_HERO_NAME_CHARS = 20;
const unsigned CHAR_HERO_VALUES = 5;
const uint32_t CHAR_HERO_FLAG_DISABLED = 0x1;

// A hero of the pool.
struct CharCliHeroData
{
    uint32_t hero;
    uint32_t agent; // while active, else 0
    uint32_t level;
    uint32_t values[CHAR_HERO_VALUES];
    uint32_t flags;
    uint32_t customLook;
    uint32_t lookA[CHAR_HERO_LOOK_WORDS];
    uint32_t lookB[CHAR_HERO_LOOK_WORDS];
    char16_t name[CHAR_HERO_NAME_CHARS + 1];
};

// An active hero. A flag point of +infinity on both axes: no flag.
struct CharCliHeroActive
{
    uint32_t hero;
    uint32_t agent;
    uint32_t inventory;
    uint32_t aiMode;
    float flagX;
    float flagY;
    uint32_t plane;
    uint32_t pointWord;
    uint32_t target;
};

// UI messages: a hero's AI mode changed (msg: const CharCliHeroActive*), an
// active hero left (msg: const CharCliHeroActive*, its record as it was).
const uint32_t CHAR_UI_MSG_HERO_AI_MODE = 0x1000003a;
const uint32_t CHAR_UI_MSG_HERO_DEACTIVATED = 0x1000003b;
// The other UI messages of the pool and the active heroes.
const uint32_t CHAR_UI_MSG_HERO_ACTIVATED = 0x10000038; // CharCliHeroActive
const uint32_t CHAR_UI_MSG_HERO_ADDED = 0x10000039;     // CharCliHeroData
const uint32_t CHAR_UI_MSG_HERO_DISABLED = 0x1000003c;  // CharCliHeroData
const uint32_t CHAR_UI_MSG_HERO_ENABLED = 0x1000003d;   // CharCliHeroData
const uint32_t CHAR_UI_MSG_HERO_VALUE = 0x1000003e;     // CharCliHeroData
const uint32_t CHAR_UI_MSG_HERO_TARGET = 0x1000003f;    // CharCliHeroActive
const uint32_t CHAR_UI_MSG_HERO_FLAG = 0x1000009e;      // {agent, x, y, plane, word}

// The active heroes in agent order, from cursor 0; null at the end.
const CharCliHeroActive* CharCliHeroEnum(unsigned* cursor);
unsigned CharCliHeroGetCount();
const CharCliHeroActive* CharCliHeroGetByAgent(uint32_t agent);
// The pool in hero order, from cursor 0; null at the end.
const CharCliHeroData* CharCliHeroEnumAccount(unsigned* cursor);
const CharCliHeroData* CharCliHeroGetById(uint32_t hero);
bool CharCliHeroIsDisabled(uint32_t hero);
// Sets the hero's custom-look word: 0 clears both looks, any other value
// copies the controlled character's equipment look and name into the hero.
void CharCliHeroSetLook(uint32_t hero, uint32_t value);

// The henchmen on offer in the outpost (the server's agent watch list, in
// agent order), from cursor 0; 0 at the end.
uint32_t CharCliHenchmanEnum(unsigned* cursor);
