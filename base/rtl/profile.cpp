// Profiles: sections, keys and values, the text parser and the written form.
#include "base/rtl/profile.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

namespace {

// The parser demands this as the first character of its text and ProfileFormat writes it first, so
// saved text passes that check when it is loaded again.
const char16_t UNICODE_BOM = 0xFEFF;
const unsigned VALUE_GROW_STEP = 64;
const unsigned PENDING_GROW_STEP = 64;
// Room set aside before formatting, counted in characters: 65536 of them take 131072 bytes.
const unsigned SAVE_RESERVE_CHARS = 65536;

// One key with its list of values. The key owns its name and each value string, and it is linked
// into its section's table through m_link.
struct CProfKey
{
    explicit CProfKey(const char16_t* name) : m_name(StrDup(name)) {}
    ~CProfKey()
    {
        for (unsigned i = 0; i < m_values.Count(); ++i)
            MEM_FREE(m_values[i]);
        MEM_FREE(m_name);
    }
    // Equality ignores case, which has to agree with StrHashI, the hash used when the key is
    // added. "Width" and "width" are therefore one key, and the spelling seen first is the one
    // kept and saved.
    bool operator==(const CHashKeyStrI& key) const { return !StrCmpI(m_name, key.GetString()); }

    CHashLink m_link;
    char16_t* m_name;
    // Slot i holds the i-th comma-separated value. A slot is null when a higher index was stored
    // first; reads treat a null slot as absent and ProfileFormat writes it as empty text.
    TArray<char16_t*> m_values{VALUE_GROW_STEP};
};

// A section owns its keys. An empty section is kept too, so a header with no keys under it is
// still enumerated and saved.
struct CProfSection
{
    explicit CProfSection(const char16_t* name) : m_name(StrDup(name)) {}
    ~CProfSection()
    {
        // Each key is unlinked before it is deleted, so the table does not point at freed memory
        // and Head() moves on to the next key until none is left.
        while (CProfKey* key = m_keys.Head()) {
            m_keys.Remove(key);
            MEM_DELETE(key);
        }
        m_keys.Destroy();
        MEM_FREE(m_name);
    }
    bool operator==(const CHashKeyStrI& key) const { return !StrCmpI(m_name, key.GetString()); }

    CHashLink m_link;
    char16_t* m_name;
    HASHTABLE_DECLARE(CProfKey, CHashKeyStrI, m_link) m_keys;
};

// The object behind an HProfile. Source files wait in m_pending until an operation needs their
// contents; parsing then merges them into m_sections. Enumerators hold references to it, so it can
// outlive the caller's handle.
class CProfile : public CRefObj
{
  public:
    ~CProfile() override
    {
        while (CProfSection* section = m_sections.Head()) {
            m_sections.Remove(section);
            MEM_DELETE(section);
        }
        m_sections.Destroy();
        // Files that were added but not yet parsed are still open here, and this object owns their
        // handles.
        for (unsigned i = 0; i < m_pending.Count(); ++i)
            HandleClose(m_pending[i]);
    }

    CProfSection* FindSection(const char16_t* name) const
    {
        return m_sections.Find(CHashKeyStrI(name));
    }
    CProfKey* FindKey(const char16_t* section, const char16_t* key) const
    {
        CProfSection* s = FindSection(section);
        return s ? s->m_keys.Find(CHashKeyStrI(key)) : nullptr;
    }
    // Finds or creates the section and the key; with a value, stores a copy
    // of it at the index.
    void Store(const char16_t* sectionName, const char16_t* keyName, const char16_t* value,
               unsigned index);
    void ParsePending();
    void Parse(const char16_t* text);

    HASHTABLE_DECLARE(CProfSection, CHashKeyStrI, m_link) m_sections;
    // Open handles in the order the files were added. That order matters, because a later file
    // overwrites values from an earlier one.
    TArray<HFile> m_pending{PENDING_GROW_STEP};
};

// Walks the sections of a profile. The reference taken at creation and dropped here keeps
// m_current valid, since sections are deleted only when the profile itself is destroyed.
class CProfSectionEnum : public CRefObj
{
  public:
    ~CProfSectionEnum() override { m_profile->DecRef(); }
    CProfile* m_profile = nullptr;
    // The section the next call will return, or null once the walk is over.
    CProfSection* m_current = nullptr;
};

class CProfKeyEnum : public CRefObj
{
  public:
    ~CProfKeyEnum() override { m_profile->DecRef(); }
    CProfile* m_profile = nullptr;
    // Null when the requested section did not exist at creation. m_current is then null too, so
    // the walk ends at once and this pointer is not used.
    CProfSection* m_section = nullptr;
    CProfKey* m_current = nullptr;
};

// Merges one value into the tree, for both the parser and ProfileSetString. Existing slots are
// replaced one at a time: after "k=1,2", a later "k=3" changes slot 0 and leaves slot 1, giving 3
// and 2.
void CProfile::Store(const char16_t* sectionName, const char16_t* keyName, const char16_t* value,
                     unsigned index)
{
    CProfSection* section = FindSection(sectionName);
    if (!section) {
        section = MEM_NEW(CProfSection, sectionName);
        m_sections.Add(section, StrHashI(section->m_name));
    }
    CProfKey* key = section->m_keys.Find(CHashKeyStrI(keyName));
    if (!key) {
        key = MEM_NEW(CProfKey, keyName);
        section->m_keys.Add(key, StrHashI(key->m_name));
    }
    // A null value means the caller just wants the key to exist, as for a line holding a bare key
    // or "key=".
    if (!value)
        return;
    // Storing past the end opens a gap. With one value present and index 3, the count becomes 4
    // and slots 1 to 3 are set to null, which the free below relies on because it releases
    // whatever the slot holds.
    if (key->m_values.Count() <= index) {
        unsigned old = key->m_values.Count();
        key->m_values.SetCount(index + 1);
        for (unsigned i = old; i <= index; ++i)
            key->m_values[i] = nullptr;
    }
    MEM_FREE(key->m_values[index]);
    key->m_values[index] = StrDup(value);
}

//===========================================================================
// The text parser.
//===========================================================================

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

bool IsLineEnd(char16_t ch)
{
    return ch == u'\r' || ch == u'\n';
}

// A text buffer that counts the blanks at its end.
class CTextBuf
{
  public:
    void Clear()
    {
        m_text.Truncate(0);
        m_trailing = 0;
    }
    // The caller decides what counts as a blank. Any other character resets the count, so in "a b
    // " the inner space survives and just the last two are cut.
    void Append(char16_t ch, bool blank)
    {
        m_text.Push(ch);
        m_trailing = blank ? m_trailing + 1 : 0;
    }
    bool Empty() const { return !m_text.Count(); }
    // The text without its counted trailing blanks.
    const char16_t* Finish()
    {
        m_text.Truncate(m_text.Count() - m_trailing);
        m_trailing = 0;
        m_text.Push(0);
        m_text.Truncate(m_text.Count() - 1);
        return m_text.Ptr() ? m_text.Ptr() : u"";
    }

  private:
    TArray<char16_t> m_text;
    unsigned m_trailing = 0;
};

// START expects the byte order mark and moves to LINE. LINE picks COMMENT, SECTION or KEY from the
// first character that isn't blank, KEY goes on to VALUE at "=", and each of them returns to LINE
// at a line end outside quotes.
enum class EParse
{
    START,
    LINE,
    COMMENT,
    SECTION,
    KEY,
    VALUE
};

// Reads null-terminated text one character at a time and stores as it goes. Nothing is cleared
// first, so the text is merged into what the profile already holds.
void CProfile::Parse(const char16_t* text)
{
    CTextBuf section, key, value;
    EParse state = EParse::START;
    // Kept outside the per-line states so that a quoted value may run over several lines.
    bool quoted = false;
    unsigned index = 0;
    char16_t previous = 0;

    // Creates the key without a value. Finish can be called on the section buffer for key after
    // key, since that buffer changes only at the next header.
    auto finishKey = [&]() { Store(section.Finish(), key.Finish(), nullptr, 0); };
    // Stores the value at the current index and moves to the next. For "size=800, 600" the comma
    // stores "800" at 0; the space is skipped because the buffer is empty, and the line end stores
    // "600" at 1.
    auto storeValue = [&]() {
        const char16_t* keyName = key.Finish();
        Store(section.Finish(), keyName, value.Finish(), index);
        value.Clear();
        ++index;
    };

    for (const char16_t* p = text; *p; previous = *p, ++p) {
        // A semicolon opens a note only after a blank, so "a;b" stays one piece of text while "a
        // ;b" is "a" and a note. The previous character may be the line end before, which covers a
        // semicolon that starts a line.
        const char16_t ch = *p;
        // A header's closing bracket counts as a blank: "[name];note" is a
        // header and a note, never a key that a save would turn into a note.
        const bool commentStart = ch == u';' && (IsBlank(previous) || previous == UNICODE_BOM ||
                                                 (state == EParse::LINE && previous == u']'));
        switch (state) {
            case EParse::START:
                if (ch != UNICODE_BOM) {
                    LogMsg(2, "Profile: Invalid unicode file");
                    return;
                }
                section.Clear();
                state = EParse::LINE;
                break;
            case EParse::LINE:
                if (commentStart) {
                    state = EParse::COMMENT;
                } else if (ch == u'[') {
                    section.Clear();
                    state = EParse::SECTION;
                } else if (!IsBlank(ch)) {
                    key.Clear();
                    // The first character joins the key unexamined, so in "==5" the key is "=" and
                    // the value is "5".
                    key.Append(ch, false);
                    state = EParse::KEY;
                }
                break;
            case EParse::COMMENT:
                if (IsLineEnd(ch))
                    state = EParse::LINE;
                break;
            case EParse::SECTION:
                // A line end closes the header just as a bracket does. The section is created here
                // rather than at its first key, so empty sections are not lost.
                if (ch == u']' || IsLineEnd(ch)) {
                    const char16_t* name = section.Finish();
                    if (!FindSection(name)) {
                        CProfSection* created = MEM_NEW(CProfSection, name);
                        m_sections.Add(created, StrHashI(created->m_name));
                    }
                    state = EParse::LINE;
                } else {
                    // Blanks are not counted as trailing here: "[ a ]" names the section " a ",
                    // with both spaces.
                    section.Append(ch, false);
                }
                break;
            case EParse::KEY:
                if (commentStart) {
                    finishKey();
                    state = EParse::COMMENT;
                } else if (IsLineEnd(ch)) {
                    finishKey();
                    state = EParse::LINE;
                } else if (ch == u'=') {
                    // The index restarts for each "=", so a key that is repeated overwrites from
                    // slot 0 instead of appending.
                    value.Clear();
                    index = 0;
                    // The key is made before any value is seen, so "key=" leaves a key with no
                    // values.
                    finishKey();
                    state = EParse::VALUE;
                } else {
                    key.Append(ch, IsBlank(ch));
                }
                break;
            case EParse::VALUE:
                // Quote characters switch the mode and are not stored. Inside quotes, commas,
                // semicolons and edge blanks are plain text; a line end of "\r\n" is stored as
                // "\n".
                if (ch == u'"') {
                    quoted = !quoted;
                } else if (quoted) {
                    if (ch != u'\r')
                        value.Append(ch, false);
                } else if (commentStart) {
                    if (!value.Empty())
                        storeValue();
                    state = EParse::COMMENT;
                } else if (IsLineEnd(ch)) {
                    // An empty last value is not stored: "k=a," gives one value. A comma stores
                    // even an empty one, so in "k=a,,b" the "b" lands at index 2 and keeps its
                    // position.
                    if (!value.Empty())
                        storeValue();
                    state = EParse::LINE;
                } else if (ch == u',') {
                    storeValue();
                } else if (ch == u' ' || ch == u'\t') {
                    if (!value.Empty())
                        value.Append(ch, true);
                } else {
                    value.Append(ch, false);
                }
                break;
        }
    }
    // The last line may end without a line end, so a key or value still being collected is stored
    // here.
    if (state == EParse::KEY)
        finishKey();
    else if (state == EParse::VALUE && !value.Empty())
        storeValue();
}

// Parses the waiting files in the order they were added. The text is released before its file
// handle is closed, and the list is emptied at the end so that no file is parsed or closed twice.
void CProfile::ParsePending()
{
    for (unsigned i = 0; i < m_pending.Count(); ++i) {
        HFile file = m_pending[i];
        uint32_t bytes;
        const char16_t* text = static_cast<const char16_t*>(FileReadAllEx(file, &bytes));
        Parse(text);
        FileRelease(file, text);
        HandleClose(file);
    }
    m_pending.Truncate(0);
}

//===========================================================================
// Handles and typed reads.
//===========================================================================

CProfile* ProfileObj(HProfile profile)
{
    ASSERT_MSG(profile, "profile");
    CProfile* obj = static_cast<CProfile*>(HandleLookup(profile, HANDLE_KEY_ANY));
    ASSERT_MSG(obj, "prof");
    obj->ParsePending();
    return obj;
}

// The stored value text, or null when it is absent or empty.
const char16_t* FindValue(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                          unsigned index)
{
    ASSERT_MSG(sectionStr, "sectionStr");
    ASSERT_MSG(keyStr, "keyStr");
    // The text returned belongs to the profile and lasts until that slot is stored again or the
    // profile is destroyed.
    CProfKey* key = ProfileObj(profile)->FindKey(sectionStr, keyStr);
    if (!key || index >= key->m_values.Count())
        return nullptr;
    const char16_t* value = key->m_values[index];
    return value && *value ? value : nullptr;
}

// Characters 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool IsNumberBlank(char16_t ch)
{
    return ch == u' ' || (ch >= 9 && ch <= 13);
}

// Checks a conversion: false (logged) when nothing was converted; logs
// trailing text after the number.
bool CheckConversion(const char16_t* section, const char16_t* key, const char16_t* text,
                     const char16_t* end, const char16_t* typeWord)
{
    // Nothing was consumed, as with "abc", so the caller falls back to its default. With "12abc"
    // the conversion stops at "a": the 12 is still used and the rest is logged. Blanks after the
    // number pass silently.
    if (end == text) {
        LogMsgW(2, u"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, text,
                typeWord);
        return false;
    }
    while (IsNumberBlank(*end))
        ++end;
    if (*end)
        LogMsgW(1, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
                section, key, text);
    return true;
}

// Quotes are needed for a value that the reader would otherwise split, cut
// or trim.
bool NeedsQuotes(const char16_t* value)
{
    // The early return also keeps length - 1 below from wrapping on an empty value.
    if (!*value)
        return false;
    if (*value == u' ' || *value == u'\t')
        return true;
    unsigned length = StrLen(value);
    if (value[length - 1] == u' ' || value[length - 1] == u'\t')
        return true;
    // Blanks inside a value need no quotes, because the reader trims only at the edges.
    for (const char16_t* p = value; *p; ++p) {
        if (*p == u',' || *p == u';' || *p == u'\r' || *p == u'\n')
            return true;
    }
    return false;
}

// Appends a piece of text whole, however long it is.
void AppendText(TArray<char16_t>* out, const char16_t* text)
{
    out->Append(text, StrLen(text));
}

// Why a section name, key or value given to a set operation would not read
// back unchanged after a save, or null when it would. The written form has
// no escapes: a section name ends at "]" or a line end; a key ends at "="
// (its first character aside, which begins the key whatever it is), a line
// end or a note, and its edge blanks are dropped; a value is quoted when
// needed, but a quote character is never stored and a carriage return
// inside quotes is dropped. Lengths have no limit: pieces are written whole.
const char16_t* WhyNotWritable(const char16_t* section, const char16_t* key, const char16_t* value)
{
    // A semicolon is allowed in a section name, since the parser does not look for notes inside a
    // header.
    for (const char16_t* p = section; *p; ++p)
        if (*p == u']' || IsLineEnd(*p))
            return u"section name holds ']' or a line end";
    const unsigned keyChars = StrLen(key);
    // Tested before the key's last character is read, because keyChars - 1 would wrap for an empty
    // key.
    if (!keyChars)
        return u"empty key";
    if (*key == u';' || *key == u'[' || IsBlank(key[0]) || IsBlank(key[keyChars - 1]))
        return u"key starts with ';' or '[', or has blanks at an end";
    for (const char16_t* p = key; *p; ++p) {
        if ((*p == u'=' && p > key) || IsLineEnd(*p))
            return u"key holds '=' after its first character, or a line end";
        // Mirrors the parser's own test for a note: "a;b" is accepted as a key and "a ;b" is
        // refused. The two tests must change together.
        if (*p == u';' && p > key && (IsBlank(p[-1]) || p[-1] == UNICODE_BOM))
            return u"key holds a note";
    }
    // A line feed is accepted, since NeedsQuotes has such a value quoted and the parser keeps line
    // feeds inside quotes.
    if (value)
        for (const char16_t* p = value; *p; ++p)
            if (*p == u'"' || *p == u'\r')
                return u"value holds a quote or a carriage return";
    return nullptr;
}

} // namespace

HProfile ProfileCreate()
{
    return HandleCreate<HProfile>(new CProfile, "HProfile", HANDLE_KEY_ANY);
}

// Opens the file now, so a missing one is reported at once with 0, but leaves the reading to the
// first operation that needs the profile.
int ProfileAddSourceFile(HProfile profile, const char16_t* path)
{
    ASSERT_MSG(profile, "profile");
    ASSERT_MSG(path, "path");
    CProfile* obj = static_cast<CProfile*>(HandleLookup(profile, HANDLE_KEY_ANY));
    ASSERT_MSG(obj, "prof");
    unsigned error;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file)
        return 0;
    obj->m_pending.Push(file);
    return 1;
}

int ProfileLoad(HProfile profile, const char16_t* path)
{
    if (!ProfileAddSourceFile(profile, path))
        return 0;
    // Called for its effect of parsing the waiting files, this one last. The result of 1 says that
    // the file opened; text without a byte order mark is rejected by the parser with a log entry.
    ProfileObj(profile);
    return 1;
}

void ProfileLoadText(HProfile profile, const char16_t* text)
{
    ASSERT_MSG(text, "text");
    // Files added earlier are parsed first, so values in this text replace theirs.
    CProfile* obj = ProfileObj(profile);
    if (!*text || *text == UNICODE_BOM) {
        obj->Parse(text);
        return;
    }
    // Text without a byte order mark gets one in a temporary copy, because the parser would refuse
    // it. The extra character in the length copies the terminator.
    TArray<char16_t> marked;
    marked.Push(UNICODE_BOM);
    marked.Append(text, StrLen(text) + 1);
    obj->Parse(marked.Ptr());
}

// An empty stored value counts as absent here and gives the default. The caller does not own the
// returned text.
const char16_t* ProfileGetString(HProfile profile, const char16_t* sectionStr,
                                 const char16_t* keyStr, const char16_t* defaultStr, unsigned index)
{
    const char16_t* value = FindValue(profile, sectionStr, keyStr, index);
    return value ? value : defaultStr;
}

// A typed read: the converted value, or the default when the value is
// absent, empty or not a number.
template <class T, class Convert>
T GetTyped(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr, T defaultValue,
           unsigned index, const char16_t* typeWord, Convert convert)
{
    const char16_t* text = FindValue(profile, sectionStr, keyStr, index);
    if (!text)
        return defaultValue;
    // Starts unset, so the converter has to write it even when it converts nothing.
    const char16_t* end;
    T value = convert(text, &end);
    return CheckConversion(sectionStr, keyStr, text, end, typeWord) ? value : defaultValue;
}

int32_t ProfileGetInt(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      int32_t defaultValue, unsigned index)
{
    return GetTyped(
        profile, sectionStr, keyStr, defaultValue, index, u"integer",
        [](const char16_t* text, const char16_t** end) { return StrToInt(text, end, 0); });
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, unsigned index)
{
    return GetTyped(
        profile, sectionStr, keyStr, defaultValue, index, u"unsigned integer",
        [](const char16_t* text, const char16_t** end) { return StrToUnsigned(text, end, 0); });
}

float ProfileGetFloat(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      float defaultValue, unsigned index)
{
    return GetTyped(profile, sectionStr, keyStr, defaultValue, index, u"float", StrToFloat);
}

void ProfileSetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valuestr, unsigned index)
{
    ASSERT_MSG(sectionStr, "sectionStr");
    ASSERT_MSG(keyStr, "keyStr");
    ASSERT_MSG(valuestr, "valuestr");
    CProfile* obj = ProfileObj(profile);
    // Keys may come from names players choose: what a save would turn into
    // other keys, notes or lines is refused here rather than lost later.
    if (const char16_t* why = WhyNotWritable(sectionStr, keyStr, valuestr)) {
        LOG_AT_W(2, u"Profile: value not set for [%s]:%s (%s)", sectionStr, keyStr, why);
        return;
    }
    // Setting an empty string is allowed, but later reads of that slot return their default, just
    // as if it had not been set.
    obj->Store(sectionStr, keyStr, valuestr, index);
}

void ProfileSetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                        uint32_t value, unsigned index)
{
    // The largest value, 4294967295, has ten digits and needs eleven characters with its
    // terminator.
    char16_t text[16];
    StrPrintf(text, 16, u"%u", value);
    ProfileSetString(profile, sectionStr, keyStr, text, index);
}

// Replaces the array's contents with the whole profile as text. A section "Video" whose key "Size"
// holds 800 and 600 becomes "[Video]", then "Size=800,600", then an empty line. No terminator is
// added, so the array's count is the exact length.
void ProfileFormat(HProfile profile, TArray<char16_t>* outArray)
{
    CProfile* obj = ProfileObj(profile);
    TArray<char16_t>& out = *outArray;
    out.Clear();
    out.Reserve(SAVE_RESERVE_CHARS);
    out.Push(UNICODE_BOM);
    for (CProfSection* section = obj->m_sections.Head(); section;
         section = obj->m_sections.Next(section)) {
        out.Push(u'[');
        AppendText(&out, section->m_name);
        out.Append(u"]\r\n", 3);
        for (CProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            AppendText(&out, key->m_name);
            out.Push(u'=');
            for (unsigned i = 0; i < key->m_values.Count(); ++i) {
                if (i)
                    out.Push(u',');
                // An unset slot writes nothing between its commas, which keeps later values at
                // their index: "a", null, "c" becomes "a,,c".
                const char16_t* value = key->m_values[i] ? key->m_values[i] : u"";
                const bool quoted = NeedsQuotes(value);
                if (quoted)
                    out.Push(u'"');
                AppendText(&out, value);
                if (quoted)
                    out.Push(u'"');
            }
            out.Append(u"\r\n", 2);
        }
        out.Append(u"\r\n", 2);
    }
}

int ProfileSave(HProfile profile, const char16_t* path)
{
    ASSERT_MSG(path, "path");
    // Waiting files are read and closed before the target is opened for writing. One of them may
    // be the target itself, and its contents are then already in memory.
    ProfileObj(profile);
    unsigned error;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file)
        return 0;
    TArray<char16_t> out;
    ProfileFormat(profile, &out);
    FileWrite(file, out.Ptr(), out.Count() * uint32_t(sizeof(char16_t)));
    HandleClose(file);
    return 1;
}

//===========================================================================
// Enumerators.
//===========================================================================

HProfSectionEnum ProfileSectionEnumCreate(HProfile profile)
{
    CProfile* obj = ProfileObj(profile);
    CProfSectionEnum* enumerator = new CProfSectionEnum;
    // Pairs with the DecRef in the enumerator's destructor, so the sections stay alive even if the
    // caller closes the profile handle during the walk.
    obj->IncRef();
    enumerator->m_profile = obj;
    enumerator->m_current = obj->m_sections.Head();
    return HandleCreate<HProfSectionEnum>(enumerator, "HProfSectionEnum", HANDLE_KEY_ANY);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator)
{
    ASSERT_MSG(enumerator, "enumerator");
    CProfSectionEnum* obj =
        static_cast<CProfSectionEnum*>(HandleLookup(enumerator, HANDLE_KEY_ANY));
    ASSERT_MSG(obj, "enumerator");
    // Files added since the walk began are merged before the next link is followed.
    obj->m_profile->ParsePending();
    CProfSection* section = obj->m_current;
    if (!section)
        return nullptr;
    // The position moves on before the name is returned, so each call yields one section. After
    // the end it stays null and further calls return null as well.
    obj->m_current = obj->m_profile->m_sections.Next(section);
    return section->m_name;
}

HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const char16_t* sectionStr)
{
    ASSERT_MSG(sectionStr, "sectionStr");
    CProfile* obj = ProfileObj(profile);
    CProfKeyEnum* enumerator = new CProfKeyEnum;
    obj->IncRef();
    enumerator->m_profile = obj;
    // An unknown section is not an error: the caller gets a valid enumerator that yields no keys.
    enumerator->m_section = obj->FindSection(sectionStr);
    enumerator->m_current = enumerator->m_section ? enumerator->m_section->m_keys.Head() : nullptr;
    return HandleCreate<HProfKeyEnum>(enumerator, "HProfKeyEnum", HANDLE_KEY_ANY);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator)
{
    ASSERT_MSG(enumerator, "enumerator");
    CProfKeyEnum* obj = static_cast<CProfKeyEnum*>(HandleLookup(enumerator, HANDLE_KEY_ANY));
    ASSERT_MSG(obj, "enumerator");
    CProfKey* key = obj->m_current;
    if (!key)
        return nullptr;
    // m_section is not null here, because m_current is set only from that section's own table.
    obj->m_current = obj->m_section->m_keys.Next(key);
    return key->m_name;
}
