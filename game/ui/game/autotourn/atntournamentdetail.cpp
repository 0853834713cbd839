// The tournament detail panel: the name and start, the description, the
// schedule by the tournament's period, the type with its values, value E and
// the ticket. The list view shows it under its list, the parties view above
// its parties.
#include "base/os/win32/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/const/programmer/consttime.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/autotourn/atnint.h"
#include "game/ui/game/autotourn/atnpairs.h"
#include "game/const/const.h"

#include <algorithm>

namespace {

// Words one tournament record as coded texts and shows them in a panel of six text children. The
// owner first sends a bind message, which only stores the tournament's id, then a refresh message,
// which looks the record up by that id and fills the children. A null text hides its child, and
// the layout stacks just the shown ones, so a refresh decides both the content and the
// arrangement. The wording helpers after the class take the record directly and need no panel; the
// list rows take their heading from the same helper.
const uint32_t ATNDETAIL_TEXT_HEADING = 61756;
const uint32_t ATNDETAIL_TEXT_VALUE_E = 63452;
const uint32_t ATNDETAIL_TEXT_TICKET = 69946;
const uint32_t ATNDETAIL_TEXT_PERIOD = 62465;
const uint32_t ATNDETAIL_TEXT_INNER = 88057;
const uint32_t ATNDETAIL_TEXT_MONTH_NONE = 10666;
// These fill the three coded parameters of the description for every type other than 1, not just
// for type 0.
const uint32_t ATNDETAIL_TYPE0_PARAMS[3] = {76871, 76873, 76875};
// This id and the next only select a date form: AtndetailDate compares its argument with
// ATNDETAIL_DATE_DETAIL, so the row id passes false to the formatter and the detail id passes
// true.
const uint32_t ATNDETAIL_DATE_ROW = 61774;
const uint32_t ATNDETAIL_DATE_DETAIL = 1630;
const unsigned ATNDETAIL_CLOCK = 2;
// Inset both before and after each shown child, so the first one starts 2 from the top and two
// neighbours are 4 apart.
const float ATNDETAIL_MARGIN = 2;

// {a, c, s, r, p} by month.
const uint32_t ATNDETAIL_MONTHS[12][5] = {
    {41160, 39732, 10696, 10690, 10666}, {39738, 22084, 22072, 22078, 10696},
    {10660, 10666, 41564, 39732, 10690}, {10702, 41564, 22078, 22084, 39738},
    {39738, 22078, 22072, 10690, 10666}, {22066, 22084, 10690, 22078, 39732},
    {10660, 22078, 39732, 41564, 39738}, {10702, 10690, 22072, 10666, 41160},
    {41564, 10696, 41160, 22066, 39732}, {22072, 39732, 22084, 10702, 41564},
    {41160, 22078, 10678, 22072, 22084}, {10660, 10696, 10690, 10666, 39732},
};

// Children, in stacking order from the top.
enum : uint32_t
{
    // OnCreate makes the children by counting from 0 to 5, so these codes must stay contiguous.
    // The stacking order comes from ATNDETAIL_ORDER, not from these values.
    ATNDETAIL_CHILD_DESCRIPTION = 0,
    ATNDETAIL_CHILD_VALUE_E = 1,
    ATNDETAIL_CHILD_TICKET = 2,
    ATNDETAIL_CHILD_HEADING = 3,
    ATNDETAIL_CHILD_TYPE = 4,
    ATNDETAIL_CHILD_PERIOD = 5,
};
// From the top: heading, description, period, type, value E, ticket. A code left out of this array
// would still be created and filled, but Arrange would not place it.
const uint32_t ATNDETAIL_ORDER[6] = {3, 0, 5, 4, 1, 2};

uint64_t AtndetailTime(uint32_t seconds)
{
    return TimeFromSeconds(seconds);
}

const char16_t* AtndetailClock(uint32_t seconds)
{
    return ConstTimeFormatClockOpt(AtndetailTime(seconds), ATNDETAIL_CLOCK);
}

const char16_t* AtndetailDate(uint32_t seconds, uint32_t dateText)
{
    return ConstTimeFormatDateNumeric(AtndetailTime(seconds), dateText == ATNDETAIL_DATE_DETAIL);
}

// The schedule by period; null for a period outside 0..5.
const char16_t* AtndetailPeriod(const MissionCliTournament& tourn)
{
    // Periods 0 and 1 are worded from clock times and a date, 2 to 4 from the record's format and
    // its parameters, and 5 is a fixed text. Period 1 reads nextTime alone, so the record's start
    // and end do not appear in its schedule.
    switch (tourn.period) {
        case 0:
            return TextEncode(59861, TEXT_PARAM_CODED_1, AtndetailClock(tourn.startTime),
                              TEXT_PARAM_CODED_2,
                              AtndetailDate(tourn.startTime, ATNDETAIL_DATE_DETAIL),
                              TEXT_PARAM_CODED_3, AtndetailClock(tourn.endTime), TEXT_PARAM_END);
        case 1:
            return TextEncode(59862, TEXT_PARAM_CODED_1, AtndetailClock(tourn.nextTime),
                              TEXT_PARAM_CODED_2,
                              AtndetailDate(tourn.nextTime, ATNDETAIL_DATE_DETAIL), TEXT_PARAM_END);
        case 2:
        case 3:
            return TextEncode(73510, TEXT_PARAM_CODED_1, AtnTournamentFormat(tourn),
                              TEXT_PARAM_END);
        case 4:
            return TextEncode(73511, TEXT_PARAM_CODED_1, AtnTournamentFormat(tourn),
                              TEXT_PARAM_END);
        case 5:
            return TextEncodeId(59879);
        default:
            return nullptr;
    }
}

class CAtnDetail : public CAtnArranged
{
  public:
    void OnCreate(void* /*msg*/) override
    {
        KeepFromBase();
        for (uint32_t code = 0; code < 6; ++code) {
            // The heading is the one plain text control; the other five are markup text controls.
            // Set has to make the same distinction, because each kind has its own call for setting
            // a coded text.
            const bool heading = code == ATNDETAIL_CHILD_HEADING;
            const uint32_t child = FrameCreate(
                m_frameId, FRAME_STYLE_PARENT_RELAYOUT, code,
                heading ? CtlTextProc : CtlTextMlProc, nullptr, heading ? u"Heading" : u"Text");
            if (heading)
                FrameSetTextStyle(child, 8);
        }
    }

    void OnDestroy() override { KeepFromBase(); }

    // Shows or hides the child by whether there is a text. A null leaves the old text in the
    // hidden child, which does no harm because Arrange skips hidden children.
    void Set(uint32_t code, const char16_t* coded)
    {
        const uint32_t child = FrameGetChild(m_frameId, code);
        FrameShow(child, coded != nullptr);
        if (coded && code == ATNDETAIL_CHILD_HEADING)
            CtlTextSetCoded(child, coded);
        else if (coded)
            CtlTextMlSetCoded(child, coded);
    }

    void Refresh()
    {
        // With nothing bound yet, or with an id the mission client no longer finds, the children
        // stay as they were. The record is looked up again on each refresh, so the panel holds no
        // pointer to it between messages.
        if (!m_tournId)
            return;
        const MissionCliTournament* tourn = MissionCliGetTournament(m_tournId);
        if (!tourn)
            return;
        // A value of 0 counts as no value and hides the line, unlike the ticket below, which is
        // shown even when its number is 0.
        Set(ATNDETAIL_CHILD_VALUE_E, tourn->detailValue
                                         ? TextEncode(ATNDETAIL_TEXT_VALUE_E, TEXT_PARAM_NUMBER_1,
                                                      tourn->detailValue, TEXT_PARAM_END)
                                         : nullptr);
        // Ticket types from 32 on have no name.
        Set(ATNDETAIL_CHILD_TICKET,
            tourn->labelKind < CONST_TICKETS
                ? TextEncode(ATNDETAIL_TEXT_TICKET, TEXT_PARAM_NUMBER_1, tourn->labelValue,
                             TEXT_PARAM_CODED_1,
                             TextEncodeId(ConstTournamentGetTicketName(tourn->labelKind)),
                             TEXT_PARAM_END)
                : TextEncode(ATNDETAIL_TEXT_TICKET, TEXT_PARAM_NUMBER_1, tourn->labelValue,
                             TEXT_PARAM_LITERAL_1, u"", TEXT_PARAM_END));
        // The check belongs here because AtnTournamentDescription encodes infoTextId without
        // testing it.
        Set(ATNDETAIL_CHILD_DESCRIPTION,
            tourn->infoTextId != CONST_TEXT_NONE ? AtnTournamentDescription(*tourn) : nullptr);
        Set(ATNDETAIL_CHILD_HEADING, AtnTournamentHeading(*tourn));
        const uint32_t type = AtnTypeText(tourn->type);
        Set(ATNDETAIL_CHILD_TYPE,
            type != CONST_TEXT_NONE
                ? TextEncode(type, TEXT_PARAM_NUMBER_1, tourn->typeParam1, TEXT_PARAM_NUMBER_2,
                             tourn->typeParam2, TEXT_PARAM_END)
                : nullptr);
        // The schedule is encoded first and then nested as a parameter of the line's own text, so
        // a null for an unknown period has to be caught before the outer encoding.
        const char16_t* period = AtndetailPeriod(*tourn);
        Set(ATNDETAIL_CHILD_PERIOD,
            period ? TextEncode(ATNDETAIL_TEXT_PERIOD, TEXT_PARAM_CODED_1, period, TEXT_PARAM_END)
                   : nullptr);
        FrameUpdateRect(m_frameId);
    }

    // Stacks the shown children from the top; only measures them into
    // *occupied when given.
    void Arrange(float width, float height, FramePoint* occupied) override
    {
        FrameRect margins{0, 0, width, height};
        // Each placed child uses up the top of margins, so the next one starts below it and a
        // hidden child leaves no gap. The description adds one font height to the usual 4, which
        // sets it apart from what follows.
        for (const uint32_t code : ATNDETAIL_ORDER) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            AtnInset(ATNDETAIL_MARGIN, FRAME_MARGINS_TOP, &margins, occupied);
            AtnPlace(child, ATN_PLACE_TOP, &margins, occupied);
            AtnInset(ATNDETAIL_MARGIN, FRAME_MARGINS_TOP, &margins, occupied);
            if (code == ATNDETAIL_CHILD_DESCRIPTION)
                AtnInset(FrameGetFontHeight(m_frameId), FRAME_MARGINS_TOP, &margins, occupied);
        }
    }

    uint32_t m_tournId = 0;
};

} // namespace

void AtnMonthTexts(unsigned month, uint32_t texts[5])
{
    // Months count from 1. Month 3 reads row 2 and gives 10660, 10666, 41564, 39732, 10690; month
    // 0 or 13 fills all five entries with 10666 instead of reading outside the table.
    for (unsigned i = 0; i < 5; ++i)
        texts[i] =
            month >= 1 && month <= 12 ? ATNDETAIL_MONTHS[month - 1][i] : ATNDETAIL_TEXT_MONTH_NONE;
}

const char16_t* AtnTournamentDescription(const MissionCliTournament& tourn)
{
    if (tourn.type != 1)
        return TextEncode(tourn.infoTextId, TEXT_PARAM_CODED_1,
                          TextEncodeId(ATNDETAIL_TYPE0_PARAMS[0]), TEXT_PARAM_CODED_2,
                          TextEncodeId(ATNDETAIL_TYPE0_PARAMS[1]), TEXT_PARAM_CODED_3,
                          TextEncodeId(ATNDETAIL_TYPE0_PARAMS[2]), TEXT_PARAM_END);
    // The month as the server's clock has it: split without the local zone.
    OsDate date{};
    // The month is that of the end, not the start: a tournament running from 31 March into 1 April
    // is described with the April row.
    OsTimeToDate(AtndetailTime(tourn.endTime), &date);
    uint32_t t[5];
    AtnMonthTexts(unsigned(date.month), t);
    // The five month texts split in two levels: entries 1 to 3 go into the inner text, and entries
    // 0 and 4 stand on either side of it in the outer one. For March the inner text gets 10666,
    // 41564 and 39732.
    const char16_t* inner =
        TextEncode(ATNDETAIL_TEXT_INNER, TEXT_PARAM_CODED_1, TextEncodeId(t[1]), TEXT_PARAM_CODED_2,
                   TextEncodeId(t[2]), TEXT_PARAM_CODED_3, TextEncodeId(t[3]), TEXT_PARAM_END);
    return TextEncode(tourn.infoTextId, TEXT_PARAM_CODED_1, TextEncodeId(t[0]), TEXT_PARAM_CODED_2,
                      inner, TEXT_PARAM_CODED_3, TextEncodeId(t[4]), TEXT_PARAM_END);
}

uint32_t AtnTypeText(uint32_t type)
{
    // Callers must be ready for CONST_TEXT_NONE, which Refresh turns into a hidden line.
    return type == 0 ? 59856 : type == 1 ? 61748 : CONST_TEXT_NONE;
}

uint32_t AtnStatusText(uint32_t status)
{
    // Indexed by status. Statuses 0 and 11 have no text, and 14 or above gets the same answer from
    // the bounds check.
    static const uint32_t s_texts[14] = {CONST_TEXT_NONE, 61760,           61761, 61762, 61763,
                                         63121,           63126,           61764, 61765, 63123,
                                         63122,           CONST_TEXT_NONE, 63125, 63247};
    return status < 14 ? s_texts[status] : CONST_TEXT_NONE;
}

const char16_t* AtnTournamentHeading(const MissionCliTournament& tourn)
{
    return TextEncode(ATNDETAIL_TEXT_HEADING, TEXT_PARAM_CODED_1, TextEncodeId(tourn.nameTextId),
                      TEXT_PARAM_CODED_2, AtndetailDate(tourn.startTime, ATNDETAIL_DATE_ROW),
                      TEXT_PARAM_END);
}

const char16_t* AtnTournamentFormat(const MissionCliTournament& tourn)
{
    return ConstTournamentFormatText(tourn.format, tourn.param1, tourn.param2);
}

uint32_t AtnStageOf(const MissionCliTournament& tourn)
{
    return AtnTournamentStage(tourn.period, tourn.param1, tourn.param2);
}

int32_t AtnDetailProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        // Binding changes nothing on screen; a refresh has to follow before the new tournament's
        // texts appear.
        case ATN_DETAIL_MSG_BIND:
            UiCtlInstanceOf<CAtnDetail>(hdr)->m_tournId = FrameWordOf(msg);
            return 0;
        case ATN_DETAIL_MSG_REFRESH:
            UiCtlInstanceOf<CAtnDetail>(hdr)->Refresh();
            return 0;
        default:
            return UiCtlBoundProc<CAtnDetail>(hdr, msg, out);
    }
}
