// The party messages' step builders: the records of the client's party
// table, filled field by field (a word per integer field, a text its field
// width).
#include "tools/realm/realmparty.h"

#include <initializer_list>

namespace {

// Counts 16-bit units including the closing zero: at most 121 units of text, 244 bytes in the
// record.
const unsigned PARTY_TEXT_CHARS = 122;

// Appends each piece to m_bytes and returns itself, so the order of the chained calls is the field
// order of the record; nothing here checks that order against the table.
class CRealmPartyRecord
{
  public:
    CRealmPartyRecord& Words(std::initializer_list<uint32_t> words)
    {
        // The words go in as they lie in memory, in the host's byte order; the message id comes
        // first in each record below.
        m_bytes.append(reinterpret_cast<const char*>(words.begin()), words.size() * 4);
        return *this;
    }
    // At most chars - 1 units, then zeros to the field's width.
    CRealmPartyRecord& Text(const std::u16string& text, unsigned chars)
    {
        std::u16string field = text.substr(0, chars - 1);
        // The cut above leaves room for at least one closing zero: in a field of 20, a name of 25
        // units keeps 19, and one of 3 units gets 17 zeros.
        field.resize(chars);
        m_bytes.append(reinterpret_cast<const char*>(field.data()), chars * 2);
        return *this;
    }
    RealmStep Step() const { return {RealmStep::SEND, m_bytes}; }

  private:
    std::string m_bytes;
};

RealmStep RealmpartyWords(std::initializer_list<uint32_t> words)
{
    return CRealmPartyRecord().Words(words).Step();
}

} // namespace

RealmStep RealmStepPartyDescribeBegin(uint32_t party)
{
    return RealmpartyWords({0x1d1, party});
}

RealmStep RealmStepPartyDescribeEnd(uint32_t party)
{
    return RealmpartyWords({0x1d2, party});
}

RealmStep RealmStepPartyPlayer(uint32_t party, uint32_t player, uint32_t flags)
{
    return RealmpartyWords({0x1ca, party, player, flags});
}

RealmStep RealmStepPartyHero(uint32_t party, uint32_t owner, uint32_t hero, uint32_t value1,
                             uint32_t value2)
{
    return RealmpartyWords({0x1c1, party, owner, hero, value1, value2});
}

RealmStep RealmStepPartyHenchman(uint32_t party, uint32_t agent, const std::u16string& name,
                                 uint32_t value1, uint32_t value2)
{
    // 12 bytes of words, 40 of name and 8 of words: 60 bytes, whatever the name's length.
    return CRealmPartyRecord()
        .Words({0x1be, party, agent})
        .Text(name, 20)
        .Words({value1, value2})
        .Step();
}

RealmStep RealmStepPartyOwn(uint32_t party, uint32_t leader)
{
    return RealmpartyWords({0x1b1, party, leader});
}

RealmStep RealmStepPartyLink(uint32_t party, bool incoming)
{
    // The u suffixes matter: a run-time int would be a narrowing conversion inside the braces,
    // which does not compile.
    return RealmpartyWords({incoming ? 0x1c4u : 0x1c3u, party});
}

RealmStep RealmStepPartyBattle(uint32_t index, uint32_t kind, const std::u16string& name,
                               uint32_t value1, uint32_t value2, uint32_t tournamentId)
{
    return CRealmPartyRecord()
        .Words({0x1b2, index, kind})
        .Text(name, 32)
        .Words({value1, value2, tournamentId})
        .Step();
}

RealmStep RealmStepPartyCode(uint32_t id, uint32_t code)
{
    return RealmpartyWords({id, code});
}

RealmStep RealmStepPartyState(uint32_t state, uint32_t flag, const std::u16string& text)
{
    return CRealmPartyRecord().Words({0x1d8, state, flag}).Text(text, PARTY_TEXT_CHARS).Step();
}

RealmStep RealmStepPartyListing(const RealmPartyListing& l)
{
    // Eight words, 64 and 40 bytes of text, then four words: 152 bytes.
    return CRealmPartyRecord()
        .Words(
            {0x1dc, l.id, l.kind, l.values[0], l.values[1], l.values[2], l.values[3], l.values[4]})
        .Text(l.name, 32)
        .Text(l.text, 20)
        .Words({l.more[0], l.more[1], l.more[2], l.valueI})
        .Step();
}
