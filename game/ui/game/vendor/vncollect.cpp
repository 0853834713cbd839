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
#include "game/ui/uitext.h"
#include "game/ui/uiicon.h"

#include <algorithm>

namespace {

// Runs the page on which a player gives a set number of trophy items, or nothing, for one chosen
// reward. Create takes a match id from the offered trophy and gathers the inventory items that
// carry it; OnItem keeps that list current and Recount turns it into `enough`. A list selection
// goes to the chosen-reward frame, and Chosen reads it back from there. Collect lets
// VnCollectChooseStacks pick the units and sends the request, after which `issued` keeps the
// button disabled until OnAnswer clears it.
const uint32_t VNCOLLECT_TEXT_MISSING = 969;
const uint32_t VNCOLLECT_TEXT_TRADE = 970;
const uint32_t VNCOLLECT_TEXT_ACCEPT = 971;
const uint32_t VNCOLLECT_LIST_STYLES =
    CTLFRAMELIST_STYLE_SELECT_MOVES | CTLFRAMELIST_STYLE_SELECT_FIRST | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNCOLLECT_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
const uint32_t VNCOLLECT_REWARD_STYLES = VN_ITEM_STYLE_LAYOUT;
const uint32_t VNCOLLECT_RECV_STYLES =
    VN_ITEM_STYLE_DETAIL | VN_ITEM_STYLE_LAYOUT | FRAME_STYLE_PARENT_QUEUE;
const uint32_t VNCOLLECT_WORDS_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// 0x40000 is not a style the multi-line text reads; kept as the page always
// had it.
const uint32_t VNCOLLECT_WORDS_PAGE_STYLES = 0x40000;
const uint32_t VNCOLLECT_NAME_FLAGS = 0x4D;
// Size of the stack buffer in Create. The same number is passed to the enumeration as its limit
// and bounds the loop that reads the buffer.
const unsigned VNCOLLECT_INVENTORY_IDS = 54;

// The page's own layout: the words at the top, the trophy row, the
// still-missing line while it shows, the reward list, the chosen reward and
// the buttons at the bottom. The chosen reward folds away when the list
// would be left less than VNCOLLECT_LIST_MIN high.
const float VNCOLLECT_MARGIN = 8, VNCOLLECT_GAP = 4;
const float VNCOLLECT_WORDS_HEIGHT = 60, VNCOLLECT_LINE_HEIGHT = 20;
const float VNCOLLECT_TROPHY_WIDTH = 39, VNCOLLECT_TROPHY_HEIGHT = 48;
const float VNCOLLECT_BUTTON_WIDTH = 100, VNCOLLECT_BUTTON_HEIGHT = 24, VNCOLLECT_BUTTONS_Y = 10;
const float VNCOLLECT_RECV_HEIGHT = 104, VNCOLLECT_RECV_GAP = 8;
// Layout compares this with the list height that would remain after placing the chosen reward, not
// with the height of the page.
const float VNCOLLECT_LIST_MIN = 90;

uint32_t VncollectButton(uint32_t parent, uint32_t code, uint32_t text, const char16_t* name)
{
    return FrameCreate(parent, 0, code, UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(text)),
                       name);
}

class CVnCollect : public CVendorFormPage
{
  public:
    void OnSize(void*) override
    {
        Layout();
        // The base procedures have never seen this page's size changes.
        KeepFromBase(-1);
    }

    // Result of the last Recount. It is also true when no trophy is asked for, since nothing then
    // remains to be given.
    bool enough = false;
    // Set after CharCliTransact returns 0 and cleared in OnAnswer; a request that could not be
    // sent leaves it false.
    bool issued = false;
    // Which of the two item values is compared. The trophy's own flag decides, and Matches reads
    // the same kind of value from every candidate.
    bool byLoot = false;
    // Taken from the quantity of the offered trophy item, which serves as the sample of what is
    // wanted.
    uint32_t countNeeded = 0;
    // The value a player's item must share with the trophy. Zero means nothing can match.
    uint32_t trophyFileId = 0;
    uint32_t trophyItem = 0;
    // The order is required by the binary searches in OnItem, so insertions go to the lower-bound
    // position.
    std::vector<uint32_t> trophyItemStacks; // ascending item ids

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The child with this code is the scrolling view; entries and list messages belong to the page
    // inside it.
    uint32_t List() const { return CtlViewGetPage(Child(VN_COLLECT_LIST)); }

    // Compares by value rather than by item id, because the player's stacks are items of their
    // own. The offered trophy is refused, as it is the sample and not something the player can
    // give.
    bool Matches(uint32_t itemId) const
    {
        if (!trophyFileId || itemId == trophyItem)
            return false;
        uint32_t id = 0;
        const bool has =
            byLoot ? ItemCliGetFlaggedValue(itemId, &id) : ItemCliGetPlainValue(itemId, &id);
        return has && id == trophyFileId;
    }

    // Asks the chosen-reward frame, not the list, so that frame must be updated before this is
    // called. Callers take 0 as no choice.
    uint32_t Chosen() const
    {
        return FrameAsk<uint32_t>(Child(VN_COLLECT_RECV_ITEM), VN_ITEM_MSG_GET_ID);
    }

    // Must run after a change to the choice, `enough` or `issued`. Collect tests the button's
    // enabled state, so these conditions also govern a double click on a reward.
    void UpdateCollect()
    {
        FrameEnable(Child(VN_COLLECT_BTN_COLLECT), Chosen() && enough && !issued ? 1 : 0);
    }

    // Builds the children before Recount and Layout, which find them by code. The trophy, count
    // and missing line exist only when a trophy is asked for, so lookups of them elsewhere must
    // accept 0.
    void Create(const VendorServiceOffer& offer) override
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
            // Without a usable id the trophy is still shown, but trophyFileId is forced to 0: no
            // stacks are gathered and Recount never reports enough.
            if (!data || !has || !trophyFileId) {
                LOG_AT(2, "Collector: trophy item %u has no id to match; nothing can be given",
                       trophyItem);
                trophyFileId = 0;
            }
            UiCtlItemImageCreate image = {2, 0, trophyItem, 0};
            FrameCreate(m_frameId, 0, VN_COLLECT_TROPHY, UiCtlItemImageProc, &image, u"ImgTrophy");
            const uint32_t count =
                FrameCreate(m_frameId, 0, VN_COLLECT_TXT_COUNT, CtlTextProc, nullptr, u"TxtCount");
            CtlTextSetCoded(count, TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, countNeeded,
                                              TEXT_PARAM_END));
            FrameCreate(m_frameId, 0, VN_COLLECT_TXT_MISSING, CtlTextProc, nullptr, u"TxtMissing");
        }
        CtlViewCreateRec words = {VNCOLLECT_WORDS_PAGE_STYLES, CtlTextMlProc, nullptr};
        const uint32_t wordsView =
            FrameCreate(m_frameId, VNCOLLECT_WORDS_VIEW_STYLES, VN_COLLECT_TXT_WORDS, UiCtlViewProc,
                        &words, u"TxtWords");
        // The words come with the offer, so they are validated before being handed to the text
        // control. Invalid words are logged and the view stays empty.
        if (c.text && TextValidateCoded(c.text))
            FrameSendMessage(CtlViewGetPage(wordsView), CTLTEXTML_MSG_SET_CODED,
                             const_cast<char16_t*>(c.text), nullptr);
        else if (c.text)
            LOG_AT(2, "Collector: the character's words are no valid text; not shown");
        VncollectButton(m_frameId, VN_COLLECT_BTN_COLLECT,
                        trophyItem ? VNCOLLECT_TEXT_TRADE : VNCOLLECT_TEXT_ACCEPT, u"BtnCollect");
        VncollectButton(m_frameId, VN_COLLECT_BTN_EXIT, VENDOR_TEXT_DONE, u"BtnExit");
        // Created before the list is filled, because OnNotify forwards list selections to this
        // frame.
        FrameCreate(m_frameId, VNCOLLECT_RECV_STYLES, VN_COLLECT_RECV_ITEM, VnItemProc, nullptr,
                    u"RecvItem");
        CtlViewCreateRec page = {VNCOLLECT_LIST_STYLES, CtlFrameListSelProc, nullptr};
        FrameCreate(m_frameId, VNCOLLECT_VIEW_STYLES, VN_COLLECT_LIST, UiCtlViewProc, &page,
                    u"ListRewards");
        const uint32_t list = List();
        // The item id serves both as the entry's code and as its creation parameter. A null reward
        // array adds nothing, whatever the count says.
        for (uint32_t i = 0; i < c.rewardCount && c.rewards; ++i) {
            uint32_t item = c.rewards[i];
            CtlFrameListAddItem(list, VNCOLLECT_REWARD_STYLES, item, VnItemProc, &item);
        }
        if (trophyFileId) {
            uint32_t ids[VNCOLLECT_INVENTORY_IDS];
            unsigned count = 0;
            // Without an inventory `count` stays 0 and the list of stacks starts empty.
            if (const uint32_t inventory = ItemCliGetInventoryId())
                ItemCliEnumInventoryItems(inventory, VNCOLLECT_INVENTORY_IDS, ids, &count);
            for (unsigned i = 0; i < count && i < VNCOLLECT_INVENTORY_IDS; ++i)
                if (Matches(ids[i]))
                    trophyItemStacks.push_back(ids[i]);
            std::sort(trophyItemStacks.begin(), trophyItemStacks.end());
        }
        // Recount decides whether the missing line shows, and Layout reserves room for it. Recount
        // lays out by itself only when that line's visibility flips, so the call after it is still
        // needed.
        Recount();
        Layout();
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_ERROR);
        FrameRegisterMessage(m_frameId, VENDOR_UI_MSG_DONE);
        // A page that asks for no trophy has no stacks to follow and does not register for item
        // changes.
        if (trophyItem) {
            for (uint32_t id : {ITEM_UI_MSG_ITEM_PLACED, ITEM_UI_MSG_ITEM_LEFT,
                                ITEM_UI_MSG_ITEM_CHANGED, UI_MSG_ITEM_ICON_CHANGED})
                FrameRegisterMessage(m_frameId, id);
        }
    }

    // Subtracts the stacks from the needed count until nothing remains. With 5 needed and stacks
    // of 2 and 4, the remainder goes 5, 3, 0 and `enough` becomes true.
    void Recount()
    {
        uint32_t remaining = trophyItem ? countNeeded : 0;
        if (trophyItem && !trophyFileId)
            remaining = std::max(remaining, 1u); // nothing matches: never enough
        for (uint32_t item : trophyItemStacks) {
            if (!remaining)
                break;
            // Taking the smaller of the two keeps the unsigned remainder from wrapping when a
            // stack holds more than is wanted.
            remaining -= std::min(remaining, ItemCliGetQuantity(item));
        }
        enough = remaining == 0;
        if (const uint32_t missing = Child(VN_COLLECT_TXT_MISSING)) {
            if (remaining) {
                const char16_t* name = ItemCliGetName(trophyItem, VNCOLLECT_NAME_FLAGS, 0);
                CtlTextSetCoded(missing,
                                TextEncode(VNCOLLECT_TEXT_MISSING, TEXT_PARAM_NUMBER_1, remaining,
                                           TEXT_PARAM_CODED_1,
                                           name && name[0] ? name : TextEncodeId(UI_TEXT_NONE),
                                           TEXT_PARAM_END));
            }
            // Read before FrameShow, so that the comparison below sees the previous visibility.
            const bool shown = FrameIsShown(missing);
            FrameShow(missing, remaining ? 1 : 0);
            if (shown != (remaining != 0))
                Layout(); // the line takes room only while it shows
        }
        UpdateCollect();
    }

    // Works down from the top with `top` and up from the bottom with `bottom`; the list gets
    // whatever lies between. Recount calls it too, so it must not depend on a size change.
    void Layout() override
    {
        const FramePoint size = VendorPageClientSize(m_frameId, VENDOR_FORM_SIZE);
        const float w = size.x, h = size.y;
        // Rectangles by their top edge, measured upward from the bottom.
        auto place = [&](uint32_t code, float x, float top, float cw, float ch) {
            // Absent children are skipped and negative sizes become 0. FrameSetRect takes the
            // lower edge: a button with top 34 and height 24 is placed at y 10.
            if (const uint32_t child = Child(code))
                FrameSetRect(child, FramePoint{x, top - ch},
                             FramePoint{std::max(cw, 0.0f), std::max(ch, 0.0f)});
        };
        const float inner = w - 2 * VNCOLLECT_MARGIN;
        float top = h - VNCOLLECT_GAP;
        place(VN_COLLECT_TXT_WORDS, VNCOLLECT_MARGIN, top, inner, VNCOLLECT_WORDS_HEIGHT);
        top -= VNCOLLECT_WORDS_HEIGHT + VNCOLLECT_GAP;
        if (Child(VN_COLLECT_TROPHY)) {
            const float right = VNCOLLECT_MARGIN + VNCOLLECT_TROPHY_WIDTH + 5;
            place(VN_COLLECT_TROPHY, VNCOLLECT_MARGIN, top, VNCOLLECT_TROPHY_WIDTH,
                  VNCOLLECT_TROPHY_HEIGHT);
            // Centres the line on the trophy image: (48 - 20) / 2 puts it 14 below the image's
            // top.
            const float middle = (VNCOLLECT_TROPHY_HEIGHT - VNCOLLECT_LINE_HEIGHT) / 2;
            place(VN_COLLECT_TXT_COUNT, right, top - middle, w - right - VNCOLLECT_MARGIN,
                  VNCOLLECT_LINE_HEIGHT);
            top -= VNCOLLECT_TROPHY_HEIGHT + VNCOLLECT_GAP;
            const uint32_t missing = Child(VN_COLLECT_TXT_MISSING);
            if (missing && FrameIsShown(missing)) {
                place(VN_COLLECT_TXT_MISSING, VNCOLLECT_MARGIN, top, inner, VNCOLLECT_LINE_HEIGHT);
                top -= VNCOLLECT_LINE_HEIGHT + VNCOLLECT_GAP;
            }
        }
        const float buttonsTop = VNCOLLECT_BUTTONS_Y + VNCOLLECT_BUTTON_HEIGHT;
        place(VN_COLLECT_BTN_EXIT, w - VNCOLLECT_MARGIN - VNCOLLECT_BUTTON_WIDTH, buttonsTop,
              VNCOLLECT_BUTTON_WIDTH, VNCOLLECT_BUTTON_HEIGHT);
        // Collect starts at w - 216 and Exit at w - 108, which leaves one margin of 8 between the
        // two 100-wide buttons.
        place(VN_COLLECT_BTN_COLLECT, w - 2 * (VNCOLLECT_MARGIN + VNCOLLECT_BUTTON_WIDTH),
              buttonsTop, VNCOLLECT_BUTTON_WIDTH, VNCOLLECT_BUTTON_HEIGHT);
        float bottom = buttonsTop + VNCOLLECT_BUTTONS_Y;
        const float withReward = bottom + VNCOLLECT_RECV_HEIGHT + VNCOLLECT_RECV_GAP;
        const bool reward = top - withReward >= VNCOLLECT_LIST_MIN;
        if (const uint32_t recv = Child(VN_COLLECT_RECV_ITEM)) {
            FrameShow(recv, reward ? 1 : 0);
            if (reward) {
                place(VN_COLLECT_RECV_ITEM, VNCOLLECT_MARGIN, bottom + VNCOLLECT_RECV_HEIGHT, inner,
                      VNCOLLECT_RECV_HEIGHT);
                bottom = withReward;
            }
        }
        place(VN_COLLECT_LIST, VNCOLLECT_MARGIN, top, inner, top - bottom);
    }

    // Keeps trophyItemStacks in step with the inventory. The record's layout depends on the
    // message: a changed item has its id in rec[0], while placed and left items carry inventory,
    // item and kind in rec[0] to rec[2].
    void OnItem(uint32_t msgId, const uint32_t* rec)
    {
        // This message carries the item id in the pointer value itself, so it must be handled
        // before `rec` is tested or read as a pointer.
        if (msgId == UI_MSG_ITEM_ICON_CHANGED) {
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
        // One search answers both questions: whether the item is listed, and where it must go to
        // keep the ids ascending.
        const auto at = std::lower_bound(trophyItemStacks.begin(), trophyItemStacks.end(), item);
        const bool listed = at != trophyItemStacks.end() && *at == item;
        if (msgId == ITEM_UI_MSG_ITEM_PLACED) {
            // An item already listed is not added again, since a duplicate would be counted twice.
            if (listed || !Matches(item))
                return;
            trophyItemStacks.insert(at, item);
            // Further units cannot undo `enough`, so a recount is needed only while some are
            // missing.
            if (!enough)
                Recount();
        } else if (listed) {
            // Leaving is decided by the listed id alone; the item's values are not read, so the
            // item need not exist any more.
            trophyItemStacks.erase(at);
            Recount();
        }
    }

    // Reached from the button and from a double click on a reward, hence the test of the button's
    // state here.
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
                // VnCollectChooseStacks fails for two reasons. Needing too many stacks earns an
                // error message; a mere shortfall returns silently.
                if (items.size() > VN_TRANSACT_ITEMS_MAX) {
                    // The error frame's code is reused, so an earlier one is removed first.
                    if (const uint32_t old = Child(VN_COLLECT_ERROR))
                        FrameDestroy(old);
                    UiErrorCreateFrame(m_frameId, VN_COLLECT_ERROR,
                                       TextEncodeId(VN_CRAFT_TEXT_TOO_MANY_STACKS), false, false);
                }
                return;
            }
        }
        // `quantities` runs parallel to `items`, and both are empty when no trophy is asked for. A
        // nonzero result leaves `issued` false, so the player can try again.
        if (CharCliTransact(CHAR_TRANSACTION_COLLECT, 0, unsigned(items.size()), items.data(),
                            quantities.data(), 0, 1, &reward, nullptr) != 0)
            return;
        issued = true;
        UpdateCollect();
    }

    void OnNotify(const FrameNotifyRec& rec) override
    {
        switch (rec.childCode) {
            case VN_COLLECT_LIST: {
                const uint32_t recv = Child(VN_COLLECT_RECV_ITEM);
                if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
                    uint32_t item = uint32_t(rec.param);
                    // The reward frame is updated before UpdateCollect, because Chosen reads the
                    // id back from it.
                    FrameSendMessage(recv, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
                    UpdateCollect();
                } else if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTION_CLEARED) {
                    FrameSendMessage(recv, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
                    UpdateCollect();
                } else if (const FrameNotifyRec* inner = CtlFrameListItemNotify(rec)) {
                    if (inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                        Collect();
                }
                return;
            }
            case VN_COLLECT_BTN_COLLECT:
                if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Collect();
                return;
            case VN_COLLECT_BTN_EXIT:
                CloseOnClick(rec);
                return;
            default:
                return;
        }
    }

    // `issued` is tested first, so an answer that arrives while this page has no request out never
    // reaches TakeAnswer.
    void OnAnswer(uint32_t msgId, const void* msg) override
    {
        if (!issued || !TakeAnswer(msgId, msg, CHAR_TRANSACTION_COLLECT, VN_COLLECT_ERROR,
                                   VN_CRAFT_SOUND_DONE))
            return;
        issued = false;
        UpdateCollect();
    }
};

} // namespace

// With 10 needed and stacks of 7, 2 and 4, the result is 2, 4 and then 4 of the 7. Results are
// appended, so the caller passes empty vectors.
bool VnCollectChooseStacks(const std::vector<uint32_t>& stacks, uint32_t needed,
                           std::vector<uint32_t>* items, std::vector<uint32_t>* quantities)
{
    // Sorted in a copy, because the page's own list must stay in id order. The stable sort leaves
    // equal quantities in the order given.
    std::vector<uint32_t> sorted = stacks;
    std::stable_sort(sorted.begin(), sorted.end(), [](uint32_t a, uint32_t b) {
        return ItemCliGetQuantity(a) < ItemCliGetQuantity(b);
    });
    uint32_t remaining = needed;
    for (uint32_t item : sorted) {
        if (!remaining)
            break;
        const uint32_t take = std::min(remaining, ItemCliGetQuantity(item));
        // An empty stack is passed over so that it does not use up one of the transaction's items.
        if (!take)
            continue;
        items->push_back(item);
        quantities->push_back(take);
        remaining -= take;
    }
    // The loop does not stop at the item limit; the caller reads the size of `items` to learn that
    // the limit was the reason.
    return remaining == 0 && items->size() <= VN_TRANSACT_ITEMS_MAX;
}

int32_t VnCollectProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    // While no page is bound to the frame, every message goes to the shared procedure at the end.
    if (auto* page = UiCtlBoundAs<CVnCollect>(hdr)) {
        switch (hdr->msgId) {
            case VN_COLLECT_MSG_IS_ISSUED:
                FrameAnswerValue<uint32_t>(out, page->issued);
                return 0;
            case ITEM_UI_MSG_ITEM_PLACED:
            case ITEM_UI_MSG_ITEM_LEFT:
            case ITEM_UI_MSG_ITEM_CHANGED:
            case UI_MSG_ITEM_ICON_CHANGED:
                page->OnItem(hdr->msgId, static_cast<const uint32_t*>(msg));
                return 0;
            default:
                break;
        }
    }
    return VendorPageProc<CVnCollect>(hdr, msg, out);
}
