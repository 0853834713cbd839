// Friend and guild-member log-in and log-out notices: one record per
// character and kind, kept in arrival order until its delay runs out.
#include "game/ui/game/chat/gmfriendnotice.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/text.h"
#include "game/chat/ctchatlog.h"

#include <string>
#include <vector>

namespace {

// Collects log-in and log-out reports in the records of one shared context and posts each as a
// chat line when its countdown ends. The four public report functions lead through
// PersonNoteFriend or PersonNoteMember to PersonGetNotification, which finds or adds the record;
// PersonUpdate counts down and hands due records to PersonDispatch. PersonCreate must run before
// any report, update or reset, since these assert the context.
const uint32_t PERSON_KIND_LOGIN = 0;
const uint32_t PERSON_KIND_LOGOUT = 1;
const uint32_t PERSON_KINDS = 2;
const uint32_t PERSON_TEXT_NAME = 70167;
const uint32_t PERSON_TEXT_NAME_FRIEND = 70168;
const uint32_t PERSON_TEXT_NAME_BOTH = 70169;
const uint32_t PERSON_TEXT_NAME_MEMBER = 70170;
const uint32_t PERSON_TEXT_LOGIN = 70171;
const uint32_t PERSON_TEXT_LOGOUT = 70172;

struct PersonNotification
{
    uint32_t kind;
    float secondsUntilDispatch;
    // Together with kind this is the key of the record. The two names below stay empty until a
    // report of their sort arrives.
    std::u16string characterName;
    std::u16string friendName;
    std::u16string guildMemberName;
};

struct PersonContext
{
    std::vector<PersonNotification> notices;
};

} // namespace

namespace Person {
// Null before PersonCreate and after PersonDestroy.
static PersonContext* s_context;
} // namespace Person

namespace {

bool PersonSameName(const std::u16string& a, const std::u16string& b)
{
    return StrCmpI(a.c_str(), b.c_str()) == 0;
}

// The reference points into the vector and holds only until the next insertion or removal, so
// callers assign their name at once.
PersonNotification& PersonGetNotification(uint32_t kind, const char16_t* characterName)
{
    ASSERT_MSG(Person::s_context, "Person::s_context");
    ASSERT_MSG(kind < PERSON_KINDS, "notificationType < NOTIFICATION_TYPES");
    ASSERT_MSG(characterName && characterName[0], "characterName");
    for (PersonNotification& n : Person::s_context->notices) {
        if (n.kind == kind && !StrCmpI(n.characterName.c_str(), characterName))
            return n;
    }
    // The delay is set only here. A second report 1.5 seconds later fills the same record but does
    // not postpone it: the notice still falls due at 2 seconds.
    Person::s_context->notices.push_back({kind, PERSON_DISPATCH_SECONDS, characterName, {}, {}});
    return Person::s_context->notices.back();
}

// The notice in the chat: the character's name with the other names that
// differ from it, in a log-in or log-out line.
void PersonDispatch(const PersonNotification& n)
{
    const char16_t* name = n.characterName.c_str();
    const bool friendDiffers =
        !n.friendName.empty() && !PersonSameName(n.friendName, n.characterName);
    // The member name counts only if it adds something. With character "Ana" and both other names
    // "Bo", the friend form is chosen and "Bo" appears once.
    const bool memberDiffers = !n.guildMemberName.empty() &&
                               !PersonSameName(n.guildMemberName, n.characterName) &&
                               !(friendDiffers && PersonSameName(n.guildMemberName, n.friendName));
    const char16_t* names;
    if (friendDiffers && memberDiffers)
        names = TextEncode(PERSON_TEXT_NAME_BOTH, TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_LITERAL_2,
                           n.friendName.c_str(), TEXT_PARAM_LITERAL_3, n.guildMemberName.c_str(),
                           TEXT_PARAM_END);
    else if (friendDiffers)
        names = TextEncode(PERSON_TEXT_NAME_FRIEND, TEXT_PARAM_LITERAL_1, name,
                           TEXT_PARAM_LITERAL_2, n.friendName.c_str(), TEXT_PARAM_END);
    else if (memberDiffers)
        names = TextEncode(PERSON_TEXT_NAME_MEMBER, TEXT_PARAM_LITERAL_1, name,
                           TEXT_PARAM_LITERAL_2, n.guildMemberName.c_str(), TEXT_PARAM_END);
    else
        names = TextEncode(PERSON_TEXT_NAME, TEXT_PARAM_LITERAL_1, name, TEXT_PARAM_END);
    // The names were encoded first because the line takes them as a coded parameter, not as
    // literal text.
    const uint32_t line = n.kind == PERSON_KIND_LOGIN ? PERSON_TEXT_LOGIN : PERSON_TEXT_LOGOUT;
    ChatLogAdd(TextEncode(line, TEXT_PARAM_CODED_1, names, TEXT_PARAM_END), CHAT_COMM_TYPE_NOTICE);
}

void PersonNoteFriend(uint32_t kind, const char16_t* friendName, const char16_t* characterName)
{
    ASSERT_MSG(friendName, "friendName");
    // A repeated report overwrites the friend name and leaves the guild member name alone, which
    // is how both sources end up in one notice.
    PersonGetNotification(kind, characterName).friendName = friendName;
}

void PersonNoteMember(uint32_t kind, const char16_t* memberName, const char16_t* characterName)
{
    ASSERT_MSG(memberName, "guildMemberName");
    PersonGetNotification(kind, characterName).guildMemberName = memberName;
}

} // namespace

void PersonCreate()
{
    ASSERT_MSG(!Person::s_context, "!Person::s_context");
    Person::s_context = MEM_NEW(PersonContext);
}

void PersonDestroy()
{
    ASSERT_MSG(Person::s_context, "Person::s_context");
    MEM_DELETE(Person::s_context);
    // Cleared so that PersonCreate can run again and PersonGetPendingCount answers 0.
    Person::s_context = nullptr;
}

void PersonReset()
{
    ASSERT_MSG(Person::s_context, "Person::s_context");
    // Waiting notices are dropped without being posted; the context stays usable.
    Person::s_context->notices.clear();
}

void PersonUpdate(float seconds)
{
    ASSERT_MSG(Person::s_context, "Person::s_context");
    std::vector<PersonNotification>& notices = Person::s_context->notices;
    // Every delay is reduced before anything is posted, so one long step can make several notices
    // due in the same call.
    for (PersonNotification& n : notices)
        n.secondsUntilDispatch -= seconds;
    for (size_t i = 0; i < notices.size();) {
        // A delay of exactly 0 is due: with steps of 0.5 seconds a new notice goes out on the
        // fourth update.
        if (notices[i].secondsUntilDispatch > 0) {
            ++i;
            continue;
        }
        // Copied because the erase moves the next record into this slot. For the same reason i
        // does not advance after a removal.
        const PersonNotification due = notices[i];
        notices.erase(notices.begin() + ptrdiff_t(i));
        PersonDispatch(due);
    }
}

void PersonNoteFriendLogin(const char16_t* friendName, const char16_t* characterName)
{
    PersonNoteFriend(PERSON_KIND_LOGIN, friendName, characterName);
}

void PersonNoteFriendLogout(const char16_t* friendName, const char16_t* characterName)
{
    PersonNoteFriend(PERSON_KIND_LOGOUT, friendName, characterName);
}

void PersonNoteGuildMemberLogin(const char16_t* memberName, const char16_t* characterName)
{
    PersonNoteMember(PERSON_KIND_LOGIN, memberName, characterName);
}

void PersonNoteGuildMemberLogout(const char16_t* memberName, const char16_t* characterName)
{
    PersonNoteMember(PERSON_KIND_LOGOUT, memberName, characterName);
}

unsigned PersonGetPendingCount()
{
    // Unlike the other functions, this one accepts a missing context.
    return Person::s_context ? unsigned(Person::s_context->notices.size()) : 0;
}
