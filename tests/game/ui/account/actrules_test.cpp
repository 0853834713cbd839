// The account screens' rules: e-mail and password checks, the address
// page, the licence file, the matrix card's cells and keypad, the second
// authentication's results, the editor's states and the content filters.
#include "game/const/const.h"
#include "game/const/constcontent.h"
#include "game/const/constmisc.h"
#include "game/ui/account/actcontent.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actfollowup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The check returns one bit a rule: 1 the address, 2 its repeat, 4 the password, 8 its repeat. A
// repeat needs its first box to hold as well: "six666" typed twice loses both 4 and 8 and leaves
// 3, while "ann@example" typed twice loses 1 and 2 and leaves 12.
TEST(ActRulesTest, EmailPageRulesHoldRowByRow)
{
    struct Case
    {
        const char16_t *address, *again, *password, *passwordAgain;
        // The rules that hold, as a sum of bits; 15 means all four do.
        unsigned holds;
    } cases[] = {
        {u"ann@example.org", u"ann@example.org", u"seven77", u"seven77", 15},
        // Six characters are too few; the error text names 7.
        {u"ann@example.org", u"ann@example.org", u"six666", u"six666", 3},
        // No dot after the at-sign.
        {u"ann@example", u"ann@example", u"seven77", u"seven77", 12},
        // The second box typed first: its rule waits for the first box.
        {u"", u"ann@example.org", u"", u"seven77", 0},
        // The boxes compare exactly, letter case included.
        {u"ann@example.org", u"Ann@example.org", u"seven77", u"Seven77", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActCrEmailCheck(c.address, c.again, c.password, c.passwordAgain), c.holds)
            << std::u16string(c.address).size() << " " << std::u16string(c.password).size();
}

TEST(ActRulesTest, ChangeOfAddressRefusalsComeInOrder)
{
    // 1276 a refused address, 317 the address in use, 316 the boxes differ.
    EXPECT_EQ(ActCtlChangeEmailCheck(u"ann@x.org", u"ann@x", u"ann@x"), 1276u);
    // The new address equals the current one and both boxes agree, so only the rule about the
    // address in use can answer.
    EXPECT_EQ(ActCtlChangeEmailCheck(u"ann@x.org", u"ann@x.org", u"ann@x.org"), 317u);
    // Both boxes hold well-formed new addresses, which leaves their difference as the only ground
    // for refusal.
    EXPECT_EQ(ActCtlChangeEmailCheck(u"ann@x.org", u"bob@x.org", u"bob@y.org"), 316u);
    EXPECT_EQ(ActCtlChangeEmailCheck(u"ann@x.org", u"bob@x.org", u"bob@x.org"), 0u);
    // Only the letter case differs from the current name: a new address.
    EXPECT_EQ(ActCtlChangeEmailCheck(u"ann@x.org", u"Ann@x.org", u"Ann@x.org"), 0u);
}

TEST(ActRulesTest, AddressPageNeedsNamesCityPostalCodeAndOneLine)
{
    ActCrAddressRecord record = {};
    // The sizes are in bytes and take in the terminator: "Ida" is three characters and a null at
    // two bytes each, so 8.
    std::memcpy(record.firstName, u"Ida", 8);
    std::memcpy(record.lastName, u"Brook", 12);
    std::memcpy(record.city, u"Elmton", 14);
    std::memcpy(record.postalCode, u"12345", 12);
    // Names, city and postal code are there, but neither address line is.
    EXPECT_FALSE(ActCrAddressIsComplete(record));
    // The second line alone is enough; the first stays empty throughout.
    std::memcpy(record.address2, u"2 Fern Way", 22);
    EXPECT_TRUE(ActCrAddressIsComplete(record));
    // A null first character makes the field empty, and one missing required field undoes the
    // page.
    record.city[0] = 0;
    EXPECT_FALSE(ActCrAddressIsComplete(record));

    // The listed codes first, in their order, then the names without case.
    std::vector<std::pair<std::u16string, std::u16string>> items = {
        {u"ZZ", u"zeta"},   {u"US", u"States"}, {u"AA", u"Alpha"},
        {u"__", u"(none)"}, {u"CA", u"Maple"},  {u"BB", u"beta"}};
    // std::sort needs a strict order, so only a result below 0 counts as "before"; equal entries
    // must give false both ways.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return ActCrAddressCompareCountries(a.first.c_str(), a.second.c_str(), b.first.c_str(),
                                            b.second.c_str()) < 0;
    });
    std::u16string order;
    for (const auto& item : items)
        order += item.first + u" ";
    // CA and US come before AA although A sorts earlier, since the listed codes outrank the rest.
    // Behind them Alpha, beta and zeta follow by name.
    EXPECT_EQ(order, u"__ CA US AA BB ZZ ");
}

TEST(ActRulesTest, LicenceFileFollowsTheTextLanguage)
{
    // French, German and Spanish have their own text in every territory;
    // every other language, and languages 11 and above, read the first.
    for (unsigned territory = 0; territory < 7; ++territory) {
        // Runs past language 11 on purpose, so the fallback is checked in every territory and not
        // just for the languages with a file.
        for (unsigned language = 0; language < 13; ++language) {
            const uint32_t expected = language == 2   ? 381418
                                      : language == 3 ? 381419
                                      : language == 5 ? 381420
                                                      : 381417;
            EXPECT_EQ(ActDlgEulaGetFile(territory, language), expected)
                << territory << " " << language;
        }
        EXPECT_EQ(ActDlgEulaGetFile(territory, 40), 381417u);
    }
    // 7 is the first number past the territories tried above; it gets 0 in place of a file.
    EXPECT_EQ(ActDlgEulaGetFile(7, 0), 0u);

    // UTF-8 with and without a byte-order mark, and UTF-16.
    const char plain[] = "Caf\xC3\xA9\nline";
    // The literal is split because a hex escape takes every hex digit that follows: joined up,
    // \xBF would swallow the C, a and f of "Caf". The wide text below is split for the same
    // reason.
    const char marked[] = "\xEF\xBB\xBF"
                          "Caf\xC3\xA9\nline";
    const char16_t wide[] = u"\xFEFF"
                            u"Caf\u00E9\nline";
    // One byte is taken off for the terminator, which is not part of the file. The wide text drops
    // two, as its terminator is a whole char16_t. All three must decode to the same string, with
    // no mark left at the front.
    EXPECT_EQ(ActDlgEulaDecode(plain, sizeof(plain) - 1), u"Caf\u00E9\nline");
    EXPECT_EQ(ActDlgEulaDecode(marked, sizeof(marked) - 1), u"Caf\u00E9\nline");
    EXPECT_EQ(ActDlgEulaDecode(wide, sizeof(wide) - 2), u"Caf\u00E9\nline");
}

// The card is ten by ten with the headers in row 0 and column 0, which leaves nine by nine cells.
// Cell 40 is row 4, column 4 of those, so it moves one down and one right to 5 * 10 + 5 = 55. Cell
// 80 is the last; 81 has no place.
TEST(ActRulesTest, MatrixCellsSitInsideTheHeaders)
{
    EXPECT_EQ(ActMatrixCardCellIndex(0), 11u);
    EXPECT_EQ(ActMatrixCardCellIndex(40), 55u);
    EXPECT_EQ(ActMatrixCardCellIndex(80), 99u);
    EXPECT_EQ(ActMatrixCardCellIndex(81), ACT_MATRIX_NO_CELL);
    // The second list has its bad cell in the middle, between two good ones: a single cell beyond
    // the card fails the whole challenge.
    const uint32_t good[3] = {0, 40, 80}, bad[3] = {0, 81, 5};
    EXPECT_TRUE(ActMatrixCardCellsValid(good));
    EXPECT_FALSE(ActMatrixCardCellsValid(bad));
}

namespace {

// The bytes the random source hands out, set by the test before each shuffle. Together with s_next
// they are shared state, so a test that refills the table must also set s_next back to 0.
std::vector<uint8_t>& Bytes()
{
    static std::vector<uint8_t> s_bytes;
    return s_bytes;
}
// Position of the next byte to hand out. After a shuffle it tells how many bytes were drawn.
size_t s_next = 0;

// A random source that reads from the table, so a shuffle can be foretold. It fails once the table
// runs out, which also serves to test a failing source.
bool FromTable(void* buffer, unsigned bytes)
{
    auto* p = static_cast<uint8_t*>(buffer);
    for (unsigned i = 0; i < bytes; ++i) {
        if (s_next >= Bytes().size())
            return false;
        p[i] = Bytes()[s_next++];
    }
    return true;
}

} // namespace

TEST(ActRulesTest, KeypadShufflesArePermutationsDrawnFromTheSource)
{
    ActMatrixSetRandomSource(FromTable);
    // Fisher-Yates from the top: each draw picks among the positions left;
    // a byte in the uneven tail of 256 is drawn again.
    Bytes() = {255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s_next = 0;
    // The first draw picks among ten positions. 256 leaves a remainder of 6 over 10, so bytes from
    // 250 up would favour some positions, and 255 is drawn again. Nine draws place ten digits,
    // hence ten bytes with the repeat.
    uint8_t order[ACT_MATRIX_DIGITS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ActMatrixShuffle(order);
    EXPECT_EQ(s_next, 10u) << "one byte drawn again";
    // Every accepted byte is 0, so each step swaps the top position left with position 0. The 0
    // goes to the end first, then 9 lands in front of it, then 8, and so on down to 1 2 3 4 5 6 7
    // 8 9 0.
    EXPECT_EQ(std::vector<uint8_t>(order, order + 10),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));

    for (unsigned seed = 0; seed < 50; ++seed) {
        Bytes().clear();
        // Forty bytes leave ample room over the nine draws for those that are rejected. The
        // formula makes every run use the same bytes.
        for (unsigned i = 0; i < 40; ++i)
            Bytes().push_back(uint8_t((seed * 37 + i * 101) & 0xff));
        s_next = 0;
        uint8_t shuffled[ACT_MATRIX_DIGITS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        ActMatrixShuffle(shuffled);
        std::vector<uint8_t> sorted(shuffled, shuffled + 10);
        // Sorted back to 0 to 9, the digits show that none was lost or doubled, whatever order the
        // bytes produced.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    // A source that fails leaves the digits where they are.
    Bytes().clear();
    // With an empty table the very first draw fails.
    s_next = 0;
    uint8_t kept[ACT_MATRIX_DIGITS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ActMatrixShuffle(kept);
    EXPECT_EQ(kept[0], 0);
    EXPECT_EQ(kept[9], 9);
    // The source is set for the whole program, so the table is taken out again before other tests
    // shuffle.
    ActMatrixSetRandomSource(nullptr);
}

TEST(ActRulesTest, SecondAuthenticationResultsThatKeepCancel)
{
    for (uint32_t result : {42u, 49u, 241u, 244u})
        EXPECT_TRUE(ActDlgSecondaryAuthIsKnownResult(result)) << result;
    // 43, 240 and 245 lie right next to known results, so a check by range would not pass.
    for (uint32_t result : {0u, 1u, 43u, 240u, 245u})
        EXPECT_FALSE(ActDlgSecondaryAuthIsKnownResult(result)) << result;
}

TEST(ActRulesTest, EditorStatesByAccountTypeAndTypeButtons)
{
    const struct
    {
        uint32_t type, state;
    } initial[] = {{0, EDIT_STATE_TYPE_DEFAULT}, {4, EDIT_STATE_TYPE_COIN_B},
                   {8, EDIT_STATE_TYPE_PORTAL},  {9, EDIT_STATE_TYPE_COIN_A},
                   {10, EDIT_STATE_CONTENT},     {12, EDIT_STATE_CONTENT},
                   {13, EDIT_STATE_TYPE_COIN_B}, {14, EDIT_STATE_TYPE_DEFAULT}};
    for (const auto& c : initial)
        EXPECT_EQ(ActEditInitialState(c.type, false), c.state) << c.type;
    // The reset argument outranks the account type: type 8 alone would open in the portal state.
    EXPECT_EQ(ActEditInitialState(8, true), uint32_t(EDIT_STATE_RESET));
    EXPECT_EQ(std::u16string(ActEditStateForm(EDIT_STATE_TYPE_PORTAL)), u"ActEdit-TypeVrel");

    // The password and address buttons agree in the two coin states, 7 and 6, and part in the
    // others: portal gives 3 or 10, default 3 or 2. The account name is tried from the default
    // state only.
    const struct
    {
        uint32_t button, state, next;
    } buttons[] = {
        {ACT_EDIT_TYPE_ACCOUNT_NAME, EDIT_STATE_TYPE_DEFAULT, 11},
        {ACT_EDIT_TYPE_PASSWORD, EDIT_STATE_TYPE_COIN_A, 7},
        {ACT_EDIT_TYPE_PASSWORD, EDIT_STATE_TYPE_COIN_B, 6},
        {ACT_EDIT_TYPE_PASSWORD, EDIT_STATE_TYPE_PORTAL, 3},
        {ACT_EDIT_TYPE_PASSWORD, EDIT_STATE_TYPE_DEFAULT, 3},
        {ACT_EDIT_TYPE_ADDRESS, EDIT_STATE_TYPE_COIN_A, 7},
        {ACT_EDIT_TYPE_ADDRESS, EDIT_STATE_TYPE_COIN_B, 6},
        {ACT_EDIT_TYPE_ADDRESS, EDIT_STATE_TYPE_PORTAL, 10},
        {ACT_EDIT_TYPE_ADDRESS, EDIT_STATE_TYPE_DEFAULT, 2},
    };
    for (const auto& c : buttons) {
        const uint32_t next = ActEditTypeButtonNext(c.button, c.state);
        EXPECT_EQ(next, c.next) << c.button << " " << c.state;
        // A bound on the next state besides its exact value, so a row added to the table with a
        // state outside 2 to 11 fails here.
        EXPECT_TRUE(next >= 2 && next <= 11) << "every type button leads to the web page";
    }
}

TEST(ActRulesTest, ContentRowsFilterByTerritoryAndAccountType)
{
    // The first two fields are bit masks, by territory and by account type, and a mask of 0 admits
    // everyone. The third is the value, which can hide the row.
    const ConstContentRow any{0, 0, 1, 1, 10};
    const ConstContentRow europe{1u << 2, 0, 1, 1, 10};
    const ConstContentRow type8{0, 1u << 8, 1, 1, 10};
    const ConstContentRow hidden{0, 0, CONST_CONTENT_HIDDEN, 1, 10};
    // One above the hidden value is an ordinary value: the filter tests for equality, not for a
    // limit.
    const ConstContentRow nearlyHidden{0, 0, CONST_CONTENT_HIDDEN + 1, 1, 10};
    // Type 31 is the highest bit of a 32-bit mask.
    EXPECT_TRUE(ActEdContentRowListed(any, 5, 31));
    EXPECT_TRUE(ActEdContentRowListed(europe, 2, 0));
    EXPECT_FALSE(ActEdContentRowListed(europe, 0, 0));
    EXPECT_FALSE(ActEdContentRowListed(europe, 0xffffffff, 0)) << "no territory";
    EXPECT_TRUE(ActEdContentRowListed(type8, 0, 8));
    // Type 9 is the neighbour of the row's only bit.
    EXPECT_FALSE(ActEdContentRowListed(type8, 0, 9));
    EXPECT_FALSE(ActEdContentRowListed(hidden, 0, 0));
    EXPECT_TRUE(ActEdContentRowListed(nearlyHidden, 0, 0));

    // A type no row carries still lists the rows for every type.
    unsigned count = 0, listed = 0, everyType = 0;
    const ConstContentRow* rows = ConstContentGet(0, &count);
    ASSERT_EQ(count, 45u);
    // Counts the rows twice, once through the filter and once by the rule written out: no type
    // mask, territory 0 admitted, not hidden. Type 30 stands in no row's mask, so the two must
    // agree.
    for (unsigned i = 0; i < count; ++i) {
        listed += ActEdContentRowListed(rows[i], 0, 30);
        everyType += rows[i].typeMask == 0 &&
                     (rows[i].territoryMask & 1 || !rows[i].territoryMask) &&
                     rows[i].value != CONST_CONTENT_HIDDEN;
    }
    EXPECT_EQ(listed, everyType);
    // Without this, a filter that lists nothing could match a count of nothing.
    EXPECT_GT(listed, 0u);
    ConstContentGet(3, &count);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(ConstContentGet(4, &count), nullptr);
    // The count still held 10 from table 3, so the getter has to clear it for a table that does
    // not exist.
    EXPECT_EQ(count, 0u);

    // Every line is a string of the text table, which ends below
    // CONST_TEXT_NONE (a line beyond it shows nothing).
    for (unsigned table = 0; table < 4; ++table) {
        rows = ConstContentGet(table, &count);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_LT(rows[i].text, CONST_TEXT_NONE) << table << " " << i;
    }
    // Keys start at 1. The entry is read without a null check, so every key up to the last needs
    // one.
    for (unsigned key = 1; key <= CONST_ACCOUNT_VALUES; ++key)
        EXPECT_LT(ConstAccountValueGet(key)->text, CONST_TEXT_NONE) << key;
}

TEST(ActRulesTest, AccountValueLinesForKeysOneTo134)
{
    unsigned lines = 0;
    for (uint16_t key = 1; key <= CONST_ACCOUNT_VALUES; ++key) {
        EXPECT_EQ(ActEdContentValueLine(key, 0), nullptr) << "a value of 0 is not listed";
        // Adds 1 for each key that has a line at all; 83 of the 134 do.
        lines += ActEdContentValueLine(key, 3) != nullptr;
    }
    EXPECT_EQ(lines, 83u);
    // 0 and 135 are the keys just outside the range.
    EXPECT_EQ(ActEdContentValueLine(0, 3), nullptr);
    EXPECT_EQ(ActEdContentValueLine(135, 3), nullptr);
    // Keys 1 and 2 show their value with the line.
    ASSERT_TRUE(ActEdContentValueLine(1, 3));
    // Copied into a string of its own, so the second call below cannot disturb the text it is
    // compared with.
    const std::u16string withNumber = ActEdContentValueLine(1, 3);
    ASSERT_TRUE(ActEdContentValueLine(3, 3) || ActEdContentValueLine(4, 3));
    // Same key with 3 and then 4: the texts can differ only if the number is part of the line.
    EXPECT_NE(withNumber, std::u16string(ActEdContentValueLine(1, 4)));
}
