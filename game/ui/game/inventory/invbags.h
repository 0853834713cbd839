// The inventory window's row of bag buttons: what dropping an item on the
// button of a basic bag slot asks for.
#pragma once

#include <cstdint>

// Item `item` dropped on the button of bag slot `bagSlot` (0-4), with the
// split modifier `split`: a bag item moves between bag slots, is put in use
// or goes into the bag as an item; an equipped item is taken off into the
// bag; any other item moves into the bag's first free position (the game
// view asks for a quantity first when splitting a stack).
void InvBagsDropOnButton(uint32_t item, uint32_t bagSlot, bool split);
