/*
 * Shows one character statistic as a line with name, value and tooltip, and keeps it up to date.
 * The creation parameter picks the statistic; the control builds the line as child 0, attaches a
 * tooltip factory and then listens for GM_MSG_STAT_CHANGED. On that message the line reads its
 * value again if its own statistic changed. The tooltip decides on its own whether to rebuild,
 * since the text for statistic 13 also depends on statistic 14. Names and tooltips exist for two
 * statistics only; others get the empty text id, and the control logs the missing name.
 */
#include "game/ui/game/hud/gmcharstat.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtllog.h"
#include "engine/text/text.h"
#include "game/char/cli/charcliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlstatline.h"
#include "game/ui/uitip.h"
#include "game/ui/uitext.h"
#include "game/ui/game/view/gmmsg.h"

#include <string>

namespace {

const uint32_t GMCHARSTAT_LINE_STYLES = FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_FILL_PARENT;
const unsigned GMCHARSTAT_LEVEL = 9;
const unsigned GMCHARSTAT_PAIR = 13;
const unsigned GMCHARSTAT_PAIR_MAX = 14;
const uint32_t GMCHARSTAT_TEXT_LEVEL = 768;
const uint32_t GMCHARSTAT_TEXT_LEVEL_TIP = 769;
const uint32_t GMCHARSTAT_TEXT_PAIR = 772;
const uint32_t GMCHARSTAT_TEXT_PAIR_TIP = 773;

// The tooltip of a statistic: rebuilt when the statistics it shows change.
class CGmcharstatTip : public IUiTipText
{
  public:
    explicit CGmcharstatTip(unsigned stat) : m_stat(stat) {}
    // Pairs with the MEM_NEW in GmcharstatTipFactory; the object must not be touched afterwards.
    void Destroy(uint32_t) override { MEM_DELETE(this); }
    // Encodes the text anew on each call. The copy in m_text keeps the returned pointer good until
    // the next call or the object's end.
    const char16_t* GetCodedText() override
    {
        m_text = GmCharStatTipText(m_stat);
        return m_text.c_str();
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* msg, void*) override
    {
        // The other tooltips contain no numbers, so a change of value cannot make them stale.
        if (hdr->msgId != GM_MSG_STAT_CHANGED || m_stat != GMCHARSTAT_PAIR)
            return false;
        // A message without a statistic becomes CHAR_STATS, which matches neither of the pair, so
        // nothing is rebuilt.
        const unsigned changed = msg ? *static_cast<const uint32_t*>(msg) : CHAR_STATS;
        return changed == GMCHARSTAT_PAIR || changed == GMCHARSTAT_PAIR_MAX;
    }
    void GetMessages(TArray<uint32_t>* msgIds) override { msgIds->Push(GM_MSG_STAT_CHANGED); }

  private:
    unsigned m_stat;
    std::u16string m_text;
};

IUiTipText* GmcharstatTipFactory(uintptr_t stat, uintptr_t)
{
    return MEM_NEW(CGmcharstatTip, unsigned(stat));
}

class CGmCharStat : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The statistic is the pointer value itself, not something it points to. Without a
        // parameter it is 0.
        m_charStat = unsigned(uintptr_t(msg ? *static_cast<void**>(msg) : nullptr));
        ASSERT_MSG(m_charStat < CHAR_STATS, "m_charStat < CHAR_STATS");
        const uint32_t line =
            FrameCreate(m_frameId, GMCHARSTAT_LINE_STYLES, 0, UiCtlStatProc, nullptr, nullptr);
        const uint32_t name = GmCharStatNameText(m_charStat);
        // Only logged: the line is still made and shows its value.
        if (name == UI_TEXT_NONE)
            LOG_AT(1, "GmCharStat has no name for stat %u.", m_charStat);
        FrameSendMessage(line, UI_CTL_STAT_MSG_SET_NAME, const_cast<char16_t*>(TextEncodeId(name)),
                         nullptr);
        // The factory's second value is not used.
        UiTipFactoryRec tip = {GmcharstatTipFactory, {m_charStat, 0}};
        FrameSetTooltip(line, 0, UiTipFactoryProc, &tip, sizeof(tip));
        // Needs child 0, so it comes after the line's creation. It gives the first value, before
        // any change is reported.
        Update();
        FrameRegisterMessage(m_frameId, GM_MSG_STAT_CHANGED);
        KeepFromBase();
    }

    void OnDestroy() override { KeepFromBase(); }

    void OnSize(void* msg) override { UiCtlFitChild(m_frameId, 0, msg); }

    void OnMeasure(void* msg) override
    {
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        FrameAnswerMeasure(msg, FrameMeasure(FrameGetChild(m_frameId, 0),
                                             FramePoint{rec->maxWidth, rec->maxHeight}));
        KeepFromBase();
    }

    void Update()
    {
        FrameSendMessage(FrameGetChild(m_frameId, 0), UI_CTL_STAT_MSG_SET_NUMBER,
                         reinterpret_cast<void*>(uintptr_t(CharCliGetStat(m_charStat))), nullptr);
    }

    unsigned m_charStat = 0;
};

} // namespace

uint32_t GmCharStatNameText(unsigned stat)
{
    if (stat == GMCHARSTAT_LEVEL)
        return GMCHARSTAT_TEXT_LEVEL;
    if (stat == GMCHARSTAT_PAIR)
        return GMCHARSTAT_TEXT_PAIR;
    return UI_TEXT_NONE;
}

const char16_t* GmCharStatTipText(unsigned stat)
{
    if (stat == GMCHARSTAT_LEVEL)
        return TextEncodeId(GMCHARSTAT_TEXT_LEVEL_TIP);
    if (stat == GMCHARSTAT_PAIR) {
        const uint32_t value = CharCliGetStat(GMCHARSTAT_PAIR);
        const uint32_t maximum = CharCliGetStat(GMCHARSTAT_PAIR_MAX);
        // Shows what is missing and the maximum: 3 of 10 gives 7 and 10. The comparison keeps the
        // unsigned difference from wrapping when the value is above the maximum; it is then 0.
        return TextEncode(GMCHARSTAT_TEXT_PAIR_TIP, TEXT_PARAM_NUMBER_1,
                          maximum > value ? maximum - value : 0u, TEXT_PARAM_NUMBER_2, maximum,
                          TEXT_PARAM_END);
    }
    return TextEncodeId(UI_TEXT_NONE);
}

int32_t GmCharStatProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == GM_MSG_STAT_CHANGED) {
        CGmCharStat* stat = UiCtlInstanceOf<CGmCharStat>(hdr);
        // The line shows one number only, so a line for statistic 13 ignores a change of 14,
        // although its tooltip does not.
        if (msg && *static_cast<const uint32_t*>(msg) == stat->m_charStat)
            stat->Update();
        return 0;
    }
    return UiCtlBoundProc<CGmCharStat>(hdr, msg, out);
}
