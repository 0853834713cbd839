// Names with an optional description line, party texts over other players
// in an outpost, and speech bubbles.
#include "game/ui/game/agenttext/atname.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlimage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/frame/frmodel.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/text.h"
#include "game/agentview/agentview.h"
#include "game/agentview/avview.h"
#include "game/char/cli/charcliapi.h"
#include "game/chat/ctfilter.h"
#include "game/pref/pref.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/dialog/dlgoptgeneral.h"
#include "game/ui/game/agenttext.h"
#include "game/ui/game/agenttext/atbase.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/camera/gmcam.h"
#include "game/ui/game/view/gmview.h"
#include "game/ui/game/agents/gmagentlabel.h"
#include "game/ui/game/chat/gmchatlog.h"
#include "game/ui/game/view/gmmsg.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// The agent view's name-plate record is read as a name record.
static_assert(sizeof(AtNameRec) == sizeof(AvPlateMsg) &&
              offsetof(AtNameRec, desc) == offsetof(AvPlateMsg, secondText));

namespace {

// Handles the messages of three kinds of text that keep clear of one another: names, party texts
// and speech bubbles. Each procedure binds its object on create, fills child frames from the
// record, then answers measure and layout requests from those children; unhandled messages go to
// AtBaseProc. A name can be updated in place and fades with distance. A bubble stays hidden until
// its child reports the decoded text, which is then filtered, timed and drawn by the bubble
// itself. AtPartyInit must have made the shared icon list before a party text with an icon is
// created.
const uint32_t ATNAME_CHILD_STYLES = FRAME_STYLE_PARENT_RELAYOUT;
const uint32_t ATNAME_ART_MARK = 379423;
const uint32_t ATNAME_ART_BORDER = 143005;
const uint32_t ATNAME_ART_PARTY_ICON = 9125;
const uint32_t ATNAME_ART_BUBBLE = 144538;
const float ATNAME_WIDTH_LIMIT = 400;
const float ATMONOLOG_WIDTH_LIMIT = 256;
const unsigned ATMONOLOG_TRUNCATE_AT = 31;
// 28 units plus three dots make 31 again, so a shortened text is as long as the longest one left
// whole.
const unsigned ATMONOLOG_TRUNCATE_KEEP = 28;
const uint32_t ATMONOLOG_TIMER = 0;

HFrameImageList s_atPartyIcons = nullptr;

class AtName : public AtAvoid
{
  public:
    using AtAvoid::AtAvoid;
};

class AtParty : public AtAvoid
{
  public:
    using AtAvoid::AtAvoid;
    uint32_t m_color = 0;
};

class AtMonolog : public AtAvoid
{
  public:
    using AtAvoid::AtAvoid;
    // The filtered string that is measured and drawn. Its partner below keeps the decoded text as
    // it came, so that a new filter level can start afresh.
    std::u16string m_text;
    std::u16string m_unfiltered;
};

void AtnameSetLine(uint32_t child, const char16_t* coded, uint32_t color, uint32_t textStyle,
                   uint32_t markup)
{
    CtlTextMlSetCoded(child, coded);
    // A colour whose alpha byte is 0 counts as not given, and the line keeps the colour it has.
    if (color >> 24)
        CtlTextMlSetTextColor(child, color);
    CtlTextMlSetTextFlags(child, markup | 0x10);
    FrameSetTextStyle(child, int32_t(textStyle));
}

void AtnameUpdateOpacity(AtBase* text)
{
    // For an agent that is gone the last opacity stays, as there is no position to measure from.
    if (!AvValidate(text->m_agent))
        return;
    float eye[3], target[3], fov;
    GmCamGetView(eye, target, &fov);
    AvPoint3 p;
    AvGetPosition(&p, text->m_agent);
    const float dx = eye[0] - p.x, dy = eye[1] - p.y, dz = eye[2] - p.z;
    FrameSetOpacity(text->m_frameId, AtNameOpacity(dx * dx + dy * dy + dz * dz));
}

void AtnameApplyOpaquePref(AtBase* text)
{
    // With the preference on, the time messages are dropped too, since the next one would put the
    // distance fade back. Turning it off updates at once instead of waiting for the next time
    // message.
    if (PrefGetFlag(AT_NAME_PREF_OPAQUE)) {
        FrameUnregisterMessage(text->m_frameId, FRAME_MSG_TIME);
        FrameSetOpacity(text->m_frameId, 1);
    } else {
        FrameRegisterMessage(text->m_frameId, FRAME_MSG_TIME);
        AtnameUpdateOpacity(text);
    }
}

// Lines and flags from a record; a new name also takes the character's mark.
void AtnameApply(AtBase* text, const AtNameRec& rec)
{
    const uint32_t frame = text->m_frameId;
    // A missing or empty description hides the line and leaves its old text in place; measuring,
    // arranging and drawing all ask whether the line is shown, so the stale text takes no room.
    const bool hasDesc = rec.desc && rec.desc[0];
    AtnameSetLine(FrameGetChild(frame, 0), rec.name, rec.nameColor, rec.nameTextStyle,
                  rec.nameMarkupStyle);
    const uint32_t desc = FrameGetChild(frame, 1);
    if (hasDesc)
        AtnameSetLine(desc, rec.desc, rec.descColor, rec.descTextStyle, rec.nameMarkupStyle);
    FrameShow(desc, hasDesc);
    FrameSetDepth(frame, rec.depth);
    // Clears just the three flags the record decides and then sets them anew. The mark and the
    // hidden state come from elsewhere and must survive an update.
    const uint32_t keep =
        text->m_flags & ~(AT_FLAG_DARK_BACKGROUND | AT_FLAG_BACKGROUND | AT_FLAG_SELECTABLE);
    text->m_flags = keep | (rec.depth > -3 ? AT_FLAG_DARK_BACKGROUND : 0) |
                    (rec.background ? AT_FLAG_BACKGROUND : 0) |
                    (rec.selectable ? AT_FLAG_SELECTABLE : 0);
}

bool AtnameCreate(AtBase* text, const AtNameRec* rec)
{
    if (!rec || !rec->name) {
        LOG_AT(2, "A name without its record or text was dropped");
        return false;
    }
    text->m_agent = rec->agent;
    // Codes 0 and 1 are how the other functions find the name and description lines. Both must
    // exist before AtnameApply, which looks them up.
    for (uint32_t code = 0; code < 2; ++code) {
        const uint32_t child = FrameCreate(text->m_frameId, ATNAME_CHILD_STYLES, code,
                                           CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(child, 0, UI_CTL_MOUSE_ALL);
    }
    AtnameApply(text, *rec);
    // The top bit of the character flags is the mark; AV_MSG_CHAR_STATUS later keeps it current
    // through the same bit.
    if (AvCharGetFlags(rec->agent) & 0x80000000u)
        text->m_flags |= AT_FLAG_MARKED;
    AtBaseHide(text);
    AtnameApplyOpaquePref(text);
    FrameRegisterMessage(text->m_frameId, AT_NAME_UI_MSG_UPDATE);
    FrameRegisterMessage(text->m_frameId, PREF_MSG_FLAG_CHANGED);
    return true;
}

void AtnameMeasure(uint32_t frame, FrameMeasureRec* rec)
{
    const FramePoint limits{std::min(rec->maxWidth, ATNAME_WIDTH_LIMIT), rec->maxHeight};
    const uint32_t name = FrameGetChild(frame, 0);
    const uint32_t desc = FrameGetChild(frame, 1);
    // This is the state of a name whose record was dropped at creation: it has no lines, so it
    // reports no size.
    if (!name || !desc) {
        LOG_AT(2, "AtName with no name or desc; child codes:");
        for (uint32_t c = FrameGetRelative(frame, 1, 0); c; c = FrameGetRelative(c, 5, 0))
            LOG_AT(2, "%u", FrameGetCode(c));
        FrameAnswerMeasure(rec, FramePoint{0, 0});
        return;
    }
    const FramePoint a = FrameMeasure(name, limits);
    const FramePoint b = FrameIsShown(desc) ? FrameMeasure(desc, limits) : FramePoint{0, 0};
    // Adds a unit on each side, plus a gap if there is a description. A name of 80 x 14 over a
    // description of 60 x 12 gives 82 x (14 + 12 + 1 + 5) = 82 x 32. AtnameArrange relies on these
    // sums.
    FrameAnswerMeasure(rec, FramePoint{std::max(a.x, b.x) + 2, a.y + b.y + 1 + (b.y != 0 ? 5 : 0)});
}

void AtnameArrange(uint32_t frame, float width, float height)
{
    const uint32_t name = FrameGetChild(frame, 0);
    const uint32_t desc = FrameGetChild(frame, 1);
    if (!name)
        return;
    // Measured again with the border taken off, so the name wraps as it did in AtnameMeasure and
    // the description gets the height left over.
    const FramePoint s =
        FrameMeasure(name, FramePoint{std::min(width - 2, ATNAME_WIDTH_LIMIT), height - 1});
    // Continuing the 82 x 32 example: the name sits at y = 32 - 14 - 1 = 17, and the description
    // below gets 32 - 14 - 6 = 12 units from y = 1, which leaves 4 between the lines.
    FrameSetRectFlags(name, FramePoint{1, height - s.y - 1}, s,
                      FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    if (desc && FrameIsShown(desc))
        FrameSetRectFlags(desc, FramePoint{1, 1}, FramePoint{width - 2, height - s.y - 6},
                          FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

void AtnameDrawContent(AtBase* text, const FrameMsgHdr* hdr, void* msg, void* out)
{
    const auto& rec = *static_cast<const FrameContentBuiltRec*>(msg);
    const uint32_t frame = text->m_frameId;
    const FrameRect& r = rec.frameRect;
    // The mark: a square just right of the text.
    if ((text->m_flags & AT_FLAG_MARKED) && (rec.invalidLayers & 0x20))
        UiCtlDrawArt(
            frame,
            FrameRect{r.right - 2, r.bottom - 3, r.right + 8 + (r.top - r.bottom), r.top + 7},
            ATNAME_ART_MARK, GrDims{32, 32}, GrPos{0, 0}, GrDims{32, 32}, 5, nullptr,
            GR_TEXOP_BLEND_ALPHA);
    if (!(text->m_flags & AT_FLAG_BACKGROUND))
        return;
    const uint32_t desc = FrameGetChild(frame, 1);
    // A name alone uses the shared background of AtBaseProc. With a description the bordered art
    // is drawn instead, 7 units wider on each side and 9 taller at top and bottom.
    if (!desc || !FrameIsShown(desc)) {
        AtBaseProc(hdr, msg, out);
        return;
    }
    if (rec.invalidLayers & 1)
        UiCtlDrawBorderArt(frame, FrameRect{r.left - 7, r.bottom - 9, r.right + 7, r.top + 9},
                           ATNAME_ART_BORDER, GrDims{32, 32}, 0, nullptr, GR_TEXOP_BLEND_ALPHA);
}

} // namespace

float AtNameOpacity(float distanceSquared)
{
    // Works on squared distances and so needs no root. Up to 1000 units the name is opaque, from
    // 3000 on it stays at 0.55; a squared distance of 5000000 gives t = 0.5 and opacity 0.775.
    const float t = std::clamp((distanceSquared - 1000000.0f) / 8000000.0f, 0.0f, 1.0f);
    return 0.55f + 0.45f * (1 - t);
}

int32_t AtNameProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    AtBase* text = AtBaseGet(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            auto* name = UiCtlBind<AtName>(hdr, hdr->frameId);
            const auto* rec = FrameCreateParam<AtNameRec>(msg);
            // The object is bound either way; a refused record leaves a hidden name without lines.
            if (!AtnameCreate(name, rec))
                AtBaseHide(name);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            UiCtlUnbind(hdr);
            return 0;
        case FRAME_MSG_CONTENT_BUILT:
            if (text && msg)
                AtnameDrawContent(text, hdr, msg, out);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // The lines are looked up by code on each use, so losing one while the name lives on
            // is worth a log entry. During the name's own destruction it is expected.
            if (rec && rec->notifyId == FRAME_NOTIFY_DESTROYED && !FrameIsDestroying(hdr->frameId))
                LOG_AT(2, "A name lost its line %u", rec->childCode);
            return 0;
        }
        case FRAME_MSG_RECT_CHANGED: {
            if (msg) {
                const FramePoint size = FrameRectChangedSize(msg);
                AtnameArrange(hdr->frameId, size.x, size.y);
            }
            return 0;
        }
        case FRAME_MSG_MEASURE:
            if (msg)
                AtnameMeasure(hdr->frameId, static_cast<FrameMeasureRec*>(msg));
            return 0;
        case FRAME_MSG_TIME:
            if (text)
                AtnameUpdateOpacity(text);
            return 0;
        case AV_MSG_CHAR_STATUS: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            // The first word of the message is the agent, the second its flags. The agent is
            // compared so that another character's status cannot set this mark.
            if (!text || !rec || rec[0] != text->m_agent) {
                LOG_AT(2, "A name's status for another agent was dropped");
                return 0;
            }
            text->m_flags = (rec[1] & 0x80000000u) ? (text->m_flags | AT_FLAG_MARKED)
                                                   : (text->m_flags & ~AT_FLAG_MARKED);
            FrameInvalidateLayers(hdr->frameId, 0x20);
            return 0;
        }
        case AT_NAME_UI_MSG_UPDATE: {
            const auto* rec = static_cast<const AtNameRec*>(msg);
            if (!text || !rec || !rec->name || rec->agent != text->m_agent) {
                LOG_AT(2, "A name update without its text or for another agent was dropped");
                return 0;
            }
            AtnameApply(text, *rec);
            // The background is redrawn because its style may have changed with the flags; the
            // mark's layer is added when there is a mark to move with the new size.
            FrameInvalidateLayers(hdr->frameId, (text->m_flags & AT_FLAG_MARKED) ? 0x21 : 0x1);
            return 0;
        }
        case PREF_MSG_FLAG_CHANGED: {
            const auto* rec = static_cast<const uint32_t*>(msg);
            if (text && rec && rec[0] == AT_NAME_PREF_OPAQUE)
                AtnameApplyOpaquePref(text);
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Party texts

namespace {

void AtpartyCreate(AtParty* text, const AgentTextMarkerRec& rec)
{
    const uint32_t frame = text->m_frameId;
    text->m_agent = CharCliPlayerGetAgent(rec.playerId);
    // Above 1 the text is a number with an icon (children 4 and 6); otherwise it is a single
    // player label (child 5). AtpartyTextChild and the layout tell the two forms apart by which
    // child exists.
    if (rec.linkValue > 1) {
        CtlImageRecord image{s_atPartyIcons, 0};
        FrameCreate(frame, FRAME_STYLE_PARENT_RELAYOUT, 6,
                    CtlImageListProc, &image, nullptr);
        const uint32_t number = FrameCreate(
            frame, CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_CENTER, 4,
            CtlTextProc, nullptr, nullptr);
        CtlTextSetCoded(
            number, TextEncode(UI_TEXT_NUMBER, TEXT_PARAM_NUMBER_1, rec.linkValue, TEXT_PARAM_END));
        CtlTextSetColor(number, rec.color);
        CtlTextSetFlags(number, 16);
    } else {
        const uint32_t label = FrameCreate(frame,
                                           AGENT_LABEL_STYLE_CHARACTER | AGENT_LABEL_STYLE_NO_NAME |
                                               FRAME_STYLE_PARENT_RELAYOUT,
                                           5, AgentLabelProc, nullptr, nullptr);
        // The label's messages take plain numbers in the pointer argument; the casts carry values,
        // not addresses.
        FrameSendMessage(label, AGENT_LABEL_MSG_SET_PLAYER,
                         reinterpret_cast<void*>(uintptr_t(rec.playerId)), nullptr);
        FrameSendMessage(label, AGENT_LABEL_MSG_SET_COLOR,
                         reinterpret_cast<void*>(uintptr_t(rec.color)), nullptr);
        FrameSendMessage(label, AGENT_LABEL_MSG_SET_STYLE, reinterpret_cast<void*>(uintptr_t(16)),
                         nullptr);
    }
    text->m_color = rec.color;
    FrameSetTextStyle(frame, 0);
    AtBaseHide(text);
    text->m_flags |= AT_FLAG_BACKGROUND | AT_FLAG_SELECTABLE | AT_FLAG_ANCHOR_HEAD;
}

uint32_t AtpartyTextChild(uint32_t frame)
{
    const uint32_t number = FrameGetChild(frame, 4);
    return number ? number : FrameGetChild(frame, 5);
}

} // namespace

int32_t AtPartyProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            auto* party = UiCtlBind<AtParty>(hdr, hdr->frameId);
            const auto* rec = FrameCreateParam<AgentTextMarkerRec>(msg);
            if (rec)
                AtpartyCreate(party, *rec);
            else {
                LOG_AT(2, "A party text without its record was dropped");
                AtBaseHide(party);
            }
            return 0;
        }
        case FRAME_MSG_DESTROY:
            UiCtlUnbind(hdr);
            return 0;
        case FRAME_MSG_CONTENT_BUILT:
            return 0;
        case FRAME_MSG_RECT_CHANGED: {
            if (!msg)
                return 0;
            const FramePoint size = FrameRectChangedSize(msg);
            const uint32_t child = AtpartyTextChild(hdr->frameId);
            float w = 0;
            if (child) {
                const FramePoint s = FrameMeasure(child, size);
                // The width is remembered for the icon, which goes one unit after the text: the
                // text covers 2 to w + 2 and the icon starts at w + 3. A missing text child puts
                // the icon at 2.
                w = s.x;
                FrameSetRectFlags(child, FramePoint{2, (size.y - s.y) * 0.5f}, s,
                                  FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
            }
            if (const uint32_t icon = FrameGetChild(hdr->frameId, 6))
                FrameSetRectFlags(icon, FramePoint{child ? w + 3 : 2, (size.y - 16) * 0.5f},
                                  FramePoint{16, 16}, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            if (!rec)
                return 0;
            const uint32_t child = AtpartyTextChild(hdr->frameId);
            FramePoint s = child ? FrameMeasure(child, FramePoint{rec->maxWidth, rec->maxHeight})
                                 : FramePoint{0, 0};
            if (FrameGetChild(hdr->frameId, 6)) {
                // The icon's 16 units and the gap of 1 before it. With a text 10 wide the whole is
                // 10 + 17 + 4 = 31, and the icon ends at 29, two units from the edge.
                s.x += 17;
                s.y = std::max(s.y, 16.0f);
            }
            FrameAnswerMeasure(msg, FramePoint{s.x + 4, s.y + 4});
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, msg, out);
}

// ---------------------------------------------------------------------------
// Speech bubbles

void AtMonologStripParagraphs(std::u16string* text)
{
    // Copies the pieces between paragraph marks, so "a<p>b" becomes "ab". The scan ends at the
    // first "<" that opens something else, and the remainder is copied unchanged.
    std::u16string out;
    out.reserve(text->size());
    size_t pos = 0;
    for (;;) {
        const size_t open = text->find(u'<', pos);
        if (open == std::u16string::npos || text->compare(open, 3, u"<p>") != 0)
            break;
        out.append(*text, pos, open - pos);
        pos = open + 3;
    }
    out.append(*text, pos, std::u16string::npos);
    ASSERT_MSG(text->size() >= out.size(), "text->Count() >= newText.Count()");
    *text = std::move(out);
}

void AtMonologFilter(std::u16string* text, unsigned filterLevel, bool truncate)
{
    // Links "[name;code]" keep their name.
    std::u16string out;
    out.reserve(text->size());
    size_t segment = 0, pos = 0;
    for (;;) {
        // Each round copies up to the semicolon and resumes at the closing bracket: "Hi
        // [Sword;abc]!" becomes "Hi [Sword" and then "]!". A link with a missing or empty part
        // ends the search, and the rest is kept as it stands.
        const size_t open = text->find(u'[', pos);
        if (open == std::u16string::npos)
            break;
        const size_t semi = text->find(u';', open + 1);
        if (semi == std::u16string::npos || semi == open + 1)
            break;
        const size_t close = text->find(u']', semi + 1);
        if (close == std::u16string::npos || close == semi + 1)
            break;
        out.append(*text, segment, semi - segment);
        segment = close;
        pos = close + 1;
    }
    out.append(*text, segment, std::u16string::npos);
    *text = std::move(out);
    AtMonologStripParagraphs(text);
    ChatFilterText(text->data(), filterLevel);
    // The filter works on the buffer in place, so the string's length is taken again from its
    // terminator.
    text->resize(std::char_traits<char16_t>::length(text->c_str()));
    // Shortening comes last: links and paragraph marks no longer count towards the limit, and the
    // filter has seen whole words instead of one cut at the end. A text of 31 units stays whole,
    // one of 32 becomes 28 and three dots.
    if (truncate && text->size() > ATMONOLOG_TRUNCATE_AT) {
        text->resize(ATMONOLOG_TRUNCATE_KEEP);
        text->append(u"...");
    }
}

namespace {

void AtmonologDraw(AtMonolog* text, const FrameContentBuiltRec& rec)
{
    if (!(rec.invalidLayers & 1))
        return;
    const uint32_t frame = text->m_frameId;
    const FrameRect& r = rec.frameRect;
    // How far the agent's anchor lies from the bubble's left edge, held within the box because a
    // bubble kept inside the view may no longer be centred on its agent.
    const float a = std::clamp(text->m_anchor.x - text->m_pos.x, 0.0f,
                               std::max(0.0f, text->m_rect.right - text->m_rect.left));
    // Left edge of the 8 unit column that holds the tail, set so its middle meets the anchor but
    // never cuts into the 4 unit corners. At width 100 an anchor at 50 gives 46, one at 0 gives 4
    // and one at 100 gives 88.
    const float tail = std::max(4.0f, std::min(a - 4, (r.right - r.left) - 12));
    const float xs[6] = {r.left,      r.left + 4, r.left + tail, r.left + tail + 8,
                         r.right - 4, r.right};
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const float ys[4] = {r.top, r.top - 4, r.bottom + 10, r.bottom};
    const float vs[4] = {0, 0.0625f, 0.84375f, 1};
    float vertices[24][5];
    for (unsigned c = 0; c < 6; ++c)
        for (unsigned w = 0; w < 4; ++w) {
            // Vertices run down each column, so the next column is 4 further on and the next row
            // 1. Six columns by four rows make 15 cells of two triangles, which is where the 90
            // indices come from.
            float* v = vertices[c * 4 + w];
            v[0] = xs[c];
            v[1] = ys[w];
            v[2] = 0;
            v[3] = us[c];
            v[4] = vs[w];
        }
    uint16_t indices[90];
    unsigned n = 0;
    for (unsigned c = 0; c < 5; ++c)
        for (unsigned w = 0; w < 3; ++w) {
            const uint16_t i = uint16_t(c * 4 + w);
            const uint16_t tri[6] = {i, uint16_t(i + 4), uint16_t(i + 5),
                                     i, uint16_t(i + 5), uint16_t(i + 1)};
            for (uint16_t t : tri)
                indices[n++] = t;
        }
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(ATNAME_ART_BUBBLE, name);
    HGrMaterial material = FrModelArtMaterial(name, GR_TEXOP_BLEND_ALPHA, 402);
    HGrGeoset geoset = GrGeosetCreate(24, GR_FVF_POSITION_TEX1, vertices, 90, indices, 0);
    // The frame's current opacity goes into the top byte of the model colour, rounded down: 0.5
    // gives 127.
    const uint32_t color = 0x00FFFFFFu | (uint32_t(std::floor(FrameGetOpacity(frame) * 255)) << 24);
    HGrModel model =
        (geoset && material) ? GrModelCreate(1, &geoset, &material, nullptr, &color) : nullptr;
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    if (model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        FrameSetLayerModels(frame, 1, &model, 1);
        // The layer has been given the model, so this function drops its own handle; a bubble is
        // built anew on each redraw of the layer and would otherwise leak one each time.
        HandleClose(model);
    }
    if (!text->m_text.empty())
        FrameSetLayerText(frame, text->m_text.c_str(), unsigned(text->m_text.size()),
                          FrameRect{0, 0, rec.clientWidth, rec.clientHeight}, 0, -1, 0, 0, nullptr,
                          nullptr, FRAME_TEXT_LAYER);
}

void AtmonologDecoded(AtMonolog* text)
{
    TArray<char16_t> decoded;
    CtlTextGetText(FrameGetChild(text->m_frameId, 3), &decoded);
    unsigned count = decoded.Count();
    // Trailing terminators are cut off, or they would count as characters when the text is
    // measured and drawn.
    while (count && !decoded[count - 1])
        --count;
    text->m_text.assign(decoded.Ptr(), count);
    text->m_unfiltered = text->m_text;
    AtMonologFilter(&text->m_text, PrefGetChatFilterLevel(), text->m_flags & AT_FLAG_TRUNCATE);
    // In a bubble AT_FLAG_MARKED means that the record set a duration and its timer already runs.
    // Otherwise the time to read is worked out here from the text as shown, after filtering and
    // shortening.
    if (!(text->m_flags & AT_FLAG_MARKED))
        FrameSetTimer(text->m_frameId, ATMONOLOG_TIMER, GmTextDisplaySeconds(text->m_text.c_str()));
    AtBaseShow(text);
    FrameInvalidateContent(text->m_frameId);
}

void AtmonologCreate(AtMonolog* text, const GmViewMonologueRec& rec)
{
    const uint32_t frame = text->m_frameId;
    text->m_agent = rec.agent;
    if (rec.kind)
        text->m_flags |= AT_FLAG_TRUNCATE;
    // Given in milliseconds while the timer takes seconds: 2500 becomes 2.5. The flag keeps
    // AtmonologDecoded from replacing this timer with its own.
    if (rec.durationMs) {
        FrameSetTimer(frame, ATMONOLOG_TIMER, float(rec.durationMs) / 1000);
        text->m_flags |= AT_FLAG_MARKED;
    }
    // This hidden child serves to decode the text and report when it is ready. The bubble copies
    // the result and draws it in its own layer, so the child is never shown.
    const uint32_t child = FrameCreate(frame, CTLTEXT_STYLE_MODEL | FRAME_STYLE_HIDDEN, 3,
                                       CtlTextProc, nullptr, nullptr);
    CtlTextSetCoded(child, rec.text ? rec.text : u"");
    CtlTextSetModelColor(child, 0xffffffff);
    FrameRegisterMessage(frame, DLG_OPT_MSG_CHAT_FILTER);
    FrameEnable(frame, 0);
    text->m_flags |= AT_FLAG_ANCHOR_HEAD;
}

} // namespace

int32_t AtMonologProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    auto* text = static_cast<AtMonolog*>(AtBaseGet(hdr));
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            auto* bubble = UiCtlBind<AtMonolog>(hdr, hdr->frameId);
            // Hidden before the record is read, so an empty box does not appear while the text is
            // being decoded, or at all if the record is missing.
            AtBaseHide(bubble);
            const auto* rec = FrameCreateParam<GmViewMonologueRec>(msg);
            if (rec)
                AtmonologCreate(bubble, *rec);
            else
                LOG_AT(2, "A speech bubble without its record was dropped");
            return 0;
        }
        case FRAME_MSG_DESTROY:
            UiCtlUnbind(hdr);
            return 0;
        case FRAME_MSG_CONTENT_BUILT:
            if (text && msg)
                AtmonologDraw(text, *static_cast<const FrameContentBuiltRec*>(msg));
            return 0;
        case FRAME_MSG_GET_MARGINS:
            if (out)
                UiCtlSetBorder(out, 4, 10, 4, 4);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            if (text && rec && rec->childCode == 3 && rec->notifyId == CTLTEXT_NOTIFY_DECODED)
                AtmonologDecoded(text);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* rec = static_cast<FrameMeasureRec*>(msg);
            if (!text || !rec)
                return 0;
            const float limit = std::min(rec->maxWidth, ATMONOLOG_WIDTH_LIMIT);
            FramePoint s{0, 0};
            // Before decoding there is nothing to measure, and the answer is the bare 2 x 2.
            if (!text->m_text.empty())
                s = FrameMeasureText(hdr->frameId, text->m_text.c_str(),
                                     unsigned(text->m_text.size()),
                                     FrameRect{0, 0, limit, rec->maxHeight}, 0, -1, 0, nullptr);
            FrameAnswerMeasure(msg, FramePoint{s.x + 2, s.y + 2});
            return 0;
        }
        case FRAME_MSG_TIMER: {
            const auto* rec = static_cast<const FrameTimerRec*>(msg);
            if (rec && rec->timerId == ATMONOLOG_TIMER) {
                // Stopped first so that a further tick cannot begin the fade again; the fade
                // destroys the frame when it is done.
                FrameKillTimer(hdr->frameId, ATMONOLOG_TIMER);
                FrameFadeOpacity(hdr->frameId, 1, 0, 1, FRAME_FADE_DESTROY);
            }
            return 0;
        }
        case DLG_OPT_MSG_CHAT_FILTER: {
            const auto* level = static_cast<const uint32_t*>(msg);
            if (text && level && !text->m_text.empty() && !text->m_unfiltered.empty()) {
                // Filtering starts from the kept original, because words removed at a stricter
                // level cannot be recovered from the filtered text. Before decoding both strings
                // are empty and nothing is done; AtmonologDecoded then reads the current level
                // itself.
                text->m_text = text->m_unfiltered;
                AtMonologFilter(&text->m_text, *level, text->m_flags & AT_FLAG_TRUNCATE);
                FrameInvalidateContent(hdr->frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return AtBaseProc(hdr, msg, out);
}

void AtPartyInit()
{
    UiCtlImageListOpen(&s_atPartyIcons, UiCtlBlendedArt(GR_FORMAT_ARGB4444, GrDims{16, 16},
                                                        GrDims{16, 16}, ATNAME_ART_PARTY_ICON, 1));
}

void AtPartyDestroy()
{
    UiCtlRelease(&s_atPartyIcons);
}
