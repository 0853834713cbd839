// Profiles: parsing INI-style UTF-16 text, typed reads, saving and loading
// back, enumerators, and profiles kept in an archive.
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "tests/base/os/win32/ostestdir.h"
#include "tests/base/rtl/logcapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Each test gets a new, empty profile, and TearDown closes whatever m_profile holds then. A test
// that closes the profile itself must put a new one in its place.
class Profile : public testing::Test
{
  protected:
    void SetUp() override { m_profile = ProfileCreate(); }
    void TearDown() override { HandleClose(m_profile); }

    // Writes UTF-16 text (with the mark unless told) and adds it as a source.
    int AddText(const std::u16string& text, bool bom = true, const std::string& name = "p.ini")
    {
        std::u16string all = bom ? u"\xFEFF" + text : text;
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before the profile opens the file.
        std::ofstream(m_dir.Posix(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size() * 2));
        return ProfileAddSourceFile(m_profile,
                                    m_dir.Path(std::u16string(name.begin(), name.end())).c_str());
    }

    std::u16string Get(const char16_t* section, const char16_t* key, unsigned index = 0)
    {
        const char16_t* value = ProfileGetString(m_profile, section, key, u"<none>", index);
        return value;
    }

    std::vector<std::u16string> Sections(HProfile profile)
    {
        std::vector<std::u16string> names;
        HProfSectionEnum e = ProfileSectionEnumCreate(profile);
        while (const char16_t* name = ProfileSectionEnumNext(e))
            names.push_back(name);
        HandleClose(e);
        return names;
    }

    std::vector<std::u16string> Keys(HProfile profile, const char16_t* section)
    {
        std::vector<std::u16string> names;
        HProfKeyEnum e = ProfileKeyEnumCreate(profile, section);
        while (const char16_t* name = ProfileKeyEnumNext(e))
            names.push_back(name);
        HandleClose(e);
        return names;
    }

    CTestDir m_dir;
    HProfile m_profile;
};

} // namespace

TEST_F(Profile, ParsesSectionsKeysValuesAndComments)
{
    // Lines before the first header belong to the section named "". A key may follow a header on
    // its line, as "after" does, and a header with no closing bracket, [Open, ends with its line.
    ASSERT_EQ(AddText(u"top=1\r\n"
                      u"[Main] after=x\r\n"
                      u"list=1,,3\r\n"
                      u"one=1,\r\n"
                      u"lead=,1\r\n"
                      u"note=value ; a comment\r\n"
                      u"semi=a;b\r\n"
                      u"quoted=\" a, b; c \",next\r\n"
                      u"multi=\"line one\r\nline two\"\r\n"
                      u"bare\r\n"
                      u"; whole comment line\r\n"
                      u"[Open\r\n"
                      u"k = v  \r\n"
                      u"[ spaced ]\r\n"
                      u"end=last"),
              1);
    EXPECT_EQ(Get(u"", u"top"), u"1");
    EXPECT_EQ(Get(u"MAIN", u"AFTER"), u"x"); // A-Z fold
    EXPECT_EQ(Get(u"Main", u"list", 0), u"1");
    // An empty item still takes its index: in 1,,3 the 3 stays at index 2.
    EXPECT_EQ(Get(u"Main", u"list", 1), u"<none>"); // empty: the default
    EXPECT_EQ(Get(u"Main", u"list", 2), u"3");
    EXPECT_EQ(Get(u"Main", u"one", 0), u"1");
    EXPECT_EQ(Get(u"Main", u"one", 1), u"<none>");
    EXPECT_EQ(Get(u"Main", u"lead", 1), u"1");
    // Within a value, a semicolon starts a comment only after a blank, and the blanks before it
    // are dropped; in a;b it is part of the value.
    EXPECT_EQ(Get(u"Main", u"note"), u"value");
    EXPECT_EQ(Get(u"Main", u"semi"), u"a;b");
    // Quotes keep blanks, commas and semicolons in one item, and the comma after the closing quote
    // starts index 1.
    EXPECT_EQ(Get(u"Main", u"quoted", 0), u" a, b; c ");
    EXPECT_EQ(Get(u"Main", u"quoted", 1), u"next");
    // A quoted value may span lines; the CR LF inside it is read as a single LF.
    EXPECT_EQ(Get(u"Main", u"multi"), u"line one\nline two");
    EXPECT_EQ(Keys(m_profile, u"Main"),
              (std::vector<std::u16string>{u"after", u"list", u"one", u"lead", u"note", u"semi",
                                           u"quoted", u"multi", u"bare"}));
    EXPECT_EQ(Get(u"Open", u"k"), u"v");
    EXPECT_EQ(Get(u" spaced ", u"end"), u"last");
    EXPECT_EQ(Sections(m_profile),
              (std::vector<std::u16string>{u"", u"Main", u"Open", u" spaced "}));
    EXPECT_TRUE(Keys(m_profile, u"missing").empty());
}

TEST_F(Profile, LaterFilesAndRepeatedKeysOverwriteWhatTheyReach)
{
    ASSERT_EQ(AddText(u"[s]\r\nk=1,2,3\r\nk=9\r\n", true, "a.ini"), 1);
    ASSERT_EQ(AddText(u"[S]\r\nk\r\nother=x\r\n", true, "b.ini"), 1);
    // Values are replaced index by index: k=9 reaches index 0 alone, and the bare k in b.ini
    // reaches none. [S] adds to [s] since letter case does not matter.
    EXPECT_EQ(Get(u"s", u"k", 0), u"9");
    EXPECT_EQ(Get(u"s", u"k", 1), u"2"); // kept
    EXPECT_EQ(Get(u"s", u"k", 2), u"3");
    EXPECT_EQ(Get(u"s", u"other"), u"x");
}

TEST_F(Profile, MissingFilesAndTextWithoutTheMark)
{
    EXPECT_EQ(ProfileAddSourceFile(m_profile, m_dir.Path(u"missing.ini").c_str()), 0);
    // Without the byte-order mark the file layer reads the text as UTF-8 and
    // hands it over as UTF-16 with the mark.
    std::ofstream(m_dir.Posix("plain.ini"), std::ios::binary) << "[s]\r\nk=1,\xC3\xA9";
    ASSERT_EQ(ProfileAddSourceFile(m_profile, m_dir.Path(u"plain.ini").c_str()), 1);
    EXPECT_EQ(Get(u"s", u"k", 0), u"1");
    // The bytes C3 A9 are one character in UTF-8, so a correct conversion gives a single U+00E9,
    // not two characters.
    EXPECT_EQ(Get(u"s", u"k", 1), u"\u00E9");
}

TEST_F(Profile, TypedReads)
{
    ASSERT_EQ(AddText(u"[n]\r\nint=12abc\r\nword=abc\r\nhex=0x10\r\noct=010\r\nneg=-1\r\n"
                      u"big=99999999999\r\nf=2.5\r\nfpad=2.5  \r\nhuge=\" 7 \"\r\n"),
              1);
    CLogCapture log;
    // Leading digits count even with text after them, at the price of a log message; with no
    // digits at all the default is returned.
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"int", -1, 0), 12);
    EXPECT_TRUE(
        log.Contains("The profile string [n]:int:'12abc' contains trailing non-whitespace"));
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"word", -1, 0), -1);
    EXPECT_TRUE(log.Contains("The profile string [n]:word:'abc' is not a valid integer."));
    // The prefix picks the base as in C: 0x10 is 16 and 010 is octal, so 8.
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"hex", 0, 0), 16);
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"oct", 0, 0), 8);
    // A value past the signed 32-bit range is held at its maximum instead of wrapping.
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"big", 0, 0), INT32_MAX);
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"neg", 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"n", u"word", 5, 0), 5u);
    EXPECT_TRUE(log.Contains("is not a valid unsigned integer."));
    EXPECT_FLOAT_EQ(ProfileGetFloat(m_profile, u"n", u"f", 0, 0), 2.5f);
    log.Clear();
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"huge", 0, 0), 7); // blanks around are fine
    EXPECT_FLOAT_EQ(ProfileGetFloat(m_profile, u"n", u"word", 1.5f, 0), 1.5f);
    EXPECT_TRUE(log.Contains("is not a valid float."));
    EXPECT_EQ(ProfileGetInt(m_profile, u"n", u"absent", 3, 0), 3);
}

TEST_F(Profile, SaveThenLoadGivesBackWhatWasSaved)
{
    // Ten values share one key at indices 0 to 9, so a separator, quote or line break handled
    // wrongly shifts or damages the items after it as well.
    const char16_t* values[] = {u"plain",      u"a,b",        u"  leading", u"trailing  ", u"x ; y",
                                u"semi;colon", u"two\nlines", u"=equals=",  u"\t tab \t",  u"ok"};
    for (unsigned i = 0; i < std::size(values); ++i)
        ProfileSetString(m_profile, u"Values", u"v", values[i], i);
    // This unnamed section is created after Values, so it cannot simply be written without a
    // header at the top; the file needs an explicit [] header.
    ProfileSetUnsigned(m_profile, u"", u"first", 42, 0);
    ProfileSetString(m_profile, u"Gaps", u"g", u"third", 2); // 0 and 1 never set
    ProfileSetString(m_profile, u"Empty", u"nothing", u"", 0);
    std::u16string path = m_dir.Path(u"saved.ini");
    ASSERT_EQ(ProfileSave(m_profile, path.c_str()), 1);

    HProfile loaded = ProfileCreate();
    ASSERT_EQ(ProfileLoad(loaded, path.c_str()), 1);
    // The fallback "-" differs from every value in the list, so a lost item cannot pass for a
    // saved one.
    for (unsigned i = 0; i < std::size(values); ++i)
        EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"Values", u"v", u"-", i)),
                  std::u16string(values[i]))
            << i;
    EXPECT_EQ(ProfileGetUnsigned(loaded, u"", u"first", 0, 0), 42u);
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"Gaps", u"g", u"-", 2)), u"third");
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"Gaps", u"g", u"-", 0)), u"-");
    EXPECT_EQ(Sections(loaded), Sections(m_profile));
    EXPECT_EQ(Keys(loaded, u"Values"), Keys(m_profile, u"Values"));
    HandleClose(loaded);

    // The written form (read through the file layer: the write may still be
    // on its way to the disk).
    unsigned error;
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    uint32_t bytes;
    const char16_t* data = static_cast<const char16_t*>(FileReadAll(file, &bytes));
    // FileReadAll counts bytes, and a UTF-16 unit takes two. The string copies the data, so the
    // buffer can be released before the checks.
    std::u16string text(data, bytes / 2);
    FileRelease(file, data);
    HandleClose(file);
    EXPECT_EQ(text.substr(0, 1), u"\xFEFF");
    // Only items that need them get quotes: plain stays bare, while a comma or blanks at either
    // end force them.
    EXPECT_NE(text.find(u"[Values]\r\nv=plain,\"a,b\",\"  leading\",\"trailing  \","),
              std::u16string::npos);
    EXPECT_NE(text.find(u"[]\r\nfirst=42\r\n\r\n"), std::u16string::npos);
    // Unset indices 0 and 1 are written as empty items so that "third" lands at index 2 again on
    // loading.
    EXPECT_NE(text.find(u"[Gaps]\r\ng=,,third\r\n\r\n"), std::u16string::npos);
}

TEST_F(Profile, TextInMemoryReadsAndFormatsAsAFileDoes)
{
    // With and without the mark; later text overwrites what it reaches.
    ProfileLoadText(m_profile, u"\xFEFF[File]\r\nClientPort=6112\r\n[Other]\r\nk=a,\"b,c\"\r\n");
    ProfileLoadText(m_profile, u"[File]\r\nClientPort=80\r\n");
    EXPECT_EQ(ProfileGetUnsigned(m_profile, u"File", u"ClientPort", 0, 0), 80u);
    EXPECT_EQ(Get(u"Other", u"k", 1), u"b,c");
    // Loading adds to what the profile holds, so an empty text changes nothing.
    ProfileLoadText(m_profile, u"");
    EXPECT_EQ(Get(u"Other", u"k", 0), u"a");

    TArray<char16_t> text;
    ProfileFormat(m_profile, &text);
    const std::u16string formatted(text.Ptr(), text.Count());
    // The text starts with the byte-order mark, each section ends with a blank line, and b,c
    // regains its quotes.
    EXPECT_EQ(formatted, u"\xFEFF[File]\r\nClientPort=80\r\n\r\n[Other]\r\nk=a,\"b,c\"\r\n\r\n");
    // What ProfileSave writes is the same text.
    std::u16string path = m_dir.Path(u"formatted.ini");
    ASSERT_EQ(ProfileSave(m_profile, path.c_str()), 1);
    unsigned error;
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    uint32_t bytes;
    const char16_t* data = static_cast<const char16_t*>(FileReadAll(file, &bytes));
    EXPECT_EQ(std::u16string(data, bytes / 2), formatted);
    FileRelease(file, data);
    HandleClose(file);
}

TEST_F(Profile, LongNamesAndValuesAreWrittenWhole)
{
    const std::u16string longSection(5000, u's'), longKey(9000, u'k');
    // The comma forces quotes on this long value, while plainValue is written without them; its
    // 70000 characters exceed what a 16-bit count can hold.
    const std::u16string longValue = u"a," + std::u16string(6000, u'x');
    const std::u16string plainValue(70000, u'p');
    ProfileSetString(m_profile, longSection.c_str(), u"long", longValue.c_str(), 0);
    ProfileSetString(m_profile, longSection.c_str(), u"long", plainValue.c_str(), 1);
    ProfileSetString(m_profile, longSection.c_str(), longKey.c_str(), u"k", 0);
    ProfileSetString(m_profile, longSection.c_str(), u"after", u"still here", 0);
    std::u16string path = m_dir.Path(u"long.ini");
    ASSERT_EQ(ProfileSave(m_profile, path.c_str()), 1);
    HProfile loaded = ProfileCreate();
    ASSERT_EQ(ProfileLoad(loaded, path.c_str()), 1);
    EXPECT_EQ(Sections(loaded), std::vector<std::u16string>{longSection});
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, longSection.c_str(), u"long", u"", 0)),
              longValue);
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, longSection.c_str(), u"long", u"", 1)),
              plainValue);
    EXPECT_EQ(
        std::u16string(ProfileGetString(loaded, longSection.c_str(), longKey.c_str(), u"", 0)),
        u"k");
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, longSection.c_str(), u"after", u"", 0)),
              u"still here");
    HandleClose(loaded);
}

namespace {

// Shared by Snapshot and the random test, which sets indices 0 to 3; a value set beyond the
// snapshot's range could be lost unnoticed.
const unsigned MAX_INDEX = 4;

// Everything a profile holds as its readers see it: sections and keys in
// order, and the value at each index below MAX_INDEX.
std::vector<std::u16string> Snapshot(HProfile profile)
{
    std::vector<std::u16string> all;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        // The brackets tell a section entry from a key entry in the flat list, so a key moved to
        // another section changes the result.
        all.push_back(u"[" + std::u16string(section) + u"]");
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            all.push_back(key);
            for (unsigned i = 0; i < MAX_INDEX; ++i)
                all.push_back(ProfileGetString(profile, section, key, u"<none>", i));
        }
        HandleClose(keys);
    }
    HandleClose(sections);
    return all;
}

// Random text over the characters the written form gives a meaning to.
std::u16string RandomText(std::mt19937& rng, unsigned maxChars)
{
    // Characters listed twice come up twice as often. The final x also ends the \xFEFF escape,
    // since it is not a hex digit.
    static const char16_t s_chars[] = u"abcABC;;[]==\",,  \t\r\n\r\n\xFEFFx";
    std::uniform_int_distribution<unsigned> length(0, maxChars);
    // The size counts the terminator, so 25 - 2 = 23 is the index of the last character; a zero is
    // never picked and the text survives c_str().
    std::uniform_int_distribution<unsigned> pick(0, std::size(s_chars) - 2);
    std::u16string text;
    for (unsigned n = length(rng); n; --n)
        text.push_back(s_chars[pick(rng)]);
    return text;
}

} // namespace

TEST_F(Profile, SetRefusesWhatASaveWouldNotGiveBack)
{
    CLogCapture log;
    // Each refused case would be misread after a save. A leading ; or [ starts a comment or a
    // header, = ends the key, a line break ends the line, outer blanks are trimmed, ; after a
    // blank starts a comment, and ] ends a section name. In a value, a quote would close the
    // quoting and CR LF would return as LF.
    struct Case
    {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } refused[] = {
        {u"s", u";", u"x"},    {u"s", u";key", u"x"},    {u"s", u"[key", u"x"},
        {u"s", u"a=b", u"x"},  {u"s", u"a\nb", u"x"},    {u"s", u"a\rb", u"x"},
        {u"s", u" a", u"x"},   {u"s", u"a\t", u"x"},     {u"s", u"", u"x"},
        {u"s", u"a ;b", u"x"}, {u"s", u"\xFEFF;", u"x"}, {u"a]b", u"k", u"x"},
        {u"a\nb", u"k", u"x"}, {u"s", u"k", u"a\"b"},    {u"s", u"k", u"a\r\nb"},
    };
    for (const Case& c : refused) {
        // All refusals log the same opening words, so without clearing, the first message would
        // satisfy the check for every later case.
        log.Clear();
        LogRepeatClear();
        ProfileSetString(m_profile, c.section, c.key, c.value, 0);
        EXPECT_TRUE(log.Contains("Profile: value not set for"));
    }
    EXPECT_TRUE(Snapshot(m_profile).empty());

    // What the written form carries as it is: a key's first character
    // begins it whatever it is, so "=" may stand there.
    Case kept[] = {
        {u"s", u"a;b", u"x"},  {u"s", u"a\"b", u"x"},     {u"s", u"]k", u"x"},
        {u"s", u"a b", u"x"},  {u"s", u"a,b", u"x"},      {u"[s", u"k", u"x"},
        {u"", u"k", u"a\nb"},  {u"", u"\xFEFF", u"x"},    {u"s", u"=", u"x"},
        {u"s", u"=k", u"x=y"}, {u"a;b=c", u"\"", u"[v]"}, {u"s", u"k]", u" ; = [ ] "},
    };
    std::u16string path = m_dir.Path(u"kept.ini");
    for (const Case& c : kept) {
        HProfile profile = ProfileCreate();
        ProfileSetString(profile, c.section, c.key, c.value, 0);
        // This proves the value was accepted; otherwise two empty profiles would match in the
        // comparison below.
        EXPECT_EQ(std::u16string(ProfileGetString(profile, c.section, c.key, u"", 0)), c.value);
        ASSERT_EQ(ProfileSave(profile, path.c_str()), 1);
        HProfile loaded = ProfileCreate();
        ASSERT_EQ(ProfileLoad(loaded, path.c_str()), 1);
        EXPECT_EQ(Snapshot(loaded), Snapshot(profile)) << std::u16string(c.key).size();
        HandleClose(loaded);
        HandleClose(profile);
    }
}

TEST_F(Profile, TextAfterAHeaderBecomesNoKeyThatASaveWouldLose)
{
    // A ";" right after a header's bracket starts a note, as after a blank.
    ASSERT_EQ(AddText(u"[];=x\r\n[s];=\" \r\np=p\r\n[t]k=\" \r\nq=q\"\r\n"), 1);
    EXPECT_TRUE(Keys(m_profile, u"").empty());
    // The quote after [s]; is inside the note and opens no value, so p=p on the next line is read
    // as a key.
    EXPECT_EQ(Keys(m_profile, u"s"), (std::vector<std::u16string>{u"p"}));
    EXPECT_EQ(Get(u"s", u"p"), u"p");
    EXPECT_EQ(Keys(m_profile, u"t"), (std::vector<std::u16string>{u"k"}));
    // Here the quote does open a value, which runs on to the quote after q=q; q is therefore no
    // key of its own.
    EXPECT_EQ(Get(u"t", u"k"), u" \nq=q"); // a value over two lines stays one
    std::u16string path = m_dir.Path(u"again.ini");
    ASSERT_EQ(ProfileSave(m_profile, path.c_str()), 1);
    HProfile loaded = ProfileCreate();
    ASSERT_EQ(ProfileLoad(loaded, path.c_str()), 1);
    EXPECT_EQ(Snapshot(loaded), Snapshot(m_profile));
    HandleClose(loaded);
}

// Round trips over random names and values set through the API, and over
// random text read from a file: loading what was saved gives back exactly
// what the profile held, so nothing accepted is lost or turned into other
// keys.
TEST_F(Profile, SaveThenLoadHoldsForRandomKeysValuesAndTexts)
{
    // The fixed seed repeats the same run with a given standard library; the distributions may
    // give other numbers with another one.
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<unsigned> index(0, MAX_INDEX - 1);
    std::u16string path = m_dir.Path(u"random.ini");
    unsigned accepted = 0, refused = 0;
    for (unsigned round = 0; round < 40; ++round) {
        HProfile profile = ProfileCreate();
        for (unsigned n = 0; n < 40; ++n) {
            const std::u16string section = RandomText(rng, 3), key = RandomText(rng, 4),
                                 value = RandomText(rng, 6);
            const unsigned i = index(rng);
            ProfileSetString(profile, section.c_str(), key.c_str(), value.c_str(), i);
            // Empty values are left out of the counts, because a refused one would also read back
            // as "" and pass for accepted.
            if (!value.empty())
                (ProfileGetString(profile, section.c_str(), key.c_str(), u"", i) == value
                     ? accepted
                     : refused)++;
        }
        ASSERT_EQ(ProfileSave(profile, path.c_str()), 1);
        HProfile loaded = ProfileCreate();
        ASSERT_EQ(ProfileLoad(loaded, path.c_str()), 1);
        EXPECT_EQ(Snapshot(loaded), Snapshot(profile)) << round;
        HandleClose(loaded);
        HandleClose(profile);

        // The leading mark makes the file layer take the random units as UTF-16 rather than UTF-8.
        std::u16string text = u"\xFEFF" + RandomText(rng, 120);
        std::ofstream(m_dir.Posix("text.ini"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
        profile = ProfileCreate();
        // Loading must succeed for any text. Parsing may drop parts of it, so the comparison below
        // is between what was parsed and its saved form, not with the text itself.
        ASSERT_EQ(ProfileLoad(profile, m_dir.Path(u"text.ini").c_str()), 1);
        ASSERT_EQ(ProfileSave(profile, path.c_str()), 1);
        loaded = ProfileCreate();
        ASSERT_EQ(ProfileLoad(loaded, path.c_str()), 1);
        EXPECT_EQ(Snapshot(loaded), Snapshot(profile)) << round;
        HandleClose(loaded);
        HandleClose(profile);
    }
    // Of at most 1600 sets, both outcomes must be common; a profile that refused everything would
    // otherwise pass the round trips trivially.
    EXPECT_GT(accepted, 100u);
    EXPECT_GT(refused, 100u);
}

TEST_F(Profile, EnumeratorsKeepTheProfileAndSeeLaterAdditions)
{
    ProfileSetString(m_profile, u"a", u"k", u"1", 0);
    HProfSectionEnum e = ProfileSectionEnumCreate(m_profile);
    // The enumerator holds its own reference, so the profile lives on after its handle is closed.
    HandleClose(m_profile);
    m_profile = nullptr;
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(e)), u"a");
    EXPECT_EQ(ProfileSectionEnumNext(e), nullptr);
    HandleClose(e); // the profile goes with its last enumerator
    m_profile = ProfileCreate();

    ProfileSetString(m_profile, u"a", u"k", u"1", 0);
    e = ProfileSectionEnumCreate(m_profile);
    ProfileSetString(m_profile, u"b", u"k", u"1", 0);
    // Section b was added after the enumerator was created and is still found, so the walk follows
    // the live profile, not a copy made at the start.
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(e)), u"a");
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(e)), u"b");
    HandleClose(e);
}

TEST_F(Profile, ProfilesInTheArchive)
{
    unsigned error;
    HArchive archive = FileOpenArchive(m_dir.Path(u"content.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    // With a default archive set, the name FileIdToName makes from 0x4000 goes to ProfileSave and
    // ProfileLoad like any path.
    FileSetDefaultArchive(archive);
    char16_t name[FILE_ID_NAME_CHARS];
    FileIdToName(0x4000, name);
    ProfileSetString(m_profile, u"Prefs", u"Volume", u"0.5, loud", 0);
    ASSERT_EQ(ProfileSave(m_profile, name), 1);
    HProfile loaded = ProfileCreate();
    ASSERT_EQ(ProfileLoad(loaded, name), 1);
    EXPECT_EQ(std::u16string(ProfileGetString(loaded, u"prefs", u"volume", u"", 0)), u"0.5, loud");
    HandleClose(loaded);
    HandleClose(archive);
}
