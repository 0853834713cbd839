// The item image over the recording graphics layer and a scratch archive:
// the pieces a slot draws by its flags, the stack digits and key labels,
// the tooltip of each item type, and the loading child that gives way to
// the icon when the icon's file is written into the archive.
#include "game/ui/controls/uictlitemimage.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtexture.h"
#include "game/const/constitem.h"
#include "game/ui/uiicon.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/controls/uictltest.h"

#include <map>
#include <string>
#include <vector>

namespace {

// One row of the fake item table, filled by brace in the order file, flags, quantity, so {500,
// 0x20000, 10} is file 500 with flag 0x20000 and a stack of ten. The environment callbacks that
// SetUp installs look rows up on each call, so a test may change a row while its slot is alive and
// the control's next query sees the new values.
struct ItemTestItem
{
    uint32_t file;
    uint32_t flags;
    uint32_t quantity;
};

// Keyed by item id. It sits at file scope because the callbacks that read it are lambdas without
// captures and cannot reach the fixture. An id without a row makes itemData return false and
// itemQuantity return 0.
std::map<uint32_t, ItemTestItem> s_items;
// The answer prefFlag gives for the colours preference; a test may turn it on midway, and the next
// redraw uses it.
bool s_colorPref = false;

// What the tooltip frames were made with.
struct ItemTestTip
{
    std::string kind;
    std::vector<uint32_t> record;
};
// Grows by one entry for each tooltip frame created. A check has to clear it first and then read
// the last entry, as the hover helper does.
std::vector<ItemTestTip> s_tips;

// Shared body of the tooltip procedures. WORDS is how many 32-bit words of the create record are
// copied; it must not exceed the record the control passes for that tooltip, or the copy reads
// past its end. The words are copied because the checks run after the create message has returned.
// The message goes on to the base procedure in every case, so the frame is still created normally.
template <unsigned WORDS>
int32_t ItemTestTipProc(const FrameMsgHdr* hdr, void* msg, void* out, const char* kind)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The create message carries the address of a pointer to the record, not the record
        // itself, hence the double indirection.
        const auto* words = *static_cast<const uint32_t* const*>(msg);
        s_tips.push_back(ItemTestTip{kind, std::vector<uint32_t>(words, words + WORDS)});
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Two words: the item id and then a value the tests expect to be 255.
int32_t ItemTestTipItem(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ItemTestTipProc<2>(hdr, msg, out, "item");
}
// Three words, with the count between the id and the final 255: item 7 with a count of 3 is
// recorded as {7, 3, 255}.
int32_t ItemTestTipCount(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ItemTestTipProc<3>(hdr, msg, out, "count");
}
int32_t ItemTestTipPvp(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ItemTestTipProc<2>(hdr, msg, out, "pvp");
}
int32_t ItemTestTipUnlock(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ItemTestTipProc<2>(hdr, msg, out, "unlock");
}

// Makes a texture whose file name tells which icon was asked for, so that Arts can report "item7"
// or "unlock2". The name is widened one char at a time, which holds for the plain ASCII names used
// here.
HGrTexture ItemTestIcon(const std::string& name)
{
    return GrTextureCreateFromFile(std::u16string(name.begin(), name.end()).c_str(), 0);
}

// Runs the control against a fake item table, tooltip procedures that record, icons known by name
// and an archive that starts without icon files. A test fills s_items, calls Arrive for icons that
// should be ready, makes a slot and reads the recorded models. The order matters: a slot made
// before its icon's file is written starts with a loader.
class UiCtlItemImageTest : public CtlFixture
{
  protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        s_items.clear();
        s_tips.clear();
        s_colorPref = false;
        unsigned error = 0;
        // Opened for writing as well as reading, since Arrive adds icon files while slots are
        // alive.
        m_archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        // A failure returns from SetUp and skips the test body, but TearDown still runs, which is
        // why it checks the archive handle before closing it.
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        UiCtlItemImageEnv env = {};
        // The outputs are written only when the row exists; on false they keep whatever the caller
        // had in them.
        env.itemData = [](uint32_t item, uint32_t* file, uint32_t* flags) {
            const auto it = s_items.find(item);
            if (it == s_items.end())
                return false;
            *file = it->second.file;
            *flags = it->second.flags;
            return true;
        };
        env.itemQuantity = [](uint32_t item) {
            const auto it = s_items.find(item);
            return it == s_items.end() ? 0u : it->second.quantity;
        };
        // The large offset makes a mapped file easy to tell from an unmapped one: a composite row
        // with value v must come out as v + 1000000.
        env.compositeItemGeometry = [](uint32_t file) { return file + 1000000; };
        env.prefFlag = [](unsigned pref) {
            return pref == UI_CTL_ITEM_IMAGE_PREF_COLORS && s_colorPref;
        };
        env.tipItem = ItemTestTipItem;
        env.tipItemCount = ItemTestTipCount;
        env.tipPvpItem = ItemTestTipPvp;
        env.tipUnlock = ItemTestTipUnlock;
        UiCtlItemImageSetEnv(&env);
        UiIconEnv icons = {};
        icons.itemIconTexture = [](uint32_t item) {
            return ItemTestIcon("item" + std::to_string(item));
        };
        // The variant becomes part of the name, so a slot made with icon parameter 3 for row 12
        // would show "pvp12.3".
        icons.pvpItemIconTexture = [](unsigned index, unsigned variant) {
            return ItemTestIcon("pvp" + std::to_string(index) + "." + std::to_string(variant));
        };
        icons.unlockIconTexture = [](unsigned index) {
            return ItemTestIcon("unlock" + std::to_string(index));
        };
        UiIconSetEnv(icons);
        m_parent = Parent();
    }
    void TearDown() override
    {
        // The slots go first, while the environments and the archive they use are still in place.
        // The archive likewise stops being the default before its handle is closed, and the base
        // fixture is taken down last, in reverse of SetUp.
        FrameDestroyChildren(m_parent);
        Step();
        UiIconDestroy();
        UiIconSetEnv(UiIconEnv{});
        UiCtlItemImageSetEnv(nullptr);
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        CtlFixture::TearDown();
    }

    // Makes a 52 x 64 slot and steps once, so its layers can be read on return. For item 0 no
    // create record is passed at all, so the flags, type and icon parameter given with it never
    // reach the control. The height of 64 is what the scale check in the drawing test relies on.
    uint32_t Slot(uint32_t flags, uint32_t item, uint32_t type = GM_CTL_ITEM_TYPE_ITEM,
                  float x = 100, uint32_t iconParam = 0)
    {
        UiCtlItemImageCreate create{flags, iconParam, item, type};
        const uint32_t slot =
            Make(m_parent, UiCtlItemImageProc, 0, x, 100, 52, 64, 0, item ? &create : nullptr);
        Step();
        return slot;
    }
    // Writes a four-byte file under the given id. The content is never decoded as a picture here,
    // because the icon textures come from ItemTestIcon; what counts is that the file now exists. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void Arrive(uint32_t fileId)
    {
        unsigned error = 0;
        HFile out = FileOpenStream(m_archive, fileId, 0, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(out) << error;
        const char bytes[4] = {'i', 'c', 'o', 'n'};
        FileWrite(out, bytes, sizeof(bytes));
        HandleClose(out);
    }
    // The art files of a layer's models, in order.
    std::vector<std::u16string> Arts(uint32_t slot, unsigned layer)
    {
        std::vector<std::u16string> arts;
        for (HGrModel model : Layer(slot, layer))
            arts.push_back(UiCtlTest::ArtOf(model));
        return arts;
    }
    // The atlas cell a model's texture transform shows.
    static unsigned Cell(HGrModel model, float cellU, float cellV, unsigned columns)
    {
        const GrRecord::ModelInfo* info = GrRecord::GetModel(model);
        // A missing model or one without a texture transform counts as cell 0, the same answer as
        // a transform with no offset.
        if (!info || info->texTransforms.empty())
            return 0;
        const auto& m = info->texTransforms[0].m;
        // The offsets are in the fourth column of the matrix, and adding 0.5 rounds away float
        // error before the cut to a whole number. With cells of 52/128 by 64/128 in two columns,
        // offsets of 52/128 and 64/128 give column 1, row 1 and so cell 1 * 2 + 1 = 3.
        const auto column = unsigned(m[0][3] / cellU + 0.5f);
        const auto row = unsigned(m[1][3] / cellV + 0.5f);
        return row * columns + column;
    }
    // Reads the shown number back from the atlas, where digit d is cell d in rows of six: a 7 sits
    // at column 1, row 1, since 1 * 6 + 1 = 7. The models' order is the order of the digits, so
    // 250 reads as {2, 5, 0}.
    std::vector<unsigned> Digits(uint32_t slot)
    {
        std::vector<unsigned> digits;
        for (HGrModel model : Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_DIGITS))
            digits.push_back(Cell(model, 20.0f / 128, 20.0f / 64, 6));
        return digits;
    }

    CTestDir m_dir;
    HArchive m_archive = nullptr;
    uint32_t m_parent = 0;
};

const std::u16string ART(uint32_t fileId)
{
    return UiCtlTest::ArtName(fileId);
}

} // namespace

TEST_F(UiCtlItemImageTest, KeyLabelsStackDigitsAndRarityColours)
{
    // The table tests the ends of each run: 49 to 57 and 96 to 104 both give cells 0 to 8. The
    // codes just past a mapped one, 44, 58 and 105, must give -1, meaning no label.
    const struct
    {
        uint32_t key;
        int32_t cell;
    } keys[] = {{49, 0}, {57, 8},  {48, 9}, {95, 9},  {32, 10}, {43, 21},
                {96, 0}, {104, 8}, {0, -1}, {44, -1}, {58, -1}, {105, -1}};
    for (const auto& k : keys)
        EXPECT_EQ(UiCtlItemImageKeyCell(k.key), k.cell) << k.key;

    // Counts of 0 and 1 show no digits. Larger ones come most significant digit first and stop at
    // 9999, so four places are enough even for 0xFFFFFFFF.
    const struct
    {
        uint32_t count;
        std::vector<unsigned> digits;
    } counts[] = {
        {0, {}},
        {1, {}},
        {2, {2}},
        {10, {1, 0}},
        {250, {2, 5, 0}},
        {1000, {1, 0, 0, 0}},
        {9999, {9, 9, 9, 9}},
        {100000, {9, 9, 9, 9}},
        {0xFFFFFFFF, {9, 9, 9, 9}},
    };
    for (const auto& c : counts) {
        unsigned digits[4] = {};
        // Only the first n entries belong to the result, so the comparison leaves out the rest of
        // the buffer.
        const unsigned n = UiCtlItemImageCountDigits(c.count, digits);
        EXPECT_EQ(std::vector<unsigned>(digits, digits + n), c.digits) << c.count;
    }

    // Pairs of flags show which one wins. 0x10000000 changes nothing alone but turns the colour of
    // 0x10 from 0xFF00FF00 to 0xFFED1C24, and 0x420000 takes the colour of 0x400000 over that of
    // 0x20000.
    const struct
    {
        uint32_t flags, color;
    } colors[] = {{0, 0xFFFFFFFF},         {0x10, 0xFF00FF00},     {0x10000010, 0xFFED1C24},
                  {0x400000, 0xFFAF78FF},  {0x420000, 0xFFAF78FF}, {0x20000, 0xFFFFD232},
                  {0x10000000, 0xFFFFFFFF}};
    for (const auto& c : colors)
        EXPECT_EQ(UiCtlItemImageBackgroundColor(c.flags), c.color) << std::hex << c.flags;
}

TEST_F(UiCtlItemImageTest, ASlotDrawsItsPiecesByFlags)
{
    // Flag 0x20000 gives the item a colour other than white, which the later colour checks need,
    // and a quantity of 10 gives the digits 1 and 0.
    s_items[7] = {500, 0x20000, 10};
    Arrive(500);
    const uint32_t slot = Slot(UI_CTL_ITEM_IMAGE_FLAG_COUNT, 7);
    EXPECT_EQ(Arts(slot, UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND),
              std::vector<std::u16string>{ART(UI_CTL_ITEM_IMAGE_ART_BACKGROUND)});
    EXPECT_EQ(Arts(slot, UI_CTL_ITEM_IMAGE_LAYER_ICON), std::vector<std::u16string>{u"item7"});
    EXPECT_EQ(Arts(slot, UI_CTL_ITEM_IMAGE_LAYER_BORDER),
              std::vector<std::u16string>{ART(UI_CTL_ITEM_IMAGE_ART_BORDER)});
    EXPECT_TRUE(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BADGE).empty());
    EXPECT_EQ(Digits(slot), (std::vector<unsigned>{1, 0}));
    // The icon is ready: no loader.
    EXPECT_EQ(FrameGetChild(slot, UI_CTL_ITEM_IMAGE_CHILD_LOADER), 0u);
    // Every piece scaled to the slot's height x 10/9.
    const GrRecord::ModelInfo* icon =
        GrRecord::GetModel(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_ICON)[0]);
    // Both axes follow the height: 64 * 10 / 9 is about 71.1, while the width of 52 plays no part.
    EXPECT_NEAR(icon->world.m[0][0], 64 * 10.0f / 9, 1e-3);
    EXPECT_NEAR(icon->world.m[1][1], 64 * 10.0f / 9, 1e-3);
    // The background is white while the rarity colours are off.
    HGrModel background = Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND)[0];
    EXPECT_EQ(GrRecord::GetModel(background)->color, 0xFFFFFFFFu);

    // Selected: tiles 3 and 3; both badges asked for show piece 5; a key.
    s_colorPref = true;
    // The message replaces the whole set of flags, and the value travels in the pointer argument
    // itself. The count flag is not in the new set, so the digits vanish below.
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(uintptr_t(UI_CTL_ITEM_IMAGE_FLAG_SELECTED |
                                                       UI_CTL_ITEM_IMAGE_FLAG_BADGE |
                                                       UI_CTL_ITEM_IMAGE_FLAG_BADGE2)),
                     nullptr);
    // Key 51 is two past 49, which has cell 0, so the label must show cell 2.
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_KEY, reinterpret_cast<void*>(uintptr_t(51)),
                     nullptr);
    Step();
    background = Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND)[0];
    EXPECT_EQ(Cell(background, 52.0f / 128, 64.0f / 128, 2), 3u);
    // Only tile 0 takes the rarity colour.
    EXPECT_EQ(GrRecord::GetModel(background)->color, 0xFFFFFFFFu);
    EXPECT_EQ(Cell(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BORDER)[0], 52.0f / 128, 64.0f / 128, 2),
              3u);
    const std::vector<HGrModel> badges = Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BADGE);
    // Two models, not three: with both badge flags set only one badge is drawn, and the key label
    // follows it in the same layer.
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(UiCtlTest::ArtOf(badges[0]), ART(UI_CTL_ITEM_IMAGE_ART_BADGE2));
    EXPECT_EQ(UiCtlTest::ArtOf(badges[1]), ART(UI_CTL_ITEM_IMAGE_ART_KEYS));
    EXPECT_EQ(Cell(badges[1], 24.0f / 128, 24.0f / 128, 5), 2u);
    EXPECT_TRUE(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_DIGITS).empty());

    // Dimmed with the badge alone: border 2, icon alpha 192, badge cell 11;
    // plain tile 0 in the rarity colour.
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(
                         uintptr_t(UI_CTL_ITEM_IMAGE_FLAG_DIMMED | UI_CTL_ITEM_IMAGE_FLAG_BADGE)),
                     nullptr);
    Step();
    EXPECT_EQ(Cell(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BORDER)[0], 52.0f / 128, 64.0f / 128, 2),
              2u);
    background = Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND)[0];
    EXPECT_EQ(GrRecord::GetModel(background)->color, 0xFFFFD232u);
    EXPECT_EQ(GrRecord::GetModel(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_ICON)[0])->alpha, 192u);
    const std::vector<HGrModel> badge = Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BADGE);
    // The key set earlier outlives the change of flags, so the layer still holds the badge and
    // then the label.
    ASSERT_EQ(badge.size(), 2u);
    // Cell 11 of the digit atlas: column 5, row 1 of 20 x 20 cells.
    const FrameRect uv = Bounds(badge[0], true);
    // Column 5 starts at 5 * 20 = 100 of 128 and row 1 spans 20 to 40 of 64. In this rectangle
    // bottom holds the smaller v.
    EXPECT_FLOAT_EQ(uv.left, 100.0f / 128);
    EXPECT_FLOAT_EQ(uv.bottom, 20.0f / 64);
    EXPECT_FLOAT_EQ(uv.right, 120.0f / 128);
    EXPECT_FLOAT_EQ(uv.top, 40.0f / 64);

    // No background; an empty slot draws only the border.
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(uintptr_t(UI_CTL_ITEM_IMAGE_FLAG_NO_BACKGROUND2)),
                     nullptr);
    Step();
    EXPECT_TRUE(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND).empty());
    // Item 0 means no create record, so this is the control's own default state: one background
    // model and one border model, with nothing in the other layers checked.
    const uint32_t empty = Slot(UI_CTL_ITEM_IMAGE_FLAG_COUNT, 0, GM_CTL_ITEM_TYPES, 200);
    EXPECT_EQ(Layer(empty, UI_CTL_ITEM_IMAGE_LAYER_BACKGROUND).size(), 1u);
    EXPECT_EQ(Layer(empty, UI_CTL_ITEM_IMAGE_LAYER_BORDER).size(), 1u);
    for (unsigned layer : {2u, 5u, 6u})
        EXPECT_TRUE(Layer(empty, layer).empty()) << layer;
    // The 1 passed in differs from the expected 0, so getting it back unchanged would fail the
    // check.
    const uint32_t count = FrameAsk<uint32_t>(empty, UI_CTL_ITEM_IMAGE_MSG_GET_COUNT, 1);
    EXPECT_EQ(count, 0u);
}

TEST_F(UiCtlItemImageTest, StackCountsFromTheItemOrTheOverride)
{
    s_items[7] = {500, 0, 100000};
    Arrive(500);
    const uint32_t slot = Slot(UI_CTL_ITEM_IMAGE_FLAG_COUNT, 7);
    // The server's quantity is shown as at most 9,999.
    EXPECT_EQ(Digits(slot), (std::vector<unsigned>{9, 9, 9, 9}));
    // The limit applies to the drawn digits only; the query still returns the full 100000.
    uint32_t count = FrameAsk<uint32_t>(slot, UI_CTL_ITEM_IMAGE_MSG_GET_COUNT);
    EXPECT_EQ(count, 100000u);

    // An override wins in both directions: 1 hides the digits of a stack of 9999, and 250 shows on
    // a single item. UI_CTL_ITEM_IMAGE_NO_COUNT gives the choice back to the item's own quantity.
    const struct
    {
        uint32_t quantity, override;
        std::vector<unsigned> digits;
    } cases[] = {
        {1, UI_CTL_ITEM_IMAGE_NO_COUNT, {}},
        {250, UI_CTL_ITEM_IMAGE_NO_COUNT, {2, 5, 0}},
        {9999, UI_CTL_ITEM_IMAGE_NO_COUNT, {9, 9, 9, 9}},
        {9999, 1, {}},
        {1, 250, {2, 5, 0}},
    };
    for (const auto& c : cases) {
        // The table has to change before the message is sent, so that the redraw in the following
        // step reads the new quantity.
        s_items[7].quantity = c.quantity;
        FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                         reinterpret_cast<void*>(uintptr_t(c.override)), nullptr);
        Step();
        EXPECT_EQ(Digits(slot), c.digits) << c.quantity << " " << c.override;
        count = FrameAsk<uint32_t>(slot, UI_CTL_ITEM_IMAGE_MSG_GET_COUNT, count);
        EXPECT_EQ(count, c.override == UI_CTL_ITEM_IMAGE_NO_COUNT ? c.quantity : c.override);
    }
}

TEST_F(UiCtlItemImageTest, TheLoaderGivesWayToTheIconWhenItsFileArrives)
{
    // File 600 has not been written yet, so the slot must start with a loader.
    s_items[7] = {600, 0, 1};
    const uint32_t slot = Slot(0, 7);
    const uint32_t loader = FrameGetChild(slot, UI_CTL_ITEM_IMAGE_CHILD_LOADER);
    ASSERT_NE(loader, 0u);
    Step();
    EXPECT_EQ(Layer(loader, 0).size(), 1u);
    // Polling while the file is missing changes nothing.
    for (int i = 0; i < 30; ++i)
        Step(0.05f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(loader), 1.0f);
    EXPECT_TRUE(CtlTest::NoticesOf(loader).empty());

    Arrive(600);
    // The baseline is taken after the file arrives but before the next step, so the slot has had
    // no step in which to notice the file. A rebuild counted later must therefore come from that
    // arrival.
    const unsigned builds = [&] {
        FrameSubclass(slot, CtlTest::CountingProc, 0);
        return CtlTest::Builds(slot);
    }();
    // These steps cover 0.15 s, enough for the slot to notice the file and start the 0.75 s fade
    // but too short to finish it, so the opacity must be below 1.
    for (int i = 0; i < 3; ++i)
        Step(0.05f);
    // The slot is redrawn, and the loader fades out over 0.75 s and stays.
    EXPECT_GT(CtlTest::Builds(slot), builds);
    EXPECT_LT(FrameGetOpacity(loader), 1.0f);
    // Another second of steps carries the fade past its end, with room for the delay before it
    // began.
    for (int i = 0; i < 20; ++i)
        Step(0.05f);
    EXPECT_TRUE(FrameIsValid(loader));
    EXPECT_FLOAT_EQ(FrameGetOpacity(loader), 0.0f);
    // A new item destroys it.
    s_items[8] = {601, 0, 1};
    const UiCtlItemImageItem next{0, 8, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<UiCtlItemImageItem*>(&next),
                     nullptr);
    // Checked before any step: the old loader must go while the message is being handled. The
    // child found after the step is a new frame under the same child id.
    EXPECT_FALSE(FrameIsValid(loader));
    Step();
    EXPECT_NE(FrameGetChild(slot, UI_CTL_ITEM_IMAGE_CHILD_LOADER), 0u);
}

TEST_F(UiCtlItemImageTest, TheFixedIconStillWaitsForTheItemsOwnFile)
{
    // File 700 is never written. The icon layer shows the fixed art at once instead of "item7",
    // yet the loader is still there because readiness depends on the item's own file.
    s_items[7] = {700, 0, 1};
    const uint32_t slot = Slot(UI_CTL_ITEM_IMAGE_FLAG_FIXED_ICON, 7);
    EXPECT_EQ(Arts(slot, UI_CTL_ITEM_IMAGE_LAYER_ICON),
              std::vector<std::u16string>{ART(UI_CTL_ITEM_IMAGE_ART_FIXED_ICON)});
    EXPECT_NE(FrameGetChild(slot, UI_CTL_ITEM_IMAGE_CHILD_LOADER), 0u);
}

TEST_F(UiCtlItemImageTest, PvpItemsAndUnlocksTakeTheirRowsIcons)
{
    // Find a PvP item row with an icon file of its own and one mapped
    // through the player's composite.
    int plain = -1, composite = -1;
    // Row 0 is passed over, which lets the checks below use a result above 0 as proof of a find.
    for (unsigned i = 1; i < ITEM_PVP_ITEM_COUNT; ++i) {
        const ConstItemPvpItem* row = ConstItemPvpGetItem(i);
        if (!row->itemKey || !row->value)
            continue;
        // The reference selects which of the two results this row may fill, and only the first
        // match of each kind is kept.
        int& pick = (row->flags & 0x4) ? composite : plain;
        if (pick < 0)
            pick = int(i);
    }
    ASSERT_GT(plain, 0);
    ASSERT_GT(composite, 0);
    const uint32_t slot = Slot(0, uint32_t(plain), GM_CTL_ITEM_TYPE_PVP_ITEM, 100, 3);
    const std::string icon = "pvp" + std::to_string(plain) + ".3";
    EXPECT_EQ(Arts(slot, UI_CTL_ITEM_IMAGE_LAYER_ICON),
              std::vector<std::u16string>{std::u16string(icon.begin(), icon.end())});
    EXPECT_EQ(UiCtlItemImageIconFile(uint32_t(plain), GM_CTL_ITEM_TYPE_PVP_ITEM),
              ConstItemPvpGetItem(unsigned(plain))->value);
    EXPECT_EQ(UiCtlItemImageIconFile(uint32_t(composite), GM_CTL_ITEM_TYPE_PVP_ITEM),
              ConstItemPvpGetItem(unsigned(composite))->value + 1000000);
    // The same bit 0x4 on an ordinary item must leave the file at 600, not 1000600.
    s_items[8] = {600, 0x4, 1};
    EXPECT_EQ(UiCtlItemImageIconFile(8, GM_CTL_ITEM_TYPE_ITEM), 600u)
        << "the composite flag is the PvP tables' own";
    Arrive(ConstItemPvpGetItem(unsigned(plain))->value);
    EXPECT_TRUE(UiCtlItemImageIconReady(uint32_t(plain), GM_CTL_ITEM_TYPE_PVP_ITEM));

    // A row without an icon file, and an index beyond the table, show an
    // empty slot.
    int noIcon = -1;
    for (unsigned i = 1; i < ITEM_PVP_ITEM_COUNT && noIcon < 0; ++i)
        if (!ConstItemPvpGetItem(i)->itemKey || !ConstItemPvpGetItem(i)->value)
            noIcon = int(i);
    for (uint32_t index : {uint32_t(noIcon), uint32_t(ITEM_PVP_ITEM_COUNT + 5)}) {
        if (index == uint32_t(-1))
            continue;
        const UiCtlItemImageItem item{0, index, GM_CTL_ITEM_TYPE_PVP_ITEM};
        FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                         const_cast<UiCtlItemImageItem*>(&item), nullptr);
        Step();
        // The slot reports item 0 rather than the index it was sent, so a rejected row is cleared
        // and not merely left undrawn.
        const uint32_t shown = FrameAsk<uint32_t>(slot, UI_CTL_ITEM_IMAGE_MSG_GET_ITEM, 1);
        EXPECT_EQ(shown, 0u) << index;
        EXPECT_TRUE(Layer(slot, UI_CTL_ITEM_IMAGE_LAYER_ICON).empty()) << index;
        EXPECT_FALSE(FrameHasTooltip(slot)) << index;
    }

    const UiCtlItemImageItem unlock{0, 2, GM_CTL_ITEM_TYPE_PVP_UNLOCK};
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<UiCtlItemImageItem*>(&unlock),
                     nullptr);
    Step();
    EXPECT_EQ(Arts(slot, UI_CTL_ITEM_IMAGE_LAYER_ICON), std::vector<std::u16string>{u"unlock2"});
}

TEST_F(UiCtlItemImageTest, EachItemTypeGetsItsTooltip)
{
    s_items[7] = {500, 0, 5};
    Arrive(500);
    const uint32_t slot = Slot(0, 7);
    // Moves the pointer away and then onto the first slot, with a step after each move, so every
    // call starts a fresh hover. If no tooltip was made it returns an empty record, whose kind
    // matches none of the expected ones.
    auto hover = [&] {
        s_tips.clear();
        Move(10, 10, 0);
        Step();
        Move(120, 130, 0);
        Step();
        return s_tips.empty() ? ItemTestTip{} : s_tips.back();
    };
    const ItemTestTip item = hover();
    EXPECT_EQ(item.kind, "item");
    EXPECT_EQ(item.record, (std::vector<uint32_t>{7, 255}));

    // Setting a count switches to the count tooltip even though the slot was made without the
    // count flag. The item's own quantity of 5 did not do so above.
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_COUNT, reinterpret_cast<void*>(uintptr_t(3)),
                     nullptr);
    const ItemTestTip count = hover();
    EXPECT_EQ(count.kind, "count");
    EXPECT_EQ(count.record, (std::vector<uint32_t>{7, 3, 255}));

    // The count of 3 is still set from before, yet an unlock must get its own two-word tooltip and
    // not the count one.
    const struct
    {
        uint32_t type, id;
        const char* kind;
    } cases[] = {{GM_CTL_ITEM_TYPE_PVP_UNLOCK, 4, "unlock"}};
    for (const auto& c : cases) {
        const UiCtlItemImageItem rec{0, c.id, c.type};
        FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                         const_cast<UiCtlItemImageItem*>(&rec), nullptr);
        const ItemTestTip tip = hover();
        EXPECT_EQ(tip.kind, c.kind);
        EXPECT_EQ(tip.record, (std::vector<uint32_t>{c.id, 255}));
    }

    // No tooltip for a slot without an item; flags 0x400 and 0x8 leave the
    // tooltip as it was.
    const UiCtlItemImageItem none{0, 0, GM_CTL_ITEM_TYPES};
    FrameSendMessage(slot, UI_CTL_ITEM_IMAGE_MSG_SET_ITEM, const_cast<UiCtlItemImageItem*>(&none),
                     nullptr);
    // No step comes between, so the tooltip must be removed while the message is being handled.
    EXPECT_FALSE(FrameHasTooltip(slot));
    // This slot and the next are new and placed further right, clear of the first, so the check
    // shows that a slot made with either flag gets no tooltip to begin with.
    const uint32_t quiet = Slot(UI_CTL_ITEM_IMAGE_FLAG_NO_TIP, 7, GM_CTL_ITEM_TYPE_ITEM, 300);
    EXPECT_FALSE(FrameHasTooltip(quiet));
    const uint32_t dimmed = Slot(UI_CTL_ITEM_IMAGE_FLAG_DIMMED, 7, GM_CTL_ITEM_TYPE_ITEM, 400);
    EXPECT_FALSE(FrameHasTooltip(dimmed));
}
