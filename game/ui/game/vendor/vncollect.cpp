// The collector page.
#include "game/ui/game/vendor/vncollect.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/item/itemcli.h"
#include "game/item/itemcliinv.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlitemimage.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/game/vendor/vncraft.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/uierror.h"

#include <algorithm>

namespace {

const uint32_t VNCOLLECT_TEXT_NUMBER = 4;
const uint32_t VNCOLLECT_TEXT_MISSING = 969;
const uint32_t VNCOLLECT_TEXT_TRADE = 970;
const uint32_t VNCOLLECT_TEXT_ACCEPT = 971;
const uint32_t VNCOLLECT_TEXT_EXIT = 967;
const uint32_t VNCOLLECT_LIST_STYLES = 0x18100;
const uint32_t VNCOLLECT_VIEW_STYLES = 0x20000;
const uint32_t VNCOLLECT_REWARD_STYLES = 0x2000;
const uint32_t VNCOLLECT_RECV_STYLES = 0x3100;
const uint32_t VNCOLLECT_WORDS_VIEW_STYLES = 0x20000;
const uint32_t VNCOLLECT_WORDS_PAGE_STYLES = 0x40000;
const uint32_t VNCOLLECT_NAME_FLAGS = 0x4D;
const unsigned VNCOLLECT_INVENTORY_IDS = 54;

const uint32_t VNCOLLECT_ALL =
    FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM;
const uint32_t VNCOLLECT_TL = FRAME_FORM_LEFT | FRAME_FORM_TOP;
const uint32_t VNCOLLECT_BL = FRAME_FORM_LEFT | FRAME_FORM_BOTTOM;
const uint32_t VNCOLLECT_BR = FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM;
const GrDims VNCOLLECT_FORM_SIZE = {420, 480};
const FrameFormControl VNCOLLECT_FORM[] = {
    {VN_COLLECT_TXT_WORDS, 8, 4, 404, 60, VNCOLLECT_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_COLLECT_TROPHY, 8, 68, 39, 48, VNCOLLECT_TL, 0, 0},
    {VN_COLLECT_TXT_COUNT, 52, 72, 60, 20, VNCOLLECT_TL, 0, 0},
    {VN_COLLECT_TXT_MISSING, 52, 94, 360, 20, VNCOLLECT_TL | FRAME_FORM_RIGHT, 0, 0},
    {VN_COLLECT_LIST, 8, 122, 404, 202, VNCOLLECT_ALL, 0, 0},
    {VN_COLLECT_RECV_ITEM, 8, 332, 404, 104, VNCOLLECT_BL | FRAME_FORM_RIGHT, 0, 0},
    {VN_COLLECT_BTN_COLLECT, 204, 446, 100, 24, VNCOLLECT_BR, 0, 0},
    {VN_COLLECT_BTN_EXIT, 312, 446, 100, 24, VNCOLLECT_BR, 0, 0},
};

uint32_t VncollectButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(parent, 0, code, UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(text)),
                       name);
}

struct CVnCollect
{
    uint32_t frameId = 0;
    bool enough = false;
    bool issued = false;
    bool byLoot = false;
    uint32_t countNeeded = 0;
    uint32_t trophyFileId = 0;
    uint32_t trophyItem = 0;
    std::vector<uint32_t> trophyItemStacks; // ascending item ids

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return CtlViewGetPage(Child(VN_COLLECT_LIST)); }

    bool Matches(uint32_t itemId) const
    {
        if (!trophyFileId || itemId == trophyItem)
            return false;
        uint32_t id = 0;
        const bool has =
            byLoot ? ItemCliGetFlaggedValue(itemId, &id) : ItemCliGetPlainValue(itemId, &id);
        return has && id == trophyFileId;
    }

    uint32_t Chosen() const
    {
        uint32_t item = 0;
        FrameSendMessage(Child(VN_COLLECT_RECV_ITEM), VN_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }

    void UpdateCollect()
    {
        FrameEnable(Child(VN_COLLECT_BTN_COLLECT), Chosen() && enough && !issued ? 1 : 0);
    }

    void Create(const VendorServiceOffer& offer)
    {
        ASSERT_MSG(offer.service == CHAR_TRANSACTION_COLLECT,
                   "service.service == CHAR_TRANSACTION_COLLECT");
        const VendorOfferCollect& c = offer.collect;
        trophyItem = c.trophyItem;
        if (trophyItem) {
            const ItemCliData* data = ItemCliGetData(trophyItem);
            countNeeded = ItemCliGetQuantity(trophyItem);
            byLoot = data && (data->flags & ITEM_FLAG_FLAGGED_VALUE);
            const bool has = byLoot ? ItemCliGetFlaggedValue(trophyItem, &trophyFileId)
                                    : ItemCliGetPlainValue(trophyItem, &trophyFileId);
            if (!data || !has || !trophyFileId) {
                LOG_AT(2, "Collector: trophy item %u has no id to match; nothing can be given",
                       trophyItem);
                trophyFileId = 0;
            }
            UiCtlItemImageCreate image = {2, 0, trophyItem, 0};
            FrameCreate(frameId, 0, VN_COLLECT_TROPHY, UiCtlItemImageProc, &image, u"ImgTrophy");
            const uint32_t count =
                FrameCreate(frameId, 0, VN_COLLECT_TXT_COUNT, CtlTextProc, nullptr, u"TxtCount");
            CtlTextSetCoded(count, TextEncode(VNCOLLECT_TEXT_NUMBER, TEXT_PARAM_NUMBER_1,
                                              countNeeded, TEXT_PARAM_END));
            FrameCreate(frameId, 0, VN_COLLECT_TXT_MISSING, CtlTextProc, nullptr, u"TxtMissing");
        }
        CtlViewCreateRec words = {VNCOLLECT_WORDS_PAGE_STYLES, CtlTextMlProc, nullptr};
        const uint32_t wordsView =
            FrameCreate(frameId, VNCOLLECT_WORDS_VIEW_STYLES, VN_COLLECT_TXT_WORDS, UiCtlViewProc,
                        &words, u"TxtWords");
        if (c.text && TextValidateCoded(c.text))
            FrameSendMessage(CtlViewGetPage(wordsView), CTLTEXTML_MSG_SET_CODED,
                             const_cast<char16_t*>(c.text), nullptr);
        else if (c.text)
            LOG_AT(2, "Collector: the character's words are no valid text; not shown");
        VncollectButton(frameId, VN_COLLECT_BTN_COLLECT,
                        trophyItem ? VNCOLLECT_TEXT_TRADE : VNCOLLECT_TEXT_ACCEPT, u"BtnCollect");
        VncollectButton(frameId, VN_COLLECT_BTN_EXIT, VNCOLLECT_TEXT_EXIT, u"BtnExit");
        FrameCreate(frameId, VNCOLLECT_RECV_STYLES, VN_COLLECT_RECV_ITEM, VnItemProc, nullptr,
                    u"RecvItem");
        CtlViewCreateRec page = {VNCOLLECT_LIST_STYLES, CtlFrameListSelProc, nullptr};
        FrameCreate(frameId, VNCOLLECT_VIEW_STYLES, VN_COLLECT_LIST, UiCtlViewProc, &page,
                    u"ListRewards");
        const uint32_t list = List();
        for (uint32_t i = 0; i < c.rewardCount && c.rewards; ++i) {
            uint32_t item = c.rewards[i];
            CtlFrameListAddItem(list, VNCOLLECT_REWARD_STYLES, item, VnItemProc, &item);
        }
        FrameDefineForm(frameId, u"VnCollect", VNCOLLECT_FORM_SIZE,
                        sizeof(VNCOLLECT_FORM) / sizeof(VNCOLLECT_FORM[0]), VNCOLLECT_FORM);
        if (trophyFileId) {
            uint32_t ids[VNCOLLECT_INVENTORY_IDS];
            unsigned count = 0;
            if (const uint32_t inventory = ItemCliGetInventoryId())
                ItemCliEnumInventoryItems(inventory, VNCOLLECT_INVENTORY_IDS, ids, &count);
            for (unsigned i = 0; i < count && i < VNCOLLECT_INVENTORY_IDS; ++i)
                if (Matches(ids[i]))
                    trophyItemStacks.push_back(ids[i]);
            std::sort(trophyItemStacks.begin(), trophyItemStacks.end());
        }
        Recount();
        FrameRegisterMessage(frameId, VENDOR_UI_MSG_ERROR);
        FrameRegisterMessage(frameId, VENDOR_UI_MSG_DONE);
        if (trophyItem) {
            for (uint32_t id : {ITEM_UI_MSG_ITEM_PLACED, ITEM_UI_MSG_ITEM_LEFT,
                                ITEM_UI_MSG_ITEM_CHANGED, VN_UI_MSG_ICON_READY})
                FrameRegisterMessage(frameId, id);
        }
    }

    void Recount()
    {
        uint32_t remaining = trophyItem ? countNeeded : 0;
        if (trophyItem && !trophyFileId)
            remaining = std::max(remaining, 1u); // nothing matches: never enough
        for (uint32_t item : trophyItemStacks) {
            if (!remaining)
                break;
            remaining -= std::min(remaining, ItemCliGetQuantity(item));
        }
        enough = remaining == 0;
        if (const uint32_t missing = Child(VN_COLLECT_TXT_MISSING)) {
            if (remaining) {
                const char16_t* name = ItemCliGetName(trophyItem, VNCOLLECT_NAME_FLAGS, 0);
                CtlTextSetCoded(missing, TextEncode(VNCOLLECT_TEXT_MISSING, TEXT_PARAM_NUMBER_1,
                                                    remaining, TEXT_PARAM_CODED_1,
                                                    name && name[0] ? name : TextEncodeId(3),
                                                    TEXT_PARAM_END));
            }
            FrameShow(missing, remaining ? 1 : 0);
        }
        UpdateCollect();
    }

    void OnItem(uint32_t msgId, const uint32_t* rec)
    {
        if (msgId == VN_UI_MSG_ICON_READY) {
            if (uint32_t(uintptr_t(rec)) == trophyItem)
                FrameInvalidateContent(Child(VN_COLLECT_TROPHY));
            return;
        }
        if (!rec)
            return;
        if (msgId == ITEM_UI_MSG_ITEM_CHANGED) {
            if (std::binary_search(trophyItemStacks.begin(), trophyItemStacks.end(), rec[0]))
                Recount();
            return;
        }
        if (rec[0] != ItemCliGetInventoryId() || !ItemCliValidateKind(rec[2]))
            return;
        const uint32_t item = rec[1];
        const auto at = std::lower_bound(trophyItemStacks.begin(), trophyItemStacks.end(), item);
        const bool listed = at != trophyItemStacks.end() && *at == item;
        if (msgId == ITEM_UI_MSG_ITEM_PLACED) {
            if (listed || !Matches(item))
                return;
            trophyItemStacks.insert(at, item);
            if (!enough)
                Recount();
        } else if (listed) {
            trophyItemStacks.erase(at);
            Recount();
        }
    }

    void Collect()
    {
        if (!FrameIsEnabled(Child(VN_COLLECT_BTN_COLLECT)) || issued)
            return;
        uint32_t reward = Chosen();
        if (!reward)
            return;
        std::vector<uint32_t> items, quantities;
        if (trophyItem) {
            if (!VnCollectChooseStacks(trophyItemStacks, countNeeded, &items, &quantities)) {
                if (items.size() > VN_TRANSACT_ITEMS_MAX) {
                    if (const uint32_t old = Child(VN_COLLECT_ERROR))
                        FrameDestroy(old);
                    UiErrorCreateFrame(frameId, VN_COLLECT_ERROR,
                                       TextEncodeId(VN_CRAFT_TEXT_TOO_MANY_STACKS), false, false);
                }
                return;
            }
        }
        if (CharCliTransact(CHAR_TRANSACTION_COLLECT, 0, unsigned(items.size()), items.data(),
                            quantities.data(), 0, 1, &reward, nullptr) != 0)
            return;
        issued = true;
        UpdateCollect();
    }

    void OnNotify(const FrameNotifyRec& rec)
    {
        switch (rec.childCode) {
            case VN_COLLECT_LIST: {
                const uint32_t recv = Child(VN_COLLECT_RECV_ITEM);
                if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                    uint32_t item = uint32_t(rec.param);
                    FrameSendMessage(recv, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
                    UpdateCollect();
                } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
                    FrameSendMessage(recv, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
                    UpdateCollect();
                } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_ITEM && rec.param) {
                    const auto& inner = *reinterpret_cast<const FrameNotifyRec*>(rec.param);
                    if (inner.notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                        Collect();
                }
                return;
            }
            case VN_COLLECT_BTN_COLLECT:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Collect();
                return;
            case VN_COLLECT_BTN_EXIT:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
                return;
            default:
                return;
        }
    }

    void OnAnswer(uint32_t msgId, const void* msg)
    {
        if (!issued)
            return;
        if (msgId == VENDOR_UI_MSG_ERROR) {
            const auto& e = *static_cast<const VendorErrorUi*>(msg);
            if (e.kind != CHAR_TRANSACTION_COLLECT)
                return;
            issued = false;
            VendorShowError(frameId, VN_COLLECT_ERROR, e.kind, e.code);
        } else {
            if (static_cast<const VendorDoneUi*>(msg)->kind != CHAR_TRANSACTION_COLLECT)
                return;
            issued = false;
            VendorPlaySound(VN_CRAFT_SOUND_DONE);
        }
        UpdateCollect();
    }
};

} // namespace

bool VnCollectChooseStacks(const std::vector<uint32_t>& stacks, uint32_t needed,
                           std::vector<uint32_t>* items, std::vector<uint32_t>* quantities)
{
    std::vector<uint32_t> sorted = stacks;
    std::stable_sort(sorted.begin(), sorted.end(), [](uint32_t a, uint32_t b) {
        return ItemCliGetQuantity(a) < ItemCliGetQuantity(b);
    });
    uint32_t remaining = needed;
    for (uint32_t item : sorted) {
        if (!remaining)
            break;
        const uint32_t take = std::min(remaining, ItemCliGetQuantity(item));
        if (!take)
            continue;
        items->push_back(item);
        quantities->push_back(take);
        remaining -= take;
    }
    return remaining == 0 && items->size() <= VN_TRANSACT_ITEMS_MAX;
}

int32_t VnCollectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT_MSG(!*hdr->param, "!*hdr.param");
            const VendorServiceOffer* offer = VendorPageOffer(msg);
            ASSERT_MSG(offer, "msg.createParam");
            CVnCollect* page = MEM_NEW(CVnCollect);
            page->frameId = hdr->frameId;
            *hdr->param = page;
            page->Create(*offer);
            return FrameCallBaseProc(hdr, msg, out);
        }
        case FRAME_MSG_DESTROY: {
            auto* page = static_cast<CVnCollect*>(*hdr->param);
            *hdr->param = nullptr;
            MEM_DELETE(page);
            return FrameCallBaseProc(hdr, msg, out);
        }
        default:
            break;
    }
    auto* page = hdr->param ? static_cast<CVnCollect*>(*hdr->param) : nullptr;
    if (!page)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->notifyId < FRAME_NOTIFY_EX)
                break;
            page->OnNotify(*rec);
            return 0;
        }
        case VN_COLLECT_MSG_IS_ISSUED:
            if (out)
                *static_cast<uint32_t*>(out) = page->issued;
            return 0;
        case VENDOR_UI_MSG_ERROR:
        case VENDOR_UI_MSG_DONE:
            if (msg)
                page->OnAnswer(hdr->msgId, msg);
            return 0;
        case ITEM_UI_MSG_ITEM_PLACED:
        case ITEM_UI_MSG_ITEM_LEFT:
        case ITEM_UI_MSG_ITEM_CHANGED:
        case VN_UI_MSG_ICON_READY:
            page->OnItem(hdr->msgId, static_cast<const uint32_t*>(msg));
            return 0;
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
