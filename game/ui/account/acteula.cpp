// The licence agreement after a log-in: the territory's licence text in
// the player's language, accepted or declined.
#include "base/rtl/exe/arcmgr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbutton.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constmisc.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actfollowup.h"
#include "game/ui/account/actint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlinstance.h"

#include <iterator>
#include <vector>

namespace {

// Shows one territory's licence text and reports the player's choice to the parent frame. Creation
// builds the children, then Load picks the file by territory and language, decodes it, sets the
// Accept button's state and has FillLines split the text into list items. A language change runs
// Load again on the stored territory. The two functions outside the class, the file lookup and the
// decoder, keep no state and can be called without a dialog.
const uint32_t ACTEULA_TEXT_TITLE = 82;
const uint32_t ACTEULA_TEXT_ACCEPT = 83;
const uint32_t ACTEULA_TEXT_DECLINE = 84;
const uint32_t ACTEULA_ACCEPT_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_DEFAULT;
const uint32_t ACTEULA_DECLINE_STYLES = UI_CTL_BTN_STYLE_BACKGROUND | CTLBTN_STYLE_CANCEL;
const float ACTEULA_BUTTON_HEIGHT = 30;
const float ACTEULA_TITLE_HEIGHT = 28;

class CActDlgEula : public UiCtlInstance
{
  public:
    void OnCreate(void* msg) override;
    void OnChildNotify(void* msg) override;
    void OnLanguageChange(void* msg) override;
    void OnSize(void* msg) override;
    void OnMeasure(void* msg) override;

    void Load();
    void FillLines();

    // Kept for later reloads; OnCreate lets in only values below GC_TERRITORIES, with 0 in place
    // of others.
    unsigned m_territory = 0;
    // Together with m_readable this tells a file that could not be had from one that opened but
    // gave no text; Load treats the two differently.
    bool m_opened = false;
    bool m_readable = false;
    std::u16string m_text;
    // Sent with the accepted notice; 0 when the territory has no row.
    uint32_t m_version = 0;
};

void CActDlgEula::OnCreate(void* msg)
{
    // The creation parameter is the territory number itself carried in a pointer, so it is
    // converted and never dereferenced.
    const uintptr_t territory = reinterpret_cast<uintptr_t>(*static_cast<void**>(msg));
    m_territory = territory < GC_TERRITORIES ? unsigned(territory) : 0;
    const uint32_t title =
        ActCreateText(m_frameId, 0, ACT_DLG_EULA_TITLE, ACTEULA_TEXT_TITLE, u"TxtTitle");
    FrameSetTextStyle(title, 8);
    // The text's lines in a frame list, scrolled and clipped.
    ActCreateScrolledList(m_frameId, ACT_DLG_EULA_TEXT, u"TxtEula");
    ActCreateButton(m_frameId, ACTEULA_ACCEPT_STYLES, ACT_DLG_EULA_ACCEPT, ACTEULA_TEXT_ACCEPT,
                    u"BtnAccept");
    ActCreateButton(m_frameId, ACTEULA_DECLINE_STYLES, ACT_DLG_EULA_DECLINE, ACTEULA_TEXT_DECLINE,
                    u"BtnDecline");
    FrameRegisterMessage(m_frameId, FRAME_MSG_FONTS);
    // Load looks up the Accept button and the text view by child code, so it has to come after
    // their creation.
    Load();
    FrameSetForm(m_frameId, u"ActDlgEula");
}

void CActDlgEula::Load()
{
    m_opened = m_readable = false;
    // Clears the previous language's text, so a load that fails leaves an empty list and not the
    // old licence.
    ActWipe(&m_text);
    const ConstEula* row = ConstEulaGet(m_territory);
    m_version = row ? row->value : 0;
    const uint32_t file = ActDlgEulaGetFile(m_territory, TextGetLanguage());
    if (file && FileHasDefaultArchive()) {
        unsigned error = 0;
        if (HFile handle = FileOpenById(file, FILE_OPEN_READ, &error)) {
            m_opened = true;
            uint32_t bytes = 0;
            const void* data = FileReadAll(handle, &bytes);
            if (data && bytes) {
                m_text = ActDlgEulaDecode(data, bytes);
                m_readable = !m_text.empty();
            }
            // Released whenever a buffer came back, even one of zero bytes, and before its file is
            // closed.
            if (data)
                FileRelease(handle, data);
            HandleClose(handle);
        } else {
            LogMsg(1, "Licence file %u cannot be opened (%u)", file, error);
        }
    }
    if (m_opened && !m_readable)
        LogMsg(1, "Licence file %u holds no text", file);
    // Accept is greyed only when a file opened and held no text. With no file, or one that failed
    // to open, m_opened is false and the button stays usable.
    FrameEnable(FrameGetChild(m_frameId, ACT_DLG_EULA_ACCEPT), !m_opened || m_readable);
    FillLines();
}

void CActDlgEula::FillLines()
{
    const uint32_t view = FrameGetChild(m_frameId, ACT_DLG_EULA_TEXT);
    const uint32_t list = view ? CtlViewGetPage(view) : 0;
    if (!list)
        return;
    // Old items go and the view returns to its start before new lines are added, so codes can
    // count from 0 again.
    CtlFrameListClear(list);
    CtlViewSetElement3Pos(view, 0);
    uint32_t code = 0;
    size_t start = 0;
    // Splits at line feeds and drops a carriage return before them: "A\r\n\r\nB" gives the items
    // "A", " " and "B". A line feed at the very end adds no further item, because start then
    // equals the size.
    while (start < m_text.size()) {
        size_t end = m_text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = m_text.size();
        std::u16string line = m_text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        // A blank line becomes one space, so its item still has a character to show.
        if (line.empty())
            line = u" ";
        const uint32_t item = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
        CtlTextSetText(item, line.c_str());
        ActWipe(&line);
        start = end + 1;
    }
}

void CActDlgEula::OnChildNotify(void* msg)
{
    const auto& rec = *static_cast<const FrameNotifyRec*>(msg);
    if ((rec.childCode != ACT_DLG_EULA_ACCEPT && rec.childCode != ACT_DLG_EULA_DECLINE) ||
        rec.notifyId != CTLBTN_NOTIFY_CLICKED)
        return;
    // Both buttons are greyed before the parent hears of the click, so a second click cannot send
    // another answer. The notice comes last and no member is read after it.
    FrameEnable(FrameGetChild(m_frameId, ACT_DLG_EULA_ACCEPT), 0);
    FrameEnable(FrameGetChild(m_frameId, ACT_DLG_EULA_DECLINE), 0);
    if (rec.childCode == ACT_DLG_EULA_ACCEPT)
        FrameNotifyParent(m_frameId, ACT_DLG_EULA_NOTIFY_ACCEPTED, m_version, 0);
    else
        FrameNotifyParent(m_frameId, ACT_DLG_EULA_NOTIFY_DECLINED, 0, 0);
}

void CActDlgEula::OnLanguageChange(void*)
{
    Load();
}

void CActDlgEula::OnSize(void* msg)
{
    // A form that applies places everything; the arithmetic below is the fallback. There y grows
    // upwards from the lower edge: at a height of 420 the buttons take 8 to 38, the text 46 to 384
    // and the title 392 to 420.
    if (FrameSetForm(m_frameId, u"ActDlgEula"))
        return;
    const FramePoint size = FrameRectChangedSize(msg);
    const float w = size.x, h = size.y;
    auto place = [&](uint32_t code, float x, float y, float cw, float ch) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, FramePoint{x, y}, FramePoint{cw, ch});
    };
    place(ACT_DLG_EULA_TITLE, 8, h - ACTEULA_TITLE_HEIGHT, w - 16, ACTEULA_TITLE_HEIGHT);
    place(ACT_DLG_EULA_TEXT, 8, ACTEULA_BUTTON_HEIGHT + 16, w - 16,
          h - ACTEULA_TITLE_HEIGHT - ACTEULA_BUTTON_HEIGHT - 24);
    ActPlaceButtonPair(m_frameId, ACT_DLG_EULA_ACCEPT, ACT_DLG_EULA_DECLINE, w, 8,
                       FramePoint{128, ACTEULA_BUTTON_HEIGHT});
}

void CActDlgEula::OnMeasure(void* msg)
{
    // A fixed size whatever the text's length, as long licences scroll.
    FrameAnswerMeasure(msg, FramePoint{560, 420});
}

} // namespace

uint32_t ActDlgEulaGetFile(unsigned territory, unsigned language)
{
    if (territory >= GC_TERRITORIES)
        return 0;
    const ConstEula* row = ConstEulaGet(territory);
    if (!row)
        return 0;
    // A language past the end of the table reads entry 0. A file id of 0 in the row is passed on,
    // and Load takes it as no file.
    return row->files[language < std::size(row->files) ? language : 0].file;
}

std::u16string ActDlgEulaDecode(const void* data, unsigned bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    std::u16string text;
    if (!p || !bytes)
        return text;
    // FF FE marks little-endian UTF-16, copied unit by unit without swapping. An odd last byte is
    // dropped: 7 bytes give (7 - 2) / 2 = 2 characters.
    if (bytes >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        text.resize((bytes - 2) / 2);
        MemCopy(text.data(), p + 2, unsigned(text.size() * 2));
    } else {
        if (bytes >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            p += 3;
            bytes -= 3;
        }
        std::vector<char> narrow(p, p + bytes);
        // StrFromUtf8 gets no source length, so the copy needs its own terminator.
        narrow.push_back(0);
        // Enough for any input: a UTF-8 sequence never yields more UTF-16 units than it has bytes,
        // and one more is for the terminator.
        text.resize(bytes + 1);
        const unsigned chars = StrFromUtf8(text.data(), narrow.data(), unsigned(text.size()));
        // The smaller of the two lengths is right whether or not the returned count includes the
        // terminator.
        text.resize(StrLen(text.c_str()) < chars ? StrLen(text.c_str()) : chars);
    }
    // Removes a second mark left after the one skipped above.
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    // Matters for the UTF-16 branch, which may carry zeros inside; the UTF-8 branch already ends
    // at its first one.
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    return text;
}

int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* msg, void* out)
{
    return ActBoundProc<CActDlgEula>(hdr, msg, out, FrameDefProc);
}
