// The unlock blurb of the game view's "UnlockBlurb" queue: title, name and
// description beside the unlock's picture; it fades in when its queue lets
// it, stays for its reading time (at least six seconds), fades out, and
// goes at once when double-clicked.
#include "game/ui/game/hud/gmunlockblurb.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "game/account/accountunlock.h"
#include "game/chat/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/composite/compositemodel.h"
#include "game/const/constattrib.h"
#include "game/const/constitem.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskillimage.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/appearance/gmdoll.h"
#include "game/ui/uiicon.h"
#include "game/ui/uimaterial.h"
#include "game/ui/uimissionimage.h"
#include "game/ui/uiqueue.h"
#include "game/ui/uiskillsvc.h"
#include "game/ui/uicolor.h"

#include <algorithm>

namespace {

// 0x80000 has no name on a mark-up text and nothing reads it.
const uint32_t GMUNLOCK_HEADING_STYLES = 0x80000 | FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t GMUNLOCK_TEXT_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const int32_t GMUNLOCK_TITLE_TEXT_STYLE = 9;
const int32_t GMUNLOCK_NAME_TEXT_STYLE = 8;
const int32_t GMUNLOCK_DESCRIPTION_TEXT_STYLE = 0;
const uint32_t GMUNLOCK_TIMER = 0;
const float GMUNLOCK_GAP = 8;
const float GMUNLOCK_TITLE_GAP = 2;
// Texts are measured at no less than this width, so that a small or zero limit does not wrap them
// into a narrow column.
const float GMUNLOCK_MIN_MEASURE_WIDTH = 200;
const float GMUNLOCK_PICTURE = 64;
const float GMUNLOCK_ITEM_PICTURE_WIDTH = 52;
// One past the last valid kind, so it can never equal a kind taken from a checked record.
const uint32_t GMUNLOCK_NO_KIND = GM_UNLOCK_KINDS;

// Until its record is taken (a kind is set) the blurb leaves every message
// to its base.
class CGmUnlockBlurb : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override { KeepFromBase(); }
    void OnChildNotify(void* msg) override;
    void OnFrameTime(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnTimer(void* msg) override;

    bool HasKind() const { return m_kind != GMUNLOCK_NO_KIND; }

    // Set once, in GmunlockCreate, and only after the record passed its checks; HasKind therefore
    // also tells that the children were set up.
    uint32_t m_kind = GMUNLOCK_NO_KIND;
    float m_lifetime = 0;        // seconds; 0 until the description is laid out
    // Ends with a 0 once filled, so an empty name counts 1 and a real one more than 1.
    TArray<char16_t> m_nameCopy; // the coded name, for the chat line
};

// The four words of a hero's record.
struct GmunlockHero
{
    // The message's data is cast straight to this struct, so the order and size of the fields must
    // stay those of the record.
    uint32_t hero, value, appearanceA, appearanceB;
};

// The picture's child and its size.
uint32_t GmunlockPicture(uint32_t frame, FramePoint* size)
{
    // A blurb has at most one of these children, since each kind creates only its own picture, so
    // the first one found is the answer. A hero without appearance or an item without an unlock id
    // has none; the result is then 0 and the size is zero.
    static const uint32_t s_codes[] = {GM_UNLOCK_CHILD_ITEM_IMAGE, GM_UNLOCK_CHILD_DOLL,
                                       GM_UNLOCK_CHILD_SKILL_IMAGE, GM_UNLOCK_CHILD_MISSION_IMAGE};
    for (const uint32_t code : s_codes) {
        if (const uint32_t child = FrameGetChild(frame, code)) {
            *size = FramePoint{code == GM_UNLOCK_CHILD_ITEM_IMAGE ? GMUNLOCK_ITEM_PICTURE_WIDTH
                                                                  : GMUNLOCK_PICTURE,
                               GMUNLOCK_PICTURE};
            return child;
        }
    }
    *size = FramePoint{0, 0};
    return 0;
}

uint32_t GmunlockText(uint32_t frame, uint32_t code, uint32_t styles, int32_t textStyle,
                      const char16_t* coded)
{
    const uint32_t text = FrameCreate(frame, styles, code, CtlTextMlProc, nullptr, nullptr);
    if (!text)
        return 0;
    FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    FrameSetTextStyle(text, textStyle);
    // A null text is sent as an empty one, so the child always gets a string.
    FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded ? coded : u""),
                     nullptr);
    return text;
}

// The hero's doll: a creature of the two appearance words.
void GmunlockCreateDoll(uint32_t frame, const GmunlockHero& hero)
{
    // Without the first appearance word there is no doll, and the layout gives the texts the whole
    // width.
    if (!hero.appearanceA)
        return;
    const uint32_t doll = FrameCreate(frame, 0, GM_UNLOCK_CHILD_DOLL, GmDollProc, nullptr, nullptr);
    if (!doll)
        return;
    FrameSetMouseFlags(doll, 0, UI_CTL_MOUSE_ALL);
    // The doll follows the blurb's fades.
    FrameRegisterMessage(frame, FRAME_MSG_TIME);
    const float origin[3] = {0, 0, 0};
    HModel model = nullptr;
    // This function holds both the composite and the model handle. They are closed only after the
    // doll has been sent the model, and also when that model is null.
    HComposite composite =
        CompositeMonsterCreate(hero.appearanceA, hero.appearanceB, origin, &model, nullptr);
    GmDollModel rec{model};
    FrameSendMessage(doll, GM_DOLL_MSG_SET_MODEL, &rec, nullptr);
    HandleCloseSafe(model);
    CompositeClose(composite);
}

// The unlocked item's icon, from the icon cache's texture of the unlock.
void GmunlockCreateItemImage(uint32_t frame, uint32_t unlockId)
{
    if (!unlockId)
        return;
    HGrTexture texture = UiIconGetUnlockTexture(unlockId);
    HGrMaterial material = UiMaterialFromTexture(texture);
    // The texture handle is done with once the material is made, while the material must stay open
    // until the image message was sent. Both are closed on every path, even if the picture frame
    // could not be created.
    HandleCloseSafe(texture);
    // The size must stay the one GmunlockPicture reports for an item, 52 by 64, since the layout
    // gives the frame that rectangle.
    CtlImgMaterialRec image{material, FramePoint{1, 1}, FramePoint{0, 0},
                            FramePoint{GMUNLOCK_ITEM_PICTURE_WIDTH, GMUNLOCK_PICTURE}};
    const uint32_t picture =
        FrameCreate(frame, 0, GM_UNLOCK_CHILD_ITEM_IMAGE, CtlImgProc, nullptr, nullptr);
    if (picture) {
        FrameSetMouseFlags(picture, 0, UI_CTL_MOUSE_ALL);
        FrameSendMessage(picture, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
    }
    HandleCloseSafe(material);
}

void GmunlockCreateSkillImage(uint32_t frame, uint32_t skill)
{
    const uint32_t image =
        FrameCreate(frame, 0, GM_UNLOCK_CHILD_SKILL_IMAGE, GmCtlSkillImageProc, nullptr, nullptr);
    if (!image)
        return;
    FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
    // The skill id travels as the message word itself; there is no record behind the pointer.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
}

void GmunlockCreateMissionImage(uint32_t frame, uint32_t mission)
{
    uint32_t param = mission;
    // Here the create parameter is the address of the mission id, unlike the skill image, which
    // gets its id by a message. The caption is left off, as the blurb shows the mission's name in
    // a text of its own.
    const uint32_t image =
        FrameCreate(frame, UI_MISSION_IMAGE_STYLE_NO_CAPTION, GM_UNLOCK_CHILD_MISSION_IMAGE,
                    UiMissionImageProc, &param, nullptr);
    if (image)
        FrameSetMouseFlags(image, 0, UI_CTL_MOUSE_ALL);
}

// Builds the whole blurb from its record: picture first, then the three texts. Nothing is shown
// yet. The blurb stays transparent until GmunlockShow, which needs both a known lifetime and the
// queue's turn.
void GmunlockCreate(CGmUnlockBlurb* blurb, const GmMsgUnlockBlurbRec* rec)
{
    const uint32_t frame = blurb->m_frameId;
    FrameSetOpacity(frame, 0);
    // Its children let the mouse through: a double click takes it away.
    FrameSetMouseFlags(frame, FRAME_MOUSE_LEFT, 0);
    // The kind must be checked before the record, and both before m_kind is set. A refused blurb
    // keeps the no-kind value, so its later messages go to the base and no timer or fade is ever
    // started for it.
    if (!rec || rec->kind >= GM_UNLOCK_KINDS || !GmUnlockBlurbIsValid(rec->kind, rec->data)) {
        // Nothing to show: the queue moves on at once.
        FrameNotifyParent(frame, UI_QUEUE_NOTIFY_DONE, 0, 0);
        return;
    }
    // From here on the kind is a valid index into the title and chat text tables.
    blurb->m_kind = rec->kind;
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    switch (rec->kind) {
        case GM_UNLOCK_HERO: {
            const auto* hero = static_cast<const GmunlockHero*>(rec->data);
            // The row is used without a null check; GmUnlockBlurbIsValid has already held the id
            // against the number of heroes.
            const ConstHero* row = ConstHeroGet(hero->hero);
            name = TextEncodeId(row->text[0]);
            description = TextEncodeId(row->text[2]);
            GmunlockCreateDoll(frame, *hero);
            break;
        }
        case GM_UNLOCK_ITEM: {
            const auto* item = static_cast<const AccountCliPvpSet*>(rec->data);
            name = item->name;
            // An empty description is turned into null, so that one test further down covers both
            // a missing and an empty text.
            description = item->description && item->description[0] ? item->description : nullptr;
            GmunlockCreateItemImage(frame, item->unlockId);
            break;
        }
        case GM_UNLOCK_MISSION: {
            const uint32_t mission = static_cast<const uint32_t*>(rec->data)[0];
            const ConstMissionClientData* row = ConstMissionGetClientData(mission);
            name = TextEncodeId(row->name);
            description = TextEncodeId(row->description);
            GmunlockCreateMissionImage(frame, mission);
            break;
        }
        // Only the skill kind can get here, because kinds out of range were refused above.
        default: {
            const uint32_t skill = static_cast<const uint32_t*>(rec->data)[0];
            name = TextEncodeId(ConstSkillGet(skill)->name);
            description = GmSkillGetDescriptionShort(skill);
            GmunlockCreateSkillImage(frame, skill);
            break;
        }
    }
    // The name is shown again in the chat line when the blurb shows.
    for (const char16_t* c = name; c && *c; ++c)
        blurb->m_nameCopy.Push(*c);
    // The terminator is pushed even when there is no name, so the copy is a valid string in either
    // case.
    blurb->m_nameCopy.Push(0);
    GmunlockText(frame, GM_UNLOCK_CHILD_TITLE, GMUNLOCK_HEADING_STYLES, GMUNLOCK_TITLE_TEXT_STYLE,
                 TextEncodeId(GM_UNLOCK_TITLES[rec->kind]));
    const uint32_t nameText = GmunlockText(frame, GM_UNLOCK_CHILD_NAME, GMUNLOCK_HEADING_STYLES,
                                           GMUNLOCK_NAME_TEXT_STYLE, name);
    if (nameText) {
        FrameSetUserData(nameText, rec->kind);
        const uint32_t color = UI_COLOR_LABEL;
        FrameSendMessage(nameText, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&color),
                         nullptr);
    }
    GmunlockText(frame, GM_UNLOCK_CHILD_DESCRIPTION, GMUNLOCK_TEXT_STYLES,
                 GMUNLOCK_DESCRIPTION_TEXT_STYLE, description);
    // An item without a description has nothing to read.
    if (rec->kind == GM_UNLOCK_ITEM && !description)
        blurb->m_lifetime = GM_UNLOCK_MIN_SECONDS;
}

// Reached from two sides: from GmunlockReady when the lifetime becomes known while the queue
// already has this item active, and from the activation message when the lifetime was known first.
// Whichever condition is met last starts the blurb.
void GmunlockShow(CGmUnlockBlurb* blurb)
{
    // A timer still running would otherwise end the new showing too early.
    FrameKillTimer(blurb->m_frameId, GMUNLOCK_TIMER);
    FrameFadeOpacity(blurb->m_frameId, 0, 1, GM_UNLOCK_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    // The timer also covers the fade-in: a lifetime of 6 seconds sets it to 7, which is one second
    // of fading and six at full opacity.
    FrameSetTimer(blurb->m_frameId, GMUNLOCK_TIMER, blurb->m_lifetime + GM_UNLOCK_FADE_SECONDS);
    const char16_t* name = blurb->m_nameCopy.Count() > 1 ? blurb->m_nameCopy.Ptr() : nullptr;
    // The name becomes a parameter inside another coded text, so it must be well formed first; if
    // it is not, the chat line is left out and the blurb still shows.
    if (name && TextValidateCoded(name))
        CommCliShowCodedText(CHAT_COMM_TYPE_NOTICE,
                             TextEncode(GM_UNLOCK_CHAT_TEXTS[blurb->m_kind], TEXT_PARAM_CODED_1,
                                        name, TEXT_PARAM_END));
}

void GmunlockFadeOut(CGmUnlockBlurb* blurb)
{
    // The fade may start before the timer ran out, when the queue removes the item; the timer must
    // not then start a second fade.
    FrameKillTimer(blurb->m_frameId, GMUNLOCK_TIMER);
    // The destroy flag hands the end of the frame to the fade, so no caller has to destroy it
    // afterwards.
    FrameFadeOpacity(blurb->m_frameId, 1, 0, GM_UNLOCK_FADE_SECONDS,
                     FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
}

// The lifetime is known: show now when the queue lets it.
void GmunlockReady(CGmUnlockBlurb* blurb)
{
    // If it is not this item's turn nothing is lost: the lifetime stays set, and the activation
    // message finds it.
    if (UiQueueItemIsActive(blurb->m_frameId))
        GmunlockShow(blurb);
}

void GmunlockOnDescriptionLaidOut(CGmUnlockBlurb* blurb)
{
    // The lifetime is worked out once. A later notice from the same text, or one from an item
    // whose lifetime was fixed at creation, must not show the blurb again.
    if (blurb->m_lifetime != 0)
        return;
    TArray<char16_t> text;
    // Reads the decoded text rather than the coded one, since the reading time depends on what the
    // player sees.
    CtlTextMlGetText(FrameGetChild(blurb->m_frameId, GM_UNLOCK_CHILD_DESCRIPTION), &text);
    text.Push(0);
    // A text worth 3 seconds still gets 6; one worth 10 keeps its 10. The result is never 0, so it
    // cannot be mistaken for a lifetime not yet known.
    blurb->m_lifetime = std::max(GmTextDisplaySeconds(text.Ptr()), GM_UNLOCK_MIN_SECONDS);
    GmunlockReady(blurb);
}

FramePoint GmunlockChildSize(uint32_t frame, uint32_t code, float width)
{
    const uint32_t child = FrameGetChild(frame, code);
    // The height limit is large enough to be no limit, so the text wraps by width alone. A missing
    // child counts as zero size, which keeps the sums in layout and measure valid.
    return child ? FrameMeasure(child, FramePoint{width, 1e6f}) : FramePoint{0, 0};
}

float GmunlockLineHeight()
{
    // Used as the blank line between the name and the description.
    return FrameTextStyleGetHeight(GMUNLOCK_DESCRIPTION_TEXT_STYLE);
}

// The picture at the left; right of it, from the top down, the title, the
// name and the description.
void GmunlockLayout(const CGmUnlockBlurb& blurb)
{
    const uint32_t frame = blurb.m_frameId;
    FramePoint pos, size;
    FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
    FramePoint pictureSize;
    const uint32_t picture = GmunlockPicture(frame, &pictureSize);
    float x = 0;
    if (picture) {
        // The y axis points up, so the top edge is at size.y. In a blurb of 300 by 100 a picture
        // of 64 sits at y 36, and the texts start at x 72 with a width of 228.
        FrameSetRect(picture, FramePoint{0, size.y - pictureSize.y}, pictureSize);
        x = pictureSize.x + GMUNLOCK_GAP;
    }
    // Keeps the width from going negative in a blurb narrower than its picture.
    const float width = std::max(size.x - x, 0.0f);
    float top = size.y;
    const FramePoint title = GmunlockChildSize(frame, GM_UNLOCK_CHILD_TITLE, width);
    if (const uint32_t child = FrameGetChild(frame, GM_UNLOCK_CHILD_TITLE))
        FrameSetRect(child, FramePoint{x, top - title.y}, FramePoint{width, title.y});
    // From here top is the upper edge of the next text. With a height of 100, a title 20 high goes
    // to y 80 and leaves top at 78; a name 16 high goes to y 62, and with a line height of 14 the
    // description hangs from 48.
    top -= title.y + GMUNLOCK_TITLE_GAP;
    const FramePoint name = GmunlockChildSize(frame, GM_UNLOCK_CHILD_NAME, width);
    if (const uint32_t child = FrameGetChild(frame, GM_UNLOCK_CHILD_NAME))
        FrameSetRect(child, FramePoint{x, top - name.y}, FramePoint{width, name.y});
    top -= name.y + GmunlockLineHeight();
    const FramePoint description = GmunlockChildSize(frame, GM_UNLOCK_CHILD_DESCRIPTION, width);
    // The clamp keeps the description's lower edge inside the blurb when the texts need more
    // height than there is.
    if (const uint32_t child = FrameGetChild(frame, GM_UNLOCK_CHILD_DESCRIPTION))
        FrameSetRect(child, FramePoint{x, std::max(top - description.y, 0.0f)},
                     FramePoint{width, description.y});
}

void GmunlockMeasure(const CGmUnlockBlurb& blurb, FrameMeasureRec* rec)
{
    if (!rec || !rec->size)
        return;
    const uint32_t frame = blurb.m_frameId;
    FramePoint pictureSize;
    GmunlockPicture(frame, &pictureSize);
    const float within = std::max(rec->maxWidth, GMUNLOCK_MIN_MEASURE_WIDTH);
    const FramePoint title = GmunlockChildSize(frame, GM_UNLOCK_CHILD_TITLE, within);
    const FramePoint name = GmunlockChildSize(frame, GM_UNLOCK_CHILD_NAME, within);
    const FramePoint description = GmunlockChildSize(frame, GM_UNLOCK_CHILD_DESCRIPTION, within);
    // The picture stands beside the texts, so widths add up and the taller side decides the
    // height. A title of 120 by 20, a name of 150 by 16, a description of 200 by 40, a line of 14
    // and a picture of 64 give 272 by 94. The gap is added even without a picture.
    FrameAnswerMeasure(
        rec, FramePoint{std::max({title.x, name.x, description.x}) + pictureSize.x + GMUNLOCK_GAP,
                        std::max(title.y + 4 + name.y + GmunlockLineHeight() + description.y,
                                 pictureSize.y)});
}

void CGmUnlockBlurb::OnCreate(void* msg)
{
    GmunlockCreate(this, FrameCreateParam<GmMsgUnlockBlurbRec>(msg));
    KeepFromBase();
}

void CGmUnlockBlurb::OnChildNotify(void* msg)
{
    // Returning before KeepFromBase is what leaves the message to the base; the other handlers use
    // the same pattern.
    if (!HasKind())
        return;
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    // Only the description decides the reading time, so the same notice from the title or the name
    // is not acted on.
    if (rec->childCode == GM_UNLOCK_CHILD_DESCRIPTION && rec->notifyId == CTLTEXTML_NOTIFY_DECODED)
        GmunlockOnDescriptionLaidOut(this);
    KeepFromBase();
}

// Comes only to blurbs with a doll, as GmunlockCreateDoll registers the message. The doll is told
// the frame's current opacity each time, through fade-in and fade-out alike.
void CGmUnlockBlurb::OnFrameTime(void* /*msg*/)
{
    if (!HasKind())
        return;
    if (const uint32_t doll = FrameGetChild(m_frameId, GM_UNLOCK_CHILD_DOLL)) {
        float alpha = FrameGetOpacity(m_frameId);
        FrameSendMessage(doll, GM_DOLL_MSG_ALPHA, &alpha, nullptr);
    }
}

void CGmUnlockBlurb::OnSize(void* /*msg*/)
{
    if (HasKind())
        GmunlockLayout(*this);
}

void CGmUnlockBlurb::OnMeasure(void* msg)
{
    if (!HasKind())
        return;
    GmunlockMeasure(*this, static_cast<FrameMeasureRec*>(msg));
    KeepFromBase();
}

void CGmUnlockBlurb::OnTimer(void* msg)
{
    // Other timers on this frame are left to the base.
    if (!HasKind() || static_cast<const FrameTimerRec*>(msg)->timerId != GMUNLOCK_TIMER)
        return;
    GmunlockFadeOut(this);
    // The queue is released when the fade-out starts and not when it ends, so it need not wait for
    // the fade.
    FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_RELEASE, 0, 0);
    KeepFromBase();
}

} // namespace

bool GmUnlockBlurbIsValid(uint32_t kind, const void* data)
{
    if (!data) {
        LOG_AT(2, "Unlock notice of kind %u without its record; dropped", kind);
        return false;
    }
    // Each kind's record begins with its id, so the first word can be read before the kind is
    // looked at. The null check above has to come first.
    const uint32_t id = *static_cast<const uint32_t*>(data);
    bool valid = false;
    switch (kind) {
        case GM_UNLOCK_HERO:
            // Hero 0 is refused, whereas item and mission ids may be 0.
            valid = id != 0 && id < CONST_HEROES;
            break;
        case GM_UNLOCK_ITEM:
            // The name is required because it is what the blurb announces; a missing description
            // is allowed and handled at creation.
            valid = id < ITEM_PVP_UNLOCK_COUNT &&
                    static_cast<const AccountCliPvpSet*>(data)->name != nullptr;
            break;
        case GM_UNLOCK_MISSION:
            valid = id < MISSIONS;
            break;
        case GM_UNLOCK_SKILL:
            valid = id < ConstSkillGetTable().count && id != CONST_SKILL_NONE;
            break;
        default:
            LOG_AT(2, "Unlock notice of unknown kind %u; dropped", kind);
            // Leaves at once, so that an unknown kind is logged once and not again as an unknown
            // id.
            return false;
    }
    if (!valid)
        LOG_AT(2, "Unlock notice of kind %u for unknown id %u; dropped", kind, id);
    return valid;
}

float GmUnlockBlurbGetLifetime(uint32_t frame)
{
    return FrameAsk<float>(frame, GM_UNLOCK_MSG_GET_LIFETIME);
}

// Works in two steps. The first switch answers the base query, which needs no object, and passes
// ordinary messages to the class's handlers; the five listed ones go on to the second switch with
// the object in hand. Messages that leave the second switch by a break still reach the base.
int32_t UnlockBlurbItemProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            *rec->baseProc = UiCtlTipProc;
            *rec->baseFlags |= UI_CTL_DLG_FLAG_THIN;
            return 0;
        }
        case GM_UNLOCK_MSG_GET_LIFETIME:
        case FRAME_MSG_CREATED:
        case UI_QUEUE_ITEM_MSG_ACTIVATED:
        case UI_QUEUE_ITEM_MSG_REMOVE:
        case FRAME_MSG_BUTTON_DOWN:
            break;
        default:
            return UiCtlBoundProc<CGmUnlockBlurb>(hdr, msg, out);
    }
    CGmUnlockBlurb* blurb = UiCtlInstanceOf<CGmUnlockBlurb>(hdr);
    // A blurb whose record was refused has no lifetime to tell and nothing to show or fade.
    if (!blurb->HasKind())
        return FrameCallBaseProc(hdr, msg, out);
    switch (hdr->msgId) {
        case GM_UNLOCK_MSG_GET_LIFETIME:
            FrameAnswerValue<float>(out, blurb->m_lifetime);
            return 0;
        case FRAME_MSG_CREATED:
            // An item without a description is ready at once.
            if (blurb->m_lifetime != 0)
                GmunlockReady(blurb);
            break;
        case UI_QUEUE_ITEM_MSG_ACTIVATED:
            // With the lifetime still 0 the description is not decoded yet;
            // GmunlockOnDescriptionLaidOut shows the blurb when it is, as the item is active by
            // then.
            if (blurb->m_lifetime != 0)
                GmunlockShow(blurb);
            return 0;
        case UI_QUEUE_ITEM_MSG_REMOVE:
            // Asks the queue to leave the frame up, because the fade-out started next destroys it
            // when it ends.
            UiQueueItemKeepShown(out);
            GmunlockFadeOut(blurb);
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            // A double click destroys the frame and its object: handled here,
            // where nothing of the object is touched after it.
            const auto* rec = static_cast<const FrameMouseRec*>(msg);
            // Single clicks and other buttons go on to the base.
            if (rec && rec->button == 0 && (rec->doubleClick & 1)) {
                FrameDestroy(hdr->frameId);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}
