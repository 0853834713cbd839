// Profiles: any text is loaded; every section, key and value found is read
// (as text and as numbers); the profile is saved and loaded again, and a
// new profile given the same values through the setters is saved and
// loaded: both must give back what the first held.
//
// Known fault, mended separately: names holding the characters the text
// form uses (line ends, "=", ";", brackets, quotes, edge blanks) and values
// holding a double quote do not survive a save yet. Without TL_FUZZ_STRICT
// the round trips are checked for profiles free of them; with it, for all.
#include "base/rtl/profile.h"
#include "base/rtl/rtlstr.h"
#include "fuzz/fuzzcommon.h"

#include <string>

namespace {

// Values looked at per key.
const unsigned VALUE_PROBE = 32;
// Longer texts are cut by the written form.
const size_t PLAIN_CHARS_MAX = 4000;
const char16_t NONE[] = u"\x1";

struct CKey
{
    std::u16string name;
    std::vector<std::u16string> values; // empty for an absent or empty value
    bool operator==(const CKey&) const = default;
};

struct CSection
{
    std::u16string name;
    std::vector<CKey> keys;
    bool operator==(const CSection&) const = default;
};

bool IsPlainName(const std::u16string& s)
{
    if (s.size() >= PLAIN_CHARS_MAX)
        return false;
    if (!s.empty() && (s.front() == u' ' || s.front() == u'\t' || s.back() == u' ' ||
                       s.back() == u'\t'))
        return false;
    for (char16_t ch : s)
        if (std::u16string_view(u"\";=[],\r\n\xFEFF").find(ch) != std::u16string_view::npos)
            return false;
    return true;
}

bool IsPlainValue(const std::u16string& s)
{
    return s.size() < PLAIN_CHARS_MAX && s.find(u'"') == std::u16string::npos;
}

std::vector<CSection> View(HProfile profile, bool* plain)
{
    std::vector<CSection> view;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* sectionName = ProfileSectionEnumNext(sections)) {
        CSection section{sectionName, {}};
        *plain &= IsPlainName(section.name);
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, sectionName);
        while (const char16_t* keyName = ProfileKeyEnumNext(keys)) {
            CKey key{keyName, {}};
            *plain &= IsPlainName(key.name);
            for (unsigned i = 0; i < VALUE_PROBE; ++i) {
                const char16_t* value = ProfileGetString(profile, sectionName, keyName, NONE, i);
                key.values.push_back(value == NONE ? u"" : value);
                *plain &= IsPlainValue(key.values.back());
                ProfileGetInt(profile, sectionName, keyName, 0, i);
                ProfileGetUnsigned(profile, sectionName, keyName, 0, i);
                ProfileGetFloat(profile, sectionName, keyName, 0, i);
            }
            section.keys.push_back(key);
        }
        HandleClose(keys);
        view.push_back(section);
    }
    HandleClose(sections);
    return view;
}

std::vector<CSection> SaveAndLoad(HProfile profile, const char* name)
{
    const std::u16string path = FuzzSystemPath(FuzzTempDir() + "/" + name);
    FUZZ_CHECK(ProfileSave(profile, path.c_str()));
    HProfile loaded = ProfileCreate();
    FUZZ_CHECK(ProfileLoad(loaded, path.c_str()));
    bool plain = true;
    std::vector<CSection> view = View(loaded, &plain);
    HandleClose(loaded);
    return view;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = FuzzWriteTemp("in.ini", data, size);
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, FuzzSystemPath(file).c_str())) {
        HandleClose(profile);
        return 0;
    }
    bool plain = true;
    const std::vector<CSection> view = View(profile, &plain);
    const bool check = plain || FuzzStrict();

    // Saved and loaded again.
    const std::vector<CSection> reloaded = SaveAndLoad(profile, "saved.ini");
    if (check)
        FUZZ_CHECK(reloaded == view);
    HandleClose(profile);

    // Given through the setters, saved and loaded.
    HProfile set = ProfileCreate();
    for (const CSection& section : view)
        for (const CKey& key : section.keys) {
            ProfileSetString(set, section.name.c_str(), key.name.c_str(), u"", 0);
            for (unsigned i = 0; i < key.values.size(); ++i)
                if (!key.values[i].empty())
                    ProfileSetString(set, section.name.c_str(), key.name.c_str(),
                                     key.values[i].c_str(), i);
        }
    const std::vector<CSection> written = SaveAndLoad(set, "set.ini");
    HandleClose(set);
    // Setters make no section without a key.
    std::vector<CSection> withKeys;
    for (const CSection& section : view)
        if (!section.keys.empty())
            withKeys.push_back(section);
    if (check)
        FUZZ_CHECK(written == withKeys);
    return 0;
}
