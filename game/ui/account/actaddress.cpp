// The postal address page: names, two address lines, city, postal code and
// a country. No flow opens it yet; a frame can show it as a page. What it
// holds stays on the page: nothing here stores, sends or logs it.
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbase.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitext.h"

namespace {

// The code that stands for no choice. It is stored in a record like a real country code, so Update
// has to compare against it rather than test for an empty text.
const char16_t ACTADDR_NO_COUNTRY[] = u"__";
// The position is the sort rank: "__" gets 0 and heads the list, CA gets 1, US gets 7. The count
// below must match the entries, because it bounds the search and is also the rank, 8, of the codes
// not listed here.
const char16_t* const ACTADDR_FIRST_CODES[] = {u"__", u"CA", u"FR", u"DE",
                                               u"IT", u"ES", u"GB", u"US"};
const unsigned ACTADDR_FIRST_COUNT = 8;
const unsigned ACTADDR_COUNTRY_LIMIT = 512;
const uint32_t ACTADDR_NONE_SELECTED = 0xffffffff;

// One label and edit pair. chars is the capacity for both reading and writing the edit, so it may
// exceed neither the matching record array nor the 32-character buffer in Write.
struct ActaddrField
{
    uint32_t label, labelText, edit;
    unsigned chars;
    const char16_t *labelName, *editName;
};
// The pointer arrays in Read and Write pair with these rows by index, so a row moved or added here
// must be moved or added there too.
const ActaddrField ACTADDR_FIELDS[] = {
    {0, 45, ACT_CR_ADDR_FIRST_EDIT, 28, u"NameFirstText", u"NameFirstEdit"},
    {2, 46, ACT_CR_ADDR_LAST_EDIT, 28, u"NameLastText", u"NameLastEdit"},
    {5, 47, ACT_CR_ADDR_LINE1_EDIT, 32, u"Address1Text", u"Address1Edit"},
    {7, 48, ACT_CR_ADDR_LINE2_EDIT, 32, u"Address2Text", u"Address2Edit"},
    {9, 49, ACT_CR_ADDR_CITY_EDIT, 28, u"CityText", u"CityEdit"},
    {11, 50, ACT_CR_ADDR_POSTAL_EDIT, 12, u"PostalText", u"PostalEdit"},
};
const unsigned ACTADDR_FIELD_COUNT = sizeof(ACTADDR_FIELDS) / sizeof(ACTADDR_FIELDS[0]);

// The code of a drop-list item's value: 0 no country, i + 1 row i.
const char16_t* ActaddrCode(uint32_t value)
{
    // Value 0 is caught first, because value - 1 would wrap around. Value 3 asks for table row 2;
    // a row without a code also counts as no country.
    if (value == 0)
        return ACTADDR_NO_COUNTRY;
    const char16_t* code = ConstCountryGetCode(value - 1);
    return code ? code : ACTADDR_NO_COUNTRY;
}

int ActaddrSort(const char16_t* textA, uint32_t valueA, const char16_t* textB, uint32_t valueB)
{
    return ActCrAddressCompareCountries(ActaddrCode(valueA), textA, ActaddrCode(valueB), textB);
}

class CActCrAddress : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnSize(void* msg) override;

    void Read(ActCrAddressRecord* record);
    void Write(const ActCrAddressRecord& record);
    void Update();

    // Starts false, so that a complete page is not reported ready before a field has notified a
    // change. Write does not set it itself.
    bool m_changed = false;
};

void CActCrAddress::OnCreate(void*)
{
    FrameSetTextStyle(ActCreateText(m_frameId, 0, 4, 44, u"AddressExplainText"), 8);
    FrameSetDepth(FrameCreate(m_frameId, 0, 15, FrameDefProc, nullptr, u"Border"), -1);
    for (const ActaddrField& field : ACTADDR_FIELDS) {
        ActCreateText(m_frameId, 0, field.label, field.labelText, field.labelName);
        ActCreateEdit(m_frameId, 0, field.edit, field.chars, field.editName);
    }
    ActCreateText(m_frameId, 0, 13, 51, u"CountryText");
    const uint32_t list = FrameCreate(m_frameId, CTL_STYLE_FOCUSABLE, ACT_CR_ADDR_COUNTRY,
                                      UiCtlDropListProc, nullptr, u"CountryDroplist");
    CtlDropListSetWidth(list, 160);
    CtlDropListSetSortFunc(list, ActaddrSort);
    CtlDropListAddItem(list, TextEncodeId(UI_TEXT_NO_COUNTRY), 0);
    // Ends at the first row without a code, or after 512 rows. The item keeps i + 1 rather than
    // its list position, because sorting may move it and 0 belongs to the no-country item.
    for (unsigned i = 0; i < ACTADDR_COUNTRY_LIMIT && ConstCountryGetCode(i); ++i)
        CtlDropListAddItem(list, ConstCountryGetName(i), i + 1);
    // Read asserts that something is selected, so the list gets a selection from the start.
    CtlDropListSetSelection(list, 0);
    const uint32_t image =
        FrameCreate(m_frameId, 0, ACT_CR_ADDR_ERROR_IMG, FrameDefProc, nullptr, u"ErrorAddressImg");
    FrameSetUserData(image, ACT_CR_IMAGE_WRONG);
    ActCreateText(m_frameId, 0x2000 /* a control style bit the text leaves alone */,
                  ACT_CR_ADDR_ERROR, 43, u"ErrorAddress");
    FrameSetForm(m_frameId, u"ActCrAddress");
}

void CActCrAddress::Read(ActCrAddressRecord* record)
{
    MemWipe(record, sizeof(*record));
    char16_t* targets[ACTADDR_FIELD_COUNT] = {record->firstName, record->lastName,
                                              record->address1,  record->address2,
                                              record->city,      record->postalCode};
    for (unsigned i = 0; i < ACTADDR_FIELD_COUNT; ++i)
        CtlEditGetText(FrameGetChild(m_frameId, ACTADDR_FIELDS[i].edit), ACTADDR_FIELDS[i].chars,
                       targets[i]);
    const uint32_t list = FrameGetChild(m_frameId, ACT_CR_ADDR_COUNTRY);
    // The selection is a list position; the item data behind it is the value that ActaddrCode
    // understands.
    const uint32_t selected = CtlDropListGetSelection(list);
    ASSERT_MSG(selected != ACTADDR_NONE_SELECTED, "selected != CTL_DROPLIST_INDEX_NULL");
    StrCopy(record->country, ActaddrCode(CtlDropListGetItemData(list, selected)),
            sizeof(record->country) / sizeof(char16_t));
}

void CActCrAddress::Write(const ActCrAddressRecord& record)
{
    const char16_t* sources[ACTADDR_FIELD_COUNT] = {record.firstName, record.lastName,
                                                    record.address1,  record.address2,
                                                    record.city,      record.postalCode};
    for (unsigned i = 0; i < ACTADDR_FIELD_COUNT; ++i) {
        // Each text goes through a local copy cut to the row's capacity, and the copy is wiped
        // because it holds personal data.
        char16_t text[32] = {};
        StrCopy(text, sources[i], ACTADDR_FIELDS[i].chars);
        CtlEditSetText(FrameGetChild(m_frameId, ACTADDR_FIELDS[i].edit), text);
        MemWipe(text, sizeof(text));
    }
    const uint32_t list = FrameGetChild(m_frameId, ACT_CR_ADDR_COUNTRY);
    // Position 0 is the fallback when no item has the record's code. The comparison ignores case,
    // so "us" finds US.
    uint32_t found = 0;
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i)
        if (StrCmpI(ActaddrCode(CtlDropListGetItemData(list, i)), record.country, 28) == 0) {
            found = i;
            break;
        }
    CtlDropListSetSelection(list, found);
    Update();
}

// Reads the page anew and judges it. The image needs a complete address and a country; the ready
// notification needs m_changed as well. While m_changed is false, a complete page therefore shows
// the right image although the parent is told it is not ready.
void CActCrAddress::Update()
{
    ActCrAddressRecord record;
    Read(&record);
    const bool complete = ActCrAddressIsComplete(record);
    const bool country = StrCmp(record.country, ACTADDR_NO_COUNTRY, 2) != 0;
    // Only the two booleans are needed from here on, so the personal data is wiped before other
    // frames are called.
    MemWipe(&record, sizeof(record));
    if (const uint32_t image = FrameGetChild(m_frameId, ACT_CR_ADDR_ERROR_IMG))
        FrameSetUserData(image, complete && country ? ACT_CR_IMAGE_RIGHT : ACT_CR_IMAGE_WRONG);
    FrameNotifyParent(
        m_frameId, complete && country && m_changed ? ACT_CR_NOTIFY_READY : ACT_CR_NOTIFY_NOT_READY,
        0, 0);
}

void CActCrAddress::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if (rec.childCode == ACT_CR_ADDR_ERROR && rec.notifyId == FRAME_NOTIFY_BUTTON_DOWN) {
        FrameSetFocus(FrameGetChild(m_frameId, ACT_CR_ADDR_FIRST_EDIT));
        return;
    }
    bool field = rec.childCode == ACT_CR_ADDR_COUNTRY;
    for (const ActaddrField& row : ACTADDR_FIELDS)
        field = field || rec.childCode == row.edit;
    if (!field)
        return;
    m_changed = rec.childCode == ACT_CR_ADDR_COUNTRY ? rec.notifyId == CTL_DROPLIST_NOTIFY_SELECTION
                                                     : rec.notifyId == CTL_EDIT_NOTIFY_CHANGED;
    Update();
}

void CActCrAddress::OnSize(void* msg)
{
    // A nonzero result ends the layout here; otherwise the arithmetic below places the children.
    if (FrameSetForm(m_frameId, u"ActCrAddress"))
        return;
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y, row = 30, labelW = 160;
    // Callers measure y down from the top edge, while the rectangle counts up from the bottom,
    // hence the flip: with h = 400, y = 80 and ch = 26 the child lands at 294. A missing child is
    // skipped.
    auto place = [&](uint32_t code, float x, float y, float cw, float ch) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, FramePoint{x, h - y - ch}, FramePoint{cw, ch});
    };
    place(4, 16, 16, w - 32, 50);
    for (unsigned i = 0; i < ACTADDR_FIELD_COUNT; ++i) {
        const float y = 80 + float(i) * row;
        place(ACTADDR_FIELDS[i].label, 16, y, labelW, row - 4);
        place(ACTADDR_FIELDS[i].edit, 16 + labelW, y, w - labelW - 80, row - 4);
    }
    // The country row follows the six table rows: 80 + 6 * 30 = 260. The error image and text come
    // 34 lower, at 294.
    const float y = 80 + float(ACTADDR_FIELD_COUNT) * row;
    place(13, 16, y, labelW, row - 4);
    place(ACT_CR_ADDR_COUNTRY, 16 + labelW, y, 160, row - 4);
    place(ACT_CR_ADDR_ERROR_IMG, 16, y + row + 4, 28, 28);
    place(ACT_CR_ADDR_ERROR, 48, y + row + 4, w - 64, row);
    place(15, 8, 8, w - 16, h - 16);
}

} // namespace

// One of the two address lines is enough. The country is not judged here; Update tests it
// separately.
bool ActCrAddressIsComplete(const ActCrAddressRecord& record)
{
    return record.firstName[0] && record.lastName[0] && record.city[0] && record.postalCode[0] &&
           (record.address1[0] || record.address2[0]);
}

// Orders by rank first and by name only among codes of rank 8. CA (1) against US (7) gives -1; a
// null code ranks 8 as well, and a null name compares as an empty one.
int ActCrAddressCompareCountries(const char16_t* codeA, const char16_t* nameA,
                                 const char16_t* codeB, const char16_t* nameB)
{
    auto rank = [](const char16_t* code) {
        for (unsigned i = 0; i < ACTADDR_FIRST_COUNT; ++i)
            if (code && StrCmp(code, ACTADDR_FIRST_CODES[i]) == 0)
                return i;
        return ACTADDR_FIRST_COUNT;
    };
    const unsigned a = rank(codeA), b = rank(codeB);
    if (a != b)
        return a < b ? -1 : 1;
    // Equal ranks below 8 mean the same code, so the names need no comparison.
    if (a < ACTADDR_FIRST_COUNT)
        return 0;
    return StrCmpI(nameA ? nameA : u"", nameB ? nameB : u"");
}

int32_t ActCrAddressProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case ACT_CR_MSG_READ:
        case ACT_CR_MSG_WRITE:
            // Without a record or a page instance behind hdr->param, the message is answered with
            // 0 and nothing is read or written.
            if (msg && hdr->param && *hdr->param) {
                auto* page = UiCtlInstanceOf<CActCrAddress>(hdr);
                if (hdr->msgId == ACT_CR_MSG_READ)
                    page->Read(static_cast<ActCrAddressRecord*>(msg));
                else
                    page->Write(*static_cast<const ActCrAddressRecord*>(msg));
            }
            return 0;
        default:
            return UiCtlBoundProc<CActCrAddress, CtlDefDlgProc>(hdr, msg, out);
    }
}
