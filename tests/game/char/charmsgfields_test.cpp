// Every character message definition, field by field, against the protocol
// tables written out as text (data/charmsgfields.txt): what the game
// server sends and what the client sends, in order, with each field's wire
// type, width and limit.
#include "game/char/cli/charmsg.h"
#include "game/char/cli/charmsgmodules.h"
#include "game/item/itemclimsg.h"

#include "net/msg/msgchannel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One field as the message layer describes it; the width of a 32-bit word
// type is not part of its wire form, so it is compared as 0.
struct CharmsgfieldsField
{
    // shift is the element size as a power of two, 0 for bytes, 1 for 16-bit and 2 for 32-bit
    // elements. count is the limit, or the width in bytes for an integer.
    unsigned type, shift, count;
    bool operator==(const CharmsgfieldsField&) const = default;
};

// Brings a registered descriptor to the form the text parser builds, dropping what does not apply
// to its type, so that both sides can be compared as plain numbers.
CharmsgfieldsField CharmsgfieldsOf(uint32_t cmd)
{
    const unsigned type = MSG_FIELD_TYPE_GET(cmd);
    if (type <= MSG_FIELD_DWORD3)
        return {type, 0, 0};
    if (type == MSG_FIELD_INT || type == MSG_FIELD_BYTES || type == MSG_FIELD_STRUCT)
        return {type, 0, MSG_FIELD_COUNT_GET(cmd)};
    // The array part carries no limit of its own in this form. Its limit and element size are
    // compared in the count descriptor that comes before it.
    if (type == MSG_FIELD_VAR_BYTES)
        return {type, 0, 0};
    return {type, MSG_FIELD_INDEX_GET(cmd), MSG_FIELD_COUNT_GET(cmd)};
}

// Comparing texts instead of vectors makes a failed check print both field lists in full, each
// field as type/shift/count.
std::string CharmsgfieldsText(const std::vector<CharmsgfieldsField>& fields)
{
    std::string text;
    for (const CharmsgfieldsField& f : fields)
        text += " " + std::to_string(f.type) + "/" + std::to_string(f.shift) + "/" +
                std::to_string(f.count);
    return text;
}

// The descriptor of one written field ("uint16 hero id", "list32[16] knots"),
// appended to *out; false when the type is unknown.
bool CharmsgfieldsParseField(const std::string& text, std::vector<CharmsgfieldsField>* out)
{
    // Group 1 is the repeat, 2 the whole type, 3 and 4 the kind and limit of a sized type, and 6
    // the fields inside braces. Whatever follows the type is the field's name and is ignored. The
    // pattern is static so that it is compiled once and not for each field.
    static const std::regex s_field(
        R"(^\s*(?:(\d+) x )?(id|u?int(?:8|16|32)|float32|vec2|vec3|(text|bytes|list16|list32|raw|array)\[(\d+)\])(\{(.*)\})?.*$)");
    std::smatch m;
    if (!std::regex_match(text, m, s_field))
        return false;
    const unsigned repeat = m[1].matched ? unsigned(std::stoul(m[1])) : 1;
    const std::string type = m[2];
    const unsigned limit = m[4].matched ? unsigned(std::stoul(m[4])) : 0;
    std::vector<CharmsgfieldsField> one;
    // An id is a 32-bit word type, but the other 32-bit kinds are 4-byte integers. Sign and float
    // make no difference to the descriptor, so they share one form.
    if (type == "id" || type == "uint32" || type == "int32" || type == "float32")
        one = {type == "id" ? CharmsgfieldsField{MSG_FIELD_DWORD, 0, 0}
                            : CharmsgfieldsField{MSG_FIELD_INT, 0, 4}};
    else if (type == "uint8" || type == "int8")
        one = {{MSG_FIELD_INT, 0, 1}};
    else if (type == "uint16" || type == "int16")
        one = {{MSG_FIELD_INT, 0, 2}};
    else if (type == "vec2")
        one = {{MSG_FIELD_DWORD2, 0, 0}};
    else if (type == "vec3")
        one = {{MSG_FIELD_DWORD3, 0, 0}};
    else if (m[3] == "text")
        one = {{MSG_FIELD_STRING, 1, limit}};
    else if (m[3] == "raw")
        one = {{MSG_FIELD_BYTES, 0, limit}};
    else if (m[3] == "array") {
        // The array marker and its element's fields go into the same list, marker first, as in a
        // registered definition. A repeat in front of the array then copies the marker and the
        // fields together.
        one = {{MSG_FIELD_STRUCT, 0, limit}};
        std::stringstream inner(m[6].str());
        for (std::string part; std::getline(inner, part, ',');)
            if (!CharmsgfieldsParseField(part, &one))
                return false;
    } else {
        const unsigned shift = m[3] == "bytes" ? 0 : m[3] == "list16" ? 1 : 2;
        // A list takes two descriptors. "list16[8]" becomes a count with shift 1 and limit 8,
        // followed by the array part.
        one = {{MSG_FIELD_VAR_COUNT, shift, limit}, {MSG_FIELD_VAR_BYTES, 0, 0}};
    }
    // "3 x uint16 a" adds its descriptor three times. *out is not touched before this point, so a
    // field that fails to parse leaves it as it was.
    for (unsigned i = 0; i < repeat; ++i)
        out->insert(out->end(), one.begin(), one.end());
    return true;
}

// Splits a field list at the commas outside braces.
std::vector<std::string> CharmsgfieldsSplit(const std::string& list)
{
    // Starting with one empty part means n outer commas give n + 1 parts. "array[4]{id a, uint8
    // b}, id c" splits in two, because the comma inside the braces is met at depth 1. An empty
    // list would give one empty part, so the caller has to skip those.
    std::vector<std::string> parts(1);
    int depth = 0;
    for (char c : list) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (c == ',' && !depth)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

template <class Row>
std::map<unsigned, std::vector<CharmsgfieldsField>> CharmsgfieldsRegistered(const Row* rows,
                                                                            unsigned count)
{
    std::map<unsigned, std::vector<CharmsgfieldsField>> defs;
    for (unsigned i = 0; i < count; ++i) {
        // cmds[0] is the message id, and a row's count includes it, so the fields start at 1.
        // Taking the entry by index creates it even for a message with no fields, which is then
        // compared with an empty list.
        std::vector<CharmsgfieldsField>& fields = defs[rows[i].cmds[0]];
        for (unsigned f = 1; f < rows[i].count; ++f)
            fields.push_back(CharmsgfieldsOf(rows[i].cmds[f]));
    }
    return defs;
}

// Every line of a written table against the registered rows, and every
// registered row written out.
void CharmsgfieldsCheck(const std::string& path, const MsgRecvRow* recvRows, unsigned recvCount,
                        const MsgSendRow* sendRows, unsigned sendCount)
{
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    const std::map<unsigned, std::vector<CharmsgfieldsField>> registered[2] = {
        CharmsgfieldsRegistered(recvRows, recvCount), CharmsgfieldsRegistered(sendRows, sendCount)};
    // Index 0 is receive and 1 is send, the same order as in registered.
    std::map<unsigned, bool> seen[2];
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        std::istringstream head(line.substr(0, colon));
        std::string direction, idText;
        head >> direction >> idText;
        ASSERT_TRUE(direction == "recv" || direction == "send") << line;
        // The comparison gives 0 or 1 and is used directly as the index into both pairs of maps.
        const unsigned send = direction == "send";
        const unsigned id = unsigned(std::stoul(idText, nullptr, 16));
        EXPECT_TRUE(seen[send].emplace(id, true).second) << "written twice: " << line;
        std::vector<CharmsgfieldsField> expected;
        const std::string list = line.substr(colon + 1);
        // After the colon, a blank rest and " none" both mean a message without fields, and the
        // expected list stays empty.
        if (list.find_first_not_of(' ') != std::string::npos && list != " none") {
            for (const std::string& part : CharmsgfieldsSplit(list))
                ASSERT_TRUE(CharmsgfieldsParseField(part, &expected)) << part << " in " << line;
        }
        const auto def = registered[send].find(id);
        // This has to stop the check and not just note a failure, since the next line reads
        // through the iterator.
        ASSERT_NE(def, registered[send].end()) << "not registered: " << line;
        EXPECT_EQ(CharmsgfieldsText(def->second), CharmsgfieldsText(expected)) << line;
    }
    // Every registered definition is written out.
    EXPECT_EQ(seen[0].size(), registered[0].size());
    // Each written id was found among the registered ones and none was written twice, so equal
    // sizes mean that the two sets are the same.
    EXPECT_EQ(seen[1].size(), registered[1].size());
}

} // namespace

TEST(CharMsgFields, EveryDefinitionMatchesTheProtocolTables)
{
    CharmsgfieldsCheck(std::string(TL_CHAR_TEST_DATA) + "/charmsgfields.txt", CHAR_RECV_ROWS,
                       CHAR_RECV_ROW_COUNT, CHAR_SEND_ROWS, CHAR_SEND_ROW_COUNT);
}

TEST(CharMsgFields, PartyDefinitionsMatchTheProtocolTables)
{
    // The path climbs from the character data to the party folder beside it, so the folders have
    // to keep their places relative to each other.
    CharmsgfieldsCheck(std::string(TL_CHAR_TEST_DATA) + "/../../party/data/partymsgfields.txt",
                       PARTY_RECV_ROWS, PARTY_RECV_ROW_COUNT, PARTY_SEND_ROWS,
                       PARTY_SEND_ROW_COUNT);
}

TEST(CharMsgFields, CinematicDefinitionsMatchTheProtocolTables)
{
    CharmsgfieldsCheck(std::string(TL_CHAR_TEST_DATA) +
                           "/../../cinematic/data/cinematicmsgfields.txt",
                       CINEMATIC_RECV_ROWS, CINEMATIC_RECV_ROW_COUNT, CINEMATIC_SEND_ROWS,
                       CINEMATIC_SEND_ROW_COUNT);
}

TEST(CharMsgFields, EveryItemDefinitionMatchesTheProtocolTables)
{
    CharmsgfieldsCheck(std::string(TL_CHAR_TEST_DATA) + "/itemmsgfields.txt", ITEM_RECV_ROWS,
                       ITEM_RECV_ROW_COUNT, ITEM_SEND_ROWS, ITEM_SEND_ROW_COUNT);
}
