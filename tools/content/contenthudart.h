// Placeholder art of the HUD: the bars' rate arrows and the picture the
// test realm's hint shows, flat colours on clear, written as TGA images.
#pragma once

#include "tools/content/contentart.h"

#include <cstdint>
#include <vector>

// The rate arrow sheet the stat and colour bars draw (32 x 16): image 0,
// texels 0 to 9, points left; image 1, texels 10 to 19, points right.
const uint32_t CONTENT_HUD_RATE_ARROWS = 31522;
const unsigned CONTENT_HUD_RATE_ARROW_WIDTH = 10;
const unsigned CONTENT_HUD_RATE_ARROW_HEIGHT = 16;
// The picture of the world scenario's hint (tools/realm/world.txt), 128 x 128.
const uint32_t CONTENT_HUD_HINT_PICTURE = 0x7b100;

// The status dots (four 16 x 16 images in 32 x 32: a red, a yellow, a blue
// and a white dot) and the combo states (three in 32 x 32: one, two and
// three bars).
const uint32_t CONTENT_HUD_STATUS_DOTS = 143004;
const uint32_t CONTENT_HUD_COMBO_STATES = 164481;
// The key labels of skill and weapon slots (128 x 128, 24 x 24 glyphs five
// to a row): the keys 1 to 9 and 0, then F1 to F12.
const uint32_t CONTENT_HUD_KEY_LABELS = 143032;
// The skill bar's border art, 64 x 64 each: locked (explorable maps) and
// unlocked (outposts), horizontal and vertical.
const uint32_t CONTENT_HUD_SKILL_BAR_LOCKED_HORZ = 143021;
const uint32_t CONTENT_HUD_SKILL_BAR_LOCKED_VERT = 143022;
const uint32_t CONTENT_HUD_SKILL_BAR_UNLOCKED_HORZ = 143023;
const uint32_t CONTENT_HUD_SKILL_BAR_UNLOCKED_VERT = 143024;
// The weapon-set slot's background, 64 x 64.
const uint32_t CONTENT_HUD_WEAPON_SLOT = 144758;

// The gold icons (64 x 32): image 0 a platinum coin, image 1 a gold coin.
const uint32_t CONTENT_HUD_GOLD_ICONS = 122674;

// The guild roster's member menu button (64 x 32, four 32 x 16 images):
// image 0 enabled, 1 pressed, 2 disabled; image 3 is left clear.
const uint32_t CONTENT_HUD_GUILD_MENU_BUTTON = 151338;
// The border art of an agent's doll (32 x 32, drawn as a nine-slice
// frame): the highlight under the pointer and the selection.
const uint32_t CONTENT_HUD_DOLL_HIGHLIGHT = 257163;
const uint32_t CONTENT_HUD_DOLL_SELECT = 265544;
// The observe switch's party and menu buttons.
const uint32_t CONTENT_HUD_OBSERVE_BUTTONS = 158269;
// The score boxes' icon sheet (512 x 128, 52 x 52 cells).
const uint32_t CONTENT_HUD_SCORE_ICONS = 0x513EC;

// The template storage menu: its button's backgrounds (64 x 32, two 24 x 24
// images: at rest, open), the entries' icons (128 x 64, five 24 x 24 icons,
// each plain then highlighted, five to a row: a sheet, load, save, folder,
// code) and the highlight under the pointer (32 x 32).
const uint32_t CONTENT_HUD_TEMPLATE_MENU_BACKGROUNDS = 0x7b110;
const uint32_t CONTENT_HUD_TEMPLATE_MENU_ICONS = 0x7b111;
const uint32_t CONTENT_HUD_TEMPLATE_MENU_HIGHLIGHT = 0x7b112;
// The template list's entry icons (64 x 16, three 16 x 16 images): a
// folder, the ".." entry (a folder with an arrow up), a template (a sheet).
const uint32_t CONTENT_HUD_TEMPLATE_LIST_ICONS = 0x7b113;

// The NPC dialogue's option buttons: the border (32 x 32, a 4-texel rim
// round a clear middle) and the border under the mouse, and the option
// pictures, eight to a row: 26 of 32 x 32 in 256 x 128, 22 of 16 x 16 in
// 128 x 64.
const uint32_t CONTENT_HUD_NPC_BORDER = 0x01021127;
const uint32_t CONTENT_HUD_NPC_BORDER_HOVER = 0x01021129;
const uint32_t CONTENT_HUD_NPC_ICONS_LARGE = 0x01023797;
const uint32_t CONTENT_HUD_NPC_ICONS_SMALL = 0x01023798;

// Every HUD art file.
std::vector<ContentArtFile> ContentHudArtBuild();
// The deck builder's mode toggle (64 x 64, four 64 x 16 images, one to a
// row): a tab with a chevron, at rest, under the pointer, pressed, pressed
// under the pointer. The pressed tab points down, the tab at rest up.
const uint32_t CONTENT_HUD_DECK_TOGGLE = 0x01043F9F;
// The inventory's trash can (64 x 32, two 32 x 32 images: at rest, lit).
const uint32_t CONTENT_HUD_TRASH = 0x7b120;
// The chat's open and close button (64 x 64, two 40 x 32 images one under
// the other: a plus, a minus).
const uint32_t CONTENT_HUD_CHAT_STATE = 143014;
