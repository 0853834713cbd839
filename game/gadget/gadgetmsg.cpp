/*
 * Unpacks the decoded records of messages 0x106 to 0x114 and hands their fields to the gadget
 * client. A reader starts behind the record's id and moves on by one field per read, so a handler
 * must read in the order of the record. Names and texts lie in a buffer of the handler and last
 * only for the call. Ranges are left to the gadget client, and these handlers return 1 even when
 * it drops a value. Message 0x109 goes another way: its record is rebuilt and passed to the
 * character client.
 */
#include "game/gadget/gadgetmsg.h"

#include "game/gadget/gadgetcli.h"

#include "game/char/cli/charmsg.h"
#include "game/char/cli/charmsgmodules.h"

#include <cstring>

namespace {

// The character message whose fields gadget message 0x109 brings.
const uint32_t GADGET_MSG_CHAR_TEXT = 0x7d;

struct GadgetmsgText109
{
    uint32_t id;
    uint32_t byte;
    char16_t text[122];
    uint32_t value;
    uint32_t value16;
};

// The longer text moves the values: value lies at byte 252 in the 0x109 form and at 264 here, so
// that record cannot be passed on as it is.
struct GadgetmsgText7d
{
    uint32_t id;
    uint32_t byte;
    char16_t text[128];
    uint32_t value;
    uint32_t value2;
};

// The words and texts of a decoded record, after its id: every scalar
// takes one 32-bit word, a text its whole area (always ended here).
class CGadgetmsgReader
{
  public:
    explicit CGadgetmsgReader(const void* record)
        : m_p(static_cast<const uint8_t*>(record) + sizeof(uint32_t))
    {
    }
    uint32_t Word()
    {
        // memcpy copes with any alignment. The reader knows no record length, so a handler must
        // not read past the last field.
        uint32_t value;
        std::memcpy(&value, m_p, sizeof(value));
        m_p += sizeof(value);
        return value;
    }
    template <unsigned N>
    const char16_t* Text(char16_t (&out)[N])
    {
        // N sets both the copy and the step, so it must equal the record's text area: 32
        // characters move the reader 64 bytes. The last one is overwritten, leaving at most 31.
        std::memcpy(out, m_p, sizeof(out));
        out[N - 1] = 0;
        m_p += sizeof(out);
        return out;
    }

  private:
    const uint8_t* m_p;
};

const unsigned GADGETMSG_NAME_CHARS = 32;
const unsigned GADGETMSG_TEXT_CHARS = 122;

} // namespace

int GadgetMsgRecv106(const void* record, void*)
{
    CGadgetmsgReader in(record);
    // Each word is read in its own statement because C++ does not fix the order in which arguments
    // are evaluated.
    const uint32_t index = in.Word();
    const uint32_t model = in.Word();
    const uint32_t flags = in.Word();
    const uint32_t scale = in.Word();
    char16_t name[GADGETMSG_NAME_CHARS];
    GadgetCliDefineKind(index, model, flags, scale, in.Text(name));
    return 1;
}

int GadgetMsgRecv107(const void* record, void*)
{
    GadgetCliHideKind(CGadgetmsgReader(record).Word());
    return 1;
}

int GadgetMsgRecv108(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t value = in.Word();
    char16_t text[GADGETMSG_TEXT_CHARS];
    GadgetCliShowText(value, in.Text(text));
    return 1;
}

int GadgetMsgRecv109(const void* record, void* param)
{
    // The character client's handler of 0x7d announces the record; it gets
    // one in 0x7d's form (a text area of 128 characters, two 32-bit values),
    // whichever of the two messages brought it.
    GadgetmsgText109 in;
    std::memcpy(&in, record, sizeof(in));
    // Zeroing ends the text: the copy below fills 122 of the 128 characters and the last six stay
    // 0.
    GadgetmsgText7d out = {};
    out.id = GADGET_MSG_CHAR_TEXT;
    out.byte = in.byte;
    static_assert(sizeof(in.text) < sizeof(out.text));
    std::memcpy(out.text, in.text, sizeof(in.text));
    out.value = in.value;
    out.value2 = in.value16;
    for (const MsgRecvRow& row : CHAR_RECV_ROWS)
        if (row.cmds[0] == GADGET_MSG_CHAR_TEXT)
            return row.dispatch(&out, param);
    // Reached only when no row has 0x7d as its first command.
    return CharMsgModulesDrop("Gadget", record);
}

int GadgetMsgRecv10A(const void* record, void*)
{
    // A piece holds at most 121 characters; longer dialogue comes as several, collected until
    // 0x10b.
    char16_t text[GADGETMSG_TEXT_CHARS];
    GadgetCliDialogAppend(CGadgetmsgReader(record).Text(text));
    return 1;
}

int GadgetMsgRecv10B(const void* record, void*)
{
    GadgetCliDialogSend(CGadgetmsgReader(record).Word());
    return 1;
}

int GadgetMsgRecv10C(const void* record, void*)
{
    GadgetCliLaunch(CGadgetmsgReader(record).Word());
    return 1;
}

int GadgetMsgRecv10D(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t prop = in.Word();
    const uint32_t animation = in.Word();
    GadgetCliPropAnimation(prop, animation, in.Word());
    return 1;
}

int GadgetMsgRecv10E(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t prop = in.Word();
    GadgetCliPropColour(prop, in.Word());
    return 1;
}

int GadgetMsgRecv10F(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t prop = in.Word();
    GadgetCliPropTeamTexture(prop, in.Word());
    return 1;
}

int GadgetMsgRecv110(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t prop = in.Word();
    const uint32_t open = in.Word();
    GadgetCliPropBlockers(prop, open, in.Word());
    return 1;
}

int GadgetMsgRecv111(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t agent = in.Word();
    GadgetCliSetValue(agent, in.Word());
    return 1;
}

int GadgetMsgRecv112(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t agent = in.Word();
    char16_t name[GADGETMSG_NAME_CHARS];
    GadgetCliSetName(agent, in.Text(name));
    return 1;
}

int GadgetMsgRecv113(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t agent = in.Word();
    GadgetCliSetTeam(agent, in.Word());
    return 1;
}

int GadgetMsgRecv114(const void* record, void*)
{
    CGadgetmsgReader in(record);
    const uint32_t agent = in.Word();
    // This is the full flag word, not a change; the client compares it with the last one.
    GadgetCliSetFlags(agent, in.Word());
    return 1;
}
