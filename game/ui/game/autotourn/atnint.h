// The pieces of the automated-tournament window: the tournament list view
// with its rows and the detail panel, and the parties view with its party
// list, groups and rows. The window (atnmain) holds one view of each.
#pragma once

#include "engine/controls/ctltext.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/mission/missiontourn.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"

#include <cstdint>

// Child codes of the window.
enum : uint32_t
{
    ATN_CHILD_PARTIES = 0,
    ATN_CHILD_LIST = 1,
};

// Notifications of the list view to the window.
const uint32_t ATN_LIST_NOTIFY_CLOSE = 6;
const uint32_t ATN_LIST_NOTIFY_CHOSEN = 7; // param: tournament id
// Notifications of the parties view to the window.
const uint32_t ATN_PARTIES_NOTIFY_BACK = 6;
const uint32_t ATN_PARTIES_NOTIFY_CLOSE = 7;
const uint32_t ATN_PARTIES_NOTIFY_INSTANCE = 8; // param: instance
const uint32_t ATN_PARTIES_NOTIFY_SORT = 9;     // param: sort mode

// List view (and list control) messages.
const uint32_t ATN_LIST_MSG_REBUILD = 70;
const uint32_t ATN_LIST_MSG_MARKS = 71;

// Detail panel messages.
const uint32_t ATN_DETAIL_MSG_REFRESH = 70;
const uint32_t ATN_DETAIL_MSG_BIND = 71; // msg: tournament id

// Parties view messages.
enum : uint32_t
{
    ATN_PARTIES_MSG_BACK_SHOWN = 70, // msg: flag
    ATN_PARTIES_MSG_REFRESH = 71,
    ATN_PARTIES_MSG_INSTANCE = 72, // msg: instance
    ATN_PARTIES_MSG_SORT = 73,     // msg: sort mode
    ATN_PARTIES_MSG_TOURNAMENTS = 74,
    ATN_PARTIES_MSG_BIND = 75, // msg: tournament id
};

// Party list messages.
enum : uint32_t
{
    ATN_PARTY_LIST_MSG_REFRESH = 70,
    ATN_PARTY_LIST_MSG_SHOW = 71, // msg: const uint32_t[2] {tournament id, instance}
    ATN_PARTY_LIST_MSG_SORT = 72, // msg: sort mode
};

// A one-line text child that its parent lays out again when its text changes.
const uint32_t ATN_TEXT_LINE_STYLES =
    CTLTEXT_STYLE_SINGLE_LINE | FRAME_STYLE_PARENT_RELAYOUT;
// Placement in the margins: a full-width row taken from the top, and the
// whole rest.
const uint32_t ATN_PLACE_TOP =
    FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CONSUME_HEIGHT;
const uint32_t ATN_PLACE_FILL = FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT;

// Places a child in the margins, or only measures it into *occupied when
// occupied is given (the same layout serves FRAME_MSG_MEASURE).
inline void AtnPlace(uint32_t child, uint32_t flags, FrameRect* margins, FramePoint* occupied)
{
    if (occupied)
        FrameMeasurePlace(child, flags, margins, occupied);
    else
        FramePlace(child, flags, margins);
}
inline void AtnInset(float distance, uint32_t edges, FrameRect* margins, FramePoint* occupied)
{
    if (occupied)
        FrameMarginsInsetMeasure(distance, edges, margins, occupied);
    else
        FrameMarginsInset(distance, edges, margins);
}

// A piece whose one Arrange lays it out: it places the children when
// resized and only measures them into *occupied for FRAME_MSG_MEASURE,
// which it answers in full.
class CAtnArranged : public UiCtlInstance
{
  public:
    void OnSize(void* msg) override
    {
        const FramePoint size = FrameRectChangedSize(msg);
        Arrange(size.x, size.y, nullptr);
    }

    void OnMeasure(void* msg) override
    {
        KeepFromBase();
        const auto* rec = static_cast<const FrameMeasureRec*>(msg);
        FramePoint occupied{0, 0};
        Arrange(rec->maxWidth, rec->maxHeight, &occupied);
        FrameAnswerMeasure(msg, occupied);
    }

  protected:
    virtual void Arrange(float width, float height, FramePoint* occupied) = 0;
};

// A view's push button with the text of a string id.
inline uint32_t AtnCreateButton(uint32_t parent, uint32_t code, uint32_t textId,
                                const char16_t* name)
{
    return FrameCreate(parent, 0, code, UiCtlBtnProc, const_cast<char16_t*>(TextEncodeId(textId)),
                       name);
}

// Two buttons of the views side by side at the bottom right of a width by
// height area, the first at the right; gives the buttons' height.
const float ATN_BUTTON_WIDTH = 120;
inline float AtnPlaceButtons(uint32_t right, uint32_t left, float width, float height)
{
    const float buttonHeight = FrameMeasure(right, FramePoint{ATN_BUTTON_WIDTH, height}).y;
    FrameSetRect(right, FramePoint{width - ATN_BUTTON_WIDTH, 0},
                 FramePoint{ATN_BUTTON_WIDTH, buttonHeight});
    FrameSetRect(left, FramePoint{width - 2 * ATN_BUTTON_WIDTH, 0},
                 FramePoint{ATN_BUTTON_WIDTH, buttonHeight});
    return buttonHeight;
}

int32_t AtnListViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AtnDetailProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AtnPartiesViewProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t AtnPartyListProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The tournament's name with its start date, as a row and the detail show it.
const char16_t* AtnTournamentHeading(const MissionCliTournament& tourn);
// The count format text of a tournament.
const char16_t* AtnTournamentFormat(const MissionCliTournament& tourn);
// The stage of a tournament record.
uint32_t AtnStageOf(const MissionCliTournament& tourn);
// The five texts of a type-1 description by the month (1..12) its
// tournament ends in: {a, c, s, r, p}; any other month gives 10666 for all.
void AtnMonthTexts(unsigned month, uint32_t texts[5]);
// The description text of a tournament (type 0 or 1).
const char16_t* AtnTournamentDescription(const MissionCliTournament& tourn);
// The type, period and party texts; 100298 for values outside the handled
// ones.
uint32_t AtnTypeText(uint32_t type);
uint32_t AtnStatusText(uint32_t status);
