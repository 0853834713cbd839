// The crash dialog of the crash-dialog process, drawn with the window kit.
#include "game/alert/alertcrash.h"

#include "base/os/win32/exe/errdump/ederror.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/rtlcore.h"
#include "base/rtl/rtlstr.h"
#include "game/alert/alert.h"
#include "game/alert/alertbox.h"
#include "game/alert/alertctl.h"

#include <cstdio>
#include <ctime>

namespace {

const uint32_t ALERTCRASH_FACE = 0xFFECE9D8u;
const uint32_t ALERTCRASH_BLACK = 0xFF000000u;
const uint32_t ALERTCRASH_GREY_TEXT = 0xFF808080u;
const uint32_t WHITE = 0xFFFFFFFFu;
const uint32_t EDGE = 0xFF7F9DB9u;
const uint32_t FOCUS_EDGE = 0xFF316AC5u;
const unsigned KEY_BACKSPACE = 18;
const unsigned SEND_TEXT_BYTES = 64;
const unsigned LOOP_TICK_MS = 20;

// Layout in window pixels; the details box lies below the notes.
const KitRect RECT_EXPLAIN = {15, 8, 705, 80};
const KitRect RECT_ASSURANCE = {15, 84, 705, 140};
const KitRect RECT_DETAILS_BUTTON = {15, 146, 165, 172};
const KitRect RECT_SEND = {395, 146, 585, 172};
const KitRect RECT_DONT_SEND = {595, 146, 705, 172};
const KitRect RECT_INCLUDE = {395, 178, 705, 198};
const KitRect RECT_NOTES_LABEL = {15, 202, 705, 222};
const KitRect RECT_NOTES = {15, 224, 705, 292};
const KitRect RECT_DETAILS = {15, 302, 705, 566};

// "&" marks a mnemonic in the texts; "&&" is an ampersand.
void StripMnemonics(char* dest, const char* text, unsigned bytes)
{
    // "&Send && close" becomes "Send & close": a single ampersand is dropped, a pair leaves one,
    // and one at the very end disappears. The limit n + 1 < bytes keeps room for the end mark.
    unsigned n = 0;
    for (const char* p = text ? text : ""; *p && n + 1 < bytes; ++p) {
        if (*p == '&') {
            if (p[1] != '&')
                continue;
            ++p;
        }
        dest[n++] = *p;
    }
    dest[n] = 0;
}

const char* DialogText(unsigned index, char* buffer, unsigned bytes)
{
    StripMnemonics(buffer, ErrGetDialogText(index), bytes);
    return buffer;
}

// The buffer holds the longest form, four bytes, and the end mark. For example 0x20AC takes the
// three-byte branch and gives E2 82 AC.
void EncodeUtf8(uint32_t code, char out[5])
{
    unsigned n = 0;
    if (code < 0x80) {
        out[n++] = char(code);
    } else if (code < 0x800) {
        out[n++] = char(0xc0 | (code >> 6));
        out[n++] = char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out[n++] = char(0xe0 | (code >> 12));
        out[n++] = char(0x80 | ((code >> 6) & 0x3f));
        out[n++] = char(0x80 | (code & 0x3f));
    } else {
        out[n++] = char(0xf0 | (code >> 18));
        out[n++] = char(0x80 | ((code >> 12) & 0x3f));
        out[n++] = char(0x80 | ((code >> 6) & 0x3f));
        out[n++] = char(0x80 | (code & 0x3f));
    }
    out[n] = 0;
}

// The button style lets clicks, Space and Enter send its command as for a push button. m_ticked
// only mirrors the dialog's m_include, which Command flips and Build passes in again.
class CCheckBox : public KitControl
{
  public:
    CCheckBox(unsigned id, const KitRect& rect, bool ticked, const char* text)
        : KitControl(id, rect, KIT_STYLE_BUTTON | KIT_STYLE_NO_DEFAULT | KIT_STYLE_TAB_STOP)
    {
        SetData(text, StrLenA(text) + 1);
        m_ticked = ticked;
    }
    void Draw(KitWindow* window, KitSurface* surface) override
    {
        const int top = m_rect.top + (m_height - 13) / 2;
        const KitRect box = {m_rect.left, top, m_rect.left + 13, top + 13};
        KitFillRect(surface, WHITE, box);
        KitFillFrame(surface, EDGE, box, 1);
        if (m_ticked) {
            // A tick of two strokes, three pixels thick.
            for (int i = 0; i < 7; ++i) {
                const int x = box.left + 3 + i;
                // Over the seven columns the offsets from the box top run 5, 6, then 8, 7, 6, 5,
                // 4: a short stroke down and a longer one up.
                const int y = i < 2 ? box.top + 5 + i : box.top + 8 - (i - 2);
                KitFillRect(surface, ALERTCRASH_BLACK, {x, y, x + 1, y + 3});
            }
        }
        const KitRect text = {m_rect.left + 19, m_rect.top, m_rect.right, m_rect.bottom};
        window->DrawKitText(surface, ALERTCRASH_BLACK, text, KIT_TEXT_VCENTER, Text());
        if (m_style & KIT_STYLE_FOCUS)
            KitDottedRect(surface, ALERTCRASH_BLACK, text);
    }
    bool m_ticked;
};

// A multi-line text box: the notes (typed into) or the report (read only,
// scrolled by whole lines).
class CEditBox : public KitControl
{
  public:
    // The read-only box is no tab stop, so tabbing passes it by and the notes keep the typing
    // while the report scrolls with the wheel.
    CEditBox(unsigned id, const KitRect& rect, bool readOnly)
        : KitControl(id, rect, readOnly ? 0 : KIT_STYLE_TAB_STOP), m_readOnly(readOnly)
    {
    }
    void Draw(KitWindow* window, KitSurface* surface) override
    {
        KitFillRect(surface, m_enabled && !m_readOnly ? WHITE : ALERTCRASH_FACE, m_rect);
        const bool focus = (m_style & KIT_STYLE_FOCUS) && m_enabled;
        KitFillFrame(surface, focus ? FOCUS_EDGE : EDGE, m_rect, focus ? 2 : 1);
        const char* text = Text();
        // Skips m_firstLine line feeds, so scrolling counts lines of the text and not the rows
        // that wrapping makes of them. Past the last line the text is simply empty.
        for (unsigned line = 0; line < m_firstLine && *text; ++text) {
            if (*text == '\n')
                ++line;
        }
        // Lines end at line feeds; carriage returns are not drawn.
        TArray<char> shown;
        for (const char* p = text; *p; ++p) {
            if (*p != '\r')
                shown.Push(*p);
        }
        shown.Push(0);
        const KitRect inner = {m_rect.left + 5, m_rect.top + 4, m_rect.right - 5,
                               m_rect.bottom - 3};
        window->DrawKitText(surface, m_enabled ? ALERTCRASH_BLACK : ALERTCRASH_GREY_TEXT, inner,
                            KIT_TEXT_WRAP, shown.Ptr());
    }
    bool m_readOnly;
    bool m_enabled = true;
    unsigned m_firstLine = 0;
};

class CCrashWindow;

} // namespace

// Holds the state of the dialog apart from its window, because opening the details replaces the
// window and Build replaces the controls. Commands and close requests arrive while the window is
// still handling a message, so they mostly set flags; Step, called between messages, does the work
// that destroys windows or controls.
class CAlertCrashDialog
{
  public:
    explicit CAlertCrashDialog(const ErrCrashDialog* dialog) : m_dialog(dialog)
    {
        m_notes.Push(0);
        m_window = MakeWindow(ALERT_CRASH_HEIGHT);
    }
    ~CAlertCrashDialog();

    CCrashWindow* MakeWindow(unsigned height);
    void Build();
    void Command(unsigned id);
    bool Message(const OsMsg* msg);
    bool Step(uint32_t nowMs);
    bool NotesFocused();
    void AddNoteText(const char* utf8, unsigned chars);
    void RemoveNoteChar();

    const ErrCrashDialog* m_dialog;
    CCrashWindow* m_window = nullptr;
    TArray<char> m_notes; // UTF-8 with its end mark
    // Counts characters, not bytes: a whole UTF-8 sequence or a "\r\n" pair is one. AddNoteText
    // and RemoveNoteChar must agree on this.
    unsigned m_noteChars = 0;
    char16_t m_highSurrogate = 0;
    bool m_include = false;
    bool m_details = false;
    bool m_detailsAsked = false;
    bool m_sendAsked = false;
    // Set once a send has ended, well or badly. Build then leaves out the Send button and disables
    // the notes.
    bool m_sendHidden = false;
    bool m_closed = false;
    unsigned m_detailsLine = 0;
    CErrCrashSend m_send;
    char m_sendText[SEND_TEXT_BYTES] = "";
};

namespace {

class CCrashWindow : public KitWindow
{
  public:
    CCrashWindow(CAlertCrashDialog* owner, unsigned height)
        : KitWindow(owner->m_dialog->caption ? owner->m_dialog->caption : "", ALERT_CRASH_WIDTH,
                    height, KIT_WINDOW_SYSMENU),
          m_owner(owner)
    {
    }
    ~CCrashWindow() { KitWindowClear(this); }
    void Command(unsigned id) override { m_owner->Command(id); }
    bool AcceptsClose() const override { return true; }
    void CloseRequest() override { m_owner->m_closed = true; }
    void Message(const OsMsg* msg) override
    {
        // The dialog sees messages first, so that Enter in the notes starts a new line instead of
        // pressing the default button. What it does not take goes on to the kit's Input.
        if (!m_owner->Message(msg))
            KitWindow::Message(msg);
        m_redraw = true;
    }

    CAlertCrashDialog* m_owner;
};

} // namespace

CAlertCrashDialog::~CAlertCrashDialog()
{
    m_send.Stop();
    if (m_window)
        MEM_DELETE(m_window);
}

CCrashWindow* CAlertCrashDialog::MakeWindow(unsigned height)
{
    CCrashWindow* window = MEM_NEW(CCrashWindow, this, height);
    // Build works on m_window, so the new window must be stored before the call. The constructor
    // has to set m_dialog earlier still, as the window reads its caption from there.
    m_window = window;
    Build();
    return window;
}

void CAlertCrashDialog::Build()
{
    // Makes the whole control list anew from the dialog's state, so a change of state needs no
    // edits to single controls. The focused id is read before the controls are destroyed; a new
    // window has none and starts on the notes. Control pointers from before the call are dead.
    KitWindow* w = m_window;
    const unsigned height = m_details ? ALERT_CRASH_DETAILS_HEIGHT : ALERT_CRASH_HEIGHT;
    unsigned focusId = ERR_ID_NOTES;
    for (unsigned i = 0; i < w->m_controls.Count(); ++i) {
        if (w->m_controls[i]->m_style & KIT_STYLE_FOCUS)
            focusId = w->m_controls[i]->m_id;
    }
    KitWindowClear(w);

    char explain[1024], assurance[1024], details[128], dontSend[128], include[256], label[256];
    const bool sending = m_send.IsSending();
    const bool offerSend = m_dialog->mailEnabled && !m_sendHidden;
    char send[SEND_TEXT_BYTES];
    if (sending)
        StrCopyA(send, m_sendText, sizeof(send));
    else
        DialogText(ERR_TEXT_SEND, send, sizeof(send));
    CEditBox* notes = MEM_NEW(CEditBox, ERR_ID_NOTES, RECT_NOTES, false);
    notes->SetData(m_notes.Ptr(), m_notes.Count());
    notes->m_enabled = !m_send.IsSending() && !m_sendHidden;
    // While sending, the Send button shows the progress text and cancels, so the "don't send"
    // button and the tick box are left out. When Send is not offered, "don't send" becomes the
    // default, so Enter still has a target.
    KitAddControls(
        w, {KitCreatePanel(0, {0, 0, int(ALERT_CRASH_WIDTH), int(height)}, ALERTCRASH_FACE),
            KitCreateText(ERR_ID_EXPLAIN, RECT_EXPLAIN, ALERTCRASH_BLACK, KIT_TEXT_WRAP,
                          DialogText(ERR_TEXT_EXPLAIN, explain, sizeof(explain))),
            KitCreateText(ERR_ID_ASSURANCE, RECT_ASSURANCE, ALERTCRASH_BLACK, KIT_TEXT_WRAP,
                          DialogText(ERR_TEXT_ASSURANCE, assurance, sizeof(assurance))),
            m_details ? nullptr
                      : KitCreateButton(ERR_ID_DETAILS, RECT_DETAILS_BUTTON, ALERTCRASH_FACE,
                                        ALERTCRASH_BLACK, KIT_STYLE_NO_DEFAULT,
                                        DialogText(ERR_TEXT_DETAILS, details, sizeof(details))),
            offerSend ? KitCreateButton(ERR_ID_SEND, RECT_SEND, ALERTCRASH_FACE, ALERTCRASH_BLACK,
                                        KIT_STYLE_DEFAULT, send)
                      : nullptr,
            sending ? nullptr
                    : KitCreateButton(ERR_ID_DONT_SEND, RECT_DONT_SEND, ALERTCRASH_FACE,
                                      ALERTCRASH_BLACK,
                                      offerSend ? KIT_STYLE_NO_DEFAULT : KIT_STYLE_DEFAULT,
                                      DialogText(ERR_TEXT_DONT_SEND, dontSend, sizeof(dontSend))),
            offerSend && !sending
                ? MEM_NEW(CCheckBox, ERR_ID_INCLUDE_REPLY, RECT_INCLUDE, m_include,
                          DialogText(ERR_TEXT_INCLUDE_REPLY, include, sizeof(include)))
                : nullptr,
            KitCreateText(ERR_ID_NOTES_LABEL, RECT_NOTES_LABEL, ALERTCRASH_BLACK, 0,
                          DialogText(ERR_TEXT_NOTES, label, sizeof(label))),
            notes});
    if (m_details) {
        CEditBox* report = MEM_NEW(CEditBox, ERR_ID_DETAILS_TEXT, RECT_DETAILS, true);
        const char* text = m_dialog->text ? m_dialog->text : "";
        report->SetData(text, StrLenA(text) + 1);
        report->m_firstLine = m_detailsLine;
        KitAddControls(w, {report});
    }
    // The focus stays where it was, else on the notes.
    KitControl* focus = KitFindControl(w, focusId);
    // The focused control may be missing from the new list, as the details button is once the
    // details are open. The notes are part of each build, so the fallback finds them.
    if (!focus || !(focus->m_style & KIT_STYLE_TAB_STOP))
        focus = KitFindControl(w, ERR_ID_NOTES);
    for (unsigned i = 0; i < w->m_controls.Count(); ++i)
        w->m_controls[i]->m_style &= ~KIT_STYLE_FOCUS;
    focus->m_style |= KIT_STYLE_FOCUS;
    KitMoveFocus(w, 0);
}

void CAlertCrashDialog::Command(unsigned id)
{
    switch (id) {
        case ERR_ID_DETAILS:
            m_detailsAsked = true;
            break;
        case ERR_ID_SEND:
            // The same id serves both states. Closing is enough to cancel, because the destructor
            // stops the send.
            if (m_send.IsSending())
                m_closed = true; // "Cancel send"
            else
                m_sendAsked = true;
            break;
        case ERR_ID_DONT_SEND:
            m_closed = true;
            break;
        case ERR_ID_INCLUDE_REPLY:
            if (!m_send.IsSending()) {
                m_include = !m_include;
                if (KitControl* box = KitFindControl(m_window, ERR_ID_INCLUDE_REPLY))
                    static_cast<CCheckBox*>(box)->m_ticked = m_include;
            }
            break;
        case ERR_ID_NOTES:
            // Clicking into the notes moves the focus there by hand; KitMoveFocus then makes the
            // fixed default button Enter's target again.
            for (unsigned i = 0; i < m_window->m_controls.Count(); ++i)
                m_window->m_controls[i]->m_style &= ~KIT_STYLE_FOCUS;
            KitFindControl(m_window, ERR_ID_NOTES)->m_style |= KIT_STYLE_FOCUS;
            KitMoveFocus(m_window, 0);
            break;
        default:
            break;
    }
}

bool CAlertCrashDialog::NotesFocused()
{
    KitControl* notes = KitFindControl(m_window, ERR_ID_NOTES);
    return notes && (notes->m_style & KIT_STYLE_FOCUS) && static_cast<CEditBox*>(notes)->m_enabled;
}

void CAlertCrashDialog::AddNoteText(const char* utf8, unsigned chars)
{
    // Text that would pass the limit is refused whole, so a character or line break is never
    // stored in part.
    if (m_noteChars + chars > ERR_NOTES_CHARS)
        return;
    m_noteChars += chars;
    m_notes.Pop();
    for (const char* p = utf8; *p; ++p)
        m_notes.Push(*p);
    m_notes.Push(0);
    KitSetControlData(m_window, ERR_ID_NOTES, m_notes.Ptr(), m_notes.Count());
}

void CAlertCrashDialog::RemoveNoteChar()
{
    unsigned n = m_notes.Count() - 1; // before the end mark
    if (!n)
        return;
    // One character: a line break, or a whole UTF-8 sequence.
    if (n >= 2 && m_notes[n - 1] == '\n' && m_notes[n - 2] == '\r') {
        n -= 2;
    } else {
        // Steps back over continuation bytes, whose top bits are 10, to the lead byte. With "a"
        // and a two-byte letter, 61 C3 A9, n goes from 3 to 2, then to 1, and only the "a" is
        // kept.
        --n;
        while (n && (static_cast<unsigned char>(m_notes[n]) & 0xc0) == 0x80)
            --n;
    }
    m_notes.SetCount(n);
    m_notes.Push(0);
    --m_noteChars;
    KitSetControlData(m_window, ERR_ID_NOTES, m_notes.Ptr(), m_notes.Count());
}

bool CAlertCrashDialog::Message(const OsMsg* msg)
{
    if (msg->kind == OS_MSG_WHEEL && m_details) {
        const int lines = msg->value > 0 ? -3 : 3;
        m_detailsLine = lines < 0 && m_detailsLine < 3 ? 0 : m_detailsLine + unsigned(lines);
        if (KitControl* report = KitFindControl(m_window, ERR_ID_DETAILS_TEXT))
            static_cast<CEditBox*>(report)->m_firstLine = m_detailsLine;
        return true;
    }
    if (!NotesFocused())
        return false;
    if (msg->kind == OS_MSG_CHAR) {
        const char16_t unit = char16_t(msg->value);
        if (unit >= 0xd800 && unit < 0xdc00) {
            m_highSurrogate = unit;
            return true;
        }
        uint32_t code = unit;
        if (unit >= 0xdc00 && unit < 0xe000) {
            if (!m_highSurrogate)
                return true;
            // Joins the two UTF-16 halves: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. A second half without a first was dropped just above.
            code = 0x10000 + ((uint32_t(m_highSurrogate) - 0xd800) << 10) + (unit - 0xdc00);
        }
        m_highSurrogate = 0;
        if (code < 0x20 || code == 0x7f)
            return true; // control characters come as keys
        char utf8[5];
        EncodeUtf8(code, utf8);
        AddNoteText(utf8, 1);
        return true;
    }
    if (msg->kind == OS_MSG_KEY_DOWN) {
        if (unsigned(msg->value) == OS_KEY_ENTER) {
            AddNoteText("\r\n", 1); // the notes accept Enter
            return true;
        }
        if (unsigned(msg->value) == KEY_BACKSPACE) {
            RemoveNoteChar();
            return true;
        }
    }
    // The key down was taken as a line break, so the release is taken too; otherwise Input would
    // run whatever control is pressed at that moment, such as one held with the mouse.
    if (msg->kind == OS_MSG_KEY_UP && unsigned(msg->value) == OS_KEY_ENTER)
        return true;
    return false;
}

bool CAlertCrashDialog::Step(uint32_t nowMs)
{
    if (m_closed)
        return false;
    if (m_detailsAsked && !m_details) {
        m_detailsAsked = false;
        m_details = true;
        // The details need a taller window: it replaces this one, centred
        // on the screen like the first.
        CCrashWindow* old = m_window;
        // MakeWindow overwrites m_window, hence the saved pointer. The old window goes only after
        // the new one stands, with the notes typed so far taken from m_notes.
        MakeWindow(ALERT_CRASH_DETAILS_HEIGHT);
        MEM_DELETE(old);
    }
    if (m_sendAsked) {
        m_sendAsked = false;
        if (m_send.Start(m_dialog, m_notes.Ptr(), m_include, nowMs)) {
            // This first tick comes before Build so that m_sendText is ready as the button's
            // label. If Start fails, the dialog stays as it was and Send can be tried again.
            m_send.Tick(nowMs, m_sendText, sizeof(m_sendText), nullptr);
            Build();
        }
    }
    if (m_send.IsSending()) {
        bool changed = false;
        const int result = m_send.Tick(nowMs, m_sendText, sizeof(m_sendText), &changed);
        if (result == ERR_MAIL_RUNNING) {
            if (changed)
                KitSetControlText(m_window, ERR_ID_SEND, m_sendText);
        } else {
            // The finished state is built and painted before the message box opens, so the dialog
            // behind it no longer offers to send. After a success the dialog closes; after a
            // failure it stays open until the user dismisses it, with the notes locked.
            m_sendHidden = true;
            Build();
            m_window->PaintIfDirty();
            const char* caption = m_dialog->caption ? m_dialog->caption : "";
            if (result == ERR_MAIL_SENT) {
                ErrMessageBox(ErrGetDialogText(ERR_TEXT_SENT), caption, ERR_MB_OK);
                m_closed = true;
            } else {
                ErrMessageBox(ErrGetDialogText(ERR_TEXT_SEND_FAILED), caption, ERR_MB_OK);
            }
        }
    }
    return !m_closed;
}

CAlertCrashDialog* AlertCrashDialogCreate(const ErrCrashDialog* dialog)
{
    // The dialog keeps the pointer and does not copy the record, so the record must outlive it.
    ASSERT(dialog);
    return MEM_NEW(CAlertCrashDialog, dialog);
}

void AlertCrashDialogDestroy(CAlertCrashDialog* dialog)
{
    if (dialog)
        MEM_DELETE(dialog);
}

KitWindow* AlertCrashDialogGetWindow(CAlertCrashDialog* dialog)
{
    // Ask again after each step: opening the details deletes the window returned before.
    return dialog->m_window;
}

bool AlertCrashDialogStep(CAlertCrashDialog* dialog, uint32_t nowMs)
{
    return dialog->Step(nowMs);
}

const char* AlertCrashDialogGetNotes(CAlertCrashDialog* dialog)
{
    return dialog->m_notes.Ptr();
}

bool AlertCrashDialogIsSending(CAlertCrashDialog* dialog)
{
    return dialog->m_send.IsSending();
}

void AlertShowCrashDialog(const ErrCrashDialog* dialog)
{
    CAlertCrashDialog* d = AlertCrashDialogCreate(dialog);
    if (!d->m_window->GetWindow()) {
        AlertCrashDialogDestroy(d);
        ErrShowCrashDialogOnStderr(dialog); // no display
        return;
    }
    while (d->Step(ExeTimeGetMs())) {
        if (!d->m_window->GetWindow())
            break;
        d->m_window->PaintIfDirty();
        // A running send needs regular calls to Step, so the pump then does not wait for messages
        // and the loop sleeps 20 ms, that is 20 * 1000000 ns. Otherwise the pump waits, since
        // nothing changes without input.
        const bool sending = d->m_send.IsSending();
        if (!OsWindowPumpMessages(sending ? 0 : 1))
            break;
        if (sending) {
            timespec t = {0, long(LOOP_TICK_MS) * 1000000L};
            nanosleep(&t, nullptr);
        }
    }
    AlertCrashDialogDestroy(d);
}

int AlertCrashDialogMain(int fd)
{
    ErrCrashDialogRecord record;
    if (!ErrReadCrashDialog(fd, &record)) {
        std::fprintf(stderr, "The crash report could not be shown: nothing usable arrived.\n");
        return 2;
    }
    // Must run on this same thread before the dialog is shown, or the boxes that report the result
    // of a send would go to standard error.
    AlertInstallPlatformWindows(); // its message boxes
    AlertShowCrashDialog(&record.dialog);
    ErrFreeCrashDialog(&record);
    return 0;
}
