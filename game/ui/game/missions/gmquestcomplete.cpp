// The quest-complete window: a trophy model drawn in the window's own 3D
// pass, the notes and the rewards as two tooltip-style boxes between the
// letterbox bars, and a clean-up timer that removes the window when all
// three have ended.
#include "game/ui/game/missions/gmquestcomplete.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/gr/grgeom.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/char/charcliexplore.h"
#include "game/char/charclitext.h"
#include "game/comm/commcli.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/missions/gmmissionframes.h"
#include "game/ui/game/view/gmcinematic.h"
#include "game/ui/uitext.h"

#include <algorithm>
#include <vector>

namespace {

// The first three timers end the model, the notes and the rewards independently of one another.
// The clean-up timer sets itself again after a second until none of the three is left.
enum : uint32_t
{
    QUESTCOMPLETE_TIMER_MODEL = 0,
    QUESTCOMPLETE_TIMER_NOTES = 1,
    QUESTCOMPLETE_TIMER_REWARDS = 2,
    QUESTCOMPLETE_TIMER_CLEANUP = 3,
    QUESTCOMPLETE_TIMER_SHOWN = 4, // the boxes' fade-in has ended
};
const uint32_t QUESTCOMPLETE_CLASS_FLAG = 0x40;
// 0x80000 is not a style the multi-line text of the notes reads; kept as the
// notes always had it.
const uint32_t QUESTCOMPLETE_NOTES_STYLES = 0x80000 | FRAME_STYLE_PARENT_QUEUE;
const uint32_t QUESTCOMPLETE_REWARDS_STYLES = FRAME_STYLE_PARENT_QUEUE;
const uint32_t QUESTCOMPLETE_LOAD_FLAGS = 18;
const uint32_t QUESTCOMPLETE_PLAY_MODE = 4;
const int32_t QUESTCOMPLETE_CHAT = 10;
// A model whose sequence cannot be timed (not loaded yet, or never) is
// closed after this long at the latest.
const float QUESTCOMPLETE_MODEL_MAX_SECONDS = 10.0f;
const float QUESTCOMPLETE_FOV = 1.309f;
const float QUESTCOMPLETE_FAR = 1000.0f;

// Texts.
const uint32_t QUESTCOMPLETE_TEXT_REWARD_A = 1237;
const uint32_t QUESTCOMPLETE_TEXT_REWARD_AB = 61802;
const uint32_t QUESTCOMPLETE_TEXT_REWARD_AC = 64899;
const uint32_t QUESTCOMPLETE_TEXT_REWARD_ABC = 61803;
const uint32_t QUESTCOMPLETE_TEXT_MEDAL_HEADING = 33631;
const uint32_t QUESTCOMPLETE_TEXT_MEDAL_LINE = 33630;
const uint32_t QUESTCOMPLETE_TEXT_MEDAL_CHAT = 33632;
// Indexed by reward kind. Entry 0 only fills the slot below the first medal, since
// QuestcompleteIsMedal starts at 1.
const uint32_t QUESTCOMPLETE_TEXT_MEDAL_NAMES[QUEST_COMPLETE_MEDALS] = {0, 33633, 33635, 33634};
const uint32_t QUESTCOMPLETE_TEXT_PRIMARY = 1235;
const uint32_t QUESTCOMPLETE_TEXT_SECONDARY = 1236;

// Models and sequences.
const uint32_t QUESTCOMPLETE_SEQ_QUEST = 0x35e6ae29;
const uint32_t QUESTCOMPLETE_SEQ_OTHER = 0xd08981e2;
const uint32_t QUESTCOMPLETE_SEQ_GOLD = 0xeed59343;
const uint32_t QUESTCOMPLETE_SEQ_BOTH = 0x36375250;
const uint32_t QUESTCOMPLETE_SEQ_THIRD = 0x3000a470;
const uint32_t QUESTCOMPLETE_SEQ_SOLO_FIRST = 0x31e4da33;
const uint32_t QUESTCOMPLETE_SEQ_SECONDARY = 0xeffc3528;
const uint32_t QUESTCOMPLETE_SEQ_PRIMARY_AFTER = 0xcb8a2e7f;
const uint32_t QUESTCOMPLETE_SEQ_SECONDARY_AFTER = 0xb23844d1;
const uint32_t QUESTCOMPLETE_MODEL_QUEST = 301094;
const uint32_t QUESTCOMPLETE_MODEL_QUEST_2 = 301107;
const uint32_t QUESTCOMPLETE_MODEL_PARTY = 293044;
const uint32_t QUESTCOMPLETE_MODEL_MEDAL_2 = 175190;
const uint32_t QUESTCOMPLETE_MODEL_MEDAL_45 = 229493;
const uint32_t QUESTCOMPLETE_MODEL_MISSION = 9179;

// The window's object. It owns the model and its light; the two text boxes are child frames found
// by their child codes, so no pointer to them is kept here.
class CQuestComplete : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnDestroy() override;
    void OnRender(void* msg) override;
    void OnSize(void* msg) override;

    // Null while no trophy shows; the clean-up timer reads this to tell whether the model part has
    // ended.
    HModel m_model = nullptr;
    HGrLight m_light = nullptr;
    // Both are 0 while no model is held, also after a load that failed.
    uint32_t m_modelFile = 0, m_sequence = 0;
    // Set once the model timer has been given the sequence's length, and reset for a new model.
    // Until then the timer holds the longest allowed time.
    bool m_sequenceTimed = false;
    // Cleared and refilled by ModelRender on each render, then read by the capture and the draw of
    // that same render.
    TArray<HGrModel> m_renderList;
};

// One reward as the window shows it.
struct QuestcompleteReward
{
    // kind is a medal (1 and up) or CHAR_REWARD_SIMPLE. The three numbers fill the text's number
    // parameters; for a simple reward, b and c equal to 0 are left out of the text.
    uint32_t kind, a, b, c;
};

// Drops the trophy with no fade. It also runs when no model is held: before a load, when a
// completion has no trophy, and when the window is destroyed.
void QuestcompleteCloseModel(CQuestComplete* obj)
{
    // Without this, a timer still running for the old model would close the next one too early.
    FrameKillTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_MODEL);
    UiCtlRelease(&obj->m_model);
    UiCtlRelease(&obj->m_light);
    obj->m_modelFile = obj->m_sequence = 0;
}

// Times the sequence once the model has loaded: the model goes when it ends.
void QuestcompleteTimeSequence(CQuestComplete* obj)
{
    // Rendering calls this again and again, so it returns until the model has loaded and once the
    // timing is done.
    if (obj->m_sequenceTimed || !obj->m_model || !ModelIsLoaded(obj->m_model))
        return;
    // Set before the lookup, so that a missing sequence is looked up and logged once per model and
    // not on each render.
    obj->m_sequenceTimed = true;
    uint32_t count = 0, start = 0;
    // count tells how many entries the sequence id has and start is the first of them; the first
    // entry alone gives the length.
    ModelGetSequences(obj->m_model, obj->m_sequence, &count, &start);
    float seconds = 0;
    if (count >= 1) {
        ModelSequenceInfo info = {};
        ModelQuerySequence(obj->m_model, start, &info);
        seconds = std::max(info.seconds, 0.0f);
    } else {
        LOG_AT(2, "Trophy model %u has no sequence 0x%08x; closed", obj->m_modelFile,
               obj->m_sequence);
    }
    // Replaces the time limit set by QuestcompleteSetModel. The length counts from now, when the
    // model is found loaded, not from the moment the sequence was requested.
    FrameKillTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_MODEL);
    // A 4.2 second sequence closes the model after 4.2 seconds. A missing sequence leaves seconds
    // at 0, which becomes 0.01, so the model goes almost at once but still through the timer, not
    // in the middle of a render.
    FrameSetTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_MODEL, std::max(seconds, 0.01f));
}

// Replaces the trophy: the old model and light go first, then the new model is loaded, started and
// lit, and its closing timer is set.
void QuestcompleteSetModel(CQuestComplete* obj, uint32_t modelFile, uint32_t sequence)
{
    QuestcompleteCloseModel(obj);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(modelFile, name);
    const float origin[3] = {0, 0, 0};
    obj->m_model = ModelLoad(name, origin, QUESTCOMPLETE_LOAD_FLAGS, nullptr);
    // The close above has already cleared the fields and the timer, so a failed load leaves the
    // window without a trophy while the notes and rewards still show.
    if (!obj->m_model)
        return;
    // Both must be set before QuestcompleteTimeSequence, which looks up the sequence and names the
    // file in its log line.
    obj->m_modelFile = modelFile;
    obj->m_sequence = sequence;
    obj->m_sequenceTimed = false;
    ModelPlaySequence(obj->m_model, sequence, QUESTCOMPLETE_PLAY_MODE);
    const uint8_t white[4] = {255, 255, 255, 255};
    obj->m_light = GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1.0f);
    if (obj->m_light) {
        GrLightSetDirection(obj->m_light, GrVec3{1, -1, 1}, false);
        GrLightSetSecondaryColor(obj->m_light, white, 0.5f);
        // Kept off between renders; QuestcompleteRender turns it on around its own draw, so it
        // does not light what others draw.
        GrLightDisable(obj->m_light);
    }
    // Until the sequence can be timed, the model stays at most this long.
    FrameSetTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_MODEL, QUESTCOMPLETE_MODEL_MAX_SECONDS);
    // Must follow the timer above. A model that is already loaded is timed here and its length
    // replaces the limit; in the reverse order the limit would overwrite the length.
    QuestcompleteTimeSequence(obj);
}

// Makes one text box under the given child code and fades it in. Any earlier box with that code
// must be gone first, which both callers see to. Returns 0 when the frame cannot be created.
uint32_t QuestcompleteBox(uint32_t frame, uint32_t code, uint32_t styles, const char16_t* coded)
{
    const uint32_t box = FrameCreate(frame, styles, code, CtlTextMlProc, nullptr, nullptr);
    if (!box)
        return 0;
    FrameSubclass(box, UiCtlTipProc, 0);
    FrameSetMouseFlags(box, 0, UI_CTL_MOUSE_ALL);
    FrameSendMessage(box, CTLTEXTML_MSG_SET_CODED, const_cast<char16_t*>(coded), nullptr);
    FrameFadeOpacity(box, 0, 1, 1, FRAME_FADE_FROM_SOURCE);
    // The parent is updated, not the box: the box gets its place from QuestcompleteLayout, which
    // runs from the window's OnSize.
    FrameUpdateRect(frame);
    return box;
}

// Each completion replaces the notes, so null or empty notes remove the old box and show nothing
// new.
void QuestcompleteSetNotes(CQuestComplete* obj, const char16_t* notes)
{
    // Otherwise the time left from the old notes would fade the new box early.
    FrameKillTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_NOTES);
    // Destroyed at once, not faded, so that the child code is free for the new box.
    if (const uint32_t old = FrameGetChild(obj->m_frameId, QUEST_COMPLETE_CHILD_NOTES))
        FrameDestroy(old);
    if (!notes || !notes[0])
        return;
    // Checked before the text reaches either the box or the chat. The old notes are already gone
    // by now, so a broken text leaves no notes at all.
    if (!TextValidateCoded(notes)) {
        LOG_AT(2, "Completion notes with a broken coded text; dropped");
        return;
    }
    QuestcompleteBox(obj->m_frameId, QUEST_COMPLETE_CHILD_NOTES, QUESTCOMPLETE_NOTES_STYLES, notes);
    FrameSetTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_NOTES, QUEST_COMPLETE_TEXT_SECONDS);
    CommCliShowCodedText(QUESTCOMPLETE_CHAT, notes);
}

// Picks the text by which of b and c are not 0. For example a = 500, b = 0, c = 2 takes the AC
// text with the numbers 500 and 2. The callers read the result from the buffer.
const char16_t* QuestcompleteSimpleText(CTextBuffer* buffer, const QuestcompleteReward& r)
{
    // a decides alone: when it is 0 the text is the empty id, even if b or c has a value.
    if (!r.a)
        return TextEncodeIdToBuffer(buffer, UI_TEXT_NONE);
    if (r.b && r.c)
        return TextEncodeToBuffer(buffer, QUESTCOMPLETE_TEXT_REWARD_ABC, TEXT_PARAM_NUMBER_1, r.a,
                                  TEXT_PARAM_NUMBER_2, r.b, TEXT_PARAM_NUMBER_3, r.c,
                                  TEXT_PARAM_END);
    if (r.b)
        return TextEncodeToBuffer(buffer, QUESTCOMPLETE_TEXT_REWARD_AB, TEXT_PARAM_NUMBER_1, r.a,
                                  TEXT_PARAM_NUMBER_2, r.b, TEXT_PARAM_END);
    // c moves up to the second number here, because this text has no place for b.
    if (r.c)
        return TextEncodeToBuffer(buffer, QUESTCOMPLETE_TEXT_REWARD_AC, TEXT_PARAM_NUMBER_1, r.a,
                                  TEXT_PARAM_NUMBER_2, r.c, TEXT_PARAM_END);
    return TextEncodeToBuffer(buffer, QUESTCOMPLETE_TEXT_REWARD_A, TEXT_PARAM_NUMBER_1, r.a,
                              TEXT_PARAM_END);
}

// Also the bounds check for the tables of medal names and sequences, which have
// QUEST_COMPLETE_MEDALS entries.
bool QuestcompleteIsMedal(uint32_t kind)
{
    return kind >= 1 && kind < QUEST_COMPLETE_MEDALS;
}

// The rewards box and, when asked, the chat lines. A simple reward alone
// is one line; a list of medals has a heading and a line per medal, and a
// simple reward among them is a line of its own.
void QuestcompleteSetRewards(CQuestComplete* obj, const std::vector<QuestcompleteReward>& rewards,
                             bool toChat)
{
    FrameKillTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_REWARDS);
    if (const uint32_t old = FrameGetChild(obj->m_frameId, QUEST_COMPLETE_CHILD_REWARDS))
        FrameDestroy(old);
    // The old box is already gone, so a completion without rewards clears those of the one before.
    if (rewards.empty())
        return;
    CTextBuffer box;
    // A single medal does not come here: it still gets the heading and a line of its own.
    if (rewards.size() == 1 && rewards[0].kind == CHAR_REWARD_SIMPLE) {
        QuestcompleteSimpleText(&box, rewards[0]);
        if (toChat)
            CommCliShowCodedText(QUESTCOMPLETE_CHAT, box.Ptr());
    } else {
        TextEncodeIdToBuffer(&box, QUESTCOMPLETE_TEXT_MEDAL_HEADING);
        const ConstMissionClientData* row = ConstMissionGetClientData(MissionCliGetMapId());
        CTextBuffer missionName;
        // A map without a client row gives the empty text as the mission name; the chat line is
        // still sent.
        TextEncodeIdToBuffer(&missionName, row ? row->name : UI_TEXT_NONE);
        for (const QuestcompleteReward& r : rewards) {
            // The break goes before each line, so two medals give heading, break, line, break,
            // line, with no break at the end.
            TextBufferAppendId(&box, UI_TEXT_LINE_BREAK);
            CTextBuffer line;
            if (r.kind == CHAR_REWARD_SIMPLE) {
                LOG_AT(2, "A simple reward among %u rewards; shown as a line of its own",
                       unsigned(rewards.size()));
                QuestcompleteSimpleText(&line, r);
                TextBufferAppendCoded(&box, line.Ptr());
                if (toChat)
                    CommCliShowCodedText(QUESTCOMPLETE_CHAT, line.Ptr());
                continue;
            }
            CTextBuffer medalName;
            // kind is a valid index here: simple rewards were handled above and
            // QuestcompleteRewards has removed the unknown kinds.
            TextEncodeIdToBuffer(&medalName, QUESTCOMPLETE_TEXT_MEDAL_NAMES[r.kind]);
            TextBufferAppend(&box, QUESTCOMPLETE_TEXT_MEDAL_LINE, TEXT_PARAM_NUMBER_1, r.a,
                             TEXT_PARAM_NUMBER_2, r.b, TEXT_PARAM_NUMBER_3, r.c,
                             TEXT_PARAM_CODED_1, medalName.Ptr(), TEXT_PARAM_END);
            if (toChat) {
                // The chat line also names the mission, which the box leaves out.
                TextEncodeToBuffer(&line, QUESTCOMPLETE_TEXT_MEDAL_CHAT, TEXT_PARAM_NUMBER_1, r.a,
                                   TEXT_PARAM_NUMBER_2, r.b, TEXT_PARAM_NUMBER_3, r.c,
                                   TEXT_PARAM_CODED_1, medalName.Ptr(), TEXT_PARAM_CODED_2,
                                   missionName.Ptr(), TEXT_PARAM_END);
                CommCliShowCodedText(QUESTCOMPLETE_CHAT, line.Ptr());
            }
        }
    }
    QuestcompleteBox(obj->m_frameId, QUEST_COMPLETE_CHILD_REWARDS, QUESTCOMPLETE_REWARDS_STYLES,
                     box.Ptr());
    FrameSetTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_REWARDS, QUEST_COMPLETE_TEXT_SECONDS);
    FrameKillTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_SHOWN);
    // One second, as long as the box's fade-in. This timer just writes a log line and does not
    // affect when the box goes.
    FrameSetTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_SHOWN, 1);
}

// The rewards of a record, with the entries the window cannot show logged
// and left out.
std::vector<QuestcompleteReward> QuestcompleteRewards(uint32_t msgId, const void* msg)
{
    std::vector<QuestcompleteReward> rewards;
    // The faction message has a record of its own, with a list of kinds and a single pair of
    // values. Each of its rewards therefore repeats the same two numbers, and c is 0.
    if (msgId == CHAR_UI_MSG_FACTION) {
        const auto* rec = static_cast<const CharCliFactionUi*>(msg);
        if (rec->count && !rec->kinds) {
            LOG_AT(2, "Completion 0x%08x: %u rewards without their list; none shown", msgId,
                   rec->count);
            return rewards;
        }
        // The count comes from the record, so it is capped at the most rows a record may hold.
        for (uint32_t i = 0; i < std::min(rec->count, CHAR_REWARD_ROWS_MAX); ++i)
            rewards.push_back({rec->kinds[i], rec->values[0], rec->values[1], 0});
    } else {
        const auto* rec = static_cast<const CharCliCompletionUi*>(msg);
        if (rec->rewardCount && !rec->rewards) {
            LOG_AT(2, "Completion 0x%08x: %u rewards without their list; none shown", msgId,
                   rec->rewardCount);
            return rewards;
        }
        for (uint32_t i = 0; i < std::min(rec->rewardCount, CHAR_REWARD_ROWS_MAX); ++i) {
            const CharCliRewardEntry& e = rec->rewards[i];
            rewards.push_back({e.kind, e.a, e.b, e.c});
        }
    }
    // Must happen before the rewards are shown, since the kind later indexes the table of medal
    // names.
    std::erase_if(rewards, [msgId](const QuestcompleteReward& r) {
        if (QuestcompleteIsMedal(r.kind) || r.kind == CHAR_REWARD_SIMPLE)
            return false;
        LOG_AT(2, "Completion 0x%08x: a reward of unknown kind %u; left out", msgId, r.kind);
        return true;
    });
    return rewards;
}

// Handles one completion from its record: chooses the trophy, then replaces the notes and the
// rewards. All three parts are set anew, so nothing of an earlier completion stays beside the new
// one.
void QuestcompleteOnCompletion(CQuestComplete* obj, uint32_t msgId, const void* msg)
{
    if (!msg) {
        LOG_AT(2, "Completion 0x%08x without its record; dropped", msgId);
        return;
    }
    QuestCompleteCase c = {msgId, 0, false, 0, 0, 0};
    const char16_t* notes = nullptr;
    // The faction record is of another type and must not be read as a completion record; its notes
    // stay null, which clears the old ones.
    if (msgId != CHAR_UI_MSG_FACTION) {
        const auto* rec = static_cast<const CharCliCompletionUi*>(msg);
        notes = rec->notes;
        // Medal and flags are taken just for the message that uses them and stay 0 for the others.
        c.medal = msgId == QUEST_COMPLETE_UI_MEDAL ? rec->medal : 0;
        c.had = msgId == QUEST_COMPLETE_UI_MISSION ? rec->had : 0;
        c.gained = msgId == QUEST_COMPLETE_UI_MISSION ? rec->gained : 0;
    }
    // Without a row the mission kind stays 0. A mission completion can then still get a trophy,
    // but a medal completion cannot, as it needs kind 2, 4 or 5.
    if (const ConstMissionClientData* row = ConstMissionGetClientData(MissionCliGetMapId()))
        c.missionKind = row->gameKind;
    c.partyMission = PartyCliIsMissionFlag();
    uint32_t modelFile = 0, sequence = 0;
    if (QuestCompleteChooseModel(c, &modelFile, &sequence))
        QuestcompleteSetModel(obj, modelFile, sequence);
    else
        QuestcompleteCloseModel(obj);
    QuestcompleteSetNotes(obj, notes);
    // QUEST_COMPLETE_UI_QUEST shows its rewards in the box alone; the other completions also write
    // them to the chat.
    QuestcompleteSetRewards(obj, QuestcompleteRewards(msgId, msg),
                            msgId != QUEST_COMPLETE_UI_QUEST);
    // Tests what was gained now, not what the player already had, so a repeated mission does not
    // announce its flags again. Both lines can appear for one completion.
    if (msgId == QUEST_COMPLETE_UI_MISSION) {
        if (c.gained & COMPLETION_FLAG_PRIMARY)
            CommCliShowCodedText(QUESTCOMPLETE_CHAT, TextEncodeId(QUESTCOMPLETE_TEXT_PRIMARY));
        if (c.gained & COMPLETION_FLAG_SECONDARY)
            CommCliShowCodedText(QUESTCOMPLETE_CHAT, TextEncodeId(QUESTCOMPLETE_TEXT_SECONDARY));
    }
}

void QuestcompleteLayout(CQuestComplete* obj, float width, float height)
{
    // The top inset serves for both bars, so the lower box relies on the bottom bar being as high
    // as the top one.
    const float bar = GmCinematicGetBarInsets(width, height).top;
    if (const uint32_t notes = FrameGetChild(obj->m_frameId, QUEST_COMPLETE_CHILD_NOTES)) {
        const FramePoint size = FrameMeasure(notes, FramePoint{width, height});
        // Placed from the bottom edge up, so longer notes grow upwards. With a 1920 by 1080
        // window, a bar of 100 and a box of 400 by 120, x is 760 and y is 1080 - 100 - 70 - 120 =
        // 790.
        FrameSetRect(notes, FramePoint{(width - size.x) / 2, height - bar - 70 - size.y}, size);
    }
    if (const uint32_t rewards = FrameGetChild(obj->m_frameId, QUEST_COMPLETE_CHILD_REWARDS)) {
        const FramePoint size = FrameMeasure(rewards, FramePoint{width, height});
        // Placed from the top down: with a bar of 100 the box starts at y = 160 and grows
        // downwards.
        FrameSetRect(rewards, FramePoint{(width - size.x) / 2, bar + 60}, size);
    }
}

// Draws the trophy with its own camera, light and fog. What it changes is put back before it
// returns, because the frames drawn afterwards share the same device state.
void QuestcompleteRender(CQuestComplete* obj, float elapsed)
{
    if (!obj->m_model)
        return;
    // Tried again on each render, since the model may finish loading long after it was requested.
    QuestcompleteTimeSequence(obj);
    obj->m_renderList.Clear();
    ModelRender(obj->m_model, elapsed, &obj->m_renderList, 0);
    const unsigned count = obj->m_renderList.Count();
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    FrameSetPerspective(obj->m_frameId, QUESTCOMPLETE_FOV, QUESTCOMPLETE_FAR, 0);
    // The camera stands about 252 units from the model at the origin. Up is negative z, so a
    // height of -35 puts it slightly above the model, looking down.
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{0, 250, -35}, GrVec3{0, 0, 0}, GrVec3{0, 0, -1});
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 2, &black);
    if (obj->m_light)
        GrLightEnable(obj->m_light);
    GrModelsCaptureTransforms(count, obj->m_renderList.Ptr());
    // Saves the current fog, so that the values set for the trophy do not last beyond its draw.
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, &black, 0.0f, 0.0f);
    GrDeviceSetFogRange(nullptr, 0.0f, 0.0f);
    GrDeviceRenderModels(nullptr, count, obj->m_renderList.Ptr(), 0);
    GrDevicePopFog(nullptr);
    if (obj->m_light)
        GrLightDisable(obj->m_light);
    // One pop for each of the two pushes above; a return between them would leave the trophy's
    // camera in place for later drawing.
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void QuestcompleteFadeChild(CQuestComplete* obj, uint32_t timer, uint32_t code)
{
    FrameKillTimer(obj->m_frameId, timer);
    // The child still exists while it fades, so the clean-up timer keeps the window until the fade
    // has ended and destroyed it. A child that is already gone needs nothing more.
    if (const uint32_t child = FrameGetChild(obj->m_frameId, code))
        FrameFadeOpacity(child, 1, 0, 1, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
}

void QuestcompleteOnTimer(CQuestComplete* obj, uint32_t timer)
{
    switch (timer) {
        case QUESTCOMPLETE_TIMER_MODEL:
            QuestcompleteCloseModel(obj);
            break;
        case QUESTCOMPLETE_TIMER_NOTES:
            QuestcompleteFadeChild(obj, timer, QUEST_COMPLETE_CHILD_NOTES);
            break;
        case QUESTCOMPLETE_TIMER_REWARDS:
            QuestcompleteFadeChild(obj, timer, QUEST_COMPLETE_CHILD_REWARDS);
            break;
        case QUESTCOMPLETE_TIMER_SHOWN:
            FrameKillTimer(obj->m_frameId, timer);
            LogMsg(0, "Quest complete: the rewards stand");
            break;
        case QUESTCOMPLETE_TIMER_CLEANUP:
            // All three parts must be gone. A box that is still fading out counts as present.
            if (!obj->m_model && !FrameGetChild(obj->m_frameId, QUEST_COMPLETE_CHILD_NOTES) &&
                !FrameGetChild(obj->m_frameId, QUEST_COMPLETE_CHILD_REWARDS)) {
                FrameDestroy(obj->m_frameId);
                // Destroying the frame deletes obj, so the function must leave before the timer
                // line below reads it.
                return;
            }
            FrameSetTimer(obj->m_frameId, QUESTCOMPLETE_TIMER_CLEANUP, 1);
            break;
        default:
            break;
    }
}

} // namespace

// Chooses the trophy from the case alone, without touching the window. False means no trophy, and
// both outputs are then 0.
bool QuestCompleteChooseModel(const QuestCompleteCase& c, uint32_t* modelFile, uint32_t* sequence)
{
    *modelFile = 0;
    *sequence = 0;
    switch (c.msgId) {
        case QUEST_COMPLETE_UI_QUEST:
            *modelFile = QUESTCOMPLETE_MODEL_QUEST;
            *sequence = QUESTCOMPLETE_SEQ_QUEST;
            return true;
        case QUEST_COMPLETE_UI_QUEST_2:
            *modelFile = QUESTCOMPLETE_MODEL_QUEST_2;
            *sequence = QUESTCOMPLETE_SEQ_QUEST;
            return true;
        case CHAR_UI_MSG_FACTION:
            *modelFile = QUESTCOMPLETE_MODEL_PARTY;
            *sequence = QUESTCOMPLETE_SEQ_OTHER;
            return true;
        case QUEST_COMPLETE_UI_MEDAL: {
            // Must come before the table lookups below, which use the medal as their index.
            if (!QuestcompleteIsMedal(c.medal)) {
                LOG_AT(2, "Mission completed with medal %u; no trophy", c.medal);
                return false;
            }
            const bool kind245 = c.missionKind == 2 || c.missionKind == 4 || c.missionKind == 5;
            if (!kind245) {
                LOG_AT(2, "Medal completion on a map of mission kind %u; no trophy",
                       c.missionKind);
                return false;
            }
            // The two tables differ in medal 1 alone. On a kind 4 map, medal 1 gives the party
            // model with the gold sequence in a party mission, and otherwise the MEDAL_45 model
            // with the solo sequence.
            static const uint32_t party[QUEST_COMPLETE_MEDALS] = {
                0, QUESTCOMPLETE_SEQ_GOLD, QUESTCOMPLETE_SEQ_BOTH, QUESTCOMPLETE_SEQ_THIRD};
            static const uint32_t solo[QUEST_COMPLETE_MEDALS] = {
                0, QUESTCOMPLETE_SEQ_SOLO_FIRST, QUESTCOMPLETE_SEQ_BOTH, QUESTCOMPLETE_SEQ_THIRD};
            if (c.partyMission) {
                *modelFile = QUESTCOMPLETE_MODEL_PARTY;
                *sequence = party[c.medal];
            } else {
                *modelFile =
                    c.missionKind == 2 ? QUESTCOMPLETE_MODEL_MEDAL_2 : QUESTCOMPLETE_MODEL_MEDAL_45;
                *sequence = solo[c.medal];
            }
            return true;
        }
        case QUEST_COMPLETE_UI_MISSION: {
            // Kinds 0 and 1 pass; the kinds that give medals are handled by the case above.
            if (c.missionKind > 1) {
                LOG_AT(2, "Mission completion on a map of mission kind %u; no trophy",
                       c.missionKind);
                return false;
            }
            const uint32_t both = COMPLETION_FLAG_PRIMARY | COMPLETION_FLAG_SECONDARY;
            // A repeated mission that adds no flag has no trophy, even when the player already had
            // both.
            if (!(c.gained & both)) {
                LOG_AT(2, "Mission completion that gained no completion flag; no trophy");
                return false;
            }
            if (c.partyMission) {
                // The party trophy shows the total so far: having primary and now gaining
                // secondary gives the sequence for both. At least one flag is set here, so without
                // primary it must be secondary.
                const uint32_t f = (c.had | c.gained) & both;
                *modelFile = QUESTCOMPLETE_MODEL_PARTY;
                if (f & COMPLETION_FLAG_PRIMARY)
                    *sequence = (f & COMPLETION_FLAG_SECONDARY) ? QUESTCOMPLETE_SEQ_BOTH
                                                                : QUESTCOMPLETE_SEQ_GOLD;
                else
                    *sequence = QUESTCOMPLETE_SEQ_SECONDARY;
                return true;
            }
            *modelFile = QUESTCOMPLETE_MODEL_MISSION;
            // The solo trophy shows what is new. Gaining primary after secondary takes
            // PRIMARY_AFTER, and gaining secondary after primary takes SECONDARY_AFTER. Only the
            // earlier flags are compared, so gaining both at once from nothing takes the gold
            // sequence, like primary alone.
            if (c.gained & COMPLETION_FLAG_PRIMARY)
                *sequence = (c.had & COMPLETION_FLAG_SECONDARY) ? QUESTCOMPLETE_SEQ_PRIMARY_AFTER
                                                                : QUESTCOMPLETE_SEQ_GOLD;
            else
                *sequence = (c.had & COMPLETION_FLAG_PRIMARY) ? QUESTCOMPLETE_SEQ_SECONDARY_AFTER
                                                              : QUESTCOMPLETE_SEQ_SECONDARY;
            return true;
        }
        default:
            return false;
    }
}

void CQuestComplete::OnCreate(void*)
{
    FrameSetMouseFlags(m_frameId, 0, UI_CTL_MOUSE_ALL);
    // OnRender reads the record of this message, so the trophy is drawn in the window's cache
    // layer pass.
    FrameRegisterMessage(m_frameId, FRAME_MSG_CACHE_LAYER);
    // The first check comes a second after creation, which gives QuestCompleteShow time to send
    // the completion that fills the window.
    FrameSetTimer(m_frameId, QUESTCOMPLETE_TIMER_CLEANUP, 1);
}

void CQuestComplete::OnDestroy()
{
    // The model and light are handles and not child frames, so destroying the window does not
    // release them by itself.
    QuestcompleteCloseModel(this);
}

void CQuestComplete::OnRender(void* msg)
{
    QuestcompleteRender(this, static_cast<const FrameCacheLayerRec*>(msg)->elapsed);
}

void CQuestComplete::OnSize(void* msg)
{
    const FramePoint size = FrameRectChangedSize(msg);
    QuestcompleteLayout(this, size.x, size.y);
}

// Takes the completions and the timer itself and leaves the rest to the bound proc, which runs the
// object's operations.
int32_t QuestCompleteProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE:
            *static_cast<FrameGetBaseRec*>(msg)->baseFlags |= QUESTCOMPLETE_CLASS_FLAG;
            return 0;
        case UI_CTL_MSG_GET_OBJECT:
            UiCtlAnswerObject(hdr, out);
            return 0;
        case QUEST_COMPLETE_UI_QUEST:
        case QUEST_COMPLETE_UI_QUEST_2:
        case QUEST_COMPLETE_UI_MEDAL:
        case QUEST_COMPLETE_UI_MISSION:
        case CHAR_UI_MSG_FACTION:
            QuestcompleteOnCompletion(UiCtlInstanceOf<CQuestComplete>(hdr), hdr->msgId, msg);
            return 0;
        case FRAME_MSG_TIMER:
            // The clean-up timer closes the window (and deletes its object),
            // so timers end here rather than in an operation.
            QuestcompleteOnTimer(UiCtlInstanceOf<CQuestComplete>(hdr),
                                 static_cast<const FrameTimerRec*>(msg)->timerId);
            return 0;
        default:
            return UiCtlBoundProc<CQuestComplete>(hdr, msg, out);
    }
}

// Entry point for the view. A window that is already open is used again, so a second completion
// replaces the first one's contents and does not open another window.
void QuestCompleteShow(uint32_t view, uint32_t msgId, void* msg)
{
    uint32_t window = FrameGetChild(view, QUEST_COMPLETE_CHILD);
    // The child code is held by a frame of another class, which could not take a completion, so
    // the message is dropped.
    if (window && !FrameHasClass(window, QuestCompleteProc))
        return;
    if (!window) {
        window = FrameCreate(view, QUEST_COMPLETE_STYLES, QUEST_COMPLETE_CHILD, QuestCompleteProc,
                             nullptr, u"CQuestComplete");
        if (!window)
            return;
        FrameSetDepth(window, QUEST_COMPLETE_DEPTH);
        LogMsg(0, "Quest complete: the window shows");
    }
    // The view hands every completion on (the window registers for none, so
    // none arrives twice).
    FrameSendMessage(window, msgId, msg, nullptr);
}

// Reports the current trophy. Returns false and leaves state unchanged when the frame has no
// CQuestComplete object.
bool QuestCompleteGetState(uint32_t frameId, QuestCompleteState* state)
{
    const CQuestComplete* obj = UiCtlObjectOf<CQuestComplete>(frameId);
    if (!obj)
        return false;
    *state = {obj->m_modelFile, obj->m_sequence, obj->m_model != nullptr, obj->m_light != nullptr};
    return true;
}
