#include "tools/realm/realmtrace.h"

#include <cstdio>
#include <cstring>

namespace {

// The client's payment messages: billing, store log-in and purchase, phone
// payment and price queries; their text fields hold card numbers, security
// codes, addresses and tokens.
bool RealmTraceIsPayment(unsigned id)
{
    switch (id) {
        case 31:
        case 36:
        case 43:
        case 44:
        case 51:
        case 52:
        case 54:
            return true;
        default:
            return false;
    }
}

const char* const REALM_TRACE_HIDDEN = "<hidden>";

// Text fields that carry a secret in any message: the matrix card's answer.
struct RealmTraceSecret
{
    unsigned id;
    unsigned field; // descriptor index after the id word
};
const RealmTraceSecret REALM_TRACE_SECRETS[] = {
    {50, 2},
};

bool RealmTraceIsSecret(unsigned id, unsigned field)
{
    for (const RealmTraceSecret& s : REALM_TRACE_SECRETS)
        if (s.id == id && s.field == field)
            return true;
    return false;
}

// Fields whose value is the machine's or the build's, not the session's:
// shown by what they are, so that a trace reads the same everywhere.
struct RealmTraceLabel
{
    unsigned id;
    unsigned field; // descriptor index after the id word
    const char* label;
};
const RealmTraceLabel REALM_TRACE_LABELS[] = {
    {1, 1, "<user name>"},
    {1, 2, "<computer name>"},
    {2, 1, "<build>"},
    // A purchase's payment type and card dates.
    {54, 3, "<card type>"},
    {54, 4, "<issue number>"},
    {54, 5, "<start month>"},
    {54, 6, "<start year>"},
};

// The game channel's: the frame rate the client answers a ping with,
// where a walk stopped (how far it went is the machine's pace), the
// equipment colour character creation starts with (drawn at random), and
// the value a bracket request hands back (0 once the bracket's list is a
// minute old, the machine's pace), and the points of a stroke drawn on the
// compass (as many as the pointer moved between two sends).
const RealmTraceLabel REALM_TRACE_GAME_LABELS[] = {
    {9, 1, "<frame rate>"},
    {0x29, 3, "<stroke points>"},
    {0x45, 1, "<stop position>"},
    {0x82, 2, "<colour>"},
    {0x94, 3, "<bracket value>"},
};

template <size_t N>
const char* RealmTraceLabelOf(const RealmTraceLabel (&labels)[N], unsigned id, unsigned field)
{
    for (const RealmTraceLabel& l : labels)
        if (l.id == id && l.field == field)
            return l.label;
    return nullptr;
}

struct CTraceReader
{
    const uint8_t* p;
    const uint8_t* end;
    unsigned id;
    bool payment;
    bool game; // the game channel's record, else the log-in channel's
    bool bad = false;
    std::string out;

    bool Take(unsigned bytes, const uint8_t** area)
    {
        if (bad || unsigned(end - p) < bytes) {
            bad = true;
            return false;
        }
        *area = p;
        p += bytes;
        return true;
    }

    bool Word(uint32_t* value)
    {
        const uint8_t* area;
        if (!Take(4, &area))
            return false;
        std::memcpy(value, area, 4);
        return true;
    }

    void Separator()
    {
        if (!out.empty() && out.back() != '{' && out.back() != '[')
            out += ", ";
    }

    void Size(unsigned bytes)
    {
        Separator();
        out += "<" + std::to_string(bytes) + " bytes>";
    }

    void Text(const uint8_t* text, unsigned chars)
    {
        Separator();
        if (payment) {
            out += REALM_TRACE_HIDDEN;
            return;
        }
        out += '"';
        for (unsigned i = 0; i < chars; ++i) {
            const unsigned c = unsigned(text[2 * i]) | unsigned(text[2 * i + 1]) << 8;
            if (!c)
                break;
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c >= 0x20 && c < 0x7f) {
                out += char(c);
            } else {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", c);
                out += escape;
            }
        }
        out += '"';
    }

    // The fields [first, last) of the definition.
    void Fields(const uint32_t* cmds, unsigned first, unsigned last)
    {
        unsigned varBytes = 0, varMaxBytes = 0;
        for (unsigned i = first; i < last && !bad; ++i) {
            const uint32_t cmd = cmds[i];
            const unsigned count = MSG_FIELD_COUNT_GET(cmd);
            const uint8_t* area = nullptr;
            uint32_t value = 0;
            const char* label = game ? RealmTraceLabelOf(REALM_TRACE_GAME_LABELS, id, i)
                                     : RealmTraceLabelOf(REALM_TRACE_LABELS, id, i);
            const bool varBytesField = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_VAR_BYTES ||
                                       MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_VAR_BYTES_B;
            if (label && !varBytesField) {
                // Fixed-size fields only: the record's size of the field.
                const unsigned type = MSG_FIELD_TYPE_GET(cmd);
                const unsigned size = type == MSG_FIELD_STRING ? count * 2
                                      : type == MSG_FIELD_DWORD2 || type == MSG_FIELD_DWORD3
                                          ? 4 * type
                                          : 4;
                if (Take(size, &area)) {
                    Separator();
                    out += label;
                }
                continue;
            }
            switch (MSG_FIELD_TYPE_GET(cmd)) {
                case MSG_FIELD_DWORD:
                case MSG_FIELD_DWORD1:
                case MSG_FIELD_INT:
                case MSG_FIELD_INT_B:
                    if (Word(&value)) {
                        Separator();
                        out += std::to_string(value);
                    }
                    break;
                case MSG_FIELD_DWORD2:
                case MSG_FIELD_DWORD3:
                    for (unsigned n = MSG_FIELD_TYPE_GET(cmd); n && Word(&value); --n) {
                        Separator();
                        out += std::to_string(value);
                    }
                    break;
                case MSG_FIELD_BYTES:
                    if (Take(count, &area))
                        Size(count);
                    break;
                case MSG_FIELD_BYTES_B:
                    // The log-in channel's 20-byte fields are password hashes
                    // (hidden on the game channel too).
                    if (Take(count, &area)) {
                        Separator();
                        out += REALM_TRACE_HIDDEN;
                    }
                    break;
                case MSG_FIELD_VAR_COUNT:
                    if (Word(&value)) {
                        varMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
                        varBytes = value <= count ? value << MSG_FIELD_INDEX_GET(cmd) : 0;
                        bad = value > count;
                    }
                    break;
                case MSG_FIELD_VAR_BYTES:
                case MSG_FIELD_VAR_BYTES_B:
                    // A labelled list reads by what it holds, not its size.
                    if (Take(varMaxBytes, &area)) {
                        if (label) {
                            Separator();
                            out += label;
                        } else {
                            Size(varBytes);
                        }
                    }
                    varBytes = varMaxBytes = 0;
                    break;
                case MSG_FIELD_STRING:
                    if (!Take(count * 2, &area))
                        break;
                    if (RealmTraceIsSecret(id, i)) {
                        Separator();
                        out += REALM_TRACE_HIDDEN;
                    } else {
                        Text(area, count);
                    }
                    break;
                case MSG_FIELD_STRUCT: {
                    if (!Word(&value) || value > count) {
                        bad = true;
                        return;
                    }
                    const unsigned stride = MsgDefStructElementBytes(cmds, last, i);
                    const uint8_t* start = p;
                    Separator();
                    out += "[";
                    for (uint32_t e = 0; e < value && !bad; ++e) {
                        Separator();
                        out += "{";
                        p = start + e * stride;
                        Fields(cmds, i + 1, last);
                        out += "}";
                    }
                    out += "]";
                    const uint8_t* after = start + size_t(count) * stride;
                    if (!bad && after <= end)
                        p = after;
                    else
                        bad = true;
                    return;
                }
                default:
                    bad = true;
                    break;
            }
        }
    }
};

std::string RealmTraceOf(const MsgSendRow& def, const void* record, unsigned bytes, bool game)
{
    const uint8_t* data = static_cast<const uint8_t*>(record);
    uint32_t id = 0;
    if (!def.count || bytes < 4 || (std::memcpy(&id, data, 4), id != def.cmds[0]))
        return "{damaged record}";
    CTraceReader reader{data + 4, data + bytes, id, !game && RealmTraceIsPayment(id), game, false,
                        "{"};
    reader.Fields(def.cmds, 1, def.count);
    // Records of a struct array may carry room for one element more.
    bool hasStruct = false;
    for (unsigned i = 1; i < def.count; ++i)
        hasStruct = hasStruct || MSG_FIELD_TYPE_GET(def.cmds[i]) == MSG_FIELD_STRUCT;
    if (reader.bad || (!hasStruct && reader.p != reader.end))
        return "{damaged record}";
    return reader.out + "}";
}

} // namespace

std::string RealmTraceFields(const MsgSendRow& def, const void* record, unsigned bytes)
{
    return RealmTraceOf(def, record, bytes, false);
}

std::string RealmTraceGameFields(const MsgSendRow& def, const void* record, unsigned bytes)
{
    return RealmTraceOf(def, record, bytes, true);
}
