// The location tags' image sets: which lists and images a location shows by
// its world, display type, progress, the party's mode and the mouse.
#include "game/ui/game/map/gmmaptag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A set written as "list:image" items, a '*' after a glowing one, "P" for
// the placeholder, "F" and "E" for the faction fill and emblem.
std::string MaptagTestText(const std::vector<MapTagToken>& set)
{
    // An empty set stays an empty string, which is what the "selected unknown type" and "type 2
    // outside the party's mode" rows expect.
    std::string text;
    for (const MapTagToken& t : set) {
        if (!text.empty())
            text += ' ';
        // Placeholder and faction tokens are written without their list and image numbers, so the
        // table does not compare those numbers for them. Any other token type falls to the default
        // and prints both.
        switch (t.imageTokenType) {
            case IMAGE_TOKEN_TYPE_PLACEHOLDER: text += "P"; break;
            case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND: text += "F"; break;
            case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM: text += "E"; break;
            default:
                text += std::to_string(t.imageListIndex) + ":" + std::to_string(t.imageIndex);
                break;
        }
        // The star is added whatever the token type, so a placeholder that glowed would read "P*"
        // and fail a row expecting "P".
        if (t.glow)
            text += "*";
    }
    return text;
}

// The rows fill this by position, so a field added or moved here shifts the values of every row in
// the table.
struct MaptagTestCase
{
    const char* what;
    uint32_t mission, chapter, displayType, flags;
    bool hover, selected, mode;
    // Takes values 0 to 3: the rows expect a glowing image at 0 in some chapters, and 3 is the
    // mission done in both.
    uint32_t progress;
    bool typeTwoBit;
    // Rows with 0 or 1 expect the fill and emblem after the outpost's image; 4 is the value for no
    // faction.
    uint32_t faction;
    // Order counts, as the tokens are joined in the order the set returns them.
    const char* expected;
};

} // namespace

TEST(MapTagTest, ImageSetsFollowChapterTypeProgressModeAndMouse)
{
    // Many rows differ from a neighbour in one input, so a failure points at one rule. For chapter
    // 4 at progress 2, hover turns "30:0 31:0 32:0" into "30:1 31:0 32:0": only the first image
    // changes.
    const MaptagTestCase cases[] = {
        {"chapter 4 mission, progress 2", 40, 4, 5, 0, false, false, false, 2, false, 4,
         "30:0 31:0 32:0"},
        {"chapter 4 mission not visited glows", 40, 4, 5, 0, false, false, false, 0, false, 4,
         "30:0 24:0*"},
        {"chapter 4 mission under the mouse", 40, 4, 5, 0, true, false, false, 2, false, 4,
         "30:1 31:0 32:0"},
        {"chapter 5 in the party's mode, all done", 40, 5, 5, 0, false, false, true, 3, false, 4,
         "52:0 53:0 54:0 55:0"},
        {"chapter 5 mission normal, progress 1", 40, 5, 5, 0, false, false, false, 1, false, 4,
         "39:0 40:0"},
        {"chapter 2 town", 3, 2, 1, 0, false, false, false, 0, false, 4, "21:0"},
        {"chapter 0 town", 3, 0, 1, 0, false, false, false, 0, false, 4, "11:0"},
        {"chapter 0 mission needing a visit", 3, 0, 5, 0, false, false, false, 0, false, 4,
         "7:0 8:0*"},
        {"chapter 0 mission done in both", 3, 0, 5, 0, true, false, false, 3, false, 4,
         "10:0 9:0 7:1"},
        {"chapter 0 in the party's mode", 3, 0, 5, 0, false, false, true, 3, false, 4,
         "53:0 52:0 55:0"},
        {"chapter 1 mission never glows", 3, 1, 5, 0, false, false, false, 0, false, 4, "7:0"},
        {"selected mission needing a visit", 12, 0, 5, 0, false, true, false, 0, false, 4,
         "1:2 2:2*"},
        {"selected town", 12, 0, 1, 0, false, true, false, 0, false, 4, "1:12"},
        {"selected unknown type shows nothing", 12, 0, 3, 0, false, true, false, 0, false, 4, ""},
        {"ports-only location", 12, 4, 5, 0x10000, false, false, false, 0, false, 4, "3:0"},
        {"ports-only location selected", 12, 2, 5, 0x10000, false, true, false, 0, false, 4,
         "4:0"},
        {"type 2 outside the party's mode", 3, 0, 2, 0, false, false, false, 0, false, 4, ""},
        {"type 2 in the mode, bit set", 3, 2, 2, 0, false, false, true, 0, true, 4, "49:0"},
        {"type 2 in the mode, bit clear", 3, 4, 2, 0, false, false, true, 0, false, 4, "49:1"},
        {"chapter 2 outpost with a faction", 3, 2, 7, 0, false, false, false, 0, false, 1,
         "15:0 F E"},
        {"chapter 2 outpost without one", 3, 2, 7, 0, false, false, false, 0, false, 4, "15:0"},
        {"chapter 2 mission not visited", 3, 2, 6, 0, false, false, false, 0, false, 0,
         "16:0 F E 17:0*"},
        {"chapter above 5", 3, 6, 5, 0, true, false, false, 0, false, 4, "P"},
        {"unknown type", 3, 0, 3, 0, false, false, false, 0, false, 4, "P"},
        {"successor row 374 selected", 374, 0, 5, 0x8000000, false, true, false, 0, false, 4,
         "27:0 28:0"},
        {"successor row 757 under the mouse", 757, 0, 5, 0x8000000, true, false, false, 0,
         false, 4, "45:1"},
        {"other successor row", 100, 0, 5, 0x8000000, false, false, false, 0, false, 4, "P"},
        {"chapter 0 type 17 by bit c", 3, 0, 17, 0, false, false, false, 2, false, 4, "47:1"},
        {"chapter 5 type 18 keeps its own rules", 3, 5, 18, 0, false, false, false, 0, false, 4,
         "P"},
    };
    for (const MaptagTestCase& c : cases) {
        // Built anew for each row, so no input carries over from the row before.
        MapTagInputs in;
        in.mission = c.mission;
        in.chapter = c.chapter;
        in.displayType = c.displayType;
        in.flags = c.flags;
        in.hover = c.hover;
        in.selected = c.selected;
        in.mode = c.mode;
        in.progress = c.progress;
        in.typeTwoBit = c.typeTwoBit;
        in.faction = c.faction;
        // The left side is a std::string, so the text is compared and not the pointers. EXPECT
        // lets the remaining rows run after a mismatch, and the row's description names the one
        // that failed.
        EXPECT_EQ(MaptagTestText(MapLocationTagBuildImageSet(in)), c.expected) << c.what;
    }
}

// Packs the remaining inputs into six bits, giving 7 x 22 x 64 = 9856 combinations. For example,
// bits 45 (101101 in binary) means hover on, selected off, mode on, progress 1, typeTwoBit set and
// faction 0.
TEST(MapTagTest, EveryTokenNamesAnImageItsListHas)
{
    // Across every chapter, type, progress, mode and mouse state the sets
    // only name images their lists hold.
    for (uint32_t chapter = 0; chapter <= 6; ++chapter)
        for (uint32_t type = 0; type < 22; ++type)
            for (uint32_t bits = 0; bits < 64; ++bits) {
                MapTagInputs in;
                // The mission moves with the bits, from 100 to 163.
                in.mission = 100 + bits;
                in.chapter = chapter;
                in.displayType = type;
                in.hover = bits & 1;
                in.selected = bits & 2;
                in.mode = bits & 4;
                // The shift binds before the mask, so this reads bits 3 and 4 as a number from 0
                // to 3.
                in.progress = bits >> 3 & 3;
                in.typeTwoBit = bits & 32;
                // Shares bit 5 with typeTwoBit, so faction 0 comes with the bit set and 4 with it
                // clear.
                in.faction = bits & 32 ? 0 : 4;
                for (const MapTagToken& t : MapLocationTagBuildImageSet(in)) {
                    if (t.imageTokenType != IMAGE_TOKEN_TYPE_IMAGE_LIST)
                        continue;
                    // Must hold before the list's layout is looked up with this index, so it is an
                    // ASSERT: a failure ends the whole sweep.
                    ASSERT_LT(t.imageListIndex, LOCATION_IMAGE_LISTS);
                    // Filled in by MapTagListLayout through the pointer, so that call has to come
                    // before the check that reads it.
                    bool single = false;
                    const MapTagLayout& layout =
                        MapTagGetLayout(MapTagListLayout(t.imageListIndex, &single));
                    // A single list accepts image 0 only, whatever its layout's count; any other
                    // accepts 0 to count - 1.
                    EXPECT_LT(t.imageIndex, single ? 1u : layout.count)
                        << "list " << t.imageListIndex << " chapter " << chapter << " type "
                        << type;
                }
            }
}
