// Character select's rules: slot count, stored order, sorting, buttons,
// play decisions, the delete confirmation and rename results, and the name
// entry's rules per territory and mode.
#include "game/ui/char/uicharselect.h"

#include "base/rtl/rtlstr.h"
#include "engine/controls/ctledit.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uinamecreator.h"
#include "game/ui/dialog/dlgconfirmname.h"
#include "game/ui/uicharsummary.h"
#include "tests/game/ui/uitest.h"

#include <cstring>

namespace {

// Builds a character record for the list tests. The name is cut to the record's buffer size, and
// the summary is a real encoded one whose only chosen field is `pvp`, so sorting by kind has
// something to decode.
GcCharacter UicharselTestChar(const char16_t* name, bool pvp = false, bool validSummary = true)
{
    // Zeroing the record leaves `first` at 0, which keeps the character listed;
    // BuildListSortsByNameSkipsUnlistedAndFillsEmptySlots sets it to show the opposite.
    GcCharacter c = {};
    StrCopy(c.name, name, GC_CHAR_NAME_CHARS);
    if (validSummary) {
        UiCharSummary summary;
        summary.pvp = pvp ? 1 : 0;
        TArray<uint8_t> bytes;
        UiCharSummaryEncode(summary, &bytes);
        c.summaryBytes = bytes.Count();
        std::memcpy(c.summary, bytes.Ptr(), bytes.Count());
    } else {
        // Five filler bytes stand for a summary that can't be decoded. SortModes relies on this to
        // place such a character after the readable ones.
        c.summaryBytes = 5;
        std::memset(c.summary, 0xEE, 5);
    }
    return c;
}

// Flattens slots to names in slot order, so one comparison checks both placement and length. An
// empty slot shows up as an empty string.
std::vector<std::u16string> UicharselTestNames(const std::vector<UiCharSlot>& slots)
{
    std::vector<std::u16string> names;
    for (const UiCharSlot& slot : slots)
        names.push_back(slot.character.name);
    return names;
}

} // namespace

class UiCharSelectTest : public UiTest
{
};

TEST_F(UiCharSelectTest, SlotCountIsClampedToOneBytePerSlot)
{
    // The result is the argument plus two until it reaches 255: 0 gives 2, 6 gives 8, and 253
    // gives exactly 255.
    EXPECT_EQ(UiCharSelectSlotCount(0), 2u);
    EXPECT_EQ(UiCharSelectSlotCount(6), 8u);
    EXPECT_EQ(UiCharSelectSlotCount(253), 255u);
    // Reaching 255 exactly cuts nothing, so no message is expected yet. This check has to stay
    // ahead of the 254 call, which is the first to log.
    EXPECT_EQ(Logged("character slots are cut"), 0u);
    EXPECT_EQ(UiCharSelectSlotCount(254), 255u);
    // Adding two to this value in 32 bits would wrap round to 1, so the clamp must hold for
    // arguments near the top of the range as well.
    EXPECT_EQ(UiCharSelectSlotCount(0xFFFFFFFFu), 255u);
    EXPECT_GE(Logged("character slots are cut"), 1u);
    // The list never runs past the clamp.
    EXPECT_EQ(UiCharSelectBuildList({}, UiCharSelectSlotCount(65535)).size(), 255u);
}

TEST_F(UiCharSelectTest, BuildListSortsByNameSkipsUnlistedAndFillsEmptySlots)
{
    // This name sorts before "Ann Bell", so it would take the first slot if the non-zero `first`
    // did not keep it out of the list.
    GcCharacter hidden = UicharselTestChar(u"Aaa Hidden");
    hidden.first = 3600;
    const auto slots = UiCharSelectBuildList(
        {UicharselTestChar(u"Cor Dale"), hidden, UicharselTestChar(u"Ann Bell")}, 4);
    EXPECT_EQ(UicharselTestNames(slots),
              (std::vector<std::u16string>{u"Ann Bell", u"Cor Dale", u"", u""}));
}

// A stored order has one element per character, taken in name order, and each element is that
// character's position counted from 1. With {3, 1, 2}, Ann goes to position 3, Bob to 1 and Cor to
// 2, which reads back as Bob, Cor, Ann.
TEST_F(UiCharSelectTest, StoredOrderAppliesRepairsAndSaves)
{
    const std::vector<GcCharacter> chars = {UicharselTestChar(u"Ann Bell"),
                                            UicharselTestChar(u"Bob Cole"),
                                            UicharselTestChar(u"Cor Dale")};
    struct
    {
        std::u16string stored;
        // False only when an element had to be repaired. An order that is too short or empty still
        // counts as valid.
        bool valid;
        // In the {9, 1, 2} case Bob and Cor keep positions 1 and 2, and Ann gets 3. Valid
        // positions are therefore claimed before repairs hand out the free ones; repairing Ann at
        // once would have given her position 1.
        std::vector<std::u16string> order;
        std::u16string saved; // what the preference holds afterwards
    } cases[] = {
        // Ann at 3, Bob at 1, Cor at 2; the empty slot takes position 4.
        {{3, 1, 2}, true, {u"Bob Cole", u"Cor Dale", u"Ann Bell", u""}, {3, 1, 2}},
        // A repeated byte: Bob takes the lowest free position (1).
        {{3, 3, 2}, false, {u"Bob Cole", u"Cor Dale", u"Ann Bell", u""}, {3, 1, 2}},
        // A byte beyond the slots.
        {{9, 1, 2}, false, {u"Bob Cole", u"Cor Dale", u"Ann Bell", u""}, {3, 1, 2}},
        // A short order leaves the rest to the lowest free positions, unsaved.
        {{4}, true, {u"Bob Cole", u"Cor Dale", u"", u"Ann Bell"}, {4}},
        // No stored order: name order.
        {{}, true, {u"Ann Bell", u"Bob Cole", u"Cor Dale", u""}, {}},
    };
    for (const auto& c : cases) {
        // The preference starts out equal to the stored order, so a difference afterwards can only
        // come from a repair being saved. Positions start at 1, which also keeps a terminating
        // zero out of the middle of the string.
        PrefSetString(PREF_STRING_SLOT_ORDER, c.stored.c_str());
        // Applying an order rearranges the slots in place, so each case needs a fresh list in name
        // order.
        auto slots = UiCharSelectBuildList(chars, 4);
        EXPECT_EQ(UiCharSelectApplySlotOrder(&slots, c.stored, 4), c.valid);
        EXPECT_EQ(UicharselTestNames(slots), c.order);
        EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), c.saved);
    }
}

TEST_F(UiCharSelectTest, OrderIsReadOnlyWithinItsLengthAndTheSlots)
{
    // A stored order longer than the slots reads no further than the slots.
    const std::u16string stored = {2, 1, 200, 201, 202, 203};
    PrefSetString(PREF_STRING_SLOT_ORDER, stored.c_str());
    auto slots = UiCharSelectBuildList({UicharselTestChar(u"Ann Bell"), UicharselTestChar(u"Bob Cole")}, 2);
    // Only the first two elements are looked at for two slots. The values from 200 up would be out
    // of range, yet they neither make the order invalid nor move anyone.
    EXPECT_TRUE(UiCharSelectApplySlotOrder(&slots, stored, 2));
    EXPECT_EQ(UicharselTestNames(slots), (std::vector<std::u16string>{u"Bob Cole", u"Ann Bell"}));
}

TEST_F(UiCharSelectTest, SortModes)
{
    // Bob and Dan are the PvP characters and Cor has the unreadable summary. Sorting by kind gives
    // PvP first, then the other readable ones, then Cor, with name order kept inside each group.
    const std::vector<GcCharacter> chars = {
        UicharselTestChar(u"Ann Bell"), UicharselTestChar(u"Bob Cole", true),
        UicharselTestChar(u"Cor Dale", false, false), UicharselTestChar(u"Dan Eve", true),
        UicharselTestChar(u"Eve Fox")};
    // This order reverses the names: Ann is sent to position 5 and Eve to 1, leaving the sixth
    // slot empty. The sort call takes no order argument, so the preference is where it comes from.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::u16string({5, 4, 3, 2, 1}).c_str());
    struct
    {
        // The last case uses 7, a value outside the named modes in this table, and expects the
        // same result as the stored order.
        unsigned mode;
        std::vector<std::u16string> order;
    } cases[] = {
        {UI_CHARSEL_SORT_NAME, {u"Ann Bell", u"Bob Cole", u"Cor Dale", u"Dan Eve", u"Eve Fox", u""}},
        {UI_CHARSEL_SORT_KIND, {u"Bob Cole", u"Dan Eve", u"Ann Bell", u"Eve Fox", u"Cor Dale", u""}},
        {UI_CHARSEL_SORT_STORED,
         {u"Eve Fox", u"Dan Eve", u"Cor Dale", u"Bob Cole", u"Ann Bell", u""}},
        {7, {u"Eve Fox", u"Dan Eve", u"Cor Dale", u"Bob Cole", u"Ann Bell", u""}},
    };
    for (const auto& c : cases) {
        auto slots = UiCharSelectBuildList(chars, 6);
        UiCharSelectSortSlots(&slots, c.mode, 6);
        EXPECT_EQ(UicharselTestNames(slots), c.order) << c.mode;
    }
}

TEST_F(UiCharSelectTest, ButtonMatrix)
{
    struct
    {
        bool enabled, selected;
        unsigned chars, slots;
        // The flags are given by position, so the rows depend on the field order of the struct.
        // The first four follow only whether there are characters, even on a disabled screen; the
        // fifth also needs a free slot and an enabled screen.
        UiCharSelectButtons expect;
    } cases[] = {
        // No characters: only the no-character buttons, play disabled.
        {true, false, 0, 2, {false, false, true, true, true, false, false, true, false}},
        // All slots full: no create.
        {true, true, 3, 3, {true, true, false, false, false, true, true, true, true}},
        {true, true, 1, 3, {true, true, false, false, true, true, true, true, true}},
        // A disabled screen enables nothing.
        {false, true, 1, 3, {true, true, false, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const UiCharSelectButtons b =
            UiCharSelectButtonStates(c.enabled, c.selected, c.chars, c.slots);
        // Comparing raw bytes covers all the flags at once, but it works only while the struct has
        // no padding. The inputs are printed because a mismatch would not say which row failed.
        EXPECT_EQ(std::memcmp(&b, &c.expect, sizeof(b)), 0)
            << c.enabled << c.selected << c.chars << c.slots;
    }
}

TEST_F(UiCharSelectTest, PlayDecisions)
{
    // Code 107 wins over the second argument, so both values lead to the forced rename. The second
    // argument matters for code 0, where it chooses between entering and sending a request.
    EXPECT_EQ(UiCharSelectPlayAction(107, false), UI_CHARSEL_PLAY_FORCED_RENAME);
    EXPECT_EQ(UiCharSelectPlayAction(107, true), UI_CHARSEL_PLAY_FORCED_RENAME);
    EXPECT_EQ(UiCharSelectPlayAction(5, true), UI_CHARSEL_PLAY_ERROR);
    EXPECT_EQ(UiCharSelectPlayAction(0, true), UI_CHARSEL_PLAY_ENTER);
    EXPECT_EQ(UiCharSelectPlayAction(0, false), UI_CHARSEL_PLAY_REQUEST);
}

// Letter case, leading and trailing blanks, and the length or kind of a gap between words are
// ignored. The gap itself still counts, so "AnnBell" does not match "Ann Bell".
TEST_F(UiCharSelectTest, DeleteByRetypedNameInOtherCaseAndSpacing)
{
    EXPECT_TRUE(DlgConfirmNameMatches(u"Ann Bell", u"Ann Bell"));
    EXPECT_TRUE(DlgConfirmNameMatches(u"  ann   BELL ", u"Ann Bell"));
    EXPECT_TRUE(DlgConfirmNameMatches(u"ANN\tbell", u"Ann Bell"));
    EXPECT_FALSE(DlgConfirmNameMatches(u"Ann Bel", u"Ann Bell"));
    EXPECT_FALSE(DlgConfirmNameMatches(u"AnnBell", u"Ann Bell"));
    EXPECT_FALSE(DlgConfirmNameMatches(u"", u"Ann Bell"));
    // An empty expected name must not be confirmed by whatever was typed.
    EXPECT_FALSE(DlgConfirmNameMatches(u"x", u""));
}

TEST_F(UiCharSelectTest, ARenameResultNamingOtherCharactersFails)
{
    GcCharacterResult result = {};
    StrCopy(result.name, u"Ann Bell", GC_CHAR_NAME_CHARS);
    StrCopy(result.newName, u"Ann Cole", GC_CHAR_NAME_CHARS);
    EXPECT_TRUE(UiCharRenameResultMatches(result, u"Ann Bell", u"Ann Cole"));
    // The matching result logs nothing, so this is checked before the two mismatches below add
    // their messages.
    EXPECT_EQ(Logged("rename result names other"), 0u);
    // Old and new name must both agree: this call differs only in the new name, the next only in
    // the old one.
    EXPECT_FALSE(UiCharRenameResultMatches(result, u"Ann Bell", u"Ann Dale"));
    EXPECT_FALSE(UiCharRenameResultMatches(result, u"Bob Bell", u"Ann Cole"));
    EXPECT_GE(Logged("rename result names other"), 1u);
}

TEST(UiNameCreatorRules, ModesOfferedPerTerritory)
{
    struct
    {
        unsigned creator, territory;
        // The order of the modes is part of the expectation, not just the set. Territory 9 gets
        // the same single mode as territory 0 for a character name.
        std::vector<unsigned> modes;
    } cases[] = {
        {NAME_CREATOR_CHARACTER, 0, {2}}, {NAME_CREATOR_CHARACTER, 1, {4, 2}},
        {NAME_CREATOR_CHARACTER, 3, {1, 2}}, {NAME_CREATOR_CHARACTER, 4, {3, 2}},
        {NAME_CREATOR_GUILD, 5, {0, 2}}, {NAME_CREATOR_GUILD_TAG, 1, {4}},
        {NAME_CREATOR_GUILD_TAG, 6, {0}}, {NAME_CREATOR_CHARACTER, 9, {2}},
    };
    for (const auto& c : cases) {
        const unsigned* modes = nullptr;
        const unsigned count = UiNameGetModes(c.creator, c.territory, &modes);
        // The returned count bounds the list behind the pointer, so copying that range checks
        // length and order together.
        EXPECT_EQ(std::vector<unsigned>(modes, modes + count), c.modes)
            << c.creator << " " << c.territory;
    }
}

TEST(UiNameCreatorRules, RuleLinesPerMode)
{
    struct
    {
        unsigned creator, mode;
        std::vector<unsigned> checks;
    } cases[] = {
        // English (59): maximum, minimum, two words, characters.
        {NAME_CREATOR_CHARACTER, NAME_MODE_ENGLISH,
         {RULE_CHECK_MAXIMUM, RULE_CHECK_MINIMUM, RULE_CHECK_TWO_WORDS, RULE_CHECK_CHARACTERS}},
        // Chinese (119): maximum, minimum, native, no spaces, characters.
        {NAME_CREATOR_CHARACTER, NAME_MODE_CHS,
         {RULE_CHECK_MAXIMUM, RULE_CHECK_MINIMUM, RULE_CHECK_NATIVE, RULE_CHECK_NO_SPACES,
          RULE_CHECK_CHARACTERS}},
        // Korean (23): maximum, minimum, native, characters.
        {NAME_CREATOR_GUILD, NAME_MODE_KOREAN,
         {RULE_CHECK_MAXIMUM, RULE_CHECK_MINIMUM, RULE_CHECK_NATIVE, RULE_CHECK_CHARACTERS}},
        // Guild tags (115).
        {NAME_CREATOR_GUILD_TAG, NAME_MODE_ENGLISH,
         {RULE_CHECK_MAXIMUM, RULE_CHECK_MINIMUM, RULE_CHECK_NO_SPACES, RULE_CHECK_CHARACTERS}},
    };
    for (const auto& c : cases) {
        // Sized for one entry per check, the most a mode could show; only the first `count`
        // entries are filled and compared.
        unsigned checks[RULE_CHECKS];
        const unsigned count = UiNameShownChecks(c.creator, c.mode, checks);
        EXPECT_EQ(std::vector<unsigned>(checks, checks + count), c.checks)
            << c.creator << " " << c.mode;
    }
    // Texts: the id + 1 once met; the lengths of the creator and mode.
    EXPECT_EQ(UiNameRuleLineText(RULE_CHECK_MAXIMUM, NAME_CREATOR_CHARACTER, 2, false).textId, 1179u);
    EXPECT_EQ(UiNameRuleLineText(RULE_CHECK_MAXIMUM, NAME_CREATOR_CHARACTER, 2, true).textId, 1180u);
    // The same mode gives different limits for different creators, so the number depends on both.
    EXPECT_EQ(UiNameRuleLineText(RULE_CHECK_MAXIMUM, NAME_CREATOR_GUILD, 2, true).number, 31);
    EXPECT_EQ(UiNameRuleLineText(RULE_CHECK_MINIMUM, NAME_CREATOR_CHARACTER, 0, false).number, 4);
    EXPECT_EQ(UiNameRuleLineText(RULE_CHECK_CHARACTERS, NAME_CREATOR_GUILD_TAG, 4, false).textId,
              1203u);
    EXPECT_EQ(UiNameRuleLineText(RULE_CHECK_NATIVE, NAME_CREATOR_CHARACTER, 0, true).textId,
              18431u);
    EXPECT_EQ(UiNameRuleLineText(RULE_CHECK_TWO_WORDS, NAME_CREATOR_CHARACTER, NAME_MODES, true)
                  .textId,
              3u);
}

TEST(UiNameCreatorRules, EnglishNamesMarksAndTheTwentiethCharacter)
{
    const unsigned english = NAME_MODE_ENGLISH;
    UiNameCheck ok = UiNameValidate(NAME_CREATOR_CHARACTER, english, u"Ab Cd");
    EXPECT_TRUE(ok.valid);
    EXPECT_EQ(ok.failedFlags, 0u);
    // There is one mark per character typed, and the space counts: "Ab Cd" has five.
    EXPECT_EQ(ok.markCount, 5u);
    EXPECT_EQ(ok.statusText, NAME_TEXT_CHARS_LEFT);

    UiNameCheck one = UiNameValidate(NAME_CREATOR_CHARACTER, english, u"Ab");
    EXPECT_FALSE(one.valid);
    // One short word breaks two rules at once, so failures add up instead of stopping at the
    // first. Each flag is tested by itself for that reason.
    EXPECT_TRUE(one.failedFlags & NAME_RULE_FLAG_MINIMUM_CHARS);
    EXPECT_TRUE(one.failedFlags & NAME_RULE_FLAG_TWO_WORDS);

    UiNameCheck digit = UiNameValidate(NAME_CREATOR_CHARACTER, english, u"Ab C4d");
    EXPECT_FALSE(digit.valid);
    EXPECT_TRUE(digit.failedFlags & UiNameCheckFlags(RULE_CHECK_CHARACTERS));
    // This must stop the test on failure, because the next check reads six marks.
    ASSERT_EQ(digit.markCount, 6u);
    // In "Ab C4d" the digit is at index 4, counting the space, and only that character is marked.
    EXPECT_EQ(std::vector<uint32_t>(digit.marks, digit.marks + 6),
              (std::vector<uint32_t>{0, 0, 0, 0, 1, 0}));

    // 19 characters pass the maximum; the 20th fails it.
    UiNameCheck nineteen = UiNameValidate(NAME_CREATOR_CHARACTER, english, u"Abcdefghi Jklmnopqr");
    EXPECT_FALSE(nineteen.failedFlags & NAME_RULE_FLAG_MAXIMUM_CHARS);
    // A name at the limit is reported as having no characters left, which is a status and not a
    // failure of the maximum.
    EXPECT_EQ(nineteen.statusText, NAME_TEXT_NO_CHARS_LEFT);
    UiNameCheck twenty = UiNameValidate(NAME_CREATOR_CHARACTER, english, u"Abcdefghi Jklmnopqrs");
    EXPECT_TRUE(twenty.failedFlags & NAME_RULE_FLAG_MAXIMUM_CHARS);
    EXPECT_EQ(twenty.statusText, NAME_TEXT_FAILED_MAXIMUM);
    EXPECT_FALSE(twenty.valid);
    // The marks still cover the whole text when it is too long.
    EXPECT_EQ(twenty.markCount, 20u);
}

TEST_F(UiCharSelectTest, NameEntryOfTerritoryZeroChecksAsThePlayerTypes)
{
    // The creator kind travels by value inside the pointer-sized creation parameter, so there is
    // no object behind it to keep alive.
    const uint32_t entry = FrameCreate(0, 0, 1, UiNameCreatorProc,
                                       reinterpret_cast<void*>(uintptr_t(NAME_CREATOR_CHARACTER)),
                                       nullptr);
    ASSERT_TRUE(entry);
    Step();
    // One mode: no drop list; the English rule lines.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(entry, NAME_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(entry, NAME_CHILD_MODES_LABEL)));
    unsigned lines = 0;
    for (uint32_t code = RULES_CHECK_CHILD; code < CHILD_RULES_CHECK_TERM; ++code) {
        const uint32_t line = FrameGetChild(entry, code);
        // A rule that the mode does not use may have no child at all, so the frame is checked
        // before asking whether it is shown.
        lines += line && FrameIsShown(line);
    }
    EXPECT_EQ(lines, 4u);
    EXPECT_TRUE(FrameGetChild(entry, RULES_CHECK_CHILD + RULE_CHECK_TWO_WORDS));
    EXPECT_FALSE(FrameGetChild(entry, RULES_CHECK_CHILD + RULE_CHECK_NO_SPACES));

    const uint32_t edit = FrameGetChild(entry, NAME_CHILD_EDIT);
    struct
    {
        const char16_t* text;
        uint32_t valid;
    } cases[] = {{u"Ab", 0}, {u"Ab Cd", 1}, {u"Ab C4d", 0}, {u"Abcdefghi Jklmnopqrs", 0}};
    for (const auto& c : cases) {
        CtlEditSetText(edit, c.text);
        // The change notification is sent by hand, as the edit's message to its parent, so the
        // entry checks the new text before it is asked below.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        // The default of 7 is neither valid nor invalid, so an entry that leaves the question
        // unanswered fails both kinds of case.
        const uint32_t valid = FrameAsk<uint32_t>(entry, NAME_MSG_IS_VALID, 7);
        // Only the first two characters are printed, so each text in the table needs at least two.
        EXPECT_EQ(valid, c.valid) << std::string(c.text, c.text + 2);
        char16_t name[NAME_CHECK_CHARS] = {};
        // The buffer's capacity goes in the message argument and the text comes back through the
        // output pointer.
        FrameSendMessage(entry, NAME_MSG_GET_TEXT,
                         reinterpret_cast<void*>(uintptr_t(NAME_CHECK_CHARS)), name);
        // The text is returned unchanged even when it is invalid, including the one with 20
        // characters.
        EXPECT_EQ(std::u16string(name), std::u16string(c.text));
    }
    FrameDestroy(entry);
    Step();
}
