// The vendor window.
#include "game/ui/game/vendor/vendor.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/file.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/vendor/vnacctname.h"
#include "game/ui/game/vendor/vncollect.h"
#include "game/ui/game/vendor/vncraft.h"
#include "game/ui/game/vendor/vncustomize.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/game/vendor/vnitem.h"
#include "game/ui/game/vendor/vnlearnskill.h"
#include "game/ui/game/vendor/vnmerchant.h"
#include "game/ui/game/vendor/vntrade.h"
#include "game/ui/game/vendor/vnunlockhero.h"
#include "game/ui/game/vendor/vnunlockitem.h"
#include "game/ui/game/vendor/vnunlockskill.h"
#include "game/ui/uierror.h"
#include "game/ui/uigamescreen.h"
#include "game/ui/uiurl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The pages by service kind: a procedure, or the name of a page that is
// made by name (a stand-in until it is registered).
struct VendorPageRow
{
    // When set, this procedure runs the page itself; a null sends the page through
    // VendorNamedPageProc instead.
    FrameProc proc;
    const char16_t* name;
    // A text id, passed through TextEncodeId to become the tab's caption.
    uint32_t caption;
};
// Indexed directly by service kind, so the rows must stay in the order of the kinds; a row put in
// the wrong place gives an offer another kind's page and caption.
const VendorPageRow VENDOR_PAGES[CHAR_TRANSACTIONS] = {
    {VnAccountNameProc, nullptr, 58765},  {VnBuyProc, nullptr, 964},
    {VnCollectProc, nullptr, 968},        {VnCraftProc, nullptr, 972},
    {VnCustomizeProc, nullptr, 977},      {VnGuildAddServiceProc, nullptr, 980},
    {VnGuildFactionProc, nullptr, 1008},  {nullptr, nullptr, 100298},
    {VnGuildRegisterProc, nullptr, 1023}, {VnGuildTabardProc, nullptr, 1036},
    {VnLearnSkillProc, nullptr, 1038},    {VnSellProc, nullptr, 1045},
    {VnTradeBuyProc, nullptr, 1049},      {VnTradeSellProc, nullptr, 1056},
    {VnUnlockHeroProc, nullptr, 36206},   {VnUnlockItemProc, nullptr, 1071},
    {VnUnlockSkillProc, nullptr, 1077},
};

// Holds one page control under VENDOR_CHILD_PAGES. Offers arrive as messages through VendorProc,
// and each one accepted becomes a page there.
class CVendorWindow : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnMeasure(void* msg) override;

    // Also the code of the next page: pages get 0, 1, 2 and so on, which lets VendorOnNotify reach
    // them all by counting up to this value.
    uint32_t m_pageCount = 0;
};

// A page that is made by name: its one child is the named page, made
// through the screen table with the offer.
int32_t VendorNamedPageProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const VendorServiceOffer* offer = VendorPageOffer(msg);
        // The kind is checked against the table size before it is used as an index. The create
        // message still goes on to the base procedure below.
        if (offer && offer->service < CHAR_TRANSACTIONS && VENDOR_PAGES[offer->service].name)
            UiScreenCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, 0,
                           VENDOR_PAGES[offer->service].name,
                           const_cast<VendorServiceOffer*>(offer));
    } else if (hdr->msgId == FRAME_MSG_NOTIFY) {
        // The named page's closing request goes to the window.
        const auto* rec = static_cast<const FrameNotifyRec*>(msg);
        if (rec->notifyId >= FRAME_NOTIFY_EX) {
            // Sent again from this frame, because the named page is a grandchild of the page
            // control and its notification reaches only this page.
            FrameNotifyParent(hdr->frameId, rec->notifyId, rec->param, rec->data);
            return 0;
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// The width the tab row takes with every caption whole: the row's inset,
// then each shown tab at its desired width and the gap after it.
float VendorTabRowWidth(uint32_t pages)
{
    const CtlPageMetrics m = FrameAsk<CtlPageMetrics>(pages, CTLPAGE_MSG_GET_METRICS);
    float width = m.leftInset;
    unsigned tabs = 0;
    for (uint32_t c = FrameGetRelative(pages, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(pages, FRAME_REL_NEXT_SIBLING, c)) {
        // Tabs are the children whose code is negative when read as signed; the others, and hidden
        // tabs, take no room in the row.
        if (int32_t(FrameGetCode(c)) >= 0 || !FrameIsShown(c))
            continue;
        // A narrow tab still counts at the minimum width. With an inset of 10, a minimum of 50, a
        // gap of 4 and tabs of 80 and 40, the row is 10 + 84 + 54 = 148.
        width += std::max(FrameMeasure(c, FramePoint{0, 0}).x, m.minTabWidth) + m.tabGap;
        ++tabs;
    }
    // Without tabs the inset alone does not count, and the 0 tells VendorFitTabs to leave the
    // window as it is.
    return tabs ? width : 0;
}

// The window grows (never shrinks) so that its tab row fits on one line
// with no caption cut short.
void VendorFitTabs(CVendorWindow* w)
{
    const float row = VendorTabRowWidth(FrameGetChild(w->m_frameId, VENDOR_CHILD_PAGES));
    if (row <= 0)
        return;
    const FrameRect margins = FrameGetMargins(w->m_frameId);
    // Rounded up because the size is set in whole units: a row of 300.2 with side margins of 8
    // each needs 317, as 316 would cut the last caption.
    const float needed = std::ceil(row + margins.left + margins.right);
    uint32_t minW = 0, minH = 0;
    FrameGetMinSize(w->m_frameId, &minW, &minH);
    if (needed <= float(minW))
        return;
    // The size is set as 16-bit values, so the width is capped at 32767 before the cast. The
    // height is handed back unchanged.
    const float limit = float(std::numeric_limits<int16_t>::max());
    FrameSetDims16(w->m_frameId, int16_t(std::min(needed, limit)), int16_t(minH));
}

void VendorAddOffer(CVendorWindow* w, const VendorServiceOffer& offer)
{
    if (!VendorKindHasPage(offer.service)) {
        LOG_AT(2, "Vendor: an offer of kind %u has no page; ignored", offer.service);
        return;
    }
    const VendorPageRow& row = VENDOR_PAGES[offer.service];
    const uint32_t pages = FrameGetChild(w->m_frameId, VENDOR_CHILD_PAGES);
    // The page's code is the count before it is raised, so the first offer gets code 0. The offer
    // travels as the create parameter, which the page reads with VendorPageOffer.
    CtlPageAdd(pages, TextEncodeId(row.caption), 0, w->m_pageCount,
               row.proc ? row.proc : VendorNamedPageProc, const_cast<VendorServiceOffer*>(&offer));
    ++w->m_pageCount;
    // The new tab must already exist here, since the fit measures the tabs in the row.
    VendorFitTabs(w);
    FrameUpdateRect(w->m_frameId);
}

void VendorOnNotify(CVendorWindow* w, const FrameNotifyRec& rec)
{
    // The dialog frame's own parts may notify too: only the pages count.
    if (rec.childCode != VENDOR_CHILD_PAGES)
        return;
    const uint32_t pages = rec.childId;
    if (rec.notifyId == CTLPAGE_NOTIFY_SELECTED) {
        // Every page is told of a tab change, not just the selected one; a code without a page
        // frame is skipped.
        for (uint32_t code = 0; code < w->m_pageCount; ++code)
            if (const uint32_t page = CtlPageGetPageFrame(pages, code))
                FrameSendMessage(page, VENDOR_PAGE_MSG_TAB, nullptr, nullptr);
    } else if (rec.notifyId == CTLPAGE_NOTIFY_PAGE && rec.param) {
        // For this notification the param carries a pointer to the page's own notification, so it
        // is tested for null first.
        const auto* page = reinterpret_cast<const CtlPageNotifyRec*>(rec.param);
        if (page->notifyId == VENDOR_PAGE_NOTIFY_CLOSE)
            FrameDestroy(w->m_frameId);
    }
}

} // namespace

bool VendorKindHasPage(uint32_t kind)
{
    // VendorAddOffer relies on this test before it indexes VENDOR_PAGES.
    return kind < CHAR_TRANSACTIONS && kind != CHAR_TRANSACTION_NONE;
}

uint32_t VendorKindCaption(uint32_t kind)
{
    // Only the range is tested, so CHAR_TRANSACTION_NONE gets no special treatment here, unlike in
    // VendorKindHasPage.
    return kind < CHAR_TRANSACTIONS ? VENDOR_PAGES[kind].caption : 0;
}

uint32_t VnGetTransactionErrorText(uint32_t kind, uint32_t errorCode)
{
    switch (errorCode) {
        case 1:
            return 58771;
        case 2:
            // The one code whose text depends on the kind: 58770 for an account name, 1033 for a
            // guild registration, otherwise the general 1084.
            return kind == CHAR_TRANSACTION_ACCOUNT_NAME     ? 58770
                   : kind == CHAR_TRANSACTION_GUILD_REGISTER ? 1033
                                                             : 1084;
        case 3:
            return 1083;
        case 5:
            return 1085;
        case 6:
            return 1086;
        case 7:
            return 1088;
        case 8:
            return 1089;
        case 9:
            return 1087;
        case 10:
            return 1055;
        case 11:
            return 1064;
        case 12:
            return 1035;
        case 14:
            return 1034;
        case 15:
            return 1091;
        case 17:
            return 1090;
        case 18:
            return 1092;
        case 19:
            return 1093;
        // Codes without a case, such as 0, 4, 13 and 16, get the general text.
        default:
            return 1084;
    }
}

void VendorShowError(uint32_t page, uint32_t childCode, uint32_t kind, uint32_t errorCode)
{
    // The earlier error goes first, so that repeated failures leave one message under this child
    // code instead of two.
    if (const uint32_t old = FrameGetChild(page, childCode))
        FrameDestroy(old);
    UiErrorCreateFrame(page, childCode, TextEncodeId(VnGetTransactionErrorText(kind, errorCode)),
                       false, false);
}

FramePoint VendorPageClientSize(uint32_t page, FramePoint fallback)
{
    FramePoint size{};
    FrameGetGeometry(page, nullptr, &size, nullptr, nullptr);
    // A page without a size yet gets the fallback as given, with no margins taken off. A 400 x 300
    // page with margins of 10 all round gives 380 x 280.
    if (size.x <= 0 || size.y <= 0)
        return fallback;
    const FrameRect m = FrameGetMargins(page);
    return FramePoint{std::max(size.x - m.left - m.right, 0.0f),
                      std::max(size.y - m.bottom - m.top, 0.0f)};
}

// Returns true when the answer belongs to this page's kind, for a failure as well as a success, so
// a caller that must tell them apart has to look at msgId.
bool CVendorPage::TakeAnswer(uint32_t msgId, const void* msg, uint32_t kind, uint32_t errorChild,
                             uint32_t doneSound) const
{
    if (!msg)
        return false;
    if (msgId == VENDOR_UI_MSG_ERROR) {
        const auto& e = *static_cast<const VendorErrorUi*>(msg);
        if (e.kind != kind)
            return false;
        VendorShowError(m_frameId, errorChild, e.kind, e.code);
        return true;
    }
    // Any message other than VENDOR_UI_MSG_ERROR is read as a VendorDoneUi, so callers must pass
    // only those two kinds.
    if (static_cast<const VendorDoneUi*>(msg)->kind != kind)
        return false;
    // A sound of 0 means the success is silent.
    if (doneSound)
        UiPlaySoundFile(doneSound);
    return true;
}

// Returns true only when the selection was cleared, after the detail is emptied and hidden; a new
// selection is handled too but returns false.
bool CVendorPage::DetailFollowsList(const FrameNotifyRec& rec, uint32_t detailChild) const
{
    const uint32_t detail = FrameGetChild(m_frameId, detailChild);
    if (rec.notifyId == CTLFRAMELIST_NOTIFY_SELECTED) {
        uint32_t item = uint32_t(rec.param);
        // The item is set before the detail is shown, so it does not appear with its previous
        // content.
        FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
        FrameShow(detail, 1);
        return false;
    }
    if (rec.notifyId != CTLFRAMELIST_NOTIFY_SELECTION_CLEARED)
        return false;
    FrameSendMessage(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
    FrameShow(detail, 0);
    return true;
}

// The request climbs through the page control to VendorOnNotify, which destroys the window and
// this page with it, so callers should not use the page after this call.
void CVendorPage::CloseOnClick(const FrameNotifyRec& rec) const
{
    if (rec.notifyId == CTLBTN_NOTIFY_CLICKED)
        FrameNotifyParent(m_frameId, VENDOR_PAGE_NOTIFY_CLOSE, 0, 0);
}

void CVendorFormPage::OnMeasure(void* msg)
{
    // The form has one fixed size, whatever limits the message brings.
    FrameAnswerMeasure(msg, VENDOR_FORM_SIZE);
    KeepFromBase(1);
}

const VendorServiceOffer* VendorPageOffer(void* createMsg)
{
    return FrameCreateParam<VendorServiceOffer>(createMsg);
}

void CVendorWindow::OnCreate(void*)
{
    // VendorAddOffer, VendorFitTabs and OnMeasure look this child up by its code, so it has to
    // exist before the first offer arrives.
    FrameCreate(m_frameId, VENDOR_PAGES_STYLES | FRAME_STYLE_FILL_PARENT, VENDOR_CHILD_PAGES,
                UiCtlPageProc, nullptr, u"Pages");
}

void CVendorWindow::OnMeasure(void* msg)
{
    auto* rec = static_cast<FrameMeasureRec*>(msg);
    const uint32_t pages = FrameGetChild(m_frameId, VENDOR_CHILD_PAGES);
    FramePoint size = FrameMeasure(pages, FramePoint{rec->maxWidth, rec->maxHeight});
    // The pages may ask for less than their tabs need: pages 250 wide under a row of 320 give 320.
    // The row wins even over the message's maximum width.
    size.x = std::max(size.x, VendorTabRowWidth(pages));
    FrameAnswerMeasure(msg, size);
    KeepFromBase(1);
}

int32_t VendorProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    switch (hdr->msgId) {
        case VENDOR_MSG_OFFER:
            // An offer message without data is ignored but still counts as handled.
            if (msg)
                VendorAddOffer(UiCtlInstanceOf<CVendorWindow>(hdr),
                               *static_cast<const VendorServiceOffer*>(msg));
            return 0;
        case FRAME_MSG_NOTIFY: {
            // A page's closing request destroys the window: answered here,
            // where nothing touches the window afterwards.
            const auto* rec = static_cast<const FrameNotifyRec*>(msg);
            // Notifications below FRAME_NOTIFY_EX take the ordinary path through the bound
            // procedure.
            if (rec->notifyId < FRAME_NOTIFY_EX)
                break;
            VendorOnNotify(UiCtlInstanceOf<CVendorWindow>(hdr), *rec);
            return 0;
        }
        default:
            break;
    }
    return UiCtlBoundProc<CVendorWindow>(hdr, msg, out);
}
