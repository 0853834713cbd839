/*
 * Turns the text of a script into the list of steps a realm server plays. RealmScriptParse cuts
 * each line into tokens, unrolls repeat and end itself and gives other lines to RealmscriptLine,
 * which adds one step a line. Message records are built from the channel's own definitions, so a
 * missing, surplus or oversized value is found while parsing and not when the step runs. A helper
 * that fails returns false with a reason, and its callers put the field, the message, the line and
 * the path in front of it.
 */
#include "tools/realm/realmscript.h"

#include "base/rtl/rtlstr.h"
#include "net/msg/msgchannel.h"
#include "tools/realm/realmchat.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// No script unrolls into more steps.
const uint64_t REALMSCRIPT_MAX_STEPS = 1000000;

// An unquoted token has at least one character, so its text[0] can be read without a test; a
// quoted one may be empty. The flag also keeps "5" in quotes from passing as a number.
struct CRealmscriptToken
{
    std::string text; // a quoted token's text with its escapes resolved (UTF-8)
    bool quoted = false;
};

// Splits a line into tokens: runs of non-blanks, or "quoted text" with \\,
// \", \n, \t and \uXXXX escapes; '#' outside quotes starts a comment.
bool RealmscriptSplit(const std::string& line, std::vector<CRealmscriptToken>* tokens,
                      std::string* error)
{
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // A carriage return counts as a blank, so files with CRLF line ends parse alike.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        CRealmscriptToken token;
        if (c != '"') {
            // A quote or '#' ends the run even without a blank before it: 5"ab" is two tokens, and
            // 5#x is 5 and a comment.
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' &&
                   line[end] != '\r' && line[end] != '#' && line[end] != '"')
                ++end;
            token.text = line.substr(i, end - i);
            tokens->push_back(token);
            i = end;
            continue;
        }
        token.quoted = true;
        // The first ++i steps over the opening quote. Each escape below leaves i on its last
        // character, and the loop's own ++i moves on.
        for (++i;; ++i) {
            if (i >= line.size()) {
                *error = "text without its closing quote";
                return false;
            }
            if (line[i] == '"') {
                ++i;
                break;
            }
            if (line[i] != '\\') {
                token.text += line[i];
                continue;
            }
            // A backslash at the end of the line yields a zero here and ends as an unknown escape.
            const char e = i + 1 < line.size() ? line[i + 1] : '\0';
            ++i;
            if (e == '\\' || e == '"') {
                token.text += e;
            } else if (e == 'n') {
                token.text += '\n';
            } else if (e == 't') {
                token.text += '\t';
            } else if (e == 'u' && i + 4 < line.size()) {
                // i stands on the u, so the digits are at i + 1 to i + 4, which the test above has
                // shown to exist. A zero unit is refused because the text is later read as a
                // zero-terminated string.
                char* end = nullptr;
                const std::string hex = line.substr(i + 1, 4);
                const unsigned long unit = std::strtoul(hex.c_str(), &end, 16);
                if (end != hex.c_str() + 4 || !unit) {
                    *error = "\\u needs four hexadecimal digits, not 0000";
                    return false;
                }
                // Three-byte form, also for a single surrogate: the text is
                // read back into UTF-16 units.
                token.text += char(0xE0 | (unit >> 12));
                token.text += char(0x80 | ((unit >> 6) & 0x3F));
                token.text += char(0x80 | (unit & 0x3F));
                i += 4;
            } else {
                *error = std::string("unknown escape \\") + e;
                return false;
            }
        }
        tokens->push_back(token);
    }
    return true;
}

// Hexadecimal is ruled out first because e is one of its digits: 0x1e5 is an integer, 1e5 a float.
bool RealmscriptIsFloat(const std::string& text)
{
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return false;
    // These two words, with or without a sign, hold neither a point nor an e, so the search below
    // would miss them.
    const std::string body = text[0] == '-' || text[0] == '+' ? text.substr(1) : text;
    if (body == "nan" || body == "inf")
        return true;
    return text.find_first_of(".eE") != std::string::npos;
}

// An integer of `bytes` bytes (unsigned, or negative in two's complement),
// or, for four bytes, a float's bit pattern.
bool RealmscriptNumber(const std::string& text, unsigned bytes, uint32_t* value, std::string* error)
{
    if (text.empty()) {
        *error = "a number is missing";
        return false;
    }
    char* end = nullptr;
    // The conversions set errno only on failure, so an old ERANGE would make a good number fail.
    errno = 0;
    if (RealmscriptIsFloat(text)) {
        if (bytes != 4) {
            *error = "\"" + text + "\" is a float; the field has " + std::to_string(bytes) +
                     " bytes, not 4";
            return false;
        }
        // 1.5 is stored as 0x3FC00000. The test of *end refuses trailing characters, as in 1.5x.
        const float f = std::strtof(text.c_str(), &end);
        if (*end || errno == ERANGE) {
            *error = "\"" + text + "\" is not a float";
            return false;
        }
        *value = std::bit_cast<uint32_t>(f);
        return true;
    }
    const bool negative = text[0] == '-';
    // One sign is taken off here. strtoull would accept another by itself, so the next test
    // refuses "--5".
    const std::string digits = negative || text[0] == '+' ? text.substr(1) : text;
    if (digits.empty() || digits[0] == '-' || digits[0] == '+') {
        *error = "\"" + text + "\" is not a number";
        return false;
    }
    // A bare "0x" is too short for this, is read as decimal, stops at the x and is refused.
    const bool hex =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const unsigned long long magnitude =
        std::strtoull(digits.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // The test of the first digit catches a sign behind the prefix, as in 0x-5, which strtoull
    // would take.
    if (*end || errno == ERANGE ||
        !std::isxdigit(static_cast<unsigned char>(digits[hex ? 2 : 0]))) {
        *error = "\"" + text + "\" is not a number";
        return false;
    }
    const unsigned bits = bytes * 8;
    // The shift is made in 64 bits, so four bytes give 0xFFFFFFFF without overflow. One byte
    // allows -128 to 255.
    const unsigned long long unsignedMax = (1ull << bits) - 1;
    const unsigned long long negativeMax = 1ull << (bits - 1);
    if (negative ? magnitude > negativeMax : magnitude > unsignedMax) {
        *error =
            text + " does not fit in " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
        return false;
    }
    // With one byte, -5 becomes 0xFB: the mask keeps the field's own bits, and the rest of the
    // word stays zero instead of being sign-extended.
    const unsigned long long v = negative ? (0 - magnitude) & unsignedMax : magnitude;
    *value = uint32_t(v);
    return true;
}

// Appends to *bytes without clearing it, which lets the raw step join several tokens. "-" adds
// nothing. After a failure the bytes before the bad pair remain.
bool RealmscriptHex(const std::string& text, std::string* bytes, std::string* error)
{
    if (text == "-")
        return true;
    if (text.size() % 2) {
        *error = "\"" + text + "\" has an odd number of hexadecimal digits";
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        // Both characters are tested first, since strtoul would accept a pair such as "+5".
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
            !std::isxdigit(static_cast<unsigned char>(pair[1]))) {
            *error = "\"" + text + "\" is not hexadecimal bytes";
            return false;
        }
        bytes->push_back(char(std::strtoul(pair.c_str(), nullptr, 16)));
    }
    return true;
}

void RealmscriptPutWord(std::string* record, uint32_t value)
{
    record->append(reinterpret_cast<const char*>(&value), 4);
}

// Builds one message record (id word first, fields in their record form)
// from the line's tokens and the message's definition.
class CRealmscriptRecord
{
  public:
    // Keeps a reference to the tokens, so the builder must not outlive them.
    CRealmscriptRecord(const std::vector<CRealmscriptToken>& tokens, size_t first)
        : m_tokens(tokens), m_next(first)
    {
    }

    // cmds[0] is the id word, so the fields start at 1 and the numbers in the error texts are
    // indexes into cmds. The record is appended to, and after a failure it holds the fields built
    // so far.
    bool Build(const uint32_t* cmds, unsigned count, std::string* record, std::string* error)
    {
        m_record = record;
        RealmscriptPutWord(record, cmds[0]);
        if (!Fields(cmds, 1, count, error))
            return false;
        // Fields takes only what the definition asks for; whatever it left over is an error and
        // not ignored.
        if (m_next < m_tokens.size()) {
            const size_t extra = m_tokens.size() - m_next;
            *error = std::to_string(extra) + (extra == 1 ? " value" : " values") + " too many";
            return false;
        }
        return true;
    }

  private:
    // Takes the next token. The field number serves the error text only; values are matched to
    // fields purely by their order.
    const CRealmscriptToken* Next(unsigned field, std::string* error)
    {
        if (m_next >= m_tokens.size()) {
            *error = "field " + std::to_string(field) + " is missing";
            return nullptr;
        }
        return &m_tokens[m_next++];
    }

    bool Plain(const CRealmscriptToken* token, unsigned field, std::string* error)
    {
        if (!token->quoted)
            return true;
        *error = "field " + std::to_string(field) + " takes no quoted text";
        return false;
    }

    bool HexField(unsigned field, std::string* bytes, std::string* error)
    {
        const CRealmscriptToken* token = Next(field, error);
        if (!token || !Plain(token, field, error))
            return false;
        std::string why;
        if (RealmscriptHex(token->text, bytes, &why))
            return true;
        *error = "field " + std::to_string(field) + ": " + why;
        return false;
    }

    // Builds the fields first to last - 1. It calls itself for each element of a struct; m_next
    // and m_record are shared, so an element goes on where the one before it stopped.
    bool Fields(const uint32_t* cmds, unsigned first, unsigned last, std::string* error)
    {
        for (unsigned i = first; i < last; ++i) {
            const uint32_t cmd = cmds[i];
            const unsigned type = MSG_FIELD_TYPE_GET(cmd);
            const unsigned count = MSG_FIELD_COUNT_GET(cmd);
            const std::string at = "field " + std::to_string(i) + ": ";
            switch (type) {
                case MSG_FIELD_DWORD:
                case MSG_FIELD_DWORD1:
                case MSG_FIELD_DWORD2:
                case MSG_FIELD_DWORD3:
                case MSG_FIELD_INT:
                case MSG_FIELD_INT_B: {
                    const bool isInt = type == MSG_FIELD_INT || type == MSG_FIELD_INT_B;
                    // For the other word types the type's own code is the number of words, each
                    // written as a token of its own.
                    const unsigned words = isInt || type == MSG_FIELD_DWORD ? 1 : type;
                    for (unsigned w = 0; w < words; ++w) {
                        const CRealmscriptToken* token = Next(i, error);
                        if (!token || !Plain(token, i, error))
                            return false;
                        uint32_t value;
                        std::string why;
                        // For an integer field count is its width in bytes and sets the range:
                        // with 2, 65535 fits and 70000 does not. The record still spends a whole
                        // word on it.
                        if (!RealmscriptNumber(token->text, isInt ? count : 4, &value, &why)) {
                            *error = at + why;
                            return false;
                        }
                        RealmscriptPutWord(m_record, value);
                    }
                    break;
                }
                case MSG_FIELD_BYTES:
                case MSG_FIELD_BYTES_B: {
                    std::string bytes;
                    if (!HexField(i, &bytes, error))
                        return false;
                    if (bytes.size() > count) {
                        *error = at + "at most " + std::to_string(count) + " bytes";
                        return false;
                    }
                    // Shorter input is filled with zeros, so the field has its full width; longer
                    // input was refused above.
                    bytes.resize(count, '\0');
                    m_record->append(bytes);
                    break;
                }
                case MSG_FIELD_VAR_COUNT: {
                    // Written once, as the bytes of the area after it.
                    const unsigned shift = MSG_FIELD_INDEX_GET(cmd);
                    std::string bytes;
                    if (!HexField(i, &bytes, error))
                        return false;
                    // The shift gives the element size: with shift 2 and count 8, 12 bytes are 3
                    // elements, written as the word 3 and an area of 32 bytes. 10 bytes give 2
                    // elements, but 2 << 2 is 8, so the input is refused as uneven.
                    const size_t elements = bytes.size() >> shift;
                    if ((elements << shift) != bytes.size() || elements > count) {
                        *error = at + "at most " + std::to_string(count) + " elements of " +
                                 std::to_string(1u << shift) + " bytes";
                        return false;
                    }
                    RealmscriptPutWord(m_record, uint32_t(elements));
                    bytes.resize(size_t(count) << shift, '\0');
                    m_record->append(bytes);
                    ++i; // the area itself
                    break;
                }
                case MSG_FIELD_STRING: {
                    const CRealmscriptToken* token = Next(i, error);
                    if (!token)
                        return false;
                    if (!token->quoted) {
                        *error = at + "text is written in double quotes";
                        return false;
                    }
                    // One unit for each UTF-8 byte is the most the text can need, plus the closing
                    // zero; the resize then cuts it to the converted length.
                    std::u16string text(token->text.size() + 1, u'\0');
                    text.resize(
                        StrFromUtf8(text.data(), token->text.c_str(), unsigned(text.size())));
                    // count includes the closing zero, so a text of exactly count units is too
                    // long. It is refused, not cut.
                    if (text.size() >= count) {
                        *error = at + "at most " + std::to_string(count - 1) + " characters";
                        return false;
                    }
                    text.resize(count, u'\0');
                    m_record->append(reinterpret_cast<const char*>(text.data()), count * 2);
                    break;
                }
                case MSG_FIELD_STRUCT: {
                    const CRealmscriptToken* token = Next(i, error);
                    if (!token || !Plain(token, i, error))
                        return false;
                    uint32_t elements;
                    std::string why;
                    // The float test is needed because a four-byte number may be a float: 0.0 has
                    // the bit pattern 0 and would pass as a count.
                    if (!RealmscriptNumber(token->text, 4, &elements, &why) ||
                        RealmscriptIsFloat(token->text) || elements > count) {
                        *error = at + "an element count of at most " + std::to_string(count);
                        return false;
                    }
                    RealmscriptPutWord(m_record, elements);
                    // Taken after the count word, so that the padding below measures the element
                    // area alone.
                    const size_t start = m_record->size();
                    for (uint32_t e = 0; e < elements; ++e)
                        if (!Fields(cmds, i + 1, last, error))
                            return false;
                    // The record always holds the largest element area.
                    m_record->resize(start + count * MsgDefStructElementBytes(cmds, last, i), '\0');
                    // The elements' fields reach up to last, so no field can follow a struct and
                    // the loop is left here.
                    return true;
                }
                default:
                    *error = at + "type " + std::to_string(type) + " cannot be scripted";
                    return false;
            }
        }
        return true;
    }

    const std::vector<CRealmscriptToken>& m_tokens;
    size_t m_next;
    std::string* m_record = nullptr;
};

bool RealmscriptId(const CRealmscriptToken& token, unsigned* id, std::string* error)
{
    uint32_t value;
    std::string why;
    // A negative id has to be refused by hand: as two bytes, -1 would turn into 65535. The quoted
    // test comes first because only a quoted token can be empty.
    if (token.quoted || RealmscriptIsFloat(token.text) || token.text[0] == '-' ||
        !RealmscriptNumber(token.text, 2, &value, &why)) {
        *error = "\"" + token.text + "\" is not a message id";
        return false;
    }
    *id = value;
    return true;
}

// The record of a message line whose id is tokens[first], its fields after.
bool RealmscriptSend(const CMsgChannel* channel, const std::vector<CRealmscriptToken>& tokens,
                     size_t first, std::string* record, std::string* error)
{
    unsigned id;
    if (tokens.size() <= first) {
        *error = tokens[0].text + " needs a message id";
        return false;
    }
    if (!RealmscriptId(tokens[first], &id, error))
        return false;
    // The table can have gaps: an id within its range whose row has count 0 is not a message
    // either.
    const MsgSendRow* row = id < channel->m_sendMsgs.Count() && channel->m_sendMsgs[id].count
                                ? &channel->m_sendMsgs[id]
                                : nullptr;
    if (!row) {
        *error = "the game server sends no message " + std::to_string(id);
        return false;
    }
    std::string why;
    CRealmscriptRecord builder(tokens, first + 1);
    // A fresh string takes the reason, so that the message id can be put in front of it.
    if (!builder.Build(row->cmds, row->count, record, &why)) {
        *error = "message " + std::to_string(id) + ", " + why;
        return false;
    }
    return true;
}

// Needs at least one token. Each verb that succeeds adds exactly one step, and a line that fails
// adds none.
bool RealmscriptLine(const CMsgChannel* channel, const std::vector<CRealmscriptToken>& tokens,
                     std::vector<RealmStep>* steps, std::string* error)
{
    const std::string& verb = tokens[0].text;
    if (tokens[0].quoted) {
        *error = "a line starts with send, wait, delay, raw, close, repeat or end";
        return false;
    }
    if (verb == "send") {
        std::string record;
        if (!RealmscriptSend(channel, tokens, 1, &record, error))
            return false;
        steps->push_back({RealmStep::SEND, record});
        return true;
    }
    if (verb == "walk" || verb == "answer") {
        uint32_t agent;
        std::string why;
        // The agent number may use all 32 bits, in decimal or hexadecimal; a sign or a float is
        // refused before the conversion, which would accept both.
        if (tokens.size() < 2 || tokens[1].quoted || RealmscriptIsFloat(tokens[1].text) ||
            tokens[1].text[0] == '-' || !RealmscriptNumber(tokens[1].text, 4, &agent, &why)) {
            *error = verb + " needs an agent number";
            return false;
        }
        if (verb == "walk") {
            if (tokens.size() != 2) {
                *error = "walk takes one agent number";
                return false;
            }
            steps->push_back(RealmStepWalk(agent));
            return true;
        }
        if (tokens.size() < 3 || tokens[2].quoted || tokens[2].text != "send") {
            *error = "answer takes an agent number and a send line";
            return false;
        }
        std::string record;
        // In "answer 7 send 12 1" the id is tokens[3], the values follow it, and the record is
        // kept in the step together with agent 7.
        if (!RealmscriptSend(channel, tokens, 3, &record, error))
            return false;
        steps->push_back(RealmStepAnswer(agent, record));
        return true;
    }
    if (verb == "wait" || verb == "delay" || verb == "travel" || verb == "guild-answer") {
        if (tokens.size() != 2) {
            *error = verb + " takes one number";
            return false;
        }
        uint32_t value;
        std::string why;
        // The verbs differ only in width: guild-answer takes up to 255, travel up to 65535, wait
        // and delay 32 bits. The reason in why is dropped for one that names the width.
        if (tokens[1].quoted || RealmscriptIsFloat(tokens[1].text) || tokens[1].text[0] == '-' ||
            !RealmscriptNumber(tokens[1].text,
                               verb == "travel"         ? 2
                               : verb == "guild-answer" ? 1
                                                        : 4,
                               &value, &why)) {
            *error = "\"" + tokens[1].text + "\" is not a whole number" +
                     (verb == "travel"         ? " of 16 bits"
                      : verb == "guild-answer" ? " of 8 bits"
                                               : "");
            return false;
        }
        if (verb == "guild-answer") {
            steps->push_back(RealmStep{RealmStep::GUILD_REPLY, {}, value});
            return true;
        }
        if (verb == "delay") {
            steps->push_back(RealmStepDelay(value));
            return true;
        }
        if (verb == "travel") {
            steps->push_back(RealmStepTravel(value));
            return true;
        }
        // Only wait is left here. Its id is looked up among the messages the channel receives,
        // whereas send uses the table of those it sends.
        if (!MsgChannelGetRecvDef(channel, value)) {
            *error = "the client sends no message " + std::to_string(value);
            return false;
        }
        steps->push_back(RealmStepWait(value));
        return true;
    }
    if (verb == "raw") {
        std::string bytes;
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].quoted) {
                *error = "raw takes hexadecimal bytes, not text";
                return false;
            }
            // Tokens run together: "raw 01 02ff" gives three bytes.
            if (!RealmscriptHex(tokens[i].text, &bytes, error))
                return false;
        }
        // Also reached by "raw -", which is valid hexadecimal input but holds no bytes.
        if (bytes.empty()) {
            *error = "raw needs at least one byte";
            return false;
        }
        steps->push_back(RealmStepRaw(bytes));
        return true;
    }
    if (verb == "echo-chat" || verb == "chat-travel" || verb == "login-notices") {
        if (tokens.size() != 1) {
            *error = verb + " takes nothing";
            return false;
        }
        steps->push_back(verb == "echo-chat"     ? RealmStepEchoChat()
                         : verb == "chat-travel" ? RealmStepChatTravel()
                                                 : RealmStep{RealmStep::LOGIN_NOTICES, {}, 0});
        return true;
    }
    if (verb == "close") {
        if (tokens.size() != 1) {
            *error = "close takes nothing";
            return false;
        }
        steps->push_back(RealmStepClose());
        return true;
    }
    *error = "unknown step \"" + verb +
             "\" (send, wait, delay, raw, close, echo-chat, travel, chat-travel, walk, answer, "
             "guild-answer, login-notices, "
             "repeat or end)";
    return false;
}

} // namespace

// On failure *steps may hold the steps of the lines before the bad one, so a caller should go by
// the result alone.
bool RealmScriptParse(const std::string& text, std::vector<RealmStep>* steps, std::string* error,
                      uint32_t channelKey, const void* owner)
{
    steps->clear();
    unsigned maxRecvBytes = 0;
    // The channel's definitions are needed for the whole parse. Past the null test there must be
    // no early return, or the release at the end is skipped; hence the ok flag.
    CMsgChannel* channel = MsgChannelAcquire(channelKey, owner, &maxRecvBytes);
    if (!channel) {
        *error = "line 1: no channel " + std::to_string(channelKey) + " is registered";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    bool ok = true;
    // Open repeats: where their steps start, how often they run, their line.
    struct CRepeat
    {
        size_t start;
        uint32_t count;
        unsigned line;
    };
    // Used as a stack: an end closes the innermost open repeat.
    std::vector<CRepeat> repeats;
    unsigned number = 0;
    // Stops at the first bad line, so *error names that one.
    for (; ok && std::getline(lines, line);) {
        ++number;
        std::vector<CRealmscriptToken> tokens;
        std::string why;
        ok = RealmscriptSplit(line, &tokens, &why);
        // A quoted "repeat" is not taken here; RealmscriptLine refuses it as the start of a line.
        if (ok && !tokens.empty() && !tokens[0].quoted && tokens[0].text == "repeat") {
            uint32_t count = 0;
            ok = tokens.size() == 2 && !tokens[1].quoted && !RealmscriptIsFloat(tokens[1].text) &&
                 tokens[1].text[0] != '-' && RealmscriptNumber(tokens[1].text, 4, &count, &why);
            if (!ok)
                why = "repeat takes one whole number";
            // Pushed even when the count was bad; that does no harm, as ok is then false and the
            // list is not looked at again.
            repeats.push_back({steps->size(), count, number});
        } else if (ok && !tokens.empty() && !tokens[0].quoted && tokens[0].text == "end") {
            ok = tokens.size() == 1 && !repeats.empty();
            if (!ok) {
                why = tokens.size() == 1 ? "end without its repeat" : "end takes nothing";
            } else {
                const CRepeat repeat = repeats.back();
                repeats.pop_back();
                // The body is copied out because a vector cannot insert a range of itself. For A,
                // repeat 3, B, C, end: start is 1, the body is B C, the list shrinks to A and
                // grows to 3 * 2 + 1 = 7 steps. A count of 0 drops the body.
                const std::vector<RealmStep> body(steps->begin() + ptrdiff_t(repeat.start),
                                                  steps->end());
                steps->resize(repeat.start);
                // Reckoned in 64 bits, since a 32-bit product could wrap, and before anything is
                // inserted, so that nested repeats are stopped before they use up memory.
                ok = uint64_t(body.size()) * repeat.count + steps->size() <= REALMSCRIPT_MAX_STEPS;
                if (!ok)
                    why = "more than " + std::to_string(REALMSCRIPT_MAX_STEPS) + " steps";
                for (uint32_t n = 0; ok && n < repeat.count; ++n)
                    steps->insert(steps->end(), body.begin(), body.end());
            }
        } else if (ok && !tokens.empty()) {
            ok = RealmscriptLine(channel, tokens, steps, &why);
        }
        if (!ok)
            *error = "line " + std::to_string(number) + ": " + why;
    }
    // With several repeats open, the innermost one is reported.
    if (ok && !repeats.empty()) {
        ok = false;
        *error = "line " + std::to_string(repeats.back().line) + ": repeat without its end";
    }
    MsgChannelRelease(channel);
    return ok;
}

std::string RealmScriptQuoted(const std::u16string& units)
{
    std::string out = "\"";
    for (char16_t unit : units) {
        // Six characters and the closing zero need 7 bytes; a 16-bit unit never takes more than
        // four digits.
        char escape[8];
        std::snprintf(escape, sizeof(escape), "\\u%04x", unsigned(unit));
        out += escape;
    }
    return out + "\"";
}

bool RealmScriptLoad(const std::string& path, std::vector<RealmStep>* steps, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Each error of RealmScriptParse starts with "line ", the five characters cut off below. A new
    // error there needs the same start, or the path is joined to a mangled text.
    if (RealmScriptParse(text.str(), steps, error))
        return true;
    // "line N: ..." becomes "path:N: ..."
    *error = path + ":" + error->substr(5);
    return false;
}
