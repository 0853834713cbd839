// The three unlock pages' test helpers: the lists and offers the server
// sends them and the selections a player makes.
#pragma once

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlskilllist.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnunlockhero.h"
#include "game/ui/game/vendor/vnunlockitem.h"
#include "game/ui/game/vendor/vnunlockskill.h"
#include "tests/game/ui/game/vendor/vnservicetest.h"

#include <array>
#include <vector>

const uint32_t VNUNLOCK_TEST_HERO_MODEL = 0x123;

class VnUnlockPages : public VnServiceTest
{
  protected:
    uint32_t OpenUnlocks(uint32_t kind)
    {
        VendorServiceOffer offer = {};
        offer.service = kind;
        return Open(offer);
    }
    static uint32_t Get(uint32_t page, uint32_t msgId)
    {
        return FrameAsk<uint32_t>(page, msgId, 99);
    }

    // Skills: the unlocked and locked lists of a service, a selection.
    static void Lists(uint32_t kind, std::vector<uint32_t> unlocked, std::vector<uint32_t> locked)
    {
        VnUnlockListsUi ui = {kind, uint32_t(unlocked.size()), unlocked.data(),
                              uint32_t(locked.size()), locked.data()};
        FrameBroadcastMessage(VN_UI_MSG_SKILL_LISTS, &ui, nullptr);
    }
    static void Select(uint32_t page, uint32_t skill)
    {
        FrameSendMessage(FrameGetChild(page, VN_UNLOCK_SKILL_LIST), GM_CTL_SKILL_LIST_MSG_SELECT,
                         reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    }

    // Items: an upgrade component of a cost and profession kind, the list
    // of a service, a profession group's list.
    static void Component(uint32_t id, uint32_t upgrade, uint32_t cost, uint8_t kind,
                          uint8_t type = 8)
    {
        Define({id,
                type,
                1,
                0,
                {ItemCodeMake(603, upgrade), ItemCodeMake(614, cost >> 8, cost & 0xFF)}});
        ItemCliSetKind(id, kind);
    }
    static void Components(uint32_t kind, std::vector<uint32_t> items)
    {
        VnUnlockListsUi ui = {kind, uint32_t(items.size()), items.data(), 0, nullptr};
        FrameBroadcastMessage(VN_UI_MSG_UNLOCK_ITEMS, &ui, nullptr);
    }
    static uint32_t Group(uint32_t page, uint32_t code)
    {
        return CtlFrameListGetItemFrameId(
            CtlViewGetPage(FrameGetChild(page, VN_UNLOCK_ITEM_GROUPS)), code);
    }
    static uint32_t GroupList(uint32_t page, uint32_t code)
    {
        return FrameGetChild(Group(page, code), VN_UNLOCK_GROUP_LIST);
    }

    // Heroes: offers of {hero id, profession, flags}, the list's entries.
    static void Offer(std::vector<std::array<uint32_t, 3>> heroes)
    {
        std::vector<uint32_t> words(heroes.size() * VN_HERO_OFFER_WORDS, 0);
        for (size_t i = 0; i < heroes.size(); ++i) {
            uint32_t* e = &words[i * VN_HERO_OFFER_WORDS];
            e[0] = heroes[i][0];
            e[3] = heroes[i][1];
            e[5] = VNUNLOCK_TEST_HERO_MODEL;
            e[8] = heroes[i][2];
        }
        VnHeroOffersUi ui = {0, uint32_t(heroes.size()), words.data()};
        FrameBroadcastMessage(VN_UI_MSG_HERO_OFFERS, &ui, nullptr);
    }
    static uint32_t Entries(uint32_t page)
    {
        return CtlViewGetPage(
            FrameGetChild(FrameGetChild(page, VN_UNLOCK_HERO_LIST), VN_HERO_LIST_VIEW));
    }
};
