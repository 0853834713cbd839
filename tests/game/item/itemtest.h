// A fresh item context per test, with the UI messages it broadcasts.
#pragma once

#include "base/rtl/rtlprop.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The text the test items are named by.
const uint32_t ITEM_TEST_NAME_TEXT = 5000;

// One logged UI message. The values are copied out of the observer's array, so a test can still
// read them after the broadcast returns.
struct ItemTestUi
{
    uint32_t id;
    std::vector<uint32_t> values;
    bool operator==(const ItemTestUi&) const = default;
};

// As a static inside an inline function, the log is one object shared by every source file that
// includes this header. It outlives each test, so SetUp must empty it.
inline std::vector<ItemTestUi>& ItemTestUiLog()
{
    static std::vector<ItemTestUi> s_log;
    return s_log;
}

class ItemTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = PropContextGet();
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        ItemTestUiLog().clear();
        ItemCliSetUiObserver([](uint32_t id, const uint32_t* values, unsigned count) {
            ItemTestUiLog().push_back({id, std::vector<uint32_t>(values, values + count)});
        });
    }
    void TearDown() override
    {
        // The observer goes first, so nothing broadcast while the context is destroyed reaches the
        // log.
        ItemCliSetUiObserver(nullptr);
        PropContextDestroy(m_context);
        PropContextSet(m_saved);
    }

    // Defines an item with details.
    static void Define(uint32_t id, uint8_t type, uint32_t flags = 0,
                       std::vector<uint32_t> modifiers = {}, uint32_t quantity = 1,
                       uint32_t value = 0)
    {
        ItemCliDefinition def;
        def.itemId = id;
        // Keeps file ids distinct per item: item 10 gets 0x10A.
        def.fileId = 0x100 + id;
        def.type = type;
        def.flags = flags;
        ItemCliDetails details;
        details.quantity = quantity;
        details.value = value;
        details.baseName = TextEncodeId(ITEM_TEST_NAME_TEXT);
        details.modifiers = std::move(modifiers);
        // A failed assertion returns from this helper only; the calling test records the failure
        // but runs on.
        ASSERT_TRUE(ItemCliDefine(def, &details, false));
    }

    // The own inventory 1 with a basic bag (id 10, slot 0, 4 slots), a
    // storage bag (id 17, slot 7, 4 slots) and the equipment bag (id 9).
    static void OwnInventory()
    {
        // The bags below name inventory 1, so it is created first. A failure here leaves them all
        // uncreated.
        ASSERT_TRUE(ItemCliInventoryCreate(1, false));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_BASIC, 0, 10, 4, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_STORAGE, 7, 17, 4, 0));
        ASSERT_TRUE(ItemCliBagCreate(1, ITEM_BAG_EQUIP, 0, 9, ITEM_EQUIP_SLOTS, 0));
    }

    // Returns copies of the matching messages in arrival order, empty if there were none.
    static std::vector<ItemTestUi> Ui(uint32_t id)
    {
        std::vector<ItemTestUi> found;
        for (const ItemTestUi& ui : ItemTestUiLog()) {
            if (ui.id == id)
                found.push_back(ui);
        }
        return found;
    }

    PropContext* m_saved = nullptr;
    PropContext* m_context = nullptr;
};
