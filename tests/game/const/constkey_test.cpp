// Key names and default key bindings.
#include "game/const/programmer/constkey.h"
#include "tests/game/const/codedread.h"

#include <gtest/gtest.h>

#include <set>

// Tests the coded strings that name keys and commands, and the default table that maps each input
// key to a command. Names are parsed into a string id, numbers and literals, and the tests check
// those parts instead of finished text. TextBufferRecycle comes after the last name has been read.
// Input keys and commands share one number space, with commands running from CONST_KEY_FIRST up
// to, but not including, CONST_KEY_TERM.
TEST(ConstKey, InputKeysAreNamedByTheirCharacterOrTheirString)
{
    CodedRead a = CodedParse(ConstKeyGetName(65));
    EXPECT_EQ(a.id, 8u);
    EXPECT_EQ(a.literals[TEXT_PARAM_LITERAL_1], u"A");
    EXPECT_EQ(CodedParse(ConstKeyGetName(4)).literals[TEXT_PARAM_LITERAL_1], u"\\");

    // Space (character 32) and keys without a character take the table name.
    CodedRead space = CodedParse(ConstKeyGetName(21));
    EXPECT_NE(space.id, 8u);
    EXPECT_TRUE(space.literals.empty());

    // Function keys share one string and differ only in its number: key 32 is the first, so key 40
    // gives 40 - 32 + 1 = 9.
    CodedRead f9 = CodedParse(ConstKeyGetName(40));
    EXPECT_EQ(f9.numbers[TEXT_PARAM_NUMBER_1], 9u);
    EXPECT_EQ(f9.id, CodedParse(ConstKeyGetName(32)).id);
    // Keypad digits skip the character look-up.
    CodedRead pad = CodedParse(ConstKeyGetName(97));
    EXPECT_EQ(pad.numbers[TEXT_PARAM_NUMBER_1], 2u);
    EXPECT_EQ(CodedParse(ConstKeyGetName(108)).numbers[TEXT_PARAM_NUMBER_1], 2u);
    EXPECT_EQ(CodedParse(ConstKeyGetName(44)).id, 1u);
    TextBufferRecycle();
}

TEST(ConstKey, CommandsWithNumberedNames)
{
    // A p2 of 0 means that the name carries no second number. The last two rows show groups of
    // eight: 293 is 31 after 262, three groups and seven steps, which leads from 1, 4 to 8, 7.
    const struct
    {
        unsigned key, p1, p2;
    } cases[] = {{129, 1, 0}, {157, 8, 0}, {181, 2, 0}, {198, 9, 0}, {201, 12, 0},
                 {230, 2, 1}, {244, 8, 2}, {262, 1, 4}, {293, 8, 7}};
    for (const auto& c : cases) {
        for (bool longName : {false, true}) {
            CodedRead name =
                CodedParse(longName ? ConstKeyGetLongName(c.key) : ConstKeyGetName(c.key));
            EXPECT_EQ(name.numbers[TEXT_PARAM_NUMBER_1], c.p1) << c.key;
            // Counted before the value is read, because indexing the map would insert a missing
            // number and hide its absence.
            EXPECT_EQ(name.numbers.count(TEXT_PARAM_NUMBER_2), c.p2 ? 1u : 0u) << c.key;
            if (c.p2) {
                EXPECT_EQ(name.numbers[TEXT_PARAM_NUMBER_2], c.p2) << c.key;
            }
        }
    }
    EXPECT_TRUE(CodedParse(ConstKeyGetName(128)).numbers.empty());
    EXPECT_NE(CodedParse(ConstKeyGetName(297)).id, CodedParse(ConstKeyGetLongName(297)).id);
    TextBufferRecycle();
}

TEST(ConstKey, DefaultBindings)
{
    const int32_t* bind = ConstKeyGetDefaultBindings();
    unsigned self = 0, unbound = 0, commands = 0;
    std::set<int32_t> selfKeys;
    for (int32_t key = 0; key < int32_t(CONST_INPUT_KEYS); ++key) {
        // A key bound to its own code types itself. A binding to some other input key would land
        // in none of the three counters and show up only as a wrong total.
        if (bind[key] == key)
            ++self, selfKeys.insert(key);
        else if (bind[key] == int32_t(CONST_KEY_UNBOUND))
            ++unbound;
        else if (bind[key] >= int32_t(CONST_KEY_FIRST) && bind[key] < int32_t(CONST_KEY_TERM))
            ++commands;
    }
    EXPECT_EQ(self, 32u);
    EXPECT_EQ(unbound, 16u);
    EXPECT_EQ(commands, 69u);
    EXPECT_TRUE(selfKeys.count(116) && selfKeys.count(91) && selfKeys.count(48));
    EXPECT_EQ(bind[0], 137);
    EXPECT_EQ(bind[33], 130);
    EXPECT_EQ(bind[39], 181);
    EXPECT_EQ(bind[56], 171);
    EXPECT_EQ(bind[89], 253);
}

// The keys a player reaches for first do what such a game makes them do,
// and every command the game view, the walking and the root act on without
// another way in has a key of its own.
TEST(ConstKey, DefaultsWalkTargetAndOpenTheWindowsOnTheirKeys)
{
    const int32_t* bind = ConstKeyGetDefaultBindings();
    // Several keys may share a command, as W and Up both do with 173, so a row fixes what its key
    // does without claiming that the command has no other key.
    const struct
    {
        unsigned key;
        int32_t command;
        const char* what;
    } expected[] = {
        {87, 173, "W forward"},        {31, 173, "Up forward"},
        {83, 172, "S backward"},       {28, 172, "Down backward"},
        {65, 162, "A turn left"},      {29, 162, "Left turn left"},
        {68, 163, "D turn right"},     {30, 163, "Right turn right"},
        {81, 145, "Q strafe left"},    {69, 146, "E strafe right"},
        {88, 177, "X about-face"},     {82, 183, "R auto-run"},
        {22, 149, "Tab next foe"},     {21, 128, "Space acts on the target"},
        {20, 136, "Enter chat"},       {9, 133, "Escape closes the windows"},
        {77, 182, "M map"},            {73, 139, "I inventory"},
        {80, 191, "P party"},          {75, 143, "K skills"},
        {72, 138, "H attributes"},     {76, 142, "L quest log"},
        {71, 186, "G guild"},          {70, 185, "F friends"},
        {79, 141, "O options"},        {16, 174, "Print Screen screenshot"},
        {18, 227, "Backspace clears the target"},
    };
    for (const auto& row : expected)
        EXPECT_EQ(bind[row.key], row.command) << row.what;

    // Walking, acting, chat, targets, windows, camera and the quit box.
    const int32_t needed[] = {128, 133, 135, 136, 138, 139, 140, 141, 142, 143, 145, 146, 147,
                              149, 160, 162, 163, 172, 173, 174, 175, 177, 182, 183, 185, 186,
                              188, 191, 192, 195, 206, 207, 227};
    // The set also takes in self-bound keys and the unbound marker, which does no harm: the needed
    // codes all start at 128, above the input keys.
    const std::set<int32_t> bound(bind, bind + CONST_INPUT_KEYS);
    for (int32_t command : needed)
        EXPECT_TRUE(bound.count(command)) << "command " << command << " has no key";
    // No letter is left to type itself or unbound: every letter does something.
    for (int32_t key = 65; key <= 90; ++key)
        EXPECT_GE(bind[key], int32_t(CONST_KEY_FIRST)) << "key " << key;
}

TEST(ConstKeyDeathTest, CodesOutOfRange)
{
    // 127 and 298 are the codes just outside the command range at either end.
    EXPECT_DEATH(ConstKeyGetLongName(127), "key >= CONST_KEY_FIRST");
    EXPECT_DEATH(ConstKeyGetLongName(298), "key < CONST_KEY_TERM");
    // 120 lies between the input keys and the first command. The unsigned subtraction wraps to a
    // huge number there, so the single upper-bound check also catches codes that are too small.
    // For 298 the difference is 170, one past the last entry, which 297 uses.
    EXPECT_DEATH(ConstKeyGetName(120), "key - CONST_KEY_FIRST < arrsize");
    EXPECT_DEATH(ConstKeyGetName(298), "key - CONST_KEY_FIRST < arrsize");
}
