// Attributes (with the index by profession), titles, heroes and feats.
#pragma once

#include "game/const/const.h"

const unsigned CONST_HEROES = 38;
const unsigned CONST_FEATS = 13;

struct ConstAttrib
{
    int32_t profession; // 11: no profession
    uint32_t attribId;  // equals the row index
    uint32_t name;
    uint32_t description;
    uint32_t primary;
};

struct ConstTitle
{
    uint32_t titleId; // equals the row index
    uint32_t text;
};

struct ConstHero
{
    uint32_t heroId; // equals the row index; row 0 the empty hero
    uint32_t value;
    uint32_t file;
    uint32_t text[3];
};

struct ConstFeat
{
    uint32_t index;
    uint32_t value;
    uint32_t text;
    uint32_t value2;
};

uint32_t ConstAttribGetProfession(unsigned index);
uint32_t ConstAttribGetNameText(unsigned index);
uint32_t ConstAttribGetDescText(unsigned index);
bool ConstAttribIsPrimary(unsigned index);
// Enumerates the attributes of a profession: start with *cursor 0 and call
// until CHAR_ATTRIBS comes back.
unsigned ConstAttribFind(int profession, unsigned* cursor);

// The same over any attribute index (rows sorted by profession).
unsigned ConstAttribFindIn(const ConstAttrib* const* index, unsigned count, int profession,
                           unsigned* cursor);
// Builds such an index of `count` rows in place (the tables' quicksort).
void ConstAttribBuildIndex(const ConstAttrib** index, const ConstAttrib* rows, unsigned count);

const ConstTitle* ConstTitleGet(unsigned index);
const ConstHero* ConstHeroGet(unsigned index);
const ConstFeat* ConstFeatGet(unsigned index);
