/*
 * Composes the text of an attribute tooltip and tells which client messages concern it.
 * GmTipCharAttribSet packs the agent, attribute and section into a factory record on the frame,
 * and the factory turns that record back into a CGmTipCharAttrib. Its GetCodedText goes through
 * GmTipCharAttribText, which reads the agent's current state, to GmTipCharAttribCompose, which
 * picks the wording from its arguments. The tip object keeps just the key and the last text, so
 * each request composes from fresh state.
 */
#include "game/ui/game/tips/gmtipcharattrib.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "engine/text/text.h"
#include "game/char/charcliattrib.h"
#include "game/const/const.h"
#include "game/const/constattrib.h"
#include "game/mission/missioncli.h"
#include "game/ui/uitext.h"

#include <string>

namespace {

const uint32_t GMTIPCHARATTRIB_TEXT_RANK_EQUAL = 707;
const uint32_t GMTIPCHARATTRIB_TEXT_RANK_CHANGED = 708;
const uint32_t GMTIPCHARATTRIB_TEXT_LOWER = 709;
const uint32_t GMTIPCHARATTRIB_TEXT_LOWER_BLOCKED = 710;
const uint32_t GMTIPCHARATTRIB_TEXT_RAISE = 711;
const uint32_t GMTIPCHARATTRIB_TEXT_RAISE_SHORT = 712;
const uint32_t GMTIPCHARATTRIB_PLACE_ANCHOR = 10;
const uint32_t GMTIPCHARATTRIB_PLACE_ALIGN = 5;

// An empty line between two sections.
const char16_t* GmtipcharattribBreak(const char16_t* text)
{
    // The first break ends the current line and the second leaves the empty one.
    text = TextEncodeAppendId(text, UI_TEXT_LINE_BREAK);
    return TextEncodeAppendId(text, UI_TEXT_LINE_BREAK);
}

class CGmTipCharAttrib : public IUiTipText
{
  public:
    CGmTipCharAttrib(uint32_t agent, unsigned attrib, uint32_t section)
        : m_agent(agent), m_attrib(attrib), m_section(section)
    {
        ASSERT_MSG(m_attrib < (unsigned)CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
    }
    // Pairs with the MEM_NEW in the factory; the object must not be used after this call.
    void Destroy(uint32_t) override { MEM_DELETE(this); }
    const char16_t* GetCodedText() override
    {
        // The member copy keeps the returned pointer valid until the next call or Destroy,
        // whatever becomes of the composed string.
        m_text = GmTipCharAttribText(m_agent, m_attrib, m_section);
        return m_text.c_str();
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        if (!msg)
            return false;
        // Points belong to the agent as a whole, so the attribute is not compared; the raise
        // section depends on them through its missing-points line.
        if (hdr->msgId == CHAR_UI_MSG_ATTRIB_POINTS)
            return static_cast<const CharCliAttribUiValue*>(msg)->agent == m_agent;
        if (hdr->msgId == CHAR_UI_MSG_ATTRIB_ENTRY) {
            const auto* ui = static_cast<const CharCliAttribUiEntry*>(msg);
            // The entry pointer may be null and is tested before its attribute is read.
            return ui->agent == m_agent && ui->entry && ui->entry->attrib == m_attrib;
        }
        return false;
    }
    void GetMessages(TArray<uint32_t>* msgIds) override
    {
        // Keep these ids in step with the ones OnMessage tests.
        msgIds->Push(CHAR_UI_MSG_ATTRIB_POINTS);
        msgIds->Push(CHAR_UI_MSG_ATTRIB_ENTRY);
    }

  private:
    uint32_t m_agent;
    unsigned m_attrib;
    uint32_t m_section;
    std::u16string m_text;
};

// Undoes the packing of GmTipCharAttribSet: a word of 0x00030005 gives attribute 5 and section 3.
IUiTipText* GmtipcharattribFactory(uintptr_t agent, uintptr_t word)
{
    return MEM_NEW(CGmTipCharAttrib, uint32_t(agent), unsigned(word & 0xFFFF),
                   uint32_t(word >> 16));
}

} // namespace

const char16_t* GmTipCharAttribText(uint32_t agent, unsigned attrib, uint32_t section)
{
    ASSERT_MSG(attrib < (unsigned)CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
    const CharCliAttrib* entry = CharCliAttribGet(agent, attrib);
    // An attribute without an entry is composed from zeros and the no-raise mark, so the tooltip
    // still has a text.
    CharCliAttrib none = {attrib, 0, 0, 0, CHAR_ATTRIB_NO_RAISE};
    return GmTipCharAttribCompose(entry ? *entry : none, CharCliAttribGetPointsAvail(agent),
                                  MissionCliIsExplorable() && !MissionCliTestStateBit0(), section);
}

const char16_t* GmTipCharAttribCompose(const CharCliAttrib& entry, uint32_t points,
                                       bool lowerBlocked, uint32_t section)
{
    ASSERT_MSG(entry.attrib < (unsigned)CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
    const char16_t* name = TextEncodeId(ConstAttribGetNameText(entry.attrib));
    const uint32_t base = entry.baseValue;
    switch (section) {
        case GM_TIP_ATTRIB_RANK:
            // A base of 9 with a level of 12 takes the changed wording with the numbers 9 and 12;
            // equal values take the other wording.
            return TextEncode(entry.level == base ? GMTIPCHARATTRIB_TEXT_RANK_EQUAL
                                                  : GMTIPCHARATTRIB_TEXT_RANK_CHANGED,
                              TEXT_PARAM_NUMBER_1, base, TEXT_PARAM_NUMBER_2, entry.level,
                              TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
        case GM_TIP_ATTRIB_LOWER: {
            // The base is unsigned, so the lowered rank stops at 0 instead of wrapping around.
            const char16_t* text =
                TextEncode(GMTIPCHARATTRIB_TEXT_LOWER, TEXT_PARAM_NUMBER_1, entry.refund,
                           TEXT_PARAM_NUMBER_2, base, TEXT_PARAM_NUMBER_3, base ? base - 1 : 0u,
                           TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
            if (lowerBlocked)
                text = TextEncodeAppendId(GmtipcharattribBreak(text),
                                          GMTIPCHARATTRIB_TEXT_LOWER_BLOCKED);
            return text;
        }
        case GM_TIP_ATTRIB_RAISE: {
            // The no-raise mark becomes a cost of 0, which also keeps the missing-points line
            // below from appearing.
            const uint32_t cost =
                entry.raiseCost != CHAR_ATTRIB_NO_RAISE ? uint32_t(entry.raiseCost) : 0;
            const char16_t* text = TextEncode(GMTIPCHARATTRIB_TEXT_RAISE, TEXT_PARAM_NUMBER_1, cost,
                                              TEXT_PARAM_NUMBER_2, base, TEXT_PARAM_NUMBER_3,
                                              base + 1, TEXT_PARAM_CODED_1, name, TEXT_PARAM_END);
            // With 4 points and a cost of 7 the added line names 3 missing points; the test keeps
            // the unsigned difference from wrapping.
            if (points < cost)
                text = TextEncodeAppend(GmtipcharattribBreak(text),
                                        GMTIPCHARATTRIB_TEXT_RAISE_SHORT, TEXT_PARAM_CODED_1, name,
                                        TEXT_PARAM_NUMBER_1, cost - points, TEXT_PARAM_END);
            return text;
        }
        // Takes GM_TIP_ATTRIB_ABOUT and any section value without a case of its own.
        default:
            return TextEncodeAppendId(GmtipcharattribBreak(name),
                                      ConstAttribGetDescText(entry.attrib));
    }
}

void GmTipCharAttribSet(uint32_t frameId, uint32_t agent, unsigned attrib, uint32_t section,
                        float offset)
{
    // The attribute takes the low 16 bits and the section the bits above, so an attribute over
    // 65535 would spill into the section. Attribute 5 with section 3 packs to 196613.
    UiTipFactoryRec tip = {GmtipcharattribFactory, {agent, uintptr_t(attrib | (section << 16))}};
    FrameSetTooltip(frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
    FrameSetTooltipPlacement(frameId, GMTIPCHARATTRIB_PLACE_ANCHOR, GMTIPCHARATTRIB_PLACE_ALIGN,
                             FramePoint{offset, 0});
}
