// Shared fixture of the vendor's service-page tests: the game view with the
// controlled character, an inventory of one basic bag, carried gold, and
// helpers that open a page for an offer, answer its request and read what
// went out on the game channel.
#pragma once

#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/char/cli/charcliint.h"
#include "game/char/cli/charclitextint.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/item/itemclireset.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vnelementcache.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uitext.h"
#include "game/ui/game/view/gmmsg.h"
#include "tests/game/ui/game/gmmsgtest.h"

#include <string>
#include <vector>

// Derived fixtures run this SetUp before adding their own environment. A test then sets gold,
// stats and items, calls Open to get the page, drives it with Click and Answer, and checks it
// through Enabled, Coded and the sent records.
class VnServiceTest : public GmMsgTest
{
  protected:
    using Records = GmChanTest::Records;
    static constexpr uint32_t INVENTORY = 1;
    static constexpr uint32_t BAG = 10;

    // The order matters: the inventory has to exist before its bags and before SetGold, which adds
    // to it.
    void SetUp() override
    {
        GmMsgTest::SetUp();
        UiScreenRegister(u"VendorProc", VendorProc);
        Create();
        AddAgents();
        // The fixture owns this character; the client context only borrows the pointer until
        // TearDown clears it.
        m_controlled = new CharCliChar(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        CharCliContextGet()->playerControlledChar = m_controlled;
        ASSERT_TRUE(ItemCliInventoryCreate(INVENTORY, false));
        ASSERT_TRUE(ItemCliBagCreate(INVENTORY, ITEM_BAG_BASIC, 0, BAG, 40, 0));
        ASSERT_TRUE(ItemCliBagCreate(INVENTORY, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
        SetGold(1000);
        // Takes and drops whatever the setup sent, so a test's own records start from an empty
        // list.
        Sent();
    }
    // Frames go first, while the character and items they may read still exist. The character's
    // timer is cancelled and the context pointer cleared before the delete, so neither can refer
    // to freed memory.
    void TearDown() override
    {
        if (m_view)
            FrameDestroy(m_view);
        m_view = 0;
        Step();
        AgentTimerCancel(m_controlled);
        CharCliContextGet()->playerControlledChar = nullptr;
        delete m_controlled;
        ItemCliReset();
        CharCliReset();
        CharCliTextReset();
        GmMsgTest::TearDown();
    }

    static void SetGold(uint32_t gold)
    {
        // The inventory takes a difference, not a total: going from 1000 to 80 adds -920. The
        // store is updated before the broadcast so that a page reading the gold in response finds
        // the new amount.
        ItemCliAddGold(INVENTORY, int32_t(gold) - int32_t(ItemCliGetGold()));
        const uint32_t rec[2] = {INVENTORY, gold};
        FrameBroadcastMessage(ITEM_UI_MSG_GOLD, const_cast<uint32_t*>(rec), nullptr);
    }
    static void SetStat(uint32_t stat, uint32_t value)
    {
        // The message carries only the stat's index, so the value must be in place before it goes
        // out.
        CharCliContextGet()->stat[stat].published = value;
        FrameBroadcastMessage(GM_MSG_STAT_CHANGED, &stat, nullptr);
    }

    // Only the id has no default; a test names just the fields it depends on.
    struct Item
    {
        uint32_t id;
        uint8_t type = 0;
        uint32_t quantity = 1;
        uint32_t flags = 0;
        std::vector<uint32_t> modifiers = {};
        uint32_t fileId = 0;
        uint16_t formulaPlusOne = 0;
        uint8_t formulaParam = 0;
        uint32_t value = 0;
    };
    static void Define(const Item& item)
    {
        ItemCliDefinition def;
        def.itemId = item.id;
        // A file id of 0 means none was given, and one is derived from the item id: item 5 gets
        // 0x105.
        def.fileId = item.fileId ? item.fileId : 0x100 + item.id;
        def.type = item.type;
        def.flags = item.flags;
        def.formulaPlusOne = item.formulaPlusOne;
        def.formulaParam = item.formulaParam;
        ItemCliDetails details;
        details.quantity = item.quantity;
        details.baseName = TextEncodeId(UI_TEXT_EMPTY);
        details.modifiers = item.modifiers;
        details.value = item.value;
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
    }
    // Defines the item and puts it into the next slot of the bag, with the
    // broadcast the inventory makes.
    void Put(const Item& item)
    {
        Define(item);
        // Slots fill from 0 and are never reused, so the 40-slot bag takes at most 40 items in a
        // test.
        ASSERT_TRUE(ItemCliItemPut(INVENTORY, item.id, BAG, m_nextSlot++));
    }

    uint32_t Window() { return Dialog(GM_DLG_VENDOR); }
    // Looks the page up afresh on each call, so no frame id is kept across a page change.
    uint32_t Page(unsigned code = 0)
    {
        return CtlPageGetPageFrame(FrameGetChild(Window(), VENDOR_CHILD_PAGES), code);
    }
    // Works on its own copy of the offer and overwrites the agent and the interaction flag, so a
    // caller fills in only the service and its data.
    uint32_t Open(VendorServiceOffer offer)
    {
        offer.agent = AGENT;
        offer.newInteraction = 1;
        GmViewOpenVendor(m_view, offer);
        return Page();
    }
    // An error of 0 stands for success and sends the done message; any other value sends the error
    // message with that code. The kind should name the service the page asked for.
    static void Answer(uint32_t kind, uint32_t error = 0)
    {
        if (error) {
            VendorErrorUi ui = {0xc5, kind, error};
            FrameBroadcastMessage(VENDOR_UI_MSG_ERROR, &ui, nullptr);
        } else {
            VendorDoneUi ui = {0xcb, kind};
            FrameBroadcastMessage(VENDOR_UI_MSG_DONE, &ui, nullptr);
        }
    }
    // Notifies the page directly and does not check whether the button is enabled; use Enabled for
    // that.
    static void Click(uint32_t page, uint32_t button)
    {
        FrameNotifyParent(FrameGetChild(page, button), CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    static bool Enabled(uint32_t page, uint32_t child)
    {
        return FrameIsEnabled(FrameGetChild(page, child));
    }
    // Returns the text in its coded form, not as displayed. An empty array gives an empty string,
    // since there is no terminated text to read.
    static std::u16string Coded(uint32_t text)
    {
        TArray<char16_t> coded;
        CtlTextGetCoded(text, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    CharCliChar* m_controlled = nullptr;
    // Starts at 0 for each test, because the test framework builds a new fixture object every
    // time.
    uint32_t m_nextSlot = 0;
};
