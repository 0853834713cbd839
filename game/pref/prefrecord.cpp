// Preference records (the account and character locations) and the local
// profile. A record is a 16-bit version and sections {letter, 16-bit
// length, body}; the local location is an INI profile in the archive.
#include "game/pref/prefint.h"

#include "base/rtl/bitstream.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlrecord.h"
#include "base/rtl/rtlstr.h"

namespace {

// ---------------------------------------------------------------------------
// Byte writing and bounded reading

void PutU8(TArray<uint8_t>* out, unsigned v)
{
    out->Push(uint8_t(v));
}

// Low byte first, whatever the host's byte order; Reader::U16 reads it back the same way. Bits
// above the 16th are dropped, so callers keep their values in range.
void PutU16(TArray<uint8_t>* out, unsigned v)
{
    out->Push(uint8_t(v));
    out->Push(uint8_t(v >> 8));
}

// Overwrites two bytes that are already in the array, for a length that is known only once the
// body has been written.
void SetU16(TArray<uint8_t>* out, unsigned at, unsigned v)
{
    (*out)[at] = uint8_t(v);
    (*out)[at + 1] = uint8_t(v >> 8);
}

// A cursor over bytes that it does not own, so the buffer must outlive it. A read that would pass
// the end returns false and leaves pos where it was.
struct Reader
{
    const uint8_t* pos;
    const uint8_t* end;

    // Compares against the bytes left rather than forming pos + bytes, so a huge count cannot
    // carry a pointer past the buffer.
    bool Has(size_t bytes) const { return size_t(end - pos) >= bytes; }
    bool U8(unsigned* v)
    {
        if (!Has(1))
            return false;
        *v = *pos++;
        return true;
    }
    bool U16(unsigned* v)
    {
        if (!Has(2))
            return false;
        *v = unsigned(pos[0]) | (unsigned(pos[1]) << 8);
        pos += 2;
        return true;
    }
    // Hands out a pointer into the buffer, not a copy. A count of zero succeeds and moves nothing.
    bool Bytes(size_t n, const uint8_t** at)
    {
        if (!Has(n))
            return false;
        *at = pos;
        pos += n;
        return true;
    }
};

// ---------------------------------------------------------------------------
// Key bit maps

void PutKeyMap(TArray<uint8_t>* out, const uint32_t* keys, unsigned count)
{
    // The highest key alone decides the map's size, so the keys may come in any order.
    uint32_t highest = 0;
    bool any = false;
    for (unsigned i = 0; i < count; ++i) {
        any = true;
        if (keys[i] > highest)
            highest = keys[i];
    }
    // The map is a whole number of 32-bit words: a highest key of 37 gives 4 * (1 + 1) = 8 bytes.
    // Without keys only the size byte 0 is written. The size must fit that byte, so the largest
    // map is 252 bytes and the highest possible key is 2015.
    const unsigned n = any ? 4 * (highest / 32 + 1) : 0;
    ASSERT(n <= 255);
    PutU8(out, n);
    const unsigned at = out->Count();
    for (unsigned i = 0; i < n; ++i)
        PutU8(out, 0);
    // Key 37 sets bit 5 of map byte 4. A duplicate key only sets its bit again.
    for (unsigned i = 0; i < count; ++i)
        (*out)[at + keys[i] / 8] |= uint8_t(1u << (keys[i] % 8));
}

// A key beyond the map counts as absent; the size test comes first so that no byte outside the map
// is read.
bool MapHas(const uint8_t* map, unsigned n, unsigned key)
{
    return key / 8 < n && (map[key / 8] >> (key % 8)) & 1;
}

// Keys are looked up within one location, since rows of different locations may share a key. A
// result of -1 lets the readers step over a key that no row has.
int FindFlag(unsigned location, unsigned key)
{
    for (unsigned pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location == location && s_flagInfo[pref].key == key)
            return int(pref);
    }
    return -1;
}

// The record writer relies on -1 as well, to pass over map bits that belong to no row of the
// location.
int FindValue(unsigned location, unsigned key)
{
    for (unsigned pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].location == location && s_valueInfo[pref].key == key)
            return int(pref);
    }
    return -1;
}

int FindWindow(unsigned location, unsigned key)
{
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (s_windowInfo[pref].location == location && s_windowInfo[pref].key == key)
            return int(pref);
    }
    return -1;
}

// Returns the offset of the length field, not of the letter: the body starts at the result + 2. An
// offset stays valid when the array grows, which a pointer would not.
unsigned SectionBegin(TArray<uint8_t>* out, char letter)
{
    PutU8(out, uint8_t(letter));
    const unsigned at = out->Count();
    PutU16(out, 0);
    return at;
}

// The length covers the body alone, without the letter and the two length bytes. Must be called
// with the offset from SectionBegin, after the last body byte is in place.
void SectionEnd(TArray<uint8_t>* out, unsigned at)
{
    const unsigned length = out->Count() - at - 2;
    ASSERT(length <= 0xffff);
    SetU16(out, at, length);
}

// ---------------------------------------------------------------------------
// Packed window records

void PackWindow(const PrefWindow& window, TArray<uint8_t>* out)
{
    // Flag bits 0x4 and 0x10 choose how the horizontal pair is packed, 0x8 and 0x20 the vertical
    // pair. UnpackWindow tests the same bits in the same order; the two must change together.
    const uint32_t f = window.flags;
    // Coordinates are rounded to whole units and cut to 16 bits, so fractions do not survive a
    // record. The cut also bounds every size below to 65535, which fits the long form.
    const int a = int16_t(MathRoundToInt(window.first));
    const int b = int16_t(MathRoundToInt(window.second));
    const int c = int16_t(MathRoundToInt(window.third));
    const int d = int16_t(MathRoundToInt(window.fourth));
    int x, w, y, h;
    // Each form keeps one coordinate and a size from which the other is rebuilt. With neither bit
    // set the size is the sum: 10 and 200 pack as x = 10, w = 210, and unpacking gives 210 - 10 =
    // 200.
    if (f & 0x4) {
        x = a;
        w = c - a;
    } else if (f & 0x10) {
        x = c;
        w = a - c;
    } else {
        x = a;
        w = a + c;
    }
    if (f & 0x8) {
        y = b;
        h = d - b;
    } else if (f & 0x20) {
        y = d;
        h = b - d;
    } else {
        y = b;
        h = d + b;
    }
    // Sizes are stored unsigned, so a negative one becomes 0 instead of wrapping to a large
    // number.
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    // Bit 0 stays, bits 2 to 5 move down to 1 to 4, and bit 1 is dropped. For example 0x0d becomes
    // 0x07. This frees bits 5 and 6 of the byte for the short-form marks.
    uint8_t flags = uint8_t((f & 0x1) | ((f >> 1) & 0x1e));
    // The axes choose their form independently, at two bytes short or four bytes long, so a packed
    // window takes 5, 7 or 9 bytes. A position of -20 with a size of 300 needs the long form
    // because of the size.
    const bool shortX = w <= 254 && x >= -126 && x <= 126;
    const bool shortY = h <= 254 && y >= -126 && y <= 126;
    if (shortX)
        flags |= 0x20;
    if (shortY)
        flags |= 0x40;
    PutU8(out, flags);
    if (shortX) {
        PutU8(out, uint8_t(int8_t(x)));
        PutU8(out, uint8_t(w));
    } else {
        PutU16(out, uint16_t(int16_t(x)));
        PutU16(out, uint16_t(w));
    }
    if (shortY) {
        PutU8(out, uint8_t(int8_t(y)));
        PutU8(out, uint8_t(h));
    } else {
        PutU16(out, uint16_t(int16_t(y)));
        PutU16(out, uint16_t(h));
    }
}

// The position is sign-extended and the size is not: short bytes 0xec and 0xc8 give -20 and 200.
bool ReadPair(Reader* in, bool shortForm, int* pos, int* size)
{
    unsigned p, s;
    if (shortForm) {
        if (!in->U8(&p) || !in->U8(&s))
            return false;
        *pos = int8_t(uint8_t(p));
    } else {
        if (!in->U16(&p) || !in->U16(&s))
            return false;
        *pos = int16_t(uint16_t(p));
    }
    *size = int(s);
    return true;
}

// The inverse of PackWindow. The window is written only after all bytes were read, so a truncated
// one leaves it untouched.
bool UnpackWindow(Reader* in, PrefWindow* window)
{
    unsigned flags;
    int x, w, y, h;
    if (!in->U8(&flags) || !ReadPair(in, flags & 0x20, &x, &w) ||
        !ReadPair(in, flags & 0x40, &y, &h))
        return false;
    // Bit 1 is not in the packed byte and comes back clear, so a window read from a record no
    // longer counts as default when the next record is written.
    const uint32_t f = (flags & 0x1) | ((flags & 0x1e) << 1);
    window->flags = f;
    int a, b, c, d;
    // The kept position is the first coordinate, except under 0x10, where it is the third and the
    // first is rebuilt from it.
    if (f & 0x4) {
        a = x;
        c = x + w;
    } else if (f & 0x10) {
        c = x;
        a = x + w;
    } else {
        a = x;
        c = w - x;
    }
    if (f & 0x8) {
        b = y;
        d = y + h;
    } else if (f & 0x20) {
        d = y;
        b = y + h;
    } else {
        b = y;
        d = h - y;
    }
    window->first = float(a);
    window->second = float(b);
    window->third = float(c);
    window->fourth = float(d);
    return true;
}

// ---------------------------------------------------------------------------
// Section readers: false ends the walk

bool ReadFlags(unsigned location, Reader* in)
{
    // One size byte serves both maps. The present map tells which flags the record speaks for, the
    // on map gives their state.
    unsigned n;
    const uint8_t *present, *on;
    if (!in->U8(&n) || !in->Bytes(n, &present) || !in->Bytes(n, &on))
        return false;
    // A key missing from the present map leaves its flag as it is; a key present but not in the on
    // map turns the flag off.
    for (unsigned key = 0; key < n * 8; ++key) {
        if (!MapHas(present, n, key))
            continue;
        const int pref = FindFlag(location, key);
        // The false here and in the other readers keeps a read from scheduling a flush.
        if (pref >= 0)
            IPrefStoreFlag(unsigned(pref), MapHas(on, n, key), false);
    }
    return true;
}

bool ReadKeys(unsigned location, Reader* in, bool wide)
{
    // Works on a copy of the current bindings. PrefWriteRecord lists only bindings that differ
    // from the defaults, so an unlisted one keeps the value it has at this point.
    uint32_t table[PREF_KEYS];
    const uint32_t* current = PrefGetKeys();
    for (unsigned i = 0; i < PREF_KEYS; ++i)
        table[i] = current[i];
    unsigned count;
    if (!(wide ? in->U16(&count) : in->U8(&count)))
        return false;
    for (unsigned i = 0; i < count; ++i) {
        unsigned index, binding;
        if (!(wide ? in->U16(&index) && in->U16(&binding) : in->U8(&index) && in->U8(&binding)))
            return false;
        // One bad index rejects the whole section. Nothing has been stored yet, so the live
        // bindings stay unchanged.
        if (index >= PREF_KEYS)
            return false;
        table[index] = binding;
    }
    // Only the account location owns key bindings. For a character record the section is still
    // parsed, then ignored.
    if (location == PREF_LOCATION_ACCT)
        IPrefStoreKeys(table, false, true);
    return true;
}

// Strings carry no keys: they are matched by their order in s_stringInfo among the rows of the
// location. Reordering or inserting such rows changes what an existing record means.
bool ReadStrings(unsigned location, Reader* in)
{
    for (unsigned pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location)
            continue;
        unsigned n;
        if (!in->U8(&n))
            return false;
        // The zero fill ends the text even when the stored units lack a terminator. A count of 0
        // yields an empty string.
        char16_t text[PREF_STRING_CHARS] = {};
        const uint8_t* units;
        if (n && !in->Bytes(size_t(n) * 2, &units))
            return false;
        // A string longer than the buffer is cut, with the last place kept for the terminator. All
        // its bytes were already consumed above, so the next string still starts at the right
        // place.
        for (unsigned i = 0; i < n && i + 1 < PREF_STRING_CHARS; ++i)
            text[i] = char16_t(units[2 * i] | (units[2 * i + 1] << 8));
        IPrefStoreString(pref, text, false);
    }
    return true;
}

bool ReadValues(unsigned location, Reader* in)
{
    unsigned n;
    const uint8_t* map;
    if (!in->U8(&n) || !in->Bytes(n, &map))
        return false;
    BitReader bits;
    // The values follow the map as one bit stream without byte alignment between them, so they
    // must be read in ascending key order, as they were written.
    BitReaderInit(&bits, in->pos, unsigned(in->end - in->pos));
    for (unsigned key = 0; key < n * 8; ++key) {
        if (!MapHas(map, n, key))
            continue;
        // Width codes 0 to 3 stand for 4, 8, 16 and 32 bits.
        const unsigned width = BitReaderRead(&bits, 2);
        const uint32_t value = BitReaderRead(&bits, 4u << width);
        // Checked before storing, so a value cut off by the end of the section never reaches the
        // store. Values read earlier stay stored.
        if (BitReaderHasError(bits))
            return false;
        // An unknown key is skipped only after its bits were read, or the following values would
        // be out of step.
        const int pref = FindValue(location, key);
        if (pref >= 0)
            IPrefStoreValue(unsigned(pref), IPrefMapCode(unsigned(pref), value), false);
    }
    // Moves the byte cursor past the stream that the bit reader consumed on its own.
    in->pos += BitReaderGetBytesRead(bits);
    return true;
}

bool ReadWindows(unsigned location, Reader* in)
{
    unsigned n;
    const uint8_t* map;
    if (!in->U8(&n) || !in->Bytes(n, &map))
        return false;
    for (unsigned key = 0; key < n * 8; ++key) {
        if (!MapHas(map, n, key))
            continue;
        PrefWindow window;
        // Unpacked even when no row has the key, because only the packed flags tell how many bytes
        // the window takes.
        if (!UnpackWindow(in, &window))
            return false;
        const int pref = FindWindow(location, key);
        if (pref >= 0)
            IPrefStoreWindow(unsigned(pref), window, false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Upgrades of older records

bool CopyBytes(Reader* in, size_t n, TArray<uint8_t>* out)
{
    const uint8_t* at;
    if (!in->Bytes(n, &at))
        return false;
    out->Append(at, unsigned(n));
    return true;
}

// Older key sections: {byte count, count byte pairs}.
bool CopyOldKeys(Reader* in, TArray<uint8_t>* out)
{
    unsigned count;
    if (!in->U8(&count))
        return false;
    PutU8(out, count);
    return CopyBytes(in, size_t(count) * 2, out);
}

// Version 1 to 2. Sections of these old records have no length, so each must be parsed to find the
// next one, and an unknown letter ends the conversion.
bool AcctUpgrade1(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out)
{
    Reader in = {data + 2, data + bytes};
    PutU16(out, 2);
    while (in.pos < in.end) {
        unsigned letter, f;
        // The loop condition ensures that this byte exists, so the result needs no check.
        in.U8(&letter);
        if (letter == 'f') {
            if (!in.U16(&f))
                return false;
            PutU8(out, 'f');
            // The single flag word becomes a present map and an on map. 0x0078 marks keys 3 to 6
            // as present. Keys 3 to 5 keep their state and key 6 is inverted: an old word of 0x08
            // gives 0x48, and 0x48 gives 0x08.
            PutU16(out, 0x0078);
            PutU16(out, (f & 0x38) | (~f & 0x40));
        } else if (letter == 'k') {
            PutU8(out, 'k');
            if (!CopyOldKeys(&in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Version 2 to 3. The flag maps gain a size byte; the 4 bytes copied after it are the two maps of
// 2 bytes each. Key sections pass unchanged.
bool AcctUpgrade2(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out)
{
    Reader in = {data + 2, data + bytes};
    PutU16(out, 3);
    while (in.pos < in.end) {
        unsigned letter;
        in.U8(&letter);
        if (letter == 'f') {
            PutU8(out, 'f');
            PutU8(out, 2);
            if (!CopyBytes(&in, 4, out))
                return false;
        } else if (letter == 'k') {
            PutU8(out, 'k');
            if (!CopyOldKeys(&in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Version 3 to 4. Every section gets its 16-bit length here, which is what allows later readers to
// skip an unknown letter.
bool AcctUpgrade3(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out)
{
    Reader in = {data + 2, data + bytes};
    PutU16(out, 4);
    while (in.pos < in.end) {
        unsigned letter, n;
        in.U8(&letter);
        const unsigned at = SectionBegin(out, char(letter));
        if (!in.U8(&n))
            return false;
        // All section kinds of this version open with a count byte. For flags, keys and strings
        // the body is twice that count: two maps, byte pairs, or 16-bit characters.
        PutU8(out, n);
        switch (letter) {
            case 'f':
                if (!CopyBytes(&in, size_t(n) * 2, out))
                    return false;
                break;
            case 'k':
                if (!CopyBytes(&in, size_t(n) * 2, out))
                    return false;
                break;
            case 's':
                if (!CopyBytes(&in, size_t(n) * 2, out))
                    return false;
                break;
            // Here the count is the size of the map alone. The packed windows behind it vary in
            // size and have to be walked one by one.
            case 'w': {
                const uint8_t* map;
                if (!in.Bytes(n, &map))
                    return false;
                out->Append(map, n);
                for (unsigned key = 0; key < n * 8; ++key) {
                    if (!MapHas(map, n, key))
                        continue;
                    unsigned flags;
                    if (!in.U8(&flags))
                        return false;
                    // Windows 44 to 72 start hidden in the newer layout.
                    const int pref = FindWindow(PREF_LOCATION_ACCT, key);
                    // An unknown key gives -1, fails the range test and keeps its flags.
                    if (pref >= 44 && pref <= 72)
                        flags &= ~1u;
                    PutU8(out, flags);
                    // The marks that PackWindow sets: two bytes for a short axis, four for a long
                    // one.
                    const size_t rest = ((flags & 0x20) ? 2 : 4) + ((flags & 0x40) ? 2 : 4);
                    if (!CopyBytes(&in, rest, out))
                        return false;
                }
                break;
            }
            default:
                return false;
        }
        SectionEnd(out, at);
    }
    return true;
}

// For versions whose bytes need no conversion: only the version word changes. The record must hold
// at least its two version bytes.
template <unsigned To>
bool NewVersionWord(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out)
{
    PutU16(out, To);
    out->Append(data + 2, bytes - 2);
    return true;
}

// Version 2 to 3. The old form has no letters: a flag byte, then key pairs up to the end of the
// record, so an odd remainder means damage.
bool CharUpgrade2(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out)
{
    Reader in = {data + 2, data + bytes};
    unsigned flags;
    if (!in.U8(&flags) || (size_t(in.end - in.pos) % 2))
        return false;
    const size_t pairs = size_t(in.end - in.pos) / 2;
    // The pair count has to fit the count byte of the new key section.
    if (pairs > 255)
        return false;
    PutU16(out, 3);
    PutU8(out, 'f');
    // Bits 0 to 2 move to keys 3 to 5: flags of 5 become 0x28.
    PutU16(out, ((flags & 1) ? 8 : 0) | ((flags & 2) ? 0x10 : 0) | ((flags & 4) ? 0x20 : 0));
    if (pairs) {
        PutU8(out, 'k');
        PutU8(out, unsigned(pairs));
        // Cannot fail, since the pair count was derived from the bytes left.
        CopyBytes(&in, pairs * 2, out);
    }
    return true;
}

bool CharUpgrade3(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out)
{
    Reader in = {data + 2, data + bytes};
    PutU16(out, 4);
    while (in.pos < in.end) {
        unsigned letter, w;
        in.U8(&letter);
        if (letter == 'f') {
            if (!in.U16(&w))
                return false;
            PutU8(out, 'f');
            PutU16(out, w);
            // The word is written twice, as present map and as on map. A flag that was off is
            // therefore absent rather than stored as off, and reading the record leaves it
            // unchanged.
            PutU16(out, w);
        } else if (letter == 'k') {
            PutU8(out, 'k');
            if (!CopyOldKeys(&in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Version 4 to 5. Only the flags are carried over. Key and window sections are dropped but still
// parsed, since without a length nothing else tells where they end.
bool CharUpgrade4(unsigned bytes, const uint8_t* data, TArray<uint8_t>* out)
{
    Reader in = {data + 2, data + bytes};
    PutU16(out, 5);
    while (in.pos < in.end) {
        unsigned letter;
        in.U8(&letter);
        if (letter == 'f') {
            const unsigned at = SectionBegin(out, 'f');
            PutU8(out, 2);
            if (!CopyBytes(&in, 4, out))
                return false;
            SectionEnd(out, at);
        } else if (letter == 'k') {
            // A scratch target: the copy moves the reader past the section and its result is
            // discarded.
            TArray<uint8_t> dropped;
            if (!CopyOldKeys(&in, &dropped))
                return false;
        } else if (letter == 'w') {
            unsigned n;
            const uint8_t* map;
            if (!in.U8(&n) || !in.Bytes(n, &map))
                return false;
            for (unsigned key = 0; key < n * 8; ++key) {
                unsigned flags;
                const uint8_t* skipped;
                // Only keys in the map have a packed window, so the reader moves for those alone.
                if (MapHas(map, n, key) &&
                    (!in.U8(&flags) ||
                     !in.Bytes(((flags & 0x20) ? 2 : 4) + ((flags & 0x40) ? 2 : 4), &skipped)))
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Entry i converts version i to i + 1. Raising PREF_RECORD_VERSION_ACCT needs a new entry at the
// end, as a record that does not reach the target version is rejected. The character table below
// works the same way.
const RecordConvertProc s_acctUpgrades[] = {
    nullptr,           AcctUpgrade1,      AcctUpgrade2,      AcctUpgrade3,
    NewVersionWord<5>, NewVersionWord<6>, NewVersionWord<7>, NewVersionWord<8>,
};
const RecordConvertProc s_charUpgrades[] = {
    nullptr, nullptr, CharUpgrade2, CharUpgrade3, CharUpgrade4,
};

// Windows whose layout changed after a record version.
void ResetWindowsAfterUpgrade(unsigned version)
{
    static const struct
    {
        unsigned version;
        unsigned window;
    } resets[] = {{4, 18}, {4, 56}, {5, 7}, {6, 73}, {7, 55}};
    for (const auto& r : resets) {
        if (r.version == version) {
            PrefWindow window;
            PrefWindowGetDefault(r.window, &window);
            IPrefStoreWindow(r.window, window, false);
        }
    }
}

const char16_t PREFS_SECTION[] = u"Prefs";

} // namespace

// ---------------------------------------------------------------------------

void PrefWriteRecord(unsigned location, TArray<uint8_t>* out)
{
    ASSERT_MSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
               "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    out->Clear();
    PutU16(out,
           location == PREF_LOCATION_ACCT ? PREF_RECORD_VERSION_ACCT : PREF_RECORD_VERSION_CHAR);

    // Flags: the present map and the on map, of one size.
    {
        uint32_t keys[PREF_FLAGS], onKeys[PREF_FLAGS];
        unsigned count = 0, onCount = 0;
        for (unsigned pref = 0; pref < PREF_FLAGS; ++pref) {
            if (s_flagInfo[pref].location != location)
                continue;
            keys[count++] = s_flagInfo[pref].key;
            if (PrefGetFlag(pref))
                onKeys[onCount++] = s_flagInfo[pref].key;
        }
        const unsigned at = SectionBegin(out, 'f');
        PutKeyMap(out, keys, count);
        // The map's size byte is the first body byte, right after the two length bytes.
        const unsigned n = (*out)[at + 2];
        const unsigned onAt = out->Count();
        // The on map takes the size of the present map, not one of its own. With a highest present
        // key of 40 and a highest on key of 5, separate maps would be 8 and 4 bytes, and ReadFlags
        // has a single size for both.
        for (unsigned i = 0; i < n; ++i)
            PutU8(out, 0);
        for (unsigned i = 0; i < onCount; ++i)
            (*out)[onAt + onKeys[i] / 8] |= uint8_t(1u << (onKeys[i] % 8));
        SectionEnd(out, at);
    }

    if (location == PREF_LOCATION_ACCT) {
        const unsigned at = SectionBegin(out, 'K');
        const uint32_t* keys = PrefGetKeys();
        const uint32_t* defaults = IPrefGetDefaultKeys();
        // The count precedes the pairs, so the differing bindings are counted in a first pass.
        // Both passes must use the same comparison.
        unsigned count = 0;
        for (unsigned i = 0; i < PREF_KEYS; ++i)
            count += keys[i] != defaults[i];
        PutU16(out, count);
        for (unsigned i = 0; i < PREF_KEYS; ++i) {
            if (keys[i] == defaults[i])
                continue;
            const uint32_t* keyPtr = &keys[i];
            ASSERT_MSG(*keyPtr <= 0xffffu, "*keyPtr <= (word)-1");
            PutU16(out, i);
            PutU16(out, *keyPtr);
        }
        SectionEnd(out, at);
    }

    // Strings: a count byte of the length plus 1, so at most 254 characters.
    {
        const unsigned at = SectionBegin(out, 's');
        // Table order is the format here: ReadStrings walks the same rows in the same order.
        for (unsigned pref = 0; pref < PREF_STRINGS; ++pref) {
            if (s_stringInfo[pref].location != location)
                continue;
            const char16_t* text = PrefGetString(pref);
            unsigned length = StrLen(text);
            if (length > 254)
                length = 254;
            // The count includes the terminator written below. An empty string is thus a count of
            // 1 and one zero unit, and the cut to 254 keeps the count within a byte.
            PutU8(out, length + 1);
            for (unsigned i = 0; i < length; ++i)
                PutU16(out, text[i]);
            PutU16(out, 0);
        }
        SectionEnd(out, at);
    }

    // Values: the key map, then a width code and the value for each key.
    {
        uint32_t keys[PREF_VALUES];
        unsigned count = 0;
        for (unsigned pref = 0; pref < PREF_VALUES; ++pref) {
            if (s_valueInfo[pref].location == location)
                keys[count++] = s_valueInfo[pref].key;
        }
        const unsigned at = SectionBegin(out, 'v');
        PutKeyMap(out, keys, count);
        const unsigned n = (*out)[at + 2];
        TArray<uint8_t> stream;
        BitWriter bits;
        BitWriterInit(&bits, &stream);
        // Goes by ascending key, not by table row, because ReadValues pairs the stream with the
        // map bits in that order.
        for (unsigned key = 0; key < n * 8; ++key) {
            const int pref = FindValue(location, key);
            if (pref < 0)
                continue;
            const uint32_t value = IPrefGetValueCode(unsigned(pref));
            const unsigned b = (value ? MathHighBitPos(value) : 0) + 1;
            // b up to 3 takes 4 bits, up to 7 takes 8, up to 15 takes 16, and more takes 32. Zero
            // gives b = 1 and so costs six bits with its width code.
            const unsigned width = b <= 3 ? 0 : b <= 7 ? 1 : b <= 15 ? 2 : 3;
            BitWriterWrite(&bits, 2, width);
            BitWriterWrite(&bits, 4u << width, value);
        }
        // Must come before the append, so that the last, partly filled byte is in the stream.
        BitWriterFlush(&bits);
        out->Append(stream.Ptr(), stream.Count());
        SectionEnd(out, at);
    }

    // Windows: those whose record is not shown-and-default.
    {
        uint32_t keys[PREF_WINDOWS];
        unsigned count = 0;
        for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref) {
            if (s_windowInfo[pref].location != location)
                continue;
            PrefWindow window;
            PrefGetWindow(pref, &window);
            // A window with both low bits set is left out, and a reader then leaves that window as
            // it is. One that is hidden by default is still written.
            if ((window.flags & 3) != 3)
                keys[count++] = s_windowInfo[pref].key;
        }
        const unsigned at = SectionBegin(out, 'w');
        PutKeyMap(out, keys, count);
        const unsigned n = (*out)[at + 2];
        for (unsigned key = 0; key < n * 8; ++key) {
            // The map is addressed through out anew on each pass, because PackWindow appends to
            // the same array and may move its storage. The offset 3 skips the length and the size
            // byte.
            if (!MapHas(out->Ptr() + at + 3, n, key))
                continue;
            PrefWindow window;
            // The lookup cannot fail: each bit in the map came from a row of this location.
            PrefGetWindow(unsigned(FindWindow(location, key)), &window);
            PackWindow(window, out);
        }
        SectionEnd(out, at);
    }
}

void PrefReadRecord(unsigned location, unsigned bytes, const void* data)
{
    ASSERT_MSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
               "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    if (bytes < 2 || !data)
        return;
    const uint8_t* record = static_cast<const uint8_t*>(data);
    const unsigned target =
        location == PREF_LOCATION_ACCT ? PREF_RECORD_VERSION_ACCT : PREF_RECORD_VERSION_CHAR;
    const unsigned version = unsigned(record[0]) | (unsigned(record[1]) << 8);
    // A record newer than this code is ignored without a message and the current settings stay.
    if (version > target)
        return;
    // Declared out here because record points into it for the rest of the function after an
    // upgrade.
    TArray<uint8_t> upgraded;
    if (version < target) {
        const bool acct = location == PREF_LOCATION_ACCT;
        const unsigned reached =
            RecordUpgrade(bytes, data, version, target, acct ? s_acctUpgrades : s_charUpgrades,
                          acct ? arrsize(s_acctUpgrades) : arrsize(s_charUpgrades), &upgraded);
        // The converted data is used only if the conversion reached the target and its own version
        // word agrees.
        if (reached != target || upgraded.Count() < 2 ||
            (unsigned(upgraded[0]) | (unsigned(upgraded[1]) << 8)) != target) {
            LogMsg(1, "Pref: record of version %u could not be upgraded", version);
            return;
        }
        record = upgraded.Ptr();
        bytes = upgraded.Count();
    }

    Reader walk = {record + 2, record + bytes};
    // Every pass consumes at least the three header bytes or returns, so the walk ends.
    while (walk.pos != walk.end) {
        unsigned letter, length;
        const uint8_t* body;
        // Sections before the truncation have already been applied and remain in force.
        if (!walk.U8(&letter) || !walk.U16(&length) || !walk.Bytes(length, &body)) {
            LogMsg(1, "Pref: truncated preference record");
            return;
        }
        // The section gets a reader of its own, so a wrong count inside it cannot run into the
        // next section. Bytes that its reader leaves over are ignored.
        Reader section = {body, body + length};
        bool ok = true;
        switch (letter) {
            case 'f':
                ok = ReadFlags(location, &section);
                break;
            case 'K':
                ok = ReadKeys(location, &section, true);
                break;
            // Byte-sized key pairs come from upgraded records; PrefWriteRecord produces only the
            // wide 'K' form.
            case 'k':
                ok = ReadKeys(location, &section, false);
                break;
            case 's':
                ok = ReadStrings(location, &section);
                break;
            case 'v':
                ok = ReadValues(location, &section);
                break;
            case 'w':
                ok = ReadWindows(location, &section);
                break;
            default:
                break; // skipped by its length
        }
        // Gives up on the remaining sections and also on the window resets below; what was stored
        // so far is kept.
        if (!ok) {
            LogMsg(1, "Pref: damaged section '%c' in a preference record", char(letter));
            return;
        }
    }
    // Runs after the sections so that the defaults replace the windows just read. version is still
    // the number the record came with: a record of version 4 resets windows 18 and 56.
    if (location == PREF_LOCATION_ACCT)
        ResetWindowsAfterUpgrade(version);
}

// ---------------------------------------------------------------------------
// Local profile

bool PrefSaveLocal()
{
    // Starts from an empty profile and writes every local row, so nothing is merged from an
    // earlier file.
    HProfile profile = ProfileCreate();
    for (unsigned pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREFS_SECTION, s_flagInfo[pref].name,
                               uint32_t(PrefGetFlag(pref)), 0);
    }
    // Enums are saved as the index of the choice, not the choice value, so reordering a row's
    // choices changes the meaning of saved profiles.
    for (unsigned pref = 0; pref < PREF_ENUMS; ++pref) {
        if (s_enumInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREFS_SECTION, s_enumInfo[pref].name,
                               IPrefGetEnumIndex(pref), 0);
    }
    // Unlike the records, the profile holds the value itself and not a mapped row's code, so
    // PrefLoadLocal does no code mapping.
    for (unsigned pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, PREFS_SECTION, s_valueInfo[pref].name, PrefGetValue(pref),
                               0);
    }
    for (unsigned pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, PREFS_SECTION, s_stringInfo[pref].name, PrefGetString(pref),
                             0);
    }
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(PREF_LOCAL_FILE_ID, name);
    // Without a default archive the save is not attempted and counts as failed.
    const bool saved = FileHasDefaultArchive() && ProfileSave(profile, name);
    HandleClose(profile);
    if (!saved)
        LogMsg(2, "Failed to write preferences file to archive.");
    return saved;
}

bool PrefLoadLocal()
{
    // Every false return comes before the first store call, so on failure the settings are as the
    // caller left them.
    if (!FileHasDefaultArchive())
        return false;
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(PREF_LOCAL_FILE_ID, name);
    if (!FileExists(name))
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, name)) {
        HandleClose(profile);
        return false;
    }
    // The current value is passed as the fallback, so an entry missing from the profile keeps its
    // setting. This is why defaults have to be in place before loading.
    for (unsigned pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location == PREF_LOCATION_LOCAL)
            IPrefStoreFlag(pref,
                           ProfileGetUnsigned(profile, PREFS_SECTION, s_flagInfo[pref].name,
                                              uint32_t(PrefGetFlag(pref)), 0) != 0,
                           false);
    }
    for (unsigned pref = 0; pref < PREF_ENUMS; ++pref) {
        if (s_enumInfo[pref].location == PREF_LOCATION_LOCAL)
            IPrefStoreEnumIndex(pref,
                                ProfileGetUnsigned(profile, PREFS_SECTION, s_enumInfo[pref].name,
                                                   IPrefGetEnumIndex(pref), 0),
                                false);
    }
    for (unsigned pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].location == PREF_LOCATION_LOCAL)
            IPrefStoreValue(pref,
                            ProfileGetUnsigned(profile, PREFS_SECTION, s_valueInfo[pref].name,
                                               PrefGetValue(pref), 0),
                            false);
    }
    for (unsigned pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location == PREF_LOCATION_LOCAL)
            IPrefStoreString(pref,
                             ProfileGetString(profile, PREFS_SECTION, s_stringInfo[pref].name,
                                              PrefGetString(pref), 0),
                             false);
    }
    HandleClose(profile);
    return true;
}
