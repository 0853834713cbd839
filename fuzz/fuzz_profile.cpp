// Profiles: any text is loaded; every section, key and value found is read
// (as text and as numbers); the profile is saved and loaded again, and a
// new profile given the same values through the setters is saved and
// loaded: both must give back what the first held, whatever it holds.
#include "base/rtl/profile.h"
#include "base/rtl/rtlstr.h"
#include "fuzz/fuzzcommon.h"

#include <string>

namespace {

// Values looked at per key.
const unsigned VALUE_PROBE = 32;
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

std::vector<CSection> View(HProfile profile)
{
    std::vector<CSection> view;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* sectionName = ProfileSectionEnumNext(sections)) {
        CSection section{sectionName, {}};
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, sectionName);
        while (const char16_t* keyName = ProfileKeyEnumNext(keys)) {
            CKey key{keyName, {}};
            for (unsigned i = 0; i < VALUE_PROBE; ++i) {
                const char16_t* value = ProfileGetString(profile, sectionName, keyName, NONE, i);
                key.values.push_back(value == NONE ? u"" : value);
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
    std::vector<CSection> view = View(loaded);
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
    const std::vector<CSection> view = View(profile);

    // Saved and loaded again.
    const std::vector<CSection> reloaded = SaveAndLoad(profile, "saved.ini");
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
    FUZZ_CHECK(written == withKeys);
    return 0;
}
