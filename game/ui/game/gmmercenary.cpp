// The mercenary roster and the name confirmation dialog.
#include "game/ui/game/gmmercenary.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charclihero.h"
#include "game/char/cli/charcliapi.h"
#include "game/const/programmer/constchar.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlbtn.h"
#include "net/gamelib/gmname.h"

#include <algorithm>
#include <string>

namespace {

const uint32_t MERCENARY_CHATTER_TEXTS[MERCENARY_CHATTERS] = {
    93735, 93751, 93767, 93783, 93799, 93815, 93831,
    93847, 93863, 93879, 93927, 93943, 93895, 93911,
};
const uint32_t MERCENARY_TEXT_DISMISS = 93651, MERCENARY_TEXT_CANCEL = 24,
               MERCENARY_TEXT_ASSIGN = 93650, MERCENARY_TEXT_TAKEN = 93733,
               MERCENARY_TEXT_FREE = 93734, MERCENARY_TEXT_NAME = 8;
const uint32_t NAME_CONFIRM_TEXT = 93646, NAME_CONFIRM_OK = 448, NAME_CONFIRM_CANCEL = 24;
const unsigned NAME_CONFIRM_CHARS = 32;

bool MercenaryFilled(const CharCliHeroData* hero)
{
    return hero && hero->customLook;
}

uint32_t MercenaryButton(uint32_t parent, uint32_t code, uint32_t textId)
{
    const uint32_t button = FrameCreate(parent, 0x300, code, UiCtlBtnProc, nullptr, nullptr);
    FrameSendMessage(button, CTLBTN_MSG_SET_CODED, const_cast<char16_t*>(TextEncodeId(textId)),
                     nullptr);
    return button;
}

} // namespace

MercenarySlotView MercenaryGetSlotView(unsigned slot)
{
    if (slot >= CHAR_MERCENARY_SLOTS)
        return MercenarySlotView{MERCENARY_TEXT_TAKEN, false, false};
    if (MercenaryFilled(CharCliHeroGetById(ConstCharGetMercenaryHero(slot))))
        return MercenarySlotView{0, false, true};
    // The logged-in character may fill one slot only.
    const char16_t* own = CharCliPlayerGetRawNameChecked(MissionCliGetPlayerId());
    for (unsigned other = 0; own && own[0] && other < CHAR_MERCENARY_SLOTS; ++other) {
        const CharCliHeroData* hero = CharCliHeroGetById(ConstCharGetMercenaryHero(other));
        if (MercenaryFilled(hero) && std::u16string_view(hero->name) == std::u16string_view(own))
            return MercenarySlotView{MERCENARY_TEXT_TAKEN, false, false};
    }
    return MercenarySlotView{MERCENARY_TEXT_FREE, true, false};
}

uint32_t MercenaryChatterStep(uint32_t chatter, int32_t step)
{
    const int32_t next = int32_t(chatter % MERCENARY_CHATTERS) + step;
    if (next < 0)
        return MERCENARY_CHATTERS - 1;
    return next >= int32_t(MERCENARY_CHATTERS) ? 0 : uint32_t(next);
}

uint32_t MercenaryChatterText(uint32_t chatter)
{
    return MERCENARY_CHATTER_TEXTS[chatter % MERCENARY_CHATTERS];
}

bool NameConfirmMatches(const char16_t* typed, const char16_t* expected)
{
    char16_t name[NAME_CONFIRM_CHARS + 1] = {};
    for (unsigned i = 0; typed && typed[i] && i < NAME_CONFIRM_CHARS; ++i)
        name[i] = typed[i];
    GmNameFormat(name);
    return expected && expected[0] && std::u16string_view(name) == std::u16string_view(expected);
}

// ---------------------------------------------------------------- name confirmation

namespace {

struct NameConfirm
{
    uint32_t frame = 0;
    std::u16string expected;
};

void NameConfirmCheck(const NameConfirm& confirm)
{
    char16_t typed[NAME_CONFIRM_CHARS + 1] = {};
    CtlEditGetText(FrameGetChild(confirm.frame, NAME_CONFIRM_CHILD_EDIT), NAME_CONFIRM_CHARS + 1,
                   typed);
    FrameEnable(FrameGetChild(confirm.frame, NAME_CONFIRM_CHILD_OK),
                NameConfirmMatches(typed, confirm.expected.c_str()));
}

} // namespace

int32_t NameConfirmProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* confirm = hdr->param ? static_cast<NameConfirm*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const auto* name = msg ? *static_cast<const char16_t* const*>(msg) : nullptr;
            confirm = MEM_NEW(NameConfirm);
            confirm->frame = hdr->frameId;
            confirm->expected = name ? name : u"";
            *hdr->param = confirm;
            const uint32_t text =
                FrameCreate(hdr->frameId, 0, NAME_CONFIRM_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
            CtlTextSetCoded(text, TextEncode(NAME_CONFIRM_TEXT, TEXT_PARAM_LITERAL_1,
                                             confirm->expected.c_str(), TEXT_PARAM_END));
            const uint32_t edit =
                FrameCreate(hdr->frameId, 0, NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
            FrameSetFocus(edit);
            FrameEnable(MercenaryButton(hdr->frameId, NAME_CONFIRM_CHILD_OK, NAME_CONFIRM_OK), 0);
            MercenaryButton(hdr->frameId, NAME_CONFIRM_CHILD_CANCEL, NAME_CONFIRM_CANCEL);
            FrameSetTextStyle(hdr->frameId, 8);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (confirm) {
                *hdr->param = nullptr;
                MEM_DELETE(confirm);
            }
            return 0;
        default:
            break;
    }
    if (!confirm)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (rec->childCode == NAME_CONFIRM_CHILD_EDIT && rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                NameConfirmCheck(*confirm);
            } else if (rec->notifyId == CTLBTN_NOTIFY_CLICKED &&
                       (rec->childCode == NAME_CONFIRM_CHILD_OK ||
                        rec->childCode == NAME_CONFIRM_CHILD_CANCEL)) {
                const bool ok = rec->childCode == NAME_CONFIRM_CHILD_OK;
                if (ok)
                    NameConfirmCheck(*confirm); // OK answers only for the right name
                if (ok && !FrameIsEnabled(rec->childId))
                    return 0;
                const std::u16string name = confirm->expected;
                FrameNotifyParent(hdr->frameId,
                                  ok ? NAME_CONFIRM_NOTIFY_CONFIRMED : NAME_CONFIRM_NOTIFY_CANCELLED,
                                  reinterpret_cast<uintptr_t>(name.c_str()), 0);
                FrameDestroy(hdr->frameId);
            }
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            const float line = std::max(FrameGetFontHeight(hdr->frameId), 1.0f);
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_TEXT),
                         FramePoint{0, size[1] - line * 2}, FramePoint{size[0], line * 2});
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_EDIT),
                         FramePoint{0, size[1] - line * 4}, FramePoint{size[0], line * 1.5f});
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_OK), FramePoint{0, 0},
                         FramePoint{size[0] / 2, line * 2});
            FrameSetRect(FrameGetChild(hdr->frameId, NAME_CONFIRM_CHILD_CANCEL),
                         FramePoint{size[0] / 2, 0}, FramePoint{size[0] / 2, line * 2});
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            const float line = std::max(FrameGetFontHeight(hdr->frameId), 1.0f);
            *rec->size = FramePoint{std::max(240.0f, std::min(rec->maxWidth, 300.0f)), line * 7};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------- roster

namespace {

struct Mercenary
{
    uint32_t frame = 0;
    uint32_t slot = 0;
    uint32_t chatter = 0;
    uint32_t infoText = 0;
};

uint32_t MercenaryChild(const Mercenary& roster, uint32_t code)
{
    return FrameGetChild(roster.frame, code);
}

void MercenaryShowChatter(const Mercenary& roster)
{
    CtlTextSetCoded(MercenaryChild(roster, MERCENARY_CHILD_CHATTER),
                    TextEncodeId(MercenaryChatterText(roster.chatter)));
}

void MercenarySelect(Mercenary* roster, uint32_t slot)
{
    if (slot >= CHAR_MERCENARY_SLOTS)
        return;
    roster->slot = slot;
    const MercenarySlotView view = MercenaryGetSlotView(slot);
    roster->infoText = view.infoText;
    const uint32_t info = MercenaryChild(*roster, MERCENARY_CHILD_INFO);
    if (view.infoText) {
        CtlTextSetCoded(info, TextEncodeId(view.infoText));
    } else {
        const CharCliHeroData* hero = CharCliHeroGetById(ConstCharGetMercenaryHero(slot));
        CtlTextSetCoded(info, TextEncode(MERCENARY_TEXT_NAME, TEXT_PARAM_LITERAL_1,
                                         hero ? hero->name : u"", TEXT_PARAM_END));
    }
    FrameShow(MercenaryChild(*roster, MERCENARY_CHILD_SPINNER), view.canAssign);
    FrameShow(MercenaryChild(*roster, MERCENARY_CHILD_CHATTER), view.canAssign);
    FrameEnable(MercenaryChild(*roster, MERCENARY_CHILD_RANDOM), view.canAssign);
    FrameEnable(MercenaryChild(*roster, MERCENARY_CHILD_APPLY), view.canRelease);
}

void MercenaryCreate(Mercenary* roster)
{
    const uint32_t frame = roster->frame;
    MercenaryButton(frame, MERCENARY_CHILD_APPLY, MERCENARY_TEXT_DISMISS);
    MercenaryButton(frame, MERCENARY_CHILD_CANCEL, MERCENARY_TEXT_CANCEL);
    MercenaryButton(frame, MERCENARY_CHILD_RANDOM, MERCENARY_TEXT_ASSIGN);
    MercenaryButton(frame, MERCENARY_CHILD_SPINNER, MERCENARY_TEXT_ASSIGN);
    FrameCreate(frame, 0, MERCENARY_CHILD_CHATTER, CtlTextProc, nullptr, nullptr);
    FrameCreate(frame, 0, MERCENARY_CHILD_INFO, CtlTextProc, nullptr, nullptr);
    roster->chatter = 0;
    MercenaryShowChatter(*roster);
    MercenarySelect(roster, 0);
}

void MercenaryOnNotify(Mercenary* roster, const FrameNotifyRec& rec)
{
    const uint32_t hero = ConstCharGetMercenaryHero(roster->slot);
    switch (rec.childCode) {
        case MERCENARY_CHILD_RANDOM:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED && MercenaryGetSlotView(roster->slot).canAssign) {
                CharCliMercenaryAssign(hero, roster->chatter);
                MercenarySelect(roster, roster->slot);
            }
            return;
        case MERCENARY_CHILD_APPLY: {
            const CharCliHeroData* data = CharCliHeroGetById(hero);
            if (rec.notifyId != CTLBTN_NOTIFY_CLICKED || !MercenaryFilled(data))
                return;
            if (const uint32_t old = MercenaryChild(*roster, MERCENARY_CHILD_CONFIRM))
                FrameDestroy(old);
            const char16_t* name = data->name;
            FrameCreate(roster->frame, 0, MERCENARY_CHILD_CONFIRM, NameConfirmProc,
                        const_cast<char16_t*>(name), nullptr);
            return;
        }
        case MERCENARY_CHILD_CONFIRM:
            if (rec.notifyId == NAME_CONFIRM_NOTIFY_CONFIRMED) {
                CharCliMercenaryRelease(hero);
                MercenarySelect(roster, roster->slot);
            }
            return;
        case MERCENARY_CHILD_SPINNER:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED) {
                roster->chatter = MercenaryChatterStep(roster->chatter, 1);
                MercenaryShowChatter(*roster);
            }
            return;
        case MERCENARY_CHILD_CANCEL:
            if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
                FrameDestroy(roster->frame);
            return;
        default:
            return;
    }
}

} // namespace

int32_t MercenaryRosterProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* roster = hdr->param ? static_cast<Mercenary*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            roster = MEM_NEW(Mercenary);
            roster->frame = hdr->frameId;
            *hdr->param = roster;
            MercenaryCreate(roster);
            return 0;
        case FRAME_MSG_DESTROY:
            if (roster) {
                *hdr->param = nullptr;
                MEM_DELETE(roster);
            }
            return 0;
        default:
            break;
    }
    if (!roster)
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case MERCENARY_MSG_SELECT:
            MercenarySelect(roster, uint32_t(uintptr_t(msg)));
            return 0;
        case MERCENARY_MSG_CHATTER_STEP:
            roster->chatter = MercenaryChatterStep(roster->chatter, int32_t(intptr_t(msg)));
            MercenaryShowChatter(*roster);
            return 0;
        case MERCENARY_MSG_GET_STATE:
            if (out)
                *static_cast<MercenaryState*>(out) = MercenaryState{
                    roster->slot, roster->chatter, MercenaryChatterText(roster->chatter),
                    roster->infoText};
            return 0;
        case FRAME_MSG_NOTIFY:
            MercenaryOnNotify(roster, *static_cast<const FrameNotifyRec*>(msg));
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            const auto* size = static_cast<const float*>(msg);
            const float line = std::max(FrameGetFontHeight(hdr->frameId), 1.0f);
            FrameSetRect(MercenaryChild(*roster, MERCENARY_CHILD_INFO),
                         FramePoint{0, size[1] - line * 2}, FramePoint{size[0], line * 2});
            FrameSetRect(MercenaryChild(*roster, MERCENARY_CHILD_CHATTER),
                         FramePoint{0, size[1] - line * 4}, FramePoint{size[0] * 2 / 3, line * 2});
            FrameSetRect(MercenaryChild(*roster, MERCENARY_CHILD_SPINNER),
                         FramePoint{size[0] * 2 / 3, size[1] - line * 4},
                         FramePoint{size[0] / 3, line * 2});
            const float third = size[0] / 3;
            const uint32_t buttons[3] = {MERCENARY_CHILD_RANDOM, MERCENARY_CHILD_APPLY,
                                         MERCENARY_CHILD_CANCEL};
            for (unsigned i = 0; i < 3; ++i)
                FrameSetRect(MercenaryChild(*roster, buttons[i]), FramePoint{i * third, 0},
                             FramePoint{third, line * 2});
            if (const uint32_t confirm = MercenaryChild(*roster, MERCENARY_CHILD_CONFIRM)) {
                const FramePoint want = FrameMeasure(confirm, FramePoint{size[0], size[1]});
                FrameSetRect(confirm, FramePoint{(size[0] - want.x) / 2, (size[1] - want.y) / 2},
                             want);
            }
            break;
        }
        case FRAME_MSG_MEASURE: {
            const auto* rec = static_cast<const FrameMeasureRec*>(msg);
            *rec->size = FramePoint{std::max(rec->maxWidth, 360.0f), std::max(rec->maxHeight, 300.0f)};
            return 0;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
