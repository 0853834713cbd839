// The URL link, the web link, the group header and the divider.
#include "game/ui/controls/uictllink.h"

#include "base/os/win32/exe/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/uiservices.h"
#include "game/ui/uitext.h"
#include "game/ui/uitip.h"
#include "game/ui/uicolor.h"

#include <cstdio>
#include <cstring>

// The position of a row is the link's number: UiCtlUrlProc takes the caption from its textId and a
// click opens its urlId. Inserting or moving a row therefore changes what existing link numbers
// show and open. A list shorter than UI_CTL_URL_LINKS would still compile and leave zeroed rows at
// the end.
const UiCtlUrlInfo s_urlInfo[UI_CTL_URL_LINKS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

namespace {

// Exclusive bound of the quest link's id: 1439 is the last value the set message accepts.
const unsigned UICTLLINK_CHALLENGES = 1440;
// Exclusive bound of a map link's mapFlag, so the flag is 0 or 1.
const unsigned UICTLLINK_MISSION_MAPS = 2;
const unsigned UICTLLINK_EXPLORABLE = 2; // the mission table's map type of explorable areas
const uint32_t UICTLLINK_TIP_STYLES = UI_TIP_STYLE_WIDE;

// ---------------------------------------------------------------------------
// Web link

class CUiCtlWebLink : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;
    void OnLanguageChange(void* msg) override;

    // WebLinkChanged raises this to 1 and tells the parent when it was 0. A click asserts that it
    // is set.
    uint32_t m_pageIsAvailable = 1;
    // Holds LINK_TYPES until OnCreate picks the URL type. Later changes go through SetType, which
    // keeps the type and the fields below in step.
    uint32_t m_linkType = LINK_TYPES;
    // Used by the guild type alone. The stored count includes the terminating zero, which
    // WebLinkUrl relies on when it hands the copied name to the string functions.
    TArray<char16_t> m_guildName{128};
    // Its meaning follows m_linkType: a URL id, or a quest, map, skill or profession id. The guild
    // type leaves it at 0.
    uint32_t m_value = 0;
    uint32_t m_mapFlag = 0;
};

// Clears the old link's data only when the type really changes. Callers must store their new value
// after this call, or a change of type would wipe it. With an unchanged type the old data stays,
// so the caller has to replace it itself.
void SetType(CUiCtlWebLink* link, uint32_t type)
{
    if (link->m_linkType != type) {
        link->m_guildName.Clear();
        link->m_value = 0;
        link->m_mapFlag = 0;
        link->m_linkType = type;
    }
}

// Builds the address from the link's current fields without changing them. The URL type looks up
// its own id; the other types first compose a wiki page name, which the shared lookup at the end
// turns into an address. The tip, the click and the get message all use this function, so they
// agree on the target.
void WebLinkUrl(const CUiCtlWebLink* link, char* urlText, unsigned chars)
{
    ASSERT_MSG(urlText, "urlText");
    ASSERT(chars);
    char page[UI_CTL_WEB_LINK_URL_CHARS] = {};
    switch (link->m_linkType) {
        case UI_CTL_WEB_LINK_URL:
            // m_value is itself the URL id here, so this case returns before the wiki lookup
            // below.
            UrlGet(link->m_value, "", chars, urlText);
            ASSERT_MSG(urlText[0], "urlText[0]");
            return;
        case UI_CTL_WEB_LINK_QUEST:
            // Quest 12 gives the page "Ref:Quest_12".
            std::snprintf(page, sizeof(page), "Ref:Quest_%u", link->m_value);
            break;
        case UI_CTL_WEB_LINK_GUILD: {
            // Spaces become underscores, then the name is percent-encoded.
            const unsigned count = link->m_guildName.Count();
            // The underscores go into a copy, so the link keeps the name as it was set. The count
            // covers the terminating zero, so the copy is terminated too.
            TArray<char16_t> name(128);
            name.Append(link->m_guildName.Ptr(), count);
            for (unsigned i = 0; i < count; ++i)
                if (name[i] == u' ')
                    name[i] = u'_';
            const unsigned bytes = StrUtf8Bytes(name.Ptr()) + 1;
            TArray<char> utf8(bytes);
            // The count is set before the conversion because StrToUtf8 writes through the raw
            // pointer. The extra byte above is for the terminator.
            utf8.SetCount(bytes);
            StrToUtf8(utf8.Ptr(), name.Ptr(), bytes);
            char encoded[UI_CTL_WEB_LINK_URL_CHARS] = {};
            UrlEncode(encoded, utf8.Ptr(), sizeof(encoded));
            // The prefix is added after the encoding, so its colon does not pass through
            // UrlEncode. The name "Red Fox" ends up as "Guild:" followed by the encoded form of
            // "Red_Fox".
            StrCopyA(page, "Guild:", sizeof(page));
            StrCatA(page, encoded, sizeof(page));
            break;
        }
        case UI_CTL_WEB_LINK_MAP: {
            // Flag 0 means an outpost whatever the map's type is. Flag 1 gives an explorable page
            // for map type 2 and a mission page otherwise, also when the map has no client data.
            // Map 7 thus becomes "Ref:Outpost_7", "Ref:Explorable_7" or "Ref:Mission_7".
            const char* kind = "Ref:Outpost_%u";
            if (link->m_mapFlag) {
                const ConstMissionClientData* data = ConstMissionGetClientData(link->m_value);
                kind = data && data->mapType == UICTLLINK_EXPLORABLE ? "Ref:Explorable_%u"
                                                                     : "Ref:Mission_%u";
            }
            // The format is chosen at run time, so each of the three strings must keep exactly one
            // %u for the value.
            std::snprintf(page, sizeof(page), kind, link->m_value);
            break;
        }
        case UI_CTL_WEB_LINK_SKILL:
            std::snprintf(page, sizeof(page), "Ref:Skill_%u", link->m_value);
            break;
        case UI_CTL_WEB_LINK_PROFESSION:
            std::snprintf(page, sizeof(page), "Ref:Skills_for_profession_%u", link->m_value);
            break;
        default:
            ASSERT_MSG(false, "link type");
            return;
    }
    // Every type except the plain URL arrives here with a finished page name.
    UrlGet(URL_ID_WIKI, page, chars, urlText);
    ASSERT_MSG(urlText[0], "urlText[0]");
}

// Composes the address again and sets its short form as the tip of child 0, the text button. It
// reads the link's fields, so it has to run after they are stored.
void WebLinkUpdateTip(const CUiCtlWebLink* link)
{
    const uint32_t text = FrameGetChild(link->m_frameId, 0);
    if (!text)
        return;
    char url[UI_CTL_WEB_LINK_URL_CHARS];
    WebLinkUrl(link, url, UI_CTL_WEB_LINK_URL_CHARS);
    char16_t shown[UI_CTL_WEB_LINK_URL_CHARS];
    UiCtlWebLinkGetTipText(url, shown, UI_CTL_WEB_LINK_URL_CHARS);
    // The shortened address is plain text, so it is wrapped as a literal parameter to get the
    // coded text that is passed to the tip.
    const char16_t* coded =
        TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_LITERAL_1, shown, TEXT_PARAM_END);
    UiTipSetText(text, coded, UICTLLINK_TIP_STYLES);
}

// The last step of each set message, once type and value are in place. The parent hears about
// availability only on the change from 0 to 1, so repeated sets do not notify it again.
void WebLinkChanged(CUiCtlWebLink* link)
{
    if (!link->m_pageIsAvailable) {
        link->m_pageIsAvailable = 1;
        FrameNotifyParent(link->m_frameId, UI_CTL_WEB_LINK_NOTIFY_AVAILABLE, 1, 0);
    }
    WebLinkUpdateTip(link);
}

// A link that names one record by its id: the type, the id, and the text anew.
void SetIdLink(CUiCtlWebLink* link, uint32_t type, uint32_t id)
{
    SetType(link, type);
    // Stored after SetType, which would reset it to 0 on a change of type.
    link->m_value = id;
    WebLinkChanged(link);
}

// The text a text button shows, decoded, into text (empty without a button).
void GetButtonText(uint32_t button, TArray<char16_t>* text)
{
    // A missing button counts as length 0.
    const unsigned length = button ? CtlTextBtnGetTextLength(button) : 0;
    text->Clear();
    // One element more than the length holds the terminator: five characters give a count of 6,
    // and an empty text still gives one zero element, so the result can be read as a string in
    // either case.
    text->SetCount(length + 1);
    if (length)
        CtlTextBtnGetText(button, text->Ptr(), length + 1);
    (*text)[length] = 0;
}

// For messages whose argument is a number carried in the pointer itself. The result must not be
// treated as an address.
uintptr_t Word(const void* msg)
{
    return reinterpret_cast<uintptr_t>(msg);
}

// ---------------------------------------------------------------------------
// Group header

class UiCtlGroupHeader : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
};

// Laid out for a 200 x 20 header: the 16 x 16 check box at the left, then the name from 20 with a
// width of 180, which ends at 200. The name is tied to all four sides, the box to the left and
// bottom.
const FrameFormControl UICTLLINK_HEADER_FORM[] = {
    {UI_CTL_GROUP_HEADER_CHECK_OPEN, 0, 2, 16, 16, FRAME_FORM_LEFT | FRAME_FORM_BOTTOM, 16, 16},
    {UI_CTL_GROUP_HEADER_TXT_NAME, 20, 0, 180, 20,
     FRAME_FORM_LEFT | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM | FRAME_FORM_TOP, 0, 0},
};

// Builds the header from a check box, which holds the open state, and a text button with the name.
// The create parameter is the coded name.
void UiCtlGroupHeader::OnCreate(void* msg)
{
    const char16_t* name = FrameCreateParam<char16_t>(msg);
    // The full mask returns all style bits at once, for the two tests below.
    const uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
    const uint32_t check = FrameCreate(m_frameId, 0, UI_CTL_GROUP_HEADER_CHECK_OPEN,
                                       UiCtlBtnExpandProc, nullptr, u"CheckOpen");
    const uint32_t text = FrameCreate(
        m_frameId, 0xA0000 /* control style bits the text button leaves alone */,
        UI_CTL_GROUP_HEADER_TXT_NAME, CtlTextBtnProc, const_cast<char16_t*>(name), u"TxtName");
    CtlTextBtnSetColor(text, UI_COLOR_LABEL);
    CtlTextBtnSetHoverColor(text, UI_COLOR_LINK_HOVER);
    CtlTextBtnSetTextLayout(text, 16);
    FrameSetTextStyle(text, 8);
    // This affects the name alone; the check box can still be clicked to open and close the group.
    if (styles & UI_CTL_GROUP_HEADER_STYLE_NAME_MUTE)
        FrameSetMouseFlags(text, 0, UI_CTL_MOUSE_ALL);
    // The form file's "UiCtlGroupHeader" wins; this design stands in without one.
    FrameDefineForm(m_frameId, u"UiCtlGroupHeader", GrDims{200, 20},
                    sizeof(UICTLLINK_HEADER_FORM) / sizeof(UICTLLINK_HEADER_FORM[0]),
                    UICTLLINK_HEADER_FORM);
    // The box is hidden and the name disabled, but both frames still exist. The messages that read
    // or set the open state and the name therefore keep finding their child.
    if (styles & UI_CTL_GROUP_HEADER_STYLE_FIXED) {
        FrameShow(check, 0);
        FrameEnable(text, 0);
    }
}

// Turns the children's notices into the header's own. The parent learns of open and closed from
// the check box's notices, not from the click on the name, so the box stays the single holder of
// that state.
void UiCtlGroupHeader::OnChildNotify(void* msg)
{
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode == UI_CTL_GROUP_HEADER_CHECK_OPEN) {
        if (rec->notifyId == CTLBTN_NOTIFY_CHECKED)
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 1, 0);
        else if (rec->notifyId == CTLBTN_NOTIFY_UNCHECKED)
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    } else if (rec->childCode == UI_CTL_GROUP_HEADER_TXT_NAME) {
        // A click on the name is passed on as a click on the box. Clicks with a non-zero param are
        // ignored.
        if (rec->notifyId == CTLTEXTBTN_NOTIFY_CLICKED && rec->param == 0) {
            if (const uint32_t check = FrameGetChild(m_frameId, UI_CTL_GROUP_HEADER_CHECK_OPEN))
                CtlBtnClick(check);
        } else if (rec->notifyId == CTLTEXTBTN_NOTIFY_DECODED) {
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_HEADER_NOTIFY_DECODED, rec->param, 0);
        }
    }
}

} // namespace

void UiCtlWebLinkGetTipText(const char* url, char16_t* text, unsigned chars)
{
    ASSERT(url && text && chars);
    const char* rest = url;
    // The length test keeps the comparison to addresses that have all 7 characters of the prefix.
    // Other schemes stay in the shown text.
    if (std::strlen(url) >= 7 && StrCmpIA(url, "http://", 7) == 0)
        rest = url + 7;
    unsigned end = unsigned(std::strlen(rest));
    if (std::strstr(rest, "wiki.")) {
        // Only the host: up to the first "/" after the scheme, if one is left.
        const char* scheme = std::strstr(rest, "://");
        // Skipping the three characters of "://" keeps the scheme's own slashes from being taken
        // for the start of the path. The end is counted from rest, so a remaining scheme is still
        // shown. For "wiki.a/b" the end is 6, which leaves "wiki.a".
        const char* host = scheme ? scheme + 3 : rest;
        if (const char* slash = std::strchr(host, '/'))
            end = unsigned(slash - rest);
    }
    // The test on i + 1 keeps one place for the terminator, so with chars equal to 1 the result is
    // an empty string. The cast to unsigned char makes bytes above 0x7F widen to 0x80 to 0xFF
    // instead of being sign-extended.
    unsigned i = 0;
    for (; i + 1 < chars && i < end; ++i)
        text[i] = char16_t(static_cast<unsigned char>(rest[i]));
    text[i] = 0;
}

namespace {

// The URL link: which of the links it shows and opens.
class CUiCtlUrl : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override
    {
        // The message points to the create parameter, and that pointer's own value is the link
        // number. Without a message the link is number 0.
        m_index = msg ? uintptr_t(*static_cast<void**>(msg)) : 0;
        ASSERT_MSG(m_index < UI_CTL_URL_LINKS, "index < URL_LINKS");
    }

    // The row is looked up at the time of the click, so after a set-link message the new address
    // opens.
    void OnNotify(void* msg, void*) override
    {
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId == CTLTEXTBTN_NOTIFY_CLICKED)
            UiOpenUrlById(s_urlInfo[m_index].urlId);
    }

    // Must stay below UI_CTL_URL_LINKS, because the click indexes the table with it directly. Both
    // places that write it assert this.
    uintptr_t m_index = 0;
};

void CUiCtlWebLink::OnCreate(void*)
{
    // The button must exist before the tip is set below, since WebLinkUpdateTip does nothing
    // without child 0.
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_RELAYOUT, 0, CtlTextBtnProc,
                const_cast<char16_t*>(TextEncodeId(UI_TEXT_NONE)), nullptr);
    // Until a set message arrives the link leads to the product's home page.
    SetType(this, UI_CTL_WEB_LINK_URL);
    m_value = URL_ID_PRODUCT_HOME;
    WebLinkUpdateTip(this);
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
}

void CUiCtlWebLink::OnChildNotify(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameNotifyRec*>(msg);
    if (rec->childCode != 0)
        return;
    // The address is composed anew from the current fields rather than remembered, so it matches
    // the last set message.
    if (rec->notifyId == CTLTEXTBTN_NOTIFY_CLICKED) {
        ASSERT_MSG(m_pageIsAvailable, "m_pageIsAvailable");
        char url[UI_CTL_WEB_LINK_URL_CHARS];
        WebLinkUrl(this, url, UI_CTL_WEB_LINK_URL_CHARS);
        UiOpenUrl(url);
    } else if (rec->notifyId == CTLTEXTBTN_NOTIFY_DECODED) {
        FrameNotifyParent(m_frameId, UI_CTL_WEB_LINK_NOTIFY_DECODED, rec->param, 0);
    }
}

void CUiCtlWebLink::OnSize(void* msg)
{
    KeepFromBase();
    if (const uint32_t text = FrameGetChild(m_frameId, 0)) {
        FrameRect margins = FrameRectChangedClient(msg);
        FramePlace(text, 196, &margins);
    }
}

// The link is as large as its text button, and 0 x 0 without one. The tall style adds 8 to the
// height, so a button 20 high gives 28.
void CUiCtlWebLink::OnMeasure(void* msg)
{
    KeepFromBase();
    const auto* rec = static_cast<const FrameMeasureRec*>(msg);
    FramePoint size{0, 0};
    if (const uint32_t text = FrameGetChild(m_frameId, 0))
        size = FrameMeasure(text, FramePoint{rec->maxWidth, rec->maxHeight});
    if (FrameTestStyles(m_frameId, UI_CTL_WEB_LINK_STYLE_TALL))
        size.y += 8;
    FrameAnswerMeasure(msg, size);
}

// Only the tip is built again; the link's type and value stay as they are.
void CUiCtlWebLink::OnLanguageChange(void*)
{
    KeepFromBase();
    WebLinkUpdateTip(this);
}

} // namespace

// A URL link is a text button with a link number on top. The base request supplies the button's
// procedure and caption, and the set message keeps caption and number together.
int32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case FRAME_MSG_GET_BASE: {
            auto* rec = static_cast<FrameGetBaseRec*>(msg);
            // Here the create parameter is the link number itself, not a pointer to a record.
            const uintptr_t index = uintptr_t(rec->createParam);
            ASSERT_MSG(index < UI_CTL_URL_LINKS, "index < URL_LINKS");
            *rec->baseProc = CtlTextBtnProc;
            // Static because the base receives a pointer to it after this case has returned. All
            // URL links share the buffer, so a caption is valid only until the next base request.
            static char16_t s_urlCaption[64];
            StrCopy(s_urlCaption, TextEncodeId(s_urlInfo[index].textId), 64);
            *rec->baseCreateParam = s_urlCaption;
            return 0;
        }
        case UI_CTL_URL_MSG_SET_LINK: {
            const uintptr_t index = Word(msg);
            ASSERT_MSG(index < UI_CTL_URL_LINKS, "index < URL_LINKS");
            // Caption and index must change together, or the link would show one row and open
            // another.
            CtlTextBtnSetCoded(hdr->frameId, TextEncodeId(s_urlInfo[index].textId));
            UiCtlInstanceOf<CUiCtlUrl>(hdr)->m_index = index;
            return 0;
        }
        default:
            return UiCtlBoundProc<CUiCtlUrl>(hdr, msg, out);
    }
}

int32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    // The frame's standard messages go to the class's handlers first. The instance is fetched only
    // for the control's own messages.
    if (hdr->msgId < FRAME_MSG_EX)
        return UiCtlBoundProc<CUiCtlWebLink>(hdr, msg, out);
    auto* link = UiCtlInstanceOf<CUiCtlWebLink>(hdr);
    switch (hdr->msgId) {
        case UI_CTL_WEB_LINK_MSG_SET_URL:
            // Id 0 is refused: the valid range starts at 1.
            ASSERT_MSG(Word(msg) >= 1 && Word(msg) < URL_ID_COUNT, "urlId < URL_IDS");
            SetIdLink(link, UI_CTL_WEB_LINK_URL, uint32_t(Word(msg)));
            return 0;
        case UI_CTL_WEB_LINK_MSG_SET_QUEST:
            ASSERT_MSG(Word(msg) < UICTLLINK_CHALLENGES, "challengeId < CHALLENGES");
            SetIdLink(link, UI_CTL_WEB_LINK_QUEST, uint32_t(Word(msg)));
            return 0;
        case UI_CTL_WEB_LINK_MSG_SET_GUILD: {
            const auto* name = static_cast<const char16_t*>(msg);
            ASSERT_MSG(name && name[0], "guildName[0]");
            SetType(link, UI_CTL_WEB_LINK_GUILD);
            // SetType keeps the old name when the link is already a guild link, and without this
            // the new name would be appended to it. The + 1 below stores the terminator with the
            // name.
            link->m_guildName.Clear();
            link->m_guildName.Append(name, StrLen(name) + 1);
            WebLinkChanged(link);
            return 0;
        }
        case UI_CTL_WEB_LINK_MSG_SET_MAP: {
            const auto* map = static_cast<const UiCtlWebLinkMap*>(msg);
            ASSERT_MSG(map && map->missionId < MISSIONS, "missionId < MISSIONS");
            ASSERT_MSG(map->mapFlag < UICTLLINK_MISSION_MAPS, "mapFlag < MISSION_MAPS");
            // Comes before the two assignments because a change of type resets both fields.
            SetType(link, UI_CTL_WEB_LINK_MAP);
            link->m_value = map->missionId;
            link->m_mapFlag = map->mapFlag;
            WebLinkChanged(link);
            return 0;
        }
        case UI_CTL_WEB_LINK_MSG_SET_SKILL:
            ASSERT_MSG(Word(msg) < SKILLS, "skillId < SKILLS");
            SetIdLink(link, UI_CTL_WEB_LINK_SKILL, uint32_t(Word(msg)));
            return 0;
        case UI_CTL_WEB_LINK_MSG_SET_PROFESSION:
            ASSERT_MSG(Word(msg) < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
            SetIdLink(link, UI_CTL_WEB_LINK_PROFESSION, uint32_t(Word(msg)));
            return 0;
        case UI_CTL_WEB_LINK_MSG_GET_TEXT: {
            auto* text = static_cast<TArray<char16_t>*>(out);
            ASSERT_MSG(text, "text");
            GetButtonText(FrameGetChild(frameId, 0), text);
            return 0;
        }
        case UI_CTL_WEB_LINK_MSG_GET_AVAILABLE:
            ASSERT_MSG(out, "out");
            *static_cast<uint32_t*>(out) = link->m_pageIsAvailable;
            return 0;
        // The address is written straight into the caller's buffer that the record points to.
        case UI_CTL_WEB_LINK_MSG_GET_URL: {
            const auto* rec = static_cast<const UiCtlWebLinkUrlRec*>(msg);
            WebLinkUrl(link, rec->text, rec->chars);
            return 0;
        }
        // Changes the visible text only. The address and the tip still follow the link's type and
        // value.
        case UI_CTL_WEB_LINK_MSG_SET_TEXT:
            if (const uint32_t child = FrameGetChild(frameId, 0))
                CtlTextBtnSetCoded(child, static_cast<const char16_t*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<CUiCtlWebLink>(hdr, msg, out);
    }
}

void UiCtlWebLinkGetUrl(uint32_t frameId, char* urlText, unsigned chars)
{
    ASSERT_MSG(urlText, "urlText");
    ASSERT(chars);
    // Emptied first, so the caller reads an empty string if the message writes nothing.
    urlText[0] = 0;
    UiCtlWebLinkUrlRec rec{urlText, chars};
    FrameSendMessage(frameId, UI_CTL_WEB_LINK_MSG_GET_URL, &rec, nullptr);
}

int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
        // The header keeps no copy of the open state; it is read from the check box each time.
        case UI_CTL_GROUP_HEADER_MSG_GET_OPEN:
            ASSERT_MSG(out, "isOpen");
            *static_cast<uint32_t*>(out) =
                CtlBtnGetChecked(FrameGetChild(frameId, UI_CTL_GROUP_HEADER_CHECK_OPEN)) ? 1 : 0;
            return 0;
        case UI_CTL_GROUP_HEADER_MSG_GET_NAME: {
            auto* name = static_cast<TArray<char16_t>*>(out);
            ASSERT_MSG(name, "decodedName");
            GetButtonText(FrameGetChild(frameId, UI_CTL_GROUP_HEADER_TXT_NAME), name);
            return 0;
        }
        // The argument is a flag, not an address: any non-null value opens the group.
        case UI_CTL_GROUP_HEADER_MSG_SET_OPEN:
            CtlBtnSetChecked(FrameGetChild(frameId, UI_CTL_GROUP_HEADER_CHECK_OPEN), msg != nullptr);
            return 0;
        case UI_CTL_GROUP_HEADER_MSG_SET_NAME:
            ASSERT_MSG(msg, "codedName");
            CtlTextBtnSetCoded(FrameGetChild(frameId, UI_CTL_GROUP_HEADER_TXT_NAME),
                               static_cast<const char16_t*>(msg));
            return 0;
        default:
            return UiCtlBoundProc<UiCtlGroupHeader>(hdr, msg, out);
    }
}

// The divider has no instance. Its look follows from the style bits in the message header, and
// these are read again for each message.
int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    const uint32_t frameId = hdr->frameId;
    const bool vertical = hdr->styles & UI_CTL_DIVIDER_STYLE_VERTICAL;
    const bool wide = hdr->styles & UI_CTL_DIVIDER_STYLE_WIDE;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(frameId, 0, UI_CTL_MOUSE_ALL);
            return 0;
        case FRAME_MSG_GET_MARGINS: {
            const float u = FrameGetPixelUnit();
            // Wide is tested first, so a wide divider has no margins in either direction.
            if (wide)
                UiCtlSetBorder(out, 0, 0, 0, 0);
            else if (vertical)
                UiCtlSetBorder(out, 3 * u, 0, 3 * u, 0);
            else
                UiCtlSetBorder(out, 0, 3 * u, 0, 4 * u);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The long axis is answered with 0. With a pixel unit of 1, a thin vertical divider
            // measures 1 x 0 and a wide horizontal one 0 x 12.
            const float thickness = FrameGetPixelUnit() * (wide ? 12 : 1);
            FrameAnswerMeasure(msg, vertical ? FramePoint{thickness, 0} : FramePoint{0, thickness});
            return 0;
        }
        case FRAME_MSG_CONTENT_BUILT: {
            const auto* built = static_cast<const FrameContentBuiltRec*>(msg);
            // The line is drawn on the layer of bit 0 alone, so when other layers are rebuilt
            // nothing is added.
            if (!(built->invalidLayers & 0x1))
                return 0;
            FrameRect r = built->frameRect;
            ASSERT_MSG(r.left <= r.right && r.bottom <= r.top, "MathRectIsValid(rect)");
            // The turned rect stays valid because the negated sides also swap places. Left 10,
            // bottom 0, right 11, top 100 becomes left 0, bottom -11, right 100, top -10: a strip
            // 100 wide and 1 high.
            if (vertical) // drawn as a horizontal one over the rect turned a quarter
                r = FrameRect{r.bottom, -r.right, r.top, -r.left};
            HGrModel model = nullptr;
            // The rect is already turned at this point, so the extra 7 and 8 lengthen the divider
            // along its long axis in both directions. The alternative art style has no effect on a
            // wide divider.
            if (wide) {
                char16_t name[FILE_ID_NAME_CHARS];
                UiCtlArtName(294789, name);
                FrameContentAddArt(frameId, UiCtlRectAdd(r, -7, 0, 8, 0), FrameRect{5, 0, 5, 0},
                                   name, GrDims{32, 16}, UI_CTL_ART_MODE, 0, 0, &model);
            } else {
                UiCtlDrawArt(frameId, r,
                             (hdr->styles & UI_CTL_DIVIDER_STYLE_ALT) ? 329728 : 143760,
                             GrDims{32, 4}, GrPos{0, 0}, GrDims{32, 1}, 0, &model);
            }
            // The model stays null when the art call returned none. A vertical divider's model is
            // turned back to match its real rect, and the handle is closed last because the
            // rotation still needs it.
            if (model) {
                if (vertical)
                    CtlProgressRotateModels(1, &model);
                HandleClose(model);
            }
            return 0;
        }
        default:
            return 0;
    }
}
