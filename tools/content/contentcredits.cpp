/*
 * Makes the credits' texts from short word lists instead of storing them whole. ContentCreditsText
 * checks that the id lies in the block, looks in its cache and has CreditsMake build the text on
 * the first request. CreditsMake chooses the kind of text by id range and uses the offset within
 * that range as a table index or as the start of a run of people, so an id gives the same text in
 * every run.
 */
#include "tools/content/contentcredits.h"

#include <map>
#include <string>

namespace {

// The size comes from the header, so a department added there needs a row here and in
// CREDITS_TITLES. A missing row would be a null pointer, which CreditsMake can't turn into a
// string.
const char* const CREDITS_HEADINGS[CREDITS_DEPARTMENTS] = {
    "Game Design", "Programming",       "Art",        "Animation",    "Sound and Music",
    "Writing",     "Quality Assurance", "Production", "Localization", "Community",
    "Voice Cast",  "Special Thanks"};

// The department's first role (its lead) and the role of its other rows.
const char* const CREDITS_TITLES[CREDITS_DEPARTMENTS][2] = {
    {"Lead Designer", "Designers"},        {"Lead Programmer", "Programmers"},
    {"Art Director", "Artists"},           {"Lead Animator", "Animators"},
    {"Composer", "Sound Designers"},       {"Lead Writer", "Writers"},
    {"Quality Assurance Lead", "Testers"}, {"Executive Producer", "Producers"},
    {"Localization Lead", "Translators"},  {"Community Manager", "Community Team"},
    {"Casting Director", "Voices"},        {"With Gratitude", "Our Families and Friends"},
};

const char* const CREDITS_FIRST[] = {
    "Ada",    "Aldric", "Amara",   "Bram",  "Brenna", "Cassia", "Cedric", "Cora",
    "Dalia",  "Darian", "Edda",    "Elias", "Elin",   "Finn",   "Freya",  "Gideon",
    "Greta",  "Hana",   "Hugo",    "Ilse",  "Ivo",    "Jana",   "Jonas",  "Kai",
    "Kestra", "Lena",   "Lorcan",  "Mara",  "Milo",   "Nadia",  "Nils",   "Orla",
    "Oskar",  "Petra",  "Quentin", "Rhea",  "Rowan",  "Saskia", "Soren",  "Talia",
    "Teodor", "Una",    "Vera",    "Wren",  "Yusuf",  "Zora"};
const char* const CREDITS_LAST[] = {
    "Ashdown",   "Barrow",      "Birchley",    "Blackwood", "Calloway",  "Coldwell",  "Dunmore",
    "Elmhurst",  "Fairweather", "Foxley",      "Greaves",   "Halloran",  "Holloway",  "Ironside",
    "Kettering", "Larkin",      "Lindqvist",   "Marlowe",   "Merriman",  "Northcott", "Okafor",
    "Penhallow", "Quayle",      "Ravenscroft", "Redfern",   "Rosenthal", "Sallow",    "Stanwick",
    "Thorne",    "Underhill",   "Varga",       "Vasquez",   "Wexford",   "Whitlock",  "Yardley"};
const char* const CREDITS_ROLES[] = {
    "Captain Rell",       "The Ferryman",     "Warden Ysolde",    "Old Maerin",
    "The Salt Queen",     "Brother Anselm",   "Scout Tavi",       "The Lamplighter",
    "Merchant Oddny",     "High Seer Corvin", "The Drowned King", "Huntress Saba",
    "Smith Baldur",       "The Stranger",     "Innkeeper Wilma",  "Lord Harrowgate",
    "Guard Captain Ilka", "The Weaver",       "Priestess Amaya",  "Young Pell"};

const unsigned CREDITS_FIRST_COUNT = sizeof(CREDITS_FIRST) / sizeof(CREDITS_FIRST[0]);
const unsigned CREDITS_LAST_COUNT = sizeof(CREDITS_LAST) / sizeof(CREDITS_LAST[0]);
const unsigned CREDITS_ROLE_COUNT = sizeof(CREDITS_ROLES) / sizeof(CREDITS_ROLES[0]);

// The n-th person: first and last names walk their lists at different
// strides, so that neighbours in a list never share a name.
std::string CreditsPerson(unsigned n)
{
    // The strides 7 and 11 share no factor with the list lengths 46 and 35, so a full name returns
    // only after 1610 people. Person 0 is Bram Coldwell, person 1 Edda Lindqvist. Adding or
    // removing a name changes most people and can break this.
    return std::string(CREDITS_FIRST[(n * 7 + 3) % CREDITS_FIRST_COUNT]) + " " +
           CREDITS_LAST[(n * 11 + 5) % CREDITS_LAST_COUNT];
}

std::string CreditsMake(uint32_t id)
{
    if (id >= CREDITS_TEXT_HEADING && id < CREDITS_TEXT_TITLE)
        return CREDITS_HEADINGS[id - CREDITS_TEXT_HEADING];
    if (id >= CREDITS_TEXT_TITLE && id < CREDITS_TEXT_NAMES) {
        const uint32_t i = id - CREDITS_TEXT_TITLE;
        // Two titles a department, the lead's first: offset 5 is department 2, column 1,
        // "Artists".
        return CREDITS_TITLES[i / 2][i % 2];
    }
    if (id >= CREDITS_TEXT_NAMES && id < CREDITS_TEXT_PAIRS) {
        // Two to six people a list.
        const uint32_t list = id - CREDITS_TEXT_NAMES;
        // Lists 0 to 4 get 2, 5, 3, 6 and 4 people, then the counts repeat. The step of six people
        // a list below matches the largest count, so no two lists overlap.
        const unsigned count = 2 + (list * 3) % 5;
        std::string text;
        for (unsigned i = 0; i < count; ++i)
            text += (i ? ";" : "") + CreditsPerson(list * 6 + i);
        return text;
    }
    if (id >= CREDITS_TEXT_PAIRS && id < CREDITS_TEXT_CLOSING) {
        // A role beside its voice, three or four of them.
        const uint32_t list = id - CREDITS_TEXT_PAIRS;
        const unsigned count = 3 + list % 2;
        std::string text;
        for (unsigned i = 0; i < count; ++i) {
            // Four numbers a list, the larger count. The 20 roles come round again at list 5, with
            // other voices.
            const unsigned n = list * 4 + i;
            // The name lists stop at person 597, so voices counted from 600 don't repeat anyone
            // there.
            text += std::string(i ? ";" : "") + CREDITS_ROLES[n % CREDITS_ROLE_COUNT] + ";" +
                    CreditsPerson(600 + n * 5);
        }
        return text;
    }
    if (id == CREDITS_TEXT_CLOSING)
        return "And every player who walked the realm with us";
    // The ranges above join without a gap, so no id that ContentCreditsText lets through ends
    // here.
    return std::string();
}

} // namespace

const char* ContentCreditsText(uint32_t id)
{
    // Rejecting foreign ids before the lookup keeps them out of the cache.
    if (id < CREDITS_TEXT_HEADING || id >= CREDITS_TEXT_TERM)
        return nullptr;
    static std::map<uint32_t, std::string> s_texts;
    auto it = s_texts.find(id);
    if (it == s_texts.end())
        it = s_texts.emplace(id, CreditsMake(id)).first;
    // The pointer stays good until the program exits: map entries don't move when others are
    // added, and none is erased or changed.
    return it->second.c_str();
}
