// The account's content page of the account editor.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextmlctl.h"
#include "engine/text/text.h"
#include "game/const/constcontent.h"
#include "game/const/consttext.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actcontent.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uiurl.h"

namespace {

const uint32_t ACTCONTENT_TEXT_MAJOR = 126;
const uint32_t ACTCONTENT_TEXT_MINOR = 127;
const uint32_t ACTCONTENT_TEXT_VALUE = 120;
const uint32_t ACTCONTENT_TEXT_BILLING_ACCOUNT = 59770;
const uint32_t ACTCONTENT_TEXT_VALUE_68 = 82857;
const uint32_t ACTCONTENT_TEXT_VALUE_70 = 91381;
const uint32_t ACTCONTENT_TEXT_NO_MAJOR = 123;
const uint32_t ACTCONTENT_TEXT_NO_MINOR = 124;
const uint32_t ACTCONTENT_TEXT_BILLING = 59769;
const uint32_t ACTCONTENT_TEXT_STORE = 53716;
const unsigned ACTCONTENT_URL_BILLING = 31;
const unsigned ACTCONTENT_TABLE_MINOR = 0;
const unsigned ACTCONTENT_TABLE_MAJOR = 1;
const unsigned ACTCONTENT_TABLE_EXTRA = 3;

// Kinds 10 and 12 share one treatment. OnCreate asks twice, for the message in an empty major list
// and for the link at the foot, so both answers must come from this one test.
bool ActcontentBillingType(uint32_t type)
{
    return type == 10 || type == 12;
}

// Adds a text line under the first child code that is free, probing upwards from 0. A list that
// holds codes 0, 1 and 2 gets the new line as 3, so several sources can feed one list without
// agreeing on codes.
void ActcontentAddLine(uint32_t list, const char16_t* coded)
{
    uint32_t code = 0;
    while (CtlFrameListGetItemFrameId(list, code))
        ++code;
    CtlFrameListAddItem(list, 0, code, ActPresetLabelProc, const_cast<char16_t*>(coded));
}

// The page reads the account once, in OnCreate, and has no method that refills the lists later.
class CActEdContent : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;
};

void CActEdContent::OnCreate(void*)
{
    const uint32_t type = GcApiGetAccountKind();
    FrameSetTextStyle(
        ActCreateText(m_frameId, 0, ACT_ED_CONTENT_TEXT_MAJOR, ACTCONTENT_TEXT_MAJOR, u"TextMajor"),
        8);
    // The lists scroll and are clipped: the catalogue is longer than the page.
    const uint32_t major =
        ActCreateScrolledList(m_frameId, ACT_ED_CONTENT_LIST_MAJOR, u"ListMajor");
    FrameSetTextStyle(
        ActCreateText(m_frameId, 0, ACT_ED_CONTENT_TEXT_MINOR, ACTCONTENT_TEXT_MINOR, u"TextMinor"),
        8);
    const uint32_t minor =
        ActCreateScrolledList(m_frameId, ACT_ED_CONTENT_LIST_MINOR, u"ListMinor");
    // All sources must be in before the emptiness tests below. The minor list is fed by two tables
    // and by the account values, and is empty only if none of the three gave a line.
    ActEdContentFill(major, ACTCONTENT_TABLE_MAJOR);
    ActEdContentFill(minor, ACTCONTENT_TABLE_MINOR);
    ActEdContentFill(minor, ACTCONTENT_TABLE_EXTRA);
    // Keys start at 1. A null line means the key has nothing to show, and it is skipped.
    for (uint16_t key = 1; key <= CONST_ACCOUNT_VALUES; ++key)
        if (const char16_t* line = ActEdContentValueLine(key, GcApiGetAccountValue(key)))
            ActcontentAddLine(minor, line);
    // The first match wins: billing kind, then value 68, then value 70. An account of kind 10 with
    // value 68 set therefore gets text 59770. The message is itself a list item, so adding it
    // earlier would make the list look filled.
    if (CtlFrameListIsEmpty(major)) {
        uint32_t text = ACTCONTENT_TEXT_NO_MAJOR;
        if (ActcontentBillingType(type))
            text = ACTCONTENT_TEXT_BILLING_ACCOUNT;
        else if (GcApiGetAccountValue(68))
            text = ACTCONTENT_TEXT_VALUE_68;
        else if (GcApiGetAccountValue(70))
            text = ACTCONTENT_TEXT_VALUE_70;
        ActcontentAddLine(major, TextEncodeId(text));
    }
    if (CtlFrameListIsEmpty(minor))
        ActcontentAddLine(minor, TextEncodeId(ACTCONTENT_TEXT_NO_MINOR));
    // One of the two links is created, not both. OnSize may still place both codes, because it
    // skips a child that is absent.
    if (ActcontentBillingType(type))
        ActCreateMarkup(m_frameId, 0, ACT_ED_CONTENT_BILLING, TextEncodeId(ACTCONTENT_TEXT_BILLING),
                        u"ChinaBilling");
    else
        ActCreateMarkup(m_frameId, 0, ACT_ED_CONTENT_STORE, TextEncodeId(ACTCONTENT_TEXT_STORE),
                        u"TextStore");
    FrameSetForm(m_frameId, u"ActEdContent");
}

// A click on the store link is passed to the parent, while the billing page is opened right here.
void CActEdContent::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if (rec.notifyId != CTLTEXTML_NOTIFY_CLICKED)
        return;
    if (rec.childCode == ACT_ED_CONTENT_STORE)
        FrameNotifyParent(m_frameId, ACT_ED_CONTENT_NOTIFY_STORE, 0, 0);
    else if (rec.childCode == ACT_ED_CONTENT_BILLING)
        UiOpenUrlById(ACTCONTENT_URL_BILLING);
}

void CActEdContent::OnSize(void* msg)
{
    if (FrameSetForm(m_frameId, u"ActEdContent"))
        return;
    const FramePoint size = FrameRectChangedSize(msg);
    // Used when the named form can't be applied. With h = 480, half is 200: the major list spans
    // 40 to 200 from the top, the minor list 236 to 416, and the link 440 to 472.
    const float w = size.x, h = size.y, half = (h - 80) / 2;
    auto place = [&](uint32_t code, float y, float ch) {
        // Callers give y from the top edge, and h - y - ch turns it into the distance from the
        // bottom.
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, FramePoint{12, h - y - ch}, FramePoint{w - 24, ch});
    };
    place(ACT_ED_CONTENT_TEXT_MAJOR, 8, 28);
    place(ACT_ED_CONTENT_LIST_MAJOR, 40, half - 40);
    place(ACT_ED_CONTENT_TEXT_MINOR, half + 4, 28);
    place(ACT_ED_CONTENT_LIST_MINOR, half + 36, half - 20);
    place(ACT_ED_CONTENT_STORE, h - 40, 32);
    place(ACT_ED_CONTENT_BILLING, h - 40, 32);
}

} // namespace

// A row must pass both masks, and a mask of 0 sets no limit. Mask 4 admits number 2 only. Shifting
// by 32 or more is undefined, so such numbers match only rows without a mask.
bool ActEdContentRowListed(const ConstContentRow& row, uint32_t territory, uint32_t accountType)
{
    if (row.value == CONST_CONTENT_HIDDEN)
        return false;
    const bool inTerritory =
        !row.territoryMask || (territory < 32 && (row.territoryMask >> territory) & 1);
    const bool forType = !row.typeMask || (accountType < 32 && (row.typeMask >> accountType) & 1);
    return inTerritory && forType;
}

// Returns whether this call added a line, whatever the list held before. A null table adds
// nothing.
bool ActEdContentFill(uint32_t list, unsigned table)
{
    unsigned count = 0;
    const ConstContentRow* rows = ConstContentGet(table, &count);
    const uint32_t territory = GcApiGetAccountTerritory();
    const uint32_t type = GcApiGetAccountKind();
    bool added = false;
    for (unsigned i = 0; rows && i < count; ++i) {
        if (!ActEdContentRowListed(rows[i], territory, type))
            continue;
        // The row's own text takes the chapter's encoded text as its first parameter.
        ActcontentAddLine(list, TextEncode(rows[i].text, TEXT_PARAM_CODED_1,
                                           TextEncodeId(ConstChapterGetA(rows[i].chapter)), 0));
        added = true;
    }
    return added;
}

// With value 3, a row marked withNumber puts 3 and its own text into the shared text 120. Other
// rows show their text alone, whatever the non-zero value is.
const char16_t* ActEdContentValueLine(uint16_t key, uint32_t value)
{
    const ConstAccountValueRow* row = ConstAccountValueGet(key);
    if (!row || !row->text || !value)
        return nullptr;
    if (row->withNumber)
        return TextEncode(ACTCONTENT_TEXT_VALUE, TEXT_PARAM_NUMBER_1, value, TEXT_PARAM_CODED_2,
                          TextEncodeId(row->text), 0);
    return TextEncodeId(row->text);
}

int32_t ActEdContentProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActEdContent>(hdr, msg, out, FrameDefProc);
}
